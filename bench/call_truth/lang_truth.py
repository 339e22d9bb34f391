#!/usr/bin/python3
"""Definitions and call sites of Ruby, PHP, Lua, shell and Elixir code of
other authors, as cvn's graph holds them, against tools that know the truth.

    lang_truth.py                          # every corpus
    lang_truth.py --corpus ruby-rack --corpus php-monolog --examples 10
    lang_truth.py --cvn other/build/src/cvn --details /tmp/lt-details

Each corpus (CORPORA) is hard-linked into the scratch folder (cvn writes its
project files into the tree it indexes) and indexed by the built `cvn`
(`cvn mcp -p`, read back through `code_query`, see cvn_graph.py).

Definitions: universal-ctags (`ctags --output-format=json --fields=+neKZS
-R`) lists the functions, methods, classes and modules (the kinds in KINDS);
each should be a node of that name (its last part) in that file starting on
ctags' line, ending on ctags' end line, and held (HAS_METHOD) by the class
ctags names as its scope. Nodes cvn has where ctags has no tag of the name
are listed too, to be judged by hand.

Call sites: the language's own parser lists every call written with a name
(oracle_ruby.rb: Ripper; oracle_php.php: token_get_all; oracle_lua.py:
luac5.4's listing; oracle_bash.py: shfmt's syntax tree) with its receiver:
none (`f()`), self (`self.f`, `$this->f()`, `self:f()`), a named module or
class (`M.f`, `A::f()`) or another value. A site counts when its name is a
definition ctags found in the tree. Its caller is the innermost function,
method, class or file of cvn's graph holding the line (as call_truth.py
counts pairs); the pair is found when cvn has an edge from that caller to a
definition of that name, and right when that definition is one the site may
mean: one in the caller's file when the file has one (receiver none or
self), one whose scope is the named module or class (a named receiver), a
class of that name for `new A()`; any of the tree's otherwise. A named
receiver whose name the tree defines nowhere under it is "out" (`string.
format`, `JSON.parse`), and an edge there is wrong. A site on another
value's method is not judged: its type is unknown here. PHP's sites are
judged by PHP's own lookup (bind_php_names: class names through the
file's namespace and imports, inherited methods through each class's
bases); a Ruby class method also through the superclasses Ripper reads,
and a Ruby `super` is not judged (its ancestor may lie outside the tree).

Elixir (oracle_elixir.exs: Code.string_to_quoted) lists its definitions
itself (ctags loses the module of a function after a one-line module) and
resolves each call as the compiler does: a bare call to the module's own
function of that name and arity, then an import's, then Kernel's; `M.f`
through the module's aliases; pipes, captures and `defdelegate` with the
arity Elixir counts. The site says which definitions it may run ("want"),
none (an Erlang module, one the tree lacks), or unknown (inside `quote`,
on a variable).

After the verdicts, P(in), P and R same-file and cross-file (see
precision_recall).

Every CALLS edge is judged at the sites of its file, name and line (or up to
ten lines below it: a call written over several lines, a fluent chain):
right, wrong target, wrong outside, or "no call" when the parser saw no call
of that name there.
"""
import argparse, collections, json, os, re, shutil, subprocess, sys
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cvn_graph import CvnSession  # noqa: E402
from trees import fresh_scratch  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
GEMS = "/usr/share/rubygems-integration/all/gems"
# Elixir's sources: ELIXIR_SOURCE, or Debian's source package fetched once
# into --fetched-debian (call_truth.py's routine) when an Elixir corpus runs.
ELIXIR_PACKAGE = ("elixir-lang", "1.14.0.dfsg-2")
ELIXIR = os.environ.get("ELIXIR_SOURCE", "")
CORPORA = {
    "ruby-stdlib": ("ruby", "/usr/lib/ruby/3.1.0"),
    "ruby-rack": ("ruby", f"{GEMS}/rack-2.2.22/lib"),
    "ruby-thor": ("ruby", f"{GEMS}/thor-1.2.1/lib"),
    "ruby-rake": ("ruby", f"{GEMS}/rake-13.0.6/lib"),
    "ruby-webrick": ("ruby", f"{GEMS}/webrick-1.8.1/lib"),
    "php-console": ("php", "/usr/share/php/Symfony/Component/Console"),
    "php-monolog": ("php", "/usr/share/php/Monolog"),
    "php-twig": ("php", "/usr/share/php/Twig"),
    "php-commonmark": ("php", "/usr/share/php/League/CommonMark"),
    "php-yaml": ("php", "/usr/share/php/Symfony/Component/Yaml"),
    # Penlight, LDoc, luassert, busted, argparse and the rest Debian ships
    # for Lua 5.1 (the 5.2-5.4 folders link to these files).
    # LDoc's `builtin` folder documents the standard library as Lua code
    # that never runs (`function table.concat(t, sep) end`): left out, so
    # that `table.concat` is the standard library's, as at run time.
    "lua-libs": ("lua", "/usr/share/lua/5.1", ("ldoc/builtin",)),
    # Scripts without a suffix: the copy names each `.sh`, so that a cvn
    # that picks languages by the suffix alone reads them too.
    "bash-completion": ("bash", "/usr/share/bash-completion"),
    "git-sh": ("bash", "/usr/lib/git-core"),
    # git's scripts under their own names, as cvn finds them in a user's
    # tree (by their `#!` line); git-sh-setup, which has none, is left out.
    "git-sh-as-is": ("bash", "/usr/lib/git-core"),
    # Elixir's own standard library, build tool and test framework (the
    # Debian source package, unpacked read-only), each indexed alone.
    "elixir-lib": ("elixir", "{ELIXIR}/lib/elixir/lib"),
    "elixir-mix": ("elixir", "{ELIXIR}/lib/mix/lib"),
    "elixir-ex_unit": ("elixir", "{ELIXIR}/lib/ex_unit/lib"),
}
# Corpora whose scripts keep their names (no `.sh` added).
KEEP_NAMES = {"git-sh-as-is"}
SUFFIX = {"ruby": ".rb", "php": ".php", "lua": ".lua", "bash": ".sh", "elixir": ".ex"}
CTAGS_LANGUAGE = {"ruby": "Ruby", "php": "PHP", "lua": "Lua", "bash": "Sh"}
KINDS = {"ruby": {"class", "module", "method", "singletonMethod"},
         "php": {"class", "interface", "trait", "function", "enum"},
         "lua": {"function"}, "bash": {"function"}}
