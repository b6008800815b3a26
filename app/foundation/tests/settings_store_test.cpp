#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "velkor/foundation/log_line.hpp"
#include "velkor/foundation/user_defaults.hpp"

using namespace velkor::foundation;

namespace {

// Holds the store's writer inside its first write until opened, as a disk
// that takes its time would.
struct WriterGate {
    std::mutex lock;
    std::condition_variable moved;
    bool entered = false;
    bool open = false;
    std::vector<std::size_t> writes;  // changes each write carried

    void install(SettingsDefaults& store) {
        store.setBeforeWrite([this](std::size_t changes) {
            std::unique_lock l(lock);
            writes.push_back(changes);
            entered = true;
            moved.notify_all();
            moved.wait(l, [&] { return open; });
        });
    }
    void waitEntered() {
        std::unique_lock l(lock);
        moved.wait(l, [&] { return entered; });
    }
    // One change made and its write held on the disk.
    void holdFirstWrite(SettingsDefaults& store, const QString& key, const QVariant& value) {
        install(store);
        store.setValue(key, value);
        waitEntered();
    }
    void release() {
        {
            std::lock_guard l(lock);
            open = true;
        }
        moved.notify_all();
    }
};

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no file>");
}

}  // namespace

// A change reads back at once, while the file is still being written; once
// the store is gone the file holds the last change of every key, removals
// taking their subkeys, as a plain QSettings reads it.
TEST(SettingsStore, ChangesReadAtOnceAndTheFileEndsWithTheLastOfEach) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath("s.ini");
    WriterGate gate;
    {
        SettingsDefaults d(path);
        gate.holdFirstWrite(d, "a", 1);
        // The writer is held inside its write: every read below is the copy's.
        d.setValue("a", 2);
        EXPECT_EQ(d.intValue("a"), 2);
        d.setValue("b", "x");
        d.remove("b");
        EXPECT_FALSE(d.contains("b"));
        d.setValue("b", "y");
        d.setValue("g/k1", 1);
        d.setValue("g/k2", 2);
        d.remove("g");
        EXPECT_FALSE(d.contains("g/k1"));
        d.setValue("g/k3", 3);
        d.setValue("gone", true);
        d.remove("gone");
        EXPECT_EQ(d.stringValue("b"), "y");
        EXPECT_EQ(d.intValue("g/k3"), 3);
        EXPECT_EQ(fileBytes(path), QByteArray("<no file>"));
        gate.release();
    }
    QSettings plain(path, QSettings::IniFormat);
    EXPECT_EQ(plain.allKeys(), (QStringList{"a", "b", "g/k3"}));
    EXPECT_EQ(plain.value("a").toInt(), 2);
    EXPECT_EQ(plain.value("b").toString(), "y");
    EXPECT_EQ(plain.value("g/k3").toInt(), 3);
}

// 1,000 changes made while one write is on the disk go out in one more write.
TEST(SettingsStore, ABurstMadeDuringAWriteIsOneWrite) {
    QTemporaryDir tmp;
    const QString path = tmp.filePath("s.ini");
    WriterGate gate;
    {
        SettingsDefaults d(path);
        gate.holdFirstWrite(d, "k0", 0);
        for (int i = 1; i < 1000; ++i)
            d.setValue(QStringLiteral("k%1").arg(i % 100), i);
        gate.release();
        d.sync();
        EXPECT_EQ(d.writes(), 2u);
        std::lock_guard l(gate.lock);
        EXPECT_EQ(gate.writes, (std::vector<std::size_t>{1, 999}));
    }
    QSettings plain(path, QSettings::IniFormat);
    ASSERT_EQ(plain.allKeys().size(), 100);
    for (int k = 0; k < 100; ++k)
        EXPECT_EQ(plain.value(QStringLiteral("k%1").arg(k)).toInt(), 900 + k) << k;
}

