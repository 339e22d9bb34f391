"""The trees the bench measures, as cvn sees them."""
import argparse
import fcntl
import hashlib
import os
import shutil

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Folders cvn skips on its walk, so their files are outside the indexed tree.
SKIPPED_FOLDERS = {"node_modules", ".git", "__pycache__"}

# Go standard packages no change was tuned on, for go_truth.py --untuned.
UNTUNED_GO_PACKAGES = ["go/parser", "go/printer", "go/doc", "html/template", "net/mail", "net/smtp", "crypto/x509",
                       "image/gif", "image/jpeg", "regexp/syntax", "text/tabwriter", "encoding/xml", "encoding/gob"]

# Packages nothing here was tuned on, to check that a change holds on code
# it was not made for: setuptools (with what it vendors), pkg_resources,
# wheel, PyYAML, cryptography's Python side, lazr, wadllib, blinker and
# argcomplete, as Debian installs them in DIST_PACKAGES.
DIST_PACKAGES = "/usr/lib/python3/dist-packages"
SETUPTOOLS_PACKAGES = ("setuptools", "pkg_resources", "wheel", "yaml", "cryptography", "lazr", "wadllib", "blinker",
                       "argcomplete")

# A second set nothing here was tuned on, of other authors and styles
# (zope's interfaces and components, hamcrest's matchers, pyasn1's codecs
# and the modules built on them, attrs, Automat, hyperlink, pyparsing,
# pyOpenSSL, service_identity, idna, incremental, constantly), as Debian
# installs them in DIST_PACKAGES.
UNTUNED_PACKAGES = ("zope", "hamcrest", "pyasn1", "pyasn1_modules", "attr", "automat", "hyperlink", "pyparsing",
                    "OpenSSL", "service_identity", "idna", "incremental", "constantly")

