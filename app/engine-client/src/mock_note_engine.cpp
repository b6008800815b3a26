/*
 * Keeps one clip of notes in memory and edits it with note commands, including undo and redo. An
 * edit enters through send, which asks inverse for the opposite command, lets apply change the
 * notes and then tests whether the opposite really leads back; restoring builds the undo when it
 * does not. Both history stacks hold a command paired with the commands that undo it, so a step
 * moves between them whole. Each performed apply leaves the notes in sorted_notes order, which the
 * comparisons in send depend on. Readers poll noteSession, and the revision tells them whether an
 * edit, undo or redo happened.
 */
#include "velkor/engine_client/mock_note_engine.hpp"

#include <algorithm>
#include <cstdio>
#include <map>

namespace velkor::engine_client {

namespace {

// Limits before narrowing: 130 becomes 127, while a bare cast to uint8_t would turn 300 into 44.
uint8_t pitch_of(int64_t p) {
    return static_cast<uint8_t>(std::clamp<int64_t>(p, 0, 127));
}

// Rounds toward minus infinity, where C++ division rounds toward zero: floor_div(-1, 480) is -1,
// not 0. Positions before the anchor therefore find the grid line below them just as later ones
// do. b must not be zero.
int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// The distance to the nearest grid line (half-way goes later), scaled by the
// strength and rounded half away from zero.
int64_t quantize_shift(int64_t absolute, int64_t anchor, int64_t grid, int64_t strength) {
    // With anchor 1920, grid 480 and strength 50, position 15600 gives d = 13680. The line below
    // is 28 * 480 = 13440, the remainder 240 is exactly half, so g becomes 13920 and the shift is
    // 240 * 50 / 100 = 120.
    const int64_t d = absolute - anchor;
    int64_t g = floor_div(d, grid) * grid;
    if (2 * (d - g) >= grid) g += grid;
    const int64_t w = (g - d) * strength;
    // Negative values are rounded as their mirror image: w = -50 gives -1 and w = -49 gives 0,
    // matching 1 and 0 for the positive values.
    return w >= 0 ? floor_div(w + 50, 100) : -floor_div(50 - w, 100);
}

}  // namespace

const Uuid& StudioMockNoteEngine::demoClipID() {
    // The result of parse is dereferenced unchecked, so the literal has to stay a well-formed
    // UUID.
    static const Uuid kID = *Uuid::parse("5E1A0000-0000-4000-8000-000000000001");
    return kID;
}

// Fills the members directly instead of going through send, so the demo notes leave no journal
// entry and no undo step. The clip ID is fixed; the track ID is the one value drawn from uuids,
// and an empty source is replaced by a random one.
std::unique_ptr<StudioMockNoteEngine> StudioMockNoteEngine::demoSession(UuidSource uuids) {
    if (!uuids) uuids = random_uuid_source();
    std::unique_ptr<StudioMockNoteEngine> e(new StudioMockNoteEngine());
    std::vector<StudioNote> notes;
    int n = 0;
    auto make = [&](int64_t start, int64_t length, int64_t pitch, int64_t velocity) {
        char id[16];
        // The counter runs over chords and melody alike, giving DEMO0001 to DEMO0022: twelve chord
        // notes, then ten melody notes.
        std::snprintf(id, sizeof id, "DEMO%04d", ++n);
        notes.push_back({id, start, std::max<int64_t>(length, 1), pitch_of(pitch),
                         static_cast<int>(std::clamp<int64_t>(velocity, 0, 127))});
    };
    const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}};
    // Each chord starts 3840 ticks after the last and lasts 3360, which leaves a gap of 480. Four
    // of them span the clip length of 15360.
    for (int k = 0; k < 4; ++k)
        for (int p : chords[k])
            make(k * 3840, 3360, p, 78);
    // Start, length, pitch and velocity, with starts counted from the clip's own start. The last
    // note ends at 13440 + 1920 = 15360, the end of the clip.
    const int64_t melody[10][4] = {
        {0, 480, 72, 118},      {1440, 480, 74, 92},   {1920, 960, 76, 104}, {4320, 480, 74, 96},
        {4800, 1440, 72, 110},  {7680, 960, 69, 100},  {9600, 480, 71, 88},  {10560, 480, 72, 94},
        {11520, 1920, 74, 112}, {13440, 1920, 76, 120}};
    for (const auto& m : melody)
        make(m[0], m[1], m[2], m[3]);

    e->clip_.id = demoClipID();
    e->clip_.trackID = uuids();
    e->clip_.name = "Keys";
    e->clip_.startTicks = 15360;
    e->clip_.lengthTicks = 15360;
    e->clip_.kind = StudioStemKind::other;
    e->clip_.notes = sorted_notes(std::move(notes));
    e->barGrid_.timeSignature = {4, 4};
    // Grid lines are counted from here, not from tick 0. With a grid of 3840 the clip start lies
    // at 13440 / 3840 = 3.5 steps, exactly between two lines, so a full-strength quantize moves a
    // note there 1920 ticks later.
    e->barGrid_.phaseAnchorTicks = 1920;
    e->tempoMap_ = StudioTempoMap({{0, 0, 96}});
    e->transport_.positionTicks = 15360;
    return e;
}