ORACLE = {"ruby": ["ruby", os.path.join(HERE, "oracle_ruby.rb")],
          "php": ["php", "-d", "memory_limit=1G", os.path.join(HERE, "oracle_php.php")],
          "lua": [sys.executable, os.path.join(HERE, "oracle_lua.py")],
          "bash": [sys.executable, os.path.join(HERE, "oracle_bash.py")],
          "elixir": ["elixir", os.path.join(HERE, "oracle_elixir.exs")]}
# cvn's node types that are not definitions of their own.
NOT_DEFINITIONS = {"FILE", "envvar", "block", "variable", "TYPE", "IMPORT", "import", "parameter", "MEMORY", "ROUTE",
                   "constant", "CONSTANT", "field", "FIELD", "property", "PROPERTY"}
# A Lua function bound to a local (`local function f`, `local f = function`):
# no other file sees it by its bare name.
LUA_LOCAL = re.compile(r"\s*local\b")
# An indented `name = function` is a table constructor's field (`{ type =
# function(self) ... end }`), called through its table, never bare.
LUA_FIELD = re.compile(r"\s+[\w]+\s*=\s*function\b")
NAME = re.compile(r"[\w.:\\@-]+[?!]?")
CLASSLIKE = {"CLASS", "INTERFACE", "MODULE", "TRAIT", "ENUM", "STRUCT", "NAMESPACE"}


def last_part(name):
    return re.split(r"::|[.:\\]", name)[-1] if name else name


def is_shell_script(path):
    try:
        with open(path, "rb") as handle:
            head = handle.readline(200)
    except OSError:
        return False
    return head.startswith(b"#!") and re.search(rb"\b(ba|da)?sh\b", head) is not None


def link_corpus(language, source, target, left_out=(), keep_names=False):
    """Hard links of the corpus's files of the language at `target`."""
    shutil.rmtree(target, ignore_errors=True)
    for folder, subfolders, names in os.walk(source):
        subfolders[:] = sorted(d for d in subfolders if d not in {".git", "node_modules"} and
                               os.path.relpath(os.path.join(folder, d), source) not in left_out)
        for name in sorted(names):
            origin = os.path.join(folder, name)
            if os.path.islink(origin) or not os.path.isfile(origin):
                continue
            relative = os.path.relpath(origin, source)
            if language == "bash":
                in_completions = relative.startswith("completions/") or relative == "bash_completion"
                if not (name.endswith(".sh") or in_completions or is_shell_script(origin)):
                    continue
                if not name.endswith(".sh") and not keep_names:
                    relative += ".sh"
                elif not name.endswith(".sh") and not is_shell_script(origin):
                    continue
            elif not name.endswith(SUFFIX[language]):
                continue
            into = os.path.join(target, relative)
            os.makedirs(os.path.dirname(into), exist_ok=True)
            try:
                os.link(origin, into)
            except OSError:
                shutil.copy2(origin, into)


