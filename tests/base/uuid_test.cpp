// The ids' form (version 4, RFC 4122 variant, lower-case hex in five
// groups) and that a run of them does not repeat.
#include "base/uuid.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace {

TEST(Uuid, IdsAreVersionFourInTheHyphenatedFormAndDoNotRepeat) {
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 1'000; ++i) {
    std::string id = base::new_uuid_v4();
    ASSERT_TRUE(std::regex_match(id, form)) << id;
    ASSERT_TRUE(seen.insert(id).second) << "repeated " << id;
  }
}

}  // namespace
