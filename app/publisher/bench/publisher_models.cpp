// The publisher's per-reply and per-redraw work: decoding the catalogue reply
// of a 50-track page (the back end's answer, as a JSON text, parsed and each
// track decoded, as the catalogue fetch reads it), and 1,000 pre-publish
// checks with their status texts, what the publish queue runs to draw one
// frame of a full queue. Times in µs.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "velkor/publisher/publisher_models.hpp"

using namespace velkor::publisher;
using velkor::foundation::JSONValue;

namespace {

// The fixture's two full tracks (every field, credits as text and as an array), each repeated to a page of 50 with its own ids.
std::string cataloguePage() {
    std::ifstream in(std::string(VELKOR_PUBLISHER_TEST_DATA) + "/catalogue_page.json");
    std::stringstream text;
    text << in.rdbuf();
    const JSONValue fixture = *JSONValue::decode(text.str());
    const auto& data = std::get<JSONObject>(std::get<JSONObject>(fixture.value).at("data").value);
    const auto& tracks = std::get<JSONValue::Array>(data.at("tracks").value);
    JSONValue::Array page;
    for (int i = 0; i < 50; ++i) {
        JSONObject t = std::get<JSONObject>(tracks[i % 2].value);
        t["trackId"] = "trk_" + std::to_string(i);
        t["studioTrackId"] = freshIdText();
        page.push_back(std::move(t));
    }
    return JSONValue(JSONObject{{"success", true},
                                {"data", JSONObject{{"total", 50}, {"tracks", page}}}})
        .encode();
}

void BM_DecodeCataloguePage(benchmark::State& state) {
    const std::string reply = cataloguePage();
    for (auto _ : state) {
        const JSONValue v = *JSONValue::decode(reply);
        const auto& data = std::get<JSONObject>(std::get<JSONObject>(v.value).at("data").value);
        std::vector<CatalogueTrack> out;
        for (const JSONValue& t : std::get<JSONValue::Array>(data.at("tracks").value))
            if (const auto* o = std::get_if<JSONObject>(&t.value))
                out.push_back(CatalogueTrack::from(*o));
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["reply_bytes"] = double(reply.size());
}
BENCHMARK(BM_DecodeCataloguePage)->Unit(benchmark::kMicrosecond);

// The decoders alone, over the reply the bridge has already read.
void BM_DecodeParsedPage(benchmark::State& state) {
    const JSONValue v = *JSONValue::decode(cataloguePage());
    const auto& data = std::get<JSONObject>(std::get<JSONObject>(v.value).at("data").value);
    const auto& tracks = std::get<JSONValue::Array>(data.at("tracks").value);
    for (auto _ : state) {
        std::vector<CatalogueTrack> out;
        for (const JSONValue& t : tracks)
            if (const auto* o = std::get_if<JSONObject>(&t.value)) out.push_back(CatalogueTrack::from(*o));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_DecodeParsedPage)->Unit(benchmark::kMicrosecond);

void BM_QueueRedraw1000(benchmark::State& state) {
    std::vector<PublishCandidate> queue;
    for (int i = 0; i < 1000; ++i) {
        velkor::library::Track t;
        t.id = QUuid::createUuid();
        t.title = i % 7 ? "Track " + std::to_string(i) : "  ";
        t.artist = "Ada Vale";
        if (i % 3) t.genre = "Synthwave";
        if (i % 5) t.customArtworkFileName = "art.png";
        t.duration = 5 + (i * 37) % 900;
        PublishCandidate c = PublishCandidate::from(t);
        if (i % 4 == 1) c.status.value = PublishStatus::Converting{0.42};
        if (i % 4 == 2) c.status.value = PublishStatus::Failed{"Backend request timed out."};
        queue.push_back(std::move(c));
    }
    for (auto _ : state) {
        std::size_t findings = 0;
        for (const PublishCandidate& c : queue) {
            findings += c.preflightCheck().issues.size();
            benchmark::DoNotOptimize(c.status.statusText());
        }
        benchmark::DoNotOptimize(findings);
    }
}
BENCHMARK(BM_QueueRedraw1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
