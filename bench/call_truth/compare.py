"""cvn's CALLS edges judged against an oracle's call sites.

The oracle gives, per caller file, every call site (called name, its line
and the call's first line, one-based) and where it goes: "in" (functions or
classes of the indexed tree, each with its file and the line range its
definition may be said to start on), "out" (something outside the tree, or
a parameter or variable holding nothing of it) or "none" (no answer).

A cvn edge (source node, target node, call_line) is looked up by (source
file, call_line, called name), the name being the edge's last name part or
its target's; its call line may be the name's line or the call's first:
- right: a site there goes "in" and the target is one of its targets;
- wrong target: the sites there go "in", none to this target;
- wrong, outside: the sites there go only "out";
- no call: the oracle saw no call of that name on that line;
- unknown: the sites there have no answer (left out of every figure).
A target matches when its file is the target's and its stored start row
(plus one) lies in the target's line range.

Recall is counted per (caller, target) pair, the form cvn stores (one edge
for a caller's calls of one target): an "in" site's caller is the innermost
node of the caller file holding its line, as cvn records callers; the pair
is found when cvn has an edge from that node to one of the site's targets.
A site whose called name is a parameter or variable of the caller (the
oracle knows its value only by inference) is not counted: such a call is
not a call of the function of that name.

Edges and pairs are "same-file" when both ends are in one file, else
"cross-file" (cvn's ends for edges, the oracle's for pairs).
"""
import collections
import os
import re

NAME_PARTS = re.compile(r"[A-Za-z_$][\w$]*")


def short_name(name):
    """The last identifier of a qualified name (`a.b.c`, `A::b`, `x->y`)."""
    parts = NAME_PARTS.findall(name or "")
    return parts[-1] if parts else ""


# One CALLS edge: source and target id, file, start and end row, name and
# kind; the callee as the call wrote it, the call line, tier, confidence and
# extractor.
Edge = collections.namedtuple("Edge", "source target sf sl se sn st tf tl tn tt written line tier conf ex")


class Verdicts:
    RIGHT = "right"
    WRONG_TARGET = "wrong target"
    WRONG_OUTSIDE = "wrong, outside"
    NO_CALL = "no call"
    UNKNOWN = "unknown"
    WRONG = (WRONG_TARGET, WRONG_OUTSIDE, NO_CALL)


def target_matches(edge_file, edge_row, target):
    file, first, last = target[0], target[1], target[2]
    return edge_file == file and first <= edge_row + 1 <= last


class Truth:
    """The oracle's sites, indexed for lookups."""

    def __init__(self, records, language_of=None):
        self.files = set()
        self.by_key = collections.defaultdict(list)
        self.sites_of = {}
        self.unjudged = {}  # file -> [first, last] line ranges the oracle read with errors
        for record in records:
            file = record["file"]
            if language_of and language_of(file) is None:
                continue
            self.files.add(file)
            self.sites_of[file] = record["sites"]
            if record.get("unjudged"):
                self.unjudged[file] = record["unjudged"]
            for site in record["sites"]:
                for line in {site["l"], site["s"]}:
                    self.by_key[(file, line, site["n"])].append(site)


def judge_edge(truth, edge):
    """(verdict, the sites it was judged on)."""
    if any(first <= edge.line <= last for first, last in truth.unjudged.get(edge.sf, ())):
        return Verdicts.UNKNOWN, []
    names = {short_name(edge.tn), short_name(edge.written)}
    sites = []
    for name in names:
        sites += truth.by_key.get((edge.sf, edge.line, name), [])
    if not sites:
        return Verdicts.NO_CALL, []
    # A call a macro's body makes has a site of its own, beside the macro
    # use's site (which goes "out"): that one says where the edge's
    # function stands, or that it is not known.
    through = [s for s in sites if s.get("w") == "macro body" and s["n"] == short_name(edge.tn)]
    if through:
        sites = through
    # Several functions one macro invocation defines share its line: the
    # oracle's caller name says which site is this edge's.
    if len({s.get("u") for s in sites}) > 1:
        own = [s for s in sites if s.get("u") == edge.sn]
        if own:
            sites = own
    inside = [s for s in sites if s["k"] == "in"]
    if inside:
        if any(target_matches(edge.tf, edge.tl, t) for s in inside for t in s["t"]):
            return Verdicts.RIGHT, inside
        return Verdicts.WRONG_TARGET, inside
    if any(s["k"] == "out" for s in sites):
        return Verdicts.WRONG_OUTSIDE, sites
    return Verdicts.UNKNOWN, sites


