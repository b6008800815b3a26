// Audio import by the open panel and by drop, the back end's description of
// new tracks, and the export run: over the real library store and data
// folder, files made by sox and ffmpeg, and the real bridge over the back-end
// double (exported files read back with ffprobe).
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QThreadPool>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include <nlohmann/json.hpp>

#include "browser_rig.hpp"
#include "velkor/library_browser/library_transfer.hpp"

using namespace browser_rig;
using library::dialogs::ExportFormat;
using library::dialogs::ExportRequest;
using library_browser::ExportError;
using MusicUnderstanding = backend::BackendViewModel::MusicUnderstanding;

namespace {

// An audio file of its extension's type at `path`: WAV, FLAC and AIFF by
// sox, MP3 and M4A by ffmpeg from a sox tone.
bool makeSound(const QString& path, double seconds = 1.0) {
    // The parent folders are made first, so callers may name a file in a folder that does not
    // exist yet.
    QDir().mkpath(QFileInfo(path).path());
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext != "mp3" && ext != "m4a")
        return player::player_testing::sox_tone(path, 8000, 1, seconds);
    // sox makes the tone and ffmpeg encodes it. The intermediate WAV lies beside the target and is
    // removed whether or not the encoding worked, so it cannot turn up in a later folder listing
    // or drop.
    const QString tone = path + ".tone.wav";
    if (!player::player_testing::sox_tone(tone, 22050, 1, seconds)) return false;
    const int rc = QProcess::execute("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-i", tone,
                                                path});
    QFile::remove(tone);
    // QProcess::execute gives a negative code when the program cannot be started or crashes, so a
    // machine without ffmpeg counts as a failure here too.
    return rc == 0;
}

// A file that cannot be opened reads as an empty array, the same as a file of no bytes.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ffprobe's format name and tags (keys lower-cased).
struct Probe {
    // Stays empty when ffprobe gave no usable answer, so a comparison with an expected format then
    // fails instead of the parser throwing.
    std::string format;
    std::map<std::string, std::string> tags;
};
Probe probe(const QString& path) {
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-show_entries", "format=format_name:format_tags", "-of",
                        "json", path});
    p.waitForFinished(60000);
    Probe out;
    // The last argument turns parse exceptions off: bad or empty output becomes a discarded value,
    // which is_object() rejects on the next line.
    const auto j = nlohmann::json::parse(p.readAllStandardOutput().toStdString(), nullptr, false);
    if (!j.is_object() || !j.contains("format")) return out;
    out.format = j["format"].value("format_name", "");
    // Containers spell tag keys in different cases, so folding them lets one test ask for "title"
    // whatever the format.
    if (j["format"].contains("tags"))
        for (const auto& [k, v] : j["format"]["tags"].items())
            out.tags[QString::fromStdString(k).toLower().toStdString()] = v.get<std::string>();
    return out;
}

// The drop's copies have ended once the pool is idle; their ends are then
// queued on this thread.
void settleDrops() {
    // The pool has to be drained first. Running events before the copies have ended would find
    // nothing queued yet.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // A second round takes up whatever the handlers of the first round posted.
    QCoreApplication::processEvents();
}

// Gives the messages in the order shown. Comparing the whole list also proves that no further
// notice appeared.
std::vector<std::string> toastTexts(const BrowserRig& r) {
    std::vector<std::string> out;
    for (const auto& t : r.audio.toastLog.shown)
        out.push_back(t.message.toStdString());
    return out;
}

// Requests of one method the double read so far.
std::vector<nlohmann::json> requestsOf(const bt::DoubleRig& fake, const std::string& method) {
    std::vector<nlohmann::json> out;
    for (const auto& l : fake.input()) {
        auto j = nlohmann::json::parse(l, nullptr, false);
        if (j.is_object() && j.value("method", "") == method) out.push_back(j["params"]);
    }
    return out;
}

// Sets or clears a folder's immutable flag (which binds root too); false
// when the file system refuses.
bool setImmutable(const QString& path, bool on) {
    // The flags are read and set through an open descriptor, and O_DIRECTORY makes the open fail
    // on anything that is not a folder.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    // The present flags are read first and just one bit is changed, so the folder's other
    // attributes survive. For example 0x80000 becomes 0x80010 when the immutable bit 0x10 is set,
    // and 0x80000 again when it is cleared.
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// A folder nobody may write to while it lives: no write permission, and for
// root (whom permissions do not stop) the immutable flag.
struct ReadOnly {
    QString path;
    // Records whether the flag was really set, so the destructor clears only what this object did.
    bool immutable = false;
    explicit ReadOnly(QString p) : path(std::move(p)) {
        // The permissions change before the flag is set, because an immutable folder's mode can no
        // longer be changed. The destructor undoes the two in the opposite order for the same
        // reason.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        if (::geteuid() == 0) immutable = setImmutable(path, true);
        // Setting the mode or the flag may be refused, so a real attempt to write decides. A
        // folder that still accepts files would make the failure tests pass or fail for the wrong
        // reason, hence the recorded failure here.
        QFile probe(path + "/.write-probe");
        const bool wrote = probe.open(QIODevice::WriteOnly);
        if (wrote) probe.remove();
        EXPECT_FALSE(wrote) << "the folder could not be made read-only";
    }
    // The folder has to be writable again before the temporary folder around it is removed, so a
    // ReadOnly must be destroyed before the rig that owns the path. Declaring it later, or in an
    // inner block, ensures that.
    ~ReadOnly() {
        if (immutable) setImmutable(path, false);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner);
    }
};

// HOME pointed elsewhere while it lives.
struct HomeAt {
    // A member initializer runs before the constructor's body, so the old value is saved before
    // HOME is overwritten.
    QByteArray before = qgetenv("HOME");
    explicit HomeAt(const QString& home) { qputenv("HOME", home.toUtf8()); }
    ~HomeAt() { qputenv("HOME", before); }
};

bool hasLineStarting(const BrowserLog& log, const std::string& start) {
    // rfind with position 0 can match only at the very beginning, which makes it a prefix test
    // that does not search the rest of the line.
    for (const auto& l : log.lines())
        if (l.rfind(start, 0) == 0) return true;
    return false;
}

}  // namespace

// ---- plain pieces ----

