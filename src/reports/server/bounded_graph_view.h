// The graph document a browser can take: at most `limit` nodes, the most
// connected of those that pass a kind and a name filter, and the edges
// among them, with the counts of the whole graph beside them.
//
// A project of a few thousand files holds hundreds of thousands of nodes;
// its whole document is close to a hundred megabytes, which the page
// downloaded and parsed on every load only to draw 2000 of them. Here the
// server picks the nodes the page draws, so what crosses the wire is
// bounded by the limit, not by the project.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "backend/backend.h"
#include "base/error.h"

namespace server {

// More nodes than this in one answer would bring back the document the
// bound is there to avoid.
inline constexpr std::size_t kMaxGraphLimit = 10000;
// The nodes an answer asked without a limit holds at most: a graph within
// it goes whole, a larger one as its most connected part, which the
// answer says it is (a project of a few thousand files would otherwise be
// sent whole, some hundred megabytes).
inline constexpr std::size_t kDefaultGraphLimit = 5000;

struct GraphViewBound {
  std::size_t limit = 0;  // 1 to kMaxGraphLimit
  std::string type;       // the exact kind; empty keeps every kind
  std::string search;     // a piece of the name, any case; empty keeps all
  // The request gave no limit: the answer says it was cut, and how to ask
  // for more.
  bool by_default = false;
};

// The bound a request's `limit`, `type` and `q` give; an error whose text
// says what is wrong with `limit` otherwise.
base::Result<GraphViewBound> parse_graph_bound(const std::string& limit, std::string type, std::string search);

// The stored kind a request's `type` names, in any case the way a name
// filter ignores case: the kind as given when the graph holds it, else
// its upper-case spelling when that is a code kind, else its upper- or
// lower-case spelling when the graph holds that. Anything else is refused with the code
// kinds named, so a mistyped kind is not taken for an empty answer. None when
// the kind is unknown; an error only when the store cannot be read.
base::Result<std::optional<std::string>> known_graph_type(const backend::Backend& graph, std::string_view asked);
// The refusal of an unknown kind, naming the code kinds.
std::string unknown_graph_type_message(std::string_view asked);

// The graph document of a graph without a single node, with a "no_graph"
// text added saying the project is not indexed and how to index it (the
// page shows it in place of an empty drawing that says nothing). `path`
// names the project's folder.
std::string with_no_graph_note(std::string document, const std::string& path);
// The text itself, for the other answers that report an empty graph.
std::string no_graph_text(const std::string& path);

// {"nodes":[...],"edges":[...],"stats":{...},"matched":N}: nodes in the
// order the store lists them, `stats` counted over the whole graph and
// `matched` the number of nodes that passed the filters, of which at most
// `limit` are sent. Ties in connectedness keep the store's order. A bound
// `by_default` that left nodes out adds "truncated":true, "limit" and a
// "more" text naming the parameters that ask for another part.
base::Result<std::string> build_bounded_graph_document(const backend::Backend& graph, const GraphViewBound& bound);

}  // namespace server
