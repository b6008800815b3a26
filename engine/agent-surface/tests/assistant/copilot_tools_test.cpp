// One tool call of the model: budget, guards, region, dispatch as agent
// "vantorel", and the texts the model and the dock receive.
#include <fmt/format.h>

#include "assistant/copilot_fixture.hpp"

namespace velkor::agent_surface::copilot::testing {
namespace {

using nlohmann::json;

// Calls the tool executor directly, with no assistant, endpoint or turn thread, so text and events
// are ready when call() returns.
class ToolCalls : public ::testing::Test {
  protected:
    ToolCalls() : cell_(open_cell(dir_.path() / "song.vstudio")) {}

    // Runs one call; the text for the model, with the two events in `events_`.
    std::string call(const std::string& name, const std::string& args, int* counter = nullptr) {
        // A new turn for each call means events_ holds the events of the latest call alone: index
        // 0 is the start, index 1 the finish.
        TurnHandle turn;
        // Without a counter from the test, a call starts from a budget of zero used calls. Pass
        // one to carry the count over several calls.
        int local = 0;
        auto text =
            execute_tool_call(*cell_, registry_dispatch(), turn, PendingCall{"call_1", name, args},
                              counter ? *counter : local);
        events_ = event_objects(turn.shared);
        return text;
    }
    std::size_t journal_size() {
        return cell_->with_host([](StudioHost& h) { return h.session.entries().size(); });
    }

