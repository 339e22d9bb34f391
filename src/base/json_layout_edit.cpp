// See json_layout_edit.h. The original text is read once more into a tree
// of byte ranges (values, members, the separators between them); the new
// text is assembled from those ranges, and only changed values are written
// by the JSON library. The result is read back and must equal the updated
// document exactly, so a fault here costs the layout, never a setting.
#include "base/json_layout_edit.h"

#include <cstddef>
#include <optional>
#include <unordered_set>
#include <vector>

#include "base/json_text.h"

namespace base {
namespace {

using nlohmann::json;

struct Node;

struct Member {
  std::size_t begin = 0;  // the key's opening quote
  std::string key;
  std::vector<Node> value;  // exactly one (a vector: Node is incomplete here)
};

struct Node {
  enum class Kind { kObject, kArray, kScalar } kind = Kind::kScalar;
  std::size_t begin = 0;
  std::size_t end = 0;             // one past the value's last byte
  std::vector<Member> members;     // an object's, in text order
  std::vector<Node> elements;      // an array's
};

// Reads the byte ranges of plain JSON: no comments, no repeated keys. Any
// doubt gives none, and the caller writes the document afresh.
class RangeReader {
 public:
  explicit RangeReader(std::string_view text) : text_(text) {}

  std::optional<Node> read_document() {
    // A byte-order mark some editors write stays where it is.
    if (text_.starts_with("\xEF\xBB\xBF")) at_ = 3;
    skip_blanks();
    auto root = read_value(0);
    if (!root) return std::nullopt;
    skip_blanks();
    if (at_ != text_.size()) return std::nullopt;
    return root;
  }

 private:
  void skip_blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }

  bool read_string() {
    if (at_ >= text_.size() || text_[at_] != '"') return false;
    for (++at_; at_ < text_.size(); ++at_) {
      if (text_[at_] == '\\') {
        ++at_;
      } else if (text_[at_] == '"') {
        ++at_;
        return true;
      }
    }
    return false;
  }

