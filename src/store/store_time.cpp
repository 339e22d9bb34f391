// Time stamps of the side relations; see store_time.h.
#include "store/store_time.h"

#include "records/date_time.h"

namespace datalog_store {

std::string now_rfc3339() {
  std::string text = records::DateTime::now().to_rfc3339();
  if (text.ends_with('Z')) text.replace(text.size() - 1, 1, "+00:00");
  return text;
}

}  // namespace datalog_store
