// The project's conventions as instructions for coding agents: which web
// and backend frameworks, styling, component, state, data-fetching,
// translation, test and database tools the project uses, how its files are
// named and how its folders are organised. Pure apart from reading the
// entries' files; no state, no settings.
//
// An entry stands for one node of the graph, so a file with many nodes
// weighs as many entries; each file is still read only once per call, and
// only when its language can import what the rules name (JavaScript,
// TypeScript, Python, Rust, or an extension no parser reads): the names and
// the folders decide the rest.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace patterns {

struct ProjectPattern {
  std::string scope;
  std::string category;
  std::string rule;
  std::vector<std::string> linked_names;  // always empty here
  std::vector<std::string> evidence;      // one text
  bool operator==(const ProjectPattern&) const = default;
};

struct PatternEntry {
  std::string file_path;  // as stored in the graph
  std::string node_type;
};

std::vector<ProjectPattern> detect_project_patterns(const std::filesystem::path& root,
                                                    const std::vector<PatternEntry>& entries);

}  // namespace patterns
