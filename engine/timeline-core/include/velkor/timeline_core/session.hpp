#pragma once
// The command session over one open project: checks each command against
// the catalogue, applies it to the project, writes journaled commands as
// hash-chained entries through the sink, keeps undo units and transactions,
// answers the change feed and rebuilds itself from a verified journal.
//
// One thread at a time (the studio host's lock); no locks of its own.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/timeline_core/apply.hpp"
#include "velkor/timeline_core/cmd.hpp"
#include "velkor/timeline_core/error.hpp"
#include "velkor/timeline_core/journal.hpp"
#include "velkor/timeline_core/model.hpp"

namespace velkor::timeline_core {

// Mints ids "<prefix>-<n>" (n from 1) and time stamps one second apart from
// a fixed start, for tests and tools that need reproducible journals.
class SequenceMeta final : public MetaSource {
  public:
    explicit SequenceMeta(std::string prefix = "meta", Actor actor = Actor::system());
    EntryMeta next_meta(const Cmd& cmd) override;
    std::uint64_t minted() const noexcept { return next_ - 1; }

  private:
    std::string prefix_;
    Actor actor_;
    std::uint64_t next_ = 1;
};

// What undo takes back or redo re-applies as one step: one inverse group and
// one forward command per undoable command, in the order they were applied.
struct UndoUnit {
    std::vector<std::vector<Cmd>> groups;
    std::vector<Cmd> forward;

    friend bool operator==(const UndoUnit&, const UndoUnit&) = default;
};

// The transaction being built: open ids (outermost first), the unit that
// collects every undoable step of all levels, and whether it was aborted.
struct OpenTxn {
    std::vector<std::string> ids;
    UndoUnit unit;
    bool aborted = false;

    static OpenTxn opened(std::string id);
};

// The outcome of an accepted submission.
struct Submitted {
    std::vector<ChangeScope> scopes;
    std::uint64_t seq = 0;  // entries in the session afterwards
    bool journaled = false;
    bool mutated = false;
    bool duplicate = false;

    friend bool operator==(const Submitted&, const Submitted&) = default;
};

// One change-log record: the entry count just after the entry that made it.
struct ChangeRecord {
    std::uint64_t seq = 0;
    std::vector<ChangeScope> scopes;

    friend bool operator==(const ChangeRecord&, const ChangeRecord&) = default;
};

// The answer to a client's cursor.
struct ChangeFeed {
    enum class Kind : std::uint8_t { Unchanged, Resync, Scopes };
    Kind kind = Kind::Unchanged;
    std::vector<ChangeScope> scopes;  // Scopes only

    static ChangeFeed unchanged() { return {}; }
    static ChangeFeed resync() { return {Kind::Resync, {}}; }
    static ChangeFeed of(std::vector<ChangeScope> scopes) {
        return {Kind::Scopes, std::move(scopes)};
    }

    // {"unchanged": true}, {"resync": true} or {"scopes": [...]}.
    nlohmann::json to_json() const;

    friend bool operator==(const ChangeFeed&, const ChangeFeed&) = default;
};

class Session {
  public:
    static constexpr std::size_t kChangeLogCapacity = 512;

    // A new session: no entries, the genesis tip, empty stacks, log and ids.
    static Session with_sink(Project project, std::unique_ptr<JournalSink> sink);

    // Builds a session from a project and its journal's entries, of which the
    // first `applied` are already in the project. The whole chain is verified
    // before anything is applied. The sink is a fresh memory journal.
    static std::expected<Session, CommandError> resume(Project project,
                                                       std::vector<Envelope> entries,
                                                       std::uint64_t applied);

    Session(Session&&) noexcept = default;
    Session& operator=(Session&&) noexcept = default;

    // Every command in wire form: schema check, decoding, then submit_inner.
    std::expected<Submitted, CommandError> submit_json(const EntryMeta& meta, std::string_view name,
                                                       const nlohmann::json& params);
    // A command whose inverse only the caller knows (the imports): the entry
    // records `inverse_cmd` and undo applies `inverse_sequence`.
    std::expected<Submitted, CommandError> submit_with_hint(const EntryMeta& meta, const Cmd& cmd,
                                                            const Cmd& inverse_cmd,
                                                            std::vector<Cmd> inverse_sequence);

