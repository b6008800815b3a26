#pragma once
// The model selection grid's computed values, owned by the form presenter for
// the form's life: the DiT picker's rows (availability for the settings'
// generation target, the reason when unavailable), the language-model rows
// (downloaded under the ACE-Step folder, the memory detail), the chosen rows,
// the descriptions and the inference steps' range; and the step rule, a watch
// of `model` that sets the chosen model's steps whatever changed it. Every
// value is signalled only on a real change. GUI thread only; no Quick.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <vector>

#include "velkor/create/music_parameters_model.hpp"

namespace velkor::ai_settings {
class LLMProviderSettings;
}
namespace velkor::generation::models {
class ModelAvailabilityManager;
}

namespace velkor::create {

class ModelChoicePresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the form presenter")
    // {id, name, availability ("available", "unavailable", "unknown"), label} in picker order.
    Q_PROPERTY(QVariantList ditRows READ ditRows NOTIFY ditRowsChanged FINAL)
    // {id, name, downloaded, detail} in case order.
    Q_PROPERTY(QVariantList lmRows READ lmRows NOTIFY lmRowsChanged FINAL)
    // The row of the stored id; −1 when no row carries it.
    Q_PROPERTY(int ditIndex READ ditIndex NOTIFY ditIndexChanged FINAL)
    Q_PROPERTY(int lmIndex READ lmIndex NOTIFY lmIndexChanged FINAL)
    Q_PROPERTY(QString ditDescription READ ditDescription NOTIFY ditIndexChanged FINAL)
    Q_PROPERTY(QString lmDescription READ lmDescription NOTIFY lmIndexChanged FINAL)
    Q_PROPERTY(int stepMin READ stepMin NOTIFY stepRangeChanged FINAL)
    Q_PROPERTY(int stepMax READ stepMax NOTIFY stepRangeChanged FINAL)
    // The stored step count for the slider and in decimal for the readout.
    Q_PROPERTY(double steps READ steps NOTIFY stepsChanged FINAL)
    Q_PROPERTY(QString stepsText READ stepsText NOTIFY stepsChanged FINAL)

  public:
    explicit ModelChoicePresenter(QObject* parent = nullptr);

    void setParameters(MusicParametersModel* p);
    void setSettings(ai_settings::LLMProviderSettings* s);
    void setAvailability(generation::models::ModelAvailabilityManager* a);

    QVariantList ditRows() const { return ditRows_; }
    QVariantList lmRows() const { return lmRows_; }
    int ditIndex() const { return ditIndex_; }
    int lmIndex() const { return lmIndex_; }
    QString ditDescription() const { return ditDescription_; }
    QString lmDescription() const { return lmDescription_; }
    int stepMin() const { return stepMin_; }
    int stepMax() const { return stepMax_; }
    double steps() const;
    QString stepsText() const;

    // The rows asked afresh (the folders on disk included): when a picker's
    // popup opens and when the form appears.
    Q_INVOKABLE void refresh();
    // The steps slider moved: its value truncated to a whole number.
    Q_INVOKABLE void moveInferenceSteps(double value);
    Q_INVOKABLE void chooseModel(const QString& id);
    Q_INVOKABLE void chooseLmModel(const QString& id);

  signals:
    void ditRowsChanged();
    void lmRowsChanged();
    void ditIndexChanged();
    void lmIndexChanged();
    void stepRangeChanged();
    void stepsChanged();

  private:
    void rewatch();
    void onModelChanged();

    QPointer<MusicParametersModel> parameters_;
    QPointer<ai_settings::LLMProviderSettings> settings_;
    QPointer<generation::models::ModelAvailabilityManager> availability_;
    std::vector<QMetaObject::Connection> watches_;
    QVariantList ditRows_;
    QVariantList lmRows_;
    int ditIndex_ = -1;
    int lmIndex_ = -1;
    QString ditDescription_;
    QString lmDescription_;
    int stepMin_ = 16;
    int stepMax_ = 100;
};

}  // namespace velkor::create
