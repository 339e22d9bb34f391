// The Bash walker on a small deploy script: functions (nested ones too),
// every command as a call, and the files it sources by a plain word as
// imports.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "parse/bash_source_for_grammar.h"
#include "parse_test_support.h"

namespace {

using namespace parse_testing;
using ::testing::ElementsAre;

TEST(BashWalker, DeployScriptFunctionsAndCommands) {
  auto file = parse_ok("./scripts/deploy.sh", R"sh(#!/bin/bash
source ./env.sh
. ./lib.sh

deploy() {
  npm run build
  ./build.sh --prod | tee log.txt
  outer() { echo "$(date)"; }
}

function cleanup {
  rm -rf dist > /dev/null
}

VAR=$(git rev-parse HEAD)
deploy
)sh");
  EXPECT_EQ(file.language, parser::Language::Bash);
  EXPECT_THAT(entity_rows(file), ElementsAre("FILE ./scripts/deploy.sh - 0", "FUNCTION deploy - 4",
                                             "FUNCTION outer deploy 7", "FUNCTION cleanup - 10"));
  EXPECT_THAT(file.imports, ElementsAre("./env.sh", "./lib.sh"));
  EXPECT_THAT(call_rows(file),
              ElementsAre("./scripts/deploy.sh -> source @2", "./scripts/deploy.sh -> . @3", "deploy -> npm @6",
                          "deploy -> ./build.sh @7", "deploy -> tee @7", "outer -> echo @8", "outer -> date @8",
                          "cleanup -> rm @12", "./scripts/deploy.sh -> git @15", "./scripts/deploy.sh -> deploy @16"));
  for (const auto& call : file.calls) EXPECT_TRUE(call.arguments.empty()) << call.callee;
}

TEST(BashWalker, OnlyAFileNamedByAPlainWordIsSourcedAsAnImport) {
  // What an expansion or a quoted text names is known only when it runs.
  auto file = parse_ok("./run", "#!/bin/sh\n. \"$DIR/lib.sh\"\nsource $HOME/.profile\n. ~/x.sh\n. git-sh-setup\n"
                                "source\n");
  EXPECT_THAT(file.imports, ElementsAre("git-sh-setup"));
}

TEST(BashWalker, UnterminatedInputStillYieldsCommands) {
  auto file = parse_ok("x.bash", "setup() {\n  make all\n  if [ -f x ]; then\n    cp a b\n");
  // The unclosed function is an ERROR node, so no FUNCTION; its commands
  // are still calls.
  EXPECT_THAT(entity_rows(file), ElementsAre("FILE x.bash - 0"));
  EXPECT_THAT(call_rows(file), ElementsAre("x.bash -> make @2", "x.bash -> cp @4"));
}

TEST(BashWalker, APlainDollarOrAReadWriteRedirectionLosesNoFunctionAfterIt) {
  // xdg-utils' own code: the grammar reads neither `sed s/:$//` (a `$`
  // that starts no expansion) nor `<>`, and took every function after them
  // for part of the first.
  auto file = parse_ok("./xdg-open.sh", R"sh(open_in_terminal()
{
    if [ "$(get_key "$file" Terminal)" = true ] && ! ( : <>/dev/tty ) 2>/dev/null; then
        term_run="x-terminal-emulator -e"
    fi
}

first_field()
{
    command="`grep -E "^Exec=" "$1" | cut -d= -f 2-`"
    echo "$command" | sed s/:$//
}

usage()
{
    cat "$1"
}
)sh");
  EXPECT_THAT(entity_rows(file), ElementsAre("FILE ./xdg-open.sh - 0", "FUNCTION open_in_terminal - 0",
                                             "FUNCTION first_field - 7", "FUNCTION usage - 13"));
  EXPECT_THAT(call_rows(file), ElementsAre("open_in_terminal -> get_key @3", "open_in_terminal -> : @3",
                                           "first_field -> grep @10", "first_field -> cut @10",
                                           "first_field -> echo @11", "first_field -> sed @11", "usage -> cat @16"));
}

TEST(BashWalker, OnlyTextTheGrammarCannotReadIsRewritten) {
  EXPECT_EQ(parser::bash_source_for_grammar("echo $HOME ${x} $(date) $$ $? $- $'a' \"$/\" a$ b\n"),
            std::optional<std::string>("echo $HOME ${x} $(date) $$ $? $- $'a' \"_/\" a$ b\n"));
  EXPECT_EQ(parser::bash_source_for_grammar("sed s/:$// && a$|b && \\$/ && $$/\n"),
            std::optional<std::string>("sed s/:_// && a_|b && \\$/ && $$/\n"));
  EXPECT_EQ(parser::bash_source_for_grammar(": <>/dev/tty; cat <<EOF\nx\nEOF\n"),
            std::optional<std::string>(": < /dev/tty; cat <<EOF\nx\nEOF\n"));
  EXPECT_EQ(parser::bash_source_for_grammar("echo \"$HOME\" > out 2>&1\n"), std::nullopt);
  // An escape right after an expansion, but for a line's continuation and
  // a `'` that may close a quoted text.
  EXPECT_EQ(parser::bash_source_for_grammar("case $x in $M\\;*|*\\;$M|${M}\\a|\"$M\"\\b) ;; esac\n"),
            std::optional<std::string>("case $x in $M__*|*\\;$M|${M}__|\"$M\"__) ;; esac\n"));
  EXPECT_EQ(parser::bash_source_for_grammar("echo '$a\\' $b\\\n  c\n"), std::nullopt);
  // A test's escaped parentheses and comparisons lose their backslash; a
  // test's other text, a quoted one's, and a `[` that starts no command
  // are left.
  EXPECT_EQ(parser::bash_source_for_grammar("if [ \\( -n \"$a\" \\) -o \\\n  -n \"\\($b\" ]; then :; fi\n"
                                            "[ \"$a\" \\< \"$b\" ] && [ -n \"$a\" ]\n"),
            std::optional<std::string>("if [  ( -n \"$a\"  ) -o \\\n  -n \"\\($b\" ]; then :; fi\n"
                                       "[ \"$a\"  < \"$b\" ] && [ -n \"$a\" ]\n"));
  EXPECT_EQ(parser::bash_source_for_grammar("[ -n \"$a\" ] && echo x[ \\( ]\n"), std::nullopt);
}

TEST(BashWalker, AnEscapeAfterAnExpansionOrATestOfEscapedParenthesesLosesNoFunctionAfterIt) {
  // xdg-settings' own code, cut down: the case pattern `$MIME\;*` beside a
  // command substitution took the functions after it for text.
  auto xdg = parse_ok("./xdg-settings.sh", R"sh(desktop_file_to_binary()
{
        if [ -r "$file_path" ]; then
            command="`grep -E "^Exec(\[[^]=]*])?=" "$file_path" | cut -d= -f 2- | first_word`"
        fi
}
fix_local_desktop_file()
{
    case "$MIMETYPES" in
      $MIME\;*|*\;$MIME\;*|*\;$MIME\;|*\;$MIME)
    esac
    newlines="`wc -l < "$temp"`"
    if [ $oldlines -le $newlines ]; then
    fi
}
usage()
{
}
)sh");
  EXPECT_THAT(entity_rows(xdg), ElementsAre("FILE ./xdg-settings.sh - 0", "FUNCTION desktop_file_to_binary - 0",
                                            "FUNCTION fix_local_desktop_file - 6", "FUNCTION usage - 15"));
  // dpkg-maintscript-helper's test of escaped parentheses over two lines.
  auto dpkg = parse_ok("./helper.sh", R"sh(has_display()
{
    [ \( -n "$DISPLAY" -a -d /tmp \) -o \
      -n "$WAYLAND_DISPLAY" ] && return 0
    return 1
}

usage()
{
    echo "$1"
}
)sh");
  EXPECT_THAT(entity_rows(dpkg),
              ElementsAre("FILE ./helper.sh - 0", "FUNCTION has_display - 0", "FUNCTION usage - 7"));
  EXPECT_THAT(call_rows(dpkg), ElementsAre("has_display -> return @4", "has_display -> return @5", "usage -> echo @10"));
}

}  // namespace
