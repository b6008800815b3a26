// The "Server Pool" pane, a server row and the add/edit sheet offscreen,
// over the real pool and server doubles; every QML warning is a failure.
// Clicks and keys are real input events delivered to the window.
#include <gtest/gtest.h>

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include "server_pool_rig.hpp"
#include "velkor/foundation_testing/qml_click.hpp"
#include "velkor/generation/view/server_pool_presenters.hpp"

namespace velkor::generation::view {
namespace {

using namespace server_pool_test;
using namespace velkor::generation::testing;
using H = remote::ServerHealthStatus;

// Searches depth first, the start item before its children, so the first match in child order
// wins. A null start gives null, which lets a failed lookup be passed straight into the next one.
// Only visual children are walked, so an object that is not an item is not found this way.
QQuickItem* item_named(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (auto* child : from->childItems())
        if (auto* found = item_named(child, name)) return found;
    return nullptr;
}

// The rig is declared before the view, so it is destroyed after it: the pool, the settings and the
// clock outlive whatever QML is bound to them. root is a plain pointer that TearDown deletes, so a
// test that deletes it early has to null it.
struct View : ::testing::Test {
    PoolRig rig;
    QQuickView view;
    QQuickItem* root = nullptr;

    // The temporary settings are installed before a test body can load QML, and are withdrawn only
    // after that QML is gone.
    void SetUp() override { foundation::install_defaults(&rig.defaults); }
    // The order matters. The item tree goes while the rig still stands, then the deferred deletes
    // it posted are run at once rather than left for a later event loop, and only then are the
    // settings withdrawn. Deleting a null root, after a failed load or an early delete, does
    // nothing.
    void TearDown() override {
        view.hide();
        delete root;
        root = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        foundation::install_defaults(nullptr);
    }
    // Builds the root from QML text and shows it in a fixed window size. The initial properties
    // are set during creation because required properties must have a value by then. A failed
    // ASSERT returns from this helper only; the calling test goes on.
    void load(const QByteArray& qml, const QVariantMap& initial) {
        view.resize(1000, 860);
        QQmlComponent c(view.engine());
        // The QML comes from memory. The URL just gives the component a base address and a name
        // for its error messages, so no file has to exist there.
        c.setData(qml, QUrl::fromLocalFile(QDir::tempPath() + "/server_pool_view_test.qml"));
        ASSERT_TRUE(c.isReady()) << c.errorString().toStdString();
        root = qobject_cast<QQuickItem*>(c.createWithInitialProperties(initial));
        ASSERT_TRUE(root) << c.errorString().toStdString();
        view.setContent(QUrl(), nullptr, root);
        view.show();
        view.requestActivate();
        // Rendering and delivered clicks need an exposed window, so the first settle waits for
        // that.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        settle();
    }
    // Puts the pane over the rig's pool and provider settings. Tests that want servers or a legacy
    // address present from the start set them up before this call.
    void loadPane() {
        load(R"(
import QtQuick
import Velkor.Generation.View
Item {
    width: 1000
    height: 860
    required property QtObject pool
    required property QtObject llm
    ServerPoolSettingsView { objectName: "pane"; anchors.fill: parent; pool: parent.pool; settings: parent.llm }
}
)",
             {{"pool", QVariant::fromValue<QObject*>(rig.pool.get())},
              {"llm", QVariant::fromValue<QObject*>(&rig.settings)}});
    }
    // Runs a few rounds because handling one batch of events can post the next, such as a binding
    // change that leads to a new layout. Grabbing the window forces a frame, so positions are
    // current for the next click. It does not wait for a server's reply; spin_until does that.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            if (view.isVisible()) view.grabWindow();
        }
    }
    // Items of the page and of the window's overlay (the sheet) alike.
    QQuickItem* at(const QString& name) { return item_named(view.contentItem(), name); }
    QQuickItem* in(QQuickItem* under, const QString& name) { return item_named(under, name); }
    // A missing item counts as not shown, so a false result covers both a hidden item and one that
    // was never created. isVisible also takes hidden ancestors into account.
    bool shown(const QString& name) {
        QQuickItem* i = at(name);
        return i && i->isVisible();
    }
    // The marker keeps a failed lookup apart from a text that is really empty.
    QString text(QQuickItem* i) { return i ? i->property("text").toString() : "<missing>"; }
    QString text(const QString& name) { return text(at(name)); }
    // Found by type below the root, so it needs a loaded pane.
    ServerPoolSettingsPresenter* presenter() {
        return root->findChild<ServerPoolSettingsPresenter*>();
    }
    // Looked up among the root's QObject descendants, not through at(): the sheet's contents
    // appear in the window's overlay, but the sheet object itself belongs to the pane's object
    // tree.
    QObject* sheet() { return root->findChild<QObject*>("serverEditSheet"); }
    // A sheet that does not exist counts as closed.
    bool sheetOpen() { return sheet() && sheet()->property("visible").toBool(); }
    // A real click at the item's centre.
    void press(QQuickItem* item, const char* what) {
        ASSERT_TRUE(item) << what;
        // A click aimed at a hidden item would land on whatever lies there instead. Being enabled
        // is not required, so a test can also click a disabled button and check that nothing
        // happens.
        ASSERT_TRUE(item->isVisible()) << what;
        velkor::foundation_testing::click_where_shown(&view, item);
        settle();
    }
    void press(const QString& name) { press(at(name), qPrintable(name)); }
    // Sends one key click per character to the focused field. Text is inserted into what the field
    // already holds, and it must be Latin-1, since toLatin1 turns other characters into zero.
    void type(QQuickItem* field, const QString& s) {
        ASSERT_TRUE(field);
        field->forceActiveFocus();
        for (QChar ch : s)
            QTest::keyClick(&view, ch.toLatin1());
        settle();
    }
    void key(Qt::Key k) {
        QTest::keyClick(&view, k);
        settle();
    }
    // The rows of the list, in the order they are laid out.
    std::vector<QQuickItem*> rows() {
        // The order in which items are children need not be the order on screen, so the rows found
        // are sorted by their vertical position in the scene. Hidden rows are left out.
        std::vector<QQuickItem*> out;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
            if (i->objectName().startsWith("serverRow-") && i->isVisible()) out.push_back(i);
            for (auto* c : i->childItems())
                walk(c);
        };
        walk(view.contentItem());
        std::sort(out.begin(), out.end(), [](QQuickItem* a, QQuickItem* b) {
            return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
        });
        return out;
    }
};

