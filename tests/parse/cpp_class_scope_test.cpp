/*
 * Checks two string helpers that work on C++ qualifiers: one cuts the qualifier out of a type as
 * written, the other tells whether a qualifier can stand for a known scope.
 */
#include "parse/cpp_class_scope.h"

#include <gtest/gtest.h>

namespace {

TEST(CppClassScope, WrittenQualifierNamesTheScopesThatHoldItsNamesInOrder) {
  struct Row {
    std::string_view qualifier, scope;
    bool names;
  };
  // Parts are compared whole and in order, with gaps allowed: "a::b" fits "a::(unnamed)::b", while
  // "b::a" does not fit "a::b" and "gen" does not fit "general".
  for (const Row& row : {Row{"grpc_generator", "grpc_generator", true},
                         Row{"grpc_generator", "reflection", false},
                         // An inline namespace, an unnamed one and the caller's outer ones stand between.
                         Row{"a", "a::v1", true},
                         Row{"b", "a::b", true},
                         Row{"a::b", "a::(unnamed)::b", true},
                         Row{"::a::b", "a::b::Outer", true},
                         Row{"b::a", "a::b", false},
                         Row{"gen", "general", false},
                         // Nothing known: nothing ruled out.
                         Row{"", "a", true},
                         Row{"a", "", true}})
    EXPECT_EQ(parser::qualifier_names_scope(row.qualifier, row.scope), row.names) << row.qualifier << " / " << row.scope;
}

TEST(CppClassScope, WrittenQualifierIsWhatStandsBeforeTheClassName) {
  EXPECT_EQ(parser::written_qualifier("const grpc_generator::Service*"), "grpc_generator");
  // Leading colons, the class name and what follows it are dropped, leaving "a::b".
  EXPECT_EQ(parser::written_qualifier("::a::b::T &"), "a::b");
  EXPECT_EQ(parser::written_qualifier("Service const&"), "");
  EXPECT_EQ(parser::written_qualifier("std::unique_ptr<a::T>"), "");
  EXPECT_EQ(parser::written_qualifier("Service"), "");
}

}  // namespace
