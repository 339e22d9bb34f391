// The contract-change listing the gate uses in production: the
// pull-request analysis's changed symbols (names and order only).
#pragma once

#include "conductor/premerge_gate.h"

namespace conductor {

ContractLister default_contract_lister();

}  // namespace conductor