def project_files(project, language):
    found = []
    for folder, subfolders, names in os.walk(project):
        subfolders[:] = sorted(d for d in subfolders if not d.startswith("."))
        for name in sorted(names):
            if name.endswith(SUFFIX[language]) or (language == "bash" and "." not in name and
                                                   is_shell_script(os.path.join(folder, name))):
                found.append("./" + os.path.relpath(os.path.join(folder, name), project))
    return found


def ctags_definitions(project, language):
    done = subprocess.run(["ctags", "--output-format=json", "--fields=+neKZS", f"--languages={CTAGS_LANGUAGE[language]}",
                           "-R", "-f", "-", "."], cwd=project, capture_output=True, text=True, errors="replace",
                          check=True, timeout=1800)
    tags = []
    for line in done.stdout.splitlines():
        tag = json.loads(line)
        # ctags' shell and Lua parsers take some assignments and patterns
        # for functions (`COMPREPLY=`, `%s*`): a name no call can write.
        if tag.get("_type") == "tag" and tag.get("kind") in KINDS[language] and NAME.fullmatch(tag["name"]):
            path = tag["path"] if tag["path"].startswith("./") else "./" + tag["path"]
            tags.append({"f": path, "n": tag["name"], "k": tag["kind"], "l": tag["line"], "e": tag.get("end"),
                         "scope": tag.get("scope", ""), "scope_kind": tag.get("scopeKind", ""),
                         "local": LUA_LOCAL.match(tag.get("pattern", "")[2:]) is not None,
                         "field": LUA_FIELD.match(tag.get("pattern", "")[2:]) is not None})
    return tags


def oracle_sites(project, language, files):
    done = subprocess.run(ORACLE[language], cwd=project, input="\n".join(files) + "\n", capture_output=True,
                          text=True, errors="replace", timeout=3600)
    if done.returncode != 0:
        sys.exit(f"the {language} oracle failed: {done.stderr[-2000:]}")
    records = [json.loads(line) for line in done.stdout.splitlines() if line.startswith("{")]
    calls = [r for r in records if r["t"] == "call"]
    if language == "ruby":
        # `Foo.new(...)` calls Foo's initialize: a use of the class, as PHP's `new Foo()`.
        calls += [dict(r, n=last_part(r["recv"][6:]), recv="new") for r in calls
                  if r["n"] == "new" and r["recv"].startswith("const:")]
    scopes = {(r["f"], r["l"], r["n"]): r["scope"] for r in records if r["t"] == "def" and "scope" in r}
    # ctags lists no Ruby setter (`def name=(v)`); the parser does.
    setters = [{"f": r["f"], "n": r["n"], "k": "method" if r["k"] == "def" else "singletonMethod", "l": r["l"],
                "e": None, "scope": r["scope"], "scope_kind": "class", "local": False, "field": False}
               for r in records if r["t"] == "def" and r["k"] in ("def", "defs") and r["n"].endswith("=")
               and NAME.fullmatch(r["n"][:-1])]
    if language == "elixir":
        # Elixir's parser lists the definitions itself (ctags' Elixir
        # parser loses the module of a function after a one-line module):
        # modules under their full names, each clause on its own line.
        setters = [{"f": r["f"], "n": r["n"], "k": r["k"], "l": r["l"], "e": None, "scope": r["scope"],
                    "scope_kind": "module", "local": False, "field": False}
                   for r in records if r["t"] == "def"]
    definitions = [r for r in records if r["t"] in ("def", "class")]
    return calls, {r["f"] for r in records if r["t"] == "unparsed"}, scopes, setters, definitions


class CvnView:
    """cvn's definitions, containers and CALLS edges of the indexed corpus."""

    def __init__(self, session):
        rows = session.query("?[id, f, n, t, s, e] := *code_node{id, file_path: f, name: n, node_type: t, "
                             "start_line: s, end_line: e}")
        self.nodes = {r[0]: {"id": r[0], "f": r[1], "n": r[2], "t": r[3], "s": r[4] + 1, "e": r[5] + 1} for r in rows}
        self.definitions = collections.defaultdict(list)  # (file, last name) -> nodes
        self.by_file = collections.defaultdict(list)
        for node in self.nodes.values():
            if node["t"] in NOT_DEFINITIONS:
                continue
            self.definitions[(node["f"], last_part(node["n"]))].append(node)
            self.by_file[node["f"]].append(node)
        self.holder = {}
        for source, target in session.query("?[s, t] := *code_edge{source: s, target: t, relation: 'HAS_METHOD'}"):
            if source in self.nodes:
                self.holder[target] = self.nodes[source]
        self.files = {n["f"] for n in self.nodes.values() if n["t"] == "FILE"}
        self.file_node = {n["f"]: n for n in self.nodes.values() if n["t"] == "FILE"}
        self.edges = []
        for source, target, written, line in session.query(
                "?[s, t, w, l] := *code_edge{source: s, target: t, relation: 'CALLS', target_name: w, call_line: l}"):
            if source in self.nodes and target in self.nodes:
                self.edges.append((self.nodes[source], self.nodes[target], written, line))
        self.out_edges = collections.defaultdict(list)
        for edge in self.edges:
            self.out_edges[edge[0]["id"]].append(edge)

    def caller(self, file, line):
        """The innermost function (then class, then file) of cvn's graph holding the line."""
        holding = [n for n in self.by_file.get(file, []) if n["s"] <= line <= n["e"]]
        callables = [n for n in holding if n["t"] not in CLASSLIKE]
        pool = callables or holding
        if not pool:
            return self.file_node.get(file)
        return min(pool, key=lambda n: (n["e"] - n["s"], -n["s"]))


