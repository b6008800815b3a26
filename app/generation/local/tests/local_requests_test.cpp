/*
 * Drives the argument and request builders through a real BackendViewModel connected to a scripted
 * double, and checks the JSON lines the double reads and the futures that come back. A test writes
 * a scenario, builds a Rig from it, starts calls with generateForMode or one of the direct
 * functions, and fetches request lines by their index. Time-outs run on a virtual clock, so hours
 * of waiting pass at once. The expected JSON is written out by hand and must be changed together
 * with the parameter sets. The installed memory is a process-wide override, so it has to be in
 * place before a call that reads it.
 */
#include "velkor/generation/local/local_requests.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

#include "backend_rig.hpp"
#include "velkor/engine_client/uuid.hpp"
#include "velkor/foundation/system_memory.hpp"
#include "velkor/library/file_store.hpp"

using namespace velkor;
using namespace velkor::generation;
using namespace velkor::generation::params;
using namespace velkor::generation::local;
using namespace velkor::backend::testing;
using backend::RPCClientError;
using Json = nlohmann::json;
using Mode = StudioGenerationMode;

namespace {

// The 64-bit type matters: 24 * GiB is 25769803776, far beyond a 32-bit integer.
constexpr std::uint64_t GiB = 1024ull * 1024 * 1024;

// The installed memory the requests read, for one test.
struct Memory {
    // The override is global, not tied to a Rig. The destructor clears it and does not restore an
    // earlier one, so two of these must not overlap.
    explicit Memory(std::uint64_t bytes) { foundation::setPhysicalMemoryBytesForTesting(bytes); }
    // Runs also when a failed ASSERT leaves the test early, so a fake memory size does not leak
    // into the next test.
    ~Memory() { foundation::setPhysicalMemoryBytesForTesting(std::nullopt); }
};

// The bridge over the double, running, with its time-outs on a virtual clock.
struct Rig {
    // The member order matters. The view model holds pointers to the clock, the toasts and the
    // downloads and is declared last, so it is destroyed first while they still exist.
    DoubleRig fake;
    QTemporaryDir home;
    foundation::VirtualScheduler clock;
    // Takes the address of the clock, which therefore has to be declared above it.
    foundation::ToastManager toasts{foundation::random_uuid_source(), &clock};
    std::unique_ptr<backend::DownloadManager> downloads;
    LogCapture log;
    std::unique_ptr<BackendViewModel> vm;

