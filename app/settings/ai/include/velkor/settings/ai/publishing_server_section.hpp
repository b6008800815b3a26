#pragma once
// The "Publishing Server" section: the other server's address and key as the
// store holds them, the publishing site used when the address is empty, and
// "Test Connection" (one GET of the server's health address) with its line.
// Made and handed out by the page; GUI thread only. The test is a task that
// holds the section weakly: one that ends after the section went writes nothing.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace velkor::foundation {
class Scheduler;
}

namespace velkor::ai_settings {
class LLMProviderSettings;
}

namespace velkor::settings::ai {

class PublishingServerSectionPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page")
    Q_PROPERTY(QString publishServerURL READ publishServerURL WRITE setPublishServerURL NOTIFY
                   fieldsChanged FINAL)
    Q_PROPERTY(QString publishServerAPIKey READ publishServerAPIKey WRITE setPublishServerAPIKey
                   NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(QString publishingSiteAddress READ publishingSiteAddress CONSTANT FINAL)
    Q_PROPERTY(QString publishingHostName READ publishingHostName CONSTANT FINAL)
    Q_PROPERTY(bool testingPublishServer READ testingPublishServer NOTIFY
                   testingPublishServerChanged FINAL)
    Q_PROPERTY(QString publishServerTestResult READ publishServerTestResult NOTIFY
                   publishServerTestResultChanged FINAL)
    Q_PROPERTY(bool hasPublishServerTestResult READ hasPublishServerTestResult NOTIFY
                   publishServerTestResultChanged FINAL)
    Q_PROPERTY(bool publishServerTestIsSuccess READ publishServerTestIsSuccess NOTIFY
                   publishServerTestResultChanged FINAL)
    // The fields' font: the system's fixed font.
    Q_PROPERTY(QString fixedFontFamily READ fixedFontFamily CONSTANT FINAL)

  public:
    explicit PublishingServerSectionPresenter(QObject* parent = nullptr);

    // The store the fields edit; set by the page with its own.
    void setSettings(ai_settings::LLMProviderSettings* settings);
    // The test's 10 s bound runs here; null: the process-wide scheduler.
    void setScheduler(foundation::Scheduler* scheduler) { scheduler_ = scheduler; }
    // Where the health request goes; the process's own when null.
    void setNetworkAccess(QNetworkAccessManager* manager);
    // Authorities trusted besides the system's (tests).
    void setTrustedCertificates(QList<QSslCertificate> certificates) {
        trusted_ = std::move(certificates);
    }

    QString publishServerURL() const;
    void setPublishServerURL(const QString& v);
    QString publishServerAPIKey() const;
    void setPublishServerAPIKey(const QString& v);
    // The publishing site's own address (a build setting, https), used when
    // the Server URL field is empty; and its host name for the captions.
    static QString publishingSiteAddress();
    static QString publishingHostName();
    // The health address of a typed server address (the site's when empty):
    // every "/" off both ends, "/api/health" after; none unless it is an
    // absolute http or https URL with a host.
    static std::optional<QUrl> publishHealthUrl(const QString& typed);
    static QString fixedFontFamily();

    bool testingPublishServer() const { return testingPublishServer_ > 0; }
    QString publishServerTestResult() const { return publishServerTestResult_.value_or(QString()); }
    bool hasPublishServerTestResult() const { return publishServerTestResult_.has_value(); }
    bool publishServerTestIsSuccess() const {
        return publishServerTestResult().startsWith(QChar(0x2713));
    }
    // "Test Connection": one GET of the health address, no key sent, 10 s at most.
    Q_INVOKABLE void testPublishServer();

    // Written by the test's task (which holds the section weakly).
    // The busy count: the flag reads true while any run of the test is under way.
    void adjustTestingPublishServer(int by);
    void setPublishServerTestResult(std::optional<QString> v);

  signals:
    // A field of the store moved.
    void fieldsChanged();
    void testingPublishServerChanged();
    void publishServerTestResultChanged();

  private:
    QPointer<ai_settings::LLMProviderSettings> settings_;
    foundation::Scheduler* scheduler_ = nullptr;
    QPointer<QNetworkAccessManager> network_;
    QList<QSslCertificate> trusted_;
    int testingPublishServer_ = 0;
    std::optional<QString> publishServerTestResult_;
};

}  // namespace velkor::settings::ai
