// Comments a C directive goes on after, blanked for the grammar, and the
// definitions beside such a directive that the grammar then reads.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <optional>
#include <string>
#include <vector>

#include "parse/directive_comments.h"
#include "parse_test_support.h"

namespace {

TEST(DirectiveComments, BlanksOnlyCommentsTheDirectiveGoesOnAfter) {
  struct Case {
    const char* what;
    std::string source;
    std::optional<std::string> read;
  };
  const std::vector<Case> cases{
      {"before a continuation, CRLF too",
       "#define L \\\n\tpf(A)\t/* a */\t\\\n\tpf(B) /* b */ \\\r\n\tpf(C)\n",
       "#define L \\\n\tpf(A)\t       \t\\\n\tpf(B)         \\\r\n\tpf(C)\n"},
      {"text after it on the line", "#define X a /* note */ b\n", "#define X a            b\n"},
      {"a comment that ends its directive, one over lines, one outside any directive, one in a string",
       "#define X 1 /* one */\n#define Y 2 /* two\n  lines */ \\\n 3\nint a; /* x */ int b;\n"
       "#define S \"/* s */\" t\n// #define Z 1 /* c */ 2\n/*\n#define W /* w */ 1\n*/\n",
       std::nullopt},
      {"a directive that ends before the comment's line", "#define X 1\n\tf(); /* c */ g();\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<std::string> read = parser::blank_comments_inside_directives(c.source);
    EXPECT_EQ(read, c.read);
    if (read) EXPECT_EQ(read->size(), c.source.size());
  }
}

// net/core/pktgen.c: a flag list whose continued lines carry comments was
// cut at the first one; its lines were read as code, inventing a function
// `pf` and losing the enum the list fills.
TEST(DirectiveComments, AListMacroWithCommentsLeavesTheEnumItFills) {
  auto file = parse_testing::parse_ok("./net/core/pktgen.c", R"(#define PKT_FLAGS				\
	pf(IPV6)		/* Interface in IPV6 Mode */		\
	pf(IPSRC_RND)		/* IP-Src Random  */			\
	pf(IPDST_RND)		/* IP-Dst Random  */			\
	pf(TXSIZE_RND)		/* Transmit size is random */		\
	pf(NODE)		/* Node memory alloc*/			\

#define pf(flag)		flag##_SHIFT,
enum pkt_flags {
	PKT_FLAGS
};
#undef pf

static int pgctrl_show(struct seq_file *seq, void *v)
{
	seq_puts(seq, VERSION);
	return 0;
}
)");
  EXPECT_THAT(parse_testing::entity_rows(file),
              ::testing::ElementsAre("FILE ./net/core/pktgen.c - 0", "ENUM pkt_flags - 8", "FUNCTION pgctrl_show - 13"));
}

}  // namespace
