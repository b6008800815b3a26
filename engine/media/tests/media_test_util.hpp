/*
 * Gives the media tests their files and signals. A test usually holds a TempDir, fills a buffer
 * with sines or click_track, writes it into the folder and, for other formats, passes the quoted
 * paths to ffmpeg. Sample buffers are interleaved floats, and lengths are in frames or seconds as
 * each helper states.
 */
#pragma once

// Fixtures made at run time: a private temporary folder, WAV files written here, and other
// formats made from them by the ffmpeg command line.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace velkor::media::testing {

// Owns its folder: the destructor deletes it with everything inside, so the object must outlive
// every use of its paths. Pass it by reference, since a copy would delete the same folder.
class TempDir {
  public:
    TempDir() {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "velkor-media-XXXXXX").string();
        // mkdtemp writes the final name over the six X characters in place, so it needs the
        // string's own writable buffer, and path_ is taken only afterwards.
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        // The overload with an error code is used because an exception leaving a destructor would
        // end the test program.
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// Writes the lowest `bytes` bytes of v, low byte first: 0x1234 in two bytes becomes 34 12.
inline void put_le(std::ofstream& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A 32-bit float WAV (format tag 3) of interleaved samples.
inline void write_float_wav(const std::filesystem::path& path,
                            const std::vector<float>& interleaved, int channels, int rate) {
    std::ofstream out(path, std::ios::binary);
    const std::uint32_t data = static_cast<std::uint32_t>(interleaved.size() * 4);
    out.write("RIFF", 4);
    // The RIFF size counts what follows it: 4 for WAVE, 24 for the format chunk, 8 for the data
    // chunk's header, then the samples.
    put_le(out, 36 + data, 4);
    out.write("WAVEfmt ", 8);
    put_le(out, 16, 4);
    put_le(out, 3, 2);
    put_le(out, channels, 2);
    put_le(out, rate, 4);
    // Bytes per second, then bytes per frame: 384000 and 8 for stereo at 48000 Hz.
    put_le(out, rate * channels * 4, 4);
    put_le(out, channels * 4, 2);
    put_le(out, 32, 2);
    out.write("data", 4);
    put_le(out, data, 4);
    out.write(reinterpret_cast<const char*>(interleaved.data()), data);
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs an outside tool quietly; returns whether it succeeded.
inline bool run(const std::string& command) {
    // A tool that is not installed also gives false, because the shell then exits with a nonzero
    // status.
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Single quotes keep spaces and shell characters literal; the path itself must not contain a
// single quote.
inline std::string quoted(const std::filesystem::path& p) {
    return "'" + p.string() + "'";
}

inline bool ffmpeg(const std::string& args) {
    return run("ffmpeg -nostdin -y -v error " + args);
}

// Interleaved sines, one frequency per channel, amplitude 0.5.
inline std::vector<float> sines(const std::vector<double>& freqs, int rate, std::size_t frames) {
    std::vector<float> out(frames * freqs.size());
    for (std::size_t i = 0; i < frames; ++i)
        for (std::size_t c = 0; c < freqs.size(); ++c)
            out[i * freqs.size() + c] = static_cast<float>(
                0.5 * std::sin(2.0 * std::numbers::pi * freqs[c] * double(i) / rate));
    return out;
}

// A click track: a short decaying 2 kHz burst on every beat.
inline std::vector<float> click_track(double bpm, int rate, double seconds) {
    std::vector<float> out(static_cast<std::size_t>(seconds * rate), 0.0f);
    const double period = 60.0 / bpm;
    const std::size_t burst = static_cast<std::size_t>(0.01 * rate);
    for (double t = 0.0; t < seconds; t += period) {
        // Each start is rounded from its own time, so rounding errors do not add up: at 120 bpm
        // and 48000 Hz the clicks start 24000 samples apart.
        const auto start = static_cast<std::size_t>(std::llround(t * rate));
        // The second condition cuts off a burst that would run past the end.
        for (std::size_t i = 0; i < burst && start + i < out.size(); ++i)
            out[start + i] =
                static_cast<float>(0.8 * std::exp(-double(i) / (0.002 * rate)) *
                                   std::sin(2.0 * std::numbers::pi * 2000.0 * double(i) / rate));
    }
    return out;
}

}  // namespace velkor::media::testing
