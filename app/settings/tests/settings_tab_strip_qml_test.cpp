// The tab strip offscreen: what it measures reaches the presenter, the arrows
// and a new selection move the row, and every button and arrow carries its
// help, its name and the pointing hand. Any Qt warning fails.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>

#include "velkor/foundation/user_defaults.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/settings/settings_tab_strip.hpp"
#include "velkor/settings/settings_view_presenter.hpp"
#include "velkor/studio/palette/studio_help.hpp"
#include "velkor/theme/studio_palette.hpp"

using velkor::settings::settings_tabs;
using velkor::settings::SettingsTabStripPresenter;
using velkor::settings::SettingsViewPresenter;

namespace settings_strip_qml_test {

// Walks the visual tree depth first and returns the first match, or null if the name is absent or
// the root is null.
QQuickItem* strip_item(QQuickItem* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = strip_item(child, name)) return found;
    return nullptr;
}

template <class T>
T* child_of_class(QQuickItem* item, const char* prefix) {
    // Looks at direct children only. Types written in QML get a generated suffix on their class
    // name, as in StudioHelpTip_QMLTYPE_7, hence the prefix match. The cast is unchecked, so T
    // must suit the prefix.
    for (QObject* c : item->children())
        if (QString::fromLatin1(c->metaObject()->className()).startsWith(prefix))
            return static_cast<T*>(c);
    return nullptr;
}

// Bounded: ends on the condition; the limit only keeps a broken run finite.
bool spin_until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // qWait runs the event loop between checks, which is what lets an animation advance.
        QTest::qWait(10);
    }
    return true;
}

// Whether a button of that name is in the window's accessibility tree.
bool in_tree(QAccessibleInterface* a, const QString& name, int depth = 0) {
    // The depth limit ends the walk even if the tree should lead back into itself.
    if (!a || depth > 40) return false;
    for (int i = 0; i < a->childCount(); ++i) {
        QAccessibleInterface* c = a->child(i);
        if (!c) continue;
        if (c->role() == QAccessible::Button && c->text(QAccessible::Name) == name) return true;
        if (in_tree(c, name, depth + 1)) return true;
    }
    return false;
}

// In strip order, parallel to settings_tabs(), so one index serves both. An index is not an id:
// libraryLocation is at index 4 but has id 2.
const char* const kButtonNames[] = {
    "agents",        "vantorel",   "llmModels", "models", "libraryLocation",
    "libraryBackup", "serverPool", "midi",      "mcp"};

// While the rig lives, the process-wide defaults point at a file in its temporary directory. The
// view owns the tab model handed to the strip, so it is declared before the strip and outlives it.
struct StripRig {
    QTemporaryDir dir;
    velkor::foundation::SettingsDefaults defaults{dir.filePath("help.ini")};
    SettingsViewPresenter view;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> strip;
    SettingsTabStripPresenter* presenter = nullptr;

    explicit StripRig(int width) {
        velkor::foundation::install_defaults(&defaults);
        window.resize(width, 100);
        QQmlComponent c(&engine);
        c.setData("import Velkor.Settings\nSettingsTabStrip {}\n", QUrl("qrc:/strip.qml"));
        QObject* made = c.createWithInitialProperties(
            {{"selection", 0}, {"tabs", QVariant::fromValue(view.tabs())}});
        EXPECT_TRUE(made) << c.errorString().toStdString();
        strip.reset(qobject_cast<QQuickItem*>(made));
        // On failure both strip and presenter stay null, which is why each test asserts the two
        // before going on.
        if (!strip) return;
        window.setColor(velkor::theme::studio_palette().color(QPalette::Window));
        velkor::theme::apply_studio_palette(strip.get());
        strip->setParentItem(window.contentItem());
        strip->setWidth(width);
        window.show();
        QCoreApplication::processEvents();
        presenter = strip->property("presenter").value<SettingsTabStripPresenter*>();
    }
    ~StripRig() {
        // The strip goes while the view, engine and window still exist, and the defaults are
        // uninstalled before the object they point to is destroyed.
        strip.reset();
        velkor::foundation::install_defaults(nullptr);
    }
    QQuickItem* item(const QString& name) const { return strip_item(strip.get(), name); }
    double rowX() const { return item("settingsTabRow")->x(); }
    double buttonsWidth() const {
        double sum = 0;
        // Each button must exist, since the result of item() is used unchecked; the test asserts
        // every one before it calls this.
        for (const char* n : kButtonNames)
            sum += item(n)->width();
        return sum;
    }
    // The row may still be easing to its place when this returns, so callers that expect movement
    // follow it with spin_until.
    void select(int id) {
        strip->setProperty("selection", id);
        QCoreApplication::processEvents();
    }
};

