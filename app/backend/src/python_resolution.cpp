/*
 * Chooses the Python interpreter and the backend folder for a launch, asking the machine its
 * questions through a BackendHost, whose system() supplies the real environment, file checks and
 * process runner. resolvePythonExecutable lists candidate paths in order of preference, passes
 * over those that are absent or not executable, and has probePython run a short module check on
 * the others until one passes. An application packaged as .app follows stricter rules about
 * falling back than a plain executable. resolvePythonProjectDirectory works on its own and accepts
 * a folder only if the entry script is in it.
 */
#include "velkor/backend/python_resolution.hpp"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "velkor/engine_client_qt/studio_engine_factory.hpp"
#include "velkor/foundation/app_log.hpp"

namespace velkor::backend {

namespace fs = std::filesystem;

namespace {

// Relative to the application package. The Python version occurs twice in the path, so both places
// change together.
constexpr const char* kBundledInterpreter =
    "Contents/Frameworks/Python.framework/Versions/3.12/bin/python3.12";

// `rest` has to be relative: std::filesystem drops `folder` when the right-hand side is an
// absolute path.
std::string join(const std::string& folder, const std::string& rest) {
    return (fs::path(folder) / rest).string();
}

std::string seconds_text(double s) {
    // The bound keeps the cast to int64_t in range and turns infinity away. So 20.0 gives "20",
    // while 2.5 goes on to %g and gives "2.5".
    if (std::trunc(s) == s && std::abs(s) < 1e15) return std::to_string(int64_t(s));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", s);
    return buf;
}

std::string trimmed(std::string s) {
    auto space = [](unsigned char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    while (!s.empty() && space((unsigned char)s.back()))
        s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && space((unsigned char)s[i]))
        ++i;
    return s.substr(i);
}

bool valid_utf8(const std::string& bytes) {
    // Stateless makes a sequence cut off at the end count as an error; a stateful decoder would
    // hold it back and wait for more bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding runs when the result is taken.
    const QString text = utf8.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    return !utf8.hasError();
}

// Compares the extension in lower case, so "X.APP" counts as well. The path must not end in a
// slash, since fs::path then sees an empty file name without an extension.
bool is_app_mode(const BackendHost& host) {
    if (host.applicationPackage.empty()) return false;
    std::string ext = fs::path(host.applicationPackage).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return ext == ".app";
}

// Treats a variable set to nothing as unset, so an empty VELKOR_PYTHON does not become a candidate
// with an empty path. A host without an `env` function also yields nothing.
std::optional<std::string> non_empty_env(const BackendHost& host, std::string_view name) {
    auto v = host.env ? host.env(name) : std::nullopt;
    if (!v || v->empty()) return std::nullopt;
    return v;
}

// Blocks the calling thread until the child ends or is killed. The arguments go as a list with no
// shell between, so the script text needs no quoting.
ProbeRun run_with_qprocess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::pair<std::string, std::string>>& extraEnv,
                           double limitSeconds) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [k, v] : extraEnv)
        env.insert(QString::fromStdString(k), QString::fromStdString(v));
    // The probe looks modules up: never in the folder the application was
    // started from (off the path on 3.11 and later, and not the start folder).
    env.insert("PYTHONSAFEPATH", "1");
    p.setProcessEnvironment(env);
    const QString path = QString::fromStdString(program);
    // A program given with a path runs in its own folder; a bare name, which is looked up on the
    // search path, runs in the root folder.
    p.setWorkingDirectory(path.contains('/') ? QFileInfo(path).absolutePath() : QDir::rootPath());
    // Standard error joins the output because probePython searches that one text for the dynamic
    // loader's messages.
    p.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args;
    for (const auto& a : arguments)
        args << QString::fromStdString(a);
    p.start(QString::fromStdString(program), args);
    ProbeRun run;
    // The start itself has no time limit. On failure only launchError is filled in, so a caller
    // has to look at it before the exit status.
    if (!p.waitForStarted(-1)) {
        run.launchError = p.errorString().toStdString();
        return run;
    }
    // Gives the child end of file on its standard input, so that reading from it cannot keep the
    // child waiting.
    p.closeWriteChannel();
    // The clamp comes before the cast so the value fits an int: 20 s gives 20000 ms, a negative
    // limit gives 0, and very long limits stop at 2.0e9 ms.
    const int ms = int(std::clamp(limitSeconds * 1000.0, 0.0, 2.0e9));
    if (!p.waitForFinished(ms)) {
        p.kill();
        // Collects the killed child before `p` goes out of scope. A kill also counts as a crash
        // exit, so `signalled` can be set along with `timedOut`; probePython therefore tests the
        // timeout first.
        p.waitForFinished(-1);
        run.timedOut = true;
    }
    run.output = p.readAll().toStdString();
    run.signalled = p.exitStatus() == QProcess::CrashExit;
    run.status = p.exitCode();
    return run;
}

}  // namespace

