// The catalogue toolbar's faces and actions: the load status by the store's
// state, the pickers by the profiles and the catalogue's choices, selection
// mode with its second row, Refresh, and the batch actions over the real
// store and bridge with the scripted back end (imports fetching their audio
// from a loopback TLS site).

#include <gtest/gtest.h>

#include <QDir>
#include <QSslCertificate>
#include <QTemporaryDir>

#include "catalogue_rig.hpp"
#include "velkor/publisher/catalogue/catalogue_toolbar.hpp"
#include "velkor/testing/endpoint_double.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::catalogue;
using namespace velkor::publisher::catalogue::testing;
using velkor::backend::testing::wait_until;
using Kind = CatalogueLoadState::Kind;

namespace {

// A "list_artist_profiles" answer with these (id, name) profiles.
std::string tbProfilesAnswer(const std::vector<std::pair<std::string, std::string>>& profiles) {
    // Starting from an explicit array makes an empty profile list come out as [] and not as null.
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [id, name] : profiles)
        list.push_back({{"id", id}, {"artist_name", name}});
    // dump() without an indent keeps the JSON on one line, which matters because each scripted
    // answer is a single line ended by the newline.
    return "on list_artist_profiles result " +
           nlohmann::json{{"data", {{"profiles", list}, {"maxArtists", 5}}}}.dump() + "\n";
}

CatalogueLoadState tbState(Kind kind, std::int64_t total = 0, std::string message = {}) {
    return {kind, total, std::move(message)};
}

}  // namespace

TEST(CatalogueToolbar, TheLoadStatusByState) {
    struct Case {
        const char* name;
        CatalogueLoadState state;
        // The number of tracks passing the filters is handed over separately, because the state
        // knows only the total.
        std::size_t filtered;
        QString text, symbol, role;
        bool spinner;
    };
    const QString none, secondary = "secondary";
    // Equal counts give the plain form, with the singular for exactly one, and unequal counts give
    // "passing/total shown". A search that leaves 12 of 40 and a first page of 50 out of 120
    // therefore read alike. A failure shows its message unchanged, quotes included.
    const std::vector<Case> cases = {
        {"one of one", tbState(Kind::loaded, 1), 1, "1 track", none, secondary, false},
        {"none", tbState(Kind::loaded, 0), 0, "0 tracks", none, secondary, false},
        {"all forty", tbState(Kind::loaded, 40), 40, "40 tracks", none, secondary, false},
        {"twelve of forty pass", tbState(Kind::loaded, 40), 12, "12/40 shown", none, secondary,
         false},
        {"a page of a larger total", tbState(Kind::loaded, 120), 50, "50/120 shown", none,
         secondary, false},
        {"failed", tbState(Kind::failed, 0, "The site said: 503 \"busy\""), 0,
         "The site said: 503 \"busy\"", "exclamationmark.triangle", "red", false},
        {"loading", tbState(Kind::loading), 0, "Loading...", none, secondary, true},
        {"idle", tbState(Kind::idle), 0, "Not loaded", none, secondary, false},
    };
    for (const Case& c : cases) {
        const CatalogueLoadStatus s = catalogueLoadStatus(c.state, c.filtered);
        EXPECT_EQ(s.text, c.text) << c.name;
        EXPECT_EQ(s.symbol, c.symbol) << c.name;
        EXPECT_EQ(s.colourRole, c.role) << c.name;
        EXPECT_EQ(s.spinner, c.spinner) << c.name;
    }
}

