// The typed calls of the bridge: each builds one parameter object, sends it
// through the current client with its time-out and reads the result by key
// and JSON type (a member of another type counts as absent).

#include <QUrl>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <type_traits>

#include "velkor/backend/backend_view_model.hpp"
#include "velkor/foundation/app_log.hpp"
#include "velkor/foundation/continue_on.hpp"
#include "velkor/generation/params/sampler_fields.hpp"
#include "velkor/library/file_store.hpp"

namespace velkor::backend {

namespace {

using Object = JSONValue::Object;
using Array = JSONValue::Array;
// What a reader hands back: the decoded value, or the error the caller of the bridge will see. It
// is the same type that `typed` returns from its continuation, so a reader's result passes through
// unchanged.
template <class T>
using Read = std::expected<T, BackendError>;

// The error for a reply that arrived but lacks the expected shape. Readers copy it into their
// result, which keeps "answered wrongly" (`invalidResponse`) apart from a time-out or a server
// error.
const BackendError kInvalid{RPCClientError::invalid()};

// Null both for a missing key and for a member of another type: {"bpm": "120"} asked for a double
// gives null, and so does {"bpm": null}. The pointer leads into `o`, so it must not outlive that
// object.
template <class T>
const T* get(const Object& o, const char* key) {
    auto it = o.find(key);
    return it == o.end() ? nullptr : std::get_if<T>(&it->second.value);
}
const std::string* str(const Object& o, const char* key) {
    return get<std::string>(o, key);
}
const double* num(const Object& o, const char* key) {
    return get<double>(o, key);
}
const bool* boolean(const Object& o, const char* key) {
    return get<bool>(o, key);
}
const Object* obj(const Object& o, const char* key) {
    return get<Object>(o, key);
}
const Array* arr(const Object& o, const char* key) {
    return get<Array>(o, key);
}

// Copies the text, so the result may outlive the response. An empty string counts as present here;
// callers that want it treated as absent test for that themselves.
std::optional<std::string> opt_str(const Object& o, const char* key) {
    if (const auto* s = str(o, key)) return *s;
    return std::nullopt;
}

// Truncated toward zero; a number that is not finite or does not fit 64 bits
// reads as absent, as the engine client reads its integers.
std::optional<int64_t> integer(const Object& o, const char* key) {
    const double* d = num(o, key);
    // The finite test has to come before the range test: both comparisons below are false for NaN,
    // which would then reach the cast.
    if (!d || !std::isfinite(*d)) return std::nullopt;
    const double t = std::trunc(*d);
    // The lower bound is -2^63, a valid int64 that a double holds exactly, so it is let through.
    // The upper bound is 2^63, one past the largest int64, hence `>=`. Casting a double outside
    // this range is undefined behaviour. Within it, 3.9 gives 3 and -3.9 gives -3.
    if (t < -9223372036854775808.0 || t >= 9223372036854775808.0) return std::nullopt;
    return int64_t(t);
}

// The result as an object, or nothing.
const Object* result_object(const RPCResponse& r) {
    // A response without a result and one whose result is a list, text or number both give null.
    // The pointer leads into `r`, so readers copy out what they return.
    return r.result ? std::get_if<Object>(&r.result->value) : nullptr;
}

// Integers travel as doubles, which are exact up to 2^53 in size. Above that, neighbouring values
// share one double: 9007199254740993 goes out as 9007199254740992.
JSONValue number(int64_t v) {
    return JSONValue(double(v));
}
JSONValue strings(const std::map<std::string, std::string>& m) {
    Object o;
    for (const auto& [k, v] : m)
        o.emplace(k, v);
    return o;
}
// Keeps the order of the turns and copies each entry into a JSON object. For a long history this
// is the costly part of a request, which is why both callers run it inside a builder on the
// client's thread.
JSONValue history_value(const ChatHistory& history) {
    Array a;
    a.reserve(history.size());
    for (const auto& entry : history)
        a.push_back(strings(entry));
    return a;
}
// An empty token is treated like none: the member is left out of the request instead of being sent
// as "".
void put_token(Object& p, const BackendViewModel::Token& token) {
    if (token && !token->empty()) p.emplace("access_token", *token);
}
// An empty string is still sent, so an update can carry a field that was emptied, as distinct from
// one that was not given. Use `put_if_not_empty` where the two should mean the same.
void put_if_given(Object& p, const char* key, const std::optional<std::string>& v) {
    if (v) p.emplace(key, *v);
}
void put_if_not_empty(Object& p, const char* key, const std::optional<std::string>& v) {
    if (v && !v->empty()) p.emplace(key, *v);
}

// Read afresh for each request. Callers keep the returned value until the reply comes, so that the
// file is filed against the folder the request really named.
std::string audio_folder() {
    return library::FileStore::shared().audioDirectory().toStdString();
}

// `holder` is the object the path was found in: the whole result for a single file, one entry of
// "variants" for several. Its "metadata" is copied whatever its type, and a missing one becomes a
// default JSONValue, so it never makes a reply invalid.
GeneratedAudio audio_of(const std::string& path, const Object& holder) {
    auto it = holder.find("metadata");
    return {QUrl::fromLocalFile(QString::fromStdString(path)),
            it == holder.end() ? JSONValue() : it->second};
}

// The path is the one required member; without it the reply is invalid.
Read<GeneratedAudio> single_audio(const RPCResponse& r) {
    const Object* o = result_object(r);
    if (!o) return std::unexpected(kInvalid);
    const std::string* path = str(*o, "audio_path");
    if (!path) return std::unexpected(kInvalid);
    return audio_of(*path, *o);
}

// The same, a file written inside `told` (when given) filed as filedInAudioFolder says.
auto single_audio_filed_in(std::optional<std::string> told) {
    // The folder is captured by value because the reader runs long after the calling method has
    // returned. A failed read passes through untouched, and without a folder the reader behaves
    // exactly like `single_audio`.
    return [told = std::move(told)](const RPCResponse& r) -> Read<GeneratedAudio> {
        Read<GeneratedAudio> a = single_audio(r);
        if (a && told) *a = filedInAudioFolder(*told, std::move(*a));
        return a;
    };
}

// Expects the fields one level down, under "parameters". Its absence is the one thing that fails
// the read; a field that is missing or of another type takes its fallback.
Read<BackendViewModel::MusicParameters> parameters_of(const RPCResponse& r) {
    const Object* o = result_object(r);
    const Object* p = o ? obj(*o, "parameters") : nullptr;
    if (!p) return std::unexpected(kInvalid);
    BackendViewModel::MusicParameters m;
    m.caption = opt_str(*p, "caption").value_or("");
    // 92.7 seconds reads as 92, while a missing duration or one sent as text, such as "30", reads
    // as 90.
    m.duration = integer(*p, "duration").value_or(90);
    // Fixed here: a variant count in the reply is not looked at.
    m.variantCount = 1;
    m.bpm = integer(*p, "bpm");
    m.key = opt_str(*p, "key");
    m.lyrics = opt_str(*p, "lyrics");
    return m;
}

// For replies whose point is one text. An empty string passes; a missing member, or one that is
// not text, makes the reply invalid.
Read<std::string> required_text(const RPCResponse& r, const char* key) {
    const Object* o = result_object(r);
    const std::string* s = o ? str(*o, key) : nullptr;
    if (!s) return std::unexpected(kInvalid);
    return *s;
}

// Any object of the reply counts; what is not one is dropped.
std::vector<Object> objects_of(const Object& holder, const char* key) {
    std::vector<Object> out;
    // A missing list gives an empty vector, the same as an empty list, so callers cannot tell the
    // two apart. With [{...}, 5, {...}] the two objects are returned, in order.
    if (const Array* a = arr(holder, key))
        for (const JSONValue& v : *a)
            if (const auto* o = std::get_if<Object>(&v.value)) out.push_back(*o);
    return out;
}

// For callers that pass the result on undecoded. It is copied, as the response is gone once the
// continuation that called the reader has ended.
Read<Object> whole(const RPCResponse& r) {
    const Object* o = result_object(r);
    if (!o) return std::unexpected(kInvalid);
    return *o;
}

// For replies that wrap their content as {"data": {...}}. Members beside "data" are dropped, and a
// "data" that is missing or not an object makes the reply invalid.
Read<Object> data_of(const RPCResponse& r) {
    const Object* o = result_object(r);
    const Object* d = o ? obj(*o, "data") : nullptr;
    if (!d) return std::unexpected(kInvalid);
    return *d;
}

// For calls where an answer at all means success. A JSON-RPC error does not get this far: the
// client reports it as a `serverError`, and `typed` returns that before calling the reader.
Read<BackendViewModel::Done> not_read(const RPCResponse&) {
    return BackendViewModel::Done{};
}

// Lists names without values, so the log line shows the shape of a reply and not its content.
std::string keys_of(const Object& o) {
    std::string out = "[";
    for (const auto& [k, v] : o) {
        // The opening bracket already makes the size 1, so the comma is left out before the first
        // key: two keys give ["a", "b"].
        if (out.size() > 1) out += ", ";
        out += "\"" + k + "\"";
    }
    return out + "]";
}

// The reply text of one chat turn.
std::string chat_reply(const RPCResponse& r) {
    const Object* o = result_object(r);
    // This function has no failure result: whatever the shape of the reply, the user gets a
    // sentence to read, and the detail goes to the log.
    if (!o) {
        foundation::AppLog::error("Response result is not an object: " +
                                  (r.result ? r.result->encode() : std::string("nil")));
        return "Invalid response format";
    }
    // The text comes first and the tool report is appended to it. A missing text does not end the
    // function, so a turn that answered with tool calls alone still shows what the tools did.
    std::string reply;
    if (const std::string* t = str(*o, "text")) {
        reply = *t;
    } else {
        foundation::AppLog::error("No text field in response, keys: " + keys_of(*o));
        reply = "Received response but no text field";
    }
    if (const Array* calls = arr(*o, "tool_calls"); calls && !calls->empty()) {
        reply += "\n\n\u2728 Tool Execution:\n";
        for (const JSONValue& v : *calls) {
            const auto* call = std::get_if<Object>(&v.value);
            // Entries that are not objects, or that lack a tool name or a result object, are
            // passed over without a line of their own. The heading has been written by then, so it
            // can stand with nothing below it.
            if (!call) continue;
            const std::string* tool = str(*call, "tool_name");
            const Object* result = obj(*call, "result");
            if (!tool || !result) continue;
            // A tool counts as successful just when "success" is the boolean true; a missing flag,
            // or the text "true", is reported as a failure.
            const bool* success = boolean(*result, "success");
            if (success && *success) {
                // A track id selects the "Generated music" wording; any other successful tool is
                // reported by its name. The variant line that follows is independent of this
                // choice.
                if (const std::string* id = str(*result, "track_id"))
                    reply += "\u2713 Generated music (ID: " + *id + ")\n";
                else
                    reply += "\u2713 " + *tool + " completed successfully\n";
                if (auto n = integer(*result, "variant_count"))
                    reply += "  Created " + std::to_string(*n) + " variant(s)\n";
            } else {
                reply += "\u2717 " + *tool + " failed\n";
                if (const std::string* e = str(*result, "error")) reply += "  Error: " + *e + "\n";
            }
        }
    }
    // Reached with an empty reply when "text" was present but empty and there were no tool calls,
    // since a missing text has already put its own sentence there.
    return reply.empty() ? "No response text" : reply;
}

}  // namespace

// The file store is given both the folder the request named and the path that came back, and the
// path it returns replaces the URL. A URL that is not a local file is left alone, and the metadata
// is kept either way.
GeneratedAudio filedInAudioFolder(const std::string& toldAudio, GeneratedAudio audio) {
    if (audio.url.isLocalFile())
        audio.url = QUrl::fromLocalFile(library::FileStore::shared().fileIntoAudioInForce(
            QString::fromStdString(toldAudio), audio.url.toLocalFile()));
    return audio;
}

// Writes a number as the shortest text that reads back to the same double, with a point whatever
// the locale. A whole number gets ".0" added: 1 gives "1.0", 0.75 stays "0.75".
std::string energy_text(double v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    // `to_chars` writes no terminating zero, so the string is built from the range it filled.
    std::string s(buf, ec == std::errc() ? end : buf);
    // Text with an exponent, such as "1e+22", is already recognisable as floating point and is
    // left alone. The finite test keeps "inf" and "nan" from becoming "inf.0" and "nan.0".
    if (std::isfinite(v) && s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

// The common path of the simple calls: send, continue on this object, then either hand on the
// call's error unchanged or let `read` decode the response. `read` is called just for a real
// response, and must return copies, because the response is local to the continuation. The caller
// names T; ReadFn is deduced.
template <class T, class ReadFn>
BackendViewModel::Call<T> BackendViewModel::typed(const char* method,
                                                  std::optional<JSONValue> params,
                                                  double timeoutSeconds, ReadFn read) {
    return foundation::continue_on(
        this, call(method, std::move(params), timeoutSeconds),
        [read = std::move(read)](QFuture<RPCResult> f) -> std::expected<T, BackendError> {
            // Goes through `call_result` because a cancelled future holds no result to take; it
            // turns that case into an ordinary `CallCancelled` error.
            RPCResult r = call_result(f);
            if (!r) return std::unexpected(std::move(r.error()));
            return read(*r);
        });
}

// ---- chat, extraction and analysis ----

QFuture<std::optional<QString>> BackendViewModel::sendChatWithHistory(
    const std::string& message, ChatHistory history, std::optional<JSONValue> agentConfig,
    bool allowAutoGeneration, std::optional<ai_settings::LLMAdvancedChatOverrides> overrides) {
    // The one path that yields an empty optional. It returns before the thinking flag is set,
    // since no continuation would be there to clear it again.
    if (!client_) {
        setStatus("Backend not available");
        return QtFuture::makeReadyFuture(std::optional<QString>());
    }
    // Set before the request goes out, together with clearing the previous turn's partial text, so
    // that pieces streamed for this turn start from an empty field.
    setIsThinking(true);
    setPartialReply({});
    // Built on the client's thread: a long history's copy into the request
    // and its encoding never hold the GUI thread.
    auto build = [message, history = std::make_shared<ChatHistory>(std::move(history)),
                  agentConfig = std::make_shared<std::optional<JSONValue>>(std::move(agentConfig)),
                  allowAutoGeneration, overrides]() -> std::optional<JSONValue> {
        // The builder is stored in a std::function, which has to be copyable; behind shared
        // pointers, copies of it share one history instead of duplicating it. It is good for one
        // run: it moves the agent configuration out and empties the history, so a second run would
        // send a different request.
        Object p{{"message", message},
                 {"history", history_value(*history)},
                 {"allow_auto_generation", allowAutoGeneration}};
        if (*agentConfig) p.emplace("agent_config", std::move(**agentConfig));
        // Overrides that are not set are left out of the request altogether. A set value is sent
        // even if it is zero, so a temperature of 0 is not mistaken for "no override".
        if (overrides) {
            if (overrides->customSystemPrompt)
                p.emplace("custom_system_prompt", *overrides->customSystemPrompt);
            if (overrides->temperatureOverride)
                p.emplace("temperature_override", *overrides->temperatureOverride);
            if (overrides->maxTokensOverride)
                p.emplace("max_tokens_override", number(*overrides->maxTokensOverride));
            if (overrides->topPOverride) p.emplace("top_p_override", *overrides->topPOverride);
        }
        // The history goes with the request it made.
        ChatHistory().swap(*history);
        // `p` is moved, not copied, into the returned value, as it holds the whole converted
        // history.
        return JSONValue(std::move(p));
    };
    // Continued through the event queue: the answer can be in before this call
    // returns, and its partial replies, posted before it, must not come after it.
    return foundation::continue_on(
        this, callBuilt("ask_velkor", std::move(build), 300), [this](QFuture<RPCResult> f) {
            RPCResult r = call_result(f);
            QString reply;
            if (r) {
                reply = QString::fromStdString(chat_reply(*r));
            } else {
                // A failed call, cancelled ones included, still ends the turn with text: the
                // reason is logged and shown as the reply.
                const std::string why = r.error().description();
                foundation::AppLog::error("Chat RPC failed: " + why);
                reply = QString::fromStdString("Chat failed: " + why);
            }
            // The order matters to whoever watches these properties. The final reply is in place
            // before thinking ends, so a handler of that change finds it, and the partial text
            // goes last, so there is no moment with neither text set.
            setLastReply(reply);
            setIsThinking(false);
            setPartialReply({});
            return std::optional<QString>(reply);
        });
}

// Writes out the continuation that `typed` would supply, because `typed` takes finished parameters
// and this call passes a builder. The reply is read by `parameters_of`, the reader
// `analyzeAudioFile` uses too.
BackendViewModel::Call<BackendViewModel::MusicParameters> BackendViewModel::extractMusicParameters(
    ChatHistory history) {
    // Built and encoded on the client's thread, as a chat turn's.
    auto build = [history = std::make_shared<ChatHistory>(std::move(history))]() -> std::optional<JSONValue> {
        JSONValue p = Object{{"history", history_value(*history)}};
        // Must come after the conversion above, which reads the same history. It frees the memory
        // now instead of when the last copy of the builder goes, and makes the builder good for
        // one run.
        ChatHistory().swap(*history);
        return p;
    };
    return foundation::continue_on(
        this, callBuilt("extract_music_parameters", std::move(build), 120),
        [](QFuture<RPCResult> f) -> std::expected<MusicParameters, BackendError> {
            RPCResult r = call_result(f);
            if (!r) return std::unexpected(std::move(r.error()));
            return parameters_of(*r);
        });
}

// An empty caption or title means "unknown" and is left out of the request. The reply needs a
// "parameters" object and gets the same fallbacks as an extraction, such as 90 seconds for a
// missing duration.
BackendViewModel::Call<BackendViewModel::MusicParameters> BackendViewModel::analyzeAudioFile(
    const std::string& path, const std::string& caption, const std::string& title) {
    Object p{{"file_path", path}};
    if (!caption.empty()) p.emplace("caption", caption);
    if (!title.empty()) p.emplace("title", title);
    return typed<MusicParameters>("analyze_audio_file", JSONValue(std::move(p)), 120,
                                  parameters_of);
}

// A reply without "enhanced_caption" is an error; the caption that was sent is not returned in its
// place.
BackendViewModel::Call<std::string> BackendViewModel::enhanceCaption(const std::string& caption) {
    return typed<std::string>(
        "enhance_caption", Object{{"caption", caption}}, 60,
        [](const RPCResponse& r) { return required_text(r, "enhanced_caption"); });
}

// Reads its fields from the top of the result, not from a "parameters" object. Any object is
// accepted, even an empty one, so callers must be ready for an understanding with nothing filled
// in.
BackendViewModel::Call<BackendViewModel::MusicUnderstanding> BackendViewModel::understandMusic(
    const std::string& audioPath) {
    return typed<MusicUnderstanding>("understand_music", Object{{"audio_path", audioPath}}, 300,
                                     [](const RPCResponse& r) -> Read<MusicUnderstanding> {
                                         const Object* o = result_object(r);
                                         if (!o) return std::unexpected(kInvalid);
                                         MusicUnderstanding u;
                                         u.caption = opt_str(*o, "caption").value_or("");
                                         u.lyrics = opt_str(*o, "lyrics").value_or("");
                                         // Taken as the number sent, without the truncation
                                         // `integer` applies. If it is missing, the field keeps
                                         // the value its struct starts with; the duration below
                                         // works the same way.
                                         if (const double* b = num(*o, "bpm")) u.bpm = *b;
                                         u.key = opt_str(*o, "key");
                                         if (const double* d = num(*o, "duration")) u.duration = *d;
                                         // Empty text is treated as "not detected" for the
                                         // language and the time signature. The key above has no
                                         // such test, so an empty key stays a present, empty
                                         // value.
                                         if (auto l = opt_str(*o, "language"); l && !l->empty())
                                             u.language = l;
                                         if (auto t = opt_str(*o, "time_signature");
                                             t && !t->empty())
                                             u.timeSignature = t;
                                         return u;
                                     });
}

// All the hints are optional, so the request may be an empty object. In the reply the name is
// required and the genre is not.
BackendViewModel::Call<TrackName> BackendViewModel::generateTrackName(const TrackNameRequest& q) {
    Object p;
    put_if_given(p, "caption", q.caption);
    put_if_given(p, "lyrics", q.lyrics);
    if (q.bpm) p.emplace("bpm", *q.bpm);
    put_if_given(p, "key", q.key);
    put_if_given(p, "artist", q.artist);
    put_if_given(p, "genre", q.genre);
    return typed<TrackName>("generate_track_name", JSONValue(std::move(p)), 60,
                            [](const RPCResponse& r) -> Read<TrackName> {
                                const Object* o = result_object(r);
                                const std::string* name = o ? str(*o, "track_name") : nullptr;
                                if (!name) return std::unexpected(kInvalid);
                                return TrackName{*name, opt_str(*o, "genre")};
                            });
}

// ---- generation and audio files ----

BackendViewModel::Call<std::vector<GeneratedAudio>> BackendViewModel::generateMusic(
    const GenerateMusicRequest& q) {
    // No folder given: the library's, read once, and what is written there filed.
    const std::optional<std::string> told =
        q.outputDir ? std::nullopt : std::optional(audio_folder());
    // `told` holds a folder exactly when the caller gave none, so "output_dir" is the caller's
    // folder or the library's, and the innermost "" is not reached. The reader later uses `told`
    // in the same way: files in a folder the caller chose are left where they are.
    Object p{{"caption", q.caption},
             {"duration", number(q.duration)},
             {"count", number(q.count)},
             {"model", q.model},
             {"lm_model", q.lmModel},
             {"guidance_scale", q.guidanceScale},
             {"output_dir", q.outputDir.value_or(told.value_or(""))},
             {"num_inference_steps", number(q.numInferenceSteps)}};
    // The visitor supplies the names and values of the sampler fields, so this code does not list
    // them. Integers take the detour through `number`, because JSON numbers are held as doubles;
    // other types go in as they are.
    generation::params::forEachSamplerField(q, [&p](std::string_view key, const auto& value) {
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, int64_t>)
            p.emplace(std::string(key), number(value));
        else
            p.emplace(std::string(key), value);
    });
    if (q.bpm) p.emplace("bpm", number(*q.bpm));
    put_if_given(p, "key", q.key);
    put_if_given(p, "lyrics", q.lyrics);
    // These four are dropped when empty, whereas the key and the lyrics above are sent even as "".
    // Moving a field from one helper to the other changes what the back end receives.
    put_if_not_empty(p, "artist", q.artist);
    put_if_not_empty(p, "album", q.album);
    put_if_not_empty(p, "genre", q.genre);
    put_if_not_empty(p, "mood", q.mood);
    if (q.seed) p.emplace("seed", number(*q.seed));
    if (!q.timeSignature.empty()) p.emplace("time_signature", q.timeSignature);
    if (!q.vocalLanguage.empty()) p.emplace("vocal_language", q.vocalLanguage);
    // In floating point: a long request must not wrap the limit around.
    const double timeout = double(q.duration) * 180 + 300;
    // The limit is 180 seconds for each second of music plus 300: a 30-second request may take 30
    // * 180 + 300 = 5700 seconds.
    return typed<std::vector<GeneratedAudio>>(
        "generate_music", JSONValue(std::move(p)), timeout,
        [told](const RPCResponse& r) -> Read<std::vector<GeneratedAudio>> {
            const Object* o = result_object(r);
            if (!o) return std::unexpected(kInvalid);
            std::vector<GeneratedAudio> out;
            // Two reply shapes are accepted: one file described at the top, or a "variants" list.
            // A path at the top wins, and a list beside it is then ignored.
            if (const std::string* path = str(*o, "audio_path")) {
                out.push_back(audio_of(*path, *o));
            } else {
                const Array* variants = arr(*o, "variants");
                if (!variants) return std::unexpected(kInvalid);
                for (const JSONValue& v : *variants) {
                    const auto* e = std::get_if<Object>(&v.value);
                    const std::string* path = e ? str(*e, "audio_path") : nullptr;
                    // One variant without a path fails the whole call, where the list readers
                    // elsewhere drop bad entries. An empty "variants" list is no error and gives
                    // an empty vector.
                    if (!path) return std::unexpected(kInvalid);
                    out.push_back(audio_of(*path, *e));
                }
            }
            // Runs after all variants have been read, so nothing is filed from a reply that turns
            // out to be invalid.
            if (told)
                for (GeneratedAudio& a : out)
                    a = filedInAudioFolder(*told, std::move(a));
            return out;
        });
}

BackendViewModel::Call<GeneratedAudio> BackendViewModel::generateLego(
    const GenerateLegoRequest& q) {
    // Set when the caller named no folder, as in `generateMusic`: it fills "output_dir" below and
    // tells the reader to file the result in the library.
    const std::optional<std::string> told =
        q.outputDir ? std::nullopt : std::optional(audio_folder());
    Object p{{"source_audio", q.sourceAudioPath},
             {"instruction", q.instruction},
             {"caption", q.caption},
             {"duration", number(q.duration)},
             {"model", q.model},
             {"lm_model", q.lmModel},
             {"guidance_scale", q.guidanceScale},
             {"num_inference_steps", number(q.numInferenceSteps)},
             {"lm_temperature", q.lmTemperature},
             {"lm_cfg_scale", q.lmCfgScale},
             {"output_dir", q.outputDir.value_or(told.value_or(""))}};
    put_if_given(p, "lyrics", q.lyrics);
    if (q.bpm) p.emplace("bpm", number(*q.bpm));
    put_if_given(p, "key", q.key);
    if (q.seed) p.emplace("seed", number(*q.seed));
    if (!q.timeSignature.empty()) p.emplace("time_signature", q.timeSignature);
    if (!q.vocalLanguage.empty()) p.emplace("vocal_language", q.vocalLanguage);
    // Short pieces are timed as if they lasted 60 seconds: 10 seconds allows 60 * 180 + 300 =
    // 11100 seconds, and 100 seconds allows 18300. The duration is converted first, so the
    // arithmetic is in floating point and cannot overflow an integer.
    const double timeout = std::max(double(q.duration), 60.0) * 180 + 300;
    return typed<GeneratedAudio>("generate_lego", JSONValue(std::move(p)), timeout,
                                 single_audio_filed_in(told));
}

// Has no folder parameter: the copy is directed to the library's audio folder, and the resulting
// path is filed in every case.
BackendViewModel::Call<GeneratedAudio> BackendViewModel::importAudio(const std::string& filePath) {
    const std::string told = audio_folder();
    return typed<GeneratedAudio>("import_audio",
                                 Object{{"file_path", filePath}, {"output_dir", told}}, 60,
                                 single_audio_filed_in(told));
}

// Returns the path named in the reply, not `outputPath`, so callers should go on with the returned
// one. Metadata that is given but empty is still sent, as an empty object.
BackendViewModel::Call<std::string> BackendViewModel::exportTrack(const ExportTrackRequest& q) {
    Object p{{"file_path", q.filePath}, {"output_path", q.outputPath}, {"format", q.format}};
    put_if_given(p, "bitrate", q.bitrate);
    if (q.metadata) p.emplace("metadata", strings(*q.metadata));
    return typed<std::string>("export_track", JSONValue(std::move(p)), 120,
                              [](const RPCResponse& r) { return required_text(r, "file_path"); });
}

// The bridge's side of `StemSeparating`. That interface knows nothing of RPC errors, so the second
// step reduces whatever went wrong, cancelling included, to its description.
QFuture<StemExportResult> BackendViewModel::exportStems(const std::string& filePath,
                                                        const std::string& outputDir) {
    return typed<std::map<std::string, std::string>>(
               "export_stems", Object{{"file_path", filePath}, {"output_dir", outputDir}}, 300,
               [](const RPCResponse& r) -> Read<std::map<std::string, std::string>> {
                   const Object* o = result_object(r);
                   const Object* stems = o ? obj(*o, "stems") : nullptr;
                   if (!stems) return std::unexpected(kInvalid);
                   std::map<std::string, std::string> out;
                   // A stem whose path is not text is left out and the others are kept, so a
                   // successful result may hold fewer stems than the reply named, or none.
                   for (const auto& [name, v] : *stems)
                       if (const auto* path = std::get_if<std::string>(&v.value))
                           out.emplace(name, *path);
                   return out;
               })
        .then([](Read<std::map<std::string, std::string>> r) -> StemExportResult {
            if (!r) return std::unexpected(StemSeparationError{r.error().description()});
            return std::move(*r);
        });
}

BackendViewModel::Call<BackendViewModel::Done> BackendViewModel::tagAudioMetadata(
    const std::string& filePath, const std::map<std::string, std::string>& metadata) {
    return typed<Done>("tag_audio_metadata",
                       Object{{"file_path", filePath}, {"metadata", strings(metadata)}}, 30,
                       not_read);
}

// ---- model management and the system ----

BackendViewModel::Call<std::string> BackendViewModel::unloadLLM() {
    // `std::nullopt` leaves "params" out of the request line altogether, which differs from
    // sending an empty object as `checkLumbrelHealth` does.
    return typed<std::string>("unload_llm", std::nullopt, 30,
                              [](const RPCResponse& r) { return required_text(r, "message"); });
}

BackendViewModel::Call<std::string> BackendViewModel::unloadModels() {
    return typed<std::string>("unload_models", std::nullopt, 30,
                              [](const RPCResponse& r) { return required_text(r, "message"); });
}

// Succeeds with whatever status text came back; a status that speaks of a problem is still a value
// here, so the caller has to read it. Nothing is reported to `DownloadManager` from this method.
BackendViewModel::Call<std::string> BackendViewModel::downloadMLXModel(const std::string& model) {
    return typed<std::string>("download_mlx_model", Object{{"model", model}}, 900,
                              [](const RPCResponse& r) { return required_text(r, "status"); });
}

BackendViewModel::Call<std::map<std::string, ai_settings::LLMSettingsView::ModelInfo>>
BackendViewModel::listAvailableModels() {
    using Models = std::map<std::string, ai_settings::LLMSettingsView::ModelInfo>;
    return typed<Models>(
        "list_available_models", std::nullopt, 30, [](const RPCResponse& r) -> Read<Models> {
            const Object* o = result_object(r);
            if (!o) return std::unexpected(kInvalid);
            Models out;
            // The result itself is the table, with model ids as its keys; there is no wrapping
            // member.
            for (const auto& [id, v] : *o) {
                const auto* e = std::get_if<Object>(&v.value);
                if (!e) continue;
                const std::string* name = str(*e, "name");
                const double* size = num(*e, "size_gb");
                const std::string* description = str(*e, "description");
                const bool* installed = boolean(*e, "installed");
                // An entry lacking one of these four is skipped, so one bad entry does not cost
                // the user the rest of the list. The path is optional.
                if (!name || !size || !description || !installed) continue;
                out.emplace(id, ai_settings::LLMSettingsView::ModelInfo{
                                    *name, *size, *description, *installed, opt_str(*e, "path")});
            }
            return out;
        });
}

// Passes the reply on as a flat table, for callers that look up the values they know.
BackendViewModel::Call<std::map<std::string, PlainValue>> BackendViewModel::downloadModel(
    const std::string& modelId) {
    using Values = std::map<std::string, PlainValue>;
    return typed<Values>("download_model", Object{{"model_id", modelId}}, 600,
                         [](const RPCResponse& r) -> Read<Values> {
                             const Object* o = result_object(r);
                             if (!o) return std::unexpected(kInvalid);
                             Values out;
                             for (const auto& [k, v] : *o) {
                                 // Text, numbers and booleans are kept. Null, lists and nested
                                 // objects have no branch here and are dropped.
                                 if (const auto* s = std::get_if<std::string>(&v.value))
                                     out.emplace(k, PlainValue{*s});
                                 else if (const auto* d = std::get_if<double>(&v.value))
                                     out.emplace(k, PlainValue{*d});
                                 else if (const auto* b = std::get_if<bool>(&v.value))
                                     out.emplace(k, PlainValue{*b});
                             }
                             return out;
                         });
}

BackendViewModel::Call<LLMProviderInfo> BackendViewModel::listLLMProviders() {
    return typed<LLMProviderInfo>(
        "list_llm_providers", std::nullopt, 30, [](const RPCResponse& r) -> Read<LLMProviderInfo> {
            const Object* o = result_object(r);
            const Array* available = o ? arr(*o, "available") : nullptr;
            const std::string* current = o ? str(*o, "current") : nullptr;
            // The list and the current provider are required, the fallback and the model table are
            // not. Whether the current provider appears in the list is not checked.
            if (!available || !current) return std::unexpected(kInvalid);
            LLMProviderInfo info;
            for (const JSONValue& v : *available)
                if (const auto* s = std::get_if<std::string>(&v.value))
                    info.available.push_back(*s);
            info.current = *current;
            info.fallback = opt_str(*o, "fallback");
            if (const Object* models = obj(*o, "models"))
                for (const auto& [k, v] : *models)
                    if (const auto* s = std::get_if<std::string>(&v.value))
                        info.models.emplace(k, *s);
            return info;
        });
}

// Two kinds of bad news: an error means no usable answer came, while a value with a false first
// member means the back end answered and did not confirm the installation. A missing "valid"
// counts as false.
BackendViewModel::Call<ACEStepTestResult> BackendViewModel::testAceStepInstallation() {
    return typed<ACEStepTestResult>(
        "validate_ace_step", std::nullopt, 30, [](const RPCResponse& r) -> Read<ACEStepTestResult> {
            const Object* o = result_object(r);
            if (!o) return std::unexpected(kInvalid);
            const bool* valid = boolean(*o, "valid");
            return ACEStepTestResult{valid && *valid, opt_str(*o, "path"), opt_str(*o, "message")};
        });
}

BackendViewModel::Call<ACEStepInstallResult> BackendViewModel::installAceStep() {
    return typed<ACEStepInstallResult>(
        "install_ace_step", std::nullopt, 300,
        [](const RPCResponse& r) -> Read<ACEStepInstallResult> {
            const Object* o = result_object(r);
            if (!o) return std::unexpected(kInvalid);
            ACEStepInstallResult out;
            out.status = opt_str(*o, "status");
            out.path = opt_str(*o, "path");
            // Comparing an optional with text is false when it is empty, so a missing status falls
            // into the failure branch. "already_installed" counts as success, which makes
            // repeating the call harmless to its caller.
            if (out.status == "installed" || out.status == "already_installed") {
                out.success = true;
            } else {
                // A refused installation is still a value of the call, with `success` left unset
                // and the reason here. The call's own error is kept for replies that are no object
                // and for failed calls.
                out.error = opt_str(*o, "message").value_or("Unknown installation status");
            }
            return out;
        });
}

// As with the local test, a server that could not be confirmed is a value with a false flag and a
// message; a missing message becomes "".
BackendViewModel::Call<RemoteACEStepTestResult> BackendViewModel::testRemoteACEStep(
    const std::string& serverURL) {
    return typed<RemoteACEStepTestResult>(
        "test_remote_ace_step", Object{{"server_url", serverURL}}, 15,
        [](const RPCResponse& r) -> Read<RemoteACEStepTestResult> {
            const Object* o = result_object(r);
            if (!o) return std::unexpected(kInvalid);
            const bool* success = boolean(*o, "success");
            return RemoteACEStepTestResult{success && *success,
                                           opt_str(*o, "message").value_or("")};
        });
}

BackendViewModel::Call<SystemInfo> BackendViewModel::getSystemInfo() {
    return typed<SystemInfo>(
        "get_system_info", std::nullopt, 10, [](const RPCResponse& r) -> Read<SystemInfo> {
            const Object* o = result_object(r);
            if (!o) return std::unexpected(kInvalid);
            SystemInfo s;
            // Sizes missing from the reply keep the values `SystemInfo` starts with, and the two
            // texts below fall back to "Unknown", so a partial reply still gives a usable record.
            if (const double* d = num(*o, "total_ram_gb")) s.totalRAM = *d;
            if (const double* d = num(*o, "available_disk_gb")) s.availableDisk = *d;
            s.architecture = opt_str(*o, "cpu_architecture").value_or("Unknown");
            s.osVersion = opt_str(*o, "macos_version").value_or("Unknown");
            return s;
        });
}

// ---- publishing account and artwork ----

BackendViewModel::Call<ArtistProfiles> BackendViewModel::listArtistProfiles(
    const std::string& keycloakId, const Token& accessToken) {
    Object p{{"keycloak_id", keycloakId}};
    put_token(p, accessToken);
    return typed<ArtistProfiles>(
        "list_artist_profiles", JSONValue(std::move(p)), 30,
        [](const RPCResponse& r) -> Read<ArtistProfiles> {
            auto d = data_of(r);
            if (!d) return std::unexpected(d.error());
            ArtistProfiles out;
            out.profiles = objects_of(*d, "profiles");
            // The camel-case key wins whenever it is there at all.
            const bool camel = d->contains("maxArtists");
            // The choice is made by presence, not by type: {"maxArtists": "5", "max_artists": 3}
            // gives 1, because the text under the chosen key does not read as a number and the
            // other key is not tried.
            out.maxArtists = integer(*d, camel ? "maxArtists" : "max_artists").value_or(1);
            return out;
        });
}

// Returns the "data" object undecoded; a reply without one is an error even if the profile was
// created.
BackendViewModel::Call<JSONValue::Object> BackendViewModel::createArtistProfile(
    const std::string& keycloakId, const std::string& artistName, const Token& accessToken) {
    Object p{{"keycloak_id", keycloakId}, {"artist_name", artistName}};
    put_token(p, accessToken);
    return typed<Object>("create_artist_profile", JSONValue(std::move(p)), 30, data_of);
}

// Fields that are not given stay out of the request. An empty website or an empty set of links is
// sent as such, so callers must leave untouched fields unset instead of passing empty ones.
BackendViewModel::Call<BackendViewModel::Done> BackendViewModel::updateArtistProfile(
    const ArtistProfileUpdate& q) {
    Object p{{"profile_id", q.profileId}, {"keycloak_id", q.keycloakId}};
    put_if_given(p, "artist_name", q.artistName);
    put_if_given(p, "website", q.website);
    if (q.socialLinks) p.emplace("social_links", strings(*q.socialLinks));
    put_token(p, q.accessToken);
    return typed<Done>("update_artist_profile", JSONValue(std::move(p)), 30, not_read);
}

BackendViewModel::Call<BackendViewModel::Done> BackendViewModel::deleteArtistProfile(
    const std::string& profileId, const std::string& keycloakId, const Token& accessToken) {
    Object p{{"profile_id", profileId}, {"keycloak_id", keycloakId}};
    put_token(p, accessToken);
    return typed<Done>("delete_artist_profile", JSONValue(std::move(p)), 30, not_read);
}

BackendViewModel::Call<PublishConversion> BackendViewModel::convertAudioForPublish(
    const std::string& sourcePath) {
    return typed<PublishConversion>(
        "convert_audio_for_publish", Object{{"source_path", sourcePath}}, 120,
        [](const RPCResponse& r) -> Read<PublishConversion> {
            const Object* o = result_object(r);
            if (!o) return std::unexpected(kInvalid);
            const std::string* flac = str(*o, "flac_path");
            const std::string* m4a = str(*o, "m4a_path");
            const std::string* low = str(*o, "m4a_low_path");
            const double* source = num(*o, "source_size_mb");
            const double* flacMB = num(*o, "flac_size_mb");
            const double* m4aMB = num(*o, "m4a_size_mb");
            const double* lowMB = num(*o, "m4a_low_size_mb");
            // All seven members are required: a conversion with one file or size missing is
            // refused as a whole, so holders of a `PublishConversion` need not check its parts.
            if (!flac || !m4a || !low || !source || !flacMB || !m4aMB || !lowMB)
                return std::unexpected(kInvalid);
            // Filled by position. The three paths share one type and so do the four sizes, so a
            // swapped pair would still compile; keep this order in step with the struct.
            return PublishConversion{*flac, *m4a, *low, *source, *flacMB, *m4aMB, *lowMB};
        });
}

BackendViewModel::Call<Fingerprint> BackendViewModel::computeFingerprint(
    const std::string& audioPath) {
    return typed<Fingerprint>(
        "compute_fingerprint", Object{{"audio_path", audioPath}}, 90,
        [](const RPCResponse& r) -> Read<Fingerprint> {
            const Object* o = result_object(r);
            if (!o) return std::unexpected(kInvalid);
            const bool* available = boolean(*o, "available");
            // The two members are read independently. `available` can be true with no fingerprint
            // present, so callers should test the fingerprint itself before using it.
            return Fingerprint{opt_str(*o, "fingerprint"), available && *available};
        });
}

BackendViewModel::Call<std::vector<JSONValue::Object>> BackendViewModel::fingerprintLookup(
    const std::string& fingerprint, const std::string& keycloakId, const Token& accessToken) {
    Object p{{"fingerprint", fingerprint}, {"keycloak_id", keycloakId}};
    put_token(p, accessToken);
    return typed<std::vector<Object>>("fingerprint_lookup", JSONValue(std::move(p)), 30,
                                      [](const RPCResponse& r) -> Read<std::vector<Object>> {
                                          const Object* o = result_object(r);
                                          // A result that is not an object reads as "no matches"
                                          // here instead of an invalid reply, so an error from
                                          // this call comes from the call itself and not from its
                                          // reader.
                                          if (!o) return std::vector<Object>{};
                                          return objects_of(*o, "matches");
                                      });
}

// The text returned is the path the reply names, not the timestamps, which the caller reads from
// that file.
BackendViewModel::Call<std::string> BackendViewModel::generateLyricsTimestamps(
    const std::string& audioPath, const std::string& lyrics, const std::string& outputPath) {
    return typed<std::string>(
        "generate_lyrics_timestamps",
        Object{{"audio_path", audioPath}, {"lyrics", lyrics}, {"output_path", outputPath}}, 300,
        [](const RPCResponse& r) { return required_text(r, "output_path"); });
}

// Three outcomes: an error, an empty optional when there is no certificate to show yet, or a
// certificate.
BackendViewModel::Call<std::optional<ProvenanceCertificate>> BackendViewModel::fetchProvenance(
    const std::string& trackId) {
    using Out = std::optional<ProvenanceCertificate>;
    return typed<Out>(
        "fetch_provenance", Object{{"track_id", trackId}}, 15,
        [](const RPCResponse& r) -> Read<Out> {
            const Object* o = result_object(r);
            if (!o) return std::unexpected(kInvalid);
            // Both statuses give the same empty result, so callers cannot tell a pending
            // certificate from an unknown track. Any other status, or none, goes on to the
            // certificate below.
            if (const std::string* s = str(*o, "status");
                s && (*s == "pending" || *s == "not_found"))
                return Out{};
            // Tries the camel-case key, then the other spelling if there is one, and ends with "".
            // Unlike the choice in `listArtistProfiles`, a first key of the wrong type does not
            // block the second: {"trackId": 7, "track_id": "a"} gives "a".
            auto first = [&](const char* a, const char* b) {
                if (const std::string* s = str(*o, a)) return *s;
                if (const std::string* s = b ? str(*o, b) : nullptr) return *s;
                return std::string();
            };
            // No member is required, so a reply of {} yields a certificate made of empty texts.
            return Out{ProvenanceCertificate{
                first("trackId", "track_id"), first("title", nullptr), first("artist", nullptr),
                first("publishedAt", "published_at"), first("provenanceHash", "provenance_hash"),
                first("verificationUrl", "verification_url")}};
        });
}

BackendViewModel::Call<Catalogue> BackendViewModel::fetchCatalogue(const std::string& keycloakId,
                                                                   int64_t offset, int64_t limit,
                                                                   const Token& accessToken) {
    Object p{{"keycloak_id", keycloakId}, {"offset", number(offset)}, {"limit", number(limit)}};
    put_token(p, accessToken);
    return typed<Catalogue>(
        "fetch_catalogue", JSONValue(std::move(p)), 30,
        [](const RPCResponse& r) -> Read<Catalogue> {
            auto d = data_of(r);
            if (!d) return std::unexpected(d.error());
            // "total" is read on its own, not counted from the tracks. Entries that are not
            // objects are dropped, so a page can be shorter than `limit` without being the last
            // one.
            return Catalogue{objects_of(*d, "tracks"), integer(*d, "total").value_or(0)};
        });
}

// A partial update: a field that is not given is not in the request. Most fields are sent even
// when empty, so passing "" differs from leaving the field unset.
BackendViewModel::Call<BackendViewModel::Done> BackendViewModel::updatePublishedTrack(
    const PublishedTrackUpdate& q) {
    Object p{{"track_id", q.trackId}, {"keycloak_id", q.keycloakId}};
    put_if_given(p, "title", q.title);
    put_if_given(p, "genre", q.genre);
    put_if_given(p, "artist", q.artist);
    put_if_given(p, "album", q.album);
    put_if_given(p, "bpm", q.bpm);
    put_if_given(p, "musical_key", q.musicalKey);
    put_if_given(p, "lyrics", q.lyrics);
    put_if_given(p, "artist_profile_id", q.artistProfileId);
    put_if_given(p, "lyrics_lrc", q.syncedLyrics);
    put_if_given(p, "description", q.description);
    put_if_given(p, "backstory", q.backstory);
    put_if_given(p, "backstory_visibility", q.backstoryVisibility);
    put_if_given(p, "subgenre", q.subgenre);
    put_if_given(p, "mood", q.mood);
    // The energy is sent as text, not as a JSON number: 1 goes out as "1.0".
    if (q.energy) p.emplace("energy", energy_text(*q.energy));
    put_if_given(p, "language", q.language);
    // Also sent as text, "true" or "false", not as a JSON boolean. An unset flag sends nothing,
    // which keeps "not explicit" apart from "unchanged".
    if (q.isExplicit) p.emplace("explicit", *q.isExplicit ? "true" : "false");
    put_if_given(p, "tags", q.tags);
    put_if_given(p, "credits", q.credits);
    // The exception among the texts of this request: an empty code is left out, so this call
    // cannot be used to send a blank one.
    put_if_not_empty(p, "isrc", q.isrc);
    put_token(p, q.accessToken);
    return typed<Done>("update_published_track", JSONValue(std::move(p)), 30, not_read);
}

BackendViewModel::Call<BackendViewModel::Done> BackendViewModel::unpublishTrack(
    const std::string& trackId, const std::string& keycloakId, const Token& accessToken) {
    Object p{{"track_id", trackId}, {"keycloak_id", keycloakId}};
    put_token(p, accessToken);
    return typed<Done>("unpublish_track", JSONValue(std::move(p)), 30, not_read);
}

// Returns the whole result without looking for a "data" member, unlike the profile and catalogue
// calls. `view` and `period` are passed through unchecked.
BackendViewModel::Call<JSONValue::Object> BackendViewModel::fetchCreatorSales(
    const std::string& keycloakId, const std::string& view, const std::string& period,
    const Token& accessToken) {
    Object p{{"keycloak_id", keycloakId}, {"view", view}, {"period", period}};
    put_token(p, accessToken);
    return typed<Object>("fetch_creator_sales", JSONValue(std::move(p)), 30, whole);
}

BackendViewModel::Call<JSONValue::Object> BackendViewModel::fetchCreatorEarnings(
    const std::string& keycloakId, const std::string& view, const Token& accessToken) {
    Object p{{"keycloak_id", keycloakId}, {"view", view}};
    put_token(p, accessToken);
    return typed<Object>("fetch_creator_earnings", JSONValue(std::move(p)), 30, whole);
}

// A reply without "available" means not available. The limit is a short 10 seconds, after which
// the call ends in an error, so callers have to handle both forms of "not there".
BackendViewModel::Call<LumbrelHealth> BackendViewModel::checkLumbrelHealth() {
    return typed<LumbrelHealth>(
        "lumbrel_health", Object{}, 10, [](const RPCResponse& r) -> Read<LumbrelHealth> {
            const Object* o = result_object(r);
            if (!o) return std::unexpected(kInvalid);
            const bool* available = boolean(*o, "available");
            return LumbrelHealth{available && *available, opt_str(*o, "version")};
        });
}

BackendViewModel::Call<Artwork> BackendViewModel::generateTrackArtwork(const ArtworkRequest& q) {
    Object p{{"track_id", q.trackId}, {"title", q.title}, {"artist", q.artist}};
    put_if_not_empty(p, "album", q.album);
    put_if_not_empty(p, "genre", q.genre);
    put_if_not_empty(p, "prompt", q.prompt);
    return typed<Artwork>("generate_track_artwork", JSONValue(std::move(p)), 320,
                          [](const RPCResponse& r) -> Read<Artwork> {
                              const Object* o = result_object(r);
                              if (!o) return std::unexpected(kInvalid);
                              // The back end can report a failure inside an ordinary result. It is
                              // turned into a server error carrying that text, so callers handle
                              // it like a failed call. An "error" member that is text counts even
                              // when empty.
                              if (const std::string* e = str(*o, "error"))
                                  return std::unexpected(BackendError(
                                      RPCClientError::server({-32010, *e, std::nullopt})));
                              Artwork a;
                              // "local_path" is preferred and "image_path" is the substitute. With
                              // neither, the call still succeeds and the path keeps its initial
                              // value, so callers must check it before loading an image.
                              if (const std::string* s = str(*o, "local_path"))
                                  a.imagePath = *s;
                              else if (const std::string* s = str(*o, "image_path"))
                                  a.imagePath = *s;
                              a.prompt = opt_str(*o, "prompt").value_or("");
                              return a;
                          });
}

}  // namespace velkor::backend
