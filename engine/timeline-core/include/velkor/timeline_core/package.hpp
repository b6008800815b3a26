#pragma once
// The project package on disk: a folder holding the checkpoint "project.json",
// the command journal "journal.jsonl" (the record of truth), the folder
// "audio" of content-addressed assets, and the lock file that keeps a second
// process out while the package is open.
//
// `Package` creates, opens (repairing a torn or damaged journal), saves and
// checkpoints a package around a `Session`; the functions below it (journal
// scan, quarantine copies, lock, checkpoint file, asset names) need no session.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/timeline_core/checkpoint.hpp"
#include "velkor/timeline_core/error.hpp"
#include "velkor/timeline_core/journal.hpp"
#include "velkor/timeline_core/model.hpp"
#include "velkor/timeline_core/session.hpp"

namespace velkor::timeline_core {

inline constexpr std::string_view kCheckpointFile = "project.json";
inline constexpr std::string_view kJournalFile = "journal.jsonl";
inline constexpr std::string_view kAudioFolder = "audio";
// Held with flock while the package is open. Not the journal itself: saves
// replace the journal by rename, which would leave a lock on the old file.
inline constexpr std::string_view kLockFile = "package.lock";
inline constexpr std::size_t kQuarantineSlots = 1000;

// What opening a package repaired. Field names are the keys the host
// publishes them under.
struct RecoveryReport {
    std::optional<std::filesystem::path> quarantinedJournal;
    std::uint64_t commandsRecovered = 0;
    std::uint64_t tornTailDropped = 0;  // 0 or 1
    std::uint64_t corruptLinesDropped = 0;
    bool checkpointMissing = false;
    bool replayedFromJournal = false;
    bool checkpointAheadOfJournal = false;

    // Damage or a missing checkpoint; a replay alone is not noteworthy.
    bool noteworthy() const noexcept;
    // The seven keys plus "noteworthy"; the quarantine path as text or null.
    nlohmann::json to_json() const;

    friend bool operator==(const RecoveryReport&, const RecoveryReport&) = default;
};

// A journal's text split, checked and cut back to its longest intact
// beginning.
struct JournalScan {
    std::vector<std::string> lines;  // the kept lines, unchanged
    std::vector<Envelope> entries;   // the kept lines read back
    std::string tip_hash = std::string(kGenesisHash);
    std::uint64_t torn_tail_dropped = 0;
    std::uint64_t corrupt_lines_dropped = 0;

    bool damaged() const noexcept { return torn_tail_dropped + corrupt_lines_dropped > 0; }
};

// Splits at line feeds (a carriage return before one is removed, a last line
// without one counts), drops blank lines, and keeps the lines up to the first
// that does not read as an envelope or does not chain. Bytes that are not
// UTF-8 make only their own line damaged. Never fails.
JournalScan scan_journal(std::string_view text);

// The kept lines, each followed by one line feed.
std::string journal_text(const std::vector<std::string>& lines);

// Copies `text` byte for byte to the first free "journal.jsonl.corrupt-N"
// (N = 0..999, created exclusively), syncs it and the folder.
std::expected<std::filesystem::path, CommandError> quarantine_journal(
    const std::filesystem::path& dir, std::string_view text);

// Writes "project.json" through "project.json.tmp" (synced, renamed, folder synced).
std::expected<void, CommandError> write_checkpoint_file(const std::filesystem::path& dir,
                                                        const Project& project,
                                                        const CheckpointJournal& journal);

// Replaces "journal.jsonl" through "journal.jsonl.tmp" with `text`.
std::expected<void, CommandError> replace_journal_file(const std::filesystem::path& dir,
                                                       std::string_view text);

// The checkpoint's journal block when it names a usable position: "journal"
// is an object whose "entryCount" is a non-negative integer. `tip_hash` is
// the "tipHash" string, or empty when it is not one.
struct CheckpointPosition {
    std::uint64_t entry_count = 0;
    std::string tip_hash;
};
std::optional<CheckpointPosition> checkpoint_position(const nlohmann::json& checkpoint);

// True for exactly 64 lowercase hexadecimal characters: the only asset hash
// or source id from which a file name may be built.
bool is_asset_hash(std::string_view text) noexcept;
// "audio/<hash>" inside the package; refused (Io) for any other text, so a
// stored id like "../x" can never reach outside the folder.
std::expected<std::filesystem::path, CommandError> asset_path(const std::filesystem::path& dir,
                                                              std::string_view hash);

// The exclusive lock of an open package. Held while this object lives.
class PackageLock {
  public:
    // Refused (Io) when another holder has the package open.
    static std::expected<std::shared_ptr<PackageLock>, CommandError> acquire(
        const std::filesystem::path& dir);
    // The lock this process already holds on `dir`, if any.
    static std::shared_ptr<PackageLock> held(const std::filesystem::path& dir);

