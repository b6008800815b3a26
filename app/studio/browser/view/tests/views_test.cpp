// The side browser offscreen over the view model on the real engine: the
// sections, the sounds panel driven by clicks, and get more sounds opened
// against the service's double. Every Qt warning fails the test.
#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <cstdlib>

#include "network_support.hpp"
#include "studio_fixture.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/studio/browser/view/songs_browser.hpp"
#include "velkor/studio/browser/view/sounds_browser.hpp"

namespace velkor::studio::browser {
namespace {

namespace fs = std::filesystem;
using library::Track;
using nlohmann::json;

// Holds the handler that was in force before the test. It returns a reference, so SetUp can store
// into it and TearDown can read it back.
QtMessageHandler& previous_handler() {
    static QtMessageHandler h = nullptr;
    return h;
}

// Debug and info messages are dropped; anything above them counts as a failure. ADD_FAILURE does
// not stop the test, so one run can report several warnings.
void trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

// Depth first over the visual children, returning the first match. A hidden item ends the search
// of its whole branch, so null means "not shown" as much as "not there", and the tests use it for
// both.
QQuickItem* find_item(QQuickItem* from, const QString& name) {
    if (!from || !from->isVisible()) return nullptr;
    if (from->objectName() == name) return from;
    for (auto* child : from->childItems())
        if (auto* found = find_item(child, name)) return found;
    return nullptr;
}

// Hosts the browser with the three objects as required properties, whose names have to match the
// keys given in load(). The view model is wrapped in a small object because the browser expects a
// model with a viewModel property.
const QByteArray kHostQml = R"(
import QtQuick
import Velkor.Studio.Browser.View
Item {
    id: host
    required property QtObject vm
    required property StudioSoundsBrowser injected
    required property QtObject library
    width: 260; height: 700
    StudioBrowserView {
        objectName: "browser"
        height: host.height
        paneWidth: 260
        width: 260
        model: QtObject { readonly property QtObject viewModel: host.vm }
        sounds: host.injected
        library: host.library
    }
}
)";

class BrowserViewTest : public studio::testing::StudioFixture {
  protected:
    void SetUp() override {
        // Installed before anything else is set up and put back last, so warnings from building
        // and tearing down the fixture fail the test too.
        previous_handler() = qInstallMessageHandler(trap);
        StudioFixture::SetUp();
        ini = std::make_unique<foundation::SettingsDefaults>(
            QString::fromStdString((dir.path() / "settings.ini").string()));
        foundation::install_defaults(ini.get());
        foundation::KeychainStore::install(&secrets);
        StudioSoundsEndpoint::set_base(service.base);
        root = dir.path() / "Velkor Sounds";
        // Two plain sounds and no index file, so no kind is written down for either of them.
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
        // Built in order of need: the library store works on the file store, which keeps its data
        // under the temporary folder and its settings in the test's own file.
        files = std::make_unique<library::FileStore>(
            *ini, QString::fromStdString((dir.path() / "Data").string()),
            [](const std::string&) {});
        store = std::make_unique<library::LibraryStore>(*files, clock, [](const std::string&) {});
    }
    // The QML items go first, while the objects they are bound to still exist; the view with its
    // engine follows, and the models last. Reversing this would leave bindings reading deleted
    // objects. Deleting the root item is harmless when a test never called load(), as the pointer
    // is then null.
    void TearDown() override {
        if (view) view->hide();
        delete rootItem;
        rootItem = nullptr;
        // Objects marked for later deletion are deleted now; otherwise they could outlive the
        // models they refer to.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        view.reset();
        sounds.reset();
        store.reset();
        files.reset();
        get.reset();
        vault.reset();
        // The account's key item is one for the process: a key a test saved would hide the
        // key row from the next.
        StudioSoundsAccount::item().deleteItem();
        // Comes after the key has been deleted, so that the deletion still goes to the test's
        // store and not to the real keyring.
        foundation::KeychainStore::install(nullptr);
        foundation::install_defaults(nullptr);
        StudioFixture::TearDown();
        qInstallMessageHandler(previous_handler());
    }
    void load() {
        view = std::make_unique<QQuickView>();
        view->resize(260, 700);
        // Uses the view's own engine, so the item and the window that shows it share one.
        QQmlComponent c(view->engine());
        // The QML comes from memory. The address only serves as the base for relative names and in
        // error messages, and no file is written there.
        c.setData(kHostQml, QUrl::fromLocalFile(QDir::tempPath() + "/browser_host.qml"));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        // Required properties have to be given at creation; set afterwards they would come too
        // late and the item would not be created.
        rootItem = qobject_cast<QQuickItem*>(c.createWithInitialProperties(
            {{"vm", QVariant::fromValue<QObject*>(vm.get())},
             {"injected", QVariant::fromValue<QObject*>(sounds.get())},
             {"library", QVariant::fromValue<QObject*>(store.get())}}));
        ASSERT_TRUE(rootItem);
        // The finished item is handed over without a component, as the view has nothing to load.
        // The fixture keeps the pointer and deletes the item itself.
        view->setContent(QUrl(), nullptr, rootItem);
        view->show();
        frame();
    }
    // Grabbing the window forces a full render, and with it the pending layout, even offscreen.
    // The picture itself is thrown away.
    void frame() {
        QCoreApplication::processEvents();
        if (view) view->grabWindow();
    }
    // Draws a frame before searching, so that the answer reflects the last change. The pointer is
    // best fetched anew after a change, since lists may replace their rows.
    QQuickItem* item(const QString& name) {
        frame();
        return find_item(rootItem, name);
    }
    // A missing item ends this helper but not the test that called it, so later failures in the
    // same test may only be a consequence.
    void click(const QString& name) {
        QQuickItem* it = item(name);
        ASSERT_TRUE(it) << "no visible " << name.toStdString();
        velkor::foundation_testing::click_where_shown(view.get(), it);
        frame();
    }