  std::optional<Node> read_value(int depth) {
    if (depth > kJsonNestingLimit || at_ >= text_.size()) return std::nullopt;
    Node node;
    node.begin = at_;
    const char c = text_[at_];
    if (c == '{' || c == '[') {
      node.kind = c == '{' ? Node::Kind::kObject : Node::Kind::kArray;
      const char close = c == '{' ? '}' : ']';
      ++at_;
      skip_blanks();
      std::unordered_set<std::string> keys;
      if (at_ < text_.size() && text_[at_] == close) {
        node.end = ++at_;
        return node;
      }
      while (true) {
        if (node.kind == Node::Kind::kObject) {
          Member member;
          member.begin = at_;
          if (!read_string()) return std::nullopt;
          const json key = parse_json_or_discarded(text_.substr(member.begin, at_ - member.begin));
          if (!key.is_string()) return std::nullopt;
          member.key = key.get<std::string>();
          if (!keys.insert(member.key).second) return std::nullopt;
          skip_blanks();
          if (at_ >= text_.size() || text_[at_] != ':') return std::nullopt;
          ++at_;
          skip_blanks();
          auto value = read_value(depth + 1);
          if (!value) return std::nullopt;
          member.value.push_back(std::move(*value));
          node.members.push_back(std::move(member));
        } else {
          auto element = read_value(depth + 1);
          if (!element) return std::nullopt;
          node.elements.push_back(std::move(*element));
        }
        skip_blanks();
        if (at_ >= text_.size()) return std::nullopt;
        if (text_[at_] == close) {
          node.end = ++at_;
          return node;
        }
        if (text_[at_] != ',') return std::nullopt;
        ++at_;
        skip_blanks();
      }
    }
    if (c == '"') {
      if (!read_string()) return std::nullopt;
    } else {
      while (at_ < text_.size() && std::string_view(",]} \t\r\n").find(text_[at_]) == std::string_view::npos) ++at_;
      if (at_ == node.begin) return std::nullopt;
    }
    node.end = at_;
    return node;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// One item of an assembled object or array: its text, and the index of the
// original member or element it stands for (none for a new one).
struct Item {
  std::string text;
  std::optional<std::size_t> original;
};

class LayoutWriter {
 public:
  LayoutWriter(std::string_view text, const Node& root, int indent) : text_(text) {
    compact_ = text.substr(root.begin, root.end - root.begin).find('\n') == std::string_view::npos;
    crlf_ = text.find("\r\n") != std::string_view::npos;
    if (compact_) comma_ = ",";
    unit_ = std::string(static_cast<std::size_t>(indent < 0 ? 0 : indent), ' ');
    find_layout(root);
  }

  std::string render(const Node& node, const json& before, const json& after) const {
    if (json_strictly_equal(before, after)) return std::string(span(node.begin, node.end));
    if (node.kind == Node::Kind::kObject && before.is_object() && after.is_object())
      return render_object(node, before, after);
    if (node.kind == Node::Kind::kArray && before.is_array() && after.is_array())
      return render_array(node, before, after);
    return fresh(after, line_indent(node.begin));
  }

 private:
  std::string_view span(std::size_t begin, std::size_t end) const { return text_.substr(begin, end - begin); }

  // The blanks that open the line holding `at`.
  std::string line_indent(std::size_t at) const {
    std::size_t start = text_.rfind('\n', at == 0 ? 0 : at - 1);
    start = start == std::string_view::npos ? 0 : start + 1;
    std::size_t end = start;
    while (end < text_.size() && (text_[end] == ' ' || text_[end] == '\t')) ++end;
    return std::string(span(start, end));
  }

  // The indentation step and the key separator the file already uses, from
  // its first member that sits on a line of its own.
  void find_layout(const Node& node) {
    if (node.kind == Node::Kind::kObject && !node.members.empty() && !colon_found_) {
      const Member& first = node.members.front();
      colon_ = std::string(span(first.begin + quoted_length(first.begin), first.value.front().begin));
      colon_found_ = true;
    }
    if (!unit_found_) {
      const auto begins = item_begins(node);
      const std::size_t first_inner = begins.empty() ? std::string_view::npos : begins.front();
      if (first_inner != std::string_view::npos && span(node.begin, first_inner).find('\n') != std::string_view::npos) {
        const std::string outer = line_indent(node.begin);
        const std::string inner = line_indent(first_inner);
        if (inner.size() > outer.size() && inner.starts_with(outer)) {
          unit_ = inner.substr(outer.size());
          unit_found_ = true;
        }
      }
    }
    if (!comma_found_) {
      const auto begins = item_begins(node);
      const auto ends = item_ends(node);
      for (std::size_t i = 0; i + 1 < begins.size() && !comma_found_; ++i) {
        const std::string_view between = span(ends[i], begins[i + 1]);
        if (between.find('\n') == std::string_view::npos) {
          comma_ = std::string(between);
          comma_found_ = true;
        }
      }
    }
    for (const Member& member : node.members) find_layout(member.value.front());
    for (const Node& element : node.elements) find_layout(element);
  }

  // Bytes from an opening quote to one past its closing quote.
  std::size_t quoted_length(std::size_t quote) const {
    std::size_t at = quote + 1;
    while (at < text_.size() && text_[at] != '"') at += text_[at] == '\\' ? 2 : 1;
    return at + 1 - quote;
  }

  // A value written anew, its later lines indented under `indent`.
  std::string fresh(const json& value, const std::string& indent) const {
    if (compact_) return value.dump(-1, ' ', false, json::error_handler_t::replace);
    const bool one_char = !unit_.empty() && unit_.find_first_not_of(unit_.front()) == std::string::npos;
    const int width = one_char ? static_cast<int>(unit_.size()) : 2;
    const std::string text = value.dump(width, one_char ? unit_.front() : ' ', false, json::error_handler_t::replace);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
      // A file with Windows line ends gets them in what is new too.
      if (c == '\n' && crlf_) out += '\r';
      out += c;
      if (c == '\n') out += indent;
    }
    return out;
  }

  std::string fresh_member(const std::string& key, const json& value, const std::string& indent) const {
    return json(key).dump(-1, ' ', false, json::error_handler_t::replace) + colon_ + fresh(value, indent);
  }

  // Where the items of `node` begin, and the indentation of their lines.
  std::vector<std::size_t> item_begins(const Node& node) const {
    std::vector<std::size_t> begins;
    for (const Member& member : node.members) begins.push_back(member.begin);
    for (const Node& element : node.elements) begins.push_back(element.begin);
    return begins;
  }
  std::vector<std::size_t> item_ends(const Node& node) const {
    std::vector<std::size_t> ends;
    for (const Member& member : node.members) ends.push_back(member.value.front().end);
    for (const Node& element : node.elements) ends.push_back(element.end);
    return ends;
  }
  std::string item_indent(const Node& node) const {
    const auto begins = item_begins(node);
    if (!begins.empty() && span(node.begin, begins.front()).find('\n') != std::string_view::npos)
      return line_indent(begins.front());
    return line_indent(node.begin) + unit_;
  }

  // The container's text from its items, with the original's blanks around
  // and between them; a new item takes the separator the others use.
  std::string assemble(const Node& node, const std::vector<Item>& items) const {
    const char open = text_[node.begin];
    const char close = text_[node.end - 1];
    if (items.empty()) return std::string{open, close};
    const auto begins = item_begins(node);
    const auto ends = item_ends(node);
    std::string lead, trail, usual;
    if (begins.empty()) {
      const std::string outer = line_indent(node.begin);
      const std::string line_end = crlf_ ? "\r\n" : "\n";
      lead = compact_ ? "" : line_end + outer + unit_;
      trail = compact_ ? "" : line_end + outer;
      usual = "," + lead;
    } else {
      lead = std::string(span(node.begin + 1, begins.front()));
      trail = std::string(span(ends.back(), node.end - 1));
      usual = begins.size() >= 2                           ? std::string(span(ends[0], begins[1]))
              : lead.find('\n') != std::string::npos ? "," + lead
                                                      : comma_;
    }
    std::string out(1, open);
    out += lead;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) {
        const auto& previous = items[i - 1].original;
        out += previous && *previous + 1 < begins.size() ? std::string(span(ends[*previous], begins[*previous + 1]))
                                                         : usual;
      }
      out += items[i].text;
    }
    out += trail;
    out += close;
    return out;
  }

