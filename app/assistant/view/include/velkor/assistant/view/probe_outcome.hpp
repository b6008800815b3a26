#pragma once

#include <QVariantMap>

#include <optional>

#include "velkor/assistant/vantorel_diagnostics.hpp"

namespace velkor::assistant::view {

// A connection test's outcome as the probe result view reads it: empty before
// the first test, else `ok` with `summary`, or `headline`, `guidance`, `detail`.
QVariantMap probeOutcomeMap(const std::optional<assistant::VantorelProbeOutcome>& o);

}  // namespace velkor::assistant::view
