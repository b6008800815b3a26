/*
 * Pins the public text of CommandError: the name, code and rendered message that belong to each
 * kind. A constant table holds one expected row per kind, and the first test builds an error from
 * each row and compares its accessors with it. The other tests cover how a payload enters the
 * message and how errors compare once carried in a std::expected.
 */
#include "velkor/timeline_core/error.hpp"

#include <gtest/gtest.h>

#include <set>

namespace velkor::timeline_core {
namespace {

struct KindCase {
    CommandErrorKind kind;
    const char* name;
    const char* code;
    const char* message;  // rendered with payload "x"
};

// Row order matters: the test compares each row's index with the numeric value of its kind, so a
// new kind needs its row at the same position as in the enum.
constexpr KindCase kKinds[] = {
    {CommandErrorKind::UnknownTrack, "UnknownTrack", "unknown_track", "unknown track: x"},
    {CommandErrorKind::UnknownClip, "UnknownClip", "unknown_clip", "unknown clip: x"},
    {CommandErrorKind::UnknownSource, "UnknownSource", "unknown_source", "unknown source: x"},
    {CommandErrorKind::DuplicateId, "DuplicateId", "duplicate_id", "duplicate id: x"},
    {CommandErrorKind::InvalidParams, "InvalidParams", "invalid_params", "invalid params: x"},
    {CommandErrorKind::OutOfRange, "OutOfRange", "out_of_range", "out of range: x"},
    {CommandErrorKind::TrackNotEmpty, "TrackNotEmpty", "track_not_empty", "track not empty: x"},
    {CommandErrorKind::UnknownCommand, "UnknownCommand", "unknown_command",
     "unknown command: x \u2014 this build's catalog does not define it. If the project was "
     "written by a newer "
     "build, it uses catalog features this one does not have; opening it is refused rather than "
     "replayed "
     "incorrectly. (A newer build always opens an older project: catalog versions are supersets.)"},
    {CommandErrorKind::SchemaViolation, "SchemaViolation", "schema_violation",
     "schema violation: x"},
    {CommandErrorKind::UnknownSection, "UnknownSection", "unknown_section", "unknown section: x"},
    {CommandErrorKind::UnknownMarker, "UnknownMarker", "unknown_marker", "unknown marker: x"},
    {CommandErrorKind::UnknownAutoPoint, "UnknownAutoPoint", "unknown_autopoint",
     "unknown automation point: x"},
    {CommandErrorKind::UnknownNote, "UnknownNote", "unknown_note", "unknown note: x"},
    {CommandErrorKind::UnknownDevice, "UnknownDevice", "unknown_device", "unknown device: x"},
    {CommandErrorKind::UnknownTake, "UnknownTake", "unknown_take", "unknown take: x"},
    {CommandErrorKind::Overlap, "Overlap", "overlap", "clips overlap: x"},
    {CommandErrorKind::NotAdjacent, "NotAdjacent", "not_adjacent", "clips not adjacent: x"},
    {CommandErrorKind::Txn, "Txn", "txn", "transaction error: x"},
    {CommandErrorKind::Envelope, "Envelope", "envelope", "envelope error: x"},
    {CommandErrorKind::TakeState, "TakeState", "take_state", "take state: x"},
    {CommandErrorKind::Io, "Io", "io", "io: x"},
    {CommandErrorKind::DuplicateCommandId, "DuplicateCommandId", "duplicate_command_id",
     "duplicate command id (already journaled): x"},
    {CommandErrorKind::UnknownParameter, "UnknownParameter", "unknown_parameter",
     "unknown parameter: x"},
    {CommandErrorKind::Routing, "Routing", "routing", "routing: x"},
};

TEST(CommandError, EveryKindHasItsCodeAndMessageInDeclaredOrder) {
    // Stops the build when a kind is added without a row, or a row without a kind.
    static_assert(std::size(kKinds) == kCommandErrorKindCount);
    // The set keeps views after each error object is gone, so code() must return text that the
    // object does not own.
    std::set<std::string_view> codes;
    for (std::size_t i = 0; i < std::size(kKinds); ++i) {
        const auto& c = kKinds[i];
        // Adds the row's name to any failure below, which would otherwise show only the loop's
        // line.
        SCOPED_TRACE(c.name);
        // For example, UnknownClip is the second row, so its enum value has to be 1.
        EXPECT_EQ(static_cast<std::size_t>(c.kind), i);
        CommandError e(c.kind, "x");
        EXPECT_EQ(e.kind_name(), c.name);
        EXPECT_EQ(e.code(), c.code);
        EXPECT_EQ(e.message(), c.message);
        codes.insert(e.code());
    }
    // The set drops duplicates, so its size reaches the kind count only if no two kinds share a
    // code.
    EXPECT_EQ(codes.size(), kCommandErrorKindCount);
}

TEST(CommandError, PayloadIsInsertedUnchangedAndMayBeEmpty) {
    // An empty payload still leaves the separator, so the message ends in a colon and a space.
    EXPECT_EQ(CommandError(CommandErrorKind::UnknownTrack, "").message(), "unknown track: ");
    EXPECT_EQ(CommandError(CommandErrorKind::UnknownAutoPoint, "p9").message(),
              "unknown automation point: p9");
    // Braces in a payload are not a template.
    EXPECT_EQ(CommandError(CommandErrorKind::Io, "{} {}").message(), "io: {} {}");
}

TEST(CommandError, KindIsComparedByIdentity) {
    // The explicit return type makes the result of command_failure convert into an expected that
    // holds the error.
    auto r = []() -> std::expected<int, CommandError> {
        return command_failure(CommandErrorKind::Overlap, "c1");
    }();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), CommandErrorKind::Overlap);
    EXPECT_EQ(r.error().payload(), "c1");
    // Both errors carry the payload "c1", so only the kind can make them unequal.
    EXPECT_NE(r.error(), CommandError(CommandErrorKind::NotAdjacent, "c1"));
}

}  // namespace
}  // namespace velkor::timeline_core
