#!/usr/bin/python3
"""How true cvn's Go call edges are, judged by go/types (oracle_go.go).

    bench/call_truth/go_truth.py [--cvn PATH] [--packages net/http ...] [--untuned] [--details FILE]
    bench/call_truth/go_truth.py --project net-http|cobra|mux|sftp [--details FILE]

Debian's Go 1.19 standard library (GOROOT /usr/lib/go-1.19) is linked
into a scratch folder and indexed whole by the built `cvn mcp`; the oracle
type-checks the judged packages from source (offline) and lists every call
of a named function or method. An edge from a judged file is "right" when
the oracle's target at (file, call line, called name) is the edge's target
(file and `func` line), "wrong" when the oracle's site goes to another
function of the tree, "outside" when it goes only outside it (a builtin, a
conversion). Interface calls and calls of function values are "none" to
the oracle and left out. P(in) = right / (right + wrong); P = right /
(right + wrong + outside). Recall: the oracle's (enclosing function,
target) pairs that cvn has as an edge. Needs the Go toolchain.

--project indexes one folder alone, as a user's project is: net/http as
the folder `http` of a project (its sub-packages with it), or a Debian Go
module (`golang-github-spf13-cobra-dev`, `golang-github-gorilla-mux-dev`,
`golang-github-pkg-sftp-dev`: sources under /usr/share/gocode/src) as the
project's root. The standard library and every other package are outside
it; the oracle still type-checks against them (GOPATH=/usr/share/gocode,
GO111MODULE=off, offline), every package of the folder is judged, and a
call that goes outside the folder, an outside interface's method included
(`r.Body.Close()` on an io.ReadCloser, `mu.Lock()` on a sync.Mutex), is
"out": a cvn edge there is "outside", a wrong answer. The most common
targets of those edges are listed.
"""
import argparse
import collections
import json
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import cvn_graph  # noqa: E402
from trees import UNTUNED_GO_PACKAGES, link_tree  # noqa: E402

