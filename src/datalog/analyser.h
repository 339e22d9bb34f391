// Checks a parsed block before any SQL is built: rule arities, references to
// rules, read-only refusals, and the evaluation order of named rules
// (stratification into strongly connected components).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "datalog/ast.h"

namespace datalog {

enum class Mode { ReadOnly, Mutable };

struct Stratum {
  std::vector<std::string> rules;  // names of the rules in one component
  bool recursive = false;
};

struct Program {
  std::map<std::string, std::vector<const Rule*>> rules;  // by name, "?" included
  std::map<std::string, std::size_t> arity;
  std::vector<Stratum> strata;                             // named rules, dependencies first
};

// Fails naming the operation when a read-only script would write.
base::Status check_read_only(const Script& script);

base::Result<Program> analyse_block(const Block& block);

// True when the head carries an aggregate.
bool has_aggregate(const Rule& rule);

}  // namespace datalog
