// See bundles.h.
#include "books/bundles.h"

#include <set>
#include <system_error>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/output.h"
#include "base/shell_word.h"
#include "books/arrived_book.h"
#include "books/book_git.h"
#include "books/bundle_integrity.h"
#include "books/book_services.h"
#include "books/book_store.h"
#include "books/export_document.h"
#include "books/feature_code.h"
#include "store/quoting.h"
#include "workspace/project_config_record.h"

namespace ops {

namespace fs = std::filesystem;

namespace {

// A relative path that starts with "-" would reach git as an option.
std::string path_arg(const fs::path& path) {
  std::string text = path.string();
  if (text.starts_with("-")) return "./" + text;
  return text;
}

bool has_dot_dot(const fs::path& path) {
  for (const auto& part : path)
    if (part == "..") return true;
  return false;
}

}  // namespace

base::Result<std::string> export_bundle(const fs::path& root, std::string_view feature,
                                        const std::optional<std::string>& file) {
  auto found = find_exact(timeline_books(root), feature);
  if (!found) return base::fail("no Corvelle `{}`{}", feature, books::unreadable_books_note(root));
  base::write_stderr(same_name_note(*found));
  std::optional<books::Corvelle> book = std::move(found->book);
  if (auto checked = check_book_record(root, *book); !checked) return std::unexpected(checked.error());
  std::string sidecar_text;
  if (file) {
    sidecar_text = *file;
  } else {
    // The default file lies in the current folder; a name that climbs out
    // of it or is absolute would put it elsewhere.
    fs::path named(book->name + ".corvelle");
    if (named.is_absolute() || has_dot_dot(named))
      return base::fail("the name `{}` does not make a file name inside this folder; pass --file", book->name);
    sidecar_text = book->name + ".corvelle";
  }
  const fs::path sidecar(sidecar_text);
  const fs::path bundle(sidecar_text + ".bundle");
  auto ran = run_git(root, GitCall{.args = {"bundle", "create", path_arg(bundle), "refs/heads/" + book->branch},
                                   .timeout = kGitTransferTimeout});
  if (!ran) return std::unexpected(ran.error());
  relay_git_messages(*ran);
  if (!ran->success()) return base::fail("git bundle create failed");
  if (auto written = books::write_export_document(sidecar, *book, bundle); !written)
    return std::unexpected(written.error());
  return fmt::format("Pushed `{}` \u2192 {} (+ {}). Share both; import with: cvn qv pull {}\n", book->name,
                     sidecar.string(), bundle.string(), base::shell_word(sidecar.string()));
}

namespace {

struct Dependency {
  std::string id;
  std::string name;
};

// What the feature uses but does not define: the definitions it changed
// (they were there before it) and those of its files' earlier versions
// that its definitions call. Its own new definitions are never missing
// where it is pulled: the merge brings them.
base::Result<std::vector<Dependency>> book_dependencies(const fs::path& root, const books::Corvelle& book) {
  std::vector<Dependency> needed;
  if (book.symbols.empty() || book.base_ref == book.head_ref) return needed;
  auto files = read_feature_files(root, book.base_ref, book.head_ref, book.include_files);
  if (!files) return std::unexpected(files.error());
  const std::set<std::string> symbols(book.symbols.begin(), book.symbols.end());
  std::set<std::string> added_names, seen;
  auto need = [&](const Definition& d) {
    if (seen.insert(d.id).second) needed.push_back({d.id, d.name});
  };
  for (const auto& file : *files)
    for (const auto& d : file.head)
      if (symbols.contains(d.id) && !find_by_key(file.base, d.key)) added_names.insert(d.name);
  for (const auto& file : *files) {
    for (const auto& d : file.head) {
      if (!symbols.contains(d.id)) continue;
      if (const Definition* before = find_by_key(file.base, d.key)) need(*before);
      for (const auto& callee : d.callees) {
        if (added_names.contains(callee)) continue;
        for (const auto& other : *files)
          for (const auto& earlier : other.base)
            if (earlier.name == callee) need(earlier);
      }
    }
  }
  return needed;
}

// Files opening the graph made in a checkout that had none (`.cvn.json`,
// `.cvnignore`), set aside while a branch that commits its own copies is
// merged: untracked, they stand in the merge's way and git refuses it
// ("untracked working tree files would be overwritten"). What the merge
// did not bring back (it failed, or stopped before writing them) is put
// back as it was, so the project keeps a configuration either way. A file
// the user changed, one git tracks, or one the branch lacks is left alone.
class MadeFilesSetAside {
 public:
  MadeFilesSetAside(const fs::path& root, const std::string& branch) : root_(root) {
    for (const std::string& name : workspace::ProjectConfig::files_as_made(root)) {
      const std::string relative = "./" + name;
      auto tracked = run_git(root, GitCall{.args = {"ls-files", "--error-unmatch", "--", relative}});
      if (!tracked || tracked->success()) continue;
      auto in_branch = run_git(root, GitCall{.args = {"cat-file", "-e", "refs/heads/" + branch + ":" + relative}});
      if (!in_branch || !in_branch->success()) continue;
      auto text = base::read_file(root / name);
      std::error_code ec;
      if (!text || !fs::remove(root / name, ec)) continue;
      kept_.emplace_back(name, std::move(*text));
    }
  }
  ~MadeFilesSetAside() {
    for (const auto& [name, text] : kept_) {
      std::error_code ec;
      if (fs::exists(fs::symlink_status(root_ / name, ec))) continue;
      if (auto written = base::write_file_atomically(root_ / name, text, {.create_parents = false}); !written)
        base::eprint("Warning: could not put back {}: {}\n", name, written.error().one_line());
    }
  }
  MadeFilesSetAside(const MadeFilesSetAside&) = delete;
  MadeFilesSetAside& operator=(const MadeFilesSetAside&) = delete;

