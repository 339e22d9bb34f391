// Scanning the graph beside its build; see piped_scan.h.
#include "reports/common/piped_scan.h"

#include <array>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "index/bounded_queue.h"

namespace reports {
namespace {

// Rows of TEXTS texts and NUMBERS numbers whose texts live in one buffer.
template <std::size_t Texts, std::size_t Numbers>
struct RowBatch {
  // Places are kept as offsets, not pointers, because `text` may move in memory as it grows.
  struct Row {
    std::array<std::uint32_t, Texts> at{};
    std::array<std::uint32_t, Texts> size{};
    std::array<std::int64_t, Numbers> number{};
  };
  std::string text;
  std::vector<Row> rows;

  // Appends the texts back to back and notes where each starts: "ab" then "c" in an empty batch
  // gives offsets 0 and 2, sizes 2 and 1.
  void add(const std::array<std::string_view, Texts>& texts, const std::array<std::int64_t, Numbers>& numbers) {
    Row row;
    for (std::size_t i = 0; i < Texts; ++i) {
      row.at[i] = static_cast<std::uint32_t>(text.size());
      row.size[i] = static_cast<std::uint32_t>(texts[i].size());
      text.append(texts[i]);
    }
    row.number = numbers;
    rows.push_back(row);
  }
  // The view points into this batch's buffer and holds only until the batch is changed, moved or
  // destroyed.
  std::string_view text_of(const Row& row, std::size_t i) const { return {text.data() + row.at[i], row.size[i]}; }
  // Full well before a 32-bit offset could overflow.
  bool full() const { return rows.size() >= kRows || text.size() >= kBytes; }

  // The limits are tested after a row is added, so a batch may pass the byte limit by the texts of
  // its last row.
  static constexpr std::size_t kRows = 16384;
  static constexpr std::size_t kBytes = std::size_t{8} << 20;
};

using NodeBatch = RowBatch<4, 2>;
using EdgeBatch = RowBatch<3, 1>;

// Enough to smooth the two sides' pace, little against the graph.
constexpr std::size_t kBatchesAhead = 8;

}  // namespace

struct PipedScans::State {
  indexing::BoundedQueue<NodeBatch> nodes{kBatchesAhead, 1};
  indexing::BoundedQueue<EdgeBatch> edges{kBatchesAhead, 1};
  // What each scan ended with, set before its queue ends.
  base::Status node_scan;
  base::Status edge_scan;
  std::future<void> scanning;
};

// The thread works through references to `graph` and to the heap-held State, so both must stay in
// place until it ends; the destructor's wait sees to the State.
PipedScans::PipedScans(const backend::Backend& graph) : state_(std::make_unique<State>()) {
  State& state = *state_;
  // The async policy is required: a deferred task would run only when waited for, and `nodes`
  // would block on a queue nobody fills.
  state.scanning = std::async(std::launch::async, [&graph, &state] {
    // A receiver that stopped leaves the rest of the scan unsent.
    bool receiving = true;
    NodeBatch nodes;
    state.node_scan = graph.scan_all_nodes([&](const backend::NodeView& row) {
      if (!receiving) return;
      nodes.add({row.id, row.name, row.node_type, row.file_path}, {row.start_line, row.end_line});
      // The exchange sends the full batch and leaves an empty one to fill. Once a send fails, the
      // callbacks return at once for the remaining rows.
      if (nodes.full()) receiving = state.nodes.send(std::exchange(nodes, {}));
    });
    // The last batch is seldom full, so the scan callback has not sent it.
    if (receiving && !nodes.rows.empty()) receiving = state.nodes.send(std::move(nodes));
    state.nodes.sender_done();
    EdgeBatch edges;
    // Edges are scanned only after a successful node scan with a receiver still there.
    if (state.node_scan && receiving)
      state.edge_scan = graph.scan_all_edges([&](const backend::EdgeView& row) {
        if (!receiving) return;
        edges.add({row.source, row.target, row.relation}, {row.call_line});
        if (edges.full()) receiving = state.edges.send(std::exchange(edges, {}));
      });
    if (receiving && !edges.rows.empty()) (void)state.edges.send(std::move(edges));
    // Reached on every normal path, even when no edge was scanned, so that `edges` sees its queue
    // end.
    state.edges.sender_done();
  });
}

// Both queues are closed before the wait; a scan held up sending to a full queue would otherwise
// never finish.
PipedScans::~PipedScans() {
  state_->nodes.close_receiver();
  state_->edges.close_receiver();
  state_->scanning.wait();
}

// The status is read only after the queue has ended, since the scanning thread writes it before
// `sender_done`. The text indexes follow the order given to `add`, and the views passed to `visit`
// last only for that call.
base::Status PipedScans::nodes(const NodeVisit& visit) {
  while (std::optional<NodeBatch> batch = state_->nodes.receive())
    for (const NodeBatch::Row& row : batch->rows)
      visit({batch->text_of(row, 0), batch->text_of(row, 1), batch->text_of(row, 2), batch->text_of(row, 3),
             row.number[0], row.number[1]});
  return state_->node_scan;
}

base::Status PipedScans::edges(const EdgeVisit& visit) {
  while (std::optional<EdgeBatch> batch = state_->edges.receive())
    for (const EdgeBatch::Row& row : batch->rows)
      visit({batch->text_of(row, 0), batch->text_of(row, 1), batch->text_of(row, 2), row.number[0]});
  return state_->edge_scan;
}

}  // namespace reports
