#include "velkor/assistant/studio_mcp_settings.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include <nlohmann/json.hpp>

#include "velkor/theme/studio_symbol.hpp"

#include <map>
#include <sstream>

namespace velkor::assistant {

namespace {
using StateKind = StudioMCPState::Kind;
using HealthKind = StudioMCPHealth::Kind;

const StudioMCPSettingsSeams*& installed_seams() {
    static const StudioMCPSettingsSeams* s = nullptr;
    return s;
}

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

bool is_blank_not_break(QChar c) {
    return c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r') && c != QChar(0x2028) &&
           c != QChar(0x2029) && c != QChar(0x0B) && c != QChar(0x0C) && c != QChar(0x85);
}
}  // namespace

std::optional<uint16_t> read_port_text(const QString& text) {
    qsizetype a = 0, b = text.size();
    while (a < b && is_blank_not_break(text[a]))
        ++a;
    while (b > a && is_blank_not_break(text[b - 1]))
        --b;
    QStringView t = QStringView(text).mid(a, b - a);
    bool negative = false;
    if (t.startsWith(QLatin1Char('+'))) {
        t = t.mid(1);
    } else if (t.startsWith(QLatin1Char('-'))) {
        negative = true;
        t = t.mid(1);
    }
    if (t.isEmpty()) return std::nullopt;
    uint32_t v = 0;
    for (QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        v = v * 10 + uint32_t(c.unicode() - '0');
        if (v > 65535) return std::nullopt;
    }
    if (negative && v != 0) return std::nullopt;
    return static_cast<uint16_t>(v);
}

std::string mcp_api_document(const std::string& manifestText) {
    const nlohmann::json m = nlohmann::json::parse(manifestText);
    const auto& tools = m.at("tools");
    std::ostringstream out;
    out << "# MCP tool reference\n\n"
        << "Generated from the engine's tool manifest by `velkor_mcp_api_doc`; do not edit by "
           "hand (a test rebuilds it and compares).\n\n"
        << "The studio's local MCP server (Settings \u25b8 MCP / API) serves " << tools.size()
        << " tools on `http://127.0.0.1:<port>/mcp`; every request except "
        << "`/health` sends the personal access token as a bearer token. Catalogue version "
        << m.at("catalogVersion").dump() << ".\n\n"
        << "Tiers: **read** tools only read; **perform** tools change the project and are "
           "undoable; **manage** tools delete or write outside the project and require "
           "`\"confirm\": true`.\n";
    const std::vector<std::pair<std::string, std::string>> tiers = {
        {"read", "Read"}, {"perform", "Perform"}, {"manage", "Manage"}};
    auto cell = [](std::string s) {
        std::string o;
        for (char c : s) {
            if (c == '|')
                o += "\\|";
            else if (c == '\n')
                o += ' ';
            else
                o += c;
        }
        return o;
    };
    for (const auto& [tier, title] : tiers) {
        std::size_t n = 0;
        for (const auto& t : tools)
            n += t.at("tier") == tier;
        out << "\n## " << title << " (" << n << ")\n\n"
            << "| tool | kind | parameters | description |\n|---|---|---|---|\n";
        for (const auto& t : tools) {
            if (t.at("tier") != tier) continue;
            std::string params;
            const auto& schema = t.at("inputSchema");
            std::map<std::string, bool> required;
            if (auto r = schema.find("required"); r != schema.end())
                for (const auto& name : *r)
                    required[name.get<std::string>()] = true;
            if (auto p = schema.find("properties"); p != schema.end() && p->is_object())
                for (const auto& [name, prop] : p->items()) {
                    if (!params.empty()) params += ", ";
                    params += "`" + name + "`";
                    if (auto ty = prop.find("type"); ty != prop.end())
                        params += " " + (ty->is_string() ? ty->get<std::string>() : ty->dump());
                    if (required.contains(name)) params += " (required)";
                }
            if (params.empty()) params = "none";
            std::string kind = t.at("kind").get<std::string>();
            if (auto c = t.find("catalogCommand"); c != t.end())
                kind += " `" + c->get<std::string>() + "`";
            if (t.value("confirmRequired", false)) kind += ", confirm";
            out << "| `" << t.at("name").get<std::string>() << "` | " << cell(kind) << " | "
                << cell(params) << " | " << cell(t.at("description").get<std::string>()) << " |\n";
        }
    }
    return out.str();
}

StudioMCPStatusFace mcp_status_face(const StudioMCPState& s, const StudioMCPHealth& h) {
    namespace C = StudioMCPColors;
    StudioMCPStatusFace f;
    switch (s.kind) {
        case StateKind::running:
            f.dot = h.kind == HealthKind::ok ? C::green : C::yellow;
            f.headline = QStringLiteral("Running on 127.0.0.1:%1/mcp").arg(s.port);
            break;
        case StateKind::starting:
            f.dot = C::yellow;
            f.headline = QStringLiteral("Starting\u2026");
            break;
        case StateKind::failed:
            f.dot = C::red;
            f.headline = QStringLiteral("Failed to start");
            f.detail = q(s.text);
            break;
        case StateKind::unavailable:
            f.dot = C::orange;
            f.headline = QStringLiteral("Unavailable in this build");
            f.detail = q(s.text);
            break;
        case StateKind::off:
            f.dot = C::secondary;
            f.headline = QStringLiteral("Not running");
            f.detail = QStringLiteral(
                "No token, no server. Enable it above to let an agent drive this session.");
            break;
    }
    switch (h.kind) {
        case HealthKind::unknown:
            f.healthSymbol = QString::fromLatin1(theme::studio_symbol("questionmark.circle"));
            f.healthColor = C::secondary;
            f.healthText = QStringLiteral("Health not checked yet.");
            break;
        case HealthKind::ok:
            f.healthSymbol = QString::fromLatin1(theme::studio_symbol("checkmark.seal.fill"));
            f.healthColor = C::green;
            f.healthText =
                QStringLiteral("GET /health answered ok \u2014 the server is really listening.");
            break;
        case HealthKind::unreachable:
            f.healthSymbol = QString::fromLatin1(theme::studio_symbol("xmark.seal.fill"));
            if (s.kind == StateKind::running) {
                f.healthColor = C::red;
                f.healthText = QStringLiteral("Started, but GET /health did not answer (") +
                               q(h.text) + QStringLiteral("). Nothing is serving.");
            } else {
                f.healthColor = C::secondary;
                f.healthText = QStringLiteral("GET /health: ") + q(h.text);
            }
            break;
    }
    return f;
}

void StudioMCPSettingsPresenter::installDefaultSeams(const Seams* seams) {
    installed_seams() = seams;
}

StudioMCPSettingsSeams StudioMCPSettingsPresenter::defaultSeams() {
    return installed_seams() ? *installed_seams() : Seams{};
}

StudioMCPSettingsPresenter::StudioMCPSettingsPresenter(Seams seams, QObject* parent)
    : QObject(parent),
      model_(seams.model ? seams.model : &StudioMCPServerModel::shared()),
      seams_(std::move(seams)) {
    connect(model_, &StudioMCPServerModel::stateChanged, this,
            &StudioMCPSettingsPresenter::changed);
    connect(model_, &StudioMCPServerModel::healthChanged, this,
            &StudioMCPSettingsPresenter::changed);
    connect(model_, &StudioMCPServerModel::noteChanged, this, &StudioMCPSettingsPresenter::changed);
}

StudioMCPSettingsPresenter::~StudioMCPSettingsPresenter() {
    probeLoop_.cancel();
}

foundation::Scheduler& StudioMCPSettingsPresenter::scheduler() const {
    return seams_.scheduler ? *seams_.scheduler : foundation::app_scheduler();
}

std::optional<QString> StudioMCPSettingsPresenter::note() const {
    if (!model_->note()) return std::nullopt;
    return q(*model_->note());
}

bool StudioMCPSettingsPresenter::hasToken() const {
    return model_->storedPAT().has_value();
}

QString StudioMCPSettingsPresenter::tokenText() const {
    auto t = model_->storedPAT();
    if (!t) return QStringLiteral("No token yet");
    return q(revealToken_ ? *t : StudioMCPWire::masked(*t));
}

QString StudioMCPSettingsPresenter::connectionLine() const {
    return q(model_->connectionLine(revealToken_));
}

bool StudioMCPSettingsPresenter::enabledSetting() const {
    return model_->defaults().boolValue(StudioMCPServerModel::kEnabledKey, false);
}

bool StudioMCPSettingsPresenter::portChanged() const {
    auto p = read_port_text(portText_);
    return p && *p != model_->activePort();
}

QString StudioMCPSettingsPresenter::headerLine() {
    return QStringLiteral(
               "Let an agent drive this Studio session \u2014 the same %1 tools, the "
               "same command bus, the same undo.")
        .arg(kMCPToolCount);
}

QString StudioMCPSettingsPresenter::helpCaption() {
    // The token travels in the environment: an argument would show in every
    // process listing.
    return QStringLiteral("Launching the app with `") +
           QString::fromLatin1(StudioMCPWire::kLaunchTokenVariable) +
           QStringLiteral("=<TOKEN>` [`") +
           QString::fromLatin1(StudioMCPWire::kPortFlag.data(),
                               qsizetype(StudioMCPWire::kPortFlag.size())) +
           QStringLiteral(
               " <N>`] starts the server for that run and logs the ready-to-paste connection "
               "line. The launch token wins over this pane and is not written to the keyring.");
}

QString StudioMCPSettingsPresenter::referenceCaption() {
    return QStringLiteral(
               "Full tool reference: docs/MCP_API.md (%1 tools across read / perform / manage "
               "tiers; manage tools require ")
               .arg(kMCPToolCount) +
           QStringLiteral("`\"confirm\": true`).");
}

void StudioMCPSettingsPresenter::setBusy(bool b) {
    if (busy_ == b) return;
    busy_ = b;
    emit changed();
}

void StudioMCPSettingsPresenter::setPortText(const QString& t) {
    if (t == portText_) return;
    portText_ = t;
    emit changed();
}

void StudioMCPSettingsPresenter::setRevealToken(bool v) {
    if (v == revealToken_) return;
    revealToken_ = v;
    emit changed();
}

void StudioMCPSettingsPresenter::toggleSwitch(bool value) {
    if (busy_) return;
    setBusy(true);
    runSwitch(value);
}

foundation::MainTask StudioMCPSettingsPresenter::runSwitch(bool value) {
    co_await model_->setEnabled(value);
    setPortText(QString::number(model_->activePort()));
    setBusy(false);
    emit changed();
}

void StudioMCPSettingsPresenter::applyPort() {
    auto p = read_port_text(portText_);
    if (p && *p >= 1) {
        if (busy_) return;
        setBusy(true);
        runApply(*p);
        return;
    }
    setPortText(QString::number(model_->activePort()));
}

foundation::MainTask StudioMCPSettingsPresenter::runApply(uint16_t port) {
    model_->defaults().setValue(StudioMCPServerModel::kPortKey, int(port));
    if (enabledSetting()) {
        co_await model_->stop();
        (void)co_await model_->startFromSettings();
    }
    setPortText(QString::number(model_->activePort()));
    setBusy(false);
}

void StudioMCPSettingsPresenter::generate() {
    if (busy_) return;
    setBusy(true);
    runGenerate();
}

foundation::MainTask StudioMCPSettingsPresenter::runGenerate() {
    // A token that could not be stored leaves the server's token as it was:
    // a restart would change nothing but clear the keychain note that says so.
    const bool stored = model_->regeneratePAT().has_value();
    emit changed();
    if (stored && model_->state().kind == StateKind::running) {
        co_await model_->stop();
        (void)co_await model_->startFromSettings();
    }
    setBusy(false);
}

void StudioMCPSettingsPresenter::copy(const QString& text, const QString& label) {
    if (text.isEmpty()) return;
    if (seams_.copy) {
        seams_.copy(text);
    } else if (QClipboard* c = QGuiApplication::clipboard()) {
        c->clear();
        c->setText(text);
    }
    copiedLabel_ = label;
    emit changed();
    QPointer<StudioMCPSettingsPresenter> self = this;
    scheduler().after(kCopiedSeconds, [self, label] {
        if (!self || self->copiedLabel_ != label) return;
        self->copiedLabel_.reset();
        emit self->changed();
    });
}

void StudioMCPSettingsPresenter::copyToken() {
    copy(q(model_->storedPAT().value_or(std::string())), QStringLiteral("Token copied"));
}

void StudioMCPSettingsPresenter::copyConnectionLine() {
    auto t = model_->storedPAT();
    if (!t) return;
    copy(q(StudioMCPWire::connectionLine(model_->activePort(), *t)),
         QStringLiteral("Connection line copied"));
}

void StudioMCPSettingsPresenter::requestRotate() {
    showRotateConfirm_ = true;
    emit changed();
}

void StudioMCPSettingsPresenter::answerRotate(bool rotate) {
    showRotateConfirm_ = false;
    emit changed();
    if (rotate) generate();
}

void StudioMCPSettingsPresenter::checkNow() {
    (void)model_->probeHealth();
}

void StudioMCPSettingsPresenter::appeared() {
    setPortText(QString::number(model_->activePort()));
    (void)model_->probeHealth();
    probeLoop_.cancel();
    probeLoop_ = runProbeLoop();
}

void StudioMCPSettingsPresenter::disappeared() {
    setRevealToken(false);
    probeLoop_.cancel();
    probeLoop_ = {};
}

foundation::MainTask StudioMCPSettingsPresenter::runProbeLoop() {
    for (;;) {
        co_await model_->probeHealth();
        co_await foundation::delay(kProbeLoopSeconds, scheduler());
    }
}

}  // namespace velkor::assistant
