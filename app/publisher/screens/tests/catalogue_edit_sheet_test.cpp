// The published-track edit sheet over the real publisher store, bridge and
// catalogue section with the scripted back end: Lumbrel's availability as
// each reply reads, the artwork request (what it sends, what it logs, what
// it leaves alone, a sheet closed mid-request), the publishing facts, the
// page link, Save and Cancel; then the sheet offscreen inside the section.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

#include "account_rig.hpp"
#include "velkor/foundation/url_opener.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/foundation_testing/qml_test_wait.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/publisher/catalogue/catalogue_presenter.hpp"
#include "velkor/publisher/screens/catalogue_edit_sheet_presenter.hpp"

using namespace velkor;
using namespace velkor::publisher;
using namespace velkor::publisher::screens;
using velkor::foundation_testing::click_where_shown;
using velkor::foundation_testing::spin_until;
using velkor::publisher::testing::AccountRig;
using velkor::publisher::testing::Toast;
using EditToastStyle = velkor::foundation::Toasts::Style;
namespace bt = velkor::backend::testing;

namespace {

// A string found nowhere else in the script, so the searches in ~EditRig can tell the session
// token from ordinary text. Each test built on EditRig gets that check without asking for it.
constexpr const char* kEditToken = "tok-EDIT-SECRET-41";

// One published track as the site sends it, with fields the sheet neither
// shows nor edits.
nlohmann::json editEntry(nlohmann::json more = nlohmann::json::object()) {
    // The defaults are chosen for the edge cases: a play count of 0 that must still be shown, a
    // rating of 3.46 that rounds to 3.5, and a tempo held as text, not as a number.
    nlohmann::json t = {{"track_id", "t1"},      {"track_slug", "night-drive"},
                        {"title", "Night Drive"}, {"artist", "Ada"},
                        {"album", "Blue"},        {"genre", "Synthwave"},
                        {"bpm", "118"},           {"isrc", "USRC17607839"},
                        {"artist_profile_id", "p-9"}, {"artwork_url", "https://cdn.example/a.jpg"},
                        {"play_count", 0},        {"rating", 3.46},
                        {"duration", 185.0}};
    // Overrides are laid over the defaults by key, so a test can blank a field or add one but
    // cannot take one out: {"genre", ""} leaves the genre present and empty. A null or empty
    // argument has no items and yields the plain entry.
    for (const auto& [k, v] : more.items())
        t[k] = v;
    return t;
}

std::string editCatalogue(const nlohmann::json& entry) {
    // dump() without an indent writes the JSON on a single line, as the line-based script needs;
    // the closing "\n" ends it before the test's own script lines follow.
    return "on fetch_catalogue result " +
           nlohmann::json{{"data", {{"tracks", nlohmann::json::array({entry})}, {"total", 1}}}}
               .dump() +
           "\n";
}

// The base is built first, so defaults, home and clock exist when files and lib take them. Members
// go in reverse order: section is destroyed before the library it was given, and lib before files.
struct EditRig : AccountRig {
    library::FileStore files{defaults, home.path() + "/Data", [](const std::string&) {}};
    library::LibraryStore lib{files, clock, [](const std::string&) {}};
    catalogue::CataloguePresenter section;
    std::unique_ptr<CatalogueEditSheetPresenter> sheet;
    std::vector<QUrl> opened;

