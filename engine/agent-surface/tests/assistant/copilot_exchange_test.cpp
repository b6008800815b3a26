// The model exchange over the wire: what the endpoint receives, how streamed
// and whole replies are read, every way a request can end, and the key kept
// out of everything shown.
#include <fmt/format.h>

#include "assistant/copilot_fixture.hpp"
#include "velkor/timeline_core/json_read.hpp"

namespace velkor::agent_surface::copilot::testing {
namespace {

using nlohmann::json;

// A whole JSON completion, not an event stream, so a test that only looks at the request gets a
// turn that ends "done" after one completion without writing a script.
const Reply kAnswer = json_reply(R"({"choices":[{"message":{"content":"ok"}}]})");

// Starts each test with kAnswer as the fallback. Scripted replies are used up first, so a test
// that scripts too few gets the plain "ok" answer for the rest instead of a hanging request.
class Exchange : public CopilotFixture {
  protected:
    Exchange() { endpoint_.set_fallback(kAnswer); }

    // Builds its own config so that a test can vary the endpoint's form and the key. The blanks
    // around " model-x " are deliberate: a later test expects the name to arrive with them.
    json turn_at(const std::string& endpoint, std::optional<std::string> key = std::nullopt) {
        auto r = copilot().send(CopilotConfig{endpoint, " model-x ", std::move(key), std::nullopt},
                                "hi");
        // A helper that returns a value can't use ASSERT, which returns void, so a refused send is
        // recorded here and the code runs on with turn 0. The error text is only evaluated when
        // the check fails.
        EXPECT_TRUE(r) << r.error();
        return finish(r.value_or(0));
    }
};

// The forms differ in trailing slashes, surrounding white space and whether the completions path
// is already there. Each must end in the same target, so the path is neither doubled nor left with
// an extra slash.
TEST_F(Exchange, EveryEndpointFormPostsToOneChatCompletionsPath) {
    const auto base = endpoint_.base_url();
    for (const auto& form : {base, base + "/", base + "///", "  " + base + "/chat/completions/ \n",
                             base + "/chat/completions"}) {
        ASSERT_EQ(turn_at(form)["state"], "done") << form;
        // The turn has ended by now, so the last recorded request is the one this form caused.
        const auto req = endpoint_.requests().back();
        EXPECT_EQ(req.method, "POST") << form;
        EXPECT_EQ(req.target, "/v1/chat/completions") << form;
    }
}

TEST_F(Exchange, TheRequestCarriesExactlyTheModelMessagesStreamAndTools) {
    ASSERT_EQ(turn_at(endpoint_.base_url())["state"], "done");
    const auto req = endpoint_.requests().back();
    EXPECT_EQ(req.headers.at("content-type"), "application/json");
    EXPECT_FALSE(req.headers.contains("authorization"));
    const auto body = req.json();
    std::vector<std::string> keys;
    // nlohmann's json object iterates in key order, so the expected list is alphabetical and says
    // nothing about the order on the wire. A member added to the request body makes the comparison
    // fail.
    for (const auto& [k, v] : body.items())
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"messages", "model", "stream", "tools"}));
    EXPECT_EQ(body["model"], " model-x ") << "the model goes out untrimmed";
    EXPECT_EQ(body["stream"], true);
    const auto defs = registry::tool_defs();
    // The count is a literal, so adding or removing a registry tool means changing this number.
    // The loop then checks that the tools go out in registry order, each with its name and its
    // schema unchanged.
    ASSERT_EQ(body["tools"].size(), 148u);
    for (std::size_t i = 0; i < defs.size(); ++i) {
        EXPECT_EQ(body["tools"][i]["type"], "function");
        EXPECT_EQ(body["tools"][i]["function"]["name"], defs[i].name);
        EXPECT_EQ(body["tools"][i]["function"]["parameters"], defs[i].inputSchema);
    }
    // Whole objects are compared, so an extra member in the system message would fail as well.
    EXPECT_EQ(body["messages"][0],
              (json{{"content", std::string(builtin_system_prompt())}, {"role", "system"}}));

    // The same endpoint with a key: the only change looked for is the authorization header, which
    // the first half of the test requires to be absent.
    ASSERT_EQ(turn_at(endpoint_.base_url(), "sk-live")["state"], "done");
    EXPECT_EQ(endpoint_.requests().back().headers.at("authorization"), "Bearer sk-live");
}

// The trailing line feed is part of the check: the override goes out exactly as given, with
// nothing trimmed and nothing of the built-in prompt added.
TEST_F(Exchange, AnOverrideReplacesTheBuiltInPrompt) {
    auto r = copilot().send(
        CopilotConfig{endpoint_.base_url(), "m", std::nullopt, std::string("Be terse.\n")}, "hi");
    ASSERT_TRUE(r);
    ASSERT_EQ(finish(*r)["state"], "done");
    EXPECT_EQ(endpoint_.requests().back().json()["messages"][0]["content"], "Be terse.\n");
}

