#pragma once
// The "ACE-Step Configuration" section: the generation engine's fields as
// the section edits them (the server's two save with the page's Save; the
// cloud key and the mode save the whole store on every change), the mode
// menu, the buttons' states, the cloud card's texts, and the engine's
// checks against the back end (status, test, install, the self-hosted
// server's test). Each check is a task that holds the section weakly. Made
// and handed out by the page; GUI thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <utility>

namespace velkor::backend {
class BackendViewModel;
}

namespace velkor::ai_settings {
class LLMProviderSettings;
}

namespace velkor::settings::ai {

// Whether an outcome text reads as a success: it holds the check mark U+2713.
bool isSuccessText(const QString& text);

class GenerationEngineSectionPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page")
    Q_PROPERTY(bool testingAceStep READ testingAceStep NOTIFY testingAceStepChanged FINAL)
    Q_PROPERTY(bool installingAceStep READ installingAceStep NOTIFY installingAceStepChanged FINAL)
    Q_PROPERTY(QString aceStepStatusMessage READ aceStepStatusMessage NOTIFY
                   aceStepStatusMessageChanged FINAL)
    Q_PROPERTY(bool aceStepInstalled READ aceStepInstalled NOTIFY aceStepStatusChanged FINAL)
    Q_PROPERTY(QString aceStepVersion READ aceStepVersion NOTIFY aceStepStatusChanged FINAL)
    Q_PROPERTY(
        bool testingRemoteServer READ testingRemoteServer NOTIFY testingRemoteServerChanged FINAL)
    Q_PROPERTY(QString remoteServerTestResult READ remoteServerTestResult NOTIFY
                   remoteServerTestResultChanged FINAL)
    // "ACE-Step Configuration": the engine's fields as the section edits
    // them (the server's two save with the page's Save; the cloud key and
    // the mode save the whole store on every change), the mode menu, the
    // buttons' states and the cloud card's texts.
    Q_PROPERTY(QString aceStepPath READ aceStepPath NOTIFY engineChanged FINAL)
    Q_PROPERTY(QString aceStepServerURL READ aceStepServerURL WRITE setAceStepServerURL NOTIFY
                   engineChanged FINAL)
    Q_PROPERTY(QString aceStepServerAPIKey READ aceStepServerAPIKey WRITE setAceStepServerAPIKey
                   NOTIFY engineChanged FINAL)
    Q_PROPERTY(QString aceCloudAPIKey READ aceCloudAPIKey WRITE setAceCloudAPIKey NOTIFY
                   engineChanged FINAL)
    Q_PROPERTY(QString generationMode READ generationMode WRITE setGenerationMode NOTIFY
                   engineChanged FINAL)
    Q_PROPERTY(QVariantList generationModeEntries READ generationModeEntries NOTIFY engineChanged
                   FINAL)
    // -1 while the chosen mode is not in the menu (a cloud mode without a key).
    Q_PROPERTY(int generationModeIndex READ generationModeIndex NOTIFY engineChanged FINAL)
    Q_PROPERTY(QString generationModeLabel READ generationModeLabelText NOTIFY engineChanged FINAL)
    Q_PROPERTY(QString generationModeDescription READ generationModeDescriptionText NOTIFY
                   engineChanged FINAL)
    Q_PROPERTY(bool cloudKeyWarning READ cloudKeyWarning NOTIFY engineChanged FINAL)
    Q_PROPERTY(bool canTestAceStep READ canTestAceStep NOTIFY engineChanged FINAL)
    Q_PROPERTY(bool showInstallButton READ showInstallButton NOTIFY engineChanged FINAL)
    Q_PROPERTY(bool canTestRemoteServer READ canTestRemoteServer NOTIFY engineChanged FINAL)
    Q_PROPERTY(bool aceStepStatusIsSuccess READ aceStepStatusIsSuccess NOTIFY
                   aceStepStatusMessageChanged FINAL)
    Q_PROPERTY(bool hasAceStepStatusMessage READ hasAceStepStatusMessage NOTIFY
                   aceStepStatusMessageChanged FINAL)
    Q_PROPERTY(bool hasRemoteServerTestResult READ hasRemoteServerTestResult NOTIFY
                   remoteServerTestResultChanged FINAL)
    Q_PROPERTY(bool remoteServerTestIsSuccess READ remoteServerTestIsSuccess NOTIFY
                   remoteServerTestResultChanged FINAL)
    Q_PROPERTY(QString cloudKeyPrompt READ cloudKeyPromptText CONSTANT FINAL)
    Q_PROPERTY(QString cloudKeyHelp READ cloudKeyHelpText CONSTANT FINAL)
    // The fields' font: the system's fixed font.
    Q_PROPERTY(QString fixedFontFamily READ fixedFontFamily CONSTANT FINAL)

