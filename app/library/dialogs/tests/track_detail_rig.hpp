#pragma once
// The detail sheet's presenter over the real store and a small library:
// tracks with and without artist and album, so that "Working Files" and
// "Unsorted" occur; the sheet presents the first.
#include <gtest/gtest.h>

#include "library_files_rig.hpp"
#include "velkor/library/dialogs/track_detail_presenter.hpp"

namespace track_detail_rig {

struct DetailOverLibrary : ::testing::Test {
    library_files_rig::LibraryRig rig;
    velkor::library::dialogs::TrackDetailPresenter p;
    velkor::library::Track track = library_files_rig::filedRecord("Night Drive", "Nova", "Live");
    void SetUp() override {
        rig.start({track, library_files_rig::filedRecord("Two", "Nova", std::nullopt),
                   library_files_rig::filedRecord("Loose", std::nullopt, "Other"),
                   library_files_rig::filedRecord("Echo", "Echo", "Dawn")});
        p.setStores(&rig.store, nullptr, nullptr);
        p.present(track);
    }
};

}  // namespace track_detail_rig
