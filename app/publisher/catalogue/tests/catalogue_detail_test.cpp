// The detail panel: its faces of a track and a profile name as tables, then
// the panel inside the real section offscreen (every Qt warning a failure):
// the rows it draws, a long value cut to two lines beside the 70-point label
// column, and its four buttons reaching the clipboard, the browser and the
// section's sheet and confirmation.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

#include "catalogue_rig.hpp"
#include "velkor/foundation/date_text.hpp"
#include "velkor/foundation/publishing_host.hpp"
#include "velkor/foundation_testing/qml_test_wait.hpp"
#include "velkor/publisher/catalogue/catalogue_detail.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::catalogue;
using namespace velkor::publisher::catalogue::testing;
using velkor::foundation_testing::spin_until;

namespace {

// Checks the detail panel in two stages. Tables first compare the texts computed from a track, a
// profile name, a site name and this fixed locale, with no window involved. Then the real section
// runs in a window on a scripted backend: a test waits for the profiles, selects a track, waits
// for its panel to be laid out and reads or clicks the items by name. Selection and confirmation
// go through the section's presenter, while clicks on the buttons go through the window.
const QLocale kDetailLocale(QLocale::English, QLocale::UnitedStates);

// The base track gives no detail rows at all, so a test sees just the rows of the fields it sets.
// The language is emptied explicitly because any value there would add a row.
CatalogueTrack dtTrack() {
    CatalogueTrack t;
    t.trackId = "t1";
    t.title = "Night Drive";
    t.artist = "Ada";
    t.album = "Roads";
    t.language = "";
    return t;
}

std::vector<QString> dtLabels(const std::vector<CatalogueDetailRow>& rows) {
    std::vector<QString> out;
    for (const auto& r : rows)
        out.push_back(r.label);
    return out;
}

// Returns a pointer into the given rows, or null when no row has the label. The faces must
// therefore be held in a variable while the result is used; a temporary would leave the pointer
// dangling.
const CatalogueDetailRow* dtRow(const std::vector<CatalogueDetailRow>& rows, const char* label) {
    for (const auto& r : rows)
        if (r.label == label) return &r;
    return nullptr;
}

}  // namespace

