// Downloads through the downloader double placed in a temporary installation.
#include <gtest/gtest.h>

#include <QObject>
#include <QString>

#include <memory>

#include "model_files_support.hpp"
#include "velkor/backend/download_manager.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/generation/models/generation_model_store.hpp"

namespace velkor::generation::models {
namespace {

using namespace model_files_test;
using ai_settings::LLMSettingsView;
namespace Store = GenerationModelStore;

const LLMSettingsView::DiTModelInfo& model_named(const std::string& id) {
    for (const auto& m : LLMSettingsView::ditModels())
        if (m.id == id) return m;
    throw std::runtime_error("no model " + id);
}

// Empty lines are dropped, so "a\n\nb\n" gives {"a", "b"}; an empty argument in an .argv file
// would not show up here.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    for (const QString& l : QString::fromStdString(text).split('\n', Qt::SkipEmptyParts))
        out.push_back(l.toStdString());
    return out;
}

// Member order matters: the paths and the manager are built from s, and the manager holds the
// address of clock, so both must be declared before it and outlive it.
struct Download : ::testing::Test {
    Scratch s;
    fs::path ace = s / "ACE-Step";
    fs::path bin = ace / ".venv/bin";
    foundation::VirtualScheduler clock;
    backend::DownloadManager downloads{(s / "home").string(), &clock};
    ModelStoreSeam seam;
    std::vector<std::string> progress;  // every progress text the manager published, in order
    int completions = 0;
    // Copied inside the completion callback, which shows that the final text was already published
    // when the caller was told.
    std::optional<std::string> progressAtCompletion;