    // The scenario holds one rule per line, such as "on generate_cover silent". With start set to
    // false the view model exists but has no client.
    explicit Rig(const std::string& scenario = "", bool start = true) : fake(scenario) {
        downloads = std::make_unique<backend::DownloadManager>(home.path().toStdString(), &clock);
        backend::BackendHost host = backend::BackendHost::system();
        // Answers two names and reports the rest as unset, so variables on the developer's machine
        // cannot change a test. The lambda keeps a pointer to this Rig, which must stay in place
        // as long as the view model lives.
        host.env = [this](std::string_view n) -> std::optional<std::string> {
            if (n == "VELKOR_PYTHON") return fake.python();
            if (n == "VELKOR_PYTHON_PROJECT_DIR") return fixture_package();
            return std::nullopt;
        };
        // A temporary directory as home keeps the tests away from the real user's files.
        host.home = home.path().toStdString();
        vm = std::make_unique<BackendViewModel>(
            BackendViewModel::Seams{host, &clock, &toasts, downloads.get()});
        if (!start) return;
        vm->start({});
        // Starting is asynchronous, and generateForMode refuses at once without a client, so the
        // constructor waits until there is one.
        EXPECT_TRUE(wait_until([&] { return vm->hasClient(); }));
    }
    // The n-th request line as the double read it (0-based).
    Json request(std::size_t n) const {
        // The line arrives from the double some time after the call, so the test waits for more
        // than n lines. If it never comes, the function returns a JSON null and the caller's
        // checks fail, with no read past the end.
        EXPECT_TRUE(wait_until([&] { return fake.input().size() > n; }));
        auto lines = fake.input();
        return lines.size() > n ? Json::parse(lines[n]) : Json();
    }
};

template <class T>
std::expected<T, BackendError> run(BackendCall<T> f) {
    return wait_for(f);
}

RPCClientError::Kind kind_of(const BackendError& e) {
    EXPECT_NE(e.rpc(), nullptr) << e.description();
    return e.rpc() ? e.rpc()->kind : RPCClientError::Kind::serverError;
}

// Holds a space, quotes and a backslash, so a mistake in JSON escaping would change the folder
// that comes out. It has to match kOutJSON.
const std::string kOut = "/data/Audio/staging/S \"1\"/v\\2";

// Every optional value set; float settings off whole numbers so that their
// JSON type shows on the wire.
MusicParameters full(Mode mode) {
    // These values appear again in the kUserFull and kSongFull texts and in the rows of mode_rows,
    // so a change here needs the same change there.
    MusicParameters p;
    p.generationMode = mode;
    p.style = "lofi \"rain\"\n";
    // Together with the duration of 30.9 this tells cutting from rounding: the requests must say
    // 119 and 30, where rounding would give 120 and 31.
    p.bpm = 119.6;
    p.key = "C major";
    p.duration = 30.9;
    p.model = "acestep-v15-turbo";
    // A name the memory-based choice does not return, so a base-model request that wrongly took
    // the user's model would show it.
    p.lmModel = "user-lm";
    p.guidanceScale = 7.5;
    p.lyrics = "[verse]\nla \\ la";
    p.artist = "Ar";
    p.album = "Al";
    p.genre = "Ge";
    p.mood = "Mo";
    p.seed = 42;
    // Below the base model's minimum of 50: user-model requests must send 8 and base-model
    // requests 50.
    p.numInferenceSteps = 8;
    // This value, the scale below it and the time signature differ from the base-model defaults of
    // 0.9, 2.5 and "4", which shows whether a mode took the user's settings or the defaults.
    p.lmTemperature = 0.85;
    p.lmCfgScale = 2.25;
    p.timeSignature = "3";
    p.vocalLanguage = "en";
    p.referenceAudioPath = "/ref/a b.wav";
    p.coverStrength = 0.65;
    p.sourceAudioPath = "/src/base.wav";
    p.repaintStart = 5.5;
    p.repaintEnd = 20.25;
    p.extractStems = {"vocals", "drums"};
    p.legoInstruction = "add bass";
    p.shift = 3.5;
    p.inferMethod = "sde";
    p.useAdg = true;
    p.cfgIntervalStart = 0.05;
    p.cfgIntervalEnd = 0.95;
    p.thinking = false;
    p.lmTopK = 40;
    p.lmTopP = 0.95;
    p.lmRepetitionPenalty = 1.1;
    p.lmNegativePrompt = "noise";
    p.constrainedDecoding = false;
    return p;
}

// No seed, and empty style, key, lyrics, time signature, vocal language and
// artist, album, genre and mood.
MusicParameters bare(Mode mode) {
    // Starts from the full set, so whatever is not cleared below, such as the sampler fields and
    // the audio paths, keeps its value.
    MusicParameters p = full(mode);
    p.style = "";
    p.bpm = 90;
    p.key = "";
    // Longer than a minute, so the 60 second floor has no effect and every mode gets the same
    // time-out.
    p.duration = 240;
    p.lyrics = "";
    p.artist = p.album = p.genre = p.mood = "";
    p.seed.reset();
    // Above the base model's minimum of 50, so it must pass unchanged in base-model requests too.
    p.numInferenceSteps = 64;
    p.timeSignature = "";
    p.vocalLanguage = "";
    return p;
}

Json merged(std::initializer_list<const char*> parts) {
    // Fragments are applied in order, and on a shared key the later one replaces the earlier.
    Json out = Json::object();
    for (const char* part : parts)
        out.update(Json::parse(part));
    return out;
}

// Equal values and the same JSON kind for each key (an integer is not a
// float that happens to be whole).
void expect_same(const Json& got, const Json& want) {
    // This library compares numbers by value across kinds, so 30 equals 30.0 here. The loop below
    // is what tells an integer on the wire from a float.
    EXPECT_EQ(got, want) << "got  " << got.dump() << "\nwant " << want.dump();
    for (auto it = want.begin(); it != want.end(); ++it) {
        // A missing key was already reported by the comparison above, and reading it through a
        // const object is not allowed.
        if (!got.contains(it.key())) continue;
        const Json& g = got[it.key()];
        const bool wantInt = it->is_number_integer();
        EXPECT_EQ(g.is_number_integer(), wantInt) << it.key() << ": " << g.dump();
        // The parser stores non-negative integers as unsigned, so signed and unsigned are treated
        // as one kind before the types are compared.
        EXPECT_EQ(
            g.type() == Json::value_t::number_unsigned ? Json::value_t::number_integer : g.type(),
            it->type() == Json::value_t::number_unsigned ? Json::value_t::number_integer
                                                         : it->type())
            << it.key();
    }
}

// What text-to-music, cover and continuation send from the user's settings, with the optional
// values present.
const char* kUserFull =
    R"({"model":"acestep-v15-turbo","lm_model":"user-lm","guidance_scale":7.5,)"
    R"("num_inference_steps":8,"lm_temperature":0.85,"lm_cfg_scale":2.25,"shift":3.5,)"
    R"("infer_method":"sde","use_adg":true,"cfg_interval_start":0.05,"cfg_interval_end":0.95,)"
    R"("thinking":false,"lm_top_k":40,"lm_top_p":0.95,"lm_repetition_penalty":1.1,)"
    R"("lm_negative_prompt":"noise","constrained_decoding":false,"seed":42,)"
    R"("time_signature":"3","vocal_language":"en"})";
// Seed, time signature and vocal language are missing altogether, since these modes drop them when
// unset or empty.
const char* kUserBare =
    R"({"model":"acestep-v15-turbo","lm_model":"user-lm","guidance_scale":7.5,)"
    R"("num_inference_steps":64,"lm_temperature":0.85,"lm_cfg_scale":2.25,"shift":3.5,)"
    R"("infer_method":"sde","use_adg":true,"cfg_interval_start":0.05,"cfg_interval_end":0.95,)"
    R"("thinking":false,"lm_top_k":40,"lm_top_p":0.95,"lm_repetition_penalty":1.1,)"
    R"("lm_negative_prompt":"noise","constrained_decoding":false})";
// The base model at 16 GiB.
const char* kBaseFull =
    R"({"model":"acestep-v15-base","lm_model":"acestep-5Hz-lm-0.6B","guidance_scale":4.5,)"
    R"("num_inference_steps":50,"lm_temperature":0.9,"lm_cfg_scale":2.5,"seed":42,)"
    R"("time_signature":"4"})";
// The seed is gone, but the time signature remains, because it comes from the base-model defaults
// and not from the cleared parameter. The step count is the user's 64, as it exceeds the minimum.
const char* kBaseBare =
    R"({"model":"acestep-v15-base","lm_model":"acestep-5Hz-lm-0.6B","guidance_scale":4.5,)"
    R"("num_inference_steps":64,"lm_temperature":0.9,"lm_cfg_scale":2.5,"time_signature":"4"})";
// The caption keeps 119.6 while the bpm key holds 119; the two are derived separately from one
// value.
const char* kSongFull =
    R"({"caption":"lofi \"rain\"\n, 119.6 BPM, C major","duration":30,"bpm":119,)"
    R"("key":"C major","lyrics":"[verse]\nla \\ la"})";
