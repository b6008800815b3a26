#pragma once
// The tab's choices, under the name the tab's own code uses; they are
// declared beside the track list query below, which acts on them.

#include "velkor/library/library_view_choices.hpp"

namespace velkor::library_browser {

using library::LibraryView;

}  // namespace velkor::library_browser
