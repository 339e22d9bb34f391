// The catalogue table on its own: order, names, families, and that every
// input schema is a JSON Schema object that MCP clients accept.
#include "catalogue/tool_definition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "workspace/agent_instructions.h"

namespace {

using nlohmann::json;

// Text that is not JSON comes back as a discarded value instead of an exception, so the schema
// test can check is_discarded() and name the tool at fault.
json schema_of(const mcp::ToolDefinition& tool) {
  return json::parse(tool.input_schema, nullptr, /*allow_exceptions=*/false);
}

// "null" is left out, so a schema that lists it as a type fails here.
const std::set<std::string> kTypeWords = {"string", "integer", "number", "boolean", "array", "object"};

// The draft 2020-12 subset that the catalogue uses and clients read.
void expect_valid_schema(const json& schema, const std::string& where);

// A type is either one word or a non-empty array of distinct words, such as ["string", "integer"]
// for an argument that takes both. A failed ASSERT leaves this function but not its caller, which
// goes on with the other keywords.
void expect_valid_type(const json& type, const std::string& where) {
  if (type.is_string()) {
    EXPECT_TRUE(kTypeWords.contains(type.get<std::string>())) << where;
    return;
  }
  ASSERT_TRUE(type.is_array() && !type.empty()) << where;
  std::set<std::string> seen;
  for (const json& word : type) {
    ASSERT_TRUE(word.is_string()) << where;
    EXPECT_TRUE(kTypeWords.contains(word.get<std::string>())) << where;
    EXPECT_TRUE(seen.insert(word.get<std::string>()).second) << where << ": type listed twice";
  }
}

// Calls itself for items and for each property, and extends `where` on the way down, so a failure
// shows its place: the name field of the sub_plans elements of code_plan is reported as
// code_plan.sub_plans.items.name.
void expect_valid_schema(const json& schema, const std::string& where) {
  ASSERT_TRUE(schema.is_object()) << where;
  for (const auto& [key, value] : schema.items()) {
    // The list is closed: a schema that starts to use another keyword, such as "minimum", fails
    // until the keyword is added here.
    static const std::set<std::string> kKeywords = {"type",  "description", "enum",      "items",
                                                    "default", "properties", "required"};
    EXPECT_TRUE(kKeywords.contains(key)) << where << ": unexpected keyword " << key;
  }
  // A missing type is accepted, because an argument may take any value; the schema test below
  // counts how many do so.
  if (schema.contains("type")) expect_valid_type(schema["type"], where);
  if (schema.contains("description")) {
    EXPECT_TRUE(schema["description"].is_string()) << where;
  }
  if (schema.contains("enum")) {
    const json& values = schema["enum"];
    ASSERT_TRUE(values.is_array() && !values.empty()) << where;
    std::set<std::string> seen;
    for (const json& value : values) {
      ASSERT_TRUE(value.is_string()) << where;
      EXPECT_TRUE(seen.insert(value.get<std::string>()).second) << where << ": enum value twice";
    }
    // The values were just checked to be strings, so the type beside them must be the single word
    // "string". A default must then be one of the listed values.
    EXPECT_EQ(schema.value("type", ""), "string") << where;
    if (schema.contains("default")) {
      EXPECT_TRUE(seen.contains(schema["default"].get<std::string>())) << where;
    }
  }
  if (schema.contains("items")) {
    EXPECT_EQ(schema.value("type", ""), "array") << where;
    expect_valid_schema(schema["items"], where + ".items");
  }
  if (schema.contains("properties")) {
    ASSERT_TRUE(schema["properties"].is_object()) << where;
    EXPECT_EQ(schema.value("type", ""), "object") << where;
    for (const auto& [name, argument] : schema["properties"].items())
      expect_valid_schema(argument, where + "." + name);
  }
  if (schema.contains("required")) {
    ASSERT_TRUE(schema["required"].is_array()) << where;
    std::set<std::string> seen;
    for (const json& name : schema["required"]) {
      ASSERT_TRUE(name.is_string()) << where;
      // Calls with arguments outside the properties are refused as unknown, so a required name
      // that is missing there could not be supplied by any call.
      EXPECT_TRUE(schema["properties"].contains(name.get<std::string>())) << where << ": required " << name;
      EXPECT_TRUE(seen.insert(name.get<std::string>()).second) << where << ": required twice";
    }
  }
}

TEST(ToolCatalogue, HoldsTheToolsInListOrderWithUniqueNames) {
  auto tools = mcp::tool_catalogue();
  // Fatal, because the run_ends loop below indexes up to element 128 and would read past the end
  // of a shorter list.
  ASSERT_EQ(tools.size(), 129u);
  std::set<std::string_view> names;
  for (size_t i = 0; i < tools.size(); ++i) {
    // Positions count from 1 and elements from 0: the tool at index 16 has position 17.
    EXPECT_EQ(tools[i].position, static_cast<int>(i + 1));
    EXPECT_TRUE(names.insert(tools[i].name).second) << tools[i].name;
    // Compares two truth values, so it fails both ways: when the script tool has a description
    // here, and when another tool has none.
    EXPECT_EQ(tools[i].description.empty(), tools[i].name == mcp::kScriptToolName) << tools[i].name;
  }
  // The last tool of each run of the list.
  const std::map<int, std::string_view> run_ends = {
      {1, "code_overview"},       {17, "deliberation_result"},  {18, "code_quick"},
      {37, "code_taint_audit"},   {38, "code_policy"},          {55, "code_dead"},
      {56, "code_test_for"},      {63, "code_env"},             {64, "code_rename_symbol"},
      {79, "squad_conflicts"},    {80, "conductor_ci"},         {89, "code_type_usages"},
      {94, "code_knowledge"},     {95, "code_memory"},          {104, "code_smart_context"},
      {105, "code_plan"},         {117, "code_plan_wait"},      {118, "doc_index"},
      {123, "code_biography"},    {124, "code_deadgame"},       {129, "cvn_run"}};
  for (const auto& [position, name] : run_ends) EXPECT_EQ(tools[position - 1].name, name) << position;
}

TEST(ToolCatalogue, FamiliesFollowTheHandlers) {
  std::map<mcp::ToolFamily, int> counts;
  std::map<std::string_view, mcp::ToolFamily> family;
  for (const auto& tool : mcp::tool_catalogue()) {
    ++counts[tool.family];
    family[tool.name] = tool.family;
  }
  EXPECT_EQ(family["code_callers"], mcp::ToolFamily::Navigation);
  EXPECT_EQ(family["code_biography"], mcp::ToolFamily::Navigation);
  EXPECT_EQ(family["deliberation_start"], mcp::ToolFamily::Workflow);
  EXPECT_EQ(family["code_prompt_pipeline"], mcp::ToolFamily::Memory);
  EXPECT_EQ(family["code_breaking_changes"], mcp::ToolFamily::SourceSchemaHistory);
  EXPECT_EQ(family["code_safe_move"], mcp::ToolFamily::Refactoring);
  EXPECT_EQ(family["code_pattern_fix"], mcp::ToolFamily::Quality);
  EXPECT_EQ(family["code_route_trace"], mcp::ToolFamily::Analysis);
  EXPECT_EQ(family["code_agenda"], mcp::ToolFamily::ServerCore);
  EXPECT_EQ(family["cvn_run"], mcp::ToolFamily::ServerCore);
  // With the two lines above, this makes code_agenda and cvn_run the whole of the family, so a
  // tool put there by mistake changes the count.
  EXPECT_EQ(counts[mcp::ToolFamily::ServerCore], 2);
  EXPECT_EQ(mcp::family_name(mcp::ToolFamily::SourceSchemaHistory), "source");
}

TEST(ToolCatalogue, EverySchemaIsAValidObjectSchema) {
  // Totals over the whole catalogue, compared with fixed numbers at the end. Adding or removing an
  // argument, a default or a description changes them, so the numbers must be updated together
  // with the catalogue.
  int with_required = 0, with_default = 0, without_type = 0, without_description = 0, arguments = 0;
  for (const auto& tool : mcp::tool_catalogue()) {
    json schema = schema_of(tool);
    std::string where(tool.name);
    ASSERT_FALSE(schema.is_discarded()) << where << ": schema is not JSON";
    EXPECT_EQ(schema.value("type", ""), "object") << where;
    ASSERT_TRUE(schema.contains("properties")) << where;
    // Stricter than the shared check: a description or default is allowed on an argument but not
    // at the top level of an input schema.
    for (const auto& [key, value] : schema.items())
      EXPECT_TRUE(key == "type" || key == "properties" || key == "required") << where << ": " << key;
    expect_valid_schema(schema, where);
    with_required += schema.contains("required");
    for (const auto& [name, argument] : schema["properties"].items()) {
      // Counts the direct arguments of a tool; the fields of nested objects, such as those inside
      // the elements of an array, are checked above but not counted.
      ++arguments;
      with_default += argument.contains("default");
      without_type += !argument.contains("type");
      without_description += !argument.contains("description");
    }
  }
  // The other 16 of the 129 tools have no "required" key.
  EXPECT_EQ(with_required, 113);
  EXPECT_EQ(with_default, 1);          // `scope` of code_config
  EXPECT_EQ(without_type, 1);          // `against` of code_worktree_conflicts
  EXPECT_EQ(without_description, 7);   // `plan_id` of seven plan tools
  // With file, line and comments_and_strings of code_rename_symbol, file of
  // code_taint, line of code_get and code_signature, file and line of
  // code_impact, line of code_dataflow, code_cfg and code_cpg, and the 13
  // aliases and flags handlers read beside their primary names, and the
  // time limit of a waiting code_plan_dispatch, force of code_revert, and
  // the offset that pages a long note of code_knowledge.
  EXPECT_EQ(arguments, 330);
}

TEST(ToolCatalogue, ArgumentsMatchWhatTheHandlersRead) {
  std::map<std::string_view, json> schemas;
  for (const auto& tool : mcp::tool_catalogue()) schemas[tool.name] = schema_of(tool);
  EXPECT_TRUE(schemas["code_callers"]["properties"].contains("file"));
  // Compares the whole array, so `file` is listed but must stay optional: making it required would
  // fail here.
  EXPECT_EQ(schemas["code_callers"]["required"], json::array({"name"}));
  EXPECT_TRUE(schemas["code_taint"]["properties"].contains("file"));
  EXPECT_EQ(schemas["code_taint"]["required"], json::array({"symbol"}));
  EXPECT_EQ(schemas["doc_toc"]["properties"]["limit"]["type"], "integer");
  EXPECT_EQ(schemas["doc_toc"]["required"], json::array({"doc_id"}));
  EXPECT_EQ(schemas["code_memory"]["properties"].size(), 25u);  // with include_done and dry_run
  for (const auto& tool : mcp::tool_catalogue()) {
    if (tool.name == "code_schema") {
      EXPECT_EQ(tool.description.find("TypeORM"), std::string_view::npos) << "no TypeORM extractor exists";
    }
  }
}

}  // namespace

