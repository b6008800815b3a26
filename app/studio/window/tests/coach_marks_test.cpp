// The four tips and the card's reading of its step.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include <set>

#include "velkor/studio/window/coach_marks.hpp"
#include "velkor/theme/studio_icons.hpp"
#include "velkor/theme/studio_shimmer.hpp"

namespace velkor::studio {
namespace {

// Pins icon, wording and order of the tips, so a change to any text has to be made here as well.
TEST(StudioCoachMarksTest, FourTipsInOrderWithTheirOwnIds) {
    const auto tips = StudioCoachMark::all();
    ASSERT_EQ(tips.size(), 4u);
    const std::pair<const char*, const char*> want[] = {
        {"backward.fill",
         "Back and Fwd step one bar. Click the bar numbers, or drag the white handle, to jump "
         "anywhere in the song."},
        {"speaker.wave.2.fill",
         "VOLUME on the top bar is the whole mix. Open MIXER at the bottom for every track's "
         "fader."},
        {"slider.horizontal.3",
         "Effects opens EQ, reverb, delay and six more. Add them to any track, a bus, or the "
         "master."},
        {"pianokeys.inverse",
         "+ Instrument adds a Synth, Sampler or Drum Rack. Load a vault sound, then play it "
         "from your keyboard."}};
    // A set drops duplicates, so four entries at the end prove that the four ids differ.
    std::set<engine_client::Uuid> ids;
    for (size_t i = 0; i < tips.size(); ++i) {
        EXPECT_EQ(tips[i].systemImage, want[i].first) << i;
        EXPECT_EQ(tips[i].text, want[i].second) << i;
        // The badge draws from the bundled icon set.
        EXPECT_TRUE(theme::has_studio_icon(tips[i].systemImage)) << want[i].first;
        ids.insert(tips[i].id);
    }
    EXPECT_EQ(ids.size(), 4u);
    // A default-constructed id would mean that a tip was never given one of its own.
    EXPECT_EQ(ids.count(engine_client::Uuid{}), 0u);
    // Built once: asking again gives the same tips.
    EXPECT_EQ(StudioCoachMark::all().data(), tips.data());
}

// The presenter keeps the step exactly as set and clamps only the tip it shows: step 99 stays 99
// but shows tip 3, and -1 shows tip 0.
TEST(StudioCoachMarksTest, AStepOutsideTheListShowsTheNearestTip) {
    StudioCoachMarksPresenter p;
    QSignalSpy changed(&p, &StudioCoachMarksPresenter::stepChanged);
    const auto tips = StudioCoachMark::all();
    struct Row {
        int step;
        int current;
        const char* main;
        int after;
    } rows[] = {{0, 0, "Next", 1},    {1, 1, "Next", 2},    {2, 2, "Next", 3},
                {3, 3, "Got it", -1}, {4, 3, "Got it", -1}, {99, 3, "Got it", -1},
                {-1, 0, "Next", 1}};
    for (const Row& r : rows) {
        p.setStep(r.step);
        EXPECT_EQ(p.step(), r.step);
        EXPECT_EQ(p.current(), r.current) << r.step;
        EXPECT_EQ(p.text(), tips[size_t(r.current)].text) << r.step;
        EXPECT_EQ(p.systemImage(), tips[size_t(r.current)].systemImage) << r.step;
        EXPECT_EQ(p.mainTitle(), r.main) << r.step;
        // The next step counts from the tip shown, not from the raw step: at -1 the tip is 0, so
        // the main button leads to 1. On the last tip the answer is -1, which marks the end.
        EXPECT_EQ(p.stepAfterMain(), r.after) << r.step;
    }
    EXPECT_EQ(p.count(), 4);
    // The first row was the step already in effect: no signal for it.
    EXPECT_EQ(changed.count(), 6);
    // The step is still -1 from the last row, so setting it again is silent. The six signals
    // follow the raw step: moving from 3 to 4 and on to 99 counted twice although the tip stayed
    // the same.
    p.setStep(-1);
    EXPECT_EQ(changed.count(), 6);
}

// Turns Qt warnings and worse into test failures, since a broken QML binding otherwise only prints
// a message. ADD_FAILURE does not stop the test, so the cleanup at its end still runs.
void coach_marks_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

// The card alone: it fades and slides in and out, and not at all while
// motion is reduced; either way the end clears `isPresented`.
TEST(StudioCoachMarksCardTest, EndsAtOnceWhileMotionIsReducedAndAfterItsSlideOtherwise) {
    const QtMessageHandler previous = qInstallMessageHandler(coach_marks_trap);
    for (const bool reduced : {true, false}) {
        // Installed before the card is created, so the card starts out under the chosen setting.
        // The flag is captured by value because the function stays installed after this statement.
        theme::install_reduce_motion([reduced] { return reduced; });
        QQuickView view;
        view.engine()->addImportPath("qrc:/qt-project.org/imports");
        view.resize(500, 200);
        QQmlComponent c(view.engine());
        c.setData(
            "import QtQuick\nimport Velkor.Studio.Window\n"
            "StudioCoachMarksView { width: 460 }\n",
            QUrl("qrc:/coach_marks_card_test.qml"));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        // create() hands ownership to the caller, so the card is held here and released explicitly
        // at the end of each round.
        std::unique_ptr<QQuickItem> card(qobject_cast<QQuickItem*>(c.create()));
        ASSERT_TRUE(card);
        view.setContent(QUrl(), nullptr, card.get());
        view.show();
        QCoreApplication::processEvents();
        auto* presenter = card->property("presenter").value<StudioCoachMarksPresenter*>();
        ASSERT_TRUE(presenter);
        EXPECT_EQ(presenter->reduceMotion(), reduced);
        // Has to come before the wait below, which would also pass after a fade and so could not
        // show that there was none.
        if (reduced) EXPECT_EQ(card->opacity(), 1.0);  // no fade in
        EXPECT_TRUE(QTest::qWaitFor([&] { return card->opacity() == 1.0; }, 10000));
        // A step past the end shows the last tip.
        card->setProperty("step", 7);
        EXPECT_EQ(presenter->current(), 3);
        EXPECT_EQ(presenter->mainTitle(), "Got it");
        // finish is called by name through the meta-object, so renaming it in QML breaks this test
        // at run time, not at compile time.
        QMetaObject::invokeMethod(card.get(), "finish");
        if (reduced) {
            // Checked without a wait: under reduced motion isPresented must already be false when
            // finish returns.
            EXPECT_FALSE(card->property("isPresented").toBool());
        } else {
            EXPECT_TRUE(card->property("isPresented").toBool());  // still sliding away
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return !card->property("isPresented").toBool(); }, 10000));
        }
        // Clearing isPresented must also hide the card, in both modes.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !card->isVisible(); }, 10000));
        view.hide();
        card.reset();
    }
    // The function is global to the process; an empty one takes the place of the test's lambda so
    // that later tests do not inherit it.
    theme::install_reduce_motion({});
    qInstallMessageHandler(previous);
}

}  // namespace
}  // namespace velkor::studio
