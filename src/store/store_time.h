// The time stamps the store writes into its side relations: the current UTC
// time in RFC 3339 form with the offset "+00:00" and 0, 3, 6 or 9 fraction
// digits (the fewest that hold the value).
#pragma once

#include <string>

namespace datalog_store {

std::string now_rfc3339();

}  // namespace datalog_store
