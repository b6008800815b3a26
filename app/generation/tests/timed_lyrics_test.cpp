/*
 * These tests run generateLRCForTracks from the session rig's store against a real library and a
 * scripted back-end double reached through a real bridge. A test adds songs, starts a run, and
 * then watches three things: the requests the double read, the lines printed, and the lrcFileName
 * kept in the library. Scripts can hold an answer until a "__release" call, which lets a test look
 * at, or change, the world in the middle of a run. Replies arrive asynchronously, so results are
 * polled with wait_until rather than read straight after the call.
 */
#include "backend_rig.hpp"
#include "session_rig.hpp"
#include "velkor/backend/backend_view_model.hpp"
#include "velkor/engine_client/uuid.hpp"
#include "velkor/library/library_store.hpp"

using namespace velkor;
using namespace velkor::generation;
using namespace velkor::generation::params;
using namespace velkor::generation::testing;
using backend::testing::DoubleRig;
using backend::testing::wait_until;

namespace {

// The session rig with the real library over the same data folder and the
// bridge over the back-end double.
struct LyricsRig : SessionRig {
    // Declared before the bridge, so it is destroyed after it: the bridge never outlives the back
    // end it talks to.
    DoubleRig backendDouble;
    // The library logs into the rig's printed list too, which is why tests clear that list after
    // adding songs and before starting a run.
    library::LibraryStore library{files, clock,
                                  [this](const std::string& l) { printed.push_back(l); }};
    foundation::ToastManager toasts{foundation::random_uuid_source(), &clock};
    std::unique_ptr<backend::BackendViewModel> bridge;

    // The bridge must be connected before a test calls through it. The check is an EXPECT because
    // ASSERT macros return from the function, which a constructor does not allow.
    explicit LyricsRig(const std::string& scenario) : backendDouble(scenario) {
        open();
        backend::BackendHost host = backend::BackendHost::system();
        // Copied into the lambda by value, since the lambda lives on in the host after this
        // constructor has returned.
        const std::string python = backendDouble.python();
        // Answers just the two names that lead to the double and reports others as unset, so
        // settings of the machine running the tests cannot leak in through this lookup.
        host.env = [python](std::string_view n) -> std::optional<std::string> {
            if (n == "VELKOR_PYTHON") return python;
            if (n == "VELKOR_PYTHON_PROJECT_DIR") return backend::testing::fixture_package();
            return std::nullopt;
        };
        bridge = std::make_unique<backend::BackendViewModel>(
            backend::BackendViewModel::Seams{host, &clock, &toasts, nullptr});
        bridge->start({});
        EXPECT_TRUE(wait_until([&] { return bridge->isConnected(); }));
    }

    // A library song with its audio file under the audio folder (unless `audio` is false).
    library::Track song(const std::string& title, std::optional<std::string> lyrics,
                        bool audio = true) {
        library::Track t;
        t.id = QUuid::createUuid();
        t.title = title;
        // The name is relative to the audio folder, and a fresh UUID folder keeps songs apart
        // although each file is called variant-1.wav.
        t.audioFileName = uuidText(QUuid::createUuid()).toStdString() + "/variant-1.wav";
        t.lyrics = std::move(lyrics);
        // The parameter hides the rig's audio() method, hence the explicit this.
        if (audio) makeWav(this->audio() + "/" + QString::fromStdString(t.audioFileName));
        library.addTrack(t);
        // On disk, its write's lines printed, before the test looks.
        library.waitForSaves();
        return t;
    }

    // Every request the double read, in order.
    std::vector<nlohmann::json> requests() const {
        std::vector<nlohmann::json> out;
        for (const auto& line : backendDouble.input()) {
            // With exceptions off, a line that does not parse gives a discarded value, which is
            // not an object and so is passed over.
            auto j = nlohmann::json::parse(line, nullptr, false);
            if (j.is_object()) out.push_back(std::move(j));
        }
        return out;
    }
    std::vector<nlohmann::json> lyricRequests() const {
        std::vector<nlohmann::json> out;
        for (auto& j : requests())
            if (j.value("method", "") == "generate_lyrics_timestamps") out.push_back(j);
        return out;
    }
    // Includes control calls such as "__release" and "probe", so a test can check where they fall
    // among the lyric requests.
    std::vector<std::string> methods() const {
        std::vector<std::string> out;
        for (const auto& j : requests())
            out.push_back(j.value("method", ""));
        return out;
    }
    // Looks the track up again on each call, because the copy song() returned does not show later
    // changes to the record. Gives null for an unknown id.
    const library::Track* inLibrary(const QUuid& id) const {
        for (const auto& t : library.tracks())
            if (t.id == id) return &t;
        return nullptr;
    }
    std::string lrcOf(const library::Track& t) const {
        // Swaps the last four characters, so "U/variant-1.wav" becomes "U/variant-1.lrc". The name
        // must end in a three-letter extension, as those from song() do.
        return t.audioFileName.substr(0, t.audioFileName.size() - 4) + ".lrc";
    }
};

}  // namespace

