// The exported call interface: lifts arguments out of buffers, calls the
// engine object and lowers its answer or its error. Nothing here takes a
// lock; each engine method takes the ones it needs.

#include "velkor/agent_surface/facade/ffi.hpp"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "velkor/agent_surface/facade/engine.hpp"
#include "velkor/agent_surface/facade/ffi_error.hpp"

using velkor::agent_surface::EngineResult;
using velkor::agent_surface::FfiError;
using velkor::agent_surface::VelkorEngine;

// Turns C calls into engine calls and carries results or errors back through plain structs. A
// handle points to this counted object, which owns the engine: construction starts it at one
// reference, clone adds one, and free and every method call each use one up. Callers therefore
// clone before a method call if they want to keep the handle. Inside a call, argument buffers are
// taken over first, then guarded() runs a body that lifts arguments, calls the engine and lowers
// the result. The status struct is written only on failure, so success leaves it as the caller set
// it.
struct VelkorEngineObject {
    std::atomic<std::uint64_t> refs{1};
    std::unique_ptr<VelkorEngine> engine;
};

namespace {

// Stands for both an empty answer and a failed one, so a caller tells them apart by the status
// code and not by the buffer.
constexpr VelkorByteBuffer kZeroBuffer{0, 0, nullptr};

// An argument that could not be lifted; the call answers code 2.
struct ConvertError {
    // A view, not a copy: callers pass string literals, which still exist when the handler reads
    // the name after the body has unwound.
    std::string_view arg;
    // Owned, because the message is usually formatted on the spot and must outlive the throwing
    // function.
    std::string what;
};

// Copies n bytes into malloc memory whose ownership passes to whoever receives the struct;
// release() is its counterpart and uses free, so the two allocators must stay paired. Capacity
// equals length here, e.g. 5 bytes give {5, 5, data}.
VelkorByteBuffer new_buffer(const void* bytes, std::size_t n) {
    // Handled first because malloc(0) may return null, which the next check would mistake for
    // exhausted memory.
    if (n == 0) return kZeroBuffer;
    auto* data = static_cast<std::uint8_t*>(std::malloc(n));
    if (!data) throw std::bad_alloc();
    std::memcpy(data, bytes, n);
    return VelkorByteBuffer{n, n, data};
}

// Frees only when there is both a pointer and a capacity, so the zero buffer passes through
// untouched. A non-null pointer with capacity 0 counts as owning no memory.
void release(const VelkorByteBuffer& b) noexcept {
    if (b.data && b.capacity > 0) std::free(b.data);
}

// Takes over an argument buffer: released when the call ends, lifted or not.
class OwnedBuffer {
  public:
    // Must not throw: the exported functions build these before entering guarded(), where no
    // handler would catch it.
    explicit OwnedBuffer(VelkorByteBuffer b) noexcept : b_(b) {}
    OwnedBuffer(const OwnedBuffer&) = delete;
    OwnedBuffer& operator=(const OwnedBuffer&) = delete;
    ~OwnedBuffer() { release(b_); }

    // The bytes, or a fault for a buffer that breaks its invariants.
    std::string_view bytes(std::string_view arg) const {
        // Null data is accepted only with capacity and length both 0. Otherwise length may not
        // exceed capacity: capacity 4 with length 5 is refused. This throws invalid_argument and
        // not ConvertError, so the message reaches the caller without the "Failed to convert arg"
        // prefix.
        if ((!b_.data && (b_.capacity != 0 || b_.length != 0)) || b_.length > b_.capacity)
            throw std::invalid_argument(
                fmt::format("malformed buffer for arg '{}' (capacity {}, length {}, data {})", arg,
                            b_.capacity, b_.length, b_.data ? "set" : "null"));
        // An empty buffer gives an empty view whatever its pointer is.
        if (b_.length == 0) return {};
        return {reinterpret_cast<const char*>(b_.data), static_cast<std::size_t>(b_.length)};
    }

