// The transport readouts as tables without Quick: the tempo and key entry,
// the boxes' drafts, the time-signature menu and the position's refresh.
#include <gtest/gtest.h>

#include <vector>

#include "velkor/engine_client/stand_in_engine.hpp"
#include "velkor/engine_client_qt/async_studio_engine.hpp"
#include "velkor/studio/view_model/studio_view_model.hpp"
#include "velkor/studio/window/transport_readouts.hpp"

namespace velkor::studio {
namespace {

using engine_client::StudioProjectSnapshot;

// Tests the readouts at three levels: the pure entry functions, a presenter fed hand-built
// snapshots, and a presenter attached to a studio view model. An edit leaves the presenter through
// a callback that only records it, so the project's values stay as they were until a test adopts a
// snapshot with new ones. A box therefore has two strings: the text follows the snapshot, and the
// draft holds what was typed. Time moves only when a test advances the virtual clock.
TEST(TransportEntryTest, TempoTable) {
    struct Row {
        const char16_t* typed;
        // The typed value is clamped to 20..300 before it is compared with this one. So "12" sends
        // 20 against 120 but nothing against 20.
        double current;
        // Empty when the text is not a number, or when it equals the current tempo at one decimal:
        // 120.04 against 120 both show as 120.0. The value sent keeps more precision than the
        // display, as 128.26 does, while 128.2600004 is cut back to 128.26.
        std::optional<double> send;
        // One decimal in every row. Rejected text falls back to the current tempo, so "abc" shows
        // 120.0.
        const char* display;
    } rows[] = {
        {u"128", 120, 128, "128.0"},
        {u"120.04", 120, std::nullopt, "120.0"},
        {u"128.26", 120, 128.26, "128.3"},
        {u"1e2", 120, 100, "100.0"},
        {u"1E2", 120, 100, "100.0"},
        {u"12", 120, 20, "20.0"},
        {u"500", 120, 300, "300.0"},
        {u"-5", 120, 20, "20.0"},
        {u"\u221290", 120, 20, "20.0"},
        {u"\u201390", 120, 20, "20.0"},
        {u"12", 20, std::nullopt, "20.0"},
        {u"abc", 120, std::nullopt, "120.0"},
        {u"", 120, std::nullopt, "120.0"},
        {u".", 120, std::nullopt, "120.0"},
        {u"1.2.3", 120, std::nullopt, "120.0"},
        {u"inf", 120, std::nullopt, "120.0"},
        {u"nan", 120, std::nullopt, "120.0"},
        {u"  96\n", 120, 96, "96.0"},
        {u" \t96\r\n", 95.5, 96, "96.0"},
        {u"96", 96, std::nullopt, "96.0"},
        {u"9 6", 120, std::nullopt, "120.0"},
        {u"128.2600004", 120, 128.26, "128.3"},
        {u"0x80", 120, 128, "128.0"},
    };
    for (const Row& r : rows) {
        const auto e = StudioTransportEntry::tempo(QString::fromUtf16(r.typed), r.current);
        const std::string label = QString::fromUtf16(r.typed).toStdString();
        // Presence is compared first, because the next check reads both optionals and has to skip
        // a row where either is empty.
        EXPECT_EQ(e.send.has_value(), r.send.has_value()) << label;
        if (e.send && r.send) EXPECT_DOUBLE_EQ(*e.send, *r.send) << label;
        EXPECT_EQ(e.display, r.display) << label;
    }
}

// Outer whitespace is trimmed and letter case is kept. The trimmed text is then compared with the
// current key, so " C major " sends nothing, and blank text falls back to the current key instead
// of clearing it.
TEST(TransportEntryTest, KeyTable) {
    struct Row {
        const char16_t* typed;
        std::optional<QString> send;
        QString display;
    } rows[] = {
        {u"  A minor  ", QString("A minor"), "A minor"},
        {u"a minor", QString("a minor"), "a minor"},
        {u"\tD minor\n", QString("D minor"), "D minor"},
        {u"C major", std::nullopt, "C major"},
        {u" C major ", std::nullopt, "C major"},
        {u"   ", std::nullopt, "C major"},
        {u"", std::nullopt, "C major"},
    };
    for (const Row& r : rows) {
        const auto e = StudioTransportEntry::key(QString::fromUtf16(r.typed), "C major");
        EXPECT_EQ(e.send, r.send) << QString::fromUtf16(r.typed).toStdString();
        EXPECT_EQ(e.display, r.display) << QString::fromUtf16(r.typed).toStdString();
    }
}

// The readouts over recorded actions and a virtual clock.
class ReadoutsTest : public ::testing::Test {
  protected:
    // Call this before anything else in a test, since the fixture starts without a presenter. The
    // fixture keeps ownership, and a second call would leave the earlier reference dangling.
    StudioReadoutsPresenter& make() {
        // The callbacks are matched by position: tempo, key, time signature, then the playhead
        // source. They capture the fixture, so the playhead is read afresh at each call.
        readouts = std::make_unique<StudioReadoutsPresenter>(
            StudioReadoutActions{
                [this](double bpm) { tempos.push_back(bpm); },
                [this](const std::string& k) { keys.push_back(k); },
                [this](int n, int d) { signatures.emplace_back(n, d); },
                [this](double) { return playhead; },
            },
            &clock);
        return *readouts;
    }
    // Fills just the fields the readouts are tested on. The defaults describe a stopped 4/4
    // project in C major, so a test names only what it changes.
    static StudioProjectSnapshot snapshot(double tempo, std::string key = "C major", int beats = 4,
                                          int unit = 4, bool playing = false) {
        StudioProjectSnapshot s;
        s.tempoBPM = tempo;
        s.key = std::move(key);
        s.timeSignature = {beats, unit};
        s.transport.isPlaying = playing;
        return s;
    }

