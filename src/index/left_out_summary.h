// What the user is told of the files the index left out of the graph (too
// large, not UTF-8 text, a parse that ran out of time): one line for the
// run's summary, `cvn stats` and `cvn doctor`, and the reason of one file
// for a listing. A gap in the graph is never silent. Pure text.
#pragma once

#include <string>
#include <string_view>

#include "index/structure_cache_records.h"

namespace indexing {

// "not valid UTF-8 text", "over the size limit (CVN_MAX_FILE_BYTES)" or
// "its parse ran out of time (CVN_MAX_PARSE_MS)", for a kSkipped... text
// (an empty one is the size's, as stored records read).
std::string left_out_reason_text(std::string_view reason);

// "2 files left out of the graph: 1 not valid UTF-8 text (./a.py), 1 over
// the size limit (CVN_MAX_FILE_BYTES) (./big.js)", naming a few files per
// reason in key order; "" when `files` is empty.
std::string left_out_summary(const SkippedFiles& files);

}  // namespace indexing
