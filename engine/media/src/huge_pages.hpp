#pragma once

#include <cstddef>

namespace velkor::media::detail {

// Asks for huge pages on a whole-file buffer that is not yet touched: faulting in hundreds of
// megabytes a page at a time costs more than the work done on them. Small buffers are left alone.
void advise_huge_pages(void* p, std::size_t bytes) noexcept;

}  // namespace velkor::media::detail
