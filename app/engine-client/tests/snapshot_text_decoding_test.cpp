// Decoding the snapshot reply's text with each unchanged track taken from the
// decode before, against decoding the parsed reply whole, over a run of
// replies: the same tracks again, one changed, odd layouts and broken text.
#include "engine_fixture.hpp"

namespace velkor::engine_client {
namespace {

using testing::EngineFixture;

// What a decode mints afresh or stamps with the clock.
StudioProjectSnapshot text_decoding_comparable(StudioProjectSnapshot s) {
    s.transport.capturedAtHostTime = 0;
    for (auto& t : s.tracks)
        if (t.takeLane) t.takeLane->id = Uuid{};
    return s;
}

class SnapshotTextDecodingTest : public EngineFixture {};

TEST_F(SnapshotTextDecodingTest, AgreesWithTheWholeDecodeThroughARunOfReplies) {
    const std::string tracks3 =
        R"([{"id":"a","name":"Lead Vox","mute":true,"clips":[{"id":"c1","start_ticks":0,"length_ticks":960,"origin":"imported","source_id":"h1"},{"id":"c2","start_ticks":7000,"length_ticks":800,"kind":"midi"}],"takeLanes":[{"clipId":"c1","regionStartTicks":0,"regionLengthTicks":960,"takes":[{"takeId":"k1","kind":"revise","seed":3,"picked":true}]}]},{"name":"no id","clips":[{"id":"lost","start_ticks":99999,"length_ticks":1}]},{"id":"b","name":"Bass","clips":[{"id":"c3","start_ticks":100,"length_ticks":50,"source_id":"h1"}]}])";
    const auto reply = [](const std::string& tracks, const std::string& more = "") {
        return R"({"audioInputs":["in 1"],"performance":{"keepableNotes":0,"sounding":[]},"project":{"bpm_wire":96,"name":"S","sample_rate":44100,"sections":[{"id":"s1","start_ticks":0,"name":"Verse"}],"time_sig":{"numerator":3,"denominator":4},"tracks":)" +
               tracks + more + R"(},"seq":4,"transport":{"playing":true,"positionTicks":480}})";
    };
    std::string changed = tracks3;
    changed.replace(changed.find(R"("mute":true)"), 11, R"("mute":false)");
    const std::string texts[] = {
        reply(tracks3),
        reply(tracks3),
        reply(changed),
        reply(changed, R"(,"key":"C minor")"),
        reply(R"([])"),
        reply(tracks3),
        reply(R"([{"id":"a"},3])"),  // one element not an object: no tracks at all
        reply(tracks3),
        " \n" + reply(tracks3) + " ",
        reply(tracks3, R"(,"tr\u0061cks":[{"id":"z"}])"),  // the same key spelled otherwise
        reply(tracks3).substr(0, 300),                     // cut short: not JSON
        R"([1,2])",
        R"({"project":[],"seq":2})",
        R"({"project":{"tracks":{}},"seq":2})",
        reply(tracks3) + reply(tracks3),
        reply(tracks3),
    };
    const auto meters = EngineJSON::parse(
        R"({"tracks":[{"trackId":"a","peakDb":-3,"rmsDb":-9}],"master":{"peakDb":-1}})");
    for (size_t i = 0; i < std::size(texts); ++i) {
        const auto whole = engine->buildSnapshot(EngineJSON::parse(texts[i]), &meters, 9);
        const double spt = engine->samplesPerTick();
        const auto byText = engine->buildSnapshotText(texts[i], &meters, 9);
        EXPECT_TRUE(text_decoding_comparable(whole) == text_decoding_comparable(byText))
            << "reply " << i;
        EXPECT_EQ(engine->samplesPerTick(), spt) << "reply " << i;
    }
}

}  // namespace
}  // namespace velkor::engine_client
