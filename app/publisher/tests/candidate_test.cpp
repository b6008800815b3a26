// Publish candidates made from library tracks, their pre-publish findings and
// the status texts the queue shows.

#include <gtest/gtest.h>

#include <QTimeZone>

#include <functional>
#include <set>

#include "velkor/publisher/publisher_models.hpp"

using namespace velkor::publisher;
using velkor::library::Credit;
using velkor::library::Track;

namespace {

// Each call draws a new id, so two tracks made here differ even though their texts agree; a test
// that compares ids or whole tracks has to keep the one it made.
Track bareTrack() {
    Track t;
    t.id = QUuid::createUuid();
    t.title = "Night Drive";
    t.caption = "late synths";
    t.audioFileName = "night.wav";
    t.duration = 212;
    return t;
}

// With genre, artist and artwork set and 212 s lying between the 10 s and 600 s limits, a
// candidate from this track has no pre-publish finding. The "complete" case below depends on that,
// and the equality test needs these values to have something to clear.
Track fullTrack() {
    Track t = bareTrack();
    t.bpm = 118.5;
    t.key = "A minor";
    t.artist = "Ada Vale";
    t.album = "Coastlines";
    t.genre = "Synthwave";
    t.lyrics = "Streetlights hum";
    t.mood = "Wistful";
    t.topicTags = std::vector<std::string>{"a", "b"};
    t.credits = std::vector<Credit>{{QUuid::createUuid(), "Ada", "Producer", "Ada V."}};
    t.customArtworkFileName = "night.png";
    t.isrc = "QZABC2600001";
    t.originalPrompt = "a drive at night";
    return t;
}

}  // namespace

TEST(PublishCandidate, TakesEachFieldFromTheTrackOrItsFixedStart) {
    const Track full = fullTrack();
    const PublishCandidate c = PublishCandidate::from(full);
    EXPECT_EQ(c.id, full.id);
    // The whole track travels with the candidate beside the copied fields; the artwork finding is
    // later read from this copy.
    EXPECT_EQ(c.sourceTrack, full);
    EXPECT_EQ(c.title, "Night Drive");
    EXPECT_EQ(c.genre, "Synthwave");
    EXPECT_EQ(c.artist, "Ada Vale");
    EXPECT_EQ(c.album, "Coastlines");
    EXPECT_EQ(c.lyrics, "Streetlights hum");
    EXPECT_EQ(c.bpm, 118.5);
    EXPECT_EQ(c.musicalKey, "A minor");
    EXPECT_EQ(c.duration, 212);
    EXPECT_EQ(c.artistProfileId, std::nullopt);
    EXPECT_EQ(c.parentTrackId, std::nullopt);
    EXPECT_FALSE(c.skipDuplicateCheck);
    EXPECT_EQ(c.status, PublishStatus{});
    // Two fields change name on the way: the caption becomes the description and the original
    // prompt the backstory.
    EXPECT_EQ(c.description, "late synths");
    EXPECT_EQ(c.backstory, "a drive at night");
    EXPECT_EQ(c.backstoryVisibility, "public");
    EXPECT_EQ(c.subgenre, "");
    EXPECT_EQ(c.mood, "Wistful");
    EXPECT_EQ(c.energy, std::nullopt);
    EXPECT_EQ(c.language, "en");
    EXPECT_FALSE(c.isExplicit);
    // The tag list turns into one text joined by a comma and a space, so {"a", "b"} gives "a, b".
    EXPECT_EQ(c.tags, "a, b");
    EXPECT_EQ(c.credits, *full.credits);
    EXPECT_EQ(c.scheduledAt, std::nullopt);
    // An ISRC already on the track does not switch the request flag off; the two are independent.
    EXPECT_EQ(c.isrc, "QZABC2600001");
    EXPECT_TRUE(c.requestISRC);
}

