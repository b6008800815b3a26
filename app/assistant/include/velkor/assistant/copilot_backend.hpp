#pragma once
// The interface of every assistant turn: the request that starts one, where
// it runs, the one failure type, and the back end that runs, polls, cancels,
// clears and undoes; with the assistant's endpoint, model and key settings
// and its persona.

#include <QImage>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "velkor/foundation/studio_keychain_item.hpp"

namespace velkor::assistant {

// What a back end, a client of ours or the engine refused with: a domain
// ("Vantorel", "Tarvix", "Engine", …), a code and the text the dock shows.
struct CopilotFailure {
    std::string domain;
    int code = 0;
    std::string description;
    bool operator==(const CopilotFailure&) const = default;
};

template <class T>
using CopilotResult = std::expected<T, CopilotFailure>;

inline constexpr const char* kCopilotUnavailable =
    "Vantorel runs in the packaged app (the real engine). This is a preview build.";

// `StudioCopilotError.unavailable`.
inline CopilotFailure copilot_unavailable() {
    return CopilotFailure{"StudioCopilotError", 0, kCopilotUnavailable};
}

struct StudioCopilotRoute {
    enum class Kind { tarvix, local };
    Kind kind = Kind::local;
    std::string agentID;                     // tarvix only
    std::optional<std::string> displayName;  // tarvix only

    static StudioCopilotRoute local() { return {}; }
    static StudioCopilotRoute tarvix(std::string agentID,
                                     std::optional<std::string> displayName = std::nullopt) {
        return {Kind::tarvix, std::move(agentID), std::move(displayName)};
    }
    bool isTarvix() const { return kind == Kind::tarvix; }
    bool operator==(const StudioCopilotRoute&) const = default;
};

struct StudioCopilotSendRequest {
    std::string text;  // sent unchanged; the engine trims it
    StudioCopilotRoute route;
    std::optional<std::string> systemPromptOverride;
};

// Called on the GUI thread; every call returns at once, the turn's work
// runs on the back end's own thread and is learnt only by polling.
class StudioCopilotBackend {
  public:
    virtual ~StudioCopilotBackend() = default;
    virtual bool isAvailable() const = 0;
    virtual CopilotResult<uint64_t> send(const StudioCopilotSendRequest& request) = 0;
    // The poll document: {"turn_id", "state", "events"}.
    virtual CopilotResult<std::string> poll(uint64_t turnID) = 0;
    virtual CopilotResult<void> cancel(uint64_t turnID) = 0;
    virtual CopilotResult<void> clearHistory() = 0;
    virtual CopilotResult<bool> undo() = 0;
};

// The assistant's endpoint and model in the user defaults.
namespace VantorelConfig {
inline constexpr const char* kEndpointKey = "vantorel.endpoint";
inline constexpr const char* kModelKey = "vantorel.model";
std::string endpoint();  // the empty text when unset
std::string model();
// Both set once spaces and tabs are trimmed (line breaks are not).
bool isConfigured();
bool isConfigured(const std::string& endpoint, const std::string& model);
}  // namespace VantorelConfig

namespace VantorelKeychain {
inline constexpr const char* kService = "com.velkor.musicstudio.vantorel";
inline constexpr const char* kAccount = "api_key";
// Made on first use, over the process-wide secret store.
foundation::StudioKeychainItem& item();
}  // namespace VantorelKeychain

namespace VantorelPersona {
// Decoded once from the embedded picture; none when it does not decode.
const std::optional<QImage>& avatar();
const std::vector<std::string>& examples();
// The embedded picture's text (base64), for the decode test.
std::string_view avatarBase64();
std::optional<QImage> decodeAvatar(std::string_view base64);
}  // namespace VantorelPersona

}  // namespace velkor::assistant
