// The knob, fader and typed box as QML, offscreen, driven by mouse and keys.
#include <QQmlProperty>

#include "qml_host.hpp"
#include "velkor/studio/mixer/controls.hpp"

namespace velkor::studio::testing {
namespace {

// The value of 0.5 differs from the reset value of 0, so a commit shows which of the two it came
// from. No handler writes value back; commits are just collected in order.
const QByteArray kKnobQml = R"(
import QtQuick
import Velkor.Studio.Mixer
Item {
    width: 300; height: 300
    property var commits: []
    StudioKnob {
        objectName: "knob"
        x: 100; y: 100
        value: 0.5
        resetValue: 0
        label: "REV"
        unit: "percent"
        format: (v) => StudioMixerText.pctLabel(v)
        onCommitted: (v) => commits = commits.concat([v])
    }
}
)";

// The rectangle gives the focus somewhere to go when a test takes it away from the typed box.
const QByteArray kFaderQml = R"(
import QtQuick
import Velkor.Studio.Mixer
Item {
    width: 300; height: 300
    property var commits: []
    StudioFaderControl {
        objectName: "fader"
        x: 100; y: 50
        height: 120
        value: -6
        resetDB: 0
        onCommitted: (v) => commits = commits.concat([v])
    }
    Rectangle { objectName: "elsewhere"; x: 0; y: 250; width: 20; height: 20; focus: true }
}
)";

// The keys go to the window, which passes them to its focused item, so the box must have the focus
// first.
void type_into(QWindow* w, const char* text) {
    for (const char* c = text; *c; ++c)
        QTest::keyClick(w, *c);
}

std::vector<double> commits_of(QQuickItem* root) {
    std::vector<double> out;
    for (const QVariant& v : root->property("commits").toList())
        out.push_back(v.toDouble());
    return out;
}

// Moves during a drag, sideways ones included, must commit nothing. The 120 pixels upwards from
// 0.5 take the knob to its upper end, so the release commits 1.0 and the text follows as 100%.
TEST(StudioControlsQmlTest, KnobDragsCommitOnceOnRelease) {
    MixerQmlHost host;
    QQuickItem* root = host.load(kKnobQml);
    ASSERT_TRUE(root);
    QQuickItem* dial = host.find("knobDial");
    ASSERT_TRUE(dial);
    const QPoint c = host.centreOf(dial);
    QTest::mousePress(&host.view, Qt::LeftButton, {}, c);
    QTest::mouseMove(&host.view, c + QPoint(0, -40));
    QTest::mouseMove(&host.view, c + QPoint(30, -80));
    EXPECT_TRUE(commits_of(root).empty());
    QTest::mouseMove(&host.view, c + QPoint(0, -120));
    QTest::mouseRelease(&host.view, Qt::LeftButton, {}, c + QPoint(0, -120));
    EXPECT_EQ(commits_of(root), std::vector<double>{1.0});
    auto* knob = host.find("knob");
    // The presenter holds the knob's rules and its text field, so shown value and draft are read
    // there.
    auto* rules = qvariant_cast<StudioKnob*>(knob->property("presenter"));
    ASSERT_TRUE(rules);
    EXPECT_DOUBLE_EQ(rules->shown(), 1.0);
    EXPECT_EQ(rules->field()->draft(), QStringLiteral("100%"));
}

TEST(StudioControlsQmlTest, DoubleClicksEndOnTheResetValue) {
    MixerQmlHost host;
    QQuickItem* root = host.load(kKnobQml);
    ASSERT_TRUE(root);
    QQuickItem* dial = host.find("knobDial");
    QTest::mouseDClick(&host.view, Qt::LeftButton, {}, host.centreOf(dial));
    host.settle();
    // The first press commits the shown value, the double click the reset.
    const auto commits = commits_of(root);
    ASSERT_FALSE(commits.empty());
    EXPECT_DOUBLE_EQ(commits.back(), 0.0);
    // Commits before the last one come from the plain press. Comparing i + 1 with the size leaves
    // the last one out without subtracting from an unsigned size.
    for (size_t i = 0; i + 1 < commits.size(); ++i)
        EXPECT_DOUBLE_EQ(commits[i], 0.5);
    auto* rules = qvariant_cast<StudioKnob*>(host.find("knob")->property("presenter"));
    EXPECT_DOUBLE_EQ(rules->shown(), 0.0);

    MixerQmlHost faderHost;
    QQuickItem* froot = faderHost.load(kFaderQml);
    ASSERT_TRUE(froot);
    QQuickItem* track = faderHost.find("faderTrack");
    ASSERT_TRUE(track);
    QTest::mouseDClick(&faderHost.view, Qt::LeftButton, {}, faderHost.pointIn(track, {11, 20}));
    faderHost.settle();
    // A plain press on the fader moves the thumb and may commit the value at that point, so just
    // the last commit is compared.
    const auto fc = commits_of(froot);
    ASSERT_FALSE(fc.empty());
    EXPECT_DOUBLE_EQ(fc.back(), 0.0);
    auto* fr = qvariant_cast<StudioFaderControl*>(faderHost.find("fader")->property("presenter"));
    EXPECT_DOUBLE_EQ(fr->shownDB(), 0.0);
}

