/*
 * Runs the studio's local MCP server through the engine and publishes its state, health and note
 * as Qt signals. The wire helpers read the launch port and token and build the connection line;
 * the model then starts the server at launch or from the settings, and both routes meet in one
 * start coroutine. That coroutine refuses an empty token before it asks for an engine, and does
 * nothing further if the engine already serves. Public calls return futures that the coroutines
 * finish once state is updated. After a start, a repeating task probes /health, and stopping
 * cancels it before the engine is told to stop.
 */
#include "velkor/assistant/studio_mcp_server_model.hpp"

#include <QNetworkRequest>
#include <QPromise>
#include <QRandomGenerator>
#include <QtGlobal>

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "velkor/engine_client/real_studio_engine.hpp"
#include "velkor/foundation/app_log.hpp"
#include "velkor/foundation/notification_center.hpp"
#include "velkor/assistant/http_exchange.hpp"

namespace velkor::assistant {

using foundation::trim_white;
using foundation::AppLog::error;
using foundation::AppLog::info;

namespace StudioMCPWire {

QUrl healthURL(uint16_t port) {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/health").arg(port));
}

// Accepts `--flag value` and `--flag=value`. The separated form is searched through the whole list
// first, so it wins even when it comes later: `--x=1 --x 2` gives "2".
std::optional<std::string> flagValue(std::string_view flag, const QStringList& arguments) {
    const QString name = QString::fromUtf8(flag.data(), qsizetype(flag.size()));
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] != name) continue;
        // A flag at the end, or one followed by another `--` option, has no value. The search ends
        // here, so a joined form elsewhere in the list is not tried.
        if (i + 1 >= arguments.size() || arguments[i + 1].startsWith(QStringLiteral("--")))
            return std::nullopt;
        return arguments[i + 1].toStdString();
    }
    const QString joined = name + QLatin1Char('=');
    for (const QString& a : arguments)
        if (a.startsWith(joined)) return a.mid(joined.size()).toStdString();
    return std::nullopt;
}

// A missing or malformed port gives the default instead of an error. " +8080 " gives 8080, while
// "0", "-1", "80a" and "65536" give the default.
uint16_t launchPort(const std::optional<std::string>& value) {
    if (!value) return kDefaultPort;
    std::string text = trim_white(*value);
    std::string_view digits = text;
    // std::from_chars does not accept a leading plus, so one is dropped by hand; a second one
    // fails the digit test below.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return kDefaultPort;
    unsigned v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // from_chars stops quietly at the first non-digit, so the end check is what rejects "80a". The
    // range check must come before the cast, which would turn 65536 into 0.
    if (ec != std::errc{} || end != digits.data() + digits.size() || v == 0 || v > 65535)
        return kDefaultPort;
    return static_cast<uint16_t>(v);
}

// The token alone decides whether this is a launch start. A port flag without a token yields
// nothing, and the caller goes on to the stored settings.
std::optional<LaunchFlags> parseLaunchFlags(const QStringList& arguments,
                                            const std::optional<std::string>& launchToken) {
    if (!launchToken) return std::nullopt;
    std::string pat = trim_white(*launchToken);
    if (pat.empty()) return std::nullopt;
    return LaunchFlags{std::move(pat), launchPort(flagValue(kPortFlag, arguments))};
}

// Tests for presence only, so the flag counts even with no value after it. The loop starts at 1
// because entry 0 is by convention the program's own path.
bool hasPatArgument(const QStringList& arguments) {
    const QString name = QString::fromUtf8(kPatFlag.data(), qsizetype(kPatFlag.size()));
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (arguments[i] == name || arguments[i].startsWith(name + QLatin1Char('='))) return true;
    return false;
}

// Inserts the token exactly as given. Masking is the caller's job, as runStart does before it logs
// this line.
std::string connectionLine(uint16_t port, std::string_view token) {
    std::string line = "claude mcp add velkor-studio";
    line += " --transport http --url http://127.0.0.1:";
    line += std::to_string(port);
    line += "/mcp";
    line += " --header ";
    line += '"';
    line += "Authorization: Bearer ";
    line += token;
    line += '"';
    return line;
}