TEST(TimedLyrics, OneRequestAtATimeAndEachSuccessNamesTheLrcNextToTheAudio) {
    // The scripted output_path deliberately differs from the requested one, so the test can tell
    // which of the two ends up in the record.
    LyricsRig rig(
        "on generate_lyrics_timestamps written {\"output_path\":\"/somewhere/else.lrc\"}\n"
        "on generate_lyrics_timestamps hold\n");
    const auto a = rig.song("Alpha", "first line");
    const auto b = rig.song("Beta", "second line");
    rig.printed.clear();
    rig.store->generateLRCForTracks({a, b}, *rig.bridge, rig.library);

    ASSERT_TRUE(wait_until([&] { return rig.lyricRequests().size() == 1; }));
    // Gives a second request sent too early the chance to go out; the order check below would then
    // find it ahead of "__release".
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    // The first answer is held: the second request waits for it.
    auto released = rig.bridge->call("__release", std::nullopt, 30);
    ASSERT_TRUE(wait_until([&] { return rig.lyricRequests().size() == 2; }));
    EXPECT_EQ(rig.methods(), (std::vector<std::string>{"generate_lyrics_timestamps", "__release",
                                                       "generate_lyrics_timestamps"}));
    ASSERT_TRUE(wait_until([&] { return rig.inLibrary(a.id)->lrcFileName.has_value(); }));
    // One release frees one answer, so Beta's is still held here and its record must be untouched.
    EXPECT_FALSE(rig.inLibrary(b.id)->lrcFileName.has_value());
    auto again = rig.bridge->call("__release", std::nullopt, 30);
    ASSERT_TRUE(wait_until([&] { return rig.inLibrary(b.id)->lrcFileName.has_value(); }));

    const auto requests = rig.lyricRequests();
    for (size_t i = 0; i < 2; ++i) {
        const library::Track& t = i == 0 ? a : b;
        // The engine is given absolute paths, while the library record keeps the part relative to
        // the audio folder.
        const std::string audio = rig.audio().toStdString() + "/" + t.audioFileName;
        const std::string lrc = rig.audio().toStdString() + "/" + rig.lrcOf(t);
        // Compares the whole params object, so an extra key fails as well as a missing one.
        EXPECT_EQ(requests[i]["params"],
                  (nlohmann::json{{"audio_path", audio}, {"lyrics", *t.lyrics}, {"output_path", lrc}}));
        // The record names the file beside the audio, not the path the back end answered.
        EXPECT_EQ(rig.inLibrary(t.id)->lrcFileName, rig.lrcOf(t));
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(lrc)));
        EXPECT_TRUE(rig.printedLine("[SessionStore] Generated LRC file for: " + t.title + " -> " +
                                    rig.lrcOf(t)));
    }
    // The library writes it through its usual save.
    rig.clock.advance(library::LibraryStore::saveDelay);
    rig.library.waitForSaves();
    const QByteArray stored = readBytes(rig.files.libraryURL());
    // Beta's name was set last, so finding it shows that the stored file holds the final change.
    QByteArray escaped = QByteArray::fromStdString(rig.lrcOf(b));
    escaped.replace("/", "\\/");  // the library's stored form escapes slashes
    EXPECT_NE(stored.indexOf(escaped), -1) << stored.toStdString();
}

TEST(TimedLyrics, SkipsMissingAudioAndGoesOnAfterAFailure) {
    // In the second case the reply succeeds but carries "path" instead of "output_path", which
    // must count as a failure too.
    struct Case {
        const char* name;
        std::string scenario;
        std::string reason;
    };
    for (const Case& c :
         {Case{"an error reply",
               "on generate_lyrics_timestamps error {\"code\":-32000,\"message\":\"no model\"}\n",
               "Server error (-32000): no model"},
          Case{"no output_path", "on generate_lyrics_timestamps result {\"path\":\"x\"}\n",
               "Invalid response from backend."}}) {
        SCOPED_TRACE(c.name);
        LyricsRig rig(c.scenario);
        const auto gone = rig.song("Gone", "words", false);
        const auto first = rig.song("First", "words");
        const auto second = rig.song("Second", "more words");
        rig.printed.clear();
        rig.store->generateLRCForTracks({gone, first, second}, *rig.bridge, rig.library);
        // Second is the last track, so its failure line, the second of two, marks the end of the
        // run.
        ASSERT_TRUE(wait_until([&] {
            return rig.linesStarting("[SessionStore] LRC generation failed for ").size() == 2;
        }));
        // Matching the full list also fixes the order and rules out further lines.
        EXPECT_EQ(rig.printed,
                  (std::vector<std::string>{
                      "[SessionStore] Skipping LRC generation \u2014 audio file not found: " +
                          rig.audio().toStdString() + "/" + gone.audioFileName,
                      "[SessionStore] LRC generation failed for First: " + c.reason,
                      "[SessionStore] LRC generation failed for Second: " + c.reason}));
        // Two requests for three tracks: the one without audio never reaches the back end.
        EXPECT_EQ(rig.lyricRequests().size(), 2u);
        for (const auto& t : {gone, first, second})
            EXPECT_FALSE(rig.inLibrary(t.id)->lrcFileName.has_value());
    }
}