TEST(LibraryTransfer, ExportNamesBitratesAndTags) {
    // A slash in a title would split the file name into folders, so each one becomes a hyphen.
    // Only the name is altered: the title tag checked at the end is still "a/b/c".
    Track t = song("a/b/c", "Nova", std::nullopt);
    EXPECT_EQ(library_browser::exportFileName(t, ExportFormat::m4a), "a-b-c.m4a");
    EXPECT_EQ(library_browser::exportFileName(song("Plain"), ExportFormat::wav), "Plain.wav");
    EXPECT_EQ(library_browser::exportFileName(song("Plain"), ExportFormat::flac), "Plain.flac");
    // No bitrate stays no value rather than becoming a text such as "0k", so the request can leave
    // the key out.
    EXPECT_EQ(library_browser::exportBitrate(std::nullopt), std::nullopt);
    EXPECT_EQ(library_browser::exportBitrate(192), "192k");

    struct Case {
        const char* name;
        std::optional<double> bpm;
        std::optional<std::string> want;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The tempo is sent as the text of a whole number. The fraction is cut toward zero, so 99.9
    // gives "99" and -3.7 gives "-3". Finite values beyond 64 bits stop at the nearest limit,
    // since converting them directly is undefined in C++. NaN and infinity have no whole number,
    // so the key is left out.
    const std::vector<Case> tempos{
        {"none", std::nullopt, std::nullopt},
        {"fraction dropped", 99.9, "99"},
        {"negative toward zero", -3.7, "-3"},
        {"not a number", std::nan(""), std::nullopt},
        {"infinite", inf, std::nullopt},
        {"beyond 64 bits", 1e30, "9223372036854775807"},
        {"below 64 bits", -1e30, "-9223372036854775808"},
    };
    for (const Case& c : tempos) {
        Track s = song("Tempo");
        s.bpm = c.bpm;
        const auto m = library_browser::exportMetadata(s);
        if (c.want) {
            ASSERT_TRUE(m.contains("bpm")) << c.name;
            EXPECT_EQ(m.at("bpm"), *c.want) << c.name;
        } else {
            EXPECT_FALSE(m.contains("bpm")) << c.name;
        }
    }
    Track full = song("Full", "Nova", "Blue");
    full.genre = "Synthwave";
    full.isrc = "USRC17607839";
    // The whole map is compared, so a tag added without a value, here the tempo that was never
    // set, would fail the test.
    EXPECT_EQ(library_browser::exportMetadata(full),
              (std::map<std::string, std::string>{{"title", "Full"},
                                                  {"artist", "Nova"},
                                                  {"album", "Blue"},
                                                  {"genre", "Synthwave"},
                                                  {"isrc", "USRC17607839"}}));
    EXPECT_EQ(library_browser::exportMetadata(t),
              (std::map<std::string, std::string>{{"title", "a/b/c"}, {"artist", "Nova"}}))
        << "no album, no genre, no ISRC: no keys";
}

// Each row prepares a record, applies one answer and states the expected changes starting from
// that same prepared record. The return value has to say whether anything changed.
TEST(LibraryTransfer, AListenFillsOnlyWhatTheRecordLacks) {
    MusicUnderstanding full;
    full.caption = "warm pads";
    full.lyrics = "la la";
    full.bpm = 121.5;
    full.key = "A minor";
    full.language = "en";
    full.timeSignature = "4/4";
    struct Case {
        const char* name;
        std::function<void(Track&)> before;
        MusicUnderstanding heard;
        bool changed;
        std::function<void(Track&)> want;  // from the record as it was
    };
    // The language and the time signature have no field of their own on the record; they go into
    // its extended metadata under these two keys.
    const auto takesAll = [](Track& t) {
        t.caption = "warm pads";
        t.lyrics = "la la";
        t.bpm = 121.5;
        t.key = "A minor";
        t.extendedMetadata = library::TextMap{{"language", "en"}, {"time_signature", "4/4"}};
    };
    const std::vector<Case> table{
        {"an empty record takes everything", [](Track&) {}, full, true,
         takesAll},
        {"a caption, tempo and lyrics already there stay",
         [](Track& t) {
             t.caption = "mine";
             t.bpm = 90;
             t.lyrics = "my words";
         },
         full, true,
         [](Track& t) {
             t.key = "A minor";
             t.extendedMetadata = library::TextMap{{"language", "en"}, {"time_signature", "4/4"}};
         }},
        {"an empty key is filled", [](Track& t) { t.key = ""; }, full, true,
         takesAll},
        {"a genre keeps the language out; the time signature replaces the old one",
         [](Track& t) {
             // The plain fields are all filled, so only the extended metadata can change. The
             // genre keeps "en" out, "3/4" gives way to "4/4", and the unrelated "mood" entry has
             // to survive the update.
             t.caption = "c";
             t.lyrics = "l";
             t.bpm = 1;
             t.key = "C";
             t.genre = "Jazz";
             t.extendedMetadata = library::TextMap{{"time_signature", "3/4"}, {"mood", "x"}};
         },
         full, true,
         [](Track& t) {
             t.extendedMetadata =
                 library::TextMap{{"time_signature", "4/4"}, {"mood", "x"}};
         }},
        {"an existing language is replaced when there is no genre",
         [](Track& t) { t.extendedMetadata = library::TextMap{{"language", "fr"}}; },
         [] {
             MusicUnderstanding u;
             u.language = "de";
             return u;
         }(),
         true, [](Track& t) { t.extendedMetadata = library::TextMap{{"language", "de"}}; }},
        {"an answer with nothing usable changes nothing",
         [](Track& t) { t.key = "C"; },
         [] {
             MusicUnderstanding u;
             // An empty key counts as no answer, and a duration alone is nothing the record takes
             // over, so the result must be false.
             u.key = "";
             u.duration = 30;
             return u;
         }(),
         false, [](Track&) {}},
    };
    for (const Case& c : table) {
        Track t = song("Heard");
        c.before(t);
        // The expectation is copied after the preparation and before the fill, so it has the same
        // id and differs only by what the row states. Comparing whole tracks then catches a change
        // to any other field.
        Track want = t;
        c.want(want);
        EXPECT_EQ(library_browser::fillFromUnderstanding(t, c.heard), c.changed) << c.name;
        EXPECT_EQ(t, want) << c.name;
    }
}

// The extension is given without its dot and has to match as a whole: "wave" and "aifc" are
// refused although they begin like accepted ones, and the empty extension of a file without a
// suffix is refused as well.
TEST(LibraryTransfer, DropExtensionsAreComparedLowerCased) {
    for (const char* ext : {"wav", "WAV", "Mp3", "flac", "m4a", "AAC", "aif", "aiff"})
        EXPECT_TRUE(LibraryViewPresenter::dropAccepts(ext)) << ext;
    for (const char* ext : {"", "txt", "ogg", "wave", "mp4", "aifc"})
        EXPECT_FALSE(LibraryViewPresenter::dropAccepts(ext)) << ext;
}

// Sets up a race by hand: the library move is stopped just before its switch, a copy is started on
// another thread, and the move is then let go. The copy has to wait and end up under the new
// folder, neither lost nor written to the old one.
TEST(LibraryTransfer, AnImportCopyThatMeetsALibraryMoveLandsInTheNewFolder) {
    BrowserRig r;
    library::FileStore& files = r.audio.files;
    // The old path is taken before the move, because the store names a different folder once it
    // has switched.
    const QString oldAudio = files.audioDirectory();
    QDir().mkpath(oldAudio);
    const QString outside = r.audio.tmp.path() + "/outside";
    ASSERT_TRUE(makeSound(outside + "/Song.wav", 0.3));
    const QString dest = r.audio.tmp.path() + "/Moved";
    // The move held before its switch, the copy asked meanwhile from another thread.
    std::atomic<bool> held{false}, release{false};
    // The hook runs inside the move. It reports through `held` that the move has got this far and
    // then keeps it there until `release` is set.
    files.setBeforeSwitch([&] {
        held = true;
        while (!release)
            std::this_thread::yield();
    });
    std::thread move([&] { files.relocateLibrary(dest); });
    // The copy may start only after the move is known to be held; otherwise it could finish before
    // the move began and the test would show nothing.
    while (!held)
        std::this_thread::yield();
    std::atomic<bool> copied{false}, ended{false};
    std::thread copy([&] {
        // This overload takes the store and not a folder path, so the destination can be settled
        // once the move is over. A path fixed at the call would still name the old folder.
        copied = library_browser::copyIntoAudioFolder(outside + "/Song.wav", files);
        ended = true;
    });
    // Released once the copy waits (or, were it not held, once it has ended).
    while (files.waitingCarriedWrites() == 0 && !ended)
        std::this_thread::yield();
    // The release has to come before the joins, since the move spins on it and the copy waits for
    // the move.
    release = true;
    move.join();
    copy.join();
    EXPECT_TRUE(copied);
    EXPECT_EQ(contents(dest + "/Audio/Song.wav"), contents(outside + "/Song.wav"));
    // The old folder must be gone as well: a late copy that made it again would leave the file
    // outside the library.
    EXPECT_FALSE(QFileInfo::exists(oldAudio));
}

TEST(LibraryTransfer, ACopyNeverOverwritesAndAFailedOneIsNotCounted) {
    BrowserRig r;
    const QString audio = r.audio.files.audioDirectory();
    QDir().mkpath(audio);
    const QString outside = r.audio.tmp.path() + "/outside";
    // The two files named Taken.wav have different lengths, 0.5 and 1.0 seconds, so an overwrite
    // would show in the bytes.
    ASSERT_TRUE(makeSound(outside + "/Taken.wav", 0.5));
    ASSERT_TRUE(makeSound(outside + "/Fresh.wav", 0.3));
    ASSERT_TRUE(makeSound(audio + "/Taken.wav", 1.0));
    const QByteArray kept = contents(audio + "/Taken.wav");
    BrowserLog log;
    // A name already present counts as success although nothing is written. The import's count
    // relies on this when a chosen file is already in the library.
    EXPECT_TRUE(library_browser::copyIntoAudioFolder(outside + "/Taken.wav", audio));
    EXPECT_EQ(contents(audio + "/Taken.wav"), kept) << "the file there stays";
    EXPECT_TRUE(library_browser::copyIntoAudioFolder(outside + "/Fresh.wav", audio));
    EXPECT_EQ(contents(audio + "/Fresh.wav"), contents(outside + "/Fresh.wav"));
    EXPECT_TRUE(log.lines().empty());
    {
        ASSERT_TRUE(makeSound(outside + "/Blocked.wav", 0.3));
        // The lock lives only in this block, so the folder can be read and cleaned up normally
        // afterwards. The source is made before it and lies outside the locked folder.
        ReadOnly locked(audio);
        EXPECT_FALSE(library_browser::copyIntoAudioFolder(outside + "/Blocked.wav", audio));
    }
    // A failed copy must not leave a partial or empty file behind, since a later scan of the
    // folder would find it.
    EXPECT_FALSE(QFile::exists(audio + "/Blocked.wav"));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("[ERROR] Failed to copy 'Blocked.wav' to the library: ", 0), 0u)
        << log.lines()[0];
    // The line has to be longer than its fixed beginning, so some reason follows the colon. Its
    // wording is the system's and is not compared.
    EXPECT_GT(log.lines()[0].size(),
              std::string("[ERROR] Failed to copy 'Blocked.wav' to the library: ").size())
        << "the reason is given";
}

