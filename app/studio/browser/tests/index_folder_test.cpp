// The index file's bytes, merge, matcher and refresh; the folder's scan.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "test_support.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/studio/browser/sounds_index.hpp"
#include "velkor/studio/browser/sounds_vault.hpp"

namespace velkor::studio::browser {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

// Ten o'clock UTC on the given day of December 2026; tm_mon counts from 0, so 11 is December.
// timegm reads the fields as UTC, which keeps the expected texts independent of the machine's time
// zone.
Clock::time_point moment(int day) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = day;
    t.tm_hour = 10;
    return Clock::from_time_t(timegm(&t));
}

// The defaults describe a free loop with no file name, tempo or key. The title is made from the
// sku, so a test can tell from a title which asset was matched.
StudioSoundsCatalogAsset asset(std::string id, std::string sku,
                               std::optional<std::string> fileName = {},
                               StudioSoundKind kind = StudioSoundKind::loop,
                               std::optional<double> bpm = {},
                               std::optional<std::string> key = {}) {
    StudioSoundsCatalogAsset a;
    a.id = std::move(id);
    // Copied and not moved, because the title on the next line still reads it.
    a.sku = sku;
    a.title = sku + " title";
    a.kind = kind;
    a.bpm = bpm;
    a.key = std::move(key);
    a.isFree = true;
    a.fileName = std::move(fileName);
    return a;
}

StudioSoundsCatalogPack pack(std::string slug, std::string title,
                             std::vector<StudioSoundsCatalogAsset> assets) {
    StudioSoundsCatalogPack p;
    // Has to come before the next line, which moves slug away.
    p.id = slug + "-id";
    p.slug = std::move(slug);
    p.title = std::move(title);
    p.assets = std::move(assets);
    // Counted in the pack, since the parameter has been moved from by now.
    p.assetCount = (long long)p.assets.size();
    return p;
}

// Pins the exact bytes: sorted names at each level, absent fields left out, slashes escaped, whole
// tempos without a decimal point, and é written as it is. Capitals sort before small letters, so
// Drums comes first although it was added second.
TEST(SoundsIndex, GoldenBytes) {
    StudioSoundsIndex index;
    index.generated = iso_moment(moment(17));
    index.entries["acid-loops/AL_Bass_01.wav"] = {"loop", 120, "A min", "Acid Loops",
                                                  "Bass \"01\""};
    index.entries["Drums/Kick.wav"] = {"one_shot", std::nullopt, std::nullopt, "Drums",
                                       std::nullopt};
    index.entries["keys/Pad é.wav"] = {std::nullopt, 92.5, std::nullopt, std::nullopt, "Pad"};
    const std::string golden =
        R"({"entries":{"Drums\/Kick.wav":{"kind":"one_shot","pack":"Drums"},)"
        R"("acid-loops\/AL_Bass_01.wav":{"bpm":120,"key":"A min","kind":"loop","pack":"Acid Loops","title":"Bass \"01\""},)"
        R"("keys\/Pad é.wav":{"bpm":92.5,"title":"Pad"}},"generated":"2026-12-17T10:00:00Z","version":1})";
    EXPECT_EQ(encode_index(index), golden);
    EXPECT_EQ(decode_index(golden), index);
    // Both forms of the slash read alike.
    auto plain = decode_index(R"({"version":1,"entries":{"a/b.wav":{"bpm":null,"kind":"drum"}}})");
    ASSERT_TRUE(plain);
    // A null tempo reads the same as an absent one.
    EXPECT_EQ(plain->entries.at("a/b.wav"), (StudioSoundsIndexEntry{"drum", {}, {}, {}, {}}));
    // Empty text, cut-off text, another version, no version, no entries, and a version of the
    // wrong type are each refused as a whole, not read in part.
    for (const char* damaged : {"", "{", R"({"version":2,"entries":{}})", R"({"entries":{}})",
                                R"({"version":1})", R"({"version":"1","entries":{}})"})
        EXPECT_FALSE(decode_index(damaged)) << damaged;
}

