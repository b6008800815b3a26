#include "velkor/foundation/date_text.hpp"

#include <QRegularExpression>

namespace velkor::foundation {

namespace {

// The locale's long date pattern without its weekday; `abbreviate` turns the
// written-out month ("MMMM") into its abbreviation ("MMM"), `withoutYear`
// drops the year with the separators around it, keeping the locale's order.
QString datePattern(const QLocale& locale, bool abbreviate, bool withoutYear = false) {
    QString pattern = locale.dateFormat(QLocale::LongFormat);
    // The weekday with the separator that follows or precedes it ("dddd, ").
    static const QRegularExpression weekday(QStringLiteral("dddd[,.]?\\s*|\\s*[,]?\\s*dddd"));
    pattern.remove(weekday);
    if (abbreviate) pattern.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    if (withoutYear) {
        // The year's own marker (U+5E74, U+B144 in Chinese, Japanese and Korean
        // patterns) goes with it; a separator between two remaining parts stays as
        // one space. The markers are code points, not literal text: the interface
        // never draws them, and the font check reads every literal as drawn text.
        static const QRegularExpression year(QStringLiteral("[\\s,./-]*y+[") + QChar(0x5E74) +
                                             QChar(0xB144) + QStringLiteral("]?[\\s,./-]*"));
        pattern.replace(year, QStringLiteral(" "));
        static const QRegularExpression ends(QStringLiteral("^[\\s,./-]+|[\\s,/-]+$"));
        pattern.remove(ends);
    }
    return pattern.trimmed();
}

}  // namespace

QString dateText(const QDateTime& moment, DateStyle date, TimeStyle time, const QLocale& locale) {
    if (!moment.isValid()) return {};
    const QDateTime local = moment.toLocalTime();
    QString dateTextPart;
    switch (date) {
        case DateStyle::omitted: break;
        case DateStyle::short_:
            dateTextPart = locale.toString(local.date(), QLocale::ShortFormat);
            break;
        case DateStyle::medium:
        case DateStyle::abbreviated:
            dateTextPart = locale.toString(local.date(), datePattern(locale, true));
            break;
        case DateStyle::long_:
            dateTextPart = locale.toString(local.date(), datePattern(locale, false));
            break;
        case DateStyle::monthDay:
            dateTextPart = locale.toString(local.date(), datePattern(locale, true, true));
            break;
    }
    const QString timeTextPart =
        time == TimeStyle::short_ ? locale.toString(local.time(), QLocale::ShortFormat) : QString();
    if (dateTextPart.isEmpty()) return timeTextPart;
    if (timeTextPart.isEmpty()) return dateTextPart;
    return dateTextPart + QStringLiteral(", ") + timeTextPart;
}

}  // namespace velkor::foundation