// Keeps the first four characters and adds the same run of bullets whatever the token's length.
std::string masked(std::string_view token) {
    // By code point, so a token of any form is never cut inside a character.
    const QString t = QString::fromUtf8(token.data(), qsizetype(token.size()));
    return t.left(4).toStdString() + std::string(kMaskBullets);
}

// getrandom may deliver fewer bytes than asked for, so the loop moves on by what arrived until the
// span is full. On false the span may be partly filled; an empty span succeeds without a system
// call.
bool getrandom_fill(std::span<uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::getrandom(bytes.data() + done, bytes.size() - done, 0);
        if (n < 0) {
            // A signal interrupted the call before it wrote anything, so the same request is made
            // again.
            if (errno == EINTR) continue;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

std::string generatePAT(const SecureFill& source) {
    std::array<uint8_t, kRandomCharacters> bytes{};
    // An unset source and a failing one are treated alike, and the fallback overwrites the whole
    // array, so partial output from a failed source is not used.
    if (!source || !source(bytes)) {
        // Also the operating system's generator, never a seeded one.
        for (auto& b : bytes)
            b = static_cast<uint8_t>(QRandomGenerator::system()->generate64() & 0xff);
    }
    std::string token(kTokenPrefix);
    for (uint8_t b : bytes)
        token += kAlphabet[b & 0x1f];
    return token;
}

// Works once: the variable is removed on reading, so a second call finds nothing. A blank value is
// wiped as well but reported as no token.
std::optional<std::string> takeLaunchToken() {
    char* raw = std::getenv(kLaunchTokenVariable);
    if (!raw) return std::nullopt;
    // getenv points into the environment itself, so the copy has to be taken before the wipe
    // below.
    std::string token = trim_white(raw);
    // The text may sit in the block the process started with, which
    // /proc/<pid>/environ shows for as long as the process lives: wipe it
    // there before the variable goes.
    std::memset(raw, 0, std::strlen(raw));
    qunsetenv(kLaunchTokenVariable);
    if (token.empty()) return std::nullopt;
    return token;
}

}  // namespace StudioMCPWire

namespace {
constexpr const char* kNoTokenNote =
    "MCP is enabled but no token exists yet. Generate one in Settings \u25b8 MCP / API.";
constexpr const char* kEmptyToken = "Refusing to start: the personal access token is empty.";
constexpr const char* kNoEngine =
    "The real Studio engine failed to initialize, so there is nothing to serve. See the log "
    "for the engine error.";
constexpr const char* kGenerateFirst =
    "Generate a token first \u2014 the server refuses to start without one.";
constexpr const char* kKeychainFailed = "Could not write the token to the keyring.";

// Gives null when the core is some other implementation, so callers must test the result.
engine_client::RealStudioEngine* real_core(engine_client::StudioEngineCore& core) {
    return dynamic_cast<engine_client::RealStudioEngine*>(&core);
}

// QPromise can only be moved, so it is shared to let copied lambdas and coroutines hold the same
// one. It is already started, and the holder must finish it for waiters to get a result.
template <class T>
std::shared_ptr<QPromise<T>> started_promise() {
    auto p = std::make_shared<QPromise<T>>();
    p->start();
    return p;
}
}  // namespace

// Built on first use and never deleted, so its destructor does not run at exit.
StudioMCPServerModel& StudioMCPServerModel::shared() {
    static StudioMCPServerModel* model = [] {
        auto* m = new StudioMCPServerModel(foundation::app_defaults(), sharedTokenItem());
        // With the pointer cleared, defaults() asks app_defaults() on each call instead of keeping
        // the object seen at creation.
        m->defaults_ = nullptr;
        return m;
    }();
    return *model;
}

foundation::UserDefaults& StudioMCPServerModel::defaults() const {
    return defaults_ ? *defaults_ : foundation::app_defaults();
}

foundation::StudioKeychainItem& StudioMCPServerModel::sharedTokenItem() {
    static foundation::StudioKeychainItem item("com.velkor.musicstudio", "studio_mcp_pat");
    return item;
}

StudioMCPServerModel::StudioMCPServerModel(foundation::UserDefaults& defaults,
                                           foundation::StudioKeychainItem& pat, Seams seams)
    : defaults_(&defaults), pat_(pat), seams_(std::move(seams)) {
    // Writes the default port only when none is stored, so a port the user chose survives.
    if (!defaults_->contains(kPortKey))
        defaults_->setValue(kPortKey, int(StudioMCPWire::kDefaultPort));
}

StudioMCPServerModel::~StudioMCPServerModel() {
    // Both tasks use this object when they resume, so they must be cancelled before it goes.
    bootstrapTask_.cancel();
    healthTask_.cancel();
}

// An injected engine wins. Otherwise the engine counts as real exactly when the factory reports no
// fallback reason.
engine_client::StudioEngineChoice StudioMCPServerModel::engineChoice() const {
    if (seams_.engine) return seams_.engine();
    engine_client::StudioEngineChoice c;
    c.engine = engine_client::StudioEngineFactory::sharedAsync();
    c.fallbackReason = engine_client::StudioEngineFactory::fallbackReason();
    c.real = !c.fallbackReason.has_value();
    return c;
}

foundation::Scheduler& StudioMCPServerModel::scheduler() const {
    return seams_.scheduler ? *seams_.scheduler : foundation::app_scheduler();
}

// Stores the value before emitting, so a slot that reads the model sees the new state. An equal
// value emits nothing, which keeps repeated polls quiet; setHealth and setNote follow the same
// rule.
void StudioMCPServerModel::setState(StudioMCPState s) {
    if (s == state_) return;
    state_ = std::move(s);
    emit stateChanged();
}
void StudioMCPServerModel::setHealth(StudioMCPHealth h) {
    if (h == health_) return;
    health_ = std::move(h);
    emit healthChanged();
}
void StudioMCPServerModel::setNote(std::optional<std::string> n) {
    if (n == note_) return;
    note_ = std::move(n);
    emit noteChanged();
}

// The order of the checks is the precedence. A token argument stops the launch even if the
// variable is set too; a launch token starts the server whatever the enabled setting says; only
// then do the setting and the keyring count.
void StudioMCPServerModel::bootstrapAtLaunch(const QStringList& arguments,
                                             const std::optional<std::string>& launchToken) {
    if (StudioMCPWire::hasPatArgument(arguments)) {
        error(
            "Studio MCP: --studio-mcp-pat is ignored (a token on the command line is visible to "
            "every process); set VELKOR_STUDIO_MCP_PAT instead.");
        setState(StudioMCPState::off());
        return;
    }
    if (auto flags = StudioMCPWire::parseLaunchFlags(arguments, launchToken)) {
        (void)start(flags->pat, flags->port, true);
        return;
    }
    if (!defaults().boolValue(kEnabledKey, false)) {
        setState(StudioMCPState::off());
        return;
    }
    using CacheState = foundation::StudioKeychainItem::CacheState;
    // With the answer already cached, the start goes ahead directly. In any other cache state the
    // work moves to a task, kept in a member so the destructor can cancel it.
    const CacheState known = pat_.cacheState();
    if (known == CacheState::value || known == CacheState::absent)
        return startWithStoredPAT(storedPAT());
    // The keyring may be locked at start-up: the window does not wait for
    // it, the server starts once it answers.
    setState(StudioMCPState::starting());
    bootstrapTask_ = runBootstrap();
}

foundation::MainTask StudioMCPServerModel::runBootstrap() {
    std::optional<std::string> pat = co_await storedPATLater();
    startWithStoredPAT(std::move(pat));
}

// A missing token ends in off with a note, not in failed. This also replaces the starting state
// shown while the keyring was being read.
void StudioMCPServerModel::startWithStoredPAT(std::optional<std::string> pat) {
    if (!pat) {
        setState(StudioMCPState::off());
        setNote(kNoTokenNote);
        info("Studio MCP: enabled but no PAT in the keyring; not starting (fail closed).");
        return;
    }
    (void)start(*pat, portSetting(), false);
}

// The setting is a plain int and may hold anything. Without the range check, 70000 would be cast
// to port 4464.
uint16_t StudioMCPServerModel::portSetting() const {
    const int p = defaults().intValue(kPortKey, StudioMCPWire::kDefaultPort);
    return (p >= 1 && p <= 65535) ? static_cast<uint16_t>(p) : StudioMCPWire::kDefaultPort;
}

// While running, the port in the state counts, not the setting, which may have changed since.
// Probes and the connection line therefore keep pointing at the port in use.
uint16_t StudioMCPServerModel::activePort() const {
    return state_.kind == StudioMCPState::Kind::running ? state_.port : portSetting();
}

std::optional<std::string> StudioMCPServerModel::storedPAT() {
    auto v = pat_.value();
    if (!v) return std::nullopt;
    std::string t = trim_white(*v);
    if (t.empty()) return std::nullopt;
    return t;
}

// Finishes only once the cache says value or absent, so an empty result means a missing or blank
// token, not one that is still unread.
QFuture<std::optional<std::string>> StudioMCPServerModel::storedPATLater() {
    using CacheState = foundation::StudioKeychainItem::CacheState;
    auto done = started_promise<std::optional<std::string>>();
    QFuture<std::optional<std::string>> f = done->future();
    // Both tests and completes: it returns true only after finishing the promise, so it must not
    // be called again after that.
    auto answered = [this, done] {
        const CacheState s = pat_.cacheState();
        if (s != CacheState::value && s != CacheState::absent) return false;
        done->addResult(storedPAT());
        done->finish();
        return true;
    };
    if (answered()) return f;
    // Shared so that the slot can disconnect itself: the lambda copies this pointer before connect
    // has returned the handle that goes into it.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(
        &foundation::NotificationCenter::shared(), &foundation::NotificationCenter::posted, this,
        [this, answered, connection](const QString& name) {
            if (name != QLatin1String(foundation::notification::keychainItemChanged)) return;
            if (answered()) return (void)QObject::disconnect(*connection);
            // A failed write meanwhile left the item unread: ask again.
            pat_.readLater();
        });
    // Asked for only after connecting, so the notification that answers it cannot be missed.
    pat_.readLater();
    return f;
}

