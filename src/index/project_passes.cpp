// The project-wide passes after a full index; see project_passes.h.
#include "index/project_passes.h"

#include <mutex>

#include <fmt/format.h>

#include "analysis/taint/interproc_pass.h"
#include "analysis/taint/interproc_store.h"
#include "analysis/taint/sink_edges.h"
#include "store/datalog_store.h"
#include "store/quoting.h"

namespace indexing {

namespace {

// The cross-file taint pass's view of the embedded store: each member is
// the store's operation of the same meaning. The pass's own earlier edges
// are found through the range of sink ids on the target index, not by a
// scan of every edge.
class EmbeddedInterprocStore final : public taint::InterprocStore {
 public:
  explicit EmbeddedInterprocStore(datalog_store::DatalogStore& store) : store_(store) {}

  base::Result<std::vector<std::string>> stored_file_paths() override { return store_.file_paths(); }
  std::size_t delete_pass_edges(std::string_view target_name) override {
    const std::string script = fmt::format(
        "{{?[source, target, relation] := *code_edge{{source, target, relation, target_name}}, starts_with(target, "
        "\"{}\"), relation = \"TAINTS\", target_name = $name :rm code_edge {{source, target, relation}}}}",
        datalog_store::quote_string(taint::sink_node_id("")).view());
    auto removed = store_.execute(script, {{"name", datalog::Value(std::string(target_name))}});
    // The pass's sink nodes (no file: they stand for the project) that no
    // edge reaches any more go too, as a clean index would not have them;
    // the run's writes bring back those still reached.
    const std::string orphans = fmt::format(
        "{{?[id] := *code_node{{id, file_path}}, starts_with(id, \"{}\"), file_path = \"\", "
        "not *code_edge{{target: id}} :rm code_node {{id}}}}",
        datalog_store::quote_string(taint::sink_node_id("")).view());
    (void)store_.execute(orphans, {});
    return removed ? removed->rows.size() : 0;
  }
  base::Status put_nodes(const std::vector<parser::CodeNode>& nodes) override { return store_.put_nodes(nodes); }
  base::Status put_edges(const std::vector<parser::CodeEdge>& edges) override { return store_.put_edges(edges); }

 private:
  datalog_store::DatalogStore& store_;
};

}  // namespace

namespace {

std::mutex pattern_pass_mutex;
PatternPass installed_pattern_pass;  // guarded by pattern_pass_mutex

}  // namespace

void install_pattern_pass(PatternPass pass) {
  std::lock_guard lock(pattern_pass_mutex);
  installed_pattern_pass = std::move(pass);
}

base::Status recompute_patterns(const backend::Backend& backend, const std::filesystem::path& root) {
  PatternPass pass;
  {
    std::lock_guard lock(pattern_pass_mutex);
    pass = installed_pattern_pass;
  }
  if (!pass) return {};
  return pass(backend, root);
}

base::Status interproc_taint(const backend::Backend& backend, const std::filesystem::path& root,
                             taint::KnownSummaries known) {
  auto planned = plan_interproc_taint(backend, root, std::move(known));
  if (!planned) return std::unexpected(planned.error());
  return write_interproc_taint(backend, std::move(*planned));
}

base::Result<taint::SinkEdges> plan_interproc_taint(const backend::Backend& backend, const std::filesystem::path& root,
                                                    taint::KnownSummaries known) {
  datalog_store::DatalogStore* store = backend.embedded_store();
  if (store == nullptr) return taint::SinkEdges{};  // the graph service has no such pass
  EmbeddedInterprocStore view(*store);
  return taint::plan_taint_interproc(view, root, taint::parser_def_use(), std::move(known));
}

base::Status write_interproc_taint(const backend::Backend& backend, taint::SinkEdges planned) {
  datalog_store::DatalogStore* store = backend.embedded_store();
  if (store == nullptr) return {};
  EmbeddedInterprocStore view(*store);
  return taint::write_taint_interproc(view, std::move(planned));
}

}  // namespace indexing
