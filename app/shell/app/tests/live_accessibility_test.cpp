// Every tab of the real main window under Xvfb (run_tab_live.sh runs it on a
// 1280 × 800 and a 1920 × 1080 screen) read as a screen reader reads it over
// the desktop's accessibility bus. It fails on a showing control a person can
// press without a name, on a text drawn in the window that the tree does not
// hold (as a name, a description or a text), on a list row whose role is not
// a list or table item, and on a showing node that lies under another list
// row's rectangle (the library's rows after a delete among them). Pictures
// are kept in accessibility-shots/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell_test_support.hpp"
#include "tab_fit.hpp"
#include "velkor/foundation/toast_manager.hpp"
#include "velkor/library/library_store.hpp"
#include "velkor/library_browser/library_view_presenter.hpp"
#include "velkor/shell/app/app_delegate.hpp"
#include "velkor/studio/copilot/dock_items.hpp"
#include "velkor/studio/copilot/dock_presenter.hpp"
#include "velkor/studio/window/root_presenter.hpp"
#include "velkor/assistant/copilot_backend.hpp"
#include "velkor/assistant/studio_copilot_model.hpp"
#include "velkor/testing/endpoint_double.hpp"

using namespace velkor;

namespace {

struct ReadNode {
    int parent = -1;
    QString role, name, description, text;
    QRect rect;
    QStringList states;
    int actions = 0;
    bool showing() const { return states.contains("showing"); }
};

struct ReadTree {
    QRect window;
    std::vector<ReadNode> nodes;
    bool above(std::size_t ancestor, std::size_t node) const {
        for (int p = nodes[node].parent; p >= 0; p = nodes[std::size_t(p)].parent)
            if (std::size_t(p) == ancestor) return true;
        return false;
    }
};

QRect a11y_json_rect(const QJsonValue& v) {
    const QJsonArray a = v.toArray();
    return a.size() == 4 ? QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt()) : QRect();
}

// The reader runs in a process of its own while this one answers the bus.
std::optional<ReadTree> a11y_read_tree() {
    QProcess reader;
    reader.start("/usr/bin/python3", {QStringLiteral(VELKOR_A11Y_TREE_READER),
                                      QString::number(QCoreApplication::applicationPid())});
    if (!shell_test::spin_until([&] { return reader.state() == QProcess::NotRunning; }, 240000)) {
        reader.kill();
        reader.waitForFinished();
        return std::nullopt;
    }
    const QByteArray out = reader.readAllStandardOutput().trimmed();
    const QJsonDocument doc = QJsonDocument::fromJson(out.split('\n').last());
    if (!doc.isObject() || !doc.object()["app"].toBool()) return std::nullopt;
    ReadTree t;
    t.window = a11y_json_rect(doc.object()["window"]);
    for (const QJsonValue& v : doc.object()["nodes"].toArray()) {
        const QJsonObject o = v.toObject();
        ReadNode n;
        n.parent = o["parent"].toInt();
        n.role = o["role"].toString();
        n.name = o["name"].toString();
        n.description = o["description"].toString();
        n.text = o["text"].toString();
        n.rect = a11y_json_rect(o["rect"]);
        for (const QJsonValue& s : o["states"].toArray())
            n.states << s.toString();
        n.actions = o["actions"].toInt();
        t.nodes.push_back(std::move(n));
    }
    return t;
}

QString a11y_spoken(const ReadNode& n) {
    return n.role + " \"" + n.name + "\" at " + QString::number(n.rect.x()) + "," +
           QString::number(n.rect.y()) + " " + QString::number(n.rect.width()) + "x" +
           QString::number(n.rect.height());
}

QRect a11y_on_screen(const QQuickItem* i) {
    const QPointF at = i->mapToGlobal(QPointF(0, 0));
    return QRectF(at, QSizeF(i->width(), i->height())).toAlignedRect();
}

