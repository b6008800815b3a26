/*
 * Starts a real engine on a temporary package for each test and puts a recording library between
 * the two, so that a test can read what was sent, or supply the reply itself. Clips are made by
 * writing a tone to disk, importing it by command and polling, after which the adapter knows the
 * clip's UUID. The remaining helpers look past the adapter's typed snapshot into the engine's raw
 * JSON, its journal and the package's audio files.
 */
#pragma once
// The real engine over a fresh package, watched through the canned library,
// with audio clips imported from tones that sox makes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "canned_library.hpp"
#include "engine_fixture.hpp"
#include "velkor/engine_client/takes.hpp"

namespace velkor::engine_client::testing {

class ReviseFixture : public ::testing::Test {
  protected:
    // The canned library is shared between tests, so it is reset before the engine is created over
    // it. If creation fails, the fatal assertion keeps the test body from running on a null
    // engine.
    void SetUp() override {
        keep_off_audio_devices();
        canned().reset();
        RealStudioEngineSeams seams;
        seams.library = &canned_library();
        seams.log = [](const std::string&) {};
        auto made = RealStudioEngine::create(dir.package(), false, seams);
        ASSERT_TRUE(made) << made.error().description();
        engine = std::move(*made);
    }
    void TearDown() override { engine.reset(); }

    StudioProjectSnapshot poll() { return engine->snapshot(std::nullopt).value(); }

    // A track `trackID` (added when missing) holding clip `clipID`: a tone of
    // `seconds` at 48 kHz imported at `startTicks`. Answers the clip's UUID.
    Uuid toneClip(const std::string& trackID, const std::string& clipID, double seconds,
                  double hz = 440, int64_t startTicks = 0) {
        bool haveTrack = false;
        for (const auto& t : poll().tracks)
            haveTrack = haveTrack || engine->routingTrackID(t.id) == trackID;
        // EXPECT and not ASSERT in this helper: gtest's fatal assertions need a function that
        // returns void.
        if (!haveTrack) EXPECT_TRUE(engine->send(cmd::TrackAdd{trackID, trackID, 0}).ok);
        // The file is named after the clip id, so two clips in one test need different ids.
        const std::string path = (dir.path() / (clipID + ".wav")).string();
        const std::string sox = "sox -n -r 48000 -c 2 -b 16 '" + path + "' synth " +
                                std::to_string(seconds) + " sine " + std::to_string(hz) +
                                " vol 0.5 2>/dev/null";
        EXPECT_EQ(std::system(sox.c_str()), 0) << "sox could not make " << path;
        const auto r = engine->send(cmd::Catalog{"import.audio",
                                                 {{"sourcePath", path},
                                                  {"targetTrackId", trackID},
                                                  {"startTicks", startTicks},
                                                  {"clipId", clipID}}});
        EXPECT_TRUE(r.ok) << r.message.value_or("");
        (void)poll();  // maps the new clip
        return engine->clipUUID(clipID);
    }

    // The pointer leads into `last_` and goes stale at the next call.
    const StudioClipSnapshot* clip(const Uuid& id) {
        last_ = poll();
        for (const auto& t : last_.tracks)
            for (const auto& c : t.clips)
                if (c.id == id) return &c;
        return nullptr;
    }
    // The asset a clip plays, as the engine's snapshot names it.
    std::string sourceOf(const Uuid& id) {
        // Answers an empty string when the UUID is not mapped, the snapshot fails or no source is
        // found.
        const auto engineID = engine->engineClipID(id);
        if (!engineID) return {};
        auto text = engine->copilotClient().engine.snapshot(std::nullopt);
        if (!text) return {};
        return find_source(Json::parse(*text), *engineID);
    }
    // Searches depth first for an object with this id that also names a source. An object with the
    // id but no source does not end the search.
    static std::string find_source(const Json& v, const std::string& clipID) {
        if (v.is_object()) {
            const auto id = v.find("id");
            if (id != v.end() && *id == clipID) {
                for (const char* key : {"source_id", "sourceId", "assetHash"})
                    if (auto s = v.find(key); s != v.end() && s->is_string()) return *s;
            }
        }
        if (v.is_structured())
            for (const auto& e : v)
                if (auto s = find_source(e, clipID); !s.empty()) return s;
        return {};
    }

    // The bytes of an asset as the package stores it.
    std::filesystem::path assetFile(const std::string& hash) const {
        return std::filesystem::path(dir.package()) / "audio" / (hash + ".wav");
    }
    std::string assetBytes(const std::string& hash) const {
        // A file that cannot be opened gives an empty string.
        std::ifstream in(assetFile(hash), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // The engine's journal, every entry.
    Json journal() {
        // At most 500 entries are asked for; tests that index by an earlier size need a journal
        // that fits.
        auto page = engine->copilotClient().tool("studio_journal", Json{{"limit", 500}});
        EXPECT_TRUE(page);
        return page ? page->raw().at("entries") : Json::array();
    }

    // The result points into `items`, so the caller must keep that vector alive.
    const StudioTakeBrowserItem* item(const std::vector<StudioTakeBrowserItem>& items,
                                      const std::string& takeID) {
        for (const auto& i : items)
            if (i.takeID == takeID) return &i;
        return nullptr;
    }

    // Declared before the engine, so the directory outlives it.
    TempDir dir;
    std::unique_ptr<RealStudioEngine> engine;
    StudioProjectSnapshot last_;
};

}  // namespace velkor::engine_client::testing
