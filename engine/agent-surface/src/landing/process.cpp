// Child processes through posix_spawn: stdin an empty closed pipe, stdout and
// stderr two pipes drained together with poll until both close.
#include "velkor/agent_surface/landing/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

// Runs one child process to its end and returns its output and exit status. A run makes three
// pipes, spawns the child with them as streams 0 to 2, drops its own copies of the child's ends,
// drains both outputs and only then reaps the child. Small owner types close the descriptors and
// the spawn actions on every return path. A failure to start or to reap comes back as error text,
// while a nonzero exit is an ordinary result.
extern char** environ;

namespace velkor::agent_surface {

namespace {

std::string process_errno_text(int e) {
    return std::error_code(e, std::generic_category()).message();
}

// Sole owner of a descriptor, with -1 for none. Copying is deleted because a second owner would
// close the same number again, perhaps after it had been reused.
struct ProcessFd {
    int fd = -1;
    ProcessFd() = default;
    explicit ProcessFd(int f) : fd(f) {}
    ProcessFd(const ProcessFd&) = delete;
    ProcessFd& operator=(const ProcessFd&) = delete;
    ~ProcessFd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

struct Pipe {
    ProcessFd read, write;
    int open() {
        int fds[2];
        // Close-on-exec is set as the pipe is made, so a child spawned meanwhile by another thread
        // cannot inherit an end and hold off end of file.
        if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
        read.fd = fds[0];
        write.fd = fds[1];
        return 0;
    }
};

struct Actions {
    posix_spawn_file_actions_t a;
    Actions() { posix_spawn_file_actions_init(&a); }
    ~Actions() { posix_spawn_file_actions_destroy(&a); }
};

}  // namespace

std::vector<std::string> current_environment() {
    std::vector<std::string> out;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e)
        out.emplace_back(*e);
    return out;
}

std::expected<ProcessResult, std::string> SpawnRunner::run(const ProcessSpec& spec) {
    Pipe in, out, err;
    for (Pipe* p : {&in, &out, &err})
        if (const int e = p->open(); e != 0) return std::unexpected(process_errno_text(e));

    Actions actions;
    // dup2 onto 0..2 clears close-on-exec there; every pipe end itself closes on exec.
    posix_spawn_file_actions_adddup2(&actions.a, in.read.fd, 0);
    posix_spawn_file_actions_adddup2(&actions.a, out.write.fd, 1);
    posix_spawn_file_actions_adddup2(&actions.a, err.write.fd, 2);
    if (!spec.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions.a, spec.cwd.c_str());

    std::vector<std::string> argv_text;
    argv_text.reserve(spec.args.size() + 1);
    argv_text.push_back(spec.program);
    argv_text.insert(argv_text.end(), spec.args.begin(), spec.args.end());
    std::vector<char*> argv, envp;
    // These pointers refer into argv_text, which must neither grow nor go away before the spawn;
    // the null entry ends the list.
    for (auto& a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = spec.env;
    for (auto& e : env_text)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    const bool search = spec.program.find('/') == std::string::npos;
    const int rc = search ? ::posix_spawnp(&pid, spec.program.c_str(), &actions.a, nullptr,
                                           argv.data(), envp.data())
                          : ::posix_spawn(&pid, spec.program.c_str(), &actions.a, nullptr,
                                          argv.data(), envp.data());
    // posix_spawn returns the error number itself, so errno is not consulted here.
    if (rc != 0) return std::unexpected(process_errno_text(rc));

    // Our copies of the child's ends go, so the reads see end of file when it exits.
    in.read.reset();
    in.write.reset();  // the child reads an empty, closed stream
    out.write.reset();
    err.write.reset();

    ProcessResult result;
    pollfd fds[2] = {{out.read.fd, POLLIN, 0}, {err.read.fd, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    char buf[65536];
    int open_count = 2;
    // Both outputs are drained as they fill: reading one to its end first could block forever once
    // the child waits on the other's full pipe.
    while (open_count > 0) {
        const int n = ::poll(fds, 2, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(got));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                // poll ignores an entry with a negative descriptor, so a finished stream drops out
                // while the other goes on.
                fds[i].fd = -1;  // closed; the Fd owner closes it
                --open_count;
            }
        }
    }

    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR) return std::unexpected(process_errno_text(errno));
    }
    // A signal is reported the way shells do it: a child killed by SIGKILL (9) gives 128 + 9 =
    // 137.
    if (WIFEXITED(wstatus))
        result.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus))
        result.status = 128 + WTERMSIG(wstatus);
    else
        result.status = 1;
    return result;
}

}  // namespace velkor::agent_surface
