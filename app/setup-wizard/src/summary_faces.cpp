/*
 * Turns the wizard's state and a site name into display data: the welcome features, the account
 * texts and the completion summary. The row builders return typed rows in display order, and the
 * two list functions pass those rows through one shared conversion so that Qt views can read them
 * as variants. No state is kept here between calls, so a caller has to ask again after a sign-in,
 * an install or a settings change.
 */
#include "velkor/setup_wizard/summary_faces.hpp"

#include "velkor/publisher/account_display_name.hpp"

namespace velkor::setup_wizard {

namespace {
// Row must be a type that QVariant::fromValue accepts. The order of the rows is kept, and an empty
// vector gives an empty list.
template <class Row>
QVariantList asList(const std::vector<Row>& rows) {
    QVariantList out;
    // The cast is needed because std::vector counts in an unsigned type and Qt's lists in the
    // signed qsizetype.
    out.reserve(static_cast<qsizetype>(rows.size()));
    for (const auto& r : rows)
        out.push_back(QVariant::fromValue(r));
    return out;
}
}  // namespace

// Puts one space between the parts, so callers pass them without edge spaces. An empty last part
// adds nothing, which avoids a trailing space: "Publishing to", "X" and "" give "Publishing to X".
QString withSite(const QString& before, const QString& site, const QString& after) {
    QString out = before + u' ' + site;
    if (!after.isEmpty()) out += u' ' + after;
    return out;
}

std::vector<FeatureRow> welcomeFeatureRows(const QString& site) {
    return {
        {QStringLiteral("person.crop.circle"),
         withSite(QStringLiteral("Sign in to publish on"), site, QStringLiteral("(optional)"))},
        {QStringLiteral("cpu"), QStringLiteral("Install ACE-Step music generation engine")},
        {QStringLiteral("brain"), QStringLiteral("Configure AI language model")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("Start creating music!")},
    };
}

QVariantList featureRowList(const QString& site) {
    return asList(welcomeFeatureRows(site));
}

AccountFaces accountFaces(bool signedIn, const std::optional<std::string>& name,
                          const std::optional<std::string>& email, const QString& site) {
    AccountFaces f;
    f.explanation = withSite(QStringLiteral("Publishing to"), site,
                             QStringLiteral("requires signing in with your Orbanth Commander "
                                            "account. You can also do this later from Settings "
                                            "or the Publisher tab."));
    f.signedIn = signedIn;
    // When signed out, signedInText keeps its default and neither name nor email is read.
    if (signedIn)
        f.signedInText = QStringLiteral("Signed in as ") +
                         QString::fromStdString(publisher::accountDisplayName(name, email));
    return f;
}

// All four rows carry the same icon, so only the caption and the role tell the states apart. A
// missing sign-in or copilot is an "accent", as both can wait, while a missing engine is a
// "warning". The LLM row has no unfinished state: any provider but mlxLocal reads as "Cloud
// Provider".
std::vector<CompletionRow> completionRows(const CompletionState& s, const QString& site) {
    const QString icon = QStringLiteral("checkmark.circle.fill");
    const QString good = QStringLiteral("success");
    const QString accent = QStringLiteral("accent");
    return {
        {icon, site + QStringLiteral(" Account"),
         s.signedIn ? QStringLiteral("Signed in")
                    : QStringLiteral("Not signed in \u2014 publish later after signing in"),
         s.signedIn ? good : accent},
        {icon, QStringLiteral("ACE-Step Installed"),
         s.aceStepDetected ? QStringLiteral("Ready") : QStringLiteral("Needs setup"),
         s.aceStepDetected ? good : QStringLiteral("warning")},
        {icon, QStringLiteral("LLM Configured"),
         s.provider == ai_settings::LLMProvider::mlxLocal ? QStringLiteral("Local MLX")
                                                          : QStringLiteral("Cloud Provider"),
         good},
        {icon, QStringLiteral("Studio Copilot"),
         s.copilotConfigured ? QStringLiteral("Connected") : QStringLiteral("Set up later"),
         s.copilotConfigured ? good : accent},
    };
}

QVariantList completionRowList(const CompletionState& state, const QString& site) {
    return asList(completionRows(state, site));
}

}  // namespace velkor::setup_wizard
