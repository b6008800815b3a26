// A version's export through the bridge over the back-end double: the request
// the double records, the alert each answer gives, the file it writes, and
// the file revealed (live: through the file browser on a private session bus).
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <signal.h>

#include <cstdlib>
#include <fstream>

#include "queue_rig.hpp"
#include "velkor/foundation_testing/file_manager_double.hpp"
#include "velkor/create/variant_card_presenter.hpp"

using namespace velkor;
using namespace velkor::create;
using generation::params::Variant;
using generation::params::VariantStatus;
using generation::testing::Json;

namespace {

struct ExportRig : generation::testing::QueueRig {
    // The card's clock stands at a time with a fraction; the bridge keeps the rig's.
    foundation::VirtualScheduler cardClock{0.0, 1700000000.25};
    VariantListModel variants;
    std::vector<QStringList> revealed;
    std::vector<QUrl> opened;
    std::unique_ptr<VariantCardPresenter> card;

    // `onTheBus`: the reveal asks the session bus's file browser (only a folder opened is recorded).
    explicit ExportRig(const std::string& scenario, std::string audioPath = "/music/b.wav",
                       bool onTheBus = false)
        : QueueRig(scenario) {
        variants.append({Variant{"v1", "B", "Night Drive", "", 0, 120, "C", 60,
                                 VariantStatus{VariantStatus::ready{}}, std::move(audioPath),
                                 "local"}});
        foundation::FileRevealSeam reveal;
        if (!onTheBus)
            reveal.showItems = [this](const QStringList& uris, std::function<void(bool)> done) {
                revealed.push_back(uris);
                done(true);
            };
        reveal.openUrl = [this](const QUrl& folder) { opened.push_back(folder); };
        card = std::make_unique<VariantCardPresenter>(VariantCardPresenter::Stores{
            .sessions = store.get(), .player = nullptr, .backend = bridge.get(), .files = &files,
            .scheduler = &cardClock, .reveal = reveal});
        card->setVariants(&variants);
        card->setVariantId("v1");
    }
    QString dataPath(const QString& name) const { return QDir(files.baseDirectory()).filePath(name); }
    bool exportAndWait(const QString& format) {
        card->dismissExportAlert();
        card->exportVariant(format);
        return drive([&] { return card->showExportAlert(); }, 60000);
    }
    void retitle(const QString& title) {
        variants.update(0, [&](Variant& v) { v.title = title.toStdString(); });
    }
    Json lastRequest() const {
        const auto lines = fake.input();
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            const Json j = Json::parse(*it);
            if (j.value("method", "") == "export_track") return j;
        }
        return {};
    }
};

// A sox-made tone where the back end can read it.
std::string export_source(const QTemporaryDir& dir) {
    const std::string path = (dir.path() + "/take.wav").toStdString();
    const std::string cmd =
        "sox -q -n -r 8000 -c 1 -b 16 '" + path + "' synth 0.3 sine 440 vol 0.3 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return path;
}

QByteArray export_head(const QString& path, int bytes) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(bytes) : QByteArray();
}

