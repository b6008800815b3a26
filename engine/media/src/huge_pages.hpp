#pragma once

#include <cstddef>

namespace velkor::media::detail {

// Asks for huge pages on a whole-file buffer that is not yet touched: faulting in hundreds of
// megabytes a page at a time costs more than the work done on them. Small buffers are left alone.
void advise_huge_pages(void* p, std::size_t bytes) noexcept;
// The same, and the whole buffer is made resident at once, for a buffer that will be written
// whole: the system fills the pages in one call rather than one fault at a time, which on a
// virtual machine costs several times more.
void prefault(void* p, std::size_t bytes) noexcept;

}  // namespace velkor::media::detail
