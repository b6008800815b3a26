// The workspace's state over the real stores: the width rule, the default
// record by installed memory, hand-offs from other tabs, progress reports
// while nothing runs, the stem-session flag and the availability refresh,
// query by query, as the doubles record them.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "velkor/foundation/system_memory.hpp"
#include "workspace_rig.hpp"

using namespace velkor;
using namespace velkor::create;
using namespace velkor::create::testing;
using velkor::testing::EndpointDouble;

namespace {

// Changes one store at a time and reads what the presenter and the other stores then hold. The
// tests that need stores build a WorkspaceRig and act on its settings, coordinator or queue, while
// those on the parameter record or the stem row build a bare presenter or model. Model queries go
// to server doubles, whose replies are built here as {"data":[{"id":...}]} and set by script. A
// reply wrapped in held stays back until release, so a test can look at the state while a query is
// under way, and drive waits until a condition holds.
Reply modelList(const std::vector<std::string>& ids) {
    // Made an array up front, so that an empty list of ids still gives an empty "data" array and
    // not null.
    Json data = Json::array();
    for (const auto& id : ids)
        data.push_back({{"id", id}});
    return json_reply(Json{{"data", data}}.dump());
}

// Sets the installed memory for one scope, and the destructor takes the setting off however the
// scope is left. It goes back to no override at all and not to an earlier one, so two of these
// must not be nested.
struct MemoryOverride {
    explicit MemoryOverride(std::uint64_t bytes) { foundation::setPhysicalMemoryBytesForTesting(bytes); }
    ~MemoryOverride() { foundation::setPhysicalMemoryBytesForTesting(std::nullopt); }
};

}  // namespace

// The expected figures fit the container's width less 48, with a floor of 320: 1000 gives 952,
// while 300 would give 252 and is raised to 320.
TEST(Workspace, AvailableWidthFollowsTheContainer) {
    WorkspaceRig rig;
    QSignalSpy changed(rig.presenter.get(), &EnhancedStudioPresenter::availableWidthChanged);
    rig.presenter->setContainerWidth(300);
    EXPECT_EQ(rig.presenter->availableWidth(), 320);
    rig.presenter->setContainerWidth(1000);
    EXPECT_EQ(rig.presenter->availableWidth(), 952);
    // 200 is held at 320 as 300 was: no change to signal... after 1000 it is one.
    rig.presenter->setContainerWidth(200);
    rig.presenter->setContainerWidth(250);
    // One signal is for 320 to 952 and one for 952 back to 320. The first and the last call leave
    // the width at 320, so they add none.
    EXPECT_EQ(changed.count(), 2);
}

TEST(Workspace, DefaultLanguageModelFollowsInstalledMemory) {
    // 24 GiB exactly must already pick the larger model. The third case is one byte short of it
    // and must fall to the smaller one, which pins the limit as inclusive.
    const std::pair<std::uint64_t, std::string> cases[] = {
        {24ULL << 30, "acestep-5Hz-lm-1.7B"},
        {16ULL << 30, "acestep-5Hz-lm-0.6B"},
        {(24ULL << 30) - 1, "acestep-5Hz-lm-0.6B"},
    };
    for (const auto& [bytes, model] : cases) {
        // Declared before the presenter, so the figure is in force when the presenter is made and
        // is taken off only after it is gone.
        MemoryOverride memory(bytes);
        EnhancedStudioPresenter p;
        EXPECT_EQ(p.parameters().lmModel, model) << bytes;
        EXPECT_EQ(p.parametersModel()->lmModel().toStdString(), model);
        // The rest of the record is the default set.
        generation::params::MusicParameters expected;
        expected.lmModel = model;
        EXPECT_EQ(p.parameters(), expected);
        EXPECT_EQ(p.sections(), defaultSections());
        EXPECT_EQ(p.variants().size(), 0u);
    }
}

