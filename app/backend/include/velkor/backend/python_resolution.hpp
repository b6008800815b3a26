#pragma once
// Choosing the Python interpreter of the local back end and the folder that
// holds the back-end package. Everything the choice reads of the machine
// (environment, folders, file checks, the probe run) sits behind `BackendHost`,
// so tests run it over temporary folders. Blocking: run it off the GUI thread.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkor::backend {

struct PythonProbeResult {
    enum class Kind { usable, missingModules, launchFailed };
    Kind kind = Kind::usable;
    std::vector<std::string> modules;  // missingModules
    std::string reason;                // launchFailed

    static PythonProbeResult ok() { return {}; }
    static PythonProbeResult missing(std::vector<std::string> m) {
        return {Kind::missingModules, std::move(m), {}};
    }
    static PythonProbeResult failed(std::string r) {
        return {Kind::launchFailed, {}, std::move(r)};
    }
    std::string diagnostic() const;
    bool operator==(const PythonProbeResult&) const = default;
};

// Errors of the domain "BackendViewModel", codes 1 to 4.
struct ResolutionError {
    int code = 0;
    std::string message;
    static constexpr const char* kDomain = "BackendViewModel";
    bool operator==(const ResolutionError&) const = default;
};

// What one run of an interpreter gave.
struct ProbeRun {
    std::optional<std::string> launchError;  // it could not be run at all
    bool timedOut = false;                   // killed after the bound
    bool signalled = false;
    int status = 0;      // exit code, or the signal number when signalled
    std::string output;  // standard output and error together, as bytes
};

struct BackendHost {
    // The application's own environment.
    std::function<std::optional<std::string>(std::string_view)> env;
    std::string home;
    // The installed share/velkor; empty when none.
    std::string resources;
    // The application package (".app" in app mode); empty on Linux, where the
    // application is its install prefix.
    std::string applicationPackage;
    std::function<bool(const std::string&)> exists;
    std::function<bool(const std::string&)> isExecutable;
    std::function<bool(const std::string&)> isFile;
    // Runs `program` with `arguments`, the environment plus `extraEnv`,
    // waiting at most `limitSeconds`.
    std::function<ProbeRun(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::pair<std::string, std::string>>& extraEnv,
                           double limitSeconds)>
        run;
    double probeLimitSeconds = 20;

    // This machine: the process environment, the home folder, the installed
    // resources, real file checks and QProcess.
    static BackendHost system();
};

inline constexpr const char* kRequiredModules[] = {"librosa", "mlx_lm"};
inline constexpr const char* kEntryScript = "velkor_backend/rpc_server.py";

PythonProbeResult probePython(const BackendHost& host, const std::string& path,
                              const std::vector<std::string>& modules);
std::expected<std::string, ResolutionError> resolvePythonExecutable(const BackendHost& host);
std::expected<std::string, ResolutionError> resolvePythonProjectDirectory(const BackendHost& host);

}  // namespace velkor::backend