TEST(CatalogueToolbar, PickersFollowTheProfilesAndTheCatalogue) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> profiles;
        nlohmann::json entries;
        // Whether a picker is shown is separate from what it lists. With one profile the artist
        // picker is hidden, yet its labels are already "All Artists" and "Nova".
        bool artist, genre, album;
        QStringList artists, genres, albums;
    };
    const nlohmann::json plain = nlohmann::json::array({siteEntry("a", "Alpha")});
    // Rock occurs twice and comes before Ambient, so the expected labels show that repeated values
    // are merged and the rest sorted. Only Alpha belongs to a profile, p2, which is what the
    // combined filters below rely on.
    const nlohmann::json rich = nlohmann::json::array(
        {siteEntry("a", "Alpha", {{"genre", "Rock"}, {"album", "Roads"}, {"artist_profile_id", "p2"}}),
         siteEntry("b", "Beta", {{"genre", "Ambient"}, {"album", "Hills"}}),
         siteEntry("c", "Gamma", {{"genre", "Rock"}})});
    const std::vector<Case> cases = {
        {"no profiles", {}, plain, false, false, false, {"All Artists"}, {"All Genres"},
         {"All Albums"}},
        {"one profile", {{"p1", "Nova"}}, plain, false, false, false, {"All Artists", "Nova"},
         {"All Genres"}, {"All Albums"}},
        {"two profiles and choices", {{"p1", "Nova"}, {"p2", "Orbit"}}, rich, true, true, true,
         {"All Artists", "Nova", "Orbit"}, {"All Genres", "Ambient", "Rock"},
         {"All Albums", "Hills", "Roads"}},
    };
    for (const Case& c : cases) {
        CatalogueRig rig(catalogueAnswer(c.entries, int(c.entries.size())) +
                         tbProfilesAnswer(c.profiles));
        rig.fetch();
        // The catalogue supplies the genres and albums, the profiles call supplies the artists.
        // Both answers have to be in before the labels are read.
        rig.finish(rig.store->fetchArtistProfiles(rig.vm.get()));
        CataloguePresenter& p = *rig.presenter;
        EXPECT_EQ(p.showsArtistPicker(), c.artist) << c.name;
        EXPECT_EQ(p.showsGenrePicker(), c.genre) << c.name;
        EXPECT_EQ(p.showsAlbumPicker(), c.album) << c.name;
        EXPECT_EQ(p.artistEntryLabels(), c.artists) << c.name;
        EXPECT_EQ(p.genreEntryLabels(), c.genres) << c.name;
        EXPECT_EQ(p.albumEntryLabels(), c.albums) << c.name;
        EXPECT_EQ(p.artistIndex(), 0) << c.name;
        EXPECT_EQ(p.sortEntries(), (QStringList{"Date", "Oldest", "Title", "Plays", "Album"}));
        EXPECT_EQ(p.dateEntries(), (QStringList{"All Time", "This Month", "This Week", "Today"}));
        EXPECT_EQ(p.viewSymbols(),
                  (QStringList{"list.bullet", "square.grid.2x2", "opticaldisc", "chart.bar"}));
    }

    // Choosing by entry: each selects its value, the first entry none.
    CatalogueRig rig(catalogueAnswer(rich, 3) + tbProfilesAnswer({{"p1", "Nova"}, {"p2", "Orbit"}}));
    rig.fetch();
    rig.finish(rig.store->fetchArtistProfiles(rig.vm.get()));
    CataloguePresenter& p = *rig.presenter;
    // Entry 0 stands for no filter, so the values begin at 1: the genres are All Genres, Ambient,
    // Rock, and 2 picks Rock. Alpha and Gamma pass, hence the count of two.
    p.pickGenre(2);
    EXPECT_EQ(p.filter().genreFilter, QString("Rock"));
    EXPECT_EQ(p.genreIndex(), 2);
    EXPECT_EQ(p.filteredCount(), 2);
    // The filters combine. Of the two Rock tracks only Alpha belongs to p2, which leaves one of
    // three.
    p.pickArtist(2);
    EXPECT_EQ(p.filter().catalogueArtistFilter, QString("p2"));
    EXPECT_EQ(p.artistIndex(), 2);
    EXPECT_EQ(p.filteredCount(), 1);
    EXPECT_EQ(p.loadStatus().text, "1/3 shown");
    // Picking the first entry must clear the filter to nullopt. A filter holding an empty text
    // would be a different state and would fail the checks below.
    p.pickArtist(0);
    p.pickGenre(0);
    EXPECT_EQ(p.filter().catalogueArtistFilter, std::nullopt);
    EXPECT_EQ(p.filter().genreFilter, std::nullopt);
    EXPECT_EQ(p.loadStatus().text, "3 tracks");
    p.pickAlbum(1);
    EXPECT_EQ(p.filter().albumFilter, QString("Hills"));
    p.pickAlbum(7);  // no such entry: nothing changes
    EXPECT_EQ(p.filter().albumFilter, QString("Hills"));
    // The sort, date and view pickers have no entry in front that means none, so the index counts
    // straight into their own lists: 3 is "Plays" here, and 2 is "This Week" for the dates.
    p.pickSortOrder(3);
    EXPECT_EQ(p.catalogueSortOrder(), CatalogueSortOrder::playCount);
    p.pickDateRange(2);
    EXPECT_EQ(p.dateRangeFilter(), CatalogueDateRange::thisWeek);
    p.pickViewMode(3);
    EXPECT_EQ(p.viewMode(), CatalogueViewMode::stats);
    // A filter whose profile went away selects no entry.
    p.setCatalogueArtistFilter(QString("p9"));
    // The index is -1 and not 0, because 0 would claim that all artists are shown while the filter
    // is still set.
    EXPECT_EQ(p.artistIndex(), -1);
}

