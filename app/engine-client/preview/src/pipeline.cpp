// The one road of every command: schema check, transactions, the inverse
// written down before the command runs, the revision; undo and redo replay it.
#include <algorithm>

#include "velkor/engine_client/catalog_schema.hpp"
#include "velkor/engine_client/preview/mock_engine.hpp"

namespace velkor::engine_client {

namespace {

// Gives null both for a missing txnId and for one that is not a string. The pointer looks into the
// command's own params, so it must not outlive the command.
const std::string* txn_id_of(const cmd::Catalog& c) {
    auto it = c.params.find("txnId");
    if (it == c.params.end() || !it->is_string()) return nullptr;
    return &it->get_ref<const std::string&>();
}

}  // namespace

StudioCommandResult StudioMockEngine::send(const StudioEngineCommand& command) {
    if (const auto* c = std::get_if<cmd::Catalog>(&command)) {
        // Only catalogue commands have a schema to check. A refusal leaves here before the
        // revision, the stacks or an open transaction are touched.
        if (auto refusal = StudioCatalogSchema::refusal(c->name, c->params))
            return {false, std::move(*refusal)};
        if (c->name == "txn.begin") {
            if (openTxn_) return {false, "txn.begin: v1 transactions do not nest"};
            const std::string* id = txn_id_of(*c);
            if (!id || id->empty()) return {false, "txn.begin: rejected"};
            openTxn_ = OpenTxn{*id, {}};
            ++revision_;
            return {true, std::nullopt};
        }
        if (c->name == "txn.commit") {
            const std::string* id = txn_id_of(*c);
            // A commit with a wrong or missing id is refused and the transaction stays open, so a
            // later commit with the right id still works.
            if (!openTxn_ || !id || *id != openTxn_->id)
                return {false, "txn.commit: no matching open txn"};
            // The unit has to be moved out before the reset, which destroys the transaction that
            // holds it.
            UndoUnit unit = std::move(openTxn_->unit);
            openTxn_.reset();
            // A transaction with no commands in it leaves no undo step and keeps the redo stack,
            // though the revision still rises.
            if (!unit.forwards.empty()) {
                undoStack_.push_back(std::move(unit));
                redoStack_.clear();
            }
            ++revision_;
            return {true, std::nullopt};
        }
    }

    // Must run before apply, since the restores describe the state that the command is about to
    // change. If apply then refuses, they are simply dropped and the revision stays.
    std::vector<MockRestore> restores = inverse(command);
    if (!apply(command)) return {false, catalogName(command) + ": rejected"};
    ++revision_;
    // Inside a transaction the command and its restores are pushed together, even when there are
    // no restores, so the two lists stay in step. The undo stack sees nothing until the commit
    // turns them into one unit.
    if (openTxn_) {
        openTxn_->unit.forwards.push_back(command);
        openTxn_->unit.inverseGroups.push_back(std::move(restores));
    } else if (!restores.empty()) {
        // Outside a transaction each command that has restores becomes a unit of its own. One
        // without restores adds no undo step and leaves the redo stack as it was.
        UndoUnit unit;
        unit.forwards.push_back(command);
        unit.inverseGroups.push_back(std::move(restores));
        undoStack_.push_back(std::move(unit));
        redoStack_.clear();
    }
    return {true, std::nullopt};
}

bool StudioMockEngine::undo() {
    if (undoStack_.empty()) return false;
    UndoUnit unit = std::move(undoStack_.back());
    undoStack_.pop_back();
    // Groups run last to first, because each was taken from the state its own command met. For
    // commands A then B, B's restores run before A's. Within one group the stored order is kept.
    for (auto group = unit.inverseGroups.rbegin(); group != unit.inverseGroups.rend(); ++group)
        for (const MockRestore& r : *group)
            applyRestore(r);
    redoStack_.push_back(std::move(unit));
    ++revision_;
    return true;
}

bool StudioMockEngine::redo() {
    if (redoStack_.empty()) return false;
    UndoUnit unit = std::move(redoStack_.back());
    redoStack_.pop_back();
    // Replays through apply and not send, so no new undo units are made and the redo stack is not
    // cleared. The unit goes back with the inverses it was first recorded with.
    for (const StudioEngineCommand& c : unit.forwards)
        apply(c);
    undoStack_.push_back(std::move(unit));
    ++revision_;
    return true;
}

void StudioMockEngine::applyRestore(const MockRestore& restore) {
    struct Visit {
        StudioMockEngine& e;
        void operator()(const RestoreCommand& r) { e.apply(r.command); }
        void operator()(const RestoreTrack& r) {
            // A track that is already present is left as it stands, so a restore never creates a
            // second track with the same id.
            if (e.trackIndex(r.track.id)) return;
            // Keeps the insert position inside the list when it has become shorter: a stored
            // position of 5 with 3 tracks left becomes 3, the end.
            const int at = std::clamp(r.at, 0, static_cast<int>(e.tracks_.size()));
            e.tracks_.insert(e.tracks_.begin() + at, r.track);
        }
        void operator()(const RestoreClip& r) {
            const auto t = e.trackIndex(r.trackID);
            if (!t) return;
            auto& clips = e.tracks_[*t].clips;
            for (const auto& c : clips)
                if (c.id == r.clip.id) return;
            const int at = std::clamp(r.at, 0, static_cast<int>(clips.size()));
            clips.insert(clips.begin() + at, r.clip);
        }
        void operator()(const RestoreDevice& r) {
            const auto t = e.trackIndex(r.trackID);
            if (!t) return;
            auto& devices = e.tracks_[*t].devices;
            for (const auto& d : devices)
                if (d.id == r.device.id) return;
            // A device stored without a position goes to the end of the chain; a stored one is
            // clamped to the present length.
            const int at = std::clamp(r.at.value_or(static_cast<int>(devices.size())), 0,
                                      static_cast<int>(devices.size()));
            devices.insert(devices.begin() + at, r.device);
        }
    };
    std::visit(Visit{*this}, restore);
}

}  // namespace velkor::engine_client
