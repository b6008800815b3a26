#pragma once
// Helpers of the file and device tests: temporary folders, file bytes, signals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "velkor/render/frame.hpp"

namespace iotest {

namespace fs = std::filesystem;
using velkor::render::Frame2;

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
  public:
    TempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = fs::temp_directory_path() /
                ("velkor-render-io-" + std::string(info->test_suite_name()) + "-" + info->name() +
                 "-" + std::to_string(::getpid()));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }
    // Names in the folder (not recursive), for checking that nothing is left over.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(path_))
            out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }

  private:
    fs::path path_;
};

inline std::vector<std::uint8_t> read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const fs::path& p, const std::vector<std::uint8_t>& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

// A stereo sine of `freq` Hz with the given amplitude.
inline std::vector<Frame2> sine(std::size_t frames, double freq, double amp, std::uint32_t rate) {
    std::vector<Frame2> out(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const float v =
            static_cast<float>(amp * std::sin(2.0 * std::numbers::pi * freq * double(i) / rate));
        out[i] = {v, v};
    }
    return out;
}

// Zero crossings per second of the left channel: twice the frequency.
inline double frequency_of(const std::vector<Frame2>& f, std::uint32_t rate) {
    std::size_t crossings = 0;
    for (std::size_t i = 1; i < f.size(); ++i)
        if ((f[i - 1][0] < 0.0f) != (f[i][0] < 0.0f)) ++crossings;
    return double(crossings) * rate / (2.0 * double(f.size()));
}

// A WAV file of any fmt chunk: tag, channels, rate, bits, and raw data bytes.
inline std::vector<std::uint8_t> make_wav(std::uint16_t tag, std::uint16_t channels,
                                          std::uint32_t rate, std::uint16_t bits,
                                          const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> b;
    auto put = [&](std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto tag4 = [&](const char* s) { b.insert(b.end(), s, s + 4); };
    const std::uint16_t block = static_cast<std::uint16_t>(channels * ((bits + 7) / 8));
    tag4("RIFF");
    put(4 + 8 + 16 + 8 + data.size(), 4);
    tag4("WAVE");
    tag4("fmt ");
    put(16, 4);
    put(tag, 2);
    put(channels, 2);
    put(rate, 4);
    put(rate * block, 4);
    put(block, 2);
    put(bits, 2);
    tag4("data");
    put(data.size(), 4);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

}  // namespace iotest
