/*
 * Checks the music parameter record from several sides: its defaults, its reading from and writing
 * to JSON, its validation sentences, its duration text and the raw values of the enumerations
 * behind it. The default language model depends on installed memory, so tests that look at it
 * first set a pretended size through MemoryIs. Stored records come from files in the test data
 * directory or from inline JSON. Errors are compared as complete strings, so rewording a message
 * or changing how a path is built shows up here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "velkor/foundation/json_read.hpp"
#include "velkor/foundation/system_memory.hpp"
#include "velkor/generation/params/music_parameters.hpp"

using namespace velkor::generation::params;
using velkor::foundation::setPhysicalMemoryBytesForTesting;

namespace {

// The machine's memory as the language-model default sees it, for one test.
struct MemoryIs {
    // The override is global to the process. The destructor clears it even when an ASSERT leaves
    // the test early, but it does not bring back an earlier override, so two of these should not
    // be nested.
    explicit MemoryIs(std::uint64_t bytes) { setPhysicalMemoryBytesForTesting(bytes); }
    ~MemoryIs() { setPhysicalMemoryBytesForTesting(std::nullopt); }
};

// The ULL suffix makes the product 64 bits wide, which the multiples below need: 24 GiB does not
// fit in 32 bits.
constexpr std::uint64_t kGiB = 1024ULL * 1024 * 1024;

// Uses EXPECT because ASSERT can only return from a void function. On a failed read the test is
// marked as failed and the caller goes on with a null JSON value, not with an empty result being
// dereferenced.
nlohmann::json fixture(const std::string& name) {
    std::ifstream in(std::string(VELKOR_TEST_DATA_DIR) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    auto j = velkor::foundation::read_json(text.str());
    EXPECT_TRUE(j.has_value()) << name;
    return j ? *j : nlohmann::json();
}

}  // namespace

TEST(MusicParametersDefaults, ANewRecordHoldsTheDocumentedValues) {
    // Must stand before the record, which takes its language model from the memory size while it
    // is being constructed.
    MemoryIs mem(16 * kGiB);
    const MusicParameters p;
    EXPECT_EQ(p.bpm, 88.0);
    // The escapes are the UTF-8 bytes of the flat sign. The size is counted in bytes: one for E,
    // three for the sign, one for the space and five for "minor" make 10.
    EXPECT_EQ(p.key, "E\xE2\x99\xAD minor");
    EXPECT_EQ(p.key.size(), 10u);
    EXPECT_EQ(p.duration, 60.0);
    EXPECT_EQ(p.style, "Aggressive battle rap");
    EXPECT_EQ(p.variantCount, 1);
    EXPECT_EQ(p.model, "acestep-v15-turbo");
    EXPECT_EQ(p.lmModel, "acestep-5Hz-lm-0.6B");
    EXPECT_EQ(p.guidanceScale, 4.5);
    for (const auto* s :
         {&p.lyrics, &p.artist, &p.album, &p.genre, &p.mood, &p.contentType, &p.topic,
          &p.vocalLanguage, &p.referenceAudioPath, &p.sourceAudioPath, &p.legoInstruction})
        EXPECT_TRUE(s->empty());
    EXPECT_TRUE(p.topicTags.empty());
    EXPECT_TRUE(p.extractStems.empty());
    EXPECT_FALSE(p.seed.has_value());
    EXPECT_EQ(p.numInferenceSteps, 8);
    EXPECT_EQ(p.lmTemperature, 0.9);
    EXPECT_EQ(p.lmCfgScale, 2.5);
    EXPECT_EQ(p.timeSignature, "4");
    EXPECT_EQ(p.generationMode, StudioGenerationMode::textToMusic);
    EXPECT_EQ(p.coverStrength, 0.5);
    EXPECT_EQ(p.repaintStart, 0.0);
    // Not a real position: validation lets -1 stand for the end of the track, whatever the start
    // is.
    EXPECT_EQ(p.repaintEnd, -1.0);
    EXPECT_EQ(p.shift, 3.0);
    EXPECT_EQ(p.inferMethod, "ode");
    EXPECT_FALSE(p.useAdg);
    EXPECT_EQ(p.cfgIntervalStart, 0.0);
    EXPECT_EQ(p.cfgIntervalEnd, 1.0);
    EXPECT_TRUE(p.thinking);
    EXPECT_EQ(p.lmTopK, 0);
    EXPECT_EQ(p.lmTopP, 0.9);
    EXPECT_EQ(p.lmRepetitionPenalty, 1.0);
    EXPECT_EQ(p.lmNegativePrompt, "NO USER INPUT");
    EXPECT_TRUE(p.constrainedDecoding);
}

TEST(MusicParametersDefaults, TheLanguageModelFollowsInstalledMemory) {
    struct Case {
        std::uint64_t bytes;
        const char* model;
    };
    // The limit is inclusive: exactly 24 GiB selects the 1.7B model, and one byte less selects the
    // 0.6B one. The 16 and 64 GiB cases sit well to either side of it.
    for (const Case c :
         {Case{24 * kGiB, "acestep-5Hz-lm-1.7B"}, Case{24 * kGiB - 1, "acestep-5Hz-lm-0.6B"},
          Case{16 * kGiB, "acestep-5Hz-lm-0.6B"}, Case{64 * kGiB, "acestep-5Hz-lm-1.7B"}}) {
        // Lives for one pass of the loop and has to cover both the construction and the decoding,
        // since each asks for the memory size on its own.
        MemoryIs mem(c.bytes);
        EXPECT_EQ(MusicParameters{}.lmModel, c.model) << c.bytes;
        // A stored record without the key takes the default of the machine reading it.
        auto read = decodeMusicParameters(fixture("style_only.json"));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->lmModel, c.model) << c.bytes;
    }
    // 24 * 1,073,741,824, spelled out so that the constant is checked against a fixed number and
    // not against the same formula.
    EXPECT_EQ(kLargeLMMemoryBytes, 25'769'803'776ULL);
}

TEST(MusicParametersReading, StoredFilesReadAsTheirTableSays) {
    MemoryIs mem(16 * kGiB);
    {
        // No key is required here, unlike in a session: an empty object gives the same record as
        // default construction.
        auto p = decodeMusicParameters(nlohmann::json::object());
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(*p, MusicParameters{});
    }
    {
        // A null seed counts as no seed, and on writing the key is dropped, so null does not come
        // back out.
        auto p = decodeMusicParameters(fixture("seed_null.json"));
        ASSERT_TRUE(p.has_value());
        EXPECT_FALSE(p->seed.has_value());
        EXPECT_EQ(p->bpm, 100.0);  // an integer in a double field
        EXPECT_FALSE(encodeMusicParameters(*p).contains("seed"));
    }
    {
        // The stored word "complete" belongs to the continuation case, while autoComplete is
        // stored as "auto_complete". Raw values cannot be derived from the enumerator names.
        auto p = decodeMusicParameters(nlohmann::json{{"generationMode", "complete"}});
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->generationMode, StudioGenerationMode::continuation);
    }
    {
        // A number written with a decimal point still passes for an integer as long as its
        // fraction is zero; 1.5 as a seed is refused further down.
        auto p = decodeMusicParameters(nlohmann::json::parse(R"({"variantCount": 2.0})"));
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->variantCount, 2);
    }
    {
        // The lowest 64-bit value has to survive exactly. A detour through double would hide
        // errors near the other end of the range, where neighbouring integers share one double.
        auto p = decodeMusicParameters(
            nlohmann::json::parse(R"({"seed": -9223372036854775808, "lmTopK": 5.0})"));
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->seed, std::numeric_limits<std::int64_t>::min());
        EXPECT_EQ(p->lmTopK, 5);
    }
    {
        // The model names are kept as text, so a name without an enumeration case survives reading
        // and writing even though fromRaw finds nothing for it. Unknown keys are treated
        // differently: futureKnob is dropped.
        auto p = decodeMusicParameters(fixture("unknown_model.json"));
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->model, "acestep-v99");
        EXPECT_FALSE(fromRaw<ACEStepModel>(p->model).has_value());
        const auto written = encodeMusicParameters(*p);
        EXPECT_EQ(written["model"], "acestep-v99");
        EXPECT_EQ(written["lmModel"], "acestep-5Hz-lm-99B");
        EXPECT_FALSE(written.contains("futureKnob"));
        // Going through text checks the form that would be stored, and gives the decoder a plain
        // json value in place of the ordered one.
        auto again = decodeMusicParameters(nlohmann::json::parse(written.dump()));
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(*again, *p);
    }
}

TEST(MusicParametersReading, AWrongTypeFailsTheWholeRecordNamingTheKey) {
    struct Case {
        const char* file;
        const char* error;
    };
    // Each message is the key's path, a colon and the reason. When the record itself is not an
    // object there is no path, so only the reason remains. The "continuation" case shows that an
    // enumerator's name is not accepted where its raw value "complete" is expected.
    for (const Case c : {
             Case{"bad_bpm_text.json", "bpm: expected a number"},
             Case{"bad_variant_fraction.json", "variantCount: expected an integer"},
             Case{"bad_mode_name.json", "generationMode: unknown generation mode \"continuation\""},
             Case{"bad_seed_too_big.json", "seed: expected an integer"},
             Case{"bad_not_object.json", "expected an object"},
             Case{"bad_tag_type.json", "topicTags[1]: expected a string"},
         }) {
        auto p = decodeMusicParameters(fixture(c.file));
        ASSERT_FALSE(p.has_value()) << c.file;
        EXPECT_EQ(p.error().describe(), c.error) << c.file;
    }
    struct Inline {
        const char* json;
        const char* error;
    };
    // 9.3e18 is a whole number but lies above the 64-bit maximum of about 9.22e18, so it is
    // refused and not clamped. Nothing is coerced either: "5" is not a number, 1 is not a boolean,
    // and a single string is not a list of one.
    for (const Inline c : {
             Inline{R"({"seed": "5"})", "seed: expected an integer"},
             Inline{R"({"seed": 9.3e18})", "seed: expected an integer"},
             Inline{R"({"useAdg": 1})", "useAdg: expected a boolean"},
             Inline{R"({"style": 3})", "style: expected a string"},
             Inline{R"({"extractStems": "vocals"})", "extractStems: expected an array of strings"},
             Inline{R"({"generationMode": 2})", "generationMode: expected a string"},
         }) {
        auto p = decodeMusicParameters(nlohmann::json::parse(c.json));
        ASSERT_FALSE(p.has_value()) << c.json;
        EXPECT_EQ(p.error().describe(), c.error) << c.json;
    }
    // Inside a session the key's path comes first.
    auto p = decodeMusicParameters(nlohmann::json::parse(R"({"seed": 1.5})"), "parameters");
    ASSERT_FALSE(p.has_value());
    EXPECT_EQ(p.error().describe(), "parameters.seed: expected an integer");
}

TEST(MusicParametersWriting, AllKeysInFieldOrderAndAFullRecordRoundTrips) {
    auto p = decodeMusicParameters(fixture("every_key.json"));
    ASSERT_TRUE(p.has_value()) << p.error().describe();
    // Checks a few values that differ from the defaults, to show that the fixture was really read
    // before its round trip is trusted to prove something.
    EXPECT_EQ(p->generationMode, StudioGenerationMode::repaint);
    EXPECT_EQ(p->seed, 424242);
    EXPECT_EQ(p->extractStems, (std::vector<std::string>{"vocals", "drums"}));
    const auto written = encodeMusicParameters(*p);
    // Gathered by iterating, because lookup by name would not show the order. Comparing the whole
    // list also catches a missing or an extra key.
    std::vector<std::string> keys;
    for (auto it = written.begin(); it != written.end(); ++it)
        keys.push_back(it.key());
    // The seed is listed because this fixture sets one; a record without a seed writes one key
    // fewer.
    const std::vector<std::string> order{"bpm",
                                         "key",
                                         "duration",
                                         "style",
                                         "variantCount",
                                         "model",
                                         "lmModel",
                                         "guidanceScale",
                                         "lyrics",
                                         "artist",
                                         "album",
                                         "genre",
                                         "mood",
                                         "contentType",
                                         "topic",
                                         "topicTags",
                                         "seed",
                                         "numInferenceSteps",
                                         "lmTemperature",
                                         "lmCfgScale",
                                         "timeSignature",
                                         "vocalLanguage",
                                         "generationMode",
                                         "referenceAudioPath",
                                         "coverStrength",
                                         "sourceAudioPath",
                                         "repaintStart",
                                         "repaintEnd",
                                         "extractStems",
                                         "legoInstruction",
                                         "shift",
                                         "inferMethod",
                                         "useAdg",
                                         "cfgIntervalStart",
                                         "cfgIntervalEnd",
                                         "thinking",
                                         "lmTopK",
                                         "lmTopP",
                                         "lmRepetitionPenalty",
                                         "lmNegativePrompt",
                                         "constrainedDecoding"};
    EXPECT_EQ(keys, order);
    EXPECT_EQ(written["generationMode"], "repaint");
    auto back = decodeMusicParameters(nlohmann::json::parse(written.dump()));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, *p);
    // Every field takes part in equality.
    MusicParameters other = *p;
    // This is the last key in the order above, so a comparison that stopped early would miss the
    // change.
    other.constrainedDecoding = !other.constrainedDecoding;
    EXPECT_NE(other, *p);
}

// Each case starts from a default record, which is valid, and changes only what its rule needs.
// Where two rules are broken at once, the expected sentence fixes which one is checked first.
TEST(MusicParametersValidation, TheFirstBrokenRuleGivesItsSentence) {
    using M = StudioGenerationMode;
    struct Case {
        const char* name;
        std::function<void(MusicParameters&)> set;
        // Empty means that the record passes.
        std::optional<std::string> error;
    };
    const std::string style = "Please enter a style description before generating.";
    const std::vector<Case> cases{
        {"default", [](MusicParameters&) {}, std::nullopt},
        {"blank style", [](MusicParameters& p) { p.style = "  \n\t \r\n"; }, style},
        {"no-break spaces", [](MusicParameters& p) { p.style = "\xC2\xA0\xE3\x80\x80"; }, style},
        {"extract with blank style",
         [](MusicParameters& p) {
             // Extract mode does not ask for a style: this blank one passes because a source and a
             // stem are given.
             p.generationMode = M::extract;
             p.style = " \n ";
             p.sourceAudioPath = "/a.wav";
             p.extractStems = {"vocals"};
         },
         std::nullopt},
        {"extract without stems",
         [](MusicParameters& p) {
             // The source is set so that the check gets as far as the stems. The next case lacks
             // both and gets the source sentence, so the source is checked before the stems.
             p.generationMode = M::extract;
             p.sourceAudioPath = "/a.wav";
         },
         "Please choose at least one stem to extract."},
        {"extract without source", [](MusicParameters& p) { p.generationMode = M::extract; },
         "Please select a source audio file for extract mode."},
        {"lego empty style and source",
         [](MusicParameters& p) {
             // Style and source are both missing, and the style sentence wins: in this mode the
             // style is checked first.
             p.generationMode = M::lego;
             p.style = "";
         },
         style},
        {"lego without source", [](MusicParameters& p) { p.generationMode = M::lego; },
         "Please select a source audio file for Lego mode. Lego generates a new stem that fits "
         "this track."},
        {"lego instruction of spaces",
         [](MusicParameters& p) {
             // With style and source in order, the instruction is what remains. Spaces and line
             // breaks alone count as empty.
             p.generationMode = M::lego;
             p.sourceAudioPath = "/a.wav";
             p.legoInstruction = "   \n";
         },
         "Please say what stem to generate (for example: bass, guitar, sax lead)."},
        {"cover without reference", [](MusicParameters& p) { p.generationMode = M::cover; },
         "Please select a reference audio file for cover/style transfer mode."},
        {"continuation without source",
         [](MusicParameters& p) { p.generationMode = M::continuation; },
         "Please select a source audio file for continuation mode."},
        {"source of one space passes",
         [](MusicParameters& p) {
             // The source path is not trimmed, unlike the style and the instruction: a single
             // space counts as a chosen file.
             p.generationMode = M::continuation;
             p.sourceAudioPath = " ";
         },
         std::nullopt},
        {"auto-complete without source",
         [](MusicParameters& p) { p.generationMode = M::autoComplete; },
         "Please select a source audio file for auto-complete mode."},
        {"repaint without source", [](MusicParameters& p) { p.generationMode = M::repaint; },
         "Please select a source audio file for repaint mode."},
        {"repaint end equals start",
         [](MusicParameters& p) {
             // The end must lie strictly after the start: 10 to 10 fails, while 10 to 10.5 in the
             // next case passes.
             p.generationMode = M::repaint;
             p.sourceAudioPath = "/a.wav";
             p.repaintStart = 10;
             p.repaintEnd = 10;
         },
         "Repaint end must be after the start time, or set to the end of the track."},
        {"repaint end after start",
         [](MusicParameters& p) {
             p.generationMode = M::repaint;
             p.sourceAudioPath = "/a.wav";
             p.repaintStart = 10;
             p.repaintEnd = 10.5;
         },
         std::nullopt},
        {"repaint to the end",
         [](MusicParameters& p) {
             // -1 is smaller than the start of 500 and still passes, because it stands for the end
             // of the track and is not compared.
             p.generationMode = M::repaint;
             p.sourceAudioPath = "/a.wav";
             p.repaintStart = 500;
             p.repaintEnd = -1;
         },
         std::nullopt},
        {"repaint end zero",
         [](MusicParameters& p) {
             // The start keeps its default of 0, so this is an empty range. Zero is an ordinary
             // position, not another way of saying "to the end".
             p.generationMode = M::repaint;
             p.sourceAudioPath = "/a.wav";
             p.repaintEnd = 0;
         },
         "Repaint end must be after the start time, or set to the end of the track."},
    };
    for (const auto& c : cases) {
        MusicParameters p;
        c.set(p);
        // Copied after the change and before the check, to show that validation leaves the record
        // alone and does not, for instance, trim the style in place.
        const MusicParameters before = p;
        EXPECT_EQ(p.generationValidationError(), c.error) << c.name;
        EXPECT_EQ(p, before) << c.name;
    }
}

TEST(MusicParametersDuration, MinutesAndTwoDigitSeconds) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Fractions are cut, not rounded: 125.9 is two minutes and 5.9 seconds, hence "2:05". Minutes
    // do not roll over into hours, so 3600 gives "60:00". NaN, infinity and 1e300 have no integer
    // equivalent, and converting them would be undefined behaviour, so they show dashes.
    for (const Case c :
         {Case{60, "1:00"}, Case{125.9, "2:05"}, Case{0, "0:00"}, Case{3600, "60:00"},
          Case{std::nan(""), "--:--"}, Case{std::numeric_limits<double>::infinity(), "--:--"},
          Case{1e300, "--:--"}, Case{9.5, "0:09"}}) {
        MusicParameters p;
        p.duration = c.seconds;
        EXPECT_EQ(p.durationFormatted(), c.text) << c.seconds;
    }
}

TEST(GenerationEnumerations, RawValuesAreExactAndOrdered) {
    // Matching is exact: a change of case, an added dot or a leading space finds no case.
    EXPECT_EQ(fromRaw<ACEStepModel>("acestep-v15-sft"), ACEStepModel::sft);
    EXPECT_FALSE(fromRaw<ACEStepModel>("ACESTEP-V15-SFT").has_value());
    EXPECT_FALSE(fromRaw<ACEStepModel>("acestep-v1.5-turbo").has_value());
    EXPECT_FALSE(fromRaw<ACEStepModel>(" acestep-v15-sft").has_value());
    EXPECT_EQ(fromRaw<StudioGenerationMode>("auto_complete"), StudioGenerationMode::autoComplete);
    EXPECT_EQ(fromRaw<LMModel>("acestep-5Hz-lm-4B"), LMModel::large);

    // The picker offers six of the seven models. turboRL is left out of the list but remains a
    // case of the enumeration. The size is asserted first, because front() on an empty list is
    // undefined.
    const auto picker = availableModels();
    ASSERT_EQ(picker.size(), 6u);
    EXPECT_EQ(std::find(picker.begin(), picker.end(), ACEStepModel::turboRL), picker.end());
    EXPECT_EQ(picker.front(), ACEStepModel::turbo);

    // Compared as a list, so the order of the cases is fixed along with their spelling.
    const auto modes = allCases<StudioGenerationMode>();
    std::vector<std::string> raws;
    for (auto m : modes)
        raws.emplace_back(rawValue(m));
    EXPECT_EQ(raws, (std::vector<std::string>{"text2music", "cover", "complete", "repaint",
                                              "extract", "lego", "auto_complete"}));
    EXPECT_EQ(allCases<ACEStepModel>().size(), 7u);
    EXPECT_EQ(allCases<LMModel>().size(), 3u);
    // Every case reads back from its own raw value.
    for (auto m : allCases<ACEStepModel>())
        EXPECT_EQ(fromRaw<ACEStepModel>(rawValue(m)), m);
    for (auto m : allCases<LMModel>())
        EXPECT_EQ(fromRaw<LMModel>(rawValue(m)), m);
    for (auto m : modes)
        EXPECT_EQ(fromRaw<StudioGenerationMode>(rawValue(m)), m);
    // The hash is expected to be that of the raw text, not of the enumerator's number.
    EXPECT_EQ(std::hash<ACEStepModel>{}(ACEStepModel::base),
              std::hash<std::string_view>{}("acestep-v15-base"));
}