// Each merge works on the file that the one before left behind, so the steps cannot be reordered.
TEST(SoundsIndex, MergeRules) {
    TempDir dir;
    // Neither of these two folders exists yet, so merge has to create both.
    const fs::path vault = dir.path() / "new/Velkor Sounds";
    StudioSoundsIndexEntries first{{"d/a.wav", {"loop", 100, "C min", "D", "A"}},
                                   {"d/b.wav", {"stem", {}, {}, {}, {}}}};
    auto made = StudioSoundsIndexExporter::merge(first, vault, moment(17));
    ASSERT_TRUE(made);
    EXPECT_EQ(read_index(vault), *made);
    EXPECT_EQ(made->entries, first);
    // A fresh entry replaces the old whole: its key goes.
    auto second = StudioSoundsIndexExporter::merge({{"d/a.wav", {"loop", 101, {}, {}, {}}}}, vault,
                                                   moment(18));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->entries.at("d/a.wav").key, std::nullopt);
    // d/b.wav was not among the fresh entries and has to survive the merge: replacing goes by
    // entry, not by file.
    EXPECT_EQ(second->entries.size(), 2u);
    // Nothing fresh still rewrites with a new moment.
    auto third = StudioSoundsIndexExporter::merge({}, vault, moment(19));
    EXPECT_EQ(third->entries, second->entries);
    EXPECT_EQ(third->generated, "2026-12-19T10:00:00Z");
    // Another version is replaced by the fresh entries alone.
    write_file(vault / kIndexFileName, R"({"version":2,"entries":{"old.wav":{}}})");
    // An entry without a single field is still worth a key in the index.
    auto fourth = StudioSoundsIndexExporter::merge({{"n.wav", {}}}, vault, moment(20));
    EXPECT_EQ(fourth->entries.size(), 1u);
    EXPECT_TRUE(fourth->entries.contains("n.wav"));
}

TEST(SoundsIndex, MergeThatCannotWriteKeepsTheOldFile) {
    TempDir dir;
    // A plain file in the folder's place makes the write fail for any user, which permission bits
    // would not do for root.
    write_file(dir.path() / "blocked", "a file where the folder should be");
    auto r = StudioSoundsIndexExporter::merge({{"a.wav", {}}}, dir.path() / "blocked", moment(1));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().what, StudioSoundsError::Case::fileSystem);
    EXPECT_EQ(read_file(dir.path() / "blocked"), "a file where the folder should be");
}

TEST(SoundsIndex, EntriesForAPack) {
    // The keys come from slug and sku with .wav added, so "whatever.aif" leaves no trace. The two
    // assets with the sku AL_Hat fall on the same key, which is why three assets give two entries.
    auto p = pack("acid-loops", "Acid Loops",
                  {asset("1", "AL_Bass_01", "whatever.aif", StudioSoundKind::loop, 120, "A min"),
                   asset("2", "AL_Hat"), asset("3", "AL_Hat")});
    auto all = StudioSoundsIndexExporter::entries(p, std::nullopt);
    EXPECT_EQ(all.size(), 2u);
    EXPECT_EQ(all.at("acid-loops/AL_Bass_01.wav"),
              (StudioSoundsIndexEntry{"loop", 120, "A min", "Acid Loops", "AL_Bass_01 title"}));
    // No set at all means no restriction, while an empty set lets nothing through; the two must
    // not be confused.
    EXPECT_TRUE(StudioSoundsIndexExporter::entries(p, std::set<std::string>{}).empty());
    EXPECT_EQ(StudioSoundsIndexExporter::entries(p, std::set<std::string>{"acid-loops/AL_Hat.wav"})
                  .size(),
              1u);
}

