/*
 * Checks the 26-character ids, the UTC time text, and the entry, note and track identities made
 * from them. UlidGenerator takes its millisecond clock and its random bits as functions, so a test
 * can fix both to compare exact texts, or fix only the clock and let os_random_fill supply the
 * difference. A generator keeps state between calls to next(): a repeated millisecond raises the
 * previous id, and a new one draws fresh bits. The later tests follow the ids into a journaled
 * session and into the prefixed ids of notes and stem tracks.
 */
#include <gtest/gtest.h>

#include <set>

#include "velkor/agent_surface/host/host.hpp"
#include "velkor/agent_surface/host/ulid.hpp"

namespace velkor::agent_surface {
namespace {

namespace tc = velkor::timeline_core;

// Every step, an xor with a right shift or a multiplication by an odd constant modulo 2^64, can be
// undone, so different inputs give different outputs. Zero maps to zero; counter_bits adds a
// constant before each call.
std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// The 80 bits the counter-based derivation gives, so the layout can be checked
// against known texts.
UlidRandom counter_bits(std::uint64_t t, std::uint64_t s) {
    const std::uint64_t r1 = mix((t ^ (s * 0xD1B54A32D192ED03ULL)) + 0x9E3779B97F4A7C15ULL);
    const std::uint64_t r2 = mix((r1 ^ s) + 0x9E3779B97F4A7C15ULL);
    UlidRandom out{};
    // The byte order is part of the known texts below: r1 fills bytes 0 to 7 from its highest byte
    // (shift 56) to its lowest (shift 0), while the two low bytes of r2 follow lowest first.
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<std::uint8_t>(r1 >> (8 * (7 - i)));
    out[8] = static_cast<std::uint8_t>(r2);
    out[9] = static_cast<std::uint8_t>(r2 >> 8);
    return out;
}

// Holds its own copy of the bits and hands out the same ones on every draw, so any difference
// between two ids must come from the clock or the increment.
RandomFill fixed_random(UlidRandom bits) {
    return [bits](UlidRandom& out) { out = bits; };
}

TEST(Ulid, LayoutMatchesKnownTexts) {
    const std::uint64_t t = 1700000000000ULL;
    EXPECT_EQ(encode_ulid(ulid_bytes(t, counter_bits(t, 0))), "01HF7YAT001M6ZZS7F74B06PFR");
    EXPECT_EQ(encode_ulid(ulid_bytes(t, counter_bits(t, 1))), "01HF7YAT008APQSCBCY4W94G1Z");
    // The first id of a generator uses the drawn bits unchanged, so it equals the direct encoding
    // above.
    UlidGenerator gen([] { return 1700000000000LL; }, fixed_random(counter_bits(t, 0)));
    EXPECT_EQ(gen.next(), "01HF7YAT001M6ZZS7F74B06PFR");
}

TEST(Ulid, AlphabetAndExtremes) {
    UlidBytes all{};
    all.fill(0xFF);
    // 26 characters of 5 bits hold 130 bits, two more than the id has. The first character
    // therefore carries only 3 bits and cannot exceed 7.
    EXPECT_EQ(encode_ulid(all), "7ZZZZZZZZZZZZZZZZZZZZZZZZZ");
    EXPECT_EQ(encode_ulid(UlidBytes{}), std::string(26, '0'));
}

TEST(Ulid, ClockBeforeEpochGivesZeroTime) {
    UlidGenerator gen([] { return -5000LL; }, os_random_fill);
    const std::string id = gen.next();
    ASSERT_EQ(id.size(), 26u);
    // The first ten characters hold the time; a negative clock is held at 0 rather than wrapping
    // to a huge unsigned value. format_rfc3339 clamps in the same way.
    EXPECT_EQ(id.substr(0, 10), "0000000000");
    EXPECT_EQ(format_rfc3339(-5), "1970-01-01T00:00:00Z");
}

TEST(Ulid, SameMillisecondIsOrderedAndUnique) {
    UlidGenerator gen([] { return 1700000000000LL; }, os_random_fill);
    std::string previous = gen.next();
    for (int i = 0; i < 1000; ++i) {
        const std::string id = gen.next();
        EXPECT_EQ(id.substr(0, 10), previous.substr(0, 10));
        // Comparing the strings is enough because the alphabet ascends in character order and the
        // length is fixed, so text order is numeric order.
        EXPECT_LT(previous, id);
        previous = id;
    }
}

TEST(Ulid, IncrementCarriesOutOfTheRandomBits) {
    UlidRandom top{};
    top.fill(0xFF);
    UlidGenerator gen([] { return 1000LL; }, fixed_random(top));
    const std::string a = gen.next();
    const std::string b = gen.next();
    EXPECT_LT(a, b);
    // With all 80 random bits set, adding one wraps them to zero and carries into the time: 1000
    // becomes 1001 although the clock stands still. Order is kept at the cost of a time slightly
    // ahead of the clock.
    EXPECT_EQ(b, encode_ulid(ulid_bytes(1001, UlidRandom{})));
}

TEST(Ulid, NewMillisecondDrawsFreshBits) {
    std::int64_t now = 2000;
    int draws = 0;
    // Both functions capture by reference, so assigning to now below moves the generator's clock.
    // The second call falls in the same millisecond and draws nothing, which leaves two draws for
    // three ids.
    UlidGenerator gen([&] { return now; },
                      [&](UlidRandom& out) {
                          ++draws;
                          out.fill(static_cast<std::uint8_t>(draws));
                      });
    gen.next();
    gen.next();
    now = 2001;
    gen.next();
    EXPECT_EQ(draws, 2);
}

// Two processes whose clocks read the same (or read before 1970) used to make
// the same first id; a session that already journaled it then took the next
// process's first command for a duplicate and applied nothing.
TEST(Ulid, SecondProcessIsNotTakenForADuplicate) {
    for (std::int64_t clock : {0LL, -1LL, 1700000000000LL}) {
        // Both generators read an identical clock, so only their random bits can tell the two
        // first ids apart.
        UlidGenerator first([=] { return clock; }, os_random_fill);
        UlidGenerator second([=] { return clock; }, os_random_fill);
        auto session =
            tc::Session::with_sink(default_project("P"), std::make_unique<tc::MemoryJournal>());
        const tc::Actor app{tc::ActorKind::User, "app"};
        auto a = session.submit_json({first.next(), "1970-01-01T00:00:00Z", app}, "track.add",
                                     {{"trackId", "a"}, {"name", "A"}});
        ASSERT_TRUE(a.has_value());
        auto b = session.submit_json({second.next(), "1970-01-01T00:00:00Z", app}, "track.add",
                                     {{"trackId", "b"}, {"name", "B"}});
        ASSERT_TRUE(b.has_value());
        EXPECT_FALSE(b->duplicate) << clock;
        EXPECT_TRUE(b->mutated);
        // Looks at the project itself, since the point is that the second command took effect and
        // was not merely reported as accepted.
        EXPECT_NE(session.project().track("b"), nullptr);
    }
}

// insert().second is false for a text already in the set, so one repeat among the 2000 ids fails
// the test.
TEST(Ulid, ProcessGeneratorIsUniqueAcrossCalls) {
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i)
        EXPECT_TRUE(seen.insert(new_ulid()).second);
}

TEST(Rfc3339, CivilDates) {
    struct Case {
        std::int64_t seconds;
        const char* text;
    };
    // Covers the century rule: 2000 has a 29 February, being divisible by 400, while in 2100 the
    // 86400 seconds from 4107456000 to 4107542400 lead straight from 28 February to 1 March. The
    // others test the last second of a day and of the last four-digit year.
    const Case cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {1700000000, "2023-11-14T22:13:20Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {4107542400, "2100-03-01T00:00:00Z"},
        {4107456000, "2100-02-28T00:00:00Z"},
        {86399, "1970-01-01T23:59:59Z"},
        {253402300799, "9999-12-31T23:59:59Z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_rfc3339(c.seconds), c.text) << c.seconds;
}

TEST(EntryIdentity, MetaCarriesActorAndFreshIds) {
    UlidMeta meta(tc::Actor{tc::ActorKind::Agent, "copilot"});
    const tc::EntryMeta a = meta.next_meta();
    const tc::EntryMeta b = meta.next_meta();
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.actor, (tc::Actor{tc::ActorKind::Agent, "copilot"}));
    // Twenty characters is the whole-second form, such as 1970-01-01T00:00:00Z, with no fraction.
    EXPECT_EQ(a.ts.size(), 20u);
    EXPECT_EQ(a.ts.back(), 'Z');
}

}  // namespace
}  // namespace velkor::agent_surface

