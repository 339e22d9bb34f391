// The `.corvelle` folder of a project: one pretty book file per feature,
// and the listing of all books.
//
// Files are replaced through a temporary sibling and a rename, so a reader
// never sees half a book; a book file that no longer reads is copied aside
// before it is replaced. Single process at a time; the last writer wins.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"
#include "books/book_record.h"

namespace books {

// `<root>/.corvelle`.
std::filesystem::path book_folder(const std::filesystem::path& root);

// Writes `<root>/.corvelle/<id>.json`, creating the folder first. The id
// must be one plain file-name component (it comes from outside files too).
base::Status save_book(const std::filesystem::path& root, const Corvelle& book);

// Every entry of `.corvelle` whose extension is exactly "json" that reads as
// a book, in the order the folder lists them. Entries that do not read
// (the session pointer among them) are left out without a message; a
// missing folder gives no books. Never fails.
std::vector<Corvelle> load_books(const std::filesystem::path& root);

// A `.json` entry of the store that should be a book and does not read as
// one (cut short, or edited by hand), with the reason.
struct UnreadableBook {
  std::filesystem::path file;
  std::string reason;
};

// The entries `load_books` leaves out, the session pointer and the registry
// remote excepted (they are not books).
std::vector<UnreadableBook> unreadable_books(const std::filesystem::path& root);

// "<.corvelle/file> does not read as a book (<reason>): mend it or move it
// aside".
std::string describe(const UnreadableBook& entry);

// One line per unreadable book file, each beginning with a newline, naming
// the file and why it does not read; empty when every book reads. Added to
// a "no such book" error, so the user learns the book may be that file.
std::string unreadable_books_note(const std::filesystem::path& root);

}  // namespace books
