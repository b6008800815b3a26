// The separator table, discovery of the back end and its interpreter, the
// import check and the separation program's call.
#include "velkor/agent_surface/landing/separators.hpp"

#include <unistd.h>

#include <cstdlib>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "text_util.hpp"
#include "velkor/timeline_core/json_read.hpp"

namespace velkor::agent_surface {

namespace fs = std::filesystem;

namespace {

// Lists the separators a caller may name and turns a mix into four stem paths, either by running a
// Python back end or by handing on files that already exist. Discovery settles the source folder
// first, then the interpreter, which may be looked up relative to that folder, and proves the pair
// with test imports before a separator is returned. Each child process gets its arguments,
// environment and folder from one builder, so the test imports and the real separation run under
// the same conditions. Failures come back as errors whose text tells the user what to change.
constexpr SeparatorInfo kSeparators[] = {
    {"htdemucs", "the shipped separator (demucs 4-stem, via the bundled Python runtime)", true},
    {"provided", "use four stem files the caller already separated", true},
    {"interleave-fixture", "TEST FIXTURE -- produces unusable individual stems; not selectable",
     false},
};

constexpr std::string_view kSeparateModule = "velkor_backend.separate_cli";
constexpr std::string_view kRuntimeVersions = "Frameworks/Python.framework/Versions";

// Returns a bare std::unexpected, which converts to the std::expected of any value type, so all
// the functions here can return it directly.
std::unexpected<StudioError> audio(std::string message) {
    return std::unexpected(StudioError::audio(std::move(message)));
}

// The error_code overload turns an unreadable or missing folder into a plain false instead of an
// exception.
bool qualifies(const fs::path& dir) {
    std::error_code ec;
    return fs::is_regular_file(dir / kBackendMarker, ec);
}

std::expected<fs::path, StudioError> find_source(const std::optional<std::string>& named,
                                                 const SeparatorEnv& env) {
    // A folder named by the caller is final: if it does not qualify, the search ends with an error
    // and the environment variable is not tried, so a mistyped path never runs a different back
    // end.
    if (named) {
        if (qualifies(*named)) return fs::path(*named);
        return audio(fmt::format(
            "stem separation is unavailable: no `velkor_backend` under the python source dir you "
            "named ({}).\nFix: point --python-src / VELKORS_PYTHON_SRC at the repo's `src/python` "
            "(in the shipped app: `Velkor Music Studio.app/Contents/Resources/python`), or use "
            "--separator provided with stems you already have.",
            *named));
    }
    // Only the configured places: a folder that happens to hold a back end
    // (the working folder, a checkout above the program) is never run.
    if (auto v = env.getenv("VELKORS_PYTHON_SRC"); v && qualifies(*v)) return fs::path(*v);
    return audio(
        "stem separation is unavailable: could not find the Python backend (a directory "
        "containing `velkor_backend`).\nFix: set VELKORS_PYTHON_SRC=/path/to/src/python (in the "
        "shipped app this is `Velkor Music Studio.app/Contents/Resources/python`), or use "
        "--separator provided with stems you already have.");
}

// The application's own runtime two levels above the source folder: of
// "Versions/<v>/bin/python<v>", the path that sorts last.
std::optional<std::string> bundled_interpreter(const fs::path& source) {
    fs::path dir = source.lexically_normal();
    // A trailing slash leaves an empty last component, which would use up one of the two parent
    // steps below. With it removed, both "X.app/Contents/Resources/python" and the same path with
    // a slash lead to "X.app/Contents/Frameworks/Python.framework/Versions".
    if (!dir.has_filename()) dir = dir.parent_path();
    const fs::path versions = dir.parent_path().parent_path() / kRuntimeVersions;
    std::error_code ec;
    fs::directory_iterator it(versions, ec);
    if (ec) return std::nullopt;
    std::optional<fs::path> best;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        // In a framework this entry is a link to one of the versions beside it, and its name does
        // not form a "python<v>" file name.
        if (name == "Current") continue;
        const fs::path candidate = it->path() / fmt::format("bin/python{}", name);
        std::error_code fec;
        if (!fs::is_regular_file(candidate, fec)) continue;
        // Directory order is unspecified, so the whole listing is compared; with 3.11 and 3.12
        // present, 3.12 wins whichever comes first.
        if (!best || candidate.compare(*best) > 0) best = candidate;
    }
    if (!best) return std::nullopt;
    return best->string();
}

// Picks the last line that is not blank, because a Python traceback ends with the exception
// itself, such as "ModuleNotFoundError: No module named 'numpy'". The lines are views into the
// local text, so the result is copied out before returning.
std::string last_detail(std::string_view err) {
    const std::string text = text::lossy_utf8(err);
    const auto ls = text::lines(text);
    for (auto it = ls.rbegin(); it != ls.rend(); ++it)
        if (!text::blank(*it)) return std::string(text::trim(*it));
    return "(no detail)";
}

}  // namespace

