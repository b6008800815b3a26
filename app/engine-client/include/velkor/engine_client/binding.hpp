#pragma once
// The interface half's side of the engine library: the 83 exported entry points
// as one table, the engine's error values, and `VelkorEngine`, the engine object
// as plain synchronous calls.

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "velkor/agent_surface/facade/ffi.hpp"

namespace velkor::engine_client {

// Every entry point of the engine library, in one place, so the interface
// check, tests and benchmarks see exactly what crosses.
struct EngineEntryPoints {
    uint32_t (*contract_version)();
    void (*buffer_free)(VelkorByteBuffer, VelkorCallStatus*);
    VelkorByteBuffer (*buffer_from_bytes)(VelkorByteView, VelkorCallStatus*);

    uint16_t (*checksum_initialize)();
    // The 38 method checksums in method-table order (alphabetical).
    uint16_t (*checksum_method[38])();

    VelkorEngineHandle (*initialize)(VelkorByteBuffer, VelkorCallStatus*);
    VelkorEngineHandle (*clone)(VelkorEngineHandle, VelkorCallStatus*);
    void (*free)(VelkorEngineHandle, VelkorCallStatus*);

    using StrFn = VelkorByteBuffer (*)(VelkorEngineHandle, VelkorByteBuffer, VelkorCallStatus*);
    using NoArgStrFn = VelkorByteBuffer (*)(VelkorEngineHandle, VelkorCallStatus*);
    using BoolFn = int8_t (*)(VelkorEngineHandle, VelkorCallStatus*);
    using VoidFn = void (*)(VelkorEngineHandle, VelkorCallStatus*);

    StrFn audition;
    StrFn bind_samples;
    StrFn bounce_master;
    StrFn command;
    StrFn commit;
    StrFn commit_extend;
    StrFn commit_layer;
    void (*copilot_cancel)(VelkorEngineHandle, uint64_t, VelkorCallStatus*);
    VoidFn copilot_clear_history;
    VelkorByteBuffer (*copilot_poll)(VelkorEngineHandle, uint64_t, VelkorCallStatus*);
    uint64_t (*copilot_send)(VelkorEngineHandle, VelkorByteBuffer, VelkorByteBuffer,
                             VelkorByteBuffer, VelkorByteBuffer, VelkorByteBuffer,
                             VelkorCallStatus*);
    NoArgStrFn copilot_tools;
    StrFn discard;
    NoArgStrFn engine_stats;
    StrFn extend;
    StrFn finalize;
    StrFn layer;
    BoolFn live_running;
    BoolFn mcp_running;
    VelkorByteBuffer (*mcp_start)(VelkorEngineHandle, uint16_t, VelkorByteBuffer, int8_t,
                                  VelkorCallStatus*);
    VoidFn mcp_stop;
    NoArgStrFn meters;
    StrFn open_in_studio;
    NoArgStrFn open_recovery;
    NoArgStrFn poll_state;
    BoolFn redo;
    StrFn revise;
    VoidFn save;
    uint64_t (*seq)(VelkorEngineHandle, VelkorCallStatus*);
    void (*set_audible_output)(VelkorEngineHandle, int8_t, VelkorCallStatus*);
    StrFn snapshot;
    NoArgStrFn start_live;
    BoolFn stop_live;
    VelkorByteBuffer (*tiles)(VelkorEngineHandle, VelkorByteBuffer, uint32_t, uint64_t, uint32_t,
                              VelkorCallStatus*);
    VelkorByteBuffer (*tool)(VelkorEngineHandle, VelkorByteBuffer, VelkorByteBuffer,
                             VelkorCallStatus*);
    NoArgStrFn tools_manifest;
    VelkorByteBuffer (*transport)(VelkorEngineHandle, VelkorByteBuffer, VelkorByteBuffer,
                                  VelkorCallStatus*);
    BoolFn undo;
};

// The checksums this binding was built against, in the table's order.
extern const uint16_t kExpectedMethodChecksums[38];
extern const uint16_t kExpectedConstructorChecksum;
extern const uint32_t kExpectedContractVersion;

// One engine library: its entry points and the interface check, run once.
class EngineLibrary {
  public:
    explicit EngineLibrary(const EngineEntryPoints& entries) : entries_(entries) {}
    EngineLibrary(const EngineLibrary&) = delete;
    EngineLibrary& operator=(const EngineLibrary&) = delete;

    // Stops the process when the library's interface differs from this binding's.
    void check() const;
    const EngineEntryPoints& entries() const { return entries_; }

    // The library this program is linked with.
    static EngineLibrary& linked();

  private:
    EngineEntryPoints entries_;
    mutable std::once_flag once_;
    mutable int verdict_ = 0;  // 0 match, 1 contract, 2 checksum
};

// The engine's own error.
enum class FfiErrorKind {
    NotInitialized = 1,
    InvalidArgument,
    Command,
    Io,
    Audio,
    Gen,
    RateLimited,
    ConfirmationRequired,
    Unsupported
};

struct FfiError {
    FfiErrorKind kind = FfiErrorKind::InvalidArgument;
    std::string code;  // Command only
    std::string message;

