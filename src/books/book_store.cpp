// See book_store.h.
#include "books/book_store.h"

#include <system_error>

#include "base/atomic_file.h"
#include "records/record_file.h"
#include "records/file_name_id.h"

namespace books {

std::filesystem::path book_folder(const std::filesystem::path& root) { return root / ".corvelle"; }

base::Status save_book(const std::filesystem::path& root, const Corvelle& book) {
  if (auto ok = records::validate_file_name_id(book.id, "book id"); !ok) return ok;
  const auto file = book_folder(root) / (book.id + ".json");
  // A file of the project: a link is written through only to a file inside it.
  return records::save_record_file<Corvelle>(file, book.to_json_pretty(), root);
}

std::vector<Corvelle> load_books(const std::filesystem::path& root) {
  std::vector<Corvelle> found;
  std::error_code ec;
  std::filesystem::directory_iterator entries(book_folder(root), ec);
  if (ec) return found;
  for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const auto& path = it->path();
    if (path.extension() != ".json") continue;
    auto text = base::read_file_within(path, root);
    if (!text) continue;
    if (auto book = Corvelle::from_json_str(*text)) found.push_back(std::move(*book));
  }
  return found;
}

}  // namespace books
