#pragma once
// The studio's control of the engine's local MCP server: the launch
// decision, start and stop through the real engine adapter, the access
// token in its keychain item, the server's state and /health, and the
// connection line with which an MCP client registers the studio. The
// server is fail-closed: nothing starts without a non-blank token, and
// nothing starts unless the launch environment or the user's setting asks.

#include <QFuture>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "velkor/engine_client_qt/studio_engine_factory.hpp"
#include "velkor/foundation/main_task.hpp"
#include "velkor/foundation/studio_keychain_item.hpp"
#include "velkor/foundation/user_defaults.hpp"

class QNetworkAccessManager;

namespace velkor::assistant {

struct StudioMCPState {
    enum class Kind { off, starting, running, failed, unavailable };
    Kind kind = Kind::off;
    uint16_t port = 0;  // running
    std::string text;   // failed, unavailable

    static StudioMCPState off() { return {}; }
    static StudioMCPState starting() { return {Kind::starting, 0, {}}; }
    static StudioMCPState running(uint16_t p) { return {Kind::running, p, {}}; }
    static StudioMCPState failed(std::string t) { return {Kind::failed, 0, std::move(t)}; }
    static StudioMCPState unavailable(std::string t) {
        return {Kind::unavailable, 0, std::move(t)};
    }
    bool operator==(const StudioMCPState&) const = default;
};

struct StudioMCPHealth {
    enum class Kind { unknown, ok, unreachable };
    Kind kind = Kind::unknown;
    std::string text;  // unreachable

    static StudioMCPHealth unknown() { return {}; }
    static StudioMCPHealth ok() { return {Kind::ok, {}}; }
    static StudioMCPHealth unreachable(std::string t) { return {Kind::unreachable, std::move(t)}; }
    bool operator==(const StudioMCPHealth&) const = default;
};

// Pure functions of the launch flags, the health URL, the connection line
// and the token; no state.
namespace StudioMCPWire {

inline constexpr uint16_t kDefaultPort = 8478;
inline constexpr std::string_view kTokenPrefix = "vks_";
inline constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
inline constexpr std::size_t kRandomCharacters = 52;
inline constexpr std::string_view kMaskBullets = "\u2022\u2022\u2022\u2022";
// The environment variable that carries a run's token: a command-line token
// would show in every process listing and travel with the single-instance
// hand-over.
inline constexpr const char* kLaunchTokenVariable = "VELKOR_STUDIO_MCP_PAT";
inline constexpr std::string_view kPatFlag = "--studio-mcp-pat";
inline constexpr std::string_view kPortFlag = "--studio-mcp-port";

struct LaunchFlags {
    std::string pat;               // trimmed, non-empty
    uint16_t port = kDefaultPort;  // never 0
    bool operator==(const LaunchFlags&) const = default;
};

QUrl healthURL(uint16_t port);
// The flag's value: the argument after an exact match (none when it is last
// or begins with "--"), else the rest of the first "flag=" argument.
std::optional<std::string> flagValue(std::string_view flag, const QStringList& arguments);
// A decimal port from 1 to 65535 (a leading plus accepted) after trimming,
// else the default port.
uint16_t launchPort(const std::optional<std::string>& value);
// The run's flags when the launch token is non-blank: the trimmed token and
// the port flag's port.
std::optional<LaunchFlags> parseLaunchFlags(const QStringList& arguments,
                                            const std::optional<std::string>& launchToken);
// Whether the arguments carry the refused token flag (alone or with "=").
bool hasPatArgument(const QStringList& arguments);
std::string connectionLine(uint16_t port, std::string_view token);
// The first 4 characters followed by four bullets.
std::string masked(std::string_view token);

// Fills the bytes from a secure source; false when it could not.
using SecureFill = std::function<bool(std::span<uint8_t>)>;
// getrandom(2), in full or not at all.
bool getrandom_fill(std::span<uint8_t> bytes);
// A new token; `source` stands in for getrandom in tests. When it fails,
// each byte comes from QRandomGenerator::system() instead.
std::string generatePAT(const SecureFill& source = getrandom_fill);

// Reads the launch token from the environment, trimmed, and removes the
// variable so no window, engine or child process started later sees it.
std::optional<std::string> takeLaunchToken();

}  // namespace StudioMCPWire

struct StudioMCPServerModelSeams {
    // The engine to serve from: the process's one when empty.
    std::function<engine_client::StudioEngineChoice()> engine;
    foundation::Scheduler* scheduler = nullptr;  // the process-wide one when null
    QNetworkAccessManager* manager = nullptr;    // the process's own when null
};

class StudioMCPServerModel final : public QObject {
    Q_OBJECT
  public:
    using Seams = StudioMCPServerModelSeams;
    static constexpr const char* kEnabledKey = "velkor_studio_mcp_enabled";
    static constexpr const char* kPortKey = "velkor_studio_mcp_port";
    static constexpr uint64_t kPollSeconds = 5;
    static constexpr double kProbeTimeoutSeconds = 2;

