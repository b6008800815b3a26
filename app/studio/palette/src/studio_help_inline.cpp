/*
 * Turns a short and a long help text supplied by the caller into what a control offers at a given
 * verbosity. Both StudioInlineHelp methods convert the raw verbosity string and pass it to
 * resolve_inline, and they split the result between them: when there is a tooltip the hint comes
 * back empty, and when there is none the long text is the hint.
 */
#include "velkor/studio/palette/studio_help_inline.hpp"

namespace velkor::studio {

namespace StudioHelpCatalog {

QString fxParamHelpID(const QString& key) {
    // Numbered bands share one entry: "band2Freq" and "band5Freq" both give "fx.param.bandFreq". A
    // band key with another ending falls through and keeps its number.
    if (key.startsWith(u"band")) {
        if (key.endsWith(u"Freq")) return QStringLiteral("fx.param.bandFreq");
        if (key.endsWith(u"Gain")) return QStringLiteral("fx.param.bandGain");
        if (key.endsWith(u"Q")) return QStringLiteral("fx.param.bandQ");
    }
    return QStringLiteral("fx.param.") + key;
}

}  // namespace StudioHelpCatalog

StudioHelpResolution resolve_inline(const QString& terse, const QString& teaching,
                                    StudioHelpVerbosity verbosity) {
    switch (verbosity) {
        case StudioHelpVerbosity::teaching:
            return {teaching, teaching};
        case StudioHelpVerbosity::terse:
            return {terse, teaching};
        case StudioHelpVerbosity::off:
            return {std::nullopt, teaching};
    }
    // Reached when the value matches no enumerator; it is then treated like off.
    return {std::nullopt, teaching};
}

QString StudioInlineHelp::tooltip(const QString& terse, const QString& teaching,
                                  const QString& verbosity) const {
    const auto r = resolve_inline(terse, teaching, help_verbosity_from_raw(verbosity));
    return r.tooltip.value_or(QString());
}

QString StudioInlineHelp::hint(const QString& terse, const QString& teaching,
                               const QString& verbosity) const {
    const auto r = resolve_inline(terse, teaching, help_verbosity_from_raw(verbosity));
    // With a tooltip the hint is not attached separately, as for catalogue help.
    return r.tooltip ? QString() : r.accessibilityHint;
}

}  // namespace velkor::studio
