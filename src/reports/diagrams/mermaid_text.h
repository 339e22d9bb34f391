// The small text rules every Mermaid view shares: node identifiers made of
// word characters, an allocator of identifiers unique per key, the top-level
// module of a file path, and label escaping. Pure functions over UTF-8 text;
// none can fail, and all are safe from any thread.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace diagrams {

// Unicode letters and digits stay, every other character becomes "_";
// leading underscores go. May be empty ("/" or "::").
std::string safe_id(std::string_view text);

// ASCII letters (lower-cased) and digits stay; each run of anything else is
// one "_", none at either end. Never empty ("n"), never digit-led ("n2fa").
std::string slug_id(std::string_view text);

// Identifier owner map of `unique_id`: identifier -> the key that owns it.
using IdMap = std::map<std::string, std::string>;

// The slug of `key`, or the slug with "_2", "_3" ... when another key owns
// it. Reads the map only; the caller records the result with its key.
std::string unique_id(std::string_view key, const IdMap& ids);

// The top-level module of a file path: "./" pairs and one of the prefixes
// src/, crates/, lib/, app/, packages/ dropped, the first segment, cut at
// its last dot.
std::string module_of(std::string_view file_path);

// Ampersands, angle brackets, quotes and square brackets as HTML entities,
// so a label cannot close its quoted node text and shows the name as it
// is; line breaks become spaces; nothing else changes.
std::string escape_label(std::string_view text);

// A label for a bare bracket node (`id[label]`): unchanged when it holds
// only letters, digits, "_", "-", "." and spaces, else escaped and put in
// double quotes, so parentheses, quotes or brackets in a name cannot change
// the node's shape or break the diagram.
std::string bare_label(std::string_view text);

// A label for a node the views write inside double quotes themselves: the
// escaped text (quotes and brackets as entities).
inline std::string quoted_label(std::string_view text) { return escape_label(text); }

// An identifier as a view writes it: one that is a word of Mermaid's
// flowchart grammar ("end" of a C++ `end()`, "graph", "style", "class"...,
// in any case) gets a leading underscore, which safe_id and slug_id never
// produce, so it cannot meet another identifier; the empty one is "_".
// Everything else is unchanged.
std::string mermaid_id(std::string id);

// Mermaid draws at most 500 edges of a flowchart by default and refuses
// the rest of the diagram. A view with more keeps the 500 whose ends are
// the most connected (in their order), drops the nodes left without any
// edge, and says so in a comment line after the header. Other texts are
// returned unchanged.
inline constexpr size_t kMaxMermaidEdges = 500;
std::string fit_edge_limit(std::string text);

}  // namespace diagrams
