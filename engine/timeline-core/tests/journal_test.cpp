/*
 * Checks how journal entries are hashed, written as lines, read back, verified as a chain and
 * appended to a sink. Entries are built unhashed, then finalize binds each one to the hash of the
 * entry before it, starting from kGenesisHash, so chains have to be built and checked in order.
 * The format tests work on single envelopes, the chain tests feed lines to verify_lines, and the
 * sink tests compare file bytes with the expected lines. Write failures are simulated by a wrapper
 * around a real file with a byte budget.
 */
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velkor/timeline_core/canonical_json.hpp"
#include "velkor/timeline_core/journal.hpp"
#include "velkor/timeline_core/json_read.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace velkor::timeline_core;

// Builds an entry from i alone, so repeated calls give equal content. The id and clipId take the
// whole number, the timestamp only its last digit: 20000 gives second 00. The hash is not set
// here; callers pass the entry through finalize.
Envelope make_entry(int i, bool with_inverse = true) {
    Envelope e;
    e.id = "01HZX" + std::to_string(i);
    e.ts = "2026-12-16T18:00:0" + std::to_string(i % 10) + "Z";
    e.actor = Actor{ActorKind::Agent, "copilot"};
    e.name = "clip.move";
    // The raw string hands the escapes to the JSON parser as written. Together with -0 and 1.0
    // they exercise the parts of canonical output where spelling matters.
    e.params =
        parse_json(R"({"clipId":"c-)" + std::to_string(i) +
                   R"(","startTicks":960,"gain":1.0,"shift":-0,"label":"caf\u00e9 \ud83d\ude00"})")
            .value();
    // Without this the inverse stays empty, which is written as null.
    if (with_inverse)
        e.inverse = InverseRef{"clip.move", json::object({{"clipId", "c"}, {"startTicks", 0}})};
    return e;
}

// A chain of finalised entries, as a session would write them.
std::vector<Envelope> make_chain(int n) {
    std::vector<Envelope> out;
    std::string tip(kGenesisHash);
    for (int i = 0; i < n; ++i) {
        // Even entries get an inverse and odd ones do not, so a chain of two or more covers both
        // line shapes.
        auto e = make_entry(i, i % 2 == 0).finalize(tip);
        // The ASSERT macros return without a value, so they cannot be used in this function, which
        // returns a vector.
        EXPECT_TRUE(e.has_value());
        // Copy the hash before the entry is moved into the vector on the next line.
        tip = e->hash;
        out.push_back(std::move(*e));
    }
    return out;
}