def judge_definitions(tags, view, language, examples):
    verdicts = collections.Counter()
    found = collections.defaultdict(list)
    matched = set()
    for tag in tags:
        name = last_part(tag["n"])
        candidates = view.definitions.get((tag["f"], name), [])
        exact = [n for n in candidates if n["s"] == tag["l"]]
        verdicts[f"{tag['k']}: listed"] += 1
        if not exact:
            holding = [n for n in candidates if n["s"] <= tag["l"] <= n["e"] or abs(n["s"] - tag["l"]) <= 3]
            kind = "start line off" if holding else "missing"
            verdicts[f"{tag['k']}: {kind}"] += 1
            found[f"{tag['k']}: {kind}"].append(f"{tag['f']}:{tag['l']} {tag['n']}" +
                                                 (f" (cvn starts {holding[0]['s']})" if holding else ""))
            matched.update(n["id"] for n in holding)
            continue
        node = exact[0]
        matched.add(node["id"])
        if tag["e"] and node["e"] != tag["e"]:
            verdicts[f"{tag['k']}: end line off"] += 1
            found[f"{tag['k']}: end line off"].append(f"{tag['f']}:{tag['l']} {tag['n']} ends {tag['e']}, cvn {node['e']}")
        scope = last_part(tag["scope"])
        if scope and language in ("ruby", "php") and tag["k"] in ("method", "singletonMethod", "function"):
            holder = view.holder.get(node["id"])
            if holder is None or last_part(holder["n"]) != scope:
                kind = "container missing" if holder is None else "container wrong"
                verdicts[f"{tag['k']}: {kind}"] += 1
                found[f"{tag['k']}: {kind}"].append(f"{tag['f']}:{tag['l']} {tag['n']} in {tag['scope']}" +
                                                     (f", cvn {holder['n']}" if holder else ""))
    tagged = {(t["f"], last_part(t["n"])) for t in tags}
    for key, nodes in view.definitions.items():
        for node in nodes:
            if node["id"] not in matched and key not in tagged:
                verdicts[f"cvn {node['t']} without a tag"] += 1
                found[f"cvn {node['t']} without a tag"].append(f"{node['f']}:{node['s']} {node['n']}")
    return verdicts, found


def bare_callable(definition, language):
    """Whether a call by the bare name can mean the definition: in PHP only a
    function outside any class (no implicit `$this`), in Lua only a function
    not kept in a table (`M.f` is no global `f`)."""
    if language == "php":
        return definition["k"] == "function" and definition["scope_kind"] in ("", "namespace")
    if language == "lua":
        return re.search(r"[.:]", definition["n"]) is None and not definition["field"]
    return True


RUBY_CORE = None


def ruby_core_methods():
    """What every Ruby object and class body can call bare: the private
    methods of Kernel, Module and BasicObject (`puts`, `require`,
    `attr_reader`, `include`), as Ruby itself lists them."""
    global RUBY_CORE
    if RUBY_CORE is None:
        listed = subprocess.run(["ruby", "-e", "puts((Kernel.private_instance_methods + "
                                 "Module.private_instance_methods + BasicObject.private_instance_methods).uniq)"],
                                capture_output=True, text=True, check=True, timeout=60).stdout
        # (Module's macros are public since Ruby 3.0.)
        RUBY_CORE = set(listed.split()) | {"attr", "attr_reader", "attr_writer", "attr_accessor", "include",
                                           "prepend", "extend", "define_method", "alias_method", "private_constant",
                                           "public_constant", "module_function", "private_class_method",
                                           "public_class_method", "remove_method", "undef_method"}
    return RUBY_CORE