TEST(CatalogueDetail, TheIdentityLines) {
    struct Case {
        const char* name;
        std::optional<std::string> profile;
        std::string artist, album;
        QString byline, role, albumLine;
    };
    // Three inputs decide the line under the title: a non-empty profile name wins and is blue,
    // otherwise a non-empty artist is shown as secondary, otherwise text and role are both empty.
    // An empty profile name and an absent one end the same way.
    const std::vector<Case> cases = {
        {"a profile name, never the artist", "Nova Sound", "Ada", "Roads", "Nova Sound", "blue",
         "Roads"},
        {"an empty profile name counts as none", "", "Ada", "", "Ada", "secondary", ""},
        {"no profile: the artist", std::nullopt, "Ada", "", "Ada", "secondary", ""},
        {"the title alone", std::nullopt, "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        CatalogueTrack t = dtTrack();
        // Overwrites the base track's "Ada" and "Roads", so the empty cases really are empty.
        t.artist = c.artist;
        t.album = c.album;
        const auto f = catalogueDetailFaces(t, c.profile, "site.example", kDetailLocale);
        EXPECT_EQ(f.title, "Night Drive") << c.name;
        EXPECT_EQ(f.byline, c.byline) << c.name;
        EXPECT_EQ(f.bylineRole, c.role) << c.name;
        EXPECT_EQ(f.album, c.albumLine) << c.name;
        EXPECT_EQ(f.artworkName, "Artwork for Night Drive") << c.name;
    }
}

TEST(CatalogueDetail, DetailRowsUnderTheirConditionsInOrder) {
    CatalogueTrack none = dtTrack();
    // The base track has an artist and an album, yet these belong to the lines under the title and
    // must not turn up as rows.
    EXPECT_TRUE(catalogueDetailFaces(none, std::nullopt, "s", kDetailLocale).detailRows.empty())
        << "every detail empty, no duration, not explicit";

    CatalogueTrack all = dtTrack();
    all.genre = "Synthwave";
    all.subgenre = "Outrun";
    all.bpm = "120";
    all.musicalKey = "C minor";
    // The fraction is dropped and not rounded: 245.7 counts as 245 seconds, 4 minutes and 5
    // seconds. Rounding would give 4:06.
    all.duration = 245.7;
    all.mood = "Driving";
    all.language = "en";
    all.isExplicit = true;
    const auto f = catalogueDetailFaces(all, std::nullopt, "s", kDetailLocale);
    // Comparing whole vectors fixes the order as well as the texts, so moving a row in the panel
    // means changing this list.
    EXPECT_EQ(f.detailRows, (std::vector<CatalogueDetailRow>{{"Genre", "Synthwave"},
                                                              {"Subgenre", "Outrun"},
                                                              {"BPM", "120"},
                                                              {"Key", "C minor"},
                                                              {"Duration", "4:05"},
                                                              {"Mood", "Driving"},
                                                              {"Language", "en"},
                                                              {"Content", "Explicit"}}));
    // One field alone shows its row alone.
    CatalogueTrack key = dtTrack();
    // Guards against rows that depend on one another, such as a key that appears only together
    // with a tempo.
    key.musicalKey = "F# major";
    EXPECT_EQ(dtLabels(catalogueDetailFaces(key, std::nullopt, "s", kDetailLocale).detailRows),
              std::vector<QString>{"Key"});
}

TEST(CatalogueDetail, Durations) {
    struct Case {
        double seconds;
        std::optional<QString> shown;  // none: no row
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Anything above zero gets a row, even half a second, which reads 0:00. Zero, negative values
    // and NaN get none. Infinity and values past the 64-bit range, about 9.22e18, keep the row but
    // show dashes, since they cannot be converted to whole seconds. Minutes never turn into hours:
    // 4505 is 75 times 60 plus 5.
    const std::vector<Case> cases = {
        {0.5, "0:00"},      {59.9, "0:59"},  {60, "1:00"},         {3600, "60:00"},
        {4505, "75:05"},    {0, std::nullopt}, {-3, std::nullopt}, {std::nan(""), std::nullopt},
        {inf, "--:--"},     {1e30, "--:--"}, {9.3e18, "--:--"},
    };
    for (const Case& c : cases) {
        CatalogueTrack t = dtTrack();
        t.duration = c.seconds;
        // Kept in a variable because the row pointer on the next line points into it.
        const auto f = catalogueDetailFaces(t, std::nullopt, "s", kDetailLocale);
        const CatalogueDetailRow* row = dtRow(f.detailRows, "Duration");
        // Checks presence in both directions, so an unexpected row fails just as a missing one
        // does. The value is compared only when both exist.
        EXPECT_EQ(row != nullptr, c.shown.has_value()) << c.seconds;
        if (row && c.shown) EXPECT_EQ(row->value, *c.shown) << c.seconds;
    }
}

TEST(CatalogueDetail, FiguresBadgeAndSiteTexts) {
    // The rating's point never follows the user's locale.
    const QLocale before;
    // German writes a decimal comma. With it as the default, a rating formatted through the user's
    // locale would come out as "4,0" and fail the table. The default is process-wide, so it is put
    // back after the loop for the tests that follow.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct Case {
        const char* name;
        std::int64_t plays;
        double rating;
        std::optional<QDateTime> published;
        std::vector<CatalogueDetailRow> rows;
    };
    const QDateTime moment(QDate(2024, 3, 9), QTime(18, 30), QTimeZone::utc());
    // The expected text comes from the same date function as the panel's, so small differences in
    // the locale data do not break the table. The check for "March 9, 2024" further down makes
    // sure that this text really holds a date.
    const QString published = velkor::foundation::dateText(
        moment, velkor::foundation::DateStyle::long_, velkor::foundation::TimeStyle::short_,
        kDetailLocale);
    // Plays have a row even at 0, while a rating of 0 has none. 3.96 becomes 4.0 by rounding to
    // one digit, and 1234567 keeps no separators although the locale would group it.
    const std::vector<Case> cases = {
        {"nothing but plays", 0, 0, std::nullopt, {{"Plays", "0"}}},
        {"a rating of 4", 12, 4, std::nullopt, {{"Plays", "12"}, {"Rating", "4.0"}}},
        {"no grouping, rounding to one digit", 1234567, 3.96, moment,
         {{"Plays", "1234567"}, {"Rating", "4.0"}, {"Published", published}}},
    };
    for (const Case& c : cases) {
        CatalogueTrack t = dtTrack();
        t.playCount = c.plays;
        t.rating = c.rating;
        t.publishedAt = c.published;
        EXPECT_EQ(catalogueDetailFaces(t, std::nullopt, "s", kDetailLocale).statRows, c.rows)
            << c.name;
    }
    QLocale::setDefault(before);
    // Without this the table could pass with an empty date on both sides.
    EXPECT_TRUE(published.contains("March 9, 2024")) << published.toStdString();

    CatalogueTrack t = dtTrack();
    // The badge follows the track's flag alone, so it is tested once without and once with it on
    // the same track.
    EXPECT_FALSE(catalogueDetailFaces(t, std::nullopt, "s", kDetailLocale).hasLossless);
    t.hasLossless = true;
    // A different site name from the other calls shows that both texts take it from the argument.
    const auto f = catalogueDetailFaces(t, std::nullopt, "tunes.example", kDetailLocale);
    EXPECT_TRUE(f.hasLossless);
    EXPECT_EQ(f.viewOnText, "View on tunes.example");
    EXPECT_EQ(f.unpublishHelp, "Remove this track from tunes.example");
}

namespace {

// The section in a window, a track selected so that its panel shows.
struct DetailWindow {
    // Declared before the window, so it is destroyed after it: the QML objects hold the rig's
    // store, library and bridge until they are gone.
    CatalogueRig rig;
    CatalogueQmlWindow qml;
    // A reference to the pointer and not a copy, so it sees the window that open() puts there
    // later. It stays null if the QML could not be loaded, which is what the tests assert first.
    std::unique_ptr<QQuickWindow>& window = qml.window;

    explicit DetailWindow(const std::string& scenario) : rig(scenario) {
        // The root declares its three objects as required properties. QML refuses to create it
        // unless all of them are supplied at creation, so the property names here must match those
        // that the rig's helper passes.
        qml.open(R"(
            import QtQuick
            import QtQuick.Controls
            import Velkor.Publisher.Catalogue
            import Velkor.Publisher.Screens
            ApplicationWindow {
                required property QtObject store
                required property QtObject library
                required property QtObject bridge
                width: 1100
                height: 1000
                CatalogueView {
                    anchors.fill: parent
                    publisherStore: store
                    libraryStore: library
                    backend: bridge
                    editSheet: Component { CatalogueEditSheet {} }
                }
            })",
                 "qrc:/catalogue_detail_test.qml", catalogueSectionProperties(rig));
    }
    QQuickItem* find(const QString& name) const {
        // Searches the live item tree on every call, so a result should not be kept across a
        // selection that may rebuild the panel. Null stands for both no window and no such item.
        return window ? catalogueItemNamed(window->contentItem(), name) : nullptr;
    }
    CataloguePresenter& presenter() const {
        // Dereferences without a check. Call it only after the window has been asserted, as the
        // section and its presenter must exist.
        return *find("catalogueView")->property("presenter").value<CataloguePresenter*>();
    }
    bool shows(const QString& name) const {
        QQuickItem* item = find(name);
        // Effective visibility: an item inside a hidden parent counts as not shown, even if its
        // own flag is set.
        return item && item->isVisible();
    }
    // Selects the track and waits until its panel is laid out.
    void select(const char* id) {
        presenter().selectTrack(id);
        // Read after the selection, so the wait below is for the new track's title and cannot be
        // satisfied by the panel of the track before.
        const QString title = presenter().detailTitle();
        // The assertion ends this helper but not the calling test, which carries on after a failed
        // wait; a chain of later failures may start here.
        ASSERT_TRUE(spin_until([&] {
            // The items are looked up again on each turn of the wait, since they may not exist yet
            // on the first one.
            QQuickItem* heading = find("catalogueDetailTitle");
            QQuickItem* last = find("catalogueDetailUnpublish");
            QQuickItem* panel = find("catalogueDetailPanel");
            // Beside the content (at least 400 wide), its buttons across the panel.
            return shows("catalogueDetail") && heading && last && panel &&
                   text("catalogueDetailTitle") == title && panel->mapToScene({0, 0}).x() >= 400 &&
                   panel->width() >= 280 && last->width() >= panel->width() - 40 &&
                   last->mapToScene({0, 0}).y() > heading->mapToScene({0, 0}).y() + 100;
        })) << id;
    }
    void click(const QString& name) {
        QQuickItem* item = find(name);
        // A missing button is reported by name here, before the click would dereference a null
        // item.
        ASSERT_TRUE(item) << name.toStdString();
        click_where_shown(window.get(), item);
    }
    QString text(const QString& name) const {
        QQuickItem* item = find(name);
        // The marker keeps a missing item apart from one whose text is empty.
        return item ? item->property("text").toString() : QString("(none)");
    }
    // A detail row's label and value items.
    std::pair<QQuickItem*, QQuickItem*> row(const QString& label) const {
        // The two names are the same in every row, so the row is found first and the search then
        // stays inside it. A missing row gives two nulls, which a test can check to show that no
        // row was drawn.
        QQuickItem* r = find("catalogueDetailRow_" + label);
        if (!r) return {nullptr, nullptr};
        return {catalogueItemNamed(r, "label"), catalogueItemNamed(r, "value")};
    }
};

// Far more than two lines at the width left beside the labels, so the cut has to happen whatever
// font is used.
const std::string kLong =
    "A long walk down the coast road past the harbour lights, the lighthouse, the pier, the "
    "fishing boats and the old customs house, then up the hill to the chapel and the bell";

// Three tracks cover the link rules and the two extremes of the panel: one with nearly everything,
// including a page address on another host, one with a slug but hardly any details, and one
// without a slug. The profile "p1" matches the first track's profile id, which is how "Nova Sound"
// replaces "Ada" in the panel.
std::string dtScenario() {
    return catalogueAnswer(
               nlohmann::json::array(
                   {siteEntry("full", "Full",
                              {{"artist", "Ada"},
                               {"album", "Roads"},
                               {"genre", "Synthwave"},
                               {"mood", kLong},
                               {"duration", 245},
                               {"play_count", 0},
                               {"rating", 4},
                               {"has_lossless", true},
                               {"artist_profile_id", "p1"},
                               {"page_url", "https://elsewhere.example/p/full?x=1"}}),
                    siteEntry("bare", "Bare",
                              {{"artist", ""}, {"language", ""}, {"track_slug", "bare-slug"}}),
                    siteEntry("noslug", "No Slug", {{"track_slug", ""}})}),
               3) +
           R"(on list_artist_profiles result {"data":{"profiles":[{"id":"p1","artist_name":"Nova Sound"}],"maxArtists":5}})"
           "\n" +
           "on unpublish_track result {\"ok\":true}\n";
}

}  // namespace

