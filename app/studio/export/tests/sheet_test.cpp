// The export sheet's QML offscreen over the presenter on the real engine,
// and the segmented control and switch alone. Every Qt warning fails.
#include <QtQml/qqmlextensionplugin.h>
#include <QAccessible>
#include <QColor>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include <functional>

#include "export_fixture.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/engine_client/preview/mock_engine.hpp"

// Loads short QML snippets into a window, drives the presenter or the root item's properties, and
// reads back text, colour, opacity and visibility from items found by object name. QmlHost owns
// the window and sends Qt's messages to sheet_trap, which fills one process-wide list that the
// tests check near their end. The ExportSheet tests take their presenter from the fixture, while
// the preview engine test builds its own scheduler, engine and view model. The order is load, act,
// wait for the run to end, then settle before reading the result. The plugin import links the QML
// module in, so that the snippets' import lines resolve.
Q_IMPORT_QML_PLUGIN(Velkor_Studio_ExportPlugin)

namespace velkor::studio::testing {
namespace {

// A Qt message handler is a plain function pointer and can carry no object, so the list lives here
// and not in QmlHost.
QStringList& sheet_warnings() {
    static QStringList list;
    return list;
}

// ADD_FAILURE marks the test failed but lets it run on, so one run can report several warnings.
// Debug and info messages are dropped, not passed to the previous handler.
void sheet_trap(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    sheet_warnings().append(text);
    ADD_FAILURE() << "Qt warning: " << text.toStdString();
}

// By object name through the visual tree (a repeater's delegates are not
// QObject children of the repeater's parent).
QQuickItem* item_named(QQuickItem* from, const QString& name) {
    // Accepting null lets find() answer null when nothing has been loaded.
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    // Depth first in child order: where two items share a name, the first one met is returned.
    for (auto* child : from->childItems())
        if (auto* found = item_named(child, name)) return found;
    return nullptr;
}

// Installs the warning trap for one test and loads QML into a window.
class QmlHost {
  public:
    // The list outlives the host, so it is emptied before the trap goes in; otherwise one test's
    // warnings would count against the next.
    QmlHost() {
        sheet_warnings().clear();
        previous_ = qInstallMessageHandler(sheet_trap);
        view.resize(600, 800);
    }
    // Hiding still happens under the trap. The view is a member and is destroyed after this body,
    // so messages from tearing down the items go to the restored handler.
    ~QmlHost() {
        view.hide();
        root_ = nullptr;
        qInstallMessageHandler(previous_);
    }
    // Returns null when the QML does not compile or its root is not an item, so callers assert on
    // the result before using find().
    QQuickItem* load(const QByteArray& qml, const QVariantMap& initial = {}) {
        QQmlComponent c(view.engine());
        // No file is read from this URL: it is the base for relative names and the name shown in
        // error texts.
        c.setData(qml, QUrl::fromLocalFile(QDir::tempPath() + "/export_sheet_test.qml"));
        if (!c.isReady()) {
            ADD_FAILURE() << c.errorString().toStdString();
            return nullptr;
        }
        // The values must be there during creation, because a root with a `required` property
        // cannot be created without them.
        root_ = qobject_cast<QQuickItem*>(c.createWithInitialProperties(initial));
        if (!root_) return nullptr;
        // Hands over the finished item in place of a source to load. A QQuickView by default takes
        // its root item's size, so the snippet's width and height decide the window's.
        view.setContent(QUrl(), nullptr, root_);
        view.show();
        settle();
        return root_;
    }
    // Handling one event can post another, such as a layout or polish, hence several passes. No
    // time is waited for, so animations need turn_until or qWaitFor instead.
    static void settle() {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
    QQuickItem* find(const char* name) { return item_named(root_, QString::fromLatin1(name)); }
    QQuickView view;

  private:
    QtMessageHandler previous_ = nullptr;
    QQuickItem* root_ = nullptr;
};

const QByteArray kDialogQml = R"(
import QtQuick
import Velkor.Studio.Export
Item {
    required property var presenter
    width: 460; height: 1200
    StudioExportDialog { objectName: "dialog"; anchors.fill: parent; presenter: parent.presenter }
}
)";

class ExportSheet : public ExportFixture {
  protected:
    // An ASSERT that fails in the base SetUp only leaves that function, so the check keeps
    // makeProject() from running on a half-built fixture.
    void SetUp() override {
        ExportFixture::SetUp();
        if (HasFatalFailure()) return;
        makeProject();
    }
    // Passes a bare pointer, so the fixture's presenter must outlive the window. It does, because
    // each host is a local of the test body and goes first.
    QVariantMap initial() { return {{"presenter", QVariant::fromValue<QObject*>(dialog.get())}}; }
};

TEST_F(ExportSheet, EachScopeDrawsWithoutWarnings) {
    QmlHost host;
    ASSERT_TRUE(host.load(kDialogQml, initial()));
    EXPECT_EQ(host.find("projectName")->property("text").toString(), u"My Song"_qs);
    EXPECT_EQ(host.find("destinationPath")->property("text").toString(),
              out() + u"/My Song.wav"_qs);
    struct Case {
        StudioExportScope scope;
        bool loudnessShown, formatChoosable, regionLineShown;
    };
    // In the stems row, for example, the loudness field is hidden while the format control stays
    // in place, dimmed to 0.45.
    const Case cases[] = {
        {StudioExportScope::master, true, true, false},
        {StudioExportScope::stems, false, false, false},
        {StudioExportScope::region, true, true, true},
    };
    for (const auto& c : cases) {
        dialog->setScope(c.scope);
        host.settle();
        const std::string what(engine_client::raw_value(c.scope));
        EXPECT_EQ(host.find("loudnessField")->isVisible(), c.loudnessShown) << what;
        EXPECT_DOUBLE_EQ(host.find("formatControl")->opacity(), c.formatChoosable ? 1.0 : 0.45)
            << what;
        EXPECT_EQ(host.find("regionLine")->isVisible(), c.regionLineShown) << what;
        // Compared with the presenter and not with a literal, since the path may change with the
        // scope; this shows that the text follows it.
        EXPECT_EQ(host.find("destinationPath")->property("text").toString(),
                  dialog->resolvedOutput())
            << what;
    }
    // Region without a loop: the warning colour and Export held.
    EXPECT_EQ(host.find("regionLine")->property("color").value<QColor>(), QColor("#FBA04C"));
    // Depends on the table's order: its last row leaves the scope at region. Only Export is held
    // by that; the other two buttons stay usable.
    EXPECT_FALSE(host.find("exportButton")->isEnabled());
    EXPECT_TRUE(host.find("manifestOnlyButton")->isEnabled());
    EXPECT_TRUE(host.find("publishButton")->isEnabled());
    EXPECT_TRUE(sheet_warnings().isEmpty());
}

TEST_F(ExportSheet, ARunHoldsTheButtonsAndEndsInTheCard) {
    QmlHost host;
    ASSERT_TRUE(host.load(kDialogQml, initial()));
    EXPECT_FALSE(host.find("resultCard")->isVisible());
    EXPECT_EQ(host.find("exportLabel")->property("text").toString(), u"Export"_qs);
    // Bindings follow at once: the answer cannot arrive before the loop turns.
    dialog->startManifestOnly();
    ASSERT_TRUE(dialog->busy());
    EXPECT_EQ(host.find("exportLabel")->property("text").toString(), u"Exporting..."_qs);
    EXPECT_FALSE(host.find("exportButton")->isEnabled());
    EXPECT_FALSE(host.find("manifestOnlyButton")->isEnabled());
    EXPECT_FALSE(host.find("publishButton")->isEnabled());
    ASSERT_TRUE(finish());
    host.settle();
    EXPECT_TRUE(host.find("resultCard")->isVisible());
    EXPECT_EQ(host.find("resultTitle")->property("text").toString(), u"Exported"_qs);
    EXPECT_EQ(host.find("exportLabel")->property("text").toString(), u"Export"_qs);
    // A screen reader reads the card through the tree: its title and every line, as drawn.
    {
        QStringList heard;
        // Walks the whole window's accessible tree and gathers the names. A null interface ends
        // the walk with an empty list, which the check for the title then reports.
        std::function<void(QAccessibleInterface*)> listen = [&](QAccessibleInterface* a) {
            for (int i = 0; a && i < a->childCount(); ++i) {
                QAccessibleInterface* c = a->child(i);
                if (!c) continue;
                heard << c->text(QAccessible::Name);
                listen(c);
            }
        };
        listen(QAccessible::queryAccessibleInterface(host.find("resultCard")->window()));
        EXPECT_TRUE(heard.contains(u"Exported"_qs)) << heard.join(" | ").toStdString();
        int lines = 0;
        // Goes the other way, from the drawn items to the names heard. isVisible() also covers
        // hidden parents, so undrawn lines are not demanded, and texts under two characters, such
        // as a lone glyph, are skipped.
        std::function<void(QQuickItem*)> drawn = [&](QQuickItem* i) {
            for (QQuickItem* t : i->childItems()) {
                drawn(t);
                if (!t->inherits("QQuickText") || !t->isVisible() ||
                    t->property("text").toString().size() < 2)
                    continue;
                EXPECT_TRUE(heard.contains(t->property("text").toString()))
                    << t->property("text").toString().toStdString();
                ++lines;
            }
        };
        drawn(host.find("resultCard"));
        // Without this count the walk would also pass if it had found no text at all.
        EXPECT_GT(lines, 1) << "the title and the card's lines";
    }

    // A failure reads "Export failed".
    QFile::remove(out() + u"/My Song.manifest.json"_qs);
    QDir(out()).removeRecursively();
    // A plain file now sits at the output folder's path, so the folder cannot be made and the
    // export must fail. The folder has to be removed first, or this open would fail.
    QFile blocker(out());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    dialog->startExport();
    ASSERT_TRUE(finish());
    host.settle();
    EXPECT_EQ(host.find("resultTitle")->property("text").toString(), u"Export failed"_qs);
    EXPECT_TRUE(sheet_warnings().isEmpty());
}

// On the preview engine the sheet opens on the demo song, and every run ends
// in the failed card with the engine's own sentence.
TEST(ExportSheetOnThePreviewEngine, ARunEndsExportFailedWithTheEnginesSentence) {
    foundation::VirtualScheduler scheduler{5000.0, 1.7e9};
    // The scheduler is installed for the whole process, so it is taken out again at the end,
    // before the local object dies.
    foundation::install_scheduler(&scheduler);
    {
        StudioProjectSaver saver{&scheduler};
        auto engine = std::make_shared<engine_client::AsyncStudioEngine>(
            std::make_unique<engine_client::StudioMockEngine>());
        StudioViewModelSeams vs;
        vs.scheduler = &scheduler;
        vs.saver = &saver;
        StudioViewModel vm(engine, vs);
        vm.startPolling();
        // Virtual time moves only when told to, so each try advances it by 33 ms to let the
        // polling come due.
        ASSERT_TRUE(turn_until([&] {
            scheduler.advance(0.033);
            return vm.snapshot().has_value();
        }));
        QTemporaryDir dir;
        // Declared before the host, so the window is destroyed before the presenter it points at.
        StudioExportDialog d(vm, dir.path() + u"/out"_qs);
        EXPECT_EQ(d.projectName(), u"Neon Getaway"_qs);
        QmlHost host;
        ASSERT_TRUE(host.load(kDialogQml, {{"presenter", QVariant::fromValue<QObject*>(&d)}}));
        const struct {
            void (StudioExportDialog::*start)();
            const char* sentence;
        } runs[] = {
            {&StudioExportDialog::startExport, "Export runs on the on-device engine."},
            {&StudioExportDialog::startManifestOnly, "Export runs on the on-device engine."},
            {&StudioExportDialog::startPublish, "Publishing runs on the on-device engine."},
        };
        for (const auto& run : runs) {
            SCOPED_TRACE(run.sentence);
            (d.*run.start)();
            ASSERT_TRUE(turn_until([&] { return !d.busy(); }));
            host.settle();
            EXPECT_FALSE(d.outcomeOk());
            EXPECT_EQ(host.find("resultTitle")->property("text").toString(), u"Export failed"_qs);
            // Fatal, because the next check indexes row 0.
            ASSERT_EQ(d.cardRows().size(), 1);
            EXPECT_EQ(d.cardRows()[0].toMap().value("text").toString(),
                      QString::fromUtf8(run.sentence));
            // Nothing written: the dialog may make the folder, the engine fills none.
            EXPECT_TRUE(QDir(dir.path() + u"/out"_qs).isEmpty());
        }
        EXPECT_TRUE(sheet_warnings().isEmpty());
    }
    // The inner scope has ended, so the view model, engine and saver are gone; work still due on
    // the scheduler runs while it exists.
    scheduler.runDue();
    foundation::install_scheduler(nullptr);
}

// A picture for review after a master export: written only when
// VELKOR_EXPORT_PICTURE names a file.
TEST_F(ExportSheet, PictureAfterAMasterExport) {
    QmlHost host;
    ASSERT_TRUE(host.load(kDialogQml, initial()));
    dialog->startExport();
    ASSERT_TRUE(finish());
    host.settle();
    EXPECT_TRUE(dialog->outcomeOk());
    EXPECT_EQ(host.find("resultTitle")->property("text").toString(), u"Exported"_qs);
    const QByteArray picture = qgetenv("VELKOR_EXPORT_PICTURE");
    // An unset variable reads as empty, so a normal run checks the export and writes no picture.
    if (!picture.isEmpty()) {
        EXPECT_TRUE(host.view.grabWindow().save(QString::fromUtf8(picture)));
    }
    EXPECT_TRUE(sheet_warnings().isEmpty());
}

TEST_F(ExportSheet, TheManifestRowFlipsTheSwitch) {
    QmlHost host;
    ASSERT_TRUE(host.load(kDialogQml, initial()));
    auto* row = host.find("manifestRow");
    ASSERT_TRUE(row);
    EXPECT_TRUE(host.find("manifestSwitch")->property("on").toBool());
    // The title, not the switch.
    velkor::foundation_testing::click_where_shown(&host.view, row, QPointF(20, 5));
    host.settle();
    // Both ends are checked: the click reached the presenter, and its new value came back to the
    // switch.
    EXPECT_FALSE(dialog->includeManifest());
    EXPECT_FALSE(host.find("manifestSwitch")->property("on").toBool());
    EXPECT_TRUE(sheet_warnings().isEmpty());
}

// In a sheet shorter than its content, the result card of a finished run is
// scrolled into sight whole (it came in below the visible part).
TEST_F(ExportSheet, TheResultCardIsScrolledIntoSight) {
    QmlHost host;
    ASSERT_TRUE(host.load(R"(
import QtQuick
import Velkor.Studio.Export
Item {
    required property var presenter
    width: 460; height: 520
    StudioExportDialog { objectName: "dialog"; anchors.fill: parent; presenter: parent.presenter }
}
)",
                          initial()));
    QQuickItem* card = host.find("resultCard");
    QQuickItem* footer = host.find("exportButton");
    ASSERT_TRUE(card && footer);
    dialog->startManifestOnly();
    ASSERT_TRUE(finish());
    host.settle();
    ASSERT_TRUE(card->isVisible());
    QQuickItem* window = host.view.contentItem();
    // Whole between the header and the footer's rule, in the window.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QRectF r = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        const QRectF f = footer->mapRectToScene(QRectF(0, 0, footer->width(), footer->height()));
        return r.height() > 0 && r.bottom() <= f.top() && r.top() >= 0 &&
               r.bottom() <= window->height();
    }, 10000));
    EXPECT_TRUE(sheet_warnings().isEmpty());
}

