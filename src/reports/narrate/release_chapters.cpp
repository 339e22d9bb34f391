// Release chapters from git; see release_chapters.h.
#include "reports/narrate/release_chapters.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "analysis/diff/git_runner.h"
#include "base/output.h"
#include "base/text.h"

namespace narrate {

namespace {

// Standard output of a successful run, invalid UTF-8 replaced; none otherwise.
std::optional<std::string> git_output(const std::filesystem::path& dir, std::vector<std::string> args) {
  // A failed start and a nonzero exit both give none, so callers cannot tell them apart; a
  // successful run that prints nothing gives an empty string instead.
  auto ran = analyze::run_git_in(dir, std::move(args));
  if (!ran || !ran->success()) return std::nullopt;
  return base::lossy_utf8(ran->stdout_text);
}

// The gate each query puts before placing a ref in git's arguments. An empty ref is refused too,
// which `tags_in_range` relies on when `default_from_ref` passes "" as the lower bound.
bool passable(std::string_view ref) { return !ref.empty() && ref.front() != '-'; }

std::optional<std::string> single(std::optional<std::string> output) {
  if (!output) return std::nullopt;
  return std::string(base::trim_white_space(*output));
}

// Blank lines are dropped, so a commit with an empty subject leaves no entry and the list can be
// shorter than the range.
std::vector<std::string> lines_of(const std::optional<std::string>& output) {
  std::vector<std::string> lines;
  if (!output) return lines;
  for (auto line : base::split_lines(*output)) {
    auto trimmed = base::trim_white_space(line);
    if (!trimmed.empty()) lines.emplace_back(trimmed);
  }
  return lines;
}

std::string range_of(std::string_view from, std::string_view to) {
  return std::string(from) + ".." + std::string(to);
}

}  // namespace

std::optional<std::string> rev_parse(const std::filesystem::path& dir, std::string_view ref) {
  if (!passable(ref)) return std::nullopt;
  return single(git_output(dir, {"rev-parse", std::string(ref)}));
}

std::optional<std::int64_t> commit_time(const std::filesystem::path& dir, std::string_view ref) {
  if (!passable(ref)) return std::nullopt;
  auto text = single(git_output(dir, {"log", "-1", "--format=%ct", std::string(ref)}));
  if (!text) return std::nullopt;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  // The whole text has to be one number: "1700000000" passes, while "17x" stops early and gives
  // none.
  if (error != std::errc() || end != text->data() + text->size() || text->empty()) return std::nullopt;
  return value;
}

std::optional<std::string> commit_date(const std::filesystem::path& dir, std::string_view ref) {
  if (!passable(ref)) return std::nullopt;
  return single(git_output(dir, {"log", "-1", "--format=%cs", std::string(ref)}));
}

// A commit's subject as the book shows it: anyone who committed wrote it,
// and escapes, bells or carriage returns in it would restyle the terminal
// of whoever reads the book with cat or less.
std::string shown_subject(std::string_view subject) { return base::terminal_lines(subject); }

std::vector<std::string> commit_subjects(const std::filesystem::path& dir, std::string_view from, std::string_view to) {
  if (!passable(from) || !passable(to)) return {};
  std::vector<std::string> subjects = lines_of(git_output(dir, {"log", "--no-merges", "--pretty=%s", range_of(from, to)}));
  for (auto& subject : subjects) subject = shown_subject(subject);
  return subjects;
}

// Only `to` is checked here, since `from` reaches git solely through `commit_time`, which does its
// own check.
std::vector<std::pair<std::string, std::string>> tags_in_range(const std::filesystem::path& dir, std::string_view from,
                                                               std::string_view to) {
  if (!passable(to)) return {};
  const auto tags = lines_of(git_output(dir, {"tag", "--merged", std::string(to)}));
  // An unknown lower time becomes 0 and an unknown upper one the largest value, so a missing bound
  // widens the window instead of emptying it.
  const std::int64_t lower = commit_time(dir, from).value_or(0);
  const std::int64_t upper = commit_time(dir, to).value_or(std::numeric_limits<std::int64_t>::max());
  struct Kept {
    std::int64_t time;
    std::string name, date;
  };
  std::vector<Kept> kept;
  for (const auto& tag : tags) {
    // A session checkpoint is a bookmark of the working state, not a
    // release: it never bounds a range or a chapter.
    if (tag.starts_with("checkpoint/")) continue;
    // Tag names come from the repository: one beginning with "-" is never
    // handed to git where it could be read as an option.
    auto time = commit_time(dir, tag);
    // The window compares committer times, not ancestry. With `from` at 100 and `to` at 500, tags
    // at 300 and 500 stay, while one at 100 is dropped because the lower bound is exclusive.
    if (!time || !(lower < *time && *time <= upper)) continue;
    kept.push_back({*time, tag, commit_date(dir, tag).value_or("")});
  }
  // Stable, so tags with equal times, such as two on one commit, keep the order in which git
  // listed them.
  std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.time < b.time; });
  std::vector<std::pair<std::string, std::string>> out;
  for (auto& k : kept) out.emplace_back(std::move(k.name), std::move(k.date));
  return out;
}

