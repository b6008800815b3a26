#pragma once
// The machine's installed memory: the online blocks under
// /sys/devices/system/memory (so a 24 GiB machine reads 24 GiB, not what the
// kernel keeps back), else the pages the C library counts.

#include <cstdint>
#include <string>

namespace velkor::foundation {

uint64_t physicalMemoryBytes();
// The same over another folder (tests); 0 when it holds no online block.
uint64_t memory_blocks_bytes(const std::string& folder);

}  // namespace velkor::foundation