    // The click gives the field the focus. Nothing is cleared first, so typing twice appends to
    // what is there. The characters have to be Latin-1, as the key events are made from that.
    void typeSearch(const QString& text) {
        QQuickItem* field = item("songSearchField");
        ASSERT_TRUE(field) << "no search field";
        velkor::foundation_testing::click_where_shown(view.get(), field);
        for (QChar ch : text)
            QTest::keyClick(view.get(), ch.toLatin1());
        frame();
    }
    // Loading a song takes more than one round of work, so it settles twice with the event loop
    // run in between, then polls so that current() shows the result.
    void doubleClick(const QString& name, Qt::KeyboardModifiers mods) {
        QQuickItem* it = item(name);
        ASSERT_TRUE(it) << "no visible " << name.toStdString();
        QTest::mouseDClick(view.get(), Qt::LeftButton, mods,
                           velkor::foundation_testing::in_window_where_placed(it));
        frame();
        settle();
        QCoreApplication::processEvents();
        settle();
        poll();
    }
    // Only the library entry: the file name is derived from the title, but no file is made.
    // Without a call to sox() the song counts as one whose audio is missing.
    static library::Track song(const std::string& title) {
        library::Track t;
        t.id = QUuid::createUuid();
        t.title = title;
        t.audioFileName = title + ".wav";
        return t;
    }
    // Writes to the folder the file store names, under the name the entry carries, which is where
    // the browser looks for the song's audio.
    void sox(const library::Track& t) {
        const std::string folder = files->audioDirectory().toStdString();
        const std::string cmd = "mkdir -p '" + folder + "' && sox -n -r 44100 -c 1 '" + folder +
                                "/" + t.audioFileName + "' synth 0.2 sine 220 vol 0.3 2>/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    SoundsService service;
    std::unique_ptr<foundation::SettingsDefaults> ini;
    foundation::InMemorySecretStore secrets;
    fs::path root;
    std::unique_ptr<StudioSoundsVaultModel> vault;
    std::unique_ptr<StudioSoundsGetModel> get;
    std::unique_ptr<StudioSoundsBrowser> sounds;
    // Time for the library store moves only when a test advances it, so nothing in the store
    // depends on the real clock.
    foundation::VirtualScheduler clock{1000.0, 1.7e9};
    std::unique_ptr<library::FileStore> files;
    std::unique_ptr<library::LibraryStore> store;
    std::unique_ptr<QQuickView> view;
    // Owned by hand. Whoever deletes it sets it back to null, because TearDown deletes it again.
    QQuickItem* rootItem = nullptr;
};

TEST_F(BrowserViewTest, SectionsSwitchAndTheSoundsPanelIsDrivenByClicks) {
    load();
    QQuickItem* note = item("songsNote");
    ASSERT_TRUE(note) << "Songs is the first section";
    EXPECT_EQ(note->property("text").toString().toStdString(),
              "No library songs yet. Generate one in Create.");
    EXPECT_FALSE(item("songSearch")) << "no search over an empty library";
    click("section.takes");
    EXPECT_TRUE(item("takesBrowser"));
    EXPECT_FALSE(item("songsNote"));
    // An injected folder model is scanned by its owner, not the panel.
    vault->rescan();
    // The section is opened only after the scan has ended, so its rows are there at the first
    // look.
    spin_until([&] { return vault->phase() != StudioSoundsVaultModel::Phase::scanning; });
    click("section.sounds");
    ASSERT_TRUE(item("sound.Kick 01.wav"));
    // Rows are named after the sound's ID, which is the file's path relative to the folder, ending
    // included.
    click("sound.Kick 01.wav");
    EXPECT_EQ(sounds->auditioningID(), "Kick 01.wav");
    click("sound.Snare 02.wav");
    EXPECT_EQ(sounds->auditioningID(), "Snare 02.wav");
    // A second click on the playing row stops it, while the click before moved the audition from
    // one row to the other.
    click("sound.Snare 02.wav");
    EXPECT_TRUE(sounds->auditioningID().isEmpty());
    // Neither file passes as a hit, so the list gives way to the note. "All" brings the list back.
    click("chip.hits");
    EXPECT_EQ(sounds->kindChip(), "hits");
    EXPECT_TRUE(item("soundsEmpty"));
    EXPECT_FALSE(item("chooseFolder")) << "sounds exist, none passes";
    click("chip.all");
    EXPECT_TRUE(item("soundsList"));
}

TEST_F(BrowserViewTest, GetMoreOpensOntoThePacksAndTheKeyRow) {
    // Thirty packs are more than fit into the list's greatest height, so the limit checked below
    // is really put to the test.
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
    // Waits for ready and nothing else, so a failed reading of the catalogue would not be taken
    // for success.
    spin_until([&] { return get->phase().what == StudioSoundsGetModel::Phase::Case::ready; });
    QQuickItem* list = item("packList");
    ASSERT_TRUE(list);
    EXPECT_LE(list->height(), 150.0) << "the list scrolls past 150 points";
    EXPECT_GT(list->height(), 0.0);
    EXPECT_TRUE(item("keyRow"));
    EXPECT_TRUE(item("updateTempos"));
    // Saved through the presenter and not typed, so this checks that the view follows the
    // presenter's change by itself.
    sounds->saveKey("k");
    EXPECT_FALSE(item("keyRow"));
    click("getMore");
    EXPECT_FALSE(item("packList"));
}

// A screen reader presses "Get more sounds" through its accessible action, as a click does.
TEST_F(BrowserViewTest, GetMoreOpensThePacksFromItsAccessiblePress) {
    // An empty catalogue is enough, since only opening and closing are looked at.
    service.server.script("/api/sounds/packs", {json_ok({{"data", {{"packs", json::array()}}}})});
    load();
    click("section.sounds");
    QQuickItem* getMore = item("getMore");
    ASSERT_TRUE(getMore);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(getMore);
    ASSERT_TRUE(a && a->actionInterface());
    const QStringList actions = a->actionInterface()->actionNames();
    ASSERT_FALSE(actions.isEmpty());
    EXPECT_EQ(actions.first(), QAccessibleActionInterface::pressAction()) << "read first";
    // Sent straight to the accessible interface, with no mouse event, so a button that only
    // handled clicks would fail here. The second press closes the panel again.
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    frame();
    EXPECT_TRUE(sounds->showGet());
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    frame();
    EXPECT_FALSE(sounds->showGet());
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
    // The row is found first and searched from there, because "solo" names the switch inside a row
    // and not the row of a particular track.
    QQuickItem* solo = find_item(item("stem.Drums"), "solo");
    ASSERT_TRUE(solo);
    // The centre of the switch in scene coordinates, which are the window's too, as the root item
    // fills the view from its corner.
    const QPointF c = solo->mapToScene(QPointF(solo->width() / 2, solo->height() / 2));
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, c.toPoint());
    settle();
    poll();
    EXPECT_TRUE(current().tracks[0].soloed);
}

TEST_F(BrowserViewTest, HidingAndShowingStartsOverAtSongsWithAnEmptySearch) {
    store->addTrack(song("Anthem"));
    load();
    // Gives the search something to forget; without it the empty field at the end would prove
    // nothing.
    typeSearch("anth");
    click("section.stems");
    QQuickItem* browser = item("browser");
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->property("section").toString(), "stems");
    // The same item is hidden and shown, so starting over has to come from the browser reacting to
    // its visibility, not from being made anew.
    browser->setVisible(false);
    frame();
    browser->setVisible(true);
    EXPECT_EQ(browser->property("section").toString(), "songs");
    QQuickItem* field = item("songSearchField");
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->property("text").toString().isEmpty());
    EXPECT_FALSE(item("songSearchClear"));
    // The root view makes the browser anew when shown again.
    delete rootItem;
    rootItem = nullptr;
    // load() puts a new view in place of the old one, whose root item is already gone by then.
    load();
    EXPECT_EQ(item("browser")->property("section").toString(), "songs");
}

