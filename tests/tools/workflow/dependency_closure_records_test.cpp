// The dependency closure: exact pretty text, reading it back as text or as a
// parsed argument, and the reader's errors.
#include "tools/workflow/dependency_closure_records.h"

#include <gtest/gtest.h>

namespace {

using workflow::closure_from_argument;
using workflow::ClosureEdge;
using workflow::ClosureNode;
using workflow::DependencyClosure;

// Text that is read without an error yields a phrase that no expected message equals. A case that
// wrongly succeeds then shows up as an ordinary mismatch, and `error()` is not asked of a good
// value.
std::string read_error(std::string_view text) {
  auto closure = DependencyClosure::from_json_str(text);
  return closure ? std::string("(read fine)") : closure.error().message();
}

// The values are given by position, so they follow the order of the fields: root, language, found,
// nodes, edges, truncated. A node is id, name, kind, file, language, depth. Changing the order of
// the fields breaks this and the array form read below.
DependencyClosure sample() {
  return {"load",
          "python",
          true,
          {{"./a.py:load", "load", "FUNCTION", "./a.py", "python", 0},
           {"./b.py:parse", "parse", "FUNCTION", "./b.py", "python", 1}},
          {{"load", "CALLS", "parse"}},
          false};
}

TEST(DependencyClosureRecord, PrettyTextInTableOrderReadsBackAsTextAndAsArgument) {
  const std::string text = sample().to_json_pretty();
  // The text is compared whole because the order of the keys is part of it: "root" comes before
  // "language", whereas a plain `nlohmann::json` object would write its keys sorted.
  EXPECT_EQ(text, R"({
  "root": "load",
  "language": "python",
  "found": true,
  "nodes": [
    {
      "id": "./a.py:load",
      "name": "load",
      "kind": "FUNCTION",
      "file": "./a.py",
      "language": "python",
      "depth": 0
    },
    {
      "id": "./b.py:parse",
      "name": "parse",
      "kind": "FUNCTION",
      "file": "./b.py",
      "language": "python",
      "depth": 1
    }
  ],
  "edges": [
    {
      "from": "load",
      "relation": "CALLS",
      "to": "parse"
    }
  ],
  "truncated": false
})");
  EXPECT_EQ(DependencyClosure::from_json_str(text), sample());
  // Here the argument is a JSON string that holds the record's text, not the record itself.
  EXPECT_EQ(closure_from_argument(nlohmann::json(text)), sample());
  // Parsing sorts the keys, so this object no longer has the order of the text. It must read the
  // same, which shows that the reader goes by name.
  EXPECT_EQ(closure_from_argument(nlohmann::json::parse(text)), sample());
}

TEST(DependencyClosureRecord, EmptyListsExtraKeysAndArrayFormsRead) {
  // `found` and `truncated` are the reverse of the sample's, so neither can pass by being left at
  // the sample's value. The unknown key holds a nested list, which has to be skipped as a whole.
  auto empty = DependencyClosure::from_json_str(
      R"({"root":"x","language":"go","found":false,"nodes":[],"edges":[],"truncated":true,"note":[{}]})");
  ASSERT_TRUE(empty) << empty.error().message();
  EXPECT_TRUE(empty->nodes.empty() && empty->truncated && !empty->found);
  // The record, its node and its edge are given as lists, with their values taken by position
  // instead of by name.
  auto arrays = DependencyClosure::from_json_str(
      R"(["load","python",true,[["./a.py:load","load","FUNCTION","./a.py","python",0]],[["load","CALLS","parse"]],false])");
  ASSERT_TRUE(arrays) << arrays.error().message();
  EXPECT_EQ(arrays->nodes, std::vector<ClosureNode>{sample().nodes[0]});
  EXPECT_EQ(arrays->edges, std::vector<ClosureEdge>{sample().edges[0]});
}

TEST(DependencyClosureRecord, ReaderErrors) {
  // This opening is 41 characters long, which lets the columns below be counted. In the first case
  // `"nodes":[],"edges":[]}` adds 22, and column 63 is the closing brace, where it becomes certain
  // that a field is missing. A wrong number is reported at its last character: `-1` ends at column
  // 74, `1.5` at 75. A list that is too short is reported at its closing bracket.
  const std::string head = R"({"root":"x","language":"go","found":true,)";
  const std::vector<std::pair<std::string, std::string>> cases{
      {head + R"("nodes":[],"edges":[]})", "missing field `truncated` at line 1 column 63"},
      {head + R"("nodes":[["i","n","k","f","go",-1]],"edges":[],"truncated":false})",
       "invalid value: integer `-1`, expected usize at line 1 column 74"},
      {head + R"("nodes":[["i","n","k","f","go",1.5]],"edges":[],"truncated":false})",
       "invalid type: floating point `1.5`, expected usize at line 1 column 75"},
      {head + R"("nodes":[],"edges":[["a","CALLS"]],"truncated":false})",
       "invalid length 2, expected struct ClosureEdge with 3 elements at line 1 column 74"},
      {head + R"("nodes":[],"edges":[],"truncated":"no"})",
       "invalid type: string \"no\", expected a boolean at line 1 column 79"},
      {R"({"root":"x","root":"y"})", "duplicate field `root` at line 1 column 19"},
      {R"(["x","go",true,[],[]])", "invalid length 5, expected struct DependencyClosure with 6 elements at line 1 column 21"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(read_error(text), expected) << text;
}

TEST(DependencyClosureRecord, ArgumentErrorsCarryTheToolsPrefix) {
  // The missing field is the same as in the first reader case, but an argument that is already
  // parsed has no text to point into, so its message ends without a line and column.
  auto object = nlohmann::json::parse(R"({"root":"x","language":"go","found":true,"nodes":[],"edges":[]})");
  auto from_object = closure_from_argument(object);
  ASSERT_FALSE(from_object);
  EXPECT_EQ(from_object.error().message(),
            "closure is not a valid DependencyClosure object: missing field `truncated`");
  // An argument given as text goes through the parser, so the message says JSON and keeps the
  // position: the text breaks off after 8 characters.
  auto from_text = closure_from_argument(nlohmann::json("{\"root\":"));
  ASSERT_FALSE(from_text);
  EXPECT_EQ(from_text.error().message(),
            "closure is not valid DependencyClosure JSON: EOF while parsing a value at line 1 column 8");
  // A value that is neither text nor a record gets the object's prefix, followed by the type that
  // was found.
  auto from_number = closure_from_argument(nlohmann::json(5));
  ASSERT_FALSE(from_number);
  EXPECT_EQ(from_number.error().message(),
            "closure is not a valid DependencyClosure object: invalid type: integer `5`, expected struct "
            "DependencyClosure");
}

}  // namespace
