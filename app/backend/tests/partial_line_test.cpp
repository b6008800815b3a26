// The quick recognition of a streamed reply's piece against the full reading
// of the line: whatever it recognises, the full reading must decode as such
// a piece, and what the back ends write (compact or spaced, escaped or raw
// UTF-8) it must recognise, or the fold would decode every piece again.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "velkor/backend/partial_line.hpp"
#include "velkor/backend/rpc_models.hpp"

using namespace velkor::backend;

namespace {

// What the full reading makes of the line: a whole "chat_partial" piece.
bool decodes_as_piece(const std::string& line) {
    IncomingLine in = read_incoming_line(line);
    const auto* n = std::get_if<ProgressNotification>(&in.value);
    return n && n->params && n->params->stage == "chat_partial";
}

std::string note(const std::string& params) {
    return R"({"jsonrpc":"2.0","method":"progress","params":)" + params + "}";
}

}  // namespace

TEST(PartialLine, RecognisesOnlyWhatTheFullReadingDecodesAsAPiece) {
    struct Case {
        const char* what;
        std::string line;
        bool recognised;
    };
    const std::vector<Case> cases = {
        // What the back ends write.
        {"compact, members in name order",
         note(R"({"id":"c","message":"Hel","percent":50,"stage":"chat_partial"})"), true},
        {"spaced, as Python writes it",
         R"({"jsonrpc": "2.0", "method": "progress", "params": {"id": "c", "stage": "chat_partial", "percent": 12.5, "message": "a \"b\"\n\u00e9 \ud83c\udfb5 \/"}})",
         true},
        {"raw UTF-8 of every length", note("{\"id\":\"c\",\"stage\":\"chat_partial\",\"percent\":0,"
                                           "\"message\":\"caf\xC3\xA9 \xE2\x99\xAA \xF0\x9F\x8E\xB5\"}"),
         true},
        {"an empty text, a negative zero, other members",
         R"({"method":"progress","x":null,"jsonrpc":"2.0","params":{"stage":"chat_partial","id":"","percent":-0,"message":"","extra":true}})",
         true},
        {"white space around everything", " \t{ \"jsonrpc\" : \"2.0\" , \"method\" : \"progress\" , \"params\" : { \"id\" : \"c\" , \"stage\" : \"chat_partial\" , \"percent\" : 1 , \"message\" : \"m\" } }\r",
         true},
        // Not a piece, or not JSON at all.
        {"another stage", note(R"({"id":"c","stage":"download","percent":1,"message":"chat_partial"})"), false},
        {"another method", R"({"jsonrpc":"2.0","method":"progres","params":{"id":"c","stage":"chat_partial","percent":1,"message":"m"}})", false},
        {"a reply", R"({"jsonrpc":"2.0","id":"1","result":{"stage":"chat_partial"}})", false},
        {"the stage twice, the last another", note(R"({"id":"c","stage":"chat_partial","percent":1,"message":"m","stage":"x"})"), false},
        {"the method twice", R"({"jsonrpc":"2.0","method":"progress","method":"x","params":{"id":"c","stage":"chat_partial","percent":1,"message":"m"}})", false},
        {"no percent", note(R"({"id":"c","stage":"chat_partial","message":"m"})"), false},
        {"a null percent", note(R"({"id":"c","stage":"chat_partial","percent":null,"message":"m"})"), false},
        {"a text percent", note(R"({"id":"c","stage":"chat_partial","percent":"1","message":"m"})"), false},
        {"a number for the text", note(R"({"id":"c","stage":"chat_partial","percent":1,"message":5})"), false},
        {"no id", note(R"({"stage":"chat_partial","percent":1,"message":"m"})"), false},
        {"null parameters", R"({"jsonrpc":"2.0","method":"progress","params":null})", false},
        {"no jsonrpc", R"({"method":"progress","params":{"id":"c","stage":"chat_partial","percent":1,"message":"m"}})", false},
        {"something after the object", note(R"({"id":"c","stage":"chat_partial","percent":1,"message":"m"})") + "x", false},
        {"a trailing comma", note(R"({"id":"c","stage":"chat_partial","percent":1,"message":"m",})"), false},
        {"a raw tab in the text", note("{\"id\":\"c\",\"stage\":\"chat_partial\",\"percent\":1,\"message\":\"a\tb\"}"), false},
        {"an unknown escape", note(R"({"id":"c","stage":"chat_partial","percent":1,"message":"a\x41"})"), false},
        {"a low surrogate alone", note(R"({"id":"c","stage":"chat_partial","percent":1,"message":"\udc00"})"), false},
        {"a high surrogate alone", note(R"({"id":"c","stage":"chat_partial","percent":1,"message":"\ud83c x"})"), false},
        {"a short \\u escape", note(R"({"id":"c","stage":"chat_partial","percent":1,"message":"\u00e"})"), false},
        {"an overlong UTF-8 sequence", note("{\"id\":\"c\",\"stage\":\"chat_partial\",\"percent\":1,\"message\":\"\xC0\xAF\"}"), false},
        {"a UTF-8 surrogate", note("{\"id\":\"c\",\"stage\":\"chat_partial\",\"percent\":1,\"message\":\"\xED\xA0\x80\"}"), false},
        {"past U+10FFFF", note("{\"id\":\"c\",\"stage\":\"chat_partial\",\"percent\":1,\"message\":\"\xF4\x90\x80\x80\"}"), false},
        {"a cut UTF-8 sequence", note("{\"id\":\"c\",\"stage\":\"chat_partial\",\"percent\":1,\"message\":\"\xE2\x99\"}"), false},
        {"a leading zero", note(R"({"id":"c","stage":"chat_partial","percent":01,"message":"m"})"), false},
        {"a bare point", note(R"({"id":"c","stage":"chat_partial","percent":1.,"message":"m"})"), false},
        {"an unclosed text", note(R"({"id":"c","stage":"chat_partial","percent":1,"message":"m)"), false},
        // Pieces the full reading decides: left to it.
        {"an exponent", note(R"({"id":"c","stage":"chat_partial","percent":1e2,"message":"m"})"), false},
        {"an escaped member name", note(R"({"id":"c","st\u0061ge":"chat_partial","percent":1,"message":"m"})"), false},
        {"a nested value", note(R"({"id":"c","stage":"chat_partial","percent":1,"message":"m","more":[1]})"), false},
        {"an escaped stage", note(R"({"id":"c","stage":"chat\u005fpartial","percent":1,"message":"m"})"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(is_chat_partial_line(c.line), c.recognised);
        if (c.recognised) EXPECT_TRUE(decodes_as_piece(c.line));
    }
}

// A piece's text is mostly long plain runs, taken many bytes a step: a byte
// that needs a closer look is found wherever it falls in such a run, at each
// place of a step, across steps and in the bytes after the last whole step.
TEST(PartialLine, ABytePlacedAnywhereInALongTextIsSeen) {
    struct Stop {
        const char* what;
        std::string bytes;
        bool recognised;
    };
    const std::vector<Stop> stops = {
        {"an escaped quote", "\\\"", true},
        {"an escaped backslash", "\\\\", true},
        {"a raw quote, ending the text early", "\"", false},
        {"a raw control character", "\x01", false},
        {"a raw line feed", "\n", false},
        {"raw UTF-8", "\xC3\xA9", true},
        {"a byte UTF-8 never has", "\xFF", false},
        {"a lone continuation byte", "\x80", false},
        {"an unknown escape", "\\q", false},
    };
    for (const Stop& stop : stops) {
        for (std::size_t length : {std::size_t(63), std::size_t(64), std::size_t(200)}) {
            for (std::size_t at = 0; at <= length; ++at) {
                SCOPED_TRACE(std::string(stop.what) + " at " + std::to_string(at) + " of " +
                             std::to_string(length));
                std::string text(length, 'p');
                text.insert(at, stop.bytes);
                const std::string line = note(
                    R"({"id":"c","stage":"chat_partial","percent":1,"message":")" + text + "\"}");
                ASSERT_EQ(is_chat_partial_line(line), stop.recognised);
                ASSERT_EQ(decodes_as_piece(line), stop.recognised);
            }
        }
    }
}

