// The editor's hand-backs on the Stems tab over the real store, engine,
// coordinator and library: stems added from chosen files, a bounce to the
// file the user names ending in its alert, the bounce's library copy made off
// the GUI thread, and stems handed to the Studio tab without those whose
// audio is missing. Each reports through its toast.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <functional>

#include "stem_test_audio.hpp"
#include "tab_rig.hpp"
#include "velkor/foundation_testing/qml_test_wait.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/library_store.hpp"

namespace {

using namespace tab_rig;
using velkor::foundation_testing::spin_until;

// The tab with the library of its own data folder.
struct ActionsRig : TabRig {
    // The three stores are declared in the order they need each other: the file store takes the
    // defaults, and the library takes the file store. C++ builds members in that order, so moving
    // one up would hand out an object not yet built.
    foundation::SettingsDefaults defaults{dir.filePath("settings.ini")};
    library::FileStore files{defaults, dir.filePath("Data"), [](const std::string&) {}};
    library::LibraryStore library{files, scheduler, [](const std::string&) {}};

    // What the log sink received since the constructor installed it, one entry a line, so a test
    // can compare the whole list and notice an unexpected extra line.
    std::vector<std::string> logs;

    // The base rig is complete by now, so its tab can be given the library and shown before a
    // session is selected. The sink's lambda holds this rig's address, which is why the destructor
    // has to take the sink out again.
    ActionsRig() {
        tab->setLibraryStore(&library);
        tab->setShown(true);
        foundation::install_log_sink([this](const std::string& l) { logs.push_back(l); });
    }
    ~ActionsRig() { foundation::install_log_sink(nullptr); }
    // Makes the session and selects it, which loads its stems into the engine. The returned
    // document is a copy of that moment: later edits are read through store.session(d.id).
    StemSessionDocument selected(const QString& name, int stems) {
        const StemSessionDocument d = session(name, stems);
        tab->setSelectedSessionID(d.id);
        return d;
    }
    QString toast() const { return toasts.currentMessage(); }
    // Turns the event loop until the bounce ended.
    void bounceTo(const StemSessionDocument& d, const QString& chosen) {
        // Goes the way the user does: ask, answer the chooser, wait for the engine. A failed
        // bounce also ends the wait, so callers check the alert or the toast themselves. The fatal
        // checks return from this helper only, not from the calling test.
        tab->bounceSession(stem_sessions::views::StemSessionDocumentValue(d));
        ASSERT_TRUE(tab->bounceChooser()->asking());
        tab->bounceChooser()->accept(QUrl::fromLocalFile(chosen));
        ASSERT_TRUE(spin_until([&] { return !engine->isBouncing(); }));
        // One more turn handles events still queued when the engine stops bouncing, so the outcome
        // can be checked right after the call.
        QCoreApplication::processEvents();
    }
};

TEST(StemSessionActions, AddingStemsFromFilesSaysHowManyAndOneUndoRemovesThem) {
    struct Case {
        const char* name;
        int files;
        QString toast;
    };
    // One and three files cover both the singular and the plural wording of the toast. A new rig
    // for each case keeps toasts, undo steps and stems from carrying over.
    for (const Case& c : {Case{"one file", 1, "Added 1 stem"}, Case{"three", 3, "Added 3 stems"}}) {
        SCOPED_TRACE(c.name);
        ActionsRig r;
        const StemSessionDocument d = r.selected("Mix", 1);
        r.tab->addStemsFromFiles();
        ASSERT_TRUE(r.tab->stemsChooser()->asking());
        EXPECT_EQ(r.tab->stemsChooser()->title(), "Choose audio files to add as stems");
        EXPECT_EQ(r.tab->stemsChooser()->acceptLabel(), "Add Stems");
        EXPECT_TRUE(r.tab->stemsChooser()->multiple());
        EXPECT_EQ(r.tab->stemsChooser()->nameFilters(),
                  velkor::foundation::FileChooser::audioNameFilters());
        QList<QUrl> chosen;
        // The names differ (new0.wav, new1.wav, new2.wav), so each chosen URL is a file of its
        // own.
        for (int i = 0; i < c.files; ++i)
            chosen << QUrl::fromLocalFile(r.audio(QString("new%1.wav").arg(i)));
        r.tab->stemsChooser()->acceptFiles(chosen);
        EXPECT_EQ(r.toast(), c.toast);
        EXPECT_EQ(r.toasts.currentStyle(), velkor::foundation::ToastStyle::Success);
        // The session began with one stem, so three files give 1 + 3 = 4.
        EXPECT_EQ(r.store.session(d.id)->stems.size(), size_t(1 + c.files));
        EXPECT_EQ(r.engine->loadedStemIDs(), r.stemIDs(d.id)) << "the new lanes play";
        // A single undo has to bring the count back to 1. If each file had its own undo step, the
        // three-file case would still hold 3 stems here.
        r.tab->undo();
        EXPECT_EQ(r.store.session(d.id)->stems.size(), 1u) << "one undo removes them all";
    }
}

TEST(StemSessionActions, StemsNoneCanAddOrNoneChosenSayWhatHappened) {
    ActionsRig r;
    const StemSessionDocument d = r.selected("Mix", 1);
    // A file where the session's folder should be: no copy lands there.
    const QString folder = r.store.directory() + "/" + velkor::stem_sessions::store::uuidText(d.id);
    // Creating the session already made this folder, so it has to go before a file can take its
    // name. With a plain file there, no folder can be made at that path and no stem copied into
    // it, whatever the user's rights.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    {
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    r.tab->addStemsFromFiles();
    // The chosen file itself exists, so the refusal comes from the destination and not from a
    // missing source.
    r.tab->stemsChooser()->acceptFiles({QUrl::fromLocalFile(r.audio("new.wav"))});
    EXPECT_EQ(r.toast(),
              "Could not add stems: None of the selected files could be added as stems.");
    EXPECT_EQ(r.toasts.currentStyle(), velkor::foundation::ToastStyle::Error);
    // The log and the toast give the same reason behind different openings, and comparing the
    // whole vector also shows that one line was logged.
    EXPECT_EQ(r.logs, std::vector<std::string>{
                          "[ERROR] Add stems failed: None of the selected files could be added "
                          "as stems."});
    EXPECT_EQ(r.store.session(d.id)->stems.size(), 1u);

    // A cancel and an answer without files: nothing at all.
    for (const auto& answer : std::vector<std::function<void(foundation::FileChooser&)>>{
             [](foundation::FileChooser& c) { c.cancel(); },
             [](foundation::FileChooser& c) { c.acceptFiles({}); }}) {
        // This rig installs its own log sink and removes it when it goes, so the first rig's logs
        // are compared before this point.
        ActionsRig quiet;
        const StemSessionDocument q = quiet.selected("Mix", 1);
        quiet.tab->addStemsFromFiles();
        answer(*quiet.tab->stemsChooser());
        // No toast at all is expected: neither a success with a count of 0 nor an error.
        EXPECT_FALSE(quiet.toasts.currentToast());
        EXPECT_EQ(quiet.store.session(q.id)->stems.size(), 1u);
    }
}

TEST(StemSessionActions, TheBounceProposesItsNameAndWritesWhereAndHowItWasAsked) {
    EXPECT_EQ(StemSessionsPresenter::proposedBounceName("Mix"), "Mix.wav");
    // A slash would split the name into a folder and a file, so it becomes a hyphen. The dash
    // outside ASCII and the spaces stay as they are.
    EXPECT_EQ(StemSessionsPresenter::proposedBounceName(QString::fromUtf8("AC/DC \u2014 Stems")),
              QString::fromUtf8("AC-DC \u2014 Stems.wav"));
    // The name given to the chooser and the name found on disk are kept apart, because the
    // extension decides both the format and whether one is added.
    struct Case {
        const char* chosen;
        const char* written;
        const char* magic;  // the file's first bytes
    };
    // A name ending in .wav or .m4a is kept, with capitals accepted and left as typed. Otherwise
    // .wav is added at the end: "take1" becomes "take1.wav", and "take1.mp3" becomes
    // "take1.mp3.wav" because .mp3 is not an offered format. The null magic marks the M4A case,
    // which is checked at another offset.
    for (const Case& c : {Case{"take1.wav", "take1.wav", "RIFF"},
                          Case{"take1.M4A", "take1.M4A", nullptr},
                          Case{"take1", "take1.wav", "RIFF"},
                          Case{"take1.mp3", "take1.mp3.wav", "RIFF"}}) {
        SCOPED_TRACE(c.chosen);
        ActionsRig r;
        const StemSessionDocument d = r.selected("Mix", 2);
        r.tab->bounceSession(stem_sessions::views::StemSessionDocumentValue(d));
        ASSERT_TRUE(r.tab->bounceChooser()->asking());
        EXPECT_TRUE(r.tab->bounceChooser()->saving());
        EXPECT_EQ(r.tab->bounceChooser()->proposedName(), "Mix.wav");
        EXPECT_EQ(r.tab->bounceChooser()->title(),
                  "Bounce \"Mix\" to a mixed audio file (.wav lossless or .m4a AAC)");
        EXPECT_EQ(r.tab->bounceChooser()->nameFilters(),
                  (QStringList{"WAV audio (*.wav)", "MPEG-4 audio (*.m4a)"}));
        r.tab->bounceChooser()->accept(QUrl::fromLocalFile(r.dir.filePath(c.chosen)));
        ASSERT_TRUE(spin_until([&] { return r.tab->completedBounce().active(); }));
        QFile out(r.dir.filePath(c.written));
        ASSERT_TRUE(out.open(QIODevice::ReadOnly)) << c.written;
        // An MPEG-4 file opens with a four-byte box size, so its type "ftyp" is at bytes 4 to 7,
        // while a WAV has "RIFF" at byte 0. Twelve bytes cover both.
        const QByteArray head = out.read(12);
        if (c.magic)
            EXPECT_TRUE(head.startsWith(c.magic));
        else
            EXPECT_EQ(head.mid(4, 4), "ftyp") << "AAC in an MPEG-4 file";
        // The alert names the file as written, with any added extension, not as it was chosen.
        EXPECT_EQ(r.tab->completedBounce().message(),
                  QString("Saved %1. Add a copy to your Library with the session's full "
                          "provenance?")
                      .arg(c.written));
        EXPECT_EQ(r.store.session(d.id)->originOps.back().action, "bounced");
    }
}

TEST(StemSessionActions, AFailedBounceSaysWhyAndLeavesNoAlertOrHistory) {
    ActionsRig r;
    const StemSessionDocument d = r.selected("Mix", 1);
    // The engine holds nothing: its bounce is refused.
    r.engine->unload();
    // Counted before the attempt: a refused bounce must not add a step to the session's history.
    const auto before = r.store.session(d.id)->originOps.size();
    r.tab->bounceSession(stem_sessions::views::StemSessionDocumentValue(d));
    r.tab->bounceChooser()->accept(QUrl::fromLocalFile(r.dir.filePath("take1.wav")));
    // The failure is announced by a toast and completedBounce() stays inactive, so the toast is
    // what the loop waits for.
    ASSERT_TRUE(spin_until([&] { return r.toasts.currentToast().has_value(); }));
    EXPECT_EQ(r.toast(), "Bounce failed: No stems are loaded.");
    EXPECT_EQ(r.logs, std::vector<std::string>{"[ERROR] Bounce failed: No stems are loaded."});
    EXPECT_EQ(r.toasts.currentStyle(), velkor::foundation::ToastStyle::Error);
    EXPECT_FALSE(r.tab->completedBounce().active());
    EXPECT_EQ(r.store.session(d.id)->originOps.size(), before);
    EXPECT_FALSE(QFile::exists(r.dir.filePath("take1.wav")));
}

TEST(StemSessionActions, ABounceTheDestinationRefusesSaysWhyAndLeavesNothingThere) {
    // The tests run as root, whom a read-only folder does not stop: these
    // destinations fail for reasons root has too.
    struct Case {
        const char* name;
        QString chosen;
        std::function<void(ActionsRig&)> prepare;
    };
    // The first name is 300 + 4 = 304 characters, above the 255 bytes that common Linux file
    // systems allow. In the second case "take1" gets ".wav" added and so meets the folder of that
    // name.
    const std::vector<Case> cases = {
        {"a name longer than the file system allows", QString(300, QLatin1Char('x')) + ".wav",
         [](ActionsRig&) {}},
        {"a folder where the file would go (\"take1\" is written as \"take1.wav\")", "take1",
         [](ActionsRig& r) { ASSERT_TRUE(QDir(r.dir.path()).mkdir("Out/take1.wav")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActionsRig r;
        const StemSessionDocument d = r.selected("Mix", 1);
        const QString folder = r.dir.filePath("Out");
        ASSERT_TRUE(QDir().mkpath(folder));
        // Runs after "Out" exists, since mkdir() does not make missing parents, and before the
        // listing, so that the blocking folder counts as already there.
        c.prepare(r);
        // Hidden entries are listed too, so a temporary file with a leading dot left by the failed
        // bounce would show up in the comparison.
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                          QDir::Hidden);
        const auto history = r.store.session(d.id)->originOps.size();
        r.bounceTo(d, folder + "/" + c.chosen);
        ASSERT_TRUE(r.toasts.currentToast().has_value()) << "the bounce ran and failed";
        EXPECT_TRUE(r.toast().startsWith("Bounce failed: ")) << r.toast().toStdString();
        // The system's wording can differ, so the test asks for some text after the prefix and not
        // for a particular sentence.
        EXPECT_GT(r.toast().size(), QString("Bounce failed: ").size()) << "it says why";
        EXPECT_EQ(r.toasts.currentStyle(), velkor::foundation::ToastStyle::Error);
        EXPECT_EQ(r.logs, std::vector<std::string>{"[ERROR] " + r.toast().toStdString()});
        EXPECT_FALSE(r.tab->completedBounce().active());
        EXPECT_EQ(r.store.session(d.id)->originOps.size(), history);
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  before)
            << "no file and no leftover beside it";
        // The blocking folder is in both listings. This check filters it out and shows that no
        // file, hidden or not, is in "Out".
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

TEST(StemSessionActions, TheBounceIsTheMixAsPassedEvenWhenAGainChangesMeanwhile) {
    ActionsRig r;
    // Stems long enough that rendering them takes several turns of the loop.
    std::vector<stem_sessions::store::StemSessionStem> parts;
    // Both stems hold a constant level of 0.3, not silence, so a changed gain would show in the
    // bounced samples.
    for (const char* name : {"Lead", "Bed"})
        parts.emplace_back(name, QUrl::fromLocalFile(stem_sessions::stem_testing::sox_file(
                                     r.dir, QString(name) + ".wav", 44100, 2,
                                     std::vector<float>(44100 * 5, 0.3f))));
    auto made = r.store.createSession("Long", parts, std::nullopt, std::nullopt,
                                      QStringLiteral("created-from-files"), "Long");
    ASSERT_TRUE(made);
    // This copy keeps the gains as they were at creation. Both bounces are given it, so the
    // store's later change is not in what they are asked to render.
    const StemSessionDocument d = *made;
    r.tab->setSelectedSessionID(d.id);
    ASSERT_EQ(r.engine->loadedStemIDs().size(), 2u);

    const QString plain = r.dir.filePath("plain.wav");
    // The first bounce runs undisturbed and gives the bytes that the second one must repeat.
    r.bounceTo(d, plain);
    ASSERT_TRUE(r.tab->completedBounce().active());
    // Without this the first bounce's alert could still be active and satisfy the check after the
    // second bounce.
    r.tab->dismissCompletedBounce();

    // The lead stem turned down while the same document is being rendered.
    bool changedWhileBouncing = false;
    // The handler runs while bounceTo() turns the loop, and changes the gain once, at the first
    // progress strictly between 0 and 1, when the render has begun but not ended. The flag is set
    // before the store is touched, so a progress signal raised by the change itself could not
    // repeat it.
    const QMetaObject::Connection turn =
        QObject::connect(r.engine, &StemEngine::bounceProgressChanged, [&] {
            const double p = r.engine->bounceProgress();
            if (changedWhileBouncing || p <= 0 || p >= 1) return;
            changedWhileBouncing = true;
            r.store.setStemGain(d.stems[0].id, d.id, -40, r.tab->undoManager());
        });
    const QString changed = r.dir.filePath("changed.wav");
    r.bounceTo(d, changed);
    // The handler refers to local variables, so it is taken off as soon as the bounce it was meant
    // for is over.
    QObject::disconnect(turn);
    ASSERT_TRUE(changedWhileBouncing) << "the gain changed during the render";
    ASSERT_TRUE(r.tab->completedBounce().active());
    EXPECT_EQ(r.store.session(d.id)->stems[0].gainDB, -40);
    QFile a(plain), b(changed);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray want = a.readAll(), got = b.readAll();
    // 44100 * 4 = 176400 bytes is one second of 16-bit stereo at 44.1 kHz. The bound keeps two
    // empty or nearly empty files from passing as equal.
    ASSERT_GT(want.size(), 44100 * 4);
    // -40 dB is a factor of 0.01, so a lead stem at 0.3 would fall to 0.003 and the two files
    // would differ clearly.
    EXPECT_TRUE(want == got) << "the change reached the bounced mix";
    // The change itself is not lost: the lanes play it once the bounce has ended.
    ASSERT_TRUE(r.engine->graph());
    // Read from the engine's graph and not from the store, which shows that the change reached
    // playback.
    EXPECT_NEAR(r.engine->graph()->stem(0).gainDB.load(), -40, 1e-6);
}

TEST(StemSessionActions, TheLibraryCopyAddsOneTrackWithTheSessionsProvenance) {
    ActionsRig r;
    const StemSessionDocument d = r.selected("Mix", 2);
    r.bounceTo(d, r.dir.filePath("take1.wav"));
    ASSERT_TRUE(r.tab->completedBounce().active());
    // An edit after the bounce: the copy's provenance is the session as it is now.
    r.store.renameSession(d.id, "Mix 2", r.tab->undoManager());
    // The spy is made before the request, so the ending signal cannot be missed.
    QSignalSpy ended(r.tab.get(), &StemSessionsPresenter::libraryCopyEnded);
    r.tab->addBounceToLibrary();
    EXPECT_FALSE(r.tab->completedBounce().active()) << "the alert goes at once";
    ASSERT_TRUE(spin_until([&] { return ended.count() == 1; }));
    ASSERT_EQ(r.library.tracks().size(), 1u);
    const library::Track& t = r.library.tracks()[0];
    EXPECT_TRUE(t.audioFileName.starts_with("StemBounces/")) << t.audioFileName;
    EXPECT_TRUE(QFile::exists(r.files.audioDirectory() + "/" + QString::fromStdString(t.audioFileName)));
    ASSERT_TRUE(t.extendedMetadata);
    EXPECT_EQ(QString::fromStdString(t.extendedMetadata->at("stemSessionName")), "Mix 2");
    // Saved at once (on the store's writer): another store over the same folder reads it.
    r.library.waitForSaves();
    library::LibraryStore reread{r.files, r.scheduler, [](const std::string&) {}};
    reread.load();
    ASSERT_EQ(reread.tracks().size(), 1u);
    EXPECT_EQ(reread.tracks()[0].id, t.id);
    // The copy leaves its own step in the session's history, after those of the bounce and the
    // rename.
    EXPECT_EQ(r.store.session(d.id)->originOps.back().action, "added-to-library");
    EXPECT_EQ(r.toast(), QString("Added \"%1\" to Library").arg(QString::fromStdString(t.title)));
    EXPECT_EQ(r.toasts.currentStyle(), velkor::foundation::ToastStyle::Success);
}

// Asked for while a library move is at its switch, the copy waits for it and
// lands in the new audio folder: nothing is written into the old one.
TEST(StemSessionActions, TheLibraryCopyMetByALibraryMoveLandsInTheNewFolder) {
    ActionsRig r;
    const StemSessionDocument d = r.selected("Mix", 2);
    const QString bounce = r.dir.filePath("take1.wav");
    r.bounceTo(d, bounce);
    ASSERT_TRUE(r.tab->completedBounce().active());
    QSignalSpy ended(r.tab.get(), &StemSessionsPresenter::libraryCopyEnded);
    // Taken before the move, because audioDirectory() answers with the new folder afterwards. The
    // library has no track yet and this folder does not exist, so its appearance would mean that
    // something was written there.
    const QString oldAudio = r.files.audioDirectory();
    // The hook runs inside relocateLibrary(), so the copy is asked for in the middle of the move.
    // It does not turn the event loop while it waits, so the copy has to reach the file store from
    // another thread for the count to rise.
    r.files.setBeforeSwitch([&] {
        r.tab->addBounceToLibrary();
        // Until the copy waits for the switch (or, were it not held, has begun).
        QElapsedTimer waited;
        waited.start();
        // The wait ends when a write is held back, when the old folder appears or after 60
        // seconds. The check after it tells the wrong ending apart, as the folder must still be
        // absent.
        while (r.files.waitingCarriedWrites() == 0 && !QFileInfo::exists(oldAudio) &&
               waited.elapsed() < 60000)
            QThread::msleep(1);
        EXPECT_FALSE(QFileInfo::exists(oldAudio));
    });
    r.files.relocateLibrary(r.dir.filePath("Moved"));
    ASSERT_NE(r.files.audioDirectory(), oldAudio);
    // The held copy goes on once the move is over, and the loop has to turn for its ending to
    // arrive here.
    ASSERT_TRUE(spin_until([&] { return ended.count() == 1; }));
    ASSERT_EQ(r.library.tracks().size(), 1u);
    QFile copied(r.files.audioDirectory() + "/" +
                 QString::fromStdString(r.library.tracks()[0].audioFileName));
    QFile made(bounce);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly) && made.open(QIODevice::ReadOnly));
    // Comparing the whole content shows that the copy made after the wait is complete, not just
    // present.
    EXPECT_TRUE(copied.readAll() == made.readAll());
    EXPECT_FALSE(QFileInfo::exists(oldAudio));
}

TEST(StemSessionActions, TheLibraryCopyRefusedSaysWhyAndAddsNothing) {
    struct Case {
        const char* name;
        std::function<void(ActionsRig&, const StemSessionDocument&)> before;
        QString toast;
        std::vector<std::string> logs;
    };
    // The two refusals differ in their logs: a deleted session gives a toast and no log line,
    // while a missing bounce file gives both.
    const std::vector<Case> cases = {
        {"the session deleted while the alert is up",
         [](ActionsRig& r, const StemSessionDocument& d) { r.store.deleteSession(d.id); },
         "Could not add to Library: the stem session no longer exists.",
         {}},
        {"the bounce file removed before the copy",
         [](ActionsRig& r, const StemSessionDocument&) {
             ASSERT_TRUE(QFile::remove(r.dir.filePath("take1.wav")));
         },
         "Could not add to Library: The bounced audio file could not be found.",
         {"[ERROR] Add bounce to library failed: The bounced audio file could not be found."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActionsRig r;
        const StemSessionDocument d = r.selected("Mix", 1);
        r.bounceTo(d, r.dir.filePath("take1.wav"));
        ASSERT_TRUE(r.tab->completedBounce().active());
        // The bounce has succeeded and its alert is up, so what is broken here can only affect the
        // copy.
        c.before(r, d);
        // Drops what the set-up logged, so the comparison below covers the copy alone.
        r.logs.clear();
        // A deleted session has no history to count, so 0 stands in, and the comparison at the end
        // of the loop is left out for that case.
        const auto history = r.store.session(d.id) ? r.store.session(d.id)->originOps.size() : 0;
        QSignalSpy ended(r.tab.get(), &StemSessionsPresenter::libraryCopyEnded);
        r.tab->addBounceToLibrary();
        // The ending signal comes for refusals as well, so one wait serves both cases.
        ASSERT_TRUE(spin_until([&] { return ended.count() == 1; }));
        EXPECT_EQ(r.toast(), c.toast);
        EXPECT_EQ(r.toasts.currentStyle(), velkor::foundation::ToastStyle::Error);
        EXPECT_TRUE(r.library.tracks().empty());
        EXPECT_EQ(r.logs, c.logs);
        if (r.store.session(d.id)) EXPECT_EQ(r.store.session(d.id)->originOps.size(), history);
    }
    // "Done": the alert goes and nothing is added.
    ActionsRig r;
    const StemSessionDocument d = r.selected("Mix", 1);
    r.bounceTo(d, r.dir.filePath("take1.wav"));
    r.tab->dismissCompletedBounce();
    EXPECT_FALSE(r.tab->completedBounce().active());
    // Asking after the alert was dismissed must do nothing, as no finished bounce is left to copy.
    r.tab->addBounceToLibrary();
    QCoreApplication::processEvents();
    EXPECT_TRUE(r.library.tracks().empty());
}

TEST(StemSessionActions, StemsGoToTheStudioWithoutThoseMissingTheirAudio) {
    ActionsRig r;
    const StemSessionDocument d = r.selected("Four", 4);
    // One stem's copy gone before the session loads: the engine reports it missing.
    const auto stems = r.store.session(d.id)->stems;
    // The file is removed while the store still lists the stem, so the session keeps four stems of
    // which three have audio.
    ASSERT_TRUE(QFile::remove(r.store.stemFilePath(stems[2])));
    // The session was loaded when all four files were there. Passing through no selection makes
    // the next call a real change, and the engine loads the session again and finds the gap.
    r.tab->setSelectedSessionID(std::nullopt);
    r.tab->setSelectedSessionID(d.id);
    ASSERT_TRUE(r.engine->missingStemIDs().contains(stems[2].id));
    // Starting from the Stems tab makes the switch to Studio visible in the check below.
    r.coordinator.setSelectedTab(velkor::foundation::AppTab::Stems);
    r.tab->openInStudio(stems, *r.store.session(d.id));
    EXPECT_EQ(r.toast(), QString::fromUtf8("Opening 3 of 4 stems \u2014 the rest are missing their audio."));
    EXPECT_EQ(r.toasts.currentStyle(), velkor::foundation::ToastStyle::Warning);
    EXPECT_EQ(r.coordinator.selectedTab(), int(velkor::foundation::AppTab::Studio));
    ASSERT_TRUE(r.coordinator.pendingStemImport());
    const auto& request = *r.coordinator.pendingStemImport();
    EXPECT_EQ(request.sessionName, "Four");
    ASSERT_EQ(request.stems.size(), 3u);
    // i walks the session's four stems and k the three handed over. Skipping i = 2 pairs 0, 1, 3
    // with 0, 1, 2, so the order is checked along with names and paths.
    for (std::size_t i = 0, k = 0; i < stems.size(); ++i) {
        if (i == 2) continue;
        EXPECT_EQ(request.stems[k].name, stems[i].displayName.toStdString());
        EXPECT_EQ(request.stems[k].path, r.store.stemFilePath(stems[i]).toStdString());
        EXPECT_TRUE(QFileInfo(QString::fromStdString(request.stems[k].path)).isAbsolute());
        ++k;
    }

    // All missing, or none given: nothing handed over, still on the Stems tab.
    for (const std::vector<SessionStem>& given :
         {std::vector<SessionStem>{stems[2]}, std::vector<SessionStem>{}}) {
        // The earlier request and tab are reset first. Otherwise the checks at the end would see
        // what the successful hand-over left behind.
        r.coordinator.setPendingStemImport(std::nullopt);
        r.coordinator.setSelectedTab(velkor::foundation::AppTab::Stems);
        r.tab->openInStudio(given, *r.store.session(d.id));
        EXPECT_EQ(r.toast(), "Those stems' audio files are missing, so there is nothing to open.");
        EXPECT_EQ(r.coordinator.selectedTab(), int(velkor::foundation::AppTab::Stems));
        EXPECT_FALSE(r.coordinator.pendingStemImport());
    }
}

}  // namespace

namespace {

TEST(StemSessionActions, TheGuiThreadTurnsWhileALargeBounceIsCopiedToTheLibrary) {
    ActionsRig r;
    const StemSessionDocument d = r.selected("Mix", 1);
    const QString bounce = r.dir.filePath("take1.wav");
    r.bounceTo(d, bounce);
    ASSERT_TRUE(r.tab->completedBounce().active());
    // The bounce replaced by a 200 MB WAV (16-bit stereo, silent): the copy
    // takes many turns of the loop.
    const qint64 bytes = 200ll * 1024 * 1024;
    {
        // Overwrites the bounce at the path the finished alert refers to. The inner scope ends the
        // file's use before the copy is asked for.
        QFile f(bounce);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // These write the bytes as they lie in memory, which on a little-endian machine is the
        // order RIFF uses.
        auto put32 = [&](quint32 v) { f.write(reinterpret_cast<const char*>(&v), 4); };
        auto put16 = [&](quint16 v) { f.write(reinterpret_cast<const char*>(&v), 2); };
        f.write("RIFF");
        // The RIFF size leaves out its own first 8 bytes: 209715200 - 8 = 209715192. The data size
        // further down leaves out the whole 44-byte header.
        put32(quint32(bytes - 8));
        f.write("WAVEfmt ");
        // A 16-byte format block follows: PCM, two channels, 44100 frames a second, 176400 bytes a
        // second, 4 bytes a frame and 16 bits a sample.
        put32(16);
        put16(1);
        put16(2);
        put32(44100);
        put32(44100 * 4);
        put16(4);
        put16(16);
        f.write("data");
        put32(quint32(bytes - 44));
        f.close();
        // Growing the file fills it with zeros, which are silent samples, so just the 44 header
        // bytes are written by hand.
        ASSERT_TRUE(f.resize(bytes));
    }
    int turns = 0;
    QTimer ticker;
    // An interval of 0 fires whenever the loop has handled its waiting events, so the count tells
    // how often the GUI thread was free.
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    QSignalSpy ended(r.tab.get(), &StemSessionsPresenter::libraryCopyEnded);
    ticker.start();
    r.tab->addBounceToLibrary();
    // Read before the loop turns again. A value above 0 would mean that the call had run the event
    // loop itself instead of returning at once.
    const int turnsAtStart = turns;
    ASSERT_TRUE(spin_until([&] { return ended.count() == 1; }));
    ticker.stop();
    EXPECT_EQ(turnsAtStart, 0) << "nothing was copied before the call returned";
    EXPECT_GT(turns, 2) << "the timer fired while the copy ran";
    ASSERT_EQ(r.library.tracks().size(), 1u);
    // The size in the library must match all 209715200 bytes, so a copy cut short fails here.
    EXPECT_EQ(QFileInfo(r.files.audioDirectory() + "/" +
                        QString::fromStdString(r.library.tracks()[0].audioFileName))
                  .size(),
              bytes);
}

}  // namespace
