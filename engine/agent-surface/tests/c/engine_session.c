/* Drives one session through the engine's shared library from plain C:
 * handshake, create, command, snapshot, undo, free. Exits non-zero on the
 * first thing that is not as expected. */

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "velkor/agent_surface/facade/ffi.hpp"

/* CHECK adds to this and carries on, so one run can report several failures; main turns a non-zero
   count into exit code 1 at the end. */
static int failures = 0;

/* The do/while (0) wrapper makes the macro a single statement, so it can stand as the unbraced
   body of an if, as the error tag check near the end of main uses it. */
#define CHECK(cond)                                                                  \
    do {                                                                             \
        if (!(cond)) {                                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                              \
        }                                                                            \
    } while (0)

/* A zeroed status has code 0 and an empty error buffer, so what a check reads afterwards was not
   left over from an earlier call. */
static VelkorCallStatus fresh_status(void) {
    VelkorCallStatus s;
    memset(&s, 0, sizeof s);
    return s;
}

/* A buffer of the engine's allocation holding `len` bytes. */
static VelkorByteBuffer engine_bytes(const void* bytes, int32_t len) {
    VelkorCallStatus st = fresh_status();
    VelkorByteView view = {len, (const uint8_t*)bytes};
    VelkorByteBuffer b = velkor_engine_buffer_from_bytes(view, &st);
    CHECK(st.code == 0);
    return b;
}

/* The length leaves out the terminating zero: text crosses the boundary as counted bytes. */
static VelkorByteBuffer text(const char* s) {
    return engine_bytes(s, (int32_t)strlen(s));
}

/* Compares a returned text buffer with `prefix` and frees it. */
static int take_text_has(VelkorByteBuffer b, const char* needle) {
    /* The reply is counted, not terminated, so it is copied with one spare byte for the zero that
       strstr needs. An empty reply may carry a null pointer, hence the test before memcpy. */
    char* copy = malloc(b.length + 1);
    if (b.length) memcpy(copy, b.data, b.length);
    copy[b.length] = 0;
    /* The needle may sit anywhere in the reply, so the order of the JSON members does not matter. */
    int found = strstr(copy, needle) != NULL;
    if (!found) fprintf(stderr, "reply %s lacks %s\n", copy, needle);
    free(copy);
    VelkorCallStatus st = fresh_status();
    /* The engine allocated the buffer, so the engine must release it. The caller may pass each
       reply here once and must not touch it afterwards. */
    velkor_engine_buffer_free(b, &st);
    CHECK(st.code == 0);
    return found;
}

/* Prints and releases the error of a failed call and does nothing after a success. It does not
   count a failure itself; the CHECK before it does. Call it before st is reset, or the error
   buffer is lost. */
