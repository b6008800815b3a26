#pragma once
// Hears one sound of the sounds folder at a time, on the GUI thread: which
// sound plays and why the last attempt failed. The output keeps its format
// between sounds and reconnects only for another rate or channel count.

#include <QObject>

#include <memory>
#include <optional>
#include <string>

#include "velkor/foundation/audio_output.hpp"
#include "velkor/studio/browser/sounds_vault.hpp"

namespace velkor::studio::browser {

class StudioSoundAuditionPlayer final : public QObject {
    Q_OBJECT
  public:
    // Audible to the sound card, or silent (nothing renders unless pulled).
    explicit StudioSoundAuditionPlayer(bool audible, QObject* parent = nullptr);
    StudioSoundAuditionPlayer(std::unique_ptr<foundation::AudioOutput> output, QObject* parent);
    ~StudioSoundAuditionPlayer() override;

    const std::optional<std::string>& auditioningID() const { return auditioningID_; }
    const std::optional<std::string>& failure() const { return failure_; }
    const std::optional<foundation::AudioOutputFormat>& connectedFormat() const {
        return connectedFormat_;
    }
    foundation::AudioOutput& output() { return *output_; }

    // Stops what plays and plays `asset` from its start; a failure is published.
    void audition(const StudioSoundAsset& asset);
    void stop();

  signals:
    void changed();

  private:
    std::optional<std::string> prepare(const foundation::AudioOutputFormat& format);
    void fail(const StudioSoundAsset& asset, const std::string& why);

    std::unique_ptr<foundation::AudioOutput> output_;
    std::optional<std::string> auditioningID_;
    std::optional<std::string> failure_;
    std::optional<foundation::AudioOutputFormat> connectedFormat_;
};

namespace StudioSoundsBrowserActions {
// A click on a sound row: the playing sound stops, any other starts.
void audition(const StudioSoundAsset& asset, StudioSoundAuditionPlayer& player);
}  // namespace StudioSoundsBrowserActions

}  // namespace velkor::studio::browser