// The empty key signature is still sent, but lyrics are absent, which pins the different treatment
// of the two.
const char* kSongBare = R"({"caption":", 90.0 BPM, ","duration":240,"bpm":90,"key":""})";
// A raw literal, so the backslashes seen here are JSON escapes. Parsed, it gives exactly the text
// of kOut.
const char* kOutJSON = R"({"output_dir":"/data/Audio/staging/S \"1\"/v\\2"})";

// One mode with the method it must call and the complete parameters expected from full and from
// bare.
struct ModeRow {
    const char* name;
    Mode mode;
    const char* method;
    Json fullParams;
    Json bareParams;
};

// The rows follow the order of the mode enum, because one test picks a row by the number of the
// mode. A new mode needs its row at the matching position.
std::vector<ModeRow> mode_rows() {
    return {
        {"text to music", Mode::textToMusic, "generate_music",
         merged({kUserFull, kSongFull, kOutJSON,
                 R"({"count":1,"artist":"Ar","album":"Al","genre":"Ge","mood":"Mo"})"}),
         merged({kUserBare, kSongBare, kOutJSON, R"({"count":1})"})},
        {"cover", Mode::cover, "generate_cover",
         merged({kUserFull, kSongFull, kOutJSON,
                 R"({"reference_audio":"/ref/a b.wav","cover_strength":0.65})"}),
         merged({kUserBare, kSongBare, kOutJSON,
                 R"({"reference_audio":"/ref/a b.wav","cover_strength":0.65})"})},
        {"continuation", Mode::continuation, "generate_continuation",
         merged({kUserFull, kSongFull, kOutJSON, R"({"source_audio":"/src/base.wav"})"}),
         merged({kUserBare, kSongBare, kOutJSON, R"({"source_audio":"/src/base.wav"})"})},
        {"repaint", Mode::repaint, "generate_repaint",
         merged(
             {kBaseFull, kSongFull, kOutJSON,
              R"({"source_audio":"/src/base.wav","repainting_start":5.5,"repainting_end":20.25})"}),
         merged(
             {kBaseBare, kSongBare, kOutJSON,
              R"({"source_audio":"/src/base.wav","repainting_start":5.5,"repainting_end":20.25})"})},
        {"extract", Mode::extract, "generate_extract",
         merged({kBaseFull, kOutJSON,
                 R"({"source_audio":"/src/base.wav","instruction":"vocals, drums","caption":"",)"
                 R"("duration":30})"}),
         merged({kBaseBare, kOutJSON,
                 R"({"source_audio":"/src/base.wav","instruction":"vocals, drums","caption":"",)"
                 R"("duration":240})"})},
        {"stem with context", Mode::lego, "generate_lego",
         merged({kBaseFull, kSongFull, kOutJSON,
                 R"({"source_audio":"/src/base.wav","instruction":"add bass"})"}),
         merged({kBaseBare, kSongBare, kOutJSON,
                 R"({"source_audio":"/src/base.wav","instruction":"add bass"})"})},
        {"auto-complete", Mode::autoComplete, "generate_auto_complete",
         merged({kBaseFull, kOutJSON,
                 R"({"source_audio":"/src/base.wav","duration":30,)"
                 R"("caption":"lofi \"rain\"\n, 119.6 BPM, C major"})"}),
         merged({kBaseBare, kOutJSON,
                 R"({"source_audio":"/src/base.wav","duration":240,"caption":", 90.0 BPM, "})"})},
    };
}

