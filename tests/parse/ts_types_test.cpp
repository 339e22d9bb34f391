// TypeScript type texts as the resolver reads them from stored signatures:
// the class a type names, a signature's parameter and return types, a
// function type's parameters, and the text a callback's parameter is
// recorded with.
#include <gtest/gtest.h>

#include "parse/ts_types.h"

namespace {

TEST(TsTypes, TheClassATypeNames) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"Subscriber<T>", "Subscriber"},
      {"Subscription | null", "Subscription"},
      {"undefined | Observable<Map<K, V>>", "Observable"},
      {"(Subject<T>) | null", "Subject"},
      {"ns.Scheduler", "Scheduler"},
      {"A | B", ""},
      {"void", ""},
      {"Promise<void>", ""},
      {"Subject<T>[]", ""},
      {"(x: T) => void", ""},
      {"{ window: Subject<T> }", ""},
      {"", ""},
  };
  for (const auto& [type, cls] : cases) EXPECT_EQ(parser::ts_type_class(type), cls) << type;
}

TEST(TsTypes, SignaturesAndFunctionTypes) {
  const std::string_view constructor =
      "constructor(subscribe: (this: Observable<T>, subscriber: Subscriber<T>) => TeardownLogic)";
  auto parameter = parser::ts_signature_parameter_type(constructor, 0);
  ASSERT_TRUE(parameter);
  EXPECT_EQ(parser::ts_function_type_parameter(*parameter, 0), "Subscriber<T>");
  EXPECT_FALSE(parser::ts_function_type_parameter(*parameter, 1));
  EXPECT_FALSE(parser::ts_signature_parameter_type(constructor, 1));
  EXPECT_FALSE(parser::ts_signature_return_type(constructor));

  const std::string_view operate =
      "operate(init: (liftedSource: Observable<T>, subscriber: Subscriber<R>) => (() => void) | void) -> "
      "OperatorFunction<T, R>";
  parameter = parser::ts_signature_parameter_type(operate, 0);
  ASSERT_TRUE(parameter);
  EXPECT_EQ(parser::ts_function_type_parameter(*parameter, 1), "Subscriber<R>");
  EXPECT_EQ(parser::ts_signature_return_type(operate), "OperatorFunction<T, R>");

  // `this` takes no argument; a rest parameter's type is an array; an
  // untyped parameter declares nothing; a function type under a union.
  EXPECT_EQ(parser::ts_signature_parameter_type("f(this: X, a: Map<K, V>, b) -> Y", 0), "Map<K, V>");
  EXPECT_FALSE(parser::ts_signature_parameter_type("f(this: X, a: Map<K, V>, b) -> Y", 1));
  EXPECT_FALSE(parser::ts_signature_parameter_type("pipe(...ops: any[]) -> Observable<any>", 0));
  EXPECT_EQ(parser::ts_function_type_parameter("((value: T, sub: Subscriber<T>) => void) | undefined", 1),
            "Subscriber<T>");
  EXPECT_EQ(parser::ts_function_type_parameter("<T>(a: Box<T>) => void", 0), "Box<T>");
  EXPECT_FALSE(parser::ts_function_type_parameter("Subscriber<T>", 0));
  EXPECT_FALSE(parser::ts_function_type_parameter("new (a: A) => B", 0));
}

TEST(TsTypes, ArraysAndTuplesWhateverTheyAreWritten) {
  for (const char* array : {"Foo[]", "Array<Foo>", "ReadonlyArray<Map<K, V>>", "readonly Foo[]", "[T, ...Array<T>]",
                            " [A, B] "})
    EXPECT_TRUE(parser::ts_array_type(array)) << array;
  // A union holding an array, an array's neighbour and other generics are none.
  for (const char* other : {"Foo | Bar[]", "[A] | B", "[A][0] extends B ? C : D", "Array<T>['length']", "Set<T>",
                            "Foo", ""})
    EXPECT_FALSE(parser::ts_array_type(other)) << other;
}