TEST(SoundsIndex, MatcherRefusesNamesClaimedTwice) {
    auto p = pack("Drums", "Drums",
                  {asset("1", "K1", "Kick.wav"), asset("2", "K2", "kick.WAV"),
                   asset("3", "pad.soft"), asset("4", "Snare", "Snare.wav")});
    // Names are compared without case and extension, and an asset claims both its file name and
    // its sku. Two assets claim "kick", so neither gets it, but they can still be found as k1 and
    // k2. The sku pad.soft loses its last part like a file name and claims "pad".
    auto lookup = StudioSoundsBasenameMatcher::lookup(p);
    EXPECT_EQ(lookup.ambiguousBasenames, (std::set<std::string>{"kick"}));
    EXPECT_TRUE(lookup.assetsByBasename.contains("k1"));
    EXPECT_TRUE(lookup.assetsByBasename.contains("k2"));
    EXPECT_TRUE(lookup.assetsByBasename.contains("pad"));
    // Here sku and file name give the same basename. One asset claiming a name twice does not make
    // it ambiguous.
    EXPECT_EQ(lookup.assetsByBasename.at("snare").id, "4");
    StudioSoundsIndexReport report;
    // The four paths take one route each: a name claimed twice, a sku with another extension, a
    // match inside a subfolder, and a name that nobody claims.
    auto entries = StudioSoundsIndexExporter::entriesByBasename(
        p, {"Drums/KICK.wav", "Drums/k1.aif", "Drums/Sub/PAD.wav", "Drums/hat.wav"}, report);
    EXPECT_EQ(report.refused, (std::vector<std::string>{"Drums/KICK.wav"}));
    EXPECT_EQ(report.unmatched, (std::vector<std::string>{"Drums/hat.wav"}));
    EXPECT_EQ(report.matched, 2);
    EXPECT_EQ(entries.at("Drums/Sub/PAD.wav").title, "pad.soft title");
}

TEST(SoundsIndex, RefreshReadsEachFolderOnce) {
    TempDir dir;
    std::vector<std::string> reads;
    auto reader = [&](const std::string& slug) -> SoundsResult<StudioSoundsCatalogPack> {
        // Keeps the order and number of the calls. Drums has two files but may be asked for once,
        // and c.wav, which lies in no folder, may cause no call.
        reads.push_back(slug);
        if (slug == "Drums") return pack("Drums", "Drum Kit", {asset("1", "a"), asset("2", "b")});
        return std::unexpected(StudioSoundsError::http(404));
    };
    auto r = StudioSoundsIndexExporter::refresh(
        dir.path(), {"Drums/a.wav", "Drums/Sub/b.wav", "c.wav", "Zed/z.wav"}, reader, moment(3));
    ASSERT_TRUE(r);
    EXPECT_EQ(reads, (std::vector<std::string>{"Drums", "Zed"}));
    // Zed was asked for too, but its 404 keeps it out of this count.
    EXPECT_EQ(r->packsConsulted, 1);
    EXPECT_EQ(r->entriesWritten, 2);
    // The list is sorted by bytes, where "Z" comes before "c"; the input had them the other way
    // round.
    EXPECT_EQ(r->report.unmatched, (std::vector<std::string>{"Zed/z.wav", "c.wav"}));
    EXPECT_EQ(r->report.foldersNotInCatalogue, (std::vector<std::string>{"Zed"}));
    // The key keeps the subfolder from the disk, while the pack's name comes from the catalogue:
    // "Drum Kit", not "Drums".
    EXPECT_EQ(read_index(dir.path())->entries.at("Drums/Sub/b.wav").pack, "Drum Kit");
}

TEST(SoundsIndex, RefreshWhoseFoldersAllFailWritesNothing) {
    TempDir dir;
    auto reader = [](const std::string&) -> SoundsResult<StudioSoundsCatalogPack> {
        // A cancelled error from the reader is handled like any other failed folder, so refresh as
        // a whole still succeeds. Only the cancel object of the next test makes it fail.
        return std::unexpected(StudioSoundsError::cancelled());
    };
    auto r = StudioSoundsIndexExporter::refresh(dir.path(), {"B/x.wav", "A/y.wav", "A/z.wav"},
                                                reader, moment(3));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->entriesWritten, 0);
    EXPECT_EQ(r->report.foldersNotInCatalogue, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(r->report.unmatched, (std::vector<std::string>{"A/y.wav", "A/z.wav", "B/x.wav"}));
    // With no entry found, no file is made. This differs from a merge of nothing, which does
    // rewrite the index.
    EXPECT_FALSE(fs::exists(dir.path() / kIndexFileName));
}

