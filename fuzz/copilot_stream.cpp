// The assistant's stream reader over outside input: a model's streamed reply,
// cut into network reads where the input holds a 0x01 byte, through the line
// assembler and the reader. What the reader makes of every line must equal
// the plain reading of the same line (the whole document parsed by the
// engine's reader, then choices[0].delta looked up), events included, and a
// line past the assembler's limit must stop it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "assistant/copilot_internal.hpp"
#include "velkor/agent_surface/copilot.hpp"
#include "velkor/timeline_core/json_read.hpp"

namespace cp = velkor::agent_surface::copilot;
using nlohmann::json;

namespace {

// A stream that starts with 0x02 is read with a line limit small enough for
// the fuzzer to reach; any other with the reader's own.
constexpr std::size_t kShortLineLimit = 4096;

const json* member(const json& obj, std::string_view key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

// The reading of one line by its whole document.
void plain_line(std::string_view raw, cp::ModelReply& reply, std::vector<std::string>& texts) {
    std::string_view line = raw;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' ||
                             line.back() == '\n' || line.back() == '\f' || line.back() == '\v'))
        line.remove_suffix(1);
    if (!line.starts_with("data:")) return;
    const auto data = cp::trim(line.substr(5));
    if (data.empty() || data == "[DONE]") return;
    auto doc = velkor::timeline_core::parse_json(data);
    if (!doc) return;
    const json* choices = member(*doc, "choices");
    if (!choices || !choices->is_array() || choices->empty()) return;
    const json* delta = member((*choices)[0], "delta");
    if (!delta || !delta->is_object()) return;
    if (const json* calls = member(*delta, "tool_calls"); calls && calls->is_array()) {
        for (const auto& piece : *calls) {
            std::int64_t index = 0;
            if (const json* i = member(piece, "index"); i && i->is_number_integer()) {
                if (i->is_number_unsigned()) {
                    if (i->get<std::uint64_t>() > 63) continue;
                    index = i->get<std::int64_t>();
                } else if (i->get<std::int64_t>() >= 0) {
                    index = i->get<std::int64_t>();
                }
            }
            auto& list = reply.calls;
            if (list.size() <= static_cast<std::size_t>(index)) list.resize(index + 1);
            auto& call = list[index];
            if (const json* id = member(piece, "id"); id && id->is_string())
                call.id = id->get<std::string>();
            if (const json* fn = member(piece, "function"); fn && fn->is_object()) {
                if (const json* n = member(*fn, "name"); n && n->is_string())
                    call.name += n->get<std::string>();
                if (const json* a = member(*fn, "arguments"); a && a->is_string())
                    call.arguments += a->get<std::string>();
            }
        }
    }
    if (const json* c = member(*delta, "content");
        c && c->is_string() && !c->get_ref<const std::string&>().empty()) {
        reply.text += c->get<std::string>();
        texts.push_back(c->get<std::string>());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t line_limit = cp::kMaxStreamLine;
    if (input.starts_with('\x02')) {
        line_limit = kShortLineLimit;
        input.remove_prefix(1);
    }

    cp::TurnHandle turn;
    cp::StreamReader reader(&turn);
    cp::LineAssembler lines(line_limit);
    cp::ModelReply plain;
    std::vector<std::string> plain_texts;
    std::string whole;  // the stream without the cut marks
    bool stopped = false;
    auto take = [&](std::string_view line) {
        if (line.size() > line_limit) __builtin_trap();
        reader.line(line);
        plain_line(line, plain, plain_texts);
        return true;
    };
    std::string_view rest = input;
    while (!stopped) {
        const auto cut = rest.find('\x01');
        const auto piece = rest.substr(0, cut);
        whole.append(piece);
        if (!lines.feed(piece, take)) stopped = true;
        reader.flush();
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    if (stopped) {
        if (!lines.overflowed()) __builtin_trap();
        // Some line of the stream was indeed longer than the limit.
        bool long_line = false;
        std::size_t run = 0;
        for (char c : whole) {
            run = c == '\n' ? 0 : run + 1;
            if (run > line_limit) long_line = true;
        }
        if (!long_line) __builtin_trap();
        return 0;
    }
    if (auto last = lines.finish()) take(*last);
    const auto reply = reader.finish();

    for (std::size_t p = 0; p < plain.calls.size(); ++p)
        if (plain.calls[p].id.empty()) plain.calls[p].id = fmt::format("call_{}", p);
    std::erase_if(plain.calls, [](const cp::PendingCall& c) { return c.name.empty(); });
    if (reply.text != plain.text || reply.calls != plain.calls) __builtin_trap();

    const auto events = cp::event_objects(turn.shared);
    if (events.size() != plain_texts.size()) __builtin_trap();
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i]["type"] != "text_delta" || events[i]["text"] != plain_texts[i] ||
            events[i]["seq"] != i)
            __builtin_trap();
    }
    return 0;
}