class CallerIndex:
    """The innermost caller node of each line of each file."""

    def __init__(self, callers):
        self.by_file = collections.defaultdict(list)
        for node_id, file, start, end, name, kind, *column in callers:
            if isinstance(start, int) and isinstance(end, int):
                first_column = column[0] if column and isinstance(column[0], int) else 0
                self.by_file[file].append((start, end, node_id, kind, first_column, name))
        for nodes in self.by_file.values():
            nodes.sort()

    def caller_of(self, file, line, column=None, name=None):
        """The node of `file` whose rows hold the one-based `line`, the
        narrowest of them (the file node when no other does). With the
        called name's zero-based `column`, a node that begins on that line
        after the name does not hold it: `var add = _curry2(function add()
        {...})` calls `_curry2` from the file, not from `add`. With the
        caller's `name` as the oracle gives it, of nodes as narrow the one
        so named: the functions one macro invocation defines share its
        rows."""
        row = line - 1
        best = None
        for start, end, node_id, kind, first_column, node_name in self.by_file.get(file, ()):
            if start > row:
                break
            if kind == "FILE":
                span = float("inf")
            elif end < row:
                continue
            elif start == row and isinstance(column, int) and first_column > column:
                continue
            else:
                span = end - start
            if best is None or span < best[0] or (span == best[0] and name and node_name == name != best[2]):
                best = (span, node_id, node_name)
        return best[1] if best else None


class Result:
    """Figures of one language, split by same-file and cross-file."""

    def __init__(self, language):
        self.language = language
        self.edges = {"same": collections.Counter(), "cross": collections.Counter()}
        self.pairs = {"same": collections.Counter(), "cross": collections.Counter()}
        self.wrong = []     # (verdict, scope, edge, sites)
        self.missed = []    # (scope, site, caller file)
        self.judged = []    # (verdict, scope, edge, sites): every edge judged, for comparing two builds
        self.by_tier = collections.defaultdict(collections.Counter)

    def precision(self, scope, strict):
        counts = self.edges[scope]
        right = counts[Verdicts.RIGHT]
        wrong = counts[Verdicts.WRONG_TARGET] + (counts[Verdicts.WRONG_OUTSIDE] + counts[Verdicts.NO_CALL] if strict else 0)
        return ratio(right, right + wrong)

    def recall(self, scope):
        counts = self.pairs[scope]
        return ratio(counts["found"], counts["found"] + counts["missed"])


def ratio(part, whole):
    return None if whole == 0 else part / whole


def compare(language, truth, edges, callers, is_language_file, target_filter=None):
    """Judges every edge whose caller file the oracle read and counts the
    oracle's pairs that cvn has. With `target_filter(target)` only the pairs
    of the targets it keeps are counted, and no edge is judged."""
    result = Result(language)
    by_source = collections.defaultdict(list)
    for edge in edges:
        by_source[edge.source].append(edge)
        if target_filter or edge.sf not in truth.files or not is_language_file(edge.sf):
            continue
        verdict, sites = judge_edge(truth, edge)
        scope = "same" if edge.sf == edge.tf else "cross"
        result.edges[scope][verdict] += 1
        result.by_tier[edge.tier][verdict] += 1
        result.judged.append((verdict, scope, edge, sites))
        if verdict in Verdicts.WRONG:
            result.wrong.append((verdict, scope, edge, sites))
    index = CallerIndex(callers)
    seen = set()
    for file in sorted(truth.files):
        if not is_language_file(file):
            continue
        for site in truth.sites_of[file]:
            if site["k"] != "in" or site.get("v") == "infer":
                continue
            targets = [t for t in site["t"] if target_filter is None or target_filter(t)]
            if not targets:
                continue
            caller = index.caller_of(file, site["l"], site.get("c"), site.get("u"))
            key = (caller, tuple(tuple(t[:3]) for t in targets))
            if key in seen:
                continue
            seen.add(key)
            scope = "same" if all(t[0] == file for t in targets) else "cross"
            found = caller is not None and any(
                target_matches(e.tf, e.tl, t) for e in by_source.get(caller, ()) for t in targets)
            result.pairs[scope]["found" if found else "missed"] += 1
            if not found:
                result.missed.append((scope, site, file))
    return result


