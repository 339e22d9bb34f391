// Operation ids of the edit tools: "op_" + UTC time "%Y-%m-%d_%H-%M-%S" +
// "_" + eight lower-case hex digits (the first four bytes of the BLAKE3
// digest of the time text, the instant's nanoseconds and the process id,
// both four bytes little-endian), so ids made in one second still differ.
#pragma once

#include <string>

namespace snapshot {

std::string new_op_id();

// The current UTC time in RFC 3339 form with the offset "+00:00" and a
// fraction of 3, 6 or 9 digits only when the nanoseconds are not zero.
std::string now_rfc3339();

}  // namespace snapshot
