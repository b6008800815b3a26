// Creation, request bodies, the status check, the WAV test and the text helpers.
#include <gtest/gtest.h>

#include "cloud_support.hpp"
#include "velkor/foundation/decimal_text.hpp"

using namespace cloud_test;
using nlohmann::json;

// Only one slash is removed, so "//" keeps its first. The public host is searched for in the whole
// address, not just its host part, so a proxy with that name in its path also gets the completions
// dialect.
TEST(CloudClientCreation, TrimsOneSlashAndPicksTheDialectByHost) {
    struct Case {
        std::string base, trimmed;
        bool native;
    } cases[] = {
        {"https://tasks.example/", "https://tasks.example", true},
        {"https://tasks.example//", "https://tasks.example/", true},
        {"https://tasks.example", "https://tasks.example", true},
        {"https://gen.cloud.test/v1/", "https://gen.cloud.test/v1", false},
        {"https://proxy.example/gen.cloud.test/", "https://proxy.example/gen.cloud.test", false},
    };
    for (const auto& c : cases) {
        // Only the host option is set. The test reads accessors and starts no request, so no
        // scheduler or service is needed.
        VIRIdiziDovevIzuveza client("k", c.base, {.publicHost = "gen.cloud.test"});
        EXPECT_EQ(client.baseURL(), c.trimmed) << c.base;
        EXPECT_EQ(client.useNativeAPI(), c.native) << c.base;
    }
    // No configured host matches nothing, not even an empty substring.
    VIRIdiziDovevIzuveza unset("k", "https://gen.cloud.test", {.publicHost = ""});
    EXPECT_TRUE(unset.useNativeAPI());
}

namespace {
CloudGenerationParams defaults() {
    CloudGenerationParams p;
    p.caption = "warm synth pop";
    p.duration = 30;
    return p;
}
}  // namespace

// Twelve keys are sent whatever the parameters hold, and the rest appear only when their field has
// something to say. The token is one of the conditional keys: an empty key leaves ai_token out
// instead of sending it blank.
TEST(CloudNativeBody, KeepsTwelveKeysAndAddsTheOthersByTheirCondition) {
    auto p = defaults();
    const json bare = p.toNativeRequestBody("");
    EXPECT_EQ(bare.size(), 12u) << bare.dump();
    EXPECT_FALSE(bare.contains("ai_token"));
    EXPECT_FALSE(bare.contains("instrumental"));
    EXPECT_EQ(p.toNativeRequestBody("secret-key")["ai_token"], "secret-key");

    // The duration is clamped to 10 through 600 seconds, both ends included: 5 is raised to 10,
    // 900 is cut to 600, and 45 passes unchanged.
    struct Case {
        int duration, sent;
    } clamps[] = {{5, 10}, {10, 10}, {600, 600}, {900, 600}, {45, 45}};
    for (auto c : clamps) {
        p.duration = c.duration;
        EXPECT_EQ(p.toNativeRequestBody("")["audio_duration"], c.sent) << c.duration;
    }

    // Starts again from the defaults, since the loop left its last duration in p. An empty musical
    // key is still sent as "", because set but empty differs from not set; the other four empty
    // texts are dropped.
    p = defaults();
    p.key = "";
    p.lyrics = "";
    p.model = "";
    p.referenceAudioPath = "";
    p.timeSignature = "";
    const json b = p.toNativeRequestBody("");
    EXPECT_EQ(b.at("key_scale"), "");
    for (const char* k : {"lyrics", "model", "reference_audio_path", "time_signature"})
        EXPECT_FALSE(b.contains(k)) << k;

    p.lyrics = "la la";
    p.bpm = 120;
    p.seed = 7;
    p.shift = 3.0;
    p.lmTopP = 0.8;
    p.vocalLanguage = "en";
    p.timeSignature = "3";
    p.inferMethod = "";
    p.model = "m";
    p.lmModel = "lm";
    p.referenceAudioPath = "/r.wav";
    p.sourceAudioPath = "/s.wav";
    p.repaintStart = 1.5;
    p.repaintEnd = 4.0;
    p.coverStrength = 0.5;
    const json full = p.toNativeRequestBody("");
    EXPECT_FALSE(full.contains("infer_method"));  // empty text stays out
    EXPECT_EQ(full.at("lyrics"), "la la");
    EXPECT_EQ(full.at("bpm"), 120);
    EXPECT_EQ(full.at("lm_model_path"), "lm");
    EXPECT_EQ(full.at("source_audio_path"), "/s.wav");
    EXPECT_EQ(full.at("repaint_start"), 1.5);
    // Fifteen keys join the twelve: the fourteen non-empty fields assigned since "la la", and
    // key_scale, which is present because p.key was set to an empty text earlier. A new
    // conditional key has to be added to this sum.
    EXPECT_EQ(full.size(), 12u + 15u) << full.dump();
}

