#!/usr/bin/python3
"""How true cvn's C# call edges are, judged by the Mono compiler (oracle_csharp.py).

    bench/call_truth/csharp_truth.py [--tree cs-dnlib|cs-dbussharp|cs-nini|cs-nunit|cs-newtonsoft|cs-taglib|cs-sublib|cs-openmcdf|cs-xdt|cs-boogie ...] [--cvn PATH] [--details DIR]

Each tree is a Debian source package fetched once by `apt-get source`
under --fetched-debian, its library's folder hard-linked into a scratch
folder and indexed alone by the built `cvn mcp`. The oracle compiles the
same files with `mcs` and reads the IL's calls as (caller method, callee
method) pairs, each method by its class's simple name and its own name
(overloads are one method; call lines are not read).

A cvn CALLS edge from a method the oracle compiled is "right" when the
oracle has the pair (the target a method of that class and name, or for a
constructor call `new X(..)` the class X or its constructor), and also
when the target is an override of the oracle's method in a class derived
from the oracle's class (the compiler names the method a call was bound
to, the runtime may run an override); "wrong" when the oracle's calls
of that name from the method go to other methods, "no call" when it has
none (code compiled out by an `#if`, or a property read). P(in) = right /
(right + wrong), P = right / all judged. Edges from
property accessors and field initialisers (held by the class in cvn) are
not judged. Recall: the oracle's pairs whose caller cvn holds as a method,
found as an edge. Pairs are same-file or cross-file by cvn's nodes of the
two classes (a class of one name in several files: cross).

The tool check asks `code_callers` of the most called methods and `code_hierarchy`
(the subtypes, as an agent asks) of the interfaces with most
implementers, and compares with the oracle's. An answer the server says is
not yet the whole graph's is asked again until it is (cvn_graph.NOT_WHOLE);
one that never is, or an error, is told as such, never counted.
"""
import collections
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import cvn_graph  # noqa: E402
from call_truth import debian_sources  # noqa: E402
from trees import fresh_scratch, judge_named_trees, link_tree, tree_judge_arguments  # noqa: E402

