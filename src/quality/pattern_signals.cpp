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

namespace pattern_reasoning {
namespace signals {
namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

template <typename... Parts>
bool contains_any(std::string_view text, Parts... parts) {
  return (contains(text, parts) || ...);
}

std::string_view ltrim(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t length = base::utf8_sequence_length(text, at);
    if (length == 0 || !base::is_white_space(base::decode_utf8(text, at, length))) break;
    at += length;
  }
  return text.substr(at);
}

const base::Regex& upper_start() {
  static const base::Regex compiled = *base::Regex::compile("^\\p{Lu}");
  return compiled;
}
const base::Regex& identifier_shape() {
  static const base::Regex compiled = *base::Regex::compile("^[\\p{L}\\p{Nl}\\p{Mn}\\p{Mc}\\p{N}_]+$");
  return compiled;
}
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

std::string_view strip_leading_modifiers(std::string_view text, const std::vector<std::string_view>& prefixes) {
  bool removed = true;
  while (removed) {
    removed = false;
    for (std::string_view prefix : prefixes)
      if (!prefix.empty() && text.starts_with(prefix)) {
        text.remove_prefix(prefix.size());
        removed = true;
      }
  }
  return text;
}

std::vector<std::string> name_words(std::string_view name) {
  std::vector<std::string> words;
  std::string current;
  bool after_lower = false;
  for (std::size_t i = 0; i < name.size();) {
    std::size_t length = base::utf8_sequence_length(name, i);
    if (length == 0) length = 1;
    std::string_view character = name.substr(i, length);
    i += length;
    if (character == "_" || character == "-") {
      if (!current.empty()) words.push_back(std::move(current));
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

std::string declaration_header(const NodeRecord& node, const FileTexts& files) {
  auto file = files.find(node.file_path);
  if (file == files.end() || node.start_line <= 0) return "";
  const auto& lines = file->second.lines();
  const auto start = static_cast<std::size_t>(node.start_line);
  if (start >= lines.size()) return "";
  std::string header;
  for (std::size_t i = start; i < lines.size() && i < start + 5; ++i) {
    header += lines[i];
    header += ' ';
    if (contains_any(lines[i], "{", ";", "=>")) break;
  }
  return header;
}

bool is_public_member(const NodeRecord& method, Family family, const FileTexts& files) {
  const std::string header = declaration_header(method, files);
  if (family == Family::TypeScript) {
    if (contains_any(header, "private ", "protected ")) return false;
    std::string_view rest = ltrim(header);
    return rest.empty() || !rest.starts_with('#');
  }
  if (contains_any(header, "pub fn", "pub async fn")) return true;
  std::string_view rest = ltrim(header);
  return rest.size() >= 4 && rest.starts_with("pub ");
}

bool returns_own_type(const NodeRecord& method, const NodeRecord& type, Family family, const FileTexts& files) {
  const std::string header = declaration_header(method, files);
  if (family == Family::TypeScript) return contains(header, ": this") || contains(header, ": " + type.name);
  return contains_any(header, "-> Self", "-> &mut Self") || contains(header, "-> " + type.name);
}

bool is_constructor_name(std::string_view name, Family family) {
  if (family == Family::TypeScript) return name == "constructor";
  return name == "new" || name == "default" || name == "create" || (name.size() >= 5 && name.starts_with("with_"));
}

std::optional<Family> family_of(std::string_view path) {
  if (path.size() < 3) return std::nullopt;
  const std::string lower = base::ascii_lower(path);
  if (lower.ends_with(".rs")) return Family::Rust;
  for (std::string_view extension : {".ts", ".tsx", ".js", ".jsx", ".mts", ".cts"})
    if (lower.ends_with(extension)) return Family::TypeScript;
  return std::nullopt;
}

}  // namespace signals

namespace {

using signals::Family;

constexpr std::array<std::string_view, 7> kTypeKinds = {"ENUM",      "CLASS",      "STRUCT",    "SERVICE",
                                                        "INTERFACE", "CONTROLLER", "REPOSITORY"};


std::string key_of(std::string_view text) {
  std::string key = base::to_lower_unicode(text);
  for (char& c : key)
    if (c == '/' || c == '\\' || c == '.' || c == '-' || c == ' ') c = '_';
  return key;
}

std::string_view trimmed(std::string_view text) { return base::trim_white_space(text); }

bool is_comment_line(std::string_view line) {
  return line.empty() || line == "*" || line.starts_with("//") || line.starts_with("*") || line.starts_with("/*");
}

bool counts_as_field(std::string_view line, Family family) {
  if (is_comment_line(line)) return false;
  if (family == Family::Rust) {
    if (signals::contains_any(line, "struct ", "impl ", "enum ")) return false;
    std::string_view rest = signals::strip_leading_modifiers(line, {"pub(crate) ", "pub(super) ", "pub "});
    if (signals::contains(rest, "(")) return false;
    auto colon = rest.find(':');
    if (colon == std::string_view::npos) return false;
    return signals::is_identifier(trimmed(rest.substr(0, colon)));
  }
  if (signals::contains(line, "(")) return false;
  for (std::string_view start : {"this.", "return", "const ", "let ", "var ", "if ", "for ", "while ", "get ", "set ",
                                 "{", "}", "class ", "interface "})
    if (line.starts_with(start)) return false;
  std::string_view rest = signals::strip_leading_modifiers(
      line, {"private ", "public ", "protected ", "readonly ", "static ", "declare ", "abstract ", "override "});
  auto cut = rest.find_first_of("=:");
  if (cut == std::string_view::npos) return false;
  std::string_view name = trimmed(rest.substr(0, cut));
  while (name.ends_with('?')) name.remove_suffix(1);
  return signals::is_identifier(name);
}

enum class FieldKind { AbstractSingle, AbstractCollection, Other };

struct FieldShape {
  std::string name;
  FieldKind kind = FieldKind::Other;
};

bool is_one_of(std::string_view text, std::initializer_list<std::string_view> list) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// Whether a file declares a named type only abstractly (no class, or an
// interface or abstract class of that name), kept per file and name: one
// declaration file can hold thousands of fields typed by the same names.
class AbstractTypeCache {
 public:
  bool is_abstract(std::string_view file_text, const std::string& target) {
    auto key = std::make_pair(file_text.data(), target);
    if (auto found = known_.find(key); found != known_.end()) return found->second;
    const bool abstract = !signals::contains(file_text, "class " + target) ||
                          signals::contains(file_text, "interface " + target) ||
                          signals::contains(file_text, "abstract class " + target);
    known_.emplace(std::move(key), abstract);
    return abstract;
  }

 private:
  std::map<std::pair<const char*, std::string>, bool> known_;
};

std::optional<FieldShape> field_shape(std::string_view line, Family family, std::string_view file_text,
                                      AbstractTypeCache& abstract_types) {
  if (is_comment_line(line)) return std::nullopt;
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view before = line.substr(0, colon);
  if (signals::contains(before, "(")) return std::nullopt;
  auto words = base::split_white_space(before);
  if (words.empty()) return std::nullopt;
  std::string_view name = words.back();
  while (name.ends_with('?')) name.remove_suffix(1);
  if (name.empty()) return std::nullopt;
  std::string_view type = line.substr(colon + 1);
  const bool collection = signals::contains_any(type, "Vec<", "Vec <", "[]", "Array<", "HashMap<", "Map<");
  std::string_view t = trimmed(type);
  while (!t.empty() && (t.back() == ';' || t.back() == ',')) t.remove_suffix(1);
  t = trimmed(t);
  bool ts_abstract = false;
  if (family == Family::TypeScript && !t.empty() && signals::starts_upper_case(t) && !signals::contains(t, "<") &&
      !t.ends_with("[]") &&
      !is_one_of(t, {"Set", "Map", "Date", "Array", "Error", "String", "Number", "Object", "Symbol", "RegExp",
                     "Boolean", "Promise", "Function"})) {
    ts_abstract = abstract_types.is_abstract(file_text, std::string(t));
  }
  FieldShape shape{std::string(name), FieldKind::Other};
  if (signals::contains_any(type, "dyn ", "dyn<", "impl ") || ts_abstract) {
    shape.kind = collection ? FieldKind::AbstractCollection : FieldKind::AbstractSingle;
  } else if (family == Family::TypeScript && collection && t.size() >= 2 && t.ends_with("[]")) {
    std::string_view element = t.substr(0, t.size() - 2);
    element = trimmed(element.substr(0, element.find('<')));
    if (!element.empty() && signals::starts_upper_case(element) &&
        !is_one_of(element, {"Date", "Array", "String", "Number", "Object", "Boolean"}))
      shape.kind = FieldKind::AbstractCollection;
  }
  return shape;
}

bool is_identifier_byte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

constexpr std::array<std::string_view, 16> kDelegationIgnored = {
    "len",    "take",    "iter",    "lock",    "clone",    "as_ref",     "as_mut",     "unwrap",
    "insert", "borrow",  "is_some", "is_none", "replace",  "is_empty",   "borrow_mut", "get_or_insert"};

// True when some method calls a method of one of the fields on it.
bool delegates_to(const std::vector<const NodeRecord*>& methods, const std::vector<std::string>& fields, Family family,
                  const FileTexts& files) {
  for (const NodeRecord* method : methods) {
    auto file = files.find(method->file_path);
    if (file == files.end()) continue;
    const auto& lines = file->second.lines();
    if (method->start_line < 0 || static_cast<std::size_t>(method->start_line) >= lines.size()) continue;
    const std::size_t end =
        std::min<std::size_t>(lines.size(), method->end_line < 0 ? 0 : static_cast<std::size_t>(method->end_line) + 1);
    std::string text;
    for (std::size_t i = static_cast<std::size_t>(method->start_line); i < end; ++i) {
      if (i > static_cast<std::size_t>(method->start_line)) text += '\n';
      text += lines[i];
    }
    for (const std::string& field : fields) {
      const std::string needle = (family == Family::Rust ? "self." : "this.") + field + ".";
      for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        std::size_t from = at + needle.size(), to = from;
        while (to < text.size() && is_identifier_byte(text[to])) ++to;
        std::string_view called(text.data() + from, to - from);
        if (called.empty() ||
            std::find(kDelegationIgnored.begin(), kDelegationIgnored.end(), called) != kDelegationIgnored.end())
          continue;
        return true;
      }
    }
  }
  return false;
}

// A necessary condition of every storage form the static-storage signal
// scores, whatever the type's name.
bool may_offer_static_storage(std::string_view line, Family family) {
  if (family == Family::Rust)
    return signals::contains_any(line, "OnceLock", "OnceCell", "lazy_static", "Lazy", "thread_local", "static mut");
  return signals::contains(line, "static") || (signals::contains(line, "new ") && signals::contains(line, "const "));
}

class SignalWriter {
 public:
  SignalWriter(std::vector<SignalRow>& out, const std::string& id) : out_(out), id_(id) {}
  void count(std::string_view signal, std::uint64_t value) {
    out_.push_back({id_, std::string(signal), std::to_string(value), 1.0});
  }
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

std::vector<SignalRow> extract_signals(const std::vector<NodeRecord>& nodes, const std::vector<EdgeRecord>& edges,
                                       const FileTexts& files) {
  std::unordered_map<std::string_view, const NodeRecord*> by_id;
  for (const NodeRecord& node : nodes) by_id[node.id] = &node;
  std::unordered_map<std::string_view, std::vector<const NodeRecord*>> methods_of;
  std::unordered_map<std::string_view, std::vector<const EdgeRecord*>> calls_out, calls_in;
  for (const EdgeRecord& edge : edges) {
    if (edge.relation == "HAS_METHOD") {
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
  auto storage_lines = [&](const FileText& text, Family family) -> const std::vector<std::string_view>& {
    auto [found, added] = storage_candidates.try_emplace(&text);
    if (added)
      for (std::string_view line : text.lines())
        if (may_offer_static_storage(line, family)) found->second.push_back(line);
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
    if (file != files.end() && type.end_line != 0 && type.start_line >= 0) {
      const std::size_t bound = std::min<std::size_t>(lines.size(), static_cast<std::size_t>(type.end_line) + 1);
      for (std::size_t i = static_cast<std::size_t>(type.start_line); i < bound; ++i) body.push_back(lines[i]);
    }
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
    write.count("field_count", std::count_if(body.begin(), body.end(), [&](std::string_view line) {
                  return counts_as_field(trimmed(line), *family);
                }));

    // 4-6: calls crossing the type's boundary.
    std::uint64_t fan_in = 0, fan_out = 0;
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
      double best = 0;
      for (std::string_view line : storage_lines(file->second, *family)) {
        double offered = 0;
        if (*family == Family::Rust) {
          if (!signals::contains(line, type.name) && !signals::contains(line, "Self")) continue;
          if (signals::contains_any(line, "OnceLock", "OnceCell")) offered = 0.95;
          else if (signals::contains_any(line, "lazy_static", "Lazy")) offered = 0.9;
          else if (signals::contains_any(line, "thread_local", "static mut")) offered = 0.85;
        } else {
          if (signals::contains(line, "new " + type.name) && signals::contains_any(line, "const ", "static "))
            offered = 0.8;
          else if (signals::contains(line, "static") && signals::contains(line, "instance")) offered = 0.75;
        }
        best = std::max(best, offered);
      }
      if (best > 0) write.flag("has_static_self_storage", best);
    }

    // 8: no public way to construct it.
    if (*family == Family::TypeScript) {
      auto constructor = std::find_if(methods.begin(), methods.end(),
                                      [](const NodeRecord* m) { return m->name == "constructor"; });
      if (constructor != methods.end() &&
          signals::contains_any(signals::declaration_header(**constructor, files), "private", "protected"))
        write.flag("private_or_no_public_ctor", 0.9);
    } else if (methods.empty()) {
      write.flag("private_or_no_public_ctor", 0.6);
    } else {
      bool any_constructor = false, public_constructor = false;
      for (const NodeRecord* method : methods) {
        if (!signals::is_constructor_name(method->name, *family)) continue;
        any_constructor = true;
        if (signals::is_public_member(*method, *family, files)) public_constructor = true;
      }
      if (!public_constructor) write.flag("private_or_no_public_ctor", any_constructor ? 0.85 : 0.6);
    }

    // 9: a static accessor handing out the type.
    if (!methods.empty()) {
      double best = 0;
      for (const NodeRecord* method : methods) {
        const std::string h = signals::declaration_header(*method, files);
        const bool is_static =
            *family == Family::TypeScript ? signals::contains(h, "static ") : !signals::contains(h, "self");
        if (!is_static) continue;
        const bool accessor = signals::contains(h, "Self") || signals::contains(h, type.name) ||
                              (*family == Family::TypeScript && signals::contains(h, "this"));
        if (!accessor) continue;
        double offered = 0.7;
        if (signals::contains(h, "Self")) offered = 0.9;
        else if (signals::contains(h, "&'static " + type.name)) offered = 0.9;
        else if (signals::contains(h, "&" + type.name)) offered = 0.85;
        else if (signals::contains(h, "-> " + type.name)) offered = 0.85;
        else if (signals::contains(h, type.name)) offered = 0.8;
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
    if (std::any_of(methods.begin(), methods.end(), [&](const NodeRecord* m) {
          return (m->name == "build" || m->name == "finish" || m->name == "done") &&
                 !signals::returns_own_type(*m, type, *family, files);
        }))
      write.flag("has_build_terminal", 1.0);

    // 13-15: factory and shared-resource hints.
    if (signals::contains(base::to_lower_unicode(type.name), "factory")) write.flag("name_contains_factory", 1.0);
    const auto words = signals::name_words(type.name);
    if (std::any_of(words.begin(), words.end(), [](const std::string& word) {
          return is_one_of(word, {"pool", "cache", "store", "config", "client", "manager", "service", "context",
                                  "settings", "registry", "connection", "container", "database"});
        }))
      write.flag("name_is_shared_resource", 1.0);
    write.count("abstract_factory_method_count", std::count_if(methods.begin(), methods.end(), [&](const NodeRecord* m) {
                  const std::string_view name = m->name;
                  if (!(name.starts_with("create") || name.starts_with("make") || name.starts_with("from") ||
                        name.starts_with("new_") || name.starts_with("of") || name.starts_with("build_")))
                    return false;
                  const std::string h = signals::declaration_header(*m, files);
                  bool abstract_result = false;
                  if (*family == Family::Rust) {
                    abstract_result = signals::contains_any(h, "Box<dyn ", "Rc<dyn ", "Arc<dyn ", "-> impl ");
                  } else if (auto at = h.find("):"); at != std::string::npos) {
                    std::string_view result = trimmed(std::string_view(h).substr(at + 2));
                    while (result.ends_with('{')) result.remove_suffix(1);
                    result = trimmed(result);
                    abstract_result = !result.empty() && result != "this" && result != "void" &&
                                      signals::starts_upper_case(result);
                  }
                  return abstract_result && !signals::returns_own_type(*m, type, *family, files);
                }));

    // 16-17: fields held behind an abstraction.
    std::vector<FieldShape> shapes;
    if (file != files.end())
      for (std::string_view line : body)
        if (auto shape = field_shape(trimmed(line), *family, file_text, abstract_types))
          shapes.push_back(std::move(*shape));
    std::vector<std::string> single_fields;
    for (const FieldShape& shape : shapes)
      if (shape.kind == FieldKind::AbstractSingle) single_fields.push_back(shape.name);
    if (!single_fields.empty() && delegates_to(methods, single_fields, *family, files))
      write.flag("holds_abstract_field", 0.8);
    if (std::any_of(shapes.begin(), shapes.end(),
                    [](const FieldShape& shape) { return shape.kind == FieldKind::AbstractCollection; }))
      write.flag("holds_observer_collection", 0.85);

    // 18-19: observer methods.
    if (!methods.empty()) {
      if (std::any_of(methods.begin(), methods.end(), [](const NodeRecord* m) {
            return is_one_of(m->name, {"on", "register", "subscribe", "add_observer", "add_listener", "addListener",
                                       "addObserver", "observe", "connect"});
          }))
        write.flag("has_register_method", 1.0);
      if (std::any_of(methods.begin(), methods.end(), [](const NodeRecord* m) {
            return is_one_of(m->name, {"publish", "broadcast", "notify", "dispatch", "emit", "fire"});
          }))
        write.flag("has_notify_method", 1.0);
    }
  }
  return out;
}

}  // namespace pattern_reasoning