namespace {

// The calls the agent instructions write out name tools of the catalogue
// with arguments their schemas take: an agent that copies one must not be
// told "Unknown argument".
TEST(ToolCatalogue, TheAgentInstructionsCallToolsWithTheirOwnArguments) {
  std::map<std::string, std::set<std::string>> properties;
  for (const mcp::ToolDefinition& tool : mcp::tool_catalogue()) {
    const json schema = schema_of(tool);
    // Taking the reference creates the entry even for a tool without arguments, so the lookup by
    // tool name below still finds it.
    std::set<std::string>& names = properties[std::string(tool.name)];
    if (schema.contains("properties"))
      for (const auto& [name, value] : schema["properties"].items()) names.insert(name);
  }
  const std::string text(workspace::CLAUDE_MD_TEMPLATE);
  // Matches calls written between backticks: group 1 is the tool name, group 2 the text between
  // the parentheses, which may be empty. Names that start with neither code_ nor doc_ are passed
  // over.
  const std::regex call(R"(`((?:code|doc)_\w+)\(([^`)]*)\)`)");
  // Takes a word at the start or after a comma: name="f", file="a.py" gives name and file, while
  // the values follow an equals sign and are skipped. A comma inside a value would make the word
  // after it count as an argument name.
  const std::regex argument(R"((?:^|,)\s*([A-Za-z_]\w*))");
  std::size_t calls = 0;
  for (auto found = std::sregex_iterator(text.begin(), text.end(), call); found != std::sregex_iterator(); ++found) {
    // Both are copied into named strings because the inner iterator keeps pointing into
    // `arguments` while it runs.
    const std::string tool = (*found)[1], arguments = (*found)[2];
    ++calls;
    // Checked before properties[tool] is used, which would add an empty entry for an unknown name.
    ASSERT_TRUE(properties.contains(tool)) << tool;
    for (auto named = std::sregex_iterator(arguments.begin(), arguments.end(), argument);
         named != std::sregex_iterator(); ++named)
      EXPECT_TRUE(properties[tool].contains((*named)[1])) << tool << "(" << arguments << "): " << (*named)[1];
  }
  // Guards against a loop that checks nothing: if the instructions changed their way of writing
  // calls, the pattern would find few or none and the test would otherwise still pass.
  EXPECT_GT(calls, 40u);
}

// code_safe_move makes a destination that does not exist yet (and its
// folders); its description said the file must exist, which sent agents to
// create an empty file first.
TEST(ToolCatalogue, SafeMoveSaysAMissingDestinationIsCreated) {
  const auto tools = mcp::tool_catalogue();
  const auto move = std::find_if(tools.begin(), tools.end(), [](const auto& t) { return t.name == "code_safe_move"; });
  // Fatal, since the next line dereferences the iterator.
  ASSERT_NE(move, tools.end());
  const std::string to = schema_of(*move)["properties"]["to"]["description"].get<std::string>();
  EXPECT_EQ(to.find("must exist"), std::string::npos) << to;
  EXPECT_NE(to.find("does not exist yet is created"), std::string::npos) << to;
}

}  // namespace
