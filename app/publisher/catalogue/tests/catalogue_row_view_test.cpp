// The catalogue row and the provenance popover offscreen, every Qt warning a
// failure, over the real store, bridge and player: a row in each import
// state with its control, a click that imports, the actions menu opening the
// popover through a held fetch, and the popover's three bodies, its hash and
// its buttons.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

#include "preview_rig.hpp"
#include "velkor/publisher/catalogue/catalogue_row.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::catalogue;
using namespace velkor::publisher::catalogue::testing;
using velkor::foundation_testing::spin_until;
using Step = CatalogueImportState::Step;

namespace {

// Rows of the given ids, one under another, in a window of their own.
struct RowWindow {
    // Members are destroyed in reverse order, so the QML window and engine go first and the
    // presenter they are bound to, held by the rig, goes after them.
    PreviewRig rig;
    CatalogueQmlWindow qml;
    // An alias of the window held by qml, so a test can write w.window. It must be tested after
    // construction, because the lookups below answer null or false without a window instead of
    // failing by themselves.
    std::unique_ptr<QQuickWindow>& window = qml.window;

    // The tracks go into the store before the QML is opened, so that a row already finds its track
    // when it is created. The ids keep the order of the tracks. With no tracks the Repeater makes
    // no rows and the window is just an empty host, which ThePopoversBodies uses.
    RowWindow(const std::string& scenario, std::vector<CatalogueTrack> tracks) : rig(scenario) {
        rig.store->setCatalogueForTesting(tracks);
        QStringList ids;
        for (const auto& t : tracks)
            ids << QString::fromStdString(t.trackId);
        qml.open(R"(
            import QtQuick
            import QtQuick.Controls
            import Velkor.Publisher.Catalogue
            ApplicationWindow {
                id: w
                required property CataloguePresenter presenter
                required property var ids
                Column {
                    width: w.width
                    Repeater {
                        model: w.ids
                        delegate: CatalogueRow {
                            required property string modelData
                            width: w.width
                            presenter: w.presenter
                            trackId: modelData
                        }
                    }
                }
            })",
                 "qrc:/catalogue_row_view_test.qml",
                 {{"presenter", QVariant::fromValue<QObject*>(rig.presenter.get())},
                  {"ids", ids},
                  {"width", 1000},
                  {"height", 700}});
    }
    // Searches twice because there are two trees. findChild walks QObject children, but rows made
    // by a Repeater are tied to the window by their parent item and need not be its QObject
    // descendants, so the second search starts from the content item.
    QQuickItem* find(const QString& name) const {
        if (!window) return nullptr;
        if (auto* item = window->findChild<QQuickItem*>(name)) return item;
        return catalogueItemNamed(window->contentItem(), name);
    }
    // False means either that no item has this name or that it is hidden, itself or through an
    // ancestor. A test that needs to tell the two apart has to call find() first.
    bool shows(const QString& name) const {
        QQuickItem* item = find(name);
        return item && item->isVisible();
    }
    // ASSERT_TRUE returns only from this helper, which is why it returns void. The calling test
    // carries on after a missing item, so what follows a click should check its effect.
    void click(const QString& name) {
        QQuickItem* item = find(name);
        ASSERT_TRUE(item) << name.toStdString();
        click_where_shown(window.get(), item);
    }
    // A popup by name: a QObject child of some item of the window.
    QObject* popup(const QString& name) const {
        if (!window) return nullptr;
        if (QObject* o = window->findChild<QObject*>(name)) return o;
        return rowPopupUnder(window->contentItem(), name);
    }
    // A Popup is a QObject but not a QQuickItem, so a walk over items alone cannot return it. This
    // goes depth first through the child items and asks each for its direct QObject children; the
    // recursion covers the deeper levels.
    static QObject* rowPopupUnder(QQuickItem* from, const QString& name) {
        if (QObject* o = from->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return o;
        for (QQuickItem* child : from->childItems())
            if (QObject* o = rowPopupUnder(child, name)) return o;
        return nullptr;
    }
};

// The track carries no audio address unless the test sets one. The hidden preview button and the
// message of the failed retry in the first test both depend on that.
CatalogueTrack rowTrack(const std::string& id, const std::string& title) {
    CatalogueTrack t = previewTrack(id, "");
    t.title = title;
    return t;
}

}  // namespace

