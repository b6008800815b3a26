#pragma once
// The parameter form's state and writes: the workspace's parameter model it
// edits, the stores it reads (AI provider settings, availability, library),
// the three section flags and the one audio picker, all living as long as
// the form; the longest duration allowed and its text; the task-mode
// picker's form by width; the value bindings as setters that read the
// record, change one field and write it back once; the seed field's text in
// the user's locale. GUI thread only; no Quick.

#include <QtQml/qqmlregistration.h>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include "velkor/create/audio_file_picker.hpp"
#include "velkor/create/music_parameters_model.hpp"
#include "velkor/generation/session_records.hpp"

namespace velkor::ai_settings {
class LLMProviderSettings;
}

namespace velkor::create {

class ParameterFormPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velkor::create::MusicParametersModel* parameters READ parameters WRITE setParameters
                   NOTIFY parametersChanged FINAL)
    Q_PROPERTY(QObject* llmSettings READ settingsObject WRITE setSettingsObject NOTIFY
                   llmSettingsChanged FINAL)
    Q_PROPERTY(QObject* modelAvailability READ modelAvailability WRITE setModelAvailability NOTIFY
                   storesChanged FINAL)
    Q_PROPERTY(QObject* library READ library WRITE setLibrary NOTIFY storesChanged FINAL)
    // The form's audio file chooser over its one picker.
    Q_PROPERTY(velkor::create::StudioAudioFilePicker* audioFilePicker READ audioFilePicker CONSTANT
                   FINAL)

    Q_PROPERTY(bool showAdvanced READ showAdvanced WRITE setShowAdvanced NOTIFY showAdvancedChanged
                   FINAL)
    Q_PROPERTY(bool showDiffusionControls READ showDiffusionControls WRITE setShowDiffusionControls
                   NOTIFY showDiffusionControlsChanged FINAL)
    Q_PROPERTY(bool showLanguageModelControls READ showLanguageModelControls WRITE
                   setShowLanguageModelControls NOTIFY showLanguageModelControlsChanged FINAL)

    Q_PROPERTY(double availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY
                   availableWidthChanged FINAL)
    Q_PROPERTY(bool modePickerIsMenu READ modePickerIsMenu NOTIFY modePickerIsMenuChanged FINAL)
    Q_PROPERTY(double maxDuration READ maxDuration NOTIFY maxDurationChanged FINAL)
    Q_PROPERTY(QString maxDurationFormatted READ maxDurationFormatted NOTIFY maxDurationChanged FINAL)
    // {mode, menuTitle, symbol, segmentTitle, description} in case order.
    Q_PROPERTY(QVariantList taskModes READ taskModes CONSTANT FINAL)
    Q_PROPERTY(QStringList keyOptions READ keyOptions CONSTANT FINAL)
    // The stored seed in the user's number format; empty when none is stored.
    Q_PROPERTY(QString seedText READ seedText NOTIFY seedTextChanged FINAL)
    Q_PROPERTY(bool repaintToEnd READ repaintToEnd NOTIFY repaintToEndChanged FINAL)
    // The stored duration as "m:ss".
    Q_PROPERTY(QString durationText READ durationText NOTIFY durationTextChanged FINAL)

  public:
    explicit ParameterFormPresenter(QObject* parent = nullptr);

    MusicParametersModel* parameters() const { return parameters_.data(); }
    void setParameters(MusicParametersModel* p);
    ai_settings::LLMProviderSettings* settings() const;
    void setSettings(ai_settings::LLMProviderSettings* s);
    QObject* modelAvailability() const { return availability_.data(); }
    void setModelAvailability(QObject* o);
    QObject* library() const { return library_.data(); }
    void setLibrary(QObject* o);
    generation::StudioAudioPicker* picker() { return &picker_; }
    StudioAudioFilePicker* audioFilePicker() { return &filePicker_; }

    bool showAdvanced() const { return showAdvanced_; }
    void setShowAdvanced(bool v);
    bool showDiffusionControls() const { return showDiffusion_; }
    void setShowDiffusionControls(bool v);
    bool showLanguageModelControls() const { return showLanguageModel_; }
    void setShowLanguageModelControls(bool v);

    double availableWidth() const { return availableWidth_; }
    void setAvailableWidth(double w);
    bool modePickerIsMenu() const;
    double maxDuration() const;
    QString maxDurationFormatted() const;
    QVariantList taskModes() const;
    QStringList keyOptions() const;
    QString seedText() const;
    bool repaintToEnd() const;
    QString durationText() const;
    // The card grid's columns at a width: how many, and how wide each.
    Q_INVOKABLE int columnCount(double width) const;
    // The key's place among the offered names; -1 for a key not among them.
    Q_INVOKABLE int keyIndex(const QString& key) const;
    // The task mode's place in the table; -1 for a raw value that names none.
    Q_INVOKABLE int taskModeIndex(const QString& raw) const;
    Q_INVOKABLE double columnWidth(double width) const;

    // The locale the seed is shown and read in (the user's by default).
    void setLocale(const QLocale& l) { locale_ = l; }

    // The value bindings.
    Q_INVOKABLE void setLmTopP(double v);
    Q_INVOKABLE void setShift(double v);
    Q_INVOKABLE void setLmTopK(qint64 v);
    Q_INVOKABLE void setCfgIntervalStart(double v);
    Q_INVOKABLE void setCfgIntervalEnd(double v);
    Q_INVOKABLE void setRepaintToEnd(bool on);
    Q_INVOKABLE bool extractStem(const QString& name) const;
    Q_INVOKABLE void setExtractStem(const QString& name, bool on);

    // The primary cards' writes, on user edits only.
    Q_INVOKABLE void setGenerationMode(const QString& raw);
    Q_INVOKABLE void setBpm(double v);
    Q_INVOKABLE void setKey(const QString& key);
    Q_INVOKABLE void setDuration(double v);
    Q_INVOKABLE void setStyle(const QString& style);
    // The seed field's text committed: empty stores none; an integer in the
    // locale's format (group separators allowed) stores it; anything else is
    // refused (false) and the field shows the stored seed again.
    Q_INVOKABLE bool commitSeed(const QString& text);
    Q_INVOKABLE void clearSeed();

  signals:
    void parametersChanged();
    void llmSettingsChanged();
    void storesChanged();
    void showAdvancedChanged();
    void showDiffusionControlsChanged();
    void showLanguageModelControlsChanged();
    void availableWidthChanged();
    void modePickerIsMenuChanged();
    void maxDurationChanged();
    void seedTextChanged();
    void repaintToEndChanged();
    void durationTextChanged();

  private:
    QObject* settingsObject() const;
    void setSettingsObject(QObject* o);
    void write(const generation::MusicParameters& p);
    void onServerAddressChanged();

    QPointer<MusicParametersModel> parameters_;
    QPointer<ai_settings::LLMProviderSettings> settings_;
    QPointer<QObject> availability_;
    QPointer<QObject> library_;
    std::vector<QMetaObject::Connection> observers_;
    QMetaObject::Connection settingsWatch_;
    generation::StudioAudioPicker picker_;
    StudioAudioFilePicker filePicker_;
    bool showAdvanced_ = false;
    bool showDiffusion_ = true;
    bool showLanguageModel_ = true;
    double availableWidth_ = 0;
    double lastMax_ = 180;
    QLocale locale_;
};

}  // namespace velkor::create
