/*
 * Parses one JSON value with JsonReader and passes on its error, also when anything but whitespace
 * follows.
 */
#include "records/codec.h"

namespace records {

base::Result<nlohmann::json> parse_dynamic(std::string_view text, bool reject_duplicates) {
  JsonReader reader(text);
  auto value = reader.read_value(reject_duplicates);
  if (!value) return value;
  if (auto ok = reader.expect_end(); !ok) return std::unexpected(ok.error());
  return value;
}

}  // namespace records
