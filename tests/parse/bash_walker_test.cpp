// The Bash walker on a small deploy script: functions (nested ones too),
// every command as a call, and the files it sources by a plain word as
// imports.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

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

}  // namespace
