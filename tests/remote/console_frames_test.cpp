// Console frames: which variant each inbound text selects, the defaults of
// its fields, the refusals (with a position only while the tag is split
// off), and the exact text of outbound frames.
#include "remote/console_frames.h"

#include <gtest/gtest.h>

namespace {

using namespace remote;

// The variant read, by value (the result it came from is a temporary).
template <typename V>
V as(const base::Result<InboundFrame>& frame) {
  if (!frame) {
    ADD_FAILURE() << frame.error().message();
    return V{};
  }
  if (!std::holds_alternative<V>(*frame)) {
    ADD_FAILURE() << "read as variant index " << frame->index();
    return V{};
  }
  return std::get<V>(*frame);
}

TEST(InboundFrame, TagsSelectTheirVariants) {
  EXPECT_EQ(as<inbound::GraphRequest>(read_inbound_frame(R"({"type":"graph_request","id":"g1","depth":3})")).id, "g1");
  const auto notes = as<inbound::NotesGet>(read_inbound_frame(R"({"id":"note-1","node_id":"abc","type":"notes_get"})"));
  EXPECT_EQ(notes.id, "note-1");
  EXPECT_EQ(*notes.node_id, "abc");
  as<inbound::Unknown>(read_inbound_frame(R"({"type":"shutdown","id":"x"})"));
  as<inbound::Unknown>(read_inbound_frame(R"({"type":""})"));
  as<inbound::Ready>(read_inbound_frame(R"({"type":"ready","foo":[1,2],"read_only":true})"));
  as<inbound::Ready>(read_inbound_frame(R"(["ready",{"x":1},2])"));
  as<inbound::SummaryRequest>(read_inbound_frame(R"({"type":"summary_request","id":"s"})"));
  as<inbound::TaskCancel>(read_inbound_frame(R"({"type":"task_cancel","id":"t"})"));
  as<inbound::ActionsList>(read_inbound_frame(R"({"type":"actions_list","id":"a"})"));
}

TEST(InboundFrame, AbsentFieldsTakeTheirDefaults) {
  const auto task = as<inbound::TaskRequest>(read_inbound_frame(R"({"type":"task_request","id":"t1"})"));
  EXPECT_EQ(task.intent, "");
  EXPECT_FALSE(task.max_steps);
  EXPECT_FALSE(as<inbound::TaskRequest>(read_inbound_frame(R"({"type":"task_request","id":"t1","max_steps":null})")).max_steps);
  EXPECT_EQ(*as<inbound::TaskRequest>(read_inbound_frame(R"({"type":"task_request","id":"t","max_steps":8})")).max_steps, 8u);
  EXPECT_TRUE(as<inbound::PlanExecute>(read_inbound_frame(R"({"type":"plan_execute","id":"p1"})")).steps.empty());
  const auto plan = as<inbound::PlanExecute>(read_inbound_frame(R"({"type":"plan_execute","id":"p1","steps":[{"b":1,"a":2},3]})"));
  ASSERT_EQ(plan.steps.size(), 2u);
  EXPECT_EQ(plan.steps[0].dump(), R"({"a":2,"b":1})");
  const auto profile = as<inbound::ProfileSet>(read_inbound_frame(R"({"type":"profile_set","id":"s1"})"));
  EXPECT_TRUE(profile.stack.is_null());
  EXPECT_FALSE(profile.updated_at);
  const auto save = as<inbound::NotesSave>(read_inbound_frame(R"({"type":"notes_save","id":"n","body":"b","author":null})"));
  EXPECT_EQ(*save.body, "b");
  EXPECT_FALSE(save.author);
  EXPECT_FALSE(save.node_id);
  const auto analyze = as<inbound::TemplateAnalyze>(read_inbound_frame(R"({"type":"template_analyze","id":"x","spec":{"slug":"s"}})"));
  EXPECT_EQ(analyze.spec.at("slug"), "s");
  const auto action = as<inbound::ActionRequest>(read_inbound_frame(R"(["action_request","a1","deploy"])"));
  EXPECT_EQ(action.id, "a1");
  EXPECT_EQ(action.name, "deploy");
  EXPECT_EQ(as<inbound::ActionRequest>(read_inbound_frame(R"(["action_request","a1"])")).name, "");
}

struct RefusedCase {
  std::string text;
  std::string expected;
  friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.text; }
};

