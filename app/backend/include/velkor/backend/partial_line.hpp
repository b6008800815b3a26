#pragma once
// Recognises a streamed reply's piece ("chat_partial" progress) without
// building its JSON tree, so that the reader can fold a burst of pieces into
// the newest and decode only the one the GUI thread takes.

#include <string_view>

namespace velkor::backend {

// True only when `line` is certain to decode (read_incoming_line) as a
// progress notification whose parameters are whole and whose stage is
// "chat_partial". Anything it does not follow to the end (escapes in names,
// nested values, repeated members, long numbers) is false: the caller then
// reads the line the ordinary way, which decides.
bool is_chat_partial_line(std::string_view line);

}  // namespace velkor::backend
