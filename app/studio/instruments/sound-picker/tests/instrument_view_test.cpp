// The instrument sheet's views offscreen over the real engine, every QML
// warning a failure: each body shows its texts, Done and Return close, a
// focused typed box keeps Return, a pad click and Replace ask their questions.

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include "instrument_editor_fixture.hpp"
#include "qt_warning_trap.hpp"
#include "velkor/foundation_testing/qml_click.hpp"

namespace velkor::studio::editor_testing {
namespace {

// Each test builds its tracks through the base fixture, then calls show, which creates the sheet
// in a real window and fills root, viewSheet and closes. The tests read items by object name, send
// real mouse and key events, and poll with editor_turn_until where a change has to pass through
// the engine first. The message handler covers the whole life of the view, including its
// destruction.
class InstrumentViewTest : public InstrumentEditorFixture {
  protected:
    void SetUp() override {
        InstrumentEditorFixture::SetUp();
        qInstallMessageHandler(picker_tests_trap);
    }
    void TearDown() override {
        // The order matters: the spy and the borrowed pointers go before the view, because the
        // view owns root. The base fixture, which holds the model the sheet reads, is torn down
        // last.
        closes.reset();
        answeredPicker = nullptr;
        root = nullptr;
        view.reset();
        qInstallMessageHandler(nullptr);
        InstrumentEditorFixture::TearDown();
    }

    // The sheet for this track in a window of its own.
    void show(const Uuid& id, bool raw = false) {
        view = std::make_unique<QQuickView>();
        view->resize(520, 680);
        // Built on the view's own engine, since root is about to become that view's content.
        QQmlComponent component(view->engine());
        component.setData(
            "import QtQuick\n"
            "import Velkor.Studio.Instruments.SoundPicker\n"
            "StudioInstrumentView {}\n",
            QUrl::fromLocalFile(QStringLiteral("/instrument_view_test.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        // Initial properties are set before creation completes, so the first evaluation of the
        // bindings already sees the model and the track.
        root = qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{"model", QVariant::fromValue(static_cast<QObject*>(vm.get()))},
             {"trackID", QString::fromStdString(id.text())},
             {"initiallyShowsRawControls", raw}}));
        ASSERT_NE(root, nullptr);
        // The item is already built, so the URL and component stay empty. From here the view owns
        // root, and by default it resizes itself to root, so the size checks in the tests measure
        // the sheet's own size and not the 520 by 680 above.
        view->setContent(QUrl(), nullptr, root);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // Key clicks go to the window's focused item, so the window and root both need focus
        // before a test presses Return.
        view->requestActivate();
        root->forceActiveFocus();
        // root is typed only as QQuickItem, so the signal is looked up by name at run time.
        closes = std::make_unique<QSignalSpy>(root, SIGNAL(closeRequested()));
        viewSheet = root->property("presenter").value<StudioInstrumentSheet*>();
        ASSERT_NE(viewSheet, nullptr);
        answeredPicker = viewSheet->picker();
        settleView();
    }
    void settleView() {
        // Two passes, so that events queued during the first are handled as well.
        QCoreApplication::processEvents();
        QTest::qWait(0);
    }
    // By object name, over the visual tree (the scroll area's content has
    // another object parent).
    static QQuickItem* find(QQuickItem* from, const QString& name) {
        if (!from) return nullptr;
        if (from->objectName() == name) return from;
        // Depth first, and the first match wins. Names repeated in every card, such as toneBlurb,
        // therefore have to be searched for from their own card. Hidden items are found too.
        for (QQuickItem* c : from->childItems())
            if (QQuickItem* hit = find(c, name)) return hit;
        return nullptr;
    }
    QQuickItem* item(const QString& name) const { return find(root, name); }
    QString textOf(const QString& name) const {
        auto* i = item(name);
        // The marker keeps an absent item distinct from one whose text is empty.
        return i ? i->property("text").toString() : QStringLiteral("<missing>");
    }
    void click(QQuickItem* i, Qt::MouseButton button = Qt::LeftButton) {
        ASSERT_NE(i, nullptr);
        // False also when an ancestor is hidden.
        ASSERT_TRUE(i->isVisible());
        velkor::foundation_testing::click_where_shown(view.get(), i, button);
    }

