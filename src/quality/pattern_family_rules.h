// The per-language rules of the design signals: for each language family
// the signal extractor reads (Rust; TypeScript with JavaScript; Python),
// the texts that mark a public member, a constructor, a method returning
// its own type, a static accessor, stored self instances, fields and the
// observer methods, and the few readers whose shape differs by language
// (what a field line looks like, how a constructor is hidden).
//
// One extractor algorithm (pattern_signals.cpp) reads these tables; a new
// language is a new table. Everything here is pure and read-only after the
// tables are built on first use.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quality/pattern_signals.h"

namespace pattern_reasoning::signals {

inline bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

template <typename... Parts>
bool contains_any(std::string_view text, Parts... parts) {
  return (contains(text, parts) || ...);
}

bool contains_any_of(std::string_view text, const std::vector<std::string_view>& parts);
bool is_one_of(std::string_view text, const std::vector<std::string_view>& list);

// The text with "{T}" replaced by the type's name.
std::string with_type_name(std::string_view pattern, std::string_view name);

enum class FieldKind { AbstractSingle, AbstractCollection, Other };

struct FieldShape {
  std::string name;
  FieldKind kind = FieldKind::Other;
};

// Whether a file declares a named type only abstractly, kept per file and
// name: one declaration file can hold thousands of fields typed by the
// same names.
class AbstractTypeCache {
 public:
  using Test = bool (*)(std::string_view file_text, const std::string& type);
  bool is_abstract(std::string_view file_text, const std::string& type, Test test);

 private:
  std::map<std::pair<const char*, std::string>, bool> known_;
};

// What a family's readers see of one type.
struct TypeView {
  const NodeRecord& type;
  const std::vector<std::string_view>& body;  // the type's lines, its declaration line first
  std::string_view file_text;                 // empty when the file could not be read
  bool file_read = false;
  const std::vector<const NodeRecord*>& methods;
  const FileTexts& files;
};

struct FamilyRules {
  Family family;
  std::vector<std::string_view> extensions;  // lower case, with the dot
  // The header line that ends a declaration header.
  bool (*ends_header)(std::string_view line);
  bool (*is_public)(std::string_view header, std::string_view name);
  // Header texts saying a method returns its own type ("{T}": its name).
  std::vector<std::string_view> own_type_returns;
  // For a method the header texts do not settle: whether its body says it
  // returns its own type; null when only the header counts.
  bool (*returns_self_in_body)(const NodeRecord& method, const FileTexts& files);
  // Methods that are never counted as returning their own type (protocol
  // methods whose answer is no fluent step).
  bool (*never_fluent)(std::string_view name);
  std::vector<std::string_view> constructor_names;
  std::string_view constructor_prefix;  // a name beginning with it (and longer) is a constructor
  std::uint64_t (*field_count)(const TypeView& view);
  // A necessary condition of every storage form storage_offer scores.
  bool (*may_offer_storage)(std::string_view line);
  // The confidence a file line offers that the type keeps an instance of
  // itself in static storage; 0 for none. `line` is one of the file's
  // lines, a view into the same text as the type's body.
  double (*storage_offer)(std::string_view line, const TypeView& view);
  // The confidence that the type cannot be constructed freely; none when
  // it can.
  std::optional<double> (*private_constructor)(const TypeView& view);
  bool (*is_static)(const NodeRecord& method, std::string_view header, const FileTexts& files);
  // Besides "Self" and the type's name, header texts that make a static
  // method an accessor of the type ("this", "cls").
  std::vector<std::string_view> accessor_marks;
  // The confidence a static accessor offers: the first text of the ladder
  // its header holds; 0.7 when it holds none.
  std::vector<std::pair<std::string_view, double>> accessor_ladder;
  // Whether a factory-named method's header shows an abstract result.
  bool (*abstract_result)(std::string_view header);
  std::vector<FieldShape> (*field_shapes)(const TypeView& view, AbstractTypeCache& abstract_types);
  std::string_view self_receiver;  // "self." or "this."
  // Methods called on a field that are no delegation to it.
  std::vector<std::string_view> delegation_ignored;
  std::vector<std::string_view> register_names;
  std::vector<std::string_view> notify_names;
};

const FamilyRules& rules_for(Family family);

}  // namespace pattern_reasoning::signals
