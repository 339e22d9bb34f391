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

// The calls read for the resolver, whether every caller is due (a clean
// index's run, millions of calls) or some are: a caller's calls share its
// id, and the calls of one name or that say the same of it share that text,
// each as it was recorded.
TEST(RecordedCalls, ReadCallsShareTheTextsTheyRepeat) {
  const std::map<std::string, std::string> files = {
      {"./lib/draw.py", "def draw():\n    return 1\n\n\ndef paint():\n    return 2\n"},
      {"./app.py",
       "from lib.draw import draw, paint\n\n\ndef first():\n    draw()\n    paint()\n    draw()\n\n\n"
       "def second():\n    paint()\n    draw()\n"},
      {"./other.py", "from lib.draw import draw\n\n\ndef third():\n    draw()\n"},
  };
  for (const bool every_caller : {true, false}) {
    SCOPED_TRACE(every_caller ? "every caller due" : "some callers due");
    auto store = DatalogStore::open_in_memory();
    ASSERT_TRUE(store);
    for (const auto& [path, source] : files) ASSERT_TRUE(store->put_graph(graph_of(path, source)));
    if (every_caller) {
      ASSERT_TRUE(store->mark_all_links_due());
    } else {
      ASSERT_TRUE(store->resolve_calls());
      ASSERT_TRUE(store->put_graph(graph_of("./app.py", files.at("./app.py"))));
    }
    const std::vector<PendingCall> calls = store->pending_calls();
    std::map<std::string, std::vector<const PendingCall*>> by_caller, by_callee, by_evidence;
    for (const PendingCall& call : calls) {
      by_caller[call.source.str()].push_back(&call);
      by_callee[call.callee.str()].push_back(&call);
      if (!call.evidence.empty()) by_evidence[call.evidence.str()].push_back(&call);
    }
    // What was recorded: the callers and names, each call once, by line.
    std::map<std::string, std::vector<std::pair<std::string, std::int64_t>>> read;
    for (const PendingCall& call : calls) read[call.source.str()].emplace_back(call.callee.str(), call.call_line);
    std::vector<std::vector<std::pair<std::string, std::int64_t>>> wanted = {{{"draw", 5}, {"paint", 6}}, {{"paint", 11}, {"draw", 12}}};
    if (every_caller) wanted.push_back({{"draw", 5}});
    std::vector<std::vector<std::pair<std::string, std::int64_t>>> got;
    for (const auto& [caller, its] : read) got.push_back(its);
    std::sort(got.begin(), got.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(got, wanted);
    ASSERT_GE(by_evidence.size(), 1u) << "the fixture's calls carry their imports";
    for (const auto* groups : {&by_caller, &by_callee, &by_evidence})
      for (const auto& [text, sharing] : *groups)
        for (const PendingCall* call : sharing) {
          const base::SharedText& held = groups == &by_caller ? call->source
                                         : groups == &by_callee ? call->callee
                                                                : call->evidence;
          const base::SharedText& first = groups == &by_caller ? sharing.front()->source
                                          : groups == &by_callee ? sharing.front()->callee
                                                                 : sharing.front()->evidence;
          EXPECT_TRUE(held.shares_with(first)) << text;
        }
  }
}

}  // namespace
}  // namespace datalog_store
