# Elixir's own parser (Code.string_to_quoted) on each file named on stdin,
# one JSON object a line: every definition (modules, protocols,
# implementations; def, defp, defmacro, defmacrop, defguard, defguardp,
# defdelegate with the arities its head takes, defaults counted) and every
# call written with a name, resolved as the compiler resolves it:
#
#   {"t":"def","f":FILE,"l":LINE,"n":NAME,"k":KIND,"scope":"A.B","min":1,"max":2}
#   {"t":"call","f":FILE,"l":LINE,"n":NAME,"a":ARITY,"recv":RECV,"form":FORM,"want":[[FILE,LINE],...]|null}
#
# RECV is none (`f(x)`), self (`__MODULE__.f`), const:A.B (the module as
# Elixir expands it: the file's `alias` lines, `alias A.{B, C}`, `as:`,
# `__MODULE__.Sub`, a nested `defmodule Inner` aliasing Inner) or other (a
# variable's value: `mod.f()`, not judged). FORM says how it was written:
# pipe (`x |> f(y)`, the call f with one argument more), capture (`&f/1`,
# `&M.f/2`), import or kernel (a bare call that the module's own functions
# do not answer, found through an `import` in scope or Kernel's automatic
# one), alias (a receiver expanded through an alias), defdelegate (the
# delegate's `to:` module and `as:` name). "want" lists the definitions of
# the tree the call may run (the module's function of that name and arity,
# any clause), [] when it runs none of the tree's (an Erlang module, a
# module the tree does not define) and null when unknown here: a call
# inside `quote` (code a macro returns, run wherever it is injected; its
# `unquote` parts run here), a call on a variable, a bare name that an
# import of a module outside the tree may answer. Special forms, operators
# and the definition macros themselves (def, defmodule, defstruct, use:
# declarations and imports to cvn) are not calls here; a bitstring's segment
# types and sizes (`<<n::size(8)>>`) neither, nor what the parser writes
# for `"#{x}"` and `m[k]`. A bare name
# without parentheses or arguments (`foo`) is a variable to the parser and
# is not listed.
defmodule CallOracle do
  @definitions %{def: "function", defp: "function", defmacro: "macro", defmacrop: "macro",
                 defguard: "guard", defguardp: "guard", defdelegate: "delegate"}
  @modules [:defmodule, :defprotocol, :defimpl]
  @not_calls MapSet.new(
               Enum.map(Kernel.SpecialForms.__info__(:macros), &elem(&1, 0)) ++
                 [:def, :defp, :defmacro, :defmacrop, :defguard, :defguardp, :defdelegate, :defmodule,
                  :defprotocol, :defimpl, :defstruct, :use, :@, :when,
                  :and, :or, :not, :in, :__block__, :unquote, :unquote_splicing, :"::", :\\]
             )

  # --- JSON out ---------------------------------------------------------

  def json(nil), do: "null"
  def json(true), do: "true"
  def json(false), do: "false"
  def json(n) when is_integer(n), do: Integer.to_string(n)
  def json(s) when is_binary(s), do: "\"" <> escape(s) <> "\""
  def json(a) when is_atom(a), do: json(Atom.to_string(a))
  def json(list) when is_list(list), do: "[" <> Enum.map_join(list, ",", &json/1) <> "]"
  def json(map) when is_map(map), do: "{" <> Enum.map_join(map, ",", fn {k, v} -> json(k) <> ":" <> json(v) end) <> "}"

  defp escape(s) do
    for <<c <- s>>, into: "" do
      case c do
        ?" -> "\\\""
        ?\\ -> "\\\\"
        c when c < 32 -> "\\u" <> String.pad_leading(Integer.to_string(c, 16), 4, "0")
        c -> <<c>>
      end
    end
  end

  # --- module names --------------------------------------------------------

  def module_name({:__aliases__, _, [{:__MODULE__, _, _} | rest]}, env) do
    if env.module && Enum.all?(rest, &is_atom/1), do: Enum.join([env.module | Enum.map(rest, &Atom.to_string/1)], ".")
  end

  def module_name({:__aliases__, _, [first | rest] = parts}, env) do
    if Enum.all?(parts, &is_atom/1) do
      first = Atom.to_string(first)
      head = Map.get(env.aliases, first, first)
      Enum.join([head | Enum.map(rest, &Atom.to_string/1)], ".")
    end
  end

  def module_name({:__MODULE__, _, ctx}, env) when is_atom(ctx), do: env.module

  def module_name(atom, _env) when is_atom(atom) and atom not in [nil, true, false] do
    case Atom.to_string(atom) do
      "Elixir." <> name -> name
      _ -> :erlang
    end
  end

  def module_name(_, _), do: nil

  defp aliased?({:__aliases__, _, [first | _]}, env) when is_atom(first),
    do: Map.has_key?(env.aliases, Atom.to_string(first))

  defp aliased?(_, _), do: false

  # The module a `defmodule` names: nested in another, its name is the
  # outer's followed by its own, and its first part becomes an alias.
  defp defined_module(kind, [name_ast | rest], env) do
    case {kind, rest} do
      {:defimpl, [options | _]} when is_list(options) ->
        protocol = module_name(name_ast, env)
        target = Keyword.get(options, :for)
        target = if target, do: module_name(target, env), else: env.module
        if is_binary(protocol) and is_binary(target), do: {protocol <> "." <> target, nil}

      {:defimpl, _} ->
        protocol = module_name(name_ast, env)
        if is_binary(protocol) and env.module, do: {protocol <> "." <> env.module, nil}

      _ ->
        case name_ast do
          {:__aliases__, _, [first | _] = parts} when is_atom(first) ->
            if not aliased?(name_ast, env) and env.module do
              full = Enum.join([env.module | Enum.map(parts, &Atom.to_string/1)], ".")
              {full, {Atom.to_string(first), env.module <> "." <> Atom.to_string(first)}}
            else
              (name = module_name(name_ast, env)) && is_binary(name) && {name, nil}
            end

          other ->
            name = module_name(other, env)
            if is_binary(name), do: {name, nil}
        end
    end
  end

  # --- heads ---------------------------------------------------------------

  def head({:when, _, [inner | _]}), do: head(inner)
  def head({name, meta, args}) when is_atom(name) and is_list(args), do: {name, meta, args}
  def head({name, meta, ctx}) when is_atom(name) and is_atom(ctx), do: {name, meta, []}
  def head(_), do: nil

  def arities(args) do
    defaults = Enum.count(args, &match?({:\\, _, _}, &1))
    {length(args) - defaults, length(args)}
  end

  # --- pass one: every definition of the tree ------------------------------

  def definitions(ast, file), do: defs(ast, new_env(file), [])

  def new_env(file), do: %{file: file, module: nil, aliases: %{}, imports: [], quoted: false}

  defp defs({:__block__, _, children}, env, out) do
    {_, out} = Enum.reduce(children, {env, out}, fn child, {env, out} -> {bind(child, env), defs(child, env, out)} end)
    out
  end

  defp defs({kind, meta, [_ | rest] = args} = node, env, out) when kind in @modules do
    case defined_module(kind, args, env) do
      nil -> defs(Tuple.to_list(node), env, out)
      {name, _} ->
        record = %{t: "def", f: env.file, l: meta[:line], n: name, k: Atom.to_string(kind), scope: env.module || ""}
        defs(rest, %{env | module: name}, [record | out])
    end
  end

  defp defs({:quote, _, args}, env, out), do: defs(args, %{env | quoted: true}, out)

  defp defs({kind, meta, [h | _]}, env, out) when is_map_key(@definitions, kind) do
    case head(h) do
      {name, _, args} ->
        {min, max} = arities(args)
        record = %{t: "def", f: env.file, l: meta[:line], n: Atom.to_string(name), k: @definitions[kind],
                   scope: env.module || "", min: min, max: max}
        [if(env.quoted, do: Map.put(record, :quoted, true), else: record) | out]

      nil -> out
    end
  end

  defp defs(node, env, out) when is_tuple(node), do: defs(Tuple.to_list(node), env, out)
  defp defs(list, env, out) when is_list(list), do: Enum.reduce(list, out, &defs(&1, env, &2))
  defp defs(_, _, out), do: out

  # --- the lexical environment ---------------------------------------------

  # What an `alias`, `import` or `require ..., as:` does to the calls after it.
  def bind({:alias, _, [target | options]}, env) do
    options = List.first(options) || []
    case target do
      {{:., _, [base, :{}]}, _, members} ->
        base = module_name(base, env)
        Enum.reduce(members, env, fn
          {:__aliases__, _, parts} = member, env when is_binary(base) ->
            if Enum.all?(parts, &is_atom/1) do
              full = base <> "." <> Enum.map_join(parts, ".", &Atom.to_string/1)
              put_alias(env, Atom.to_string(List.last(parts)), full)
            else
              _ = member
              env
            end

          _, env -> env
        end)

      _ -> alias_one(target, options, env)
    end
  end

  def bind({:require, _, [target, options]}, env) when is_list(options) do
    if Keyword.has_key?(options, :as), do: alias_one(target, options, env), else: env
  end

  def bind({:import, _, [target | options]}, env) do
    case module_name(target, env) do
      name when is_binary(name) ->
        options = List.first(options) || []
        options = if Keyword.keyword?(options), do: options, else: []
        only = Keyword.get(options, :only)
        only = if is_list(only), do: only, else: if(only in [:functions, :macros], do: nil, else: only)
        except = Keyword.get(options, :except, [])
        except = if is_list(except), do: except, else: []
        imports = Enum.reject(env.imports, &(&1.module == name))
        %{env | imports: [%{module: name, only: only, except: except} | imports]}

      _ -> env
    end
  end

  def bind({:defmodule, _, args}, env) do
    case defined_module(:defmodule, args, env) do
      {_, {short, full}} -> put_alias(env, short, full)
      _ -> env
    end
  end

  def bind(_, env), do: env

  defp alias_one(target, options, env) do
    full = module_name(target, env)
    options = if Keyword.keyword?(options), do: options, else: []
    short =
      case Keyword.get(options, :as) do
        {:__aliases__, _, [as]} when is_atom(as) -> Atom.to_string(as)
        nil ->
          case target do
            {:__aliases__, _, parts} -> parts |> List.last() |> to_string()
            _ -> nil
          end

        _ -> nil
      end

    if is_binary(full) and is_binary(short), do: put_alias(env, short, full), else: env
  end

  defp put_alias(env, short, full), do: %{env | aliases: Map.put(env.aliases, short, full)}

  # --- pass two: every call ------------------------------------------------

  def calls(ast, file, table), do: walk(ast, Map.put(new_env(file), :table, table), [])

  defp walk({:__block__, _, children}, env, out) do
    {_, out} = Enum.reduce(children, {env, out}, fn child, {env, out} -> {bind(child, env), walk(child, env, out)} end)
    out
  end

  defp walk({kind, _, [_ | rest] = args} = node, env, out) when kind in @modules do
    case defined_module(kind, args, env) do
      nil -> walk(Tuple.to_list(node), env, out)
      {name, alias} ->
        # The alias holds after the module too, for the rest of the outer one.
        inner = %{env | module: name}
        inner = if alias, do: put_alias(inner, elem(alias, 0), elem(alias, 1)), else: inner
        walk(rest, inner, out)
    end
  end

  defp walk({:defdelegate, meta, [h, options]}, env, out) when is_list(options) do
    with {name, _, args} <- head(h), to when not is_nil(to) <- Keyword.get(options, :to),
         module when is_binary(module) <- module_name(to, env) do
      as = Keyword.get(options, :as, name)
      [site(env, meta[:line], as, length(args), "const:" <> module, "defdelegate", remote_want(env, module, as, length(args))) | out]
    else
      _ -> out
    end
  end

  defp walk({kind, _, [h | rest]}, env, out) when is_map_key(@definitions, kind) do
    # The head names what is defined; its default values and guard run.
    parts =
      case h do
        {:when, _, [inner | guards]} -> [head_arguments(inner), guards]
        other -> [head_arguments(other)]
      end

    walk(parts ++ rest, env, out)
  end

  defp walk({:quote, _, args}, env, out), do: walk(args, %{env | quoted: true}, out)

  defp walk({unquote, _, args}, env, out) when unquote in [:unquote, :unquote_splicing],
    do: walk(args, %{env | quoted: false}, out)

  # Module attributes: a typespec names without running; another's value runs.
  defp walk({:@, _, [{name, _, value}]}, env, out) when is_atom(name) do
    if name in [:spec, :type, :typep, :opaque, :callback, :macrocallback, :doc, :moduledoc, :typedoc, :impl,
                :optional_callbacks],
       do: out,
       else: walk(value, env, out)
  end

  # `<<n::size(8), rest::binary>>`: a segment's type and size run nothing,
  # the values in them (`size(byte_size(x))`) do.
  defp walk({:<<>>, _, segments}, env, out) when is_list(segments) do
    Enum.reduce(segments, out, fn
      {:"::", _, [value, modifiers]}, out -> modifiers(modifiers, env, walk(value, env, out))
      segment, out -> walk(segment, env, out)
    end)
  end

  defp walk({:|>, _, [left, right]}, env, out) do
    out = walk(left, env, out)
    call(right, env, out, 1, "pipe")
  end

  defp walk({:&, _, [{:/, _, [function, arity]}]}, env, out) when is_integer(arity) do
    case function do
      {name, meta, ctx} when is_atom(name) and is_atom(ctx) -> [local(env, meta, name, arity, "capture") | out]
      {{:., _, [receiver, name]}, meta, []} when is_atom(name) -> remote(receiver, name, arity, meta, env, out, "capture")
      other -> walk(other, env, out)
    end
  end

  defp walk(node, env, out), do: call(node, env, out, 0, nil)

  defp modifiers({op, _, [left, right]}, env, out) when op in [:-, :*],
    do: modifiers(right, env, modifiers(left, env, out))

  defp modifiers({name, _, args}, env, out) when is_atom(name) and is_list(args), do: walk(args, env, out)
  defp modifiers(_, _, out), do: out

  defp head_arguments({_, _, args}) when is_list(args), do: args
  defp head_arguments(_), do: []

  defp call({{:., _, [receiver, name]}, meta, args}, env, out, extra, form) when is_atom(name) and is_list(args) do
    out = walk([receiver | args], env, out)
    # `"#{x}"` and `map[key]` are Kernel.to_string and Access.get to the
    # parser, written with no name (the module an atom, where a written
    # `Kernel.to_string` is an alias): not listed.
    if receiver in [Kernel, Access],
      do: out,
      else: remote(receiver, name, length(args) + extra, meta, env, out, form)
  end

  defp call({name, meta, args}, env, out, extra, form) when is_atom(name) and is_list(args) do
    out = walk(args, env, out)
    cond do
      MapSet.member?(@not_calls, name) -> out
      not Regex.match?(~r/^[a-z_][a-zA-Z0-9_]*[?!]?$/, Atom.to_string(name)) -> out
      true -> [local(env, meta, name, length(args) + extra, form) | out]
    end
  end

  defp call(node, env, out, _, _) when is_tuple(node), do: walk(Tuple.to_list(node), env, out)
  defp call(list, env, out, _, _) when is_list(list), do: Enum.reduce(list, out, &walk(&1, env, &2))
  defp call(_, _, out, _, _), do: out

  defp remote(receiver, name, arity, meta, env, out, form) do
    module = module_name(receiver, env)
    {recv, want, form} =
      cond do
        module == :erlang -> {"const::" <> Atom.to_string(receiver), [], form}
        not is_binary(module) -> {"other", nil, form}
        match?({:__MODULE__, _, _}, receiver) -> {"self", remote_want(env, module, name, arity), form}
        true -> {"const:" <> module, remote_want(env, module, name, arity), form || (aliased?(receiver, env) && "alias") || nil}
      end

    [site(env, meta[:line], name, arity, recv, form, want) | out]
  end

  defp local(env, meta, name, arity, form) do
    table = env.table
    own = env.module && find(table, env.module, name, arity)
    {want, form} =
      cond do
        own != nil and own != [] -> {own, form}
        true -> imported(env, name, arity, form)
      end

    site(env, meta[:line], name, arity, "none", form, want)
  end

  # A bare call the module does not answer: an import in scope (the
  # latest of a module), then Kernel's, which every module imports.
  defp imported(env, name, arity, form) do
    kernel = %{module: "Kernel", only: nil, except: []}
    imports = env.imports ++ if(Enum.any?(env.imports, &(&1.module == "Kernel")), do: [], else: [kernel])
    Enum.reduce_while(imports, {[], form || "kernel"}, fn import, acc ->
      allowed = allowed?(import, name, arity)
      found = allowed && find(env.table, import.module, name, arity)
      tag = if import.module == "Kernel", do: "kernel", else: "import"
      cond do
        found != nil and found != false and found != [] -> {:halt, {found, form || tag}}
        # A module outside the tree may give the name: unknown here,
        # unless its `only:` list rules the name out.
        allowed and not Map.has_key?(env.table.modules, import.module) and import.module != "Kernel" ->
          if is_list(import.only), do: {:halt, {[], form || "import"}}, else: {:halt, {nil, form || "import"}}
        true -> {:cont, acc}
      end
    end)
  end

  defp allowed?(import, name, arity) do
    listed = fn list -> Enum.any?(list, &match?({^name, ^arity}, &1)) end
    (import.only == nil or listed.(import.only)) and not listed.(import.except)
  end

  defp remote_want(env, module, name, arity) do
    if Map.has_key?(env.table.modules, module), do: find(env.table, module, name, arity), else: []
  end

  defp find(table, module, name, arity) do
    for d <- Map.get(table.functions, {module, Atom.to_string(name)}, []), d.min <= arity and arity <= d.max,
        do: [d.f, d.l]
  end

  defp site(env, line, name, arity, recv, form, want) do
    want = if env.quoted, do: nil, else: want
    form = if env.quoted, do: "quoted", else: form
    record = %{t: "call", f: env.file, l: line, n: Atom.to_string(name), a: arity, recv: recv, want: want}
    if form, do: Map.put(record, :form, form), else: record
  end

  def table(definitions) do
    modules = for d <- definitions, d.k in ["defmodule", "defprotocol", "defimpl"], into: %{}, do: {d.n, true}
    # A function a `quote` defines is the module's that injects it.
    functions = definitions |> Enum.filter(&(Map.has_key?(&1, :min) and not Map.get(&1, :quoted, false)))
                |> Enum.group_by(&{&1.scope, &1.n})
    %{modules: modules, functions: functions}
  end
end

files = IO.read(:stdio, :eof) |> String.split("\n", trim: true)

parsed =
  for file <- files do
    case Code.string_to_quoted(File.read!(file), columns: true, emit_warnings: false) do
      {:ok, ast} -> {file, ast}
      {:error, _} -> {file, nil}
    end
  end

definitions =
  Enum.flat_map(parsed, fn
    {file, nil} -> IO.puts(CallOracle.json(%{t: "unparsed", f: file})); []
    {file, ast} -> CallOracle.definitions(ast, file) |> Enum.reverse()
  end)

for d <- definitions, do: IO.puts(CallOracle.json(d))
table = CallOracle.table(definitions)

for {file, ast} <- parsed, ast != nil, site <- CallOracle.calls(ast, file, table) |> Enum.reverse(),
    do: IO.puts(CallOracle.json(site))