// Binary mode keeps the bytes as they are on disk, since callers compare them exactly. A file that
// cannot be opened gives an empty string.
std::string read_journal_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Splits at line feeds and keeps blank lines in the middle. A final line feed adds no empty line:
// "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        // A last line without a line feed is still returned; start then moves past the end and the
        // loop stops.
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Gives each test its own empty directory and removes it afterwards. The path combines the process
// id with the test name but not the suite name, so tests on this fixture need distinct names.
class TempDir : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("velkor-journal-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears leftovers from an earlier run that ended before TearDown and had the same process
        // id.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// ---------------------------------------------------------------------------
// Line format and hash

TEST(Envelope, LineMembersInCanonicalOrderAndNullInverse) {
    auto e = make_entry(1, false).finalize(kGenesisHash);
    ASSERT_TRUE(e.has_value());
    const std::string line = e->to_jsonl();
    // Members come out in alphabetical order at every level, whatever order they were set in. The
    // input -0 is written as -0.0, non-ASCII characters as escapes, and a result that was never
    // set as {"ok":true}.
    EXPECT_EQ(
        line,
        R"({"actor":{"kind":"agent","name":"copilot"},"hash":")" + e->hash +
            R"(","id":"01HZX1","inverse":null,"name":"clip.move","params":{"clipId":"c-1","gain":1.0,)"
            R"("label":"caf\u00e9 \ud83d\ude00","shift":-0.0,"startTicks":960},"result":{"ok":true},)"
            R"("ts":"2026-12-16T18:00:01Z"})");
    // 64 lower-case hex digits, that is 32 bytes.
    EXPECT_EQ(e->hash.size(), 64u);
    EXPECT_EQ(e->hash.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The payload object holds "inverse": null and no "hash".
    const json payload = e->hashed_payload();
    // A missing inverse is hashed as an explicit null, so leaving the member out of the payload
    // would change the hash.
    EXPECT_TRUE(payload.at("inverse").is_null());
    EXPECT_FALSE(payload.contains("hash"));
    // The line is the canonical form of the line value, and the hash the chain
    // hash of the canonical payload.
    EXPECT_EQ(to_canonical(e->to_line_value()).value(), line);
    EXPECT_EQ(compute_entry_hash(kGenesisHash, payload).value(), e->hash);
}

// The chain hash against the b3sum command over the same bytes.
TEST_F(TempDir, ChainHashMatchesB3sum) {
    const auto chain = make_chain(3);
    std::string previous(kGenesisHash);
    for (const Envelope& e : chain) {
        const fs::path input = dir_ / "input";
        {
            // The inner block closes the stream, so the bytes are in the file before b3sum opens
            // it.
            std::ofstream out(input, std::ios::binary);
            // The hash input is the previous hash as hex text, followed directly by the canonical
            // payload with no separator.
            out << previous << to_canonical(e.hashed_payload()).value();
        }
        // The option leaves only the digest in the output, and the quotes keep a path with spaces
        // as one shell argument.
        const std::string cmd = "b3sum --no-names '" + input.string() + "'";
        FILE* pipe = ::popen(cmd.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buf[128] = {};
        const std::size_t n = std::fread(buf, 1, sizeof buf - 1, pipe);
        // popen can succeed even when the shell finds no such command; the exit status shows it
        // here. The test therefore needs b3sum on the PATH.
        ASSERT_EQ(::pclose(pipe), 0);
        EXPECT_EQ(std::string(buf, n), e.hash + "\n");
        // Each entry is hashed after its predecessor's hash, so the external tool checks the links
        // as well as the single entries.
        previous = e.hash;
    }
}

TEST(Envelope, AnyChangedMemberBreaksVerification) {
    auto e = make_entry(3).finalize(kGenesisHash).value();
    ASSERT_TRUE(e.verify(kGenesisHash).has_value());

    // Five copies, each altered in one place while keeping the stored hash of the original.
    std::vector<Envelope> changed(5, e);
    changed[0].params["startTicks"] = 961;
    changed[1].ts = "2026-12-16T18:00:04Z";
    changed[2].actor.kind = ActorKind::User;
    changed[3].actor.name = "app";
    changed[4].params["gain"] = 1;  // 1 is not 1.0
    for (const Envelope& c : changed) {
        auto v = c.verify(kGenesisHash);
        ASSERT_FALSE(v.has_value());
        // Finalizing the altered copy gives the hash its content should have, which is the one
        // verify must report as computed.
        const std::string computed = c.finalize(kGenesisHash).value().hash;
        EXPECT_NE(computed, e.hash);
        EXPECT_EQ(v.error().kind(), CommandErrorKind::Envelope);
        EXPECT_EQ(v.error().payload(),
                  "hash mismatch on 01HZX3: stored " + e.hash + ", computed " + computed);
    }
    // The previous hash is part of what is covered.
    EXPECT_FALSE(e.verify(std::string(64, '1')).has_value());
}

TEST(Envelope, ReadBackReproducesTheLine) {
    for (const Envelope& e : make_chain(4)) {
        const std::string line = e.to_jsonl();
        auto back = Envelope::from_line(line);
        ASSERT_TRUE(back.has_value()) << line;
        EXPECT_EQ(back->to_jsonl(), line);
        EXPECT_EQ(back->inverse.has_value(), e.inverse.has_value());
        EXPECT_EQ(back->actor, e.actor);
    }
    // Numbers keep their kind: huge integers, -0, integral floats.
    auto e = make_entry(0);
    // The first two values are the largest unsigned and the smallest signed 64-bit integers.
    // Passing them through a double would round the first one and change the text that is hashed.
    e.params =
        parse_json(R"({"a":18446744073709551615,"b":-9223372036854775808,"c":-0,"d":2.0})").value();
    auto fin = e.finalize(kGenesisHash).value();
    auto back = Envelope::from_line(fin.to_jsonl()).value();
    // Succeeds only if every number read back is written again exactly as before.
    EXPECT_TRUE(back.verify(kGenesisHash).has_value());
    EXPECT_EQ(to_canonical(back.params).value(),
              R"({"a":18446744073709551615,"b":-9223372036854775808,"c":-0.0,"d":2.0})");
}

struct BadLine {
    std::string text;
    std::string message;  // the payload; a trailing '*' matches by prefix
};

// Each case fails at one step of from_line, and together they pin the order of checks: JSON
// syntax, object, actor, inverse, id, then ts and name. A line with several faults reports the
// earliest step.
TEST(Envelope, MalformedLinesGiveTheirMessages) {
    // A valid actor, so that the cases using it get past the actor check and reach the later ones.
    const std::string kind = R"("actor":{"kind":"user","name":"app"})";
    const std::vector<BadLine> cases = {
        {"", "bad journal line: *"},
        {"not json", "bad journal line: *"},
        {R"({"actor":{"kind":"user"}} x)", "bad journal line: *"},
        {"{\"actor\":{\"kind\":\"user\"},\"id\":\"\xff\xfe\"}", "bad journal line: *"},
        {"{\"actor\":{\"kind\":\"\xc0\xaf\"}}", "bad journal line: *"},
        {"\xef\xbb\xbf{}",
         "journal line missing actor"},  // the JSON reader skips a byte-order mark
        {std::string(200, '[') + std::string(200, ']'), "bad journal line: *"},
        {R"({"a":1e999})", "bad journal line: *"},
        {"[1,2]", "journal line is not an object"},
        {R"("text")", "journal line is not an object"},
        {"{}", "journal line missing actor"},
        {R"({"actor":"user"})", "journal line missing actor"},
        {R"({"actor":null})", "journal line missing actor"},
        {R"({"actor":{"kind":"robot"}})", R"(unknown actor.kind Some("robot"))"},
        {R"({"actor":{"kind":"User"}})", R"(unknown actor.kind Some("User"))"},
        {R"({"actor":{"kind":"ro\"b\\o\nt\u0001"}})",
         R"(unknown actor.kind Some("ro\"b\\o\nt\u{1}"))"},
        {R"({"actor":{"name":"app"}})", "unknown actor.kind None"},
        {R"({"actor":{"kind":4}})", "unknown actor.kind None"},
        {"{" + kind + R"(,"inverse":"clip.move"})", "inverse is not object|null"},
        {"{" + kind + R"(,"inverse":[]})", "inverse is not object|null"},
        {"{" + kind + R"(,"inverse":null})", "journal line missing id"},
        {"{" + kind + R"(,"id":7,"ts":"t","name":"n"})", "journal line missing id"},
        {"{" + kind + R"(,"id":"i","name":"n"})", "journal line missing ts"},
        {"{" + kind + R"(,"id":"i","ts":"t","name":null})", "journal line missing name"},
        // The actor is checked before the inverse, and the inverse before the id.
        {R"({"inverse":1,"actor":{"kind":"x"}})", R"(unknown actor.kind Some("x"))"},
        {"{" + kind + R"(,"inverse":1})", "inverse is not object|null"},
    };
    for (const auto& c : cases) {
        auto r = Envelope::from_line(c.text);
        ASSERT_FALSE(r.has_value()) << c.text;
        EXPECT_EQ(r.error().kind(), CommandErrorKind::Envelope) << c.text;
        const std::string& got = r.error().payload();
        if (!c.message.empty() && c.message.back() == '*') {
            const std::string prefix = c.message.substr(0, c.message.size() - 1);
            EXPECT_EQ(got.substr(0, prefix.size()), prefix) << c.text;
            // The parser's own wording is not pinned, but some detail has to follow the prefix.
            EXPECT_GT(got.size(), prefix.size()) << c.text;
        } else {
            EXPECT_EQ(got, c.message) << c.text;
        }
        EXPECT_EQ(r.error().message(), "envelope error: " + got);
    }
}

