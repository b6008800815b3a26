/*
 * Runs commands against an in-memory project and keeps the journal, undo stack and change log in
 * step with it. A submission is checked against the catalog, applied to project_, appended to the
 * journal and only then recorded for undo and for change readers. If the append fails, the applied
 * command is taken back, so project_ does not run ahead of entries_. Transactions gather their
 * commands into one undo unit, and the journal sees only the outermost begin and commit. Metadata
 * ids make submissions idempotent through seen_.
 */
#include "velkor/timeline_core/session.hpp"

#include <ctime>
#include <utility>

#include <fmt/format.h>

#include "velkor/timeline_core/catalog.hpp"

namespace velkor::timeline_core {
namespace {

using K = CommandErrorKind;
using json = nlohmann::json;

constexpr std::string_view kAborted =
    "transaction was aborted by an inner step: it applied nothing and cannot be committed";
constexpr std::string_view kImportWithoutHint =
    "import commands must be submitted via submit_with_hint (host supplies the inverse of the "
    "material it places)";

bool is_import(std::string_view name) {
    return name == "import.audio" || name == "import.stems";
}

const CommandSpec* catalog_spec(std::string_view name) {
    return Catalog::get().spec(name);
}

std::unexpected<CommandError> unknown_command(std::string_view name) {
    return command_failure(K::UnknownCommand, std::string(name));
}

}  // namespace

// ---------------------------------------------------------------------------
// Metadata, transactions, change feed

SequenceMeta::SequenceMeta(std::string prefix, Actor actor)
    : prefix_(std::move(prefix)), actor_(std::move(actor)) {}

// The command is ignored: id and timestamp depend only on the prefix and the counter, so the same
// sequence of calls gives the same journal metadata. With prefix "s" and next_ at 61, the id is
// "s-61" and the time 2026-01-01T00:01:00Z.
EntryMeta SequenceMeta::next_meta(const Cmd&) {
    // 2026-01-01T00:00:00Z, one second per entry.
    constexpr std::time_t kStart = 1767225600;
    const std::time_t at = kStart + static_cast<std::time_t>(next_ - 1);
    std::tm tm{};
    gmtime_r(&at, &tm);
    EntryMeta meta;
    meta.id = fmt::format("{}-{}", prefix_, next_);
    meta.ts = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", tm.tm_year + 1900, tm.tm_mon + 1,
                          tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    meta.actor = actor_;
    ++next_;
    return meta;
}

// A transaction starts with exactly one id; nested begins push further ids, so front() is the
// outermost and back() the innermost.
OpenTxn OpenTxn::opened(std::string id) {
    OpenTxn txn;
    txn.ids.push_back(std::move(id));
    return txn;
}

json ChangeFeed::to_json() const {
    switch (kind) {
        case Kind::Unchanged:
            return json::object({{"unchanged", true}});
        case Kind::Resync:
            return json::object({{"resync", true}});
        case Kind::Scopes:
            break;
    }
    json list = json::array();
    for (const auto& scope : scopes)
        list.push_back(scope.to_json());
    return json::object({{"scopes", std::move(list)}});
}

// ---------------------------------------------------------------------------
// Construction and accessors

Session::Session(Project project, std::unique_ptr<JournalSink> sink)
    : project_(std::move(project)), tip_(kGenesisHash), sink_(std::move(sink)) {
    // journal_entry dereferences sink_ without a check, so a null sink is replaced here and again
    // in set_sink.
    if (!sink_) sink_ = std::make_unique<MemoryJournal>();
}

Session Session::with_sink(Project project, std::unique_ptr<JournalSink> sink) {
    return Session(std::move(project), std::move(sink));
}

bool Session::seen(std::string_view entry_id) const {
    return seen_.contains(std::string(entry_id));
}

// Returns the previous sink to the caller. Entries already held in entries_ are not written to the
// new sink; it receives only later appends, which continue from the current tip_.
std::unique_ptr<JournalSink> Session::set_sink(std::unique_ptr<JournalSink> sink) {
    if (!sink) sink = std::make_unique<MemoryJournal>();
    std::swap(sink_, sink);
    return sink;
}

// The project is copied once and the copy reused until release_shared is called. Code that changes
// project_ must therefore call release_shared afterwards, or later callers would get a stale
// snapshot.
std::shared_ptr<const Project> Session::shared_project() {
    if (!shared_) shared_ = std::make_shared<const Project>(project_);
    return shared_;
}

// ---------------------------------------------------------------------------
// Submission

std::expected<Submitted, CommandError> Session::submit_json(const EntryMeta& meta,
                                                            std::string_view name,
                                                            const json& params) {
    // The raw JSON is checked before from_wire parses it; submit_inner then checks the parsed
    // command's own params, because submit_with_hint enters there directly.
    if (auto ok = Catalog::get().validate_params(name, params); !ok)
        return std::unexpected(std::move(ok.error()));
    auto cmd = Cmd::from_wire(name, params);
    if (!cmd)
        return command_failure(K::SchemaViolation, fmt::format("{}: {}", name, cmd.error().text));
    return submit_inner(meta, *cmd, std::nullopt);
}

// Hint keeps only a pointer to inverse_cmd, which is enough because submit_inner finishes with it
// before this call returns. The inverse sequence is owned and ends up in the undo unit.
std::expected<Submitted, CommandError> Session::submit_with_hint(
    const EntryMeta& meta, const Cmd& cmd, const Cmd& inverse_cmd,
    std::vector<Cmd> inverse_sequence) {
    return submit_inner(meta, cmd, Hint{&inverse_cmd, std::move(inverse_sequence)});
}

Submitted Session::report(bool journaled, bool mutated, std::vector<ChangeScope> scopes) {
    release_shared();
    return Submitted{std::move(scopes), seq(), journaled, mutated, false};
}

std::expected<Submitted, CommandError> Session::submit_inner(const EntryMeta& meta, const Cmd& cmd,
                                                             std::optional<Hint> hint) {
    // A repeated id succeeds as a no-op flagged as a duplicate. Ids enter seen_ only on success,
    // so a refused submission can be sent again under the same id.
    if (seen_.contains(meta.id)) return Submitted{{}, seq(), false, false, true};

    const CommandSpec* spec = catalog_spec(cmd.name());
    if (spec == nullptr) return unknown_command(cmd.name());
    if (auto ok = Catalog::get().validate_params(cmd.name(), cmd.params_value()); !ok) {
        return std::unexpected(std::move(ok.error()));
    }

    if (cmd.get_if<TxnBegin>() != nullptr) return submit_txn_begin(meta, cmd);
    if (cmd.get_if<TxnCommit>() != nullptr) return submit_txn_commit(meta, cmd);
    // Begin and commit are dispatched before this check, since commits must still be able to
    // unwind the outer levels of an aborted transaction.
    if (txn_ && txn_->aborted) return command_failure(K::Txn, std::string(kAborted));
    if (is_import(cmd.name()) && spec->undoable && !hint) {
        return command_failure(K::InvalidParams, std::string(kImportWithoutHint));
    }

    auto applied = project_.apply_cmd(cmd);
    if (!applied) return std::unexpected(std::move(applied.error()));
    CmdEffect& effect = *applied;

    if (!spec->journaled) {
        seen_.insert(meta.id);
        return report(false, effect.mutated, std::move(effect.changes));
    }

    std::vector<Cmd> inverse_sequence;
    std::optional<InverseRef> recorded;
    // The inverse sequence is taken out before anything can fail, as both the rollback paths and
    // the undo unit need it. A host-supplied hint takes precedence over what the command itself
    // reported.
    if (spec->undoable) {
        inverse_sequence =
            hint ? std::move(hint->inverse_sequence) : std::move(effect.undo_sequence);
        if (hint) {
            recorded = InverseRef::from_cmd(*hint->inverse_cmd);
        } else if (effect.inverse) {
            recorded = InverseRef::from_cmd(*effect.inverse);
        } else {
            return std::unexpected(rollback_unjournaled_mutation(
                inverse_sequence, effect.mutated,
                CommandError(
                    K::Envelope,
                    fmt::format("undoable command {} produced no inverse hint", cmd.name()))));
        }
    }

    // Undo stack, change log and seen_ are touched only after the journal has accepted the entry,
    // so a failure here needs to restore nothing but the project.
    if (auto written = journal_entry(meta, cmd, std::move(recorded)); !written) {
        return std::unexpected(rollback_unjournaled_mutation(inverse_sequence, effect.mutated,
                                                             std::move(written.error())));
    }
    if (spec->undoable) push_undo(cmd, std::move(inverse_sequence));
    // Must follow journal_entry, because record_change stamps the scopes with seq() as it stands
    // at that moment.
    record_change(effect.changes);
    seen_.insert(meta.id);
    return report(true, effect.mutated, std::move(effect.changes));
}

std::expected<Submitted, CommandError> Session::submit_txn_begin(const EntryMeta& meta,
                                                                 const Cmd& cmd) {
    const auto& begin = *cmd.get_if<TxnBegin>();
    // A nested begin only deepens the id stack and is not journaled, so replay meets a single flat
    // bracket.
    if (txn_) {
        if (txn_->aborted) return command_failure(K::Txn, std::string(kAborted));
        txn_->ids.push_back(begin.txn_id);
        seen_.insert(meta.id);
        return report(false, false, {});
    }
    if (auto written = journal_entry(meta, cmd, std::nullopt); !written)
        return std::unexpected(std::move(written.error()));
    txn_ = OpenTxn::opened(begin.txn_id);
    seen_.insert(meta.id);
    return report(true, false, {});
}

std::expected<Submitted, CommandError> Session::submit_txn_commit(const EntryMeta& meta,
                                                                  const Cmd& cmd) {
    const auto& commit = *cmd.get_if<TxnCommit>();
    if (!txn_) return command_failure(K::Txn, "txn.commit without open txn");
    // Only the innermost id can be committed: with ids [a, b], committing a is refused until b has
    // been committed.
    if (txn_->ids.empty() || txn_->ids.back() != commit.txn_id) {
        return command_failure(K::Txn,
                               fmt::format("txn.commit id {} does not match open {}", commit.txn_id,
                                           txn_->ids.empty() ? std::string() : txn_->ids.back()));
    }
    txn_->ids.pop_back();
    // Each commit of an aborted transaction still removes its level but reports an error; the last
    // one clears txn_ so that new work can begin.
    if (txn_->aborted) {
        if (txn_->ids.empty()) txn_.reset();
        return command_failure(K::Txn, std::string(kAborted));
    }
    if (!txn_->ids.empty()) {
        seen_.insert(meta.id);
        return report(false, false, {});
    }
    // The transaction is taken out before the append and put back, popped id included, if the
    // append fails. The commit can then be retried with its undo unit intact.
    OpenTxn closing = std::move(*txn_);
    txn_.reset();
    if (auto written = journal_entry(meta, cmd, std::nullopt); !written) {
        closing.ids.push_back(commit.txn_id);
        txn_ = std::move(closing);
        return std::unexpected(std::move(written.error()));
    }
    // A transaction without undoable commands leaves both stacks alone, so an empty bracket does
    // not discard redo history.
    if (!closing.unit.forward.empty()) {
        undo_.push_back(std::move(closing.unit));
        redo_.clear();
    }
    seen_.insert(meta.id);
    return report(true, false, {});
}

std::expected<void, CommandError> Session::journal_entry(const EntryMeta& meta, const Cmd& cmd,
                                                         std::optional<InverseRef> inverse) {
    Envelope entry;
    entry.id = meta.id;
    entry.ts = meta.ts;
    entry.actor = meta.actor;
    entry.name = std::string(cmd.name());
    entry.params = cmd.params_value();
    entry.inverse = std::move(inverse);
    entry.result = result_ok();
    // Finalizing against tip_ links the entry to the one before it, the same chain that resume
    // verifies.
    auto finalized = std::move(entry).finalize(tip_);
    if (!finalized) return std::unexpected(std::move(finalized.error()));
    if (auto ok = sink_->append(*finalized); !ok) return std::unexpected(std::move(ok.error()));
    // tip_ and entries_ advance only once the sink has accepted the entry. The hash is copied
    // before the envelope is moved away.
    tip_ = finalized->hash;
    entries_.push_back(std::move(*finalized));
    return {};
}

void Session::push_undo(const Cmd& cmd, std::vector<Cmd> inverse_sequence) {
    // Inside a transaction the redo stack is kept until the outermost commit, since an abort adds
    // no new undo unit.
    if (txn_) {
        txn_->unit.forward.push_back(cmd);
        txn_->unit.groups.push_back(std::move(inverse_sequence));
        return;
    }
    UndoUnit unit;
    unit.forward.push_back(cmd);
    unit.groups.push_back(std::move(inverse_sequence));
    undo_.push_back(std::move(unit));
    redo_.clear();
}

// Returns the error the caller should report: the original one if the project was restored or
// never changed, otherwise an Io error telling the user to reload. The inverses run straight on
// the project state and are not journaled, because the journal never received the command.
CommandError Session::rollback_unjournaled_mutation(const std::vector<Cmd>& inverse_sequence,
                                                    bool mutated, CommandError error) {
    if (!mutated) return error;
    release_shared();
    if (inverse_sequence.empty()) {
        return CommandError(K::Io,
                            fmt::format("{}; the command mutated state but provided no rollback "
                                        "sequence\u2014reload the project before continuing",
                                        error.message()));
    }
    // Taken back on a copy, so a rollback that stops part way leaves the
    // project as the command left it rather than half restored.
    Project restored = project_;
    for (const Cmd& inverse : inverse_sequence) {
        if (auto ok = restored.apply_cmd(inverse); !ok) {
            return CommandError(
                K::Io,
                fmt::format("{}; in-memory journal rollback failed ({})\u2014reload the project "
                            "before continuing",
                            error.message(), ok.error().message()));
        }
    }
    project_ = std::move(restored);
    return error;
}

}  // namespace velkor::timeline_core
