// The three keyed lists: every snapshot applied as removals, moves, inserts
// and changes of single rows, never a reset; the rows afterwards are the
// snapshot's list in its order, and an unchanged snapshot signals nothing.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <random>

#include "velkor/settings/midi/midi_list_models.hpp"

using namespace velkor;
using namespace velkor::settings_midi;
using engine_client::StudioMidiBinding;
using engine_client::StudioMidiPort;

namespace {

// Sets only the two fields the steps vary; the rest keep their defaults, so two ports differ only
// by name or connected flag.
StudioMidiPort port(const char* name, bool connected = true) {
    StudioMidiPort p;
    p.name = name;
    p.connected = connected;
    return p;
}

// Reads through rowCount() and data(), as a view would, so the test covers the role mapping as
// well as the stored list.
std::vector<std::string> names(const MidiPortListModel& m) {
    std::vector<std::string> out;
    for (int i = 0; i < m.rowCount(); ++i)
        out.push_back(m.data(m.index(i), MidiPortListModel::nameRole).toString().toStdString());
    return out;
}

// Counts each kind of row signal separately, because the tests check how a list changed and not
// only what it ended as. A signal counts once, however many rows it spans.
struct Spies {
    QSignalSpy reset, inserted, removed, moved, changed;
    explicit Spies(QAbstractItemModel* m)
        : reset(m, &QAbstractItemModel::modelReset),
          inserted(m, &QAbstractItemModel::rowsInserted),
          removed(m, &QAbstractItemModel::rowsRemoved),
          moved(m, &QAbstractItemModel::rowsMoved),
          changed(m, &QAbstractItemModel::dataChanged) {}
    int total() const {
        return int(reset.size() + inserted.size() + removed.size() + moved.size() + changed.size());
    }
};

}  // namespace

TEST(MidiListModels, EachSnapshotBecomesTheRowsWithoutAReset) {
    MidiPortListModel m;
    Spies s(&m);
    using V = std::vector<std::string>;
    // `ports` is the snapshot to apply, `expected` the names shown afterwards, and the four
    // numbers are the signals this one step may add.
    struct Step {
        std::vector<StudioMidiPort> ports;
        V expected;
        int inserted, removed, moved, changed;
    };
    // The steps build on each other, each starting from the rows the one before left, so their
    // order matters. In the repeated-name step the rows are C and a disconnected A. C goes, D
    // comes, and the first A of the snapshot is used: it is disconnected too, so no change is
    // signalled. Had the second, connected A won, the changed count would be 1. The last step
    // expects one removal signal for each of its two rows.
    const Step steps[] = {
        {{port("A"), port("B")}, {"A", "B"}, 2, 0, 0, 0},
        {{port("A"), port("B")}, {"A", "B"}, 0, 0, 0, 0},                    // unchanged: nothing
        {{port("A", false), port("B")}, {"A", "B"}, 0, 0, 0, 1},             // one field
        {{port("B"), port("A", false)}, {"B", "A"}, 0, 0, 1, 0},             // another order
        {{port("C"), port("A", false)}, {"C", "A"}, 1, 1, 0, 0},             // one gone, one new
        {{port("A", false), port("A"), port("D")}, {"A", "D"}, 1, 1, 0, 0},  // a repeated name
        {{}, {}, 0, 2, 0, 0},
    };
    for (const Step& st : steps) {
        // The spies add up over the whole test, so each step compares against the counts taken
        // just before it.
        const int before[] = {int(s.inserted.size()), int(s.removed.size()), int(s.moved.size()),
                              int(s.changed.size())};
        m.apply(st.ports);
        EXPECT_EQ(names(m), st.expected);
        EXPECT_EQ(int(s.inserted.size()) - before[0], st.inserted);
        EXPECT_EQ(int(s.removed.size()) - before[1], st.removed);
        EXPECT_EQ(int(s.moved.size()) - before[2], st.moved);
        EXPECT_EQ(int(s.changed.size()) - before[3], st.changed);
    }
    EXPECT_EQ(s.reset.size(), 0);
}

TEST(MidiListModels, AnyShuffleEndsInTheSnapshotsOrderWithItsValues) {
    MidiBindingListModel m;
    Spies s(&m);
    // The fixed seed gives the same sequence of snapshots on every run with the same library,
    // which makes a failing round repeatable.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<StudioMidiBinding> next;
        for (int id = 0; id < 12; ++id) {
            // Leaves out about a third of the twelve ids each round, so successive snapshots mix
            // removals and inserts with the reordering below.
            if (random() % 3 == 0) continue;
            StudioMidiBinding b;
            b.id = "b" + std::to_string(id);
            // With three labels and two enabled states, an id that survives from the last round
            // sometimes keeps its values and sometimes changes them.
            b.label = "L" + std::to_string(random() % 3);
            b.enabled = random() % 2;
            next.push_back(b);
        }
        std::shuffle(next.begin(), next.end(), random);
        m.apply(next);
        // Compares whole bindings in order, so a row that was moved but kept an outdated label
        // fails here.
        ASSERT_EQ(m.bindings(), next) << round;
        ASSERT_EQ(m.rowCount(), int(next.size()));
        for (int i = 0; i < m.rowCount(); ++i)
            ASSERT_EQ(m.data(m.index(i), MidiBindingListModel::idRole).toString().toStdString(),
                      next[i].id);
        // Applying the same list again must leave the total as it was, whatever the rows went
        // through in the first apply.
        const int signalled = s.total();
        m.apply(next);
        ASSERT_EQ(s.total(), signalled) << "an unchanged snapshot signalled";
    }
    EXPECT_EQ(s.reset.size(), 0);
}

// Covers the roles that are derived and not plain copies: the control's text is composed from
// type, channel and number, and the target kind is shown as its raw string.
TEST(MidiListModels, ABindingRowShowsItsControlAndTarget) {
    MidiBindingListModel m;
    StudioMidiBinding b;
    b.id = "v1";
    b.label = "Ask";
    b.match = {"controlChange", 0, 7};
    b.target.kind = engine_client::StudioMidiTargetKind::vantorel;
    b.target.instruction = "mute the drums";
    m.apply({b});
    const QModelIndex row = m.index(0);
    EXPECT_EQ(m.data(row, MidiBindingListModel::controlLabelRole).toString(),
              "controlChange ch0 #7");
    EXPECT_EQ(m.data(row, MidiBindingListModel::targetKindRole).toString(), "vantorel");
    EXPECT_EQ(m.data(row, MidiBindingListModel::instructionRole).toString(), "mute the drums");
    // The role is not called plain "enabled", a property that every QML Item already has.
    EXPECT_EQ(m.roleNames().value(MidiBindingListModel::enabledRole), "bindingEnabled");
}