RUBY_KIND = {"def": "method", "defs": "singletonMethod", "class": "class", "module": "module"}


def ruby_definitions_ctags_lost(tags, parsed):
    """Ripper's definitions ctags has no tag of: ctags' Ruby parser loses
    the rest of a file after some lines (a default `loaded=$"` read as a
    string's start in rake's application.rb), which would leave every call
    of those methods judged as going outside."""
    tagged = {(t["f"], t["n"], t["l"]) for t in tags}
    return [{"f": r["f"], "n": r["n"], "k": RUBY_KIND[r["k"]], "l": r["l"], "e": None, "scope": r["scope"],
             "scope_kind": "class", "local": False, "field": False}
            for r in parsed if r["t"] == "def" and r["k"] in RUBY_KIND and (r["f"], r["n"], r["l"]) not in tagged
            and NAME.fullmatch(r["n"])]


def reached(name, links):
    """The name and every name the links lead to from it (a class's bases, or heirs)."""
    seen, todo = set(), [name]
    while todo:
        current = todo.pop()
        if current not in seen:
            seen.add(current)
            todo += links.get(current, ())
    return seen


def bind_ruby_bases(sites, parsed):
    """Each Ruby site on a named class: the class and the superclasses its
    `class A < B` lines name, by their last names, as "owners"."""
    bases = collections.defaultdict(set)
    for record in parsed:
        if record["t"] == "def" and record.get("base"):
            bases[record["n"]].add(last_part(record["base"]))
    for site in sites:
        if site["recv"].startswith("const:"):
            site["owners"] = reached(last_part(site["recv"][6:]), bases)


def acceptable(site, defined, language):
    """The definitions the site may mean, or None when it goes outside the tree or is not judged."""
    name, recv = site["n"], site["recv"]
    if "want" in site:
        # Resolved by the language's own rules (Elixir: the module's
        # function of that name and arity, then imports, then Kernel).
        return None if site["want"] is None else [{"f": f, "l": l} for f, l in site["want"]]
    everywhere = defined.get(name, [])
    if "module_files" in site:
        # A required module's function: any of the module's file of the
        # name, whatever its table is called there; none when the module
        # is no file of the tree (a C module, the standard library).
        if site.get("module_called"):
            # Whatever the module's file names its function.
            return [d for names in defined.values() for d in names if d["f"] in site["module_files"] and
                    bare_callable(d, language)]
        return [d for d in everywhere if d["f"] in site["module_files"]]
    if site.get("via") == "local":
        # A parameter, a local or a local function: only the file's own
        # function of that plain name (`local function f`, `local f =
        # function`, or `f = function` after a forward `local f`).
        return [d for d in everywhere if d["f"] == site["f"] and bare_callable(d, language)]
    if recv == "other":
        return None
    if recv == "super":
        # The def's own name in an ancestor, which may lie outside the tree
        # (Object's, Struct's): not judged, but an edge there is a call.
        return None
    if recv.startswith("const:"):
        owner = last_part(recv[6:])
        # (A class method is inherited: `Options.split` of `class Options
        # < Arguments` runs Arguments' `def self.split`.)
        owners = site.get("owners", {owner})
        scoped = [d for d in everywhere if last_part(d["scope"]) in owners or
                  re.split(r"[.:]", d["n"])[:-1][-1:] == [owner]]
        return scoped
    if recv == "new":
        return [d for d in everywhere if d["k"] in ("class", "module")]
    if recv == "none":
        everywhere = [d for d in everywhere if bare_callable(d, language)]
    same = [d for d in everywhere if d["f"] == site["f"]]
    if same:
        return same
    # A bare `require`, `puts` or `attr_reader` is Ruby's own, whatever
    # methods of the name other files define.
    if language == "ruby" and recv in ("none", "self") and name in ruby_core_methods():
        return []
    # Another file's Lua local is out of sight: `pairs` is the standard
    # library's whatever local functions other files name so.
    return [d for d in everywhere if not (language == "lua" and d["local"])]


# `local tablex = require 'pl.tablex'` (anywhere: a module is one table),
# `local strip = require('pl.stringx').strip`, and at the top level
# `local assert_arg = utils.assert_arg` of a required `utils`.
LUA_REQUIRE = re.compile(r"""^\s*local\s+(\w+)\s*=\s*require\s*\(?\s*["']([\w.]+)["']\s*\)?\s*(?:\.\s*(\w+))?\s*(?:--.*)?$""")
LUA_ALIAS = re.compile(r"^local\s+(\w+(?:\s*,\s*\w+)*)\s*=\s*(\w+\.\w+(?:\s*,\s*\w+\.\w+)*)\s*(?:--.*)?$")


