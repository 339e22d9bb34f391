// Which names a C++ file declares as objects at namespace scope, and the
// macros that declare one from an argument, read from its text alone.
#include <gtest/gtest.h>

#include <string>

#include "parse/namespace_objects.h"

namespace {

TEST(NamespaceObjects, ObjectsWrittenOutAndThroughMacrosButNoTypesFunctionsOrMembers) {
  struct Case {
    const char* what;
    std::string source;
    std::string parts;
  };
  // Argument positions count from zero, so `INLINE_VARIABLE(type, name)` is `/1`. FUNC_END hands
  // its only parameter to INLINE_VARIABLE's second place and so declares from `/0`. A use lists
  // its plain identifier arguments with the enclosing namespace: `take_fn` and `take` both appear,
  // but the qualified `_size_::fn` does not, and neither does a use inside a struct.
  for (const Case& c : std::vector<Case>{
           {"brace-initialised and constant objects, with their namespaces",
            "namespace ranges {\nnamespace _begin_ { struct fn {}; }\ninline constexpr _begin_::fn begin{};\n"
            "constexpr auto & end = static_const<end_fn>::value;\n}\nconstexpr next_fn next{};\n",
            "#objects ranges::begin ranges::end next"},
           {"classes, functions, members, locals, aliases and plain globals are none",
            "template <typename I> struct subrange { I b{}; int size() const { int n{}; return n; } };\n"
            "enum class kind { a, b };\nusing fn_t = int;\nint counter = 0;\nint make(int x = 1);\n"
            "namespace alias = ranges;\ntemplate <class T = void> struct box;\nvoid f() { constexpr auto g = 1; }\n",
            ""},
           {"a macro declaring one from its second argument, and its uses at namespace scope",
            "#define INLINE_VARIABLE(type, name) \\\n    inline constexpr type name{};\n"
            "#define DEFINE_CPO(type, name) \\\n    namespace _ { inline constexpr type name{}; } \\\n    using namespace _;\n"
            "#define NOT_ONE(x) f(x)\n#define FUNC_END(NAME) }; INLINE_VARIABLE(NAME##_fn, NAME)\n"
            "namespace views {\nINLINE_VARIABLE(take_fn, take)\nDEFINE_CPO(_size_::fn, size)\n}\n"
            "struct s { INLINE_VARIABLE(in_fn, inside) };\n",
            "#declaring INLINE_VARIABLE/1 DEFINE_CPO/1 FUNC_END/0;#objuse INLINE_VARIABLE/0/views::take_fn "
            "INLINE_VARIABLE/1/views::take DEFINE_CPO/1/views::size"},
           {"in comments and strings, nothing", "const char* s = \"inline constexpr fn x{};\";\n", ""},
       }) {
    SCOPED_TRACE(c.what);
    // Comparing the encoded text checks the scan and the format together. A kind with no entries
    // leaves out its whole part, so a file with nothing to report encodes to an empty string.
    EXPECT_EQ(parser::encode_namespace_objects(parser::namespace_objects(c.source)), c.parts);
  }
  // Each decoder must pick out its own part and pass over the others, including the unrelated
  // `#body`. Entries come back whole, with the slashes still in them, and as views, so the text is
  // kept in a named variable while they are compared.
  const std::string text = "#body a=b;#objects ranges::begin;#declaring M/1;#objuse M/1/ranges::next";
  EXPECT_EQ(parser::decode_namespace_objects(text), (std::vector<std::string_view>{"ranges::begin"}));
  EXPECT_EQ(parser::decode_object_declaring_macros(text), (std::vector<std::string_view>{"M/1"}));
  EXPECT_EQ(parser::decode_object_macro_uses(text), (std::vector<std::string_view>{"M/1/ranges::next"}));
}

}  // namespace
