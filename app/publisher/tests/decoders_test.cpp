// The records read from the site's replies: fixtures shaped like the back
// end's answers, then the lenient rules case by case.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTimeZone>

#include <fstream>
#include <functional>
#include <sstream>

#include "velkor/publisher/publisher_models.hpp"

using namespace velkor::publisher;
using velkor::foundation::JSONValue;

namespace {

// Reads a whole file from the test data directory. If the text does not decode, the expectation
// names the file and a default value is returned, so the caller goes on to fail on its own checks
// instead of reading an empty optional.
JSONValue fixture(const std::string& name) {
    std::ifstream in(std::string(VELKOR_PUBLISHER_TEST_DATA) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    auto v = JSONValue::decode(text.str());
    EXPECT_TRUE(v.has_value()) << name;
    return v ? *v : JSONValue();
}

// Returns a reference into v, or to one shared empty object when v is of another kind. The value
// passed in must outlive the reference; a temporary lasts only to the end of the full expression.
const JSONObject& object(const JSONValue& v) {
    static const JSONObject none;
    const auto* o = std::get_if<JSONObject>(&v.value);
    return o ? *o : none;
}

// The same arrangement for arrays: a value of another kind reads as an empty array, which the
// callers' size checks then catch.
const JSONValue::Array& array(const JSONValue& v) {
    static const JSONValue::Array none;
    const auto* a = std::get_if<JSONValue::Array>(&v.value);
    return a ? *a : none;
}

// A missing key and a value that is no object both give the shared null, so calls can be nested.
// If "data" were missing, at(at(reply, "data"), "tracks") would give null and array() would turn
// that into an empty list.
const JSONValue& at(const JSONValue& v, const char* key) {
    static const JSONValue null;
    const auto& o = object(v);
    const auto it = o.find(key);
    return it == o.end() ? null : it->second;
}

// Returns a copy because the decoded value is local to this function; a reference from object()
// would dangle once it returned.
JSONObject parsed(const std::string& text) {
    auto v = JSONValue::decode(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v ? object(*v) : JSONObject{};
}

// Recognises an id made up for a record that brought none: groups of 8, 4, 4, 4 and 12 upper-case
// hex digits. The anchors rule out braces or any other text around it, and lower-case digits do
// not match.
bool isFreshId(const std::string& s) {
    static const QRegularExpression uuid(QStringLiteral(
        "^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    return uuid.match(QString::fromStdString(s)).hasMatch();
}

}  // namespace

TEST(CatalogueTrackDecoding, ReadsACamelCaseTrackOfTheCatalogueReply) {
    // The reply stays in a named variable for the whole test because tracks is a reference into
    // it.
    const JSONValue reply = fixture("catalogue_page.json");
    const auto& tracks = array(at(at(reply, "data"), "tracks"));
    // Stops the test when the count is wrong, since tracks[0] would otherwise read past the end.
    ASSERT_EQ(tracks.size(), 3u);
    const CatalogueTrack t = CatalogueTrack::from(object(tracks[0]));
    EXPECT_EQ(t.trackId, "trk_01HX7");
    EXPECT_EQ(t.trackSlug, "night-drive");
    EXPECT_EQ(t.title, "Night Drive");
    EXPECT_EQ(t.genre, "Synthwave");
    EXPECT_EQ(t.artist, "Ada Vale");
    EXPECT_EQ(t.album, "Coastlines");
    // The tempo is kept as text, not as a number, which is what lets a range such as "96-100" in
    // the next test come through whole.
    EXPECT_EQ(t.bpm, "118");
    EXPECT_EQ(t.musicalKey, "A minor");
    EXPECT_DOUBLE_EQ(t.duration, 212.4);
    EXPECT_EQ(t.lyrics, "Streetlights hum");
    EXPECT_EQ(t.studioTrackId, "6F1C2B6E-3D4A-4E6B-9C1D-2A3B4C5D6E7F");
    EXPECT_EQ(t.playCount, 1532);
    EXPECT_DOUBLE_EQ(t.rating, 4.5);
    ASSERT_TRUE(t.publishedAt);
    EXPECT_EQ(*t.publishedAt, QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53, 589), QTimeZone::utc()));
    EXPECT_EQ(t.artistProfileId, "ap_9");
    // The optional ids tell "not given" from an empty text: this track has no parent and gives
    // nullopt, while an unset plain text field such as displayName gives "".
    EXPECT_EQ(t.parentTrackId, std::nullopt);
    EXPECT_EQ(t.audioUrl, "https://cdn.example.net/a/night-drive.m4a");
    EXPECT_EQ(t.pageUrl, "https://velkor.studio/track/night-drive");
    EXPECT_EQ(t.artworkUrl, "https://cdn.example.net/art/night-drive.jpg");
    EXPECT_EQ(t.artworkThumbUrl, "https://cdn.example.net/art/night-drive-thumb.jpg");
    EXPECT_TRUE(t.hasLossless);
    EXPECT_EQ(t.description, "A late drive");
    EXPECT_EQ(t.backstory, "Made on a train");
    EXPECT_EQ(t.backstoryVisibility, "paid");
    EXPECT_EQ(t.subgenre, "Outrun");
    EXPECT_EQ(t.mood, "Wistful");
    EXPECT_DOUBLE_EQ(t.energy, 0.7);
    EXPECT_EQ(t.language, "de");
    EXPECT_FALSE(t.isExplicit);
    EXPECT_EQ(t.tags, "night, drive");
    ASSERT_EQ(t.credits.size(), 1u);
    EXPECT_EQ(t.credits[0].id, QUuid("0B7E5C3A-1F2D-4C6B-8A9E-0D1C2B3A4F5E"))
        << "a credits text in the library's form keeps its ids";
    EXPECT_EQ(t.credits[0].name, "Ada Vale");
    EXPECT_EQ(t.credits[0].role, "Producer");
    EXPECT_EQ(t.credits[0].displayName, "");
    EXPECT_EQ(t.isrc, "QZ-ABC-26-00001");
}

TEST(CatalogueTrackDecoding, ReadsASnakeCaseTrackOfTheCatalogueReply) {
    const JSONValue reply = fixture("catalogue_page.json");
    const CatalogueTrack t = CatalogueTrack::from(object(array(at(at(reply, "data"), "tracks"))[1]));
    EXPECT_EQ(t.trackId, "trk_01HX8");
    EXPECT_EQ(t.trackSlug, "low-tide");
    EXPECT_EQ(t.bpm, "96-100");
    EXPECT_EQ(t.musicalKey, "F# major");
    EXPECT_EQ(t.studioTrackId, "1A2B3C4D-5E6F-4A1B-8C2D-3E4F5A6B7C8D");
    EXPECT_EQ(t.playCount, 7);
    ASSERT_TRUE(t.publishedAt);
    // The time is turned into UTC before the comparison, so the check is on the moment itself,
    // whatever offset the decoded value carries.
    EXPECT_EQ(t.publishedAt->toUTC(), QDateTime(QDate(2026, 4, 1), QTime(16, 0), QTimeZone::utc()));
    EXPECT_EQ(t.artistProfileId, std::nullopt);
    EXPECT_EQ(t.parentTrackId, "trk_01HX7");
    // A missing page address becomes an empty text, whereas the missing profile id above becomes
    // nullopt.
    EXPECT_EQ(t.pageUrl, "");
    EXPECT_EQ(t.artworkThumbUrl, "https://cdn.example.net/art/low-tide-thumb.jpg");
    EXPECT_FALSE(t.hasLossless);
    EXPECT_EQ(t.backstoryVisibility, "private");
    EXPECT_TRUE(t.isExplicit);
    ASSERT_EQ(t.credits.size(), 1u) << "the nameless and the stray element are dropped";
    EXPECT_EQ(t.credits[0].name, "Ben Ora");
    EXPECT_EQ(t.credits[0].role, "Vocals");
    EXPECT_EQ(t.credits[0].displayName, "B. Ora");
    // A credit read from an array element must have an id that is not null, so that entries can be
    // told apart. The value is not compared with a fixed one, as the first track's is.
    EXPECT_FALSE(t.credits[0].id.isNull());
}

TEST(CatalogueTrackDecoding, AnEmptyObjectGivesTheDefaults) {
    const CatalogueTrack t = CatalogueTrack::from({});
    // Starts from a default-constructed track and sets the two fields for which the decoder must
    // supply a value of its own: visibility "public" and language "en".
    CatalogueTrack expected;
    expected.backstoryVisibility = "public";
    expected.language = "en";
    EXPECT_EQ(t, expected);
    // The equality above would still hold if the struct's own defaults changed, because both sides
    // would change together. The texts and numbers are therefore also checked against literal
    // values.
    for (const std::string* text :
         {&t.trackId, &t.trackSlug, &t.title, &t.genre, &t.artist, &t.album, &t.bpm,
          &t.musicalKey, &t.lyrics, &t.studioTrackId, &t.audioUrl, &t.pageUrl, &t.artworkUrl,
          &t.artworkThumbUrl, &t.description, &t.backstory, &t.subgenre, &t.mood, &t.tags,
          &t.isrc})
        EXPECT_EQ(*text, "");
    EXPECT_EQ(t.duration, 0);
    EXPECT_EQ(t.playCount, 0);
    EXPECT_EQ(t.rating, 0);
    EXPECT_EQ(t.energy, 0);
    EXPECT_EQ(t.publishedAt, std::nullopt);
    EXPECT_EQ(t.artistProfileId, std::nullopt);
    EXPECT_EQ(t.parentTrackId, std::nullopt);
    EXPECT_FALSE(t.hasLossless);
    EXPECT_FALSE(t.isExplicit);
    EXPECT_TRUE(t.credits.empty());
}

// Text falls through to the next spelling when the kind is wrong: trackId 12 gives way to track_id
// "trk". For a flag the first key decides even with a useless value: hasLossless "yes" gives false
// although has_lossless is true. For is_explicit the text "true" counts as true, but "TRUE" does
// not.
TEST(CatalogueTrackDecoding, FollowsTheKeyAndKindRules) {
    // The moment that the date cases are measured against. A date needs a time and an offset to be
    // accepted: "2026-03-14" and "2026-03-14T09:26:53" give none, while 10:26:53+01:00 is this
    // same moment.
    const QDateTime utc(QDate(2026, 3, 14), QTime(9, 26, 53), QTimeZone::utc());
    // Numbers lose their fraction toward zero: 120.7 becomes "120", 3.9 becomes 3 and -3.9 becomes
    // -3. One outside the integer range is dropped, not clamped, so 1e300 gives a play count of 0
    // and an empty tempo. So does 9223372036854775807 as a play count, since as a double it is
    // 2^63, one past the largest 64-bit integer.
    struct Case {
        // Dates mix the two key rules. A publishedAt of 5 is passed over for published_at, but the
        // text "yesterday" is taken as the answer and gives no date, even though a good
        // published_at stands beside it.
        const char* json;
        // Credits may be an array or a text holding one. An array element needs a name, so
        // {"role": "Mixing"} is dropped; an entry inside the text form also needs its id. A lone
        // object in place of the array gives no credits.
        std::function<bool(const CatalogueTrack&)> holds;
    } cases[] = {
        {R"({"trackId": 12, "track_id": "trk"})", [](auto& t) { return t.trackId == "trk"; }},
        {R"({"title": 3, "trackSlug": null, "track_slug": "s"})",
         [](auto& t) { return t.title.empty() && t.trackSlug == "s"; }},
        {R"({"hasLossless": "yes", "has_lossless": true})", [](auto& t) { return !t.hasLossless; }},
        {R"({"has_lossless": true})", [](auto& t) { return t.hasLossless; }},
        {R"({"is_explicit": "true"})", [](auto& t) { return t.isExplicit; }},
        {R"({"is_explicit": "TRUE"})", [](auto& t) { return !t.isExplicit; }},
        {R"({"isExplicit": 1, "explicit": true})", [](auto& t) { return !t.isExplicit; }},
        {R"({"isExplicit": null, "is_explicit": "false", "explicit": "true"})",
         [](auto& t) { return !t.isExplicit; }},
        {R"({"explicit": true})", [](auto& t) { return t.isExplicit; }},
        {R"({"bpm": 120.7})", [](auto& t) { return t.bpm == "120"; }},
        {R"({"bpm": -0.5})", [](auto& t) { return t.bpm == "0"; }},
        {R"({"bpm": "about 120"})", [](auto& t) { return t.bpm == "about 120"; }},
        {R"({"bpm": true})", [](auto& t) { return t.bpm.empty(); }},
        {R"({"publishedAt": "2026-03-14"})", [](auto& t) { return !t.publishedAt; }},
        {R"({"publishedAt": "2026-03-14T09:26:53"})", [](auto& t) { return !t.publishedAt; }},
        {R"({"publishedAt": "2026-03-14T09:26:53Z"})",
         [utc](auto& t) { return t.publishedAt == utc; }},
        {R"({"publishedAt": "2026-03-14T09:26:53.250Z"})",
         [utc](auto& t) { return t.publishedAt == utc.addMSecs(250); }},
        {R"({"published_at": "2026-03-14T10:26:53+01:00"})",
         [utc](auto& t) { return t.publishedAt && t.publishedAt->toUTC() == utc; }},
        {R"({"publishedAt": "yesterday", "published_at": "2026-03-14T09:26:53Z"})",
         [](auto& t) { return !t.publishedAt; }},
        {R"({"publishedAt": 5, "published_at": "2026-03-14T09:26:53Z"})",
         [utc](auto& t) { return t.publishedAt == utc; }},
        {R"({"credits": "not json"})", [](auto& t) { return t.credits.empty(); }},
        {R"({"credits": "[{\"name\": \"no id\", \"role\": \"r\"}]"})",
         [](auto& t) { return t.credits.empty(); }},
        {R"({"credits": [{"role": "Mixing"}]})", [](auto& t) { return t.credits.empty(); }},
        {R"({"credits": [{"name": "A", "displayName": "Ay", "display_name": "Bee"}]})",
         [](auto& t) { return t.credits.size() == 1 && t.credits[0].displayName == "Ay"; }},
        {R"({"credits": {"name": "A"}})", [](auto& t) { return t.credits.empty(); }},
        {R"({"playCount": 3.9})", [](auto& t) { return t.playCount == 3; }},
        {R"({"playCount": -3.9})", [](auto& t) { return t.playCount == -3; }},
        {R"({"playCount": "12", "play_count": 4})", [](auto& t) { return t.playCount == 4; }},
        {R"({"playCount": 1e300})", [](auto& t) { return t.playCount == 0; }},
        {R"({"play_count": -1e300})", [](auto& t) { return t.playCount == 0; }},
        {R"({"playCount": 9223372036854775807})", [](auto& t) { return t.playCount == 0; }},
        {R"({"bpm": 1e300})", [](auto& t) { return t.bpm.empty(); }},
        {R"({"artistProfileId": 4, "artist_profile_id": "ap"})",
         [](auto& t) { return t.artistProfileId == "ap"; }},
        {R"({"language": null, "backstoryVisibility": 2})",
         [](auto& t) { return t.language == "en" && t.backstoryVisibility == "public"; }},
    };
    // The case's JSON is printed on failure, because the lambda's result alone would not show
    // which entry of the table went wrong.
    for (const Case& k : cases)
        EXPECT_TRUE(k.holds(CatalogueTrack::from(parsed(k.json)))) << k.json;
}

TEST(DuplicateMatchDecoding, ReadsTheLookupsMatchesSnakeCaseFirst) {
    const JSONValue reply = fixture("fingerprint_lookup.json");
    const auto& matches = array(at(reply, "matches"));
    ASSERT_EQ(matches.size(), 3u);
    // This match gives its id under more than one spelling, and the snake_case one wins. That is
    // the opposite of the track's credits above, where displayName "Ay" beats display_name "Bee".
    EXPECT_EQ(DuplicateMatch::from(object(matches[0])),
              (DuplicateMatch{"trk_snake", "Night Drive", "Ada Vale", 0.93}));
    const DuplicateMatch untitled = DuplicateMatch::from(object(matches[1]));
    EXPECT_EQ(untitled.id, "trk_02");
    EXPECT_EQ(untitled.title, "Unknown");
    const DuplicateMatch bare = DuplicateMatch::from(object(matches[2]));
    // A match that brings no id gets a made-up one, so the record is checked field by field: no
    // fixed expected value could equal it.
    EXPECT_TRUE(isFreshId(bare.id)) << bare.id;
    EXPECT_EQ(bare.title, "Unknown");
    EXPECT_EQ(bare.artist, "");
    EXPECT_EQ(bare.similarity, 0);
    // Two decodes of the same empty object must differ, so the made-up id is new for each record
    // and not a shared placeholder.
    EXPECT_NE(DuplicateMatch::from({}).id, DuplicateMatch::from({}).id);
}

TEST(ArtistProfileDecoding, KeepsOnlyTextLinks) {
    const JSONValue reply = fixture("artist_profiles.json");
    const auto& profiles = array(at(at(reply, "data"), "profiles"));
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(ArtistProfile::from(object(profiles[0])),
              (ArtistProfile{"ap_9", "Ada Vale", "https://adavale.example",
                             {{"bandcamp", "https://adavale.example/bc"}}}));
    EXPECT_EQ(ArtistProfile::from(object(profiles[1])), (ArtistProfile{"ap_10", "Ben Ora", "", {}}));
    // The number under socialLinks is no object and yields no links, and the usable {"a": "b"}
    // under social_links is not looked at. Falling through to it would give a size of 1.
    EXPECT_EQ(ArtistProfile::from(parsed(R"({"socialLinks": 3, "social_links": {"a": "b"}})"))
                  .socialLinks.size(),
              0u)
        << "the first present key decides";
}

TEST(DashboardDecoding, ReadsSalesTransactionsAndPayouts) {
    const JSONValue reply = fixture("creator_sales.json");
    const SalesSummary s = SalesSummary::from(object(reply));
    EXPECT_DOUBLE_EQ(s.totalRevenue, 182.5);
    EXPECT_EQ(s.totalSales, 41);
    // Skipping an element moves the later ones up, so the indexes below count the decoded tracks
    // and not the positions in the reply.
    ASSERT_EQ(s.topTracks.size(), 3u) << "the element that is no object is skipped";
    EXPECT_EQ(s.topTracks[0], (SalesSummary::TopTrack{"trk_01HX7", "Night Drive", 30, 150}));
    EXPECT_EQ(s.topTracks[1].id, "trk_01HX8");
    // Only the id is made up for this entry; its missing sales count reads as 0, and the entry
    // stays in the list.
    EXPECT_TRUE(isFreshId(s.topTracks[2].id));
    EXPECT_EQ(s.topTracks[2].sales, 0);

    const auto& sales = array(at(reply, "transactions"));
    EXPECT_EQ(SaleTransaction::from(object(sales[0])),
              (SaleTransaction{"tx_1", "2026-05-02", "Night Drive", 4.99, "k***@example.net"}));
    // Not compared as a whole, because the made-up id changes from run to run.
    const SaleTransaction second = SaleTransaction::from(object(sales[1]));
    EXPECT_TRUE(isFreshId(second.id));
    EXPECT_EQ(second.trackTitle, "Low Tide");
    EXPECT_EQ(second.buyer, "");

    const auto& payouts = array(at(reply, "payouts"));
    EXPECT_EQ(PayoutRecord::from(object(payouts[0])),
              (PayoutRecord{"po_1", "2026-04-30", 120, "paid"}));
    const PayoutRecord odd = PayoutRecord::from(object(payouts[1]));
    EXPECT_TRUE(isFreshId(odd.id));
    // Numbers are not parsed out of text here, so the amount falls back to 0 and the payout itself
    // is kept.
    EXPECT_EQ(odd.amount, 0) << "a number as text is no number";
}

TEST(DashboardDecoding, ReadsEarningsAndTheCatalogueSummary) {
    // The fixture is a temporary and object() only refers into it, which works because from()
    // returns its own record before the full expression ends.
    const EarningsSummary e = EarningsSummary::from(object(fixture("creator_earnings.json")));
    EXPECT_DOUBLE_EQ(e.totalEarned, 1250.75);
    EXPECT_DOUBLE_EQ(e.thisMonth, 82.1);
    EXPECT_DOUBLE_EQ(e.lastMonth, 64);
    EXPECT_DOUBLE_EQ(e.balance, 310);
    EXPECT_DOUBLE_EQ(e.pendingPayouts, 50);
    ASSERT_EQ(e.chartData.size(), 3u);
    EXPECT_EQ(e.chartData[0], (EarningsSummary::MonthlyEarning{"2026-03", "2026-03", 64}));
    // A month without an id still becomes a chart entry, with a made-up id and an empty month
    // text.
    EXPECT_TRUE(isFreshId(e.chartData[2].id));
    EXPECT_EQ(e.chartData[2].month, "");

    const CatalogSummary c = CatalogSummary::from(object(fixture("creator_catalog.json")));
    EXPECT_EQ(c, (CatalogSummary{12, 3, 0, "complete", "verified"}))
        << "1e300 profiles count as none";
    // A number far below the range gives 0 just as one far above does, so a count never turns into
    // the smallest integer. The snake_case key is read here as well.
    EXPECT_EQ(CatalogSummary::from(parsed(R"({"track_count": -1e300})")).trackCount, 0);
    EXPECT_EQ(SalesSummary::from(parsed(R"({"totalSales": 1e300})")).totalSales, 0);
    // Unlike an empty track, an empty earnings reply needs no values beyond the struct's own
    // defaults, and its chart is empty.
    EXPECT_EQ(EarningsSummary::from({}), EarningsSummary{});
}
