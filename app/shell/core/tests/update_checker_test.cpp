// The update checker's reading of the version document a service sends.
#include <gtest/gtest.h>

#include <string>

#include "velkor/shell/core/update_checker.hpp"

namespace velkor::shell::core {
namespace {

// Builds a valid document with extra placed just before the closing brace, so extra must be empty
// or begin with a comma.
QByteArray document(const std::string& extra) {
    return QByteArray::fromStdString(
        R"({"version":"2.0.0","build":"7","releaseNotes":"n","downloadURL":"https://velkor.studio/d",)"
        R"("releaseDate":"2026-01-01")" +
        extra + "}");
}

TEST(VersionInfo, ADocumentNestedPastTheLimitIsMalformed) {
    const auto plain = VersionInfo::decode(document(""));
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_EQ(plain->version, "2.0.0");

    constexpr std::size_t kDeep = 100'000;
    // The first text is far past the limit, the second just past it: 129 arrays inside the
    // document's object make 130 levels against 128.
    for (const std::string& deep : {std::string(kDeep, '[') + std::string(kDeep, ']'),
                                    std::string(129, '[') + std::string(129, ']')}) {
        const auto read = VersionInfo::decode(document(R"(,"extra":)" + deep));
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(),
                  "The data couldn't be read because it isn't in the correct format. (JSON "
                  "nesting is deeper than 128 levels)");
    }
    // Brackets in texts are no nesting.
    const auto texts =
        VersionInfo::decode(document(R"(,"extra":")" + std::string(500, '[') + "\""));
    // These 500 brackets stand inside a quoted text, so the depth check must skip strings rather
    // than count characters.
    EXPECT_TRUE(texts) << texts.error();
}

}  // namespace
}  // namespace velkor::shell::core
