/*
 * Checks how stem separation finds its Python interpreter and backend folder, runs them and reads
 * the result, and how stems supplied by the caller are looked up. Most tests put a double in place
 * of the interpreter: variables set in a FakeWorld steer it, and it logs each call with its
 * arguments and surroundings. Control runs from discover, which picks the folder and interpreter
 * and tries the imports, to separate, which launches the backend and turns its JSON into a
 * StemSet. Tests that change the process's working folder must put it back, since every test in
 * the program shares it.
 */
#include <gtest/gtest.h>

#include "landing_fixture.hpp"
#include "velkor/agent_surface/facade/tools.hpp"
#include "velkor/agent_surface/landing/separators.hpp"

namespace velkor::agent_surface {
namespace {

using testing::FakeWorld;
using testing::LandingDir;
namespace fs = std::filesystem;

// The smallest environment in which discover succeeds: the double as interpreter, a source folder
// and a log file. Calls add to the log, so tests that reuse one path can index calls in the order
// they were made.
FakeWorld world_with_double(const fs::path& src, const fs::path& log) {
    FakeWorld w;
    w.vars["VELKORS_PYTHON"] = testing::separator_double();
    w.vars["VELKORS_PYTHON_SRC"] = src.string();
    w.vars["VELKORS_DOUBLE_LOG"] = log.string();
    return w;
}

TEST(Separators, TableAndTheCapabilitiesAgree) {
    EXPECT_EQ(selectable_separators(), "htdemucs|provided");
    // Fatal on purpose, because the next check reads index 2.
    ASSERT_EQ(separator_table().size(), 3u);
    EXPECT_FALSE(separator_table()[2].selectable);
    // Braces around two plain strings make a JSON array, not an object, so this compares both
    // names and their order.
    EXPECT_EQ(capabilities().at("separators"), (nlohmann::json{"htdemucs", "provided"}));
    const std::string refusal = fixture_refusal("interleave-fixture");
    EXPECT_TRUE(refusal.starts_with("'interleave-fixture' is a TEST FIXTURE, not a separator"));
    EXPECT_NE(refusal.find("\nUse --separator htdemucs|provided instead."), std::string::npos);
}

TEST(Separators, SourceFolderSearch) {
    LandingDir dir;
    // The folder exists but holds no velkor_backend, so it is turned down for its content and not
    // for being absent.
    const fs::path empty = dir / "empty";
    fs::create_directories(empty);
    const fs::path configured = testing::backend_folder(dir / "configured");

    FakeWorld w;
    w.vars["VELKORS_PYTHON"] = testing::separator_double();
    w.vars["VELKORS_PYTHON_SRC"] = configured.string();
    // nullopt means the caller named no folder, which is what lets the variable decide.
    auto found = HtdemucsSeparator::discover(std::nullopt, w.env());
    ASSERT_TRUE(found) << found.error().text();
    EXPECT_EQ(found->source_dir(), configured);

    // Named by the caller: no fall-back, not even to the variable.
    auto named = HtdemucsSeparator::discover(empty.string(), w.env());
    ASSERT_FALSE(named);
    EXPECT_EQ(named.error().kind(), StudioErrorKind::Audio);
    EXPECT_EQ(named.error().message(),
              "stem separation is unavailable: no `velkor_backend` under the python source dir "
              "you named (" +
                  empty.string() +
                  ").\nFix: point --python-src / VELKORS_PYTHON_SRC at the repo's `src/python` (in "
                  "the shipped app: `Velkor Music Studio.app/Contents/Resources/python`), or use "
                  "--separator provided with stems you already have.");

    // A variable that does not qualify is passed over, and nothing else is
    // searched.
    w.vars["VELKORS_PYTHON_SRC"] = empty.string();
    auto none = HtdemucsSeparator::discover(std::nullopt, w.env());
    ASSERT_FALSE(none);
    EXPECT_TRUE(none.error().message().starts_with(
        "stem separation is unavailable: could not find the Python backend"));
}

// A back end in the working folder, in a checkout above it or beside the
// running program is never taken: only the configured places are.
TEST(Separators, NeverTheWorkingFolderOrTheProgramsFolders) {
    LandingDir dir;
    // Three levels deep, so that "../../src/python" still lands inside the temporary folder, under
    // dir / "a".
    const fs::path work = dir / "a/b/work";
    fs::create_directories(work);
    for (const char* rel : {"src/python", "../src/python", "../../src/python"})
        testing::backend_folder(work / rel);
    std::error_code ec;
    // The link /proc/self/exe names the running program on Linux. The test needs its real location
    // to plant folders where a bundle would keep them.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    ASSERT_FALSE(ec);
    // Beside the test program and in the folder above it, as a bundle has it.
    std::vector<fs::path> planted;
    for (const fs::path& at : {exe.parent_path() / "Resources/python",
                               exe.parent_path().parent_path() / "Resources/python"}) {
        // An existing Resources folder is left alone. Only folders made here are recorded, and the
        // whole Resources folder is recorded because cleanup deletes everything below it.
        if (fs::exists(at.parent_path())) continue;
        testing::backend_folder(at);
        planted.push_back(at.parent_path());
    }
    const fs::path before = fs::current_path();
    fs::current_path(work);
    // Cleans up in a destructor so that it also happens when a fatal assertion leaves the test
    // early. Being declared after dir, it runs first, and the process has left the temporary
    // folder before dir is destroyed. The error_code overloads report failures without throwing,
    // which matters in a destructor.
    struct Restore {
        fs::path cwd;
        std::vector<fs::path> planted;
        ~Restore() {
            std::error_code ec;
            fs::current_path(cwd, ec);
            for (const auto& p : planted)
                fs::remove_all(p, ec);
        }
    } restore{before, planted};

    // Keeps the real system environment except for variable lookup. Only the interpreter is set,
    // so a source folder configured on the machine running the tests can't be picked up and hide a
    // wrong search.
    SeparatorEnv env = SeparatorEnv::system();
    env.getenv = [](std::string_view name) -> std::optional<std::string> {
        if (name == "VELKORS_PYTHON") return testing::separator_double();
        return std::nullopt;
    };
    auto found = HtdemucsSeparator::discover(std::nullopt, env);
    ASSERT_FALSE(found) << "found " << found->source_dir();
    EXPECT_TRUE(found.error().message().starts_with(
        "stem separation is unavailable: could not find the Python backend"));
}

// With no usable interpreter variable, the interpreter comes from the framework that sits beside
// Resources in the same bundle as the source folder.
TEST(Separators, TheBundlesOwnRuntime) {
    LandingDir dir;
    const fs::path contents = dir / "Velkor.app/Contents";
    testing::backend_folder(contents / "Resources/python");
    const fs::path versions = contents / "Frameworks/Python.framework/Versions";
    // Each version gets a link named after it, such as 3.12/bin/python3.12. "Current" would sort
    // after all the numbers, since 'C' follows '9' in byte order, yet it must not be chosen.
    for (const char* v : {"3.11", "3.12", "3.9", "Current"}) {
        fs::create_directories(versions / v / "bin");
        fs::create_symlink(testing::separator_double(),
                           versions / v / "bin" / (std::string("python") + v));
    }
    FakeWorld w;
    w.vars["VELKORS_PYTHON_SRC"] = (contents / "Resources/python").string();
    w.vars["VELKORS_PYTHON"] = "   ";  // blank: ignored
    auto found = HtdemucsSeparator::discover(std::nullopt, w.env());
    ASSERT_TRUE(found) << found.error().text();
    EXPECT_EQ(found->source_dir(), contents / "Resources/python");
    // Component-wise byte order: "3.9" sorts after "3.12".
    EXPECT_EQ(found->interpreter(), (versions / "3.9/bin/python3.9").string());

    // With the first choice gone, the next in that order is 3.12, ahead of 3.11.
    fs::remove_all(versions / "3.9");
    auto again = HtdemucsSeparator::discover(std::nullopt, w.env());
    ASSERT_TRUE(again) << again.error().text();
    EXPECT_EQ(again->interpreter(), (versions / "3.12/bin/python3.12").string());
}

// Import checks belong to discover, so a broken Python setup is reported before any separation is
// tried. The message names the failing module and gives an install command for the same
// interpreter.
TEST(Separators, ImportCheck) {
    LandingDir dir;
    const fs::path src = testing::backend_folder(dir / "src");
    FakeWorld w = world_with_double(src, dir / "calls.log");
    w.vars["VELKORS_DOUBLE_MISSING"] = "numpy";
    auto r = HtdemucsSeparator::discover(std::nullopt, w.env());
    ASSERT_FALSE(r);
    const std::string exe = testing::separator_double();
    EXPECT_EQ(
        r.error().message(),
        "stem separation is unavailable: `" + exe +
            "` cannot import numpy (ModuleNotFoundError: No module named 'numpy').\nFix: " + exe +
            " -m pip install numpy\n(demucs does NOT install numpy as a dependency but "
            "imports it at load, so install numpy too if it is missing.)\nNo fallback was "
            "used: the unusable-stem stand-in exists for tests only, and landing refuses "
            "rather than hand you stems that screech when soloed.");
    // The same world with another module missing: numpy now imports and the check goes on to
    // demucs.
    w.vars["VELKORS_DOUBLE_MISSING"] = "demucs";
    r = HtdemucsSeparator::discover(std::nullopt, w.env());
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message().find("cannot import demucs ("), std::string::npos);