// A silent rule leaves requests unanswered, and one rule covers repeated calls: the time-out test
// sends two requests per method with one line each here.
std::string silent_scenario() {
    std::string s;
    for (const auto& r : mode_rows())
        s += std::string("on ") + r.method + " silent\n";
    return s;
}

}  // namespace

// Each mode's method, exactly its keys with their values and JSON kinds, and
// its time-out as the back end meets them: half a second short of the time-out
// the request is still open, at the time-out it fails with `timeout`.
TEST(LocalRequests, EachModeSendsItsKeysAndEndsByItsTimeOut) {
    // 16 GiB selects the smaller language model, which is the one written in kBaseFull and
    // kBaseBare.
    Memory memory(16 * GiB);
    Rig rig(silent_scenario());
    // Counts request lines across all rows, as one Rig serves the whole test and each call adds
    // one line.
    std::size_t n = 0;
    for (const ModeRow& row : mode_rows()) {
        for (bool withAll : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (withAll ? ", all set" : ", none set"));
            const MusicParameters p = withAll ? full(row.mode) : bare(row.mode);
            auto call = generateForMode(*rig.vm, p, kOut);
            // Waits until the double has read the request, so the clock is not moved before it was
            // sent.
            const Json line = rig.request(n++);
            EXPECT_EQ(line.value("method", ""), row.method);
            expect_same(line.value("params", Json()), withAll ? row.fullParams : row.bareParams);
            // 30 s: text-to-music 5,700 s, the others wait for a minute of
            // music, 11,100 s; 240 s: 43,500 s in both.
            const double timeout = withAll ? (row.mode == Mode::textToMusic ? 5700 : 11100) : 43500;
            // Half-second steps keep the virtual clock's sums exact.
            rig.clock.advance(timeout - 0.5);
            // Lets queued events run, so a time-out that fired too early would be seen by the
            // check below and not remain waiting in the event loop.
            QCoreApplication::processEvents();
            EXPECT_FALSE(call.isFinished());
            rig.clock.advance(0.5);
            auto r = run(call);
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(kind_of(r.error()), RPCClientError::Kind::timeout);
        }
    }
}

