#pragma once
// How much memory the machine has installed, for defaults sized to it (the
// generation language model, local chat models). The kernel's own page count
// leaves out what firmware and the kernel keep, a few hundred MB under the
// installed size, so a 24 GiB machine would read as smaller than 24 GiB:
// the installed size is read as the online memory blocks instead.

#include <cstdint>
#include <optional>
#include <string>

namespace velkor::foundation {

// The installed memory in bytes, read once per process; a value set for tests wins.
std::uint64_t physicalMemoryBytes();

// Tests: answer `bytes` from physicalMemoryBytes() until reset with nullopt.
void setPhysicalMemoryBytesForTesting(std::optional<std::uint64_t> bytes);

// Block size times online blocks under a sysfs memory folder
// (/sys/devices/system/memory); nullopt when it is missing or unreadable.
std::optional<std::uint64_t> installedMemoryFromBlocks(const std::string& folder);

}  // namespace velkor::foundation