TEST_F(Exchange, StreamedToolCallsRunAndTheirResultsGoBackToTheModel) {
    // One turn, two requests. The first reply gives the id and name in one piece and the arguments
    // in two more with empty id and name; the second reply answers once the tool's result has been
    // sent.
    endpoint_.script({
        sse({call_chunk("call_a", "studio_track_add", ""), call_chunk("", "", R"({"trackId":)"),
             call_chunk("", "", R"("t1","name":"Lead"})"), "data: [DONE]\n\n"}),
        sse({text_chunk("Added "), text_chunk("a track."), "data: [DONE]\n\n"}),
    });
    const auto done = turn();
    ASSERT_EQ(done["state"], "done") << done.dump();
    const auto started = events_of(done, "tool_call_started");
    ASSERT_EQ(started.size(), 1u);
    // The summary is the parsed arguments written out again with sorted keys, so "name" comes
    // before "trackId" although the model sent them the other way round. The message sent back to
    // the model keeps the original text.
    EXPECT_EQ(started[0]["args_summary"], R"({"name":"Lead","trackId":"t1"})");
    EXPECT_EQ(started[0]["region"], (json{{"trackId", "t1"}}));
    const auto finished = events_of(done, "tool_call_finished");
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0]["ok"], true) << finished[0].dump();

    // The second request holds the system prompt, the user's "hi", the assistant's tool call and
    // the tool's result, in that order.
    const auto second = endpoint_.requests().at(1).json()["messages"];
    ASSERT_EQ(second.size(), 4u);
    // No "content" member is expected, because this completion sent no text. The arguments are the
    // joined pieces, byte for byte, and the id must match the tool message that follows.
    EXPECT_EQ(second[2], (json{{"role", "assistant"},
                               {"tool_calls",
                                {{{"function",
                                   {{"arguments", R"({"trackId":"t1","name":"Lead"})"},
                                    {"name", "studio_track_add"}}},
                                  {"id", "call_a"},
                                  {"type", "function"}}}}}));
    EXPECT_EQ(second[3]["role"], "tool");
    EXPECT_EQ(second[3]["tool_call_id"], "call_a");
    // The "error: " prefix is how a failed tool call is told to the model, so its absence shows
    // that the call went through.
    EXPECT_FALSE(second[3]["content"].get<std::string>().starts_with("error: "));

    // The edit made by the tool is the newest session entry, and it must carry the assistant's
    // actor. The lambda returns by value, so nothing refers into the host once the access is over.
    const auto actor =
        cell_->with_host([](StudioHost& h) { return h.session.entries().back().actor; });
    EXPECT_EQ(actor, vantorel_actor());
    std::string text;
    for (const auto& e : events_of(done, "text_delta"))
        text += e["text"].get<std::string>();
    EXPECT_EQ(text, "Added a track.");
}

// A turn's text pieces are kept once, by the turn; what each completion
// said, for the model and for the conversation, is its own pieces only, with
// or without a key to scrub.
TEST_F(Exchange, EachCompletionsReplyIsItsOwnTextOnly) {
    for (const auto& key : {std::optional<std::string>(), std::optional<std::string>("k3y-42")}) {
        // Requests pile up over both rounds of the loop, so later lookups count from here: asked +
        // 1 is the first turn's second completion and asked + 2 is the second turn's only one.
        const auto asked = endpoint_.requests().size();
        // The first turn uses two replies, a tool call and then the closing text; the second turn
        // uses the third.
        endpoint_.script({
            sse({text_chunk("Let me "), text_chunk("look."),
                 call_chunk("c1", "studio_snapshot", "{}")}),
            sse({text_chunk("Done"), text_chunk(".")}),
            sse({text_chunk("ok")}),
        });
        ASSERT_EQ(turn("first", key)["state"], "done");
        const auto second = endpoint_.requests().at(asked + 1).json()["messages"];
        ASSERT_EQ(second.size(), 4u);
        EXPECT_EQ(second[2]["content"], "Let me look.");
        ASSERT_EQ(turn("second", key)["state"], "done");
        // The four messages are the system prompt, "first", "Done." and "second". Only the text of
        // the turn's last completion enters the conversation; "Let me look." and the tool messages
        // stay within their own turn.
        const auto third = endpoint_.requests().at(asked + 2).json()["messages"];
        ASSERT_EQ(third.size(), 4u);
        EXPECT_EQ(third[1], (json{{"content", "first"}, {"role", "user"}}));
        EXPECT_EQ(third[2], (json{{"content", "Done."}, {"role", "assistant"}}));
        // Without the reset, the round with a key would start with the messages of the round
        // without one, and both counts of four would be wrong.
        ASSERT_TRUE(copilot().reset_history());
    }
}

// One stream as the reader takes it, fed in reads of `size` bytes (the
// last one shorter), the pieces read handed to the turn after each read as
// the response sink does; `secret` is the turn's key.
std::pair<std::vector<json>, ModelReply> read_in(const std::string& stream, std::size_t size,
                                                 std::optional<std::string> secret = {}) {
    // Declared before the reader, which keeps a pointer to it, and given the secret before any
    // line is read, so pieces are scrubbed from the first one on.
    TurnHandle turn;
    turn.secret = std::move(secret);
    StreamReader reader(&turn);
    LineAssembler lines;
    auto take = [&](std::string_view line) {
        reader.line(line);
        return true;
    };
    const std::string_view all(stream);
    // `size` must be above zero or the loop never ends. With 10 bytes and a size of 4 the reads
    // are 4, 4 and 2 bytes, since substr stops at the end of the stream. The assembler keeps an
    // unfinished line between reads.
    for (std::size_t at = 0; at < all.size(); at += size) {
        lines.feed(all.substr(at, size), take);
        reader.flush();
    }
    // A stream may end without a line feed. What is left in the assembler has to reach the reader
    // before finish() closes the reply, or the last line would be lost.
    if (auto last = lines.finish()) reader.line(*last);
    auto reply = reader.finish();
    return {event_objects(turn.shared), std::move(reply)};
}