def percent(value):
    return "   -  " if value is None else f"{100 * value:5.1f}%"


def table(results):
    """The figures of every language, one block of rows each."""
    width = max([12] + [len(r.language) + 1 for r in results])
    lines = [f"{'language':<{width}}{'scope':<7}{'edges':>8}{'right':>8}{'wrong':>7}{'outside':>8}{'no call':>8}"
             f"{'unknown':>8}{'P(in)':>8}{'P':>8}{'pairs':>8}{'R':>8}"]
    for result in results:
        for scope in ("cross", "same"):
            e = result.edges[scope]
            p = result.pairs[scope]
            judged = sum(e.values())
            lines.append(
                f"{result.language:<{width}}{scope:<7}{judged:>8}{e[Verdicts.RIGHT]:>8}{e[Verdicts.WRONG_TARGET]:>7}"
                f"{e[Verdicts.WRONG_OUTSIDE]:>8}{e[Verdicts.NO_CALL]:>8}{e[Verdicts.UNKNOWN]:>8}"
                f"{percent(result.precision(scope, False)):>8}{percent(result.precision(scope, True)):>8}"
                f"{p['found'] + p['missed']:>8}{percent(result.recall(scope)):>8}")
    return "\n".join(lines)


def recall_table(results):
    width = max([12] + [len(r.language) + 1 for r in results])
    lines = [f"{'language':<{width}}{'scope':<7}{'pairs':>8}{'found':>8}{'R':>8}"]
    for result in results:
        for scope in ("cross", "same"):
            p = result.pairs[scope]
            lines.append(f"{result.language:<12}{scope:<7}{p['found'] + p['missed']:>8}{p['found']:>8}"
                         f"{percent(result.recall(scope)):>8}")
    return "\n".join(lines)


def tier_table(results):
    width = max([12] + [len(r.language) + 1 for r in results])
    lines = [f"{'language':<{width}}{'tier':<10}{'edges':>8}{'P(in)':>8}{'P':>8}"]
    for result in results:
        for tier, counts in sorted(result.by_tier.items()):
            right = counts[Verdicts.RIGHT]
            lines.append(f"{result.language:<{width}}{tier:<10}{sum(counts.values()):>8}"
                         f"{percent(ratio(right, right + counts[Verdicts.WRONG_TARGET])):>8}"
                         f"{percent(ratio(right, right + sum(counts[v] for v in Verdicts.WRONG))):>8}")
    return "\n".join(lines)


def edge_pattern(verdict, edge, sites):
    """A short name for the kind of fault a wrong edge shows."""
    forms = sorted({s.get("f", "") for s in sites}) or ["-"]
    whys = sorted({s.get("w", "") for s in sites if s.get("w")})
    if edge.source == edge.target or (edge.sf, edge.sl) == (edge.tf, edge.tl):
        return f"{verdict}: self-loop ({'/'.join(forms)} call)"
    if verdict == Verdicts.NO_CALL:
        return verdict
    detail = "/".join(forms)
    if whys:
        detail += ", " + "/".join(whys)
    if verdict == Verdicts.WRONG_TARGET and any(
            t[0] == edge.tf and short_name(t[3]) == short_name(edge.tn) for s in sites for t in s.get("t", [])):
        return f"{verdict}: {detail} call, to another definition of that name in the oracle's file"
    return f"{verdict}: {detail} call"


def joined(receiver, name):
    """A call's callee as written: `receiver.name`, `A::name`, `p->name`."""
    if not receiver or receiver.endswith(("::", ".", "->")):
        return receiver + name
    return f"{receiver}.{name}"


