// Audio import, sample binding, waveform tiles and the landing of a
// generated song.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "velkor/engine_client/real_studio_engine.hpp"

namespace velkor::engine_client {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBackendMarker = "velkor_backend/rpc_server.py";

// Each bucket step doubles or halves the 120 ticks of bucket 0: bucket 3 gives 960, bucket -3
// gives 15, and -7 or lower gives 0. Shifting by 64 or more is undefined, hence the early returns.
int64_t ticks_per_bin(int bucket) {
    if (bucket >= 0) {
        if (bucket >= 64) return 0;
        return static_cast<int64_t>(uint64_t{120} << bucket);
    }
    if (bucket <= -64) return 0;
    return int64_t{120} >> -bucket;
}

// Every element keeps its place: a bin the engine could not measure (null)
// counts as silence instead of shifting the later bins.
std::vector<float> engine_peaks(const EngineJSON& reply) {
    std::vector<float> out;
    const Json* peaks = reply.member("peaks");
    if (peaks == nullptr || !peaks->is_array()) return out;
    out.reserve(peaks->size());
    for (const auto& p : *peaks) {
        const auto v = p.is_number() ? json_double(p) : std::nullopt;
        out.push_back(v && std::isfinite(*v) ? static_cast<float>(*v) : 0.0f);
    }
    return out;
}

// The limit sits a little inside 2^63, so the floor or ceiling of an accepted value can be cast to
// int64_t. NaN and infinity are refused.
bool fits_int64(double v) {
    return std::isfinite(v) && v > -9.2e18 && v < 9.2e18;
}

}  // namespace

StudioCommandResult RealStudioEngine::importAudio(const std::string& path,
                                                  std::optional<Uuid> trackID, int64_t startTicks) {
    // No track given and a track with no engine id end in the same refusal, before anything is
    // sent.
    auto engineTrack = trackID ? engineTrackID(*trackID) : std::nullopt;
    if (!engineTrack) return {false, "No target track is selected."};
    Json params{{"sourcePath", path},
                {"targetTrackId", *engineTrack},
                {"startTicks", std::max<int64_t>(startTicks, 0)}};
    auto r = client_->submit("import.audio", params);
    if (!r) return {false, r.error().userMessage()};
    return {true, std::nullopt};
}

StudioSampleBindOutcome RealStudioEngine::bindSamples(const StudioSampleBindRequest& request) {
    StudioSampleBindOutcome out;
    auto engineTrack = engineTrackID(request.trackID);
    if (!engineTrack) {
        out.message = "That track is no longer in the project.";
        return out;
    }
    Json bindings = Json::array();
    for (const auto& b : request.bindings) {
        Json o{{"sourcePath", b.sourcePath},
               {"rootPitch", b.rootPitch},
               {"loPitch", b.loPitch},
               {"hiPitch", b.hiPitch}};
        // Gain and pan are sent only when set, so an absent key stays distinct from an explicit 0.
        if (b.gainDB) o["gainDb"] = *b.gainDB;
        if (b.pan) o["pan"] = *b.pan;
        bindings.push_back(std::move(o));
    }
    Json args{{"trackId", *engineTrack}, {"reason", request.reason}, {"bindings", bindings}};
    if (request.deviceID && !request.deviceID->empty()) args["deviceId"] = *request.deviceID;
    if (request.kind && !request.kind->empty()) args["kind"] = *request.kind;
    if (!request.removeZoneIDs.empty()) args["removeZoneIds"] = request.removeZoneIDs;

    auto reply = client_->bindSamples(args);
    if (!reply) {
        out.message = reply.error().userMessage();
        return out;
    }
    out.ok = true;
    out.deviceID = reply->string({"deviceId"});
    out.kind = reply->string({"kind"});
    out.createdDevice = reply->boolean({"createdDevice"}).value_or(false);
    // A zone without a string zoneId is passed over, so zoneIDs can be shorter than the zones
    // list.
    for (const auto& z : reply->array("zones"))
        if (auto id = z.string({"zoneId"})) out.zoneIDs.push_back(*id);
    return out;
}