// The result serves as an exclusive bound: with tags v1 and v2 below `to` it is v1, and the story
// starts with the commits after v1.
base::Result<std::string> default_from_ref(const std::filesystem::path& dir, std::string_view to) {
  if (auto ok = analyze::checked_ref(to); !ok) return std::unexpected(ok.error());
  auto tags = tags_in_range(dir, "", to);
  if (!tags.empty()) return tags.front().first;
  // The exit status is not looked at: a run without output falls through to the error at the end.
  // Joined histories can have several roots, and only the first line printed is taken.
  auto ran = analyze::run_git_in(dir, {"rev-list", "--max-parents=0", std::string(to)});
  if (!ran) return std::unexpected(std::move(ran.error()).context("git rev-list failed"));
  const std::string out = base::lossy_utf8(ran->stdout_text);
  const std::string first(base::trim_white_space(std::string_view(out).substr(0, out.find('\n'))));
  if (!first.empty()) return first;
  return base::fail("could not resolve a default --from (no tags, no root commit)");
}

base::Status check_chapter_granularity(std::string_view per) {
  const std::string lowered = base::ascii_lower(per);
  if (lowered == "release" || lowered == "commit") return {};
  return base::fail("unknown --per `{}` (expected release or commit)", base::escape_controls(per));
}

std::vector<ReleaseChapter> build_chapters(const std::filesystem::path& dir, std::string_view per,
                                           std::uint64_t max_chapters, std::string_view from, std::string_view to) {
  const bool per_commit = base::ascii_lower(per) == "commit";
  if (!per_commit) {
    auto tags = tags_in_range(dir, from, to);
    if (!tags.empty()) {
      std::vector<ReleaseChapter> chapters;
      // Each tag closes one chapter and opens the next, so the chapters neither overlap nor leave
      // gaps between bounds. From v1.0 to HEAD with tags v1.1 and v1.2, the bounds are v1.0 to
      // v1.1, v1.1 to v1.2, then v1.2 to HEAD.
      std::string boundary(from);
      for (auto& [tag, date] : tags) {
        chapters.push_back({tag, date, boundary, tag});
        boundary = tag;
      }
      auto last = rev_parse(dir, boundary);
      auto head = rev_parse(dir, to);
      // A failed lookup on either side counts as a difference, so the closing chapter is kept.
      if (!(last && head && *last == *head))
        chapters.push_back({"Unreleased", commit_date(dir, to).value_or(""), boundary, std::string(to)});
      return chapters;
    }
  }
  std::vector<ReleaseChapter> chapters;
  if (passable(from) && passable(to)) {
    // Fields are split by the unit separator (0x1f) rather than a space or a bar, which subjects
    // commonly contain. `--reverse` gives the oldest-first order that the cap below depends on.
    auto output = git_output(dir, {"log", "--no-merges", "--reverse", "--pretty=%H%x1f%h%x1f%cI%x1f%s", range_of(from, to)});
    if (output) {
      for (auto line : base::split_lines(*output)) {
        if (line.ends_with('\r')) line.remove_suffix(1);
        std::vector<std::string> fields;
        size_t start = 0;
        while (true) {
          const size_t unit = line.find('\x1f', start);
          // The last field has no separator after it and runs to the end of the line.
          fields.emplace_back(line.substr(start, unit == std::string_view::npos ? std::string_view::npos : unit - start));
          if (unit == std::string_view::npos) break;
          start = unit + 1;
        }
        // A line without any separator is not a record. Shorter records are padded to four fields,
        // so the indexing below stays in bounds, and fields beyond the fourth are cut.
        if (fields.size() < 2) continue;
        fields.resize(4);
        // Merges are left out of the log, so "^" names the commit's only parent and the chapter's
        // range holds that one commit.
        chapters.push_back({fields[1] + " " + shown_subject(fields[3]), fields[2], fields[0] + "^", fields[0]});
      }
    }
  }
  if (!per_commit && !chapters.empty())
    base::eprint("narrate: no tags in range \u2014 falling back to per-commit chapters\n");
  // The subtraction runs only when the count exceeds the cap, so it cannot wrap. With 60 commits
  // and a cap of 50, the first 10 entries, the oldest, are erased.
  if (chapters.size() > max_chapters) {
    const auto dropped = chapters.size() - max_chapters;
    base::eprint("narrate: range has {} commits; keeping the {} most recent ({} older dropped)\n", chapters.size(),
                 max_chapters, dropped);
    chapters.erase(chapters.begin(), chapters.begin() + static_cast<std::ptrdiff_t>(dropped));
  }
  // Empty for a refused ref, a failed git run or a range without commits alike; `run_narrate`
  // reports each as no changes found.
  return chapters;
}

}  // namespace narrate