// This dialect sends only what departs from its defaults, so an untouched request has just the
// model, the message and the duration.
TEST(CloudCompletionsBody, DefaultsGiveThreeKeysAndEachDepartureAddsOne) {
    auto p = defaults();
    const json bare = p.toCompletionsRequestBody();
    EXPECT_EQ(bare, json::parse(R"({"model":"acemusic/acestep-v1.5-turbo",
        "messages":[{"role":"user","content":"warm synth pop"}],"audio_duration":30})"));

    // There is no lyrics field here: the words are appended to the caption in the single user
    // message, after a "Lyrics:" line.
    p.lyrics = "first line\nsecond";
    EXPECT_EQ(p.toCompletionsRequestBody()["messages"][0]["content"],
              "warm synth pop\nLyrics:\nfirst line\nsecond");

    // Each row changes one field and names the key it should add. The lambdas capture nothing, so
    // they convert to the plain function pointer the struct holds.
    struct Case {
        const char* name;
        void (*change)(CloudGenerationParams&);
        const char* key;
        json value;
    } cases[] = {
        {"useFormat", [](CloudGenerationParams& q) { q.useFormat = false; }, "use_format", false},
        {"batch", [](CloudGenerationParams& q) { q.batchSize = 2; }, "batch_size", 2},
        {"steps", [](CloudGenerationParams& q) { q.inferenceSteps = 12; }, "inference_steps", 12},
        {"guidance", [](CloudGenerationParams& q) { q.guidanceScale = 5.0; }, "guidance_scale",
         5.0},
        {"temp", [](CloudGenerationParams& q) { q.lmTemperature = 0.85; }, "lm_temperature", 0.85},
        {"cfg", [](CloudGenerationParams& q) { q.lmCfgScale = 3.0; }, "lm_cfg_scale", 3.0},
        {"sig", [](CloudGenerationParams& q) { q.timeSignature = "3"; }, "time_signature", "3"},
        {"task", [](CloudGenerationParams& q) { q.taskType = "cover"; }, "task_type", "cover"},
        {"instr", [](CloudGenerationParams& q) { q.instrumental = true; }, "instrumental", true},
        {"think", [](CloudGenerationParams& q) { q.thinking = true; }, "thinking", true},
        {"lm", [](CloudGenerationParams& q) { q.lmModel = "lm-1"; }, "lm_model_path", "lm-1"},
        {"key", [](CloudGenerationParams& q) { q.key = ""; }, "key_scale", ""},
    };
    for (const auto& c : cases) {
        auto q = defaults();
        c.change(q);
        const json b = q.toCompletionsRequestBody();
        // Four is the three standing keys plus the new one, so a change that also brought in a
        // second key would fail here.
        EXPECT_EQ(b.size(), 4u) << c.name << " " << b.dump();
        // value() falls back to null when the key is missing, so the row fails with a readable
        // comparison instead of an exception.
        EXPECT_EQ(b.value(c.key, json()), c.value) << c.name;
    }
    // The opposite of the table: fields that are set and still add nothing. A time signature of
    // "4" counts as the default, while the audio format, reference path and cover strength are not
    // carried by this body. The duration is raised from 5 to 10, as in the native dialect.
    auto q = defaults();
    q.timeSignature = "4";
    q.audioFormat = "flac";
    q.referenceAudioPath = "/r.wav";
    q.coverStrength = 0.4;
    q.duration = 5;
    const json b = q.toCompletionsRequestBody();
    EXPECT_EQ(b.size(), 3u) << b.dump();
    EXPECT_EQ(b["audio_duration"], 10);
}

TEST(CloudResponseCheck, MapsStatusesToErrors) {
    // Only 200 through 299 pass, so a plain 300 is an error. For 401 and 403 the body is ignored
    // in favour of a fixed text; other statuses quote at most 200 characters of it. The three-byte
    // body is not valid text and is shown as <binary>; its explicit length keeps the trailing zero
    // byte, which a bare literal would lose.
    struct Case {
        int status;
        std::string body;
        std::optional<std::string> description;
    } cases[] = {
        {200, "x", std::nullopt},
        {299, "", std::nullopt},
        {401, "nope", "Authentication failed: Invalid API key (HTTP 401)"},
        {403, "nope", "Authentication failed: Invalid API key (HTTP 403)"},
        {500, std::string(1000, 'a'), "HTTP 500: " + std::string(200, 'a')},
        {502, std::string("\xff\xfe\x00", 3), "HTTP 502: <binary>"},
        {404, "", "HTTP 404: "},
        {300, "moved", "HTTP 300: moved"},
    };
    for (const auto& c : cases) {
        auto r = VIRIdiziDovevIzuveza::validateHTTPResponse(c.status, c.body);
        // A row without a description expects success, and then there is no error to read.
        if (!c.description) {
            EXPECT_TRUE(r.has_value()) << c.status;
            continue;
        }
        ASSERT_FALSE(r.has_value()) << c.status;
        EXPECT_EQ(r.error().errorDescription(), *c.description) << c.status;
    }
    // Characters, not bytes: a multi-byte body is cut at 200 letters.
    std::string wide;
    for (int i = 0; i < 300; ++i)
        wide += "\xC3\xA9";
    auto r = VIRIdiziDovevIzuveza::validateHTTPResponse(500, wide);
    // Each letter takes two bytes, so 200 letters are the first 400 bytes of the 600. A cut at 200
    // bytes would keep only 100 letters, and a cut at an odd byte would split one.
    EXPECT_EQ(r.error().errorDescription(), "HTTP 500: " + wide.substr(0, 400));
}