# name: (source package, version, the library's folder, a stand-in for an
# assembly Mono does not ship here: (its file name, its C# source)[, the
# folders under the library's that are left out]).
TREES = {
    "cs-dnlib": ("dnlib", "2.1-3", "src", None),
    # dbus-sharp reads the user id through Mono.Posix, which this machine's
    # Mono lacks: a stand-in assembly of that one method lets it compile
    # (a call into it is outside the tree, as the real one's is).
    "cs-dbussharp": ("dbus-sharp", "0.8.1-2.1", "src",
                     ("Mono.Posix.dll",
                      "namespace Mono.Unix.Native { public static class Syscall { "
                      "public static uint geteuid () { return 0; } } }\n")),
    # Nini's tests need NUnit, which is no part of the library: left out.
    "cs-nini": ("nini", "1.1.0+dfsg.2-5.1", "Source", None, ("Test",)),
    # The mirror holds NUnit's upstream tarball only (no Debian patches
    # apply to the framework's sources): its assertion framework alone,
    # without the assembly's attributes, whose key file lies outside it.
    "cs-nunit": ("nunit", "2.6.4+dfsg-1.1", "src/NUnitFramework/framework", None, ("AssemblyInfo.cs",)),
    # Json.NET as the mirror's upstream tarball holds it (its tests need
    # NUnit's and other assemblies: the library alone), compiled for the
    # full framework, which reads the assemblies below (`apt-get install
    # libmono-system-data4.0-cil libmono-system-runtime-serialization4.0-cil
    # libmono-system-xml-linq4.0-cil libmono-system-numerics4.0-cil`).
    "cs-newtonsoft": ("newtonsoft-json", "6.0.8+dfsg-1.1", "Src/Newtonsoft.Json", None),
    # TagLib#: tag readers and writers of many media formats, one class
    # hierarchy of frames, boxes and blocks over a shared `ByteVector`.
    "cs-taglib": ("taglib-sharp", "2.1.0.0-5", "src/TagLib", None),
    # SubLib: subtitle formats and their parsers, with the character set
    # detector it carries under `External`; the command-line front end is
    # no part of the library.
    "cs-sublib": ("sublib", "0.9-5.1", "src", None, ("Executable",)),
    # OpenMcdf: compound document storage over red-black and binary trees;
    # `Directory.cs` is an old file its project no longer compiles.
    "cs-openmcdf": ("openmcdf", "1.5.4-3.1", "src/OLECompoundFileStorage", None, ("Directory.cs",)),
    # Microsoft.Web.XmlTransform, the XML document transforms NuGet's source
    # package carries (`xdt/XmlTransform`): locators and transforms found by
    # name through a type factory, over documents that keep their layout.
    # Its assembly attributes name a key file outside the folder: left out.
    "cs-xdt": ("nuget", "2.8.7+md510+dhx1-1.1", "xdt/XmlTransform", None, ("Properties",)),
    # Boogie's core: the abstract syntax of a verification language (one
    # deep hierarchy of nodes, visitors and duplicators over it), its parser
    # and type checker, with the libraries it is built on (Basetypes, Graph,
    # ParserHelper, CodeContractsExtender) in one assembly. Each project
    # carries its own copy of `cce.cs`; the extender's, the fullest, is the
    # one kept. The verifier's other projects need the prover's processes.
    "cs-boogie": ("boogie", "2.4.1+dfsg-0.1", "Source", None,
                  ("AIFramework", "AbsInt", "BVD", "BoogieDriver", "Concurrency", "Doomed", "ExecutionEngine",
                   "Forro", "Houdini", "Model", "ModelViewer", "Predication", "Provers", "UnitTests", "VCExpr",
                   "VCGeneration", "version.cs", "Core/cce.cs", "Graph/cce.cs", "Basetypes/cce.cs")),
    # Coco/R: a compiler generator that reads an attributed grammar and
    # writes a scanner and a parser (sets, a symbol table and a generator
    # over one grammar's nodes); its frame files are templates, not code.
    "cs-coco": ("coco-cs", "20110419-5.2", ".", None),
    # The Google Data client's core (`src/core` of gdata-sharp): Atom feeds,
    # entries and their extensions as one class hierarchy, parsers raising
    # events for them, and services over request factories; it reads JSON
    # through Newtonsoft.Json (`apt-get install libnewtonsoft-json5.0-cil`).
    "cs-gdata": ("gdata-sharp", "2.2.0.0+dfsg-1", "src/core", None),
}
# The framework's assemblies a tree compiles against beyond mcs's defaults.
REFERENCES = {
    "cs-xdt": ["System.Xml.dll", "System.Xml.Linq.dll", "System.Data.dll", "Microsoft.CSharp.dll"],
    "cs-boogie": ["System.Numerics.dll", "System.Xml.dll"],
    "cs-gdata": ["System.Xml.dll", "System.Configuration.dll",
                 "/usr/lib/cli/Newtonsoft.Json-5.0/Newtonsoft.Json.dll"],
    "cs-newtonsoft": ["System.Numerics.dll", "System.Runtime.Serialization.dll", "System.Xml.dll",
                      "System.Xml.Linq.dll", "System.Data.dll", "Microsoft.CSharp.dll"],
}

TYPE_NODES = {"CLASS", "INTERFACE", "STRUCT", "ENUM", "CONTROLLER", "SERVICE", "REPOSITORY"}
NODES = ("?[id, file, start, end, name, type] := *code_node{id, file_path: file, start_line: start, "
         "end_line: end, name, node_type: type}, type != 'FILE', type != 'IMPORT'")


def oracle(name, tree, work):
    stand_in = TREES[name][3]
    out = os.path.join(work, "oracle.json")
    if os.path.exists(out):
        return json.load(open(out))
    refs = [r for reference in REFERENCES.get(name, []) for r in ("--ref", reference)]
    if stand_in:
        stub_source = os.path.join(work, "stand_in.cs")
        with open(stub_source, "w") as handle:
            handle.write(stand_in[1])
        stub = os.path.join(work, stand_in[0])
        subprocess.run(["mcs", "-target:library", f"-out:{stub}", stub_source], check=True, capture_output=True)
        refs += ["--ref", stub]
    subprocess.run([sys.executable, os.path.join(HERE, "oracle_csharp.py"), tree, out,
                    "--work", work, *refs], check=True)
    return json.load(open(out))


def owners(nodes):
    """id -> (class simple name, file) of each method node, by the innermost type node around it."""
    by_file = collections.defaultdict(list)
    for id_, file, start, end, name, type_ in nodes:
        by_file[file].append((start, end, name, type_, id_))
    result = {}
    for file, items in by_file.items():
        types = [i for i in items if i[3] in TYPE_NODES]
        for start, end, name, type_, id_ in items:
            around = [t for t in types if t[0] <= start and end <= t[1] and t[4] != id_]
            if around:
                inner = max(around, key=lambda t: t[0])
                result[id_] = (inner[2], file, type_)
            elif type_ in TYPE_NODES:
                result[id_] = (None, file, type_)
    return result


