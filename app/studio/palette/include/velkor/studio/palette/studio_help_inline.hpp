#pragma once
// Help beside the catalogue: the help id of an effect parameter, and help
// whose texts the caller gives instead of a catalogue entry, shown by the
// same verbosity rule. From QML: `StudioInlineHelpTip { terse: …; teaching: … }`.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include "velkor/studio/palette/studio_help.hpp"

namespace velkor::studio {

namespace StudioHelpCatalog {
// "fx.param.bandFreq", "fx.param.bandGain" or "fx.param.bandQ" for a key that
// begins with "band" and ends in "Freq", "Gain" or "Q"; else "fx.param." + key.
QString fxParamHelpID(const QString& key);
}  // namespace StudioHelpCatalog

// Given texts at a verbosity, as an entry with those texts would resolve.
StudioHelpResolution resolve_inline(const QString& terse, const QString& teaching,
                                    StudioHelpVerbosity verbosity);

class StudioInlineHelp : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

  public:
    using QObject::QObject;
    // Pass `StudioHelp.verbosity` so the binding follows the setting.
    Q_INVOKABLE QString tooltip(const QString& terse, const QString& teaching,
                                const QString& verbosity) const;
    Q_INVOKABLE QString hint(const QString& terse, const QString& teaching,
                             const QString& verbosity) const;
    Q_INVOKABLE QString fxParamHelpID(const QString& key) const {
        return StudioHelpCatalog::fxParamHelpID(key);
    }
};

}  // namespace velkor::studio