TEST(CatalogueDetailPanel, DrawsTheSelectedTracksFaces) {
    DetailWindow w(dtScenario());
    ASSERT_TRUE(w.window);
    // The byline uses the profile's name, which arrives in an answer of its own. Reading it
    // earlier could still find the artist.
    ASSERT_TRUE(spin_until([&] { return w.rig.store->profilesLoaded(); }));
    w.select("full");
    EXPECT_EQ(w.text("catalogueDetailTitle"), "Full");
    EXPECT_EQ(w.text("catalogueDetailByline"), "Nova Sound");
    EXPECT_EQ(w.find("catalogueDetailByline")->property("color").value<QColor>(), QColor("#007AFF"));
    EXPECT_TRUE(w.shows("catalogueDetailAlbum"));
    EXPECT_TRUE(w.shows("catalogueDetailLossless"));
    QQuickItem* art = w.find("catalogueDetailArtwork");
    ASSERT_TRUE(art);
    EXPECT_EQ(art->width(), 200);
    EXPECT_EQ(art->property("radius").toDouble(), 12);
    // With no thumb address the artwork loads the full picture, which suits its size of 200.
    EXPECT_EQ(art->property("thumbUrl").toString(), "");
    // The expected host is asked for at run time, so the test does not depend on which site the
    // process is set up with.
    EXPECT_EQ(w.text("catalogueDetailOpen"), "View on " + velkor::foundation::publishingHost());
    EXPECT_EQ(w.text("catalogueDetailUnpublish"), "Unpublish");

    // Rows: plays shown at 0, the rating with one digit.
    EXPECT_EQ(w.row("Plays").second->property("text").toString(), "0");
    EXPECT_EQ(w.row("Rating").second->property("text").toString(), "4.0");
    EXPECT_EQ(w.row("Duration").second->property("text").toString(), "4:05");
    // The first of the pair is null when the row does not exist, so this checks that the row is
    // absent and not just hidden.
    EXPECT_FALSE(w.row("Published").first) << "no date, no row";
    // A long value is cut to two lines; the label column stays 70 wide.
    auto [label, value] = w.row("Mood");
    ASSERT_TRUE(label && value);
    EXPECT_EQ(label->width(), 70);
    EXPECT_EQ(w.row("Genre").first->width(), 70);
    // Both points are the right edge of a label column. Equal scene positions mean that the values
    // of a long and a short row start in line.
    EXPECT_EQ(label->mapToScene({70, 0}).x(), w.row("Genre").first->mapToScene({70, 0}).x());
    // Text is wrapped and cut during layout, which may come after the panel's own size has
    // settled, hence a wait and not a single check. Both conditions are needed: two lines alone
    // would also fit a text that is not cut.
    EXPECT_TRUE(spin_until([&] {
        return value->property("truncated").toBool() && value->property("lineCount").toInt() == 2;
    })) << value->property("lineCount").toInt();
    // Compares right edges in scene coordinates, as the two items have different parents. An uncut
    // value could otherwise push out past the panel.
    EXPECT_LE(value->mapToScene({value->width(), 0}).x(),
              w.find("catalogueDetail")->mapToScene({w.find("catalogueDetail")->width(), 0}).x());

    // The bare track: the title alone, no details between the two dividers, no badge.
    w.select("bare");
    ASSERT_TRUE(spin_until([&] { return w.text("catalogueDetailTitle") == "Bare"; }));
    EXPECT_FALSE(w.shows("catalogueDetailByline"));
    EXPECT_FALSE(w.shows("catalogueDetailAlbum"));
    EXPECT_FALSE(w.shows("catalogueDetailLossless"));
    // The container itself remains and shrinks to zero height, so both dividers are still drawn,
    // one below the other, with nothing between them.
    QQuickItem* details = w.find("catalogueDetailRows");
    ASSERT_TRUE(details);
    EXPECT_TRUE(spin_until([&] { return details->height() == 0; })) << details->height();
    EXPECT_TRUE(w.shows("catalogueDetailDivider1"));
    EXPECT_TRUE(w.shows("catalogueDetailDivider2"));
    EXPECT_GT(w.find("catalogueDetailDivider2")->mapToScene({0, 0}).y(),
              w.find("catalogueDetailDivider1")->mapToScene({0, 0}).y());
    EXPECT_FALSE(w.row("Rating").first) << "a rating of 0 is not shown";
    EXPECT_EQ(w.row("Plays").second->property("text").toString(), "0");
}