    TempDir dir_;
    std::shared_ptr<HostCell> cell_;
    std::vector<json> events_;
};

TEST_F(ToolCalls, ASuccessfulCommandIsJournaledAsVantorel) {
    const auto text = call("studio_track_add", R"({"trackId":"t1","name":"Lead"})");
    ASSERT_EQ(events_.size(), 2u);
    EXPECT_EQ(events_[0]["type"], "tool_call_started");
    EXPECT_EQ(events_[0]["tier"], "perform");
    EXPECT_EQ(events_[0]["call_id"], "call_1");
    EXPECT_EQ(events_[1]["type"], "tool_call_finished");
    EXPECT_EQ(events_[1]["ok"], true);
    // The dock's summary is the model's text cut to 200 characters, not a text of its own.
    EXPECT_EQ(events_[1]["result_summary"], truncate(text, 200));
    const auto actor =
        cell_->with_host([](StudioHost& h) { return h.session.entries().back().actor; });
    // The registry dispatch passes the actor on to the journal, so the last entry shows who the
    // executor acted for.
    EXPECT_EQ(actor, vantorel_actor());
}

TEST_F(ToolCalls, TheTwentySixthCallIsRefusedWithoutDispatch) {
    // 25 calls already used is the whole budget, so this one would be the twenty-sixth.
    int counter = 25;
    const auto before = journal_size();
    const auto text = call("studio_track_add", R"({"trackId":"t1","name":"Lead"})", &counter);
    EXPECT_EQ(text,
              "error: tool budget exhausted (25 calls this turn). Answer with what you have.");
    // The refusal doesn't raise the counter: it stays at 25, whatever number of further calls the
    // model tries.
    EXPECT_EQ(counter, 25);
    // A refused call still reports both its start and its finish, so the dock never shows a call
    // left open.
    ASSERT_EQ(events_.size(), 2u);
    EXPECT_EQ(events_[1]["ok"], false);
    // An unchanged journal shows that the track was not added, which the error text alone would
    // not prove.
    EXPECT_EQ(journal_size(), before);
}

TEST_F(ToolCalls, ArgumentsEmptyOrUnparsable) {
    int counter = 0;
    // Blank arguments count as an empty object, so a tool that needs none runs normally.
    call("studio_snapshot", "  \n", &counter);
    EXPECT_EQ(events_[0]["args_summary"], "{}");
    EXPECT_EQ(events_[1]["ok"], true) << events_[1].dump();
    const auto text = call("studio_snapshot", "{nope", &counter);
    // Text that doesn't parse is summarised as null, which sets it apart from the blank case with
    // its {}.
    EXPECT_EQ(events_[0]["args_summary"], "null");
    EXPECT_EQ(text, "error: arguments for studio_snapshot were not valid JSON");
    // The blank call takes the counter from 0 to 1 and the unparsable one from 1 to 2, so bad JSON
    // uses up budget too.
    EXPECT_EQ(counter, 2) << "a refused call after the budget check still counts";
    // Arguments nested 100,000 levels deep read as no valid JSON.
    const auto deep =
        call("studio_snapshot", std::string(100'000, '[') + std::string(100'000, ']'), &counter);
    EXPECT_EQ(events_[0]["args_summary"], "null");
    EXPECT_EQ(deep, "error: arguments for studio_snapshot were not valid JSON");
}

// Two guards are at work: one looks at the tool's name, the other at the arguments of tools whose
// name suggests settings or preferences. Both ignore case, as the mixed spellings show.
TEST_F(ToolCalls, TheGuardTable) {
    struct Row {
        std::string name, args, refusal;  // empty refusal: passes the guards
    };
    // The last three rows mark the limits. Fields such as "other" and "note" are not looked at, a
    // key that is a number is passed over, and studio_snapshot is no settings tool, so its
    // "copilot.x" key doesn't matter. In the user_prefs row the harmless namespace "ui" doesn't
    // stop the search: the "setting" field is still found.
    const std::vector<Row> rows = {
        {"read_KeyChain_item", "{}",
         "blocked: read_KeyChain_item looks credential-shaped; Vantorel never reads or writes "
         "keys"},
        {"studio_API_KEY", "{}",
         "blocked: studio_API_KEY looks credential-shaped; Vantorel never reads or writes keys"},
        {"set_Setting", R"({"key":"CoPilot.Endpoint"})",
         "blocked: 'CoPilot.Endpoint' configures Vantorel itself; change it in Vantorel's "
         "settings"},
        {"app_config_write", R"({"value":"my TOKEN store"})",
         "blocked: setting 'my TOKEN store' looks credential-shaped; Vantorel never touches keys"},
        {"user_prefs", R"({"namespace":"ui","setting":"copilot.model"})",
         "blocked: 'copilot.model' configures Vantorel itself; change it in Vantorel's settings"},
        {"user_preference", R"({"key":"theme","value":"password"})",
         "blocked: setting 'password' looks credential-shaped; Vantorel never touches keys"},
        {"set_setting", R"({"other":"copilot.x","note":"token"})", ""},
        {"set_setting", R"({"key":7})", ""},
        {"studio_snapshot", R"({"key":"copilot.x"})", ""},
    };
    for (const auto& row : rows) {
        auto refusal = guard_refusal(row.name, json::parse(row.args));
        if (row.refusal.empty()) {
            EXPECT_FALSE(refusal) << row.name << " " << *refusal;
        } else {
            // A call that wrongly passes the guards compares as an empty string, so the row fails
            // with a readable difference instead of reading an empty optional.
            EXPECT_EQ(refusal.value_or(""), row.refusal) << row.name;
        }
    }
    // The same refusal seen through the executor, which puts "error: " in front of it for the
    // model.
    EXPECT_EQ(call("read_KeyChain_item", "{}"),
              "error: blocked: read_KeyChain_item looks credential-shaped; Vantorel never reads or "
              "writes keys");
}

// Derives from a call's arguments the part of the timeline it concerns. Fields that can't be used
// are left out, so the result may hold a start with no end, or nothing.
TEST_F(ToolCalls, TheRegionTable) {
    struct Row {
        std::string args;
        json region;
    };
    // With a start of 3840 and a length of 7680, the end is 3840 + 7680 = 11520. Explicit region
    // fields win over these, and atTicks wins over positionTicks. Numbers must be integers that
    // fit a signed 64-bit value: 3840.0 and 9223372036854775808 are ignored. When start plus
    // length would overflow in either direction, the start stays and the end is dropped. An id
    // that isn't a string, such as trackId 7, is skipped while the other ids are kept.
    const std::vector<Row> rows = {
        {R"({"startTicks":3840,"lengthTicks":7680})", {{"endTicks", 11520}, {"startTicks", 3840}}},
        {R"({"startTicks":3840,"lengthTicks":7680,"regionStartTicks":0,"regionEndTicks":960})",
         {{"endTicks", 960}, {"startTicks", 0}}},
        {R"({"startTicks":3840.0})", json::object()},
        {R"({"startTicks":10,"endTicks":20})", {{"endTicks", 20}, {"startTicks", 10}}},
        {R"({"positionTicks":5,"atTicks":4})", {{"startTicks", 4}}},
        {R"({"startTicks":9223372036854775807,"lengthTicks":1})",
         {{"startTicks", 9223372036854775807LL}}},
        {R"({"startTicks":-9223372036854775808,"lengthTicks":-1})",
         {{"startTicks", std::numeric_limits<std::int64_t>::min()}}},
        {R"({"atTicks":9223372036854775808})", json::object()},
        {R"({"clipId":"c1","trackId":7,"sectionId":"s","newClipId":"n","targetTrackId":"tt"})",
         {{"clipId", "c1"}, {"newClipId", "n"}, {"sectionId", "s"}, {"targetTrackId", "tt"}}},
        {R"([1,2])", json::object()},
    };
    for (const auto& row : rows)
        EXPECT_EQ(call_region(json::parse(row.args)), row.region) << row.args;
}

TEST_F(ToolCalls, UnknownToolsConfirmationAndLongResults) {
    auto text = call("no_such_tool", "{}");
    // A name the registry doesn't know still gets a start event, with "unknown" in place of a
    // tier.
    EXPECT_EQ(events_[0]["tier"], "unknown");
    EXPECT_EQ(text, "error: unknown tool: no_such_tool");

    // No "confirm" argument is given, so this tool answers with an error that mentions it instead
    // of removing anything.
    text = call("studio_track_remove", R"({"trackId":"t1"})");
    EXPECT_TRUE(text.starts_with("error: ")) << text;
    EXPECT_NE(text.find("confirm"), std::string::npos) << text;
    EXPECT_EQ(events_[0]["tier"], "manage");

    // A snapshot is far longer than a summary.
    text = call("studio_snapshot", "{}");
    // Makes sure the result is well over the 200-character limit; otherwise the checks on the cut
    // summary would prove nothing.
    ASSERT_GT(text.size(), 400u);
    EXPECT_EQ(events_[1]["result_summary"], truncate(text, 200));
    EXPECT_TRUE(events_[1]["result_summary"].get<std::string>().ends_with("\u2026"));
    EXPECT_TRUE(json::accept(text)) << "the model gets the whole result";
}

TEST_F(ToolCalls, AnExportOutsideTheAllowedRootsIsRefused) {
    // A second temporary folder, beside the project's own and not inside it, gives a path that
    // exists but is not allowed.
    TempDir elsewhere;
    const auto out = (elsewhere.path() / "mix.wav").string();
    // Confirmation is given up front, so the refusal must come from the path and not from a
    // missing "confirm".
    const auto text = call("studio_export_master",
                           json{{"outputPath", out}, {"format", "wav"}, {"confirm", true}}.dump());
    EXPECT_TRUE(text.starts_with("error: ")) << text;
    EXPECT_NE(text.find("outside the folders this caller may use"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(ToolCalls, APoisonedHostIsNotTouched) {
    // The exception passes through to the caller, but the cell remembers it: an edit broken off
    // halfway may have left the host inconsistent, so later access is refused.
    EXPECT_THROW(cell_->with_host([](StudioHost&) { throw std::runtime_error("mid-edit"); }),
                 std::runtime_error);
    // Even a tool that only reads is refused, and the failure reaches the model as text, not as an
    // exception.
    EXPECT_EQ(call("studio_snapshot", "{}"), "error: engine lock poisoned");
    EXPECT_EQ(events_[1]["ok"], false);
}

TEST(CopilotText, TruncateTrimAndScrub) {
    const std::string a140(140, 'a');
    EXPECT_EQ(truncate(a140, 140), a140);
    // The limit counts the kept characters without the ellipsis: 141 characters cut to 140 give
    // 140 plus the mark.
    EXPECT_EQ(truncate(a140 + "b", 140), a140 + "\u2026");
    // Each é takes two bytes in UTF-8, so a limit counted in bytes would have kept just one of
    // them.
    EXPECT_EQ(truncate("\u00e9\u00e9\u00e9", 2), "\u00e9\u00e9\u2026") << "counts characters";
    // Trimming also covers Unicode spaces, here the ideographic, no-break and em space, which a
    // byte-wise isspace would miss.
    EXPECT_EQ(trim("\u3000\u00a0 hi there\t\n\u2003"), "hi there");
    EXPECT_EQ(scrub_secret("a secret1 b secret1", std::string("secret1")),
              "a \u2022\u2022\u2022 b \u2022\u2022\u2022");
    // A five-character secret is left in place, while the seven-character ones here are masked.
    // Replacing very short strings would also hit ordinary text.
    EXPECT_EQ(scrub_secret("a 12345", std::string("12345")), "a 12345");
    EXPECT_EQ(scrub_secret("a 12345", std::nullopt), "a 12345");
    json v{{"k123456", {1, "x k123456 y", {{"n", "k123456"}}}}, {"b", true}};
    // Works through nested arrays and objects in place, but changes string values only: the object
    // key that equals the secret stays as it is.
    scrub_value(v, "k123456");
    EXPECT_EQ(v, (json{{"k123456", {1, "x \u2022\u2022\u2022 y", {{"n", "\u2022\u2022\u2022"}}}},
                       {"b", true}}));
    // Each bad byte gets a replacement mark of its own: one for 0xFF and two for the two bytes of
    // the sequence that was cut short.
    EXPECT_EQ(valid_utf8("a\xff\xe2\x82"), "a\uFFFD\uFFFD\uFFFD");
}

TEST(CopilotText, UrlsAndContentTypes) {
    // Outer blanks and all trailing slashes go before the path is added. An address that already
    // ends in that path doesn't get it twice.
    EXPECT_EQ(completions_url("  https://h/v1//  "), "https://h/v1/chat/completions");
    EXPECT_EQ(completions_url("https://h/v1/chat/completions/"), "https://h/v1/chat/completions");
    EXPECT_TRUE(is_json_content_type(std::string("application/json; charset=utf-8")));
    // The match is case-sensitive, and a control character in the header makes it fail as well.
    EXPECT_FALSE(is_json_content_type(std::string("Application/JSON")));
    EXPECT_FALSE(is_json_content_type(std::string("application/json\x01")));
    EXPECT_FALSE(is_json_content_type(std::nullopt));
    EXPECT_EQ(status_text(401), "401 Unauthorized");
    // A code without a known reason phrase is given as the bare number, with no trailing space.
    EXPECT_EQ(status_text(299), "299");
}

TEST(CopilotPrompt, TheBuiltInPromptHasItsPartsInOrder) {
    const std::string prompt(builtin_system_prompt());
    const std::vector<std::string> in_order = {
        "# Vantorel, zez Uzirorar: Velkor's Music Studio system prompt\n",
        "You are Vantorel, the in-house producer inside Velkor's Music Studio.",
        "The\nEngineer",
        "## Who you are",
        "You are calm,\nwarm, and direct.",
        "## How the Studio works (so you act, not guess)",
        "Time is integer ticks at 960 PPQ. A bar in 4/4 is 3840 ticks; a beat is 960.",
        "The session is stems-native.",
        "If it\nshimmers, a model made it.",
        "## First move",
        "`studio_snapshot`",
        "## How to work",
        "Smallest faithful set of commands.",
        "If a tool errors, say so plainly and adapt.",
        "One question maximum when you genuinely need a\ndecision. Otherwise act.",
        "## Tiers and confirmation (enforced by the app, not just by you)",
        "Read tools are free: snapshots, journal, takes, lineage, waveforms, stats.",
        "## Hard limits",
        "A per-turn tool budget (25 calls). Plan ahead and batch your reads.",
        "Do not fight the person.",
        "## Style",
        "Plain, warm, direct. Short lines.",
        "No marketing words. No em-dashes.",
    };
    // The search for a part starts where the previous one ended, so a part that exists but stands
    // too early counts as missing.
    std::size_t at = 0;
    for (const auto& part : in_order) {
        const auto found = prompt.find(part, at);
        ASSERT_NE(found, std::string::npos) << part;
        at = found + part.size();
    }
    // Together these two checks demand exactly one newline after the last sentence.
    EXPECT_TRUE(prompt.ends_with(".\n"));
    EXPECT_FALSE(prompt.ends_with("\n\n"));
}

TEST(CopilotManifest, OneEntryPerRegistryToolInOrder) {
    const auto manifest = tool_manifest();
    const auto defs = registry::tool_defs();
    ASSERT_EQ(manifest["count"], defs.size());
    // The count is a field of its own, so it is checked apart from the array's real length. Both
    // must hold before the loop uses the index on both lists.
    ASSERT_EQ(manifest["tools"].size(), defs.size());
    for (std::size_t i = 0; i < defs.size(); ++i) {
        EXPECT_EQ(manifest["tools"][i]["name"], defs[i].name);
        EXPECT_EQ(manifest["tools"][i]["tier"], tool_tier_wire(defs[i].tier));
        EXPECT_EQ(manifest["tools"][i]["description"], defs[i].description);
    }
}

}  // namespace
}  // namespace velkor::agent_surface::copilot::testing
