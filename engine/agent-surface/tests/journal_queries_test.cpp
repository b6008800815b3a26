/*
 * Tests how a StudioHost reads its journal back: paging through entries, tracing the lineage of a
 * clip, and finding the parameters recorded for a generation request. The tests start from a fresh
 * host over an in-memory journal, fill it by submitting commands, and compare query results with
 * the submitted values or with the session's own entries. They don't choose entry ids, so the
 * paging tests look up expected ids by position in the session. Pages and chains list entries in
 * the order of submission, so the order of submits in a test shapes what it expects.
 */
#include <gtest/gtest.h>

#include <set>

#include "velkor/agent_surface/host/host.hpp"

namespace velkor::agent_surface {
namespace {

namespace tc = velkor::timeline_core;
using nlohmann::json;

StudioHost journal_memory_host() {
    return StudioHost(
        tc::Session::with_sink(default_project("J"), std::make_unique<tc::MemoryJournal>()));
}

StudioHost host_with_entries(int n) {
    StudioHost host = journal_memory_host();
    for (int i = 0; i < n; ++i) {
        // Every track gets its own id, so entry k counted from one holds track t(k-1).
        auto r = host.submit(app_actor(), "track.add",
                             {{"trackId", "t" + std::to_string(i)}, {"name", "T"}});
        // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a
        // value.
        EXPECT_TRUE(r.has_value());
    }
    return host;
}

const std::string& id_of(const StudioHost& host, std::size_t one_based) {
    // Positions count from one, so id_of(host, 100) is the last entry of a first page of 100.
    // Position 0 wraps to a huge index, and at() then throws.
    return host.session.entries().at(one_based - 1).id;
}

std::vector<std::string> ids(const json& page) {
    std::vector<std::string> out;
    for (const json& e : page["entries"])
        out.push_back(e["id"].get<std::string>());
    return out;
}

TEST(JournalPage, EmptyJournalWhateverTheArguments) {
    const StudioHost host = journal_memory_host();
    const json empty = {{"entries", json::array()}, {"nextAfterId", nullptr}, {"total", 0}};
    EXPECT_EQ(host.journal_page(std::nullopt, 100).value(), empty);
    // An id found in no entry is accepted while the journal is empty; once there are entries the
    // same id is an error, as LastEntryLimitsAndUnknownCursor checks.
    EXPECT_EQ(host.journal_page("01HF7YAT001M6ZZS7F74B06PFR", 0).value(), empty);
}

// Following the cursor as the tool describes it ("the id of the last entry you
// already have") hands out every entry exactly once.
TEST(JournalPage, CursorWalkSeesEveryEntryOnce) {
    const StudioHost host = host_with_entries(250);
    auto first = host.journal_page(std::nullopt, 100);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ((*first)["total"], 250);
    ASSERT_EQ((*first)["entries"].size(), 100u);
    EXPECT_EQ((*first)["entries"][0]["id"], id_of(host, 1));
    // The cursor names the last entry handed out, not the next one, so the page after it starts at
    // entry 101.
    EXPECT_EQ((*first)["nextAfterId"], id_of(host, 100));

    auto second = host.journal_page(id_of(host, 100), 100);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ((*second)["entries"][0]["id"], id_of(host, 101));
    EXPECT_EQ((*second)["entries"][99]["id"], id_of(host, 200));

    std::vector<std::string> seen;
    std::optional<std::string> cursor;
    // Three rounds are enough (100, 100 and 50 entries). The bound of ten makes a cursor that
    // never turns null fail the size check below instead of looping forever.
    for (int pages = 0; pages < 10; ++pages) {
        auto page = host.journal_page(cursor, 100);
        ASSERT_TRUE(page.has_value());
        for (const auto& id : ids(*page))
            seen.push_back(id);
        if ((*page)["nextAfterId"].is_null()) break;
        cursor = (*page)["nextAfterId"].get<std::string>();
    }
    // Must stop the test on a mismatch, since surplus entries would send id_of past the end. The
    // exact size plus the match by position rules out both gaps and repeats.
    ASSERT_EQ(seen.size(), 250u);
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], id_of(host, i + 1));
}

