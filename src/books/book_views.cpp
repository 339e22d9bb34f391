// See book_views.h.
#include "books/book_views.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <limits>
#include <cstdlib>
#include <vector>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/output.h"
#include "base/process.h"
#include "base/text.h"
#include "base/unicode_lower.h"
#include "books/book_markdown.h"
#include "books/book_services.h"
#include "books/book_store.h"
#include "records/codec.h"

extern char** environ;

namespace ops {

namespace fs = std::filesystem;

namespace {

const char* state_word(books::State state) { return state == books::State::Present ? "Present" : "RolledBack"; }

std::string join(const std::vector<std::string>& items, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += sep;
    out += items[i];
  }
  return out;
}

base::Result<books::Corvelle> lookup(const fs::path& root, std::string_view name) {
  auto found = find_book(timeline_books(root), name);
  if (!found) return base::fail("no Corvelle `{}` (see: cvn qv log){}", name, books::unreadable_books_note(root));
  return *found;
}

// An export replaces only a file that is missing or empty, or one that
// holds the notes of a book of this store (an earlier export): the path is
// the user's choice, and `notes.md` or `README.md` there may be their own
// text, which a book must never take the place of.
base::Status check_export_replaceable(const fs::path& root, const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return {};
  const auto size = static_cast<std::uintmax_t>(st.st_size);
  std::optional<std::string> held;
  for (const auto& book : books::load_books(root)) {
    if (!book.notes || book.notes->size() != size) continue;
    if (!held) {
      auto text = base::read_file(path);
      if (!text)
        return std::unexpected(std::move(text.error()).context(fmt::format("cannot export to {}", path.string())));
      held = std::move(*text);
    }
    if (*held == *book.notes) return {};
  }
  return base::fail(
      "{} is not an earlier export of a book, so it is left as it is; move it away or give --export another file name",
      path.string());
}

// A book's name, summary or intent on one line of the terminal: a book
// pulled from a hub, or named by a model, may hold line breaks or escape
// sequences that would restyle the terminal or fake the rows around it.
std::string one_line(std::string_view text) {
  return base::one_line_preview(text, std::numeric_limits<std::size_t>::max());
}

}  // namespace

base::Result<std::string> show_book(const fs::path& root, std::string_view name) {
  auto book = lookup(root, name);
  if (!book) return std::unexpected(book.error());
  std::string out = fmt::format("Feature: {} ({})\n", one_line(book->name), book->id);
  out += fmt::format("Branch:  {} -> {}\n", book->branch, first_chars(book->head_ref, 7));
  out += fmt::format("State:   {}\n", state_word(book->state));
  if (!book->include_files.empty()) out += fmt::format("Files:   {} (selected)\n", join(book->include_files, ", "));
  out += fmt::format("Symbols: {} symbol(s)\n", book->symbols.size());
  if (book->intent) out += fmt::format("Intent:  {}\n", one_line(*book->intent));
  if (book->notes) {
    auto parsed = book::parse_book(*book->notes);
    if (!parsed.chapters.empty()) {
      if (!parsed.why.empty()) out += fmt::format("\nWhy:\n{}\n", parsed.why);
      out += fmt::format("\nBook ({} chapters):\n", parsed.chapters.size());
      out += book::render_chapter_list(parsed.chapters);
    } else {
      out += fmt::format("\nNotes:\n{}\n", *book->notes);
    }
  }
  // Notes and chapters are written by agents and travel in bundles and
  // through the hub: shown, they must not drive the terminal.
  return base::terminal_lines(out);
}

