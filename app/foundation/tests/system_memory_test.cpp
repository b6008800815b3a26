/*
 * Builds fake memory-block folders in a temporary directory and checks the total worked out from
 * them, then checks that a test value overrides the machine's real figure.
 */
#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include "velkor/foundation/system_memory.hpp"

using namespace velkor::foundation;

namespace {

// An ofstream does not create folders and would fail silently without them. Writing again
// truncates the file, so a test can replace one value midway.
void writeText(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

}  // namespace

TEST(SystemMemory, InstalledMemoryIsTheOnlineBlocksTimesTheBlockSize) {
    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    writeText(root / "block_size_bytes", "8000000\n");  // 128 MiB, in hex as the kernel writes it
    writeText(root / "memory0" / "online", "1\n");
    writeText(root / "memory1" / "online", "0\n");
    writeText(root / "memory7" / "online", "1\n");
    std::filesystem::create_directories(root / "memory9");  // no switch: cannot go offline
    writeText(root / "auto_online_blocks", "online\n");
    // Blocks 0, 7 and 9 count and block 1 does not: 3 × 134217728 = 402653184 bytes.
    EXPECT_EQ(installedMemoryFromBlocks(root.string()), 3ULL * 128 * 1024 * 1024);
}

TEST(SystemMemory, AMissingOrBrokenFolderGivesNothing) {
    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    EXPECT_FALSE(installedMemoryFromBlocks((root / "absent").string()).has_value());
    writeText(root / "block_size_bytes", "lots\n");
    writeText(root / "memory0" / "online", "1\n");
    EXPECT_FALSE(installedMemoryFromBlocks(root.string()).has_value());
    // With the size readable again, the empty answer can only come from having no online block:
    // that gives no value, not 0.
    writeText(root / "block_size_bytes", "8000000\n");
    writeText(root / "memory0" / "online", "0\n");
    EXPECT_FALSE(installedMemoryFromBlocks(root.string()).has_value());
}

TEST(SystemMemory, ATestValueWinsUntilReset) {
    const auto real = physicalMemoryBytes();
    EXPECT_GT(real, 0u);
    setPhysicalMemoryBytesForTesting(25'769'803'775ULL);
    EXPECT_EQ(physicalMemoryBytes(), 25'769'803'775ULL);
    // The override outlasts this test unless it is cleared here.
    setPhysicalMemoryBytesForTesting(std::nullopt);
    EXPECT_EQ(physicalMemoryBytes(), real);
}
