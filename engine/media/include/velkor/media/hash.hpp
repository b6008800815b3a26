#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "velkor/media/audio.hpp"
#include "velkor/media/error.hpp"

namespace velkor::media {

// Content hashes are BLAKE3 digests (default mode) written as 64 lowercase hex digits.

// Hash of a file's bytes, read in pieces of at most 65536 bytes. Errors are of the Io case.
std::expected<std::string, MediaError> hash_file(const std::filesystem::path& path);

// Hash of bytes in memory (the same value hash_file gives for a file with these bytes).
std::string hash_bytes(std::span<const std::uint8_t> bytes);

// The hash of bytes that arrive in pieces: the value hash_bytes gives for all of them at once.
class ByteHasher {
  public:
    ByteHasher();
    ~ByteHasher();
    ByteHasher(const ByteHasher&) = delete;
    ByteHasher& operator=(const ByteHasher&) = delete;
    void update(std::span<const std::uint8_t> bytes);
    // The digest of every byte so far.
    std::string hex() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Hash of audio made in memory: every frame as its left then right sample, each a little-endian
// 32-bit float.
std::string hash_frames(std::span<const StereoFrame> frames);

}  // namespace velkor::media
