// Parameter objects are built key by key, so the set of keys per mode reads
// off the code: integer quantities as whole numbers, texts as strings, flags
// as booleans.

#include "velkor/generation/local/local_requests.hpp"

#include <QUrl>

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "velkor/foundation/continue_on.hpp"
#include "velkor/foundation/decimal_text.hpp"
#include "velkor/generation/params/sampler_fields.hpp"
#include "velkor/library/file_store.hpp"

namespace velkor::generation::local {

namespace {

using Object = JSONValue::Object;
using backend::RPCClientError;
using backend::RPCResponse;
using backend::RPCResult;

// The double conversion is exact for magnitudes up to 2^53, so ordinary durations, step counts and
// seeds reach the JSON unchanged.
JSONValue whole(std::int64_t v) {
    return JSONValue(double(v));
}

// Cutting a value that is not finite or lies outside 64 bits is undefined
// behaviour: such a request is refused before it is built.
std::optional<std::int64_t> cut(double v) {
    // The two bounds differ on purpose: 2^63 is one past the largest 64-bit integer and is
    // refused, while -2^63 is itself representable and passes. NaN compares false with both
    // bounds, so only the isfinite test catches it.
    if (!std::isfinite(v) || v >= 9223372036854775808.0 || v < -9223372036854775808.0)
        return std::nullopt;
    // The conversion drops the fraction toward zero and does not round: 30.9 becomes 30 and 119.6
    // becomes 119.
    return std::int64_t(v);
}

// The text after the prefix is a full sentence, because callers see the joined string as the
// error's description, such as "Invalid parameters: bpm is not a finite number."
BackendError invalid_parameters(const char* what) {
    return backend::RequestEncodingError{std::string("Invalid parameters: ") + what};
}

// Turns the empty string, which the parameters use for "not given", into an unset optional, so
// that the matching key is later left out of the request.
std::optional<std::string> unless_empty(const std::string& s) {
    if (s.empty()) return std::nullopt;
    return s;
}

// An empty text leaves the key out altogether; the engine never receives the key with an empty
// value through this helper.
void put_text_unless_empty(Object& o, const char* key, const std::string& v) {
    if (!v.empty()) o.emplace(key, v);
}
// Only an unset optional is skipped. A set but empty string is still written, which is why a job
// without a key signature sends "key":"" while its empty lyrics, passed through unless_empty, send
// nothing.
void put_optional(Object& o, const char* key, const std::optional<std::string>& v) {
    if (v) o.emplace(key, *v);
}
// A set zero is written like any other number, so seed 0 differs from no seed.
void put_optional(Object& o, const char* key, const std::optional<std::int64_t>& v) {
    if (v) o.emplace(key, whole(*v));
}

// Writes the user's own settings for cover and continuation. The sampler keys come from the shared
// field list in params, so a field added there is sent here without a change to this function.
void put_sampling(Object& o, const SamplingSettings& s) {
    o.emplace("model", s.model);
    o.emplace("lm_model", s.lmModel);
    o.emplace("guidance_scale", s.guidanceScale);
    o.emplace("num_inference_steps", whole(s.numInferenceSteps));
    params::forEachSamplerField(s, [&o](std::string_view key, const auto& value) {
        // Chosen per field at compile time: 64-bit integers go through whole, while doubles,
        // booleans and texts keep their own kind. Sending a double through whole would cut 0.95 to
        // 0.
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::int64_t>)
            o.emplace(std::string(key), whole(value));
        else
            o.emplace(std::string(key), value);
    });
    put_optional(o, "seed", s.seed);
    put_text_unless_empty(o, "time_signature", s.timeSignature);
    put_text_unless_empty(o, "vocal_language", s.vocalLanguage);
}

// The shorter set for extract and auto-complete: no sampler list and no vocal language. Unlike
// put_sampling it writes time_signature even when that is empty.
void put_base(Object& o, const BaseModelSettings& s) {
    o.emplace("model", s.model);
    o.emplace("lm_model", s.lmModel);
    o.emplace("guidance_scale", s.guidanceScale);
    o.emplace("num_inference_steps", whole(s.numInferenceSteps));
    o.emplace("lm_temperature", s.lmTemperature);
    o.emplace("lm_cfg_scale", s.lmCfgScale);
    put_optional(o, "seed", s.seed);
    o.emplace("time_signature", s.timeSignature);
}

// Generation is slow on the base model: every mode but text-to-music waits
// for at least a minute of music.
double generation_timeout(std::int64_t duration) {
    // Allows 180 seconds per second of music plus a fixed 300, with the music counted as at least
    // 60 seconds. A 30 second job gets 60 * 180 + 300 = 11100, a 240 second job 43500. The sum is
    // done in double, so a huge duration cannot overflow an integer.
    return std::max(double(duration), 60.0) * 180 + 300;
}

// Accepts only an object with a string under audio_path. A missing result, another JSON kind, a
// missing path or a path of the wrong kind all give the same invalid-response error. Metadata may
// be of any kind and is passed on as it came; without it the value is a default JSONValue.
std::expected<GeneratedAudio, BackendError> read_audio(const RPCResponse& r) {
    const auto* o = r.result ? std::get_if<Object>(&r.result->value) : nullptr;
    if (!o) return std::unexpected(BackendError(RPCClientError::invalid()));
    auto path = o->find("audio_path");
    const auto* text = path == o->end() ? nullptr : std::get_if<std::string>(&path->second.value);
    if (!text) return std::unexpected(BackendError(RPCClientError::invalid()));
    auto metadata = o->find("metadata");
    // The engine reports a plain file path, not a URL. Building the URL with fromLocalFile keeps
    // spaces and characters such as # as part of the path.
    return GeneratedAudio{QUrl::fromLocalFile(QString::fromStdString(*text)),
                          metadata == o->end() ? JSONValue() : metadata->second};
}

// `toldAudio`: the library's audio folder the request named, where the
// answer's file is filed from after a library move meanwhile.
BackendCall<GeneratedAudio> send(BackendViewModel& backend, LocalRequest q,
                                 std::optional<std::string> toldAudio = std::nullopt) {
    // The continuation runs after this function has returned, so it captures toldAudio by value
    // and not by reference.
    return foundation::continue_on(
        &backend, backend.call(q.method, std::move(q.params), q.timeoutSeconds),
        [toldAudio](QFuture<RPCResult> f) -> std::expected<GeneratedAudio, BackendError> {
            RPCResult r = backend::call_result(f);
            if (!r) return std::unexpected(std::move(r.error()));
            auto audio = read_audio(*r);
            // Only a request whose folder was filled in from the library is refiled. When the
            // caller named the folder, the path stays exactly as the engine reported it.
            if (audio && toldAudio) *audio = backend::filedInAudioFolder(*toldAudio, *audio);
            return audio;
        });
}

// Reads the folder in force at the moment of the call. After a library move it answers
// differently, so a caller that needs the folder it sent must keep the string.
std::string libraryAudioFolder() {
    return library::FileStore::shared().audioDirectory().toStdString();
}

// Gives an already finished future, so a refusal before sending is handled by the caller in the
// same way as an error from the back end.
BackendCall<GeneratedAudio> failed(BackendError e) {
    return QtFuture::makeReadyFuture<std::expected<GeneratedAudio, BackendError>>(
        std::unexpected(std::move(e)));
}

// Takes the user's choices as they are, language model included. The fields not set by name here,
// among them time signature and vocal language, arrive through copySamplerFields.
SamplingSettings sampling_of(const params::MusicParameters& p) {
    SamplingSettings s;
    s.model = p.model;
    s.lmModel = p.lmModel;
    s.guidanceScale = p.guidanceScale;
    s.seed = p.seed;
    s.numInferenceSteps = p.numInferenceSteps;
    copySamplerFields(s, p);
    return s;
}

// Only the seed and the step count come from the user. Model, guidance, language-model temperature
// and scale, and time signature keep the defaults of BaseModelSettings, and the user's language
// model is replaced by the one that suits the memory.
BaseModelSettings base_of(const params::MusicParameters& p) {
    BaseModelSettings s;
    s.lmModel = memorySizedLMModel();
    s.seed = p.seed;
    // The base model has a lower limit on steps. With a limit of 50, a user value of 8 is raised
    // to 50 and 64 stays 64.
    s.numInferenceSteps = std::max(p.numInferenceSteps, kBaseMinInferenceSteps);
    return s;
}

// Joins with a comma and a space: vocals and drums become "vocals, drums", and an empty list gives
// an empty string. The separator depends on the text so far, so leading empty entries add none.
std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& s : parts) {
        if (!out.empty()) out += ", ";
        out += s;
    }
    return out;
}

