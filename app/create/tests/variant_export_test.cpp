// A version's export through the bridge over the back-end double: the request
// the double records, the alert each answer gives, and the file revealed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "queue_rig.hpp"
#include "velkor/create/variant_card_presenter.hpp"

using namespace velkor;
using namespace velkor::create;
using generation::Variant;
using generation::VariantStatus;

namespace {

struct ExportRig : generation::testing::QueueRig {
    // The card's clock stands at a time with a fraction; the bridge keeps the rig's.
    foundation::VirtualScheduler cardClock{0.0, 1700000000.25};
    VariantListModel variants;
    std::vector<QStringList> revealed;
    std::unique_ptr<VariantCardPresenter> card;

    explicit ExportRig(const std::string& scenario) : QueueRig(scenario) {
        variants.append({Variant{"v1", "B", "Night Drive", "", 0, 120, "C", 60,
                                 VariantStatus{VariantStatus::ready{}}, "/music/b.wav", "local"}});
        foundation::FileRevealSeam reveal;
        reveal.showItems = [this](const QStringList& uris, std::function<void(bool)> done) {
            revealed.push_back(uris);
            done(true);
        };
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

TEST(VariantExport, RequestNamesTheDataFolderFileAndTheAlertReportsIt) {
    // The double answers each export with the n-th result in turn.
    ExportRig probe("");
    const std::string night = probe.dataPath("Night Drive.wav").toStdString();
    const std::string elsewhere = probe.dataPath("moved/elsewhere.flac").toStdString();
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

}  // namespace
