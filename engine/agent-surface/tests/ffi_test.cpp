/*
 * Exercises the C boundary of the engine: how errors are lowered to bytes, how arguments are
 * lifted from buffers, how handles are counted and how faults are reported. A typical test copies
 * its arguments into engine-owned buffers, passes them with a cloned handle to an exported
 * function, then reads the reply or the error out of the call status. Exported calls consume both
 * the handle reference and the argument buffers, so a test releases only what comes back to it.
 * Status code 0 means success, 1 an engine error lowered as a tag with strings, and 2 a refused
 * argument or an exception, carried as plain text. The fixture owns one base reference to an
 * engine in its own temporary directory, and several tests check that the count returns to 1.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "velkor/agent_surface/facade/engine.hpp"
#include "velkor/agent_surface/facade/ffi.hpp"
#include "velkor/agent_surface/facade/ffi_error.hpp"
#include "velkor/agent_surface/host/ulid.hpp"
#include "velkor/testing/endpoint_double.hpp"

namespace velkor::agent_surface {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------------------
// Lowering of the boundary error

// Reads a lowered error back: the tag and its strings.
std::pair<std::int32_t, std::vector<std::string>> lift_error(const std::uint8_t* p, std::size_t n) {
    // Integers cross the boundary big-endian, so the bytes 0, 0, 0, 13 read as 13. The bytes are
    // combined as unsigned values and cast to signed only at the end.
    auto i32 = [&](std::size_t at) {
        return static_cast<std::int32_t>(std::uint32_t(p[at]) << 24 |
                                         std::uint32_t(p[at + 1]) << 16 |
                                         std::uint32_t(p[at + 2]) << 8 | std::uint32_t(p[at + 3]));
    };
    // The checks here are EXPECT because gtest's ASSERT macros need a function returning void. A
    // failure is recorded but does not stop the reads that follow.
    EXPECT_GE(n, 4u);
    const auto tag = i32(0);
    std::vector<std::string> strings;
    std::size_t at = 4;
    // After the tag come strings until the bytes run out, each a four-byte length and then its
    // text. No string count is stored, so the end of the buffer is what ends the list.
    while (at < n) {
        const auto len = static_cast<std::size_t>(i32(at));
        at += 4;
        EXPECT_LE(at + len, n);
        strings.emplace_back(reinterpret_cast<const char*>(p + at), len);
        at += len;
    }
    // The last string must finish exactly at the end, so stray bytes after it count as a failure.
    EXPECT_EQ(at, n);
    // The strings are copies, so the result stays usable after the caller releases the buffer it
    // was read from.
    return {tag, strings};
}

TEST(FfiError, LowersTagThenStrings) {
    const timeline_core::CommandError unknown(timeline_core::CommandErrorKind::UnknownTrack, "t9");
    const auto lowered = lower_ffi_error(FfiError(StudioError(unknown)));
    // Tag 3, then the length of "unknown_track", which is 13 bytes.
    Bytes expected = {0, 0, 0, 3, 0, 0, 0, 13};
    for (char c : std::string_view("unknown_track"))
        expected.push_back(c);
    const std::string msg = "unknown track: t9";
    // The length is written as three zero bytes and one low byte, which works only while the
    // message is shorter than 256 bytes. Here it is 17.
    expected.insert(expected.end(), {0, 0, 0, static_cast<std::uint8_t>(msg.size())});
    for (char c : msg)
        expected.push_back(c);
    EXPECT_EQ(lowered, expected);

    // An empty message still gets its length word, so the result is eight bytes: the tag 9 and a
    // zero length.
    EXPECT_EQ(lower_ffi_error(FfiError(StudioError::unsupported(""))),
              (Bytes{0, 0, 0, 9, 0, 0, 0, 0}));
    auto [tag, strings] = [&] {
        auto b = lower_ffi_error(FfiError(StudioError::unsupported("engine lock poisoned")));
        return lift_error(b.data(), b.size());
    }();
    EXPECT_EQ(tag, 9);
    EXPECT_EQ(strings, std::vector<std::string>{"engine lock poisoned"});
}

// Pins the numbering 1 to 9 and the code string of each error kind, then sends each one through
// lowering and lifting. A binding picks its error case by the tag, so renumbering would turn one
// error into another on the far side.
TEST(FfiError, EveryCaseKeepsItsTagCodeAndMessage) {
    struct Case {
        StudioError error;
        std::int32_t tag;
        std::string_view code;
    } cases[] = {
        {StudioError::not_initialized("m"), 1, "not_initialized"},
        {StudioError::invalid_argument("m"), 2, "invalid_argument"},
        {StudioError::command("unknown_clip", "m"), 3, "unknown_clip"},
        {StudioError::io("m"), 4, "io_error"},
        {StudioError::audio("m"), 5, "audio_error"},
        {StudioError::gen("m"), 6, "gen_error"},
        {StudioError::rate_limited("m"), 7, "rate_limited"},
        {StudioError::confirmation_required("m"), 8, "confirmation_required"},
        {StudioError::unsupported("m"), 9, "unsupported"},
    };
    for (const auto& c : cases) {
        const FfiError e(c.error);
        EXPECT_EQ(e.tag(), c.tag);
        EXPECT_EQ(e.code(), c.code);
        EXPECT_EQ(e.message(), "m");
        EXPECT_EQ(e.text(), c.error.text());
        const auto b = lower_ffi_error(e);
        const auto [tag, strings] = lift_error(b.data(), b.size());
        EXPECT_EQ(tag, c.tag);
        // Only tag 3 carries its code as a string of its own, placed before the message, because
        // that one tag covers many command codes. For the other tags the tag alone implies the
        // code. The message is last in both shapes, hence the check on back().
        EXPECT_EQ(strings.size(), c.tag == 3 ? 2u : 1u);
        EXPECT_EQ(strings.back(), "m");
    }
    EXPECT_EQ(FfiError(StudioError::confirmation_required("say yes")).text(),
              "[confirmation_required] say yes");
    // The code of a command error comes from its kind, and this one is spelled
    // "unknown_autopoint", with no underscore between "auto" and "point".
    const timeline_core::CommandError ap(timeline_core::CommandErrorKind::UnknownAutoPoint, "p1");
    EXPECT_EQ(FfiError(StudioError(ap)).code(), "unknown_autopoint");
}

// The offset reported is where the bad sequence starts, not the byte at which decoding gave up. In
// "x\xE2\x28\xA1" the wrong byte is at 2, but the answer is 1, where the three-byte form begins.
// An empty result means the text is well formed.
TEST(Utf8Check, AcceptsWellFormedAndFindsTheFirstBadByte) {
    struct Case {
        std::string_view bytes;
        std::optional<std::size_t> bad;
    } cases[] = {
        {"", std::nullopt},
        {"plain", std::nullopt},
        {"\xC3\xA9t\xC3\xA9", std::nullopt},  // été
        {"\xF0\x9F\x8E\xB5", std::nullopt},   // U+1F3B5
        {"ab\xFF", 2},                        // never valid
        {"a\xC3", 1},                         // truncated
        {"\xC0\xAF", 0},                      // overlong
        {"\xED\xA0\x80", 0},                  // surrogate
        {"\xF4\x90\x80\x80", 0},              // above U+10FFFF
        {"ok\xE2\x82", 2},                    // truncated three-byte form
        {"x\xE2\x28\xA1", 1},                 // bad continuation
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8_error_offset(c.bytes), c.bad) << c.bytes;
}

// ---------------------------------------------------------------------------
// The exported functions

VelkorCallStatus zero_status() {
    // Tests take a fresh status for each call they check. Once an error has been taken, its old
    // status still holds the pointer to the released buffer, so it must not be read or taken
    // again.
    return VelkorCallStatus{0, {0, 0, nullptr}};
}

// Copies the bytes into a buffer allocated by the engine, so a temporary string may be passed in.
// The exported function that receives the buffer releases it, also when it refuses the call, so
// tests never free these themselves.
VelkorByteBuffer engine_buffer(std::string_view bytes) {
    auto st = zero_status();
    auto b = velkor_engine_buffer_from_bytes(
        VelkorByteView{static_cast<std::int32_t>(bytes.size()),
                       reinterpret_cast<const std::uint8_t*>(bytes.data())},
        &st);
    EXPECT_EQ(st.code, 0);
    return b;
}
// For encoded arguments, where zero bytes matter: the length is passed explicitly, so nothing is
// cut at the first zero. Bytes{0} is one zero byte, the encoding of an absent optional, and
// differs from an empty buffer.
VelkorByteBuffer engine_buffer(const Bytes& bytes) {
    return engine_buffer(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Takes a returned buffer back as text and releases it.
std::string take(VelkorByteBuffer b) {
    // An empty reply may have a null pointer, which must not be handed to the string constructor,
    // so an empty literal stands in for it.
    std::string s(b.data ? reinterpret_cast<const char*>(b.data) : "", b.length);
    auto st = zero_status();
    velkor_engine_buffer_free(b, &st);
    EXPECT_EQ(st.code, 0);
    return s;
}

// Holds one reference to a live engine for the length of a test. Calls are made on clone(), since
// a call uses up the reference it is given; passing handle_ itself would leave TearDown freeing a
// dead handle.
class FfiCall : public ::testing::Test {
  protected:
    void SetUp() override {
        // A new ULID in the name keeps tests that run in parallel, or after a crashed run, out of
        // each other's directories.
        dir_ = fs::temp_directory_path() / ("velkor-ffi-" + new_ulid());
        auto st = zero_status();
        ::testing::internal::CaptureStderr();  // the MIDI pump's note
        handle_ = velkor_engine_fn_constructor_velkorengine_initialize(
            engine_buffer((dir_ / "p.vstudio").string()), &st);
        ::testing::internal::GetCapturedStderr();
        ASSERT_EQ(st.code, 0);
        ASSERT_NE(handle_, nullptr);
    }
    void TearDown() override {
        // A test that gives away the base reference sets handle_ to null, and then there is
        // nothing left to free.
        if (handle_) {
            auto st = zero_status();
            velkor_engine_fn_free_velkorengine(handle_, &st);
            EXPECT_EQ(st.code, 0);
        }
        // The overload taking an error code does not throw, so a failed cleanup cannot fail the
        // test. The engine is freed first, before its project directory goes away.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Adds one reference and returns a handle for the next exported call to consume.
    VelkorEngineHandle clone() {
        auto st = zero_status();
        auto h = velkor_engine_fn_clone_velkorengine(handle_, &st);
        EXPECT_EQ(st.code, 0);
        return h;
    }
    // Reaches the engine object directly, past the boundary, so a test can check state without
    // going through the functions it is testing. The reference count stays as it was.
    VelkorEngine& engine() { return *ffi_engine(handle_); }

    // Takes the status's error: its code and its bytes.
    static std::pair<int, std::string> outcome(VelkorCallStatus& st) {
        // Call this once per status, because it releases the error buffer. With code 0 the error
        // is left alone and the text is empty.
        const int code = st.code;
        return {code, code == 0 ? std::string() : take(st.error)};
    }

    fs::path dir_;
    VelkorEngineHandle handle_ = nullptr;
};

TEST(FfiHandshake, ContractVersionAndChecksums) {
    EXPECT_EQ(velkor_engine_contract_version(), 29u);
    const std::uint16_t sums[] = {
        velkor_engine_checksum_constructor_velkorengine_initialize(),
        velkor_engine_checksum_method_velkorengine_audition(),
        velkor_engine_checksum_method_velkorengine_bind_samples(),
        velkor_engine_checksum_method_velkorengine_bounce_master(),
        velkor_engine_checksum_method_velkorengine_command(),
        velkor_engine_checksum_method_velkorengine_commit(),
        velkor_engine_checksum_method_velkorengine_commit_extend(),
        velkor_engine_checksum_method_velkorengine_commit_layer(),
        velkor_engine_checksum_method_velkorengine_copilot_cancel(),
        velkor_engine_checksum_method_velkorengine_copilot_clear_history(),
        velkor_engine_checksum_method_velkorengine_copilot_poll(),
        velkor_engine_checksum_method_velkorengine_copilot_send(),
        velkor_engine_checksum_method_velkorengine_copilot_tools(),
        velkor_engine_checksum_method_velkorengine_discard(),
        velkor_engine_checksum_method_velkorengine_engine_stats(),
        velkor_engine_checksum_method_velkorengine_extend(),
        velkor_engine_checksum_method_velkorengine_finalize(),
        velkor_engine_checksum_method_velkorengine_layer(),
        velkor_engine_checksum_method_velkorengine_live_running(),
        velkor_engine_checksum_method_velkorengine_mcp_running(),
        velkor_engine_checksum_method_velkorengine_mcp_start(),
        velkor_engine_checksum_method_velkorengine_mcp_stop(),
        velkor_engine_checksum_method_velkorengine_meters(),
        velkor_engine_checksum_method_velkorengine_open_in_studio(),
        velkor_engine_checksum_method_velkorengine_open_recovery(),
        velkor_engine_checksum_method_velkorengine_poll_state(),
        velkor_engine_checksum_method_velkorengine_redo(),
        velkor_engine_checksum_method_velkorengine_revise(),
        velkor_engine_checksum_method_velkorengine_save(),
        velkor_engine_checksum_method_velkorengine_seq(),
        velkor_engine_checksum_method_velkorengine_set_audible_output(),
        velkor_engine_checksum_method_velkorengine_snapshot(),
        velkor_engine_checksum_method_velkorengine_start_live(),
        velkor_engine_checksum_method_velkorengine_stop_live(),
        velkor_engine_checksum_method_velkorengine_tiles(),
        velkor_engine_checksum_method_velkorengine_tool(),
        velkor_engine_checksum_method_velkorengine_tools_manifest(),
        velkor_engine_checksum_method_velkorengine_transport(),
        velkor_engine_checksum_method_velkorengine_undo(),
    };
    EXPECT_EQ(std::size(sums), 39u);
    // A set drops duplicates, so a size equal to the number of entries proves that all the
    // checksums differ from one another.
    EXPECT_EQ(std::set<std::uint16_t>(std::begin(sums), std::end(sums)).size(), 39u)
        << "a binding built for one method must not pass another's check";
    // These indexes depend on the order of the list above: initialize is at 0 and command at 4. An
    // entry inserted before command shifts the second one.
    EXPECT_EQ(sums[4], VELKOR_ENGINE_CHECKSUM_METHOD_COMMAND);
    EXPECT_EQ(sums[0], VELKOR_ENGINE_CHECKSUM_CONSTRUCTOR_INITIALIZE);
}

// An optional integer is a tag byte, 0 for absent or 1 for present, and when present eight
// big-endian bytes. The cases cover both forms and the ways they can be malformed.
TEST_F(FfiCall, SnapshotOptionalSequence) {
    auto st = zero_status();
    // One command moves the engine to sequence 1, which the case asking for changes since 1 relies
    // on to get "unchanged".
    ASSERT_NE(
        take(velkor_engine_fn_method_velkorengine_command(
            clone(), engine_buffer(R"({"name":"track.add","params":{"trackId":"t1","name":"A"}})"),
            &st)),
        "");
    ASSERT_EQ(st.code, 0);

    struct Case {
        // The counts in the messages are what is left after the tag is read: {1, 0, 0, 0} leaves 3
        // bytes of the 8 needed, while an empty buffer fails earlier, on the tag itself. The
        // longest case has 11 bytes, of which 1 + 8 are used, so 2 are junk.
        Bytes arg;
        int code;
        std::string reply_has;  // code 0: part of the reply; code 2: the message
    } cases[] = {
        {{0}, 0, "\"tracks\":["},
        {{1, 0, 0, 0, 0, 0, 0, 0, 1}, 0, "\"unchanged\":true"},
        {{1}, 2, "Failed to convert arg 'since_seq': not enough bytes remaining in buffer (0 < 8)"},
        {{1, 0, 0, 0},
         2,
         "Failed to convert arg 'since_seq': not enough bytes remaining in buffer (3 < 8)"},
        {{}, 2, "Failed to convert arg 'since_seq': not enough bytes remaining in buffer (0 < 1)"},
        {{2}, 2, "Failed to convert arg 'since_seq': unexpected tag byte for Option"},
        {{1, 0, 0, 0, 0, 0, 0, 0, 1, 7, 7},
         2,
         "Failed to convert arg 'since_seq': junk data left in buffer after lifting (count: 2)"},
    };
    for (const auto& c : cases) {
        st = zero_status();
        auto reply =
            velkor_engine_fn_method_velkorengine_snapshot(clone(), engine_buffer(c.arg), &st);
        auto [code, err] = outcome(st);
        ASSERT_EQ(code, c.code) << err;
        if (c.code == 0) {
            EXPECT_NE(take(reply).find(c.reply_has), std::string::npos) << c.reply_has;
        } else {
            EXPECT_EQ(err, c.reply_has);
            // A failed call returns an all-zero buffer, so there is no reply to release on this
            // path.
            EXPECT_EQ(reply.data, nullptr);
            EXPECT_EQ(reply.length, 0u);
            EXPECT_EQ(reply.capacity, 0u);
        }
    }
    // Refused calls have to drop their cloned reference too; a leak in any of the cases would
    // leave the count above 1.
    EXPECT_EQ(ffi_ref_count(handle_), 1u);
}

TEST_F(FfiCall, TransportPositionWithJunk) {
    auto st = zero_status();
    // The position is a complete "absent" value followed by a stray 5. Leftover bytes are an error
    // even though the value in front of them is valid.
    auto reply = velkor_engine_fn_method_velkorengine_transport(clone(), engine_buffer("seek"),
                                                                engine_buffer(Bytes{0, 5}), &st);
    auto [code, err] = outcome(st);
    EXPECT_EQ(code, 2);
    EXPECT_TRUE(err.ends_with("junk data left in buffer after lifting (count: 1)")) << err;
    EXPECT_TRUE(err.starts_with("Failed to convert arg 'position_ticks': ")) << err;
    EXPECT_EQ(reply.data, nullptr);

    st = zero_status();
    // The last two bytes, 0x07 and 0x80, make 7 * 256 + 128 = 1920 ticks.
    take(velkor_engine_fn_method_velkorengine_transport(
        clone(), engine_buffer("seek"), engine_buffer(Bytes{1, 0, 0, 0, 0, 0, 0, 0x07, 0x80}),
        &st));
    ASSERT_EQ(st.code, 0);
    EXPECT_EQ(json::parse(engine().snapshot(std::nullopt).value())["transport"]["positionTicks"],
              1920);
}

// A boolean crosses as one byte, and only 0 and 1 are accepted. Other values are refused rather
// than read as true, which both 2 and -1 show.
TEST_F(FfiCall, BooleanBytes) {
    auto st = zero_status();
    velkor_engine_fn_method_velkorengine_set_audible_output(clone(), 2, &st);
    auto [code, err] = outcome(st);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(err, "Failed to convert arg 'audible': unexpected byte for Boolean");
    // The refused call must leave the flag untouched. Without this check, the later test for true
    // could pass because of the wrong call.
    EXPECT_FALSE(engine().host_cell()->with_host([](StudioHost& h) { return h.audible; }));

    st = zero_status();
    velkor_engine_fn_method_velkorengine_set_audible_output(clone(), 1, &st);
    EXPECT_EQ(st.code, 0);
    EXPECT_TRUE(engine().host_cell()->with_host([](StudioHost& h) { return h.audible; }));

    st = zero_status();
    auto reply =
        velkor_engine_fn_method_velkorengine_mcp_start(clone(), 0, engine_buffer("token"), -1, &st);
    std::tie(code, err) = outcome(st);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(err, "Failed to convert arg 'enabled': unexpected byte for Boolean");
    EXPECT_EQ(reply.data, nullptr);
}

// Text that is not UTF-8 is refused before the engine sees it; the buffers
// after the refused one are released all the same (the leak check sees it).
TEST_F(FfiCall, TextArgumentsMustBeUtf8) {
    auto st = zero_status();
    auto reply = velkor_engine_fn_method_velkorengine_command(
        clone(),
        engine_buffer("{\"name\":\"track.add\",\"params\":{\"trackId\":\"t\xFF\",\"name\":\"A\"}}"),
        &st);
    auto [code, err] = outcome(st);
    EXPECT_EQ(code, 2);
    // The offset counts bytes from zero: the JSON up to and including the "t" of the track id is
    // 42 bytes long, so the bad byte is at index 42.
    EXPECT_EQ(err, "Failed to convert arg 'envelope_json': invalid UTF-8 at byte 42");
    EXPECT_EQ(reply.data, nullptr);
    EXPECT_EQ(engine().seq().value(), 0u) << "nothing reached the host";

    st = zero_status();
    take(velkor_engine_fn_method_velkorengine_tool(clone(), engine_buffer("\xC3"),
                                                   engine_buffer("{\"a\": 1}"), &st));
    std::tie(code, err) = outcome(st);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(err, "Failed to convert arg 'name': invalid UTF-8 at byte 0");

    // Text inside an optional: tag, length, bytes.
    st = zero_status();
    // A present text of length 2 whose second byte is invalid. The error gives offset 1, counted
    // from the start of the text and not of the buffer, where that byte is at 6.
    Bytes bad_key = {1, 0, 0, 0, 2, 'k', 0xFE};
    velkor_engine_fn_method_velkorengine_copilot_send(
        clone(), engine_buffer("hi"), engine_buffer("e"), engine_buffer("m"),
        engine_buffer(bad_key), engine_buffer(Bytes{0}), &st);
    std::tie(code, err) = outcome(st);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(err, "Failed to convert arg 'api_key': invalid UTF-8 at byte 1");

    st = zero_status();
    // Four 0xFF bytes are -1 as a signed length. It has to be caught before it is used as a size,
    // where it would become a huge number.
    Bytes negative = {1, 0xFF, 0xFF, 0xFF, 0xFF};
    velkor_engine_fn_method_velkorengine_copilot_send(
        clone(), engine_buffer("hi"), engine_buffer("e"), engine_buffer("m"),
        engine_buffer(Bytes{0}), engine_buffer(negative), &st);
    std::tie(code, err) = outcome(st);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(err, "Failed to convert arg 'system_prompt_override': negative text length -1");
    EXPECT_EQ(ffi_ref_count(handle_), 1u);
}

TEST_F(FfiCall, MalformedBufferIsAFault) {
    auto st = zero_status();
    // The fields are capacity, length and data, so this buffer claims three bytes but has no
    // storage. It is reported as a fault instead of being read.
    velkor_engine_fn_method_velkorengine_command(clone(), VelkorByteBuffer{0, 3, nullptr}, &st);
    auto [code, err] = outcome(st);
    EXPECT_EQ(code, 2);
    EXPECT_NE(err.find("malformed buffer for arg 'envelope_json'"), std::string::npos) << err;
}

TEST_F(FfiCall, EngineErrorsAreLowered) {
    auto st = zero_status();
    // The argument is well formed, so the call reaches the engine, and the engine's own refusal
    // comes back as code 1 and not 2.
    velkor_engine_fn_method_velkorengine_copilot_cancel(clone(), 77, &st);
    ASSERT_EQ(st.code, 1);
    {
        // The error is lifted before take() releases the bytes it is read from; the order cannot
        // be swapped.
        const auto [tag, strings] = lift_error(st.error.data, st.error.length);
        EXPECT_EQ(tag, 2);
        EXPECT_EQ(strings, std::vector<std::string>{"unknown copilot turn id 77"});
        take(st.error);
    }

    st = zero_status();
    auto reply = velkor_engine_fn_method_velkorengine_command(
        clone(), engine_buffer(R"({"name":"track.remove","params":{"trackId":"zz"}})"), &st);
    ASSERT_EQ(st.code, 1);
    EXPECT_EQ(reply.data, nullptr);
    {
        const auto [tag, strings] = lift_error(st.error.data, st.error.length);
        EXPECT_EQ(tag, 3);
        // A command error brings two strings, the code and then the message.
        EXPECT_EQ(strings, (std::vector<std::string>{"unknown_track", "unknown track: zz"}));
        take(st.error);
    }

    // Never code 1, whatever the build has.
    for (auto fn : {velkor_engine_fn_method_velkorengine_tools_manifest,
                    velkor_engine_fn_method_velkorengine_copilot_tools}) {
        st = zero_status();
        EXPECT_FALSE(take(fn(clone(), &st)).empty());
        EXPECT_EQ(st.code, 0);
    }
}

TEST_F(FfiCall, CopilotCallsReachTheRealAssistant) {
    copilot::testing::EndpointDouble endpoint;
    // The scripted answer is held back, which keeps the first turn in progress while the test
    // polls it and tries to start a second.
    auto held = copilot::testing::sse({copilot::testing::text_chunk("hello")});
    held.held = true;
    endpoint.script({held});
    auto send = [&](std::string_view text, VelkorCallStatus& st) {
        return velkor_engine_fn_method_velkorengine_copilot_send(
            clone(), engine_buffer(text), engine_buffer(endpoint.base_url()), engine_buffer("m"),
            engine_buffer(Bytes{0}), engine_buffer(Bytes{0}), &st);
    };
    auto st = zero_status();
    // The first turn of a new engine has id 1, and the poll and cancel calls below use that
    // number.
    EXPECT_EQ(send("hi", st), 1u);
    EXPECT_EQ(st.code, 0);
    // Waits until the request has arrived at the endpoint, so the poll does not depend on how
    // quickly the turn gets going.
    endpoint.wait_requests(1);

    st = zero_status();
    auto poll = velkor_engine_fn_method_velkorengine_copilot_poll(clone(), 1, &st);
    ASSERT_EQ(st.code, 0);
    EXPECT_EQ(json::parse(take(poll))["state"], "running");

    st = zero_status();
    // Only one turn may run at a time. The second send is refused with tag 2, an invalid argument,
    // and does not disturb the first, which can still be cancelled by its id.
    send("again", st);
    ASSERT_EQ(st.code, 1);
    {
        const auto [tag, strings] = lift_error(st.error.data, st.error.length);
        EXPECT_EQ(tag, 2);
        EXPECT_EQ(strings, std::vector<std::string>{"Vantorel is already working on a turn"});
        take(st.error);
    }
    st = zero_status();
    velkor_engine_fn_method_velkorengine_copilot_cancel(clone(), 1, &st);
    EXPECT_EQ(st.code, 0);
    endpoint.release();
}

TEST_F(FfiCall, PoisonedLockThroughTheBoundary) {
    // The exception passes through with_host to the caller and leaves the host lock poisoned
    // behind it.
    EXPECT_THROW(
        engine().host_cell()->with_host([](StudioHost&) -> int { throw std::logic_error("x"); }),
        std::logic_error);
    auto st = zero_status();
    // On failure a function returning a number gives 0, which is also a valid sequence, so a
    // caller must look at the status code to tell the two apart.
    EXPECT_EQ(velkor_engine_fn_method_velkorengine_seq(clone(), &st), 0u);
    ASSERT_EQ(st.code, 1);
    const auto [tag, strings] = lift_error(st.error.data, st.error.length);
    EXPECT_EQ(tag, 9);
    EXPECT_EQ(strings, std::vector<std::string>{"engine lock poisoned"});
    take(st.error);

    st = zero_status();
    // This query still succeeds with the lock poisoned, so a poisoned host does not make every
    // exported call fail.
    EXPECT_EQ(velkor_engine_fn_method_velkorengine_mcp_running(clone(), &st), 0);
    EXPECT_EQ(st.code, 0);
}

TEST_F(FfiCall, CloneCallFreeKeepsTheCount) {
    // Repeating the call would show a count that drifts by even one reference per round.
    for (int i = 0; i < 50; ++i) {
        auto st = zero_status();
        velkor_engine_fn_method_velkorengine_seq(clone(), &st);
        ASSERT_EQ(st.code, 0);
        EXPECT_EQ(ffi_ref_count(handle_), 1u);
    }
    auto extra = clone();
    EXPECT_EQ(ffi_ref_count(handle_), 2u);
    auto st = zero_status();
    velkor_engine_fn_free_velkorengine(extra, &st);
    EXPECT_EQ(st.code, 0);
    EXPECT_EQ(ffi_ref_count(handle_), 1u);

    // A call holding the last reference destroys the object at its end.
    auto last = handle_;
    // The base reference now belongs to the call below, so the member is cleared to keep TearDown
    // from freeing it a second time.
    handle_ = nullptr;
    st = zero_status();
    EXPECT_EQ(velkor_engine_fn_method_velkorengine_seq(last, &st), 0u);
    EXPECT_EQ(st.code, 0);
}

TEST(FfiHandle, FreeOfNullIsRefused) {
    auto st = zero_status();
    velkor_engine_fn_free_velkorengine(nullptr, &st);
    ASSERT_EQ(st.code, 2);
    EXPECT_NE(take(st.error).find("null VelkorEngine handle"), std::string::npos);
}

TEST(FfiHandle, ConstructorFailureIsCodeOne) {
    const auto dir = fs::temp_directory_path() / ("velkor-ffi-" + new_ulid());
    // A regular file is created where the project path needs a directory, so the engine cannot
    // create its project there and initialization fails.
    fs::create_directories(dir);
    { std::ofstream(dir / "file") << "x"; }
    auto st = zero_status();
    ::testing::internal::CaptureStderr();
    auto h = velkor_engine_fn_constructor_velkorengine_initialize(
        engine_buffer((dir / "file" / "p.vstudio").string()), &st);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(h, nullptr);
    ASSERT_EQ(st.code, 1);
    const auto [tag, strings] = lift_error(st.error.data, st.error.length);
    // Only the range of tags is checked: the test requires a properly lowered engine error but
    // leaves its kind open.
    EXPECT_GE(tag, 1);
    EXPECT_LE(tag, 9);
    take(st.error);
    fs::remove_all(dir);
}

// Faults inside the engine: code 2 with the exception's text, or
// "Unknown panic!"; one under the host lock poisons it for good.
TEST(FfiFault, ExceptionsBecomeCodeTwoAndPoisonTheHostLock) {
    const auto dir = fs::temp_directory_path() / ("velkor-ffi-" + new_ulid());
    auto services = default_engine_services();
    // This service receives the host itself, so it runs under the host lock and its exception
    // poisons that lock. The text of a standard exception becomes the error text.
    services.bounce_master = [&](StudioHost&, std::string_view) -> JsonResult {
        throw std::runtime_error("render exploded");
    };
    // An int is not a std::exception and has no text to report, which leads to the fixed "Unknown
    // panic!". The service gets the cell and not the host, so it runs outside the lock.
    services.mcp_start = [](const std::shared_ptr<HostCell>&, std::uint16_t, bool, std::string)
        -> std::expected<std::unique_ptr<McpServerHandle>, StudioError> { throw 42; };
    services.tool_manifest = [] { return std::string(); };
    ::testing::internal::CaptureStderr();
    // The engine is built directly, since the exported constructor has no parameter for
    // replacement services. ffi_handle_for then turns it into a handle with one reference.
    auto engine = VelkorEngine::initialize((dir / "p.vstudio").string(), services);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(engine);
    auto handle = ffi_handle_for(std::move(*engine));
    // Adds the reference that the next exported call will consume and returns a status ready for
    // that call. The clone's own result is not needed, because it is the same handle with a higher
    // count.
    auto call = [&] {
        auto st = zero_status();
        velkor_engine_fn_clone_velkorengine(handle, &st);
        return st;
    };

    auto st = call();
    auto reply =
        velkor_engine_fn_method_velkorengine_bounce_master(handle, engine_buffer("/x.wav"), &st);
    EXPECT_EQ(reply.data, nullptr);
    ASSERT_EQ(st.code, 2);
    EXPECT_EQ(take(st.error), "render exploded");

    // Not under the host lock: nothing is poisoned by this one.
    st = call();
    reply = velkor_engine_fn_method_velkorengine_mcp_start(handle, 0, engine_buffer("t"), 1, &st);
    ASSERT_EQ(st.code, 2);
    EXPECT_EQ(take(st.error), "Unknown panic!");

    st = call();
    // The poison left by the bounce is still there after an unrelated call, and it now shows up as
    // an ordinary engine error, code 1 with tag 9.
    velkor_engine_fn_method_velkorengine_seq(handle, &st);
    ASSERT_EQ(st.code, 1);
    const auto [tag, strings] = lift_error(st.error.data, st.error.length);
    EXPECT_EQ(tag, 9);
    EXPECT_EQ(strings, std::vector<std::string>{"engine lock poisoned"});
    take(st.error);

    // An empty reply is a buffer of capacity 0 and length 0, with code 0.
    st = call();
    reply = velkor_engine_fn_method_velkorengine_tools_manifest(handle, &st);
    EXPECT_EQ(st.code, 0);
    EXPECT_EQ(reply.capacity, 0u);
    EXPECT_EQ(reply.length, 0u);
    take(reply);

    // Each exported call above was paired with one call(), the failing ones included, so only the
    // original reference remains.
    EXPECT_EQ(ffi_ref_count(handle), 1u);
    st = zero_status();
    velkor_engine_fn_free_velkorengine(handle, &st);
    EXPECT_EQ(st.code, 0);
    fs::remove_all(dir);
}

TEST(FfiBuffers, FromBytesAndFree) {
    auto st = zero_status();
    // A null pointer is acceptable when the length is 0. An empty view gives a buffer that owns no
    // storage, whether or not its pointer is null.
    auto empty = velkor_engine_buffer_from_bytes(VelkorByteView{0, nullptr}, &st);
    EXPECT_EQ(st.code, 0);
    EXPECT_EQ(empty.capacity, 0u);
    EXPECT_EQ(empty.length, 0u);
    EXPECT_EQ(empty.data, nullptr);

    const std::uint8_t byte = 7;
    st = zero_status();
    empty = velkor_engine_buffer_from_bytes(VelkorByteView{0, &byte}, &st);
    EXPECT_EQ(st.code, 0);
    EXPECT_EQ(empty.capacity, 0u);

    st = zero_status();
    // The length is signed, so a negative one can arrive and is refused, as is a positive length
    // with a null pointer further down.
    velkor_engine_buffer_from_bytes(VelkorByteView{-1, &byte}, &st);
    EXPECT_EQ(st.code, 2);
    take(st.error);

    st = zero_status();
    velkor_engine_buffer_from_bytes(VelkorByteView{4, nullptr}, &st);
    EXPECT_EQ(st.code, 2);
    take(st.error);

    st = zero_status();
    auto copy = velkor_engine_buffer_from_bytes(VelkorByteView{1, &byte}, &st);
    EXPECT_EQ(st.code, 0);
    EXPECT_EQ(copy.capacity, 1u);
    EXPECT_EQ(copy.length, 1u);
    // The buffer must hold its own copy. Sharing the caller's address would make the later free
    // act on a stack variable.
    EXPECT_NE(copy.data, &byte);
    EXPECT_EQ(copy.data[0], 7);

    // Capacity 0 owns nothing, whatever the pointer: a stack address is not freed.
    std::uint8_t placeholder = 0;
    st = zero_status();
    velkor_engine_buffer_free(VelkorByteBuffer{0, 0, &placeholder}, &st);
    EXPECT_EQ(st.code, 0);

    st = zero_status();
    // A capacity of 3 claims storage that the null pointer does not provide, so this is refused,
    // unlike the case of capacity 0.
    velkor_engine_buffer_free(VelkorByteBuffer{3, 0, nullptr}, &st);
    EXPECT_EQ(st.code, 2);
    take(st.error);

    st = zero_status();
    // The real buffer has capacity 1, and the length of 5 is impossible. The refusal must not
    // release the storage, because the same buffer is freed properly just below.
    velkor_engine_buffer_free(VelkorByteBuffer{copy.capacity, 5, copy.data}, &st);
    EXPECT_EQ(st.code, 2) << "length above capacity";
    take(st.error);

    st = zero_status();
    velkor_engine_buffer_free(copy, &st);
    EXPECT_EQ(st.code, 0);
}

}  // namespace
}  // namespace velkor::agent_surface
