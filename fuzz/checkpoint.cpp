// The package readers over outside input: the checkpoint reader and the
// journal scan. Whatever the checkpoint reader accepts must write a text that
// reads back to the same text; whatever the scan keeps must scan again as an
// intact journal.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "velkor/timeline_core/checkpoint.hpp"
#include "velkor/timeline_core/json_read.hpp"
#include "velkor/timeline_core/package.hpp"

namespace tc = velkor::timeline_core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const tc::JournalScan scan = tc::scan_journal(text);
    const tc::JournalScan again = tc::scan_journal(tc::journal_text(scan.lines));
    if (again.damaged() || again.lines != scan.lines || again.tip_hash != scan.tip_hash)
        __builtin_trap();

    auto parsed = tc::parse_json(text);
    if (!parsed) return 0;
    auto project = tc::from_project_json(*parsed);
    if (!project) return 0;
    auto first = tc::checkpoint_text(tc::to_project_json(*project, {}));
    if (!first) return 0;  // a string that is not UTF-8 came in through an escape
    auto reread = tc::from_project_json(tc::parse_json(*first).value());
    if (!reread) __builtin_trap();
    auto second = tc::checkpoint_text(tc::to_project_json(*reread, {}));
    if (!second || *second != *first) __builtin_trap();
    return 0;
}
