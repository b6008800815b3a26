// Package operations around a session: create, open with recovery, save and
// write the checkpoint.

#include "velkor/timeline_core/package.hpp"

#include "package_util.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <system_error>

#include "velkor/timeline_core/json_read.hpp"

namespace velkor::timeline_core {
namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

using package_detail::io;
using package_detail::last_error;

std::string journal_path(const fs::path& dir) {
    return (dir / kJournalFile).string();
}

// The whole file as bytes; no check of its encoding (damage is found line by line).
std::expected<std::string, std::error_code> read_bytes(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(last_error());
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            // A signal can interrupt the read before any byte arrives; the same read is then tried
            // again.
            if (errno == EINTR) continue;
            // The error is taken before the close, which may overwrite errno.
            const auto ec = last_error();
            ::close(fd);
            return std::unexpected(ec);
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

// A file that is absent, unreadable or not valid JSON gives the same empty result. open_reporting
// then rebuilds from the journal instead of failing.
std::optional<json> read_checkpoint(const fs::path& dir) {
    auto text = read_bytes(dir / kCheckpointFile);
    if (!text) return std::nullopt;
    auto value = parse_json(*text);
    if (!value) return std::nullopt;
    return std::move(*value);
}

// The position ties a checkpoint to one exact journal prefix by its length and the hash of its
// last entry. resume_from_checkpoint later tests both. With no entries, tip_id keeps its default
// value.
CheckpointJournal position_of(const Session& session) {
    CheckpointJournal j;
    j.entry_count = session.seq();
    if (!session.entries().empty()) j.tip_id = session.entries().back().id;
    j.tip_hash = session.tip();
    return j;
}

// The checkpoint when it names exactly this journal and resumes onto it.
std::optional<Session> resume_from_checkpoint(const std::optional<json>& checkpoint,
                                              const JournalScan& scan) {
    if (!checkpoint) return std::nullopt;
    auto pos = checkpoint_position(*checkpoint);
    // A count beyond the verified entries means the checkpoint knows commands the journal no
    // longer has. This test must come before the lookup below, which indexes by that count.
    if (!pos || pos->entry_count > scan.entries.size()) return std::nullopt;
    // Position n is matched against entry n - 1: a count of 3 compares with the hash of
    // entries[2]. A count of 0 has no entry to look at, so it must carry the genesis hash.
    const std::string& expected_tip =
        pos->entry_count == 0 ? std::string(kGenesisHash) : scan.entries[pos->entry_count - 1].hash;
    if (pos->tip_hash != expected_tip) return std::nullopt;
    auto project = from_project_json(*checkpoint);
    if (!project) return std::nullopt;
    // The scan is const here, so its entries remain intact for the full replay that open_reporting
    // falls back to when this attempt fails.
    auto session = Session::resume(std::move(*project), scan.entries, pos->entry_count);
    // Even a resume that succeeds is discarded unless it ends on the same hash as the scanned
    // journal.
    if (!session || session->tip() != scan.tip_hash) return std::nullopt;
    return std::move(*session);
}

// The project of last resort, keeping what the checkpoint says of identity.
Project fallback_project(const std::optional<json>& checkpoint) {
    // These defaults stand when the checkpoint is absent or not an object. Otherwise id and name
    // are each taken only if they are strings, so one bad field does not lose the other.
    // open_reporting uses the result as the base for a replay from entry 0.
    Project p = Project::create(kDefaultSampleRateHz, TempoMap::single(120, 1).value());
    if (!checkpoint || !checkpoint->is_object()) return p;
    if (auto it = checkpoint->find("projectId"); it != checkpoint->end() && it->is_string()) {
        p.project_id = it->get<std::string>();
    }
    if (auto it = checkpoint->find("name"); it != checkpoint->end() && it->is_string())
        p.name = it->get<std::string>();
    p.sample_rate = read_sample_rate_hz(*checkpoint);
    return p;
}

// Names of the asset files present. Only names that start with a valid
// content hash count, so a stored hash that is not one never finds a file.
std::set<std::string> asset_names(const fs::path& dir) {
    std::set<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(dir / kAudioFolder, ec);
    // An audio folder that cannot be listed counts as holding no assets; opening the package goes
    // on.
    if (ec) return names;
    for (const auto& entry : it) {
        std::string name = entry.path().filename().string();
        // Without a dot, find returns npos and the whole name is the stem, so both "<hash>" and
        // "<hash>.wav" qualify. The set stores the full name, extension included. The stem is a
        // view into the name and must be tested before the name is moved.
        const auto stem = std::string_view(name).substr(0, name.find('.'));
        if (is_asset_hash(stem)) names.insert(std::move(name));
    }
    return names;
}

// The lock the session already holds on `dir`, or a new one. A package that
// this process has open for another session is refused like any other holder.
std::shared_ptr<PackageLock> lock_for_save(const fs::path& dir, const Session& session,
                                           std::expected<void, CommandError>& refusal) {
    // A lock held by this process is reused only if the session's own sink holds that very lock
    // object. A session with another kind of sink, or one saving to a different directory, goes on
    // to acquire.
    if (auto held = PackageLock::held(dir)) {
        const auto* own = dynamic_cast<const PackageJournal*>(&session.sink());
        if (own != nullptr && own->lock() == held) return held;
    }
    auto lock = PackageLock::acquire(dir);
    if (!lock) {
        // A null return means the reason is in refusal, so callers must test the pointer first.
        refusal = std::unexpected(std::move(lock.error()));
        return nullptr;
    }
    return std::move(*lock);
}

}  // namespace

// ---- the package's journal sink --------------------------------------------

PackageJournal::PackageJournal(std::optional<FileJournal> file, std::uint64_t count,
                               std::shared_ptr<PackageLock> lock, std::string reason)
    : file_(std::move(file)), count_(count), lock_(std::move(lock)), reason_(std::move(reason)) {}

std::unique_ptr<PackageJournal> PackageJournal::attached(FileJournal file,
                                                         std::shared_ptr<PackageLock> lock) {
    // The length is read before the file is moved from. Argument evaluation order is unspecified,
    // so reading it inside the call below could see a moved-from journal.
    const std::uint64_t count = file.len();
    return std::unique_ptr<PackageJournal>(
        new PackageJournal(std::move(file), count, std::move(lock), {}));
}

// Builds a sink with no file behind it, for a session whose journal could not be reopened after a
// save. Appends fail with the stored reason, while len still reports the count given here and the
// package lock stays held.
std::unique_ptr<PackageJournal> PackageJournal::detached(std::uint64_t count,
                                                         std::shared_ptr<PackageLock> lock,
                                                         std::string reason) {
    return std::unique_ptr<PackageJournal>(
        new PackageJournal(std::nullopt, count, std::move(lock), std::move(reason)));
}

std::expected<void, CommandError> PackageJournal::append(const Envelope& entry) {
    if (!file_) {
        return command_failure(
            CommandErrorKind::Io,
            "the project's journal is not open (reopening journal.jsonl after the last save "
            "failed: " +
                reason_ + "); nothing was recorded. Save the project again to reattach it.");
    }
    return file_->append(entry);
}

std::expected<void, CommandError> PackageJournal::sync() {
    // Appends are refused while detached, so there is nothing to flush and success is correct.
    if (!file_) return {};
    return file_->sync();
}

std::uint64_t PackageJournal::len() const {
    return file_ ? file_->len() : count_;
}

// ---- package operations ----------------------------------------------------

json to_project_json(const Session& session) {
    return to_project_json(session.project(), position_of(session));
}

std::expected<void, CommandError> Package::write_checkpoint(const fs::path& dir,
                                                            const Session& session) {
    return write_checkpoint_file(dir, session.project(), position_of(session));
}

// Makes an empty journal, attaches it to a new session and writes the first checkpoint. The
// folders are created first so that the directory exists when the lock is taken.
std::expected<Session, CommandError> Package::create(const fs::path& dir, Project project) {
    std::error_code ec;
    fs::create_directories(dir / kAudioFolder, ec);
    if (ec) return io(ec);
    auto lock = PackageLock::acquire(dir);
    if (!lock) return std::unexpected(std::move(lock.error()));
    // This must run before the journal is truncated below: it refuses a journal that has content
    // and copies an existing checkpoint to a backup.
    auto kept = prepare_create(dir);
    if (!kept) return std::unexpected(std::move(kept.error()));

    const std::string path = journal_path(dir);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return io(last_error());
    ::close(fd);
    auto file = FileJournal::open_append(path, 0);
    if (!file) return std::unexpected(std::move(file.error()));

    // The sink gets its own share of the lock, so the package stays locked after this function
    // returns, for as long as the sink lives.
    Session session =
        Session::with_sink(std::move(project), PackageJournal::attached(std::move(*file), *lock));
    if (auto ok = write_checkpoint(dir, session); !ok)
        return std::unexpected(std::move(ok.error()));
    return session;
}

// Repairs the journal first, then looks for a checkpoint that fits it, and replays everything if
// none does. The journal decides what happened; the checkpoint only saves replay work and supplies
// identity fields.
std::expected<std::pair<Session, RecoveryReport>, CommandError> Package::open_reporting(
    const fs::path& dir) {
    auto lock = PackageLock::acquire(dir);
    if (!lock) return std::unexpected(std::move(lock.error()));

    auto text = read_bytes(dir / kJournalFile);
    // An unreadable or absent journal is an error, unlike an absent checkpoint, because nothing
    // else can supply the entries.
    if (!text) return io(text.error());
    JournalScan scan = scan_journal(*text);

    RecoveryReport report;
    report.tornTailDropped = scan.torn_tail_dropped;
    report.corruptLinesDropped = scan.corrupt_lines_dropped;
    // The original bytes are copied aside before the journal is replaced. If the copy fails,
    // opening stops with the damaged file still in place. A single dropped last line is not
    // copied.
    if (scan.corrupt_lines_dropped > 0) {
        auto copy = quarantine_journal(dir, *text);
        if (!copy) return std::unexpected(std::move(copy.error()));
        report.quarantinedJournal = std::move(*copy);
    }
    // The raw text can be large and is no longer needed: scan.lines holds copies.
    text->clear();
    text->shrink_to_fit();
    if (scan.damaged()) {
        if (auto ok = replace_journal_file(dir, journal_text(scan.lines)); !ok) {
            return std::unexpected(std::move(ok.error()));
        }
    }
    scan.lines.clear();

    std::error_code ec;
    // Existence is checked apart from reading, so a checkpoint that is present but unparsable is
    // not reported as missing.
    report.checkpointMissing = !fs::exists(dir / kCheckpointFile, ec);
    const std::optional<json> checkpoint = read_checkpoint(dir);
    if (checkpoint) {
        auto pos = checkpoint_position(*checkpoint);
        // For example, an entryCount of 7 with 5 verified entries sets this flag, and the resume
        // below then rejects that checkpoint.
        report.checkpointAheadOfJournal = pos && pos->entry_count > scan.entries.size();
    }

    std::optional<Session> session = resume_from_checkpoint(checkpoint, scan);
    if (!session) {
        report.replayedFromJournal = true;
        // This is the last use of the entries, so they can be moved. Starting at 0 replays the
        // whole journal onto the fallback project.
        auto rebuilt = Session::resume(fallback_project(checkpoint), std::move(scan.entries), 0);
        if (!rebuilt) return std::unexpected(std::move(rebuilt.error()));
        session.emplace(std::move(*rebuilt));
    }

    // Opened only after any repair, since a descriptor taken earlier would belong to the file that
    // the repair replaced.
    auto file = FileJournal::open_append(journal_path(dir), session->seq());
    if (!file) return std::unexpected(std::move(file.error()));
    session->set_sink(PackageJournal::attached(std::move(*file), *lock));

    session->mark_offline_by(asset_names(dir));
    report.commandsRecovered = session->seq();
    return std::pair<Session, RecoveryReport>(std::move(*session), std::move(report));
}

std::expected<void, CommandError> Package::save(const fs::path& dir, Session& session) {
    return save(dir, session, [](const std::string& path, std::uint64_t count) {
        return FileJournal::open_append(path, count);
    });
}

// Rewrites the whole journal from the session, reattaches the sink, then writes the checkpoint. If
// the process stops before the last step, the next open tests the older checkpoint against the new
// journal by count and hash, and replays from the start if it does not fit.
std::expected<void, CommandError> Package::save(const fs::path& dir, Session& session,
                                                const JournalOpener& open_journal) {
    std::expected<void, CommandError> refusal;
    auto lock = lock_for_save(dir, session, refusal);
    if (!lock) return refusal;

    std::string text;
    for (const Envelope& entry : session.entries()) {
        text += entry.to_jsonl();
        text += '\n';
    }
    // A failure here returns with the session's old sink still attached.
    if (auto ok = replace_journal_file(dir, text); !ok) return ok;
    text.clear();

    // From here the file the old sink appends to is no longer the journal.
    auto file = open_journal(journal_path(dir), session.seq());
    if (!file) {
        // The journal on disk is already complete, but the old sink would append to the replaced
        // file. The detached sink makes later appends fail visibly until another save succeeds.
        // The message is read before the error is moved out below.
        session.set_sink(PackageJournal::detached(session.seq(), lock, file.error().message()));
        return std::unexpected(std::move(file.error()));
    }
    session.set_sink(PackageJournal::attached(std::move(*file), lock));
    return write_checkpoint(dir, session);
}

}  // namespace velkor::timeline_core
