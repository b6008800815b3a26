// The date texts in two locales, every style the interface names.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include "velkor/foundation/date_text.hpp"

namespace velkor::foundation {
namespace {

TEST(DateText, EveryStyleInTwoLocales) {
    const QDateTime afternoon(QDate(2026, 12, 14), QTime(15, 7, 42));
    const QDateTime morning(QDate(2026, 3, 5), QTime(9, 4));
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    const QLocale ja(QLocale::Japanese, QLocale::Japan);
    struct Case {
        QDateTime moment;
        QLocale locale;
        DateStyle date;
        TimeStyle time;
        QString expected;
    };
    const Case cases[] = {
        {afternoon, us, DateStyle::omitted, TimeStyle::short_, "3:07 PM"},
        {morning, us, DateStyle::omitted, TimeStyle::short_, "9:04 AM"},
        {afternoon, de, DateStyle::omitted, TimeStyle::short_, "15:07"},
        {afternoon, us, DateStyle::medium, TimeStyle::omitted, "Dec 14, 2026"},
        {afternoon, us, DateStyle::abbreviated, TimeStyle::short_, "Dec 14, 2026, 3:07 PM"},
        {afternoon, de, DateStyle::medium, TimeStyle::omitted, "14. Dez. 2026"},
        {afternoon, us, DateStyle::long_, TimeStyle::short_, "December 14, 2026, 3:07 PM"},
        {morning, de, DateStyle::long_, TimeStyle::omitted, "5. März 2026"},
        {morning, us, DateStyle::short_, TimeStyle::omitted, us.toString(morning.date(), QLocale::ShortFormat)},
        // The month and day without the year, in the locale's order.
        {morning, us, DateStyle::monthDay, TimeStyle::short_, "Mar 5, 9:04 AM"},
        {afternoon, us, DateStyle::monthDay, TimeStyle::short_, "Dec 14, 3:07 PM"},
        {afternoon, de, DateStyle::monthDay, TimeStyle::short_, "14. Dez., 15:07"},
        {morning, ja, DateStyle::monthDay, TimeStyle::omitted, "3月5日"},
        {afternoon, us, DateStyle::omitted, TimeStyle::omitted, ""},
        {QDateTime(), us, DateStyle::medium, TimeStyle::short_, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dateText(c.moment, c.date, c.time, c.locale), c.expected)
            << c.expected.toStdString() << " " << c.locale.name().toStdString();
}

TEST(DateText, OneMomentInAnyZoneReadsTheSame) {
    // 23:30 UTC and 00:30 the next day at UTC+1 are one moment: both are shown
    // in the local zone, so they read alike (and the date moves with the time).
    const QDateTime utc(QDate(2026, 12, 14), QTime(23, 30), QTimeZone::utc());
    const QDateTime plusOne(QDate(2026, 12, 15), QTime(0, 30), QTimeZone(3600));
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(shortTimeText(utc, us), shortTimeText(plusOne, us));
    EXPECT_EQ(dateText(utc, DateStyle::medium, TimeStyle::short_, us),
              dateText(plusOne, DateStyle::medium, TimeStyle::short_, us));
}

}  // namespace
}  // namespace velkor::foundation