GOROOT = "/usr/lib/go-1.19"
SOURCE = os.path.join(GOROOT, "src")
GOCODE = "/usr/share/gocode/src"
# A project made of one folder: (the tree it lies in, its import path, the
# folder of the project it is indexed as; "" its root).
PROJECTS = {
    "net-http": (SOURCE, "net/http", "http"),
    "cobra": (GOCODE, "github.com/spf13/cobra", ""),
    "mux": (GOCODE, "github.com/gorilla/mux", ""),
    "sftp": (GOCODE, "github.com/pkg/sftp", ""),
    "fsnotify": (GOCODE, "github.com/fsnotify/fsnotify", ""),
    "afero": (GOCODE, "github.com/spf13/afero", ""),
    # Nobody tuned on these before they were measured.
    "viper": (GOCODE, "github.com/spf13/viper", ""),
    "pflag": (GOCODE, "github.com/spf13/pflag", ""),
    "hcl": (GOCODE, "github.com/hashicorp/hcl", ""),
    "burntsushi-toml": (GOCODE, "github.com/BurntSushi/toml", ""),
    "go-toml": (GOCODE, "github.com/pelletier/go-toml", ""),
    "testify": (GOCODE, "github.com/stretchr/testify", ""),
    "properties": (GOCODE, "github.com/magiconair/properties", ""),
    "blackfriday": (GOCODE, "github.com/russross/blackfriday/v2", ""),
    "yaml-v3": (GOCODE, "gopkg.in/yaml.v3", ""),
    "ini": (GOCODE, "gopkg.in/ini.v1", ""),
    "x-net": (GOCODE, "golang.org/x/net", ""),
    "x-crypto": (GOCODE, "golang.org/x/crypto", ""),
    "x-text": (GOCODE, "golang.org/x/text", ""),
    # A third set, measured before anything was changed for it.
    "mapstructure": (GOCODE, "github.com/mitchellh/mapstructure", ""),
    "go-spew": (GOCODE, "github.com/davecgh/go-spew", ""),
    "cast": (GOCODE, "github.com/spf13/cast", ""),
    # A fourth set, measured before anything was changed for it.
    "yaml-v2": (GOCODE, "gopkg.in/yaml.v2", ""),
    "objx": (GOCODE, "github.com/stretchr/objx", ""),
    "pkg-errors": (GOCODE, "github.com/pkg/errors", ""),
    "gotenv": (GOCODE, "github.com/subosito/gotenv", ""),
    "go-difflib": (GOCODE, "github.com/pmezard/go-difflib", ""),
    "go-md2man": (GOCODE, "github.com/cpuguy83/go-md2man", ""),
    # A fifth set, measured before anything was changed for it.
    "kr-fs": (GOCODE, "github.com/kr/fs", ""),
    "jwalterweatherman": (GOCODE, "github.com/spf13/jwalterweatherman", ""),
    "sanitized-anchor-name": (GOCODE, "github.com/shurcooL/sanitized_anchor_name", ""),
    "x-term": (GOCODE, "golang.org/x/term", ""),
    "x-sys": (GOCODE, "golang.org/x/sys", ""),
    # A sixth set, measured before anything was changed for it.
    "logrus": (GOCODE, "github.com/sirupsen/logrus", ""),
    "go-cmp": (GOCODE, "github.com/google/go-cmp", ""),
    "uuid": (GOCODE, "github.com/google/uuid", ""),
    "websocket": (GOCODE, "github.com/gorilla/websocket", ""),
    "golang-lru": (GOCODE, "github.com/hashicorp/golang-lru", ""),
    "httprouter": (GOCODE, "github.com/julienschmidt/httprouter", ""),
    # A seventh set, measured before anything was changed for it.
    "urfave-cli": (GOCODE, "github.com/urfave/cli", ""),
    "gods": (GOCODE, "github.com/emirpasic/gods", ""),
    # An eighth set, measured before anything was changed for it (chi's
    # packages import it as its module names it, `.../chi/v5`, a path
    # Debian does not install: see MODULE_PATHS).
    "chi": (GOCODE, "github.com/go-chi/chi", ""),
    # A ninth set, measured before anything was changed for it.
    "logr": (GOCODE, "github.com/go-logr/logr", ""),
    "gorilla-handlers": (GOCODE, "github.com/gorilla/handlers", ""),
    "btree": (GOCODE, "github.com/google/btree", ""),
    # A tenth set, measured before anything was changed for it.
    "glob": (GOCODE, "github.com/gobwas/glob", ""),
    # An eleventh set, measured before anything was changed for it.
    "cron": (GOCODE, "github.com/robfig/cron", ""),
    "go-flags": (GOCODE, "github.com/jessevdk/go-flags", ""),
    # A twelfth set, measured before anything was changed for it: a
    # command-line parser built from nested, embedded structs and a DNS
    # protocol library of many record types behind one interface, and gRPC
    # (`apt-get install golang-github-alecthomas-kong-dev golang-github-miekg-dns-dev
    # golang-google-grpc-dev`).
    "kong": (GOCODE, "github.com/alecthomas/kong", ""),
    "miekg-dns": (GOCODE, "github.com/miekg/dns", ""),
    "grpc": (GOCODE, "google.golang.org/grpc", ""),
    # A fourteenth set, measured before anything was changed for it: a
    # database driver behind database/sql's interfaces, a Markdown engine
    # of parsers and renderers registered as extensions, and a terminal
    # library of screens and events (`apt-get install
    # golang-github-go-sql-driver-mysql-dev golang-github-yuin-goldmark-dev
    # golang-github-gdamore-tcell.v2-dev`).
    "mysql": (GOCODE, "github.com/go-sql-driver/mysql", ""),
    "goldmark": (GOCODE, "github.com/yuin/goldmark", ""),
    "tcell": (GOCODE, "github.com/gdamore/tcell/v2", ""),
    # A sixteenth set, measured before anything was changed for it: a
    # terminal UI toolkit whose widgets embed one box, a structured logger
    # of encoders and cores behind interfaces, a command-line framework, an
    # HTTP framework of routes and a context, a zero-allocation logger of
    # chained events, an expression language's compiler and VM, and a
    # configuration language's parser (`apt-get install
    # golang-github-rivo-tview-dev golang-go.uber-zap-dev
    # golang-github-urfave-cli-v2-dev golang-github-gin-gonic-gin-dev
    # golang-github-rs-zerolog-dev golang-github-antonmedv-expr-dev
    # golang-github-hashicorp-hcl-v2-dev`).
    "tview": (GOCODE, "github.com/rivo/tview", ""),
    "zap": (GOCODE, "go.uber.org/zap", ""),
    "urfave-cli-v2": (GOCODE, "github.com/urfave/cli/v2", ""),
    "gin": (GOCODE, "github.com/gin-gonic/gin", ""),
    "zerolog": (GOCODE, "github.com/rs/zerolog", ""),
    "expr": (GOCODE, "github.com/antonmedv/expr", ""),
    "hcl-v2": (GOCODE, "github.com/hashicorp/hcl/v2", ""),
    # The same set's second half: a metrics library of collectors and
    # registries behind interfaces, its /proc parsers and text formats, an
    # HTTP framework whose packages import it by its `/v4` path (see
    # MODULE_PATHS), and the experimental generic packages (`apt-get install
    # golang-github-prometheus-client-golang-dev golang-github-labstack-echo-dev
    # golang-golang-x-exp-dev`).
    "client-golang": (GOCODE, "github.com/prometheus/client_golang", ""),
    "procfs": (GOCODE, "github.com/prometheus/procfs", ""),
    "prometheus-common": (GOCODE, "github.com/prometheus/common", ""),
    "echo": (GOCODE, "github.com/labstack/echo", ""),
    "x-exp": (GOCODE, "golang.org/x/exp", ""),
    # An eighteenth set, untuned, chosen for generics: zclconf's go-cty 1.12
    # (a dynamic type system whose `cty/set` is a generic `Set[T]` behind a
    # `Rules[T]` interface; installed with hcl v2) and alecthomas's assert
    # v2 (generic assertions; installed with kong).
    "go-cty": (GOCODE, "github.com/zclconf/go-cty", ""),
    "alecthomas-assert": (GOCODE, "github.com/alecthomas/assert/v2", ""),
    # A nineteenth set, untuned, measured before anything was changed for
    # it: godbus's D-Bus bindings v5 (connections, messages encoded and
    # decoded by reflection, exported objects; imported by its `/v5` path,
    # see MODULE_PATHS), go-playground's validator v10 (struct tags parsed
    # into cached validations run by reflection), json-iterator (a JSON
    # codec of encoders and decoders behind interfaces, package `jsoniter`
    # at a path ending in `go`), x/tools, protobuf's Go runtime and
    # generated descriptors, rogpeppe's go-internal and x/mod, all
    # installed as dependencies of the packages above.
    "godbus": (GOCODE, "github.com/godbus/dbus", ""),
    "validator": (GOCODE, "github.com/go-playground/validator/v10", ""),
    "json-iterator": (GOCODE, "github.com/json-iterator/go", ""),
    "x-tools": (GOCODE, "golang.org/x/tools", ""),
    "protobuf": (GOCODE, "google.golang.org/protobuf", ""),
    "go-internal": (GOCODE, "github.com/rogpeppe/go-internal", ""),
    "x-mod": (GOCODE, "golang.org/x/mod", ""),
    # A twentieth set, untuned, chosen for interfaces and embedded structs:
    # kingpin's command-line parser (clauses built from embedded mixins,
    # flag values behind a `Value` interface; installed with other
    # alecthomas packages) and x/oauth2 (token sources wrapping one another
    # behind one interface, a package per provider).
    "kingpin": (GOCODE, "github.com/alecthomas/kingpin", ""),
    "x-oauth2": (GOCODE, "golang.org/x/oauth2", ""),
    # A twenty-first set, untuned, measured before anything was changed for
    # it: a JSON query language's lexer, parser and tree interpreter, its
    # functions a table of entries and its values plain interfaces
    # (installed as a dependency of aws-sdk-go).
    "go-jmespath": (GOCODE, "github.com/jmespath/go-jmespath", ""),
    "go-diff": (GOCODE, "github.com/sergi/go-diff", ""),
    "jwt-go": (GOCODE, "github.com/dgrijalva/jwt-go", ""),
    "assertions": (GOCODE, "github.com/smartystreets/assertions", ""),
    # A twenty-second set, untuned, measured before anything was changed
    # for it: msgpack v4 (an encoder and decoder driven by reflection, a
    # table of functions per kind; imported by its `/v4` path, see
    # MODULE_PATHS), goconvey (a test DSL of nested contexts and its web
    # runner's packages, dot-imported by its examples), go-kit's log (a
    # logger interface wrapped by level filters, contexts and
    # formatters) and go-colorful (colour spaces as methods of one value
    # type); then golang/protobuf (the older API wrapping the newer
    # runtime), ugorji's codec (handles and drivers per format), gotextdiff
    # (a diff algorithm and spans), go-systemd v22 (D-Bus, journal and
    # activation helpers, some of them cgo files; see MODULE_PATHS),
    # uber's atomic (generated wrappers), uniseg (Unicode segmentation
    # tables), oglematchers (matchers behind one interface) and reflect2,
    # all installed as dependencies of the packages above.
    "msgpack": (GOCODE, "github.com/vmihailenco/msgpack", ""),
    "goconvey": (GOCODE, "github.com/smartystreets/goconvey", ""),
    "go-kit-log": (GOCODE, "github.com/go-kit/log", ""),
    "go-colorful": (GOCODE, "github.com/lucasb-eyer/go-colorful", ""),
    "golang-protobuf": (GOCODE, "github.com/golang/protobuf", ""),
    "ugorji-go": (GOCODE, "github.com/ugorji/go", ""),
    "gotextdiff": (GOCODE, "github.com/hexops/gotextdiff", ""),
    "go-systemd": (GOCODE, "github.com/coreos/go-systemd", ""),
    "uber-atomic": (GOCODE, "go.uber.org/atomic", ""),
    "uniseg": (GOCODE, "github.com/rivo/uniseg", ""),
    "oglematchers": (GOCODE, "github.com/jacobsa/oglematchers", ""),
    "reflect2": (GOCODE, "github.com/modern-go/reflect2", ""),
    # A twenty-third set, untuned, measured before anything was changed for
    # it, all installed as dependencies of the packages above: logfmt's
    # encoder and decoder of key=value records, kylelemons' godebug (a
    # pretty-printer of reflected values and a line diff) and go-test's
    # deep (a recursive comparison of reflected values).
    "go-logfmt": (GOCODE, "github.com/go-logfmt/logfmt", ""),
    "godebug": (GOCODE, "github.com/kylelemons/godebug", ""),
    "go-test-deep": (GOCODE, "github.com/go-test/deep", ""),
    # A twenty-fourth set, untuned, measured before anything was changed for
    # it, installed as dependencies of the packages above: kr's pretty (a
    # formatter and differ of reflected values over kr/text), Google's glog
    # (levelled logging through one logging struct's buffers and flags) and
    # pkg/diff (Myers' diff over an interface of sequences, and its writers).
    "kr-pretty": (GOCODE, "github.com/kr/pretty", ""),
    "glog": (GOCODE, "github.com/golang/glog", ""),
    "pkg-diff": (GOCODE, "github.com/pkg/diff", ""),
    # A twenty-fifth set, untuned, measured before anything was changed for
    # it, installed as dependencies of the packages above: golang.org/x's
    # sync (error groups, semaphores, singleflight over mutexes and
    # channels), creack's pty (pseudo-terminals through ioctl wrappers per
    # system), gdamore's encoding (character maps behind x/text's
    # Encoding) and mattn's go-runewidth (display widths from tables and a
    # condition struct).
    "x-sync": (GOCODE, "golang.org/x/sync", ""),
    "pty": (GOCODE, "github.com/creack/pty", ""),
    "gdamore-encoding": (GOCODE, "github.com/gdamore/encoding", ""),
    "go-runewidth": (GOCODE, "github.com/mattn/go-runewidth", ""),
    # A twenty-sixth, untuned, measured before anything was changed for it:
    # uber's zap (a structured logger: encoders, cores and sinks behind
    # zapcore's interfaces, a sugared logger over the typed one, fields
    # made by one constructor per type), installed as a dependency of the
    # packages above.
    "zap": (GOCODE, "go.uber.org/zap", ""),
}
# Projects whose go.mod names a module path other than the folder Debian
# installs them in: the oracle reads the folder through a link at that path
# (a private GOPATH before Debian's), so that the project's own imports of
# it resolve to its files.
MODULE_PATHS = {"chi": "github.com/go-chi/chi/v5", "echo": "github.com/labstack/echo/v4",
                "godbus": "github.com/godbus/dbus/v5", "msgpack": "github.com/vmihailenco/msgpack/v4",
                "go-systemd": "github.com/coreos/go-systemd/v22"}
