// The sound picker's question and answers, and its open panel offscreen with
// every QML warning a failure.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include "velkor/studio/instruments/sound_picker.hpp"

namespace velkor::studio {
namespace {

using Paths = std::vector<std::filesystem::path>;

// Turns warnings and anything graver into test failures while debug and info messages pass. It is
// a plain function because qInstallMessageHandler takes a function pointer.
void sound_picker_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

QUrl picker_url(const char* path) {
    return QUrl::fromLocalFile(QString::fromUtf8(path));
}

// pickOne and pickMany block until answered, so each case queues its answer first and relies on
// the picker's own event loop to deliver it.
TEST(StudioSoundPicker, PickOneAndPickManyGiveWhatTheDialogAnswers) {
    struct Case {
        const char* name;
        bool many;
        // Receives the picker as an argument because the loop below builds a fresh one for each
        // case.
        std::function<void(StudioSoundPicker&)> answer;
        Paths chosen;
    };
    const QList<QUrl> three = {picker_url("/s/kick.wav"), picker_url("/s/Snare 2.AIFF"),
                               picker_url("/s/hat.flac")};
    const std::vector<Case> cases = {
        {"one file", false, [&](StudioSoundPicker& p) { p.accept({three[0]}); }, {"/s/kick.wav"}},
        {"one of several keeps the first",
         false,
         [&](StudioSoundPicker& p) { p.accept(three); },
         {"/s/kick.wav"}},
        {"many in the dialog's order",
         true,
         [&](StudioSoundPicker& p) { p.accept(three); },
         {"/s/kick.wav", "/s/Snare 2.AIFF", "/s/hat.flac"}},
        {"cancelled", true, [](StudioSoundPicker& p) { p.cancel(); }, {}},
        {"cancelled single", false, [](StudioSoundPicker& p) { p.cancel(); }, {}},
        {"nothing chosen", true, [](StudioSoundPicker& p) { p.accept({}); }, {}},
        {"remote and empty urls are dropped",
         true,
         [&](StudioSoundPicker& p) {
             p.accept({QUrl("https://example.com/a.wav"), QUrl(), three[2]});
         },
         {"/s/hat.flac"}},
        {"a typed name that is not audio is dropped",
         false,
         [&](StudioSoundPicker& p) {
             // Unsuitable files are dropped before the first is taken: notes.txt leads the list,
             // yet the single pick yields Snare 2.AIFF rather than nothing.
             p.accept({picker_url("/s/notes.txt"), three[1]});
         },
         {"/s/Snare 2.AIFF"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        StudioSoundPicker picker;
        bool askedWhileOpen = false;
        // Starts as the opposite of the expected value, so a callback that never ran cannot pass
        // the check below.
        bool multipleWhileOpen = !k.many;
        QString promptWhileOpen;
        // Queued before the pick call and run by the event loop inside it. The state is read
        // before the answer is given, because answering closes the question.
        QTimer::singleShot(0, &picker, [&] {
            askedWhileOpen = picker.asking();
            multipleWhileOpen = picker.multiple();
            promptWhileOpen = picker.prompt();
            k.answer(picker);
        });
        Paths got;
        if (k.many) {
            got = picker.pickMany(QStringLiteral("Pick sounds."));
        } else if (auto one = picker.pickOne(QStringLiteral("Pick sounds."))) {
            // An unanswered pickOne adds nothing, so got stays empty and equals the empty list
            // expected for a cancel.
            got.push_back(*one);
        }
        EXPECT_EQ(got, k.chosen);
        EXPECT_TRUE(askedWhileOpen);
        EXPECT_EQ(multipleWhileOpen, k.many);
        EXPECT_EQ(promptWhileOpen, QStringLiteral("Pick sounds."));
        EXPECT_FALSE(picker.asking());
    }
}

TEST(StudioSoundPicker, ASecondQuestionWhileOneIsOpenGetsNothing) {
    StudioSoundPicker picker;
    // Filled beforehand so that an empty result proves the nested call returned and overwrote it.
    Paths nested = {"sentinel"};
    QTimer::singleShot(0, &picker, [&] {
        // Has to return at once instead of waiting: the answers to the outer question come after
        // it in this same callback.
        nested = picker.pickMany(QStringLiteral("again"));
        // The first answer settles the question. The cancel and c.wav arrive before pickOne has
        // returned, since its loop can only unwind after this callback ends, and they must not
        // replace a.wav.
        picker.accept({picker_url("/s/a.wav")});
        picker.cancel();
        picker.accept({picker_url("/s/c.wav")});
    });
    EXPECT_EQ(picker.pickOne(QStringLiteral("first")), std::filesystem::path("/s/a.wav"));
    EXPECT_TRUE(nested.empty());
    // An answer with no question open changes nothing; nor does a second one.
    picker.accept({picker_url("/s/b.wav")});
    picker.cancel();
    EXPECT_FALSE(picker.asking());
}

TEST(StudioSoundPicker, GoingAwayEndsAnOpenQuestionUnanswered) {
    // Held on the heap so that the callback can destroy the picker while its pickOne is still on
    // the stack. Once the wait ends, pickOne may not touch its members, and must return nullopt
    // from locals alone.
    auto picker = std::make_unique<StudioSoundPicker>();
    QTimer::singleShot(0, [&] { picker.reset(); });
    EXPECT_EQ(picker->pickOne(QStringLiteral("gone")), std::nullopt);
}

TEST(StudioSoundPicker, ConfirmsWithLoadAndOffersAudioFilesOnly) {
    EXPECT_EQ(StudioSoundPicker::acceptLabel(), QStringLiteral("Load"));
    ASSERT_EQ(StudioSoundPicker::nameFilters().size(), 1);
    const QString filter = StudioSoundPicker::nameFilters().front();
    // Only the start is fixed, so formats after wav can be added or reordered without breaking
    // this.
    EXPECT_TRUE(filter.startsWith(QStringLiteral("Audio files (*.wav ")));
    for (const char* yes : {"a.wav", "b.AIF", "c.flac", "d.mp3", "e.m4a", "/x/f.ogg"})
        EXPECT_TRUE(StudioSoundPicker::isAudioFile(yes)) << yes;
    // The last extension decides, and it must match whole: a.wav.zip counts as zip, .wav2 is not
    // wav, and a bare "wav" has no extension at all. The accepted names above show that case is
    // ignored.
    for (const char* no : {"a.txt", "wav", "a.", "", "/x/.wav2", "a.wav.zip"})
        EXPECT_FALSE(StudioSoundPicker::isAudioFile(no)) << no;
}

TEST(StudioSoundPickerDialog, OpensForAQuestionAndAnswersIt) {
    // The handler is global to the process. The inner block ends before it is removed, so warnings
    // raised while the view and its items are torn down fail the test too.
    qInstallMessageHandler(sound_picker_trap);
    {
        QQuickView view;
        view.resize(600, 400);
        // Declared after the view and therefore destroyed before it, so the dialog has to outlive
        // its picker without a warning.
        StudioSoundPicker picker;
        QTemporaryDir dir;
        const QString kick = dir.filePath(QStringLiteral("kick.wav"));
        // An empty file is enough, as audio files are recognised by name and not by content.
        QFile(kick).open(QIODevice::WriteOnly);
        QQmlComponent component(view.engine());
        // The two aliases lift the holder's picker and dialog to the root item, where C++ can set
        // the one and fetch the other.
        component.setData(
            "import QtQuick\n"
            "import Velkor.Studio.Instruments\n"
            "Item {\n"
            "    property alias picker: holder.picker\n"
            "    property alias dialog: holder.dialog\n"
            "    StudioSoundPickerDialog { id: holder }\n"
            "}\n",
            QUrl::fromLocalFile(QStringLiteral("/sound_picker_test.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // Initial properties are set before creation completes, so the dialog's bindings first run
        // with the picker in place.
        auto* root = qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{"picker", QVariant::fromValue(&picker)}}));
        ASSERT_NE(root, nullptr);
        view.setContent(QUrl(), nullptr, root);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        auto* dialog = root->property("dialog").value<QObject*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->property("acceptLabel").toString(), QStringLiteral("Load"));
        EXPECT_EQ(dialog->property("nameFilters").toStringList(), StudioSoundPicker::nameFilters());
        bool shownWhileAsking = false;
        // No real file mode is -1, so a callback that never ran is told apart from any mode the
        // dialog could report.
        int fileModeWhileAsking = -1;
        QString titleWhileAsking;
        // Runs inside the pickMany below, while the question is open, and records the dialog's
        // state before confirming it.
        QTimer::singleShot(0, &picker, [&] {
            shownWhileAsking = dialog->property("visible").toBool();
            fileModeWhileAsking = dialog->property("fileMode").toInt();
            titleWhileAsking = dialog->property("title").toString();
            dialog->setProperty("selectedFile", QUrl::fromLocalFile(kick));
            // The panel's own confirmation, as its Load button gives it.
            QMetaObject::invokeMethod(dialog, "accepted");
            // Never leave the question hanging when the dialog did not answer.
            picker.cancel();
        });
        const auto chosen = picker.pickMany(QStringLiteral("Pick up to 16 sounds, one per pad."));
        EXPECT_TRUE(shownWhileAsking);
        EXPECT_EQ(fileModeWhileAsking, 1);  // FileDialog.OpenFiles
        EXPECT_EQ(titleWhileAsking, QStringLiteral("Pick up to 16 sounds, one per pad."));
        EXPECT_EQ(chosen, Paths{kick.toStdString()});
        // Emitting accepted by hand does not itself close the panel, so its hiding has to follow
        // from the question being answered.
        EXPECT_FALSE(dialog->property("visible").toBool());
        // The panel builds its file list asynchronously; let it finish.
        QTest::qWaitFor([&] {
            QCoreApplication::processEvents();
            // Without an incubation controller there is nothing to wait for; otherwise the wait
            // lasts until no object is still being built, so the view is not torn down midway.
            return view.engine()->incubationController() == nullptr ||
                   view.engine()->incubationController()->incubatingObjectCount() == 0;
        });
        view.hide();
    }
    // Restores Qt's default handler, so later tests in this process do not inherit the trap.
    qInstallMessageHandler(nullptr);
}

}  // namespace
}  // namespace velkor::studio