TEST(SettingsTabStripQml, AScrollingStripMeasuresNudgesAndReveals) {
    StripRig rig(600);
    ASSERT_TRUE(rig.strip && rig.presenter);
    EXPECT_EQ(rig.strip->height(), 58);
    // The row's width and each button's, as the layout made them.
    const auto tabs = settings_tabs();
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        QQuickItem* b = rig.item(kButtonNames[i]);
        ASSERT_TRUE(b) << kButtonNames[i];
        EXPECT_GT(b->width(), 28 + 16 + 5);
        EXPECT_GE(b->height(), 30);
        // Widths are stored by tab id, not by position in the strip.
        EXPECT_EQ(rig.presenter->tabWidths().at(tabs[i].id), b->width());
    }
    // An inset of 8 at each end and eight gaps of 2 between the nine buttons. With buttons of 100
    // the row would be 8 + 900 + 16 + 8 = 932.
    EXPECT_DOUBLE_EQ(rig.presenter->contentWidth(), 8 + rig.buttonsWidth() + 2 * 8 + 8);
    // The arrows take 22 on each side, which leaves 556 of the 600 for the row.
    EXPECT_DOUBLE_EQ(rig.presenter->viewportWidth(), 600 - 2 * 22);
    EXPECT_FALSE(rig.item("settingsScrollLeft")->isEnabled());
    EXPECT_TRUE(rig.item("settingsScrollRight")->isEnabled());
    EXPECT_EQ(rig.rowX(), 0);
    // The tree holds the tabs wholly in view, as the screen shows them.
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&rig.window);
    EXPECT_TRUE(in_tree(tree, "Agents"));
    EXPECT_FALSE(in_tree(tree, "MCP / API"));

    // An arrow moves the row at once by 105 points.
    QQuickItem* right = rig.item("settingsScrollRight");
    // The point is the middle of the arrow, which is 22 wide and 44 high.
    velkor::foundation_testing::click_where_shown(&rig.window, right, QPointF(11, 22));
    EXPECT_EQ(rig.presenter->scrollX(), 105);
    // The offset grows to the right while the row moves left, so its x is the negated offset.
    EXPECT_EQ(rig.rowX(), -105);
    EXPECT_TRUE(rig.item("settingsScrollLeft")->isEnabled());

    // The last tab, chosen, eases in until it ends at the row's end.
    const double end = rig.presenter->contentWidth() - rig.presenter->viewportWidth();
    rig.select(8);
    // A revealed tab stops 8 inside the view, and the last tab has just that inset after it, so it
    // comes to rest exactly at the largest offset. A row of 932 in a view of 432 would end at 500.
    ASSERT_TRUE(spin_until([&] { return rig.rowX() == -end; })) << rig.rowX() << " vs " << -end;
    EXPECT_FALSE(rig.item("settingsScrollRight")->isEnabled());
    EXPECT_TRUE(in_tree(tree, "MCP / API"));
    EXPECT_FALSE(in_tree(tree, "Agents"));
    // A click on a tab asks for its id; the strip follows the selection it is given.
    QSignalSpy asked(rig.strip.get(), SIGNAL(selected(int)));
    QQuickItem* midi = rig.item("midi");
    velkor::foundation_testing::click_where_shown(&rig.window, midi);
    ASSERT_EQ(asked.count(), 1);
    // The argument is the id 6, although midi is at index 7 in the strip.
    EXPECT_EQ(asked.at(0).at(0).toInt(), 6);
    // The first tab starts at 8 and rests 8 inside the view, so the row returns to exactly 0.
    rig.select(0);
    ASSERT_TRUE(spin_until([&] { return rig.rowX() == 0; })) << rig.rowX();
}