// Every kind of value the studio keeps is written in QSettings's own text,
// byte for byte, and a file written by QSettings (a person's existing
// settings) loads with the values QSettings reads from it.
TEST(SettingsStore, ValuesAreWrittenAndReadAsQSettingsDoes) {
    const std::vector<std::pair<QString, QVariant>> values = {
        {"flag", true},
        {"off", false},
        {"zoom", 5},
        {"negative", -12},
        {"time", 1.7e9 + 0.25},
        {"third", 1.0 / 3.0},
        {"names", QStringList{"one", "two, three", ""}},
        {"bytes", QByteArray("\x00\x01{\"k\":1}\xff", 11)},
        {"text", QString::fromUtf8("caf\u00e9 = \"quoted\"; semi")},
        {"empty", QString()},
        {"group/inner key", 7},
    };
    QTemporaryDir tmp;
    const QString ours = tmp.filePath("ours.ini");
    const QString theirs = tmp.filePath("theirs.ini");
    {
        SettingsDefaults d(ours);
        for (const auto& [k, v] : values) d.setValue(k, v);
    }
    {
        QSettings plain(theirs, QSettings::IniFormat);
        for (const auto& [k, v] : values) plain.setValue(k, v);
    }
    EXPECT_EQ(fileBytes(ours), fileBytes(theirs));

    SettingsDefaults reopened(theirs);
    const QSettings plain(theirs, QSettings::IniFormat);
    for (const auto& [k, v] : values) EXPECT_EQ(reopened.value(k), plain.value(k)) << k.toStdString();
    EXPECT_TRUE(reopened.boolValue("flag"));
    EXPECT_FALSE(reopened.boolValue("off", true));
    EXPECT_EQ(reopened.intValue("negative"), -12);
    EXPECT_DOUBLE_EQ(reopened.doubleValue("third"), 1.0 / 3.0);
    EXPECT_EQ(reopened.value("names").toStringList(), (QStringList{"one", "two, three", ""}));
    EXPECT_EQ(reopened.value("bytes").toByteArray(), QByteArray("\x00\x01{\"k\":1}\xff", 11));

    // As written by an earlier run, never opened in this process.
    const QString earlier = tmp.filePath("earlier.ini");
    {
        QFile f(earlier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[General]\nflag=true\nzoom=5\ntime=1700000000.25\nnames=a, b\n"
                "bytes=@ByteArray(\\0\\x1z)\ntext=caf\\xe9\n\n[group]\ninner%20key=7\n");
    }
    SettingsDefaults loaded(earlier);
    const QSettings read(earlier, QSettings::IniFormat);
    ASSERT_EQ(read.allKeys().size(), 7);
    for (const QString& k : read.allKeys()) EXPECT_EQ(loaded.value(k), read.value(k)) << k.toStdString();
    EXPECT_TRUE(loaded.boolValue("flag"));
    EXPECT_EQ(loaded.intValue("zoom"), 5);
    EXPECT_EQ(loaded.value("names").toStringList(), (QStringList{"a", "b"}));
    EXPECT_EQ(loaded.value("bytes").toByteArray(), QByteArray("\x00\x01z", 3));
    EXPECT_EQ(loaded.intValue("group/inner key"), 7);
}

// Keys are QSettings's: runs of "/" fold, one at either end goes, and a
// backslash is a character of the key.
TEST(SettingsStore, KeysFoldAsQSettingsFoldsThem) {
    struct Case {
        const char* set;
        const char* read;
    };
    const Case cases[] = {
        {"a//b", "a/b"}, {"/c/", "c"}, {"d///e//f", "d/e/f"}, {"x\\y", "x\\y"}, {"x\\y", "x/y"},
    };
    QTemporaryDir tmp;
    SettingsDefaults d(tmp.filePath("ours.ini"));
    QSettings plain(tmp.filePath("theirs.ini"), QSettings::IniFormat);
    for (const Case& c : cases) {
        d.setValue(c.set, c.set);
        plain.setValue(c.set, c.set);
        EXPECT_EQ(d.value(c.read), plain.value(c.read)) << c.set << " read as " << c.read;
    }
}

// A file that cannot be written is said in the log; the change still reads.
TEST(SettingsStore, AWriteThatFailsIsLogged) {
    QTemporaryDir tmp;
    QFile blocker(tmp.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString path = tmp.filePath("not-a-folder/s.ini");
    std::mutex lock;
    std::vector<std::string> lines;
    install_log_sink([&](const std::string& line) {
        std::lock_guard l(lock);
        lines.push_back(line);
    });
    {
        SettingsDefaults d(path);
        d.setValue("kept", 3);
        d.sync();
        EXPECT_EQ(d.intValue("kept"), 3);
    }
    install_log_sink({});
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("[ERROR] ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(path.toStdString()), std::string::npos) << lines[0];
}