BackendHost BackendHost::system() {
    BackendHost h;
    h.env = [](std::string_view name) -> std::optional<std::string> {
        // The copy supplies the terminating zero that the Qt calls need and a string_view does not
        // promise.
        const QByteArray key(name.data(), qsizetype(name.size()));
        // Keeps unset apart from set but empty: the latter comes back as an empty string.
        if (!qEnvironmentVariableIsSet(key.constData())) return std::nullopt;
        return qgetenv(key.constData()).toStdString();
    };
    h.home = QDir::homePath().toStdString();
    h.resources = engine_client::StudioEngineFactory::platformPaths().resources;
    h.exists = [](const std::string& p) { return QFileInfo::exists(QString::fromStdString(p)); };
    h.isExecutable = [](const std::string& p) {
        return QFileInfo(QString::fromStdString(p)).isExecutable();
    };
    h.isFile = [](const std::string& p) { return QFileInfo(QString::fromStdString(p)).isFile(); };
    h.run = run_with_qprocess;
    return h;
}

std::string PythonProbeResult::diagnostic() const {
    switch (kind) {
        case Kind::usable:
            return "usable";
        case Kind::missingModules: {
            std::string names;
            for (std::size_t i = 0; i < modules.size(); ++i)
                names += (i ? ", " : "") + modules[i];
            return "Missing required module(s): " + names + ".";
        }
        case Kind::launchFailed:
            return "The interpreter could not be run: " + reason;
    }
    return {};
}

// Success rests on the exit status alone. The output is used only to explain a failure, and the
// checks run from the most certain cause to the least.
PythonProbeResult probePython(const BackendHost& host, const std::string& path,
                              const std::vector<std::string>& modules) {
    std::string list;
    try {
        // A JSON array of strings is also a valid Python list, so {"a", "b"} becomes ["a","b"]
        // with quoting and escaping done. Names that are not UTF-8 make dump() throw.
        list = nlohmann::json(modules).dump();
    } catch (const nlohmann::json::exception&) {
        return PythonProbeResult::failed("could not encode the module list to probe for.");
    }
    // find_spec locates a top-level module without running it, which keeps the check short. The
    // script writes the missing names joined by commas and exits with 1 if there are any.
    const std::string script = "import importlib.util as u,sys; mods=" + list +
                               "; missing=[m for m in mods if u.find_spec(m) is None]; "
                               "sys.stdout.write(','.join(missing)); "
                               "raise SystemExit(0 if not missing else 1)";
    ProbeRun run =
        host.run(path, {"-c", script}, {{"PYTHONDONTWRITEBYTECODE", "1"}}, host.probeLimitSeconds);
    if (run.launchError) {
        foundation::AppLog::error("Failed to validate Python modules for " + path + ": " +
                                  *run.launchError);
        return PythonProbeResult::failed(*run.launchError);
    }
    // A probe that hangs would hold every launch; it is killed at the bound.
    if (run.timedOut)
        return PythonProbeResult::failed("it did not finish within " +
                                         seconds_text(host.probeLimitSeconds) + " s.");
    // Undecodable output is dropped whole, so the text that goes into diagnostics stays valid
    // UTF-8.
    const std::string text = valid_utf8(run.output) ? trimmed(run.output) : std::string();
    if (!run.signalled && run.status == 0) return PythonProbeResult::ok();
    if (run.signalled)
        return PythonProbeResult::failed("it was killed by a signal (status " +
                                         std::to_string(run.status) + "). " + text);
    // Has to precede the module list below, where a text such as "dyld" with no space in it would
    // pass for a module name.
    if (text.find("Library not loaded") != std::string::npos ||
        text.find("image not found") != std::string::npos || text.find("dyld") != std::string::npos)
        return PythonProbeResult::failed(text);
    // The script's own list holds no spaces, while tracebacks and warnings normally do. A list
    // mixed with such text ends up as the general failure at the end.
    if (!text.empty() && text.find(' ') == std::string::npos) {
        std::vector<std::string> names;
        std::size_t start = 0;
        // For "a,b" the pieces start at 0 and 2, then `start` becomes 4, past the size of 3, and
        // the loop ends. Empty pieces are left out.
        while (start <= text.size()) {
            std::size_t comma = text.find(',', start);
            if (comma == std::string::npos) comma = text.size();
            if (comma > start) names.push_back(text.substr(start, comma - start));
            start = comma + 1;
        }
        return PythonProbeResult::missing(std::move(names));
    }
    return PythonProbeResult::failed("exit status " + std::to_string(run.status) + ". " + text);
}

