/*
 * Words the warnings about project recovery, silent note previews and a project that could not be
 * opened, and decides when the first two appear. Functions that only build text are kept apart
 * from the shared reporters, which remember what was shown and pass the text to the toast manager.
 * The recovery reporter speaks at most once; the preview reporter limits repeats by time.
 */
#include "velkor/studio/window/notices.hpp"

#include <QKeySequence>

namespace velkor::studio {

// Uses the platform's own notation, such as Ctrl+S on Windows.
QString save_shortcut_text() {
    return QKeySequence(QKeySequence::Save).toString(QKeySequence::NativeText);
}

// The first matching case wins, so dropped lines outrank every other finding and a torn tail is
// mentioned only when nothing else applies.
std::optional<QString> StudioProjectRecovery::notice(const StudioProjectRecoveryFacts& f) {
    const int64_t r = f.commandsRecovered;
    const int64_t c = f.corruptLinesDropped;
    const QString rs = QString::number(static_cast<qlonglong>(r));
    // One change recovered and two lines dropped reads "1 change was recovered and 2 were lost."
    if (c >= 1) {
        QString t = QStringLiteral("Part of this project's saved history was damaged. ");
        t += rs + (r == 1 ? QStringLiteral(" change was") : QStringLiteral(" changes were"));
        t += QStringLiteral(" recovered and ");
        t += QString::number(static_cast<qlonglong>(c)) +
             (c == 1 ? QStringLiteral(" was") : QStringLiteral(" were")) +
             QStringLiteral(" lost. ");
        t += QStringLiteral("Check the song before you carry on.");
        if (f.quarantinedJournal)
            t += QStringLiteral(" The damaged file was kept alongside the project.");
        return t;
    }
    if (f.checkpointAheadOfJournal)
        return QStringLiteral(
            "This project's saved history is shorter than its project file, so some recent work "
            "may be missing. Check the song before you carry on.");
    if (f.replayedFromJournal || f.checkpointMissing)
        return QStringLiteral("This project was rebuilt from its saved history \u2014 ") + rs +
               (r == 1 ? QStringLiteral(" change") : QStringLiteral(" changes")) +
               QStringLiteral(" recovered, nothing lost. Press ") + save_shortcut_text() +
               QStringLiteral(" to write a fresh copy.");
    if (f.tornTailDropped >= 1)
        return QStringLiteral(
            "The app closed unexpectedly last time, so the very last thing you did may not have "
            "been saved. Everything before it is here.");
    return std::nullopt;
}

StudioProjectRecoveryReporter& StudioProjectRecoveryReporter::shared() {
    static StudioProjectRecoveryReporter r;
    return r;
}

void StudioProjectRecoveryReporter::showIfNeeded(
    const std::optional<StudioProjectRecoveryFacts>& facts, foundation::ToastManager& toasts) {
    // Missing facts do not use up the single report, so a later call that has them can still
    // speak.
    if (reported || !facts) return;
    const std::optional<QString> text = StudioProjectRecovery::notice(*facts);
    // Set even when there is nothing to say; facts passed afterwards are ignored.
    reported = true;
    if (text) toasts.show(*text, foundation::ToastStyle::Warning, 5);
}

QString StudioSilentPreview::message(const QString& reason) {
    const QString r = reason.trimmed();
    QString t = QStringLiteral("No sound \u2014 ") + r + QStringLiteral(".");
    // The hint depends on this phrase occurring in the reason, in any letter case, so rewording
    // the reason would drop it.
    if (r.contains(QStringLiteral("add an instrument"), Qt::CaseInsensitive))
        t += QStringLiteral(" Press + Instrument on the track header to add one.");
    return t;
}

StudioSilentPreviewReporter& StudioSilentPreviewReporter::shared() {
    static StudioSilentPreviewReporter r;
    return r;
}

void StudioSilentPreviewReporter::report(const StudioNotePreviewOutcome& outcome,
                                         StudioNoteAuditionGate gate, double now,
                                         foundation::ToastManager& toasts) {
    if (outcome.audible) {
        // An audible note clears the history, so the next silent one is reported without waiting.
        state = {};
        return;
    }
    if (gate == StudioNoteAuditionGate::off || !outcome.reason) return;
    const QString reason = QString::fromStdString(*outcome.reason).trimmed();
    // Without a reason the message would have nothing after its dash.
    if (reason.isEmpty()) return;
    if (state.lastShownAt) {
        const double elapsed = now - *state.lastShownAt;
        // After a toast at time 100, another reason is dropped at 103 and shown at 106, while the
        // same reason is dropped until 120. Dropped reports leave the state alone, so both waits
        // run from the last toast shown. Times are in the unit of the caller's clock.
        if (elapsed < 5) return;
        if (state.lastReason == reason && elapsed < 20) return;
    }
    state.lastReason = reason;
    state.lastShownAt = now;
    toasts.show(StudioSilentPreview::message(reason), foundation::ToastStyle::Warning, 5);
}

QString engine_fallback_notice(const std::string& reason) {
    return QStringLiteral(
               "Your project could not be opened, so the Studio is showing a sample project "
               "instead \u2014 nothing here is yours, and changes will not be saved. (") +
           QString::fromStdString(reason) + QStringLiteral(")");
}

}  // namespace velkor::studio
