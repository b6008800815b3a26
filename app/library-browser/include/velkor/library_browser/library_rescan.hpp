#pragma once
// The Library tab's Refresh: the audio folder scanned for files no track has,
// one scan at a time for the whole application (both windows' tabs share
// it). A press while a scan runs queues one more scan after it, so files
// copied in meanwhile are found; further presses add nothing. Each scan's
// import skips files that already are tracks. GUI thread only.

#include <QPointer>

#include "velkor/library/library_store.hpp"

namespace velkor::library_browser {

class LibraryRescan {
  public:
    static LibraryRescan& shared();

    void request(library::LibraryStore* store);
    bool running() const { return running_; }
    bool queued() const { return queued_; }
    // Scans finished since the process began (tests).
    int scansFinished() const { return finished_; }

  private:
    friend struct RescanRun;
    bool running_ = false;
    bool queued_ = false;
    QPointer<library::LibraryStore> next_;
    int finished_ = 0;
};

}  // namespace velkor::library_browser
