#!/usr/bin/python3
"""How true cvn's call edges are: its CALLS edges on real code against real
resolvers (jedi, the TypeScript checker, libclang, javac), per language.

    bench/call_truth/call_truth.py [--corpus NAME ...] [--sample N] [--cvn PATH]

Corpora: python (Debian's Python 3.11 standard library, judged by jedi),
rust-* (crates of Debian's cargo registry, judged by rustc's own THIR),
js (express 4 and its dependencies) and ts (rxjs 7 `src/`), both judged by
the TypeScript checker, cpp (this repository's `src/`, judged by libclang
with build/compile_commands.json), linux (the Linux 6.1 sources: counts
of edges that cannot be true, no oracle) and linux-c (Linux folders judged
by libclang with Debian's kernel configuration, linux_truth.py), and
java-junit, java-guava, java-jsoup and java-commonsio (Debian's source
packages of junit4, Guava, jsoup and commons-io, judged by the Java
compiler, OracleJava.java). Each corpus is linked (hard links, no copy of
the data) into a scratch folder, since cvn writes its project files into
the tree it indexes, and indexed there by the built
`cvn mcp` into a scratch cache root; the oracle reads the original tree.
Oracle answers are kept by a digest of the corpus, the oracle and the
file selection, so a rerun only indexes and compares. See README.md.
"""
import argparse
import collections
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

import compare  # noqa: E402
import cvn_graph  # noqa: E402
import linux_counts  # noqa: E402
import linux_truth  # noqa: E402
from trees import ACCELERATED_MODULES, ALONE_PACKAGES, REQUESTS_PACKAGES, STDLIB, SETUPTOOLS_PACKAGES, SITE_PACKAGES, UNTUNED_PACKAGES, link_tree, walk  # noqa: E402

NPM = "/work/corpora/npm/node_modules"
# The express release the `js` corpus installs where NPM lacks it.
EXPRESS = "express@4.22.3"
CARGO_REGISTRY = "/usr/share/cargo/registry"
# `apt-get install librust-regex-syntax-dev librust-serde-json-dev
# librust-regex-dev librust-toml-dev`; nothing was tuned on rust-toml.
RUST_CRATES = {"rust-regex-syntax": "regex-syntax-0.6.27", "rust-serde-json": "serde_json-1.0.87",
               "rust-regex": "regex-1.7.1", "rust-toml": "toml-0.5.11",
               "rust-lock-api": "lock_api-0.4.9", "rust-rayon-core": "rayon-core-1.10.1",
               "rust-semver": "semver-1.0.14",
               # Nobody tuned on these before they were measured.
               "rust-aho-corasick": "aho-corasick-0.7.19", "rust-memchr": "memchr-2.5.0",
               "rust-indexmap": "indexmap-1.9.2", "rust-smallvec": "smallvec-1.9.0",
               "rust-crossbeam-channel": "crossbeam-channel-0.5.6", "rust-log": "log-0.4.17",
               "rust-env-logger": "env_logger-0.9.3", "rust-rand": "rand-0.8.5", "rust-either": "either-1.6.1",
               # A third set, measured before anything was changed for it.
               "rust-crossbeam-utils": "crossbeam-utils-0.8.12", "rust-crossbeam-epoch": "crossbeam-epoch-0.9.13",
               "rust-hashbrown": "hashbrown-0.12.3", "rust-once-cell": "once_cell-1.17.0",
               "rust-termcolor": "termcolor-1.1.2",
               # A fourth set, measured before anything was changed for it.
               "rust-rayon": "rayon-1.6.1", "rust-crossbeam-deque": "crossbeam-deque-0.8.1",
               "rust-arrayvec": "arrayvec-0.7.2",
               # A fifth set, measured before anything was changed for it.
               "rust-humantime": "humantime-2.1.0", "rust-bumpalo": "bumpalo-3.12.0", "rust-spin": "spin-0.9.5",
               "rust-rand-core": "rand_core-0.6.3", "rust-rand-chacha": "rand_chacha-0.3.1",
               "rust-erased-serde": "erased-serde-0.3.23",
               # A sixth set, measured before anything was changed for it (ryu
               # 1.0.2 does not build offline: its optional `no-panic` is not
               # packaged).
               "rust-proc-macro2": "proc-macro2-1.0.47", "rust-quickcheck": "quickcheck-1.0.3",
               "rust-ahash": "ahash-0.7.6", "rust-generic-array": "generic-array-0.14.4",
               "rust-itoa": "itoa-1.0.1",
               # A seventh set, measured before anything was changed for it.
               "rust-serde": "serde-1.0.152", "rust-syn": "syn-1.0.107", "rust-typenum": "typenum-1.16.0",
               "rust-subtle": "subtle-2.4.1",
               # An eighth set, measured before anything was changed for it.
               "rust-bytes": "bytes-1.2.1",
               # A ninth set, measured before anything was changed for it.
               "rust-nom": "nom-7.1.1",
               # A tenth set, measured before anything was changed for it.
               "rust-url": "url-2.3.1",
               # An eleventh set, measured before anything was changed for it.
               "rust-itertools": "itertools-0.10.3",
               # A twelfth set, measured before anything was changed for it.
               "rust-globset": "globset-0.4.9",
               # A thirteenth set, measured before anything was changed for it.
               "rust-pest": "pest-2.5.2",
               # A fourteenth set, measured before anything was changed for it.
               "rust-bincode": "bincode-1.3.3", "rust-clap": "clap-2.34.0",
               # A fifteenth set, measured before anything was changed for it.
               "rust-petgraph": "petgraph-0.6.2", "rust-yaml-rust": "yaml-rust-0.4.5",
               "rust-tracing-core": "tracing-core-0.1.30",
               # A twentieth set, chosen for traits and generics and measured
               # before anything was changed for it: parser combinators whose
               # every parser is a generic struct implementing one `Parser`
               # trait of associated types, and geometry types generic over
               # their scalar and unit, each method bounded by the operator
               # traits it needs (`apt-get install librust-combine-dev
               # librust-euclid-dev librust-mint-dev`; im-rc 15.1.0 does not
               # build offline: its optional `proptest` is not packaged).
               "rust-combine": "combine-4.6.6", "rust-euclid": "euclid-0.20.0",
               # A twenty-first set, measured before anything was changed for
               # it: big integers whose every operator is a trait impl written
               # for owned values and references alike, often through macros,
               # beside num-traits' own numeric traits, and the futures
               # combinators, each a generic struct pinned over the future or
               # stream it wraps, its methods provided by extension traits
               # (`apt-get install librust-num-bigint-dev
               # librust-futures-util-dev`).
               "rust-num-bigint": "num-bigint-0.4.3", "rust-futures-util": "futures-util-0.3.21",
               # A twenty-second set, measured before anything was changed
               # for it, four styles: a float parser of slices and limbs, the
               # channels of an async runtime over atomics and wakers, a
               # slab of vacant and occupied entries, and a command-line text wrapper of
               # iterators over words (`apt-get install
               # librust-minimal-lexical-dev librust-futures-channel-dev
               # librust-slab-dev librust-textwrap-dev`; linked-hash-map
               # 0.5.6 does not build offline: its optional `heapsize` is not
               # packaged).
               "rust-minimal-lexical": "minimal-lexical-0.2.1", "rust-futures-channel": "futures-channel-0.3.21",
               "rust-slab": "slab-0.4.4", "rust-textwrap": "textwrap-0.16.0",
               # A twenty-third set, measured before anything was changed for
               # it: byte order readers and writers as extension traits
               # implemented for every `io::Read` and `io::Write` by blanket
               # impls over a type parameter, and a base64 codec of
               # configurations and chunked encoders over `io::Write`
               # (`apt-get install librust-byteorder-dev librust-base64-dev`),
               # both 100.0 in every figure at once; then ripgrep's gitignore
               # matchers and parallel directory walker, a recursive
               # directory iterator, and a TOML editor keeping its document's
               # layout in items, tables and arrays (`apt-get install
               # librust-ignore-dev librust-walkdir-dev librust-toml-edit-dev`).
               "rust-byteorder": "byteorder-1.4.3", "rust-base64": "base64-0.13.0",
               "rust-ignore": "ignore-0.4.18", "rust-walkdir": "walkdir-2.3.2", "rust-toml-edit": "toml_edit-0.14.4",
               # A twenty-fourth set, measured before anything was changed for
               # it: a DWARF reader generic over a `Reader` trait of offsets
               # and endianness, the locks and condition variables of
               # parking_lot over lock_api's raw traits, and byte strings as
               # extension traits of `[u8]` and `Vec<u8>` (already installed
               # as dependencies of the crates above).
               "rust-gimli": "gimli-0.27.0", "rust-parking-lot": "parking_lot-0.12.1", "rust-bstr": "bstr-0.2.17",
               # A twenty-fifth set, measured before anything was changed for
               # it (already installed as dependencies of the crates above):
               # a reader of object files (ELF, Mach-O, PE, archives) generic
               # over byte-order and file-format traits, a deflate
               # compressor and inflater of state machines over slices,
               # and Unicode normalization's composing and decomposing
               # iterators over lookup tables.
               "rust-object": "object-0.30.0", "rust-miniz-oxide": "miniz_oxide-0.6.2",
               "rust-unicode-normalization": "unicode-normalization-0.1.22",
               # A twenty-seventh set, measured before anything was changed
               # for it: flate2's deflate and gzip streams over a backend
               # module its features pick, `mod rust;` or `mod c;` under
               # opposite switches (installed with miniz_oxide, the default
               # backend).
               "rust-flate2": "flate2-1.0.25",
               # A twenty-eighth set, measured before anything was changed
               # for it: addr2line's symbolizer over gimli, every reader a
               # type parameter bound by gimli's `Reader`, num-traits' numeric
               # traits implemented for every primitive by macros and called
               # through bounds, and a C++ symbol demangler of AST node types
               # behind a `Demangle` trait (all three installed with the
               # crates above).
               "rust-addr2line": "addr2line-0.19.0", "rust-num-traits": "num-traits-0.2.15",
               "rust-cpp-demangle": "cpp_demangle-0.4.0"}
DEBIAN_PYTHON = "/usr/bin/python3"


class Corpus:
    """One tree to measure: where it is, which of its files cvn indexes and
    the oracle reads, and how the oracle is run."""

    def __init__(self, name, language, root, files, extensions, oracle, folders=("",), added=None):
        self.name = name
        self.added = added or {}     # {path in the indexed tree: file copied there}, not read by the oracle
        self.language = language
        self.root = root
        self.files = files           # relative to root, the callers the oracle reads
        self.extensions = extensions
        self.oracle = oracle         # (script, extra arguments)
        self.folders = folders       # the tree cvn indexes: these folders of root

    def is_language_file(self, stored):
        return stored.endswith(self.extensions)


def express_closure(npm=NPM):
    """express 4 and the packages it depends on, as installed at the top of
    the npm corpus (nested copies are skipped by cvn, as node_modules)."""
    wanted, seen = ["express"], []
    while wanted:
        package = wanted.pop()
        if package in seen or not os.path.isdir(os.path.join(npm, package)):
            continue
        seen.append(package)
        with open(os.path.join(npm, package, "package.json")) as handle:
            wanted += sorted(json.load(handle).get("dependencies", {}))
    return sorted(seen)


