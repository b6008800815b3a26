/*
 * Declares the C calls by which a host program loads, drives and releases the engine. A host can
 * first compare the contract version and the checksums, which need neither an engine nor a status,
 * and then call the constructor for a handle. From there each call follows one path: copy the
 * arguments into engine buffers, clone the handle, pass both with a zeroed status, read the
 * status, and only then use and free the result. Buffers and handle references are the only things
 * whose ownership crosses the boundary; plain numbers travel by value. C++ code also gets three
 * helpers that look behind a handle or make one.
 */
#ifndef VELKOR_AGENT_SURFACE_FFI_HPP
#define VELKOR_AGENT_SURFACE_FFI_HPP
/* The engine's exported call interface, plain C so that programs in any
 * language can load the engine library. Every symbol starts with
 * "velkor_engine_".
 *
 * Ownership: every buffer with a non-zero capacity is allocated and released
 * by the engine library. Buffers passed as arguments become the engine's,
 * whether the call succeeds or not; buffers returned, or placed in a call
 * status, belong to the caller, who hands them back to
 * velkor_engine_buffer_free. Handles are reference counted: clone before
 * every method call, the call consumes the clone's reference.
 *
 * Status codes: 0 success; 1 the method failed and `error` holds the engine
 * error (a 4-byte big-endian tag 1..9, then the case's strings, each a 4-byte
 * big-endian length and UTF-8 bytes); 2 an argument could not be converted or
 * the engine failed unexpectedly, `error` holding a UTF-8 message. The
 * caller zeroes the status before each call; it is written only on failure.
 *
 * Serialised values: text is its UTF-8 bytes; an optional value is a tag byte
 * (0 absent, 1 present) followed by the value; numbers inside a buffer are
 * big-endian; text inside a buffer is a 4-byte big-endian length and bytes.
 */

#include <stdint.h>