TEST(CatalogueToolbar, PickersThatDoNotFitFoldLastFirst) {
    struct Case {
        const char* name;
        // The width available to the pickers, gaps included. It may be negative, in which case the
        // answer is zero pickers.
        double spare;
        // The overflow button costs 30 plus its gap of 12, charged only when something has to
        // fold. At 495 the full 496 does not fit, so 42 is set aside and 172 + 152 still go beside
        // it, which keeps two. At 213 even the first picker is one point short of 42 + 172 = 214.
        int kept;
    };
    // Widths 160, 140, 160 with 12 before each (496 in all); the overflow button is 30.
    const std::vector<Case> cases = {
        {"all fit", 496, 3},
        {"all fit with room", 900, 3},
        {"one point short: the last folds", 495, 2},
        {"two beside the button", 42 + 172 + 152, 2},
        {"one", 42 + 172, 1},
        {"none", 41 + 172, 0},
        {"no room at all", -50, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keptPickerCount(c.spare, {160, 140, 160}, 12, 30), c.kept) << c.name;
}

namespace {

// 40 tracks "t0".."t39"; three of them named "Comet ...".
nlohmann::json tbFortyWithThreeComets() {
    nlohmann::json entries = manyEntries(40);
    // Only the titles change. The ids stay t5, t17 and t33, and the Select All check below names
    // them.
    for (int i : {5, 17, 33})
        entries[std::size_t(i)]["title"] = "Comet " + std::to_string(i);
    return entries;
}

}  // namespace

TEST(CatalogueToolbar, SelectionModeAndItsSecondRow) {
    CatalogueRig rig(catalogueAnswer(tbFortyWithThreeComets(), 40) + kNoProfiles);
    rig.fetch();
    CataloguePresenter& p = *rig.presenter;
    ASSERT_EQ(p.filteredCount(), 40);
    EXPECT_FALSE(p.showsSelectionRow());

    // On: no row until a tick.
    p.setSelectionMode(true);
    // The second row needs both the mode and at least one tick, so switching the mode on is not
    // enough.
    EXPECT_FALSE(p.showsSelectionRow());
    p.setTicked("t1", true);
    p.setTicked("t2", true);
    EXPECT_TRUE(p.showsSelectionRow());
    EXPECT_EQ(p.selectionCount(), "2 selected");
    // Off: the ticks go and the row with them.
    p.setSelectionMode(false);
    EXPECT_TRUE(p.selectedTrackIds().empty());
    EXPECT_FALSE(p.showsSelectionRow());

    // Deselect All keeps the mode.
    p.setSelectionMode(true);
    p.setTicked("t3", true);
    ASSERT_TRUE(p.showsSelectionRow());
    p.deselectAll();
    EXPECT_TRUE(p.selectionMode());
    EXPECT_TRUE(p.selectedTrackIds().empty());
    EXPECT_FALSE(p.showsSelectionRow());

    // Select All takes exactly the tracks passing, in place of what was ticked.
    p.setTicked("t0", true);
    // Neither t0 nor t1 matches the search that follows. If Select All added to the ticks instead
    // of replacing them, they would still be in the set. The search also has to ignore case, as
    // the titles say "Comet".
    p.setTicked("t1", true);
    p.setSearchText("comet");
    ASSERT_EQ(p.filteredCount(), 3);
    p.selectAll();
    EXPECT_EQ(p.selectedTrackIds(), (std::set<QString>{"t5", "t17", "t33"}));
    EXPECT_EQ(p.selectionCount(), "3 selected");
    EXPECT_TRUE(p.showsSelectionRow());
    // In another view the same: the album view's closed albums hold nothing back.
    p.setViewMode(CatalogueViewMode::album);
    p.setCollapsedAlbums({"First", "Second"});
    // The search is cleared first, since Select All takes what passes the filters and would
    // otherwise again stop at three.
    p.clearSearch();
    EXPECT_EQ(p.searchText(), "");
    p.selectAll();
    EXPECT_EQ(p.selectedTrackIds().size(), 40u);
    // Nothing passing: Select All empties the selection and the mode stays.
    p.setSearchText("no such words");
    // All 40 are still selected at this point, so the empty result shows that Select All replaces
    // the selection even when it has nothing to put in.
    p.selectAll();
    EXPECT_TRUE(p.selectedTrackIds().empty());
    EXPECT_TRUE(p.selectionMode());
    EXPECT_FALSE(p.showsSelectionRow());
}

TEST(CatalogueToolbar, UnpublishSelectedSendsNothingUntilConfirmed) {
    CatalogueRig rig(catalogueAnswer(manyEntries(5), 5) + kNoProfiles +
                     "on unpublish_track result {\"ok\":true}\n");
    rig.fetch();
    CataloguePresenter& p = *rig.presenter;
    p.setSelectionMode(true);
    for (const char* id : {"t0", "t2", "t4"})
        p.setTicked(id, true);
    // This only raises the confirmation. The fetch further down is a round trip through the same
    // back end, so an unpublish sent too early would have been counted by the time it is answered.
    p.requestBatchUnpublish();
    EXPECT_TRUE(p.showBatchUnpublishConfirm());
    rig.fetch();  // answered after anything the toolbar might have sent
    EXPECT_EQ(rig.sent("unpublish_track"), 0u);
    EXPECT_EQ(rig.heldIds().size(), 5u);
    EXPECT_TRUE(p.showsSelectionRow());
    p.confirmBatchUnpublish();
    // The batch ends by leaving selection mode, which makes this the sign that it is done. The
    // counts below are read only after it.
    ASSERT_TRUE(wait_until([&] { return !p.selectionMode(); }));
    EXPECT_EQ(rig.sent("unpublish_track"), 3u);
    // The scripted catalogue answer still lists all five tracks, so the two left over show that
    // the unpublished ones were taken out of the store's own list.
    EXPECT_EQ(rig.heldIds(), (std::vector<std::string>{"t1", "t3"}));
    EXPECT_FALSE(p.showsSelectionRow());
}

TEST(CatalogueToolbar, RefreshSendsOneFetchAndFollowsTheStore) {
    struct Case {
        const char* name;
        std::string answer;
        Kind end;
        // Left empty for the failed case, which is compared with the store's message instead of a
        // fixed text.
        QString text;
    };
    const std::vector<Case> cases = {
        {"loaded", catalogueAnswer(manyEntries(3), 7), Kind::loaded, "3/7 shown"},
        {"failed", "on fetch_catalogue error {\"code\":-1,\"message\":\"site down\"}\n",
         Kind::failed, ""},
    };
    for (const Case& c : cases) {
        // The hold keeps the fetch unanswered until release(), so the loading state can be
        // examined without racing the answer.
        CatalogueRig rig(c.answer + "on fetch_catalogue hold\n" + kNoProfiles);
        CataloguePresenter& p = *rig.presenter;
        EXPECT_EQ(p.loadStatus().text, "Not loaded") << c.name;
        EXPECT_TRUE(p.refreshEnabled()) << c.name;
        p.refresh();
        ASSERT_TRUE(wait_until([&] { return rig.sent("fetch_catalogue") == 1; })) << c.name;
        EXPECT_EQ(rig.store->catalogueState().kind, Kind::loading) << c.name;
        EXPECT_FALSE(p.refreshEnabled()) << c.name;
        EXPECT_TRUE(p.loadStatus().spinner) << c.name;
        EXPECT_EQ(p.loadStatus().text, "Loading...") << c.name;
        p.refresh();  // disabled while loading: nothing more is sent
        rig.release();
        // Both endings have to switch Refresh back on and stop the spinner. After a failure the
        // user could not try again otherwise.
        ASSERT_TRUE(wait_until([&] { return rig.store->catalogueState().kind == c.end; }))
            << c.name;
        EXPECT_TRUE(p.refreshEnabled()) << c.name;
        EXPECT_FALSE(p.loadStatus().spinner) << c.name;
        if (c.end == Kind::failed) {
            // The store's message as it wrote it, in red.
            EXPECT_FALSE(rig.store->catalogueState().message.empty()) << c.name;
            EXPECT_EQ(p.loadStatus().text,
                      QString::fromStdString(rig.store->catalogueState().message))
                << c.name;
            EXPECT_EQ(p.loadStatus().colourRole, "red") << c.name;
        } else {
            EXPECT_EQ(p.loadStatus().text, c.text) << c.name;
        }
        // Counted at the end, after the answer, so that the second press during loading has had
        // time to show up if it sent anything.
        EXPECT_EQ(rig.sent("fetch_catalogue"), 1u) << c.name;
    }
}

TEST(CatalogueToolbar, RefreshWithoutASignInLeavesTheStatus) {
    CatalogueRig rig(catalogueAnswer(manyEntries(3), 3) + kNoProfiles, /*signedIn=*/false);
    rig.presenter->refresh();
    QCoreApplication::processEvents();
    // With nothing to wait for, an absent fetch is hard to prove. The events are run and then
    // another call is taken to its answer, so a catalogue fetch started by refresh() would have
    // been seen before the count is read.
    rig.finish(rig.store->fetchArtistProfiles(rig.vm.get()));
    EXPECT_EQ(rig.sent("fetch_catalogue"), 0u);
    EXPECT_EQ(rig.presenter->loadStatus().text, "Not loaded");
    EXPECT_TRUE(rig.presenter->refreshEnabled());
}

namespace {

using velkor::testing::EndpointDouble;
using velkor::testing::Reply;

// The catalogue of five tracks whose audio the loopback site serves, the
// back end storing each conversion as a sox file.
struct BatchImportRig {
    // The order of these members matters: the certificate files are written into this directory,
    // the site is started with them, and the rig needs the site's address. In reverse, the
    // directory is removed only after its users are gone.
    QTemporaryDir certs;
    velkor::testing::TlsFiles tls = velkor::testing::make_certificate(certs.path().toStdString());
    EndpointDouble site{tls};
    std::unique_ptr<CatalogueRig> rig;
    // Declared after the rig, so by default it would be destroyed before it, although the store's
    // signal handler writes to it. The destructor below takes care of that.
    std::vector<std::string> startedOrder;  // ids as they moved to downloading

    BatchImportRig() {
        nlohmann::json entries = nlohmann::json::array();
        // The audio addresses contain the site's base address, which is known only once the site
        // exists. That is why the catalogue answer is built here and not kept as a constant.
        for (const char* id : {"a", "b", "c", "d", "e"})
            entries.push_back(siteEntry(id, std::string("Song ") + id,
                                        {{"audio_url", site.base_url() + "/audio/" + id + ".m4a"}}));
        rig = std::make_unique<CatalogueRig>(catalogueAnswer(entries, 5) + kNoProfiles +
                                             "on import_audio wav\n");
        const QUrl base(QString::fromStdString(site.base_url()));
        // The store gets the site's address together with the site's own certificate, because that
        // certificate is made for this run and no system store knows it.
        rig->store->setConfigForTesting(
            {base, base, QSslCertificate::fromPath(QString::fromStdString(tls.cert))});
        QDir().mkpath(rig->files.audioDirectory());
        rig->lib.load();
        rig->fetch();
        // The signal does not say which track changed, so the whole map is scanned each time. A
        // track that is still downloading at a later signal is skipped by the find, which leaves
        // one entry per id in order of first appearance.
        QObject::connect(rig->store.get(), &PublisherStore::importStatesChanged, [this] {
            for (const auto& [id, state] : rig->store->importStates())
                if (state == CatalogueImportState{CatalogueImportState::Step::downloading} &&
                    std::find(startedOrder.begin(), startedOrder.end(), id) == startedOrder.end())
                    startedOrder.push_back(id);
        });
    }
    // Destroys the store, and with it the connection, while startedOrder and the site still exist.
    // Without this line a late signal could write into a vector that has already been destroyed.
    ~BatchImportRig() { rig.reset(); }
    // The body is just 4096 letters, not audio: the scripted back end writes the converted file
    // itself, so the content is never decoded. Being held, the reply does not go out until the
    // test releases it.
    Reply heldAudio() const {
        Reply r = velkor::testing::status_reply(200, "OK", std::string(4096, 'a'),
                                                "application/octet-stream");
        r.held = true;
        return r;
    }
    // An id with no entry counts as not completed, so this can be polled before the import has
    // begun.
    bool completed(const std::string& id) const {
        const auto& s = rig->store->importStates();
        const auto it = s.find(id);
        return it != s.end() &&
               it->second == CatalogueImportState{CatalogueImportState::Step::completed};
    }
};

}  // namespace

TEST(CatalogueToolbar, ImportSelectedStartsOneImportPerKeptTrackSideBySide) {
    BatchImportRig r;
    for (const char* id : {"b", "d", "e"})
        r.site.script(std::string("/audio/") + id + ".m4a", {r.heldAudio()});
    CataloguePresenter& p = *r.rig->presenter;
    p.setSelectionMode(true);
    // Ticked in an order other than the catalogue's, so that the start order checked below cannot
    // simply be the order of ticking. "gone" stands for a tick whose track is not in the
    // catalogue.
    for (const char* id : {"e", "b", "d", "gone"})
        p.setTicked(id, true);
    // A later search hides "d" and "e"; they are still imported.
    p.setSearchText("Song b");
    ASSERT_EQ(p.filteredCount(), 1);

    // The start order is checked right after the call with no waiting, so each import must reach
    // its downloading state inside importSelected() itself.
    p.importSelected();
    // Started in the catalogue's order before anything was answered; "gone" is no track.
    EXPECT_EQ(r.startedOrder, (std::vector<std::string>{"b", "d", "e"}));
    EXPECT_FALSE(r.rig->store->importStates().contains("gone"));
    EXPECT_FALSE(r.rig->store->importStates().contains("a"));
    EXPECT_FALSE(r.rig->store->importStates().contains("c"));
    // Side by side: all three downloads are out while every one is held.
    ASSERT_TRUE(wait_until([&] { return r.site.requests().size() == 3; }));

    // A second press while they run starts nothing new.
    p.importSelected();
    // One skip line is logged for each of the three running imports. Their states, still in
    // progress because the replies are held, are what stops a second download.
    EXPECT_EQ(r.rig->log.count("Skipping catalogue import of Song "), 3);
    r.site.release(3);
    ASSERT_TRUE(wait_until([&] { return r.completed("b") && r.completed("d") && r.completed("e"); }));
    EXPECT_EQ(r.site.requests().size(), 3u);
    const auto imports = r.rig->paramsOfAll("import_audio");
    EXPECT_EQ(imports.size(), 3u) << "one conversion per track";
    // Three requests, three conversions and three library tracks together show that the second
    // press left no duplicate at any stage.
    EXPECT_EQ(r.rig->lib.tracks().size(), 3u);
    // No message, and the selection and its mode stay.
    EXPECT_EQ(r.rig->errorLines(), 0);
    EXPECT_TRUE(p.selectionMode());
    // "gone" remains ticked too: importing passes over an unknown id without an error line and
    // does not tidy the selection.
    EXPECT_EQ(p.selectedTrackIds(), (std::set<QString>{"b", "d", "e", "gone"}));
    EXPECT_TRUE(p.showsSelectionRow());
}