TEST(CatalogueRowView, EachImportStateShowsItsControl) {
    const QUuid local = QUuid::createUuid();
    struct Case {
        std::string id;
        // nullopt leaves the track out of the state map altogether, while Step::idle is an entry
        // of its own. Both have to give the same import button.
        std::optional<CatalogueImportState> state;
        const char* shown;  // "import_", "importMark_" or "importProgress_"
        QString symbol;
    };
    // An existing local track leads to two different controls: with the flag true the import
    // button stays, under another symbol, and with false there is only a mark. That mark differs
    // from the one of a completed import by its symbol alone.
    const std::vector<Case> cases = {
        {"absent", std::nullopt, "import_", "arrow.down.circle"},
        {"idle", CatalogueImportState{Step::idle}, "import_", "arrow.down.circle"},
        {"failed", CatalogueImportState{CatalogueImportState::Failed{"boom"}}, "import_",
         "exclamationmark.circle.fill"},
        {"differs", CatalogueImportState{CatalogueImportState::AlreadyExists{local, true}}, "import_",
         "arrow.triangle.2.circlepath"},
        {"same", CatalogueImportState{CatalogueImportState::AlreadyExists{local, false}},
         "importMark_", "checkmark.circle"},
        {"converting", CatalogueImportState{Step::converting}, "importProgress_", ""},
        {"completed", CatalogueImportState{Step::completed}, "importMark_", "checkmark.circle.fill"},
    };
    std::vector<CatalogueTrack> tracks;
    ImportStates states;
    for (const Case& c : cases) {
        tracks.push_back(rowTrack(c.id, "Song " + c.id));
        if (c.state) states[c.id] = *c.state;
    }
    RowWindow w(kNoProfiles, tracks);
    ASSERT_TRUE(w.window);
    // The states are set only after the window is up, so the rows must follow a change in the
    // store and not just read it when created.
    w.rig.store->setImportStatesForTesting(states);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const QString id = QString::fromStdString(c.id);
        // Checks all three controls for each row, so that exactly the expected one is visible and
        // the other two are not. The item names are the prefix followed by the track id.
        for (const char* kind : {"import_", "importMark_", "importProgress_"})
            EXPECT_EQ(w.shows(kind + id), std::string(kind) == c.shown) << kind;
        if (!c.symbol.isEmpty()) {
            QQuickItem* control = w.find(c.shown + id);
            // The import control is a button that draws its icon as contentItem, whereas the mark
            // carries the symbol property itself. The converting case has an empty symbol and
            // never gets here.
            QQuickItem* icon = std::string(c.shown) == "import_"
                                   ? control->property("contentItem").value<QQuickItem*>()
                                   : control;
            EXPECT_EQ(icon->property("symbol").toString(), c.symbol);
            EXPECT_TRUE(icon->property("known").toBool()) << "drawn in the icon set";
        }
        EXPECT_FALSE(w.shows("preview_" + id)) << "no audio address, no preview button";
    }
    // The retry: a click starts the import again, which fails for want of audio.
    w.click("import_failed");
    // The row started out failed with "boom", so only a new attempt can produce this other
    // message. It arrives through the event loop, hence the wait.
    ASSERT_TRUE(spin_until([&] {
        return w.rig.store->importStates().at("failed") ==
               CatalogueImportState{CatalogueImportState::Failed{"No audio URL available"}};
    }));
}