TEST(Envelope, MissingOptionalMembersReadAsDefaults) {
    // Whitespace around the object, including a trailing carriage return and line feed, does not
    // stop the line from being read.
    auto e =
        Envelope::from_line(
            R"(  {"actor":{"kind":"system","name":5},"id":"i","ts":"t","name":"project.rename",)"
            R"("inverse":{"params":3},"note":"kept out"} )"
            "\r\n")
            .value();
    // The name was the number 5; a name that is not a string reads as empty instead of failing,
    // unlike a bad kind.
    EXPECT_EQ(e.actor, (Actor{ActorKind::System, ""}));
    EXPECT_EQ(e.hash, "");
    EXPECT_EQ(e.params, json::object());
    EXPECT_EQ(to_canonical(e.result).value(), R"({"ok":true})");
    ASSERT_TRUE(e.inverse.has_value());
    EXPECT_EQ(e.inverse->name, "");
    // Inverse params are kept whatever their JSON type. Only when they are absent do they become
    // an empty object, as the last case below shows.
    EXPECT_EQ(e.inverse->params, json(3));
    // An entry read without a hash fails verification; it is not refused by reading.
    EXPECT_FALSE(e.verify(kGenesisHash).has_value());

    auto no_params =
        Envelope::from_line(R"({"actor":{"kind":"api"},"id":"i","ts":"t","name":"n","inverse":{}})")
            .value();
    EXPECT_EQ(no_params.inverse->params, json::object());
}

