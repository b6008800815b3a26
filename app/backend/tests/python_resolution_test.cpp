#include <gtest/gtest.h>

#include <QDir>

#include <map>
#include <set>

#include "backend_rig.hpp"
#include "velkor/backend/python_resolution.hpp"

using namespace velkor;
using namespace velkor::backend;
using namespace velkor::backend::testing;

namespace {

// A machine in memory: files, executables, and what each interpreter's probe prints.
struct FakeMachine {
    // A name absent here reads as unset, while a name mapped to an empty text reads as set but
    // empty; the cases rely on the difference.
    std::map<std::string, std::string> env;
    std::set<std::string> files;
    std::set<std::string> executables;
    std::map<std::string, ProbeRun> probes;  // path -> run (absent: usable)
    std::string package;
    // Paths in the order they were run, repeats included, so a second probe of one interpreter
    // would show up as an extra entry.
    std::vector<std::string> probed;

    // Registers the path as both present and executable. A case that wants a file that cannot run
    // inserts into files alone.
    void interpreter(const std::string& path, std::optional<ProbeRun> run = std::nullopt) {
        files.insert(path);
        executables.insert(path);
        if (run) probes[path] = *run;
    }
    // The callbacks hold this pointer and look things up when called, so the machine must outlive
    // the host and stay where it is. The package path is copied here instead, so a case has to set
    // it before this call.
    BackendHost host() {
        BackendHost h;
        h.env = [this](std::string_view n) -> std::optional<std::string> {
            auto it = env.find(std::string(n));
            if (it == env.end()) return std::nullopt;
            return it->second;
        };
        h.home = "/home/u";
        h.applicationPackage = package;
        h.exists = [this](const std::string& p) { return files.count(p) > 0; };
        // There are no directories in this machine: whatever exists is a file.
        h.isFile = h.exists;
        h.isExecutable = [this](const std::string& p) { return executables.count(p) > 0; };
        // Arguments, environment and time limit are ignored; the path alone decides the answer. A
        // path without an entry gets a default ProbeRun, which the cases count as an interpreter
        // with nothing missing.
        h.run = [this](const std::string& p, const std::vector<std::string>&,
                       const std::vector<std::pair<std::string, std::string>>&, double) {
            probed.push_back(p);
            auto it = probes.find(p);
            return it == probes.end() ? ProbeRun{} : it->second;
        };
        return h;
    }
};

// Mirrors the real probe script, which prints the absent names joined by commas and exits with 1;
// "librosa,mlx_lm" therefore reports two modules.
ProbeRun lacks(const std::string& names) {
    ProbeRun r;
    r.status = 1;
    r.output = names;
    return r;
}

// Lies under the package path the cases set, /Apps/Velkor.app, since the resolver builds this
// candidate from the package folder.
const std::string kBundled =
    "/Apps/Velkor.app/Contents/Frameworks/Python.framework/Versions/3.12/bin/python3.12";
// Lies under the home folder that host() reports, /home/u; changing one means changing the other.
const std::string kVenv = "/home/u/ACE-Step/.venv/bin/python";
// The text names mlx_lm, so it fits just those cases where that is the one module the interpreter
// inside the package lacks.
const char* kError3 =
    "The bundled Python runtime is unusable. Missing required module(s): mlx_lm. Set "
    "VELKOR_ALLOW_SYSTEM_PYTHON=1 to allow a system-Python fallback for debugging.";
const char* kError4 =
    "No valid bundled Python runtime found. Refusing system Python fallback in app bundle mode.";
const char* kError2 =
    "No usable Python executable found. The bundled Python framework may be corrupted. Try "
    "reinstalling the app.";

}  // namespace

