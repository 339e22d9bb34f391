// See pattern_signals.h.
#include "quality/pattern_signals.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <unordered_set>

#include <fmt/format.h>

#include "base/regex.h"
#include "base/text.h"
#include "base/unicode_lower.h"
#include "quality/pattern_family_rules.h"

namespace pattern_reasoning {
namespace signals {
namespace {

// The regex is compiled on the first call and kept in a function-local static, which C++
// initializes once even when several threads arrive together. Only the start is anchored, so one
// leading upper-case letter of any script is enough.
const base::Regex& upper_start() {
  static const base::Regex compiled = *base::Regex::compile("^\\p{Lu}");
  return compiled;
}
// Anchored at both ends, so one space or dot anywhere in the text fails the match. The class makes
// no exception for the first character: "9lives" matches.
const base::Regex& identifier_shape() {
  static const base::Regex compiled = *base::Regex::compile("^[\\p{L}\\p{Nl}\\p{Mn}\\p{Mc}\\p{N}_]+$");
  return compiled;
}
// Meant for a single character: with both anchors, "ab" does not match. name_words feeds it one
// decoded UTF-8 sequence at a time.
const base::Regex& lower_letter() {
  static const base::Regex compiled = *base::Regex::compile("^\\p{Ll}$");
  return compiled;
}
const base::Regex& upper_letter() {
  static const base::Regex compiled = *base::Regex::compile("^\\p{Lu}$");
  return compiled;
}

}  // namespace

bool starts_upper_case(std::string_view text) { return upper_start().is_match(text); }

bool is_identifier(std::string_view text) { return !text.empty() && identifier_shape().is_match(text); }

// Goes over the list again until a full pass removes nothing, so modifiers may stand in an order
// other than the list's. With prefixes "a " and "b ", the text "b a x" becomes "a x" in the first
// pass and "x" in the second; the third changes nothing and ends the loop. The result is a view
// into the caller's text.
std::string_view strip_leading_modifiers(std::string_view text, const std::vector<std::string_view>& prefixes) {
  bool removed = true;
  while (removed) {
    removed = false;
    // An empty prefix has to be skipped: each text starts with it, so removed would be set on each
    // pass and the loop would not end.
    for (std::string_view prefix : prefixes)
      if (!prefix.empty() && text.starts_with(prefix)) {
        text.remove_prefix(prefix.size());
        removed = true;
      }
  }
  return text;
}

// A word ends at "_", "-" or where an upper-case letter directly follows a lower-case one. A run
// of capitals therefore stays joined to what follows: "HTTPServerPool" gives "httpserver" and
// "pool". A digit clears after_lower, so "v2Client" stays one word, "v2client".
std::vector<std::string> name_words(std::string_view name) {
  std::vector<std::string> words;
  std::string current;
  bool after_lower = false;
  for (std::size_t i = 0; i < name.size();) {
    std::size_t length = base::utf8_sequence_length(name, i);
    // A length of 0 is taken as one byte; without this i would stand still and the loop would not
    // end.
    if (length == 0) length = 1;
    std::string_view character = name.substr(i, length);
    i += length;
    if (character == "_" || character == "-") {
      if (!current.empty()) words.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is cleared before the next word is
      // collected in it.
      current.clear();
      after_lower = false;
      continue;
    }
    const bool is_upper = upper_letter().is_match(character);
    if (is_upper && after_lower) {
      if (!current.empty()) words.push_back(std::move(current));
      current.clear();
    }
    current += base::to_lower_unicode(character);
    after_lower = lower_letter().is_match(character);
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

// Joins the lines from the declaration on, up to and including the first one that ends_header
// accepts, and five at most: start_line 10 reads no further than index 14. An unknown file or a
// row outside it gives an empty header, so callers find no pattern in it instead of getting an
// error.
std::string declaration_header(const NodeRecord& node, const FileTexts& files) {
  auto file = files.find(node.file_path);
  if (file == files.end() || node.start_line <= 0) return "";
  const auto& lines = file->second.lines();
  const auto start = static_cast<std::size_t>(node.start_line);
  if (start >= lines.size()) return "";
  // A path of no known family is cut by the Rust rules, so that the function still has a header
  // end to look for.
  const auto family = family_of(node.file_path);
  const auto ends_header = rules_for(family.value_or(Family::Rust)).ends_header;
  std::string header;
  for (std::size_t i = start; i < lines.size() && i < start + 5; ++i) {
    header += lines[i];
    header += ' ';
    if (ends_header(lines[i])) break;
  }
  return header;
}

bool is_public_member(const NodeRecord& method, Family family, const FileTexts& files) {
  return rules_for(family).is_public(declaration_header(method, files), method.name);
}

// The tests run in a fixed order: a name that never_fluent vetoes is refused whatever its header
// says, then the header is searched for the family's patterns with the type's name filled in, and
// the body check is asked last, when the header shows nothing. Both function pointers may be null
// for a family.
bool returns_own_type(const NodeRecord& method, const NodeRecord& type, Family family, const FileTexts& files) {
  const FamilyRules& rules = rules_for(family);
  if (rules.never_fluent != nullptr && rules.never_fluent(method.name)) return false;
  const std::string header = declaration_header(method, files);
  for (std::string_view pattern : rules.own_type_returns)
    if (contains(header, with_type_name(pattern, type.name))) return true;
  return rules.returns_self_in_body != nullptr && rules.returns_self_in_body(method, files);
}

bool is_constructor_name(std::string_view name, Family family) {
  const FamilyRules& rules = rules_for(family);
  if (is_one_of(name, rules.constructor_names)) return true;
  // An empty prefix means the family has none. Without that test starts_with would accept each
  // name as a constructor.
  return !rules.constructor_prefix.empty() && name.size() >= rules.constructor_prefix.size() &&
         name.starts_with(rules.constructor_prefix);
}

// The path is lower-cased before the comparison, so the extensions in the rules must be lower case
// to match. Families are tried in the order listed and the first match wins; a path under three
// bytes has no family.
std::optional<Family> family_of(std::string_view path) {
  if (path.size() < 3) return std::nullopt;
  const std::string lower = base::ascii_lower(path);
  for (Family family : {Family::Rust, Family::TypeScript, Family::Python})
    for (std::string_view extension : rules_for(family).extensions)
      if (lower.ends_with(extension)) return family;
  return std::nullopt;
}

}  // namespace signals

namespace {

using signals::AbstractTypeCache;
using signals::Family;
using signals::FamilyRules;
using signals::FieldKind;
using signals::FieldShape;
using signals::TypeView;

// The array size is written out by hand. Removing a name without lowering it would leave an empty
// entry, and is_type_kind would then accept an empty node type.
constexpr std::array<std::string_view, 7> kTypeKinds = {"ENUM",      "CLASS",      "STRUCT",    "SERVICE",
                                                        "INTERFACE", "CONTROLLER", "REPOSITORY"};

// Lower-cases the text and turns separators into "_", the form in which class owners are named in
// edges: "src/my-pool.rs" becomes "src_my_pool_rs".
std::string key_of(std::string_view text) {
  std::string key = base::to_lower_unicode(text);
  for (char& c : key)
    if (c == '/' || c == '\\' || c == '.' || c == '-' || c == ' ') c = '_';
  return key;
}

bool is_identifier_byte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // Bytes from 0x80 up belong to multi-byte UTF-8 characters and count as part of a name, so a
  // non-ASCII name is not cut in the middle and nothing needs decoding.
  return byte >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// True when some method calls a method of one of the fields on it.
bool delegates_to(const std::vector<const NodeRecord*>& methods, const std::vector<std::string>& fields,
                  const FamilyRules& rules, const FileTexts& files) {
  for (const NodeRecord* method : methods) {
    auto file = files.find(method->file_path);
    if (file == files.end()) continue;
    const auto& lines = file->second.lines();
    if (method->start_line < 0 || static_cast<std::size_t>(method->start_line) >= lines.size()) continue;
    // end_line is inclusive, hence the + 1: rows 4 to 6 give the range 4 up to 7. A negative
    // end_line gives 0, so the range and the text stay empty.
    const std::size_t end =
        std::min<std::size_t>(lines.size(), method->end_line < 0 ? 0 : static_cast<std::size_t>(method->end_line) + 1);
    std::string text;
    for (std::size_t i = static_cast<std::size_t>(method->start_line); i < end; ++i) {
      if (i > static_cast<std::size_t>(method->start_line)) text += '\n';
      text += lines[i];
    }
    for (const std::string& field : fields) {
      // With a receiver text of "self." and a field "store" the needle is "self.store.", and the
      // name read behind it in "self.store.get(k)" is "get". An ignored name does not settle the
      // matter; the search goes on to the next occurrence.
      const std::string needle = std::string(rules.self_receiver) + field + ".";
      for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        std::size_t from = at + needle.size(), to = from;
        while (to < text.size() && is_identifier_byte(text[to])) ++to;
        std::string_view called(text.data() + from, to - from);
        if (called.empty() || signals::is_one_of(called, rules.delegation_ignored)) continue;
        return true;
      }
    }
  }
  return false;
}

// Holds references to the output and to the type's id, so it must not outlive either;
// extract_signals makes a new one for each type.
class SignalWriter {
 public:
  SignalWriter(std::vector<SignalRow>& out, const std::string& id) : out_(out), id_(id) {}
  void count(std::string_view signal, std::uint64_t value) {
    out_.push_back({id_, std::string(signal), std::to_string(value), 1.0});
  }
  // Callers write a flag just when it holds. A missing row is the negative answer, whereas counts
  // are written even when they are 0.
  void flag(std::string_view signal, double confidence) {
    out_.push_back({id_, std::string(signal), "true", confidence});
  }

 private:
  std::vector<SignalRow>& out_;
  const std::string& id_;
};

}  // namespace

bool is_type_kind(std::string_view node_type) {
  return std::find(kTypeKinds.begin(), kTypeKinds.end(), node_type) != kTypeKinds.end();
}

// Indexes nodes and edges first, then visits the types in node order and appends their rows. The
// maps hold views and pointers into the arguments, so nodes and edges must stay unchanged during
// the call.
std::vector<SignalRow> extract_signals(const std::vector<NodeRecord>& nodes, const std::vector<EdgeRecord>& edges,
                                       const FileTexts& files) {
  using signals::contains;
  std::unordered_map<std::string_view, const NodeRecord*> by_id;
  for (const NodeRecord& node : nodes) by_id[node.id] = &node;
  std::unordered_map<std::string_view, std::vector<const NodeRecord*>> methods_of;
  std::unordered_map<std::string_view, std::vector<const EdgeRecord*>> calls_out, calls_in;
  for (const EdgeRecord& edge : edges) {
    if (edge.relation == "HAS_METHOD") {
      // A method that is not among the nodes is dropped, but the edge's source is kept unchecked,
      // because it may be the class key looked up further down and not a node's id.
      auto target = by_id.find(edge.target);
      if (target != by_id.end()) methods_of[edge.source].push_back(target->second);
    } else if (edge.relation == "CALLS") {
      calls_out[edge.source].push_back(&edge);
      calls_in[edge.target].push_back(&edge);
    }
  }

  // The lines of each file that could offer static storage at all, found
  // once per file: a bundled declaration file holds hundreds of types, and
  // scanning all its lines again for each of them dominated the pass.
  std::unordered_map<const FileText*, std::vector<std::string_view>> storage_candidates;
  auto storage_lines = [&](const FileText& text, const FamilyRules& rules) -> const std::vector<std::string_view>& {
    // try_emplace reports an addition on the first request for a file, and only then are its lines
    // filtered. The returned reference survives later insertions, since unordered_map does not
    // move its elements.
    auto [found, added] = storage_candidates.try_emplace(&text);
    if (added)
      for (std::string_view line : text.lines())
        if (rules.may_offer_storage(line)) found->second.push_back(line);
    return found->second;
  };

  AbstractTypeCache abstract_types;

  std::vector<SignalRow> out;
  static const std::vector<const NodeRecord*> kNoMethods;
  for (const NodeRecord& type : nodes) {
    if (!is_type_kind(type.node_type)) continue;
    if (type.file_path.empty()) continue;
    const auto family = signals::family_of(type.file_path);
    if (!family) continue;
    const FamilyRules& rules = signals::rules_for(*family);
    // A type "ConnPool" in "src/pool.rs" gets the key "src_pool_rs_class_connpool".
    const std::string class_key = key_of(type.file_path) + "_class_" + key_of(type.name);
    // A type's methods hang off its own node (a struct's, an enum's), or off
    // the class form of its name when the owner was not in its file.
    auto listed = methods_of.find(type.id);
    if (listed == methods_of.end()) listed = methods_of.find(class_key);
    const std::vector<const NodeRecord*>& methods = listed == methods_of.end() ? kNoMethods : listed->second;
    auto file = files.find(type.file_path);
    const std::string_view file_text = file == files.end() ? std::string_view() : std::string_view(file->second.text());
    static const std::vector<std::string_view> kNoLines;
    const auto& lines = file == files.end() ? kNoLines : file->second.lines();
    std::vector<std::string_view> body;
    // An end_line of 0 counts as unknown and leaves the body empty. Otherwise the last row is
    // included, and the bound keeps a row past the end of the file from being read.
    if (file != files.end() && type.end_line != 0 && type.start_line >= 0) {
      const std::size_t bound = std::min<std::size_t>(lines.size(), static_cast<std::size_t>(type.end_line) + 1);
      for (std::size_t i = static_cast<std::size_t>(type.start_line); i < bound; ++i) body.push_back(lines[i]);
    }
    const TypeView view{type, body, file_text, file != files.end(), methods, files};
    // Edges between two members of this set are internal and left out of both fans. The type goes
    // in under its id and its class key, as edges may use either; being a set, it does not visit a
    // member twice.
    std::unordered_set<std::string_view> own;
    for (const NodeRecord* method : methods) own.insert(method->id);
    own.insert(type.id);
    own.insert(class_key);
    auto is_own = [&](std::string_view id) { return own.contains(id); };
    SignalWriter write(out, type.id);

    // 1-3: counts of methods, public methods, fields.
    write.count("method_count", methods.size());
    write.count("public_method_count",
                std::count_if(methods.begin(), methods.end(),
                              [&](const NodeRecord* m) { return signals::is_public_member(*m, *family, files); }));
    write.count("field_count", rules.field_count(view));

    // 4-6: calls crossing the type's boundary.
    std::uint64_t fan_in = 0, fan_out = 0;
    // Fan-in counts edges, while this set counts distinct callers. One outside function with two
    // edges to a constructor and one to another method adds 3 to fan_in and 1 to
    // instantiation_site_count.
    std::unordered_set<std::string_view> instantiating;
    for (std::string_view member : own) {
      if (auto in = calls_in.find(member); in != calls_in.end())
        for (const EdgeRecord* edge : in->second) {
          if (is_own(edge->source)) continue;
          ++fan_in;
          auto target = by_id.find(edge->target);
          if (edge->target == type.id ||
              (target != by_id.end() && signals::is_constructor_name(target->second->name, *family)))
            instantiating.insert(edge->source);
        }
      if (auto out_edges = calls_out.find(member); out_edges != calls_out.end())
        for (const EdgeRecord* edge : out_edges->second)
          if (!is_own(edge->target)) ++fan_out;
    }
    write.count("fan_in", fan_in);
    write.count("fan_out", fan_out);
    write.count("instantiation_site_count", instantiating.size());

    // 7: a static that stores the type.
    if (file != files.end()) {
      // The candidates come from the whole file, not just the body, so a static declared outside
      // the type is considered too. The strongest offer wins, and 0 writes no row.
      double best = 0;
      for (std::string_view line : storage_lines(file->second, rules))
        best = std::max(best, rules.storage_offer(line, view));
      if (best > 0) write.flag("has_static_self_storage", best);
    }

    // 8: no public way to construct it.
    if (auto hidden = rules.private_constructor(view)) write.flag("private_or_no_public_ctor", *hidden);

    // 9: a static accessor handing out the type.
    if (!methods.empty()) {
      double best = 0;
      for (const NodeRecord* method : methods) {
        const std::string h = signals::declaration_header(*method, files);
        if (!rules.is_static(*method, h, files)) continue;
        const bool accessor = contains(h, "Self") || contains(h, type.name) ||
                              signals::contains_any_of(h, rules.accessor_marks);
        if (!accessor) continue;
        // 0.7 stands for an accessor that no ladder pattern matches. The ladder is read in order
        // and its first match is taken, even if a later entry has a higher value, so the order of
        // the table matters. The best method then sets the type's confidence.
        double offered = 0.7;
        for (const auto& [pattern, confidence] : rules.accessor_ladder)
          if (contains(h, signals::with_type_name(pattern, type.name))) {
            offered = confidence;
            break;
          }
        best = std::max(best, offered);
      }
      if (best > 0) write.flag("static_accessor_returns_self", best);
    }

    // 10-12: builder hints.
    if (type.name.size() >= 7 && type.name.ends_with("Builder")) write.flag("name_ends_builder", 1.0);
    write.count("self_returning_method_count",
                std::count_if(methods.begin(), methods.end(), [&](const NodeRecord* m) {
                  return signals::returns_own_type(*m, type, *family, files);
                }));
    // A "build" that returns the builder itself is one more chained step and not the end of the
    // chain, so it does not count.
    if (std::any_of(methods.begin(), methods.end(), [&](const NodeRecord* m) {
          return (m->name == "build" || m->name == "finish" || m->name == "done") &&
                 !signals::returns_own_type(*m, type, *family, files);
        }))
      write.flag("has_build_terminal", 1.0);

    // 13-15: factory and shared-resource hints.
    if (contains(base::to_lower_unicode(type.name), "factory")) write.flag("name_contains_factory", 1.0);
    // Whole words are compared here, unlike the factory test above: "ConnectionPool" matches
    // through "pool", but "Spooler" is the single word "spooler" and does not.
    const auto words = signals::name_words(type.name);
    if (std::any_of(words.begin(), words.end(), [](const std::string& word) {
          return signals::is_one_of(word, {"pool", "cache", "store", "config", "client", "manager", "service",
                                           "context", "settings", "registry", "connection", "container", "database"});
        }))
      write.flag("name_is_shared_resource", 1.0);
    write.count("abstract_factory_method_count", std::count_if(methods.begin(), methods.end(), [&](const NodeRecord* m) {
                  const std::string_view name = m->name;
                  // The prefixes are broad, "offset" passes through "of", so a method also has to
                  // declare an abstract result and must not return its own type.
                  if (!(name.starts_with("create") || name.starts_with("make") || name.starts_with("from") ||
                        name.starts_with("new_") || name.starts_with("of") || name.starts_with("build_")))
                    return false;
                  return rules.abstract_result(signals::declaration_header(*m, files)) &&
                         !signals::returns_own_type(*m, type, *family, files);
                }));

    // 16-17: fields held behind an abstraction.
    const std::vector<FieldShape> shapes = rules.field_shapes(view, abstract_types);
    // An abstract single field counts only if some method also calls through it. A collection
    // further down is flagged from its shape alone.
    std::vector<std::string> single_fields;
    for (const FieldShape& shape : shapes)
      if (shape.kind == FieldKind::AbstractSingle) single_fields.push_back(shape.name);
    if (!single_fields.empty() && delegates_to(methods, single_fields, rules, files))
      write.flag("holds_abstract_field", 0.8);
    if (std::any_of(shapes.begin(), shapes.end(),
                    [](const FieldShape& shape) { return shape.kind == FieldKind::AbstractCollection; }))
      write.flag("holds_observer_collection", 0.85);

    // 18-19: observer methods.
    if (!methods.empty()) {
      if (std::any_of(methods.begin(), methods.end(),
                      [&](const NodeRecord* m) { return signals::is_one_of(m->name, rules.register_names); }))
        write.flag("has_register_method", 1.0);
      if (std::any_of(methods.begin(), methods.end(),
                      [&](const NodeRecord* m) { return signals::is_one_of(m->name, rules.notify_names); }))
        write.flag("has_notify_method", 1.0);
    }
  }
  return out;
}

}  // namespace pattern_reasoning
