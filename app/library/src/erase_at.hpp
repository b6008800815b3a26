#pragma once
// Drops the elements at `positions` (ascending, each inside `list`) in one
// pass, the rest keeping their order: one erase per position moved the whole
// tail each time.

#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace velkor::library {

template <class T>
void eraseAt(std::vector<T>& list, const std::vector<std::size_t>& positions) {
    if (positions.empty()) return;
    std::size_t next = 0, out = positions.front();
    for (std::size_t i = out; i < list.size(); ++i) {
        if (next < positions.size() && positions[next] == i) {
            ++next;
            continue;
        }
        list[out++] = std::move(list[i]);
    }
    list.erase(list.begin() + std::ptrdiff_t(out), list.end());
}

}  // namespace velkor::library