// The names must match those in kStemNames: callers that loop over that list dereference the
// result without a null check.
const fs::path* StemSet::path(std::string_view name) const {
    if (name == "vocals") return &vocals;
    if (name == "drums") return &drums;
    if (name == "bass") return &bass;
    if (name == "other") return &other;
    return nullptr;
}

// Casting const away is allowed here because this overload is only reached through a StemSet that
// is not const.
fs::path* StemSet::path(std::string_view name) {
    return const_cast<fs::path*>(static_cast<const StemSet&>(*this).path(name));
}

std::span<const SeparatorInfo> separator_table() noexcept {
    return kSeparators;
}

// Joins the ids for use in messages; the present table gives "htdemucs|provided".
std::string selectable_separators() {
    std::string out;
    for (const auto& s : kSeparators) {
        if (!s.selectable) continue;
        if (!out.empty()) out += '|';
        out += s.id;
    }
    return out;
}

std::string fixture_refusal(std::string_view name) {
    return fmt::format(
        "'{}' is a TEST FIXTURE, not a separator, and cannot be selected here.\nIt routes every "
        "4th sample to a different stem and zeroes the other three, so each 'stem' is 75% exact "
        "silence and is the whole song decimated to 12 kHz. The four sum back to the mix "
        "bit-exactly -- which is the only thing it is for -- but SOLOED, each one is aliased "
        "garbage that screeches. Shipping its output to a listener is the defect this refusal "
        "exists to prevent.\nUse --separator {} instead. The fixture is reachable only from the "
        "engine's own tests.",
        name, selectable_separators());
}

SeparatorEnv SeparatorEnv::system() {
    SeparatorEnv env;
    env.getenv = [](std::string_view name) -> std::optional<std::string> {
        // The name is copied into a string first because a string_view need not end in a null,
        // which std::getenv requires.
        const char* v = std::getenv(std::string(name).c_str());
        if (v == nullptr) return std::nullopt;
        return std::string(v);
    };
    env.environment = [] { return current_environment(); };
    env.runner = std::make_shared<SpawnRunner>();
    return env;
}

// The interpreter is chosen in order: VELKORS_PYTHON unless blank, then the application's bundled
// runtime, then "python3", which has no slash and is therefore looked up on PATH. The source and
// env are moved into the separator only after the last lookup that reads them. A separator that
// fails the test imports is not returned.
std::expected<HtdemucsSeparator, StudioError> HtdemucsSeparator::discover(
    const std::optional<std::string>& python_src, SeparatorEnv env) {
    auto source = find_source(python_src, env);
    if (!source) return std::unexpected(std::move(source.error()));
    std::string interpreter;
    if (auto v = env.getenv("VELKORS_PYTHON"); v && !text::blank(*v)) {
        interpreter = *v;
    } else if (auto bundled = bundled_interpreter(*source)) {
        interpreter = *bundled;
    } else {
        interpreter = "python3";
    }
    HtdemucsSeparator sep(std::move(interpreter), std::move(*source), std::move(env));
    if (auto ok = sep.preflight(); !ok) return std::unexpected(std::move(ok.error()));
    return sep;
}

ProcessSpec HtdemucsSeparator::spec(std::vector<std::string> args) const {
    // Started in the back end's own folder, with the working folder off the
    // module path (Python 3.11 and later): a `velkor_backend` wherever the
    // studio was started never runs in place of the configured one.
    ProcessSpec s{interpreter_, std::move(args), {}, source_dir_.string()};
    // Inherited values of the two variables are dropped before the new ones are added, since with
    // duplicate entries it would be unclear which one the child sees. Other variables pass through
    // unchanged.
    for (auto& e : env_.environment())
        if (!e.starts_with("PYTHONPATH=") && !e.starts_with("PYTHONSAFEPATH="))
            s.env.push_back(std::move(e));
    s.env.push_back("PYTHONPATH=" + source_dir_.string());
    s.env.push_back("PYTHONSAFEPATH=1");
    return s;
}

