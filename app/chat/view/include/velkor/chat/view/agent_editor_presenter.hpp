/*
 * Backs an editing sheet in QML with read-only properties over one ChatAgent held by value, and
 * takes changes through invokable setters. Simple getters read that copy or the cached note
 * directly, while resolved and default values also depend on the provider settings. Properties
 * share a handful of change signals, one per section of the sheet; publish() compares the section
 * snapshots with those last sent to decide which to emit. A path that alters the draft therefore
 * has to reach publish(), or the QML bindings keep showing old values. save() and cancel() end the
 * session, and their outcome leaves through the saved and closed signals.
 */
#pragma once
// The agent editor's presenter: a private copy of one agent (the draft) that
// every control reads and writes, the values the sheet shows of it, and Save,
// which hands a cleaned copy on. It never stores or selects anything.

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/chat/agent_display.hpp"
#include "velkor/chat/chat_agent.hpp"

namespace velkor::chat::view {

// No property has a WRITE accessor, so QML can't assign to one; a control binds to the property
// and calls the matching setter. Properties marked CONSTANT have no signal, so what they return
// must not change during the presenter's life. QML can't construct the type, because the
// constructor needs the agent and the settings.
class AgentEditorPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the caller with the agent and the settings")

    // Profile and prompting.
    Q_PROPERTY(velkor::chat::ChatAgent draft READ draft NOTIFY draftChanged FINAL)
    Q_PROPERTY(QString name READ name NOTIFY profileChanged FINAL)
    Q_PROPERTY(QString summary READ summary NOTIFY profileChanged FINAL)
    Q_PROPERTY(QString iconSystemName READ iconSystemName NOTIFY profileChanged FINAL)
    Q_PROPERTY(QString accentColorHex READ accentColorHex NOTIFY profileChanged FINAL)
    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY profileChanged FINAL)
    Q_PROPERTY(int selectedIconIndex READ selectedIconIndex NOTIFY profileChanged FINAL)
    Q_PROPERTY(int selectedColorIndex READ selectedColorIndex NOTIFY profileChanged FINAL)
    Q_PROPERTY(QVariantList iconOptions READ iconOptions CONSTANT FINAL)
    Q_PROPERTY(QVariantList paletteOptions READ paletteOptions CONSTANT FINAL)
    Q_PROPERTY(QString systemPrompt READ systemPrompt NOTIFY promptsChanged FINAL)
    Q_PROPERTY(QString customInstructions READ customInstructions NOTIFY promptsChanged FINAL)
    Q_PROPERTY(QString previewName READ previewName NOTIFY profileChanged FINAL)
    Q_PROPERTY(QString previewSummary READ previewSummary NOTIFY profileChanged FINAL)
    Q_PROPERTY(bool nameIsEmpty READ nameIsEmpty NOTIFY profileChanged FINAL)
    Q_PROPERTY(bool isEditingBuiltIn READ isEditingBuiltIn CONSTANT FINAL)

    // Model.
    Q_PROPERTY(bool useAppDefaultProvider READ useAppDefaultProvider NOTIFY modelChanged FINAL)
    Q_PROPERTY(QString resolvedProvider READ resolvedProvider NOTIFY modelChanged FINAL)
    Q_PROPERTY(QString resolvedModel READ resolvedModel NOTIFY modelChanged FINAL)
    Q_PROPERTY(QString modelID READ modelID NOTIFY modelChanged FINAL)
    Q_PROPERTY(int providerIndex READ providerIndex NOTIFY modelChanged FINAL)
    Q_PROPERTY(QStringList providerNames READ providerNames CONSTANT FINAL)
    Q_PROPERTY(QStringList modelIDs READ modelIDs NOTIFY modelChanged FINAL)
    Q_PROPERTY(int selectedModelIndex READ selectedModelIndex NOTIFY modelChanged FINAL)
    Q_PROPERTY(QString currentAppModel READ currentAppModel NOTIFY modelChanged FINAL)
    Q_PROPERTY(QString previewProvider READ previewProvider NOTIFY modelChanged FINAL)
    Q_PROPERTY(QString previewModel READ previewModel NOTIFY modelChanged FINAL)

    // Capability note.
    Q_PROPERTY(bool capabilityNoteShown READ capabilityNoteShown NOTIFY noteChanged FINAL)
    Q_PROPERTY(bool capabilityRefused READ capabilityRefused NOTIFY noteChanged FINAL)
    Q_PROPERTY(QString capabilityText READ capabilityText NOTIFY noteChanged FINAL)
    Q_PROPERTY(QString refusalHeadline READ refusalHeadline NOTIFY noteChanged FINAL)
    Q_PROPERTY(QString refusalDetail READ refusalDetail NOTIFY noteChanged FINAL)
    Q_PROPERTY(QStringList refusalOffers READ refusalOffers NOTIFY noteChanged FINAL)

    // Inference.
    Q_PROPERTY(bool isUsingAppDefaultParameters READ isUsingAppDefaultParameters NOTIFY
                   inferenceChanged FINAL)
    Q_PROPERTY(double temperature READ temperature NOTIFY inferenceChanged FINAL)
    Q_PROPERTY(double topP READ topP NOTIFY inferenceChanged FINAL)
    Q_PROPERTY(int maxTokens READ maxTokens NOTIFY inferenceChanged FINAL)
    Q_PROPERTY(QString temperatureText READ temperatureText NOTIFY inferenceChanged FINAL)
    Q_PROPERTY(QString topPText READ topPText NOTIFY inferenceChanged FINAL)
    Q_PROPERTY(QString maxTokensText READ maxTokensText NOTIFY inferenceChanged FINAL)
    Q_PROPERTY(double defaultTemperature READ defaultTemperature NOTIFY inferenceChanged FINAL)
    Q_PROPERTY(double defaultTopP READ defaultTopP NOTIFY inferenceChanged FINAL)
    Q_PROPERTY(int defaultMaxTokens READ defaultMaxTokens NOTIFY inferenceChanged FINAL)

    // The symbol, hex and prompt fields' face.
    Q_PROPERTY(QFont monospaceFont READ monospaceFont CONSTANT FINAL)

    // Tools: {id, title, description, enabled} in menu order.
    Q_PROPERTY(QVariantList toolRows READ toolRows NOTIFY toolsChanged FINAL)

  public:
    static constexpr double kSliderMinimum = 0.0, kSliderMaximum = 1.0;
    // Token counts are whole numbers on a scale of their own, so they need bounds apart from the 0
    // to 1 slider range.
    static constexpr int kMaxTokensMinimum = 100, kMaxTokensMaximum = 4000;

    // No agent: the blank template. `home` is the folder whose model cache the
    // capability note looks into (the user's own when empty).
    AgentEditorPresenter(std::optional<ChatAgent> agent, ai_settings::LLMProviderSettings* settings,
                         QString home = {}, QObject* parent = nullptr);

    // Returns a copy, so changing the result leaves draft_ untouched; edits have to go through the
    // setters.
    ChatAgent draft() const { return draft_; }
    // The agent Save hands on.
    ChatAgent cleanedDraft() const;

    // The text getters convert from std::string on each call and keep no QString of their own, so
    // they can't fall out of step with draft_.
    QString name() const { return q(draft_.name); }
    QString summary() const { return q(draft_.summary); }
    QString iconSystemName() const { return q(draft_.iconSystemName); }
    QString accentColorHex() const { return q(draft_.accentColorHex); }
    QColor accentColor() const { return draft_.accentColor(); }
    int selectedIconIndex() const;
    int selectedColorIndex() const;
    QVariantList iconOptions() const;
    QVariantList paletteOptions() const;
    QString systemPrompt() const { return q(draft_.systemPrompt); }
    QString customInstructions() const { return q(draft_.customInstructions); }
    QString previewName() const;
    QString previewSummary() const;
    // Notified by profileChanged, the signal name uses, so a control bound to it is re-evaluated
    // when the name is edited.
    bool nameIsEmpty() const;
    bool isEditingBuiltIn() const;

    // An agent without a provider of its own follows the app's; the empty optional is the only
    // record of that choice, with no separate flag to keep in step.
    bool useAppDefaultProvider() const { return !draft_.provider; }
    ai_settings::LLMProvider resolvedProviderValue() const;
    // The raw value is the provider's identifier as a string; text meant for people comes from
    // providerDisplayName.
    QString resolvedProvider() const { return ai_settings::rawValue(resolvedProviderValue()); }
    QString resolvedModel() const;
    QString modelID() const { return q(draft_.modelID); }
    int providerIndex() const;
    // Exposed as CONSTANT, so QML may read the list once and keep it; its order has to stay fixed
    // for provider indexes to keep their meaning.
    static QStringList providerNames();
    static QString providerDisplayName(ai_settings::LLMProvider p);
    QStringList modelIDs() const;
    int selectedModelIndex() const;
    QString currentAppModel() const;
    QString previewProvider() const;
    QString previewModel() const;

    // Computed from the enabled tools and not from note_, so it can flip while the note's contents
    // stay equal. Enabling the first tool turns it from false to true, and noteChanged must be
    // sent then even if note_ compares equal.
    bool capabilityNoteShown() const { return !draft_.enabledToolIDs.empty(); }
    // This and the following getters return the cached note as it stands; they work nothing out,
    // so the note must be recomputed before noteChanged is emitted.
    bool capabilityRefused() const { return note_.refused; }
    QString capabilityText() const { return note_.text; }
    QString refusalHeadline() const { return note_.headline; }
    QString refusalDetail() const { return note_.detail; }
    QStringList refusalOffers() const { return note_.offers; }

    bool isUsingAppDefaultParameters() const;
    ai_settings::LLMModelDefaults modelDefaults() const;
    double temperature() const;
    double topP() const;
    int maxTokens() const;
    QString temperatureText() const;
    QString topPText() const;
    QString maxTokensText() const;
    // The three default getters each ask modelDefaults() afresh, so they follow the current model
    // without a cached copy; inferenceChanged must be sent when that model changes, though no
    // parameter was edited.
    double defaultTemperature() const { return modelDefaults().temperature; }
    double defaultTopP() const { return modelDefaults().topP; }
    int defaultMaxTokens() const { return modelDefaults().maxTokens; }

    QVariantList toolRows() const;
    static QFont monospaceFont() { return QFontDatabase::systemFont(QFontDatabase::FixedFont); }
    // Neither a property nor invokable, so only C++ can call it; QML finds the same state in the
    // enabled entry of toolRows.
    bool toolEnabled(const QString& id) const;

    Q_INVOKABLE void setName(const QString& v);
    Q_INVOKABLE void setSummary(const QString& v);
    Q_INVOKABLE void setIconSystemName(const QString& v);
    Q_INVOKABLE void setAccentColorHex(const QString& v);
    Q_INVOKABLE void setSystemPrompt(const QString& v);
    Q_INVOKABLE void setCustomInstructions(const QString& v);
    Q_INVOKABLE void setUseAppDefaultProvider(bool on);
    Q_INVOKABLE void setProvider(int providerIndex);
    Q_INVOKABLE void setModelID(const QString& id);
    Q_INVOKABLE void setUseAppDefaultParameters(bool on);
    Q_INVOKABLE void setTemperature(double v);
    Q_INVOKABLE void setTopP(double v);
    Q_INVOKABLE void setMaxTokens(int v);
    Q_INVOKABLE void setToolEnabled(const QString& id, bool on);
    // Save is refused while the name is blank; it signals once, then the sheet closes.
    Q_INVOKABLE void save();
    // Cancel, Escape and any other way of closing: the draft is dropped.
    Q_INVOKABLE void cancel();

  signals:
    // Stands for the draft as a whole, whereas the signals after it each cover one section, so
    // that typing in one field need not re-evaluate the bindings of the others.
    void draftChanged();
    void profileChanged();
    void promptsChanged();
    void modelChanged();
    void noteChanged();
    void inferenceChanged();
    void toolsChanged();
    // The type is written with its full namespace because moc records the name as spelled, and Qt
    // matches signal parameter types by that name.
    void saved(const velkor::chat::ChatAgent& agent);
    void closed();

  private:
    // The defaulted equality covers each field, so one added later joins the comparison without
    // further work.
    struct Note {
        bool refused = false;
        QString text, headline, detail;
        QStringList offers;
        bool operator==(const Note&) const = default;
    };
    // What each signal stands for, compared before and after a change.
    struct Face {
        // Declared as a whole agent, but only the four listed parts should be filled: anything
        // else copied here, such as a prompt, would make profileChanged fire for an edit outside
        // the profile. Face has no equality operator, so its members are compared one by one,
        // which is also what tells the signals apart. A new member needs its own comparison.
        ChatAgent profile;  // name, summary, icon, accent
        QString prompts[2];
        QStringList model;
        QStringList inference;
        QVariantList tools;
    };
    // Reads the bytes as UTF-8, as fromStdString does; an empty string gives an empty QString.
    static QString q(const std::string& s) { return QString::fromStdString(s); }
    Face face() const;
    // Sends the signal of every part whose face moved since the last call.
    void publish();
    // An empty `next` stands for the app's default provider, as an empty provider does in the
    // draft.
    void runProviderChangeRule(std::optional<ai_settings::LLMProvider> next);
    void recomputeNote();

    ChatAgent draft_;
    // Optional because the presenter can be made without an agent; test it before reading the
    // value.
    std::optional<QUuid> originalAgentID_;
    // A guarded pointer that doesn't own the settings: it becomes null if they are destroyed
    // first, so check it before each use.
    QPointer<ai_settings::LLMProviderSettings> settings_;
    QString home_;
    // A cached result that goes stale when the draft changes, until recomputeNote() runs again.
    Note note_;
    bool noteShown_ = false;
    // The baseline publish() compares against. It has to be replaced by the new snapshot after a
    // change, or the same difference would be signalled again at the next call.
    Face shown_;
    bool finished_ = false;
};

}  // namespace velkor::chat::view
