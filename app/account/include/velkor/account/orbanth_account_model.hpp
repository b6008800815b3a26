#pragma once
// The maker-account sign-in's model. Until sign-in is built it only restores
// what a signed-in session left in the settings; nothing here talks to the
// network or writes. GUI thread only.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velkor::account {

class OrbanthAccountModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool signedIn READ signedIn CONSTANT)
    Q_PROPERTY(QString email READ email CONSTANT)
    Q_PROPERTY(QString tier READ tier CONSTANT)

  public:
    static constexpr const char* kSignedInKey = "vantorel.oc.signedIn";
    static constexpr const char* kEmailKey = "vantorel.oc.email";
    static constexpr const char* kTierKey = "vantorel.oc.tier";

    explicit OrbanthAccountModel(QObject* parent = nullptr);

    bool signedIn() const { return signedIn_; }
    const QString& email() const { return email_; }
    const QString& tier() const { return tier_; }

  private:
    bool signedIn_ = false;
    QString email_;
    QString tier_;
};

}  // namespace velkor::account
