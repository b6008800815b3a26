/*
 * Computes BLAKE3 digests as lowercase hex for files, byte spans, bytes that arrive in pieces and
 * stereo frames. The routes feed a blake3_hasher and end in finish_hex, so equal bytes give equal
 * text whichever route is used and however they are split.
 */
#include "velkor/media/hash.hpp"

#include <blake3.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace velkor::media {
namespace {

// The size of one read; it changes the number of system calls, not the digest.
constexpr std::size_t kHashPiece = 65536;

std::string errno_text(int err) {
    return std::error_code(err, std::generic_category()).message();
}

// Writes two digits per byte, high half first, so 0xAF becomes "af" and the 32-byte digest becomes
// 64 characters.
std::string finish_hex(blake3_hasher& hasher) {
    std::array<std::uint8_t, BLAKE3_OUT_LEN> digest{};
    blake3_hasher_finalize(&hasher, digest.data(), digest.size());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(2 * digest.size(), '0');
    for (std::size_t i = 0; i < digest.size(); ++i) {
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 0xF];
    }
    return out;
}

}  // namespace

std::expected<std::string, MediaError> hash_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(MediaError::open(path.string(), errno_text(errno)));
    blake3_hasher hasher;
    blake3_hasher_init(&hasher);
    std::vector<std::uint8_t> piece(kHashPiece);
    for (;;) {
        // A read may return less than asked, so only the n bytes received are hashed; zero means
        // end of file.
        const ssize_t n = ::read(fd, piece.data(), piece.size());
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved first because close may overwrite errno.
            const int err = errno;
            ::close(fd);
            return std::unexpected(MediaError::hash_read(path.string(), errno_text(err)));
        }
        blake3_hasher_update(&hasher, piece.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return finish_hex(hasher);
}

std::string hash_bytes(std::span<const std::uint8_t> bytes) {
    blake3_hasher hasher;
    blake3_hasher_init(&hasher);
    blake3_hasher_update(&hasher, bytes.data(), bytes.size());
    return finish_hex(hasher);
}

struct ByteHasher::State {
    blake3_hasher hasher;
};

ByteHasher::ByteHasher() : state_(std::make_unique<State>()) {
    blake3_hasher_init(&state_->hasher);
}
// Defined here, where State is complete, as unique_ptr needs that to delete it.
ByteHasher::~ByteHasher() = default;

void ByteHasher::update(std::span<const std::uint8_t> bytes) {
    blake3_hasher_update(&state_->hasher, bytes.data(), bytes.size());
}

// May be called between updates: finish_hex works on a copy, and later updates carry on from the
// same state.
std::string ByteHasher::hex() const {
    // Finalizing leaves the hasher as it was.
    blake3_hasher copy = state_->hasher;
    return finish_hex(copy);
}

std::string hash_frames(std::span<const StereoFrame> frames) {
    blake3_hasher hasher;
    blake3_hasher_init(&hasher);
    if constexpr (std::endian::native == std::endian::little) {
        blake3_hasher_update(&hasher, frames.data(), frames.size_bytes());
    } else {
        for (const auto& f : frames)
            for (float s : f) {
                auto bits = std::byteswap(std::bit_cast<std::uint32_t>(s));
                blake3_hasher_update(&hasher, &bits, sizeof bits);
            }
    }
    return finish_hex(hasher);
}

}  // namespace velkor::media
