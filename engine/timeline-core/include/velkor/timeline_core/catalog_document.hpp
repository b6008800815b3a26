#pragma once

#include <string_view>

namespace velkor::timeline_core {

// The built-in command catalogue, catalog version "2.0": one UTF-8 JSON document
// with every studio command (category, journaling, undo and inverse rules, flags,
// params schema, description) and the read operations of the studio host.
// The text is a compile-time constant that lives as long as the program; the
// catalogue loader and the agent tool list both read this one copy.
std::string_view catalog_document();

}  // namespace velkor::timeline_core