# Packages indexed each alone as a project of its own, everything else they
# import (the rest of the standard library, parso for jedi) outside the
# tree: the standard library's asyncio, email, logging, http, unittest,
# concurrent and importlib, Debian's jedi, parso, pyflakes, attrs,
# hyperlink and Automat, and pyenv's click, Jinja2, Werkzeug and Trio.
# Corpus name -> (root, folder).
STDLIB = "/usr/lib/python3.11"
# pyenv's Python 3.11 packages (click, Jinja2, Werkzeug, Trio: none of them
# Debian's, nothing here tuned on them), indexed each alone the same way.
SITE_PACKAGES = "/root/.pyenv/versions/3.11.7/lib/python3.11/site-packages"
ALONE_PACKAGES = {**{f"py-{p}": (STDLIB, p) for p in ("asyncio", "email", "logging", "http", "unittest",
                                                       "concurrent", "importlib")},
                  **{f"py-{p}": (DIST_PACKAGES, p) for p in ("jedi", "parso", "pyflakes", "attr", "hyperlink",
                                                            "automat")},
                  **{f"py-{p}": (SITE_PACKAGES, p) for p in ("click", "jinja2", "werkzeug", "trio")},
                  # A later set nothing was tuned on: the standard library's
                  # xml and multiprocessing, pyenv's docutils (old style,
                  # unannotated) and prompt_toolkit (annotated throughout).
                  **{f"py-{p}": (STDLIB, p) for p in ("xml", "multiprocessing")},
                  **{f"py-{p}": (SITE_PACKAGES, p) for p in ("docutils", "prompt_toolkit")},
                  # Measured before anything was read on them: the standard
                  # library's json, pyenv's Flask, traitlets, dateutil,
                  # jsonschema and graphql-core.
                  "py-json": (STDLIB, "json"),
                  **{f"py-{p}": (SITE_PACKAGES, p) for p in ("flask", "traitlets", "dateutil", "jsonschema",
                                                            "graphql")},
                  # A fourth set, measured before anything was read on it:
                  # the standard library's lib2to3 and urllib, pyenv's
                  # docker and s3transfer, Debian's babel and sqlparse.
                  **{f"py-{p}": (STDLIB, p) for p in ("lib2to3", "urllib")},
                  **{f"py-{p}": (SITE_PACKAGES, p) for p in ("docker", "s3transfer")},
                  **{f"py-{p}": (DIST_PACKAGES, p) for p in ("babel", "sqlparse")},
                  # A fifth set, measured before anything was read on it:
                  # the standard library's distutils and xmlrpc, pyenv's
                  # pycparser, jsonpath_ng, joserfc and samtranslator (AWS
                  # SAM's translator, classes overriding a base's methods).
                  **{f"py-{p}": (STDLIB, p) for p in ("distutils", "xmlrpc")},
                  **{f"py-{p}": (SITE_PACKAGES, p) for p in ("pycparser", "jsonpath_ng", "joserfc",
                                                            "samtranslator")},
                  # A sixth set, measured before anything was read on it:
                  # the standard library's wsgiref and ctypes, pyenv's
                  # pydantic (v2, annotated throughout), antlr4's runtime,
                  # IPython, libcst and networkx, Debian's asgiref
                  # (wrappers of functions).
                  **{f"py-{p}": (STDLIB, p) for p in ("wsgiref", "ctypes")},
                  **{f"py-{p}": (SITE_PACKAGES, p) for p in ("pydantic", "antlr4", "IPython", "libcst",
                                                            "networkx")},
                  "py-asgiref": (DIST_PACKAGES, "asgiref"),
                  # A seventh set, measured before anything was read on it:
                  # the standard library's re and html, pyenv's botocore
                  # (objects made by factories and loaders), awscli (on
                  # botocore, outside the tree), mpmath (contexts
                  # mixing in many classes), boto3, aws_xray_sdk, pexpect
                  # and sortedcontainers, Debian's chardet.
                  **{f"py-{p}": (STDLIB, p) for p in ("re", "html")},
                  **{f"py-{p}": (SITE_PACKAGES, p) for p in ("botocore", "awscli", "mpmath", "boto3", "aws_xray_sdk",
                                                            "pexpect", "sortedcontainers")},
                  "py-chardet": (DIST_PACKAGES, "chardet"),
                  # An eighth set, measured before anything was read on it:
                  # the standard library's collections and zoneinfo,
                  # Debian's pytest internals, simplejson and Django's
                  # database layer (querysets, fields, backends; the rest
                  # of Django outside the tree), pyenv's jmespath.
                  **{f"py-{p}": (STDLIB, p) for p in ("collections", "zoneinfo")},
                  **{f"py-{p}": (DIST_PACKAGES, p) for p in ("_pytest", "simplejson")},
                  "py-django-db": (DIST_PACKAGES, "django/db"),
                  # Django's class-based views and forms, its PostgreSQL
                  # fields and GeoDjango: mixins before their bases
                  # throughout.
                  "py-django-views": (DIST_PACKAGES, "django/views"),
                  "py-django-forms": (DIST_PACKAGES, "django/forms"),
                  "py-django-postgres": (DIST_PACKAGES, "django/contrib/postgres"),
                  "py-django-gis": (DIST_PACKAGES, "django/contrib/gis"),
                  "py-jmespath": (SITE_PACKAGES, "jmespath"),
                  # A ninth set, measured before anything was read on it:
                  # moto's EC2 mock (a backend made of some forty mixins,
                  # moto's core outside the tree), Debian's more_itertools
                  # (a library of functions), pyenv's referencing (attrs'
                  # frozen classes, annotated throughout) and wrapt
                  # (proxies, descriptors and decorators).
                  "py-moto-ec2": (SITE_PACKAGES, "moto/ec2"),
                  "py-more_itertools": (DIST_PACKAGES, "more_itertools"),
                  **{f"py-{p}": (SITE_PACKAGES, p) for p in ("referencing", "wrapt")},
                  # Measured with them for more of each shape: SymPy's core
                  # (a deep class hierarchy, caching decorators), cfn-lint's
                  # rules (a class per rule on one base), moto's core and S3,
                  # pydantic-settings, Debian's packaging and pluggy.
                  "py-sympy-core": (SITE_PACKAGES, "sympy/core"),
                  "py-cfnlint-rules": (SITE_PACKAGES, "cfnlint/rules"),
                  "py-moto-core": (SITE_PACKAGES, "moto/core"),
                  "py-moto-s3": (SITE_PACKAGES, "moto/s3"),
                  "py-pydantic_settings": (SITE_PACKAGES, "pydantic_settings"),
                  **{f"py-{p}": (DIST_PACKAGES, p) for p in ("packaging", "pluggy")},
                  # A tenth set, measured before anything was read on it:
                  # the standard library's tomllib, sqlite3, dbm and
                  # curses, Debian's distro, python-apt's apt, toml and yq.
                  # (Not PyGObject's gi: jedi imports gi and answers from
                  # the live module, naming no file.)
                  **{f"py-{p}": (STDLIB, p) for p in ("tomllib", "sqlite3", "dbm", "curses")},
                  **{f"py-{p}": (DIST_PACKAGES, p) for p in ("distro", "apt", "toml", "yq")},
                  # An eleventh set, measured before anything was read on
                  # it: Django's template engine (nodes, a lexer and
                  # parser, loaders and backends) and its core (handlers,
                  # management commands, caches, mail, serializers), each
                  # alone, the rest of Django outside the tree; Debian's
                  # itsdangerous (signers and serializers stacked as
                  # bases) and pytz (time zone classes a factory makes).
                  "py-django-template": (DIST_PACKAGES, "django/template"),
                  "py-django-core": (DIST_PACKAGES, "django/core"),
                  **{f"py-{p}": (DIST_PACKAGES, p) for p in ("itsdangerous", "pytz")}}

