/*
 * Drives BackendViewModel against a scripted double of the Python back end and checks both ends of
 * a call: the request the double read, and the value or error that the returned future ends with.
 * A test writes a scenario of `on <method> ...` lines and gives it to a CallRig, which starts the
 * view model and waits for its client; the calls must then follow the order in which the scenario
 * queues its answers. Time-outs run on a virtual clock, so a wait of hours passes at once, and
 * only when a test advances it. Replies come from another process, so results are awaited through
 * wait_for or wait_until before they are compared. The chat tests also watch the state shown to
 * the user: thinking flag, partial reply, last reply and log.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include <nlohmann/json.hpp>

#include <regex>

#include "backend_rig.hpp"
#include "velkor/backend/backend_view_model.hpp"
#include "velkor/engine_client/uuid.hpp"
#include "velkor/library/file_store.hpp"

using namespace velkor;
using namespace velkor::backend;
using namespace velkor::backend::testing;
using Object = JSONValue::Object;

namespace {

// Text that doesn't decode marks the test as failed, but the function still returns a default
// JSONValue so that the caller can go on. EXPECT is needed here because googletest's ASSERT macros
// work only in functions that return void.
JSONValue json(const std::string& text) {
    auto v = JSONValue::decode(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v.value_or(JSONValue());
}

// Turns a string into a JSON literal, surrounding quotes and escapes included, so that it can be
// spliced into hand-written JSON: a"b becomes "a\"b". A path with a backslash or a quote would
// otherwise break the expected text.
std::string quoted(const std::string& s) {
    return nlohmann::json(s).dump();
}

// Asks the shared store for its folder at the time of the call. This is the output_dir that the
// tests expect when a request names no folder of its own.
std::string audio_folder() {
    return library::FileStore::shared().audioDirectory().toStdString();
}

// The view model over the double, running, with time-outs on a virtual clock.
struct CallRig {
    // The order of these members matters. The view model gets plain pointers to the clock, the
    // toasts and the download manager, and its environment lookup reads the double; being declared
    // last, it is destroyed first, while the things it points to still exist. For the same reason
    // the clock comes before the toasts, which take its address.
    DoubleRig fake;
    QTemporaryDir home;
    foundation::VirtualScheduler clock;
    foundation::ToastManager toasts{foundation::random_uuid_source(), &clock};
    std::unique_ptr<DownloadManager> downloads;
    LogCapture log;
    std::unique_ptr<BackendViewModel> vm;

    // `python`: the interpreter to run instead of the double.
    // `timers`: the scheduler the view model and its client use (the clock by default).
    explicit CallRig(const std::string& scenario = "", bool start = true,
                     std::optional<std::string> python = std::nullopt,
                     foundation::Scheduler* timers = nullptr)
        : fake(scenario) {
        downloads = std::make_unique<DownloadManager>(home.path().toStdString(), &clock);
        BackendHost host = BackendHost::system();
        // The lookup answers two variables and reports the others as unset, so settings on the
        // machine that runs the tests can't change the outcome. It captures `this`, which means a
        // rig has to stay where it was built: a moved or copied one would leave the lookup reading
        // the old object.
        host.env = [this, python](std::string_view n) -> std::optional<std::string> {
            if (n == "VELKOR_PYTHON") return python.value_or(fake.python());
            if (n == "VELKOR_PYTHON_PROJECT_DIR") return fixture_package();
            return std::nullopt;
        };
        // The home is a temporary folder, so the host does not point at the user's real one.
        host.home = home.path().toStdString();
        vm = std::make_unique<BackendViewModel>(
            BackendViewModel::Seams{host, timers ? timers : &clock, &toasts, downloads.get()});
        // With `start` false the view model is built but has no client, the state in which calls
        // end with processNotRunning.
        if (!start) return;
        vm->start({});
        // Waiting here matters: a call made before the client exists would fail as "not running"
        // instead of reaching the double.
        EXPECT_TRUE(wait_until([&] { return vm->hasClient(); }));
    }
    // The method and parameters of the n-th request the double read (0-based).
    std::pair<std::string, std::optional<JSONValue>> request(std::size_t n) {
        // The double reads its input in another process, so line n may not be there yet. Index n
        // needs at least n + 1 lines: for n = 0 the wait ends at the first one.
        EXPECT_TRUE(wait_until([&] { return fake.input().size() > n; }));
        auto lines = fake.input();
        // The failed expectation above does not leave the function, so this guard keeps `lines[n]`
        // within bounds. The empty method name it returns then fails the caller's comparison too.
        if (lines.size() <= n) return {};
        auto j = nlohmann::json::parse(lines[n]);
        // Stays empty when the request has no `params` member at all, which callers tell apart
        // from an empty object.
        std::optional<JSONValue> params;
        // Goes through text to get from nlohmann's type to JSONValue, so that sent and expected
        // parameters are compared in the same type, without regard to member order.
        if (j.contains("params")) params = json(j["params"].dump());
        return {j.value("method", ""), params};
    }
};

// Takes futures whose error is a BackendError and deduces T from them. exportStems has another
// error type, so the tests pass its future to wait_for directly.
template <class T>
std::expected<T, BackendError> run(QFuture<std::expected<T, BackendError>> f) {
    return wait_for(f);
}

// Expects the error to wrap an RPC client error. If it doesn't, the test is marked as failed and
// serverError is returned as a filler, so the null pointer is never dereferenced.
RPCClientError::Kind kind_of(const BackendError& e) {
    EXPECT_NE(e.rpc(), nullptr) << e.description();
    return e.rpc() ? e.rpc()->kind : RPCClientError::Kind::serverError;
}

// A started call, seen from outside its type.
struct Started {
    // The two functions hide the result type, which lets calls with different results share one
    // table or vector. `error` gives nullopt when the call succeeded.
    std::function<bool()> finished;
    std::function<std::optional<BackendError>()> error;
};
// The lambdas keep copies of the QFuture. Copies share one result, so the caller's temporary may
// go away while the call is still running.
template <class T>
Started started(QFuture<T> f) {
    return {[f] { return f.isFinished(); },
            [f]() -> std::optional<BackendError> {
                // result() blocks until there is one, without turning the event loop, so ask
                // `finished` first. On a call that is still waiting this line would hang the test.
                auto r = f.result();
                if (r) return std::nullopt;
                return r.error();
            }};
}
// As a non-template, this overload is preferred to the template above for the future that
// exportStems returns, whose error type can't be converted there.
Started started(QFuture<StemExportResult> f) {
    return {[f] { return f.isFinished(); },
            [f]() -> std::optional<BackendError> {
                auto r = f.result();
                // A time-out can be recognised only by its sentence, so the kind is rebuilt from a
                // comparison with the text that timedOut() gives.
                if (r) return std::nullopt;
                // The separator's error keeps only the description.
                if (r.error().description == RPCClientError::timedOut().description())
                    return BackendError(RPCClientError::timedOut());
                // Any other text is reported as an invalid response, whatever really happened. A
                // test interested in another failure has to read the description itself, as the
                // one without a client does.
                return BackendError(RPCClientError::invalid());
            }};
}

// Fills in the two identifiers and leaves the optional members unset, so a request built from it
// alone sends just track_id and keycloak_id.
PublishedTrackUpdate track_update(const char* track, const char* user) {
    PublishedTrackUpdate u;
    u.trackId = track;
    u.keycloakId = user;
    return u;
}
// Album, genre and prompt stay unset; the table of calls below covers them separately.
ArtworkRequest artwork(const char* track, const char* title, const char* artist) {
    ArtworkRequest q;
    q.trackId = track;
    q.title = title;
    q.artist = artist;
    return q;
}
// Bitrate and metadata stay unset, so they are not part of the request.
ExportTrackRequest export_request(const char* from, const char* to, const char* format) {
    ExportTrackRequest q;
    q.filePath = from;
    q.outputPath = to;
    q.format = format;
    return q;
}

// Sets the twenty members that are sent with every music request; kMusicAlways holds the same
// twenty as JSON. The two must be changed together, or the comparison of sent parameters fails.
GenerateMusicRequest music_request() {
    GenerateMusicRequest q;
    // The quotes and the newline make sure that the text is escaped on its way out and arrives
    // unchanged.
    q.caption = "lofi \"rain\"\n";
    q.duration = 60;
    q.count = 2;
    q.model = "acestep-v15-turbo";
    q.lmModel = "acestep-5Hz-lm-0.6B";
    q.guidanceScale = 4.5;
    q.numInferenceSteps = 8;
    q.lmTemperature = 0.9;
    q.lmCfgScale = 2.5;
    q.shift = 3;
    q.inferMethod = "ode";
    q.useAdg = false;
    q.cfgIntervalStart = 0;
    q.cfgIntervalEnd = 1;
    q.thinking = true;
    q.lmTopK = 0;
    q.lmTopP = 0.9;
    q.lmRepetitionPenalty = 1;
    // An empty negative prompt still goes out as "", unlike an empty artist or time signature,
    // which are dropped.
    q.lmNegativePrompt = "";
    q.constrainedDecoding = true;
    return q;
}

// Holds members without the enclosing braces, so that a row can add its own before closing the
// object. In these raw strings \" and \n are JSON escapes, and they decode to the quote and
// newline that music_request() puts into its caption.
const char* kMusicAlways =
    R"("caption":"lofi \"rain\"\n","duration":60,"count":2,"model":"acestep-v15-turbo",)"
    R"("lm_model":"acestep-5Hz-lm-0.6B","guidance_scale":4.5,"num_inference_steps":8,)"
    R"("lm_temperature":0.9,"lm_cfg_scale":2.5,"shift":3,"infer_method":"ode","use_adg":false,)"
    R"("cfg_interval_start":0,"cfg_interval_end":1,"thinking":true,"lm_top_k":0,"lm_top_p":0.9,)"
    R"("lm_repetition_penalty":1,"lm_negative_prompt":"","constrained_decoding":true)";

// The duration is a parameter because the time-out of the call depends on it. Lyrics, bpm, key,
// seed, time signature and folder are left for the row that tests them.
GenerateLegoRequest lego_request(int64_t duration) {
    GenerateLegoRequest q;
    q.sourceAudioPath = "/music/base.wav";
    q.instruction = "add drums";
    q.caption = "funk";
    q.duration = duration;
    q.model = "m";
    q.lmModel = "lm";
    q.guidanceScale = 7;
    q.numInferenceSteps = 8;
    q.lmTemperature = 0.5;
    q.lmCfgScale = 2;
    return q;
}

// The JSON counterpart of lego_request(), again without braces; both have to be kept in step.
std::string lego_always(int64_t duration) {
    return R"("source_audio":"/music/base.wav","instruction":"add drums","caption":"funk",)"
           R"("duration":)" +
           std::to_string(duration) +
           R"(,"model":"m","lm_model":"lm","guidance_scale":7,"num_inference_steps":8,)"
           R"("lm_temperature":0.5,"lm_cfg_scale":2)";
}

}  // namespace

// Every call: the method, what it sends (as JSON values, member order free)
// and its time-out, still waiting 1 ms before it.
TEST(BackendCalls, EachCallSendsItsParametersAndEndsByItsTimeOut) {
    // One row stands for one request. `call` starts it and hides its result type, `method` is the
    // name expected on the wire, and `timeout` is in seconds.
    struct Row {
        const char* name;
        std::function<Started(BackendViewModel&)> call;
        const char* method;
        std::string params;  // empty: none sent
        double timeout;
    };
    // Already quoted and escaped, so the rows can put it after "output_dir": as it is.
    const std::string audio = quoted(audio_folder());
    // The quotes inside the content check that history is escaped as well. The first row's lambda
    // captures this variable by reference, so it must live as long as the rows are used.
    ChatHistory history{{{"role", "user"}, {"content", "make it \"loud\""}},
                        {{"role", "assistant"}, {"content", "ok"}}};
    const std::string historyJSON =
        R"([{"role":"user","content":"make it \"loud\""},{"role":"assistant","content":"ok"}])";
    // Most time-outs are fixed, but those of music and lego grow with the duration. The rows fit
    // 300 + 180 × seconds, with lego durations below 60 counted as 60: 60 gives 11100, 240 gives
    // 43500, 61 gives 11280, and 30 gives 11100 again.
    const Row rows[] = {
        {"extraction", [&](auto& vm) { return started(vm.extractMusicParameters(history)); },
         "extract_music_parameters", R"({"history":)" + historyJSON + "}", 120},
        {"analysis without caption or title",
         [](auto& vm) { return started(vm.analyzeAudioFile("/a b.wav", "", "")); },
         "analyze_audio_file", R"({"file_path":"/a b.wav"})", 120},
        {"analysis with caption and title",
         [](auto& vm) { return started(vm.analyzeAudioFile("/a.wav", "c", "t")); },
         "analyze_audio_file", R"({"file_path":"/a.wav","caption":"c","title":"t"})", 120},
        {"caption", [](auto& vm) { return started(vm.enhanceCaption("sad \\ piano")); },
         "enhance_caption", R"({"caption":"sad \\ piano"})", 60},
        {"understanding", [](auto& vm) { return started(vm.understandMusic("/s.wav")); },
         "understand_music", R"({"audio_path":"/s.wav"})", 300},
        {"track name, nothing given", [](auto& vm) { return started(vm.generateTrackName({})); },
         "generate_track_name", "{}", 60},
        {"track name, all given (empty texts sent)",
         [](auto& vm) {
             // The members are given in the order caption, lyrics, bpm, key, artist, genre. The
             // empty caption counts as given and is sent as "", whereas the row above sends an
             // empty object because nothing is set.
             return started(vm.generateTrackName({"", "la", 97.5, "C", "A", "pop"}));
         },
         "generate_track_name",
         R"({"caption":"","lyrics":"la","bpm":97.5,"key":"C","artist":"A","genre":"pop"})", 60},
        {"music, the 21 members and the library's folder",
         [](auto& vm) { return started(vm.generateMusic(music_request())); }, "generate_music",
         std::string("{") + kMusicAlways + R"(,"output_dir":)" + audio + "}", 11100},
        {"music, every optional member",
         [](auto& vm) {
             auto q = music_request();
             // Raises the time-out to 300 + 180 × 240 = 43500 s. The expected text is derived from
             // kMusicAlways by replacing its duration, so it relies on the exact spelling
             // "duration":60 there.
             q.duration = 240;
             q.bpm = 120;
             // Key and lyrics are sent even when empty: the expected JSON has both as "".
             q.key = "";
             q.lyrics = "";
             // A folder given by the caller takes the place of the library's audio folder.
             q.outputDir = "/out";
             // An empty artist is left out of the request, so the expected JSON has no such
             // member.
             q.artist = "";
             q.album = "Al";
             q.genre = "g";
             q.mood = "m";
             q.seed = 7;
             // Left out for the same reason as the empty artist; the lego row further down shows
             // that a time signature with text is sent.
             q.timeSignature = "";
             q.vocalLanguage = "en";
             return started(vm.generateMusic(q));
         },
         "generate_music",
         std::regex_replace(std::string("{") + kMusicAlways, std::regex(R"("duration":60)"),
                            R"("duration":240)") +
             R"(,"output_dir":"/out","bpm":120,"key":"","lyrics":"","album":"Al","genre":"g",)"
             R"("mood":"m","seed":7,"vocal_language":"en"})",
         43500},
        {"lego of 30 s waits as for 60",
         [](auto& vm) { return started(vm.generateLego(lego_request(30))); }, "generate_lego",
         "{" + lego_always(30) + R"(,"output_dir":)" + audio + "}", 11100},
        {"lego of 61 s with its optional members",
         [](auto& vm) {
             // 61 s is the first whole second above the minimum of 60, so the time-out rises by
             // one step of 180 to 11280.
             auto q = lego_request(61);
             // Empty lyrics are sent here too, as they are for music.
             q.lyrics = "";
             q.bpm = 90;
             q.key = "D";
             q.seed = 3;
             q.timeSignature = "3";
             q.outputDir = "/o";
             return started(vm.generateLego(q));
         },
         "generate_lego",
         "{" + lego_always(61) +
             R"(,"lyrics":"","bpm":90,"key":"D","seed":3,"time_signature":"3","output_dir":"/o"})",
         11280},
        {"import always into the audio folder",
         [](auto& vm) { return started(vm.importAudio("/elsewhere/x.mp3")); }, "import_audio",
         R"({"file_path":"/elsewhere/x.mp3","output_dir":)" + audio + "}", 60},
        {"export with three members",
         [](auto& vm) {
             // The last two initialisers are the bitrate and the metadata. `{}` leaves them unset,
             // so only three members go out.
             return started(vm.exportTrack({"/a.wav", "/b.mp3", "mp3", {}, {}}));
         },
         "export_track", R"({"file_path":"/a.wav","output_path":"/b.mp3","format":"mp3"})", 120},
        {"export with an empty bitrate and metadata",
         [](auto& vm) {
             // An empty string is a bitrate that was given, so "bitrate":"" is sent; compare the
             // row above, where it is unset.
             return started(vm.exportTrack({"/a.wav", "/b.mp3", "mp3", "",
                                            std::map<std::string, std::string>{{"title", "T"}}}));
         },
         "export_track",
         R"({"file_path":"/a.wav","output_path":"/b.mp3","format":"mp3","bitrate":"",)"
         R"("metadata":{"title":"T"}})",
         120},
        {"stems", [](auto& vm) { return started(vm.exportStems("/s.wav", "/out")); },
         "export_stems", R"({"file_path":"/s.wav","output_dir":"/out"})", 300},
        {"tagging with no metadata still sends the object",
         [](auto& vm) { return started(vm.tagAudioMetadata("/a.wav", {})); }, "tag_audio_metadata",
         R"({"file_path":"/a.wav","metadata":{}})", 30},
        {"unload llm", [](auto& vm) { return started(vm.unloadLLM()); }, "unload_llm", "", 30},
        {"unload models", [](auto& vm) { return started(vm.unloadModels()); }, "unload_models", "",
         30},
        {"mlx download", [](auto& vm) { return started(vm.downloadMLXModel("mlx/x")); },
         "download_mlx_model", R"({"model":"mlx/x"})", 900},
        {"model list", [](auto& vm) { return started(vm.listAvailableModels()); },
         "list_available_models", "", 30},
        {"model download", [](auto& vm) { return started(vm.downloadModel("turbo")); },
         "download_model", R"({"model_id":"turbo"})", 600},
        {"providers", [](auto& vm) { return started(vm.listLLMProviders()); }, "list_llm_providers",
         "", 30},
        {"engine check", [](auto& vm) { return started(vm.testAceStepInstallation()); },
         "validate_ace_step", "", 30},
        {"engine install", [](auto& vm) { return started(vm.installAceStep()); },
         "install_ace_step", "", 300},
        {"remote probe", [](auto& vm) { return started(vm.testRemoteACEStep("http://h:8/x?y=1")); },
         "test_remote_ace_step", R"({"server_url":"http://h:8/x?y=1"})", 15},
        {"system", [](auto& vm) { return started(vm.getSystemInfo()); }, "get_system_info", "", 10},
        {"profiles without a token",
         [](auto& vm) { return started(vm.listArtistProfiles("k", std::nullopt)); },
         "list_artist_profiles", R"({"keycloak_id":"k"})", 30},
        {"profiles with an empty token",
         [](auto& vm) { return started(vm.listArtistProfiles("k", "")); }, "list_artist_profiles",
         R"({"keycloak_id":"k"})", 30},
        {"profiles with a token", [](auto& vm) { return started(vm.listArtistProfiles("k", "t")); },
         "list_artist_profiles", R"({"keycloak_id":"k","access_token":"t"})", 30},
        {"create profile", [](auto& vm) { return started(vm.createArtistProfile("k", "", "t")); },
         "create_artist_profile", R"({"keycloak_id":"k","artist_name":"","access_token":"t"})", 30},
        {"update profile, empty name, no links",
         [](auto& vm) {
             // The empty name is set and therefore sent, which differs from the `{}` after it:
             // website, links and token are unset and don't appear.
             return started(vm.updateArtistProfile({"p", "k", "", {}, {}, {}}));
         },
         "update_artist_profile", R"({"profile_id":"p","keycloak_id":"k","artist_name":""})", 30},
        {"update profile, empty links map",
         [](auto& vm) {
             // Here the name is the unset member. The links are a map that is present but empty,
             // and it goes out as "social_links":{} instead of being dropped.
             return started(vm.updateArtistProfile(
                 {"p", "k", {}, "w", std::map<std::string, std::string>{}, "t"}));
         },
         "update_artist_profile",
         R"({"profile_id":"p","keycloak_id":"k","website":"w","social_links":{},"access_token":"t"})",
         30},
        {"delete profile", [](auto& vm) { return started(vm.deleteArtistProfile("p", "k", {})); },
         "delete_artist_profile", R"({"profile_id":"p","keycloak_id":"k"})", 30},
        {"publish conversion", [](auto& vm) { return started(vm.convertAudioForPublish("/a")); },
         "convert_audio_for_publish", R"({"source_path":"/a"})", 120},
        {"fingerprint", [](auto& vm) { return started(vm.computeFingerprint("/a")); },
         "compute_fingerprint", R"({"audio_path":"/a"})", 90},
        {"lookup", [](auto& vm) { return started(vm.fingerprintLookup("f", "k", "t")); },
         "fingerprint_lookup", R"({"fingerprint":"f","keycloak_id":"k","access_token":"t"})", 30},
        {"timed lyrics",
         [](auto& vm) { return started(vm.generateLyricsTimestamps("/a", "la\nla", "/o.lrc")); },
         "generate_lyrics_timestamps",
         R"({"audio_path":"/a","lyrics":"la\nla","output_path":"/o.lrc"})", 300},
        {"provenance", [](auto& vm) { return started(vm.fetchProvenance("tr")); },
         "fetch_provenance", R"({"track_id":"tr"})", 15},
        {"catalogue numbers", [](auto& vm) { return started(vm.fetchCatalogue("k", 0, 50, {})); },
         "fetch_catalogue", R"({"keycloak_id":"k","offset":0,"limit":50})", 30},
        {"published track, nothing optional",
         [](auto& vm) { return started(vm.updatePublishedTrack(track_update("tr", "k"))); },
         "update_published_track", R"({"track_id":"tr","keycloak_id":"k"})", 30},
        {"published track, texts",
         [](auto& vm) {
             // Every value in this request travels as text: energy 0.75 becomes "0.75" and the
             // flag becomes "false". An empty title is sent, an empty isrc is not, and
             // syncedLyrics goes out under the name lyrics_lrc.
             PublishedTrackUpdate u = track_update("tr", "k");
             u.title = "";
             u.bpm = "128";
             u.syncedLyrics = "[00:01]x";
             u.energy = 0.75;
             u.isExplicit = false;
             u.isrc = "";
             u.accessToken = "t";
             return started(vm.updatePublishedTrack(u));
         },
         "update_published_track",
         R"({"track_id":"tr","keycloak_id":"k","title":"","bpm":"128","lyrics_lrc":"[00:01]x",)"
         R"("energy":"0.75","explicit":"false","access_token":"t"})",
         30},
        {"published track, whole energy and isrc",
         [](auto& vm) {
             PublishedTrackUpdate u = track_update("tr", "k");
             // A whole energy keeps a decimal part on the wire: 1 is sent as "1.0". The isrc has
             // text this time and is therefore included.
             u.energy = 1;
             u.isExplicit = true;
             u.isrc = "US1";
             u.musicalKey = "A";
             u.artistProfileId = "ap";
             u.backstoryVisibility = "public";
             return started(vm.updatePublishedTrack(u));
         },
         "update_published_track",
         R"({"track_id":"tr","keycloak_id":"k","energy":"1.0","explicit":"true","isrc":"US1",)"
         R"("musical_key":"A","artist_profile_id":"ap","backstory_visibility":"public"})",
         30},
        {"unpublish", [](auto& vm) { return started(vm.unpublishTrack("tr", "k", "")); },
         "unpublish_track", R"({"track_id":"tr","keycloak_id":"k"})", 30},
        {"sales", [](auto& vm) { return started(vm.fetchCreatorSales("k", "list", "30d", {})); },
         "fetch_creator_sales", R"({"keycloak_id":"k","view":"list","period":"30d"})", 30},
        {"earnings", [](auto& vm) { return started(vm.fetchCreatorEarnings("k", "payouts", "t")); },
         "fetch_creator_earnings", R"({"keycloak_id":"k","view":"payouts","access_token":"t"})",
         30},
        {"artwork service health", [](auto& vm) { return started(vm.checkLumbrelHealth()); },
         "lumbrel_health", "{}", 10},
        {"artwork with empty optional texts",
         [](auto& vm) {
             // Album, genre and prompt are empty and are left out; the next row gives them text
             // and finds them in the request.
             return started(vm.generateTrackArtwork({"tr", "T", "A", "", "", ""}));
         },
         "generate_track_artwork", R"({"track_id":"tr","title":"T","artist":"A"})", 320},
        {"artwork with its optional texts",
         [](auto& vm) {
             return started(vm.generateTrackArtwork({"tr", "T", "A", "B", "G", "P"}));
         },
         "generate_track_artwork",
         R"({"track_id":"tr","title":"T","artist":"A","album":"B","genre":"G","prompt":"P"})", 320},
    };
    // A silent method gets no answer, so a call in this test can end only by its time-out.
    std::string scenario;
    for (const Row& r : rows)
        scenario += std::string("on ") + r.method + " silent\n";
    CallRig rig(scenario);
    // Counts requests over the whole rig, one for each row. If a call sent a second request or
    // none, the rows after it would compare against the wrong line and fail.
    std::size_t n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Started s = r.call(*rig.vm);
        // Waits until the double has read the request, which shows that it was really sent before
        // virtual time moves on.
        auto [method, params] = rig.request(n++);
        EXPECT_EQ(method, r.method);
        // An empty string in the row demands that `params` is missing altogether. That is stricter
        // than "{}", which demands an empty object, as for the artwork service's health.
        if (r.params.empty())
            EXPECT_FALSE(params.has_value());
        else
            EXPECT_EQ(params, json(r.params)) << (params ? params->encode() : "none");
        // Stops one millisecond short of the limit: for 120 s the clock moves on by 119.999.
        rig.clock.advance(r.timeout - 0.001);
        // Delivers anything already queued; without it a call that ended too early could still
        // look unfinished in the next line.
        QCoreApplication::processEvents();
        EXPECT_FALSE(s.finished());
        rig.clock.advance(0.001);
        // ASSERT is needed because s.error() blocks on a call that has not ended.
        ASSERT_TRUE(wait_until(s.finished));
        auto e = s.error();
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(kind_of(*e), RPCClientError::Kind::timeout);
    }
}

// The rig is not started, so there is no client. The calls must still return futures that end with
// an error, and must not leave their callers waiting.
TEST(BackendCalls, WithoutAClientNothingIsSentAndEveryCallSaysTheBackEndIsNotRunning) {
    CallRig rig("", false);
    auto& vm = *rig.vm;
    // The calls are made while the vector is being built. The list mixes calls with a value, calls
    // without one, and fingerprintLookup, which would turn an unusable reply into an empty list
    // but has to report this failure.
    const std::vector<Started> calls = {
        started(vm.extractMusicParameters({})),
        started(vm.enhanceCaption("c")),
        started(vm.generateMusic(music_request())),
        started(vm.importAudio("/a")),
        started(vm.tagAudioMetadata("/a", {})),
        started(vm.getSystemInfo()),
        started(vm.listArtistProfiles("k", "t")),
        started(vm.fingerprintLookup("f", "k", {})),
        started(vm.generateTrackArtwork(artwork("t", "T", "A"))),
    };
    for (const Started& s : calls) {
        ASSERT_TRUE(wait_until(s.finished));
        auto e = s.error();
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(kind_of(*e), RPCClientError::Kind::processNotRunning);
    }
    // Checked apart from the others because started() would turn this error into an invalid
    // response; the sentence is what tells a stopped back end from a bad reply.
    auto stems = wait_for(vm.exportStems("/a", "/b"));
    ASSERT_FALSE(stems.has_value());
    EXPECT_EQ(stems.error().description, "Python backend is not running.");
    // The calls must not have launched the back end on their own either.
    EXPECT_EQ(rig.fake.rpcRuns(), 0);
}

namespace {

// A rig whose double answers the n-th request of each method with the n-th
// listed result.
struct Answers {
    // Scenario text as CallRig takes it, with one line for each queued answer.
    std::string scenario;
    // Answers form one queue per method, so calls to the same method must follow the order of the
    // on() calls, while different methods may be interleaved freely. Returning *this allows
    // chaining.
    Answers& on(const std::string& method, const std::string& result) {
        scenario += "on " + method + " next " + result + "\n";
        return *this;
    }
};

using Params = BackendViewModel::MusicParameters;
using Understanding = BackendViewModel::MusicUnderstanding;
// What a call reports when a reply arrives but lacks the shape it needs.
const BackendError kInvalid{RPCClientError::invalid()};

// The type that run() returns, so a single EXPECT_EQ checks whether the call succeeded and
// compares the value or the error.
template <class T>
using Outcome = std::expected<T, BackendError>;
// T has to be named by the caller, since nothing in the arguments tells it: invalid<Params>().
template <class T>
Outcome<T> invalid() {
    return std::unexpected(kInvalid);
}
// Builds the error as the client would for an error reply, with the third member of the server
// error left empty.
template <class T>
Outcome<T> server_error(int64_t code, std::string message) {
    return std::unexpected(BackendError(RPCClientError::server({code, std::move(message), {}})));
}

}  // namespace

TEST(BackendCalls, ParametersUnderstandingAndNamesAreReadByKeyAndType) {
    // A member of the wrong type counts as missing: duration "60" gives the default 90. Numbers
    // are cut towards zero, so 45.9 becomes 45, 128.6 becomes 128 and -2.7 becomes -2. Numbers
    // outside the 64-bit range are treated as missing as well: 1e300 gives duration 90, and
    // -9.3e18, just below the minimum of about -9.22e18, leaves bpm unset. `parameters` itself
    // must be an object, or the reply is invalid.
    const std::pair<const char*, Outcome<Params>> params[] = {
        {R"({"parameters":{}})", Params{"", 90, 1, {}, {}, {}}},
        {R"({"parameters":{"caption":"c","duration":45.9,"bpm":128.6,"key":"Am","lyrics":""}})",
         Params{"c", 45, 1, 128, "Am", ""}},
        {R"({"parameters":{"caption":3,"duration":"60","bpm":null,"key":1}})",
         Params{"", 90, 1, {}, {}, {}}},
        {R"({"parameters":{"duration":-2.7,"bpm":1e300}})", Params{"", -2, 1, {}, {}, {}}},
        {R"({"parameters":{"duration":1e300,"bpm":-9.3e18}})", Params{"", 90, 1, {}, {}, {}}},
        {R"({})", invalid<Params>()},
        {R"({"parameters":[1]})", invalid<Params>()},
        {R"([{"parameters":{}}])", invalid<Params>()},
    };
    // Here bpm and duration keep their fractions, 97.5 and 180.25. An empty language or time
    // signature reads as unset, although empty lyrics in the table above stay an empty text. An
    // empty object is a valid answer; only a result that isn't an object is refused.
    const std::pair<const char*, Outcome<Understanding>> understanding[] = {
        {R"({})", Understanding{}},
        {R"({"caption":"c","lyrics":"l","bpm":97.5,"key":"E","duration":180.25,)"
         R"("language":"","time_signature":"4"})",
         Understanding{"c", "l", 97.5, "E", 180.25, {}, "4"}},
        {R"({"language":"en","time_signature":"","bpm":"97"})",
         Understanding{"", "", {}, {}, {}, "en", {}}},
        {R"("text")", invalid<Understanding>()},
    };
    // The name is required and must be text. The genre is optional, so one of the wrong type is
    // dropped without spoiling the reply.
    const std::pair<const char*, Outcome<TrackName>> names[] = {
        {R"({"track_name":"Rain"})", TrackName{"Rain", {}}},
        {R"({"track_name":"Rain","genre":"pop"})", TrackName{"Rain", "pop"}},
        {R"({"track_name":"Rain","genre":5})", TrackName{"Rain", {}}},
        {R"({"track_name":5})", invalid<TrackName>()},
    };
    // Only enhanced_caption is read; a reply that uses `caption` is invalid.
    const std::pair<const char*, Outcome<std::string>> captions[] = {
        {R"({"enhanced_caption":"better"})", std::string("better")},
        {R"({"caption":"better"})", invalid<std::string>()},
    };
    // The loops below queue the answers in table order, and the loops after the rig's start make
    // the calls in the same order. That is what pairs an answer with its expectation.
    Answers a;
    // Extraction and analysis are held to the same expectations, so each result is queued once for
    // either method.
    for (const auto& [r, _] : params)
        a.on("extract_music_parameters", r).on("analyze_audio_file", r);
    for (const auto& [r, _] : understanding)
        a.on("understand_music", r);
    for (const auto& [r, _] : names)
        a.on("generate_track_name", r);
    for (const auto& [r, _] : captions)
        a.on("enhance_caption", r);
    CallRig rig(a.scenario);
    auto& vm = *rig.vm;
    for (const auto& [r, want] : params) {
        SCOPED_TRACE(r);
        // This call and the next take their answers from separate queues, and both are at the same
        // row.
        EXPECT_EQ(run(vm.extractMusicParameters({})), want);
        EXPECT_EQ(run(vm.analyzeAudioFile("/a", "", "")), want);
    }
    for (const auto& [r, want] : understanding) {
        SCOPED_TRACE(r);
        EXPECT_EQ(run(vm.understandMusic("/a")), want);
    }
    for (const auto& [r, want] : names) {
        SCOPED_TRACE(r);
        EXPECT_EQ(run(vm.generateTrackName({})), want);
    }
    for (const auto& [r, want] : captions) {
        SCOPED_TRACE(r);
        EXPECT_EQ(run(vm.enhanceCaption("c")), want);
    }
}

TEST(BackendCalls, GeneratedAndImportedAudioComesBackAsFileURLsWithTheirMetadata) {
    // Builds the expected URL from a plain path, so that a blank, as in "/o/a b.wav", is handled
    // the same way on both sides.
    auto url = [](const char* p) { return QUrl::fromLocalFile(p); };
    using List = std::vector<GeneratedAudio>;
    // A top-level audio_path wins, and the variants are then ignored. Without one the variants
    // give the list, in their order; an empty array is a success with no audio. One unusable
    // variant makes the whole reply invalid, so the caller never gets a shortened list. Metadata
    // may be any JSON value and is kept as it came; when missing it is a default JSONValue.
    const std::pair<const char*, Outcome<List>> music[] = {
        {R"({"audio_path":"/o/a b.wav","metadata":{"seed":1},"variants":[{"audio_path":"/x"}]})",
         List{{url("/o/a b.wav"), json(R"({"seed":1})")}}},
        {R"({"audio_path":"/o/a.wav"})", List{{url("/o/a.wav"), JSONValue()}}},
        {R"({"variants":[{"audio_path":"/v1","metadata":[1]},{"audio_path":"/v2"}]})",
         List{{url("/v1"), json("[1]")}, {url("/v2"), JSONValue()}}},
        {R"({"variants":[]})", List{}},
        {R"({"variants":[{"audio_path":"/v1"},{"path":"/v2"}]})", invalid<List>()},
        {R"({"variants":[{"audio_path":"/v1"},"/v2"]})", invalid<List>()},
        {R"({"audio_path":5})", invalid<List>()},
        {R"({})", invalid<List>()},
        {R"(null)", invalid<List>()},
    };
    // Lego and import give one file and don't look at variants, so a reply that would do for music
    // is invalid here.
    const std::pair<const char*, Outcome<GeneratedAudio>> single[] = {
        {R"({"audio_path":"/l.wav","metadata":"m"})", GeneratedAudio{url("/l.wav"), "m"}},
        {R"({"variants":[{"audio_path":"/v1"}]})", invalid<GeneratedAudio>()},
    };
    Answers a;
    for (const auto& [r, _] : music)
        a.on("generate_music", r);
    for (const auto& [r, _] : single)
        a.on("generate_lego", r).on("import_audio", r);
    // The second reply uses `path` where file_path is needed, so the second export ends as
    // invalid.
    a.on("export_track", R"({"file_path":"/out.mp3"})").on("export_track", R"({"path":"/o"})");
    a.on("tag_audio_metadata", "null").on("tag_audio_metadata", "[1]");
    // The third tagging answer has neither a result nor an error. In the scenario text the escaped
    // \\n belongs to what the double writes, while the real newline after it ends the scenario
    // line. The two queued answers come first.
    CallRig rig(a.scenario + "on tag_audio_metadata raw {\"jsonrpc\":\"2.0\",\"id\":\"$ID\"}\\n\n");
    auto& vm = *rig.vm;
    for (const auto& [r, want] : music) {
        SCOPED_TRACE(r);
        EXPECT_EQ(run(vm.generateMusic(music_request())), want);
    }
    for (const auto& [r, want] : single) {
        SCOPED_TRACE(r);
        // Lego and import share the table but have queues of their own, so both are called once in
        // each round.
        EXPECT_EQ(run(vm.generateLego(lego_request(10))), want);
        EXPECT_EQ(run(vm.importAudio("/x")), want);
    }
    // The path returned is the one in the reply's file_path.
    EXPECT_EQ(run(vm.exportTrack(export_request("/a", "/out.mp3", "mp3"))),
              std::string("/out.mp3"));
    EXPECT_EQ(run(vm.exportTrack(export_request("/a", "/out.mp3", "mp3"))), invalid<std::string>());
    // Tagging reads no result: none, null or anything else is success.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(run(vm.tagAudioMetadata("/a", {{"title", "x"}})).has_value());
}

TEST(BackendCalls, StemsKeepTheirTextMembers) {
    using Stems = std::map<std::string, std::string>;
    // Stems that aren't text, such as 3 or null, are left out and the rest is kept. If `stems` is
    // an array the call fails, and its error carries just the description of an invalid response.
    const std::pair<const char*, StemExportResult> rows[] = {
        {R"({"stems":{"vocals":"/s/vocals.wav","drums":3,"bass":null}})",
         Stems{{"vocals", "/s/vocals.wav"}}},
        {R"({"stems":{}})", Stems{}},
        {R"({"stems":["/s/vocals.wav"]})",
         std::unexpected(StemSeparationError{RPCClientError::invalid().description()})},
    };
    Answers a;
    for (const auto& [r, _] : rows)
        a.on("export_stems", r);
    CallRig rig(a.scenario);
    for (const auto& [r, want] : rows) {
        SCOPED_TRACE(r);
        // Uses wait_for because the error type is StemSeparationError, which run() doesn't accept.
        EXPECT_EQ(wait_for(rig.vm->exportStems("/a", "/s")), want);
    }
}

TEST(BackendCalls, ModelsProvidersAndTheMachineFallBackToTheirDefaults) {
    using ModelInfo = ai_settings::LLMSettingsView::ModelInfo;
    using Models = std::map<std::string, ModelInfo>;
    using Values = std::map<std::string, PlainValue>;
    // Several methods are queued more than once below. The expectations must call a method as
    // often, and in the same order, as it is listed here.
    Answers a;
    a.on("list_available_models",
         R"({"turbo":{"name":"Turbo","size_gb":4.5,"description":"fast","installed":true,)"
         R"("path":"/m/t"},"sft":{"name":"SFT","size_gb":"4","description":"d","installed":false},)"
         R"("base":{"name":"Base","size_gb":4,"description":"d"},)"
         R"("xl":{"name":"XL","size_gb":9,"description":"big","installed":false,"path":7},)"
         R"("odd":"text"})")
        .on("list_available_models", "[]")
        .on("download_model",
            R"({"status":"ok","bytes":12,"done":true,"extra":{},"list":[],"n":null})")
        .on("list_llm_providers",
            R"({"available":["mlx",3,"ollama",null],"current":"mlx","fallback":"ollama",)"
            R"("models":{"mlx":"qwen","ollama":1}})")
        .on("list_llm_providers", R"({"available":[],"current":"x","fallback":2,"models":[]})")
        .on("list_llm_providers", R"({"available":["mlx"]})")
        .on("list_llm_providers", R"({"available":"mlx","current":"mlx"})")
        .on("validate_ace_step", "{}")
        .on("validate_ace_step", R"({"valid":true,"path":"/ace","message":"ok"})")
        .on("validate_ace_step", R"({"valid":"yes","path":1})")
        .on("install_ace_step", R"({"status":"installed","message":"ignored","path":"/p"})")
        .on("install_ace_step", R"({"status":"already_installed"})")
        .on("install_ace_step", R"({"status":"failed"})")
        .on("install_ace_step", R"({"status":"failed","message":"no disk"})")
        .on("install_ace_step", "{}")
        .on("test_remote_ace_step", "{}")
        .on("test_remote_ace_step", R"({"success":true,"message":"up"})")
        .on("get_system_info", "{}")
        .on("get_system_info",
            R"({"total_ram_gb":32,"available_disk_gb":100.5,"cpu_architecture":"x86_64",)"
            R"("macos_version":"14.1"})")
        .on("get_system_info", "1")
        .on("unload_models", R"({"message":"freed"})")
        .on("unload_models", R"({"status":"freed"})")
        .on("unload_llm", R"({"message":"bye"})")
        .on("download_mlx_model", R"({"status":"downloaded"})")
        .on("download_mlx_model", R"({"status":1})");
    CallRig rig(a.scenario);
    auto& vm = *rig.vm;
    // Entries that can't be used are dropped one by one: "sft" has its size as text, "base" lacks
    // `installed`, and "odd" is no object. "xl" stays, because its path is optional and the number
    // 7 merely leaves it unset.
    EXPECT_EQ(run(vm.listAvailableModels()),
              (Models{{"turbo", {"Turbo", 4.5, "fast", true, "/m/t"}},
                      {"xl", {"XL", 9, "big", false, {}}}}));
    // A result that isn't an object is an error, not an empty list of models.
    EXPECT_EQ(run(vm.listAvailableModels()), invalid<Models>());
    // Text, numbers and booleans are kept, and numbers come back as doubles, so 12 is 12.0. The
    // object, the array and the null have no plain value and are dropped.
    EXPECT_EQ(run(vm.downloadModel("t")),
              (Values{{"status", {"ok"}}, {"bytes", {12.0}}, {"done", {true}}}));
    // Entries that aren't text disappear from the list of providers and from the map of models: 3,
    // null and "ollama":1 are gone.
    EXPECT_EQ(run(vm.listLLMProviders()),
              (LLMProviderInfo{{"mlx", "ollama"}, "mlx", "ollama", {{"mlx", "qwen"}}}));
    // An empty list of providers is accepted. A fallback of the wrong type is unset, and an array
    // in place of the models gives an empty map.
    EXPECT_EQ(run(vm.listLLMProviders()), (LLMProviderInfo{{}, "x", {}, {}}));
    // This reply has no `current`, and the next one has text in place of the `available` array.
    // Both members are required.
    EXPECT_EQ(run(vm.listLLMProviders()), invalid<LLMProviderInfo>());
    EXPECT_EQ(run(vm.listLLMProviders()), invalid<LLMProviderInfo>());
    // Without `valid` the answer is false, with no path and no message.
    EXPECT_EQ(run(vm.testAceStepInstallation()), (ACEStepTestResult{false, {}, {}}));
    EXPECT_EQ(run(vm.testAceStepInstallation()), (ACEStepTestResult{true, "/ace", "ok"}));
    // Only a boolean counts: the text "yes" reads as false and the numeric path as unset.
    EXPECT_EQ(run(vm.testAceStepInstallation()), (ACEStepTestResult{false, {}, {}}));
    // "installed" and "already_installed" mean success. The reply's message is not passed on in
    // that case, since the last member is for errors.
    EXPECT_EQ(run(vm.installAceStep()), (ACEStepInstallResult{true, "installed", "/p", {}}));
    EXPECT_EQ(run(vm.installAceStep()), (ACEStepInstallResult{true, "already_installed", {}, {}}));
    // Any other status is a failure. Its message becomes the error, and a fixed sentence stands in
    // when there is none.
    EXPECT_EQ(run(vm.installAceStep()),
              (ACEStepInstallResult{false, "failed", {}, "Unknown installation status"}));
    EXPECT_EQ(run(vm.installAceStep()), (ACEStepInstallResult{false, "failed", {}, "no disk"}));
    // A reply without a status is also a failure that the result describes, not an invalid
    // response.
    EXPECT_EQ(run(vm.installAceStep()),
              (ACEStepInstallResult{false, {}, {}, "Unknown installation status"}));
    // A missing success flag reads as false and a missing message as empty text.
    EXPECT_EQ(run(vm.testRemoteACEStep("u")), (RemoteACEStepTestResult{false, ""}));
    EXPECT_EQ(run(vm.testRemoteACEStep("u")), (RemoteACEStepTestResult{true, "up"}));
    // Missing figures become 0 and missing texts "Unknown". Only a result that isn't an object,
    // the 1 two lines below, makes the call fail.
    EXPECT_EQ(run(vm.getSystemInfo()), (SystemInfo{0, 0, "Unknown", "Unknown"}));
    EXPECT_EQ(run(vm.getSystemInfo()), (SystemInfo{32, 100.5, "x86_64", "14.1"}));
    EXPECT_EQ(run(vm.getSystemInfo()), invalid<SystemInfo>());
    // Unloading reads `message`; the next reply has its text under `status` and is not accepted.
    EXPECT_EQ(run(vm.unloadModels()), std::string("freed"));
    // The back end may have freed its models; the call still says it cannot tell.
    EXPECT_EQ(run(vm.unloadModels()), invalid<std::string>());
    EXPECT_EQ(run(vm.unloadLLM()), std::string("bye"));
    // This call reads `status` instead of `message`, and it must be text: the number in the next
    // reply is invalid.
    EXPECT_EQ(run(vm.downloadMLXModel("m")), std::string("downloaded"));
    EXPECT_EQ(run(vm.downloadMLXModel("m")), invalid<std::string>());
}

TEST(BackendCalls, PublishingRepliesGiveTheirDefaultsOrInvalidResponse) {
    using List = std::vector<Object>;
    using Cert = std::optional<ProvenanceCertificate>;
    // The two objects that the tables of profiles, matches and tracks are expected to contain.
    const Object one{{"id", "a"}}, two{{"id", "b"}};
    Answers a;
    // As in the test before, the place of an answer within its method's queue decides which
    // expectation below it belongs to. Moving one of them means moving both.
    a.on("list_artist_profiles", R"({"data":{}})")
        .on("list_artist_profiles",
            R"({"data":{"profiles":[{"id":"a"},3,{"id":"b"}],"maxArtists":3.9}})")
        .on("list_artist_profiles", R"({"data":{"maxArtists":"5","max_artists":4}})")
        .on("list_artist_profiles", R"({"data":{"max_artists":4,"profiles":{}}})")
        .on("list_artist_profiles", R"({"data":{"maxArtists":1e40}})")
        .on("list_artist_profiles", R"({})")
        .on("list_artist_profiles", R"({"data":[]})")
        .on("create_artist_profile", R"({"data":{"id":"a"}})")
        .on("create_artist_profile", R"({"id":"a"})")
        .on("convert_audio_for_publish",
            R"({"flac_path":"/f","m4a_path":"/m","m4a_low_path":"/l","source_size_mb":10,)"
            R"("flac_size_mb":6.5,"m4a_size_mb":2,"m4a_low_size_mb":1})")
        .on("convert_audio_for_publish",
            R"({"flac_path":"/f","m4a_path":"/m","m4a_low_path":"/l","source_size_mb":10,)"
            R"("flac_size_mb":6.5,"m4a_size_mb":"2","m4a_low_size_mb":1})")
        .on("convert_audio_for_publish",
            R"({"flac_path":"/f","m4a_path":"/m","source_size_mb":10,)"
            R"("flac_size_mb":6.5,"m4a_size_mb":2,"m4a_low_size_mb":1})")
        .on("compute_fingerprint", "{}")
        .on("compute_fingerprint", R"({"fingerprint":"AQAB","available":true})")
        .on("fingerprint_lookup", R"({"matches":[{"id":"a"},"x",{"id":"b"}]})")
        .on("fingerprint_lookup", "[1]")
        .on("fingerprint_lookup", R"({"matches":{}})")
        .on("fingerprint_lookup", "null")
        .on("generate_lyrics_timestamps", R"({"output_path":"/o.lrc"})")
        .on("generate_lyrics_timestamps", R"({})")
        .on("fetch_provenance", R"({"status":"pending","trackId":"x"})")
        .on("fetch_provenance", R"({"status":"not_found"})")
        .on("fetch_provenance",
            R"({"status":"verified","trackId":5,"track_id":"t9","title":"T","artist":"A",)"
            R"("published_at":"2026","provenanceHash":"h","provenance_hash":"h2",)"
            R"("verificationUrl":null,"verification_url":"https://v"})")
        .on("fetch_provenance", "{}")
        .on("fetch_provenance", "[]")
        .on("fetch_catalogue", R"({"data":{}})")
        .on("fetch_catalogue", R"({"data":{"tracks":[{"id":"a"}],"total":12.8}})")
        .on("fetch_catalogue", R"({"data":{"total":"12"}})")
        .on("fetch_catalogue", R"({"data":{"total":-1e300,"tracks":"x"}})")
        .on("fetch_catalogue", R"({"data":"x"})")
        .on("fetch_creator_sales", R"({"total":5})")
        .on("fetch_creator_sales", "[]")
        .on("fetch_creator_earnings", R"({"payouts":[]})")
        .on("lumbrel_health", "{}")
        .on("lumbrel_health", R"({"available":true,"version":"1.2"})")
        .on("lumbrel_health", R"({"available":true,"version":2})")
        .on("generate_track_artwork", R"({"error":"service down","local_path":"/x"})")
        .on("generate_track_artwork", R"({"local_path":"","image_path":"/i.png","prompt":"p"})")
        .on("generate_track_artwork", R"({"image_path":"/i.png"})")
        .on("generate_track_artwork", R"({"error":3,"local_path":"/l.png","prompt":4})")
        .on("update_published_track", "null")
        .on("unpublish_track", "[1]")
        .on("delete_artist_profile", "{}")
        .on("update_artist_profile", "3");
    CallRig rig(a.scenario);
    auto& vm = *rig.vm;
    // `data` is there but empty, so the defaults apply: no profiles, and a limit of 1.
    EXPECT_EQ(run(vm.listArtistProfiles("k", {})), (ArtistProfiles{{}, 1}));
    // The 3 among the profiles is skipped, and the limit of 3.9 is cut to 3.
    EXPECT_EQ(run(vm.listArtistProfiles("k", {})), (ArtistProfiles{{one, two}, 3}));
    // maxArtists is present but is text. The call then takes the default 1 and not the 4 under
    // max_artists.
    EXPECT_EQ(run(vm.listArtistProfiles("k", {})), (ArtistProfiles{{}, 1}));
    // The other spelling counts when maxArtists is absent. Profiles that aren't an array give an
    // empty list.
    EXPECT_EQ(run(vm.listArtistProfiles("k", {})), (ArtistProfiles{{}, 4}));
    // 1e40 fits no 64-bit integer, so the default is used.
    EXPECT_EQ(run(vm.listArtistProfiles("k", {})), (ArtistProfiles{{}, 1}));
    // Without `data` the reply is invalid, and so is the next one, where `data` is an array.
    EXPECT_EQ(run(vm.listArtistProfiles("k", {})), invalid<ArtistProfiles>());
    EXPECT_EQ(run(vm.listArtistProfiles("k", {})), invalid<ArtistProfiles>());
    // The profile returned is the object inside `data`. The second reply has the profile at the
    // top level, and that is not accepted.
    EXPECT_EQ(run(vm.createArtistProfile("k", "n", {})), Outcome<Object>(one));
    EXPECT_EQ(run(vm.createArtistProfile("k", "n", {})), invalid<Object>());
    EXPECT_EQ(run(vm.convertAudioForPublish("/s")),
              (PublishConversion{"/f", "/m", "/l", 10, 6.5, 2, 1}));
    // All seven members are required with their types. This reply has one size as text, and the
    // next lacks m4a_low_path.
    EXPECT_EQ(run(vm.convertAudioForPublish("/s")), invalid<PublishConversion>());
    EXPECT_EQ(run(vm.convertAudioForPublish("/s")), invalid<PublishConversion>());
    // An empty object is a valid answer that says no fingerprint is available.
    EXPECT_EQ(run(vm.computeFingerprint("/a")), (Fingerprint{{}, false}));
    EXPECT_EQ(run(vm.computeFingerprint("/a")), (Fingerprint{"AQAB", true}));
    EXPECT_EQ(run(vm.fingerprintLookup("f", "k", {})), (List{one, two}));
    // The three replies left are an array, an object where the matches should be, and null. They
    // all read as no matches, in contrast to most calls here, which would report an invalid
    // response.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(run(vm.fingerprintLookup("f", "k", {})), List{});
    EXPECT_EQ(run(vm.generateLyricsTimestamps("/a", "l", "/o")), std::string("/o.lrc"));
    EXPECT_EQ(run(vm.generateLyricsTimestamps("/a", "l", "/o")), invalid<std::string>());
    // Neither "pending" nor "not_found" gives a certificate, even though the first reply names a
    // track. The call itself succeeds with an empty optional.
    EXPECT_EQ(run(vm.fetchProvenance("t")), Outcome<Cert>(Cert{}));
    EXPECT_EQ(run(vm.fetchProvenance("t")), Outcome<Cert>(Cert{}));
    // Members may come in two spellings, and the first usable one is taken. trackId is a number,
    // so track_id gives "t9"; provenanceHash is text, so "h" wins over "h2"; verificationUrl is
    // null, so verification_url is read.
    EXPECT_EQ(run(vm.fetchProvenance("t")),
              Outcome<Cert>(ProvenanceCertificate{"t9", "T", "A", "2026", "h", "https://v"}));
    // With no status at all the reply still counts as a certificate, one with its members left at
    // their defaults.
    EXPECT_EQ(run(vm.fetchProvenance("t")), Outcome<Cert>(ProvenanceCertificate{}));
    EXPECT_EQ(run(vm.fetchProvenance("t")), invalid<Cert>());
    EXPECT_EQ(run(vm.fetchCatalogue("k", 0, 50, {})), (Catalogue{{}, 0}));
    // The total is cut to a whole number, 12.8 to 12. In the two replies after it the text "12"
    // and the out-of-range -1e300 both give 0.
    EXPECT_EQ(run(vm.fetchCatalogue("k", 0, 50, {})), (Catalogue{{one}, 12}));
    EXPECT_EQ(run(vm.fetchCatalogue("k", 0, 50, {})), (Catalogue{{}, 0}));
    EXPECT_EQ(run(vm.fetchCatalogue("k", 0, 50, {})), (Catalogue{{}, 0}));
    // Wrong members are forgiven, but `data` itself has to be an object.
    EXPECT_EQ(run(vm.fetchCatalogue("k", 0, 50, {})), invalid<Catalogue>());
    // Sales and earnings are handed back as the whole result object, with no `data` around them.
    EXPECT_EQ(run(vm.fetchCreatorSales("k", "v", "p", {})),
              Outcome<Object>(Object{{"total", 5.0}}));
    EXPECT_EQ(run(vm.fetchCreatorSales("k", "v", "p", {})), invalid<Object>());
    EXPECT_EQ(run(vm.fetchCreatorEarnings("k", "v", {})),
              Outcome<Object>(Object{{"payouts", JSONValue::Array{}}}));
    EXPECT_EQ(run(vm.checkLumbrelHealth()), (LumbrelHealth{false, {}}));
    EXPECT_EQ(run(vm.checkLumbrelHealth()), (LumbrelHealth{true, "1.2"}));
    // A version that isn't text is dropped without changing the availability.
    EXPECT_EQ(run(vm.checkLumbrelHealth()), (LumbrelHealth{true, {}}));
    const ArtworkRequest art = artwork("t", "T", "A");
    // A text under `error` turns a successful reply into a server error with code -32010, even
    // when the reply names a file as well.
    EXPECT_EQ(run(vm.generateTrackArtwork(art)), server_error<Artwork>(-32010, "service down"));
    // An empty local_path is still text and wins over image_path. In the next reply local_path is
    // missing, and image_path is used.
    EXPECT_EQ(run(vm.generateTrackArtwork(art)), (Artwork{"", "p"}));
    EXPECT_EQ(run(vm.generateTrackArtwork(art)), (Artwork{"/i.png", ""}));
    // An error that isn't text is ignored, so this reply counts as a success; its numeric prompt
    // becomes empty text.
    EXPECT_EQ(run(vm.generateTrackArtwork(art)), (Artwork{"/l.png", ""}));
    // Whatever their result, the calls that read none succeed.
    EXPECT_TRUE(run(vm.updatePublishedTrack(track_update("t", "k"))).has_value());
    EXPECT_TRUE(run(vm.unpublishTrack("t", "k", {})).has_value());
    EXPECT_TRUE(run(vm.deleteArtistProfile("p", "k", {})).has_value());
    EXPECT_TRUE(run(vm.updateArtistProfile({"p", "k", {}, {}, {}, {}})).has_value());
}

// The code and the message must arrive exactly as the back end sent them.
TEST(BackendCalls, ServerErrorsReachTheCallerUnchanged) {
    CallRig rig(
        "on unload_llm error {\"code\":-32001,\"message\":\"busy\"}\n"
        "on fingerprint_lookup error {\"code\":-32002,\"message\":\"no\"}\n");
    EXPECT_EQ(run(rig.vm->unloadLLM()), server_error<std::string>(-32001, "busy"));
    // Only unusable replies become an empty list: a server error stays one.
    auto lookup = run(rig.vm->fingerprintLookup("f", "k", {}));
    ASSERT_FALSE(lookup.has_value());
    EXPECT_EQ(kind_of(lookup.error()), RPCClientError::Kind::serverError);
}

TEST(BackendCalls, EnergyGoesAsItsShortestDecimal) {
    // Whole numbers get ".0", so 1 is "1.0" and -2 is "-2.0". 1e21 is written with an exponent and
    // gets no such ending. The last row is the double next to 0.3 that needs 17 digits to be read
    // back as the same value, whereas 0.1 needs just one.
    const std::pair<double, const char*> rows[] = {
        {0.75, "0.75"},
        {1, "1.0"},
        {0, "0.0"},
        {0.1, "0.1"},
        {-2, "-2.0"},
        {1e21, "1e+21"},
        {0.30000000000000004, "0.30000000000000004"},
    };
    for (const auto& [v, text] : rows)
        EXPECT_EQ(energy_text(v), text) << v;
}

TEST(BackendChat, WithoutAClientOnlyTheStatusSaysSo) {
    CallRig rig("", false);
    auto& vm = *rig.vm;
    // Puts a reply on show, to prove below that a turn which can't be sent leaves it alone.
    vm.setLastReply("earlier");
    QSignalSpy thinking(&vm, &BackendViewModel::isThinkingChanged);
    auto f = vm.sendChatWithHistory("hi", {}, std::nullopt, true);
    // The future has already ended when the call returns; nothing is waited for here.
    EXPECT_TRUE(f.isFinished());
    EXPECT_FALSE(f.result().has_value()) << "nothing was sent";
    EXPECT_EQ(vm.statusMessage().toStdString(), "Backend not available");
    EXPECT_FALSE(vm.isThinking());
    // Checks the signal as well as the flag, since a short switch to thinking and back would
    // escape the line above.
    EXPECT_EQ(thinking.count(), 0);
    EXPECT_EQ(vm.lastReply().toStdString(), "earlier");
    EXPECT_EQ(rig.fake.rpcRuns(), 0);
}

TEST(BackendChat, TheReplyIsComposedFromTheTextAndTheToolCalls) {
    // The heading begins with two newlines even when there is no text before it, so a reply made
    // up of tool calls alone starts with blank lines.
    const std::string tools = "\n\n\u2728 Tool Execution:\n";
    struct Row {
        const char* result;
        std::string reply;
        std::string logLine;  // an "[ERROR] " line it must write; empty: none
    };
    // Success has to be the boolean true; the text "true" reads as a failure. An error is shown
    // only if it is text, and a variant count is cut, 2.9 to 2, or left out if it is as large as
    // 1e300. Calls without a usable name or result are skipped, yet the heading stays. A missing
    // text field and a result that isn't an object give fixed sentences and a log line; the log
    // lists the keys in sorted order and writes null as "nil".
    const Row rows[] = {
        {R"({"text":""})", "No response text", ""},
        {R"({"text":"","tool_calls":[]})", "No response text", ""},
        {R"({"text":"Hi","tool_calls":"x"})", "Hi", ""},
        {R"({"text":"","tool_calls":[{"tool_name":"generate_music","result":{"success":true,)"
         R"("track_id":"t1","variant_count":2.9}}]})",
         tools + "\u2713 Generated music (ID: t1)\n  Created 2 variant(s)\n", ""},
        {R"({"text":"Done.","tool_calls":[{"tool_name":"set_bpm","result":{"success":true}}]})",
         "Done." + tools + "\u2713 set_bpm completed successfully\n", ""},
        {R"({"text":"","tool_calls":[{"tool_name":"generate_music","result":{"success":false,)"
         R"("error":"boom"}}]})",
         tools + "\u2717 generate_music failed\n  Error: boom\n", ""},
        {R"({"text":"","tool_calls":[{"tool_name":"generate_music","result":{"error":"boom"}}]})",
         tools + "\u2717 generate_music failed\n  Error: boom\n", ""},
        {R"({"text":"","tool_calls":[{"tool_name":"t","result":{"success":"true","error":3}}]})",
         tools + "\u2717 t failed\n", ""},
        {R"({"text":"x","tool_calls":[{"tool_name":5,"result":{}},{"tool_name":"t","result":[]},)"
         R"("text",{"result":{"success":true}}]})",
         "x" + tools, ""},
        {R"({"text":"","tool_calls":[{"tool_name":"t","result":{"success":true,)"
         R"("variant_count":1e300}}]})",
         tools + "\u2713 t completed successfully\n", ""},
        {R"({"reply":"Hi","a":1})", "Received response but no text field",
         "[ERROR] No text field in response, keys: [\"a\", \"reply\"]"},
        {R"([{"text":"Hi"}])", "Invalid response format",
         "[ERROR] Response result is not an object: [{\"text\":\"Hi\"}]"},
        {R"(null)", "Invalid response format", "[ERROR] Response result is not an object: nil"},
    };
    Answers a;
    for (const Row& r : rows)
        a.on("ask_velkor", r.result);
    CallRig rig(a.scenario);
    auto& vm = *rig.vm;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.result);
        // The log runs on over all rows, so a row is judged by how much it grows.
        const auto before = rig.log.lines().size();
        auto f = vm.sendChatWithHistory("hi", {}, std::nullopt, false);
        // A reply can be back before the call returns; until then the turn is thinking.
        EXPECT_TRUE(vm.isThinking() || f.isFinished());
        ASSERT_TRUE(wait_until([&] { return f.isFinished(); }));
        EXPECT_EQ(vm.lastReply().toStdString(), r.reply);
        // The future carries the same text as lastReply, so a caller may use either.
        EXPECT_EQ(f.result(), std::optional<QString>(QString::fromStdString(r.reply)));
        EXPECT_FALSE(vm.isThinking());
        const auto lines = rig.log.lines();
        if (r.logLine.empty()) {
            // An ordinary reply, even one that reports a failed tool, must log nothing.
            EXPECT_EQ(lines.size(), before);
        } else {
            // ASSERT keeps lines.back() from being read when the expected line was not written.
            ASSERT_EQ(lines.size(), before + 1);
            EXPECT_EQ(lines.back(), r.logLine);
        }
    }
}

// The clock of a rig, except that the time-out set as the chat request is
// handed over first waits, without turning the event loop, until the client's
// thread has read the whole answer (the line the double writes after it is
// logged): the request has ended before the bridge goes on with it, as when a
// busy machine holds the GUI thread there.
class AnswerFirstClock final : public foundation::Scheduler {
  public:
    explicit AnswerFirstClock(foundation::VirtualScheduler& inner) : inner_(inner) {}
    double uptime() const override { return inner_.uptime(); }
    double wallSeconds() const override { return inner_.wallSeconds(); }
    foundation::TimerId after(double seconds, std::function<void()> fire) override {
        // 300 is the chat time-out in seconds, and it is how this clock recognises the moment.
        // Other timers, and this one while `log` is null, go straight to the inner clock.
        if (log && seconds == 300) {
            // Measures real time, because the virtual clock stands still here. If the marker line
            // never comes, the wait ends after 60 s and the test fails later instead of hanging.
            QElapsedTimer bound;
            bound.start();
            while (log->count("Failed to decode response line") == 0 && bound.elapsed() < 60000)
                QThread::msleep(1);
            // Makes the wait happen once; later chat timers pass through without delay.
            log = nullptr;
        }
        // The time-out is still set after the wait, so the request goes on as it normally would.
        return inner_.after(seconds, std::move(fire));
    }
    void cancel(foundation::TimerId id) override { inner_.cancel(id); }
    const LogCapture* log = nullptr;  // set: the next chat request waits for its answer

  private:
    // Only referred to, so the inner clock has to outlive this one.
    foundation::VirtualScheduler& inner_;
};

TEST(BackendChat, PartialRepliesShowWhileTheTurnRunsAndClearAfter) {
    // Builds one progress message. The text is inserted without escaping, so it must not contain
    // quotes or backslashes.
    auto note = [](const char* text) {
        return std::string(R"({"id":"c","stage":"chat_partial","percent":0,"message":")") + text +
               "\"}";
    };
    // The last line is a marker that can't be decoded. It is written after the result, so its log
    // entry tells that the result and the partial replies before it have been read.
    const std::string scenario = "on ask_velkor joined\non ask_velkor progress " + note("Hel") +
                                 "\non ask_velkor progress " + note("Hello") +
                                 "\non ask_velkor result {\"text\":\"Hello there\"}\n"
                                 "on ask_velkor raw not an answer\\n\n";
    // Runs the same turn twice, once with the answer arriving freely and once with it complete
    // before the call returns. Both must show the same partial replies.
    for (const bool answerFirst : {false, true}) {
        SCOPED_TRACE(answerFirst ? "the answer read before the call returns" : "read as it comes");
        // This clock and the one wrapped around it are declared before the rig, so they outlive
        // the view model that keeps timers on them.
        foundation::VirtualScheduler time;
        AnswerFirstClock timers(time);
        CallRig rig(scenario, true, std::nullopt, &timers);
        auto& vm = *rig.vm;
        std::vector<std::string> partials;
        QObject::connect(&vm, &BackendViewModel::partialReplyChanged,
                         [&] { partials.push_back(vm.partialReply().toStdString()); });
        // Set after the rig has started, so only the chat turn below can trigger the wait.
        if (answerFirst) timers.log = &rig.log;
        auto f = vm.sendChatWithHistory("hi", {}, std::nullopt, true);
        ASSERT_TRUE(wait_until([&] { return f.isFinished(); }));
        // Whatever was still queued has had its turn: nothing brings the row back.
        ASSERT_TRUE(wait_until([&] { return rig.log.count("Failed to decode response line") == 1; }));
        QCoreApplication::processEvents();
        // An exact list: the two pieces in order, followed by a single clearing. A late piece
        // would add an entry after the empty text.
        EXPECT_EQ(partials, (std::vector<std::string>{"Hel", "Hello", ""}));
        EXPECT_EQ(vm.partialReply().toStdString(), "");
        EXPECT_EQ(vm.lastReply().toStdString(), "Hello there");
        EXPECT_FALSE(vm.isThinking());
    }
}

TEST(BackendChat, ATimeOutEndsTheTurnWithItsSentence) {
    CallRig rig("on ask_velkor silent\n");
    auto& vm = *rig.vm;
    auto f = vm.sendChatWithHistory("hi", {}, std::nullopt, true);
    // The clock may move only once the double has read the request; the pair returned isn't
    // needed.
    rig.request(0);
    // One millisecond before the limit of 300 s the turn must still be open.
    rig.clock.advance(299.999);
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.isFinished());
    EXPECT_TRUE(vm.isThinking());
    rig.clock.advance(0.001);
    ASSERT_TRUE(wait_until([&] { return f.isFinished(); }));
    // The failure is shown as a reply, so the user sees why the turn ended.
    EXPECT_EQ(vm.lastReply().toStdString(), "Chat failed: Backend request timed out.");
    EXPECT_EQ(f.result(), std::optional<QString>("Chat failed: Backend request timed out."));
    EXPECT_FALSE(vm.isThinking());
    // Exactly one line: a failed turn isn't logged twice.
    EXPECT_EQ(rig.log.count("[ERROR] Chat RPC failed: Backend request timed out."), 1);
}

TEST(BackendChat, TheTurnSendsTheHistoryTheAgentAndOnlyTheOverridesThatAreSet) {
    using Overrides = ai_settings::LLMAdvancedChatOverrides;
    ChatHistory history{{{"role", "user"}, {"content", "a \"b\"\n"}},
                        {{"role", "assistant"}, {"content", "c"}}};
    // The part common to all rows, without braces, so that the rows can add their members to it.
    const std::string base = R"("message":"go","history":[{"role":"user","content":"a \"b\"\n"},)"
                             R"({"role":"assistant","content":"c"}])";
    // The agent configuration as the chat view builds it.
    const JSONValue agent = json(
        R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","name":"Producer","system_prompt":"s",)"
        R"("custom_instructions":"","provider":"mlx","model":"qwen","uses_app_defaults":true,)"
        R"("enabled_tool_ids":["generate_music"],"temperature":0.7})");
    struct Row {
        const char* name;
        std::optional<JSONValue> agent;
        bool allow;
        std::optional<Overrides> overrides;
        std::string params;
    };
    // What counts is whether an override is set, not whether it is empty: a record with nothing
    // set adds no member, while an empty prompt goes out as "custom_system_prompt":"". The agent
    // configuration is passed on as it was given, so the expected text simply encodes it again.
    const Row rows[] = {
        {"no agent, no overrides", std::nullopt, true, std::nullopt,
         "{" + base + R"(,"allow_auto_generation":true})"},
        {"an empty record sends nothing more", std::nullopt, false, Overrides{},
         "{" + base + R"(,"allow_auto_generation":false})"},
        {"an empty prompt is sent", agent, true, Overrides{"", {}, {}, {}},
         "{" + base + R"(,"allow_auto_generation":true,"agent_config":)" + agent.encode() +
             R"(,"custom_system_prompt":""})"},
        {"every override", std::nullopt, true, Overrides{"be brief", 0.2, 512, 0.95},
         "{" + base +
             R"(,"allow_auto_generation":true,"custom_system_prompt":"be brief",)"
             R"("temperature_override":0.2,"max_tokens_override":512,"top_p_override":0.95})"},
    };
    std::string scenario;
    // A `result` line isn't used up like a queued `next` one: this single line answers the turn of
    // every row.
    CallRig rig("on ask_velkor result {\"text\":\"ok\"}\n");
    std::size_t n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto f = rig.vm->sendChatWithHistory("go", history, r.agent, r.allow, r.overrides);
        auto [method, params] = rig.request(n++);
        EXPECT_EQ(method, "ask_velkor");
        EXPECT_EQ(params, json(r.params)) << (params ? params->encode() : "none");
        // Ends the turn before the next row starts one, so two turns never overlap.
        ASSERT_TRUE(wait_until([&] { return f.isFinished(); }));
    }
}

// Debian's interpreter over the stand-in package: streamed partial replies,
// and a WAV file written by the standard library's wave module.
TEST(BackendPeer, APythonBackEndChatsAndGeneratesAWaveFile) {
    const std::string python = "/usr/bin/python3";
    // The test needs a real interpreter and is skipped, not failed, on a machine without one.
    if (!std::filesystem::exists(python)) GTEST_SKIP() << "no python3";
    // The scenario is empty because the double isn't run: VELKOR_PYTHON names the real
    // interpreter, and the project folder stays the fixture package.
    CallRig rig("", true, python);
    auto& vm = *rig.vm;
    std::vector<std::string> partials;
    QObject::connect(&vm, &BackendViewModel::partialReplyChanged,
                     [&] { partials.push_back(vm.partialReply().toStdString()); });
    auto chat = vm.sendChatWithHistory("hi there", {{{"role", "user"}, {"content", "x"}}},
                                                std::nullopt, true);
    ASSERT_TRUE(wait_until([&] { return chat.isFinished(); }));
    EXPECT_EQ(vm.lastReply().toStdString(), "You said: hi there");
    // Pieces read together fold into the newest: what shows is the first, then
    // an ordered choice of the rest ending with the whole text, then the clear.
    const std::vector<std::string> streamed{"You", "You said:", "You said: hi",
                                            "You said: hi there", ""};
    // Needed before the lines below: the index size() - 2 would wrap around on a shorter list.
    // Three is the least a turn can show: first piece, whole text, clearing.
    ASSERT_GE(partials.size(), 3u);
    EXPECT_EQ(partials.front(), "You");
    EXPECT_EQ(partials[partials.size() - 2], "You said: hi there");
    EXPECT_EQ(partials.back(), "");
    bool ordered = true;
    // Checks that what was seen is an ordered selection from `streamed`. For "You", "You said: hi
    // there", "" the search finds places 0, 3 and 4 and succeeds. If "You" came twice, the second
    // search would start at place 1, find nothing and fail.
    auto next = streamed.begin();
    for (const auto& seen : partials) {
        next = std::find(next, streamed.end(), seen);
        if (next == streamed.end()) {
            ordered = false;
            break;
        }
        // Moves past the match, so that the same piece can't be accepted a second time.
        ++next;
    }
    EXPECT_TRUE(ordered) << "in the order they were streamed, none twice";

    QTemporaryDir out;
    auto q = music_request();
    // Keeps the generated file out of the library's audio folder; the temporary folder is removed
    // with its contents at the end.
    q.outputDir = out.path().toStdString();
    auto audio = run(vm.generateMusic(q));
    ASSERT_TRUE(audio.has_value()) << audio.error().description();
    ASSERT_EQ(audio->size(), 1u);
    const std::string path = out.path().toStdString() + "/generated.wav";
    EXPECT_EQ(audio->front().url, QUrl::fromLocalFile(QString::fromStdString(path)));
    EXPECT_EQ(audio->front().metadata, json(R"({"caption":"lofi \"rain\"\n"})"));
    std::ifstream wav(path, std::ios::binary);
    // A WAV file starts with "RIFF", four bytes of length and "WAVE". The buffer is filled with
    // zeros beforehand, so a missing or short file fails the comparisons below.
    std::string head(12, '\0');
    wav.read(head.data(), 12);
    EXPECT_EQ(head.substr(0, 4), "RIFF");
    EXPECT_EQ(head.substr(8, 4), "WAVE");
    // A plain PCM header takes 44 bytes, so a larger file holds samples too.
    EXPECT_GT(std::filesystem::file_size(path), 44u);
    vm.stop();
}

// A call given no folder writes into the library's audio folder; when the
// library moves before the answer, the file named is the one in the folder in force.
TEST(BackendCalls, AFileWrittenIntoTheLibraryBeforeItMovedIsNamedInTheFolderInForce) {
    using Start = std::function<QFuture<QUrl>(BackendViewModel&)>;
    // Reduces the calls to a function that gives one URL, although music returns a list and the
    // other two a single file.
    struct Call {
        const char* method;
        Start start;
    };
    const Call calls[] = {
        {"generate_music",
         [](BackendViewModel& vm) {
             return vm.generateMusic(music_request())
                 .then([](const std::expected<std::vector<GeneratedAudio>, BackendError>& r) {
                     // A failure, or a list without exactly one file, becomes an empty URL. That
                     // can't equal the expected one, so the comparison at the end reports it.
                     return r && r->size() == 1 ? r->front().url : QUrl();
                 });
         }},
        {"generate_lego",
         [](BackendViewModel& vm) {
             return vm.generateLego(lego_request(10))
                 .then([](const std::expected<GeneratedAudio, BackendError>& r) {
                     return r ? r->url : QUrl();
                 });
         }},
        {"import_audio",
         [](BackendViewModel& vm) {
             return vm.importAudio("/music/in.mp3")
                 .then([](const std::expected<GeneratedAudio, BackendError>& r) {
                     return r ? r->url : QUrl();
                 });
         }},
    };
    // Written by the engine after the move at the place it was told (none: the
    // file it wrote at once went over with the folder).
    const char* lateWrites[] = {nullptr, "RIFF written late"};
    for (const Call& c : calls)
        for (const char* late : lateWrites) {
            SCOPED_TRACE(std::string(c.method) + (late ? ", written late" : ", carried"));
            // The double first writes the file for the method and then holds back its answer,
            // which leaves the call open while the library moves.
            CallRig rig(std::string("on ") + c.method + " wav\non " + c.method + " hold\n");
            // Has to exist before the call starts, so that the request names the folder from
            // before the move.
            LibraryMovedUnderCall library(QString::fromStdString(c.method) + ".wav",
                                          rig.home.path() + "/Moved");
            QFuture<QUrl> url = c.start(*rig.vm);
            // Moves the library while the answer is held. With `late` set, that text is what the
            // file must contain afterwards.
            ASSERT_TRUE(library.move(rig.fake, late));
            // Lets the held answer go. It is sent only after the move, so the path in the answer
            // is already out of date when the view model reads it.
            auto release = rig.vm->call("__release", std::nullopt, 30);
            // The URL must name the file's place after the move, not the path that the back end
            // was given.
            EXPECT_EQ(wait_for(url), QUrl::fromLocalFile(library.filed()));
            // A late write must have reached the new folder too, with its own content; otherwise
            // the bytes written at first must have come over unchanged.
            EXPECT_EQ(library.bytes(library.filed()), late ? QByteArray(late) : library.written);
            // Nothing may be left at the old place, neither by the move nor by a late write.
            EXPECT_FALSE(QFileInfo::exists(library.home + "/Audio"));
        }
}