TEST_F(ExportSheet, ThePopupSheetOpensWithoutWarnings) {
    QmlHost host;
    auto* root = host.load(R"(
import QtQuick
import Velkor.Studio.Export
Item {
    id: window
    required property var presenter
    width: 800; height: 800
    ExportSheet { objectName: "sheet"; presenter: window.presenter; visible: true }
}
)",
                           initial());
    ASSERT_TRUE(root);
    // Searches QObject children, since a popup is not itself an item in the visual tree that
    // find() walks.
    auto* sheet = root->findChild<QObject*>(u"sheet"_qs);
    ASSERT_TRUE(sheet);
    // While an opening transition runs, a popup can be visible but not yet opened, so either will
    // do.
    EXPECT_TRUE(sheet->property("opened").toBool() || sheet->property("visible").toBool());
    EXPECT_LE(sheet->property("height").toDouble(), 640.0);
    EXPECT_TRUE(sheet_warnings().isEmpty());
}

const QByteArray kSegmentedQml = R"(
import QtQuick
import Velkor.Studio.Export
StudioSegmented {
    width: 300
    options: [{name: "a", label: "Alpha"}, {name: "b", label: "A label far too long to fit its segment"}]
    selection: "a"
}
)";

// Segments are named after their option: "a" gives segment_a.
QQuickItem* segment_of(QQuickItem* root, const char* name) {
    return item_named(root, QString::fromLatin1("segment_") + name);
}

