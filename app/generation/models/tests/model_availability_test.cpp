// Model availability over the cloud double, the self-hosted server doubles
// and real installation folders, in virtual time.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

#include "generation_server_double.hpp"
#include "model_files_support.hpp"
#include "velkor/foundation/keychain_store.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/user_defaults.hpp"
#include "velkor/generation/models/model_availability.hpp"
#include "velkor/generation/remote/server_pool.hpp"

namespace velkor::generation::models {
namespace {

using namespace model_files_test;
using ai_settings::GenerationMode;
using ai_settings::LLMProviderSettings;
using testing::GenerationServerDouble;
using velkor::testing::EndpointDouble;
using velkor::testing::json_reply;
using velkor::testing::Reply;
using velkor::testing::status_reply;

// The body has the form {"data":[{"id":"..."}]}. Starting from an explicit array makes an empty
// `ids` give "data":[] instead of null.
Reply model_list(const std::vector<std::string>& ids) {
    nlohmann::json data = nlohmann::json::array();
    for (const auto& id : ids)
        data.push_back({{"id", id}});
    return json_reply(nlohmann::json{{"data", data}}.dump());
}

std::string url_of(const EndpointDouble& d) {
    return "http://127.0.0.1:" + std::to_string(d.port());
}

// The dash appears in no expected string, so a value outside the enum fails the comparison.
char letter(ModelAvailability a) {
    switch (a) {
        case ModelAvailability::available:
            return 'A';
        case ModelAvailability::unavailable:
            return 'U';
        case ModelAvailability::unconfirmed:
            return '?';
    }
    return '-';
}

// Runs the event loop until the query ends, since answers are delivered through it. A fatal
// failure here leaves only this helper, not the calling test, so the test goes on to its next
// check.
void finish(const QFuture<void>& f) {
    ASSERT_TRUE(pump_until([&] { return f.isFinished(); }));
}

// Pins both the exact spellings and the loose suffix rule of modelMatches, including the double
// hits that the suffix rule produces.
TEST(ModelMatching, FirstMatchingRuleOverTheListsEntries) {
    // The models each list offers, in case order.
    const std::vector<params::ACEStepModel> order = {
        params::ACEStepModel::turbo,  params::ACEStepModel::turboRL, params::ACEStepModel::sft,
        params::ACEStepModel::base,   params::ACEStepModel::xlBase,  params::ACEStepModel::xlSft,
        params::ACEStepModel::xlTurbo};
    struct Case {
        std::vector<std::string> ids;
        // For "acestep-v15-xl-base" the string is "nnnyynn": the fourth letter is base, matched by
        // its ending, and the fifth is xlBase, matched exactly. "acestep-v15-turbo-rl" gives no
        // such double hit, because it does not end in "turbo".
        std::string offered;  // one letter a model, in `order`: y or n
    } cases[] = {
        {{"acestep-v15-sft"}, "nnynnnn"},
        {{"acemusic/acestep-v1.5-turbo"}, "ynnnnnn"},
        {{"ACE-Step/acestep-v15-xl-turbo"}, "ynnnnny"},
        {{"acestep-v15-xl-base"}, "nnnyynn"},
        {{"acestep-v15-turbo-rl"}, "nynnnnn"},
        {{"acestep-v1.5-xl-sft"}, "nnynnyn"},
        {{"ACESTEP-V15-BASE"}, "nnnynnn"},
        {{"acemusic/acestep-v1.5-base-extra"}, "nnnnnnn"},
        {{"turbo", "base"}, "nnnnnnn"},
        {{}, "nnnnnnn"},
        {{"other", "vendor/acestep-v15-sft"}, "nnynnnn"},
    };
    for (const auto& c : cases) {
        std::string got;
        for (params::ACEStepModel m : order)
            got += modelMatches(m, c.ids) ? 'y' : 'n';
        // The first entry names the failing case; front() must not be called on the empty list,
        // hence the substitute text.
        EXPECT_EQ(got, c.offered) << (c.ids.empty() ? "(empty)" : c.ids.front());
    }
}

// Every mode over every combination of what is known, through a real manager:
// L (installed or not) × C (no cloud list, one offering the model, one
// lacking it) × S (no server list, one offering it, one lacking it).
TEST(AvailabilityTable, EveryModeOverEveryCombination) {
    const params::ACEStepModel model = params::ACEStepModel::sft;
    Scratch s;
    // Both installations hold a model folder, but only the first holds the one asked about, so
    // "not installed" is tested against a real folder with another model in it.
    fs::create_directories(s / "with/checkpoints/acestep-v15-sft");
    fs::create_directories(s / "without/checkpoints/acestep-v15-turbo");
    EndpointDouble cloud;
    GenerationServerDouble server;
    foundation::VirtualScheduler clock;
    LLMProviderSettings settings;

    // A letter's position is 9*L + 3*C + S, counted from 0. Position 6 is not installed, cloud
    // lacking the model, no server list: "U" for autoMode but "?" for both. Position 2, no cloud
    // list and a server lacking it, separates the two modes in the same way.
    const std::pair<GenerationMode, std::string> expected[] = {
        // L no: C absent, matching, lacking (each over S ?, A, U); then L yes likewise.
        {GenerationMode::localOnly,
         "UUUUUUUUU"
         "AAAAAAAAA"},
        {GenerationMode::remoteOnly,
         "?AU?AU?AU"
         "?AU?AU?AU"},
        {GenerationMode::cloudOnly,
         "???AAAUUU"
         "???AAAUUU"},
        {GenerationMode::autoMode,
         "?AUAAAUAU"
         "AAAAAAAAA"},
        {GenerationMode::both,
         "?A?AAA?AU"
         "AAAAAAAAA"},
        {GenerationMode::localAndCloud,
         "?A?AAA?AU"
         "AAAAAAAAA"},
    };
    std::map<GenerationMode, std::string> got;
    // The nesting must follow the order of the expected strings, with the installation outermost
    // and the servers innermost, because each pass appends one letter to every mode.
    for (bool installed : {false, true}) {
        for (int c = 0; c < 3; ++c) {
            for (int sv = 0; sv < 3; ++sv) {
                settings.setAceStepPath(
                    QString::fromStdString((s / (installed ? "with" : "without")).string()));
                // A new manager for each combination starts without lists or times, so nothing
                // cached in an earlier pass can answer for this one.
                ModelAvailabilityManager manager({&settings, &clock});
                // At 0 no query is made and the cloud stays unknown. The matching list uses the
                // dotted spelling, so it goes through an exact rule.
                if (c > 0) {
                    cloud.script("/v1/models",
                                 {model_list({c == 1 ? "acestep-v1.5-sft" : "acestep-v15-turbo"})});
                    finish(manager.queryCloudModels("sk-cloud", url_of(cloud)));
                    // Makes sure a list was stored; otherwise the "lacking" column would silently
                    // test the "absent" one.
                    ASSERT_TRUE(manager.cloudModelIds());
                }
                if (sv > 0) {
                    // The matching entry is in mixed case and has a foreign prefix, so it is found
                    // only by the loose suffix rule.
                    server.http.script(
                        "/v1/models",
                        {model_list({sv == 1 ? "ace-step/ACESTEP-v15-SFT" : "other"})});
                    finish(manager.queryRemoteModels(server.url(), ""));
                    ASSERT_EQ(manager.remoteModelIds().size(), 1u);
                }
                for (const auto& [mode, letters] : expected)
                    got[mode] += letter(manager.availability(model, mode));
            }
        }
    }
    for (const auto& [mode, letters] : expected)
        EXPECT_EQ(got[mode], letters) << ai_settings::raw_value(mode);
}

// The clock and the settings are declared before the manager, which holds their addresses, and are
// therefore destroyed after it. The manager sits behind a pointer so that a test can end it early.
struct Availability : ::testing::Test {
    foundation::VirtualScheduler clock;
    LLMProviderSettings settings;
    std::unique_ptr<ModelAvailabilityManager> manager =
        std::make_unique<ModelAvailabilityManager>(ModelAvailabilitySeam{&settings, &clock});
    EndpointDouble cloud;
    GenerationServerDouble server;

