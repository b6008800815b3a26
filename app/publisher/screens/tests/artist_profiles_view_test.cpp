// The artist profiles screen and its two sheets offscreen, every Qt warning a
// failure, over the real store and bridge with the scripted back end: each
// content state, the confirmation, and the new-profile sheet driven by keys.

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

#include "account_rig.hpp"
#include "velkor/foundation_testing/qml_test_wait.hpp"
#include "velkor/publisher/screens/artist_profiles_presenter.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::screens;
using velkor::foundation_testing::spin_until;
using velkor::publisher::testing::AccountRig;
using State = ArtistProfilesPresenter::ContentState;

namespace {

// Loads ArtistProfilesView in a real window and checks that the presenter's state reaches the
// visible items and that keys and clicks reach the back end. Each test gives View a scenario; its
// constructor signs in, builds a small ApplicationWindow from QML text and shows it, which makes
// the screen ask for its list by itself. Tests then find items by object name and compare their
// properties or the requests sent. Popups and replies need further turns of the event loop, so
// most steps wait with spin_until first.
const std::string kListed =
    R"([{"id":"p1","artistName":"Ada","website":"https://ada.example","socialLinks":{"youtube":"y","bandcamp":"b","x":"x","instagram":"i"}},{"id":"p2","artistName":"Vale"},{"id":"p3","artistName":"Mira"}])";

// Items by name through the visual tree too: list delegates have no QObject parent.
QQuickItem* itemNamed(QQuickItem* from, const QString& name) {
    // The null check lets a caller pass a missing item and get null back. The search goes depth
    // first, so the first match in child order wins when a name occurs twice.
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* hit = itemNamed(child, name)) return hit;
    return nullptr;
}

// Declaration order matters: window is destroyed before engine, and engine before rig, so the QML
// objects never outlive the engine or the store and bridge they point to.
struct View {
    AccountRig rig;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    // Borrowed from the window, and left null when the window could not be made.
    QQuickItem* root = nullptr;
    QtMessageHandler previous;

    explicit View(const std::string& scenario) : rig(scenario) {
        // Installed before the QML is compiled, so warnings from loading count as well as those
        // from running.
        previous = qInstallMessageHandler(velkor::foundation_testing::qml_warning_trap);
        // Signing in comes before the window, because showing the screen already sends the list
        // request.
        rig.signIn();
        engine.addImportPath(QStringLiteral("qrc:/qt-project.org/imports"));
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import Velkor.Publisher.Screens
            ApplicationWindow {
                width: 1000; height: 700
                required property QtObject store
                required property QtObject bridge
                ArtistProfilesView {
                    anchors.fill: parent
                    publisherStore: store
                    backend: bridge
                }
            })",
                          QUrl("qrc:/artist_profiles_view_test.qml"));
        // Both properties are marked required in the QML, so they have to be given at creation;
        // setting them afterwards would be too late for the component to be built.
        QObject* made = component.createWithInitialProperties(
            {{"store", QVariant::fromValue<QObject*>(rig.store.get())},
             {"bridge", QVariant::fromValue<QObject*>(rig.vm.get())}});
        EXPECT_TRUE(made) << component.errorString().toStdString();
        window.reset(qobject_cast<QQuickWindow*>(made));
        // ASSERT_ macros cannot be used in a constructor, so a failed load is recorded by
        // EXPECT_TRUE and leaves window null. Each test therefore starts with
        // ASSERT_TRUE(v.window).
        if (!window) return;
        window->show();
        // Key events and focus need a window that is really on screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        root = window->contentItem();
    }
    ~View() {
        // Closing the window before the old handler returns keeps warnings during teardown inside
        // the trap.
        window.reset();
        qInstallMessageHandler(previous);
    }
    QQuickItem* find(const char* name) const {
        if (!window) return nullptr;
        // findChild follows QObject parents. Items without such a parent, like list rows, are
        // found by the walk over the visual tree below.
        if (auto* item = window->findChild<QQuickItem*>(name)) return item;
        return itemNamed(window->contentItem(), name);
    }
    ArtistProfilesPresenter& presenter() const {
        // Reads the presenter that the view itself uses, so a test and the QML act on the same
        // object. There is no null check: the window must exist, and the reference ends with it.
        return *find("artistProfilesView")
                    ->property("presenter")
                    .value<ArtistProfilesPresenter*>();
    }
    bool shows(const char* name) const {
        auto* item = find(name);
        // A missing item and a hidden one both give false. isVisible() is also false when a parent
        // is hidden.
        return item && item->isVisible();
    }
    std::size_t sent(const std::string& method) const {
        const auto m = rig.methods();
        return std::size_t(std::count(m.begin(), m.end(), method));
    }
    // The popup or dialog by name (they are not items).
    QObject* popup(const char* name) const { return window ? window->findChild<QObject*>(name) : nullptr; }
    bool open(const char* name) const {
        QObject* o = popup(name);
        // A popup's visible property stays true while its closing transition runs, so tests wait
        // for it to turn false instead of reading it once.
        return o && o->property("visible").toBool();
    }
};

}  // namespace

