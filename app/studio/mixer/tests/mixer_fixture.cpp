/*
 * Builds the engine, the view model over it and the dock's presenter for each test, and takes them
 * down in reverse order. Commands sent through direct go straight to the engine, past the view
 * model; adopt then brings the view model to the engine's snapshot, and makeProject uses both.
 */
#include "mixer_fixture.hpp"

#include <cstdlib>

#include "velkor/foundation/toast_manager.hpp"

namespace velkor::studio::testing {

using namespace velkor::engine_client;

void MixerFixture::SetUp() {
    // Set before the engine exists, so that libjack neither starts a server nor finds one under
    // its default name.
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("JACK_DEFAULT_SERVER", "velkor-mixer-no-server", 1);
    ASSERT_TRUE(dir.isValid());
    foundation::install_scheduler(&scheduler);
    RealStudioEngineSeams seams;
    seams.log = [this](const std::string& line) { logs.push_back(line); };
    auto made =
        RealStudioEngine::create((dir.path() + "/Test.vstudio").toStdString(), false, seams);
    ASSERT_TRUE(made) << made.error().description();
    engine = std::make_shared<AsyncStudioEngine>(std::move(*made));
    StudioViewModelSeams vs;
    vs.scheduler = &scheduler;
    vs.saver = &saver;
    vm = std::make_unique<StudioViewModel>(engine, vs);
    dock = std::make_unique<StudioMixerDock>();
    dock->setModel(vm.get());
}

void MixerFixture::TearDown() {
    // The dock holds a plain pointer to the view model, so it goes first.
    dock.reset();
    vm.reset();
    engine.reset();
    // A refusal's toast keeps a timer on this test's scheduler: end it here.
    foundation::ToastManager::shared().show("", foundation::ToastStyle::Info, 0);
    scheduler.runDue();
    foundation::install_scheduler(nullptr);
}

StudioCommandResult MixerFixture::direct(const StudioEngineCommand& c) {
    auto f = engine->send(c);
    f.waitForFinished();
    // A future can finish without a result, and result() needs one.
    if (f.resultCount() == 0) {
        ADD_FAILURE() << "no answer";
        return {};
    }
    return f.result();
}

void MixerFixture::adopt() {
    auto f = vm->adoptFresh();
    ASSERT_TRUE(mixer_turn_until([&] { return f.isFinished(); })) << "no snapshot adopted";
}

void MixerFixture::makeProject(const std::vector<std::string>& names) {
    const auto made = direct(cmd::Catalog{"project.new", {{"name", "Mix"}}});
    ASSERT_TRUE(made.ok) << made.message.value_or("");
    int n = 0;
    for (const auto& name : names) {
        const auto added = direct(cmd::TrackAdd{"t" + std::to_string(n), name, n});
        ASSERT_TRUE(added.ok) << added.message.value_or("");
        ++n;
    }
    adopt();
    // A fatal failure inside adopt returns from adopt alone, so the snapshot is checked again
    // here.
    ASSERT_TRUE(vm->snapshot());
    ASSERT_EQ(vm->snapshot()->tracks.size(), names.size());
}

const StudioTrackSnapshot& MixerFixture::trackNamed(const std::string& name) const {
    for (const auto& t : vm->snapshot()->tracks)
        if (t.name == name) return t;
    // Static, so that the returned reference outlives the call.
    static const StudioTrackSnapshot none;
    ADD_FAILURE() << "no track " << name;
    return none;
}

}  // namespace velkor::studio::testing
