"""Call edges of the Linux 6.1 sources that cannot be true, counted.

No resolver runs here (there is no build configuration at hand), but some
edges are wrong whatever the configuration:
- from the kernel into `tools/`, a separate user-space tree built on its own;
- from one `arch/<a>` to another `arch/<b>`: no build holds two;
- from one file to a `static` function of another `.c` file, which only its
  own file can call (a `static inline` of a header is callable from every
  includer, so only `.c` targets count);
- from C to a file of another language;
and the targets of a few calls whose true home is known: `memset`
(`lib/string.c`, or the arch's assembly, which is not indexed),
`sprintf` (`lib/vsprintf.c`), `start_kernel` (`init/main.c`), `printk`
(a macro over `_printk` of `kernel/printk/printk.c`: an edge to a function
named `printk` is never right), `spin_lock_irqsave` (a macro of
`include/linux/spinlock.h`).
The counts come from read-only queries of cvn's graph; the `static` test
reads the target's definition line in the tree.
"""
import collections
import os
import re
import time

import cvn_graph
import trees

ARCH = re.compile(r"^\./arch/([^/]+)/")

# name -> the files an edge to a function of that name may rightly end in.
KNOWN_HOMES = {
    "memset": {"./lib/string.c"},
    "sprintf": {"./lib/vsprintf.c"},
    "start_kernel": {"./init/main.c"},
    "printk": set(),
    "spin_lock_irqsave": set(),
}

CALLS = "*code_edge{source: s, target: t, relation: 'CALLS'}"


def query(session, label, script):
    started = time.monotonic()
    rows = session.query(script)
    print(f"[linux] {label}: {time.monotonic() - started:.0f} s", flush=True)
    return rows


def is_static_definition(tree, file, row, cache):
    """Whether the definition starting at the stored `row` of `file` is
    declared `static` (the storage class opens the definition's record)."""
    if file not in cache:
        try:
            with open(os.path.join(tree, file[2:]), encoding="utf-8", errors="replace") as handle:
                cache[file] = handle.read().split("\n")
        except OSError:
            cache[file] = []
    lines = cache[file]
    head = " ".join(lines[row:row + 2]) if row < len(lines) else ""
    return re.match(r"\s*(__\w+\s+)*static\b", head) is not None


def measure(args):
    scratch = args.scratch
    tree = os.path.join(scratch, "linux-tree")
    if not os.path.isdir(tree):
        trees.link_tree(args.linux, tree)
    # Debian's linux-source package ends its top .gitignore with `/*`, which
    # would leave cvn's walk nothing; in a git checkout those files are
    # tracked and the rule never applies to them. Only the link goes.
    top_ignore = os.path.join(tree, ".gitignore")
    if os.path.exists(top_ignore):
        os.remove(top_ignore)
    session = cvn_graph.CvnSession(args.cvn, tree, os.path.join(scratch, "linux-cvn"), index_seconds=4 * 3600)
    lines = [f"\n== Linux 6.1: edges that cannot be true (indexed in {session.index_seconds:.0f} s) =="]
    try:
        total = query(session, "all edges", f"?[count(s)] := {CALLS}")[0][0]
        cross = query(session, "cross-file edges", f"?[count(s)] := {CALLS}, *code_node{{id: s, file_path: sf}}, "
                                                   f"*code_node{{id: t, file_path: tf}}, sf != tf")[0][0]
        lines.append(f"  CALLS edges: {total}, cross-file: {cross}")
        into_tools = query(session, "into tools/", f"?[count(s)] := {CALLS}, *code_node{{id: t, file_path: tf}}, "
                                                   f"starts_with(tf, './tools/'), *code_node{{id: s, file_path: sf}}, "
                                                   f"!starts_with(sf, './tools/')")[0][0]
        lines.append(f"  from the kernel into tools/: {into_tools}")
        pairs = query(session, "arch pairs", f"?[sf, tf, count(s)] := {CALLS}, *code_node{{id: s, file_path: sf}}, "
                                             f"starts_with(sf, './arch/'), *code_node{{id: t, file_path: tf}}, "
                                             f"starts_with(tf, './arch/')")
        across = collections.Counter()
        for sf, tf, count in pairs:
            a, b = ARCH.match(sf), ARCH.match(tf)
            if a and b and a.group(1) != b.group(1):
                across[(a.group(1), b.group(1))] += count
        top = ", ".join(f"{a}->{b} {n}" for (a, b), n in across.most_common(5))
        lines.append(f"  from one arch/<a> to another: {sum(across.values())} ({top})")
        into_arch = query(session, "into arch/ from outside",
                          f"?[tf, count(s)] := {CALLS}, *code_node{{id: t, file_path: tf}}, starts_with(tf, './arch/'), "
                          f"*code_node{{id: s, file_path: sf}}, !starts_with(sf, './arch/')")
        by_arch = collections.Counter()
        for tf, count in into_arch:
            match = ARCH.match(tf)
            by_arch[match.group(1) if match else "?"] += count
        lines.append(f"  from outside arch/ into arch/<a>: {sum(by_arch.values())} "
                     f"({', '.join(f'{a} {n}' for a, n in by_arch.most_common(6))})")
        targets = query(session, "cross-file targets in .c files",
                        f"?[t, tf, tl, count(s)] := {CALLS}, *code_node{{id: t, file_path: tf, start_line: tl}}, "
                        f"ends_with(tf, '.c'), *code_node{{id: s, file_path: sf}}, sf != tf")
        cache, static_edges, static_targets = {}, 0, 0
        for _, tf, tl, count in targets:
            if is_static_definition(args.linux, tf, tl, cache):
                static_edges += count
                static_targets += 1
        lines.append(f"  to a static function of another file: {static_edges} edges to {static_targets} functions")
        for extension in (".c", ".h"):
            other = query(session, f"from {extension} to other languages",
                          f"?[tf, count(s)] := {CALLS}, *code_node{{id: s, file_path: sf}}, ends_with(sf, '{extension}'), "
                          f"*code_node{{id: t, file_path: tf}}, !ends_with(tf, '.c'), !ends_with(tf, '.h')")
            kinds = collections.Counter()
            for tf, count in other:
                kinds[os.path.splitext(tf)[1] or tf] += count
            lines.append(f"  from {extension} files to other languages: {sum(kinds.values())} "
                         f"({', '.join(f'{k} {n}' for k, n in kinds.most_common(5))})")
        for name, homes in KNOWN_HOMES.items():
            rows = query(session, f"targets of {name}",
                         f"?[tf, count(s)] := {CALLS}, *code_node{{id: t, name: '{name}', file_path: tf}}")
            spread = sorted(rows, key=lambda r: -r[1])
            right = sum(n for tf, n in rows if tf in homes)
            where = ", ".join(f"{tf} {n}" for tf, n in spread[:4])
            lines.append(f"  calls of {name}: {sum(n for _, n in rows)}, {right} to its home; {where}")
        hotspots = session.tool("code_hotspots", {})
        section = hotspots.split("=== Most Called Functions ===", 1)[-1].strip().splitlines()[:10]
        lines.append("  code_hotspots, most called:\n" + "\n".join("    " + line.strip() for line in section))
    finally:
        session.close()
    return "\n".join(lines)
