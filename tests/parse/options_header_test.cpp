// A C project's options header: which switches it sets on and off, and
// which headers are none.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "parse/options_header.h"

namespace {

// `count` switches written commented out, as an options header lists
// those off by default.
std::string commented(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "//#define LIB_FEATURE_" + std::to_string(i) + "\n";
  return text;
}

TEST(OptionsHeader, ReadsTheSwitchesAHeaderSetsWhereverItIsRead) {
  const std::string text = "#ifndef LIB_CONFIG_H\n#define LIB_CONFIG_H\n/* #define LIB_IN_A_COMMENT */\n"
                           "#define LIB_AES_C\n#define LIB_ONE 1\n#define LIB_SIZE 16384\n"
                           "   //  #  define LIB_PLATFORM_MEMORY\n//#define LIB_AES_C\n//#define lib_lower\n"
                           "#if defined(_MSC_VER)\n#define LIB_WINDOWS_ONLY\n#endif\n#define LIB_DROPPED\n#undef LIB_DROPPED\n" +
                           commented(20) + "#endif\n";
  const std::optional<parser::OptionsHeader> header = parser::read_options_header(text);
  ASSERT_TRUE(header);
  struct Case {
    const char* name;
    bool on, off;
  };
  for (const Case& c : std::vector<Case>{
           {"LIB_AES_C", true, false},             // defined wins over its commented line
           {"LIB_ONE", true, false},               // `1` is on
           {"LIB_SIZE", false, false},             // a value is no switch
           {"LIB_PLATFORM_MEMORY", false, true},   // spaces around the `#`
           {"LIB_FEATURE_19", false, true},
           {"lib_lower", false, false},            // no switch's name
           {"LIB_IN_A_COMMENT", false, false},     // inside a block comment
           {"LIB_WINDOWS_ONLY", false, false},     // under a conditional
           {"LIB_DROPPED", false, false},          // undefined again
           {"LIB_CONFIG_H", false, false}}) {      // the include guard
    SCOPED_TRACE(c.name);
    EXPECT_EQ(header->on.contains(c.name), c.on);
    EXPECT_EQ(header->off.contains(c.name), c.off);
  }
}

TEST(OptionsHeader, AHeaderOfFewCommentedDefinesIsNone) {
  EXPECT_FALSE(parser::read_options_header("#define LIB_AES_C\n" + commented(19)));
  EXPECT_TRUE(parser::read_options_header("#define LIB_AES_C\n" + commented(20)));
  EXPECT_FALSE(parser::read_options_header(""));
  for (const char* name : {"config.h", "mbedtls_config.h", "imconfig.h", "FreeRTOSConfig.h"})
    EXPECT_TRUE(parser::may_be_options_header(name)) << name;
  for (const char* name : {"config.c", "configure.h", "conf.h", "h"}) EXPECT_FALSE(parser::may_be_options_header(name)) << name;
}

TEST(OptionsHeader, FindsTheSwitchesAnotherFileSets) {
  const std::unordered_set<std::string> names{"LIB_AES_C", "LIB_ENTROPY_LEN", "LIB_TEST"};
  EXPECT_EQ(parser::switches_set_in("#if !defined(LIB_ENTROPY_LEN)\n#  define LIB_ENTROPY_LEN 48\n#endif\n"
                                    "#undef LIB_TEST\n// #define LIB_AES_C\n#if defined(LIB_AES_C)\n#endif\n",
                                    names),
            (std::unordered_set<std::string>{"LIB_ENTROPY_LEN", "LIB_TEST"}));
  EXPECT_TRUE(parser::switches_set_in("int f(void) { return 0; }\n", names).empty());
}

}  // namespace
