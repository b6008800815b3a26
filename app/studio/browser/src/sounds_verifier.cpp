/*
 * Judges whether a file on disk looks complete, and moves a file aside into the quarantine folder.
 * The checks run from cheap to dear: existence, emptiness, declared length and then, for the .wav
 * extension, the headers in the first 64 KiB. Sizes claimed in those headers are held against the
 * real file size, so a cut-off file can be noticed without reading all of it.
 */
#include "velkor/studio/browser/sounds_verifier.hpp"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <vector>

namespace velkor::studio::browser {

namespace fs = std::filesystem;

namespace {
// False when fewer than four bytes are left, so callers may ask about a short head.
bool tag_is(std::span<const std::uint8_t> head, std::size_t at, const char* tag) {
    if (head.size() < at + 4) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        if (head[at + i] > 127 || head[at + i] != std::uint8_t(tag[i])) return false;
    }
    return true;
}
// Has no bounds check: the caller makes sure that four bytes are there.
std::uint32_t le32(std::span<const std::uint8_t> head, std::size_t at) {
    return std::uint32_t(head[at]) | std::uint32_t(head[at + 1]) << 8 |
           std::uint32_t(head[at + 2]) << 16 | std::uint32_t(head[at + 3]) << 24;
}
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}
}  // namespace

namespace StudioSoundsVerifier {

StudioSoundsVerification checkRIFF(std::span<const std::uint8_t> head, std::int64_t fileSize) {
    using V = StudioSoundsVerification;
    if (!tag_is(head, 0, "RIFF")) return V::notAudio("it does not start with RIFF");
    if (!tag_is(head, 8, "WAVE")) return V::notAudio("it is a RIFF file but not WAVE");
    // The tag at 8 has shown that 12 bytes are present, so this read stays inside. The size leaves
    // out the 8 bytes before it, and 64 bits keep the sum from wrapping.
    const std::int64_t riff = le32(head, 4);
    if (riff + 8 > fileSize) return V::truncatedAudio(riff + 8, fileSize);
    const std::int64_t h = std::int64_t(head.size());
    if (h < 20) return V::ok(fileSize);
    std::int64_t o = 12;
    for (;;) {
        // Reaching the end of the head without a data chunk passes, as the RIFF size already fits
        // the file.
        if (h < o + 8) return V::ok(fileSize);
        const std::int64_t size = le32(head, std::size_t(o + 4));
        if (tag_is(head, std::size_t(o), "data")) {
            if (o + 8 + size <= fileSize) return V::ok(fileSize);
            return V::truncatedAudio(size, std::max<std::int64_t>(0, fileSize - (o + 8)));
        }
        // Chunks are padded to an even length: 5 bytes of content at offset 12 put the next chunk
        // at 12 + 8 + 5 + 1 = 26.
        const std::int64_t next = o + 8 + size + (size % 2);
        if (h < next + 8) return V::ok(fileSize);
        o = next;
    }
}

StudioSoundsVerification verify(const fs::path& file, std::optional<std::int64_t> declaredLength,
                                const fs::path& testAs) {
    using V = StudioSoundsVerification;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return V::notAudio("it is not on disk");
    const auto size = fs::file_size(file, ec);
    if (ec) return V::notAudio("it is not on disk");
    const std::int64_t s = std::int64_t(size);
    if (s == 0) return V::empty();
    // A declared length below 1 is ignored, and a file longer than declared passes.
    if (declaredLength && *declaredLength >= 1 && s < *declaredLength)
        return V::shortOfDeclaredLength(*declaredLength, s);
    // testAs supplies only the extension to judge by; the bytes still come from file.
    const fs::path& named = testAs.empty() ? file : testAs;
    if (lower(named.extension().string()) != ".wav") return V::ok(s);
    std::ifstream in(file, std::ios::binary);
    if (!in) return V::notAudio("it could not be opened");
    std::vector<std::uint8_t> head(65536);
    in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    const auto got = in.gcount();
    // A file shorter than the buffer sets failbit at its end, which is normal here, so bad() and
    // the byte count are tested instead.
    if (in.bad() || got < 12) return V::notAudio("it is too small to be a WAV");
    head.resize(std::size_t(got));
    return checkRIFF(head, s);
}

}  // namespace StudioSoundsVerifier

// The relative path is kept below the quarantine folder, so equal names from different folders do
// not collide.
std::string quarantine(const fs::path& vault, const std::string& relativePath,
                       const fs::path& partial) {
    const fs::path target = vault / kQuarantineFolder / fs::path(relativePath);
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    fs::remove(target, ec);
    fs::rename(partial, target, ec);
    return target.string();
}

}  // namespace velkor::studio::browser
