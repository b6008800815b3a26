#pragma once
// The versions the Create benchmarks and tools fill a grid with: mostly ready,
// as a finished run leaves them, with every other look among them (each tenth
// from the second generating, from the third queued, from the fourth failed).
#include <string>
#include <vector>

#include "velkor/create/workspace_rules.hpp"
#include "velkor/generation/params/session_records.hpp"

namespace create_bench {

inline std::vector<velkor::generation::params::Variant> mixedVersions(int count) {
    using velkor::generation::params::Variant;
    using velkor::generation::params::VariantStatus;
    std::vector<Variant> all;
    for (int i = 0; i < count; ++i) {
        VariantStatus s{VariantStatus::ready{}};
        if (i % 10 == 1) s = {VariantStatus::generating{0.42}};
        if (i % 10 == 2) s = {VariantStatus::queued{}};
        if (i % 10 == 3) s = {VariantStatus::failed{"Server error (-32000): out of memory"}};
        const std::string label = velkor::create::versionLabel(i);
        all.push_back(Variant{"v" + std::to_string(i), label, "Version " + label, "Original parameters", 3,
                              120.7, "C major", 125, std::move(s), std::nullopt, "local"});
    }
    return all;
}

}  // namespace create_bench
