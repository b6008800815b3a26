/*
 * Checks that an unreadable file is copied, not moved, to a name carrying the UTC time, and that a
 * copy already there stays as it was. Real files in a temporary folder are compared byte for byte.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include "velkor/foundation/set_aside.hpp"

using velkor::foundation::setAsideUnreadable;

namespace set_aside_test {

// A file that cannot be opened reads as empty, so comparing with non-empty bytes also proves that
// it exists.
QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(SetAsideUnreadable, CopiesTheBytesBesideTheFileUnderTheUtcStampAndNeverReplaces) {
    QTemporaryDir dir;
    const QString path = dir.filePath("library.json");
    const QByteArray bytes("{\"from\":\"a newer version\"}\n\x01\x02");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // 15:25:30 at UTC+1 is 14:25:30 UTC.
    const QDateTime at(QDate(2025, 3, 7), QTime(15, 25, 30), QTimeZone(3600));
    auto kept = setAsideUnreadable(path, at);
    ASSERT_TRUE(kept.has_value()) << kept.error().toStdString();
    EXPECT_EQ(*kept, dir.filePath("library.json.unreadable-20250307-142530"));
    EXPECT_EQ(contentOf(*kept), bytes);
    EXPECT_EQ(contentOf(path), bytes);

    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // New content makes an overwrite visible: the same time gives the same name, so replacing
        // the copy would leave "other" in it.
        f.write("other");
    }
    auto again = setAsideUnreadable(path, at);
    ASSERT_FALSE(again.has_value());
    EXPECT_TRUE(again.error().contains("library.json.unreadable-20250307-142530"))
        << again.error().toStdString();
    EXPECT_EQ(contentOf(*kept), bytes);
    EXPECT_FALSE(setAsideUnreadable(dir.filePath("missing.json"), at).has_value());
}

}  // namespace set_aside_test