TEST(ExportControls, SegmentedPressesAndSelection) {
    QmlHost host;
    auto* seg = host.load(kSegmentedQml);
    ASSERT_TRUE(seg);
    // The signal is declared in QML and has no C++ member to point to, so the spy takes it by its
    // text signature.
    QSignalSpy activated(seg, SIGNAL(activated(QString)));
    struct Case {
        const char* selection;
        bool choosable;
        const char* press;
        QStringList reported;
        bool aSelected, bSelected;
    };
    const Case cases[] = {
        {"a", true, "a", {u"a"_qs}, true, false},     // the selected one writes itself again
        {"a", true, "b", {u"b"_qs}, true, false},     // the owner decides what shows
        {"b", false, "a", {}, false, true},           // disabled: nothing happens
        {"zzz", true, "b", {u"b"_qs}, false, false},  // matching none: none selected
    };
    for (const auto& c : cases) {
        activated.clear();
        // Both properties last from row to row, so each row sets both.
        seg->setProperty("selection", QString::fromLatin1(c.selection));
        seg->setProperty("choosable", c.choosable);
        host.settle();
        // Calls `clicked` by name without a mouse event, so the empty report in the disabled row
        // cannot come from a press that missed.
        QMetaObject::invokeMethod(segment_of(seg, c.press), "clicked");
        host.settle();
        QStringList got;
        for (const auto& args : activated)
            got << args.at(0).toString();
        EXPECT_EQ(got, c.reported) << c.selection << c.press;
        EXPECT_EQ(segment_of(seg, "a")->property("selected").toBool(), c.aSelected) << c.selection;
        EXPECT_EQ(segment_of(seg, "b")->property("selected").toBool(), c.bSelected) << c.selection;
        EXPECT_DOUBLE_EQ(seg->opacity(), c.choosable ? 1.0 : 0.45);
        if (c.bSelected) {  // still purple when disabled
            EXPECT_EQ(segment_of(seg, "b")->property("color").value<QColor>(), QColor("#8B5CF6"));
        }
    }
    EXPECT_TRUE(sheet_warnings().isEmpty());
}

TEST(ExportControls, SwitchSlidesItsKnobAndChangesFill) {
    QmlHost host;
    auto* sw = host.load(R"(
import QtQuick
import Velkor.Studio.Export
StudioSwitch { on: false }
)");
    ASSERT_TRUE(sw);
    EXPECT_DOUBLE_EQ(sw->property("knobX").toDouble(), 3.0);
    EXPECT_EQ(sw->property("color").value<QColor>(), QColor("#12121C"));
    sw->setProperty("on", true);
    // The knob travels 16 pixels, from 3 to 19, over time. Exact equality works because an
    // animation finishes on its end value.
    EXPECT_TRUE(turn_until([&] { return sw->property("knobX").toDouble() == 19.0; }));
    EXPECT_TRUE(
        turn_until([&] { return sw->property("color").value<QColor>() == QColor("#8B5CF6"); }));
    EXPECT_DOUBLE_EQ(sw->width(), 38.0);
    EXPECT_DOUBLE_EQ(sw->height(), 22.0);
    EXPECT_TRUE(sheet_warnings().isEmpty());
}

}  // namespace
}  // namespace velkor::studio::testing