// The base-model settings of the two requests that carry them member by member (no vocal
// language: the source track has its own).
template <class Request>
void copy_base_settings(Request& r, const BaseModelSettings& base) {
    // Works for both request types only because their members have the same names; a renamed
    // member in either stops the build here.
    r.model = base.model;
    r.lmModel = base.lmModel;
    r.guidanceScale = base.guidanceScale;
    r.seed = base.seed;
    r.numInferenceSteps = base.numInferenceSteps;
    r.lmTemperature = base.lmTemperature;
    r.lmCfgScale = base.lmCfgScale;
    r.timeSignature = base.timeSignature;
    // The repaint builder leaves out an empty vocal_language, so this assignment keeps the key off
    // the wire.
    r.vocalLanguage = "";
}

// What repaint and lego requests carry alike besides their own region or instruction.
template <class Request, class Duration, class Bpm>
void fill_source_request(Request& r, const params::MusicParameters& p,
                         const BaseModelSettings& base, Duration duration, Bpm bpm,
                         const std::string& outputDir) {
    // Duration and tempo arrive already checked and cut by the caller, since this function has no
    // way to report an error. The caller then adds the part that differs, the repaint bounds or
    // the lego instruction.
    r.sourceAudioPath = p.sourceAudioPath;
    r.caption = jobCaption(p);
    r.duration = duration;
    r.lyrics = unless_empty(p.lyrics);
    r.bpm = bpm;
    r.key = p.key;
    copy_base_settings(r, base);
    r.outputDir = outputDir;
}

}  // namespace

