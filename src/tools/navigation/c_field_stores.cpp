// See c_field_stores.h.
#include "tools/navigation/c_field_stores.h"

#include <algorithm>
#include <map>
#include <tuple>

#include <fmt/format.h>

#include "base/text.h"
#include "mcp/call_graph.h"
#include "parse/comment_blanking.h"
#include "parse/line_base.h"
#include "parse/value_use.h"
#include "tools/navigation/conventions.h"
#include "tools/navigation/search_child.h"

namespace handlers_core {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Returns the offset just past the last non-blank before at, so the character to look at is
// text[result - 1]. A result of 0 means that nothing but blanks came before, and callers test for
// it before they index.
std::size_t skip_blanks_back(std::string_view text, std::size_t at) {
  while (at > 0 && is_blank(text[at - 1])) --at;
  return at;
}

std::size_t skip_blanks(std::string_view text, std::size_t at) {
  while (at < text.size() && is_blank(text[at])) ++at;
  return at;
}

// A result equal to at means that no identifier starts there. A leading digit is not refused here,
// so stored_name checks for one itself.
std::size_t identifier_end(std::string_view text, std::size_t at) {
  while (at < text.size() && parser::is_identifier_char(text[at])) ++at;
  return at;
}

// The `{` that opens the braces holding `at`; npos for none.
std::size_t opening_brace(std::string_view text, std::size_t at) {
  // Counts closed pairs while walking back: for the x in "{ {a}, x", the inner } raises depth to
  // 1, its { lowers it to 0, and the outer { is then met at depth 0 and returned. Callers pass
  // blanked text, since a brace in a string or comment would upset the count.
  std::size_t depth = 0;
  for (std::size_t i = at; i > 0; --i) {
    const char c = text[i - 1];
    if (c == '}') ++depth;
    else if (c == '{' && depth-- == 0) return i - 1;
  }
  return std::string_view::npos;
}

// A member named at `at` of a line, `.name` or `->name` (blanks between):
// where the name starts and where its access begins; nullopt for none.
struct Member {
  std::size_t access = 0;  // the `.` or `-`
  std::size_t name = 0;
  // One past the last character of the name, where the look for a ( or an = goes on.
  std::size_t end = 0;
};

// Only whole names after an access count: for reset, ops->reset matches, while ops->reset_hw,
// hw->do_reset and a bare reset do not. The result is in line order, which lets owner_at take the
// first one that fits.
std::vector<Member> members_named(std::string_view line, std::string_view field) {
  std::vector<Member> out;
  for (std::size_t at = line.find(field); at != std::string_view::npos; at = line.find(field, at + 1)) {
    if (at > 0 && parser::is_identifier_char(line[at - 1])) continue;
    const std::size_t end = at + field.size();
    if (end < line.size() && parser::is_identifier_char(line[end])) continue;
    const std::size_t before = skip_blanks_back(line, at);
    // A second dot before this one makes it the end of an ellipsis, as in [0 ... LAST], and not a
    // member access.
    if (before > 0 && line[before - 1] == '.' && !(before > 1 && line[before - 2] == '.'))
      out.push_back({before - 1, at, end});
    else if (before > 1 && line.substr(before - 2, 2) == "->")
      out.push_back({before - 2, at, end});
  }
  return out;
}

// Whether an `=` at `at` assigns (not `==`, `<=`, `+=` ...).
bool assigns_at(std::string_view line, std::size_t at) {
  if (at >= line.size() || line[at] != '=') return false;
  // A compound operator such as += fails the test above when at is the first character after the
  // name, for that is the +. A caller that searches for = itself must also look at the character
  // before it.
  if (at + 1 < line.size() && line[at + 1] == '=') return false;
  return true;
}

// The function name a store gives after `=` at `at`: `chip_stop`, `&chip_stop`; "" when the value is an
// expression (a call, a field, a cast).
std::string stored_name(std::string_view line, std::size_t at) {
  // In ".stop = &chip_stop," the & is skipped and chip_stop is returned, as a comma follows.
  // "get_ops()" stops at (, "tbl->f" stops at -, and "(cb_t)f" starts with no identifier, so all
  // three give "". NULL passes as a name here; settle_owners later drops names the graph holds no
  // function for.
  std::size_t i = skip_blanks(line, at + 1);
  if (i < line.size() && line[i] == '&') i = skip_blanks(line, i + 1);
  const std::size_t end = identifier_end(line, i);
  if (end == i || (line[i] >= '0' && line[i] <= '9')) return {};
  const std::size_t next = skip_blanks(line, end);
  if (next < line.size() && std::string_view(",;})").find(line[next]) == std::string_view::npos) return {};
  return std::string(line.substr(i, end - i));
}

// Guards what is put into rg's pattern: with only letters, digits and underscores, no character
// can act as an operator.
bool is_plain_identifier(std::string_view name) {
  return !name.empty() && !(name[0] >= '0' && name[0] <= '9') && std::ranges::all_of(name, [](char c) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// The fields as one of rg's alternatives; a name that is no plain
// identifier (`a$b`, which GCC allows) is left out rather than read as
// an operator.
std::string alternatives_of(const std::set<std::string>& fields) {
  // The set {reset, stop} gives reset|stop. An empty result means no name was usable, and callers
  // then search nothing, because an empty group would match the empty string.
  std::string out;
  for (const std::string& field : fields)
    if (is_plain_identifier(field)) out += (out.empty() ? "" : "|") + field;
  return out;
}

// Files are keyed and compared by path, in files_, in scans_ and in the count settle_owners keeps,
// so one file must have one spelling.
std::string dotted(std::string_view path) {
  return path.starts_with("./") ? std::string(path) : "./" + std::string(path);
}

std::vector<RgHit> rg_c_lines(const mcp::RequestContext& context, const std::filesystem::path& root,
                              const std::string& pattern, std::string& output) {
  // The text of the run goes into the caller's output because its lines are parsed as views, so
  // output has to stay alive and unchanged while the hits are used. A failed search gives no hits,
  // just like one that finds nothing.
  std::vector<RgHit> hits;
  auto run = run_rg(context, root,
                    {"-n", "--no-heading", "--with-filename", "--max-columns", "500", "-t", "c", "-t", "cpp"}, pattern);
  if (!run || search_failed(*run)) return hits;
  output = std::move(run->output);
  for (std::string_view line : output_lines(output))
    if (auto hit = parsed_rg_hit(line)) hits.push_back(*hit);
  return hits;
}

// The code of a line of rg's, its comments cut (the file's blanked text
// decides later).
std::string_view code_of(std::string_view text) {
  text = text.substr(0, base::code_before_comment(text, "//"));
  text = text.substr(0, base::code_before_comment(text, "/*"));
  return text;
}

}  // namespace

std::vector<FieldPlace> search_field_stores(const mcp::RequestContext& context, const std::filesystem::path& root,
                                            const std::set<std::string>& fields, std::string_view function) {
  std::vector<FieldPlace> places;
  // Empty fields mean a field of any name, and an empty function means any value. With both empty
  // every store in the tree would match, so nothing is searched.
  if (root.empty() || (fields.empty() && function.empty())) return places;
  if ((!function.empty() && !is_plain_identifier(function)) || (!fields.empty() && alternatives_of(fields).empty()))
    return places;
  // (Fields and functions are identifiers: nothing in them needs escaping.)
  const std::string field_part = fields.empty() ? "[A-Za-z_][A-Za-z0-9_]*" : "(" + alternatives_of(fields) + ")";
  const std::string value_part = function.empty() ? "[A-Za-z_][A-Za-z0-9_]*" : std::string(function);
  // A store may give its value on the next line (`ops.setup =\n\t\tf;`):
  // the line holding the value alone (a function asked) or the field with
  // nothing after its `=` (fields asked) is found too, and read with the
  // line before or after it. (No multi-line search: it reads each file
  // whole and takes twice as long on a large tree.)
  const std::string pattern =
      function.empty()
          ? fmt::format("(\\.|->)\\s*{}\\s*=\\s*(&?\\s*{}\\b|$)", field_part, value_part)
          : fmt::format("(\\.|->)\\s*{}\\s*=\\s*&?\\s*{}\\b|^\\s*&?\\s*{}\\s*[,;]", field_part, value_part,
                        value_part);
  std::string output;
  std::map<std::string, std::vector<std::string>, std::less<>> file_lines;  // blanked, of files read for a split store
  const auto line_of = [&](std::string_view path, std::int64_t line) -> std::string {
    auto [read, fresh] = file_lines.try_emplace(std::string(path));
    if (fresh) {
      const std::string blanked = parser::blank_comments_and_strings(
          read_project_file(root, dotted(path)).value_or(""), parser::CommentStyle::CFamily);
      for (std::string_view one : base::split_lines(blanked)) read->second.emplace_back(one);
    }
    return line >= 1 && static_cast<std::size_t>(line) <= read->second.size()
               ? read->second[static_cast<std::size_t>(line - 1)]
               : std::string();
  };
  for (const RgHit& hit : rg_c_lines(context, root, pattern, output)) {
    // joined is what gets examined, line and shown are what gets reported. For a split store both
    // end up at the value's line, whichever half rg found, and owner_at steps back from there to
    // the field.
    std::string joined(code_of(hit.text));
    std::int64_t line = hit.line;
    std::string shown(base::trim_white_space(hit.text));
    if (base::trim_white_space(joined).ends_with('=')) {
      // The field's line: the value is on the next.
      const std::string next = line_of(hit.path, hit.line + 1);
      joined += " " + next;
      line = hit.line + 1;
      shown = std::string(base::trim_white_space(next));
    } else if (!function.empty() && joined.find('=') == std::string::npos) {
      // The value's line: the field is on the one before.
      const std::string previous = line_of(hit.path, hit.line - 1);
      // A lone "chip_stop," may as well be an argument or an array element; only a previous line
      // that ends in = makes it a store.
      if (!base::trim_white_space(previous).ends_with('=')) continue;
      joined = previous + " " + joined;
    }
    const std::string_view code = joined;
    if (base::trim_white_space(code).starts_with('*')) continue;
    std::set<std::string> seen;  // one place per field of a line
    // Each = is tried, so a->f = b->f = g; is read at its second =, with g as the value. At the
    // first one, b is followed by - and stored_name gives "".
    for (std::size_t at = code.find('='); at != std::string_view::npos; at = code.find('=', at + 1)) {
      // The character before catches the second = of == and the = of <= or +=, which assigns_at
      // does not look at.
      if (!assigns_at(code, at) || (at > 0 && std::string_view("=!<>+-*/%&|^").find(code[at - 1]) != std::string_view::npos))
        continue;
      const std::size_t name_end = skip_blanks_back(code, at);
      std::size_t name = name_end;
      while (name > 0 && parser::is_identifier_char(code[name - 1])) --name;
      // In tbl[i] = f the character before the = is ], so there is no field name to read.
      if (name == name_end) continue;
      const std::string field(code.substr(name, name_end - name));
      if (!fields.empty() && !fields.contains(field)) continue;
      const std::size_t before = skip_blanks_back(code, name);
      const bool member = (before > 0 && code[before - 1] == '.') || (before > 1 && code.substr(before - 2, 2) == "->");
      if (!member) continue;
      std::string value = stored_name(code, at);
      // insert has to come last: a store refused for its value then does not use up its field, and
      // a later store in the same field on this line is still taken.
      if (value.empty() || (!function.empty() && value != function) || !seen.insert(field).second) continue;
      places.push_back({dotted(hit.path), line, shown, field, std::move(value), {}});
    }
  }
  return places;
}

std::vector<FieldPlace> search_field_calls(const mcp::RequestContext& context, const std::filesystem::path& root,
                                           const std::set<std::string>& fields) {
  std::vector<FieldPlace> places;
  if (root.empty() || alternatives_of(fields).empty()) return places;
  std::string output;
  for (const RgHit& hit :
       rg_c_lines(context, root, fmt::format("(\\.|->)\\s*({})\\s*\\(", alternatives_of(fields)), output)) {
    const std::string_view code = code_of(hit.text);
    // A block comment's own lines (" * calls ops->reset(hw)").
    if (base::trim_white_space(code).starts_with('*')) continue;
    // A line gives one place for each field called on it, as in a->open(x) || a->stop(x); the
    // break keeps a second call through the same field from adding another.
    for (const std::string& field : fields)
      for (const Member& member : members_named(code, field)) {
        const std::size_t open = skip_blanks(code, member.end);
        if (open >= code.size() || code[open] != '(') continue;
        // The empty function marks the place as a call, and settle_owners passes that on to
        // owner_at.
        places.push_back({dotted(hit.path), hit.line, std::string(base::trim_white_space(hit.text)), field, "", {}});
        break;
      }
  }
  return places;
}

// Members are initialised in the order the class declares them, so root_ is copied before types_
// moves root away. With types_ declared above root_, root_ would be copied from a moved-from path.
CFieldReader::CFieldReader(const backend::Backend& graph, std::filesystem::path root)
    : graph_(graph), root_(root), types_(graph, std::move(root)) {}

// The reference stays good for the reader's life, since a std::map does not move its elements when
// others are added. owner_at relies on this: it holds one while scan_at calls file again.
CFieldReader::FileRead& CFieldReader::file(std::string_view path) {
  auto [read, fresh] = files_.try_emplace(dotted(path));
  if (fresh) {
    // original is what scan_c_function parses, while text serves the searches for braces and
    // members. A file that cannot be read becomes empty text and is not tried again.
    read->second.original = read_project_file(root_, dotted(path)).value_or("");
    read->second.text = parser::blank_comments_and_strings(read->second.original, parser::CommentStyle::CFamily);
    read->second.line_starts.push_back(0);
    for (std::size_t at = 0; at < read->second.text.size(); ++at)
      if (read->second.text[at] == '\n') read->second.line_starts.push_back(at + 1);
  }
  return read->second;
}

const FunctionScan* CFieldReader::scan_at(std::string_view path, std::int64_t line) {
  FileRead& read = file(path);
  if (!read.functions_read) {
    // Set before the graph is asked, so a failed read is not repeated; the file then has no
    // functions and scan_at gives null for its lines.
    read.functions_read = true;
    if (auto rows = graph_.nodes_of_files({dotted(path)}))
      for (const backend::NodeRow& row : *rows)
        if (mcp::is_callable_label(row.node_type))
          read.functions.emplace_back(graph::display_line(row.start_line, row.node_type) - 1,
                                      graph::display_line(row.end_line, row.node_type) - 1);
  }
  // The innermost definition holding the row.
  const std::int64_t row = line - 1;
  const std::pair<std::int64_t, std::int64_t>* holder = nullptr;
  for (const auto& rows : read.functions)
    if (rows.first <= row && row <= rows.second && (!holder || rows.first >= holder->first)) holder = &rows;
  if (!holder) return nullptr;
  // The key is the file and the definition's first row, so all lines of one function share one
  // parse. The pointer returned stays good as long as the reader.
  auto [scan, fresh] = scans_.try_emplace({dotted(path), holder->first});
  if (fresh) scan->second = scan_c_function(read.original, holder->first, holder->second);
  return &scan->second;
}

StructOf CFieldReader::element_owner(FileRead& read, std::size_t at, std::string_view path, int depth,
                                     std::string_view not_an_element) {
  // Goes one pair of braces outward and asks initializer_owner about those. In struct ops t[] = {
  // { .reset = f } }; the inner brace leads to the outer one, whose declaration has a [, so the
  // element is a struct ops.
  const std::size_t outer = opening_brace(read.text, at);
  if (outer == std::string_view::npos) return {"", "the initialiser's type is not written"};
  bool outer_array = false;
  StructOf owner = initializer_owner(read, outer, path, depth + 1, outer_array);
  // Braces inside a struct that is no array fill a member by position, so its name is not in the
  // text. An owner without a name passes through with the reason it already has.
  if (!owner.name.empty() && !outer_array) return {"", std::string(not_an_element)};
  return owner;
}

StructOf CFieldReader::initializer_owner(FileRead& read, std::size_t brace, std::string_view path, int depth,
                                         bool& array) {
  // Only the declaration branch below sets array to true, so element_owner accepts elements
  // directly inside a declared array and no others.
  array = false;
  const std::string_view text = read.text;
  // Each pair of braces outward adds one to depth, which starts at 0, so at most seven nested
  // pairs are read.
  if (depth > 6) return {"", "the initialiser is nested too deep to read"};
  const std::size_t before = skip_blanks_back(text, brace);
  if (before == 0) return {"", "the initialiser's type is not written"};
  const char sign = text[before - 1];
  if (sign == '=') {
    const std::size_t name_end = skip_blanks_back(text, before - 1);
    // `[IDX] =` after `{` or `,` designates an element; `table[] =` after a
    // name declares an array.
    bool index_designator = false;
    if (name_end > 0 && text[name_end - 1] == ']') {
      // In "{ [IDX] = {" the character before the [ is {, so it is a designator; in "my_ops[] = {"
      // it is the last letter of a name, so it is a declaration.
      const std::size_t open = text.rfind('[', name_end - 1);
      const std::size_t ahead = open == std::string_view::npos ? 0 : skip_blanks_back(text, open);
      index_designator = ahead > 0 && (text[ahead - 1] == '{' || text[ahead - 1] == ',');
    }
    if (index_designator) {
      // `[IDX] = { ... }`: an element of the array around it.
      return element_owner(read, name_end, path, depth, "an indexed element of no array");
    }
    std::size_t name = name_end;
    while (name > 0 && parser::is_identifier_char(text[name - 1])) --name;
    const std::size_t access = skip_blanks_back(text, name);
    if (name != name_end && access > 0 && text[access - 1] == '.') {
      // `.ops = { .reset = f }`: the type of the outer struct's field.
      const std::size_t outer = opening_brace(text, access - 1);
      if (outer == std::string_view::npos) return {"", "the initialiser's type is not written"};
      bool outer_array = false;
      StructOf owner = initializer_owner(read, outer, path, depth + 1, outer_array);
      if (owner.name.empty()) return owner;
      const std::string field(text.substr(name, name_end - name));
      // No value means the field's struct could not be settled, and "" means the field is of no
      // struct type; both end in the same reason.
      std::optional<std::string> held = types_.field_struct(owner.name, field, path);
      if (!held || held->empty() || !types_.known(*held))
        return {"", fmt::format("struct {}'s field `{}` is of no struct the graph knows", owner.name, field)};
      return {*held, ""};
    }
    // A declaration: `static const struct mac_ops my_ops[] =`, from the
    // statement's start (a preprocessor line ends none, and is left out).
    std::size_t start = before - 1;
    while (start > 0 && std::string_view(";{}").find(text[start - 1]) == std::string_view::npos) --start;
    // The walk back to the last ; { or } may take in preprocessor lines above the declaration, and
    // their words would be read as its type.
    std::string declaration;
    for (std::string_view line : base::split_lines(text.substr(start, before - 1 - start)))
      if (!base::trim_white_space(line).starts_with('#')) declaration += std::string(line) + " ";
    array = declaration.find('[') != std::string::npos;
    // "static const struct mac_ops my_ops[]" gives mac_ops and "static mac_ops_t ops" gives
    // mac_ops_t. A word such as int can come back too, which is why known is asked before the
    // result is used.
    const std::string type = struct_name_of_type(declaration);
    if (type.empty() || !types_.known(type))
      return {"", type.empty() ? std::string("the initialiser's type is not written")
                               : fmt::format("the graph holds no struct `{}`", type)};
    return {type, ""};
  }
  if (sign == ')') {
    // A compound literal: `(struct mac_ops){ ... }`.
    std::size_t depth_open = 0, open = before - 1;
    // Starts on the ) itself, which raises the count to 1, and stops on the ( that brings it back
    // to 0, so nested parentheses are passed over.
    for (; open > 0; --open) {
      if (text[open] == ')') ++depth_open;
      else if (text[open] == '(' && --depth_open == 0) break;
    }
    const std::string type = struct_name_of_type(text.substr(open, before - open));
    if (type.empty() || !types_.known(type)) return {"", "the initialiser's type is not written"};
    return {type, ""};
  }
  if (sign == ',' || sign == '{') {
    // `{ { .reset = f }, ... }`: an element of an array of the struct.
    return element_owner(read, brace, path, depth, "a member written by position, not name");
  }
  return {"", "the initialiser is a macro's or its type is not written"};
}

StructOf CFieldReader::owner_at(std::string_view path, std::int64_t line, std::string_view field, bool call) {
  FileRead& read = file(path);
  // The line number comes from an earlier search and the text is read only now, so the file may
  // have become shorter in between.
  if (line < 1 || static_cast<std::size_t>(line) > read.line_starts.size()) return {"", "the file changed"};
  const std::size_t line_start = read.line_starts[static_cast<std::size_t>(line - 1)];
  const std::size_t line_end = std::min(read.text.find('\n', line_start), read.text.size());
  const std::string_view code = std::string_view(read.text).substr(line_start, line_end - line_start);
  for (const Member& member : members_named(code, field)) {
    const std::size_t next = skip_blanks(code, member.end);
    if (call ? (next >= code.size() || code[next] != '(') : !assigns_at(code, next)) continue;
    const std::size_t object_end = skip_blanks_back(code, member.access);
    // A dot that opens the line or follows { , or ( has no object before it, so it designates a
    // member, as in .stop = f. In ops.stop = f a letter comes before the dot, and -> starts with
    // -, so both are looked up in the function's scan.
    const bool designated = code[member.access] == '.' &&
                            (object_end == 0 || std::string_view("{,(").find(code[object_end - 1]) != std::string_view::npos);
    StructOf owner;
    if (designated && !call) {
      // The offset is turned into one of the whole file, since the opening brace is often many
      // lines above.
      const std::size_t brace = opening_brace(read.text, line_start + member.access);
      bool array = false;
      owner = brace == std::string_view::npos ? StructOf{"", "the initialiser's type is not written"}
                                              : initializer_owner(read, brace, path, 0, array);
    } else {
      const FunctionScan* scan = scan_at(path, line);
      if (!scan) return {"", "the line lies in no function the graph holds"};
      const ObjectChain* object = nullptr;
      if (call) {
        for (const IndirectCall& made : scan->calls)
          if (made.line == line && made.field == field) object = &made.object;
      } else {
        for (const FieldAssignment& made : scan->assignments)
          if (made.line == line && made.field == field) object = &made.object;
      }
      if (!object) return {"", "the statement is not read (a macro's?)"};
      owner = types_.resolve(*object, *scan, path);
    }
    // Checks the struct found against its own fields, so a type misread from the text ends as a
    // reason and not as an owner.
    if (!owner.name.empty() && !types_.declares_field(owner.name, field))
      return {"", fmt::format("struct {} has no field `{}` the graph reads", owner.name, field)};
    return owner;
  }
  // A value on the line after its field's (`ops.setup =\n\t\tf;`).
  if (!call && line >= 2) {
    const std::size_t previous = read.line_starts[static_cast<std::size_t>(line - 2)];
    if (base::trim_white_space(std::string_view(read.text).substr(previous, line_start - previous)).ends_with('='))
      return owner_at(path, line - 1, field, call);
  }
  return {"", "the line no longer holds the field"};
}

std::size_t settle_owners(CFieldReader& reader, std::vector<FieldPlace>& places, std::string_view near,
                          std::size_t files_read) {
  // Stores keep only values that are functions of the graph.
  std::set<std::string> values;
  for (const FieldPlace& place : places)
    if (!place.function.empty()) values.insert(place.function);
  // Comes before files are counted, so a store of NULL uses up none of files_read. Calls have an
  // empty function and are left alone. If the graph cannot be read, functions stays empty and the
  // stores are all dropped.
  if (!values.empty()) {
    std::set<std::string> functions;
    if (auto rows = reader.graph().nodes_named_or_with_ids({values.begin(), values.end()}, {}))
      for (const backend::NodeRow& row : *rows)
        if (mcp::is_callable_label(row.node_type)) functions.insert(row.name);
    std::erase_if(places, [&](const FieldPlace& place) {
      return !place.function.empty() && !functions.contains(place.function);
    });
  }
  // The folder count depends on the file alone, so after the sort the places of one file stand
  // together.
  std::ranges::sort(places, [&](const FieldPlace& a, const FieldPlace& b) {
    const std::size_t near_a = shared_folder_count(a.file, near), near_b = shared_folder_count(b.file, near);
    if (near_a != near_b) return near_a > near_b;
    return std::tie(a.file, a.line) < std::tie(b.file, b.line);
  });
  std::set<std::string> files;
  std::size_t kept = 0, dropped = 0;
  for (std::size_t i = 0; i < places.size(); ++i) {
    FieldPlace& place = places[i];
    // With files_read at 2 and places in files a, a, b and c, the first three are kept and the one
    // in c is counted as dropped.
    if (!files.contains(place.file) && files.size() >= files_read) {
      ++dropped;
      continue;
    }
    files.insert(place.file);
    place.owner = reader.owner_at(place.file, place.line, place.field, place.function.empty());
    // Kept places move down over dropped ones; the test avoids moving a place onto itself, which
    // could lose its strings.
    if (i != kept) places[kept] = std::move(place);
    ++kept;
  }
  places.resize(kept);
  return dropped;
}

}  // namespace handlers_core