// Success is judged by reading the token back, not by the write itself. A running server is not
// touched here; the caller has to stop and start it to put the new token into use.
std::optional<std::string> StudioMCPServerModel::regeneratePAT() {
    const std::string token = StudioMCPWire::generatePAT();
    pat_.set(token);
    if (pat_.value() == token) {
        setNote(std::nullopt);
        return token;
    }
    setNote(kKeychainFailed);
    error("Studio MCP: keychain write failed");
    return std::nullopt;
}

std::string StudioMCPServerModel::connectionLine(bool revealed) {
    // Shown while the keyring is still answering: the placeholder, not a wait.
    std::string token = trim_white(pat_.knownValue().value_or(std::string()));
    if (!revealed && !token.empty()) token = StudioMCPWire::masked(token);
    // The placeholder comes after masking, or "<TOKEN>" would itself be cut to "<TOK" and bullets.
    if (token.empty()) token = "<TOKEN>";
    return StudioMCPWire::connectionLine(activePort(), token);
}

QFuture<bool> StudioMCPServerModel::start(std::string pat, uint16_t port, bool fromLaunchFlags) {
    auto done = started_promise<bool>();
    QFuture<bool> f = done->future();
    runStart(done, std::move(pat), port, fromLaunchFlags);
    return f;
}

