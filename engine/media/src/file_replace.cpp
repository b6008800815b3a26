/*
 * Replaces a file by way of a temporary name in the same directory, so the new content is written
 * apart from the target and then renamed onto it. Both overloads end in
 * timeline_core::replace_file_via, which pulls the content chunk by chunk. The loop here picks the
 * temporary names and turns a failed step into a MediaError.
 */
#include "velkor/media/file_replace.hpp"

#include <unistd.h>

#include <atomic>
#include <string>
#include <string_view>
#include <system_error>

#include "velkor/timeline_core/file_replace.hpp"

namespace velkor::media {

// The process id separates processes and the counter separates calls within one. In process 42,
// the first call for "a/b.wav" gives "a/b.wav.42-0.tmp". Staying in the target's directory matters
// because a rename cannot cross file systems. Relaxed order is enough, as just the counter's own
// value has to be unique.
std::filesystem::path temporary_path_for(const std::filesystem::path& path) {
    static std::atomic<std::uint64_t> counter{0};
    const auto n = counter.fetch_add(1, std::memory_order_relaxed);
    auto name = path.filename().string() + "." + std::to_string(::getpid()) + "-" +
                std::to_string(n) + ".tmp";
    return path.parent_path() / name;
}

std::expected<void, MediaError> replace_file(const std::filesystem::path& path,
                                             std::span<const std::uint8_t> bytes) {
    bool given = false;
    // Hands over the whole span once, then an empty one to mark the end.
    return replace_file(path, [&]() -> std::span<const std::uint8_t> {
        if (given) return {};
        given = true;
        return bytes;
    });
}

std::expected<void, MediaError> replace_file(
    const std::filesystem::path& path, const std::function<std::span<const std::uint8_t>()>& next) {
    using timeline_core::ReplaceFailure;
    const timeline_core::NextChunk text = [&]() -> std::string_view {
        const auto chunk = next();
        // The view points into the caller's chunk; nothing is copied here.
        return {reinterpret_cast<const char*>(chunk.data()), chunk.size()};
    };
    std::filesystem::path tmp;
    // Exclusive: a name that happens to exist (a leftover of a crashed process) is never reused.
    for (int attempt = 0; attempt < 16; ++attempt) {
        // A name that exists fails before any chunk is taken, so the next name starts afresh.
        tmp = temporary_path_for(path);
        auto done =
            timeline_core::replace_file_via(path, tmp, text, timeline_core::TempMode::Exclusive);
        if (done) return {};
        const ReplaceFailure& f = done.error();
        switch (f.step) {
            case ReplaceFailure::Step::Create:
                // This continue goes on with the for loop, which tries a fresh name.
                if (f.error == std::errc::file_exists) continue;
                return std::unexpected(MediaError::create(tmp.string(), f.error.message()));
            case ReplaceFailure::Step::Write:
                return std::unexpected(MediaError::write(tmp.string(), f.error.message()));
            case ReplaceFailure::Step::Rename:
                return std::unexpected(
                    MediaError::rename(tmp.string(), path.string(), f.error.message()));
        }
    }
    // All 16 names were taken; tmp still holds the last one, which the error names.
    return std::unexpected(
        MediaError::create(tmp.string(), std::make_error_code(std::errc::file_exists).message()));
}

}  // namespace velkor::media
