/*
 * Stores journal entries, in memory or in an append-only file, and checks a list of stored lines
 * as a hash chain. FileJournal collects a line in a buffer, flushes it through a JournalFile and
 * moves its known good end forward only after the whole line is out. If a write fails, the file is
 * cut back to that good end, and a flag remembers when the cut itself failed, so that the next
 * append tries again first. Append hands bytes to the system; sync is the step that asks for them
 * to reach the disk.
 */
#include <algorithm>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "velkor/timeline_core/journal.hpp"

namespace velkor::timeline_core {
namespace {

std::unexpected<CommandError> journal_sink_io_error(const std::error_code& ec) {
    return command_failure(CommandErrorKind::Io, ec.message());
}

std::error_code last_errno() {
    return std::error_code(errno, std::generic_category());
}

// Owns the descriptor and closes it on destruction. Copying is deleted because two owners would
// close the same number twice.
class PosixJournalFile final : public JournalFile {
  public:
    explicit PosixJournalFile(int fd) : fd_(fd) {}
    ~PosixJournalFile() override { ::close(fd_); }
    PosixJournalFile(const PosixJournalFile&) = delete;
    PosixJournalFile& operator=(const PosixJournalFile&) = delete;

    std::expected<std::size_t, std::error_code> write(std::string_view bytes) override {
        for (;;) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n > 0) return static_cast<std::size_t>(n);
            if (n < 0 && errno == EINTR) continue;
            // A result of 0 becomes an error, because write_all would otherwise loop without
            // progress. For the same reason callers must not pass empty input.
            if (n == 0) return std::unexpected(std::make_error_code(std::errc::io_error));
            return std::unexpected(last_errno());
        }
    }

    std::expected<void, std::error_code> truncate(std::uint64_t size) override {
        for (;;) {
            if (::ftruncate(fd_, static_cast<off_t>(size)) == 0) return {};
            if (errno != EINTR) return std::unexpected(last_errno());
        }
    }

    std::expected<void, std::error_code> sync() override {
        for (;;) {
            if (::fsync(fd_) == 0) return {};
            if (errno != EINTR) return std::unexpected(last_errno());
        }
    }

    std::expected<std::uint64_t, std::error_code> size() override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return std::unexpected(last_errno());
        return static_cast<std::uint64_t>(st.st_size);
    }

  private:
    int fd_;
};

// Blank means empty or made up of ASCII whitespace only.
bool is_blank(std::string_view line) {
    for (const char c : line) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') return false;
    }
    return true;
}

}  // namespace

std::expected<void, CommandError> MemoryJournal::append(const Envelope& entry) {
    lines_.push_back(entry.to_jsonl());
    return {};
}

std::expected<std::unique_ptr<JournalFile>, CommandError> open_journal_file(
    const std::string& path) {
    int fd = -1;
    do {
        // O_APPEND makes each write land at the current end of the file, so after a truncate the
        // next line starts at the cut without a seek.
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return journal_sink_io_error(last_errno());
    return std::make_unique<PosixJournalFile>(fd);
}

FileJournal::FileJournal(std::unique_ptr<JournalFile> file, std::uint64_t count,
                         std::uint64_t good_end)
    : file_(std::move(file)), count_(count), good_end_(good_end) {
    buffer_.reserve(kBufferCapacity);
}

std::expected<FileJournal, CommandError> FileJournal::open_append(const std::string& path,
                                                                  std::uint64_t count) {
    auto file = open_journal_file(path);
    if (!file) return std::unexpected(std::move(file.error()));
    return over(std::move(*file), count);
}

// The count is taken from the caller and not checked against the file. The current size becomes
// the good end, so later cuts never reach into what was there at opening.
std::expected<FileJournal, CommandError> FileJournal::over(std::unique_ptr<JournalFile> file,
                                                           std::uint64_t count) {
    if (!file) return command_failure(CommandErrorKind::Io, "no journal file");
    auto end = file->size();
    if (!end) return journal_sink_io_error(end.error());
    return FileJournal(std::move(file), count, *end);
}

std::expected<void, std::error_code> FileJournal::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        auto n = file_->write(bytes);
        if (!n) return std::unexpected(n.error());
        // The file may take fewer bytes than offered, and the rest goes in the next round. The min
        // keeps a JournalFile that reports too many from running past the view.
        bytes.remove_prefix(std::min(*n, bytes.size()));
    }
    return {};
}

