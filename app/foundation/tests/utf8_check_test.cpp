/*
 * Runs one table of byte strings through isValidUtf8 and through Qt's UTF-8 decoder, and expects
 * both to give the verdict written in the table. Since both are held to the same column, a
 * disagreement between them fails at least one expectation, and the message tells which side
 * differs.
 */
#include <gtest/gtest.h>

#include <QByteArrayView>
#include <QStringDecoder>

#include <string>

#include "velkor/foundation/utf8_check.hpp"

// The callers that used Qt's decoder for this question now ask the helper:
// the two must agree on every case, the tricky ones above all.

namespace utf8_check_test {

using velkor::foundation::isValidUtf8;

// Qt tells of a bad sequence through hasError after decoding, so the text is made and dropped. The
// Stateless flag makes a sequence cut short at the end, such as "abc\xC3", an error instead of
// state kept for a next call.
bool qtSaysValid(const std::string& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString text = utf8.decode(QByteArrayView(bytes));
    return !utf8.hasError();
}

TEST(Utf8Check, WellFormedTextAndEachWayItCanBreak) {
    struct Case {
        const char* what;
        std::string bytes;
        bool valid;
    };
    // The explicit length 3 keeps the bytes after the NUL in the string. The lead byte before "a"
    // is written as two literals because a hex escape would take the "a" as one more digit.
    const Case cases[] = {
        {"empty", "", true},
        {"ASCII with a NUL", std::string("a\0b", 3), true},
        {"two, three and four bytes", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5", true},
        {"the last code point", "\xF4\x8F\xBF\xBF", true},
        {"a noncharacter", "\xEF\xBF\xBF", true},
        {"a byte order mark", "\xEF\xBB\xBFtext", true},
        {"a lone continuation byte", "\x80", false},
        {"a lead byte at the end", "abc\xC3", false},
        {"a three-byte form cut short", "\xE2\x82", false},
        {"a four-byte form cut short", "\xF0\x9F\x8E", false},
        {"a lead byte before ASCII",
         "\xC3"
         "a",
         false},
        {"an overlong slash", "\xC0\xAF", false},
        {"an overlong NUL", "\xC0\x80", false},
        {"an overlong three-byte form", "\xE0\x80\xAF", false},
        {"an overlong four-byte form", "\xF0\x80\x80\xAF", false},
        {"a high surrogate", "\xED\xA0\x80", false},
        {"a low surrogate", "\xED\xBF\xBF", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"a five-byte lead", "\xF8\x88\x80\x80\x80", false},
        {"0xFF", "ok\xFF", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.what;
        EXPECT_EQ(qtSaysValid(c.bytes), c.valid) << c.what << " (Qt's decoder)";
    }
}

}  // namespace utf8_check_test
