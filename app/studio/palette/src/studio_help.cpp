/*
 * Turns the stored help verbosity into text and back, and answers requests for the tooltip or hint
 * of a help id. The setting lives in the user defaults as a raw string and is read afresh by
 * current(), so StudioHelp keeps no copy of it; setVerbosity writes it and signals a change.
 * tooltip and hint take the verbosity as an argument and hand it through help_verbosity_from_raw
 * to StudioHelpCatalog::resolve, so a QML binding that passes the setting in is worked out again
 * when the setting changes.
 */
#include "velkor/studio/palette/studio_help.hpp"

#include <QQmlEngine>

namespace velkor::studio {

QString raw_value(StudioHelpVerbosity v) {
    switch (v) {
        case StudioHelpVerbosity::teaching:
            return QStringLiteral("teaching");
        case StudioHelpVerbosity::terse:
            return QStringLiteral("terse");
        case StudioHelpVerbosity::off:
            return QStringLiteral("off");
    }
    return QStringLiteral("teaching");
}

// Nothing stored, or an unknown word such as "loud", counts as teaching.
StudioHelpVerbosity help_verbosity_from_raw(const std::optional<QString>& raw) {
    if (raw == QStringLiteral("terse")) return StudioHelpVerbosity::terse;
    if (raw == QStringLiteral("off")) return StudioHelpVerbosity::off;
    return StudioHelpVerbosity::teaching;
}

QString display_title(StudioHelpVerbosity v) {
    switch (v) {
        case StudioHelpVerbosity::teaching:
            return QStringLiteral("Explain everything");
        case StudioHelpVerbosity::terse:
            return QStringLiteral("Just the names");
        case StudioHelpVerbosity::off:
            return QStringLiteral("No tooltips");
    }
    return {};
}

QString verbosity_line(StudioHelpVerbosity v) {
    switch (v) {
        case StudioHelpVerbosity::teaching:
            return QStringLiteral("Hovering a control tells you what it does.");
        case StudioHelpVerbosity::terse:
            return QStringLiteral("Hovering a control tells you its name only.");
        case StudioHelpVerbosity::off:
            return QStringLiteral(
                "Nothing appears on hover. A screen reader still describes every control.");
    }
    return {};
}

StudioHelpVerbosity stored_help_verbosity(const foundation::UserDefaults& defaults) {
    return help_verbosity_from_raw(defaults.stringValue(QString::fromLatin1(kHelpVerbosityKey)));
}

StudioHelp::StudioHelp(foundation::UserDefaults* defaults, QObject* parent)
    : QObject(parent), defaults_(defaults) {}

StudioHelp& StudioHelp::shared() {
    static StudioHelp* help = new StudioHelp(nullptr);  // lives for the process
    return *help;
}

StudioHelp* StudioHelp::create(QQmlEngine*, QJSEngine*) {
    // Ownership is set before the pointer is handed over, so that the QML engine does not delete
    // the object that C++ keeps for the whole process.
    QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
    return &shared();
}

StudioHelpVerbosity StudioHelp::current() const {
    return stored_help_verbosity(defaults());
}

void StudioHelp::setVerbosity(const QString& raw) {
    // Reading forgives an unknown word, but writing refuses it and leaves the stored one alone.
    if (raw != QStringLiteral("teaching") && raw != QStringLiteral("terse") &&
        raw != QStringLiteral("off"))
        return;
    const std::optional<QString> before =
        defaults().stringValue(QString::fromLatin1(kHelpVerbosityKey));
    if (before == raw) return;
    const StudioHelpVerbosity shownBefore = current();
    defaults().setValue(QString::fromLatin1(kHelpVerbosityKey), raw);
    // Compared by meaning, not by raw text: storing "teaching" where nothing was stored is written
    // but emits nothing, since both read as teaching.
    if (current() != shownBefore) emit verbosityChanged();
}

QString StudioHelp::menuTooltip() const {
    const StudioHelpEntry* e = StudioHelpCatalog::entry(QStringLiteral("toolbar.help"));
    return e ? e->teaching : QString();
}

QString StudioHelp::tooltip(const QString& id, const QString& verbosity) const {
    const auto r = StudioHelpCatalog::resolve(id, help_verbosity_from_raw(verbosity));
    return r && r->tooltip ? *r->tooltip : QString();
}

QString StudioHelp::hint(const QString& id, const QString& verbosity) const {
    const auto r = StudioHelpCatalog::resolve(id, help_verbosity_from_raw(verbosity));
    // With a tooltip the hint is not attached separately.
    return r && !r->tooltip ? r->accessibilityHint : QString();
}

}  // namespace velkor::studio
