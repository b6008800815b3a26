/*
 * Checks that empty names, separators of either kind and a leading dot are refused, while inner
 * dots pass.
 */
#include <gtest/gtest.h>

#include <string>

#include "velkor/foundation/plain_name.hpp"

namespace plain_name_test {

TEST(PlainNames, OnlyANameThatStaysInItsFolder) {
    for (const char* bad : {"", ".", "..", "../../x", "a/b", "/etc", "a\\b", "..\\x", ".hidden",
                            ".velkor-quarantine"})
        EXPECT_FALSE(velkor::foundation::isPlainName(bad)) << bad;
    // The explicit length keeps the zero byte; without it the string would end at "a".
    EXPECT_FALSE(velkor::foundation::isPlainName(std::string("a\0b", 3)));
    for (const char* good : {"drums", "AL_Bass_01", "pad.soft", "a..b", "trk-9f2"})
        EXPECT_TRUE(velkor::foundation::isPlainName(good)) << good;
}

}  // namespace plain_name_test
