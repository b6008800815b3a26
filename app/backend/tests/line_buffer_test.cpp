// The bridge's line splitter: however the back end's output is cut into
// reads, the same lines come out, each whole and once, and the views handed
// out still point at their bytes when a read's last line has been seen.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "velkor/backend/line_buffer.hpp"

using velkor::backend::LineBuffer;

namespace {

TEST(LineBuffer, EveryCuttingOfTheStreamGivesTheSameLines) {
    const std::string longLine(5000, 'x');
    struct Case {
        const char* name;
        std::string stream;
        std::vector<std::string> lines;
        std::size_t held;  // the unended last line's bytes
    };
    const std::vector<Case> cases = {
        {"short lines", "a\nbb\nccc\n", {"a", "bb", "ccc"}, 0},
        {"empty lines are skipped, an unended one is held", "\n\nlead\n\n\ntrail", {"lead"}, 5},
        {"no line feed at all", "one line without an end", {}, 23},
        {"lines longer than the reads", longLine + "\nshort\n" + longLine + "\n",
         {longLine, "short", longLine}, 0},
        {"other white space stays in the line", "\r\n\n x \n\t", {"\r", " x "}, 1},
    };
    for (const Case& c : cases) {
        for (std::size_t size : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(7),
                                 std::size_t(64), std::size_t(4999), std::size_t(5001),
                                 c.stream.size()}) {
            SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(size));
            LineBuffer buffer;
            std::vector<std::string> lines;
            for (std::size_t at = 0; at < c.stream.size(); at += size) {
                std::vector<std::string_view> views;
                const std::size_t before = lines.size();
                buffer.feed(
                    std::string_view(c.stream).substr(at, size),
                    [&](std::string_view line) {
                        lines.emplace_back(line);
                        views.push_back(line);
                    },
                    [&] {
                        for (std::size_t i = 0; i < views.size(); ++i)
                            EXPECT_EQ(views[i], lines[before + i]);
                    });
            }
            EXPECT_EQ(lines, c.lines);
            EXPECT_EQ(buffer.held(), c.held);
        }
    }
}

}  // namespace
