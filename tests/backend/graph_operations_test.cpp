// Every operation family through Backend on the embedded store, over the
// shared fixture graph: each case starts from a fresh store file.
#include <gtest/gtest.h>

#include "backend/embedded_graph_store.h"
#include "fixture_graph.h"
#include "scoped_env.h"
#include "store/datalog_store.h"
#include "support/temp_dir.h"

namespace backend_testing {
namespace {

TEST(EmbeddedBackend, EveryOperationFamilyAnswersTheFixture) {
  for (const OperationCase& operation : operation_cases()) {
    SCOPED_TRACE(operation.family);
    testing_support::TempDir dir;
    ScopedEnv cache("CVN_CACHE_ROOT", (dir.path() / "cache").string());
    auto backend = Backend::connect("datalog", dir.path(), {});
    ASSERT_TRUE(backend) << backend.error().one_line();
    write_fixture(*backend);
    operation.check(*backend);
  }
}

TEST(EmbeddedBackend, EmbeddedStoreIsExposedForEmbeddedOnlyPasses) {
  auto store = datalog_store::DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  Backend backend(std::make_unique<backend::EmbeddedGraphStore>(std::move(*store)));
  EXPECT_FALSE(backend.is_graph_service());
  ASSERT_NE(backend.embedded_store(), nullptr);
  // Writes through the Backend are visible on the exposed store.
  write_fixture(backend);
  EXPECT_EQ(backend.embedded_store()->counts()->nodes, expected_counts.nodes);
}

TEST(EmbeddedBackend, StoreErrorsComeBackUnchanged) {
  auto store = datalog_store::DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->execute("::remove code_node"));
  Backend backend(std::make_unique<backend::EmbeddedGraphStore>(std::move(*store)));
  auto nodes = backend.all_nodes();
  ASSERT_FALSE(nodes);
  EXPECT_NE(nodes.error().one_line().find("code_node"), std::string::npos) << nodes.error().one_line();
  auto meta = backend.symbol_meta("x");
  ASSERT_FALSE(meta);
  EXPECT_TRUE(meta.error().one_line().starts_with("get_symbol_meta: ")) << meta.error().one_line();
}

}  // namespace
}  // namespace backend_testing