// The form gets a tempo, key and lyrics of its own, and the first hand-off leaves these three
// unset. An unset field must leave the form's value alone, without even a signal.
TEST(Workspace, HandOffSetsWhatItCarriesAndKeepsTheRest) {
    WorkspaceRig rig;
    MusicParametersModel& form = *rig.presenter->parametersModel();
    form.setBpm(101);
    form.setKey("A minor");
    form.setLyrics("[Verse]\nla la");
    QSignalSpy bpmSignals(&form, &MusicParametersModel::bpmChanged);
    QSignalSpy styleSignals(&form, &MusicParametersModel::styleChanged);

    backend::BackendViewModel::MusicParameters handed;
    handed.caption = "Dreamy synthwave";
    handed.duration = 90;
    handed.variantCount = 2;
    rig.coordinator.setPendingParameters(handed);

    EXPECT_EQ(form.style(), "Dreamy synthwave");
    EXPECT_EQ(form.duration(), 90.0);
    EXPECT_EQ(form.variantCount(), 2);
    EXPECT_EQ(form.bpm(), 101.0);
    EXPECT_EQ(form.key(), "A minor");
    EXPECT_EQ(form.lyrics(), "[Verse]\nla la");
    // No event loop has run since the hand-off was set, so it was taken, and the coordinator's
    // slot emptied, inside setPendingParameters itself.
    EXPECT_FALSE(rig.coordinator.pendingParameters());
    EXPECT_EQ(bpmSignals.count(), 0);
    EXPECT_EQ(styleSignals.count(), 1);

    // A full hand-off sets tempo, key and lyrics too.
    handed.bpm = 128;
    handed.key = "F# major";
    // An empty string is a value, unlike an unset field: it clears the lyrics the first hand-off
    // had kept.
    handed.lyrics = "";
    rig.coordinator.setPendingParameters(handed);
    EXPECT_EQ(form.bpm(), 128.0);
    EXPECT_EQ(form.key(), "F# major");
    EXPECT_EQ(form.lyrics(), "");
    EXPECT_FALSE(rig.coordinator.pendingParameters());
}

// The Create tab is made when first shown, after the hand-off that shows it.
TEST(Workspace, AHandOffWaitingWhenTheWorkspaceIsMadeIsTaken) {
    WorkspaceRig rig;
    backend::BackendViewModel::MusicParameters handed;
    handed.caption = "Made after";
    handed.bpm = 96;
    // The rig's first presenter has to go before the hand-off is set, or it would take it at once
    // and leave nothing waiting for the new one.
    rig.presenter.reset();
    rig.coordinator.setPendingParameters(handed);
    rig.makePresenter();
    MusicParametersModel& form = *rig.presenter->parametersModel();
    // Lets work posted to the event loop run, so the hand-off may be taken while the presenter is
    // made or just after.
    QCoreApplication::processEvents();
    EXPECT_EQ(form.style(), "Made after");
    EXPECT_EQ(form.bpm(), 96.0);
    EXPECT_FALSE(rig.coordinator.pendingParameters());
}

// The job and the card share the id idle1, and the job even claims to be generating, but the queue
// is not processing. That must decide: the report reaches the bridge and goes no further.
TEST(Workspace, ProgressWhileTheQueueIsIdleChangesNothing) {
    WorkspaceRig rig;
    const QUuid session = QUuid::createUuid();
    GenerationJob job = queuedJob("A", "idle1", session);
    job.status = GenerationJobStatus::generating(0.1);
    rig.queue.jobs().append(job);
    rig.addCards(0);
    rig.presenter->variantModel()->append({Variant{"idle1", "A", "Version A", "Queued", 3, 88, "C",
                                                   60, VariantStatus{VariantStatus::queued{}},
                                                   std::nullopt, "local"}});
    // The spies are attached once both models are filled, so they count only what the report
    // causes.
    QSignalSpy jobRows(&rig.queue.jobs(), &QAbstractItemModel::dataChanged);
    QSignalSpy cardRows(rig.presenter->variantModel(), &QAbstractItemModel::dataChanged);
    ASSERT_FALSE(rig.queue.isProcessing());
    rig.report();
    // The 40 comes from the rig's scenario. It proves that the report did arrive, without which
    // the zero counts below would show nothing.
    EXPECT_EQ(rig.bridge->generationProgress(), 40);
    EXPECT_EQ(jobRows.count(), 0);
    EXPECT_EQ(cardRows.count(), 0);
    EXPECT_EQ(rig.queue.jobs().at(0).status, GenerationJobStatus::generating(0.1));
    EXPECT_EQ(statusOf(rig.presenter->variants()[0]), "queued");
}

