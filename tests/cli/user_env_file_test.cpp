// The user environment file ~/.cvn/env: the line rules against the pure
// parser, and loading it into the environment of this process.
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/user_env_file.h"
#include "support/temp_dir.h"

namespace {

using main::EnvAssignment;
using main::parse_user_env_text;
using Assignments = std::vector<EnvAssignment>;

TEST(UserEnvFile, LineRules) {
  // text is a view, which is fine here because each one refers to a string literal that lives for
  // the whole run.
  struct Case {
    std::string_view text;
    Assignments expected;
  };
  // Outer quotes are stripped from the ends one by one whatever their kind, so "'x'"' loses all of
  // them and leaves x. The NUL row passes its length of 9 explicitly, since a view built from the
  // bare literal would end at the NUL and never reach B=2. Bad UTF-8 differs from other bad lines:
  // it empties the whole result, even the good line before it.
  const Case cases[] = {
      {"export CV_A=\"quoted\"\n", {{"CV_A", "quoted"}}},
      {"A=\"'both'\"", {{"A", "both"}}},                           // no pairing needed
      {"A=\"'x'\"'", {{"A", "x"}}},
      {"A=it's \"in\" here", {{"A", "it's \"in\" here"}}},          // inner quotes stay
      {"A=", {{"A", ""}}},
      {"A=\"\"", {{"A", ""}}},
      {"=value\n = x", {}},                                         // no name
      {"  NAME   =   spaced value  ", {{"NAME", "spaced value"}}},
      {"A=\"  inside  \"", {{"A", "  inside  "}}},                  // quotes go after trimming
      {"A=value # not a comment", {{"A", "value # not a comment"}}},
      {"A=b=c==", {{"A", "b=c=="}}},
      {"A=1\nA=2", {{"A", "1"}, {"A", "2"}}},                       // loading keeps the first
      {"# A=1\n   # B=2\n\n\t\n", {}},
      {"exportA=1", {{"exportA", "1"}}},
      {"export  B=2", {{"B", "2"}}},
      {"export\n", {}},
      {"just words\nC=3", {{"C", "3"}}},                            // a bad line does not stop the rest
      {"A=1\r\nB=2\r\n", {{"A", "1"}, {"B", "2"}}},
      {"A=$HOME\\n", {{"A", "$HOME\\n"}}},                         // no expansion, no escapes
      {"A=ok\nB=\xff\xfe", {}},                                    // not UTF-8: nothing at all
      {std::string_view("A=x\0y\nB=2", 9), {{"B", "2"}}},           // NUL: the line is skipped
  };
  for (const Case& c : cases) EXPECT_EQ(parse_user_env_text(c.text), c.expected) << '"' << c.text << '"';
}

// Sets or unsets a variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // The old value has to be saved before set() runs.
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    // Copies the text, because the pointer from getenv may stop being valid once the variable
    // changes. old_ stays empty for an unset variable, which is distinct from one set to "".
    if (const char* old = ::getenv(name_.c_str())) old_ = old;
    set(value);
  }
  ~ScopedEnv() { set(old_); }

 private:
  // An empty optional means unset, and the constructor and destructor share this rule. The final 1
  // lets setenv replace an existing value.
  void set(const std::optional<std::string>& value) {
    if (value) ::setenv(name_.c_str(), value->c_str(), 1);
    else ::unsetenv(name_.c_str());
  }
  std::string name_;
  std::optional<std::string> old_;
};

// Keeps unset apart from empty, which the expectations below depend on.
std::optional<std::string> env(const char* name) {
  const char* value = ::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// Every variable the file names gets a guard before loading. The guards with nullopt ensure a
// clean start and also remove what loading sets, so nothing leaks into later tests. HOME is
// redirected in the same way, to a temporary directory.
TEST(UserEnvFile, LoadsIntoTheEnvironmentWithoutOverriding) {
  testing_support::TempDir home;
  home.write(".cvn/env",
             "export CVN_TEST_ENVFILE_NEW=\"from file\"\n"
             "CVN_TEST_ENVFILE_EMPTY_SHELL=file\n"
             "CVN_TEST_ENVFILE_SHELL=file\n"
             "CVN_TEST_ENVFILE_TWICE=first\n"
             "CVN_TEST_ENVFILE_TWICE=second\n"
             "CVN_TEST_ENVFILE_BLANK=\n");
  ScopedEnv home_var("HOME", home.path().string());
  ScopedEnv fresh("CVN_TEST_ENVFILE_NEW", std::nullopt);
  ScopedEnv empty_shell("CVN_TEST_ENVFILE_EMPTY_SHELL", "");
  ScopedEnv shell("CVN_TEST_ENVFILE_SHELL", "shell");
  ScopedEnv twice("CVN_TEST_ENVFILE_TWICE", std::nullopt);
  ScopedEnv blank("CVN_TEST_ENVFILE_BLANK", std::nullopt);

  main::load_user_env_file();
  EXPECT_EQ(env("CVN_TEST_ENVFILE_NEW"), "from file");
  EXPECT_EQ(env("CVN_TEST_ENVFILE_EMPTY_SHELL"), "") << "set by the shell, even empty: kept";
  EXPECT_EQ(env("CVN_TEST_ENVFILE_SHELL"), "shell");
  EXPECT_EQ(env("CVN_TEST_ENVFILE_TWICE"), "first");
  EXPECT_EQ(env("CVN_TEST_ENVFILE_BLANK"), "");
}

// The file is planted in the working directory, so that an unset, empty or relative HOME would
// find it if it were resolved from there. The last value is absolute but names a directory that is
// not expected to exist.
TEST(UserEnvFile, WithoutAUsableHomeNothingIsRead) {
  testing_support::TempDir cwd_project;
  cwd_project.write(".cvn/env", "CVN_TEST_ENVFILE_RELATIVE=1\n");
  ScopedEnv variable("CVN_TEST_ENVFILE_RELATIVE", std::nullopt);
  // The working directory belongs to the whole process, so it is remembered here and put back at
  // the end for the tests that follow.
  auto old_cwd = std::filesystem::current_path();
  std::filesystem::current_path(cwd_project.path());
  for (std::optional<std::string> home : {std::optional<std::string>(), std::optional<std::string>(""),
                                          std::optional<std::string>("."),
                                          std::optional<std::string>("/nonexistent-cvn-home")}) {
    // Lives for one round of the loop, so HOME is restored before the next value is tried.
    ScopedEnv home_var("HOME", home);
    main::load_user_env_file();
    EXPECT_EQ(env("CVN_TEST_ENVFILE_RELATIVE"), std::nullopt) << home.value_or("<unset>");
  }
  std::filesystem::current_path(old_cwd);
}

}  // namespace