TEST_F(BrowserViewTest, SongsAreSearchedImportedAndDimmedWhenTheirAudioGoes) {
    // The clip starts at tick 7680, which leaves the track free before it for the song that is
    // added with Ctrl.
    midiTrack("Keys", 7680, 3840);
    startPolling();
    Track here = song("Here Comes");
    here.genre = "synth pop";
    const Track gone = song("Gone");
    sox(here);
    sox(gone);
    // Three cases: "Never" has no file from the start, "Gone" has one that is removed later, and
    // "Here Comes" keeps its own.
    store->addTrack(song("Never"));
    store->addTrack(gone);
    store->addTrack(here);
    load();
    QQuickItem* project = item("projectRow");
    ASSERT_TRUE(project);
    EXPECT_EQ(project->property("title").toString().toStdString(), current().name);
    EXPECT_TRUE(item("song.Here Comes"));
    EXPECT_TRUE(item("song.Never"));
    EXPECT_FALSE(item("song.Never")->property("audioExists").toBool());
    EXPECT_TRUE(item("song.Gone")->property("audioExists").toBool());

    // "synth" occurs in the genre and not in the title, so the match shows that genres are
    // searched and that case and the leading space do not matter.
    typeSearch(" SYNTH");
    EXPECT_TRUE(item("song.Here Comes"));
    EXPECT_FALSE(item("song.Gone"));
    // Added to what is already in the field, which then reads " SYNTHzz". The note quotes the text
    // as typed, leading space included.
    typeSearch("zz");
    QQuickItem* note = item("songsNote");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->property("text").toString().toStdString(), "No songs match “ SYNTHzz”.");
    click("songSearchClear");
    EXPECT_TRUE(item("song.Gone"));
    EXPECT_FALSE(item("songSearchClear"));

    // Ctrl: onto the track the view model picks; plain: onto a new track.
    doubleClick("song.Here Comes", Qt::ControlModifier);
    // Ctrl adds a second clip to the one track, next to the MIDI clip; the plain double-click
    // after it adds a track named after the song.
    EXPECT_EQ(current().tracks.size(), 1u);
    EXPECT_EQ(current().tracks[0].clips.size(), 2u);
    doubleClick("song.Here Comes", {});
    ASSERT_EQ(current().tracks.size(), 2u);
    EXPECT_EQ(current().tracks[1].name, "Here Comes");

    // Deleted while shown: dimmed, and neither a double-click nor the menu acts.
    fs::remove(files->audioDirectory().toStdString() + "/" + gone.audioFileName);
    // The row stays in the list when its file goes; only its state changes, and on a later turn,
    // so this waits for it.
    spin_until([&] { return !item("song.Gone")->property("audioExists").toBool(); });
    doubleClick("song.Gone", {});
    EXPECT_EQ(current().tracks.size(), 2u);
    // Fetched again, as the row may have been replaced since it was last used.
    QQuickItem* row = item("song.Gone");
    const QPointF c = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
    QTest::mouseClick(view.get(), Qt::RightButton, {}, c.toPoint());
    frame();
    EXPECT_FALSE(item("openInStudio")) << "no menu for a song without audio";
}