TEST(Envelope, ExtraMembersAreNotCovered) {
    const Envelope e = make_entry(2).finalize(kGenesisHash).value();
    std::string line = e.to_jsonl();
    // Position 1 is just after the opening brace, and the trailing comma joins the new members to
    // the existing ones.
    line.insert(1, R"("note":{"free":[1,2]},"zzz":1,)");
    auto back = Envelope::from_line(line);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->verify(kGenesisHash).has_value());
    // Unknown members are dropped on reading, so writing the entry again gives the original line
    // without them.
    EXPECT_EQ(back->to_jsonl(), e.to_jsonl());
}

// ---------------------------------------------------------------------------
// Chain verification

TEST(VerifyLines, EmptyAndBlankJournals) {
    // Lines holding only spaces, tabs or carriage returns count as blank, so both inputs act as an
    // empty journal: the tip stays at the genesis hash.
    for (const std::vector<std::string>& lines :
         {std::vector<std::string>{}, std::vector<std::string>{"", "  ", "\t\r"}}) {
        auto r = verify_lines(lines);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->tip_hash, kGenesisHash);
        EXPECT_EQ(r->count, 0u);
    }
}

TEST(VerifyLines, WholeChainGivesTipAndCount) {
    const auto chain = make_chain(5);
    std::vector<std::string> lines;
    for (const auto& e : chain) {
        lines.push_back(e.to_jsonl());
        // Blank lines between entries neither break the chain nor count: ten lines give a count of
        // 5.
        lines.push_back("");
    }
    auto r = verify_lines(lines);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->tip_hash, chain.back().hash);
    EXPECT_EQ(r->count, 5u);
}

TEST(VerifyLines, NamesTheFirstBrokenLine) {
    const auto chain = make_chain(3);
    // A, blank, B with a wrong hash, C: line 2 is named, C is never reached.
    Envelope bad = chain[1];
    // Has the length and alphabet of a real hash, so the failure comes from comparing hashes and
    // not from the format.
    const std::string stored = std::string(63, 'a') + "b";
    bad.hash = stored;
    const std::vector<std::string> lines = {chain[0].to_jsonl(), "   ", bad.to_jsonl(),
                                            chain[2].to_jsonl()};
    auto r = verify_lines(lines);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), CommandErrorKind::Envelope);
    // The number is the zero-based position in the list with blank lines included, so the second
    // entry is reported as 2. The content was not touched, so the computed hash is the original
    // one.
    EXPECT_EQ(r.error().payload(), "chain broken at entry 2: envelope error: hash mismatch on " +
                                       chain[1].id + ": stored " + stored + ", computed " +
                                       chain[1].hash);

    // Entries out of order break the chain at the first one.
    const std::vector<std::string> swapped = {chain[1].to_jsonl(), chain[0].to_jsonl()};
    auto s = verify_lines(swapped);
    ASSERT_FALSE(s.has_value());
    // rfind with position 0 matches only at the start, which makes this a prefix test.
    EXPECT_EQ(s.error().payload().rfind("chain broken at entry 0: ", 0), 0u);

    // A line that cannot be read gives its reading error unchanged.
    const std::vector<std::string> unreadable = {chain[0].to_jsonl(),
                                                 R"({"actor":{"kind":"robot"}})"};
    auto u = verify_lines(unreadable);
    ASSERT_FALSE(u.has_value());
    EXPECT_EQ(u.error().payload(), R"(unknown actor.kind Some("robot"))");
}

// ---------------------------------------------------------------------------
// Sinks

TEST_F(TempDir, FileJournalAppendsWholeLines) {
    const fs::path path = dir_ / "journal.jsonl";
    const auto chain = make_chain(3);
    {
        std::ofstream pre(path, std::ios::binary);
        pre << "existing\n";
    }
    // The second argument is the number of entries the journal starts from. It is taken as given
    // and not counted from the file, which holds one line here, so len() below is 5 + 3 = 8.
    auto journal = FileJournal::open_append(path.string(), 5);
    ASSERT_TRUE(journal.has_value());
    MemoryJournal memory;
    for (const auto& e : chain) {
        ASSERT_TRUE(journal->append(e).has_value());
        ASSERT_TRUE(memory.append(e).has_value());
    }
    ASSERT_TRUE(journal->sync().has_value());
    EXPECT_EQ(journal->len(), 8u);
    EXPECT_FALSE(journal->is_empty());
    EXPECT_EQ(memory.len(), 3u);

    std::string expected = "existing\n";
    // The memory sink stores lines without their line feed, while the file has one after every
    // entry.
    for (const auto& line : memory.lines())
        expected += line + "\n";
    EXPECT_EQ(read_journal_file(path), expected);
}