TEST(CatalogueRowView, TheMenuOpensThePopoverThroughAHeldFetch) {
    auto t = rowTrack("t1", "Dawn");
    // Having an address is enough to show the preview button; this test never presses it.
    t.audioUrl = "https://127.0.0.1:9/a.m4a";
    RowWindow w(std::string(kNoProfiles) +
                    "on fetch_provenance hold\n"
                    R"(on fetch_provenance result {"trackId":"t1","title":"Dawn","artist":"Ada",)"
                    R"("publishedAt":"2024-03-05 12:00","provenanceHash":")" + std::string(64, 'c') +
                    R"(","verificationUrl":""})" "\n",
                {t});
    ASSERT_TRUE(w.window);
    EXPECT_TRUE(w.shows("preview_t1"));
    EXPECT_TRUE(w.shows("rowArtwork_t1"));
    EXPECT_EQ(w.find("rowTitle_t1")->property("text").toString(), "Dawn");
    w.click("actions_t1");
    QObject* menu = w.popup("actionsMenu_t1");
    ASSERT_TRUE(menu);
    // "opened" becomes true only when the enter transition has finished. Clicking an item before
    // that could miss it while the menu is still moving.
    ASSERT_TRUE(spin_until([&] { return menu->property("opened").toBool(); }));
    QQuickItem* share = w.find("shareItem");
    ASSERT_TRUE(share);
    EXPECT_FALSE(share->isEnabled());
    w.click("provenanceItem");
    QObject* popup = w.popup("provenancePopup_t1");
    ASSERT_TRUE(popup);
    ASSERT_TRUE(spin_until([&] { return popup->property("opened").toBool(); }));
    EXPECT_TRUE(w.shows("certificateLoading"));
    EXPECT_FALSE(w.shows("certificateBody"));
    EXPECT_FALSE(w.shows("certificateUnavailable"));
    // Until here the scripted answer is held back, which keeps the loading body on screen long
    // enough to be checked. After the release the same open popover has to change over to the
    // certificate.
    w.rig.release();
    ASSERT_TRUE(spin_until([&] { return w.shows("certificateBody"); }));
    EXPECT_FALSE(w.shows("certificateLoading"));
    // The hash is 64 characters long and the popover shows the first 24 followed by three dots.
    // The copy button further down must still put all 64 on the clipboard.
    EXPECT_EQ(w.find("certificateHash")->property("text").toString(), QString(24, u'c') + "...");
    EXPECT_EQ(w.find("certificatePublished")->property("text").toString(), "2024-03-05 12:00");
    EXPECT_TRUE(w.shows("copyHashButton"));
    EXPECT_FALSE(w.shows("verifyOnlineButton")) << "no verification address";
    w.click("copyHashButton");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString(64, u'c'));
    EXPECT_TRUE(popup->property("opened").toBool()) << "Copy Hash keeps the popover open";
    // Closing it is the track's state.
    QMetaObject::invokeMethod(popup, "close");
    // The popup was closed directly, not through the presenter, so this shows that closing is
    // written back to the row's state. Otherwise the state would still say open with no popover on
    // screen.
    ASSERT_TRUE(spin_until([&] {
        return !w.rig.presenter->listModel()->rowState("t1")->showProvenance();
    }));
}

