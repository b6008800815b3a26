#pragma once
// The presenter of the "MCP / API" settings pane: it shows the MCP control's
// state, health and note, turns the pane's switch, port field and token
// buttons into calls on the model, and keeps the pane's own flags (token
// shown, port text, rotate confirmation, copy confirmation, busy). No
// decision about the server is made here.

#include <QColor>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>

#include "velkor/foundation/main_task.hpp"
#include "velkor/assistant/studio_mcp_server_model.hpp"

namespace velkor::assistant {

// The MCP tools the engine's registry serves (its tool manifest's count).
inline constexpr int kMCPToolCount = 148;

// The pane's reading of a port text: white space (not line breaks) trimmed at
// both ends, an optional "+", digits of the 16-bit range; a "-" only before
// zeros (0). Anything else does not read.
std::optional<uint16_t> read_port_text(const QString& text);

// The tool reference, docs/MCP_API.md, written from the engine's tool
// manifest (its JSON text).
std::string mcp_api_document(const std::string& manifestText);

// The pane's dot, headline, detail line and health row for a state and health.
struct StudioMCPStatusFace {
    QColor dot;
    QString headline;
    std::optional<QString> detail;
    QString healthSymbol;
    QColor healthColor;
    QString healthText;
    bool operator==(const StudioMCPStatusFace&) const = default;
};
namespace StudioMCPColors {
inline const QColor green{0x59, 0xDB, 0x8C};
inline const QColor yellow{0xF5, 0xC5, 0x42};
inline const QColor red{0xF2, 0x55, 0x5A};
inline const QColor orange{0xFB, 0xA0, 0x4C};
inline const QColor secondary{0x8F, 0x8F, 0xA8};
}  // namespace StudioMCPColors
StudioMCPStatusFace mcp_status_face(const StudioMCPState& state, const StudioMCPHealth& health);

struct StudioMCPSettingsSeams {
    StudioMCPServerModel* model = nullptr;       // the shared model when null
    foundation::Scheduler* scheduler = nullptr;  // the process-wide one when null
    std::function<void(const QString&)> copy;    // the clipboard when empty
};

class StudioMCPSettingsPresenter final : public QObject {
    Q_OBJECT
  public:
    using Seams = StudioMCPSettingsSeams;
    static constexpr double kProbeLoopSeconds = 3;
    static constexpr double kCopiedSeconds = 2;

    explicit StudioMCPSettingsPresenter(Seams seams = {}, QObject* parent = nullptr);
    ~StudioMCPSettingsPresenter() override;
    // Panes made with no arguments take these seams (tests); null restores the defaults.
    static void installDefaultSeams(const Seams* seams);
    static Seams defaultSeams();

    StudioMCPServerModel& model() const { return *model_; }

    // ---- what the pane shows ----
    StudioMCPStatusFace face() const { return mcp_status_face(model_->state(), model_->health()); }
    std::optional<QString> note() const;
    QString tokenText() const;
    bool hasToken() const;
    QString connectionLine() const;
    bool enabledSetting() const;
    bool revealToken() const { return revealToken_; }
    const QString& portText() const { return portText_; }
    bool portChanged() const;
    bool showRotateConfirm() const { return showRotateConfirm_; }
    const std::optional<QString>& copiedLabel() const { return copiedLabel_; }
    bool busy() const { return busy_; }
    static QString headerLine();
    static QString helpCaption();
    static QString referenceCaption();

    // ---- what the user does ----
    void setPortText(const QString& t);
    void setRevealToken(bool v);
    void toggleSwitch(bool value);
    void applyPort();
    void generate();
    void copy(const QString& text, const QString& label);
    void copyToken();
    void copyConnectionLine();
    void requestRotate();
    void answerRotate(bool rotate);
    void checkNow();
    void appeared();
    void disappeared();

  signals:
    void changed();

  private:
    foundation::MainTask runSwitch(bool value);
    foundation::MainTask runApply(uint16_t port);
    foundation::MainTask runGenerate();
    foundation::MainTask runProbeLoop();
    foundation::Scheduler& scheduler() const;
    void setBusy(bool b);

    StudioMCPServerModel* model_;
    Seams seams_;
    bool revealToken_ = false;
    QString portText_;
    bool showRotateConfirm_ = false;
    std::optional<QString> copiedLabel_;
    bool busy_ = false;
    foundation::MainTask probeLoop_;
};

}  // namespace velkor::assistant
