#pragma once
// The test every downloaded sound passes before it takes its final name:
// its size against the declared length and, for a ".wav", its RIFF chunks
// far enough to see that the audio data is all there. Failed files are set
// aside in the sounds folder's quarantine folder, never deleted.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace velkor::studio::browser {

inline constexpr const char* kQuarantineFolder = ".velkor-quarantine";

struct StudioSoundsVerification {
    enum class Case { ok, shortOfDeclaredLength, truncatedAudio, notAudio, empty };
    Case what = Case::ok;
    std::int64_t a = 0;  // ok: bytes; short: expected; truncated: declaredDataBytes
    std::int64_t b = 0;  // short: got; truncated: availableBytes
    std::string reason;  // notAudio

    static StudioSoundsVerification ok(std::int64_t bytes) { return {Case::ok, bytes, 0, {}}; }
    static StudioSoundsVerification shortOfDeclaredLength(std::int64_t expected, std::int64_t got) {
        return {Case::shortOfDeclaredLength, expected, got, {}};
    }
    static StudioSoundsVerification truncatedAudio(std::int64_t declared, std::int64_t available) {
        return {Case::truncatedAudio, declared, available, {}};
    }
    static StudioSoundsVerification notAudio(std::string reason) {
        return {Case::notAudio, 0, 0, std::move(reason)};
    }
    static StudioSoundsVerification empty() { return {Case::empty, 0, 0, {}}; }

    bool isOk() const { return what == Case::ok; }
    bool operator==(const StudioSoundsVerification&) const = default;
};

namespace StudioSoundsVerifier {
// The ".wav" tests run when `testAs` (else the file's own name) ends in
// ".wav", any case: a fetched ".part" is tested as the ".wav" it becomes.
StudioSoundsVerification verify(const std::filesystem::path& file,
                                std::optional<std::int64_t> declaredLength,
                                const std::filesystem::path& testAs = {});
StudioSoundsVerification checkRIFF(std::span<const std::uint8_t> head, std::int64_t fileSize);
}  // namespace StudioSoundsVerifier

// Moves `partial` to the quarantine folder under `relativePath`, replacing an
// earlier copy; file-system failures are passed over. Returns the path.
std::string quarantine(const std::filesystem::path& vault, const std::string& relativePath,
                       const std::filesystem::path& partial);

}  // namespace velkor::studio::browser
