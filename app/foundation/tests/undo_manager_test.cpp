// The undo manager's stack rules: where a registration goes, what it clears,
// which step carries the action name, and a step that registers nothing.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <string>
#include <vector>

#include "velkor/foundation/undo_manager.hpp"

using velkor::foundation::UndoManager;

namespace {

// A value with undo, as a store would register it: the inverse is the same
// setter with the old value, which registers its own inverse when run.
struct Counter {
    UndoManager& undo;
    int value = 0;
    void set(int v, const QString& name) {
        const int old = value;
        undo.registerUndo([this, old, name] { set(old, name); });
        undo.setActionName(name);
        value = v;
    }
};

}  // namespace

TEST(UndoManager, UndoRegistersTheRedoAndRedoTheUndo) {
    UndoManager undo;
    Counter c{undo};
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
    c.set(1, "One");
    c.set(2, "Two");
    EXPECT_EQ(undo.undoActionName(), "Two");

    undo.undo();
    EXPECT_EQ(c.value, 1);
    EXPECT_TRUE(undo.canRedo());
    EXPECT_EQ(undo.redoActionName(), "Two");
    EXPECT_EQ(undo.undoActionName(), "One");

    undo.undo();
    EXPECT_EQ(c.value, 0);
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(undo.redoActionName(), "One");

    // Redo puts the step back on the undo stack without forgetting the other redo.
    undo.redo();
    EXPECT_EQ(c.value, 1);
    EXPECT_EQ(undo.undoActionName(), "One");
    EXPECT_EQ(undo.redoActionName(), "Two");
    undo.redo();
    EXPECT_EQ(c.value, 2);
    EXPECT_FALSE(undo.canRedo());
    EXPECT_EQ(undo.undoActionName(), "Two");
}

TEST(UndoManager, ANewChangeForgetsTheRedoStack) {
    UndoManager undo;
    Counter c{undo};
    c.set(1, "One");
    c.set(2, "Two");
    undo.undo();
    ASSERT_TRUE(undo.canRedo());
    c.set(5, "Five");
    EXPECT_FALSE(undo.canRedo());
    EXPECT_EQ(undo.redoActionName(), "");
    undo.undo();
    EXPECT_EQ(c.value, 1);
    undo.undo();
    EXPECT_EQ(c.value, 0);
}

TEST(UndoManager, EachRegistrationIsOneStepAndTheNameGoesToTheLastOne) {
    UndoManager undo;
    std::vector<std::string> ran;
    undo.registerUndo([&] { ran.push_back("a"); });
    undo.setActionName("A");
    undo.registerUndo([&] { ran.push_back("b"); });
    EXPECT_EQ(undo.undoActionName(), "");  // the latest step has no name yet
    undo.setActionName("B");
    EXPECT_EQ(undo.undoActionName(), "B");
    undo.undo();
    EXPECT_EQ(ran, (std::vector<std::string>{"b"}));
    EXPECT_EQ(undo.undoActionName(), "A");
    // A step that registered no inverse leaves no redo.
    EXPECT_FALSE(undo.canRedo());
    // A name with nothing registered since the undo names nothing.
    undo.setActionName("stray");
    EXPECT_EQ(undo.undoActionName(), "A");
    EXPECT_EQ(undo.redoActionName(), "");
}

TEST(UndoManager, NoStepAndNestedCallsDoNothingAndRemoveAllEmpties) {
    UndoManager undo;
    QSignalSpy changed(&undo, &UndoManager::changed);
    undo.undo();
    undo.redo();
    EXPECT_EQ(changed.count(), 0);

    int runs = 0;
    undo.registerUndo([&] {
        ++runs;
        EXPECT_TRUE(undo.isUndoing());
        undo.undo();  // ignored while one runs
    });
    undo.registerUndo([&] { ++runs; });
    undo.undo();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(undo.isUndoing());
    undo.undo();
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(undo.canUndo());

    Counter c{undo};
    c.set(1, "One");
    undo.undo();
    ASSERT_TRUE(undo.canRedo());
    undo.removeAll();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
    EXPECT_EQ(undo.redoActionName(), "");
    EXPECT_GT(changed.count(), 0);
}