TEST(CatalogueDetailPanel, TheFourButtons) {
    DetailWindow w(dtScenario());
    ASSERT_TRUE(w.window);
    ASSERT_TRUE(spin_until([&] { return w.rig.store->profilesLoaded(); }));
    QClipboard* clipboard = QGuiApplication::clipboard();

    // Copy Link: the page address exactly, else the site's base, "/track/" and the slug.
    const std::vector<std::pair<const char*, QString>> links = {
        {"full", "https://elsewhere.example/p/full?x=1"},
        {"bare", "https://127.0.0.1:9/track/bare-slug"},
        {"noslug", "https://127.0.0.1:9/track/"},
    };
    for (const auto& [id, link] : links) {
        // A marker that no link equals. Without it the wait could end at once on a text left over
        // from the previous round.
        clipboard->setText("before");
        w.select(id);
        w.click("catalogueDetailCopyLink");
        ASSERT_TRUE(spin_until([&] { return clipboard->text() != "before"; })) << id;
        // The first link keeps its query string and its foreign host, so the page address must not
        // be rebuilt from the site and the slug. The last shows that an empty slug still gives the
        // address up to "/track/".
        EXPECT_EQ(clipboard->text(), link) << id;
    }
    // Checked after three copies, to show that copying never opens the browser.
    EXPECT_TRUE(w.rig.opened.empty());

    // View on: the same link through the browser.
    w.select("full");
    w.click("catalogueDetailOpen");
    // Waits for exactly one opening, which ties it to this click because the list was empty
    // before.
    ASSERT_TRUE(spin_until([&] { return w.rig.opened.size() == 1; }));
    EXPECT_EQ(w.rig.opened.front(), QUrl("https://elsewhere.example/p/full?x=1"));

    // Edit Metadata opens the sheet for this track.
    w.click("catalogueDetailEdit");
    ASSERT_TRUE(spin_until([&] { return w.presenter().hasEditingCatalogueTrack(); }));
    EXPECT_EQ(w.presenter().editingTitle(), "Full");
    // The sheet is closed and its disappearance awaited before the next click. Clicks land on a
    // position in the window, and an open sheet could take the one meant for the button below.
    w.presenter().closeEditSheet();
    QObject* sheet = w.window->findChild<QObject*>("catalogueEditSheet");
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(spin_until([&] { return !sheet->property("visible").toBool(); }));

    // Unpublish asks first; nothing is sent until it is answered.
    ASSERT_TRUE(spin_until([&] { return w.shows("catalogueDetailUnpublish"); }));
    w.click("catalogueDetailUnpublish");
    ASSERT_TRUE(spin_until([&] { return w.presenter().hasTrackToUnpublish(); }));
    // At this point the question is open but unanswered. A request sent by the button itself would
    // show up here.
    EXPECT_EQ(w.rig.sent("unpublish_track"), 0u);
    w.presenter().confirmUnpublish();
    // The answer removes the track from the store, taking the three held ids down to two. Only
    // then can the panel be expected to go, as its track no longer exists.
    ASSERT_TRUE(spin_until([&] { return w.rig.heldIds().size() == 2; }));
    // The track left the catalogue: its panel goes.
    ASSERT_TRUE(spin_until([&] { return !w.shows("catalogueDetailPanel"); }));
}
