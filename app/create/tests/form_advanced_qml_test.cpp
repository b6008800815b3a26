// The form's lyrics, CFG guidance and Advanced Parameters offscreen over the
// real parameter model, every QML warning a failure: the disclosure flags,
// the pickers with stored values no option carries, the number fields typed
// in two locales, the text editors, and every control driven once with the
// repetition penalty left alone.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QEvent>
#include <QDir>
#include <QTemporaryDir>
#include <QUrl>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "qml_view_support.hpp"
#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/create/music_parameters_model.hpp"
#include "velkor/create/parameter_form_presenter.hpp"
#include "velkor/generation/models/model_availability.hpp"
#include "velkor/theme/studio_palette.hpp"

using namespace velkor;
using namespace velkor::create;

namespace {

// Shows the form in a real window over one model and lets tests reach its items by object name. A
// test calls show() first, since the helpers look inside the window. The helpers that act use
// ASSERT, which leaves only the helper: the test goes on after the failure is recorded.
class AdvancedFormQml : public ::testing::Test {
  protected:
    void SetUp() override { previous = qInstallMessageHandler(create_view_warning_trap); }
    // The window goes while the warning trap is still installed, so warnings raised during
    // destruction are caught too. The default locale is shared by the whole process and must be
    // put back for the tests that follow.
    void TearDown() override {
        window.reset();
        // No event loop runs at this point, so objects marked with deleteLater would linger past
        // the trap unless their deletion is delivered here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qInstallMessageHandler(previous);
        QLocale::setDefault(QLocale::system());
    }

    // Builds a new window around the form and returns the form's presenter, or null if the window
    // or the form could not be made. The height of 3200 leaves room for the expanded section,
    // since a click needs its target inside the window.
    ParameterFormPresenter* show(int width = 1232) {
        QQmlComponent c(&engine);
        c.setData(QStringLiteral(
                      "import QtQuick\nimport QtQuick.Controls\nimport Velkor.Create\n"
                      "ApplicationWindow {\n id: win; width: %1; height: 3200; visible: true\n"
                      " required property MusicParametersModel model\n"
                      " ParameterControlsView { objectName: \"form\"; width: win.width\n"
                      "  parameters: win.model; isEnhancingCaption: false; availableWidth: win.width\n"
                      "  llmSettings: null; modelAvailability: null; library: null }\n}\n")
                      .arg(width)
                      .toUtf8(),
                  QUrl::fromLocalFile(QDir::tempPath() + "/create_advanced_form_test.qml"));
        EXPECT_TRUE(c.isReady()) << c.errorString().toStdString();
        // The model is a required property of the root, so it has to be given at creation; setting
        // it afterwards would be too late and creation would fail.
        QObject* made =
            c.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(&model)}});
        // This also destroys the window of an earlier call. A root that is not a window becomes
        // null here and is reported on the next line.
        window.reset(qobject_cast<QQuickWindow*>(made));
        EXPECT_TRUE(window) << c.errorString().toStdString();
        if (!window) return nullptr;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QQuickItem* form = item("form");
        return form ? form->property("p").value<ParameterFormPresenter*>() : nullptr;
    }

    QQuickItem* item(const char* name) const {
        return create_view_item(window->contentItem(), QString::fromLatin1(name));
    }
    // Waits until layout has placed the item, then clicks its centre in scene coordinates. A
    // centre below the window's edge is reported by name, because such a click would otherwise
    // just miss without a word.
    void click(const char* name) {
        QQuickItem* i = item(name);
        ASSERT_NE(i, nullptr) << name;
        ASSERT_TRUE(velkor::foundation_testing::wait_until_placed(window.get(), i)) << name;
        const QPointF centre = i->mapToScene(QPointF(i->width() / 2, i->height() / 2));
        ASSERT_LT(centre.y(), window->height()) << name << " lies below the window";
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
    }
    // Until the window has drawn a frame with no layout left pending: items
    // made by a Loader are placed at the next polish.
    void settle() {
        // The spy is connected before the update is asked for, so the frame that answers it cannot
        // slip by uncounted.
        QSignalSpy drawn(window.get(), &QQuickWindow::frameSwapped);
        window->update();
        QTRY_VERIFY(drawn.count() > 0);
    }
    // Types into a field and presses Return.
    void enter(const char* name, const QString& text) {
        QQuickItem* f = item(name);
        ASSERT_NE(f, nullptr) << name;
        // Key events go to the item with active focus, so focus comes first. The old text is then
        // cleared, or the typed characters would be added to it.
        f->forceActiveFocus();
        f->setProperty("text", QString());
        type(text);
        QTest::keyClick(window.get(), Qt::Key_Return);
    }
    // Sends one key press for each character to whatever has focus. Characters pass through
    // Latin-1, so text outside it cannot be typed with this.
    void type(const QString& text) {
        for (QChar ch : text)
            QTest::keyClick(window.get(), char(ch.toLatin1()));
    }
    // The item is used without a null check, so callers must know that it has been made, for
    // instance by waiting for it after an expand.
    QString text(const char* name) const { return item(name)->property("text").toString(); }
    // Made and shown: an item of a collapsed section is hidden, made or not.
    bool shown(const char* name) const {
        // isVisible takes the ancestors into account: an item whose own flag is true still counts
        // as hidden inside a collapsed section.
        QQuickItem* i = item(name);
        return i && i->isVisible();
    }
    // Returns what a screen reader is given as the description. An item without an accessible
    // interface yields a marker text, so the comparison fails readably.
    QString spoken(const char* name) const {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(item(name));
        return a ? a->text(QAccessible::Description) : QString("<no accessible>");
    }
    // A slider's handle set to a position and its `moved` sent, as a drag does.
    void slide(const char* name, double position) {
        QQuickItem* s = item(name);
        ASSERT_NE(s, nullptr) << name;
        // Setting the value from code does not send `moved`, which a slider reserves for the
        // user's own movement. It has to be sent by hand for the form to take the value.
        s->setProperty("value", position);
        QMetaObject::invokeMethod(s, "moved");
    }
    void pick(const char* name, int index) {
        QQuickItem* c = item(name);
        ASSERT_NE(c, nullptr) << name;
        // Only the signal is sent; the picker's own index is not touched. If the picker shows the
        // new choice afterwards, it got it back from the model.
        QMetaObject::invokeMethod(c, "activated", Q_ARG(int, index));
    }

    // The window is declared after the engine and the model, so it would be destroyed before them
    // even if TearDown had not already dropped it.
    MusicParametersModel model;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QtMessageHandler previous = nullptr;
};

}  // namespace

