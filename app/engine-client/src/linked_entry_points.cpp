// The table over the engine library this program is linked with.
#include "velkor/engine_client/binding.hpp"

namespace velkor::engine_client {

namespace {

// Fills the table by naming the library's functions directly, so a symbol the library lacks stops
// the link rather than leaving a null pointer to be found at run time. Slots are assigned by name,
// which means the order of fields in the struct does not matter, except within the checksum array.
EngineEntryPoints linked_table() {
    // The braces zero every slot first. A field added to the struct but not assigned below
    // therefore stays null and still compiles, so a new entry point needs its own line here.
    EngineEntryPoints t{};
    t.contract_version = velkor_engine_contract_version;
    // These two slots belong to the buffers that cross the library boundary: one makes a buffer
    // from bytes, the other releases one.
    t.buffer_free = velkor_engine_buffer_free;
    t.buffer_from_bytes = velkor_engine_buffer_from_bytes;
    t.checksum_initialize = velkor_engine_checksum_constructor_velkorengine_initialize;
    // Position carries the meaning here, since the array is copied by index: audition is entry 0
    // and undo is entry 37. The names run alphabetically, as do the method slots assigned further
    // down. A new method in the middle shifts every later index, so whatever reads checksum_method
    // must use the same order. More than 38 initialisers fail to compile, but fewer would leave
    // null pointers at the end.
    uint16_t (*const sums[38])() = {
        velkor_engine_checksum_method_velkorengine_audition,
        velkor_engine_checksum_method_velkorengine_bind_samples,
        velkor_engine_checksum_method_velkorengine_bounce_master,
        velkor_engine_checksum_method_velkorengine_command,
        velkor_engine_checksum_method_velkorengine_commit,
        velkor_engine_checksum_method_velkorengine_commit_extend,
        velkor_engine_checksum_method_velkorengine_commit_layer,
        velkor_engine_checksum_method_velkorengine_copilot_cancel,
        velkor_engine_checksum_method_velkorengine_copilot_clear_history,
        velkor_engine_checksum_method_velkorengine_copilot_poll,
        velkor_engine_checksum_method_velkorengine_copilot_send,
        velkor_engine_checksum_method_velkorengine_copilot_tools,
        velkor_engine_checksum_method_velkorengine_discard,
        velkor_engine_checksum_method_velkorengine_engine_stats,
        velkor_engine_checksum_method_velkorengine_extend,
        velkor_engine_checksum_method_velkorengine_finalize,
        velkor_engine_checksum_method_velkorengine_layer,
        velkor_engine_checksum_method_velkorengine_live_running,
        velkor_engine_checksum_method_velkorengine_mcp_running,
        velkor_engine_checksum_method_velkorengine_mcp_start,
        velkor_engine_checksum_method_velkorengine_mcp_stop,
        velkor_engine_checksum_method_velkorengine_meters,
        velkor_engine_checksum_method_velkorengine_open_in_studio,
        velkor_engine_checksum_method_velkorengine_open_recovery,
        velkor_engine_checksum_method_velkorengine_poll_state,
        velkor_engine_checksum_method_velkorengine_redo,
        velkor_engine_checksum_method_velkorengine_revise,
        velkor_engine_checksum_method_velkorengine_save,
        velkor_engine_checksum_method_velkorengine_seq,
        velkor_engine_checksum_method_velkorengine_set_audible_output,
        velkor_engine_checksum_method_velkorengine_snapshot,
        velkor_engine_checksum_method_velkorengine_start_live,
        velkor_engine_checksum_method_velkorengine_stop_live,
        velkor_engine_checksum_method_velkorengine_tiles,
        velkor_engine_checksum_method_velkorengine_tool,
        velkor_engine_checksum_method_velkorengine_tools_manifest,
        velkor_engine_checksum_method_velkorengine_transport,
        velkor_engine_checksum_method_velkorengine_undo,
    };
    // The bound must match the size of sums and must not exceed that of checksum_method. All three
    // change together when a method is added or removed.
    for (int i = 0; i < 38; ++i)
        t.checksum_method[i] = sums[i];
    // The constructor and the clone and free functions act on the engine object as a whole; the
    // method slots follow them.
    t.initialize = velkor_engine_fn_constructor_velkorengine_initialize;
    t.clone = velkor_engine_fn_clone_velkorengine;
    t.free = velkor_engine_fn_free_velkorengine;
    // Each slot must receive the function of the same name. Methods with identical signatures
    // could be swapped here without any complaint from the compiler, so check both sides of the
    // line when editing.
    t.audition = velkor_engine_fn_method_velkorengine_audition;
    t.bind_samples = velkor_engine_fn_method_velkorengine_bind_samples;
    t.bounce_master = velkor_engine_fn_method_velkorengine_bounce_master;
    t.command = velkor_engine_fn_method_velkorengine_command;
    t.commit = velkor_engine_fn_method_velkorengine_commit;
    t.commit_extend = velkor_engine_fn_method_velkorengine_commit_extend;
    t.commit_layer = velkor_engine_fn_method_velkorengine_commit_layer;
    t.copilot_cancel = velkor_engine_fn_method_velkorengine_copilot_cancel;
    t.copilot_clear_history = velkor_engine_fn_method_velkorengine_copilot_clear_history;
    t.copilot_poll = velkor_engine_fn_method_velkorengine_copilot_poll;
    t.copilot_send = velkor_engine_fn_method_velkorengine_copilot_send;
    t.copilot_tools = velkor_engine_fn_method_velkorengine_copilot_tools;
    t.discard = velkor_engine_fn_method_velkorengine_discard;
    t.engine_stats = velkor_engine_fn_method_velkorengine_engine_stats;
    t.extend = velkor_engine_fn_method_velkorengine_extend;
    t.finalize = velkor_engine_fn_method_velkorengine_finalize;
    t.layer = velkor_engine_fn_method_velkorengine_layer;
    t.live_running = velkor_engine_fn_method_velkorengine_live_running;
    t.mcp_running = velkor_engine_fn_method_velkorengine_mcp_running;
    t.mcp_start = velkor_engine_fn_method_velkorengine_mcp_start;
    t.mcp_stop = velkor_engine_fn_method_velkorengine_mcp_stop;
    t.meters = velkor_engine_fn_method_velkorengine_meters;
    t.open_in_studio = velkor_engine_fn_method_velkorengine_open_in_studio;
    t.open_recovery = velkor_engine_fn_method_velkorengine_open_recovery;
    t.poll_state = velkor_engine_fn_method_velkorengine_poll_state;
    t.redo = velkor_engine_fn_method_velkorengine_redo;
    t.revise = velkor_engine_fn_method_velkorengine_revise;
    t.save = velkor_engine_fn_method_velkorengine_save;
    t.seq = velkor_engine_fn_method_velkorengine_seq;
    t.set_audible_output = velkor_engine_fn_method_velkorengine_set_audible_output;
    t.snapshot = velkor_engine_fn_method_velkorengine_snapshot;
    t.start_live = velkor_engine_fn_method_velkorengine_start_live;
    t.stop_live = velkor_engine_fn_method_velkorengine_stop_live;
    t.tiles = velkor_engine_fn_method_velkorengine_tiles;
    t.tool = velkor_engine_fn_method_velkorengine_tool;
    t.tools_manifest = velkor_engine_fn_method_velkorengine_tools_manifest;
    t.transport = velkor_engine_fn_method_velkorengine_transport;
    t.undo = velkor_engine_fn_method_velkorengine_undo;
    return t;
}

}  // namespace

// Gives access to the one library object built over the linked table. EngineClient::create takes
// an EngineLibrary by reference, so this can be passed to it directly.
EngineLibrary& EngineLibrary::linked() {
    // Built on the first call and only once, even if several threads arrive together. Later calls
    // return the same object, which lasts until the program's static objects are destroyed.
    static EngineLibrary lib(linked_table());
    return lib;
}

}  // namespace velkor::engine_client