// Gives nothing both for a foreign clip ID and for a caller that is up to date, so the caller
// can't tell the two apart from the result.
std::optional<StudioNoteSessionSnapshot> StudioMockNoteEngine::noteSession(
    const Uuid& clipID, std::optional<uint64_t> ifNewerThan) {
    if (clipID != clip_.id) return std::nullopt;
    if (ifNewerThan && revision_ <= *ifNewerThan) return std::nullopt;
    return StudioNoteSessionSnapshot{revision_,
                                     clip_,
                                     barGrid_,
                                     tempoMap_,
                                     transport_,
                                     static_cast<int>(undoStack_.size()),
                                     static_cast<int>(redoStack_.size())};
}

// A refused command leaves notes, journal, stacks and revision as they were. The inverse has to be
// taken before apply, because it reads the old notes and timings from the clip.
StudioCommandResult StudioMockNoteEngine::send(const StudioNoteCommand& command) {
    if (clipID(command) != clip_.id) return {false, "No such clip."};
    if (isNoOp(command)) return {false, "No-op command was not journaled."};
    auto inv = inverse(command);
    if (!inv) return {false, "Command does not apply to this clip."};
    const std::vector<StudioNote> before = clip_.notes;
    // The only refusal in apply comes before it writes to a note, so nothing needs to be put back
    // here.
    if (!apply(command)) return {false, "Command was rejected."};
    const std::vector<StudioNote> after = clip_.notes;
    // The inverse alone restores the clip only when nothing was limited or
    // skipped; otherwise undo puts the changed notes back as they were.
    std::vector<StudioNoteCommand> undo{*inv};
    (void)apply(*inv);
    if (clip_.notes != before) undo = restoring(before, after);
    // The trial left the clip in its undone state, so the edited notes go back in before the step
    // is recorded.
    clip_.notes = after;
    journal_.push_back(command);
    undoStack_.emplace_back(command, std::move(undo));
    // Undone steps were recorded against notes that this edit has now changed, so they can't be
    // replayed.
    redoStack_.clear();
    ++revision_;
    return {true, std::nullopt};
}

// Applies the recorded commands in order and hands the whole step to the redo stack. The revision
// goes up, not back, so that a polling reader sees the change.
bool StudioMockNoteEngine::undo() {
    if (undoStack_.empty()) return false;
    Step step = std::move(undoStack_.back());
    undoStack_.pop_back();
    for (const auto& c : step.second)
        (void)apply(c);
    redoStack_.push_back(std::move(step));
    ++revision_;
    return true;
}

// Runs the original command again on the notes that undo put back. Its undo commands are kept from
// the first time and not worked out anew.
bool StudioMockNoteEngine::redo() {
    if (redoStack_.empty()) return false;
    Step step = std::move(redoStack_.back());
    redoStack_.pop_back();
    (void)apply(step.first);
    undoStack_.push_back(std::move(step));
    ++revision_;
    return true;
}

// Compares whole notes, not just IDs, and describes the way back as a Remove of what changed and
// an Add of what was there. The result is empty when the edit changed nothing, as when a note at 0
// is moved by -10.
std::vector<StudioNoteCommand> StudioMockNoteEngine::restoring(
    const std::vector<StudioNote>& before, const std::vector<StudioNote>& after) const {
    auto holds = [](const std::vector<StudioNote>& in, const StudioNote& n) {
        return std::find(in.begin(), in.end(), n) != in.end();
    };
    std::vector<std::string> changed;
    for (const auto& n : after)
        if (!holds(before, n)) changed.push_back(n.id);
    // A remove takes every note of an id, so every earlier note of a
    // changed id comes back too.
    std::vector<StudioNote> originals;
    for (const auto& n : before)
        if (!holds(after, n) || std::find(changed.begin(), changed.end(), n.id) != changed.end())
            originals.push_back(n);
    std::vector<StudioNoteCommand> out;
    // The Remove has to come first: apply skips an added note whose ID is still in the clip.
    if (!changed.empty()) out.push_back(notecmd::Remove{clip_.id, std::move(changed)});
    if (!originals.empty()) out.push_back(notecmd::Add{clip_.id, std::move(originals)});
    return out;
}