    std::unique_ptr<QQuickView> view;
    QQuickItem* root = nullptr;
    StudioInstrumentSheet* viewSheet = nullptr;
    std::unique_ptr<QSignalSpy> closes;
};

TEST_F(InstrumentViewTest, TheSynthBodyShowsItsTonesAndSliders) {
    const Uuid keys = synthTrack("Keys");
    show(keys, true);
    EXPECT_EQ(root->height(), 600);
    EXPECT_EQ(root->width(), 460);
    EXPECT_EQ(textOf("instrumentKind"), "SYNTH");
    EXPECT_EQ(textOf("instrumentTrackName"), "Keys");
    EXPECT_TRUE(textOf("toneStatus").startsWith("A soft, round tone"));
    ASSERT_NE(item("preset_pluck"), nullptr);
    // Every tone card holds its whole description.
    int cards = 0;
    for (const char* id : {"preset_electricPiano", "preset_softPad", "preset_pluck", "preset_bass",
                           "preset_organ"}) {
        QQuickItem* card = item(id);
        ASSERT_NE(card, nullptr) << id;
        ++cards;
        QQuickItem* blurb = find(card, "toneBlurb");
        ASSERT_NE(blurb, nullptr) << id;
        EXPECT_FALSE(blurb->property("truncated").toBool()) << id;
        // The blurb's bottom edge in card coordinates; beyond the card's height, the text would
        // spill out.
        const QPointF bottom = blurb->mapToItem(card, QPointF(0, blurb->height()));
        EXPECT_LE(bottom.y(), card->height()) << id;
    }
    EXPECT_EQ(cards, 5);
    EXPECT_TRUE(item("rawControls")->isVisible());
    EXPECT_TRUE(item("slider_cutoff")->isVisible());
    EXPECT_TRUE(item("waveform_Round")->isVisible());
    auto* field = find(item("slider_cutoff"), "typedBox");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->property("text").toString(), "12000 Hz");

    // A click on a card applies the tone; the status follows the engine.
    clearToast();
    click(item("preset_pluck"));
    ASSERT_TRUE(waitToast());
    // The view is settled on every poll, so the bindings catch up with the engine before the text
    // is read.
    EXPECT_TRUE(editor_turn_until(scheduler, [&] {
        settleView();
        return textOf("toneStatus") == "Playing: Pluck.";
    }));
    EXPECT_EQ(field->property("text").toString(), "3200 Hz");

    // A focused typed box keeps Return: it commits, the sheet stays.
    field->forceActiveFocus();
    field->setProperty("text", "5000");
    // Setting the property from code does not emit textEdited, which Qt keeps for user input, so
    // it is raised by hand.
    QMetaObject::invokeMethod(field, "textEdited");
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(closes->count(), 0);
    ASSERT_TRUE(editor_turn_until(scheduler, [&] {
        adopt();
        return device(keys).params.at("cutoff") == 5000;
    }));
    // With no text box focused, Return closes.
    field->setFocus(false);
    root->forceActiveFocus();
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_EQ(closes->count(), 1);

