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

#include <optional>

#include "velkor/create/audio_file_picker.hpp"
#include "velkor/create/model_choice_presenter.hpp"
#include "velkor/create/music_parameters_model.hpp"
#include "velkor/create/task_mode_presenter.hpp"
#include "velkor/generation/params/session_records.hpp"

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
    // The model selection grid's rows, descriptions, step range and step rule.
    Q_PROPERTY(velkor::create::ModelChoicePresenter* modelChoice READ modelChoice CONSTANT FINAL)
    // The task-mode group's texts and writes, over the form's one audio picker.
    Q_PROPERTY(velkor::create::TaskModePresenter* taskMode READ taskMode CONSTANT FINAL)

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
    // The number fields' texts in the user's locale, shortest round-trip form.
    Q_PROPERTY(QString shiftText READ shiftText NOTIFY shiftTextChanged FINAL)
    Q_PROPERTY(QString cfgIntervalStartText READ cfgIntervalStartText NOTIFY
                   cfgIntervalStartTextChanged FINAL)
    Q_PROPERTY(QString cfgIntervalEndText READ cfgIntervalEndText NOTIFY cfgIntervalEndTextChanged
                   FINAL)
    Q_PROPERTY(QString lmTopKText READ lmTopKText NOTIFY lmTopKTextChanged FINAL)
    // The pickers' options: {text, value, spoken} in display order.
    Q_PROPERTY(QVariantList timeSignatureOptions READ timeSignatureOptions CONSTANT FINAL)
    Q_PROPERTY(QVariantList vocalLanguageOptions READ vocalLanguageOptions CONSTANT FINAL)
    Q_PROPERTY(QVariantList inferMethodOptions READ inferMethodOptions CONSTANT FINAL)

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
    generation::params::StudioAudioPicker* picker() { return &picker_; }
    StudioAudioFilePicker* audioFilePicker() { return &filePicker_; }
    ModelChoicePresenter* modelChoice() { return &modelChoice_; }
    TaskModePresenter* taskMode() { return &taskMode_; }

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

    QString shiftText() const;
    QString cfgIntervalStartText() const;
    QString cfgIntervalEndText() const;
    QString lmTopKText() const;
    QVariantList timeSignatureOptions() const;
    QVariantList vocalLanguageOptions() const;
    QVariantList inferMethodOptions() const;
    Q_INVOKABLE int timeSignatureIndex(const QString& stored) const;
    Q_INVOKABLE int vocalLanguageIndex(const QString& stored) const;
    Q_INVOKABLE int inferMethodIndex(const QString& stored) const;
    Q_INVOKABLE QString timeSignatureSpoken(const QString& stored) const;
    Q_INVOKABLE QString vocalLanguageSpoken(const QString& stored) const;
    // A readout with `decimals` places ("%.1f", "%.2f"), the same in every locale.
    Q_INVOKABLE QString readout(double v, int decimals) const;

    // The locale the seed and the number fields are shown and read in; the
    // default locale at each use unless one is set. Without a set one, the
    // texts are signalled again when the application hears the system's
    // locale change (`QEvent::LocaleChange`).
    void setLocale(const QLocale& l) { locale_ = l; }
    QLocale locale() const { return locale_ ? *locale_ : QLocale(); }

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

    // The sliders, on `moved` only: the value snapped to the slider's steps.
    Q_INVOKABLE void moveGuidanceScale(double v);
    Q_INVOKABLE void moveLmTemperature(double v);
    Q_INVOKABLE void moveLmCfgScale(double v);
    Q_INVOKABLE void moveLmTopP(double v);
    // The number fields' text committed through their bindings; text that
    // does not parse in the locale, is not finite or (top-k) leaves the
    // 64-bit range is refused (false) and the field shows the stored value again.
    Q_INVOKABLE bool commitShift(const QString& text);
    Q_INVOKABLE bool commitCfgIntervalStart(const QString& text);
    Q_INVOKABLE bool commitCfgIntervalEnd(const QString& text);
    Q_INVOKABLE bool commitLmTopK(const QString& text);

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
    void shiftTextChanged();
    void cfgIntervalStartTextChanged();
    void cfgIntervalEndTextChanged();
    void lmTopKTextChanged();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QObject* settingsObject() const;
    void signalLocaleTexts();
    void setSettingsObject(QObject* o);
    void write(const generation::params::MusicParameters& p);
    void onServerAddressChanged();
    QString decimalText(double v) const;
    std::optional<double> parseDecimal(const QString& text) const;

    QPointer<MusicParametersModel> parameters_;
    QPointer<ai_settings::LLMProviderSettings> settings_;
    QPointer<QObject> availability_;
    QPointer<QObject> library_;
    std::vector<QMetaObject::Connection> observers_;
    QMetaObject::Connection settingsWatch_;
    generation::params::StudioAudioPicker picker_;
    StudioAudioFilePicker filePicker_;
    ModelChoicePresenter modelChoice_;
    TaskModePresenter taskMode_{&picker_};
    bool showAdvanced_ = false;
    bool showDiffusion_ = true;
    bool showLanguageModel_ = true;
    double availableWidth_ = 0;
    double lastMax_ = 180;
    std::optional<QLocale> locale_;
};

}  // namespace velkor::create