// Three things must hold at once: extract mode, a ready status and an audio path. The first five
// rows keep the mode and vary the other two, and only the fifth shows the row. The last six keep a
// ready version with audio and vary the mode.
TEST(Workspace, StemSessionRowNeedsExtractAndAReadyVersionWithAudio) {
    using S = VariantStatus;
    struct Case {
        generation::params::StudioGenerationMode mode;
        S status;
        std::optional<std::string> audio;
        bool shows;
    } cases[] = {
        {generation::params::StudioGenerationMode::extract, S{S::queued{}}, std::nullopt, false},
        {generation::params::StudioGenerationMode::extract, S{S::generating{0.5}}, "/a.wav", false},
        {generation::params::StudioGenerationMode::extract, S{S::failed{"x"}}, "/a.wav", false},
        {generation::params::StudioGenerationMode::extract, S{S::ready{}}, std::nullopt, false},
        {generation::params::StudioGenerationMode::extract, S{S::ready{}}, "/a.wav", true},
        {generation::params::StudioGenerationMode::textToMusic, S{S::ready{}}, "/a.wav", false},
        {generation::params::StudioGenerationMode::cover, S{S::ready{}}, "/a.wav", false},
        {generation::params::StudioGenerationMode::lego, S{S::ready{}}, "/a.wav", false},
        {generation::params::StudioGenerationMode::repaint, S{S::ready{}}, "/a.wav", false},
        {generation::params::StudioGenerationMode::continuation, S{S::ready{}}, "/a.wav", false},
        {generation::params::StudioGenerationMode::autoComplete, S{S::ready{}}, "/a.wav", false},
    };
    for (const auto& c : cases) {
        // A new presenter for each case, since append adds to the cards already there.
        EnhancedStudioPresenter p;
        generation::params::MusicParameters params = p.parameters();
        params.generationMode = c.mode;
        p.parametersModel()->setValue(params);
        p.variantModel()->append({Variant{"v", "A", "Version A", "", 3, 88, "C", 60, c.status,
                                          c.audio, "local"}});
        EXPECT_EQ(p.showStemSessionRow(), c.shows)
            << generation::params::rawValue(c.mode) << " " << statusName(c.status);
    }
    // The flag follows the task mode as it changes.
    EnhancedStudioPresenter p;
    p.variantModel()->append({Variant{"v", "A", "Version A", "", 3, 88, "C", 60,
                                      S{S::ready{}}, "/a.wav", "local"}});
    QSignalSpy flag(&p, &EnhancedStudioPresenter::showStemSessionRowChanged);
    p.parametersModel()->setGenerationMode("extract");
    EXPECT_TRUE(p.showStemSessionRow());
    p.parametersModel()->setGenerationMode("text2music");
    EXPECT_FALSE(p.showStemSessionRow());
    // One signal for showing and one for hiding. The ready card was in place before the spy, so
    // both come from the mode alone.
    EXPECT_EQ(flag.count(), 2);
}

