// See capture.h.
#include "books/capture.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "base/text.h"
#include "base/unicode_class.h"
#include "base/unicode_lower.h"
#include "books/book_git.h"
#include "books/book_markdown.h"
#include "books/book_services.h"
#include "books/book_store.h"
#include "books/feature_code.h"
#include "memory/local_memory.h"
#include "memory/project_namespace.h"

namespace capture {

namespace fs = std::filesystem;

base::Result<std::string> git(const fs::path& dir, const std::vector<std::string>& args) {
  auto ran = ops::run_git(dir, ops::GitCall{.args = args});
  if (!ran) return std::unexpected(ran.error());
  if (!ran->success()) return base::fail("git {} failed", ops::git_args_literal(args));
  return std::string(base::trim_white_space(base::lossy_utf8(ran->stdout_text)));
}

std::vector<std::string> changed_files(const fs::path& dir, const std::string& base, const std::string& head) {
  auto out = git(dir, {"diff", "--name-only", "--end-of-options", base + ".." + head});
  std::vector<std::string> files;
  if (!out) return files;
  for (auto line : base::split_lines(*out))
    if (!line.empty()) files.emplace_back(line);
  return files;
}

std::pair<std::string, std::string> name_and_summary(const text_provider::TextProvider* provider,
                                                     const std::string& stat) {
  std::string name, summary;
  if (provider) {
    auto reply = provider->generate(
        "You name a code change. Reply exactly:\nNAME: <=5 word feature name\nSUMMARY: one sentence.",
        fmt::format("Diff summary:\n{}\n\nName and summarize this feature.", stat), 200);
    if (reply) {
      for (auto raw : base::split_lines(*reply)) {
        std::string_view line = base::trim_white_space(raw);
        // The model's words are kept as one line of text: an escape
        // sequence in them would reach every terminal that lists the book.
        const auto plain = [](std::string_view text) {
          return std::string(base::trim_white_space(
              base::one_line_preview(text, std::numeric_limits<std::size_t>::max())));
        };
        if (line.starts_with("NAME:") || line.starts_with("name:"))
          name = plain(line.substr(5));
        else if (line.starts_with("SUMMARY:") || line.starts_with("summary:"))
          summary = plain(line.substr(8));
      }
    }
  }
  if (name.empty()) name = "feature";
  // A summary is one line of `qv log`: of `git diff --stat` only its last
  // line ("3 files changed, ...") goes in, not one line per file.
  if (summary.empty()) {
    std::string_view last;
    for (auto line : base::split_lines(stat))
      if (!base::trim_white_space(line).empty()) last = base::trim_white_space(line);
    summary = fmt::format("Captured feature ({}).", last);
  }
  return {name, summary};
}

std::string slugify(std::string_view name) {
  const std::string lower = base::to_lower_unicode(base::trim_white_space(name));
  std::string mapped;
  for (size_t at = 0; at < lower.size();) {
    size_t len = base::utf8_sequence_length(lower, at);
    if (len == 0) {
      mapped += '-';
      ++at;
      continue;
    }
    char32_t c = base::decode_utf8(lower, at, len);
    bool keep = (c < 0x80 && std::isalnum(static_cast<unsigned char>(c))) || base::is_alphanumeric(c);
    if (keep)
      mapped.append(lower, at, len);
    else
      mapped += '-';
    at += len;
  }
  std::string slug;
  for (char c : mapped) {
    if (c == '-' && (slug.empty() || slug.back() == '-')) continue;
    slug += c;
  }
  // The slug names a branch, and git keeps a branch as a file
  // (refs/heads/corvelle/<slug>.lock while it writes): past the file
  // system's 255 bytes a name cannot be a branch at all. Cut on a
  // character's first byte so the slug stays valid UTF-8.
  constexpr size_t kLongestSlug = 200;
  if (slug.size() > kLongestSlug) {
    size_t cut = kLongestSlug;
    while (cut > 0 && (static_cast<unsigned char>(slug[cut]) & 0xC0) == 0x80) --cut;
    slug.resize(cut);
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  return slug.empty() ? "feature" : slug;
}

std::string short_hash(std::string_view text) {
  // The offset differs from the usual FNV-1a basis on purpose: ids already
  // stored and shared were made with it.
  std::uint64_t value = 0x14650fb0739d0383ULL;
  for (unsigned char c : text) {
    value ^= c;
    value *= 0x100000001b3ULL;
  }
  return fmt::format("{:016x}", value).substr(0, 8);
}

std::vector<std::string> drop_excluded(std::vector<std::string> symbols, const std::vector<std::string>& excluded) {
  if (excluded.empty()) return symbols;
  std::erase_if(symbols, [&](const std::string& id) {
    return std::find(excluded.begin(), excluded.end(), ops::symbol_leaf_name(id)) != excluded.end();
  });
  return symbols;
}

base::Status remember_book(const fs::path& dir, const books::Corvelle& book) {
  if (!book.notes || base::trim_white_space(*book.notes).empty()) return {};
  auto parsed = book::parse_book(*book.notes);
  if (parsed.why.empty() && parsed.chapters.empty()) return {};
  std::string text = fmt::format("{}: {}", book.name, parsed.why);
  for (const auto& c : parsed.chapters) {
    std::string_view first = c.text;
    first = first.substr(0, first.find('\n'));
    text += "\n" + std::string(base::trim_white_space(first));
  }
  text += fmt::format("\nFull book: cvn qv show {}", book.name);
  if (text.size() > 2048) {
    size_t cut = 2048;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
  }
  auto space = local_memory::project_namespace(dir);
  if (!space) return base::fail(space.error());
  local_memory::LocalMemoryEntry entry{.id = local_memory::new_memory_id(),
                                       .text = text,
                                       .tags = {"corvelle-book", slugify(book.name)},
                                       .created_at = local_memory::now_rfc3339(),
                                       .project = *space,
                                       .embedding = {},
                                       .embedding_model = "",
                                       .category = "project",
                                       .status = ""};
  return local_memory::append_entry(*space, entry);
}

namespace {

// The definitions the feature added or changed between base and head, by
// their graph ids at head. Nothing is recorded with the graph service in
// use, since rollback and pull could not use it.
std::vector<std::string> collect_symbols(const fs::path& dir, const std::string& base, const std::string& head,
                                         const std::vector<std::string>& include_file, bool any_file) {
  std::vector<std::string> symbols;
  if (!any_file) return symbols;
  auto graph = ops::open_graph(dir);
  if (!graph || graph->is_graph_service() || graph->embedded_store() == nullptr) return symbols;
  auto files = ops::read_feature_files(dir, base, head, include_file);
  if (!files) return symbols;
  for (const auto& file : *files)
    for (const auto& definition : file.head)
      if (file.changed(definition)) symbols.push_back(definition.id);
  std::sort(symbols.begin(), symbols.end());
  symbols.erase(std::unique(symbols.begin(), symbols.end()), symbols.end());
  return symbols;
}

// The book's branch is set to HEAD with `branch -f`. A branch of that name
// whose commits HEAD does not hold (a feature fetched from the hub, another
// book whose name gives the same slug, a branch of the user's) would lose
// them, and the book that names it would then lead to this work: only a
// move forward, or a new branch, goes ahead.
base::Status branch_moves_forward(const fs::path& dir, const std::string& branch) {
  const std::string ref = "refs/heads/" + branch;
  auto exists = ops::run_git(dir, ops::GitCall{.args = {"rev-parse", "--verify", "--quiet", "--end-of-options", ref}});
  if (!exists) return std::unexpected(exists.error());
  if (!exists->success()) return {};
  auto ancestor = ops::run_git(dir, ops::GitCall{.args = {"merge-base", "--is-ancestor", "--end-of-options", ref, "HEAD"}});
  if (!ancestor) return std::unexpected(ancestor.error());
  if (ancestor->success()) return {};
  return base::fail("{} holds commits that HEAD does not (another book of that name, or a feature fetched from the "
                    "hub); it is left as it is: save under another --name",
                    branch);
}

}  // namespace

base::Result<books::Corvelle> capture_feature(const CaptureRequest& request) {
  const fs::path& dir = request.repository;
  // A new book starts where the latest one ended: with a book file that no
  // longer reads, the latest one in sight may be an older book, and this
  // book would claim the commits of the one left out (a rollback of it then
  // removes that book's code too).
  if (auto unreadable = books::unreadable_books(dir); !unreadable.empty())
    return base::fail("{}, then save again", books::describe(unreadable.front()));
  auto ordered = ops::timeline_books(dir);
  const books::Corvelle* latest = ordered.empty() ? nullptr : &ordered.front();
  auto head = git(dir, {"rev-parse", "HEAD"});
  if (!head) return std::unexpected(head.error());
  // Saving again with no new commit would only empty the latest book's
  // range: it is kept as it is.
  if (latest && latest->head_ref == *head)
    return base::fail("nothing new since `{}` ({}) at {}: the book is kept as it is", latest->name, latest->id,
                      ops::first_chars(*head, 7));
  // A store file that arrived with a clone may hold anything: only a
  // commit id is used as a range end.
  std::string base = latest && ops::is_commit_id(latest->head_ref) ? latest->head_ref
                                                                   : ops::first_book_base(dir, *head);
  auto files = changed_files(dir, base, *head);
  if (!request.include_file.empty())
    std::erase_if(files, [&](const std::string& f) {
      return std::find(request.include_file.begin(), request.include_file.end(), f) == request.include_file.end();
    });
  auto stat = git(dir, {"diff", "--stat", "--end-of-options", base + ".." + *head});
  std::string stat_text = stat ? *stat : fmt::format("{} file(s)", files.size());
  std::string name, summary;
  if (!request.name || !request.summary) std::tie(name, summary) = name_and_summary(request.provider.get(), stat_text);
  if (request.name) name = *request.name;
  if (request.summary) summary = *request.summary;
  const std::string slug = slugify(name);
  const std::string id = "qv_" + short_hash(slug + *head);
  const std::string branch = "corvelle/" + slug;
  if (auto kept = branch_moves_forward(dir, branch); !kept) return std::unexpected(kept.error());
  // The book's range lives on its branch: a book saved without it would
  // say "Saved" while rollback and push have nothing to work from.
  auto moved = ops::run_git(dir, ops::GitCall{.args = {"branch", "-f", "--end-of-options", branch, *head}});
  if (!moved) return std::unexpected(moved.error());
  ops::relay_git_messages(*moved);
  if (!moved->success()) return base::fail("git could not set branch {}: the book is not saved", branch);
  books::Corvelle book;
  book.id = id;
  book.name = name;
  book.summary = summary;
  book.created_at = request.created_at;
  book.base_ref = base;
  book.branch = branch;
  book.head_ref = *head;
  book.symbols = drop_excluded(collect_symbols(dir, base, *head, request.include_file, !files.empty()),
                               request.exclude_symbol);
  if (latest) book.parent = latest->id;
  book.intent = request.intent;
  book.include_files = request.include_file;
  book.exclude_symbols = request.exclude_symbol;
  book.notes = request.notes;
  book.state = books::State::Present;
  if (auto saved = books::save_book(dir, book); !saved) return std::unexpected(saved.error());
  (void)remember_book(dir, book);
  return book;
}

}  // namespace capture
