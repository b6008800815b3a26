/*
 * Tells whether a path exists and counts the calls, through one process-wide instance.
 */
#include "velkor/library/file_existence_probe.hpp"

#include <QFileInfo>

namespace velkor::library {

FileExistenceProbe& FileExistenceProbe::shared() {
    static FileExistenceProbe probe;
    return probe;
}

bool FileExistenceProbe::exists(const QString& path) {
    {
        std::lock_guard guard(lock_);
        ++count_;
    }
    // Asked after the lock is released, so slow disks hold up no other caller.
    return QFileInfo::exists(path);
}

uint64_t FileExistenceProbe::count() const {
    std::lock_guard guard(lock_);
    return count_;
}

}  // namespace velkor::library
