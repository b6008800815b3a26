/*
 * Drives a session store over a temporary data folder and checks it from three sides: the sessions
 * in memory, the bytes and folders on disk, and the exact lines printed. Opening the rig a second
 * time stands for a restart, since the new store knows only what was saved to the sessions file.
 * Deleting staged files and the deferred keep run on the store's worker, so a test waits with
 * finishFileWork() or runs events on its own thread before it looks at the result. Times come from
 * the rig's virtual clock, which moves only when a test advances it.
 */
#include <QRegularExpression>
#include <QSignalSpy>

#include <atomic>
#include <thread>

#include "session_rig.hpp"
#include "velkor/foundation/json_read.hpp"

using namespace velkor;
using namespace velkor::generation;
using namespace velkor::generation::params;
using namespace velkor::generation::testing;

namespace {

// A UTC time on the given day of May 2026, on the full hour, so a larger day means a newer
// session. The whole second matters because the sessions file keeps no fractions, and a value with
// one would not read back equal.
QDateTime at(int day, int hour = 12) {
    return QDateTime(QDate(2026, 5, day), QTime(hour, 0), QTimeZone::utc());
}

// The id in upper case without braces, which is the spelling used both in the printed lines and in
// the names of the staging folders.
std::string idOf(const StudioSession& s) {
    return uuidText(s.id).toStdString();
}

// Reduces a list to its ids, so that a comparison checks which sessions are there and in what
// order, and ignores fields such as updatedAt that a save may change.
std::vector<QUuid> idsOf(const std::vector<StudioSession>& list) {
    std::vector<QUuid> out;
    for (const auto& s : list)
        out.push_back(s.id);
    return out;
}

}  // namespace

// ---------------------------------------------------------------- the list of sessions

TEST(SessionList, ANewSessionWithTwentyOthersDropsTheTail) {
    // Both cases start with 20 sessions, so the new one would be the 21st and the last must go.
    // What differs is its staging folder: with 2 staged tracks it is left on disk, with none it is
    // deleted.
    struct Case {
        const char* name;
        int tailTracks;
        bool folderStays;
    };
    for (Case c : {Case{"tail with staging tracks", 2, true}, Case{"tail without", 0, false}}) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        std::vector<StudioSession> list;
        // Day 20 - i runs from May 20 for i = 0 down to May 1 for i = 19. The list is thus already
        // in the order that loading sorts into, and list.back() is the oldest session and the one
        // to be dropped.
        for (int i = 0; i < 20; ++i)
            list.push_back(session(at(20 - i)));  // newest first
        for (int i = 0; i < c.tailTracks; ++i)
            list.back().stagingTracks.push_back(stagingTrack("t" + std::to_string(i), "x.wav"));
        rig.writeSessions(list);
        // The folder has to be made by hand, because writing the sessions file creates no staging
        // folders. Without it the check that the folder is gone would pass in the second case even
        // if nothing had been cleaned up.
        const QString tailFolder = rig.staging() + "/" + uuidText(list.back().id);
        QDir().mkpath(tailFolder);
        auto& store = rig.open();
        ASSERT_EQ(store.recentSessions().size(), 20u);

        store.createNewSession(MusicParameters{});
        ASSERT_TRUE(store.currentSession().has_value());
        const auto& now = store.recentSessions();
        ASSERT_EQ(now.size(), 20u);
        EXPECT_EQ(now[0].id, store.currentSession()->id);
        // The new session pushes the others down by one: list[0] is now at place 1 and list[18] at
        // place 19. list[19] has no place left, which is how the dropped session is recognised.
        for (int i = 0; i < 19; ++i)
            EXPECT_EQ(now[size_t(i) + 1].id, list[size_t(i)].id);
        EXPECT_EQ(QFileInfo::exists(tailFolder), c.folderStays);
        EXPECT_TRUE(QFileInfo(rig.staging() + "/" + uuidText(store.currentSession()->id)).isDir());
        const std::string expected =
            c.tailTracks ? "[SessionStore] Skipped cleanup for session " + idOf(list.back()) +
                               " \u2014 has 2 staging track(s)"
                         : "[SessionStore] Cleaned up staging for pruned session: " +
                               idOf(list.back());
        EXPECT_TRUE(rig.printedLine(expected)) << expected;
        // A single save line shows that adding the new session and dropping the tail reach the
        // disk in one write. The line about the created session must come after it, as the last
        // one printed.
        const auto tail = rig.linesStarting("[SessionStore] Saved session: ");
        ASSERT_EQ(tail.size(), 1u);
        EXPECT_EQ(rig.printed.back(),
                  "[SessionStore] Created new session: " + idOf(*store.currentSession()));
    }
}

// Position in memory and age are separate things here. Adding a track gives the last session a new
// updatedAt but leaves it at the end, because the list is sorted by time on loading and not on
// each change.
TEST(SessionList, ASessionAtTheEndUpdatesInPlaceAndIsTheOneDroppedNext) {
    SessionRig rig;
    std::vector<StudioSession> list;
    for (int i = 0; i < 20; ++i)
        list.push_back(session(at(20 - i)));
    rig.writeSessions(list);
    auto& store = rig.open();
    store.setCurrentSession(store.recentSessions().back());
    store.addStagingTrack(stagingTrack("late", "late.wav"));
    // The ids still stand in the order of the file, although the last session has just been
    // changed and now carries a later time than the first.
    EXPECT_EQ(idsOf(store.recentSessions()), idsOf(list));
    EXPECT_EQ(store.recentSessions().back().stagingTracks.size(), 1u);
    EXPECT_GT(store.recentSessions().back().updatedAt, store.recentSessions().front().updatedAt);

    // The tail of the in-memory order goes, though it is now the newest.
    store.createNewSession(MusicParameters{});
    EXPECT_EQ(store.recentSessions().size(), 20u);
    EXPECT_EQ(std::count_if(store.recentSessions().begin(), store.recentSessions().end(),
                            [&](const StudioSession& s) { return s.id == list.back().id; }),
              0);
    // The dropped session holds the one track added above, so its staging folder is spared and the
    // line counts 1 track. Dropping a session from the list and deleting its files are decided
    // separately.
    EXPECT_TRUE(rig.printedLine("[SessionStore] Skipped cleanup for session " + idOf(list.back()) +
                                " \u2014 has 1 staging track(s)"));
}

