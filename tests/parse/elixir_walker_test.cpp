// The Elixir walker on a small Ecto repository module: defmodule, def and
// defp, a macro, imports of all four kinds, defstruct and calls.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "parse_test_support.h"

namespace {

using ::testing::ElementsAre;

TEST(ElixirWalker, RepoModuleEntitiesImportsAndCalls) {
  auto file = parse_testing::parse_ok("./lib/app/repo.ex", R"(defmodule App.Repo do
  use Ecto.Repo
  alias Foo.Bar
  import Ecto.Query
  require Logger

  defstruct [:name]

  def get(id) do
    if id do
      Enum.map([id], fn x -> x end)
    end
  end

  defp secret, do: :ok

  defmacro m(x), do: x

  def guarded(x) when x > 0, do: IO.puts(x)
end

App.Repo.get(1)
)");
  EXPECT_EQ(file.language, parser::Language::Elixir);
  EXPECT_THAT(parse_testing::entity_rows(file),
              ElementsAre("FILE ./lib/app/repo.ex - 0", "CLASS App.Repo - 0", "METHOD get App.Repo 8",
                          "METHOD secret App.Repo 14", "METHOD m App.Repo 16"));
  EXPECT_THAT(file.imports, ElementsAre("use Ecto.Repo", "alias Foo.Bar", "import Ecto.Query", "require Logger"));
  // The head of a def is itself a call; a guarded def yields no name, so its
  // insides are walked with the module as scope.
  EXPECT_THAT(parse_testing::call_rows(file),
              ElementsAre("get -> get @9", "get -> if @10", "get -> Enum.map @11", "m -> m @17",
                          "App.Repo -> guarded @19", "App.Repo -> IO.puts @19",
                          "./lib/app/repo.ex -> App.Repo.get @22"));
  EXPECT_THAT(file.calls[2].arguments, ElementsAre("id", "x"));
}

TEST(ElixirWalker, TopLevelDefIsAFunction) {
  auto file = parse_testing::parse_ok("s.exs", "def run(a), do: a\ncase x do\n  _ -> :ok\nend\n");
  EXPECT_THAT(parse_testing::entity_rows(file), ElementsAre("FILE s.exs - 0", "FUNCTION run - 0"));
  EXPECT_THAT(parse_testing::call_rows(file), ElementsAre("run -> run @1", "s.exs -> case @2"));
}

}  // namespace