FETCHED_TS = {"query": "@tanstack/query-core@5.109.0", "mobx": "mobx@6.16.1",
              "signalr": "@microsoft/signalr@8.0.29", "zod": "zod@3.25.76",
              # Nobody here tuned on Redux Toolkit (its RTK Query included).
              "rtk": "@reduxjs/toolkit@2.17.0",
              # Two more nobody tuned on: immer's class-based drafts and
              # tRPC's server, routers and middlewares built from values.
              "immer": "immer@11.2.26", "trpc": "@trpc/server@11.37.2",
              # Three more, each with its dependencies installed beside its
              # `src/` so the checker reads their typings: a call into them
              # is "out", not unanswered. tiptap's editor core (extensions
              # built from object literals, ProseMirror underneath),
              # TanStack DB (collections over Map and Set fields, generics)
              # and TanStack Router's core (route trees, re-exports).
              "tiptap": "@tiptap/core@3.35.3", "tsdb": "@tanstack/db@0.15.2",
              "router": "@tanstack/router-core@1.172.0",
              # Three more nobody tuned on: Effect's core (modules of
              # functions over namespace imports, `dual` and `pipe`; judge
              # it with --sample, it is large), ProseMirror's view (classes
              # over DOM nodes, prosemirror-model underneath) and TanStack
              # Form's core (a form's and its fields' classes, generics).
              "effect": "effect@4.2.2", "pmview": "prosemirror-view@1.44.4",
              "form": "@tanstack/form-core@1.33.5",
              # A third set nobody tuned on: xyflow's framework-free core
              # (DOM elements and d3's zoom and drag handed around as
              # parameters), TanStack Table's core (features as object
              # literals of functions, `memo` closures), ProseMirror's
              # document model (classes, DOM parsing and serialising) and
              # tldraw's editor (one large Editor class, managers and shape
              # utilities over reactive signals and the DOM).
              "xyflow": "@xyflow/system@1.0.2", "table": "@tanstack/table-core@8.21.3",
              "pmmodel": "prosemirror-model@1.25.13", "tldraw": "@tldraw/editor@5.1.1",
              # A fourth set nobody tuned on: Chevrotain's parser toolkit
              # (a parser class assembled from mixins, grammar recorders,
              # lexer tables), tldraw's record store (a sibling of the
              # editor above: stores, queries and migrations over signals)
              # and ProseMirror's transforms (steps, maps, structure), and
              # Effect's Node.js platform (layers over Node's streams,
              # sockets and workers, effect underneath).
              "chevrotain": "chevrotain@11.2.0", "tlstore": "@tldraw/store@5.1.1",
              "pmtransform": "prosemirror-transform@1.13.0", "effectnode": "@effect/platform-node@4.2.2",
              # A fifth set nobody tuned on: tldraw's sync protocol (a
              # server's rooms and a client's socket over the record store)
              # and its signals library itself (atoms, computed values,
              # effect schedulers), and tRPC's client (links as observables).
              "tlsync": "@tldraw/sync-core@5.1.1", "tlstate": "@tldraw/state@5.1.1",
              "trpcclient": "@trpc/client@11.25.2",
              # A sixth set nobody tuned on: Milkdown's editor core (a
              # context of slices and timers, plugins as functions over it,
              # ProseMirror underneath), TanStack Virtual's core (one large
              # Virtualizer class, its options' callbacks) and TanStack
              # Store (stores and derived values over a scheduler).
              "milkdown": "@milkdown/core@7.23.0", "virtual": "@tanstack/virtual-core@3.22.3",
              "tstore": "@tanstack/store@0.11.3",
              # A seventh set nobody tuned on: LoopBack's context (a
              # dependency-injection container: bindings, decorators on
              # constructor parameters and properties, interceptors),
              # TanStack Query's React bindings (hooks and components, TSX,
              # query-core underneath) and Deepkit's ORM (a database's
              # sessions, queries and unit of work as classes).
              "loopback": "@loopback/context@8.0.15", "rquery": "@tanstack/react-query@5.109.0",
              "deepkit": "@deepkit/orm@1.0.19",
              # An eighth set nobody tuned on: Fabric's canvas objects
              # (classes assembled from mixins, a deep object hierarchy),
              # Wonka's streams (sources, sinks and operators as generic
              # functions over each other) and Radix's themed components
              # (TSX, forwardRef components over Radix's primitives).
              "fabric": "fabric@7.4.0", "wonka": "wonka@6.3.6", "radix": "@radix-ui/themes@3.3.0",
              # A ninth set nobody tuned on: Lexical's editor core (nodes
              # as a class hierarchy, `$`-named functions over the active
              # editor state, selections and carets) and Ajv (a schema
              # compiler generating code through a chained builder,
              # `gen.if(..).assign(..)`, its TypeScript published in `lib/`).
              "lexical": "lexical@0.53.0", "ajv": "ajv@8.21.0",
              # A tenth, nobody tuned on: LoopBack's REST layer (routes
              # and controllers over OpenAPI specs, a sequence of actions
              # bound into the context, body parsers and coercion).
              "lbrest": "@loopback/rest@15.0.16",
              # An eleventh set nobody tuned on: ProseMirror's editor state
              # (selections as a class hierarchy, transactions extending
              # prosemirror-transform's Transform, plugins and their keys),
              # Lexical's list nodes (ListNode and ListItemNode extending
              # lexical's ElementNode from the package beside them, `$`-named
              # helpers over them) and tRPC's React Query bindings (TSX
              # hooks and proxies over @trpc/client and TanStack Query);
              # tldraw's schema (record types and their migrations, shapes'
              # validators built by chained calls) and its utilities
              # (small classes and many helper functions, the rest of
              # tldraw's packages built on them).
              "pmstate": "prosemirror-state@1.4.4", "lexlist": "@lexical/list@0.53.0",
              "trpcrq": "@trpc/react-query@11.25.2", "tlschema": "@tldraw/tlschema@5.1.1",
              "tlutils": "@tldraw/utils@5.1.1",
              # A twelfth set nobody tuned on: Effect's platform layer of
              # the third major version (HTTP clients and servers, file
              # systems and commands as services, each module a namespace
              # of its types beside its functions), and Lexical's selection
              # and utility helpers (functions over the core's nodes and
              # selections, from the package beside them).
              "effectplat": "@effect/platform@0.97.2", "lexsel": "@lexical/selection@0.53.0",
              "lexutils": "@lexical/utils@0.53.0",
              # A thirteenth set nobody tuned on: LoopBack's repositories
              # (an ORM's repositories, relations and their resolvers as
              # classes, decorators on models' properties), Effect's
              # command-line library of its third major version (commands,
              # options and prompts as data and their interpreters) and
              # TanStack DB's incremental view maintenance (a graph of
              # operator classes over multisets, generic over their rows).
              "lbrepo": "@loopback/repository@8.0.15", "effectcli": "@effect/cli@0.77.2",
              "ivm": "@tanstack/db-ivm@0.2.0",
              # A fourteenth, nobody tuned on: Hocuspocus's collaboration
              # server (a server, its documents, connections and extension
              # hooks as classes over Yjs and ws).
              "hocuspocus": "@hocuspocus/server@3.4.4",
              # A fifteenth, nobody tuned on: Hocuspocus's provider (the
              # client side of the server above: a provider and its socket,
              # callbacks handed in object literals), Redux's store (a
              # store a function makes as a closure over its state,
              # middleware composed over it) and Reselect (memoized
              # selectors built by generic factories over caches).
              "hpprovider": "@hocuspocus/provider@4.8.0", "redux": "redux@5.0.1", "reselect": "reselect@5.4.0",
              # A sixteenth, nobody tuned on: Lexical's tables (table, row
              # and cell nodes extending lexical's ElementNode, a table
              # selection class and the observer that drives it, grid maps
              # built by helper functions over them).
              "lextable": "@lexical/table@0.53.0",
              # An eighteenth, nobody tuned on: Apollo Server (a GraphQL
              # server: a server class driving request pipelines, plugins
              # as objects of hook functions, caches and errors as classes
              # over graphql-js).
              "apollo": "@apollo/server@5.5.4",
              # A nineteenth, nobody tuned on: zrender (the canvas and SVG
              # renderer under ECharts: elements, displayables and paths
              # as a class hierarchy, painters and animators over them,
              # mixins applied to prototypes).
              "zrender": "zrender@6.1.0",
              # A twentieth, nobody tuned on: True Myth (Maybe, Result and
              # Task types as generic classes and functions, most of them
              # overloaded for curried and uncurried calls).
              "truemyth": "true-myth@9.4.0",
              # A twenty-first, nobody tuned on: Uppy's core (an uploader
              # class holding files and plugins, plugins extending a base
              # and a UI base, a Companion client's request and provider
              # classes, TSX views over Preact).
              "uppy": "@uppy/core@6.3.1",
              # Nobody tuned on it: Uppy's dashboard (one plugin class of
              # arrow-field handlers handed as props to Preact components).
              "uppydash": "@uppy/dashboard@6.0.3",
              # A twenty-second set nobody tuned on: Milkdown's transformer
              # (a Markdown parser and serializer as state classes driving
              # stacks of ProseMirror nodes and marks) and its context (a
              # container of slices and timers, each a class behind a
              # factory).
              "mdtransformer": "@milkdown/transformer@7.23.0", "mdctx": "@milkdown/ctx@7.23.0",
              # A twenty-third set nobody tuned on: Milkdown's CommonMark
              # preset (nodes, marks, commands, input rules and plugins,
              # each made by a factory of @milkdown/utils over ProseMirror)
              # and Tiptap's table extension (table, row, cell and header
              # nodes as extensions, a table view class and helpers over
              # prosemirror-tables), and Deepkit's HTTP kernel and SQL
              # layer (routers, listeners and request handling as classes
              # over Deepkit's injector; SQL adapters, query builders and
              # a formatter as classes over @deepkit/orm).
              "mdcommonmark": "@milkdown/preset-commonmark@7.23.0", "tttable": "@tiptap/extension-table@3.35.3",
              "dkhttp": "@deepkit/http@1.0.19", "dksql": "@deepkit/sql@1.0.19",
              # A twenty-fourth set nobody tuned on: Deepkit's RPC (a
              # kernel, clients and transports as classes, actions and
              # collections over rxjs subjects), Milkdown's utilities
              # (commands, macros and composable factories over its
              # context) and LoopBack's core (an application, servers and
              # lifecycle observers over @loopback/context).
              "dkrpc": "@deepkit/rpc@1.0.19", "mdutils": "@milkdown/utils@7.23.0",
              "lbcore": "@loopback/core@7.0.15",
              # A twenty-fifth set nobody tuned on: gRPC's Node runtime (a
              # client, server and channel over HTTP/2: subchannels, load
              # balancers and name resolvers registered by name, call
              # streams passing through filter stacks), the MongoDB driver
              # (a client, topology, servers, connection pools and cursors,
              # each command an operation class run by one executor) and
              # ethers (an Ethereum library: providers, signers, contracts
              # and ABI coders as class hierarchies, its sources under
              # `src.ts`), each with its dependencies beside it.
              "grpc": "@grpc/grpc-js@1.14.7", "mongodb": "mongodb@8.0.0", "ethers": "ethers@6.17.0",
              # A twenty-sixth set nobody tuned on: Lumino's widgets (a
              # toolkit of widgets, layouts and panels driven by a message
              # loop, each layout a class over its widgets' nodes),
              # JupyterLab's services (kernel, session and contents
              # managers over REST and websockets, each a class behind an
              # interface of its namespace) and Amplify's DataStore (an
              # offline store syncing models through storage adapters,
              # predicates and a sync engine of processors over
              # observables), each with its dependencies beside it.
              "lumino": "@lumino/widgets@2.11.0", "jlservices": "@jupyterlab/services@7.6.7",
              "datastore": "@aws-amplify/datastore@5.1.14",
              # A twenty-seventh set nobody tuned on: Lumino's data grid (a
              # grid widget painting cells through renderer classes over
              # data models, selection and header models behind abstract
              # bases), Preact's signals core (signals, computed values and
              # effects as prototype-linked constructor functions in one
              # module) and Deepkit's injector (providers, modules and a
              # container compiling factories as generated code).
              "ldatagrid": "@lumino/datagrid@2.6.0", "signals": "@preact/signals-core@1.15.0",
              "dkinjector": "@deepkit/injector@1.0.19",
              # A twenty-eighth set nobody tuned on: Lexical's Markdown
              # import and export (transformers as object literals of
              # functions, matched by regular expressions over the core's
              # nodes) and Tiptap's link extension (a mark made by
              # `Mark.create({..})`, ProseMirror plugins of click, paste
              # and autolink handlers).
              "lexmarkdown": "@lexical/markdown@0.53.0", "ttlink": "@tiptap/extension-link@3.35.4",
              # A twenty-ninth set nobody tuned on: Adobe's calendar dates
              # (dates, times and zoned values as classes over a calendar
              # interface with one class per calendar system, conversions
              # and queries as module functions) and TanStack Router's
              # React bindings (TSX hooks, components and a router class
              # over router-core, options narrowed by discriminants), and
              # Effect's schema validator of its third major version (a
              # syntax tree of schemas as classes told apart by `_tag`,
              # parsers and formatters switching over it).
              "intldate": "@internationalized/date@3.12.4", "rrouter": "@tanstack/react-router@1.171.0",
              "effschema": "@effect/schema@0.75.5",
              # A thirtieth set nobody tuned on: Langium (a language
              # workbench over Chevrotain: services wired by an injector of
              # interfaces, scope providers, linkers and a document builder,
              # most calls through interface-typed fields), and Effect's
              # printer (documents as a tagged union of classes, renderers
              # switching over `_tag`) and SQL layer (statements and
              # fragments as tagged segments compiled by one compiler per
              # dialect).
              "langium": "langium@4.4.0", "effprinter": "@effect/printer@0.51.0", "effsql": "@effect/sql@0.52.1",
              # A thirty-first set nobody tuned on: Lumino's commands (a
              # registry of commands and key bindings, a class merged with a
              # namespace of its helpers and private namespace functions),
              # tldraw's validators (validator classes chained by methods
              # returning new validators, objects of validators built by
              # module functions), JupyterLab's core utilities (namespaces
              # of path, URL and text functions, a few classes over them) and
              # LoopBack's boot (booters as classes injected with their
              # options, artifact discovery over globs).
              "lumcmds": "@lumino/commands@2.3.4", "tlvalidate": "@tldraw/validate@5.6.2",
              "jlcoreutils": "@jupyterlab/coreutils@6.6.7", "lbboot": "@loopback/boot@8.0.16",
              # And three larger ones: Deepkit's type runtime (reflected
              # types as a tagged union of plain objects, a serializer and
              # validator compiled from templates, a type-checker's
              # processor), Effect's RPC of its third major version (groups,
              # clients and servers as services and layers) and ProseMirror's
              # commands (plain functions over a state and a dispatch).
              "dktype": "@deepkit/type@1.0.19", "effrpc": "@effect/rpc@0.76.2",
              "pmcommands": "prosemirror-commands@1.7.2",
              # A thirty-second set nobody tuned on: JupyterLab's observable
              # collections, state database and MIME renderers, the number
              # formatting and parsing of @internationalized, and TanStack
              # Router's generator of route trees from a folder of files.
              "jlobservables": "@jupyterlab/observables@5.6.7", "jlstatedb": "@jupyterlab/statedb@4.6.7",
              "jlrendermime": "@jupyterlab/rendermime@4.6.7", "intlnumber": "@internationalized/number@3.6.10",
              "routergen": "@tanstack/router-generator@1.169.3",
              # A thirty-third set nobody tuned on: JupyterLab's notebook (a
              # model of cells, its widget and the actions run on both,
              # calling across the cells, document and services packages
              # installed beside it) and Lumino's polling (a Poll class of
              # schedules and promises, rate limiters over it).
              "jlnotebook": "@jupyterlab/notebook@4.6.7", "lumpolling": "@lumino/polling@2.1.6",
              # A thirty-fourth, nobody tuned on: JupyterLab's cells (a
              # cell model per kind, cell widgets extending one another over
              # Lumino's widgets, headers, footers and input and output
              # areas of the rendermime, codeeditor and outputarea packages
              # installed beside it).
              "jlcells": "@jupyterlab/cells@4.6.7",
              # A thirty-fifth, nobody tuned on: JupyterLab's document
              # registry (document models, contexts saving and reverting
              # through the services package's contents manager, widget
              # factories registered by file type; its dependencies
              # installed beside it).
              "jldocreg": "@jupyterlab/docregistry@4.6.7",
              # A thirty-sixth, nobody tuned on: JupyterLab's application
              # utilities (dialogs, toolbars, the session context and its
              # kernel dialogs, sanitizer, command palette and window
              # resolvers over Lumino's widgets and signals, React
              # components in TSX; its dependencies installed beside it).
              "jlapputils": "@jupyterlab/apputils@4.7.7"}

# Fetched packages whose TypeScript is published in another folder than `src/`.
SOURCE_FOLDER = {"ajv": "lib", "undici": "lib", "commander": "lib", "fastify": "lib", "ws": "lib", "execa": "lib",
                 "koa": "lib", "knex": "lib", "mocha": "lib", "pino": "lib", "winston": "lib",
                 "sequelize": "lib", "bluebird": "js/release", "hapi": "lib",
                 "joi": "lib", "axios": "lib", "objection": "lib", "mysql": "lib", "releaseit": "lib",
                 "postcss": "lib", "markdownit": "lib", "pg": "lib", "handlebars": "lib", "ethers": "src.ts",
                 "erresolve": "lib"}

# Fetched packages whose dependencies give their types only through their
# `exports` maps (lexical's plain `types` field names a stub for compilers
# older than 5.2): the oracle resolves modules as a bundler does. So does
# lexical's own `@lexical/internal`, whose `invariant(cond, ..): asserts
# cond` the checker read as `any` without the map, narrowing nothing.
BUNDLER_RESOLUTION = {"lextable", "lexical"}

# Fetched packages whose `src/` holds TSX files as well, judged with them.
WITH_TSX = {"rquery", "radix", "trpcrq", "uppy", "uppydash", "rrouter", "jlapputils"}

# Fetched packages whose dependencies are installed (once) beside them.
WITH_DEPENDENCIES = {"tiptap", "tsdb", "router", "pmview", "form", "xyflow", "pmmodel", "tldraw", "chevrotain",
                     "tlstore", "pmtransform", "yjs", "effectnode", "tlsync", "tlstate", "trpcclient", "svelte",
                     "milkdown", "virtual", "tstore", "kit", "loopback", "rquery", "deepkit", "fabric", "radix",
                     "mongoose", "lexical", "ajv", "lbrest", "pmstate", "lexlist", "trpcrq",
                     "tlschema", "tlutils", "effectplat", "lexsel", "lexutils",
                     "lbrepo", "effectcli", "ivm", "hocuspocus", "fastify", "execa", "koa", "hpprovider",
                     "lextable", "knex", "mocha", "pino", "winston", "sequelize", "apollo", "hapi",
                     "joi", "axios", "objection", "zrender", "truemyth", "releaseit",
                     "uppy", "uppydash", "postcss", "markdownit", "pg", "mdtransformer", "mdctx", "handlebars",
                     "mdcommonmark", "tttable", "dkhttp", "dksql", "dkrpc", "mdutils", "lbcore",
                     "grpc", "mongodb", "ethers", "lumino", "jlservices", "datastore",
                     "ldatagrid", "signals", "dkinjector", "lexmarkdown", "ttlink",
                     "intldate", "rrouter", "effschema", "langium", "effprinter", "effsql",
                     "lumcmds", "tlvalidate", "jlcoreutils", "lbboot", "dktype", "effrpc", "pmcommands",
                     "jlobservables", "jlstatedb", "jlrendermime", "intlnumber", "routergen",
                     "jlnotebook", "lumpolling", "jlcells", "erresolve", "jldocreg", "jlapputils"}


# JavaScript packages written as ES modules, each file a default export
# (`export default chunk;`) imported under its name: the package's root.
FETCHED_JS = {"lodash": "lodash-es@4.17.21",
              # Mongoose, nobody tuned on: a Node library in plain
              # CommonJS, its classes written as constructors and
              # prototypes (`Model.prototype.save = function ...`), its
              # modules handed around by `require`; the MongoDB driver and
              # its other dependencies installed beside it.
              "mongoose": "mongoose@9.14.1"}

