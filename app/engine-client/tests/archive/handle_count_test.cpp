// Linked with the engine's archive, so the handle's reference count can be
// read: every call gives back the reference it took.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "velkor/agent_surface/facade/ffi.hpp"
#include "velkor/engine_client/binding.hpp"

namespace velkor::engine_client {
namespace {

// Each call may take a reference for its own duration, but the count must be back at 1 once it
// returns. A higher count would mean a leaked reference, a lower one a release too many.
TEST(HandleCount, EveryCallLeavesOneReference) {
    // mkdtemp writes the chosen name over the six X's in place, so it needs a writable string, and
    // `dir` then holds the real path.
    std::string dir = (std::filesystem::temp_directory_path() / "velkor-handles-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    {
        auto made = VelkorEngine::initialize(dir + "/P.vstudio");
        ASSERT_TRUE(made);
        const VelkorEngine& e = *made;
        auto count = [&] { return velkor::agent_surface::ffi_ref_count(e.pointer()); };
        // The starting point for the loop: just the reference that `made` owns.
        ASSERT_EQ(count(), 1u);
        // The results are thrown away because only the count matters. Bad input such as "not json"
        // or "no_such_tool" is included so that refused calls are measured too.
        const std::function<void()> calls[] = {
            [&] { (void)e.audition("{}"); },
            [&] { (void)e.bindSamples("{}"); },
            [&] { (void)e.bounceMaster(dir + "/b.wav"); },
            [&] { (void)e.command(R"({"name":"transport.stop"})"); },
            [&] { (void)e.command("not json"); },
            [&] { (void)e.commit("{}"); },
            [&] { (void)e.commitExtend("{}"); },
            [&] { (void)e.commitLayer("{}"); },
            [&] { (void)e.copilotCancel(1); },
            [&] { (void)e.copilotClearHistory(); },
            [&] { (void)e.copilotPoll(1); },
            [&] {
                (void)e.copilotSend("hi", "http://127.0.0.1:9", "m", std::nullopt,
                                    std::string("p"));
            },
            [&] { (void)e.copilotTools(); },
            [&] { (void)e.discard("{}"); },
            [&] { (void)e.engineStats(); },
            [&] { (void)e.extend("{}"); },
            [&] { (void)e.finalize("{}"); },
            [&] { (void)e.layer("{}"); },
            [&] { (void)e.liveRunning(); },
            [&] { (void)e.mcpRunning(); },
            [&] { (void)e.mcpStop(); },
            [&] { (void)e.meters(); },
            [&] { (void)e.openInStudio("{}"); },
            [&] { (void)e.openRecovery(); },
            [&] { (void)e.redo(); },
            [&] { (void)e.revise("{}"); },
            [&] { (void)e.save(); },
            [&] { (void)e.seq(); },
            [&] { (void)e.setAudibleOutput(false); },
            [&] { (void)e.snapshot(3); },
            [&] { (void)e.stopLive(); },
            [&] { (void)e.tiles("nope", 0, 0, 16); },
            [&] { (void)e.tool("studio_journal", "{}"); },
            [&] { (void)e.tool("no_such_tool", "{}"); },
            [&] { (void)e.toolsManifest(); },
            [&] { (void)e.transport("seek", 10); },
            [&] { (void)e.transport("bogus", std::nullopt); },
            [&] { (void)e.undo(); },
        };
        for (size_t i = 0; i < std::size(calls); ++i) {
            calls[i]();
            // The lambdas have no names, so the index, counted from 0, tells which entry of the
            // list failed.
            EXPECT_EQ(count(), 1u) << "call " << i;
        }
        // A clone is the same handle with one more reference, not a new engine: the pointers are
        // equal and the count goes from 1 to 2.
        const VelkorEngineHandle clone = e.clonePointer();
        EXPECT_EQ(clone, e.pointer());
        EXPECT_EQ(count(), 2u);
        // Gives the extra reference an owner. `second` is destroyed before `made`, as it was
        // declared later.
        VelkorEngine second(EngineLibrary::linked(), clone);
    }
    // Runs after the block above has ended, so the engine object is gone before its files are
    // deleted.
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velkor::engine_client