TEST(LocalRequests, TheBaseModelModesChooseTheLanguageModelByInstalledMemory) {
    struct Case {
        std::uint64_t bytes;
        const char* model;
    };
    // The pair at 24 GiB and one byte less fixes the boundary: exactly 24 GiB already gets the
    // larger model.
    const Case cases[] = {{24 * GiB, "acestep-5Hz-lm-1.7B"},
                          {24 * GiB - 1, "acestep-5Hz-lm-0.6B"},
                          {16 * GiB, "acestep-5Hz-lm-0.6B"}};
    // Only the four modes on the base model are scripted. Their requests stay open, as the test
    // looks at what is sent and not at an answer.
    Rig rig(
        "on generate_repaint silent\non generate_extract silent\non generate_lego silent\n"
        "on generate_auto_complete silent\n");
    std::size_t n = 0;
    // Holds the unanswered calls until the end of the test, so their futures are not dropped while
    // later requests are sent.
    std::vector<BackendCall<GeneratedAudio>> open;
    for (const Case& c : cases) {
        // Scoped to one pass of the loop, so each override is cleared before the next is set. The
        // Rig is shared, which shows that the memory is read per request and not once at the
        // start.
        Memory memory(c.bytes);
        for (Mode mode : {Mode::repaint, Mode::extract, Mode::lego, Mode::autoComplete}) {
            SCOPED_TRACE(std::to_string(c.bytes) + " " + std::string(rawValue(mode)));
            open.push_back(generateForMode(*rig.vm, full(mode), kOut));
            EXPECT_EQ(rig.request(n++)["params"]["lm_model"], c.model);
        }
        EXPECT_EQ(memorySizedLMModel(), c.model);
    }
}

TEST(LocalRequests, TheJobCaptionWritesTheBpmInItsShortestFormWithAFraction) {
    struct Case {
        const char* style;
        double bpm;
        const char* key;
        const char* caption;
    };
    // A whole tempo gains ".0", and the last row shows that nothing is rounded: 0.1 + 0.2 is
    // slightly more than 0.3 as a double, and its shortest exact text has seventeen digits.
    const Case cases[] = {{"lofi", 120, "C major", "lofi, 120.0 BPM, C major"},
                          {"", 90, "", ", 90.0 BPM, "},
                          {"funk", 88.5, "A minor", "funk, 88.5 BPM, A minor"},
                          {"x", 119.6, "", "x, 119.6 BPM, "},
                          {"x", 0.1 + 0.2, "", "x, 0.30000000000000004 BPM, "}};
    for (const Case& c : cases) {
        MusicParameters p;
        p.style = c.style;
        p.bpm = c.bpm;
        p.key = c.key;
        EXPECT_EQ(jobCaption(p), c.caption);
    }
}

