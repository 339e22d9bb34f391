/*
 * Turns the constant tool table into the JSON that answers `tools/list`. tools_list_result wraps
 * build_tool_list, which makes one object per catalogue row in table order and then lets two
 * optional filters take rows out again. Both filters edit the JSON array in place through
 * remove_definitions and match on the name stored in each entry, not on the table, so they work on
 * any array of tool objects. Nothing is kept between calls: each build parses the schema texts
 * afresh and returns a new value.
 */
#include "catalogue/tool_list.h"
#include "base/json_text.h"

#include <algorithm>

namespace mcp {
namespace {

// Gives a view into the string held by the JSON entry, so it is good only while that entry is
// neither changed, moved nor destroyed. An entry with no "name", with a name that is not a string,
// or that is not an object at all gives an empty view instead of an exception.
std::string_view definition_name(const nlohmann::json& definition) {
  auto name = definition.find("name");
  if (name == definition.end() || !name->is_string()) return {};
  // get_ref hands back the stored string itself; get<std::string>() would make a temporary and
  // leave the returned view dangling.
  return name->get_ref<const std::string&>();
}

// Erases the entries for whose name `drop` returns true and keeps the rest in their order. `drop`
// takes a std::string_view and must not keep it, since the erasing moves later entries forward
// over the removed ones.
template <typename Drop>
void remove_definitions(nlohmann::json& tools, Drop drop) {
  // Works on the array's underlying vector, which std::erase_if needs. get_ref throws a type error
  // when `tools` is not an array, so callers must pass one.
  auto& list = tools.get_ref<nlohmann::json::array_t&>();
  // An entry without a usable name reaches `drop` as an empty view, so the predicate decides its
  // fate; the check for one fixed name below leaves such an entry in.
  std::erase_if(list, [&](const nlohmann::json& definition) { return drop(definition_name(definition)); });
}

// Parses the schema so that it nests in the answer as a JSON object; the raw text would be sent as
// one quoted string. Only a discarded parse leads to the fallback: a text that parses is returned
// as it is, without a check that it describes an object.
nlohmann::json parse_schema(std::string_view text) {
  auto schema = base::parse_json_or_discarded(text);
  // The table's schemas are checked by the tests; should one ever not
  // parse, the tool is still listed, taking no declared arguments.
  if (schema.is_discarded()) return {{"type", "object"}, {"properties", nlohmann::json::object()}};
  return schema;
}

}  // namespace

// Takes the description apart from the row because the row of `cvn_run` has an empty one;
// `tool.description` is not read here, so the caller must choose the text. The views are copied
// into JSON strings, and the result does not depend on the lifetime of `description`.
nlohmann::json tool_definition_json(const ToolDefinition& tool, std::string_view description) {
  // Three pairs that each start with a string make nlohmann::json build an object, not an array.
  // Its default object type sorts keys, so the entry is written as description, inputSchema, name
  // whatever the order here.
  return {{"name", tool.name}, {"description", description}, {"inputSchema", parse_schema(tool.input_schema)}};
}

// Builds the full list first and filters afterwards, so the remaining tools keep their catalogue
// order. With typed sources present and code mode only off, all 129 rows are returned; without
// typed sources `code_type_usages` goes and 128 are left. The `position` numbers are not written
// to the answer, so a filtered list shows no gaps.
nlohmann::json build_tool_list(const ToolListInputs& inputs) {
  nlohmann::json tools = nlohmann::json::array();
  for (const ToolDefinition& tool : tool_catalogue()) {
    // The script tool is recognised by name, not by its place as the last row, so the substitution
    // does not depend on the row order.
    bool script_tool = tool.name == kScriptToolName;
    tools.push_back(tool_definition_json(tool, script_tool ? inputs.cvn_run_description : tool.description));
  }
  // The two filters are independent: each one only erases by name, so a tool named by both is
  // simply gone after the first, and their order does not change the result.
  if (!inputs.has_typed_sources) filter_type_usages_tool(tools);
  // `code_mode_tools` has an effect only under this flag; when the flag is off the span is ignored
  // and its tools stay listed.
  if (inputs.code_mode_only) filter_code_mode_tools(tools, inputs.code_mode_tools);
  return tools;
}

// Wraps the list in the result object, {"tools": [...]}. The array is present even if the filters
// leave few entries.
nlohmann::json tools_list_result(const ToolListInputs& inputs) {
  // The inner braces form one key and value pair, which makes this an object with a single key.
  // With one pair of braces fewer, nlohmann::json would build a two-element array of the string
  // "tools" and the list.
  return {{"tools", build_tool_list(inputs)}};
}

// The span names the tools to hide, not the ones to show: a name found in it is dropped and any
// other is kept. With {"code_grep", "code_quick"}, `code_grep` gives false, `code_quick` gives
// true through the exception below, and `note` gives true because it is not in the span. Names are
// compared exactly, case included, and an empty span keeps everything.
bool kept_in_code_mode(std::string_view name, std::span<const std::string_view> code_mode_tools) {
  // Tested before the search so that these two stay listed even when the span contains them.
  if (name == "code_quick" || name == kScriptToolName) return true;
  return std::ranges::find(code_mode_tools, name) == code_mode_tools.end();
}

// Edits `tools` in place, and running it again with the same span removes nothing more. `tools`
// must be a JSON array, or remove_definitions throws.
void filter_code_mode_tools(nlohmann::json& tools, std::span<const std::string_view> code_mode_tools) {
  // The predicate says what to drop while kept_in_code_mode says what to keep, hence the negation.
  // Capturing the span by reference is fine because the lambda is finished with before this call
  // returns.
  remove_definitions(tools, [&](std::string_view name) { return !kept_in_code_mode(name, code_mode_tools); });
}

// Leaves the array unchanged when the tool is not in it, so it may be called on a list that is
// already filtered.
void filter_type_usages_tool(nlohmann::json& tools) {
  remove_definitions(tools, [](std::string_view name) { return name == "code_type_usages"; });
}

}  // namespace mcp
