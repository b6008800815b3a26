#pragma once
// The welcome, account and completion pages as they read: the welcome page's
// feature rows, the account page's signed-in box or button, and the summary's
// four rows, from the wizard's state, the publisher store's account and the
// site name. Colours are named by role ("accent", "success", "warning").
// Plain values, no Qt Quick.

#include <QtQml/qqmlregistration.h>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <optional>
#include <string>
#include <vector>

#include "velkor/ai_settings/llm_provider.hpp"

namespace velkor::setup_wizard {

struct FeatureRow {
    Q_GADGET
    QML_VALUE_TYPE(featureRow)
    Q_PROPERTY(QString icon MEMBER icon FINAL)
    Q_PROPERTY(QString text MEMBER text FINAL)
  public:
    QString icon, text;
    bool operator==(const FeatureRow&) const = default;
};

struct CompletionRow {
    Q_GADGET
    QML_VALUE_TYPE(completionRow)
    Q_PROPERTY(QString icon MEMBER icon FINAL)
    Q_PROPERTY(QString title MEMBER title FINAL)
    Q_PROPERTY(QString detail MEMBER detail FINAL)
    Q_PROPERTY(QString role MEMBER role FINAL)
  public:
    QString icon, title, detail, role;
    bool operator==(const CompletionRow&) const = default;
};

struct AccountFaces {
    Q_GADGET
    QML_VALUE_TYPE(accountFaces)
    Q_PROPERTY(QString explanation MEMBER explanation FINAL)
    Q_PROPERTY(bool signedIn MEMBER signedIn FINAL)
    Q_PROPERTY(QString signedInText MEMBER signedInText FINAL)
  public:
    QString explanation;
    bool signedIn = false;
    QString signedInText;  // empty unless signed in
    bool operator==(const AccountFaces&) const = default;
};

// Texts that insert the site name join with single spaces.
QString withSite(const QString& before, const QString& site, const QString& after = {});

std::vector<FeatureRow> welcomeFeatureRows(const QString& site);
QVariantList featureRowList(const QString& site);

AccountFaces accountFaces(bool signedIn, const std::optional<std::string>& name,
                          const std::optional<std::string>& email, const QString& site);

struct CompletionState {
    bool signedIn = false;
    bool aceStepDetected = false;
    ai_settings::LLMProvider provider = ai_settings::LLMProvider::mlxLocal;
    bool copilotConfigured = false;  // the stored endpoint and model
};
std::vector<CompletionRow> completionRows(const CompletionState& state, const QString& site);
QVariantList completionRowList(const CompletionState& state, const QString& site);

}  // namespace velkor::setup_wizard