// A number that cannot be cut to a whole one is refused before anything is
// built; the back end sees nothing.
TEST(LocalRequests, ADurationOrBpmThatIsNoFiniteNumberFailsBeforeAnythingIsSent) {
    // The last value, 2^63, is finite and is the smallest positive double that no longer fits in
    // 64 bits, so only the range check can refuse it. The message is the same as for NaN.
    const double bad[] = {std::nan(""),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          1e300,
                          -1e300,
                          9223372036854775808.0};
    Rig rig(R"(on generate_extract result {"audio_path":"/o.wav"})");
    for (double v : bad) {
        for (Mode mode : allCases<Mode>()) {
            SCOPED_TRACE(std::to_string(v) + " " + std::string(rawValue(mode)));
            MusicParameters p = full(mode);
            p.duration = v;
            auto r = run(generateForMode(*rig.vm, p, kOut));
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().description(),
                      "Invalid parameters: duration is not a finite number of seconds.");
            // Extract and auto-complete have no bpm key and do not check it, so a bad tempo is no
            // reason for them to refuse.
            const bool sendsBpm = mode != Mode::extract && mode != Mode::autoComplete;
            if (!sendsBpm) continue;
            // Starts again from good values, because the duration is checked first and its error
            // would hide the one for the tempo.
            p = full(mode);
            p.bpm = v;
            r = run(generateForMode(*rig.vm, p, kOut));
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().description(), "Invalid parameters: bpm is not a finite number.");
        }
    }
    // A last good request is the first line the double reads.
    ASSERT_TRUE(run(generateForMode(*rig.vm, full(Mode::extract), kOut)).has_value());
    ASSERT_EQ(rig.fake.input().size(), 1u);
    EXPECT_EQ(Json::parse(rig.fake.input()[0])["method"], "generate_extract");
}

TEST(LocalRequests, TheResultGivesTheFileAndMetadataOfAnyKindOrIsInvalid) {
    struct Case {
        const char* name;
        const char* result;                   // the "next" reply
        std::optional<const char*> metadata;  // as JSON; none: invalid response
    };
    // The first and the seventh row expect the same: absent metadata and a JSON null cannot be
    // told apart by the caller.
    const Case cases[] = {
        {"no metadata", R"({"audio_path":"/o/a b.wav"})", "null"},
        {"object", R"({"audio_path":"/o/a b.wav","metadata":{"bpm":120,"k":[1,"x"]}})",
         R"({"bpm":120,"k":[1,"x"]})"},
        {"array", R"({"audio_path":"/o/a b.wav","metadata":[1,2]})", "[1,2]"},
        {"text", R"({"audio_path":"/o/a b.wav","metadata":"m"})", R"("m")"},
        {"number", R"({"audio_path":"/o/a b.wav","metadata":2.5})", "2.5"},
        {"flag", R"({"audio_path":"/o/a b.wav","metadata":false})", "false"},
        {"null", R"({"audio_path":"/o/a b.wav","metadata":null})", "null"},
        {"path as a number", R"({"audio_path":5,"metadata":{}})", std::nullopt},
        {"no path", R"({"metadata":{}})", std::nullopt},
        {"result not an object", R"("/o/a b.wav")", std::nullopt},
        {"an array result", R"([{"audio_path":"/o/a b.wav"}])", std::nullopt},
        {"no result", "null", std::nullopt},
    };
    // Every mode reads its result the same way.
    for (Mode mode : allCases<Mode>()) {
        if (mode == Mode::textToMusic) continue;  // the bridge's list form, tested with it
        // Uses the mode's number as an index, which relies on the rows being in enum order.
        const std::string method = mode_rows()[std::size_t(mode)].method;
        std::string scenario;
        for (const Case& c : cases)
            scenario += "on " + method + " next " + c.result + "\n";
        // The scenario queues one reply per case, and the replies are used up in order, so the
        // loop below must go through the cases in the same sequence.
        Rig rig(scenario);
        for (const Case& c : cases) {
            SCOPED_TRACE(method + ": " + c.name);
            auto r = run(generateForMode(*rig.vm, full(mode), kOut));
            // No expected metadata marks a reply that must be refused as invalid and not passed on
            // with an empty path.
            if (!c.metadata) {
                ASSERT_FALSE(r.has_value());
                EXPECT_EQ(kind_of(r.error()), RPCClientError::Kind::invalidResponse);
                continue;
            }
            ASSERT_TRUE(r.has_value()) << r.error().description();
            EXPECT_EQ(r->url, QUrl::fromLocalFile("/o/a b.wav"));
            EXPECT_EQ(r->metadata, *JSONValue::decode(*c.metadata));
        }
    }
}

