// The engine choice over given paths: the project path, the preview engine when
// the engine cannot start, audible output under the test host, the hub.
#include <QCoreApplication>
#include <QVariant>

#include <filesystem>
#include <fstream>

#include "engine_fixture.hpp"
#include "velkor/engine_client/mock_note_engine.hpp"
#include "velkor/engine_client/stand_in_engine.hpp"
#include "velkor/engine_client_qt/studio_engine_factory.hpp"

namespace velkor::engine_client {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Runs the engine choice over paths held in a StudioPaths value. default_project_path is checked
// by itself first. makeDefault then gets one path where the real engine starts and one where it
// cannot, and the choice it returns goes on to noteEngineFor and microphonePermissionFor. Calls
// that switch on audible output are counted in file globals by an entry that still forwards to the
// linked engine. The last tests install an engine in the hub and ask both microphone permissions.
TEST(ProjectPath, Table) {
    TempDir dir;
    const std::string support = (dir.path() / "support").string();
    const std::string tmp = (dir.path() / "tmp").string();
    // The first --studio-project wins and a relative value comes back unchanged. A flag with
    // nothing after it counts as absent, and an empty support folder makes the temporary folder
    // the base.
    struct Case {
        std::vector<std::string> args;
        std::string support;
        std::string expected;
    } cases[] = {
        {{"app", "--studio-project", "/x/Song.vstudio"}, support, "/x/Song.vstudio"},
        {{"app", "--studio-project", "rel.vstudio", "--studio-project", "/y"},
         support,
         "rel.vstudio"},
        {{"app", "--studio-project"}, support, support + "/VelkorMusicStudio/Studio.vstudio"},
        {{"app"}, support, support + "/VelkorMusicStudio/Studio.vstudio"},
        {{}, "", tmp + "/VelkorMusicStudio/Studio.vstudio"},
    };
    for (const auto& c : cases) {
        StudioPaths p;
        p.arguments = c.args;
        p.applicationSupport = c.support;
        p.temporary = tmp;
        EXPECT_EQ(default_project_path(p), c.expected);
    }
    // Asking for the default path creates the parent folder but not the package, which is left for
    // the engine to make.
    EXPECT_TRUE(fs::is_directory(support + "/VelkorMusicStudio"));
    EXPECT_FALSE(fs::exists(support + "/VelkorMusicStudio/Studio.vstudio"));
    // With the argument the support folder is not touched.
    StudioPaths p;
    // The flag stands at index 0 here, so the search must not skip the first argument as a program
    // name.
    p.arguments = {"--studio-project", "/z"};
    p.applicationSupport = (dir.path() / "untouched").string();
    EXPECT_EQ(default_project_path(p), "/z");
    EXPECT_FALSE(fs::exists(dir.path() / "untouched"));
}

// The replaced entry is a plain function with nowhere to keep state, so its count and last value
// live in globals.
int g_audible_calls = 0;
int g_audible_value = -1;
void counting_audible(VelkorEngineHandle h, int8_t audible, VelkorCallStatus* st) {
    ++g_audible_calls;
    g_audible_value = audible;
    EngineLibrary::linked().entries().set_audible_output(h, audible, st);
}
// Copies the linked table and swaps one entry. The library is static because the seams hold only a
// pointer to it, which must stay valid while an engine uses it.
EngineLibrary& audible_library() {
    static EngineLibrary lib([] {
        EngineEntryPoints t = EngineLibrary::linked().entries();
        t.set_audible_output = counting_audible;
        return t;
    }());
    return lib;
}

TEST(EngineFactory, RealEngineOverTheArgumentPathSilentUnderTheTestHost) {
    testing::keep_off_audio_devices();
    for (bool testHost : {true, false}) {
        TempDir dir;
        // The counter outlives a pass, so without this reset the second pass would depend on the
        // first.
        g_audible_calls = 0;
        StudioPaths p;
        p.arguments = {"app", "--studio-project", dir.package()};
        p.unitTestHost = testHost;
        RealStudioEngineSeams seams;
        seams.library = &audible_library();
        std::vector<std::string> logs;
        auto choice = StudioEngineFactory::makeDefault(
            p, seams, [&](const std::string& l) { logs.push_back(l); });
        ASSERT_TRUE(choice.real);
        EXPECT_FALSE(choice.fallbackReason);
        EXPECT_TRUE(logs.empty());
        EXPECT_TRUE(fs::exists(dir.package()));
        // Under the test host the entry must not be called at all; otherwise it is called exactly
        // once, with 1.
        EXPECT_EQ(g_audible_calls, testHost ? 0 : 1);
        if (!testHost) EXPECT_EQ(g_audible_value, 1);
        auto note = StudioEngineFactory::noteEngineFor(choice);
        // The engine is cast to StudioNoteEngineProtocol before void*, since a base subobject can
        // sit at a different address from the whole object. Equality means notes and commands go
        // to one engine object.
        EXPECT_EQ(static_cast<void*>(note.get()),
                  static_cast<void*>(static_cast<StudioNoteEngineProtocol*>(choice.engine.get())));
        EXPECT_TRUE(dynamic_cast<DesktopMicrophonePermission*>(
            StudioEngineFactory::microphonePermissionFor(choice).get()));
    }
}

TEST(EngineFactory, PackageUnderARegularFileGivesThePreviewEngineOnTheDemoSong) {
    testing::keep_off_audio_devices();
    TempDir dir;
    // No folder can be created below a regular file, whatever rights the user has, so the real
    // engine is sure to fail.
    const fs::path file = dir.path() / "plain";
    std::ofstream(file) << "not a folder";
    StudioPaths p;
    p.arguments = {"--studio-project", (file / "Studio.vstudio").string()};
    std::vector<std::string> logs;
    auto log = [&](const std::string& l) { logs.push_back(l); };
    auto choice = StudioEngineFactory::makeDefault(p, {}, log);
    EXPECT_FALSE(choice.real);
    ASSERT_TRUE(choice.fallbackReason);
    ASSERT_EQ(logs.size(), 1u);
    // rfind with position 0 can match only at the start, which makes this a prefix check.
    EXPECT_EQ(logs[0].rfind("StudioEngineFactory: real engine init failed (", 0), 0u) << logs[0];
    EXPECT_NE(logs[0].find("); falling back to mock"), std::string::npos);
    // The user reads the engine's message; the log keeps the full rendering.
    EXPECT_EQ(choice.fallbackReason->find("FfiError"), std::string::npos) << *choice.fallbackReason;
    EXPECT_NE(logs[0].find(*choice.fallbackReason), std::string::npos);
    EXPECT_FALSE(choice.fallbackReason->empty());

    auto& engine = *choice.engine;
    auto first = engine.snapshot(std::nullopt).result();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "Neon Getaway");
    EXPECT_EQ(first->revision, 1u);
    ASSERT_EQ(first->tracks.size(), 8u);
    std::size_t clips = 0;
    for (const auto& t : first->tracks)
        clips += t.clips.size();
    EXPECT_EQ(clips, 100u);
    EXPECT_EQ(first->stats.engineLabel, "mock");
    EXPECT_FALSE(engine.undo().result());
    EXPECT_FALSE(engine.takes(StudioTakesQuery::all()).result().empty());  // the demo's takes
    EXPECT_EQ(engine.send(cmd::TransportPlay{}).result(),
              (StudioCommandResult{true, std::nullopt}));
    EXPECT_EQ(engine.exportAudio({}).result().message, "Export runs on the on-device engine.");