bool a11y_near(const QRect& a, const QRect& b) {
    return std::abs(a.x() - b.x()) <= 2 && std::abs(a.y() - b.y()) <= 2 &&
           std::abs(a.width() - b.width()) <= 2 && std::abs(a.height() - b.height()) <= 2;
}

// One line of what a person reads: spaces folded, markup and elision gone.
QString a11y_plain(QString s) {
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    s.remove(tags);
    s.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    s.replace(QChar(0x2026), QString());
    return s.replace(spaces, QStringLiteral(" ")).trimmed();
}

// Marked `Accessible.ignored`: a mark or figure its named parent speaks for.
bool a11y_ignored(const QQuickItem* i) {
    for (const QObject* c : i->children())
        if (QString(c->metaObject()->className()) == "QQuickAccessibleAttached")
            return c->property("ignored").toBool();
    return false;
}

bool a11y_is_field(const QQuickItem* i) {
    return i->inherits("QQuickTextInput") || i->inherits("QQuickTextEdit");
}

// The texts drawn in the window now: visible, not see-through, inside every
// clipping area around them and not a field's own text or placeholder.
// Where an item was written: the views around it, innermost first.
QString a11y_written_in(const QQuickItem* i) {
    QStringList views;
    for (; i && views.size() < 2; i = i->parentItem()) {
        QString c = i->metaObject()->className();
        if (const auto cut = c.indexOf("_QML"); cut > 0) views << c.left(cut);
    }
    return views.join(" in ");
}

// The views that wrote the item at `r`, for the report.
QString a11y_written_at(QQuickItem* from, const QRect& r) {
    for (QQuickItem* c : from->childItems()) {
        if (!c->isVisible()) continue;
        if (a11y_near(a11y_on_screen(c), r))
            return QString(c->metaObject()->className()) + " " + c->objectName() + " in " +
                   a11y_written_in(c);
        if (QString found = a11y_written_at(c, r); !found.isEmpty()) return found;
    }
    return {};
}

struct DrawnText {
    QString text, where;
    QRect rect;
};

void shown_texts(QQuickItem* item, QRect clip, std::vector<DrawnText>& out) {
    if (!item->isVisible() || item->opacity() < 0.05 || a11y_is_field(item)) return;
    const QRect own = a11y_on_screen(item);
    if (!clip.isNull() && !clip.intersects(own)) return;
    if (item->clip()) clip = clip.isNull() ? own : clip.intersected(own);
    if (item->inherits("QQuickText") && own.width() > 0 && own.height() > 0 &&
        !a11y_ignored(item)) {
        const QString t = a11y_plain(item->property("text").toString());
        if (!t.isEmpty()) out.push_back({t, a11y_written_in(item), own});
    }
    for (QQuickItem* c : item->childItems()) {
        // A text field's placeholder sits beside its input, under the control.
        if (QString(c->metaObject()->className()).contains("PlaceholderText")) continue;
        shown_texts(c, clip, out);
    }
}

// Made by the view for a row of its model: a delegate has a context of its
// own, an item the view's file placed in its content (a marker, an empty
// state) shares the view's.
bool a11y_delegate(const QQuickItem* view, const QQuickItem* i) {
    return qmlContext(i) != qmlContext(view);
}

// The rows of every list and grid shown now: visible delegates inside their view.
void shown_rows(QQuickItem* item, std::vector<std::pair<QQuickItem*, QQuickItem*>>& out) {
    if (!item->isVisible() || item->opacity() < 0.05) return;
    if (item->inherits("QQuickItemView") || item->inherits("QQuickTableView")) {
        const QRect view = a11y_on_screen(item);
        auto* content = item->property("contentItem").value<QQuickItem*>();
        const auto* header = item->property("headerItem").value<QQuickItem*>();
        const auto* footer = item->property("footerItem").value<QQuickItem*>();
        const auto* highlight = item->property("highlightItem").value<QQuickItem*>();
        if (content)
            for (QQuickItem* row : content->childItems())
                if (row != header && row != footer && row != highlight &&
                    a11y_delegate(item, row) && row->isVisible() && row->opacity() >= 0.05 &&
                    row->width() > 0 && row->height() > 0 && view.intersects(a11y_on_screen(row)))
                    out.emplace_back(item, row);
    }
    for (QQuickItem* c : item->childItems())
        shown_rows(c, out);
}

