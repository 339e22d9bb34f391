// A name's recorded calls as the notes on unlinked calls read them: the
// calls on objects alone are read from the name's index first, and must be
// exactly those of the whole read that were made on an object, lines and
// order included.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "parse/call_evidence.h"
#include "parse/file_graph.h"
#include "parse/parse_source_file.h"
#include "store/datalog_store.h"

namespace datalog_store {
namespace {

graph::FileGraph graph_of(const std::string& path, const std::string& source) {
  auto parsed = parser::parse_source_file(path, source);
  EXPECT_TRUE(parsed) << path;
  return parsed ? graph::build_file_graph(*parsed) : graph::FileGraph{path, {}, {}};
}

std::vector<UnlinkedCall> made_on_objects(const std::vector<UnlinkedCall>& calls) {
  std::vector<UnlinkedCall> kept;
  std::copy_if(calls.begin(), calls.end(), std::back_inserter(kept),
               [](const UnlinkedCall& call) { return parser::decode_call_evidence(call.evidence).member; });
  return kept;
}

TEST(RecordedCalls, CallsOnObjectsAreTheWholeReadsMemberCalls) {
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  const std::map<std::string, std::string> files = {
      {"./lib/message.py", "class Message:\n    def get_payload(self):\n        return 1\n"},
      // Untyped objects, the same object twice in one caller, plain calls
      // of the name (no definition of it at module level) and a typed call
      // that links.
      {"./gen.py",
       "def flatten(msg):\n    return msg.get_payload()\n\n\n"
       "def again(msg, part):\n    msg.get_payload()\n    part.get_payload()\n    msg.get_payload()\n"
       "    get_payload()\n\n\ndef plain():\n    get_payload()\n    get_payload()\n"},
      {"./typed.py", "from lib.message import Message\n\n\ndef typed(m: Message):\n    return m.get_payload()\n"},
      {"./other.py", "def walk(tree):\n    tree.node.get_payload()\n    return get_payload()\n"},
  };
  for (const auto& [path, source] : files) ASSERT_TRUE(store->put_graph(graph_of(path, source)));
  ASSERT_TRUE(store->resolve_calls());

  auto every = store->unlinked_calls_named("get_payload", 100);
  auto on_objects = store->unlinked_calls_named("get_payload", 100, RecordedCalls::OnObjects);
  ASSERT_TRUE(every && on_objects);
  // The fixture holds both kinds, or the comparison shows nothing.
  const std::vector<UnlinkedCall> wanted = made_on_objects(every->calls);
  ASSERT_GE(wanted.size(), 3u);
  ASSERT_LT(wanted.size(), every->calls.size());
  EXPECT_EQ(on_objects->calls, wanted);
  EXPECT_FALSE(on_objects->more);
  for (const UnlinkedCall& call : on_objects->calls) EXPECT_NE(call.caller_name, "typed");

  // Past the limit: some are left, and what is read is a part of the rest.
  auto first = store->unlinked_calls_named("get_payload", 2, RecordedCalls::OnObjects);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->more);
  EXPECT_LE(first->calls.size(), 2u);
  for (const UnlinkedCall& call : first->calls) EXPECT_NE(std::ranges::find(wanted, call), wanted.end());

  auto unknown = store->unlinked_calls_named("no_such_name", 100, RecordedCalls::OnObjects);
  ASSERT_TRUE(unknown);
  EXPECT_TRUE(unknown->calls.empty());
  EXPECT_FALSE(unknown->more);
}

}  // namespace
}  // namespace datalog_store