TEST_F(TempDir, FileJournalWritesLinesLongerThanItsBuffer) {
    const fs::path path = dir_ / "journal.jsonl";
    // The file does not exist yet; opening it for append creates it.
    auto journal = FileJournal::open_append(path.string(), 0);
    ASSERT_TRUE(journal.has_value());
    EXPECT_TRUE(journal->is_empty());
    std::string tip(kGenesisHash);
    std::string expected;
    // Short and long lines alternate, so a long line that overtook a shorter one or was cut would
    // show up in the comparison.
    for (std::size_t size : {10u, 20000u, 8190u, 100u}) {
        Envelope e = make_entry(static_cast<int>(size));
        e.params["blob"] = std::string(size, 'x');
        // The blob changed the params, so the entry is finalized only now; a hash taken earlier
        // would not match.
        e = std::move(e).finalize(tip).value();
        tip = e.hash;
        ASSERT_TRUE(journal->append(e).has_value());
        expected += e.to_jsonl() + "\n";
    }
    // Read while the journal is still open and without a sync, so append must have handed each
    // whole line to the file before returning.
    const std::string text = read_journal_file(path);
    EXPECT_EQ(text, expected);
    auto r = verify_lines(split_lines(text));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->count, 4u);
}

TEST_F(TempDir, FileJournalOpenFailureIsIo) {
    // The parent directory is missing and open_append does not create it.
    auto r = FileJournal::open_append((dir_ / "missing" / "journal.jsonl").string(), 0);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), CommandErrorKind::Io);
    EXPECT_EQ(r.error().message(), "io: No such file or directory");
}

// A real file that runs out of room after a byte budget, as a full disk does:
// the write that crosses it is partly taken, the next one fails.
class BudgetFile final : public JournalFile {
  public:
    // Shared between the test and the file, so the test can still change the limits after the
    // journal has taken ownership of the file.
    struct Control {
        // The largest size_t value, which in practice means no limit.
        std::size_t budget = static_cast<std::size_t>(-1);
        bool truncate_fails = false;
        int truncations = 0;
    };
    BudgetFile(std::unique_ptr<JournalFile> real, std::shared_ptr<Control> control)
        : real_(std::move(real)), control_(std::move(control)) {}

    // Takes at most the remaining budget and reports how much was written. With a budget of 5, a
    // 20-byte write stores 5 bytes and returns 5, and the next write fails with no space left.
    std::expected<std::size_t, std::error_code> write(std::string_view bytes) override {
        if (control_->budget == 0)
            return std::unexpected(std::make_error_code(std::errc::no_space_on_device));
        auto n = real_->write(bytes.substr(0, std::min(bytes.size(), control_->budget)));
        if (n) control_->budget -= *n;
        return n;
    }
    // Can be made to fail separately from write, so a test can keep the part line from being
    // removed.
    std::expected<void, std::error_code> truncate(std::uint64_t size) override {
        ++control_->truncations;
        if (control_->truncate_fails)
            return std::unexpected(std::make_error_code(std::errc::io_error));
        return real_->truncate(size);
    }
    std::expected<void, std::error_code> sync() override { return real_->sync(); }
    std::expected<std::uint64_t, std::error_code> size() override { return real_->size(); }

  private:
    std::unique_ptr<JournalFile> real_;
    std::shared_ptr<Control> control_;
};

