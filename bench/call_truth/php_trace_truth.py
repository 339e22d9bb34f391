#!/usr/bin/python3
"""How true cvn's PHP call edges are, judged by the calls a package's own
test suite made (oracle_php_trace.py: Xdebug's function trace).

    bench/call_truth/php_trace_truth.py [--tree php-parser|php-monolog|php-guzzle-psr7|php-twig ...] [--cvn PATH] [--details DIR]

Each tree is a Debian source package fetched once by `apt-get source`
under --fetched-debian; its suite runs there under the trace, and its
library's and tests' folders are hard-linked into a scratch folder and
indexed alone by the built `cvn mcp`.

Each traced function is cvn's function or method node of its name in its
file whose lines hold the function's first line; a closure is the
innermost function node around it (cvn counts a closure's calls as its
function's). A traced pair is a call that ran.

Recall: the traced pairs (caller, callee) whose two ends are cvn nodes,
found as a CALLS edge (a call of a constructor, `new X`, also as an edge to
the class X, or, for a constructor X inherits, an edge from the call's
line to a class; a call of a method also as an edge to a method of a base
or an interface it overrides or implements, as the call is written). The
magic methods PHP calls with no call written (`__destruct`, `__toString`,
`__invoke`, `__get`, `__call`, ...) are left out, and so are the methods of
its own interfaces it calls for `foreach`, `count()`, `$o[$k]` and
`json_encode` where the line writes no call of them.

Precision, over cvn's CALLS edges from a function that ran: "right" when
the pair was traced, or the edge's target is a method the traced callee
overrides or implements (the call is written against the base's or the
interface's method), or the call line ran that method of a PHPUnit double
of the target's class (`Mock_HandlerInterface_62770fa1->handle`, which
stands in for it; a double's call is judged no other way); "wrong" when the edge's call line ran a call of the
target's name to another function (the tree's, PHPUnit's or PHP's own)
and never to the edge's target; otherwise "not run" (a call line that did
not run in the suite, or ran but called nothing of that name, so nothing
is known). P = right / (right + wrong). Pairs are same-file or cross-file
by the two functions' files.
"""
import collections
import json
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import cvn_graph  # noqa: E402
from call_truth import debian_sources  # noqa: E402
from trees import fresh_scratch, judge_named_trees, link_tree, tree_judge_arguments  # noqa: E402

# name: (source package, version, the folders cvn indexes, the suite's folder[,
# the oracle's further options]).
TREES = {
    # PHP-Parser: a parser, its AST's classes, a pretty printer and node
    # visitors; the suite parses and prints its fixtures (no dependency
    # but PHPUnit).
    "php-parser": ("php-parser", "4.15.4-1", ["lib", "test"], "test"),
    # Monolog: loggers, handlers, formatters and processors, measured after
    # the mends found on PHP-Parser (its dependency psr/log is Debian's
    # php-psr-log; handlers whose services or extensions are missing skip).
    "php-monolog": ("php-monolog", "2.9.1-1", ["src", "tests"], "tests"),
    # Guzzle's PSR-7 messages: immutable requests, responses, URIs and
    # streams built by `with*` clones, decorators of streams, and static
    # helper classes (`Utils::streamFor`, `Message::parseRequest`); its
    # dependencies are Debian's php-psr-http-message, php-psr-http-factory
    # and php-getallheaders. Nobody tuned on it before it was measured.
    "php-guzzle-psr7": ("php-guzzlehttp-psr7", "2.4.5-1+deb12u1", ["src", "tests"], "tests"),
    # Twig: a template engine whose lexer, parser, node tree and compiler
    # turn templates into PHP classes, with extensions of filters, tests
    # and functions, loaders and a sandbox; its suite renders its fixtures.
    # It needs no package PHPUnit lacks. Nobody tuned on it before it was
    # measured. Its phpunit.xml.dist names the Symfony bridge's listener,
    # which Debian does not ship, so the suite runs without it.
    "php-twig": ("php-twig", "3.5.1-1+deb12u3", ["src", "tests"], "tests", ["--no-configuration"]),
}

FUNCTION_NODES = {"FUNCTION", "METHOD"}
IMPLICIT = {"__destruct", "__tostring", "__invoke", "__get", "__set", "__isset", "__unset", "__call",
            "__callstatic", "__clone", "__sleep", "__wakeup", "__serialize", "__unserialize", "__set_state"}
# Methods of PHP's own interfaces the language calls where no call of them
# is written: `foreach` runs `getIterator` (or an Iterator's `rewind`,
# `valid`, `current`, `key`, `next`), `count($o)` runs `count`, `$o[$k]`
# the `offset*` methods, `json_encode($o)` runs `jsonSerialize`. A pair of
# one counts only where its line writes the call (`->next()`).
INTERFACE_HOOKS = {"getiterator", "rewind", "valid", "current", "key", "next", "count", "offsetget", "offsetset",
                   "offsetexists", "offsetunset", "jsonserialize"}
