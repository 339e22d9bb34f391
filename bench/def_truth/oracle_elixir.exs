# The definitions of Elixir files as Elixir's own parser reads them
# (Code.string_to_quoted): modules, protocols and implementations (named as
# Elixir names them: `defimpl String.Chars, for: Date` is String.Chars.Date),
# and def, defp, defmacro, defmacrop, defguard, defguardp and defdelegate,
# each clause on its own line, with the innermost module holding it. Code in
# strings and heredocs (doc examples) is text, not definitions; a name made
# at compile time (`def unquote(name)()`) has none here.
#
#     elixir oracle_elixir.exs ROOT FILE... > one JSON object a line
defmodule DefinitionOracle do
  @callables %{def: "function", defp: "function", defmacro: "macro", defmacrop: "macro",
               defguard: "guard", defguardp: "guard", defdelegate: "delegate"}

  def alias_name({:__aliases__, _, parts}) do
    if Enum.all?(parts, &is_atom/1), do: Enum.map_join(parts, ".", &Atom.to_string/1)
  end

  def alias_name(atom) when is_atom(atom), do: inspect(atom)
  def alias_name(_), do: nil

  def head_name({:when, _, [head | _]}), do: head_name(head)
  def head_name({name, _, _}) when is_atom(name), do: Atom.to_string(name)
  def head_name(_), do: nil

  def walk({kind, meta, [name_ast | rest]} = node, scopes, out)
      when kind in [:defmodule, :defprotocol, :defimpl] do
    name = alias_name(name_ast)
    name =
      case {kind, name, rest} do
        {:defimpl, nil, _} -> nil
        {:defimpl, protocol, [options | _]} when is_list(options) ->
          target = Keyword.get(options, :for)
          target_name = if target, do: alias_name(target), else: enclosing_module(scopes)
          target_name && protocol <> "." <> target_name
        {:defimpl, protocol, _} -> (module = enclosing_module(scopes)) && protocol <> "." <> module
        _ -> name
      end

    if name do
      out = [record(name, Atom.to_string(kind), meta, scopes) | out]
      walk(rest, [{name, Atom.to_string(kind)} | scopes], out)
    else
      walk(Tuple.to_list(node), scopes, out)
    end
  end

  def walk({kind, meta, [head | rest]}, scopes, out) when is_map_key(@callables, kind) do
    case head_name(head) do
      nil -> walk(rest, scopes, out)
      name -> walk(rest, scopes, [record(name, @callables[kind], meta, scopes) | out])
    end
  end

  def walk(node, scopes, out) when is_tuple(node), do: walk(Tuple.to_list(node), scopes, out)
  def walk(list, scopes, out) when is_list(list), do: Enum.reduce(list, out, &walk(&1, scopes, &2))
  def walk(_, _, out), do: out

  defp enclosing_module([{name, _} | _]), do: name
  defp enclosing_module([]), do: nil

  defp record(name, kind, meta, scopes) do
    {scope, scope_kind} = List.first(scopes, {"", ""})
    %{name: name, kind: kind, line: meta[:line], scope: scope, scope_kind: scope_kind}
  end
end

[root | files] = System.argv()

for relative <- files do
  case Code.string_to_quoted(File.read!(Path.join(root, relative)), columns: false) do
    {:ok, ast} ->
      for d <- DefinitionOracle.walk(ast, [], []) |> Enum.reverse() do
        IO.puts(
          ~s({"file": "./#{relative}", "name": #{inspect(d.name)}, "kind": "#{d.kind}", "line": #{d.line}, ) <>
            ~s("scope": #{inspect(d.scope)}, "scope_kind": "#{d.scope_kind}"})
        )
      end

    {:error, reason} ->
      IO.puts(:stderr, "#{relative}: #{inspect(reason)}")
  end
end