static void drop_status(VelkorCallStatus* st) {
    if (st->code != 0) {
        fprintf(stderr, "call failed with code %d (%.*s)\n", st->code, (int)st->error.length,
                st->error.data ? (const char*)st->error.data : "");
        VelkorCallStatus s2 = fresh_status();
        velkor_engine_buffer_free(st->error, &s2);
    }
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s PACKAGE_DIR\n", argv[0]);
        return 2;
    }
    char cmd[4096];
    snprintf(cmd, sizeof cmd, "rm -rf '%s'", argv[1]);
    if (system(cmd) != 0) return 2;

    /* Handshake. */
    CHECK(velkor_engine_contract_version() == 29u);
    /* The library's checksums are compared with constants from the header this program was
       compiled with, so a mismatch between the two is reported before a method is called. */
    CHECK(velkor_engine_checksum_constructor_velkorengine_initialize() ==
          VELKOR_ENGINE_CHECKSUM_CONSTRUCTOR_INITIALIZE);
    CHECK(velkor_engine_checksum_method_velkorengine_command() ==
          VELKOR_ENGINE_CHECKSUM_METHOD_COMMAND);
    CHECK(velkor_engine_checksum_method_velkorengine_snapshot() ==
          VELKOR_ENGINE_CHECKSUM_METHOD_SNAPSHOT);
    CHECK(velkor_engine_checksum_method_velkorengine_undo() == VELKOR_ENGINE_CHECKSUM_METHOD_UNDO);

    VelkorCallStatus st = fresh_status();
    VelkorEngineHandle engine =
        velkor_engine_fn_constructor_velkorengine_initialize(text(argv[1]), &st);
    CHECK(st.code == 0 && engine != NULL);
    drop_status(&st);
    /* Other failures are counted and passed over, but without a handle there is nothing left to
       exercise. */
    if (!engine) return 1;

    /* command: the call consumes the clone's reference. */
    st = fresh_status();
    VelkorEngineHandle h = velkor_engine_fn_clone_velkorengine(engine, &st);
    VelkorByteBuffer reply = velkor_engine_fn_method_velkorengine_command(
        h, text("{\"name\":\"track.add\",\"params\":{\"trackId\":\"t1\",\"name\":\"Bass\"}}"), &st);
    CHECK(st.code == 0);
    drop_status(&st);
    CHECK(take_text_has(reply, "\"ok\":true"));

    /* seq: one entry. */
    st = fresh_status();
    /* Each method gets its own clone so that the original handle lasts until the free at the end.
       Clone and method can share one status, because the argument is evaluated before the method
       starts. */
    uint64_t seq = velkor_engine_fn_method_velkorengine_seq(
        velkor_engine_fn_clone_velkorengine(engine, &st), &st);
    /* The count is 1 after a single track.add, so creating the session adds nothing to it. */
    CHECK(st.code == 0 && seq == 1);
    drop_status(&st);

    /* snapshot with no sinceSeq (tag byte 0) shows the track. */
    st = fresh_status();
    uint8_t absent = 0;
    reply = velkor_engine_fn_method_velkorengine_snapshot(
        velkor_engine_fn_clone_velkorengine(engine, &st), engine_bytes(&absent, 1), &st);
    CHECK(st.code == 0);
    drop_status(&st);
    CHECK(take_text_has(reply, "\"Bass\""));

    /* snapshot since the current seq: unchanged. */
    uint8_t since[9] = {1, 0, 0, 0, 0, 0, 0, 0, 1};
    st = fresh_status();
    /* The nine bytes are tag 1 for a present value and then the seq, most significant byte first:
       seven zeros and a 1 make 1, the seq read above. */
    reply = velkor_engine_fn_method_velkorengine_snapshot(
        velkor_engine_fn_clone_velkorengine(engine, &st), engine_bytes(since, 9), &st);
    CHECK(st.code == 0);
    drop_status(&st);
    CHECK(take_text_has(reply, "\"unchanged\":true"));

    /* A bad optional: code 2 with the argument named. */
    uint8_t short_opt = 1;
    st = fresh_status();
    /* Tag 1 promises a value, but the buffer ends right after it, so the argument cannot be read. */
    reply = velkor_engine_fn_method_velkorengine_snapshot(
        velkor_engine_fn_clone_velkorengine(engine, &st), engine_bytes(&short_opt, 1), &st);
    CHECK(st.code == 2 && reply.data == NULL && reply.length == 0);
    /* 33 is the length of the expected opening; the reason that may follow it is left open. */
    CHECK(st.error.length > 0 &&
          strncmp((const char*)st.error.data, "Failed to convert arg 'since_seq'", 33) == 0);
    {
        /* The error is expected, so it is released directly instead of through drop_status, which
           would print it as a failure. */
        VelkorCallStatus s2 = fresh_status();
        velkor_engine_buffer_free(st.error, &s2);
    }

    /* undo takes the track away again. */
    st = fresh_status();
    int8_t undone = velkor_engine_fn_method_velkorengine_undo(
        velkor_engine_fn_clone_velkorengine(engine, &st), &st);
    CHECK(st.code == 0 && undone == 1);
    drop_status(&st);

    st = fresh_status();
    /* Asking without a seq again forces a full snapshot, which must show an empty track list and
       not just lack the name. */
    reply = velkor_engine_fn_method_velkorengine_snapshot(
        velkor_engine_fn_clone_velkorengine(engine, &st), engine_bytes(&absent, 1), &st);
    CHECK(st.code == 0);
    drop_status(&st);
    CHECK(take_text_has(reply, "\"tracks\":[]"));

    /* A refused command: code 1 with a Command error (tag 3). */
    st = fresh_status();
    reply = velkor_engine_fn_method_velkorengine_command(
        velkor_engine_fn_clone_velkorengine(engine, &st),
        text("{\"name\":\"track.remove\",\"params\":{\"trackId\":\"nope\"}}"), &st);
    /* The length is tested first because the next line reads the fourth byte. The tag's low byte
       stands last there, so tag 3 shows up in data[3]. */
    CHECK(st.code == 1 && st.error.length >= 4);
    if (st.code == 1 && st.error.length >= 4) CHECK(st.error.data[3] == 3);
    {
        VelkorCallStatus s2 = fresh_status();
        velkor_engine_buffer_free(st.error, &s2);
    }

    st = fresh_status();
    /* The clones were used up by their calls, so this gives back the one handle main still holds. */
    velkor_engine_fn_free_velkorengine(engine, &st);
    CHECK(st.code == 0);

    if (failures) fprintf(stderr, "%d check(s) failed\n", failures);
    return failures ? 1 : 0;
}
