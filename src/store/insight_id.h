// The id of an insight: "insight_", the subject, "_" and the object, blanks
// as "_", lower-cased. Both graph stores key insights by it, so the same
// triple lands on the same insight wherever it is stored.
#pragma once

#include <string>
#include <string_view>

namespace datalog_store {

std::string insight_id(std::string_view subject, std::string_view object);

}  // namespace datalog_store