TEST(VariantExport, RequestNamesTheDataFolderFileAndTheAlertReportsIt) {
    // The double answers each export with the n-th result in turn.
    QTemporaryDir outside;
    const std::string night = (outside.path() + "/night.wav").toStdString();
    const std::string elsewhere = (outside.path() + "/moved/elsewhere.flac").toStdString();
    ExportRig rig("on export_track next {\"file_path\":\"" + night + "\"}\n" +
                  "on export_track next {\"file_path\":\"" + elsewhere + "\"}\n" +
                  "on export_track next {\"file_path\":\"" + night + "\"}\n");
    const QString data = rig.files.baseDirectory();

    ASSERT_TRUE(rig.exportAndWait("WAV"));
    Json sent = rig.lastRequest()["params"];
    EXPECT_EQ(sent["file_path"], "/music/b.wav");
    EXPECT_EQ(sent["output_path"], rig.dataPath("Night Drive.wav").toStdString());
    EXPECT_EQ(sent["format"], "wav");
    EXPECT_EQ(rig.card->exportAlertMessage(), "Exported Version B as WAV");
    EXPECT_EQ(rig.card->exportedFilePath(), QString::fromStdString(night));

    // An empty title: "export_<id>_<seconds>"; the returned path is the one revealed.
    rig.retitle("");
    ASSERT_TRUE(rig.exportAndWait("FLAC"));
    sent = rig.lastRequest()["params"];
    EXPECT_EQ(sent["output_path"], rig.dataPath("export_v1_1700000000.25.flac").toStdString());
    EXPECT_EQ(sent["format"], "flac");
    EXPECT_EQ(rig.card->exportAlertMessage(), "Exported Version B as FLAC");
    // Where the back end says it wrote the file (the desktop is shown only a file that is there).
    QDir().mkpath(QFileInfo(QString::fromStdString(elsewhere)).absolutePath());
    QFile written(QString::fromStdString(elsewhere));
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.close();
    rig.card->showExportedFile();
    EXPECT_FALSE(rig.card->showExportAlert());
    ASSERT_TRUE(rig.drive([&] { return !rig.revealed.empty(); }, 10000));
    ASSERT_EQ(rig.revealed.size(), 1u);
    EXPECT_EQ(rig.revealed[0], QStringList{QUrl::fromLocalFile(QString::fromStdString(elsewhere)).toString()});

    // A separator in the title stays in the data folder.
    rig.retitle("a/b");
    ASSERT_TRUE(rig.exportAndWait("WAV"));
    EXPECT_EQ(rig.lastRequest()["params"]["output_path"], rig.dataPath("a-b.wav").toStdString());
    EXPECT_EQ(QFileInfo(QString::fromStdString(rig.lastRequest()["params"]["output_path"]))
                  .absolutePath(),
              QDir(data).absolutePath());
}

