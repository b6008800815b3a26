// The form's lazy cards, the arrangement strip and the organisation fields
// offscreen, every QML warning a failure: a card below the viewport is not
// made until a scroll brings its cell in, then stays and writes into the
// parameters; the strip's boxes, legend, selection and playhead; the artist
// and album fields over the real library store.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "library_query_rig.hpp"
#include "qml_view_support.hpp"
#include "velkor/ai_settings/llm_provider_settings.hpp"
#include "velkor/create/music_parameters_model.hpp"

using namespace velkor;
using namespace velkor::create;

namespace form_strip_qml_test {

class FormStripQml : public CreateQmlWindowTest {
  protected:
    // A window of the given size holding `body`, with `objects` as its required properties.
    void open(QSize size, const QString& properties, const QString& body,
              const QVariantMap& objects) {
        QQmlComponent c(&engine);
        c.setData(("import QtQuick\nimport QtQuick.Controls\nimport Velkor.Create\n"
                   "ApplicationWindow {\n id: win; visible: true\n width: " +
                   QString::number(size.width()) + "; height: " + QString::number(size.height()) +
                   "\n" + properties + body + "}\n")
                      .toUtf8(),
                  QUrl::fromLocalFile(QDir::tempPath() + "/form_strip_qml_test.qml"));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        window.reset(qobject_cast<QQuickWindow*>(c.createWithInitialProperties(objects)));
        ASSERT_TRUE(window) << c.errorString().toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // The form in a scrolling area of its own.
    void openForm(QSize size, QObject* library) {
        open(size,
             " required property QtObject params\n required property QtObject settings\n"
             " required property QtObject library\n",
             " Flickable {\n  id: scroller; objectName: \"scroller\"; anchors.fill: parent\n"
             "  contentWidth: width; contentHeight: form.implicitHeight\n"
             "  ParameterControlsView { id: form; objectName: \"form\"; width: scroller.width\n"
             "   parameters: win.params; isEnhancingCaption: false\n"
             "   availableWidth: scroller.width; llmSettings: win.settings\n"
             "   modelAvailability: null; library: win.library; viewport: scroller }\n }\n",
             {{"params", QVariant::fromValue<QObject*>(&parameters)},
              {"settings", QVariant::fromValue<QObject*>(&settings)},
              {"library", QVariant::fromValue<QObject*>(library)}});
    }

    QQuickItem* item(const char* name) const {
        return create_view_item(window->contentItem(), QString::fromLatin1(name));
    }
    void scrollTo(double y) {
        QQuickItem* s = item("scroller");
        const double most = s->property("contentHeight").toDouble() - s->height();
        s->setProperty("contentY", std::clamp(y, 0.0, std::max(0.0, most)));
    }
    // The grid's cell that makes the card of this file.
    static QQuickItem* cellOf(QQuickItem* grid, const char* file) {
        for (QQuickItem* c : grid->childItems())
            if (c->property("card").toUrl().fileName() == QLatin1String(file)) return c;
        return nullptr;
    }
    void type(const char* text) {
        for (const char* c = text; *c; ++c)
            QTest::keyClick(window.get(), *c);
    }

    QQmlEngine engine;
    MusicParametersModel parameters;
    ai_settings::LLMProviderSettings settings;
};

TEST_F(FormStripQml, CardsAreMadeWhenTheirCellComesIntoViewAndKeepWritingTheForm) {
    settings.setAceStepServerURL("");
    parameters.setStyle("");
    // One column 400 wide: the primary cards stand one under another, most below the fold.
    openForm({400, 420}, nullptr);
    ASSERT_NE(item("bpmCard"), nullptr);
    for (const char* name : {"styleCard", "artistCard", "albumCard"})
        EXPECT_EQ(item(name), nullptr) << name << " made outside the viewport";

    // Scrolled until the style card's cell shows 30 points at the viewport's bottom (the cells
    // above it change height as their cards are made): it is made, and typing reaches the
    // parameters.
    QQuickItem* grid = item("primaryParameterGrid");
    QQuickItem* form = item("form");
    ASSERT_TRUE(grid && form);
    QQuickItem* styleCell = cellOf(grid, "StyleCard.qml");
    ASSERT_NE(styleCell, nullptr);
    for (int i = 0; i < 20 && !item("styleCard"); ++i) {
        scrollTo(styleCell->mapToItem(form, QPointF(0, 0)).y() + 30 - 420);
        QCoreApplication::processEvents();
    }
    ASSERT_NE(item("styleCard"), nullptr);
    QCoreApplication::processEvents();
    // The organisation grid is still below the viewport, and its cards unmade.
    const double bottom = item("scroller")->property("contentY").toDouble() + 420;
    ASSERT_GT(item("libraryOrganizationGrid")->y(), bottom);
    EXPECT_EQ(item("artistCard"), nullptr);
    QQuickItem* style = item("styleField");
    ASSERT_NE(style, nullptr);
    style->forceActiveFocus();
    QTRY_VERIFY(style->hasActiveFocus());
    type("lofi");
    EXPECT_EQ(parameters.style(), "lofi");
    // The values come from the form as they change, not as they were when the card was made.
    QQuickItem* duration = item("durationSlider");
    ASSERT_NE(duration, nullptr);
    EXPECT_EQ(duration->property("to").toDouble(), 180);
    settings.setAceStepServerURL("http://gen.local");
    EXPECT_EQ(duration->property("to").toDouble(), 480);

    // At the end: the organisation cards; back at the top, every card made stays.
    scrollTo(1e9);
    QTRY_VERIFY(item("artistCard") != nullptr && item("albumCard") != nullptr);
    scrollTo(0);
    QCoreApplication::processEvents();
    for (const char* name :
         {"bpmCard", "keyCard", "seedCard", "durationCard", "styleCard", "artistCard", "albumCard"})
        EXPECT_NE(item(name), nullptr) << name;
    EXPECT_EQ(item("styleField")->property("text").toString(), "lofi");
}

TEST_F(FormStripQml, WithoutAViewportEveryCardIsMadeAtOnce) {
    open({1280, 800}, " required property QtObject params\n required property QtObject settings\n",
         " ParameterControlsView { anchors.fill: parent; parameters: win.params\n"
         "  isEnhancingCaption: false; availableWidth: 1232; llmSettings: win.settings\n"
         "  modelAvailability: null; library: null }\n",
         {{"params", QVariant::fromValue<QObject*>(&parameters)},
          {"settings", QVariant::fromValue<QObject*>(&settings)}});
    for (const char* name :
         {"bpmCard", "keyCard", "seedCard", "durationCard", "styleCard", "artistCard", "albumCard"})
        EXPECT_NE(item(name), nullptr) << name;
}

TEST_F(FormStripQml, ArtistAndAlbumOfferTheLibrarysNamesOverTheNextCardAndStoreThePick) {
    library_query_rig::QueryRig rig;
    using library_query_rig::rec;
    rig.setTracks({rec("a", "Nova", "Sky"), rec("b", "Novella", "Sea"),
                   rec("c", std::nullopt, "Loose"), rec("d", "Echo")});
    // One column: the album card stands under the artist card.
    openForm({400, 2400}, &rig.store);
    QQuickItem* artistCard = item("artistCard");
    QQuickItem* albumCard = item("albumCard");
    ASSERT_TRUE(artistCard && albumCard);
    // The artist's card stands above the album's (its cell, which holds it).
    EXPECT_GT(artistCard->parentItem()->z(), albumCard->parentItem()->z());

    QQuickItem* artist = create_view_item(artistCard, "autocompleteField");
    ASSERT_NE(artist, nullptr);
    create_view_click(window.get(), artist);
    QTRY_VERIFY(artist->hasActiveFocus());
    type("Nov");
    EXPECT_EQ(parameters.artist(), "Nov");
    // The list stands over the album card on the window's overlay, which stays where it was.
    const double albumTop = albumCard->mapToScene({0, 0}).y();
    auto* popup = artistCard->findChild<QObject*>("autocompleteDropdownPopup");
    ASSERT_NE(popup, nullptr);
    QTRY_VERIFY(popup->property("opened").toBool());
    EXPECT_FALSE(create_view_item(artistCard, "autocompleteDropdown")->isVisible());
    auto* dropdown = popup->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(dropdown, nullptr);
    QTRY_VERIFY(dropdown->height() > 0);
    const QRectF shown = dropdown->mapRectToScene(QRectF(0, 0, dropdown->width(), dropdown->height()));
    const QRectF albumRect =
        albumCard->mapRectToScene(QRectF(0, 0, albumCard->width(), albumCard->height()));
    EXPECT_TRUE(shown.intersects(albumRect));
    EXPECT_EQ(albumCard->mapToScene({0, 0}).y(), albumTop);
    QStringList offered;
    QQuickItem* novella = nullptr;
    std::function<void(QQuickItem*)> rows = [&](QQuickItem* from) {
        for (QQuickItem* c : from->childItems()) {
            if (c->objectName() == "suggestionRow" && c->isVisible()) {
                offered << c->property("text").toString();
                if (c->property("text").toString() == "Novella") novella = c;
            }
            rows(c);
        }
    };
    rows(dropdown);
    EXPECT_TRUE(offered.contains("Nova") && offered.contains("Novella"))
        << offered.join(",").toStdString();
    EXPECT_FALSE(offered.contains("Working Files"));
    create_view_click(window.get(), novella);
    EXPECT_EQ(parameters.artist(), "Novella");
    QTRY_VERIFY(!popup->property("visible").toBool());

    // The album field offers that artist's albums only.
    QQuickItem* album = create_view_item(albumCard, "autocompleteField");
    const QStringList albumModel =
        create_view_item(albumCard, "albumField")->property("suggestions").toStringList();
    EXPECT_EQ(albumModel, QStringList{"Sea"});
    create_view_click(window.get(), album);
    QTRY_VERIFY(album->hasActiveFocus());
    type("S");
    EXPECT_EQ(parameters.album(), "S");
}

TEST_F(FormStripQml, StripDrawsTheSectionsSelectsByIdAndShowsThePlayhead) {
    open(
        {1000, 400},
        " property real t: 0\n property real d: 60\n property bool playing: false\n"
        " property var sections: [\n"
        "  {id: \"intro\", label: \"Intro\", start: 0, end: 20, mood: \"intro\"},\n"
        "  {id: \"verse1\", label: \"Verse 1\", start: 20, end: 60, mood: \"verse\"},\n"
        "  {id: \"hook1\", label: \"Hook\", start: 60, end: 90, mood: \"hook\"},\n"
        "  {id: \"hook2\", label: \"Hook\", start: 130, end: 160, mood: \"hook\"}]\n",
        " InteractiveWaveformView { objectName: \"strip\"; x: 20; width: 960\n"
        "  sections: win.sections; currentTime: win.t; duration: win.d; isPlaying: win.playing }\n",
        {});
    QQuickItem* strip = item("strip");
    QQuickItem* area = item("waveformArea");
    ASSERT_TRUE(strip && area);
    EXPECT_TRUE(area->clip());
    EXPECT_EQ(area->height(), 120);
    QQuickItem* intro = item("sectionBox_intro");
    QQuickItem* verse = item("sectionBox_verse1");
    QQuickItem* hook1 = item("sectionBox_hook1");
    ASSERT_TRUE(intro && verse && hook1);
    EXPECT_EQ(intro->x(), 0);
    EXPECT_DOUBLE_EQ(intro->width(), area->width() / 3);
    EXPECT_DOUBLE_EQ(verse->x() + verse->width(), area->width());
    EXPECT_DOUBLE_EQ(hook1->x(), area->width());
    for (const char* id : {"intro", "verse1", "hook1", "hook2"})
        EXPECT_NE(item((std::string("legendButton_") + id).c_str()), nullptr) << id;

    // The accessible names and hint, and selection by id: the other "Hook" stays unselected.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(intro);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_EQ(a->text(QAccessible::Name), "Intro section");
    EXPECT_EQ(a->text(QAccessible::Description), "Double-tap to select this section");
    QQuickItem* legend2 = item("legendButton_hook2");
    QAccessibleInterface* l = QAccessible::queryAccessibleInterface(legend2);
    EXPECT_EQ(l->text(QAccessible::Name), "Select Hook section");
    EXPECT_EQ(l->text(QAccessible::Description), "Not selected");
    create_view_click(window.get(), legend2);
    EXPECT_EQ(strip->property("selectedSectionId").toString(), "hook2");
    EXPECT_EQ(l->text(QAccessible::Description), "Selected");
    EXPECT_FALSE(item("legendButton_hook1")->property("isSelected").toBool());
    create_view_click(window.get(), intro);
    EXPECT_EQ(strip->property("selectedSectionId").toString(), "intro");
    EXPECT_TRUE(intro->property("isSelected").toBool());
    EXPECT_FALSE(legend2->property("isSelected").toBool());

    // The playhead: hidden at 0 when stopped, at the edge when playing, following the time.
    QQuickItem* playhead = item("playhead");
    ASSERT_NE(playhead, nullptr);
    EXPECT_FALSE(playhead->isVisible());
    window->setProperty("playing", true);
    EXPECT_TRUE(playhead->isVisible());
    EXPECT_EQ(playhead->x(), 0);
    window->setProperty("t", 30.0);
    EXPECT_DOUBLE_EQ(playhead->x(), area->width() / 2);

    // A duration of 0 or not a number: no boxes and no playhead; strokes and legend stay.
    for (double d : {0.0, std::numeric_limits<double>::quiet_NaN()}) {
        window->setProperty("d", d);
        EXPECT_FALSE(intro->isVisible()) << d;
        EXPECT_FALSE(playhead->isVisible()) << d;
        EXPECT_TRUE(item("waveformStrokes")->isVisible());
        EXPECT_TRUE(legend2->isVisible());
    }
    create_view_click(window.get(), item("legendButton_verse1"));
    EXPECT_EQ(strip->property("selectedSectionId").toString(), "verse1");

    // No sections: strokes only, no legend buttons.
    window->setProperty("sections", QVariantList{});
    window->setProperty("d", 60.0);
    EXPECT_EQ(item("legendButton_intro"), nullptr);
    EXPECT_EQ(item("sectionBox_intro"), nullptr);
    EXPECT_TRUE(item("waveformStrokes")->isVisible());
}

}  // namespace form_strip_qml_test