// The same, fed in two pieces cut at `cut`.
std::pair<std::vector<json>, ModelReply> read_split(const std::string& stream, std::size_t cut) {
    // Unlike read_in, this never flushes between feeds, so the events it returns depend on
    // finish() handing over the pieces still waiting.
    TurnHandle turn;
    StreamReader reader(&turn);
    LineAssembler lines;
    auto take = [&](std::string_view line) {
        reader.line(line);
        return true;
    };
    // A cut of 0 or of the full size makes one of the two feeds empty, so the stream arrives in
    // one go. A cut past the end would make substr throw.
    lines.feed(std::string_view(stream).substr(0, cut), take);
    lines.feed(std::string_view(stream).substr(cut), take);
    if (auto last = lines.finish()) reader.line(*last);
    auto reply = reader.finish();
    return {event_objects(turn.shared), std::move(reply)};
}

// at() throws when an event has no "text", so an event of another kind fails the test instead of
// being skipped.
std::vector<std::string> texts_of(const std::vector<json>& events) {
    std::vector<std::string> out;
    for (const auto& e : events)
        out.push_back(e.at("text").get<std::string>());
    return out;
}

// Each row gives a stream with the text and the calls the reader must make of it. Lines that can't
// be used are passed over without ending the stream, so several rows put a good line after a bad
// one.
TEST(StreamReading, TheStreamTable) {
    const std::string big(100'000, 'x');
    struct Row {
        std::string name, stream;
        std::string text;
        std::vector<PendingCall> calls;
    };
    // Two rows traced. Odd indices: -3, 2.0 and "5" all fall back to index 0, so the arguments "1"
    // and "2" join into "12", and the bare 7 is skipped. Repeated member: index 70 alone would be
    // dropped as too high, but the later 1 replaces it, so call "k" stays.
    const std::vector<Row> rows = {
        {"arguments over later pieces",
         call_chunk("c1", "studio_snapshot", "") + call_chunk("", "", "{\"a\"") +
             call_chunk("", "", ":1}"),
         "",
         {{"c1", "studio_snapshot", "{\"a\":1}"}}},
        {"index 64 is ignored", call_chunk("c1", "x", "{}", 64), "", {}},
        {"no index joins index 0",
         call_chunk("c1", "x", "") +
             R"(data: {"choices":[{"delta":{"tool_calls":[{"function":{"arguments":"[1]"}}]}}]})"
             "\n",
         "",
         {{"c1", "x", "[1]"}}},
        {"ids given by position",
         call_chunk("", "first", "{}", 0) + call_chunk("", "second", "{}", 1),
         "",
         {{"call_0", "first", "{}"}, {"call_1", "second", "{}"}}},
        {"a call without a name is dropped",
         call_chunk("c0", "", "{}", 0) + call_chunk("c1", "named", "{}", 1),
         "",
         {{"c1", "named", "{}"}}},
        {"lines after [DONE] are still read",
         text_chunk("a") + "data: [DONE]\n\n" + text_chunk("b"),
         "ab",
         {}},
        {"no [DONE] at all", text_chunk("a") + text_chunk("b"), "ab", {}},
        {"CRLF and data: without a blank",
         "data:{\"choices\":[{\"delta\":{\"content\":\"c\"}}]}\r\n\r\n",
         "c",
         {}},
        {"bad JSON, other fields, no choices, empty content",
         "data: {nope\n\nevent: ping\n: comment\ndata: {\"choices\":[]}\n\n"
         "data: {\"choices\":[{\"delta\":{\"content\":\"\"}}]}\n" +
             text_chunk("ok"),
         "ok",
         {}},
        {"a 100 kB line arrives whole", text_chunk(big), big, {}},
        {"the last line needs no line feed",
         R"(data: {"choices":[{"delta":{"content":"end"}}]})",
         "end",
         {}},
        {"a line nested past the limit says nothing",
         "data: {\"choices\":[{\"delta\":{\"content\":\"x\",\"y\":" + std::string(100'000, '[') +
             std::string(100'000, ']') + "}}]}\n" + text_chunk("ok"),
         "ok",
         {}},
        {"a repeated member counts with its last value",
         R"(data: {"choices":[{"delta":{"content":"a"}}],"choices":[{"delta":{"content":"b"}}]})"
         "\n"
         R"(data: {"choices":[{"delta":{"content":"c","content":7}}]})"
         "\n"
         R"(data: {"choices":[{"delta":{"content":"d"},"delta":[]}]})"
         "\n"
         R"(data: {"choices":[{"delta":{"tool_calls":[{"index":70,"index":1,"id":"k","function":{"name":"n"}}]}}]})"
         "\n",
         "b",
         {{"k", "n", ""}}},
        {"odd indices join index 0",
         R"(data: {"choices":[{"delta":{"tool_calls":[{"index":-3,"id":"a","function":{"name":"x"}},{"index":2.0,"function":{"arguments":"1"}},{"index":"5","function":{"arguments":"2"}},7]}}]})"
         "\n",
         "",
         {{"a", "x", "12"}}},
        {"only the first choice and a delta object count",
         R"(data: {"choices":[{"delta":"no"},{"delta":{"content":"second"}}]})"
         "\n"
         R"(data: {"choices":[{"delta":{"content":"first"}},{"delta":{"content":"second"}}]})"
         "\n"
         R"(data: [{"choices":[{"delta":{"content":"array"}}]}])"
         "\n"
         R"(data: {"choices":[{"delta":{"content":"trailing"}}]} x)"
         "\n",
         "first",
         {}},
    };
    for (const auto& row : rows) {
        const auto [events, reply] = read_split(row.stream, row.stream.size());
        EXPECT_EQ(reply.text, row.text) << row.name;
        EXPECT_EQ(reply.calls, row.calls) << row.name;
    }
}

// A line that isn't valid JSON from end to end must yield nothing at all, even if its content was
// readable before the fault. Each row is also given to the engine's document reader, so the two
// must change together.
TEST(StreamReading, EachLineIsReadAsStrictJson) {
    // The delta's content around `value`, which must be the whole JSON value.
    auto with = [](std::string_view value, std::string_view more = "") {
        // Doubled braces are fmt's way to write one brace. `more` lands right behind the content
        // value inside the delta, so it has to bring its own comma.
        return fmt::format(R"(data: {{"choices":[{{"delta":{{"content":{}{}}}}}]}})", value, more);
    };
    // The four containers around the value (document, choices, choice, delta) count towards the
    // limit of 128 levels. nest(124) therefore reaches exactly 128 and is read, while nest(125)
    // makes 129 and silences the line.
    auto nest = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
    struct Row {
        std::string name, line;
        std::optional<std::string> text;  // none: the line says nothing
    };
    // Numbers are judged by range as well as form: 1e-400 may shrink to zero and integers past 64
    // bits are accepted, but 1e400 has no finite value and fails. The expected NUL is added as a
    // char, because a string literal would end there.
    const std::vector<Row> rows = {
        {"escapes", with(R"("a\"b\\c\/d\b\f\n\r\t")"), "a\"b\\c/d\b\f\n\r\t"},
        {"unicode escapes and a pair", with(R"("\u00e9\ud83c\udfb8\u0000!")"),
         std::string("\u00e9\U0001F3B8") + '\0' + "!"},
        {"raw UTF-8", with("\"\u00e9\U0001F3B8\""), "\u00e9\U0001F3B8"},
        {"a lone high surrogate", with(R"("\ud83c")"), std::nullopt},
        {"a lone low surrogate", with(R"("\udfb8x")"), std::nullopt},
        {"a high surrogate before a non-low one", with(R"("\ud83c\u0041")"), std::nullopt},
        {"a bad escape", with(R"("\x41")"), std::nullopt},
        {"a short unicode escape", with(R"("\u12")"), std::nullopt},
        {"a raw control byte", with("\"a\x01\""), std::nullopt},
        {"a byte that is not UTF-8", with("\"a\xff\""), std::nullopt},
        {"an overlong form", with("\"\xc0\xaf\""), std::nullopt},
        {"an encoded surrogate", with("\"\xed\xa0\x80\""), std::nullopt},
        {"beyond U+10FFFF", with("\"\xf4\x90\x80\x80\""), std::nullopt},
        {"a byte order mark first", "data: \xEF\xBB\xBF" + with("\"bom\"").substr(6), "bom"},
        {"white space of JSON",
         "data: {\"choices\" :\t[ {\"delta\"\r\t:{ \"content\" : \"ws\" } } ] }", "ws"},
        {"numbers beside",
         with("\"n\"",
              R"(,"a":[0,-0,1.5e3,-2E-2,1e-400,18446744073709551616,-9223372036854775809])"),
         "n"},
        {"a leading zero", with("\"z\"", R"(,"a":01)"), std::nullopt},
        {"a bare minus", with("\"z\"", R"(,"a":-)"), std::nullopt},
        {"a point without digits", with("\"z\"", R"(,"a":1.)"), std::nullopt},
        {"an exponent without digits", with("\"z\"", R"(,"a":1e+)"), std::nullopt},
        {"a number too large", with("\"z\"", R"(,"a":1e400)"), std::nullopt},
        {"a plus sign", with("\"z\"", R"(,"a":+1)"), std::nullopt},
        {"a trailing comma in an array", with("\"z\"", R"(,"a":[1,])"), std::nullopt},
        {"a trailing comma in an object", with("\"z\"", R"(,"a":{"b":1,})"), std::nullopt},
        {"a missing colon", with("\"z\"", R"(,"a" 1)"), std::nullopt},
        {"a key that is no string", with("\"z\"", R"(,{"a":1})"), std::nullopt},
        {"a cut literal", with("tru"), std::nullopt},
        {"a literal with more", with("nulls"), std::nullopt},
        {"literals", with("\"l\"", R"(,"a":[true,false,null,{},[]])"), "l"},
        {"nesting at the limit", with("\"d\"", ",\"a\":" + nest(124)), "d"},
        {"nesting one past", with("\"d\"", ",\"a\":" + nest(125)), std::nullopt},
        {"two documents", with("\"a\"") + " {}", std::nullopt},
    };
    for (const auto& row : rows) {
        const auto [events, reply] = read_split(row.line + "\n", 0);
        if (row.text) {
            EXPECT_EQ(reply.text, *row.text) << row.name;
            // Exactly one event is required before it is indexed; a reader that gave the text
            // twice or in parts would stop here.
            ASSERT_EQ(events.size(), 1u) << row.name;
            EXPECT_EQ(events[0]["text"], *row.text) << row.name;
        } else {
            EXPECT_TRUE(reply.text.empty()) << row.name << ": " << reply.text;
            EXPECT_TRUE(events.empty()) << row.name;
        }
        // The engine's reader of whole documents agrees on every row.
        const auto doc = timeline_core::parse_json(std::string_view(row.line).substr(6));
        // Only acceptance is compared: the row expects text exactly when the document reader takes
        // the same JSON without its "data: " prefix.
        EXPECT_EQ(doc.has_value(), row.text.has_value()) << row.name;
    }
}

// Strings are scanned eight bytes at a time while nothing in them needs a
// closer look: a byte that does, at any place of a word and of the string,
// is read as the engine's reader of whole documents reads it.
TEST(StreamReading, EveryByteOfALongStringIsSeenWhereverItFalls) {
    // These are the bytes as they stand in the JSON source, so an escape is written with a doubled
    // backslash here. Some are valid in a string and some are not; the document reader decides
    // which.
    const std::vector<std::pair<std::string, std::string>> specials = {
        {"an escaped quote", "\\\""},
        {"an escaped backslash", "\\\\"},
        {"a unicode escape", "\\u00e9"},
        {"a line feed escape", "\\n"},
        {"a raw control byte", "\x01"},
        {"the last control byte", "\x1f"},
        {"a raw delete", "\x7f"},
        {"raw UTF-8", "\u00e9"},
        {"a four-byte scalar", "\U0001F3B8"},
        {"a byte that is not UTF-8", "\xff"},
        {"a cut sequence", "\xe2\x82"},
        {"a bare quote", "\""},
        {"a bare backslash", "\\"},
        {"a space", " "},
    };
    for (const auto& [name, special] : specials) {
        // The special part moves through 24 filler bytes, three words of eight, so it starts at
        // each offset within a word and sequences of several bytes also cross from one word to the
        // next.
        for (std::size_t at = 0; at <= 24; ++at) {
            const std::string text = std::string(at, 'a') + special + std::string(24 - at, 'b');
            const std::string doc = R"({"choices":[{"delta":{"content":")" + text + R"("}}]})";
            const auto plain = timeline_core::parse_json(doc);
            // The expected text is computed, as it can depend on the place. A bare backslash
            // before a filler 'b' forms the valid escape \b, but at 24 it escapes the closing
            // quote and the document fails.
            std::optional<std::string> want;
            if (plain) want = (*plain)["choices"][0]["delta"]["content"].get<std::string>();
            const auto [events, reply] = read_split("data: " + doc + "\n", 0);
            if (want) {
                EXPECT_EQ(reply.text, *want) << name << " at " << at;
                EXPECT_EQ(events.size(), 1u) << name << " at " << at;
            } else {
                EXPECT_TRUE(reply.text.empty()) << name << " at " << at << ": " << reply.text;
                EXPECT_TRUE(events.empty()) << name << " at " << at;
            }
        }
    }
}

// The stream mixes multibyte characters, CRLF ends, a call in two pieces and text after [DONE], so
// the cuts fall inside characters, between CR and LF and inside the "data:" prefix.
TEST(StreamReading, EverySplitGivesTheSameEvents) {
    const std::string stream = text_chunk("h\u00e9llo \U0001F3B8 ") + "\r\n" +
                               call_chunk("c9", "studio_snapshot", "{\"x\":") +
                               call_chunk("", "", "\"\u00fc\"}") + "data: [DONE]\r\n\r\n" +
                               text_chunk("tail");
    const auto [whole_events, whole] = read_split(stream, stream.size());
    // The reference is checked on its own first; otherwise the loop could compare one wrong result
    // with another. The two events are the two texts, since call pieces make no event while the
    // stream is read.
    ASSERT_EQ(whole_events.size(), 2u);
    ASSERT_EQ(whole.calls.size(), 1u);
    EXPECT_EQ(whole.calls[0].arguments, "{\"x\":\"\u00fc\"}");
    // Both ends are included, so an empty first feed and an empty second feed are covered too.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        const auto [events, reply] = read_split(stream, cut);
        EXPECT_EQ(events, whole_events) << cut;
        EXPECT_EQ(reply.text, whole.text) << cut;
        EXPECT_EQ(reply.calls, whole.calls) << cut;
    }
}

// Reads of every size, each cut falling anywhere in a line, on a stream
// whose lines take each of the reader's ways: plain and decoded text, a line
// that fails after its content was read, tool-call pieces, CRLF, a last line
// without a line feed.
TEST(StreamReading, EveryReadSizeGivesTheSameEvents) {
    const std::string stream =
        text_chunk("pläin ") + R"(data: {"choices":[{"delta":{"content":"a\nb\u00e9"}}]})" +
        "\r\n\r\n" + R"(data: {"choices":[{"delta":{"content":"lost"}}]} x)" + "\n" +
        call_chunk("c9", "studio_snapshot", "{\"x\":") + call_chunk("", "", "1}") +
        text_chunk("🎸") + R"(data: {"choices":[{"delta":{"content":"end"}}]})";
    const auto [whole_events, whole] = read_in(stream, stream.size());
    // "lost" is missing on purpose: its line has a stray x behind the JSON, so content that was
    // already read must be dropped.
    const std::vector<std::string> want = {"pläin ", "a\nbé", "🎸", "end"};
    EXPECT_EQ(texts_of(whole_events), want);
    EXPECT_EQ(whole.text, "pläin a\nbé🎸end");
    const std::vector<PendingCall> calls = {{"c9", "studio_snapshot", "{\"x\":1}"}};
    EXPECT_EQ(whole.calls, calls);
    // Starts at 1 because read_in can't advance by 0, and stops below the full size, which gave
    // the reference. At size 1 the reader is flushed after each byte, mostly with no complete line
    // to hand over.
    for (std::size_t size = 1; size < stream.size(); ++size) {
        const auto [events, reply] = read_in(stream, size);
        EXPECT_EQ(events, whole_events) << size;
        EXPECT_EQ(reply.text, whole.text) << size;
        EXPECT_EQ(reply.calls, whole.calls) << size;
    }
}

// The reader keeps its buffers from line to line: what one line said, or
// began to say, must not reach the next, and a string decoded later in a
// line must not touch the content read before it.
TEST(StreamReading, NothingOfOneLineReachesTheNext) {
    // `members` goes between the braces of the delta object, so an empty string gives an empty
    // delta that says nothing.
    auto delta = [](std::string_view members) {
        return fmt::format("data: {{\"choices\":[{{\"delta\":{{{}}}}}]}}\n", members);
    };
    struct Row {
        std::string name, stream;
        std::vector<std::string> texts;
        std::vector<PendingCall> calls;
    };
    // Each stream is built so that a leftover would show. In the first row "x" is read before its
    // line fails; if it stayed in the buffer, the empty delta after it would bring it out. In the
    // last row, call pieces used twice would give the arguments "{}{}".
    const std::vector<Row> rows = {
        {"content of a line that then fails",
         R"(data: {"choices":[{"delta":{"content":"x"}}]} x)"
         "\n" +
             delta(""),
         {},
         {}},
        {"decoded content, then plain",
         delta(R"("content":"a\nb")") + delta(R"("content":"c")"),
         {"a\nb", "c"},
         {}},
        {"content, then a number in its place",
         delta(R"("content":"abc")") + delta(R"("content":7)"),
         {"abc"},
         {}},
        {"content, then a delta without it",
         delta(R"("content":"abc")") + delta(R"("role":"x")"),
         {"abc"},
         {}},
        {"a later decoded key and string leave the content",
         delta(R"("content":"a\u0041","x\u0041":"\u0042\n")"),
         {"aA"},
         {}},
        {"a decoded key is the key",
         R"(data: {"choi\u0063es":[{"delta":{"cont\u0065nt":"e"}}]})",
         {"e"},
         {}},
        {"tool-call pieces are read once",
         call_chunk("c1", "n", "{}") + text_chunk("t") + delta(R"("tool_calls":[])"),
         {"t"},
         {{"c1", "n", "{}"}}},
    };
    for (const auto& row : rows) {
        const auto [events, reply] = read_in(row.stream, row.stream.size());
        EXPECT_EQ(texts_of(events), row.texts) << row.name;
        std::string text;
        for (const auto& t : row.texts)
            text += t;
        // The reply's text must be the events' texts joined, so the two ways out of the reader
        // can't drift apart.
        EXPECT_EQ(reply.text, text) << row.name;
        EXPECT_EQ(reply.calls, row.calls) << row.name;
    }
}

// Pieces that hold the turn's key are shown scrubbed and those around them
// as they came, in order; the reply kept for the conversation is the model's
// own text.
TEST(StreamReading, PiecesHoldingTheKeyAreScrubbedInPlace) {
    const std::string key = "k3y-42";
    const std::string stream = text_chunk("one ") + text_chunk(key + " and " + key) +
                               text_chunk(" two") + text_chunk(key) + text_chunk("!");
    const std::string bullets = "•••";
    // Reads of 7 bytes spread the pieces over many flushes, while one full read hands them over
    // together, so pieces with and without the key meet in a single flush and must still keep
    // their order.
    for (const std::size_t size : {std::size_t{7}, stream.size()}) {
        const auto [events, reply] = read_in(stream, size, key);
        const std::vector<std::string> want = {"one ", bullets + " and " + bullets, " two", bullets,
                                               "!"};
        EXPECT_EQ(texts_of(events), want) << size;
        // The reply still holds the key: scrubbing applies to the events that are shown, not to
        // the model's text kept for the conversation.
        EXPECT_EQ(reply.text, "one " + key + " and " + key + " two" + key + "!") << size;
        for (const auto& e : events)
            EXPECT_EQ(e["type"], "text_delta") << size;
    }
    // A key inside the event's own type: the whole object is scrubbed.
    const auto [events, reply] = read_in(stream, 7, "xt_del");
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[1]["text"], key + " and " + key);
    // "xt_del" lies inside "text_delta", which leaves "te" and "ta" around the bullets. The text
    // of this event keeps "k3y-42", since that isn't the key of this turn.
    EXPECT_EQ(events[1]["type"], "te" + bullets + "ta");
    EXPECT_EQ(events[4]["text"], "!");
    // Sequence numbers must run from 0 without gaps, whichever way an event was scrubbed.
    for (std::size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ(events[i]["seq"], i);
}

TEST_F(Exchange, AStreamSentOneByteAtATimeReadsAsAWhole) {
    const std::string stream = text_chunk("caf\u00e9 ") + "\r\n" + text_chunk("\u266b");
    // Each byte becomes its own piece, so the two bytes of é and the three of the music note
    // arrive apart and have to be joined before the line is read.
    std::vector<std::string> bytes;
    for (char c : stream)
        bytes.emplace_back(1, c);
    auto held = sse(bytes);
    held.held = true;
    endpoint_.script({held});
    const auto id = start();
    // The pieces are held, so the body starts to move only after the turn has begun. Releasing
    // fewer than the number of bytes would leave the turn waiting for the rest.
    endpoint_.release(bytes.size());
    const auto done = finish(id);
    ASSERT_EQ(done["state"], "done");
    const auto deltas = events_of(done, "text_delta");
    ASSERT_EQ(deltas.size(), 2u);
    EXPECT_EQ(deltas[0]["text"], "caf\u00e9 ");
    EXPECT_EQ(deltas[1]["text"], "\u266b");
}

TEST_F(Exchange, OutcomesOfOneRequest) {
    // The blanks at both ends must be trimmed before the cut: 400 e's then become 300 and an
    // ellipsis. Cutting first would leave two blanks and only 298 e's.
    const std::string long_body = "  " + std::string(400, 'e') + "  ";
    struct Row {
        std::string name;
        Reply reply;
        std::string state;
        std::string error_prefix;  // the "turn_error" message starts so; empty for none
        std::size_t deltas;
    };
    // The head still promises 1000 bytes, but the body is replaced by one short piece. The
    // connection thus ends too early, after one delta has been shown, which is why the row expects
    // both a delta and an error.
    auto cut = status_reply(200, "OK", std::string(1000, 'd'), "text/event-stream");
    cut.pieces = {text_chunk("partial")};
    // An empty body is judged by its content type: an empty event stream is a finished turn
    // without text, while an empty JSON body can't be parsed and fails.
    std::vector<Row> rows = {
        {"JSON completion", json_reply(R"({"choices":[{"message":{"content":"whole"}}]})"), "done",
         "", 1},
        {"empty 2xx", status_reply(200, "OK", "", "text/event-stream"), "done", "", 0},
        {"empty JSON 2xx", json_reply(""), "failed", "bad JSON completion: ", 0},
        {"unparsable JSON", json_reply("{oops"), "failed", "bad JSON completion: ", 0},
        {"401 with a long body", status_reply(401, "Unauthorized", long_body), "failed",
         "endpoint returned 401 Unauthorized: " + std::string(300, 'e') + "\u2026", 0},
        {"a redirect is not followed",
         [] {
             auto r = status_reply(302, "Found", "");
             // Puts the header right behind the status line. If the client followed it, the turn
             // would report the second connection and not the 302.
             r.head.insert(r.head.find("\r\n") + 2, "Location: http://127.0.0.1:1/\r\n");
             return r;
         }(),
         "failed", "endpoint returned 302 Found: ", 0},
        {"a non-UTF-8 error body", status_reply(503, "Service Unavailable", "bad \xff byte"),
         "failed", "endpoint returned 503 Service Unavailable: bad \uFFFD byte", 0},
        {"cut mid-body", cut, "failed", "stream read failed: ", 1},
        {"a JSON completion nested past the limit",
         json_reply(R"({"choices":[{"message":{"content":)" + std::string(100'000, '[') +
                    std::string(100'000, ']') + "}}]}"),
         "failed", "bad JSON completion: JSON nesting is deeper than 128 levels", 0},
    };
    for (const auto& row : rows) {
        endpoint_.script({row.reply});
        const auto done = turn();
        EXPECT_EQ(done["state"], row.state) << row.name << done.dump();
        EXPECT_EQ(events_of(done, "text_delta").size(), row.deltas) << row.name;
        const auto errors = events_of(done, "turn_error");
        // An empty prefix marks a row that must have no error event; any other row must have
        // exactly one.
        if (row.error_prefix.empty()) {
            EXPECT_TRUE(errors.empty()) << row.name;
        } else {
            ASSERT_EQ(errors.size(), 1u) << row.name;
            EXPECT_TRUE(errors[0]["message"].get<std::string>().starts_with(row.error_prefix))
                << row.name << ": " << errors[0]["message"];
        }
    }
    // The 401 message is exactly the cut body.
    endpoint_.script({status_reply(401, "Unauthorized", long_body)});
    EXPECT_EQ(events_of(turn(), "turn_error")[0]["message"],
              "endpoint returned 401 Unauthorized: " + std::string(300, 'e') + "\u2026");
}

TEST_F(Exchange, AStreamLineLongerThanTheLimitEndsTheTurnAndKeepsTheHistory) {
    // Puts one finished exchange into the history, so the end of the test can show that a failed
    // turn leaves it as it was.
    endpoint_.script({sse({text_chunk("first answer"), "data: [DONE]\n\n"})});
    ASSERT_EQ(turn("one")["state"], "done");

    // A line of exactly the limit is read; one byte more ends the turn.
    const std::string frame = text_chunk("");
    // The limit counts the whole line, prefix and JSON included. If the frame took 60 bytes,
    // 1,048,516 a's would bring the line to exactly 1,048,576.
    const std::size_t overhead = frame.size() - 2;  // the line without its "\n\n"
    const std::string at_limit(kMaxStreamLine - overhead, 'a');
    endpoint_.script({sse({text_chunk("before "), text_chunk(at_limit), "data: [DONE]\n\n"})});
    const auto fits = turn("two");
    ASSERT_EQ(fits["state"], "done");
    EXPECT_EQ(events_of(fits, "text_delta").size(), 2u);

    const std::string over(kMaxStreamLine - overhead + 1, 'b');
    // The long line arrives in pieces, as a network would bring it.
    std::vector<std::string> pieces = {text_chunk("partial ")};
    const std::string line = text_chunk(over);
    // The line is 1,048,577 bytes plus two line feeds, which makes 16 full pieces and a last one
    // of 3 bytes. The limit is therefore passed only in that last piece, far from where the line
    // began.
    for (std::size_t at = 0; at < line.size(); at += 65'536)
        pieces.push_back(line.substr(at, 65'536));
    pieces.push_back(text_chunk("never"));
    endpoint_.script({sse(pieces)});
    const auto failed = turn("three");
    EXPECT_EQ(failed["state"], "failed");
    const auto errors = events_of(failed, "turn_error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]["message"],
              "stream read failed: a stream line is longer than 1048576 bytes");
    // The text before the long line stays visible, while "never", sent behind it, must not appear:
    // the turn ends at the line that is too long.
    const auto deltas = events_of(failed, "text_delta");
    ASSERT_EQ(deltas.size(), 1u);
    EXPECT_EQ(deltas[0]["text"], "partial ");

    // The next turn carries the history as the failed one was given it.
    auto sent_with_failed = endpoint_.requests().back().json()["messages"];
    EXPECT_EQ(sent_with_failed.back()["content"], "three");
    endpoint_.script({sse({text_chunk("ok")})});
    ASSERT_EQ(turn("four")["state"], "done");
    auto sent_next = endpoint_.requests().back().json()["messages"];
    EXPECT_EQ(sent_next.back()["content"], "four");
    // The two requests differ only in their last message, "three" against "four". With those
    // removed they must be equal, so neither the failed question nor its partial answer was kept.
    sent_with_failed.erase(sent_with_failed.end() - 1);
    sent_next.erase(sent_next.end() - 1);
    EXPECT_EQ(sent_next, sent_with_failed);
    EXPECT_EQ(sent_next.size(), 5u);  // the system prompt and two earlier turns
}

// No HTTP status exists when the connection is refused, so the message has its own prefix, apart
// from "endpoint returned" and "stream read failed".
TEST_F(Exchange, ARefusedPortFailsTheRequest) {
    const auto done = turn_at(fmt::format("http://127.0.0.1:{}/v1", refused_port()));
    EXPECT_EQ(done["state"], "failed");
    EXPECT_TRUE(events_of(done, "turn_error")[0]["message"].get<std::string>().starts_with(
        "request failed: "));
}

TEST_F(Exchange, AModelThatAlwaysWantsToolsStopsAtThirtyCompletions) {
    // As the fallback, this answers each request with another tool call, so the turn can end only
    // by a limit.
    endpoint_.set_fallback(sse({call_chunk("c", "studio_snapshot", "{}")}));
    const auto done = turn();
    EXPECT_EQ(done["state"], "failed");
    EXPECT_EQ(endpoint_.requests().size(), 30u);
    EXPECT_EQ(events_of(done, "tool_call_started").size(), 30u) << "the 30th's tools run";
    const auto finished = events_of(done, "tool_call_finished");
    // Two limits meet here. With one call per completion, index 24 is the 25th call and still
    // runs; the 26th is refused, but its error goes back as a result and the model is asked again
    // until 30 completions are reached.
    EXPECT_EQ(finished[24]["ok"], true);
    EXPECT_EQ(finished[25]["ok"], false);
    EXPECT_EQ(finished[25]["result_summary"],
              "error: tool budget exhausted (25 calls this turn). Answer with what you have.");
    EXPECT_EQ(done["events"].back()["message"],
              "model call limit reached (30 completions in one turn)");
}

TEST_F(Exchange, ASixByteKeyIsScrubbedFromEverythingShownAndAFiveByteOneNever) {
    // The two keys have 6 and 5 bytes, one on each side of the shortest length that is scrubbed.
    for (const std::string key : {"k3y-42", "k3y-4"}) {
        const bool scrubbed = key.size() > 5;
        const std::string shown = scrubbed ? "\u2022\u2022\u2022" : key;
        // The key is placed in the text, the tool name, the arguments and the error body. No tool
        // has that name, so the "unknown tool" result repeats it as well.
        endpoint_.script({
            sse({text_chunk("your key " + key), call_chunk("c", key, "{\"v\":[\"" + key + "\"]}")}),
            status_reply(401, "Unauthorized", "bad key " + key),
        });
        const auto done = turn("hi", key);
        ASSERT_EQ(done["state"], "failed");
        const auto text = done.dump();
        // Searching the whole dumped turn also catches the key in fields that the checks below
        // don't name.
        EXPECT_EQ(text.find(key) != std::string::npos, !scrubbed) << text;
        EXPECT_EQ(events_of(done, "text_delta")[0]["text"], "your key " + shown);
        const auto started = events_of(done, "tool_call_started")[0];
        EXPECT_EQ(started["tool"], shown);
        EXPECT_EQ(started["args_summary"], "{\"v\":[\"" + shown + "\"]}");
        EXPECT_EQ(events_of(done, "tool_call_finished")[0]["result_summary"],
                  "error: unknown tool: " + shown);
        EXPECT_EQ(events_of(done, "turn_error")[0]["message"],
                  "endpoint returned 401 Unauthorized: bad key " + shown);
        // The tool's result is scrubbed before it goes back to the model too, not only where it is
        // shown.
        const auto to_model = endpoint_.requests().back().json()["messages"].back();
        EXPECT_EQ(to_model["content"], "error: unknown tool: " + shown);
    }
}

TEST(TlsEndpoint, UntrustedCertificatesFailAndAnInjectedAnchorIsTrusted) {
    // Declared first, so it is destroyed last, after the cell and the endpoint that use files
    // inside it.
    TempDir dir;
    const auto files = make_certificate((dir.path() / "tls").string());
    EndpointDouble endpoint(files);
    endpoint.set_fallback(kAnswer);
    auto cell = open_cell(dir.path() / "song.vstudio");
    // Runs one turn on a new Copilot over the same cell and endpoint. Only the HTTP client factory
    // differs between the two calls, so the outcome depends on the certificates it accepts.
    auto run = [&](HttpClientFactory http) {
        Copilot c(cell, registry_dispatch(),
                  CopilotSeams{std::move(http), default_thread_starter()});
        auto id = c.send(CopilotConfig{endpoint.base_url(), "m", std::nullopt, std::nullopt}, "hi");
        EXPECT_TRUE(id);
        // Waits until the state is no longer "running", so the poll that follows sees the finished
        // turn.
        c.wait_turn(*id, [](std::string_view state, std::size_t) { return state != "running"; });
        return c.poll(*id).value_or(json());
    };
    const auto untrusted = run(curl_client_factory());
    EXPECT_EQ(untrusted["state"], "failed");
    const auto message = events_of(untrusted, "turn_error")[0]["message"].get<std::string>();
    EXPECT_TRUE(message.starts_with("request failed: ")) << message;
    // A refused connection starts with the same prefix, so this second check makes sure that the
    // certificate was the reason.
    EXPECT_NE(message.find("certificate"), std::string::npos) << message;

    // The self-signed certificate serves as its own anchor, so the same endpoint that was just
    // turned down is now accepted.
    const auto trusted = run(curl_client_factory(files.cert));
    EXPECT_EQ(trusted["state"], "done") << trusted.dump();
}

}  // namespace
}  // namespace velkor::agent_surface::copilot::testing
