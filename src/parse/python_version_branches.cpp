/*
 * Works out which `if`, `elif` and `else` blocks of a Python module one assumed interpreter skips,
 * and reports them as row spans with both ends included. module_flags first gathers the variables
 * that hold an interpreter test; then the tree is walked and read_chain decides each chain through
 * evaluate, which passes comparisons to compare and calls to starts_with_call. In all of these an
 * empty optional means "not known", and such a condition ends the marking of its chain. The spans
 * can be stored as text and read back, and they also select the imports that do not run.
 */
#include "parse/python_version_branches.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "parse/syntax_readers.h"

namespace parser {
namespace {

// The interpreter a branch is decided for; its micro release is not
// assumed, so `>= (3, 11, 2)` stays unknown.
constexpr int kMajor = 3;
constexpr int kMinor = 11;
// The two names must describe the same system, because tests of `sys.platform` and of `os.name`
// are decided separately.
constexpr std::string_view kPlatform = "linux";
constexpr std::string_view kOsName = "posix";

std::string_view kind_of(TSNode node) { return ts_node_type(node); }

// `((x))` gives x. Brackets that also hold a comment have two named children and are left as they
// are, which the readers below take as unknown.
TSNode inner(TSNode node) {
  while (!ts_node_is_null(node) && kind_of(node) == "parenthesized_expression" && ts_node_named_child_count(node) == 1)
    node = ts_node_named_child(node, 0);
  return node;
}

// What `sys.version_info` (or a part of it) holds: the known leading
// numbers, and whether more of unknown value follow them.
struct VersionValue {
  // The whole `version_info` is {3, 11} with `longer` set; the slice `[:2]` has the same numbers
  // without it, as nothing follows them.
  std::vector<int> known;
  bool longer = false;
  bool number = false;  // a single element (`.major`, `[1]`), compared with an integer
};

std::optional<int> integer_of(TSNode node, std::string_view source) {
  node = inner(node);
  if (ts_node_is_null(node) || kind_of(node) != "integer") return std::nullopt;
  const std::string text = node_text(node, source);
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must use up the whole text, so `0x3` or `3_0` is unknown and not read as 0 or 3.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// One element that is not a plain integer makes the whole tuple unknown, and so does an empty
// tuple. Comments between the elements are skipped.
std::optional<std::vector<int>> integer_tuple(TSNode node, std::string_view source) {
  node = inner(node);
  if (ts_node_is_null(node) || (kind_of(node) != "tuple" && kind_of(node) != "list")) return std::nullopt;
  std::vector<int> values;
  for (std::uint32_t i = 0; i < ts_node_named_child_count(node); ++i) {
    TSNode item = ts_node_named_child(node, i);
    if (kind_of(item) == "comment") continue;
    std::optional<int> value = integer_of(item, source);
    if (!value) return std::nullopt;
    values.push_back(*value);
  }
  if (values.empty()) return std::nullopt;
  return values;
}

// The source text itself is compared, so a name brought in by `from sys import version_info` is
// not recognized and its test stays unknown.
bool is_sys_attribute(TSNode node, std::string_view attribute, std::string_view source) {
  node = inner(node);
  return !ts_node_is_null(node) && kind_of(node) == "attribute" &&
         node_text(node, source) == "sys." + std::string(attribute);
}

// `.major` and `[0]` give the number 3, `.minor` and `[1]` give 11, and `[:2]` gives the tuple 3,
// 11. Later parts such as `.micro` or `[2]` are unknown, because no value is assumed for them.
std::optional<VersionValue> version_of(TSNode node, std::string_view source) {
  node = inner(node);
  if (ts_node_is_null(node)) return std::nullopt;
  if (is_sys_attribute(node, "version_info", source)) return VersionValue{{kMajor, kMinor}, true, false};
  if (kind_of(node) == "attribute" && is_sys_attribute(child_by_field(node, "object"), "version_info", source)) {
    const std::string attribute = node_text(child_by_field(node, "attribute"), source);
    if (attribute == "major") return VersionValue{{kMajor}, false, true};
    if (attribute == "minor") return VersionValue{{kMinor}, false, true};
    return std::nullopt;
  }
  if (kind_of(node) == "subscript" && is_sys_attribute(child_by_field(node, "value"), "version_info", source)) {
    TSNode index = child_by_field(node, "subscript");
    // Two named children are the value and a single index; `[0, 1]` has more and is not read.
    if (ts_node_is_null(index) || ts_node_named_child_count(node) != 2) return std::nullopt;
    if (std::optional<int> at = integer_of(index, source)) {
      if (*at == 0) return VersionValue{{kMajor}, false, true};
      if (*at == 1) return VersionValue{{kMinor}, false, true};
      return std::nullopt;
    }
    // `[:2]`, `[0:2]`: the leading numbers alone.
    if (kind_of(index) != "slice") return std::nullopt;
    // Slices are matched by their exact text, so any other spelling is unknown.
    const std::string text = node_text(index, source);
    if (text == ":1" || text == "0:1") return VersionValue{{kMajor}, false, false};
    if (text == ":2" || text == "0:2") return VersionValue{{kMajor, kMinor}, false, false};
    return std::nullopt;
  }
  return std::nullopt;
}

// -1, 0 or 1 as Python compares the tuples; nullopt where an unknown
// element decides.
std::optional<int> compare_version(const VersionValue& left, const std::vector<int>& right) {
  // The loop has no condition of its own: it ends at the first difference or when either side runs
  // out. Against (3, 8) the first elements are equal, then 11 > 8 gives 1. Against (3,) the right
  // side runs out first, which also gives 1.
  for (std::size_t i = 0;; ++i) {
    if (i == left.known.size()) {
      // The real tuple goes on after 3, 11, so it is greater than (3, 11) and `== (3, 11)` is
      // false. Against (3, 11, 2) the unknown micro release would decide, so there is no answer.
      if (left.longer) return i == right.size() ? std::optional<int>(1) : std::nullopt;
      // Here the left tuple truly ends: `[:2]` equals (3, 11) and is less than (3, 11, 0).
      return i == right.size() ? 0 : -1;
    }
    if (i == right.size()) return 1;
    if (left.known[i] != right[i]) return left.known[i] < right[i] ? -1 : 1;
  }
}

// Operators without an order, such as `in` or `is`, give no answer.
std::optional<bool> holds(std::string_view op, int order) {
  if (op == "<") return order < 0;
  if (op == "<=") return order <= 0;
  if (op == ">") return order > 0;
  if (op == ">=") return order >= 0;
  if (op == "==") return order == 0;
  if (op == "!=") return order != 0;
  return std::nullopt;
}

// The operator to use once the operands are swapped: `(3, 0) <= sys.version_info` is read as
// `sys.version_info >= (3, 0)`. Equality and inequality stay the same.
std::string_view mirrored(std::string_view op) {
  if (op == "<") return ">";
  if (op == "<=") return ">=";
  if (op == ">") return "<";
  if (op == ">=") return "<=";
  return op;
}

std::optional<std::string> string_of(TSNode node, std::string_view source) {
  node = inner(node);
  if (ts_node_is_null(node) || kind_of(node) != "string") return std::nullopt;
  std::string text = node_text(node, source);
  std::size_t start = 0;
  // Only the prefixes that leave the value a plain text are passed over. For `b"x"` or `f"x"` the
  // scan stops at a letter and not at a quote, so the string is unknown.
  while (start < text.size() && (text[start] == 'r' || text[start] == 'R' || text[start] == 'u' || text[start] == 'U'))
    ++start;
  if (start >= text.size() || (text[start] != '"' && text[start] != '\'')) return std::nullopt;
  const char quote = text[start];
  // `"""a"""` is cut by three quotes on each side and `"a"` by one. The empty `""` has too few
  // characters to match three and also counts as one.
  std::size_t quotes = text.compare(start, 3, std::string(3, quote)) == 0 ? 3 : 1;
  // Without this test the length computed below could wrap around.
  if (text.size() < start + 2 * quotes) return std::nullopt;
  std::string value = text.substr(start + quotes, text.size() - start - 2 * quotes);
  // Escapes are not decoded, so a text with a backslash is unknown, raw strings included.
  if (value.find('\\') != std::string::npos) return std::nullopt;
  return value;
}

// A lone string becomes a list of one, so `== "linux"` and `in ("linux", "darwin")` share this
// reader. One unreadable item makes the whole list unknown, but an empty tuple is a known, empty
// list, unlike in integer_tuple.
std::optional<std::vector<std::string>> strings_of(TSNode node, std::string_view source) {
  node = inner(node);
  if (ts_node_is_null(node)) return std::nullopt;
  if (std::optional<std::string> one = string_of(node, source)) return std::vector<std::string>{*one};
  if (kind_of(node) != "tuple" && kind_of(node) != "list" && kind_of(node) != "set") return std::nullopt;
  std::vector<std::string> values;
  for (std::uint32_t i = 0; i < ts_node_named_child_count(node); ++i) {
    TSNode item = ts_node_named_child(node, i);
    if (kind_of(item) == "comment") continue;
    std::optional<std::string> value = string_of(item, source);
    if (!value) return std::nullopt;
    values.push_back(std::move(*value));
  }
  return values;
}

// `sys.platform` or `os.name`: the assumed value, else nullopt.
std::optional<std::string_view> platform_of(TSNode node, std::string_view source) {
  node = inner(node);
  if (ts_node_is_null(node) || kind_of(node) != "attribute") return std::nullopt;
  const std::string text = node_text(node, source);
  if (text == "sys.platform") return kPlatform;
  if (text == "os.name") return kOsName;
  return std::nullopt;
}

std::optional<bool> compare(TSNode node, std::string_view source) {
  // One operator between two operands; a chain (`a < b < c`) is unknown.
  if (ts_node_named_child_count(node) != 2) return std::nullopt;
  TSNode left = ts_node_named_child(node, 0);
  TSNode right = ts_node_named_child(node, 1);
  std::string op;
  // The unnamed children spell the operator. One made of two words may come in pieces, which are
  // joined with a space.
  for (std::uint32_t i = 0; i < ts_node_child_count(node); ++i) {
    TSNode child = ts_node_child(node, i);
    if (ts_node_is_named(child)) continue;
    if (!op.empty()) op += ' ';
    op += node_text(child, source);
  }
  if (op == "not in") op = "notin";
  // The first turn expects the interpreter's value on the left. If it is not there, the operands
  // are swapped and the second turn tries again.
  for (int turn = 0; turn < 2; ++turn) {
    if (std::optional<VersionValue> version = version_of(left, source)) {
      if (version->number) {
        std::optional<int> value = integer_of(right, source);
        if (!value) return std::nullopt;
        // A single element is compared as a number: `sys.version_info.minor >= 8` has 11 against
        // 8, so the order is 1 and the test holds.
        const int known = version->known.front();
        return holds(op, known < *value ? -1 : known > *value ? 1 : 0);
      }
      std::optional<std::vector<int>> tuple = integer_tuple(right, source);
      if (!tuple) return std::nullopt;
      std::optional<int> order = compare_version(*version, *tuple);
      // Unknown when the elements past 3, 11 would decide, whatever the operator.
      if (!order) return std::nullopt;
      return holds(op, *order);
    }
    if (std::optional<std::string_view> platform = platform_of(left, source)) {
      std::optional<std::vector<std::string>> values = strings_of(right, source);
      if (!values) return std::nullopt;
      const bool listed = std::ranges::find(*values, *platform) != values->end();
      // Equality needs a string on the other side. `("linux")` is only a bracketed string and
      // passes, while the tuple `("linux",)` does not and stays unknown.
      if ((op == "==" || op == "!=") && values->size() == 1 && kind_of(inner(right)) == "string")
        return (op == "==") == listed;
      if (op == "in") return listed;
      if (op == "notin") return !listed;
      return std::nullopt;
    }
    if (turn == 0) {
      std::swap(left, right);
      // Operators such as `in` have no mirrored form: `"lin" in sys.platform` asks something else
      // than `sys.platform in "lin"`, so it is left unknown.
      if (op != "<" && op != "<=" && op != ">" && op != ">=" && op != "==" && op != "!=") return std::nullopt;
      op = std::string(mirrored(op));
    }
  }
  return std::nullopt;
}

// `sys.platform.startswith("win")`, `sys.platform.startswith(("linux", "darwin"))`.
std::optional<bool> starts_with_call(TSNode node, std::string_view source) {
  TSNode function = child_by_field(node, "function");
  if (ts_node_is_null(function) || kind_of(function) != "attribute" ||
      node_text(child_by_field(function, "attribute"), source) != "startswith")
    return std::nullopt;
  std::optional<std::string_view> platform = platform_of(child_by_field(function, "object"), source);
  TSNode arguments = child_by_field(node, "arguments");
  // Just one argument is read; a call with a start position, `startswith("win", 1)`, is unknown.
  if (!platform || ts_node_is_null(arguments) || ts_node_named_child_count(arguments) != 1) return std::nullopt;
  std::optional<std::vector<std::string>> prefixes = strings_of(ts_node_named_child(arguments, 0), source);
  if (!prefixes) return std::nullopt;
  // Any prefix of a tuple will do, as in Python: for `("win", "lin")` the assumed "linux" matches
  // the second.
  return std::ranges::any_of(*prefixes, [&](const std::string& prefix) { return platform->starts_with(prefix); });
}

// Module variables that hold a test of the interpreter (`py3k =
// sys.version_info >= (3, 0)`, six's `PY2`), by name: each assigned once
// at the module's top level, so its value is the test's.
using Flags = std::vector<std::pair<std::string, bool>>;

// Declared ahead because module_flags calls it, and does so without flags: in `OLD = PY2` the
// value of `OLD` is unknown even if `PY2` is a flag.
std::optional<bool> evaluate(TSNode condition, std::string_view source, const Flags& flags = {});

Flags module_flags(TSNode root, std::string_view source) {
  Flags known;
  std::vector<std::string> rebound;
  for (TSNode assignment : python_top_level_assignments(root)) {
    TSNode left = child_by_field(assignment, "left");
    if (ts_node_is_null(left) || kind_of(left) != "identifier") continue;
    std::string name = node_text(left, source);
    const auto same = [&](const auto& entry) { return entry.first == name; };
    // A second assignment removes the name for good, since its value then depends on where it is
    // read. `rebound` remembers it, so a third assignment cannot bring it back.
    if (std::ranges::any_of(known, same) || std::ranges::find(rebound, name) != rebound.end()) {
      std::erase_if(known, same);
      rebound.push_back(std::move(name));
      continue;
    }
    TSNode right = child_by_field(assignment, "right");
    if (ts_node_is_null(right) || !ts_node_is_null(child_by_field(assignment, "type"))) continue;
    if (std::optional<bool> value = evaluate(right, source)) known.emplace_back(std::move(name), *value);
    else rebound.push_back(std::move(name));
  }
  return known;
}

// The condition's value for the assumed interpreter. Nested `not`/`and`/
// `or` are walked with an explicit stack of pending operators, so deep
// input cannot exhaust the call stack.
std::optional<bool> evaluate(TSNode condition, std::string_view source, const Flags& flags) {
  // One operator or operand in progress. `stage` counts the operands already pushed, and `left`
  // keeps the first one's value while the second is worked out.
  struct Step {
    TSNode node;
    int stage = 0;
    std::optional<bool> left;
  };
  std::vector<Step> stack{{condition}};
  // Holds the value of the step popped last; an operator reads its operand's value from here when
  // it is on top again.
  std::optional<bool> result;
  while (!stack.empty()) {
    // A reference into the vector, which a push may move. So `stage` and `left` are set before
    // each push, and `step` is not touched after it.
    Step& step = stack.back();
    TSNode node = inner(step.node);
    const std::string_view kind = ts_node_is_null(node) ? std::string_view() : kind_of(node);
    if (kind == "not_operator") {
      if (step.stage == 0) {
        step.stage = 1;
        stack.push_back({child_by_field(node, "argument")});
        continue;
      }
      // The negation of an unknown value stays unknown.
      if (result) result = !*result;
      stack.pop_back();
      continue;
    }
    if (kind == "boolean_operator") {
      const bool conjunction = node_text(child_by_field(node, "operator"), source) == "and";
      if (step.stage == 0) {
        step.stage = 1;
        stack.push_back({child_by_field(node, "left")});
        continue;
      }
      // The right side is evaluated whatever the left gave, since it can decide the result where
      // the left is unknown.
      if (step.stage == 1) {
        step.left = result;
        step.stage = 2;
        stack.push_back({child_by_field(node, "right")});
        continue;
      }
      // Python's logic with a third value, unknown. With `X` unknown and `sys.version_info < (3,)`
      // false, `X and ...` is false whatever X is, but `X or ...` is unknown. An empty optional
      // equals neither true nor false, so only a known side can decide alone.
      const std::optional<bool> left = step.left, right = result;
      if (conjunction) result = (left == false || right == false) ? std::optional<bool>(false)
                                : (left && right)                ? std::optional<bool>(true)
                                                                 : std::nullopt;
      else result = (left == true || right == true) ? std::optional<bool>(true)
                    : (left && right)              ? std::optional<bool>(false)
                                                   : std::nullopt;
      stack.pop_back();
      continue;
    }
    if (kind == "comparison_operator") result = compare(node, source);
    else if (kind == "call") result = starts_with_call(node, source);
    else if (kind == "identifier") {
      // A name counts only if module_flags kept it.
      const std::string name = node_text(node, source);
      const auto flag = std::ranges::find_if(flags, [&](const auto& entry) { return entry.first == name; });
      result = flag == flags.end() ? std::nullopt : std::optional<bool>(flag->second);
    } else result = std::nullopt;
    stack.pop_back();
  }
  return result;
}

// Rows are tree-sitter's, counted from 0.
RowSpan rows_of(TSNode node) { return {ts_node_start_point(node).row, ts_node_end_point(node).row}; }

// Statements whose blocks may hold further tests; expressions hold none.
bool holds_statements(std::string_view kind) {
  // Defs and classes are included, so tests inside their bodies are found too.
  return kind == "module" || kind == "block" || kind == "if_statement" || kind == "elif_clause" ||
         kind == "else_clause" || kind == "class_definition" || kind == "function_definition" ||
         kind == "decorated_definition" || kind == "try_statement" || kind == "except_clause" ||
         kind == "finally_clause" || kind == "with_statement" || kind == "for_statement" ||
         kind == "while_statement";
}

// The untaken blocks of one `if` / `elif` / `else` chain: after a branch
// known to run, every later one; a branch known not to run; nothing once a
// condition is unknown.
void read_chain(TSNode statement, std::string_view source, const Flags& flags, std::vector<RowSpan>& out) {
  // Set by the first branch known to run. For `if sys.version_info < (3,)`, `elif sys.version_info
  // >= (3, 8)`, `else`, the first block is marked, the second sets this, and the `else` is marked
  // because of it.
  bool taken = false;
  auto branch = [&](TSNode condition, TSNode block) {
    if (ts_node_is_null(block)) return false;
    // Later conditions are not evaluated any more: Python never reaches them, so even a block
    // behind an unknown test is untaken.
    if (taken) {
      out.push_back(rows_of(block));
      return true;
    }
    std::optional<bool> value = evaluate(condition, source, flags);
    // False tells the caller to stop reading the chain; spans already added stay.
    if (!value) return false;
    if (*value) taken = true;
    else out.push_back(rows_of(block));
    return true;
  };
  if (!branch(child_by_field(statement, "condition"), child_by_field(statement, "consequence"))) return;
  for (std::uint32_t i = 0; i < ts_node_named_child_count(statement); ++i) {
    TSNode clause = ts_node_named_child(statement, i);
    if (kind_of(clause) == "elif_clause") {
      if (!branch(child_by_field(clause, "condition"), child_by_field(clause, "consequence"))) return;
    } else if (kind_of(clause) == "else_clause") {
      TSNode body = child_by_field(clause, "body");
      // If no branch was taken, all conditions were known to be false and the `else` is what runs,
      // so it is not marked.
      if (taken && !ts_node_is_null(body)) out.push_back(rows_of(body));
    }
  }
}

}  // namespace

std::vector<RowSpan> python_untaken_branches(TSNode root, std::string_view source) {
  std::vector<RowSpan> spans;
  if (ts_node_is_null(root)) return spans;
  // Collected before the walk, as every chain is decided with the same flags.
  const Flags flags = module_flags(root, source);
  std::vector<TSNode> pending{root};
  while (!pending.empty()) {
    TSNode node = pending.back();
    pending.pop_back();
    // The `elif` clauses are read along with their `if`, so only an `if_statement` starts a chain.
    if (kind_of(node) == "if_statement") read_chain(node, source, flags, spans);
    // Pushed last to first, so that they are popped in source order. Blocks already marked are
    // entered as well, so a span can lie inside another.
    for (std::uint32_t i = ts_node_named_child_count(node); i-- > 0;) {
      TSNode child = ts_node_named_child(node, i);
      if (holds_statements(kind_of(child))) pending.push_back(child);
    }
  }
  std::ranges::sort(spans);
  return spans;
}

std::vector<std::string> python_untaken_imports(TSNode root, std::string_view source, const std::vector<RowSpan>& spans) {
  std::vector<std::string> texts;
  if (ts_node_is_null(root) || spans.empty()) return texts;
  std::vector<TSNode> pending{root};
  while (!pending.empty()) {
    TSNode node = pending.back();
    pending.pop_back();
    const std::string_view kind = kind_of(node);
    if (kind == "import_statement" || kind == "import_from_statement") {
      // The row the statement starts on decides. Its whole text is kept, for a reader of import
      // statements.
      if (in_untaken_branch(spans, ts_node_start_point(node).row)) texts.push_back(node_text(node, source));
      continue;
    }
    // (An import inside a def or a class body binds names of that scope.)
    if (kind == "function_definition" || kind == "class_definition" || kind == "decorated_definition") continue;
    // Reversed again, which returns the texts in source order.
    for (std::uint32_t i = ts_node_named_child_count(node); i-- > 0;) {
      TSNode child = ts_node_named_child(node, i);
      if (holds_statements(kind_of(child)) || kind_of(child) == "import_statement" ||
          kind_of(child) == "import_from_statement")
        pending.push_back(child);
    }
  }
  return texts;
}

// `tag` comes without the space, which is added here, unlike the tag python_entry_items takes.
// Spans 1 to 3 and 7 to 9 under "#untaken" give "#untaken 1-3,7-9".
std::string encode_python_rows(std::string_view tag, const std::vector<RowSpan>& spans) {
  if (spans.empty()) return {};
  std::string out = std::string(tag) + ' ';
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(spans[i].first) + '-' + std::to_string(spans[i].second);
  }
  return out;
}

std::vector<RowSpan> decode_python_rows(std::string_view tag, std::string_view text) {
  std::vector<RowSpan> spans;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(';', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view entry = text.substr(at, end - at);
    at = end + 1;
    // The space after the tag is checked so that a longer tag beginning with the same letters is
    // not taken for this one.
    if (!entry.starts_with(tag) || entry.size() <= tag.size() || entry[tag.size()] != ' ') continue;
    entry.remove_prefix(tag.size() + 1);
    while (!entry.empty()) {
      std::size_t comma = entry.find(',');
      std::string_view span = entry.substr(0, comma);
      entry = comma == std::string_view::npos ? std::string_view() : entry.substr(comma + 1);
      const std::size_t dash = span.find('-');
      // A damaged span is dropped alone and the rest of the entry is still read.
      if (dash == std::string_view::npos) continue;
      std::uint64_t first = 0, last = 0;
      auto a = std::from_chars(span.data(), span.data() + dash, first);
      auto b = std::from_chars(span.data() + dash + 1, span.data() + span.size(), last);
      // `from_chars` may stop early without an error, so both end positions are checked: "1-2x" is
      // refused. So is a reversed span such as "9-3".
      if (a.ec == std::errc() && a.ptr == span.data() + dash && b.ec == std::errc() &&
          b.ptr == span.data() + span.size() && first <= last)
        spans.emplace_back(first, last);
    }
  }
  return spans;
}

std::string encode_python_untaken(const std::vector<RowSpan>& spans) { return encode_python_rows("#untaken", spans); }

// Must name the same tag as the encoder above, or stored spans would not be found.
std::vector<RowSpan> decode_python_untaken(std::string_view text) { return decode_python_rows("#untaken", text); }

// Both ends count: the span 4 to 6 holds rows 4, 5 and 6. Every span is tried in turn, so they may
// overlap and need no order.
bool in_untaken_branch(const std::vector<RowSpan>& spans, std::uint64_t row) {
  return std::ranges::any_of(spans, [&](const RowSpan& span) { return span.first <= row && row <= span.second; });
}

}  // namespace parser
