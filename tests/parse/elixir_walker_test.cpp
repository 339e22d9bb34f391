// The Elixir walker on a small Ecto repository module (defmodule, def and
// defp, a macro, a guarded def, imports of all four kinds, defstruct and
// calls) and on protocols, implementations, guards and delegations.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "parse/elixir_modules.h"
#include "parse_test_support.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsSupersetOf;
using ::testing::Not;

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
                          "METHOD secret App.Repo 14", "METHOD m App.Repo 16", "METHOD guarded App.Repo 18"));
  EXPECT_THAT(file.imports, ElementsAre("use Ecto.Repo", "alias Foo.Bar", "import Ecto.Query", "require Logger"));
  // The head of a def names what it defines: no call of itself.
  EXPECT_THAT(parse_testing::call_rows(file),
              ElementsAre("get -> if @10", "get -> Enum.map @11", "guarded -> IO.puts @19",
                          "./lib/app/repo.ex -> App.Repo.get @22"));
  EXPECT_THAT(file.calls[1].arguments, ElementsAre("id", "x"));
}

TEST(ElixirWalker, ProtocolsImplementationsGuardsAndDelegations) {
  auto file = parse_testing::parse_ok("./lib/shapes.ex", R"(defprotocol Size do
  def size(data)
end

defimpl Size, for: Map do
  def size(map), do: map_size(map)
end

defmodule Shapes do
  defguard is_small(x) when x < 10
  defdelegate reverse(list), to: Enum
  def area(w, h \\ default_height()) when is_number(w), do: w * h
  def left <~> right, do: {left, right}
  def -value, do: negate(value)
  def unquote(:dynamic)(), do: :ok

  defimpl String.Chars do
    def to_string(_), do: "shape"
  end

  defmacro implement(name) do
    quote do
      defmodule name do
      end

      defimpl Inspect, for: unquote(name) do
      end
    end
  end
end
)");
  // Each implementation is the module Elixir names it (protocol, then the
  // module it is for), apart from the protocol; a name made at compile time
  // (a module named by a variable, an implementation for one) gives no
  // entity.
  EXPECT_THAT(parse_testing::entity_rows(file),
              ElementsAre("FILE ./lib/shapes.ex - 0", "CLASS Size - 0", "METHOD size Size 1", "CLASS Size.Map - 4",
                          "METHOD size Size.Map 5", "CLASS Shapes - 8", "METHOD is_small Shapes 9",
                          "METHOD reverse Shapes 10", "METHOD area Shapes 11", "METHOD <~> Shapes 12", "METHOD - Shapes 13",
                          "CLASS String.Chars.Shapes Shapes 16", "METHOD to_string String.Chars.Shapes 17",
                          "METHOD implement Shapes 20"));
  // A default value and a guard are calls of the definition; its head is not.
  const auto calls = parse_testing::call_rows(file);
  EXPECT_THAT(calls, IsSupersetOf({"size -> map_size @6", "area -> default_height @12", "area -> is_number @12",
                                   "- -> negate @14"}));
  EXPECT_THAT(calls, Not(Contains("area -> area @12")));
  EXPECT_THAT(calls, Not(Contains("size -> size @6")));
}

// The clauses of one function (one keyword, name and arity, side by side)
// are one entity spanning them, and its calls are the calls of all its
// clauses; another arity or `defp` of the same name is another function.
TEST(ElixirWalker, ClausesOfOneFunctionAreOneEntity) {
  auto file = parse_testing::parse_ok("./lib/math.ex", R"(defmodule Math do
  def fact(0), do: 1
  # the recursive case
  def fact(n) when n > 0 do
    n * fact(n - 1)
  end
  def fact(a, b), do: a * b
  defp fact(x, y, z), do: x
  def run, do: fact(5)
end
)");
  EXPECT_THAT(parse_testing::entity_rows(file),
              ElementsAre("FILE ./lib/math.ex - 0", "CLASS Math - 0", "METHOD fact Math 1", "METHOD fact Math 6",
                          "METHOD fact Math 7", "METHOD run Math 8"));
  EXPECT_EQ(file.entities[2].end_line, 5u);
  EXPECT_THAT(parse_testing::call_rows(file), IsSupersetOf({"fact -> fact @5", "run -> fact @9"}));
}

TEST(ElixirWalker, TopLevelDefIsAFunction) {
  auto file = parse_testing::parse_ok("s.exs", "def run(a), do: a\ncase x do\n  _ -> run(x)\nend\n");
  EXPECT_THAT(parse_testing::entity_rows(file), ElementsAre("FILE s.exs - 0", "FUNCTION run - 0"));
  // (`case` is a special form of the compiler, no call.)
  EXPECT_THAT(parse_testing::call_rows(file), ElementsAre("s.exs -> run @3"));
}