const std::set<QString> a11y_pressable = {
    "push button",     "toggle button", "check box",    "radio button", "combo box",
    "slider",          "spin button",   "page tab",     "menu item",    "check menu item",
    "radio menu item", "menu button",   "toggle switch"};
// A tab bar's tabs are the rows of its list.
const std::set<QString> a11y_row_roles = {"list item",       "table cell", "table row",
                                          "tree item",       "menu item",  "check menu item",
                                          "radio menu item", "page tab"};

// The buttons, switches, tabs and menu entries drawn dimmed now.
void shown_disabled_controls(QQuickItem* item, std::vector<QRect>& out) {
    if (!item->isVisible() || item->opacity() < 0.05) return;
    if (item->inherits("QQuickAbstractButton") && !item->isEnabled() && item->width() > 0 &&
        item->height() > 0)
        out.push_back(a11y_on_screen(item));
    for (QQuickItem* c : item->childItems())
        shown_disabled_controls(c, out);
}

// Every fault of one reading of the window, as lines to print.
QStringList a11y_problems(QQuickWindow* w, const ReadTree& t) {
    QStringList out;
    const auto& n = t.nodes;
    // A control drawn dimmed reads as disabled, and offers nothing to press.
    std::vector<QRect> dimmed;
    shown_disabled_controls(w->contentItem(), dimmed);
    for (const QRect& r : dimmed)
        for (const ReadNode& a : n)
            if (a.showing() && a11y_pressable.count(a.role) && a11y_near(a.rect, r) &&
                (a.states.contains("enabled") || a.states.contains("sensitive") || a.actions > 0))
                out << "a dimmed control read as enabled: " + a11y_spoken(a) + " (" +
                           a.states.join(" ") + ", " + QString::number(a.actions) + " actions)";
    for (const ReadNode& a : n)
        if (a.showing() && a11y_pressable.count(a.role) && a11y_plain(a.name).isEmpty())
            out << "a control without a name: " + a11y_spoken(a) + " (" +
                       a11y_written_at(w->contentItem(), a.rect) + ")";

    // Every drawn text is read somewhere in the tree.
    QStringList heard;
    for (const ReadNode& a : n)
        if (a.showing())
            heard << a11y_plain(a.name) << a11y_plain(a.description) << a11y_plain(a.text);
    const QString all = heard.join(QChar(0x1f));
    std::vector<DrawnText> texts;
    // Inside the window: what lies beyond its edges is not drawn.
    shown_texts(w->contentItem(), w->geometry(), texts);
    std::set<QString> told;
    // A button's or a slider's own face is spoken by its name.
    auto faceOfNamedControl = [&](const QRect& r) {
        for (const ReadNode& a : n)
            if (a.showing() && a11y_pressable.count(a.role) && !a11y_plain(a.name).isEmpty() &&
                a.rect.contains(r.center()))
                return true;
        return false;
    };
    for (const auto& [text, where, rect] : texts)
        if (!all.contains(text, Qt::CaseInsensitive) && !faceOfNamedControl(rect) &&
            told.insert(text).second) {
            QString hidden;
            for (const ReadNode& a : n)
                if (!a.showing() && a11y_plain(a.name) == text)
                    hidden = ", read as " + a.role + " not showing: " + a.states.join(" ");
            out << "a text drawn but not in the tree: \"" + text + "\" at " +
                       QString::number(rect.x()) + "," + QString::number(rect.y()) + " (" + where +
                       hidden + ")";
        }

    // Each row shown is a list or table item at the row's rectangle.
    std::vector<std::pair<QQuickItem*, QQuickItem*>> rows;
    shown_rows(w->contentItem(), rows);
    for (const auto& [view, row] : rows) {
        const QRect r = a11y_on_screen(row);
        bool item = false;
        QString found;
        for (const ReadNode& a : n)
            if (a.showing() && a11y_near(a.rect, r)) {
                item = item || a11y_row_roles.count(a.role) > 0;
                found += (found.isEmpty() ? "" : ", ") + a.role;
            }
        if (!item)
            out << "a row of " +
                       (view->objectName().isEmpty() ? QString(view->metaObject()->className())
                                                     : view->objectName()) +
                       " at " + QString::number(r.x()) + "," + QString::number(r.y()) +
                       " reads as " + (found.isEmpty() ? QStringLiteral("nothing") : found);
    }

    // Nothing showing lies under another row's rectangle, as far as its list shows it.
    for (std::size_t i = 0; i < n.size(); ++i) {
        if (!n[i].showing() || !a11y_row_roles.count(n[i].role) || n[i].rect.isEmpty()) continue;
        QRect seen = n[i].rect;
        for (const auto& [view, row] : rows)
            if (a11y_near(a11y_on_screen(row), n[i].rect))
                for (const QQuickItem* p = row->parentItem(); p; p = p->parentItem())
                    if (p->clip()) seen = seen.intersected(a11y_on_screen(p));
        for (std::size_t j = 0; j < n.size(); ++j) {
            if (j == i || !n[j].showing() || n[j].rect.isEmpty()) continue;
            if (!seen.contains(n[j].rect) || t.above(i, j) || t.above(j, i)) continue;
            out << a11y_spoken(n[j]) + " lies under the row " + a11y_spoken(n[i]);
        }
    }
    return out;
}