    ~PackageLock();
    PackageLock(const PackageLock&) = delete;
    PackageLock& operator=(const PackageLock&) = delete;

    const std::filesystem::path& dir() const noexcept { return dir_; }

  private:
    PackageLock(std::filesystem::path dir, int fd) : dir_(std::move(dir)), fd_(fd) {}
    std::filesystem::path dir_;
    int fd_;
};

// Before a new package is created in `dir`: refuses a non-empty journal, and
// keeps an existing "project.json" as "project.json.backup-N" (first free N)
// so that creating never destroys a checkpoint. Returns the backup's path.
std::expected<std::optional<std::filesystem::path>, CommandError> prepare_create(
    const std::filesystem::path& dir);

// The session's sink while its package is open: the file journal plus the
// package lock. When the journal could not be reopened after a save it is
// detached: every append is refused, so no command is acknowledged while its
// entry would go to a file that is no longer the package's journal.
class PackageJournal final : public JournalSink {
  public:
    static std::unique_ptr<PackageJournal> attached(FileJournal file,
                                                    std::shared_ptr<PackageLock> lock);
    static std::unique_ptr<PackageJournal> detached(std::uint64_t count,
                                                    std::shared_ptr<PackageLock> lock,
                                                    std::string reason);

    std::expected<void, CommandError> append(const Envelope& entry) override;
    std::expected<void, CommandError> sync() override;
    std::uint64_t len() const override;

    bool is_attached() const noexcept { return file_.has_value(); }
    const std::shared_ptr<PackageLock>& lock() const noexcept { return lock_; }

  private:
    PackageJournal(std::optional<FileJournal> file, std::uint64_t count,
                   std::shared_ptr<PackageLock> lock, std::string reason);
    std::optional<FileJournal> file_;
    std::uint64_t count_;
    std::shared_ptr<PackageLock> lock_;
    std::string reason_;
};

// Opens "journal.jsonl" for appending; replaceable in tests to make the
// reopening after a save fail.
using JournalOpener = std::function<std::expected<FileJournal, CommandError>(
    const std::string& path, std::uint64_t count)>;

class Package {
  public:
    // A new package around `project`: refuses a folder whose journal holds
    // entries or that another holder has open; an existing "project.json" is
    // kept as "project.json.backup-N" before it is overwritten.
    static std::expected<Session, CommandError> create(const std::filesystem::path& dir,
                                                       Project project);

    // Opens a package: the journal is cut back to its longest intact beginning
    // (damage before the last line is set aside first), the checkpoint is used
    // only when it matches that journal exactly, else the project is rebuilt by
    // replaying every entry. Audio clips are marked offline by the files in "audio".
    static std::expected<std::pair<Session, RecoveryReport>, CommandError> open_reporting(
        const std::filesystem::path& dir);

    // Rewrites the journal from the session's entries, reattaches the session to
    // it and writes a new checkpoint.
    static std::expected<void, CommandError> save(const std::filesystem::path& dir,
                                                  Session& session);
    static std::expected<void, CommandError> save(const std::filesystem::path& dir,
                                                  Session& session,
                                                  const JournalOpener& open_journal);

    static std::expected<void, CommandError> write_checkpoint(const std::filesystem::path& dir,
                                                              const Session& session);
};

// The checkpoint value of a session: its project at its journal position.
nlohmann::json to_project_json(const Session& session);

}  // namespace velkor::timeline_core