# JavaScript packages whose `src/` is typed by JSDoc comments (`@param
# {Item} item`, `@type {Map<number, Item>}`), which the checker reads in a
# `.js` file: Yjs's shared types and structs over lib0's typed helpers.
FETCHED_JS_SRC = {"yjs": "yjs@13.6.33",
                  # Svelte's compiler and runtime, nobody tuned on: JavaScript
                  # typed by its comments throughout, `import('#compiler').X`
                  # types and `@template` generics.
                  "svelte": "svelte@5.63.1",
                  # SvelteKit, nobody tuned on: JavaScript typed by its
                  # comments, object `@typedef`s and the types of the
                  # packages it imports (Vite, Svelte, devalue).
                  "kit": "@sveltejs/kit@2.70.4",
                  # three.js, nobody tuned on: a class-heavy 3D engine in
                  # JavaScript (classes extending classes, math objects
                  # chained `v.copy(a).sub(b)`), its types in comments.
                  "three": "three@0.188.0",
                  # Preact, nobody tuned on: a virtual DOM's diff over
                  # plain objects, JavaScript typed by its comments against
                  # the `.d.ts` files beside it.
                  "preact": "preact@11.3.0",
                  # Ramda, nobody tuned on: functional JavaScript, each
                  # function its file's default export wrapped by curry
                  # helpers (`_curry2(function f(a, b) {...})`).
                  "ramda": "ramda@0.32.0",
                  # undici, nobody tuned on: Node's HTTP client in plain
                  # CommonJS typed by its comments (`@param {import('...').X}`,
                  # `@typedef`), classes of dispatchers, handlers and
                  # interceptors; its JavaScript lives in `lib/`.
                  "undici": "undici@7.30.5",
                  # Commander, nobody tuned on: a command-line parser in
                  # CommonJS checked against its comments (`@param {Command}
                  # cmd`, `@returns {Option}`), a Command class of chained
                  # methods building options, arguments and subcommands.
                  "commander": "commander@14.0.3",
                  # Fastify's `lib/`, nobody tuned on: a web framework in
                  # plain CommonJS, few types in comments, hooks, routes,
                  # replies and requests as prototypes and closures over
                  # its dependencies (find-my-way, avvio), installed beside it.
                  "fastify": "fastify@5.12.10",
                  # A fifteenth set nobody tuned on: ws (a WebSocket client
                  # and server in CommonJS, its classes typed by comments:
                  # a socket driving a receiver and a sender over an
                  # extension), execa (child processes as ES modules of small
                  # functions handing options, streams and results on) and
                  # Koa (an application over request, response and context
                  # prototypes written as object literals of getters and
                  # methods), the last two with their dependencies beside them.
                  "ws": "ws@8.23.4", "execa": "execa@9.6.1", "koa": "koa@3.3.1",
                  # A sixteenth set nobody tuned on: Knex (a query builder in
                  # plain CommonJS: builders, compilers and a client class
                  # per dialect extending a base, methods mixed onto
                  # prototypes, objects of functions exported by modules)
                  # and Mocha (a test runner in CommonJS typed by its
                  # comments: runners, suites and hooks as classes over an
                  # event emitter, reporters extending a base).
                  "knex": "knex@3.3.0", "mocha": "mocha@12.0.3",
                  # A seventeenth set nobody tuned on: Pino (a logger in plain
                  # CommonJS: functions over symbols-keyed objects, prototypes
                  # built as object literals, a worker transport) and Winston
                  # (a logger whose classes extend streams and one another
                  # across required modules, its transports and formats
                  # held by its container), each with its dependencies beside it;
                  # Sequelize (an ORM in plain CommonJS: a query generator, query
                  # and interface class per dialect, each extending the abstract
                  # one it requires, models and associations as classes) and
                  # Bluebird (promises as constructor functions and prototypes,
                  # `var self = this`, methods mixed in by modules that take the
                  # constructor as a parameter).
                  "pino": "pino@9.14.0", "winston": "winston@3.19.0",
                  "sequelize": "sequelize@6.37.8", "bluebird": "bluebird@3.7.2",
                  # An eighteenth set nobody tuned on: Luxon (a date library
                  # written as ES modules: DateTime, Duration and Interval
                  # classes of chained immutable methods over zone and
                  # locale classes, few types in comments) and hapi (a web
                  # server in plain CommonJS: a server, its routes, requests
                  # and toolkit as classes over @hapi's helper packages,
                  # installed beside it).
                  "luxon": "luxon@3.7.2", "hapi": "@hapi/hapi@21.4.15",
                  # A nineteenth set nobody tuned on: joi (a schema validation
                  # library in plain CommonJS: a base schema class every type
                  # extends through `Any.extend({..})` objects of rules,
                  # `internals` helpers), axios (an HTTP client written as ES
                  # modules: an Axios class over adapters, interceptors and
                  # header objects, helpers of `utils` an object exports) and
                  # Objection (an ORM over Knex in plain CommonJS: models,
                  # query builders and relations as classes extending one
                  # another across required modules), each with its
                  # dependencies beside it.
                  "joi": "joi@17.13.9", "axios": "axios@1.23.0", "objection": "objection@3.1.5",
                  # A twentieth set nobody tuned on: mysql (a database driver
                  # in plain CommonJS: a connection, pool and protocol whose
                  # methods are assigned to constructors' prototypes, a
                  # packet and a sequence class for every message), Leaflet
                  # (a map UI written as ES modules on its own class system,
                  # `Class.extend({..})` with `includes` of mixins such as
                  # `Events`) and release-it (a release command-line tool as
                  # ES modules: plugins as classes extending one base, a
                  # config and a shell class), the last with its
                  # dependencies beside it.
                  "mysql": "mysql@2.18.1", "leaflet": "leaflet@1.9.4", "releaseit": "release-it@19.0.4",
                  # A twenty-first set nobody tuned on: PostCSS (a CSS
                  # parser in plain CommonJS: a node class every rule,
                  # at-rule and declaration extends through a container,
                  # a parser, stringifier and lazy result over them),
                  # markdown-it (a Markdown parser as ES modules: rulers of
                  # rule functions over block, inline and core states,
                  # constructor functions and prototypes) and node-postgres
                  # (a client, its connection and queries as classes in
                  # CommonJS over pg-protocol), each with its dependencies
                  # beside it.
                  "postcss": "postcss@8.5.35", "markdownit": "markdown-it@14.4.1", "pg": "pg@8.23.1",
                  # A twenty-second, nobody tuned on: Handlebars (a template
                  # compiler as ES modules: a parser's AST, a visitor and
                  # compilers as constructor functions whose prototypes are
                  # object literals, a runtime of helpers).
                  "handlebars": "handlebars@4.7.10",
                  # A thirty-fourth, nobody tuned on: enhanced-resolve
                  # (webpack's module resolver in plain CommonJS typed by its
                  # comments throughout, `@typedef {import("./Resolver")}`
                  # and `@param {ResolveRequest}`: a resolver driving plugin
                  # classes over tapable's hooks, file systems cached by
                  # wrapper classes), tapable installed beside it.
                  "erresolve": "enhanced-resolve@5.30.0",
                  # A thirty-fifth, nobody tuned on: Moment's `src/` (ES
                  # modules of plain JavaScript: a prototype object filled
                  # by assignments of functions other modules export,
                  # `proto.add = add`, methods made by factories,
                  # `createAdder(1, 'add')`, locales as objects of
                  # functions).
                  "moment": "moment@2.31.0"}


def fetched_package(package, args, wanted):
    """An npm package unpacked under --fetched (kept between runs, so the
    registry is asked once per version); `wanted` is a folder inside it that
    tells it is there."""
    into = os.path.join(args.fetched, package.replace("/", "+"))
    if not os.path.isdir(os.path.join(into, "package", wanted)):
        os.makedirs(into, exist_ok=True)
        packed = subprocess.run(["npm", "pack", package, "--silent", "--pack-destination", into],
                                check=True, capture_output=True, text=True).stdout.split()[-1]
        subprocess.run(["tar", "xzf", os.path.join(into, packed), "-C", into], check=True)
    return os.path.join(into, "package")


def javascript_sources(name, package, args):
    source = fetched_package(package, args, ".")
    install_dependencies(name, source)
    return Corpus(name, f"JS {name}", source, walk(source, (".js",)), (".js",),
                  (os.path.join(HERE, "oracle_ts.js"), ["--js"]))


# Fetched JavaScript packages whose modules are named otherwise than `.js`.
JS_EXTENSIONS = {"markdownit": (".mjs",)}


def javascript_src(name, package, args):
    folder = SOURCE_FOLDER.get(name, "src")
    root = fetched_package(package, args, folder)
    install_dependencies(name, root)
    source = os.path.join(root, folder)
    extensions = JS_EXTENSIONS.get(name, (".js",))
    return Corpus(name, f"JS {name}", source, walk(source, extensions), extensions,
                  (os.path.join(HERE, "oracle_ts.js"), ["--js"]))


def install_dependencies(name, root):
    if name in WITH_DEPENDENCIES and not os.path.isdir(os.path.join(root, "node_modules")):
        # npm leaves a root package's peers out, and they are what its
        # sources import (tiptap's `@tiptap/pm`): named one by one.
        with open(os.path.join(root, "package.json")) as handle:
            manifest = json.load(handle)
        wanted = {**manifest.get("peerDependencies", {}), **manifest.get("dependencies", {})}
        # npm resolves the manifest's devDependencies too, and a monorepo's
        # name workspace packages the registry never had (xyflow's
        # `@xyflow/eslint`): the install runs over a manifest without them.
        # Its peers go too: with `--legacy-peer-deps` npm skips a name the
        # manifest lists as a peer even when the command names it
        # (objection's knex was never installed).
        original = os.path.join(root, "package.json.published")
        os.replace(os.path.join(root, "package.json"), original)
        try:
            with open(os.path.join(root, "package.json"), "w") as handle:
                json.dump({k: v for k, v in manifest.items() if k not in ("devDependencies", "peerDependencies")},
                          handle)
            subprocess.run(["npm", "install", "--ignore-scripts", "--no-save", "--no-package-lock", "--no-audit",
                            "--no-fund", "--legacy-peer-deps", "--silent",
                            *[f"{dep}@{version}" for dep, version in sorted(wanted.items())]], cwd=root, check=True)
        finally:
            os.replace(original, os.path.join(root, "package.json"))


def typescript_sources(name, package, args):
    """The `src/` of an npm package, unpacked under --fetched (kept between
    runs, so the registry is asked once per version)."""
    folder = SOURCE_FOLDER.get(name, "src")
    root = fetched_package(package, args, folder)
    install_dependencies(name, root)
    source = os.path.join(root, folder)
    extensions = (".ts", ".tsx") if name in WITH_TSX else (".ts",)
    return Corpus(name, f"TS {name}", source, [f for f in walk(source, extensions) if not f.endswith(".d.ts")],
                  extensions, (os.path.join(HERE, "oracle_ts.js"),
                               ["--ts", *(["--bundler"] if name in BUNDLER_RESOLUTION else [])]))


