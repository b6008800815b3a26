/*
 * Runs tests on the linked engine library while noting what crosses into it. A copy of the
 * library's entry table has its command and transport entries replaced by wrappers that append to
 * one shared list and then forward the call unchanged, so the engine behaves as usual. SetUp
 * empties that list, creates an engine over a fresh package and routes its log lines into the
 * fixture. The journal and raw snapshot helpers read back through the engine's client, past the
 * decoder under test.
 */
#include "engine_fixture.hpp"

#include <cstdlib>

namespace velkor::engine_client::testing {

namespace {

const EngineEntryPoints& real() {
    return EngineLibrary::linked().entries();
}

std::string text_of(VelkorByteBuffer b) {
    return b.data ? std::string(reinterpret_cast<const char*>(b.data), b.length) : std::string();
}

VelkorByteBuffer recording_command(VelkorEngineHandle h, VelkorByteBuffer env,
                                   VelkorCallStatus* st) {
    // Parsing without exceptions turns bad text into a value that is not an object. Such a call is
    // left out of the list but still forwarded, so the engine gives its own answer.
    Json e = Json::parse(text_of(env), nullptr, false);
    if (e.is_object()) crossed().push_back({e.value("name", ""), e.value("params", Json())});
    return real().command(h, env, st);
}

VelkorByteBuffer recording_transport(VelkorEngineHandle h, VelkorByteBuffer action,
                                     VelkorByteBuffer pos, VelkorCallStatus* st) {
    Json p = Json::object();
    const std::string bytes = text_of(pos);
    // A position is a tag byte of 1 followed by eight bytes, highest first: 01, six zero bytes, 01
    // and E0 give 480. Other contents are recorded with no positionTicks.
    if (bytes.size() == 9 && bytes[0] == 1) {
        uint64_t v = 0;
        for (int i = 1; i < 9; ++i)
            v = v << 8 | static_cast<unsigned char>(bytes[i]);
        p["positionTicks"] = v;
    }
    crossed().push_back({"transport:" + text_of(action), p});
    return real().transport(h, action, pos, st);
}

}  // namespace

// The list outlives each fixture, which is why SetUp has to clear it.
std::vector<Crossed>& crossed() {
    static std::vector<Crossed> list;
    return list;
}

EngineLibrary& recording_library() {
    static EngineLibrary lib([] {
        EngineEntryPoints t = real();
        t.command = recording_command;
        t.transport = recording_transport;
        return t;
    }());
    return lib;
}

void keep_off_audio_devices() {
    // Deterministic tests have no audio device: keep them away from any JACK
    // server running on the machine, and never start one.
    setenv("JACK_NO_START_SERVER", "1", 1);
    if (std::getenv("VELKOR_LIVE_JACK") == nullptr)
        setenv("JACK_DEFAULT_SERVER", "velkor-client-no-server", 1);
}

void EngineFixture::SetUp() {
    // The environment must be set before the engine is created, since JACK reads it when a client
    // opens.
    keep_off_audio_devices();
    crossed().clear();
    RealStudioEngineSeams seams;
    seams.library = &recording_library();
    seams.log = [this](const std::string& line) { logs.push_back(line); };
    auto made = RealStudioEngine::create(dir.package(), false, seams);
    ASSERT_TRUE(made) << made.error().description();
    engine = std::move(*made);
}

StudioProjectSnapshot EngineFixture::poll() {
    auto s = engine->snapshot(std::nullopt);
    EXPECT_TRUE(s);
    return s.value_or(StudioProjectSnapshot{});
}

Json EngineFixture::lastJournalEntry() {
    auto page = engine->copilotClient().tool("studio_journal", Json{{"limit", 500}});
    EXPECT_TRUE(page);
    if (!page) return Json();
    const Json& entries = page->raw()["entries"];
    return entries.empty() ? Json() : entries.back();
}

size_t EngineFixture::journalTotal() {
    // One entry is enough, because the count comes from the reply's total and not from the page
    // length.
    auto page = engine->copilotClient().tool("studio_journal", Json{{"limit", 1}});
    return page ? static_cast<size_t>(page->int64({"total"}).value_or(0)) : 0;
}

Json EngineFixture::rawSnapshot() {
    auto text = engine->copilotClient().engine.snapshot(std::nullopt);
    return text ? Json::parse(*text) : Json();
}

std::string sine_wav(const TempDir& dir, double seconds) {
    const std::string path = (dir.path() / "sine.wav").string();
    const std::string cmd = "sox -n -r 48000 -c 1 -b 16 '" + path + "' synth " +
                            std::to_string(seconds) + " sine 440 vol 0.5 2>/dev/null";
    // A failure is recorded against the running test, but the path is still returned and may name
    // no file.
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "sox could not make " << path;
    return path;
}

}  // namespace velkor::engine_client::testing
