// The "Server Pool" pane's presenters without Quick: a row's texts, the
// sheet's form and confirm rules, and the pane over the real pool (its
// settings file, the in-memory keyring and self-hosted server doubles).
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>
#include <limits>

#include "server_pool_rig.hpp"
#include "velkor/generation/cloud/cloud_generation_client.hpp"
#include "velkor/generation/view/server_pool_presenters.hpp"

namespace velkor::generation::view {
namespace {

using namespace server_pool_test;
using namespace velkor::generation::testing;
using H = remote::ServerHealthStatus;

// The pane takes and reports server ids as text in this form: no braces, upper case.
// EditOpensWithTheServerAndSavesTheFormAsTyped compares editingServerId() with it directly, so a
// change of case or braces here breaks that test.
QString id_text(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

TEST(ServerRowTexts, DurationsAsTheRowWritesThem) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double d;
        const char* text;
    } cases[] = {{0, "0s avg"},         {42.4, "42s avg"},     {59.4, "59s avg"},
                 {59.7, "60s avg"},     {60, "1m0s avg"},      {61.99, "1m1s avg"},
                 {125.9, "2m5s avg"},   {3600, "60m0s avg"},   {7322.5, "122m2s avg"},
                 {inf, ""},             {-inf, ""},            {std::nan(""), ""}};
    for (const Case& c : cases)
        EXPECT_EQ(ServerRowPresenter::formatDuration(c.d), QString::fromLatin1(c.text)) << c.d;
}

// Each case edits one base server and lists what the row must show for it. An expected text of ""
// also means that its label is hidden, which the loop derives with isEmpty().
TEST(ServerRowTexts, LabelsBadgeAndHealthHoverTexts) {
    struct Case {
        const char* what;
        remote::RemoteServer s;
        bool badge;
        QString active;  // "" for no label
        QString duration;
        QString tooltip;
    };
    // Builds the base server and lets the case change just the fields it is about. The rest keep
    // their defaults, which is why the loop can expect "Max: 2" and "Priority: 1" without a column
    // for them; a case that edits either one needs its own expectation.
    auto server = [](auto&& edit) {
        remote::RemoteServer s;
        s.name = "GPU";
        s.url = "http://10.0.0.2:8001";
        edit(s);
        return s;
    };
    const Case cases[] = {
        {"fresh", server([](remote::RemoteServer&) {}), false, "", "", "Not checked yet"},
        {"one active", server([](remote::RemoteServer& s) { s.activeJobCount = 1; }), false,
         "1 active", "", "Not checked yet"},
        {"three active, healthy", server([](remote::RemoteServer& s) {
             s.activeJobCount = 3;
             s.healthStatus = H::healthy;
         }),
         false, "3 active", "", "Healthy"},
        {"average", server([](remote::RemoteServer& s) { s.averageJobDuration = 125.9; }), false,
         "", "2m5s avg", "Not checked yet"},
        {"non-finite average",
         server([](remote::RemoteServer& s) { s.averageJobDuration = std::nan(""); }), false, "",
         "", "Not checked yet"},
        {"unhealthy, no error",
         server([](remote::RemoteServer& s) { s.healthStatus = H::unhealthy; }), false, "", "",
         "Unhealthy: unknown error"},
        {"unhealthy with error", server([](remote::RemoteServer& s) {
             // The tooltip takes its reason from lastError; the case above leaves it unset and
             // gets "unknown error" instead.
             s.healthStatus = H::unhealthy;
             s.lastError = "HTTP 401";
         }),
         false, "", "", "Unhealthy: HTTP 401"},
        {"checking, disabled", server([](remote::RemoteServer& s) {
             s.healthStatus = H::checking;
             s.isEnabled = false;
         }),
         true, "", "", "Checking..."},
    };
    for (const Case& c : cases) {
        // A new row per case, so no text can be left over from the server before.
        ServerRowPresenter row;
        row.setServer(c.s);
        EXPECT_EQ(row.showsDisabledBadge(), c.badge) << c.what;
        EXPECT_EQ(row.showsActive(), !c.active.isEmpty()) << c.what;
        EXPECT_EQ(row.activeText(), c.active) << c.what;
        EXPECT_EQ(row.showsDuration(), !c.duration.isEmpty()) << c.what;
        EXPECT_EQ(row.durationText(), c.duration) << c.what;
        EXPECT_EQ(row.healthTooltip(), c.tooltip) << c.what;
        EXPECT_EQ(row.maxText(), "Max: 2") << c.what;
        EXPECT_EQ(row.priorityText(), "Priority: 1") << c.what;
    }
}

// A row can also be filled one role at a time, without setServer(). The optional roles arrive as
// QVariant, and an invalid QVariant means "no value".
TEST(ServerRowTexts, TheModelsOptionalRolesComeInAsVariants) {
    ServerRowPresenter row;
    // The spy has to be in place before the first setter, as the count of 3 below is one signal
    // for each of the three setters.
    QSignalSpy changed(&row, &ServerRowPresenter::changed);
    row.setAverageJobDurationValue(QVariant(59.7));
    row.setLastErrorValue(QVariant(QStringLiteral("Invalid URL")));
    row.setHealthStatusRaw("unhealthy");
    EXPECT_EQ(row.durationText(), "60s avg");
    EXPECT_EQ(row.healthTooltip(), "Unhealthy: Invalid URL");
    EXPECT_EQ(changed.count(), 3);
    row.setHealthStatusRaw("unhealthy");  // no change, no signal
    EXPECT_EQ(changed.count(), 3);
    // Clearing the roles leaves the status at "unhealthy", so the tooltip falls back to its text
    // for a missing error, and the duration label goes away.
    row.setAverageJobDurationValue(QVariant());
    row.setLastErrorValue(QVariant());
    EXPECT_FALSE(row.showsDuration());
    EXPECT_EQ(row.healthTooltip(), "Unhealthy: unknown error");
}

// The row just passes on what was asked. Its own state follows setServer(), so after toggle(true)
// on a disabled server it still reads as disabled until its owner hands it a changed server.
TEST(ServerRowTexts, ActionsAreReportedOnceEachAndChangeNothing) {
    ServerRowPresenter row;
    remote::RemoteServer s;
    s.isEnabled = false;
    row.setServer(s);
    QSignalSpy toggled(&row, &ServerRowPresenter::toggleRequested);
    QSignalSpy removed(&row, &ServerRowPresenter::removeRequested);
    row.toggle(true);
    row.remove();
    ASSERT_EQ(toggled.count(), 1);
    // The signal carries the wanted state, not the present one, which is false here.
    EXPECT_TRUE(toggled.at(0).at(0).toBool());
    EXPECT_EQ(removed.count(), 1);
    EXPECT_FALSE(row.isEnabled());
}

// One emission of the sheet's saved signal. The members stand in the order of the signal's
// arguments, because SheetSpy fills them by position.
struct Saved {
    QString name, url, key;
    int max = 0, priority = 0;
};

// Records what a sheet reports. The lambdas hold `this` and the connections have no receiver
// object, so they last as long as the sheet: the spy must not be copied or moved, and must exist
// whenever the sheet can still emit.
struct SheetSpy {
    std::vector<Saved> saves;
    int dismissals = 0;
    explicit SheetSpy(ServerEditSheetPresenter& sheet) {
        QObject::connect(&sheet, &ServerEditSheetPresenter::saved,
                         [this](const QString& n, const QString& u, const QString& k, int m, int p) {
                             saves.push_back({n, u, k, m, p});
                         });
        QObject::connect(&sheet, &ServerEditSheetPresenter::dismissed, [this] { ++dismissals; });
    }
};

// One sheet object serves both modes, and init() picks the mode: no server means adding, a server
// means editing. The second init() here also shows that title, button label and fields are
// replaced together.
TEST(ServerEditSheet, OpensEmptyForANewServerAndWithTheValuesForAnEdit) {
    ServerEditSheetPresenter sheet;
    sheet.init(std::nullopt);
    EXPECT_EQ(sheet.title(), "Add Server");
    EXPECT_EQ(sheet.confirmLabel(), "Add");
    EXPECT_EQ(sheet.name(), "");
    EXPECT_EQ(sheet.url(), "");
    EXPECT_EQ(sheet.apiKey(), "");
    EXPECT_EQ(sheet.maxConcurrentJobs(), 2);
    EXPECT_EQ(sheet.priority(), 1);
    // The form starts without a URL, and that alone keeps the button off; ConfirmRules has the
    // details.
    EXPECT_FALSE(sheet.confirmEnabled());
    EXPECT_TRUE(sheet.urlPlaceholder().startsWith("http://192.168."));
    EXPECT_TRUE(sheet.urlPlaceholder().endsWith(":8001"));

    remote::RemoteServer s;
    s.name = "Studio GPU";
    s.url = "http://10.0.0.2:8001";
    s.apiKey = "sk-held";
    s.maxConcurrentJobs = 4;
    s.priority = 7;
    // Nothing has been typed, yet confirm is enabled, since the URL came with the server.
    sheet.init(s);
    EXPECT_EQ(sheet.title(), "Edit Server");
    EXPECT_EQ(sheet.confirmLabel(), "Save");
    EXPECT_EQ(sheet.name(), "Studio GPU");
    EXPECT_EQ(sheet.url(), "http://10.0.0.2:8001");
    EXPECT_EQ(sheet.apiKey(), "sk-held");
    EXPECT_EQ(sheet.maxConcurrentJobs(), 4);
    EXPECT_EQ(sheet.priority(), 7);
    EXPECT_TRUE(sheet.confirmEnabled());
}

// The URL alone decides whether confirm is allowed: it must hold something other than white space,
// and line breaks, tabs and U+2029 count as white space. It is not parsed, so "not a url" passes.
// An empty name becomes "Server", but a name of three spaces is not empty and is kept.
TEST(ServerEditSheet, ConfirmRules) {
    struct Case {
        const char* what;
        QString name, url, key;
        bool enabled;
        QString passedName;
    } cases[] = {
        {"empty name", "", "http://a:8001", "", true, "Server"},
        {"three spaces kept", "   ", "http://a:8001", "", true, "   "},
        {"url of spaces", "A", "   ", "", false, ""},
        {"url of line breaks", "A", "\n\r\n", "", false, ""},
        {"url of tabs and a paragraph break", "A", "\t\u2029 ", "", false, ""},
        {"empty url", "A", "", "k", false, ""},
        {"leading space kept", "A", " http://a:8001", "k", true, "A"},
        {"no scheme, no check", "A", "not a url", "", true, "A"},
    };
    for (const Case& c : cases) {
        ServerEditSheetPresenter sheet;
        sheet.init(std::nullopt);
        // Connected after init(), so just the signals caused by confirm() are counted.
        SheetSpy spy(sheet);
        sheet.setName(c.name);
        sheet.setUrl(c.url);
        sheet.setApiKey(c.key);
        EXPECT_EQ(sheet.confirmEnabled(), c.enabled) << c.what;
        // confirm() applies the same rule itself and returns whether it saved, so a caller that
        // ignores confirmEnabled() cannot push a blank URL through.
        EXPECT_EQ(sheet.confirm(), c.enabled) << c.what;
        // A refused confirm does nothing at all: no save, and no dismissal either, so the sheet
        // stays open with what was typed.
        if (!c.enabled) {
            EXPECT_TRUE(spy.saves.empty()) << c.what;
            EXPECT_EQ(spy.dismissals, 0) << c.what;
            continue;
        }
        // Fatal on purpose: the lines below index saves[0].
        ASSERT_EQ(spy.saves.size(), 1u) << c.what;
        EXPECT_EQ(spy.saves[0].name, c.passedName) << c.what;
        // The URL goes out exactly as typed, leading space included; the sheet does no trimming.
        EXPECT_EQ(spy.saves[0].url, c.url) << c.what;
        EXPECT_EQ(spy.saves[0].key, c.key) << c.what;
        // A confirm that goes through also closes the sheet, once.
        EXPECT_EQ(spy.dismissals, 1) << c.what;
    }
}

// Both steppers clamp instead of refusing: 0 and -5 become 1, and 11 becomes 10. The test then
// goes on with the same sheet to compare cancel with confirm.
TEST(ServerEditSheet, SteppersStayWithinOneToTenAndCancelNeverSaves) {
    ServerEditSheetPresenter sheet;
    remote::RemoteServer s;
    s.url = "http://a:8001";
    s.apiKey = "sk-old";
    sheet.init(s);
    SheetSpy spy(sheet);
    // The list's element type comes from the one spelled-out std::pair; the bare braces could not
    // supply it. The pair {6, 6} must stay last, as the save checked at the end expects 6 in both
    // fields.
    for (auto [in, out] : {std::pair{0, 1}, {-5, 1}, {1, 1}, {10, 10}, {11, 10}, {6, 6}}) {
        sheet.setMaxConcurrentJobs(in);
        sheet.setPriority(in);
        EXPECT_EQ(sheet.maxConcurrentJobs(), out) << in;
        EXPECT_EQ(sheet.priority(), out) << in;
    }
    sheet.setApiKey("");
    // Cancel dismisses without a save but does not reset the form, which is why the confirm()
    // below can still send the values set above.
    sheet.cancel();
    EXPECT_TRUE(spy.saves.empty());
    EXPECT_EQ(spy.dismissals, 1);
    ASSERT_TRUE(sheet.confirm());
    ASSERT_EQ(spy.saves.size(), 1u);
    EXPECT_EQ(spy.saves[0].key, "");  // a cleared key is passed as empty
    EXPECT_EQ(spy.saves[0].max, 6);
    EXPECT_EQ(spy.saves[0].priority, 6);
}

// The order of the labels is part of the contract: strategyIndex() and pickStrategy() use
// positions in this list, with 0 for round robin and 1 for least loaded.
TEST(ServerPoolTexts, StrategiesAndTheKeyPageAddress) {
    // No pool and no settings object are set, so these texts must not depend on either.
    ServerPoolSettingsPresenter pane;
    EXPECT_EQ(pane.strategyLabels(),
              (QStringList{"Round Robin", "Least Loaded", "Priority", "Manual"}));
    EXPECT_EQ(routingStrategyDescription(remote::RoutingStrategy::priority),
              "Use highest-priority server with capacity");
    struct Case {
        const char* setting;
        const char* cloud;
        const char* address;
    } cases[] = {
        {"", "https://cloud.example:8443/api/v1/x?y=1", "https://cloud.example:8443/playground/api-key"},
        {"", "https://cloud.example", "https://cloud.example/playground/api-key"},
        {"https://keys.example/page", "https://cloud.example", "https://keys.example/page"},
        {"", "", ""},
        {"", "not an address", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cloud::cloudApiKeyPageAddress(c.setting, c.cloud), QString::fromLatin1(c.address))
            << c.cloud;
}

// Rig and pane for the tests below. The pane is declared after the rig so that it is destroyed
// first, while the pool and settings it points to still exist.
struct Pane : ::testing::Test {
    PoolRig rig;
    std::unique_ptr<ServerPoolSettingsPresenter> pane;

    // Opened by the test and not by the fixture, so a test can fill the pool or the legacy
    // settings first. Calling it again replaces the pane, and references from an earlier call are
    // then dead.
    ServerPoolSettingsPresenter& open() {
        pane = std::make_unique<ServerPoolSettingsPresenter>(&rig.defaults);
        pane->setPool(rig.pool.get());
        pane->setSettingsObject(&rig.settings);
        return *pane;
    }
    remote::ServerPoolManager& pool() { return *rig.pool; }
    // The sheet's form as a person fills it, then Add or Save.
    void fillAndConfirm(const QString& name, const QString& url, const QString& key, int max,
                        int priority) {
        auto* sheet = pane->sheet();
        sheet->setName(name);
        sheet->setUrl(url);
        sheet->setApiKey(key);
        sheet->setMaxConcurrentJobs(max);
        sheet->setPriority(priority);
        // An ASSERT in a helper ends the helper, not the test; the caller carries on and fails at
        // its own checks.
        ASSERT_TRUE(sheet->confirm());
    }
};

TEST_F(Pane, AnEmptyPoolShowsTheEmptyStateWithoutCheckAllOrStatusLine) {
    auto& p = open();
    EXPECT_TRUE(p.showsEmptyState());
    EXPECT_FALSE(p.checkAllEnabled());
    EXPECT_FALSE(p.showsStatusLine());
    EXPECT_FALSE(p.showAddSheet());
    EXPECT_FALSE(p.isEditing());
    EXPECT_FALSE(p.isCheckingHealth());
    // With no servers there is nothing to wait for, so a run must not start; otherwise the pane
    // would show itself as checking with no result to end it.
    p.checkAll();
    EXPECT_FALSE(p.isCheckingHealth());
    // Nothing has been picked yet: index 1, least loaded, is the default.
    EXPECT_EQ(p.strategyIndex(), 1);
    EXPECT_EQ(p.strategyDescription(), "Pick the server with fewest active jobs");
}

TEST_F(Pane, ServersGiveRowsInListOrderAndTheStatusLine) {
    auto& p = open();
    QSignalSpy changed(&p, &ServerPoolSettingsPresenter::changed);
    pool().addServer("A", "http://a:8001", "");
    pool().addServer("B", "http://b:8001", "");
    // At least one signal, as the number per added server is left open.
    EXPECT_GE(changed.count(), 1);
    EXPECT_FALSE(p.showsEmptyState());
    EXPECT_TRUE(p.checkAllEnabled());
    EXPECT_TRUE(p.showsStatusLine());
    // No health count in the text, because neither server has been checked.
    EXPECT_EQ(p.statusSummary(), "2 servers");
    ASSERT_EQ(p.servers()->rowCount(), 2);
    // The role number is looked up by its name, as a QML delegate would reach it, so the test does
    // not depend on the numbering.
    const int name = p.servers()->roleNames().key("name");
    EXPECT_EQ(p.servers()->index(0, 0).data(name).toString(), "A");
    EXPECT_EQ(p.servers()->index(1, 0).data(name).toString(), "B");
}

// Two servers that finish at different times: one answers at once, the other is held until
// released. The gap between them is where the run must still count as going on.
TEST_F(Pane, CheckAllRunsOnceAtATimeAndEndsWhenEveryCheckHas) {
    GenerationServerDouble healthy, stalled;
    // A 204 with an empty body is enough for "healthy".
    healthy.http.script("/health", {status_reply(204, "No Content", "")});
    Reply held = status_reply(200, "OK", "late");
    held.held = true;
    stalled.http.script("/health", {held});
    auto& p = open();
    const auto a = pool().addServer("A", healthy.url(), "");
    const auto b = pool().addServer("B", stalled.url(), "");
    p.checkAll();
    EXPECT_TRUE(p.isCheckingHealth());
    EXPECT_FALSE(p.checkAllEnabled());
    p.checkAll();  // ignored while the run goes on
    // Wait until the held request has really arrived, so that release(1) further down has a reply
    // to let go.
    stalled.http.wait_requests(1);
    // Results are stored as they come: A is already healthy while B is still being checked, and
    // the pane stays busy because of B alone.
    spin_until([&] { return pool().server(a.id)->healthStatus == H::healthy; });
    EXPECT_EQ(pool().server(b.id)->healthStatus, H::checking);
    EXPECT_TRUE(p.isCheckingHealth());
    // The rows' own actions stay usable meanwhile.
    p.beginAdd();
    EXPECT_TRUE(p.showAddSheet());
    p.sheet()->cancel();
    stalled.http.release(1);
    spin_until([&] { return !p.isCheckingHealth(); });
    EXPECT_TRUE(p.checkAllEnabled());
    EXPECT_EQ(pool().server(b.id)->healthStatus, H::healthy);
    // One request each proves that the second checkAll() was dropped, not queued for later.
    EXPECT_EQ(healthy.requestsTo("/health").size(), 1u);
    EXPECT_EQ(stalled.requestsTo("/health").size(), 1u);
    EXPECT_EQ(p.statusSummary(), "2 servers, 2 healthy");
}

// The pane is destroyed with a request still in flight. The answer must land in the pool all the
// same, without touching the pane that started the check.
TEST_F(Pane, ACheckAllOutlivesThePane) {
    GenerationServerDouble stalled;
    Reply held = status_reply(200, "OK", "late");
    held.held = true;
    stalled.http.script("/health", {held});
    open();
    const auto a = pool().addServer("A", stalled.url(), "");
    pane->checkAll();
    // Without this wait the pane could be gone before the request is out, and the test would no
    // longer cover a running check.
    stalled.http.wait_requests(1);
    pane.reset();
    stalled.http.release(1);
    spin_until([&] { return pool().server(a.id)->healthStatus == H::healthy; });
    // A pane made anew starts idle.
    EXPECT_FALSE(open().isCheckingHealth());
}

TEST_F(Pane, ARowsHealthCheckShowsItsReasonOnTheRow) {
    GenerationServerDouble denied;
    denied.http.script("/health", {status_reply(401, "Unauthorized", "no")});
    auto& p = open();
    const auto a = pool().addServer("A", denied.url(), "");
    p.checkHealth(id_text(a.id));
    // The status changes within the checkHealth() call, before the event loop has run, so the row
    // can show "Checking..." immediately.
    EXPECT_EQ(pool().server(a.id)->healthStatus, H::checking);
    spin_until([&] { return pool().server(a.id)->healthStatus != H::checking; });
    ServerRowPresenter row;
    // Fed from the pool's own record, so this covers the whole way from the HTTP status through
    // lastError to the tooltip.
    row.setServer(*pool().server(a.id));
    EXPECT_EQ(row.healthTooltip(), "Unhealthy: HTTP 401");
    EXPECT_EQ(row.healthStatusRaw(), "unhealthy");
}

// The notice shows when there is a legacy address and the flag is not true. A flag that was never
// written counts as false. The address is compared with empty without trimming, so " " still
// brings the notice up.
TEST_F(Pane, TheMigrationNoticeFollowsTheAddressAndTheFlag) {
    struct Case {
        const char* url;
        std::optional<bool> flag;  // none: never written
        bool notice;
    } cases[] = {
        {"http://old:8001", std::nullopt, true}, {"http://old:8001", false, true},
        {"http://old:8001", true, false},        {"", false, false},
        {"", true, false},                       {" ", false, true},
    };
    for (const Case& c : cases) {
        // A rig per case keeps "never written" real: a flag left from an earlier case would turn
        // it into a written one.
        PoolRig r;
        r.setLegacy(c.url);
        if (c.flag) r.setMigrated(*c.flag);
        ServerPoolSettingsPresenter p(&r.defaults);
        p.setPool(r.pool.get());
        p.setSettingsObject(&r.settings);
        EXPECT_EQ(p.showsMigrationNotice(), c.notice) << c.url << " " << c.flag.value_or(-1);
    }
    // A change of the settings is followed.
    auto& p = open();
    EXPECT_FALSE(p.showsMigrationNotice());
    QSignalSpy changed(&p, &ServerPoolSettingsPresenter::changed);
    // The pane is already open here, so it has to notice the change in the settings object by
    // itself.
    rig.setLegacy("http://old:8001");
    EXPECT_TRUE(p.showsMigrationNotice());
    EXPECT_GE(changed.count(), 1);
}

TEST_F(Pane, ImportAddsTheLegacyServerAndTheNoticeGoes) {
    rig.setLegacy("http://old:8001/", "sk-legacy");
    auto& p = open();
    ASSERT_TRUE(p.showsMigrationNotice());
    p.importLegacyServer();
    EXPECT_FALSE(p.showsMigrationNotice());
    ASSERT_EQ(pool().servers().size(), 1u);
    EXPECT_EQ(pool().servers()[0].name, "Remote Server");
    EXPECT_EQ(pool().servers()[0].url, "http://old:8001");
    EXPECT_EQ(pool().servers()[0].apiKey, "sk-legacy");
    // The pane changes neither setting.
    EXPECT_EQ(rig.settings.property("aceStepServerURL").toString(), "http://old:8001/");
}

TEST_F(Pane, ImportOfAnAddressAlreadyThereOnlyClearsTheNotice) {
    rig.setLegacy("http://old:8001/");
    pool().addServer("Mine", "http://old:8001", "");
    auto& p = open();
    ASSERT_TRUE(p.showsMigrationNotice());
    QSignalSpy changed(&p, &ServerPoolSettingsPresenter::changed);
    p.importLegacyServer();
    EXPECT_FALSE(p.showsMigrationNotice());
    // The pool did not change, so the one signal comes from the notice going away.
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(pool().servers().size(), 1u);
    EXPECT_EQ(pool().servers()[0].name, "Mine");
}

// A new server is first added and then given its job limit and priority, which makes two saves.
// Each save writes the keys of both servers, hence 2 x 2 = 4 keyring writes.
TEST_F(Pane, AddWithFourJobsAndPriorityThreeLandsLastAndIsSavedTwice) {
    pool().addServer("First", "http://a:8001", "");
    auto& p = open();
    p.beginAdd();
    ASSERT_TRUE(p.showAddSheet());
    EXPECT_EQ(p.sheet()->title(), "Add Server");
    // Taken after "First" was added, so that its own write is not part of the difference.
    const int writes = rig.secrets.writes;
    fillAndConfirm("Second", "http://b:8001/", "sk-new", 4, 3);
    EXPECT_FALSE(p.showAddSheet());
    EXPECT_FALSE(p.sheetShown());
    ASSERT_EQ(pool().servers().size(), 2u);
    const remote::RemoteServer& last = pool().servers().back();
    EXPECT_EQ(last.name, "Second");
    EXPECT_EQ(last.url, "http://b:8001");  // the add path drops one "/"
    EXPECT_EQ(last.maxConcurrentJobs, 4);
    EXPECT_EQ(last.priority, 3);
    // Two saves, each writing both servers' keys.
    EXPECT_EQ(rig.secrets.writes - writes, 4);
    // Read back through a second pool manager, which shows that the later save, the one with limit
    // and priority, reached the storage too.
    auto again = rig.relaunched();
    EXPECT_EQ(again->servers().back().maxConcurrentJobs, 4);
    EXPECT_EQ(again->servers().back().priority, 3);
    EXPECT_EQ(again->servers().back().apiKey, "sk-new");
}

TEST_F(Pane, EditOpensWithTheServerAndSavesTheFormAsTyped) {
    const auto s = pool().addServer("GPU", "http://a:8001", "sk-old");
    auto& p = open();
    p.beginEdit(id_text(s.id));
    ASSERT_TRUE(p.isEditing());
    EXPECT_EQ(p.editingServerId(), id_text(s.id));
    EXPECT_EQ(p.sheet()->title(), "Edit Server");
    EXPECT_EQ(p.sheet()->apiKey(), "sk-old");
    // The empty key is a real value here: it replaces "sk-old" and does not mean "leave as it
    // was".
    fillAndConfirm("GPU 2", "http://b:8001/", "", 5, 2);
    EXPECT_FALSE(p.isEditing());
    const auto saved = *pool().server(s.id);
    EXPECT_EQ(saved.name, "GPU 2");
    EXPECT_EQ(saved.url, "http://b:8001/");  // the edit path keeps the "/"
    EXPECT_EQ(saved.apiKey, "");
    EXPECT_EQ(saved.maxConcurrentJobs, 5);
    EXPECT_EQ(saved.priority, 2);
    // An empty item, not a missing one; keyItem() gives "<no item>" for the latter, as in the
    // failed write test.
    EXPECT_EQ(rig.keyItem(s.id), "");
    auto again = rig.relaunched();
    EXPECT_EQ(again->servers()[0].url, "http://b:8001/");
    EXPECT_EQ(again->servers()[0].apiKey, "");
}

TEST_F(Pane, CancelLeavesThePoolAsItWas) {
    const auto s = pool().addServer("GPU", "http://a:8001", "sk-old");
    auto& p = open();
    p.beginEdit(id_text(s.id));
    p.sheet()->setName("Changed");
    p.sheet()->setApiKey("");
    p.sheet()->cancel();
    EXPECT_FALSE(p.sheetShown());
    // Compares the whole record, so a change to a field outside the form would be caught as well.
    EXPECT_EQ(*pool().server(s.id), s);
    p.beginAdd();
    p.sheet()->setUrl("http://c:8001");
    p.sheet()->cancel();
    EXPECT_EQ(pool().servers().size(), 1u);
}

// The sheet's copy is taken while the check runs; the check's result comes in
// either while the sheet is open or after the edit was saved. Both keep it,
// with the edit's own fields and a job the pool counted meanwhile.
TEST_F(Pane, AnEditSavedAroundAHealthCheckKeepsTheChecksResult) {
    // The two cases differ in when the reply is released, and also in its result, so both a
    // cleared and a filled lastError are covered.
    const struct {
        const char* what;
        bool endsBeforeSave;
        int code;
        H health;
        std::optional<std::string> error;
    } cases[] = {
        {"ends while the sheet is open", true, 200, H::healthy, std::nullopt},
        {"ends after the save", false, 401, H::unhealthy, "HTTP 401"},
    };
    // Pane and pool are shared by both cases and the servers add up, so everything below goes by
    // the id of the case's own server.
    auto& p = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GenerationServerDouble server;
        Reply held = status_reply(c.code, c.code == 200 ? "OK" : "Unauthorized", "late");
        held.held = true;
        server.http.script("/health", {held});
        const auto s = pool().addServer("GPU", server.url(), "sk-old");
        p.checkHealth(id_text(s.id));
        // The check must be under way before the sheet opens, so that the sheet's copy is taken in
        // the "checking" state.
        server.http.wait_requests(1);
        p.beginEdit(id_text(s.id));
        EXPECT_EQ(p.editingServer()->healthStatus, H::checking);
        // Counted after the copy was taken, so the copy still has 0 jobs. Writing it back whole
        // would lose this job and put "checking" over a finished result.
        pool().markJobStarted(s.id);
        auto ended = [&] { return pool().server(s.id)->healthStatus != H::checking; };
        if (c.endsBeforeSave) {
            server.http.release(1);
            spin_until(ended);
        }
        fillAndConfirm("Renamed", server.url().c_str(), "", 3, 2);
        if (!c.endsBeforeSave) {
            // Saving neither ends the running check nor resets its status; the reply released next
            // still finds its server.
            EXPECT_EQ(pool().server(s.id)->healthStatus, H::checking);
            server.http.release(1);
            spin_until(ended);
        }
        const auto saved = *pool().server(s.id);
        EXPECT_EQ(saved.name, "Renamed");
        EXPECT_EQ(saved.apiKey, "");
        EXPECT_EQ(saved.maxConcurrentJobs, 3);
        EXPECT_EQ(saved.priority, 2);
        // From here on the fields belong to the pool, not to the form: they must hold the live
        // values, not those of the sheet's copy.
        EXPECT_EQ(saved.healthStatus, c.health);
        EXPECT_EQ(saved.lastError, c.error);
        EXPECT_TRUE(saved.lastHealthCheck);
        EXPECT_EQ(saved.activeJobCount, 1);
    }
}

TEST_F(Pane, RemoveToggleAndStrategyGoThroughThePool) {
    const auto a = pool().addServer("A", "http://a:8001", "");
    const auto b = pool().addServer("B", "http://b:8001", "");
    auto& p = open();
    p.setServerEnabled(id_text(a.id), false);
    EXPECT_FALSE(pool().server(a.id)->isEnabled);
    // The enabled count appears once a server is switched off; with both on, the text was just "2
    // servers".
    EXPECT_EQ(p.statusSummary(), "2 servers, 1 enabled");
    p.removeServer(id_text(b.id));
    EXPECT_FALSE(pool().server(b.id));
    // Least loaded is already the default, so round robin is picked first to make the next pick a
    // real change that has to be stored.
    p.pickStrategy(0);
    EXPECT_EQ(pool().routingStrategy(), remote::RoutingStrategy::roundRobin);
    p.pickStrategy(1);
    EXPECT_EQ(pool().routingStrategy(), remote::RoutingStrategy::leastLoaded);
    EXPECT_EQ(p.strategyDescription(), "Pick the server with fewest active jobs");
    auto again = rig.relaunched();
    ASSERT_EQ(again->servers().size(), 1u);
    EXPECT_FALSE(again->servers()[0].isEnabled);
    EXPECT_EQ(again->routingStrategy(), remote::RoutingStrategy::leastLoaded);
    // The strategy is stored by a name of its own, not by its index in the list, so stored
    // settings do not depend on the order of the labels.
    EXPECT_EQ(rig.defaults.stringValue(remote::ServerPoolManager::strategyKey).value_or(""),
              "least-loaded");
}

TEST_F(Pane, AFailedKeyringWriteKeepsTheKeyForTheRunAndTheListHoldsNone) {
    // Set before the add, as adding the server is what writes its key.
    rig.secrets.failWrites = -25293;
    auto& p = open();
    p.beginAdd();
    fillAndConfirm("GPU", "http://a:8001", "sk-typed", 2, 1);
    ASSERT_EQ(pool().servers().size(), 1u);
    const auto s = pool().servers()[0];
    // The pool's list in memory still has the key, so the server can be used until the program
    // ends.
    EXPECT_EQ(s.apiKey, "sk-typed");
    EXPECT_EQ(rig.keyItem(s.id), "<no item>");
    rig.defaults.sync();
    const QByteArray stored =
        rig.defaults.value(QString::fromUtf8(remote::ServerPoolManager::poolKey)).toByteArray();
    // The failure must not lead to a fallback that writes the key into the settings file. The
    // stored list keeps its apiKey field, but always empty in this case.
    EXPECT_FALSE(stored.contains("sk-typed"));
    EXPECT_TRUE(stored.contains("\"apiKey\":\"\""));
}

}  // namespace
}  // namespace velkor::generation::view
