#pragma once
// The stores' plain lines ("[LibraryStore] …", "[SessionStore] …") for the
// standard output, through a print seam that tests replace.

#include <cstdio>
#include <functional>
#include <string>

namespace velkor::foundation {

// `line` and a line break in one write to the standard output, or to `sink`
// when one is given.
inline void print_line(const std::function<void(const std::string&)>& sink,
                       const std::string& line) {
    if (sink) {
        sink(line);
        return;
    }
    const std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

}  // namespace velkor::foundation