TEST(ArtistProfilesView, ShowsLoadingThenTheEmptyInvitation) {
    // The result line sets the answer and the hold line keeps it back until __release, so the
    // loading state can be examined.
    View v(R"(on list_artist_profiles result {"data":{"profiles":[],"maxArtists":5}})"
           "\non list_artist_profiles hold\n");
    ASSERT_TRUE(v.window);
    // The first appearance asks once and shows the loading line without content buttons.
    ASSERT_TRUE(spin_until([&] { return v.sent("list_artist_profiles") == 1; }));
    EXPECT_TRUE(v.shows("profilesLoading"));
    EXPECT_FALSE(v.shows("createFirstProfile"));
    EXPECT_FALSE(v.shows("profileList"));
    EXPECT_EQ(v.find("profileCount")->property("text").toString(), "0/5 profiles");
    EXPECT_TRUE(v.find("newProfile")->property("enabled").toBool());
    v.rig.vm->call("__release", std::nullopt, 30);
    ASSERT_TRUE(spin_until([&] { return v.shows("createFirstProfile"); }));
    EXPECT_FALSE(v.shows("profilesLoading"));
    // One appearance, one request.
    EXPECT_EQ(v.sent("list_artist_profiles"), 1u);
    // "Create Profile" opens the new-profile sheet.
    QMetaObject::invokeMethod(v.find("createFirstProfile"), "clicked");
    EXPECT_TRUE(v.presenter().showNewProfileSheet());
    ASSERT_TRUE(spin_until([&] { return v.open("newProfileSheet"); }));
}

TEST(ArtistProfilesView, ListsTheRowsAndAsksBeforeADelete) {
    // Three profiles against a limit of three, so New Profile must be off and the count reads
    // "3/3".
    View v(R"(on list_artist_profiles result {"data":{"profiles":)" + kListed +
           R"(,"maxArtists":3}})" + "\n");
    ASSERT_TRUE(v.window);
    ASSERT_TRUE(spin_until([&] { return v.presenter().contentState() == State::List; }));
    // The list creates its delegates after the state has changed, so the last row needs a wait of
    // its own. The name is built from the profile's id.
    ASSERT_TRUE(spin_until([&] { return v.find("profileRow_p3") != nullptr; }));
    EXPECT_FALSE(v.find("newProfile")->property("enabled").toBool());
    EXPECT_EQ(v.find("profileCount")->property("text").toString(), "3/3 profiles");
    v.presenter().requestDelete(1);
    ASSERT_TRUE(spin_until([&] { return v.open("deleteProfileConfirmation"); }));
    EXPECT_EQ(v.find("deleteMessage")->property("text").toString(),
              "Are you sure you want to delete the profile \"Vale\"? Tracks using this profile "
              "must be reassigned first.");
    v.presenter().cancelDelete();
    ASSERT_TRUE(spin_until([&] { return !v.open("deleteProfileConfirmation"); }));
    // Closing the question by cancelDelete must leave the profile alone.
    EXPECT_EQ(v.sent("delete_artist_profile"), 0u);
    // The edit sheet on a copy of the first row, with its links.
    v.presenter().editProfile(0);
    ASSERT_TRUE(spin_until([&] { return v.open("profileEditSheet"); }));
    ASSERT_TRUE(spin_until([&] { return v.find("linkURL_youtube") != nullptr; }));
    EXPECT_FALSE(v.shows("noLinksLine"));
    v.presenter().closeEditSheet();
    ASSERT_TRUE(spin_until([&] { return !v.open("profileEditSheet"); }));
}