    // Declared before the presenter, which holds its address, so that it is destroyed after it.
    foundation::VirtualScheduler clock;
    std::vector<double> tempos;
    std::vector<std::string> keys;
    std::vector<std::pair<int, int>> signatures;
    // In ticks: 960 to a quarter note, so 3840 to a 4/4 bar and 2880 to a 6/8 bar.
    int64_t playhead = 0;
    std::unique_ptr<StudioReadoutsPresenter> readouts;
};

TEST_F(ReadoutsTest, BeforeTheFirstSnapshot) {
    auto& r = make();
    EXPECT_EQ(r.positionText(), "1.1.1");
    EXPECT_EQ(r.tempoField()->text(), "120.0");
    EXPECT_EQ(r.tempoField()->draft(), "120.0");
    // The shown and spoken tempos have different fallbacks: the box reads 120.0 while the spoken
    // value is 0.
    EXPECT_EQ(r.tempoSpoken(), "0 beats per minute");
    EXPECT_EQ(r.keyField()->text(), "-");
    EXPECT_EQ(r.keySpoken(), "not set");
    EXPECT_EQ(r.timeSigText(), "4/4");
    EXPECT_EQ(r.timeSigSpoken(), "4 4");
    // Captions, help ids and spoken labels.
    EXPECT_EQ(r.tempoField()->caption(), "BPM");
    EXPECT_EQ(r.tempoField()->helpId(), "transport.bpm");
    EXPECT_EQ(r.keyField()->caption(), "KEY");
    EXPECT_EQ(r.keyField()->helpId(), "transport.key");
    EXPECT_EQ(r.positionCaption(), "POSITION");
    EXPECT_EQ(r.positionHelpId(), "transport.position");
    EXPECT_EQ(r.timeSigCaption(), "TIME");
    EXPECT_EQ(r.timeSigHelpId(), "transport.timeSignature");
    EXPECT_EQ(
        std::vector<QString>({r.positionLabel(), r.tempoLabel(), r.keyLabel(), r.timeSigLabel()}),
        std::vector<QString>({"Position", "Tempo", "Key", "Time signature"}));

    r.adopt(snapshot(128.26, "A minor", 6, 8));
    EXPECT_EQ(r.tempoField()->text(), "128.3");
    // The spoken tempo is a whole number, so 128.26 is shown as 128.3 but spoken as 128.
    EXPECT_EQ(r.tempoSpoken(), "128 beats per minute");
    EXPECT_EQ(r.keyField()->text(), "A minor");
    EXPECT_EQ(r.keySpoken(), "A minor");
    EXPECT_EQ(r.timeSigText(), "6/8");
    EXPECT_EQ(r.timeSigSpoken(), "6 8");
}

TEST_F(ReadoutsTest, ReturnAndFocusLossCommit) {
    auto& r = make();
    r.adopt(snapshot(120));
    auto* f = r.tempoField();
    f->setFocused(true);
    f->setDraft("128");
    EXPECT_TRUE(tempos.empty()) << "typing sends nothing";
    f->accept();
    EXPECT_EQ(tempos, std::vector<double>{128});
    EXPECT_EQ(f->draft(), "128.0");
    // Return again with the draft unchanged commits again: 128 against 120 is sent again.
    f->accept();
    EXPECT_EQ(tempos, (std::vector<double>{128, 128}));
    // This stands for the project accepting the edit. From here on drafts are compared with 128
    // instead of 120.
    r.adopt(snapshot(128));
    EXPECT_EQ(f->draft(), "128.0");
    f->setDraft("12");
    // Losing focus takes the same path as Return: 12 is clamped to 20, sent, and written back into
    // the box.
    f->setFocused(false);
    EXPECT_EQ(tempos, (std::vector<double>{128, 128, 20}));
    EXPECT_EQ(f->draft(), "20.0");
    // A loss of focus with nothing changed sends nothing (the same at one decimal).
    r.adopt(snapshot(20));
    f->setFocused(true);
    f->setFocused(false);
    EXPECT_EQ(tempos.size(), 3u);
    EXPECT_EQ(f->draft(), "20.0");
}

TEST_F(ReadoutsTest, NewerSnapshotKeepsAFocusedDraft) {
    auto& r = make();
    r.adopt(snapshot(120));
    auto* f = r.tempoField();
    f->setFocused(true);
    f->setDraft("100");
    // While the box has focus, a snapshot changes the text and the value to compare with, but not
    // the draft.
    r.adopt(snapshot(100.02));
    EXPECT_EQ(f->text(), "100.0");
    EXPECT_EQ(f->draft(), "100") << "the typed text stays";
    // Committed against the newest tempo: 100 shows as 100.0 already, so nothing is sent.
    f->setFocused(false);
    EXPECT_TRUE(tempos.empty());
    // Even a commit that sends nothing rewrites the draft in the display format, here from "100"
    // to "100.0".
    EXPECT_EQ(f->draft(), "100.0");
    // Unfocused, a newer snapshot replaces the draft.
    r.adopt(snapshot(90));
    EXPECT_EQ(f->draft(), "90.0");
}

TEST_F(ReadoutsTest, KeyEditsAndARefusedKey) {
    auto& r = make();
    r.adopt(snapshot(120, "C major"));
    auto* f = r.keyField();
    f->setFocused(true);
    f->setDraft("  A minor ");
    f->accept();
    EXPECT_EQ(keys, std::vector<std::string>{"A minor"});
    EXPECT_EQ(f->draft(), "A minor");
    // No snapshot has confirmed "A minor", so the current key is still C major and typing it is no
    // change.
    f->setDraft("C major");
    f->accept();
    EXPECT_EQ(keys.size(), 1u) << "the current key again sends nothing";
    // Lower case is sent as typed; the project refuses it and the key stays.
    f->setDraft("a minor");
    f->setFocused(false);
    EXPECT_EQ(keys, (std::vector<std::string>{"A minor", "a minor"}));
    // The box has no focus now, yet this snapshot leaves the draft alone because it repeats the
    // key already adopted. Compare the tempo test above, where a snapshot with a different value
    // replaces an unfocused draft.
    r.adopt(snapshot(120, "C major"));
    EXPECT_EQ(f->draft(), "a minor") << "the refused text stays in the box";
    f->accept();
    EXPECT_EQ(keys.back(), "a minor") << "and the next Return sends it again";
}

TEST_F(ReadoutsTest, TimeSignatureMenu) {
    auto& r = make();
    // Returns the index of the checked choice, or -1 if there is none, and checks the menu's texts
    // and order on each call.
    auto checked = [&] {
        std::vector<QString> texts;
        int at = -1;
        const QVariantList choices = r.timeSigChoices();
        for (int i = 0; i < choices.size(); ++i) {
            const QVariantMap m = choices[i].toMap();
            texts.push_back(m["text"].toString());
            if (m["checked"].toBool()) {
                EXPECT_EQ(at, -1) << "one check only";
                at = i;
            }
        }
        EXPECT_EQ(texts, std::vector<QString>({"4/4", "3/4", "2/4", "6/8", "12/8"}));
        return at;
    };
    EXPECT_EQ(checked(), 0);
    r.chooseTimeSig(3);
    EXPECT_EQ(signatures, (std::vector<std::pair<int, int>>{{6, 8}}));
    EXPECT_EQ(checked(), 0) << "the check follows the snapshot";
    r.adopt(snapshot(120, "C major", 6, 8));
    EXPECT_EQ(checked(), 3);
    // Six beats of 480 ticks a bar.
    playhead = 480;
    // Nothing is playing, so the position is worked out again only when a snapshot is adopted. In
    // 6/8 a beat is an eighth note, so tick 480 is the start of beat 2.
    r.adopt(snapshot(120, "C major", 6, 8));
    EXPECT_EQ(r.positionText(), "1.2.1");
    playhead = 2880;
    r.adopt(snapshot(120, "C major", 6, 8));
    EXPECT_EQ(r.positionText(), "2.1.1");
    r.adopt(snapshot(120, "C major", 4, 4));
    r.chooseTimeSig(0);
    EXPECT_EQ(signatures.back(), (std::pair<int, int>{4, 4})) << "the current choice is sent again";
    // The menu has five entries, so 5 is one past the end. An index outside the menu is ignored
    // and no signature is recorded.
    r.chooseTimeSig(5);
    r.chooseTimeSig(-1);
    EXPECT_EQ(signatures.size(), 2u);
    EXPECT_EQ(checked(), 0);
}

TEST_F(ReadoutsTest, PositionRefreshesWhilePlayingOnly) {
    auto& r = make();
    playhead = 3840 * 4;  // the fifth 4/4 bar
    r.adopt(snapshot(120, "C major", 4, 4, true));
    EXPECT_EQ(r.positionText(), "5.1.1");
    playhead += 960;
    // The refresh period is 0.05 s: at 0.04 s the old text still stands, and the next 0.01 s
    // brings the new one.
    clock.advance(0.04);
    EXPECT_EQ(r.positionText(), "5.1.1");
    clock.advance(0.01);
    EXPECT_EQ(r.positionText(), "5.2.1");
    playhead += 960;
    clock.advance(0.05);
    EXPECT_EQ(r.positionText(), "5.3.1");
    // Stopped: only a rebuild changes it.
    r.adopt(snapshot(120, "C major", 4, 4, false));
    playhead = 0;
    clock.advance(60);
    EXPECT_EQ(r.positionText(), "5.3.1");
    // One timer may still be pending after the stop, but the refreshes must not pile up over a
    // minute of clock time.
    EXPECT_LE(clock.pendingTimers(), 1u);
    r.adopt(snapshot(120, "C major", 4, 4, false));
    EXPECT_EQ(r.positionText(), "1.1.1");
}

}  // namespace
}  // namespace velkor::studio

