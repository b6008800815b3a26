/*
 * Picks the file format of a finished bounce from its settings and passes the frames on as a view,
 * without copying them.
 */
#include "velkor/stem_sessions/engine/stem_bounce_files.hpp"

#include "velkor/render/file_writers.hpp"

namespace velkor::stem_sessions::engine {

StemBounceWriter render_bounce_writer() {
    return [](const std::filesystem::path& path, std::span<const media::StereoFrame> frames,
              const StemBounceFileSettings& settings) -> std::expected<void, std::string> {
        // Both are (left, right) float pairs.
        const std::span<const render::Frame2> stereo(frames.data(), frames.size());
        // The bit rate goes to the AAC encoder alone; the WAV call has no use for it.
        if (settings.aac)
            return render::encode_aac_m4a(path, stereo, settings.sampleRate, settings.bitRate);
        return render::write_wav_f32(path, stereo, settings.sampleRate);
    };
}

}  // namespace velkor::stem_sessions::engine
