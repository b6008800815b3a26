// The stem session store over real files: loading the index fixtures,
// creating sessions from sox-made stems (copies, names, skipped files),
// file-name cleaning, edits with their clamps and saves, edits after and
// while the library moves, undo and redo through the undo manager, deletion
// with the waveform cache, a failing save, the unreadable index kept aside,
// and a full disk.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "velkor/foundation/undo_manager.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/library/file_store.hpp"
#include "velkor/library/waveform_data.hpp"
#include "velkor/stem_sessions/store/stem_session_store.hpp"

using namespace velkor;
using namespace velkor::stem_sessions;
using namespace velkor::stem_sessions::store;
using foundation::UndoManager;

namespace stem_session_store_test {

// Returns nothing both for a file that cannot be opened and for an empty one, so a test that
// relies on the file being there has to check that separately.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QString fixture(const char* name) {
    return QStringLiteral(VELKOR_TEST_DATA_DIR "/") + QString::fromLatin1(name);
}

// Root reads files whatever their permission bits say, so the locked-file case is left out for it,
// while mounting the small disk requires it.
bool isRoot() {
    return ::geteuid() == 0;
}

// The logger and clock given to each store capture this object by pointer. A rig must therefore
// stay in place and outlive its stores; the tests declare the store after the rig, so it goes
// first.
struct Rig {
    QTemporaryDir tmp;
    std::vector<std::string> lines;
    // Whole seconds on purpose: written dates lose their fraction, and the tests compare a held
    // session with the one read back.
    QDateTime clock = QDateTime::fromString("2026-01-01T12:00:00Z", Qt::ISODate);
    bool tick = true;  // each reading of the clock one second later

    QString dir() const { return tmp.filePath("StemSessions"); }
    QString index() const { return tmp.filePath("stem_sessions.json"); }

    // Each call constructs a store that loads the index from disk. Tests make a second one over
    // the same paths to see what was really saved, as opposed to what the first one holds in
    // memory.
    std::unique_ptr<StemSessionStore> make(QString indexPath = {}) {
        return std::make_unique<StemSessionStore>(
            dir(), indexPath.isEmpty() ? index() : indexPath,
            [this](const std::string& l) { lines.push_back(l); },
            [this] {
                // The clock moves before it is returned, so the first reading is 12:00:01.
                if (tick) clock = clock.addSecs(1);
                return clock;
            });
    }
    void useIndex(const char* name) {
        // QFile::copy refuses to overwrite, so an index already there has to go first.
        QFile::remove(index());
        ASSERT_TRUE(QFile::copy(fixture(name), index()));
        // The copy takes over the permissions of the fixture, which may be read-only in a source
        // tree. The store has to be able to write this file.
        QFile(index()).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    // A short sound by sox; `type` forces the format where the name has no extension.
    QUrl sox(const QString& name, const char* type = nullptr, double seconds = 0.05) {
        const QString path = tmp.filePath(name);
        QStringList args{"-n", "-r", "44100", "-c", "1"};
        // sox applies a format option to the file that follows it, so the type has to be added
        // before the path.
        if (type) args << "-t" << type;
        args << path << "synth" << QString::number(seconds) << "sine"
             << "440";
        // execute gives a nonzero result when sox is not installed as well as when it fails, so
        // either case shows up here and not later as a strange stem.
        EXPECT_EQ(QProcess::execute("sox", args), 0) << "sox " << name.toStdString();
        return QUrl::fromLocalFile(path);
    }
    // Counts the log lines that begin with the prefix, so that messages ending in an unpredictable
    // reason can still be counted.
    int count(const std::string& prefix) const {
        int n = 0;
        for (const auto& l : lines)
            if (l.rfind(prefix, 0) == 0) ++n;
        return n;
    }
    // Marks the index so that a save shows: an old modification time.
    void ageIndex() {
        // setFileTime needs an open file. ReadWrite leaves the content alone, so ageing changes
        // the time and nothing else.
        QFile f(index());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::fromString("2000-01-01T00:00:00Z", Qt::ISODate),
                                  QFileDevice::FileModificationTime));
    }
    bool indexAged() const {
        // A save gives the file a current time, so any other year means that the index was
        // written. The time is converted to UTC first, because midnight on 1 January 2000 is still
        // 1999 in zones west of Greenwich.
        return QFileInfo(index()).lastModified().toUTC().date().year() == 2000;
    }
};

std::vector<QString> names(const StemSessionStore& store) {
    std::vector<QString> out;
    for (const auto& s : store.sessions())
        out.push_back(s.name);
    return out;
}

std::vector<QString> actions(const StemSessionDocument& d) {
    std::vector<QString> out;
    for (const auto& op : d.originOps)
        out.push_back(op.action);
    return out;
}

// ---------------------------------------------------------------- loading