// updateParameters() changes the current session in memory and announces it, but writes nothing.
// The new style survives a restart only if a later call saves the session, so the reopened store
// finds "first" without a save and "second" with one.
TEST(SessionList, UpdatedParametersAreLostOnRestartUnlessSomethingSaves) {
    for (bool savedAfter : {false, true}) {
        SCOPED_TRACE(savedAfter ? "saved after" : "not saved");
        SessionRig rig;
        auto& store = rig.open();
        MusicParameters p;
        p.style = "first";
        store.createNewSession(p);
        QSignalSpy published(&store, &SessionStore::currentSessionChanged);
        // Taken after createNewSession(), which has already written the session with the style
        // "first". Comparing these bytes later shows that the update itself did not touch the
        // file.
        const QByteArray before = readBytes(rig.sessionsFile());
        p.style = "second";
        rig.clock.advance(5);
        store.updateParameters(p);
        EXPECT_EQ(published.count(), 1);
        EXPECT_EQ(store.currentSession()->parameters.style, "second");
        EXPECT_EQ(readBytes(rig.sessionsFile()), before);
        if (savedAfter) store.saveSession();
        // open() replaces the rig's store, so the reference `store` dangles from here on and only
        // `again` may be used. The reopened store has no current session, which is why the
        // parameters are read from the recent list.
        SessionStore& again = rig.open();
        ASSERT_EQ(again.recentSessions().size(), 1u);
        EXPECT_FALSE(again.currentSession().has_value());
        EXPECT_EQ(again.recentSessions()[0].parameters.style, savedAfter ? "second" : "first");
    }
}

// The days are 1, 3, 2 and 3 for a, b, c and d. Newest first gives b and d, then c, then a; b
// comes before d only because it stands earlier in the file, so the sort has to be a stable one.
TEST(SessionList, LoadingSortsNewestFirstKeepingFileOrderAmongEqualTimes) {
    SessionRig rig;
    auto a = session(at(1)), b = session(at(3)), c = session(at(2)), d = session(at(3));
    rig.writeSessions({a, b, c, d});
    auto& store = rig.open();
    EXPECT_EQ(idsOf(store.recentSessions()), (std::vector<QUuid>{b.id, d.id, c.id, a.id}));
    EXPECT_EQ(rig.printed.back(), "[SessionStore] Loaded 4 sessions");
    EXPECT_FALSE(store.currentSession().has_value());
}

TEST(SessionsFile, SortedKeysTwoSpacesAndWholeSecondZuluDates) {
    SessionRig rig;
    rig.clock.advance(0.567);  // a fraction of a second the file must not show
    auto& store = rig.open();
    // The conversation id is passed so that the key "conversationId" is written at all. It sorts
    // before "createdAt" and is therefore the first key of the object, which the search for the
    // opening text below relies on.
    store.createNewSession(MusicParameters{}, QUuid::createUuid());
    auto t = stagingTrack("one", "a.wav");
    // Turns 05:06:07 into 05:06:07.250. The file must show 05:06:07Z, and the track read back at
    // the end must equal the whole second, so the fraction is cut off and not rounded or kept.
    t.createdAt = t.createdAt.addMSecs(250);
    t.bpm = 100;
    t.topicTags = std::vector<std::string>{"x"};
    store.addStagingTrack(t);
    const std::string text = readBytes(rig.sessionsFile()).toStdString();
    auto parsed = foundation::read_json(text);
    ASSERT_TRUE(parsed.has_value());
    // nlohmann's default object keeps its keys sorted: the same text again.
    EXPECT_EQ(parsed->dump(2), text);
    // Pins the indentation as well as the key order: two spaces before the object inside the list,
    // four before its first key.
    EXPECT_NE(text.find("\n  {\n    \"conversationId\": "), std::string::npos) << text;
    const QRegularExpression date(QStringLiteral("\"(createdAt|updatedAt)\": \"([^\"]*)\""));
    int dates = 0;
    for (auto m = date.globalMatch(QString::fromStdString(text)); m.hasNext();) {
        const QString value = m.next().captured(2);
        // The pattern is anchored at both ends, so a fraction such as 05:06:07.250Z or an offset
        // such as +00:00 in place of the Z makes it fail.
        EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$)"))
                        .match(value)
                        .hasMatch())
            << value.toStdString();
        ++dates;
    }
    // Three dates are expected: createdAt and updatedAt of the session, and createdAt of its one
    // track. The count also keeps the loop above from passing because it found no date to check.
    EXPECT_EQ(dates, 3);
    EXPECT_NE(text.find("\"createdAt\": \"2026-03-04T05:06:07Z\""), std::string::npos);
    // And it reads back whole.
    SessionStore& again = rig.open();
    ASSERT_EQ(again.recentSessions().size(), 1u);
    EXPECT_EQ(again.recentSessions()[0].stagingTracks.at(0).title, "one");
    EXPECT_EQ(again.recentSessions()[0].stagingTracks.at(0).createdAt,
              QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), QTimeZone::utc()));
}

