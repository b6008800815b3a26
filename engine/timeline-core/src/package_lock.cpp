// The package lock: flock on "package.lock" inside the package folder, held
// for as long as the package is open. Locks of one process are found again by
// folder, so a save can hand the lock on to the journal it reopens.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <system_error>

#include "velkor/timeline_core/package.hpp"

namespace velkor::timeline_core {
namespace fs = std::filesystem;

namespace {

// Never destroyed: a package held by a process-wide object (the interface's engine) is closed
// after static destruction has begun, and its lock still looks itself up here.
std::mutex& registry_mutex() {
    static auto* m = new std::mutex;
    return *m;
}

std::map<std::string, std::weak_ptr<PackageLock>>& registry() {
    static auto* r = new std::map<std::string, std::weak_ptr<PackageLock>>;
    return *r;
}

std::string key_of(const fs::path& dir) {
    std::error_code ec;
    auto canonical = fs::weakly_canonical(dir, ec);
    return (ec ? dir : canonical).lexically_normal().string();
}

}  // namespace

std::expected<std::shared_ptr<PackageLock>, CommandError> PackageLock::acquire(
    const fs::path& dir) {
    const fs::path path = dir / kLockFile;
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return command_failure(CommandErrorKind::Io,
                               std::error_code(errno, std::generic_category()).message());
    int rc = -1;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) {
            return command_failure(CommandErrorKind::Io,
                                   "the package at " + dir.string() +
                                       " is already open (its lock file " + std::string(kLockFile) +
                                       " is held); close it there before opening it again");
        }
        return command_failure(CommandErrorKind::Io,
                               std::error_code(err, std::generic_category()).message());
    }
    std::shared_ptr<PackageLock> lock(new PackageLock(dir, fd));
    std::lock_guard guard(registry_mutex());
    registry()[key_of(dir)] = lock;
    return lock;
}

std::shared_ptr<PackageLock> PackageLock::held(const fs::path& dir) {
    std::lock_guard guard(registry_mutex());
    auto it = registry().find(key_of(dir));
    return it == registry().end() ? nullptr : it->second.lock();
}

PackageLock::~PackageLock() {
    {
        std::lock_guard guard(registry_mutex());
        auto it = registry().find(key_of(dir_));
        if (it != registry().end() && it->second.expired()) registry().erase(it);
    }
    // Closing the descriptor releases the flock.
    ::close(fd_);
}

}  // namespace velkor::timeline_core
