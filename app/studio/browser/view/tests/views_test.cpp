// The side browser offscreen over the view model on the real engine: the
// sections, the sounds panel driven by clicks, and get more sounds opened
// against the service's double. Every Qt warning fails the test.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <cstdlib>

#include "network_support.hpp"
#include "studio_fixture.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/studio_browser_view/sounds_browser.hpp"

namespace velkor::studio_browser {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

QtMessageHandler& previous_handler() {
    static QtMessageHandler h = nullptr;
    return h;
}

void trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

QQuickItem* find_item(QQuickItem* from, const QString& name) {
    if (!from || !from->isVisible()) return nullptr;
    if (from->objectName() == name) return from;
    for (auto* child : from->childItems())
        if (auto* found = find_item(child, name)) return found;
    return nullptr;
}

const QByteArray kHostQml = R"(
import QtQuick
import Velkor.Studio.Browser
Item {
    id: host
    required property QtObject vm
    required property StudioSoundsBrowser injected
    width: 260; height: 700
    StudioBrowserView {
        objectName: "browser"
        height: host.height
        paneWidth: 260
        width: 260
        model: QtObject { readonly property QtObject viewModel: host.vm }
        sounds: host.injected
    }
}
)";

class BrowserViewTest : public studio::testing::StudioFixture {
  protected:
    void SetUp() override {
        previous_handler() = qInstallMessageHandler(trap);
        StudioFixture::SetUp();
        ini = std::make_unique<foundation::SettingsDefaults>(
            QString::fromStdString((dir.path() / "settings.ini").string()));
        foundation::install_defaults(ini.get());
        foundation::KeychainStore::install(&secrets);
        StudioSoundsEndpoint::set_base(service.base);
        root = dir.path() / "Velkor Sounds";
        for (const char* name : {"Kick 01.wav", "Snare 02.wav"}) {
            const std::string cmd = "mkdir -p '" + root.string() + "' && sox -n -r 44100 -c 1 '" +
                                    (root / name).string() +
                                    "' synth 0.1 sine 100 vol 0.3 2>/dev/null";
            ASSERT_EQ(std::system(cmd.c_str()), 0);
        }
        vault = std::make_unique<StudioSoundsVaultModel>(root);
        get = std::make_unique<StudioSoundsGetModel>(service.downloader, service.client);
        sounds = std::make_unique<StudioSoundsBrowser>(
            vault.get(), get.get(), std::make_unique<StudioSoundAuditionPlayer>(false), nullptr);
        sounds->setViewModel(vm.get());
    }
    void TearDown() override {
        if (view) view->hide();
        delete rootItem;
        rootItem = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        view.reset();
        sounds.reset();
        get.reset();
        vault.reset();
        foundation::KeychainStore::install(nullptr);
        foundation::install_defaults(nullptr);
        StudioFixture::TearDown();
        qInstallMessageHandler(previous_handler());
    }
    void load() {
        view = std::make_unique<QQuickView>();
        view->resize(260, 700);
        QQmlComponent c(view->engine());
        c.setData(kHostQml, QUrl::fromLocalFile(QDir::tempPath() + "/browser_host.qml"));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        rootItem = qobject_cast<QQuickItem*>(c.createWithInitialProperties(
            {{"vm", QVariant::fromValue<QObject*>(vm.get())},
             {"injected", QVariant::fromValue<QObject*>(sounds.get())}}));
        ASSERT_TRUE(rootItem);
        view->setContent(QUrl(), nullptr, rootItem);
        view->show();
        frame();
    }
    void frame() {
        QCoreApplication::processEvents();
        if (view) view->grabWindow();
    }
    QQuickItem* item(const QString& name) {
        frame();
        return find_item(rootItem, name);
    }
    void click(const QString& name) {
        QQuickItem* it = item(name);
        ASSERT_TRUE(it) << "no visible " << name.toStdString();
        const QPointF c = it->mapToScene(QPointF(it->width() / 2, it->height() / 2));
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, c.toPoint());
        frame();
    }

    SoundsService service;
    std::unique_ptr<foundation::SettingsDefaults> ini;
    foundation::InMemorySecretStore secrets;
    fs::path root;
    std::unique_ptr<StudioSoundsVaultModel> vault;
    std::unique_ptr<StudioSoundsGetModel> get;
    std::unique_ptr<StudioSoundsBrowser> sounds;
    std::unique_ptr<QQuickView> view;
    QQuickItem* rootItem = nullptr;
};

