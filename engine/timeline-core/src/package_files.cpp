// The files of a project package: journal scan and repair, quarantine
// copies, the checkpoint file, the create check and the asset-name check.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <system_error>

#include "velkor/timeline_core/file_replace.hpp"
#include "velkor/timeline_core/package.hpp"

#include "package_util.hpp"

namespace velkor::timeline_core {
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

using package_detail::io;
using package_detail::last_error;

// An empty line counts as blank too. scan_journal skips such lines, so they are never counted as
// damage.
bool package_files_is_blank(std::string_view line) {
    for (const char c : line) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') return false;
    }
    return true;
}

// The new text goes through a temporary file beside the target, named "<name>.tmp". Both the
// checkpoint and the journal are replaced this way.
std::expected<void, CommandError> replace(const fs::path& dir, std::string_view name,
                                          std::string_view text) {
    const fs::path target = dir / name;
    fs::path tmp = target;
    tmp += ".tmp";
    auto done = replace_file_via(target, tmp, text, TempMode::Truncate);
    if (!done) return io(done.error().error);
    return {};
}

// Creates `path` exclusively and writes `text` to it, synced. False with
// EEXIST in `ec` when the name is taken.
bool write_new_file(const fs::path& path, std::string_view text, std::error_code& ec) {
    // O_EXCL makes creation fail if the name exists, even as a symbolic link, so an earlier
    // quarantine or backup copy is never overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        ec = last_error();
        return false;
    }
    std::size_t done = 0;
    // A write may accept only part of the data, so each round continues from the bytes already
    // written. An interrupted call is repeated without moving on.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ec = last_error();
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ec = last_error();
        return false;
    }
    return true;
}

// First free "<base><N>" for N in 0..999, written exclusively with `text`.
std::expected<std::optional<fs::path>, CommandError> write_first_free(const fs::path& dir,
                                                                      const std::string& base,
                                                                      std::string_view text) {
    for (std::size_t n = 0; n < kQuarantineSlots; ++n) {
        const fs::path path = dir / (base + std::to_string(n));
        std::error_code ec;
        // symlink_status does not follow links, so a dangling link also counts as a taken name.
        if (fs::exists(fs::symlink_status(path, ec))) continue;
        if (write_new_file(path, text, ec)) {
            sync_dir(dir);
            return path;
        }
        // The name was taken between the check and the creation, so the next number is tried.
        // Other errors end the search.
        if (ec == std::errc::file_exists) continue;
        return io(ec);
    }
    // An empty optional means that every slot is taken. It is kept apart from I/O errors so each
    // caller can word its own message.
    return std::optional<fs::path>();
}

}  // namespace

// A full replay alone does not count. A checkpoint that is present but whose hash does not match
// sets replayedFromJournal and still leaves this false.
bool RecoveryReport::noteworthy() const noexcept {
    return checkpointMissing || tornTailDropped != 0 || corruptLinesDropped != 0 ||
           checkpointAheadOfJournal;
}

json RecoveryReport::to_json() const {
    json o = json::object();
    // Written as null when no copy was made, so the key is present either way.
    o["quarantinedJournal"] = quarantinedJournal ? json(quarantinedJournal->string()) : json();
    o["commandsRecovered"] = commandsRecovered;
    o["tornTailDropped"] = tornTailDropped;
    o["corruptLinesDropped"] = corruptLinesDropped;
    o["checkpointMissing"] = checkpointMissing;
    o["replayedFromJournal"] = replayedFromJournal;
    o["checkpointAheadOfJournal"] = checkpointAheadOfJournal;
    o["noteworthy"] = noteworthy();
    return o;
}

// Splits the text into non-blank lines, then keeps the longest prefix whose entries parse and
// chain by hash. The result's tip_hash is that of the last entry kept, or the starting value if
// there is none.
JournalScan scan_journal(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // A last line without a newline is still examined and is kept if it verifies.
        std::string_view line =
            end == std::string_view::npos ? text.substr(pos) : text.substr(pos, end - pos);
        pos = end == std::string_view::npos ? text.size() : end + 1;
        // The carriage return is dropped only as part of a CRLF ending. An unterminated last line
        // keeps its bytes as they are.
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!package_files_is_blank(line)) lines.push_back(line);
    }

    JournalScan scan;
    std::size_t good = 0;
    for (; good < lines.size(); ++good) {
        // Canonical lines are pure ASCII; a stray byte is damage like any other,
        // and the envelope reader refuses it without looking further.
        auto entry = Envelope::from_line(lines[good]);
        // Each entry is checked against the hash of the one before it. After the first failure
        // nothing later can be linked to a verified entry, so the remaining lines are dropped even
        // if they parse.
        if (!entry || !entry->verify(scan.tip_hash)) break;
        scan.tip_hash = entry->hash;
        scan.lines.emplace_back(lines[good]);
        scan.entries.push_back(std::move(*entry));
    }
    const std::size_t dropped = lines.size() - good;
    if (dropped == 1) scan.torn_tail_dropped = 1;
    if (dropped >= 2) scan.corrupt_lines_dropped = dropped;
    return scan;
}