std::expected<void, std::error_code> FileJournal::flush() {
    if (buffer_.empty()) return {};
    auto r = write_all(buffer_);
    // Emptied on failure as well: part of it may already be in the file, and a later flush would
    // write that part twice.
    buffer_.clear();
    return r;
}

std::expected<void, std::error_code> FileJournal::put(std::string_view bytes) {
    // Subtracting cannot wrap, because the buffer is never filled beyond kBufferCapacity.
    if (bytes.size() <= kBufferCapacity - buffer_.size()) {
        buffer_.append(bytes);
        return {};
    }
    if (auto r = flush(); !r) return r;
    if (bytes.size() <= kBufferCapacity) {
        buffer_.append(bytes);
        return {};
    }
    // Too large for even an empty buffer, so it is written directly. The flush above has already
    // sent the earlier bytes, which keeps the order.
    return write_all(bytes);
}

std::expected<void, std::error_code> FileJournal::cut_back() {
    auto r = file_->truncate(good_end_);
    // The flag stays set when the truncate fails, and append will not write until a later cut
    // succeeds.
    if (r) torn_ = false;
    return r;
}

std::expected<void, CommandError> FileJournal::append(const Envelope& entry) {
    // A part line left by an earlier failure that could not be cut off then
    // must go before anything is glued onto it.
    if (torn_) {
        if (auto r = cut_back(); !r) return journal_sink_io_error(r.error());
    }
    const std::string line = entry.to_jsonl();
    std::expected<void, std::error_code> r = put(line);
    if (r) r = put("\n");
    // Flushed per entry, so a write error is reported for the entry that caused it and the buffer
    // is empty between appends.
    if (r) r = flush();
    if (!r) {
        // Whatever of this line reached the file goes again, and nothing of it
        // stays buffered for a later flush.
        buffer_.clear();
        torn_ = true;
        (void)cut_back();
        return journal_sink_io_error(r.error());
    }
    // The 1 is the newline: after a good end of 100, a line of 40 bytes gives 141. Reached only
    // when all of it was written, so the end stays on a line boundary.
    good_end_ += line.size() + 1;
    ++count_;
    return {};
}

std::expected<void, CommandError> FileJournal::sync() {
    if (auto r = flush(); !r) {
        torn_ = true;
        (void)cut_back();
        return journal_sink_io_error(r.error());
    }
    // A failed fsync cuts nothing: the lines are complete in the file, and only their place on
    // disk is in doubt.
    if (auto r = file_->sync(); !r) return journal_sink_io_error(r.error());
    return {};
}

std::expected<VerifiedChain, CommandError> verify_lines(std::span<const std::string> lines) {
    // The first entry must have been hashed against kGenesisHash; after that each entry's hash
    // becomes the expected previous hash of the next.
    VerifiedChain chain{std::string(kGenesisHash), 0};
    for (std::size_t number = 0; number < lines.size(); ++number) {
        const std::string& line = lines[number];
        // Blank lines are skipped but still numbered: with an entry, a blank line and a broken
        // entry, the message says entry 2 while one entry has been counted.
        if (is_blank(line)) continue;
        auto entry = Envelope::from_line(line);
        if (!entry) return std::unexpected(std::move(entry.error()));
        if (auto ok = entry->verify(chain.tip_hash); !ok) {
            return command_failure(
                CommandErrorKind::Envelope,
                "chain broken at entry " + std::to_string(number) + ": " + ok.error().message());
        }
        // Taken over only after verify has passed, so the tip is a checked hash.
        chain.tip_hash = std::move(entry->hash);
        ++chain.count;
    }
    return chain;
}

}  // namespace velkor::timeline_core
