// written_type_names and go_signature_types: the type names a declaration's
// type text holds, per language.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "parse/type_names.h"

namespace {

using parser::Language;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(TypeNames, WrittenTypesNameTheirTypesAndNothingElse) {
  struct Case {
    Language language;
    const char* text;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {Language::C, "struct task_struct *", {"task_struct"}},
      {Language::C, "const unsigned long", {}},
      {Language::C, "u32", {"u32"}},
      {Language::Cpp, "const std::vector<Widget>&", {"Widget"}},
      {Language::Cpp, "ns::Thing*", {"ns::Thing"}},
      {Language::TypeScript, "Map<Key, Value[]> | null", {"Map", "Key", "Value"}},
      // A function type's parameter names and a string literal type are no types.
      {Language::TypeScript, "(source: Observable<T>, index?: number) => Teardown", {"Observable", "Teardown"}},
      {Language::TypeScript, "'next' | 'error' | typeof handler", {}},
      {Language::TypeScript, "rx.Subject<T>", {"rx.Subject"}},
      // A forward reference names its class.
      {Language::Python, "Optional[\"models.User\"]", {"Optional", "models.User"}},
      {Language::Python, "None", {}},
      {Language::Go, "map[string]*pkg.Request", {"pkg.Request"}},
      {Language::Rust, "&'a mut crate::model::Config", {"model::Config"}},
      {Language::Rust, "Option<Box<dyn Store>>", {"Option", "Box", "Store"}},
      {Language::Rust, "std::sync::Arc<Config>", {"Config"}},
      {Language::Java, "@NonNull List<? extends Model>", {"List", "Model"}},
      {Language::CSharp, "ref Order?", {"Order"}},
      // A JavaScript file declares no types.
      {Language::JavaScript, "Widget", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parser::written_type_names(c.language, c.text), c.names) << c.text;
}

TEST(TypeNames, GoSignaturesGiveTheirParameterAndResultTypes) {
  EXPECT_THAT(parser::go_signature_types("func Run(s *Server, r Request) error"),
              ElementsAre("*Server", "Request", "error"));
  // Names sharing a type, a receiver, type parameters and a result list.
  EXPECT_THAT(parser::go_signature_types("func (m *Mux) Handle[T any](a, b T, h http.Handler) (int, *Route)"),
              ElementsAre("T", "http.Handler", "int", "*Route"));
  EXPECT_THAT(parser::go_signature_types("func f(int, string)"), ElementsAre("int", "string"));
  EXPECT_THAT(parser::go_signature_types("func g(cb func(x int) error) //go:build linux"),
              ElementsAre("func(x int) error"));
  EXPECT_THAT(parser::go_signature_types("not a signature"), IsEmpty());
}

}  // namespace
