// Reading a pipeline from the parsed `spec` argument: the step's free input,
// its optional output name, and the array forms.
#include "tools/memory/prompt_pipeline_records.h"

#include <gtest/gtest.h>

namespace {

using memory_tools::PipelineSpec;
using memory_tools::PipelineStep;

// Success is turned into the marker `(read fine)`, so input that unexpectedly reads shows up as an
// ordinary string mismatch and error() is not called on a result that holds a value.
std::string read_error(std::string_view json_text) {
  auto spec = PipelineSpec::from_value(nlohmann::json::parse(json_text));
  return spec ? std::string("(read fine)") : spec.error().message();
}

// Object and array steps are mixed in one list. An omitted `input` reads as JSON null and an
// omitted `save_as` as nullopt, the same as explicit nulls in the array form; the unknown key `x`
// is ignored.
TEST(PipelineSpecRecord, StepsReadWithFreeInputAndOptionalName) {
  auto spec = PipelineSpec::from_value(nlohmann::json::parse(
      R"({"steps":[{"component":"explain_function"},)"
      R"({"component":"write_tests","input":{"name":"$steps.a","n":[1,2]},"save_as":"tests","x":1},)"
      R"(["fix_bug",null,null],["review_diff","diff",null]]})"));
  ASSERT_TRUE(spec) << spec.error().message();
  ASSERT_EQ(spec->steps.size(), 4u);
  EXPECT_EQ(spec->steps[0], (PipelineStep{"explain_function", nullptr, std::nullopt}));
  // `$steps.a` stays literal text here: reading does not resolve references.
  EXPECT_EQ(spec->steps[1],
            (PipelineStep{"write_tests", nlohmann::json::parse(R"({"name":"$steps.a","n":[1,2]})"), "tests"}));
  EXPECT_EQ(spec->steps[2], (PipelineStep{"fix_bug", nullptr, std::nullopt}));
  EXPECT_EQ(spec->steps[3], (PipelineStep{"review_diff", "diff", std::nullopt}));
  EXPECT_EQ(PipelineSpec::from_value(nlohmann::json::parse(R"({"steps":[]})")), PipelineSpec{});
}

TEST(PipelineSpecRecord, ReaderErrors) {
  // Object steps may leave out optional fields, but array steps need all three positions, even if
  // null. The reported length is not a plain element count: `["a"]` gives 2, just as `["a",1]`
  // does.
  const std::vector<std::pair<std::string, std::string>> cases{
      {R"({})", "missing field `steps`"},
      {R"({"steps":[{"input":1}]})", "missing field `component`"},
      {R"({"steps":[[]]})", "invalid length 0, expected struct PipelineStep with 3 elements"},
      {R"({"steps":[["a"]]})", "invalid length 2, expected struct PipelineStep with 3 elements"},
      {R"({"steps":[["a",1]]})", "invalid length 2, expected struct PipelineStep with 3 elements"},
      {R"({"steps":[["a",1,null,4]]})", "invalid length 4, expected fewer elements in array"},
      {R"({"steps":[{"component":"a","save_as":5}]})", "invalid type: integer `5`, expected a string"},
      {R"({"steps":null})", "invalid type: null, expected a sequence"},
      {R"([])", "invalid length 0, expected struct PipelineSpec with 1 element"},
      {R"("run")", "invalid type: string \"run\", expected struct PipelineSpec"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(read_error(text), expected) << text;
}

}  // namespace
