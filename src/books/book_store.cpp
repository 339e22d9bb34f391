// See book_store.h.
#include "books/book_store.h"

#include <system_error>

#include <fmt/format.h>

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

namespace {

// The store's own files that are not books: the session pointer and the
// registry remote.
bool is_store_file(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  return name == "session.json" || name == "remote.json";
}

// Calls `on_book` for every book file that reads and `on_unreadable` for
// every one that does not, in the order the folder lists them.
template <typename OnBook, typename OnUnreadable>
void walk_books(const std::filesystem::path& root, OnBook on_book, OnUnreadable on_unreadable) {
  std::error_code ec;
  std::filesystem::directory_iterator entries(book_folder(root), ec);
  if (ec) return;
  for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const auto& path = it->path();
    if (path.extension() != ".json") continue;
    auto text = base::read_file_within(path, root);
    if (!text) {
      if (!is_store_file(path)) on_unreadable(path, text.error().one_line());
      continue;
    }
    auto book = Corvelle::from_json_str(*text);
    if (book)
      on_book(std::move(*book));
    else if (!is_store_file(path))
      on_unreadable(path, book.error().one_line());
  }
}

}  // namespace

std::vector<Corvelle> load_books(const std::filesystem::path& root) {
  std::vector<Corvelle> found;
  walk_books(root, [&](Corvelle book) { found.push_back(std::move(book)); },
             [](const std::filesystem::path&, const std::string&) {});
  return found;
}

std::vector<UnreadableBook> unreadable_books(const std::filesystem::path& root) {
  std::vector<UnreadableBook> found;
  walk_books(root, [](Corvelle) {},
             [&](const std::filesystem::path& file, std::string reason) {
               found.push_back({file, std::move(reason)});
             });
  return found;
}

std::string describe(const UnreadableBook& entry) {
  return fmt::format("{} does not read as a book ({}): mend it or move it aside",
                     (std::filesystem::path(".corvelle") / entry.file.filename()).string(), entry.reason);
}

std::string unreadable_books_note(const std::filesystem::path& root) {
  std::string note;
  for (const auto& entry : unreadable_books(root)) note += "\n" + describe(entry);
  return note;
}

}  // namespace books