// The popover on its own over each body: loading wins over a certificate,
// the hash shortened for 64, 10 and 0 characters, Verify only with an address.
TEST(CatalogueRowView, ThePopoversBodies) {
    RowWindow w(kNoProfiles, {});
    ASSERT_TRUE(w.window);
    // Uses the window's own engine, so the popover is built in the same QML environment as the
    // window it is then placed in.
    QQmlComponent component(&w.qml.engine);
    component.setData(R"(
        import QtQuick
        import Velkor.Publisher.Catalogue
        ProvenancePopover { width: 318 }
    )", QUrl("qrc:/popover_test.qml"));
    struct Case {
        const char* name;
        std::optional<velkor::backend::ProvenanceCertificate> certificate;
        bool loading;
        const char* body;
        QString hash;
        bool verify;
    };
    using Cert = velkor::backend::ProvenanceCertificate;
    // In the 64 case the hash is 40 times d and then 24 times e, so a popover showing the tail
    // would give itself away. A hash shorter than 24 is shown whole and still gets the dots: ten
    // digits become "0123456789...", and an empty hash becomes just "...".
    const std::vector<Case> cases = {
        {"loading with a certificate", Cert{"t", "T", "A", "p", "abc", "https://v"}, true,
         "certificateLoading", "", false},
        {"64", Cert{"t", "T", "A", "p", std::string(40, 'd') + std::string(24, 'e'), "https://v"},
         false, "certificateBody", QString(24, u'd') + "...", true},
        {"10", Cert{"t", "T", "A", "p", "0123456789", ""}, false, "certificateBody",
         "0123456789...", false},
        {"0", Cert{"t", "T", "A", "p", "", ""}, false, "certificateBody", "...", false},
        {"none", std::nullopt, false, "certificateUnavailable", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVariant cert;
        // Without a certificate the QVariant stays invalid, which is how the popover is told that
        // there is none.
        if (c.certificate) cert = QVariant::fromValue(ProvenanceCertificateView{*c.certificate});
        std::unique_ptr<QObject> made(component.createWithInitialProperties(
            {{"certificate", cert}, {"isLoading", c.loading}}));
        ASSERT_TRUE(made) << component.errorString().toStdString();
        auto* pop = qobject_cast<QQuickItem*>(made.get());
        // The parent item puts the popover into the window's scene but does not take ownership.
        // The unique_ptr deletes it at the end of each pass, so one case's popover is gone before
        // the next is made.
        pop->setParentItem(w.window->contentItem());
        for (const char* body : {"certificateLoading", "certificateBody", "certificateUnavailable"}) {
            QQuickItem* item = catalogueItemNamed(pop, body);
            // The three bodies exist in every case and differ only in visibility, so a missing one
            // is an error here and not simply a hidden body.
            ASSERT_TRUE(item);
            EXPECT_EQ(item->isVisible(), std::string(body) == c.body) << body;
        }
        if (std::string(c.body) == "certificateBody") {
            EXPECT_EQ(catalogueItemNamed(pop, "certificateHash")->property("text").toString(),
                      c.hash);
            EXPECT_TRUE(catalogueItemNamed(pop, "copyHashButton")->isVisible());
            EXPECT_EQ(catalogueItemNamed(pop, "verifyOnlineButton")->isVisible(), c.verify);
        }
    }
}

// Each item of the actions menu, clicked: what it hands to the section.
TEST(CatalogueRowView, TheMenusItemsHandTheirActionsOn) {
    auto t = rowTrack("t1", "Dawn");
    t.pageUrl = "https://site.example/p/dawn";
    RowWindow w(kNoProfiles, {t});
    ASSERT_TRUE(w.window);
    CataloguePresenter& section = *w.rig.presenter;
    struct Case {
        const char* item;
        // Evaluated before the click, when it must be false, and again after it, when it must
        // become true. The lambdas refer to locals of the test and are used only while those live.
        std::function<bool()> done;
    };
    const std::vector<Case> cases = {
        {"editItem", [&] { return section.hasEditingCatalogueTrack(); }},
        {"openItem", [&] { return w.rig.opened == std::vector<QUrl>{QUrl(QString::fromStdString(t.pageUrl))}; }},
        {"copyLinkItem", [&] { return QGuiApplication::clipboard()->text() == "https://site.example/p/dawn"; }},
        {"unpublishItem", [&] { return section.hasTrackToUnpublish(); }},
    };
    // The clipboard is shared by the whole process, so text left by an earlier test could
    // otherwise satisfy the copy case before its click.
    QGuiApplication::clipboard()->clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_FALSE(c.done());
        w.click("actions_t1");
        QObject* menu = w.popup("actionsMenu_t1");
        ASSERT_TRUE(menu);
        ASSERT_TRUE(spin_until([&] { return menu->property("opened").toBool(); }));
        QQuickItem* item = w.find(c.item);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->property("destructive").toBool(), std::string(c.item) == "unpublishItem");
        w.click(c.item);
        ASSERT_TRUE(spin_until([&] { return c.done(); }));
        // Waits on "visible" rather than "opened", since "opened" already turns false when the
        // exit transition begins. The next case clicks the actions button again and needs the old
        // menu to be off the screen.
        ASSERT_TRUE(spin_until([&] { return !menu->property("visible").toBool(); }));
    }
}
