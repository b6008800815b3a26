/*
 * Stands in for an audio backend, with devices and failures taken from fields the caller fills in.
 * A build call puts the handler into a slot shared by the host and the returned stream, and
 * start() marks that slot as started. No audio thread exists: the handler runs only when the
 * caller invokes run_output(), run_output_into() or run_input(), on the caller's own thread. mu_
 * guards the host's slot pointers and the slots' contents once published.
 */
#include "velkor/render/scripted_host.hpp"

namespace velkor::render {
namespace {

class ScriptedAudioDevice : public AudioDevice {
  public:
    // Holds its own copy of the script entry, so later edits to devices_script do not change a
    // device already handed out.
    explicit ScriptedAudioDevice(ScriptedDevice d) : d_(std::move(d)) {}
    std::expected<std::string, std::string> name() const override {
        if (!d_.name) return std::unexpected(std::string("device name unavailable"));
        return *d_.name;
    }
    bool supports_input() const override { return d_.input.has_value(); }
    bool supports_output() const override { return d_.output.has_value(); }
    std::expected<DeviceConfig, std::string> default_output_config() const override {
        // Both directions report the same config_error when their config is absent.
        if (!d_.output) return std::unexpected(d_.config_error);
        return *d_.output;
    }
    std::expected<DeviceConfig, std::string> default_input_config() const override {
        if (!d_.input) return std::unexpected(d_.config_error);
        return *d_.input;
    }

  private:
    ScriptedDevice d_;
};

}  // namespace

// Refers to the host without owning it, so the host must outlive its streams. The slot is shared:
// it stays readable through the host after the stream has gone.
class ScriptedHost::Stream : public AudioStream {
  public:
    Stream(ScriptedHost& host, std::shared_ptr<Slot> slot) : host_(host), slot_(std::move(slot)) {}
    ~Stream() override {
        // Declared outside the locked block so that the handlers are destroyed after mu_ is
        // released. A handler whose destructor calls back into the host then does not block on the
        // lock.
        std::unique_ptr<OutputHandler> out;
        std::unique_ptr<InputHandler> in;
        {
            std::lock_guard lock(host_.mu_);
            slot_->opened.alive = false;
            out = std::move(slot_->out);
            in = std::move(slot_->in);
        }
    }
    std::expected<void, std::string> start() override {
        std::lock_guard lock(host_.mu_);
        // Tested on each start, so a stream can build properly and still fail here.
        if (host_.fail_start) return std::unexpected(*host_.fail_start);
        slot_->opened.started = true;
        return {};
    }

