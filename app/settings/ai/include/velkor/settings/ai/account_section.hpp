#pragma once
// The "Account" section: whether the publishing site's session is signed in,
// the lines that say as whom, and the sign-in and sign-out buttons. Made and
// handed out by the page; GUI thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velkor::publisher {
class PublisherStore;
}

namespace velkor::settings::ai {

class AccountSectionPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page")
    Q_PROPERTY(bool accountSignedIn READ accountSignedIn NOTIFY accountChanged FINAL)
    Q_PROPERTY(QString accountTitle READ accountTitle NOTIFY accountChanged FINAL)
    Q_PROPERTY(QString accountSecondLine READ accountSecondLine NOTIFY accountChanged FINAL)
    Q_PROPERTY(QString publishingHostName READ publishingHostName CONSTANT FINAL)

  public:
    explicit AccountSectionPresenter(QObject* parent = nullptr);

    publisher::PublisherStore* publisher() const;
    // The session followed from now on; none reads as signed out.
    void setPublisher(publisher::PublisherStore* store);

    bool accountSignedIn() const;
    QString accountTitle() const;
    QString accountSecondLine() const;
    static QString publishingHostName();
    // The sign-in button and "Sign Out".
    Q_INVOKABLE void signIn();
    Q_INVOKABLE void signOut();

  signals:
    void accountChanged();

  private:
    QPointer<publisher::PublisherStore> publisher_;
};

}  // namespace velkor::settings::ai