// Each case fixes the chosen path or the error, and also which interpreters were run and what was
// logged, so a change that reaches the same choice by extra probes still fails.
TEST(PythonResolution, CandidatesInOrderWithTheirRules) {
    struct Case {
        const char* name;
        std::function<void(FakeMachine&)> setUp;
        std::string chosen;  // empty: an error
        int code;
        std::string message;
        std::vector<std::string> probed;
        std::vector<std::string> logged;  // every line, in order
    };
    const Case cases[] = {
        {"the interpreter inside the package comes first",
         [](FakeMachine& m) {
             m.package = "/Apps/Velkor.app";
             m.interpreter(kBundled);
             m.interpreter("/opt/py");
             m.env["VELKOR_PYTHON"] = "/opt/py";
         },
         kBundled,
         0,
         "",
         {kBundled},
         {"[INFO] Selected Python from bundled framework: " + kBundled}},
        {"app mode, none inside the package: VELKOR_PYTHON",
         [](FakeMachine& m) {
             m.package = "/Apps/Velkor.APP";
             m.interpreter("/opt/py");
             m.env["VELKOR_PYTHON"] = "/opt/py";
         },
         "/opt/py",
         0,
         "",
         {"/opt/py"},
         {"[INFO] Selected Python from VELKOR_PYTHON: /opt/py"}},
        {"app mode, the one inside the package lacks mlx_lm: error 3, nothing else tried",
         [](FakeMachine& m) {
             // /opt/py would pass its probe, yet it must not be run: with the fallback not
             // allowed, a rejected interpreter inside the package ends the search.
             m.package = "/Apps/Velkor.app";
             m.interpreter(kBundled, lacks("mlx_lm"));
             m.interpreter("/opt/py");
             m.env["VELKOR_PYTHON"] = "/opt/py";
         },
         "",
         3,
         kError3,
         {kBundled},
         {"[ERROR] Rejected Python at " + kBundled + ": Missing required module(s): mlx_lm."}},
        {"app mode, none inside, the others rejected: error 4",
         [](FakeMachine& m) {
             // Here the package holds no interpreter at all, which gives code 4 where a present
             // but lacking one gives 3. The probe's "librosa,mlx_lm" is logged with a space after
             // the comma.
             m.package = "/Apps/Velkor.app";
             m.interpreter("/opt/py", lacks("librosa,mlx_lm"));
             m.env["VELKOR_PYTHON"] = "/opt/py";
         },
         "",
         4,
         kError4,
         {"/opt/py"},
         {"[ERROR] Rejected Python at /opt/py: Missing required module(s): librosa, mlx_lm."}},
        {"app mode with the fallback allowed: the first executable one",
         [](FakeMachine& m) {
             // Both candidates are probed before the fall-back is taken, because a later one might
             // still have the modules. When none has, the earliest executable candidate wins, here
             // the one inside the package.
             m.package = "/Apps/Velkor.app";
             m.env["VELKOR_ALLOW_SYSTEM_PYTHON"] = "1";
             m.interpreter(kBundled, lacks("mlx_lm"));
             m.interpreter("/opt/py", lacks("mlx_lm"));
             m.env["VELKOR_PYTHON"] = "/opt/py";
         },
         kBundled,
         0,
         "",
         {kBundled, "/opt/py"},
         {"[ERROR] Rejected Python at " + kBundled + ": Missing required module(s): mlx_lm.",
          "[ERROR] Rejected Python at /opt/py: Missing required module(s): mlx_lm.",
          "[ERROR] No Python candidate contained required modules. Falling back to: " + kBundled}},
        {"\"yes\" does not allow the fallback",
         [](FakeMachine& m) {
             // Only the exact text "1" switches the fallback on, so this case and the next end as
             // if the variable were unset.
             m.package = "/Apps/Velkor.app";
             m.env["VELKOR_ALLOW_SYSTEM_PYTHON"] = "yes";
             m.interpreter(kBundled, lacks("mlx_lm"));
         },
         "",
         3,
         kError3,
         {kBundled},
         {"[ERROR] Rejected Python at " + kBundled + ": Missing required module(s): mlx_lm."}},
        {"\"1 \" does not allow the fallback",
         [](FakeMachine& m) {
             m.package = "/Apps/Velkor.app";
             m.env["VELKOR_ALLOW_SYSTEM_PYTHON"] = "1 ";
             m.interpreter(kBundled, lacks("mlx_lm"));
         },
         "",
         3,
         kError3,
         {kBundled},
         {"[ERROR] Rejected Python at " + kBundled + ": Missing required module(s): mlx_lm."}},
        {"VELKOR_PYTHON naming the one inside the package is probed once",
         [](FakeMachine& m) {
             // The same path arrives from two sources. It is probed and logged once, at its first
             // place in the order.
             m.package = "/Apps/Velkor.app";
             m.env["VELKOR_ALLOW_SYSTEM_PYTHON"] = "1";
             m.env["VELKOR_PYTHON"] = kBundled;
             m.interpreter(kBundled, lacks("mlx_lm"));
         },
         kBundled,
         0,
         "",
         {kBundled},
         {"[ERROR] Rejected Python at " + kBundled + ": Missing required module(s): mlx_lm.",
          "[ERROR] No Python candidate contained required modules. Falling back to: " + kBundled}},
        {"outside app mode a lacking interpreter still runs, with the fall-back line",
         [](FakeMachine& m) {
             // No package is set, so the fall-back needs no permission from the environment.
             // VELKOR_PYTHON is tried before ACE_STEP_PYTHON, which makes /opt/a the first
             // executable one.
             m.interpreter("/opt/a", lacks("mlx_lm"));
             m.interpreter("/opt/b", lacks("librosa"));
             m.env["VELKOR_PYTHON"] = "/opt/a";
             m.env["ACE_STEP_PYTHON"] = "/opt/b";
         },
         "/opt/a",
         0,
         "",
         {"/opt/a", "/opt/b"},
         {"[ERROR] Rejected Python at /opt/a: Missing required module(s): mlx_lm.",
          "[ERROR] Rejected Python at /opt/b: Missing required module(s): librosa.",
          "[ERROR] No Python candidate contained required modules. Falling back to: /opt/a"}},
        {"a file that cannot run is passed over with a line; empty variables are no candidates",
         [](FakeMachine& m) {
             // Present in files but not in executables, so it is logged and never run. The empty
             // ACE_STEP_PYTHON leaves no log line at all.
             m.files.insert("/opt/plain");
             m.env["VELKOR_PYTHON"] = "/opt/plain";
             m.env["ACE_STEP_PYTHON"] = "";
             m.interpreter(kVenv);
         },
         kVenv,
         0,
         "",
         {kVenv},
         {"[INFO] Python candidate is not executable: /opt/plain",
          "[INFO] Selected Python from ACE-Step venv: " + kVenv}},
        {"the home venvs in their order",
         [](FakeMachine& m) {
             // The Developer path is registered first and also sorts first, so picking the
             // Projects one can come only from the resolver's own order. The search stops there,
             // and the other venv is not probed.
             m.interpreter("/home/u/Developer/ACE-Step-1.5/.venv/bin/python");
             m.interpreter("/home/u/Projects/ACE-Step-1.5/.venv/bin/python");
         },
         "/home/u/Projects/ACE-Step-1.5/.venv/bin/python",
         0,
         "",
         {"/home/u/Projects/ACE-Step-1.5/.venv/bin/python"},
         {"[INFO] Selected Python from ACE-Step venv: "
          "/home/u/Projects/ACE-Step-1.5/.venv/bin/python"}},
        {"nothing at all: error 2", [](FakeMachine&) {}, "", 2, kError2, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMachine m;
        c.setUp(m);
        // Built after the set-up and before the call, so it holds the lines of this case's
        // resolution alone.
        LogCapture log;
        auto r = resolvePythonExecutable(m.host());
        // An empty chosen path marks an error case; code and message are compared only then.
        if (c.chosen.empty()) {
            ASSERT_FALSE(r.has_value()) << *r;
            EXPECT_EQ(r.error().code, c.code);
            EXPECT_EQ(r.error().message, c.message);
        } else {
            ASSERT_TRUE(r.has_value()) << r.error().message;
            EXPECT_EQ(*r, c.chosen);
        }
        EXPECT_EQ(m.probed, c.probed);
        EXPECT_EQ(log.lines(), c.logged);
    }
}

// Exit status 1 alone does not mean missing modules: the output must also read as a list of names.
// "librosa,mlx_lm" with status 1 gives two missing modules, while a traceback with the same status
// is a failed run that keeps its text, less the final line feed.
TEST(PythonProbe, WhatTheInterpreterSaysDecidesTheResult) {
    struct Case {
        const char* scenario;
        PythonProbeResult expect;
        std::string diagnostic;
    };
    // In the scenarios a real line feed ends an instruction, while a backslash followed by n
    // stands for a line feed in the interpreter's output. Output bytes that are not UTF-8 add
    // nothing to the reason, leaving "exit status 2. " with its trailing space.
    const Case cases[] = {
        {"", PythonProbeResult::ok(), "usable"},
        {"probe-out mlx_lm\nprobe-status 1\n", PythonProbeResult::missing({"mlx_lm"}),
         "Missing required module(s): mlx_lm."},
        {"probe-out librosa,mlx_lm\\n\nprobe-status 1\n",
         PythonProbeResult::missing({"librosa", "mlx_lm"}),
         "Missing required module(s): librosa, mlx_lm."},
        {"probe-out Traceback (most recent call last):\\n  boom\\n\nprobe-status 1\n",
         PythonProbeResult::failed("exit status 1. Traceback (most recent call last):\n  boom"),
         "The interpreter could not be run: exit status 1. Traceback (most recent call "
         "last):\n  boom"},
        {"probe-out dlopen: Library not loaded: @rpath/libpython\nprobe-status 6\n",
         PythonProbeResult::failed("dlopen: Library not loaded: @rpath/libpython"),
         "The interpreter could not be run: dlopen: Library not loaded: @rpath/libpython"},
        {"probe-signal 9\n", PythonProbeResult::failed("it was killed by a signal (status 9). "),
         "The interpreter could not be run: it was killed by a signal (status 9). "},
        {"probe-out \\xff\\xfe\nprobe-status 2\n", PythonProbeResult::failed("exit status 2. "),
         "The interpreter could not be run: exit status 2. "},
        {"probe-hang\n", PythonProbeResult::failed("it did not finish within 0.5 s."),
         "The interpreter could not be run: it did not finish within 0.5 s."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        DoubleRig fake(c.scenario);
        BackendHost host = BackendHost::system();
        // Keeps the hanging case short. The limit is printed in that case's expected reason, so
        // the two must change together, and the other scenarios have to finish within it.
        host.probeLimitSeconds = 0.5;
        PythonProbeResult r = probePython(host, fake.python(), {"librosa", "mlx_lm"});
        EXPECT_EQ(r, c.expect);
        EXPECT_EQ(r.diagnostic(), c.diagnostic);
    }
}

TEST(PythonProbe, RunsTheImportCheckQuietlyAndSaysWhenItCannotRun) {
    DoubleRig fake("");
    BackendHost host = BackendHost::system();
    ASSERT_EQ(probePython(host, fake.python(), {"librosa", "mlx_lm"}), PythonProbeResult::ok());
    const auto probe = lines_of(fake.python() + ".probe");
    ASSERT_EQ(probe.size(), 2u);
    // find_spec looks a top-level module up without importing it, so heavy packages are not
    // loaded. With mlx_lm alone absent the script prints "mlx_lm" and exits with 1; with nothing
    // absent it prints nothing and exits with 0.
    EXPECT_EQ(probe[0],
              "import importlib.util as u,sys; mods=[\"librosa\",\"mlx_lm\"]; missing=[m for m "
              "in mods if u.find_spec(m) is None]; sys.stdout.write(','.join(missing)); raise "
              "SystemExit(0 if not missing else 1)");
    // Keeps Python from writing bytecode cache files during the probe.
    EXPECT_EQ(probe[1], "PYTHONDONTWRITEBYTECODE=1");

    // Starts after the successful probe, so the single line expected below belongs to the failed
    // launch.
    LogCapture log;
    PythonProbeResult missing = probePython(host, fake.dir() + "/none", {"x"});
    // A program that cannot be started has a kind of its own. Its reason is taken from the result
    // instead of being spelled out, since that wording is not fixed here.
    ASSERT_EQ(missing.kind, PythonProbeResult::Kind::launchFailed);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "[ERROR] Failed to validate Python modules for " + fake.dir() +
                                  "/none: " + missing.reason);
}

TEST(PythonPackageFolder, TheVariableThenTheResourcesAndNeverTheWorkingDirectory) {
    QTemporaryDir tmp;
    const std::string root = tmp.path().toStdString();
    // A folder counts as the package when it holds this entry script; an empty file is enough,
    // because the script is looked for and not run.
    auto make_package = [](const std::string& folder) {
        std::filesystem::create_directories(folder + "/velkor_backend");
        std::ofstream(folder + "/velkor_backend/rpc_server.py") << "";
    };
    const std::string dev = root + "/dev", res = root + "/share", empty = root + "/empty";
    make_package(dev);
    make_package(res + "/python");
    std::filesystem::create_directories(empty);
    // Where a start from <root>/a/b (or <root>) would have found code before.
    make_package(root + "/a/python");
    // Seen from <root>/a/b, this is ../../src/python and the one above is ../python. Both are
    // complete packages, so a search relative to the working directory would find one and break
    // the last case.
    make_package(root + "/src/python");
    std::filesystem::create_directories(root + "/a/b");
    // The working directory belongs to the whole process, so it is remembered here and put back at
    // the end for the tests that follow.
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(root + "/a/b"));

    struct Case {
        const char* name;
        std::optional<std::string> variable;
        std::string resources;
        std::string expect;  // empty: error 1
    };
    // The variable names the package folder itself, while the resources folder is searched one
    // level down: dev is returned as it stands, but res yields res/python. A variable that is
    // empty, or names a folder lacking the script, falls through to the resources and is not an
    // error by itself.
    const Case cases[] = {
        {"the variable's folder", dev, res, dev},
        {"a variable without the entry script: the resources", empty, res, res + "/python"},
        {"an empty variable: the resources", std::string(), res, res + "/python"},
        {"neither: error 1, whatever the working directory holds", empty, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackendHost host = BackendHost::system();
        // Any other variable reads as unset, so the environment the tests are started in cannot
        // influence the result.
        host.env = [&](std::string_view n) -> std::optional<std::string> {
            if (n == "VELKOR_PYTHON_PROJECT_DIR") return c.variable;
            return std::nullopt;
        };
        host.resources = c.resources;
        auto r = resolvePythonProjectDirectory(host);
        if (c.expect.empty()) {
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().code, 1);
            EXPECT_EQ(r.error().message,
                      "Could not locate bundled Python backend at Resources/python.");
        } else {
            ASSERT_TRUE(r.has_value());
            EXPECT_EQ(*r, c.expect);
        }
    }
    // Done before the temporary directory is removed at the end of the scope, so the process is no
    // longer standing inside it.
    QDir::setCurrent(cwd);
}
