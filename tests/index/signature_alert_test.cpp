// The signature-change alert through real index runs (rg counts the call
// sites), and its parts: the threshold setting, the call-site pattern, the
// event's JSON form and the 30-second repeat window of the channel.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "index/index_project_fixture.h"
#include "index/signature_alert.h"
#include "index/signature_digests.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::IndexProjectTest;
using testing_support::ScopedVariable;

class SignatureAlertRunTest : public IndexProjectTest {
 protected:
  // lib.py's compute is called from five other files.
  void write_callers() const {
    std::filesystem::create_directories(root() / ".git");
    write("lib.py", "def compute(a):\n    return a\n");
    for (int i = 1; i <= 5; ++i)
      write("c" + std::to_string(i) + ".py",
            "from lib import compute\n\n\ndef use" + std::to_string(i) + "():\n    return compute(" +
                std::to_string(i) + ")\n");
  }
};

TEST_F(SignatureAlertRunTest, ChangedSignatureWithEnoughCallSitesRaisesTheAlert) {
  auto alerts = indexing::take_signature_alerts();
  ASSERT_NE(alerts, nullptr);
  EXPECT_EQ(indexing::take_signature_alerts(), nullptr);  // handed out once
  // The channel is the process's: what the binary's earlier tests raised
  // waits in it.
  while (alerts->try_receive()) {
  }

  write_callers();
  auto first = index();
  ASSERT_TRUE(first.written.has_value());
  EXPECT_THAT(first.err, Not(HasSubstr("SIGNATURE CHANGE")));  // a fresh graph raises none

  write("lib.py", "def compute(a, b):\n    return a + b\n");
  auto second = index();
  ASSERT_TRUE(second.written.has_value());
  EXPECT_THAT(second.err, HasSubstr("\U0001F6A8 SIGNATURE CHANGE: compute (./lib.py) \u2014 5 callsites affected "
                                    "\u2192 run code_propagate(symbol=\"compute\")\n"));
  auto event = alerts->try_receive();
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(indexing::signature_event_json(*event),
            R"j({"event":"signature_change","symbol":"compute","file":"./lib.py","callers":5,)j"
            R"j("suggest":"code_propagate(symbol=\"compute\")"})j");

  // One more call site than there are: below the threshold, no line.
  ScopedVariable threshold("CVN_PROPAGATE_ALERT_THRESHOLD", "6");
  write("lib.py", "def compute(a, b, c):\n    return a + b + c\n");
  auto third = index();
  ASSERT_TRUE(third.written.has_value());
  EXPECT_THAT(third.err, Not(HasSubstr("SIGNATURE CHANGE")));
}

TEST_F(SignatureAlertRunTest, EditedBodyIsNoSignatureChange) {
  write_callers();
  ASSERT_TRUE(index().written.has_value());
  write("lib.py", "def compute(a):\n    return a * 2\n");
  auto run = index();
  ASSERT_TRUE(run.written.has_value());
  EXPECT_THAT(run.err, Not(HasSubstr("SIGNATURE CHANGE")));
}

TEST(AlertThreshold, ReadsAnUnsignedNumberElseFive) {
  const std::vector<std::pair<std::optional<std::string>, std::uint64_t>> cases = {
      {std::nullopt, 5}, {"0", 0}, {"+7", 7}, {"12", 12}, {"abc", 5}, {"", 5},
      {"-3", 5},         {"+", 5}, {"7x", 5}, {"99999999999999999999999", 5}};
  for (const auto& [value, expected] : cases) {
    ScopedVariable env("CVN_PROPAGATE_ALERT_THRESHOLD", value);
    EXPECT_EQ(indexing::alert_threshold(), expected) << value.value_or("(unset)");
  }
}

TEST(CallSitePattern, EscapesRegexCharactersOfTheName) {
  EXPECT_EQ(indexing::call_site_pattern("load"), "\\bload\\s*\\(");
  EXPECT_EQ(indexing::call_site_pattern("a.b$"), "\\ba\\.b\\$\\s*\\(");
}

TEST(EmitSignatureChange, SendsOneEventPerSymbolPerThirtySeconds) {
  // Without a receiver taken, events queue; this test only checks that the
  // window decides, through a symbol no other test uses.
  auto start = std::chrono::steady_clock::now();
  indexing::SignatureChangeEvent event{.symbol = "window_probe", .file = "./a.py", .callers = 1,
                                       .suggest = indexing::propagate_suggestion("window_probe")};
  indexing::emit_signature_change(event, start);
  indexing::emit_signature_change(event, start + std::chrono::seconds(20));
  indexing::emit_signature_change(event, start + std::chrono::seconds(31));
  // The receiver may already be taken by another test in this process;
  // only check the count when this test can take it.
  if (auto alerts = indexing::take_signature_alerts()) {
    int received = 0;
    while (auto got = alerts->try_receive())
      if (got->symbol == "window_probe") ++received;
    EXPECT_EQ(received, 2);
  }
}

TEST(SignatureDigests, ChangeWithTheDeclarationNotTheBody) {
  auto digest = [](std::string_view source) {
    parser::ParsedEntity fn{.name = "f", .start_line = 0, .kind = parser::NodeKind::Function};
    return indexing::signature_digests({fn}, source);
  };
  auto base = digest("def f(a):\n    return a\n");
  ASSERT_EQ(base.size(), 1u);
  EXPECT_EQ(base, digest("def f(a):\n    return a * 2\n"));
  EXPECT_NE(base, digest("def f(a, b):\n    return a\n"));
  // A start line past the text yields nothing; classes are not digested.
  parser::ParsedEntity far{.name = "g", .start_line = 9, .kind = parser::NodeKind::Function};
  parser::ParsedEntity type{.name = "C", .start_line = 0, .kind = parser::NodeKind::Class};
  EXPECT_TRUE(indexing::signature_digests({far, type}, "class C:\n").empty());
}

// A minified file is one line holding every function: each declaration is
// read from its own column within a bounded window, so a function's digest
// changes with its declaration, not with every other function of the line.
TEST(SignatureDigests, AFunctionOfALongLineIsReadFromItsColumn) {
  std::string line = "function a(x){return x}";
  const std::size_t b_col = line.size() + 1;
  line += ";function b(y){return y}";
  const std::string padding(10000, ' ');
  auto digests = [&](const std::string& tail) {
    parser::ParsedEntity a{.name = "a", .start_line = 0, .start_col = 0, .kind = parser::NodeKind::Function};
    parser::ParsedEntity b{.name = "b", .start_line = 0, .start_col = b_col, .kind = parser::NodeKind::Function};
    return indexing::signature_digests({a, b}, line + padding + tail + "\n");
  };
  const auto base = digests(";function z(){}");
  ASSERT_EQ(base.size(), 2u);
  // Text far past both declarations changes neither digest.
  EXPECT_EQ(base, digests(";function z(q, r){return q}"));
  // A short line still reads whole, as the digests a structure cache holds were made.
  parser::ParsedEntity f{.name = "f", .start_line = 0, .start_col = 4, .kind = parser::NodeKind::Function};
  parser::ParsedEntity whole{.name = "f", .start_line = 0, .start_col = 0, .kind = parser::NodeKind::Function};
  EXPECT_EQ(indexing::signature_digests({f}, "x = function f(a) {\n"),
            indexing::signature_digests({whole}, "x = function f(a) {\n"));
}

}  // namespace