// Reads the window until a reading has no fault or the machine had a long
// while (45 s) to settle; the faults of the last reading.
QStringList a11y_read_faults(QQuickWindow* w, const char* what) {
    QStringList last{"the accessibility tree could not be read"};
    QElapsedTimer settling;
    settling.start();
    do {
        QTest::qWait(400);
        if (auto t = a11y_read_tree()) last = a11y_problems(w, *t);
    } while (!last.isEmpty() && settling.elapsed() < 45000);
    for (const QString& p : last)
        std::printf("%s: %s\n", what, p.toUtf8().constData());
    return last;
}

QQuickItem* a11y_tab_page(QQuickWindow* w, int index) {
    auto* stack = w->findChild<QQuickItem*>("tabContent");
    if (!stack) return nullptr;
    const auto pages = stack->childItems();
    return index < pages.size() ? pages[index] : nullptr;
}

library::Track a11y_track(const char* title, const char* artist, const char* album, int bpm) {
    library::Track t;
    t.id = QUuid::createUuid();
    t.title = title;
    t.artist = artist;
    t.album = album;
    t.audioFileName = std::string(title) + ".wav";
    t.duration = 180;
    t.bpm = double(bpm);
    t.key = "A minor";
    t.createdAt.secondsSinceReferenceDate = 7e8;
    return t;
}

}  // namespace