TEST(PublishCandidate, ATrackWithoutOptionalFieldsGivesEmptyTextsAndTheDefaults) {
    const Track bare = bareTrack();
    const PublishCandidate c = PublishCandidate::from(bare);
    // An unset text on the track arrives as an empty string, while the unset bpm and key checked
    // further down stay absent rather than becoming 0 or "".
    for (const std::string* text : {&c.genre, &c.artist, &c.album, &c.lyrics, &c.backstory,
                                    &c.mood, &c.tags, &c.isrc, &c.subgenre})
        EXPECT_EQ(*text, "");
    EXPECT_TRUE(c.credits.empty());
    EXPECT_EQ(c.bpm, std::nullopt);
    EXPECT_EQ(c.musicalKey, std::nullopt);
    EXPECT_EQ(c.language, "en");
    EXPECT_EQ(c.backstoryVisibility, "public");
    EXPECT_TRUE(c.requestISRC);
    EXPECT_TRUE(std::holds_alternative<PublishStatus::Unpublished>(c.status.value));
    EXPECT_EQ(c.status.statusText(), "Ready");

    // A list that is present but empty gives the same text as no list, and a single tag gets no
    // separator.
    Track emptyTags = bare;
    emptyTags.topicTags = std::vector<std::string>{};
    EXPECT_EQ(PublishCandidate::from(emptyTags).tags, "");
    Track oneTag = bare;
    oneTag.topicTags = std::vector<std::string>{"solo"};
    EXPECT_EQ(PublishCandidate::from(oneTag).tags, "solo");
}

TEST(PublishCandidate, EqualityComparesEveryField) {
    const PublishCandidate base = PublishCandidate::from(fullTrack());
    // Each edit has to alter a value that the full track really sets: clearing the credits or
    // resetting the key of a bare track would change nothing. The rating belongs to the track
    // alone, so that row shows that the nested track is compared too.
    const std::vector<std::pair<const char*, std::function<void(PublishCandidate&)>>> edits = {
        {"id", [](auto& c) { c.id = QUuid::createUuid(); }},
        {"sourceTrack", [](auto& c) { c.sourceTrack.rating = 5; }},
        {"title", [](auto& c) { c.title += "!"; }},
        {"genre", [](auto& c) { c.genre += "!"; }},
        {"artist", [](auto& c) { c.artist += "!"; }},
        {"album", [](auto& c) { c.album += "!"; }},
        {"lyrics", [](auto& c) { c.lyrics += "!"; }},
        {"bpm", [](auto& c) { c.bpm = 60.0; }},
        {"musicalKey", [](auto& c) { c.musicalKey.reset(); }},
        {"duration", [](auto& c) { c.duration += 1; }},
        {"artistProfileId", [](auto& c) { c.artistProfileId = "ap"; }},
        {"parentTrackId", [](auto& c) { c.parentTrackId = "p"; }},
        {"skipDuplicateCheck", [](auto& c) { c.skipDuplicateCheck = true; }},
        {"status", [](auto& c) { c.status.value = PublishStatus::Converting{0.5}; }},
        {"description", [](auto& c) { c.description += "!"; }},
        {"backstory", [](auto& c) { c.backstory += "!"; }},
        {"backstoryVisibility", [](auto& c) { c.backstoryVisibility = "paid"; }},
        {"subgenre", [](auto& c) { c.subgenre = "x"; }},
        {"mood", [](auto& c) { c.mood += "!"; }},
        {"energy", [](auto& c) { c.energy = 0.3; }},
        {"language", [](auto& c) { c.language = "de"; }},
        {"isExplicit", [](auto& c) { c.isExplicit = true; }},
        {"tags", [](auto& c) { c.tags += ", c"; }},
        {"credits", [](auto& c) { c.credits.clear(); }},
        {"scheduledAt", [](auto& c) { c.scheduledAt = QDateTime::currentDateTimeUtc(); }},
        {"isrc", [](auto& c) { c.isrc.clear(); }},
        {"requestISRC", [](auto& c) { c.requestISRC = false; }},
    };
    // The number is written by hand, so a new field of the candidate needs both a row above and a
    // higher count here.
    EXPECT_EQ(edits.size(), 27u) << "one edit per field";
    EXPECT_EQ(base, base);
    for (const auto& [field, edit] : edits) {
        // Every edit starts from a new copy; if they piled up, one difference would hide a field
        // that equality ignores.
        PublishCandidate changed = base;
        edit(changed);
        EXPECT_NE(changed, base) << field;
    }
}

namespace {

// A finding without its id, which is new for every issue and so could never match an expected
// value.
struct Finding {
    std::string field, message;
    PreflightSeverity severity;
    bool operator==(const Finding&) const = default;
};

// Keeps the order of the issues, so comparing the result with a list checks the order as well as
// the content.
std::vector<Finding> findings(const PreflightResult& r) {
    std::vector<Finding> out;
    for (const PreflightIssue& i : r.issues)
        out.push_back({i.field, i.message, i.severity});
    return out;
}

}  // namespace

