// The suggestions a text field offers for what is typed, as a table.
#include <gtest/gtest.h>

#include "velkor/library/autocomplete.hpp"

namespace velkor::library {
namespace {

// One row is one call. `expected` is compared as a whole list, so order and repeats count, and
// `what` only labels a failure.
struct MatchCase {
    const char* what;
    QStringList suggestions;
    QString text;
    QStringList expected;
};

// The rows pin two rules that work together, both ignoring case: an entry stays if it contains the
// text anywhere, and goes if it equals the text. For "rock", the entry "Rock" goes as equal, while
// "Rockabilly" and "Punk Rock" stay in the order given.
TEST(AutocompleteMatches, FollowsTheTypedTextInTheCallersOrder) {
    const QStringList genres{"Rock", "Rockabilly", "Punk Rock"};
    // "Artist 1" to "Artist 12" all contain "artist", so a limit applied inside the function would
    // shorten the result and fail the last row.
    QStringList twelve;
    for (int i = 1; i <= 12; ++i)
        twelve << QString("Artist %1").arg(i);
    const std::vector<MatchCase> cases = {
        {"nothing typed: every entry in order", genres, "", genres},
        {"nothing to offer", {}, "", {}},
        {"nothing to offer for a text", {}, "r", {}},
        {"the equal entry is dropped, case ignored", genres, "rock", {"Rockabilly", "Punk Rock"}},
        {"upper case typed", genres, "ROCK", {"Rockabilly", "Punk Rock"}},
        {"a middle part", genres, "ck", genres},
        {"a text only one entry holds and equals", {"Nova", "Echo"}, "nova", {}},
        {"a beginning is offered", {"Nova", "Novalis"}, "Nov", {"Nova", "Novalis"}},
        {"nothing matches", genres, "jazz", {}},
        {"accents still count", {"Café", "Cafeteria"}, "cafe", {"Cafeteria"}},
        {"accented capitals fold", {"ÉCHO"}, "éc", {"ÉCHO"}},
        {"an accented equal entry is dropped", {"ÉCHO", "Échos"}, "écho", {"Échos"}},
        {"a dotted capital I, whose lower case is longer, drops like any letter",
         {"İZMİR", "İZMİR Trio"}, "İzmİr", {"İZMİR Trio"}},
        {"an entry of another length is never equal", {"Rock ", "Rock"}, "ROCK", {"Rock "}},
        {"blanks are part of the text", {"Punk Rock", "Rock"}, " rock", {"Punk Rock"}},
        {"no merging of repeats", {"Live", "Live", "Alive"}, "liv", {"Live", "Live", "Alive"}},
        {"all twelve, not cut here", twelve, "artist", twelve},
    };
    for (const auto& c : cases)
        EXPECT_EQ(autocompleteMatches(c.suggestions, c.text), c.expected) << c.what;
}

}  // namespace
}  // namespace velkor::library