def example_of_edge(edge, sites):
    truth = sorted({f"{t[0]}:{t[2]}" for s in sites for t in s.get("t", [])})
    said = truth[0] if truth else (sites[0].get("w") or "none") if sites else "no call here"
    receiver = next((s.get("r") for s in sites if s.get("r")), "")
    written = joined(receiver, short_name(edge.tn))
    return (f"{edge.sf}:{edge.line} `{written}` -> cvn {edge.tf}:{edge.tl + 1} {edge.tn} [{edge.tier}]; "
            f"oracle {said}")


def patterns(result, limit):
    """The most common kinds of wrong edge and of missed pair, one example
    each (the most frequent called name's first case)."""
    groups = collections.defaultdict(list)
    for verdict, scope, edge, sites in result.wrong:
        groups[(scope, edge_pattern(verdict, edge, sites))].append((short_name(edge.tn), example_of_edge(edge, sites)))
    for scope, site, file in result.missed:
        target = site["t"][0]
        groups[(scope, f"missed: {site.get('f', '-')} call")].append(
            (site["n"], f"{file}:{site['l']} `{joined(site.get('r', ''), site['n'])}` -> "
                        f"oracle {target[0]}:{target[2]}; cvn has no edge"))
    lines = []
    ranked = sorted(groups.items(), key=lambda item: -len(item[1]))[:limit]
    for (scope, name), cases in ranked:
        names = collections.Counter(n for n, _ in cases)
        top = ", ".join(f"{n} {c}" for n, c in names.most_common(4))
        example = next(e for n, e in cases if n == names.most_common(1)[0][0])
        lines.append(f"  {len(cases):>6}  {scope:<5} {name}  (names: {top})\n          e.g. {example}")
    return "\n".join(lines)


def write_details(result, prefix):
    """`prefix`-wrong.tsv: verdict, scope, caller file:line, the callee as
    written, cvn's target, tier, the oracle's targets; `prefix`-missed.tsv:
    scope, caller file:line, form, receiver, name, the oracle's target;
    `prefix`-judged.tsv: every judged edge's verdict, scope, caller
    file:line, callee as written, forms, receivers and cvn's target."""
    os.makedirs(os.path.dirname(prefix) or ".", exist_ok=True)
    with open(prefix + "-wrong.tsv.tmp", "w") as out:
        for verdict, scope, edge, sites in result.wrong:
            truth = ",".join(sorted({f"{t[0]}:{t[2]}" for s in sites for t in s.get("t", [])}))
            whys = ",".join(sorted({s.get("w", "") for s in sites if s.get("w")}))
            forms = ",".join(sorted({s.get("f", "") for s in sites}))
            out.write("\t".join([verdict, scope, f"{edge.sf}:{edge.line}", edge.written, forms,
                                 f"{edge.tf}:{edge.tl + 1}", edge.tn, edge.tier, truth or whys]) + "\n")
    os.replace(prefix + "-wrong.tsv.tmp", prefix + "-wrong.tsv")
    with open(prefix + "-missed.tsv.tmp", "w") as out:
        for scope, site, file in result.missed:
            out.write("\t".join([scope, f"{file}:{site['l']}", site.get("f", ""), site.get("r", ""), site["n"],
                                 ",".join(f"{t[0]}:{t[2]}" for t in site["t"])]) + "\n")
    os.replace(prefix + "-missed.tsv.tmp", prefix + "-missed.tsv")
    # Every judged edge, right ones included: the edges two builds differ
    # by, and what the oracle says of each, are a diff of two such files.
    with open(prefix + "-judged.tsv.tmp", "w") as out:
        for verdict, scope, edge, sites in result.judged:
            forms = ",".join(sorted({s.get("f", "") for s in sites}))
            receivers = ",".join(sorted({s.get("r", "") for s in sites if s.get("r")}))
            out.write("\t".join([verdict, scope, f"{edge.sf}:{edge.line}", edge.written, forms, receivers,
                                 f"{edge.tf}:{edge.tl + 1}", edge.tn]) + "\n")
    os.replace(prefix + "-judged.tsv.tmp", prefix + "-judged.tsv")
