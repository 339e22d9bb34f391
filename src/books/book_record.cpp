// Reading and writing the book record; see book_record.h.
#include "books/book_record.h"

namespace books {

base::Result<Corvelle> Corvelle::from_json_str(std::string_view text) { return records::from_text<Corvelle>(text); }

base::Result<Corvelle> Corvelle::from_json_value(const nlohmann::json& value) {
  return records::from_value<Corvelle>(value);
}

std::string Corvelle::to_json_pretty() const { return records::to_pretty(*this); }

nlohmann::json Corvelle::to_json_value() const { return records::to_value(*this); }

}  // namespace books
