// The edit pre-flight check: bracket balance with comments and strings
// stripped, parameter changes with callers, a renamed symbol, and paths
// outside the project.
#include "tools/refactor/verify_edit.h"

#include <gtest/gtest.h>

#include "tools/refactor/refactor_fixture.h"

namespace {

using namespace handlers_refactor;
using refactor_testing::RefactorFixture;

TEST(VerifyEdit, HelpersStripAndCount) {
  EXPECT_EQ(strip_comments("a { // }\n\"}\" /* { */ b", "x.ts"), "a { \n  b");
  EXPECT_EQ(strip_comments("x = 1 # {\ns = '''\n}'''\n", "m.py"), "x = 1 \ns = \n");
  EXPECT_EQ(count_signature_params("fn f()"), 0u);
  EXPECT_EQ(count_signature_params("fn f(a: Map<K, V>, b: u8)"), 2u);
  EXPECT_EQ(count_signature_params("function f(a, (b, c))"), 2u);
}

TEST(VerifyEdit, FileAndSymbolForms) {
  RefactorFixture fx({{"src/a.ts", "function add(a: number, b: number) {\n  return a + b;\n}\nadd(1, 2);\n"}}, true);
  EXPECT_EQ(fx.call(handle_code_verify_edit, {{"name", "add"}}).error(),
            "Either (name + new_body) or (file + new_content) must be provided.");
  auto unbalanced = fx.call(handle_code_verify_edit, {{"file", "./src/a.ts"}, {"new_content", "}\n"}});
  ASSERT_TRUE(unbalanced) << unbalanced.error();
  EXPECT_TRUE(unbalanced->starts_with("\u2705 VERIFY EDIT \u2014 FAIL\n  target: src/a.ts\n"));
  EXPECT_NE(unbalanced->find("braces unbalanced (was +0, now -1) \u2014 likely truncated edit"), std::string::npos);

  auto dropped = fx.call(handle_code_verify_edit,
                         {{"name", "add"}, {"new_body", "function add(a: number) {\n  return a;\n}"}});
  ASSERT_TRUE(dropped) << dropped.error();
  EXPECT_NE(dropped->find("[WARN] param count dropped from 2 to 1 \u2014 existing callers may pass extra args"),
            std::string::npos)
      << *dropped;
  auto renamed = fx.call(handle_code_verify_edit, {{"name", "add"}, {"new_body", "function plus(a, b) {\n  return 0;\n}"}});
  ASSERT_TRUE(renamed);
  EXPECT_NE(renamed->find("[FAIL] symbol 'add' is no longer defined in the new content"), std::string::npos) << *renamed;
  auto clean = fx.call(handle_code_verify_edit,
                       {{"name", "add"}, {"new_body", "function add(a: number, b: number) {\n  return b + a;\n}"}});
  ASSERT_TRUE(clean);
  EXPECT_TRUE(clean->ends_with("\nNo issues detected. Safe to apply.\n")) << *clean;

  auto outside = fx.call(handle_code_verify_edit, {{"file", "../../etc/passwd"}, {"new_content", ""}});
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error(), "read ../../etc/passwd: path is outside the project root");
}

}  // namespace

namespace {

// A tree comes back even for broken code: the check counts its error and
// missing nodes, in every language with a grammar, and only new ones count.
TEST(VerifyEdit, SyntaxErrorsFailTheEdit) {
  using handlers_refactor::handle_code_verify_edit;
  refactor_testing::RefactorFixture fx(
      {{"m.py", "def f(x):\n    return dumps(x) == 1\n"},
       {"lib.cpp", "int twice(int x) { return x * 2; }\n"},
       {"old.py", "def g(:\n    pass\n"}},
      true);
  struct Case {
    const char* file;
    const char* content;
    const char* verdict;
  };
  for (const Case& c : {Case{"m.py", "def f(x):\n    return dumps(x) = = 1\n", "FAIL"},
                        Case{"lib.cpp", "int twice(int x) { return x * ; }\n", "FAIL"},
                        Case{"m.py", "def f(x):\n    return dumps(x) != 1\n", "PASS"},
                        // The grammar takes a line that does not line up; Python refuses it.
                        Case{"m.py", "def f(x):\n    y = dumps(x)\n      return y\n", "FAIL"},
                        // Broken before and no more broken after: not this edit's fault.
                        Case{"old.py", "def g(:\n    return 1\n", "PASS"}}) {
    auto out = fx.call(handle_code_verify_edit, {{"file", c.file}, {"new_content", c.content}});
    ASSERT_TRUE(out) << out.error();
    EXPECT_TRUE(out->starts_with(std::string("\u2705 VERIFY EDIT \u2014 ") + c.verdict)) << c.content << "\n" << *out;
    if (std::string(c.verdict) == "FAIL") {
      EXPECT_NE(out->find("[FAIL] tree-sitter detected "), std::string::npos) << *out;
    }
  }
}

}  // namespace

namespace {

// A changed signature lists the callers of the edited definition, not those
// of another file's function of the same name.
TEST(VerifyEdit, CallersOfAChangedSignatureAreTheDefinitionsOwn) {
  RefactorFixture fx({{"src/a.py", "def add(a, b):\n    return a + b\n"},
                      {"src/use_a.py", "from a import add\n\n\ndef total():\n    return add(1, 2)\n"},
                      {"src/c.py", "def add(a):\n    return a\n\n\ndef twice():\n    return add(add(1))\n"}},
                     true);
  ASSERT_TRUE(fx.state().backend->embedded_store()->resolve_calls());
  auto changed = fx.call(handle_code_verify_edit,
                         {{"name", "add"}, {"from", "src/a.py"}, {"new_body", "def add(a, b, c):\n    return a + b + c"}});
  ASSERT_TRUE(changed) << changed.error();
  EXPECT_NE(changed->find("signature changed; 1 caller reference this symbol"), std::string::npos) << *changed;
  EXPECT_NE(changed->find("\nCallers that may need updates:\n  - total\n"), std::string::npos) << *changed;
  EXPECT_EQ(changed->find("twice"), std::string::npos) << *changed;
}

}  // namespace