def heirs_of(types, wanted):
    """Every in-tree type deriving from `wanted`, directly or not."""
    children = collections.defaultdict(set)
    for name, t in types.items():
        for base in t["bases"]:
            children[base].add(name)
    found, todo = set(), [wanted]
    while todo:
        for child in children[todo.pop()] - found:
            found.add(child)
            todo.append(child)
    return found


def upstream_sources(package, version, into):
    """The package's upstream tarball unpacked under `into`, for a package
    whose Debian part the mirror no longer holds (`apt-get source` then
    fetches the tarball and fails on the rest)."""
    unpacked = os.path.join(into, "upstream")
    if not os.path.isdir(unpacked):
        def tarballs():
            return [n for n in os.listdir(into) if n.startswith(package + "_") and ".orig.tar." in n]
        if not tarballs():
            subprocess.run(["apt-get", "source", "--download-only", f"{package}={version}"], cwd=into,
                           capture_output=True)
        tarballs = tarballs()
        if not tarballs:
            sys.exit(f"{package} {version}: no upstream tarball on the mirror")
        os.makedirs(unpacked + ".partial", exist_ok=True)
        subprocess.run(["tar", "xf", os.path.join(into, tarballs[0]), "-C", unpacked + ".partial",
                        "--strip-components=1"], check=True)
        os.rename(unpacked + ".partial", unpacked)
    return unpacked


def judge(name, args):
    package, version, folder, _, *rest = TREES[name]
    left_out = rest[0] if rest else ()
    into = os.path.join(args.fetched_debian, name)
    os.makedirs(into, exist_ok=True)
    try:
        source = debian_sources(package, version, into)
    except subprocess.CalledProcessError:
        source = upstream_sources(package, version, into)
    work = os.path.join(into, "oracle")
    os.makedirs(work, exist_ok=True)
    scratch = os.path.join(args.scratch, name)
    fresh_scratch(scratch)
    tree = os.path.join(scratch, "tree")
    link_tree(os.path.join(source, folder), tree)
    for below in left_out:
        path = os.path.join(tree, below)
        shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
    # The oracle compiles the very files cvn indexes.
    answer = oracle(name, tree, work)
    session = cvn_graph.CvnSession(args.cvn, tree, scratch)
    try:
        edges = session.query(cvn_graph.EDGES)
        nodes = session.query(NODES)
        tool_checks = check_tools(session, answer, nodes)
    finally:
        session.close()
    shutil.rmtree(scratch, ignore_errors=True)

    types = answer["types"]
    methods = {tuple(m) for m in answer["methods"]}
    pairs = {tuple(p) for p in answer["pairs"]}
    owner = owners(nodes)
    class_files = collections.defaultdict(set)
    for id_, (cls, file, type_) in owner.items():
        if type_ in TYPE_NODES:
            node_name = next(n[4] for n in nodes if n[0] == id_)
            class_files[node_name].add(file)

    def scope(a, b):
        fa, fb = class_files.get(a, set()), class_files.get(b, set())
        return "same" if len(fa) == 1 and fa == fb else "cross"

    def callee_of(target, tname, ttype):
        """The (class, method) an edge's target is, as the oracle names it."""
        if ttype in TYPE_NODES:
            return tname, ".ctor"
        cls = owner.get(target, (None,))[0]
        if cls is None:
            return None
        return cls, ".ctor" if tname == cls else tname

    ancestors = collections.defaultdict(set)
    for base in types:
        for heir in heirs_of(types, base):
            ancestors[heir].add(base)
    called_names = {(p[0], p[1], p[3]) for p in pairs}
    verdicts = collections.Counter()
    details = []
    cvn_pairs = set()
    overridden = set()
    for (s, t, sf, sl, se, sn, st, tf, tl, tn, tt, written, line, tier, conf, ex) in edges:
        if st in TYPE_NODES or st == "FILE":
            continue
        cls = owner.get(s, (None,))[0]
        if cls is None:
            continue
        caller = (cls, ".ctor" if sn == cls else sn)
        if caller not in methods:
            continue
        callee = callee_of(t, tn, tt)
        if callee is None:
            continue
        cvn_pairs.add(caller + callee)
        # (An edge to an override stands for the oracle's pair of each
        # method it overrides: counted apart, recall stays exact.)
        for base in ancestors.get(callee[0], ()):
            overridden.add(caller + (base, callee[1]))
        right = caller + callee in pairs or any(caller + (base, callee[1]) in pairs
                                                 for base in ancestors.get(callee[0], ()))
        # (No call of the name from that method at all: code the compiler
        # left out under an `#if`, or a property read as a call.)
        verdict = "right" if right else "wrong" if caller + (callee[1],) in called_names else "no call"
        where = scope(caller[0], callee[0])
        verdicts[(where, verdict)] += 1
        if not right:
            details.append(f"{verdict}\t{sf}:{line}\t{caller[0]}.{caller[1]}\t{written}\t-> {callee[0]}.{callee[1]}")
    cvn_methods = {(owner[n[0]][0], ".ctor" if n[4] == owner[n[0]][0] else n[4])
                   for n in nodes if n[0] in owner and n[5] not in TYPE_NODES and owner[n[0]][0]}
    wanted = collections.defaultdict(set)
    for p in pairs:
        if p[:2] in cvn_methods:
            wanted[scope(p[0], p[2])].add(p)
    print(f"{name}: cvn indexed in {session.index_seconds:.1f} s; {len(edges)} CALLS edges; "
          f"{len(pairs)} oracle pairs from {len(methods)} methods")
    for where in ("cross", "same"):
        right, wrong, none = (verdicts[(where, v)] for v in ("right", "wrong", "no call"))
        found = len(wanted[where] & cvn_pairs)
        by_override = len((wanted[where] - cvn_pairs) & overridden)
        print(f"  {where}: P(in) {100 * right / max(right + wrong, 1):.1f}  P {100 * right / max(right + wrong + none, 1):.1f}"
              f"  R {100 * found / max(len(wanted[where]), 1):.1f}"
              f"  (right {right}, wrong {wrong}, no call {none}; pairs {found} of {len(wanted[where])},"
              f" {by_override} more reached only through an override)")
    for line in tool_checks:
        print("  " + line)
    if args.details:
        os.makedirs(args.details, exist_ok=True)
        missed = sorted(p for where in wanted for p in wanted[where] - cvn_pairs)
        with open(os.path.join(args.details, name + ".tsv"), "w") as handle:
            handle.write("\n".join(details) + "\n")
            handle.write("\n".join(f"{'override' if (a, b, c, d) in overridden else 'missed'}\t{a}.{b}\t-> {c}.{d}"
                                   for a, b, c, d in missed) + "\n")