TEST(LiveAccessibility, EveryTabIsReadWholeAndNoGoneRowStays) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    shell_test::LiveTabWindow live;
    auto& app = *live.app;
    const std::vector<library::Track> tracks = {
        a11y_track("Copper Road", "Nova", "Low Tide", 92),
        a11y_track("Glass Harbour", "Nova", "Low Tide", 120),
        a11y_track("Night Ferry", "Mara Vell", "Signals", 104),
        a11y_track("Salt Lines", "Mara Vell", "Signals", 88)};
    // Each track's file is there (the store drops a record whose file is gone).
    for (const auto& t : tracks) {
        const std::string cmd = "sox -n -r 8000 -c 1 -b 16 '" +
                                (live.data + "/Audio/").toStdString() + t.audioFileName +
                                "' synth 1 sine 300 2>/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << "sox";
    }
    live.loadLibrary(tracks);
    // The assistant's model: a double on loopback that streams one answer.
    velkor::testing::EndpointDouble model;
    model.script("/chat/completions",
                 {velkor::testing::sse({velkor::testing::text_chunk("The timeline holds "),
                                        velkor::testing::text_chunk("no tracks yet."),
                                        "data: [DONE]\n\n"})});
    live.defaults.setValue(assistant::VantorelConfig::kEndpointKey,
                           QString::fromStdString(model.base_url()));
    live.defaults.setValue(assistant::VantorelConfig::kModelKey, "loopback-model");
    ASSERT_TRUE(live.showTab(0, "enhancedChatView"));
    QQuickWindow* w = live.window;
    const QString shots = QStringLiteral(VELKOR_A11Y_SHOT_DIR);

    // The tabs in the order of the tab bar: tag, page index, name.
    struct Tab {
        int tag;
        int page;
        const char* name;
    };
    for (const Tab& tab : {Tab{0, 0, "chat"}, Tab{1, 1, "create"}, Tab{4, 3, "stems"},
                           Tab{3, 5, "publisher"}, Tab{5, 2, "studio"}}) {
        app.studioCoordinator.setSelectedTab(tab.tag);
        ASSERT_TRUE(shell_test::spin_until([&] {
            QQuickItem* p = a11y_tab_page(w, tab.page);
            return p && p->isVisible() && p->width() > 0;
        })) << tab.name;
        if (tab.tag == 5) {
            // The studio with every pane open.
            auto* view = w->findChild<QQuickItem*>("studioRootView");
            ASSERT_TRUE(view);
            auto* root =
                qobject_cast<studio::StudioRootPresenter*>(view->property("p").value<QObject*>());
            ASSERT_TRUE(root);
            ASSERT_TRUE(
                shell_test::spin_until([&] { return root->trackCount() >= 0 && root->shown(); }));
            root->setBrowserCollapsed(false);
            root->setInspectorCollapsed(false);
            root->setMixerCollapsed(false);
            root->setRoutingShown(true);
            root->setCopilotOpen(true);
            root->pianoRoll()->setProperty("isShown", true);
            root->keyboard()->setProperty("isShown", true);
            // One exchange with the assistant: the prompt and the answer in its transcript.
            auto* dock = qobject_cast<studio::StudioCopilotDockController*>(root->copilot());
            ASSERT_TRUE(dock);
            auto& turns = dock->presenter()->copilot();
            ASSERT_TRUE(shell_test::spin_until([&] { return !turns.running(); }));
            dock->setDraft("What's on the timeline right now?");
            dock->send();
            ASSERT_TRUE(shell_test::spin_until(
                [&] {
                    if (turns.running() || turns.entries().size() < 2) return false;
                    const auto* last = turns.entries().back().message();
                    return last && last->text == "The timeline holds no tracks yet.";
                },
                120000))
                << turns.statusText().value_or("");
        }
        EXPECT_TRUE(a11y_read_faults(w, tab.name).isEmpty())
            << tab.name << " tab: see the lines above";
        shell_test::save_tab_picture(w, shots, tab.name, "read");
    }

    // The library in each of its views, then after a delete and a rename.
    app.studioCoordinator.setSelectedTab(velkor::foundation::AppTab::Library);
    QQuickItem* libraryTab = nullptr;
    ASSERT_TRUE(shell_test::spin_until([&] {
        libraryTab = w->findChild<QQuickItem*>("libraryView");
        return libraryTab && libraryTab->isVisible() && libraryTab->width() > 0;
    }));
    auto* p = qobject_cast<library_browser::LibraryViewPresenter*>(
        libraryTab->property("p").value<QObject*>());
    ASSERT_TRUE(p);
    using Mode = library_browser::LibraryView::LibraryViewMode;
    for (const auto& [mode, name] :
         {std::pair{Mode::hierarchical, "library-columns"}, std::pair{Mode::flat, "library-list"},
          std::pair{Mode::grid, "library-grid"}}) {
        p->setViewMode(mode);
        EXPECT_TRUE(a11y_read_faults(w, name).isEmpty()) << name << ": see the lines above";
        shell_test::save_tab_picture(w, shots, name, "read");
    }
    // A toast over the list is read too.
    foundation::ToastManager::shared().show("Library refreshed", foundation::ToastStyle::Info, 120);
    // The main window's overlay and the studio's each have one: the shown one counts.
    ASSERT_TRUE(shell_test::spin_until([&] {
        for (auto* toast : w->findChildren<QQuickItem*>("toast"))
            if (toast->isVisible() && toast->opacity() == 1) return true;
        return false;
    }));
    EXPECT_TRUE(a11y_read_faults(w, "library-toast").isEmpty()) << "the toast: see the lines above";
    for (const Mode mode : {Mode::flat, Mode::hierarchical}) {
        p->setViewMode(mode);
        QTest::qWait(400);
        const auto gone = std::find_if(
            app.library.tracks().begin(), app.library.tracks().end(), [](const library::Track& t) {
                return t.title == "Copper Road" || t.title == "Glass Harbour";
            });
        ASSERT_NE(gone, app.library.tracks().end());
        const QString title = QString::fromStdString(gone->title);
        const std::size_t before = app.library.tracks().size();
        app.library.removeTrack(*gone);
        ASSERT_TRUE(shell_test::spin_until([&] { return app.library.tracks().size() == before - 1; }));
        const char* what =
            mode == Mode::flat ? "library-list after a delete" : "library-columns after a delete";
        QStringList faults = a11y_read_faults(w, what);
        // The gone row is read nowhere.
        if (auto t = a11y_read_tree())
            for (const ReadNode& n : t->nodes)
                if (n.showing() && n.name.contains(title))
                    faults << "the deleted " + title + " still read: " + a11y_spoken(n);
        EXPECT_TRUE(faults.isEmpty()) << what << ": " << faults.join("; ").toStdString();
    }
}

