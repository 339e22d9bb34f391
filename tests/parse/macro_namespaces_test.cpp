// The namespaces a C++ file's own macros open, read from its #define lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse/macro_namespaces.h"

namespace {

TEST(MacroNamespaces, NamesEveryNamespaceADefineBodyOpensAndNothingElse) {
  struct Case {
    const char* what;
    std::string source;
    std::vector<std::string> names;
  };
  // Names come in order of first appearance. Both branches of an `#if` are read: `a::b` gives a
  // and b, then the `#else` body's `a` adds nothing. In the continued body, `inline` before
  // `namespace` is accepted, and the last line has no backslash, so the define ends there.
  const std::vector<Case> cases{
      {"nested on one line, the unnamed one skipped",
       "#define PUGI__NS_BEGIN namespace pugi { namespace impl { namespace {\n#define PUGI__NS_END } } }\n",
       {"pugi", "impl"}},
      {"indented under #if, a qualified name split, each name once",
       "#if X\n#  define A_BEGIN namespace a::b {\n#else\n\t#\tdefine A_BEGIN namespace a {\n#endif\n",
       {"a", "b"}},
      {"a body continued over lines, CRLF included",
       "#define FMT_BEGIN_NAMESPACE \\\r\n  namespace fmt {                  \\\r\n  inline namespace v9 {\r\n",
       {"fmt", "v9"}},
      {"a namespace written as code, a comment, an #include and a longer word are not macros' own",
       "namespace real {\n}\n// #define X namespace comment {\n#include <namespace/x.h>\n"
       "#define NAMES namespaces_list {\n#defined namespace odd {\n",
       {}},
  };
  // Vectors are compared, so a changed order fails as surely as a missing or repeated name.
  for (const Case& c : cases) EXPECT_EQ(parser::macro_namespaces(c.source), c.names) << c.what;
}

}  // namespace