// Parameters are taken by value because the coroutine outlives the call that started it. Each way
// out sets the state first and finishes the promise last.
foundation::MainTask StudioMCPServerModel::runStart(std::shared_ptr<QPromise<bool>> done,
                                                    std::string rawPat, uint16_t port,
                                                    bool fromLaunchFlags) {
    auto finish = [done](bool v) {
        done->addResult(v);
        done->finish();
    };
    const uint16_t effective = port == 0 ? StudioMCPWire::kDefaultPort : port;
    const std::string pat = trim_white(rawPat);
    if (pat.empty()) {
        setState(StudioMCPState::failed(kEmptyToken));
        error("Studio MCP: refusing to start with an empty PAT (fail closed).");
        finish(false);
        co_return;
    }
    setState(StudioMCPState::starting());
    const engine_client::StudioEngineChoice choice = engineChoice();
    if (!choice.real || !choice.engine) {
        setState(StudioMCPState::unavailable(kNoEngine));
        error("Studio MCP: no real engine instance; server not started.");
        finish(false);
        co_return;
    }
    // The engine's own answer decides here, since state_ has just been set to starting.
    const bool already = co_await choice.engine->run([](engine_client::StudioEngineCore& core) {
        auto* real = real_core(core);
        return real && real->isMCPRunning();
    });
    if (already) {
        // On this path the requested port and token do not reach the engine. If it serves on 8000
        // and 9000 is asked for, the state shows 8000 and the note says how to move. Callers that
        // want a new port or token stop the server first.
        const uint16_t shown = servingPort_.value_or(effective);
        setState(StudioMCPState::running(shown));
        if (shown != effective)
            setNote("The server is already running on port " + std::to_string(shown) +
                    ". Turn it off and on again to move it to " + std::to_string(effective) + ".");
        startHealthPolling(kPollSeconds);
        finish(true);
        co_return;
    }
    // The pair holds success and a text: the error when the start failed, the engine's own message
    // when it worked.
    const auto outcome =
        co_await choice.engine->run([effective, pat](engine_client::StudioEngineCore& core) {
            auto* real = real_core(core);
            if (!real) return std::pair<bool, std::string>{false, kNoEngine};
            auto r = real->startMCP(effective, pat, true);
            if (!r) return std::pair<bool, std::string>{false, r.error().description()};
            return std::pair<bool, std::string>{true, *r};
        });
    if (!outcome.first) {
        setState(StudioMCPState::failed(outcome.second));
        error("Studio MCP: start failed \u2014 " + outcome.second);
        finish(false);
        co_return;
    }
    // Recorded only after a successful start and cleared on stop, so a later start that finds the
    // server running can show its true port.
    servingPort_ = effective;
    setState(StudioMCPState::running(effective));
    setNote(std::nullopt);
    const std::string listening =
        "Studio MCP server listening on 127.0.0.1:" + std::to_string(effective) + "/mcp";
    if (!fromLaunchFlags) {
        info(listening + " \u2014 " + outcome.second);
        info("Copy the connection line from Settings \u25b8 MCP / API (the token is not logged).");
    } else {
        info(listening);
        info(StudioMCPWire::connectionLine(effective, StudioMCPWire::masked(pat)));
    }
    startHealthPolling(kPollSeconds);
    // Finished last, so whoever awaits the future finds the state, note and port already updated.
    finish(true);
}

