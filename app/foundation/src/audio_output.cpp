/*
 * Plays interleaved float samples that an output pulls from a shared feed, either into the default
 * audio device or into a silent output that moves on only when render() is called. connect() fixes
 * the format, play() hands over the feed and a callback, and the callback runs once the feed has
 * run out. The device output splits its state between two threads: calls block while their work
 * runs on the sink's thread, and the end of a feed travels back as a queued call carrying a
 * generation number, so an overtaken one is dropped.
 */
#include "velkor/foundation/audio_output.hpp"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace velkor::foundation {

// At least one channel, because read() and finished() divide by it.
BufferAudioFeed::BufferAudioFeed(std::vector<float> interleaved, uint16_t channels)
    : samples_(std::move(interleaved)), channels_(std::max<uint16_t>(channels, 1)) {}

int64_t BufferAudioFeed::read(float* out, int64_t frames) {
    // Whole frames only: 7 samples in 2 channels make 3 frames and the last sample is never read.
    // At position 2, a request for 4 then yields 1. A negative request counts as 0.
    const auto total = static_cast<int64_t>(samples_.size() / channels_);
    int64_t at = position_.load(std::memory_order_relaxed);
    const int64_t n = std::clamp<int64_t>(total - at, 0, std::max<int64_t>(frames, 0));
    if (n == 0) return 0;
    std::memcpy(out, samples_.data() + at * channels_, sizeof(float) * n * channels_);
    position_.store(at + n, std::memory_order_relaxed);
    return n;
}

bool BufferAudioFeed::finished() const {
    return position_.load(std::memory_order_relaxed) >=
           static_cast<int64_t>(samples_.size() / channels_);
}

std::optional<std::string> SilentAudioOutput::connect(const AudioOutputFormat& format) {
    // The same format again leaves a running feed untouched; a different one stops it first, even
    // when that format is then refused.
    if (format_ == format) return std::nullopt;
    stop();
    if (format.sampleRate == 0 || format.channels == 0) return "no render format";
    format_ = format;
    ++connections_;
    return std::nullopt;
}

void SilentAudioOutput::play(std::shared_ptr<AudioFeed> feed, std::function<void()> ended) {
    feed_ = std::move(feed);
    ended_ = std::move(ended);
}

void SilentAudioOutput::stop() {
    feed_.reset();
    ended_ = nullptr;
    suspended_ = false;
}

int64_t SilentAudioOutput::render(int64_t frames) {
    scratch_.clear();
    if (!feed_ || !format_ || suspended_) return 0;
    const int64_t want = std::clamp<int64_t>(frames, 0, kMaxFrames);
    scratch_.resize(static_cast<size_t>(want) * feed_->channels());
    const int64_t got = feed_->read(scratch_.data(), want);
    scratch_.resize(static_cast<size_t>(got) * feed_->channels());
    // With 200 frames left, a request for 512 gets 200 and ends the feed. With exactly 512 left it
    // gets them all, and the end comes with the next call, which gets 0.
    if (got < want && feed_->finished()) {
        // Short of what was asked: the sink would now fall idle.
        auto ended = std::move(ended_);
        // Dropped before the callback runs, so that a callback calling play() keeps its new feed.
        feed_.reset();
        if (ended) ended();
    }
    return got;
}

namespace {

// Hands the feed's frames to the sink as bytes; the sink pulls on its own thread.
class FeedDevice final : public QIODevice {
  public:
    explicit FeedDevice(std::shared_ptr<AudioFeed> feed) : feed_(std::move(feed)) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool finished() const { return feed_->finished(); }

