// Finding, measuring and removing model files over real temporary folders.
#include <gtest/gtest.h>

#include <QDir>

#include <cstdio>
#include <functional>
#include <optional>

#include "model_files_support.hpp"
#include "velkor/generation/models/generation_model_store.hpp"

namespace velkor::generation::models {
namespace {

using namespace model_files_test;
namespace Store = GenerationModelStore;
using Kind = ModelStoreError::Kind;

// Exercises the model store on real folders: locating models, removing them, measuring sizes,
// choosing a download command and extracting an error message. Most checks are tables whose rows
// build a small tree in a new Scratch, call the store and compare the result with what is left on
// disk. A ModelStoreSeam redirects the home folder, the protected volume and the application
// package into that tree. Whether an entry remains is asked without following links, so a dangling
// link still counts as present and a removed link is not confused with its target.
bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// Reads until the pipe ends and appends by count, so output longer than the buffer arrives whole.
// The exit status is not looked at; a failed command shows only through its output.
std::string shell_output(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    pclose(p);
    return out;
}

TEST(ModelFolders, CheckpointsFirstThenBesideAndNothingForAnEmptyPath) {
    Scratch s;
    EXPECT_EQ(Store::modelsBaseDir(""), std::nullopt);
    EXPECT_EQ(Store::installedModelDir("acestep-v15-turbo", ""), std::nullopt);
    const std::string ace = (s / "ace").string();
    fs::create_directories(s / "ace");
    // Without a "checkpoints" entry the installation folder itself is the base.
    EXPECT_EQ(Store::modelsBaseDir(ace), s / "ace");
    EXPECT_EQ(Store::installedModelDir("acestep-v15-turbo", ace), std::nullopt);
    write_file(s / "ace/acestep-v15-turbo", 3);  // a file counts as installed too
    EXPECT_EQ(Store::installedModelDir("acestep-v15-turbo", ace), s / "ace/acestep-v15-turbo");
    // "checkpoints" is the base once anything is there, even a dangling link.
    link_to(s / "nowhere", s / "ace/checkpoints");
    EXPECT_EQ(Store::modelsBaseDir(ace), s / "ace/checkpoints");
    // Removes the link itself, freeing the name for a real folder.
    fs::remove(s / "ace/checkpoints");
    fs::create_directories(s / "ace/checkpoints/acestep-v15-turbo");
    // Both places now hold an entry of this name, the file beside and the folder in checkpoints,
    // and the one in checkpoints wins.
    EXPECT_EQ(Store::installedModelDir("acestep-v15-turbo", ace),
              s / "ace/checkpoints/acestep-v15-turbo");
}

// Exactly one of freed and refused must be set in a row: the loop expects success when freed has a
// value and otherwise dereferences refused.
struct RemovalCase {
    const char* name;
    std::function<void(const Scratch&)> build;
    std::string aceStep;  // under the scratch folder; "" for no installation configured
    std::string id;
    // Bytes the removal must return.
    std::optional<int64_t> freed;
    std::optional<Kind> refused;
    // Spelled as the store joined it, with links and ".." left unresolved.
    std::string refusedPath;  // under the scratch folder (pathUnsafe)
    // Both lists are checked after refusals as well, so a refusal that had already deleted
    // something would be noticed.
    std::vector<std::string> gone, kept;
    bool protectVolume = false;  // "vol" is the protected volume
};

TEST(ModelRemoval, StaysInsideTheInstallation) {
    const std::string turbo = "acestep-v15-turbo";
    // The refusals rest on different rules. "a/b" lies inside the installation and is refused for
    // having two components. ".." under checkpoints resolves to the installation itself, which is
    // not strictly inside it. The home folder is inside its installation "." and is refused only
    // because it is home.
    const RemovalCase cases[] = {
        {"checkpoints wins and its measured size is returned",
         [&](const Scratch& s) {
             // 1000 + 24 = 1024: hidden files and subfolders count, folder entries add nothing,
             // and the 77 bytes of the copy beside are neither counted nor removed.
             write_file(s / "ace/checkpoints" / turbo / "weights.bin", 1000);
             write_file(s / "ace/checkpoints" / turbo / "sub/.hidden", 24);
             write_file(s / "ace" / turbo / "weights.bin", 77);
         },
         "ace",
         turbo,
         1024,
         std::nullopt,
         "",
         {"ace/checkpoints/" + turbo},
         {"ace/" + turbo + "/weights.bin", "ace/checkpoints"}},
        {"beside the checkpoints when there are none",
         [](const Scratch& s) { write_file(s / "ace/acestep-v15-base/m", 10); },
         "ace",
         "acestep-v15-base",
         10,
         std::nullopt,
         "",
         {"ace/acestep-v15-base"},
         {"ace"}},
        {"a model folder linking outside",
         [&](const Scratch& s) {
             // The link sits in the right place but resolves outside the installation, so neither
             // the link nor its target may be touched.
             write_file(s / "outside/model/f", 5);
             link_to(s / "outside/model", s / "ace/checkpoints" / turbo);
         },
         "ace",
         turbo,
         std::nullopt,
         Kind::pathUnsafe,
         "ace/checkpoints/" + turbo,
         {},
         {"outside/model/f", "ace/checkpoints/" + turbo}},
        {"a link inside: the link goes, its target stays",
         [](const Scratch& s) {
             write_file(s / "ace/real/f", 5);
             // The 7 bytes freed are the length of the link text "../real". The target is outside
             // checkpoints but inside the installation, so the installation is the boundary that
             // counts here.
             link_to("../real", s / "ace/checkpoints/acestep-v15-sft");
         },
         "ace",
         "acestep-v15-sft",
         7,
         std::nullopt,
         "",
         {"ace/checkpoints/acestep-v15-sft"},
         {"ace/real/f"}},
        {"an id of two components",
         [](const Scratch& s) { write_file(s / "ace/checkpoints/a/b/f", 1); },
         "ace",
         "a/b",
         std::nullopt,
         Kind::pathUnsafe,
         "ace/checkpoints/a/b",
         {},
         {"ace/checkpoints/a/b/f"}},
        {"an id naming the parent is the root itself",
         [](const Scratch& s) { write_file(s / "ace/checkpoints/x/f", 1); },
         "ace",
         "..",
         std::nullopt,
         Kind::pathUnsafe,
         "ace/checkpoints/..",
         {},
         {"ace/checkpoints/x/f"}},
        {"an id climbing out",
         [](const Scratch& s) {
             // With no checkpoints folder the base is "ace", and "ace/../outside" really exists,
             // so the answer must be a refusal and not notInstalled.
             write_file(s / "ace/f", 1);
             write_file(s / "outside/f", 1);
         },
         "ace",
         "../outside",
         std::nullopt,
         Kind::pathUnsafe,
         "ace/../outside",
         {},
         {"outside/f", "ace/f"}},
        {"the home folder named as a model",
         [](const Scratch& s) { write_file(s / "home/.profile", 1); },
         ".",
         "home",
         std::nullopt,
         Kind::pathUnsafe,
         "./home",
         {},
         {"home/.profile"}},
        {"not installed",
         [](const Scratch& s) { fs::create_directories(s / "ace"); },
         "ace",
         turbo,
         std::nullopt,
         Kind::notInstalled,
         "",
         {},
         {"ace"}},
        {"no installation configured",
         [](const Scratch&) {},
         "",
         turbo,
         std::nullopt,
         Kind::aceStepNotConfigured,
         "",
         {},
         {}},
        {"an installation on the protected volume",
         [&](const Scratch& s) { write_file(s / "vol/ace/checkpoints" / turbo / "f", 1); },
         "vol/ace",
         turbo,
         std::nullopt,
         Kind::pathUnsafe,
         "vol/ace/checkpoints/" + turbo,
         {},
         {"vol/ace/checkpoints/" + turbo + "/f"},
         true},
        {"a link followed by \"..\" leading onto the protected volume",
         [&](const Scratch& s) {
             fs::create_directories(s / "vol/a");
             // Cancelling ".." against "link" in the text would give inst/x, away from the volume.
             // The file system follows the link to vol/a first, so ".." is vol and the path is
             // vol/x. The links must be resolved before the check.
             link_to(s / "vol/a", s / "inst/link");
             write_file(s / "vol/x/checkpoints" / turbo / "f", 1);
         },
         "inst/link/../x",
         turbo,
         std::nullopt,
         Kind::pathUnsafe,
         "inst/link/../x/checkpoints/" + turbo,
         {},
         {"vol/x/checkpoints/" + turbo + "/f"},
         true},
        {"an installation reached through a link",
         [&](const Scratch& s) {
             write_file(s / "real/ace/checkpoints" / turbo / "f", 3);
             // Root and target both resolve below real/ace, so a linked installation still allows
             // removal of its models.
             link_to(s / "real/ace", s / "acelink");
         },
         "acelink",
         turbo,
         3,
         std::nullopt,
         "",
         {"real/ace/checkpoints/" + turbo},
         {"real/ace/checkpoints"}},
        {"an installation path with \"..\"",
         [](const Scratch& s) { write_file(s / "ace/acestep-v15-xl-base/f", 9); },
         "ace/../ace",
         "acestep-v15-xl-base",
         9,
         std::nullopt,
         "",
         {"ace/acestep-v15-xl-base"},
         {"ace"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own tree, deleted at the end of the iteration, so no row sees
        // leftovers of another.
        Scratch s;
        c.build(s);
        ModelStoreSeam seam;
        seam.home = s / "home";
        if (c.protectVolume) seam.protectedVolume = s / "vol";
        // The empty path has to stay empty; joined to the scratch folder it would name that folder
        // and count as configured.
        const std::string ace = c.aceStep.empty() ? "" : (s / c.aceStep).string();
        if (c.freed) {
            EXPECT_EQ(Store::removeGenerationModel(c.id, ace, seam), *c.freed);
        } else {
            try {
                Store::removeGenerationModel(c.id, ace, seam);
                // Records the failure without throwing, so the checks of gone and kept below still
                // run.
                ADD_FAILURE() << "removed";
            } catch (const ModelStoreError& e) {
                EXPECT_EQ(e.kind(), *c.refused);
                if (e.kind() == Kind::pathUnsafe) {
                    // The error carries the path as requested, for example "ace/../outside", and
                    // not its resolved form.
                    EXPECT_EQ(e.payload(), (s / c.refusedPath).string());
                    EXPECT_EQ(std::string(e.what()),
                              "Refused to remove a path outside the model directory: " +
                                  (s / c.refusedPath).string());
                }
            }
        }
        for (const auto& g : c.gone)
            EXPECT_FALSE(present(s / g)) << g;
        for (const auto& k : c.kept)
            EXPECT_TRUE(present(s / k)) << k;
    }
}

TEST(ModelRemoval, ErrorTexts) {
    EXPECT_STREQ(ModelStoreError::notInstalled("acestep-v15-sft").what(),
                 "acestep-v15-sft is not installed.");
    EXPECT_STREQ(ModelStoreError::aceStepNotConfigured().what(),
                 "ACE-Step is not installed. Install it from the LLM and Models tab first.");
    EXPECT_STREQ(ModelStoreError::nothingToRemove().what(), "There is nothing to remove.");
}

TEST(DeletionSafety, OnlyStrictlyUnderTheRootAndNeverHomeRootOrTheVolume) {
    Scratch s;
    // vol2 and inst2 begin with the names of vol and inst, so a comparison by text prefix instead
    // of by path component would fail the rows that use them.
    for (const char* d : {"home/x", "vol/y", "vol2/z", "inst/m", "inst2/m", "out"})
        fs::create_directories(s / d);
    // One link leads out of the root and one stays in it; both have an innocent spelling, so only
    // the resolved target tells them apart.
    link_to(s / "out", s / "inst/escape");
    link_to(s / "inst/m", s / "inst/inner");
    ModelStoreSeam seam;
    seam.home = s / "home";
    seam.protectedVolume = s / "vol";
    // Both paths are relative to the scratch folder, and an empty root means the scratch folder
    // itself.
    struct Case {
        std::string target, root;
        bool safe;
    } cases[] = {
        {"inst/m", "inst", true},       {"inst/m/", "inst", true},
        {"inst/inner", "inst", true},   {"inst/not-yet", "inst", true},
        {"inst", "inst", false},        {"inst/.", "inst", false},
        {"inst/m/..", "inst", false},   {"inst/../out", "inst", false},
        {"inst/escape", "inst", false}, {"inst/escape/..", "inst", false},
        {"inst2/m", "inst", false},     {"home", "", false},
        {"home/x", "home", true},       {"vol", "", false},
        {"vol/y", "", false},           {"vol/y", "vol", false},
        {"vol2/z", "", true},           {"inst/m", "vol/../inst", true},
    };
    // "inst/m/.." resolves to the root and is refused, while "inst/not-yet" is allowed though
    // nothing exists there. Home is refused as a target but "home/x" is allowed, whereas the
    // volume is refused together with its contents, even when it is the root. "vol/../inst" as a
    // root resolves to inst and works as such.
    for (const auto& c : cases)
        EXPECT_EQ(Store::isDeletionSafe(s / c.target, s / c.root, seam), c.safe)
            << c.target << " under " << c.root;
    EXPECT_FALSE(Store::isDeletionSafe("/", "/", seam));
    EXPECT_FALSE(Store::isDeletionSafe("", s.root, seam));
    EXPECT_FALSE(Store::isDeletionSafe(s.root, s.root, seam));
    // Without a seam: the user's own home folder, and no protected volume by default.
    const fs::path home = QDir::homePath().toStdString();
    // Home lies strictly under its parent, so only the rule about home can refuse it.
    EXPECT_FALSE(Store::isDeletionSafe(home, home.parent_path()));
    EXPECT_STREQ(VELKOR_CONFIGURED_PROTECTED_VOLUME, "");
    // The same folder was refused above, where the seam named the volume around it.
    EXPECT_TRUE(Store::isDeletionSafe(s / "vol/y", s.root));
}

TEST(DirectorySize, MatchesApparentSizeWithoutFoldersAndNeverFollowsLinks) {
    Scratch s;
    write_file(s / "tree/a.bin", 1234);
    write_file(s / "tree/.hidden", 17);
    write_file(s / "tree/deep/er/b.bin", 40000);
    write_file(s / "tree/deep/.cache/c", 3);
    write_file(s / "tree/empty", 0);
    write_file(s / "elsewhere/huge.bin", 500000);
    // A link counts with the length of its target's path, which depends on where the scratch
    // folder lies. The expected total is therefore taken from du and not written as a constant.
    link_to(s / "elsewhere/huge.bin", s / "tree/to-file");
    link_to(s / "elsewhere", s / "tree/deep/to-folder");
    const std::string tree = (s / "tree").string();
    // du prints the number, a tab and the path; stoll stops at the tab and throws if no number
    // comes first.
    const int64_t du = std::stoll(shell_output("du -sb --apparent-size '" + tree + "'"));
    int64_t folders = 0;
    // du includes the size of each folder entry, which directorySize leaves out, so find lists
    // those sizes for subtraction. The doubled backslash passes \n on to find's own format.
    for (const QString& line :
         QString::fromStdString(shell_output("find '" + tree + "' -type d -printf '%s\\n'"))
             .split('\n', Qt::SkipEmptyParts))
        folders += line.toLongLong();
    // Stops here if du measured nothing, since the comparison below would then mean little.
    ASSERT_GT(du, 0);
    EXPECT_EQ(Store::directorySize(s / "tree"), du - folders);
    // The regular files add up to 1234 + 17 + 40000 + 3 + 0 = 41254, plus two short link texts;
    // following either link would add 500000.
    EXPECT_LT(Store::directorySize(s / "tree"), 500000);  // the link's target is not counted

    EXPECT_EQ(Store::directorySize(s / "tree/a.bin"), 1234);
    // Even when the link itself is the argument, its own size is returned, not that of the folder
    // behind it.
    EXPECT_EQ(Store::directorySize(s / "tree/deep/to-folder"),
              int64_t((s / "elsewhere").string().size()));
    // Missing and empty paths measure 0 and do not throw.
    EXPECT_EQ(Store::directorySize(s / "missing"), 0);
    EXPECT_EQ(Store::directorySize(""), 0);
}

// Only the path of the weights folder is prepared. The folder appears with the first write_file,
// which lets a test begin without it.
struct WeightHome {
    Scratch s;
    ModelStoreSeam seam;
    fs::path weights = s / "home/.cache/torch/hub/checkpoints";
    WeightHome() { seam.home = s / "home"; }
};

TEST(StemWeights, ListsVisibleThFilesOfAnyCaseByName) {
    WeightHome h;
    EXPECT_TRUE(Store::stemWeightFiles(h.seam).empty());  // no folder yet
    write_file(h.weights / "x.th", 10);
    write_file(h.weights / "Y.TH", 20);
    write_file(h.weights / "notes.txt", 5);
    write_file(h.weights / ".z.th", 7);
    EXPECT_EQ(Store::stemWeightDirectory(h.seam), h.weights);
    // The order is by character code, where "Y" (89) comes before "x" (120); ignoring case would
    // reverse the two.
    const std::vector<StemWeightFile> expected = {{h.weights / "Y.TH", 20},
                                                  {h.weights / "x.th", 10}};
    EXPECT_EQ(Store::stemWeightFiles(h.seam), expected);
    // 20 + 10 = 30: removal covers just the listed files, so notes.txt and the hidden .z.th
    // survive.
    EXPECT_EQ(Store::removeStemWeights(h.seam), 30);
    EXPECT_FALSE(present(h.weights / "x.th"));
    EXPECT_FALSE(present(h.weights / "Y.TH"));
    EXPECT_TRUE(present(h.weights / "notes.txt"));
    EXPECT_TRUE(present(h.weights / ".z.th"));
    try {
        // The folder still exists with two other files in it, yet no weight is left, so the call
        // throws rather than returning 0.
        Store::removeStemWeights(h.seam);
        ADD_FAILURE() << "removed again";
    } catch (const ModelStoreError& e) {
        EXPECT_EQ(e.kind(), Kind::nothingToRemove);
    }
}

TEST(StemWeights, ALinkOutsideStopsTheRemovalAfterTheFilesBeforeIt) {
    WeightHome h;
    write_file(h.weights / "a.th", 4);
    write_file(h.s / "outside/keep.th", 9);
    // Named to fall between a.th and c.th, which makes visible how far the removal got.
    link_to(h.s / "outside/keep.th", h.weights / "b.th");
    write_file(h.weights / "c.th", 6);
    try {
        Store::removeStemWeights(h.seam);
        ADD_FAILURE() << "removed through the link";
    } catch (const ModelStoreError& e) {
        EXPECT_EQ(e.kind(), Kind::pathUnsafe);
        // The payload names the link in the weights folder, not the file it points to.
        EXPECT_EQ(e.payload(), (h.weights / "b.th").string());
    }
    // Removal goes in name order and is not undone: a.th is gone when b.th is refused, and c.th is
    // never reached.
    EXPECT_FALSE(present(h.weights / "a.th"));
    EXPECT_TRUE(present(h.weights / "b.th"));
    EXPECT_TRUE(present(h.s / "outside/keep.th"));
    EXPECT_TRUE(present(h.weights / "c.th"));
}

TEST(DownloadCommandChoice, PackageInterpreterThenTheInstallationsCliThenItsPython) {
    const std::vector<std::string> moduleForm = {"-m", "huggingface_hub.commands.huggingface_cli",
                                                 "download"};
    struct Case {
        const char* name;
        std::string package;  // under the scratch folder; "" for none
        bool packageInterpreter, cli, cliExecutable, python, pythonExecutable, configured;
        // The place in the order of preference: 1 is the package's interpreter, 2 the
        // environment's CLI, 3 its Python.
        int row;  // 0: none
    } cases[] = {
        {"package first, also beside an environment", "Velkor.app", true, true, true, true, true,
         true, 1},
        {"package extension in any case", "Velkor.APP", true, false, false, false, false, false, 1},
        {"not a package", "Velkor.bundle", true, true, true, true, true, true, 2},
        {"package without an executable interpreter", "Velkor.app", false, true, true, false, false,
         true, 2},
        {"the environment's cli", "", false, true, true, true, true, true, 2},
        {"a cli that cannot run, then python", "", false, true, false, true, true, true, 3},
        {"neither can run", "", false, true, false, true, false, true, 0},
        {"nothing at all", "", false, false, false, false, false, true, 0},
        {"no installation configured", "", false, true, true, true, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch s;
        ModelStoreSeam seam;
        const fs::path bundled = s / c.package / Store::kBundledInterpreterPath;
        if (!c.package.empty()) {
            seam.applicationPackage = s / c.package;
            // One byte is enough, because the choice depends on the file and its permissions and
            // nothing is started.
            write_file(bundled, 1);
            // Readable but not executable stands for a file that is present and cannot run, which
            // must lead on to the next candidate.
            fs::permissions(bundled,
                            c.packageInterpreter ? fs::perms::owner_all : fs::perms::owner_read);
        }
        const fs::path bin = s / "ace/.venv/bin";
        if (c.cli) {
            write_file(bin / "huggingface-cli", 1);
            fs::permissions(bin / "huggingface-cli",
                            c.cliExecutable ? fs::perms::owner_all : fs::perms::owner_read);
        }
        if (c.python) {
            write_file(s / "python3.11", 1);
            // The permissions belong to the file behind the link, so the store must judge the
            // target's execute bit.
            fs::permissions(s / "python3.11",
                            c.pythonExecutable ? fs::perms::owner_all : fs::perms::owner_read);
            link_to(s / "python3.11", bin / "python");  // environments link their interpreter
        }
        // Without a path the environment is ignored even if its programs are on disk, while a
        // package interpreter is still found, as the "Velkor.APP" row shows.
        const std::string ace = c.configured ? (s / "ace").string() : "";
        const auto command = Store::huggingFaceDownloadCommand(ace, seam);
        switch (c.row) {
            case 0:
                EXPECT_EQ(command, std::nullopt);
                break;
            case 1:
                EXPECT_EQ(command, (DownloadCommand{bundled.string(), moduleForm}));
                EXPECT_EQ(Store::bundledInterpreter(seam), bundled.string());
                break;
            case 2:
                EXPECT_EQ(command,
                          (DownloadCommand{(bin / "huggingface-cli").string(), {"download"}}));
                break;
            case 3:
                // The command keeps the link's own path in bin and does not name the python3.11 it
                // resolves to.
                EXPECT_EQ(command, (DownloadCommand{(bin / "python").string(), moduleForm}));
                break;
        }
    }
    EXPECT_EQ(Store::bundledInterpreter(), std::nullopt);  // Linux runs from no package
}

TEST(DownloaderFailure, LastNonEmptyLineElseTheWholeText) {
    // Lines are split at "\n" only and not trimmed, so "a\r\nb\r\n" gives "b\r" and the spaces
    // around "spaced" remain. "\n\n" has no non-empty line and comes back whole. Bytes that are
    // not valid UTF-8 turn the message into "Unknown error", while a valid two-byte character
    // passes unchanged.
    struct Case {
        std::string standardError, message;
    } cases[] = {
        {"Fetching\nwarning\nRepository Not Found\n\n", "Repository Not Found"},
        {"one line", "one line"},
        {"  spaced  \n", "  spaced  "},
        {"a\r\nb\r\n", "b\r"},
        {"\n\n", "\n\n"},
        {"", ""},
        {"bad \xff\xfe bytes\n", "Unknown error"},
        {"caf\xc3\xa9 failed\n", "caf\xc3\xa9 failed"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Store::downloaderFailureMessage(c.standardError), c.message) << c.standardError;
}

}  // namespace
}  // namespace velkor::generation::models
