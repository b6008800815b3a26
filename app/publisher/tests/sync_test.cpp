// Metadata sync between a published track and its library track: the pull
// into the library (read back from its store), the copy a push sends and the
// push itself over the real bridge and the scripted back-end double.

#include <gtest/gtest.h>

#include "publish_rig.hpp"

using namespace velkor::publisher;
using namespace velkor::publisher::testing;

namespace {

// Every field that `siteCopy` also has differs from it, so a field taken from the wrong side shows
// up. `rating` and `audioFileName` have no counterpart there and must come through a pull
// unchanged.
library::Track syncedTrack() {
    library::Track t;
    t.id = QUuid(QStringLiteral("5e1a0000-0000-4000-8000-00000000cafe"));
    t.title = "Night Drive";
    t.audioFileName = "night.wav";
    t.artist = "Ada";
    t.album = "Blue";
    t.genre = "Synthwave";
    t.lyrics = "la la";
    t.key = "A minor";
    t.bpm = 118;
    t.mood = "calm";
    t.rating = 4;
    return t;
}

// Artist and lyrics are empty on purpose: the site's empty text stands for the library's unset
// value. The credit gets a random id on each call, so a test that compares credits must keep one
// copy and reuse it.
CatalogueTrack siteCopy() {
    CatalogueTrack c;
    c.trackId = "site-7";
    c.title = "Night Drive (Live)";
    c.artist = "";
    c.album = "Red";
    c.genre = "Disco";
    c.lyrics = "";
    c.musicalKey = "C major";
    c.bpm = "120";
    c.mood = "wild";
    c.description = "from the site";
    c.credits = {library::Credit{QUuid::createUuid(), "Kai", "mixing", "Kai"}};
    return c;
}

}  // namespace

// The whole text must be a finite number. "0x1p4" is hexadecimal, 1 times 2 to the 4th, so 16; a
// unit or a space on either side spoils the text, and "1e400" is beyond the range of a double.
TEST(MetadataSync, BpmTextsReadExactly) {
    const std::pair<const char*, std::optional<double>> rows[] = {
        {"120", 120},        {"120.5", 120.5},       {"0x1p4", 16},          {"1.2e2", 120},
        {"120bpm", std::nullopt}, {" 120", std::nullopt}, {"120 ", std::nullopt}, {"", std::nullopt},
        {"inf", std::nullopt},    {"nan", std::nullopt},  {"1e400", std::nullopt}};
    for (const auto& [text, want] : rows)
        EXPECT_EQ(PublisherStore::readBpm(text), want) << text;
}

TEST(MetadataSync, APullTakesTheSitesFieldsAndKeepsAlbumAndMood) {
    struct Case {
        const char* bpm;
        std::optional<double> want;
    };
    for (const Case& c : {Case{"120", 120}, Case{"120bpm", std::nullopt}, Case{" 120", std::nullopt},
                          Case{"", std::nullopt}}) {
        PipelineRig rig("");
        const library::Track before = syncedTrack();
        rig.setLibrary({before});
        CatalogueTrack site = siteCopy();
        site.bpm = c.bpm;
        rig.store->updateLocalMetadataFromCatalogue(site, before.id, &rig.lib);
        ASSERT_EQ(rig.lib.tracks().size(), 1u);
        // Starting from the old track means that whatever is not changed below, such as id, album,
        // mood and rating, is expected to stay as it was.
        library::Track want = before;
        want.title = "Night Drive (Live)";
        want.artist.reset();
        want.genre = "Disco";
        want.lyrics.reset();
        want.key = "C major";
        // A tempo that cannot be read clears the library's 118 instead of leaving it, so "120bpm"
        // ends as no value.
        want.bpm = c.want;
        EXPECT_EQ(rig.lib.tracks()[0], want) << c.bpm;
        EXPECT_EQ(rig.store->importStates(),
                  (ImportStates{{"site-7", {CatalogueImportState::AlreadyExists{before.id, false}}}}))
            << c.bpm;
        EXPECT_TRUE(rig.logged("[INFO] Updated local metadata for Night Drive (Live) from catalogue"))
            << c.bpm;
        // The album was not pulled: the comparison still finds it.
        std::vector<std::string> fields;
        // The remaining differences come in a fixed order. Artist and lyrics are not among them,
        // because an unset library value and the site's empty text compare as equal.
        for (const auto& d : PublisherStore::computeDiffs(rig.lib.tracks()[0], site))
            fields.push_back(d.fieldName);
        std::vector<std::string> expected{"album"};
        // "120bpm" and " 120" still differ from the now unset tempo, while "" matches it and "120"
        // was taken over. The text is wrapped in a `std::string` because comparing two `const
        // char*` would compare addresses.
        if (!c.want && std::string(c.bpm) != "") expected.push_back("bpm");
        expected.push_back("mood");
        EXPECT_EQ(fields, expected) << c.bpm;
    }
}

TEST(MetadataSync, APullWithoutTheLibraryTrackDoesNothing) {
    PipelineRig rig("");
    const library::Track kept = syncedTrack();
    rig.setLibrary({kept});
    // Counted after the set-up, so only a line logged by the two pulls could change it. The first
    // pull names an id the library lacks, the second passes no library at all.
    const std::size_t lines = rig.log.lines().size();
    rig.store->updateLocalMetadataFromCatalogue(siteCopy(), QUuid::createUuid(), &rig.lib);
    rig.store->updateLocalMetadataFromCatalogue(siteCopy(), kept.id, nullptr);
    EXPECT_EQ(rig.lib.tracks(), std::vector<library::Track>{kept});
    EXPECT_TRUE(rig.store->importStates().empty());
    EXPECT_EQ(rig.log.lines().size(), lines);
}