def lua_module_files(module):
    """Where Lua's `require` finds a module of the tree, whose root is a
    root of Lua's path (/usr/share/lua/5.1)."""
    path = "./" + module.replace(".", "/")
    return {path + ".lua", path + "/init.lua"}


def bind_lua_requires(project, sites):
    """Marks each Lua site that calls a required module's function (through
    the module's local or a local bound to one of its functions) with the
    module's files, under the function's own name."""
    bound = {}
    for file in {s["f"] for s in sites}:
        names = {}
        with open(os.path.join(project, file), encoding="utf-8", errors="replace") as handle:
            for line in handle:
                required = LUA_REQUIRE.match(line)
                if required:
                    names[required.group(1)] = (required.group(2), required.group(3))
                    continue
                alias = LUA_ALIAS.match(line)
                if alias:
                    # `local assert_arg, assert_string = utils.assert_arg, utils.assert_string`
                    for local, value in zip(re.split(r"\s*,\s*", alias.group(1)), re.split(r"\s*,\s*", alias.group(2))):
                        table, member = value.split(".")
                        if table in names and names[table][1] is None:
                            names[local] = (names[table][0], member)
        bound[file] = names
    for site in sites:
        names = bound.get(site["f"], {})
        if site["recv"].startswith("const:") and names.get(site["recv"][6:], (None, "x"))[1] is None:
            site["module_files"] = lua_module_files(names[site["recv"][6:]][0])
        elif site["recv"] == "none" and site["n"] in names:
            module, member = names[site["n"]]
            if member is None:
                # The module is a function (`return function(...)`, `return lookup`).
                site.update(module_files=lua_module_files(module), module_called=True)
            else:
                site.update(n=member, module_files=lua_module_files(module))


class PhpClasses:
    """The tree's PHP classes, interfaces, traits and enums under their fully
    qualified names (PHP compares them without case), each with its bases:
    what it extends, implements and the traits it uses."""

    def __init__(self, classes):
        self.bases = {}
        self.in_file = {}  # (file, short name) -> fully qualified name
        for record in classes:
            self.bases[record["fqn"].lower()] = [b.lower() for b in record["bases"]]
            self.in_file[(record["f"], record["n"].lower())] = record["fqn"].lower()
        self.heirs = collections.defaultdict(set)
        for name, bases in self.bases.items():
            for base in bases:
                self.heirs[base].add(name)

    def ancestors(self, name):
        """The class and every class PHP searches for an inherited method."""
        return reached(name, self.bases)

    def descendants(self, name):
        return reached(name, self.heirs)


def bind_php_names(sites, tags, classes):
    """What PHP's own lookup lets a site run, as a "want" list (empty: none
    of the tree's): `A::m()` the method of A or of a class A inherits from,
    A named as its imports and namespace say; `new A` that class (or the
    constructor it runs); `$this->m()`, `self::m()` a method of the class,
    of what it inherits, or of a subclass overriding it (`$this` may be one),
    and in a trait of the classes using it."""
    known = PhpClasses(classes)
    for tag in tags:
        if tag["k"] in KINDS["php"] - {"function"}:
            tag["cls"] = known.in_file.get((tag["f"], tag["n"].lower()), "")
        else:
            tag["cls"] = known.in_file.get((tag["f"], last_part(tag["scope"]).lower()), "")
    methods = collections.defaultdict(list)
    made = {}
    for tag in tags:
        if tag["k"] == "function" and tag["cls"]:
            methods[tag["n"].lower()].append(tag)
        elif tag["cls"]:
            made[tag["cls"]] = tag

    def in_classes(name, family):
        return [(t["f"], t["l"]) for t in methods.get(name.lower(), []) if t["cls"] in family]

    for site in sites:
        recv = site["recv"]
        if recv.startswith("const:"):
            owner = recv[6:].lower()
            site["want"] = in_classes(site["n"], known.ancestors(owner)) if owner in known.bases else []
        elif recv == "new" and "made" in site:
            owner = site["made"].lower()
            site["want"] = ([(made[owner]["f"], made[owner]["l"])] + in_classes("__construct", known.ancestors(owner))
                            if owner in made else [])
        elif recv == "self" and site.get("cls", "").lower() in known.bases:
            owner = site["cls"].lower()
            family = set()
            for heir in known.descendants(owner):
                family |= known.ancestors(heir)
            site["want"] = in_classes(site["n"], family)


def target_fits(target, wanted):
    return any(target["f"] == d["f"] and (target["s"] == d["l"] or target["s"] <= d["l"] <= target["e"] or
                                          abs(target["s"] - d["l"]) <= 3) for d in wanted)


# A call written over several lines (a fluent chain `$this\n->a()\n->b()`)
# keeps the line it starts on; its sites stand on the lines below.
CHAIN_LINES = 10