TEST_F(AdvancedFormQml, SectionStartsCollapsedAndTheFlagsAreIndependent) {
    ParameterFormPresenter* p = show();
    ASSERT_NE(p, nullptr);
    // Three separate flags: the section starts closed while both sub-sections count as open, so
    // the first expand shows all their controls.
    EXPECT_FALSE(p->showAdvanced());
    EXPECT_TRUE(p->showDiffusionControls());
    EXPECT_TRUE(p->showLanguageModelControls());
    for (const char* name : {"lyricsCard", "cfgGuidanceCard", "advancedParametersSection"})
        EXPECT_TRUE(item(name) && item(name)->isVisible()) << name;
    EXPECT_FALSE(shown("timeSignaturePicker"));  // not shown while collapsed
    EXPECT_EQ(text("lyricsEditor"), "");

    click("advancedParametersHeader");
    EXPECT_TRUE(p->showAdvanced());
    // Shown in the frame the click asks for, whether or not the cards were made before it.
    EXPECT_TRUE(shown("shiftField") && shown("topKField") && shown("timeSignaturePicker"));
    click("diffusionControlsHeader");
    EXPECT_FALSE(p->showDiffusionControls());
    EXPECT_FALSE(shown("shiftField"));
    EXPECT_TRUE(shown("topKField"));
    // Collapsing and expanding the outer section must not reset the inner flags: diffusion was
    // closed before and is still closed afterwards.
    click("advancedParametersHeader");
    EXPECT_FALSE(shown("topKField") || shown("timeSignaturePicker"));
    click("advancedParametersHeader");
    EXPECT_TRUE(shown("topKField"));
    EXPECT_FALSE(p->showDiffusionControls());
    EXPECT_FALSE(shown("shiftField"));
    EXPECT_TRUE(p->showLanguageModelControls());
}

// The engine's incubation as the application's window runs it between frames,
// here only when the test says; unset again before the engine goes.
struct HeldIncubation : QQmlIncubationController {
    QQmlEngine& engine;
    // The fixture's plain engine has no controller, and Qt then completes asynchronous items at
    // once. Setting this one holds them back until finish() is called or something forces them.
    explicit HeldIncubation(QQmlEngine& e) : engine(e) { engine.setIncubationController(this); }
    ~HeldIncubation() { engine.setIncubationController(nullptr); }
    // Loops until nothing is left, since one call works for at most 1000 ms and an item just
    // finished may start others.
    void finish() {
        while (incubatingObjectCount() > 0) incubateFor(1000);
    }
};

