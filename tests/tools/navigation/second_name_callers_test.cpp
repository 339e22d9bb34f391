// code_callers of a second name (`decodestring = decode`, a class body's
// `shutdown = close`): its calls are linked to what it stands for, so the
// answer says so and lists that definition's callers instead of none.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "store/datalog_store.h"
#include "tools/navigation/callers.h"
#include "tools/navigation/nav_fixture.h"

namespace {

using nlohmann::json;

const nav_testing::ProjectFiles& second_names() {
  static const nav_testing::ProjectFiles project = {
      {"pkg/__init__.py", ""},
      {"pkg/codec.py",
       "def decode(s):\n    return s\n\ndecodestring = decode\n\n\nclass Server:\n    def close(self):\n"
       "        pass\n\n    shutdown = close\n"},
      {"pkg/use.py",
       "from pkg.codec import decodestring, Server\n\n\ndef run(s: Server):\n    decodestring('a')\n"
       "    s.shutdown()\n"},
  };
  return project;
}

TEST(SecondNameCallers, ListTheCallersOfWhatTheNameStandsFor) {
  struct Case {
    json arguments;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{{"name", "decodestring"}},
       "'decodestring' is a second name of 'decode' (./pkg/codec.py): its calls are linked to 'decode'.\n"
       "Functions that call 'decode':\n- run (./pkg/use.py:4 → calls at :5)"},
      {{{"name", "shutdown"}, {"file", "pkg/codec.py"}},
       "'shutdown' is a second name of 'close' (./pkg/codec.py): its calls are linked to 'close'.\n"
       "Functions that call 'close':\n- run (./pkg/use.py:4 → calls at :6)"},
      // The definition itself answers as before.
      {{{"name", "decode"}}, "Functions that call 'decode':\n- run (./pkg/use.py:4 → calls at :5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.dump());
    nav_testing::NavFixture fixture(second_names());
    // (The index run links the calls once the files are stored.)
    ASSERT_TRUE(fixture.backend().embedded_store()->resolve_calls());
    auto answer = handlers_core::handle_code_callers(fixture.state(), c.arguments);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_TRUE(answer->starts_with(c.expected)) << *answer;
  }
}

}  // namespace
