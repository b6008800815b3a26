// The sound picker's question and answers, and its open panels offscreen with
// every Qt warning a failure.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "qt_warning_trap.hpp"
#include "velkor/studio/instruments/sound_picker/sound_picker.hpp"

namespace velkor::studio {
namespace {

using Paths = std::vector<std::filesystem::path>;

// Local path to file URL; a name with a space, such as "Snare 2.AIFF", needs no escaping by the
// caller.
QUrl picker_url(const char* path) {
    return QUrl::fromLocalFile(QString::fromUtf8(path));
}

// Each case queues an answer, opens a question and compares the paths that come back. The flags
// read while the question is open prove that the answer arrived during the call and that the mode
// and prompt were already set by then.
TEST(StudioSoundPicker, PickOneAndPickManyGiveWhatTheDialogAnswers) {
    struct Case {
        const char* name;
        bool many;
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
             // Of three URLs only the last names a local file, so the result is hat.flac alone;
             // the dropped ones leave no empty entries behind.
             p.accept({QUrl("https://example.com/a.wav"), QUrl(), three[2]});
         },
         {"/s/hat.flac"}},
        {"a typed name that is not audio is dropped",
         false,
         [&](StudioSoundPicker& p) {
             // The single-file question skips the unsuitable first URL and keeps looking, so the
             // second one is returned. "The first" therefore means the first usable URL, not the
             // first in the list.
             p.accept({picker_url("/s/notes.txt"), three[1]});
         },
         {"/s/Snare 2.AIFF"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        StudioSoundPicker picker;
        bool askedWhileOpen = false;
        // Starts as the opposite of the expected value, so a callback that never runs fails the
        // comparison below instead of passing by luck.
        bool multipleWhileOpen = !k.many;
        QString promptWhileOpen;
        // A zero timer cannot fire until an event loop runs, and the pick call below is what runs
        // one. It must be queued before that call, which does not return until it is answered.
        // Naming the picker as context drops the callback if the picker is gone.
        QTimer::singleShot(0, &picker, [&] {
            askedWhileOpen = picker.asking();
            multipleWhileOpen = picker.multiple();
            promptWhileOpen = picker.prompt();
            k.answer(picker);
        });
        // Both question kinds end up in one list, so a missing single answer and an empty multiple
        // answer compare alike, as no paths.
        Paths got;
        if (k.many) {
            got = picker.pickMany(QStringLiteral("Pick sounds."));
        } else if (auto one = picker.pickOne(QStringLiteral("Pick sounds."))) {
            got.push_back(*one);
        }
        EXPECT_EQ(got, k.chosen);
        EXPECT_TRUE(askedWhileOpen);
        EXPECT_EQ(multipleWhileOpen, k.many);
        EXPECT_EQ(promptWhileOpen, QStringLiteral("Pick sounds."));
        // The question must be closed by the time the call returns, whichever way it was answered.
        EXPECT_FALSE(picker.asking());
    }
}

// The first question is open when the callback asks again. The inner call returns empty at once,
// without disturbing the outer one, which then takes a.wav. The cancel and the c.wav that follow
// come too late to change it.
TEST(StudioSoundPicker, ASecondQuestionWhileOneIsOpenGetsNothing) {
    StudioSoundPicker picker;
    // The placeholder entry shows that the inner call really returned an empty list: if the
    // callback never ran, it would still be here.
    Paths nested = {"sentinel"};
    QTimer::singleShot(0, &picker, [&] {
        nested = picker.pickMany(QStringLiteral("again"));
        picker.accept({picker_url("/s/a.wav")});
        picker.cancel();
        picker.accept({picker_url("/s/c.wav")});
    });
    EXPECT_EQ(picker.pickOne(QStringLiteral("first")), std::filesystem::path("/s/a.wav"));
    EXPECT_TRUE(nested.empty());
    // An answer with no question open changes nothing; nor does a second one.
    picker.accept({picker_url("/s/b.wav")});
    // With nothing open, both calls must be harmless and must not leave the picker in the asking
    // state.
    picker.cancel();
    EXPECT_FALSE(picker.asking());
}

// The picker is destroyed while its own pickOne is still on the call stack. The call must come
// back with no answer and must not touch a member after its loop ends.
TEST(StudioSoundPicker, GoingAwayEndsAnOpenQuestionUnanswered) {
    auto picker = std::make_unique<StudioSoundPicker>();
    // No context object here, as the callback itself destroys the picker that would have served as
    // one.
    QTimer::singleShot(0, [&] { picker.reset(); });
    EXPECT_EQ(picker->pickOne(QStringLiteral("gone")), std::nullopt);
}

TEST(StudioSoundPicker, ConfirmsWithLoadAndOffersAudioFilesOnly) {
    EXPECT_EQ(StudioSoundPicker::acceptLabel(), QStringLiteral("Load"));
    // An assert rather than an expect, because front() below needs an entry to read.
    ASSERT_EQ(StudioSoundPicker::nameFilters().size(), 1);
    const QString filter = StudioSoundPicker::nameFilters().front();
    EXPECT_TRUE(filter.startsWith(QStringLiteral("Audio files (*.wav ")));
    // Case does not matter, and a leading folder does not either.
    for (const char* yes : {"a.wav", "b.AIF", "c.flac", "d.mp3", "e.m4a", "/x/f.ogg"})
        EXPECT_TRUE(StudioSoundPicker::isAudioFile(yes)) << yes;
    // Only the last ending counts, so "a.wav.zip" is refused. A bare "wav" has no ending at all,
    // "a." has an empty one, and ".wav2" must not match on its first letters.
    for (const char* no : {"a.txt", "wav", "a.", "", "/x/.wav2", "a.wav.zip"})
        EXPECT_FALSE(StudioSoundPicker::isAudioFile(no)) << no;
}

// A file of a few bytes under `root`, its folders made on the way.
void kit_file(const std::filesystem::path& root, const std::string& rel) {
    // Parent folders come first, since opening a stream for writing does not create them.
    const auto p = root / rel;
    std::filesystem::create_directories(p.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete when the function returns.
    std::ofstream(p) << "x";
}

// Checks which files a recursive walk keeps and in what order. Hidden files, files inside hidden
// folders, other file types and flac are left out, and the linked folder must not yield repeats.
TEST(StudioSoundPicker, AFolderWalkKeepsKitAudioInPlainTextOrder) {
    QTemporaryDir tmp;
    const std::filesystem::path root = tmp.path().toStdString();
    // Created out of order on purpose, so the expected list cannot come from creation order.
    for (const char* rel : {"B.wav", "a.wav", "sub/C.aif", "Kick10.WAV", "Kick2.wav",
                            "deep/er/x.M4A", "y.mp3", "z.aiff", "w.aac", "v.caf", ".hidden.wav",
                            ".cache/in.wav", "notes.txt", "song.flac", "noext", "sub/readme.md"})
        kit_file(root, rel);
    // A linked folder that leads back up: the walk must not enter it.
    std::filesystem::create_directory_symlink(root, root / "sub" / "loop");
    const auto s = [&](const char* rel) { return (root / rel).string(); };
    Paths want;
    // Order is by character code on the path: capitals come before small letters, so B.wav
    // precedes a.wav, and digits are not read as numbers, so Kick10 precedes Kick2 because '1' is
    // less than '2'.
    for (const char* rel : {"B.wav", "Kick10.WAV", "Kick2.wav", "a.wav", "deep/er/x.M4A",
                            "sub/C.aif", "v.caf", "w.aac", "y.mp3", "z.aiff"})
        want.emplace_back(s(rel));
    EXPECT_EQ(StudioSoundPicker::audioFilesUnder(root), want);

    // Folders with nothing to load, and folders that cannot be walked.
    QTemporaryDir text;
    kit_file(text.path().toStdString(), "a.txt");
    kit_file(text.path().toStdString(), "b/c.doc");
    EXPECT_TRUE(StudioSoundPicker::audioFilesUnder(text.path().toStdString()).empty());
    QTemporaryDir empty;
    EXPECT_TRUE(StudioSoundPicker::audioFilesUnder(empty.path().toStdString()).empty());
    // A missing folder and, below, a plain file given as the root both yield an empty list rather
    // than an exception.
    EXPECT_TRUE(StudioSoundPicker::audioFilesUnder(root / "no such folder").empty());
    EXPECT_TRUE(StudioSoundPicker::audioFilesUnder(root / "B.wav").empty());
    // Root can read a folder whatever its permission bits say, so the check would mean nothing
    // there and is skipped.
    if (geteuid() != 0) {
        QTemporaryDir shut;
        kit_file(shut.path().toStdString(), "k.wav");
        std::filesystem::permissions(shut.path().toStdString(), std::filesystem::perms::none);
        EXPECT_TRUE(StudioSoundPicker::audioFilesUnder(shut.path().toStdString()).empty());
        // Access is given back so that the temporary folder can be removed when it goes out of
        // scope.
        std::filesystem::permissions(shut.path().toStdString(), std::filesystem::perms::owner_all);
    }
}

// A narrower set than isAudioFile: flac and ogg pass there but are refused here, so the two checks
// cannot stand in for each other.
TEST(StudioSoundPicker, KitFormatsByExtensionInAnyCase) {
    for (const char* yes : {"a.mp3", "b.WAV", "c.Aif", "d.aiff", "e.aac", "f.CAF", "g.m4a"})
        EXPECT_TRUE(StudioSoundPicker::isKitAudioFile(QString::fromUtf8(yes))) << yes;
    for (const char* no : {"a.flac", "b.ogg", "wav", "c.", "", "d.wav.txt", "e.m4"})
        EXPECT_FALSE(StudioSoundPicker::isKitAudioFile(QString::fromUtf8(no))) << no;
}

// A folder question takes one existing local folder. A file, a web address, an empty answer and a
// cancel all come back as nullopt. The second half follows pickFolder, which turns the chosen
// folder into the list of audio files inside it.
TEST(StudioSoundPicker, AFolderQuestionGivesOneLocalFolder) {
    QTemporaryDir tmp;
    const std::filesystem::path root = tmp.path().toStdString();
    kit_file(root, "B.wav");
    kit_file(root, "a.wav");
    kit_file(root, "sub/C.aif");
    const QUrl folderURL = QUrl::fromLocalFile(tmp.path());
    // A file that really exists, so the case below is refused for being a file and not for being
    // missing.
    const QUrl fileURL = QUrl::fromLocalFile(tmp.filePath(QStringLiteral("B.wav")));
    struct Case {
        const char* name;
        std::function<void(StudioSoundPicker&)> answer;
        std::optional<std::filesystem::path> chosen;
    };
    const std::vector<Case> cases = {
        {"a folder", [&](StudioSoundPicker& p) { p.accept({folderURL}); }, root},
        {"the first of two",
         [&](StudioSoundPicker& p) {
             p.accept({folderURL, fileURL});
         },
         root},
        {"a file is no folder", [&](StudioSoundPicker& p) { p.accept({fileURL}); }, std::nullopt},
        {"a web address", [](StudioSoundPicker& p) { p.accept({QUrl("https://example.com/k/")}); },
         std::nullopt},
        {"nothing", [](StudioSoundPicker& p) { p.accept({}); }, std::nullopt},
        {"cancelled", [](StudioSoundPicker& p) { p.cancel(); }, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        StudioSoundPicker picker;
        bool folderWhileOpen = false;
        QString labelWhileOpen;
        // Reads the folder flag and button label before answering, as both return to their resting
        // values once the question closes.
        QTimer::singleShot(0, &picker, [&] {
            folderWhileOpen = picker.folder();
            labelWhileOpen = picker.confirmLabel();
            k.answer(picker);
        });
        EXPECT_EQ(
            picker.askFolder(QStringLiteral("Pick a folder."), QStringLiteral("Use This Folder")),
            k.chosen);
        EXPECT_TRUE(folderWhileOpen);
        EXPECT_EQ(labelWhileOpen, QStringLiteral("Use This Folder"));
        // The folder state must not leak into the next question: the flag drops and the label goes
        // back to the one used for files.
        EXPECT_FALSE(picker.folder());
        EXPECT_EQ(picker.confirmLabel(), QStringLiteral("Load"));
    }
    // A kit: the walk of the chosen folder, "Load Kit" on the button.
    StudioSoundPicker picker;
    QString label;
    QTimer::singleShot(0, &picker, [&] {
        label = picker.confirmLabel();
        picker.accept({folderURL});
    });
    // The walk's order again: B.wav, a.wav, then sub/C.aif.
    EXPECT_EQ(picker.pickFolder(QStringLiteral("Pick a folder of drum one-shots.")),
              (Paths{root / "B.wav", root / "a.wav", root / "sub/C.aif"}));
    EXPECT_EQ(label, QStringLiteral("Load Kit"));
    // Same picker, second question: a cancel gives an empty list and not the files of the earlier
    // kit.
    QTimer::singleShot(0, &picker, [&] { picker.cancel(); });
    EXPECT_TRUE(picker.pickFolder(QStringLiteral("again")).empty());
}

// Drives the real panels through one picker: several files, then one file, then a folder. Each
// step queues a callback that inspects the open panel and answers it, while the pick call below it
// waits.
TEST(StudioSoundPickerDialog, OpensForAQuestionAndAnswersIt) {
    // Installed before any view or engine exists. The block that follows destroys them all before
    // the handler is removed at the end, so warnings raised during teardown count as failures too.
    qInstallMessageHandler(picker_tests_trap);
    {
        QQuickView view;
        view.resize(600, 400);
        StudioSoundPicker picker;
        QTemporaryDir dir;
        QQmlComponent component(view.engine());
        // The aliases lift the holder's picker and both dialogs onto the root item, where
        // property() can reach them by name from C++.
        component.setData(
            "import QtQuick\n"
            "import Velkor.Studio.Instruments.SoundPicker\n"
            "Item {\n"
            "    property alias picker: holder.picker\n"
            "    property alias dialog: holder.dialog\n"
            "    property alias folderDialog: holder.folderDialog\n"
            "    StudioSoundPickerDialog { id: holder }\n"
            "}\n",
            QUrl::fromLocalFile(QStringLiteral("/sound_picker_test.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // The picker is handed over as an initial property, so it is set before the component
        // completes and bindings never see it missing.
        auto* root = qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{"picker", QVariant::fromValue(&picker)}}));
        ASSERT_NE(root, nullptr);
        view.setContent(QUrl(), nullptr, root);
        view.show();
        // The questions are asked only once the window is on screen, so the panels open against a
        // live window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        auto* dialog = root->property("dialog").value<QObject*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->property("acceptLabel").toString(), QStringLiteral("Load"));
        EXPECT_EQ(dialog->property("nameFilters").toStringList(), StudioSoundPicker::nameFilters());
        // With widgets the files question gets the widget panel, which can
        // choose several existing files; the Quick panel stays shut.
        Paths sounds;
        QStringList typed;
        // The files must exist, because the panel accepts only existing ones. Their names are also
        // quoted and later joined by spaces, giving "kick.wav" "snare.wav" "hat.wav" in the name
        // field.
        for (const char* name : {"kick.wav", "snare.wav", "hat.wav"}) {
            const QString path = dir.filePath(QString::fromLatin1(name));
            QFile(path).open(QIODevice::WriteOnly);
            sounds.emplace_back(path.toStdString());
            typed << u'"' + QString::fromLatin1(name) + u'"';
        }
        // These begin with values the checks below would reject, so a callback that does not run
        // or finds no panel cannot pass.
        bool quickShownWhileAsking = true;
        bool panelShownWhileAsking = false;
        int fileModeWhileAsking = -1;
        QString titleWhileAsking;
        QString labelWhileAsking;
        QStringList filtersWhileAsking;
        QTimer::singleShot(0, &picker, [&] {
            quickShownWhileAsking = dialog->property("visible").toBool();
            if (QFileDialog* panel = picker.filePanel()) {
                panelShownWhileAsking = panel->isVisible();
                fileModeWhileAsking = panel->fileMode();
                titleWhileAsking = panel->windowTitle();
                labelWhileAsking = panel->labelText(QFileDialog::Accept);
                filtersWhileAsking = panel->nameFilters();
                // Points the panel at the temporary folder first, so the bare names typed next
                // resolve to the files made above.
                panel->setDirectory(dir.path());
                // Three names in the name field, as a multiple selection
                // writes them; the panel's Load then confirms all three.
                if (auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    name->setText(typed.join(u' '));
                // The cast is needed because accept is protected in QFileDialog but public in
                // QDialog. It is virtual, so the file dialog's own version still runs and checks
                // the names.
                static_cast<QDialog*>(panel)->accept();  // the panel's own Load
            }
            // Never leave the question hanging when the panel did not answer.
            picker.cancel();
        });
        auto chosen = picker.pickMany(QStringLiteral("Pick up to 16 sounds, one per pad."));
        EXPECT_FALSE(quickShownWhileAsking);
        EXPECT_TRUE(panelShownWhileAsking);
        EXPECT_EQ(fileModeWhileAsking, int(QFileDialog::ExistingFiles));
        EXPECT_EQ(titleWhileAsking, QStringLiteral("Pick up to 16 sounds, one per pad."));
        EXPECT_EQ(labelWhileAsking, QStringLiteral("Load"));
        EXPECT_EQ(filtersWhileAsking, StudioSoundPicker::nameFilters());
        // Both lists are sorted, as this test is about which files come back and not about the
        // order the panel reports them in.
        std::ranges::sort(chosen);
        std::ranges::sort(sounds);
        EXPECT_EQ(chosen, sounds);
        // The panel belongs to one question; once that is answered the picker no longer hands it
        // out.
        EXPECT_EQ(picker.filePanel(), nullptr);
        // One file: the same panel, for one existing file.
        int oneMode = -1;
        QTimer::singleShot(0, &picker, [&] {
            if (QFileDialog* panel = picker.filePanel()) {
                oneMode = panel->fileMode();
                // Rejecting the panel is the user's cancel, so pickOne below returns nullopt. The
                // picker.cancel() after it only matters if no panel was found.
                panel->reject();
            }
            picker.cancel();
        });
        EXPECT_EQ(picker.pickOne(QStringLiteral("Pick the sound for C1.")), std::nullopt);
        EXPECT_EQ(oneMode, int(QFileDialog::ExistingFile));
        EXPECT_EQ(picker.filePanel(), nullptr);
        // Carries out pending deleteLater deletions now; processEvents alone leaves these events
        // waiting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The panel builds its file list asynchronously; let it finish.
        QTest::qWaitFor([&] {
            QCoreApplication::processEvents();
            return view.engine()->incubationController() == nullptr ||
                   view.engine()->incubationController()->incubatingObjectCount() == 0;
        });
        // A folder question opens the folder panel, confirmed with its label.
        auto* folderDialog = root->property("folderDialog").value<QObject*>();
        ASSERT_NE(folderDialog, nullptr);
        bool folderShown = false;
        bool filesShown = true;
        QString folderTitle;
        QString folderLabel;
        // The folder question must show the folder dialog and keep the files dialog shut. The two
        // start values are again the wrong ones, so the callback has to run.
        QTimer::singleShot(0, &picker, [&] {
            folderShown = folderDialog->property("visible").toBool();
            filesShown = dialog->property("visible").toBool();
            folderTitle = folderDialog->property("title").toString();
            folderLabel = folderDialog->property("acceptLabel").toString();
            // Stands in for the user's choice: the folder is set first, then the dialog's accepted
            // signal is raised by name, so its handler finds the selection in place.
            folderDialog->setProperty("selectedFolder", QUrl::fromLocalFile(dir.path()));
            QMetaObject::invokeMethod(folderDialog, "accepted");
            picker.cancel();
        });
        const auto kit = picker.pickFolder(QStringLiteral("Pick a folder of drum one-shots."));
        EXPECT_TRUE(folderShown);
        EXPECT_FALSE(filesShown);
        EXPECT_EQ(folderTitle, QStringLiteral("Pick a folder of drum one-shots."));
        EXPECT_EQ(folderLabel, QStringLiteral("Load Kit"));
        // The chosen folder holds just the three files made earlier, and sounds was sorted above,
        // which matches the walk's order: hat, kick, snare.
        EXPECT_EQ(kit, sounds);
        EXPECT_FALSE(folderDialog->property("visible").toBool());
        // Waits again, as opening the folder dialog may have started more asynchronous loading
        // that should finish before the view goes away.
        QTest::qWaitFor([&] {
            QCoreApplication::processEvents();
            return view.engine()->incubationController() == nullptr ||
                   view.engine()->incubationController()->incubatingObjectCount() == 0;
        });
        view.hide();
    }
    // A null handler brings back Qt's default one, so later tests do not inherit the trap.
    qInstallMessageHandler(nullptr);
}

}  // namespace
}  // namespace velkor::studio