TEST(TsTypes, WhatIteratingAnArrayOrASetGives) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"Foo[]", "Foo"},          {"readonly Foo[]", "Foo"},    {"(A | B)[]", "A | B"},
      {"Array<Foo>", "Foo"},     {"Set<Foo>", "Foo"},          {"ReadonlySet<Foo> | undefined", "Foo"},
      {"Set<Map<K, V>>", "Map<K, V>"}};
  for (const auto& [type, element] : cases) {
    std::optional<std::string_view> got = parser::ts_element_type(type);
    ASSERT_TRUE(got) << type;
    EXPECT_EQ(*got, element) << type;
  }
  // A Map's entries are pairs; a union of collections, a plain class and a
  // Set written without its element say nothing.
  for (const char* other : {"Map<K, V>", "Set<A> | B[]", "Foo", "Set", "Set<>", ""})
    EXPECT_FALSE(parser::ts_element_type(other)) << other;
}

TEST(TsTypes, TheClassOfAResultAMethodIsCalledOn) {
  EXPECT_EQ(parser::ts_result_class("boolean | BNodeInternal<K, V>"), "BNodeInternal");
  EXPECT_EQ(parser::ts_result_class("Foo | undefined"), "Foo");
  EXPECT_EQ(parser::ts_result_class("true | Foo | null"), "Foo");
  // What an awaited promise resolves to.
  EXPECT_EQ(parser::ts_result_class("Promise<SQLConnection>"), "SQLConnection");
  EXPECT_EQ(parser::ts_result_class("PromiseLike<Foo | undefined>"), "Foo");
  EXPECT_EQ(parser::ts_result_class("Promise<Map<K, Foo>> | undefined"), "Map");
  for (const char* none : {"Foo | Bar", "string | Foo", "boolean", "number[] | Foo", "", "Promise<void>",
                           "Promise<Foo | Bar>", "Promise<Foo>[]", "Promise<Foo> | Bar"})
    EXPECT_EQ(parser::ts_result_class(none), "") << none;
}

TEST(TsTypes, AliasesOfLibraryClasses) {
  const auto none = [](std::string_view) { return false; };
  for (const char* library : {"WeakMap<QueryIR, Result>", "Set<() => void> | undefined", "Foo[]", "MapIterator<K>"})
    EXPECT_TRUE(parser::ts_library_alias(library, none)) << library;
  // A project class, one the project names like a library's, or a union
  // holding one of the project's, is none.
  for (const char* other : {"SortedMap<K, V>", "Map<K, V> | SortedMap<K, V>", "{ a: Map<K, V> }", ""})
    EXPECT_FALSE(parser::ts_library_alias(other, none)) << other;
  EXPECT_FALSE(parser::ts_library_alias("Map<K, V>", [](std::string_view cls) { return cls == "Map"; }));
}

TEST(TsTypes, TopLevelSidesOfAnExpression) {
  using Sides = std::pair<std::string_view, std::string_view>;
  EXPECT_EQ(parser::ts_expression_sides("a?.rows ?? this.rows", "??"), Sides("a?.rows", "this.rows"));
  EXPECT_EQ(parser::ts_expression_sides("this.seen ?\?= new WeakMap()", "?\?="), Sides("this.seen", "new WeakMap()"));
  EXPECT_EQ(parser::ts_expression_sides("obj as any as Adm", "as"), Sides("obj", "any as Adm"));
  // Inside brackets or quotes, glued to a name, or another operator that
  // starts alike: none.
  for (const char* inner : {"f(a ?? b)", "'a ?? b'", "a??b", "a ?\?= b", "[a ?? b][0]"})
    EXPECT_FALSE(parser::ts_expression_sides(inner, "??")) << inner;
}

TEST(TsTypes, CallbackOriginsRoundTrip) {
  const parser::CallbackOrigin origin{"Observable", true, 2, 1};
  auto read = parser::decode_callback_origin(parser::encode_callback_origin(origin));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->callee, "Observable");
  EXPECT_TRUE(read->constructed);
  EXPECT_EQ(read->argument, 2);
  EXPECT_EQ(read->parameter, 1);
  // A type as written is no origin.
  EXPECT_FALSE(parser::decode_callback_origin("Subscriber"));
  EXPECT_FALSE(parser::decode_callback_origin("\x1dnew a.b\x1d" "0,0"));
  EXPECT_FALSE(parser::decode_callback_origin("\x1d" "f\x1d" "x,0"));
}

}  // namespace