    // Takes back everything the open transaction applied, journaling the
    // inverse commands; nested, the transaction stays open and refuses all but
    // txn.commit until its outermost level is committed.
    std::expected<void, CommandError> abort_txn(MetaSource& meta_source);

    // Take back / re-apply the newest unit; false when there is none.
    std::expected<bool, CommandError> undo(MetaSource& meta_source);
    std::expected<bool, CommandError> redo(MetaSource& meta_source);

    // Applies one command and journals it as a new entry, touching neither
    // stack nor the seen ids.
    std::expected<void, CommandError> apply_journaled_forward(const Cmd& cmd,
                                                              MetaSource& meta_source);

    // Appends a change-log record for the current entry count (none for an
    // empty list), keeping the newest kChangeLogCapacity records.
    void record_change(const std::vector<ChangeScope>& scopes);

    // What changed after the client's cursor `n` (an earlier answer's seq).
    ChangeFeed changes_since(std::uint64_t n) const;

    // Sets every clip's offline flag from the names of the asset files present
    // (named by content hash, optionally with an extension).
    void mark_offline_by(const std::set<std::string>& names);

    // Sets one of the project's extra members (written with the checkpoint);
    // not journaled, not undoable, no change record.
    void set_project_extra(const std::string& key, nlohmann::json value);

    const Project& project() const noexcept { return project_; }
    const std::vector<Envelope>& entries() const noexcept { return entries_; }
    std::uint64_t seq() const noexcept { return entries_.size(); }
    const std::string& tip() const noexcept { return tip_; }
    const std::vector<UndoUnit>& undo_stack() const noexcept { return undo_; }
    const std::vector<UndoUnit>& redo_stack() const noexcept { return redo_; }
    const std::deque<ChangeRecord>& change_log() const noexcept { return change_log_; }
    const std::optional<OpenTxn>& open_txn() const noexcept { return txn_; }
    bool seen(std::string_view entry_id) const;

    const JournalSink& sink() const noexcept { return *sink_; }
    // Installs another sink (the package's file journal); returns the old one.
    std::unique_ptr<JournalSink> set_sink(std::unique_ptr<JournalSink> sink);

    // A read-only copy of the project for readers outside the session, made on
    // first request after each change and shared until the next one.
    std::shared_ptr<const Project> shared_project();

  private:
    struct Hint {
        const Cmd* inverse_cmd;
        std::vector<Cmd> inverse_sequence;
    };

    Session(Project project, std::unique_ptr<JournalSink> sink);

    std::expected<Submitted, CommandError> submit_inner(const EntryMeta& meta, const Cmd& cmd,
                                                        std::optional<Hint> hint);
    std::expected<Submitted, CommandError> submit_txn_begin(const EntryMeta& meta, const Cmd& cmd);
    std::expected<Submitted, CommandError> submit_txn_commit(const EntryMeta& meta, const Cmd& cmd);
    std::expected<void, CommandError> journal_entry(const EntryMeta& meta, const Cmd& cmd,
                                                    std::optional<InverseRef> inverse);
    void push_undo(const Cmd& cmd, std::vector<Cmd> inverse_sequence);
    CommandError rollback_unjournaled_mutation(const std::vector<Cmd>& inverse_sequence,
                                               bool mutated, CommandError error);
    // Applies commands in order, each journaled; checked on a copy first so a
    // command that the project would refuse stops the run before any change.
    // `done` counts the commands applied and journaled before a failure.
    std::expected<void, CommandError> apply_unit_journaled(const std::vector<const Cmd*>& cmds,
                                                           MetaSource& meta_source,
                                                           std::size_t& done);
    Submitted report(bool journaled, bool mutated, std::vector<ChangeScope> scopes);
    void release_shared() noexcept { shared_.reset(); }

    Project project_;
    std::vector<Envelope> entries_;
    std::string tip_;
    std::vector<UndoUnit> undo_;
    std::vector<UndoUnit> redo_;
    std::deque<ChangeRecord> change_log_;
    std::optional<OpenTxn> txn_;
    std::unique_ptr<JournalSink> sink_;
    std::unordered_set<std::string> seen_;
    std::shared_ptr<const Project> shared_;
};

}  // namespace velkor::timeline_core
