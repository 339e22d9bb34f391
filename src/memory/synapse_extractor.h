// Synapses read out of a memory's text: "A verb B" statements between code
// terms (the loader reads the config), each a subject, a predicate from a
// fixed table of thirteen phrasings, an object and a salience (0.85 when
// both terms look like code, else 0.55). The table is compiled once per
// process and shared; the calls are pure and safe from any thread.
#pragma once

#include <string_view>
#include <vector>

#include "memory/graph_store/graph_store.h"

namespace synapse_extractor {

// Grouped by table row, in text order within a row; one synapse per
// (subject, predicate, object) as written.
std::vector<graph_store::Synapse> extract_synapses(std::string_view text, std::string_view engram_id);

// An underscore, "::", ".", or both an ASCII capital and an ASCII small
// letter.
bool looks_like_code(std::string_view term);

}  // namespace synapse_extractor
