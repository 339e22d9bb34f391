// See json_fault.h.
#include "records/json_fault.h"

#include "records/codec.h"

namespace records {

std::string json_fault(std::string_view text, const nlohmann::json::exception& fault) {
  // Parses the text a second time; if that fails, its error is the answer.
  if (auto read = parse_dynamic(text); !read) return read.error().one_line();
  std::string_view said = fault.what();
  // Without a complete tag the library's words stay whole.
  if (auto end = said.find("] "); said.starts_with("[json.exception") && end != std::string_view::npos)
    said.remove_prefix(end + 2);
  return std::string(said);
}

}  // namespace records