TEST(SettingsTabStripQml, AWideStripAndWhatEachButtonCarries) {
    StripRig rig(1900);
    ASSERT_TRUE(rig.strip && rig.presenter);
    for (const char* arrow : {"settingsScrollLeft", "settingsScrollRight"})
        EXPECT_FALSE(rig.item(arrow)->isEnabled()) << arrow;
    rig.select(8);
    QCoreApplication::processEvents();
    // The whole row fits, so the largest offset is 0 and even choosing the last tab moves nothing.
    EXPECT_EQ(rig.presenter->scrollX(), 0);
    EXPECT_EQ(rig.rowX(), 0);

    namespace StudioHelpCatalog = velkor::studio::StudioHelpCatalog;
    const auto tabs = settings_tabs();
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        SCOPED_TRACE(kButtonNames[i]);
        QQuickItem* b = rig.item(kButtonNames[i]);
        ASSERT_TRUE(b);
        auto* tip = child_of_class<QQuickItem>(b, "StudioHelpTip");
        ASSERT_TRUE(tip);
        EXPECT_EQ(tip->property("helpId").toString(), tabs[i].helpID);
        const auto* row = StudioHelpCatalog::entry(tabs[i].helpID);
        ASSERT_TRUE(row);
        // The longer teaching text is expected here, before the end of the test switches the
        // verbosity.
        EXPECT_EQ(tip->property("tooltip").toString(), row->teaching);
        auto* pointer = child_of_class<QObject>(b, "QQuickHoverHandler");
        ASSERT_TRUE(pointer);
        EXPECT_EQ(pointer->property("cursorShape").value<Qt::CursorShape>(),
                  Qt::PointingHandCursor);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->text(QAccessible::Name), tabs[i].title);
        // Id 8 was selected above, so one button alone, the last, may report itself as selected.
        EXPECT_EQ(a->state().selected, tabs[i].id == 8);
    }
    struct Arrow {
        const char* name;
        const char* help;
        const char* label;
    };
    for (Arrow a :
         {Arrow{"settingsScrollLeft", "settings.tab.scrollLeft", "Show earlier settings tabs"},
          Arrow{"settingsScrollRight", "settings.tab.scrollRight", "Show later settings tabs"}}) {
        SCOPED_TRACE(a.name);
        QQuickItem* arrow = rig.item(a.name);
        EXPECT_EQ(arrow->width(), 22);
        EXPECT_EQ(arrow->height(), 44);
        auto* tip = child_of_class<QQuickItem>(arrow, "StudioHelpTip");
        ASSERT_TRUE(tip);
        EXPECT_EQ(tip->property("helpId").toString(), a.help);
        EXPECT_EQ(tip->property("tooltip").toString(), StudioHelpCatalog::entry(a.help)->teaching);
        QAccessibleInterface* acc = QAccessible::queryAccessibleInterface(arrow);
        ASSERT_TRUE(acc);
        EXPECT_EQ(acc->text(QAccessible::Name), a.label);
    }
    // The tooltip follows the stored verbosity.
    velkor::studio::StudioHelp::shared().setVerbosity("terse");
    QCoreApplication::processEvents();
    auto* tip = child_of_class<QQuickItem>(rig.item("midi"), "StudioHelpTip");
    EXPECT_EQ(tip->property("tooltip").toString(),
              StudioHelpCatalog::entry("settings.tab.midi")->terse);
}

}  // namespace settings_strip_qml_test
