#pragma once
// The in-app help: the catalogue of help entries by help id, the verbosity
// setting that decides what a control shows, and the QML face of both.
//
// From QML (import Velkor.Studio.Palette), put one element inside a control:
//
//     Button {
//         text: "Play"
//         StudioHelpTip { helpId: "transport.play" }
//     }
//
// `StudioHelpTip` fills its parent, shows the entry's teaching or terse text as
// the hover tooltip by the verbosity setting, and with verbosity "off" shows no
// tooltip and gives the teaching text to the parent as its accessibility
// description (the hint). An id the catalogue lacks attaches nothing.
// Properties: `helpId`, `active` (false hides the tooltip for now, as during a
// drag), `describesParent` (false leaves the parent's Accessible.description
// alone; read `hint` instead). A help id that follows the control's state is a
// plain binding: `helpId: playing ? "transport.pause" : "transport.play"`.
//
// The toolbar's help menu is `StudioHelpMenu {}`; the singleton `StudioHelp`
// gives `verbosity` (read and write), `tooltip(id, verbosity)` and
// `hint(id, verbosity)` for controls that attach help their own way.
//
// From C++ presenters: `StudioHelpCatalog::entry`, `StudioHelpCatalog::resolve`
// and `StudioHelp::shared().resolution(id)`.

#include <QtQml/qqmlregistration.h>
#include <QHash>
#include <QObject>
#include <QString>

#include <optional>
#include <span>

#include "velkor/foundation/user_defaults.hpp"

class QQmlEngine;
class QJSEngine;

namespace velkor::studio {

// One row of the catalogue. `control` names the control's face; the help
// views do not display it.
struct StudioHelpEntry {
    QString id;
    QString control;
    QString terse;
    QString teaching;
    bool operator==(const StudioHelpEntry&) const = default;
};

enum class StudioHelpVerbosity { teaching, terse, off };

inline constexpr const char* kHelpVerbosityKey = "studio.helpVerbosity.v1";

QString raw_value(StudioHelpVerbosity v);
// None of the three raw values (also absent or empty) reads as teaching.
StudioHelpVerbosity help_verbosity_from_raw(const std::optional<QString>& raw);
// "Explain everything", "Just the names", "No tooltips".
QString display_title(StudioHelpVerbosity v);
// The help menu's line that describes the verbosity.
QString verbosity_line(StudioHelpVerbosity v);
// The stored setting as read through the defaults seam; the stored text is never rewritten.
StudioHelpVerbosity stored_help_verbosity(const foundation::UserDefaults& defaults);

// What one control shows: the hover text, if any, and the accessibility hint.
struct StudioHelpResolution {
    std::optional<QString> tooltip;
    QString accessibilityHint;
    bool operator==(const StudioHelpResolution&) const = default;
};

namespace StudioHelpCatalog {
// The sixteen groups, in catalogue order.
std::span<const StudioHelpEntry> toolbar();
std::span<const StudioHelpEntry> transport();
std::span<const StudioHelpEntry> pianoRoll();
std::span<const StudioHelpEntry> trackHeader();
std::span<const StudioHelpEntry> mixer();
// The typed number field and its step arrows ("control.").
std::span<const StudioHelpEntry> typedValueEntries();
std::span<const StudioHelpEntry> routing();
std::span<const StudioHelpEntry> fxParams();
std::span<const StudioHelpEntry> palette();
std::span<const StudioHelpEntry> inspector();
std::span<const StudioHelpEntry> record();
// The side browser ("browser.") and the sounds library ("sounds.").
std::span<const StudioHelpEntry> browser();
std::span<const StudioHelpEntry> layout();
std::span<const StudioHelpEntry> settings();
std::span<const StudioHelpEntry> instrument();
std::span<const StudioHelpEntry> stems();
// The groups concatenated in that order.
std::span<const StudioHelpEntry> entries();
// Exact, case-sensitive lookup; null when the catalogue has no such id.
const StudioHelpEntry* entry(const QString& id);
// Teaching: tooltip and hint the teaching text; terse: tooltip the terse text;
// off: no tooltip. None for an id the catalogue lacks.
std::optional<StudioHelpResolution> resolve(const QString& id, StudioHelpVerbosity verbosity);
// Id to row index. On a repeated id returns an empty index and names the id
// in `repeated`; the catalogue's own tables stop the process with that name.
QHash<QString, size_t> build_index(std::span<const StudioHelpEntry> rows, QString* repeated);
}  // namespace StudioHelpCatalog

// The verbosity setting as an observable value, for QML and presenters. Every
// change made through it reaches every control that shows help at once.
class StudioHelp final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The raw value in effect: "teaching", "terse" or "off". Writing stores it.
    Q_PROPERTY(QString verbosity READ verbosity WRITE setVerbosity NOTIFY verbosityChanged FINAL)
    Q_PROPERTY(QString verbosityTitle READ verbosityTitle NOTIFY verbosityChanged FINAL)
    Q_PROPERTY(QString verbosityLine READ verbosityLine NOTIFY verbosityChanged FINAL)
    // The help menu's own tooltip, shown at every verbosity.
    Q_PROPERTY(QString menuTooltip READ menuTooltip CONSTANT FINAL)

  public:
    // Over given defaults (tests); null means the process-wide store.
    explicit StudioHelp(foundation::UserDefaults* defaults, QObject* parent = nullptr);
    static StudioHelp& shared();
    static StudioHelp* create(QQmlEngine*, QJSEngine*);

    StudioHelpVerbosity current() const;
    QString verbosity() const { return raw_value(current()); }
    // Only the three raw values are stored; anything else is ignored.
    void setVerbosity(const QString& raw);
    QString verbosityTitle() const { return display_title(current()); }
    QString verbosityLine() const { return verbosity_line(current()); }
    QString menuTooltip() const;

    // At the current verbosity.
    std::optional<StudioHelpResolution> resolution(const QString& id) const {
        return StudioHelpCatalog::resolve(id, current());
    }

    // For QML bindings: pass `StudioHelp.verbosity` so the binding follows it.
    // Empty when nothing is to be shown.
    Q_INVOKABLE QString tooltip(const QString& id, const QString& verbosity) const;
    // The hint attached apart from a tooltip: the teaching text at "off" only.
    Q_INVOKABLE QString hint(const QString& id, const QString& verbosity) const;
    Q_INVOKABLE bool has(const QString& id) const { return StudioHelpCatalog::entry(id); }

  signals:
    void verbosityChanged();

  private:
    foundation::UserDefaults& defaults() const {
        return defaults_ ? *defaults_ : foundation::app_defaults();
    }
    foundation::UserDefaults* defaults_;
};

}  // namespace velkor::studio