// Each refresh asks in the mode's order, each query awaited before the next:
// a held reply keeps every later double unasked.
TEST(Workspace, RefreshAsksInTheModesOrder) {
    // With address false the settings get no server address, and with poolServer false the pool's
    // one server is disabled. Such a server must be skipped without holding up the rest: autoMode
    // goes from "csp" to "c".
    struct Case {
        GenerationMode mode;
        bool address, poolServer;
        std::string order;  // c cloud, s the server, p the pool's server
    } cases[] = {
        {GenerationMode::localOnly, true, true, ""},
        {GenerationMode::both, false, false, ""},
        {GenerationMode::both, true, true, "sp"},
        {GenerationMode::remoteOnly, false, true, "p"},
        {GenerationMode::cloudOnly, true, true, "c"},
        {GenerationMode::localAndCloud, true, true, "c"},
        {GenerationMode::autoMode, true, true, "csp"},
        {GenerationMode::autoMode, false, false, "c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ai_settings::rawValue(c.mode).toStdString() +
                     (c.address ? " address" : "") + (c.poolServer ? " pool" : ""));
        WorkspaceRig rig;
        GenerationServerDouble server;
        // Detached while the settings are made, so only the refresh under test asks.
        rig.presenter->setStores({});
        rig.makePool(1);
        if (!c.poolServer) {
            generation::remote::RemoteServer off = rig.pool->servers()[0];
            off.isEnabled = false;
            rig.pool->updateServer(off);
        }
        rig.settings.setAceCloudAPIKey("sk-cloud");
        if (c.address) rig.settings.setAceStepServerURL(QString::fromStdString(server.url()));
        rig.settings.setGenerationMode(c.mode);
        rig.reattach();
        // Requests made up to here, while the rig was set up and reattached, are not the
        // refresh's. The lambda asked counts only what goes beyond these figures.
        const std::size_t cloudBefore = rig.cloudService.requests().size();
        const std::size_t serverBefore = server.requestsTo("/v1/models").size();
        const std::size_t poolBefore = rig.servers[0].requestsTo("/v1/models").size();

        rig.cloudService.script("/v1/models", {held(modelList({"acestep-v15-turbo"}))});
        server.http.script("/v1/models", {held(modelList({"acestep-v15-sft"}))});
        rig.servers[0].http.script("/v1/models", {held(modelList({"acestep-v15-base"}))});

        foundation::MainTask refresh = rig.presenter->refreshModelAvailability();
        std::string order;
        // Names the doubles asked so far in the fixed sequence c, s, p, whatever the real sequence
        // was. The loop therefore uses only its length and its letters, and builds the true
        // sequence in order.
        auto asked = [&] {
            std::string now;
            if (rig.cloudService.requests().size() > cloudBefore) now += 'c';
            if (server.requestsTo("/v1/models").size() > serverBefore) now += 's';
            if (rig.servers[0].requestsTo("/v1/models").size() > poolBefore) now += 'p';
            return now;
        };
        // Runs one turn more than the order has letters, for the refresh to end without a further
        // query. For "sp", turn 0 releases the server, turn 1 the pool's server, and turn 2 finds
        // nothing new and breaks.
        for (std::size_t step = 0; step <= c.order.size(); ++step) {
            rig.drive([&] { return refresh.done() || asked().size() > order.size(); }, 5000);
            const std::string now = asked();
            // Each letter in order stands for a double already released, so at most one more may
            // have been asked. Two more would mean that a query started before the one ahead of it
            // was answered.
            ASSERT_LE(now.size(), order.size() + 1) << "two queries at once: " << now;
            if (now.size() == order.size()) break;
            // The newly asked double is the one the order names next.
            const char next = c.order.size() > order.size() ? c.order[order.size()] : '?';
            order.push_back(next);
            // Once the expected order is used up, next is '?', which asked never returns, so a
            // query too many fails here.
            EXPECT_NE(now.find(next), std::string::npos) << now;
            if (next == 'c') rig.cloudService.release();
            if (next == 's') server.http.release();
            if (next == 'p') rig.servers[0].http.release();
        }
        EXPECT_TRUE(rig.drive([&] { return refresh.done(); }, 10000));
        EXPECT_EQ(order, c.order);
        // Nothing beyond the order was asked.
        std::string sortedAsked = asked(), sortedOrder = c.order;
        // Both are sorted because asked has its own fixed sequence: only the set of doubles is
        // compared here, as the sequence was checked above.
        std::sort(sortedAsked.begin(), sortedAsked.end());
        std::sort(sortedOrder.begin(), sortedOrder.end());
        EXPECT_EQ(sortedAsked, sortedOrder);
    }
}

TEST(Workspace, NewCloudKeyEmptiesTheCloudListBeforeItsQuery) {
    WorkspaceRig rig;
    rig.settings.setGenerationMode(GenerationMode::cloudOnly);
    // Scripted before the key is set, because setting the key is what leads to the query.
    rig.cloudService.script("/v1/models", {modelList({"acestep-v15-turbo"})});
    rig.settings.setAceCloudAPIKey("sk-first");
    // Waits for the first key's answer, so that there is a list and a stamp to lose when the key
    // changes.
    ASSERT_TRUE(rig.drive([&] { return rig.availability.cloudModelIds().has_value(); }, 10000));
    ASSERT_TRUE(rig.availability.hasCloudQueryStamp());

    // The new key's query is held at the double: the old list is gone already.
    rig.cloudService.script("/v1/models", {held(modelList({"acestep-v15-sft"}))});
    const std::size_t before = rig.cloudService.requests().size();
    rig.settings.setAceCloudAPIKey("sk-second");
    // Read straight after the setter, with no event loop run between, so the clearing has to
    // happen inside the call and cannot wait for the query.
    EXPECT_FALSE(rig.availability.cloudModelIds());
    EXPECT_FALSE(rig.availability.hasCloudQueryStamp());
    ASSERT_TRUE(rig.drive([&] { return rig.cloudService.requests().size() > before; }, 10000));
    // The last request carries the new key, so the query counted above is not a late one made with
    // the first key.
    EXPECT_EQ(rig.cloudService.requests().back().headers.at("authorization"), "Bearer sk-second");
    rig.cloudService.release();
    ASSERT_TRUE(rig.drive([&] { return rig.availability.cloudModelIds().has_value(); }, 10000));
    // The whole list is compared, so a model left over from the first key would fail here.
    EXPECT_EQ(*rig.availability.cloudModelIds(), std::vector<std::string>{"acestep-v15-sft"});
}

