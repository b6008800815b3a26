/*
 * Turns generation settings into the two JSON bodies the cloud service accepts, one for its task
 * API and one for chat completions, and puts failures into words for the user. The bodies share
 * the duration clamp but differ in what they leave out and in where lyrics and key go. A cancel
 * token shared between threads runs registered handlers once, under a mutex that guards its flag
 * and handler map. The remaining helpers decode base64 audio, mask the API key in text and cut
 * text without splitting UTF-8 characters.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "velkor/generation/cloud/cloud_generation_client.hpp"

namespace velkor::generation::cloud {

namespace {
// Both bodies send the duration through here, so a request for 5 goes out as 10 and one for 900 as
// 600.
int64_t clampedDuration(int64_t d) {
    return std::clamp<int64_t>(d, 10, 600);
}
}  // namespace

nlohmann::json CloudGenerationParams::toNativeRequestBody(const std::string& apiKey) const {
    nlohmann::json b = {
        {"prompt", caption},
        {"audio_duration", clampedDuration(duration)},
        {"task_type", taskType},
        {"batch_size", batchSize},
        {"inference_steps", inferenceSteps},
        {"guidance_scale", guidanceScale},
        {"audio_format", audioFormat},
        {"thinking", thinking},
        {"use_format", useFormat},
        {"constrained_decoding", constrainedDecoding},
        {"lm_temperature", lmTemperature},
        {"lm_cfg_scale", lmCfgScale},
    };
    // The task API reads the key from the body as well as from the header.
    if (!apiKey.empty()) b["ai_token"] = apiKey;
    if (!lyrics.empty()) b["lyrics"] = lyrics;
    // The optionals are tested for presence, not value, so a seed of 0 is still sent. Empty
    // strings are left out, and inferMethod has to pass both tests.
    if (bpm) b["bpm"] = *bpm;
    if (key) b["key_scale"] = *key;
    if (seed) b["seed"] = *seed;
    if (shift) b["shift"] = *shift;
    if (lmTopP) b["lm_top_p"] = *lmTopP;
    if (!vocalLanguage.empty()) b["vocal_language"] = vocalLanguage;
    if (!timeSignature.empty()) b["time_signature"] = timeSignature;
    if (inferMethod && !inferMethod->empty()) b["infer_method"] = *inferMethod;
    if (!model.empty()) b["model"] = model;
    if (!lmModel.empty()) b["lm_model_path"] = lmModel;
    if (!referenceAudioPath.empty()) b["reference_audio_path"] = referenceAudioPath;
    if (!sourceAudioPath.empty()) b["source_audio_path"] = sourceAudioPath;
    if (repaintStart) b["repaint_start"] = *repaintStart;
    if (repaintEnd) b["repaint_end"] = *repaintEnd;
    if (coverStrength) b["cover_strength"] = *coverStrength;
    return b;
}

nlohmann::json CloudGenerationParams::toCompletionsRequestBody() const {
    // Lyrics travel inside the user message in this dialect: caption "lofi rain" with lyrics "drip
    // drop" becomes "lofi rain\nLyrics:\ndrip drop". Without lyrics the caption stands alone, with
    // no heading.
    const std::string content = lyrics.empty() ? caption : caption + "\nLyrics:\n" + lyrics;
    nlohmann::json b = {
        {"model", model.empty() ? std::string("acemusic/acestep-v1.5-turbo") : model},
        {"messages", nlohmann::json::array({{{"role", "user"}, {"content", content}}})},
        {"audio_duration", clampedDuration(duration)},
    };
    // Values at the service's own default stay out of the body.
    if (bpm) b["bpm"] = *bpm;
    if (key) b["key_scale"] = *key;
    if (seed) b["seed"] = *seed;
    // The literals compared against here and below must match the service's defaults. An omitted
    // field takes whatever the service uses, so a default that moved there would silently change
    // the result.
    if (inferenceSteps != 8) b["inference_steps"] = inferenceSteps;
    if (guidanceScale != 4.5) b["guidance_scale"] = guidanceScale;
    if (shift) b["shift"] = *shift;
    if (inferMethod && !inferMethod->empty()) b["infer_method"] = *inferMethod;
    if (thinking) b["thinking"] = true;
    // The test is inverted because the default here is true; only an explicit false needs sending.
    if (!useFormat) b["use_format"] = false;
    if (constrainedDecoding) b["constrained_decoding"] = true;
    if (lmTemperature != 0.9) b["lm_temperature"] = lmTemperature;
    if (lmCfgScale != 2.5) b["lm_cfg_scale"] = lmCfgScale;
    if (lmTopP) b["lm_top_p"] = *lmTopP;
    if (!vocalLanguage.empty()) b["vocal_language"] = vocalLanguage;
    if (!timeSignature.empty() && timeSignature != "4") b["time_signature"] = timeSignature;
    if (batchSize > 1) b["batch_size"] = batchSize;
    if (taskType != "text2music") b["task_type"] = taskType;
    if (instrumental) b["instrumental"] = true;
    if (!lmModel.empty()) b["lm_model_path"] = lmModel;
    return b;
}

// The timeout and emptyResponse kinds have fixed wording and ignore text. An HTTP error body is
// cut to 200 characters, so a long error page cannot flood the message.
std::string CloudGenerationError::errorDescription() const {
    switch (kind) {
        case Kind::invalidResponse:
            return "Invalid response: " + text;
        case Kind::httpError:
            return "HTTP " + std::to_string(statusCode) + ": " +
                   cloud_detail::firstCharacters(text, 200);
        case Kind::authenticationFailed:
            return "Authentication failed: " + text;
        case Kind::generationFailed:
            return "Cloud generation failed: " + text;
        case Kind::conversionFailed:
            return "Audio conversion failed: " + text;
        case Kind::timeout:
            return "Cloud generation timed out (exceeded 11 minutes)";
        case Kind::emptyResponse:
            return "Empty response from cloud API";
    }
    // Reached only when kind holds a value outside the cases above. Leaving out a default label
    // lets the compiler warn about a new kind that has no text.
    return {};
}

std::string CloudFailure::description() const {
    if (auto* e = error()) return e->errorDescription();
    if (auto* p = platform()) return p->description;
    return "Cancelled";
}

// Codes outside the four known ones give nullopt rather than a guessed status, which leaves the
// decision to the caller.
std::optional<CloudTaskStatus> cloudTaskStatus(int64_t raw) {
    switch (raw) {
        case 0:
            return CloudTaskStatus::queued;
        case 1:
            return CloudTaskStatus::success;
        case 2:
            return CloudTaskStatus::processing;
        case -1:
            return CloudTaskStatus::failed;
        default:
            return std::nullopt;
    }
}

void CloudCancelToken::cancel() {
    std::map<uint64_t, std::function<void()>> run;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) return;
        cancelled_ = true;
        // The handlers are moved out under the lock and run after it is released, so a handler may
        // call back into this token without deadlocking. A second cancel() returns early, which
        // keeps each handler to one run.
        run.swap(handlers_);
    }
    for (auto& [id, f] : run)
        f();
}

bool CloudCancelToken::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

// Checking the flag and storing the handler under one lock leaves no gap in which a cancel could
// be missed. If the token is already cancelled, f runs right here on the caller's thread, and 0
// comes back because nothing was stored.
uint64_t CloudCancelToken::onCancel(std::function<void()> f) {
    {
        std::lock_guard lock(mutex_);
        if (!cancelled_) {
            const uint64_t id = next_++;
            handlers_[id] = std::move(f);
            return id;
        }
    }
    f();
    return 0;
}

// Has no effect on handlers that cancel() has already taken, so one of those may still run after
// this returns. Unknown ids are ignored.
void CloudCancelToken::removeOnCancel(uint64_t id) {
    std::lock_guard lock(mutex_);
    handlers_.erase(id);
}

namespace cloud_detail {

std::optional<std::string> decodeBase64(std::string_view text) {
    // 0-63: a data character, 64: "=", 255: outside the alphabet (dropped).
    static const auto table = [] {
        std::array<uint8_t, 256> t;
        t.fill(255);
        for (int i = 0; i < 26; ++i) {
            t['A' + i] = uint8_t(i);
            t['a' + i] = uint8_t(26 + i);
        }
        for (int i = 0; i < 10; ++i)
            t['0' + i] = uint8_t(52 + i);
        t['+'] = 62;
        t['/'] = 63;
        t['='] = 64;
        return t;
    }();
    // First pass: count what is kept and where the pads stand.
    std::size_t kept = 0, pads = 0;
    bool dataAfterPad = false;
    for (unsigned char c : text) {
        const uint8_t v = table[c];
        if (v == 255) continue;
        ++kept;
        if (v == 64)
            ++pads;
        else if (pads)
            dataAfterPad = true;
    }
    // Pads count towards the multiple of four and may stand only at the end. "QUJD=x" keeps six
    // characters and is refused, while line breaks are dropped and do no harm.
    if (kept % 4 != 0 || pads > 2 || dataAfterPad) return std::nullopt;
    // Sized exactly up front: "QUI=" keeps four characters with one pad, so 4 / 4 * 3 - 1 = 2
    // bytes. Empty input gives an empty string, not nullopt.
    std::string out(kept / 4 * 3 - pads, '\0');
    uint32_t acc = 0;
    int n = 0;
    std::size_t w = 0;
    for (unsigned char c : text) {
        const uint8_t v = table[c];
        if (v >= 64) continue;
        acc = (acc << 6) | v;
        if (++n == 4) {
            out[w] = char(acc >> 16);
            out[w + 1] = char(acc >> 8);
            out[w + 2] = char(acc);
            w += 3;
            n = 0;
            acc = 0;
        }
    }
    // The last quantum before the pads: two or three characters.
    if (n == 2) {
        // Two characters hold 12 bits, of which the low four are filler: "QQ==" gives 16 * 64 + 16
        // = 1040, and 1040 >> 4 is 65, "A".
        out[w] = char(acc >> 4);
    } else if (n == 3) {
        // Three characters hold 18 bits with two of filler, hence the shifts by 10 and 2.
        out[w] = char(acc >> 10);
        out[w + 1] = char(acc >> 2);
    } else if (n == 1) {
        return std::nullopt;
    }
    return out;
}

std::string maskKey(std::string text, const std::string& apiKey) {
    // A short key would mask ordinary words; five characters or fewer stay.
    if (apiKey.size() <= 5) return text;
    // The replacement is three bullets of three bytes each, so the search resumes nine bytes on,
    // just past the mask.
    for (std::size_t at = text.find(apiKey); at != std::string::npos;
         at = text.find(apiKey, at + 9))
        text.replace(at, apiKey.size(), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
    return text;
}

std::string firstCharacters(std::string_view text, std::size_t n) {
    std::size_t i = 0, count = 0;
    while (i < text.size() && count < n) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length of the UTF-8 sequence. In "aéb" with n = 2 the steps are
        // 1 and 2, so three bytes are kept. A sequence cut off at the end can push i past the
        // text, which the min below absorbs.
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++count;
    }
    return std::string(text.substr(0, std::min(i, text.size())));
}

}  // namespace cloud_detail

}  // namespace velkor::generation::cloud
