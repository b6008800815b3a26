#pragma once
// A preview engine on a manual clock and counting ids, so the demo and every
// fabricated value are the same on every run.

#include <gtest/gtest.h>

#include <memory>

#include "velkor/engine_client/preview/mock_engine.hpp"

namespace velkor::engine_client::preview_testing {

inline Uuid counting_uuid(uint64_t n) {
    Uuid u;
    for (int k = 0; k < 8; ++k)
        u.bytes[15 - k] = static_cast<uint8_t>(n >> (8 * k));
    u.bytes[0] = 0xC0;  // never the nil id
    return u;
}

// The ids the engine mints: the count in both halves, so ids cut from the
// first characters of the text ("zone_", "inst_") stay distinct too.
inline Uuid minted_uuid(uint64_t n) {
    Uuid u = counting_uuid(n);
    for (int k = 0; k < 7; ++k)
        u.bytes[7 - k] = static_cast<uint8_t>(n >> (8 * k));
    return u;
}

struct PreviewWorld {
    std::shared_ptr<double> clock = std::make_shared<double>(1000.0);
    std::shared_ptr<uint64_t> minted = std::make_shared<uint64_t>(0);
    StudioMockEngine engine;

    explicit PreviewWorld(StudioMockEngine::SyntheticProject project = {8, 100})
        : engine(project, seams()) {}

    StudioMockEngine::Seams seams() {
        StudioMockEngine::Seams s;
        s.clock = [c = clock] { return *c; };
        s.uuids = [m = minted] { return minted_uuid(++*m); };
        return s;
    }

    void advance(double seconds) { *clock += seconds; }
    const StudioTrackSnapshot& track(int i) const { return engine.tracks().at(i); }
    Uuid trackID(int i) const { return track(i).id; }
    Uuid clipID(int t, int c) const { return track(t).clips.at(c).id; }
    StudioCommandResult send(const StudioEngineCommand& c) { return engine.send(c); }
    bool accepted(const StudioEngineCommand& c) { return engine.send(c).ok; }
};

inline cmd::Catalog catalog(std::string name, nlohmann::json params) {
    return cmd::Catalog{std::move(name), std::move(params)};
}

}  // namespace velkor::engine_client::preview_testing