// Uses the tempo with its fraction, unlike the separate bpm value, which is cut: 119.6 reads
// "119.6 BPM" here and travels as 119 there. Empty parts keep their separators, so no style and no
// key at 90 gives ", 90.0 BPM, ".
std::string jobCaption(const params::MusicParameters& p) {
    return p.style + ", " + foundation::decimalWithFraction(p.bpm) + " BPM, " + p.key;
}

// Asked anew for each request and not cached here, so the answer follows the memory size reported
// at that moment.
std::string memorySizedLMModel() {
    return params::defaultLMModel();
}

// The first check in each argument builder, so when both duration and tempo are unusable the
// caller is told about the duration.
std::expected<std::int64_t, BackendError> wholeDuration(const params::MusicParameters& p) {
    if (auto v = cut(p.duration)) return *v;
    return std::unexpected(invalid_parameters("duration is not a finite number of seconds."));
}

// Called only for the modes that send bpm as a number; extract and auto-complete do not depend on
// it.
std::expected<std::int64_t, BackendError> wholeBpm(const params::MusicParameters& p) {
    if (auto v = cut(p.bpm)) return *v;
    return std::unexpected(invalid_parameters("bpm is not a finite number."));
}

// Like the other request builders it cannot fail: it takes numbers that are already whole and only
// lays them out under their keys.
LocalRequest coverRequest(const CoverArguments& a) {
    Object o;
    o.emplace("reference_audio", a.referenceAudioPath);
    o.emplace("cover_strength", a.coverStrength);
    o.emplace("caption", a.caption);
    o.emplace("duration", whole(a.duration));
    o.emplace("output_dir", a.outputDir);
    put_sampling(o, a.settings);
    put_optional(o, "bpm", a.bpm);
    put_optional(o, "key", a.key);
    put_optional(o, "lyrics", a.lyrics);
    // The time-out is derived from the same whole duration that is sent, so the engine and the
    // waiting side work from one figure.
    return {"generate_cover", JSONValue(std::move(o)), generation_timeout(a.duration)};
}