TEST(PreflightCheck, FindsWhatIsMissingInItsOwnOrder) {
    using S = PreflightSeverity;
    const Finding title{"Title", "Title is required", S::error};
    const Finding artist{"Artist", "Artist is required", S::error};
    const Finding genre{"Genre", "Genre recommended for discoverability", S::warning};
    const Finding artwork{"Artwork", "No custom artwork \u2014 procedural art will be used",
                          S::info};
    // A function rather than a constant, because the message carries the length of the track.
    const auto duration = [](std::string m) { return Finding{"Duration", std::move(m), S::warning}; };
    // The edit receives both objects since the artwork name is looked up on the track and the
    // other values on the candidate.
    struct Case {
        const char* name;
        std::function<void(Track&, PublishCandidate&)> edit;
        std::vector<Finding> expected;
    } cases[] = {
        {"complete", [](Track&, PublishCandidate&) {}, {}},
        {"title of spaces and line breaks",
         [](Track&, PublishCandidate& c) { c.title = "  \n\t \r\n "; }, {title}},
        {"title of no-break and line-separator spaces",
         [](Track&, PublishCandidate& c) { c.title = "\u00a0\u2028 "; }, {title}},
        {"title with a letter beyond ASCII",
         [](Track&, PublishCandidate& c) { c.title = " \u00e9 "; }, {}},
        {"only the genre empty", [](Track&, PublishCandidate& c) { c.genre = ""; }, {genre}},
        {"genre of spaces, no artwork name",
         [](Track& t, PublishCandidate& c) {
             // Spaces alone count as no genre. For the artwork only an absent name matters: the
             // next case has a name that is present but empty and yields nothing.
             c.genre = "   ";
             t.customArtworkFileName.reset();
         },
         {genre, artwork}},
        {"artwork name present but empty",
         [](Track& t, PublishCandidate&) { t.customArtworkFileName = ""; }, {}},
        {"everything missing at once",
         [](Track& t, PublishCandidate& c) {
             c.title = c.artist = c.genre = "";
             t.customArtworkFileName.reset();
             // Both limits are themselves allowed: 10 s and 600 s give no finding. The numbers
             // shown are cut, not rounded: 9.9 s reads "9s", 601 s is 10 minutes and 3599 s is 59.
             c.duration = 3;
         },
         {title, artist, genre, artwork, duration("Track is very short (3s)")}},
        {"exactly 10 s", [](Track&, PublishCandidate& c) { c.duration = 10; }, {}},
        {"exactly 600 s", [](Track&, PublishCandidate& c) { c.duration = 600; }, {}},
        {"9.9 s", [](Track&, PublishCandidate& c) { c.duration = 9.9; },
         {duration("Track is very short (9s)")}},
        {"0 s", [](Track&, PublishCandidate& c) { c.duration = 0; },
         {duration("Track is very short (0s)")}},
        {"601 s", [](Track&, PublishCandidate& c) { c.duration = 601; },
         {duration("Track is over 10 minutes (10m)")}},
        {"3,599 s", [](Track&, PublishCandidate& c) { c.duration = 3599; },
         {duration("Track is over 10 minutes (59m)")}},
    };
    for (const Case& k : cases) {
        Track t = fullTrack();
        PublishCandidate c = PublishCandidate::from(t);
        k.edit(t, c);
        // The candidate holds its own copy of the track, taken before the edit, so the changed
        // track must be put back or the artwork cases would still see "night.png".
        c.sourceTrack = t;
        const PreflightResult r = c.preflightCheck();
        EXPECT_EQ(r.id, c.id) << k.name;
        EXPECT_EQ(r.title, c.title) << k.name;
        EXPECT_EQ(findings(r), k.expected) << k.name;
    }
}