  private:
    VelkorByteBuffer b_;
};

// Reports the offset within the text that was passed in. For text nested in a serialised value,
// that offset starts after the tag and length bytes, not at the start of the buffer.
void check_utf8(std::string_view arg, std::string_view text) {
    if (auto bad = velkor::agent_surface::utf8_error_offset(text))
        throw ConvertError{arg, fmt::format("invalid UTF-8 at byte {}", *bad)};
}

// A whole-buffer text argument, borrowed from the buffer.
std::string_view lift_text(const OwnedBuffer& b, std::string_view arg) {
    // The structure of the buffer is checked before its content is read. The returned view is
    // valid only while the OwnedBuffer lives, which is why the exported functions declare that
    // object outside the guarded body.
    auto text = b.bytes(arg);
    check_utf8(arg, text);
    return text;
}

// Accepts exactly 0 and 1; a value such as 2 or -1 is refused and not read as true.
bool lift_bool(std::int8_t v, std::string_view arg) {
    if (v == 0) return false;
    if (v == 1) return true;
    throw ConvertError{arg, "unexpected byte for Boolean"};
}

// Reads serialised values from a buffer that must be consumed exactly.
class Reader {
  public:
    // Keeps only views, so the buffer must outlive the reader. Each read shortens rest_ from the
    // front, which makes the order of the calls the layout of the data.
    Reader(std::string_view bytes, std::string_view arg) : rest_(bytes), arg_(arg) {}

    std::string_view take(std::size_t n) {
        // Checked before the cut, since remove_prefix past the end is undefined. With 3 bytes
        // left, take(8) fails with "(3 < 8)" and consumes nothing.
        if (rest_.size() < n)
            throw ConvertError{arg_, fmt::format("not enough bytes remaining in buffer ({} < {})",
                                                 rest_.size(), n)};
        auto out = rest_.substr(0, n);
        rest_.remove_prefix(n);
        return out;
    }
    // One byte says whether a value follows: 0 for absent, 1 for present. An absent option is
    // therefore one zero byte; an empty buffer fails in take() with "(0 < 1)".
    bool tag() {
        const auto t = static_cast<unsigned char>(take(1)[0]);
        if (t > 1) throw ConvertError{arg_, "unexpected tag byte for Option"};
        return t == 1;
    }
    // Reads 8 bytes, most significant first. Bytes 00 00 00 00 00 00 01 02 give 1 * 256 + 2 = 258.
    // The cast to unsigned char keeps a byte such as 0x80 from being sign-extended and setting all
    // the higher bits.
    std::uint64_t u64() {
        std::uint64_t v = 0;
        for (char c : take(8))
            v = (v << 8) | static_cast<unsigned char>(c);
        return v;
    }
    // Reads a 4-byte length, most significant byte first, then that many bytes of UTF-8. For
    // example 00 00 00 02 68 69 yields "hi".
    std::string text() {
        std::uint32_t u = 0;
        for (char c : take(4))
            u = (u << 8) | static_cast<unsigned char>(c);
        // The length is signed on the wire, so FF FF FF FF reads as -1. It is refused before the
        // cast to size_t, which would turn it into a huge count and give a misleading message
        // about missing bytes.
        const auto len = static_cast<std::int32_t>(u);
        if (len < 0) throw ConvertError{arg_, fmt::format("negative text length {}", len)};
        auto bytes = take(static_cast<std::size_t>(len));
        check_utf8(arg_, bytes);
        // Copied, so unlike the result of lift_text() this value does not depend on the argument
        // buffer.
        return std::string(bytes);
    }
    // Has to be called after the last read. It catches a sender whose layout differs from the one
    // expected here: bytes 00 05 read as an absent option with one byte left over, and that is an
    // error.
    void finish() const {
        if (!rest_.empty())
            throw ConvertError{
                arg_,
                fmt::format("junk data left in buffer after lifting (count: {})", rest_.size())};
    }

