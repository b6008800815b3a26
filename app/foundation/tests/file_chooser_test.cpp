// The file chooser seam for several files: the answer keeps the existing
// local files in the dialog's order and drops the rest, a cancel answers
// none, one question at a time, and a chooser that goes answers none; and
// one file's question with its accept label.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <optional>

#include "velkor/foundation/file_chooser.hpp"

namespace velkor::foundation {
namespace {

TEST(FileChooserFiles, EachAnswerAsTheAskerSeesIt) {
    QTemporaryDir root;
    const QString a = root.path() + "/a.wav", b = root.path() + "/b.flac";
    for (const QString& f : {a, b}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QDir().mkpath(root.path() + "/folder.wav");
    const struct {
        const char* what;
        std::function<void(FileChooser&)> answer;
        QStringList files;
    } cases[] = {
        {"two files in the dialog's order",
         [&](FileChooser& c) { c.acceptFiles({QUrl::fromLocalFile(b), QUrl::fromLocalFile(a)}); },
         {b, a}},
        {"a folder, a missing file and a web address dropped",
         [&](FileChooser& c) {
             c.acceptFiles({QUrl::fromLocalFile(root.path() + "/folder.wav"),
                            QUrl::fromLocalFile(root.path() + "/gone.wav"),
                            QUrl("https://example.org/a.wav"), QUrl::fromLocalFile(a)});
         },
         {a}},
        {"nothing chosen", [](FileChooser& c) { c.acceptFiles({}); }, {}},
        {"a cancel", [](FileChooser& c) { c.cancel(); }, {}},
    };
    for (const auto& k : cases) {
        FileChooser chooser;
        std::optional<QStringList> got;
        ASSERT_TRUE(chooser.askFiles("Pick", {"WAV (*.wav)"}, "Import",
                                     [&](const QStringList& files) { got = files; }));
        EXPECT_TRUE(chooser.asking() && chooser.multiple()) << k.what;
        EXPECT_EQ(chooser.acceptLabel(), "Import");
        EXPECT_FALSE(chooser.ask("Another", {}, [](const std::optional<QString>&) {}))
            << k.what << ": one question at a time";
        k.answer(chooser);
        ASSERT_TRUE(got) << k.what;
        EXPECT_EQ(*got, k.files) << k.what;
        EXPECT_FALSE(chooser.asking());
        EXPECT_FALSE(chooser.multiple());
        // Only the first answer counts.
        got.reset();
        chooser.acceptFiles({QUrl::fromLocalFile(a)});
        EXPECT_FALSE(got) << k.what;
    }
    std::optional<QStringList> left;
    {
        FileChooser going;
        going.askFiles("Pick", {}, "Import", [&](const QStringList& files) { left = files; });
    }
    ASSERT_TRUE(left) << "a chooser that goes answers";
    EXPECT_TRUE(left->isEmpty());
}

TEST(FileChooserFile, OneFileWithTheAcceptLabelAskedForItAndNoneAfter) {
    QTemporaryDir root;
    const QString song = root.path() + "/song.wav";
    QFile file(song);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    FileChooser chooser;
    std::optional<std::optional<QString>> got;
    ASSERT_TRUE(chooser.ask("Choose", {"WAV (*.wav)"}, "Split",
                            [&](const std::optional<QString>& f) { got = f; }));
    EXPECT_EQ(chooser.acceptLabel(), "Split");
    EXPECT_FALSE(chooser.multiple());
    chooser.accept(QUrl::fromLocalFile(song));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, std::optional(QFileInfo(song).absoluteFilePath()));
    // A question without a label has the dialog's own, not the last one's.
    ASSERT_TRUE(chooser.ask("Choose", {}, [](const std::optional<QString>&) {}));
    EXPECT_EQ(chooser.acceptLabel(), "");
    chooser.cancel();
}

// Where to save: a name in an existing folder, given as a file URL or as the
// bare absolute path Qt Quick's own dialog gives for a typed name.
TEST(FileChooserSave, ANewNameInAnExistingFolderIsTheAnswerHoweverItIsWritten) {
    QTemporaryDir root;
    const QString typed = root.path() + "/Night take.wav";
    const struct {
        const char* what;
        QUrl given;
        std::optional<QString> answer;
    } cases[] = {
        {"a file URL", QUrl::fromLocalFile(typed), QFileInfo(typed).absoluteFilePath()},
        {"a bare absolute path", QUrl(typed), QFileInfo(typed).absoluteFilePath()},
        {"a bare relative path", QUrl("Night take.wav"), std::nullopt},
        {"a folder that does not exist", QUrl::fromLocalFile(root.path() + "/gone/take.wav"),
         std::nullopt},
        {"the folder itself", QUrl::fromLocalFile(root.path()), std::nullopt},
        {"a web address", QUrl("https://example.org/take.wav"), std::nullopt},
    };
    for (const auto& k : cases) {
        FileChooser chooser;
        std::optional<std::optional<QString>> got;
        ASSERT_TRUE(chooser.askToSave("Save", {"WAV (*.wav)"}, "Mix.wav",
                                      [&](const std::optional<QString>& f) { got = f; }));
        EXPECT_EQ(chooser.acceptLabel(), "Save");
        chooser.accept(k.given);
        ASSERT_TRUE(got) << k.what;
        EXPECT_EQ(*got, k.answer) << k.what;
    }
}

}  // namespace
}  // namespace velkor::foundation