std::optional<StudioWaveformTile> RealStudioEngine::waveformTile(const StudioTileKey& key) {
    auto found = seedClips_.find(key.seed);
    if (found == seedClips_.end() || found->second.empty()) return std::nullopt;

    const int64_t tpb = ticks_per_bin(key.bucket);
    // spu is the number of samples in one of the tile's 256 bins, and eng the number in one engine
    // bin at the chosen zoom, 512 at zoom 1 for example. With spu 1000, tile 2 starts at sample
    // 512000.
    const double spu = samplesPerTick_ * static_cast<double>(tpb);
    const int zoom = StudioEngineTileFetch::zoom(spu);
    const double eng = std::ldexp(256.0, zoom);
    const double uiStart = spu * (static_cast<double>(key.tileIndex) * 256.0);

    StudioWaveformTile tile{key, std::vector<float>(256, 0.0f), tpb};
    bool called = false;
    bool answered = false;
    // The tile's bins count from the source's start; each clip of the source
    // covers its own span of it, and the engine measures one clip at a time.
    for (const SeedClip& clip : found->second) {
        const double offset = samplesPerTick_ * static_cast<double>(clip.sourceOffsetTicks);
        const double span = samplesPerTick_ * static_cast<double>(clip.lengthTicks);
        // From here on positions are samples counted from the clip's own start, so the clip covers
        // 0 up to span.
        const double tileStart = uiStart - offset;
        const double tileEnd = tileStart + spu * 256.0;
        if (!(tileEnd > 0) || tileStart >= span) continue;  // the tile misses this clip
        if (!fits_int64(tileStart / eng) || !fits_int64(tileEnd / eng)) continue;
        // A tile that begins before the clip would give a negative bin, so the request starts at
        // 0. At least one bin and at most 2048 are asked for.
        const int64_t startBin =
            std::max<int64_t>(static_cast<int64_t>(std::floor(tileStart / eng)), 0);
        int64_t endBin = static_cast<int64_t>(std::ceil(tileEnd / eng));
        endBin = std::max(endBin, startBin + 1);
        const int64_t binCount = std::min<int64_t>(endBin - startBin, 2048);

        called = true;
        auto text =
            client_->engine.tiles(clip.clipID, static_cast<uint32_t>(zoom),
                                  static_cast<uint64_t>(startBin), static_cast<uint32_t>(binCount));
        // One clip's failure does not spoil the tile; the others still contribute.
        if (!text) continue;
        answered = true;
        const std::vector<float> peaks = engine_peaks(EngineJSON::parse(*text));
        const double base = eng * static_cast<double>(startBin);
        const auto n = static_cast<int64_t>(peaks.size());
        for (int i = 0; i < 256; ++i) {
            // Maps tile bin i onto the returned peaks, counted from startBin. With spu 1024, eng
            // 512 and both starts at 0, bin 1 reads peaks 2 and 3. With spu 128, bins 0 to 3 each
            // read peak 0, because lo + 1 guarantees a range of at least one.
            const double hi = (tileStart + spu * (i + 1) - base) / eng;
            if (hi <= 0) continue;
            const int64_t lo = std::max<int64_t>(
                static_cast<int64_t>(std::floor((tileStart + spu * i - base) / eng)), 0);
            const int64_t end = std::max<int64_t>(static_cast<int64_t>(std::ceil(hi)), lo + 1);
            float v = tile.peaks[static_cast<std::size_t>(i)];
            // The reply may hold fewer peaks than asked, so n bounds the read. Taking the maximum
            // over the value already there lets overlapping clips merge to the loudest.
            for (int64_t k = lo; k < end && k < n; ++k)
                v = std::max(v, peaks[static_cast<std::size_t>(k)]);
            tile.peaks[static_cast<std::size_t>(i)] = v;
        }
    }
    // Nothing is returned only when every call made has failed. If no clip needed a call, the
    // silent tile is a valid answer.
    if (called && !answered) return std::nullopt;
    return tile;
}

std::optional<std::string> RealStudioEngine::resolvePythonSrc(const StudioPaths& paths) {
    if (!paths.resources.empty()) {
        const fs::path candidate = fs::path(paths.resources) / "python";
        std::error_code ec;
        // The bundled folder wins over the environment variable, but only if it holds the marker
        // file. The error_code overload makes an unreadable path count as absent instead of
        // throwing.
        if (fs::is_regular_file(candidate / kBackendMarker, ec)) return candidate.string();
    }
    // Taken as it is: developers point it at their checkout.
    if (auto v = paths.env("VELKORS_PYTHON_SRC")) return *v;
    return std::nullopt;
}

StudioCommandResult RealStudioEngine::openInStudio(const StudioLandingRequest& request) {
    Json args{{"sourceAudioRef", request.sourceAudioPath},
              {"prompt", request.prompt},
              {"source", "generated"},
              {"separator", "htdemucs"}};
    if (request.declaredBPM) args["declaredBpm"] = *request.declaredBPM;
    if (request.key && !request.key->empty()) args["key"] = *request.key;
    if (!request.sectionTags.empty()) args["sectionTags"] = request.sectionTags;
    if (request.seed) args["seed"] = *request.seed;
    if (request.genModel) args["genModel"] = *request.genModel;
    if (request.projectName) args["projectName"] = *request.projectName;
    if (auto src = resolvePythonSrc(seams_.paths)) args["pythonSrc"] = *src;

    // This call goes straight to the engine rather than through submit, so the arguments are
    // serialised here.
    auto text = write_json(args);
    if (!text) return {false, "Open in Studio: " + text.error().description()};
    // The engine's own landing entry journals the person's landing as theirs.
    auto reply = client_->engine.openInStudio(*text);
    if (!reply) return {false, "Open in Studio: " + reply.error().userMessage()};

    // These tables are emptied only after the engine has accepted the landing; the failure returns
    // above leave them as they were. Until seedClips_ is filled again, waveformTile returns
    // nothing for any seed.
    trackUUID_.clear();
    uuidTrack_.clear();
    clipUUID_.clear();
    uuidClip_.clear();
    seedClips_.clear();
    clipGeometry_.clear();
    decoded_.reset();
    trackTexts_.clear();
    return {true, std::nullopt};
}

}  // namespace velkor::engine_client
