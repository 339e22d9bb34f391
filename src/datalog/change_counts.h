// Counters of writes to chosen rows, bumped by SQLite triggers in every
// writing transaction whichever path or program writes: a reader that
// keeps what it read of those rows reads them again only once the counter
// moved (see change_counts.cpp). Internal to the engine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"
#include "datalog/connection.h"
#include "datalog/storage.h"

namespace datalog {

// Installs the triggers of every counter that watches a relation of the
// catalog (all of its relations there), in the caller's transaction.
base::Status keep_change_counts(Connection& conn, const Catalog& catalog);
// Drops the triggers on the relation (a bulk load writes millions of rows;
// its end installs them again, which moves the counters).
base::Status drop_change_counts(Connection& conn, const std::string& relation);
// The counter's value in one snapshot with the check that every trigger it
// needs is in place; none when one is missing (a store made before it was
// kept, or a relation's table made again, which drops its triggers).
base::Result<std::optional<std::int64_t>> change_count(Connection& conn, const std::string& counter);

}  // namespace datalog