TEST(ArtistProfilesView, TheNewSheetCreatesTheCleanedNameOnReturnOnly) {
    View v(R"(on list_artist_profiles result {"data":{"profiles":[],"maxArtists":5}})"
           "\n"
           R"(on create_artist_profile result {"data":{"id":"n1","artistName":"My Artist"}})"
           "\n");
    ASSERT_TRUE(v.window);
    ASSERT_TRUE(spin_until([&] { return v.presenter().contentState() == State::Empty; }));
    v.presenter().setShowNewProfileSheet(true);
    ASSERT_TRUE(spin_until([&] { return v.open("newProfileSheet"); }));
    // This pointer is used again after the sheet has closed and reopened, so the test relies on
    // the sheet keeping its items between openings.
    auto* field = v.find("newProfileName");
    ASSERT_TRUE(field);
    auto* create = v.find("newProfileCreate");
    // Spaces and tabs alone: Create stays off and Return does nothing.
    field->setProperty("text", " \t ");
    EXPECT_FALSE(create->property("enabled").toBool());
    // The key goes to the window, which hands it to the focused item; opening the sheet must have
    // put the focus where Return is handled.
    QTest::keyClick(v.window.get(), Qt::Key_Return);
    EXPECT_TRUE(v.open("newProfileSheet"));
    // Escape: nothing sent, and the next opening starts empty.
    QTest::keyClick(v.window.get(), Qt::Key_Escape);
    ASSERT_TRUE(spin_until([&] { return !v.open("newProfileSheet"); }));
    // Closing by key must reach the presenter's flag as well. Otherwise the next call would set
    // true over true and give the sheet no change to open on.
    EXPECT_FALSE(v.presenter().showNewProfileSheet());
    v.presenter().setShowNewProfileSheet(true);
    ASSERT_TRUE(spin_until([&] { return v.open("newProfileSheet"); }));
    EXPECT_EQ(field->property("text").toString(), "");
    // The sheet trims the name before it is sent, so the request below carries "My Artist". The
    // edit sheet, by contrast, saves spaces as typed.
    field->setProperty("text", "  My Artist  ");
    EXPECT_TRUE(create->property("enabled").toBool());
    QTest::keyClick(v.window.get(), Qt::Key_Return);
    ASSERT_TRUE(spin_until([&] { return !v.open("newProfileSheet"); }));
    ASSERT_TRUE(spin_until([&] { return v.sent("create_artist_profile") == 1; }));
    EXPECT_EQ(v.rig.paramsOf("create_artist_profile").value("artist_name", ""), "My Artist");
    ASSERT_TRUE(spin_until([&] { return v.find("profileRow_n1") != nullptr; }));
    // The id comes from the reply, and the store selects the new profile.
    EXPECT_EQ(v.rig.store->selectedProfileId(), "n1");
}

namespace {

// Types plain ASCII into whatever holds the focus, key by key.
void typeText(QWindow* w, const std::string& text) {
    // Each click is a press and a release, so the text passes through the field's own input
    // handling, unlike a setProperty call.
    for (char ch : text)
        QTest::keyClick(w, ch);
}

// Types `text` into the named field as a person would.
void typeInto(View& v, const char* field, const std::string& text) {
    QQuickItem* f = v.find(field);
    // An ASSERT_ here leaves only this helper. The test is marked failed but carries on after the
    // call.
    ASSERT_TRUE(f) << field;
    // Without this the keys would go to the field that had the focus before.
    f->forceActiveFocus();
    typeText(v.window.get(), text);
}

}  // namespace

