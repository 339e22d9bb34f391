// Lookups by name answer with a definition while one bears the name, never
// with a block or variable of the flow passes met earlier in the node list;
// an empty name is a missing one for every tool that looks a name up.
#include <gtest/gtest.h>

#include "tools/navigation/biography.h"
#include "tools/navigation/callees.h"
#include "tools/navigation/callers.h"
#include "tools/navigation/context.h"
#include "tools/navigation/hand_made_graph.h"
#include "tools/navigation/nav_fixture.h"
#include "tools/navigation/related.h"
#include "tools/navigation/symbol_source.h"

namespace {

using nav_testing::node;
using nlohmann::json;

class SymbolLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture.write("_pyio.py", "# a comment line\nx = 1\n\n\n\ndef open(file, final=None):\n    pass\n");
    fixture.write("typing.py", "import os\n\ndef final(f):\n    return f\n");
    // The list order (by id) puts the pass's nodes first; a variable
    // stores the zero-based row of its line, as a function does.
    nav_testing::store_graph(fixture.backend(),
                             {node("a1", "final", "variable", "./_pyio.py", 0, 0),
                              node("a2", "block_3", "block", "./typing.py", 2, 3),
                              node("a3", "only_a_variable", "variable", "./_pyio.py", 1, 1),
                              node("b0", "./typing.py", "FILE", "./typing.py", 0, 3),
                              node("b1", "final", "FUNCTION", "./typing.py", 2, 3)});
  }
  nav_testing::NavFixture fixture{nav_testing::ProjectFiles{}};
  mcp::McpServerState& state = fixture.state();
};

TEST_F(SymbolLookup, ADefinitionComesBeforeAPassNodeOfTheSameName) {
  EXPECT_EQ(handlers_core::handle_code_get(state, {{"name", "final"}}).value_or(""),
            "// File: ./typing.py:3-4\n\n   3 | def final(f):\n   4 |     return f");
  const std::string signature = handlers_core::handle_code_signature(state, {{"name", "final"}}).value_or("");
  EXPECT_TRUE(signature.starts_with("FUNCTION 'final' in ./typing.py:3-4\n")) << signature;
  const std::string context = handlers_core::handle_code_context(state, {{"name", "final"}}).value_or("");
  EXPECT_TRUE(context.starts_with("// File: ./typing.py:3-4\n")) << context;
  const std::string around = handlers_core::handle_code_error_context(state, {{"file", "typing.py"}, {"line", 4}})
                                 .value_or("");
  EXPECT_NE(around.find("Inside function 'final'"), std::string::npos) << around;
  // With no definition of the name, the pass's node still answers.
  EXPECT_TRUE(handlers_core::handle_code_get(state, {{"name", "only_a_variable"}})
                  .value_or("")
                  .starts_with("// File: ./_pyio.py:2-2\n"));
}

TEST_F(SymbolLookup, AnEmptyNameIsAMissingOne) {
  EXPECT_EQ(handlers_core::handle_code_get(state, {{"name", ""}}).error(), "Missing 'name' argument");
  EXPECT_EQ(handlers_core::handle_code_signature(state, {{"name", ""}}).error(), "Missing 'name' argument");
  EXPECT_EQ(handlers_core::handle_code_context(state, {{"name", ""}}).error(), "Missing 'name' argument");
  EXPECT_EQ(handlers_core::handle_code_callers(state, {{"name", ""}}).error(), "Missing 'name' argument");
  EXPECT_EQ(handlers_core::handle_code_callees(state, {{"name", ""}}).error(), "Missing 'name' argument");
  EXPECT_EQ(handlers_core::handle_code_related(state, {{"name", ""}}).error(), "Missing 'name' parameter");
  for (const char* level : {"function", "file", "module"})
    EXPECT_EQ(handlers_core::handle_code_biography(state, {{"name", ""}, {"level", level}}).error(),
              "Missing 'name' argument")
        << level;
}

}  // namespace
