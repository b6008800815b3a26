/*
 * Finds the amount of memory from the kernel's list of memory blocks, or from the page count times
 * the page size when that list gives nothing.
 */
#include "velkor/foundation/physical_memory.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace velkor::foundation {

uint64_t memory_blocks_bytes(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::ifstream sizeFile(folder + "/block_size_bytes");
    std::string hex;
    if (!(sizeFile >> hex)) return 0;
    uint64_t blockSize = 0;
    try {
        // The file holds hexadecimal without a prefix: 8000000 means 134217728 bytes, so 64 online
        // blocks make 8 GiB. Text that is not a number makes stoull throw.
        blockSize = std::stoull(hex, nullptr, 16);
    } catch (...) {
        return 0;
    }
    uint64_t online = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Keeps names such as memory0 and memory12, and skips the bare word and other entries such
        // as block_size_bytes.
        if (name.rfind("memory", 0) != 0 || name.size() == 6) continue;
        std::ifstream state(it->path() / "online");
        int on = 0;
        if (state >> on && on == 1) ++online;
    }
    return online * blockSize;
}

uint64_t physicalMemoryBytes() {
    if (const uint64_t blocks = memory_blocks_bytes("/sys/devices/system/memory")) return blocks;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long size = sysconf(_SC_PAGE_SIZE);
    // sysconf returns -1 for a value it cannot tell; the caller then gets 0 for unknown.
    if (pages <= 0 || size <= 0) return 0;
    return uint64_t(pages) * uint64_t(size);
}

}  // namespace velkor::foundation
