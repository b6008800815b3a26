#include "velkor/foundation/audio_output.hpp"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QPointer>

#include <algorithm>
#include <cstring>

namespace velkor::foundation {

BufferAudioFeed::BufferAudioFeed(std::vector<float> interleaved, uint16_t channels)
    : samples_(std::move(interleaved)), channels_(std::max<uint16_t>(channels, 1)) {}

int64_t BufferAudioFeed::read(float* out, int64_t frames) {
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
    if (got < want && feed_->finished()) {
        // Short of what was asked: the sink would now fall idle.
        auto ended = std::move(ended_);
        feed_.reset();
        if (ended) ended();
    }
    return got;
}

namespace {

// Hands the feed's frames to the sink as bytes; the sink pulls on its own.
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
        const qint64 frames = feed_->read(reinterpret_cast<float*>(data), maxlen / frameBytes);
        return frames * frameBytes;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    std::shared_ptr<AudioFeed> feed_;
};

class DeviceAudioOutput final : public AudioOutput {
  public:
    ~DeviceAudioOutput() override {
        if (sink_) QObject::disconnect(sink_.get(), nullptr, &context_, nullptr);
        stop();
    }
    std::optional<std::string> connect(const AudioOutputFormat& format) override {
        if (format_ == format && sink_) return std::nullopt;
        stop();
        sink_.reset();
        QAudioFormat f;
        f.setSampleRate(static_cast<int>(format.sampleRate));
        f.setChannelCount(format.channels);
        f.setSampleFormat(QAudioFormat::Float);
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) return "no audio output device";
        if (!device.isFormatSupported(f)) return "no render format";
        sink_ = std::make_unique<QAudioSink>(device, f);
        QObject::connect(sink_.get(), &QAudioSink::stateChanged, &context_,
                         [this](QAudio::State s) { onState(s); });
        format_ = format;
        ++connections_;
        return std::nullopt;
    }
    void play(std::shared_ptr<AudioFeed> feed, std::function<void()> ended) override {
        if (!sink_) return;
        stop();
        device_ = std::make_unique<FeedDevice>(std::move(feed));
        ended_ = std::move(ended);
        sink_->start(device_.get());
    }
    void stop() override {
        ended_ = nullptr;
        if (sink_) sink_->stop();
        device_.reset();
    }
    void suspend() override {
        if (sink_ && device_) sink_->suspend();
    }
    void resume() override {
        if (sink_ && device_) sink_->resume();
    }
    bool playing() const override {
        return sink_ && device_ && sink_->state() == QAudio::ActiveState;
    }

  private:
    void onState(QAudio::State s) {
        if (s != QAudio::IdleState || !device_ || !device_->finished()) return;
        auto ended = std::move(ended_);
        ended_ = nullptr;
        if (ended) ended();
    }

    QObject context_;
    std::optional<AudioOutputFormat> format_;
    std::unique_ptr<QAudioSink> sink_;
    std::unique_ptr<FeedDevice> device_;
    std::function<void()> ended_;
};

}  // namespace

std::unique_ptr<AudioOutput> make_device_audio_output() {
    return std::make_unique<DeviceAudioOutput>();
}

}  // namespace velkor::foundation