// The bare track lacks artist, genre and artwork; the 2 s length and the cleared title bring the
// findings to five.
TEST(PreflightCheck, EveryFindingHasAFreshId) {
    Track t = bareTrack();
    t.duration = 2;
    PublishCandidate c = PublishCandidate::from(t);
    c.title = "";
    const PreflightResult first = c.preflightCheck();
    const PreflightResult second = c.preflightCheck();
    ASSERT_EQ(first.issues.size(), 5u);
    // The set drops repeats, so ten entries from two runs of five mean that no id recurs within a
    // run or between them.
    std::set<QUuid> ids;
    for (const auto* r : {&first, &second})
        for (const PreflightIssue& i : r->issues) {
            EXPECT_FALSE(i.id.isNull());
            ids.insert(i.id);
        }
    EXPECT_EQ(ids.size(), 10u);
}

// Percentages are cut to whole numbers, 0.456 to 45 and 0.999 to 99, so 100% is not shown before
// the step is complete. The word "match" is singular for exactly one, and zero takes the plural.
TEST(PublishStatus, ShowsItsTexts) {
    using P = PublishStatus;
    const DuplicateMatch m{"t", "x", "y", 0.9};
    const struct {
        P::Value value;
        const char* text;
    } cases[] = {
        {P::Converting{0.456}, "Converting 45%"},
        {P::Converting{0}, "Converting 0%"},
        {P::Converting{1}, "Converting 100%"},
        {P::Uploading{0.999}, "Uploading 99%"},
        {P::DuplicateWarning{{m}}, "Possible duplicate (1 match)"},
        {P::DuplicateWarning{{}}, "Possible duplicate (0 matches)"},
        {P::DuplicateWarning{{m, m, m}}, "Possible duplicate (3 matches)"},
        {P::Failed{"x"}, "Failed: x"},
        {P::Unpublished{}, "Ready"},
        {P::ReadyToPublish{}, "Ready to publish"},
        {P::Fingerprinting{}, "Fingerprinting..."},
        {P::CheckingDuplicates{}, "Checking duplicates..."},
        {P::Published{"trk", "night-drive", std::nullopt}, "Published"},
    };
    const QUrl site("https://velkor.studio");
    for (const auto& k : cases) {
        const P status{k.value};
        EXPECT_EQ(status.statusText(), QString::fromUtf8(k.text));
        if (!std::holds_alternative<P::Published>(k.value))
            EXPECT_EQ(status.trackURL(site), std::nullopt) << k.text;
    }
}

TEST(PublishStatus, APublishedTrackHasItsPageAndAScheduledOneItsDate) {
    using P = PublishStatus;
    // The slug holds a space, a slash and a non-ASCII letter on purpose. The address comes back as
    // text, so none of them is percent-encoded and the slash adds a path segment.
    const P now{P::Published{"trk", "night drive/ü", std::nullopt}};
    ASSERT_TRUE(now.trackURL(QUrl("https://velkor.studio")));
    EXPECT_EQ(*now.trackURL(QUrl("https://velkor.studio")),
              QString::fromUtf8("https://velkor.studio/track/night drive/ü"))
        << "the slug is appended as it stands";
    EXPECT_TRUE(now.trackURL(QUrl("https://velkor.studio"))->endsWith("/track/night drive/ü"));

    // Built in the machine's own zone so that the expected 15:07 holds wherever the test runs.
    const QDateTime at(QDate(2026, 12, 14), QTime(15, 7), QTimeZone::systemTimeZone());
    const P later{P::Published{"trk", "night-drive", at}};
    // With a date set there is no page address, although the slug is already known.
    EXPECT_EQ(later.trackURL(QUrl("https://velkor.studio")), std::nullopt);
    const QString english = later.statusText(QLocale(QLocale::English, QLocale::UnitedStates));
    // Start and end are checked apart because the character between the time and "PM" depends on
    // the locale data: a plain space in some releases, a narrow no-break space in others.
    EXPECT_TRUE(english.startsWith("Scheduled for Dec 14, 2026, 3:07")) << english.toStdString();
    EXPECT_TRUE(english.endsWith("PM")) << english.toStdString();
    const QString german = later.statusText(QLocale(QLocale::German, QLocale::Germany));
    // The joint between date and time is left unchecked here for the same reason.
    EXPECT_TRUE(german.startsWith("Scheduled for 14. Dez. 2026")) << german.toStdString();
    EXPECT_TRUE(german.endsWith("15:07")) << german.toStdString();
}

TEST(PublishError, DescribesItself) {
    EXPECT_EQ(describe(PublishError::notAuthenticated), "Not authenticated. Please log in.");
    EXPECT_EQ(describe(PublishError::tokenExpired), "Session expired. Please log in again.");
}