# Dependencies a project imports by a major-version path (`.../v13`) that
# Debian installs without it: go/build finds no package there, the judged
# package fails to type-check and every call in it reads "out". The oracle
# reads them through links at those paths in the same private GOPATH.
DEPENDENCY_PATHS = {
    "hcl-v2": {"github.com/apparentlymart/go-textseg/v13": "github.com/apparentlymart/go-textseg"},
    # (hcl v1's folder holds v2 beside it once both are installed.)
    "hcl": {"github.com/apparentlymart/go-textseg/v13": "github.com/apparentlymart/go-textseg"},
    "zerolog": {"github.com/coreos/go-systemd/v22": "github.com/coreos/go-systemd"},
    "client-golang": {"github.com/cespare/xxhash/v2": "github.com/cespare/xxhash"},
}
DEFAULT_PACKAGES = ["net/http", "net/http/cgi", "net/http/httputil", "net/http/httptest", "net/http/fcgi",
                    "net/http/cookiejar", "net/http/pprof", "net/url", "net/textproto", "os/exec",
                    "mime/multipart"]


def oracle(scratch, packages, root=SOURCE, prefix=None, decls=False, gopath_first=None):
    env = dict(os.environ, GOROOT=GOROOT, GOCACHE=os.path.join(scratch, "gocache"),
               GOPATH=os.path.join(scratch, "gopath"), GOFLAGS="")
    binary = os.path.join(scratch, "oracle_go")
    subprocess.run([os.path.join(GOROOT, "bin/go"), "build", "-o", binary, os.path.join(HERE, "oracle_go.go")],
                   env=env, check=True)
    # (The files that import "C" are the build's too: cgo is on for
    # linux/amd64, as cvn reads the platform.)
    flags = ["-cgo"]
    if prefix is not None:
        # A folder alone: what it imports comes from Debian's GOPATH, read
        # from source without modules (nothing is downloaded).
        env.update(GOPATH=os.path.dirname(GOCODE), GO111MODULE="off")
        if gopath_first:
            env["GOPATH"] = gopath_first + os.pathsep + env["GOPATH"]
        flags += ["-outside-interfaces"] + (["-prefix", prefix] if prefix else [])
    if decls:
        # (Lines of their own, {"decl": ...}, beside the call sites.)
        flags.append("-decls")
    text = subprocess.run([binary] + flags + [root] + packages, env=env, check=True, capture_output=True,
                          text=True).stdout
    return [json.loads(line) for line in text.splitlines() if line]


