// The syntax trees of the files a watcher parsed last, kept so that the
// next parse of one of them starts from its old tree.
//
// An edit of a large C file spent most of its processor time before it
// showed in the grammar's parse of the whole text (eswitch.c, 57 KB: about
// 8 ms of the 16 its worker ran), though an edit changes a few lines: given
// the old tree and where the text changed, the runtime reads again only
// the part around the change and takes the rest of the old tree as it is.
// On a machine with more runnable work than processors the edit's worker
// gets a fraction of one, so every ms it runs shows several times over.
//
// A tree read from a kept one is taken only when it holds the old tree's
// errors, each where the edit moved it, and none within or beside what
// changed (same_errors_after_edit): where the grammar recovers from an
// error, it may recover differently when it starts from an old tree, and a
// file's graph must be what a parse of its text alone gives.
//
// Threads: one KeptSyntaxTrees belongs to the thread that parses with it
// (a watcher's worker, which every event of a path goes to).
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "parse/language.h"

namespace parser {

// Where `after` differs from `before`: the stretch between their common
// start and their common end, in bytes and in rows and byte columns, as
// ts_tree_edit takes it.
TSInputEdit edit_between(std::string_view before, std::string_view after);

// An ERROR node's or a MISSING node's bytes.
struct SyntaxErrorSpan {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  bool missing = false;
  bool operator==(const SyntaxErrorSpan&) const = default;
};
// The tree's ERROR and MISSING nodes in document order (an ERROR inside
// another too).
std::vector<SyntaxErrorSpan> syntax_error_spans(TSNode root);
// Whether `after` (a tree of the edited text) holds exactly the errors of
// `before` (its old tree's, from before the edit), those after the
// changed stretch moved by what it grew or shrank, with none of either
// overlapping or touching the stretch.
bool same_errors_after_edit(const std::vector<SyntaxErrorSpan>& before, const std::vector<SyntaxErrorSpan>& after,
                            const TSInputEdit& edit);

class KeptSyntaxTrees {
 public:
  struct TreeDeleter {
    void operator()(TSTree* tree) const { ts_tree_delete(tree); }
  };
  using Tree = std::unique_ptr<TSTree, TreeDeleter>;
  struct Kept {
    std::string text;  // the text the tree was read from, as the grammar got it
    Tree tree;
  };

  // At most `most_files` trees, of texts of at most `most_bytes` in all.
  KeptSyntaxTrees(std::size_t most_files, std::size_t most_bytes);

  // The tree kept for the path in that language, handed over (kept no
  // longer); none when there is none.
  std::optional<Kept> take(std::string_view path, Language language);
  // Keeps `tree` (the caller's own copy) as the latest of the path's; the
  // oldest trees go when the bounds are passed. A text over the byte bound
  // alone is not kept. The trees that go are set aside rather than freed:
  // freeing a large file's tree visits every node of it, and an edit's
  // parse keeps its tree before the edit shows. They are freed by
  // let_go_of_set_aside(), which a caller calls once its edit is in, or by
  // the next keep() (so no more than one keep's trees wait).
  void keep(std::string_view path, Language language, std::string_view text, Tree tree);
  void let_go_of_set_aside() { set_aside_.clear(); }

  std::size_t size() const { return entries_.size(); }
  std::size_t set_aside() const { return set_aside_.size(); }

 private:
  struct Entry {
    std::string path;
    Language language;
    Kept kept;
  };
  std::size_t most_files_;
  std::size_t most_bytes_;
  std::size_t bytes_ = 0;
  std::list<Entry> entries_;  // the latest first
  std::list<Entry> set_aside_;
};

}  // namespace parser
