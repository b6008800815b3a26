// What one publish sends, as whole parameter sets: each key present exactly
// when its value is, texts as the site reads them; the credits' encoding and
// the ISRC left to attach afterwards.

#include <gtest/gtest.h>

#include <QTimeZone>

#include <cmath>
#include <functional>
#include <limits>

#include <nlohmann/json.hpp>

#include "velkor/library/track_json.hpp"
#include "velkor/publisher/publisher_store.hpp"

using namespace velkor::publisher;
using velkor::foundation::JSONValue;
namespace library = velkor::library;

namespace {

// Written in lower case and braces here, while the expected studio_track_id is the same id in
// upper case without braces, so each comparison also pins that conversion.
const QUuid kTrack("{0f8fad5b-d9cb-469f-a165-70867728950e}");

// A candidate holding nothing optional, and what it sends.
PublishCandidate bareCandidate() {
    PublishCandidate c;
    c.id = kTrack;
    // The candidate and its source track carry one id, so studio_track_id reads the same whichever
    // of the two it is taken from.
    c.sourceTrack.id = kTrack;
    c.title = "Night Drive";
    c.duration = 180;
    // Language and visibility are set empty here and neither has a key in the bare set: an empty
    // text counts as no value.
    c.language = "";
    c.backstoryVisibility = "";
    c.requestISRC = false;
    return c;
}
// The m4a path is the one file given, and it is sent twice: as m4a_path and as stream_path.
PublisherStore::PublishInputs bareInputs() {
    PublisherStore::PublishInputs in;
    in.keycloakId = "kc-ada";
    in.m4aPath = "/conv/a.m4a";
    return in;
}
// Numbers and flags travel as texts, so 180 is sent as "180.0" and explicit as "false". In these
// cases request_isrc alone is a real boolean.
JSONObject bareSent() {
    return {
        {"m4a_path", "/conv/a.m4a"}, {"keycloak_id", "kc-ada"},
        {"title", "Night Drive"},    {"studio_track_id", "0F8FAD5B-D9CB-469F-A165-70867728950E"},
        {"duration", "180.0"},       {"stream_path", "/conv/a.m4a"},
        {"explicit", "false"}};
}

}  // namespace