TEST(JournalPage, LastEntryLimitsAndUnknownCursor) {
    const StudioHost host = host_with_entries(3);
    auto tail = host.journal_page(id_of(host, 3), 100);
    ASSERT_TRUE(tail.has_value());
    EXPECT_TRUE((*tail)["entries"].empty());
    EXPECT_TRUE((*tail)["nextAfterId"].is_null());

    // The page is full but nothing follows it, so the cursor is null: a next page depends on
    // entries being left, not on the page being full.
    auto exact = host.journal_page(std::nullopt, 3);
    EXPECT_TRUE((*exact)["nextAfterId"].is_null());
    // A limit of 0 is raised to 1 rather than refused or answered with an empty page.
    EXPECT_EQ(host.journal_page(std::nullopt, 0)->at("entries").size(), 1u);

    auto unknown = host.journal_page("01HF7YAT001M6ZZS7F74B06PFR", 100);
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().kind(), StudioErrorKind::InvalidArgument);
    EXPECT_NE(unknown.error().message().find("01HF7YAT001M6ZZS7F74B06PFR"), std::string::npos);
}

TEST(JournalPage, LimitCapsAtFiveHundred) {
    // One entry more than the cap, so the cut page must still carry a cursor to entry 500. The
    // limit of 1000 is lowered, not rejected.
    const StudioHost host = host_with_entries(501);
    auto page = host.journal_page(std::nullopt, 1000);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ((*page)["entries"].size(), 500u);
    EXPECT_EQ((*page)["nextAfterId"], id_of(host, 500));
}

TEST(JournalPage, EntryForm) {
    const StudioHost host = host_with_entries(1);
    const tc::Envelope& e = host.session.entries()[0];
    // Compares the whole object, so an added or missing member fails too.
    EXPECT_EQ(host.journal_page(std::nullopt, 1)->at("entries")[0],
              (json{{"id", e.id},
                    {"ts", e.ts},
                    {"actor", {{"kind", "user"}, {"name", "app"}}},
                    {"name", "track.add"},
                    {"params", {{"trackId", "t0"}, {"name", "T"}}},
                    {"hash", e.hash}}));
    EXPECT_EQ(e.hash.size(), 64u);
}

const std::string kRequest = "01HF7YAT001M6ZZS7F74B06PFR";
const std::string kOtherRequest = "01HF7YAT008APQSCBCY4W94G1Z";
// Parentheses pick the count-and-character constructor; braces would build a two-character string.
const std::string kTakeAsset(64, 'c');
const std::string kPlainAsset(64, 'd');

void must(StudioHost& host, std::string_view name, const json& params) {
    auto r = host.submit(app_actor(), name, params);
    // A failed ASSERT returns from this helper only; the calling test carries on with its next
    // line.
    ASSERT_TRUE(r.has_value()) << name << ": " << r.error().text();
}

json clip_place(const std::string& clip, const std::string& asset, int start) {
    return {{"clipId", clip},
            {"trackId", "t1"},
            {"assetHash", asset},
            {"startTicks", start},
            {"lengthTicks", 1920}};
}

std::vector<std::string> chain_names(const json& lineage) {
    std::vector<std::string> out;
    for (const json& e : lineage["chain"])
        out.push_back(e["name"].get<std::string>());
    return out;
}