    // The catalogue reply goes to the base along with the test's script, because the constructor
    // body already fetches the catalogue and the back end must know the answer by then.
    explicit EditRig(const std::string& scenario, nlohmann::json entry = editEntry())
        : AccountRig(editCatalogue(entry) + scenario) {
        // Replaces the process-wide opener, so openPage() puts its address in opened and no
        // browser starts. The lambda captures this rig, which is why the destructor has to
        // uninstall it.
        foundation::install_url_opener([this](const QUrl& u) {
            opened.push_back(u);
            return true;
        });
        signIn(kEditToken);
        // The fetch comes before editTrack("t1"), since this reply is what brings t1 into the
        // store. The sheet is made last, when the section already has a track under edit.
        finish(store->fetchCatalogue(vm.get(), &lib));
        section.setStore(store.get());
        section.setBackend(vm.get());
        section.setLibrary(&lib);
        section.editTrack("t1");
        // appeared() is left to the tests. The health request goes out from there, so a test
        // decides whether and when it is sent, and can look at the sheet as it is before any
        // check.
        sheet = std::make_unique<CatalogueEditSheetPresenter>();
        sheet->setBackend(vm.get());
        sheet->setCatalogueObject(&section);
    }
    // The sheet goes first because it was handed a pointer to section. The token checks use
    // EXPECT, as gtest's ASSERT macros cannot be used in a destructor.
    ~EditRig() {
        sheet.reset();
        // The installed lambda holds a pointer to this rig, so leaving it in place would let a
        // later call write into a destroyed vector.
        foundation::install_url_opener({});
        for (const auto& l : log.lines())
            EXPECT_EQ(l.find(kEditToken), std::string::npos) << l;
        for (const auto& t : toasts)
            EXPECT_EQ(t.text.find(kEditToken), std::string::npos) << t.text;
    }
    // Returns a reference into the store, not a copy. A test that compares before and after must
    // copy the track first, as the Save test does. With an empty catalogue at() throws.
    const CatalogueTrack& held() const { return store->catalogueTracks().at(0); }
    std::size_t sent(const std::string& method) const { return paramsOfAll(method).size(); }
    // Used ahead of a check that nothing was sent. The ping is asked for after everything the test
    // did, and the wait ends when the double has recorded one more request. A failed ASSERT leaves
    // this helper alone; the calling test goes on.
    void settleRequests() {
        const std::size_t before = requests().size();
        vm->call("__ping", std::nullopt, 30);
        ASSERT_TRUE(bt::wait_until([&] { return requests().size() > before; }));
    }
};

}  // namespace

