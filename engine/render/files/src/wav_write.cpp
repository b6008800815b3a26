/*
 * Writes stereo frames as WAV files, either in one call from frames in memory or as a stream whose
 * length is known only at the end. Both ways put a header and then the samples into a StagedFile,
 * so the destination appears only at the commit. The one-call writers compute the sizes first,
 * while the stream starts with a header for zero bytes and overwrites it in commit(). During a
 * long stream a second thread syncs what has been written, sharing the StagedFile with the writer,
 * and it has to be joined before that file is committed or destroyed.
 */
#include <fmt/format.h>
#include <pthread.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "staged_file.hpp"
#include "velkor/render/file_writers.hpp"
#include "wav_format.hpp"

namespace velkor::render {
namespace detail {
namespace {

// Stores the low byte first by shifting, so the result does not depend on the host's byte order.
void put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

// Fills in the header field by field at fixed offsets. The sizes follow from `bits` and
// `data_bytes`: 1,000 frames at 24 bits give a block of 6 bytes, 6,000 data bytes and a RIFF size
// of 6,060. The caller must keep data_bytes within kWavMaxDataBytes, or the RIFF size wraps around
// in 32 bits.
std::array<std::uint8_t, kWavHeaderBytes> wav_header(std::uint32_t sample_rate, std::uint16_t bits,
                                                     WavSubFormat sub, std::uint32_t data_bytes) {
    std::array<std::uint8_t, kWavHeaderBytes> h{};
    const std::uint16_t block = static_cast<std::uint16_t>(2 * (bits / 8));
    std::memcpy(&h[0], "RIFF", 4);
    put32(&h[4], static_cast<std::uint32_t>(kWavHeaderBytes - 8 + data_bytes));
    std::memcpy(&h[8], "WAVE", 4);
    std::memcpy(&h[12], "fmt ", 4);
    // The format chunk's body runs from offset 20 up to the "data" tag at 60, hence 40 bytes; the
    // 22 at offset 36 counts the part of it from 38 on.
    put32(&h[16], 40);
    put16(&h[20], 0xFFFE);
    put16(&h[22], 2);
    put32(&h[24], sample_rate);
    put32(&h[28], sample_rate * block);
    put16(&h[32], block);
    put16(&h[34], bits);
    put16(&h[36], 22);
    put16(&h[38], bits);
    // Channel mask: front left and front right.
    put32(&h[40], 3);
    // KSDATAFORMAT_SUBTYPE_PCM / _IEEE_FLOAT: {0000000x-0000-0010-8000-00AA00389B71}
    static constexpr std::uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    h[44] = static_cast<std::uint8_t>(sub);
    h[45] = 0;
    std::memcpy(&h[46], kGuidTail, sizeof kGuidTail);
    std::memcpy(&h[60], "data", 4);
    put32(&h[64], data_bytes);
    return h;
}

std::expected<void, std::string> write_wav_file(
    const std::filesystem::path& path, std::uint32_t sample_rate, std::uint16_t bits,
    WavSubFormat sub, std::uint64_t frames,
    const std::function<void(std::uint64_t, std::uint64_t, std::string&)>& emit,
    std::span<const std::byte> data, const std::function<bool(std::uint64_t)>& final) {
    const std::string p = path.string();
    // `bits` must be at least 8, since this is a divisor just below. The size is always even, so
    // the data chunk needs no padding byte.
    const std::uint64_t frame_bytes = 2ull * (bits / 8);
    // Dividing the limit instead of multiplying the frames avoids overflow for huge counts. At 6
    // bytes a frame the most accepted is 715,827,872 frames.
    if (frames > kWavMaxDataBytes / frame_bytes)
        return std::unexpected(fmt::format(
            "create {}: {} frames of {} bytes exceed the 4 GiB size limit of a WAV file", p, frames,
            frame_bytes));
    const auto data_bytes = static_cast<std::uint32_t>(frames * frame_bytes);

    StagedFile file;
    if (auto r = file.open(path); !r)
        return std::unexpected(fmt::format("create {}: {}", p, r.error()));
    const auto header = wav_header(sample_rate, bits, sub, data_bytes);
    if (auto r = file.write(header.data(), header.size()); !r)
        return std::unexpected(fmt::format("create {}: {}", p, r.error()));

    // The samples lie ready in `data`; its size should be frames * frame_bytes, as the header
    // already states that many bytes.
    if (!emit) {
        if (auto r = file.write(data.data(), data.size()); !r)
            return std::unexpected(fmt::format("write {}: {}", p, r.error()));
        if (auto r = file.commit(); !r)
            return std::unexpected(fmt::format("finalize {}: {}", p, r.error()));
        return {};
    }
    constexpr std::uint64_t kChunk = 8192;
    std::string bytes;
    bytes.reserve(kChunk * frame_bytes);
    // Stretches are 8,192 frames with a shorter last one: 20,000 frames go out as [0, 8192),
    // [8192, 16384) and [16384, 20000). With no frames the loop is skipped and a file with only
    // the header is committed.
    for (std::uint64_t at = 0; at < frames; at += kChunk) {
        const std::uint64_t to = std::min(frames, at + kChunk);
        // Asked before emit() reads the stretch, as those frames may not be there yet. Returning
        // here destroys `file` uncommitted, which removes the temporary file.
        if (final && !final(to))
            return std::unexpected(fmt::format("write {}: the frames ended early", p));
        bytes.clear();
        emit(at, to, bytes);
        if (auto r = file.write(bytes.data(), bytes.size()); !r)
            return std::unexpected(fmt::format("write {}: {}", p, r.error()));
    }
    if (auto r = file.commit(); !r)
        return std::unexpected(fmt::format("finalize {}: {}", p, r.error()));
    return {};
}

}  // namespace detail

std::expected<void, std::string> write_wav_f32(const std::filesystem::path& path,
                                               std::span<const Frame2> frames,
                                               std::uint32_t sample_rate) {
    // Frames are copied byte for byte and WAV stores its numbers low byte first, so this builds
    // only for little-endian hosts.
    static_assert(std::endian::native == std::endian::little);
    // The frames already are the file's data bytes: they are written as they lie.
    return detail::write_wav_file(path, sample_rate, 32, detail::WavSubFormat::IeeeFloat,
                                  frames.size(), nullptr, std::as_bytes(frames));
}

namespace {

// Syncs a file's data on a thread of its own whenever asked, while its writer writes on: a
// writer that waited for the disk itself held up whoever hands it the frames. Requests made
// while a sync runs become one more sync. Started at the first request; finish() waits for the
// sync under way and drops one only asked for, which the file's own last sync covers.
class DataSyncer {
  public:
    DataSyncer() = default;
    DataSyncer(const DataSyncer&) = delete;
    DataSyncer& operator=(const DataSyncer&) = delete;
    ~DataSyncer() { finish(); }