TEST_F(View, EmptyPaneShowsTheEmptyStateAndNoStatusLine) {
    loadPane();
    EXPECT_TRUE(shown("emptyState"));
    EXPECT_TRUE(shown("addCustomServer"));
    // With no servers there is nothing to check.
    EXPECT_FALSE(at("checkAll")->isEnabled());
    EXPECT_FALSE(shown("statusLine"));
    EXPECT_FALSE(shown("migrationNotice"));
    EXPECT_TRUE(rows().empty());
    // Compared with the presenter's own answer, so the test holds whether or not the line is
    // shown.
    EXPECT_EQ(shown("apiKeyPage"), presenter()->showsApiKeyPageLine());
    EXPECT_EQ(text("strategyDescription"), "Pick the server with fewest active jobs");
    // "Add Custom Server" opens the add sheet.
    press("addCustomServer");
    EXPECT_TRUE(sheetOpen());
    EXPECT_EQ(text("sheetTitle"), "Add Server");
    press("cancelButton");
    EXPECT_FALSE(sheetOpen());
    EXPECT_TRUE(rig.pool->servers().empty());
}

// Three servers cover three outcomes of one run: a prompt success, a refusal, and a reply held
// back so that the run stays open while the pane is examined.
TEST_F(View, ThreeServersShowRowsInOrderTheStatusLineAndCheckAllsSpinner) {
    GenerationServerDouble healthy, denied, stalled;
    const auto a = rig.pool->addServer("Healthy GPU", healthy.url(), "");
    const auto b = rig.pool->addServer("Denied GPU", denied.url(), "");
    const auto c = rig.pool->addServer("Slow GPU", stalled.url(), "");
    loadPane();
    auto list = rows();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->objectName(), "serverRow-Healthy GPU");
    EXPECT_EQ(list[1]->objectName(), "serverRow-Denied GPU");
    EXPECT_EQ(list[2]->objectName(), "serverRow-Slow GPU");
    EXPECT_FALSE(shown("emptyState"));
    EXPECT_TRUE(shown("statusLine"));
    // No server has been checked yet, so the text has no healthy count; it gains one further down.
    EXPECT_EQ(text("statusText"), "3 servers");

    healthy.http.script("/health", {status_reply(204, "No Content", "")});
    denied.http.script("/health", {status_reply(401, "Unauthorized", "no")});
    Reply held = status_reply(200, "OK", "late");
    // Without the hold the run could end before the spinner and the disabled button are looked at.
    held.held = true;
    stalled.http.script("/health", {held});
    QQuickItem* checkAll = at("checkAll");
    EXPECT_TRUE(in(checkAll, "checkAllSymbol")->isVisible());
    EXPECT_FALSE(in(checkAll, "checkAllSpinner")->isVisible());
    press(checkAll, "checkAll");
    EXPECT_TRUE(presenter()->isCheckingHealth());
    EXPECT_FALSE(checkAll->isEnabled());
    // The spinner stands in the symbol's place while the run goes on.
    EXPECT_TRUE(in(checkAll, "checkAllSpinner")->isVisible());
    EXPECT_FALSE(in(checkAll, "checkAllSymbol")->isVisible());
    // Once the third request has arrived and the other two servers have their verdicts, the held
    // reply alone keeps the run going.
    stalled.http.wait_requests(1);
    spin_until([&] {
        return rig.pool->server(a.id)->healthStatus == H::healthy &&
               rig.pool->server(b.id)->healthStatus == H::unhealthy;
    });
    settle();
    press(checkAll, "checkAll again");  // ignored while the run goes on
    // Still one request: the second click started no new run.
    EXPECT_EQ(healthy.requestsTo("/health").size(), 1u);
    auto dot = [&](QQuickItem* row) { return in(row, "healthDot")->property("tooltipText").toString(); };
    list = rows();
    // A 204 counts as healthy just as a 200 does, a 401 is unhealthy with its code in the tooltip,
    // and the held server is still being checked, so one of three is healthy.
    EXPECT_EQ(dot(list[0]), "Healthy");
    EXPECT_EQ(dot(list[1]), "Unhealthy: HTTP 401");
    EXPECT_EQ(dot(list[2]), "Checking...");
    EXPECT_EQ(text("statusText"), "3 servers, 1 healthy");
    stalled.http.release(1);
    spin_until([&] { return !presenter()->isCheckingHealth(); });
    settle();
    EXPECT_TRUE(checkAll->isEnabled());
    EXPECT_TRUE(in(checkAll, "checkAllSymbol")->isVisible());
    EXPECT_FALSE(in(checkAll, "checkAllSpinner")->isVisible());
    EXPECT_EQ(rig.pool->server(c.id)->healthStatus, H::healthy);
}