  private:
    std::string_view rest_;
    std::string_view arg_;
};

// Valid input is either the single byte 0 or the byte 1 followed by 8 bytes, 9 in total.
std::optional<std::uint64_t> lift_opt_u64(const OwnedBuffer& b, std::string_view arg) {
    Reader r(b.bytes(arg), arg);
    std::optional<std::uint64_t> out;
    if (r.tag()) out = r.u64();
    // Runs for the absent case too, so a zero tag with a value behind it is refused.
    r.finish();
    return out;
}

// Same framing as lift_opt_u64(), with a length-prefixed text after the tag. A present but empty
// text is 01 00 00 00 00 and differs from an absent one.
std::optional<std::string> lift_opt_text(const OwnedBuffer& b, std::string_view arg) {
    Reader r(b.bytes(arg), arg);
    std::optional<std::string> out;
    if (r.tag()) out = r.text();
    r.finish();
    return out;
}

// Fills in the caller's status; the error buffer then belongs to the caller, who returns it
// through velkor_engine_buffer_free. The previous error field is overwritten without being
// released, so it must not hold a live buffer on entry.
void set_status(VelkorCallStatus* status, std::int8_t code, const void* bytes, std::size_t n) {
    // A null status is allowed. The failure is then visible only as the zero result.
    if (!status) return;
    status->code = code;
    try {
        // An allocation failure has to be caught here: this runs inside the handlers of guarded(),
        // which is noexcept, so an escaping exception would end the process. The code is already
        // stored and survives the lost message.
        status->error = new_buffer(bytes, n);
    } catch (...) {
        status->error = kZeroBuffer;  // no room even for the message
    }
}
// Used for code 2, whose error buffer is plain message text. Code 1 goes to the other overload
// with the bytes made by lower_ffi_error(), so a reader must look at the code before decoding the
// buffer.
void set_status(VelkorCallStatus* status, std::int8_t code, std::string_view text) {
    set_status(status, code, text.data(), text.size());
}

// The call's own reference: dropped when the call ends, destroying the
// engine with the last one.
class CallRef {
  public:
    // Adopts a reference the caller already holds and does not add one. With a count of 1, clone
    // makes it 2 and the method call brings it back to 1; without the clone, the method call
    // itself would destroy the engine on its way out.
    explicit CallRef(VelkorEngineObject* h) : h_(h) {}
    CallRef(const CallRef&) = delete;
    CallRef& operator=(const CallRef&) = delete;
    ~CallRef() {
        // fetch_sub returns the count before the subtraction, so 1 means this was the last
        // reference. The release half publishes this thread's work and the acquire half lets the
        // deleting thread see that of the others. The engine's destructor runs on whichever thread
        // drops last, so a free during another thread's method call cannot pull the engine away
        // from it.
        if (h_ && h_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete h_;
    }
    VelkorEngine& engine() const {
        // The null check sits here and not in the constructor, because the constructor runs
        // outside guarded() and a throw there would leave through the C interface.
        if (!h_) throw std::invalid_argument("null VelkorEngine handle passed to a method");
        return *h_->engine;
    }

  private:
    VelkorEngineObject* h_;
};

// The call wrapper: faults become code 2, conversion failures code 2 with the
// argument named, and the engine's errors code 1.
template <class R, class F>
R guarded(VelkorCallStatus* status, F&& body) noexcept {
    // ConvertError does not derive from std::exception, so it needs its own handler; without it
    // the argument name would be lost in the catch-all below.
    try {
        return body();
    } catch (const ConvertError& e) {
        set_status(status, 2, fmt::format("Failed to convert arg '{}': {}", e.arg, e.what));
    } catch (const std::exception& e) {
        set_status(status, 2, e.what());
    } catch (...) {
        set_status(status, 2, "Unknown panic!");
    }
    // After a failure the caller gets a zero value: null handle, empty buffer or 0. Since 0 is
    // also a valid count or false, only the status tells the difference.
    if constexpr (!std::is_void_v<R>) return R{};
}

// Returns true after reporting the engine's error as code 1, so callers can stop at once. On
// success it touches nothing. It must be called before the result is dereferenced.
template <class T>
bool failed(EngineResult<T>& r, VelkorCallStatus* status) {
    if (r) return false;
    auto bytes = velkor::agent_surface::lower_ffi_error(r.error());
    set_status(status, 1, bytes.data(), bytes.size());
    return true;
}

// The lower() overloads are picked by the engine method's result type, which lets one macro serve
// methods with different answers. The text is copied, since r is gone when this returns; an
// allocation failure throws and guarded() makes it code 2.
VelkorByteBuffer lower(EngineResult<std::string> r, VelkorCallStatus* status) {
    if (failed(r, status)) return kZeroBuffer;
    return new_buffer(r->data(), r->size());
}
// Booleans cross the interface as one byte, 1 or 0, matching what lift_bool() accepts in the other
// direction.
std::int8_t lower(EngineResult<bool> r, VelkorCallStatus* status) {
    if (failed(r, status)) return 0;
    return *r ? 1 : 0;
}
// Passes the number through unchanged; an error also returns 0.
std::uint64_t lower(EngineResult<std::uint64_t> r, VelkorCallStatus* status) {
    if (failed(r, status)) return 0;
    return *r;
}
// There is no value to hand back, so the status is the sole sign of failure.
void lower(EngineResult<void> r, VelkorCallStatus* status) {
    failed(r, status);
}

}  // namespace

namespace velkor::agent_surface {
// A momentary reading: other threads may clone or drop right after the load. A null handle counts
// as 0.
std::uint64_t ffi_ref_count(VelkorEngineHandle handle) noexcept {
    return handle ? handle->refs.load(std::memory_order_acquire) : 0;
}
// Lends the engine without adding a reference, so the pointer is good only while the caller holds
// a reference to the handle.
VelkorEngine* ffi_engine(VelkorEngineHandle handle) noexcept {
    return handle ? handle->engine.get() : nullptr;
}
// The new object starts at one reference, which belongs to the caller. If the allocation throws,
// the engine is still held by the parameter and is destroyed with it.
VelkorEngineHandle ffi_handle_for(std::unique_ptr<VelkorEngine> engine) {
    auto* object = new VelkorEngineObject;
    object->engine = std::move(engine);
    return object;
}
}  // namespace velkor::agent_surface

extern "C" {

// Returns a constant from the header and needs neither a handle nor a status.
uint32_t velkor_engine_contract_version(void) {
    return VELKOR_ENGINE_CONTRACT_VERSION;
}

// Returns a buffer that this interface handed out, whether a result or an error message. The
// invariants are checked before anything is freed; a buffer that fails them is reported as code 2
// and left alone.
void velkor_engine_buffer_free(VelkorByteBuffer buffer, VelkorCallStatus* status) {
    guarded<void>(status, [&] {
        // The zero buffer is an ordinary answer, so freeing it does nothing and succeeds. Null
        // data with a non-zero size is an error.
        if (!buffer.data) {
            if (buffer.capacity != 0 || buffer.length != 0)
                throw std::invalid_argument(
                    fmt::format("buffer with null data has capacity {} and length {}",
                                buffer.capacity, buffer.length));
            return;
        }
        if (buffer.length > buffer.capacity)
            throw std::invalid_argument(fmt::format("buffer length {} exceeds its capacity {}",
                                                    buffer.length, buffer.capacity));
        release(buffer);
    });
}

// Copies foreign bytes into a malloc buffer, the form the methods expect for arguments. The view
// stays with the caller; the result is used up by the method it is passed to, or must be freed if
// it is never passed.
VelkorByteBuffer velkor_engine_buffer_from_bytes(VelkorByteView bytes, VelkorCallStatus* status) {
    return guarded<VelkorByteBuffer>(status, [&] {
        // Checked before the cast to size_t, where -1 would become an enormous size.
        if (bytes.length < 0)
            throw std::invalid_argument(fmt::format("negative byte view length {}", bytes.length));
        // Comes before the null test, so an empty view may have null data.
        if (bytes.length == 0) return kZeroBuffer;
        if (!bytes.data)
            throw std::invalid_argument(
                fmt::format("byte view with null data has length {}", bytes.length));
        return new_buffer(bytes.data, static_cast<std::size_t>(bytes.length));
    });
}

// Each use defines one exported function returning a header constant. The role is pasted into the
// symbol name and repeats the part after "velkor_engine_fn_" of the function it belongs to, so
// renaming one means renaming the other.
#define VELKOR_CHECKSUM(role, value)               \
    uint16_t velkor_engine_checksum_##role(void) { \
        return value;                              \
    }
VELKOR_CHECKSUM(constructor_velkorengine_initialize, VELKOR_ENGINE_CHECKSUM_CONSTRUCTOR_INITIALIZE)
VELKOR_CHECKSUM(method_velkorengine_audition, VELKOR_ENGINE_CHECKSUM_METHOD_AUDITION)
VELKOR_CHECKSUM(method_velkorengine_bind_samples, VELKOR_ENGINE_CHECKSUM_METHOD_BIND_SAMPLES)
VELKOR_CHECKSUM(method_velkorengine_bounce_master, VELKOR_ENGINE_CHECKSUM_METHOD_BOUNCE_MASTER)
VELKOR_CHECKSUM(method_velkorengine_command, VELKOR_ENGINE_CHECKSUM_METHOD_COMMAND)
VELKOR_CHECKSUM(method_velkorengine_commit, VELKOR_ENGINE_CHECKSUM_METHOD_COMMIT)
VELKOR_CHECKSUM(method_velkorengine_commit_extend, VELKOR_ENGINE_CHECKSUM_METHOD_COMMIT_EXTEND)
VELKOR_CHECKSUM(method_velkorengine_commit_layer, VELKOR_ENGINE_CHECKSUM_METHOD_COMMIT_LAYER)
VELKOR_CHECKSUM(method_velkorengine_copilot_cancel, VELKOR_ENGINE_CHECKSUM_METHOD_COPILOT_CANCEL)
VELKOR_CHECKSUM(method_velkorengine_copilot_clear_history,
                VELKOR_ENGINE_CHECKSUM_METHOD_COPILOT_CLEAR_HISTORY)
VELKOR_CHECKSUM(method_velkorengine_copilot_poll, VELKOR_ENGINE_CHECKSUM_METHOD_COPILOT_POLL)
VELKOR_CHECKSUM(method_velkorengine_copilot_send, VELKOR_ENGINE_CHECKSUM_METHOD_COPILOT_SEND)
VELKOR_CHECKSUM(method_velkorengine_copilot_tools, VELKOR_ENGINE_CHECKSUM_METHOD_COPILOT_TOOLS)
VELKOR_CHECKSUM(method_velkorengine_discard, VELKOR_ENGINE_CHECKSUM_METHOD_DISCARD)
VELKOR_CHECKSUM(method_velkorengine_engine_stats, VELKOR_ENGINE_CHECKSUM_METHOD_ENGINE_STATS)
VELKOR_CHECKSUM(method_velkorengine_extend, VELKOR_ENGINE_CHECKSUM_METHOD_EXTEND)
VELKOR_CHECKSUM(method_velkorengine_finalize, VELKOR_ENGINE_CHECKSUM_METHOD_FINALIZE)
VELKOR_CHECKSUM(method_velkorengine_layer, VELKOR_ENGINE_CHECKSUM_METHOD_LAYER)
VELKOR_CHECKSUM(method_velkorengine_live_running, VELKOR_ENGINE_CHECKSUM_METHOD_LIVE_RUNNING)
VELKOR_CHECKSUM(method_velkorengine_mcp_running, VELKOR_ENGINE_CHECKSUM_METHOD_MCP_RUNNING)
VELKOR_CHECKSUM(method_velkorengine_mcp_start, VELKOR_ENGINE_CHECKSUM_METHOD_MCP_START)
VELKOR_CHECKSUM(method_velkorengine_mcp_stop, VELKOR_ENGINE_CHECKSUM_METHOD_MCP_STOP)
VELKOR_CHECKSUM(method_velkorengine_meters, VELKOR_ENGINE_CHECKSUM_METHOD_METERS)
VELKOR_CHECKSUM(method_velkorengine_open_in_studio, VELKOR_ENGINE_CHECKSUM_METHOD_OPEN_IN_STUDIO)
VELKOR_CHECKSUM(method_velkorengine_open_recovery, VELKOR_ENGINE_CHECKSUM_METHOD_OPEN_RECOVERY)
VELKOR_CHECKSUM(method_velkorengine_poll_state, VELKOR_ENGINE_CHECKSUM_METHOD_POLL_STATE)
VELKOR_CHECKSUM(method_velkorengine_redo, VELKOR_ENGINE_CHECKSUM_METHOD_REDO)
VELKOR_CHECKSUM(method_velkorengine_revise, VELKOR_ENGINE_CHECKSUM_METHOD_REVISE)
VELKOR_CHECKSUM(method_velkorengine_save, VELKOR_ENGINE_CHECKSUM_METHOD_SAVE)
VELKOR_CHECKSUM(method_velkorengine_seq, VELKOR_ENGINE_CHECKSUM_METHOD_SEQ)
VELKOR_CHECKSUM(method_velkorengine_set_audible_output,
                VELKOR_ENGINE_CHECKSUM_METHOD_SET_AUDIBLE_OUTPUT)
VELKOR_CHECKSUM(method_velkorengine_snapshot, VELKOR_ENGINE_CHECKSUM_METHOD_SNAPSHOT)
VELKOR_CHECKSUM(method_velkorengine_start_live, VELKOR_ENGINE_CHECKSUM_METHOD_START_LIVE)
VELKOR_CHECKSUM(method_velkorengine_stop_live, VELKOR_ENGINE_CHECKSUM_METHOD_STOP_LIVE)
VELKOR_CHECKSUM(method_velkorengine_tiles, VELKOR_ENGINE_CHECKSUM_METHOD_TILES)
VELKOR_CHECKSUM(method_velkorengine_tool, VELKOR_ENGINE_CHECKSUM_METHOD_TOOL)
VELKOR_CHECKSUM(method_velkorengine_tools_manifest, VELKOR_ENGINE_CHECKSUM_METHOD_TOOLS_MANIFEST)
VELKOR_CHECKSUM(method_velkorengine_transport, VELKOR_ENGINE_CHECKSUM_METHOD_TRANSPORT)
VELKOR_CHECKSUM(method_velkorengine_undo, VELKOR_ENGINE_CHECKSUM_METHOD_UNDO)
#undef VELKOR_CHECKSUM

VelkorEngineHandle velkor_engine_fn_constructor_velkorengine_initialize(VelkorByteBuffer data_dir,
                                                                        VelkorCallStatus* status) {
    // Owned outside the guarded body, so the path stays readable until initialize() has returned
    // and is released on failure as well.
    OwnedBuffer dir(data_dir);
    return guarded<VelkorEngineHandle>(status, [&]() -> VelkorEngineHandle {
        auto path = lift_text(dir, "data_dir");
        auto engine = VelkorEngine::initialize(path);
        // An engine that cannot start gives a null handle with code 1; a bad path buffer or
        // malformed UTF-8 gives a null handle with code 2.
        if (failed(engine, status)) return nullptr;
        return velkor::agent_surface::ffi_handle_for(std::move(*engine));
    });
}

// Returns the same pointer, not a second engine: all clones share one object and each needs its
// own free or method call to use it up.
VelkorEngineHandle velkor_engine_fn_clone_velkorengine(VelkorEngineHandle handle,
                                                       VelkorCallStatus* status) {
    return guarded<VelkorEngineHandle>(status, [&] {
        if (!handle)
            throw std::invalid_argument("assertion failed: clone of a null VelkorEngine handle");
        // Relaxed order is enough because the caller already holds a reference, so the object
        // cannot disappear during the increment and no data is being published.
        handle->refs.fetch_add(1, std::memory_order_relaxed);
        return handle;
    });
}

void velkor_engine_fn_free_velkorengine(VelkorEngineHandle handle, VelkorCallStatus* status) {
    guarded<void>(status, [&] {
        // Needed because CallRef silently ignores null; without this test freeing a null handle
        // would look like success.
        if (!handle)
            throw std::invalid_argument("assertion failed: free of a null VelkorEngine handle");
        // The work happens in the destructor at the end of this scope, which drops one reference
        // and deletes the object if it was the last.
        CallRef drop(handle);
    });
}

// -- methods ------------------------------------------------------------------

#define VELKOR_TEXT_METHOD(name, arg, call)                                                \
    VelkorByteBuffer velkor_engine_fn_method_velkorengine_##name(                          \
        VelkorEngineHandle handle, VelkorByteBuffer arg##_buf, VelkorCallStatus* status) { \
        CallRef ref(handle);                                                               \
        OwnedBuffer arg##_owned(arg##_buf);                                                \
        return guarded<VelkorByteBuffer>(status, [&] {                                     \
            auto arg = lift_text(arg##_owned, #arg);                                       \
            return lower(ref.engine().call, status);                                       \
        });                                                                                \
    }

// In each line the second argument names both the lifted text and the argument shown in error
// messages, and the third is the engine call that uses it. Several entries share revise_dispatch()
// and differ only in the tool name they pass. The buffer is declared after the reference, so it is
// released first and the engine reference is dropped last.
VELKOR_TEXT_METHOD(audition, args_json, audition(args_json))
VELKOR_TEXT_METHOD(bind_samples, args_json, bind_samples(args_json))
VELKOR_TEXT_METHOD(bounce_master, output_path, bounce_master(output_path))
VELKOR_TEXT_METHOD(command, envelope_json, command(envelope_json))
VELKOR_TEXT_METHOD(commit, args_json, revise_dispatch("studio_commit", args_json))
VELKOR_TEXT_METHOD(commit_extend, args_json, revise_dispatch("studio_commit_extend", args_json))
VELKOR_TEXT_METHOD(commit_layer, args_json, revise_dispatch("studio_commit_layer", args_json))
VELKOR_TEXT_METHOD(discard, args_json, discard(args_json))
VELKOR_TEXT_METHOD(extend, args_json, revise_dispatch("studio_extend", args_json))
VELKOR_TEXT_METHOD(finalize, args_json, revise_dispatch("studio_finalize", args_json))
VELKOR_TEXT_METHOD(layer, args_json, revise_dispatch("studio_layer", args_json))
VELKOR_TEXT_METHOD(open_in_studio, args_json, open_in_studio(args_json))
VELKOR_TEXT_METHOD(revise, args_json, revise_dispatch("studio_revise", args_json))
#undef VELKOR_TEXT_METHOD

// Methods without arguments; `R` is the C result type.
#define VELKOR_PLAIN_METHOD(R, name, call)                                           \
    R velkor_engine_fn_method_velkorengine_##name(VelkorEngineHandle handle,         \
                                                  VelkorCallStatus* status) {        \
        CallRef ref(handle);                                                         \
        return guarded<R>(status, [&] { return lower(ref.engine().call, status); }); \
    }