  std::string render_object(const Node& node, const json& before, const json& after) const {
    std::vector<Item> items;
    for (std::size_t i = 0; i < node.members.size(); ++i) {
      const Member& member = node.members[i];
      auto kept = after.find(member.key);
      if (kept == after.end()) continue;
      const Node& value = member.value.front();
      items.push_back({std::string(span(member.begin, value.begin)) + render(value, before.at(member.key), *kept), i});
    }
    const std::string indent = item_indent(node);
    for (auto it = after.begin(); it != after.end(); ++it)
      if (!before.contains(it.key())) items.push_back({fresh_member(it.key(), *it, indent), std::nullopt});
    return assemble(node, items);
  }

  // Elements are matched in order: an unchanged one keeps its text, a new
  // one is written afresh; with as many elements as before, each is
  // compared with the one at its place, so a changed entry keeps what of
  // it did not change.
  std::string render_array(const Node& node, const json& before, const json& after) const {
    std::vector<Item> items;
    const std::string indent = item_indent(node);
    if (before.size() == after.size()) {
      for (std::size_t i = 0; i < after.size(); ++i)
        items.push_back({render(node.elements[i], before[i], after[i]), i});
      return assemble(node, items);
    }
    std::size_t next = 0;
    for (const json& element : after) {
      std::optional<std::size_t> found;
      for (std::size_t k = next; k < before.size(); ++k)
        if (json_strictly_equal(before[k], element)) {
          found = k;
          break;
        }
      if (found) {
        items.push_back({std::string(span(node.elements[*found].begin, node.elements[*found].end)), found});
        next = *found + 1;
      } else {
        items.push_back({fresh(element, indent), std::nullopt});
      }
    }
    return assemble(node, items);
  }

  std::string_view text_;
  bool compact_ = false;
  bool crlf_ = false;
  std::string unit_;
  bool unit_found_ = false;
  std::string colon_ = ": ";
  bool colon_found_ = false;
  std::string comma_ = ", ";  // between items on one line
  bool comma_found_ = false;
};

}  // namespace

bool json_strictly_equal(const json& a, const json& b) {
  // A whole number is read as unsigned when it has no sign, and built as
  // signed in code: the same number either way.
  if ((a.is_number_integer() && b.is_number_integer()) || (a.is_number_float() && b.is_number_float())) return a == b;
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case json::value_t::array: {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i)
        if (!json_strictly_equal(a[i], b[i])) return false;
      return true;
    }
    case json::value_t::object: {
      if (a.size() != b.size()) return false;
      for (auto it = a.begin(); it != a.end(); ++it) {
        auto other = b.find(it.key());
        if (other == b.end() || !json_strictly_equal(*it, *other)) return false;
      }
      return true;
    }
    default: return a == b;
  }
}

std::string json_text_keeping_layout(std::string_view original, const json& updated, int indent) {
  const auto afresh = [&] { return updated.dump(indent, ' ', false, json::error_handler_t::replace); };
  const json before = parse_json_or_discarded(original);
  if (before.is_discarded()) return afresh();
  auto root = RangeReader(original).read_document();
  // An empty "{}" has no layout to keep.
  if (!root || (root->members.empty() && root->elements.empty())) return afresh();
  const LayoutWriter writer(original, *root, indent);
  std::string text = std::string(original.substr(0, root->begin)) + writer.render(*root, before, updated) +
                     std::string(original.substr(root->end));
  const json reread = parse_json_or_discarded(text);
  if (reread.is_discarded() || !json_strictly_equal(reread, updated)) return afresh();
  return text;
}

}  // namespace base
