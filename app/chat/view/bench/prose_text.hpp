#pragma once
// The long message text the chat view's benchmark and its picture tool both show.
#include <cstddef>
#include <string>

namespace chat_bench {

// Lines of ordinary prose until `bytes` is reached.
inline std::string prose(std::size_t bytes) {
    std::string out;
    int n = 0;
    while (out.size() < bytes)
        out += "Line " + std::to_string(++n) +
               ": cut the mud around 300 Hz, keep the kick's click and let the bass sit under it.\n";
    out.resize(bytes);
    return out;
}

}  // namespace chat_bench