// The quit question, while it waits for an answer, is read whole: its question,
// its explanation and its three buttons.
TEST(LiveAccessibility, TheQuitQuestionIsReadWhole) {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    shell_test::LiveTabWindow live;
    ASSERT_TRUE(live.showTab(0, "enhancedChatView"));
    const shell::app::QuitAlert alert = shell::app::quitAlert(2);
    std::optional<ReadTree> read;
    bool asked = false;
    // Read once the question is on screen, then answer Cancel.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(shell_test::spin_until([] { return QApplication::activeModalWidget(); }));
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_TRUE(shell_test::spin_until(
            [&] {
                read = a11y_read_tree();
                if (!read) return false;
                for (const ReadNode& n : read->nodes)
                    if (n.showing() && n.role == "push button" && n.name == "Cancel") return true;
                return false;
            },
            240000));
        asked = true;
        box->close();
    });
    const int answer = live.app->delegate.askQuit(alert);
    ASSERT_TRUE(asked);
    EXPECT_EQ(answer, 2) << "closed as Cancel";
    ASSERT_TRUE(read);
    QStringList heard;
    for (const ReadNode& n : read->nodes)
        if (n.showing()) heard << a11y_plain(n.name) << a11y_plain(n.text);
    for (const QString& said : {alert.message, a11y_plain(alert.informative)})
        EXPECT_TRUE(heard.contains(said))
            << said.toStdString() << " | heard: " << heard.join(" | ").toStdString();
    for (const QString& button : alert.buttons)
        EXPECT_TRUE(heard.contains(button)) << button.toStdString();
}