  protected:
    qint64 readData(char* data, qint64 maxlen) override {
        const qint64 frameBytes = sizeof(float) * feed_->channels();
        // Rounded down to whole frames: in stereo a frame is 8 bytes, so room for 1004 bytes takes
        // 125 frames and returns 1000.
        const qint64 frames = feed_->read(reinterpret_cast<float*>(data), maxlen / frameBytes);
        return frames * frameBytes;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    std::shared_ptr<AudioFeed> feed_;
};

// The sink lives on a thread of its own ("audio-output") with its own event
// loop, so a GUI thread held by other work never starves it: the feed is read
// there. The calls of the seam run there too and wait for it (each is short);
// `ended` is posted back to the thread that made the output.
class DeviceAudioOutput final : public AudioOutput {
  public:
    DeviceAudioOutput() {
        thread_.setObjectName(QStringLiteral("audio-output"));
        worker_.moveToThread(&thread_);
        thread_.start();
    }
    ~DeviceAudioOutput() override {
        // The sink must go on the thread that uses it, and a QObject can only be moved away from
        // its own thread, so both happen there before the loop quits.
        onThread([this] {
            dropSink();
            worker_.moveToThread(context_.thread());  // destroyed here, once the thread is gone
        });
        thread_.quit();
        thread_.wait();
    }
    std::optional<std::string> connect(const AudioOutputFormat& format) override {
        // The format alone is not enough: a failed connect leaves the earlier one in format_ with
        // no sink behind it.
        if (format_ == format && connected_) return std::nullopt;
        stop();
        onThread([this] { dropSink(); });
        connected_ = false;
        QAudioFormat f;
        f.setSampleRate(static_cast<int>(format.sampleRate));
        f.setChannelCount(format.channels);
        f.setSampleFormat(QAudioFormat::Float);
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) return "no audio output device";
        if (!device.isFormatSupported(f)) return "no render format";
        onThread([this, device, f] {
            sink_ = std::make_unique<QAudioSink>(device, f);
            QObject::connect(sink_.get(), &QAudioSink::stateChanged, &worker_,
                             [this](QAudio::State s) { onState(s); });
        });
        connected_ = true;
        format_ = format;
        ++connections_;
        return std::nullopt;
    }
    void play(std::shared_ptr<AudioFeed> feed, std::function<void()> ended) override {
        if (!connected_) return;
        // Comes before ended_ is set, since stop() clears it and moves the generation on.
        stop();
        ended_ = std::move(ended);
        const uint64_t generation = generation_;
        onThread([this, feed = std::move(feed), generation]() mutable {
            device_ = std::make_unique<FeedDevice>(std::move(feed));
            playGeneration_ = generation;
            sink_->start(device_.get());
            noteState();
        });
    }
    void stop() override {
        ++generation_;  // an `ended` already posted is for an older play
        ended_ = nullptr;
        if (!connected_) return;
        onThread([this] {
            // The sink reads through a plain pointer to the device, so it stops before the device
            // is destroyed.
            if (sink_) sink_->stop();
            device_.reset();
            noteState();
        });
    }
    void suspend() override {
        if (!connected_) return;
        onThread([this] {
            if (sink_ && device_) sink_->suspend();
            noteState();
        });
    }
    void resume() override {
        if (!connected_) return;
        onThread([this] {
            if (sink_ && device_) sink_->resume();
            noteState();
        });
    }
    bool playing() const override { return active_.load(std::memory_order_acquire); }

  private:
    template <typename F>
    void onThread(F&& f) {
        // Blocks until `f` has run, so callers may capture by reference. Calling it from the
        // output's own thread would deadlock.
        QMetaObject::invokeMethod(&worker_, std::forward<F>(f), Qt::BlockingQueuedConnection);
    }

    // On the output's thread from here on.
    void dropSink() {
        if (sink_) {
            // Disconnected first, so that stopping the sink does not come back through onState()
            // during the teardown.
            QObject::disconnect(sink_.get(), nullptr, &worker_, nullptr);
            sink_->stop();
        }
        sink_.reset();
        device_.reset();
        noteState();
    }
    void noteState() {
        active_.store(sink_ && device_ && sink_->state() == QAudio::ActiveState,
                      std::memory_order_release);
    }
    void onState(QAudio::State s) {
        noteState();
        // A sink also falls idle when its feed is merely late, so only a finished feed counts as
        // the end.
        if (s != QAudio::IdleState || !device_ || !device_->finished()) return;
        QMetaObject::invokeMethod(
            &context_,
            [this, generation = playGeneration_] {
                // Checked on the owner's thread, where generation_ changes: if play 5 ends but
                // stop() makes it 6 before this runs, nothing is called.
                if (generation != generation_) return;
                auto ended = std::move(ended_);
                // Emptied before the call, so the callback runs once and may itself start the next
                // play().
                ended_ = nullptr;
                if (ended) ended();
            },
            Qt::QueuedConnection);
    }

    // The owner's thread.
    QObject context_;
    std::optional<AudioOutputFormat> format_;
    bool connected_ = false;
    std::function<void()> ended_;
    uint64_t generation_ = 0;

    // The output's thread.
    QThread thread_;
    QObject worker_;
    std::unique_ptr<QAudioSink> sink_;
    std::unique_ptr<FeedDevice> device_;
    // The generation of the feed in device_, copied here so that this thread never reads
    // generation_.
    uint64_t playGeneration_ = 0;
    std::atomic<bool> active_{false};
};

}  // namespace

std::unique_ptr<AudioOutput> make_device_audio_output() {
    return std::make_unique<DeviceAudioOutput>();
}

std::unique_ptr<AudioOutput> make_app_audio_output() {
    // Being set is enough, even to an empty value.
    if (qEnvironmentVariableIsSet("VELKORS_TEST_HOST"))
        return std::make_unique<SilentAudioOutput>();
    return make_device_audio_output();
}

}  // namespace velkor::foundation
