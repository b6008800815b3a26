// Parameter readers of one range of command indices (see decode_read.hpp).
#include "decode_read.hpp"

namespace velkor::timeline_core::decode_detail {

ReadCmdFn read_cmd_fn_2(std::size_t index) {
    static constexpr auto table = read_cmd_table<kCmdRangeEnds[1], kCmdRangeEnds[2]>();
    return table[index - kCmdRangeEnds[1]];
}

}  // namespace velkor::timeline_core::decode_detail