// Lines a byte or three away from real pieces: none the full reading refuses
// (or reads as something else) may pass as a piece, and many still are one.
TEST(PartialLine, NoDamagedLinePassesForAPiece) {
    const std::vector<std::string> seeds = {
        note(R"({"id":"c","message":"Hel \"lo\"\n","percent":50,"stage":"chat_partial"})"),
        R"({"jsonrpc": "2.0", "method": "progress", "params": {"id": "c", "stage": "chat_partial", "percent": 12.5, "message": "\u00e9\ud83c\udfb5 x"}})",
        note("{\"id\":\"c\",\"stage\":\"chat_partial\",\"percent\":-3.25,\"message\":\"caf\xC3\xA9 "
             "\xE2\x99\xAA \xF0\x9F\x8E\xB5 and a longer run of plain text past sixteen bytes\"}"),
    };
    const std::string alphabet = std::string("\"\\{}[],:.-+eE0159uUdD /\t\n ab") + "\x80\xBF\xC3\xED\xF0\xF4\xFF" +
                                 std::string(1, '\0');
    std::mt19937 random(20261230);
    int stillPieces = 0, refused = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string line = seeds[std::size_t(round) % seeds.size()];
        const int edits = 1 + int(random() % 3);
        for (int e = 0; e < edits && !line.empty(); ++e) {
            const std::size_t at = random() % line.size();
            const char c = alphabet[random() % alphabet.size()];
            switch (random() % 3) {
                case 0: line[at] = c; break;
                case 1: line.insert(line.begin() + std::ptrdiff_t(at), c); break;
                default: line.erase(at, 1); break;
            }
        }
        const bool piece = decodes_as_piece(line);
        if (is_chat_partial_line(line)) {
            ASSERT_TRUE(piece) << "recognised, yet not a piece: " << line;
            ++stillPieces;
        } else if (!piece) {
            ++refused;
        }
    }
    // Both sides were reached: the damage was neither always fatal nor always harmless.
    EXPECT_GT(stillPieces, 1000);
    EXPECT_GT(refused, 1000);
}
