#pragma once
// The 68-byte RIFF/WAVE header with the extensible format chunk that both
// render-side writers produce, and the output step they share.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace velkor::render::detail {

inline constexpr std::uint64_t kWavHeaderBytes = 68;
// The largest data chunk whose RIFF size (header - 8 + data) fits in 32 bits.
inline constexpr std::uint64_t kWavMaxDataBytes = 0xFFFFFFFFull - (kWavHeaderBytes - 8);

enum class WavSubFormat : std::uint8_t { Pcm = 1, IeeeFloat = 3 };

std::array<std::uint8_t, kWavHeaderBytes> wav_header(std::uint32_t sample_rate, std::uint16_t bits,
                                                     WavSubFormat sub, std::uint32_t data_bytes);

// Writes header and samples of a 2-channel file through a staged file at
// `path`. `emit` appends the sample bytes of frames [from, to) to `out`; without it the sample
// bytes are `data`, written as they are.
// With `final`, each stretch is emitted once final(to) says frames [0, to)
// exist; false from it leaves no file ("write {}: the frames ended early").
// Errors: "create {}: {}", "write {}: {}", "finalize {}: {}"; a data size
// beyond the RIFF limit is refused before the file is created.
std::expected<void, std::string> write_wav_file(
    const std::filesystem::path& path, std::uint32_t sample_rate, std::uint16_t bits,
    WavSubFormat sub, std::uint64_t frames,
    const std::function<void(std::uint64_t from, std::uint64_t to, std::string& out)>& emit,
    std::span<const std::byte> data = {}, const std::function<bool(std::uint64_t to)>& final = {});

}  // namespace velkor::render::detail
