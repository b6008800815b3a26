#pragma once
// The date and time texts every view shows, in the user's locale: one
// function over the styles the interface names, so a row, a sheet and a
// message all read a moment the same way.

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace velkor::foundation {

// omitted: no date; short_: the locale's numeric date (12/14/26); medium and
// abbreviated: the abbreviated month with day and year (Dec 14, 2026); long_:
// the month written out (December 14, 2026); monthDay: the abbreviated month
// and the day without the year (Dec 14). The weekday is never shown.
enum class DateStyle { omitted, short_, medium, abbreviated, long_, monthDay };
// omitted: no time; short_: hours and minutes (3:07 PM, 15:07).
enum class TimeStyle { omitted, short_ };

// `moment` in local time; the date and the time joined by ", ". Both
// omitted, or an invalid moment, give an empty text.
QString dateText(const QDateTime& moment, DateStyle date, TimeStyle time,
                 const QLocale& locale = QLocale::system());

// The time alone in the short style: a message's time.
inline QString shortTimeText(const QDateTime& moment, const QLocale& locale = QLocale::system()) {
    return dateText(moment, DateStyle::omitted, TimeStyle::short_, locale);
}

}  // namespace velkor::foundation