 private:
  fs::path root_;
  std::vector<std::pair<std::string, std::string>> kept_;
};

base::Result<std::string> pull_stored(const fs::path& root, std::string_view target, bool apply) {
  auto found = find_exact(timeline_books(root), target);
  if (!found)
    return base::fail("no Corvelle `{}` and no such bundle file{}", target, books::unreadable_books_note(root));
  base::write_stderr(same_name_note(*found));
  std::optional<books::Corvelle> book = std::move(found->book);
  auto graph = open_graph(root);
  if (!graph) return std::unexpected(graph.error());
  if (graph->is_graph_service() || graph->embedded_store() == nullptr)
    return base::fail("Corvelle requires the datalog backend");
  auto needed = book_dependencies(root, *book);
  std::vector<std::string> missing;
  for (const auto& dependency : needed ? *needed : std::vector<Dependency>{}) {
    auto result = graph->embedded_store()->run_script(
        fmt::format("?[id] := *code_node{{id, name}}, name = \"{}\"", datalog_store::quote_string(dependency.name).view()),
        datalog::Mode::ReadOnly);
    if (!result || result->rows.empty()) missing.push_back(dependency.id);
  }
  std::string out = fmt::format("Pull `{}` (branch {}):\n", book->name, book->branch);
  if (!needed) out += fmt::format("  (dependencies not checked: {})\n", needed.error().one_line());
  if (!missing.empty()) {
    out += fmt::format("  ! {} missing dependency symbol(s) not present here:\n", missing.size());
    for (const auto& m : missing) out += fmt::format("    {}\n", m);
  }
  // A rollback removes the feature's lines from a checkout that still holds
  // its branch: merging that branch again is "Already up to date" and
  // brings nothing back, so the book must not be called present. The dry
  // run says so too, rather than promise what --apply will refuse.
  bool merge_brings_nothing = false;
  if (book->state == books::State::RolledBack) {
    // The branch comes from the store file: checked before git sees it.
    if (auto checked = check_book_record(root, *book); !checked) return std::unexpected(checked.error());
    auto contained = run_git(root, GitCall{.args = {"merge-base", "--is-ancestor", "--end-of-options",
                                                    "refs/heads/" + book->branch, "HEAD"}});
    merge_brings_nothing = contained && contained->success();
  }
  const std::string restore_hint = fmt::format(
      "Restore them from the branch instead (git checkout {} -- <file>) or revert the rollback's edit", book->branch);
  if (!apply) {
    if (merge_brings_nothing)
      return out + fmt::format("  ! {} is already part of this branch: a merge brings back nothing the rollback "
                               "removed. {}.\n\nDry run \u2014 nothing changed.\n",
                               book->branch, restore_hint);
    return out + "\nDry run \u2014 nothing changed. Re-run with --apply to merge the feature branch.\n";
  }
  if (!missing.empty())
    return base::fail("cannot apply `{}` \u2014 missing dependencies (see report); flag, not force", book->name);
  // A store file can arrive with a clone: its branch is checked like a
  // sidecar's before git sees it.
  if (auto checked = check_book_record(root, *book); !checked) return std::unexpected(checked.error());
  if (merge_brings_nothing)
    return base::fail(
        "cannot bring back `{}` by a merge: {} is already part of this branch, so git has nothing to merge and the "
        "lines the rollback removed stay removed. {}; the book stays rolled back",
        book->name, book->branch, restore_hint);
  base::Result<base::ProcessOutput> merged = base::fail("git merge was not run");
  {
    MadeFilesSetAside set_aside(root, book->branch);
    merged = run_git(root, GitCall{.args = {"merge", "--no-edit", "--end-of-options", "refs/heads/" + book->branch},
                                   .timeout = kGitTransferTimeout});
  }
  if (!merged) return std::unexpected(merged.error());
  relay_git_messages(*merged);
  if (!merged->success()) {
    // Stopped on conflicts, the merge is under way and the user finishes
    // it: the feature is on its way in. Refused before it began (local
    // changes in its way, no committer identity), nothing came in and the
    // book keeps the state it had.
    auto in_merge = run_git(root, GitCall{.args = {"rev-parse", "-q", "--verify", "MERGE_HEAD"}});
    if (in_merge && in_merge->success()) {
      book->state = books::State::Present;
      if (auto saved = books::save_book(root, *book); !saved) return std::unexpected(saved.error());
      return base::fail("git merge {} stopped on conflicts: resolve them and commit to finish bringing in `{}`",
                        book->branch, book->name);
    }
    return base::fail("git merge {} failed, so nothing was merged (git says why above); once that is fixed, run: "
                      "cvn qv pull {} --apply",
                      book->branch, book->id);
  }
  book->state = books::State::Present;
  if (auto saved = books::save_book(root, *book); !saved) return std::unexpected(saved.error());
  return out + fmt::format("\nApplied \u2014 merged {}. Run code_build / code_test.\n", book->branch);
}

base::Result<std::string> pull_sidecar(const fs::path& root, const fs::path& sidecar, bool apply) {
  auto document = books::read_export_document(sidecar);
  if (!document) return std::unexpected(document.error());
  const auto& book = document->book;
  if (auto checked = check_book_record(root, book); !checked) return std::unexpected(checked.error());
  // The bundle lies beside the sidecar, named by one plain file name.
  const fs::path name = document->bundle_path.filename();
  if (name.empty() || name == "." || name == ".." ||
      document->bundle_path != (sidecar.parent_path().empty() ? fs::path(".") : sidecar.parent_path()) / name)
    return base::fail("refusing the sidecar: field `bundle` must be a file name beside it");
  const std::string bundle = path_arg(document->bundle_path);
  const auto pack_problem = bundle_pack_problem(document->bundle_path);
  if (!apply) {
    auto verified = run_git(root, GitCall{.args = {"bundle", "verify", bundle}, .timeout = kGitTransferTimeout});
    const bool ok = verified && verified->success();
    const std::string verdict = !ok            ? "WARNING: git bundle verify failed"
                                : pack_problem ? "WARNING: " + path_arg(document->bundle_path) + ": " + *pack_problem
                                               : "verified";
    return fmt::format("Bundle `{}` (branch {}): {}\nDry run \u2014 nothing changed. Re-run with --apply to import + merge.\n",
                       book.name, book.branch, verdict);
  }
  // Verify, fetch, and only then save: a failure leaves no book without
  // its branch.
  if (pack_problem)
    return base::fail(base::Error(fmt::format("{}: {}", path_arg(document->bundle_path), *pack_problem))
                          .context("the bundle cannot be imported; nothing changed"));
  auto verified = run_git(root, GitCall{.args = {"bundle", "verify", bundle}, .timeout = kGitTransferTimeout});
  if (!verified) return std::unexpected(verified.error());
  if (!verified->success()) {
    relay_git_messages(*verified);
    return base::fail(base::Error("git bundle verify failed").context("git fetch from bundle failed"));
  }
  const std::string ref = "refs/heads/" + book.branch;
  auto fetched = run_git(root, GitCall{.args = {"fetch", bundle, ref + ":" + ref}, .timeout = kGitTransferTimeout});
  if (!fetched) return std::unexpected(fetched.error());
  relay_git_messages(*fetched);
  if (!fetched->success()) return base::fail("git fetch from bundle failed");
  // A merge that cannot run leaves the book listed as not present.
  if (auto saved = books::save_book(root, as_arrived(root, book)); !saved) return std::unexpected(saved.error());
  auto merged = pull_stored(root, book.id, true);
  if (!merged) return std::unexpected(merged.error());
  return fmt::format("Imported `{}`.\n", book.name) + *merged;
}

}  // namespace

base::Result<std::string> pull_book(const fs::path& root, std::string_view target, bool apply) {
  std::error_code ec;
  const fs::path path{std::string(target)};
  if (fs::is_regular_file(path, ec)) return pull_sidecar(root, path, apply);
  return pull_stored(root, target, apply);
}

}  // namespace ops
