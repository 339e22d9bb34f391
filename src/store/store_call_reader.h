// The embedded store's reads for the one cross-file resolver
// (call_targets.h), shared by the resolutions that ask it where a name
// written in a file ends: the calls, and the bases a class names.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datalog/database.h"
#include "store/call_targets.h"

namespace datalog_store {

using ReadRows = std::function<base::Result<std::vector<datalog::Row>>(const std::string&, const datalog::Params&)>;
using ScanNodes = std::function<base::Status(const std::vector<std::string>&,
                                             const std::function<void(datalog::Database::ScannedTexts)>&)>;

// The stored names beside the (lower-case) names asked that a lookup
// without regard to case must fold and compare; none when the store cannot
// tell them (see DatalogStore::names_of_other_case).
using OtherCaseNames =
    std::function<base::Result<std::optional<std::vector<std::string>>>(const std::vector<std::string>&)>;

// A reader through the indexes on names and paths while `indexed` says
// they exist, else (a bulk load builds them meanwhile) by passes over the
// nodes. Without `other_case`, or where it tells nothing, names are
// matched without regard to case by reading every stored name.
std::unique_ptr<call_targets::CallGraphReader> store_call_reader(ReadRows read, ScanNodes scan,
                                                                 std::function<bool()> indexed,
                                                                 OtherCaseNames other_case = {});

}  // namespace datalog_store