def project_packages(folder, import_path):
    """Every package of the folder: each folder below it holding a Go file
    that is no test, by its import path (testdata, vendor and folders Go
    ignores left out)."""
    packages = []
    for at, subfolders, names in os.walk(folder):
        subfolders[:] = sorted(d for d in subfolders
                               if d not in ("testdata", "vendor") and not d.startswith((".", "_")))
        if any(n.endswith(".go") and not n.endswith("_test.go") for n in names):
            rel = os.path.relpath(at, folder)
            packages.append(import_path if rel == "." else f"{import_path}/{rel}")
    return packages


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cvn", default=os.path.join(REPO, "build", "src", "cvn"))
    parser.add_argument("--scratch", default="/tmp/go_truth")
    parser.add_argument("--packages", nargs="*", default=DEFAULT_PACKAGES)
    parser.add_argument("--untuned", action="store_true", help="judge the packages nothing was tuned on instead")
    parser.add_argument("--project", choices=sorted(PROJECTS),
                        help="index this folder alone, the standard library outside the project")
    parser.add_argument("--details")
    args = parser.parse_args()
    shutil.rmtree(args.scratch, ignore_errors=True)
    tree = os.path.join(args.scratch, "tree")
    if args.project:
        source, import_path, prefix = PROJECTS[args.project]
        folder = os.path.join(source, import_path)
        if not os.path.isdir(folder):
            sys.exit(f"{folder} is missing: install the Debian package that holds {import_path}")
        # Real copies: the folder is the system's own package, which no
        # file cvn writes into the project may reach through a hard link.
        link_tree(folder, os.path.join(tree, prefix) if prefix else tree, writable=True)
        gopath = os.path.join(args.scratch, "module-gopath")

        def link(path, at):
            linked = os.path.join(gopath, "src", path)
            os.makedirs(os.path.dirname(linked), exist_ok=True)
            os.symlink(at, linked)
            return linked

        for path, installed in DEPENDENCY_PATHS.get(args.project, {}).items():
            link(path, os.path.join(GOCODE, installed))
        linked_gopath = gopath if os.path.isdir(gopath) or args.project in MODULE_PATHS else None
        if args.project in MODULE_PATHS:
            module = MODULE_PATHS[args.project]
            linked = link(module, folder)
            sites = oracle(args.scratch, project_packages(folder, module), linked, prefix, gopath_first=gopath)
        else:
            sites = oracle(args.scratch, project_packages(folder, import_path), folder, prefix,
                           gopath_first=linked_gopath)
    else:
        link_tree(SOURCE, tree)
        sites = oracle(args.scratch, UNTUNED_GO_PACKAGES if args.untuned else args.packages)
    (edges, indexed), index_seconds = cvn_graph.indexed_queries(args.cvn, tree, args.scratch, cvn_graph.EDGES, cvn_graph.FILES)
    print(f"cvn indexed in {index_seconds:.1f} s; {len(edges)} CALLS edges; {len(sites)} oracle sites")

    def rel(stored):
        return stored[2:] if stored.startswith("./") else stored

    # Only files cvn indexed are the tree: a target in a copy the project
    # vendors (`vendor/`, which cvn leaves out) is "out", as a nested
    # node_modules copy is for call_truth.py.
    indexed_files = {rel(row[0]) for row in indexed}
    for s in sites:
        if s["kind"] == "in" and s["target"] not in indexed_files:
            s["kind"] = "out"

    by_site = collections.defaultdict(list)
    for s in sites:
        by_site[(s["file"], s["line"], s["name"])].append(s)
    judged_files = {s["file"] for s in sites}
    verdicts = collections.Counter()
    outside_targets = collections.Counter()
    details = []
    pairs_cvn = set()
    for (s, t, sf, sl, se, sn, st, tf, tl, tn, tt, written, line, tier, conf, ex) in edges:
        sf, tf = rel(sf), rel(tf)
        if sf not in judged_files:
            continue
        pairs_cvn.add((sf, sl + 1, tf, tl + 1))
        name = (written or tn).split(".")[-1]
        found = by_site.get((sf, line, name))
        if not found:
            continue
        kinds = {x["kind"] for x in found}
        scope = "same" if sf == tf else "cross"
        if "in" in kinds:
            ok = any(x["kind"] == "in" and x["target"] == tf and x["target_line"] == tl + 1 for x in found)
            verdict = "right" if ok else "wrong"
        elif kinds == {"out"}:
            verdict = "outside"
            outside_targets[f"{tn} ({tf}:{tl + 1})"] += 1
        else:
            continue
        verdicts[(scope, verdict)] += 1
        if verdict != "right":
            want = [(x.get("target"), x.get("target_line")) for x in found]
            details.append(f"{verdict}\t{sf}:{line}\t{written}\t-> {tf}:{tl + 1} {tn}\twant {want}")
    wanted = collections.defaultdict(set)
    for x in sites:
        if x["kind"] == "in":
            scope = "same" if x["file"] == x["target"] else "cross"
            wanted[scope].add((x["file"], x["caller_line"], x["target"], x["target_line"]))
    for scope in ("cross", "same"):
        right, wrong, outside = (verdicts[(scope, v)] for v in ("right", "wrong", "outside"))
        found = len(wanted[scope] & pairs_cvn)
        p_in = 100 * right / max(right + wrong, 1)
        p = 100 * right / max(right + wrong + outside, 1)
        r = 100 * found / max(len(wanted[scope]), 1)
        print(f"{scope}: P(in) {p_in:.1f}  P {p:.1f}  R {r:.1f}  (right {right}, wrong {wrong}, outside {outside}; "
              f"pairs {found} of {len(wanted[scope])})")
    if outside_targets:
        print("most common targets of edges at calls that go outside: " +
              "; ".join(f"{n} {t}" for t, n in outside_targets.most_common(5)))
    if args.details:
        missed = sorted(p for scope in wanted for p in wanted[scope] - pairs_cvn)
        with open(args.details, "w") as handle:
            handle.write("\n".join(details) + "\n")
            handle.write("\n".join(f"missed\t{f}:{cl}\t-> {t}:{tl}" for f, cl, t, tl in missed) + "\n")
    shutil.rmtree(args.scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
