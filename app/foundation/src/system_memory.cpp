#include "velkor/foundation/system_memory.hpp"

#include <unistd.h>

#include <atomic>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace velkor::foundation {

namespace {

// 0 means not set: no machine has zero bytes.
std::atomic<std::uint64_t> test_memory{0};

std::optional<std::string> first_line(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::string line;
    if (!in || !std::getline(in, line)) return std::nullopt;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

std::uint64_t kernel_pages_bytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page <= 0) return 0;
    return std::uint64_t(pages) * std::uint64_t(page);
}

}  // namespace

std::optional<std::uint64_t> installedMemoryFromBlocks(const std::string& folder) {
    namespace fs = std::filesystem;
    const auto size_text = first_line(fs::path(folder) / "block_size_bytes");
    if (!size_text || size_text->empty()) return std::nullopt;
    std::uint64_t block = 0;
    const char* b = size_text->data();
    const char* e = b + size_text->size();
    if (auto [p, ec] = std::from_chars(b, e, block, 16); ec != std::errc{} || p != e || block == 0)
        return std::nullopt;
    std::error_code ec;
    std::uint64_t online = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with("memory") || name.size() == 6) continue;
        // A block without an "online" file cannot be taken offline: it is always online.
        const auto state = first_line(it->path() / "online");
        if (!state || *state == "1") ++online;
    }
    if (ec || online == 0) return std::nullopt;
    return block * online;
}

std::uint64_t physicalMemoryBytes() {
    if (const auto t = test_memory.load(std::memory_order_relaxed); t != 0) return t;
    // Read once: a record's default asks on every construction, and a scan of the
    // memory blocks opens a file per block (about two hundred on a 24 GiB machine).
    static const std::uint64_t installed = [] {
        if (const auto blocks = installedMemoryFromBlocks("/sys/devices/system/memory"))
            return *blocks;
        return kernel_pages_bytes();
    }();
    return installed;
}

void setPhysicalMemoryBytesForTesting(std::optional<std::uint64_t> bytes) {
    test_memory.store(bytes.value_or(0), std::memory_order_relaxed);
}

}  // namespace velkor::foundation
