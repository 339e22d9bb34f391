#include "conductor/contract_lister.h"

namespace conductor {

// The pull-request analysis (diff hunks mapped onto the symbols of the
// code) is wired in here once it is part of the build; until then every
// comparison of two different commits fails with this clear error rather
// than passing a merge it never checked.
ContractLister default_contract_lister() {
  return [](const std::filesystem::path&, std::string_view, std::string_view)
             -> base::Result<std::vector<ChangedContract>> {
    return base::fail("contract-change analysis (analyze::changed_symbols) is not available in this build yet");
  };
}

}  // namespace conductor
