// The statement pieces and reply readers of the FalkorDB memory store:
// quoted literals, lists and numbers written into Cypher text, and the
// readers of GRAPH.QUERY result sets. Pure; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "backend/graph_service/reply_value.h"
#include "base/error.h"
#include "memory/graph_store/graph_store.h"

namespace falkor {

using backend::ReplyValue;

// A single-quoted literal's inside: "\" doubled, then "'" as "\'", line
// feed as "\n", carriage return as "\r"; tabs and the rest kept.
std::string cypher_quote(std::string_view text);
// "['a', 'b']"; "[]" when empty.
std::string cypher_string_list(const std::vector<std::string>& items);
// "[0.500000, 0.250000]": six decimals each; "[]" when empty.
std::string cypher_float_list(const std::vector<float>& values);
// The shortest decimal of a 32-bit value ("1", "0.85"); 0 for a value that
// is not finite.
std::string cypher_f32(float value);

std::string value_to_string(const ReplyValue& value);
std::int64_t value_to_i64(const ReplyValue& value);
float value_to_f32(const ReplyValue& value);
std::vector<std::string> value_to_string_list(const ReplyValue& value);
std::vector<float> value_to_f32_list(const ReplyValue& value);

// The rows section of a result set.
base::Result<std::vector<std::vector<ReplyValue>>> parse_rows(const ReplyValue& reply);
// The first value of the first row, 0 when there is none.
std::int64_t scalar(const ReplyValue& reply);
// Rows of 7 values (id, corvelle, text, tags, created_at, embedding,
// embedding_model); shorter rows are skipped.
base::Result<std::vector<graph_store::Engram>> rows_to_engrams(const ReplyValue& reply);
// Rows of 6 values (subject, type, object, predicate, salience,
// from_engram) with a subject and an object; a reply of another shape
// gives none.
std::vector<graph_store::Synapse> rows_to_synapses(const ReplyValue& reply);

}  // namespace falkor