TEST(Workspace, NewServerAddressEmptiesTheServersLists) {
    WorkspaceRig rig;
    GenerationServerDouble first, second;
    rig.settings.setGenerationMode(GenerationMode::remoteOnly);
    first.http.script("/v1/models", {modelList({"acestep-v15-turbo"})});
    rig.settings.setAceStepServerURL(QString::fromStdString(first.url()));
    ASSERT_TRUE(rig.drive([&] { return !rig.availability.remoteModelIds().empty(); }, 10000));
    second.http.script("/v1/models", {held(modelList({"acestep-v15-sft"}))});
    rig.settings.setAceStepServerURL(QString::fromStdString(second.url()));
    // The second server's reply is still held, so the lists are empty because the address changed
    // and not because of its answer.
    EXPECT_TRUE(rig.availability.remoteModelIds().empty());
    EXPECT_FALSE(rig.availability.hasRemoteQueryStamps());
    ASSERT_TRUE(rig.drive([&] { return second.requestsTo("/v1/models").size() == 1; }, 10000));
    second.http.release();
    ASSERT_TRUE(rig.drive([&] { return !rig.availability.remoteModelIds().empty(); }, 10000));
    // The lists are kept by server address, so the new entry must stand under the second server's
    // URL.
    EXPECT_EQ(rig.availability.remoteModelIds().count(second.url()), 1u);
}

// A setter must signal only when the value differs from the one held, and then once for its field
// and once through valueChanged. The spy on valueChanged therefore counts the changes across all
// fields.
TEST(Workspace, ParameterModelSignalsOnlyRealChanges) {
    MusicParametersModel m;
    QSignalSpy any(&m, &MusicParametersModel::valueChanged);
    QSignalSpy bpm(&m, &MusicParametersModel::bpmChanged);
    QSignalSpy seed(&m, &MusicParametersModel::seedChanged);
    QSignalSpy stems(&m, &MusicParametersModel::extractStemsChanged);
    QSignalSpy mode(&m, &MusicParametersModel::generationModeChanged);
    m.setBpm(88);  // the default already
    m.setSeed(QVariant());
    m.setExtractStems({});
    m.setGenerationMode("text2music");
    // An unknown mode name is ignored: the mode stays as it was and nothing is signalled.
    m.setGenerationMode("no such mode");
    EXPECT_EQ(any.count(), 0);
    // NaN does not equal itself, so a plain comparison would see a change on every call. A single
    // signal for the two calls shows that the setter takes one NaN for another.
    m.setBpm(std::nan(""));
    m.setBpm(std::nan(""));  // NaN again is no change
    EXPECT_EQ(bpm.count(), 1);
    m.setSeed(42);
    EXPECT_EQ(m.value().seed, 42);
    EXPECT_EQ(m.seed().toLongLong(), 42);
    m.setExtractStems({"vocals", "drums"});
    EXPECT_EQ(m.value().extractStems, (std::vector<std::string>{"vocals", "drums"}));
    m.setGenerationMode("extract");
    EXPECT_EQ(m.value().generationMode, generation::params::StudioGenerationMode::extract);
    // One each for the tempo, the seed, the stems and the mode.
    EXPECT_EQ(any.count(), 4);

    // A whole replacement signals exactly the fields that differ, then once.
    generation::params::MusicParameters next = m.value();
    next.style = "Ambient";
    next.seed.reset();
    QSignalSpy style(&m, &MusicParametersModel::styleChanged);
    // The seed has signalled once already, when it was set to 42, so its signals are counted from
    // here. The style spy is new and starts at zero.
    const int seedBefore = int(seed.count()), anyBefore = int(any.count());
    m.setValue(next);
    EXPECT_EQ(style.count(), 1);
    EXPECT_EQ(seed.count(), seedBefore + 1);
    // Two fields changed, but valueChanged comes once for the whole record and not once per field.
    EXPECT_EQ(any.count(), anyBefore + 1);
    EXPECT_EQ(stems.count(), 1);
    EXPECT_EQ(mode.count(), 1);
    // The tempo was last set to NaN, so the same record must count as unchanged here even though
    // NaN fails a plain equality test.
    m.setValue(next);
    EXPECT_EQ(any.count(), anyBefore + 1);
}