// A file that cannot be decoded counts as a whole as no sessions: one bad field in one track
// empties the list. The file itself is not lost, since the first save moves its text aside before
// writing a new one. An empty `reason` means that only the start of the load line is compared.
TEST(SessionsFile, AFileThatDoesNotDecodeLoadsEmptyAndIsKeptAsideOnceBeforeTheFirstSave) {
    struct Case {
        const char* name;
        std::string text;
        std::string reason;  // the end of the load line
    };
    // One stored session whose only staging track lacks "note".
    const std::string noNote = R"([
  {
    "createdAt": "2026-05-01T10:00:00Z",
    "id": "6F1C2A9E-3B7D-4C21-9A55-0E4B8D2F7A10",
    "name": "Studio Session",
    "parameters": {},
    "stagingTracks": [
      {
        "audioFileName": "6F1C2A9E-3B7D-4C21-9A55-0E4B8D2F7A10/v1/a.wav",
        "createdAt": "2026-05-01T10:00:00Z",
        "duration": 30,
        "id": "0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9",
        "isMarkedForKeep": false,
        "rating": 0,
        "title": "Untitled",
        "variantId": "v1"
      }
    ],
    "updatedAt": "2026-05-01T10:00:00Z"
  }
]
)";
    // Starts from the text without a note and repairs that first, since the error expected in this
    // case is the date. With the note still missing, the decoder would have two things to complain
    // about.
    std::string fractional = noNote;
    // 25 is the length of the text searched for, including its comma, so the replacement puts the
    // same key back and adds an empty note behind it.
    fractional.replace(fractional.find("\"isMarkedForKeep\": false,"), 25,
                       "\"isMarkedForKeep\": false, \"note\": \"\",");
    // rfind() picks the last of the three equal times in the text, which is the session's
    // updatedAt. It becomes 10:00:00.5Z, hence the expected message names [0].updatedAt and not
    // one of the createdAt fields.
    fractional.replace(fractional.rfind("10:00:00Z"), 9, "10:00:00.5Z");
    for (const Case& c :
         {Case{"a staging track without note", noNote, "[0].stagingTracks[0].note: missing"},
          Case{"fractional seconds", fractional, "[0].updatedAt: expected a date"},
          Case{"not JSON", "{ not json", ""},
          Case{"an object, not a list", "{}", "expected an array of sessions"}}) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        writeBytes(rig.sessionsFile(), QByteArray::fromStdString(c.text));
        auto& store = rig.open();
        EXPECT_TRUE(store.recentSessions().empty());
        ASSERT_FALSE(rig.printed.empty());
        const std::string head = "[SessionStore] No sessions file found or decode error: ";
        EXPECT_EQ(rig.printed.back().substr(0, head.size()), head);
        if (!c.reason.empty()) EXPECT_EQ(rig.printed.back(), head + c.reason);

        store.createNewSession(MusicParameters{});
        // The name of the copy carries the virtual clock's UTC time, which has not moved since the
        // store was opened, so the test can work it out exactly. A wall time of 2026-05-01
        // 10:00:00 would give 20260501-100000.
        const QString stamp = QDateTime::fromSecsSinceEpoch(qint64(rig.clock.wallSeconds()),
                                                            QTimeZone::utc())
                                  .toString("yyyyMMdd-HHmmss");
        const QString aside = rig.sessionsFile() + ".unreadable-" + stamp;
        EXPECT_EQ(readBytes(aside).toStdString(), c.text);
        EXPECT_EQ(rig.linesStarting("[SessionStore] Kept the sessions file").size(), 1u);
        EXPECT_TRUE(rig.printedLine(
            "[SessionStore] Kept the sessions file that could not be read as " +
            aside.toStdString()));
        // Later saves write over the new file only.
        rig.clock.advance(1);
        // The clock was moved on by one second so that a second copy set aside would get a
        // different name. Without that step it could land on the first one and the count of files
        // below would still be 1.
        store.saveSession();
        EXPECT_EQ(rig.linesStarting("[SessionStore] Kept the sessions file").size(), 1u);
        EXPECT_EQ(QDir(QFileInfo(aside).absolutePath())
                      .entryList({"sessions.json.unreadable-*"}, QDir::Files)
                      .size(),
                  1);
        // The new file must be readable in its turn: it holds the one session created above, and
        // nothing of the text that did not decode.
        SessionStore& again = rig.open();
        EXPECT_EQ(again.recentSessions().size(), 1u);
    }
}

// A file that does not exist also loads as an empty list, but there is no text to preserve. The
// first save must therefore write the sessions file without setting anything aside or printing a
// line about it.
TEST(SessionsFile, AMissingFileLoadsEmptyAndNothingIsKeptAside) {
    SessionRig rig;
    auto& store = rig.open();
    EXPECT_TRUE(store.recentSessions().empty());
    store.createNewSession(MusicParameters{});
    EXPECT_TRUE(rig.linesStarting("[SessionStore] Kept the sessions file").empty());
    EXPECT_EQ(QDir(QFileInfo(rig.sessionsFile()).absolutePath())
                  .entryList({"*.unreadable-*"}, QDir::Files)
                  .size(),
              0);
}

// ---------------------------------------------------------------- operations without a session

