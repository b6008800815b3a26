/*
 * Tests importing a folder of audio files as stems, from the folder scan to the clips, tracks and
 * journal entry it leaves behind. Each test writes real WAV or FLAC files into a temporary folder,
 * and the import tests run against a host with a package on disk. They check the reply, the
 * session and the stored audio together, because a refused import must leave all of these as they
 * were.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "deliver_fixture.hpp"
#include "velkor/agent_surface/host/stems.hpp"
#include "velkor/render/wav.hpp"

namespace velkor::agent_surface {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::add_track;
using testing::sine;
using testing::TempDir;

// 9600 frames at 48000 Hz make a tone of 0.2 seconds. The function returns void because the ASSERT
// macros can only be used in such functions; a failure leaves this helper, not the calling test.
void stems_tone(const fs::path& path, std::size_t frames = 9600) {
    ASSERT_TRUE(render::write_wav_f32(path, sine(frames, 0.3f), 48000).has_value());
}

// A FLAC stem made with sox from a WAV.
void flac(const fs::path& path) {
    // The temporary WAV lies in the stem folder itself and must be removed afterwards, or the scan
    // would list it as one more stem.
    const fs::path wav = path.parent_path() / "src.tmp.wav";
    stems_tone(wav);
    const std::string cmd = "sox '" + wav.string() + "' '" + path.string() + "' 2>/dev/null";
    // Needs the sox program on the machine; it picks the output format from the file's extension.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    fs::remove(wav);
}

StudioHost stems_package_host(const fs::path& dir) {
    auto host = StudioHost::create_at(dir / "Song.vstudio", "Song");
    // EXPECT is used because ASSERT cannot appear in a function that returns a value.
    EXPECT_TRUE(host.has_value()) << host.error().text();
    return std::move(*host);
}

TEST(StemImport, ScanKeepsSupportedFilesInByteOrder) {
    TempDir dir;
    const fs::path stems = dir.path / "stems";
    // A folder with a supported extension. It must not be listed, and neither must deeper.wav
    // inside it, since the scan stays at the top level.
    fs::create_directories(stems / "sub.wav");
    stems_tone(stems / "vocals.WAV");
    flac(stems / "drums.flac");
    // This name and the next differ only in case, so the test needs a file system that tells them
    // apart.
    stems_tone(stems / "Bass.wav");
    stems_tone(stems / "bass.wav");
    std::ofstream(stems / "notes.txt") << "x";
    // To std::filesystem a name that is only ".wav" has no extension, so the file is skipped
    // despite its look.
    std::ofstream(stems / ".wav") << "x";
    std::ofstream(stems / "readme") << "x";
    stems_tone(stems / "sub.wav" / "deeper.wav");
    auto got = scan_stem_dir(stems, stems.string());
    ASSERT_TRUE(got.has_value()) << got.error().text();
    std::vector<std::string> names;
    for (const auto& s : *got)
        names.push_back(s.name);
    // Byte order puts capital letters first: "Bass" comes before "bass" because B is 0x42 and b is
    // 0x62. Names lose their extension, and the upper-case .WAV is accepted.
    EXPECT_EQ(names, (std::vector<std::string>{"Bass", "bass", "drums", "vocals"}));

    fs::create_directories(dir.path / "empty");
    std::ofstream(dir.path / "empty" / ".wav") << "x";
    auto none = scan_stem_dir(dir.path / "empty", "empty");
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().message(), "stem directory contains no supported audio files");
    auto missing = scan_stem_dir(dir.path / "gone", "gone");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind(), StudioErrorKind::Io);
    // Only the beginning is compared, because the reason that follows it can differ between
    // systems. The folder is named as in the second argument, not by its full path.
    EXPECT_TRUE(missing.error().message().starts_with("read stem directory gone: "));
}

TEST(StemImport, TwoStemsFirstOnTargetThenANewTrack) {
    TempDir dir;
    StudioHost host = stems_package_host(dir.path);
    add_track(host, "t1");
    const fs::path stems = dir.path / "stems";
    fs::create_directories(stems / "folder");
    stems_tone(stems / "vocals.WAV");
    flac(stems / "drums.flac");
    std::ofstream(stems / "notes.txt") << "x";
    // The group name is a number, not text, so the default "Imported stems" is used. The folder
    // and the text file are passed over, which leaves a count of 2.
    auto got = import_stems_params(host, PathCaller::person(),
                                   {{"sourceDir", stems.string()},
                                    {"targetTrackId", "t1"},
                                    {"startTicks", 1000},
                                    {"groupName", 5}});
    ASSERT_TRUE(got.has_value()) << got.error().text();
    EXPECT_EQ((*got)["count"], 2);
    EXPECT_EQ((*got)["groupName"], "Imported stems");
    const json& tracks = (*got)["tracks"];
    EXPECT_EQ(tracks[0]["trackId"], "t1");
    // "drums" sorts before "vocals", so it goes on the target track, which keeps its own name. The
    // second stem gets a new track named after its file.
    EXPECT_EQ(tracks[0]["name"], "t1");
    EXPECT_EQ(tracks[0]["created"], false);
    EXPECT_EQ(tracks[1]["name"], "vocals");
    EXPECT_EQ(tracks[1]["created"], true);
    EXPECT_TRUE(std::string(tracks[1]["trackId"]).starts_with("stem_"));
    // The id ends in the stem's zero-based place in the sorted list; the part in the middle is not
    // checked.
    EXPECT_TRUE(std::string(tracks[1]["trackId"]).ends_with("_1"));
    for (const auto& s : (*got)["stems"])
        EXPECT_EQ(s["startTicks"], 0);
    const auto& project = host.session.project();
    ASSERT_EQ(project.tracks.size(), 2u);
    EXPECT_EQ(project.tracks[1].name, "vocals");
    EXPECT_EQ(project.track("t1")->clips.size(), 1u);
    // The record keeps the start as asked; the undo names the first new track.
    const auto& entries = host.session.entries();
    // The import writes several entries, so the record is looked up by name instead of by
    // position.
    auto record =
        std::ranges::find_if(entries, [](const auto& e) { return e.name == "import.stems"; });
    ASSERT_NE(record, entries.end());
    EXPECT_EQ(record->params["startTicks"], 1000);
    ASSERT_TRUE(record->inverse.has_value());
    EXPECT_EQ(record->inverse->name, "track.remove");
    EXPECT_EQ(record->inverse->params["trackId"], tracks[1]["trackId"]);
    EXPECT_FALSE(host.session.open_txn().has_value());
}

// One stem creates no track, so its undo must not be the removal of the
// user's own target track: it takes back only the clip the import placed.
TEST(StemImport, SingleStemUndoRemovesOnlyTheImportedClip) {
    TempDir dir;
    StudioHost host = stems_package_host(dir.path);
    add_track(host, "t1");
    const fs::path stems = dir.path / "stems";
    fs::create_directories(stems);
    stems_tone(stems / "only.wav");
    auto got = import_stems_params(host, PathCaller::person(),
                                   {{"sourceDir", stems.string()}, {"targetTrackId", "t1"}});
    ASSERT_TRUE(got.has_value()) << got.error().text();
    EXPECT_EQ((*got)["tracks"].size(), 1u);
    EXPECT_EQ((*got)["tracks"][0]["created"], false);
    const auto& entries = host.session.entries();
    auto record =
        std::ranges::find_if(entries, [](const auto& e) { return e.name == "import.stems"; });
    ASSERT_NE(record, entries.end());
    ASSERT_TRUE(record->inverse.has_value());
    EXPECT_EQ(record->inverse->name, "clip.remove");
    // The undo must name the clip this import placed, so that any other clips on the target track
    // stay.
    EXPECT_EQ(record->inverse->params["clipId"], (*got)["stems"][0]["clipId"]);
    EXPECT_EQ(host.session.project().tracks.size(), 1u);
}

TEST(StemImport, FailuresRollEverythingBack) {
    TempDir dir;
    StudioHost host = stems_package_host(dir.path);
    add_track(host, "t1");
    const fs::path four = dir.path / "four";
    fs::create_directories(four);
    stems_tone(four / "a.wav");
    stems_tone(four / "b.wav", 4800);
    // The extension passes the scan, but the content cannot be decoded. The failure comes at the
    // third of four files, after two good ones, which is where a partial import would show. File b
    // is half as long as a, so the two differ in content.
    std::ofstream(four / "c.wav") << "not audio";
    stems_tone(four / "d.wav");
    // This is a copy, not a reference, so it keeps the earlier state for the comparisons below.
    const auto tracks_before = host.session.project().tracks;

    auto bad = import_stems_params(host, PathCaller::person(),
                                   {{"sourceDir", four.string()}, {"targetTrackId", "t1"}});
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().kind(), StudioErrorKind::Audio);
    EXPECT_EQ(host.session.project().tracks, tracks_before);
    std::size_t assets = 0;
    for (const auto& e : fs::directory_iterator(*host.package_dir / "audio")) {
        (void)e;
        ++assets;
    }
    EXPECT_EQ(assets, 0u);  // a and b decoded, but nothing is stored once c fails
    auto asset_count = [&] {
        return std::distance(fs::directory_iterator(*host.package_dir / "audio"),
                             fs::directory_iterator());
    };

    // Refused on its parameters: no stem is read or stored.
    fs::remove(four / "c.wav");
    // With c.wav gone the rest of the folder can be imported, so the unknown track is the only
    // reason left for a refusal.
    const auto loaded = host.asset_cache.size();
    const auto seq_before_unknown = host.session.seq();
    auto unknown = import_stems_params(
        host, PathCaller::person(),
        {{"sourceDir", (dir.path / "four").string()}, {"targetTrackId", "nope"}});
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().code(), "unknown_track");
    EXPECT_EQ(host.session.project().tracks, tracks_before);
    EXPECT_EQ(asset_count(), 0);
    EXPECT_EQ(host.asset_cache.size(), loaded);
    EXPECT_EQ(host.session.seq(), seq_before_unknown);

    // The target already has a clip where the first stem would go: refused
    // before the transaction opens, so nothing is made or journaled.
    auto first = import_stems_params(host, PathCaller::person(),
                                     {{"sourceDir", four.string()}, {"targetTrackId", "t1"}});
    // The same folder now succeeds, which puts a clip on t1 and sets up the clash for the second
    // call.
    ASSERT_TRUE(first.has_value()) << first.error().text();
    const auto tracks_after_first = host.session.project().tracks;
    const auto seq = host.session.seq();
    auto second = import_stems_params(host, PathCaller::person(),
                                      {{"sourceDir", four.string()}, {"targetTrackId", "t1"}});
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().kind(), StudioErrorKind::Command);
    EXPECT_EQ(host.session.project().tracks, tracks_after_first);
    // Equal tracks could also result from a rollback. The unchanged seq shows that no entry was
    // written at all.
    EXPECT_EQ(host.session.seq(), seq);
    EXPECT_FALSE(host.session.open_txn().has_value());
}

}  // namespace
}  // namespace velkor::agent_surface
