#include "velkor/library_browser/library_rescan.hpp"

#include "velkor/foundation/main_task.hpp"

namespace velkor::library_browser {

LibraryRescan& LibraryRescan::shared() {
    static LibraryRescan rescan;
    return rescan;
}

// The scans in a row, until none is queued. Its frame ends with the run, also
// when the store goes during a scan (the import's future is then cancelled).
struct RescanRun {
    LibraryRescan& r;
    ~RescanRun() {
        r.running_ = false;
        r.queued_ = false;
        r.next_ = nullptr;
    }

    static foundation::MainTask scan(QPointer<library::LibraryStore> store) {
        RescanRun run{LibraryRescan::shared()};
        while (store) {
            auto importing = store->importMissingFiles();
            co_await importing;
            ++run.r.finished_;
            if (!run.r.queued_) break;
            run.r.queued_ = false;
            store = run.r.next_;
        }
    }
};

void LibraryRescan::request(library::LibraryStore* store) {
    if (!store) return;
    if (running_) {
        queued_ = true;
        next_ = store;
        return;
    }
    running_ = true;
    RescanRun::scan(store);
}

}  // namespace velkor::library_browser
