// Write stamps: for each stored relation a random text that a commit
// replaces whenever it may have changed the relation's rows, and one
// random id of the store itself, made once.
//
// A process that keeps a copy of some relations (the MCP server's copies of
// the code graph) notes the stamp it built them from and, at its next start,
// uses the copy only while the stamp is still the same. The stamps are
// random rather than counted, so that a store restored from an older backup
// and then written never repeats a stamp it had before; the store's id goes
// into every stamp text, so that a store deleted and made again never
// matches a copy of the old one.
//
// They live in two small tables of the database itself, outside the
// catalogue (no script sees them). The writer notes on its connection each
// relation a write touched (Connection::note_written) and the commit stamps
// them: one row per relation per transaction, never per written row. Every
// function works on the caller's connection inside the caller's transaction.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "datalog/connection.h"

namespace datalog {

// Whether the stamp tables exist (a read).
base::Result<bool> write_stamps_kept(Connection& conn);

// Creates the stamp tables when they are missing (a new store, or one made
// before stamps were kept), giving the store its id and every relation of
// the catalogue a fresh stamp: so every relation always has one. Inside a
// write transaction.
base::Status ensure_write_stamps(Connection& conn);

// Gives every relation the connection's open transaction wrote a fresh
// stamp (creating the tables first when missing); nothing when it wrote
// none. Inside that transaction, just before its COMMIT.
base::Status stamp_written_relations(Connection& conn);

// One text of the store's id and the named relations' stamps, in the order
// given; a relation without a stamp (never created) reads as "none", so its
// creation changes the text too. Inside a read transaction.
base::Result<std::string> read_write_stamp(Connection& conn, const std::vector<std::string>& relations);

}  // namespace datalog