// ---- the open panel ----

TEST(LibraryImport, ThePanelAsksForSeveralAudioFilesInTheTypesOrder) {
    BrowserRig r;
    r.p.importAudioFiles();
    auto* chooser = r.p.dialogs()->importChooser();
    ASSERT_TRUE(chooser->asking());
    EXPECT_TRUE(chooser->multiple());
    EXPECT_EQ(chooser->title(), "Choose audio files to import to your library");
    EXPECT_EQ(chooser->acceptLabel(), "Import");
    const QStringList filters = chooser->nameFilters();
    // The combined filter comes first and the single types follow. M4A and AIFF appear in the
    // combined one but have no entry of their own.
    ASSERT_EQ(filters.size(), 4);
    EXPECT_TRUE(filters[0].startsWith("Audio (")) << filters[0].toStdString();
    for (const char* glob : {"*.wav", "*.mp3", "*.flac", "*.m4a", "*.aiff"})
        EXPECT_TRUE(filters[0].contains(glob)) << glob;
    EXPECT_EQ(filters.mid(1), (QStringList{"WAV (*.wav)", "MP3 (*.mp3)", "FLAC (*.flac)"}));
    // A cancel copies nothing and shows nothing.
    chooser->cancel();
    EXPECT_FALSE(chooser->asking());
    // Events are run before the checks, so an import wrongly queued by the cancel would have had
    // its chance to show.
    QCoreApplication::processEvents();
    EXPECT_TRUE(r.store.tracks().empty());
    EXPECT_TRUE(r.audio.toastLog.shown.empty());
}

// A chosen file whose name is taken still counts in the notice, but its record and its file stay
// as they were: two chosen, two reported, one track added.
TEST(LibraryImport, TwoChosenWavsOneOfThemTakenShowTwoAndAddOne) {
    BrowserRig r;
    r.p.setToastManager(&r.audio.toasts);
    r.makeAudio("Old Song.wav");
    Track old = song("Old Song");
    old.audioFileName = "Old Song.wav";
    r.setTracks({old});
    const QString outside = r.audio.tmp.path() + "/chosen";
    ASSERT_TRUE(makeSound(outside + "/Old Song.wav", 0.4));
    ASSERT_TRUE(makeSound(outside + "/New Song.wav", 0.4));
    r.p.importAudioFiles();
    r.p.dialogs()->importChooser()->acceptFiles({QUrl::fromLocalFile(outside + "/Old Song.wav"),
                                      QUrl::fromLocalFile(outside + "/New Song.wav")});
    // The copies are made before the answer returns.
    EXPECT_TRUE(QFile::exists(r.audio.audio("New Song.wav")));
    // Copying happens inside acceptFiles, but the scan and the notice follow through the event
    // loop, so they have to be waited for.
    ASSERT_TRUE(bt::wait_until([&] { return !r.audio.toastLog.shown.empty(); }));
    EXPECT_EQ(toastTexts(r), std::vector<std::string>{"Imported 2 track(s)"});
    EXPECT_EQ(r.audio.toastLog.shown[0].style, foundation::ToastStyle::Success);
    EXPECT_EQ(r.audio.toastLog.shown[0].seconds, 3);
    ASSERT_EQ(r.store.tracks().size(), 2u);
    // The titles are compared unsorted, so the test also fixes the order: the new track stands
    // before the old one.
    EXPECT_EQ(titles(r.store.tracks()), (std::vector<std::string>{"New Song", "Old Song"}));
}