TEST_F(BrowserViewTest, SectionsSwitchAndTheSoundsPanelIsDrivenByClicks) {
    load();
    ASSERT_TRUE(item("songsEmpty")) << "Songs is the first section";
    click("section.takes");
    EXPECT_TRUE(item("takesBrowser"));
    EXPECT_FALSE(item("songsEmpty"));
    // An injected folder model is scanned by its owner, not the panel.
    vault->rescan();
    spin_until([&] { return vault->phase() != StudioSoundsVaultModel::Phase::scanning; });
    click("section.sounds");
    ASSERT_TRUE(item("sound.Kick 01.wav"));
    click("sound.Kick 01.wav");
    EXPECT_EQ(sounds->auditioningID(), "Kick 01.wav");
    click("sound.Snare 02.wav");
    EXPECT_EQ(sounds->auditioningID(), "Snare 02.wav");
    click("sound.Snare 02.wav");
    EXPECT_TRUE(sounds->auditioningID().isEmpty());
    click("chip.hits");
    EXPECT_EQ(sounds->kindChip(), "hits");
    EXPECT_TRUE(item("soundsEmpty"));
    EXPECT_FALSE(item("chooseFolder")) << "sounds exist, none passes";
    click("chip.all");
    EXPECT_TRUE(item("soundsList"));
}

TEST_F(BrowserViewTest, GetMoreOpensOntoThePacksAndTheKeyRow) {
    json packs = json::array();
    for (int i = 0; i < 30; ++i)
        packs.push_back({{"id", std::to_string(i)},
                         {"slug", "p" + std::to_string(i)},
                         {"title", "Pack " + std::to_string(i)},
                         {"assetCount", 4}});
    service.server.script("/api/sounds/packs", {json_ok({{"data", {{"packs", packs}}}})});
    load();
    click("section.sounds");
    EXPECT_FALSE(item("packList"));
    click("getMore");
    spin_until([&] { return get->phase().what == StudioSoundsGetModel::Phase::Case::ready; });
    QQuickItem* list = item("packList");
    ASSERT_TRUE(list);
    EXPECT_LE(list->height(), 150.0) << "the list scrolls past 150 points";
    EXPECT_GT(list->height(), 0.0);
    EXPECT_TRUE(item("keyRow"));
    EXPECT_TRUE(item("updateTempos"));
    sounds->saveKey("k");
    EXPECT_FALSE(item("keyRow"));
    click("getMore");
    EXPECT_FALSE(item("packList"));
}

TEST_F(BrowserViewTest, StemsShowTheNoteThenRowsWhoseSwitchesReachTheEngine) {
    load();
    click("section.stems");
    QQuickItem* note = item("stemsNote");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->property("text").toString().toStdString(),
              "The project is still loading. Its layers will appear here as soon as it does.");
    audioTrack("Drums", 1.0);
    startPolling();
    poll();
    ASSERT_TRUE(item("stem.Drums"));
    QQuickItem* solo = find_item(item("stem.Drums"), "solo");
    ASSERT_TRUE(solo);
    const QPointF c = solo->mapToScene(QPointF(solo->width() / 2, solo->height() / 2));
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, c.toPoint());
    settle();
    poll();
    EXPECT_TRUE(current().tracks[0].soloed);
}

TEST_F(BrowserViewTest, HidingAndShowingStartsOverAtSongs) {
    load();
    click("section.sounds");
    QQuickItem* browser = item("browser");
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->property("section").toString(), "sounds");
    // The root view makes the browser anew when shown again.
    delete rootItem;
    rootItem = nullptr;
    load();
    EXPECT_EQ(item("browser")->property("section").toString(), "songs");
}

}  // namespace
}  // namespace velkor::studio_browser