    // The thread keeps a reference to the file of the request that started it; later requests only
    // set the flag. The file must therefore stay alive, and at the same address, until finish()
    // returns.
    void ask(detail::StagedFile& file) {
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this, &file] { run(file); });
            } catch (const std::system_error&) {
                file.sync_data();  // no thread to be had: the writer waits for it itself
                return;
            }
            pthread_setname_np(thread_.native_handle(), "velkor-wav-sync");
        }
        {
            const std::lock_guard lock(mutex_);
            // Set under the mutex, so a request made before the new thread reaches its wait is not
            // lost: the wait checks the flag before it sleeps.
            wanted_ = true;
        }
        wake_.notify_one();
    }

    void finish() {
        if (!thread_.joinable()) return;
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
        // A stream opened again after its commit starts a thread of its own.
        stop_ = false;
        wanted_ = false;
    }

  private:
    void run(detail::StagedFile& file) {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return wanted_ || stop_; });
            // Tested before `wanted_`, which is how a request still pending at finish() gets
            // dropped.
            if (stop_) return;
            wanted_ = false;
            // Unlocked during the sync so that ask() never waits for the disk. A request arriving
            // meanwhile sets `wanted_` again and the next round serves it.
            lock.unlock();
            file.sync_data();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool wanted_ = false;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace

struct WavF32Stream::State {
    std::optional<detail::StagedFile> file;  // gone after a commit, taking a failed one's file
    std::filesystem::path folder;
    std::uint32_t rate = 0;
    std::uint64_t frames = 0;
    std::uint64_t unsynced = 0;  // bytes written since the last sync was asked for
    bool open = false;
    DataSyncer syncer;  // declared after the file: it goes first, its thread done with the file
};

// 4 MiB, which is 524,288 frames of 8 bytes or about 11 seconds at 48 kHz.
constexpr std::uint64_t kSyncEveryBytes = std::uint64_t(4) << 20;

WavF32Stream::WavF32Stream() : state_(std::make_unique<State>()) {}
WavF32Stream::~WavF32Stream() = default;

std::expected<void, std::string> WavF32Stream::open(const std::filesystem::path& folder,
                                                    std::uint32_t sample_rate) {
    State& s = *state_;
    if (s.open) return std::unexpected(fmt::format("create {}: already open", folder.string()));
    s.folder = folder;
    s.rate = sample_rate;
    // Replaces any file left by an earlier open() that failed, whose destructor then removes its
    // temporary file.
    s.file.emplace();
    // The temporary name is made beside a file of the folder; the real name comes at commit().
    if (auto r = s.file->open(folder / "stream.wav"); !r)
        return std::unexpected(fmt::format("create {}: {}", folder.string(), r.error()));
    // The length is not known yet, so this header says 0 data bytes and mainly reserves the first
    // 68 bytes; commit() writes the real one over it.
    const auto header = detail::wav_header(sample_rate, 32, detail::WavSubFormat::IeeeFloat, 0);
    if (auto r = s.file->write(header.data(), header.size()); !r)
        return std::unexpected(fmt::format("create {}: {}", folder.string(), r.error()));
    s.open = true;
    return {};
}