class RefusedFrames : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedFrames, GiveTheReaderText) {
  auto frame = read_inbound_frame(GetParam().text);
  ASSERT_FALSE(frame);
  EXPECT_EQ(frame.error().message(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedFrames,
    ::testing::Values(
        // Found while the tag is split off: with position.
        RefusedCase{R"({"id":"x"})", "missing field `type` at line 1 column 10"},
        RefusedCase{R"({"type":7,"id":"x"})", "invalid type: integer `7`, expected variant identifier at line 1 column 9"},
        RefusedCase{R"({"type":"ready","type":"ready"})", "duplicate field `type` at line 1 column 23"},
        RefusedCase{R"([])", "missing field `type` at line 1 column 2"},
        RefusedCase{R"("ready")", "invalid type: string \"ready\", expected internally tagged enum InboundFrame at line 1 column 7"},
        RefusedCase{R"({"type":"ready")", "EOF while parsing an object at line 1 column 15"},
        RefusedCase{R"({"type":"ready"} x)", "trailing characters at line 1 column 18"},
        RefusedCase{"", "EOF while parsing a value at line 1 column 0"},
        // Found while the variant's fields are read: no position.
        RefusedCase{R"({"type":"graph_request"})", "missing field `id`"},
        RefusedCase{R"({"type":"graph_request","id":"a","id":"b"})", "duplicate field `id`"},
        RefusedCase{R"({"type":"graph_request","id":5})", "invalid type: integer `5`, expected a string"},
        RefusedCase{R"({"type":"task_request","id":"t1","max_steps":-1})", "invalid value: integer `-1`, expected usize"},
        RefusedCase{R"({"type":"task_request","id":"t1","max_steps":1.5})", "invalid type: floating point `1.5`, expected usize"},
        RefusedCase{R"({"type":"plan_execute","id":"p1","steps":{}})", "invalid type: map, expected a sequence"},
        RefusedCase{R"({"type":"plan_execute","id":"p1","steps":null})", "invalid type: null, expected a sequence"},
        RefusedCase{R"(["notes_get"])", "invalid length 0, expected struct variant InboundFrame::NotesGet with 2 elements"},
        RefusedCase{R"(["graph_request"])", "invalid length 0, expected struct variant InboundFrame::GraphRequest with 1 element"},
        RefusedCase{R"(["graph_request","g","extra"])", "invalid length 2, expected fewer elements in array"}));

TEST(InboundFrame, NestingLimitCountsTheFramesOwnBrace) {
  auto nested = [](int depth) {
    return R"({"type":"template_analyze","id":"x","spec":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  EXPECT_TRUE(read_inbound_frame(nested(126)));
  auto deep = read_inbound_frame(nested(127));
  ASSERT_FALSE(deep);
  EXPECT_TRUE(deep.error().message().starts_with("recursion limit exceeded")) << deep.error().message();
}

TEST(OutboundFrame, WrittenCompactWithTheTagFirst) {
  EXPECT_EQ(outbound_frame_text(outbound::TaskEvent{"t1", "step", nlohmann::json::parse(R"({"tool":"code_search","ok":true})")}),
            R"({"type":"task_event","id":"t1","kind":"step","data":{"ok":true,"tool":"code_search"}})");
  EXPECT_EQ(outbound_frame_text(outbound::Hello{"fp", "key"}), R"({"type":"hello","device_fp":"fp","project_key":"key"})");
  EXPECT_EQ(outbound_frame_text(outbound::ActionEvent{"a", "done", nlohmann::json::parse(R"({"code":0,"timed_out":false})")}),
            R"({"type":"action_event","id":"a","kind":"done","data":{"code":0,"timed_out":false}})");
  EXPECT_EQ(outbound_frame_text(outbound::ActionsResponse{"l", {}}), R"({"type":"actions_response","id":"l","actions":[]})");
  EXPECT_EQ(outbound_frame_text(outbound::PlanEvent{"p", "step", nullptr}), R"({"type":"plan_event","id":"p","kind":"step","data":null})");
}

}  // namespace