// Differs from the cover request in naming the audio as source_audio and having no strength;
// settings and optional keys follow the same rules.
LocalRequest continuationRequest(const ContinuationArguments& a) {
    Object o;
    o.emplace("source_audio", a.sourceAudioPath);
    o.emplace("caption", a.caption);
    o.emplace("duration", whole(a.duration));
    o.emplace("output_dir", a.outputDir);
    put_sampling(o, a.settings);
    put_optional(o, "bpm", a.bpm);
    put_optional(o, "key", a.key);
    put_optional(o, "lyrics", a.lyrics);
    return {"generate_continuation", JSONValue(std::move(o)), generation_timeout(a.duration)};
}

// Settings are plain members of the arguments here, not a nested struct, so the keys are written
// out one by one. A setting added to put_base does not reach this request by itself.
LocalRequest repaintRequest(const RepaintArguments& a) {
    Object o;
    o.emplace("source_audio", a.sourceAudioPath);
    o.emplace("repainting_start", a.repaintStart);
    o.emplace("repainting_end", a.repaintEnd);
    o.emplace("caption", a.caption);
    o.emplace("duration", whole(a.duration));
    o.emplace("model", a.model);
    // The argument of value_or is evaluated even when the optional is set, so the lookup runs each
    // time and its result is used only as the fallback.
    o.emplace("lm_model", a.lmModel.value_or(memorySizedLMModel()));
    o.emplace("guidance_scale", a.guidanceScale);
    // As the bridge's stem-with-context call: no folder means the library's.
    o.emplace("output_dir", a.outputDir.value_or(libraryAudioFolder()));
    o.emplace("num_inference_steps", whole(a.numInferenceSteps));
    o.emplace("lm_temperature", a.lmTemperature);
    o.emplace("lm_cfg_scale", a.lmCfgScale);
    put_optional(o, "seed", a.seed);
    // An empty time signature is dropped here, whereas put_base would send it empty.
    put_text_unless_empty(o, "time_signature", a.timeSignature);
    put_text_unless_empty(o, "vocal_language", a.vocalLanguage);
    put_optional(o, "bpm", a.bpm);
    put_optional(o, "key", a.key);
    put_optional(o, "lyrics", a.lyrics);
    return {"generate_repaint", JSONValue(std::move(o)), generation_timeout(a.duration)};
}

// Carries no bpm, key or lyrics keys; the stems wanted are in the instruction.
LocalRequest extractRequest(const ExtractArguments& a) {
    Object o;
    o.emplace("source_audio", a.sourceAudioPath);
    o.emplace("instruction", a.instruction);
    o.emplace("caption", a.caption);
    o.emplace("duration", whole(a.duration));
    o.emplace("output_dir", a.outputDir);
    put_base(o, a.settings);
    return {"generate_extract", JSONValue(std::move(o)), generation_timeout(a.duration)};
}

// Tempo and key signature reach the engine only as words inside the caption, as there are no keys
// of their own for them here.
LocalRequest autoCompleteRequest(const AutoCompleteArguments& a) {
    Object o;
    o.emplace("source_audio", a.sourceAudioPath);
    o.emplace("caption", a.caption);
    o.emplace("duration", whole(a.duration));
    o.emplace("output_dir", a.outputDir);
    put_base(o, a.settings);
    return {"generate_auto_complete", JSONValue(std::move(o)), generation_timeout(a.duration)};
}

