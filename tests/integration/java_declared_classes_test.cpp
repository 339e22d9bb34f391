// Java objects whose class the declaration says in more words than its
// simple name, served by the real cvn: a type written with its package
// (`com.x.Store written;`) is that package's class, never the caller's own
// package's class of the name; a class's constant (`Escapes.ESCAPE`) is an
// object of the class the holder declares it with, an object of the
// holder itself only where it names no other.
#include <algorithm>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "support/mcp_calls.h"
#include "support/pipe_peer.h"
#include "support/temp_dir.h"

namespace {

constexpr const char* kStore = "public class Store {\n    public void load() {\n    }\n}\n";  // load: 4

TEST(JavaDeclaredClasses, PackagesWrittenOutAndConstantsDeclaredWithAnotherClass) {
  testing_support::TempDir dir;
  dir.write("p/src/com/x/Store.java", std::string("package com.x;\n\n") + kStore);
  dir.write("p/src/org/y/Store.java", std::string("package org.y;\n\n") + kStore);
  dir.write("p/src/org/y/Translator.java",
            "package org.y;\n\npublic abstract class Translator {\n    public String translate(String s) {\n"
            "        return s;\n    }\n}\n");  // translate: 4
  // The holder has methods of the names called on its constants: the
  // name alone, or the constant taken for the holder's own object, reached
  // them.
  dir.write("p/src/org/y/Escapes.java",
            "package org.y;\n\npublic class Escapes {\n"
            "    public static final Translator ESCAPE = new Translator() {};\n"
            "    public static final java.util.regex.Pattern SPACE = java.util.regex.Pattern.compile(\" \");\n\n"
            "    public String translate(String s) {\n        return s;\n    }\n"  // translate: 7
            "    public Object matcher(String s) {\n        return s;\n    }\n}\n");
  dir.write("p/src/org/y/Mode.java",
            "package org.y;\n\npublic enum Mode {\n    ON, OFF;\n\n    public boolean enabled() {\n"
            "        return this == ON;\n    }\n}\n");  // enabled: 6
  dir.write("p/src/org/y/User.java",
            "package org.y;\n\npublic class User {\n    private com.x.Store written;\n\n"
            "    void throughField() {\n        written.load();\n    }\n\n"
            "    void throughLocal() {\n        com.x.Store local = new com.x.Store();\n        local.load();\n    }\n\n"
            "    void constantOfThePackage() {\n        Escapes.ESCAPE.translate(\"a\");\n        Mode.ON.enabled();\n    }\n}\n");
  dir.write("p/src/q/Use.java",
            "package q;\n\nimport org.y.Escapes;\n\npublic class Use {\n"
            "    void imported() {\n        Escapes.ESCAPE.translate(\"a\");\n    }\n\n"
            "    void writtenOut() {\n        org.y.Escapes.ESCAPE.translate(\"b\");\n    }\n\n"
            "    void platformConstant() {\n        Escapes.SPACE.matcher(\"c\");\n    }\n}\n");
  const std::map<std::string, std::string> env = mcp_testing::private_child_env(dir.path());
  mcp_testing::McpChild child(dir.path() / "p", env);
  mcp_testing::open_session(child);

  struct Case {
    const char* caller;
    const char* expected;  // "" for no callee of the project
    const char* never;
  };
  const Case cases[] = {
      {"throughField", "load (./src/com/x/Store.java:4 ", "org/y/Store.java"},
      {"throughLocal", "load (./src/com/x/Store.java:4 ", "org/y/Store.java"},
      {"constantOfThePackage", "translate (./src/org/y/Translator.java:4 ", "Escapes.java"},
      {"imported", "translate (./src/org/y/Translator.java:4 ", "Escapes.java"},
      {"writtenOut", "translate (./src/org/y/Translator.java:4 ", "Escapes.java"},
      {"platformConstant", "", "Escapes.java"},
  };
  int id = 2;
  const std::string first = mcp_testing::call_until_found(child, id++, "code_callees", R"({"name": "imported"})",
                                                          "translate (", std::chrono::seconds(60));
  for (const Case& c : cases) {
    const std::string arguments = std::string(R"({"name": ")") + c.caller + "\"}";
    const std::string callees = mcp_testing::call_text(child, id++, "code_callees", arguments);
    if (*c.expected) EXPECT_NE(callees.find(c.expected), std::string::npos) << c.caller << ": " << callees;
    EXPECT_EQ(callees.find(c.never), std::string::npos) << c.caller << ": " << callees;
  }
  // (The class made with its package written out is that package's too.)
  const std::string made = mcp_testing::call_text(child, id++, "code_callees", R"({"name": "throughLocal"})");
  EXPECT_NE(made.find("Store (./src/com/x/Store.java:3 "), std::string::npos) << made;
  // An enum's constant is still the enum's own object.
  const std::string mode = mcp_testing::call_text(child, id++, "code_callees", R"({"name": "constantOfThePackage"})");
  EXPECT_NE(mode.find("enabled (./src/org/y/Mode.java:6 "), std::string::npos) << mode;
  child.close_stdin();
  EXPECT_TRUE(child.wait_exit().has_value());
}

// Two packages, `lang.enum` and `lang.enums`, each with an `Enum` in the
// main source root and a `ColorEnum extends Enum` with its test in the
// test root (commons-lang 2's old and new packages): the base named alone
// is the heir's own package's, and so is the method its constant runs.
TEST(JavaDeclaredClasses, ABaseNamedAloneIsTheHeirsOwnPackagesAcrossSourceRoots) {
  testing_support::TempDir dir;
  for (const std::string package : {"enum", "enums"}) {
    const std::string head = "package org.l." + package + ";\n\n";
    dir.write("p/src/main/java/org/l/" + package + "/Enum.java",
              head + "public abstract class Enum {\n    public String getName() {\n        return null;\n    }\n}\n");
    dir.write("p/src/test/java/org/l/" + package + "/ColorEnum.java",
              head + "public final class ColorEnum extends Enum {\n"
                     "    public static final ColorEnum RED = new ColorEnum();\n}\n");
    dir.write("p/src/test/java/org/l/" + package + "/EnumTest.java",
              head + "public class EnumTest {\n    public void test_" + package +
                  "() {\n        ColorEnum.RED.getName();\n    }\n}\n");
  }
  const std::map<std::string, std::string> env = mcp_testing::private_child_env(dir.path());
  mcp_testing::McpChild child(dir.path() / "p", env);
  mcp_testing::open_session(child);
  const std::string both = mcp_testing::call_until_found(child, 2, "code_callees", R"({"name": "test_enum"})",
                                                         "getName (", std::chrono::seconds(60));
  EXPECT_NE(both.find("getName (./src/main/java/org/l/enum/Enum.java:4 "), std::string::npos) << both;
  const std::string newer = mcp_testing::call_text(child, 3, "code_callees", R"({"name": "test_enums"})");
  EXPECT_NE(newer.find("getName (./src/main/java/org/l/enums/Enum.java:4 "), std::string::npos) << newer;
  // (The graph's base edges say so too: the first `Enum` read was the
  // base of both.)
  const std::string bases = mcp_testing::call_text(
      child, 4, "code_query",
      R"({"query": "?[hf, bf] := *code_edge{source: h, target: b, relation: 'EXTENDS'}, *code_node{id: h, file_path: hf}, *code_node{id: b, file_path: bf}"})");
  const nlohmann::json rows = nlohmann::json::parse(bases)["rows"];
  EXPECT_NE(std::ranges::find(rows, nlohmann::json::array({"./src/test/java/org/l/enums/ColorEnum.java",
                                                            "./src/main/java/org/l/enums/Enum.java"})),
            rows.end())
      << bases;
  EXPECT_EQ(std::ranges::find(rows, nlohmann::json::array({"./src/test/java/org/l/enums/ColorEnum.java",
                                                            "./src/main/java/org/l/enum/Enum.java"})),
            rows.end())
      << bases;
  child.close_stdin();
  EXPECT_TRUE(child.wait_exit().has_value());
}

// A parameter declared with another file's member class by its path
// (`Parser.Feature f`) in a file that has a class of the same simple name
// (jackson-core's JsonFactory, with its own `Feature` beside
// `JsonParser.Feature`): the path's class, never the file's own.
TEST(JavaDeclaredClasses, AMemberClassByItsPathBeforeTheFilesOwnOfTheName) {
  testing_support::TempDir dir;
  const auto feature_holder = [](const std::string& holder, const std::string& mask) {
    return "package c;\n\npublic abstract class " + holder + " {\n    public enum Feature {\n        ONE;\n\n"
           "        public int getMask() {\n            return " + mask + ";\n        }\n    }\n}\n";  // getMask: 7
  };
  dir.write("p/src/c/Parser.java", feature_holder("Parser", "1"));
  dir.write("p/src/c/Generator.java", feature_holder("Generator", "2"));
  dir.write("p/src/c/Factory.java",
            "package c;\n\npublic class Factory {\n    int flags;\n\n    public enum Feature {\n        THREE;\n\n"
            "        public int getMask() {\n            return 3;\n        }\n    }\n\n"
            "    public Factory enable(Parser.Feature f) {\n        flags |= f.getMask();\n        return this;\n    }\n\n"
            "    public Factory enableGenerator(Generator.Feature f) {\n        flags |= f.getMask();\n        return this;\n    }\n\n"
            "    public Factory enableOwn(Feature f) {\n        flags |= f.getMask();\n        return this;\n    }\n\n"
            // (A loop's variable of the path in the constructor says
            // nothing of another method's loop variable of the name,
            // declared with the file's own class: maven-resolver's
            // ChecksumCalculator.)
            "    Factory(java.util.List<Parser.Feature> given) {\n        for (Parser.Feature f : given) {\n"
            "            flags |= f.getMask();\n        }\n    }\n\n"
            "    void ownLoop(java.util.List<Feature> kept) {\n        for (Feature f : kept) {\n"
            "            flags |= f.getMask();\n        }\n    }\n}\n");
  const std::map<std::string, std::string> env = mcp_testing::private_child_env(dir.path());
  mcp_testing::McpChild child(dir.path() / "p", env);
  mcp_testing::open_session(child);
  const std::string parser = mcp_testing::call_until_found(child, 2, "code_callees", R"({"name": "enable"})",
                                                           "getMask (", std::chrono::seconds(60));
  EXPECT_NE(parser.find("getMask (./src/c/Parser.java:7 "), std::string::npos) << parser;
  const std::string generator = mcp_testing::call_text(child, 3, "code_callees", R"({"name": "enableGenerator"})");
  EXPECT_NE(generator.find("getMask (./src/c/Generator.java:7 "), std::string::npos) << generator;
  const std::string own = mcp_testing::call_text(child, 4, "code_callees", R"({"name": "enableOwn"})");
  EXPECT_NE(own.find("getMask (./src/c/Factory.java:9 "), std::string::npos) << own;
  const std::string loop = mcp_testing::call_text(child, 5, "code_callees", R"({"name": "ownLoop"})");
  EXPECT_NE(loop.find("getMask (./src/c/Factory.java:9 "), std::string::npos) << loop;
  EXPECT_EQ(loop.find("Parser.java"), std::string::npos) << loop;
  child.close_stdin();
  EXPECT_TRUE(child.wait_exit().has_value());
}

}  // namespace
