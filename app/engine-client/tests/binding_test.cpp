// The engine boundary byte by byte: what the binding lowers, how it reads
// statuses and error buffers, and where it stops the process.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "test_support.hpp"
#include "velkor/engine_client/binding.hpp"

namespace velkor::engine_client {
namespace {

using testing::TempDir;
using Bytes = std::vector<uint8_t>;

// The unaltered entry table. The replacements below call through it, so they reach the engine even
// when the table under test points back at them.
const EngineEntryPoints& binding_real() {
    return EngineLibrary::linked().entries();
}

// What crossed, recorded by wrapped table entries.
std::vector<Bytes> g_lowered;
// Copies the bytes before passing them on, since the view is only borrowed for the call.
VelkorByteBuffer record_from_bytes(VelkorByteView v, VelkorCallStatus* st) {
    g_lowered.emplace_back(v.data, v.data + v.length);
    return binding_real().buffer_from_bytes(v, st);
}

// A scripted answer of `undo`, after the real engine has taken its reference.
int8_t g_undo_code = 0;
// Left empty, it means the status carries no error buffer at all, which differs from a buffer
// holding an error.
Bytes g_undo_error;
int8_t g_undo_result = 0;
// Buffers are made by the real engine's allocator entry, not by the recording one, so the scripted
// error does not show up in `g_lowered`.
int8_t scripted_undo(VelkorEngineHandle h, VelkorCallStatus* st) {
    VelkorCallStatus inner{};
    binding_real().free(h, &inner);  // the call consumes its clone
    st->code = g_undo_code;
    if (!g_undo_error.empty()) {
        VelkorCallStatus make{};
        st->error = binding_real().buffer_from_bytes(
            VelkorByteView{static_cast<int32_t>(g_undo_error.size()), g_undo_error.data()}, &make);
    }
    return g_undo_result;
}

// Reports success by leaving the status untouched, yet returns a buffer without data. The handle
// is still released, as for any call.
VelkorByteBuffer null_meters(VelkorEngineHandle h, VelkorCallStatus*) {
    VelkorCallStatus inner{};
    binding_real().free(h, &inner);
    return VelkorByteBuffer{0, 0, nullptr};
}

uint32_t contract_28() {
    return 28;
}
// The sum is off by one. The cast wraps 65535 to 0, which still differs from the expected value.
uint16_t wrong_sum() {
    return static_cast<uint16_t>(kExpectedMethodChecksums[29] + 1);
}

// The entries are plain functions without captures, so their script lives in globals. Building a
// Scripted resets that script, which keeps one test's answers out of the next; set the globals
// after it, not before.
struct Scripted {
    EngineEntryPoints table = binding_real();
    Scripted() {
        g_lowered.clear();
        g_undo_code = 0;
        g_undo_error.clear();
        g_undo_result = 0;
        table.buffer_from_bytes = record_from_bytes;
        table.undo = scripted_undo;
        table.meters = null_meters;
    }
};

Bytes binding_bytes(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// Member order matters: the table must exist before the library copies it, and the library before
// the engine starts on it. Destruction goes the other way, so the engine ends before its directory
// does.
class BindingTest : public ::testing::Test {
  protected:
    TempDir dir;
    Scripted scripted;
    EngineLibrary lib{scripted.table};
    VelkorEngine engine = *VelkorEngine::initialize(dir.package(), lib);
};

TEST_F(BindingTest, LowersArgumentsAsTheBoundaryExpects) {
    // Drops whatever the fixture's own initialize lowered, so that the indices below start at 0.
    g_lowered.clear();
    ASSERT_TRUE(engine.snapshot(std::nullopt));
    ASSERT_TRUE(engine.snapshot(5));
    ASSERT_EQ(g_lowered.size(), 2u);
    // An absent optional is the single byte 0. A present one is the byte 1 followed by the value,
    // here 5 as eight bytes with the highest first.
    EXPECT_EQ(g_lowered[0], (Bytes{0}));
    EXPECT_EQ(g_lowered[1], (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 5}));

    g_lowered.clear();
    (void)engine.copilotSend("hi", "http://127.0.0.1:9/v1", "m", std::nullopt, std::nullopt);
    (void)engine.copilotSend("hi", "http://127.0.0.1:9/v1", "m", std::string("abc"), std::nullopt);
    // Two calls with five arguments each: entries 0 to 4 belong to the first, 5 to 9 to the
    // second. The two optionals come last, at 3 and 4, then at 8 and 9.
    ASSERT_EQ(g_lowered.size(), 10u);
    EXPECT_EQ(g_lowered[0], binding_bytes("hi"));
    EXPECT_EQ(g_lowered[3], (Bytes{0}));
    EXPECT_EQ(g_lowered[4], (Bytes{0}));
    // Text inside an optional needs its own length, here 3 in four bytes. Text passed directly,
    // like "hi" above, crosses as bare characters because the buffer already knows its length.
    EXPECT_EQ(g_lowered[8], (Bytes{1, 0, 0, 0, 3, 'a', 'b', 'c'}));
    EXPECT_EQ(g_lowered[9], (Bytes{0}));

    g_lowered.clear();
    auto r = engine.command("");
    ASSERT_EQ(g_lowered.size(), 1u);
    EXPECT_TRUE(g_lowered[0].empty());
    ASSERT_FALSE(r);  // an empty envelope is not JSON
    ASSERT_NE(r.error().ffi(), nullptr);
    EXPECT_EQ(r.error().ffi()->kind, FfiErrorKind::InvalidArgument);
}

TEST_F(BindingTest, ANullResultBufferLiftsAsEmptyText) {
    auto r = engine.meters();
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, "");
}

TEST(FfiErrorBytes, LiftsEveryCaseAndRefusesMalformedBuffers) {
    // Case number 3, then code and message, each with a four-byte length in front: 4 + 5 + 5 = 14
    // bytes.
    const Bytes command{0, 0, 0, 3, 0, 0, 0, 1, 'x', 0, 0, 0, 1, 'y'};
    auto ok = lift_ffi_error(
        std::string_view(reinterpret_cast<const char*>(command.data()), command.size()));
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, (FfiError{FfiErrorKind::Command, "x", "y"}));