# C++ projects of other authors and styles, as Debian ships their sources:
# (source package, version, CMake options: leveldb's tests included, which
# build against the installed GoogleTest, its benchmarks left out, whose
# library is not installed; yaml-cpp's library alone: with its tests, half
# of cvn's cross-file edges there (3,259 of 6,500) fell on lines where
# libclang saw no call of the name, which this bench does not yet explain).
# yaml-cpp is kept as the set nothing was tuned on.
DEBIAN_CPP = {"leveldb": ("leveldb", "1.23-4", ["-DLEVELDB_BUILD_BENCHMARKS=OFF"]),
              "ninja": ("ninja-build", "1.11.1-2~deb12u1", []),
              "yaml-cpp": ("yaml-cpp", "0.7.0+dfsg-8", ["-DYAML_CPP_BUILD_TESTS=OFF"]),
              # A second set nobody tuned on before it was measured: fmt's
              # library and tests (against the installed GoogleTest), spdlog
              # over the installed fmt with its tests and example, snappy's
              # library (its tests need the GoogleTest copy Debian strips),
              # tinyxml2 with its test program. (re2's and zlib's Debian
              # sources cannot be configured: their `dfsg` strips files their
              # CMake lists.)
              "fmt": ("fmtlib", "9.1.0+ds1-2", ["-DFMT_TEST=ON"]),
              "spdlog": ("spdlog", "1:1.10.0+ds-0.4", ["-DSPDLOG_FMT_EXTERNAL=ON", "-DSPDLOG_BUILD_TESTS=ON",
                                                       "-DSPDLOG_BUILD_EXAMPLE=ON"]),
              "snappy": ("snappy", "1.1.9-3", ["-DSNAPPY_BUILD_TESTS=OFF", "-DSNAPPY_BUILD_BENCHMARKS=OFF"]),
              "tinyxml2": ("tinyxml2", "9.0.0+dfsg-3.1", ["-Dtinyxml2_BUILD_TESTING=ON"]),
              # A third set, measured before anything was changed for it:
              # double-conversion with its tests, pugixml with its tests,
              # gflags's library and tests.
              "double-conversion": ("double-conversion", "3.2.1-1", ["-DBUILD_TESTING=ON"]),
              "pugixml": ("pugixml", "1.13-0.2", ["-DPUGIXML_BUILD_TESTS=ON"]),
              "gflags": ("gflags", "2.2.2-2", ["-DBUILD_TESTING=ON"]),
              # A fourth set, measured before anything was changed for it:
              # jsoncpp's library and tests, muparser's library and samples,
              # TagLib's library and C bindings (its tests need CppUnit, which
              # is not installed), libebml's library.
              "jsoncpp": ("libjsoncpp", "1.9.5-4", ["-DJSONCPP_WITH_TESTS=ON", "-DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF"]),
              "muparser": ("muparser", "2.3.3-0.1", ["-DENABLE_SAMPLES=ON"]),
              "taglib": ("taglib", "1.13-2+deb12u1", ["-DBUILD_TESTING=OFF"]),
              "libebml": ("libebml", "1.4.4-1+deb12u1", []),
              # A fifth set, measured before anything was changed for it:
              # Box2D's library (its unit tests need doctest, its testbed
              # GLFW, neither installed), FlatBuffers's library and `flatc`
              # compiler, Exiv2's library with its samples.
              "box2d": ("box2d", "2.4.1-3", ["-DBOX2D_BUILD_UNIT_TESTS=OFF", "-DBOX2D_BUILD_TESTBED=OFF"]),
              "flatbuffers": ("flatbuffers", "2.0.8+dfsg1-2", ["-DFLATBUFFERS_BUILD_TESTS=OFF"]),
              "exiv2": ("exiv2", "0.27.6-1", ["-DEXIV2_ENABLE_NLS=OFF", "-DEXIV2_BUILD_SAMPLES=ON",
                                              "-DEXIV2_BUILD_UNIT_TESTS=OFF"]),
              # A sixth set, measured before anything was changed for it:
              # muparserx with its sample (classic virtual hierarchies of
              # tokens and callbacks), GLM with its tests (templates throughout),
              # CLI11 with its tests and examples (C++11 to 17, over the
              # installed Catch2).
              "muparserx": ("muparserx", "4.0.11-2", ["-DBUILD_EXAMPLES=ON"]),
              "glm": ("glm", "0.9.9.8+ds-6", ["-DGLM_TEST_ENABLE=ON"]),
              "cli11": ("cli11", "2.1.2+ds-1", ["-DCLI11_BUILD_TESTS=ON", "-DCLI11_BUILD_EXAMPLES=ON"]),
              # A seventh set, measured before anything was changed for it:
              # log4cplus's library and tests (appenders, layouts and filters
              # as classic virtual hierarchies), nlohmann's JSON with its unit
              # tests (one header of templates: `auto` results, SFINAE and
              # C++20's comparisons where the compiler has them).
              "log4cplus": ("log4cplus", "2.0.8-1", ["-DLOG4CPLUS_BUILD_TESTING=ON", "-DLOG4CPLUS_ENABLE_THREAD_POOL=ON"]),
              "nlohmann-json": ("nlohmann-json3", "3.11.2-2", ["-DJSON_BuildTests=ON", "-DJSON_CI=OFF"]),
              # An eighth set, measured before anything was changed for it:
              # RapidJSON with its unit tests (against the installed
              # GoogleTest) and examples (templates over allocators and
              # encodings, a SAX handler concept), Jsonnet's interpreter, C++
              # API and command-line programs (with the rapidyaml copy it
              # vendors), tinyobjloader with its test program. (cereal's
              # source package would not download.)
              "rapidjson": ("rapidjson", "1.1.0+dfsg2-7.1", ["-DRAPIDJSON_BUILD_DOC=OFF", "-DRAPIDJSON_BUILD_TESTS=ON",
                                                             "-DRAPIDJSON_BUILD_EXAMPLES=ON"]),
              "jsonnet": ("jsonnet", "0.18.0+ds-3", ["-DBUILD_TESTS=OFF", "-DUSE_SYSTEM_JSON=ON"]),
              "tinyobjloader": ("tinyobjloader", "2.0.0~rc10+dfsg-2", ["-DTINYOBJLOADER_BUILD_TEST_LOADER=ON"]),
              # A ninth set, measured before anything was changed for it:
              # glog's library and its unit tests (a logging library of
              # message, stream and sink classes behind macros). (cpp-httplib,
              # one header, builds no translation unit of its own for the
              # oracle to read; cxxopts' sources would not download.)
              "glog": ("google-glog", "0.6.0-2", ["-DWITH_GTEST=ON", "-DBUILD_TESTING=ON", "-DWITH_GFLAGS=OFF"]),
              # A tenth set, measured before anything was changed for it:
              # Google's benchmark library with its tests that need no
              # GoogleTest (registries of runs, reporters as a virtual
              # hierarchy, a fluent `Benchmark*` builder; the version its CMake
              # would ask git for given, as Debian gives it).
              "benchmark": ("benchmark", "1.7.1-1", ["-DGIT_VERSION=1.7.1", "-DBENCHMARK_ENABLE_TESTING=ON",
                                                     "-DBENCHMARK_ENABLE_GTEST_TESTS=OFF"]),
              # An eleventh set, measured before anything was changed for it:
              # Cppcheck's analyser library, command-line program and tests (a
              # token list walked by many checker classes deriving one base,
              # its bundled tinyxml2 and simplecpp; its match compiler, which
              # would have the build compile generated copies of the
              # library's sources, turned off: its option is spelt `Off`),
              # and doctest's own tests and examples (one header of macros
              # making test cases and classes, kept as its parts and as the
              # amalgamation).
              "cppcheck": ("cppcheck", "2.10-2", ["-DBUILD_TESTS=ON", "-DBUILD_GUI=OFF", "-DUSE_MATCHCOMPILER=Off"]),
              "doctest": ("doctest", "2.4.9~ds-1", ["-DDOCTEST_WITH_TESTS=ON"]),
              # A twelfth set, measured before anything was changed for it:
              # Catch2 2's own self tests and examples (one header split into
              # many internal parts, test cases and sections made by macros
              # that header defines, matchers as class templates).
              "catch2": ("catch2", "2.13.10-1", ["-DCATCH_BUILD_TESTING=ON", "-DCATCH_BUILD_EXAMPLES=ON",
                                                 "-DCATCH_INSTALL_DOCS=OFF"]),
              # A thirteenth set, measured before anything was changed for
              # it: Taskwarrior's program and its bundled `libshared` (a
              # command-line application: one class per command deriving a
              # base, a context object every command reaches, string and
              # date utilities as free functions), its tests included.
              "taskwarrior": ("task", "2.6.2+dfsg-1", ["-DENABLE_SYNC=OFF"]),
              # A fourteenth set, measured before anything was changed for
              # it: POCO's Foundation library with its CppUnit tests (classic
              # C++ class libraries: streams, notifications, shared pointers,
              # many overloads by argument type), with the XML and JSON
              # libraries its tests turn on; the other libraries off.
              "poco": ("poco", "1.11.0-3+deb12u1", ["-DENABLE_TESTS=ON", "-DENABLE_ENCODINGS=OFF",
                                                    "-DENABLE_MONGODB=OFF", "-DENABLE_DATA_SQLITE=OFF",
                                                    "-DENABLE_REDIS=OFF", "-DENABLE_UTIL=OFF", "-DENABLE_NET=OFF",
                                                    "-DENABLE_ZIP=OFF", "-DENABLE_PAGECOMPILER=OFF",
                                                    "-DENABLE_PAGECOMPILER_FILE2PAGE=OFF", "-DENABLE_ACTIVERECORD=OFF",
                                                    "-DENABLE_ACTIVERECORD_COMPILER=OFF", "-DENABLE_NETSSL=OFF",
                                                    "-DENABLE_CRYPTO=OFF", "-DENABLE_JWT=OFF", "-DENABLE_DATA=OFF",
                                                    "-DENABLE_DATA_MYSQL=OFF", "-DENABLE_DATA_POSTGRESQL=OFF",
                                                    "-DENABLE_DATA_ODBC=OFF", "-DENABLE_APACHECONNECTOR=OFF"]),
              # A fifteenth set, measured before anything was changed for
              # it: Bullet's physics library, its Bullet 2 and 3 parts (deep
              # class hierarchies of shapes, solvers, broadphases and
              # collision algorithms made through factories and virtual
              # calls); its demos, extras and tests, which need GLFW or
              # OpenGL windows, stay in the tree unjudged.
              "bullet": ("bullet", "3.24+dfsg-2", ["-DBUILD_BULLET2_DEMOS=OFF", "-DBUILD_CPU_DEMOS=OFF",
                                                   "-DBUILD_OPENGL3_DEMOS=OFF", "-DBUILD_EXTRAS=OFF",
                                                   "-DBUILD_UNIT_TESTS=OFF", "-DBUILD_PYBULLET=OFF",
                                                   "-DBUILD_BULLET3=ON"]),
              # A sixteenth set, measured before anything was changed for
              # it: Recast and Detour, a game engine's navigation meshes
              # (structs of arrays walked by index, `tile->polys[i]`, query
              # classes over them, free vector helpers), with their tests
              # over the Catch header they bundle; the demo, which needs
              # SDL and OpenGL, stays in the tree unjudged.
              "recast": ("recastnavigation", "1.5.1+git20210215.e75adf8-1",
                         ["-DRECASTNAVIGATION_DEMO=OFF", "-DRECASTNAVIGATION_TESTS=ON",
                          "-DRECASTNAVIGATION_EXAMPLES=OFF"]),
              # A seventeenth set, measured before anything was changed for
              # it: Graphite2, a font shaping engine (segments, slots, a
              # rule machine and face tables, classes held through pointers
              # and small templates), and WOFF2, Google's web font
              # compressor (font tables read and written through buffer
              # classes, its three programs). Game_Music_Emu's source
              # package would not download; RE2's cannot be configured (its
              # `ds` strips a generated source its CMake names).
              "woff2": ("woff2", "1.0.2-2", []),
              "graphite2": ("graphite2", "1.3.14-1+deb12u1", ["-DGRAPHITE2_NTRACING=ON"]),
              # An eighteenth set, measured before anything was changed for
              # it: ZeroMQ's library and its tests (a classic hierarchy of
              # sockets, sessions, engines and pipes deriving `own_t` and
              # `object_t`, commands sent between them; its own `tweetnacl`
              # instead of libsodium, its drafts and documentation off),
              # Microsoft's GSL with its tests over the installed GoogleTest
              # (a header library of class templates: `span`, `not_null`,
              # `narrow`), and simdjson's library (C++17: one source that
              # includes each kernel's headers once per instruction set,
              # `auto` results, `simdjson_result<T>` chains; its developer
              # mode, which would fetch its dependencies, off).
              "zeromq": ("zeromq3", "4.3.4-6", ["-DBUILD_TESTS=ON", "-DWITH_LIBSODIUM=OFF", "-DENABLE_DRAFTS=OFF",
                                                "-DWITH_DOCS=OFF", "-DWITH_DOC=OFF", "-DWITH_PERF_TOOL=OFF",
                                                "-DENABLE_PRECOMPILED=OFF"]),
              "gsl": ("ms-gsl", "4.0.0-2+deb12u1", ["-DGSL_TEST=ON", "-DCMAKE_DISABLE_FIND_PACKAGE_Git=ON"]),
              "simdjson": ("simdjson", "3.0.1-1", []),
              # A nineteenth set, measured before anything was changed for
              # it: libmatroska, Matroska's element classes over libebml's
              # (`class KaxSegment : public EbmlMaster` inside `namespace
              # libmatroska`, whose headers open `using namespace libebml;`:
              # every base lies in headers outside the tree, installed by
              # `apt-get install libebml-dev`).
              "matroska": ("libmatroska", "1.7.1-1", []),
              # A twentieth set, measured before anything was changed for it:
              # range-v3's tests and examples (views and actions as class
              # templates over iterators and sentinels, concepts written
              # through the macros of its `concepts/` headers, niebloids:
              # function objects held in inline constants).
              "range-v3": ("range-v3", "0.12.0-1", ["-DRANGE_V3_TESTS=ON", "-DRANGE_V3_EXAMPLES=ON",
                                                    "-DRANGE_V3_PERF=OFF", "-DRANGE_V3_DOCS=OFF",
                                                    "-DRANGE_V3_HEADER_CHECKS=OFF"]),
              # A twenty-first set, measured before anything was changed for
              # it: uchardet's library, tool and tests (an encoding detector:
              # one prober class per charset family deriving a base prober,
              # probers held in arrays of base pointers and asked through
              # virtual calls, state machines of model tables). (libsigc++
              # 2's tarball builds with meson alone; CCTZ's source is not on
              # the mirror; OpenCC's configure needs the copies its `ds`
              # strips.)
              "uchardet": ("uchardet", "0.0.7-1", ["-DBUILD_BINARY=ON", "-DBUILD_STATIC=OFF"]),
              # measured before anything was changed for it: cxxopts's
              # option parser (one header of option values, a parser and
              # its result, parsed through templates over each value type)
              # with its tests and example.
              "cxxopts": ("cxxopts", "3.1.1-1", ["-DCXXOPTS_BUILD_TESTS=ON", "-DCXXOPTS_BUILD_EXAMPLES=ON"]),
              # measured before anything was changed for it: WABT, the
              # WebAssembly binary toolkit's library and tools (a module's
              # syntax tree of expression classes walked by visitor and
              # delegate hierarchies, readers and writers of the binary and
              # text formats, an interpreter), its tests (which need the
              # GoogleTest copy Debian strips) off.
              "wabt": ("wabt", "1.0.32-1", ["-DBUILD_TESTS=OFF", "-DBUILD_LIBWASM=OFF", "-DUSE_INTERNAL_SHA256=ON"]),
              # measured before anything was changed for it: SQLiteCpp, a
              # C++ wrapper of SQLite's C library (a database, statements,
              # columns and transactions as classes over its handles, `bind`
              # and `getColumn` overloaded by the argument's type), with its
              # tests over the installed GoogleTest and its example, over the
              # installed SQLite (Debian strips the copy it bundles).
              "sqlitecpp": ("sqlitecpp", "3.2.1-1", ["-DSQLITECPP_INTERNAL_SQLITE=OFF", "-DSQLITECPP_BUILD_TESTS=ON",
                                                     "-DSQLITECPP_BUILD_EXAMPLES=ON", "-DSQLITECPP_RUN_CPPLINT=OFF",
                                                     "-DSQLITECPP_RUN_CPPCHECK=OFF", "-DSQLITECPP_USE_GCOV=OFF"]),
              # measured before anything was changed for it: ZXing-C++, a
              # barcode library (C++17: a reader and a writer class per
              # format over one `BitMatrix`, decoders dispatched through a
              # `Reader` hierarchy, `Result` and `Content` values), with its
              # unit tests over the installed GoogleTest; its examples need
              # stb, which is not installed.
              "zxing-cpp": ("zxing-cpp", "1.4.0-3", ["-DBUILD_UNIT_TESTS=ON", "-DBUILD_EXAMPLES=OFF",
                                                     "-DBUILD_BLACKBOX_TESTS=OFF", "-DBUILD_DEPENDENCIES=LOCAL"])}
CPP_EXTENSIONS = (".cpp", ".h", ".cc", ".hpp")

# C projects outside Linux, configured the same way (never built): jansson
# with its tests, lz4's library and programs (its CMake lives in
# `build/cmake`), libuv with its tests (Unix sources only, as CMake picks
# them on Linux: the Windows ones stay in the tree, unjudged).
DEBIAN_C = {"jansson": ("jansson", "2.14-2", ["-DJANSSON_BUILD_DOCS=OFF"], ""),
            "lz4": ("lz4", "1.9.4-1", [], "build/cmake"),
            "libuv": ("libuv1", "1.44.2-1+deb12u1", ["-DLIBUV_BUILD_TESTS=ON"], ""),
            # A second set, untuned: libyaml's scanner, parser and emitter
            # with its test programs.
            "libyaml": ("libyaml", "0.2.5-1", ["-DBUILD_TESTING=ON"], ""),
            # A third set, untuned: cJSON's parser and printer with its
            # utilities (JSON pointer and patch) and its tests.
            "cjson": ("cjson", "1.7.15-1+deb12u4", ["-DENABLE_CJSON_TEST=ON", "-DENABLE_CJSON_UTILS=ON"], ""),
            # A fourth set, untuned: zstd's library and command-line program
            # (its CMake lives in `build/cmake`; compressors as tables of
            # function pointers, one function per strategy made by macros).
            "zstd": ("libzstd", "1.5.4+dfsg2-5", ["-DZSTD_BUILD_PROGRAMS=ON", "-DZSTD_BUILD_TESTS=OFF"],
                     "build/cmake"),
            # A fifth set, untuned: Expat's XML parser with its tests and
            # example programs (its CMake lives in `expat`; a parser whose
            # states are function pointers swapped as it reads, its
            # tokenizers written once and included three times under other
            # macro names).
            "expat": ("expat", "2.5.0-1+deb12u2", ["-DEXPAT_BUILD_TESTS=ON", "-DEXPAT_BUILD_EXAMPLES=ON",
                                                   "-DEXPAT_BUILD_DOCS=OFF"], "expat"),
            # A sixth set, untuned: PCRE2's 8-bit library with its test
            # program (a regex compiler and matcher of big switch-driven
            # functions, its code unit width chosen by macros), and
            # libevent's core, extra protocols, tests and samples without
            # its TLS layers (callbacks handed through structs of function
            # pointers, one backend a file).
            "pcre2": ("pcre2", "10.42-1", ["-DPCRE2_BUILD_TESTS=ON", "-DPCRE2_BUILD_PCRE2GREP=ON",
                                          "-DPCRE2_SUPPORT_JIT=ON"], ""),
            "libevent": ("libevent", "2.1.12-stable-8", ["-DEVENT__DISABLE_OPENSSL=ON", "-DEVENT__DISABLE_MBEDTLS=ON",
                                                         "-DEVENT__DISABLE_BENCHMARK=ON"], ""),
            # A seventh set, untuned: Mosquitto's broker, client library,
            # command-line clients and plugins (an MQTT broker: packets
            # read and written by one function per kind, its library's
            # sources compiled again into the broker), and libarchive's
            # library and its tar, cpio and cat programs (one reader and
            # writer struct whose format and filter modules register
            # function pointers; its tests' sources stay in the tree,
            # unjudged: their harness is generated at build time).
            "mosquitto": ("mosquitto", "2.0.11-1.2+deb12u2", ["-DWITH_CJSON=OFF", "-DDOCUMENTATION=OFF",
                                                             "-DWITH_WEBSOCKETS=OFF"], ""),
            "libarchive": ("libarchive", "3.6.2-1+deb12u4", ["-DENABLE_TEST=OFF", "-DENABLE_CAT=ON", "-DENABLE_TAR=ON",
                                                            "-DENABLE_CPIO=ON"], ""),
            # An eighth set, untuned: curl's library and command-line tool
            # without TLS or the optional compressors (one handle struct
            # every protocol's handler reaches through tables of function
            # pointers). (libgit2's Debian sources cannot be configured:
            # their `ds` strips the copies of http-parser and PCRE its CMake
            # adds, and no http-parser headers are installed.)
            "curl": ("curl", "7.88.1-10+deb12u15", ["-DBUILD_TESTING=OFF", "-DCURL_ENABLE_SSL=OFF",
                                                    "-DCURL_USE_LIBSSH2=OFF", "-DUSE_NGHTTP2=OFF", "-DUSE_LIBIDN2=OFF",
                                                    "-DCURL_ZLIB=OFF", "-DCURL_BROTLI=OFF", "-DCURL_ZSTD=OFF"], ""),
            # A ninth set, measured before anything was changed for it:
            # cmark's CommonMark parser and renderers with its API tests
            # (block and inline parsers over one node tree, the tests
            # written through the assertion macros of `api_test/harness.h`).
            # (The mirror held no msgpack-cxx, and libcereal only as its
            # upstream tarball, without the rapidjson its tests include.)
            "cmark": ("cmark", "0.30.2-6", ["-DCMARK_TESTS=ON"], ""),
            # A tenth set, measured before anything was changed for it:
            # c-ares's asynchronous resolver with its tools (queries whose
            # answers come back through callbacks kept in structs beside
            # their argument, a socket layer swapped through a table of
            # function pointers), and FLAC's C library, programs and test
            # programs without Ogg (a codec: encoder and decoder objects
            # of opaque structs, their stream callbacks given at init,
            # bit readers and writers of small inline routines).
            "c-ares": ("c-ares", "1.18.1-3", ["-DCARES_BUILD_TOOLS=ON", "-DCARES_BUILD_TESTS=OFF"], ""),
            "flac": ("flac", "1.4.2+ds-2", ["-DWITH_OGG=OFF", "-DBUILD_DOCS=OFF", "-DINSTALL_MANPAGES=OFF",
                                            "-DBUILD_CXXLIBS=OFF", "-DBUILD_PROGRAMS=ON", "-DBUILD_EXAMPLES=ON",
                                            "-DBUILD_TESTING=ON"], ""),
            # An eleventh set, measured before anything was changed for it:
            # nghttp2's HTTP/2 library alone (a session object that calls
            # the user's callbacks through a struct of function pointers,
            # frames packed and unpacked by one function per kind, a
            # priority queue and a header compressor of its own); its tests
            # need CUnit and its programs libev, neither installed.
            "nghttp2": ("nghttp2", "1.52.0-1+deb12u3", ["-DENABLE_LIB_ONLY=ON", "-DENABLE_DOC=OFF"], ""),
            # A twelfth set, measured before anything was changed for it:
            # json-c's library and tests (a reference-counted object model of
            # one struct type dispatched through function pointers per JSON
            # type, a tokenizer of one big state machine) and Brotli's
            # encoder, decoder and command-line tool (a compressor of many
            # static inline helpers spread over headers included by
            # several sources, quality levels as separate functions).
            "json-c": ("json-c", "0.16-2", ["-DBUILD_TESTING=ON", "-DDISABLE_WERROR=ON"], ""),
            "brotli": ("brotli", "1.0.9-2", ["-DBROTLI_DISABLE_TESTS=OFF"], ""),
            # A thirteenth set, measured before anything was changed for it:
            # yajl's streaming JSON parser and generator with its tools and
            # tests (a lexer and parser driving the caller's callbacks
            # through a struct of function pointers, allocation through a
            # table of its own) and libzip's archive library with its tools,
            # examples and regression programs (one opaque archive struct,
            # sources layered over one another as callbacks).
            "yajl": ("yajl", "2.1.0-3+deb12u2", [], ""),
            "libzip": ("libzip", "1.7.3-1", ["-DENABLE_BZIP2=OFF", "-DENABLE_LZMA=OFF", "-DENABLE_ZSTD=OFF",
                                             "-DENABLE_GNUTLS=OFF", "-DENABLE_MBEDTLS=OFF", "-DENABLE_OPENSSL=OFF",
                                             "-DBUILD_DOC=OFF"], ""),
            # A fourteenth set, measured before anything was changed for it:
            # Mbed TLS's library and sample programs (a TLS stack and its
            # ciphers, hashes and bignums as contexts handed to functions of
            # one module each, algorithms chosen through tables of
            # `*_info_t` structs of function pointers, build options in its
            # own `mbedtls_config.h`; its test suites, generated when it is
            # built, off) and libcbor's CBOR library with its examples (a
            # streaming decoder driving a struct of callbacks, items built
            # and freed through reference counts; its tests need cmocka,
            # not installed). (hiredis 0.14's source builds with make
            # alone.)
            "mbedtls": ("mbedtls", "2.28.3-1", ["-DENABLE_TESTING=OFF", "-DENABLE_PROGRAMS=ON"], ""),
            "libcbor": ("libcbor", "0.8.0-2", ["-DWITH_EXAMPLES=ON", "-DWITH_TESTS=OFF"], "")}