TEST(SoundsIndex, RefreshCancelledBetweenFoldersWritesNothing) {
    TempDir dir;
    StudioSoundsCancel cancel;
    auto reader = [&](const std::string& slug) -> SoundsResult<StudioSoundsCatalogPack> {
        // Cancels during the first folder's read, yet hands back a good pack. What was already
        // gathered must not reach the disk either.
        cancel.cancel();
        return pack(slug, slug, {asset("1", "x")});
    };
    auto r = StudioSoundsIndexExporter::refresh(dir.path(), {"A/x.wav", "B/x.wav"}, reader,
                                                moment(3), &cancel);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), StudioSoundsError::cancelled());
    EXPECT_FALSE(fs::exists(dir.path() / kIndexFileName));
}

TEST(SoundsIndex, ReportSummaries) {
    // The last sentence of a summary names the host, so it is fixed here and not left to the
    // default.
    StudioSoundsEndpoint::set_base(QUrl("https://sounds.example.test"));
    StudioSoundsIndexReport r;
    EXPECT_EQ(r.summary(), "No sounds to look up.");
    // The total is the sum of the three groups: 3 matched + 1 unmatched + 1 refused = 5.
    r.matched = 3;
    r.unmatched = {"u"};
    r.refused = {"r"};
    EXPECT_EQ(r.summary(),
              "3 of 5 sounds matched, 1 not in the catalogue, 1 skipped because the catalogue "
              "names it twice.");
    r = {};
    r.matched = 1;
    EXPECT_EQ(r.summary(), "1 of 1 sound matched.");
    r = {};
    r.unmatched = {"u"};
    EXPECT_EQ(r.summary(), "The catalogue knows nothing about that sound.");
    r.unmatched = {"a", "b", "c"};
    // When nothing matched, refused sounds count as unknown along with the rest: 3 + 2 = 5.
    r.refused = {"d", "e"};
    // Folders are named in sorted order, two at most, and the others only counted: Alpha and Beta,
    // then 2 more for Mid and Zed.
    r.foldersNotInCatalogue = {"Zed", "Alpha", "Mid", "Beta"};
    EXPECT_EQ(r.summary(),
              "The catalogue knows nothing about those 5 sounds. No pack called Alpha, Beta and 2 "
              "more on "
              "sounds.example.test.");
    r = {};
    r.matched = 2;
    r.refused = {"a", "b"};
    r.foldersNotInCatalogue = {"Only"};
    EXPECT_EQ(
        r.summary(),
        "2 of 4 sounds matched, 2 skipped because the catalogue names them twice. No pack called "
        "Only on sounds.example.test.");
}

// Keeps the order of the scan, so comparing the result checks the sorting as well.
std::vector<std::string> ids_of(const StudioVaultScanResult& r) {
    std::vector<std::string> out;
    for (const auto& a : r.assets)
        out.push_back(a.id);
    return out;
}

TEST(SoundsFolder, FourFileFixture) {
    TempDir dir;
    // One byte is enough content, because the scan goes by names and does not open the audio.
    write_file(dir.path() / "Drums/Kick 01.wav", "x");
    write_file(dir.path() / "Drums/Loops/Beat 120bpm.aif", "x");
    write_file(dir.path() / "notes.txt", "x");
    // A proper audio name, left out only because its top folder begins with a dot.
    write_file(dir.path() / ".velkor-quarantine/Drums/Bad.wav", "x");
    auto r = StudioVaultScanner::scan(dir.path(), 60000);
    EXPECT_FALSE(r.rootMissing);
    EXPECT_TRUE(r.ranOnMainThread);  // called from the test's main thread
    ASSERT_EQ(ids_of(r),
              (std::vector<std::string>{"Drums/Kick 01.wav", "Drums/Loops/Beat 120bpm.aif"}));
    const auto& kick = r.assets[0];
    EXPECT_EQ(kick.pack, "Drums");
    EXPECT_EQ(kick.name, "Kick 01");
    EXPECT_EQ(kick.kind, StudioSoundKind::unknown);
    EXPECT_EQ(kick.bpm, std::nullopt);
    EXPECT_EQ(kick.metadata, StudioSoundMetadataSource::absent);
    EXPECT_EQ(kick.path, (dir.path() / "Drums/Kick 01.wav").string());
    // The pack is the first folder alone, not "Drums/Loops".
    EXPECT_EQ(r.assets[1].pack, "Drums");
    EXPECT_EQ(r.assets[1].bpm, 120);
    EXPECT_EQ(r.assets[1].metadata, StudioSoundMetadataSource::filename);
    EXPECT_EQ(r.indexed, 0);
}

