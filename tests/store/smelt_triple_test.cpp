// Reading a model's answer as a list of knowledge triples.
#include "store/smelt_triple.h"

#include <gtest/gtest.h>

namespace {

using store::SmeltTriple;

// Space around the list is accepted, and an empty list is a valid answer. A triple may be an
// object, with its fields in whatever order and unknown ones such as "why" ignored, or an array
// read by position. A missing confidence becomes 0.7, and the integer 1 is read as 1.0.
TEST(SmeltTriples, ReadInOrderWithTheDefaultConfidence) {
  EXPECT_TRUE(store::read_smelt_triples(" [] ").value().empty());
  auto triples = store::read_smelt_triples(
      R"([{"subject":"parse","predicate":"calls","object":"lex","confidence":0.95,"why":"x"},)"
      R"({"object":"db","predicate":"stores","subject":"cache"},["a","b","c"],["d","e","f",1]])");
  ASSERT_TRUE(triples) << triples.error().message();
  EXPECT_EQ(*triples, (std::vector<SmeltTriple>{{"parse", "calls", "lex", 0.95},
                                                 {"cache", "stores", "db", 0.7},
                                                 {"a", "b", "c", 0.7},
                                                 {"d", "e", "f", 1.0}}));
}

// No part of the answer is kept when one triple is bad: the first case starts with a good triple
// and still fails. The column tells where reading stopped, so in that case 77 is the closing brace
// of the second object, the point where the missing field is certain. A null confidence is an
// error and does not fall back to the default.
TEST(SmeltTriples, OneBadTripleFailsTheWholeAnswer) {
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {R"([{"subject":"a","predicate":"b","object":"c"},{"subject":"a","predicate":"b"}])",
       "missing field `object` at line 1 column 77"},
      {R"([{"subject":"a","predicate":"b","object":"c","confidence":null}])",
       "invalid type: null, expected f64 at line 1 column 62"},
      {R"([["a","b"]])", "invalid length 2, expected struct SmeltTriple with 4 elements at line 1 column 10"},
      {R"(["a"])", "invalid type: string \"a\", expected struct SmeltTriple at line 1 column 4"},
      {R"({"subject":"a","predicate":"b","object":"c"})",
       "invalid type: map, expected a sequence at line 1 column 0"},
      {R"([{"subject":"a","subject":"b"}])", "duplicate field `subject` at line 1 column 26"},
      {R"([] Hope this helps)", "trailing characters at line 1 column 4"},
  };
  for (const auto& c : cases) {
    auto read = store::read_smelt_triples(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().message(), c.error) << c.text;
  }
}

}  // namespace