Arguments<backend::GenerateMusicRequest> textToMusicArguments(const params::MusicParameters& p,
                                                              const std::string& outputDir) {
    auto duration = wholeDuration(p);
    if (!duration) return std::unexpected(duration.error());
    auto bpm = wholeBpm(p);
    if (!bpm) return std::unexpected(bpm.error());
    backend::GenerateMusicRequest q;
    q.caption = jobCaption(p);
    q.duration = *duration;
    // One file is asked for because generateForMode hands back a single audio and reads only the
    // front of the list.
    q.count = 1;
    q.model = p.model;
    q.lmModel = p.lmModel;
    q.guidanceScale = p.guidanceScale;
    q.bpm = *bpm;
    q.key = p.key;
    q.lyrics = unless_empty(p.lyrics);
    q.outputDir = outputDir;
    // Empty descriptive texts become unset optionals, so their keys are absent from the request
    // and not sent as empty strings.
    q.artist = unless_empty(p.artist);
    q.album = unless_empty(p.album);
    q.genre = unless_empty(p.genre);
    q.mood = unless_empty(p.mood);
    q.seed = p.seed;
    q.numInferenceSteps = p.numInferenceSteps;
    copySamplerFields(q, p);
    return q;
}

Arguments<CoverArguments> coverArguments(const params::MusicParameters& p,
                                         const std::string& outputDir) {
    auto duration = wholeDuration(p);
    if (!duration) return std::unexpected(duration.error());
    auto bpm = wholeBpm(p);
    if (!bpm) return std::unexpected(bpm.error());
    // The values are matched to members by position. Several neighbours are strings, so a
    // reordered struct could still compile and send them under the wrong keys.
    return CoverArguments{p.referenceAudioPath,
                          p.coverStrength,
                          jobCaption(p),
                          *duration,
                          unless_empty(p.lyrics),
                          *bpm,
                          p.key,
                          sampling_of(p),
                          outputDir};
}

Arguments<ContinuationArguments> continuationArguments(const params::MusicParameters& p,
                                                       const std::string& outputDir) {
    auto duration = wholeDuration(p);
    if (!duration) return std::unexpected(duration.error());
    auto bpm = wholeBpm(p);
    if (!bpm) return std::unexpected(bpm.error());
    // Positional as well: the order here must follow the member order of ContinuationArguments.
    return ContinuationArguments{p.sourceAudioPath,      jobCaption(p), *duration,
                                 unless_empty(p.lyrics), *bpm,          p.key,
                                 sampling_of(p),         outputDir};
}

Arguments<RepaintArguments> repaintArguments(const params::MusicParameters& p,
                                             const std::string& outputDir) {
    auto duration = wholeDuration(p);
    if (!duration) return std::unexpected(duration.error());
    auto bpm = wholeBpm(p);
    if (!bpm) return std::unexpected(bpm.error());
    RepaintArguments a;
    fill_source_request(a, p, base_of(p), *duration, *bpm, outputDir);
    // The bounds stay fractional, so 5.5 and 20.25 are sent as such while the duration beside them
    // is cut to a whole number.
    a.repaintStart = p.repaintStart;
    a.repaintEnd = p.repaintEnd;
    return a;
}

Arguments<ExtractArguments> extractArguments(const params::MusicParameters& p,
                                             const std::string& outputDir) {
    // Tempo is not checked because this request does not carry it; an unusable bpm does not refuse
    // an extraction.
    auto duration = wholeDuration(p);
    if (!duration) return std::unexpected(duration.error());
    // The stems are named by the instruction alone: no caption.
    return ExtractArguments{p.sourceAudioPath, joined(p.extractStems), "", *duration, base_of(p),
                            outputDir};
}

Arguments<backend::GenerateLegoRequest> legoArguments(const params::MusicParameters& p,
                                                      const std::string& outputDir) {
    auto duration = wholeDuration(p);
    if (!duration) return std::unexpected(duration.error());
    auto bpm = wholeBpm(p);
    if (!bpm) return std::unexpected(bpm.error());
    backend::GenerateLegoRequest q;
    // The same filling as for repaint, but into the bridge's own request type, which
    // generateForMode passes to generateLego and not to send.
    fill_source_request(q, p, base_of(p), *duration, *bpm, outputDir);
    q.instruction = p.legoInstruction;
    return q;
}

Arguments<AutoCompleteArguments> autoCompleteArguments(const params::MusicParameters& p,
                                                       const std::string& outputDir) {
    auto duration = wholeDuration(p);
    if (!duration) return std::unexpected(duration.error());
    return AutoCompleteArguments{p.sourceAudioPath, jobCaption(p), *duration, base_of(p),
                                 outputDir};
}