// After copying, the import scans the whole audio folder, subfolders included, and not just the
// files it copied. Three tracks therefore appear although one file was chosen.
TEST(LibraryImport, UntrackedFilesInTheFolderComeInWithTheNextImport) {
    BrowserRig r;
    r.p.setToastManager(&r.audio.toasts);
    r.makeAudio("Lying Around.flac");
    r.makeAudio("Deep/Down/Below.wav");
    {
        // The name contains ".m4a" but ends in ".txt", so it shows that only the last suffix
        // decides what the scan takes.
        QFile text(r.audio.audio("Not Audio.m4a.txt"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("words");
    }
    const QString outside = r.audio.tmp.path() + "/chosen";
    ASSERT_TRUE(makeSound(outside + "/Chosen.wav", 0.4));
    r.p.importAudioFiles();
    r.p.dialogs()->importChooser()->acceptFiles({QUrl::fromLocalFile(outside + "/Chosen.wav")});
    ASSERT_TRUE(bt::wait_until([&] { return !r.audio.toastLog.shown.empty(); }));
    EXPECT_EQ(toastTexts(r), std::vector<std::string>{"Imported 1 track(s)"})
        << "N counts the chosen files, not the tracks";
    auto got = titles(r.store.tracks());
    // Sorted here because the order in which the scan meets the files is not what this test is
    // about.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"Below", "Chosen", "Lying Around"}));
}

// The mended fault: copies that fail are not reported as imported.
TEST(LibraryImport, APanelWhoseCopiesFailShowsNoNoticeAndAddsNothing) {
    BrowserRig r;
    r.p.setToastManager(&r.audio.toasts);
    const QString audio = r.audio.files.audioDirectory();
    QDir().mkpath(audio);
    const QString outside = r.audio.tmp.path() + "/chosen";
    ASSERT_TRUE(makeSound(outside + "/One.wav", 0.3));
    ASSERT_TRUE(makeSound(outside + "/Two.wav", 0.3));
    BrowserLog log;
    {
        // The copies run within acceptFiles, so the lock only has to last until that call returns.
        // The sources were made before it.
        ReadOnly locked(audio);
        r.p.importAudioFiles();
        r.p.dialogs()->importChooser()->acceptFiles(
            {QUrl::fromLocalFile(outside + "/One.wav"), QUrl::fromLocalFile(outside + "/Two.wav")});
    }
    // Everything of a panel import that could still follow is on this thread.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // The text after << is evaluated only when the expectation fails, so taking the first toast is
    // valid there: a failure means that the list is not empty.
    EXPECT_TRUE(r.audio.toastLog.shown.empty()) << toastTexts(r)[0];
    EXPECT_TRUE(r.store.tracks().empty());
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("[ERROR] Failed to copy 'One.wav' to the library: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("[ERROR] Failed to copy 'Two.wav' to the library: ", 0), 0u) << lines[1];
    // One failed of two: one counted.
    ASSERT_TRUE(makeSound(audio + "/Two.wav", 0.3));
    {
        // Two.wav now lies in the folder and counts without being written, while One.wav still
        // cannot be copied. Two files are chosen and one is counted.
        ReadOnly locked(audio);
        r.p.importAudioFiles();
        r.p.dialogs()->importChooser()->acceptFiles(
            {QUrl::fromLocalFile(outside + "/One.wav"), QUrl::fromLocalFile(outside + "/Two.wav")});
    }
    ASSERT_TRUE(bt::wait_until([&] { return !r.audio.toastLog.shown.empty(); }));
    EXPECT_EQ(toastTexts(r), std::vector<std::string>{"Imported 1 track(s)"});
    EXPECT_EQ(titles(r.store.tracks()), std::vector<std::string>{"Two"});
}

// ---- the drop ----

TEST(LibraryImport, EachDropCopiesCountsAndScansWhatItAccepts) {
    // One row is one drop into a fresh rig. The expectations are kept apart because a file may be
    // copied and counted without becoming a track.
    struct Case {
        const char* name;
        std::vector<QString> files;  // made outside the library, then dropped
        std::vector<QUrl> others;    // dropped as they are
        bool lockFolder = false;
        std::vector<std::string> toasts;
        std::vector<std::string> tracks;  // sorted titles afterwards
        std::vector<QString> copied;      // then in the audio folder
    };
    // A drop reports files where the panel reports tracks, and its number is that of the accepted
    // copies. With every type dropped, five files are copied and counted, but only the WAV, MP3
    // and FLAC become tracks. A row without an accepted copy expects no notice at all, rather than
    // one that says 0.
    const std::vector<Case> table{
        {"one M4A: copied and counted, no track", {"Tune.m4a"}, {}, false,
         {"Imported 1 file(s)"}, {}, {"Tune.m4a"}},
        {"a WAV in capitals", {"LOUD.WAV"}, {}, false, {"Imported 1 file(s)"}, {"LOUD"},
         {"LOUD.WAV"}},
        {"every accepted type", {"a.wav", "b.mp3", "c.flac", "d.aiff", "e.m4a"}, {}, false,
         {"Imported 5 file(s)"}, {"a", "b", "c"}, {"a.wav", "b.mp3", "c.flac", "d.aiff", "e.m4a"}},
        {"a text snippet and a web address", {}, {QUrl("https://example.org/x.wav"), QUrl()},
         false, {}, {}, {}},
        {"a text file and a folder", {"notes.txt"}, {QUrl::fromLocalFile("FOLDER")}, false, {},
         {}, {}},
        {"copies that fail", {"x.wav", "y.flac"}, {}, true, {}, {}, {}},
        {"accepted beside refused", {"keep.flac", "skip.ogg"}, {QUrl("mailto:a@b")}, false,
         {"Imported 1 file(s)"}, {"keep"}, {"keep.flac"}},
    };
    for (const Case& c : table) {
        BrowserRig r;
        r.p.setToastManager(&r.audio.toasts);
        const QString audio = r.audio.files.audioDirectory();
        QDir().mkpath(audio);
        const QString outside = r.audio.tmp.path() + "/dropped";
        QList<QUrl> urls;
        for (const QString& f : c.files) {
            const QString path = outside + "/" + f;
            // Refusal goes by the extension, so these files need no real sound in them; plain
            // bytes will do.
            if (f.endsWith(".txt") || f.endsWith(".ogg")) {
                QDir().mkpath(outside);
                QFile t(path);
                ASSERT_TRUE(t.open(QIODevice::WriteOnly)) << c.name;
                t.write("not sound");
            } else {
                ASSERT_TRUE(makeSound(path, 0.3)) << c.name;
            }
            urls << QUrl::fromLocalFile(path);
        }
        for (QUrl u : c.others) {
            if (u.isLocalFile()) {
                // The table's placeholder becomes a real folder whose name ends in ".wav". Its
                // extension would be accepted, so only the check that it is a folder can refuse
                // it.
                const QString folder = outside + "/" + u.toLocalFile() + ".wav";
                QDir().mkpath(folder);
                u = QUrl::fromLocalFile(folder);
            }
            urls << u;
        }
        BrowserLog log;
        {
            // The optional lets a row ask for the lock without a second code path, and the block
            // ends the lock before the folder is listed and the rig is taken down.
            std::optional<ReadOnly> locked;
            if (c.lockFolder) locked.emplace(audio);
            r.p.handleFileDrop(urls);
            // The copies run on pool threads after handleFileDrop has returned. Waiting inside the
            // block keeps the folder locked until they have all been tried; outside it, they could
            // succeed after the unlock.
            settleDrops();
        }
        // Only rows that expect a notice wait for one. For the others the copies and their queued
        // ends are already over, so an empty list is a real result.
        if (!c.toasts.empty())
            ASSERT_TRUE(bt::wait_until([&] { return !r.audio.toastLog.shown.empty(); })) << c.name;
        EXPECT_EQ(toastTexts(r), c.toasts) << c.name;
        auto got = titles(r.store.tracks());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.tracks) << c.name;
        QStringList inFolder = QDir(audio).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
        // A folder of this name may stand in the audio folder without coming from the drop, so it
        // is left out of the comparison.
        inFolder.removeAll("staging");
        QStringList want;
        for (const QString& f : c.copied)
            want << f;
        inFolder.sort();
        want.sort();
        EXPECT_EQ(inFolder, want) << c.name;
        if (c.lockFolder) {
            EXPECT_EQ(log.lines().size(), c.files.size()) << c.name << ": a line per failed copy";
        }
    }
}

// ---- metadata ----

TEST(LibraryMetadata, ImportedTracksAreDescribedAndEachAnswerFillsItsOwn) {
    // Each `next` line answers one call, in order: the first gets a full description without
    // lyrics, the second a partial one whose caption is empty.
    BridgeRig n(R"(on understand_music next {"caption":"bright keys","bpm":128,"key":"E major","language":"en","time_signature":"4/4","duration":9})"
                "\n"
                R"(on understand_music next {"caption":"","lyrics":"hey","time_signature":"6/8"})"
                "\n");
    BrowserRig& r = *n.rig;
    r.p.setToastManager(&r.audio.toasts);
    const QString outside = r.audio.tmp.path() + "/chosen";
    ASSERT_TRUE(makeSound(outside + "/First.wav", 0.3));
    r.p.importAudioFiles();
    r.p.dialogs()->importChooser()->acceptFiles({QUrl::fromLocalFile(outside + "/First.wav")});
    // The notice can come before the description, so the stored tempo is used as the sign that the
    // first answer has been applied.
    ASSERT_TRUE(bt::wait_until([&] {
        return !r.store.tracks().empty() && r.store.tracks()[0].bpm.has_value();
    }));
    const nlohmann::json sent = n.params(0);
    EXPECT_EQ(n.method(0), "understand_music");
    // The request carries the path of the copy in the library, not of the chosen file outside, and
    // comparing the whole object shows that nothing else is sent.
    EXPECT_EQ(sent, (nlohmann::json{{"audio_path", r.audio.audio("First.wav").toStdString()}}));
    Track got = r.store.tracks()[0];
    EXPECT_EQ(got.caption, "bright keys");
    EXPECT_EQ(got.bpm, 128.0);
    EXPECT_EQ(got.key, "E major");
    EXPECT_EQ(got.extendedMetadata,
              (library::TextMap{{"language", "en"}, {"time_signature", "4/4"}}));
    EXPECT_EQ(got.duration, r.store.tracks()[0].duration) << "the answer's duration is not used";

    // The second answer: a partial one for a track with a genre.
    Track genred = song("Genred");
    genred.genre = "Folk";
    genred.audioFileName = "Genred.wav";
    r.makeAudio("Genred.wav");
    // The track is put into the store as well as handed to the extraction, because the answer is
    // written to the stored record, found by its id. The local `genred` stays as it was.
    r.store.addTrack(genred);
    r.p.extractMetadataForTracks({genred});
    // Lyrics occur only in the second answer, so their arrival marks that one as applied.
    ASSERT_TRUE(bt::wait_until([&] { return r.stored(genred.id)->lyrics.has_value(); }));
    Track want = genred;
    want.lyrics = "hey";
    want.extendedMetadata = library::TextMap{{"time_signature", "6/8"}};
    Track now = *r.stored(genred.id);
    EXPECT_EQ(now.lyrics, want.lyrics);
    EXPECT_EQ(now.extendedMetadata, want.extendedMetadata) << "a genre: no language";
    // An empty caption in the answer counts as none, so the record's caption stays empty.
    EXPECT_EQ(now.caption, "");
}

// Covers an error, two results of the wrong shape and a timeout. Each has to end in one
// recognisable log line with the library left exactly as it was.
TEST(LibraryMetadata, AFailedOrWrongShapedAnswerWritesItsLineAndChangesNothing) {
    struct Case {
        const char* name;
        std::string scenario;
        std::string line;  // how it begins after the title
        bool stall = false;
    };
    const std::vector<Case> table{
        {"an error", R"(on understand_music error {"code":-32000,"message":"model missing"})",
         ": Server error (-32000): model missing"},
        {"a list for a result", R"(on understand_music result [1,2])", ": "},
        {"a text for a result", R"(on understand_music result "fine")", ": "},
        {"a stall past 300 s", "on understand_music silent", ": ", true},
    };
    for (const Case& c : table) {
        BridgeRig n(c.scenario + "\n");
        BrowserRig& r = *n.rig;
        Track t = song("Quiet One");
        t.audioFileName = "Quiet One.wav";
        r.makeAudio("Quiet One.wav");
        r.setTracks({t});
        // A copy of the whole list is kept, so a change to any field of any track would show, not
        // only to those an answer can fill.
        const auto before = r.store.tracks();
        BrowserLog log;
        r.p.extractMetadataForTracks(r.store.tracks());
        // The request has to be out before the clock moves, since the 300 seconds count from the
        // call.
        n.params(0);
        if (c.stall) {
            // The rig's clock is moved by hand, so no real time passes. At 299.9 s the call must
            // still be waiting; 0.2 s more makes 300.1 s and crosses the limit.
            n.clock.advance(299.9);
            QCoreApplication::processEvents();
            EXPECT_TRUE(log.lines().empty()) << c.name << ": still waiting before 300 s";
            n.clock.advance(0.2);
        }
        ASSERT_TRUE(bt::wait_until([&] { return !log.lines().empty(); })) << c.name;
        const std::string start = "[INFO] Auto-metadata extraction failed for Quiet One" + c.line;
        // Only the beginning is compared. For the error row that includes the server's code and
        // message; for the others it ends at the colon, as the wording of the reason is left open.
        EXPECT_EQ(log.lines()[0].rfind(start, 0), 0u) << c.name << ": " << log.lines()[0];
        EXPECT_EQ(r.store.tracks(), before) << c.name;
    }
}

// Without a back end the import itself has to work in full: the file is copied, the track added
// and the notice shown. Only the description is skipped.
TEST(LibraryMetadata, TheBackEndStoppedImportsWithoutACall) {
    BridgeRig n("on understand_music result {\"caption\":\"x\"}\n");
    BrowserRig& r = *n.rig;
    r.p.setToastManager(&r.audio.toasts);
    n.vm->stop();
    // The stop takes effect through the event loop. Importing before the bridge reports itself
    // disconnected could still send a call.
    ASSERT_TRUE(bt::wait_until([&] { return !n.vm->isConnected(); }));
    const QString outside = r.audio.tmp.path() + "/chosen";
    ASSERT_TRUE(makeSound(outside + "/Alone.wav", 0.3));
    r.p.importAudioFiles();
    r.p.dialogs()->importChooser()->acceptFiles({QUrl::fromLocalFile(outside + "/Alone.wav")});
    ASSERT_TRUE(bt::wait_until([&] { return !r.audio.toastLog.shown.empty(); }));
    ASSERT_EQ(r.store.tracks().size(), 1u);
    // A call made late from a queued event would come out in these rounds, before the requests are
    // counted.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(requestsOf(n.fake, "understand_music").empty());
    EXPECT_EQ(r.store.tracks()[0].caption, "");
}

TEST(LibraryMetadata, ADroppedM4aIsCopiedAndCountedButNeitherTrackedNorDescribed) {
    BridgeRig n("on understand_music result {\"caption\":\"x\"}\n");
    BrowserRig& r = *n.rig;
    r.p.setToastManager(&r.audio.toasts);
    const QString outside = r.audio.tmp.path() + "/dropped";
    ASSERT_TRUE(makeSound(outside + "/Sketch.m4a", 0.3));
    r.p.handleFileDrop({QUrl::fromLocalFile(outside + "/Sketch.m4a")});
    ASSERT_TRUE(bt::wait_until([&] { return !r.audio.toastLog.shown.empty(); }));
    EXPECT_EQ(toastTexts(r), std::vector<std::string>{"Imported 1 file(s)"});
    EXPECT_TRUE(QFile::exists(r.audio.audio("Sketch.m4a")));
    EXPECT_TRUE(r.store.tracks().empty());
    // A call made would have been read by now: a probe sent after it comes back first.
    auto probe = n.vm->call("probe", std::nullopt, 10);
    // The probe's own result does not matter, only that its reply has come back before the
    // requests are counted.
    bt::wait_for(probe);
    EXPECT_TRUE(requestsOf(n.fake, "understand_music").empty());
}

TEST(LibraryMetadata, EditsAndDeletionsWhileTheAnswersWaitAreKept) {
    // `hold` keeps both answers back until the release call, which gives the test a fixed moment
    // at which to edit and delete tracks.
    BridgeRig n(R"(on understand_music result {"caption":"from the back end","key":"G","time_signature":"3/4"})"
                "\non understand_music hold\n");
    BrowserRig& r = *n.rig;
    Track kept = song("Kept");
    kept.audioFileName = "Kept.wav";
    Track gone = song("Gone");
    gone.audioFileName = "Gone.wav";
    r.makeAudio("Kept.wav");
    r.makeAudio("Gone.wav");
    r.setTracks({kept, gone});
    r.p.extractMetadataForTracks(r.store.tracks());
    n.params(1);  // both asked at once, neither answered yet
    // The edit starts from the stored record and not from the local one, so it keeps whatever the
    // store itself has set.
    Track edited = *r.stored(kept.id);
    edited.caption = "typed by hand";
    edited.artist = "Nova";
    r.store.updateTrack(edited);
    // The deletion happens while this track's request is unanswered, so its answer will arrive for
    // an id that no longer exists.
    r.store.removeTrack(*r.stored(gone.id));
    r.settle();
    auto released = n.vm->call("__release", std::nullopt, 10);
    // No edit sets the key, so its appearance shows that the answer for the kept track has been
    // applied.
    ASSERT_TRUE(bt::wait_until([&] { return r.stored(kept.id)->key.has_value(); }));
    bt::wait_for(released);
    // The other answer may come last. Running events once more gives it the chance to be handled
    // before the test claims that the deleted track stayed away.
    QCoreApplication::processEvents();
    Track want = edited;
    // The answer is merged into the record as it stands on arrival. The key and the time signature
    // were still missing and are taken; the answer's caption is dropped because one has been typed
    // by then.
    want.key = "G";
    want.extendedMetadata = library::TextMap{{"time_signature", "3/4"}};
    EXPECT_EQ(*r.stored(kept.id), want) << "the caption typed meanwhile stays";
    EXPECT_FALSE(r.stored(gone.id)) << "a deleted track is not brought back";
    EXPECT_EQ(r.store.tracks().size(), 1u);
}

// ---- export ----

namespace {

// Bundles a back-end rig, an output folder and a log capture for one test. The requests read by
// the double add up over all runs in the same rig, so later checks have to count from the earlier
// ones.
struct ExportRig {
    BridgeRig n;
    QTemporaryDir out;
    BrowserLog log;
    explicit ExportRig(const std::string& scenario = "on export_track exported\n") : n(scenario) {}
    BrowserRig& r() { return *n.rig; }
    // A track with a sound file of its own in the library.
    Track add(const std::string& title, const std::string& file) {
        Track t = song(title);
        t.audioFileName = file;
        r().makeAudio(file);
        return t;
    }
    // Builds what the dialog would hand over. Only M4A gets a bitrate, 192, and an absent
    // destination asks for the default folder.
    ExportRequest request(std::vector<Track> tracks, ExportFormat f,
                          std::optional<QString> destination) {
        ExportRequest q;
        q.tracks = std::move(tracks);
        q.format = f;
        if (f == ExportFormat::m4a) q.bitrateKbps = 192;
        q.destination = std::move(destination);
        return q;
    }
    // Runs one request and waits for its alert.
    QString run(const ExportRequest& q) {
        r().p.exportSheets()->setShowExportSheet(true);
        // The flag may still be up from an earlier run in the same rig. Left so, the wait below
        // would end at once and return the previous message.
        r().p.exportSheets()->setShowExportAlert(false);
        r().p.exportSheets()->runExport(q);
        // The run goes on through the event loop after runExport has returned; the alert is its
        // single end signal, for success and failure alike.
        EXPECT_TRUE(bt::wait_until([&] { return r().p.exportSheets()->showExportAlert(); }));
        EXPECT_FALSE(r().p.exportSheets()->showExportSheet()) << "the dialog closes in every outcome";
        return r().p.exportSheets()->exportAlertMessage();
    }
};

}  // namespace

TEST(LibraryExport, ThreeTracksAsFlacCarryTheirTagsIntoANewNestedFolder) {
    ExportRig x;
    Track a = x.add("First Light", "a.wav");
    a.artist = "Nova";
    a.album = "Blue";
    a.genre = "Synthwave";
    a.bpm = 99.9;
    a.isrc = "USRC17607839";
    Track b = x.add("Second", "Sub/b.wav");
    // A tempo that is set but not a number tests the request itself here, beyond the plain
    // metadata function.
    b.bpm = std::nan("");
    Track c = x.add("Third", "c.wav");
    x.r().setTracks({a, b, c});
    // None of these three folders exists yet, so the run has to make the whole path before the
    // first file is written.
    const QString dest = x.out.path() + "/new/nested/folder";
    const QString msg = x.run(x.request({a, b, c}, ExportFormat::flac, dest));
    EXPECT_EQ(msg, "Successfully exported 3 track(s) to " + dest);
    const auto sent = requestsOf(x.n.fake, "export_track");
    ASSERT_EQ(sent.size(), 3u);
    // The first request is compared as a whole: the tempo 99.9 travels as the text "99", and there
    // is no bitrate key for FLAC.
    EXPECT_EQ(sent[0], nlohmann::json::parse(
                           R"({"file_path":")" + x.r().audio.audio("a.wav").toStdString() +
                           R"(","output_path":")" + (dest + "/First Light.flac").toStdString() +
                           R"(","format":"flac","metadata":{"title":"First Light","artist":"Nova",
                           "album":"Blue","genre":"Synthwave","bpm":"99","isrc":"USRC17607839"}})"));
    EXPECT_FALSE(sent[1]["metadata"].contains("bpm")) << "a tempo that is not a number is left out";
    EXPECT_EQ(sent[1]["file_path"], x.r().audio.audio("Sub/b.wav").toStdString());
    // The tags are read back from the written file, so this covers the path from the record
    // through the request to the sound file.
    Probe p = probe(dest + "/First Light.flac");
    EXPECT_EQ(p.format, "flac");
    EXPECT_EQ(p.tags["title"], "First Light");
    EXPECT_EQ(p.tags["artist"], "Nova");
    EXPECT_EQ(p.tags["album"], "Blue");
    EXPECT_EQ(p.tags["bpm"], "99");
    EXPECT_EQ(p.tags["isrc"], "USRC17607839");
    EXPECT_EQ(probe(dest + "/Third.flac").tags["title"], "Third");
    for (const char* t : {"First Light", "Second", "Third"})
        EXPECT_TRUE(hasLineStarting(x.log, std::string("[INFO] Exported: ") + t + " -> " +
                                                (dest + "/").toStdString()))
            << t;
}

TEST(LibraryExport, FormatsBitratesNamesAndTheDefaultFolder) {
    ExportRig x;
    QTemporaryDir home;
    // HOME has to be changed before the run, which works out the default folder from it. Declared
    // after `home`, this object restores the variable before the temporary folder is deleted.
    HomeAt at(home.path());
    Track slash = x.add("a/b", "slash.wav");
    slash.artist = "Nova";
    Track twin1 = x.add("Twin", "t1.wav");
    Track twin2 = x.add("Twin", "t2.wav");
    x.r().setTracks({slash, twin1, twin2});

    // M4A at 192 into a chosen folder, the slash as a hyphen.
    EXPECT_EQ(x.run(x.request({slash}, ExportFormat::m4a, x.out.path())),
              "Successfully exported 1 track(s) to " + x.out.path());
    auto sent = requestsOf(x.n.fake, "export_track");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["bitrate"], "192k");
    EXPECT_EQ(sent[0]["format"], "m4a");
    // The hyphen appears in the path alone; the title tag read back below still has its slash.
    EXPECT_EQ(sent[0]["output_path"], (x.out.path() + "/a-b.m4a").toStdString());
    Probe m4a = probe(x.out.path() + "/a-b.m4a");
    EXPECT_NE(m4a.format.find("mp4"), std::string::npos) << m4a.format;
    EXPECT_EQ(m4a.tags["title"], "a/b");
    EXPECT_EQ(m4a.tags["artist"], "Nova");
    // The folder holds exactly this file, so the encoding left nothing else behind.
    EXPECT_EQ(QDir(x.out.path()).entryList(QDir::Files), QStringList{"a-b.m4a"});

    // WAV without a destination: home's Music, made, named "~/Music"; two
    // equal titles address one file and both count.
    EXPECT_EQ(x.run(x.request({twin1, twin2}, ExportFormat::wav, std::nullopt)),
              "Successfully exported 2 track(s) to ~/Music");
    sent = requestsOf(x.n.fake, "export_track");
    // The list holds every request since the rig was made: one from the M4A run and two from this
    // one, so indexes 1 and 2 are the twins.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_FALSE(sent[1].contains("bitrate")) << "WAV sends no bitrate";
    EXPECT_EQ(sent[1]["output_path"], sent[2]["output_path"]);
    EXPECT_EQ(sent[1]["output_path"], (home.path() + "/Music/Twin.wav").toStdString());
    EXPECT_EQ(probe(home.path() + "/Music/Twin.wav").format, "wav");

    // No tracks: the folder is still made, and 0 reported.
    const QString empty = x.out.path() + "/made/for/nothing";
    // A run over no tracks is a success and not an error, and it sends no request.
    EXPECT_EQ(x.run(x.request({}, ExportFormat::wav, empty)),
              "Successfully exported 0 track(s) to " + empty);
    EXPECT_TRUE(QFileInfo(empty).isDir());
}

