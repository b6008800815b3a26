#pragma once
// Child processes as the landing runs them: a program with its arguments and
// environment, an empty closed standard input, standard output and standard
// error captured whole (drained together, so a chatty child never blocks on
// a full pipe), waited for to the end. Behind an interface so tests can run
// their own program, or none.

#include <expected>
#include <string>
#include <vector>

namespace velkor::agent_surface {

struct ProcessSpec {
    // A path, or a bare name looked up on the command search path.
    std::string program;
    // The arguments after the program's own name.
    std::vector<std::string> args;
    // The whole environment, "NAME=value" each.
    std::vector<std::string> env;
    // The folder the child starts in; empty keeps ours.
    std::string cwd;
};

struct ProcessResult {
    // The exit status; a child ended by a signal counts as 128 + the signal.
    int status = 0;
    std::string out;
    std::string err;
};

class ProcessRunner {
  public:
    virtual ~ProcessRunner() = default;
    // Runs the program to its end; the error is the system's text when it
    // could not be started at all.
    virtual std::expected<ProcessResult, std::string> run(const ProcessSpec& spec) = 0;
};

// posix_spawn with pipes, drained with poll.
class SpawnRunner final : public ProcessRunner {
  public:
    std::expected<ProcessResult, std::string> run(const ProcessSpec& spec) override;
};

// The process's own environment, "NAME=value" each.
std::vector<std::string> current_environment();

}  // namespace velkor::agent_surface