C_EXTENSIONS = (".c", ".h")


# Python packages Debian builds, nobody here tuned on, fetched once at a
# pinned version by `apt-get download` and unpacked under --fetched-debian:
# aiohttp (an async framework), Sphinx (extensions and registries found
# through entry points), Pint (quantities and units made by operator
# methods) and mypy (typed throughout: generic visitors, Protocols,
# imports only a type checker reads). Corpus name -> (package, version,
# folder under dist-packages).
DEBIAN_PY = {"py-aiohttp": ("python3-aiohttp", "3.8.4-1+deb12u2", "aiohttp"),
             "py-sphinx": ("python3-sphinx", "5.3.0-4", "sphinx"),
             "py-pint": ("python3-pint", "0.19.2-1", "pint"),
             "py-mypy": ("python3-mypy", "1.0.1-1", "mypy"),
             # Four more nobody tuned on before they were measured: an ORM
             # (declarative classes, mixins, events), an async web framework
             # of callbacks and coroutines, a console renderer of many small
             # classes and protocols, and a schema library of fields and
             # decorators.
             "py-sqlalchemy": ("python3-sqlalchemy", "1.4.46+ds1-1", "sqlalchemy"),
             "py-tornado": ("python3-tornado", "6.2.0-3+deb12u4", "tornado"),
             "py-rich": ("python3-rich", "13.3.1-1", "rich"),
             "py-marshmallow": ("python3-marshmallow", "3.18.0-1", "marshmallow"),
             # Four more nobody tuned on before they were measured: an HTTP
             # client of sync and async twins over transports, an SSH
             # library of message-driven classes, a syntax tree library of
             # node classes, mixins and inference decorators, and a
             # spreadsheet library of descriptors and serialisable classes.
             "py-httpx": ("python3-httpx", "0.23.3-1", "httpx"),
             "py-paramiko": ("python3-paramiko", "2.12.0-2", "paramiko"),
             "py-astroid": ("python3-astroid", "2.14.2-1", "astroid"),
             "py-openpyxl": ("python3-openpyxl", "3.0.9-1", "openpyxl"),
             # Three more nobody tuned on before they were measured: a text
             # converter of processors registered on a parser instance, an
             # HTML tree library of element classes over interchangeable
             # tree builders, and a task runner of contexts, collections and
             # programs configured by layers.
             "py-markdown": ("python3-markdown", "3.4.1-2+deb12u1", "markdown"),
             "py-bs4": ("python3-bs4", "4.11.2-2", "bs4"),
             "py-invoke": ("python3-invoke", "2.0.0-1", "invoke"),
             # Three more nobody tuned on before they were measured: a
             # database client of connections held in pools, commands mixed
             # into one client class and pipelines over it; a messaging
             # library of connections, channels and transports handed to one
             # another's constructors; and a TOML editor of item classes
             # that keep their source's layout.
             "py-redis": ("python3-redis", "4.3.4-3", "redis"),
             "py-kombu": ("python3-kombu", "5.2.4-1", "kombu"),
             "py-tomlkit": ("python3-tomlkit", "0.11.7-1", "tomlkit"),
             # Three more nobody tuned on before they were measured: an LDAP
             # client of connections driven by interchangeable strategy
             # objects, a template compiler of syntax tree nodes and code
             # generators, and an HTML parser of a tokenizer, tree builders
             # and tree walkers for several tree libraries.
             "py-ldap3": ("python3-ldap3", "2.9.1-2", "ldap3"),
             "py-mako": ("python3-mako", "1.2.4+ds-1", "mako"),
             "py-html5lib": ("python3-html5lib", "1.1-3", "html5lib"),
             # Three more nobody tuned on before they were measured: a YAML
             # library of a scanner, parser, composer and constructor chained
             # as mixins of one loader class (its folder below the `ruamel`
             # namespace), a database driver of a client, topology, servers
             # and pools (its `bson` package outside the tree), and an import
             # sorter of parsing functions over a settings object.
             "py-ruamel": ("python3-ruamel.yaml", "0.17.21-1", "ruamel/yaml"),
             "py-pymongo": ("python3-pymongo", "3.11.0-1+deb12u2", "pymongo"),
             "py-isort": ("python3-isort", "5.6.4-1", "isort"),
             # Three more nobody tuned on before they were measured: an SQL
             # parser and transpiler of expression node classes, a tokenizer
             # and a dialect class per database; a crawling framework of
             # spiders, middlewares and pipelines built from settings; and a
             # task queue of an app object, its tasks, workers and bootsteps.
             "py-sqlglot": ("python3-sqlglot", "10.6.3-1", "sqlglot"),
             "py-scrapy": ("python3-scrapy", "2.8.0-2", "scrapy"),
             "py-celery": ("python3-celery", "5.2.6-5", "celery"),
             # Two more nobody tuned on before they were measured: a
             # grab-bag of utility modules (caches, ordered multidicts,
             # iterator and string helpers, each module's classes standing
             # alone), and a remote-execution library whose connections,
             # groups and transfers hold one another through constructor
             # arguments over invoke and Paramiko outside the tree.
             "py-boltons": ("python3-boltons", "21.0.0-2", "boltons"),
             "py-fabric": ("python3-fabric", "2.6.0-1", "fabric"),
             # Four more nobody tuned on before they were measured: a parser
             # generator of grammar loaders, Earley and LALR parsers and tree
             # transformers dispatching on rule names; a web framework of
             # request and response classes, routers and middleware (its
             # Cython builds removed, so its sources are read); a
             # property-based test library of strategies built by combinators
             # and decorators, with its pytest plugin; and an ASGI toolkit of
             # applications, routing and middleware wrapping one another.
             "py-lark": ("python3-lark", "1.1.5-1", "lark"),
             "py-falcon": ("python3-falcon", "3.1.1-1+b1", "falcon"),
             "py-hypothesis": ("python3-hypothesis", "6.67.1-1", "hypothesis"),
             "py-starlette": ("python3-starlette", "0.26.1-1+deb12u2", "starlette"),
             # Four more nobody tuned on before they were measured: an ORM of
             # declared columns, joins and database connections per backend;
             # a WebSocket library of sync and asyncio protocols over frames;
             # a template engine of markup event streams, filters and
             # directives; and a build backend of builders, plugins and
             # version sources found through a plugin manager.
             "py-sqlobject": ("python3-sqlobject", "3.10.1+dfsg-2", "sqlobject"),
             "py-websockets": ("python3-websockets", "10.4-1", "websockets"),
             "py-genshi": ("python3-genshi", "0.7.7-2+b2", "genshi"),
             "py-hatchling": ("python3-hatchling", "1.12.2-1", "hatchling"),
             # Four more nobody tuned on before they were measured: a
             # packaging application of commands, installers and a solver
             # over repositories; a typed converter of generic hooks
             # dispatched on classes (attrs and dataclasses); a web framework
             # of decorators, configurators and reified properties; and an
             # async library of task groups and streams over backends.
             "py-poetry": ("python3-poetry", "1.3.2+dfsg-3+deb12u2", "poetry"),
             "py-cattrs": ("python3-cattr", "22.2.0-1", "cattrs"),
             "py-pyramid": ("python3-pyramid", "2.0+dfsg-2+deb12u1", "pyramid"),
             "py-anyio": ("python3-anyio", "3.6.2-1", "anyio"),
             # Four more nobody tuned on before they were measured: an SSH
             # library of connections, channels and sessions over asyncio;
             # a git library of object stores, repositories and protocol
             # clients; a multicast DNS library of records, caches and a
             # service browser; and an async SMTP client of protocol and
             # connection mixins.
             "py-asyncssh": ("python3-asyncssh", "2.10.1-2+deb12u2", "asyncssh"),
             "py-dulwich": ("python3-dulwich", "0.21.2-1+b1", "dulwich"),
             "py-zeroconf": ("python3-zeroconf", "0.47.3-1", "zeroconf"),
             "py-aiosmtplib": ("python3-aiosmtplib", "2.0.0-1", "aiosmtplib"),
             # Two more, measured before anything was read on them: D-Bus's
             # Python binding (proxies, bus connections and exported service
             # objects over a C module) and the software-properties library
             # (apt source lists edited through classes of its own and of
             # aptsources, outside the tree).
             "py-dbus": ("python3-dbus", "1.3.2-4+b1", "dbus"),
             "py-softwareproperties": ("python3-software-properties", "0.99.30-4.1~deb12u1", "softwareproperties"),
             # Three more nobody tuned on before they were measured: a
             # database migration tool of operations, autogenerate
             # comparators and a migration context over SQLAlchemy (outside
             # the tree); a console UI toolkit of widget classes wrapping
             # one another; and an audio tag library of a file class and
             # tag classes per format over shared bases.
             "py-alembic": ("python3-alembic", "1.8.1-2", "alembic"),
             "py-urwid": ("python3-urwid", "2.1.2-4+deb12u1", "urwid"),
             "py-mutagen": ("python3-mutagen", "1.46.0-1", "mutagen"),
             # Two more nobody tuned on before they were measured, both
             # shipping `.pyi` stubs: persistent data structures (vectors,
             # maps, sets and records over a C extension's twin of the
             # vector, stubs beside the package's `__init__.py`), and a
             # ZeroMQ binding of sockets, contexts and pollers over a
             # Cython backend whose modules only stubs declare.
             "py-pyrsistent": ("python3-pyrsistent", "0.18.1-1+b3", "pyrsistent"),
             "py-zmq": ("python3-zmq", "24.0.1-4+b1", "zmq"),
             # Two more nobody tuned on before they were measured: a DNS
             # toolkit of message, name and rdata classes (a class per
             # record type over shared bases, resolvers and zones), and a
             # Markdown parser of rule chains run by block, inline and core
             # parsers over a token stream.
             "py-dns": ("python3-dnspython", "2.3.0-1+deb12u1", "dns"),
             "py-markdown_it": ("python3-markdown-it", "2.1.0-5", "markdown_it"),
             # Two more nobody tuned on before they were measured: a
             # pre-fork WSGI server (an arbiter forking worker classes, a
             # configuration of one class per setting, HTTP parsers over
             # socket readers), and a search library of analyzers, codecs,
             # query parsers and searchers written for Python 2 and 3
             # through a compatibility module.
             "py-gunicorn": ("python3-gunicorn", "20.1.0-6+deb12u1", "gunicorn"),
             "py-whoosh": ("python3-whoosh", "2.7.4+git6-g9134ad92-7", "whoosh"),
             # Two more nobody tuned on before they were measured: readers
             # of ELF and DWARF files (sections, segments and debugging
             # entries parsed by struct classes a factory builds per file
             # class and byte order), and serial ports (one class per
             # platform over a shared base, chosen at import by the
             # platform's name, with URL handlers found by module name).
             "py-elftools": ("python3-pyelftools", "0.29-1", "elftools"),
             "py-serial": ("python3-serial", "3.5-1.1", "serial"),
             # Eight more nobody tuned on before they were measured: a git
             # library of repository, object and reference classes over git
             # commands run through a command object's `__getattr__`; an
             # image library of one plugin module per file format over a
             # shared image class; an object-publishing web framework of
             # tools, dispatchers and a WSGI server (its tests included); a
             # request and response library of descriptors over the WSGI
             # environ; a progress-bar library of one class and its
             # front-end subclasses; a line-oriented command framework over
             # `cmd` and argparse; a coverage measurer of tracers, data files
             # and reporters; and a spreadsheet writer of one class per part
             # of the file, written through an XML writer base.
             "py-git": ("python3-git", "3.1.30-1+deb12u3", "git"),
             "py-pil": ("python3-pil", "9.4.0-1.1+deb12u1", "PIL"),
             "py-cherrypy": ("python3-cherrypy3", "18.8.0-2", "cherrypy"),
             "py-webob": ("python3-webob", "1:1.8.6-3", "webob"),
             "py-tqdm": ("python3-tqdm", "4.64.1-1", "tqdm"),
             "py-cmd2": ("python3-cmd2", "2.4.2+ds-3", "cmd2"),
             "py-coverage": ("python3-coverage", "6.5.0+dfsg1-2+b1", "coverage"),
             "py-xlsxwriter": ("python3-xlsxwriter", "3.0.2-2", "xlsxwriter"),
             # Eight more nobody tuned on before they were measured: a WSGI
             # server of channels, tasks and buffers over asyncore; an AMQP
             # client driven by callbacks through connection adapters per
             # event loop; an RDF graph library of terms, stores and plugin
             # parsers and serialisers; a sans-I/O HTTP/2 state machine of
             # streams and events; a job scheduler of triggers, job stores
             # and executors per backend; a calendar library of component
             # and property classes; a code formatter over a lib2to3 tree;
             # and an XML Schema validator of one class per schema part.
             "py-waitress": ("python3-waitress", "2.1.2-2+deb12u1", "waitress"),
             "py-pika": ("python3-pika", "1.2.0-1", "pika"),
             "py-rdflib": ("python3-rdflib", "6.1.1-1", "rdflib"),
             "py-h2": ("python3-h2", "4.1.0-4", "h2"),
             "py-apscheduler": ("python3-apscheduler", "3.9.1-2", "apscheduler"),
             "py-icalendar": ("python3-icalendar", "4.0.3-5", "icalendar"),
             "py-yapf": ("python3-yapf", "0.32.0-1", "yapf"),
             "py-xmlschema": ("python3-xmlschema", "1.10.0-6", "xmlschema"),
             # Eight more nobody tuned on before they were measured: a state
             # machine library whose extensions mix diagrams, nesting and
             # locks into one machine class; network address value classes
             # of many operator methods; process and system utilities of one
             # module per platform behind one front module; file-system
             # watchers of one observer and emitter per platform over shared
             # event handlers; elliptic curve arithmetic of points and keys;
             # a Markdown parser of block and inline scanners with plugins
             # written as functions; a Tor controller library of descriptor
             # and response classes parsed line by line; and ASN.1 values
             # declared as classes of class attributes.
             "py-transitions": ("python3-transitions", "0.9.0-1", "transitions"),
             "py-netaddr": ("python3-netaddr", "0.8.0-2", "netaddr"),
             "py-psutil": ("python3-psutil", "5.9.4-1+b1", "psutil"),
             "py-watchdog": ("python3-watchdog", "2.2.1-1", "watchdog"),
             "py-ecdsa": ("python3-ecdsa", "0.18.0-3", "ecdsa"),
             "py-mistune": ("python3-mistune", "2.0.4-1", "mistune"),
             "py-stem": ("python3-stem", "1.8.1-2.1", "stem"),
             "py-asn1crypto": ("python3-asn1crypto", "1.5.1-2", "asn1crypto"),
             # Three more nobody tuned on before they were measured: an HTTP
             # client of connection pools, connections and responses over
             # its own utilities; a binary parser of declarative constructs
             # wrapping one another, built by operators and subscripts; and
             # a retry library of strategy objects combined by operators.
             "py-urllib3": ("python3-urllib3", "1.26.12-1+deb12u4", "urllib3"),
             "py-construct": ("python3-construct", "2.10.68+dfsg1-2", "construct"),
             "py-tenacity": ("python3-tenacity", "8.2.1-1", "tenacity"),
             # Four more nobody tuned on before they were measured: a
             # refactoring library of Python objects, scopes and changes
             # (jedi's kind of code, written otherwise); an AMQP 0.9.1 client
             # of a connection and channels over one abstract channel class,
             # methods dispatched through tables; a ZooKeeper client of
             # handlers, protocol serialisers and recipes over one client
             # object; and a Word document library of proxy classes over
             # custom lxml element classes.
             "py-rope": ("python3-rope", "1.7.0-1", "rope"),
             "py-amqp": ("python3-amqp", "5.1.1-1", "amqp"),
             "py-kazoo": ("python3-kazoo", "2.8.0-2", "kazoo"),
             "py-docx": ("python3-docx", "0.8.11+dfsg1-5", "docx"),
             # Two more nobody tuned on before they were measured: a date
             # and time library of one Arrow class over factories, parsers
             # and formatters; and a logging library of bound loggers,
             # processors and renderers, typed throughout, its fields and
             # parameters often unions of several classes.
             "py-arrow": ("python3-arrow", "1.2.3-1", "arrow"),
             "py-structlog": ("python3-structlog", "22.3.0-2", "structlog"),
             # Two more, measured before anything was read on them: a
             # file-system interface of one class per backend over a shared
             # abstract file system, with caching and transaction layers
             # wrapping one another; and an object serialiser of pickler and
             # unpickler classes dispatching to handlers registered per type.
             "py-fsspec": ("python3-fsspec", "2022.11.0-1", "fsspec"),
             "py-jsonpickle": ("python3-jsonpickle", "3.0.0+dfsg1-1", "jsonpickle"),
             # Two more, measured before anything was read on them: an HTTP
             # client of sessions mounting transport adapters, prepared
             # requests and responses; and a shell combinator library of
             # command objects, local and remote machines, paths and a
             # command-line application framework.
             "py-requests": ("python3-requests", "2.28.1+dfsg-1", "requests"),
             "py-plumbum": ("python3-plumbum", "1.8.0-1", "plumbum"),
             # One more, measured before anything was read on it: a static
             # checker of checker classes registered with a linter, each
             # visiting the nodes of another library's syntax trees and
             # reporting messages through the linter it was given.
             "py-pylint": ("pylint", "2.16.2-2", "pylint")}


