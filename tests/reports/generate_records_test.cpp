// The diagrams' generate request as written and the reply as read.
#include "reports/generate_records.h"

#include <gtest/gtest.h>

namespace {

TEST(GenerateRequest, IsWrittenCompactWithEveryKey) {
  // The options are left at their defaults, so the 0.2 and 2048 in the expected text come from the
  // record itself. A changed default shows up here.
  reports::GenerateRequest request{"qwen", "draw \"it\"", false, {}};
  EXPECT_EQ(records::to_compact(request),
            R"({"model":"qwen","prompt":"draw \"it\"","stream":false,"options":{"temperature":0.2,"num_predict":2048}})");
}

TEST(GenerateResponse, NeedsItsResponse) {
  // The extra key "model" is skipped. The record may also come as an array of its fields in order,
  // as in the next check.
  EXPECT_EQ(records::from_text<reports::GenerateResponse>(R"({"model":"m","response":"graph TD"})").value().response,
            "graph TD");
  EXPECT_EQ(records::from_text<reports::GenerateResponse>(R"(["x"])").value().response, "x");
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {R"({"done":true})", "missing field `response` at line 1 column 13"},
      {"[]", "invalid length 0, expected struct GenerateResponse with 1 element at line 1 column 2"},
      {R"({"response":"x"}x)", "trailing characters at line 1 column 17"},
      {R"(true)", "invalid type: boolean `true`, expected struct GenerateResponse at line 1 column 4"},
  };
  // Columns count from 1. The missing field is reported at column 13, the closing brace, because
  // only there is it certain that the key will not come.
  for (const auto& c : cases) {
    auto read = records::from_text<reports::GenerateResponse>(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().message(), c.error);
  }
}

}  // namespace
