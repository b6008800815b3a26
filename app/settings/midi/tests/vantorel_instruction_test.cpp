// The instruction field's rule without Quick: when a commit happens, which
// texts are handed on, and when a new instruction from the engine replaces
// the typed text.
#include <gtest/gtest.h>

#include "velkor/settings/midi/vantorel_instruction_state.hpp"

using namespace velkor::settings_midi;

namespace {

// Records each text the state hands on. The callback holds the address of this object, so a Field
// has to stay where it was made and must not be copied or moved.
struct Field {
    std::vector<std::string> commits;
    VantorelInstructionState state;
    explicit Field(std::string instruction)
        : state(std::move(instruction), [this](const std::string& t) { commits.push_back(t); }) {}
    // Focus comes first, as with a real user, because the state treats a new instruction
    // differently while focused. edit() replaces the whole draft and adds nothing to it.
    void type(std::string text) {
        state.setFocused(true);
        state.edit(std::move(text));
    }
};

using Commits = std::vector<std::string>;

}  // namespace

// There are three occasions to commit but one result: after the first submit() the draft equals
// lastCommitted(), so the second submit() and the loss of focus find nothing new.
TEST(VantorelInstruction, ReturnCommitsOnceAndLeavingThenNothing) {
    Field f("mute the drums");
    f.type("solo the bass");
    f.state.submit();
    f.state.submit();
    f.state.setFocused(false);
    EXPECT_EQ(f.commits, Commits{"solo the bass"});
    EXPECT_EQ(f.state.lastCommitted(), "solo the bass");
}

TEST(VantorelInstruction, EditingBackToTheCommittedTextCommitsNothing) {
    Field f("mute the drums");
    f.type("mute the drum");
    // Only the text at the moment of leaving counts, not that it differed in between.
    f.state.edit("mute the drums");
    f.state.setFocused(false);
    EXPECT_TRUE(f.commits.empty());
    // No trimming: a trailing space is another text.
    f.type("mute the drums ");
    f.state.setFocused(false);
    EXPECT_EQ(f.commits, Commits{"mute the drums "});
}

TEST(VantorelInstruction, ANewInstructionWhileFocusedIsIgnoredAndTheTypedTextCommitted) {
    Field f("a");
    f.type("typed");
    f.state.setInstruction("from the engine");
    EXPECT_EQ(f.state.draft(), "typed");
    f.state.setFocused(false);
    EXPECT_EQ(f.commits, Commits{"typed"});
}

TEST(VantorelInstruction, ANewInstructionWhileNotFocusedReplacesTheTextSilently) {
    Field f("a");
    f.state.setInstruction("b");
    EXPECT_EQ(f.state.draft(), "b");
    EXPECT_EQ(f.state.lastCommitted(), "b");
    // A visit without typing commits nothing, since setInstruction() moved the draft and the last
    // committed text together.
    f.state.setFocused(true);
    f.state.setFocused(false);
    EXPECT_TRUE(f.commits.empty());
}

TEST(VantorelInstruction, AnEmptyTextIsNotCommittedAndTheInstructionComesBack) {
    for (bool byReturn : {true, false}) {
        Field f("keep this");
        f.type("");
        if (byReturn)
            f.state.submit();
        else
            f.state.setFocused(false);
        EXPECT_TRUE(f.commits.empty()) << byReturn;
        EXPECT_EQ(f.state.draft(), "keep this") << byReturn;
        EXPECT_EQ(f.state.lastCommitted(), "keep this") << byReturn;
    }
    // The newest instruction the engine reported, even one that came while typing.
    Field f("old");
    f.type("");
    f.state.setInstruction("newer");
    // The draft goes back to "newer" and not to "old": an instruction that arrives during typing
    // is not shown, but it is remembered.
    f.state.setFocused(false);
    EXPECT_EQ(f.state.draft(), "newer");
    EXPECT_TRUE(f.commits.empty());
}
