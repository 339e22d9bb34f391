// Reading a whole result from the graph service page by page, so that no
// row limit cuts a dump short without a sign. The statement must order its
// rows by a unique key (the internal id of the node or relationship), which
// keeps the pages from overlapping or skipping rows.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "backend/graph_service/graph_service_store.h"

namespace backend {

// Runs "<statement> SKIP <offset> LIMIT <page_size>" through
// GraphServiceStore::query, page after page, until a page holds fewer rows
// than the page size; the rows of all pages in order, or the error of the
// first page that failed (the runner has logged it).
base::Result<std::vector<ReplyValue>> query_all_pages(const GraphServiceStore& store, std::string_view statement,
                                                      std::size_t page_size);

}  // namespace backend
