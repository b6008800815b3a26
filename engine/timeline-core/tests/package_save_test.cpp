// Creating and saving packages, the lock, and a session whose journal could
// not be reopened after a save.

#include <sys/wait.h>
#include <unistd.h>

#include "package_fixture.hpp"
#include "velkor/timeline_core/package.hpp"

namespace velkor::timeline_core {
namespace {

using namespace velkor::timeline_core::testing;
using nlohmann::json;

EntryMeta meta_s(const std::string& id) {
    return EntryMeta{id, "2026-12-16T21:00:00Z", {}};
}

// Hands the result back instead of asserting, since one caller expects a refusal. The entry id
// derives from the marker id: marker b becomes entry e-b.
std::expected<Submitted, CommandError> add_marker(Session& s, const std::string& id) {
    return s.submit_json(meta_s("e-" + id), "marker.set",
                         json::object({{"markerId", id}, {"positionTicks", 0}, {"label", "L"}}));
}

Project empty_project() {
    return Project::create(48000, TempoMap::single(120, 1).value());
}

using PackageSave = PackageDir;

TEST_F(PackageSave, CreateMakesTheLayoutAndAnEmptyCheckpoint) {
    // The package folder does not exist yet, so the create must make it along with its contents.
    auto s = Package::create(dir_ / "new.vstudio", empty_project());
    ASSERT_TRUE(s.has_value()) << s.error().message();
    const fs::path pkg = dir_ / "new.vstudio";
    EXPECT_TRUE(fs::is_directory(pkg / "audio"));
    EXPECT_EQ(slurp(pkg / "journal.jsonl"), "");
    const json cp = parse_json(slurp(pkg / "project.json")).value();
    // With no entries the tip is the genesis hash and the tip id is null. Keys come out sorted, so
    // the block can be compared as text.
    EXPECT_EQ(cp["journal"].dump(), R"({"entryCount":0,"genesisHash":")" +
                                        std::string(kGenesisHash) + R"(","tipHash":")" +
                                        std::string(kGenesisHash) + R"(","tipId":null})");
    EXPECT_FALSE(fs::exists(pkg / "project.json.tmp"));

    // Appends go to the journal as they are acknowledged.
    ASSERT_TRUE(add_marker(*s, "a").has_value());
    // Read while the session is open and unsaved, so the entry must have reached the file by the
    // time the command returned.
    EXPECT_EQ(slurp(pkg / "journal.jsonl"), s->entries()[0].to_jsonl() + "\n");
}

TEST_F(PackageSave, CreateOverAnEmptyJournalKeepsTheOldCheckpoint) {
    spit(dir_ / "journal.jsonl", "");
    spit(dir_ / "project.json", "{\"name\": \"old work\"}");
    {
        // The block ends the session and its lock, so the refusal further down comes from the
        // journal's content and not from a package still open.
        auto s = Package::create(dir_, empty_project());
        ASSERT_TRUE(s.has_value()) << s.error().message();
    }
    EXPECT_EQ(slurp(dir_ / "project.json.backup-0"), "{\"name\": \"old work\"}");
    EXPECT_EQ(parse_json(slurp(dir_ / "project.json")).value()["name"], "Untitled");

    // One byte is enough to count as an existing journal, and the refused create must leave it in
    // place.
    spit(dir_ / "journal.jsonl", "x");
    auto refused = Package::create(dir_, empty_project());
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().message().find(
                  "refusing to create a new project over the existing journal at "),
              std::string::npos);
    EXPECT_EQ(slurp(dir_ / "journal.jsonl"), "x");
}

TEST_F(PackageSave, SaveRewritesTheJournalCanonicallyAndMatchesTheCheckpoint) {
    auto s = Package::create(dir_, empty_project());
    ASSERT_TRUE(s.has_value());
    ASSERT_TRUE(add_marker(*s, "a").has_value());
    ASSERT_TRUE(add_marker(*s, "b").has_value());
    // Bytes a crash could leave behind disappear with the rewrite.
    {
        // Written past the session, which knows nothing of these bytes. The save must build the
        // file from the entries in memory and not from what is on disk.
        std::ofstream out(dir_ / "journal.jsonl", std::ios::binary | std::ios::app);
        out << "\n   \n{\"torn";
    }
    ASSERT_TRUE(Package::save(dir_, *s).has_value());
    EXPECT_EQ(slurp(dir_ / "journal.jsonl"),
              s->entries()[0].to_jsonl() + "\n" + s->entries()[1].to_jsonl() + "\n");
    const json cp = parse_json(slurp(dir_ / "project.json")).value();
    EXPECT_EQ(cp["journal"]["entryCount"], 2);
    EXPECT_EQ(cp["journal"]["tipId"], "e-b");
    EXPECT_EQ(cp["journal"]["tipHash"], s->tip());
    EXPECT_EQ(cp, to_project_json(*s));
    EXPECT_FALSE(fs::exists(dir_ / "journal.jsonl.tmp"));

    // The session appends to the new file after the save.
    ASSERT_TRUE(add_marker(*s, "c").has_value());
    // Three line feeds mean that the two rewritten entries and the new one share a file; an append
    // through a handle to the replaced file would leave two.
    const std::string after = slurp(dir_ / "journal.jsonl");
    EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 3);
}

