// The metadata form in a real 600-pixel-wide host window under Xvfb
// (run_live.sh: on a 1280 × 800 and a 1920 × 1080 screen): an empty draft
// with its marks, and a filled one with three credits and the tempo warning.
// Every control the accessibility tree reports must lie inside the window and
// under no other; the pictures are kept for review.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <memory>

#include "library_window_fit.hpp"
#include "velkor/publisher/screens/track_metadata_draft.hpp"

using namespace velkor::publisher::screens;

namespace {

// Fails the running test on a Qt warning or worse, with the message text in the report, while the
// test itself carries on. Debug and info messages and the platform plugin's propagateSizeHints
// note are let through without a failure.
void live_metadata_warning_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    if (text.contains("propagateSizeHints")) return;
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

// Searches depth first along visual children, not QObject children, since items made by repeaters
// and loaders hang in the visual tree but may have another QObject parent. The starting item
// itself can match, the first hit wins, and a null start gives null.
QQuickItem* liveMetadataItem(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* hit = liveMetadataItem(child, name)) return hit;
    return nullptr;
}

// show() builds the window around the fixture's own draft; find() and scrollTo() then work on that
// window, so show() has to come first in a test.
class LiveTrackMetadataForm : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skipping leaves the handler and the window null; TearDown still runs afterwards and
        // allows for both.
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real window (Xvfb)";
        previous = qInstallMessageHandler(live_metadata_warning_trap);
    }
    void show(const TrackMetadata& values) {
        // Loaded before the component is created, so the form's first bindings already see the
        // values.
        draft.load(values);
        QQmlComponent c(&engine);
        // The content is as wide as the viewport, so the form can scroll up and down but has to
        // fit the width it is given. The draft is a required property and must be passed at
        // creation.
        c.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import QtQuick.Layouts
            import Velkor.Publisher.Screens
            ApplicationWindow {
                visible: true
                required property TrackMetadataDraft edited
                ScrollView {
                    id: scroll
                    objectName: "hostScroll"
                    anchors.fill: parent
                    contentWidth: availableWidth
                    clip: true
                    ColumnLayout {
                        width: scroll.availableWidth
                        TrackMetadataFormSections {
                            Layout.fillWidth: true
                            Layout.margins: 20
                            draft: edited
                        }
                    }
                }
            })",
                  QUrl("qrc:/live_track_metadata_form.qml"));
        // The draft is passed as a plain pointer and stays owned by the fixture, where it is
        // declared before the window and so outlives it.
        window.reset(qobject_cast<QQuickWindow*>(
            c.createWithInitialProperties({{"edited", QVariant::fromValue<QObject*>(&draft)}})));
        ASSERT_TRUE(window) << c.errorString().toStdString();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Fixed at 600 pixels wide on both screens; only the height differs between the runs.
        window->setGeometry(screen.x(), screen.y(), 600, screen.height());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 30000));
        // An exposed window does not yet mean a complete form, so the wait goes on until the
        // lyrics editor can be found.
        ASSERT_TRUE(QTest::qWaitFor([&] { return find("lyricsEditor") != nullptr; }, 30000));
    }
    void TearDown() override {
        // The window goes before the deferred deletions are run, so that objects it schedules for
        // deletion are cleared in the same step, with the draft and the engine still alive.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (previous) qInstallMessageHandler(previous);
    }
    // Gives null, not a crash, before the window exists, so it can be polled in a wait.
    QQuickItem* find(const char* name) const {
        return window ? liveMetadataItem(window->contentItem(), name) : nullptr;
    }
    // Scrolls the host so that `name` stands at the window's top.
    void scrollTo(const char* name) {
        QQuickItem* target = find(name);
        ASSERT_TRUE(target);
        // The scroll view's contentItem is the flickable that does the scrolling; it is reached
        // through the property system, so no private Qt Quick header is needed.
        auto* flick = qobject_cast<QQuickItem*>(
            find("hostScroll")->property("contentItem").value<QObject*>());
        ASSERT_TRUE(flick);
        // Measured against the flickable's content and not its viewport, so the result is the same
        // wherever the form is scrolled to now.
        const double top = target->mapToItem(flick->childItems().value(0), QPointF()).y();
        const double most = flick->property("contentHeight").toDouble() - flick->height();
        // Keeps the position inside the scroll range. With 1500 pixels of content in an 800 pixel
        // view the most is 700, so a target at 900 stops at 700; with 500 pixels of content the
        // most is -300 and the outer bound gives 0.
        const double to = std::max(0.0, std::min(top, most));
        flick->setProperty("contentY", to);
        // Compared within half a pixel, because the position is a floating-point value and may be
        // rounded.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return qAbs(flick->property("contentY").toDouble() - to) < 0.5; }, 30000));
    }
    void shot(const QString& name) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->isExposed(); }, 30000));
        library_window_fit::keepPicture(window.get(), QStringLiteral(VELKOR_PROFILES_SHOT_DIR),
                                        name,
                                        qEnvironmentVariable("VELKOR_PROFILES_SCREEN", "screen"));
    }

    QQmlEngine engine;
    TrackMetadataDraft draft;
    std::unique_ptr<QQuickWindow> window;
    QtMessageHandler previous = nullptr;
};

TEST_F(LiveTrackMetadataForm, AnEmptyDraftShowsItsMarksAndFits) {
    show({});
    // These marks are fatal checks: without them the picture would not show the state it is named
    // for.
    ASSERT_TRUE(find("titleMark")->isVisible());
    ASSERT_TRUE(find("genreMark")->isVisible());
    library_window_fit::expectFit(window.get(), "the empty metadata form", 10);
    shot("track_metadata_empty");
}

TEST_F(LiveTrackMetadataForm, AFilledDraftWithThreeCreditsAndTheTempoWarningFits) {
    TrackMetadata v;
    v.title = "Night Drive";
    v.artist = "Nova Vale";
    v.album = "Coastal Roads";
    v.genre = "Synthwave";
    v.subgenre = "outrun";
    v.description = "A slow cruise along the shore after midnight.";
    v.backstory = "Written on a long drive home, the radio off.";
    v.backstoryVisibility = "paid";
    v.mood = "calm, nostalgic";
    v.energy = 0.62;
    v.tags = "synthwave, retro, night";
    v.language = "en";
    v.isExplicit = true;
    // The three credits differ in their last field, with a name, an empty text and initials, so
    // rows with and without it are laid out together. Each has its own fresh id.
    v.credits = {{QUuid::createUuid(), "Ada Lind", "producer", "Ada"},
                 {QUuid::createUuid(), "Bo Reyes", "co-creator", ""},
                 {QUuid::createUuid(), "Cy Moor", "mastering", "CM"}};
    // A tempo that makes the form raise its warning; the test stops below if the warning does not
    // show, as the layout would then lack a row.
    v.bpmString = "340";
    v.musicalKey = "A minor";
    v.lyrics = "Headlights on the water\nno one on the road";
    v.duration = 245.9;
    show(v);
    ASSERT_TRUE(find("bpmWarning")->isVisible());
    // The counterpart of the empty draft: once a title is present its mark must be gone.
    EXPECT_FALSE(find("titleMark")->isVisible());
    library_window_fit::expectFit(window.get(), "the filled metadata form", 10);
    shot("track_metadata_filled");
    // The first measurement is taken at the top of the form. The credits lie further down, so they
    // are brought up and the fit is checked again there.
    scrollTo("creditsSection");
    library_window_fit::expectFit(window.get(), "the filled metadata form's credits", 10);
    shot("track_metadata_filled_credits");
}

}  // namespace