// With the application's incubation the collapsed section's cards are made
// between frames, not with the form; an expand before they are made makes them
// at once, and one after only shows them. Either way the expand's own turn
// shows every control.
TEST_F(AdvancedFormQml, CollapsedCardsAreMadeBetweenFramesAndShownAtOnceOnExpand) {
    for (bool madeFirst : {false, true}) {
        SCOPED_TRACE(madeFirst ? "made before the expand" : "expanded before they are made");
        // Declared inside the loop so that it outlives this turn's window, which is reset at the
        // end of the body, and is gone well before the engine.
        HeldIncubation incubation(engine);
        ParameterFormPresenter* p = show();
        ASSERT_NE(p, nullptr);
        // Shows that the cards really were held back. Were they made together with the form, both
        // turns of the loop would test the same thing.
        EXPECT_GT(incubation.incubatingObjectCount(), 0);
        EXPECT_EQ(item("timeSignaturePicker"), nullptr);
        if (madeFirst) {
            incubation.finish();
            // Made, and hidden while collapsed.
            for (const char* name : {"timeSignaturePicker", "shiftField", "negativePromptEditor"}) {
                EXPECT_NE(item(name), nullptr) << name;
                EXPECT_FALSE(shown(name)) << name;
            }
        }
        click("advancedParametersHeader");
        for (const char* name : {"timeSignaturePicker", "shiftField", "topKField", "negativePromptEditor"})
            EXPECT_TRUE(shown(name)) << name;
        // The expand leaves nothing half made: whatever was still waiting has been completed in
        // the same turn.
        EXPECT_EQ(incubation.incubatingObjectCount(), 0);
        // Collapsed and expanded again: the same controls, only hidden and shown.
        QQuickItem* shift = item("shiftField");
        click("advancedParametersHeader");
        EXPECT_FALSE(shown("shiftField"));
        click("advancedParametersHeader");
        // The pointer must be the same. A section that rebuilt its controls on each expand would
        // show a field here too, but a new one.
        EXPECT_EQ(item("shiftField"), shift);
        EXPECT_TRUE(shown("shiftField"));
        // The next turn needs a form whose cards have not been made yet, so this window and its
        // pending deletions go now.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A card hidden with its section, or by the task mode, is laid out at the
// width it shows at: the expand or the mode that shows it only places it, and
// its first frame does not lay it out again at another width.
TEST_F(AdvancedFormQml, HiddenCardsAreLaidOutAsTheyWillShow) {
    ParameterFormPresenter* p = show(900);
    ASSERT_NE(p, nullptr);
    // Positions are read only after a frame with the layout finished; before that they could be
    // values that would change anyway.
    settle();
    // Where an item stands in its parent and its size, as "x,y w×h".
    auto place = [this](const char* name) {
        // Position is taken relative to the parent, so a card that moves along with its section
        // compares equal, while a change inside the section shows up.
        QQuickItem* i = item(name);
        return i ? QStringLiteral("%1,%2 %3×%4").arg(i->x()).arg(i->y()).arg(i->width()).arg(i->height())
                       .toStdString()
                 : std::string("none");
    };
    const char* advanced[] = {"timeSignatureCard", "shiftCard", "lmTemperature", "topKCard",
                              "languageModelGrid", "negativePromptCard"};
    std::map<std::string, std::string> collapsed;
    for (const char* name : advanced) {
        ASSERT_NE(item(name), nullptr) << name;
        EXPECT_FALSE(shown(name)) << name;
        // Kept while the section is closed; the same texts are compared after the expand, so any
        // shift or resize of a listed item names that item.
        collapsed[name] = place(name);
    }
    click("advancedParametersHeader");
    ASSERT_TRUE(p->showAdvanced());
    settle();
    for (const char* name : advanced) {
        EXPECT_TRUE(shown(name)) << name;
        EXPECT_EQ(place(name), collapsed[name]) << name;
    }

    const double column = item("form")->property("columnWidth").toDouble();
    ASSERT_GT(column, 0);
    const char* cards[] = {"referenceAudioCard", "coverStrengthCard", "sourceAudioCard",
                           "repaintRangeCard", "extractStemsCard", "legoStemCard"};
    for (const char* mode : {"text2music", "cover", "complete", "repaint", "extract", "lego"}) {
        SCOPED_TRACE(mode);
        model.setGenerationMode(mode);
        settle();
        // All six cards are checked in each mode, hidden ones included. A card that took its width
        // only when shown would fail in the modes that hide it.
        for (const char* card : cards) EXPECT_EQ(item(card)->width(), column) << card;
    }
}

// The section does not clip its contents, so everything it draws must lie
// inside it: each shown item down to those that clip their own, a text by
// the extent of its lines, at a narrow, the application's and a wide window,
// the two sub-sections open and closed.
TEST_F(AdvancedFormQml, TheExpandedSectionDrawsNothingOutsideItself) {
    for (int width : {420, 900, 1232, 1900}) {
        SCOPED_TRACE(width);
        ParameterFormPresenter* p = show(width);
        ASSERT_NE(p, nullptr);
        p->setShowAdvanced(true);
        // The expand may still be creating the cards, so wait for one from the section before its
        // layout is looked at.
        QTRY_VERIFY(item("negativePromptEditor"));
        for (bool open : {true, false}) {
            SCOPED_TRACE(open ? "sub-sections open" : "sub-sections closed");
            p->setShowDiffusionControls(open);
            p->setShowLanguageModelControls(open);
            settle();
            QQuickItem* section = item("advancedParametersSection");
            const QRectF bounds = section->mapRectToScene(QRectF(QPointF(), section->size()));
            std::set<QString> checked;
            // Visits the shown items depth first. It is a std::function and not a plain lambda
            // because it has to call itself.
            std::function<void(QQuickItem*)> walk = [&](QQuickItem* from) {
                for (QQuickItem* child : from->childItems()) {
                    // Something invisible or fully transparent draws nothing, and neither do its
                    // children, so the whole branch is skipped.
                    if (!child->isVisible() || child->opacity() == 0) continue;
                    QSizeF drawn = child->size();
                    if (child->inherits("QQuickText") || child->inherits("QQuickTextEdit") ||
                        child->inherits("QQuickTextInput"))
                        drawn = drawn.expandedTo(QSizeF(child->property("contentWidth").toReal(),
                                                        child->property("contentHeight").toReal()));
                    const QRectF r = child->mapRectToScene(QRectF(QPointF(), drawn));
                    checked.insert(child->objectName());
                    // An empty rectangle draws nothing and would fail `contains`, so it is let
                    // through first.
                    EXPECT_TRUE(r.isEmpty() || bounds.contains(r))
                        << child->metaObject()->className() << " " << child->objectName().toStdString() << " at "
                        << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
                    // Children of a clipping item cannot draw outside it, and the item itself has
                    // just been checked. Contents scrolled out of view would otherwise count as
                    // failures.
                    if (!child->clip()) walk(child);
                }
            };
            walk(section);
            // The walk reached the header, the cards and a sub-section.
            for (const char* name : {"advancedParametersHeader", "timeSignatureCard", "diffusionControlsSection"})
                EXPECT_TRUE(checked.count(QString::fromLatin1(name))) << name;
        }
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(AdvancedFormQml, PickersKeepValuesNoOptionCarries) {
    auto v = model.value();
    // Values a stored session may hold though no option matches: a time signature of "5" and the
    // method "euler". The empty language is the one expected to read as "Auto-detect".
    v.timeSignature = "5", v.vocalLanguage = "", v.inferMethod = "euler";
    model.setValue(v);
    ParameterFormPresenter* p = show();
    ASSERT_NE(p, nullptr);
    p->setShowAdvanced(true);
    QTRY_VERIFY(item("timeSignaturePicker"));
    EXPECT_EQ(item("timeSignaturePicker")->property("currentIndex").toInt(), -1);
    // With nothing selected, the raw stored value is still spoken, so a screen reader user learns
    // what is set.
    EXPECT_EQ(spoken("timeSignaturePicker"), "5");
    EXPECT_EQ(item("vocalLanguagePicker")->property("displayText").toString(), "Auto-detect");
    EXPECT_EQ(spoken("vocalLanguagePicker"), "Auto-detect");
    EXPECT_FALSE(item("inferMethod_ode")->property("checked").toBool());
    EXPECT_FALSE(item("inferMethod_sde")->property("checked").toBool());
    // Showing an unknown value must not write to the model. A picker that fell back to its first
    // option would silently change the parameters.
    EXPECT_EQ(model.value().timeSignature, "5");
    EXPECT_EQ(model.value().inferMethod, "euler");

    model.setVocalLanguage("pt");
    // The same holds for a change that arrives while the form is open: no row is selected and the
    // code itself is spoken.
    EXPECT_EQ(item("vocalLanguagePicker")->property("currentIndex").toInt(), -1);
    EXPECT_EQ(spoken("vocalLanguagePicker"), "pt");
    EXPECT_EQ(model.value().vocalLanguage, "pt");

    // Index 3 stands for the stored value "6", and its row is spoken as "6/8 Compound": what is
    // stored and what is shown are different texts.
    pick("timeSignaturePicker", 3);
    EXPECT_EQ(model.value().timeSignature, "6");
    EXPECT_EQ(spoken("timeSignaturePicker"), "6/8 Compound");
    click("inferMethod_sde");
    EXPECT_EQ(model.value().inferMethod, "sde");
    EXPECT_TRUE(item("inferMethod_sde")->property("checked").toBool());
}

// A click checks a segment or box itself; afterwards the control must still
// follow the model when it changes from elsewhere (a loaded version, a reset).
TEST_F(AdvancedFormQml, ClickedSegmentsAndBoxesStillFollowTheModel) {
    ParameterFormPresenter* p = show();
    ASSERT_NE(p, nullptr);
    p->setShowAdvanced(true);
    QTRY_VERIFY(item("topKField"));
    // For a segment, `elsewhere` picks its neighbour and `back` a third value. For a box,
    // `elsewhere` restores the state before the click and `back` sets the clicked state again, so
    // the box has to follow the model both ways.
    struct Case {
        const char* clicked;
        const char* other;  // the control the later change should check, or null
        std::function<void()> elsewhere;
        std::function<void()> back;
    };
    const Case cases[] = {
        {"inferMethod_sde", "inferMethod_ode", [&] { model.setInferMethod("ode"); },
         [&] { model.setInferMethod("euler"); }},
        {"segment_cover", "segment_repaint", [&] { model.setGenerationMode("repaint"); },
         [&] { model.setGenerationMode("lego"); }},
        {"adgCheckBox", nullptr, [&] { model.setUseAdg(false); }, [&] { model.setUseAdg(true); }},
        {"thinkingCheckBox", nullptr, [&] { model.setThinking(true); },
         [&] { model.setThinking(false); }},
        {"constrainedDecodingCheckBox", nullptr, [&] { model.setConstrainedDecoding(true); },
         [&] { model.setConstrainedDecoding(false); }},
    };
    auto checked = [&](const char* name) { return item(name)->property("checked").toBool(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clicked);
        // The boxes start from different defaults, so the expectation is built on the state found
        // and not on a fixed one.
        const bool before = checked(c.clicked);
        click(c.clicked);
        if (c.other) {
            EXPECT_TRUE(checked(c.clicked));
            c.elsewhere();
            EXPECT_FALSE(checked(c.clicked));
            EXPECT_TRUE(checked(c.other));
            c.back();  // a third value: neither of the two checked
            EXPECT_FALSE(checked(c.clicked));
            EXPECT_FALSE(checked(c.other));
        } else {
            EXPECT_EQ(checked(c.clicked), !before);
            c.elsewhere();
            // Taking adgCheckBox: it starts unchecked, the click checks it, the model's false
            // unchecks it and the model's true checks it again. If the click had cut the box loose
            // from the model, it would stay checked here.
            EXPECT_EQ(checked(c.clicked), before);
            c.back();
            EXPECT_EQ(checked(c.clicked), !before);
        }
    }
}

TEST_F(AdvancedFormQml, NumberFieldsTypedUnderADecimalComma) {
    // Set before the form is made, so the fields are formatted with a decimal comma from the
    // start.
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    auto v = model.value();
    v.cfgIntervalStart = 0.5, v.cfgIntervalEnd = 0.6, v.shift = -4;
    model.setValue(v);
    ParameterFormPresenter* p = show();
    ASSERT_NE(p, nullptr);
    p->setShowAdvanced(true);
    QTRY_VERIFY(item("shiftField"));
    EXPECT_EQ(text("cfgIntervalStartField"), "0,5");
    EXPECT_EQ(text("shiftField"), "-4");  // stored outside the limits: shown as stored
    EXPECT_EQ(text("topKField"), "0");

    // What is typed, what is then stored, and what the field shows again.
    struct Entry {
        const char* field;
        const char* typed;
        double (*stored)(const generation::params::MusicParameters&);
        double value;
        const char* shown;
    };
    auto shift = [](const generation::params::MusicParameters& v) { return v.shift; };
    auto start = [](const generation::params::MusicParameters& v) { return v.cfgIntervalStart; };
    auto end = [](const generation::params::MusicParameters& v) { return v.cfgIntervalEnd; };
    auto topK = [](const generation::params::MusicParameters& v) { return double(v.lmTopK); };
    // The entries run in order on the same form and build on one another. "abc" and "inf" must
    // leave the 12.5 of the first entry in place, and the end of 0.2 is raised to 0.5 because the
    // start is still 0.5 at that point.
    const Entry entries[] = {
        {"shiftField", "12,5", shift, 12.5, "12,5"},
        {"shiftField", "abc", shift, 12.5, "12,5"},
        {"shiftField", "inf", shift, 12.5, "12,5"},
        {"cfgIntervalEndField", "0,2", end, 0.5, "0,5"},  // not below the start
        {"cfgIntervalStartField", "-1", start, 0, "0"},
        {"topKField", "-5", topK, 0, "0"},
        {"topKField", "40", topK, 40, "40"},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(std::string(e.field) + " " + e.typed);
        enter(e.field, QString::fromLatin1(e.typed));
        EXPECT_EQ(e.stored(model.value()), e.value);
        // The field must show the stored value again after a refused or corrected entry, and not
        // keep what was typed.
        EXPECT_EQ(text(e.field), e.shown);
    }

    // The system's locale changes while the form is open: the fields follow it.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    // Changing the default locale does not notify anyone by itself, so the event the system would
    // send is delivered to the application by hand.
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
    EXPECT_EQ(text("shiftField"), "12.5");
    EXPECT_EQ(text("cfgIntervalEndField"), "0.5");
    // Typing follows the new locale as well as display: the point is now the decimal sign.
    enter("shiftField", "0.25");
    EXPECT_EQ(model.value().shift, 0.25);
    EXPECT_EQ(text("shiftField"), "0.25");
}

TEST_F(AdvancedFormQml, TextEditorsStoreExactlyWhatIsTyped) {
    ParameterFormPresenter* p = show();
    ASSERT_NE(p, nullptr);
    QQuickItem* lyrics = item("lyricsEditor");
    ASSERT_NE(lyrics, nullptr);
    lyrics->forceActiveFocus();
    // The two spaces at the end of "line one  " and the blank line are there on purpose: nothing
    // may be trimmed or joined on the way to the model.
    type("[Verse]");
    QTest::keyClick(window.get(), Qt::Key_Return);
    type("line one  ");
    QTest::keyClick(window.get(), Qt::Key_Return);
    QTest::keyClick(window.get(), Qt::Key_Return);
    type("[Chorus]");
    EXPECT_EQ(model.value().lyrics, "[Verse]\nline one  \n\n[Chorus]");

    // 200 lines stay whole and scroll inside a box of its preferred height.
    QStringList lines;
    for (int i = 1; i <= 200; ++i)
        lines << QStringLiteral("line %1").arg(i);
    model.setLyrics(lines.join('\n'));
    EXPECT_EQ(text("lyricsEditor"), lines.join('\n'));
    QQuickItem* scroll = item("lyricsScroll");
    // The height settles with the next layout, hence the retry. Content of more than 1000 in a box
    // of 200 shows that the text scrolls and does not stretch the form.
    QTRY_COMPARE(scroll->height(), 200.0);
    EXPECT_GT(scroll->property("contentHeight").toDouble(), 1000.0);

    p->setShowAdvanced(true);
    QTRY_VERIFY(item("negativePromptEditor"));
    QQuickItem* negative = item("negativePromptEditor");
    // The default negative prompt appears as ordinary editable text, not as a placeholder, so it
    // can be selected and deleted.
    EXPECT_EQ(negative->property("text").toString(), "NO USER INPUT");
    EXPECT_GE(negative->height(), 90.0);
    negative->forceActiveFocus();
    QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window.get(), Qt::Key_Delete);
    // An emptied prompt is stored as empty; the default does not come back in its place.
    EXPECT_EQ(model.value().lmNegativePrompt, "");
    EXPECT_EQ(negative->property("text").toString(), "");
    // The caption's code words show without their backticks.
    EXPECT_EQ(item("negativePromptCaption")->property("textFormat").toInt(), int(Qt::MarkdownText));
}

TEST_F(AdvancedFormQml, SlidersShowStoredValuesAndSnapWhenMoved) {
    auto v = model.value();
    // Loaded values are shown as stored, with one decimal for guidance and temperature and two for
    // top-p. Nothing here has moved a slider yet, so the model must still hold 25.
    v.guidanceScale = 25, v.lmTemperature = 3.0, v.lmCfgScale = 12, v.lmTopP = 1.5;
    v.lmRepetitionPenalty = 1.37;
    model.setValue(v);
    ParameterFormPresenter* p = show();
    ASSERT_NE(p, nullptr);
    p->setShowAdvanced(true);
    QTRY_VERIFY(item("lmTopPSlider"));
    EXPECT_EQ(text("cfgGuidanceReadout"), "25.0");
    EXPECT_EQ(spoken("cfgGuidanceSlider"), "25.0");
    EXPECT_EQ(text("lmTemperatureReadout"), "3.0");
    EXPECT_EQ(text("lmTopPReadout"), "1.50");
    EXPECT_EQ(model.value().guidanceScale, 25);

    slide("cfgGuidanceSlider", 20.0);
    EXPECT_EQ(model.value().guidanceScale, 20.0);
    slide("cfgGuidanceSlider", 1.0);
    EXPECT_EQ(model.value().guidanceScale, 1.0);
    // 4.6 is stored as 4.5, the nearest half step. The readout follows the stored value and not
    // the position of the handle.
    slide("cfgGuidanceSlider", 4.6);
    EXPECT_EQ(model.value().guidanceScale, 4.5);
    EXPECT_EQ(text("cfgGuidanceReadout"), "4.5");
    // This is what 3 times 0.1 gives in binary floating point. The comparison is exact, so the
    // snapped value must be the plain 0.3, without the error in its last digit.
    slide("lmTemperatureSlider", 0.30000000000000004);
    EXPECT_EQ(model.value().lmTemperature, 0.3);
    slide("lmGuidanceSlider", 10.0);
    EXPECT_EQ(model.value().lmCfgScale, 10.0);
    slide("lmTopPSlider", 0.9);
    EXPECT_EQ(model.value().lmTopP, 0.9);
    EXPECT_EQ(text("lmTopPReadout"), "0.90");

    // Every other control once: the repetition penalty has none and stays.
    click("adgCheckBox");
    click("thinkingCheckBox");
    click("constrainedDecodingCheckBox");
    pick("vocalLanguagePicker", 1);
    click("inferMethod_sde");
    enter("shiftField", "2");
    enter("cfgIntervalStartField", "0.2");
    enter("cfgIntervalEndField", "0.8");
    enter("topKField", "7");
    const auto& after = model.value();
    EXPECT_TRUE(after.useAdg);
    EXPECT_FALSE(after.thinking);
    EXPECT_FALSE(after.constrainedDecoding);
    EXPECT_EQ(after.vocalLanguage, "en");
    EXPECT_EQ(after.shift, 2);
    EXPECT_EQ(after.cfgIntervalStart, 0.2);
    EXPECT_EQ(after.cfgIntervalEnd, 0.8);
    EXPECT_EQ(after.lmTopK, 7);
    // 1.37 was put into the model before the form was shown, so it would expose a form that rounds
    // it or writes back a default.
    EXPECT_EQ(after.lmRepetitionPenalty, 1.37);
}

namespace {

// The model selection grid over real settings and a real availability store
// whose engine folder holds the turbo DiT and the 1.7B language model.
class ModelChoiceQml : public AdvancedFormQml {
  protected:
    QTemporaryDir tmp;
    // Must come before the availability store, which takes its address. These members are
    // destroyed before the base class's window would be, so the window that uses them has to be
    // dropped in TearDown.
    ai_settings::LLMProviderSettings settings;
    generation::models::ModelAvailabilityManager availability{{&settings, nullptr}};
    ParameterFormPresenter* showWithStores() {
        // Empty folders with the right names are enough for the two models to count as available;
        // no model files are needed.
        QDir().mkpath(tmp.path() + "/checkpoints/acestep-v15-turbo");
        QDir().mkpath(tmp.path() + "/checkpoints/acestep-5Hz-lm-1.7B");
        settings.setGenerationMode(ai_settings::GenerationMode::localOnly);
        settings.setAceStepPath(tmp.path());
        ParameterFormPresenter* p = show();
        if (p) {
            // show() creates the form with null for both stores, so they are handed to the
            // presenter afterwards. The form has to take them up while it is already on screen.
            p->setSettings(&settings);
            p->setModelAvailability(&availability);
        }
        return p;
    }
    // Opens a picker's popup and waits for its rows.
    void open(const char* picker, const char* row) {
        QObject* popup = item(picker)->property("popup").value<QObject*>();
        ASSERT_NE(popup, nullptr);
        QMetaObject::invokeMethod(popup, "open");
        // Rows are looked up only once the popup shows them. The settle after it waits for their
        // placement, so that a following click hits the right one.
        QTRY_VERIFY(item(row) && item(row)->isVisible());
        settle();
    }
    // A property that does not exist also reads as an empty text, so an expected "" says that
    // there is no note but not that the property is there.
    QString rowValue(const char* row, const char* what) const {
        return item(row)->property(what).toString();
    }
};

}  // namespace

TEST_F(ModelChoiceQml, PickersShowTheirRowsAndTheStepsFollowTheModel) {
    auto v = model.value();
    // The turbo slider ends at 16, but the 30 is shown, spoken and kept. Opening the form must not
    // cut a stored number down to the slider's range.
    v.model = "acestep-v15-turbo", v.numInferenceSteps = 30;  // outside the turbo range
    model.setValue(v);
    ParameterFormPresenter* p = showWithStores();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(text("inferenceStepsReadout"), "30");
    EXPECT_EQ(spoken("inferenceStepsSlider"), "30 steps");
    EXPECT_EQ(item("inferenceStepsSlider")->property("to").toDouble(), 16.0);
    EXPECT_EQ(model.value().numInferenceSteps, 30);
    EXPECT_EQ(item("ditModelPicker")->property("currentIndex").toInt(), 0);
    EXPECT_EQ(text("ditDescription"),
              "Fast generation with 8 inference steps. Best for rapid iteration.");

    open("ditModelPicker", "ditRow_acestep-v15-sft");
    EXPECT_EQ(rowValue("ditRow_acestep-v15-turbo", "availability"), "available");
    EXPECT_EQ(rowValue("ditRow_acestep-v15-turbo", "detail"), "");
    EXPECT_EQ(rowValue("ditRow_acestep-v15-sft", "availability"), "unavailable");
    EXPECT_EQ(rowValue("ditRow_acestep-v15-sft", "detail"), "(Not Downloaded)");
    // Not each known model gets a row: this one is neither listed as available nor as unavailable.
    EXPECT_EQ(item("ditRow_acestep-v15-turbo-rl"), nullptr);
    click("ditRow_acestep-v15-sft");  // unavailable, still chosen
    EXPECT_EQ(model.value().model, "acestep-v15-sft");
    // Choosing the model also replaces the steps: 30 becomes 50, and the slider's range moves to
    // 16 to 100 along with it.
    EXPECT_EQ(model.value().numInferenceSteps, 50);
    EXPECT_EQ(item("inferenceStepsSlider")->property("from").toDouble(), 16.0);
    EXPECT_EQ(item("inferenceStepsSlider")->property("to").toDouble(), 100.0);
    EXPECT_EQ(text("inferenceStepsReadout"), "50");

    slide("inferenceStepsSlider", 41.7);
    // The position is cut to a whole number, not rounded: 41.7 gives 41, where rounding would give
    // 42.
    EXPECT_EQ(model.value().numInferenceSteps, 41);

    open("lmModelPicker", "lmRow_acestep-5Hz-lm-4B");
    EXPECT_EQ(rowValue("lmRow_acestep-5Hz-lm-1.7B", "detail"), "needs 24 GB");
    EXPECT_EQ(rowValue("lmRow_acestep-5Hz-lm-1.7B", "availability"), "available");
    // Both notes share one text: the memory need comes first and the download state is added only
    // when the model is unavailable.
    EXPECT_EQ(rowValue("lmRow_acestep-5Hz-lm-4B", "detail"), "needs 32 GB \u2022 Not Downloaded");
    EXPECT_EQ(rowValue("lmRow_acestep-5Hz-lm-4B", "availability"), "unavailable");
    click("lmRow_acestep-5Hz-lm-4B");
    EXPECT_EQ(model.value().lmModel, "acestep-5Hz-lm-4B");
    QTRY_COMPARE(item("lmModelPicker")->property("currentIndex").toInt(), 2);

    // Ids no row carries: nothing chosen, no description, the values kept.
    model.setModel("community-dit-7");
    model.setLmModel("acestep-5Hz-lm-9B");
    EXPECT_EQ(item("ditModelPicker")->property("currentIndex").toInt(), -1);
    EXPECT_EQ(item("ditModelPicker")->property("displayText").toString(), "");
    EXPECT_EQ(text("ditDescription"), "");
    EXPECT_EQ(item("lmModelPicker")->property("currentIndex").toInt(), -1);
    EXPECT_EQ(text("lmDescription"), "");
    EXPECT_EQ(model.value().model, "community-dit-7");
    // An unknown model leaves the steps at the 41 set by the slider, unlike the choice of a known
    // row above, which replaced them.
    EXPECT_EQ(model.value().numInferenceSteps, 41);
}

// The form in every task mode with both model pickers opened and closed,
// every QML warning a failure.
TEST_F(ModelChoiceQml, EveryModeWithBothPickersOpen) {
    ParameterFormPresenter* p = showWithStores();
    ASSERT_NE(p, nullptr);
    // The modes come from the enumeration itself, so one added later is covered without a change
    // here.
    for (const auto mode :
         generation::params::allCases<generation::params::StudioGenerationMode>()) {
        SCOPED_TRACE(generation::params::rawValue(mode));
        model.setGenerationMode(QString::fromUtf8(generation::params::rawValue(mode)));
        for (const auto& [picker, row] : {std::pair{"ditModelPicker", "ditRow_acestep-v15-xl-turbo"},
                                          std::pair{"lmModelPicker", "lmRow_acestep-5Hz-lm-4B"}}) {
            open(picker, row);
            QObject* popup = item(picker)->property("popup").value<QObject*>();
            QMetaObject::invokeMethod(popup, "close");
            // Closing may take several frames. Waiting for it keeps the first popup from lying
            // over the second picker or the next mode.
            QTRY_VERIFY(!popup->property("visible").toBool());
        }
    }
}

// Each mode's cards in the form's slot, driven through their controls.
TEST_F(AdvancedFormQml, TaskModeCardsFollowTheModeAndWriteTheirFields) {
    ParameterFormPresenter* p = show(900);
    ASSERT_NE(p, nullptr);
    const char* cards[] = {"referenceAudioCard", "coverStrengthCard", "sourceAudioCard",
                           "repaintRangeCard", "extractStemsCard", "legoStemCard"};
    // Each mode is listed with exactly the cards it shows; the loop checks the others as hidden.
    // An empty set also means that the whole slot is hidden, as for text2music.
    const std::pair<const char*, std::set<std::string>> modes[] = {
        {"text2music", {}},
        {"cover", {"referenceAudioCard", "coverStrengthCard"}},
        {"complete", {"sourceAudioCard"}},
        {"repaint", {"sourceAudioCard", "repaintRangeCard"}},
        {"extract", {"sourceAudioCard", "extractStemsCard"}},
        {"lego", {"sourceAudioCard", "legoStemCard"}},
        {"auto_complete", {"sourceAudioCard"}},
    };
    for (const auto& [mode, shown] : modes) {
        SCOPED_TRACE(mode);
        model.setGenerationMode(mode);
        EXPECT_EQ(item("taskModeControls")->isVisible(), !shown.empty());
        for (const char* card : cards)
            EXPECT_EQ(item(card)->isVisible(), shown.count(card) == 1) << card;
    }

    // The file row: Browse asks the one picker for the source; a long name elides in the middle.
    model.setGenerationMode("repaint");
    EXPECT_EQ(text("sourceFileName"), "No file selected");
    EXPECT_FALSE(item("sourceClearButton")->isVisible());
    click("sourceBrowseButton");
    EXPECT_TRUE(p->audioFilePicker()->presented());
    const QString name = QStringLiteral("a very long file name of a rehearsal mix, take three.wav");
    // Answers the request as the file dialog would, without opening one. The row must show the
    // name alone, without the folder "/music/".
    p->audioFilePicker()->accept(QUrl::fromLocalFile("/music/" + name));
    EXPECT_EQ(text("sourceFileName"), name);
    EXPECT_EQ(item("sourceFileName")->property("elide").toInt(), int(Qt::ElideMiddle));
    // Whether a text is elided is known only after it has been laid out, so this is waited for.
    QTRY_VERIFY(item("sourceFileName")->property("truncated").toBool());
    QTRY_VERIFY(item("sourceClearButton")->isVisible());
    click("sourceClearButton");
    EXPECT_EQ(model.value().sourceAudioPath, "");
    QTRY_VERIFY(!item("sourceClearButton")->isVisible());

    // The repaint range: the end exists only while it is 0 or more.
    model.setDuration(60);
    // With no end stored, the range runs to the end of the piece: the toggle is on and there is no
    // end slider.
    EXPECT_TRUE(item("repaintToEndToggle")->property("checked").toBool());
    EXPECT_FALSE(item("repaintEndSlider")->isVisible());
    slide("repaintStartSlider", 50);
    click("repaintToEndToggle");
    // With a piece of 60 seconds and the start at 50, turning the toggle off stores an end of 60.
    // That is also the top of the slider that now appears.
    EXPECT_EQ(model.value().repaintEnd, 60);
    QTRY_VERIFY(item("repaintEndSlider")->isVisible());
    EXPECT_EQ(item("repaintEndSlider")->property("to").toDouble(), 60.0);

    // Stems in the list's order; a preset replaces what was typed.
    model.setGenerationMode("extract");
    click("stem_drums");
    click("stem_vocals");
    // Drums was clicked first, yet vocals is stored first, so the order of the clicks does not
    // reach the model.
    EXPECT_EQ(model.value().extractStems, (std::vector<std::string>{"vocals", "drums"}));
    EXPECT_TRUE(item("stem_vocals")->property("checked").toBool());
    model.setGenerationMode("lego");
    item("legoInstructionField")->forceActiveFocus();
    type("my sax");
    EXPECT_EQ(model.value().legoInstruction, "my sax");
    click("preset_keys");
    EXPECT_EQ(model.value().legoInstruction, "keys");
    // The field has been typed into and must still take up the model's new value, not keep "my
    // sax".
    EXPECT_EQ(text("legoInstructionField"), "keys");

    // Cover strength in 5-point steps.
    model.setGenerationMode("cover");
    slide("coverStrengthCardSlider", 0.33);
    // 0.33 is 6.6 steps of 0.05, which rounds to 7 and gives 0.35. The readout and the spoken text
    // are made from that snapped value.
    EXPECT_EQ(model.value().coverStrength, 0.35);
    EXPECT_EQ(text("coverStrengthCardReadout"), "35%");
    EXPECT_EQ(spoken("coverStrengthCardSlider"), "35 percent");
}

namespace {

// Under Xvfb: the form's real window, the section expanded.
class LiveAdvancedForm : public AdvancedFormQml {};

// Collects the shown controls by the endings of their object names, parents before children. It
// also looks inside an item that matched, so a control nested in another would be listed as well.
void advanced_controls(QQuickItem* from, std::vector<QQuickItem*>& out) {
    for (QQuickItem* child : from->childItems()) {
        const QString n = child->objectName();
        if (child->isVisible() &&
            (n.endsWith("Field") || n.endsWith("Slider") || n.endsWith("Picker") ||
             n.endsWith("CheckBox") || n.endsWith("Editor") || n.endsWith("Header") ||
             n.startsWith("inferMethod_")))
            out.push_back(child);
        advanced_controls(child, out);
    }
}

}  // namespace

TEST_F(LiveAdvancedForm, ExpandedSectionFitsAt900And1400PointsWide) {
    for (int width : {900, 1400}) {
        SCOPED_TRACE(width);
        ParameterFormPresenter* p = show(width);
        ASSERT_NE(p, nullptr);
        theme::apply_studio_palette(window.get());  // the application's colours
        p->setShowAdvanced(true);
        QTRY_VERIFY(item("negativePromptEditor"));
        // The chevron has turned down before the picture is taken.
        QQuickItem* chevron = item("advancedParametersHeader")->findChild<QQuickItem*>("disclosureChevron");
        ASSERT_NE(chevron, nullptr);
        // The chevron turns with an animation, so its final angle is waited for; a picture taken
        // earlier could catch it halfway.
        QTRY_COMPARE(chevron->rotation(), 90.0);
        settle();
        std::vector<QQuickItem*> controls;
        advanced_controls(item("advancedParametersSection"), controls);
        // A lower bound on the count keeps the checks below from passing on an empty or nearly
        // empty list, for instance after the controls were renamed.
        EXPECT_GE(controls.size(), 15u);
        std::vector<QRectF> rects;
        for (QQuickItem* c : controls) {
            // Scene coordinates put controls from different cards in one system, so that they can
            // be compared with the window's edges and with one another.
            const QRectF r = c->mapRectToScene(QRectF(0, 0, c->width(), c->height()));
            EXPECT_GE(r.left(), 0) << c->objectName().toStdString();
            EXPECT_LE(r.right(), width) << c->objectName().toStdString();
            rects.push_back(r);
        }
        // Each pair is compared once. Rectangles that merely share an edge do not intersect, so
        // controls may touch but not overlap.
        for (std::size_t i = 0; i < rects.size(); ++i)
            for (std::size_t j = i + 1; j < rects.size(); ++j)
                EXPECT_FALSE(rects[i].intersects(rects[j]))
                    << controls[i]->objectName().toStdString() << " under "
                    << controls[j]->objectName().toStdString();
        const QRectF section = item("advancedParametersSection")
                                   ->mapRectToScene(QRectF(QPointF(), item("advancedParametersSection")->size()));
        // The picture is cut to the section and saved beside the test program for a person to look
        // at; the test checks only that saving worked. The width is part of the name, so the
        // second picture does not replace the first.
        const QImage shot = window->grabWindow().copy(section.toAlignedRect());
        EXPECT_TRUE(shot.save(QStringLiteral("%1/advanced-form-%2.png")
                                  .arg(QCoreApplication::applicationDirPath())
                                  .arg(width)));
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
