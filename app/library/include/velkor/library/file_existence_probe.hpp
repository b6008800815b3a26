#pragma once
// The shared check of whether a file or folder exists: every check counts
// itself under the probe's own lock, so callers that must stay cheap (the
// model routing recomputed on every redraw) can be held to their budget.

#include <QString>

#include <cstdint>
#include <mutex>

namespace velkor::library {

class FileExistenceProbe {
  public:
    static FileExistenceProbe& shared();

    // Whether something (a file or a folder) exists at the path.
    bool exists(const QString& path);
    // How many checks were made so far.
    uint64_t count() const;

  private:
    mutable std::mutex lock_;
    uint64_t count_ = 0;
};

}  // namespace velkor::library