// A failed append leaves no part line: the next entry starts a fresh line and
// the file stays one valid chain.
TEST_F(TempDir, FailedAppendLeavesNoPartLine) {
    const auto chain = make_chain(3);
    const std::string second = chain[1].to_jsonl();
    Envelope big = chain[1];
    // Three times the buffer capacity, so this line cannot fit into the buffer in one piece.
    big.params["blob"] = std::string(3 * FileJournal::kBufferCapacity, 'y');
    // Finalized again because the params changed, and onto the first entry's hash because it takes
    // the second entry's place.
    big = std::move(big).finalize(chain[0].hash).value();
    const std::string big_line = big.to_jsonl();

    struct Case {
        // Points into chain or at big, both of which outlive the list of cases.
        const Envelope* failing;
        std::size_t budget;
        const char* what;
    };
    // Budgets are counted from the start of the failing line. to_jsonl leaves out the line feed,
    // so a budget equal to the line's size lets all of the JSON through and fails on the last
    // byte.
    const std::vector<Case> cases = {
        {&chain[1], 0, "nothing written"},
        {&chain[1], 1, "one byte written"},
        {&chain[1], second.size() / 2, "half the line"},
        {&chain[1], second.size(), "all but the line feed"},
        {&big, FileJournal::kBufferCapacity + 5, "into a line longer than the buffer"},
        {&big, big_line.size(), "a long line without its line feed"},
    };
    for (const auto& c : cases) {
        const fs::path path = dir_ / "journal.jsonl";
        // Every case starts without a file; otherwise the entries of the previous case would come
        // first.
        fs::remove(path);
        auto control = std::make_shared<BudgetFile::Control>();
        auto journal = FileJournal::over(
            std::make_unique<BudgetFile>(open_journal_file(path.string()).value(), control), 0);
        ASSERT_TRUE(journal.has_value());
        // Written with no limit, so there is one good line that the failure must leave intact.
        ASSERT_TRUE(journal->append(chain[0]).has_value());

        control->budget = c.budget;
        auto failed = journal->append(*c.failing);
        ASSERT_FALSE(failed.has_value()) << c.what;
        EXPECT_EQ(failed.error().kind(), CommandErrorKind::Io);
        EXPECT_EQ(failed.error().message(), "io: No space left on device") << c.what;
        // A failed append is not counted, and by the time it returns the bytes it wrote have been
        // cut off again.
        EXPECT_EQ(journal->len(), 1u) << c.what;
        EXPECT_EQ(read_journal_file(path), chain[0].to_jsonl() + "\n") << c.what;

        // Room again: the caller refused the command, so the next entry chains to
        // the last good one and the file reads as one chain.
        control->budget = static_cast<std::size_t>(-1);
        ASSERT_TRUE(journal->append(chain[1]).has_value()) << c.what;
        ASSERT_TRUE(journal->append(chain[2]).has_value()) << c.what;
        EXPECT_EQ(journal->len(), 3u);
        const std::string text = read_journal_file(path);
        EXPECT_EQ(text, chain[0].to_jsonl() + "\n" + chain[1].to_jsonl() + "\n" +
                            chain[2].to_jsonl() + "\n")
            << c.what;
        auto verified = verify_lines(split_lines(text));
        ASSERT_TRUE(verified.has_value()) << c.what;
        EXPECT_EQ(verified->tip_hash, chain[2].hash);
    }
}

// When the part line cannot be cut off at once, nothing is glued onto it: the
// next append cuts it first, or is refused while it cannot.
TEST_F(TempDir, PartLineThatCannotBeCutBlocksAppends) {
    const auto chain = make_chain(2);
    const fs::path path = dir_ / "journal.jsonl";
    auto control = std::make_shared<BudgetFile::Control>();
    auto journal = FileJournal::over(
        std::make_unique<BudgetFile>(open_journal_file(path.string()).value(), control), 0);
    ASSERT_TRUE(journal.has_value());
    ASSERT_TRUE(journal->append(chain[0]).has_value());

    // Ten bytes of the second line reach the file, and the attempt to remove them fails as well.
    control->budget = 10;
    control->truncate_fails = true;
    ASSERT_FALSE(journal->append(chain[1]).has_value());
    control->budget = static_cast<std::size_t>(-1);
    const std::string torn = read_journal_file(path);
    // The first line, its line feed and the ten bytes left behind.
    EXPECT_EQ(torn.size(), chain[0].to_jsonl().size() + 1 + 10);

    // There is room again, but the cut still fails, so the append is refused before it writes
    // anything.
    auto refused = journal->append(chain[1]);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), CommandErrorKind::Io);
    EXPECT_EQ(read_journal_file(path), torn);  // nothing glued on
    EXPECT_EQ(journal->len(), 1u);

    control->truncate_fails = false;
    // The same journal object recovers without being reopened: it removes the ten bytes first and
    // then writes the whole line.
    ASSERT_TRUE(journal->append(chain[1]).has_value());
    EXPECT_EQ(read_journal_file(path), chain[0].to_jsonl() + "\n" + chain[1].to_jsonl() + "\n");
    EXPECT_EQ(journal->len(), 2u);
}

}  // namespace