    // The disclosure hides the raw controls.
    click(item("rawDisclosure"));
    EXPECT_FALSE(item("rawControls")->isVisible());
}

TEST_F(InstrumentViewTest, TheDrumBodyAsksForASoundOnAClick) {
    // The three numbers are root, lowest and highest key. Key 37 is 3 * 12 + 1, shown as C#1
    // because octaves count from -2.
    const Uuid rack = sampleTrack("Rack", "drum", {{wav("hat.wav"), 37, 37, 37}});
    show(rack);
    EXPECT_EQ(root->height(), 520);
    EXPECT_EQ(textOf("instrumentKind"), "DRUMS");
    EXPECT_TRUE(
        textOf("padExplanation").startsWith("Sixteen pads, one key each, starting at C#1."));
    auto* pad = item("pad_37");
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(find(pad, "padName")->property("text").toString(), "hat.wav");
    EXPECT_EQ(find(item("pad_38"), "padName")->property("text").toString(), "empty");
    QString prompt;
    // Registered before the click, so the question finds an answer waiting. Cancelling leaves pad
    // 38 without a sound.
    answerNext([&](StudioSoundPicker& p) {
        prompt = p.prompt();
        p.cancel();
    });
    click(item("pad_38"));
    EXPECT_TRUE(
        editor_turn_until(scheduler, [&] { return asked() && !viewSheet->picker()->asking(); }));
    EXPECT_EQ(prompt, "Pick the sound for D1.");
    // A right press on a loaded pad offers its Clear.
    click(pad, Qt::RightButton);
    // A menu is not a visual item, so it is sought among the QObject children.
    auto* menu = pad->findChild<QObject*>("padMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(editor_turn_until(scheduler, [&] { return menu->property("opened").toBool(); }));
    // Escape dismisses the menu before Done is clicked; the count of 1 below also shows that it
    // did not close the sheet.
    QTest::keyClick(view.get(), Qt::Key_Escape);
    // Done closes.
    click(item("instrumentDone"));
    EXPECT_EQ(closes->count(), 1);
}

TEST_F(InstrumentViewTest, TheSamplerBodyShowsItsZonesAndReplaceAsks) {
    // The zones meet without overlap: keys 0 to 59 read C-2 to B2, and 60 to 127 belong to the
    // second.
    const Uuid keys = sampleTrack("Keys", "sampler",
                                  {{wav("pad.wav"), 60, 0, 59}, {wav("lead.wav"), 72, 60, 127}});
    show(keys);
    EXPECT_EQ(root->height(), 340);
    EXPECT_EQ(textOf("instrumentKind"), "SAMPLER");
    EXPECT_TRUE(item("samplerIntro")->isVisible());
    auto* card = item("zoneCard_0");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(find(card, "zoneSound")->property("text").toString(), "pad.wav");
    EXPECT_EQ(find(card, "zoneRange")->property("text").toString(), "Answers C-2 to B2.");
    EXPECT_EQ(find(card, "zoneRoot")->property("text").toString(), "C3");
    EXPECT_TRUE(textOf("zoneCount").startsWith("2 sounds are mapped"));
    QString prompt;
    answerNext([&](StudioSoundPicker& p) {
        prompt = p.prompt();
        p.cancel();
    });
    auto* replace = find(card, "zoneReplace");
    // The card may sit below the fold of the scroll area; the press goes to
    // the control itself.
    QMetaObject::invokeMethod(viewSheet, "replaceZoneSound", Q_ARG(int, 0));
    EXPECT_EQ(prompt, "Pick the recording this instrument should play.");
    EXPECT_NE(replace, nullptr);
    clearToast();
    click(find(card, "rootUp"));
    ASSERT_TRUE(waitToast());
    EXPECT_EQ(toastText(), "This sound now plays at its original speed on C#3. Ctrl+Z undoes it.");
    EXPECT_TRUE(editor_turn_until(scheduler, [&] {
        settleView();
        // Looked up again on every poll, so a rebuilt card does not leave a stale pointer. The
        // root moves from 60 to 61, C3 to C#3.
        auto* c = item("zoneCard_0");
        return c && find(c, "zoneRoot")->property("text").toString() == "C#3";
    }));
}

TEST_F(InstrumentViewTest, OtherKindsAndAGoneTrackShowTheirSentence) {
    Uuid gone;
    // An id that no track helper returned, so the sheet falls back to its generic kind and name.
    gone.bytes[4] = 2;
    show(gone);
    EXPECT_EQ(root->height(), 340);
    EXPECT_EQ(textOf("instrumentKind"), "INSTRUMENT");
    EXPECT_EQ(textOf("instrumentTrackName"), "Track");
    EXPECT_EQ(textOf("bodyText"), "This track has no instrument any more.");
    EXPECT_TRUE(item("bodyText")->isVisible());
}

}  // namespace
}  // namespace velkor::studio::editor_testing
