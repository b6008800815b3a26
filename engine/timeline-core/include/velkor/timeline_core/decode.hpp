#pragma once
// Reading a command from its wire form.
//
// One decoder serves both forms in which command parameters arrive:
//   - structured: the "params" of an envelope read after its "name" (every
//     submitted and every replayed command, through Cmd::from_wire);
//   - buffered: "params" met before "name", held, then read once the name is
//     known. Only a caller that hands the envelope's members in the order they
//     were written reaches it (decode_envelope_members); parsed objects are
//     sorted, so "name" always comes first there.
// Both read the same parsed JSON tree through the records' field tables and
// give the same command or the same error text; they differ only where noted
// on ParamsForm. Every error is a ReadError whose text is the whole message
// ("missing field `clipId`", "invalid type: null, expected a string", ...),
// with no position and no command name. Strings, lists and stored JSON values
// are moved out of the given tree, never copied.

#include <cstddef>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "velkor/timeline_core/cmd.hpp"
#include "velkor/timeline_core/read_error.hpp"

namespace velkor::timeline_core {

enum class ParamsForm {
    Structured,
    // Differs from Structured in two places only: a positional NoteSpec or
    // NoteTiming with too many elements reads "invalid length <n>, expected 5
    // elements in sequence" (3 for NoteTiming) instead of "..., expected fewer
    // elements in array"; and an enumeration given as a one-member object also
    // takes {} as the member's value, not only null.
    Buffered,
};

// The parameters of the command with index `index` (below cmd_count) read
// into its record. `params` must be a JSON object.
std::expected<Cmd, ReadError> read_params(std::size_t index, nlohmann::json params,
                                          ParamsForm form);
inline std::expected<Cmd, ReadError> read_params_value(std::size_t index, nlohmann::json params) {
    return read_params(index, std::move(params), ParamsForm::Structured);
}
inline std::expected<Cmd, ReadError> read_params_buffered(std::size_t index,
                                                          nlohmann::json params) {
    return read_params(index, std::move(params), ParamsForm::Buffered);
}

// The nested note records, from an object or a positional array.
std::expected<NoteSpec, ReadError> read_note_spec(nlohmann::json value, ParamsForm form);
std::expected<NoteTiming, ReadError> read_note_timing(nlohmann::json value, ParamsForm form);

// One member of an envelope as it was written.
using EnvelopeMember = std::pair<std::string, nlohmann::json>;

// The envelope decoder over members in their written order: members other
// than "name" and "params" are skipped unread; "params" before "name" is held
// and read in the buffered form, "params" after "name" in the structured form.
// Errors: "missing field `name`", "missing field `params`", "duplicate field
// `name`", "duplicate field `params`", "unknown variant `x`, expected one of
// `project.new`, ..., `studio.importStemSession`" and the readers' own.
std::expected<Cmd, ReadError> decode_envelope_members(std::vector<EnvelopeMember> members);

// The envelope decoder over a parsed JSON object (members in ascending key
// order, so "name" before "params"). Anything but an object is refused.
std::expected<Cmd, ReadError> decode_envelope(nlohmann::json envelope);

}  // namespace velkor::timeline_core
