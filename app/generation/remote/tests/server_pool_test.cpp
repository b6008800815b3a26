/*
 * Exercises ServerPoolManager through its public calls, over a settings file in a temporary
 * folder, a virtual clock and an in-memory secret store. The Pool fixture builds managers and
 * rebuilds them from the same file, so a test can tell what was saved from what lived in memory.
 * Health adds an HTTP server double whose scripted replies, some held back until released, put a
 * check in a chosen state before the test acts. The secret store and log sink are installed
 * process-wide, so a manager has to be made after SetUp has run. One further test talks to the
 * desktop keyring and is skipped without a session bus.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

#include "generation_server_double.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/generation/remote/server_pool.hpp"

namespace velkor::generation::remote {
namespace {

using namespace velkor::generation::testing;
using foundation::InMemorySecretStore;
using foundation::KeychainError;
using foundation::SettingsDefaults;
using foundation::VirtualScheduler;
using nlohmann::json;

// The in-memory store, with reads that fail on demand.
struct FlakySecrets final : foundation::SecretStore {
    // Tests read this store directly to see what was written, whatever failReads says.
    InMemorySecretStore inner;
    bool failReads = false;
    std::expected<std::optional<std::string>, KeychainError> get(const std::string& a,
                                                                 const std::string& s) override {
        // An error, not an empty optional: the pool has to cope with a store that cannot answer,
        // which differs from one that holds no key.
        if (failReads) return std::unexpected(KeychainError{-25300});
        return inner.get(a, s);
    }
    std::expected<void, KeychainError> set(const std::string& v, const std::string& a,
                                           const std::string& s) override {
        return inner.set(v, a, s);
    }
    std::expected<void, KeychainError> remove(const std::string& a, const std::string& s) override {
        return inner.remove(a, s);
    }
};

// Fixture shared by the tests below. Managers get plain pointers to defaults and clock, so they
// are made inside a test body and go before the fixture does.
struct Pool : ::testing::Test {
    // Declared first, so destroyed last: the folder is removed after the settings object that
    // writes into it is gone.
    QTemporaryDir dir;
    QString ini = dir.filePath("settings.ini");
    std::unique_ptr<SettingsDefaults> defaults = std::make_unique<SettingsDefaults>(ini);
    VirtualScheduler clock;
    FlakySecrets secrets;
    // Log lines in the order written. Tests index into it, so an added or dropped log call in the
    // pool shows up as a failure here.
    std::vector<std::string> logged;

    void SetUp() override {
        foundation::KeychainStore::install(&secrets);
        foundation::install_log_sink([this](const std::string& l) { logged.push_back(l); });
    }
    void TearDown() override {
        // Both installs refer to members of this fixture, which is destroyed after TearDown. Left
        // in place, they would dangle when the next test logs or reads a key.
        foundation::KeychainStore::install(nullptr);
        foundation::install_log_sink({});
    }
    std::unique_ptr<ServerPoolManager> make() {
        return std::make_unique<ServerPoolManager>(ServerPoolSeam{defaults.get(), &clock, nullptr});
    }
    // A fresh store over the same file, as after a relaunch.
    std::unique_ptr<ServerPoolManager> relaunch() {
        // The sync comes first, so that the new settings object finds in the file what the old one
        // was given. The old object is destroyed here; a manager made from it must not be used
        // afterwards.
        defaults->sync();
        defaults = std::make_unique<SettingsDefaults>(ini);
        return make();
    }
    std::string fileText() {
        // Flushes pending values, so the text searched is what a reader of the file would find.
        defaults->sync();
        QFile f(ini);
        f.open(QIODevice::ReadOnly);
        return f.readAll().toStdString();
    }
};

std::vector<std::string> names(const std::vector<RemoteServer>& list) {
    std::vector<std::string> out;
    for (auto& s : list)
        out.push_back(s.name);
    return out;
}

TEST_F(Pool, EmptyPool) {
    auto pool = make();
    EXPECT_FALSE(pool->nextServer());
    EXPECT_EQ(pool->totalActiveJobs(), 0);
    EXPECT_EQ(pool->poolStatusSummary(), "No servers");
    // With no strategy stored, the pool starts with leastLoaded.
    EXPECT_EQ(pool->routingStrategy(), RoutingStrategy::leastLoaded);
}

// Servers given as {name, max, active, priority, enabled, health}; picks in order.
struct ServerSetup {
    std::string name;
    // The defaults let a row name just what its case is about: {"A"} has two free places, while
    // {"A", 1, 1} already holds its one permitted job and is full.
    int max = 2;
    int active = 0;
    int priority = 1;
    bool enabled = true;
    ServerHealthStatus health = ServerHealthStatus::unknown;
};

// Runs each strategy over a small list. Least loaded picks B at 0 of 1 over A at 1 of 2; with 1 of
// 2 against 2 of 4 both are half full and the earlier one wins. For priority the lower number
// wins, and B is picked twice over the equal C, so that strategy does not rotate. A server being
// checked can still be picked; an unhealthy one cannot.
TEST_F(Pool, Routing) {
    using H = ServerHealthStatus;
    struct Case {
        const char* what;
        RoutingStrategy strategy;
        std::vector<ServerSetup> servers;
        // The length is also the number of calls made: four picks over three round-robin servers
        // show the wrap back to A.
        std::vector<std::string> picks;  // "" for none
    } cases[] = {
        {"round robin", RoutingStrategy::roundRobin, {{"A"}, {"B"}, {"C"}}, {"A", "B", "C", "A"}},
        {"capacity 0", RoutingStrategy::manual, {{"A", 0}, {"B"}}, {"B"}},
        {"full", RoutingStrategy::manual, {{"A", 1, 1}, {"B", 2, 2}}, {""}},
        {"least loaded", RoutingStrategy::leastLoaded, {{"A", 2, 1}, {"B", 1, 0}}, {"B"}},
        {"least loaded tie", RoutingStrategy::leastLoaded, {{"A", 2, 1}, {"B", 4, 2}}, {"A"}},
        {"priority",
         RoutingStrategy::priority,
         {{"A", 2, 0, 3}, {"B", 2, 0, 1}, {"C", 2, 0, 1}},
         {"B", "B"}},
        {"disabled", RoutingStrategy::manual, {{"A", 2, 0, 1, false}, {"B"}}, {"B"}},
        {"unhealthy",
         RoutingStrategy::manual,
         {{"A", 2, 0, 1, true, H::unhealthy}, {"B", 2, 0, 1, true, H::checking}},
         {"B"}},
    };
    for (const auto& c : cases) {
        // The cases share one settings object, so without this the servers of the previous case
        // would load into the next pool.
        defaults->remove(ServerPoolManager::poolKey);
        auto pool = make();
        pool->setRoutingStrategy(c.strategy);
        for (const auto& s : c.servers) {
            // A copy. addServer takes just name, address and key; the other fields reach the pool
            // through updateServer below.
            RemoteServer r = pool->addServer(s.name, "http://h/" + s.name, "");
            r.maxConcurrentJobs = s.max;
            r.activeJobCount = s.active;
            r.priority = s.priority;
            r.isEnabled = s.enabled;
            r.healthStatus = s.health;
            pool->updateServer(r);
        }
        std::vector<std::string> got;
        for (size_t i = 0; i < c.picks.size(); ++i) {
            auto s = pool->nextServer();
            // An empty name records that no server was offered, which is what the "full" case
            // expects.
            got.push_back(s ? s->name : "");
        }
        EXPECT_EQ(got, c.picks) << c.what;
    }
}

TEST_F(Pool, RoundRobinOverAChangingList) {
    auto pool = make();
    // Round robin keeps a position, applied to the servers that can take a job at that moment
    // rather than to the whole list.
    pool->setRoutingStrategy(RoutingStrategy::roundRobin);
    auto a = pool->addServer("A", "http://a", "");
    auto b = pool->addServer("B", "http://b", "");
    pool->addServer("C", "http://c", "");
    EXPECT_EQ(pool->nextServer()->name, "A");
    // With one place, the single markJobStarted below is enough to fill B.
    b.maxConcurrentJobs = 1;
    pool->updateServer(b);
    pool->markJobStarted(b.id);  // B is full for the second pick: position 1 of A, C
    EXPECT_EQ(pool->nextServer()->name, "C");
    // With A excluded and B still full, C is the one candidate left, whatever the position has
    // come to.
    EXPECT_EQ(pool->nextServer({a.id})->name, "C");  // excluded ids are left out
    // Completion gives the place back, so B's count falls from 1 to 0.
    pool->recordJobCompletion(b.id, 3);
    EXPECT_EQ(pool->server(b.id)->activeJobCount, 0);
}

TEST_F(Pool, JobAccounting) {
    auto pool = make();
    auto a = pool->addServer("A", "http://a", "");
    QSignalSpy active(pool.get(), &ServerPoolManager::totalActiveJobsChanged);
    QSignalSpy rows(pool->serverModel(), &QAbstractItemModel::dataChanged);
    // A failure with no job started: the count stays at 0 instead of going to -1. The message is
    // kept, and health stays unknown, since a failed job is not a failed health check.
    pool->recordJobFailure(a.id, "Generation failed: CUDA");
    EXPECT_EQ(pool->server(a.id)->activeJobCount, 0);
    EXPECT_EQ(pool->server(a.id)->lastError, "Generation failed: CUDA");
    EXPECT_EQ(pool->server(a.id)->healthStatus, ServerHealthStatus::unknown);
    pool->markJobStarted(a.id);
    pool->markJobStarted(a.id);
    EXPECT_EQ(pool->totalActiveJobs(), 2);
    // Two signals for two starts: the failure above left the total at 0 and so raised none.
    EXPECT_EQ(active.count(), 2);
    // One row change for the failure, which set lastError, and one for each of the two starts.
    EXPECT_EQ(rows.count(), 3);
    // Eleven completions against two started jobs: the count stops at 0 after the second, yet each
    // duration still enters the average.
    for (int i = 1; i <= 11; ++i)
        pool->recordJobCompletion(a.id, double(i));
    EXPECT_EQ(pool->totalActiveJobs(), 0);
    // The average covers the last ten durations: 2 to 11 sum to 65, giving 6.5. Counting the first
    // one too would give 66 / 11 = 6.
    EXPECT_DOUBLE_EQ(*pool->server(a.id)->averageJobDuration, 6.5);  // 2 … 11
    // A later success does not clear the message of an earlier failure.
    EXPECT_EQ(pool->server(a.id)->lastError, "Generation failed: CUDA");
    pool->markJobStarted(QUuid::createUuid());  // unknown id: nothing
    EXPECT_EQ(pool->totalActiveJobs(), 0);
}

TEST_F(Pool, Summaries) {
    auto pool = make();
    auto a = pool->addServer("A", "http://a", "");
    // A single idle server gets the short form, without enabled, healthy or job counts.
    EXPECT_EQ(pool->poolStatusSummary(), "1 server");
    auto b = pool->addServer("B", "http://b", "");
    auto c = pool->addServer("C", "http://c", "");
    a.healthStatus = ServerHealthStatus::healthy;
    pool->updateServer(a);
    c.isEnabled = false;
    c.healthStatus = ServerHealthStatus::healthy;  // disabled: not counted as healthy
    // Must come before the job starts below. updateServer also takes over activeJobCount, as the
    // routing cases rely on, so this older copy would set the count back to 0.
    pool->updateServer(c);
    pool->markJobStarted(b.id);
    pool->markJobStarted(c.id);  // a disabled server's jobs still count
    // A and B are enabled, A alone is both enabled and healthy, and B and C run one job each.
    EXPECT_EQ(pool->poolStatusSummary(), "3 servers, 2 enabled, 1 healthy, 2 jobs running");
    EXPECT_EQ(pool->poolStatusSummaryText(), "3 servers, 2 enabled, 1 healthy, 2 jobs running");
}

TEST_F(Pool, AddTrimsOneSlashAndDuplicatesAreTwoServers) {
    auto pool = make();
    auto one = pool->addServer("S", "http://h:1/", "");
    auto two = pool->addServer("S", "http://h:1//", "");
    auto again = pool->addServer("S", "http://h:1/", "");
    EXPECT_EQ(one.url, "http://h:1");
    EXPECT_EQ(two.url, "http://h:1/");
    EXPECT_EQ(pool->servers().size(), 3u);
    // Name and address do not identify a server. The same pair added twice gives two entries with
    // different ids.
    EXPECT_NE(one.id, again.id);
    // The log shows the address as it was passed in, before the slash was dropped.
    EXPECT_EQ(logged.at(0), "[INFO] Server pool: added 'S' at http://h:1/");
    pool->removeServer(two.id);
    EXPECT_EQ(logged.back(), "[INFO] Server pool: removed server " +
                                 two.id.toString(QUuid::WithoutBraces).toUpper().toStdString());
    EXPECT_EQ(pool->servers().size(), 2u);
}

TEST_F(Pool, LegacyImport) {
    auto pool = make();
    // With no legacy address there is nothing to import, but the migration still counts as done,
    // so it is not tried again.
    pool->migrateFromLegacySettings("", "k");
    EXPECT_TRUE(defaults->boolValue(ServerPoolManager::migratedKey));
    EXPECT_TRUE(pool->servers().empty());

    // Clearing the flag makes the next call run the import again; otherwise it would return
    // without looking at the address.
    defaults->remove(ServerPoolManager::migratedKey);
    pool->addServer("Mine", "http://old:8000", "");
    // Addresses are compared after the slash is dropped, so this matches the server already listed
    // and adds none.
    pool->migrateFromLegacySettings("http://old:8000/", "k");  // differs by one slash only
    EXPECT_EQ(pool->servers().size(), 1u);
    EXPECT_TRUE(defaults->boolValue(ServerPoolManager::migratedKey));

    defaults->remove(ServerPoolManager::migratedKey);
    pool->migrateFromLegacySettings("http://other:8000/", "legacy-key");
    ASSERT_EQ(pool->servers().size(), 2u);
    EXPECT_EQ(pool->servers()[1].name, "Remote Server");
    EXPECT_EQ(pool->servers()[1].url, "http://other:8000");
    EXPECT_EQ(pool->servers()[1].apiKey, "legacy-key");
    EXPECT_EQ(logged.back(), "[INFO] Server pool: migrated legacy server http://other:8000");
    // The flag set by the import above blocks this call, even though the address is new.
    pool->migrateFromLegacySettings("http://third:8000", "");  // second time: nothing
    EXPECT_EQ(pool->servers().size(), 2u);
}

TEST_F(Pool, StoredListKeysAndRelaunch) {
    QUuid id;
    {
        // The manager lives in this block alone, so the checks below read what it left behind in
        // the settings and the secret store.
        auto pool = make();
        id = pool->addServer("Studio PC", "http://10.0.0.2:8001", "sk-very-secret").id;
        pool->setRoutingStrategy(RoutingStrategy::priority);
    }
    const auto stored =
        json::parse(defaults->value(ServerPoolManager::poolKey).toByteArray().toStdString());
    ASSERT_EQ(stored.size(), 1u);
    // The exact field count guards the stored format: a field added to what is saved fails here.
    EXPECT_EQ(stored[0].size(), 7u);
    EXPECT_EQ(stored[0].at("apiKey"), "");
    EXPECT_EQ(stored[0].at("id"), id.toString(QUuid::WithoutBraces).toUpper().toStdString());
    // The key is stored under an account derived from the server's id.
    EXPECT_EQ(secrets.inner.raw(ServerPoolManager::keychainAccount(id),
                                ServerPoolManager::keychainService),
              "sk-very-secret");
    // Searches the whole file, so a key leaking through any setting is caught, not just one in the
    // server list.
    EXPECT_EQ(fileText().find("sk-very-secret"), std::string::npos);
    for (auto& l : logged)
        EXPECT_EQ(l.find("sk-very-secret"), std::string::npos) << l;

    auto back = relaunch();
    ASSERT_EQ(back->servers().size(), 1u);
    EXPECT_EQ(back->servers()[0].apiKey, "sk-very-secret");
    EXPECT_EQ(back->servers()[0].healthStatus, ServerHealthStatus::unknown);
    EXPECT_EQ(back->routingStrategy(), RoutingStrategy::priority);

    // A failed key read must not cost the user the list: the server still loads, without its key.
    secrets.failReads = true;
    auto blind = relaunch();
    EXPECT_EQ(blind->servers()[0].apiKey, "");  // the stored list's empty key
    secrets.failReads = false;

    blind->removeServer(id);
    EXPECT_EQ(secrets.inner.raw(ServerPoolManager::keychainAccount(id),
                                ServerPoolManager::keychainService),
              "");
}

TEST_F(Pool, FailedKeyWriteKeepsTheKeyForTheRun) {
    // Writes fail from here on, so the key given to addServer cannot be stored.
    secrets.inner.failWrites = -25308;
    auto pool = make();
    auto a = pool->addServer("A", "http://a", "sk-1");
    // The running pool still uses the key it was given; what is lost is the copy for the next
    // launch.
    EXPECT_EQ(pool->server(a.id)->apiKey, "sk-1");
    EXPECT_FALSE(secrets.inner.raw(ServerPoolManager::keychainAccount(a.id),
                                   ServerPoolManager::keychainService));
    // Writes work again before the relaunch, so the key missing there comes from the earlier
    // failed write.
    secrets.inner.failWrites.reset();
    EXPECT_EQ(relaunch()->servers().at(0).apiKey, "");
}

TEST_F(Pool, UnknownStrategyStaysLeastLoaded) {
    defaults->setValue(ServerPoolManager::strategyKey, "fastest");
    auto pool = make();
    EXPECT_EQ(pool->routingStrategy(), RoutingStrategy::leastLoaded);
    QSignalSpy changed(pool.get(), &ServerPoolManager::routingStrategyChanged);
    // Goes through the Qt property, which takes the strategy as text.
    pool->setProperty("routingStrategy", "round-robin");
    // Text that names no strategy leaves the current one in place. It does not fall back to
    // leastLoaded and raises no signal, so the count below stays at 1.
    pool->setProperty("routingStrategy", "fastest");
    EXPECT_EQ(pool->routingStrategy(), RoutingStrategy::roundRobin);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(relaunch()->routingStrategy(), RoutingStrategy::roundRobin);
}

TEST_F(Pool, UnreadableListIsKeptAsideBeforeTheFirstSave) {
    // Valid JSON, but the entry has three fields where a saved one has seven, so the pool cannot
    // read it as a server.
    const QByteArray broken =
        R"([{"id":"6F1C2C3A-0000-4000-8000-000000000001","name":"A","url":"http://a"}])";
    defaults->setValue(ServerPoolManager::poolKey, broken);
    auto pool = make();
    EXPECT_TRUE(pool->servers().empty());
    // Loading alone changes nothing and logs nothing. The old bytes are at risk only once a save
    // would replace them.
    EXPECT_FALSE(defaults->contains(ServerPoolManager::unreadableKey));
    EXPECT_TRUE(logged.empty());
    // This save overwrites the list, so the unreadable bytes are copied under their own settings
    // key first.
    pool->addServer("B", "http://b", "");
    EXPECT_EQ(defaults->value(ServerPoolManager::unreadableKey).toByteArray(), broken);
    // One line for setting the old list aside and one for the added server.
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].rfind("[INFO] Server pool: ", 0), 0u);
    pool->addServer("C", "http://c", "");
    EXPECT_EQ(logged.size(), 3u);  // once only
    // B and C come back; the entry set aside is not merged into the new list.
    EXPECT_EQ(relaunch()->servers().size(), 2u);
}

// The Pool fixture with an HTTP server double, for checks that go over a real socket.
struct Health : Pool {
    GenerationServerDouble server;
};

TEST_F(Health, Outcomes) {
    struct Case {
        Reply reply;
        ServerHealthStatus status;
        std::optional<std::string> error;
    } cases[] = {
        {status_reply(204, "No Content", ""), ServerHealthStatus::healthy, std::nullopt},
        {status_reply(401, "Unauthorized", "no"), ServerHealthStatus::unhealthy, "HTTP 401"},
        {status_reply(503, "Busy", "no"), ServerHealthStatus::unhealthy, "HTTP 503"},
    };
    auto pool = make();
    auto s = pool->addServer("A", server.url() + "/", "sk-h");
    for (auto& c : cases) {
        // Reads the record afresh and plants an old error, so a round shows that success clears it
        // and that failure replaces it.
        auto failed = *pool->server(s.id);
        failed.lastError = "earlier";
        pool->updateServer(failed);
        server.http.script("/health", {c.reply});
        // Moves the clock between rounds, so a check time left over from the previous round would
        // not match the one expected below.
        clock.advance(5);
        auto f = pool->checkHealth(s);
        // The state changes before checkHealth returns, with no event processed yet, so a view can
        // show it at once.
        EXPECT_EQ(pool->server(s.id)->healthStatus, ServerHealthStatus::checking);
        settle(f);
        EXPECT_EQ(pool->server(s.id)->healthStatus, c.status);
        EXPECT_EQ(pool->server(s.id)->lastError, c.error);
        EXPECT_EQ(pool->server(s.id)->lastHealthCheck, clock.wallSeconds());
    }
    // The server was added with a trailing slash; had it been kept, the path here would be
    // "//health".
    EXPECT_EQ(server.requests().at(0).target, "/health");
    EXPECT_EQ(server.requests().at(0).headers.at("authorization"), "Bearer sk-h");
}

TEST_F(Health, BadURLAndRefusedPort) {
    auto pool = make();
    auto bad = pool->addServer("Bad", "not a url", "");
    auto dead = pool->addServer(
        "Dead", "http://127.0.0.1:" + std::to_string(velkor::testing::refused_port()), "sk-x");
    // One future for the whole round: it finishes when both servers have their result.
    auto f = pool->checkAllHealth();
    settle(f);
    EXPECT_EQ(pool->server(bad.id)->healthStatus, ServerHealthStatus::unhealthy);
    EXPECT_EQ(pool->server(bad.id)->lastError, "Invalid URL");
    // An address that cannot be used never leads to a request, so no check time is recorded.
    EXPECT_FALSE(pool->server(bad.id)->lastHealthCheck);
    EXPECT_EQ(pool->server(dead.id)->healthStatus, ServerHealthStatus::unhealthy);
    ASSERT_TRUE(pool->server(dead.id)->lastError);
    // The error text comes from the failed connection and is shown to the user, so it must not
    // carry the key.
    EXPECT_EQ(pool->server(dead.id)->lastError->find("sk-x"), std::string::npos);
}

TEST_F(Health, DisabledServersAreCheckedTooAndStalledOnesGiveUp) {
    GenerationServerDouble other;
    auto pool = make();
    auto a = pool->addServer("A", server.url(), "");
    auto b = pool->addServer("B", other.url(), "");
    b.isEnabled = false;
    pool->updateServer(b);
    server.http.script("/health", {status_reply(200, "OK", "{}")});
    Reply stall = status_reply(200, "OK", "late");
    // The double takes the request but keeps its reply until release, which is what a stalled
    // server looks like to the pool.
    stall.held = true;
    other.http.script("/health", {stall});
    auto f = pool->checkAllHealth();
    // Makes sure the disabled server's request really arrived before any time passes.
    other.http.wait_requests(1);
    // Waits for two things: B's time-out is armed, and A has its result. Advancing earlier could
    // miss a timer not yet set, or time out A as well.
    while (!clock.hasTimerWithin(10.0) ||
           pool->server(a.id)->healthStatus == ServerHealthStatus::checking)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(f.isFinished());
    // Ten virtual seconds reach the time-out, so B gives up without the test waiting for real.
    clock.advance(10);
    settle(f);
    EXPECT_EQ(pool->server(a.id)->healthStatus, ServerHealthStatus::healthy);
    EXPECT_EQ(pool->server(b.id)->healthStatus, ServerHealthStatus::unhealthy);
    other.http.release(1);
}

TEST_F(Health, ServerRemovedMidCheckStaysRemoved) {
    auto pool = make();
    auto a = pool->addServer("A", server.url(), "");
    Reply held = status_reply(204, "No Content", "x");
    held.held = true;
    server.http.script("/health", {held});
    auto f = pool->checkHealth(a);
    // The request has to be under way before the removal, or the test would not cover a result
    // that arrives for a missing server.
    server.http.wait_requests(1);
    pool->removeServer(a.id);
    server.http.release(1);
    settle(f);
    // The late result is dropped; writing it back would bring the removed server into the list
    // again.
    EXPECT_TRUE(pool->servers().empty());
    EXPECT_EQ(pool->serverModel()->rowCount(), 0);
}

TEST_F(Health, PoolGoneBeforeTheResult) {
    auto pool = make();
    auto a = pool->addServer("A", server.url(), "");
    Reply held = status_reply(204, "No Content", "x");
    held.held = true;
    server.http.script("/health", {held});
    auto f = pool->checkHealth(a);
    server.http.wait_requests(1);
    // Destroys the manager with its request open. The future must still finish, or settle would
    // not return.
    pool.reset();
    server.http.release(1);
    settle(f);  // applied to nothing, no crash
}

// Under a private session bus with an unlocked keyring (see live_keyring.sh).
TEST(LiveServerPoolKeyring, KeyIsInTheDesktopKeyring) {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus";
    QTemporaryDir dir;
    SettingsDefaults defaults(dir.filePath("s.ini"));
    VirtualScheduler clock;
    // No store double is installed here, so the key goes to the desktop keyring.
    ServerPoolManager pool(ServerPoolSeam{&defaults, &clock, nullptr});
    const auto s = pool.addServer("Live", "http://127.0.0.1:9", "sk-live-key");
    // An outside tool does the lookup, so the entry is checked by something other than the code
    // that wrote it.
    QProcess lookup;
    // The desktop store names the service "server" and the account "user".
    lookup.start("secret-tool", {"lookup", "server", ServerPoolManager::keychainService, "user",
                                 QString::fromStdString(ServerPoolManager::keychainAccount(s.id))});
    ASSERT_TRUE(lookup.waitForFinished(-1));
    EXPECT_EQ(lookup.readAllStandardOutput().trimmed().toStdString(), "sk-live-key");
    // A second manager over the same settings has to fetch the key from the keyring again.
    ServerPoolManager again(ServerPoolSeam{&defaults, &clock, nullptr});
    EXPECT_EQ(again.servers().at(0).apiKey, "sk-live-key");
    pool.removeServer(s.id);
}

}  // namespace
}  // namespace velkor::generation::remote

namespace velkor::generation::remote {
namespace {

// As the application starts, over a keyring that answers only when the test says.
TEST_F(Pool, KeysReadLaterLandWithoutOverwritingAKeyEnteredMeanwhile) {
    auto pool = make();
    const RemoteServer a = pool->addServer("A", "http://a", "sk-a");
    RemoteServer b = pool->addServer("B", "http://b", "sk-b");
    const RemoteServer c = pool->addServer("C", "http://c", "sk-c");
    // The first manager goes before its settings object is replaced below; it was needed just to
    // save three servers and their keys.
    pool.reset();
    InMemorySecretStore held;
    // Same keys as the first store, but reads now wait until the test answers them.
    held.items = secrets.inner.items;
    held.holdReads = true;
    foundation::KeychainStore::install(&held);
    defaults->sync();
    defaults = std::make_unique<SettingsDefaults>(ini);
    auto later = std::make_unique<ServerPoolManager>(
        ServerPoolSeam{defaults.get(), &clock, nullptr, /*readKeysLater=*/true});
    // Construction returns without a single key read, so a slow keyring cannot hold up the start.
    EXPECT_EQ(held.reads.load(), 0);
    EXPECT_TRUE(later->isKeyPending(a.id));
    EXPECT_EQ(later->server(a.id)->apiKey, "");

    // The user enters a key for B while the stored one is still being read.
    b.apiKey = "sk-typed";
    later->updateServer(b);  // saves the whole list, a and c with their keys unread
    // A pending key shows as empty in memory. Saving that over the keyring would destroy the real
    // key, so the save has to pass A and C over.
    EXPECT_EQ(held.raw(ServerPoolManager::keychainAccount(a.id), ServerPoolManager::keychainService),
              std::optional<std::string>("sk-a"));
    EXPECT_EQ(held.raw(ServerPoolManager::keychainAccount(c.id), ServerPoolManager::keychainService),
              std::optional<std::string>("sk-c"));

    // Attached after the update of B, so it counts just the changes made by arriving keys.
    QSignalSpy rows(later->serverModel(), &QAbstractItemModel::dataChanged);
    held.answerHeldReads();
    // Delivers what the answered reads posted to this thread; until then the pool has not taken
    // the keys in.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(later->server(a.id)->apiKey, "sk-a");
    EXPECT_EQ(later->server(b.id)->apiKey, "sk-typed");
    EXPECT_EQ(later->server(c.id)->apiKey, "sk-c");
    EXPECT_FALSE(later->isKeyPending(a.id));
    // A and C. The stored key for B arrives too, but it is older than the typed one and changes
    // nothing.
    EXPECT_EQ(rows.count(), 2);  // the rows whose key arrived
    later.reset();
    // The local store is about to go out of scope, so the fixture's store takes its place again.
    foundation::KeychainStore::install(&secrets);
}

}  // namespace
}  // namespace velkor::generation::remote
