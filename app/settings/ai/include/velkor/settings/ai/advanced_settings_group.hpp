#pragma once
// The "Advanced" section: the system prompt editor of the chat or the
// extraction model, the chat model's prompt override and its sampling values
// with their default lines, and the badges that say what differs from the
// defaults. Each edit is stored at once under the current chat model. Made
// and handed out by the page; GUI thread only.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <utility>

#include "velkor/ai_settings/llm_provider.hpp"

namespace velkor::ai_settings {
class LLMProviderSettings;
}

namespace velkor::settings::ai {

class AdvancedSettingsPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page")
    // "chat" or "engineer".
    Q_PROPERTY(QString selectedPromptTarget READ selectedPromptTarget WRITE setSelectedPromptTarget
                   NOTIFY selectedPromptTargetChanged FINAL)
    Q_PROPERTY(QString editedSystemPrompt READ editedSystemPrompt WRITE setEditedSystemPrompt NOTIFY
                   editedSystemPromptChanged FINAL)
    Q_PROPERTY(QStringList promptTargetEntries READ promptTargetEntries NOTIFY advancedChanged FINAL)
    Q_PROPERTY(bool advancedSettingsExpanded READ advancedSettingsExpanded WRITE
                   setAdvancedSettingsExpanded NOTIFY advancedChanged FINAL)
    Q_PROPERTY(bool advancedIsCustom READ advancedIsCustom NOTIFY advancedChanged FINAL)
    Q_PROPERTY(bool customPromptIsActive READ customPromptIsActive NOTIFY advancedChanged FINAL)
    Q_PROPERTY(bool temperatureIsCustom READ temperatureIsCustom NOTIFY advancedChanged FINAL)
    Q_PROPERTY(bool maxTokensIsCustom READ maxTokensIsCustom NOTIFY advancedChanged FINAL)
    Q_PROPERTY(bool topPIsCustom READ topPIsCustom NOTIFY advancedChanged FINAL)
    Q_PROPERTY(bool useCustomSystemPrompt READ useCustomSystemPrompt WRITE
                   setUseCustomSystemPrompt NOTIFY advancedChanged FINAL)
    Q_PROPERTY(QString customSystemPrompt READ customSystemPrompt WRITE setCustomSystemPrompt
                   NOTIFY advancedChanged FINAL)
    Q_PROPERTY(QString customPromptPlaceholder READ customPromptPlaceholder NOTIFY advancedChanged
                   FINAL)
    Q_PROPERTY(double temperature READ temperature WRITE setTemperature NOTIFY advancedChanged FINAL)
    Q_PROPERTY(int maxTokens READ maxTokens WRITE setMaxTokens NOTIFY advancedChanged FINAL)
    Q_PROPERTY(double topP READ topP WRITE setTopP NOTIFY advancedChanged FINAL)
    Q_PROPERTY(QString temperatureText READ temperatureText NOTIFY advancedChanged FINAL)
    Q_PROPERTY(QString maxTokensText READ maxTokensText NOTIFY advancedChanged FINAL)
    Q_PROPERTY(QString topPText READ topPText NOTIFY advancedChanged FINAL)
    Q_PROPERTY(QString temperatureDefaultText READ temperatureDefaultText NOTIFY advancedChanged
                   FINAL)
    Q_PROPERTY(QString maxTokensDefaultText READ maxTokensDefaultText NOTIFY advancedChanged FINAL)
    Q_PROPERTY(QString topPDefaultText READ topPDefaultText NOTIFY advancedChanged FINAL)
    // The editors' and the values' font: the system's fixed font.
    Q_PROPERTY(QString fixedFontFamily READ fixedFontFamily CONSTANT FINAL)

  public:
    // Whose prompt the "System Prompt Customization" editor shows.
    enum class PromptTarget { chatModel, engineerModel };
    Q_ENUM(PromptTarget)
    static QString rawValue(PromptTarget t);
    static std::optional<PromptTarget> promptTargetFromRawValue(const QString& raw);
    static constexpr int kMinTokens = 100;
    static constexpr int kMaxTokens = 4000;
    static constexpr int kTokenStep = 50;

    explicit AdvancedSettingsPresenter(QObject* parent = nullptr);

    // The store the section shows and edits; set by the page with its own.
    void setSettings(ai_settings::LLMProviderSettings* settings);
    // Whether the page is in view: while it is, a change of the chat model
    // reads its sampling values and its prompt again.
    void setShown(bool on) { shown_ = on; }
    // The chat model's sampling values and the prompt editor read again.
    void reload();
    // The extraction model changed: an editor that shows its prompt shows the new one.
    void extractionModelMoved();

    QString selectedPromptTarget() const;
    void setSelectedPromptTarget(const QString& raw);
    bool targetsEngineer() const { return engineerTarget_; }
    PromptTarget promptTarget() const {
        return engineerTarget_ ? PromptTarget::engineerModel : PromptTarget::chatModel;
    }
    // The model whose prompt the editor shows, and whether it is the extraction model.
    std::pair<QString, bool> promptEditorTargetModel() const;
    QString editedSystemPrompt() const { return editedSystemPrompt_; }
    void setEditedSystemPrompt(const QString& v);
    // "Load Default": the target's stored prompt removed, the store saved.
    Q_INVOKABLE void loadDefaultPrompt();
    // "Save Custom Prompt": the editor's text stored for the target, or the
    // entry removed when it is blank or only the no-prompt sentence.
    Q_INVOKABLE void saveCustomPromptFromEditor();

    QStringList promptTargetEntries() const;
    bool advancedSettingsExpanded() const;
    // Written to the user defaults at once; the rest of the store is not saved.
    void setAdvancedSettingsExpanded(bool open);
    bool advancedIsCustom() const;
    bool customPromptIsActive() const;
    bool temperatureIsCustom() const;
    bool maxTokensIsCustom() const;
    bool topPIsCustom() const;
    // Each edit below is stored at once under the current chat model.
    bool useCustomSystemPrompt() const;
    void setUseCustomSystemPrompt(bool on);
    QString customSystemPrompt() const;
    void setCustomSystemPrompt(const QString& v);
    QString customPromptPlaceholder() const;
    double temperature() const;
    void setTemperature(double v);
    int maxTokens() const;
    // Clamped into 100...4000.
    void setMaxTokens(int v);
    double topP() const;
    void setTopP(double v);
    // The stepper: one step of 50 up (`by` 1) or down (-1), within the bounds.
    Q_INVOKABLE void stepMaxTokens(int by);
    // The number field's text, read as an integer of the system locale and
    // committed clamped; false (nothing committed) when it does not read.
    Q_INVOKABLE bool commitMaxTokensText(const QString& text);
    QString temperatureText() const;
    QString maxTokensText() const;
    QString topPText() const;
    QString temperatureDefaultText() const;
    QString maxTokensDefaultText() const;
    QString topPDefaultText() const;
    static QString fixedFontFamily();
    // "Reset to Defaults": the override off and the sampling values at the
    // chat model's defaults, stored; the prompt table is left alone.
    Q_INVOKABLE void resetAdvancedToDefaults();

  signals:
    void advancedChanged();
    void selectedPromptTargetChanged();
    void editedSystemPromptChanged();

  private:
    void primaryModelChanged();
    void refillPromptEditor();
    void storeAdvanced();
    ai_settings::LLMModelDefaults currentDefaults() const;

    QPointer<ai_settings::LLMProviderSettings> settings_;
    QMetaObject::Connection settingsLinks_[10];
    bool shown_ = false;
    bool engineerTarget_ = false;
    QString editedSystemPrompt_;
};

}  // namespace velkor::settings::ai
