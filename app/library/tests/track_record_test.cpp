/*
 * Checks that library tracks and generation settings survive the trip between JSON text and
 * records, and that faulty input costs no more than it must. Most tests feed a literal, a fixture
 * or a built Track to decodeLibrary or encodeLibrary and compare records, skipped counts, warnings
 * or the exact text. A faulty record is skipped and counted, while a text that is no JSON array is
 * an error for the caller. Further tests cover equality and hashing, the ISRC display form and the
 * lookup of audio files on disk. The tests share helper functions and constant records but no
 * state that changes, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "velkor/foundation/json_read.hpp"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/track.hpp"
#include "velkor/library/track_json.hpp"

using namespace velkor::library;
using nlohmann::json;

namespace {

// Uses EXPECT because ASSERT needs a void function. If the file can't be opened the failure is
// recorded and an empty string goes back, so a json::parse of it in the caller then throws.
std::string fixture_text(const char* name) {
    QFile f(QString(VELKOR_TEST_DATA_DIR) + "/" + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll().toStdString();
}

// Two complete records, with the seven required keys, that stand on either side of a record under
// test. Their titles show afterwards that both survived and kept their places.
const char* const kNeighbourA =
    R"({"id":"11111111-1111-1111-1111-111111111111","title":"before","caption":"",)"
    R"("audioFileName":"a.wav","createdAt":5,"duration":2,"rating":1})";
const char* const kNeighbourB =
    R"({"id":"22222222-2222-2222-2222-222222222222","title":"after","caption":"",)"
    R"("audioFileName":"b.wav","createdAt":6,"duration":3,"rating":2})";

// Sets the seven required fields and leaves the optional ones unset. The values must match
// required_only.json, which is compared with the written form of this track. The id is fixed, so a
// test that needs two tracks gives one of them another id.
Track required_track() {
    Track t;
    t.id = QUuid("{6f9619ff-8b86-d011-b42d-00c04fc964ff}");
    t.title = "Sketch";
    t.caption = "";
    t.audioFileName = "sketch.wav";
    // Seconds counted from 2001-01-01 00:00 UTC, so 0 is that moment itself.
    t.createdAt = {0};
    t.duration = 12.5;
    t.rating = 0;
    return t;
}

// Takes its values from the fixture, so tests built on it also depend on decodeLibrary. The
// equality test needs the optional fields to be set here, because it resets some of them and
// reaches into others.
Track every_field_track() {
    auto read = decodeLibrary(fixture_text("every_field.json"));
    EXPECT_TRUE(read.has_value());
    EXPECT_EQ(read->values.size(), 1u);
    return read->values.at(0);
}

}  // namespace

TEST(TrackRecord, EveryFieldReadsAndSurvivesAWriteAndRead) {
    const Track t = every_field_track();
    // QUuid prints lower-case hex digits, hence toUpper before the comparison with the upper-case
    // form.
    EXPECT_EQ(t.id.toString(QUuid::WithoutBraces).toUpper(),
              "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    EXPECT_EQ(t.audioFileName, "Neon Coast/After Hours/night_drive.wav");
    EXPECT_EQ(t.trackNumber, 3);
    ASSERT_TRUE(t.credits.has_value());
    EXPECT_EQ(t.credits->at(0).displayName, "Ada L.");
    EXPECT_EQ(t.extendedMetadata->at("mix"), "v2");
    ASSERT_TRUE(t.generationParams.has_value());
    EXPECT_EQ(t.generationParams->seed, 42);
    // A fraction of .5 is exact in binary, so comparing for equality is sound here.
    EXPECT_EQ(t.generationParams->timestamp, LibraryDate{729999000.5});
    EXPECT_EQ(t.generationParams->useAdg, false);
    EXPECT_EQ(t.sourceURLs->at(1), "https://example.org/b");

    std::vector<std::string> warnings;
    // The callback receives one line for a value that had to be replaced. It may be left out, as
    // in the second write below.
    const std::string written =
        encodeLibrary({t}, [&](const std::string& l) { warnings.push_back(l); });
    EXPECT_TRUE(warnings.empty());
    auto again = decodeLibrary(written);
    ASSERT_TRUE(again.has_value());
    ASSERT_EQ(again->values.size(), 1u);
    EXPECT_EQ(again->values[0], t);
    EXPECT_EQ(hashValue(again->values[0]), hashValue(t));
    // Same keys and values as the hand-written file: nothing added, nothing lost.
    EXPECT_EQ(json::parse(written), json::parse(fixture_text("every_field.json")));
    // A second write of what was read is the same text.
    EXPECT_EQ(encodeLibrary(again->values), written);
}

TEST(TrackRecord, EdgeCaseRecordsLoadOrAreSkippedAlone) {
    const json records = json::parse(fixture_text("edge_records.json"));
    // The name is the key of the record in edge_records.json. An empty check means that only
    // loading or skipping is tested; the loop asks before calling, since calling an empty
    // std::function throws.
    struct Case {
        const char* name;
        bool loads;
        std::function<void(const Track&)> check;
    };
    const Case cases[] = {
        {"no caption", false, {}},
        {"no rating", false, {}},
        {"null title", false, {}},
        {"bpm as a string", false, {}},
        {"bpm null", true, [](const Track& t) { EXPECT_FALSE(t.bpm.has_value()); }},
        {"extra key", true, {}},
        {"lower-case id", true,
         [](const Track& t) {
             EXPECT_EQ(t.id, QUuid("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
             // The id is read in either case but written in upper case without braces, so a
             // lower-case id changes its spelling on the next save.
             EXPECT_EQ(encodeTrack(t)["id"], "6F9619FF-8B86-D011-B42D-00C04FC964FF");
         }},
        {"braced id", false, {}},
        {"createdAt 0", true,
         [](const Track& t) {
             EXPECT_EQ(t.createdAt.toDateTime(),
                       QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
         }},
        {"createdAt as text", false, {}},
        {"rating 9", true, [](const Track& t) { EXPECT_EQ(t.rating, 9); }},
        {"rating 3.0", true,
         [](const Track& t) {
             EXPECT_EQ(t.rating, 3);
             // 3.0 is accepted because it is a whole number, and goes out as the integer 3. The
             // next row, 3.5, has no whole value, so its record is skipped.
             EXPECT_TRUE(encodeTrack(t)["rating"].is_number_integer());
         }},
        {"rating 3.5", false, {}},
        {"duration as integer", true, [](const Track& t) { EXPECT_EQ(t.duration, 180.0); }},
        {"artist as a number", false, {}},
        {"credit without displayName", true,
         [](const Track& t) {
             ASSERT_TRUE(t.credits.has_value());
             // A missing displayName reads as an empty string and is then written out, so the
             // saved credit has a key that the one read did not.
             EXPECT_EQ(t.credits->at(0).displayName, "");
             EXPECT_NE(encodeLibrary({t}).find(R"("displayName":"")"), std::string::npos);
         }},
        {"credit without name", false, {}},
        {"generationParams with a wrong type", false, {}},
        {"topicTags with a number", false, {}},
        {"extendedMetadata with a number", false, {}},
        {"not an object", false, {}},
    };
    // Keeps table and fixture in step: together with the contains check below, a record added to
    // the fixture without a row here fails the test.
    ASSERT_EQ(records.size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(records.contains(c.name));
        // Builds an array of three: neighbour, record under test, neighbour.
        const std::string text =
            std::string("[") + kNeighbourA + "," + records[c.name].dump() + "," + kNeighbourB + "]";
        auto read = decodeLibrary(text);
        ASSERT_TRUE(read.has_value());
        // "bpm null" must give three values and no skip, "no rating" two values and one skip. It
        // is an ASSERT because values[1] is the tested record only when all three were loaded;
        // with two it would be the second neighbour.
        ASSERT_EQ(read->values.size(), c.loads ? 3u : 2u);
        EXPECT_EQ(read->skipped, c.loads ? 0u : 1u);
        EXPECT_EQ(read->values.front().title, "before");
        EXPECT_EQ(read->values.back().title, "after");
        if (c.loads && c.check) c.check(read->values[1]);
    }
}

TEST(TrackRecord, AnExtraKeyIsGoneAfterAWrite) {
    const json records = json::parse(fixture_text("edge_records.json"));
    // Decodes a single JSON value without the surrounding array. Track has no place for a key it
    // doesn't know, so such a key can't reach the next write.
    auto t = decodeRecord<Track>(records["extra key"]);
    ASSERT_TRUE(t.has_value());
    const std::string written = encodeLibrary({*t});
    EXPECT_EQ(written.find("playCount"), std::string::npos);
}

TEST(TrackRecord, ADateSurvivesReadAndWriteByteForByte) {
    // Already in the writer's own form, with sorted keys, no white space and 1.0 for the duration;
    // otherwise the comparison of bytes at the end would fail for reasons other than the date.
    const std::string text =
        R"([{"audioFileName":"a.wav","caption":"","createdAt":730000000.123456,"duration":1.0,)"
        R"("id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","rating":0,"title":"t"}])";
    auto read = decodeLibrary(text);
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->values.size(), 1u);
    // Near 7.3e8 neighbouring doubles lie about 1.2e-7 apart, so the six decimals can be told
    // apart. The writer must print enough digits to reach the same double again, yet no more than
    // the text had.
    EXPECT_EQ(read->values[0].createdAt.secondsSinceReferenceDate, 7.3e8 + 0.123456);
    EXPECT_EQ(encodeLibrary(read->values), text);
}

TEST(TrackRecord, ALibraryFileThatIsNoArrayIsAnErrorForTheCaller) {
    // An object, plain words, nothing at all and an array cut short: each fails as a whole instead
    // of counting as skipped records.
    for (const char* text : {R"({"id":"x"})", "not json", "", "[1,"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(decodeLibrary(text).has_value());
    }
    // An empty array is a valid library without tracks, so a caller can tell it from a file that
    // could not be read.
    auto empty = decodeLibrary("[]");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->values.empty());
}

TEST(TrackRecord, AbsentFieldsLeaveExactlyTheSevenRequiredKeys) {
    const json written = json::parse(encodeLibrary({required_track()}));
    std::vector<std::string> keys;
    // A nlohmann object iterates in sorted key order, which is why the expected list is
    // alphabetical and not in the order of the fields.
    for (auto it = written[0].begin(); it != written[0].end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"audioFileName", "caption", "createdAt", "duration",
                                              "id", "rating", "title"}));
    EXPECT_EQ(written, json::parse(fixture_text("required_only.json")));
}

TEST(TrackRecord, SlashesAreWrittenEscapedAndReadEitherWay) {
    auto escaped = decodeLibrary(fixture_text("slashes_escaped.json"));
    auto plain = decodeLibrary(fixture_text("slashes_plain.json"));
    ASSERT_TRUE(escaped.has_value());
    ASSERT_TRUE(plain.has_value());
    ASSERT_EQ(escaped->values.size(), 1u);
    // JSON lets a slash stand as / or \/, and both must give the same string.
    EXPECT_EQ(escaped->values, plain->values);
    EXPECT_EQ(plain->values[0].audioFileName, "Rock/Album/song.wav");
    const std::string written = encodeLibrary(plain->values);
    EXPECT_NE(written.find(R"("audioFileName":"Rock\/Album\/song.wav")"), std::string::npos);
    EXPECT_NE(written.find(R"("title":"AC\/DC cover")"), std::string::npos);
    // "k/A" is the middle of Rock/Album and would turn up if a slash had been written without its
    // backslash.
    EXPECT_EQ(written.find("k/A"), std::string::npos);
}

// NaN and the infinities have no form in JSON. The required duration becomes 0 so that the record
// still loads, while an optional number is left out; the other fields and the next track stay as
// they were.
TEST(TrackRecord, AValueJsonCannotHoldIsReplacedAndTheRestIsWritten) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Track bad = required_track();
    bad.duration = nan;
    bad.bpm = inf;
    bad.generationParams = GenerationParams{};
    bad.generationParams->guidanceScale = -inf;
    // A plain value beside the bad one, to show that only guidanceScale is dropped and not the
    // whole of generationParams.
    bad.generationParams->seed = 7;
    Track good = required_track();
    good.id = QUuid("{22222222-2222-2222-2222-222222222222}");
    std::vector<std::string> lines;
    const std::string written =
        encodeLibrary({bad, good}, [&](const std::string& l) { lines.push_back(l); });
    auto read = decodeLibrary(written);
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->values.size(), 2u);
    EXPECT_EQ(read->values[0].duration, 0.0);
    EXPECT_FALSE(read->values[0].bpm.has_value());
    EXPECT_FALSE(read->values[0].generationParams->guidanceScale.has_value());
    EXPECT_EQ(read->values[0].generationParams->seed, 7);
    EXPECT_EQ(read->values[1], good);
    const std::string id = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    // The full text and order are fixed here: one line for each replaced value, with the track's
    // id in its written form, and none for the good track.
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "[LibraryStore] Track " + id + ": duration is not a finite number; written as 0",
                  "[LibraryStore] Track " + id + ": bpm is not a finite number; written as absent",
                  "[LibraryStore] Track " + id +
                      ": generationParams.guidanceScale is not a finite number; written as absent",
              }));
}

TEST(TrackRecord, TextThatIsNotUtf8DoesNotStopTheSave) {
    Track bad = required_track();
    bad.title = "Caf\xe9";  // Latin-1, as an old tag reader may hand it over
    Track good = required_track();
    good.id = QUuid("{22222222-2222-2222-2222-222222222222}");
    std::string written;
    // nlohmann's dump throws by default on a string that is not UTF-8, which would lose the save
    // of all tracks over one title. The string is declared outside because the macro runs its
    // statement in a block of its own.
    ASSERT_NO_THROW(written = encodeLibrary({bad, good}));
    auto read = decodeLibrary(written);
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->values.size(), 2u);
    // The three bytes are U+FFFD, the replacement character, which takes the place of the single
    // byte E9.
    EXPECT_EQ(read->values[0].title, "Caf\xef\xbf\xbd");
    EXPECT_EQ(read->values[1], good);
}

// A large library is encoded in runs on several threads: the text is the same
// bytes as each record's own text joined in order, and the warnings come in
// track order, whatever run a record fell into. Sizes around the run length.
TEST(TrackRecord, ALargeLibraryWritesTheSameBytesAsItsRecordsOneByOne) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int count : {0, 1, 1999, 2000, 4001, 8003}) {
        SCOPED_TRACE(count);
        std::vector<Track> tracks;
        for (int i = 0; i < count; ++i) {
            Track t = required_track();
            t.id = QUuid::createUuid();
            t.title = "Song " + std::to_string(i) + (i % 7 == 0 ? " a/b" : "");
            // Hits tracks 3, 1000, 1997, 2994 and so on, which spreads the warnings over the
            // library so that a wrong order would show.
            if (i % 997 == 3) t.duration = nan;
            if (i % 1500 == 11) t.caption = "Caf\xe9";
            tracks.push_back(std::move(t));
        }
        std::vector<std::string> lines;
        // The callback appends to a vector without a lock, so the test relies on encodeLibrary not
        // calling it from two threads at once.
        const std::string whole =
            encodeLibrary(tracks, [&](const std::string& l) { lines.push_back(l); });
        std::string joined = "[";
        std::vector<std::string> oneByOne;
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            const std::string one =
                encodeLibrary({tracks[i]}, [&](const std::string& l) { oneByOne.push_back(l); });
            // Guards the subtraction below: size() is unsigned, and a text shorter than its two
            // brackets would wrap round to a huge length.
            ASSERT_GE(one.size(), 2u);
            if (i > 0) joined += ',';
            // Drops the brackets around the single record, so [{...}] adds {...}. With no tracks
            // the joined text is just [].
            joined += one.substr(1, one.size() - 2);
        }
        joined += ']';
        EXPECT_EQ(whole, joined);
        EXPECT_EQ(lines, oneByOne);
        auto read = decodeLibrary(whole);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->values.size(), tracks.size());
    }
}

// A large file is read in runs on several threads: every text reads as the
// one-piece reading of it does, the same records and skipped count, or the
// same error, wherever a defect or a tricky string lies.
TEST(TrackRecord, ALargeFileReadsAsTheOnePieceReadingDoes) {
    std::vector<Track> tracks;
    for (int i = 0; i < 4003; ++i) {
        Track t = required_track();
        t.id = QUuid::createUuid();
        // Brackets, braces, commas, a quote and a backslash inside a string: a search for record
        // borders that ignored strings and escapes would cut in the wrong place. The tags below do
        // the same within a nested array.
        t.title = i % 5 == 0 ? "a ] } [ { , \" quoted \\ back" : "Song " + std::to_string(i);
        t.caption = std::string(160, 'c');
        t.topicTags = std::vector<std::string>{"x,y", "[z]"};
        tracks.push_back(std::move(t));
    }
    const std::string good = encodeLibrary(tracks);
    // The search finds the closing brace of a record, and one further is the comma. A piece put in
    // at middle therefore lands before the comma, and at middle + 1 right before the next record.
    const std::size_t middle = good.find("},{", good.size() / 2) + 1;  // between two records
    auto withAt = [&](std::size_t at, const std::string& piece) {
        return good.substr(0, at) + piece + good.substr(at);
    };
    struct Case {
        const char* name;
        std::string text;
    };
    // Some defects leave valid JSON, such as the 42, and others break the syntax. No outcome is
    // listed because the loop takes it from the one-piece reading. In the white space case the two
    // substr calls leave out the opening bracket, the comma at middle and the closing bracket,
    // which are then put back with space around them.
    const std::vector<Case> cases = {
        {"as written", good},
        {"white space around and between", "\n\t [ " + good.substr(1, middle - 1) + " ,\r\n " +
                                               good.substr(middle + 1, good.size() - middle - 2) +
                                               " ] \n"},
        {"a number among the records", withAt(middle + 1, "42,")},
        {"a record missing its id", withAt(middle + 1, "{\"title\":\"no id\"},")},
        {"a trailing comma", good.substr(0, good.size() - 1) + ",]"},
        {"two commas", withAt(middle, ",")},
        {"text after the array", good + "x"},
        {"a second array after it", good + "[]"},
        {"cut short", good.substr(0, good.size() - 10)},
        {"a string that is not UTF-8", withAt(middle + 1, "\"\xff\",")},
        {"a bracket too many inside", withAt(middle + 1, "[[1]]],")},
        {"an object for an array", "{\"a\":" + good + "}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps the input large; shorter captions or fewer tracks would fail here instead of
        // quietly testing a small text.
        ASSERT_GE(c.text.size(), 1'000'000u);
        const auto got = decodeLibrary(c.text);
        // The reference: parse the whole text at once, then turn each element into a Track. It
        // decides between a syntax error, JSON that is no array, and a list with a skipped count.
        const auto whole = velkor::foundation::read_json(c.text);
        if (!whole) {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error().message, "library.json is not JSON: " + whole.error().message);
            continue;
        }
        const auto each = readEach<Track>(*whole);
        if (!each) {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error().message, "library.json does not hold an array of tracks");
            continue;
        }
        ASSERT_TRUE(got.has_value()) << got.error().message;
        EXPECT_EQ(got->skipped, each->skipped);
        EXPECT_EQ(got->values, each->values);
    }
    // The loop would also pass if both ways of reading were wrong alike, so the result is compared
    // once with the tracks that were written.
    EXPECT_EQ(decodeLibrary(good)->values, tracks);
}

// Changes one field at a time in a copy, so a field left out of the comparison or the hash fails
// under its own name.
TEST(TrackRecord, EqualityAndHashingCoverAllFields) {
    const Track base = every_field_track();
    using Change = std::function<void(Track&)>;
    const std::vector<std::pair<const char*, Change>> changes = {
        {"id", [](Track& t) { t.id = QUuid::createUuid(); }},
        {"title", [](Track& t) { t.title += "!"; }},
        {"caption", [](Track& t) { t.caption += "!"; }},
        {"audioFileName", [](Track& t) { t.audioFileName += "x"; }},
        {"createdAt", [](Track& t) { t.createdAt.secondsSinceReferenceDate += 1e-6; }},
        {"duration", [](Track& t) { t.duration += 1; }},
        {"rating", [](Track& t) { t.rating = 5; }},
        {"bpm", [](Track& t) { t.bpm.reset(); }},
        {"key", [](Track& t) { t.key = "C major"; }},
        {"artist", [](Track& t) { t.artist.reset(); }},
        {"album", [](Track& t) { t.album = ""; }},
        {"genre", [](Track& t) { t.genre.reset(); }},
        {"lyrics", [](Track& t) { t.lyrics->push_back('.'); }},
        {"sessionId", [](Track& t) { t.sessionId.reset(); }},
        {"conversationId", [](Track& t) { t.conversationId = QUuid::createUuid(); }},
        {"mood", [](Track& t) { t.mood.reset(); }},
        {"contentType", [](Track& t) { t.contentType = "jingle"; }},
        {"trackNumber", [](Track& t) { t.trackNumber = 4; }},
        {"inspiredBy", [](Track& t) { t.inspiredBy.reset(); }},
        {"sourceURLs", [](Track& t) { t.sourceURLs->pop_back(); }},
        {"dateRelevance", [](Track& t) { t.dateRelevance.reset(); }},
        {"shelfLife", [](Track& t) { t.shelfLife = "short"; }},
        {"topic", [](Track& t) { t.topic.reset(); }},
        {"topicTags", [](Track& t) { t.topicTags->push_back("more"); }},
        {"extendedMetadata", [](Track& t) { (*t.extendedMetadata)["mix"] = "v3"; }},
        {"credits", [](Track& t) { t.credits->at(0).displayName = ""; }},
        {"internalMetadata", [](Track& t) { t.internalMetadata.reset(); }},
        {"customArtworkFileName", [](Track& t) { t.customArtworkFileName = "b.png"; }},
        {"lrcFileName", [](Track& t) { t.lrcFileName.reset(); }},
        {"isrc", [](Track& t) { t.isrc = "US-RC1-76-07839"; }},
        {"originalPrompt", [](Track& t) { t.originalPrompt.reset(); }},
        {"generationParams", [](Track& t) { t.generationParams->seed.reset(); }},
    };
    // A new field in Track needs a row above and a higher count here.
    ASSERT_EQ(changes.size(), 32u);
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        Track other = base;
        change(other);
        EXPECT_NE(other, base);
        EXPECT_NE(hashValue(other), hashValue(base));
    }
    Track copy = base;
    EXPECT_EQ(copy, base);
    EXPECT_EQ(std::hash<Track>{}(copy), std::hash<Track>{}(base));
}

// Empty lyrics, genre and timeSignature become absent, but an empty key or style is kept as an
// empty string. A change to from must keep the two groups apart.
TEST(GenerationParamsRecord, MadeFromTheCreateFormAndStored) {
    velkor::generation::params::MusicParameters p;
    p.lyrics = "";
    p.genre = "";
    p.timeSignature = "";
    p.key = "";
    p.style = "";
    p.seed.reset();
    const LibraryDate when{7.3e8};
    GenerationParams g = GenerationParams::from(p, when);
    json j = encodeGenerationParams(g);
    for (const char* gone :
         {"lyrics", "genre", "timeSignature", "seed", "mood", "artist", "album", "vocalLanguage"})
        EXPECT_FALSE(j.contains(gone)) << gone;
    EXPECT_EQ(j["key"], "");
    EXPECT_EQ(j["style"], "");
    EXPECT_EQ(j["timestamp"], 7.3e8);
    EXPECT_EQ(j["lmNegativePrompt"], "NO USER INPUT");
    EXPECT_EQ(j["thinking"], true);
    EXPECT_EQ(j["variantCount"], 1);
    EXPECT_EQ(j.size(), 23u);  // 31 fields less the 8 empty or unset ones

    // Zero is a real seed and must be written; a test for truth instead of presence would drop it.
    p.seed = 0;
    g = GenerationParams::from(p, when);
    j = encodeGenerationParams(g);
    ASSERT_TRUE(j.contains("seed"));
    EXPECT_EQ(j["seed"], 0);
    auto back = decodeRecord<GenerationParams>(j);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, g);
}

// No key is required here, so {} reads as a default record and writes as {} again. Null counts as
// absent, an unknown key is ignored, and a wrong type refuses the whole record: 1 is not taken for
// a bool.
TEST(GenerationParamsRecord, ReadingTable) {
    struct Case {
        const char* text;
        bool reads;
        std::function<void(const GenerationParams&)> check;
    };
    const Case cases[] = {
        {"{}", true,
         [](const GenerationParams& g) {
             EXPECT_EQ(g, GenerationParams{});
             EXPECT_EQ(encodeGenerationParams(g).dump(), "{}");
         }},
        {R"({"bpm":"x"})", false, {}},
        {R"({"bpm":null})", true, [](const GenerationParams& g) { EXPECT_FALSE(g.bpm); }},
        {R"({"bpm":120})", true, [](const GenerationParams& g) { EXPECT_EQ(g.bpm, 120.0); }},
        {R"({"seed":3.0})", true, [](const GenerationParams& g) { EXPECT_EQ(g.seed, 3); }},
        {R"({"seed":3.5})", false, {}},
        {R"({"useAdg":1})", false, {}},
        {R"({"timestamp":"2025-01-01"})", false, {}},
        {R"({"unknown":1,"thinking":false})", true,
         [](const GenerationParams& g) {
             EXPECT_EQ(g.thinking, false);
             EXPECT_FALSE(encodeGenerationParams(g).contains("unknown"));
         }},
        {"[]", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The text is parsed before decodeRecord sees it, so each row must be valid JSON and a
        // refusal comes from the types alone.
        auto g = decodeRecord<GenerationParams>(json::parse(c.text));
        ASSERT_EQ(g.has_value(), c.reads);
        if (c.reads && c.check) c.check(*g);
    }
    // Two records that differ only in their timestamp must not be equal.
    GenerationParams a;
    a.timestamp = LibraryDate{1};
    GenerationParams b = a;
    b.timestamp = LibraryDate{2};
    EXPECT_NE(a, b);
    EXPECT_NE(hashValue(a), hashValue(b));
}

TEST(ISRCHelper, DisplayForm) {
    struct Case {
        const char* raw;
        const char* shown;
    };
    // Twelve characters without dashes are split 2-3-2-5: US, RC1, 76, 07839. Other lengths come
    // back unchanged, and a space counts as a character: USRC1760 7839 has thirteen. Letters keep
    // their case, and characters are counted, not bytes.
    const Case cases[] = {
        {"USRC17607839", "US-RC1-76-07839"},
        {"US-RC1-76-07839", "US-RC1-76-07839"},
        {"usrc17607839", "us-rc1-76-07839"},
        {"USRC1760783", "USRC1760783"},
        {"USRC1760 7839", "USRC1760 7839"},
        {"US-RC 1760-7839", "US-RC 1760-7839"},
        {"", ""},
        // E with a combining acute accent is one character: twelve in all.
        {"UE\u0301RC17607839", "UE\u0301-RC1-76-07839"},
        {"ÜSRC17607839", "ÜS-RC1-76-07839"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(ISRCHelper::formatISRC(c.raw), c.shown);
    }
}

// The file is created, removed and created again with the same Track and store, so an answer
// remembered from an earlier call would fail.
TEST(TrackRecord, AudioFileExistsAsksTheFileSystemUnderTheCurrentAudioFolder) {
    QTemporaryDir tmp;
    velkor::foundation::SettingsDefaults defaults(tmp.path() + "/settings.ini");
    FileStore store(defaults, tmp.path() + "/Default", [](const std::string&) {});
    Track t = required_track();
    t.audioFileName = "Rock/Album/song.wav";
    EXPECT_FALSE(t.audioFileExists(store));
    // Opening a QFile for writing creates the file but not its folders.
    QDir().mkpath(store.audioDirectory() + "/Rock/Album");
    QFile f(store.audioDirectory() + "/Rock/Album/song.wav");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_TRUE(t.audioFileExists(store));
    ASSERT_TRUE(QFile::remove(f.fileName()));
    EXPECT_FALSE(t.audioFileExists(store));
    // Made again so that the move below has a file to take along.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // It follows the data folder when it moves.
    store.relocateLibrary(tmp.path() + "/Moved");
    EXPECT_TRUE(t.audioFileExists(store));
    // Looks at the disk directly, so the result doesn't rest on the store's own idea of where its
    // folder is.
    EXPECT_TRUE(QFile::exists(tmp.path() + "/Moved/Audio/Rock/Album/song.wav"));
}
