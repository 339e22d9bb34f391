// The reader's record of where a failing value lies, used by callers that
// must name it ("items[1].port"); off unless asked for.
#include <gtest/gtest.h>

#include "records/codec.h"

namespace {

struct Leaf {
  std::uint16_t port = 0;
};
struct Tree {
  std::string name;
  std::vector<Leaf> items;
  std::map<std::string, Leaf> named;
};

}  // namespace

template <>
struct records::RecordSchema<Leaf> {
  static constexpr std::string_view name = "Leaf";
  static auto fields() { return std::make_tuple(field("port", &Leaf::port)); }
};
template <>
struct records::RecordSchema<Tree> {
  static constexpr std::string_view name = "Tree";
  static auto fields() {
    return std::make_tuple(field("name", &Tree::name).defaulted(), field("items", &Tree::items).defaulted(),
                           field("named", &Tree::named).defaulted());
  }
};

namespace {

std::string failure_path(std::string_view text, bool track = true) {
  records::JsonReader reader(text);
  reader.track_paths(track);
  Tree tree;
  auto ok = records::Codec<Tree>::read(reader, tree);
  EXPECT_FALSE(ok) << text;
  return reader.error_path();
}

TEST(JsonReaderPath, NamesTheValueWhereTheFailureLies) {
  struct Case {
    std::string_view text;
    std::string_view path;
  } cases[] = {
      {R"({"items":[{"port":1},{"port":"x"}]})", "items[1].port"},
      {R"({"items":[{"port":1},{}]})", "items[1]"},
      {R"({"named":{"a":{"port":-1}}})", "named.a.port"},
      {R"(["n",[[1],[2,3]]])", "[1][1]"},
      {R"({"name":1})", "name"},
      {R"({"name":"a","name":"b"})", ""},
      {R"({"name":"a",})", ""},
      {R"({"other":[1,}})", "other"},
      {R"(7)", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(failure_path(c.text), c.path) << c.text;
}

TEST(JsonReaderPath, IsNotKeptUnlessAskedFor) {
  EXPECT_EQ(failure_path(R"({"items":[{"port":"x"}]})", false), "");
}

}  // namespace