// Both songs have audio on disk, so lyrics that are absent or empty are the sole reason to pass
// them over, and that happens without a printed line.
TEST(TimedLyrics, TracksWithoutLyricsStartNothing) {
    LyricsRig rig("");
    const auto none = rig.song("None", std::nullopt);
    const auto empty = rig.song("Empty", "");
    rig.printed.clear();
    rig.store->generateLRCForTracks({none, empty}, *rig.bridge, rig.library);
    // A call through the same client behind it: had a request been sent, it came first.
    auto probe = rig.bridge->call("probe", std::nullopt, 30);
    ASSERT_TRUE(wait_until([&] { return probe.isFinished(); }));
    EXPECT_EQ(rig.methods(), std::vector<std::string>{"probe"});
    EXPECT_TRUE(rig.printed.empty());
}

TEST(TimedLyrics, ARunWhoseStoreIsGoneEndsQuietly) {
    LyricsRig rig("on generate_lyrics_timestamps written {\"output_path\":\"x\"}\n"
                  "on generate_lyrics_timestamps hold\n");
    const auto a = rig.song("Alpha", "la");
    const auto b = rig.song("Beta", "la");
    rig.store->generateLRCForTracks({a, b}, *rig.bridge, rig.library);
    ASSERT_TRUE(wait_until([&] { return rig.lyricRequests().size() == 1; }));
    // Destroys the store while Alpha's answer is held and Beta is still waiting its turn.
    rig.store.reset();
    rig.printed.clear();
    auto released = rig.bridge->call("__release", std::nullopt, 30);
    ASSERT_TRUE(wait_until([&] { return released.isFinished(); }));
    // A further round trip gives the released answer time to come in, and a request for Beta time
    // to show up if one were wrongly sent.
    auto probe = rig.bridge->call("probe", std::nullopt, 30);
    ASSERT_TRUE(wait_until([&] { return probe.isFinished(); }));
    EXPECT_EQ(rig.lyricRequests().size(), 1u);
    // Alpha's answer was a success, yet with the store gone it must not change the record.
    EXPECT_FALSE(rig.inLibrary(a.id)->lrcFileName.has_value());
    EXPECT_TRUE(rig.printed.empty());
}

TEST(TimedLyrics, AFileWrittenAfterALibraryMoveLandsWhereTheRecordLeads) {
    // The engine was told the path before the move; its answer comes after it.
    struct Case {
        const char* name;
        bool writtenBefore;     // the file it wrote at once stays and goes over with the folder
        // Null means nothing is written after the move.
        const char* lateWrite;  // written after the move at the place it was told
    };
    const Case cases[] = {
        {"written before the move, carried with the folder", true, nullptr},
        {"written again after the move at the told place", true, "[00:01.00]late"},
        {"written only after the move at the told place", false, "[00:02.00]only late"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LyricsRig rig(
            "on generate_lyrics_timestamps written {\"output_path\":\"x\"}\n"
            "on generate_lyrics_timestamps hold\n");
        const auto a = rig.song("Alpha", "first line");
        rig.store->generateLRCForTracks({a}, *rig.bridge, rig.library);
        ASSERT_TRUE(wait_until([&] { return rig.lyricRequests().size() == 1; }));
        const QString oldAudio = rig.audio();
        // Worked out before the move, because audio() leads to the new folder afterwards.
        const QString told = oldAudio + "/" + QString::fromStdString(rig.lrcOf(a));
        // The engine creates the file, then writes it: its first lines are what it wrote early.
        ASSERT_TRUE(wait_until([&] { return !readBytes(told).isEmpty(); }));
        const QByteArray early = readBytes(told);
        // Leaves the move no lyric file to carry, so the late write is the only source in this
        // case.
        if (!c.writtenBefore) ASSERT_TRUE(QFile::remove(told));
        rig.files.relocateLibrary(rig.tmp.path() + "/Moved");
        // Without a real change of folder the checks below would prove nothing.
        ASSERT_NE(rig.audio(), oldAudio);
        if (c.lateWrite) writeBytes(told, c.lateWrite);
        auto released = rig.bridge->call("__release", std::nullopt, 30);
        ASSERT_TRUE(wait_until([&] { return rig.inLibrary(a.id)->lrcFileName.has_value(); }));
        EXPECT_EQ(rig.inLibrary(a.id)->lrcFileName, rig.lrcOf(a));
        const QString filed = rig.audio() + "/" + QString::fromStdString(rig.lrcOf(a));
        // When both files exist the late one wins: in the second case the early text travels with
        // the folder, but "[00:01.00]late" must be what is found there at the end.
        EXPECT_EQ(readBytes(filed), c.lateWrite ? QByteArray(c.lateWrite) : early);
        // Nothing is left of the file or its folders in the old library.
        EXPECT_FALSE(QFileInfo::exists(oldAudio));
    }
}