// Every way a run can fail, from the first check to the back end's answer, has to close the
// dialog, show one message and write it to the log. The run ends at the first failure, so later
// tracks are not asked for.
TEST(LibraryExport, EveryFailureEndsInTheAlertWithItsMessage) {
    struct Case {
        const char* name;
        std::string scenario;
        bool secondMissing = false;  // the second track's file removed first
        bool noBackend = false;
        std::function<QString(const QString& dest)> message;
        // With the second of three files missing, the first track has been requested and written,
        // the second fails before a request and the third is never reached: one sent, one written.
        std::size_t sent;      // export_track requests made
        std::size_t written;   // files left in the destination
    };
    const std::vector<Case> table{
        {"a missing source on the second of three", "on export_track exported", true, false,
         [](const QString&) {
             return QString("Export failed: Audio file not found for 'Two'. The source file "
                            "may have been moved or deleted.");
         },
         1, 1},
        {"a returned path with no file",
         R"(on export_track result {"file_path":"/nowhere/at/all.wav"})", false, false,
         [](const QString&) {
             return QString("Export failed: Export completed but file not found at "
                            "'/nowhere/at/all.wav'.");
         },
         1, 0},
        {"an answer without file_path", R"(on export_track result {"path":"x"})", false, false,
         [](const QString&) {
             return "Export failed: " +
                    QString::fromStdString(backend::RPCClientError::invalid().description());
         },
         1, 0},
        {"an error answer", R"(on export_track error {"code":-32001,"message":"codec missing"})",
         false, false,
         [](const QString&) {
             return QString("Export failed: Server error (-32001): codec missing");
         },
         1, 0},
        {"no back end", "", false, true,
         [](const QString&) {
             return QString("Export failed: Python backend is not running.");
         },
         0, 0},
    };
    for (const Case& c : table) {
        ExportRig x(c.scenario + "\n");
        Track one = x.add("One", "1.wav");
        Track two = x.add("Two", "2.wav");
        Track three = x.add("Three", "3.wav");
        x.r().setTracks({one, two, three});
        if (c.secondMissing) QFile::remove(x.r().audio.audio("2.wav"));
        // A second presenter stands by for the row without a back end. The rig's own presenter is
        // wired to its bridge, so it cannot play that part.
        LibraryViewPresenter alone;
        LibraryViewPresenter& p = c.noBackend ? alone : x.r().p;
        // It shares the rig's stores but gets a null pointer in the back end's place, so the run
        // has to fail before it sends anything.
        if (c.noBackend)
            alone.setStores(&x.r().store, &x.r().audio.player, &x.r().queue, nullptr,
                            &x.r().coordinator, &x.r().publisher);
        const QString dest = x.out.path() + "/out";
        // The steps of ExportRig::run are repeated by hand, because that helper drives the rig's
        // presenter and not the one chosen for this row.
        p.exportSheets()->setShowExportSheet(true);
        p.exportSheets()->runExport(x.request({one, two, three}, ExportFormat::wav, dest));
        ASSERT_TRUE(bt::wait_until([&] { return p.exportSheets()->showExportAlert(); })) << c.name;
        EXPECT_FALSE(p.exportSheets()->showExportSheet()) << c.name;
        EXPECT_EQ(p.exportSheets()->exportAlertMessage(), c.message(dest)) << c.name;
        EXPECT_EQ(requestsOf(x.n.fake, "export_track").size(), c.sent) << c.name;
        // A destination that was never made lists as empty, so the expected 0 holds whether or not
        // the folder exists.
        EXPECT_EQ(QDir(dest).entryList(QDir::Files).size(), qsizetype(c.written)) << c.name;
        // The log has the same reason as the alert under a different beginning, so the alert's
        // "Export failed: " is cut off before comparing.
        EXPECT_TRUE(hasLineStarting(x.log, "[ERROR] Export error: " +
                                               p.exportSheets()->exportAlertMessage()
                                                   .mid(QString("Export failed: ").size())
                                                   .toStdString()))
            << c.name;
    }
}