def check_tools(session, answer, nodes):
    """`code_callers` of the two most called methods and the heirs of the two
    most implemented interfaces, against the oracle."""
    lines = []
    pairs = [tuple(p) for p in answer["pairs"]]
    called = collections.Counter((p[2], p[3]) for p in pairs if p[3] != ".ctor")
    for (cls, method), _ in called.most_common(2):
        want = {(p[0], p[1]) for p in pairs if (p[2], p[3]) == (cls, method)}
        try:
            text = session.tool("code_callers", {"name": f"{cls}.{method}"})
        except cvn_graph.CvnError as error:
            lines.append(f"code_callers {cls}.{method}: no whole answer of the {len(want)} oracle callers ({error})")
            continue
        named = {c for c in want if f"{c[1]}" in text}
        lines.append(f"code_callers {cls}.{method}: {len(named)} of {len(want)} oracle callers named")
    types = answer["types"]
    interfaces = [n for n, t in types.items() if t["kind"] == "interface"]
    ranked = [n for n in sorted(interfaces, key=lambda n: -len(heirs_of(types, n)))[:2] if heirs_of(types, n)]
    for interface in ranked:
        want = heirs_of(types, interface)
        try:
            text = session.tool("code_hierarchy", {"type": interface})
        except cvn_graph.CvnError as error:
            lines.append(f"heirs of {interface}: no whole answer of the {len(want)} oracle subtypes ({error})")
            continue
        named = {c for c in want if c in text}
        lines.append(f"heirs of {interface}: {len(named)} of {len(want)} oracle subtypes named")
    return lines


def main():
    parser = tree_judge_arguments(TREES, "/tmp/csharp_truth")
    parser.add_argument("--fetched-debian", default="/tmp/call_truth-debian")
    judge_named_trees(parser, TREES, judge)


if __name__ == "__main__":
    main()