    // An interpreter that can't be started is a different failure from one that can't import, and
    // has its own message and remedy.
    w.vars["VELKORS_PYTHON"] = (dir / "no-such-python").string();
    r = HtdemucsSeparator::discover(std::nullopt, w.env());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "stem separation is unavailable: the Python interpreter `" +
                  (dir / "no-such-python").string() +
                  "` would not launch (No such file or directory).\nFix: set "
                  "VELKORS_PYTHON to an interpreter that has demucs installed.");

    // Each check runs with the source folder as the whole PYTHONPATH, the working
    // folder off the module path, in the source folder, and stdin closed.
    const auto calls = testing::double_calls(dir / "calls.log");
    // The first discover stops at numpy after one call, and the second passes numpy and fails at
    // demucs, adding two. The interpreter that doesn't exist logs nothing.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"-c", "import numpy",
                                                  "PYTHONPATH=" + src.string(), "PYTHONSAFEPATH=1",
                                                  "cwd=" + src.string(), "stdin:eof"}));
}

TEST(Separators, SeparationResults) {
    LandingDir dir;
    const fs::path src = testing::backend_folder(dir / "src");
    const fs::path mix = testing::make_mix(dir / "mix.wav", 0.5);
    struct Case {
        const char* mode;
        const char* error;  // none: success
    };
    const Case cases[] = {
        {"copy", nullptr},
        {"progress", nullptr},
        {"noisy", nullptr},
        {"fail",
         "htdemucs separation failed: Traceback (most recent call last):\nRuntimeError: "
         "CUDA out of memory"},
        {"nojson", "htdemucs produced no JSON result"},
        {"nobass", "htdemucs result missing bass"},
    };
    // Every row has its own environment but writes to the same log, so the first row's calls stay
    // at the front for the check at the end.
    for (const auto& c : cases) {
        FakeWorld w = world_with_double(src, dir / "calls.log");
        w.vars["VELKORS_DOUBLE_MODE"] = c.mode;
        auto sep = HtdemucsSeparator::discover(std::nullopt, w.env());
        ASSERT_TRUE(sep) << sep.error().text();
        // One folder per mode, so stems written by an earlier row can't make a later one look
        // successful.
        const fs::path work = dir / (std::string("work-") + c.mode);
        auto stems = sep->separate(mix, work);
        if (c.error == nullptr) {
            ASSERT_TRUE(stems) << c.mode << ": " << stems.error().text();
            EXPECT_EQ(stems->bass, work / "bass.wav");
            EXPECT_TRUE(fs::exists(stems->other)) << c.mode;
        } else {
            ASSERT_FALSE(stems) << c.mode;
            EXPECT_EQ(stems.error().kind(), StudioErrorKind::Audio);
            EXPECT_EQ(stems.error().message(), c.error) << c.mode;
        }
    }
    FakeWorld w = world_with_double(src, dir / "calls.log");
    // Kept out of the table because only the start of the message is fixed; the rest is the
    // parser's own description of the error.
    w.vars["VELKORS_DOUBLE_MODE"] = "badjson";
    auto sep = HtdemucsSeparator::discover(std::nullopt, w.env());
    ASSERT_TRUE(sep);
    auto bad = sep->separate(mix, dir / "work-bad");
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().message().starts_with("htdemucs result not JSON: "))
        << bad.error().message();
    // Found again after the mode changes, so this separator is built from the changed environment.
    w.vars["VELKORS_DOUBLE_MODE"] = "deepjson";
    auto deep_sep = HtdemucsSeparator::discover(std::nullopt, w.env());
    ASSERT_TRUE(deep_sep);
    auto deep = deep_sep->separate(mix, dir / "work-deep");
    ASSERT_FALSE(deep);
    // JSON nested too deeply is refused with an ordinary error, so output from the child process
    // can't drive the parser into unlimited recursion.
    EXPECT_EQ(deep.error().message(),
              "htdemucs result not JSON: JSON nesting is deeper than 128 levels");
    EXPECT_EQ(sep->model_name(), "htdemucs");

    // The separation's own command line, after a fresh import check.
    const auto calls = testing::double_calls(dir / "calls.log");
    // Calls 0 and 1 are discover's import checks for the first row, 2 and 3 the same checks
    // repeated by separate, and 4 the separation itself. The first row's mode is "copy", hence the
    // work-copy folder.
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls[2][0], "-c");
    EXPECT_EQ(calls[4],
              (std::vector<std::string>{"-m", "velkor_backend.separate_cli", "--in", mix.string(),
                                        "--out", (dir / "work-copy").string(),
                                        "PYTHONPATH=" + src.string(), "PYTHONSAFEPATH=1",
                                                  "cwd=" + src.string(), "stdin:eof"}));
}