TEST_F(View, RowActionsGoThroughThePool) {
    const auto a = rig.pool->addServer("A", "http://a:8001", "");
    const auto b = rig.pool->addServer("B", "http://b:8001", "");
    loadPane();
    auto list = rows();
    ASSERT_EQ(list.size(), 2u);
    // The switch off stores the server disabled; the row follows with its badge.
    press(in(list[0], "enableSwitch"), "switch");
    // The state is read from the pool by id, since a is the value that addServer returned before
    // the click.
    EXPECT_FALSE(rig.pool->server(a.id)->isEnabled);
    EXPECT_FALSE(in(list[0], "enableSwitch")->property("checked").toBool());
    EXPECT_TRUE(in(list[0], "disabledBadge")->isVisible());
    // The trash removes at once.
    press(in(list[1], "removeButton"), "remove");
    // list[1] belongs to the removed server and must not be used from here on; the count comes
    // from a fresh walk.
    EXPECT_FALSE(rig.pool->server(b.id));
    EXPECT_EQ(rows().size(), 1u);
    // "Least Loaded" after another strategy.
    press("strategy-0");
    // Round robin is chosen first so that the later click on least loaded makes a real change.
    EXPECT_EQ(rig.pool->routingStrategy(), remote::RoutingStrategy::roundRobin);
    EXPECT_EQ(text("strategyDescription"), "Cycle through enabled servers evenly");
    press("strategy-1");
    EXPECT_EQ(rig.pool->routingStrategy(), remote::RoutingStrategy::leastLoaded);
    EXPECT_EQ(text("strategyDescription"), "Pick the server with fewest active jobs");
}

