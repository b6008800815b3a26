// Parameter readers of one range of command indices (see decode_read.hpp).
#include "decode_read.hpp"

namespace velkor::timeline_core::decode_detail {

ReadCmdFn read_cmd_fn_0(std::size_t index) {
    static constexpr auto table = read_cmd_table<0, kCmdRangeEnds[0]>();
    return table[index - 0];
}

}  // namespace velkor::timeline_core::decode_detail