VELKOR_PLAIN_METHOD(void, copilot_clear_history, copilot_clear_history())
VELKOR_PLAIN_METHOD(VelkorByteBuffer, engine_stats, engine_stats())
VELKOR_PLAIN_METHOD(int8_t, live_running, live_running())
VELKOR_PLAIN_METHOD(VelkorByteBuffer, meters, meters())
VELKOR_PLAIN_METHOD(VelkorByteBuffer, open_recovery, open_recovery())
VELKOR_PLAIN_METHOD(VelkorByteBuffer, poll_state, poll_state())
VELKOR_PLAIN_METHOD(int8_t, redo, redo())
VELKOR_PLAIN_METHOD(void, save, save())
VELKOR_PLAIN_METHOD(uint64_t, seq, seq())
VELKOR_PLAIN_METHOD(VelkorByteBuffer, start_live, start_live())
VELKOR_PLAIN_METHOD(int8_t, stop_live, stop_live())
VELKOR_PLAIN_METHOD(int8_t, undo, undo())
#undef VELKOR_PLAIN_METHOD

void velkor_engine_fn_method_velkorengine_copilot_cancel(VelkorEngineHandle handle,
                                                         uint64_t turn_id,
                                                         VelkorCallStatus* status) {
    CallRef ref(handle);
    // A null handle surfaces here, inside the guarded body, and becomes code 2. The turn id goes
    // to the engine unchecked.
    guarded<void>(status, [&] { lower(ref.engine().copilot_cancel(turn_id), status); });
}

