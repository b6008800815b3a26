// The sampler table: each wire key is its member's name in snake case, and a
// copy carries every member it names.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "velkor/generation/params/music_parameters.hpp"
#include "velkor/generation/params/sampler_fields.hpp"

namespace velkor::generation::params {
namespace {

// Puts an underscore before each capital and lowers it, so lmTopK becomes lm_top_k. The cast to
// unsigned char is needed because the character functions are undefined for negative values.
std::string snake(std::string_view camel) {
    std::string out;
    for (char c : camel) {
        if (std::isupper(static_cast<unsigned char>(c))) {
            out.push_back('_');
            out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        } else {
            out.push_back(c);
        }
    }
    return out;
}

TEST(SamplerFields, EachWireKeyIsItsMemberInSnakeCase) {
    std::set<std::string> keys;
// #member turns the member's name into text for snake. The set exposes duplicates: two rows with
// the same key would leave it smaller than the row count.
#define VELKOR_CHECK_KEY(member, key)        \
    EXPECT_EQ(snake(#member), key) << #member; \
    keys.insert(key);
    VELKOR_GENERATION_SAMPLER_FIELDS(VELKOR_CHECK_KEY)
#undef VELKOR_CHECK_KEY
    EXPECT_EQ(keys.size(), std::size_t(kSamplerFieldCount));
    EXPECT_EQ(kSamplerFieldCount, 13);
}

TEST(SamplerFields, ACopyCarriesEveryMemberAndTheTwoTexts) {
    // Each value set here differs from its default, so a member that the copy skips leaves the
    // records unequal. The time signature and vocal language are not rows of the table and need
    // copying separately.
    MusicParameters from;
    from.lmTemperature = 0.31;
    from.lmCfgScale = 7.25;
    from.shift = 1.5;
    from.inferMethod = "sde";
    from.useAdg = !from.useAdg;
    from.cfgIntervalStart = 0.125;
    from.cfgIntervalEnd = 0.875;
    from.thinking = !from.thinking;
    from.lmTopK = 40;
    from.lmTopP = 0.55;
    from.lmRepetitionPenalty = 1.3;
    from.lmNegativePrompt = "no drums";
    from.constrainedDecoding = !from.constrainedDecoding;
    from.timeSignature = "3";
    from.vocalLanguage = "de";
    MusicParameters to;
    ASSERT_NE(to, from);
    copySamplerFields(to, from);
    EXPECT_EQ(to, from);

    int visited = 0;
    // The lambda is generic because the fields have different types.
    forEachSamplerField(to, [&](std::string_view, const auto&) { ++visited; });
    EXPECT_EQ(visited, kSamplerFieldCount);
}

}  // namespace
}  // namespace velkor::generation::params
