/*
 * Leaves the parsing to the record codec, which follows the triple's RecordSchema and returns
 * failures as errors.
 */
#include "store/smelt_triple.h"

namespace store {

base::Result<std::vector<SmeltTriple>> read_smelt_triples(std::string_view answer) {
  return records::from_text<std::vector<SmeltTriple>>(answer);
}

}  // namespace store
