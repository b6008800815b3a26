/*
 * Holds what note engines share: the order of notes, the name and no-op test of each command, note
 * lookup and the minting of note IDs. Commands are a variant, and the helpers reach the right
 * alternative through std::visit. Apart from the ID generator of each thread, nothing here changes
 * state between calls.
 */
#include "velkor/engine_client/notes.hpp"

#include <algorithm>
#include <chrono>
#include <random>

namespace velkor::engine_client {

// Orders by start, then pitch, then ID, so that notes with distinct IDs come out the same whatever
// order they arrived in. Two lists can then be compared element by element.
std::vector<StudioNote> sorted_notes(std::vector<StudioNote> notes) {
    const auto before = [](const StudioNote& a, const StudioNote& b) {
        if (a.startTicks != b.startTicks) return a.startTicks < b.startTicks;
        if (a.pitch != b.pitch) return a.pitch < b.pitch;
        return a.id < b.id;
    };
    // The piano roll asks again for every frame of notes that are already
    // in order; a stable sort would leave them as they are.
    if (!std::is_sorted(notes.begin(), notes.end(), before))
        std::stable_sort(notes.begin(), notes.end(), before);
    return notes;
}

// Compiles only while every alternative has a clipID member of one type.
Uuid clipID(const StudioNoteCommand& command) {
    return std::visit([](const auto& c) { return c.clipID; }, command);
}

namespace {

// One overload for each command; std::visit won't compile if an alternative has none.
struct NoteNameOf {
    std::string operator()(const notecmd::Add&) const { return "note.add"; }
    std::string operator()(const notecmd::Remove&) const { return "note.remove"; }
    std::string operator()(const notecmd::Move&) const { return "note.move"; }
    std::string operator()(const notecmd::Resize&) const { return "note.resize"; }
    std::string operator()(const notecmd::SetVelocity&) const { return "note.velocity.set"; }
    std::string operator()(const notecmd::Duplicate&) const { return "note.duplicate"; }
    std::string operator()(const notecmd::SetTiming&) const { return "note.timing.set"; }
    std::string operator()(const notecmd::Quantize&) const { return "note.quantize"; }
};

// Commands that can't change anything or are malformed. Both engines refuse them before doing
// work.
struct NoOp {
    bool operator()(const notecmd::Add& c) const { return c.notes.empty(); }
    bool operator()(const notecmd::Remove& c) const { return c.noteIDs.empty(); }
    bool operator()(const notecmd::Move& c) const {
        // Both deltas must be zero: a move by 0 ticks and 1 pitch step is a real edit.
        return c.noteIDs.empty() || (c.deltaTicks == 0 && c.deltaPitch == 0);
    }
    bool operator()(const notecmd::Resize& c) const {
        return c.noteIDs.empty() || c.deltaTicks == 0;
    }
    bool operator()(const notecmd::SetVelocity& c) const {
        return c.noteIDs.empty() || c.deltaVelocity == 0;
    }
    bool operator()(const notecmd::Duplicate& c) const {
        // Sources and new IDs are paired by position, so lists of different length are refused.
        return c.noteIDs.empty() || c.noteIDs.size() != c.newIDs.size();
    }
    bool operator()(const notecmd::SetTiming& c) const { return c.timings.empty(); }
    bool operator()(const notecmd::Quantize& c) const {
        return c.noteIDs.empty() || c.gridTicks < 1 || c.strengthPercent < 1;
    }
};

}  // namespace

std::string catalogName(const StudioNoteCommand& command) {
    return std::visit(NoteNameOf{}, command);
}

bool isNoOp(const StudioNoteCommand& command) {
    return std::visit(NoOp{}, command);
}

// Returns a copy of the first match, so changing it doesn't touch the clip.
std::optional<StudioNote> StudioMidiClipSnapshot::note(std::string_view id) const {
    for (const auto& n : notes)
        if (n.id == id) return n;
    return std::nullopt;
}

std::string_view wire_word(StudioNoteAuditionGate gate) {
    switch (gate) {
        case StudioNoteAuditionGate::on:
            return "on";
        case StudioNoteAuditionGate::off:
            return "off";
        // Leaves the switch for the final return, which also answers for a value outside the
        // enumerators.
        case StudioNoteAuditionGate::oneShot:
            break;
    }
    return "oneShot";
}

namespace StudioNoteIDMinter {

// Exactly 32 characters, one for each 5-bit value, in ascending ASCII order; I, L, O and U are
// left out.
const std::string& alphabet() {
    static const std::string kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    return kAlphabet;
}

// Ten characters of time, highest bits first, then sixteen random ones. A time of 33 ends in "11",
// since 33 is 1 * 32 + 1. IDs from a later millisecond therefore sort later as text.
std::string mint(uint64_t unixMillis, const std::function<uint64_t()>& random) {
    const std::string& a = alphabet();
    std::string out(26, '0');
    for (int i = 0; i < 10; ++i)
        out[static_cast<std::size_t>(i)] = a[(unixMillis >> (5 * (9 - i))) & 31];
    // Calls random once for each character, drops the low three bits and uses the next five.
    for (int i = 10; i < 26; ++i)
        out[static_cast<std::size_t>(i)] = a[(random() >> 3) & 31];
    return out;
}

std::string mint() {
    // Each thread seeds its own generator, so no lock is needed.
    static thread_local std::mt19937_64 gen{std::random_device{}()};
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    return mint(static_cast<uint64_t>(ms), [] { return gen(); });
}

}  // namespace StudioNoteIDMinter

}  // namespace velkor::engine_client