TEST_F(PackageSave, SaveOfAnEmptySession) {
    auto s = Package::create(dir_, empty_project());
    ASSERT_TRUE(s.has_value());
    // With no entries to write, the save must still replace the file, or this text would stay in
    // the journal.
    spit(dir_ / "journal.jsonl", "junk");
    ASSERT_TRUE(Package::save(dir_, *s).has_value());
    EXPECT_EQ(slurp(dir_ / "journal.jsonl"), "");
    const json cp = parse_json(slurp(dir_ / "project.json")).value();
    EXPECT_TRUE(cp["journal"]["tipId"].is_null());
    EXPECT_EQ(cp["journal"]["entryCount"], 0);
}

// After the new journal is in place, reopening it fails: the session must
// not acknowledge commands while the entries would go nowhere (or to the
// replaced file), and a later save reattaches it.
TEST_F(PackageSave, FailedReopenAfterSaveRefusesJournaledCommandsUntilTheNextSave) {
    auto s = Package::create(dir_, empty_project());
    ASSERT_TRUE(s.has_value());
    ASSERT_TRUE(add_marker(*s, "a").has_value());

    // Takes the place of the step that reopens the journal at the end of a save, and fails the way
    // it does when the process runs out of file descriptors.
    auto failing = [](const std::string&,
                      std::uint64_t) -> std::expected<FileJournal, CommandError> {
        return command_failure(CommandErrorKind::Io, "Too many open files");
    };
    auto saved = Package::save(dir_, *s, failing);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().message(), "io: Too many open files");

    // Taken after the failed save, when the new journal is already in place. The refused command
    // must not change these bytes.
    const std::string journal = slurp(dir_ / "journal.jsonl");
    auto refused = add_marker(*s, "b");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), CommandErrorKind::Io);
    EXPECT_NE(refused.error().payload().find("journal is not open"), std::string::npos);
    // The refusal passes on the cause of the failed reopen, so it can still be seen after the save
    // has returned.
    EXPECT_NE(refused.error().payload().find("Too many open files"), std::string::npos);
    EXPECT_EQ(s->project().marker("b"), nullptr);  // nothing applied
    EXPECT_EQ(s->seq(), 1u);
    EXPECT_EQ(slurp(dir_ / "journal.jsonl"), journal);
    // Commands that are not journaled still work.
    EXPECT_TRUE(s->submit_json(meta_s("m"), "transport.play", json::object()).has_value());

    // Without the failing function the save reopens the journal normally. Marker b can then be
    // added as if new, because the refused attempt applied nothing.
    ASSERT_TRUE(Package::save(dir_, *s).has_value());
    ASSERT_TRUE(add_marker(*s, "b").has_value());
    EXPECT_EQ(s->seq(), 2u);
    close_result(s);
    auto opened = Package::open_reporting(dir_);
    ASSERT_TRUE(opened.has_value());
    // Both commands must be on disk: a from before the failed reopen and b from after the session
    // was reattached.
    EXPECT_EQ(opened->second.commandsRecovered, 2u);
    EXPECT_FALSE(opened->second.noteworthy());
}

TEST_F(PackageSave, ASecondOpenIsRefusedWhileThePackageIsOpen) {
    {
        auto s = Package::create(dir_, empty_project());
        ASSERT_TRUE(s.has_value());
        auto second = Package::open_reporting(dir_);
        ASSERT_FALSE(second.has_value());
        EXPECT_NE(second.error().message().find("is already open"), std::string::npos);
        // The journal is still empty and would not stop a create by itself, so it is the open
        // package that refuses this one.
        auto over = Package::create(dir_, empty_project());
        ASSERT_FALSE(over.has_value());
        // Nor may another session of this process save into it.
        Session other = Session::with_sink(empty_project(), std::make_unique<MemoryJournal>());
        EXPECT_FALSE(Package::save(dir_, other).has_value());
        // None of the refused attempts may have written to the open package's journal.
        EXPECT_EQ(slurp(dir_ / "journal.jsonl"), "");

        // A save keeps the package locked: the lock passes to the new journal.
        ASSERT_TRUE(add_marker(*s, "a").has_value());
        ASSERT_TRUE(Package::save(dir_, *s).has_value());
        const pid_t child = ::fork();
        // Exit code 0 stands for a refusal. _exit keeps the child from running exit handlers
        // copied from the parent.
        if (child == 0) _exit(Package::open_reporting(dir_).has_value() ? 1 : 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Checking WIFEXITED first keeps a child killed by a signal from passing for a refusal.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Closed (the session is gone): it opens again.
    auto opened = Package::open_reporting(dir_);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    EXPECT_EQ(opened->second.commandsRecovered, 1u);
}

}  // namespace
}  // namespace velkor::timeline_core
