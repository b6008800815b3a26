/*
 * Plays one sound at a time through an audio output and keeps the reason when one will not play.
 * An audition stops the current sound, probes the file, connects the output to its format, decodes
 * it and hands over the samples; a failed step ends in fail(). The id of the playing sound is the
 * shared state, and changed() tells listeners when it moves.
 */
#include "velkor/studio/browser/sound_audition.hpp"

#include <QPointer>

#include "velkor/media/decode.hpp"

namespace velkor::studio::browser {

StudioSoundAuditionPlayer::StudioSoundAuditionPlayer(bool audible, QObject* parent)
    : StudioSoundAuditionPlayer(audible ? foundation::make_device_audio_output()
                                        : std::make_unique<foundation::SilentAudioOutput>(),
                                parent) {}

// `output` must not be null: stop() and the destructor call it unchecked.
StudioSoundAuditionPlayer::StudioSoundAuditionPlayer(
    std::unique_ptr<foundation::AudioOutput> output, QObject* parent)
    : QObject(parent), output_(std::move(output)) {}

StudioSoundAuditionPlayer::~StudioSoundAuditionPlayer() {
    output_->stop();
}

void StudioSoundAuditionPlayer::stop() {
    if (output_->playing()) output_->stop();
    // Without this return, the stop() that opens audition() would emit changed() even with nothing
    // playing.
    if (!auditioningID_) return;
    auditioningID_.reset();
    emit changed();
}

// Gives nullopt once the output holds `format`, or the text that fail() shows; sounds of one
// format in a row connect just once.
std::optional<std::string> StudioSoundAuditionPlayer::prepare(
    const foundation::AudioOutputFormat& format) {
    if (connectedFormat_ == format) return std::nullopt;
    // An output that refused the format is not connected to it: the next
    // sound of that format asks again.
    connectedFormat_.reset();
    if (auto why = output_->connect(format)) return "cannot render: " + *why;
    connectedFormat_ = format;
    return std::nullopt;
}

void StudioSoundAuditionPlayer::fail(const StudioSoundAsset& asset, const std::string& why) {
    auditioningID_.reset();
    failure_ = "Could not play " + asset.name + ": " + why;
    emit changed();
}

void StudioSoundAuditionPlayer::audition(const StudioSoundAsset& asset) {
    stop();
    const auto probed = media::probe(asset.path);
    if (!probed) return fail(asset, probed.error().message());
    const foundation::AudioOutputFormat format{probed->sample_rate, probed->channels};
    if (auto why = prepare(format)) return fail(asset, *why);
    auto decoded = media::decode_to_stereo(asset.path, probed->sample_rate);
    if (!decoded) return fail(asset, decoded.error().message());

    // Stereo frames back to the file's own channels: mono takes the left,
    // channels past the second stay silent.
    const size_t channels = format.channels;
    // Zeros are the silence of the unfilled channels: with 6 channels, frame 2 writes samples 12
    // and 13 and leaves 14 to 17 at 0.
    std::vector<float> interleaved(decoded->frames.size() * channels, 0.0f);
    for (size_t i = 0; i < decoded->frames.size(); ++i) {
        interleaved[i * channels] = decoded->frames[i][0];
        if (channels > 1) interleaved[i * channels + 1] = decoded->frames[i][1];
    }
    auto feed =
        std::make_shared<foundation::BufferAudioFeed>(std::move(interleaved), format.channels);
    QPointer<StudioSoundAuditionPlayer> self(this);
    output_->play(std::move(feed), [self, id = asset.id] {
        // A completion of an earlier sound never ends a later one.
        if (!self || self->auditioningID_ != id) return;
        self->auditioningID_.reset();
        emit self->changed();
    });
    auditioningID_ = asset.id;
    failure_.reset();
    emit changed();
}

void StudioSoundsBrowserActions::audition(const StudioSoundAsset& asset,
                                          StudioSoundAuditionPlayer& player) {
    // A sound that has ended has no id here, so asking for it again plays it instead of stopping
    // it.
    if (player.auditioningID() == asset.id)
        player.stop();
    else
        player.audition(asset);
}

}  // namespace velkor::studio::browser
