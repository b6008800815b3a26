#pragma once
// A failed assistant connection told in plain words: the facts about the
// configured connection, the diagnosis derived from an HTTP answer, a
// transport failure or a failed turn's error text, and the connection test.

#include <QFuture>

#include <optional>
#include <string>
#include <variant>

#include "velkor/assistant/http_exchange.hpp"

namespace velkor::assistant {

struct VantorelEndpointContext {
    std::string endpoint;
    std::string model;
    std::optional<std::string> keyFamily;
    bool hasKey = false;

    VantorelEndpointContext(std::string endpoint, std::string model,
                            const std::optional<std::string>& key);
    static std::optional<std::string> keyFamilyFor(const std::optional<std::string>& key);
    // Host, and ":" port when given, of the endpoint; else the text itself.
    std::string endpointLabel() const;
    bool operator==(const VantorelEndpointContext&) const = default;
};

struct VantorelDiagnostic {
    enum class Kind {
        keyFamilyMismatch,
        missingKey,
        keyRejected,
        modelNotFound,
        pathNotFound,
        rateLimited,
        paymentRequired,
        unreachable,
        badEndpointURL,
        notACompletion,
        other
    };
    Kind kind = Kind::other;
    std::string expectedPrefix;  // keyFamilyMismatch only
    std::string headline;
    std::string guidance;
    std::optional<std::string> detail;
    bool operator==(const VantorelDiagnostic&) const = default;

    static VantorelDiagnostic classify(int status, const std::string& body,
                                       const VantorelEndpointContext& context);
    static VantorelDiagnostic fromTransport(const std::string& errorDescription,
                                            const VantorelEndpointContext& context);
    static VantorelDiagnostic fromEngineMessage(const std::string& message,
                                                const VantorelEndpointContext& context);
    static std::optional<std::string> expectedKeyPrefix(const std::string& trimmedBody);
    static std::string keyFamilyGuidance(const std::string& expected,
                                         const VantorelEndpointContext& context);
    static bool mentionsMissingModel(const std::string& lowerBody);
    struct EndpointReturned {
        int status = 0;
        std::string body;
    };
    static std::optional<EndpointReturned> parseEndpointReturned(const std::string& text);
};

struct VantorelProbeOutcome {
    // ok: `summary`; failed: `diagnostic`.
    std::variant<std::string, VantorelDiagnostic> value;
    bool ok() const { return value.index() == 0; }
    const std::string* summary() const { return std::get_if<std::string>(&value); }
    const VantorelDiagnostic* diagnostic() const { return std::get_if<VantorelDiagnostic>(&value); }
    bool operator==(const VantorelProbeOutcome&) const = default;
};

// Every occurrence of a key longer than five characters replaced by "•••".
std::string mask_echoed_key(std::string text, const std::optional<std::string>& key);

namespace VantorelConnectionProbe {
// GUI thread; never fails: every failure is a diagnosis. Nothing is sent
// for a blank endpoint or model or an endpoint that is no URL.
QFuture<VantorelProbeOutcome> run(const std::string& endpoint, const std::string& model,
                                  const std::optional<std::string>& key, HttpSeam seam = {});
std::optional<QUrl> completionsURL(const std::string& endpoint);
VantorelProbeOutcome outcome(int status, const std::string& body,
                             const VantorelEndpointContext& context);
}  // namespace VantorelConnectionProbe

}  // namespace velkor::assistant
