// The folder chooser seam: its answers as a table (one question at a time,
// only the first answer counts, a chooser that goes answers "cancelled"),
// and its dialog offscreen, opened by a question and answered by the real
// QtQuick.Dialogs folder dialog.
#include <gtest/gtest.h>

#include <QDir>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include "qml_warnings.hpp"
#include "velkor/foundation/folder_chooser.hpp"

namespace velkor::foundation {
namespace {

using Outcome = FolderChoice::Outcome;

TEST(FolderChooser, EachAnswerAsTheAskerSeesIt) {
    QTemporaryDir root;
    const QString folder = root.path() + "/Music";
    QDir().mkpath(folder);
    QFile file(root.path() + "/notes.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Each row answers an open question in its own way. An empty list counts as chosen but without
    // a folder, which an asker must tell apart from a cancel. A file, a missing path and a remote
    // address are all failures, not cancels.
    const struct {
        const char* what;
        std::function<void(FolderChooser&)> answer;
        Outcome outcome;
        std::optional<QString> folder;
    } cases[] = {
        {"a folder", [&](FolderChooser& c) { c.accept({QUrl::fromLocalFile(folder)}); },
         Outcome::chosen, folder},
        {"the first of two",
         [&](FolderChooser& c) {
             // Both folders exist, so only their order decides which one is reported.
             c.accept({QUrl::fromLocalFile(folder), QUrl::fromLocalFile(root.path())});
         },
         Outcome::chosen, folder},
        {"an empty list", [](FolderChooser& c) { c.accept({}); }, Outcome::chosen, std::nullopt},
        {"a file", [&](FolderChooser& c) { c.accept({QUrl::fromLocalFile(file.fileName())}); },
         Outcome::failed, std::nullopt},
        {"a missing folder",
         [&](FolderChooser& c) { c.accept({QUrl::fromLocalFile(root.path() + "/gone")}); },
         Outcome::failed, std::nullopt},
        {"a remote address", [](FolderChooser& c) { c.accept({QUrl("sftp://host/music")}); },
         Outcome::failed, std::nullopt},
        {"a cancel", [](FolderChooser& c) { c.cancel(); }, Outcome::cancelled, std::nullopt},
        {"a failure", [](FolderChooser& c) { c.fail("no portal"); }, Outcome::failed,
         std::nullopt},
    };
    // Every row gets a new chooser, so no question or answer carries over from the row before.
    for (const auto& c : cases) {
        FolderChooser chooser;
        std::vector<FolderChoice> answers;
        EXPECT_FALSE(chooser.asking());
        ASSERT_TRUE(chooser.ask("Pick", folder, [&](const FolderChoice& a) {
            // The chooser is free again when the asker hears back.
            EXPECT_FALSE(chooser.asking());
            answers.push_back(a);
        }));
        EXPECT_TRUE(chooser.asking());
        EXPECT_EQ(chooser.title(), "Pick");
        EXPECT_EQ(chooser.startFolder(), QUrl::fromLocalFile(folder));
        // A second question is refused while the first is open. Its callback would add to the same
        // list, so the count below also proves that it is not called later.
        EXPECT_FALSE(chooser.ask("Again", {}, [&](const FolderChoice& a) { answers.push_back(a); }))
            << c.what;
        c.answer(chooser);
        // The question is already answered, so this cancel and the accept after it must reach
        // nobody. With either one delivered, the list would hold two answers.
        chooser.cancel();
        chooser.accept({QUrl::fromLocalFile(folder)});
        ASSERT_EQ(answers.size(), 1u) << c.what;
        EXPECT_EQ(answers[0].outcome, c.outcome) << c.what;
        EXPECT_EQ(answers[0].folder, c.folder) << c.what;
        // An error text is present exactly when the outcome is failed; a cancel carries none.
        EXPECT_EQ(answers[0].error.isEmpty(), c.outcome != Outcome::failed) << c.what;
    }
}

TEST(FolderChooser, AChooserThatGoesAnswersItsOpenQuestionAsCancelled) {
    // Declared outside the inner block because the callback writes to it while the chooser is
    // being destroyed.
    std::vector<FolderChoice> answers;
    {
        FolderChooser chooser;
        ASSERT_TRUE(chooser.ask("Pick", {}, [&](const FolderChoice& a) { answers.push_back(a); }));
        // With no start folder given, the URL is empty.
        EXPECT_EQ(chooser.startFolder(), QUrl());
    }
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].outcome, Outcome::cancelled);
}

TEST(FolderChooserDialog, AQuestionOpensTheFolderDialogWhichAnswersIt) {
    // The list of warnings is shared, so what earlier tests left is dropped before this one checks
    // that it caused none.
    testing::warnings().clear();
    QTemporaryDir root;
    const QString chosen = root.path() + "/chosen";
    QDir().mkpath(chosen);
    // Declared before the view so that it outlives the QML items that refer to it.
    FolderChooser chooser;
    auto view = std::make_unique<QQuickView>();
    view->resize(800, 600);
    QQmlComponent c(view->engine());
    // The chooser is a required property, so it has to be handed over at creation, as done below.
    // The file URL only gives the inline source a name and a base.
    c.setData("import QtQuick\nimport Velkor.Foundation\n"
              "Item { required property FolderChooser chooser\n"
              " FolderChooserDialog { objectName: \"holder\"; chooser: parent.chooser } }\n",
              QUrl::fromLocalFile(QDir::tempPath() + "/folder_chooser_test.qml"));
    ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
    auto* rootItem = qobject_cast<QQuickItem*>(
        c.createWithInitialProperties({{"chooser", QVariant::fromValue(&chooser)}}));
    ASSERT_TRUE(rootItem);
    view->setContent(QUrl(), nullptr, rootItem);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QObject* dialog = rootItem->findChild<QObject*>("holder")->property("dialog").value<QObject*>();
    ASSERT_TRUE(dialog);

    std::vector<FolderChoice> answers;
    auto record = [&](const FolderChoice& a) { answers.push_back(a); };
    ASSERT_TRUE(chooser.ask("Choose export destination folder", root.path(), record));
    // The dialog is waited for because it need not be visible as soon as ask() returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("visible").toBool(); }));
    EXPECT_EQ(dialog->property("title").toString(), "Choose export destination folder");
    // The dialog is known here only as a QObject, so its methods are called by name. The answer is
    // expected by the time the call returns, without turning the event loop.
    QMetaObject::invokeMethod(dialog, "reject");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].outcome, Outcome::cancelled);
    EXPECT_FALSE(chooser.asking());

    // The same dialog is asked again after a cancel: it must open a second time and give its
    // answer to the new question.
    ASSERT_TRUE(chooser.ask("Choose export destination folder", root.path(), record));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->property("visible").toBool(); }));
    // Stands for the user's pick in the dialog. The answer then carries a local path, although the
    // dialog works with URLs.
    dialog->setProperty("selectedFolder", QUrl::fromLocalFile(chosen));
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].outcome, Outcome::chosen);
    EXPECT_EQ(answers[1].folder, chosen);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->property("visible").toBool(); }));
    // The view goes first, so that warnings raised while the QML is taken down are counted too.
    view.reset();
    EXPECT_TRUE(testing::warnings().isEmpty()) << testing::warnings().join("\n").toStdString();
}

}  // namespace
}  // namespace velkor::foundation