def debian_python(name, args):
    """A Debian Python package unpacked under --fetched-debian (kept between
    runs). A module compiled from a source beside it (mypy's mypyc builds)
    is removed: jedi, as Python's import does, would take the compiled one,
    and the source is what the package runs as otherwise."""
    package, version, folder = DEBIAN_PY[name]
    into = os.path.join(args.fetched_debian, name)
    root = os.path.join(into, "usr", "lib", "python3", "dist-packages")
    if not os.path.isdir(os.path.join(root, folder)):
        os.makedirs(into, exist_ok=True)
        subprocess.run(["apt-get", "download", f"{package}={version}"], cwd=into, check=True, capture_output=True)
        deb = [n for n in os.listdir(into) if n.startswith(package + "_") and n.endswith(".deb")][0]
        subprocess.run(["dpkg-deb", "-x", deb, "."], cwd=into, check=True, capture_output=True)
        for place, _, names in os.walk(os.path.join(root, folder)):
            for compiled in names:
                if compiled.endswith(".so") and compiled.split(".")[0] + ".py" in names:
                    os.remove(os.path.join(place, compiled))
    return Corpus(name, "Python", root, walk(root, (".py",), folder), (".py",),
                  (os.path.join(HERE, "oracle_jedi.py"), []), [folder])


def debian_sources(package, version, into):
    """A Debian source package unpacked under `into` (kept between runs).
    The machine's apt lists hold no sources, so a private list of Debian's
    source index is fetched into `into` first; the system's are untouched."""
    unpacked = [d for d in os.listdir(into) if os.path.isdir(os.path.join(into, d)) and d.startswith(package + "-")] \
        if os.path.isdir(into) else []
    if unpacked:
        return os.path.join(into, unpacked[0])
    apt = os.path.join(into, "apt")
    os.makedirs(os.path.join(apt, "lists", "partial"), exist_ok=True)
    os.makedirs(os.path.join(apt, "cache", "archives", "partial"), exist_ok=True)
    with open(os.path.join(apt, "sources.list"), "w") as handle:
        handle.write("deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] "
                     "http://deb.debian.org/debian bookworm main\n")
    options = ["-o", f"Dir::Etc::SourceList={apt}/sources.list", "-o", "Dir::Etc::SourceParts=/dev/null",
               "-o", f"Dir::State::Lists={apt}/lists", "-o", f"Dir::Cache={apt}/cache"]
    if not os.listdir(os.path.join(apt, "lists")) or os.listdir(os.path.join(apt, "lists")) == ["partial"]:
        subprocess.run(["apt-get", *options, "update"], check=True, capture_output=True)
    fetched = subprocess.run(["apt-get", *options, "source", "--download-only", f"{package}={version}"], cwd=into,
                             capture_output=True)
    if fetched.returncode != 0:
        # The mirror may hold the upstream tarball without Debian's part
        # (range-v3's): unpacked as it is, Debian's changes touch no source.
        upstream = sorted(n for n in os.listdir(into) if n.startswith(package + "_") and ".orig.tar." in n)
        if not upstream:
            raise subprocess.CalledProcessError(fetched.returncode, fetched.args, fetched.stdout, fetched.stderr)
        before = set(os.listdir(into))
        subprocess.run(["tar", "-xf", upstream[0]], cwd=into, check=True, capture_output=True)
        # (A tarball's folder named otherwise, joptsimple's
        # `jopt-simple-jopt-simple-5.0.4`, is given the package's name, or
        # the search above never finds it and this runs again forever.)
        made = [d for d in set(os.listdir(into)) - before if os.path.isdir(os.path.join(into, d))]
        if len(made) != 1:
            sys.exit(f"{upstream[0]} unpacked into {len(made)} folders under {into}: expected one")
        if not made[0].startswith(package + "-"):
            os.rename(os.path.join(into, made[0]), os.path.join(into, f"{package}-{version.split('-')[0]}"))
        return debian_sources(package, version, into)
    dsc = [n for n in os.listdir(into) if n.startswith(package + "_") and n.endswith(".dsc")][0]
    subprocess.run(["dpkg-source", "-x", dsc], cwd=into, check=True, capture_output=True)
    return debian_sources(package, version, into)


def debian_cmake(name, args, package, version, options, cmake_folder, language, extensions):
    """A Debian C or C++ project judged by libclang with the compile
    commands its own CMake configuration exports (configured once, outside
    the tree, never built)."""
    into = os.path.join(args.fetched_debian, name)
    os.makedirs(into, exist_ok=True)
    source = debian_sources(package, version, into)
    build = os.path.join(into, "build")
    commands = os.path.join(build, "compile_commands.json")
    if not os.path.exists(commands):
        subprocess.run(["cmake", "-S", os.path.join(source, cmake_folder), "-B", build,
                        "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON", *options], check=True, capture_output=True)
    return Corpus(name, f"{language} {name}", source, walk(source, extensions), extensions,
                  (os.path.join(HERE, "oracle_clang.py"), ["--compile-commands", commands]))


# Trees whose sources end otherwise (log4cplus's `.cxx`): added for them
# alone, so that no other tree's chosen files, and so its kept answers,
# change.
CPP_MORE_EXTENSIONS = {"log4cplus": (".cxx",), "glm": (".inl",)}


def debian_cpp(name, args):
    package, version, options = DEBIAN_CPP[name]
    return debian_cmake(name, args, package, version, options, "", "C++",
                        CPP_EXTENSIONS + CPP_MORE_EXTENSIONS.get(name, ()))


def debian_c(name, args):
    package, version, options, cmake_folder = DEBIAN_C[name]
    return debian_cmake(name, args, package, version, options, cmake_folder, "C", C_EXTENSIONS)


# C++ installed as sources on this machine (Debian's `googletest`), with
# its own CMake's compile commands (configured once under --fetched-debian,
# never built), tests and samples included: GoogleTest and GoogleMock, a
# header-heavy library of other authors, nothing here tuned on it.
LOCAL_CPP = {"googletest": ("/usr/src/googletest", ["-Dgtest_build_samples=ON", "-Dgtest_build_tests=ON",
                                                    "-Dgmock_build_tests=ON"])}


def local_cpp(name, args):
    source, options = LOCAL_CPP[name]
    build = os.path.join(args.fetched_debian, name, "build")
    commands = os.path.join(build, "compile_commands.json")
    if not os.path.exists(commands):
        os.makedirs(build, exist_ok=True)
        subprocess.run(["cmake", "-S", source, "-B", build, "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON", *options],
                       check=True, capture_output=True)
    return Corpus(name, f"C++ {name}", source, walk(source, CPP_EXTENSIONS), CPP_EXTENSIONS,
                  (os.path.join(HERE, "oracle_clang.py"), ["--compile-commands", commands]))


def repository_snapshot(args):
    """This repository as a clone of it holds it at --self-commit (default
    HEAD): every tracked file, the tests and benchmarks beside `src/`,
    unpacked once per commit under --fetched-self (what `git clone` gives,
    without the build or the installed grammars). Its compile commands are
    the worktree's build's with the tracked folders moved to the snapshot;
    the generated headers and the grammars stay where the build has them."""
    commit = subprocess.run(["git", "-C", REPO, "rev-parse", args.self_commit], check=True, capture_output=True,
                            text=True).stdout.strip()
    into = os.path.join(args.fetched_self, commit[:12])
    tree = os.path.join(into, "tree")
    if not os.path.isdir(tree):
        os.makedirs(into, exist_ok=True)
        partial = tree + ".part"
        shutil.rmtree(partial, ignore_errors=True)
        os.makedirs(partial)
        archive = subprocess.run(["git", "-C", REPO, "archive", "--format=tar", commit], check=True,
                                 capture_output=True).stdout
        subprocess.run(["tar", "-x", "-C", partial], input=archive, check=True)
        os.rename(partial, tree)
    built = args.compile_commands or os.path.join(REPO, "build", "compile_commands.json")
    if not os.path.exists(built):
        sys.exit(f"no {built}: configure a build with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON (or pass --compile-commands)")
    with open(built) as handle:
        text = handle.read()
    # Only the tracked folders move; third_party's installed grammars and
    # the build's generated files are read where the build has them.
    for folder in sorted(os.listdir(tree)):
        if os.path.isdir(os.path.join(tree, folder)) and folder != "third_party":
            text = re.sub(re.escape(f"{REPO}/{folder}") + r'(?=[/"\s]|$)', f"{tree}/{folder}", text)
    commands = os.path.join(into, "compile_commands.json")
    with open(commands + ".tmp", "w") as handle:
        handle.write(text)
    os.replace(commands + ".tmp", commands)
    return tree, commands


def cvn_self(args):
    """This repository indexed whole, as a developer opens it (a clone: its
    tests, benchmarks and scripts beside `src/`), its `src/` judged by
    libclang. The tests' many same-named helpers (`run`, `start`, `index`)
    are what a call of `src/` must not reach. Judged whole, every
    translation unit is read (the tests' too), so a virtual call's
    overrides count as its targets; a sample reads the units it needs and
    leaves virtual calls unjudged."""
    tree, commands = repository_snapshot(args)
    every_unit = [] if args.sample else ["--all-units"]
    return Corpus("cvn-self", "C++ cvn-self", tree, walk(tree, CPP_EXTENSIONS, "src"), CPP_EXTENSIONS,
                  (os.path.join(HERE, "oracle_clang.py"), ["--compile-commands", commands, *every_unit]))


