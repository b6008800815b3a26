#pragma once
// An engine seam for the timeline's tests: every call answers at once with
// an empty value, except the waveform tiles, which wait for the test.

#include <QFuture>
#include <QPromise>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "velkor/engine_client_testing/studio_engine_double.hpp"

namespace velkor::studio::timeline_testing {

using namespace velkor::engine_client;

class TileEngine final : public engine_client_testing::StudioEngineDouble {
  public:
    // Tiles asked for, in order; each answered by `answer` or at once when
    // `autoAnswer` gives one.
    std::vector<StudioTileKey> asked;
    std::function<std::optional<StudioWaveformTile>(const StudioTileKey&)> autoAnswer;
    std::vector<std::shared_ptr<QPromise<std::optional<StudioWaveformTile>>>> pending;
    std::optional<StudioProjectSnapshot> current;

    QFuture<std::optional<StudioWaveformTile>> waveformTile(StudioTileKey key) override {
        asked.push_back(key);
        if (autoAnswer) return QtFuture::makeReadyFuture(autoAnswer(key));
        auto p = std::make_shared<QPromise<std::optional<StudioWaveformTile>>>();
        p->start();
        pending.push_back(p);
        return p->future();
    }
    void answer(size_t i, std::optional<StudioWaveformTile> tile) {
        pending[i]->addResult(std::move(tile));
        pending[i]->finish();
    }
    QFuture<std::optional<StudioProjectSnapshot>> snapshot(std::optional<uint64_t>) override {
        return QtFuture::makeReadyFuture(current);
    }
    std::vector<StudioEngineCommand> sent;
    QFuture<StudioCommandResult> send(StudioEngineCommand command) override {
        sent.push_back(command);
        StudioCommandResult ok;
        ok.ok = true;
        return QtFuture::makeReadyFuture(ok);
    }
};

}  // namespace velkor::studio::timeline_testing
