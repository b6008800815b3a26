#pragma once
// The library store's writer thread ("library-save"): one slot per file, so a
// save asked while another of the same file waits replaces it (the newest
// state is written once, never a queue of old ones), and a save asked while
// one runs is written once more after it. Outcomes are collected for the GUI
// thread to land.

#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velkor::library {

class StoreSaver {
  public:
    enum class File { library, dates, artists, albums };
    static constexpr int fileCount = 4;
    struct Outcome {
        File file = File::library;
        // The store's lines, printed by the GUI thread in the order written.
        std::vector<std::string> lines;
        // Why the file could not be written; none when it was.
        std::optional<QString> error;
    };
    using Job = std::function<Outcome()>;

    // `landed` is called on the writer thread after each job, with no lock held.
    explicit StoreSaver(std::function<void()> landed);
    // Writes what was asked before going.
    ~StoreSaver();
    StoreSaver(const StoreSaver&) = delete;
    StoreSaver& operator=(const StoreSaver&) = delete;

    void put(File file, Job job);
    // Returns once every job put before has run.
    void wait();
    bool idle() const;
    std::vector<Outcome> takeOutcomes();

  private:
    // Nothing waiting and nothing running; `lock_` held.
    bool quietLocked() const;
    void run();

    mutable std::mutex lock_;
    std::condition_variable wake_, done_;
    std::optional<Job> pending_[fileCount];
    int running_ = 0;
    bool stopping_ = false;
    std::vector<Outcome> outcomes_;
    std::function<void()> landed_;
    std::thread thread_;
};

}  // namespace velkor::library