  public:
    explicit GenerationEngineSectionPresenter(QObject* parent = nullptr);

    // The page's store and bridge; the section is drawn again.
    void setStores(ai_settings::LLMProviderSettings* settings, backend::BackendViewModel* bridge);
    // A field of the store moved.
    void storeMoved() { emit engineChanged(); }
    static QString fixedFontFamily();

    bool testingAceStep() const { return testingAceStep_ > 0; }
    bool installingAceStep() const { return installingAceStep_ > 0; }
    QString aceStepStatusMessage() const { return aceStepStatusMessage_.value_or(QString()); }
    const std::optional<QString>& aceStepStatusMessageValue() const {
        return aceStepStatusMessage_;
    }
    bool aceStepInstalled() const { return aceStepStatus_.first; }
    QString aceStepVersion() const { return aceStepStatus_.second; }
    bool testingRemoteServer() const { return testingRemoteServer_ > 0; }
    QString remoteServerTestResult() const { return remoteServerTestResult_.value_or(QString()); }
    const std::optional<QString>& remoteServerTestResultValue() const {
        return remoteServerTestResult_;
    }
    Q_INVOKABLE void checkAceStepStatus();
    Q_INVOKABLE void testAceStep();
    Q_INVOKABLE void installAceStep();
    Q_INVOKABLE void testRemoteServer();
    // "Auto-Detect": the store's detection with its whole effect, then the status.
    Q_INVOKABLE void autoDetectAceStep();

    QString aceStepPath() const;
    QString aceStepServerURL() const;
    void setAceStepServerURL(const QString& v);
    QString aceStepServerAPIKey() const;
    void setAceStepServerAPIKey(const QString& v);
    QString aceCloudAPIKey() const;
    // Saves the whole store when the key changed.
    void setAceCloudAPIKey(const QString& v);
    QString generationMode() const;
    // A raw value; saves the whole store when the mode changed.
    void setGenerationMode(const QString& raw);
    QVariantList generationModeEntries() const;
    int generationModeIndex() const;
    QString generationModeLabelText() const;
    QString generationModeDescriptionText() const;
    bool cloudKeyWarning() const;
    bool canTestAceStep() const;
    bool showInstallButton() const { return !aceStepInstalled(); }
    bool canTestRemoteServer() const;
    bool aceStepStatusIsSuccess() const { return isSuccessText(aceStepStatusMessage()); }
    bool hasAceStepStatusMessage() const { return aceStepStatusMessage_.has_value(); }
    bool hasRemoteServerTestResult() const { return remoteServerTestResult_.has_value(); }
    bool remoteServerTestIsSuccess() const { return isSuccessText(remoteServerTestResult()); }
    static QString cloudKeyPromptText();
    static QString cloudKeyHelpText();

  signals:
    void testingAceStepChanged();
    void installingAceStepChanged();
    void aceStepStatusMessageChanged();
    void aceStepStatusChanged();
    void testingRemoteServerChanged();
    void remoteServerTestResultChanged();
    void engineChanged();

  public:
    // Written by the checks' tasks (which hold the section weakly).
    void setAceStepStatusMessage(std::optional<QString> v);
    void setAceStepStatus(bool installed, const QString& version);
    void setRemoteServerTestResult(std::optional<QString> v);
    // The busy counts: a flag reads true while any run of its check is under way.
    void adjustTestingAceStep(int by);
    void adjustInstallingAceStep(int by);
    void adjustTestingRemoteServer(int by);

  private:
    QPointer<ai_settings::LLMProviderSettings> settings_;
    QPointer<backend::BackendViewModel> backend_;
    int testingAceStep_ = 0;
    int installingAceStep_ = 0;
    std::optional<QString> aceStepStatusMessage_;
    std::pair<bool, QString> aceStepStatus_{false, QString()};
    int testingRemoteServer_ = 0;
    std::optional<QString> remoteServerTestResult_;
};

}  // namespace velkor::settings::ai
