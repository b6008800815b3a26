#pragma once
// The tab's choices: the library's track list choices (category, rating,
// sort order), which its track list query acts on, and how the tracks are
// shown.

#include "velkor/library/track_list_choices.hpp"

namespace velkor::library_browser {

class LibraryView : public library::TrackListChoices {
  public:
    // The flat list, the column browser (the tab opens in it), the album grid.
    enum class LibraryViewMode { flat, hierarchical, grid };
};

}  // namespace velkor::library_browser