std::expected<std::string, ResolutionError> resolvePythonExecutable(const BackendHost& host) {
    struct Candidate {
        std::string path;
        std::string source;
    };
    std::vector<Candidate> candidates;
    auto add = [&](std::string path, std::string source) {
        // The first source keeps the path. If VELKOR_PYTHON names the bundled interpreter, it
        // still counts as "bundled framework", which the early return further down depends on.
        for (const auto& c : candidates)
            if (c.path == path) return;
        candidates.push_back({std::move(path), std::move(source)});
    };
    // The order of these calls is the order of preference.
    if (!host.applicationPackage.empty())
        add(join(host.applicationPackage, kBundledInterpreter), "bundled framework");
    if (auto v = non_empty_env(host, "VELKOR_PYTHON")) add(*v, "VELKOR_PYTHON");
    if (auto v = non_empty_env(host, "ACE_STEP_PYTHON")) add(*v, "ACE_STEP_PYTHON");
    for (const char* folder :
         {"ACE-Step-1.5", "ACE-Step", "Projects/ACE-Step-1.5", "Developer/ACE-Step-1.5"})
        add(join(join(host.home, folder), ".venv/bin/python"), "ACE-Step venv");

    const bool appMode = is_app_mode(host);
    const bool fallbackAllowed = host.env && host.env("VELKOR_ALLOW_SYSTEM_PYTHON") == "1";
    const std::vector<std::string> modules(std::begin(kRequiredModules),
                                           std::end(kRequiredModules));
    std::vector<std::string> executable;
    for (const auto& c : candidates) {
        if (!host.exists(c.path)) continue;
        if (!host.isExecutable(c.path)) {
            foundation::AppLog::info("Python candidate is not executable: " + c.path);
            continue;
        }
        // Recorded before the probe, so that a rejected interpreter can still serve as the last
        // resort below.
        executable.push_back(c.path);
        PythonProbeResult probe = probePython(host, c.path, modules);
        if (probe.kind == PythonProbeResult::Kind::usable) {
            foundation::AppLog::info("Selected Python from " + c.source + ": " + c.path);
            return c.path;
        }
        foundation::AppLog::error("Rejected Python at " + c.path + ": " + probe.diagnostic());
        // A bundled interpreter that runs but fails its probe ends the search at once in app mode,
        // and its own diagnostic reaches the user instead of a later candidate's.
        if (appMode && c.source == "bundled framework" && !fallbackAllowed)
            return std::unexpected(ResolutionError{
                3, "The bundled Python runtime is unusable. " + probe.diagnostic() +
                       " Set VELKOR_ALLOW_SYSTEM_PYTHON=1 to allow a system-Python fallback "
                       "for debugging."});
    }
    if (appMode && !fallbackAllowed)
        return std::unexpected(ResolutionError{
            4,
            "No valid bundled Python runtime found. Refusing system Python fallback in app "
            "bundle mode."});
    // Hands back an interpreter that has already failed its probe, the most preferred one. A
    // returned path is therefore no promise that the modules are there.
    if (!executable.empty()) {
        foundation::AppLog::error(
            "No Python candidate contained required modules. Falling back to: " + executable[0]);
        return executable[0];
    }
    return std::unexpected(ResolutionError{
        2,
        "No usable Python executable found. The bundled Python framework may be corrupted. "
        "Try reinstalling the app."});
}

std::expected<std::string, ResolutionError> resolvePythonProjectDirectory(const BackendHost& host) {
    auto qualifies = [&](const std::string& folder) {
        return host.isFile(join(folder, kEntryScript));
    };
    // A folder without the entry script is passed over silently, and the search goes on with the
    // resources.
    if (auto dir = non_empty_env(host, "VELKOR_PYTHON_PROJECT_DIR"); dir && qualifies(*dir))
        return *dir;
    if (!host.resources.empty()) {
        const std::string dir = join(host.resources, "python");
        if (qualifies(dir)) return dir;
    }
    // Never the working directory: code found wherever the app was started
    // would run with the user's keys in its environment.
    return std::unexpected(
        ResolutionError{1, "Could not locate bundled Python backend at Resources/python."});
}

}  // namespace velkor::backend