    struct Case {
        Bytes bytes;
        BindingInternalErrorKind kind;
    };
    Bytes trailing = command;
    trailing.push_back(0);
    // In order: one byte left over after a complete error; case numbers 0 and 10, just outside the
    // known range; a message that promises 9 bytes with 2 left; a Command that ends before its
    // message; and a buffer too short for the case number.
    const Case cases[] = {
        {trailing, BindingInternalErrorKind::incompleteData},
        {{0, 0, 0, 0, 0, 0, 0, 0}, BindingInternalErrorKind::unexpectedEnumCase},
        {{0, 0, 0, 10, 0, 0, 0, 0}, BindingInternalErrorKind::unexpectedEnumCase},
        {{0, 0, 0, 2, 0, 0, 0, 9, 'a', 'b'}, BindingInternalErrorKind::bufferOverflow},
        {{0, 0, 0, 3, 0, 0, 0, 1, 'x'}, BindingInternalErrorKind::bufferOverflow},
        {{0, 0}, BindingInternalErrorKind::bufferOverflow},
    };
    for (const auto& c : cases) {
        auto r = lift_ffi_error(
            std::string_view(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size()));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, c.kind);
    }
    // The length is given explicitly because the text starts with zero bytes: 4 for the case, 4
    // for the length, 2 for "ok". Only Command carries a code, so here it stays empty.
    auto io = lift_ffi_error(std::string_view("\0\0\0\4\0\0\0\2ok", 10));
    ASSERT_TRUE(io);
    EXPECT_EQ(*io, (FfiError{FfiErrorKind::Io, "", "ok"}));
}

TEST_F(BindingTest, StatusCodesBecomeResultsOrErrors) {
    struct Case {
        int8_t code;
        Bytes error;
        int8_t result;
        std::optional<bool> value;
        std::string description;
    };
    // Any nonzero result byte reads as true, hence the 2. Code 1 expects an encoded error, and a
    // malformed one is reported as a decoding failure instead. Code 2 takes the buffer as plain
    // text, with a fixed sentence when it is empty. An unknown code such as 7 is an error too.
    const Case cases[] = {
        {0, {}, 2, true, ""},
        {0, {}, 0, false, ""},
        {1,
         {0, 0, 0, 3, 0, 0, 0, 1, 'x', 0, 0, 0, 1, 'y'},
         0,
         std::nullopt,
         "VelkorMusicStudio.FfiError.Command(code: \"x\", message: \"y\")"},
        {1,
         {0, 0, 0, 3, 0, 0, 0, 1, 'x', 0, 0, 0, 1, 'y', 7},
         0,
         std::nullopt,
         "The buffer still has data after lifting its containing value"},
        {2, {}, 0, std::nullopt, "The engine panicked without a message"},
        {2, binding_bytes("boom"), 0, std::nullopt, "boom"},
        {7, {}, 0, std::nullopt, "Unexpected call status code"},
    };
    for (const auto& c : cases) {
        g_undo_code = c.code;
        g_undo_error = c.error;
        g_undo_result = c.result;
        auto r = engine.undo();
        if (c.value) {
            ASSERT_TRUE(r) << int(c.code);
            EXPECT_EQ(*r, *c.value);
        } else {
            ASSERT_FALSE(r) << int(c.code);
            EXPECT_EQ(r.error().description(), c.description);
        }
    }
}