TEST(LocalRequests, TextToMusicAnswersTheFirstFileOfTheBridgesList) {
    // Two replies for two calls: first a list of two files, then an empty list.
    Rig rig(R"(on generate_music next {"variants":[{"audio_path":"/1.wav","metadata":7},)"
            R"({"audio_path":"/2.wav"}]})"
            "\n"
            R"(on generate_music next {"variants":[]})"
            "\n");
    auto r = run(generateForMode(*rig.vm, full(Mode::textToMusic), kOut));
    ASSERT_TRUE(r.has_value()) << r.error().description();
    EXPECT_EQ(r->url, QUrl::fromLocalFile("/1.wav"));
    // The integer 7 in the reply is compared as the double 7.0. It belongs to the first file; the
    // second has no metadata, so a mix-up would show.
    EXPECT_EQ(r->metadata, JSONValue(7.0));
    r = run(generateForMode(*rig.vm, full(Mode::textToMusic), kOut));
    ASSERT_FALSE(r.has_value());
    // An empty list is a well-formed reply, but there is no file to hand over.
    EXPECT_EQ(kind_of(r.error()), RPCClientError::Kind::invalidResponse);
}

TEST(LocalRequests, AnErrorReplyPassesThroughUnchanged) {
    std::string scenario;
    for (const auto& row : mode_rows())
        scenario += std::string("on ") + row.method +
                    R"( error {"code":-32000,"message":"out of memory","data":{"gb":3}})" + "\n";
    // Each method has its own error rule, so one Rig can serve every mode.
    Rig rig(scenario);
    for (Mode mode : allCases<Mode>()) {
        SCOPED_TRACE(std::string(rawValue(mode)));
        auto r = run(generateForMode(*rig.vm, full(mode), kOut));
        ASSERT_FALSE(r.has_value());
        // An ASSERT and not an EXPECT, because the next lines read a payload that only matters for
        // this kind of error.
        ASSERT_EQ(kind_of(r.error()), RPCClientError::Kind::serverError);
        EXPECT_EQ(r.error().rpc()->payload.code, -32000);
        EXPECT_EQ(r.error().rpc()->payload.message, "out of memory");
        EXPECT_EQ(r.error().rpc()->payload.data, JSONValue::decode(R"({"gb":3})").value());
    }
}

TEST(LocalRequests, WithoutABackEndEveryRequestFailsAtOnceAndNothingIsSent) {
    // Not started, so the view model has no client from the first call on.
    Rig rig("", false);
    std::vector<BackendCall<GeneratedAudio>> calls;
    for (Mode mode : allCases<Mode>())
        calls.push_back(generateForMode(*rig.vm, full(mode), kOut));
    // Even a request that would be refused for its bpm says the back end is down.
    MusicParameters badBpm = full(Mode::cover);
    badBpm.bpm = std::nan("");
    calls.push_back(generateForMode(*rig.vm, badBpm, kOut));
    const MusicParameters p = full(Mode::cover);
    // These functions skip the check in generateForMode, and must still give the same error from
    // the bridge. The arguments can be unpacked directly because the values of full pass both
    // number checks.
    calls.push_back(generateCover(*rig.vm, *coverArguments(p, kOut)));
    calls.push_back(generateContinuation(*rig.vm, *continuationArguments(p, kOut)));
    calls.push_back(generateRepaint(*rig.vm, *repaintArguments(p, kOut)));
    calls.push_back(generateExtract(*rig.vm, *extractArguments(p, kOut)));
    calls.push_back(generateAutoComplete(*rig.vm, *autoCompleteArguments(p, kOut)));
    for (auto& f : calls) {
        // Refusals from generateForMode are finished from the start, but the direct calls may need
        // the event loop, so each future is awaited before its result is read.
        ASSERT_TRUE(wait_until([&] { return f.isFinished(); }));
        auto r = f.result();
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(kind_of(r.error()), RPCClientError::Kind::processNotRunning);
        EXPECT_EQ(r.error().description(), RPCClientError::notRunning().description());
    }
    // Checked after every call has finished, so a late request could not slip past.
    EXPECT_TRUE(rig.fake.input().empty());
    EXPECT_EQ(rig.fake.rpcRuns(), 0);
}

