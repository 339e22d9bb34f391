// See session_pointer_record.h.
#include "books/session_pointer_record.h"

#include "base/atomic_file.h"
#include "books/book_store.h"
#include "records/record_file.h"

namespace books {

namespace {
// Loads and saves one small JSON record through the shared record helpers. Reader and writer both
// take their path from here, so they cannot drift apart.
std::filesystem::path pointer_file(const std::filesystem::path& root) { return book_folder(root) / "session.json"; }
}  // namespace

base::Result<SessionPtr> SessionPtr::from_json_str(std::string_view text) {
  return records::from_text<SessionPtr>(text);
}

std::string SessionPtr::to_json_pretty() const { return records::to_pretty(*this); }

std::optional<SessionPtr> read_session_pointer(const std::filesystem::path& root) {
  auto pointer = records::load_record_file<SessionPtr>(pointer_file(root), root);
  // The load error is dropped here, so a caller cannot tell an absent file from a malformed one; a
  // failed write is reported through its status.
  if (!pointer) return std::nullopt;
  return *pointer;
}

base::Status write_session_pointer(const std::filesystem::path& root, const SessionPtr& pointer) {
  return records::save_record_file<SessionPtr>(pointer_file(root), pointer.to_json_pretty(), root);
}

}  // namespace books