// Each case changes a fresh bare pair and names only the difference it makes: the expected set is
// the bare one with its added keys written over it and its removed keys taken out. Whole sets are
// compared, so a key too many fails as surely as a missing one.
TEST(PublishParameters, EachKeyIsSentExactlyWhenItsValueIs) {
    struct Case {
        const char* what;
        std::function<void(PublishCandidate&, PublisherStore::PublishInputs&)> set;
        JSONObject added;  // beside the bare set
        // The default lets cases that remove nothing leave this out.
        std::vector<std::string> removed = {};
    };
    // Credit ids are expected in lower case, unlike studio_track_id. The credits case captures
    // this by reference, so it has to be declared before the table and outlive it.
    library::Credit ada{QUuid("{11111111-2222-3333-4444-555555555555}"), "Ada", "producer",
                        "Ada V"};
    const Case cases[] = {
        {"nothing optional", [](auto&, auto&) {}, {}},
        {"an ISRC of spaces goes as it is, and asks for none",
         [](auto& c, auto&) {
             // Two spaces are not empty, so the text goes out untrimmed and counts as an ISRC:
             // request_isrc is left out although it was asked for.
             c.isrc = "  ";
             c.requestISRC = true;
         },
         {{"isrc", "  "}}},
        {"no ISRC, and one asked for",
         [](auto& c, auto&) { c.requestISRC = true; },
         {{"request_isrc", true}}},
        {"duration 0, bpm 0, explicit",
         [](auto& c, auto&) {
             // Zero is a value, not an absence: both numbers are still sent, the duration with a
             // fraction and the bpm without.
             c.duration = 0;
             c.bpm = 0.0;
             c.isExplicit = true;
         },
         {{"duration", "0.0"}, {"bpm", "0"}, {"explicit", "true"}}},
        {"the bpm's whole part", [](auto& c, auto&) { c.bpm = 120.7; }, {{"bpm", "120"}}},
        {"a negative bpm is cut towards zero",
         [](auto& c, auto&) { c.bpm = -3.9; },
         {{"bpm", "-3"}}},
        {"a bpm 64 bits cannot hold is not sent", [](auto& c, auto&) { c.bpm = 1e19; }, {}},
        {"an endless bpm is not sent",
         [](auto& c, auto&) { c.bpm = std::numeric_limits<double>::infinity(); },
         {}},
        {"a bpm with no value is not sent", [](auto& c, auto&) { c.bpm = std::nan(""); }, {}},
        {"energy's shortest text", [](auto& c, auto&) { c.energy = 0.7; }, {{"energy", "0.7"}}},
        {"a whole energy with its fraction",
         [](auto& c, auto&) { c.energy = 1.0; },
         {{"energy", "1.0"}}},
        {"an empty credit list is not sent", [](auto& c, auto&) { c.credits = {}; }, {}},
        {"credits",
         [&](auto& c, auto&) { c.credits = {ada}; },
         {{"credits", nlohmann::json::array({{{"id", "11111111-2222-3333-4444-555555555555"},
                                              {"name", "Ada"},
                                              {"role", "producer"},
                                              {"displayName", "Ada V"}}})
                          .dump()}}},
        {"the candidate's profile first",
         [](auto& c, auto& in) {
             // Both profiles are set, so the case shows which one wins and not merely that one is
             // sent.
             c.artistProfileId = "p-own";
             in.selectedProfileId = "p-sel";
         },
         {{"artist_profile_id", "p-own"}}},
        {"else the store's selection",
         [](auto&, auto& in) { in.selectedProfileId = "p-sel"; },
         {{"artist_profile_id", "p-sel"}}},
        {"an empty profile is not sent",
         [](auto& c, auto& in) {
             // An empty profile of the candidate's own still hides the selection: there is no fall
             // back to "p-sel", and the empty text is then dropped, so no profile is sent.
             c.artistProfileId = "";
             in.selectedProfileId = "p-sel";
         },
         {}},
        {"the token only when held",
         [](auto&, auto& in) { in.accessToken = "acc-1"; },
         {{"access_token", "acc-1"}}},
        {"an empty token is not sent", [](auto&, auto& in) { in.accessToken = ""; }, {}},
        {"a schedule in UTC",
         [](auto& c, auto&) {
             // Berlin is one hour ahead of UTC on 1 March, so 19:00 becomes 18:00, and the 250
             // milliseconds are dropped from the text.
             c.scheduledAt =
                 QDateTime(QDate(2025, 3, 1), QTime(19, 0, 0, 250), QTimeZone("Europe/Berlin"));
         },
         {{"scheduled_at", "2025-03-01T18:00:00Z"}}},
        {"the found pieces",
         [](auto&, auto& in) {
             // Two keys do not follow their field names: flacPath is sent as audio_path and
             // m4aLowPath as stream_low_path.
             in.fingerprint = "AQAAfp";
             in.artworkPath = "/art/a.jpg";
             in.albumArtworkPath = "/art/b.jpg";
             in.lyricsLrc = "[00:01.00]la";
             in.flacPath = "/conv/a.flac";
             in.m4aLowPath = "/conv/a-low.m4a";
         },
         {{"fingerprint", "AQAAfp"},
          {"artwork_path", "/art/a.jpg"},
          {"album_artwork_path", "/art/b.jpg"},
          {"lyrics_lrc", "[00:01.00]la"},
          {"audio_path", "/conv/a.flac"},
          {"stream_low_path", "/conv/a-low.m4a"}}},
        {"empty found pieces are not sent",
         [](auto&, auto& in) {
             in.fingerprint = "";
             in.artworkPath = "";
             in.lyricsLrc = "";
         },
         {}},
        {"no stream file: the m4a path still goes",
         [](auto&, auto& in) { in.m4aPath = ""; },
         {{"m4a_path", ""}},
         {"stream_path"}},
        {"the candidate's texts",
         [](auto& c, auto&) {
             c.artist = "Ada";
             c.genre = "Synthwave";
             c.album = "Blue";
             c.musicalKey = "A minor";
             c.lyrics = "la la";
             c.parentTrackId = "t-parent";
             c.description = "d";
             c.backstory = "b";
             c.backstoryVisibility = "paid";
             c.subgenre = "s";
             c.mood = "m";
             c.language = "de";
             c.tags = "x,y";
         },
         {{"artist", "Ada"},
          {"genre", "Synthwave"},
          {"album", "Blue"},
          {"musical_key", "A minor"},
          {"lyrics", "la la"},
          {"parent_track_id", "t-parent"},
          {"description", "d"},
          {"backstory", "b"},
          {"backstory_visibility", "paid"},
          {"subgenre", "s"},
          {"mood", "m"},
          {"language", "de"},
          {"tags", "x,y"}}},
        {"texts of spaces are texts",
         [](auto& c, auto&) {
             // Only emptiness drops a text: the single space is sent unchanged, the empty key is
             // not.
             c.artist = " ";
             c.musicalKey = "";
         },
         {{"artist", " "}}},
    };
    for (const Case& k : cases) {
        PublishCandidate c = bareCandidate();
        PublisherStore::PublishInputs in = bareInputs();
        k.set(c, in);
        JSONObject want = bareSent();
        // Assignment replaces a bare value where the key exists, so a case's duration "0.0" takes
        // the place of "180.0".
        for (const auto& [key, value] : k.added)
            want[key] = value;
        for (const auto& key : k.removed)
            want.erase(key);
        // Comparing encodings makes the type count as well: a boolean true and the text "true"
        // encode differently.
        EXPECT_EQ(JSONValue(PublisherStore::publishParameters(c, in)).encode(),
                  JSONValue(want).encode())
            << k.what;
    }
}

