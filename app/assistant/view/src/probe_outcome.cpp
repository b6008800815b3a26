/*
 * Flattens a probe outcome into a map, testing for absence first, then success, then failure.
 */
#include "velkor/assistant/view/probe_outcome.hpp"

#include <QString>
#include <QVariant>

namespace velkor::assistant::view {

QVariantMap probeOutcomeMap(const std::optional<VantorelProbeOutcome>& o) {
    if (!o) return {};
    if (o->ok()) return {{"ok", true}, {"summary", QString::fromStdString(*o->summary())}};
    // Relies on every outcome that is not ok carrying a diagnostic.
    const auto* d = o->diagnostic();
    // `detail` stays present as a key, with an invalid QVariant when there is no text.
    return {{"ok", false},
            {"headline", QString::fromStdString(d->headline)},
            {"guidance", QString::fromStdString(d->guidance)},
            {"detail", d->detail ? QVariant(QString::fromStdString(*d->detail)) : QVariant()}};
}

}  // namespace velkor::assistant::view