TEST(SoundsFolder, LabelsFromTheIndexAndOrder) {
    TempDir dir;
    for (const char* f : {"Loop 10.wav", "Loop 2.wav", "KICK.WAV", "k/Pad Am.wav",
                          "k/Tempo 90bpm Am.wav", "lnk/x.wav"})
        write_file(dir.path() / f, "x");
    // The link points at a real sound and has an audio name; it has to be missing from the ids
    // below.
    fs::create_symlink(dir.path() / "k/Pad Am.wav", dir.path() / "k/link.wav");
    const std::string nfd = "Cafe\xCC\x81.wav";  // e + combining acute
    const std::string nfc = "Caf\xC3\xA9.wav";   // é
    write_file(dir.path() / "k" / nfd, "x");
    StudioSoundsIndex index;
    index.entries["k/Pad Am.wav"] = {"loop", 100, std::nullopt, "Keys Pack", std::nullopt};
    // The empty pack counts as none, so the folder "k" steps in. Tempo and key are both absent, so
    // both are read from the file name.
    index.entries["k/Tempo 90bpm Am.wav"] = {"stem", std::nullopt, std::nullopt, "", "Named"};
    index.entries["k/" + nfc] = {"one_shot", std::nullopt, "C maj", std::nullopt, std::nullopt};
    index.entries["KICK.WAV"] = {"one_shot", std::nullopt, std::nullopt, "Root Pack", std::nullopt};
    ASSERT_TRUE(StudioSoundsIndexExporter::write(index, dir.path()));
    auto r = StudioVaultScanner::scan(dir.path(), 100);
    // Case is ignored, so KICK.WAV stands between the small-letter folders k and lnk, and numbers
    // count by value, so 2 comes before 10.
    EXPECT_EQ(ids_of(r),
              (std::vector<std::string>{"k/" + nfd, "k/Pad Am.wav", "k/Tempo 90bpm Am.wav",
                                        "KICK.WAV", "lnk/x.wav", "Loop 2.wav", "Loop 10.wav"}));
    // Two files in k match by their plain names, the accented one through its composed form, and
    // KICK.WAV in the root: four in all.
    EXPECT_EQ(r.indexed, 4);
    // Returns a copy and does not test for a miss, so the id has to be one that the scan returned.
    const auto find = [&](const std::string& id) {
        return *std::find_if(r.assets.begin(), r.assets.end(), [&](auto& a) { return a.id == id; });
    };
    EXPECT_EQ(find("k/" + nfd).key, "C maj");  // the decomposed name meets its composed key
    auto pad = find("k/Pad Am.wav");
    EXPECT_EQ(pad.metadata, StudioSoundMetadataSource::index);
    EXPECT_EQ(pad.bpm, 100);
    // The name says Am, but the entry's tempo is enough to keep the file name from being
    // consulted.
    EXPECT_EQ(pad.key, std::nullopt);
    EXPECT_EQ(pad.pack, "Keys Pack");
    auto named = find("k/Tempo 90bpm Am.wav");
    EXPECT_EQ(named.name, "Named");
    EXPECT_EQ(named.pack, "k");
    EXPECT_EQ(named.bpm, 90);
    EXPECT_EQ(named.key, "A min");
    EXPECT_EQ(named.metadata, StudioSoundMetadataSource::filename);
    // Name, pack, kind and key in that order; the tempo of 90 is not part of it.
    EXPECT_EQ(named.haystack, "named k stem a min");
    EXPECT_EQ(find("KICK.WAV").pack, "Root Pack");
    // The file lies in the root and has no entry, so there is nothing to take a pack from.
    EXPECT_EQ(find("Loop 2.wav").pack, "");
}

