// The TOON encoder against encodings made by the reference encoder.
#include "mcp/toon_encoder.h"

#include <string>

#include <gtest/gtest.h>

#include "fixture_data.h"

namespace {

// Parses each fixture into ordered_json, which keeps object keys in source order for the encoder,
// and compares whole strings.
TEST(ToonEncoder, MatchesTheReferenceEncodings) {
  auto cases = mcp_fixtures::load("toon_encodings.json");
  ASSERT_GT(cases.size(), 25u);
  for (const auto& item : cases) {
    const auto json = item.at("json").get<std::string>();
    auto value = nlohmann::ordered_json::parse(json);
    EXPECT_EQ(mcp::toon_encode(value), item.at("toon").get<std::string>()) << "json: " << json;
  }
}

TEST(ToonEncoder, KeepsIntegersBeyondDoublePrecisionExact) {
  // Doubles hold every integer only up to 9007199254740992, so the second value, one further from
  // zero, would change if it passed through a double.
  auto value = nlohmann::ordered_json::parse(R"({"id":9223372036854775807,"neg":-9007199254740993})");
  EXPECT_EQ(mcp::toon_encode(value), "id: 9223372036854775807\nneg: -9007199254740993");
}

}  // namespace
