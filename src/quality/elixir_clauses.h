// Elixir writes one function as several clauses (`defp count([], n)`,
// `defp count([_ | rest], n)`), each a definition of the graph, and the
// graph links a call of the name to the module's first definition of it,
// whatever its arity (a piped call passes one argument more than it
// writes). So any of the module's definitions of a called name may be what
// runs.
#pragma once

#include <unordered_set>
#include <string_view>
#include <vector>

#include "backend/graph_store.h"
#include "quality/dead_code_edges.h"

namespace handlers_quality {

// The ids of Elixir definitions that no call names but that share their
// module and name with one a call names; `node_called` flags each node
// of `nodes` a call names.
std::unordered_set<std::string_view> elixir_clauses_of_called(const std::vector<backend::NodeView>& nodes,
                                                              const DeadCodeEdges& edges,
                                                              const std::vector<char>& node_called);

}  // namespace handlers_quality
