/*
 * Turns an engine library's table of C entry points into C++ calls that return a value or an
 * EngineCallError. Engine methods funnel into run, which checks the library, clones the handle,
 * lets a lambda lower the arguments and make the call, then reads the status before lifting the
 * result. Returned text is copied into std::string and its buffer released through the same
 * library; error buffers are decoded by lift_ffi_error. A call that declares no error stops the
 * process on a non-zero status. A VelkorEngine frees its handle through lib_ in its destructor, so
 * the EngineLibrary must outlive it.
 */
#include "velkor/engine_client/binding.hpp"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velkor::engine_client {

namespace {

// Ends the process when the boundary itself is broken and no caller could carry on. The precision
// in %.*s bounds the read, because a string_view need not end in a zero byte. The flush comes
// first since abort need not flush streams.
[[noreturn]] void fatal(std::string_view message) {
    std::fprintf(stderr, "Fatal error: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

// Indexed by the numeric value of FfiErrorKind. Slot 0 is a filler, because accepted tags start at
// 1. A new kind needs a name here, a wider range test in FfiError::description and a wider tag
// range in lift_ffi_error.
constexpr const char* kCaseNames[] = {
    "",    "NotInitialized", "InvalidArgument",      "Command",    "Io", "Audio",
    "Gen", "RateLimited",    "ConfirmationRequired", "Unsupported"};

void append_quoted(std::string& out, std::string_view s) {
    out += '"';
    // The bytes are read as unsigned so that those from 0x80 up, such as the parts of a UTF-8
    // character, reach the plain copy below. As signed values they would be negative and pass the
    // c < 0x20 test.
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[16];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

// Needs four readable bytes at p; the caller checks that. Each byte is widened to uint32_t before
// its shift, since a promoted int could not hold a high byte shifted by 24. The bytes 00 00 01 02
// give 258.
uint32_t read_be32(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Every entry into the library that is not a method runs through these.
void release(const EngineLibrary& lib, VelkorByteBuffer buffer) {
    // A buffer that is zero in all three fields holds nothing to give back, which is also how the
    // error field of a fresh VelkorCallStatus looks. Skipping it lets callers release a status
    // error without testing it first.
    if (buffer.data == nullptr && buffer.capacity == 0 && buffer.length == 0) return;
    lib.check();
    VelkorCallStatus st{};
    lib.entries().buffer_free(buffer, &st);
    if (st.code != 0) fatal("the engine could not release a buffer");
}

// Consumes the buffer: the bytes are copied out first and the buffer released after, so the caller
// must not touch it again.
std::string take_text(const EngineLibrary& lib, VelkorByteBuffer buffer) {
    std::string out;
    // A null or zero-length buffer yields an empty string but still goes to release, because it
    // may have capacity that the engine must get back.
    if (buffer.data != nullptr && buffer.length > 0)
        out.assign(reinterpret_cast<const char*>(buffer.data), buffer.length);
    release(lib, buffer);
    return out;
}

// Copies bytes into a buffer made by the engine, so the caller's view only has to live until this
// returns. The buffer is then passed on to an engine call and is not released on this side.
VelkorByteBuffer lower(const EngineLibrary& lib, std::string_view bytes) {
    lib.check();
    // The view carries its length as int32_t, so a longer text is stopped here before the cast
    // below could change its size.
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX))
        fatal("a text argument is longer than the engine boundary can carry");
    VelkorCallStatus st{};
    VelkorByteBuffer out = lib.entries().buffer_from_bytes(
        VelkorByteView{static_cast<int32_t>(bytes.size()),
                       reinterpret_cast<const uint8_t*>(bytes.data())},
        &st);
    if (st.code != 0) {
        release(lib, st.error);
        fatal("the engine could not make a buffer");
    }
    return out;
}

// Encodes an optional number as a flag byte, 0 for absent or 1 for present, followed when present
// by eight bytes with the highest first. The value 258 becomes 01 00 00 00 00 00 00 01 02.
VelkorByteBuffer lower_optional_u64(const EngineLibrary& lib, std::optional<uint64_t> v) {
    // The explicit length of 1 matters: built from the literal alone, the view would stop at the
    // zero byte and be empty.
    if (!v) return lower(lib, std::string_view("\0", 1));
    char bytes[9];
    bytes[0] = 1;
    for (int i = 0; i < 8; ++i)
        bytes[1 + i] = static_cast<char>((*v >> (56 - 8 * i)) & 0xff);
    return lower(lib, std::string_view(bytes, 9));
}

// Encodes an optional text as a flag byte, then a four-byte length with the highest byte first,
// then the text. "abc" becomes 01 00 00 00 03 61 62 63. A present but empty text is 01 00 00 00
// 00, which stays distinct from the single 00 for an absent one.
VelkorByteBuffer lower_optional_string(const EngineLibrary& lib,
                                       const std::optional<std::string>& v) {
    if (!v) return lower(lib, std::string_view("\0", 1));
    // Five bytes are kept back for the flag and the length, so the whole encoding still fits the
    // limit that lower enforces.
    if (v->size() > static_cast<std::size_t>(INT32_MAX) - 5)
        fatal("a text argument is longer than the engine boundary can carry");
    std::string bytes;
    bytes.reserve(5 + v->size());
    bytes += '\1';
    const auto n = static_cast<uint32_t>(v->size());
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((n >> (24 - 8 * i)) & 0xff);
    bytes += *v;
    return lower(lib, bytes);
}

// Gets a second handle from the engine to give to a call, while the handle passed in stays with
// its owner. Failure is fatal because no method can run without the clone.
VelkorEngineHandle clone_handle(const EngineLibrary& lib, VelkorEngineHandle h) {
    lib.check();
    VelkorCallStatus st{};
    VelkorEngineHandle out = lib.entries().clone(h, &st);
    if (st.code != 0) {
        release(lib, st.error);
        fatal("the engine could not clone its handle");
    }
    return out;
}

// Turns a non-zero call status into the call's error; stops the process where
// the call declares no error or cancellation arrives.
std::optional<EngineCallError> status_error(const EngineLibrary& lib, VelkorCallStatus& st,
                                            bool can_fail) {
    switch (st.code) {
        case 0:
            return std::nullopt;
        case 1: {
            // The error is dropped undecoded here, as the process stops whatever it says. This is
            // what lets callers that pass can_fail as false dereference their result without
            // testing it.
            if (!can_fail) {
                release(lib, st.error);
                fatal(BindingInternalError{
                    BindingInternalErrorKind::unexpectedCallError,
                    {}}.description());
            }
            std::string bytes = take_text(lib, st.error);
            auto lifted = lift_ffi_error(bytes);
            // Bytes that do not decode still produce an error for the caller, namely the
            // BindingInternalError that says how decoding failed. The lifted strings are copies,
            // so the result does not depend on the local bytes.
            if (!lifted) return EngineCallError{lifted.error()};
            return EngineCallError{*lifted};
        }
        case 2: {
            // For this status the error buffer holds the message as bare text, without the tag and
            // lengths that status 1 carries, so it is taken as it is.
            std::string message = take_text(lib, st.error);
            BindingInternalError e{BindingInternalErrorKind::enginePanic, std::move(message)};
            if (!can_fail) fatal(e.description());
            return EngineCallError{e};
        }
        case 3:
            fatal("Cancellation not supported yet");
        // A status outside 0 to 3 has no known layout for its error buffer, so no attempt is made
        // to decode it and only the kind of failure is reported.
        default: {
            BindingInternalError e{BindingInternalErrorKind::unexpectedCallStatusCode, {}};
            if (!can_fail) fatal(e.description());
            return EngineCallError{e};
        }
    }
}

// One method call: check, clone, lower and call (inside `invoke`), status, lift.
template <class R, class Invoke, class Lift>
EngineResult<R> run(const EngineLibrary* lib, VelkorEngineHandle pointer, bool can_fail,
                    Invoke&& invoke, Lift&& lift) {
    lib->check();
    // The call is handed a clone and nothing here frees it afterwards, so pointer stays owned by
    // the VelkorEngine alone. Cloning comes before invoke, which means the arguments are lowered
    // only once a handle is at hand.
    VelkorEngineHandle h = clone_handle(*lib, pointer);
    VelkorCallStatus st{};
    auto raw = invoke(lib->entries(), h, st);
    // The status must be read before raw is used. Lifting takes ownership of a result buffer and
    // is only meaningful after status 0.
    if (auto err = status_error(*lib, st, can_fail)) {
        // A result buffer that came with a failure status carries nothing.
        return std::unexpected(std::move(*err));
    }
    return lift(raw);
}

template <class Invoke>
EngineResult<std::string> run_text(const EngineLibrary* lib, VelkorEngineHandle pointer,
                                   bool can_fail, Invoke&& invoke) {
    // The lift step copies the text and releases the engine's buffer, so a successful call leaves
    // no buffer for the caller to manage.
    return run<std::string>(lib, pointer, can_fail, invoke,
                            [lib](VelkorByteBuffer b) { return take_text(*lib, b); });
}

template <class Invoke>
EngineResult<bool> run_bool(const EngineLibrary* lib, VelkorEngineHandle pointer, Invoke&& invoke) {
    // The engine reports a boolean as int8_t, and a non-zero value counts as true. This helper
    // always allows errors; mcpRunning, which declares none, calls run directly.
    return run<bool>(lib, pointer, true, invoke, [](int8_t b) { return b != 0; });
}

template <class Invoke>
EngineResult<void> run_void(const EngineLibrary* lib, VelkorEngineHandle pointer, bool can_fail,
                            Invoke&& invoke) {
    // run stores the result of invoke in a variable, which a void call cannot fill. The wrapper
    // therefore returns a dummy 0 that the lift step ignores.
    return run<void>(
        lib, pointer, can_fail,
        [&](const EngineEntryPoints& e, VelkorEngineHandle h, VelkorCallStatus& st) {
            invoke(e, h, st);
            return 0;
        },
        [](int) -> EngineResult<void> { return {}; });
}

// Shared path for methods with one text argument and a text result. fn is a pointer to a member of
// the entry table, so the entry is picked at run time from the library this engine belongs to.
template <class F>
EngineResult<std::string> text_method(const EngineLibrary* lib, VelkorEngineHandle pointer, F fn,
                                      std::string_view arg) {
    return run_text(lib, pointer, true,
                    [&](const EngineEntryPoints& e, VelkorEngineHandle h, VelkorCallStatus& st) {
                        // Lowering inside the lambda puts it after the library check and the
                        // clone, directly before the call that receives the buffer.
                        return (e.*fn)(h, lower(*lib, arg), &st);
                    });
}

// can_fail is a parameter here because copilotTools and toolsManifest declare no error, while the
// other callers do.
template <class F>
EngineResult<std::string> noarg_text_method(const EngineLibrary* lib, VelkorEngineHandle pointer,
                                            F fn, bool can_fail) {
    return run_text(lib, pointer, can_fail,
                    [&](const EngineEntryPoints& e, VelkorEngineHandle h, VelkorCallStatus& st) {
                        return (e.*fn)(h, &st);
                    });
}

template <class F>
EngineResult<bool> bool_method(const EngineLibrary* lib, VelkorEngineHandle pointer, F fn) {
    return run_bool(lib, pointer,
                    [&](const EngineEntryPoints& e, VelkorEngineHandle h, VelkorCallStatus& st) {
                        return (e.*fn)(h, &st);
                    });
}

}  // namespace

const uint32_t kExpectedContractVersion = VELKOR_ENGINE_CONTRACT_VERSION;
const uint16_t kExpectedConstructorChecksum = VELKOR_ENGINE_CHECKSUM_CONSTRUCTOR_INITIALIZE;
// Matched by index against entries_.checksum_method, so the order here must equal the order in
// that table. Adding or removing a method means changing the size here, the loop bound in check()
// and both lists together.
const uint16_t kExpectedMethodChecksums[38] = {
    VELKOR_ENGINE_CHECKSUM_METHOD_AUDITION,
    VELKOR_ENGINE_CHECKSUM_METHOD_BIND_SAMPLES,
    VELKOR_ENGINE_CHECKSUM_METHOD_BOUNCE_MASTER,
    VELKOR_ENGINE_CHECKSUM_METHOD_COMMAND,
    VELKOR_ENGINE_CHECKSUM_METHOD_COMMIT,
    VELKOR_ENGINE_CHECKSUM_METHOD_COMMIT_EXTEND,
    VELKOR_ENGINE_CHECKSUM_METHOD_COMMIT_LAYER,
    VELKOR_ENGINE_CHECKSUM_METHOD_COPILOT_CANCEL,
    VELKOR_ENGINE_CHECKSUM_METHOD_COPILOT_CLEAR_HISTORY,
    VELKOR_ENGINE_CHECKSUM_METHOD_COPILOT_POLL,
    VELKOR_ENGINE_CHECKSUM_METHOD_COPILOT_SEND,
    VELKOR_ENGINE_CHECKSUM_METHOD_COPILOT_TOOLS,
    VELKOR_ENGINE_CHECKSUM_METHOD_DISCARD,
    VELKOR_ENGINE_CHECKSUM_METHOD_ENGINE_STATS,
    VELKOR_ENGINE_CHECKSUM_METHOD_EXTEND,
    VELKOR_ENGINE_CHECKSUM_METHOD_FINALIZE,
    VELKOR_ENGINE_CHECKSUM_METHOD_LAYER,
    VELKOR_ENGINE_CHECKSUM_METHOD_LIVE_RUNNING,
    VELKOR_ENGINE_CHECKSUM_METHOD_MCP_RUNNING,
    VELKOR_ENGINE_CHECKSUM_METHOD_MCP_START,
    VELKOR_ENGINE_CHECKSUM_METHOD_MCP_STOP,
    VELKOR_ENGINE_CHECKSUM_METHOD_METERS,
    VELKOR_ENGINE_CHECKSUM_METHOD_OPEN_IN_STUDIO,
    VELKOR_ENGINE_CHECKSUM_METHOD_OPEN_RECOVERY,
    VELKOR_ENGINE_CHECKSUM_METHOD_POLL_STATE,
    VELKOR_ENGINE_CHECKSUM_METHOD_REDO,
    VELKOR_ENGINE_CHECKSUM_METHOD_REVISE,
    VELKOR_ENGINE_CHECKSUM_METHOD_SAVE,
    VELKOR_ENGINE_CHECKSUM_METHOD_SEQ,
    VELKOR_ENGINE_CHECKSUM_METHOD_SET_AUDIBLE_OUTPUT,
    VELKOR_ENGINE_CHECKSUM_METHOD_SNAPSHOT,
    VELKOR_ENGINE_CHECKSUM_METHOD_START_LIVE,
    VELKOR_ENGINE_CHECKSUM_METHOD_STOP_LIVE,
    VELKOR_ENGINE_CHECKSUM_METHOD_TILES,
    VELKOR_ENGINE_CHECKSUM_METHOD_TOOL,
    VELKOR_ENGINE_CHECKSUM_METHOD_TOOLS_MANIFEST,
    VELKOR_ENGINE_CHECKSUM_METHOD_TRANSPORT,
    VELKOR_ENGINE_CHECKSUM_METHOD_UNDO,
};

// Compares the library with the constants this binding was built with. The comparison runs once
// per EngineLibrary and its outcome stays in verdict_: 1 for a contract mismatch, 2 for a checksum
// mismatch, otherwise unchanged. Later calls only read verdict_, so calling this before each entry
// is cheap.
void EngineLibrary::check() const {
    // call_once makes threads that arrive together wait for the first comparison to finish, so the
    // read of verdict_ below sees its final value.
    std::call_once(once_, [this] {
        // The contract version is tested first, and on a mismatch the checksum entries are not
        // called at all.
        if (entries_.contract_version() != kExpectedContractVersion) {
            verdict_ = 1;
            return;
        }
        for (int i = 0; i < 38; ++i) {
            if (entries_.checksum_method[i]() != kExpectedMethodChecksums[i]) {
                verdict_ = 2;
                return;
            }
        }
        if (entries_.checksum_initialize() != kExpectedConstructorChecksum) verdict_ = 2;
    });
    // The verdict is acted on outside the once block, so each call on a mismatched library stops
    // the process, not just the one that did the comparison.
    if (verdict_ == 1)
        fatal(
            "Velkor engine binding: contract version mismatch: try cleaning and rebuilding your "
            "project");
    if (verdict_ == 2)
        fatal(
            "Velkor engine binding: API checksum mismatch: try cleaning and rebuilding your "
            "project");
}

// Builds a diagnostic line such as VelkorMusicStudio.FfiError.Io(message: "disk full"), with the
// texts escaped by append_quoted so that quotes and line breaks cannot break its shape.
std::string FfiError::description() const {
    const int n = static_cast<int>(kind);
    std::string out = "VelkorMusicStudio.FfiError.";
    // The range test also covers an FfiError built by hand with a kind outside the table, which
    // prints as Unknown.
    out += (n >= 1 && n <= 9) ? kCaseNames[n] : "Unknown";
    out += '(';
    // Command is the one kind that carries a code, matching the extra string lift_ffi_error reads
    // for it.
    if (kind == FfiErrorKind::Command) {
        out += "code: ";
        append_quoted(out, code);
        out += ", ";
    }
    out += "message: ";
    append_quoted(out, message);
    out += ')';
    return out;
}

std::string BindingInternalError::description() const {
    switch (kind) {
        case BindingInternalErrorKind::enginePanic:
            // Only this kind uses panicMessage; the others return fixed texts.
            return panicMessage.empty() ? "The engine panicked without a message" : panicMessage;
        case BindingInternalErrorKind::bufferOverflow:
            return "Reading the requested value would read past the end of the buffer";
        case BindingInternalErrorKind::incompleteData:
            return "The buffer still has data after lifting its containing value";
        case BindingInternalErrorKind::unexpectedEnumCase:
            return "Raw enum value doesn't match any cases";
        case BindingInternalErrorKind::unexpectedCallStatusCode:
            return "Unexpected call status code";
        case BindingInternalErrorKind::unexpectedCallError:
            return "An error status came for a call that declares no error";
    }
    return "binding error";
}

// For an error the engine itself reported, this is its bare message without kind, code or quoting.
// A BindingInternalError has no such message, so its description is used instead.
std::string EngineCallError::userMessage() const {
    if (const auto* f = ffi()) return f->message;
    return description();
}

std::string EngineCallError::description() const {
    // Both alternatives of the variant offer description(), so one generic lambda serves them; a
    // further alternative would need that method too.
    return std::visit([](const auto& e) { return e.description(); }, error);
}

// Decodes a four-byte tag, then a code string for Command only, then the message string. Each
// string is a four-byte length followed by its bytes, so 00 00 00 02 68 69 reads as "hi". left
// tracks the unread bytes and is tested before each read, so cut-off input gives bufferOverflow.
std::expected<FfiError, BindingInternalError> lift_ffi_error(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t left = bytes.size();
    auto overflow = [] {
        return std::unexpected(BindingInternalError{BindingInternalErrorKind::bufferOverflow, {}});
    };
    if (left < 4) return overflow();
    const uint32_t tag = read_be32(p);
    p += 4;
    left -= 4;
    // The tag is checked before it is cast to FfiErrorKind below, so a decoded error has a kind
    // with an entry in kCaseNames.
    if (tag < 1 || tag > 9)
        return std::unexpected(
            BindingInternalError{BindingInternalErrorKind::unexpectedEnumCase, {}});
    // Reads one length-prefixed string and advances p and left past it. On false the outer
    // function gives up, so a half-advanced position is not used again.
    auto read_string = [&](std::string& out) -> bool {
        if (left < 4) return false;
        // The length is read as signed, so a prefix with its top bit set turns negative and is
        // refused below. A length of 0 is valid and gives an empty string.
        const auto len = static_cast<int32_t>(read_be32(p));
        p += 4;
        left -= 4;
        if (len < 0 || static_cast<std::size_t>(len) > left) return false;
        out.assign(reinterpret_cast<const char*>(p), static_cast<std::size_t>(len));
        p += len;
        left -= static_cast<std::size_t>(len);
        return true;
    };
    FfiError e;
    e.kind = static_cast<FfiErrorKind>(tag);
    if (e.kind == FfiErrorKind::Command && !read_string(e.code)) return overflow();
    if (!read_string(e.message)) return overflow();
    // The value must use up its buffer exactly. Leftover bytes mean the two sides disagree about
    // the layout, so the fields already read are not returned.
    if (left != 0)
        return std::unexpected(BindingInternalError{BindingInternalErrorKind::incompleteData, {}});
    return e;
}

// Does not go through run, because there is no handle yet to clone. The checks are otherwise the
// same: library first, then the call, then its status.
EngineResult<VelkorEngine> VelkorEngine::initialize(std::string_view dataDir, EngineLibrary& lib) {
    lib.check();
    VelkorCallStatus st{};
    VelkorEngineHandle h = lib.entries().initialize(lower(lib, dataDir), &st);
    // The handle is wrapped only after a status of 0, so a failed call never creates an object
    // whose destructor would free h.
    if (auto err = status_error(lib, st, true)) return std::unexpected(std::move(*err));
    return VelkorEngine(lib, h);
}

// Clearing the source's pointer_ leaves one owner; otherwise both destructors would free the same
// handle. The methods do not test for null, so a moved-from engine should only be destroyed or
// assigned to.
VelkorEngine::VelkorEngine(VelkorEngine&& other) noexcept
    : lib_(other.lib_), pointer_(other.pointer_) {
    other.pointer_ = nullptr;
}

VelkorEngine& VelkorEngine::operator=(VelkorEngine&& other) noexcept {
    // Without this test, moving an engine onto itself would free the handle it is meant to keep.
    if (this != &other) {
        this->~VelkorEngine();
        lib_ = other.lib_;
        pointer_ = other.pointer_;
        other.pointer_ = nullptr;
    }
    return *this;
}

VelkorEngine::~VelkorEngine() {
    // A moved-from engine has a null pointer_ and has nothing to free.
    if (pointer_ == nullptr || lib_ == nullptr) return;
    lib_->check();
    VelkorCallStatus st{};
    lib_->entries().free(pointer_, &st);
    // A destructor has no way to report an error, so a failed release ends the process.
    if (st.code != 0) fatal("the engine could not release its handle");
    pointer_ = nullptr;
}

// The returned handle is separate from pointer_, and this object does not track or free it; that
// falls to whoever receives it.
VelkorEngineHandle VelkorEngine::clonePointer() const {
    return clone_handle(*lib_, pointer_);
}

using E = EngineEntryPoints;

// This and the other methods are const because they leave lib_ and pointer_ alone. It says nothing
// about the state inside the engine, which a call may change.
EngineResult<std::string> VelkorEngine::audition(std::string_view a) const {
    return text_method(lib_, pointer_, &E::audition, a);
}
EngineResult<std::string> VelkorEngine::bindSamples(std::string_view a) const {
    return text_method(lib_, pointer_, &E::bind_samples, a);
}
EngineResult<std::string> VelkorEngine::bounceMaster(std::string_view a) const {
    return text_method(lib_, pointer_, &E::bounce_master, a);
}
EngineResult<std::string> VelkorEngine::command(std::string_view a) const {
    return text_method(lib_, pointer_, &E::command, a);
}
EngineResult<std::string> VelkorEngine::commit(std::string_view a) const {
    return text_method(lib_, pointer_, &E::commit, a);
}
EngineResult<std::string> VelkorEngine::commitExtend(std::string_view a) const {
    return text_method(lib_, pointer_, &E::commit_extend, a);
}
EngineResult<std::string> VelkorEngine::commitLayer(std::string_view a) const {
    return text_method(lib_, pointer_, &E::commit_layer, a);
}
EngineResult<void> VelkorEngine::copilotCancel(uint64_t turnId) const {
    return run_void(lib_, pointer_, true,
                    [&](const E& e, VelkorEngineHandle h, VelkorCallStatus& st) {
                        e.copilot_cancel(h, turnId, &st);
                    });
}
EngineResult<void> VelkorEngine::copilotClearHistory() const {
    return run_void(lib_, pointer_, true,
                    [&](const E& e, VelkorEngineHandle h, VelkorCallStatus& st) {
                        e.copilot_clear_history(h, &st);
                    });
}
EngineResult<std::string> VelkorEngine::copilotPoll(uint64_t turnId) const {
    return run_text(lib_, pointer_, true,
                    [&](const E& e, VelkorEngineHandle h, VelkorCallStatus& st) {
                        return e.copilot_poll(h, turnId, &st);
                    });
}
EngineResult<uint64_t> VelkorEngine::copilotSend(
    std::string_view text, std::string_view endpoint, std::string_view model,
    const std::optional<std::string>& apiKey,
    const std::optional<std::string>& systemPromptOverride) const {
    // A local copy of the pointer lets the lambda lower arguments through the same library that
    // run uses for the call.
    const EngineLibrary* lib = lib_;
    return run<uint64_t>(
        lib, pointer_, true,
        [&](const E& e, VelkorEngineHandle h, VelkorCallStatus& st) {
            // Each argument is lowered in its own statement to fix the order. Inside the call
            // expression, C++ would leave the order of evaluation open.
            VelkorByteBuffer t = lower(*lib, text);
            VelkorByteBuffer ep = lower(*lib, endpoint);
            VelkorByteBuffer m = lower(*lib, model);
            // An absent key and an empty one are sent differently, as a lone zero flag or as a
            // present text of length 0.
            VelkorByteBuffer k = lower_optional_string(*lib, apiKey);
            VelkorByteBuffer s = lower_optional_string(*lib, systemPromptOverride);
            return e.copilot_send(h, t, ep, m, k, s, &st);
        },
        [](uint64_t v) -> EngineResult<uint64_t> { return v; });
}
std::string VelkorEngine::copilotTools() const {
    // Dereferencing without a test is sound only because can_fail is false: status_error then
    // returns for status 0 alone and stops the process otherwise. Changing the flag means changing
    // the return type as well.
    return *noarg_text_method(lib_, pointer_, &E::copilot_tools, false);
}
EngineResult<std::string> VelkorEngine::discard(std::string_view a) const {
    return text_method(lib_, pointer_, &E::discard, a);
}
EngineResult<std::string> VelkorEngine::engineStats() const {
    return noarg_text_method(lib_, pointer_, &E::engine_stats, true);
}
EngineResult<std::string> VelkorEngine::extend(std::string_view a) const {
    return text_method(lib_, pointer_, &E::extend, a);
}
EngineResult<std::string> VelkorEngine::finalize(std::string_view a) const {
    return text_method(lib_, pointer_, &E::finalize, a);
}
EngineResult<std::string> VelkorEngine::layer(std::string_view a) const {
    return text_method(lib_, pointer_, &E::layer, a);
}
EngineResult<bool> VelkorEngine::liveRunning() const {
    return bool_method(lib_, pointer_, &E::live_running);
}
bool VelkorEngine::mcpRunning() const {
    // Calls run directly, since run_bool always allows errors. With can_fail false the result
    // holds a value whenever run returns.
    return *run<bool>(
        lib_, pointer_, false,
        [&](const E& e, VelkorEngineHandle h, VelkorCallStatus& st) {
            return e.mcp_running(h, &st);
        },
        [](int8_t b) -> EngineResult<bool> { return b != 0; });
}
EngineResult<std::string> VelkorEngine::mcpStart(uint16_t port, std::string_view pat,
                                                 bool enabled) const {
    const EngineLibrary* lib = lib_;
    return run_text(lib, pointer_, true,
                    [&](const E& e, VelkorEngineHandle h, VelkorCallStatus& st) {
                        // The flag crosses the boundary as 1 or 0, the counterpart of the non-zero
                        // test used for booleans coming back.
                        return e.mcp_start(h, port, lower(*lib, pat), enabled ? 1 : 0, &st);
                    });
}
// The result is discarded because it can only be success; a failure status has already stopped the
// process.
void VelkorEngine::mcpStop() const {
    (void)run_void(
        lib_, pointer_, false,
        [&](const E& e, VelkorEngineHandle h, VelkorCallStatus& st) { e.mcp_stop(h, &st); });
}
EngineResult<std::string> VelkorEngine::meters() const {
    return noarg_text_method(lib_, pointer_, &E::meters, true);
}
EngineResult<std::string> VelkorEngine::openInStudio(std::string_view a) const {
    return text_method(lib_, pointer_, &E::open_in_studio, a);
}
EngineResult<std::string> VelkorEngine::openRecovery() const {
    return noarg_text_method(lib_, pointer_, &E::open_recovery, true);
}
EngineResult<std::string> VelkorEngine::pollState() const {
    return noarg_text_method(lib_, pointer_, &E::poll_state, true);
}
EngineResult<bool> VelkorEngine::redo() const {
    return bool_method(lib_, pointer_, &E::redo);
}
EngineResult<std::string> VelkorEngine::revise(std::string_view a) const {
    return text_method(lib_, pointer_, &E::revise, a);
}
EngineResult<void> VelkorEngine::save() const {
    return run_void(
        lib_, pointer_, true,
        [&](const E& e, VelkorEngineHandle h, VelkorCallStatus& st) { e.save(h, &st); });
}
EngineResult<uint64_t> VelkorEngine::seq() const {
    return run<uint64_t>(
        lib_, pointer_, true,
        [&](const E& e, VelkorEngineHandle h, VelkorCallStatus& st) { return e.seq(h, &st); },
        [](uint64_t v) -> EngineResult<uint64_t> { return v; });
}
EngineResult<void> VelkorEngine::setAudibleOutput(bool audible) const {
    return run_void(lib_, pointer_, true,
                    [&](const E& e, VelkorEngineHandle h, VelkorCallStatus& st) {
                        e.set_audible_output(h, audible ? 1 : 0, &st);
                    });
}
EngineResult<std::string> VelkorEngine::snapshot(std::optional<uint64_t> sinceSeq) const {
    const EngineLibrary* lib = lib_;
    return run_text(lib, pointer_, true,
                    [&](const E& e, VelkorEngineHandle h, VelkorCallStatus& st) {
                        // No sinceSeq and a sinceSeq of 0 are different requests: the first is
                        // sent as one zero byte, the second as a flag of 1 and eight zero bytes.
                        return e.snapshot(h, lower_optional_u64(*lib, sinceSeq), &st);
                    });
}
EngineResult<std::string> VelkorEngine::startLive() const {
    return noarg_text_method(lib_, pointer_, &E::start_live, true);
}
EngineResult<bool> VelkorEngine::stopLive() const {
    return bool_method(lib_, pointer_, &E::stop_live);
}
EngineResult<std::string> VelkorEngine::tiles(std::string_view clipId, uint32_t zoom,
                                              uint64_t startBin, uint32_t maxBins) const {
    const EngineLibrary* lib = lib_;
    return run_text(lib, pointer_, true,
                    [&](const E& e, VelkorEngineHandle h, VelkorCallStatus& st) {
                        // Only the text needs a buffer; the three numbers are passed by value.
                        return e.tiles(h, lower(*lib, clipId), zoom, startBin, maxBins, &st);
                    });
}
EngineResult<std::string> VelkorEngine::tool(std::string_view name,
                                             std::string_view argsJson) const {
    const EngineLibrary* lib = lib_;
    return run_text(lib, pointer_, true,
                    [&](const E& e, VelkorEngineHandle h, VelkorCallStatus& st) {
                        VelkorByteBuffer n = lower(*lib, name);
                        VelkorByteBuffer a = lower(*lib, argsJson);
                        return e.tool(h, n, a, &st);
                    });
}
std::string VelkorEngine::toolsManifest() const {
    return *noarg_text_method(lib_, pointer_, &E::tools_manifest, false);
}
EngineResult<std::string> VelkorEngine::transport(std::string_view action,
                                                  std::optional<uint64_t> positionTicks) const {
    const EngineLibrary* lib = lib_;
    return run_text(lib, pointer_, true,
                    [&](const E& e, VelkorEngineHandle h, VelkorCallStatus& st) {
                        VelkorByteBuffer a = lower(*lib, action);
                        // As with snapshot, an absent position is sent as such and is not turned
                        // into position 0.
                        VelkorByteBuffer p = lower_optional_u64(*lib, positionTicks);
                        return e.transport(h, a, p, &st);
                    });
}
EngineResult<bool> VelkorEngine::undo() const {
    return bool_method(lib_, pointer_, &E::undo);
}

}  // namespace velkor::engine_client