// Makes no check for a running back end itself; without one, the bridge's call reports that as its
// error.
BackendCall<GeneratedAudio> generateCover(BackendViewModel& backend, const CoverArguments& a) {
    return send(backend, coverRequest(a));
}
BackendCall<GeneratedAudio> generateContinuation(BackendViewModel& backend,
                                                 const ContinuationArguments& a) {
    return send(backend, continuationRequest(a));
}
BackendCall<GeneratedAudio> generateRepaint(BackendViewModel& backend, const RepaintArguments& a) {
    if (a.outputDir) return send(backend, repaintRequest(a));
    // The folder is read once and put into a copy, so the request and the refiling of the answer
    // use the same string. Leaving the fallback to repaintRequest would lose which folder was
    // told, and a library move during the run could not be matched.
    RepaintArguments told = a;
    told.outputDir = libraryAudioFolder();
    return send(backend, repaintRequest(told), told.outputDir);
}
BackendCall<GeneratedAudio> generateExtract(BackendViewModel& backend, const ExtractArguments& a) {
    return send(backend, extractRequest(a));
}
BackendCall<GeneratedAudio> generateAutoComplete(BackendViewModel& backend,
                                                 const AutoCompleteArguments& a) {
    return send(backend, autoCompleteRequest(a));
}

BackendCall<GeneratedAudio> generateForMode(BackendViewModel& backend,
                                            const params::MusicParameters& p,
                                            const std::string& outputDir) {
    // Comes before the arguments are built, so with no back end the caller hears that first, even
    // if the parameters would be refused too.
    if (!backend.hasClient()) return failed(RPCClientError::notRunning());
    // Each branch builds its arguments first: bad input never reaches the back end.
    switch (p.generationMode) {
        case params::StudioGenerationMode::textToMusic: {
            auto a = textToMusicArguments(p, outputDir);
            if (!a) return failed(a.error());
            return backend.generateMusic(*a).then(
                &backend,
                [](QFuture<std::expected<std::vector<GeneratedAudio>, BackendError>> f)
                    -> std::expected<GeneratedAudio, BackendError> {
                    // result() needs a stored result, so a cancelled or empty future has to be
                    // turned into a cancellation error before the next line reads it.
                    if (f.isCanceled() || f.resultCount() == 0)
                        return std::unexpected(BackendError(backend::CallCancelled{}));
                    auto r = f.result();
                    if (!r) return std::unexpected(std::move(r.error()));
                    // A successful reply can still hold an empty list, and front() on an empty
                    // vector is undefined, so this counts as an invalid response.
                    if (r->empty()) return std::unexpected(BackendError(RPCClientError::invalid()));
                    return std::move(r->front());
                });
        }
        case params::StudioGenerationMode::cover: {
            auto a = coverArguments(p, outputDir);
            if (!a) return failed(a.error());
            return generateCover(backend, *a);
        }
        case params::StudioGenerationMode::continuation: {
            auto a = continuationArguments(p, outputDir);
            if (!a) return failed(a.error());
            return generateContinuation(backend, *a);
        }
        case params::StudioGenerationMode::repaint: {
            auto a = repaintArguments(p, outputDir);
            if (!a) return failed(a.error());
            return generateRepaint(backend, *a);
        }
        case params::StudioGenerationMode::extract: {
            auto a = extractArguments(p, outputDir);
            if (!a) return failed(a.error());
            return generateExtract(backend, *a);
        }
        case params::StudioGenerationMode::lego: {
            auto a = legoArguments(p, outputDir);
            if (!a) return failed(a.error());
            return backend.generateLego(*a);
        }
        case params::StudioGenerationMode::autoComplete: {
            auto a = autoCompleteArguments(p, outputDir);
            if (!a) return failed(a.error());
            return generateAutoComplete(backend, *a);
        }
    }
    // Reached only by a mode value outside the cases above, since each case returns.
    return failed(BackendError(RPCClientError::invalid()));
}

}  // namespace velkor::generation::local