  private:
    ScriptedHost& host_;
    std::shared_ptr<Slot> slot_;
};

std::shared_ptr<AudioDevice> ScriptedHost::default_output_device() {
    // An index past the device list counts as having no default device.
    if (!default_output || *default_output >= devices_script.size()) return nullptr;
    return std::make_shared<ScriptedAudioDevice>(devices_script[*default_output]);
}

std::shared_ptr<AudioDevice> ScriptedHost::default_input_device() {
    if (!default_input || *default_input >= devices_script.size()) return nullptr;
    return std::make_shared<ScriptedAudioDevice>(devices_script[*default_input]);
}

std::expected<std::vector<std::shared_ptr<AudioDevice>>, std::string> ScriptedHost::devices() {
    if (fail_enumerate) return std::unexpected(*fail_enumerate);
    std::vector<std::shared_ptr<AudioDevice>> out;
    for (const auto& d : devices_script)
        out.push_back(std::make_shared<ScriptedAudioDevice>(d));
    return out;
}

std::expected<std::unique_ptr<AudioStream>, std::string> ScriptedHost::build_output_stream(
    const AudioDevice& device, const StreamConfig& config, std::unique_ptr<OutputHandler> handler) {
    // A scripted failure returns before any slot is touched, so the record of an earlier stream
    // stays in place.
    if (fail_build) return std::unexpected(*fail_build);
    auto slot = std::make_shared<Slot>();
    // A device without a name is recorded as "?". The new stream is alive but not started, so
    // run_output() gives nothing until start().
    slot->opened = {device.name().value_or("?"), config, SampleFormat::F32, false, true};
    slot->out = std::move(handler);
    std::lock_guard lock(mu_);
    // Replaces the slot of an earlier output stream. That stream keeps its own slot alive, but
    // run_output() no longer reaches it.
    output_slot_ = slot;
    return std::make_unique<Stream>(*this, slot);
}

std::expected<std::unique_ptr<AudioStream>, std::string> ScriptedHost::build_input_stream(
    const AudioDevice& device, const StreamConfig& config, SampleFormat format,
    std::unique_ptr<InputHandler> handler) {
    if (fail_build) return std::unexpected(*fail_build);
    auto slot = std::make_shared<Slot>();
    // The sample format is recorded because run_input() passes it on with the untyped sample
    // pointer.
    slot->opened = {device.name().value_or("?"), config, format, false, true};
    slot->in = std::move(handler);
    std::lock_guard lock(mu_);
    input_slot_ = slot;
    return std::make_unique<Stream>(*this, slot);
}

// Returns a copy of the record. After the stream is destroyed it is still available, with alive
// set to false.
std::optional<ScriptedHost::Opened> ScriptedHost::last_output() const {
    std::lock_guard lock(mu_);
    if (!output_slot_) return std::nullopt;
    return output_slot_->opened;
}

std::optional<ScriptedHost::Opened> ScriptedHost::last_input() const {
    std::lock_guard lock(mu_);
    if (!input_slot_) return std::nullopt;
    return input_slot_->opened;
}

// Runs one output callback and returns what it wrote, or an empty vector when no started, living
// stream exists. The handler is called with the lock released, so it may call the host itself. The
// stream must stay open until the call returns, since h does not own the handler.
std::vector<float> ScriptedHost::run_output(std::size_t frames) {
    OutputHandler* h = nullptr;
    std::uint16_t channels = 0;
    {
        std::lock_guard lock(mu_);
        if (!output_slot_ || !output_slot_->opened.alive || !output_slot_->opened.started)
            return {};
        h = output_slot_->out.get();
        channels = output_slot_->opened.config.channels;
    }
    // Filled with a marker so that a sample the callback leaves alone shows.
    std::vector<float> buf(frames * channels, 12345.0f);
    h->on_output(buf.data(), frames, channels);
    return buf;
}

// Like run_output(), but into the caller's buffer, which must hold frames * channels floats: 64
// stereo frames need 128. On false the buffer is left untouched.
bool ScriptedHost::run_output_into(float* buffer, std::size_t frames) {
    OutputHandler* h = nullptr;
    std::uint16_t channels = 0;
    {
        std::lock_guard lock(mu_);
        if (!output_slot_ || !output_slot_->opened.alive || !output_slot_->opened.started)
            return false;
        h = output_slot_->out.get();
        channels = output_slot_->opened.config.channels;
    }
    h->on_output(buffer, frames, channels);
    return true;
}

void ScriptedHost::output_error(std::string_view text) {
    std::lock_guard lock(mu_);
    // Runs with mu_ held, unlike the audio callbacks, so on_error must not call host methods that
    // take the lock. It needs no started stream; a closed one has a null handler and is skipped.
    if (output_slot_ && output_slot_->out) output_slot_->out->on_error(text);
}

void ScriptedHost::run_input(const void* interleaved, std::size_t frames) {
    InputHandler* h = nullptr;
    Opened o;
    {
        std::lock_guard lock(mu_);
        if (!input_slot_ || !input_slot_->opened.alive || !input_slot_->opened.started) return;
        h = input_slot_->in.get();
        // Config and format are copied under the lock, so the callback below reads nothing shared.
        // The caller's data must hold frames * channels samples in that format.
        o = input_slot_->opened;
    }
    h->on_input(interleaved, frames, o.config.channels, o.format);
}

void ScriptedHost::input_error(std::string_view text) {
    std::lock_guard lock(mu_);
    if (input_slot_ && input_slot_->in) input_slot_->in->on_error(text);
}

}  // namespace velkor::render