VelkorByteBuffer velkor_engine_fn_method_velkorengine_copilot_poll(VelkorEngineHandle handle,
                                                                   uint64_t turn_id,
                                                                   VelkorCallStatus* status) {
    CallRef ref(handle);
    return guarded<VelkorByteBuffer>(
        status, [&] { return lower(ref.engine().copilot_poll(turn_id), status); });
}

// Takes over five buffers before lifting any, so all five are released even when the first one is
// bad. Lifting follows the order below and stops at the first failure, so one argument at most is
// named. A result of 0 needs a look at the status.
uint64_t velkor_engine_fn_method_velkorengine_copilot_send(
    VelkorEngineHandle handle, VelkorByteBuffer text, VelkorByteBuffer endpoint,
    VelkorByteBuffer model, VelkorByteBuffer api_key, VelkorByteBuffer system_prompt_override,
    VelkorCallStatus* status) {
    CallRef ref(handle);
    OwnedBuffer text_b(text), endpoint_b(endpoint), model_b(model), key_b(api_key),
        prompt_b(system_prompt_override);
    return guarded<uint64_t>(status, [&] {
        auto t = lift_text(text_b, "text");
        auto e = lift_text(endpoint_b, "endpoint");
        auto m = lift_text(model_b, "model");
        // The two optional arguments use the tagged form, so "not given" is a single zero byte and
        // not an empty buffer. They are owned strings and can be moved into the engine, while the
        // three texts above are views into their buffers.
        auto k = lift_opt_text(key_b, "api_key");
        auto p = lift_opt_text(prompt_b, "system_prompt_override");
        return lower(ref.engine().copilot_send(t, e, m, std::move(k), std::move(p)), status);
    });
}

