/*
 * Turns a failed exchange with a chat endpoint into a headline, guidance and detail a user can act
 * on, and tests such an endpoint with one tiny request. The diagnoses read a
 * VantorelEndpointContext for the label, model and key facts their texts quote. HTTP failures meet
 * in classify(): the probe reaches it through outcome(), engine messages through
 * fromEngineMessage() once parseEndpointReturned() has split them. run() checks its inputs, sends
 * the request, and masks the key in the answer's body before outcome() can copy that text into a
 * detail.
 */
#include "velkor/assistant/vantorel_diagnostics.hpp"

#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>

#include "velkor/foundation/json_read.hpp"
#include "velkor/foundation/quoted.hpp"
#include "velkor/foundation/studio_keychain_item.hpp"

namespace velkor::assistant {

using foundation::trim_white;
using Kind = VantorelDiagnostic::Kind;

namespace {

// The two key families: OpenAI-style secret keys and the maker's gateway keys.
constexpr std::string_view kOpenAIPrefix = "sk-";
constexpr std::string_view kGatewayPrefix = "oc_";

// Changes bytes one for one and keeps the length, so a position found in the lowered copy also
// holds in the original; expectedKeyPrefix() relies on that.
std::string lower(std::string s) {
    // tolower() is undefined for negative values other than EOF, and UTF-8 bytes can be negative
    // as plain char, hence the cast.
    for (auto& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// substr() stops at the end of s, so a text shorter than p compares unequal instead of being read
// past its end.
bool starts_with(std::string_view s, std::string_view p) {
    return s.substr(0, p.size()) == p;
}

std::string grave(const std::string& s) {
    return "`" + s + "`";
}

constexpr const char* kReachGuidance =
    "Check that the endpoint is running and reachable from this computer, then try again.";

}  // namespace

// Copies the text piece by piece around each occurrence of the key. For "bad key abcdef, abcdef"
// the hits are at 8 and 16, and both become bullets. The search resumes after the hit in the
// source, so inserted bullets are not scanned again.
std::string mask_echoed_key(std::string text, const std::optional<std::string>& key) {
    // A key of five characters or fewer stays visible: so short a string could match ordinary
    // words and garble the message.
    if (!key || key->size() <= 5) return text;
    const std::string& k = *key;
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (std::size_t hit; (hit = text.find(k, at)) != std::string::npos; at = hit + k.size())
        out.append(text, at, hit - at).append("•••");
    out.append(text, at, std::string::npos);
    return out;
}

// A key of white space alone counts as no key. The family is taken from the trimmed key, since
// keyFamilyFor() looks at the very first characters and a leading space would hide the prefix.
VantorelEndpointContext::VantorelEndpointContext(std::string e, std::string m,
                                                 const std::optional<std::string>& key)
    : endpoint(std::move(e)), model(std::move(m)) {
    const std::string trimmed = key ? trim_white(*key) : std::string();
    hasKey = !trimmed.empty();
    if (hasKey) keyFamily = keyFamilyFor(trimmed);
}

std::optional<std::string> VantorelEndpointContext::keyFamilyFor(
    const std::optional<std::string>& key) {
    if (!key) return std::nullopt;
    if (starts_with(*key, kOpenAIPrefix)) return std::string(kOpenAIPrefix);
    if (starts_with(*key, kGatewayPrefix)) return std::string(kGatewayPrefix);
    return std::nullopt;
}

std::string VantorelEndpointContext::endpointLabel() const {
    const QUrl url(QString::fromStdString(endpoint), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return endpoint;
    std::string label = url.host().toStdString();
    if (url.port() != -1) label += ":" + std::to_string(url.port());
    return label;
}

// Finds the prefix a gateway asks for, in single or double quotes. The phrase matches in either
// case, but the prefix is cut from the original body, so "EXPECTED TO START WITH 'Ab'" gives "Ab".
// A missing, empty or unclosed quotation gives nullopt.
std::optional<std::string> VantorelDiagnostic::expectedKeyPrefix(const std::string& body) {
    const std::string needle = "expected to start with ";
    const auto at = lower(body).find(needle);
    if (at == std::string::npos) return std::nullopt;
    const std::size_t open = at + needle.size();
    if (open >= body.size() || (body[open] != '\'' && body[open] != '"')) return std::nullopt;
    // The closing mark must be the same character as the opening one.
    const auto close = body.find(body[open], open + 1);
    if (close == std::string::npos || close == open + 1) return std::nullopt;
    return body.substr(open + 1, close - open - 1);
}

// The first sentence depends on what is known of the stored key: a recognised family is named, an
// unrecognised key is only said not to match, and an absent one is reported as absent. The key
// itself is not quoted.
std::string VantorelDiagnostic::keyFamilyGuidance(const std::string& expected,
                                                  const VantorelEndpointContext& c) {
    std::string first;
    if (c.keyFamily)
        first = "The key stored for Vantorel begins " + grave(*c.keyFamily) + ", not " +
                grave(expected) + ".";
    else if (c.hasKey)
        first = "The key stored for Vantorel does not begin " + grave(expected) + ".";
    else
        first = "No key of that shape is stored for Vantorel.";
    return first + " Paste a key that starts " + grave(expected) +
           " in Settings › Vantorel, or use Sign in with Orbanth Commander, which sets up its own "
           "endpoint and key for you.";
}

// Expects lower-case text. The word "model" must occur too, so a plain "page not found" is not
// taken for a missing model.
bool VantorelDiagnostic::mentionsMissingModel(const std::string& b) {
    if (b.find("model") == std::string::npos) return false;
    for (const char* p :
         {"not found", "does not exist", "invalid model", "unknown model", "no such model"})
        if (b.find(p) != std::string::npos) return true;
    return false;
}

// The order of the checks decides ambiguous answers. 401, 403, 402 and 429 are settled by status
// even when the body says "model not found", while a 404 or 500 with such a body becomes
// modelNotFound.
VantorelDiagnostic VantorelDiagnostic::classify(int status, const std::string& body,
                                                const VantorelEndpointContext& c) {
    const std::string trimmed = trim_white(body);
    const std::string lowered = lower(trimmed);
    const std::string label = c.endpointLabel();
    auto make = [&](Kind k, std::string headline, std::string guidance) {
        VantorelDiagnostic d;
        d.kind = k;
        d.headline = std::move(headline);
        d.guidance = std::move(guidance);
        d.detail = trimmed;
        return d;
    };
    if (status == 401 || status == 403) {
        // Takes the trimmed body rather than the lowered one, because the prefix is shown to the
        // user in its own case. This test precedes the missing-key one, so a stated prefix wins
        // even when no key is stored.
        if (auto prefix = expectedKeyPrefix(trimmed)) {
            auto d = make(Kind::keyFamilyMismatch,
                          label + " rejected Vantorel's key: it is the wrong kind of key.",
                          keyFamilyGuidance(*prefix, c));
            d.expectedPrefix = *prefix;
            return d;
        }
        if (!c.hasKey || lowered.find("no api key passed") != std::string::npos ||
            lowered.find("missing api key") != std::string::npos)
            return make(Kind::missingKey,
                        label + " requires an API key and Vantorel is not sending one.",
                        "Paste a key for this endpoint in Settings › Vantorel, or use Sign in "
                        "with Orbanth Commander, which supplies one for you.");
        return make(Kind::keyRejected, label + " refused Vantorel's stored key.",
                    "The key may be expired, revoked, or minted for a different gateway. Replace "
                    "it in Settings › Vantorel, or use Sign in with Orbanth Commander.");
    }
    if (status == 402)
        return make(Kind::paymentRequired, label + " refused the request on billing.",
                    "The account behind this key is out of credit or not entitled to this "
                    "gateway.");
    const bool missingModel = mentionsMissingModel(lowered);
    // A 404 can mean a wrong path or an unknown model; only the body tells them apart.
    if (status == 404 && !missingModel)
        return make(Kind::pathNotFound, label + " answered, but nothing is served at that path.",
                    "The endpoint should be the OpenAI-compatible base, usually ending in /v1 - "
                    "Vantorel appends /chat/completions itself. Fix it in Settings › Vantorel.");
    if (status == 429)
        return make(Kind::rateLimited, label + " is rate-limiting Vantorel.",
                    "Wait and try again, or check whether this key has hit its budget cap.");
    if (missingModel)
        return make(Kind::modelNotFound,
                    label + " does not serve " +
                        (c.model.empty() ? std::string("the configured model")
                                         : foundation::quoted(c.model)) +
                        ".",
                    "Pick a model from the dock's model picker (it lists what this gateway "
                    "actually offers), or correct it in Settings › Vantorel.");
    auto d = make(Kind::other, label + " returned HTTP " + std::to_string(status) + ".",
                  "The endpoint reported the problem below.");
    // Only this fallback drops an empty detail; the earlier kinds keep an empty string.
    if (trimmed.empty()) d.detail.reset();
    return d;
}

VantorelDiagnostic VantorelDiagnostic::fromTransport(const std::string& error,
                                                     const VantorelEndpointContext& c) {
    VantorelDiagnostic d;
    d.kind = Kind::unreachable;
    d.headline = "Vantorel could not reach " + c.endpointLabel() + ".";
    d.guidance = kReachGuidance;
    d.detail = error;
    return d;
}

// Splits the engine's text at the first ": ". "endpoint returned 401 Unauthorized: bad key" gives
// the status part "401 Unauthorized", whose first three digits build 4, 40, 401, and the body "bad
// key". Later colons stay in the body, which matters for JSON.
std::optional<VantorelDiagnostic::EndpointReturned> VantorelDiagnostic::parseEndpointReturned(
    const std::string& text) {
    const std::string head = "endpoint returned ";
    if (!starts_with(text, head)) return std::nullopt;
    const std::string rest = text.substr(head.size());
    const auto sep = rest.find(": ");
    if (sep == std::string::npos) return std::nullopt;
    const std::string statusPart = rest.substr(0, sep);
    if (statusPart.size() < 3) return std::nullopt;
    int status = 0;
    for (int i = 0; i < 3; ++i) {
        const char ch = statusPart[std::size_t(i)];
        if (ch < '0' || ch > '9') return std::nullopt;
        status = status * 10 + (ch - '0');
    }
    return EndpointReturned{status, rest.substr(sep + 2)};
}

// Tries the HTTP form first, since only that carries a status for classify(). The known transport
// openings come next, and other text becomes a general failure with the message as detail, or none
// if it is blank.
VantorelDiagnostic VantorelDiagnostic::fromEngineMessage(const std::string& message,
                                                         const VantorelEndpointContext& c) {
    const std::string trimmed = trim_white(message);
    if (auto r = parseEndpointReturned(trimmed)) return classify(r->status, r->body, c);
    VantorelDiagnostic d;
    if (starts_with(trimmed, "request failed:") || starts_with(trimmed, "http client:") ||
        starts_with(trimmed, "stream read failed:")) {
        d.kind = Kind::unreachable;
        d.headline = "Vantorel could not reach " + c.endpointLabel() + ".";
        d.guidance =
            std::string(kReachGuidance) + " Settings › Vantorel has a Test connection button.";
        d.detail = trimmed;
        return d;
    }
    d.kind = Kind::other;
    d.headline = "Vantorel's turn failed.";
    d.guidance = "The endpoint reported the problem below.";
    if (!trimmed.empty()) d.detail = trimmed;
    return d;
}

namespace VantorelConnectionProbe {

std::optional<QUrl> completionsURL(const std::string& endpoint) {
    std::string base = trim_white(endpoint);
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    if (base.empty()) return std::nullopt;
    const QUrl url(QString::fromStdString(base + "/chat/completions"), QUrl::StrictMode);
    // Only an http or https address with a host can carry the request.
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != "http" && url.scheme() != "https"))
        return std::nullopt;
    return url;
}

// A 2xx status is not enough for success: the body must be a JSON object with a "choices" array,
// which may be empty.
VantorelProbeOutcome outcome(int status, const std::string& body,
                             const VantorelEndpointContext& c) {
    if (status < 200 || status > 299)
        return VantorelProbeOutcome{VantorelDiagnostic::classify(status, body, c)};
    const std::string label = c.endpointLabel();
    auto parsed = foundation::read_json(body);
    if (parsed && parsed->is_object()) {
        // The member's presence counts, not its value, so {"error":null} is a failure too. It is
        // looked at before "choices" and wins if both are there.
        if (parsed->contains("error")) {
            VantorelDiagnostic d;
            d.kind = Kind::other;
            d.headline = label + " answered 200 but reported an error.";
            d.guidance = "The endpoint reported the problem below.";
            d.detail = body;
            return VantorelProbeOutcome{d};
        }
        if (auto it = parsed->find("choices"); it != parsed->end() && it->is_array())
            return VantorelProbeOutcome{
                "Reached " + label + " and " +
                (c.model.empty() ? std::string("the model") : foundation::quoted(c.model)) +
                " answered."};
    }
    VantorelDiagnostic d;
    d.kind = Kind::notACompletion;
    d.headline = label + " answered, but not with a chat completion.";
    d.guidance =
        "That address is probably not the OpenAI-compatible base (a proxy or sign-in page can "
        "answer 200). Check the endpoint in Settings › Vantorel.";
    // A whole web page may arrive here, so the detail is cut to 400 UTF-16 units. Cutting the
    // QString rather than the bytes keeps a multi-byte UTF-8 sequence from being split.
    if (!body.empty()) d.detail = QString::fromStdString(body).left(400).toStdString();
    return VantorelProbeOutcome{d};
}

// Problems in the settings come back as finished futures and send nothing. The blank checks run
// before the URL check, so an empty endpoint is reported as unset rather than invalid.
QFuture<VantorelProbeOutcome> run(const std::string& endpoint, const std::string& model,
                                  const std::optional<std::string>& key, HttpSeam seam) {
    const VantorelEndpointContext context(endpoint, model, key);
    auto failed = [](VantorelDiagnostic d) {
        return QtFuture::makeReadyFuture(VantorelProbeOutcome{std::move(d)});
    };
    if (trim_white(endpoint).empty()) {
        VantorelDiagnostic d;
        d.kind = Kind::badEndpointURL;
        d.headline = "No endpoint is set.";
        d.guidance =
            "Enter an OpenAI-compatible endpoint (usually ending in /v1), or use Sign in with "
            "Orbanth Commander.";
        return failed(d);
    }
    if (trim_white(model).empty()) {
        VantorelDiagnostic d;
        d.kind = Kind::other;
        d.headline = "No model is set.";
        d.guidance = "Enter the model id this endpoint serves, then test again.";
        return failed(d);
    }
    const auto url = completionsURL(endpoint);
    if (!url) {
        VantorelDiagnostic d;
        d.kind = Kind::badEndpointURL;
        d.headline = "That endpoint is not a valid URL.";
        d.guidance = "Use the full base URL, for example http://host:4000/v1.";
        return failed(d);
    }
    QNetworkRequest request = assistant_request(*url, seam);
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Accept", "application/json");
    const std::string trimmedKey = key ? trim_white(*key) : std::string();
    // A blank key sends no Authorization header at all, in line with hasKey in the context.
    if (!trimmedKey.empty())
        request.setRawHeader("Authorization", QByteArray::fromStdString("Bearer " + trimmedKey));
    // The extra pair of braces around the message makes "messages" a list holding one object.
    const nlohmann::json body = {{"model", model},
                                 {"messages", {{{"role", "user"}, {"content", "ping"}}}},
                                 {"max_tokens", 1},
                                 {"stream", false}};
    // A whole answer well past any completion's size is cut; 20 s without a byte fails.
    constexpr int64_t kCap = 4 << 20;
    // The continuation runs after run() has returned, so it captures the context and both forms of
    // the key by value.
    return http_exchange(seam, request, "POST", QByteArray::fromStdString(body.dump()), 20.0, kCap)
        .then([context, key, trimmedKey](const HttpResult& r) {
            // No status means no HTTP answer arrived, so there is no body to classify.
            if (!r.status)
                return VantorelProbeOutcome{VantorelDiagnostic::fromTransport(
                    r.transportError.value_or("No answer."), context)};
            std::string text = repaired_utf8(r.body);
            text = mask_echoed_key(std::move(text), trimmedKey);
            // The untrimmed key can pass the length limit where the trimmed one does not: "abcde "
            // has six characters, "abcde" five.
            if (key && *key != trimmedKey) text = mask_echoed_key(std::move(text), key);
            return outcome(*r.status, text, context);
        });
}

}  // namespace VantorelConnectionProbe

}  // namespace velkor::assistant