TEST_F(View, AddThroughTheSheetWithKeysAndSteppers) {
    rig.pool->addServer("First", "http://a:8001", "");
    loadPane();
    press("addServer");
    ASSERT_TRUE(sheetOpen());
    // These pointers are used again after the sheet has been closed and reopened, so the test
    // relies on the fields living on between openings.
    QQuickItem* name = at("nameField");
    QQuickItem* url = at("urlField");
    QQuickItem* keyField = at("apiKeyField");
    QQuickItem* jobs = at("jobsStepper");
    QQuickItem* prio = at("priorityStepper");
    QQuickItem* confirm = at("confirmButton");
    EXPECT_EQ(text(name), "");
    EXPECT_EQ(text(url), "");
    EXPECT_EQ(jobs->property("value").toInt(), 2);
    EXPECT_EQ(prio->property("value").toInt(), 1);
    EXPECT_EQ(text(confirm), "Add");
    EXPECT_EQ(keyField->property("echoMode").toInt(), 2);  // TextInput.Password
    // A URL of blanks keeps the confirm disabled, Return too.
    type(url, "   ");
    // Blanks alone do not count as an address, and Return follows the same rule as the button: the
    // sheet stays open and the pool keeps its one server.
    EXPECT_FALSE(confirm->isEnabled());
    key(Qt::Key_Return);
    EXPECT_TRUE(sheetOpen());
    EXPECT_EQ(rig.pool->servers().size(), 1u);
    // Escape is Cancel.
    key(Qt::Key_Escape);
    EXPECT_FALSE(sheetOpen());
    EXPECT_EQ(rig.pool->servers().size(), 1u);

    press("addServer");
    ASSERT_TRUE(sheetOpen());
    EXPECT_EQ(text(url), "");  // opens empty again
    type(name, "Studio GPU");
    type(url, "http://10.0.0.9:8001");
    type(keyField, "sk-typed");
    EXPECT_EQ(text(keyField), "sk-typed");
    jobs->forceActiveFocus();
    // The stepper starts at 2, so twelve steps would reach 14 without the upper bound. Six steps
    // down from 10 then give the 4 expected in the stored server.
    for (int i = 0; i < 12; ++i)
        key(Qt::Key_Up);  // held at 10
    EXPECT_EQ(jobs->property("value").toInt(), 10);
    for (int i = 0; i < 6; ++i)
        key(Qt::Key_Down);
    prio->forceActiveFocus();
    key(Qt::Key_Down);  // held at 1
    // Starting from the lower bound of 1, two steps up give priority 3.
    key(Qt::Key_Up);
    key(Qt::Key_Up);
    // Return confirms even while a stepper has the focus.
    key(Qt::Key_Return);
    EXPECT_FALSE(sheetOpen());
    ASSERT_EQ(rig.pool->servers().size(), 2u);
    // A new server is appended, so it is the last one.
    const remote::RemoteServer& last = rig.pool->servers().back();
    EXPECT_EQ(last.name, "Studio GPU");
    EXPECT_EQ(last.url, "http://10.0.0.9:8001");
    EXPECT_EQ(last.apiKey, "sk-typed");
    EXPECT_EQ(last.maxConcurrentJobs, 4);
    EXPECT_EQ(last.priority, 3);
    EXPECT_EQ(rows().size(), 2u);
}

TEST_F(View, EditSheetOpensWithTheServerAndSavesAClearedKey) {
    auto s = rig.pool->addServer("GPU", "http://a:8001", "sk-old");
    // The record is read back before it is edited, so that updateServer receives the pool's
    // current version with only the two numbers changed.
    s = *rig.pool->server(s.id);
    s.maxConcurrentJobs = 5;
    s.priority = 4;
    rig.pool->updateServer(s);
    loadPane();
    press(in(rows()[0], "editButton"), "edit");
    ASSERT_TRUE(sheetOpen());
    EXPECT_EQ(text("sheetTitle"), "Edit Server");
    EXPECT_EQ(text("confirmButton"), "Save");
    EXPECT_EQ(text("nameField"), "GPU");
    EXPECT_EQ(text("urlField"), "http://a:8001");
    EXPECT_EQ(text("apiKeyField"), "sk-old");
    EXPECT_NE(at("apiKeyField")->property("displayText").toString(), "sk-old");  // masked
    EXPECT_EQ(at("jobsStepper")->property("value").toInt(), 5);
    EXPECT_EQ(at("priorityStepper")->property("value").toInt(), 4);
    QQuickItem* keyField = at("apiKeyField");
    keyField->forceActiveFocus();
    // Select all, then Backspace, empties the field whatever its length.
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    key(Qt::Key_Backspace);
    EXPECT_EQ(text(keyField), "");
    type(at("urlField"), "/");
    press("confirmButton");
    EXPECT_FALSE(sheetOpen());
    const auto saved = *rig.pool->server(s.id);
    EXPECT_EQ(saved.apiKey, "");
    EXPECT_EQ(saved.url, "http://a:8001/");
    // keyItem answers "<no item>" when the keyring has no entry, so an empty string shows that the
    // entry is still there with an empty value.
    EXPECT_EQ(rig.keyItem(s.id), "");
}

