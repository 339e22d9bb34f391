/*
 * Asks git whether the tip of a present book's branch is an ancestor of HEAD, and marks the book
 * rolled back on any other answer, a failed git run included.
 */
#include "books/arrived_book.h"

#include "books/book_git.h"

namespace ops {

books::Corvelle as_arrived(const std::filesystem::path& root, books::Corvelle book) {
  if (book.state != books::State::Present) return book;
  auto contained = run_git(root, GitCall{.args = {"merge-base", "--is-ancestor", "--end-of-options",
                                                  "refs/heads/" + book.branch, "HEAD"}});
  if (!contained || !contained->success()) book.state = books::State::RolledBack;
  return book;
}

}  // namespace ops