# Java projects of other authors, as Debian's source packages hold them:
# (source package, version, folders cvn indexes, jars of /usr/share/java
# the code needs, the figures' label). junit4 (tests full of anonymous and
# inner classes) and Guava (generics, lambdas, method references) are the
# ones looked into; nobody here tuned on jsoup or commons-io.
JAVA_PACKAGES = {
    "java-junit": ("junit4", "4.13.2-3", ["src"], ["hamcrest"], "Java junit"),
    "java-guava": ("guava-libraries", "31.1-1", ["guava/src"],
                   ["jsr305", "error-prone-annotations", "checker-qual", "animal-sniffer-annotations"], "Java guava"),
    "java-jsoup": ("jsoup", "1.15.3-1", ["src/main/java", "src/test/java"],
                   ["jsr305", "junit-jupiter-api", "junit-jupiter-params", "opentest4j", "apiguardian-api", "servlet-api",
                    "jetty9-server", "jetty9-servlet", "jetty9-util", "jetty9-http", "gson"], "Java jsoup"),
    "java-commonsio": ("commons-io", "2.11.0-2", ["src/main/java", "src/test/java"],
                       ["junit-jupiter-api", "junit-jupiter-params", "opentest4j", "apiguardian-api", "commons-lang3",
                        "guava", "mockito-core"], "Java io"),
    # Nobody tuned on these before they were measured.
    "java-commonslang": ("libcommons-lang3-java", "3.12.0-2+deb12u1", ["src/main/java", "src/test/java"],
                         ["junit-jupiter-api", "junit-jupiter-params", "opentest4j", "apiguardian-api", "hamcrest"],
                         "Java lang3"),
    "java-jodatime": ("libjoda-time-java", "2.10.14-1", ["src/main/java", "src/test/java"], ["junit4", "joda-convert"],
                      "Java joda"),
    # A third set, measured before anything was changed for it.
    "java-commonscodec": ("libcommons-codec-java", "1.15-1", ["src/main/java", "src/test/java"],
                          ["junit4", "hamcrest", "commons-lang3"], "Java codec"),
    # A fourth set, measured before anything was changed for it (a few of
    # collections4's tests use EasyMock, which Debian does not package: those
    # calls are unanswered).
    "java-commonscollections": ("libcommons-collections4-java", "4.2-1", ["src/main/java", "src/test/java"],
                                ["junit4", "hamcrest"], "Java collections4"),
    "java-jacksoncore": ("jackson-core", "2.14.1-2~deb12u1", ["src/main/java", "src/test/java"],
                         ["junit4", "hamcrest", "junit-jupiter-api", "opentest4j", "apiguardian-api"],
                         "Java jackson-core"),
    # A fifth set, measured before anything was changed for it (picocli's
    # tests use JUnit's contributed system rules, which Debian does not
    # package: those calls are unanswered).
    "java-jodaconvert": ("joda-convert", "2.2.2-1", ["src/main/java", "src/test/java"], ["junit4", "hamcrest", "guava"],
                         "Java joda-convert"),
    "java-picocli": ("picocli", "4.6.2-2", ["src/main/java", "src/test/java"], ["junit4", "hamcrest", "jansi"],
                     "Java picocli"),
    # A sixth set, measured before anything was changed for it (univocity's
    # tests use TestNG, which Debian does not package: those calls are
    # unanswered; of slf4j the API and the bridges that need no other jar,
    # since every binding defines the same `org.slf4j.impl` classes).
    "java-plexusutils": ("plexus-utils2", "3.4.2-1", ["src/main/java", "src/test/java"], ["junit4", "hamcrest"],
                         "Java plexus-utils"),
    "java-univocity": ("univocity-parsers", "2.9.1-1", ["src/main/java", "src/test/java"], [], "Java univocity"),
    "java-slf4j": ("libslf4j-java", "1.7.32-1",
                   [f"{m}/src/{k}/java" for m in ("slf4j-api", "slf4j-migrator", "log4j-over-slf4j", "jcl-over-slf4j",
                                                  "jul-to-slf4j") for k in ("main", "test")],
                   ["junit4", "hamcrest"], "Java slf4j"),
    "java-hamcrest": ("libhamcrest-java", "2.2-1", ["hamcrest/src/main/java", "hamcrest/src/test/java"], ["junit4"],
                      "Java hamcrest"),
    # A seventh set, measured before anything was changed for it (the
    # resolver's modules that need no jar Debian lacks: its HTTP, Wagon and
    # Redisson ones and the demos are left out).
    "java-mavenresolver": ("maven-resolver", "1.6.3-1",
                           [f"maven-resolver-{m}/src/{k}/java"
                            for m in ("api", "spi", "util", "impl", "connector-basic", "test-util", "transport-file",
                                      "transport-classpath") for k in ("main", "test")],
                           ["junit4", "hamcrest", "mockito-core", "atinject-jsr330-api", "slf4j-api", "guice",
                            "sisu-inject", "commons-lang3"], "Java maven-resolver"),
    "java-classworlds": ("plexus-classworlds", "2.7.0-1", ["src/main/java", "src/test/java"], ["junit4", "hamcrest"],
                         "Java classworlds"),
    "java-commonstext": ("commons-text", "1.10.0-1", ["src/main/java", "src/test/java"],
                         ["commons-lang3", "junit-jupiter-api", "junit-jupiter-params", "opentest4j", "apiguardian-api"],
                         "Java text"),
    # An eighth set, measured before anything was changed for it (its tests
    # use TestNG, which Debian does not package as a jar here: those calls
    # are unanswered).
    "java-jcommander": ("jcommander", "1.71-4", ["src/main/java", "src/test/java"], [], "Java jcommander"),
    # A ninth set, measured before anything was changed for it.
    "java-commonscsv": ("commons-csv", "1.9.0-1", ["src/main/java", "src/test/java"],
                        ["commons-io", "junit-jupiter-api", "junit-jupiter-params", "opentest4j", "apiguardian-api",
                         "hamcrest"], "Java commons-csv"),
    # A tenth set, measured before anything was changed for it (Zstandard's,
    # Brotli's and OSGi's jars are not packaged here: calls into them are
    # unanswered; the mirror had no sources of asm 9.0).
    "java-commonscompress": ("libcommons-compress-java", "1.22-1", ["src/main/java", "src/test/java"],
                             ["xz", "asm", "commons-io", "commons-lang3", "junit4", "hamcrest", "junit-jupiter-api",
                              "junit-jupiter-params", "opentest4j", "apiguardian-api"], "Java commons-compress"),
    # An eleventh set, measured before anything was changed for it (the
    # mirror had the upstream tarball of joptsimple but not Debian's
    # changes, which touch no Java source: unpacked by hand, `tar xzf` of
    # the .orig.tar.gz into `joptsimple-5.0.4`; infinitest's toolkit, which
    # two tests use, is not packaged: those calls are unanswered).
    "java-joptsimple": ("joptsimple", "5.0.4-4", ["src/main/java", "src/test/java"],
                        ["junit4", "hamcrest", "joda-time"], "Java jopt-simple"),
    # A twelfth set, measured before anything was changed for it.
    # (The mirror had no sources of commons-cli or snakeyaml; of jline3 the
    # terminal, the line reader and its built-in commands, which need no
    # jar but JUnit's: JNA's, Jansi's and the remote shells' left out.)
    "java-jline3": ("jline3", "3.3.1-3",
                    [f"{m}/src/{k}/java" for m in ("terminal", "reader", "builtins") for k in ("main", "test")],
                    ["junit4", "hamcrest"], "Java jline3"),
    # A thirteenth set, measured before anything was changed for it (the
    # mirror had no sources of gson or commons-math3; commons-net's FTPS
    # tests use Apache FtpServer, which Debian does not package: those calls
    # are unanswered; of HttpCore the blocking and the NIO modules).
    "java-commonsnet": ("libcommons-net-java", "3.9.0-1", ["src/main/java", "src/test/java"],
                        ["junit4", "hamcrest", "junit-jupiter-api", "opentest4j", "apiguardian-api", "commons-io"],
                        "Java commons-net"),
    "java-commonspool": ("commons-pool2", "2.11.1-1", ["src/main/java", "src/test/java"],
                         ["cglib", "hamcrest", "junit-jupiter-api", "junit-jupiter-params", "opentest4j",
                          "apiguardian-api"], "Java commons-pool2"),
    "java-httpcore": ("httpcomponents-core", "4.4.16-1",
                      [f"{m}/src/{k}/java" for m in ("httpcore", "httpcore-nio") for k in ("main", "test")],
                      ["junit4", "hamcrest", "mockito-core", "commons-logging"], "Java httpcore"),
    # A fourteenth set, measured before anything was changed for it (the
    # mirror had no sources of commons-dbcp2, easymock, javaparser, asm,
    # gson, fastutil or xstream; of commons-math3 only the upstream
    # tarball, unpacked as `commons-math3-3.6.1-src` under the corpus's
    # folder; `apt-get install libjackson2-core-java
    # libjackson2-annotations-java` for jackson-databind, whose few
    # PowerMock and javax.measure tests go unanswered).
    "java-jacksondatabind": ("jackson-databind", "2.14.0-1+deb12u1", ["src/main/java", "src/test/java"],
                             ["jackson-core", "jackson-annotations", "junit4", "hamcrest", "mockito-core", "guava"],
                             "Java jackson-databind"),
    "java-commonsmath": ("commons-math3", "3.6.1-3", ["src/main/java", "src/test/java"], ["junit4", "hamcrest"],
                         "Java commons-math3"),
    # A fifteenth set, measured before anything was changed for it: two XML
    # object models and a template engine (`apt-get install libjaxen-java
    # libxerces2-java libxalan2-java libcommons-collections3-java
    # libcommons-lang-java liboro-java liblog4j1.2-java libjdom1-java
    # libwerken.xpath-java libexcalibur-logger-java libhsqldb-java junit`;
    # the mirror had no sources of snakeyaml, dom4j, mvel, freemarker or
    # commons-configuration2).
    "java-jdom2": ("libjdom2-java", "2.0.6.1-1", ["core/src/java", "test/src/java"],
                   ["jaxen", "xercesImpl", "junit4", "hamcrest"], "Java jdom2"),
    "java-velocity": ("velocity", "1.7-6", ["src/java", "src/test"],
                      ["commons-collections3", "commons-lang", "oro", "log4j-1.2", "servlet-api", "jdom1",
                       "avalon-framework", "excalibur-logger", "logkit", "werken.xpath", "commons-logging", "junit",
                       "hsqldb"], "Java velocity"),
    "java-xom": ("xom", "1.3.8-1", ["src"], ["jaxen", "xercesImpl", "xalan2", "junit"], "Java xom"),
    # A sixteenth set, measured before anything was changed for it: two
    # command-line parsers and an HTTP client (`apt-get install
    # libhttpcore-java` for HttpClient, of which the client, its MIME parts
    # and the fluent facade; its cache, OSGi and Windows modules need jars
    # Debian lacks).
    "java-commonscli": ("libcommons-cli-java", "1.5.0-1", ["src/main/java", "src/test/java"], ["junit4", "hamcrest"],
                        "Java commons-cli"),
    "java-args4j": ("args4j", "2.33-2", ["args4j/src", "args4j/test"], ["junit4", "hamcrest"], "Java args4j"),
    "java-httpclient": ("httpcomponents-client", "4.5.14-1",
                        [f"{m}/src/{k}/java" for m in ("httpclient", "httpmime", "fluent-hc") for k in ("main", "test")],
                        ["httpcore", "commons-logging", "commons-codec", "junit4", "hamcrest", "mockito-core"],
                        "Java httpclient"),
    # A seventeenth set, measured before anything was changed for it (the
    # mirror had no tarballs of commons-validator, commons-fileupload or
    # commons-dbutils; of commons-exec only the upstream tarball, unpacked
    # by hand as `commons-exec-1.3-src` under the corpus's folder;
    # `apt-get install libcommons-beanutils-java` for JXPath).
    "java-jxpath": ("libcommons-jxpath-java", "1.3-10", ["src/java", "src/test"],
                    ["commons-beanutils", "commons-logging", "jdom1", "servlet-api", "jsp-api", "junit4"],
                    "Java jxpath"),
    "java-commonsexec": ("commons-exec", "1.3-2", ["src/main/java", "src/test/java"], ["junit4", "hamcrest"],
                         "Java commons-exec"),
    # An eighteenth set, measured before anything was changed for it: an
    # SSH client whose algorithms are classes found by name at run time,
    # over one `Buffer` of packets (`apt-get install libjzlib-java`).
    "java-jsch": ("jsch", "0.1.55-1", ["src/main/java"], ["jzlib"], "Java jsch"),
    # A nineteenth: JavaBeans properties read and written by reflection
    # through converters and dynamic beans, its tests included.
    "java-beanutils": ("commons-beanutils", "1.9.4-1+deb12u1", ["src/main/java", "src/test/java"],
                       ["junit4", "hamcrest", "commons-collections3", "commons-logging"], "Java beanutils"),
    # A twentieth set, measured before anything was changed for it: a graph
    # library's core, generic over vertices and edges, written with streams
    # and method references (`apt-get install libjheaps-java
    # libapfloat-java`; its few JMH benchmarks go unanswered), and a JSON
    # reader and writer (the mirror had no tarballs of javaewah).
    "java-jgrapht": ("jgrapht", "1.5.1-3", ["jgrapht-core/src/main/java", "jgrapht-core/src/test/java"],
                     ["jheaps", "apfloat", "junit4", "hamcrest", "mockito-core"], "Java jgrapht"),
    "java-jsonsimple": ("json-simple", "2.3.0-1", ["src/main/java", "src/test/java"], ["junit4"], "Java json-simple"),
    # A twenty-first set, measured before anything was changed for it:
    # heaps of many kinds behind a few generic interfaces, addressable
    # handles nested in each heap class (`apt-get install libjheaps-java`),
    # and an XPath engine of expression node classes, navigators per
    # object model and a function library (`apt-get install libjaxen-java
    # libjdom1-java libxom-java`).
    "java-jheaps": ("jheaps", "0.14-2", ["src/main/java", "src/test/java"], ["junit4", "hamcrest"], "Java jheaps"),
    "java-jaxen": ("jaxen", "1.1.6-4", ["src/java/main", "src/java/test"], ["junit4", "jdom1", "xom"],
                   "Java jaxen"),
    # A twenty-fourth set, measured before anything was changed for it: the
    # XZ compressor's streams, filters and range coders (no tests in the
    # source), jansi's ANSI output streams and terminal detection, and
    # commons-logging's factory of loggers found at run time over log4j,
    # logkit, avalon and the JDK's logging, its tests of class loaders
    # (google-gson and plexus-interpolation were tried first: the mirror
    # holds neither's source at the version installed).
    "java-xz": ("xz-java", "1.9-1", ["src"], [], "Java xz"),
    "java-jansi": ("jansi", "2.4.0-2", ["src/main/java", "src/test/java"],
                   ["junit-jupiter-api", "junit-jupiter-params", "opentest4j", "apiguardian-api"], "Java jansi"),
    "java-commonslogging": ("libcommons-logging-java", "1.2-3", ["src/main/java", "src/test/java"],
                            ["log4j-1.2", "avalon-framework", "logkit", "servlet-api", "junit4"],
                            "Java commons-logging"),
    # A twenty-fifth set, measured before anything was changed for it:
    # commons-lang 2 (the older utility classes, its JUnit 3 tests), Jakarta
    # ORO (Perl 5 and AWK regular expressions behind compiler, matcher and
    # pattern interfaces), JZlib (zlib's deflate and inflate as Java
    # classes) and maven-shared-utils (command lines, file sets, XML
    # writers and a Jansi logger; commons-text is not packaged here: those
    # calls are unanswered).
    "java-commonslang2": ("libcommons-lang-java", "2.6-10+deb12u1", ["src/main/java", "src/test/java"],
                          ["junit4", "hamcrest"], "Java commons-lang2"),
    "java-oro": ("liboro-java", "2.0.8a-14", ["src/java/org"], [], "Java oro"),
    "java-jzlib": ("jzlib", "1.1.3-2", ["src/main/java"], [], "Java jzlib"),
    "java-mavensharedutils": ("maven-shared-utils", "3.3.4-1", ["src/main/java", "src/test/java"],
                              ["jansi", "commons-io", "plexus-utils", "plexus-container-default",
                               "maven3-plugin-api", "junit4", "hamcrest"], "Java maven-shared-utils"),
}
JAVA_JARS = "/usr/share/java"


def java_sources(name, args):
    package, version, folders, jars, label = JAVA_PACKAGES[name]
    into = os.path.join(args.fetched_debian, name)
    os.makedirs(into, exist_ok=True)
    root = debian_sources(package, version, into)
    missing = [j for j in jars if not os.path.exists(os.path.join(JAVA_JARS, j + ".jar"))]
    if missing:
        sys.exit(f"{name} needs {', '.join(missing)} in {JAVA_JARS}: apt-get install the lib*-java holding them")
    classpath = ":".join(os.path.join(JAVA_JARS, j + ".jar") for j in jars)
    files = [f for folder in folders for f in walk(root, (".java",), folder)]
    return Corpus(name, label, root, files, (".java",),
                  (os.path.join(HERE, "OracleJava.java"), ["--classpath", classpath]), folders)


