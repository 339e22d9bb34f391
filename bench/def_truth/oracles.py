"""The oracles' definitions of a corpus's files, in one form: per stored path
("./dir/file.rb"), a list of {name, kind, line, scope, scope_kind}, where
scope is the innermost definition holding it (empty at file level).

universal-ctags 5.9 serves every language it knows; Ruby (Ripper), PHP
(php-ast) and Elixir (Code.string_to_quoted) have their own parsers,
preferred where installed. ctags is
lexical: what it invents or misses is judged by looking at the source."""
import json
import os
import re
import shutil
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))

# The kinds of definition judged, per ctags language (its long kind names).
# Left out on purpose: constants, variables, fields, properties, aliases,
# accessors, namespaces, type signatures and specs (cvn keeps no such node,
# or not as a definition of this bench).
CTAGS_KINDS = {
    "Ruby": {"class", "module", "method", "singletonMethod"},
    "PHP": {"class", "interface", "trait", "function"},
    "Lua": {"function"},
    "Elixir": {"module", "function", "macro", "protocol", "implementation", "delegate", "guard"},
    "Julia": {"function", "macro", "module", "struct", "type"},
    "C#": {"class", "interface", "struct", "enum", "method"},
    "Haskell": {"function", "type"},
    "Sh": {"function"},
    # C: what cvn models (functions, structs, enums) and, counted apart
    # as "not modelled", unions, typedefs and function-like macros, which
    # the C walker leaves out by design.
    "C": {"function", "struct", "enum", "union", "typedef", "macro"},
}
C_UNMODELLED = {"union", "typedef", "macro"}
# ctags tags a Haskell type signature (`f :: Int -> Int`) and a record
# field (`{ issueType :: Text`) as functions; the definition is the equation,
# which it tags on its own line.
HASKELL_SIGNATURE = re.compile(r"^/\^\s*[{,]?\s*\(?[^\s(]+\)?\s*(\{-.*?-\}\s*)?(,\s*[^\s,]+\s*)*::")
CALLABLE_KINDS = {"function", "method", "singletonMethod", "macro", "delegate", "guard"}


def definitions(corpus, root, files):
    if corpus.own_oracle and shutil.which(corpus.own_oracle):
        found = own_definitions(corpus.own_oracle, root, files)
    else:
        corpus.own_oracle = None
        found = ctags_definitions(corpus.ctags_language, root, files)
    table = {"./" + f: [] for f in files}
    for d in found:
        table.setdefault(d["file"], []).append(d)
    return table


def own_definitions(program, root, files):
    script = os.path.join(HERE, {"ruby": "oracle_ruby.rb", "php": "oracle_php.php", "elixir": "oracle_elixir.exs"}[program])
    found = []
    for at in range(0, len(files), 200):
        out = subprocess.run([program, script, root] + files[at:at + 200], check=True, capture_output=True,
                             text=True).stdout
        found += [json.loads(line) for line in out.splitlines()]
    return found


def ctags_definitions(language, root, files):
    kinds = CTAGS_KINDS[language]
    # ctags reads a `.h` as C++ unless told: C headers are C here.
    mapping = ["--langmap=C:.c.h"] if language == "C" else []
    out = subprocess.run(["ctags", "--output-format=json", "--fields=+nKSzeE", "--extras=+q", *mapping,
                          f"--languages={language}", "-f", "-", "-L", "-"],
                         cwd=root, input="\n".join(files), check=True, capture_output=True, text=True).stdout
    found = []
    for line in out.splitlines():
        tag = json.loads(line)
        # A qualified copy (`A.b` beside `b`) names the same definition again.
        if tag.get("_type") != "tag" or "qualified" in tag.get("extras", "") or tag.get("kind") not in kinds:
            continue
        if language == "Haskell" and HASKELL_SIGNATURE.match(tag.get("pattern", "")):
            continue
        # An object-like macro (`#define LIMIT 10`) defines no callable;
        # ctags names an anonymous struct `__anonNNN`.
        if language == "C" and ((tag["kind"] == "macro" and "signature" not in tag)
                                or tag["name"].startswith("__anon")):
            continue
        scope = tag.get("scope", "")
        found.append({"file": "./" + tag["path"], "name": tag["name"], "kind": tag["kind"], "line": tag["line"],
                      "scope": scope, "scope_kind": tag.get("scopeKind", "") if scope else "", "end": tag.get("end")})
    return found
