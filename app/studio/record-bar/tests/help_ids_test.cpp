// The record bar attaches exactly the help catalogue's "record." ids: every
// one of them, and no other.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <set>
#include <string>

namespace {

// Scans the sources as text, so an id counts only if it is written out whole in quotes; one joined
// together at run time would be missed. Repeats collapse in the set.
TEST(RecordBarHelp, TheBarAttachesTheSeventeenRecordIdsAndNoOther) {
    const std::set<std::string> expected = {
        "record.start",        "record.stop",        "record.armed",
        "record.punch",        "record.device",      "record.inputOpen",
        "record.inputChannel", "record.inputListen", "record.channelMeters",
        "record.countIn",      "record.loop",        "record.microphoneSettings",
        "record.meter",        "record.scope",       "record.timer",
        "record.clip",         "record.buildAround"};
    std::set<std::string> found;
    const QDir root(QStringLiteral(VELKOR_RECORD_BAR_SOURCE_DIR));
    // Also matches the transport and control prefixes, so an id borrowed from those groups turns
    // up as an extra and fails the comparison.
    static const QRegularExpression id(
        QStringLiteral("\"((?:record|transport|control)\\.[A-Za-z.]+)\""));
    // Only files directly in these two folders are read, not those in subfolders. A missing folder
    // lists nothing, and its ids then show as absent.
    for (const char* folder : {"qml", "src"})
        for (const QString& name : QDir(root.filePath(folder)).entryList(QDir::Files)) {
            QFile f(root.filePath(QString(folder) + "/" + name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
            const QString text = QString::fromUtf8(f.readAll());
            for (auto m = id.globalMatch(text); m.hasNext();)
                found.insert(m.next().captured(1).toStdString());
        }
    EXPECT_EQ(found, expected);
}

}  // namespace