// Bytes 0 to 3 must be RIFF and bytes 8 to 11 WAVE; the four size bytes between them are ignored,
// as the row filled with 0xff shows. Twelve bytes are the minimum, so the 11-byte row fails.
// Explicit lengths are needed because a plain literal would end at its first zero byte.
TEST(CloudWavTest, LooksOnlyAtTheTwoTags) {
    struct Case {
        std::string bytes;
        bool wav;
    } cases[] = {
        {std::string("RIFF\0\0\0\0WAV", 11), false},
        {std::string("RIFF\xff\xff\xff\xffWAVE", 12), true},
        {std::string("RIFF\0\0\0\0WAVEfmt ", 16), true},
        {std::string("RIFX\0\0\0\0WAVE", 12), false},
        {"ID3\x03junkjunkjunk", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VIRIdiziDovevIzuveza::isWAVData(c.bytes), c.wav) << c.bytes.size();
}

TEST(CloudErrors, DescriptionsAreTheServiceTexts) {
    EXPECT_EQ(CloudGenerationError::timeout().errorDescription(),
              "Cloud generation timed out (exceeded 11 minutes)");
    EXPECT_EQ(CloudGenerationError::emptyResponse().errorDescription(),
              "Empty response from cloud API");
    EXPECT_EQ(CloudGenerationError::conversionFailed("x").errorDescription(),
              "Audio conversion failed: x");
    EXPECT_EQ(CloudGenerationError::generationFailed("x").errorDescription(),
              "Cloud generation failed: x");
    EXPECT_EQ(CloudGenerationError::invalidResponse("x").errorDescription(), "Invalid response: x");
    // A number without a status gives nullopt instead of a default, which lets a query turn 3 into
    // an error.
    EXPECT_EQ(cloudTaskStatus(3), std::nullopt);
    EXPECT_EQ(cloudTaskStatus(-1), CloudTaskStatus::failed);
}

// Characters outside the alphabet are dropped first, and only then is the length checked. "aG
// Vs*bG8=" has ten characters, but the eight that remain decode to "hello", and "!!!!" shrinks to
// nothing and gives an empty text, not a failure. Padding is strict: at most two "=" and only at
// the end.
TEST(CloudBase64, DecodesAsThePlatformDoes) {
    struct Case {
        std::string in;
        std::optional<std::string> out;
    } cases[] = {
        {"aGVsbG8=", "hello"},
        {"aGVs\nbG8=", "hello"},
        {"aG Vs*bG8=", "hello"},
        {"aGVsbA==", "hell"},
        {"aGVsbG8", std::nullopt},   // not a multiple of 4
        {"aG=sbG8=", std::nullopt},  // "=" inside
        {"aGVsb===", std::nullopt},  // three pads
        {"aGVsbG=8", std::nullopt},  // "=" before a character
        {"", ""},
        {"!!!!", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cloud_detail::decodeBase64(c.in), c.out) << c.in;
}

TEST(CloudText, DoublesMasksAndCuts) {
    // The metadata's numbers are written by the shared formatter.
    EXPECT_EQ(velkor::foundation::decimalWithFraction(30), "30.0");
    // A whole number gains ".0", and other values use the short form, so 0.1 does not expand into
    // its binary digits.
    EXPECT_EQ(velkor::foundation::decimalWithFraction(30.5), "30.5");
    EXPECT_EQ(velkor::foundation::decimalWithFraction(0.1), "0.1");
    EXPECT_EQ(velkor::foundation::decimalWithFraction(-2), "-2.0");
    // Each occurrence is replaced, not just the first. A five-character key is left alone, since
    // masking so short a text could blot out ordinary words, and an empty key must leave the text
    // unchanged because it would match at every position.
    EXPECT_EQ(cloud_detail::maskKey("token sk-123456 twice sk-123456", "sk-123456"),
              "token ••• twice •••");
    EXPECT_EQ(cloud_detail::maskKey("abcde here", "abcde"), "abcde here");
    EXPECT_EQ(cloud_detail::maskKey("nothing", ""), "nothing");
}