base::Result<std::optional<std::string>> read_book(const fs::path& root, std::string_view name,
                                                   const std::optional<fs::path>& export_path, bool no_pager) {
  auto book = lookup(root, name);
  if (!book) return std::unexpected(book.error());
  if (!book->notes) {
    if (export_path) return base::fail("no notes for `{}`, nothing to export", name);
    return std::optional<std::string>(fmt::format("no notes for `{}`", name));
  }
  if (export_path) {
    // Through a temporary sibling, so a failed write leaves the old file;
    // the path is the user's own and may lie anywhere, but a symbolic link
    // there is refused rather than followed. Only the named file is made: a
    // mistyped folder is an error, not a new folder holding the book.
    if (auto replaceable = check_export_replaceable(root, *export_path); !replaceable)
      return std::unexpected(replaceable.error());
    if (auto written = base::write_file_atomically(*export_path, *book->notes, {.create_parents = false}); !written)
      return std::unexpected(written.error());
    return std::optional<std::string>(fmt::format("Exported book to {}", export_path->string()));
  }
  auto parsed = book::parse_book(*book->notes);
  if (parsed.chapters.empty() && parsed.why.empty()) return std::optional<std::string>(base::terminal_lines(*book->notes));
  // Paged through `less -R`, which passes escape sequences on.
  page_text(base::terminal_lines(join(book::show_lines(parsed, terminal_width()), "\n")), no_pager);
  return std::optional<std::string>();
}

base::Result<std::string> feature_log(const fs::path& root, const std::optional<std::string>& query, bool json,
                                      bool verbose) {
  auto books = timeline_books(root);
  if (query && !query->empty()) {
    const std::string needle = base::to_lower_unicode(*query);
    std::erase_if(books, [&](const books::Corvelle& b) {
      return base::to_lower_unicode(b.name).find(needle) == std::string::npos &&
             base::to_lower_unicode(b.summary).find(needle) == std::string::npos;
    });
  }
  if (json) {
    if (books.empty()) return std::string("[]");
    return records::to_pretty(books);
  }
  if (books.empty()) return std::string("No features captured yet. Capture one: cvn qv save");
  std::string out;
  for (const auto& b : books) {
    out += fmt::format("{} {} [{}] {}\n", base::pad_to_characters(b.id, 12),
                       base::pad_to_characters(one_line(b.name), 24),
                       b.state == books::State::Present ? "present" : "rolled-back", one_line(b.summary));
    if (verbose && b.intent) out += fmt::format("             intent: {}\n", one_line(*b.intent));
  }
  return out;
}

size_t terminal_width() {
  const char* value = std::getenv("COLUMNS");
  if (value == nullptr || !base::is_valid_utf8(value)) return 100;
  std::string_view text = base::trim_white_space(value);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return 100;
  std::uint64_t number = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (ec != std::errc() || end != text.data() + text.size()) return 100;
  return number < 20 ? 20 : static_cast<size_t>(number);
}

namespace {

void print_plain(const std::string& text) { base::write_stdout(text + "\n"); }

bool less_runs() {
  auto ran = base::run_process(base::ProcessRequest{.argv = {"less", "--version"}, .timeout = std::chrono::seconds(10)});
  return ran && ran->success();
}

}  // namespace

void page_text(const std::string& text, bool no_pager) {
  if (no_pager || !::isatty(STDOUT_FILENO)) return print_plain(text);
  std::string command;
  if (const char* pager = std::getenv("PAGER"); pager && base::is_valid_utf8(pager))
    command = std::string(base::trim_white_space(pager));
  if (command.empty()) {
    if (!less_runs()) return print_plain(text);
    command = "less -R";
  }
  // Split at white space, no shell: quotes have no meaning here.
  std::vector<std::string> words;
  for (auto w : base::split_white_space(command)) words.emplace_back(w);
  if (words.empty()) return print_plain(text);
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return print_plain(text);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  pid_t pid = 0;
  int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  if (spawned != 0) {
    ::close(fds[1]);
    return print_plain(text);
  }
  // A reader that quits early closes the pipe: the write fails quietly.
  struct sigaction ignore{}, previous{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fds[1], text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    written += static_cast<size_t>(n);
  }
  ::close(fds[1]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ::sigaction(SIGPIPE, &previous, nullptr);
}

}  // namespace ops