TEST(VariantExport, EveryFailureNamesTheBridgesDescriptionAndOffersNoReveal) {
    struct Case {
        std::string name;
        std::string scenario;
        std::string description;  // empty: only the prefix is checked
    };
    const Case cases[] = {
        {"empty result", "on export_track result {}\n", "Invalid response from backend."},
        {"number path", "on export_track result {\"file_path\":3}\n",
         "Invalid response from backend."},
        {"not an object", "on export_track result \"x\"\n", "Invalid response from backend."},
        {"error reply", "on export_track error {\"code\":-32000,\"message\":\"disk full\"}\n", ""},
        {"stalled", "on export_track silent\n", "Backend request timed out."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExportRig rig(c.scenario);
        // Only the stall lets virtual time run on to the 120 s time-out.
        if (c.name == "stalled") rig.horizon = 200;
        ASSERT_TRUE(rig.exportAndWait("WAV"));
        const QString message = rig.card->exportAlertMessage();
        EXPECT_TRUE(message.startsWith("Export failed: ")) << message.toStdString();
        if (!c.description.empty())
            EXPECT_EQ(message.toStdString(), "Export failed: " + c.description);
        EXPECT_FALSE(rig.card->hasExportedFile());
        rig.card->showExportedFile();
        EXPECT_TRUE(rig.revealed.empty());
    }
}

TEST(VariantExport, AFailureAfterASuccessTakesTheRevealAway) {
    ExportRig rig("on export_track next {\"file_path\":\"/data/first.wav\"}\n"
                  "on export_track next {}\n");
    ASSERT_TRUE(rig.exportAndWait("WAV"));
    EXPECT_TRUE(rig.card->hasExportedFile());
    ASSERT_TRUE(rig.exportAndWait("WAV"));
    EXPECT_EQ(rig.card->exportAlertMessage(), "Export failed: Invalid response from backend.");
    EXPECT_FALSE(rig.card->hasExportedFile());
}

TEST(VariantExport, TheBackEndWritesTheFileTheCardNamed) {
    // The double converts the version's file with sox at the requested path.
    QTemporaryDir source;
    ExportRig rig("on export_track converted\n", export_source(source));
    struct Case {
        const char* format;
        const char* file;
        QByteArray magic;
    };
    const Case cases[] = {{"FLAC", "Night Drive.flac", "fLaC"}, {"WAV", "Night Drive.wav", "RIFF"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        ASSERT_TRUE(rig.exportAndWait(c.format));
        const QString written = rig.dataPath(c.file);
        EXPECT_EQ(rig.card->exportAlertMessage(), QString("Exported Version B as ") + c.format);
        EXPECT_EQ(rig.card->exportedFilePath(), written);
        EXPECT_EQ(export_head(written, 4), c.magic);
        EXPECT_GT(QFileInfo(written).size(), 1000);
        rig.card->showExportedFile();
        ASSERT_TRUE(rig.drive([&] { return !rig.revealed.empty(); }, 10000));
        EXPECT_EQ(rig.revealed.back(),
                  QStringList{QUrl::fromLocalFile(written).toString(QUrl::FullyEncoded)});
        rig.revealed.clear();
    }
}

TEST(VariantExport, ABackEndKilledWhileTheCardWaitsFailsAsNotRunning) {
    ExportRig rig("on export_track silent\n");
    rig.card->exportVariant("WAV");
    ASSERT_TRUE(rig.drive([&] { return !rig.lastRequest().is_null(); }, 30000));
    pid_t pid = 0;
    std::ifstream(rig.fake.python() + ".pid") >> pid;
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(rig.drive([&] { return rig.card->showExportAlert(); }, 60000));
    EXPECT_EQ(rig.card->exportAlertMessage(),
              "Export failed: " +
                  QString::fromStdString(
                      backend::BackendError(backend::RPCClientError::notRunning()).description()));
    EXPECT_FALSE(rig.card->hasExportedFile());
}

// On the live run's private session bus: "Show in Files" asks the desktop's
// file browser (the FileManager1 double) for the path the back end returned,
// not the one asked for;
// with no browser on the bus the file's folder opens instead.
TEST(LiveVariantExport, ShowInFilesAsksTheFileBrowserOnTheBusElseOpensTheFolder) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "needs a session bus";
    ASSERT_FALSE(foundation_testing::file_manager_double_owned());
    // The back end says it wrote elsewhere than asked (here: beside the source).
    QTemporaryDir source;
    const std::string take = export_source(source);
    const std::string answer = "on export_track next {\"file_path\":\"" + take + "\"}\n";
    ExportRig rig(answer + answer, take, true);
    const QString log = source.path() + "/calls.log";
    QProcess browser;
    browser.start(VELKOR_FILE_MANAGER_DOUBLE, {log});
    ASSERT_TRUE(browser.waitForStarted());
    ASSERT_TRUE(rig.drive([] { return foundation_testing::file_manager_double_owned(); }, 30000));

    ASSERT_TRUE(rig.exportAndWait("FLAC"));
    EXPECT_EQ(rig.lastRequest()["params"]["output_path"],
              rig.dataPath("Night Drive.flac").toStdString());
    const QString written = QString::fromStdString(take);
    ASSERT_EQ(rig.card->exportedFilePath(), written);
    rig.card->showExportedFile();
    auto calls = [&] { return foundation_testing::file_manager_double_calls(log); };
    ASSERT_TRUE(rig.drive([&] { return !calls().isEmpty(); }, 30000));
    EXPECT_EQ(calls().toStdString(),
              QStringLiteral("ShowItems [\"%1\"] \"\"\n")
                  .arg(QUrl::fromLocalFile(written).toString(QUrl::FullyEncoded))
                  .toStdString());
    ASSERT_TRUE(foundation_testing::file_manager_double_caught_up());
    EXPECT_TRUE(rig.opened.empty());
    browser.closeWriteChannel();
    ASSERT_TRUE(browser.waitForFinished(30'000));
    ASSERT_TRUE(rig.drive([] { return !foundation_testing::file_manager_double_owned(); }, 30000));

    // No owner of the name: the returned file's folder opens.
    ASSERT_TRUE(rig.exportAndWait("WAV"));
    rig.card->showExportedFile();
    ASSERT_TRUE(rig.drive([&] { return !rig.opened.empty(); }, 30000));
    EXPECT_EQ(rig.opened, std::vector<QUrl>{QUrl::fromLocalFile(QFileInfo(written).absolutePath())});
}

}  // namespace