VelkorByteBuffer velkor_engine_fn_method_velkorengine_copilot_tools(VelkorEngineHandle handle,
                                                                    VelkorCallStatus* status) {
    CallRef ref(handle);
    return guarded<VelkorByteBuffer>(status, [&] {
        // This engine method returns text directly and not an EngineResult, so there is no code 1
        // here; a failure can only be a thrown one, reported as code 2.
        auto text = ref.engine().copilot_tools();
        return new_buffer(text.data(), text.size());
    });
}

VelkorByteBuffer velkor_engine_fn_method_velkorengine_tools_manifest(VelkorEngineHandle handle,
                                                                     VelkorCallStatus* status) {
    CallRef ref(handle);
    return guarded<VelkorByteBuffer>(status, [&] {
        // Bypasses lower() for the same reason as copilot_tools; the text is copied into a buffer
        // that the caller must free.
        auto text = ref.engine().tools_manifest();
        return new_buffer(text.data(), text.size());
    });
}

int8_t velkor_engine_fn_method_velkorengine_mcp_running(VelkorEngineHandle handle,
                                                        VelkorCallStatus* status) {
    CallRef ref(handle);
    // A plain bool from the engine, converted by hand to the one-byte form. On a null handle the
    // answer is 0 as well, with code 2 in the status.
    return guarded<int8_t>(status, [&]() -> int8_t { return ref.engine().mcp_running() ? 1 : 0; });
}

