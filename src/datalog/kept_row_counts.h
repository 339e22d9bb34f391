// A relation's number of rows kept in a table beside it by SQLite
// triggers, so that a count is one row read instead of a walk over every
// key (see kept_row_counts.cpp). Internal to the engine.
#pragma once

#include <cstdint>
#include <optional>

#include "base/error.h"
#include "datalog/connection.h"
#include "datalog/storage.h"

namespace datalog {

// Counts the relation's rows once and installs the triggers that keep the
// count from then on, in the caller's transaction.
base::Status keep_row_count(Connection& conn, const RelationSchema& schema);
// Drops the triggers (a bulk load writes millions of rows and counts once
// at its end instead); the count goes unread until keep_row_count again.
base::Status drop_kept_row_count(Connection& conn, const std::string& relation);
// The kept count, in one snapshot with the check that both triggers are in
// place; none when they are not (a store made before counts were kept, a
// bulk load under way, a table laid out again, which drops its triggers).
base::Result<std::optional<std::int64_t>> kept_row_count(Connection& conn, const std::string& relation);

}  // namespace datalog