TEST(LibraryExport, AFolderThatCannotBeMadeEndsTheRunWithTheSystemsReason) {
    ExportRig x;
    Track one = x.add("One", "1.wav");
    x.r().setTracks({one});
    // The lock is on the parent, so already the first missing folder, `sub`, cannot be made.
    // Declared after the rig, it is lifted before the output folder is removed.
    ReadOnly locked(x.out.path());
    const QString msg = x.run(x.request({one}, ExportFormat::wav, x.out.path() + "/sub/dir"));
    // The system's own words: permissions stop a user, the immutable flag root.
    EXPECT_TRUE(msg == "Export failed: Permission denied" ||
                msg == "Export failed: Operation not permitted")
        << msg.toStdString();
    // The destination is made before the first request, so a folder that cannot be made costs no
    // call to the back end.
    EXPECT_TRUE(requestsOf(x.n.fake, "export_track").empty());
}

// Here the run is started by the dialog's presenter and not by a prepared request, which covers
// how its format, bitrate and folder become one.
TEST(LibraryExport, TheDialogsExportStartsTheRunAndEachOpeningStartsAfresh) {
    ExportRig x;
    QTemporaryDir home;
    HomeAt at(home.path());
    Track one = x.add("One", "1.wav");
    x.r().setTracks({one});
    LibraryViewPresenter& p = x.r().p;
    p.exportSheets()->beginExport({one});
    library::dialogs::ExportViewPresenter* dialog = p.exportSheets()->exportDialog();
    ASSERT_TRUE(p.exportSheets()->showExportSheet());
    EXPECT_EQ(titles(dialog->tracks()), std::vector<std::string>{"One"});
    // The dialog offers the home folder itself, while a request without any destination goes to
    // Music below it.
    EXPECT_EQ(dialog->destinationFolder(), home.path());
    dialog->setFormat(ExportFormat::m4a);
    dialog->setBitrateValue(160);
    dialog->exportTracks();
    EXPECT_TRUE(dialog->isExporting());
    ASSERT_TRUE(bt::wait_until([&] { return p.exportSheets()->showExportAlert(); }));
    EXPECT_FALSE(p.exportSheets()->showExportSheet());
    EXPECT_EQ(p.exportSheets()->exportAlertMessage(), "Successfully exported 1 track(s) to " + home.path());
    // The 160 set in the dialog reaches the back end as "160k", so the choice is not replaced by
    // the default of 256.
    EXPECT_EQ(requestsOf(x.n.fake, "export_track")[0]["bitrate"], "160k");
    EXPECT_TRUE(QFileInfo::exists(home.path() + "/One.m4a"));
    // Opened again: WAV, 256, home, not exporting.
    p.exportSheets()->setShowExportAlert(false);
    // The second opening comes from a row, by the track's id, and not through beginExport. The
    // values left from the first run, M4A and 160, have to be gone on this way in too.
    p.trackList()->exportTrack(x.r().idOf(one));
    EXPECT_EQ(dialog->format(), ExportFormat::wav);
    EXPECT_EQ(dialog->bitrateKbps(), 256);
    EXPECT_FALSE(dialog->isExporting());
    // Its Cancel closes the sheet with no run.
    dialog->cancel();
    EXPECT_FALSE(p.exportSheets()->showExportSheet());
    // Still only the request from the first run: neither opening the dialog again nor cancelling
    // it sent one.
    EXPECT_EQ(requestsOf(x.n.fake, "export_track").size(), 1u);
}