// A module attribute is no call of its name, and a typespec runs nothing:
// `@spec expand(t)` once made the module a caller of `expand`, `@doc` a
// caller of any function named `doc`. An attribute's value computed when
// the module compiles still calls what it calls.
TEST(ElixirWalker, ModuleAttributesAndTypespecsCallNothing) {
  auto file = parse_testing::parse_ok("./lib/paths.ex", R"(defmodule Paths do
  @moduledoc "Paths."
  @type t :: String.t() | charlist()
  @typep raw :: binary()
  @callback run(t) :: :ok
  @default Keyword.merge([a: 1], b: 2)

  @doc "Expands."
  @spec expand(t) :: t
  @impl true
  def expand(path), do: Path.expand(path)
end
)");
  EXPECT_THAT(parse_testing::call_rows(file),
              ElementsAre("Paths -> Keyword.merge @6", "expand -> Path.expand @11"));
}

TEST(ElixirModules, AliasesGiveTheFullModuleOfAShortName) {
  const auto aliases = parser::elixir_aliases({"alias App.Repo", "alias App.Web.Router, as: R",
                                               "alias App.{Accounts, Web.Endpoint}", "import Ecto.Query",
                                               "alias(Foo.Bar)", "alias __MODULE__.State"});
  const std::vector<std::pair<std::string_view, std::optional<std::string>>> cases = {
      {"Repo", "App.Repo"},
      {"Repo.Sub", "App.Repo.Sub"},
      {"R", "App.Web.Router"},
      {"Router", "Router"},  // `as:` replaces the short name
      {"Accounts", "App.Accounts"},
      {"Endpoint", "App.Web.Endpoint"},
      {"Bar", "Foo.Bar"},
      {"Query", "Query"},  // import makes no alias
      {"__MODULE__", "Own.Mod"},
      {"__MODULE__.State", "Own.Mod.State"},
      {":lists", std::string(parser::kErlangModule)},
      {"state", std::nullopt},
      {"conn.assigns", std::nullopt},
  };
  for (const auto& [receiver, module] : cases)
    EXPECT_EQ(parser::elixir_receiver_module(receiver, aliases, "Own.Mod"), module) << receiver;
}

// Elixir tells functions of one name apart by their arity, so each call
// keeps as many arguments as Elixir counts and each function its arity in
// its signature; what only reads as a call (special forms, a bitstring
// segment's type and size) is none.
TEST(ElixirWalker, CallsCountTheirArgumentsAsElixirDoes) {
  struct Row {
    const char* code;
    std::vector<std::string> calls;  // "callee/arguments"
  };
  const std::vector<Row> rows = {
      {"f(a, b)", {"f/2"}},
      {"f(a, key: 1, other: 2)", {"f/2"}},
      {"a |> f(b)", {"f/2"}},
      {"a |> M.f()", {"M.f/1"}},
      {"a |> f() |> g(1)", {"f/1", "g/2"}},
      {"f a do\n  :ok\nend", {"f/2"}},
      {"&f/1", {"f/1"}},
      {"&M.f/2", {"M.f/2"}},
      {"case a do\n  _ -> g(1)\nend", {"g/1"}},
      {"for x <- xs, do: g(x)", {"g/1"}},
      {"with {:ok, x} <- g(a), do: x", {"g/1"}},
      {"quote do\n  unquote(g(a))\nend", {"g/1"}},
      {"<<n::size(8), rest::binary-size(4)>> = a", {}},
      {"<<n::size(byte_size(a))>>", {"byte_size/1"}},
  };
  for (const Row& row : rows) {
    auto file = parse_testing::parse_ok("./lib/a.ex", "defmodule A do\n  def run(a, xs) do\n" + std::string(row.code) +
                                                          "\n  end\nend\n");
    std::vector<std::string> calls;
    for (const parser::ParsedCall& call : file.calls) calls.push_back(call.callee + "/" + std::to_string(call.arguments.size()));
    EXPECT_EQ(calls, row.calls) << row.code;
  }
  auto file = parse_testing::parse_ok("./lib/b.ex", "defmodule B do\n  def put(k, v \\\\ nil), do: {k, v}\n"
                                                    "  defp shell, do: :io\n  def fact(0), do: 1\n"
                                                    "  def fact(n) when n > 0, do: n * fact(n - 1)\nend\n");
  std::vector<std::string> signatures;
  for (const parser::ParsedEntity& e : file.entities)
    if (e.signature) signatures.push_back(*e.signature);
  EXPECT_THAT(signatures, ElementsAre("def put/1..2", "defp shell/0", "def fact/1"));
  EXPECT_EQ(parser::elixir_arity_range("def put/1..2"), std::pair(1, 2));
  EXPECT_EQ(parser::elixir_arity_range("defp shell/0"), std::pair(0, 0));
  EXPECT_EQ(parser::elixir_arity_range("def put(k, v)"), std::nullopt);
  EXPECT_TRUE(parser::elixir_kernel_name("inspect") && parser::elixir_kernel_name("to_char_list") &&
              parser::elixir_kernel_name("sigil_C") && parser::elixir_kernel_name("var!"));
  EXPECT_FALSE(parser::elixir_kernel_name("def") || parser::elixir_kernel_name("concat"));
}

}  // namespace