TEST(PublishParameters, GenerationDataIsTheLibrarysOwnCompactEncoding) {
    PublishCandidate c = bareCandidate();
    library::GenerationParams g;
    g.style = "warm pads";
    // The parameters are read from the source track; the candidate itself is given none.
    c.sourceTrack.generationParams = g;
    const JSONObject sent = PublisherStore::publishParameters(c, bareInputs());
    ASSERT_TRUE(sent.contains("generation_params"));
    // std::get throws unless the value is a text, so this also pins that the parameters travel as
    // JSON inside a string and not as a nested object.
    const std::string text = std::get<std::string>(sent.at("generation_params").value);
    EXPECT_EQ(text, library::encodeGenerationParams(g).dump());
    // Parsing and dumping again without indentation gives the compact form, so extra whitespace in
    // the text would show as a difference.
    EXPECT_EQ(text, nlohmann::json::parse(text).dump()) << "compact";
    EXPECT_EQ(nlohmann::json::parse(text).at("style"), "warm pads");
}

// Both sides are judged without their surrounding whitespace: " GBABC2500001\n" is attached
// trimmed, and a returned "  " counts as none. A returned code stops the follow-up even when it
// differs from the candidate's.
TEST(PublishParameters, TheIsrcToAttachOnlyWhenTheSiteReturnedNone) {
    struct Case {
        std::string candidate;
        std::optional<std::string> returned;
        std::optional<std::string> attach;
    };
    const Case cases[] = {
        {"", std::nullopt, std::nullopt},
        {"   \n", std::nullopt, std::nullopt},
        {" GBABC2500001\n", std::nullopt, "GBABC2500001"},
        {"GBABC2500001", "  ", "GBABC2500001"},
        {"GBABC2500001", "GBXYZ2500009", std::nullopt},
        {"GBABC2500001", "GBABC2500001", std::nullopt},
    };
    for (const Case& k : cases)
        EXPECT_EQ(PublisherStore::isrcNeedingFollowUp(k.candidate, k.returned), k.attach)
            << "'" << k.candidate << "' / " << k.returned.value_or("<none>");
}