std::string journal_text(const std::vector<std::string>& lines) {
    std::size_t size = 0;
    for (const auto& l : lines)
        size += l.size() + 1;
    // The size counts one newline per line, so the text is built in a single allocation. No lines
    // give an empty journal.
    std::string out;
    out.reserve(size);
    for (const auto& l : lines) {
        out += l;
        out += '\n';
    }
    return out;
}

// Expects the journal's bytes as read, before any repair, and returns the path of the copy.
std::expected<fs::path, CommandError> quarantine_journal(const fs::path& dir,
                                                         std::string_view text) {
    auto path = write_first_free(dir, std::string(kJournalFile) + ".corrupt-", text);
    if (!path) return std::unexpected(std::move(path.error()));
    if (!*path) {
        return command_failure(CommandErrorKind::Io, "could not set aside the damaged journal in " +
                                                         dir.string() +
                                                         ": 1000 quarantine slots are taken");
    }
    return **path;
}

std::expected<void, CommandError> write_checkpoint_file(const fs::path& dir, const Project& project,
                                                        const CheckpointJournal& journal) {
    // The text is built in full before any file is touched, so a project that cannot be written
    // out leaves the old checkpoint in place.
    auto text = checkpoint_text(to_project_json(project, journal));
    if (!text) return std::unexpected(std::move(text.error()));
    return replace(dir, kCheckpointFile, *text);
}

std::expected<void, CommandError> replace_journal_file(const fs::path& dir, std::string_view text) {
    return replace(dir, kJournalFile, text);
}

std::optional<CheckpointPosition> checkpoint_position(const json& checkpoint) {
    if (!checkpoint.is_object()) return std::nullopt;
    auto it = checkpoint.find("journal");
    if (it == checkpoint.end() || !it->is_object()) return std::nullopt;
    auto count = it->find("entryCount");
    // Negative and fractional counts are refused. The nlohmann parser stores non-negative integers
    // as unsigned, so a count read from a file passes.
    if (count == it->end() || !count->is_number_unsigned()) return std::nullopt;
    CheckpointPosition pos;
    pos.entry_count = count->get<std::uint64_t>();
    // An absent or non-string hash leaves the default in place and does not fail here;
    // resume_from_checkpoint compares it and decides.
    if (auto tip = it->find("tipHash"); tip != it->end() && tip->is_string())
        pos.tip_hash = tip->get<std::string>();
    return pos;
}

// Uppercase digits are refused, so a hash has one spelling and can be compared directly with file
// names.
bool is_asset_hash(std::string_view text) noexcept {
    if (text.size() != 64) return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::expected<fs::path, CommandError> asset_path(const fs::path& dir, std::string_view hash) {
    // Checking before the path is joined means that text with a slash or ".." cannot lead out of
    // the audio folder.
    if (!is_asset_hash(hash)) {
        return command_failure(
            CommandErrorKind::Io,
            "asset hash is not 64 lowercase hexadecimal characters: " + std::string(hash));
    }
    return dir / kAudioFolder / std::string(hash);
}

// Run by Package::create before it truncates the journal. Returns the backup's path, or an empty
// optional if there was no checkpoint to keep.
std::expected<std::optional<fs::path>, CommandError> prepare_create(const fs::path& dir) {
    const fs::path journal = dir / kJournalFile;
    std::error_code ec;
    const auto size = fs::file_size(journal, ec);
    // An absent journal sets ec and an empty one has size 0; both let the creation continue.
    if (!ec && size != 0) {
        return command_failure(
            CommandErrorKind::Io,
            "refusing to create a new project over the existing journal at " + journal.string() +
                " -- it holds this project's command history and creating would erase it. Open "
                "the package instead, or move that file aside.");
    }
    const fs::path checkpoint = dir / kCheckpointFile;
    // Links are not followed, so a dangling link counts as an existing checkpoint and then fails
    // to open below.
    if (!fs::exists(fs::symlink_status(checkpoint, ec))) return std::optional<fs::path>();
    std::ifstream in(checkpoint, std::ios::binary);
    // A stream reports no error code of its own, so a fixed one stands for any failure to open.
    if (!in) return io(std::make_error_code(std::errc::permission_denied));
    std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return io(std::make_error_code(std::errc::io_error));
    // The old checkpoint is copied, not moved, so it stays in place until the new one replaces it.
    auto backup = write_first_free(dir, std::string(kCheckpointFile) + ".backup-", old);
    if (!backup) return std::unexpected(std::move(backup.error()));
    if (!*backup) {
        return command_failure(CommandErrorKind::Io,
                               "could not keep the existing project.json in " + dir.string() +
                                   ": 1000 backup slots are taken");
    }
    return backup;
}

}  // namespace velkor::timeline_core
