// The refactoring tools over the graph service (the fake RESP2 peer, here
// holding an empty graph): the text searches still answer, the graph
// lookups give their not-found texts, and the file tools do not need the
// graph at all.
#include <gtest/gtest.h>

#include "support/graph_service_backend.h"
#include "support/graph_service_fake.h"
#include "tools/refactor/apply_batch.h"
#include "tools/refactor/flow_views.h"
#include "tools/refactor/propagate.h"
#include "tools/refactor/refactor_fixture.h"
#include "tools/refactor/rename_symbol.h"

namespace {

using namespace handlers_refactor;
using refactor_testing::RefactorFixture;
using refactor_testing::report_document;

TEST(GraphServiceRefactor, ToolsAnswerOverAnEmptyService) {
  graph_service_testing::FakeGraphService service;
  RefactorFixture fx({{"src/a.ts", "export function load() {}\nload();\n"}});
  fx.state().backend = std::make_shared<backend::Backend>(graph_service_testing::service_backend(service.port()));

  auto renamed = fx.call(handle_code_rename_symbol, {{"old_name", "load"}, {"new_name", "fetch"}});
  ASSERT_TRUE(renamed) << renamed.error();
  EXPECT_NE(renamed->find("Found 2 locations:\n\n## src/a.ts\n"), std::string::npos) << *renamed;
  auto propagated = fx.call(handle_code_propagate, {{"symbol", "load"}});
  ASSERT_TRUE(propagated) << propagated.error();
  EXPECT_EQ(report_document(*propagated)["current_signature"], "load (definition not found in graph)");
  EXPECT_EQ(fx.call(handle_code_cpg, {{"symbol", "load"}}).error(), "Function 'load' not found.");
  auto batch = fx.call(handle_code_apply_batch,
                       {{"edits", {{{"file", "src/a.ts"}, {"line", 2}, {"old", "load()"}, {"new", "load(1)"}}}}});
  ASSERT_TRUE(batch) << batch.error();
  EXPECT_EQ(report_document(*batch)["status"], "ok");
}

}  // namespace