TEST(Lineage, ClipTakesAndRequests) {
    StudioHost host = journal_memory_host();
    must(host, "track.add", {{"trackId", "t1"}, {"name", "One"}});
    must(host, "gen.song",
         {{"requestId", kRequest},
          {"trackId", "t1"},
          {"insertAtTicks", 0},
          {"request", {{"caption", "x"}}}});
    must(host, "gen.landed",
         {{"requestId", kRequest},
          {"sourceCommand", "gen.song"},
          {"takeId", "take1"},
          {"assetHashes", {{"mix", kTakeAsset}}},
          {"engineIdentity", {{"model", "m"}, {"device", "cpu"}}}});
    // This request id has no gen.song entry, so a chain through take2 can only begin at its
    // landing.
    must(host, "gen.landed",
         {{"requestId", kOtherRequest},
          {"sourceCommand", "gen.song"},
          {"takeId", "take2"},
          {"assetHashes", {{"mix", std::string(64, 'e')}}},
          {"engineIdentity", {{"model", "m"}, {"device", "cpu"}}}});
    // The command names neither request nor take. Only the asset hash, equal to the mix hash of
    // take1, leads from this clip back to the first landing and its gen.song.
    must(host, "clip.place", clip_place("gen-clip", kTakeAsset, 0));
    must(host, "clip.place", clip_place("plain", kPlainAsset, 9600));
    // Shares its asset with "plain", so a chain built from the asset hash alone would wrongly pull
    // this entry in.
    must(host, "clip.place", clip_place("other", kPlainAsset, 19200));
    must(host, "take.promote", {{"takeId", "take2"}, {"targetClipId", "plain"}});

    auto gen = host.lineage("gen-clip");
    ASSERT_TRUE(gen.has_value());
    EXPECT_EQ((*gen)["clipId"], "gen-clip");
    EXPECT_EQ(chain_names(*gen),
              (std::vector<std::string>{"gen.song", "gen.landed", "clip.place"}));
    // The actor is a plain string here, while a journal page gives an object with kind and name.
    EXPECT_EQ((*gen)["chain"][0]["actor"], "user");
    // Chain entries have five members, against six in a journal page entry, which also carries the
    // hash.
    EXPECT_EQ(std::set<std::string>({"actor", "id", "name", "params", "ts"}).size(),
              (*gen)["chain"][0].size());

    // Take 2 promoted into "plain": its landing and the promotion join the
    // chain; the other request and the clip "other" stay out.
    auto promoted = host.lineage("plain");
    ASSERT_TRUE(promoted.has_value());
    EXPECT_EQ(chain_names(*promoted),
              (std::vector<std::string>{"gen.landed", "clip.place", "take.promote"}));
    EXPECT_EQ((*promoted)["chain"][0]["params"]["takeId"], "take2");

    auto unknown = host.lineage("ghost");
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().code(), "unknown_clip");
    // The host passes on the wording of the timeline core's own error for that clip id.
    EXPECT_EQ(unknown.error().message(),
              tc::CommandError(tc::CommandErrorKind::UnknownClip, "ghost").message());
}

TEST(Lineage, GenRequestParams) {
    StudioHost host = journal_memory_host();
    must(host, "track.add", {{"trackId", "t1"}, {"name", "One"}});
    const json landed = {{"requestId", kOtherRequest},
                         {"sourceCommand", "gen.song"},
                         {"takeId", "take2"},
                         {"assetHashes", {{"mix", kTakeAsset}}},
                         {"engineIdentity", {{"model", "m"}, {"device", "cpu"}}}};
    must(host, "gen.landed", landed);
    // With no gen.song entry for the request, the parameters of its landing are the answer.
    EXPECT_EQ(host.gen_request_params(kOtherRequest), landed);
    // Nothing in the journal mentions this request yet, so the result is empty.
    EXPECT_FALSE(host.gen_request_params(kRequest).has_value());
    const json song = {{"requestId", kRequest},
                       {"trackId", "t1"},
                       {"insertAtTicks", 0},
                       {"request", {{"caption", "x"}}}};
    must(host, "gen.song", song);
    json later = landed;
    later["requestId"] = kRequest;
    later["takeId"] = "take3";
    must(host, "gen.landed", later);
    // Both a gen.song and a landing now carry this request id, and the gen.song parameters win
    // over those of the landing.
    EXPECT_EQ(host.gen_request_params(kRequest), song);
}

}  // namespace
}  // namespace velkor::agent_surface