VelkorByteBuffer velkor_engine_fn_method_velkorengine_mcp_start(VelkorEngineHandle handle,
                                                                uint16_t port, VelkorByteBuffer pat,
                                                                int8_t enabled,
                                                                VelkorCallStatus* status) {
    CallRef ref(handle);
    OwnedBuffer pat_b(pat);
    return guarded<VelkorByteBuffer>(status, [&] {
        // Both arguments are validated before the engine is called, so a bad flag cannot leave the
        // server half started. An empty text passes this check and is left to the engine to judge.
        auto token = lift_text(pat_b, "pat");
        const bool on = lift_bool(enabled, "enabled");
        return lower(ref.engine().mcp_start(port, token, on), status);
    });
}

void velkor_engine_fn_method_velkorengine_mcp_stop(VelkorEngineHandle handle,
                                                   VelkorCallStatus* status) {
    CallRef ref(handle);
    // There is no result to lower, so only an exception can set the status.
    guarded<void>(status, [&] { ref.engine().mcp_stop(); });
}

void velkor_engine_fn_method_velkorengine_set_audible_output(VelkorEngineHandle handle,
                                                             int8_t audible,
                                                             VelkorCallStatus* status) {
    CallRef ref(handle);
    guarded<void>(status, [&] {
        // Lifted first, so a byte other than 0 or 1 leaves the engine's output setting unchanged.
        const bool on = lift_bool(audible, "audible");
        lower(ref.engine().set_audible_output(on), status);
    });
}