TEST(SoundsFolder, MissingRootAndDamagedIndex) {
    TempDir dir;
    auto missing = StudioVaultScanner::scan(dir.path() / "nope", 10);
    EXPECT_TRUE(missing.rootMissing);
    write_file(dir.path() / "file", "x");
    // The path exists but is no folder, which is reported in the same way as a missing one.
    EXPECT_TRUE(StudioVaultScanner::scan(dir.path() / "file", 10).rootMissing);
    write_file(dir.path() / "v/a/x.wav", "x");
    write_file(dir.path() / "v" / kIndexFileName, "{ damaged");
    auto r = StudioVaultScanner::scan(dir.path() / "v", 10);
    // A damaged index acts like no index: nothing counts as indexed, and the sound is listed all
    // the same.
    EXPECT_EQ(r.indexed, 0);
    EXPECT_EQ(r.assets.size(), 1u);
    EXPECT_TRUE(fs::exists(dir.path() / "v/a/x.wav"));
}

TEST(SoundsFolder, StopsAtTheLimit) {
    TempDir dir;
    for (int f = 0; f < 60; ++f) {
        const fs::path folder = dir.path() / ("f" + std::to_string(f));
        fs::create_directories(folder);
        // 60 folders of 1,000 empty files, and last.wav below, make 60,001 sounds, one more than
        // the first limit.
        for (int i = 0; i < 1000; ++i)
            std::ofstream(folder / (std::to_string(i) + ".wav"));
    }
    std::ofstream(dir.path() / "last.wav");
    auto r = StudioVaultScanner::scan(dir.path(), 60000);
    EXPECT_EQ(r.assets.size(), 60000u);
    EXPECT_EQ(r.truncatedAt, 60000);
    // Here the limit equals the number of sounds. Nothing is left out, so no truncation may be
    // reported.
    auto all = StudioVaultScanner::scan(dir.path(), 60001);
    EXPECT_EQ(all.assets.size(), 60001u);
    EXPECT_EQ(all.truncatedAt, std::nullopt);
}

}  // namespace
}  // namespace velkor::studio::browser

namespace velkor::studio::browser {
namespace {

TEST(SoundsFolder, LocationFromTheSettings) {
    TempDir dir;
    // The settings live in a file in the temporary folder, so the user's own are neither read nor
    // changed.
    foundation::SettingsDefaults defaults(QString::fromStdString((dir.path() / "s.ini").string()));
    const auto fallback = StudioSoundsVaultLocation::fallback();
    EXPECT_EQ(fallback.filename(), "Velkor Sounds");
    EXPECT_EQ(StudioSoundsVaultLocation::resolved(defaults), fallback);
    StudioSoundsVaultLocation::set(dir.path() / "Mine", defaults);
    // The key is spelled out on purpose: renaming the constant's value would lose the folder that
    // users have already chosen.
    EXPECT_EQ(defaults.stringValue("VelkorStudioSoundsVaultRoot"),
              QString::fromStdString((dir.path() / "Mine").string()));
    EXPECT_EQ(StudioSoundsVaultLocation::resolved(defaults), dir.path() / "Mine");
    // The key exists but holds an empty text, which has to count as no choice.
    defaults.setValue("VelkorStudioSoundsVaultRoot", QString());
    EXPECT_EQ(StudioSoundsVaultLocation::resolved(defaults), fallback);
    StudioSoundsVaultLocation::set(std::nullopt, defaults);
    // Clearing the choice has to remove the key, not store an empty text under it.
    EXPECT_FALSE(defaults.contains("VelkorStudioSoundsVaultRoot"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Mine"));  // never made here
}

}  // namespace
}  // namespace velkor::studio::browser