// Without a token the state becomes failed and the returned future is already finished with false,
// so callers can await it either way.
QFuture<bool> StudioMCPServerModel::startFromSettings() {
    auto pat = storedPAT();
    if (!pat) {
        setState(StudioMCPState::failed(kGenerateFirst));
        QPromise<bool> p;
        p.start();
        p.addResult(false);
        p.finish();
        return p.future();
    }
    return start(*pat, portSetting(), false);
}

QFuture<void> StudioMCPServerModel::stop() {
    auto done = started_promise<void>();
    QFuture<void> f = done->future();
    runStop(done);
    return f;
}

foundation::MainTask StudioMCPServerModel::runStop(std::shared_ptr<QPromise<void>> done) {
    // Cancelled before anything else, so that no pending probe can overwrite the unknown health
    // set below.
    healthTask_.cancel();
    healthTask_ = {};
    const engine_client::StudioEngineChoice choice = engineChoice();
    if (choice.real && choice.engine) {
        co_await choice.engine->run([](engine_client::StudioEngineCore& core) {
            if (auto* real = real_core(core)) real->stopMCP();
        });
    }
    servingPort_.reset();
    setHealth(StudioMCPHealth::unknown());
    setState(StudioMCPState::off());
    info("Studio MCP server stopped.");
    done->finish();
}

