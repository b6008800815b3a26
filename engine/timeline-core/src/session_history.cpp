// Undo, redo, abort, the change feed, resume and the offline marks.

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "velkor/timeline_core/catalog.hpp"
#include "velkor/timeline_core/session.hpp"

namespace velkor::timeline_core {
namespace {

using K = CommandErrorKind;

// A unit's inverse commands in the order undo applies them: groups newest
// first, the commands of a group in order.
std::vector<const Cmd*> undo_order(const UndoUnit& unit) {
    // Commands A and B with inverse groups [a1, a2] and [b1] give b1, a1, a2. The result points
    // into unit, which must outlive it and keep its groups unchanged.
    std::vector<const Cmd*> out;
    for (auto group = unit.groups.rbegin(); group != unit.groups.rend(); ++group) {
        for (const Cmd& cmd : *group)
            out.push_back(&cmd);
    }
    return out;
}

std::vector<const Cmd*> redo_order(const UndoUnit& unit) {
    std::vector<const Cmd*> out;
    for (const Cmd& cmd : unit.forward)
        out.push_back(&cmd);
    return out;
}

// Asset files are named after the content hash, optionally with one
// extension ("<hash>" or "<hash>.wav"); a longer name that merely begins
// with the hash is another asset.
bool asset_present(const std::set<std::string>& names, const std::string& hash) {
    if (hash.empty()) return false;
    if (names.contains(hash)) return true;
    // The dot keeps "abc.wav" from matching hash "ab". Sorted names with this prefix are adjacent,
    // so the scan can stop at the first one without it.
    const std::string stem = hash + ".";
    for (auto it = names.lower_bound(stem); it != names.end() && it->starts_with(stem); ++it) {
        // For hash "ab", "ab.wav" counts as present, while "ab." and "ab.tar.gz" do not.
        const std::string_view ext = std::string_view(*it).substr(stem.size());
        if (!ext.empty() && ext.find('.') == std::string_view::npos) return true;
    }
    return false;
}

void push_record(std::deque<ChangeRecord>& log, std::uint64_t seq,
                 const std::vector<ChangeScope>& scopes) {
    // Entries that touch no scope leave a gap in the logged sequence numbers; changes_since has to
    // allow for such gaps.
    if (scopes.empty()) return;
    log.push_back(ChangeRecord{seq, scopes});
    while (log.size() > Session::kChangeLogCapacity)
        log.pop_front();
}

}  // namespace

// Applies and journals one command for undo, redo and abort without touching undo_ or redo_;
// moving units between the stacks is left to the callers. Unlike submit_inner, it accepts an
// undoable command that reports no inverse and journals it without one.
std::expected<void, CommandError> Session::apply_journaled_forward(const Cmd& cmd,
                                                                   MetaSource& meta_source) {
    const CommandSpec* spec = Catalog::get().spec(cmd.name());
    if (spec == nullptr) return command_failure(K::UnknownCommand, std::string(cmd.name()));
    auto applied = project_.apply_cmd(cmd);
    if (!applied) return std::unexpected(std::move(applied.error()));
    release_shared();
    CmdEffect& effect = *applied;
    if (!spec->journaled) return {};
    std::optional<InverseRef> inverse;
    if (spec->undoable && effect.inverse) inverse = InverseRef::from_cmd(*effect.inverse);
    if (auto written = journal_entry(meta_source.next_meta(cmd), cmd, std::move(inverse));
        !written) {
        // Nothing stays in memory that the journal does not hold.
        return std::unexpected(rollback_unjournaled_mutation(effect.undo_sequence, effect.mutated,
                                                             std::move(written.error())));
    }
    record_change(effect.changes);
    return {};
}

// Runs a whole undo or redo unit, rehearsing it on a copy first. After a failure, done tells the
// caller how many commands were applied and went through: 0 means the unit can go back on its
// stack, while a larger count means it no longer matches the project.
std::expected<void, CommandError> Session::apply_unit_journaled(const std::vector<const Cmd*>& cmds,
                                                                MetaSource& meta_source,
                                                                std::size_t& done) {
    done = 0;
    // Apply is deterministic: a run that goes through on a copy goes through
    // on the project, so a refusal here changes nothing.
    {
        Project trial = project_;
        for (const Cmd* cmd : cmds) {
            if (Catalog::get().spec(cmd->name()) == nullptr)
                return command_failure(K::UnknownCommand, std::string(cmd->name()));
            if (auto ok = trial.apply_cmd(*cmd); !ok) return std::unexpected(std::move(ok.error()));
        }
    }
    for (const Cmd* cmd : cmds) {
        if (auto ok = apply_journaled_forward(*cmd, meta_source); !ok) return ok;
        ++done;
    }
    return {};
}

// Ends the whole transaction whatever its depth: all gathered commands are undone at once through
// journaled inverses. Outer levels that have yet to commit are left as an aborted shell that
// refuses further commands.
std::expected<void, CommandError> Session::abort_txn(MetaSource& meta_source) {
    if (!txn_) return command_failure(K::Txn, "no open txn to abort");
    // Empty when the transaction was already aborted, as its unit was cleared then; the call in
    // that case only drops one more level.
    const std::vector<const Cmd*> inverses = undo_order(txn_->unit);
    {
        Project trial = project_;
        for (const Cmd* cmd : inverses) {
            if (auto ok = trial.apply_cmd(*cmd); !ok) return std::unexpected(std::move(ok.error()));
        }
    }
    // The journal saw only the outermost begin; close that bracket before the
    // inverses so a replay does not fold later entries into it.
    const Cmd marker = TxnCommit{txn_->ids.front()};
    // An aborted transaction has already had its closing marker journaled, and a second one would
    // have no matching begin.
    if (!txn_->aborted) {
        if (auto written = journal_entry(meta_source.next_meta(marker), marker, std::nullopt);
            !written) {
            return std::unexpected(std::move(written.error()));
        }
    }
    // inverses points into the unit that moves into txn here, so txn.unit must stay untouched
    // until the loop below has finished.
    OpenTxn txn = std::move(*txn_);
    txn_.reset();
    release_shared();
    for (const Cmd* cmd : inverses) {
        if (auto ok = apply_journaled_forward(*cmd, meta_source); !ok) return ok;
    }
    // The aborting level is dropped and the others wait for their own commits. With ids [a, b], an
    // abort leaves [a] marked aborted; committing a then returns an error and clears txn_.
    if (txn.ids.size() > 1) {
        txn.ids.pop_back();
        txn.unit = UndoUnit{};
        txn.aborted = true;
        txn_ = std::move(txn);
    }
    return {};
}

// Returns false when there is nothing to undo. The inverses are journaled as new entries, so
// undoing lengthens the journal instead of cutting it back.
std::expected<bool, CommandError> Session::undo(MetaSource& meta_source) {
    if (txn_) return command_failure(K::Txn, "cannot undo with an open txn");
    if (undo_.empty()) return false;
    UndoUnit unit = std::move(undo_.back());
    undo_.pop_back();
    std::size_t done = 0;
    if (auto ok = apply_unit_journaled(undo_order(unit), meta_source, done); !ok) {
        // The unit returns to the stack only if none of its commands went through; replaying a
        // partly applied unit would run the same inverses twice.
        if (done == 0) undo_.push_back(std::move(unit));
        return std::unexpected(std::move(ok.error()));
    }
    redo_.push_back(std::move(unit));
    release_shared();
    return true;
}

std::expected<bool, CommandError> Session::redo(MetaSource& meta_source) {
    if (txn_) return command_failure(K::Txn, "cannot redo with an open txn");
    if (redo_.empty()) return false;
    UndoUnit unit = std::move(redo_.back());
    redo_.pop_back();
    std::size_t done = 0;
    if (auto ok = apply_unit_journaled(redo_order(unit), meta_source, done); !ok) {
        if (done == 0) redo_.push_back(std::move(unit));
        return std::unexpected(std::move(ok.error()));
    }
    // Pushed directly because push_undo would clear the redo units still waiting.
    undo_.push_back(std::move(unit));
    release_shared();
    return true;
}

void Session::record_change(const std::vector<ChangeScope>& scopes) {
    push_record(change_log_, seq(), scopes);
}

// n is the last sequence number the client has seen. The answer merges the scopes of later records
// without duplicates, in order of first appearance.
ChangeFeed Session::changes_since(std::uint64_t n) const {
    if (n >= seq()) return ChangeFeed::unchanged();
    // Entries after the cursor exist but none is in the log (a session just
    // opened from its checkpoint, or another project): the client must refresh.
    if (change_log_.empty()) return ChangeFeed::resync();
    // If the oldest record is 5, cursor 4 can be served, but cursor 3 cannot: entry 4 may have
    // been evicted, or may have had no scopes, and the log cannot tell which.
    if (n + 1 < change_log_.front().seq) return ChangeFeed::resync();
    std::vector<ChangeScope> out;
    for (const ChangeRecord& record : change_log_) {
        if (record.seq <= n) continue;
        for (const ChangeScope& scope : record.scopes) {
            if (std::find(out.begin(), out.end(), scope) == out.end()) out.push_back(scope);
        }
    }
    // Later entries exist, but none of them recorded a scope.
    if (out.empty()) return ChangeFeed::unchanged();
    return ChangeFeed::of(std::move(out));
}

// Rebuilds a session from a project that already contains the first applied entries. With applied
// at 3 and five entries, indexes 3 and 4 are replayed, while the earlier ones only contribute
// their ids. Undo units and change records therefore cover the replayed part alone.
std::expected<Session, CommandError> Session::resume(Project project, std::vector<Envelope> entries,
                                                     std::uint64_t applied) {
    // The whole chain is verified before any replay, including entries the project already
    // contains, so a broken link yields an error and no session.
    std::string_view previous = kGenesisHash;
    for (const Envelope& entry : entries) {
        if (auto ok = entry.verify(previous); !ok) return std::unexpected(std::move(ok.error()));
        previous = entry.hash;
    }

    // Replay does not append to a sink. A caller that wants durable storage attaches it afterwards
    // with set_sink.
    Session session(std::move(project), std::make_unique<MemoryJournal>());
    const Catalog& catalog = Catalog::get();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Envelope& entry = entries[i];
        // An id is registered even for entries that are not replayed, so resubmitting an old
        // command is still recognised as a duplicate.
        if (!session.seen_.insert(entry.id).second) continue;
        if (i < applied) continue;
        const CommandSpec* spec = catalog.spec(entry.name);
        if (spec == nullptr) return command_failure(K::UnknownCommand, entry.name);
        auto cmd = Cmd::from_wire(entry.name, entry.params);
        if (!cmd) {
            return command_failure(
                K::SchemaViolation,
                fmt::format("replay {} at {}: {}", entry.name, i, cmd.error().text));
        }
        if (const auto* begin = cmd->get_if<TxnBegin>()) {
            session.txn_ = OpenTxn::opened(begin->txn_id);
            continue;
        }
        if (cmd->get_if<TxnCommit>() != nullptr) {
            // A commit whose begin lies before the replayed range finds no open transaction and is
            // ignored.
            if (session.txn_) {
                if (!session.txn_->unit.forward.empty())
                    session.undo_.push_back(std::move(session.txn_->unit));
                session.txn_.reset();
            }
            continue;
        }
        auto effect = session.project_.apply_cmd(*cmd);
        if (!effect) return std::unexpected(std::move(effect.error()));
        if (!spec->journaled) continue;
        // The sequence number is the entry's one-based position. With applied at 3 the first
        // possible record is 4, so changes_since sends a client at cursor 2 to a resync.
        push_record(session.change_log_, i + 1, effect->changes);
        if (!spec->undoable) continue;
        if (session.txn_) {
            session.txn_->unit.forward.push_back(std::move(*cmd));
            session.txn_->unit.groups.push_back(std::move(effect->undo_sequence));
        } else {
            UndoUnit unit;
            unit.forward.push_back(std::move(*cmd));
            unit.groups.push_back(std::move(effect->undo_sequence));
            session.undo_.push_back(std::move(unit));
        }
    }
    // A bracket left open at the end of the journal is not carried over: its commands stay
    // applied, but they form no undo unit.
    session.txn_.reset();
    session.tip_ = entries.empty() ? std::string(kGenesisHash) : entries.back().hash;
    session.entries_ = std::move(entries);
    return session;
}

// Writes the flags straight into the project without a journal entry or change record, so seq()
// does not move and changes_since will not report it.
void Session::mark_offline_by(const std::set<std::string>& names) {
    for (Track& track : project_.tracks) {
        for (Clip& clip : track.clips) {
            // MIDI clips need no asset file and are never offline; another kind of clip with an
            // empty source_id always is.
            clip.offline =
                clip.kind == ClipKind::Midi ? false : !asset_present(names, clip.source_id);
        }
    }
    release_shared();
}

// Bypasses the journal as well, so the value is not restored by replaying entries and must come
// with the project passed to resume. An existing key is overwritten.
void Session::set_project_extra(const std::string& key, nlohmann::json value) {
    project_.extra[key] = std::move(value);
    release_shared();
}

}  // namespace velkor::timeline_core