TEST(MetadataSync, ThePushedCopy) {
    const CatalogueTrack site = siteCopy();
    struct Case {
        const char* name;
        std::function<void(library::Track&)> change;
        std::function<void(CatalogueTrack&)> expect;  // on the copy of the default push
    };
    // These are the fields a push takes from the library. Track id, description and credits are
    // not among them and stay as the site has them, unless the library has credits of its own.
    const auto base = [](CatalogueTrack& c) {
        c.title = "Night Drive";
        c.artist = "Ada";
        c.album = "Blue";
        c.genre = "Synthwave";
        c.lyrics = "la la";
        c.musicalKey = "A minor";
        c.bpm = "118";
        c.mood = "calm";
    };
    // The tempo is sent as a whole number, cut and not rounded: 120.9 gives "120", not "121".
    // Unset and NaN both give an empty text.
    const std::vector<Case> cases = {
        {"every field", [](auto&) {}, [](auto&) {}},
        {"no artist: an empty one", [](auto& t) { t.artist.reset(); },
         [](auto& c) { c.artist = ""; }},
        {"bpm 120.9", [](auto& t) { t.bpm = 120.9; }, [](auto& c) { c.bpm = "120"; }},
        {"no bpm", [](auto& t) { t.bpm.reset(); }, [](auto& c) { c.bpm = ""; }},
        {"a bpm without a whole form", [](auto& t) { t.bpm = std::nan(""); },
         [](auto& c) { c.bpm = ""; }},
        {"trimmed, but not the title",
         [](auto& t) {
             // The title keeps its space and line break, while artist, key and mood lose theirs;
             // only the title therefore appears in this case's expected change.
             t.title = " Night Drive\n";
             t.artist = "  Ada\n";
             t.key = "\tA minor ";
             t.mood = " calm";
         },
         [](auto& c) { c.title = " Night Drive\n"; }},
        {"the library's credits",
         [](auto& t) { t.credits = std::vector<library::Credit>{{QUuid(), "Ada", "producer", ""}}; },
         [](auto& c) { c.credits = {{QUuid(), "Ada", "producer", ""}}; }},
    };
    for (const Case& c : cases) {
        library::Track t = syncedTrack();
        c.change(t);
        // The expected copy is built in layers: the site's track, then the fields of a default
        // push, then this case's own change. All cases share one `site`, so its random credit id
        // matches.
        CatalogueTrack want = site;
        base(want);
        c.expect(want);
        EXPECT_EQ(PublisherStore::withLocalMetadata(t, site), want) << c.name;
    }
}

TEST(MetadataSync, APushGoesOutAsAnEdit) {
    // The same push runs against a scripted success and a scripted error. What is sent must be
    // equal in both; only the catalogue, the log and the toasts may differ.
    for (const bool fails : {false, true}) {
        PipelineRig rig(fails ? "on update_published_track error {\"code\":-1,\"message\":\"busy\"}\n"
                              : "on update_published_track result {}\n");
        rig.store->signInForTesting({"kc-ada", "acc-1"});
        CatalogueTrack site = siteCopy();
        rig.store->setCatalogueForTesting({site});
        library::Track t = syncedTrack();
        t.artist.reset();
        t.bpm = 120.9;
        // Drops messages left from the set-up, so the checks below see only what the push itself
        // shows.
        rig.toasts.clear();
        await(rig.store->pushLocalMetadataToServer(t, site, rig.vm.get()));
        const auto sent = rig.paramsOfAll("update_published_track");
        // Exactly one request also in the failing run: an error is not followed by a second try.
        ASSERT_EQ(sent.size(), 1u) << fails;
        EXPECT_EQ(sent[0]["track_id"], "site-7");
        EXPECT_EQ(sent[0]["artist"], "");
        EXPECT_EQ(sent[0]["bpm"], "120");
        EXPECT_EQ(sent[0]["description"], "from the site");
        EXPECT_EQ(sent[0]["credits"], *PublisherStore::encodeCredits(site.credits));
        // A push leaves the import states alone, unlike a pull, which marks the track as already
        // existing.
        EXPECT_TRUE(rig.store->importStates().empty());
        if (fails) {
            // After an error the catalogue keeps the site's old copy, so it never shows an edit
            // the server refused. The log gets the code and message, the user only a general
            // toast.
            EXPECT_EQ(rig.store->catalogueTracks(), std::vector<CatalogueTrack>{site});
            EXPECT_TRUE(rig.logged("[ERROR] Failed to update catalogue track: Server error (-1): busy"));
            ASSERT_FALSE(rig.toasts.empty());
            EXPECT_EQ(rig.toasts.back(), "Failed to update track metadata");
        } else {
            // On success the catalogue entry becomes the very copy that was sent, and no toast
            // announces it.
            EXPECT_EQ(rig.store->catalogueTracks(),
                      std::vector<CatalogueTrack>{PublisherStore::withLocalMetadata(t, site)});
            EXPECT_TRUE(rig.toasts.empty());
        }
    }
}
