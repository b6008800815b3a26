#include "velkor/account/orbanth_account_model.hpp"

#include "velkor/foundation/user_defaults.hpp"

namespace velkor::account {

OrbanthAccountModel::OrbanthAccountModel(QObject* parent) : QObject(parent) {
    const auto& d = foundation::app_defaults();
    signedIn_ = d.boolValue(QString::fromLatin1(kSignedInKey));
    email_ = d.stringValue(QString::fromLatin1(kEmailKey)).value_or(QString());
    tier_ = d.stringValue(QString::fromLatin1(kTierKey)).value_or(QString());
}

}  // namespace velkor::account
