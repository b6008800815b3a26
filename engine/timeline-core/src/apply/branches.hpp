#pragma once
// Every command branch, one header per area of the project.

#include "apply/automation.hpp"
#include "apply/clip_edits.hpp"
#include "apply/clips.hpp"
#include "apply/devices.hpp"
#include "apply/fx.hpp"
#include "apply/mixer.hpp"
#include "apply/project.hpp"
#include "apply/routing.hpp"
#include "apply/takes.hpp"
#include "apply/tracks.hpp"