    void SetUp() override {
        seam.home = s / "home";
        seam.downloads = &downloads;
        QObject::connect(&downloads, &backend::DownloadManager::changed, [this] {
            const auto& p = downloads.dit().progress;
            // Only consecutive repeats are collapsed, because changed may fire without a new text:
            // A, A, B is kept as A, B, while A, B, A keeps all three.
            if (p && (progress.empty() || progress.back() != *p)) progress.push_back(*p);
        });
    }
    // The double as the installation's program `name`, playing `scenario`.
    fs::path place(const std::string& name, const std::string& scenario) {
        fs::create_directories(bin);
        const fs::path exe = bin / name;
        fs::copy_file(VELKOR_DOWNLOADER_DOUBLE, exe, fs::copy_options::overwrite_existing);
        fs::permissions(exe, fs::perms::owner_all);
        // The suffix is added to the whole program name, giving for example
        // huggingface-cli.scenario. The temporary stream closes at the end of the statement, so
        // the text is on disk before the program starts.
        std::ofstream(exe.string() + ".scenario") << scenario;
        return exe;
    }
    void run(const std::string& id, const std::string& aceStepPath) {
        Store::download(
            model_named(id), aceStepPath,
            [this] {
                ++completions;
                progressAtCompletion = downloads.dit().progress;
            },
            seam);
        // completions must be 0 on entry, otherwise the wait ends at once and the checks below
        // look at an unfinished download.
        ASSERT_TRUE(pump_until([this] { return completions > 0; }));
        // Nothing more arrives: the outcome is reported once.
        QCoreApplication::processEvents();
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(downloads.dit().downloading);
    }
};

TEST_F(Download, ThroughTheInstallationsCliIntoCheckpoints) {
    // With this folder present the model goes to checkpoints/<id>; without it, as in the next
    // test, it goes directly into the installation.
    fs::create_directories(ace / "checkpoints");
    const fs::path exe = place("huggingface-cli", "ok");
    run("acestep-v15-turbo", ace.string());
    const std::string target = (ace / "checkpoints/acestep-v15-turbo").string();
    EXPECT_EQ(
        lines_of(read_text(exe.string() + ".argv")),
        (std::vector<std::string>{exe.string(), "download", "ACE-Step/Ace-Step1.5", "--local-dir",
                                  target, "--local-dir-use-symlinks", "False"}));
    EXPECT_EQ(read_text(exe.string() + ".env"), "1");
    // Off the module path, the working folder is the installation, never ours.
    EXPECT_EQ(lines_of(read_text(exe.string() + ".start")),
              (std::vector<std::string>{"1", fs::canonical(ace).string()}));
    EXPECT_EQ(progress, (std::vector<std::string>{"Starting download...", "Downloading Turbo...",
                                                  "acestep-v15-turbo downloaded successfully!"}));
    EXPECT_EQ(progressAtCompletion, "acestep-v15-turbo downloaded successfully!");
    EXPECT_TRUE(downloads.dit().downloaded.contains("acestep-v15-turbo"));
    EXPECT_EQ(Store::installedModelDir("acestep-v15-turbo", ace.string()), fs::path(target));
    // The JSON text has 18 bytes, so the total is 4096 + 18 = 4114; any further file left in the
    // target folder would break the equality.
    EXPECT_EQ(Store::directorySize(target),
              4096 + int64_t(std::string("{\"model\":\"double\"}").size()));
}

TEST_F(Download, ThroughTheInstallationsPythonBesideTheInstallation) {
    const fs::path exe = place("python", "ok");
    place("huggingface-cli", "ok");
    fs::permissions(bin / "huggingface-cli", fs::perms::owner_read);  // present, cannot run
    run("acestep-v15-base", ace.string());
    // Python needs "-m" and the module name before "download", whereas the CLI takes "download" as
    // its first argument.
    EXPECT_EQ(lines_of(read_text(exe.string() + ".argv")),
              (std::vector<std::string>{
                  exe.string(), "-m", "huggingface_hub.commands.huggingface_cli", "download",
                  "ACE-Step/acestep-v15-base", "--local-dir", (ace / "acestep-v15-base").string(),
                  "--local-dir-use-symlinks", "False"}));
    EXPECT_EQ(progress.back(), "acestep-v15-base downloaded successfully!");
}

TEST_F(Download, FailuresEndWithTheirMessage) {
    struct Case {
        const char* name;
        std::string scenario;  // "" places no downloader
        bool configured;
        std::string error;
        bool downloadingShown;
    } cases[] = {
        {"the last non-empty error line", "fail", true, "Repository Not Found for url", true},
        {"1 MiB on both pipes does not stall", "flood", true, "last flood line", true},
        {"no installation configured", "", false, "ACE-Step path not configured", false},
        {"no usable interpreter", "", true, Store::kNoInterpreterMessage, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        progress.clear();
        // The rows share one fixture, so the count and the texts of the previous row must be
        // cleared before run() waits again.
        completions = 0;
        // Removes the previous row's program too; otherwise the last row would find the "flood"
        // downloader and not fail for want of an interpreter.
        fs::remove_all(ace);
        fs::create_directories(ace);
        if (!c.scenario.empty()) place("huggingface-cli", c.scenario);
        run("acestep-v15-sft", c.configured ? ace.string() : "");
        std::vector<std::string> expected = {"Starting download..."};
        // A missing path fails before the model is named, leaving two texts; a missing interpreter
        // is noticed later, leaving three.
        if (c.downloadingShown) expected.push_back("Downloading SFT (Highest Quality 2B)...");
        expected.push_back("Download failed: " + c.error);
        EXPECT_EQ(progress, expected);
        EXPECT_EQ(downloads.dit().error, c.error);
        EXPECT_FALSE(downloads.dit().downloaded.contains("acestep-v15-sft"));
    }
}

TEST_F(Download, AProgramThatCannotStartReportsTheStartError) {
    fs::create_directories(bin);
    // The execute bit lets this file pass as a candidate, but it has neither a "#!" line nor a
    // binary header, so the failure comes from starting it.
    std::ofstream(bin / "huggingface-cli") << "not a program\n";
    fs::permissions(bin / "huggingface-cli", fs::perms::owner_all);
    run("acestep-v15-turbo", ace.string());
    // Fatal on purpose, since the lines below dereference the optional.
    ASSERT_TRUE(downloads.dit().error);
    EXPECT_NE(downloads.dit().error->find("Exec format error"), std::string::npos)
        << *downloads.dit().error;
    EXPECT_EQ(progress.back(), "Download failed: " + *downloads.dit().error);
}

TEST_F(Download, ThePackagesInterpreterComesFirst) {
    const fs::path package = s / "Velkor Music Studio.app";
    const fs::path interpreter = package / Store::kBundledInterpreterPath;
    fs::create_directories(interpreter.parent_path());
    fs::copy_file(VELKOR_DOWNLOADER_DOUBLE, interpreter);
    fs::permissions(interpreter, fs::perms::owner_all);
    // A working CLI is installed as well, so the result shows preference and not mere
    // availability.
    place("huggingface-cli", "ok");
    seam.applicationPackage = package;
    run("acestep-v15-xl-sft", ace.string());
    EXPECT_EQ(lines_of(read_text(interpreter.string() + ".argv")).at(1), "-m");
    // The double writes .argv when it runs, so its absence shows that the CLI was not started.
    EXPECT_FALSE(fs::exists(bin / "huggingface-cli.argv"));
    EXPECT_EQ(progress.back(), "acestep-v15-xl-sft downloaded successfully!");
}

}  // namespace
}  // namespace velkor::generation::models