// The pending request is dropped by the bridge; the caller reads a
// cancellation and a later request is answered normally.
TEST(LocalRequests, ACancelledRequestReadsAsCancelled) {
    std::string scenario;
    for (const auto& row : mode_rows())
        scenario += std::string("on ") + row.method + " hold\n";
    Rig rig(scenario);
    std::size_t n = 0;
    for (Mode mode : allCases<Mode>()) {
        SCOPED_TRACE(std::string(rawValue(mode)));
        auto call = generateForMode(*rig.vm, full(mode), kOut);
        // Waits for the request to reach the double, so the cancellation hits one that is already
        // under way.
        rig.request(n++);
        call.cancel();
        // A separate request to the double that must be answered although the one before it was
        // dropped, which shows that the connection still works.
        auto released = rig.vm->call("__release", std::nullopt, 60);
        ASSERT_TRUE(wait_until([&] { return released.isFinished(); }));
        // The release is a request line too, so the index moves past it before the next mode.
        ++n;
        ASSERT_TRUE(wait_until([&] { return call.isFinished(); }));
        EXPECT_TRUE(call.isCanceled());
    }
}

TEST(LocalRequests, RepaintWithoutFolderOrLanguageModelUsesTheLibrarysAndTheMemorySizedOnes) {
    // Above the 24 GiB boundary, so the expected fallback is the larger model and differs from the
    // one used in the other request tests.
    Memory memory(32 * GiB);
    Rig rig("on generate_repaint silent\n");
    RepaintArguments a = *repaintArguments(full(Mode::repaint), kOut);
    // The builder filled in both optionals. Clearing them here is what brings the fallbacks of
    // generateRepaint and repaintRequest into play.
    a.outputDir.reset();
    a.lmModel.reset();
    auto call = generateRepaint(*rig.vm, a);
    const Json params = rig.request(0)["params"];
    EXPECT_EQ(params["output_dir"], library::FileStore::shared().audioDirectory().toStdString());
    EXPECT_EQ(params["lm_model"], "acestep-5Hz-lm-1.7B");
}

TEST(LocalRequests, ARepaintWithoutFolderAnsweredAfterALibraryMoveNamesTheFileInTheFolderInForce) {
    // Written by the engine after the move at the place it was told (none: the
    // file it wrote at once went over with the folder).
    for (const char* late : {static_cast<const char*>(nullptr), "RIFF written late"}) {
        SCOPED_TRACE(late ? "written late" : "carried");
        // The hold rule keeps the answer back until the release call, which leaves time to move
        // the library while the request is open.
        Rig rig("on generate_repaint wav\non generate_repaint hold\n");
        RepaintArguments a = *repaintArguments(full(Mode::repaint), kOut);
        // Without a folder the library's is told to the engine and remembered; with kOut in place
        // the answer's path would not be refiled.
        a.outputDir.reset();
        // Set up before the call, because generateRepaint reads the library folder when it sends.
        LibraryMovedUnderCall library("generate_repaint.wav", rig.home.path() + "/Moved");
        auto call = generateRepaint(*rig.vm, a);
        // The order is the point of the test: call, move, release. The request names the old
        // folder, and by the time the answer arrives another one is in force.
        ASSERT_TRUE(library.move(rig.fake, late));
        auto release = rig.vm->call("__release", std::nullopt, 30);
        const auto answer = run(call);
        ASSERT_TRUE(answer) << answer.error().description();
        EXPECT_EQ(answer->url, QUrl::fromLocalFile(library.filed()));
        // In the late case the file must hold the text written after the move; otherwise it must
        // hold the bytes written before it.
        EXPECT_EQ(library.bytes(library.filed()), late ? QByteArray(late) : library.written);
        // The old audio folder must be gone, even when the engine wrote into it after the move.
        EXPECT_FALSE(QFileInfo::exists(library.home + "/Audio"));
    }
}