MOCK = re.compile(r"^Mock_(\w+?)_[0-9a-f]{8}(?:->|::)")
TYPE_NODES = {"CLASS", "INTERFACE", "TRAIT", "ENUM", "CONTROLLER", "SERVICE", "REPOSITORY", "MODEL"}
NODES = ("?[id, file, start, end, name, type] := *code_node{id, file_path: file, start_line: start, "
         "end_line: end, name, node_type: type}, type != 'FILE', type != 'IMPORT'")


def oracle(name, source, work):
    out = os.path.join(work, "oracle.json")
    if not os.path.exists(out):
        options = TREES[name][4] if len(TREES[name]) > 4 else []
        subprocess.run([sys.executable, os.path.join(HERE, "oracle_php_trace.py"), source, out, "--work", work,
                        "--tests", TREES[name][3], *options], check=True)
    return json.load(open(out))


def short(trace_name):
    for mark in ("->", "::"):
        if mark in trace_name:
            return trace_name.rsplit(mark, 1)[1]
    return trace_name.rsplit("\\", 1)[-1]


def node_of(function, trace_name, by_file):
    """cvn's node for a located traced function, or None."""
    file, start, end, kind = function[:4]
    nodes = by_file.get(file, [])
    if kind == "closure":
        around = [n for n in nodes if n[5] in FUNCTION_NODES and n[2] <= start and end <= n[3]]
        return max(around, key=lambda n: n[2])[0] if around else None
    name = short(trace_name)
    if kind == "declared":
        # A method an interface or abstract class declares: its line, a
        # one-line node, or the node's start at its doc comment.
        held = [n for n in nodes if n[5] in FUNCTION_NODES and n[4] == name]
        return min(held, key=lambda n: abs(n[2] - start))[0] if held else None
    if kind == "method of anonymous class":
        held = [n for n in nodes if n[5] in FUNCTION_NODES and n[4] == name and start <= n[2] <= end]
    else:
        held = [n for n in nodes if n[5] in FUNCTION_NODES and n[4] == name and n[2] <= start <= n[3]]
    return min(held, key=lambda n: n[3] - n[2])[0] if held else None


_lines = {}


def writes_call(source, file, line, name):
    """Whether the line writes a method call of `name` (`->name(`, `::name(`)."""
    path = os.path.join(source, file)
    if path not in _lines:
        with open(path, errors="replace") as handle:
            _lines[path] = handle.read().split("\n")
    text = _lines[path][line - 1] if 0 < line <= len(_lines[path]) else ""
    return re.search(rf"(?:->|::)\s*{re.escape(name)}\s*\(", text, re.IGNORECASE) is not None


def class_of(node_id, by_id, by_file):
    """The innermost type node around a function node."""
    _, file, start, end, _, _ = by_id[node_id]
    around = [n for n in by_file[file] if n[5] in TYPE_NODES and n[2] <= start and end <= n[3]]
    return max(around, key=lambda n: n[2])[0] if around else None