#if defined(__cplusplus)
extern "C" {
#endif

#if defined(_WIN32)
// A Windows DLL offers only the symbols marked for export or listed in a definition file. A
// function declared here without this macro could link inside the library and still not be found
// by a program that looks it up by name.
#define VELKOR_FFI_EXPORT __declspec(dllexport)
#else
// Keeps the symbol visible even when the library is built with hidden visibility as the compiler
// default.
#define VELKOR_FFI_EXPORT __attribute__((visibility("default")))
#endif

// A binding built against this header can compare this number with what
// velkor_engine_contract_version reports from the library it has loaded. Do that before any call
// that passes a struct, since a differing layout would be misread without an error.
#define VELKOR_ENGINE_CONTRACT_VERSION 29u

// Passed and returned by value, so field order and widths are part of the binary interface: with
// 64-bit pointers the struct takes 24 bytes, with data at offset 16. Copying the struct copies
// only the pointer, so two copies name the same memory and only one of them may be given away or
// freed.
typedef struct VelkorByteBuffer {
    // Decides ownership: non-zero means the engine allocated data. A caller must not put a
    // capacity on memory from its own allocator, because the engine would release it with a
    // different one. Use velkor_engine_buffer_from_bytes instead.
    uint64_t capacity;
    // The number of bytes to read. Text has no terminating zero byte, so C string functions must
    // not be used on data.
    uint64_t length;
    uint8_t* data;
} VelkorByteBuffer;

// Borrowed memory: there is no capacity field and data is const, so nothing here is handed over.
// The signed 32-bit length limits one view to 2147483647 bytes. With 64-bit pointers, four padding
// bytes follow length and data sits at offset 8, which a binding in another language has to
// reproduce.
typedef struct VelkorByteView {
    int32_t length;
    const uint8_t* data;
} VelkorByteView;

// One status serves one call. Because success leaves it untouched, a code left from an earlier
// failure would make a later successful call look failed. With 64-bit pointers, error starts at
// offset 8, after seven padding bytes.
typedef struct VelkorCallStatus {
    // Read this before the return value: a plain 0 from a method that returns a number or a flag
    // does not by itself tell success from failure.
    int8_t code;
    // How to read the bytes depends on code. For code 1, a NotInitialized error with the message
    // "no" is 00 00 00 01, then 00 00 00 02, then 6E 6F. A Command error has two strings after its
    // tag, the code and then the message. For code 2 the bytes are the message alone, with no tag
    // or length in front.
    VelkorByteBuffer error;
} VelkorCallStatus;

// Left incomplete on purpose of the interface: callers can hold and pass the pointer but cannot
// read, copy or allocate the object behind it.
typedef struct VelkorEngineObject VelkorEngineObject;
typedef VelkorEngineObject* VelkorEngineHandle;

VELKOR_FFI_EXPORT uint32_t velkor_engine_contract_version(void);
// The buffer comes by value, so the caller's own variable still holds the old pointer afterwards.
// Clear or drop it, and never free a buffer that was already passed as an argument to another
// call.
VELKOR_FFI_EXPORT void velkor_engine_buffer_free(VelkorByteBuffer buffer, VelkorCallStatus* status);
// The way to turn the caller's own memory into an argument. The caller owns the result until it
// passes it to a call, which then consumes it; a buffer that ends up not being passed must go to
// velkor_engine_buffer_free.
VELKOR_FFI_EXPORT VelkorByteBuffer velkor_engine_buffer_from_bytes(VelkorByteView bytes,
                                                                   VelkorCallStatus* status);

// Checksums: one per constructor and method, over its name and signature.
#define VELKOR_ENGINE_CHECKSUM_CONSTRUCTOR_INITIALIZE 12506u
// Each number must fit the uint16_t that the checksum functions return, so at most 65535; the
// largest here is 62355.
#define VELKOR_ENGINE_CHECKSUM_METHOD_AUDITION 8456u
#define VELKOR_ENGINE_CHECKSUM_METHOD_BIND_SAMPLES 10619u
#define VELKOR_ENGINE_CHECKSUM_METHOD_BOUNCE_MASTER 56920u
#define VELKOR_ENGINE_CHECKSUM_METHOD_COMMAND 28307u
#define VELKOR_ENGINE_CHECKSUM_METHOD_COMMIT 23772u
#define VELKOR_ENGINE_CHECKSUM_METHOD_COMMIT_EXTEND 62355u
#define VELKOR_ENGINE_CHECKSUM_METHOD_COMMIT_LAYER 22137u
#define VELKOR_ENGINE_CHECKSUM_METHOD_COPILOT_CANCEL 39089u
#define VELKOR_ENGINE_CHECKSUM_METHOD_COPILOT_CLEAR_HISTORY 20050u
#define VELKOR_ENGINE_CHECKSUM_METHOD_COPILOT_POLL 12671u
#define VELKOR_ENGINE_CHECKSUM_METHOD_COPILOT_SEND 18716u
#define VELKOR_ENGINE_CHECKSUM_METHOD_COPILOT_TOOLS 60195u
#define VELKOR_ENGINE_CHECKSUM_METHOD_DISCARD 35719u
#define VELKOR_ENGINE_CHECKSUM_METHOD_ENGINE_STATS 21407u
#define VELKOR_ENGINE_CHECKSUM_METHOD_EXTEND 43924u
#define VELKOR_ENGINE_CHECKSUM_METHOD_FINALIZE 57668u
#define VELKOR_ENGINE_CHECKSUM_METHOD_LAYER 29507u
#define VELKOR_ENGINE_CHECKSUM_METHOD_LIVE_RUNNING 9178u
#define VELKOR_ENGINE_CHECKSUM_METHOD_MCP_RUNNING 36056u
#define VELKOR_ENGINE_CHECKSUM_METHOD_MCP_START 40951u
#define VELKOR_ENGINE_CHECKSUM_METHOD_MCP_STOP 53100u
#define VELKOR_ENGINE_CHECKSUM_METHOD_METERS 60989u
#define VELKOR_ENGINE_CHECKSUM_METHOD_OPEN_IN_STUDIO 19113u
#define VELKOR_ENGINE_CHECKSUM_METHOD_OPEN_RECOVERY 33348u
#define VELKOR_ENGINE_CHECKSUM_METHOD_POLL_STATE 47213u
#define VELKOR_ENGINE_CHECKSUM_METHOD_REDO 53033u
#define VELKOR_ENGINE_CHECKSUM_METHOD_REVISE 31069u
#define VELKOR_ENGINE_CHECKSUM_METHOD_SAVE 43309u
#define VELKOR_ENGINE_CHECKSUM_METHOD_SEQ 40403u
#define VELKOR_ENGINE_CHECKSUM_METHOD_SET_AUDIBLE_OUTPUT 52102u
#define VELKOR_ENGINE_CHECKSUM_METHOD_SNAPSHOT 26189u
#define VELKOR_ENGINE_CHECKSUM_METHOD_START_LIVE 29128u
#define VELKOR_ENGINE_CHECKSUM_METHOD_STOP_LIVE 35791u
#define VELKOR_ENGINE_CHECKSUM_METHOD_TILES 41772u
#define VELKOR_ENGINE_CHECKSUM_METHOD_TOOL 34417u
#define VELKOR_ENGINE_CHECKSUM_METHOD_TOOLS_MANIFEST 37504u
#define VELKOR_ENGINE_CHECKSUM_METHOD_TRANSPORT 29393u
#define VELKOR_ENGINE_CHECKSUM_METHOD_UNDO 21255u

// The checksum functions take no handle and no status, so a binding can call them right after
// loading, before any engine exists. The clone, free and buffer functions have no checksum and
// rest on the contract version alone.
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_constructor_velkorengine_initialize(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_audition(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_bind_samples(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_bounce_master(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_command(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_commit(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_commit_extend(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_commit_layer(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_copilot_cancel(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_copilot_clear_history(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_copilot_poll(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_copilot_send(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_copilot_tools(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_discard(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_engine_stats(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_extend(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_finalize(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_layer(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_live_running(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_mcp_running(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_mcp_start(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_mcp_stop(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_meters(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_open_in_studio(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_open_recovery(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_poll_state(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_redo(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_revise(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_save(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_seq(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_set_audible_output(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_snapshot(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_start_live(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_stop_live(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_tiles(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_tool(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_tools_manifest(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_transport(void);
VELKOR_FFI_EXPORT uint16_t velkor_engine_checksum_method_velkorengine_undo(void);

// The returned handle carries one reference that belongs to the caller and ends with
// velkor_engine_fn_free_velkorengine. Use it only if the status code is still 0.
VELKOR_FFI_EXPORT VelkorEngineHandle velkor_engine_fn_constructor_velkorengine_initialize(
    VelkorByteBuffer data_dir, VelkorCallStatus* status);
// Adds the reference that the next method call will use up. Starting at a count of 1, a clone
// makes it 2 and the method brings it back to 1, leaving the caller's handle usable. Passing the
// original without cloning would take the count to 0, and the next use would touch a released
// engine.
VELKOR_FFI_EXPORT VelkorEngineHandle velkor_engine_fn_clone_velkorengine(VelkorEngineHandle handle,
                                                                         VelkorCallStatus* status);
// Gives up one reference the caller still holds. Clones passed to a method are already spent and
// must not be freed here as well.
VELKOR_FFI_EXPORT void velkor_engine_fn_free_velkorengine(VelkorEngineHandle handle,
                                                          VelkorCallStatus* status);

// The methods share one shape: the handle first, the status last, the arguments between them.
VELKOR_FFI_EXPORT VelkorByteBuffer velkor_engine_fn_method_velkorengine_audition(
    VelkorEngineHandle handle, VelkorByteBuffer args_json, VelkorCallStatus* status);
VELKOR_FFI_EXPORT VelkorByteBuffer velkor_engine_fn_method_velkorengine_bind_samples(
    VelkorEngineHandle handle, VelkorByteBuffer args_json, VelkorCallStatus* status);
// The path is bare text, unlike the args_json parameters, so it takes no JSON quotes or escapes.
VELKOR_FFI_EXPORT VelkorByteBuffer velkor_engine_fn_method_velkorengine_bounce_master(
    VelkorEngineHandle handle, VelkorByteBuffer output_path, VelkorCallStatus* status);
VELKOR_FFI_EXPORT VelkorByteBuffer velkor_engine_fn_method_velkorengine_command(
    VelkorEngineHandle handle, VelkorByteBuffer envelope_json, VelkorCallStatus* status);
VELKOR_FFI_EXPORT VelkorByteBuffer velkor_engine_fn_method_velkorengine_commit(
    VelkorEngineHandle handle, VelkorByteBuffer args_json, VelkorCallStatus* status);
VELKOR_FFI_EXPORT VelkorByteBuffer velkor_engine_fn_method_velkorengine_commit_extend(
    VelkorEngineHandle handle, VelkorByteBuffer args_json, VelkorCallStatus* status);
VELKOR_FFI_EXPORT VelkorByteBuffer velkor_engine_fn_method_velkorengine_commit_layer(
    VelkorEngineHandle handle, VelkorByteBuffer args_json, VelkorCallStatus* status);
// Nothing is returned, so the status is the only sign of failure. The turn_id here and in
// copilot_poll has the same type as the number copilot_send returns.
VELKOR_FFI_EXPORT void velkor_engine_fn_method_velkorengine_copilot_cancel(
    VelkorEngineHandle handle, uint64_t turn_id, VelkorCallStatus* status);
VELKOR_FFI_EXPORT void velkor_engine_fn_method_velkorengine_copilot_clear_history(
    VelkorEngineHandle handle, VelkorCallStatus* status);
VELKOR_FFI_EXPORT VelkorByteBuffer velkor_engine_fn_method_velkorengine_copilot_poll(
    VelkorEngineHandle handle, uint64_t turn_id, VelkorCallStatus* status);
// All five texts have the same type, so the compiler cannot notice two of them swapped, such as
// model and api_key. All five are consumed even when the call fails, so a retry needs five new
// buffers.
VELKOR_FFI_EXPORT uint64_t velkor_engine_fn_method_velkorengine_copilot_send(
    VelkorEngineHandle handle, VelkorByteBuffer text, VelkorByteBuffer endpoint,
    VelkorByteBuffer model, VelkorByteBuffer api_key, VelkorByteBuffer system_prompt_override,
    VelkorCallStatus* status);
VELKOR_FFI_EXPORT VelkorByteBuffer velkor_engine_fn_method_velkorengine_copilot_tools(
    VelkorEngineHandle handle, VelkorCallStatus* status);
VELKOR_FFI_EXPORT VelkorByteBuffer velkor_engine_fn_method_velkorengine_discard(
    VelkorEngineHandle handle, VelkorByteBuffer args_json, VelkorCallStatus* status);
VELKOR_FFI_EXPORT VelkorByteBuffer velkor_engine_fn_method_velkorengine_engine_stats(
    VelkorEngineHandle handle, VelkorCallStatus* status);
VELKOR_FFI_EXPORT VelkorByteBuffer velkor_engine_fn_method_velkorengine_extend(
    VelkorEngineHandle handle, VelkorByteBuffer args_json, VelkorCallStatus* status);
VELKOR_FFI_EXPORT VelkorByteBuffer velkor_engine_fn_method_velkorengine_finalize(
    VelkorEngineHandle handle, VelkorByteBuffer args_json, VelkorCallStatus* status);
VELKOR_FFI_EXPORT VelkorByteBuffer velkor_engine_fn_method_velkorengine_layer(
    VelkorEngineHandle handle, VelkorByteBuffer args_json, VelkorCallStatus* status);
// The flag comes back as one byte rather than a C++ bool, which keeps its size the same for
// callers in every language.
VELKOR_FFI_EXPORT int8_t velkor_engine_fn_method_velkorengine_live_running(
    VelkorEngineHandle handle, VelkorCallStatus* status);
VELKOR_FFI_EXPORT int8_t velkor_engine_fn_method_velkorengine_mcp_running(VelkorEngineHandle handle,
                                                                          VelkorCallStatus* status);
// port and enabled are ordinary arguments in the machine's own byte order; the big-endian rule
// covers only numbers inside a buffer.
VELKOR_FFI_EXPORT VelkorByteBuffer velkor_engine_fn_method_velkorengine_mcp_start(
    VelkorEngineHandle handle, uint16_t port, VelkorByteBuffer pat, int8_t enabled,
    VelkorCallStatus* status);
VELKOR_FFI_EXPORT void velkor_engine_fn_method_velkorengine_mcp_stop(VelkorEngineHandle handle,
                                                                     VelkorCallStatus* status);
VELKOR_FFI_EXPORT VelkorByteBuffer
velkor_engine_fn_method_velkorengine_meters(VelkorEngineHandle handle, VelkorCallStatus* status);
VELKOR_FFI_EXPORT VelkorByteBuffer velkor_engine_fn_method_velkorengine_open_in_studio(
    VelkorEngineHandle handle, VelkorByteBuffer args_json, VelkorCallStatus* status);
VELKOR_FFI_EXPORT VelkorByteBuffer velkor_engine_fn_method_velkorengine_open_recovery(
    VelkorEngineHandle handle, VelkorCallStatus* status);
// Each successful call gives the caller a new buffer to free, so a polling loop that skips this
// grows in memory with every round.
VELKOR_FFI_EXPORT VelkorByteBuffer velkor_engine_fn_method_velkorengine_poll_state(
    VelkorEngineHandle handle, VelkorCallStatus* status);
// A result of 0 with status code 0 is an answer, not an error; only the status reports failure.
VELKOR_FFI_EXPORT int8_t velkor_engine_fn_method_velkorengine_redo(VelkorEngineHandle handle,
                                                                   VelkorCallStatus* status);
VELKOR_FFI_EXPORT VelkorByteBuffer velkor_engine_fn_method_velkorengine_revise(
    VelkorEngineHandle handle, VelkorByteBuffer args_json, VelkorCallStatus* status);
VELKOR_FFI_EXPORT void velkor_engine_fn_method_velkorengine_save(VelkorEngineHandle handle,
                                                                 VelkorCallStatus* status);
VELKOR_FFI_EXPORT uint64_t velkor_engine_fn_method_velkorengine_seq(VelkorEngineHandle handle,
                                                                    VelkorCallStatus* status);
VELKOR_FFI_EXPORT void velkor_engine_fn_method_velkorengine_set_audible_output(
    VelkorEngineHandle handle, int8_t audible, VelkorCallStatus* status);
// since_seq travels in a buffer, not as a plain integer, so that it can be absent. Absent is the
// single byte 00, not an empty buffer. A present 64-bit value of 5 is nine bytes: 01, seven times
// 00, then 05.
VELKOR_FFI_EXPORT VelkorByteBuffer velkor_engine_fn_method_velkorengine_snapshot(
    VelkorEngineHandle handle, VelkorByteBuffer since_seq, VelkorCallStatus* status);
VELKOR_FFI_EXPORT VelkorByteBuffer velkor_engine_fn_method_velkorengine_start_live(
    VelkorEngineHandle handle, VelkorCallStatus* status);
VELKOR_FFI_EXPORT int8_t velkor_engine_fn_method_velkorengine_stop_live(VelkorEngineHandle handle,
                                                                        VelkorCallStatus* status);
// start_bin is 64 bits wide between two 32-bit values. A binding in another language must declare
// exactly these widths in this order, since no compiler compares it with this header.
VELKOR_FFI_EXPORT VelkorByteBuffer velkor_engine_fn_method_velkorengine_tiles(
    VelkorEngineHandle handle, VelkorByteBuffer clip_id, uint32_t zoom, uint64_t start_bin,
    uint32_t max_bins, VelkorCallStatus* status);
// The tool registry matches names byte for byte, so name must carry no quotes, padding or final
// zero byte. By the registry's naming rule, "export.master" becomes "studio_export_master". Tools
// that ask for confirmation need "confirm": true inside args_json.
VELKOR_FFI_EXPORT VelkorByteBuffer
velkor_engine_fn_method_velkorengine_tool(VelkorEngineHandle handle, VelkorByteBuffer name,
                                          VelkorByteBuffer args_json, VelkorCallStatus* status);
VELKOR_FFI_EXPORT VelkorByteBuffer velkor_engine_fn_method_velkorengine_tools_manifest(
    VelkorEngineHandle handle, VelkorCallStatus* status);
// position_ticks is a buffer for the same reason as since_seq in snapshot, while action is bare
// text.
VELKOR_FFI_EXPORT VelkorByteBuffer velkor_engine_fn_method_velkorengine_transport(
    VelkorEngineHandle handle, VelkorByteBuffer action, VelkorByteBuffer position_ticks,
    VelkorCallStatus* status);
VELKOR_FFI_EXPORT int8_t velkor_engine_fn_method_velkorengine_undo(VelkorEngineHandle handle,
                                                                   VelkorCallStatus* status);

#if defined(__cplusplus)
} /* extern "C" */

#include <cstdint>
#include <memory>

namespace velkor::agent_surface {
// A forward declaration is enough for the pointers below, but code that passes a unique_ptr to
// ffi_handle_for needs the full class, because destroying the pointer does. This part stands after
// the extern "C" block has closed because <memory> holds templates, which cannot have C linkage.
class VelkorEngine;
// The reference count and the engine object behind a live handle (for
// tests; not exported from the shared library).
std::uint64_t ffi_ref_count(VelkorEngineHandle handle) noexcept;
// The raw pointer holds no reference of its own, so keep the handle alive for as long as the
// pointer is in use.
VelkorEngine* ffi_engine(VelkorEngineHandle handle) noexcept;
// A handle with one reference over an engine made elsewhere (tests with
// their own engine services).
VelkorEngineHandle ffi_handle_for(std::unique_ptr<VelkorEngine> engine);
}  // namespace velkor::agent_surface
#endif

#endif /* VELKOR_AGENT_SURFACE_FFI_HPP */
