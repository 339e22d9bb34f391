// The route flow query over one small graph: the entry chosen by role text,
// the layers of the steps, the five-level bound and cycles.
#include <gtest/gtest.h>

#include "graph_fixture.h"
#include "store/datalog_store.h"

namespace datalog_store {
namespace {

using parser::EdgeRelation;
using store_testing::edge;
using store_testing::node;

// Takes the node by value and hands it back, so a role can be set inside the braced list that
// SetUp passes to put_nodes.
parser::CodeNode with_role(parser::CodeNode n, std::string role) {
  n.framework_role = std::move(role);
  return n;
}

// Two call graphs share the store and do not touch. From a_list the calls reach m and s, then k
// and d, with k calling back to a_list; from b_show they run in a straight line of six functions,
// one level longer than the bound the last test expects.
class RouteFlowQuery : public testing::Test {
 protected:
  void SetUp() override {
    auto opened = DatalogStore::open_in_memory();
    ASSERT_TRUE(opened);
    store.emplace(std::move(*opened));
    ASSERT_TRUE(store->put_nodes({
        with_role(node("a_list", "list_users", "FUNCTION", "./api.py", 3), "Route Get /users"),
        with_role(node("b_show", "show_user", "FUNCTION", "./api.py", 9), "Route Get /users/{id}"),
        with_role(node("s", "UserService", "CLASS", "./svc.py", 1), "Service"),
        node("m", "load", "METHOD", "./svc.py", 4),
        node("k", "Cache", "CLASS", "./cache.py", 2),
        with_role(node("d", "UserModel", "CLASS", "./model.py", 5), "Model"),
        node("l1", "l1", "FUNCTION", "./deep.py"), node("l2", "l2", "FUNCTION", "./deep.py"),
        node("l3", "l3", "FUNCTION", "./deep.py"), node("l4", "l4", "FUNCTION", "./deep.py"),
        node("l5", "l5", "FUNCTION", "./deep.py"), node("l6", "l6", "FUNCTION", "./deep.py"),
    }));
    ASSERT_TRUE(store->put_edges({
        edge("a_list", "s", EdgeRelation::Calls), edge("a_list", "m", EdgeRelation::Calls),
        edge("s", "d", EdgeRelation::Calls), edge("m", "k", EdgeRelation::Calls),
        edge("k", "a_list", EdgeRelation::Calls), edge("m", "s", EdgeRelation::Calls),
        edge("b_show", "l1", EdgeRelation::Calls), edge("l1", "l2", EdgeRelation::Calls),
        edge("l2", "l3", EdgeRelation::Calls), edge("l3", "l4", EdgeRelation::Calls),
        edge("l4", "l5", EdgeRelation::Calls), edge("l5", "l6", EdgeRelation::Calls),
    }));
  }
  // Empty until SetUp has opened a store. A failed ASSERT in SetUp makes gtest skip the test body,
  // so the tests may dereference it without a check.
  std::optional<DatalogStore> store;
};

// The text "/users" occurs in the role of both routes, and the test expects the shorter one,
// list_users, as the entry. The layers come from the role where there is one (Route is controller,
// Service is service, Model is data); without a role, the method load is logic and the class Cache
// is other. UserService is reached both from the entry and from load, and is listed at the nearer
// level.
TEST_F(RouteFlowQuery, EntryAndLayeredStepsBreadthFirst) {
  auto flow = store->role_call_chains("/users", std::string("Get"));
  ASSERT_TRUE(flow);
  ASSERT_TRUE(flow->entry);
  EXPECT_EQ(*flow->entry, (RouteFlowStep{"list_users", "./api.py", "FUNCTION", "controller", 3}));
  // The cycle back to the entry lists nothing; each node once.
  EXPECT_EQ(flow->steps, (std::vector<RouteFlowStep>{
                             {"load", "./svc.py", "METHOD", "logic", 4},
                             {"UserService", "./svc.py", "CLASS", "service", 1},
                             {"Cache", "./cache.py", "CLASS", "other", 2},
                             {"UserModel", "./model.py", "CLASS", "data", 5},
                         }));
}

TEST_F(RouteFlowQuery, MethodIsMatchedByCaseAndLevelsStopAtFive) {
  // The stored role says "Get", so "GET" matches nothing. No match is a successful read with an
  // empty entry and no steps, not an error.
  auto upper = store->role_call_chains("/users", std::string("GET"));
  ASSERT_TRUE(upper);
  EXPECT_FALSE(upper->entry);
  EXPECT_TRUE(upper->steps.empty());

  auto deep = store->role_call_chains("/users/{id}", std::nullopt);
  ASSERT_TRUE(deep);
  ASSERT_TRUE(deep->entry);
  EXPECT_EQ(deep->entry->name, "show_user");
  std::vector<std::string> names;
  for (const RouteFlowStep& step : deep->steps) names.push_back(step.name);
  // The chain goes on to l6, six calls from the entry. It is left out because the fifth level is
  // the last one listed.
  EXPECT_EQ(names, (std::vector<std::string>{"l1", "l2", "l3", "l4", "l5"}));
}

}  // namespace
}  // namespace datalog_store
