#pragma once
// A file written under a temporary name beside its destination and renamed
// over it only once every byte is on disk, so a reader (or a later open of the
// project) sees either the old file or the whole new one, never a partial one.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace velkor::render::detail {

// The system's text for an errno value.
std::string errno_text(int err);

class StagedFile {
  public:
    StagedFile() = default;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    // Removes the temporary file unless commit() succeeded.
    ~StagedFile();

    // Creates the temporary file beside `dest`; the error is the system's text.
    std::expected<void, std::string> open(const std::filesystem::path& dest);
    // Buffered writes; the error is the system's text.
    std::expected<void, std::string> write(const void* data, std::size_t n);
    std::expected<void, std::string> flush();
    // Waits until what has reached the file so far is on disk: its data, and the size and blocks
    // that reach it (flush() first for what is buffered). Reads nothing but the descriptor, so
    // another thread may call it while this one writes on. On a long file written over a second
    // or more this keeps commit()'s sync short: with only a hint to start writing, ext4 still
    // kept that last sync a quarter of a second for 230 MB already written. A failure is kept
    // (sync_error()) and fails commit() too, since the system reports a failed write-out once.
    void sync_data() noexcept;
    [[nodiscard]] int sync_error() const noexcept { return sync_error_.load(); }
    // Writes `n` bytes at `offset`, past the buffered data (flushes first).
    std::expected<void, std::string> write_at(std::uint64_t offset, const void* data,
                                              std::size_t n);
    // Flushes, syncs, renames over the destination and syncs the folder.
    std::expected<void, std::string> commit();
    // The same to another destination in the folder of the one given to open().
    std::expected<void, std::string> commit_as(const std::filesystem::path& dest);

    const std::filesystem::path& temp_path() const { return tmp_; }

  private:
    std::filesystem::path dest_;
    std::filesystem::path tmp_;
    int fd_ = -1;
    bool committed_ = false;
    std::atomic<int> sync_error_{0};  // errno of a failed sync_data()
    std::vector<std::uint8_t> buf_;
};

// Temporary name beside `dest` that is unique in this process and across processes.
std::filesystem::path staging_path_for(const std::filesystem::path& dest);

// Flushes a closed file's data to disk; the error is the system's text.
std::expected<void, std::string> sync_file(const std::filesystem::path& path);

// Renames `from` over `to` and syncs the folder of `to`; the error is the system's text.
std::expected<void, std::string> rename_into_place(const std::filesystem::path& from,
                                                   const std::filesystem::path& to);

// Creates the parent folder of `path` with its ancestors; on failure `failed`
// is the folder and the error the system's text.
std::expected<void, std::string> make_parent_dirs(const std::filesystem::path& path,
                                                  std::filesystem::path& failed);

}  // namespace velkor::render::detail