// Scripted leaves the `command` entry alone, so this refusal comes from the real engine. The exact
// wording is not pinned down, only that the code and message are filled and that userMessage shows
// the message without the code.
TEST_F(BindingTest, EngineRefusalsArriveUnchanged) {
    auto r = engine.command(R"({"name":"track.mute","params":{"trackId":"nope","muted":true}})");
    ASSERT_FALSE(r);
    const FfiError* e = r.error().ffi();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, FfiErrorKind::Command);
    EXPECT_FALSE(e->code.empty());
    EXPECT_FALSE(e->message.empty());
    EXPECT_EQ(r.error().userMessage(), e->message);
}

// Quote, backslash and newline are written as two characters each, so the description stays on one
// line. Cases other than Command leave out the code field.
TEST(FfiErrorText, DebugRenderingEscapes) {
    EXPECT_EQ((FfiError{FfiErrorKind::Command, "x", "a\"b\\c\n"}).description(),
              "VelkorMusicStudio.FfiError.Command(code: \"x\", message: \"a\\\"b\\\\c\\n\")");
    EXPECT_EQ((FfiError{FfiErrorKind::Unsupported, "", "no"}).description(),
              "VelkorMusicStudio.FfiError.Unsupported(message: \"no\")");
}

using BindingDeathTest = BindingTest;

TEST(BindingDeath, ContractVersionMismatchStopsAtTheFirstCall) {
    // The threadsafe style starts the test binary afresh for the child, instead of continuing in a
    // bare fork of a process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            EngineEntryPoints t = binding_real();
            t.contract_version = contract_28;
            EngineLibrary lib(t);
            TempDir dir;
            (void)VelkorEngine::initialize(dir.package(), lib);
        },
        "contract version mismatch: try cleaning and rebuilding your project");
}

// The contract version is left correct, so the process can only stop with this message if the
// single changed entry is noticed.
TEST(BindingDeath, OneChangedChecksumStopsAtTheFirstCall) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            EngineEntryPoints t = binding_real();
            t.checksum_method[29] = wrong_sum;
            EngineLibrary lib(t);
            TempDir dir;
            (void)VelkorEngine::initialize(dir.package(), lib);
        },
        "API checksum mismatch: try cleaning and rebuilding your project");
}

// The code is set after Scripted is built, because its constructor puts it back to 0.
TEST(BindingDeath, CancellationStatusStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Scripted s;
            EngineLibrary lib(s.table);
            TempDir dir;
            auto engine = VelkorEngine::initialize(dir.package(), lib);
            g_undo_code = 3;
            (void)engine->undo();
        },
        "Cancellation not supported yet");
}

// A call that is inside the engine while its binding object goes away.
std::mutex g_m;
// Signals both flags below; each is read and written under `g_m`.
std::condition_variable g_cv;
bool g_entered = false;
bool g_released = false;
// Parks the call inside the engine boundary until the test lets go, at most 60 seconds. The real
// `seq` then runs on the handle after the binding object has been destroyed, which works only if
// the call holds a reference of its own.
uint64_t held_seq(VelkorEngineHandle h, VelkorCallStatus* st) {
    std::unique_lock lock(g_m);
    g_entered = true;
    g_cv.notify_all();
    g_cv.wait_for(lock, std::chrono::seconds(60), [] { return g_released; });
    lock.unlock();
    return binding_real().seq(h, st);
}

TEST(BindingRelease, ReleaseDuringAnotherThreadsCallIsClean) {
    EngineEntryPoints t = binding_real();
    t.seq = held_seq;
    EngineLibrary lib(t);
    TempDir dir;
    auto engine =
        std::make_unique<VelkorEngine>(std::move(*VelkorEngine::initialize(dir.package(), lib)));
    // Starts as an error, so the success check at the end cannot pass unless the thread stored a
    // real answer.
    EngineResult<uint64_t> result = std::unexpected(EngineCallError{});
    std::thread caller([&, e = engine.get()] { result = e->seq(); });
    {
        std::unique_lock lock(g_m);
        // The object may be destroyed only once the call is known to be inside the entry; earlier,
        // the thread could still be about to use the object.
        ASSERT_TRUE(g_cv.wait_for(lock, std::chrono::seconds(60), [] { return g_entered; }));
    }
    engine.reset();  // the last reference of the binding object goes
    {
        std::lock_guard lock(g_m);
        g_released = true;
    }
    g_cv.notify_all();
    // Joining also makes the thread's write to `result` visible here.
    caller.join();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 0u);
}

}  // namespace
}  // namespace velkor::engine_client
