// The stem session document: reading the fixtures a user or another version
// would leave (missing, null, wrong kinds, lower-case ids, escaped slashes,
// unknown members), writing (members and their order, whole seconds, a full
// round trip), the mix rule, the two readouts, stem kinds and the solo plan.
#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>

#include <clocale>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "velkor/stem_sessions/store/stem_breakout.hpp"
#include "velkor/stem_sessions/store/stem_session_models.hpp"

using namespace velkor;
using namespace velkor::stem_sessions;
using namespace velkor::stem_sessions::store;
using Json = nlohmann::json;

namespace stem_session_models_test {

// The id is spelled in upper case, but QUuid parses either case and compares by value, so this
// constant also matches the document read from the lower-case fixture.
const QUuid kSession("6A1C4E52-8B0D-4F7A-9C3E-2D5B7F9A1C40");
const QUuid kStem("0F9E8D7C-6B5A-4938-8271-605F4E3D2C1B");

// The fixture file is parsed once, on the first call, and shared by the tests as a static. The
// open is checked with EXPECT because a gtest ASSERT cannot be used where a value is returned. If
// the file does not open, the text is empty and the parse throws, which fails the calling test
// instead of handing it an empty object.
const Json& fixtures() {
    static const Json all = [] {
        QFile f(QStringLiteral(VELKOR_TEST_DATA_DIR "/documents.json"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return Json::parse(f.readAll().toStdString());
    }();
    return all;
}

// The "Z" at the end makes the result a UTC time. Text that does not parse gives an invalid
// QDateTime without any failure here, so a mistyped literal shows up only in the comparison that
// uses it.
QDateTime utc(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// Each row pairs a fixture name with the check of its decoded document. The checks return void, so
// an ASSERT inside one leaves only that check, and the loop goes on to the date checks and the
// next row.
TEST(StemSessionDocument, ReadingByTable) {
    using Check = std::function<void(const StemSessionDocument&)>;
    // An empty std::function converts to false, and the loop compares that with has_value(). A row
    // using it therefore states that decoding must return an error.
    const auto fails = Check{};
    struct Case {
        const char* fixture;
        Check check;  // empty: the document fails
    } cases[] = {
        {"only id",
         [](const StemSessionDocument& d) {
             // These are the defaults for members that are absent: the session name "Stem
             // Session", no stems, a master gain of 0 and no history. Only the id has no default,
             // as the "no id" row shows.
             EXPECT_EQ(d.id, kSession);
             EXPECT_EQ(d.name, "Stem Session");
             EXPECT_TRUE(d.stems.empty());
             EXPECT_EQ(d.masterGainDB, 0);
             EXPECT_TRUE(d.originOps.empty());
         }},
        {"a stem with only id and fileName",
         [](const StemSessionDocument& d) {
             ASSERT_EQ(d.stems.size(), 1u);
             const SessionStem& s = d.stems[0];
             EXPECT_EQ(s.id, kStem);
             EXPECT_EQ(s.fileName, "6A1C4E52-8B0D-4F7A-9C3E-2D5B7F9A1C40/0f9e8d7c_vocals.wav");
             // Stems have a default name of their own, "Stem", apart from the session's. The
             // optional source track and generation settings stay unset rather than being filled
             // with empty values.
             EXPECT_EQ(s.displayName, "Stem");
             EXPECT_EQ(s.gainDB, 0);
             EXPECT_EQ(s.pan, 0);
             EXPECT_FALSE(s.muted);
             EXPECT_FALSE(s.solo);
             EXPECT_FALSE(s.sourceTrackId);
             EXPECT_FALSE(s.generationParams);
         }},
        {"a stem without fileName among valid ones", fails},
        {"masterGainDB a string", fails},
        {"masterGainDB null",
         [](const StemSessionDocument& d) {
             // A null reads as if the member were absent and gives the default 0, while the string
             // in the row above fails the whole document.
             EXPECT_EQ(d.masterGainDB, 0);
             EXPECT_EQ(d.name, "Stem Session");
             EXPECT_TRUE(d.stems.empty());
         }},
        {"a history entry without detail", fails},
        {"a date with a fraction", fails},
        {"a date without zone", fails},
        {"a bare date", fails},
        {"a date with an offset",
         [](const StemSessionDocument& d) {
             // The offset is applied, so the decoded date is the same instant as 14:05:09 UTC.
             // QDateTime compares instants, which lets the check ignore how the zone was written.
             EXPECT_EQ(d.createdAt, utc("2025-03-01T14:05:09Z"));
             EXPECT_EQ(d.updatedAt, d.createdAt);
         }},
        {"a lower-case id",
         [](const StemSessionDocument& d) {
             EXPECT_EQ(d.id, kSession);
             ASSERT_EQ(d.stems.size(), 1u);
             EXPECT_EQ(d.stems[0].id, kStem);
             // Encoding normalises the ids: whatever case was read, the session, stem and source
             // track ids are written in upper case.
             const Json back = encodeStemSessionDocument(d);
             EXPECT_EQ(back["id"], "6A1C4E52-8B0D-4F7A-9C3E-2D5B7F9A1C40");
             EXPECT_EQ(back["stems"][0]["id"], "0F9E8D7C-6B5A-4938-8271-605F4E3D2C1B");
             EXPECT_EQ(back["stems"][0]["sourceTrackId"], "AA1C4E52-8B0D-4F7A-9C3E-2D5B7F9A1C40");
         }},
        {"an escaped slash",
         [](const StemSessionDocument& d) {
             ASSERT_EQ(d.stems.size(), 1u);
             EXPECT_EQ(d.stems[0].fileName, "Stems/x.wav");
         }},
        {"an id in braces", fails},
        {"no id", fails},
        {"an unknown member",
         [](const StemSessionDocument& d) {
             EXPECT_EQ(d.name, "Kept");
             EXPECT_EQ(d.stems.size(), 1u);
         }},
        {"an integer gain",
         [](const StemSessionDocument& d) {
             // A JSON integer is accepted for a floating-point member. Exact comparison is fine
             // here because -3, 6 and -1 are represented exactly in a double.
             EXPECT_EQ(d.masterGainDB, -3.0);
             ASSERT_EQ(d.stems.size(), 1u);
             EXPECT_EQ(d.stems[0].gainDB, 6.0);
             EXPECT_EQ(d.stems[0].pan, -1.0);
             EXPECT_TRUE(d.stems[0].muted);
             EXPECT_TRUE(d.stems[0].solo);
         }},
        {"muted a number", fails},
        {"generation settings with the library's seconds for a date", fails},
        {"generation settings with an ISO date",
         [](const StemSessionDocument& d) {
             ASSERT_EQ(d.stems.size(), 1u);
             // The optional settings are asserted before they are dereferenced, and so is the
             // timestamp below, because reading an empty optional would be undefined.
             ASSERT_TRUE(d.stems[0].generationParams);
             const auto& g = *d.stems[0].generationParams;
             EXPECT_EQ(g.style, "rap");
             EXPECT_EQ(g.bpm, 92.0);
             ASSERT_TRUE(g.timestamp);
             EXPECT_EQ(g.timestamp->toDateTime(), utc("2026-01-01T00:00:00Z"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        ASSERT_TRUE(fixtures().contains(c.fixture));
        // The clock is read on both sides of the decode. A date the fixture leaves out must lie
        // between the two readings, which checks the default without needing a fixed clock.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const auto d = decodeStemSessionDocument(fixtures()[c.fixture]);
        const QDateTime after = QDateTime::currentDateTimeUtc();
        // Both directions are caught here: a document that should fail but reads, and one that
        // should read but fails. The error is described only when there is one, since error() may
        // not be called on a success.
        ASSERT_EQ(d.has_value(), bool(c.check)) << (d ? "" : d.error().describe());
        // Rows that are meant to fail end here. Their check is empty, and calling an empty
        // std::function throws.
        if (!d) continue;
        c.check(*d);
        // Absent dates are the time of reading.
        if (!fixtures()[c.fixture].contains("createdAt")) {
            EXPECT_GE(d->createdAt, before);
            EXPECT_LE(d->createdAt, after);
        }
        if (!fixtures()[c.fixture].contains("updatedAt")) {
            EXPECT_GE(d->updatedAt, before);
            EXPECT_LE(d->updatedAt, after);
        }
    }
}

TEST(StemSessionDocument, EachMissingDateIsReadOnItsOwn) {
    int calls = 0;
    // Each reading of this clock counts itself and returns one second more than the last. One
    // shared reading would leave calls at 1 and both dates equal; two readings give 00:00:01 for
    // createdAt and 00:00:02 for updatedAt.
    const Now clock = [&] { return utc("2025-01-01T00:00:00Z").addSecs(++calls); };
    const auto d = decodeStemSessionDocument(fixtures()["only id"], {}, clock);
    ASSERT_TRUE(d);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(d->createdAt, utc("2025-01-01T00:00:01Z"));
    EXPECT_EQ(d->updatedAt, utc("2025-01-01T00:00:02Z"));
}

// Gives a value to 31 settings, the number of members the round-trip test expects in the written
// JSON. A setting added to the type needs a value here and a higher count there, or the round trip
// does not exercise it.
library::GenerationParams everySetting() {
    library::GenerationParams g;
    g.bpm = 92.5;
    g.key = "C major";
    g.duration = 180;
    g.variantCount = 2;
    g.model = "base";
    g.lmModel = "lm";
    g.guidanceScale = 7.5;
    g.lyrics = "la la / la";
    g.style = "rap";
    g.timestamp = library::LibraryDate::fromDateTime(utc("2026-03-04T05:06:07Z"));
    g.genre = "Hip hop";
    g.mood = "Calm";
    g.artist = "Nova";
    g.album = "North";
    g.seed = -42;
    g.numInferenceSteps = 60;
    g.lmTemperature = 0.85;
    g.lmCfgScale = 2;
    g.timeSignature = "4/4";
    g.vocalLanguage = "en";
    g.shift = 3;
    g.inferMethod = "ode";
    // A false that is set differs from a setting that is absent. If the writer dropped false
    // values, the written object would have 30 members instead of 31.
    g.useAdg = false;
    g.cfgIntervalStart = 0.1;
    g.cfgIntervalEnd = 0.9;
    g.thinking = true;
    g.lmTopK = 40;
    g.lmTopP = 0.9;
    g.lmRepetitionPenalty = 1.1;
    g.lmNegativePrompt = "noise";
    g.constrainedDecoding = true;
    return g;
}

TEST(StemSessionDocument, WritingMembersOrderAndWholeSeconds) {
    // The initialiser follows the member order of SessionStem: id, file name, display name, gain,
    // muted, solo, pan, source track, generation settings. Muted and solo differ, so swapping the
    // two would show in the text.
    SessionStem bare{kStem, "A/a.wav", "Vocals", -3, true, false, 0.5, std::nullopt, std::nullopt};
    const std::string stemText = encodeSessionStem(bare).dump();
    // The whole text is compared to fix several rules at once: members in alphabetical order,
    // whole gains written as -3.0, "/" left unescaped, and the two unset optionals left out
    // instead of written as null.
    EXPECT_EQ(
        stemText,
        R"({"displayName":"Vocals","fileName":"A/a.wav","gainDB":-3.0,)"
        R"("id":"0F9E8D7C-6B5A-4938-8271-605F4E3D2C1B","muted":true,"pan":0.5,"solo":false})");

    StemSessionDocument d;
    d.id = kSession;
    d.name = "Song";
    // The 999 milliseconds tell cutting from rounding: the written second must stay 09, where
    // rounding would give 10.
    d.createdAt = utc("2025-03-01T14:05:09Z").addMSecs(999);
    d.updatedAt = utc("2025-03-01T14:05:10Z");
    const Json written = encodeStemSessionDocument(d);
    std::vector<std::string> keys;
    for (auto it = written.begin(); it != written.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"createdAt", "id", "masterGainDB", "name",
                                              "originOps", "stems", "updatedAt"}));
    EXPECT_EQ(written["createdAt"], "2025-03-01T14:05:09Z");
    // An empty stem list is still written, as an array, so the member is present in each written
    // document.
    EXPECT_TRUE(written["stems"].is_array());
    const auto back = decodeStemSessionDocument(written);
    ASSERT_TRUE(back);
    // The fraction is gone after reading back, so a document holding milliseconds would not equal
    // its own copy. Tests that compare whole documents use whole seconds for that reason.
    EXPECT_EQ(back->createdAt, utc("2025-03-01T14:05:09Z"));

    // The index text: indented by two, sorted, "/" as it is.
    const std::string index = encodeStemSessionIndex({d});
    // rfind with start position 0 can match only at the beginning, so this is a "starts with"
    // test.
    EXPECT_EQ(index.rfind("[\n  {\n    \"createdAt\": \"2025-03-01T14:05:09Z\",\n", 0), 0u)
        << index;
}

TEST(StemSessionDocument, WriteThenReadGivesTheSameDocument) {
    StemSessionDocument d;
    d.id = kSession;
    d.name = "Song \u2014 Stems";
    d.createdAt = utc("2025-03-01T14:05:09Z");
    d.updatedAt = utc("2025-03-02T08:00:00Z");
    d.masterGainDB = -1.25;
    d.stems.push_back({kStem, "6A1C4E52-8B0D-4F7A-9C3E-2D5B7F9A1C40/0f9e8d7c_x.wav", "Vocals", -3.5,
                       true, true, -0.75, QUuid::createUuid(), everySetting()});
    d.stems.push_back(
        {QUuid::createUuid(), "A/b.wav", "Drums", 0, false, false, 0, std::nullopt, std::nullopt});
    d.originOps.push_back({QUuid::createUuid(), utc("2025-03-01T14:05:09Z"), "created-from-extract",
                           "Extracted vocals from \"Song\""});
    d.originOps.push_back({QUuid::createUuid(), utc("2025-03-01T14:05:10Z"), "added-extracted-stem",
                           "Added \"Vocals\" from a.wav"});

    const Json written = encodeStemSessionDocument(d);
    EXPECT_EQ(written["stems"][0]["generationParams"]["timestamp"], "2026-03-04T05:06:07Z");
    // One member for each value set in everySetting().
    EXPECT_EQ(written["stems"][0]["generationParams"].size(), 31u);
    const auto back = decodeStemSessionDocument(written);
    ASSERT_TRUE(back) << back.error().describe();
    // The comparison covers the whole document, including the order of stems and history, the dash
    // in the name and the quotes in the history details.
    EXPECT_EQ(*back, d);

    // The same document is passed twice on purpose: the index keeps both entries and does not
    // merge equal ids.
    const auto index = decodeStemSessionIndex(encodeStemSessionIndex({d, d}));
    ASSERT_TRUE(index);
    EXPECT_EQ(index->skipped, 0u);
    EXPECT_EQ(index->documents, (std::vector<StemSessionDocument>{d, d}));
}

TEST(StemSessionDocument, TheIndexSkipsBadElementsAndRefusesWhatIsNoList) {
    // Of the four elements only the first is a session: 3 and null are not objects, and the third
    // has no id. They are counted as skipped and the good one is kept.
    const auto mixed = decodeStemSessionIndex(
        R"([{"id":"6A1C4E52-8B0D-4F7A-9C3E-2D5B7F9A1C40"}, 3, {"name":"x"}, null])");
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->documents.size(), 1u);
    EXPECT_EQ(mixed->skipped, 3u);
    // These fail as a whole instead of skipping: an object at the top level, text cut short, and a
    // byte that cannot occur in UTF-8.
    EXPECT_FALSE(decodeStemSessionIndex(R"({"id":"x"})"));
    EXPECT_FALSE(decodeStemSessionIndex("[{"));
    EXPECT_FALSE(decodeStemSessionIndex("[\"\xff\"]"));
}

TEST(StemMix, WhoIsHeard) {
    const auto stem = [](bool muted, bool solo) {
        SessionStem s;
        s.muted = muted;
        s.solo = solo;
        return s;
    };
    struct Case {
        const char* what;
        std::vector<SessionStem> stems;
        // One flag for each stem, in order, telling whether it is silenced in the mix.
        std::vector<bool> silent;
    } cases[] = {
        {"A solo, B neither, C muted and solo",
         {stem(false, true), stem(false, false), stem(true, true)},
         {false, true, true}},
        {"no solo: only the muted",
         {stem(false, false), stem(true, false), stem(false, false)},
         {false, true, false}},
        {"solo never overrides mute", {stem(true, true)}, {true}},
        {"nothing at all", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The solo question is asked once over the whole list and handed to each stem's check.
        // With A soloed, A sounds, B is silent because another stem is soloed, and C is silent
        // because mute wins over its own solo.
        const bool solo = StemMix::hasSolo(c.stems);
        std::vector<bool> silent;
        for (const auto& s : c.stems)
            silent.push_back(StemMix::isEffectivelyMuted(s, solo));
        EXPECT_EQ(silent, c.silent);
    }
}

TEST(StemMix, ReadoutsByTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // At -60 and below, and for NaN, the readout is minus infinity. The sign comes from the value
    // before rounding, so -0.04 reads "-0.0" while an exact 0 has no sign. 2.25 is an exact tie in
    // binary and goes to the even digit, 2.2.
    const std::pair<double, const char*> db[] = {
        {-60, "-\u221E dB"}, {-100, "-\u221E dB"}, {nan, "-\u221E dB"}, {-59.9, "-59.9 dB"},
        {3, "+3.0 dB"},      {0, "0.0 dB"},        {-12, "-12.0 dB"},   {12, "+12.0 dB"},
        {-0.04, "-0.0 dB"},  {0.04, "+0.0 dB"},    {2.25, "+2.2 dB"},   {-7.36, "-7.4 dB"},
    };
    // Pan is shown as a whole percentage, with halves rounded away from the centre: 0.004 is 0.4
    // and reads "C", 0.005 is 0.5 and reads "R1", 0.125 is 12.5 and reads "R13". Values beyond -1
    // and 1 are held at 100.
    const std::pair<double, const char*> pan[] = {
        {-0.25, "L25"}, {0.004, "C"}, {0.005, "R1"}, {1, "R100"},    {-1.5, "L100"},
        {2, "R100"},    {-1, "L100"}, {0, "C"},      {-0.005, "L1"}, {0.125, "R13"},
    };
    const auto check = [&] {
        for (const auto& [v, text] : db)
            EXPECT_EQ(StemMix::formatDB(v), QString::fromUtf8(text)) << v;
        for (const auto& [v, text] : pan)
            EXPECT_EQ(StemMix::formatPan(v), QString::fromUtf8(text)) << v;
    };
    check();
    // A German desktop still reads "." in the readouts.
    const QLocale before;
    // setlocale returns a pointer into storage that a later call may overwrite, so the name is
    // copied into a string before the locale changes.
    const std::string cBefore = std::setlocale(LC_ALL, nullptr);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    check();
    // Both locales belong to the whole process, so they are put back for the tests that run after
    // this one.
    QLocale::setDefault(before);
    std::setlocale(LC_ALL, cBefore.c_str());
}

TEST(StemKindInference, KindsByTable) {
    using K = engine_client::StudioStemKind;
    // Several rows fix which word wins: "Lead Guitar" is vocals, and "Drum Bus Sub" is drums
    // although a "sub" alone reads as bass. Case is ignored. A name without a known word, such as
    // "Sax", gives no kind at all, which is different from K::other.
    const std::pair<const char*, std::optional<K>> names[] = {
        {"Lead Guitar", K::vocals}, {"Drum Bus Sub", K::drums}, {"Bassoon", K::bass},
        {"Synth Bass", K::bass},    {"Instrumental", K::other}, {"Backing Vocals", K::vocals},
        {"Sax", std::nullopt},      {"VOCALS.wav", K::vocals},  {"   ", std::nullopt},
        {"", std::nullopt},         {"808s", K::bass},          {"Hi-Hat", K::drums},
        {"SUBWOOFER", K::bass},     {"Keys & Pads", K::other},
    };
    for (const auto& [name, kind] : names)
        EXPECT_EQ(StemKindInference::kind(QString::fromUtf8(name)), kind) << name;

    SessionStem s;
    s.displayName = "Track 3";
    s.fileName = "6A1C4E52-8B0D-4F7A-9C3E-2D5B7F9A1C40/bass.wav";
    // "Track 3" says nothing about the kind, so the file name decides.
    EXPECT_EQ(StemKindInference::kind(s), K::bass);
    s.displayName = "Drums";
    EXPECT_EQ(StemKindInference::kind(s), K::drums);  // the display name comes first
    s.displayName = "Track 3";
    s.fileName = "A/x.wav";
    EXPECT_EQ(StemKindInference::kind(s), std::nullopt);

    // A stored name is the session's folder, the stem's id prefix and the
    // source's name: only the last reads, whatever digits the ids hold.
    s.id = QUuid("{278087b7-25a1-4d9e-8add-3f16a2de02c0}");
    // The digits are chosen to mislead: the prefix 278087b7 and the folder part 9808 both contain
    // "808", which reads as bass. "Thing" must still give no kind, while "808_Kit" after the same
    // prefix gives bass.
    const std::pair<const char*, std::optional<K>> stored[] = {
        {"92F7786F-F25A-46D9-8ADD-3F16A2DE02C0/278087b7_Thing.wav", std::nullopt},
        {"EEFB0F49-9808-420A-8DD9-9A1EC07A1A68/278087b7_Thing.wav", std::nullopt},
        {"92F7786F-F25A-46D9-8ADD-3F16A2DE02C0/278087b7_808_Kit.wav", K::bass},
        {"92F7786F-F25A-46D9-8ADD-3F16A2DE02C0/278087b7_Lead.wav", K::vocals},
        {"278087b7_Thing.wav", std::nullopt},
        // Another stem's prefix is part of the source's name.
        {"92F7786F-F25A-46D9-8ADD-3F16A2DE02C0/a808aaaa_Thing.wav", K::bass},
    };
    for (const auto& [fileName, kind] : stored) {
        s.fileName = QString::fromUtf8(fileName);
        EXPECT_EQ(StemKindInference::kind(s), kind) << fileName;
    }
}

TEST(StemSoloPlan, ClicksByTable) {
    using Change = StemSoloPlan::Change;
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid(),
                d = QUuid::createUuid();
    // Builds stems A to D with the given solo flags. The other members keep their defaults, since
    // the plan depends on ids and solos and the action name on the display name.
    const auto stems = [&](bool sa, bool sb, bool sc, bool sd) {
        std::vector<SessionStem> out(4);
        const QUuid ids[] = {a, b, c, d};
        const bool solos[] = {sa, sb, sc, sd};
        for (int i = 0; i < 4; ++i) {
            out[i].id = ids[i];
            out[i].solo = solos[i];
            out[i].displayName = QString(QChar('A' + i));
        }
        return out;
    };
    struct Case {
        const char* what;
        std::vector<SessionStem> stems;
        QUuid tapped;
        bool additive;
        // The exact list in its order: the tapped stem comes first when its own solo changes, then
        // the others to switch off in stem order. Tapping C while B and D are soloed gives C on, B
        // off, D off.
        std::vector<Change> changes;
        const char* name;
    } cases[] = {
        {"exclusive on an unsoloed stem, two others soloed",
         stems(false, true, false, true),
         c,
         false,
         {{c, true}, {b, false}, {d, false}},
         "Solo C"},
        {"exclusive on the only soloed",
         stems(false, true, false, false),
         b,
         false,
         {{b, false}},
         "Unsolo B"},
        {"additive on the only soloed",
         stems(false, true, false, false),
         b,
         true,
         {{b, false}},
         "Unsolo B"},
        {"exclusive on one of several soloed: the others off",
         stems(true, true, false, true),
         b,
         false,
         {{a, false}, {d, false}},
         "Unsolo B"},
        {"additive on an unsoloed stem: one toggle",
         stems(true, false, false, false),
         c,
         true,
         {{c, true}},
         "Solo C"},
        {"exclusive with nothing soloed",
         stems(false, false, false, false),
         a,
         false,
         {{a, true}},
         "Solo A"},
        {"an unknown id",
         stems(true, false, false, false),
         QUuid::createUuid(),
         false,
         {},
         "Solo Stem"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // The plan is only computed here and leaves the stems as they are; the store applies it in
        // applySoloPlan.
        const auto changes = StemSoloPlan::changes(k.stems, k.tapped, k.additive);
        EXPECT_EQ(changes, k.changes);
        // With an unknown id no stem matches and this stays empty, which together with an empty
        // plan gives "Solo Stem".
        QString tappedName;
        for (const auto& s : k.stems)
            if (s.id == k.tapped) tappedName = s.displayName;
        EXPECT_EQ(StemSoloPlan::actionName(changes, tappedName), k.name);
    }
}

}  // namespace stem_session_models_test