TEST(SessionOperations, WithoutACurrentSessionEachSaysSoAndWritesNothing) {
    // `lines` is everything the operation may print, compared as a whole. It is empty for the
    // parameter update, which does nothing and stays silent, whereas the others each report the
    // lack of a session.
    struct Case {
        const char* name;
        std::function<void(SessionStore&)> run;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"add", [](SessionStore& s) { s.addStagingTrack(stagingTrack("a", "a.wav")); },
         {"[SessionStore] No current session"}},
        {"update", [](SessionStore& s) { s.updateStagingTrack(stagingTrack("a", "a.wav")); },
         {"[SessionStore] No current session"}},
        {"delete", [](SessionStore& s) { s.deleteTrack(QUuid::createUuid()); },
         {"[SessionStore] No current session"}},
        {"keep",
         [](SessionStore& s) { EXPECT_TRUE(s.keepSelectedTracks().empty()); },
         {"[SessionStore] No current session"}},
        {"parameters", [](SessionStore& s) { s.updateParameters(MusicParameters{}); }, {}},
        {"clear", [](SessionStore& s) { s.clearCurrentSession(); },
         {"[SessionStore] No current session to clear"}},
        {"save", [](SessionStore& s) { s.saveSession(); },
         {"[SessionStore] No current session to save"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        auto& store = rig.open();
        // Opening the store prints its own load line, which has to go before the comparison with
        // the exact list of lines.
        rig.printed.clear();
        QSignalSpy published(&store, &SessionStore::currentSessionChanged);
        c.run(store);
        EXPECT_EQ(rig.printed, c.lines);
        // The rig starts without a sessions file, so its absence afterwards proves that none of
        // these calls saved. Together with the signal count of 0 it shows that a refused operation
        // has no effect outside the printed line.
        EXPECT_FALSE(QFileInfo::exists(rig.sessionsFile()));
        EXPECT_EQ(published.count(), 0);
    }
}

TEST(SessionOperations, UpdatingAnUnknownTrackSavesNothing) {
    SessionRig rig;
    auto& store = rig.open();
    store.createNewSession(MusicParameters{});
    auto t = stagingTrack("a", "a.wav");
    store.addStagingTrack(t);
    // The file's modification time is set back to 2020 so that any rewrite shows, even one that
    // puts back identical bytes. The file is closed again before the store is used.
    QFile f(rig.sessionsFile());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QDateTime old(QDate(2020, 1, 2), QTime(3, 4), QTimeZone::utc());
    ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    f.close();
    rig.printed.clear();
    QSignalSpy published(&store, &SessionStore::currentSessionChanged);

    // stagingTrack() gives each track a fresh id, so this one is not in the session. Tracks are
    // matched by id, as the renamed `t` below shows: its title differs but it still replaces its
    // own record.
    auto stranger = stagingTrack("b", "b.wav");
    store.updateStagingTrack(stranger);
    EXPECT_TRUE(rig.printed.empty());
    EXPECT_EQ(published.count(), 0);
    EXPECT_EQ(QFileInfo(rig.sessionsFile()).lastModified(), old);

    t.title = "renamed";
    store.updateStagingTrack(t);
    EXPECT_EQ(rig.printed.back(), "[SessionStore] Updated staging track: renamed");
    EXPECT_NE(QFileInfo(rig.sessionsFile()).lastModified(), old);
    EXPECT_EQ(store.currentSession()->stagingTracks.at(0).title, "renamed");
}

TEST(SessionOperations, DeletingATrackRemovesOnlyItsFile) {
    SessionRig rig;
    auto& store = rig.open();
    store.createNewSession(MusicParameters{});
    // Only a.wav is really made in this folder. The second track names gone.wav, which does not
    // exist, so the two deletions differ in whether there is a file to remove.
    const QString folder = uuidText(store.currentSession()->id) + "/v1";
    makeWav(rig.staging() + "/" + folder + "/a.wav");
    auto a = stagingTrack("Alpha", (folder + "/a.wav").toStdString());
    auto b = stagingTrack("Beta", (folder + "/gone.wav").toStdString());
    store.addStagingTrack(a);
    store.addStagingTrack(b);
    rig.printed.clear();

    store.deleteTrack(a.id);
    ASSERT_EQ(store.currentSession()->stagingTracks.size(), 1u);
    // The file goes on the worker and its line comes once it has gone.
    store.finishFileWork();
    EXPECT_FALSE(QFileInfo::exists(rig.staging() + "/" + folder + "/a.wav"));
    EXPECT_TRUE(QFileInfo(rig.staging() + "/" + folder).isDir());
    // The worker's line reaches this thread as a posted event. finishFileWork() waits for the
    // deletion alone, so without delivering the events here the line would not yet be in
    // `printed`.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(rig.printed.back(), "[SessionStore] Deleted track file: Alpha");
    EXPECT_EQ(rig.linesStarting("[SessionStore] Deleted").size(), 1u);

    rig.printed.clear();
    store.deleteTrack(b.id);  // no file: the record still goes
    store.finishFileWork();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(rig.linesStarting("[SessionStore] Deleted").size(), 0u);
    EXPECT_TRUE(store.currentSession()->stagingTracks.empty());

    rig.printed.clear();
    const QUuid unknown = QUuid::createUuid();
    store.deleteTrack(unknown);
    EXPECT_EQ(rig.printed,
              std::vector<std::string>{"[SessionStore] Track not found: " +
                                       uuidText(unknown).toStdString()});
    // Reads the sessions file afresh: both records are gone from it too, including the one whose
    // file never existed. `store` must not be used after this.
    SessionStore& again = rig.open();
    EXPECT_TRUE(again.recentSessions().at(0).stagingTracks.empty());
}

// What a clear leaves: the folder gone from its name when the call returns,
// its files gone once the worker is done, the sessions file untouched.
TEST(SessionOperations, ClearingFreesTheFolderNameAtOnceAndTheWorkerDeletesItsFiles) {
    SessionRig rig;
    auto& store = rig.open();
    store.createNewSession(MusicParameters{});
    const QUuid id = store.currentSession()->id;
    const QString folder = rig.staging() + "/" + uuidText(id);
    // A thousand folders with a file each give the worker real work to do. The checks right after
    // the clear look only at the folder's name and the session, so they hold however far the
    // deletion has got.
    for (int v = 0; v < 1000; ++v)
        writeBytes(folder + "/v" + QString::number(v) + "/take.wav", "RIFF");
    store.addStagingTrack(stagingTrack("a", (uuidText(id) + "/v0/take.wav").toStdString()));
    const QByteArray sessions = readBytes(rig.sessionsFile());
    rig.printed.clear();

    store.clearCurrentSession();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(store.currentSession());
    EXPECT_EQ(rig.printed, std::vector<std::string>{"[SessionStore] Cleared current session"});
    store.finishFileWork();
    // Hidden entries are listed as well, so a folder that was renamed for removal and still waits
    // under another name in the staging folder would be noticed.
    EXPECT_TRUE(QDir(rig.staging()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
    EXPECT_EQ(readBytes(rig.sessionsFile()), sessions);
    // Clearing ends work on the session and deletes its staged files, but the session stays in the
    // recent list, in memory and on disk alike.
    ASSERT_EQ(store.recentSessions().size(), 1u);
    EXPECT_EQ(store.recentSessions()[0].id, id);

    // A session whose folder is already gone says so in the file store's words.
    store.createNewSession(MusicParameters{});
    // Deleting the folder by hand makes the clean-up fail. The failure is printed first and does
    // not stop the clear, which still finishes with its own line.
    const QString second = rig.staging() + "/" + uuidText(store.currentSession()->id);
    ASSERT_TRUE(QDir(second).removeRecursively());
    rig.printed.clear();
    store.clearCurrentSession();
    EXPECT_EQ(rig.printed, (std::vector<std::string>{
                               "[FileStore] Error cleaning up staging directory: no folder at " +
                                   second.toStdString(),
                               "[SessionStore] Cleared current session"}));
}

// Quit ends the process after the store goes: what was handed over is deleted
// first, and a folder left aside by a process that ended anyway goes at the next clean-up.
TEST(SessionOperations, NoClearedFolderOutlivesTheStore) {
    SessionRig rig;
    {
        auto& store = rig.open();
        store.createNewSession(MusicParameters{});
        const QString folder = rig.staging() + "/" + uuidText(store.currentSession()->id);
        for (int v = 0; v < 200; ++v)
            writeBytes(folder + "/v" + QString::number(v) + "/take.wav", "RIFF");
        store.clearCurrentSession();
        // Destroying the store right after the clear leaves no call that waits for the worker. The
        // destructor has to finish the deletions handed over, otherwise some of the 200 folders
        // would still be there below.
        rig.store.reset();
    }
    const auto left = [&] {
        return QDir(rig.staging()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    EXPECT_TRUE(left().isEmpty()) << left().join(", ").toStdString();

    // Imitates what an ended process leaves behind: a folder with the prefix the store uses for
    // folders being removed. It was made just now, so it is the prefix and not its age that lets
    // the clean-up take it.
    const QString leftover = rig.staging() + "/" + SessionStore::removingPrefix + "earlier";
    writeBytes(leftover + "/v1/take.wav", "RIFF");
    writeBytes(rig.staging() + "/.hidden", "x");
    auto& store = rig.open();
    rig.printed.clear();
    store.cleanupOldStagingFiles();
    store.finishFileWork();
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_TRUE(QFileInfo::exists(rig.staging() + "/.hidden"));
    // Removing such a leftover prints nothing, unlike the removal of an old staging entry. The
    // other hidden file lacks the prefix and is left alone.
    EXPECT_TRUE(rig.printed.empty());
}

// ---------------------------------------------------------------- keeping

TEST(Keeping, EveryFieldOfAKeptTrackAndTheStagingFileStays) {
    SessionRig rig;
    auto& store = rig.open();
    MusicParameters p;
    p.style = "Dreamy synthpop ballad";
    p.bpm = 104;
    // Empty values are mixed in on purpose, as they do not all end alike. An empty key is kept as
    // an empty string, while an empty album, content type or tag list becomes no value at all in
    // the library track.
    p.key = "";
    p.artist = "Session Artist";
    p.album = "";
    p.lyrics = "la la";
    p.mood = "calm";
    p.contentType = "";
    p.topic = "night";
    p.topicTags = {};
    const QUuid conversation = QUuid::createUuid();
    store.createNewSession(p, conversation);
    // A copy, because the store's current session changes once tracks are added and kept. The name
    // also hides the helper session() for the rest of this test.
    const StudioSession session = *store.currentSession();
    const QString rel = uuidText(session.id) + "/v1/a.wav";
    makeWav(rig.staging() + "/" + rel);
    const QByteArray bytes = readBytes(rig.staging() + "/" + rel);

    auto s = stagingTrack("Kept One", rel.toStdString(), true);
    s.variantId = "v1";
    s.rating = 5;
    s.note = "a note";
    s.generatedBy = "local";
    s.duration = 31.5;
    s.extendedMetadata = std::map<std::string, std::string>{{"engine", "x"}};
    auto stays = stagingTrack("Not marked", "elsewhere.wav", false);
    store.addStagingTrack(stays);
    store.addStagingTrack(s);
    // Moves the clock a minute past the creation of the session, so the time stored in the
    // generation parameters can only match if it is the moment of keeping.
    rig.clock.advance(60);
    const QDateTime keptAt = QDateTime::fromSecsSinceEpoch(qint64(rig.clock.wallSeconds()),
                                                           QTimeZone::utc());
    rig.printed.clear();

    const auto kept = store.keepSelectedTracks();
    ASSERT_EQ(kept.size(), 1u);
    const library::Track& t = kept[0];
    const std::string folder = uuidText(t.id).toStdString();
    EXPECT_FALSE(t.id.isNull());
    EXPECT_NE(t.id, s.id);
    EXPECT_EQ(t.title, "Kept One");
    EXPECT_EQ(t.caption, "Dreamy synthpop ballad");
    // The kept track gets a new id, which names its folder under Audio, and the variant names the
    // file inside: variant v1 gives "<new id>/v1.wav". The staging file's own name, a.wav, is not
    // used.
    EXPECT_EQ(t.audioFileName, folder + "/v1.wav");
    EXPECT_EQ(t.createdAt, library::LibraryDate::fromDateTime(s.createdAt));
    EXPECT_EQ(t.duration, 31.5);
    EXPECT_EQ(t.rating, 0);
    // The staged track has no bpm of its own, so the session's 104 is taken. The genre below is
    // likewise missing and is derived from the style text.
    EXPECT_EQ(t.bpm, 104.0);
    EXPECT_EQ(t.key, std::optional<std::string>(""));
    EXPECT_EQ(t.artist, std::optional<std::string>("Session Artist"));
    EXPECT_EQ(t.album, std::nullopt);
    EXPECT_EQ(t.genre, std::optional<std::string>("Synth Pop"));
    EXPECT_EQ(t.lyrics, std::optional<std::string>("la la"));
    EXPECT_EQ(t.sessionId, session.id);
    EXPECT_EQ(t.conversationId, conversation);
    EXPECT_EQ(t.mood, std::optional<std::string>("calm"));
    EXPECT_EQ(t.contentType, std::nullopt);
    EXPECT_EQ(t.topic, std::optional<std::string>("night"));
    EXPECT_EQ(t.topicTags, std::nullopt);
    EXPECT_EQ(t.extendedMetadata, s.extendedMetadata);
    EXPECT_EQ(t.originalPrompt, std::optional<std::string>("Dreamy synthpop ballad"));
    EXPECT_EQ(t.generationParams,
              library::GenerationParams::from(p, library::LibraryDate::fromDateTime(keptAt)));
    // Each entry is true when the field is empty, so the loop checks that none of these fields is
    // filled in by a keep.
    for (bool none : {!t.trackNumber, !t.inspiredBy, !t.sourceURLs, !t.dateRelevance,
                      !t.shelfLife, !t.credits, !t.internalMetadata, !t.customArtworkFileName,
                      !t.lrcFileName, !t.isrc})
        EXPECT_TRUE(none);

    // The audio is copied and not moved: the library file and the staging file both hold the
    // original bytes. Only the track's record leaves the staging list.
    EXPECT_EQ(readBytes(rig.audio() + "/" + QString::fromStdString(t.audioFileName)), bytes);
    EXPECT_EQ(readBytes(rig.staging() + "/" + rel), bytes);
    ASSERT_EQ(store.currentSession()->stagingTracks.size(), 1u);
    EXPECT_EQ(store.currentSession()->stagingTracks[0].id, stays.id);
    EXPECT_EQ(rig.printed.front(), "[SessionStore] Kept track: Kept One -> " + folder + "/v1.wav");
    SessionStore& again = rig.open();
    EXPECT_EQ(again.recentSessions().at(0).stagingTracks.size(), 1u);
}

TEST(Keeping, TheTracksOwnValuesWinAndTheSessionFillsOnlyWhatIsMissing) {
    // `set` changes the staged track and the session's parameters before either reaches the store,
    // and `check` looks at the one library track that comes out. A case names only the fields it
    // is about.
    struct Case {
        const char* name;
        std::function<void(StagingTrack&, MusicParameters&)> set;
        std::function<void(const library::Track&)> check;
    };
    const Case cases[] = {
        {"artist from the session when the track has none",
         [](StagingTrack&, MusicParameters& p) { p.artist = "S"; },
         [](const library::Track& t) { EXPECT_EQ(t.artist, std::optional<std::string>("S")); }},
        {"no artist when the session's is empty",
         [](StagingTrack&, MusicParameters& p) { p.artist = ""; },
         [](const library::Track& t) { EXPECT_EQ(t.artist, std::nullopt); }},
        {"the track's own artist, bpm, key, genre and tags",
         [](StagingTrack& s, MusicParameters& p) {
             p.artist = "S";
             p.topicTags = {"p"};
             s.artist = "T";
             s.bpm = 77;
             s.key = "A minor";
             s.genre = "Mine";
             s.topicTags = std::vector<std::string>{"t"};
         },
         [](const library::Track& t) {
             EXPECT_EQ(t.artist, std::optional<std::string>("T"));
             EXPECT_EQ(t.bpm, 77.0);
             EXPECT_EQ(t.key, std::optional<std::string>("A minor"));
             EXPECT_EQ(t.genre, std::optional<std::string>("Mine"));
             EXPECT_EQ(t.topicTags, std::optional<std::vector<std::string>>({"t"}));
         }},
        {"the session's tags when it has some",
         [](StagingTrack&, MusicParameters& p) { p.topicTags = {"p"}; },
         [](const library::Track& t) {
             EXPECT_EQ(t.topicTags, std::optional<std::vector<std::string>>({"p"}));
         }},
        {"a staging rating is not carried over", [](StagingTrack& s, MusicParameters&) { s.rating = 4; },
         [](const library::Track& t) { EXPECT_EQ(t.rating, 0); }},
        {"no genre for a style without one",
         [](StagingTrack&, MusicParameters& p) { p.style = "ambient drone"; },
         [](const library::Track& t) { EXPECT_EQ(t.genre, std::nullopt); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        auto& store = rig.open();
        MusicParameters p;
        auto s = stagingTrack("x", "a.wav", true);
        // Must run before createNewSession(p), because the session takes its parameters there and
        // a later change to `p` would not reach it.
        c.set(s, p);
        store.createNewSession(p);
        makeWav(rig.staging() + "/a.wav");
        store.addStagingTrack(s);
        const auto kept = store.keepSelectedTracks();
        ASSERT_EQ(kept.size(), 1u);
        c.check(kept[0]);
    }
}

// Kept at once or with the copies on the store's worker: the same records,
// lines, files and session.
TEST(Keeping, FailuresStayStagedAndMarkedInOrderAndSameVariantsGetTwoFolders) {
  for (const bool onWorker : {false, true}) {
    SCOPED_TRACE(onWorker ? "on the worker" : "at once");
    SessionRig rig;
    auto& store = rig.open();
    store.createNewSession(MusicParameters{});
    // Two pitches give two files with different bytes. Both tracks share a variant id, so with
    // equal sounds a copy that went to the wrong folder would pass unnoticed.
    makeWav(rig.staging() + "/one.wav", 300);
    makeWav(rig.staging() + "/two.wav", 500);
    auto first = stagingTrack("First", "one.wav", true);
    auto missingA = stagingTrack("Missing A", "nothing-a.wav", true);
    auto second = stagingTrack("Second", "two.wav", true);
    auto missingB = stagingTrack("Missing B", "nothing-b.wav", true);
    for (const auto& t : {first, missingA, second, missingB})
        store.addStagingTrack(t);
    const QStringList audioBefore = QDir(rig.audio()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    rig.printed.clear();
    const QByteArray sessionsBefore = readBytes(rig.sessionsFile());

    std::vector<library::Track> kept;
    if (onWorker) {
        QSignalSpy published(&store, &SessionStore::currentSessionChanged);
        // The call returns with the copies still to come. Until this thread runs its events, the
        // session keeps all four tracks and nothing is printed, announced or saved.
        QFuture<std::vector<library::Track>> later = store.keepSelectedTracksLater();
        // Nothing is told or saved before the GUI thread hears the worker.
        EXPECT_FALSE(later.isFinished());
        EXPECT_TRUE(store.isKeeping());
        EXPECT_EQ(store.currentSession()->stagingTracks.size(), 4u);
        EXPECT_TRUE(rig.printed.empty());
        EXPECT_EQ(published.count(), 0);
        EXPECT_EQ(readBytes(rig.sessionsFile()), sessionsBefore);
        // The end of the keep is handled on this thread, so the loop has to run events, up to 10
        // ms at a time. Merely blocking on the future would hold up the very step that completes
        // it.
        while (!later.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_FALSE(store.isKeeping());
        kept = later.result();
    } else {
        kept = store.keepSelectedTracks();
    }
    ASSERT_EQ(kept.size(), 2u);
    // The lines follow the order of the staged tracks, with successes and failures mixed as they
    // come. One missing file does not stop those after it.
    const std::vector<std::string> lines = {
        "[SessionStore] Kept track: First -> " + kept[0].audioFileName,
        "[SessionStore] Warning: Source file not found: " +
            (rig.staging() + "/nothing-a.wav").toStdString(),
        "[SessionStore] Kept track: Second -> " + kept[1].audioFileName,
        "[SessionStore] Warning: Source file not found: " +
            (rig.staging() + "/nothing-b.wav").toStdString()};
    EXPECT_EQ(std::vector<std::string>(rig.printed.begin(), rig.printed.begin() + 4), lines);
    EXPECT_EQ(rig.printed.back(), "[SessionStore] Saved session: " +
                                      uuidText(store.currentSession()->id).toStdString());
    EXPECT_EQ(kept[0].title, "First");
    EXPECT_EQ(kept[1].title, "Second");
    // The same variant id, two folders, two different files.
    EXPECT_NE(kept[0].audioFileName, kept[1].audioFileName);
    // A UUID without braces is 36 characters long, so the rest of the name after it is the
    // separator and the file: "/variant-1.wav" for both tracks.
    EXPECT_EQ(kept[0].audioFileName.substr(36), "/variant-1.wav");
    EXPECT_EQ(kept[1].audioFileName.substr(36), "/variant-1.wav");
    EXPECT_EQ(readBytes(rig.audio() + "/" + QString::fromStdString(kept[0].audioFileName)),
              readBytes(rig.staging() + "/one.wav"));
    EXPECT_EQ(readBytes(rig.audio() + "/" + QString::fromStdString(kept[1].audioFileName)),
              readBytes(rig.staging() + "/two.wav"));

    const auto& left = store.currentSession()->stagingTracks;
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].id, missingA.id);
    EXPECT_EQ(left[1].id, missingB.id);
    EXPECT_TRUE(left[0].isMarkedForKeep && left[1].isMarkedForKeep);
    EXPECT_TRUE(rig.printedLine("[SessionStore] Warning: Source file not found: " +
                                (rig.staging() + "/nothing-a.wav").toStdString()));
    // Each missing file leaves its new, empty folder under Audio.
    QStringList made = QDir(rig.audio()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& n : audioBefore)
        made.removeAll(n);
    // Four tracks were tried, so four folders are new: two hold a copy and two are empty, because
    // the folder is made before the missing source file is found out.
    ASSERT_EQ(made.size(), 4);
    int empty = 0;
    for (const QString& n : made)
        empty += QDir(rig.audio() + "/" + n).isEmpty() ? 1 : 0;
    EXPECT_EQ(empty, 2);
  }
}

// A clear while the worker copies: the copies are made from the session's
// files and handed back, the cleared session is not saved over, and its
// folder goes after them.
TEST(Keeping, AClearWhileTheWorkerCopiesWaitsForTheCopies) {
    SessionRig rig;
    auto& store = rig.open();
    store.createNewSession(MusicParameters{});
    const QString folder = uuidText(store.currentSession()->id);
    std::vector<QByteArray> audio;
    // The pitches run from 200 to 390 Hz in steps of 10, so each file has its own bytes. The
    // comparison by index below then proves both that the copies are whole and that they come back
    // in staging order.
    for (int i = 0; i < 20; ++i) {
        const QString name = folder + "/v" + QString::number(i) + ".wav";
        makeWav(rig.staging() + "/" + name, 200 + 10 * i);
        audio.push_back(readBytes(rig.staging() + "/" + name));
        store.addStagingTrack(stagingTrack("T" + std::to_string(i), name.toStdString(), true));
    }
    const QByteArray sessionsBefore = readBytes(rig.sessionsFile());
    QFuture<std::vector<library::Track>> later = store.keepSelectedTracksLater();
    // Called before any event has run, so the keep cannot have been completed yet. The session is
    // gone for the caller at once, while its files must stay readable until the copies are made.
    store.clearCurrentSession();
    EXPECT_FALSE(store.currentSession());
    while (!later.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const std::vector<library::Track> kept = later.result();
    ASSERT_EQ(kept.size(), 20u);
    for (std::size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(readBytes(rig.audio() + "/" + QString::fromStdString(kept[i].audioFileName)),
                  audio[i])
            << i;
    // Completing the keep must neither bring the cleared session back nor write it. The file still
    // lists the 20 staged tracks, just as it did before the keep.
    EXPECT_FALSE(store.currentSession());
    EXPECT_EQ(readBytes(rig.sessionsFile()), sessionsBefore);
    store.finishFileWork();
    EXPECT_FALSE(QFileInfo::exists(rig.staging() + "/" + folder));
    EXPECT_TRUE(rig.linesStarting("[SessionStore] Error").empty());
}

TEST(Keeping, ACopyThatMeetsALibraryMoveLandsInTheNewFolder) {
    SessionRig rig;
    auto& store = rig.open();
    store.createNewSession(MusicParameters{});
    const QString name = uuidText(store.currentSession()->id) + "/v1.wav";
    makeWav(rig.staging() + "/" + name, 300);
    const QByteArray audio = readBytes(rig.staging() + "/" + name);
    store.addStagingTrack(stagingTrack("T", name.toStdString(), true));
    // Remembered before the move, since rig.audio() asks the file store each time and gives the
    // new folder once the library has switched.
    const QString oldAudio = rig.audio();
    const QString dest = rig.tmp.path() + "/Moved";
    // The move held before its switch, the keep asked meanwhile: its copy
    // waits, then reads both folders where the move put them.
    HeldMove move(rig.files, dest);
    QFuture<std::vector<library::Track>> later = store.keepSelectedTracksLater();
    // Released once the copy waits (or, were it not held, once it has made its
    // folder in the old audio folder, which the move had taken away).
    while (rig.files.waitingCarriedWrites() == 0 && !QFileInfo::exists(oldAudio))
        std::this_thread::yield();
    // Returns after the move's thread has been joined, so the switch is complete. Should the test
    // leave early, the destructor of HeldMove releases it too, and a second release finds nothing
    // to join.
    move.release();
    while (!later.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const std::vector<library::Track> kept = later.result();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(rig.audio(), dest + "/Audio");
    EXPECT_EQ(readBytes(rig.audio() + "/" + QString::fromStdString(kept[0].audioFileName)), audio);
    EXPECT_FALSE(QFileInfo::exists(oldAudio));
    EXPECT_TRUE(rig.linesStarting("[SessionStore] Error").empty());
    EXPECT_TRUE(rig.linesStarting("[SessionStore] Warning").empty());
}

TEST(Keeping, NamesThatReachOutsideTheirFoldersKeepAndDeleteNothing) {
    // An empty `keepError` means the message is built from the real path at run time.
    // `deleteError` is true when the audio file name itself is refused; with only the variant id
    // at fault the staged file is a proper one and can be deleted.
    struct Case {
        const char* name;
        std::string audioFileName;  // "" for the staging file the rig makes
        std::string variantId;
        std::string keepError;
        bool deleteError;
    };
    const std::string absolute = "/ABSOLUTE/victim.wav";  // replaced by a real path below
    const Case cases[] = {
        {"up out of staging", "../../library.json", "v1",
         "the audio file name \"../../library.json\" does not lie inside the staging folder", true},
        {"absolute", absolute, "v1", "", true},
        {"the staging folder itself", ".", "v1",
         "the audio file name \".\" does not lie inside the staging folder", true},
        {"variant up", "", "../x", "the variant id \"../x\" is not a plain file name", false},
        {"variant with a separator", "", "a/b", "the variant id \"a/b\" is not a plain file name",
         false},
        {"variant dot-dot", "", "..", "the variant id \"..\" is not a plain file name", false},
        {"hidden variant", "", ".v1", "the variant id \".v1\" is not a plain file name", false},
        {"variant with a backslash", "", "..\\x",
         "the variant id \"..\\x\" is not a plain file name", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        auto& store = rig.open();
        store.createNewSession(MusicParameters{});
        // Files the user keeps outside the staging folder.
        writeBytes(rig.files.libraryURL(), "[]");
        const QString victim = rig.tmp.path() + "/victim.wav";
        makeWav(victim);
        makeWav(rig.staging() + "/ok.wav");
        std::string name = c.audioFileName.empty() ? "ok.wav" : c.audioFileName;
        if (name == absolute) name = victim.toStdString();
        auto t = stagingTrack("Bad", name, true);
        t.variantId = c.variantId;
        store.addStagingTrack(t);
        // Taken before the keep so that any new entry shows. A refused name must not even leave an
        // empty folder under Audio, unlike a source file that does not exist, so the names are
        // checked before the folder is made.
        const QStringList audioBefore = QDir(rig.audio()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const QStringList dataBefore = QDir(rig.files.baseDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        rig.printed.clear();

        EXPECT_TRUE(store.keepSelectedTracks().empty());
        const std::string expected =
            "[SessionStore] Error keeping track: " +
            (c.keepError.empty() ? "the audio file name \"" + name +
                                       "\" does not lie inside the staging folder"
                                 : c.keepError);
        EXPECT_EQ(rig.printed.front(), expected);
        EXPECT_EQ(QDir(rig.audio()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), audioBefore);
        EXPECT_EQ(QDir(rig.files.baseDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  dataBefore);
        // A variant id of "../x" would step out of the new track's folder and put x.wav directly
        // under Audio. The two checks look for such a file there and in the folder above the data.
        EXPECT_FALSE(QFileInfo::exists(rig.tmp.path() + "/x.wav"));
        EXPECT_FALSE(QFileInfo::exists(rig.audio() + "/x.wav"));
        ASSERT_EQ(store.currentSession()->stagingTracks.size(), 1u);
        EXPECT_TRUE(store.currentSession()->stagingTracks[0].isMarkedForKeep);

        rig.printed.clear();
        // The record is removed in each case, even when its file name is refused. The user's files
        // survive, and so does the staging folder, which the name "." would otherwise have deleted
        // as a whole.
        store.deleteTrack(t.id);
        store.finishFileWork();  // the file goes on the store's worker
        EXPECT_TRUE(QFileInfo::exists(rig.files.libraryURL()));
        EXPECT_TRUE(QFileInfo::exists(victim));
        EXPECT_TRUE(QFileInfo(rig.staging()).isDir());
        if (c.deleteError)
            EXPECT_EQ(rig.printed.front(),
                      "[SessionStore] Error deleting track file: the audio file name \"" + name +
                          "\" does not lie inside the staging folder");
        else
            EXPECT_FALSE(QFileInfo::exists(rig.staging() + "/ok.wav"));  // its own file goes
        EXPECT_TRUE(store.currentSession()->stagingTracks.empty());
    }
}

// ---------------------------------------------------------------- genres

TEST(Genres, TheFirstKeywordInTableOrderDecides) {
    // The pairs are the style text and the genre expected. "Trap beat" contains the letters "rap"
    // but gives Trap, and "Dreamy synthpop ballad" gives Synth Pop although Ballad is a genre too.
    // Capitals and a leading non-ASCII letter make no difference, and a style without a keyword,
    // or an empty one, gives no genre.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"Dreamy synthpop ballad", "Synth Pop"},
        {"Lo-fi hip-hop", "Hip Hop"},
        {"Trap beat with 808s", "Trap"},
        {"Motown groove", "Soul / R&B"},
        {"ambient drone", std::nullopt},
        {"Heavy BLUES-ROCK jam", "Blues Rock"},
        {"gangsta rap", "Rap"},
        {"Pop punk anthem", "Pop Punk"},
        {"Sad lullaby", "Ballad"},
        {"R&B slow jam", "Soul / R&B"},
        {"", std::nullopt},
        {"\u00C9PIC METAL", "Metal"},
    };
    for (const auto& [style, genre] : cases)
        EXPECT_EQ(SessionStore::extractGenre(style), genre) << style;
}

// ---------------------------------------------------------------- staging clean-up

TEST(StagingCleanup, OldUnreferencedEntriesGoListedSessionsNeverDo) {
    SessionRig rig;
    const auto listed = session(at(1), {stagingTrack("kept", "x.wav")});
    rig.writeSessions({listed});
    // The ages of 29 and 31 days lie on either side of the limit. The listed session's folder at
    // 400 days and the hidden file at 90 are far beyond it and stay for other reasons than age.
    struct Entry {
        QString name;
        bool folder;
        int daysOld;
        bool removed;
    };
    const QString orphan = uuidText(QUuid::createUuid());
    const Entry entries[] = {
        {uuidText(listed.id), true, 400, false},  // named after a listed session
        {orphan, true, 31, true},                 // a pruned session's folder
        {"stray.wav", false, 31, true},
        {"fresh.wav", false, 29, false},
        {"fresh-folder", true, 1, false},
        {".hidden", false, 90, false},
    };
    for (const Entry& e : entries) {
        const QString path = rig.staging() + "/" + e.name;
        if (e.folder) {
            makeWav(path + "/v1/a.wav");
            touchDaysAgo(path + "/v1/a.wav", e.daysOld);
        } else {
            writeBytes(path, "x");
        }
        // Comes last because creating v1 inside a folder sets that folder's modification time to
        // now. Setting the age first would be undone by the files made afterwards.
        touchDaysAgo(path, e.daysOld);
    }
    auto& store = rig.open();
    store.createNewSession(MusicParameters{});  // current, made just now
    // Makes the current session's folder look 100 days old, so that its age no longer protects it
    // and it can stay only because it belongs to a listed session.
    touchDaysAgo(rig.staging() + "/" + uuidText(store.currentSession()->id), 100);
    rig.printed.clear();

    store.cleanupOldStagingFiles();
    for (const Entry& e : entries)
        EXPECT_EQ(QFileInfo::exists(rig.staging() + "/" + e.name), !e.removed) << e.name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(rig.staging() + "/" + uuidText(store.currentSession()->id)));
    std::vector<std::string> lines = rig.printed;
    // Both lists are sorted before they are compared, so the test does not depend on the order in
    // which the folder's entries are visited.
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> expected;
    for (const Entry& e : entries)
        if (e.removed)
            expected.push_back("[SessionStore] Cleaned up old staging file: " + e.name.toStdString());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
}

TEST(StagingCleanup, BirthTimesComeFirstAndAMissingFolderEndsTheRunWithItsLine) {
    SessionRig rig;
    const QString path = rig.staging() + "/stray.wav";
    writeBytes(path, "x");
    touchDaysAgo(path, 60);
    // The first call prefers the birth time, the second is told to use the modification time
    // alone. Each result is an optional inside an optional, and both layers must be filled before
    // the double dereference gives seconds.
    auto birth = foundation::entryCreationSeconds(path);
    auto modified = foundation::entryCreationSeconds(path, false);
    ASSERT_TRUE(birth && *birth && modified && *modified);
    // The file was set back 60 days; comparing with 59 leaves a day to spare for the difference
    // between the system's time and the virtual clock.
    EXPECT_LT(**modified, rig.clock.wallSeconds() - 59 * 86400.0);
    auto& store = rig.open(SessionStore::CreationTime{});  // the default: birth time first
    store.cleanupOldStagingFiles();
    // Where the file system keeps birth times, the file was born just now.
    EXPECT_EQ(QFileInfo::exists(path), **birth > rig.clock.wallSeconds() - 86400.0);

    QDir(rig.staging()).removeRecursively();
    rig.printed.clear();
    store.cleanupOldStagingFiles();
    ASSERT_EQ(rig.printed.size(), 1u);
    // Searching from position 0 only and expecting 0 tests for a prefix. The reason after the
    // folder's path is left open, as its wording is not fixed by the test.
    EXPECT_EQ(rig.printed[0].rfind("[SessionStore] Error cleaning up staging files: " +
                                       rig.staging().toStdString() + ": ",
                                   0),
              0u)
        << rig.printed[0];
}