TEST(StemSessionStore, LoadingByTable) {
    struct Case {
        const char* what;
        const char* fixture;  // none: no file
        std::vector<QString> names;
        bool noFileLine;
    } cases[] = {
        {"no file", nullptr, {}, true},
        {"not an array", "index_not_array.json", {}, true},
        {"invalid UTF-8", "index_invalid_utf8.json", {}, true},
        {"three good: newest first, equal dates in file order",
         "index_valid.json",
         {"Eleven", "Ten", "Also ten"},
         false},
        {"one malformed among three", "index_one_malformed.json", {"Ten", "Also ten"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        if (c.fixture) rig.useIndex(c.fixture);
        auto store = rig.make();
        // The order is part of the check. "Ten" and "Also ten" have equal dates and must keep
        // their order from the file, so the sort has to be stable.
        EXPECT_EQ(names(*store), c.names);
        // Loading logs exactly one line, even when an element was skipped: the malformed index
        // logs "Loaded 2 stem sessions", counting what was kept.
        ASSERT_EQ(rig.lines.size(), 1u);
        if (c.noFileLine)
            EXPECT_EQ(rig.lines[0].rfind(
                          "[StemSessionStore] No stem sessions file found or decode error: ", 0),
                      0u)
                << rig.lines[0];
        else
            EXPECT_EQ(rig.lines[0], "[StemSessionStore] Loaded " + std::to_string(c.names.size()) +
                                        " stem sessions");
        // A load that finds no usable index is reported in the log alone; lastError stays empty.
        EXPECT_FALSE(store->lastError());
    }
}

// ---------------------------------------------------------------- creating

TEST(StemSessionStore, CreateFromFilesCopiesTheReadableOnesInOrder) {
    Rig rig;
    auto store = rig.make();
    const QUrl a = rig.sox("a.wav"), c = rig.sox("c.flac");
    const QUrl missing = QUrl::fromLocalFile(rig.tmp.filePath("b.wav"));
    const QUuid source = QUuid::createUuid();
    library::GenerationParams params;
    params.style = "rap";
    // Drops the line logged while loading, so the counts below concern the creation.
    rig.lines.clear();
    const auto made =
        store->createSession("Song \u2014 Stems", {{"Vocals", a}, {"Drums", missing}, {"Bass", c}},
                             source, params, "created-from-extract", "Extracted from \"Song\"");
    ASSERT_TRUE(made);
    // Drums is left out because its file does not exist, and the other two keep their given order
    // instead of the whole creation failing.
    ASSERT_EQ(made->stems.size(), 2u);
    EXPECT_EQ(made->stems[0].displayName, "Vocals");
    EXPECT_EQ(made->stems[1].displayName, "Bass");
    for (const auto& s : made->stems) {
        // The source track and the settings are given once for the session and are copied to each
        // stem.
        EXPECT_EQ(s.sourceTrackId, source);
        EXPECT_EQ(s.generationParams, params);
        EXPECT_EQ(s.gainDB, 0);
        EXPECT_FALSE(s.muted || s.solo);
        // The stored name is relative and begins with the session's folder. The absolute path
        // comes from stemFilePath, which is what lets a library move without rewriting its stems.
        EXPECT_TRUE(s.fileName.startsWith(uuidText(made->id) + "/")) << s.fileName.toStdString();
    }
    // The copies are byte for byte, with no re-encoding, whatever the format.
    EXPECT_EQ(bytesOf(store->stemFilePath(made->stems[0])), bytesOf(a.toLocalFile()));
    EXPECT_EQ(bytesOf(store->stemFilePath(made->stems[1])), bytesOf(c.toLocalFile()));
    EXPECT_TRUE(made->stems[1].fileName.endsWith("_c.flac"));

    // One entry for the creation itself and one for each stem added. The skipped stem leaves a log
    // line but no history.
    ASSERT_EQ(made->originOps.size(), 3u);
    EXPECT_EQ(made->originOps[0].action, "created-from-extract");
    EXPECT_EQ(made->originOps[0].detail, "Extracted from \"Song\"");
    EXPECT_EQ(made->originOps[1].action, "added-extracted-stem");
    EXPECT_EQ(made->originOps[1].detail, "Added \"Vocals\" from a.wav");
    EXPECT_EQ(made->originOps[2].detail, "Added \"Bass\" from c.flac");

    EXPECT_EQ(rig.count("[StemSessionStore] Skipped stem b.wav: "), 1);
    EXPECT_EQ(rig.count("[StemSessionStore] Created stem session from 2 stems: " +
                        uuidText(made->id).toStdString()),
              1);
    ASSERT_EQ(store->sessions().size(), 1u);
    EXPECT_EQ(store->sessions()[0], *made);
    // The index holds it as it is held.
    auto again = rig.make();
    ASSERT_EQ(again->sessions().size(), 1u);
    // The equality includes the dates and history, so nothing may be changed in memory after the
    // save.
    EXPECT_EQ(again->sessions()[0], *made);
}

TEST(StemSessionStore, NothingReadableStoresNothingAndLeavesNoFolder) {
    Rig rig;
    auto store = rig.make();
    // A first session gives the index some content, so that "unchanged" below compares real bytes.
    // It has no stems and, as the empty folder listing later shows, gets no folder.
    const auto first = store->createSession(QStringLiteral("Kept"));
    const QByteArray before = bytesOf(rig.index());
    ASSERT_FALSE(before.isEmpty());
    // A directory with an audio file's name: it exists, so a test for existence alone would accept
    // it.
    QDir(rig.tmp.path()).mkdir("folder.wav");
    std::vector<StemSessionStem> stems{{"A", QUrl::fromLocalFile(rig.tmp.filePath("gone.wav"))},
                                       {"B", QUrl::fromLocalFile(rig.tmp.filePath("folder.wav"))},
                                       {"C", QUrl("https://example.invalid/c.wav")}};
    // The mode-0 file is readable for root, so with root this stem would be added and the creation
    // would succeed.
    if (!isRoot()) {
        const QUrl locked = rig.sox("locked.wav");
        ASSERT_EQ(::chmod(locked.toLocalFile().toLocal8Bit().constData(), 0), 0);
        stems.push_back({"D", locked});
    }
    rig.lines.clear();
    const auto made = store->createSession("x", stems, std::nullopt, std::nullopt, "o", "d");
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().code, StemSessionStoreError::Code::noReadableStems);
    EXPECT_EQ(made.error().localizedDescription(),
              "None of the selected files could be added as stems.");
    EXPECT_EQ(names(*store), std::vector<QString>{"Kept"});
    // The failed creation does not write the index at all, so even the dates of the kept session
    // are the same.
    EXPECT_EQ(bytesOf(rig.index()), before);
    // The new session's folder has to be gone again, not merely empty, when no copy succeeded.
    EXPECT_EQ(QDir(rig.dir()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
    EXPECT_EQ(rig.count("[StemSessionStore] Skipped stem "), int(stems.size()));
}

TEST(StemSessionStore, CopiesAreNamedByStemIdAndCleanedBase) {
    Rig rig;
    auto store = rig.make();
    const QUrl upper = rig.sox("My Song (Vocals).WAV", "wav");
    const QUrl bare = rig.sox("noextension", "wav");
    const auto made = store->createSession("s", {{"V", upper}, {"N", bare}}, std::nullopt,
                                           std::nullopt, "o", "d");
    ASSERT_TRUE(made);
    ASSERT_EQ(made->stems.size(), 2u);
    // The expected path is the session id in upper case, then the first eight digits of the stem
    // id in lower case, then the cleaned source name. The prefix keeps two sources with the same
    // name apart.
    const auto expected = [&](const SessionStem& s, const char* rest) {
        return uuidText(made->id) + "/" + uuidText(s.id).left(8).toLower() +
               QString::fromUtf8(rest);
    };
    // In "My Song (Vocals)" the spaces and brackets each become "_", giving "My_Song__Vocals_",
    // and the last "_" is trimmed. The extension keeps its capitals.
    EXPECT_EQ(made->stems[0].fileName, expected(made->stems[0], "_My_Song__Vocals.WAV"));
    // A source without an extension is stored as .wav, while the history entry below keeps the
    // name as the user knows it.
    EXPECT_EQ(made->stems[1].fileName, expected(made->stems[1], "_noextension.wav"));
    // The folder is the session id in upper case.
    EXPECT_TRUE(QFileInfo(rig.dir() + "/" + uuidText(made->id)).isDir());
    EXPECT_EQ(bytesOf(store->stemFilePath(made->stems[0])), bytesOf(upper.toLocalFile()));
    EXPECT_EQ(made->originOps[2].detail, "Added \"N\" from noextension");
}

TEST(StemSessionStore, SanitizedBaseNameByTable) {
    const QString sixty(60, QChar('a'));
    // A keycap: digit, variation selector (a mark) and the enclosing keycap (a mark).
    QString keycaps;
    // Each keycap is three QChars, so 41 of them are 123 QChars. The expected 120 are exactly 40
    // keycaps: the limit counts characters as a reader sees them and does not cut one in half.
    for (int i = 0; i < 41; ++i)
        keycaps += QString::fromUtf8("1\uFE0F\u20E3");
    // Letters, digits and marks of any script stay, as does "-"; other characters become "_", and
    // the ones at the ends are trimmed. A name with nothing left becomes "stem". The accent after
    // "Cafe" is a separate mark and is kept as it is, without being composed.
    const std::pair<QString, QString> cases[] = {
        {"___", "stem"},
        {"!?*()", "stem"},
        {"", "stem"},
        {sixty, QString(40, QChar('a'))},
        {"a/b", "a_b"},
        {QString::fromUtf8("Ünïcödé 音楽"), QString::fromUtf8("Ünïcödé_音楽")},
        {QString::fromUtf8("Cafe\u0301 del Mar"), QString::fromUtf8("Cafe\u0301_del_Mar")},
        {keycaps, keycaps.left(40 * 3)},
        {"My Song (Vocals)", "My_Song__Vocals"},
        {"  -drum-kit-  ", "-drum-kit-"},
        {QString::fromUtf8("٣ شباب"), QString::fromUtf8("٣_شباب")},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(StemSessionStore::sanitizedBaseName(in), out) << in.toStdString();
}

// ---------------------------------------------------------------- edits

struct EditRig : Rig {
    std::unique_ptr<StemSessionStore> store;
    QUuid session;
    std::vector<QUuid> stems;

    explicit EditRig(int stemCount = 2) {
        store = make();
        std::vector<StemSessionStem> files;
        for (int i = 0; i < stemCount; ++i)
            files.push_back({QStringLiteral("S%1").arg(i), sox(QStringLiteral("s%1.wav").arg(i))});
        const auto made = store->createSession("Song", files, std::nullopt, std::nullopt, "o", "d");
        // EXPECT is used because gtest's fatal assertions do not work in a constructor.
        EXPECT_TRUE(made);
        session = made->id;
        for (const auto& s : made->stems)
            stems.push_back(s.id);
    }
    // The session is looked up again on each call, so a test sees the state after its latest edit.
    const StemSessionDocument& doc() const {
        for (const auto& s : store->sessions())
            if (s.id == session) return s;
        // There is no document to refer to once the session is deleted. The exception fails the
        // test at that point.
        throw std::logic_error("no session");
    }
    const SessionStem& stem(int i) const { return doc().stems.at(std::size_t(i)); }
    std::vector<QString> stemNames() const {
        std::vector<QString> out;
        for (const auto& s : doc().stems)
            out.push_back(s.displayName);
        return out;
    }
};

TEST(StemSessionStore, RenameTrimsAndRefusesBlanksAndTheSameName) {
    EditRig rig;
    rig.ageIndex();
    const auto opsBefore = rig.doc().originOps.size();
    // The first two are blank after trimming, the last two equal the current name after trimming.
    // Both kinds count as no change.
    for (const QString& refused :
         {QString("   \n\t"), QString(""), QString("Song"), QString("  Song  ")}) {
        rig.store->renameSession(rig.session, refused, nullptr);
        EXPECT_EQ(rig.doc().name, "Song");
    }
    rig.store->renameSession(QUuid::createUuid(), "Other", nullptr);
    EXPECT_EQ(rig.doc().originOps.size(), opsBefore);
    // The old file time is still there, so none of the refused names, nor the unknown session,
    // caused a save.
    EXPECT_TRUE(rig.indexAged()) << "a change of nothing saved";

    rig.store->renameSession(rig.session, "  New name \n", nullptr);
    EXPECT_EQ(rig.doc().name, "New name");
    EXPECT_EQ(rig.doc().originOps.back().action, "renamed-session");
    // The history quotes the trimmed name, the same text that is stored.
    EXPECT_EQ(rig.doc().originOps.back().detail, "Renamed \"Song\" to \"New name\"");
    EXPECT_FALSE(rig.indexAged());

    rig.store->renameStem(rig.stems[0], rig.session, " Lead ", nullptr);
    EXPECT_EQ(rig.stem(0).displayName, "Lead");
    EXPECT_EQ(rig.doc().originOps.back().action, "renamed-stem");
    EXPECT_EQ(rig.doc().originOps.back().detail, "Renamed \"S0\" to \"Lead\"");
}

TEST(StemSessionStore, ValueSettersClampAndSaveOnlyChanges) {
    EditRig rig;
    // The clock stands still during a step and is moved by hand between steps, so updatedAt can be
    // compared exactly with the time of the edit.
    rig.tick = false;
    const QUuid s0 = rig.stems[0];
    struct Step {
        const char* what;
        std::function<void(StemSessionStore&)> call;
        std::function<double(const EditRig&)> read;
        double expected;
        bool saves;
    } steps[] = {
        {"gain +20", [&](auto& s) { s.setStemGain(s0, rig.session, 20, nullptr); },
         [](const EditRig& r) { return r.stem(0).gainDB; }, 12, true},
        {"gain +15 again at +12", [&](auto& s) { s.setStemGain(s0, rig.session, 15, nullptr); },
         [](const EditRig& r) { return r.stem(0).gainDB; }, 12, false},
        {"gain -90", [&](auto& s) { s.setStemGain(s0, rig.session, -90, nullptr); },
         [](const EditRig& r) { return r.stem(0).gainDB; }, -60, true},
        {"gain NaN", [&](auto& s) { s.setStemGain(s0, rig.session, std::nan(""), nullptr); },
         [](const EditRig& r) { return r.stem(0).gainDB; }, -60, false},
        {"pan 3", [&](auto& s) { s.setStemPan(s0, rig.session, 3, nullptr); },
         [](const EditRig& r) { return r.stem(0).pan; }, 1, true},
        {"pan -0.5", [&](auto& s) { s.setStemPan(s0, rig.session, -0.5, nullptr); },
         [](const EditRig& r) { return r.stem(0).pan; }, -0.5, true},
        {"master -90", [&](auto& s) { s.setMasterGain(rig.session, -90, nullptr); },
         [](const EditRig& r) { return r.doc().masterGainDB; }, -60, true},
        {"master +3", [&](auto& s) { s.setMasterGain(rig.session, 3, nullptr); },
         [](const EditRig& r) { return r.doc().masterGainDB; }, 3, true},
        {"mute", [&](auto& s) { s.setStemMuted(s0, rig.session, true, nullptr); },
         [](const EditRig& r) { return double(r.stem(0).muted); }, 1, true},
        {"mute again", [&](auto& s) { s.setStemMuted(s0, rig.session, true, nullptr); },
         [](const EditRig& r) { return double(r.stem(0).muted); }, 1, false},
        {"an unknown stem",
         [&](auto& s) { s.setStemGain(QUuid::createUuid(), rig.session, 1, nullptr); },
         [](const EditRig& r) { return r.stem(0).gainDB; }, -60, false},
    };
    const auto opsBefore = rig.doc().originOps.size();
    QSignalSpy changed(rig.store.get(), &StemSessionStore::sessionsChanged);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // The index is aged before each step, so a save by an earlier step cannot be taken for one
        // by this step.
        rig.ageIndex();
        rig.clock = rig.clock.addSecs(10);
        const QDateTime updatedBefore = rig.doc().updatedAt;
        changed.clear();
        step.call(*rig.store);
        EXPECT_EQ(step.read(rig), step.expected);
        EXPECT_EQ(!rig.indexAged(), step.saves);
        EXPECT_EQ(changed.count(), step.saves ? 1 : 0) << "one signal for each change";
        // An edit that changes nothing must leave the date alone as well, since it decides the
        // order at the next load.
        EXPECT_EQ(rig.doc().updatedAt, step.saves ? rig.clock : updatedBefore);
    }
    EXPECT_EQ(rig.doc().originOps.size(), opsBefore) << "mix changes add no history";
    // What was saved is what is held.
    EXPECT_EQ(rig.make()->sessions(), rig.store->sessions());
}

TEST(StemSessionStore, EditsDoNotReorderUntilTheNextStart) {
    Rig rig;
    rig.useIndex("index_valid.json");
    auto store = rig.make();
    ASSERT_EQ(names(*store), (std::vector<QString>{"Eleven", "Ten", "Also ten"}));
    const QUuid ten = store->sessions()[1].id;
    store->setMasterGain(ten, -6, nullptr);
    EXPECT_EQ(names(*store), (std::vector<QString>{"Eleven", "Ten", "Also ten"}));
    // The edit makes "Ten" newer than "Eleven", yet the held list keeps its order, so rows do not
    // jump while the user works. Sorting happens on loading, as the next check shows.
    EXPECT_GT(store->sessions()[1].updatedAt, store->sessions()[0].updatedAt);
    EXPECT_EQ(names(*rig.make()), (std::vector<QString>{"Ten", "Eleven", "Also ten"}));
}

// Every file under `folder`, relative, with its bytes.
std::map<std::string, std::string> filesUnder(const QString& folder) {
    std::map<std::string, std::string> out;
    // Hidden files are included so that temporary files left behind also count. Folders themselves
    // are not listed.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out[QDir(folder).relativeFilePath(path).toStdString()] = bytesOf(path).toStdString();
    }
    return out;
}

TEST(StemSessionStore, AfterTheLibraryMovesEditsLandInTheNewFolderOnly) {
    Rig rig;
    foundation::SettingsDefaults defaults{rig.tmp.filePath("settings.ini")};
    library::FileStore files{defaults, rig.tmp.filePath("Old")};
    // This store is built on a FileStore, not on two fixed paths, and so follows the library when
    // its base folder changes. The FileStore is declared first because the store has to go before
    // it.
    StemSessionStore store{files, [&](const std::string& l) { rig.lines.push_back(l); },
                           [&] { return rig.clock = rig.clock.addSecs(1); }};
    const auto made = store.createSession("Song \u2014 Stems", {{"Vocals", rig.sox("a.wav")}}, {},
                                          {}, "created-from-extract", "Extracted");
    ASSERT_TRUE(made);
    const QString fresh = rig.tmp.filePath("New");
    files.relocateLibrary(fresh);
    // The picture of the old folder is taken after the move, because the move itself changes it:
    // the index written by createSession is no longer there. From here on nothing may change.
    const auto oldBefore = filesUnder(rig.tmp.filePath("Old"));

    const QUuid vocals = made->stems[0].id;
    store.setStemGain(vocals, made->id, -6, nullptr);
    store.renameSession(made->id, "Moved Song", nullptr);
    const auto added = store.addStems({rig.sox("b.wav")}, made->id, {}, {}, nullptr);
    ASSERT_TRUE(added);
    ASSERT_EQ(added->size(), 1u);
    EXPECT_FALSE(store.lastError()) << store.lastError().value_or("").toStdString();

    EXPECT_EQ(store.indexPath().toStdString(), (fresh + "/stem_sessions.json").toStdString());
    EXPECT_EQ(filesUnder(rig.tmp.filePath("Old")), oldBefore) << "nothing written in the old folder";
    EXPECT_FALSE(QFileInfo::exists(rig.tmp.filePath("Old/stem_sessions.json")));
    // The stems before and after the move play from the new folder.
    for (const SessionStem& s : store.session(made->id)->stems) {
        // One stem was copied before the move and one after it. Both names are relative, so both
        // resolve against the new folder.
        EXPECT_TRUE(store.stemFilePath(s).startsWith(fresh + "/StemSessions/"))
            << store.stemFilePath(s).toStdString();
        EXPECT_TRUE(QFileInfo::exists(store.stemFilePath(s))) << s.fileName.toStdString();
    }
    // The new folder's index holds every edit.
    StemSessionStore reread{fresh + "/StemSessions", fresh + "/stem_sessions.json"};
    ASSERT_EQ(reread.sessions().size(), 1u);
    EXPECT_EQ(reread.sessions()[0], *store.session(made->id));
    EXPECT_EQ(reread.sessions()[0].name.toStdString(), "Moved Song");
    ASSERT_EQ(reread.sessions()[0].stems.size(), 2u);
    EXPECT_EQ(reread.sessions()[0].stems[0].gainDB, -6);
}

// A library move on its own thread, held after its copy of the carried files
// (every carried write held) until the edit made meanwhile on this thread
// waits for the switch, or (were it not held) has been made; then switched,
// or failed when `fails`.
struct HeldMove {
    library::FileStore& files;
    // Guards copied, which the constructor waits for. The move thread sets it.
    std::mutex m;
    std::condition_variable cv;
    bool copied = false;
    // Set by the test's thread and polled by the move thread without the lock, hence atomic.
    std::atomic<bool> edited{false};
    // Written on the move thread and read by the test after finish() has joined it, so it needs no
    // lock.
    std::optional<std::string> failure;
    std::thread move;

    HeldMove(library::FileStore& f, const QString& destination, bool fails) : files(f) {
        // The hook is installed before the thread starts, and it runs on that thread between the
        // copying and the switch.
        files.setBeforeSwitch([this, fails] {
            {
                std::lock_guard l(m);
                copied = true;
            }
            cv.notify_all();
            // Waiting for the edit alone would deadlock: a held edit waits for the switch while
            // the switch waits for the edit. A waiting write therefore lets the move go on too,
            // and the edited flag covers an edit that was not held.
            while (!edited && files.waitingCarriedWrites() == 0)
                std::this_thread::yield();
            // Failing here is the latest point before the switch, when the files are already
            // copied and have to be cleaned up again.
            if (fails)
                throw library::FileStoreError("FileStore", 1, "the move failed at its switch");
        });
        move = std::thread([this, destination] {
            try {
                files.relocateLibrary(destination);
            } catch (const library::FileStoreError& e) {
                failure = e.what();
            }
        });
        std::unique_lock l(m);
        // The constructor returns when the copying is done, so an edit made after it falls between
        // the copy and the switch.
        cv.wait(l, [this] { return copied; });
    }
    // After the edit has returned.
    void finish() {
        // The flag has to be set before the join; otherwise the move could go on polling for an
        // edit that made no held write.
        edited = true;
        move.join();
        // The hook captures this object, so it is removed before the object goes away, and after
        // the join because the thread may still be inside it.
        files.setBeforeSwitch({});
    }
    ~HeldMove() {
        // Covers a test that leaves early on a failed ASSERT: destroying a thread that was not
        // joined ends the process.
        if (move.joinable()) finish();
    }
};

TEST(StemSessionStore, AnEditWhileTheLibraryMovesStaysWithTheLibraryInForce) {
    struct Edit {
        const char* what;
        std::function<void(StemSessionStore&, const StemSessionDocument&, const QUrl& more)> run;
    };
    const Edit edits[] = {
        {"a mute", [](StemSessionStore& s, const StemSessionDocument& d,
                      const QUrl&) { s.setStemMuted(d.stems[0].id, d.id, true, nullptr); }},
        {"a rename", [](StemSessionStore& s, const StemSessionDocument& d,
                        const QUrl&) { s.renameSession(d.id, "Renamed while moving", nullptr); }},
        {"a bounce",
         [](StemSessionStore& s, const StemSessionDocument& d, const QUrl&) {
             s.recordBounce(d.id, QUrl::fromLocalFile("/tmp/Song Mix.wav"));
         }},
        {"an added stem",
         [](StemSessionStore& s, const StemSessionDocument& d, const QUrl& more) {
             ASSERT_TRUE(s.addStems({more}, d.id, {}, {}, nullptr));
         }},
        {"a deleted session", [](StemSessionStore& s, const StemSessionDocument& d,
                                 const QUrl&) { s.deleteSession(d.id); }},
    };
    const auto quiet = [](const std::string&) {};
    // Five edits, each with a move that succeeds and one that fails, on a fresh library each time:
    // ten runs.
    for (const bool fails : {false, true}) {
        for (const Edit& e : edits) {
            SCOPED_TRACE(std::string(e.what) + (fails ? ", the move failing" : ", the move done"));
            Rig rig;
            foundation::SettingsDefaults defaults{rig.tmp.filePath("settings.ini")};
            library::FileStore files{defaults, rig.tmp.filePath("Old"), quiet};
            StemSessionStore store{files, [&](const std::string& l) { rig.lines.push_back(l); },
                                   [&] { return rig.clock = rig.clock.addSecs(1); }};
            // The sound is made before the move begins, so that the edit alone runs while the move
            // is held.
            const QUrl more = rig.sox("b.wav");
            const auto made = store.createSession("Song", {{"Vocals", rig.sox("a.wav")}}, {}, {},
                                                  "created-from-extract", "Extracted");
            ASSERT_TRUE(made);
            const QString old = files.baseDirectory();
            const QString fresh = rig.tmp.filePath("New");

            HeldMove move(files, fresh, fails);
            // The edit runs on this thread and may block in its write until the move has switched
            // or failed.
            e.run(store, *made, more);
            move.finish();
            EXPECT_EQ(move.failure.has_value(), fails) << move.failure.value_or("");
            EXPECT_FALSE(store.lastError()) << store.lastError().value_or("").toStdString();
            // A deleted session gives an empty optional, which differs from the document, so
            // deletion counts as a change too.
            ASSERT_NE(store.session(made->id), *made) << "the edit changes the session";

            // A failed move leaves everything in the old folder.
            const QString kept = fails ? old : fresh;
            const QString other = fails ? fresh : old;
            EXPECT_EQ(files.baseDirectory(), kept);
            StemSessionStore reread{kept + "/StemSessions", kept + "/stem_sessions.json", quiet};
            // Both sides are optionals, so for the deletion this checks that neither the store nor
            // the disk still has the session.
            EXPECT_EQ(reread.session(made->id), store.session(made->id));
            if (const auto now = store.session(made->id)) {
                for (const SessionStem& s : now->stems) {
                    EXPECT_TRUE(store.stemFilePath(s).startsWith(kept + "/StemSessions/"))
                        << store.stemFilePath(s).toStdString();
                    EXPECT_TRUE(QFileInfo::exists(store.stemFilePath(s)))
                        << s.fileName.toStdString();
                }
            } else {
                EXPECT_FALSE(QFileInfo::exists(kept + "/StemSessions/" + uuidText(made->id)));
            }
            // The side not in force must hold neither an index nor stems. The wildcard also
            // catches files named after the index with something added, and the hidden and system
            // filters catch what a plain listing leaves out.
            EXPECT_EQ(QDir(other).entryList(
                          {"stem_sessions*", "StemSessions"},
                          QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                      QStringList{});
        }
    }
}

// ---------------------------------------------------------------- undo

TEST(StemSessionStore, RemovedStemsComeBackWhereTheyStood) {
    EditRig rig(5);
    UndoManager undo;
    // The ids are given out of order and with an unknown one. The unknown id is ignored, and the
    // removal goes by the stems' order, as the history below shows with S1 before S3.
    rig.store->removeStems({rig.stems[3], rig.stems[1], QUuid::createUuid()}, rig.session, &undo);
    EXPECT_EQ(rig.stemNames(), (std::vector<QString>{"S0", "S2", "S4"}));
    EXPECT_EQ(undo.undoActionName(), "Remove Stems");
    const auto& ops = rig.doc().originOps;
    EXPECT_EQ(ops[ops.size() - 2].detail, "Removed \"S1\"");
    EXPECT_EQ(ops.back().detail, "Removed \"S3\"");
    // The audio stays for the undo.
    for (const QUuid& id : {rig.stems[1], rig.stems[3]})
        EXPECT_EQ(QDir(rig.dir() + "/" + uuidText(rig.session))
                      .entryList({uuidText(id).left(8).toLower() + "*"})
                      .size(),
                  1);

    undo.undo();
    // Putting stems back needs rising order. S1 goes to place 1 of S0, S2, S4, and then place 3
    // lies between S2 and S4, where S3 belongs. Starting with S3 would put it after S4.
    EXPECT_EQ(rig.stemNames(), (std::vector<QString>{"S0", "S1", "S2", "S3", "S4"}));
    EXPECT_EQ(rig.doc().stems[1].id, rig.stems[1]);
    // An undo adds entries instead of taking the old ones away, so the history tells both the
    // removal and the return.
    EXPECT_EQ(rig.doc().originOps.back().detail, "Restored \"S3\" (undo)");
    EXPECT_EQ(rig.doc().originOps[rig.doc().originOps.size() - 2].detail, "Restored \"S1\" (undo)");
    EXPECT_EQ(undo.redoActionName(), "Remove Stems");

    undo.redo();
    EXPECT_EQ(rig.stemNames(), (std::vector<QString>{"S0", "S2", "S4"}));
    EXPECT_EQ(undo.undoActionName(), "Remove Stems");
    undo.redo();  // nothing left to redo
    EXPECT_EQ(rig.stemNames(), (std::vector<QString>{"S0", "S2", "S4"}));

    // One stem: the singular name.
    rig.store->removeStems({rig.stems[0]}, rig.session, &undo);
    EXPECT_EQ(undo.undoActionName(), "Remove Stem");
}

TEST(StemSessionStore, UndoingAddStemsRemovesThemAndRedoRestoresTheirAudio) {
    for (int count : {1, 2}) {
        SCOPED_TRACE(count);
        EditRig rig(1);
        UndoManager undo;
        std::vector<QUrl> files{rig.sox("Kick Drum.wav")};
        if (count == 2) files.push_back(rig.sox("Snare.flac"));
        const auto added =
            rig.store->addStems(files, rig.session, std::nullopt, std::nullopt, &undo);
        ASSERT_TRUE(added);
        ASSERT_EQ(added->size(), std::size_t(count));
        // An added file takes its display name from the file name without the extension, with the
        // space kept; only the stored copy is cleaned.
        EXPECT_EQ((*added)[0].displayName, "Kick Drum");
        EXPECT_EQ(rig.doc().stems.size(), std::size_t(1 + count));
        EXPECT_EQ(rig.doc().originOps.back().action, "added-file");
        EXPECT_EQ(undo.undoActionName(), "Add Stems");

        undo.undo();
        EXPECT_EQ(rig.stemNames(), std::vector<QString>{"S0"});
        EXPECT_EQ(rig.doc().originOps.back().action, "removed-stem");
        // Undoing the add keeps the copied audio on disk. The redo needs it, because it restores
        // the stem and does not copy the source again.
        EXPECT_TRUE(QFileInfo::exists(rig.store->stemFilePath((*added)[0])));
        // The undo is a removal and the redo entry carries its name. That name depends on the
        // count, while "Add Stems" is used for a single file too.
        EXPECT_EQ(undo.redoActionName(), count == 1 ? "Remove Stem" : "Remove Stems");

        undo.redo();
        ASSERT_EQ(rig.doc().stems.size(), std::size_t(1 + count));
        // The restored stem is equal in all its members, id included, and stands again after S0.
        EXPECT_EQ(rig.doc().stems[1], (*added)[0]);
        EXPECT_EQ(rig.doc().originOps.back().action, "restored-stem");
        EXPECT_EQ(bytesOf(rig.store->stemFilePath(rig.doc().stems[1])),
                  bytesOf(files[0].toLocalFile()));
    }
}

TEST(StemSessionStore, AddStemsFailures) {
    EditRig rig(1);
    UndoManager undo;
    const auto unknown = rig.store->addStems({rig.sox("x.wav")}, QUuid::createUuid(), std::nullopt,
                                             std::nullopt, &undo);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().localizedDescription(), "Stem session not found.");
    // A copy, not a reference, so that it still holds the old state after the failed call.
    const auto before = rig.doc();
    rig.ageIndex();
    const auto none = rig.store->addStems({QUrl::fromLocalFile(rig.tmp.filePath("gone.wav"))},
                                          rig.session, std::nullopt, std::nullopt, &undo);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().code, StemSessionStoreError::Code::noReadableStems);
    EXPECT_EQ(rig.doc(), before);
    EXPECT_TRUE(rig.indexAged());
    // Neither failure may leave an entry, or the user could undo something that never happened.
    EXPECT_FALSE(undo.canUndo());
}

TEST(StemSessionStore, MuteSoloAndRenameUndoNames) {
    EditRig rig(3);
    UndoManager undo;
    const QUuid s0 = rig.stems[0];

    rig.store->setStemMuted(s0, rig.session, true, &undo);
    EXPECT_EQ(undo.undoActionName(), "Mute Stem");
    undo.undo();
    EXPECT_FALSE(rig.stem(0).muted);
    // The redo entry is named after the value the undo has set, here unmuted, although performing
    // the redo mutes the stem again.
    EXPECT_EQ(undo.redoActionName(), "Unmute Stem");
    undo.redo();
    EXPECT_TRUE(rig.stem(0).muted);
    rig.store->setStemMuted(s0, rig.session, false, &undo);
    EXPECT_EQ(undo.undoActionName(), "Unmute Stem");

    // A solo plan under the caller's name, undone and redone.
    const auto plan = StemSoloPlan::changes(rig.doc().stems, rig.stems[1], false);
    const QString name = StemSoloPlan::actionName(plan, rig.stem(1).displayName);
    rig.store->applySoloPlan(plan, rig.session, name, &undo);
    EXPECT_TRUE(rig.stem(1).solo);
    EXPECT_EQ(undo.undoActionName(), "Solo S1");
    undo.undo();
    EXPECT_FALSE(rig.stem(1).solo);
    // Unlike mute, a plan keeps the caller's name in both directions.
    EXPECT_EQ(undo.redoActionName(), "Solo S1");
    undo.redo();
    EXPECT_TRUE(rig.stem(1).solo);
    // A plan that changes nothing registers nothing.
    const auto depth = undo.undoActionName();
    // S1 is already soloed, so nothing changes. Had an entry been registered, the name on top
    // would now be "Solo again".
    rig.store->applySoloPlan({{rig.stems[1], true}}, rig.session, "Solo again", &undo);
    EXPECT_EQ(undo.undoActionName(), depth);

    // Gain and master gain undo to the old value under the same name.
    rig.store->setStemGain(s0, rig.session, -6, &undo);
    EXPECT_EQ(undo.undoActionName(), "Stem Gain");
    rig.store->setMasterGain(rig.session, 4, &undo);
    EXPECT_EQ(undo.undoActionName(), "Master Gain");
    // The entries come off in reverse order: the first undo takes the master gain from 4 back to
    // 0, the second the stem gain from -6 back to 0.
    undo.undo();
    EXPECT_EQ(rig.doc().masterGainDB, 0);
    undo.undo();
    EXPECT_EQ(rig.stem(0).gainDB, 0);
    EXPECT_EQ(undo.redoActionName(), "Stem Gain");

    // A rename undone adds a second entry.
    rig.store->renameSession(rig.session, "Renamed", &undo);
    EXPECT_EQ(undo.undoActionName(), "Rename Session");
    undo.undo();
    EXPECT_EQ(rig.doc().name, "Song");
    // The other history entries are filtered out, leaving the rename and its undo. The undo is
    // recorded as a rename of its own with the names exchanged.
    std::vector<QString> renames;
    for (const auto& op : rig.doc().originOps)
        if (op.action == "renamed-session") renames.push_back(op.detail);
    EXPECT_EQ(renames, (std::vector<QString>{"Renamed \"Song\" to \"Renamed\"",
                                             "Renamed \"Renamed\" to \"Song\""}));
    EXPECT_EQ(undo.redoActionName(), "Rename Session");
}

TEST(StemSessionStore, WithoutAnUndoManagerNothingIsRegisteredAndAGoneStoreIsNoHarm) {
    EditRig rig(2);
    rig.store->removeStems({rig.stems[0]}, rig.session, nullptr);
    rig.store->setStemMuted(rig.stems[1], rig.session, true, nullptr);
    EXPECT_EQ(rig.doc().stems.size(), 1u);

    UndoManager undo;
    rig.store->setStemPan(rig.stems[1], rig.session, 0.5, &undo);
    ASSERT_TRUE(undo.canUndo());
    // The undo manager outlives the store here, with a handler for the pan change still
    // registered.
    rig.store.reset();
    undo.undo();  // the handler holds the store weakly
    EXPECT_FALSE(undo.canRedo());
}

// ---------------------------------------------------------------- delete

TEST(StemSessionStore, DeleteRemovesTheFolderAndItsCachedWaveforms) {
    EditRig rig(1);
    // A second session with its own folder and waveform shows that the deletion reaches no further
    // than its target.
    const auto other = rig.store->createSession("Other", {{"O", rig.sox("o.wav")}}, std::nullopt,
                                                std::nullopt, "o", "d");
    ASSERT_TRUE(other);
    // The path is taken before the deletion, because doc() throws once the session is gone.
    const QUrl mine = QUrl::fromLocalFile(rig.store->stemFilePath(rig.stem(0)));
    const QUrl theirs = QUrl::fromLocalFile(rig.store->stemFilePath(other->stems[0]));
    // The cache is shared by the whole process, so waveforms left by earlier tests are dropped
    // first.
    library::WaveformData::clearCacheForTesting();
    library::WaveformData a, b;
    a.load(mine, 400);
    b.load(theirs, 400);
    QElapsedTimer waited;
    waited.start();
    // The loads run in the background. Processing events lets work posted to this thread run, and
    // the limit of 60 seconds turns a stuck load into a failed check below instead of a hang.
    while (library::WaveformData::loadsRunning() > 0 && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(library::WaveformData::isCachedForTesting(mine));
    ASSERT_TRUE(library::WaveformData::isCachedForTesting(theirs));

    rig.lines.clear();
    rig.store->deleteSession(rig.session);
    EXPECT_FALSE(QFileInfo::exists(rig.dir() + "/" + uuidText(rig.session)));
    EXPECT_TRUE(QFileInfo::exists(theirs.toLocalFile()));
    // The file is gone, so its cached waveform has to go as well; the other session's entry must
    // survive.
    EXPECT_FALSE(library::WaveformData::isCachedForTesting(mine));
    EXPECT_TRUE(library::WaveformData::isCachedForTesting(theirs));
    EXPECT_EQ(names(*rig.store), std::vector<QString>{"Other"});
    EXPECT_EQ(names(*rig.make()), std::vector<QString>{"Other"});
    EXPECT_EQ(rig.count("[StemSessionStore] Deleted stem session: " +
                        uuidText(rig.session).toStdString()),
              1);

    // An unknown id does nothing; a session that never had a folder deletes without error.
    rig.ageIndex();
    rig.store->deleteSession(QUuid::createUuid());
    EXPECT_TRUE(rig.indexAged());
    // Creating a session from a name alone cannot fail for lack of stems, so this form returns the
    // document itself rather than a result to be checked.
    const auto empty = rig.store->createSession(QStringLiteral("Empty"));
    EXPECT_EQ(empty.originOps.size(), 1u);
    EXPECT_EQ(empty.originOps[0].detail, "Created \"Empty\"");
    rig.store->deleteSession(empty.id);
    EXPECT_EQ(names(*rig.store), std::vector<QString>{"Other"});
    EXPECT_FALSE(rig.store->lastError());
    library::WaveformData::clearCacheForTesting();
}

// ---------------------------------------------------------------- save failures

TEST(StemSessionStore, AFailedSaveKeepsTheChangeAndTheError) {
    Rig rig;
    // A file where the index's folder should be: no user, root included, can write there.
    const QString blocked = rig.tmp.filePath("blocked");
    {
        QFile f(blocked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString index = blocked + "/stem_sessions.json";
    auto store = rig.make(index);
    const auto made = store->createSession(QStringLiteral("First"));
    // The save fails, yet the session is returned and stays in the list: a failed write does not
    // take back the edit.
    ASSERT_TRUE(store->lastError());
    // The fixed text is exactly 30 characters long, so a longer message shows that a reason
    // follows it.
    EXPECT_EQ(store->lastError()->left(30), "Could not save stem sessions: ");
    EXPECT_GT(store->lastError()->size(), 30);
    EXPECT_EQ(rig.count("[StemSessionStore] Error saving stem sessions: "), 1);
    EXPECT_EQ(names(*store), std::vector<QString>{"First"});

    // With a real folder in place of the file, the next save can succeed.
    ASSERT_TRUE(QFile::remove(blocked));
    ASSERT_TRUE(QDir().mkdir(blocked));
    store->renameSession(made.id, "Second", nullptr);
    EXPECT_TRUE(store->lastError()) << "a good save leaves the error";
    auto reread = rig.make(index);
    EXPECT_EQ(names(*reread), std::vector<QString>{"Second"});
    // The history holds the creation, whose own save failed, and the rename. A save writes the
    // whole list, so the later one also stores what the earlier one could not.
    EXPECT_EQ(reread->sessions()[0].originOps.size(), 2u);
}

TEST(StemSessionStore, AnUnreadableIndexIsKeptAsideOnce) {
    Rig rig;
    rig.useIndex("index_one_malformed.json");
    // Read before the store exists, so it is certainly the text from before any save.
    const QByteArray original = bytesOf(rig.index());
    auto store = rig.make();
    ASSERT_EQ(store->sessions().size(), 2u);
    const QUuid id = store->sessions()[0].id;
    // The folder is listed anew on each call, so the same check serves before and after the edits.
    const auto kept = [&] {
        return QDir(rig.tmp.path()).entryList({"stem_sessions.json.unreadable-*"});
    };
    EXPECT_TRUE(kept().isEmpty()) << "loading alone keeps nothing";
    // The first save sets the old file aside before replacing it. The second must not do so again,
    // because by then the index is the store's own.
    store->setMasterGain(id, -3, nullptr);
    store->setMasterGain(id, -4, nullptr);
    ASSERT_EQ(kept().size(), 1);
    // The kept file has the original bytes, so the element that could not be read is still there
    // for the user.
    EXPECT_EQ(bytesOf(rig.tmp.filePath(kept()[0])), original);
    EXPECT_EQ(rig.count("[StemSessionStore] Kept the unreadable stem sessions file as " +
                        kept()[0].toStdString()),
              1);
    // The fixed part of the name is 30 characters long, so this checks just the first character of
    // what follows it.
    EXPECT_EQ(kept()[0].left(31), "stem_sessions.json.unreadable-2");
    EXPECT_EQ(names(*rig.make()), (std::vector<QString>{"Ten", "Also ten"}));
    EXPECT_FALSE(store->lastError());

    // A missing index and a good one make none.
    for (const char* fixtureName : {static_cast<const char*>(nullptr), "index_valid.json"}) {
        Rig other;
        if (fixtureName) other.useIndex(fixtureName);
        auto s = other.make();
        s->createSession(QStringLiteral("New"));
        EXPECT_TRUE(QDir(other.tmp.path()).entryList({"*.unreadable-*"}).isEmpty());
    }
}

// A small disk: a 1 MB tmpfs where the runner may mount one.
struct SmallDisk {
    // The folder is removed when this member is destroyed, which comes after the destructor's body
    // has unmounted it.
    QTemporaryDir at;
    bool mounted = false;
    QString why;
    SmallDisk() {
        if (!isRoot()) {
            why = "mounting a tmpfs needs root";
            return;
        }
        // A container may refuse the mount even to root. The reason is read from errno at once,
        // before another call can change it, and is shown when the test is skipped.
        mounted = ::mount("tmpfs", at.path().toLocal8Bit().constData(), "tmpfs", 0, "size=1m") == 0;
        if (!mounted)
            why = QStringLiteral("mount refused: ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallDisk() {
        if (mounted) ::umount(at.path().toLocal8Bit().constData());
    }
};

TEST(StemSessionStore, AFullDiskSkipsTheStemAndLeavesNoPartialCopy) {
    // Declared before the store, so the disk is unmounted only after the store is gone.
    SmallDisk disk;
    if (!disk.mounted) GTEST_SKIP() << disk.why.toStdString();
    Rig rig;
    // 30 seconds at 44100 samples a second are 1,323,000 samples, more than the disk's 1,048,576
    // bytes even at one byte a sample. The source lies in the rig's own folder, not on the small
    // disk.
    const QUrl big = rig.sox("big.wav", nullptr, 30);  // about 2.6 MB
    const QUrl small = rig.sox("small.wav");
    StemSessionStore store(disk.at.path() + "/StemSessions", disk.at.path() + "/stem_sessions.json",
                           [&](const std::string& l) { rig.lines.push_back(l); });
    // The big file goes first on purpose. If its partial copy stayed, the disk would be full and
    // the small stem could not be copied either.
    const auto made = store.createSession("s", {{"Big", big}, {"Small", small}}, std::nullopt,
                                          std::nullopt, "o", "d");
    ASSERT_TRUE(made);
    ASSERT_EQ(made->stems.size(), 1u);
    EXPECT_EQ(made->stems[0].displayName, "Small");
    EXPECT_EQ(rig.count("[StemSessionStore] Skipped stem big.wav: "), 1);
    // Hidden files are listed too, so a leftover under a temporary name would raise the count
    // above one.
    EXPECT_EQ(QDir(disk.at.path() + "/StemSessions/" + uuidText(made->id))
                  .entryList(QDir::Files | QDir::Hidden)
                  .size(),
              1);
    // The index lies on the same disk, so its save also depends on the space being freed.
    EXPECT_FALSE(store.lastError());
}

}  // namespace stem_session_store_test
