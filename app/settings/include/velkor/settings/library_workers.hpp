#pragma once
// The settings library's two worker threads, one of each for the process:
// "velkor-libsize" walks the data folder for its size and "velkor-relocate"
// moves the library. They belong to the library, not to a pane, so a move
// outlives the pane that started it; both are joined when the application
// quits.

#include <functional>

namespace velkor::settings {

enum class LibraryWorker { size, relocate };

// Runs `work` on the named thread, after what was posted there before.
void postLibraryWork(LibraryWorker worker, std::function<void()> work);
// Blocks until everything posted to `worker` so far has run (tests, quit).
void waitForLibraryWork(LibraryWorker worker);

}  // namespace velkor::settings