    size_t cloudRequests() const { return cloud.requests().size(); }
    // Counts only requests for the model list, so other calls to the server would not disturb the
    // numbers.
    size_t serverRequests() const { return server.requestsTo("/v1/models").size(); }
};

TEST_F(Availability, AnEmptyCloudKeyAsksNothingAndLeavesEveryCloudAnswerOpen) {
    // The double would answer if it were asked, so the count of 0 below shows that no request was
    // sent and not merely that one failed.
    cloud.set_fallback(model_list({"acestep-v15-turbo"}));
    finish(manager->queryCloudModels("", url_of(cloud)));
    EXPECT_EQ(cloudRequests(), 0u);
    for (params::ACEStepModel m : params::allCases<params::ACEStepModel>())
        EXPECT_EQ(manager->availability(m, GenerationMode::cloudOnly),
                  ModelAvailability::unconfirmed);
    // A list obtained earlier goes too.
    finish(manager->queryCloudModels("sk-1", url_of(cloud)));
    ASSERT_TRUE(manager->cloudModelIds());
    EXPECT_EQ(manager->property("cloudModelIds").toStringList(), QStringList{"acestep-v15-turbo"});
    finish(manager->queryCloudModels("", url_of(cloud)));
    EXPECT_EQ(manager->cloudModelIds(), std::nullopt);
    EXPECT_TRUE(manager->property("cloudModelIds").isNull());
    // The one request belongs to "sk-1"; the second query with an empty key cleared the list
    // without adding another.
    EXPECT_EQ(cloudRequests(), 1u);
}

TEST_F(Availability, TheCloudListIsTrustedForFiveMinutesAndAFailedAnswerClearsIt) {
    // The answers are used up in this order, one for each request that really goes out; a query
    // served from the cache takes none.
    cloud.script("/v1/models", {model_list({"acemusic/acestep-v1.5-turbo"}),
                                model_list({"acestep-v15-base"}), json_reply("not json")});
    // The extra slash must not reach the request: the target checked below is "/v1/models" with a
    // single slash.
    finish(manager->queryCloudModels("sk-cloud-key", url_of(cloud) + "/"));
    EXPECT_EQ(manager->availability(params::ACEStepModel::turbo, GenerationMode::cloudOnly),
              ModelAvailability::available);
    // Unavailable and not unconfirmed, because a list has arrived and base is not in it.
    EXPECT_EQ(manager->availability(params::ACEStepModel::base, GenerationMode::cloudOnly),
              ModelAvailability::unavailable);
    ASSERT_EQ(cloudRequests(), 1u);
    EXPECT_EQ(cloud.requests()[0].target, "/v1/models");
    EXPECT_EQ(cloud.requests()[0].headers.at("authorization"), "Bearer sk-cloud-key");

    // At 299.9 s the first list still serves; the next 0.1 s brings its age to 300 s, which no
    // longer counts as fresh, and the second request goes out.
    clock.advance(299.9);
    finish(manager->queryCloudModels("sk-cloud-key", url_of(cloud)));
    EXPECT_EQ(cloudRequests(), 1u);
    clock.advance(0.1);
    finish(manager->queryCloudModels("sk-cloud-key", url_of(cloud)));
    EXPECT_EQ(cloudRequests(), 2u);
    EXPECT_EQ(manager->cloudModelIds(), std::vector<std::string>{"acestep-v15-base"});

    clock.advance(300);
    // The third answer is not JSON and yields no ids. Unlike a server's list, the cloud's old list
    // is dropped in that case.
    finish(manager->queryCloudModels("sk-cloud-key", url_of(cloud)));
    EXPECT_EQ(cloudRequests(), 3u);
    EXPECT_EQ(manager->cloudModelIds(), std::nullopt);
    // No list now, so the next request asks at once.
    cloud.script("/v1/models", {model_list({"acestep-v15-sft"})});
    // The clock has not moved since the failure, so a fourth request shows that a failed answer is
    // not cached.
    finish(manager->queryCloudModels("sk-cloud-key", url_of(cloud)));
    EXPECT_EQ(cloudRequests(), 4u);
}

TEST_F(Availability, ServerListsAreCachedPerAddressTextAndKeptThroughFailures) {
    // Two good lists for the two spellings of the address, then an error status and a body cut off
    // in the middle for the later queries.
    server.http.script(
        "/v1/models",
        {model_list({"acestep-v15-xl-sft"}), model_list({"acestep-v15-turbo"}),
         status_reply(500, "Oops", "{}", "application/json"), json_reply("{\"data\": [")});
    QSignalSpy changes(manager.get(), &ModelAvailabilityManager::remoteModelIdsChanged);
    finish(manager->queryRemoteModels(server.url(), "sk-server"));
    ASSERT_EQ(serverRequests(), 1u);
    EXPECT_EQ(server.requests()[0].headers.at("authorization"), "Bearer sk-server");
    finish(manager->queryRemoteModels(server.url(), "sk-server"));
    EXPECT_EQ(serverRequests(), 1u);  // within 300 s: no request
    // The same server written with a trailing slash is another entry.
    finish(manager->queryRemoteModels(server.url() + "/", "sk-server"));
    EXPECT_EQ(serverRequests(), 2u);
    EXPECT_EQ(manager->remoteModelIds(), (std::map<std::string, std::vector<std::string>>{
                                             {server.url(), {"acestep-v15-xl-sft"}},
                                             {server.url() + "/", {"acestep-v15-turbo"}}}));
    EXPECT_EQ(manager->property("remoteModelIds").toMap().size(), 2);
    // One signal for each new entry; the query answered from the cache added none.
    EXPECT_EQ(changes.count(), 2);

    // Past the five minutes the server fails, then sends a list that does not
    // parse: no answer either time, the first list stays, and each time it is asked again.
    clock.advance(300);
    finish(manager->queryRemoteModels(server.url(), "sk-server"));
    // Asked again with no time in between: the failure before it left the old time in place, and
    // that time has already run out.
    finish(manager->queryRemoteModels(server.url(), "sk-server"));
    EXPECT_EQ(serverRequests(), 4u);
    EXPECT_EQ(manager->remoteModelIds().at(server.url()),
              std::vector<std::string>{"acestep-v15-xl-sft"});
    EXPECT_EQ(changes.count(), 2);
    // The kept list still decides the answer, so a server that fails for a while does not make its
    // models vanish.
    EXPECT_EQ(manager->availability(params::ACEStepModel::xlSft, GenerationMode::remoteOnly),
              ModelAvailability::available);

    // An empty address must not create an entry under an empty key, so the count stays at 2.
    finish(manager->queryRemoteModels("", "sk-server"));
    EXPECT_EQ(manager->remoteModelIds().size(), 2u);
}

// Follows one model, xlBase, while the sources answer no one after the other. The first letter is
// autoMode, the second both.
TEST_F(Availability, AutoAndBothStayOpenDifferently) {
    const auto modes = [this] {
        return std::string{
            letter(manager->availability(params::ACEStepModel::xlBase, GenerationMode::autoMode)),
            letter(manager->availability(params::ACEStepModel::xlBase, GenerationMode::both))};
    };
    EXPECT_EQ(modes(), "??");  // nothing installed, no cloud list, no server lists
    server.http.script("/v1/models", {model_list({"acestep-v15-turbo"})});
    finish(manager->queryRemoteModels(server.url(), ""));
    // The servers' no is enough for autoMode, while both still waits for the cloud to answer.
    EXPECT_EQ(modes(), "U?");  // one server list without the model
    cloud.script("/v1/models", {model_list({"acestep-v15-turbo"})});
    finish(manager->queryCloudModels("sk", url_of(cloud)));
    EXPECT_EQ(modes(), "UU");  // and a cloud list without it
}

TEST_F(Availability, TheInstallationIsTheConfiguredFolderAnywhere) {
    Scratch s;
    const std::string home = QDir::homePath().toStdString();
    // Guards the point of the test: the folder must lie outside the home folder, or finding models
    // there would not show that any location works.
    ASSERT_FALSE(s.root.string().starts_with(home + "/"));
    // The two layouts that count as installed: one model under "checkpoints", the other directly
    // in the root.
    fs::create_directories(s / "engines/ace/checkpoints/acestep-v15-turbo");
    fs::create_directories(s / "engines/ace/acestep-v15-xl-turbo");
    EXPECT_FALSE(manager->isLocallyDownloaded(params::ACEStepModel::turbo));  // none configured
    EXPECT_EQ(manager->aceStepRoot(), fs::path());
    // The existing manager picks up the new folder without being rebuilt, because it reads the
    // setting at each check.
    settings.setAceStepPath(QString::fromStdString((s / "engines/ace").string()));
    EXPECT_EQ(manager->aceStepRoot(), s / "engines/ace");
    EXPECT_TRUE(manager->isLocallyDownloaded(params::ACEStepModel::turbo));
    EXPECT_TRUE(manager->isLocallyDownloaded(params::ACEStepModel::xlTurbo));
    EXPECT_FALSE(manager->isLocallyDownloaded(params::ACEStepModel::sft));
    EXPECT_EQ(manager->availability(params::ACEStepModel::turbo, GenerationMode::localOnly),
              ModelAvailability::available);
    EXPECT_EQ(manager->availability(params::ACEStepModel::sft, GenerationMode::localOnly),
              ModelAvailability::unavailable);
    // Built without settings or a scheduler; the root is then empty and no model counts as
    // installed.
    ModelAvailabilityManager unconfigured;
    EXPECT_FALSE(unconfigured.isLocallyDownloaded(params::ACEStepModel::turbo));
}

// `dir` comes before `defaults`, whose initialiser uses its path. TearDown replaces the installed
// store while `secrets` still exists, so the keychain is not left pointing at a destroyed member.
struct PoolAvailability : Availability {
    QTemporaryDir dir;
    foundation::SettingsDefaults defaults{dir.filePath("settings.ini")};
    foundation::InMemorySecretStore secrets;
    void SetUp() override { foundation::KeychainStore::install(&secrets); }
    void TearDown() override { foundation::KeychainStore::install(nullptr); }
};

TEST_F(PoolAvailability, EveryEnabledServerIsAskedAtOnce) {
    GenerationServerDouble servers[3], disabled;
    remote::ServerPoolManager pool(remote::ServerPoolSeam{&defaults, &clock, nullptr});
    // The third server answers with no ids, so it must end its query without leaving an entry in
    // the stored lists.
    const std::vector<std::string> lists[] = {{"acestep-v15-turbo"}, {"acestep-v15-sft"}, {}};
    for (int i = 0; i < 3; ++i) {
        Reply held = model_list(lists[i]);
        // A held reply is kept back until release(), which lets the test look at the moment when
        // all requests are out and none is answered.
        held.held = true;
        servers[i].http.script("/v1/models", {held});
        pool.addServer("server " + std::to_string(i), servers[i].url(), "key-" + std::to_string(i));
    }
    // This server would offer base if it were asked, so the unavailable result for base at the end
    // also shows that its list was not used.
    disabled.http.set_fallback(model_list({"acestep-v15-base"}));
    remote::RemoteServer off = pool.addServer("off", disabled.url(), "");
    off.isEnabled = false;
    // Changing `off` alone does not touch the pool; the update hands the disabled state back to
    // it.
    pool.updateServer(off);

    QFuture<void> all = manager->queryPoolModels(pool);
    // All three requests are out before any answer is let go.
    for (auto& server : servers)
        server.http.wait_requests(1);
    EXPECT_FALSE(all.isFinished());
    // Released from last to first, so the answers arrive in the opposite order to the one in which
    // the servers were added. The total must stay open until server 0, the last one held, has
    // answered.
    for (int i = 2; i >= 0; --i) {
        servers[i].http.release();
        if (i > 0) {
            QCoreApplication::processEvents();
            EXPECT_FALSE(all.isFinished());
        }
    }
    finish(all);
    // Each server has to receive its own key, even though the three queries overlap.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(servers[i].requestsTo("/v1/models").at(0).headers.at("authorization"),
                  "Bearer key-" + std::to_string(i));
    EXPECT_TRUE(disabled.requests().empty());
    EXPECT_EQ(manager->remoteModelIds(), (std::map<std::string, std::vector<std::string>>{
                                             {servers[0].url(), {"acestep-v15-turbo"}},
                                             {servers[1].url(), {"acestep-v15-sft"}}}));
    EXPECT_EQ(manager->availability(params::ACEStepModel::sft, GenerationMode::remoteOnly),
              ModelAvailability::available);
    EXPECT_EQ(manager->availability(params::ACEStepModel::base, GenerationMode::remoteOnly),
              ModelAvailability::unavailable);
}

// Destroys the manager while a reply is still held. The future from queryPoolModels lives on in
// the test and must end anyway, or its holder would wait for good.
TEST_F(PoolAvailability, AManagerGoneFirstStoresNothingAndItsQueryEnds) {
    remote::ServerPoolManager pool(remote::ServerPoolSeam{&defaults, &clock, nullptr});
    Reply held = model_list({"acestep-v15-turbo"});
    held.held = true;
    server.http.script("/v1/models", {held});
    pool.addServer("one", server.url(), "");
    QFuture<void> all = manager->queryPoolModels(pool);
    server.http.wait_requests(1);
    manager.reset();
    // The answer is let go after the manager is gone, so a late reply has to cope with the missing
    // object.
    server.http.release();
    ASSERT_TRUE(pump_until([&] { return all.isFinished(); }));
    // A QPromise destroyed before finish() cancels its future, so the holder can tell this ending
    // from a completed query.
    EXPECT_TRUE(all.isCanceled());
}

}  // namespace
}  // namespace velkor::generation::models
