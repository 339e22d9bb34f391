// A record read from a value parsed earlier reports a too long array form
// by its length; read from text it stays "trailing characters".
#include <gtest/gtest.h>

#include "records/codec.h"

namespace {

struct Pair {
  std::string a;
  std::uint32_t b = 0;
};

}  // namespace

template <>
struct records::RecordSchema<Pair> {
  static constexpr std::string_view name = "Pair";
  static auto fields() { return std::make_tuple(field("a", &Pair::a), field("b", &Pair::b).defaulted()); }
};

namespace {

TEST(ParsedValueArrayForm, TooManyElementsNameTheLength) {
  auto value = records::from_value<Pair>(nlohmann::json::parse(R"(["x",1,[2,{"y":3}],4])"));
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().message(), "invalid length 4, expected fewer elements in array");
  auto text = records::from_text<Pair>(R"(["x",1,2])");
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().message(), "trailing characters at line 1 column 7");
  EXPECT_TRUE(records::from_value<Pair>(nlohmann::json::parse(R"(["x",1])")));
}

}  // namespace