// Must see the clip as it was before the command. The answer is only a candidate, since limits and
// skipped notes are not considered here; send tests it.
std::optional<StudioNoteCommand> StudioMockNoteEngine::inverse(
    const StudioNoteCommand& command) const {
    const Uuid id = clip_.id;
    // One unknown ID makes the whole lookup fail, and with it the command.
    auto timings_of =
        [&](const std::vector<std::string>& ids) -> std::optional<std::vector<StudioNoteTiming>> {
        std::vector<StudioNoteTiming> out;
        for (const auto& nid : ids) {
            auto n = clip_.note(nid);
            if (!n) return std::nullopt;
            out.push_back({nid, n->startTicks, n->lengthTicks});
        }
        return out;
    };
    return std::visit(
        [&](const auto& c) -> std::optional<StudioNoteCommand> {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, notecmd::Add>) {
                std::vector<std::string> ids;
                // Lists even notes that apply will skip because their ID exists. Removing those
                // would take an older note away, which the trial in send notices.
                for (const auto& n : c.notes)
                    ids.push_back(n.id);
                return notecmd::Remove{id, std::move(ids)};
            } else if constexpr (std::is_same_v<T, notecmd::Remove>) {
                std::vector<StudioNote> back;
                // Unknown IDs are passed over; the command fails only if none of them is found.
                for (const auto& nid : c.noteIDs)
                    if (auto n = clip_.note(nid)) back.push_back(*n);
                if (back.empty()) return std::nullopt;
                return notecmd::Add{id, std::move(back)};
            } else if constexpr (std::is_same_v<T, notecmd::Move>) {
                return notecmd::Move{id, c.noteIDs, -c.deltaTicks, -c.deltaPitch};
            } else if constexpr (std::is_same_v<T, notecmd::Resize>) {
                return notecmd::Resize{id, c.noteIDs, c.edge, -c.deltaTicks};
            } else if constexpr (std::is_same_v<T, notecmd::SetVelocity>) {
                return notecmd::SetVelocity{id, c.noteIDs, -c.deltaVelocity};
            } else if constexpr (std::is_same_v<T, notecmd::Duplicate>) {
                return notecmd::Remove{id, c.newIDs};
            } else if constexpr (std::is_same_v<T, notecmd::SetTiming>) {
                std::vector<std::string> ids;
                for (const auto& t : c.timings)
                    ids.push_back(t.noteID);
                auto t = timings_of(ids);
                if (!t) return std::nullopt;
                return notecmd::SetTiming{id, std::move(*t)};
            } else {
                // What is left is Quantize. It shifts each note by a different amount, so no
                // single delta undoes it and the old timings are recorded instead.
                auto t = timings_of(c.noteIDs);
                if (!t) return std::nullopt;
                return notecmd::SetTiming{id, std::move(*t)};
            }
        },
        command);
}