std::expected<void, std::string> WavF32Stream::write(std::span<const Frame2> frames) {
    static_assert(std::endian::native == std::endian::little);
    State& s = *state_;
    if (!s.open) return std::unexpected(fmt::format("write {}: not open", s.folder.string()));
    // Errors name the temporary file, because the final path is given only at commit().
    const std::string shown = s.file->temp_path().string();
    constexpr std::uint64_t kFrameBytes = 8;
    // The subtraction cannot go below zero, since s.frames grows only after passing this check. In
    // total 536,870,904 frames fit.
    if (frames.size() > detail::kWavMaxDataBytes / kFrameBytes - s.frames)
        return std::unexpected(
            fmt::format("write {}: {} frames of {} bytes exceed the 4 GiB size limit of a WAV file",
                        shown, s.frames + frames.size(), kFrameBytes));
    const auto bytes = std::as_bytes(frames);
    if (auto r = s.file->write(bytes.data(), bytes.size()); !r)
        return std::unexpected(fmt::format("write {}: {}", shown, r.error()));
    s.frames += frames.size();
    // A sync that failed on the other thread shows up here, at a later write, instead of only at
    // the commit.
    if (const int err = s.file->sync_error(); err != 0)
        return std::unexpected(fmt::format("write {}: {}", shown, detail::errno_text(err)));
    // A long file reaches the disk while it is still written.
    s.unsynced += bytes.size();
    if (s.unsynced >= kSyncEveryBytes) {
        s.unsynced = 0;
        // The sync covers only what the file has received, so the buffer is emptied first. The
        // flush stays on this thread, as the buffer has no lock.
        if (auto r = s.file->flush(); !r)
            return std::unexpected(fmt::format("write {}: {}", shown, r.error()));
        s.syncer.ask(*s.file);
    }
    return {};
}

std::expected<void, std::string> WavF32Stream::commit(const std::filesystem::path& path) {
    State& s = *state_;
    const std::string p = path.string();
    if (!s.open) return std::unexpected(fmt::format("finalize {}: not open", p));
    // Cleared before anything can fail: a commit is tried once, and after a failure further writes
    // are refused until open() is called again.
    s.open = false;
    // Joins the sync thread first, because the commit closes the descriptor that this thread would
    // be using.
    s.syncer.finish();
    const auto header = detail::wav_header(s.rate, 32, detail::WavSubFormat::IeeeFloat,
                                           static_cast<std::uint32_t>(s.frames * 8));
    // Puts the header with the real size over the first one. The write must come before
    // commit_as(), which closes the file.
    auto done = s.file->write_at(0, header.data(), header.size());
    if (done) done = s.file->commit_as(path);
    // Destroying the file here removes the temporary one at once if the commit failed; after a
    // success there is nothing left to remove.
    s.file.reset();
    if (!done) return std::unexpected(fmt::format("finalize {}: {}", p, done.error()));
    return {};
}

std::uint64_t WavF32Stream::frames() const noexcept {
    return state_->frames;
}

std::expected<void, std::string> write_wav_i24(const std::filesystem::path& path,
                                               std::span<const Frame2> frames,
                                               std::uint32_t sample_rate) {
    // An empty `final` means that all frames exist already, so no stretch is waited for.
    return write_wav_i24_as_final(path, frames, sample_rate, {});
}

std::expected<void, std::string> write_wav_i24_as_final(
    const std::filesystem::path& path, std::span<const Frame2> frames, std::uint32_t sample_rate,
    const std::function<bool(std::uint64_t)>& final) {
    std::filesystem::path failed;
    if (auto r = detail::make_parent_dirs(path, failed); !r)
        return std::unexpected(fmt::format("mkdir {}: {}", failed.string(), r.error()));
    return detail::write_wav_file(
        path, sample_rate, 24, detail::WavSubFormat::Pcm, frames.size(),
        [&](std::uint64_t from, std::uint64_t to, std::string& out) {
            const std::size_t at = out.size();
            // Makes room for 6 bytes a frame, two samples of 3 bytes, after whatever `out` already
            // holds.
            out.resize(at + 6 * (to - from));
            char* b = out.data() + at;
            for (std::uint64_t i = from; i < to; ++i) {
                for (float s : frames[i]) {
                    // Samples beyond full scale are limited, not wrapped. 1.0 becomes 8388607 and
                    // -1.0 becomes -8388607; 0.5 gives 4194303.5, which rounds away from zero to
                    // 4194304 and is stored as the bytes 00 00 40.
                    const double c = std::clamp(static_cast<double>(s), -1.0, 1.0);
                    const double v = std::clamp(std::round(c * 8388607.0), -8388608.0, 8388607.0);
                    // Going through int32 keeps the two's complement bits of negative values; the
                    // top byte only repeats the sign and is left out.
                    const auto u = static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
                    b[0] = static_cast<char>(u & 0xFF);
                    b[1] = static_cast<char>((u >> 8) & 0xFF);
                    b[2] = static_cast<char>((u >> 16) & 0xFF);
                    b += 3;
                }
            }
        },
        {}, final);
}

}  // namespace velkor::render
