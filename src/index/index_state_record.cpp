// Reading and writing the index state document; see index_state_record.h.
#include "index/index_state_record.h"

namespace indexing {

base::Result<IndexState> read_index_state(std::string_view text) { return records::from_text<IndexState>(text); }

std::string index_state_text(const IndexState& state) { return records::to_pretty(state); }

}  // namespace indexing