// Nothing is run or copied here. The files are created one at a time to show that the error names
// the first missing stem, vocals before drums.
TEST(Separators, ProvidedStemsAreOnlyLookedUp) {
    LandingDir dir;
    StemSet stems{dir / "v.wav", dir / "d.wav", dir / "b.wav", dir / "o.wav"};
    testing::touch(stems.bass);
    testing::touch(stems.other);
    PreSeparated sep(stems, "my-model");
    EXPECT_EQ(sep.model_name(), "my-model");
    auto r = sep.separate(dir / "ignored.wav", dir / "ignored");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "pre-separated vocals stem not found: " + stems.vocals.string());
    testing::touch(stems.vocals);
    // Empty paths will do, as the mix and work folder play no part when the stems already exist.
    r = sep.separate({}, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "pre-separated drums stem not found: " + stems.drums.string());
    testing::touch(stems.drums);
    r = sep.separate({}, {});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->drums, stems.drums);
    // path returns a pointer into the set it is called on, valid only as long as that set. Names
    // are matched by case, and an unknown one gives null.
    EXPECT_EQ(r->path("bass"), &r->bass);
    EXPECT_EQ(r->path("Bass"), nullptr);
}

// A real interpreter started from a folder holding its own `velkor_backend`,
// `numpy` and `demucs`: only the configured folder's code runs, and the
// working folder's never (its every module writes a marker when imported).
TEST(Separators, TheWorkingFolderNeverRunsInPlaceOfTheConfiguredOne) {
    const fs::path python = "/usr/bin/python3";
    if (!fs::exists(python)) GTEST_SKIP() << "no /usr/bin/python3 on this machine";
    LandingDir dir;
    const fs::path marker = dir / "planted-ran";
    const fs::path planted = dir / "planted";
    // Dumping the path as JSON quotes and escapes it, which also makes it a valid Python string
    // literal. Each planted module appends its own name to the marker when imported, so a failure
    // shows which ones ran.
    const std::string plant = "open(" + nlohmann::json(marker.string()).dump() +
                              ", 'a').write(__name__ + '\\n')\n";
    for (const char* file : {"velkor_backend/__init__.py", "velkor_backend/separate_cli.py",
                             "velkor_backend/rpc_server.py", "numpy.py", "demucs.py"}) {
        testing::touch(planted / file, plant);
    }
    // Empty numpy and demucs modules let the import checks pass on a machine that has neither
    // installed.
    const fs::path src = dir / "src";
    for (const char* file : {"velkor_backend/__init__.py", "velkor_backend/rpc_server.py",
                             "numpy.py", "demucs.py"}) {
        testing::touch(src / file);
    }
    // The configured stand-in answers with four stems named after the folder it ran from.
    testing::touch(src / "velkor_backend/separate_cli.py",
                        "import json, os, sys\n"
                        "out = sys.argv[sys.argv.index('--out') + 1]\n"
                        "here = os.path.dirname(os.path.abspath(__file__))\n"
                        "print(json.dumps({n: os.path.join(out, n + '.wav') for n in "
                        "('vocals', 'drums', 'bass', 'other')} | {'from': here}))\n");
    const fs::path mix = testing::make_mix(dir / "mix.wav", 0.2);

    // No fatal assertion may stand between here and the line that restores the folder, or later
    // tests would run from the planted one. A failed discover is therefore carried along in stems
    // and checked afterwards.
    const fs::path before = fs::current_path();
    fs::current_path(planted);
    FakeWorld w;
    w.vars["VELKORS_PYTHON"] = python.string();
    w.vars["VELKORS_PYTHON_SRC"] = src.string();
    auto sep = HtdemucsSeparator::discover(std::nullopt, w.env());
    std::expected<StemSet, StudioError> stems =
        sep ? sep->separate(mix, dir / "work") : std::unexpected(sep.error());
    fs::current_path(before);

    ASSERT_TRUE(stems) << stems.error().text();
    // This path is built by the configured script from its --out argument, so it shows that script
    // ran. The extra "from" key in its answer doesn't get in the way.
    EXPECT_EQ(stems->bass, dir / "work" / "bass.wav");
    // Opening for reading doesn't create the file, so the existence check below still tells
    // whether a planted module ran.
    std::ifstream ran(marker);
    EXPECT_FALSE(fs::exists(marker)) << "imported from the working folder: " << ran.rdbuf();
}

}  // namespace
}  // namespace velkor::agent_surface
