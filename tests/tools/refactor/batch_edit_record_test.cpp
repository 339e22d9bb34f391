// Reading the edits of a batch from a parsed value: defaults, the line's
// range and kind, both forms, and no partial list.
#include "tools/refactor/batch_edit_record.h"

#include <gtest/gtest.h>

namespace {

using refactor::EditSpec;

// Gives the error text, or a marker that matches no expected message, so a list wrongly accepted
// fails the comparison. The text must be valid JSON, because `parse` throws otherwise.
std::string list_error(std::string_view json_text) {
  auto edits = EditSpec::list_from_value(nlohmann::json::parse(json_text));
  return edits ? std::string("(read fine)") : edits.error().message();
}

TEST(EditSpecRecord, ObjectsAndArraysReadInOrderWithDefaults) {
  auto edits = EditSpec::list_from_value(nlohmann::json::parse(
      R"([{"file":"src/a.py","line":3},{"new":"y = 2","old":"y = 1","line":0,"file":"b.py","why":"x"},)"
      R"(["c.py",7,"a"],["d.py",8,"a","b"]])"));
  ASSERT_TRUE(edits) << edits.error().message();
  EXPECT_EQ(*edits, (std::vector<EditSpec>{{"src/a.py", 3, "", ""},
                                           {"b.py", 0, "y = 1", "y = 2"},
                                           {"c.py", 7, "a", ""},
                                           {"d.py", 8, "a", "b"}}));
  // An empty list reads without error here; refusing it is left to the batch tool.
  EXPECT_EQ(EditSpec::list_from_value(nlohmann::json::array()), std::vector<EditSpec>{});
}

// Nothing is coerced: 1.5 and "3" are no line numbers, and a null old text is an error although a
// missing one is not. In the first row a good element precedes the bad one, and still only the
// error comes back.
TEST(EditSpecRecord, TheFirstBadElementFailsTheWholeList) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {R"([{"file":"a.py","line":1},{"file":"b.py","line":-1}])", "invalid value: integer `-1`, expected usize"},
      {R"([{"file":"a.py","line":1.5}])", "invalid type: floating point `1.5`, expected usize"},
      {R"([{"file":"a.py","line":"3"}])", "invalid type: string \"3\", expected usize"},
      {R"([{"file":"a.py"}])", "missing field `line`"},
      {R"([{"file":"a.py","line":1,"old":null}])", "invalid type: null, expected a string"},
      {R"([[]])", "invalid length 0, expected struct EditSpec with 4 elements"},
      {R"([["a.py"]])", "invalid length 1, expected struct EditSpec with 4 elements"},
      {R"([["a.py",1,"o","n","extra"]])", "invalid length 5, expected fewer elements in array"},
      {R"([5])", "invalid type: integer `5`, expected struct EditSpec"},
      {R"({"file":"a.py","line":1})", "invalid type: map, expected a sequence"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(list_error(text), expected) << text;
}

}  // namespace
