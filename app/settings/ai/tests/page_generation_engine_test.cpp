// "ACE-Step Configuration" and its "DiT Models" card over the real store
// (temporary INI, in-memory keyring, temporary home), the real bridge over the
// recording double, and the real model store running the downloader double
// from temporary installations, on the virtual clock.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <filesystem>
#include <fstream>
#include <functional>

#include "page_rig.hpp"
#include "velkor/settings/ai/generation_engine.hpp"

namespace ai_settings_page_test {
namespace {

namespace fs = std::filesystem;
using velkor::ai_settings::GenerationMode;
using velkor::ai_settings::LLMSettingsView;

std::string es(const QString& q) {
    return q.toStdString();
}

// Every request the double read for `method`, as its raw line.
std::vector<std::string> engineRequestsFor(const PageRig& rig, const std::string& method) {
    std::vector<std::string> out;
    // The closing quote is part of the search, so a method whose name merely begins with the
    // wanted one does not match. Whole lines are kept so that a test can look at the parameters
    // too.
    for (const auto& line : rig.fake.input())
        if (line.find("\"method\":\"" + method + "\"") != std::string::npos) out.push_back(line);
    return out;
}

// Lets a held answer go and turns the event loop a few times, so that a request still in flight
// can finish before the rig is destroyed.
void drainEngine(PageRig& rig) {
    rig.release();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// A separator is kept as "---" and not dropped, because generationModeIndex counts it: positions
// in this list are the positions the page uses.
std::vector<std::string> engineModesOf(const QVariantList& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) {
        const auto m = e.toMap();
        out.push_back(m.value("separator").toBool() ? "---" : es(m.value("mode").toString()));
    }
    return out;
}

// The modes offered without a cloud key. With a key, a separator and the two cloud modes follow
// them.
const std::vector<std::string> kFourLocalModes = {"auto", "local_only", "remote_only", "both"};

// ---- the engine section

struct EngineSectionCase {
    // One row of the table: the scenario scripts the back-end double, act brings the section into
    // its state, and check reads the result from the same rig.
    const char* name;
    std::string scenario;
    std::function<void(PageRig&)> act;
    std::function<void(PageRig&)> check;
};

// The cases cover the states in which a button or a line of the section appears, disappears or
// changes its wording.
TEST(PageEngineSection, EveryEdgeCaseOfTheSection) {
    const EngineSectionCase cases[] = {
        {"an empty path: not installed, no location, no test, install offered", "",
         [](PageRig& rig) {
             rig.settings->setAceStepPath("");
             rig.page->engine()->checkAceStepStatus();
         },
         [](PageRig& rig) {
             EXPECT_FALSE(rig.page->engine()->aceStepInstalled());
             EXPECT_EQ(es(rig.page->engine()->aceStepPath()), "");
             EXPECT_FALSE(rig.page->engine()->canTestAceStep());
             EXPECT_TRUE(rig.page->engine()->showInstallButton());
             EXPECT_FALSE(rig.page->engine()->hasAceStepStatusMessage());
             // Nothing was installed or asked of the back end.
             EXPECT_TRUE(engineRequestsFor(rig, "install_ace_step").empty());
             EXPECT_TRUE(engineRequestsFor(rig, "validate_ace_step").empty());
         }},
        {"installing: the line reads without a check mark",
         "on install_ace_step result {\"status\":\"installed\"}\non install_ace_step hold",
         [](PageRig& rig) {
             // The double holds its answer, so the installation stays in progress. Waiting until
             // the request has been read makes sure the check looks at the middle of it and not at
             // the moment before.
             rig.connect();
             rig.page->engine()->installAceStep();
             ASSERT_TRUE(rig.requestsRead(1));
         },
         [](PageRig& rig) {
             EXPECT_TRUE(rig.page->engine()->installingAceStep());
             EXPECT_EQ(es(rig.page->engine()->aceStepStatusMessage()), "Installing ACE-Step...");
             EXPECT_FALSE(rig.page->engine()->aceStepStatusIsSuccess());
             // The answer is still held at this point. It is released here so that the
             // installation does not stay open when the case ends.
             drainEngine(rig);
         }},
        {"an invalid installation: orange again, install back with a path set",
         "on validate_ace_step result {\"valid\":false,\"message\":\"no vae folder\"}",
         [](PageRig& rig) {
             rig.settings->setAceStepPath("/opt/ace");
             rig.page->engine()->checkAceStepStatus();
             // A set path is enough for the status check to report an installation. These two
             // preconditions show that the later "not installed" comes from the failed test.
             ASSERT_TRUE(rig.page->engine()->aceStepInstalled());
             ASSERT_FALSE(rig.page->engine()->showInstallButton());
             rig.connect();
             rig.page->engine()->testAceStep();
             ASSERT_TRUE(wait_until([&] { return !rig.page->engine()->testingAceStep(); }));
         },
         [](PageRig& rig) {
             // The failed test withdraws the installed state and offers the install again, but the
             // path the user chose stays as it was.
             EXPECT_FALSE(rig.page->engine()->aceStepInstalled());
             EXPECT_TRUE(rig.page->engine()->showInstallButton());
             EXPECT_EQ(es(rig.page->engine()->aceStepStatusMessage()), "✗ ACE-Step test failed: no vae folder");
             EXPECT_EQ(es(rig.page->engine()->aceStepPath()), "/opt/ace");
         }},
        {"an empty server address: the test is off until one is typed", "",
         [](PageRig& rig) {
             // The address is filled before it is emptied, so the empty value arrives as a real
             // change and not as the starting state.
             rig.page->engine()->setAceStepServerURL("h");
             rig.page->engine()->setAceStepServerURL("");
         },
         [](PageRig& rig) {
             EXPECT_FALSE(rig.page->engine()->canTestRemoteServer());
             // Typing an address enables the test but does not run it, so there is still no result
             // to show.
             rig.page->engine()->setAceStepServerURL("http://gpu.local:8000");
             EXPECT_TRUE(rig.page->engine()->canTestRemoteServer());
             EXPECT_FALSE(rig.page->engine()->hasRemoteServerTestResult());
         }},
        {"an address of spaces is sent unchanged",
         "on test_remote_ace_step result {\"success\":false,\"message\":\"bad url\"}",
         [](PageRig& rig) {
             rig.connect();
             // Three spaces are not an empty address: the test stays enabled and the text is not
             // trimmed on its way out.
             rig.page->engine()->setAceStepServerURL("   ");
             ASSERT_TRUE(rig.page->engine()->canTestRemoteServer());
             rig.page->engine()->testRemoteServer();
             ASSERT_TRUE(wait_until([&] { return rig.page->engine()->hasRemoteServerTestResult(); }));
         },
         [](PageRig& rig) {
             const auto sent = engineRequestsFor(rig, "test_remote_ace_step");
             ASSERT_EQ(sent.size(), 1u);
             // The quotes around the three spaces belong to the search, so a trimmed or padded
             // address would not be found.
             EXPECT_NE(sent[0].find("\"server_url\":\"   \""), std::string::npos) << sent[0];
             EXPECT_EQ(es(rig.page->engine()->remoteServerTestResult()), "✗ Connection failed: bad url");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageRig rig(c.scenario);
        // A failed ASSERT inside act leaves only that lambda. The check still runs, so a broken
        // precondition can be followed by further failures of the same case.
        c.act(rig);
        c.check(rig);
    }
}

// Removing the key takes the cloud modes out of the list but does not change the chosen mode. The
// page keeps its label and adds a warning, and the selection has no position any more.
TEST(PageEngineSection, ClearingTheCloudKeyKeepsACloudModeAndWarns) {
    for (const char* mode : {"cloud_only", "local_and_cloud"}) {
        SCOPED_TRACE(mode);
        PageRig rig;
        rig.page->engine()->setAceCloudAPIKey("ck-1");
        rig.page->engine()->setGenerationMode(mode);
        auto withKey = kFourLocalModes;
        withKey.insert(withKey.end(), {"---", "cloud_only", "local_and_cloud"});
        EXPECT_EQ(engineModesOf(rig.page->engine()->generationModeEntries()), withKey);
        EXPECT_FALSE(rig.page->engine()->cloudKeyWarning());
        // The four local modes take 0 to 3 and the separator takes 4, so the cloud modes are at 5
        // and 6.
        EXPECT_EQ(rig.page->engine()->generationModeIndex(), std::string(mode) == "cloud_only" ? 5 : 6);

        // The spy is created after the setup, so it counts only what clearing the key causes.
        QSignalSpy changed(rig.page->engine(),
                           &velkor::settings::ai::GenerationEngineSectionPresenter::engineChanged);
        rig.page->engine()->setAceCloudAPIKey("");
        EXPECT_GE(changed.count(), 1);
        EXPECT_EQ(es(rig.page->engine()->generationMode()), mode);
        EXPECT_EQ(engineModesOf(rig.page->engine()->generationModeEntries()), kFourLocalModes);
        // The mode is not among the entries now, which is reported as -1. The label below must
        // therefore come from the mode itself and not from the list.
        EXPECT_EQ(rig.page->engine()->generationModeIndex(), -1);
        // Still shown as chosen, with the warning.
        EXPECT_EQ(es(rig.page->engine()->generationModeLabelText()),
                  std::string(mode) == "cloud_only" ? "Cloud Only" : "Local + Cloud");
        EXPECT_TRUE(rig.page->engine()->cloudKeyWarning());
        // The mode on disk is the cloud mode still; the key is gone from it.
        EXPECT_EQ(rig.onDisk()->stringValue("velkor_generation_mode"), QString(mode));
        // A removed secret and an empty one both pass; what matters is that the old key is gone.
        EXPECT_EQ(rig.store.secretOf("ace_cloud_api_key").value_or(""), "");
    }
}

// The cloud key is saved with each change, and that save takes along the edits waiting in other
// sections, both in the INI file and in the keyring.
TEST(PageEngineSection, ACloudKeyChangeSavesTheWholeStoreAtOnce) {
    PageRig rig;
    // Edits of other sections, not saved yet.
    rig.page->engine()->setAceStepServerURL("http://192.168.1.77:8000");
    rig.page->engine()->setAceStepServerAPIKey("srv-unsaved");
    rig.settings->setPrimaryModel("anthropic/claude-3.5-sonnet");
    // Makes sure the address is not on disk already; otherwise finding it there after the key
    // change would prove nothing.
    ASSERT_NE(rig.onDisk()->stringValue("velkor_ace_step_server_url"),
              QString("http://192.168.1.77:8000"));

    // A single letter is enough to trigger the save, as it would be after the first key stroke.
    rig.page->engine()->setAceCloudAPIKey("c");
    const auto disk = rig.onDisk();
    EXPECT_EQ(disk->stringValue("velkor_ace_step_server_url"), QString("http://192.168.1.77:8000"));
    EXPECT_EQ(disk->stringValue("velkor_primary_model"), QString("anthropic/claude-3.5-sonnet"));
    EXPECT_EQ(rig.store.secretOf("ace_step_server_api_key"), "srv-unsaved");
    EXPECT_EQ(rig.store.secretOf("ace_cloud_api_key"), "c");
    // A second key stroke saves again; the same text is no change.
    rig.page->engine()->setAceCloudAPIKey("ck");
    EXPECT_EQ(rig.store.secretOf("ace_cloud_api_key"), "ck");
    // This new address is left unsaved as a marker. Setting the same key again must not save, so
    // the disk keeps the earlier address.
    rig.settings->setAceStepServerURL("http://later:8000");
    rig.page->engine()->setAceCloudAPIKey("ck");
    EXPECT_EQ(rig.onDisk()->stringValue("velkor_ace_step_server_url"),
              QString("http://192.168.1.77:8000"));
}

// Unlike the cloud key, the server address and its key stay in memory until "Save Settings". The
// INI file and the keyring are checked separately, because the two values go to different places.
TEST(PageEngineSection, TheServerFieldsWaitForSave) {
    PageRig rig;
    const QByteArray before = rig.store.iniBytes();
    rig.page->engine()->setAceStepServerURL("http://gpu.local:8000");
    rig.page->engine()->setAceStepServerAPIKey("srv");
    EXPECT_EQ(rig.store.iniBytes(), before);
    // No value at all is expected here, which is stricter than an empty one: the keyring entry has
    // not been written yet.
    EXPECT_EQ(rig.store.secretOf("ace_step_server_api_key"), std::nullopt);
    rig.page->saveSettings();
    EXPECT_EQ(rig.onDisk()->stringValue("velkor_ace_step_server_url"),
              QString("http://gpu.local:8000"));
    EXPECT_EQ(rig.store.secretOf("ace_step_server_api_key"), "srv");
}

// Each mode is checked for its stored name, label and description, for its place in the list and
// for being on disk right after the change.
TEST(PageEngineSection, TheSixModesReadExactlyAndAChangeSaves) {
    struct ModeCase {
        const char* raw;
        const char* label;
        const char* description;
    };
    const ModeCase cases[] = {
        {"auto", "Auto", "Remote if server configured, cloud if API key set, otherwise local"},
        {"local_only", "Local Only", "Generate on this computer only"},
        {"remote_only", "Remote Only", "Generate on remote server only"},
        {"both", "Both (Parallel)", "Local and remote in parallel"},
        {"cloud_only", "Cloud Only", "Generate on ZAR Odozu Cloud only"},
        {"local_and_cloud", "Local + Cloud", "Local and cloud in parallel"},
    };
    PageRig rig;
    // Without a cloud key the list would end after the four local modes, and the index of a cloud
    // mode would not point to an entry.
    rig.page->engine()->setAceCloudAPIKey("ck");
    // The list is read once for the whole loop. The key stays the same, so changing the mode does
    // not change the entries.
    const QVariantList entries = rig.page->engine()->generationModeEntries();
    std::vector<std::string> labels;
    for (const auto& e : entries)
        labels.push_back(es(e.toMap().value("label").toString()));
    // The empty label in the fifth place is the separator.
    EXPECT_EQ(labels, (std::vector<std::string>{"Auto", "Local Only", "Remote Only",
                                                "Both (Parallel)", "", "Cloud Only",
                                                "Local + Cloud"}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        rig.page->engine()->setGenerationMode(c.raw);
        EXPECT_EQ(es(rig.page->engine()->generationMode()), c.raw);
        EXPECT_EQ(es(rig.page->engine()->generationModeLabelText()), c.label);
        EXPECT_EQ(es(rig.page->engine()->generationModeDescriptionText()), c.description);
        EXPECT_EQ(rig.onDisk()->stringValue("velkor_generation_mode"), QString(c.raw));
        // Reads the entry back through the index, so a position that forgot the separator would
        // give the wrong cloud mode.
        EXPECT_EQ(es(entries[rig.page->engine()->generationModeIndex()].toMap().value("mode").toString()),
                  c.raw);
    }
    // A value that is no mode changes nothing.
    rig.page->engine()->setGenerationMode("cloud");
    // The loop ended on "local_and_cloud", so this is the value the refused one has to leave in
    // place.
    EXPECT_EQ(es(rig.page->engine()->generationMode()), "local_and_cloud");
}

// A found installation sets the path, marks it installed, moves the primary provider to the
// on-device one and saves. When nothing is found the settings and the file stay as they were.
// Neither outcome leaves a status line.
TEST(PageEngineSection, AutoDetectTakesTheInstallationOrChangesNothing) {
    for (bool installed : {true, false}) {
        SCOPED_TRACE(installed ? "with ACE-Step-1.5" : "without");
        PageRig rig;
        // The search sees the rig's temporary home, so creating this folder there is what makes an
        // installation detectable.
        if (installed)
            ASSERT_TRUE(QDir().mkpath(rig.store.home.filePath("ACE-Step-1.5/checkpoints")));
        // Starting from another provider makes the switch to "mlx_local" visible.
        rig.settings->setPrimaryProvider(LLMProvider::openrouter);
        rig.settings->setAceStepPath("");
        // Saved before the bytes are taken, so that the comparison starts from a file that already
        // holds these settings.
        rig.settings->save();
        rig.page->engine()->checkAceStepStatus();
        const QByteArray before = rig.store.iniBytes();
        // "Primary Model" is another section of the page and has to hear about the provider
        // change, so the page's own signal is watched and not the engine's.
        QSignalSpy sections(rig.page.get(), &LLMSettingsPresenter::sectionsChanged);

        rig.page->engine()->autoDetectAceStep();
        EXPECT_FALSE(rig.page->engine()->hasAceStepStatusMessage());
        if (installed) {
            const std::string path = es(rig.store.home.filePath("ACE-Step-1.5"));
            EXPECT_EQ(es(rig.page->engine()->aceStepPath()), path);
            EXPECT_TRUE(rig.page->engine()->aceStepInstalled());
            EXPECT_FALSE(rig.page->engine()->showInstallButton());
            // "Primary Model" shows the on-device provider at once, and it is saved.
            EXPECT_EQ(es(rig.page->primaryProviderRaw()), "mlx_local");
            EXPECT_GE(sections.count(), 1);
            const auto disk = rig.onDisk();
            EXPECT_EQ(disk->stringValue("velkor_primary_provider"), QString("mlx_local"));
            EXPECT_EQ(disk->stringValue("velkor_ace_step_path"), QString::fromStdString(path));
        } else {
            EXPECT_EQ(es(rig.page->engine()->aceStepPath()), "");
            EXPECT_FALSE(rig.page->engine()->aceStepInstalled());
            EXPECT_EQ(es(rig.page->primaryProviderRaw()), "openrouter");
            EXPECT_EQ(rig.store.iniBytes(), before);
        }
    }
}

// A failed installation may change what the section shows, but not what is stored. The path and a
// mode other than "auto" are saved first so that a change to the file would be noticed.
TEST(PageEngineSection, AFailingCheckLeavesItsLineAndNoSetting) {
    PageRig rig(R"(on install_ace_step result {"status":"failed","message":"disk full"})");
    rig.settings->setAceStepPath("");
    rig.settings->setGenerationMode(GenerationMode::localOnly);
    rig.settings->save();
    const QByteArray before = rig.store.iniBytes();
    rig.connect();
    rig.page->engine()->installAceStep();
    // The end of the installing state is awaited, as the answer comes through the bridge and not
    // from the call.
    ASSERT_TRUE(wait_until([&] { return !rig.page->engine()->installingAceStep(); }));
    EXPECT_EQ(es(rig.page->engine()->aceStepStatusMessage()), "✗ Installation failed: disk full");
    EXPECT_FALSE(rig.page->engine()->aceStepInstalled());
    EXPECT_TRUE(rig.page->engine()->showInstallButton());
    EXPECT_EQ(rig.store.iniBytes(), before);
}

// The server key and the cloud key reach no log line, through typing, saving,
// a remote test and a restart.
TEST(PageEngineSection, TheServerAndCloudKeysReachNoLogLine) {
    // Both keys begin with the same marker and differ only in their ending, so one search finds
    // either of them.
    const std::string sentinel = "SENTINEL-ACE-41c9";
    PageRig rig(R"(on test_remote_ace_step result {"success":true,"message":""})");
    rig.connect();
    LogCapture log;
    rig.page->engine()->setAceStepServerURL("http://gpu.local:8000");
    rig.page->engine()->setAceStepServerAPIKey(QString::fromStdString(sentinel + "-server"));
    rig.page->engine()->setAceCloudAPIKey(QString::fromStdString(sentinel + "-cloud"));
    rig.page->engine()->setGenerationMode("cloud_only");
    rig.page->engine()->testRemoteServer();
    ASSERT_TRUE(wait_until([&] { return rig.page->engine()->hasRemoteServerTestResult(); }));
    rig.page->saveSettings();
    // The restart runs on the virtual clock, so the test has to move the time itself and wait for
    // the second run before it moves it further.
    rig.page->restartBackend();
    rig.clock.advance(1.0);
    rig.waitForRun(2);
    rig.clock.advance(0.5);
    drainEngine(rig);
    // The keys did travel where they belong.
    EXPECT_EQ(rig.store.secretOf("ace_cloud_api_key"), sentinel + "-cloud");
    // An empty log would let the loop below pass without looking at anything.
    EXPECT_FALSE(log.lines().empty());
    for (const auto& line : log.lines())
        EXPECT_EQ(line.find(sentinel), std::string::npos) << line;
    for (const auto& line : rig.store.lines)
        EXPECT_EQ(line.find(sentinel), std::string::npos) << line;
    // The raw request is searched as well: the server key must not stand in the line sent to the
    // back end. At least one such line exists, since its result was awaited above.
    for (const auto& line : engineRequestsFor(rig, "test_remote_ace_step"))
        EXPECT_EQ(line.find(sentinel), std::string::npos) << line;
}

// ---- the diffusion models card

// A temporary installation with the downloader double as its own
// ".venv/bin/huggingface-cli".
struct DiTInstallation {
    // The directory is declared before the path because members are initialised in that order and
    // the path is read from it. The folder is deleted together with this object.
    QTemporaryDir dir;
    QString path = dir.path();
    explicit DiTInstallation(bool checkpoints, const std::string& scenario = "ok") {
        // Whether this folder exists decides where a download lands: under it when present,
        // directly in the installation when not.
        if (checkpoints) QDir().mkpath(path + "/checkpoints");
        const fs::path bin = fs::path(path.toStdString()) / ".venv" / "bin";
        fs::create_directories(bin);
        const fs::path exe = bin / "huggingface-cli";
        fs::copy_file(VELKOR_DOWNLOADER_DOUBLE, exe);
        // The copy has to be executable, as it is started like the real command-line tool.
        fs::permissions(exe, fs::perms::owner_all);
        // The scenario lies beside the program under the same name with an ending added. The
        // stream is a temporary, so the file is written and closed by the end of this statement.
        std::ofstream(exe.string() + ".scenario") << scenario;
    }
    // The arguments the double recorded beside itself. An empty list is taken to mean that it was
    // not started.
    std::vector<std::string> argv() const {
        return backend::testing::lines_of(es(path) + "/.venv/bin/huggingface-cli.argv");
    }
};

// Maps each model to the state its row shows. The map sorts by id, so it says nothing about the
// order of the rows, which has its own case below.
std::map<std::string, std::string> ditRowStatesOf(const LLMSettingsPresenter& page) {
    std::map<std::string, std::string> out;
    for (const auto& r : const_cast<LLMSettingsPresenter&>(page).dit()->ditRows()) {
        const auto m = r.toMap();
        out[es(m.value("id").toString())] = es(m.value("state").toString());
    }
    return out;
}

// The usual starting point for an expectation: all models in one state, after which a test
// overwrites the few that differ.
std::map<std::string, std::string> everyDiTRow(const std::string& state) {
    std::map<std::string, std::string> out;
    for (const auto& m : LLMSettingsView::ditModels())
        out[m.id] = state;
    return out;
}

// A row's state comes from three sources: the folders found by the check, a download in progress,
// and the downloads completed in this run. The cases take them one at a time and in combination.
TEST(PageDiTModels, EveryEdgeCaseOfTheCard) {
    struct DiTCase {
        const char* name;
        std::function<void(PageRig&, DiTInstallation&)> act;
        std::function<void(PageRig&, DiTInstallation&)> check;
    };
    const DiTCase cases[] = {
        {"an empty path: the warning, no statuses, a refresh keeps none",
         [](PageRig& rig, DiTInstallation&) {
             rig.settings->setAceStepPath("");
             // The second call is the refresh, which must not turn the missing path into a list of
             // absent models.
             rig.page->dit()->checkDiTModelStatuses();
             rig.page->dit()->checkDiTModelStatuses();
         },
         [](PageRig& rig, DiTInstallation&) {
             EXPECT_TRUE(rig.page->dit()->ditInstallationMissing());
             EXPECT_TRUE(rig.page->dit()->ditModelStatusMap().empty());
             // An empty map with the loaded flag set means that the check ran and had nothing to
             // look at, as opposed to not having run yet.
             EXPECT_TRUE(rig.page->dit()->ditModelStatusesLoaded());
             EXPECT_FALSE(rig.page->dit()->hasDitProgress());
         }},
        {"a folder directly inside and one under checkpoints both count",
         [](PageRig& rig, DiTInstallation& ins) {
             // Three models are present in three ways: a folder directly inside, a folder under
             // checkpoints and a plain file under checkpoints.
             QDir().mkpath(ins.path + "/acestep-v15-base");
             QDir().mkpath(ins.path + "/checkpoints/acestep-v15-xl-sft");
             // A plain file counts too: nothing inside is examined.
             QFile f(ins.path + "/checkpoints/acestep-v15-sft");
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             rig.settings->setAceStepPath(ins.path);
             rig.page->dit()->checkDiTModelStatuses();
         },
         [](PageRig& rig, DiTInstallation&) {
             auto want = everyDiTRow("available");
             want["acestep-v15-base"] = want["acestep-v15-xl-sft"] = want["acestep-v15-sft"] =
                 "downloaded";
             EXPECT_EQ(ditRowStatesOf(*rig.page), want);
             // Absent models have an entry too, so the map holds all six and not just the three
             // found.
             EXPECT_EQ(rig.page->dit()->ditModelStatusMap().size(), 6u);
             EXPECT_FALSE(rig.page->dit()->ditInstallationMissing());
         }},
        {"only Turbo is the default, rows in table order",
         [](PageRig& rig, DiTInstallation& ins) { rig.settings->setAceStepPath(ins.path); },
         [](PageRig& rig, DiTInstallation&) {
             // The ids are collected in the order of the rows, and the names only of those marked
             // as default.
             std::vector<std::string> ids, defaults;
             for (const auto& r : rig.page->dit()->ditRows()) {
                 const auto m = r.toMap();
                 ids.push_back(es(m.value("id").toString()));
                 if (m.value("isDefault").toBool())
                     defaults.push_back(es(m.value("displayName").toString()));
             }
             EXPECT_EQ(ids, (std::vector<std::string>{
                                "acestep-v15-turbo", "acestep-v15-base", "acestep-v15-sft",
                                "acestep-v15-xl-turbo", "acestep-v15-xl-base",
                                "acestep-v15-xl-sft"}));
             EXPECT_EQ(defaults, std::vector<std::string>{"Turbo"});
         }},
        {"while one downloads every button is off and its row spins",
         [](PageRig& rig, DiTInstallation& ins) {
             rig.settings->setAceStepPath(ins.path);
             // The download is started on the manager directly. No program runs, so it stays in
             // progress until the test completes it.
             rig.downloads.startDiTDownload("acestep-v15-base");
             // A press meanwhile starts nothing.
             rig.page->dit()->downloadDiTModel("acestep-v15-sft");
             // Gives a wrongly accepted press time to start the downloader before the arguments
             // are checked.
             for (int i = 0; i < 5; ++i)
                 QCoreApplication::processEvents();
         },
         [](PageRig& rig, DiTInstallation& ins) {
             EXPECT_TRUE(rig.page->dit()->ditDownloading());
             auto want = everyDiTRow("available");
             want["acestep-v15-base"] = "downloading";
             EXPECT_EQ(ditRowStatesOf(*rig.page), want);
             EXPECT_EQ(es(rig.page->dit()->ditProgress()), "Starting download...");
             EXPECT_TRUE(ins.argv().empty());
             // Ends the download that was opened by hand, so none is in progress when the case
             // finishes.
             rig.downloads.completeDiTDownload("acestep-v15-base", false, "stopped");
         }},
        {"a model downloaded in this run whose folder went still counts",
         [](PageRig& rig, DiTInstallation& ins) {
             rig.settings->setAceStepPath(ins.path);
             rig.downloads.startDiTDownload("acestep-v15-xl-base");
             // Success is reported without any folder being created, so the check that follows
             // finds nothing on disk.
             rig.downloads.completeDiTDownload("acestep-v15-xl-base", true, std::nullopt);
             rig.page->dit()->checkDiTModelStatuses();
         },
         [](PageRig& rig, DiTInstallation&) {
             // The map reports the disk alone and says false. The row also counts the completed
             // download and says "downloaded".
             EXPECT_FALSE(rig.page->dit()->ditModelStatusMap().at("acestep-v15-xl-base"));
             EXPECT_EQ(ditRowStatesOf(*rig.page).at("acestep-v15-xl-base"), "downloaded");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageRig rig;
        DiTInstallation ins(true);
        c.act(rig, ins);
        c.check(rig, ins);
    }
}

// Runs a whole download from the press to the end of its banner, for both places a folder can land
// and for a failing downloader.
TEST(PageDiTModels, ADownloadEndsInItsBannerForFiveSeconds) {
    struct DownloadCase {
        const char* name;
        bool checkpoints;
        std::string scenario;
        std::string banner;
        std::string rowAfter;
        const char* folder;  // where the model's folder lands; "" for none
    };
    const DownloadCase cases[] = {
        {"success under checkpoints", true, "ok", "acestep-v15-base downloaded successfully!",
         "downloaded", "/checkpoints/acestep-v15-base"},
        {"success directly inside", false, "ok", "acestep-v15-base downloaded successfully!",
         "downloaded", "/acestep-v15-base"},
        {"failure: the downloader's last error line", true, "fail",
         "Download failed: Repository Not Found for url", "available", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageRig rig;
        // The first argument decides the landing place and the second decides how the double ends.
        DiTInstallation ins(c.checkpoints, c.scenario);
        rig.settings->setAceStepPath(ins.path);
        rig.settings->save();
        rig.page->dit()->checkDiTModelStatuses();
        // Taken after the path is saved, so any later difference in the file would come from the
        // download.
        const QByteArray before = rig.store.iniBytes();

        rig.page->dit()->downloadDiTModel("acestep-v15-base");
        // Marked at once, before the downloader runs.
        EXPECT_TRUE(rig.page->dit()->ditDownloading());
        EXPECT_EQ(ditRowStatesOf(*rig.page).at("acestep-v15-base"), "downloading");
        ASSERT_TRUE(wait_until([&] { return !rig.page->dit()->ditDownloading(); }));
        // The row follows the check the completion ran.
        EXPECT_EQ(es(rig.page->dit()->ditProgress()), c.banner);
        EXPECT_EQ(ditRowStatesOf(*rig.page).at("acestep-v15-base"), c.rowAfter);
        // The failure case has an empty folder name, whose first character is the terminator, so
        // the folder checks are skipped there.
        if (*c.folder) {
            EXPECT_TRUE(QFileInfo::exists(ins.path + c.folder));
            EXPECT_TRUE(rig.page->dit()->ditModelStatusMap().at("acestep-v15-base"));
        }
        // The subcommand is expected at index 1, hence the check for at least two entries. The
        // repository name may stand anywhere among the arguments.
        const auto args = ins.argv();
        ASSERT_GE(args.size(), 2u);
        EXPECT_EQ(args[1], "download");
        EXPECT_NE(std::find(args.begin(), args.end(), "ACE-Step/acestep-v15-base"), args.end());
        // No setting moved, whichever way it ended.
        EXPECT_EQ(rig.store.iniBytes(), before);

        // The banner is still there at 4.9 seconds and gone after another 0.1, which pins its life
        // to five. The row keeps its state when the banner goes.
        rig.clock.advance(4.9);
        EXPECT_TRUE(rig.page->dit()->hasDitProgress());
        rig.clock.advance(0.1);
        EXPECT_FALSE(rig.page->dit()->hasDitProgress());
        EXPECT_EQ(ditRowStatesOf(*rig.page).at("acestep-v15-base"), c.rowAfter);
    }
}

TEST(PageDiTModels, AnEmptyPathDownloadsNothingAndSaysWhy) {
    PageRig rig;
    rig.settings->setAceStepPath("");
    rig.page->dit()->downloadDiTModel("acestep-v15-turbo");
    // The missing path is reported as a failed download and not as a refused press, so the test
    // waits for the end as with any other.
    ASSERT_TRUE(wait_until([&] { return !rig.page->dit()->ditDownloading(); }));
    EXPECT_EQ(es(rig.page->dit()->ditProgress()), "Download failed: ACE-Step path not configured");
    // An id that is not in the table starts nothing.
    rig.clock.advance(5);
    // The five seconds just passed have cleared the first banner, so progress seen after this call
    // could only come from the unknown id.
    rig.page->dit()->downloadDiTModel("acestep-v99");
    EXPECT_FALSE(rig.page->dit()->ditDownloading());
    EXPECT_FALSE(rig.page->dit()->hasDitProgress());
}

// The card's signal is counted through path changes and a download, to show that it fires when the
// rows can change and stays quiet when another section is edited.
TEST(PageDiTModels, TheCardFollowsTheManagerAndThePath) {
    PageRig rig;
    DiTInstallation ins(true);
    QDir().mkpath(ins.path + "/checkpoints/acestep-v15-turbo");
    QSignalSpy dit(rig.page->dit(), &velkor::settings::ai::DiTModelsCardPresenter::ditChanged);
    rig.settings->setAceStepPath(ins.path);
    // Exactly one signal is expected although both the path and the statuses changed, so the rows
    // are redrawn once.
    EXPECT_EQ(dit.count(), 1);
    EXPECT_FALSE(rig.page->dit()->ditInstallationMissing());
    // The new installation is looked at at once, without a refresh.
    EXPECT_EQ(ditRowStatesOf(*rig.page).at("acestep-v15-turbo"), "downloaded");
    rig.settings->setAceStepPath("");
    EXPECT_TRUE(rig.page->dit()->ditModelStatusMap().empty());
    EXPECT_EQ(dit.count(), 2);
    rig.settings->setAceStepPath(ins.path);
    rig.downloads.startDiTDownload("acestep-v15-sft");
    // Two signals have come so far. Setting the path again and starting the download must add at
    // least one each, which makes four.
    EXPECT_GE(dit.count(), 4);
    // Typing a key elsewhere does not redraw the rows.
    const int before = dit.count();
    // The server key belongs to the engine section and has no influence on the rows, so the count
    // must stand still.
    rig.page->engine()->setAceStepServerAPIKey("x");
    EXPECT_EQ(dit.count(), before);
    // Ends the download that was opened by hand above.
    rig.downloads.completeDiTDownload("acestep-v15-sft", true, std::nullopt);
}

TEST(PageDiTModels, TheFolderCheckLooksInBothPlaces) {
    DiTInstallation ins(false);
    // Without a path there is nothing to look in, so the map is empty. With one, each of the six
    // models gets an entry, true or false.
    EXPECT_TRUE(velkor::settings::ai::ditModelStatusesAt("").empty());
    // This model lies in both places and must still give a single entry. The XL one lies only
    // directly inside, which is enough although a checkpoints folder exists.
    QDir().mkpath(ins.path + "/checkpoints/acestep-v15-turbo");
    QDir().mkpath(ins.path + "/acestep-v15-turbo");
    QDir().mkpath(ins.path + "/acestep-v15-xl-turbo");
    const auto found = velkor::settings::ai::ditModelStatusesAt(ins.path);
    ASSERT_EQ(found.size(), 6u);
    EXPECT_TRUE(found.at("acestep-v15-turbo"));
    EXPECT_TRUE(found.at("acestep-v15-xl-turbo"));
    EXPECT_FALSE(found.at("acestep-v15-base"));
    // A missing installation counts every model as absent.
    const auto none = velkor::settings::ai::ditModelStatusesAt(ins.path + "/gone");
    for (const auto& [id, present] : none)
        EXPECT_FALSE(present) << id;
}

}  // namespace
}  // namespace ai_settings_page_test