TEST(ArtistProfilesView, TheEditSheetAddsALinkAndSavesTheCopy) {
    View v(R"(on list_artist_profiles result {"data":{"profiles":)" + kListed +
           R"(,"maxArtists":5}})" + "\n");
    ASSERT_TRUE(v.window);
    ASSERT_TRUE(spin_until([&] { return v.presenter().contentState() == State::List; }));
    v.presenter().editProfile(1);
    ASSERT_TRUE(spin_until([&] { return v.open("profileEditSheet"); }));
    // The second profile has no links, so the sheet starts with this line.
    EXPECT_TRUE(v.shows("noLinksLine"));
    typeInto(v, "newLinkKey", " Bandcamp ");
    // Text in the platform field is enough to hide the line; no link has been added yet.
    EXPECT_FALSE(v.shows("noLinksLine"));
    typeInto(v, "newLinkValue", " https://b ");
    // Emits the button's signal directly, so no mouse position is needed. This also goes past the
    // enabled state, which has to be checked on its own where it matters.
    QMetaObject::invokeMethod(v.find("addLink"), "clicked");
    // The item name holds the stored key, so " Bandcamp " must have been trimmed and lower-cased
    // to match.
    ASSERT_TRUE(spin_until([&] { return v.find("linkURL_bandcamp") != nullptr; }));
    EXPECT_EQ(v.find("linkURL_bandcamp")->property("text").toString(), "https://b");
    EXPECT_EQ(v.find("newLinkKey")->property("text").toString(), "");
    EXPECT_EQ(v.find("newLinkValue")->property("text").toString(), "");
    // A blank name turns Save off; the name is saved with its spaces.
    QQuickItem* name = v.find("editArtistName");
    name->forceActiveFocus();
    // Selecting everything makes the typed blanks replace "Vale" instead of being added to it.
    QTest::keySequence(v.window.get(), QKeySequence::SelectAll);
    typeText(v.window.get(), "  ");
    EXPECT_FALSE(v.find("editSave")->property("enabled").toBool());
    typeText(v.window.get(), "Vale ");
    EXPECT_TRUE(v.find("editSave")->property("enabled").toBool());
    QMetaObject::invokeMethod(v.find("editSave"), "clicked");
    ASSERT_TRUE(spin_until([&] { return !v.open("profileEditSheet"); }));
    ASSERT_TRUE(spin_until([&] { return v.sent("update_artist_profile") == 1; }));
    const auto sent = v.rig.paramsOf("update_artist_profile");
    // The two blanks and then "Vale " were typed into one field, and all the spaces arrive.
    EXPECT_EQ(sent.value("artist_name", ""), "  Vale ");
    EXPECT_EQ(sent.value("social_links", nlohmann::json()),
              nlohmann::json({{"bandcamp", "https://b"}}));
}

TEST(ArtistProfilesView, EscapeDropsTheEditSheetsCopy) {
    View v(R"(on list_artist_profiles result {"data":{"profiles":)" + kListed +
           R"(,"maxArtists":5}})" + "\n");
    ASSERT_TRUE(v.window);
    ASSERT_TRUE(spin_until([&] { return v.presenter().contentState() == State::List; }));
    v.presenter().editProfile(0);
    ASSERT_TRUE(spin_until([&] { return v.open("profileEditSheet"); }));
    // One typed character is enough to make the draft's website differ from the stored one.
    typeInto(v, "editWebsite", "x");
    QTest::keyClick(v.window.get(), Qt::Key_Escape);
    ASSERT_TRUE(spin_until([&] { return !v.open("profileEditSheet"); }));
    EXPECT_EQ(v.presenter().editingProfile(), nullptr);
    // The sheet edits a copy, so dropping it leaves the store's website as it was listed.
    EXPECT_EQ(v.rig.store->artistProfiles()[0].website, "https://ada.example");
    EXPECT_EQ(v.sent("update_artist_profile"), 0u);
}
