// Opening packages whose files were damaged on disk, and the report it gives.

#include "package_fixture.hpp"
#include "velkor/timeline_core/package.hpp"

namespace velkor::timeline_core {
namespace {

using namespace velkor::timeline_core::testing;
using nlohmann::json;

EntryMeta meta_n(int i) {
    return EntryMeta{"01HENTRY" + std::to_string(1000000 + i), "2026-12-16T21:00:00Z", {}};
}

// first must continue from the markers already added, or ids would repeat. A failed ASSERT leaves
// this helper but not the calling test.
void add_markers(Session& s, int first, int n) {
    for (int i = first; i < first + n; ++i) {
        auto ok = s.submit_json(
            meta_n(i), "marker.set",
            json::object(
                {{"markerId", "m" + std::to_string(i)}, {"positionTicks", i}, {"label", "T"}}));
        ASSERT_TRUE(ok.has_value()) << ok.error().message();
    }
}

// Blank lines are kept and a last line without a line feed still counts; an empty or absent file
// gives no lines.
std::vector<std::string> file_lines(const fs::path& path) {
    std::vector<std::string> out;
    std::istringstream in(slurp(path));
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// A package saved after `saved` commands and appended to for `more`; the
// checkpoint carries a root key the journal cannot make, to tell whether
// opening used it.
void make_package(const fs::path& dir, int saved, int more) {
    // The session ends with this function and frees the package lock, so the caller can damage the
    // files and open the package again.
    auto s = Package::create(dir, Project::create(44100, TempoMap::single(120, 1).value()));
    ASSERT_TRUE(s.has_value()) << s.error().message();
    add_markers(*s, 0, saved);
    ASSERT_TRUE(Package::save(dir, *s).has_value());
    add_markers(*s, saved, more);
    // The edits come after the last append with no save following, since a save would rewrite the
    // checkpoint without them.
    json cp = parse_json(slurp(dir / "project.json")).value();
    cp["fromCheckpoint"] = true;
    cp["name"] = "Named";
    spit(dir / "project.json", cp.dump(2));
}

using Damage = void (*)(const fs::path& dir);

// Changes the character right after the needle in the line with this zero-based index; the needle
// must occur there, as the result of find is used unchecked. If the character already is the
// wanted one, its successor is used: with a as target, a hash starting with 7 gets a, and one
// starting with a gets b.
void flip_in_line(const fs::path& dir, std::size_t index, std::string_view needle, char to) {
    auto lines = file_lines(dir / "journal.jsonl");
    const auto at = lines[index].find(needle) + needle.size();
    lines[index][at] = lines[index][at] == to ? static_cast<char>(to + 1) : to;
    spit(dir / "journal.jsonl", text_of_lines(lines));
}

void edit_checkpoint(const fs::path& dir, const char* pointer, const json& value) {
    json cp = parse_json(slurp(dir / "project.json")).value();
    // Indexing with a JSON pointer creates a missing last element, so a case can add a value as
    // well as replace one.
    cp[json::json_pointer(pointer)] = value;
    spit(dir / "project.json", cp.dump(2));
}

struct OpenCase {
    const char* name;
    // The checkpoint covers the first group of entries; the second group is in the journal alone.
    int saved, more;
    Damage damage;
    RecoveryReport want;  // quarantinedJournal: only whether one is expected
    std::size_t journal_lines_after;
    // True when opening must build on the checkpoint, false when it must replay the journal from
    // its first entry.
    bool from_checkpoint;
};

const OpenCase kOpenCases[] = {
    {"intact at the checkpoint",
     10,
     0,
     [](const fs::path&) {},
     {std::nullopt, 10, 0, 0, false, false, false},
     10,
     true},
    {"two entries after the checkpoint",
     10,
     2,
     [](const fs::path&) {},
     {std::nullopt, 12, 0, 0, false, false, false},
     12,
     true},
    {"last line cut in the middle",
     10,
     2,
     [](const fs::path& d) {
         const std::string t = slurp(d / "journal.jsonl");
         // Cutting 40 bytes takes the line feed and part of entry 12. A torn tail is dropped and
         // counted, but no quarantine file is made for it.
         spit(d / "journal.jsonl", t.substr(0, t.size() - 40));
     },
     {std::nullopt, 11, 1, 0, false, false, false},
     11,
     true},
    {"byte flipped in line 4",
     10,
     2,
     [](const fs::path& d) { flip_in_line(d, 3, "\"name\":\"", 'X'); },
     {fs::path("q"), 3, 0, 9, false, true, true},
     3,
     false},
    {"bad hash in line 6",
     10,
     2,
     [](const fs::path& d) { flip_in_line(d, 5, "\"hash\":\"", 'a'); },
     {fs::path("q"), 5, 0, 7, false, true, true},
     5,
     false},
    {"non-UTF-8 byte in line 11",
     10,
     2,
     [](const fs::path& d) {
         auto lines = file_lines(d / "journal.jsonl");
         lines[10].insert(lines[10].find("\"T\""), "\xfe");
         spit(d / "journal.jsonl", text_of_lines(lines));
     },
     {fs::path("q"), 10, 0, 2, false, false, false},
     10,
     true},
    {"checkpoint missing",
     10,
     2,
     [](const fs::path& d) { fs::remove(d / "project.json"); },
     {std::nullopt, 12, 0, 0, true, true, false},
     12,
     false},
    {"checkpoint not JSON",
     10,
     2,
     [](const fs::path& d) { spit(d / "project.json", "{\"journal\": "); },
     {std::nullopt, 12, 0, 0, false, true, false},
     12,
     false},
    {"stale checkpoint tip",
     10,
     2,
     [](const fs::path& d) {
         const auto lines = file_lines(d / "journal.jsonl");
         // The count stays 10 while the tip becomes the hash of entry 9, so the count fits the
         // journal but the hash does not.
         edit_checkpoint(d, "/journal/tipHash", Envelope::from_line(lines[8]).value().hash);
     },
     {std::nullopt, 12, 0, 0, false, true, false},
     12,
     false},
    {"checkpoint ahead of the journal",
     10,
     0,
     [](const fs::path& d) {
         auto lines = file_lines(d / "journal.jsonl");
         // Whole lines vanish, so nothing looks torn or corrupt. The one sign of loss is that the
         // checkpoint claims 10 entries where the journal has 7.
         lines.resize(7);
         spit(d / "journal.jsonl", text_of_lines(lines));
     },
     {std::nullopt, 7, 0, 0, false, true, true},
     7,
     false},
    {"checkpoint at 0 with another tip",
     0,
     3,
     [](const fs::path& d) { edit_checkpoint(d, "/journal/tipHash", std::string(64, '1')); },
     {std::nullopt, 3, 0, 0, false, true, false},
     3,
     false},
    {"checkpoint refused by its reader",
     10,
     0,
     [](const fs::path& d) { edit_checkpoint(d, "/tracks/0", "not a track"); },
     {std::nullopt, 10, 0, 0, false, true, false},
     10,
     false},
    {"checkpoint without a journal block",
     10,
     0,
     [](const fs::path& d) { edit_checkpoint(d, "/journal", 10); },
     {std::nullopt, 10, 0, 0, false, true, false},
     10,
     false},
    {"only line damaged",
     0,
     1,
     [](const fs::path& d) { spit(d / "journal.jsonl", slurp(d / "journal.jsonl").substr(0, 30)); },
     {std::nullopt, 0, 1, 0, false, false, false},
     0,
     true},
    {"empty journal",
     0,
     0,
     [](const fs::path&) {},
     {std::nullopt, 0, 0, 0, false, false, false},
     0,
     true},
};

using PackageOpen = PackageDir;

TEST_F(PackageOpen, RecoveryScenarios) {
    for (const auto& c : kOpenCases) {
        SCOPED_TRACE(c.name);
        // Files left by the previous case would make the create refuse, or move the quarantine to
        // another slot.
        fs::remove_all(dir_);
        make_package(dir_, c.saved, c.more);
        // Two snapshots are needed: the sound text, which a repaired journal must be a prefix of,
        // and the damaged text, which must be set aside whole or left as it is.
        const std::string before = slurp(dir_ / "journal.jsonl");
        c.damage(dir_);
        const std::string damaged = slurp(dir_ / "journal.jsonl");

        auto opened = Package::open_reporting(dir_);
        ASSERT_TRUE(opened.has_value()) << opened.error().message();
        // These are references into opened, so they must not be used once it is closed below.
        auto& [session, report] = *opened;

        EXPECT_EQ(report.commandsRecovered, c.want.commandsRecovered);
        EXPECT_EQ(report.tornTailDropped, c.want.tornTailDropped);
        EXPECT_EQ(report.corruptLinesDropped, c.want.corruptLinesDropped);
        EXPECT_EQ(report.checkpointMissing, c.want.checkpointMissing);
        EXPECT_EQ(report.replayedFromJournal, c.want.replayedFromJournal);
        EXPECT_EQ(report.checkpointAheadOfJournal, c.want.checkpointAheadOfJournal);
        ASSERT_EQ(report.quarantinedJournal.has_value(), c.want.quarantinedJournal.has_value());
        if (report.quarantinedJournal) {
            EXPECT_EQ(*report.quarantinedJournal, dir_ / "journal.jsonl.corrupt-0");
            EXPECT_EQ(slurp(*report.quarantinedJournal), damaged);
        }
        EXPECT_EQ(session.project().extra.contains("fromCheckpoint"), c.from_checkpoint);

        // The project holds exactly the recovered commands; the journal file
        // holds exactly their lines, each ending with a line feed.
        ASSERT_EQ(session.project().markers.size(), c.want.commandsRecovered);
        // Each command set one marker, so the ids must run from m0 without a gap or a change of
        // order.
        for (std::size_t i = 0; i < session.project().markers.size(); ++i) {
            EXPECT_EQ(session.project().markers[i].id, "m" + std::to_string(i));
        }
        const auto lines = file_lines(dir_ / "journal.jsonl");
        EXPECT_EQ(lines.size(), c.journal_lines_after);
        if (!report.noteworthy()) {
            EXPECT_EQ(slurp(dir_ / "journal.jsonl"),
                      damaged);  // an intact journal is not rewritten
        } else {
            EXPECT_EQ(before.substr(0, slurp(dir_ / "journal.jsonl").size()),
                      slurp(dir_ / "journal.jsonl"));
        }
        // A rebuilt project keeps the checkpoint's identity when it can be read.
        if (c.want.replayedFromJournal && !c.want.checkpointMissing &&
            std::string(c.name) != "checkpoint not JSON") {
            // Marker commands carry neither a name nor a sample rate, so these values show that
            // the checkpoint was read even though its position or content was refused.
            EXPECT_EQ(session.project().name, "Named");
            EXPECT_EQ(session.project().sample_rate, 44100u);
        }

        // The session appends to the repaired journal and reopens cleanly.
        EntryMeta m{"01HAFTER", "2026-12-16T22:00:00Z", {}};
        ASSERT_TRUE(session
                        .submit_json(
                            m, "marker.set",
                            json::object(
                                {{"markerId", "after"}, {"positionTicks", 100000}, {"label", "A"}}))
                        .has_value());
        // Copied before the close because session refers into opened. It is the recovered count
        // plus the command just added, for example 3 + 1.
        const std::uint64_t count = session.seq();
        // The package lock must be released first, or the second open would be refused.
        close_result(opened);
        auto again = Package::open_reporting(dir_);
        ASSERT_TRUE(again.has_value()) << again.error().message();
        EXPECT_EQ(again->second.commandsRecovered, count);
        EXPECT_EQ(again->second.tornTailDropped + again->second.corruptLinesDropped, 0u);
    }
}

TEST_F(PackageOpen, DamageIsSetAsideInTheNextFreeSlot) {
    make_package(dir_, 4, 2);
    spit(dir_ / "journal.jsonl.corrupt-0", "a");
    spit(dir_ / "journal.jsonl.corrupt-1", "b");
    flip_in_line(dir_, 1, "\"hash\":\"", 'a');
    auto opened = Package::open_reporting(dir_);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->second.quarantinedJournal, dir_ / "journal.jsonl.corrupt-2");
}

TEST_F(PackageOpen, RefusalsAndFallbacks) {
    // No journal at all.
    auto none = Package::open_reporting(dir_);
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().kind(), CommandErrorKind::Io);