# The standard library's top-level modules that take a C module's
# functions where it is built and fall back on their own Python code where
# it is not (`try: from _heapq import *`, `from _json import scanstring as
# c_scanstring` / `c_scanstring = None`), indexed as one project of
# modules: `py-accelerated`.
ACCELERATED_MODULES = ("_collections_abc.py", "_compat_pickle.py", "_py_abc.py", "_pydecimal.py", "_pyio.py",
                       "_strptime.py", "_threading_local.py", "_weakrefset.py", "abc.py", "bisect.py", "codecs.py",
                       "contextlib.py", "copy.py", "copyreg.py", "csv.py", "datetime.py", "decimal.py",
                       "functools.py", "hashlib.py", "heapq.py", "hmac.py", "io.py", "keyword.py", "locale.py",
                       "operator.py", "pickle.py", "queue.py", "random.py", "reprlib.py", "statistics.py",
                       "string.py", "struct.py", "threading.py", "token.py", "tokenize.py", "types.py",
                       "warnings.py", "weakref.py")

# requests with the urllib3 it is built on (pyenv's, urllib3 2: not the
# copies pip vendors), one project of two top-level packages.
REQUESTS_PACKAGES = ("requests", "urllib3")


def walk(root, extensions, below=""):
    """The files of `root` (below `below`) ending in one of `extensions`,
    relative to `root`, sorted; skipped folders left out."""
    found = []
    for folder, subfolders, names in os.walk(os.path.join(root, below)):
        subfolders[:] = sorted(d for d in subfolders if d not in SKIPPED_FOLDERS)
        for name in names:
            if name.endswith(extensions):
                found.append(os.path.relpath(os.path.join(folder, name), root))
    return sorted(found)


# The scratch folders this process holds, each by its open lock file.
_HELD_SCRATCH = {}


def _hold_lock_file(key, lock_path, refusal):
    """`key` held by this process alone through a lock on `lock_path` (made
    when missing), kept for the rest of the process; a second run stops at
    once with `refusal`."""
    if key not in _HELD_SCRATCH:
        handle = open(lock_path, "a")
        try:
            fcntl.flock(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            handle.close()
            raise SystemExit(refusal)
        _HELD_SCRATCH[key] = handle
    return key


def hold_scratch(path):
    """`path` held by this process alone, its contents left as they are (a
    cache a later run reads again): a lock on a file beside it, kept for the
    rest of the process. A second run asking for it stops at once with a
    clear message."""
    path = os.path.abspath(path)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    return _hold_lock_file(path, path + ".lock",
                           f"another run is using the scratch folder {path}: give this run a --scratch of its own")


def hold_folder(path, what="folder"):
    """An existing folder another run must not use meanwhile (a project a
    bench serves in place, whose state folder and files the run writes),
    held by a lock file named for the folder's real path in /tmp's
    `cvn-bench-held` (fixed, whatever TMPDIR says, so that every run finds
    it): nothing is written beside a shared tree, and the folder's own
    descriptor stays free for the cvn the bench serves, which locks it
    itself (a lock held there made the served server wait for the bench
    that waited for its answers, for ever)."""
    path = os.path.abspath(path)
    folder = os.path.join("/tmp", "cvn-bench-held")
    os.makedirs(folder, exist_ok=True)
    name = hashlib.sha1(os.path.realpath(path).encode()).hexdigest()
    return _hold_lock_file(path, os.path.join(folder, name + ".lock"),
                           f"another run is using the {what} {path}: wait for it to end")


def fresh_scratch(path):
    """`path` emptied for this run alone. Two runs given one scratch folder
    (a before and an after run side by side, both on the default) removed
    each other's tree, store and home while the other's server still
    answered from them: its answers lost most of the graph. The folder is
    held (hold_scratch) before anything is removed."""
    path = hold_scratch(path)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def link_tree(source, target, below="", writable=False):
    """A copy of `source` (below `below`) at `target` made of hard links (a
    real copy across file systems), skipping the folders cvn skips: cvn
    writes its project files into the tree it indexes, never into a file of
    it. A bench that edits the copy's files asks for `writable`: real
    copies, since an edit written into a hard link changes the source too
    (the system's own packages, the shared corpora)."""
    for folder, subfolders, names in os.walk(os.path.join(source, below)):
        subfolders[:] = [d for d in subfolders if d not in SKIPPED_FOLDERS]
        into = os.path.join(target, os.path.relpath(folder, source))
        os.makedirs(into, exist_ok=True)
        for name in names:
            origin = os.path.join(folder, name)
            if os.path.islink(origin) or not os.path.isfile(origin):
                continue
            if writable:
                shutil.copy2(origin, os.path.join(into, name))
                continue
            try:
                os.link(origin, os.path.join(into, name))
            except OSError:
                shutil.copy2(origin, os.path.join(into, name))


def tree_judge_arguments(trees, scratch):
    """The arguments of a judge of named trees: the cvn judged, the trees
    (all when none is named), where they are indexed, a details folder."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--cvn", default=os.path.join(REPO, "build", "src", "cvn"))
    parser.add_argument("--tree", action="append", choices=sorted(trees))
    parser.add_argument("--scratch", default=scratch, help="where trees are indexed")
    parser.add_argument("--details")
    return parser


def judge_named_trees(parser, trees, judge):
    args = parser.parse_args()
    for name in args.tree or sorted(trees):
        judge(name, args)
