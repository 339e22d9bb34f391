// A block whose head one build's conditional chooses, read as that build
// reads it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "parse/block_head_directives.h"
#include "parse_test_support.h"

namespace {

TEST(BlockHeadDirectives, BlanksTheDirectivesAroundAHeadAndNothingElse) {
  struct Case {
    const char* what;
    std::string source;
    std::optional<std::string> read;
  };
  const std::vector<Case> cases{
      {"an `if` head an `#ifdef` chooses, nested in another conditional",
       "#ifdef WITH_TLS\n#ifdef WITH_WEBSOCKETS\n\tif(!c->wsi)\n#endif\n\t{\n\t\tfree(c);\n\t}\n#endif\n",
       "#ifdef WITH_TLS\n                      \n\tif(!c->wsi)\n      \n\t{\n\t\tfree(c);\n\t}\n#endif\n"},
      {"a `}else` before the `#endif`, blank lines and CRLF",
       "# if defined(WS)\r\n\tif(c->wsi){\r\n\t\tws(c);\r\n\t}else\r\n\r\n#  endif\r\n\r\n\t{\r\n\t\tclose(c);\r\n\t}\r\n",
       "                \r\n\tif(c->wsi){\r\n\t\tws(c);\r\n\t}else\r\n\r\n        \r\n\r\n\t{\r\n\t\tclose(c);\r\n\t}\r\n"},
      {"whole statements, a declaration and a list item are no heads",
       "#ifdef A\n\tint x;\n#endif\n\t{\n\t}\n#if B\n\tcall(a,\n#endif\n\t{\n#ifdef C\n\t}\n#endif\n{\n", std::nullopt},
      {"an `#else`, a continued condition, a head the block does not follow, a comment after it",
       "#ifdef A\n\tif(a)\n#else\n\tif(b)\n#endif\n\t{\n\t}\n#if X && \\\n  Y\n\tif(a)\n#endif\n\t{\n"
       "#ifdef A\n\tif(a)\n#endif\n\tgo();\n#ifdef A\n\tif(a) // only with A\n#endif\n\t{\n",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<std::string> read = parser::blank_block_head_directives(c.source);
    EXPECT_EQ(read, c.read);
    if (read) EXPECT_EQ(read->size(), c.source.size());
  }
}

// The function such a block lies in keeps its calls.
TEST(BlockHeadDirectives, TheFunctionAroundSuchABlockKeepsItsCalls) {
  auto file = parse_testing::parse_ok("./lib/net.c",
                                      "int net_close(struct conn *c)\n{\n\tint rc = 0;\n#ifdef WITH_WEBSOCKETS\n"
                                      "\tif(c->wsi)\n\t{\n\t\tws_writable(c->wsi);\n\t}else\n#endif\n\t{\n"
                                      "\t\trc = sock_close(c->sock);\n\t}\n\treturn rc;\n}\n");
  EXPECT_EQ(parse_testing::call_rows(file),
            (std::vector<std::string>{"net_close -> ws_writable @7", "net_close -> sock_close @11"}));
}

}  // namespace