namespace velkor::agent_surface {
namespace {

TEST(EntryIdentity, PerformanceNoteSpecs) {
    MidiCapture capture("t1", 0, false, 0, 120, 1);
    // Each note is start, end, pitch and velocity, listed here with the later one first; the specs
    // come back ordered by start. Given 480, the start 960 becomes 480, and 100, which lies before
    // it, becomes 0 rather than negative. Lengths come from the original ticks: 1440 - 960 = 480
    // and 101 - 100 = 1.
    capture.completed = {{960, 1440, 64, 100}, {100, 101, 60, 90}};
    const nlohmann::json specs = capture.to_note_specs(480, "perf");
    ASSERT_EQ(specs.size(), 2u);
    EXPECT_EQ(specs[0]["startTicks"], 0);
    EXPECT_EQ(specs[0]["lengthTicks"], 1);
    EXPECT_EQ(specs[1]["startTicks"], 480);
    EXPECT_EQ(specs[1]["lengthTicks"], 480);
    EXPECT_EQ(specs[1]["pitch"], 64);
    EXPECT_EQ(specs[1]["velocity"], 100);
    const std::string id = specs[0]["noteId"].get<std::string>();
    EXPECT_TRUE(id.starts_with("perf_"));
    EXPECT_EQ(id.size(), 5u + 26u);
    EXPECT_NE(specs[0]["noteId"], specs[1]["noteId"]);
}

TEST(EntryIdentity, StemTrackIds) {
    // The end is exclusive: 2 to 5 gives ids for 2, 3 and 4.
    const auto ids = stem_track_ids(2, 5);
    ASSERT_EQ(ids.size(), 3u);
    for (std::size_t k = 0; k < ids.size(); ++k) {
        EXPECT_TRUE(ids[k].starts_with("stem_"));
        EXPECT_TRUE(ids[k].ends_with("_" + std::to_string(k + 2)));
        // Prefix, ULID, then an underscore and one digit; the final 2 holds only for indexes below
        // 10.
        EXPECT_EQ(ids[k].size(), 5u + 26u + 2u);
    }
    // Compares just the ULID parts, so ids that shared one ULID and differed only in the index
    // would fail.
    EXPECT_NE(ids[0].substr(5, 26), ids[1].substr(5, 26));
}

}  // namespace
}  // namespace velkor::agent_surface