TEST(CatalogueEditSheet, LumbrelIsAvailableOnlyWhenTheHealthReplySaysSo) {
    struct Case {
        const char* name;
        std::string reply;
        bool available;
        // Zero means the clock is not moved. The silent case uses 10.5, just past the ten second
        // limit, and costs no real waiting because the rig's clock is virtual.
        double wait = 0;  // virtual seconds to let pass
    };
    const Case cases[] = {
        {"available", "on lumbrel_health result {\"available\":true,\"version\":\"1.2\"}\n", true},
        {"not available", "on lumbrel_health result {\"available\":false}\n", false},
        {"not a Boolean", "on lumbrel_health result {\"available\":\"yes\"}\n", false},
        {"no object", "on lumbrel_health result [true]\n", false},
        {"an error", "on lumbrel_health error {\"code\":-1,\"message\":\"down\"}\n", false},
        {"no answer in its 10 s", "on lumbrel_health silent\n", false, 10.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditRig rig(c.reply);
        // Before the first check the sheet counts Lumbrel as not running, so the button is off and
        // the tooltip already gives the reason.
        EXPECT_FALSE(rig.sheet->lumbrelAvailable());
        EXPECT_FALSE(rig.sheet->canGenerateArtwork());
        EXPECT_EQ(rig.sheet->artworkTooltip(), "Lumbrel not running");
        rig.sheet->appeared();
        ASSERT_TRUE(bt::wait_until([&] { return rig.sent("lumbrel_health") == 1; }));
        // The clock moves after the request has been recorded. Advanced earlier, the 10.5 seconds
        // could pass before the request's time limit had begun to run.
        if (c.wait > 0) rig.clock.advance(c.wait);
        rig.settleRequests();
        // This is the one case with a change to wait for: the flag starts false and the reply
        // turns it true. It gets a hard wait, so a reply that is not taken up stops the test here.
        if (c.available)
            ASSERT_TRUE(bt::wait_until([&] { return rig.sheet->lumbrelAvailable(); }));
        // The check ends either way; the flag then tells.
        bt::wait_until([&] { return rig.sheet->lumbrelAvailable() == c.available; }, 2000);
        EXPECT_EQ(rig.sheet->lumbrelAvailable(), c.available);
        EXPECT_EQ(rig.sheet->canGenerateArtwork(), c.available);
        EXPECT_EQ(rig.sheet->artworkTooltip(), c.available
                                                   ? "Generate artwork using Velkor's Lumbrel"
                                                   : "Lumbrel not running");
        // The health request carries an empty object: no track, no account and no token.
        EXPECT_EQ(rig.paramsOf("lumbrel_health"), nlohmann::json::object());
    }
}

TEST(CatalogueEditSheet, TheArtworkRequestSendsTheDraftLogsItsAnswerAndChangesNothing) {
    const std::string healthy = "on lumbrel_health result {\"available\":true}\n";
    struct Case {
        const char* name;
        std::string reply;
        // The exact line expected in the log; nullopt means that the answer must add no line at
        // all.
        std::optional<std::string> line;
    };
    // Both local_path and image_path are accepted as the place of the picture. An "error" member
    // inside a successful result is reported as a server error with code -32010, while a true
    // error reply keeps its own code, here -5.
    const Case cases[] = {
        {"a local path", "on generate_track_artwork result {\"local_path\":\"/art/a.png\",\"prompt\":\"p\"}\n",
         "[INFO] Lumbrel generated artwork at: /art/a.png"},
        {"an image path", "on generate_track_artwork result {\"image_path\":\"/art/b.png\"}\n",
         "[INFO] Lumbrel generated artwork at: /art/b.png"},
        {"an empty path", "on generate_track_artwork result {\"local_path\":\"\"}\n", std::nullopt},
        {"an error member", "on generate_track_artwork result {\"error\":\"no GPU\"}\n",
         "[ERROR] Lumbrel generation failed: Server error (-32010): no GPU"},
        {"a failure", "on generate_track_artwork error {\"code\":-5,\"message\":\"crashed\"}\n",
         "[ERROR] Lumbrel generation failed: Server error (-5): crashed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The genre is blanked so that the request must leave the key out; the next test keeps
        // "Synthwave" and expects it to be sent.
        EditRig rig(healthy + c.reply, editEntry({{"genre", ""}}));
        rig.sheet->appeared();
        ASSERT_TRUE(bt::wait_until([&] { return rig.sheet->canGenerateArtwork(); }));
        const CatalogueTrack before = rig.sheet->editedTrack();
        // Typed into the draft and not saved, so the request can be seen to take its title from
        // the draft and not from the store.
        rig.sheet->draft()->setTitle("Night Drive (typed, not saved)");
        // Sign-in, the catalogue and the health check may have logged already. Remembering the
        // count here lets the comparison below cover the lines of the artwork request alone.
        const std::size_t linesBefore = rig.log.lines().size();
        rig.sheet->generateArtwork();
        // Checked with no wait in between: the busy flag must be up when generateArtwork()
        // returns, or the second call below would send a second request.
        EXPECT_TRUE(rig.sheet->isGeneratingArtwork());
        EXPECT_FALSE(rig.sheet->canGenerateArtwork());
        rig.sheet->generateArtwork();  // disabled meanwhile: nothing more is sent
        ASSERT_TRUE(bt::wait_until([&] { return !rig.sheet->isGeneratingArtwork(); }));
        EXPECT_EQ(rig.sent("generate_track_artwork"), 1u);
        // Compared as a whole object, so an extra key such as genre, album or prompt would fail
        // the test just as a missing one would.
        EXPECT_EQ(rig.paramsOf("generate_track_artwork"),
                  (nlohmann::json{{"track_id", "t1"},
                                  {"title", "Night Drive (typed, not saved)"},
                                  {"artist", "Ada"}}));
        const std::vector<std::string> all = rig.log.lines();
        std::vector<std::string> lines(all.begin() + std::ptrdiff_t(linesBefore), all.end());
        // Log lines may end in a newline. It is stripped so that the expected texts can be written
        // without one.
        for (auto& l : lines)
            if (!l.empty() && l.back() == '\n') l.pop_back();
        // The whole list is compared: one line where the case names one, none for the empty path.
        EXPECT_EQ(lines, c.line ? std::vector<std::string>{*c.line} : std::vector<std::string>{});
        // The answer is not applied: the copy and its artwork stay.
        CatalogueTrack want = before;
        // The typed title is the sole difference allowed. Any other field that the answer had
        // touched would break the equality.
        want.title = "Night Drive (typed, not saved)";
        EXPECT_EQ(rig.sheet->editedTrack(), want);
        EXPECT_EQ(rig.sheet->artworkUrl(), "https://cdn.example/a.jpg");
        // The button comes back after a failure as well as after a success, so the user can try
        // again.
        EXPECT_TRUE(rig.sheet->canGenerateArtwork());
    }
}

TEST(CatalogueEditSheet, AGenreIsSentWhenSetAndASheetClosedMidRequestStillLogs) {
    // The hold line keeps the artwork reply back until __release, which gives the test a stretch
    // of time in which the request is surely unanswered.
    EditRig rig("on lumbrel_health result {\"available\":true}\n"
                "on generate_track_artwork result {\"local_path\":\"/art/late.png\"}\n"
                "on generate_track_artwork hold\n");
    rig.sheet->appeared();
    ASSERT_TRUE(bt::wait_until([&] { return rig.sheet->canGenerateArtwork(); }));
    rig.sheet->generateArtwork();
    // The request must have reached the back end before its parameters are read, and before the
    // sheet is destroyed below; otherwise this would not be a sheet closed mid-request.
    ASSERT_TRUE(bt::wait_until([&] { return rig.sent("generate_track_artwork") == 1; }));
    EXPECT_EQ(rig.paramsOf("generate_track_artwork")["genre"], "Synthwave");
    EXPECT_FALSE(rig.paramsOf("generate_track_artwork").contains("album"));
    EXPECT_FALSE(rig.paramsOf("generate_track_artwork").contains("prompt"));
    // Destroys the presenter while its reply is still held. The log line expected after the
    // release therefore cannot depend on the presenter being alive.
    rig.sheet.reset();
    rig.vm->call("__release", std::nullopt, 30);
    ASSERT_TRUE(bt::wait_until([&] {
        return rig.logged("[INFO] Lumbrel generated artwork at: /art/late.png");
    }));
}

TEST(CatalogueEditSheet, PublishingInfoShowsEachRowUnderItsCondition) {
    struct Case {
        const char* name;
        nlohmann::json more;
        // Label and value in the order in which the sheet must list them.
        std::vector<std::pair<QString, QString>> rows;
    };
    // A play count of 0 is shown, but a rating of 0 and an empty slug are left out. Ratings are
    // rounded to one decimal: 3.46 gives "3.5" and 4.04 gives "4.0", with the zero kept.
    const Case cases[] = {
        {"rating 3.46, play count 0, slug, no date or studio id", {},
         {{"Play Count", "0"}, {"Rating", "3.5"}, {"Slug", "night-drive"}}},
        {"rating 0 hidden, empty slug hidden",
         {{"rating", 0}, {"track_slug", ""}, {"play_count", 12}}, {{"Play Count", "12"}}},
        {"a studio id",
         {{"studio_track_id", "5E1A0000-0000-4000-8000-00000000CAFE"}, {"rating", 4.04}},
         {{"Play Count", "0"}, {"Rating", "4.0"}, {"Slug", "night-drive"},
          {"Studio Track ID", "5E1A0000-0000-4000-8000-00000000CAFE"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditRig rig("", editEntry(c.more));
        // The presenter hands out labels and values as two parallel lists, so the expected pairs
        // are split the same way. Comparing whole lists checks order and count too.
        QStringList labels, values;
        for (const auto& [l, v] : c.rows) {
            labels << l;
            values << v;
        }
        EXPECT_EQ(rig.sheet->infoLabels(), labels);
        EXPECT_EQ(rig.sheet->infoValues(), values);
    }
    // A publishing date comes first, as a long date with the time.
    CatalogueTrack dated;
    // An otherwise default track, so the date is the one thing added; two rows are expected in
    // all, with the date first.
    dated.publishedAt = QDateTime(QDate(2024, 3, 9), QTime(14, 5), QTimeZone::utc());
    // The locale is fixed to US English. With the machine's own locale the month might not read
    // "March".
    const auto rows = publishingInfoRows(dated, QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].label, "Published");
    EXPECT_TRUE(rows[0].value.contains("2024")) << rows[0].value.toStdString();
    EXPECT_TRUE(rows[0].value.contains("March")) << rows[0].value.toStdString();
}

TEST(CatalogueEditSheet, ThePageLinkIsThePageOrTheSitesTrackAddress) {
    // The page address wins when it is not empty. Otherwise the link is the site's address,
    // "/track/" and the slug: slug "abc" ends in /track/abc, and an empty slug leaves the bare
    // /track/.
    const std::pair<nlohmann::json, QString> cases[] = {
        {{{"page_url", "https://velkor.example/p/1"}}, "https://velkor.example/p/1"},
        {{{"page_url", ""}, {"track_slug", "abc"}}, "https://127.0.0.1:9/track/abc"},
        {{{"page_url", ""}, {"track_slug", ""}}, "https://127.0.0.1:9/track/"},
    };
    for (const auto& [more, link] : cases) {
        EditRig rig("", editEntry(more));
        EXPECT_EQ(rig.sheet->pageLink(), link);
        rig.sheet->copyLink();
        // The clipboard outlives the rig, but the three links all differ, so text left by the case
        // before cannot pass for this one's.
        EXPECT_EQ(QGuiApplication::clipboard()->text(), link);
        rig.sheet->openPage();
        // A hard check, because the next line reads opened[0]. It also shows that copyLink()
        // opened nothing.
        ASSERT_EQ(rig.opened.size(), 1u);
        EXPECT_EQ(rig.opened[0], QUrl(link));
    }
}

TEST(CatalogueEditSheet, SaveSendsTheEditsWithEveryHiddenFieldAndCancelSendsNothing) {
    struct Case {
        const char* name;
        std::string reply;
        bool accepted;
    };
    // Both error cases must end alike, whatever the message: the store's track untouched and the
    // same toast, even when the text reports HTTP 401.
    const Case cases[] = {
        {"accepted", "on update_published_track result {\"ok\":true}\n", true},
        {"refused", "on update_published_track error {\"code\":-1,\"message\":\"busy\"}\n", false},
        {"the sign-in ended",
         "on update_published_track error {\"code\":-1,\"message\":\"HTTP 401\"}\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditRig rig(c.reply);
        // A copy, since held() refers into the store and would show the new values after an
        // accepted save.
        const CatalogueTrack before = rig.held();
        rig.sheet->draft()->setTitle("Night Drive (Remastered)");
        rig.sheet->draft()->setGenre("Darkwave");
        rig.sheet->draft()->setBpmString("120");
        rig.sheet->save();
        ASSERT_TRUE(bt::wait_until([&] { return rig.sent("update_published_track") == 1; }));
        const auto sent = rig.paramsOf("update_published_track");
        EXPECT_EQ(sent["title"], "Night Drive (Remastered)");
        EXPECT_EQ(sent["genre"], "Darkwave");
        EXPECT_EQ(sent["bpm"], "120");
        // The fields from here on were not edited. They are sent all the same, so the update
        // carries the track's existing values along with the changes.
        EXPECT_EQ(sent["album"], "Blue");
        EXPECT_EQ(sent["isrc"], "USRC17607839");
        EXPECT_EQ(sent["artist_profile_id"], "p-9");
        CatalogueTrack want = before;
        want.title = "Night Drive (Remastered)";
        want.genre = "Darkwave";
        want.bpm = "120";
        if (c.accepted) {
            // The store's track changes once the reply is in, so this waits for full equality. A
            // field lost on the way would keep the two apart and run into the time limit.
            ASSERT_TRUE(bt::wait_until([&] { return rig.held() == want; }));
        } else {
            ASSERT_TRUE(bt::wait_until([&] {
                return !rig.toasts.empty() &&
                       rig.toasts.back() == Toast{"Failed to update track metadata", EditToastStyle::Error};
            }));
            // Read after the toast, when the refusal has been dealt with; an edit written to the
            // store ahead of the reply and left there would show here.
            EXPECT_EQ(rig.held(), before);
        }
    }
    // Cancel: the sheet goes with its copy, and nothing is sent.
    EditRig rig("on update_published_track result {\"ok\":true}\n");
    const CatalogueTrack before = rig.held();
    rig.sheet->draft()->setTitle("Never sent");
    // Cancelling is played in two steps: the presenter goes with its draft, then the section ends
    // the edit. The script would accept an update, so a wrongly sent one would show in the count
    // and in the track.
    rig.sheet.reset();
    rig.section.closeEditSheet();
    rig.settleRequests();
    EXPECT_EQ(rig.sent("update_published_track"), 0u);
    EXPECT_EQ(rig.held(), before);
}

namespace {

// Walks depth first through the visual tree (childItems), not the QObject tree, and returns the
// first match. A null start gives null, so callers can poll while the sheet is still being built.
QQuickItem* editItemNamed(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* hit = editItemNamed(child, name)) return hit;
    return nullptr;
}

}  // namespace

TEST(CatalogueEditSheet, OffscreenItGeneratesAndSavesFromTheSection) {
    EditRig rig("on lumbrel_health result {\"available\":true}\n"
                "on generate_track_artwork result {\"local_path\":\"/art/x.png\"}\n"
                "on generate_track_artwork hold\n"
                "on update_published_track result {\"ok\":true}\n");
    // The window below brings its own section with its own presenter, so the edit that the rig
    // opened on t1 is closed first.
    rig.section.closeEditSheet();
    // The trap stays installed for the life of the engine and window. The inner scope ends before
    // the old handler is put back, so messages from their destruction go to the trap too.
    const QtMessageHandler previous = qInstallMessageHandler(foundation_testing::qml_warning_trap);
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt-project.org/imports"));
        QQmlComponent component(&engine);
        // editSheet is a Component, not a ready sheet, so the section can make a fresh one for
        // each edit; the steps after Escape rely on that.
        component.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import Velkor.Publisher.Catalogue
            import Velkor.Publisher.Screens
            ApplicationWindow {
                id: win
                required property QtObject store
                required property QtObject library
                required property QtObject bridge
                property alias section: section
                CatalogueView {
                    id: section
                    anchors.fill: parent
                    publisherStore: win.store
                    libraryStore: win.library
                    backend: win.bridge
                    editSheet: Component { CatalogueEditSheet {} }
                }
            })",
                          QUrl("qrc:/catalogue_edit_sheet_test.qml"));
        // The three QObjects are required properties and must be given at creation; without them
        // the window would not be created. They belong to the rig, which outlives the window.
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(
            component.createWithInitialProperties(
                {{"store", QVariant::fromValue<QObject*>(rig.store.get())},
                 {"library", QVariant::fromValue<QObject*>(&rig.lib)},
                 {"bridge", QVariant::fromValue<QObject*>(rig.vm.get())},
                 {"width", 1280},
                 {"height", 800}})));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        auto* section = window->property("section").value<QQuickItem*>();
        auto* presenter = section->property("presenter").value<catalogue::CataloguePresenter*>();
        presenter->editTrack("t1");
        // Looks the item up anew on each call. Sheets are destroyed and rebuilt during this test,
        // so a stored pointer could dangle.
        auto find = [&](const char* name) { return editItemNamed(window->contentItem(), name); };
        // The ASSERT leaves the lambda and not the test; a missing button is reported by name and
        // nothing is clicked.
        auto click = [&](const char* name) {
            QQuickItem* item = find(name);
            ASSERT_TRUE(item) << name;
            click_where_shown(window.get(), item);
        };
        ASSERT_TRUE(spin_until([&] { return find("catalogueEditGenerate") != nullptr; }));
        QObject* sheet = window->findChild<QObject*>("catalogueEditSheet");
        ASSERT_TRUE(sheet);
        // Never past the window: 850 points are more than it has.
        EXPECT_LE(sheet->property("height").toDouble(), 800);
        EXPECT_EQ(sheet->property("width").toDouble(), 600);
        // The button exists before it can be used: it turns on when this showing's health reply
        // has arrived.
        ASSERT_TRUE(spin_until([&] { return find("catalogueEditGenerate")->isEnabled(); }));
        click("catalogueEditGenerate");
        ASSERT_TRUE(spin_until([&] { return rig.sent("generate_track_artwork") == 1; }));
        // The held reply keeps the request open, so the busy indicator can be observed without
        // racing the answer.
        ASSERT_TRUE(spin_until([&] { return find("catalogueEditGenerating")->isVisible(); }));
        EXPECT_FALSE(find("catalogueEditGenerate")->isEnabled());
        rig.vm->call("__release", std::nullopt, 30);
        ASSERT_TRUE(spin_until([&] { return find("catalogueEditGenerate")->isEnabled(); }));
        EXPECT_FALSE(find("catalogueEditGenerating")->isVisible());

        // Escape drops the copy: nothing is sent; the next edit opens a new sheet.
        find("catalogueEditScroll")->forceActiveFocus();
        QTest::keyClick(window.get(), Qt::Key_Escape);
        ASSERT_TRUE(spin_until([&] { return !presenter->hasEditingCatalogueTrack(); }));
        ASSERT_TRUE(spin_until([&] { return window->findChild<QObject*>("catalogueEditSheet") == nullptr; }));
        EXPECT_EQ(rig.sent("update_published_track"), 0u);
        presenter->editTrack("t1");
        ASSERT_TRUE(spin_until([&] {
            QQuickItem* g = find("catalogueEditGenerate");
            return g && g->isEnabled();
        }));
        // One request for the first showing and one for the second. The rig's own sheet never
        // appeared in this test, so it adds none to the count.
        EXPECT_EQ(rig.sent("lumbrel_health"), 2u);  // each showing asks once

        click("catalogueEditSave");
        ASSERT_TRUE(spin_until([&] { return rig.sent("update_published_track") == 1; }));
        // An accepted save ends the edit and removes the sheet, with no further click.
        ASSERT_TRUE(spin_until([&] { return !presenter->hasEditingCatalogueTrack(); }));
        ASSERT_TRUE(spin_until([&] { return window->findChild<QObject*>("catalogueEditSheet") == nullptr; }));
        // The window goes while its engine is still alive and the trap is still installed.
        window.reset();
    }
    qInstallMessageHandler(previous);
}