QFuture<void> StudioMCPServerModel::setEnabled(bool enabled) {
    auto done = started_promise<void>();
    QFuture<void> f = done->future();
    runSetEnabled(done, enabled);
    return f;
}

foundation::MainTask StudioMCPServerModel::runSetEnabled(std::shared_ptr<QPromise<void>> done,
                                                         bool enabled) {
    // Saved before the attempt, so the setting stays on even if the start fails, and the next
    // launch tries again.
    defaults().setValue(kEnabledKey, enabled);
    if (enabled) {
        // Only a token the keyring says is missing is generated.
        if (!co_await storedPATLater()) (void)regeneratePAT();
        (void)co_await startFromSettings();
    } else {
        co_await stop();
    }
    done->finish();
}

// Only asks and translates the answer; storing it is left to the caller.
QFuture<StudioMCPHealth> StudioMCPServerModel::requestHealth(uint16_t port) {
    HttpSeam seam;
    seam.manager = seams_.manager;
    seam.scheduler = &scheduler();
    QNetworkRequest request = assistant_request(StudioMCPWire::healthURL(port), seam);
    // The cache is bypassed both ways, since a stored "ok" could hide a server that has stopped.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Cache-Control", "no-cache");
    return http_exchange(seam, request, "GET", {}, kProbeTimeoutSeconds, 64 * 1024)
        .then([](const HttpResult& r) {
            if (r.transportError) return StudioMCPHealth::unreachable(*r.transportError);
            const int status = r.status.value_or(0);
            const std::string body = trim_white(repaired_utf8(r.body));
            // Both status and body must match, because another program on the port could also
            // answer 200. A 200 with the body "hello" is reported as unreachable with "HTTP 200 —
            // hello".
            if (status == 200 && body == "ok") return StudioMCPHealth::ok();
            std::string text = "HTTP " + std::to_string(status);
            if (!body.empty()) text += " \u2014 " + body;
            return StudioMCPHealth::unreachable(text);
        });
}

QFuture<void> StudioMCPServerModel::probeHealth() {
    auto done = started_promise<void>();
    QFuture<void> f = done->future();
    runProbe(done);
    return f;
}

foundation::MainTask StudioMCPServerModel::runProbe(std::shared_ptr<QPromise<void>> done) {
    setHealth(co_await requestHealth(activePort()));
    done->finish();
}

// Replaces the previous loop, so at most one polls even when start is called again on a running
// server.
void StudioMCPServerModel::startHealthPolling(uint64_t intervalSeconds) {
    healthTask_.cancel();
    healthTask_ = runPoll(intervalSeconds);
}

foundation::MainTask StudioMCPServerModel::runPoll(uint64_t intervalSeconds) {
    // Held weakly through the task: a model that is gone ends the loop. A
    // cancelled task ends at its next resume, so a probe answered after
    // `stop()` sets nothing.
    for (;;) {
        // The port is read afresh each round, and the first probe goes out at once. The delay
        // starts after the answer, so probes in this loop do not overlap and a slow answer
        // lengthens the round.
        setHealth(co_await requestHealth(activePort()));
        co_await foundation::delay(double(intervalSeconds), scheduler());
    }
}

}  // namespace velkor::assistant
