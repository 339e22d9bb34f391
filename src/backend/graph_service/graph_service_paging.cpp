// Paged reads; see graph_service_paging.h.
#include "backend/graph_service/graph_service_paging.h"

#include "backend/graph_service/reply_decoders.h"

namespace backend {

// Collects pages by raising the offset until a short one arrives; rows of earlier pages are
// dropped if a later page fails.
base::Result<std::vector<ReplyValue>> query_all_pages(const GraphServiceStore& store, std::string_view statement,
                                                      std::size_t page_size) {
  std::vector<ReplyValue> rows;
  for (std::size_t offset = 0;; offset += page_size) {
    auto page = store.query(fmt::format("{} SKIP {} LIMIT {}", statement, offset, page_size));
    if (!page) return std::unexpected(std::move(page.error()));
    const auto& page_rows = reply_rows(*page);
    rows.insert(rows.end(), page_rows.begin(), page_rows.end());
    // 4000 rows at 2000 a page take a third, empty read; page_size must be above 0.
    if (page_rows.size() < page_size) return rows;
  }
}

}  // namespace backend