    // Asking for the note engine of a fallback choice logs a second line, so the log then holds
    // two.
    auto note = StudioEngineFactory::noteEngineFor(choice, log);
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_NE(logs[1].find("StudioMockNoteEngine. Notes drawn in it are a DEMO"),
              std::string::npos);
    auto session = note->noteSession(StudioMockNoteEngine::demoClipID(), std::nullopt).result();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->clip.notes.size(), 22u);
    EXPECT_TRUE(dynamic_cast<AlwaysAuthorizedMicrophonePermission*>(
        StudioEngineFactory::microphonePermissionFor(choice).get()));
}

TEST(EngineHub, EmptyUntilInstalledOnce) {
    StudioEngineHub hub;
    int changes = 0;
    QObject::connect(&hub, &StudioEngineHub::engineChanged, [&] { ++changes; });
    EXPECT_FALSE(hub.currentSnapshot().result());
    auto a = std::make_shared<AsyncStudioEngine>(std::make_unique<StudioStandInEngine>());
    auto b = std::make_shared<AsyncStudioEngine>(std::make_unique<StudioStandInEngine>());
    EXPECT_TRUE(hub.setEngine(a));
    // The second install is refused and leaves the first engine in place, so engineChanged fires
    // only once.
    EXPECT_FALSE(hub.setEngine(b));
    EXPECT_EQ(hub.engine(), a.get());
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(hub.currentSnapshot().result());  // the stand-in has no snapshot
    EXPECT_EQ(hub.property("engine").value<StudioEngineProtocol*>(), a.get());
}

TEST(MicrophonePermission, BothGrant) {
    EXPECT_TRUE(DesktopMicrophonePermission().requestIfNeeded().result());
    EXPECT_TRUE(AlwaysAuthorizedMicrophonePermission().requestIfNeeded().result());
}

}  // namespace
}  // namespace velkor::engine_client