// Changes the notes and nothing else, which lets send use it for its trial and undo and redo for
// replay. It returns false only for a Quantize that can't be carried out.
bool StudioMockNoteEngine::apply(const StudioNoteCommand& command) {
    auto& notes = clip_.notes;
    auto listed = [](const std::vector<std::string>& ids, const std::string& id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    };
    const bool performed = std::visit(
        [&](const auto& c) -> bool {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, notecmd::Add>) {
                // The lookup sees notes appended a moment ago, so an ID repeated within the
                // command is added once.
                for (const auto& n : c.notes)
                    if (!clip_.note(n.id)) notes.push_back(n);
            } else if constexpr (std::is_same_v<T, notecmd::Remove>) {
                std::erase_if(notes, [&](const StudioNote& n) { return listed(c.noteIDs, n.id); });
            } else if constexpr (std::is_same_v<T, notecmd::Move>) {
                for (auto& n : notes) {
                    if (!listed(c.noteIDs, n.id)) continue;
                    // Each note is limited by itself: starts 100 and 500 moved by -300 become 0
                    // and 200, and their distance shrinks.
                    n.startTicks = std::max<int64_t>(0, n.startTicks + c.deltaTicks);
                    n.pitch = pitch_of(int64_t{n.pitch} + c.deltaPitch);
                }
            } else if constexpr (std::is_same_v<T, notecmd::Resize>) {
                for (auto& n : notes) {
                    if (!listed(c.noteIDs, n.id)) continue;
                    if (c.edge == StudioNoteEdge::leading) {
                        // Start and length change in opposite directions, so the end stays put
                        // while neither limit applies: 480 + 480 with a delta of 120 becomes 600 +
                        // 360.
                        n.startTicks = std::max<int64_t>(0, n.startTicks + c.deltaTicks);
                        n.lengthTicks = std::max<int64_t>(1, n.lengthTicks - c.deltaTicks);
                    } else {
                        n.lengthTicks = std::max<int64_t>(1, n.lengthTicks + c.deltaTicks);
                    }
                }
            } else if constexpr (std::is_same_v<T, notecmd::SetVelocity>) {
                for (auto& n : notes)
                    if (listed(c.noteIDs, n.id))
                        n.velocity = std::clamp(n.velocity + c.deltaVelocity, 0, 127);
            } else if constexpr (std::is_same_v<T, notecmd::Duplicate>) {
                // Gathered apart from the clip, so that a copy made here can't serve as the source
                // of a later pair.
                std::vector<StudioNote> copies;
                const std::size_t pairs = std::min(c.noteIDs.size(), c.newIDs.size());
                for (std::size_t i = 0; i < pairs; ++i) {
                    auto src = clip_.note(c.noteIDs[i]);
                    if (!src) continue;
                    StudioNote copy = *src;
                    copy.id = c.newIDs[i];
                    copy.startTicks = std::max<int64_t>(0, copy.startTicks + c.deltaTicks);
                    copy.pitch = pitch_of(int64_t{copy.pitch} + c.deltaPitch);
                    copies.push_back(std::move(copy));
                }
                notes.insert(notes.end(), copies.begin(), copies.end());
            } else if constexpr (std::is_same_v<T, notecmd::SetTiming>) {
                for (auto& n : notes) {
                    // The first timing listed for a note counts, and notes without one are left
                    // alone.
                    auto t =
                        std::find_if(c.timings.begin(), c.timings.end(),
                                     [&](const StudioNoteTiming& t) { return t.noteID == n.id; });
                    if (t == c.timings.end()) continue;
                    n.startTicks = std::max<int64_t>(0, t->startTicks);
                    n.lengthTicks = std::max<int64_t>(1, t->lengthTicks);
                }
            } else {
                const int64_t grid = c.gridTicks;
                // A zero grid would divide by zero in floor_div.
                if (grid < 1) return false;
                const int64_t strength = std::clamp(c.strengthPercent, 0, 100);
                const int64_t anchor = barGrid_.phaseAnchorTicks;
                // New timings wait here until every listed note has passed the check, so a refusal
                // leaves no note half quantized. The keys are positions in notes, which hold
                // because sorting comes later.
                std::map<std::size_t, std::pair<int64_t, int64_t>> planned;
                for (std::size_t i = 0; i < notes.size(); ++i) {
                    const auto& n = notes[i];
                    if (!listed(c.noteIDs, n.id)) continue;
                    // Grid lines lie on the project's timeline while notes count from the clip
                    // start, hence the sum.
                    const int64_t p = clip_.startTicks + n.startTicks;
                    const int64_t shift = quantize_shift(p, anchor, grid, strength);
                    const int64_t start = n.startTicks + shift;
                    int64_t length = n.lengthTicks;
                    if (c.quantizeEnds) {
                        const int64_t shiftEnd =
                            quantize_shift(p + n.lengthTicks, anchor, grid, strength);
                        // With the demo clip and grid 480 at full strength, start 250 and length
                        // 500 give shifts of 230 and 210, so the length becomes 500 + 210 - 230 =
                        // 480.
                        length = n.lengthTicks + shiftEnd - shift;
                    }
                    // A note of length 100 at the demo clip's start has both ends drawn to the
                    // same line, giving length 0, and the whole command is refused.
                    if (start < 0 || length < 1) return false;
                    planned[i] = {start, length};
                }
                for (const auto& [i, v] : planned) {
                    notes[i].startTicks = v.first;
                    notes[i].lengthTicks = v.second;
                }
            }
            return true;
        },
        command);
    if (performed) notes = sorted_notes(std::move(notes));
    return performed;
}

}  // namespace velkor::engine_client