def judge_calls(sites, unparsed, tags, view, language):
    defined = collections.defaultdict(list)
    for tag in tags:
        defined[last_part(tag["n"])].append(tag)
    verdicts = collections.Counter()
    found = collections.defaultdict(list)
    # (same or cross file, verdict) of the pairs and edges, for P and R.
    figures = collections.Counter()
    pairs = {}
    for site in sites:
        if site["n"] not in defined or site["f"] not in view.files:
            continue
        wanted = acceptable(site, defined, language)
        caller = view.caller(site["f"], site["l"])
        if caller is None:
            continue
        judged = "other" if site["recv"] == "other" else "judged"
        if language == "php":
            # A bare `substr()` (PHP's own) and `Helper::substr()` in one
            # method are two pairs: each is judged by its own lookup.
            judged = "other" if wanted is None else tuple(sorted((d["f"], d["l"]) for d in wanted))
        key = (caller["id"], site["n"], judged, site.get("a"))
        if key in pairs:
            continue
        pairs[key] = True
        edges = [e for e in view.out_edges.get(caller["id"], []) if last_part(e[2]) == site["n"] or
                 last_part(e[1]["n"]) == site["n"]]
        if language == "php" and wanted is not None and not wanted:
            # A call that runs none of the tree's is linked only by an edge
            # of its own line (or a chain's first line above it), not by
            # another call of the name elsewhere in the caller.
            edges = [e for e in edges if e[3] <= site["l"] <= e[3] + CHAIN_LINES]
        recv = "other value" if site["recv"] == "other" else \
            ("named receiver" if site["recv"].startswith("const:") else site["recv"])
        if site.get("form") == "vcall":
            recv += " (bare name)"
        elif site.get("form"):
            recv += f" ({site['form']})"
        if "module_files" in site:
            recv = "required module (m.f, local f = m.f)"
        elif site.get("via") == "local" and recv == "none":
            recv = "none, a local (parameter, local, local function)"
        where = f"{site['f']}:{site['l']} {site['n']} ({site['recv']}) in {caller['n']}"
        if wanted is None:
            verdict = "found" if edges else "not linked"
        elif not wanted:
            verdict = "out, linked" if edges else "out, not linked"
            if edges:
                where += f" -> {edges[0][1]['f']}:{edges[0][1]['s']}"
        elif any(target_fits(e[1], wanted) for e in edges):
            verdict = "right"
        elif edges:
            other_file = edges[0][1]["f"] != site["f"] and any(d["f"] == site["f"] for d in wanted)
            verdict = "linked to another file's" if other_file else "wrong target"
            where += f" -> {edges[0][1]['f']}:{edges[0][1]['s']} {edges[0][1]['n']}"
        else:
            elsewhere = [e for e in view.edges if e[0]["f"] == site["f"] and e[3] == site["l"] and
                         last_part(e[1]["n"]) == site["n"]]
            verdict = "wrong caller" if elsewhere else "missing"
            if elsewhere:
                where += f", cvn's caller {elsewhere[0][0]['n']}:{elsewhere[0][0]['s']}"
        verdicts[f"{recv}: {verdict}"] += 1
        found[f"{recv}: {verdict}"].append(where)
        if wanted:
            figures[("same" if any(d["f"] == site["f"] for d in wanted) else "cross", "pair", verdict == "right")] += 1
    # Every edge at the sites of its line.
    at = collections.defaultdict(list)
    for site in sites:
        at[(site["f"], site["n"])].append(site)
    for source, target, written, line in view.edges:
        names = {last_part(written), last_part(target["n"])}
        if source["f"] in unparsed:
            continue
        # (A PHP site says where its statement starts: a chain may run
        # on far below the line its edge keeps.)
        there = [s for n in names for s in at.get((source["f"], n), [])
                 if line <= s["l"] <= line + CHAIN_LINES or s.get("from", s["l"]) <= line <= s["l"]]
        where = f"{source['f']}:{line} {written} in {source['n']} -> {target['f']}:{target['s']} {target['n']}"
        if not there:
            verdict = "no call"
        else:
            wants = [acceptable(s, defined, language) for s in there]
            if any(w is None for w in wants):
                verdict = "unjudged (other value)"
            elif any(w and target_fits(target, w) for w in wants):
                verdict = "right"
            elif all(not w for w in wants):
                verdict = "wrong, outside"
            else:
                verdict = "wrong target"
        verdicts[f"edge: {verdict}"] += 1
        found[f"edge: {verdict}"].append(where)
        figures[("same" if source["f"] == target["f"] else "cross", "edge", verdict)] += 1
    return verdicts, found, figures


