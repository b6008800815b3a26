#pragma once
// Names that come from outside (a catalogue, a site) and become file names:
// only a plain name stays inside the folder it is joined to.

#include <string_view>

namespace velkor::foundation {

// Not empty, no "/", "\" or NUL, not "." or "..", no leading ".".
inline bool isPlainName(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.front() == '.') return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return true;
}

}  // namespace velkor::foundation
