/*
 * Gives a test its own scratch folder and lets it write, read and build exact file bytes. le32s is
 * the base of the WAV builders: riff_head uses it for the file header, and wav_bytes puts the
 * format and data chunks after that, with noise from a seeded generator so equal arguments give
 * equal bytes. spin_until then waits for whatever the code under test posts back.
 */
#pragma once
// Temporary folders, byte fixtures and small waits shared by the sounds tests.

#include <QCoreApplication>
#include <QEventLoop>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>

namespace velkor::studio::browser {

class TempDir {
  public:
    TempDir() {
        // The process id keeps parallel test processes apart, the counter keeps objects within one
        // process apart.
        static std::atomic<int> n{0};
        path_ = std::filesystem::temp_directory_path() /
                ("velkor-sounds-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload does not throw on a failed removal; an exception leaving a
        // destructor would end the process.
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Lowest byte first: 44100 is 0xAC44, so it becomes 44 AC 00 00.
inline std::string le32s(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[std::size_t(i)] = char((v >> (8 * i)) & 0xff);
    return s;
}

inline std::string riff_head(std::uint32_t riffSize) {
    return "RIFF" + le32s(riffSize) + "WAVE";
}

// A whole 16-bit mono WAV with `dataBytes` bytes of (seeded) audio.
inline std::string wav_bytes(std::uint32_t dataBytes, unsigned seed = 1) {
    // The explicit length 4 keeps the zero bytes, at which a plain literal would end.
    std::string fmt = "fmt " + le32s(16) + std::string("\x01\x00\x01\x00", 4) + le32s(44100) +
                      le32s(88200) + std::string("\x02\x00\x10\x00", 4);
    std::string data(dataBytes, '\0');
    std::mt19937 rng(seed);
    for (auto& c : data)
        c = char(rng() & 0xff);
    // The RIFF size leaves out the first 8 bytes of the file: 4 + 24 + 8 + dataBytes, so 1000
    // bytes of audio give 1036.
    return riff_head(4 + std::uint32_t(fmt.size()) + 8 + dataBytes) + fmt + "data" +
           le32s(dataBytes) + data;
}

// Runs the event loop until `done` holds (posted results arrive this way).
inline void spin_until(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 50);
}

}  // namespace velkor::studio::browser