namespace velkor::studio {
namespace {

// Over the studio view model: the readouts follow each adopted snapshot.
TEST(ReadoutsOverViewModelTest, FollowsAdoptedSnapshots) {
    // The clock, engine, view model and readouts are declared in order of dependence, so each is
    // destroyed before what it uses.
    foundation::VirtualScheduler clock;
    auto engine = std::make_shared<engine_client::AsyncStudioEngine>(
        std::make_unique<engine_client::StudioStandInEngine>());
    StudioViewModelSeams seams;
    seams.scheduler = &clock;
    StudioViewModel vm(engine, seams);
    StudioReadoutsPresenter readouts(vm, nullptr, &clock);
    EXPECT_EQ(readouts.keySpoken(), "not set");
    StudioProjectSnapshot s;
    s.tempoBPM = 128;
    s.key = "A minor";
    s.timeSignature = {6, 8};
    // Here the position comes from the snapshot itself: 2880 ticks is one full 6/8 bar, which
    // gives 2.1.1.
    s.transport.positionTicks = 2880;
    vm.setSnapshot(s);
    EXPECT_EQ(readouts.tempoField()->text(), "128.0");
    EXPECT_EQ(readouts.keyField()->draft(), "A minor");
    EXPECT_EQ(readouts.timeSigText(), "6/8");
    EXPECT_EQ(readouts.positionText(), "2.1.1");
    // A project without a key reads "-" and "not set", as before a snapshot.
    s.key.clear();
    vm.setSnapshot(s);
    EXPECT_EQ(readouts.keyField()->text(), "-");
    EXPECT_EQ(readouts.keySpoken(), "not set");
    // Taking the snapshot away brings back the initial readouts and does not keep the last
    // project's values.
    vm.setSnapshot(std::nullopt);
    EXPECT_EQ(readouts.tempoField()->text(), "120.0");
    EXPECT_EQ(readouts.positionText(), "1.1.1");
}

}  // namespace
}  // namespace velkor::studio
