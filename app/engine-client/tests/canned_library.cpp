/*
 * Puts recording wrappers in front of selected engine entries so that tests can watch calls and
 * replace their answers. A wrapper turns its arguments into JSON and offers them to `answer`,
 * which logs the call in the shared state from `canned()`, runs the optional hook and looks for a
 * prepared reply. If there is one, the engine is bypassed and the wrapper returns it; if not, the
 * untouched handle and buffers go on to the real entry. Tests get this by building their engine on
 * `canned_library()`.
 */
#include "canned_library.hpp"

#include <cstring>

namespace velkor::engine_client::testing {

namespace {

const EngineEntryPoints& canned_real() {
    return EngineLibrary::linked().entries();
}

// Copies the text and leaves the buffer alive, since the real engine may still need it. A buffer
// without data gives an empty string.
std::string canned_text_of(VelkorByteBuffer b) {
    return b.data ? std::string(reinterpret_cast<const char*>(b.data), b.length) : std::string();
}

// Allocates through the engine, so the receiver can release the result like any buffer the engine
// returns.
VelkorByteBuffer bytes(std::string_view text) {
    VelkorCallStatus st{};
    return canned_real().buffer_from_bytes(VelkorByteView{static_cast<int32_t>(text.size()),
                                                   reinterpret_cast<const uint8_t*>(text.data())},
                                    &st);
}

// Highest byte first: 258 is appended as 0, 0, 1, 2.
void put_be32(std::string& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<char>((v >> s) & 0xff));
}

// An FfiError as the engine writes it: the case, [the code,] the message.
std::string error_bytes(const FfiError& e) {
    std::string out;
    put_be32(out, static_cast<uint32_t>(e.kind));
    auto text = [&](const std::string& s) {
        put_be32(out, static_cast<uint32_t>(s.size()));
        out += s;
    };
    // Only Command has a code on the wire; writing it for another case would make the reader take
    // the code for the message.
    if (e.kind == FfiErrorKind::Command) text(e.code);
    text(e.message);
    return out;
}

// Answers in the engine's place when a canned answer is set; the handle and
// the argument buffers are the callee's to release.
template <class... Buffers>
std::optional<VelkorByteBuffer> answer(const std::string& entry, const Json& args,
                                       VelkorEngineHandle h, VelkorCallStatus* st,
                                       Buffers... buffers) {
    CannedState& c = canned();
    // Logged whether or not an answer is set, and before the hook, which therefore finds this call
    // at the end of the list.
    c.calls.push_back({entry, args});
    // Runs before the lookup, so an answer that the hook sets or removes already counts for this
    // call.
    if (c.before) c.before(h, entry, args);
    auto it = c.answers.find(entry);
    // Nothing has been released yet, so the caller can still pass the same handle and buffers to
    // the real engine.
    if (it == c.answers.end()) return std::nullopt;
    VelkorCallStatus inner{};
    canned_real().free(h, &inner);
    (canned_real().buffer_free(buffers, &inner), ...);
    if (it->second.error) {
        st->code = 1;
        st->error = bytes(error_bytes(*it->second.error));
        // The error travels in the status; the returned buffer is an empty placeholder.
        return VelkorByteBuffer{0, 0, nullptr};
    }
    st->code = 0;
    return bytes(it->second.reply);
}

// Parses without exceptions: text that is not JSON, empty text included, is recorded as null.
Json parsed(VelkorByteBuffer b) {
    Json j = Json::parse(canned_text_of(b), nullptr, false);
    return j.is_discarded() ? Json() : j;
}

// Commands are keyed by the name inside the envelope: {"name":"track.mute"} is looked up as
// "command:track.mute". An envelope that is no JSON object gets the bare key "command:".
VelkorByteBuffer w_command(VelkorEngineHandle h, VelkorByteBuffer env, VelkorCallStatus* st) {
    const Json e = parsed(env);
    const std::string name = e.is_object() ? e.value("name", "") : "";
    if (auto r = answer("command:" + name, e.is_object() ? e.value("params", Json()) : Json(), h,
                        st, env))
        return *r;
    return canned_real().command(h, env, st);
}

VelkorByteBuffer w_tool(VelkorEngineHandle h, VelkorByteBuffer n, VelkorByteBuffer a,
                        VelkorCallStatus* st) {
    if (auto r = answer("tool:" + canned_text_of(n), parsed(a), h, st, n, a)) return *r;
    return canned_real().tool(h, n, a, st);
}

VelkorByteBuffer w_bind(VelkorEngineHandle h, VelkorByteBuffer a, VelkorCallStatus* st) {
    if (auto r = answer("bindSamples", parsed(a), h, st, a)) return *r;
    return canned_real().bind_samples(h, a, st);
}

VelkorByteBuffer w_open(VelkorEngineHandle h, VelkorByteBuffer a, VelkorCallStatus* st) {
    if (auto r = answer("openInStudio", parsed(a), h, st, a)) return *r;
    return canned_real().open_in_studio(h, a, st);
}

VelkorByteBuffer w_tiles(VelkorEngineHandle h, VelkorByteBuffer clip, uint32_t zoom, uint64_t start,
                         uint32_t count, VelkorCallStatus* st) {
    // `clip` is plain text and the rest are numbers, so the arguments are gathered into one object
    // for the log.
    const Json args{
        {"clipId", canned_text_of(clip)}, {"zoom", zoom}, {"startBin", start}, {"maxBins", count}};
    if (auto r = answer("tiles", args, h, st, clip)) return *r;
    return canned_real().tiles(h, clip, zoom, start, count, st);
}

// `since` is not logged; it is passed along only so that a canned answer releases it.
VelkorByteBuffer w_snapshot(VelkorEngineHandle h, VelkorByteBuffer since, VelkorCallStatus* st) {
    if (auto r = answer("snapshot", Json(), h, st, since)) return *r;
    return canned_real().snapshot(h, since, st);
}

// The revise family: one text argument each, watched under the method's name.
#define VELKOR_CANNED_TEXT_METHOD(fn, member, key)                                        \
    VelkorByteBuffer fn(VelkorEngineHandle h, VelkorByteBuffer a, VelkorCallStatus* st) { \
        if (auto r = answer(key, parsed(a), h, st, a)) return *r;                         \
        return canned_real().member(h, a, st);                                            \
    }
VELKOR_CANNED_TEXT_METHOD(w_revise, revise, "revise")
VELKOR_CANNED_TEXT_METHOD(w_commit, commit, "commit")
VELKOR_CANNED_TEXT_METHOD(w_finalize, finalize, "finalize")
VELKOR_CANNED_TEXT_METHOD(w_discard, discard, "discard")
VELKOR_CANNED_TEXT_METHOD(w_extend, extend, "extend")
VELKOR_CANNED_TEXT_METHOD(w_commit_extend, commit_extend, "commitExtend")
VELKOR_CANNED_TEXT_METHOD(w_layer, layer, "layer")
VELKOR_CANNED_TEXT_METHOD(w_commit_layer, commit_layer, "commitLayer")
#undef VELKOR_CANNED_TEXT_METHOD

}  // namespace

// Returns copies in call order, or an empty list if the entry was not called.
std::vector<CannedCall> CannedState::callsOf(const std::string& entry) const {
    std::vector<CannedCall> out;
    for (const auto& c : calls)
        if (c.entry == entry) out.push_back(c);
    return out;
}

// One state for the whole process, because the wrappers are plain functions with nowhere else to
// keep it. Calls and answers stay until a test clears them.
CannedState& canned() {
    static CannedState s;
    return s;
}

// Built once, on first use, from a copy of the real table. Entries not replaced here go straight
// to the engine and are not logged.
EngineLibrary& canned_library() {
    static EngineLibrary lib([] {
        EngineEntryPoints t = canned_real();
        t.command = w_command;
        t.tool = w_tool;
        t.bind_samples = w_bind;
        t.open_in_studio = w_open;
        t.tiles = w_tiles;
        t.snapshot = w_snapshot;
        t.revise = w_revise;
        t.commit = w_commit;
        t.finalize = w_finalize;
        t.discard = w_discard;
        t.extend = w_extend;
        t.commit_extend = w_commit_extend;
        t.layer = w_layer;
        t.commit_layer = w_commit_layer;
        return t;
    }());
    return lib;
}

}  // namespace velkor::engine_client::testing