def precision_recall(figures):
    """P(in) = right / (right + wrong target), P = right / every judged
    edge (wrong outside and no call too), R = pairs found / pairs whose
    call runs a definition of the tree; edges same-file or cross-file by
    their two ends, pairs by the definitions the call may run."""
    lines = []
    for where in ("same", "cross"):
        right, wrong = figures[(where, "edge", "right")], figures[(where, "edge", "wrong target")]
        judged = right + wrong + figures[(where, "edge", "wrong, outside")] + figures[(where, "edge", "no call")]
        found, pairs = figures[(where, "pair", True)], figures[(where, "pair", True)] + figures[(where, "pair", False)]
        lines.append(f"{where}-file: P(in) {100 * right / max(right + wrong, 1):.1f}  P {100 * right / max(judged, 1):.1f}"
                     f"  R {100 * found / max(pairs, 1):.1f}  (edges right {right} of {judged} judged, "
                     f"pairs {found} of {pairs})")
    return lines


def report(title, verdicts, found, examples):
    print(f"  {title}")
    for key in sorted(verdicts, key=lambda k: (k.split(":")[0], -verdicts[k])):
        print(f"    {verdicts[key]:7}  {key}")
        for example in found.get(key, [])[:examples]:
            print(f"               {example}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--corpus", action="append", choices=sorted(CORPORA))
    parser.add_argument("--cvn", default=os.path.join(HERE, "..", "..", "build", "src", "cvn"))
    parser.add_argument("--scratch", default="/tmp/lang_truth")
    parser.add_argument("--examples", type=int, default=3)
    parser.add_argument("--details", help="a folder for every verdict's cases, one JSON file a corpus")
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--fetched-debian", default="/tmp/call_truth-debian",
                        help="where fetched Debian source packages are kept")
    args = parser.parse_args()
    elixir = ELIXIR
    for corpus in args.corpus or sorted(CORPORA):
        language, source, *left_out = CORPORA[corpus]
        if "{ELIXIR}" in source:
            if not elixir:
                from call_truth import debian_sources
                into = os.path.join(args.fetched_debian, ELIXIR_PACKAGE[0])
                os.makedirs(into, exist_ok=True)
                elixir = debian_sources(*ELIXIR_PACKAGE, into)
            source = source.replace("{ELIXIR}", elixir)
        if not os.path.isdir(source):
            print(f"{corpus}: {source} is not installed, skipped")
            continue
        scratch = os.path.join(os.path.abspath(args.scratch), corpus)
        # Two runs on one corpus removed each other's tree and store.
        fresh_scratch(scratch)
        project = os.path.join(scratch, "tree")
        link_corpus(language, source, project, left_out[0] if left_out else (), corpus in KEEP_NAMES)
        files = project_files(project, language)
        tags = [] if language == "elixir" else ctags_definitions(project, language)
        sites, unparsed, scopes, setters, parsed = oracle_sites(project, language, files)
        tags += setters
        if language == "ruby":
            tags += ruby_definitions_ctags_lost(tags, parsed)
            bind_ruby_bases(sites, parsed)
        if language == "lua":
            bind_lua_requires(project, sites)
        session = CvnSession(os.path.abspath(args.cvn), project, os.path.join(scratch, "cvn"))
        try:
            view = CvnView(session)
        finally:
            session.close()
        # A file cvn leaves out on purpose (a vendored copy) is outside the tree.
        tags = [t for t in tags if t["f"] in view.files]
        if language == "php":
            bind_php_names(sites, tags, [r for r in parsed if r["t"] == "class"])
        if language == "ruby":
            # ctags loses the scope after an endless method (`def x = y`);
            # Ripper's is the parser's own.
            for tag in tags:
                tag["scope"] = scopes.get((tag["f"], tag["l"], tag["n"]), tag["scope"])
        print(f"{corpus} ({language}, {source}): {len(files)} files, {len(view.files)} indexed, "
              f"{len(unparsed)} the parser refused, {len(tags)} definitions, {len(sites)} call sites, "
              f"{len(view.edges)} CALLS edges, index {session.index_seconds:.0f} s")
        definitions = judge_definitions(tags, view, language, args.examples)
        calls = judge_calls(sites, unparsed, tags, view, language)
        report("definitions (ctags)", *definitions, args.examples)
        report("call pairs and edges", *calls[:2], args.examples)
        for line in precision_recall(calls[2]):
            print(f"  {line}")
        if args.details:
            os.makedirs(args.details, exist_ok=True)
            with open(os.path.join(args.details, corpus + ".json"), "w") as out:
                json.dump({"definitions": definitions[1], "calls": calls[1]}, out, indent=1)
        if not args.keep:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