VelkorByteBuffer velkor_engine_fn_method_velkorengine_snapshot(VelkorEngineHandle handle,
                                                               VelkorByteBuffer since_seq,
                                                               VelkorCallStatus* status) {
    CallRef ref(handle);
    OwnedBuffer since_b(since_seq);
    return guarded<VelkorByteBuffer>(status, [&] {
        // A buffer of 01 followed by 00 00 00 00 00 00 00 2A asks with 42; the single byte 00
        // passes an empty optional.
        auto since = lift_opt_u64(since_b, "since_seq");
        return lower(ref.engine().snapshot(since), status);
    });
}

VelkorByteBuffer velkor_engine_fn_method_velkorengine_tiles(VelkorEngineHandle handle,
                                                            VelkorByteBuffer clip_id, uint32_t zoom,
                                                            uint64_t start_bin, uint32_t max_bins,
                                                            VelkorCallStatus* status) {
    CallRef ref(handle);
    OwnedBuffer clip_b(clip_id);
    return guarded<VelkorByteBuffer>(status, [&] {
        auto clip = lift_text(clip_b, "clip_id");
        // Only the clip id is checked here. The zoom and bin numbers are plain integers that go
        // through as received, so their range is the engine's concern.
        return lower(ref.engine().tiles(clip, zoom, start_bin, max_bins), status);
    });
}

VelkorByteBuffer velkor_engine_fn_method_velkorengine_tool(VelkorEngineHandle handle,
                                                           VelkorByteBuffer name,
                                                           VelkorByteBuffer args_json,
                                                           VelkorCallStatus* status) {
    CallRef ref(handle);
    OwnedBuffer name_b(name), args_b(args_json);
    return guarded<VelkorByteBuffer>(status, [&] {
        // Name and arguments must each be valid UTF-8; whether the tool exists or the JSON parses
        // is not examined at this level.
        auto n = lift_text(name_b, "name");
        auto a = lift_text(args_b, "args_json");
        return lower(ref.engine().tool(n, a), status);
    });
}

VelkorByteBuffer velkor_engine_fn_method_velkorengine_transport(VelkorEngineHandle handle,
                                                                VelkorByteBuffer action,
                                                                VelkorByteBuffer position_ticks,
                                                                VelkorCallStatus* status) {
    CallRef ref(handle);
    OwnedBuffer action_b(action), pos_b(position_ticks);
    return guarded<VelkorByteBuffer>(status, [&] {
        auto a = lift_text(action_b, "action");
        // The position is optional but its buffer is not: an action without a position still has
        // to send the one-byte absent form, or the call ends with code 2 before reaching the
        // engine.
        auto pos = lift_opt_u64(pos_b, "position_ticks");
        return lower(ref.engine().transport(a, pos), status);
    });
}

}  // extern "C"
