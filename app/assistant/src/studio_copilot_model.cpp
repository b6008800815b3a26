/*
 * Runs the assistant's conversation: a sent line becomes a user entry, the request goes to the
 * back end, and a timed loop polls the turn's JSON document and applies its new events as reply
 * text, tool rows or a diagnosis. `running_` admits one turn at a time, including the wait for a
 * locked keyring. `currentTurn_`, `appliedSeq_` and `lastPoll_` describe the turn being polled and
 * are set afresh when a turn is sent. A second loop reads MIDI triggers from engine snapshots and
 * starts turns through the same path.
 */
#include "velkor/assistant/studio_copilot_model.hpp"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "velkor/foundation/json_read.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"
#include "velkor/assistant/tarvix.hpp"

namespace velkor::assistant {

using nlohmann::json;

namespace {

constexpr const char* kTurnMissing = "Vantorel's turn went missing.";
constexpr const char* kStopped = "Stopped.";

// A value of another type gives the fallback as well, so a number where text is expected does not
// throw.
std::string text_or(const json& o, const char* key, std::string fallback) {
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::move(fallback);
}

// A JSON integer in the signed 64-bit range, as the engine reads ticks;
// anything else (a fraction, a larger number, text) is none.
std::optional<int64_t> int64_of(const json& v) {
    // The JSON library also answers true to is_number_integer() for unsigned values, so this test
    // must come first: 9223372036854775808 would otherwise be converted to a negative number
    // instead of giving none.
    if (v.is_number_unsigned()) {
        const auto u = v.get<uint64_t>();
        if (u > uint64_t(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return int64_t(u);
    }
    if (v.is_number_integer()) return v.get<int64_t>();
    return std::nullopt;
}

}  // namespace

const std::string& StudioCopilotModel::Entry::id() const {
    if (auto* m = message()) return m->id;
    // Not tested for null: an entry that is no message is taken to be a tool row.
    return tool()->id;
}

StudioCopilotModel::StudioCopilotModel(std::unique_ptr<StudioCopilotBackend> backend,
                                       studio::StudioViewModel* viewModel, Seams seams)
    : backend_(std::move(backend)),
      viewModel_(viewModel),
      scheduler_(seams.scheduler ? *seams.scheduler : foundation::app_scheduler()),
      uuids_(seams.uuids ? std::move(seams.uuids) : engine_client::random_uuid_source()) {
    seedDemoPreviewIfRequested(seams.arguments ? *seams.arguments : QCoreApplication::arguments());
}

StudioCopilotModel::~StudioCopilotModel() {
    // The loops resume into this object's members, so they are cancelled before the members go.
    keyTask_.cancel();
    pollTask_.cancel();
    midiTask_.cancel();
}

std::string StudioCopilotModel::newID() {
    return uuids_().text();
}

void StudioCopilotModel::setDraft(std::string d) {
    // Without this return, a view that writes the draft back in answer to changed() would loop.
    if (d == draft_) return;
    draft_ = std::move(d);
    emit changed();
}

void StudioCopilotModel::send() {
    const std::string trimmed = foundation::trim_white(draft_);
    // While a turn runs the draft is kept, so the typed text is not lost. Otherwise it is cleared
    // before the turn starts, so the changed() signals sent on the way already show it empty.
    if (trimmed.empty() || running_) return;
    draft_.clear();
    sendText(trimmed);
}

void StudioCopilotModel::sendText(const std::string& text) {
    startTurn(text, text);
}

// `line` is what the conversation shows and `text` is what the back end receives. A typed message
// uses one string for both; a MIDI trigger shows a label and sends its instruction. The user entry
// stays even when the send fails.
void StudioCopilotModel::startTurn(const std::string& line, const std::string& text) {
    if (running_) return;
    entries_.push_back(Entry{ChatMessage{newID(), Role::user, line}});
    statusText_.reset();
    statusDiagnostic_.reset();
    // The send reads the route's key: while a locked keyring has not answered,
    // the turn shows it is running and is sent when the key is known.
    using CacheState = foundation::StudioKeychainItem::CacheState;
    foundation::StudioKeychainItem& key =
        route_.isTarvix() ? TarvixKeychain::item() : VantorelKeychain::item();
    // A key known to be absent is an answer too, so such a turn is sent at once.
    if (const CacheState s = key.cacheState(); s != CacheState::value && s != CacheState::absent) {
        // `currentTurn_` is still empty here. That is how a turn waiting for the keyring differs
        // from one the back end has accepted, which is why cancelCurrent handles the two
        // separately.
        running_ = true;
        emit changed();
        keyTask_ = awaitKeyThenSend(text);
        return;
    }
    sendTurn(text);
}

// `text` is taken by value because the coroutine goes on after startTurn has returned, when a
// reference to the caller's string could dangle.
foundation::MainTask StudioCopilotModel::awaitKeyThenSend(std::string text) {
    foundation::StudioKeychainItem& key =
        route_.isTarvix() ? TarvixKeychain::item() : VantorelKeychain::item();
    co_await key.valueLater();
    // sendTurn raises the flag again only when the back end accepts the turn, so a refused send
    // leaves the model idle.
    running_ = false;
    sendTurn(text);
}

void StudioCopilotModel::sendTurn(const std::string& text) {
    StudioCopilotSendRequest request;
    request.text = text;
    request.route = route_;
    if (!route_.isTarvix()) request.systemPromptOverride = systemPromptOverride_;
    auto id = backend_->send(request);
    if (!id) {
        statusText_ = id.error().description;
        emit changed();
        return;
    }
    currentTurn_ = *id;
    // Starting at -1 lets an event with seq 0 pass the "greater than" test in pollOnce. The
    // emptied `lastPoll_` makes sure that the first document of the new turn is parsed.
    appliedSeq_ = -1;
    lastPoll_.clear();
    running_ = true;
    emit changed();
    startPolling(*id);
}

void StudioCopilotModel::startPolling(uint64_t turnID) {
    pollTask_.cancel();
    pollTask_ = pollLoop(turnID);
}

foundation::MainTask StudioCopilotModel::pollLoop(uint64_t turnID) {
    for (;;) {
        co_await foundation::delay(kPollSeconds, scheduler_);
        // The turn may have ended or been replaced during the delay; its id then no longer matches
        // and the loop ends without another poll.
        if (currentTurn_ != turnID) co_return;
        pollOnce(turnID);
    }
}

// Reached from pollOnce, so the task cancelled here can be the loop that made the call.
// `appliedSeq_` is left alone because sendTurn resets it before the next poll.
void StudioCopilotModel::stopPolling() {
    pollTask_.cancel();
    pollTask_ = {};
    lastPoll_.clear();
    currentTurn_.reset();
    running_ = false;
}

void StudioCopilotModel::pollOnce(uint64_t turnID) {
    auto text = backend_->poll(turnID);
    // The same document again: every event in it is applied and its state
    // was "running" (else polling would have stopped), so nothing changes.
    if (text && !lastPoll_.empty() && *text == lastPoll_) return;
    std::optional<json> doc;
    if (text) {
        if (auto parsed = foundation::read_json(*text); parsed && parsed->is_object())
            doc = std::move(*parsed);
    }
    // A failed poll, unreadable JSON and JSON that is no object all end the turn at once; none of
    // them is retried.
    if (!doc) {
        statusDiagnostic_.reset();
        statusText_ = kTurnMissing;
        stopPolling();
        emit changed();
        return;
    }
    if (auto events = doc->find("events"); events != doc->end() && events->is_array()) {
        for (const json& event : *events) {
            if (!event.is_object()) continue;
            int64_t seq = -1;
            if (auto s = event.find("seq"); s != event.end()) seq = int64_of(*s).value_or(-1);
            // A document repeats events delivered before, so only a higher seq counts: with
            // `appliedSeq_` at 4, events 3 and 4 are skipped and 5 is applied. The list has to be
            // in ascending order, since a 5 that follows a 6 is dropped. An event without a usable
            // seq reads as -1 and is never applied.
            if (seq > appliedSeq_) {
                appliedSeq_ = seq;
                apply(event, turnID);
            }
        }
    }
    // Stored before the state is looked at, because stopPolling empties it again for a finished
    // turn.
    lastPoll_ = std::move(*text);
    // A missing state reads as "failed", so a malformed document ends the polling instead of
    // keeping it going. Only a cancelled turn gets a status text here; an error's text comes from
    // a turn_error event applied above.
    const std::string state = text_or(*doc, "state", "failed");
    if (state == "cancelled") {
        statusText_ = kStopped;
        stopPolling();
    } else if (state != "running") {
        stopPolling();
    }
    emit changed();
}

void StudioCopilotModel::apply(const json& event, uint64_t turnID) {
    auto type = event.find("type");
    // An event without a type, or of a kind not handled below, changes nothing, but its seq
    // already counts as applied.
    if (type == event.end() || !type->is_string()) return;
    const std::string& kind = type->get_ref<const std::string&>();
    const std::string turn = std::to_string(turnID);
    if (kind == "text_delta") {
        appendReply(text_or(event, "text", ""));
    } else if (kind == "tool_call_started") {
        ToolRow row;
        // The turn id keeps equal call ids of different turns apart: call "a" of turn 7 becomes
        // "7-a", and the finishing event builds the same id to find the row. newID() is evaluated
        // even when call_id is present, so each started event takes one id from the source.
        row.id = turn + "-" + text_or(event, "call_id", newID());
        row.tool = text_or(event, "tool", "?");
        row.tier = text_or(event, "tier", "unknown");
        row.argsSummary = text_or(event, "args_summary", "");
        row.at = scheduler_.wallSeconds();
        if (auto region = event.find("region"); region != event.end() && region->is_object()) {
            if (auto s = region->find("startTicks"); s != region->end())
                row.regionStart = int64_of(*s);
            if (auto e = region->find("endTicks"); e != region->end()) row.regionEnd = int64_of(*e);
        }
        appendToolRow(std::move(row));
    } else if (kind == "tool_call_finished") {
        auto ok = event.find("ok");
        // A missing or non-boolean "ok" counts as a failed call.
        finishToolRow(turn + "-" + text_or(event, "call_id", ""),
                      ok != event.end() && ok->is_boolean() && ok->get<bool>(),
                      text_or(event, "result_summary", ""));
    } else if (kind == "turn_error") {
        // Neither key reaches the card, whichever service echoed it. Only a key
        // already read can have been sent, so what the cache knows is enough:
        // an error never waits for a locked keyring.
        const std::optional<std::string> key = VantorelKeychain::item().knownValue();
        std::string message = mask_echoed_key(text_or(event, "message", ""), key);
        message = mask_echoed_key(std::move(message), TarvixKeychain::item().knownValue());
        const VantorelEndpointContext context(VantorelConfig::endpoint(), VantorelConfig::model(),
                                              key);
        statusDiagnostic_ = VantorelDiagnostic::fromEngineMessage(message, context);
        statusText_.reset();
    }
}

void StudioCopilotModel::appendReply(const std::string& piece) {
    if (piece.empty()) return;
    if (!entries_.empty()) {
        // Only a reply that is still the last entry grows. Text, a tool call and more text give
        // three entries, which keeps the order in which things happened.
        if (auto* m = std::get_if<ChatMessage>(&entries_.back().value);
            m && m->role == Role::assistant) {
            m->text += piece;
            return;
        }
    }
    entries_.push_back(Entry{ChatMessage{newID(), Role::assistant, piece}});
}

void StudioCopilotModel::appendToolRow(ToolRow row) {
    // The row is kept twice: in `entries_` for the conversation and in `actionLog_` for the undo
    // search. The copy has to come before the move, which leaves `row` emptied.
    entries_.push_back(Entry{row});
    actionLog_.push_back(std::move(row));
}

// Updates both copies of the row, searching from the newest; an id found in neither list is
// ignored.
void StudioCopilotModel::finishToolRow(const std::string& id, bool ok, const std::string& summary) {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (auto* t = std::get_if<ToolRow>(&it->value); t && t->id == id) {
            t->ok = ok;
            t->resultSummary = summary;
            break;
        }
    }
    for (auto it = actionLog_.rbegin(); it != actionLog_.rend(); ++it) {
        if (it->id == id) {
            it->ok = ok;
            it->resultSummary = summary;
            break;
        }
    }
}

// Finds the newest successful "perform" or "manage" row not yet undone. With rows A and B of tier
// "perform" and then a "read" row C, all successful, the answer is B, and A once B has been
// undone.
std::optional<std::string> StudioCopilotModel::undoableChipID() const {
    for (auto it = actionLog_.rbegin(); it != actionLog_.rend(); ++it) {
        if ((it->tier == "perform" || it->tier == "manage") && it->ok == true &&
            !undoneChipIDs_.count(it->id))
            return it->id;
    }
    return std::nullopt;
}

void StudioCopilotModel::undo(const ToolRow& row) {
    // The back end's undo() takes no row, so an older row cannot be singled out. Only the newest
    // eligible one is accepted, and a click on any other does nothing.
    if (undoableChipID() != row.id) return;
    auto r = backend_->undo();
    if (!r)
        statusText_ = r.error().description;
    else if (*r)
        undoneChipIDs_.insert(row.id);
    emit changed();
}

// Selects the row's region and scrolls to one bar before its start. Without an end the region is
// one bar long: if a bar has 3840 ticks, a start of 15360 selects 15360 to 19200 and scrolls to
// 11520.
void StudioCopilotModel::reveal(const ToolRow& row) {
    if (!viewModel_ || !row.regionStart) return;
    engine_client::StudioTimeSignature signature;  // 4/4 without a snapshot
    if (const auto& snap = viewModel_->snapshot()) signature = snap->timeSignature;
    // The engine client's reading: a beat unit below 1 counts as 1.
    const int64_t bar = signature.ticksPerBar();
    const int64_t start = *row.regionStart;
    int64_t end = 0, back = 0;
    // Ticks come from the model's own arguments: a span past the 64-bit
    // range reveals nothing rather than wrapping.
    if (row.regionEnd)
        end = *row.regionEnd;
    else if (__builtin_add_overflow(start, bar, &end))
        return;
    if (__builtin_sub_overflow(start, bar, &back)) return;
    // A region given backwards is put in order; one of zero length reveals nothing.
    const int64_t lower = std::min(start, end), upper = std::max(start, end);
    if (lower >= upper) return;
    studio::StudioSelection selection;
    selection.region = studio::StudioRegionSelection{std::max<int64_t>(lower, 0), upper, {}};
    viewModel_->setSelection(selection);
    // A start within the first bar would scroll to a negative position, so it scrolls to 0.
    viewModel_->setScrollTicks(std::max<int64_t>(back, 0));
}

void StudioCopilotModel::clear() {
    if (running_) return;
    (void)backend_->clearHistory();
    // The screen is emptied even if the back end could not clear its history. `actionLog_` is
    // kept, so earlier actions still count in the undo search.
    entries_.clear();
    statusText_.reset();
    statusDiagnostic_.reset();
    emit changed();
}

void StudioCopilotModel::cancelCurrent() {
    // This only asks for the stop. `running_` stays true and polling goes on until a document
    // reports an end state.
    if (currentTurn_) (void)backend_->cancel(*currentTurn_);
    if (keyTask_ && !keyTask_.done()) {
        // A turn still waiting for the keyring is never sent.
        keyTask_.cancel();
        keyTask_ = {};
        running_ = false;
        emit changed();
    }
}

void StudioCopilotModel::startMidiTriggerDrain() {
    // Ends a loop that is already running, so a second start does not leave two.
    midiTask_.cancel();
    midiTask_ = runMidiTriggerDrain();
}

void StudioCopilotModel::stopMidiTriggerDrain() {
    midiTask_.cancel();
    midiTask_ = {};
}

// Each round waits for the snapshot before it starts the delay, so requests from this loop do not
// overlap and a slow engine stretches the interval. The first round runs without a delay.
foundation::MainTask StudioCopilotModel::runMidiTriggerDrain() {
    for (;;) {
        if (viewModel_) {
            QFuture<std::optional<engine_client::StudioProjectSnapshot>> pending =
                viewModel_->engine().snapshot(std::nullopt);
            const std::optional<engine_client::StudioProjectSnapshot> snap = co_await pending;
            if (snap)
                applyMidiTriggerDrain(snap->midi);
            else
                applyMidiTriggerDrain(std::nullopt);
        } else {
            applyMidiTriggerDrain(std::nullopt);
        }
        co_await foundation::delay(kMidiSeconds, scheduler_);
    }
}

void StudioCopilotModel::applyMidiTriggerDrain(
    const std::optional<engine_client::StudioMidiSnapshot>& midi) {
    if (!midi || !midi->vantorel) return;
    const auto& queue = *midi->vantorel;
    // The first snapshot with a queue only sets the starting point, so triggers queued earlier are
    // not replayed: with nextSeq 12, pending items 10 and 11 are passed over and 12 is the first
    // that can run.
    if (!midiCursor_) {
        midiCursor_ = queue.nextSeq;
        return;
    }
    std::vector<engine_client::StudioMidiVantorelItem> due;
    for (const auto& item : queue.pending)
        if (item.seq >= *midiCursor_) due.push_back(item);
    std::stable_sort(due.begin(), due.end(),
                     [](const auto& a, const auto& b) { return a.seq < b.seq; });
    if (due.empty()) return;
    if (!backend_->isAvailable()) {
        statusText_ = kCopilotUnavailable;
        // Moves past the whole queue, so these triggers are dropped and do not all fire if the
        // back end becomes available later.
        midiCursor_ = queue.nextSeq;
        emit changed();
        return;
    }
    // The cursor stays where it is, so items still pending at a later round are picked up then.
    if (running_) return;
    const auto& item = due.front();
    // Takes one item each round, oldest first. With 12 and 14 due, 12 starts and the cursor
    // becomes 13, which leaves 14 for a later round. Because the cursor moves before the send, a
    // trigger whose send fails is not repeated.
    midiCursor_ = int64_t(item.seq) + 1;
    startTurn("MIDI trigger: " + triggerLabel(item, *midi), item.instruction);
}

std::string StudioCopilotModel::triggerLabel(const engine_client::StudioMidiVantorelItem& item,
                                             const engine_client::StudioMidiSnapshot& midi) const {
    for (const auto& binding : midi.activeBindings)
        if (binding.id == item.bindingId && !binding.label.empty()) return binding.label;
    const QString trimmed = QString::fromStdString(foundation::trim_white(item.instruction));
    // Counted in UTF-16 units rather than UTF-8 bytes, so an accented letter is not cut in half.
    // Sixty units are shown whole; at 61 the first 60 are followed by the dots.
    if (trimmed.size() > 60) return trimmed.left(60).toStdString() + "...";
    return trimmed.toStdString();
}

void StudioCopilotModel::seedDemoPreviewIfRequested(const QStringList& arguments) {
    if (!arguments.contains(kVantorelDemoArgument)) return;
    entries_.push_back(Entry{ChatMessage{
        newID(), Role::user,
        "make the outro 16 bars longer, keep the mood, and duck the bed under my VO track"}});
    struct Demo {
        const char* tool;
        const char* tier;
        const char* args;
        const char* result;
        // Rows without these have no region, so reveal does nothing for them.
        std::optional<int64_t> start, end;
    };
    const Demo rows[] = {
        {"studio_snapshot", "read", "{}", "2 tracks, 2 clips, 120 BPM", {}, {}},
        {"studio_section_set", "perform", R"({"name":"OUTRO","startTicks":15360})",
         "seq 6, journaled", 15360, 19200},
        {"studio_clip_duplicate", "perform", R"({"clipId":"bed1","newClipId":"bed_outro"})",
         "seq 7, journaled", 15360, 19200},
        {"studio_clip_crossfade_set",
         "perform",
         R"({"lengthTicks":960,"shape":"equalPower"})",
         "seq 8, journaled",
         {},
         {}},
        {"studio_mix_gain",
         "perform",
         R"({"trackId":"tbed","gainDb":-6})",
         "seq 9, journaled",
         {},
         {}},
    };
    for (const auto& d : rows) {
        ToolRow row;
        // The log is empty when the constructor gets here, so the ids run from preview-1 to
        // preview-5.
        row.id = "preview-" + std::to_string(actionLog_.size() + 1);
        row.tool = d.tool;
        row.tier = d.tier;
        row.argsSummary = d.args;
        row.ok = true;
        row.resultSummary = d.result;
        row.at = scheduler_.wallSeconds();
        row.regionStart = d.start;
        row.regionEnd = d.end;
        // Goes the same way as real tool rows, so the demo rows also enter the action log and the
        // last one counts as undoable.
        appendToolRow(std::move(row));
    }
    entries_.push_back(Entry{ChatMessage{
        newID(), Role::assistant,
        "Done. Extended the outro past the old ending, crossfaded the seam, and ducked the bed 6 "
        "dB under the VO. Say the word and I'll undo it."}});
}

}  // namespace velkor::assistant
