#pragma once
// The "Parameter Extraction" section: The Engineer's model menu and its
// choice. A choice saves the store; the page then restarts the back end
// with it. Made and handed out by the page; GUI thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace velkor::ai_settings {
class LLMProviderSettings;
}

namespace velkor::settings::ai {

class ParameterExtractionSectionPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page")
    // {"value", "label"} per choice, in menu order.
    Q_PROPERTY(QVariantList extractionEntries READ extractionEntries CONSTANT FINAL)
    // The stored model's row, -1 when it is none of them.
    Q_PROPERTY(int extractionIndex READ extractionIndex NOTIFY fieldsChanged FINAL)

  public:
    explicit ParameterExtractionSectionPresenter(QObject* parent = nullptr);

    // The store the menu shows and edits; set by the page with its own.
    void setSettings(ai_settings::LLMProviderSettings* settings);

    static QVariantList extractionEntries();
    int extractionIndex() const;
    // The user's choice: stored and saved, then `modelChosen`; nothing for
    // the model already stored.
    Q_INVOKABLE void changeExtractionModel(const QString& id);

  signals:
    // A field of the store moved.
    void fieldsChanged();
    // A new model was chosen and saved.
    void modelChosen();

  private:
    QPointer<ai_settings::LLMProviderSettings> settings_;
};

}  // namespace velkor::settings::ai