    // The process's model over the process-wide settings (looked up at each
    // use, so a test's installed defaults are never held past their life) and
    // the token's keychain item.
    static StudioMCPServerModel& shared();
    static foundation::StudioKeychainItem& sharedTokenItem();

    // Seeds the port setting with 8478 when it holds nothing.
    StudioMCPServerModel(foundation::UserDefaults& defaults, foundation::StudioKeychainItem& pat,
                         Seams seams = {});
    ~StudioMCPServerModel() override;

    const StudioMCPState& state() const { return state_; }
    const StudioMCPHealth& health() const { return health_; }
    const std::optional<std::string>& note() const { return note_; }
    foundation::UserDefaults& defaults() const;
    bool healthPolling() const { return static_cast<bool>(healthTask_) && !healthTask_.done(); }

    // Returns at once; any start runs as a task.
    void bootstrapAtLaunch(const QStringList& arguments,
                           const std::optional<std::string>& launchToken = std::nullopt);
    uint16_t activePort() const;
    // The port setting: 1 to 65535, else 8478.
    uint16_t portSetting() const;
    // Waits for the keyring when the token was never read.
    std::optional<std::string> storedPAT();
    // The stored token once the keyring has answered, without waiting on it
    // (a locked keyring at start-up): a read still under way is never taken
    // for "no token", which would replace the stored one.
    QFuture<std::optional<std::string>> storedPATLater();
    std::optional<std::string> regeneratePAT();
    std::string connectionLine(bool revealed);

    QFuture<bool> start(std::string pat, uint16_t port, bool fromLaunchFlags);
    QFuture<bool> startFromSettings();
    QFuture<void> stop();
    QFuture<void> setEnabled(bool enabled);
    QFuture<void> probeHealth();
    void startHealthPolling(uint64_t intervalSeconds);

  signals:
    void stateChanged();
    void healthChanged();
    void noteChanged();

  private:
    foundation::MainTask runStart(std::shared_ptr<QPromise<bool>> done, std::string pat,
                                  uint16_t port, bool fromLaunchFlags);
    foundation::MainTask runStop(std::shared_ptr<QPromise<void>> done);
    foundation::MainTask runSetEnabled(std::shared_ptr<QPromise<void>> done, bool enabled);
    foundation::MainTask runProbe(std::shared_ptr<QPromise<void>> done);
    foundation::MainTask runPoll(uint64_t intervalSeconds);
    foundation::MainTask runBootstrap();
    void startWithStoredPAT(std::optional<std::string> pat);
    QFuture<StudioMCPHealth> requestHealth(uint16_t port);
    engine_client::StudioEngineChoice engineChoice() const;
    foundation::Scheduler& scheduler() const;

    void setState(StudioMCPState s);
    void setHealth(StudioMCPHealth h);
    void setNote(std::optional<std::string> n);

    foundation::UserDefaults* defaults_;  // null: the process-wide defaults at each use
    foundation::StudioKeychainItem& pat_;
    Seams seams_;
    StudioMCPState state_;
    StudioMCPHealth health_;
    std::optional<std::string> note_;
    foundation::MainTask healthTask_;
    foundation::MainTask bootstrapTask_;
    std::optional<uint16_t> servingPort_;
};

}  // namespace velkor::assistant
