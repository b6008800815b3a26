// The envelope reader over outside input: JSON parse, then the envelope
// decoder, with the first input byte choosing the member order (sorted, so the
// structured form, or reversed, so "params" before "name" and the buffered
// form) and a command whose reader also gets the parsed value directly.
// Whatever decodes must write and read back to an equal command in both forms.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "velkor/timeline_core/decode.hpp"
#include "velkor/timeline_core/json_read.hpp"

namespace tc = velkor::timeline_core;

namespace {

void check_round_trip(const tc::Cmd& cmd) {
    for (tc::ParamsForm form : {tc::ParamsForm::Structured, tc::ParamsForm::Buffered}) {
        auto again = tc::read_params(cmd.index(), cmd.params_value(), form);
        if (!again || !(*again == cmd)) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t control = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    auto parsed = tc::parse_json(text);
    if (!parsed) return 0;

    // A reader picked by the control byte, on whatever value was given.
    const std::size_t index = (control >> 1) % tc::cmd_count;
    const auto form = (control & 1) ? tc::ParamsForm::Buffered : tc::ParamsForm::Structured;
    if (auto direct = tc::read_params(index, *parsed, form)) check_round_trip(*direct);

    std::expected<tc::Cmd, tc::ReadError> decoded = std::unexpected(tc::ReadError{});
    if ((control & 1) && parsed->is_object()) {
        std::vector<tc::EnvelopeMember> members;
        for (auto it = parsed->begin(); it != parsed->end(); ++it)
            members.emplace_back(it.key(), std::move(*it));
        std::vector<tc::EnvelopeMember> reversed(std::make_move_iterator(members.rbegin()),
                                                 std::make_move_iterator(members.rend()));
        decoded = tc::decode_envelope_members(std::move(reversed));
    } else {
        decoded = tc::decode_envelope(std::move(*parsed));
    }
    if (decoded) check_round_trip(*decoded);
    return 0;
}