TEST_F(BrowserViewTest, TheSpokenTexts) {
    midiTrack("Keys", 7680, 3840);
    startPolling();
    const Track here = song("Here");
    sox(here);
    store->addTrack(song("Never"));
    store->addTrack(here);
    load();
    QAccessible::setActive(true);
    struct Spoken {
        QString name, description;
        QAccessible::Role role;
        bool selected;
    };
    // Nothing comes back when the item is not shown or has no accessible interface. The texts are
    // copied out, so they stay valid when the interface goes away.
    auto spoken = [&](const QString& objectName) -> std::optional<Spoken> {
        QQuickItem* it = item(objectName);
        if (!it) return std::nullopt;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(it);
        if (!a) return std::nullopt;
        return Spoken{a->text(QAccessible::Name), a->text(QAccessible::Description), a->role(),
                      bool(a->state().selected)};
    };
    // Exactly one section is marked as selected, Songs, since nothing has been clicked yet. A song
    // without audio keeps its role as a list item and says in its description why it can't be
    // loaded.
    const struct {
        const char* item;
        const char* name;
        const char* description;  // null: not checked
        QAccessible::Role role;
        bool selected;
    } cases[] = {
        {"browser", "Browser", nullptr, QAccessible::Pane, false},
        {"section.songs", "Songs browser section", nullptr, QAccessible::Button, true},
        {"section.sounds", "Sounds browser section", nullptr, QAccessible::Button, false},
        {"section.takes", "Takes browser section", nullptr, QAccessible::Button, false},
        {"section.stems", "Stems browser section", nullptr, QAccessible::Button, false},
        {"songSearch", "Search songs", nullptr, QAccessible::Grouping, false},
        // Rows of the songs list, with or without their audio.
        {"song.Here", "Here", "Double-click to load this song onto a new track",
         QAccessible::ListItem, false},
        {"song.Never", "Never", "No local audio; this song can't be loaded", QAccessible::ListItem,
         false},
    };
    for (const auto& c : cases) {
        const auto s = spoken(c.item);
        ASSERT_TRUE(s) << c.item;
        EXPECT_EQ(s->name.toStdString(), c.name) << c.item;
        if (c.description) EXPECT_EQ(s->description.toStdString(), c.description) << c.item;
        EXPECT_EQ(s->role, c.role) << c.item;
        EXPECT_EQ(s->selected, c.selected) << c.item;
    }
    // Checked apart from the table because its name comes from the engine's project and not from a
    // fixed text.
    const auto project = spoken("projectRow");
    ASSERT_TRUE(project);
    EXPECT_EQ(project->name.toStdString(), current().name);
    EXPECT_EQ(project->description.toStdString(), "open");
    // The clear button is shown only while the field holds text, so something has to be typed
    // before it can be asked for its name.
    typeSearch("x");
    const auto clear = spoken("songSearchClear");
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->name.toStdString(), "Clear song search");
    click("section.stems");
    EXPECT_TRUE(spoken("section.stems")->selected);
    EXPECT_FALSE(spoken("section.songs")->selected);
    // The switch holds for the whole process, so it is turned off again for the tests that follow.
    QAccessible::setActive(false);
}

}  // namespace
}  // namespace velkor::studio::browser