std::expected<void, StudioError> HtdemucsSeparator::preflight() const {
    // numpy goes first because demucs imports it while loading: a missing numpy is then reported
    // under its own name and not as a broken demucs. Each import runs in a fresh process, and the
    // first failure ends the check.
    for (const std::string_view module : {"numpy", "demucs"}) {
        auto ran = env_.runner->run(spec({"-c", fmt::format("import {}", module)}));
        if (!ran)
            return audio(fmt::format(
                "stem separation is unavailable: the Python interpreter `{}` would not launch "
                "({}).\nFix: set VELKORS_PYTHON to an interpreter that has demucs installed.",
                interpreter_, ran.error()));
        if (ran->status != 0)
            return audio(fmt::format(
                "stem separation is unavailable: `{}` cannot import {} ({}).\nFix: {} -m pip "
                "install {}\n(demucs does NOT install numpy as a dependency but imports it at "
                "load, so install numpy too if it is missing.)\nNo fallback was used: the "
                "unusable-stem stand-in exists for tests only, and landing refuses rather than "
                "hand you stems that screech when soloed.",
                interpreter_, module, last_detail(ran->err), interpreter_, module));
    }
    return {};
}

// The imports are tested again, since the installation may have changed after discovery, and a
// failure here costs less than a failed separation. Both paths should be absolute: the child
// starts in the source folder and would resolve relative ones from there.
std::expected<StemSet, StudioError> HtdemucsSeparator::separate(const fs::path& mix,
                                                                const fs::path& work) {
    if (auto ok = preflight(); !ok) return std::unexpected(std::move(ok.error()));
    std::error_code ec;
    fs::create_directories(work, ec);
    if (ec) return std::unexpected(StudioError::io(ec));
    auto ran = env_.runner->run(
        spec({"-m", std::string(kSeparateModule), "--in", mix.string(), "--out", work.string()}));
    if (!ran) return audio(fmt::format("htdemucs subprocess failed to launch: {}", ran.error()));
    if (ran->status != 0)
        return audio(
            fmt::format("htdemucs separation failed: {}", text::trim(text::lossy_utf8(ran->err))));
    const std::string out = text::lossy_utf8(ran->out);
    const auto ls = text::lines(out);
    const std::string_view* result = nullptr;
    // The search runs backwards for the last line that starts with a brace, so progress text
    // before or after the result does no harm. For output "loading", "{...}", "done", it passes
    // over "done" and takes the middle line.
    for (auto it = ls.rbegin(); it != ls.rend(); ++it) {
        const auto t = text::trim(*it);
        if (!t.empty() && t.front() == '{') {
            result = &*it;
            break;
        }
    }
    if (result == nullptr) return audio("htdemucs produced no JSON result");
    // The engine's one reader: nesting past its limit is refused while read.
    auto read = timeline_core::parse_json(*result);
    if (!read) return audio(fmt::format("htdemucs result not JSON: {}", read.error().message));
    const nlohmann::json& parsed = *read;
    StemSet stems;
    for (const auto name : kStemNames) {
        // A result that is valid JSON but not an object, such as a list, takes the same error path
        // as a missing name or a value that is not a string.
        const auto it = parsed.is_object() ? parsed.find(name) : parsed.end();
        if (!parsed.is_object() || it == parsed.end() || !it->is_string())
            return audio(fmt::format("htdemucs result missing {}", name));
        *stems.path(name) = it->get<std::string>();
    }
    return stems;
}

// Both arguments are ignored because nothing is computed: the stored paths are returned once all
// of them exist. The first one missing is named in the error.
std::expected<StemSet, StudioError> PreSeparated::separate(const fs::path&, const fs::path&) {
    for (const auto name : kStemNames) {
        const fs::path& p = *stems_.path(name);
        std::error_code ec;
        if (!fs::exists(p, ec))
            return audio(fmt::format("pre-separated {} stem not found: {}", name, p.string()));
    }
    return stems_;
}

}  // namespace velkor::agent_surface