def judge(name, args):
    package, version, folders = TREES[name][:3]
    into = os.path.join(args.fetched_debian, name)
    os.makedirs(into, exist_ok=True)
    source = debian_sources(package, version, into)
    work = os.path.join(into, "oracle")
    os.makedirs(work, exist_ok=True)
    answer = oracle(name, source, work)
    scratch = os.path.join(args.scratch, name)
    fresh_scratch(scratch)
    tree = os.path.join(scratch, "tree")
    for folder in folders:
        link_tree(source, tree, folder)
    (edges, nodes), index_seconds = cvn_graph.indexed_queries(args.cvn, tree, scratch, cvn_graph.EDGES, NODES)
    # cvn's paths are written from the tree's root (`./lib/..`), the oracle's relative to it.
    nodes = [[n[0], n[1].removeprefix("./"), *n[2:]] for n in nodes]
    edges = [[*e[:2], e[2].removeprefix("./"), *e[3:7], e[7].removeprefix("./"), *e[8:]] for e in edges]
    shutil.rmtree(scratch, ignore_errors=True)

    by_file = collections.defaultdict(list)
    by_id = {}
    for n in nodes:
        by_file[n[1]].append(n)
        by_id[n[0]] = n
    functions = answer["functions"]
    node = {t: node_of(f, t, by_file) for t, f in functions.items()}
    node = {t: n for t, n in node.items() if n is not None}

    traced = set()          # (caller node, callee node)
    constructed = set()     # (caller node, class node) of a traced constructor call
    constructed_at = collections.defaultdict(set)  # (caller node, constructor node): its call lines
    declared = set()        # (caller node, a method the callee overrides or implements)
    bases_of = collections.defaultdict(set)
    for caller, callee, file, line, _ in answer["pairs"]:
        if caller in node and callee in node:
            # (What no call is written for, PHP runs itself: a destructor,
            # `echo $o`, `$o()`, a property's or a missing method's hook.)
            if short(callee).lower() in IMPLICIT:
                continue
            if short(callee).lower() in INTERFACE_HOOKS and not writes_call(source, file, line, short(callee)):
                continue
            traced.add((node[caller], node[callee]))
            if short(callee) == "__construct":
                constructed_at[(node[caller], node[callee])].add(line)
            for base_file, base_line in functions[callee][4]:
                base = node_of([base_file, base_line, base_line, "declared"], callee, by_file)
                if base:
                    declared.add((node[caller], base))
                    bases_of[node[callee]].add(base)
            if short(callee) == "__construct":
                cls = class_of(node[callee], by_id, by_file)
                if cls:
                    constructed.add((node[caller], cls))
    # What ran at each call line of a function: {(caller node, line): {callee short name: {callee node or None}}}
    ran = collections.defaultdict(lambda: collections.defaultdict(set))
    ran_callers = set()
    mocked = set()          # (caller node, line, class short name, method) of a call on a PHPUnit double
    for caller, file, line, callee_short, callee in answer["sites"]:
        if caller not in node:
            continue
        ran_callers.add(node[caller])
        # `Mock_HandlerInterface_62770fa1->handle`: a double PHPUnit made of
        # a class or interface of the tree, standing in for its method.
        if callee.startswith("Mock_"):
            double = MOCK.match(callee)
            if double:
                mocked.add((node[caller], line, double.group(1).lower(), callee_short.lower()))
            continue
        ran[(node[caller], line)][callee_short.lower()].add(
            node.get(callee, "unmapped") if callee in functions else "outside")

    own_constructor = {class_of(n[0], by_id, by_file) for n in nodes if n[5] in FUNCTION_NODES and n[4] == "__construct"}
    verdicts = collections.Counter()
    details = []
    cvn_pairs = set()
    for (s, t, sf, sl, se, sn, st, tf, tl, tn, tt, written, line, tier, conf, ex) in edges:
        if st not in FUNCTION_NODES or s not in ran_callers:
            continue
        cvn_pairs.add((s, t))
        where = "same" if sf == tf else "cross"
        target_class = class_of(t, by_id, by_file) if tt in FUNCTION_NODES else None
        if (s, t) in traced or (s, t) in constructed or (s, t) in declared or (
                target_class and (s, line, by_id[target_class][4].lower(), tn.lower()) in mocked):
            verdicts[(where, "right")] += 1
            continue
        wanted = "__construct" if tt in TYPE_NODES else tn.lower()
        went = ran.get((s, line), {}).get(wanted)
        if went and tt in TYPE_NODES and t not in own_constructor:
            # `new C` of a class without a constructor of its own runs a
            # base's, which the trace names instead of C: nothing is known.
            went = None
        verdict = "wrong" if went else "not run"
        verdicts[(where, verdict)] += 1
        if verdict == "wrong":
            real = ", ".join(sorted(f"{by_id[n][1]}:{by_id[n][4]}" if n in by_id else n for n in went))
            details.append(f"wrong\t{sf}:{line}\t{sn}\t{written}\t-> {tf}:{tn}\tran: {real}")
    # `new TestHandler` runs the constructor TestHandler inherits, which the
    # trace names instead of the class made: an edge from that call line
    # to a class stands for it.
    class_edge_lines = {(e[0], e[12]) for e in edges if e[10] in TYPE_NODES}
    missed = collections.defaultdict(list)
    found = collections.Counter()
    total = collections.Counter()
    for a, b in traced:
        where = "same" if by_id[a][1] == by_id[b][1] else "cross"
        total[where] += 1
        cls = class_of(b, by_id, by_file) if by_id[b][4] == "__construct" else None
        made_here = any((a, line) in class_edge_lines for line in constructed_at.get((a, b), ()))
        if (a, b) in cvn_pairs or (cls and (a, cls) in cvn_pairs) or made_here or \
                any((a, base) in cvn_pairs for base in bases_of[b]):
            found[where] += 1
        else:
            missed[where].append(f"missed\t{by_id[a][1]}:{by_id[a][4]}\t-> {by_id[b][1]}:{by_id[b][4]}")
    print(f"{name}: cvn indexed in {index_seconds:.1f} s; {len(edges)} CALLS edges; "
          f"{len(traced)} traced pairs over {len(functions)} functions that ran "
          f"({answer['test_files']} test files, {answer['failed_test_files']} not passing)")
    for where in ("cross", "same"):
        right, wrong, unrun = (verdicts[(where, v)] for v in ("right", "wrong", "not run"))
        print(f"  {where}: P {100 * right / max(right + wrong, 1):.1f}  R {100 * found[where] / max(total[where], 1):.1f}"
              f"  (right {right}, wrong {wrong}, not run {unrun}; pairs {found[where]} of {total[where]})")
    if args.details:
        os.makedirs(args.details, exist_ok=True)
        with open(os.path.join(args.details, name + ".tsv"), "w") as handle:
            handle.write("\n".join(sorted(details)) + "\n")
            handle.write("\n".join(sorted(missed["cross"] + missed["same"])) + "\n")


def main():
    parser = tree_judge_arguments(TREES, "/tmp/php_trace_truth")
    parser.add_argument("--fetched-debian", default="/tmp/call_truth-debian")
    judge_named_trees(parser, TREES, judge)


if __name__ == "__main__":
    main()
