// The language a listing names for a ".h" header, over the built `cvn mcp`:
// the one the index parsed it in, C++ for a header that holds a class in a
// namespace, C for a plain C header, on the first server and on one started
// again over the saved cache.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "support/mcp_calls.h"
#include "support/pipe_peer.h"
#include "support/temp_dir.h"

namespace {

TEST(HeaderLanguageListing, NamesTheLanguageTheHeaderWasParsedIn) {
  testing_support::TempDir dir;
  const auto root = dir.path() / "p";
  dir.write("p/src/widget.h",
            "#pragma once\nnamespace app {\nclass Widget {\n public:\n  int size() const;\n};\n}  // namespace app\n");
  dir.write("p/src/plain.h", "#ifndef PLAIN_H\n#define PLAIN_H\nint add(int a, int b);\n#endif\n");
  dir.write("p/src/widget.cpp", "#include \"widget.h\"\nint app::Widget::size() const { return 1; }\n");
  const std::map<std::string, std::string> env = mcp_testing::private_child_env(dir.path());
  for (int start = 0; start < 2; ++start) {
    mcp_testing::McpChild child(root, env);
    mcp_testing::open_session(child);
    const std::string listing =
        mcp_testing::call_until_found(child, 2, "code_files", "{}", "src/widget.h [Cpp]", std::chrono::seconds(60));
    EXPECT_NE(listing.find("src/widget.h [Cpp]"), std::string::npos) << "start " << start << ":\n" << listing;
    EXPECT_NE(listing.find("src/plain.h [C]"), std::string::npos) << "start " << start << ":\n" << listing;
    EXPECT_NE(listing.find("src/widget.cpp [Cpp]"), std::string::npos) << "start " << start << ":\n" << listing;
    // The language filter reads the same names.
    const std::string only_cpp = mcp_testing::call_text(child, 3, "code_files", R"({"language": "cpp"})");
    EXPECT_NE(only_cpp.find("src/widget.h [Cpp]"), std::string::npos) << only_cpp;
    EXPECT_EQ(only_cpp.find("plain.h"), std::string::npos) << only_cpp;
    child.close_stdin();
    EXPECT_TRUE(child.wait_exit().has_value());
  }
}

}  // namespace