    // A journal whose entries cannot be replayed onto the last-resort project.
    auto bad = marker_sets(1);
    bad[0].name = "marker.remove";
    bad[0].params = json::object({{"markerId", "nope"}});
    // Finalizing again gives the edited entry a valid hash, so the scan accepts it and the failure
    // comes from the replay, where there is no such marker to remove.
    bad[0] = std::move(bad[0]).finalize(kGenesisHash).value();
    spit(dir_ / "journal.jsonl", bad[0].to_jsonl() + "\n");
    auto refused = Package::open_reporting(dir_);
    ASSERT_FALSE(refused.has_value());
}

TEST_F(PackageOpen, SampleRateOfARebuildIsRepaired) {
    make_package(dir_, 2, 0);
    edit_checkpoint(dir_, "/sampleRateHz", 0);
    // Claiming 5 entries over a journal of 2 forces a rebuild. The checkpoint's rate of 0 is not
    // taken over; 48000 replaces it, not the 44100 the package was made with.
    edit_checkpoint(dir_, "/journal/entryCount", 5);
    auto opened = Package::open_reporting(dir_);
    ASSERT_TRUE(opened.has_value());
    EXPECT_TRUE(opened->second.replayedFromJournal);
    EXPECT_EQ(opened->first.project().sample_rate, 48000u);
}

TEST_F(PackageOpen, OfflineFollowsTheAudioFolder) {
    const std::string present(64, 'a'), missing(64, 'b');
    Project p = Project::create(48000, TempoMap::single(120, 1).value());
    Track t = Track::create("t", "T");
    Clip a = Clip::new_catalog("ca", present, 0, 960, 0);
    // Marked offline although its file will exist, so the false expected below shows that opening
    // works the flag out anew.
    a.offline = true;
    Clip b = Clip::new_catalog("cb", missing, 960, 960, 0);
    // A stored hash that is not one never matches, even a file named after it.
    Clip c = Clip::new_catalog("cc", "x", 1920, 960, 0);
    // A MIDI clip has no audio file to look for, so it must not turn offline.
    Clip m = Clip::new_midi("cm", 2880, 960);
    t.clips = {a, b, c, m};
    p.tracks = {t};
    p.rematerialize_all();
    {
        // Leaving this block closes the session and frees the lock. The create also makes the
        // audio folder, which must exist before the files below are written.
        auto s = Package::create(dir_, p);
        ASSERT_TRUE(s.has_value());
    }
    // The clip stores the bare hash, yet a file with an extension after the hash must be found
    // too.
    spit(dir_ / "audio" / (present + ".wav"), "RIFF");
    spit(dir_ / "audio" / "x", "RIFF");
    spit(dir_ / "audio" / "x.wav", "RIFF");
    auto opened = Package::open_reporting(dir_);
    ASSERT_TRUE(opened.has_value());
    const Project& q = opened->first.project();
    EXPECT_FALSE(q.clip("ca")->offline);
    EXPECT_TRUE(q.clip("cb")->offline);
    EXPECT_TRUE(q.clip("cc")->offline);
    EXPECT_FALSE(q.clip("cm")->offline);
}

}  // namespace
}  // namespace velkor::timeline_core