TEST_F(View, TheLegacyNoticeImportsOnceAndGoes) {
    // Set before the pane loads, so the notice must be there at first sight.
    rig.setLegacy("http://old:8001", "sk-legacy");
    loadPane();
    ASSERT_TRUE(shown("migrationNotice"));
    press("importLegacy");
    EXPECT_FALSE(shown("migrationNotice"));
    ASSERT_EQ(rows().size(), 1u);
    // The imported server gets the name "Remote Server", which the row's object name carries.
    EXPECT_EQ(rows()[0]->objectName(), "serverRow-Remote Server");
}

// Shows a row without pool or presenter. The host item supplies the record as plain properties and
// collects what the row reports in flips.
TEST_F(View, ARowStandingAlone) {
    load(R"(
import QtQuick
import Velkor.Generation.View
Item {
    width: 800
    height: 120
    property bool enabledNow: false
    property var flips: []
    ServerRow {
        objectName: "row"
        width: 800
        serverId: "6B1D3C4E-0000-4000-8000-000000000001"
        name: "Studio GPU"
        url: "http://192.168.1.20:8001"
        isEnabled: parent.enabledNow
        maxConcurrentJobs: 3
        priority: 2
        healthStatus: "unhealthy"
        activeJobCount: 1
        lastError: undefined
        averageJobDuration: 125.9
        onToggled: on => parent.flips = parent.flips.concat([on])
    }
}
)",
         {});
    QQuickItem* row = at("row");
    ASSERT_TRUE(row);
    EXPECT_TRUE(in(row, "disabledBadge")->isVisible());
    EXPECT_EQ(in(row, "maxLabel")->property("text").toString(), "Max: 3");
    EXPECT_EQ(in(row, "priorityLabel")->property("text").toString(), "Priority: 2");
    EXPECT_TRUE(in(row, "activeLabel")->isVisible());
    EXPECT_EQ(in(row, "activeLabel")->property("text").toString(), "1 active");
    // 125.9 seconds loses its fraction: 125 is 2 minutes and 5 seconds.
    EXPECT_EQ(in(row, "durationLabel")->property("text").toString(), "2m5s avg");
    // An unhealthy server with an undefined lastError still gets a readable reason.
    EXPECT_EQ(in(row, "healthDot")->property("tooltipText").toString(), "Unhealthy: unknown error");
    QQuickItem* sw = in(row, "enableSwitch");
    EXPECT_FALSE(sw->property("checked").toBool());
    press(sw, "switch");
    // The row only reports the wish. One click yields one toggled(true), while the switch keeps
    // following isEnabled, which the host has not changed.
    EXPECT_EQ(root->property("flips").toList(), QVariantList{true});
    EXPECT_FALSE(sw->property("checked").toBool());  // until the record changes
    root->setProperty("enabledNow", true);
    settle();
    EXPECT_TRUE(sw->property("checked").toBool());
    EXPECT_FALSE(in(row, "disabledBadge")->isVisible());
}

// The presenter is created before the QML that binds to it and is driven without a pool; the spy
// records what would be saved.
TEST_F(View, TheSheetStandingAlone) {
    ServerEditSheetPresenter presenter;
    remote::RemoteServer s;
    s.name = "GPU";
    s.url = "http://a:8001";
    presenter.init(s);
    QSignalSpy saved(&presenter, &ServerEditSheetPresenter::saved);
    load(R"(
import QtQuick
import Velkor.Generation.View
Item {
    id: host
    width: 800
    height: 600
    required property ServerEditSheetPresenter presenter
    ServerEditSheet { presenter: host.presenter }
}
)",
         {{"presenter", QVariant::fromValue<QObject*>(&presenter)}});
    // There is no pane button here to open the sheet, so its open method is called by name.
    QMetaObject::invokeMethod(sheet(), "open");
    settle();
    ASSERT_TRUE(sheetOpen());
    EXPECT_EQ(sheet()->property("width").toDouble(), 450.0);
    EXPECT_EQ(text("sheetTitle"), "Edit Server");
    press("cancelButton");
    // Cancel saves nothing. In this host it also leaves the sheet up, as the next press needs a
    // visible confirm button; in the pane, Cancel closes it.
    EXPECT_EQ(saved.count(), 0);
    press("confirmButton");
    ASSERT_EQ(saved.count(), 1);
    EXPECT_EQ(saved.at(0).at(0).toString(), "GPU");
    // The view goes before the presenter it binds to.
    delete root;
    // TearDown deletes root as well, so it must be null by then.
    root = nullptr;
}

}  // namespace
}  // namespace velkor::generation::view
