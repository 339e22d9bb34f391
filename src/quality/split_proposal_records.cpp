/*
 * Turns JSON text into a proposal through the shared record codec.
 */
#include "quality/split_proposal_records.h"

namespace quality {

base::Result<Proposal> Proposal::from_json_str(std::string_view text) { return records::from_text<Proposal>(text); }

}  // namespace quality
