/*
 * Checks the separate parts of package handling on their own: scanning journal text, setting a
 * damaged journal aside, writing and reading the checkpoint, naming audio files, the recovery
 * report, the package lock and the check before a create. Journal lines come from the fixture as
 * chained marker entries; each scan case damages their text and compares what is kept, what is
 * dropped and which hash is left as the tip. Tests on disk prepare files in the fixture's folder
 * and read the results back. The lock is also tried from a second process, since it must hold
 * between processes.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "package_fixture.hpp"
#include "velkor/timeline_core/package.hpp"

namespace velkor::timeline_core {
namespace {

using namespace velkor::timeline_core::testing;
using nlohmann::json;

// Damage made to a ten-line journal text, and what the scan must make of it.
struct ScanCase {
    const char* name;
    // A plain function pointer, so the table's lambdas can't capture. It gets the lines without
    // line feeds and returns the whole journal text.
    std::string (*damage)(const std::vector<std::string>& lines);
    // Length of the leading run that must survive; nothing after the first bad line is kept, even
    // if later lines are sound.
    std::size_t kept;
    // 1 when the bad line is the last one, which is taken for an unfinished write, else 0.
    std::uint64_t torn;
    std::uint64_t corrupt;
};

std::string join(const std::vector<std::string>& lines) {
    return text_of_lines(lines);
}

const ScanCase kScanCases[] = {
    {"intact", [](const auto& l) { return join(l); }, 10, 0, 0},
    {"truncated mid last line",
     [](const auto& l) {
         std::string t = join(l);
         return t.substr(0, t.size() - l.back().size() / 2);
     },
     9, 1, 0},
    {"last line without line feed",
     [](const auto& l) { return join(l).substr(0, join(l).size() - 1); }, 10, 0, 0},
    {"blank lines and carriage returns",
     [](const auto& l) {
         // Lines of nothing but white space are skipped without counting as damage, and the
         // carriage return before a line feed is not part of the kept line.
         std::string t = "\n  \n";
         for (const auto& x : l)
             t += x + "\r\n\t\n";
         return t;
     },
     10, 0, 0},
    {"flipped byte in line 4",
     [](const auto& l) {
         auto c = l;
         c[3][c[3].size() / 2] ^= 0x01;
         return join(c);
     },
     3, 0, 7},
    {"bad hash in line 4",
     [](const auto& l) {
         auto c = l;
         const auto at = c[3].find("\"hash\":\"") + 8;
         // Offset 8 is the length of the searched key text, so this is the first character of the
         // hash. Choosing between a and b guarantees a real change while the line stays
         // well-formed JSON.
         c[3][at] = c[3][at] == 'a' ? 'b' : 'a';
         return join(c);
     },
     3, 0, 7},
    {"non-UTF-8 byte in line 6",
     [](const auto& l) {
         auto c = l;
         c[5].insert(c[5].find("L5"), "\xff");
         return join(c);
     },
     5, 0, 5},
    {"non-UTF-8 byte in the last line",
     [](const auto& l) {
         auto c = l;
         // The byte follows a complete entry and the line still ends with a line feed, yet damage
         // in the final line counts as torn, not corrupt.
         c[9] += "\xc3";
         return join(c);
     },
     9, 1, 0},
    {"lines swapped",
     [](const auto& l) {
         auto c = l;
         std::swap(c[7], c[8]);
         return join(c);
     },
     7, 0, 3},
    {"garbage first line", [](const auto& l) { return "garbage\n" + join(l); }, 0, 0, 11},
    {"only line damaged", [](const auto& l) { return l[0].substr(0, 20); }, 0, 1, 0},
    {"empty", [](const auto&) { return std::string(); }, 0, 0, 0},
};

TEST(JournalScan, DamagedTexts) {
    const auto entries = marker_sets(10);
    const auto lines = lines_of(entries);
    for (const auto& c : kScanCases) {
        SCOPED_TRACE(c.name);
        const JournalScan scan = scan_journal(c.damage(lines));
        EXPECT_EQ(scan.lines.size(), c.kept);
        EXPECT_EQ(scan.entries.size(), c.kept);
        EXPECT_EQ(scan.torn_tail_dropped, c.torn);
        EXPECT_EQ(scan.corrupt_lines_dropped, c.corrupt);
        // The tip is the hash of the last kept entry. With none kept it is the genesis hash, and
        // kept - 1 would wrap around.
        EXPECT_EQ(scan.tip_hash,
                  c.kept == 0 ? std::string(kGenesisHash) : entries[c.kept - 1].hash);
        for (std::size_t i = 0; i < scan.lines.size(); ++i)
            EXPECT_EQ(scan.lines[i], lines[i]);
    }
}

TEST(JournalScan, KeptLinesRewriteAsTheirOwnPrefix) {
    const auto lines = lines_of(marker_sets(4));
    const JournalScan scan = scan_journal(join(lines) + lines[0]);
    EXPECT_EQ(journal_text(scan.lines), join(lines));
    EXPECT_EQ(journal_text({}), "");
}

using PackageFiles = PackageDir;

TEST_F(PackageFiles, QuarantineTakesTheFirstFreeSlotByteForByte) {
    spit(dir_ / "journal.jsonl.corrupt-0", "old0");
    spit(dir_ / "journal.jsonl.corrupt-1", "old1");
    // The explicit length carries the text past the zero byte at index 7, where a C string would
    // end.
    const std::string text = std::string("line\r\n\xff\x00 tail", 12);
    auto path = quarantine_journal(dir_, text);
    ASSERT_TRUE(path.has_value()) << path.error().message();
    EXPECT_EQ(*path, dir_ / "journal.jsonl.corrupt-2");
    EXPECT_EQ(slurp(*path), text);
    EXPECT_EQ(slurp(dir_ / "journal.jsonl.corrupt-0"), "old0");
}

TEST_F(PackageFiles, QuarantineRefusesWhenEverySlotIsTaken) {
    // Slots run from 0 to 999; with all of them present the call must give up rather than
    // overwrite one.
    for (int n = 0; n < 1000; ++n)
        spit(dir_ / ("journal.jsonl.corrupt-" + std::to_string(n)), "x");
    auto path = quarantine_journal(dir_, "new");
    ASSERT_FALSE(path.has_value());
    EXPECT_EQ(path.error().message(), "io: could not set aside the damaged journal in " +
                                          dir_.string() + ": 1000 quarantine slots are taken");
}

TEST_F(PackageFiles, CheckpointFileIsReplacedWholeAndLeftoversIgnored) {
    // A stale temporary file must neither block the write nor survive it.
    spit(dir_ / "project.json.tmp", "leftover of a crash");
    Project p = Project::create(48000, TempoMap::single(120, 1).value());
    ASSERT_TRUE(write_checkpoint_file(dir_, p, {}).has_value());
    const std::string first = slurp(dir_ / "project.json");
    EXPECT_EQ(first, checkpoint_text(to_project_json(p, {})).value());
    EXPECT_FALSE(fs::exists(dir_ / "project.json.tmp"));

    // A failed write (text that is not UTF-8) leaves the old file alone.
    p.name = "\xff";
    auto bad = write_checkpoint_file(dir_, p, {});
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().kind(), CommandErrorKind::Io);
    EXPECT_EQ(slurp(dir_ / "project.json"), first);

    // The write does not create a missing folder, so the system's own error text comes through.
    auto missing = write_checkpoint_file(dir_ / "nowhere", Project::create(48000, TempoMap()), {});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(), "io: No such file or directory");
}

// A position needs a journal object with a non-negative integer entryCount; 3.0 is refused because
// it parses as a float. A tipHash that is not a string still gives a position, with an empty tip.
TEST(CheckpointPosition, BlockConditions) {
    struct Case {
        const char* text;
        bool usable;
        std::uint64_t count;
        const char* tip;
    };
    const Case cases[] = {
        {R"({"journal": {"entryCount": 3, "tipHash": "abc"}})", true, 3, "abc"},
        {R"({"journal": {"entryCount": 0, "tipHash": 5}})", true, 0, ""},
        {R"({"journal": {"entryCount": 3.0, "tipHash": "abc"}})", false, 0, ""},
        {R"({"journal": {"entryCount": -1}})", false, 0, ""},
        {R"({"journal": []})", false, 0, ""},
        {R"({"tracks": []})", false, 0, ""},
        {R"([1])", false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto pos = checkpoint_position(parse_json(c.text).value());
        ASSERT_EQ(pos.has_value(), c.usable);
        if (!pos) continue;
        EXPECT_EQ(pos->entry_count, c.count);
        EXPECT_EQ(pos->tip_hash, c.tip);
    }
}

TEST(AssetHash, OnlyLowercaseHexOfLength64) {
    const std::string good(64, 'a');
    EXPECT_TRUE(is_asset_hash(good));
    EXPECT_TRUE(is_asset_hash("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"));
    // The string starting with ../ is exactly 64 characters long (3 + 61), so a length check alone
    // would let it through. asset_path has to refuse the same strings itself.
    for (const std::string& bad :
         {std::string(63, 'a'), std::string(65, 'a'), std::string(64, 'A'),
          std::string("../") + std::string(61, 'a'), std::string(), std::string(64, 'g')}) {
        EXPECT_FALSE(is_asset_hash(bad)) << bad;
        EXPECT_FALSE(asset_path("/p", bad).has_value());
    }
    EXPECT_EQ(asset_path("/p", good).value(), fs::path("/p") / "audio" / good);
}

TEST(RecoveryReport, SevenKeysAndNoteworthy) {
    RecoveryReport r;
    r.commandsRecovered = 12;
    r.replayedFromJournal = true;
    // Keys come out sorted, so the dump can be compared as text. Having replayed 12 commands does
    // not make a report noteworthy by itself.
    EXPECT_EQ(
        r.to_json().dump(),
        R"({"checkpointAheadOfJournal":false,"checkpointMissing":false,"commandsRecovered":12,)"
        R"("corruptLinesDropped":0,"noteworthy":false,"quarantinedJournal":null,"replayedFromJournal":true,)"
        R"("tornTailDropped":0})");
    r.tornTailDropped = 1;
    EXPECT_TRUE(r.noteworthy());
    // Resetting between checks shows that a condition makes the report noteworthy without help
    // from the one before.
    r = {};
    r.corruptLinesDropped = 7;
    r.quarantinedJournal = "/x/journal.jsonl.corrupt-0";
    EXPECT_EQ(r.to_json()["quarantinedJournal"], "/x/journal.jsonl.corrupt-0");
    EXPECT_TRUE(r.to_json()["noteworthy"].get<bool>());
    r = {};
    r.checkpointMissing = true;
    EXPECT_TRUE(r.noteworthy());
    r = {};
    r.checkpointAheadOfJournal = true;
    EXPECT_TRUE(r.noteworthy());
}

TEST_F(PackageFiles, LockRefusesASecondHolderUntilReleased) {
    auto first = PackageLock::acquire(dir_);
    ASSERT_TRUE(first.has_value()) << first.error().message();
    EXPECT_TRUE(fs::exists(dir_ / "package.lock"));
    EXPECT_EQ(PackageLock::held(dir_), *first);

    auto second = PackageLock::acquire(dir_);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error().kind(), CommandErrorKind::Io);
    EXPECT_NE(second.error().payload().find("is already open"), std::string::npos);

    // Another process is refused too.
    const pid_t child = ::fork();
    // The child reports a refusal as exit code 0. _exit ends it without running exit handlers
    // copied from the parent.
    if (child == 0) _exit(PackageLock::acquire(dir_).has_value() ? 1 : 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // This is the last reference to the lock, so dropping it frees the package for a new acquire.
    first->reset();
    EXPECT_EQ(PackageLock::held(dir_), nullptr);
    EXPECT_TRUE(PackageLock::acquire(dir_).has_value());
}

// The interface's engine is process-wide and closes its package during exit, after the
// statics of this library may be gone. A fresh process (the thread-safe death test style
// runs this test alone in a new one) registers the release before the lock registry exists,
// so the release runs after the registry's destruction would have.
std::shared_ptr<PackageLock>* released_at_exit = nullptr;

TEST(PackageLockDeathTest, ALockReleasedDuringExitStillFindsItsRegistry) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path dir =
        fs::temp_directory_path() / ("velkor-lock-at-exit-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Exit handlers and the destructors of statics run in reverse order of registration, so a
    // handler registered before the first acquire runs after whatever that acquire set up is
    // destroyed. Exit code 2 means the lock was not obtained; 0 means the late release went
    // through.
    EXPECT_EXIT(
        {
            released_at_exit = new std::shared_ptr<PackageLock>;
            std::atexit([] { released_at_exit->reset(); });
            auto lock = PackageLock::acquire(dir);
            if (!lock) std::_Exit(2);
            *released_at_exit = std::move(*lock);  // std::exit unwinds no stack
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    fs::remove_all(dir);
}

TEST_F(PackageFiles, PrepareCreateRefusesAJournalAndKeepsAnOldCheckpoint) {
    // Nothing there: nothing to keep.
    auto none = prepare_create(dir_);
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());

    // An empty journal has no commands to lose, so it does not stop the create. The old checkpoint
    // is still kept, in slot 1 because slot 0 is taken.
    spit(dir_ / "journal.jsonl", "");
    spit(dir_ / "project.json", "{\"name\": \"precious\"}");
    spit(dir_ / "project.json.backup-0", "older");
    auto kept = prepare_create(dir_);
    ASSERT_TRUE(kept.has_value()) << kept.error().message();
    ASSERT_TRUE(kept->has_value());
    EXPECT_EQ(**kept, dir_ / "project.json.backup-1");
    EXPECT_EQ(slurp(**kept), "{\"name\": \"precious\"}");
    EXPECT_EQ(slurp(dir_ / "project.json.backup-0"), "older");

    spit(dir_ / "journal.jsonl", "x");
    auto refused = prepare_create(dir_);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(),
              "io: refusing to create a new project over the existing journal at " +
                  (dir_ / "journal.jsonl").string() +
                  " -- it holds this project's command history and creating would erase it. Open "
                  "the package "
                  "instead, or move that file aside.");
}

}  // namespace
}  // namespace velkor::timeline_core