def corpora(args):
    made = {}
    made["python"] = lambda: Corpus("python", "Python", "/usr/lib/python3.11",
                                    walk("/usr/lib/python3.11", (".py",)), (".py",),
                                    (os.path.join(HERE, "oracle_jedi.py"), []))

    # A project that imports what it does not hold: Debian's pip with the
    # packages it vendors, the standard library outside the tree.
    pip_root = "/usr/lib/python3/dist-packages"
    made["pip"] = lambda: Corpus("pip", "Python", pip_root, walk(pip_root, (".py",), "pip"), (".py",),
                                 (os.path.join(HERE, "oracle_jedi.py"), []), ["pip"])
    # Packages of other authors beside one another (a project holding
    # several top-level packages that import one another: jedi uses parso).
    packages = ["jedi", "parso", "pyflakes", "pygments", "oauthlib", "jwt", "httplib2"]
    made["packages"] = lambda: Corpus("packages", "Python", pip_root,
                                      [f for p in packages for f in walk(pip_root, (".py",), p)], (".py",),
                                      (os.path.join(HERE, "oracle_jedi.py"), []), packages)
    # Packages nothing here was tuned on (trees.SETUPTOOLS_PACKAGES).
    others = list(SETUPTOOLS_PACKAGES)
    made["setuptools"] = lambda: Corpus("setuptools", "Python", pip_root,
                                        [f for p in others for f in walk(pip_root, (".py",), p)], (".py",),
                                        (os.path.join(HERE, "oracle_jedi.py"), []), others)

    untuned = list(UNTUNED_PACKAGES)
    made["untuned"] = lambda: Corpus("untuned", "Python", pip_root,
                                     [f for p in untuned for f in walk(pip_root, (".py",), p)], (".py",),
                                     (os.path.join(HERE, "oracle_jedi.py"), []), untuned)

    # A large application nobody here tuned on: the Google Cloud SDK's
    # command-line code (Debian's google-cloud-sdk), without its generated
    # API clients, which are mostly over cvn's size limit.
    gcloud_root = "/usr/lib/google-cloud-sdk/lib"
    made["gcloud"] = lambda: Corpus(
        "gcloud", "Python", gcloud_root,
        [f for f in walk(gcloud_root, (".py",), "googlecloudsdk") if "/generated_clients/" not in f], (".py",),
        (os.path.join(HERE, "oracle_jedi.py"), []), ["googlecloudsdk"])

    # A second large project nobody here tuned on: Debian's Twisted (its
    # tests included, as a project holds them), what it imports (zope,
    # attrs, hyperlink...) outside the tree.
    made["twisted"] = lambda: Corpus("twisted", "Python", pip_root, walk(pip_root, (".py",), "twisted"), (".py",),
                                     (os.path.join(HERE, "oracle_jedi.py"), []), ["twisted"])

    requests = list(REQUESTS_PACKAGES)
    made["requests"] = lambda: Corpus("requests", "Python", SITE_PACKAGES,
                                      [f for p in requests for f in walk(SITE_PACKAGES, (".py",), p)], (".py",),
                                      (os.path.join(HERE, "oracle_jedi.py"), []), requests)

    for name, (root, folder) in ALONE_PACKAGES.items():
        made[name] = lambda name=name, root=root, folder=folder: Corpus(
            name, "Python", root, walk(root, (".py",), folder), (".py",), (os.path.join(HERE, "oracle_jedi.py"), []),
            [folder])

    # Single modules are no folder to link: each is copied in alone.
    made["py-accelerated"] = lambda: Corpus(
        "py-accelerated", "Python", STDLIB, list(ACCELERATED_MODULES), (".py",),
        (os.path.join(HERE, "oracle_jedi.py"), []), [],
        {module: os.path.join(STDLIB, module) for module in ACCELERATED_MODULES})

    for name in DEBIAN_PY:
        made[name] = lambda name=name: debian_python(name, args)

    def js():
        # A machine whose npm folder lacks express installs the pinned
        # release with its dependencies under --fetched, once.
        npm = NPM
        if not os.path.isdir(os.path.join(npm, "express")):
            into = os.path.join(args.fetched, EXPRESS.replace("/", "+"))
            npm = os.path.join(into, "node_modules")
            if not os.path.isdir(os.path.join(npm, "express")):
                os.makedirs(into, exist_ok=True)
                subprocess.run(["npm", "install", "--ignore-scripts", "--no-save", "--no-package-lock", "--no-audit",
                                "--no-fund", "--silent", EXPRESS], cwd=into, check=True)
        packages = express_closure(npm)
        files = [f for p in packages for f in walk(npm, (".js",), p)]
        return Corpus("js", "JavaScript", npm, files, (".js",), (os.path.join(HERE, "oracle_ts.js"), ["--js"]),
                      packages)

    made["js"] = js
    def ts():
        # A machine whose npm folder holds express alone fetches rxjs 7 as
        # the other packages are fetched, so the tree is the same one.
        rxjs = os.path.join(NPM, "rxjs", "src")
        if not os.path.isdir(rxjs):
            rxjs = os.path.join(fetched_package("rxjs@7.8.2", args, "src"), "src")
        return Corpus("ts", "TypeScript", rxjs, [f for f in walk(rxjs, (".ts",)) if not f.endswith(".d.ts")],
                      (".ts",), (os.path.join(HERE, "oracle_ts.js"), ["--ts"]))

    made["ts"] = ts

    # TypeScript packages nothing here was tuned on, fetched once from the
    # npm registry at a pinned version: the `src/` they publish.
    for name, package in FETCHED_TS.items():
        made[name] = lambda name=name, package=package: typescript_sources(name, package, args)
    for name, package in FETCHED_JS.items():
        made[name] = lambda name=name, package=package: javascript_sources(name, package, args)
    for name, package in FETCHED_JS_SRC.items():
        made[name] = lambda name=name, package=package: javascript_src(name, package, args)

    def cpp():
        commands = args.compile_commands or os.path.join(REPO, "build", "compile_commands.json")
        if not os.path.exists(commands):
            sys.exit(f"no {commands}: configure a build with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "
                     "(or pass --compile-commands)")
        return Corpus("cpp", "C++", REPO, walk(REPO, CPP_EXTENSIONS, "src"),
                      CPP_EXTENSIONS, (os.path.join(HERE, "oracle_clang.py"), ["--compile-commands", commands]),
                      ["src"])

    made["cpp"] = cpp
    made["cvn-self"] = lambda: cvn_self(args)
    for name in DEBIAN_CPP:
        made[name] = lambda name=name: debian_cpp(name, args)
    for name in LOCAL_CPP:
        made[name] = lambda name=name: local_cpp(name, args)
    for name in DEBIAN_C:
        made[name] = lambda name=name: debian_c(name, args)

    def linux_c():
        # The judged folders' `.c` files with the headers every one of them
        # includes; calls into other folders have no definition in the tree.
        judged = args.linux_folder or ["kernel"]
        generated = linux_truth.kernel_headers(args.fetched)
        os.makedirs(args.scratch, exist_ok=True)
        commands = os.path.join(args.scratch, "linux-c-compile_commands.json")
        sources = linux_truth.compile_commands(args.linux, generated, judged, commands)
        folders = sorted(set(judged) | {"include", "arch/x86/include"})
        # A configured tree, as a developer's in-tree build leaves it: the
        # configuration the oracle compiles with, where cvn looks for it.
        added = ({".config": os.path.join(generated, ".config"),
                  "include/generated/autoconf.h": os.path.join(generated, "include", "generated", "autoconf.h")}
                 if args.linux_configured else {})
        return Corpus("linux-c", "C (Linux)", args.linux, sources, (".c", ".h"),
                      (os.path.join(HERE, "oracle_clang.py"), ["--compile-commands", commands]), folders, added)

    made["linux-c"] = linux_c

    # Crates Debian packages as sources (`librust-*-dev`), judged by rustc
    # itself (oracle_rustc.py); the whole crate folder is indexed, its
    # library's sources judged.
    for name, crate in RUST_CRATES.items():
        root = os.path.join(CARGO_REGISTRY, crate)
        made[name] = lambda root=root, name=name: Corpus(
            name, f"Rust {name[5:]}", root, walk(root, (".rs",), "src"), (".rs",),
            (os.path.join(HERE, "oracle_rustc.py"), []))

    for name in JAVA_PACKAGES:
        made[name] = lambda name=name: java_sources(name, args)
    return made


def sample_of(files, count):
    """`count` files picked by a digest of their paths: the same on every
    run, spread over the tree."""
    if not count:
        return list(files)
    ranked = sorted(files, key=lambda f: hashlib.sha1(f.encode()).hexdigest())
    return sorted(ranked[:count])


def corpus_digest(corpus, chosen):
    """Of every file the oracle may read or resolve into, the oracle's own
    sources and the chosen callers."""
    digest = hashlib.sha256()
    script, extra = corpus.oracle
    sources = [script] + ([os.path.join(HERE, "clang_shim", n) for n in sorted(os.listdir(os.path.join(HERE, "clang_shim")))]
                          if script.endswith("oracle_clang.py") else [])
    for source in sources:
        with open(source, "rb") as handle:
            digest.update(os.path.basename(source).encode() + b"\0" + handle.read())
    digest.update(json.dumps(extra).encode())
    if "--compile-commands" in extra:
        with open(extra[extra.index("--compile-commands") + 1], "rb") as handle:
            digest.update(handle.read())
    for folder in corpus.folders:
        for stored in walk(corpus.root, corpus.extensions, folder):
            with open(os.path.join(corpus.root, stored), "rb") as handle:
                digest.update(stored.encode() + b"\0" + hashlib.sha1(handle.read()).digest())
    digest.update("\n".join(chosen).encode())
    return digest.hexdigest()[:20]


def run_oracle(corpus, chosen, args):
    digest = corpus_digest(corpus, chosen)
    os.makedirs(args.oracle_cache, exist_ok=True)
    kept = os.path.join(args.oracle_cache, f"{corpus.name}-{digest}.jsonl")
    if not os.path.exists(kept):
        script, extra = corpus.oracle
        listing = os.path.join(args.scratch, f"{corpus.name}-files.txt")
        with open(listing, "w") as handle:
            handle.write("\n".join(chosen) + "\n")
        if script.endswith((".js", ".java")):
            # The checker's program holds the whole tree, whatever is sampled.
            everything = os.path.join(args.scratch, f"{corpus.name}-all-files.txt")
            with open(everything, "w") as handle:
                handle.write("\n".join(corpus.files) + "\n")
            extra = extra + ["--all-from", everything]
        home = os.path.join(args.scratch, "oracle-home")
        os.makedirs(home, exist_ok=True)
        env = dict(os.environ, HOME=home, XDG_CACHE_HOME=os.path.join(home, ".cache"))
        program = (["node", script] if script.endswith(".js")
                   else ["java", "-Xmx6g", script] if script.endswith(".java") else [DEBIAN_PYTHON, script])
        started = time.monotonic()
        subprocess.run(program + [corpus.root, kept, "--files-from", listing, "--jobs", str(args.jobs)] + extra,
                       env=env, check=True)
        print(f"[{corpus.name}] oracle: {time.monotonic() - started:.0f} s", flush=True)
    else:
        print(f"[{corpus.name}] oracle: kept answers {os.path.basename(kept)}", flush=True)
    with open(kept) as handle:
        return [json.loads(line) for line in handle if line.strip()]


def index_with_cvn(corpus, args, below_roots):
    project = os.path.join(args.scratch, f"{corpus.name}-tree")
    shutil.rmtree(project, ignore_errors=True)
    for below in below_roots:
        link_tree(corpus.root, project, below)
    for path, origin in corpus.added.items():
        os.makedirs(os.path.dirname(os.path.join(project, path)), exist_ok=True)
        shutil.copyfile(origin, os.path.join(project, path))
    session = cvn_graph.CvnSession(args.cvn, project, os.path.join(args.scratch, f"{corpus.name}-cvn"))
    try:
        graph = cvn_graph.Graph(session)
        hotspots = session.tool("code_hotspots", {}) if corpus.name == "python" else ""
    finally:
        session.close()
    print(f"[{corpus.name}] cvn: indexed {len(graph.files)} files in {session.index_seconds:.1f} s, "
          f"{graph.node_count} nodes, {len(graph.edges)} CALLS edges ({graph.dangling} to no node)", flush=True)
    return graph, hotspots


HOTSPOT_LINE = re.compile(r"^\s*(\d+) calls │ (.+) \((\w+)\) │ (.+):(\d+)\s*$")


def judge_hotspots(text, edges, truth, limit=10):
    """Each "most called" entry: is it a function or class of the tree, and
    how many of its incoming edges (from the files the oracle read) the
    oracle confirms; "real" when nine in ten of those it judged are right."""
    section = text.split("=== Most Called Functions ===", 1)[-1]
    lines = []
    for line in section.splitlines():
        match = HOTSPOT_LINE.match(line)
        if not match:
            if lines and line.startswith("==="):
                break
            continue
        count, name, kind, file, start = match.groups()
        incoming = [e for e in edges if e.tf == file and e.tl + 1 == int(start) and e.sf in truth.files
                    and compare.short_name(e.tn) == compare.short_name(name)]
        verdicts = collections.Counter(compare.judge_edge(truth, e)[0] for e in incoming)
        right = verdicts[compare.Verdicts.RIGHT]
        wrong = sum(verdicts[v] for v in compare.Verdicts.WRONG)
        share = compare.ratio(right, right + wrong)
        real = share is not None and share >= 0.9
        lines.append(f"  {count:>5} calls  {name} ({kind}) {file}:{start}: {right} right, {wrong} wrong, "
                     f"{verdicts[compare.Verdicts.UNKNOWN]} unknown -> {'real' if real else 'NOT real'}")
        if len(lines) == limit:
            break
    return "\n".join(lines)


def measure(corpus, args):
    chosen = sample_of(corpus.files, args.sample)
    graph, hotspots = index_with_cvn(corpus, args, corpus.folders)
    edges = [compare.Edge(*row) for row in graph.edges]
    records = run_oracle(corpus, chosen, args)
    in_tree = graph.files
    for record in records:
        for site in record["sites"]:
            # A target cvn never indexed (a nested node_modules copy) is
            # outside the tree it was asked about.
            if site["k"] == "in":
                site["t"] = [t for t in site["t"] if t[0] in in_tree]
                if not site["t"]:
                    site["k"], site["w"] = "out", "outside"
    truth = compare.Truth(records)
    result = compare.compare(corpus.language, truth, edges, graph.callers, corpus.is_language_file)
    extra = []
    if corpus.language.startswith("C++"):
        out_of_class = compare.compare("C++ ooc", truth, edges, graph.callers, corpus.is_language_file,
                                       target_filter=lambda t: len(t) > 4 and t[4] == "out-of-class")
        extra.append(("C++ callers of out-of-class methods", out_of_class))
    if hotspots:
        extra.append(("code_hotspots, most called (top 10)", judge_hotspots(hotspots, edges, truth)))
    return result, extra


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--corpus", action="append",
                        choices=["python", "pip", "packages", "setuptools", "untuned", "requests", "gcloud", "twisted", *ALONE_PACKAGES, "py-accelerated", *DEBIAN_PY, "js", "ts", *FETCHED_TS, *FETCHED_JS, *FETCHED_JS_SRC, "cpp", "cvn-self", *DEBIAN_CPP, *LOCAL_CPP, *DEBIAN_C,
                                 "linux", "linux-c", *RUST_CRATES, *JAVA_PACKAGES],
                        help="a corpus to measure (repeatable; default: python, js, ts, cpp)")
    parser.add_argument("--sample", type=int, default=0, help="judge only N caller files of each corpus")
    parser.add_argument("--cvn", default=os.path.join(REPO, "build", "src", "cvn"))
    parser.add_argument("--jobs", type=int, default=4, help="oracle processes")
    parser.add_argument("--scratch", default="/tmp/call_truth", help="scratch folder (removed at the end)")
    parser.add_argument("--oracle-cache", default=None, help="where oracle answers are kept (default: scratch/oracle)")
    parser.add_argument("--compile-commands", help="compile_commands.json of this repository's build")
    parser.add_argument("--fetched", default="/tmp/call_truth-npm", help="where fetched npm packages are kept")
    parser.add_argument("--fetched-debian", default="/tmp/call_truth-debian",
                        help="where fetched Debian source packages (C++ and Java projects, Python packages) and their configurations are kept")
    parser.add_argument("--self-commit", default="HEAD", help="the commit of this repository cvn-self judges")
    parser.add_argument("--fetched-self", default="/tmp/call_truth-self",
                        help="where cvn-self's snapshots of this repository and their compile commands are kept")
    parser.add_argument("--linux", default="/work/corpora/linux-source-6.1")
    parser.add_argument("--linux-folder", action="append",
                        help="a folder of --linux whose C calls linux-c judges (repeatable; default: kernel)")
    parser.add_argument("--linux-configured", action="store_true",
                        help="linux-c: give the indexed tree the configuration's .config and "
                             "include/generated/autoconf.h, as an in-tree build does")
    parser.add_argument("--patterns", type=int, default=12, help="wrong-edge patterns to list per language")
    parser.add_argument("--keep", action="store_true", help="keep the indexed trees and cvn's stores")
    parser.add_argument("--json", help="write the figures to this file")
    parser.add_argument("--details", help="write every wrong edge and missed pair to FOLDER/<corpus>-*.tsv")
    args = parser.parse_args()
    args.cvn = os.path.abspath(args.cvn)
    args.oracle_cache = args.oracle_cache or os.path.join(args.scratch, "oracle")
    if not os.access(args.cvn, os.X_OK):
        sys.exit(f"no cvn binary at {args.cvn}")
    os.makedirs(args.scratch, exist_ok=True)
    made = corpora(args)
    results, report = [], []
    try:
        for name in args.corpus or ["python", "js", "ts", "cpp"]:
            if name == "linux":
                report.append(linux_counts.measure(args))
                continue
            result, extra = measure(made[name](), args)
            results.append(result)
            if args.details:
                compare.write_details(result, os.path.join(args.details, name))
            report.append(f"\n== {result.language}: most common wrong edges and missed pairs ==\n"
                          + compare.patterns(result, args.patterns))
            for title, value in extra:
                if isinstance(value, compare.Result):
                    report.append(f"\n== {title} ==\n{compare.recall_table([value])}")
                    report.append(compare.patterns(value, 6))
                else:
                    report.append(f"\n== {title} ==\n{value}")
    finally:
        if not args.keep:
            for entry in os.listdir(args.scratch):
                if entry.endswith(("-tree", "-cvn")) or entry == "oracle-home":
                    shutil.rmtree(os.path.join(args.scratch, entry), ignore_errors=True)
    print("\n".join(report))
    if results:
        print("\n== precision and recall ==")
        print(compare.table(results))
        print("\n== precision by tier ==")
        print(compare.tier_table(results))
    if args.json:
        figures = {r.language: {s: {"edges": dict(r.edges[s]), "pairs": dict(r.pairs[s]),
                                    "precision_in_tree": r.precision(s, False), "precision": r.precision(s, True),
                                    "recall": r.recall(s)} for s in ("cross", "same")} for r in results}
        with open(args.json + ".tmp", "w") as handle:
            json.dump(figures, handle, indent=2)
        os.replace(args.json + ".tmp", args.json)


if __name__ == "__main__":
    main()