TEST(StudioControlsQmlTest, FaderClickMovesTheThumbCentreThere) {
    MixerQmlHost host;
    QQuickItem* root = host.load(kFaderQml);
    ASSERT_TRUE(root);
    QQuickItem* track = host.find("faderTrack");
    const double h = track->height();
    EXPECT_GT(h, 90);
    QTest::mouseClick(&host.view, Qt::LeftButton, {}, host.pointIn(track, {11, 30}));
    const auto commits = commits_of(root);
    ASSERT_EQ(commits.size(), 1u);
    // Mouse events land on whole pixels. The expected value is therefore worked out from the
    // rounded scene point, mapped back into the track, and not from y = 30 itself.
    const QPointF scene = track->mapToScene({11, 30});
    const double y = track->mapFromScene(QPointF(scene.toPoint())).y();
    // The thumb is 14 high, so its centre travels from 7 to h - 7 over the 72 dB from 12 down to
    // -60. At y = 7 the formula gives 12, at y = h - 7 it gives -60.
    EXPECT_NEAR(commits[0], (1 - (y - 7) / (h - 14)) * 72 - 60, 1e-9);
    // Dragging out above the track stops at the top.
    QTest::mousePress(&host.view, Qt::LeftButton, {}, host.pointIn(track, {11, 50}));
    QTest::mouseMove(&host.view, host.pointIn(track, {11, -80}));
    QTest::mouseRelease(&host.view, Qt::LeftButton, {}, host.pointIn(track, {11, -80}));
    EXPECT_DOUBLE_EQ(commits_of(root).back(), 12.0);
}

// Runs as one sequence on the same box: each step starts from the text and the commits left by the
// one before, and the box keeps the focus after Return.
TEST(StudioControlsQmlTest, TypedBoxSubmitsOnReturnAndOnFocusLoss) {
    MixerQmlHost host;
    QQuickItem* root = host.load(kFaderQml);
    ASSERT_TRUE(root);
    QQuickItem* box = host.find("typedBox");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->property("text").toString(), QStringLiteral("-6.0 dB"));
    QTest::mouseClick(&host.view, Qt::LeftButton, {}, host.centreOf(box));
    ASSERT_TRUE(box->hasActiveFocus());
    // Selects the old text so that the typed characters replace it.
    QTest::keyClick(&host.view, Qt::Key_A, Qt::ControlModifier);
    type_into(&host.view, "99");
    QTest::keyClick(&host.view, Qt::Key_Return);
    // 99 is above the fader's range and is held at its top, 12 dB.
    EXPECT_EQ(commits_of(root), std::vector<double>{12.0});
    EXPECT_EQ(box->property("text").toString(), QStringLiteral("12.0 dB"));
    // Letters restore the old text and commit nothing.
    QTest::keyClick(&host.view, Qt::Key_A, Qt::ControlModifier);
    type_into(&host.view, "loud");
    QTest::keyClick(&host.view, Qt::Key_Return);
    EXPECT_EQ(commits_of(root).size(), 1u);
    EXPECT_EQ(box->property("text").toString(), QStringLiteral("12.0 dB"));
    // Losing focus submits what was typed.
    QTest::keyClick(&host.view, Qt::Key_A, Qt::ControlModifier);
    type_into(&host.view, "off");
    host.find("elsewhere")->forceActiveFocus();
    host.settle();
    EXPECT_FALSE(box->hasActiveFocus());
    // The word off stands for the bottom of the range, -60 dB. The rejected letters have left no
    // entry between the two commits.
    EXPECT_EQ(commits_of(root), (std::vector<double>{12.0, -60.0}));
    EXPECT_EQ(box->property("text").toString(), QStringLiteral("-60.0 dB"));
}

// The value property stays at -6 throughout. The second click gives -6 because it steps down from
// the shown -5; from the property it would give -7.
TEST(StudioControlsQmlTest, ArrowsStepFromTheShownValue) {
    MixerQmlHost host;
    QQuickItem* root = host.load(kFaderQml);
    ASSERT_TRUE(root);
    QQuickItem* up = host.find("stepUp");
    QQuickItem* down = host.find("stepDown");
    ASSERT_TRUE(up && down);
    QTest::mouseClick(&host.view, Qt::LeftButton, {}, host.centreOf(up));
    QTest::mouseClick(&host.view, Qt::LeftButton, {}, host.centreOf(down));
    EXPECT_EQ(commits_of(root), (std::vector<double>{-5.0, -6.0}));
}

}  // namespace
}  // namespace velkor::studio::testing
