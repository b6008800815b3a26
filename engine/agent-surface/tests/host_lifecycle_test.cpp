/*
 * These tests take project packages through creation, opening, saving and switching, using real
 * folders under the system's temp directory. Packages are built either through StudioHost or by
 * writing raw files, then reopened to see what was recovered, which assets decoded and which clips
 * went offline. The HostCell tests pass in a loader of their own, which runs in the middle of an
 * open and can therefore look at, or change, the host at that moment. A host has to be gone before
 * its package is damaged and reopened, which is why several tests build it in an inner scope or a
 * constructor.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "host_fakes.hpp"
#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/host_cell.hpp"

namespace velkor::agent_surface {
namespace {

namespace fs = std::filesystem;
namespace tc = velkor::timeline_core;
using nlohmann::json;

// Each instance gets its own folder, since a fresh ULID is part of the name, so tests running side
// by side don't see each other's packages.
class LifecycleDir {
  public:
    LifecycleDir() {
        path_ = fs::temp_directory_path() / ("velkor-host-" + new_ulid());
        fs::create_directories(path_);
    }
    ~LifecycleDir() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the whole test program.
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

void write_file(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    // The temporary stream is flushed and closed at the end of this statement, so the bytes are on
    // disk before the caller opens the file. Binary mode keeps newlines as they are, and an
    // existing file is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A 16-bit PCM mono WAV of `frames` frames at 48 kHz.
std::string pcm_wav(std::uint32_t frames) {
    // Appends the low bytes of v, lowest first, as RIFF requires. For example 48000 is 0xBB80, so
    // four bytes come out as 80 BB 00 00.
    auto le = [](std::string& s, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            s.push_back(static_cast<char>(v >> (8 * i)));
    };
    std::string s = "RIFF";
    // The RIFF size counts what follows this field: 4 bytes for "WAVE", 24 for the fmt chunk, 8
    // for the data header and 2 per frame. For 4800 frames that is 36 + 9600 = 9636.
    le(s, 36 + frames * 2, 4);
    s += "WAVEfmt ";
    le(s, 16, 4);
    // Format tag 1 means PCM; the next 1 is the channel count.
    le(s, 1, 2);
    le(s, 1, 2);
    le(s, 48000, 4);
    // Bytes per second: 48000 frames of 2 bytes each. It has to change along with the rate or the
    // sample width.
    le(s, 96000, 4);
    le(s, 2, 2);
    le(s, 16, 2);
    s += "data";
    le(s, frames * 2, 4);
    // A square wave at half the sample rate. Odd frames hold 8000; even frames hold 65535 - 8000 =
    // 57535, which reads as -8001 in signed 16-bit.
    for (std::uint32_t i = 0; i < frames; ++i)
        le(s, (i % 2) ? 8000 : 0xFFFF - 8000, 2);
    return s;
}

TEST(PackageNames, Sanitize) {
    EXPECT_EQ(sanitize_name("My Song.mix"), "My_Song_mix");
    // Replacement goes by character, not by byte: these five bytes are two accented letters around
    // a "t" and give three characters. The four-byte character below likewise becomes a single
    // underscore.
    EXPECT_EQ(sanitize_name("\xC3\x89t\xC3\xA9"), "_t_");
    // Runs are not collapsed, so three dots stay three underscores. Only the empty name gets a
    // fallback word.
    EXPECT_EQ(sanitize_name("..."), "___");
    EXPECT_EQ(sanitize_name(""), "untitled");
    EXPECT_EQ(sanitize_name("a/b\\c-9"), "a_b_c-9");
    EXPECT_EQ(sanitize_name("\xF0\x9F\x8E\xB5"), "_");
}

// A candidate is taken once it holds a project.json or a journal with content. The plain name is
// tried first and numbering starts at 2.
TEST(PackageNames, UniquePathAndProjectOnDisk) {
    LifecycleDir dir;
    EXPECT_EQ(unique_package_path(dir.path(), "Song"), dir.path() / "Song.vstudio");
    write_file(dir.path() / "Song.vstudio" / "journal.jsonl", "x\n");
    EXPECT_EQ(unique_package_path(dir.path(), "Song"), dir.path() / "Song 2.vstudio");
    fs::create_directories(dir.path() / "Song 2.vstudio" / "project.json");  // a folder counts
    // An existing folder without journal or checkpoint is free.
    fs::create_directories(dir.path() / "Song 3.vstudio");
    // An empty journal holds no project, so "Song 3" is still handed out although both the folder
    // and the file exist.
    write_file(dir.path() / "Song 3.vstudio" / "journal.jsonl", "");
    EXPECT_EQ(unique_package_path(dir.path(), "Song"), dir.path() / "Song 3.vstudio");
    EXPECT_FALSE(has_project_on_disk(dir.path() / "Song 3.vstudio"));
    EXPECT_FALSE(has_project_on_disk(dir.path() / "missing"));
}

// open_or_create must treat a zero-length journal as no project at all: it creates one there, and
// the recovery report stays at its quiet values.
TEST(Lifecycle, EmptyJournalIsCreatedOverAndReportsNothing) {
    LifecycleDir dir;
    const fs::path pkg = dir.path() / "Start.vstudio";
    write_file(pkg / "journal.jsonl", "");
    auto host = StudioHost::open_or_create(pkg, "Start");
    ASSERT_TRUE(host.has_value()) << host.error().text();
    EXPECT_TRUE(fs::exists(pkg / "project.json"));
    EXPECT_EQ(host->data_dir, dir.path());
    EXPECT_EQ(host->package_dir, pkg);
    EXPECT_EQ(host->session.project().name, "Start");
    EXPECT_EQ(host->session.project().project_id.size(), 26u);
    EXPECT_NE(host->session.project().project_id, std::string(26, '0'));
    // Comparing the whole object pins the key set as well as the values, so a field added to the
    // report has to be added here too.
    EXPECT_EQ(host->open_recovery_json(), (json{{"noteworthy", false},
                                                {"checkpointMissing", false},
                                                {"replayedFromJournal", false},
                                                {"commandsRecovered", 0},
                                                {"tornTailDropped", 0},
                                                {"corruptLinesDropped", 0},
                                                {"quarantinedJournal", nullptr},
                                                {"checkpointAheadOfJournal", false}}));
}

TEST(Lifecycle, RecoveryReportOfATornJournal) {
    LifecycleDir dir;
    const fs::path pkg = dir.path() / "Torn.vstudio";
    {
        // The inner scope destroys this host before the journal is altered and reopened, so the
        // package is no longer held by the first host.
        auto host = StudioHost::create_at(pkg, "Torn");
        ASSERT_TRUE(host.has_value());
        ASSERT_TRUE(host->submit(app_actor(), "track.add", {{"trackId", "t1"}, {"name", "One"}}));
    }
    // Adds the start of an entry with neither closing quote nor newline, as a write cut short
    // would leave it. The stream closes at the end of the statement, before the open below.
    std::ofstream(pkg / "journal.jsonl", std::ios::app) << "{\"id\":\"half";
    auto host = StudioHost::open_package(pkg);
    ASSERT_TRUE(host.has_value()) << host.error().text();
    const json report = host->open_recovery_json();
    EXPECT_EQ(report["noteworthy"], true);
    EXPECT_EQ(report["tornTailDropped"], 1);
    // The complete track.add before the torn tail is still replayed; only the half line is
    // dropped.
    EXPECT_EQ(report["commandsRecovered"], 1);
    EXPECT_EQ(report.size(), 8u);
    EXPECT_NE(host->session.project().track("t1"), nullptr);
}

// One host object lives through the whole test while project.new and project.open swap the project
// inside it. What belongs to the project must change, and what belongs to the session, such as
// MIDI, must stay.
TEST(Lifecycle, NewOpenSaveThroughTheRouter) {
    LifecycleDir dir;
    auto made = StudioHost::create_at(dir.path() / "Home.vstudio", "Home");
    ASSERT_TRUE(made.has_value()) << made.error().text();
    StudioHost host = std::move(*made);
    auto log = std::make_shared<testing::Log>();
    host.midi = std::make_unique<testing::FakeMidi>(log);
    // Kept only to compare identity: the same address after a switch shows that the MIDI object
    // was carried over and not rebuilt.
    const MidiState* midi = host.midi.get();
    host.live = std::make_unique<testing::FakeLive>(log);

    ASSERT_TRUE(host.submit(app_actor(), "track.add", {{"trackId", "t1"}, {"name", "One"}}));
    auto saved = host.submit(app_actor(), "project.save", json::object());
    ASSERT_TRUE(saved.has_value()) << saved.error().text();
    // The sequence number counts the one track.add; saving does not raise it.
    EXPECT_EQ(*saved, (json{{"ok", true}, {"seq", 1}}));

    auto created = host.submit(app_actor(), "project.new", {{"name", "My Song.mix"}});
    ASSERT_TRUE(created.has_value()) << created.error().text();
    const fs::path song = dir.path() / "My_Song_mix.vstudio";
    EXPECT_EQ(*created, (json{{"ok", true}, {"package", song.string()}, {"seq", 0}}));
    // The project keeps the name as typed; only the folder name is sanitized.
    EXPECT_EQ(host.session.project().name, "My Song.mix");
    EXPECT_EQ(host.midi.get(), midi);   // MIDI survives the switch
    EXPECT_FALSE(host.live_running());  // the live link ended with the old host

    // The first "My_Song_mix" now has a project on disk, so the same request gets a numbered
    // folder and leaves the earlier package alone.
    auto again = host.submit(app_actor(), "project.new", {{"name", "My Song.mix"}});
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ((*again)["package"], (dir.path() / "My_Song_mix 2.vstudio").string());

    // A bare name is looked up in the data folder. The sequence number 1 and track t1 show that
    // the saved project came back, and that the switch away had released the package.
    auto opened = host.submit(app_actor(), "project.open", {{"path", "Home"}});
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    EXPECT_EQ(
        *opened,
        (json{{"ok", true}, {"package", (dir.path() / "Home.vstudio").string()}, {"seq", 1}}));
    EXPECT_NE(host.session.project().track("t1"), nullptr);
    EXPECT_EQ(host.midi.get(), midi);

    auto by_path = host.submit(app_actor(), "project.open", {{"path", song.string()}});
    ASSERT_TRUE(by_path.has_value()) << by_path.error().text();
    EXPECT_EQ(host.package_dir, song);

    // A failed open leaves the open project in place.
    auto missing = host.submit(app_actor(), "project.open", {{"path", "Nowhere"}});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(host.package_dir, song);
    EXPECT_EQ(host.midi.get(), midi);
}

TEST(Lifecycle, CreateRefusals) {
    LifecycleDir dir;
    write_file(dir.path() / "plain-file", "x");
    // A plain file stands where the parent folder should be, so the folder cannot be created and
    // the error is of kind Io.
    auto under_file = StudioHost::create_at(dir.path() / "plain-file" / "P.vstudio", "P");
    ASSERT_FALSE(under_file.has_value());
    EXPECT_EQ(under_file.error().kind(), StudioErrorKind::Io);

    const fs::path taken = dir.path() / "Taken.vstudio";
    // Any content in the journal blocks creation, even text that is no valid entry, so that an
    // existing history is never overwritten.
    write_file(taken / "journal.jsonl", "not empty\n");
    auto over_journal = StudioHost::create_at(taken, "Taken");
    ASSERT_FALSE(over_journal.has_value());
    EXPECT_EQ(over_journal.error().kind(), StudioErrorKind::Command);
    EXPECT_NE(over_journal.error().message().find("refusing to create a new project"),
              std::string::npos);
}

TEST(Lifecycle, OpenPathResolution) {
    StudioHost host(
        tc::Session::with_sink(default_project("M"), std::make_unique<tc::MemoryJournal>()));
    // With no data folder set, the text is used as the path unchanged, with no suffix and no
    // sanitizing.
    EXPECT_EQ(host.resolve_open_path("Demo"), fs::path("Demo"));
    host.data_dir = "/data";
    EXPECT_EQ(host.resolve_open_path("Demo"), fs::path("/data/Demo.vstudio"));
    // Only a bare name is sanitized and given the suffix. The relative path below keeps its space
    // and is just joined to the data folder, and an absolute path ignores the data folder.
    EXPECT_EQ(host.resolve_open_path("My Demo"), fs::path("/data/My_Demo.vstudio"));
    EXPECT_EQ(host.resolve_open_path("sub/Old Song.vstudio"),
              fs::path("/data/sub/Old Song.vstudio"));
    EXPECT_EQ(host.resolve_open_path("/abs/X y.vstudio"), fs::path("/abs/X y.vstudio"));
}

TEST(Lifecycle, SaveAndNewWithoutAPackage) {
    // A session over a memory journal has neither a package folder nor a data folder, which is the
    // state each of these errors depends on.
    StudioHost host(
        tc::Session::with_sink(default_project("M"), std::make_unique<tc::MemoryJournal>()));
    auto saved = host.submit(app_actor(), "project.save", json::object());
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().text(), "[not_initialized] no open package to save");
    auto made = host.submit(app_actor(), "project.new", {{"name", "X"}});
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error().text(), "[not_initialized] no data dir; initialize first");
    // There is still no data folder here, yet the answer is about the name: parameters are checked
    // before the host's state.
    auto unnamed = host.submit(app_actor(), "project.new", json::object());
    EXPECT_EQ(unnamed.error().text(), "[invalid_argument] missing string param 'name'");
}

// A package holding one good asset, one that cannot be decoded, and files
// whose names are not content hashes.
struct AssetPackage {
    // The order of members matters: pkg is initialized from dir, so dir must be declared first.
    // The folder is removed when the fixture is destroyed.
    LifecycleDir dir;
    fs::path pkg = dir.path() / "Assets.vstudio";
    std::string good = std::string(64, 'a');
    std::string bad = std::string(64, 'b');

    // The host is local to the constructor, so the package is released before a test opens it.
    // EXPECT is used because the ASSERT macros return a value-less return, which a constructor
    // does not allow.
    AssetPackage() {
        auto host = StudioHost::create_at(pkg, "Assets");
        EXPECT_TRUE(host.has_value());
        EXPECT_TRUE(host->submit(app_actor(), "track.add", {{"trackId", "t1"}, {"name", "One"}}));
        for (const auto& [clip, hash] : {std::pair{"c-good", good}, std::pair{"c-bad", bad}}) {
            // Both clips are placed before any audio file exists, and placing is expected to
            // succeed anyway; whether a clip is offline is settled at the next open. Wrapping
            // "c-good" in std::string makes the comparison below one of text, not of pointers. The
            // good clip covers ticks 0 to 960 and the bad one starts at 9600, so they don't
            // overlap.
            auto placed = host->submit(app_actor(), "clip.place",
                                       {{"clipId", clip},
                                        {"trackId", "t1"},
                                        {"assetHash", hash},
                                        {"startTicks", clip == std::string("c-good") ? 0 : 9600},
                                        {"lengthTicks", 960}});
            EXPECT_TRUE(placed.has_value()) << placed.error().text();
        }
        EXPECT_TRUE(host->save());
        write_file(pkg / "audio" / (good + ".wav"), pcm_wav(4800));
        write_file(pkg / "audio" / (bad + ".wav"), "RIFF this is not audio");
        write_file(pkg / "audio" / "notes.txt", "hello");
        // This file and the next two hold audio that decodes, so only their names can keep them
        // out: one is too short, one is in upper case, and one has 64 characters but ends in "g",
        // which is no hex digit.
        write_file(pkg / "audio" / "abc.wav", pcm_wav(10));
        write_file(pkg / "audio" / (std::string(64, 'A') + ".wav"), pcm_wav(10));
        write_file(pkg / "audio" / (std::string(63, 'a') + "g.wav"), pcm_wav(10));
    }
};

TEST(Lifecycle, UndecodableAssetLeavesItsClipOffline) {
    AssetPackage fixture;
    auto host = StudioHost::open_package(fixture.pkg);
    ASSERT_TRUE(host.has_value()) << host.error().text();
    // One entry out of six files: the undecodable one is skipped without failing the open, and the
    // misnamed ones are not taken in.
    ASSERT_EQ(host->asset_cache.size(), 1u);
    const auto& buf = host->asset_cache.at(fixture.good);
    EXPECT_EQ(buf->frame_count(), 4800u);
    EXPECT_EQ(buf->source, (fixture.pkg / "audio" / (fixture.good + ".wav")).string());
    EXPECT_FALSE(host->session.project().clip("c-good")->offline);
    EXPECT_TRUE(host->session.project().clip("c-bad")->offline);
}

// Without the audio folder the open still succeeds, and even the clip whose asset was good goes
// offline.
TEST(Lifecycle, MissingAudioFolderOpensEmpty) {
    AssetPackage fixture;
    fs::remove_all(fixture.pkg / "audio");
    auto host = StudioHost::open_package(fixture.pkg);
    ASSERT_TRUE(host.has_value()) << host.error().text();
    EXPECT_TRUE(host->asset_cache.empty());
    EXPECT_TRUE(host->session.project().clip("c-good")->offline);
}

// The host lock is free while a package's audio decodes, and the new project
// is in place once the open returns.
TEST(HostCellOpen, DecodesOutsideTheLock) {
    AssetPackage fixture;
    auto home = StudioHost::create_at(fixture.dir.path() / "Home.vstudio", "Home");
    ASSERT_TRUE(home.has_value());
    // The loader needs the cell and the cell needs the loader, so the loader captures this pointer
    // by reference and it is filled in once the cell exists. No open may run before that.
    HostCell* cell_ptr = nullptr;
    std::atomic<int> decoded{0};
    std::atomic<int> lock_free{0};
    const AssetLoader inner = default_asset_loader();
    AssetLoader probing = [&](const fs::path& path, std::uint32_t rate) {
        ++decoded;
        // This must be a try, not a wait: the loader runs during the submit, and waiting for a
        // lock that the submit itself held would hang the test where it should fail.
        if (cell_ptr->try_with_host([](StudioHost&) {})) ++lock_free;
        return inner(path, rate);
    };
    HostCell cell(std::move(*home), probing);
    cell_ptr = &cell;
    auto opened = cell.submit(app_actor(), "project.open", {{"path", "Assets"}});
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    // The loader was asked for both hash-named files, the undecodable one included, and not for
    // the misnamed ones. The lock had to be free on both calls.
    EXPECT_EQ(decoded.load(), 2);
    EXPECT_EQ(lock_free.load(), 2);
    cell.with_host([&](StudioHost& host) {
        EXPECT_EQ(host.package_dir, fixture.pkg);
        EXPECT_EQ(host.asset_cache.size(), 1u);
        EXPECT_TRUE(host.session.project().clip("c-bad")->offline);
    });
}

}  // namespace
}  // namespace velkor::agent_surface

namespace velkor::agent_surface {
namespace {

// A switch to another data folder while the package decodes: the name now
// leads elsewhere, so the decoded package is not put in place.
TEST(HostCellOpen, RechecksTheNameAfterRelocking) {
    AssetPackage fixture;
    LifecycleDir elsewhere;
    auto home = StudioHost::create_at(fixture.dir.path() / "Home.vstudio", "Home");
    ASSERT_TRUE(home.has_value());
    HostCell* cell_ptr = nullptr;
    bool switched = false;
    const AssetLoader inner = default_asset_loader();
    AssetLoader switching = [&](const fs::path& path, std::uint32_t rate) {
        // The loader runs once per asset, so the flag limits the switch to the first call;
        // otherwise the second would try to create Else.vstudio again.
        if (!switched) {
            switched = true;
            EXPECT_TRUE(cell_ptr->try_with_host([&](StudioHost& host) {
                auto other = StudioHost::create_at(elsewhere.path() / "Else.vstudio", "Else");
                // ASSERT returns from this lambda only, not from the test, and needs the lambda to
                // return void.
                ASSERT_TRUE(other.has_value());
                // Changes the data folder mid-open. "Assets" led to the fixture's package at the
                // start, but now resolves to a path under elsewhere, where no such package exists.
                host.replace_with(std::move(*other));
            }));
        }
        return inner(path, rate);
    };
    HostCell cell(std::move(*home), switching);
    cell_ptr = &cell;
    auto opened = cell.submit(app_actor(), "project.open", {{"path", "Assets"}});
    ASSERT_FALSE(opened.has_value());  // there is no "Assets" in the new data folder
    cell.with_host(
        [&](StudioHost& host) { EXPECT_EQ(host.package_dir, elsewhere.path() / "Else.vstudio"); });
    // The package decoded first was let go: it opens again at once.
    auto again = cell.submit(app_actor(), "project.open", {{"path", fixture.pkg.string()}});
    ASSERT_TRUE(again.has_value()) << again.error().text();
}

}  // namespace
}  // namespace velkor::agent_surface

namespace velkor::agent_surface {
namespace {

// Assets are decoded at the rate they will play at: a buffer labelled with
// one rate and played at another would change speed and pitch.
TEST(Lifecycle, AssetsAreDecodedAtTheProjectRate) {
    AssetPackage fixture;
    for (const std::uint32_t rate : {48000u, 44100u, 96000u}) {
        SCOPED_TRACE(rate);
        const AssetCache cache = load_assets(fixture.pkg, default_asset_loader(), rate);
        ASSERT_EQ(cache.size(), 1u);
        const auto& buf = cache.at(fixture.good);
        EXPECT_EQ(buf->sample_rate, rate);
        // 4,800 frames at 48 kHz last 0.1 s at any rate.
        EXPECT_NEAR(static_cast<double>(buf->frame_count()), rate / 10.0, 2.0);
    }
}

// Opening the package that is already open answers with the project as it
// stands instead of refusing over the package's own lock.
TEST(Lifecycle, ReopeningTheOpenPackageKeepsIt) {
    AssetPackage fixture;
    auto host = StudioHost::open_package(fixture.pkg);
    ASSERT_TRUE(host.has_value()) << host.error().text();
    // The rename follows the open and no project.save comes after it, so the name and sequence
    // number below show whether the open session was kept.
    ASSERT_TRUE(host->submit(app_actor(), "track.rename", {{"trackId", "t1"}, {"name", "Kept"}}));
    const auto seq = host->session.seq();
    auto again = host->submit(app_actor(), "project.open", {{"path", fixture.pkg.string()}});
    ASSERT_TRUE(again.has_value()) << again.error().text();
    EXPECT_EQ(host->session.seq(), seq);
    EXPECT_EQ(host->session.project().track("t1")->name, "Kept");

    // Repeats the check through HostCell, because its submit decodes outside the lock and so must
    // recognise the already open package on its own path.
    HostCell cell(std::move(*host));
    auto through_cell = cell.submit(app_actor(), "project.open", {{"path", fixture.pkg.string()}});
    ASSERT_TRUE(through_cell.has_value()) << through_cell.error().text();
    cell.with_host(
        [&](StudioHost& h) { EXPECT_EQ(h.session.project().track("t1")->name, "Kept"); });
}

}  // namespace
}  // namespace velkor::agent_surface