    bool operator==(const FfiError&) const = default;
    std::string description() const;
};

enum class BindingInternalErrorKind {
    enginePanic,
    bufferOverflow,
    incompleteData,
    unexpectedEnumCase,
    unexpectedCallStatusCode,
    unexpectedCallError
};

struct BindingInternalError {
    BindingInternalErrorKind kind = BindingInternalErrorKind::enginePanic;
    std::string panicMessage;  // enginePanic with a message from the engine

    bool operator==(const BindingInternalError&) const = default;
    std::string description() const;
};

// A parameter map that the JSON writer refused; the engine was not called.
struct JsonWriteError {
    std::string what;
    bool operator==(const JsonWriteError&) const = default;
    std::string description() const { return what; }
};

struct EngineCallError {
    std::variant<FfiError, BindingInternalError, JsonWriteError> error;

    bool operator==(const EngineCallError&) const = default;
    const FfiError* ffi() const { return std::get_if<FfiError>(&error); }
    const BindingInternalError* internal() const {
        return std::get_if<BindingInternalError>(&error);
    }
    // One line for the user: an engine error's message, else the description.
    std::string userMessage() const;
    std::string description() const;
};

template <class T>
using EngineResult = std::expected<T, EngineCallError>;

// Reads the error buffer of a status 1 (exposed for the byte-level tests).
std::expected<FfiError, BindingInternalError> lift_ffi_error(std::string_view bytes);

// The engine object. One reference to it per instance; every call clones it,
// so the engine stays alive for the call even when this object goes meanwhile.
class VelkorEngine {
  public:
    struct NoPointer {};

    static EngineResult<VelkorEngine> initialize(std::string_view dataDir,
                                                 EngineLibrary& lib = EngineLibrary::linked());
    VelkorEngine(EngineLibrary& lib, VelkorEngineHandle handle) : lib_(&lib), pointer_(handle) {}
    explicit VelkorEngine(NoPointer) {}
    VelkorEngine(VelkorEngine&& other) noexcept;
    VelkorEngine& operator=(VelkorEngine&& other) noexcept;
    VelkorEngine(const VelkorEngine&) = delete;
    VelkorEngine& operator=(const VelkorEngine&) = delete;
    ~VelkorEngine();

    VelkorEngineHandle pointer() const { return pointer_; }
    VelkorEngineHandle clonePointer() const;

    EngineResult<std::string> audition(std::string_view argsJson) const;
    EngineResult<std::string> bindSamples(std::string_view argsJson) const;
    EngineResult<std::string> bounceMaster(std::string_view outputPath) const;
    EngineResult<std::string> command(std::string_view envelopeJson) const;
    EngineResult<std::string> commit(std::string_view argsJson) const;
    EngineResult<std::string> commitExtend(std::string_view argsJson) const;
    EngineResult<std::string> commitLayer(std::string_view argsJson) const;
    EngineResult<void> copilotCancel(uint64_t turnId) const;
    EngineResult<void> copilotClearHistory() const;
    EngineResult<std::string> copilotPoll(uint64_t turnId) const;
    EngineResult<uint64_t> copilotSend(
        std::string_view text, std::string_view endpoint, std::string_view model,
        const std::optional<std::string>& apiKey,
        const std::optional<std::string>& systemPromptOverride) const;
    std::string copilotTools() const;
    EngineResult<std::string> discard(std::string_view argsJson) const;
    EngineResult<std::string> engineStats() const;
    EngineResult<std::string> extend(std::string_view argsJson) const;
    EngineResult<std::string> finalize(std::string_view argsJson) const;
    EngineResult<std::string> layer(std::string_view argsJson) const;
    EngineResult<bool> liveRunning() const;
    bool mcpRunning() const;
    EngineResult<std::string> mcpStart(uint16_t port, std::string_view pat, bool enabled) const;
    void mcpStop() const;
    EngineResult<std::string> meters() const;
    EngineResult<std::string> openInStudio(std::string_view argsJson) const;
    EngineResult<std::string> openRecovery() const;
    EngineResult<bool> redo() const;
    EngineResult<std::string> revise(std::string_view argsJson) const;
    EngineResult<void> save() const;
    EngineResult<uint64_t> seq() const;
    EngineResult<void> setAudibleOutput(bool audible) const;
    EngineResult<std::string> snapshot(std::optional<uint64_t> sinceSeq) const;
    // Everything of the snapshot but the project, with "projectKey", which
    // changes exactly when the snapshot's project member would.
    EngineResult<std::string> pollState() const;
    EngineResult<std::string> startLive() const;
    EngineResult<bool> stopLive() const;
    // The engine takes a 32-bit bin count.
    EngineResult<std::string> tiles(std::string_view clipId, uint32_t zoom, uint64_t startBin,
                                    uint32_t maxBins) const;
    EngineResult<std::string> tool(std::string_view name, std::string_view argsJson) const;
    std::string toolsManifest() const;
    EngineResult<std::string> transport(std::string_view action,
                                        std::optional<uint64_t> positionTicks) const;
    EngineResult<bool> undo() const;

  private:
    EngineLibrary* lib_ = nullptr;
    VelkorEngineHandle pointer_ = nullptr;
};

}  // namespace velkor::engine_client
