#pragma once
// The project journal: one `Envelope` per state-changing command, written as
// one canonical JSON line and chained to the line before by BLAKE3 over the
// previous hash text followed by the entry's canonical payload. The first
// entry chains to `kGenesisHash`. Sinks take finalised entries; `verify_lines`
// checks a whole journal text line by line.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/timeline_core/error.hpp"

namespace velkor::timeline_core {

struct Cmd;

// Stands in for the previous hash of the first entry of every journal.
inline constexpr std::string_view kGenesisHash =
    "0000000000000000000000000000000000000000000000000000000000000000";

// Declared order is the wire order.
enum class ActorKind : std::uint8_t { User, Agent, Api, Copilot, System };

std::string_view actor_kind_wire(ActorKind kind) noexcept;
std::optional<ActorKind> actor_kind_from_wire(std::string_view text) noexcept;

struct Actor {
    ActorKind kind = ActorKind::User;
    std::string name;  // free text ("app", "copilot"); may be empty

    // The author of entries the engine writes on its own: kind "system", name "engine".
    static Actor system() { return Actor{ActorKind::System, "engine"}; }

    friend bool operator==(const Actor&, const Actor&) = default;
};

// The command that undoes an entry's command.
struct InverseRef {
    std::string name;
    nlohmann::json params;

    // From a typed command: its wire name and its parameters written back.
    // A template so that this header does not need the command set.
    template <class C>
    static InverseRef from_cmd(const C& cmd) {
        return InverseRef{std::string(cmd.name()), cmd.params_value()};
    }
};

// Id, time stamp and actor of a new entry, minted by the caller.
struct EntryMeta {
    std::string id;
    std::string ts;
    Actor actor;
};

// Mints the metadata of entries the session writes on its own (abort, undo,
// redo). The studio host's implementation uses fresh ULIDs and the clock.
class MetaSource {
  public:
    virtual ~MetaSource() = default;
    virtual EntryMeta next_meta(const Cmd& cmd) = 0;
};

// {"ok": true}, the result every accepted command records.
nlohmann::json result_ok();

struct Envelope {
    std::string id;
    std::string ts;
    Actor actor;
    std::string name;  // dotted command name, e.g. "clip.move"
    std::string hash;  // 64 lower-case hex characters; empty until finalised
    std::optional<InverseRef> inverse;
    nlohmann::json params = nlohmann::json::object();
    nlohmann::json result = result_ok();

    // What the hash covers: every line member but "hash" ("inverse" null when none).
    nlohmann::json hashed_payload() const;
    // The hashed payload plus "hash".
    nlohmann::json to_line_value() const;

    // Computes the chain hash against `previous_hash` and stores it.
    std::expected<Envelope, CommandError> finalize(std::string_view previous_hash) const&;
    std::expected<Envelope, CommandError> finalize(std::string_view previous_hash) &&;

    // Recomputes the hash; "hash mismatch on {id}: stored {}, computed {}".
    std::expected<void, CommandError> verify(std::string_view previous_hash) const;

    // The canonical line text, without a line break. A value that JSON cannot
    // spell (NaN in params) is written as null here; finalize refuses it first.
    std::string to_jsonl() const;

    // Reads one line back; every error is CommandError::Envelope. Does not verify.
    static std::expected<Envelope, CommandError> from_line(std::string_view text);
};

// The chain hash of `payload` after `previous_hash`, as 64 lower-case hex.
std::expected<std::string, CommandError> compute_entry_hash(std::string_view previous_hash,
                                                            const nlohmann::json& payload);

// ---------------------------------------------------------------------------
// Sinks

class JournalSink {
  public:
    virtual ~JournalSink() = default;
    // Records one finalised entry. On failure the sink holds what it held before.
    virtual std::expected<void, CommandError> append(const Envelope& entry) = 0;
    // Makes what was appended durable.
    virtual std::expected<void, CommandError> sync() = 0;
    virtual std::uint64_t len() const = 0;
    virtual bool is_empty() const { return len() == 0; }
};

// Keeps the line texts (no line breaks) in memory.
class MemoryJournal final : public JournalSink {
  public:
    std::expected<void, CommandError> append(const Envelope& entry) override;
    std::expected<void, CommandError> sync() override { return {}; }
    std::uint64_t len() const override { return lines_.size(); }

    const std::vector<std::string>& lines() const noexcept { return lines_; }

  private:
    std::vector<std::string> lines_;
};

// The file under a file journal: the operations a journal needs, so tests can
// put a failing one in place of the real file.
class JournalFile {
  public:
    virtual ~JournalFile() = default;
    // Writes some prefix of `bytes` at the end of the file; returns how many
    // bytes were taken (at least 1 on success).
    virtual std::expected<std::size_t, std::error_code> write(std::string_view bytes) = 0;
    // Cuts the file back to `size` bytes.
    virtual std::expected<void, std::error_code> truncate(std::uint64_t size) = 0;
    // Forces data and metadata to stable storage.
    virtual std::expected<void, std::error_code> sync() = 0;
    // The current length of the file in bytes.
    virtual std::expected<std::uint64_t, std::error_code> size() = 0;
};

// Opens `path` for appending (created with mode 0666 before the umask when
// missing, never truncated). Error: CommandError::Io with the system's text.
std::expected<std::unique_ptr<JournalFile>, CommandError> open_journal_file(
    const std::string& path);

// Appends lines to "journal.jsonl" through an 8192-byte buffer, each line
// followed by one line feed and flushed to the operating system.
//
// A failed append never leaves part of its line behind: the file is cut back
// to where the last good line ended, so the next append starts a fresh line
// and the file stays a valid chain.
class FileJournal final : public JournalSink {
  public:
    static constexpr std::size_t kBufferCapacity = 8192;

    // `count` is the number of entries already in the file.
    static std::expected<FileJournal, CommandError> open_append(const std::string& path,
                                                                std::uint64_t count);
    // Over a file opened elsewhere (tests inject failing files here).
    static std::expected<FileJournal, CommandError> over(std::unique_ptr<JournalFile> file,
                                                         std::uint64_t count);

    std::expected<void, CommandError> append(const Envelope& entry) override;
    std::expected<void, CommandError> sync() override;
    std::uint64_t len() const override { return count_; }

  private:
    FileJournal(std::unique_ptr<JournalFile> file, std::uint64_t count, std::uint64_t good_end);

    std::expected<void, std::error_code> put(std::string_view bytes);
    std::expected<void, std::error_code> flush();
    std::expected<void, std::error_code> write_all(std::string_view bytes);
    std::expected<void, std::error_code> cut_back();

    std::unique_ptr<JournalFile> file_;
    std::string buffer_;
    std::uint64_t count_ = 0;
    std::uint64_t good_end_ = 0;  // file length just after the last good line
    bool torn_ = false;           // the file may hold bytes past good_end_
};

// The result of a chain check: the newest entry's hash (the genesis hash when
// there is none) and the number of non-blank lines.
struct VerifiedChain {
    std::string tip_hash;
    std::uint64_t count = 0;
};

// Checks the hash chain of journal lines (line breaks already removed; lines
// blank after trimming are skipped but keep their number). The first bad line
// ends it: a reading error unchanged, a wrong hash as
// "chain broken at entry {line number}: {verification error}".
std::expected<VerifiedChain, CommandError> verify_lines(std::span<const std::string> lines);

}  // namespace velkor::timeline_core
