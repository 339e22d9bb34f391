// Calls of small parsed projects, written and resolved as the index run
// does, against the edges the code really has: one case per fault a match
// by bare name makes (a builtin bound to a project function, a module's
// function taken from another module, an imported function left unlinked,
// self/this bound to a sibling class, x.m() bound to the caller itself, a
// parameter taken for a function, a nested definition taken for a call,
// C's static functions and foreign trees, @overload stubs, C++ methods
// defined out of their class), per language.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "graph_fixture.h"
#include "parse/attribute_macros.h"
#include "parse/class_member_macros.h"
#include "parse/file_graph.h"
#include "parse/parse_source_file.h"
#include "store/datalog_store.h"
#include "support/temp_dir.h"

namespace datalog_store {
namespace {

struct File {
  std::string path, source;
};

struct Case {
  const char* what;
  std::vector<File> files;
  // "caller -> target@file:line", the target's one-based line.
  std::vector<std::string> present;
  std::vector<std::string> absent;
  // The project's root folder as a Python package of this name.
  std::string root_package = {};
};

// Every CALLS edge of the store as "caller -> target@file:line".
std::set<std::string> call_rows(DatalogStore& store) {
  std::set<std::string> rows;
  auto nodes = store.all_nodes();
  auto edges = store.all_edges();
  EXPECT_TRUE(nodes && edges);
  if (!nodes || !edges) return rows;
  std::map<std::string, const NodeEntry*> by_id;
  for (const NodeEntry& node : *nodes) by_id[node.id] = &node;
  for (const EdgeEntry& edge : *edges) {
    if (edge.relation != "CALLS") continue;
    auto source = by_id.find(edge.source);
    auto target = by_id.find(edge.target);
    if (source == by_id.end() || target == by_id.end()) continue;
    rows.insert(source->second->name + " -> " + target->second->name + "@" + target->second->file_path + ":" +
                std::to_string(target->second->start_line + 1));
  }
  return rows;
}

void run_case(const Case& c, bool indexes_dropped) {
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  store->set_python_root_package(c.root_package);
  if (indexes_dropped) {
    ASSERT_TRUE(store_testing::drop_graph_indexes(*store));
  }
  for (const File& file : c.files) {
    auto parsed = parser::parse_source_file(file.path, file.source);
    ASSERT_TRUE(parsed) << file.path;
    ASSERT_TRUE(store->put_graph(graph::build_file_graph(*parsed)));
  }
  auto resolved = store->resolve_calls();
  ASSERT_TRUE(resolved) << resolved.error().message();
  std::set<std::string> rows = call_rows(*store);
  for (const std::string& row : c.present) EXPECT_TRUE(rows.contains(row)) << "missing " << row << "\n" << ::testing::PrintToString(rows);
  for (const std::string& row : c.absent) EXPECT_FALSE(rows.contains(row)) << "unexpected " << row;
  EXPECT_EQ(*store->resolve_calls(), 0u);
}

void run_cases(const std::vector<Case>& cases) {
  for (bool indexes_dropped : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (indexes_dropped ? " (one pass over the nodes)" : " (reads by name)"));
      run_case(c, indexes_dropped);
    }
}

TEST(CallEvidence, Python) {
  run_cases({
      {"a class body's bare call is a function that body defined above it; a method's never is",
       {{"./pb.py", "class Request:\n    def _table(sparse):\n        return sparse\n\n    _TEXT = _table(1)\n\n"
                    "    def size(self):\n        return _table(2)\n\n\nclass Late:\n    _X = _later(1)\n\n"
                    "    def _later(v):\n        return v\n"}},
       {"Request -> _table@./pb.py:2"},
       {"size -> _table@./pb.py:2", "Late -> _later@./pb.py:14"}},
      {"a class body's import binds a name of the class: `self.walk()`, `Message.walk(m)`, an heir's "
       "`self.walk()` and the body's own bare call reach the imported function; a method's bare `walk()`, the "
       "module's and an importer's are the module's own `walk`",
       {{"./email/__init__.py", ""},
        {"./email/iterators.py", "def walk(self):\n    yield self\n"},
        {"./email/message.py", "class Message:\n    from email.iterators import walk\n    _FIRST = walk(None)\n\n"
                               "    def parts(self):\n        return self.walk()\n\n    def every(self):\n"
                               "        return Message.walk(self)\n\n    def bare(self):\n        return walk(self)\n\n\n"
                               "class Part(Message):\n    def subparts(self):\n        return self.walk()\n\n\n"
                               "def walk(m):\n    return m\n\n\ndef outside():\n    return walk(1)\n"},
        {"./use.py", "from email.message import walk\n\ndef run():\n    return walk(2)\n"}},
       {"parts -> walk@./email/iterators.py:1", "every -> walk@./email/iterators.py:1",
        "subparts -> walk@./email/iterators.py:1", "Message -> walk@./email/iterators.py:1",
        "bare -> walk@./email/message.py:20", "outside -> walk@./email/message.py:20",
        "run -> walk@./email/message.py:20"},
       {"bare -> walk@./email/iterators.py:1", "outside -> walk@./email/iterators.py:1",
        "run -> walk@./email/iterators.py:1"}},
      {"a builtin the file neither defines nor imports is no project function",
       {{"./_pydecimal.py", "def to_text(x):\n    return str(x)\n\ndef walk(x):\n    return iter(x)\n"},
        {"./locale.py", "def str(val):\n    return val\n"},
        {"./xml/etree/ElementTree.py", "class Element:\n    def iter(self):\n        pass\n"}},
       {},
       {"to_text -> str@./locale.py:1", "walk -> iter@./xml/etree/ElementTree.py:2"}},
      {"a built-in method on a field of an imported class the project does not define is no other class's",
       {{"./collections/__init__.py", "from _collections import deque\n\nclass UserList:\n    def append(self, item):\n        pass\n"},
        {"./asynchat.py", "from collections import deque\n\nclass Chat:\n    def __init__(self):\n"
                          "        self.fifo = deque()\n\n    def push(self, x):\n        self.fifo.append(x)\n"}},
       {},
       {"push -> append@./collections/__init__.py:4"}},
      {"a call of a name only `import m` binds says nothing of its target (a module is no callable): "
       "the name match decides",
       {{"./app/main.py", "import helper\n\ndef load(p):\n    return helper(p)\n"},
        {"./lib/tools.py", "def helper(p):\n    return p\n"}},
       {"load -> helper@./lib/tools.py:1"},
       {}},
      {"a module's function comes from that module, through its re-exports",
       {{"./os.py", "if 'posix' in _names:\n    import posixpath as path\nelif 'nt' in _names:\n    import ntpath as path\n"},
        {"./posixpath.py", "def abspath(p):\n    return p\n"},
        {"./ntpath.py", "def abspath(p):\n    return p\n"},
        {"./app/helpers.py", "def abspath(p):\n    return p\n\ndef unquote(s):\n    return s\n"},
        {"./app/main.py", "import os\n\ndef main(p):\n    return os.path.abspath(p)\n"},
        {"./urllib/__init__.py", ""},
        {"./urllib/parse.py", "def unquote(s):\n    return s\n"},
        {"./email/quoprimime.py", "def unquote(s):\n    return s\n"},
        {"./http/server.py", "import urllib.parse\n\ndef translate_path(p):\n    return urllib.parse.unquote(p)\n"}},
       {"main -> abspath@./posixpath.py:1", "translate_path -> unquote@./urllib/parse.py:1"},
       {"main -> abspath@./app/helpers.py:1", "main -> abspath@./ntpath.py:1",
        "translate_path -> unquote@./email/quoprimime.py:1"}},
      {"an imported function is its module's, whatever the common-name list says; renamed too",
       {{"./pkg/__init__.py", ""},
        {"./pkg/reader.py", "def read(x):\n    return x\n\ndef fetch(x):\n    return x\n"},
        {"./pkg/main.py", "from .reader import read\nfrom pkg.reader import fetch as get_it\n\ndef main():\n    read(1)\n"
                          "    get_it(2)\n"},
        {"./pkg/other.py", "def fetch(x):\n    return x\n"}},
       {"main -> read@./pkg/reader.py:1", "main -> fetch@./pkg/reader.py:4"},
       {"main -> fetch@./pkg/other.py:1"}},
      {"self.m() is a method of the caller's class, then of its bases in other files",
       {{"./xmlrpc/client.py", "class ExpatParser:\n    def close(self):\n        pass\n\nclass Transport:\n"
                               "    def close(self):\n        pass\n\n    def request(self):\n        self.close()\n"},
        {"./base.py", "class Base:\n    def helper(self):\n        pass\n"},
        {"./app/other.py", "class Other:\n    def helper(self):\n        pass\n"},
        {"./app/child.py", "from base import Base\n\nclass Child(Base):\n    def run(self):\n        self.helper()\n"}},
       {"request -> close@./xmlrpc/client.py:6", "run -> helper@./base.py:2"},
       {"request -> close@./xmlrpc/client.py:2", "run -> helper@./app/other.py:2"}},
      {"x.m() on another object is not the enclosing method",
       {{"./_compression.py", "class DecompressReader:\n    def read(self, n):\n        return self._fp.read(n)\n"}},
       {},
       {"read -> read@./_compression.py:2"}},
      {"a parameter, local or loop variable that is called is what it holds",
       {{"./ftplib.py", "def retrbinary(callback):\n    callback(1)\n\ndef each(items):\n    for handler in items:\n"
                        "        handler()\n    run = items[0]\n    run()\n"},
        {"./asyncio/__main__.py", "def callback(x):\n    pass\n\ndef handler():\n    pass\n\ndef run():\n    pass\n"}},
       {},
       {"retrbinary -> callback@./asyncio/__main__.py:1", "each -> handler@./asyncio/__main__.py:4",
        "each -> run@./asyncio/__main__.py:7"}},
      {"a nested definition is no call of it",
       {{"./ast.py", "def visit_Dict(node):\n    def write_key_value_pair(k):\n        pass\n    return node\n"}},
       {},
       {"visit_Dict -> write_key_value_pair@./ast.py:2"}},
      {"@overload stubs give way to the implementation",
       {{"./t.py", "from typing import overload\n\n@overload\ndef f(x: int) -> int: ...\n\n@overload\n"
                   "def f(x: str) -> str: ...\n\ndef f(x):\n    return x\n\ndef here():\n    return f(1)\n"},
        {"./u.py", "from t import f\n\ndef there():\n    return f(2)\n"}},
       {"here -> f@./t.py:9", "there -> f@./t.py:9"},
       {"here -> f@./t.py:4", "there -> f@./t.py:4", "there -> f@./t.py:7"}},
      {"so do stubs whose decorator line ends with a comment, whatever the argument's class",
       {{"./esc.py", "import typing\n\n\n@typing.overload  # noqa: F811\ndef to_unicode(value: bytes) -> str:\n    pass\n\n\n"
                     "def to_unicode(value):  # noqa: F811\n    return value\n\n\ndef plain(obj: bytes):\n"
                     "    return to_unicode(obj)\n"},
        {"./use_esc.py", "from esc import to_unicode\n\n\ndef there(obj: bytes):\n    return to_unicode(obj)\n"}},
       {"plain -> to_unicode@./esc.py:9", "there -> to_unicode@./esc.py:9"},
       {"plain -> to_unicode@./esc.py:5", "there -> to_unicode@./esc.py:5"}},
      {"`super().__init__()` runs the base's def, not its `@overload` stubs under `if TYPE_CHECKING:`",
       {{"./traits.py", "import typing as t\n\n\nclass Enum:\n    if t.TYPE_CHECKING:\n\n        @t.overload\n"
                        "        def __init__(self, values: list) -> None:\n            ...\n\n"
                        "    def __init__(self, values):\n        self.values = values\n\n\n"
                        "class CaselessEnum(Enum):\n    def __init__(self, values):\n"
                        "        super().__init__(values)\n"}},
       {"__init__ -> __init__@./traits.py:11"},
       {"__init__ -> __init__@./traits.py:8"}},
      {"an object made by an imported class calls that class's method",
       {{"./xml/parsers/expat.py", "class ParserCreate:\n    def Parse(self, data):\n        pass\n"},
        {"./other.py", "class Machine:\n    def Parse(self, data):\n        pass\n"},
        {"./xml/reader.py", "from xml.parsers.expat import ParserCreate\n\ndef feed(data):\n    p = ParserCreate()\n"
                            "    p.Parse(data)\n"}},
       {"feed -> Parse@./xml/parsers/expat.py:2"},
       {"feed -> Parse@./other.py:2"}},
      {"a field made by a module's class (set in a base's __init__) calls that module's class, not a same-named one",
       {{"./threading.py", "class Event:\n    def set(self):\n        pass\n"},
        {"./asyncio/locks.py", "class Event:\n    def set(self):\n        pass\n"},
        {"./concurrent/base.py", "import threading\n\nclass _Waiter(object):\n    def __init__(self):\n"
                                 "        self.event = threading.Event()\n\nclass _AsCompleted(_Waiter):\n"
                                 "    def add_result(self, future):\n        self.event.set()\n"}},
       {"add_result -> set@./threading.py:2"},
       {"add_result -> set@./asyncio/locks.py:2"}},
      {"a definition its module rebinds by an import (a C module's, a fallback, a function's own import) is not what runs",
       {{"./warnings.py", "def warn(message):\n    pass\n\ndef simplefilter(action):\n    pass\n\n"
                          "def _warn_once(m):\n    warn(m)\n\ntry:\n    from _warnings import warn\nexcept ImportError:\n"
                          "    pass\n"},
        {"./queue.py", "try:\n    from _queue import Empty\nexcept ImportError:\n    class Empty(Exception):\n"
                       "        pass\n"},
        {"./gettext.py", "def gettext(message):\n    return message\n"},
        {"./optparse.py", "try:\n    from gettext import gettext\nexcept ImportError:\n    def gettext(message):\n"
                          "        return message\n\ndef error(m):\n    return gettext(m)\n"},
        {"./ccompiler.py", "def show_compilers():\n    pass\n"},
        {"./build_clib.py", "def show_compilers():\n    from ccompiler import show_compilers\n    show_compilers()\n"},
        {"./nturl2path.py", "def url2pathname(p):\n    return p\n"},
        {"./request.py", "import os\nif os.name == 'nt':\n    from nturl2path import url2pathname\nelse:\n"
                         "    def url2pathname(p):\n        return p\n\ndef open_local(p):\n    return url2pathname(p)\n"},
        {"./app.py", "import warnings\nfrom warnings import warn\nimport queue\nimport optparse\n\ndef run():\n"
                     "    warnings.warn('a')\n    warn('b')\n    warnings.simplefilter('x')\n    queue.Empty()\n"
                     "    optparse.gettext('c')\n"}},
       {"run -> simplefilter@./warnings.py:4", "error -> gettext@./gettext.py:1", "run -> gettext@./gettext.py:1",
        "show_compilers -> show_compilers@./ccompiler.py:1", "open_local -> url2pathname@./request.py:5"},
       {"run -> warn@./warnings.py:1", "_warn_once -> warn@./warnings.py:1", "run -> Empty@./queue.py:4",
        "error -> gettext@./optparse.py:4", "run -> gettext@./optparse.py:4",
        "show_compilers -> show_compilers@./build_clib.py:1", "open_local -> url2pathname@./nturl2path.py:1"}},
      {"a decorator is a call of it where the definition stands; a property's setter is no project method",
       {{"./abc.py", "def abstractmethod(f):\n    return f\n"},
        {"./contextlib.py", "def contextmanager(f):\n    return f\n"},
        {"./other.py", "class Descriptor:\n    def setter(self, f):\n        return f\n"},
        {"./shapes.py", "from abc import abstractmethod\nimport contextlib\n\ndef _cache(f):\n    return f\n\n"
                        "class Shape:\n    @abstractmethod\n    def area(self):\n        pass\n\n    @property\n"
                        "    def name(self):\n        pass\n\n    @name.setter\n    def name(self, v):\n        pass\n\n"
                        "@contextlib.contextmanager\ndef opened():\n    yield\n\n@_cache\nclass Cached:\n    pass\n"}},
       {"Shape -> abstractmethod@./abc.py:1", "./shapes.py -> contextmanager@./contextlib.py:1",
        "./shapes.py -> _cache@./shapes.py:4"},
       {"Shape -> setter@./other.py:2"}},
      {"super() is the first base written, a dotted base after it included",
       {{"./asyncio/transports.py", "class ReadTransport:\n    def __init__(self):\n        pass\n"},
        {"./asyncio/proactor_events.py", "from . import transports\n\nclass _Base:\n    def __init__(self, loop):\n"
                                         "        pass\n\nclass _Read(_Base,\n            transports.ReadTransport):\n"
                                         "    def __init__(self, loop):\n        super().__init__(loop)\n"}},
       {"__init__ -> __init__@./asyncio/proactor_events.py:4"},
       {"__init__ -> __init__@./asyncio/transports.py:2"}},
      {"an object `typing.cast` (or typing's `cast`) gives is of the type the cast names, quoted or not",
       {{"./items.py", "class Item:\n    def touch(self):\n        pass\n"},
        {"./other.py", "class Other:\n    def touch(self):\n        pass\n"},
        {"./app.py", "import typing\nfrom typing import cast\nfrom items import Item\nfrom other import Other\n\n"
                     "def checked(v):\n    typing.cast(Item, v).touch()\n\ndef forward(v):\n"
                     "    cast('Other', v).touch()\n"}},
       {"checked -> touch@./items.py:2", "forward -> touch@./other.py:2"},
       {"checked -> touch@./other.py:2", "forward -> touch@./items.py:2"}},
      {"a method called on a new instance is its class's, then its bases', never a subclass's",
       {{"./shapes/base.py", "class Base:\n    def run(self):\n        pass\n\nclass Child(Base):\n    def run(self):\n"
                             "        pass\n\nclass Leaf(Base):\n    pass\n\ndef use_base():\n    Base().run()\n"
                             "    Leaf(1).run()\n\ndef use_child():\n    Child().run()\n"},
        {"./other.py", "class Other:\n    def run(self):\n        pass\n"},
        {"./app.py", "from shapes.base import Base\n\ndef go():\n    Base().run()\n"}},
       {"use_base -> run@./shapes/base.py:2", "use_child -> run@./shapes/base.py:6", "go -> run@./shapes/base.py:2"},
       {"use_base -> run@./shapes/base.py:6", "go -> run@./shapes/base.py:6", "go -> run@./other.py:2"}},
      {"an object made by or declared as what an import outside the project names is that module's: "
       "no same-named method of the project; a built-in literal's method is no project method",
       {{"./pkg/__init__.py", ""},
        {"./pkg/vendor/heuristics.py",
         "class Heuristic:\n    def warning(self, r):\n        pass\n\nclass Command:\n    def parse_args(self, a):\n"
         "        pass\n\nclass Lines:\n    def append(self, x):\n        pass\n\nclass Stack:\n"
         "    def enter_context(self, x):\n        pass\n"},
        {"./pkg/tools.py",
         "import logging\nimport argparse\nfrom contextlib import ExitStack\nfrom typing import Optional\n\n"
         "logger = logging.getLogger(__name__)\n_stack: Optional[ExitStack] = None\n\ndef run():\n"
         "    logger.warning('x')\n    parser = argparse.ArgumentParser()\n    parser.parse_args()\n"
         "    lines = []\n    lines.append(1)\n    _stack.enter_context(1)\n"}},
       {},
       {"run -> warning@./pkg/vendor/heuristics.py:2", "run -> parse_args@./pkg/vendor/heuristics.py:6",
        "run -> append@./pkg/vendor/heuristics.py:10", "run -> enter_context@./pkg/vendor/heuristics.py:14"}},
      {"a class whose hierarchy reaches outside the project (a built-in type, a base the file imports from a "
       "module the project does not hold, a class a module takes from one) keeps those methods outside it; a "
       "base of a module the project holds is that module's",
       {{"./other.py", "class SSLSocket:\n    def sendall(self, d):\n        pass\n    def getvalue(self):\n"
                       "        pass\n\nclass UserList:\n    def append(self, x):\n        pass\n\n"
                       "class Formatter:\n    def format(self, r):\n        pass\n    def formatTime(self, r):\n"
                       "        pass\n"},
        {"./io.py", "from _io import StringIO, BytesIO\n"},
        {"./asyncio/__init__.py", ""},
        {"./asyncio/selector_events.py", "class BaseLoop:\n    def __init__(self, s):\n        pass\n"
                                         "    def close(self):\n        pass\n"},
        {"./asyncio/unix_events.py", "import other\nfrom . import selector_events\n\n"
                                     "class Unix(selector_events.BaseLoop):\n    def __init__(self, s):\n"
                                     "        super().__init__(s)\n\ndef shut():\n    Unix(1).close()\n"},
        {"./app.py", "import other\nimport io\nimport logging\nimport _socket\nfrom io import BytesIO\n\n"
                     "class Tokens(list):\n    pass\n\nclass Sock(_socket.socket):\n    pass\n\n"
                     "class Fmt(logging.Formatter):\n    def format(self, r):\n        return super().format(r)\n\n"
                     "def use():\n    t = Tokens()\n    t.append(1)\n    b = io.StringIO()\n    b.getvalue()\n"
                     "    c = BytesIO()\n    c.getvalue()\n    s = Sock()\n    s.sendall(1)\n    f = Fmt()\n"
                     "    f.formatTime(1)\n"}},
       {"__init__ -> __init__@./asyncio/selector_events.py:2", "shut -> close@./asyncio/selector_events.py:4"},
       {"use -> append@./other.py:8", "use -> getvalue@./other.py:4", "use -> sendall@./other.py:2",
        "use -> formatTime@./other.py:13", "format -> format@./other.py:11"}},
      {"a Python base is the class its heir's file sees by that name; a project class whose base is no class of "
       "the project (a C type, a class named as its heir) keeps the methods its project classes lack outside",
       {{"./_pyio.py", "class IOBase:\n    def readable(self):\n        pass\n\n"
                       "class BufferedIOBase(IOBase):\n    pass\n"},
        {"./io.py", "import _io\n\nclass IOBase(_io._IOBase):\n    pass\n\n"
                    "class BufferedIOBase(_io._BufferedIOBase, IOBase):\n    pass\n"},
        {"./ssl.py", "import _pyio\n\nclass SSLSocket:\n    def sendall(self, d):\n        pass\n"},
        {"./socket.py", "import _socket\nimport ssl\n\nclass socket(_socket.socket):\n    def dup(self):\n"
                        "        pass\n"},
        {"./_compression.py", "import io\nimport ssl\n\nclass BaseStream(io.BufferedIOBase):\n"
                              "    def check(self):\n        return self.readable()\n"},
        {"./ftplib.py", "import socket\n\nclass FTP:\n    def connect(self):\n        self.sock = socket.socket()\n"
                        "        self.sock.dup()\n        self.sock.sendall(1)\n"}},
       {"connect -> dup@./socket.py:5"},
       {"check -> readable@./_pyio.py:2", "connect -> sendall@./ssl.py:4"}},
      {"a name a Python file takes only from star imports of modules the project does not hold is none of the "
       "project's, nor are the methods of a class so taken; a held star module's are found",
       {{"./cgitb.py", "def lookup(name):\n    pass\n"},
        {"./zipfile.py", "import cgitb\n\nclass LZMACompressor:\n    def compress(self, d):\n        pass\n"},
        {"./shapes.py", "class Circle:\n    def area(self):\n        pass\n"},
        {"./codecs.py", "import zipfile\nfrom _codecs import *\n\ndef find(name):\n    return lookup(name)\n"},
        {"./lzma.py", "import zipfile\nfrom _lzma import *\n\ndef pack(d):\n    comp = LZMACompressor()\n"
                      "    return comp.compress(d)\n"},
        {"./draw.py", "from shapes import *\n\ndef size():\n    c = Circle()\n    return c.area()\n"}},
       {"size -> area@./shapes.py:2"},
       {"find -> lookup@./cgitb.py:1", "pack -> LZMACompressor@./zipfile.py:3", "pack -> compress@./zipfile.py:4"}},
      {"an object a Python function returns is of the class its return annotation names: that class's methods, "
       "none of the project's when its bases are outside; `Any` says nothing",
       {{"./pkg/__init__.py", ""},
        {"./pkg/vendor/wheel.py", "class Wheel:\n    def info(self, m):\n        pass\n    def spin(self, m):\n"
                                  "        pass\n"},
        {"./pkg/log.py", "import logging\nfrom typing import Any\nfrom pkg.vendor import wheel\n\n"
                         "class VerboseLogger(logging.Logger):\n    def verbose(self, m):\n        pass\n\n"
                         "def getLogger(name) -> VerboseLogger:\n    return logging.getLogger(name)\n\n"
                         "def anything() -> Any:\n    pass\n\ndef here():\n    log = getLogger('x')\n"
                         "    log.info('y')\n"},
        {"./pkg/run.py", "from pkg.log import getLogger, anything\nfrom pkg.vendor.wheel import Wheel\n\n"
                         "logger = getLogger(__name__)\n\ndef go():\n    logger.info('x')\n    logger.verbose('x')\n\n"
                         "def other():\n    thing = anything()\n    thing.spin(1)\n"}},
       {"go -> verbose@./pkg/log.py:6", "other -> spin@./pkg/vendor/wheel.py:4"},
       {"go -> info@./pkg/vendor/wheel.py:2", "here -> info@./pkg/vendor/wheel.py:2"}},
      {"what a Python method returns is the class of its annotation's own module, not one of that name elsewhere",
       {{"./dom/c.py", "class ASTName:\n    def get_id(self):\n        pass\n\nclass Symbol:\n"
                       "    def full_name(self) -> ASTName:\n        pass\n\ndef c_id(symbol: Symbol):\n"
                       "    return symbol.full_name().get_id()\n"},
        {"./dom/cpp.py", "class ASTName:\n    def get_id(self):\n        pass\n\nclass Symbol:\n"
                         "    def full_name(self) -> ASTName:\n        pass\n\ndef cpp_id(symbol: Symbol):\n"
                         "    return symbol.full_name().get_id()\n"}},
       {"c_id -> get_id@./dom/c.py:2", "cpp_id -> get_id@./dom/cpp.py:2"},
       {"c_id -> get_id@./dom/cpp.py:2", "cpp_id -> get_id@./dom/c.py:2"}},
      {"a field of an object of another file's class is of the class that class's methods give it",
       {{"./core/__init__.py", ""},
        {"./pkg/__init__.py", ""},
        {"./core/env.py", "class Events:\n    def emit(self, name):\n        pass\n\n\nclass Env:\n"
                          "    def __init__(self):\n        self.events = Events()\n        self.names: Names = None\n"},
        {"./core/names.py", "class Names:\n    def purge(self, doc):\n        pass\n"},
        {"./pkg/bus.py", "class Bus:\n    def emit(self, name):\n        pass\n\n    def purge(self, doc):\n"
                         "        pass\n"},
        {"./pkg/io.py", "from core.env import Env\n\n\ndef read(env: Env):\n    env.events.emit('x')\n"
                        "    env.names.purge('d')\n"}},
       {"read -> emit@./core/env.py:2", "read -> purge@./core/names.py:2"},
       {"read -> emit@./pkg/bus.py:2", "read -> purge@./pkg/bus.py:5"}},
      {"a class only a star import brings is that module's, never another class of the file; calling what a "
       "property holds calls no getter",
       {{"./yaml/__init__.py", ""},
        {"./yaml/resolver.py", "class BaseResolver:\n    def __init__(self):\n        pass\n"},
        {"./yaml/cyaml.py", "from .resolver import *\n\nclass CLoader(BaseResolver):\n    def __init__(self, s):\n"
                            "        BaseResolver.__init__(self)\n\nclass CDumper:\n    def __init__(self, s):\n"
                            "        pass\n"},
        {"./regex.py", "import functools\n\nclass Regex:\n    @functools.cached_property\n    def re_match(self):\n"
                       "        return None\n\n    @property\n    def held(self):\n        return None\n\n"
                       "    def empty(self):\n        self.held()\n        return self.re_match('')\n"}},
       {"__init__ -> __init__@./yaml/resolver.py:2"},
       {"__init__ -> __init__@./yaml/cyaml.py:8", "empty -> re_match@./regex.py:5", "empty -> held@./regex.py:9"}},
      {"`self.error(...)` of a class nested in the caller's class or a base of it makes that class",
       {{"./imaplib.py", "class IMAP4:\n    class error(Exception): pass\n    class abort(error): pass\n\n"
                         "    def check(self):\n        raise self.error('x')\n\nclass IMAP4_SSL(IMAP4):\n"
                         "    def check2(self):\n        raise self.abort('y')\n"}},
       {"check -> error@./imaplib.py:2", "check2 -> abort@./imaplib.py:3"},
       {}},
      {"a method called on an object of unknown type, or on one named like a class, is one of a file the caller "
       "imports, itself or through a file it imports",
       {{"./pip/_internal/network/session.py", "class PipSession:\n    def negotiate(self):\n        pass\n"},
        {"./pip/_internal/network/__init__.py", "from pip._internal.network.session import PipSession\n"},
        {"./pip/_vendor/rich/console.py", "class Console:\n    def negotiate(self):\n        pass\n"},
        {"./pip/_internal/cli/req_command.py", "from pip._internal.network.session import PipSession\n\n"
                                               "def build(obj):\n    obj.negotiate()\n"},
        {"./pip/_internal/cli/base_command.py", "from pip._internal.network import PipSession\n\ndef run(obj):\n    obj.negotiate()\n"},
        {"./pip/_internal/utils/misc.py", "def shut(stream):\n    stream.negotiate()\n"},
        {"./pip/_internal/cache.py", "class Cache:\n    def get(self, key):\n        pass\n"},
        {"./pip/_vendor/cachecontrol/controller.py", "class Controller:\n    def cached(self, url):\n"
                                                     "        return self.cache.get(url)\n"}},
       {"build -> negotiate@./pip/_internal/network/session.py:2", "run -> negotiate@./pip/_internal/network/session.py:2"},
       {"build -> negotiate@./pip/_vendor/rich/console.py:2", "run -> negotiate@./pip/_vendor/rich/console.py:2",
        "shut -> negotiate@./pip/_vendor/rich/console.py:2", "shut -> negotiate@./pip/_internal/network/session.py:2",
        "cached -> get@./pip/_internal/cache.py:2"}},
      {"a method called on an object of unknown type is linked by its name only when the caller's file sees one "
       "method of that name: of several it could be any, and none is taken",
       {{"./jedi/inference/lazy_value.py", "class LazyKnownValue:\n    def infer(self):\n        pass\n"},
        {"./jedi/inference/base_value.py", "class ContextualizedNode:\n    def infer(self):\n        pass\n\n"
                                           "class ValueSet:\n    def py__class__(self):\n        pass\n"},
        {"./jedi/inference/value/klass.py", "from jedi.inference.lazy_value import LazyKnownValue\n"
                                            "from jedi.inference.base_value import ContextualizedNode, ValueSet\n\n"
                                            "def py__bases__(lazy_cls, values):\n    lazy_cls.infer()\n"
                                            "    values.py__class__()\n"}},
       {"py__bases__ -> py__class__@./jedi/inference/base_value.py:6"},
       {"py__bases__ -> infer@./jedi/inference/lazy_value.py:2",
        "py__bases__ -> infer@./jedi/inference/base_value.py:2"}},
      {"a method called on an object of unknown type is its own file's only when the file sees no method of that "
       "name elsewhere: a test's fake stream beside the real one may be either",
       {{"./trio/_ssl.py", "class SSLStream:\n    def aclose(self):\n        pass\n"},
        {"./trio/_tests/test_ssl.py", "from trio._ssl import SSLStream\n\nclass EchoStream:\n    def aclose(self):\n"
                                      "        pass\n\ndef test_close(s):\n    s.aclose()\n"},
        {"./app/worker.py", "class Worker:\n    def drain(self):\n        pass\n\ndef run(w):\n    w.drain()\n"}},
       {"run -> drain@./app/worker.py:2"},
       {"test_close -> aclose@./trio/_tests/test_ssl.py:4", "test_close -> aclose@./trio/_ssl.py:2"}},
      {"an object made by a class the file takes from a star import runs that class's method, not a same-named "
       "method of one of the file's own classes",
       {{"./trio/__init__.py", ""},
        {"./trio/_sync.py", "class CapacityLimiter:\n    def acquire(self):\n        pass\n"},
        {"./trio/_tests/__init__.py", ""},
        {"./trio/_tests/test_sync.py", "from .._sync import *\n\ndef test_limiter():\n    c = CapacityLimiter(2)\n"
                                       "    c.acquire()\n\nclass Helper:\n    def acquire(self):\n        pass\n"}},
       {"test_limiter -> acquire@./trio/_sync.py:2"},
       {"test_limiter -> acquire@./trio/_tests/test_sync.py:8"}},
      {"a module inside a package is never a top-level module of its name (pip's utils/logging.py is not "
       "`import logging`); one in a folder that is no package is",
       {{"./pip/__init__.py", ""},
        {"./pip/utils/__init__.py", ""},
        {"./pip/utils/logging.py", "def getLogger(name):\n    return name\n"},
        {"./pip/utils/temp_dir.py", "import logging\n\ndef make():\n    return logging.getLogger('x')\n"},
        {"./scripts/json.py", "def dumps(x):\n    return x\n"},
        {"./scripts/run.py", "import json\n\ndef main():\n    return json.dumps(1)\n"}},
       {"main -> dumps@./scripts/json.py:1"},
       {"make -> getLogger@./pip/utils/logging.py:1"}},
      {"a field assigned from a typed parameter holds the parameter's type (pip's self.specifier = specifier of "
       "specifier: SpecifierSet); a quoted annotation names a class (rich's options: \"ConsoleOptions\")",
       {{"./specifiers.py", "class SpecifierSet:\n    def contains(self, item):\n        return True\n"},
        {"./ranges.py", "class Range:\n    def contains(self, item):\n        return False\n"},
        {"./base.py", "from specifiers import SpecifierSet\nimport ranges\n\nclass Constraint:\n"
                      "    def __init__(self, specifier: SpecifierSet):\n        self.specifier = specifier\n\n"
                      "    def is_satisfied_by(self, version):\n        return self.specifier.contains(version)\n\n"
                      "    def render(self, options: \"ranges.Range\"):\n        return options.contains(1)\n"}},
       {"is_satisfied_by -> contains@./specifiers.py:2", "render -> contains@./ranges.py:2"},
       {"is_satisfied_by -> contains@./ranges.py:2", "render -> contains@./specifiers.py:2"}},
      {"a method is no attribute of its module (os.close is posix's, not os.py's _wrap_close.close); a module-level "
       "second name of one (random.py's `random = _inst.random`) is",
       {{"./rnd.py", "class Random:\n    def random(self):\n        return 4\n    def seed(self, a):\n        return a\n\n"
                     "class _wrap_close:\n    def close(self):\n        return 1\n\n_inst = Random()\n"
                     "random = _inst.random\n"},
        {"./use.py", "import rnd\n\ndef pick():\n    return rnd.random()\n\ndef shut(fd):\n    return rnd.close(fd)\n\n"
                     "def plant():\n    return rnd.seed(1)\n"}},
       {"pick -> random@./rnd.py:2"},
       {"shut -> close@./rnd.py:8", "plant -> seed@./rnd.py:4", "pick -> random@./rnd.py:12"}},
      {"a Python name `default` imported from a module is that module's member (pygments' lexer class), not an "
       "ES default export",
       {{"./pygments/__init__.py", ""},
        {"./pygments/lexer.py", "class default:\n    def __init__(self, state):\n        self.state = state\n"},
        {"./pygments/lexers/__init__.py", ""},
        {"./pygments/lexers/css.py",
         "from pygments.lexer import default\n\ndef rules():\n    return [default('#pop')]\n"}},
       {"rules -> default@./pygments/lexer.py:1"},
       {}},
      {"super() through an imported base that lacks the method follows that base's own base, though it bears "
       "the heir's name and lives in another module; an object's field is what its class's methods put there",
       {{"./g/__init__.py", ""},
        {"./g/util/__init__.py", ""},
        {"./g/compute/__init__.py", ""},
        {"./g/net/__init__.py", ""},
        {"./g/util/completers.py", "class ListCompleter(object):\n    def __init__(self, x=None):\n        pass\n"},
        {"./g/compute/completers.py",
         "from g.util import completers\n\nclass ListCompleter(completers.ListCompleter):\n    pass\n"},
        {"./g/net/flags.py",
         "import threading\nfrom g.compute import completers as compute_completers\n\n"
         "class NetCompleter(compute_completers.ListCompleter):\n    def __init__(self, **kw):\n"
         "        super(NetCompleter, self).__init__(x=1)\n\nclass Waiter:\n    def __init__(self):\n"
         "        self.event = threading.Event()\n\ndef wait_for():\n    waiter = Waiter()\n    waiter.event.wait()\n"},
        {"./threading.py", "class Event:\n    def wait(self):\n        pass\n\nclass Condition:\n"
                           "    def wait(self):\n        pass\n"}},
       {"__init__ -> __init__@./g/util/completers.py:2", "wait_for -> wait@./threading.py:2"},
       {"wait_for -> wait@./threading.py:6"}},
      {"`from pkg import mod` imports pkg/mod.py: of the classes bearing a base's name, the one the heir's file "
       "imports that way, never a stranger's (three classes named Error in a row, a fourth elsewhere)",
       {{"./g/__init__.py", ""},
        {"./g/core/__init__.py", ""},
        {"./g/compute/__init__.py", ""},
        {"./g/aa/__init__.py", ""},
        {"./g/core/exceptions.py", "class _Error(Exception):\n    pass\n\nclass Error(_Error):\n"
                                   "    def __init__(self, *a):\n        pass\n"},
        {"./g/compute/exceptions.py", "from g.core import exceptions\n\nclass Error(exceptions.Error):\n    pass\n"},
        {"./g/aa/pb.py", "class Msg(object):\n    pass\n\nclass Error(Msg):\n    def __init__(self, c=None):\n"
                         "        pass\n"},
        {"./g/compute/csek.py", "from g.compute import exceptions\n\nclass Error(exceptions.Error):\n    pass\n\n"
                                "class InvalidKey(Error):\n    def __init__(self, m):\n"
                                "        super(InvalidKey, self).__init__(m)\n"}},
       {"__init__ -> __init__@./g/core/exceptions.py:5"},
       {"__init__ -> __init__@./g/aa/pb.py:5"}},
      {"an unannotated function returns the one class its returns make or hold (a module variable here); a "
       "call of a function says nothing",
       {{"./logging/__init__.py",
         "class Logger:\n    def info(self, m):\n        pass\n\nclass RootLogger(Logger):\n    pass\n\n"
         "root = RootLogger()\n\ndef getLogger(name=None):\n    if not name:\n        return root\n"
         "    return Logger.manager.getLogger(name)\n\ndef either(x):\n    if x:\n        return RootLogger()\n"
         "    return Other()\n\nclass Other:\n    def info(self, m):\n        pass\n"},
        {"./app.py", "import logging\n\nlogger = logging.getLogger(__name__)\n\ndef log():\n    logger.info('x')\n"}},
       {"log -> info@./logging/__init__.py:2"},
       {"log -> info@./logging/__init__.py:20"}},
      {"a name given objects of several classes in the branches of an `if` calls the class of the binding "
       "before each call",
       {{"./ssh.py", "class Echo:\n    def write(self, x):\n        pass\n\nclass Super:\n    def write(self, x):\n"
                     "        pass\n\ndef run(f):\n    if f:\n        t = Echo()\n        t.write(1)\n"
                     "    else:\n        t = Super()\n        t.write(2)\n"}},
       {"run -> write@./ssh.py:2", "run -> write@./ssh.py:6"},
       {}},
      {"a name a module imports from either of two modules under a platform test (Twisted's stdio) is the one "
       "its first import as stored names, though the run read the other module's imports first (its calls "
       "are linked too)",
       {{"./tw/__init__.py", ""},
        {"./tw/internet/__init__.py", ""},
        {"./tw/internet/stdio.py", "from tw.runtime import platform\n\nif platform.isWindows():\n"
                                   "    from tw.internet._win32stdio import StandardIO\nelse:\n"
                                   "    from tw.internet._posixstdio import StandardIO\n"},
        {"./tw/internet/_posixstdio.py", "class StandardIO:\n    def __init__(self, proto):\n        self.proto = proto\n"},
        {"./tw/internet/_win32stdio.py", "from tw.internet import abstract\n\nclass StandardIO:\n"
                                         "    def __init__(self, proto):\n        abstract.write(proto)\n"},
        {"./tw/internet/abstract.py", "def write(data):\n    return data\n"},
        {"./tw/runtime.py", "class Platform:\n    def isWindows(self):\n        return False\n\nplatform = Platform()\n"},
        {"./tw/conch/stdio.py", "from tw.internet import stdio\n\ndef serve(proto):\n    stdio.StandardIO(proto)\n"}},
       {"serve -> StandardIO@./tw/internet/_posixstdio.py:1"},
       {"serve -> StandardIO@./tw/internet/_win32stdio.py:3"}},
      {"a project opened at its package's own folder imports itself by the folder's name (pip's folder: "
       "`from pip._internal.utils.misc import redact`); `import logging` is still no module of it",
       {{"./__init__.py", ""},
        {"./_internal/__init__.py", ""},
        {"./_internal/utils/__init__.py", ""},
        {"./_internal/utils/misc.py", "def redact(url):\n    return url\n"},
        {"./_internal/utils/logging.py", "def getLogger(name):\n    return name\n"},
        {"./_internal/download.py",
         "import logging\nfrom pip._internal.utils.misc import redact\nimport pip._internal.utils.misc as misc\n\n"
         "def fetch(url):\n    return redact(url)\n\ndef show(url):\n    return misc.redact(url)\n\n"
         "def log():\n    return logging.getLogger('x')\n"}},
       {"fetch -> redact@./_internal/utils/misc.py:1", "show -> redact@./_internal/utils/misc.py:1"},
       {"log -> getLogger@./_internal/utils/logging.py:1"},
       "pip"},
  });
}

TEST(CallEvidence, PythonClassesOfOneNameAndSecondNamesOfClasses) {
  run_cases({
      {"a class that extends another module's class of its own name, imported under a second name, inherits "
       "its methods",
       {{"./wz/__init__.py", ""},
        {"./wz/sansio/__init__.py", ""},
        {"./wz/sansio/response.py", "class Response:\n    def set_etag(self, etag):\n        pass\n"},
        {"./wz/cache.py", "class Cache:\n    def set_etag(self, etag):\n        pass\n"},
        {"./wz/wrappers/__init__.py", ""},
        {"./wz/wrappers/response.py", "from ..sansio.response import Response as _SansIOResponse\n\n\n"
                                      "class Response(_SansIOResponse):\n    def add_etag(self):\n"
                                      "        self.set_etag('x')\n"}},
       {"add_etag -> set_etag@./wz/sansio/response.py:2"},
       {"add_etag -> set_etag@./wz/cache.py:2"}},
      {"test methods that each define a class of one name call the methods of the class they see",
       {{"./mech.py", "class Mechanism:\n    def input(self):\n        pass\n\n"
                      "def test_one():\n    class Mechanism:\n        def input(self):\n            pass\n"
                      "        def twice(self):\n            self.input()\n    m = Mechanism()\n    m.input()\n\n"
                      "def test_two():\n    class Mechanism:\n        def input(self):\n            pass\n"
                      "    m = Mechanism()\n    m.input()\n\n"
                      "def use():\n    m = Mechanism()\n    m.input()\n"}},
       {"test_one -> input@./mech.py:7", "twice -> input@./mech.py:7", "test_two -> input@./mech.py:16",
        "use -> input@./mech.py:2", "test_one -> Mechanism@./mech.py:6", "test_two -> Mechanism@./mech.py:15",
        "use -> Mechanism@./mech.py:1"},
       {"test_one -> input@./mech.py:2", "test_one -> Mechanism@./mech.py:1", "twice -> input@./mech.py:2", "test_two -> input@./mech.py:7",
        "test_two -> input@./mech.py:2", "use -> input@./mech.py:7", "use -> input@./mech.py:16"}},
      {"a module's second name for its class is that class to the modules that subclass it",
       {{"./aio/__init__.py", ""},
        {"./aio/futures.py", "class Future:\n    def __init__(self):\n        pass\n\n    def done(self):\n"
                             "        return True\n\n\n_PyFuture = Future\n"},
        {"./aio/tasks.py", "from . import futures\n\n\nclass Task(futures._PyFuture):\n    def __init__(self):\n"
                           "        super().__init__()\n\n    def step(self):\n        return self.done()\n"}},
       {"__init__ -> __init__@./aio/futures.py:2", "step -> done@./aio/futures.py:5"},
       {}},
      {"a field given what a class attribute holds is an object of that class, through the class's heirs too",
       {{"./tw/__init__.py", ""},
        {"./tw/imap4.py", "class IMAP4Client:\n    def lineReceived(self, line):\n        pass\n"},
        {"./tw/test_imap.py", "from typing import Type\nfrom tw import imap4\n\n\nclass SimpleServer:\n"
                              "    def lineReceived(self, line):\n        pass\n\n\nclass ClientMixin:\n"
                              "    clientProtocol: Type[imap4.IMAP4Client] = imap4.IMAP4Client\n\n"
                              "    def setUp(self):\n        self.client = self.clientProtocol()\n\n\n"
                              "class ClientTests(ClientMixin):\n    def test_line(self):\n"
                              "        self.client.lineReceived(b'x')\n"}},
       {"test_line -> lineReceived@./tw/imap4.py:2"},
       {"test_line -> lineReceived@./tw/test_imap.py:6"}},
      {"a test class's `setup_class(cls)` that sets `cls.G = nx.Graph`: `self.G()` makes a Graph, in the class "
       "and in an heir that sets its own; an object put there (`cls.H = nx.Graph()`) is none to make",
       {{"./nx/__init__.py", "from nx.graph import Graph, DiGraph\n"},
        {"./nx/graph.py", "class Graph:\n    def add_node(self, n):\n        pass\n\n\nclass DiGraph(Graph):\n"
                          "    def add_node(self, n):\n        pass\n"},
        {"./nx/tests/__init__.py", ""},
        {"./nx/tests/historical.py", "import nx\n\n\nclass HistoricalTests:\n    @classmethod\n    def setup_class(cls):\n"
                                     "        cls.G = nx.Graph\n        cls.H = nx.Graph()\n\n    def test_add(self):\n"
                                     "        G = self.G()\n        G.add_node(1)\n\n    def test_object(self):\n"
                                     "        H = self.H()\n        H.add_node(1)\n"},
        {"./nx/tests/test_di.py", "import nx\nfrom nx.tests.historical import HistoricalTests\n\n\n"
                                  "class TestDiGraphHistorical(HistoricalTests):\n    @classmethod\n    def setup_class(cls):\n"
                                  "        HistoricalTests.setup_class()\n        cls.G = nx.DiGraph\n\n"
                                  "    def test_di(self):\n        G = self.G()\n        G.add_node(2)\n"}},
       {"test_add -> add_node@./nx/graph.py:2", "test_di -> add_node@./nx/graph.py:7"},
       {"test_object -> add_node@./nx/graph.py:2", "test_di -> add_node@./nx/graph.py:2"}},
      {"a class attribute that holds a class (`binding = ECBinding`, `binding: ClassVar[Type[Binding]]`) runs "
       "that class's methods through `cls.` and `self.`, in the class (a base outside the project leaves no "
       "guess) and its heirs of another file",
       {{"./keys/__init__.py", ""},
        {"./keys/models.py", "import typing as t\nfrom abc import abstractmethod\n\n\nclass Binding:\n"
                             "    @classmethod\n    @abstractmethod\n    def load(cls, v):\n        pass\n\n"
                             "    @abstractmethod\n    def dump(self, v):\n        pass\n\n\nclass Other:\n"
                             "    @classmethod\n    def load(cls, v):\n        pass\n\n    def dump(self, v):\n"
                             "        pass\n\n\nclass BaseKey(t.Generic[t.AnyStr]):\n    binding: t.ClassVar[t.Type[Binding]]\n\n"
                             "    @classmethod\n    def parse(cls, v):\n        return cls.binding.load(v)\n\n"
                             "    def save(self):\n        return self.binding.dump(self)\n"},
        {"./keys/ec.py", "from keys.models import BaseKey, Binding, Other\n\n\nclass ECBinding(Binding):\n"
                         "    @classmethod\n    def load(cls, v):\n        pass\n\n    def dump(self, v):\n"
                         "        pass\n\n\nclass ECKey(BaseKey):\n    binding = ECBinding\n\n    @classmethod\n"
                         "    def parse(cls, v):\n        return cls.binding.load(v)\n\n\nclass OtherKey(BaseKey):\n"
                         "    binding = Other\n\n    def store(self):\n        return self.binding.dump(self)\n"},
        {"./keys/use.py", "from keys.ec import ECKey\n\n\ndef register():\n    ECKey.binding.load(1)\n"}},
       {"parse -> load@./keys/models.py:8", "save -> dump@./keys/models.py:12", "parse -> load@./keys/ec.py:6",
        "store -> dump@./keys/models.py:21", "register -> load@./keys/ec.py:6"},
       {"parse -> load@./keys/models.py:18", "save -> dump@./keys/models.py:21", "store -> dump@./keys/models.py:12",
        "register -> load@./keys/models.py:8"}},
      {"a class attribute declared `ClassVar[Type[Base]]`, the base's method abstract and overridden in another "
       "file: the declared base's method",
       {{"./nk/__init__.py", ""},
        {"./nk/models.py", "from __future__ import annotations\nimport typing as t\nfrom abc import ABCMeta, abstractmethod\n\n\n"
                           "class NativeKeyBinding(metaclass=ABCMeta):\n    @classmethod\n    @abstractmethod\n"
                           "    def load(cls, v):\n        pass\n\n\nclass BaseKey(t.Generic[t.AnyStr], metaclass=ABCMeta):\n"
                           "    binding: t.ClassVar[t.Type[NativeKeyBinding]]\n\n    @classmethod\n    def parse(cls, v):\n"
                           "        return cls.binding.load(v)\n"},
        {"./nk/ec.py", "from nk.models import NativeKeyBinding\n\n\nclass ECBinding(NativeKeyBinding):\n    @classmethod\n"
                       "    def load(cls, v):\n        pass\n"}},
       {"parse -> load@./nk/models.py:9"},
       {"parse -> load@./nk/ec.py:6"}},
      {"a module's variable given a class (`Draft4 = Checker`) or what a factory returns, a class it defines "
       "(`Draft7 = create(...)`), makes objects of that class, in its file and through the package, beside a "
       "protocol class of the factory's name",
       {{"./js/__init__.py", "from js.validators import Draft7, Draft4\n"},
        {"./js/protocols.py", "class Validator:\n    def is_valid(self, instance):\n        pass\n\n"
                              "    def validate(self, instance):\n        pass\n"},
        {"./js/validators.py", "from typing import TYPE_CHECKING\n\nif TYPE_CHECKING:\n"
                               "    from js.protocols import Validator\n\n\ndef validates(version):\n"
                               "    def _validates(cls):\n        return cls\n    return _validates\n\n\n"
                               "def create(meta_schema, version=None) -> type[Validator]:\n    class Validator:\n"
                               "        def is_valid(self, instance):\n            return True\n\n"
                               "        def validate(self, instance):\n            return self.is_valid(instance)\n\n"
                               "    if version is not None:\n        Validator = validates(version)(Validator)\n"
                               "    return Validator\n\n\nclass Checker:\n    def validate(self, instance):\n"
                               "        pass\n\n\nDraft7 = create({}, '7')\nDraft4 = Checker\n\n\n"
                               "def validate(instance):\n    Draft7({}).validate(instance)\n\n\n"
                               "def check(instance):\n    Draft4({}).validate(instance)\n"},
        {"./js/test_v.py", "from js import Draft7\nfrom js.protocols import Validator\n\n\ndef test_one():\n"
                           "    validator = Draft7({})\n    validator.is_valid(1)\n"}},
       {"validate -> validate@./js/validators.py:18", "check -> validate@./js/validators.py:27",
        "test_one -> is_valid@./js/validators.py:15"},
       {"validate -> validate@./js/protocols.py:5", "check -> validate@./js/protocols.py:5",
        "test_one -> is_valid@./js/protocols.py:2"}},
      {"a package's star import hands on its module's classes: `Datum.wrap()` of `from .. import Datum`",
       {{"./jp/__init__.py", "from .jsonpath import *\n"},
        {"./jp/jsonpath.py", "class Datum:\n    @classmethod\n    def wrap(cls, d):\n        return cls()\n\n\n"
                             "class Other:\n    @classmethod\n    def wrap(cls, d):\n        return cls()\n"},
        {"./jp/ext/__init__.py", ""},
        {"./jp/ext/filter.py", "from .. import Datum\n\n\ndef find(d):\n    return Datum.wrap(d)\n"},
        {"./jp/ext/string.py", "from jp import Datum\n\n\ndef split(d):\n    return Datum.wrap(d)\n"}},
       {"find -> wrap@./jp/jsonpath.py:3", "split -> wrap@./jp/jsonpath.py:3"},
       {"find -> wrap@./jp/jsonpath.py:9", "split -> wrap@./jp/jsonpath.py:9"}},
      {"a def nested in another def is no name of the rest of the file, but for a module variable of its name",
       {{"./pile.py", "def test_pile():\n    def list():\n        return []\n\n    return list()\n\n\n"
                      "def test_other(m):\n    return list(m)\n\n\n"
                      "def _make_relax_case():\n    def _relax_case():\n        return False\n    return _relax_case\n\n\n"
                      "_relax_case = _make_relax_case()\n\n\ndef find_spec():\n    return _relax_case()\n"}},
       {"test_pile -> list@./pile.py:2", "find_spec -> _relax_case@./pile.py:13"},
       {"test_other -> list@./pile.py:2"}},
      {"`super()` in one of several classes of one name (each test's own `TestVisitor`) is that class's base",
       {{"./visitors.py", "class Transformer:\n    def visit(self):\n        pass\n\n\nclass Visitor:\n"
                          "    def visit(self):\n        pass\n"},
        {"./test_dec.py", "from visitors import Transformer, Visitor\n\n\ndef test_one():\n"
                          "    class TestVisitor(Transformer):\n        def start(self):\n            super().visit()\n\n\n"
                          "def test_two():\n    class TestVisitor(Visitor):\n        def begin(self):\n"
                          "            super().visit()\n"}},
       {"start -> visit@./visitors.py:2", "begin -> visit@./visitors.py:7"},
       {"start -> visit@./visitors.py:7", "begin -> visit@./visitors.py:2"}},
      {"a base imported in two places under one name (the C module's class, else the pure one's; try/except "
       "or an `if` the file cannot read): its methods are the class of the project's",
       {{"./mp/__init__.py", ""},
        {"./mp/backend.py", "BACKEND = 'python'\n"},
        {"./mp/ctx_base.py", "class StandardBaseContext(object):\n    def nstr(ctx, x):\n        return str(x)\n"},
        {"./mp/ctx_py.py", "class PythonContext(object):\n    def make_mpf(ctx, v):\n        return v\n"},
        {"./mp/ctx.py", "from .backend import BACKEND\nfrom .ctx_base import StandardBaseContext\n\n"
                        "if BACKEND == 'sage':\n    from sage.ext import Context as BaseContext\nelse:\n"
                        "    from .ctx_py import PythonContext as BaseContext\n\n\n"
                        "class MPContext(BaseContext, StandardBaseContext):\n"
                        "    def init(ctx):\n        ctx.one = ctx.make_mpf(1)\n\n    def show(self):\n"
                        "        return self.nstr(self.make_mpf(2))\n"},
        {"./mp/ctx_iv.py", "try:\n    from gmpy_ext import Context as _Base\nexcept ImportError:\n"
                           "    from .ctx_py import PythonContext as _Base\n\n\nclass IvContext(_Base):\n"
                           "    def start(self):\n        self.make_mpf(0)\n"}},
       {"init -> make_mpf@./mp/ctx_py.py:2", "show -> make_mpf@./mp/ctx_py.py:2", "show -> nstr@./mp/ctx_base.py:2",
        "start -> make_mpf@./mp/ctx_py.py:2"},
       {}},
      {"a class of two bases in other files runs the first base's method, in the order written (its MRO), "
       "though the links to its bases are stored in another",
       {{"./nx/__init__.py", "from nx.classes import *\n"},
        {"./nx/classes/__init__.py", "from .graph import Graph\nfrom .digraph import DiGraph\n"
                                     "from .multigraph import MultiGraph\nfrom .multidigraph import MultiDiGraph\n"},
        {"./nx/classes/graph.py", "class Graph:\n    def add_edges_from(self, e):\n        pass\n\n"
                                  "    def add_node(self, n):\n        pass\n\n    def order(self):\n        pass\n"},
        {"./nx/classes/digraph.py", "from nx.classes.graph import Graph\n\n\nclass DiGraph(Graph):\n"
                                    "    def add_edges_from(self, e):\n        pass\n\n    def add_node(self, n):\n"
                                    "        pass\n"},
        {"./nx/classes/multigraph.py", "from nx.classes.graph import Graph\n\n\nclass MultiGraph(Graph):\n"
                                       "    def add_edges_from(self, e):\n        pass\n"},
        {"./nx/classes/multidigraph.py", "from nx.classes.digraph import DiGraph\nfrom nx.classes.multigraph import MultiGraph\n\n\n"
                                         "class MultiDiGraph(MultiGraph, DiGraph):\n    def other(self):\n        pass\n"},
        {"./nx/tests/test_m.py", "import nx\n\n\ndef test_one():\n    G = nx.MultiDiGraph()\n    G.add_edges_from([])\n"
                                 "    G.add_node(1)\n    G.order()\n"}},
       {"test_one -> add_edges_from@./nx/classes/multigraph.py:5", "test_one -> add_node@./nx/classes/digraph.py:8",
        "test_one -> order@./nx/classes/graph.py:8"},
       {"test_one -> add_edges_from@./nx/classes/digraph.py:5", "test_one -> add_node@./nx/classes/graph.py:5"}},
      {"a module's second name for super is super",
       {{"./mock.py", "_safe_super = super\n\n\nclass Other:\n    def __init__(self):\n        pass\n\n\n"
                      "class Base:\n    def __init__(self):\n        pass\n\n\nclass Mock(Base):\n"
                      "    def __init__(self):\n        _safe_super(Mock, self).__init__()\n"}},
       {"__init__ -> __init__@./mock.py:10"},
       {"__init__ -> __init__@./mock.py:5"}},
      {"a local holding `super(...)` runs the bases' methods, never a same-named one of another class of the "
       "file; `self.__class__()`, `type(self)()` and a classmethod's `cls()` make an object of the class around",
       {{"./bag.py", "class Frozen:\n    def __contains__(self, k):\n        return False\n\n"
                     "    def add(self, k):\n        return k\n\n\nclass Base:\n    def __contains__(self, k):\n"
                     "        return True\n\n\nclass Bag(Base):\n    def add(self, k):\n        return k\n\n"
                     "    @classmethod\n    def make(cls):\n        ret = cls()\n        ret.add(1)\n\n"
                     "    def copy(self):\n        ret = self.__class__()\n        ret.add(2)\n\n"
                     "    def twin(self):\n        other = type(self)()\n        other.add(3)\n\n"
                     "    def popall(self, k):\n        super_self = super(Bag, self)\n"
                     "        return super_self.__contains__(k)\n\n"
                     "    def has(self, k):\n        proxy = super()\n        return proxy.__contains__(k)\n\n"
                     "    def elsewhere(self, k):\n        proxy = super(Frozen, self)\n"
                     "        return proxy.__contains__(k)\n"}},
       {"make -> add@./bag.py:15", "copy -> add@./bag.py:15", "twin -> add@./bag.py:15",
        "popall -> __contains__@./bag.py:10", "has -> __contains__@./bag.py:10"},
       {"make -> add@./bag.py:5", "copy -> add@./bag.py:5", "twin -> add@./bag.py:5",
        "popall -> __contains__@./bag.py:2", "has -> __contains__@./bag.py:2", "elsewhere -> __contains__@./bag.py:2",
        "elsewhere -> __contains__@./bag.py:10"}},
      {"a local given what a method of the caller's own class returns (an object its classmethod makes, `return "
       "self`, another class of the file) runs that class's methods",
       {{"./url.py", "class URL(object):\n    @classmethod\n    def from_parts(cls, s=None):\n        ret = cls()\n"
                     "        ret.scheme = s\n        return ret\n\n    def normalize(self):\n        pass\n\n"
                     "    def navigate(self, dest):\n        ret = self.from_parts(dest)\n        ret.normalize()\n\n"
                     "    def chain(self):\n        return self\n\n    def build(self):\n        return Other()\n\n"
                     "    def again(self):\n        x = self.chain()\n        x.normalize()\n        y = self.build()\n"
                     "        y.normalize()\n\n\nclass Other:\n    def normalize(self):\n        pass\n"}},
       {"navigate -> normalize@./url.py:8", "again -> normalize@./url.py:8", "again -> normalize@./url.py:29"},
       {"navigate -> normalize@./url.py:29"}},
      {"a method returning what another method of its class above it returns (`return self.from_iterable(..)` "
       "of a classmethod's `return cls(it)`) returns that, so a local given it runs its class's methods",
       {{"./iset.py", "class IndexedSet:\n    @classmethod\n    def from_iterable(cls, it):\n        return cls(it)\n\n"
                      "    def union(self, *others):\n        return self.from_iterable(others)\n\n"
                      "    def difference(self, *others):\n        return self.from_iterable(others)\n\n"
                      "    def symmetric_difference(self, *others):\n        ret = self.union(*others)\n"
                      "        return ret.difference(self)\n\n\nclass Other:\n    def difference(self):\n        pass\n"}},
       {"symmetric_difference -> difference@./iset.py:9"},
       {"symmetric_difference -> difference@./iset.py:18"}},
      {"a method returning `self.__class__(...)` or `type(self)()` returns an object of the class it runs for, so a "
       "local given it runs that class's methods, an heir's own where it is called through the heir",
       {{"./gen.py", "class Generator:\n    def flatten(self, msg):\n        pass\n\n    def clone(self, fp):\n"
                     "        return self.__class__(fp, policy=None)\n\n    def twin(self):\n        return type(self)()\n\n"
                     "    def handle(self, part):\n        g = self.clone(part)\n        g.flatten(part)\n\n"
                     "    def other(self, part):\n        t = self.twin()\n        t.flatten(part)\n\n\n"
                     "class Other:\n    def flatten(self, msg):\n        pass\n\n\nclass Bytes(Generator):\n"
                     "    def flatten(self, msg):\n        pass\n\n\ndef use(b):\n    d = Bytes()\n    e = d.clone(b)\n"
                     "    e.flatten(b)\n"}},
       {"handle -> flatten@./gen.py:2", "other -> flatten@./gen.py:2", "use -> flatten@./gen.py:26"},
       {"handle -> flatten@./gen.py:21", "other -> flatten@./gen.py:21", "use -> flatten@./gen.py:2",
        "use -> flatten@./gen.py:21"}},
      {"a classmethod's `ret = cls()` then `return ret` makes an object of the heir it is called through, "
       "whose own methods its result runs",
       {{"./heir.py", "class URL(object):\n    @classmethod\n    def from_parts(cls, s):\n        ret = cls()\n"
                      "        return ret\n\n    def normalize(self):\n        pass\n\n\nclass Sub(URL):\n"
                      "    def normalize(self):\n        pass\n\n\ndef use():\n    a = Sub.from_parts(1)\n"
                      "    a.normalize()\n"}},
       {"use -> normalize@./heir.py:12"},
       {"use -> normalize@./heir.py:7"}},
  });
}

// Falcon's `BufferedReader = ((_Cy or _Py) if IS_64_BITS else _Py)`: a
// module's name for imported classes through a conditional stands for the
// classes its branches can be, so a call through it (from the module's
// importers) reaches that class, not another class of the name by name.
TEST(CallEvidence, PythonModuleAliasOfImportedClassesThroughAConditional) {
  const std::vector<File> tree = {
      {"./fa/__init__.py", ""},
      {"./fa/util/reader.py", "class BufferedReader:\n    def __init__(self, read, size):\n        pass\n\n"
                              "    def read_until(self, d):\n        pass\n"},
      {"./fa/asgi/__init__.py", ""},
      {"./fa/asgi/reader.py", "class BufferedReader:\n    def __init__(self, source):\n        pass\n\n"
                              "    def read_until(self, d):\n        pass\n"},
      {"./fa/media/__init__.py", ""},
      {"./fa/media/multipart.py", "from fa.util import BufferedReader\n\n\ndef parse(stream, n):\n"
                                  "    reader = BufferedReader(stream.read, n)\n    return reader.read_until(b'x')\n"}};
  auto with_util = [&](std::string util) {
    std::vector<File> files = tree;
    files.push_back({"./fa/util/__init__.py", std::move(util)});
    return files;
  };
  const std::string imports =
      "import sys\n\nIS_64_BITS = sys.maxsize > 2**32\n\n"
      "from fa.util.reader import BufferedReader as _PyBufferedReader\n\ntry:\n"
      "    from fa.cyutil.reader import BufferedReader as _CyBufferedReader\nexcept ImportError:\n"
      "    _CyBufferedReader = None\n\n";
  const std::vector<std::string> present = {"parse -> read_until@./fa/util/reader.py:5"};
  const std::vector<std::string> absent = {"parse -> __init__@./fa/asgi/reader.py:2",
                                           "parse -> read_until@./fa/asgi/reader.py:5",
                                           "parse -> BufferedReader@./fa/asgi/reader.py:1"};
  run_cases({
      {"the plain second name", with_util(imports + "BufferedReader = _PyBufferedReader\n"), present, absent},
      {"a conditional of the compiled class or the Python one",
       with_util(imports + "BufferedReader = (\n    (_CyBufferedReader or _PyBufferedReader) if IS_64_BITS else "
                           "_PyBufferedReader\n)\n"),
       present, absent},
  });
}

// A field declared only by a type variable (`self.reader: _I`) or given a
// parameter of a library's type (`aw: typing.Awaitable[T]`) holds no object
// of the file's classes: its special methods are not the file's own.
TEST(CallEvidence, PythonFieldsOfTypeVariablesAndLibraryTypesRunNoneOfTheFilesSpecialMethods) {
  run_cases({
      {"a field declared by a type variable, and one given a parameter of a library's generic type",
       {{"./rich/progress.py",
         "import typing\nfrom typing import BinaryIO, ContextManager, Generic, TextIO\n\n"
         "_I = typing.TypeVar(\"_I\", TextIO, BinaryIO)\nT = typing.TypeVar(\"T\")\n\n\n"
         "class _Reader:\n    def __enter__(self):\n        return self\n\n    def __await__(self):\n        pass\n\n\n"
         "class _ReadContext(ContextManager[_I], Generic[_I]):\n    def __init__(self, reader: _I) -> None:\n"
         "        self.reader: _I = reader\n\n    def __enter__(self) -> _I:\n"
         "        return self.reader.__enter__()\n\n\n"
         "class Wrapper(typing.Generic[T]):\n    def __init__(self, aw: typing.Awaitable[T]) -> None:\n"
         "        self.aw = aw\n\n    def __await__(self):\n        return self.aw.__await__()\n"}},
       {},
       {"__enter__ -> __enter__@./rich/progress.py:9", "__await__ -> __await__@./rich/progress.py:12",
        "__await__ -> __await__@./rich/progress.py:28", "__enter__ -> __enter__@./rich/progress.py:20"}},
  });
}

// A plugin manager's shape: a type variable bound by the manager's class,
// imported by the modules that declare their parameters with it, and a
// `__getattr__` that makes a register for every attribute the manager
// lacks.
TEST(CallEvidence, PythonTypeVariablesOfAnotherModuleAndAttributesGetattrMakes) {
  const File manager{"./pkg/manager.py",
                     "from typing import TypeVar\n\n\nclass Register:\n    def get(self, name):\n        return name\n\n\n"
                     "class Manager:\n    def __init__(self, made):\n        self.initialized = False\n"
                     "        self.made = made()\n\n    def __getattr__(self, name: str) -> 'Register':\n"
                     "        return Register()\n\n    def start(self):\n        pass\n\n    def builder(self):\n"
                     "        pass\n\n\nManagerBound = TypeVar('ManagerBound', bound=Manager)\n"
                     "QuotedBound = TypeVar('QuotedBound', bound='Manager')\n\n\n"
                     "class Plain:\n    def __init__(self):\n        self.made = None\n"};
  const File other{"./pkg/other.py",
                   "class Other:\n    def start(self):\n        pass\n\n    def get(self, name):\n        pass\n"};
  run_cases({
      {"a parameter or a field declared with another module's bound type variable",
       {manager, other,
        {"./pkg/user.py",
         "from typing import cast\nfrom pkg.manager import ManagerBound, QuotedBound\n\n\nclass User:\n"
         "    def __init__(self, manager: ManagerBound | None = None):\n"
         "        self.manager = cast(ManagerBound, manager)\n\n    def run(self, m: QuotedBound):\n"
         "        m.start()\n\n    def again(self):\n        self.manager.start()\n"}},
       {"run -> start@./pkg/manager.py:17", "again -> start@./pkg/manager.py:17"},
       {"run -> start@./pkg/other.py:2", "again -> start@./pkg/other.py:2"}},
      {"an attribute the class lacks is what its `__getattr__` returns; one it has is not",
       {manager, other,
        {"./pkg/user.py",
         "from pkg.manager import Manager, Plain\n\n\ndef hooks(m: Manager):\n    m.build_hook.get('x')\n\n\n"
         "def made(m: Manager):\n    m.made.get('x')\n\n\ndef flag(m: Manager):\n    m.initialized.get('x')\n\n\n"
         "def method(m: Manager):\n    m.builder.get('x')\n\n\ndef plain(p: Plain):\n    p.made.get('x')\n"}},
       {"hooks -> get@./pkg/manager.py:5"},
       {"made -> get@./pkg/manager.py:5", "flag -> get@./pkg/manager.py:5", "method -> get@./pkg/manager.py:5",
        "plain -> get@./pkg/manager.py:5"}},
      {"fields and properties declared with another module's type variable, and the registers made on them",
       {manager, other,
        {"./pkg/builder.py",
         "from pkg.manager import ManagerBound\n\n\nclass Builder:\n"
         "    def __init__(self, plugin_manager: ManagerBound):\n        self.manager = plugin_manager\n\n"
         "    @property\n    def plugin_manager(self) -> ManagerBound:\n        return self.manager\n\n"
         "    def hooks(self):\n        self.plugin_manager.build_hook.get('x')\n\n"
         "    def starts(self):\n        self.manager.start()\n"},
        {"./pkg/user.py", "from pkg.builder import Builder\n\n\ndef outer(b: Builder):\n    b.plugin_manager.start()\n"}},
       {"hooks -> get@./pkg/manager.py:5", "starts -> start@./pkg/manager.py:17", "outer -> start@./pkg/manager.py:17"},
       {"hooks -> get@./pkg/other.py:5", "starts -> start@./pkg/other.py:2", "outer -> start@./pkg/other.py:2"}},
  });
}

// A backslash joins lines anywhere in an expression: a call written with
// its receiver and its name on two lines is the one-line call.
TEST(CallEvidence, PythonCallsWrittenAcrossAnExplicitLineJoin) {
  run_cases({
      {"`super(Sub, self).\\` then the name on the next line, and `b \\` then `.many()`",
       {{"./pkg/__init__.py", ""},
        {"./pkg/base.py", "class Base:\n    def many(self, *a):\n        pass\n"},
        {"./pkg/other.py", "class Other:\n    def many(self):\n        pass\n"},
        {"./pkg/sub.py",
         "from pkg.base import Base\n\n\nclass Sub(Base):\n    def many(self, *a, **kw):\n        if kw:\n"
         "            return super(Sub, self).\\\n                many(*a)\n        return None\n\n\n"
         "def g(b: Base):\n    return b \\\n        .many(2)\n"}},
       {"many -> many@./pkg/base.py:2", "g -> many@./pkg/base.py:2"},
       {"many -> many@./pkg/sub.py:5", "g -> many@./pkg/other.py:2"}},
  });
}

// A class body runs top to bottom: a method it defines twice at its own
// level is the later def, to the class's own calls and to other files';
// a property's setter of the getter's name is no such second def.
TEST(CallEvidence, PythonObjectsMadeThroughParametersAndClassmethods) {
  run_cases({
      {"a parameter whose default is a class, called, makes an object of that class (`self.server = "
       "sftp_si(server)` of `sftp_si=SFTPServerInterface`); one whose default is an object, or None, makes none",
       {{"./sf/interface.py", "class ServerInterface:\n    def open(self, path):\n        pass\n\n"
                              "    def stat(self, path):\n        pass\n"},
        {"./sf/local.py", "class LocalFiles:\n    def open(self, path):\n        pass\n\n"
                          "    def stat(self, path):\n        pass\n"},
        {"./sf/server.py", "from sf.interface import ServerInterface\nfrom sf.local import LocalFiles\n\n\n"
                           "class Server(LocalFiles):\n    def __init__(\n        self,\n        server,\n"
                           "        si=ServerInterface,\n        other=None,\n        *largs,\n        **kwargs\n    ):\n"
                           "        LocalFiles.__init__(self)\n        self.server = si(server, *largs, **kwargs)\n"
                           "        self.other = other(server)\n\n"
                           "    def handle(self, path):\n        self.server.open(path)\n\n"
                           "    def probe(self, path):\n        self.other.stat(path)\n\n\n"
                           "def serve(path, make=ServerInterface):\n    made = make()\n    made.stat(path)\n\n\n"
                           "def serve_either(path, make=ServerInterface):\n    if path:\n        make = LocalFiles\n"
                           "    made = make()\n    made.stat(path)\n"}},
       {"handle -> open@./sf/interface.py:2", "serve -> stat@./sf/interface.py:5"},
       {"probe -> stat@./sf/interface.py:5", "handle -> open@./sf/local.py:2", "serve -> stat@./sf/local.py:5",
        "serve_either -> stat@./sf/interface.py:5"}},
      {"`weakref.proxy(x)` (and `proxy(x)` of `from weakref import proxy`) stands for what x holds",
       {{"./wp/transport.py", "class Transport:\n    def send(self, m):\n        pass\n\n    def close(self):\n"
                              "        pass\n"},
        {"./wp/pipe.py", "class Pipe:\n    def send(self, m):\n        pass\n\n    def close(self):\n"
                         "        pass\n"},
        {"./wp/auth.py", "import weakref\nfrom weakref import proxy\n\nfrom wp.transport import Transport\n\n\n"
                         "class Auth:\n    def __init__(self, transport: Transport):\n"
                         "        self.transport = weakref.proxy(transport)\n        self.again = proxy(transport)\n\n"
                         "    def start(self):\n        self.transport.send(1)\n\n    def stop(self):\n"
                         "        self.again.close()\n"}},
       {"start -> send@./wp/transport.py:2", "stop -> close@./wp/transport.py:5"},
       {}},
      {"a classmethod's `return cls(...)` called on a subclass makes an object of the subclass, in its own file "
       "and from another; called on the base, of the base",
       {{"./cm/base.py", "class Base:\n    @classmethod\n    def create(cls, x=None):\n        return cls()\n\n"
                         "    def find(self):\n        pass\n\n\nclass Near(Base):\n    def find(self):\n        pass\n\n\n"
                         "def near():\n    Near.create().find()\n\n\ndef plain():\n    Base.create().find()\n"},
        {"./cm/sub.py", "from cm.base import Base\n\n\nclass Sub(Base):\n    def find(self):\n        pass\n\n\n"
                        "def chained():\n    Sub.create(1).find()\n\n\ndef held():\n    made = Sub.create()\n"
                        "    made.find()\n"},
        {"./cm/use.py", "from cm.base import Base\nfrom cm.sub import Sub\n\n\ndef other():\n"
                        "    Sub.create().find()\n\n\ndef base_one():\n    b = Base.create()\n    b.find()\n"}},
       {"near -> find@./cm/base.py:11", "plain -> find@./cm/base.py:6", "chained -> find@./cm/sub.py:5",
        "held -> find@./cm/sub.py:5", "other -> find@./cm/sub.py:5", "base_one -> find@./cm/base.py:6"},
       {"near -> find@./cm/base.py:6", "chained -> find@./cm/base.py:6", "held -> find@./cm/base.py:6",
        "other -> find@./cm/base.py:6"}},
  });
}

// A project function that returns what a library module's function gives
// (`return logging.getLogger(name)`, or a local bound so, beside a
// parameter handed back as it came) returns the library's object: its
// methods are none of the project's, however their names match.
TEST(CallEvidence, PythonWhatALibraryFunctionGivesIsTheLibrarysObject) {
  run_cases({
      {"a module variable, a field, a method's result and a call in place, in other files and in the function's own",
       {{"./lg/__init__.py", ""},
        {"./lg/log.py", "import logging\n\n\ndef get_logger(logger):\n    if isinstance(logger, str):\n"
                        "        logger = logging.getLogger(logger)\n    return logger\n\n\n"
                        "class LogMixin:\n    def debug(self, *args):\n        return 1\n\n"
                        "    def info(self, *args):\n        return 1\n\n\n"
                        "class Service:\n    def log(self):\n        return logging.getLogger('service')\n\n\n"
                        "own = get_logger('own')\n\n\ndef here():\n    own.debug('a')\n"
                        "    get_logger('x').info('b')\n"},
        {"./lg/user.py", "from lg.log import Service, get_logger\n\nlogger = get_logger(__name__)\n\n\n"
                         "def work():\n    logger.debug('x')\n\n\ndef served():\n    s = Service()\n"
                         "    s.log().info('y')\n\n\nclass Sub(Service):\n    def go(self):\n"
                         "        self.log().info('z')\n"},
        {"./lg/widget.py", "class Widget:\n    def render(self):\n        return 1\n\n\ndef make():\n"
                           "    return Widget()\n"},
        {"./lg/fields.py", "from lg.log import get_logger\nfrom lg.widget import make\n\n\nclass Logged:\n"
                           "    def __init__(self, name=None):\n        self.logger = get_logger(name)\n"
                           "        self.widget = make()\n\n    def call(self):\n        self.logger.debug('x')\n"
                           "        self.widget.render()\n"}},
       {"here -> get_logger@./lg/log.py:4", "served -> log@./lg/log.py:19", "go -> log@./lg/log.py:19",
        "call -> render@./lg/widget.py:2"},
       {"work -> debug@./lg/log.py:11", "served -> info@./lg/log.py:14", "go -> info@./lg/log.py:14",
        "here -> debug@./lg/log.py:11", "here -> info@./lg/log.py:14", "call -> debug@./lg/log.py:11"}},
  });
}

TEST(CallEvidence, PythonMethodsDefinedTwiceInOneClassBody) {
  run_cases({
      {"a placeholder def and the real one below it; a getter and its setter",
       {{"./iv.py", "class ivmpf(object):\n    def _compare(*args):\n        raise TypeError\n\n"
                    "    @property\n    def mid(self):\n        return self\n\n    @mid.setter\n    def mid(self, v):\n"
                    "        pass\n\n    def _compare(s, t, f):\n        return f(s, t)\n\n"
                    "    def __eq__(s, t): return s._compare(t, 1)\n\n    def m(self):\n"
                    "        return self._compare(1, 2), self.mid()\n\n\ndef use():\n    ivmpf()._compare(1, 2)\n"},
        {"./far.py", "from iv import ivmpf\n\n\ndef far():\n    x = ivmpf()\n    return x._compare(1, 2)\n"}},
       {"__eq__ -> _compare@./iv.py:13", "m -> _compare@./iv.py:13", "use -> _compare@./iv.py:13",
        "far -> _compare@./iv.py:13"},
       {"__eq__ -> _compare@./iv.py:2", "m -> _compare@./iv.py:2", "use -> _compare@./iv.py:2",
        "far -> _compare@./iv.py:2", "m -> mid@./iv.py:9"}},
      {"two test classes of one name, each with its method: each class's own",
       {{"./tc.py", "def test_one():\n    class Probe:\n        def run(self):\n            return 1\n\n"
                    "        def go(self):\n            return self.run()\n\n\ndef test_two():\n    class Probe:\n"
                    "        def run(self):\n            return 2\n\n        def go(self):\n            return self.run()\n"}},
       {"go -> run@./tc.py:3", "go -> run@./tc.py:12"},
       {}},
  });
}

// `super().m()` runs the first class after the caller's in its method
// resolution order that defines `m`: a mixin written first that lacks it
// hands the call on to the next base, in the file or beyond it. A base
// outside the project may define it itself, so the search stops there.
TEST(CallEvidence, PythonSuperLooksPastBasesThatLackTheMethod) {
  run_cases({
      {"bases of the caller's own file",
       {{"./fields.py", "class CheckMixin:\n    def check(self):\n        return []\n\n\nclass Field:\n"
                        "    def formfield(self):\n        return 1\n\n    def check(self):\n        return []\n\n\n"
                        "class DateField(CheckMixin, Field):\n    def formfield(self):\n        return super().formfield()\n\n"
                        "    def check(self):\n        return super().check()\n"}},
       {"formfield -> formfield@./fields.py:7", "check -> check@./fields.py:2"},
       {"check -> check@./fields.py:10", "formfield -> formfield@./fields.py:15"}},
      {"a mixin of the file or of another file first, the base that has the method imported",
       {{"./fields.py", "class Field:\n    def deconstruct(self):\n        return 1\n\n    def check(self):\n"
                        "        return []\n"},
        {"./mixins.py", "class CheckMixin:\n    def check(self):\n        return []\n"},
        {"./json.py", "from fields import Field\nfrom mixins import CheckMixin\n\n\nclass KeyMixin:\n"
                      "    def other(self):\n        pass\n\n\nclass KeyField(KeyMixin, Field):\n"
                      "    def deconstruct(self):\n        return super().deconstruct()\n\n\n"
                      "class JSONField(CheckMixin, Field):\n    def as_json(self):\n"
                      "        return super().deconstruct()\n\n    def check(self):\n        return super().check()\n"}},
       {"deconstruct -> deconstruct@./fields.py:2", "as_json -> deconstruct@./fields.py:2",
        "check -> check@./mixins.py:2"},
       {"check -> check@./fields.py:5"}},
      {"one imported base whose own bases, a mixin first, lie in other files",
       {{"./expressions.py", "class Func:\n    def as_sql(self):\n        return ''\n"},
        {"./query_utils.py", "class RegisterLookupMixin:\n    def get_lookup(self):\n        pass\n"},
        {"./lookups.py", "from expressions import Func\nfrom query_utils import RegisterLookupMixin\n\n\n"
                         "class Transform(RegisterLookupMixin, Func):\n    pass\n"},
        {"./math.py", "from lookups import Transform\n\n\nclass Ceil(Transform):\n    def as_oracle(self):\n"
                      "        return super().as_sql()\n"}},
       {"as_oracle -> as_sql@./expressions.py:2"},
       {}},
      {"a first base outside the project may hold the method: the next base's is not taken",
       {{"./helpers.py", "class Helper:\n    def setUp(self):\n        pass\n"},
        {"./test_it.py", "import unittest\nfrom helpers import Helper\n\n\nclass Local:\n    def setUp(self):\n"
                         "        pass\n\n\nclass T(unittest.TestCase, Helper):\n    def setUp(self):\n"
                         "        super().setUp()\n\n\nclass U(unittest.TestCase, Local):\n    def setUp(self):\n"
                         "        super().setUp()\n"}},
       {},
       {"setUp -> setUp@./helpers.py:2", "setUp -> setUp@./test_it.py:6"}},
      {"a base of the file after an imported mixin; a first base of the file on bases of other files",
       {{"./mixins.py", "class NumericMixin:\n    def resolve(self):\n        pass\n"},
        {"./base.py", "class ContextMixin:\n    def get_context(self):\n        pass\n"},
        {"./agg.py", "from mixins import NumericMixin\n\n\nclass Aggregate:\n    def repr_options(self):\n"
                     "        return {}\n\n\nclass StdDev(NumericMixin, Aggregate):\n    def repr_options(self):\n"
                     "        return super().repr_options()\n"},
        {"./edit.py", "from base import ContextMixin\n\n\nclass FormMixin(ContextMixin):\n    pass\n\n\n"
                      "class ProcessFormView:\n    def get(self):\n        pass\n\n\n"
                      "class BaseCreateView(FormMixin, ProcessFormView):\n    def get(self):\n        return super().get()\n"}},
       {"repr_options -> repr_options@./agg.py:5", "get -> get@./edit.py:9"},
       {"repr_options -> repr_options@./agg.py:10", "get -> get@./edit.py:14"}},
      {"a mixin whose own base lies outside the project may hold the method through it, imported or the file's",
       {{"./mixins.py", "import threading\n\n\nclass Threaded(threading.Thread):\n    def name_it(self):\n"
                        "        pass\n"},
        {"./workers.py", "class Worker:\n    def run(self):\n        pass\n"},
        {"./pool.py", "from mixins import Threaded\nfrom workers import Worker\n\n\n"
                      "class PoolWorker(Threaded, Worker):\n    def run(self):\n        super().run()\n"},
        {"./local_pool.py", "import threading\nfrom workers import Worker\n\n\nclass Local(threading.Thread):\n"
                            "    pass\n\n\nclass LocalWorker(Local, Worker):\n    def run(self):\n"
                            "        super().run()\n"}},
       {},
       {"run -> run@./workers.py:2"}},
  });
}

// A base imported under a second name (`from ..jsonschema.limits import
// MaxProperties as ParentMaxProperties`), its class of the heir's own name
// (`class MaxProperties(ParentMaxProperties)`) or of several classes of
// the project: `super()` is the imported class, never the heir itself.
TEST(CallEvidence, PythonSuperOfABaseImportedUnderASecondName) {
  run_cases({
      {"absolute and relative imports, the package handing the class on, heirs of its name and of another",
       {{"./rules/__init__.py", ""},
        {"./rules/jsonschema/__init__.py", "from rules.jsonschema.limits import MaxProperties\n"},
        {"./rules/jsonschema/limits.py", "class MaxProperties:\n    def __init__(self, key):\n        self.key = key\n\n"
                                         "    def limit(self, value):\n        return len(value)\n"},
        {"./rules/mappings/__init__.py", ""},
        {"./rules/mappings/limits.py", "from rules.jsonschema.limits import MaxProperties as ParentMaxProperties\n\n\n"
                                       "class MaxProperties(ParentMaxProperties):\n    def __init__(self):\n"
                                       "        super().__init__('I7010')\n\n    def validate(self, value):\n"
                                       "        return super().limit(value)\n"},
        {"./rules/outputs/__init__.py", ""},
        {"./rules/outputs/limits.py", "from ..jsonschema import MaxProperties as Base\n\n\nclass MaxProperties(Base):\n"
                                      "    def setup(self):\n        super().__init__('I7011')\n"},
        {"./rules/parameters/__init__.py", ""},
        {"./rules/parameters/limits.py", "from rules.jsonschema.limits import MaxProperties as ParentMaxProperties\n\n\n"
                                         "class LimitNumber(ParentMaxProperties):\n    def start(self):\n"
                                         "        super().__init__('I2010')\n"}},
       {"__init__ -> __init__@./rules/jsonschema/limits.py:2", "validate -> limit@./rules/jsonschema/limits.py:5",
        "setup -> __init__@./rules/jsonschema/limits.py:2", "start -> __init__@./rules/jsonschema/limits.py:2"},
       {"__init__ -> __init__@./rules/mappings/limits.py:5"}},
      {"a base written through its module (`class Channel(virtual.Channel)`) is the module's class, though the "
       "file defines one of its last name: from the heir of that name and from another",
       {{"./mq/__init__.py", ""},
        {"./mq/virtual.py", "class Channel:\n    def __init__(self, connection):\n        self.connection = connection\n\n"
                            "    def basic_cancel(self, tag):\n        pass\n\n    def revive(self, channel):\n"
                            "        pass\n"},
        {"./mq/redis.py", "from . import virtual\n\n\nclass Channel(virtual.Channel):\n"
                          "    def __init__(self, connection):\n        super().__init__(connection)\n\n"
                          "    def basic_cancel(self, tag):\n        return self._basic_cancel(tag)\n\n"
                          "    def _basic_cancel(self, tag):\n        return super().basic_cancel(tag)\n\n\n"
                          "class ChannelSet(virtual.Channel):\n    def __init__(self, connection):\n"
                          "        super().__init__(connection)\n\n    def revive(self, channel):\n"
                          "        super().revive(channel)\n\n\nclass Mixed(Channel, virtual.Channel):\n"
                          "    def revive(self, channel):\n        super().revive(channel)\n"}},
       {"__init__ -> __init__@./mq/virtual.py:2", "_basic_cancel -> basic_cancel@./mq/virtual.py:5",
        "revive -> revive@./mq/virtual.py:8"},
       {"__init__ -> __init__@./mq/redis.py:5", "_basic_cancel -> basic_cancel@./mq/redis.py:8",
        "revive -> revive@./mq/redis.py:19"}},
      {"of nested classes of one name, each its own written base: one through another of the file's classes is "
       "not the module's that a namesake's base names",
       {{"./sq/__init__.py", ""},
        {"./sq/api.py", "class Engine:\n    class Comparator:\n        def adapt(self):\n            return 0\n"},
        {"./sq/types.py", "from .api import Engine\n\n\nclass Concat:\n    class Comparator(Engine.Comparator):\n"
                          "        def adapt(self):\n            return super(Concat.Comparator, self).adapt()\n\n\n"
                          "class Text(Concat):\n    pass\n\n\nclass Enum(Text):\n"
                          "    class Comparator(Text.Comparator):\n        def adapt(self):\n"
                          "            return super(Enum.Comparator, self).adapt()\n"}},
       {"adapt -> adapt@./sq/api.py:3", "adapt -> adapt@./sq/types.py:6"},
       {"adapt -> adapt@./sq/types.py:16"}},
  });
}

// `self.ops = self.ops_class(self)` in a base's `__init__`, each heir in
// a file of its own setting `ops_class = DatabaseOperations` of its
// folder: `self.ops.quote_name()` in an heir is its own class's, or its
// class's base's where that class lacks the method (never another
// backend's class of the name).
TEST(CallEvidence, PythonFieldsABaseMakesFromAClassAttributeItsHeirsSet) {
  auto backend = [](const std::string& name, bool own_primary_key) {
    return std::vector<File>{
        {"./backends/" + name + "/__init__.py", ""},
        {"./backends/" + name + "/operations.py",
         "from ..base.operations import BaseDatabaseOperations\n\n\nclass DatabaseOperations(BaseDatabaseOperations):\n"
         "    def quote_name(self, name):\n        return name\n"},
        {"./backends/" + name + "/introspection.py",
         "from ..base.introspection import BaseDatabaseIntrospection\n\n\n"
         "class DatabaseIntrospection(BaseDatabaseIntrospection):\n" +
             std::string(own_primary_key ? "    def get_primary_key_column(self, table):\n        return 'id'\n"
                                         : "    def get_table_list(self):\n        return []\n")},
        {"./backends/" + name + "/base.py",
         "from ..base.base import BaseDatabaseWrapper\nfrom .introspection import DatabaseIntrospection\n"
         "from .operations import DatabaseOperations\n\n\n"
         "class DatabaseWrapper(BaseDatabaseWrapper):\n    ops_class = DatabaseOperations\n"
         "    introspection_class = DatabaseIntrospection\n\n"
         "    def check_" + name + "(self):\n        self.introspection.get_primary_key_column('t')\n"
         "        return self.ops.quote_name('x')\n"}};
  };
  std::vector<File> files = {
      {"./backends/__init__.py", ""},
      {"./backends/base/__init__.py", ""},
      {"./backends/base/base.py", "class BaseDatabaseWrapper:\n    ops_class = None\n    introspection_class = None\n\n"
                                  "    def __init__(self):\n        self.ops = self.ops_class(self)\n"
                                  "        self.introspection = self.introspection_class(self)\n"},
      {"./backends/base/operations.py", "class BaseDatabaseOperations:\n    def quote_name(self, name):\n"
                                        "        raise NotImplementedError\n"},
      {"./backends/base/introspection.py", "class BaseDatabaseIntrospection:\n"
                                           "    def get_primary_key_column(self, table):\n        return None\n"}};
  for (File& file : backend("sqlite3", true)) files.push_back(std::move(file));
  for (File& file : backend("mysql", false)) files.push_back(std::move(file));
  run_cases({
      {"two backends, each heir's attribute its own folder's class",
       files,
       {"check_sqlite3 -> quote_name@./backends/sqlite3/operations.py:5",
        "check_mysql -> quote_name@./backends/mysql/operations.py:5",
        "check_sqlite3 -> get_primary_key_column@./backends/sqlite3/introspection.py:5",
        "check_mysql -> get_primary_key_column@./backends/base/introspection.py:2"},
       {"check_sqlite3 -> quote_name@./backends/mysql/operations.py:5",
        "check_mysql -> quote_name@./backends/sqlite3/operations.py:5",
        "check_sqlite3 -> quote_name@./backends/base/operations.py:2",
        "check_mysql -> get_primary_key_column@./backends/sqlite3/introspection.py:5"}},
      {"a field an heir sets from a method of its base, no attribute: the base's own field still says",
       {{"./foo.py", "class Foo:\n    def run(self):\n        pass\n"},
        {"./b.py", "from foo import Foo\n\n\nclass B:\n    def __init__(self):\n        self.x = Foo()\n\n"
                   "    def make_x(self):\n        return Foo()\n"},
        {"./a.py", "from b import B\n\n\nclass A(B):\n    def __init__(self):\n        self.x = self.make_x()\n"},
        {"./c.py", "from a import A\n\n\ndef use(a: A):\n    a.x.run()\n"}},
       {"use -> run@./foo.py:2"},
       {}},
  });
}

// Names one scope binds that another does not see: a def nested in a
// function (which the methods of a class made there do see), and a
// comprehension's variable.
TEST(CallEvidence, PythonNestedDefsAndComprehensionVariablesKeepToTheirScope) {
  run_cases({
      {"a module variable given something else than the nested def's factory holds none of the file's defs",
       {{"./syms.py", "from sympy import symbols, Function\nf, g = symbols('f g', cls=Function)\nh = Function('h')\n\n\n"
                      "def test_arity():\n    def f(x, y):\n        pass\n\n    def h(x):\n        pass\n"
                      "    return f(1, 2) + h(1)\n\n\ndef test_other():\n    return f(1) + h(3)\n"}},
       {"test_arity -> f@./syms.py:7", "test_arity -> h@./syms.py:10"},
       {"test_other -> f@./syms.py:7", "test_other -> h@./syms.py:10"}},
      {"two comprehensions of one function, each variable typed by its own loop, the call before the `for`",
       {{"./rules.py", "class Transition:\n    def to_dict(self):\n        return {}\n\n\n"
                       "class NoncurrentTransition:\n    def to_dict(self):\n        return {}\n\n"
                       "    def size(self):\n        return 0\n\n\n"
                       "class Rule:\n    def __init__(self, transitions: list[Transition], noncurrent: list[NoncurrentTransition]):\n"
                       "        self.transitions = transitions\n        self.noncurrent = noncurrent\n\n"
                       "    def current(self):\n        done = [\n            t.to_dict() for t in self.transitions\n"
                       "        ]\n        return done + [t.size() for t in self.noncurrent]\n\n"
                       "    def older(self):\n        sizes = [t.size() for t in self.noncurrent]\n"
                       "        return [t.to_dict() for t in self.transitions] + sizes\n"}},
       {"current -> to_dict@./rules.py:2", "current -> size@./rules.py:10", "older -> to_dict@./rules.py:2",
        "older -> size@./rules.py:10"},
       {"current -> to_dict@./rules.py:7", "older -> to_dict@./rules.py:7"}},
      {"the methods of a class made inside a function see that function's nested defs over the module's",
       {{"./lazy.py", "def lazy_function(module, name):\n    func = None\n\n    def _get_function():\n        return func\n\n"
                      "    class LazyFunctionMeta(type):\n        @property\n        def __doc__(self):\n"
                      "            return _get_function().__doc__\n\n"
                      "    class LazyFunction(metaclass=LazyFunctionMeta):\n        def __str__(self):\n"
                      "            return _get_function().__str__()\n\n    return LazyFunction()\n\n\n"
                      "def _get_function():\n    return None\n\n\nclass Outer:\n    def run(self):\n"
                      "        return _get_function()\n"}},
       {"__doc__ -> _get_function@./lazy.py:4", "__str__ -> _get_function@./lazy.py:4", "run -> _get_function@./lazy.py:19"},
       {"__doc__ -> _get_function@./lazy.py:19", "__str__ -> _get_function@./lazy.py:19", "run -> _get_function@./lazy.py:4"}},
      {"the methods of a class made inside a function see that function's locals over the module's, one given "
       "its value along a chain of names (`infos = self.infos = Filter()`)",
       {{"./pkg/__init__.py", ""},
        {"./pkg/filters.py", "class InfosetFilter:\n    def coerce(self, name):\n        return name\n"},
        {"./pkg/other.py", "class Plain:\n    def coerce(self, name):\n        return name\n"},
        {"./pkg/builder.py", "from pkg import filters\nfrom pkg.other import Plain\n\ninfos = Plain()\n\n\n"
                             "class TreeBuilder:\n    def __init__(self):\n"
                             "        infos = self.infos = filters.InfosetFilter()\n        infos.coerce('a')\n\n"
                             "        class Element:\n            def rename(self, name):\n"
                             "                return infos.coerce(name)\n\n        self.element = Element\n\n\n"
                             "def module_level():\n    return infos.coerce('b')\n"}},
       {"__init__ -> coerce@./pkg/filters.py:2", "rename -> coerce@./pkg/filters.py:2",
        "module_level -> coerce@./pkg/other.py:2"},
       {"rename -> coerce@./pkg/other.py:2", "__init__ -> coerce@./pkg/other.py:2"}},
      {"`self` in a method of a class made inside a method, whose own object is named otherwise, is the outer "
       "method's object",
       {{"./gen.py", "class Generator:\n    def write_def(self, node):\n        pass\n\n    def visit_all(self, nodes):\n"
                     "        class DefVisitor:\n            def write_def(s, node):\n                pass\n\n"
                     "            def visit(s, node):\n                self.write_def(node)\n                s.write_def(node)\n\n"
                     "        for n in nodes:\n            DefVisitor().visit(n)\n"}},
       {"visit -> write_def@./gen.py:2", "visit -> write_def@./gen.py:7"},
       {}},
      {"of a function's several imports of one name, a call runs the one latest before it in a block that "
       "holds it (`if a: from .x import Filter` then `if b: from .y import Filter`)",
       {{"./pkg/__init__.py", ""},
        {"./pkg/first.py", "class Filter:\n    def __init__(self, source):\n        self.source = source\n"},
        {"./pkg/second.py", "class Filter:\n    def __init__(self, source):\n        self.source = source\n"},
        {"./pkg/serializer.py", "def wrap(walker, sort, strip):\n    if sort:\n        from .first import Filter\n"
                                "        walker = Filter(walker)\n    if strip:\n        from .second import Filter\n"
                                "        walker = Filter(walker)\n    return walker\n\n\n"
                                "def strip_only(walker):\n    from .first import Filter\n    from .second import Filter\n"
                                "    return Filter(walker)\n"}},
       {"wrap -> Filter@./pkg/first.py:1", "wrap -> Filter@./pkg/second.py:1",
        "strip_only -> Filter@./pkg/second.py:1"},
       {"strip_only -> Filter@./pkg/first.py:1"}},
  });
}

// What a value tells of its object when it is a choice or a call of
// something unknown: `X() if c else None` holds an X; `factory(sock)` or
// `sock.make()`, the callee untyped, holds nothing the file can name, so a
// method of the caller's own class is no more likely than another file's.
TEST(CallEvidence, PythonObjectsOfChoicesAndOfUnknownCalls) {
  run_cases({
      {"a conditional of one class and None holds that class",
       {{"./pkg/__init__.py", ""},
        {"./pkg/usage.py", "class ConnectionUsage:\n    def close(self):\n        pass\n"},
        {"./pkg/connection.py", "from pkg.usage import ConnectionUsage\n\n\nclass Connection:\n"
                                "    def __init__(self, collect):\n"
                                "        self._usage = ConnectionUsage() if collect else None\n\n"
                                "    def reset(self):\n        if self._usage:\n            self._usage.close()\n"}},
       {"reset -> close@./pkg/usage.py:2"},
       {}},
      {"what a parameter or an untyped object's method makes is no object of the caller's own class",
       {{"./pkg/__init__.py", ""},
        {"./pkg/transport.py", "class Transport:\n    def set_log_channel(self, name):\n        pass\n"},
        {"./pkg/client.py", "from pkg.transport import Transport\n\n\nclass SSHClient:\n"
                            "    def set_log_channel(self, name):\n        pass\n\n"
                            "    def connect(self, sock, transport_factory=None):\n"
                            "        if transport_factory is None:\n            transport_factory = Transport\n"
                            "        t = self._transport = transport_factory(sock)\n        t.set_log_channel('a')\n\n"
                            "    def reuse(self, sock):\n        u = sock.make()\n        u.set_log_channel('b')\n\n"
                            "    def get_transport(self) -> Transport:\n        return self._transport\n\n"
                            "    def relog(  # a comment before the method's own object\n            self):\n"
                            "        v = self.get_transport()\n        v.set_log_channel('c')\n"}},
       {"relog -> set_log_channel@./pkg/transport.py:2"},
       {"connect -> set_log_channel@./pkg/client.py:5", "reuse -> set_log_channel@./pkg/client.py:5"}},
  });
}

// A definition twice, in the branches of a test of the interpreter
// (`if sys.version_info >= (3, 8):` / `else:`): a call reaches the one
// that runs on Python 3.11 on Linux, in the file and from other files,
// whichever the branch's place; an unknown test leaves the order as it was.
TEST(CallEvidence, PythonInterpreterTestsChooseTheTwinThatRuns) {
  const std::string compat =
      "import os\nimport sys\n\nif sys.version_info < (3, 8):\n    def get_origin(t):\n        return None\n"
      "else:\n    def get_origin(t):\n        return t\n\nif sys.version_info >= (3, 9):\n    def get_args(t):\n"
      "        return 1\nelse:\n    def get_args(t):\n        return 2\n\nif sys.platform == 'win32':\n"
      "    def wait_readable(fd):\n        pass\nelse:\n    def wait_readable(fd):\n        pass\n\n"
      "if sys.version_info[:2] >= (3, 10) and not sys.platform.startswith('win'):\n    def fast(x):\n"
      "        return x\nelif os.name == 'nt':\n    def fast(x):\n        return x\nelse:\n    def fast(x):\n"
      "        return x\n\nif HAVE_C:\n    def slow(x):\n        return x\nelse:\n    def slow(x):\n"
      "        return x\n\n\nclass Alias:\n    if sys.version_info >= (3, 9):\n        def __class_getitem__(cls, k):\n"
      "            return cls\n    else:\n        def __class_getitem__(cls, k):\n            return None\n\n"
      "    def item(self, k):\n        return self.__class_getitem__(k)\n\n\n"
      "def use(t):\n    return get_origin(t), get_args(t), wait_readable(t), fast(t)\n";
  run_cases({
      {"the twin of the branch that runs",
       {{"./compat.py", compat},
        {"./user.py", "import compat\nfrom compat import get_origin, get_args, wait_readable\n\n\ndef run(t):\n"
                      "    get_origin(t)\n    get_args(t)\n    wait_readable(t)\n    compat.fast(t)\n    compat.slow(t)\n"}},
       {"use -> get_origin@./compat.py:8", "use -> get_args@./compat.py:12", "use -> wait_readable@./compat.py:22",
        "use -> fast@./compat.py:26", "item -> __class_getitem__@./compat.py:45",
        "run -> get_origin@./compat.py:8", "run -> get_args@./compat.py:12", "run -> wait_readable@./compat.py:22",
        "run -> fast@./compat.py:26",
        // An unknown test: a call of another file takes the first branch's,
        // as one of the module's own does (jedi answers both, or the first).
        "run -> slow@./compat.py:36"},
       {"use -> get_origin@./compat.py:5", "use -> get_args@./compat.py:15", "use -> wait_readable@./compat.py:19",
        "use -> fast@./compat.py:29", "use -> fast@./compat.py:32", "item -> __class_getitem__@./compat.py:48",
        "run -> get_origin@./compat.py:5", "run -> get_args@./compat.py:15", "run -> wait_readable@./compat.py:19",
        "run -> fast@./compat.py:29", "run -> fast@./compat.py:32"}},
      {"a module variable that holds a test (`if py3k:`, `if not py2k:`); one assigned twice says nothing",
       {{"./compat2.py", "import sys\n\npy3k = sys.version_info >= (3, 0)\npy2k = sys.version_info < (3, 0)\n"
                         "flip = True\nflip = False\n\nif py3k:\n    def u(s):\n        return s\nelse:\n"
                         "    def u(s):\n        return s\n\nif not py2k:\n    def ue(s):\n        return s\nelse:\n"
                         "    def ue(s):\n        return s\n\nif flip:\n    def f(s):\n        return s\nelse:\n"
                         "    def f(s):\n        return s\n"},
        {"./user2.py", "from compat2 import u, ue, f\n\n\ndef run2(t):\n    u(t)\n    ue(t)\n    f(t)\n"}},
       {"run2 -> u@./compat2.py:9", "run2 -> ue@./compat2.py:16", "run2 -> f@./compat2.py:23"},
       {"run2 -> u@./compat2.py:12", "run2 -> ue@./compat2.py:19"}},
      {"a name imported in both branches is the running branch's import's (the standard library's here: no "
       "edge); one only an untaken branch imports still binds it, and an unknown test keeps both",
       {{"./compat3.py", "class cached_property:\n    def __init__(self, f):\n        self.f = f\n\n\n"
                         "def shim():\n    pass\n\n\ndef fallback(f):\n    return f\n"},
        {"./nodes3.py", "import sys\n\nif sys.version_info >= (3, 8):\n    from functools import cached_property\n"
                        "else:\n    from compat3 import cached_property\n\nif sys.version_info < (3, 8):\n"
                        "    from compat3 import shim\n\nif HAVE_C:\n    from _speedups import fallback\nelse:\n"
                        "    from compat3 import fallback\n\n\nclass Node:\n    @cached_property\n    def size(self):\n"
                        "        return shim()\n\n    @fallback\n    def width(self):\n        return 2\n"}},
       {"size -> shim@./compat3.py:6", "Node -> fallback@./compat3.py:10"},
       {"Node -> cached_property@./compat3.py:1", "size -> cached_property@./compat3.py:1",
        "nodes3.py -> cached_property@./compat3.py:1"}},
      {"a name an untaken branch imports and the running branch defines is the def's, to its own file's calls "
       "(a module variable's test too); a def of an untaken branch leaves the running import the name's",
       {{"./spec4.py", "import sys\n\n_IS_PY35 = sys.version_info >= (3, 5)\nif not _IS_PY35:\n"
                       "    from inspect import formatargspec as inspect_formatargspec\nelse:\n"
                       "    def inspect_formatargspec(args):\n        return args\n\n"
                       "if sys.version_info >= (3, 0):\n    from os.path import join\nelse:\n"
                       "    def join(a, b):\n        return a\n\n\nclass Builder:\n    def sig(self):\n"
                       "        return inspect_formatargspec(self)\n\n\ndef top(a, b):\n    return join(a, b)\n"}},
       {"sig -> inspect_formatargspec@./spec4.py:7"},
       {"top -> join@./spec4.py:13"}},
  });
}

// A module that defines a name once in each branch of a test it cannot
// read (`if HAVE_SSL:` / `else:`, `try:` / `except ImportError:`): a
// function defined in one branch runs only where that branch ran, so its
// bare call of the name reaches that branch's definition. A caller outside
// the conditional, or a name the module defines again after it, keeps the
// order as it was.
TEST(CallEvidence, PythonAFunctionInOneBranchCallsItsBranchsTwin) {
  const std::string support =
      "import ssl\n\nif HAVE_SSL:\n    def validate(option, value):\n        return value\n\n"
      "    def validate_strict(option, value):\n        return validate(option, value)\nelse:\n"
      "    def validate(option, dummy):\n        raise ValueError(option)\n\n"
      "    def validate_allowed(option, dummy):\n        return validate(option, dummy)\n\n"
      "try:\n    import _speedups\n    def encode(s):\n        return _speedups.encode(s)\n"
      "    def encode_all(xs):\n        return [encode(x) for x in xs]\nexcept ImportError:\n"
      "    def encode(s):\n        return s\n    def encode_each(xs):\n        return [encode(x) for x in xs]\n\n\n"
      "def check(option, value):\n    return validate(option, value)\n\n\n"
      "if FAST:\n    def size(x):\n        return 1\n    def total(x):\n        return size(x)\nelse:\n"
      "    def size(x):\n        return 2\n\n\ndef size(x):\n    return 3\n";
  run_cases({
      {"each branch's function calls its own branch's definition",
       {{"./support.py", support}},
       {"validate_strict -> validate@./support.py:4", "validate_allowed -> validate@./support.py:10",
        "encode_all -> encode@./support.py:18", "encode_each -> encode@./support.py:23",
        "check -> validate@./support.py:4"},
       {"validate_strict -> validate@./support.py:10", "validate_allowed -> validate@./support.py:4",
        "encode_all -> encode@./support.py:23", "encode_each -> encode@./support.py:18",
        "total -> size@./support.py:39"}},
      {"another file's call takes the first branch's twin, as the file's own module-level call does; a "
       "definition after the conditional replaces both",
       {{"./support.py", support},
        {"./app.py", "from support import validate, encode, size\n\n\ndef run(o, v):\n    validate(o, v)\n"
                     "    encode(v)\n    return size(v)\n"}},
       {"run -> validate@./support.py:4", "run -> encode@./support.py:18", "run -> size@./support.py:43"},
       {"run -> validate@./support.py:10", "run -> encode@./support.py:23", "run -> size@./support.py:34",
        "run -> size@./support.py:39"}},
  });
}

// A special method called by its name on a value of a built-in type (a
// field annotated `List[Text]`, given `[]` or `{}`, a local given `str(x)`)
// is that type's own: a delegating `__len__` never reaches a `__len__` of
// the file's classes, its own caller among them. An object of the
// project's class still reaches the class's method.
TEST(CallEvidence, PythonSpecialMethodsOfBuiltInValuesAreTheirTypes) {
  const std::string lines =
      "from typing import List\n\n\nclass Text:\n    def __len__(self):\n        return 1\n\n"
      "    def __str__(self):\n        return ''\n\n\nclass Lines:\n    def __init__(self, lines):\n"
      "        self._lines: List[Text] = list(lines)\n        self._names = []\n        self._index = {}\n\n"
      "    def __len__(self):\n        return self._lines.__len__()\n\n    def __contains__(self, k):\n"
      "        return self._index.__contains__(k)\n\n    def size(self):\n        return self._names.__len__()\n\n"
      "    def label(self, x):\n        s = str(x)\n        return s.__str__()\n\n"
      "    def measure(self, t: Text):\n        return t.__len__()\n";
  run_cases({
      {"a built-in value's special method is its type's",
       {{"./lines.py", lines}},
       {"measure -> __len__@./lines.py:5"},
       {"__len__ -> __len__@./lines.py:18", "__len__ -> __len__@./lines.py:5", "size -> __len__@./lines.py:18",
        "size -> __len__@./lines.py:5", "__contains__ -> __contains__@./lines.py:21", "label -> __str__@./lines.py:8"}},
  });
}

// What a variable holds where the code gives it a class away from its
// first binding or among others: a function that declares it `global`, a
// method over the class body's value of the name, one name of several
// given at once.
TEST(CallEvidence, PythonVariablesGivenTheirClassApart) {
  run_cases({
      {"`isp, prompt = IPythonInputSplitter(), 'In> '`: each name what its part gives",
       {{"./splitter.py", "class IPythonInputSplitter:\n    def push(self, line):\n        pass\n"},
        {"./stack.py", "class Stack:\n    def push(self, item):\n        pass\n"},
        {"./test_split.py", "from splitter import IPythonInputSplitter\nfrom stack import Stack\n\n\ndef run():\n"
                            "    isp, prompt = IPythonInputSplitter(), 'In> '\n    isp.push(prompt)\n"},
        {"./main_split.py", "from stack import Stack\n\nif __name__ == '__main__':\n"
                            "    from splitter import IPythonInputSplitter\n    isp, prompt = IPythonInputSplitter(), 'In> '\n"
                            "    while isp.push(prompt):\n        pass\n"}},
       {"run -> push@./splitter.py:2", "./main_split.py -> push@./splitter.py:2"},
       {"run -> push@./stack.py:2"}},
      {"`global inspector` and `inspector = oinspect.Inspector()` in one function (of a module imported from "
       "the package above): what the file's other functions call through the variable, beside a local made so",
       {{"./core/__init__.py", ""}, {"./core/tests/__init__.py", ""},
        {"./core/oinspect.py", "class Inspector:\n    def info(self, obj):\n        pass\n"},
        {"./core/tests/test_oi.py", "from .. import oinspect\ninspector = None\n\n\ndef setup_module():\n    global inspector\n"
                         "    inspector = oinspect.Inspector()\n\n\ndef test_info():\n    inspector.info(1)\n"
                         "\n\ndef test_two():\n    i = oinspect.Inspector()\n    i.info(2)\n"}},
       {"test_info -> info@./core/oinspect.py:2", "test_two -> info@./core/oinspect.py:2"},
       {}},
      {"a global given an object of a class the function imports itself is no object the module names",
       {{"./aio/__init__.py", ""},
        {"./aio/unix.py", "class Policy:\n    def set_loop(self, loop):\n        pass\n"},
        {"./aio/events.py", "class AbstractPolicy:\n    def set_loop(self, loop):\n        raise NotImplementedError\n\n\n"
                            "_policy = None\n\n\ndef _init_policy():\n    global _policy\n"
                            "    from .unix import Policy\n    _policy = Policy()\n\n\ndef get_policy():\n"
                            "    return _policy\n\n\ndef set_loop(loop):\n    get_policy().set_loop(loop)\n"}},
       {},
       {"set_loop -> set_loop@./aio/unix.py:2"}},
      {"a method's `self.history_manager = HistoryManager()` over the class body's trait, "
       "`history_manager = Instance(...)` of a library outside the project",
       {{"./history.py", "class HistoryManager:\n    def reset(self):\n        pass\n"},
        {"./shell.py", "from traitlets import Instance\nfrom history import HistoryManager\n\n\nclass Shell:\n"
                       "    history_manager = Instance('history.HistoryAccessorBase', allow_none=True)\n\n"
                       "    def init_history(self):\n        self.history_manager = HistoryManager(shell=self)\n\n"
                       "    def reset(self):\n        self.history_manager.reset()\n"}},
       {"reset -> reset@./history.py:2"},
       {"reset -> reset@./shell.py:11"}},
  });
}

// A name given to a function, method or class the file defines above it
// (`decodestring = decode`, `shutdown = close` in a class body) is that
// definition to every call of the name, in the file and from importers.
TEST(CallEvidence, PythonSecondNamesOfFunctionsAndMethods) {
  const File mod{"./pkg/mod.py",
                 "def decode(s):\n    return s\n\ndecodestring = decode\nlegacy = (decode or None)\n\n\n"
                 "class Client:\n    def close(self):\n        pass\n\n\n"
                 "class Server:\n    def close(self):\n        pass\n\n    shutdown = close\n"
                 "    _handler_class = Client\n\n    def stop(self):\n        self.shutdown()\n\n"
                 "    def serve(self):\n        return self._handler_class()\n\n\n"
                 "def use():\n    return decodestring('x') + legacy('y')\n"};
  run_cases({
      {"a module's and a class body's second names reach what they name, in the file and from importers",
       {{"./pkg/__init__.py", ""}, mod,
        {"./pkg/other.py", "from pkg.mod import decodestring\nfrom pkg import mod\n\n\ndef run():\n"
                           "    decodestring('a')\n    mod.decodestring('b')\n\n\n"
                           "def end(s: mod.Server):\n    s.shutdown()\n"}},
       {"use -> decode@./pkg/mod.py:1", "run -> decode@./pkg/mod.py:1", "stop -> close@./pkg/mod.py:14",
        "end -> close@./pkg/mod.py:14", "serve -> Client@./pkg/mod.py:8"},
       {"stop -> close@./pkg/mod.py:9", "end -> close@./pkg/mod.py:9", "use -> decodestring@./pkg/mod.py:4",
        "run -> decodestring@./pkg/mod.py:4", "stop -> shutdown@./pkg/mod.py:17"}},
      {"a name an import binds first, or whose `or` starts with what the file does not define, stays the "
       "import's: the C module's function runs, not the Python fallback",
       {{"./json/__init__.py", ""},
        {"./json/decoder.py", "try:\n    from _json import scanstring as c_scanstring\nexcept ImportError:\n"
                              "    c_scanstring = None\n\n\ndef py_scanstring(s):\n    return s\n\n\n"
                              "scanstring = c_scanstring or py_scanstring\n\n\ndef parse(s):\n"
                              "    return scanstring(s)\n"},
        {"./json/encoder.py", "try:\n    from _json import encode as encode\nexcept ImportError:\n"
                              "    encode = None\n\n\ndef py_encode(o):\n    return o\n\n\n"
                              "if encode is None:\n    encode = py_encode\n\n\ndef dump(o):\n    return encode(o)\n"}},
       {},
       {"parse -> py_scanstring@./json/decoder.py:7", "dump -> py_encode@./json/encoder.py:7"}},
      {"a def of the name further down, or a method that assigns the attribute, keeps the name theirs",
       {{"./tmp.py", "import os\n\n\ndef NamedTemporaryFile():\n    pass\n\n\nif os.name != 'posix':\n"
                     "    TemporaryFile = NamedTemporaryFile\nelse:\n    def TemporaryFile():\n        pass\n\n\n"
                     "def use():\n    return TemporaryFile()\n"},
        {"./pp.py", "class Element:\n    def _parse_plain(self):\n        pass\n\n    _parse = _parse_plain\n\n"
                    "    def set_break(self):\n        self._parse = print\n\n    def parse(self):\n"
                    "        return self._parse()\n"}},
       {"use -> TemporaryFile@./tmp.py:11"},
       {"use -> NamedTemporaryFile@./tmp.py:4", "parse -> _parse_plain@./pp.py:2"}},
      {"a class body's name for another class's method, or for a def of another scope, is no second name",
       {{"./odd.py", "class A:\n    def close(self):\n        pass\n\n\nclass B:\n    finish = A.close\n"
                     "    def run(self):\n        self.finish()\n\n\ndef helper():\n    pass\n\n\n"
                     "class C:\n    def helper(self):\n        pass\n\n    call = helper\n\n    def go(self):\n"
                     "        self.call()\n"}},
       {"go -> helper@./odd.py:17"},
       {"run -> close@./odd.py:2", "go -> helper@./odd.py:12"}},
  });
}

// A Python object typed only by an annotation: the calls on it run the
// annotated class's method (or its nearest base's), wherever that class
// lies, never a same-named method of another class; what no annotation the
// file can read types stays unlinked where several methods of the name
// are in sight.
TEST(CallEvidence, PythonObjectsTypedByAnnotations) {
  // Two classes of other files with methods of one name each, so that a
  // name match alone declines and only the annotation can decide.
  const std::vector<File> lib = {
      {"./lib/__init__.py", ""},
      {"./lib/core.py", "class Base:\n    def close(self):\n        pass\n\n\nclass Context(Base):\n"
                        "    def invoke(self):\n        pass\n\n    def run(self):\n        pass\n"},
      {"./lib/other.py", "class Other:\n    def invoke(self):\n        pass\n\n    def run(self):\n        pass\n\n"
                         "    def close(self):\n        pass\n\n    def cancel(self):\n        pass\n\n    def connect(self):\n        pass\n"},
      {"./lib/sock.py", "class SocketType:\n    def connect(self):\n        pass\n\n\ndef wrap(raw):\n"
                        "    return SocketType(raw)\n\n\ndef socket():\n    return wrap(1)\n\n\ndef later():\n"
                        "    return made_below()\n\n\ndef made_below():\n    return SocketType(2)\n"},
      {"./lib/make.py", "from lib.core import Context\n\n\ndef make() -> Context:\n    return build()\n\n\n"
                        "def maybe() -> 'Context | None':\n    return None\n\n\n"
                        "def managed() -> 'AbstractAsyncContextManager[Context]':\n    return build()\n\n\n"
                        "@contextmanager\ndef opened() -> Iterator[Context]:\n    yield build()\n\n\n"
                        "@asynccontextmanager\nasync def serving():\n    yield from other()\n    yield Context()\n"},
      {"./lib/scope.py", "class Scope:\n    def __enter__(self):\n        return self\n\n    def cancel(self):\n"
                         "        pass\n\n\nclass Inner(Scope):\n    def cancel(self):\n        pass\n"},
      {"./lib/event.py", "from lib.core import Context\n\n\nclass Event:\n    @property\n"
                         "    def ctx(self) -> 'Context':\n        return self._ctx\n"},
      {"./lib/chain.py", "from lib.core import Context\n\n\nclass Inner:\n    def __init__(self):\n"
                         "        self.ctx = Context()\n\n\nclass Outer:\n    def __init__(self):\n"
                         "        self.inner = Inner()\n"},
      {"./lib/current.py", "from lib.chain import Outer\n\n\ndef get_outer() -> Outer:\n    return Outer()\n"},
      {"./lib/holder.py", "from lib.core import Context\n\n\nclass Holder:\n    def __init__(self):\n"
                          "        self._ctx = Context()\n\n    @property\n    def ctx(self):\n        return self._ctx\n"},
      {"./lib/client.py", "import typing\n\nT = typing.TypeVar(\"T\", bound=\"Client\")\nU = typing.TypeVar(\"U\")\n\n\n"
                          "class Client:\n    def __enter__(self: T) -> T:\n        ...\n\n"
                          "    def again(self: 'T') -> 'T':\n        ...\n\n    def fork(self: T, into: U) -> U:\n"
                          "        ...\n\n    def stream(self):\n        pass\n\n\nclass Pool:\n"
                          "    def stream(self):\n        pass\n"},
      {"./lib/policy.py", "from lib.core import Context\n\n\ndefault_context = Context()\n\n\n"
                          "def made():\n    \"\"\"\n    :rtype: lib.core.Context\n    \"\"\"\n    return build()\n"},
  };
  auto with = [&](File user) {
    std::vector<File> files = lib;
    files.push_back(std::move(user));
    return files;
  };
  const std::string invoke = "invoke@./lib/core.py:7", run = "run@./lib/core.py:10", close = "close@./lib/core.py:2";
  const std::string other_invoke = "invoke@./lib/other.py:2", other_run = "run@./lib/other.py:5",
                    other_close = "close@./lib/other.py:8";
  struct Form {
    const char* what;
    const char* source;
    std::vector<std::string> present, absent;
  };
  const std::vector<Form> forms = {
      {"a parameter's annotation", "from lib.core import Context\n\ndef f(ctx: Context):\n    ctx.invoke()\n",
       {"f -> " + invoke}, {"f -> " + other_invoke}},
      {"a parameter's annotation through its module",
       "import lib.core as core\n\ndef f(ctx: core.Context = None):\n    ctx.invoke()\n", {"f -> " + invoke},
       {"f -> " + other_invoke}},
      {"Optional, `| None` and a string annotation",
       "from typing import Optional\nfrom lib.core import Context\n\ndef f(a: Optional[Context], b: Context | None, "
       "c: 'Context'):\n    a.invoke()\n    b.run()\n    c.close()\n",
       {"f -> " + invoke, "f -> " + run, "f -> " + close}, {"f -> " + other_invoke, "f -> " + other_run, "f -> " + other_close}},
      {"a field set from a parameter the def rebinds to what names no class keeps the parameter's annotation",
       "from lib.core import Context\nfrom lib.defaults import make_default\nfrom lib.other import Other\n\n\n"
       "class App:\n"
       "    def __init__(self, ctx: Context | None = None):\n        if ctx is None:\n"
       "            ctx = make_default()\n        self.ctx = ctx\n\n    def go(self):\n        self.ctx.invoke()\n",
       {"go -> " + invoke}, {"go -> " + other_invoke}},
      {"fields of what a function returns, called at once: another file's function and the file's own",
       "from lib.chain import Outer\nfrom lib.current import get_outer\nfrom lib.other import Other\n\n\n"
       "def mine() -> Outer:\n    return Outer()\n\n\ndef f():\n    get_outer().inner.ctx.invoke()\n"
       "    mine().inner.ctx.run()\n",
       {"f -> " + invoke, "f -> " + run}, {"f -> " + other_invoke, "f -> " + other_run}},
      {"fields of what a function returns, held in a local: another file's function and the file's own",
       "from lib.chain import Outer\nfrom lib.current import get_outer\nfrom lib.other import Other\n\n\n"
       "def mine() -> Outer:\n"
       "    return Outer()\n\n\ndef f():\n    o = get_outer()\n    o.inner.ctx.invoke()\n    m = mine()\n"
       "    m.inner.ctx.run()\n",
       {"f -> " + invoke, "f -> " + run}, {"f -> " + other_invoke, "f -> " + other_run}},
      {"what `cast` says, the class or its string",
       "import typing as t\nfrom typing import cast\nfrom lib.core import Context\n\ndef f(a, b):\n"
       "    a = cast(Context, a)\n    a.invoke()\n    b = t.cast('Context', b)\n    b.run()\n",
       {"f -> " + invoke, "f -> " + run}, {"f -> " + other_invoke, "f -> " + other_run}},
      {"a base's method, the nearest that defines it", "from lib.core import Context\n\ndef f(ctx: Context):\n    ctx.close()\n",
       {"f -> " + close}, {"f -> " + other_close}},
      {"a local's annotation with a value and without one",
       "from lib.core import Context\n\ndef f(load):\n    a: Context = load()\n    a.invoke()\n\ndef g(load):\n"
       "    b: Context\n    b = load()\n    b.run()\n",
       {"f -> " + invoke, "g -> " + run}, {"f -> " + other_invoke, "g -> " + other_run}},
      {"a field annotated where it is set, read in another method",
       "from lib.core import Context\n\nclass User:\n    def __init__(self, load):\n        self.ctx: Context = load()\n\n"
       "    def go(self):\n        self.ctx.invoke()\n",
       {"go -> " + invoke}, {"go -> " + other_invoke}},
      {"a field annotated in the class body (a dataclass's)",
       "from dataclasses import dataclass\nfrom lib.core import Context\n\n@dataclass\nclass User:\n    ctx: Context\n"
       "    spare: 'Optional[Context]' = None\n\n    def go(self):\n        self.ctx.invoke()\n        self.spare.run()\n",
       {"go -> " + invoke, "go -> " + run}, {"go -> " + other_invoke, "go -> " + other_run}},
      {"what a function's return annotation says, called at once or through a local",
       "from lib.make import make, maybe\n\ndef f():\n    make().invoke()\n\ndef g():\n    m = maybe()\n    m.run()\n",
       {"f -> " + invoke, "g -> " + run}, {"f -> " + other_invoke, "g -> " + other_run}},
      {"what a function's return annotation says, called at once, where the file sees both classes",
       "from lib.other import Other\nfrom lib.make import make\n\ndef f():\n    make().invoke()\n",
       {"f -> " + invoke}, {"f -> " + other_invoke}},
      {"a property's return annotation types what reading it gives, for another file's class, the file's own, and "
       "a module's second name of an imported class",
       "from lib.other import Other\nfrom lib.core import Context\nfrom lib.event import Event\n\nE = Event\n\n"
       "def f(e: Event):\n    e.ctx.invoke()\n\ndef g(e: E):\n    e.ctx.run()\n\nclass Holder:\n    @property\n"
       "    def ctx(self) -> Context:\n        pass\n\n    def go(self):\n        self.ctx.close()\n",
       {"f -> " + invoke, "g -> " + run, "go -> " + close},
       {"f -> " + other_invoke, "g -> " + other_run, "go -> " + other_close}},
      {"a field of a field, each the class its holder's node says, from an object of another file's class or "
       "of the file's own",
       "from lib.other import Other\nfrom lib.chain import Outer\n\ndef f(o: Outer):\n    o.inner.ctx.invoke()\n\n"
       "class Mine:\n    def __init__(self):\n        self.outer = Outer()\n\ndef g(m: Mine):\n"
       "    m.outer.inner.ctx.run()\n",
       {"f -> " + invoke, "g -> " + run}, {"f -> " + other_invoke, "g -> " + other_run}},
      {"what an `or` gives: the class its left side's annotation names, else its right side's construction; a "
       "left side that names no class says nothing",
       "from lib.core import Context\nfrom lib.other import Other\n\nclass App:\n"
       "    def __init__(self, ctx: Context | None = None, other=None, make=None):\n        self.ctx = ctx or Other()\n"
       "        self.made = other or Context()\n        self.guess = make() or Other()\n\n    def go(self):\n"
       "        self.ctx.invoke()\n        self.made.run()\n        self.guess.close()\n",
       {"go -> " + invoke, "go -> " + run}, {"go -> " + other_invoke, "go -> " + other_run, "go -> " + other_close}},
      {"an attribute a class body makes (`template = HTML(...)`), read through the object",
       "from lib.other import Other\nfrom lib.core import Context\n\nclass User:\n    ctx = Context()\n\n"
       "    def go(self):\n        self.ctx.invoke()\n",
       {"go -> " + invoke}, {"go -> " + other_invoke}},
      {"what a class's manager enters: its `__enter__`'s `return self`, of the class the `with` made",
       "from lib.scope import Scope, Inner\n\ndef f():\n    with Scope() as s:\n        s.cancel()\n\n"
       "def g():\n    with Inner() as i, open('x') as o:\n        i.cancel()\n",
       {"f -> cancel@./lib/scope.py:5", "g -> cancel@./lib/scope.py:10"},
       {"f -> cancel@./lib/other.py:11", "g -> cancel@./lib/scope.py:5", "g -> cancel@./lib/other.py:11"}},
      {"what a function's manager enters, by its annotation (`ContextManager[Foo]`, a `@contextmanager`'s "
       "`Iterator[Foo]`) or by what an unannotated one yields; `async with` too",
       "import lib.make as mk\nfrom lib.make import managed, opened\n\nasync def f():\n    async with managed() as m:\n"
       "        m.invoke()\n\ndef g():\n    with opened() as o:\n        o.run()\n\ndef h():\n"
       "    with mk.opened() as o:\n        o.close()\n\nasync def k():\n    async with mk.serving() as s:\n        s.invoke()\n",
       {"f -> " + invoke, "g -> " + run, "h -> " + close, "k -> " + invoke},
       {"f -> " + other_invoke, "g -> " + other_run, "h -> " + other_close, "k -> " + other_invoke}},
      {"what a function returns that returns what the file's function above it returns; one below says nothing",
       "from lib import sock\n\ndef f():\n    s = sock.socket()\n    s.connect()\n\ndef g():\n"
       "    sock.later().connect()\n",
       {"f -> connect@./lib/sock.py:2"}, {"f -> connect@./lib/other.py:14", "g -> connect@./lib/sock.py:2"}},
      {"the file's function that returns a plain manager class: what that class's `__enter__` gives; a "
       "manager's annotation or `@contextmanager` gives what it names",
       "from lib.scope import Scope\nfrom lib.core import Context\n\nclass Opener:\n    def __enter__(self) -> Context:\n"
       "        pass\n\n    def cancel(self):\n        pass\n\ndef opener() -> Opener:\n    return Opener()\n\n"
       "def made():\n    return Opener()\n\ndef managed() -> 'ContextManager[Opener]':\n    pass\n\n"
       "def f():\n    with opener() as a:\n        a.invoke()\n    with made() as b:\n        b.run()\n"
       "    with managed() as c:\n        c.cancel()\n",
       {"f -> " + invoke, "f -> " + run, "f -> cancel@./app.py:8"},
       {"f -> " + other_invoke, "f -> " + other_run, "f -> cancel@./lib/other.py:11", "f -> cancel@./lib/scope.py:5"}},
      {"a method whose first parameter and result are one type variable (`self: T` then `-> T`) gives the object "
       "it was called on; a result of another type variable says nothing",
       "from lib.client import Client\n\ndef f():\n    with Client() as c:\n        c.stream()\n\n"
       "def g(c: Client):\n    c.again().stream()\n\ndef h(c: Client):\n    c.fork(1).stream()\n",
       {"f -> stream@./lib/client.py:17", "g -> stream@./lib/client.py:17"},
       {"f -> stream@./lib/client.py:22", "g -> stream@./lib/client.py:22", "h -> stream@./lib/client.py:17",
        "h -> stream@./lib/client.py:22"}},
      {"a field set from the class's own method (`self._transport = self._init_transport()`), defined below the "
       "assignment: what that method's annotation or `return self` says",
       "from lib.core import Context\nfrom lib.other import Other\n\n\nclass Client:\n    def __init__(self):\n"
       "        self._ctx = self._make()\n        self._me = self._again()\n\n    def _make(self) -> Context:\n"
       "        return build()\n\n    def _again(self):\n        return self\n\n    def run(self):\n        pass\n\n"
       "    def go(self):\n        self._ctx.invoke()\n        self._me.run()\n",
       {"go -> " + invoke, "go -> run@./app.py:16"}, {"go -> " + other_invoke, "go -> " + other_run, "go -> " + run}},
      {"a manager of the file's own class whose `__enter__` says `-> Self`",
       "from typing import Self\n\nclass Timer:\n    def __enter__(self) -> Self:\n        pass\n\n"
       "    def cancel(self):\n        pass\n\ndef t():\n    with Timer() as x:\n        x.cancel()\n",
       {"t -> cancel@./app.py:7"}, {"t -> cancel@./lib/other.py:11", "t -> cancel@./lib/scope.py:5"}},
      {"what a docstring's fields declare of a parameter without an annotation (`:type`, `:param Type name:`, "
       "`@type`, a full dotted name too) and of what a def returns (`:rtype:`); a type that names no class says "
       "nothing",
       "from lib.core import Context\nfrom lib.other import Other\nfrom lib.policy import made\n\n\n"
       "def f(a, b, c, d=None, e=None):\n    \"\"\"Run them.\n\n    :type a: lib.core.Context\n"
       "    :param Context b: the second\n    @type c: Context\n    :type d: Context\n"
       "    :type e: list of callbacks\n    \"\"\"\n    a.invoke()\n    b.run()\n    c.close()\n"
       "    d.invoke()\n    e.cancel()\n\n\ndef g():\n    made().run()\n",
       {"f -> " + invoke, "f -> " + run, "f -> " + close, "g -> " + run},
       {"f -> " + other_invoke, "f -> " + other_run, "f -> " + other_close, "g -> " + other_run}},
      {"a property that returns its object's field gives what the field holds, through a class a docstring "
       "names by its module's dotted path",
       "from lib.other import Other\n\n\ndef f(h):\n    \"\"\"\n    :type h: lib.holder.Holder\n    \"\"\"\n"
       "    h.ctx.invoke()\n",
       {"f -> " + invoke}, {"f -> " + other_invoke}},
      {"what a parameter's default makes or names: another module's object, the file's own, or a call's result",
       "from lib.core import Context\nfrom lib.other import Other\nfrom lib.policy import default_context\n\n"
       "mine = Context()\n\n\ndef make():\n    return Context()\n\n\nclass App:\n"
       "    def __init__(self, ctx=default_context):\n        self.ctx = ctx\n\n    def go(self):\n"
       "        self.ctx.invoke()\n\n\ndef f(a=mine, b=make(), c=Context):\n    a.run()\n    b.close()\n",
       {"go -> " + invoke, "f -> " + run, "f -> " + close},
       {"go -> " + other_invoke, "f -> " + other_run, "f -> " + other_close}},
      {"a union whose one member can be an object of a class is that class; one of two classes says nothing",
       "from typing import Union\nfrom lib.core import Context\nfrom lib.other import Other\n\n\n"
       "def f(a: Context | str | None, b: 'Union[bytes, Context, None]', c: Context | Other):\n"
       "    a.invoke()\n    b.run()\n    c.close()\n",
       {"f -> " + invoke, "f -> " + run},
       {"f -> " + other_invoke, "f -> " + other_run, "f -> " + close, "f -> " + other_close}},
      {"a field a base of another file sets, read through `self` in an heir; a field the class sets itself "
       "from what says nothing keeps the name match's answer",
       "import io\nfrom lib.chain import Inner\nfrom lib.other import Other\n\n\nclass Heir(Inner):\n"
       "    def go(self):\n        self.ctx.invoke()\n\n\nclass Raw:\n    def recv_into(self, buf):\n"
       "        pass\n\n\nclass Reader(io.RawIOBase):\n    def __init__(self, sock):\n        self.sock = sock\n\n"
       "    def readinto(self, buf):\n        return self.sock.recv_into(buf)\n",
       {"go -> " + invoke, "readinto -> recv_into@./app.py:12"}, {"go -> " + other_invoke}},
      {"an annotation the file cannot see, or that names no class, says nothing: no edge among several",
       "from typing import Any\n\ndef f(a: Unknown, b: Any, c: list[int]):\n    a.invoke()\n    b.run()\n    c.close()\n",
       {}, {"f -> " + invoke, "f -> " + other_invoke, "f -> " + run, "f -> " + other_run, "f -> " + close, "f -> " + other_close}},
  };
  std::vector<Case> cases;
  for (const Form& form : forms)
    cases.push_back({form.what, with({"./app.py", form.source}), form.present, form.absent});
  run_cases(cases);
}

TEST(CallEvidence, PythonLoopsGiveTheElementsOfWhatTheyIterate) {
  // Another file's class with every method name the loops call, imported
  // by each user, so that a name match alone declines and only what the
  // loop's element is can decide.
  const File other = {"./lib/other.py", "class Other:\n    def process(self):\n        pass\n\n    def as_const(self):\n"
                                        "        pass\n\n    def build(self):\n        pass\n\n    def cancel(self):\n"
                                        "        pass\n"};
  const std::string prelude = "from lib.other import Other\nimport typing as t\nfrom typing import Iterator\n\n";
  struct Form {
    const char* what;
    std::string source;
    std::vector<std::string> present, absent;
  };
  // (Line numbers below count the three lines of the prelude and its blank.)
  const std::vector<Form> forms = {
      {"the values of a mapping the class's method or property declares (`self.get_hooks().values()`, a "
       "local given it, a list copied from them) beside a method of the caller's class of the name called",
       prelude + "class Hook:\n    def clean(self):\n        pass\n\n\nclass Builder:\n"
                 "    def get_hooks(self) -> dict[str, Hook]:\n        return {}\n\n    @property\n"
                 "    def hooks(self) -> t.Dict[str, 'Hook']:\n        return {}\n\n    def build(self):\n"
                 "        configured = self.get_hooks()\n        hooks = list(configured.values())\n"
                 "        for hook in hooks:\n            hook.clean()\n\n    def cancel(self):\n"
                 "        for hook in self.hooks.values():\n            hook.clean()\n\n    def process(self):\n"
                 "        for hook in self.get_hooks().values():\n            hook.clean()\n\n"
                 "    def clean(self):\n        pass\n",
       {"build -> clean@./app.py:6", "cancel -> clean@./app.py:6", "process -> clean@./app.py:6"},
       {"build -> clean@./app.py:32", "cancel -> clean@./app.py:32", "process -> clean@./app.py:32"}},
      {"a method's annotated list, called in the loop",
       prelude + "class Param:\n    def process(self):\n        pass\n\n\nclass Command:\n"
                 "    def parse(self):\n        for each in self.get_params():\n            each.process()\n\n"
                 "    def get_params(self) -> t.List['Param']:\n        return []\n\n    def process(self):\n        pass\n",
       {"parse -> process@./app.py:6"}, {"parse -> process@./app.py:18", "parse -> process@./lib/other.py:2"}},
      {"a field the class body annotates, in a comprehension; a function's `Iterator[...]`",
       prelude + "class Items:\n    items: t.List[\"Pair\"]\n\n    def as_const(self):\n"
                 "        return dict(one.as_const() for one in self.items)\n\n\n"
                 "def pairs() -> Iterator['Pair']:\n    yield Pair()\n\n\ndef f():\n    for two in pairs():\n"
                 "        two.as_const()\n\n\nclass Pair:\n    def as_const(self):\n        pass\n",
       {"as_const -> as_const@./app.py:22", "f -> as_const@./app.py:22"},
       {"as_const -> as_const@./app.py:8", "f -> as_const@./app.py:8", "f -> as_const@./lib/other.py:5"}},
      {"a mapping of lists read by key, by `get` and through a parameter's annotation",
       prelude + "class Map:\n    def __init__(self):\n        self._rules: dict[str, list[Rule]] = {}\n\n"
                 "    def build(self):\n        pass\n\n    def find(self, key):\n        for entry in self._rules[key]:\n"
                 "            entry.build()\n\n    def first(self, key):\n        for entry in self._rules.get(key, ()):\n"
                 "            entry.build()\n\n\ndef by_key(rules: 't.Mapping[str, t.Sequence[Rule]]'):\n"
                 "    for entry in rules['x']:\n        entry.build()\n\n\nclass Rule:\n    def build(self):\n        pass\n",
       {"find -> build@./app.py:27", "first -> build@./app.py:27", "by_key -> build@./app.py:27"},
       {"find -> build@./app.py:9", "first -> build@./app.py:9", "by_key -> build@./app.py:9",
        "find -> build@./lib/other.py:8"}},
      {"a mapping reached through a field that holds an object of the file's class",
       prelude + "class Map:\n    def __init__(self):\n        self._rules: dict[str, list[Rule]] = {}\n\n"
                 "    def build(self):\n        pass\n\n\nclass Adapter:\n    def __init__(self, map: Map):\n"
                 "        self.map = map\n\n    def build(self, key):\n        for entry in self.map._rules[key]:\n"
                 "            entry.build()\n\n\nclass Rule:\n    def build(self):\n        pass\n",
       {"build -> build@./app.py:23"}, {"build -> build@./app.py:9", "build -> build@./lib/other.py:8"}},
      {"a class's `__iter__`, made in the loop, returned by a function, or copied by `sorted`",
       prelude + "class Row:\n    def cancel(self):\n        pass\n\n\nclass Table:\n"
                 "    def __iter__(self) -> Iterator[Row]:\n        return iter([])\n\n    def cancel(self):\n        pass\n\n\n"
                 "def make() -> Table:\n    return Table()\n\n\ndef f():\n    for each in Table():\n        each.cancel()\n\n\n"
                 "def g():\n    for each in make():\n        each.cancel()\n\n\ndef h(rows: 'list[Row]'):\n    for each in sorted(rows):\n"
                 "        each.cancel()\n",
       {"f -> cancel@./app.py:6", "g -> cancel@./app.py:6", "h -> cancel@./app.py:6"},
       {"f -> cancel@./app.py:14", "g -> cancel@./app.py:14", "h -> cancel@./app.py:14"}},
      {"names a loop unpacks: `enumerate`'s and `zip`'s items, a mapping's `items()` values",
       prelude + "class Arg:\n    def process(self):\n        pass\n\n\nclass Parser:\n    def __init__(self):\n"
                 "        self._args: list[Arg] = []\n        self._named: dict[str, Arg] = {}\n\n"
                 "    def process(self):\n        pass\n\n    def run(self):\n"
                 "        for idx, each in enumerate(self._args):\n            each.process()\n\n"
                 "    def pairs(self, others: 'list[Arg]'):\n        for one, two in zip(self._args, others):\n"
                 "            two.process()\n\n    def named(self):\n        for key, each in self._named.items():\n"
                 "            each.process()\n",
       {"run -> process@./app.py:6", "pairs -> process@./app.py:6", "named -> process@./app.py:6"},
       {"run -> process@./app.py:15", "pairs -> process@./app.py:15", "named -> process@./app.py:15",
        "run -> process@./lib/other.py:2"}},
      {"`for x in self` in a container's methods: what its class's `__iter__` gives",
       prelude + "class Kind:\n    def cancel(self):\n        pass\n\n\nclass Field(Kind):\n    def cancel(self):\n"
                 "        pass\n\n\nclass Struct(Kind):\n    def __iter__(self) -> t.Iterator[Field]:\n        return iter([])\n\n"
                 "    def cancel(self):\n        return [x.cancel() for x in self]\n\n"
                 "    def each(self):\n        for y in self:\n            y.cancel()\n",
       {"cancel -> cancel@./app.py:11", "each -> cancel@./app.py:11"},
       {"cancel -> cancel@./app.py:6", "each -> cancel@./app.py:6", "cancel -> cancel@./app.py:19",
        "each -> cancel@./app.py:19", "each -> cancel@./lib/other.py:11"}},
      {"a loop over what says nothing of its elements is no object of the iterable's class: no edge",
       prelude + "class Bag:\n    def cancel(self):\n        pass\n\n\ndef make() -> Bag:\n    return Bag()\n\n\n"
                 "def f(bag: Bag, names: dict[str, Bag]):\n    for x in Bag():\n        x.cancel()\n    for y in make():\n"
                 "        y.cancel()\n    for z in bag:\n        z.cancel()\n    for k in names:\n        k.cancel()\n",
       {}, {"f -> cancel@./app.py:6", "f -> cancel@./lib/other.py:11"}},
      {"a collection's own methods are the language's",
       prelude + "class Row:\n    def append(self, x):\n        pass\n\n\nclass Table:\n    rows: list[Row]\n\n"
                 "    def add(self, r):\n        self.rows.append(r)\n",
       {}, {"add -> append@./app.py:6"}},
  };
  std::vector<Case> cases;
  for (const Form& form : forms) cases.push_back({form.what, {other, {"./app.py", form.source}}, form.present, form.absent});
  run_cases(cases);
}

// Receivers whose class the code says in passing: an object's `__dict__`
// (the interpreter's dict), a loop over `self.routes or []` of a property,
// the fallback literal giving no elements of its own, and a field given
// `[] if routes is None else list(routes)`.
TEST(CallEvidence, PythonAttributeDictsAndLoopsWithAnEmptyFallback) {
  const std::string mapping =
      "class Headers:\n    def __getitem__(self, key):\n        return 1\n\n    def update(self, d):\n"
      "        pass\n\n\nclass Context:\n    def __getitem__(self, key):\n        return self.__dict__.__getitem__(key)\n\n"
      "    def merge(self, d):\n        self.__dict__.update(d)\n\n    def other(self, o):\n"
      "        return o.__dict__.__getitem__('x')\n";
  const std::string routes =
      "import typing\n\n\nclass BaseRoute:\n    def url_path_for(self, name):\n        raise NotImplementedError()\n\n\n"
      "class Route(BaseRoute):\n    def url_path_for(self, name):\n        return name\n\n\n"
      "class Mount(BaseRoute):\n    def __init__(self, routes):\n        self._base_routes = routes\n\n"
      "    @property\n    def routes(self) -> typing.List[BaseRoute]:\n        return self._base_routes\n\n"
      "    def url_path_for(self, name):\n        for route in self.routes or []:\n"
      "            return route.url_path_for(name)\n\n    def first(self, name):\n"
      "        for route in (self.routes or ()):\n            return route.url_path_for(name)\n\n\n"
      "class Router:\n    def __init__(self, routes: typing.Optional[typing.Sequence[BaseRoute]] = None):\n"
      "        self.routes = [] if routes is None else list(routes)\n\n    def lookup(self, name):\n"
      "        for route in self.routes:\n            return route.url_path_for(name)\n";
  run_cases({
      {"an object's `__dict__` is a dict: its methods are the interpreter's",
       {{"./structures.py", mapping}},
       {},
       {"__getitem__ -> __getitem__@./structures.py:2", "merge -> update@./structures.py:5",
        "other -> __getitem__@./structures.py:2", "__getitem__ -> __getitem__@./structures.py:10"}},
      {"`for route in self.routes or []`: the elements of what the property says it returns",
       {{"./routing.py", routes}},
       {"url_path_for -> url_path_for@./routing.py:5", "first -> url_path_for@./routing.py:5"},
       {"url_path_for -> url_path_for@./routing.py:10", "first -> url_path_for@./routing.py:10",
        "url_path_for -> url_path_for@./routing.py:23", "first -> url_path_for@./routing.py:23"}},
      {"`self.routes = [] if routes is None else list(routes)`: the elements of the annotated parameter",
       {{"./routing.py", routes}},
       {"lookup -> url_path_for@./routing.py:5"},
       {"lookup -> url_path_for@./routing.py:10", "lookup -> url_path_for@./routing.py:23"}},
  });
}

// What `self` is where a class's own names reach it: a class nested in
// the class (`self.blueprint = self.Blueprint(...)`), a lambda of the class
// body handed the class's objects (`TRANSFORMS = {int: lambda self, e:
// self.sql(e)}`), and a method named like a class the file defines later.
TEST(CallEvidence, PythonSelfInNestedClassesLambdasAndMethodsNamedLikeClasses) {
  const File boot = {"./boot.py", "class Blueprint:\n    def start(self, parent):\n        pass\n\n"
                                  "    def stop(self, parent, terminate=False):\n        pass\n"};
  const std::string worker =
      "import boot\n\n\nclass Worker:\n    blueprint = None\n\n    class Blueprint(boot.Blueprint):\n"
      "        name = 'worker'\n\n    def __init__(self):\n        self.blueprint = self.Blueprint(steps=None)\n\n"
      "    def start(self):\n        self.blueprint.start(self)\n\n    def stop(self):\n        self._shutdown()\n\n"
      "    def _shutdown(self):\n        if self.blueprint is not None:\n            self.blueprint.stop(self, terminate=True)\n";
  const std::string canvas =
      "class Signature(dict):\n    @classmethod\n    def from_dict(cls, d, app=None):\n        return cls(d)\n\n"
      "    def apply_async(self, args=None):\n        return 1\n\n\n"
      "class chunks(Signature):\n    def apply_async(self, args=None, **opts):\n        return self.group().apply_async(args)\n\n"
      "    def group(self):\n        return group(self, app=None)\n\n\n"
      "class group(Signature):\n    @classmethod\n    def from_dict(cls, d, app=None):\n        return cls(d)\n\n"
      "    def _prepared(self, tasks, from_dict=Signature.from_dict):\n        for task in tasks:\n"
      "            task = from_dict(task, app=None)\n\n    def apply_async(self, args=None):\n        return 2\n";
  run_cases({
      {"an object of a nested class runs that class's methods or its base's, never its holder's",
       {boot, {"./worker.py", worker}},
       {"start -> start@./boot.py:2", "_shutdown -> stop@./boot.py:5"},
       {"_shutdown -> stop@./worker.py:16", "start -> start@./worker.py:13"}},
      // (Another module's class has a `sql` too, so the name alone decides
      // nothing.)
      {"a class body's lambda calls the class's methods through `self`",
       {{"./sq/expressions.py", "class Expression:\n    def sql(self, dialect=None):\n        return ''\n"},
        {"./sq/generator.py",
         "from sq import expressions as exp\n\n\nclass Generator:\n    def sql(self, e, key=None):\n        return ''\n"},
        {"./sq/dialects/bigquery.py",
         "from sq import exp, generator\n\n\nclass BigQuery:\n    class Generator(generator.Generator):\n"
         "        TRANSFORMS = {\n            exp.Add: lambda self, e: f\"DIV({self.sql(e, 'this')})\",\n        }\n"}},
       {"Generator -> sql@./sq/generator.py:5"},
       {"Generator -> sql@./sq/expressions.py:2"}},
      {"a method named like a later class is no function around that class's methods",
       {{"./canvas.py", canvas}},
       {"group -> group@./canvas.py:18"},
       {"_prepared -> from_dict@./canvas.py:20", "apply_async -> apply_async@./canvas.py:6"}},
  });
}

// What a method says it returns: `df = self._resolve()` and then
// `df.expression.copy()`, the field as that class assigns it (here a class
// of another module whose base holds the method), and a type comment of a
// def written before annotations, `# type: (Any) -> Buffer`.
TEST(CallEvidence, PythonWhatAMethodSaysItReturns) {
  const std::string buffers =
      "from typing import Any\n\n\nclass Buffer:\n    def put(self, item):\n        pass\n\n\n"
      "class BufferMap(dict):\n    def put(self, key, item):\n        self._buffer(key).put(item)\n\n"
      "    def _buffer(self, key):\n        # type: (Any) -> Buffer\n        return self[key]\n\n"
      "    def _other(self, key):  # type: (Any) -> Any\n        return self[key]\n\n"
      "    def first(self, key):\n        self._other(key).put(1)\n";
  run_cases({
      {"a type comment's result",
       {{"./buffers.py", buffers}},
       {"put -> put@./buffers.py:5"},
       {"put -> put@./buffers.py:10", "first -> put@./buffers.py:5"}},
      {"a field of what the caller's own method returns",
       {{"./sq/expressions.py", "class Expression:\n    def copy(self):\n        return self\n\n\n"
                                "class Select(Expression):\n    pass\n"},
        {"./sq/frame.py", "from __future__ import annotations\n\nfrom copy import copy\n\nfrom sq import expressions as exp\n\n\n"
                          "class DataFrame:\n    def __init__(self, expression: exp.Select):\n        self.expression = expression\n\n"
                          "    def _resolve(self) -> DataFrame:\n        return self\n\n"
                          "    def leaf(self):\n        df = self._resolve()\n        return df.expression.copy()\n"}},
       {"leaf -> copy@./sq/expressions.py:2"},
       {}},
  });
}

TEST(CallEvidence, JavaScriptAndTypeScript) {
  run_cases({
      {"a global of the language is no project function",
       {{"./lib/a.js", "function main(x) { return Array.isArray(x) + Math.max(x, 1); }\n"},
        {"./other/isarray.js", "function isArray(x) { return x; }\nfunction max(a, b) { return a; }\n"}},
       {},
       {"main -> isArray@./other/isarray.js:1", "main -> max@./other/isarray.js:2"}},
      {"require() and imports bind their module's functions, renamed or on the common-name list",
       {{"./body-parser/lib/read.js", "module.exports = read\nfunction read(req) { return req }\n"},
        {"./body-parser/lib/types/json.js", "var read = require('../read')\nfunction json(req) { return read(req) }\n"},
        {"./parseurl/index.js", "module.exports = parseurl\nfunction parseurl(req) { return req }\n"},
        {"./express/lib/request.js", "var parseUrl = require('parseurl')\nfunction path(req) { return parseUrl(req) }\n"},
        {"./src/map.ts", "export function map(f) { return f }\n"},
        {"./src/mapTo.ts", "import { map } from './map'\nexport function mapTo(v) { return map(() => v) }\n"},
        {"./src/operators/index.ts", "export { map as mapIt } from './transform'\n"},
        {"./src/operators/transform.ts", "export function map(f) { return f }\n"},
        {"./src/app.ts", "import { mapIt } from './operators'\nfunction app() { return mapIt(1) }\n"}},
       {"json -> read@./body-parser/lib/read.js:2", "path -> parseurl@./parseurl/index.js:2",
        "mapTo -> map@./src/map.ts:1", "app -> map@./src/operators/transform.ts:1"},
       {}},
      {"this.m() is the class's method, then its base's, never a sibling class's",
       {{"./src/Subject.ts", "export class Subject {\n  _checkFinalizedStatuses() {}\n}\n"},
        {"./src/AsyncSubject.ts", "import { Subject } from './Subject'\nexport class AsyncSubject extends Subject {\n"
                                  "  _checkFinalizedStatuses() {}\n}\n"},
        {"./src/ReplaySubject.ts", "import { Subject } from './Subject'\nexport class ReplaySubject extends Subject {\n"
                                   "  next() { this._checkFinalizedStatuses() }\n}\n"}},
       {"next -> _checkFinalizedStatuses@./src/Subject.ts:2"},
       {"next -> _checkFinalizedStatuses@./src/AsyncSubject.ts:3"}},
      {"x.m() on another object is not the enclosing method; a parameter called is what it holds",
       {{"./accepts/index.js", "function Accepts(req) {}\nAccepts.prototype.encodings = function encodings(a) {\n"
                               "  return this.negotiator.encodings(a)\n}\n"},
        {"./body-parser/index.js", "function parse(req, res, next) { next(new Error('x')) }\n"},
        {"./router/index.js", "function next() {}\n"}},
       {},
       {"encodings -> encodings@./accepts/index.js:2", "parse -> next@./router/index.js:1"}},
      {"a package's main file of any name holds what it hands on; an object's property function is the module's "
       "function of that name; the module's declared function before a property of the same name",
       {{"./node_modules/safer-buffer/safer.js", "var safer = {}\nvar Safer = safer.Buffer = {}\n"
                                                 "Safer.from = function (v) { return v }\nmodule.exports = safer\n"},
        {"./node_modules/safer-buffer/dangerous.js", "function alloc(n) { return n }\n"},
        {"./other/from.js", "function from(x) { return x }\n"},
        {"./iconv-lite/lib/enc.js", "var Buffer = require('safer-buffer').Buffer\nfunction enc(s) { return Buffer.from(s) }\n"},
        {"./send/index.js", "module.exports = send\nmodule.exports.mime = mime\nvar mime = require('mime')\n"
                            "function send(req) { return new SendStream(req) }\nfunction SendStream(req) {}\n"
                            "SendStream.prototype.send = function send(res) {}\n"},
        {"./mime/mime.js", "function Mime() {}\nMime.prototype.lookup = function (p) { return p }\nmodule.exports = new Mime()\n"},
        {"./express/lib/response.js", "var mime = require('send').mime\nvar send = require('send')\n"
                                      "function sendFile(req, p) { send(req); return mime.lookup(p) }\n"},
        {"./debug/src/debug.js", "exports.enable = enable\nfunction enable(ns) { return ns }\n"},
        {"./debug/src/node.js", "exports = module.exports = require('./debug')\nfunction load() { return exports.enable('x') }\n"},
        {"./other/enable.js", "function enable(ns) { return ns }\n"}},
       {"enc -> from@./node_modules/safer-buffer/safer.js:3", "sendFile -> send@./send/index.js:4",
        "sendFile -> lookup@./mime/mime.js:2", "load -> enable@./debug/src/debug.js:2"},
       {"enc -> from@./other/from.js:1", "sendFile -> send@./send/index.js:6", "load -> enable@./other/enable.js:1"}},
      {"a function of an object literal is no call of the function that holds it",
       {{"./commander/index.js", "function Command() {\n  this._out = {\n    writeOut: (s) => s,\n  };\n}\n"}},
       {},
       {"Command -> writeOut@./commander/index.js:3"}},
      {"a function's second names (a chained assignment, a module's export of a declared function) "
       "end at that function; an export of no function is none; this.f() in f calls f again",
       {{"./express/lib/application.js", "var app = exports = module.exports = {}\n"
                                         "app.set = function set(setting, val) { this.set(setting + ' fn', val) }\n"},
        {"./depd/index.js", "function set(obj, prop) { return obj }\n"},
        {"./express/lib/response.js", "var res = Object.create(null)\nmodule.exports = res\n"
                                      "res.send = function send(body) {\n  this.set('a', body)\n}\n"
                                      "res.set = res.header = function header(field, val) {\n  return this\n}\n"},
        {"./express/lib/express.js", "exports = module.exports = createApplication\nfunction createApplication() { return {} }\n"},
        {"./express/index.js", "module.exports = require('./lib/express')\n"},
        {"./type-is/index.js", "module.exports = typeofrequest\nmodule.exports.hasBody = hasbody\n\n"
                               "function typeis(value) { return value }\nfunction hasbody(req) { return req }\n"
                               "function typeofrequest(req) { return typeis(req) }\n"
                               "Checker.prototype.typeofrequest = function typeofrequest() {}\n"},
        {"./body-parser/lib/types/raw.js", "var typeis = require('type-is')\n"
                                           "function raw(req) { typeis.hasBody(req); return typeis(req, ['raw']) }\n"},
        {"./app/routes.js", "var router = {}\nmodule.exports = router\n"},
        {"./safe-buffer/index.js", "var Buffer = require('buffer').Buffer\nexports.Buffer = SafeBuffer\n"
                                   "function SafeBuffer(arg) {\n  return Buffer(arg)\n}\n"},
        {"./app/server.js", "var express = require('express')\nvar routes = require('./routes')\n"
                            "function start() { routes(); return express() }\n"}},
       {"send -> header@./express/lib/response.js:6", "raw -> typeofrequest@./type-is/index.js:6",
        "set -> set@./express/lib/application.js:2",
        "raw -> hasbody@./type-is/index.js:5", "start -> createApplication@./express/lib/express.js:2"},
       {"send -> set@./express/lib/application.js:2", "send -> set@./express/lib/response.js:6",
        "set -> set@./depd/index.js:1",
        "raw -> typeis@./type-is/index.js:4", "raw -> typeofrequest@./type-is/index.js:7",
        "start -> exports@./app/routes.js:2",
        "SafeBuffer -> SafeBuffer@./safe-buffer/index.js:3"}},
      {"calling a required module reaches another module only where its exports hand that one on",
       {{"./function-bind/implementation.js", "module.exports = function bind(that) {\n  return that;\n};\n"},
        {"./function-bind/index.js", "var implementation = require('./implementation');\n"
                                     "module.exports = Function.prototype.bind || implementation;\n"},
        {"./hasown/index.js", "var call = Function.prototype.call;\nvar bind = require('function-bind');\n"
                              "module.exports = bind.call(call, Object.prototype.hasOwnProperty);\n"},
        {"./lib/real.js", "module.exports = function real(x) { return x; };\n"},
        {"./lib/index.js", "module.exports = require('./real');\n"},
        {"./app/main.js", "var hasOwn = require('hasown');\nvar bind = require('function-bind');\n"
                          "var real = require('../lib');\nfunction main(o) {\n  bind(o);\n  real(o);\n}\n"
                          "function check(o) {\n  return hasOwn(o, 'x');\n}\n"}},
       {"main -> exports@./function-bind/implementation.js:1", "main -> exports@./lib/real.js:1"},
       {"check -> exports@./function-bind/implementation.js:1"}},
      {"a function kept as an object's property is no name in scope: a bare call in or beside it is the "
       "module's function of that name, or none of the file's",
       {{"./src/schemas.ts", "export function optional(x) { return x }\nexport function make(inst) {\n"
                             "  inst.optional = () => optional(inst);\n  return inst;\n}\nexport const provider = {\n"
                             "  setTimeout: (cb, d) => setTimeout(cb, d),\n  tick() { return tick(); },\n};\n"
                             "function tick() { return 1 }\n"},
        {"./lib/x.js", "var x;\nx = function () { return 1 };\nfunction main() { return x() }\n"}},
       {"optional -> optional@./src/schemas.ts:1", "tick -> tick@./src/schemas.ts:10", "main -> x@./lib/x.js:2"},
       {"optional -> optional@./src/schemas.ts:3", "setTimeout -> setTimeout@./src/schemas.ts:7",
        "tick -> tick@./src/schemas.ts:8"}},
      {"TypeScript: a variable declared with a class or null holds that class",
       {{"./src/Subscription.ts", "export class Subscription {\n  unsubscribe() {}\n}\n"},
        {"./src/Subscriber.ts", "import { Subscription } from './Subscription';\n"
                                "export class Subscriber extends Subscription {\n  next() {}\n}\n"},
        {"./src/operators/OperatorSubscriber.ts", "import { Subscriber } from '../Subscriber';\n"
                                                  "export class OperatorSubscriber extends Subscriber {\n  unsubscribe() {}\n}\n"},
        {"./src/operators/audit.ts", "import { Subscriber } from '../Subscriber';\n"
                                     "import { OperatorSubscriber } from './OperatorSubscriber';\nexport function audit() {\n"
                                     "  let durationSubscriber: Subscriber<any> | null | undefined = null;\n"
                                     "  durationSubscriber?.unsubscribe();\n}\n"}},
       {"audit -> unsubscribe@./src/Subscription.ts:2"},
       {"audit -> unsubscribe@./src/operators/OperatorSubscriber.ts:3"}},
      {"a call on an object of unknown type reaches only a file the caller imports, "
       "itself or through a file it imports",
       {{"./src/scheduler/dateTimestampProvider.ts",
         "export const dateTimestampProvider = {\n  now() {\n    return (dateTimestampProvider.delegate || Date).now();\n"
         "  },\n  delegate: undefined,\n};\n"},
        {"./src/scheduler/performanceTimestampProvider.ts",
         "export const performanceTimestampProvider = {\n  now() {\n"
         "    return (performanceTimestampProvider.delegate || performance).now();\n  },\n};\n"},
        {"./src/box.ts", "export class Box {\n  open() {}\n}\n"},
        {"./src/crate.ts", "export class Crate {\n  open() {}\n}\n"},
        {"./src/scheduler/Scheduler.ts", "import { dateTimestampProvider } from './dateTimestampProvider';\n"
                                         "import { Box } from '../box';\n"
                                         "export function stamp(make) { make().open(); return dateTimestampProvider.now(); }\n"},
        {"./src/Observable.ts", "export class Observable {\n  subscribe() {}\n}\n"},
        {"./src/other/Stream.ts", "export class Stream {\n  subscribe() {}\n}\n"},
        {"./src/util/lift.ts", "import { Observable } from '../Observable';\nexport function operate(f) { return f }\n"},
        {"./lib/clock.js", "function tick(o) { return o.now() }\n"},
        {"./src/operators/map.ts", "import { operate } from '../util/lift';\n"
                                   "export function map() { return operate((source) => { source.subscribe(); }) }\n"}},
       {"stamp -> now@./src/scheduler/dateTimestampProvider.ts:2", "stamp -> open@./src/box.ts:2",
        "map -> subscribe@./src/Observable.ts:2"},
       {"now -> now@./src/scheduler/performanceTimestampProvider.ts:2", "now -> now@./src/scheduler/dateTimestampProvider.ts:2",
        "stamp -> open@./src/crate.ts:2", "map -> subscribe@./src/other/Stream.ts:2",
        "tick -> now@./src/scheduler/dateTimestampProvider.ts:2",
        "tick -> now@./src/scheduler/performanceTimestampProvider.ts:2"}},
  });
}

// CommonJS modules calling their own exports and modules that are a class
// given through a chain of assignments (hapi's `exports = module.exports =
// internals.Ext = class {..}`, cookie-signature's `exports.sign(..)`).
TEST(CallEvidence, JavaScriptModulesCallTheirOwnExports) {
  run_cases({
      {"exports.f() and module.exports.f() beside the file's exports.f = function are that function; "
       "a file that rebinds exports to another module still reaches that module's",
       {{"./cookie-signature/index.js", "exports.sign = function (val) {\n  return val\n}\n"
                                        "exports.unsign = function (val) {\n  var mac = exports.sign(val)\n  return mac\n}\n"
                                        "module.exports.pick = function (x) {\n  return module.exports.sign(x)\n}\n"},
        {"./other/sign.js", "function sign(v) { return v }\nexports.pick = function (x) { return x }\n"},
        {"./debug/src/debug.js", "exports.enable = enable\nexports.coerce = coerce\n"
                                 "function enable(ns) { return exports.coerce(ns) }\nfunction coerce(v) { return v }\n"},
        {"./debug/src/other.js", "function coerce(v) { return v }\n"},
        {"./debug/src/node.js", "exports = module.exports = require('./debug')\n"
                                "function load() { return exports.enable('x') }\n"}},
       {"unsign -> sign@./cookie-signature/index.js:1", "pick -> sign@./cookie-signature/index.js:1",
        "load -> enable@./debug/src/debug.js:3", "enable -> coerce@./debug/src/debug.js:4"},
       {"unsign -> sign@./other/sign.js:1", "pick -> sign@./other/sign.js:1", "enable -> coerce@./debug/src/other.js:1"}},
      {"internals.f() is the function given to the file's object internals, never an export of the name, "
       "nor left out where a stream's method has the name",
       {{"./lib/validation.js", "const internals = {}\nexports.validator = function (v) { return v }\n"
                                "exports.compile = function (rule, realm) {\n  internals.pipe(rule)\n"
                                "  return internals.validator(realm)\n}\n"
                                "internals.validator = function (realm) { return realm }\n"
                                "internals.pipe = function (request) { return request }\n"},
        {"./test/date.js", "var d = new Date()\nd.toISOString = function () { throw new Error() }\n"
                           "function check() { return d.toISOString() }\n"}},
       {"compile -> validator@./lib/validation.js:7", "compile -> pipe@./lib/validation.js:8"},
       {"compile -> validator@./lib/validation.js:2", "check -> toISOString@./test/date.js:2"}},
      {"a module that is a class by a chain of assignments: its static methods through require()",
       {{"./lib/request.js", "const internals = {}\nexports = module.exports = internals.Request = class {\n"
                             "  constructor(server) { this.server = server }\n"
                             "  static generate(server) { return new internals.Request(server) }\n}\n"},
        {"./lib/ext.js", "const internals = {}\nexports = module.exports = internals.Ext = class {\n"
                         "  static combine(route) { return route }\n}\n"},
        {"./lib/other.js", "class Other {\n  static generate(s) { return s }\n  static combine(r) { return r }\n}\n"
                           "module.exports = Other\n"},
        {"./lib/core.js", "const Request = require('./request')\nconst Ext = require('./ext')\n"
                          "function make(server) {\n  Ext.combine(new Ext())\n  return Request.generate(server)\n}\n"}},
       {"make -> generate@./lib/request.js:4", "make -> combine@./lib/ext.js:3"},
       {"make -> generate@./lib/other.js:2", "make -> combine@./lib/other.js:3"}},
      {"the object a module exports names a function of its file, or one it requires, under another key",
       {{"./utils/promise/map.js", "function promiseMap(items, mapper) {\n  return items.map(mapper)\n}\n"
                                   "module.exports = { promiseMap }\n"},
        {"./utils/promise/try.js", "function promiseTry(fn) {\n  return fn()\n}\nmodule.exports = { promiseTry }\n"},
        {"./utils/promise/index.js", "const { promiseMap } = require('./map')\nconst { promiseTry } = require('./try')\n"
                                     "module.exports = {\n  map: promiseMap,\n  try: promiseTry,\n}\n"},
        {"./parsers/parser.js", "function peg$parse(input) {\n  return input\n}\n"
                                "exports = module.exports = { parse: peg$parse }\n"},
        {"./other/list.js", "function map(a) { return a }\nfunction parse(s) { return s }\nfunction go(f) { return f }\n"
                            "module.exports = { map, parse, try: go }\n"},
        {"./graph/action.js",
         "const promiseUtils = require('../utils/promise')\nconst { map: mapPromise } = require('../utils/promise')\n"
         "const parser = require('../parsers/parser')\n"
         "function run(nodes) {\n  promiseUtils.try(() => parser.parse('a'))\n  mapPromise(nodes, (n) => n)\n"
         "  return promiseUtils.map(nodes, (n) => n)\n}\n"}},
       {"run -> promiseMap@./utils/promise/map.js:1", "run -> promiseTry@./utils/promise/try.js:1",
        "run -> peg$parse@./parsers/parser.js:1"},
       {"run -> map@./other/list.js:1", "run -> parse@./other/list.js:2", "run -> go@./other/list.js:3"}},
      {"what `new this(..)` of a static method makes is of its class, and so is what `from` returns "
       "when it keeps an instance or makes one",
       {{"./core/headers.js",
         "class AxiosHeaders {\n  set(h) {\n    return this\n  }\n  normalize() {\n    return this\n  }\n"
         "  static from(thing) {\n    return thing instanceof this ? thing : new this(thing)\n  }\n"
         "  static concat(first, ...targets) {\n    const computed = new this(first)\n"
         "    targets.forEach((target) => computed.set(target))\n    return computed\n  }\n}\n"
         "function transform(config) {\n  const headers = AxiosHeaders.from(config.headers)\n"
         "  return headers.normalize()\n}\n"
         "export default AxiosHeaders\n"},
        {"./utils.js", "function set(a) { return a }\nfunction normalize(b) { return b }\n"
                       "export default { set, normalize }\n"},
        {"./other.js", "class Headers {\n  set(a) { return a }\n  normalize(b) { return b }\n}\n"}},
       {"concat -> set@./core/headers.js:2", "transform -> normalize@./core/headers.js:5"},
       {"concat -> set@./utils.js:1", "transform -> normalize@./utils.js:2", "concat -> set@./other.js:2",
        "transform -> normalize@./other.js:3"}},
      {"what a static method of another file's class returns when its body makes the class (no result type "
       "written) is an object of that class; so is what a function returns that constructs one, and what a "
       "method returns that gives back `this`",
       {{"./core/AxiosHeaders.js",
         "class AxiosHeaders {\n  normalize() {\n    return this\n  }\n  set(h) {\n    return this\n  }\n"
         "  static from(thing) {\n    return thing instanceof this ? thing : new this(thing)\n  }\n"
         "  static make(thing) {\n    return new AxiosHeaders(thing)\n  }\n}\n"
         "export function headersOf(thing) {\n  return new AxiosHeaders(thing)\n}\n"
         "describe(AxiosHeaders.prototype, (key) => ({\n  set(value) {\n    this[key] = value\n  },\n}))\n"
         "export default AxiosHeaders\n"},
        {"./core/dispatch.js", "import AxiosHeaders, { headersOf } from './AxiosHeaders.js'\n"
                               "export function transform(config) {\n  return AxiosHeaders.from(config.headers).normalize()\n}\n"
                               "export function rebuild(config) {\n  return AxiosHeaders.make(config).normalize()\n}\n"
                               "export function fresh(config) {\n  return headersOf(config).normalize()\n}\n"
                               "export function send(config) {\n  const headers = AxiosHeaders.from(config.headers).normalize()\n"
                               "  headers.set('User-Agent')\n  return headers\n}\n"},
        {"./utils.js", "function normalize(b) { return b }\nexport default { normalize }\n"},
        {"./other.js", "class Headers {\n  normalize(b) { return b }\n}\n"}},
       {"transform -> normalize@./core/AxiosHeaders.js:2", "rebuild -> normalize@./core/AxiosHeaders.js:2",
        "fresh -> normalize@./core/AxiosHeaders.js:2", "send -> set@./core/AxiosHeaders.js:5"},
       {"transform -> normalize@./utils.js:1", "transform -> normalize@./other.js:2",
        "rebuild -> normalize@./other.js:2", "fresh -> normalize@./other.js:2", "send -> set@./core/AxiosHeaders.js:19"}},
      {"a static method of the class a module exports by default, beside the file's function of its name",
       {{"./core/AxiosHeaders.js", "function parseParameters(value) {\n  return value\n}\n"
                                   "class AxiosHeaders {\n  static parseParameters(value) {\n"
                                   "    return parseParameters(value)\n  }\n"
                                   "  parseParameters(value) {\n    return value\n  }\n}\nexport default AxiosHeaders\n"},
        {"./adapters/fetch.js", "import AxiosHeaders from '../core/AxiosHeaders.js'\n"
                                "export function boundary(type) {\n  return AxiosHeaders.parseParameters(type)\n}\n"
                                "export function parsed(type) {\n  const headers = new AxiosHeaders()\n"
                                "  return headers.parseParameters(type)\n}\n"},
        {"./settings.js", "let now = () => Date.now()\nexport default class Settings {\n  static get now() {\n"
                          "    return now\n  }\n  static set now(n) {\n    now = n\n  }\n}\n"},
        {"./datetime.js", "import Settings from './settings.js'\nexport function local() {\n  return Settings.now()\n}\n"}},
       {"boundary -> parseParameters@./core/AxiosHeaders.js:5", "parseParameters -> parseParameters@./core/AxiosHeaders.js:1",
        "parsed -> parseParameters@./core/AxiosHeaders.js:8"},
       {"boundary -> parseParameters@./core/AxiosHeaders.js:1", "local -> now@./settings.js:6",
        "parsed -> parseParameters@./core/AxiosHeaders.js:5"}},
      {"what a class of the runtime's namespace makes runs the runtime's methods, never the file's of the name",
       {{"./impl/locale.js", "class PolyDateFormatter {\n  resolvedOptions() {\n    return {}\n  }\n}\n"
                             "function systemLocale() {\n  return new Intl.DateTimeFormat().resolvedOptions().locale\n}\n"
                             "function own() {\n  return new PolyDateFormatter().resolvedOptions()\n}\n"}},
       {"own -> resolvedOptions@./impl/locale.js:2"},
       {"systemLocale -> resolvedOptions@./impl/locale.js:2"}},
      {"a class given to the file's exports is what `new exports.X(..)` makes",
       {{"./lib/errors.js", "exports.process = function (message) {\n  return new exports.ValidationError(message)\n}\n"
                            "exports.ValidationError = class extends Error {\n  constructor(message) {\n"
                            "    super(message)\n  }\n}\n"},
        {"./lib/other.js", "class ValidationError extends Error {}\nmodule.exports = { ValidationError }\n"}},
       {"process -> ValidationError@./lib/errors.js:4"},
       {"process -> ValidationError@./lib/other.js:1"}},
      {"what a method returns when it makes one class's object or none",
       {{"./lib/expression.js",
         "class RelationExpression {\n  childExpression(name) {\n    if (!name) return null\n"
         "    return new RelationExpression(name)\n  }\n  isSubExpression(other) {\n    return true\n  }\n"
         "  covers(name) {\n    const own = this.childExpression(name)\n    return own && own.isSubExpression(name)\n  }\n}\n"},
        {"./lib/other.js", "class Other {\n  isSubExpression(x) { return x }\n}\n"}},
       {"covers -> isSubExpression@./lib/expression.js:6"},
       {"covers -> isSubExpression@./lib/other.js:2"}},
  });
}

// What TypeScript declarations say of an object another file's code made:
// what a function or method is declared to return, the parameter types a
// callee gives the callback passed to it, `let x: T;`, `this: T`, a local
// taken from a field, an array's element. Where a declaration says nothing (no return type, a
// type parameter), the call is matched by name as before.
TEST(CallEvidence, TypeScriptTypesByDeclaration) {
  const File subscription{"./src/Subscription.ts", "export class Subscription {\n  unsubscribe() {}\n}\n"};
  const File subscriber{"./src/Subscriber.ts",
                        "import { Subscription } from './Subscription';\n"
                        "export class Subscriber<T> extends Subscription {\n  next(v: T) {}\n  error(e) {}\n}\n"};
  const File stranger{"./src/operators/Other.ts",
                      "export class Other {\n  next() {}\n  unsubscribe() {}\n  error() {}\n  pipe() {}\n}\n"};
  const File observable{"./src/Observable.ts",
                        "import { Subscriber } from './Subscriber';\nimport { Subscription } from './Subscription';\n"
                        "export class Observable<T> {\n"
                        "  constructor(subscribe?: (this: Observable<T>, subscriber: Subscriber<T>) => void) {}\n"
                        "  subscribe(next?: (value: T) => void): Subscription { return new Subscription(); }\n"
                        "  pipe(...ops: any[]): Observable<any> { return this; }\n"
                        "  loose() { return this; }\n}\n"};
  const File lift{"./src/util/lift.ts",
                  "import { Observable } from '../Observable';\nimport { Subscriber } from '../Subscriber';\n"
                  "export function operate<T, R>(\n  init: (liftedSource: Observable<T>, subscriber: Subscriber<R>) => (() => void) | void\n) {}\n"
                  "export function innerFrom<T>(input: any): Observable<T> { return input; }\n"
                  "export function untyped(input) { return input; }\n"};
  run_cases({
      {"names taken apart from a parameter of a written object type hold what its members are declared as",
       {{"./src/utils/HeaderMap.ts", "export class HeaderMap extends Map<string, string> {\n"
                                     "  override get(key: string) {\n    return super.get(key.toLowerCase())\n  }\n}\n"},
        {"./src/other.ts", "export class Cache {\n  get(key: string) { return key }\n}\n"},
        {"./src/http.ts", "import type { HeaderMap } from './utils/HeaderMap'\n"
                          "export interface HTTPGraphQLRequest {\n  method: string\n  headers: HeaderMap\n}\n"},
        {"./src/runHttpQuery.ts",
         "import type { HTTPGraphQLRequest } from './http'\nimport { HeaderMap } from './utils/HeaderMap'\n"
         "export function run({\n  httpRequest,\n}: {\n  httpRequest: HTTPGraphQLRequest;\n"
         "  server: string;\n}) {\n  return httpRequest.headers.get('content-type')\n}\n"
         "export function mine({ map: own }: { map?: HeaderMap }) {\n  return own.get('a')\n}\n"}},
       {"run -> get@./src/utils/HeaderMap.ts:2", "mine -> get@./src/utils/HeaderMap.ts:2"},
       {"run -> get@./src/other.ts:2", "mine -> get@./src/other.ts:2"}},
      {"a callback's parameters have the types its callee declares for them",
       {subscription, subscriber, stranger, observable, lift,
        {"./src/operators/map.ts",
         "import { operate } from '../util/lift';\nimport { Observable } from '../Observable';\n"
         "import { Other } from './Other';\n"
         "export function map() {\n  return operate((source, subscriber) => {\n"
         "    source.subscribe();\n    subscriber.next(1);\n  });\n}\n"
         "export function make() {\n  return new Observable((destination) => {\n    destination.error(1);\n"
         "  });\n}\n"
         "export function single() {\n  return new Observable(destination => destination.next(1));\n}\n"}},
       {"map -> subscribe@./src/Observable.ts:5", "map -> next@./src/Subscriber.ts:3",
        "make -> error@./src/Subscriber.ts:4", "single -> next@./src/Subscriber.ts:3"},
       {"map -> next@./src/operators/Other.ts:2", "make -> error@./src/operators/Other.ts:4",
        "single -> next@./src/operators/Other.ts:2"}},
      {"a call on what a call returns: the callee's declared return type, generics dropped",
       {subscription, subscriber, stranger, observable, lift,
        {"./src/operators/chain.ts",
         "import { innerFrom } from '../util/lift';\nimport { Observable } from '../Observable';\n"
         "import { Other } from './Other';\n"
         "export function chain(source: Observable<number>) {\n"
         "  source.pipe().subscribe().unsubscribe();\n  innerFrom<number>(1).pipe();\n"
         "  const sub = source.subscribe();\n  sub.unsubscribe();\n}\n"}},
       {"chain -> pipe@./src/Observable.ts:6", "chain -> subscribe@./src/Observable.ts:5",
        "chain -> unsubscribe@./src/Subscription.ts:2"},
       {"chain -> unsubscribe@./src/operators/Other.ts:3", "chain -> pipe@./src/operators/Other.ts:5"}},
      {"what declarations do not say stays untyped: no return type, a type parameter, odd receivers",
       {subscription, subscriber, stranger, observable, lift,
        {"./src/operators/odd.ts",
         "import { untyped, innerFrom } from '../util/lift';\nimport { Observable } from '../Observable';\n"
         "import { Other } from './Other';\n"
         "export function odd<T>(source: Observable<T>, value: T, xs: any) {\n"
         "  untyped(1).unsubscribe();\n  source.loose().unsubscribe();\n  innerFrom(')').x)(1).next();\n"
         "  xs[')'].b().c()[0]!.unsubscribe();\n"
         "  a.b(c.d(e.f(g.h(i.j(k.l(m.n(o.p(q.r(s.t())))))))).u().v().w().x().y().z().next();\n}\n"}},
       {"odd -> unsubscribe@./src/operators/Other.ts:3"},
       {"odd -> unsubscribe@./src/Subscription.ts:2", "odd -> next@./src/Subscriber.ts:3"}},
      {"`let x: T;`, `function (this: T)`, a local taken from a field or from this, and an array's element say what they hold",
       {subscription, subscriber, stranger,
        {"./src/operators/retry.ts",
         "import { Subscription } from '../Subscription';\nimport { Subscriber } from '../Subscriber';\n"
         "import { Other } from './Other';\n"
         "export function retry() {\n  let innerSub: Subscription | null;\n  innerSub.unsubscribe();\n}\n"
         "export function drain(windows: Subscription[], held: Array<Subscription>) {\n"
         "  windows.shift()!.unsubscribe();\n  held[0].unsubscribe();\n}\n"
         "export function lifted() {\n  return function (this: Subscriber<any>, x) {\n    this.error(x);\n  };\n}\n"
         "export class Holder {\n  private _connection: Subscription | null = null;\n"
         "  teardown() {\n    const { _connection } = this;\n    _connection?.unsubscribe();\n  }\n"
         "  again() {\n    const connection = this._connection;\n    connection!.unsubscribe();\n  }\n}\n"
         "export class Relay extends Subscriber<any> {\n  relay() {\n    const self = this;\n"
         "    return () => self.next(1);\n  }\n}\n"}},
       {"retry -> unsubscribe@./src/Subscription.ts:2", "lifted -> error@./src/Subscriber.ts:4",
        "drain -> unsubscribe@./src/Subscription.ts:2",
        "teardown -> unsubscribe@./src/Subscription.ts:2", "again -> unsubscribe@./src/Subscription.ts:2",
        "relay -> next@./src/Subscriber.ts:3"},
       {"retry -> unsubscribe@./src/operators/Other.ts:3", "lifted -> error@./src/operators/Other.ts:4",
        "drain -> unsubscribe@./src/operators/Other.ts:3",
        "teardown -> unsubscribe@./src/operators/Other.ts:3", "again -> unsubscribe@./src/operators/Other.ts:3",
        "relay -> next@./src/operators/Other.ts:2"}},
      {"a private field's type, an abstract base's method, a loop's and an array callback's element, and an "
       "object of a built-in class",
       {subscription, subscriber, stranger,
        {"./src/Removable.ts", "export abstract class Removable {\n  scheduleGc(): void {}\n  abstract optionalRemove(): void\n}\n"},
        {"./src/Query.ts",
         "import type { Subscription } from './Subscription';\nimport type { Subscriber } from './Subscriber';\n"
         "import { Removable } from './Removable';\nimport { Other } from './operators/Other';\n"
         "export class Query extends Removable {\n  #cache: Subscription\n  observers: Array<Subscriber<any>>\n"
         "  #seen: Map<string, number>\n"
         "  run(): void {\n    this.#cache.unsubscribe()\n    this.scheduleGc()\n"
         "    for (const observer of this.observers) observer.next(1)\n"
         "    this.observers.slice().forEach((o) => o.error(1))\n"
         "    this.#seen.get('a')\n  }\n  get(key: string) {}\n  optionalRemove() {}\n}\n"}},
       {"run -> unsubscribe@./src/Subscription.ts:2", "run -> scheduleGc@./src/Removable.ts:2",
        "run -> next@./src/Subscriber.ts:3", "run -> error@./src/Subscriber.ts:4"},
       {"run -> unsubscribe@./src/operators/Other.ts:3", "run -> next@./src/operators/Other.ts:2",
        "run -> error@./src/operators/Other.ts:4", "run -> get@./src/Query.ts:14"}},
      {"a local given what a method of the class returns holds that: a built-in iterator's next() is none of "
       "the file's object literals' next() nor another file's, a class of the file runs its method",
       {{"./src/map.ts", "export class Box {\n  open() {}\n}\nexport class ObservableMap<K> {\n"
                         "  keys(): MapIterator<K> {\n    return this.data_.keys()\n  }\n  box(): Box {\n    return new Box()\n  }\n"
                         "  values() {\n    const keys = this.keys()\n    return make({\n      next() {\n"
                         "        const { done, value } = keys.next()\n        return value\n      },\n    })\n  }\n"
                         "  entries() {\n    const keys = this.keys()\n    return make({\n      next() {\n"
                         "        return keys.next()\n      },\n    })\n  }\n"
                         "  use() {\n    const b = this.box()\n    b.open()\n  }\n}\n"},
        {"./src/array.ts", "export class LegacyArray {\n  next() {}\n}\n"}},
       {"use -> open@./src/map.ts:2"},
       {"next -> next@./src/map.ts:14", "next -> next@./src/map.ts:23", "next -> next@./src/array.ts:2"}},
      {"a constructor's parameter field holds what its default makes: a built-in class's object",
       {{"./src/Box.ts", "export class Box {\n  constructor(public values_ = new Map<string, number>()) {}\n"
                         "  read() { return this.values_.get('a') }\n  get(key: string) {}\n}\n"}},
       {},
       {"read -> get@./src/Box.ts:4"}},
      {"built-in maps reached through an intersection alias's field, what a constructed map's get gives, a "
       "module's map and `a ?? this.f` run none of the project's same-named methods",
       {{"./src/sorted.ts", "export class SortedMap<K, V> {\n  get(key: K) {}\n  set(key: K, value: V) {}\n"
                            "  has(key: K) {}\n  open() {}\n}\n"},
        {"./src/use.ts",
         "import { SortedMap } from './sorted'\ntype Key = { value: unknown }\n"
         "type Group<K> = Key & {\n  keys: Map<K, number>\n  sorted: SortedMap<K, number>\n}\n"
         "const listeners = new WeakMap<object, Map<string, number>>()\n"
         "export class Index<K> {\n  private groups = new Map<string, Group<K>>()\n  private rows = new Map<K, number>()\n"
         "  intersect(g: Group<K>, k: K) { g.keys.set(k, 1); g.sorted.open() }\n"
         "  fromGet(k: K) {\n    const group = this.groups.get('a')\n    group!.keys.has(k)\n  }\n"
         "  moduleLevel(o: object) {\n    const byKey = listeners.get(o)\n    byKey!.get('x')\n  }\n"
         "  coalesced(k: K, rows?: Map<K, number>) {\n    const held = rows ?? this.rows\n    held.has(k)\n  }\n"
         "  has(k: K) {}\n}\n"
         "interface Store { getItem(k: string): string | null }\nfunction makeStore(): Store {\n"
         "  return { getItem(k: string) { return null } }\n}\n"
         "export function read(given?: Store) {\n  const store = given || window.localStorage || makeStore()\n"
         "  store.getItem('a')\n}\n"}},
       {"intersect -> open@./src/sorted.ts:5"},
       {"intersect -> set@./src/sorted.ts:3", "fromGet -> has@./src/sorted.ts:4", "moduleLevel -> get@./src/sorted.ts:2",
        "coalesced -> has@./src/use.ts:24", "coalesced -> has@./src/sorted.ts:4", "read -> getItem@./src/use.ts:28"}},
      {"an alias of a tuple reached through another file's intersection alias runs the library's Array methods, "
       "and what `Omit<T, k>` leaves of T is T's",
       {{"./src/types.ts",
         "export type NonEmptyArray<T> = [T, ...Array<T>]\n"
         "export class Transaction<T> { mutations: Array<T> = []; commit() {} }\n"
         "export type TransactionWithMutations<T extends object = Record<string, unknown>> = "
         "Omit<Transaction<T>, `mutations`> & {\n  mutations: NonEmptyArray<T>\n}\n"
         "export type InsertParams<T extends object = Record<string, unknown>> = {\n"
         "  transaction: TransactionWithMutations<T>\n}\n"},
        {"./src/coll.ts", "export class CollectionImpl { forEach(f: unknown) {} commit() {} }\n"},
        {"./src/use.ts", "import type { InsertParams } from './types'\nimport { CollectionImpl } from './coll'\n"
                         "export function wrapped(params: InsertParams<any>) {\n"
                         "  params.transaction.mutations.forEach((m) => m)\n  params.transaction.commit()\n}\n"}},
       {"wrapped -> commit@./src/types.ts:2"},
       {"wrapped -> forEach@./src/coll.ts:1", "wrapped -> commit@./src/coll.ts:1"}},
      {"fields of another file's class, interface or object type, and a callback typed by a function type's alias",
       {subscription, subscriber, stranger,
        {"./src/types.ts",
         "import type { Subscription } from './Subscription';\nimport type { Subscriber } from './Subscriber';\n"
         "export class Holder {\n  inner: Subscription\n}\nexport interface Opts {\n  sink: Subscriber<any>\n}\n"
         "export type Match = { observer: Subscriber<any>; count: number }\n"
         "export type Listener = (s: Subscriber<any>) => void\n"
         "export function listen(listener: Listener) {}\n"},
        {"./src/use.ts",
         "import { Holder, Opts, Match, listen } from './types';\nimport { Other } from './operators/Other';\n"
         "export class User {\n  #holder: Holder\n  held(): void { this.#holder.inner.unsubscribe(); }\n}\n"
         "export function opts(o: Opts) { o.sink.next(1); }\n"
         "export function matched(m: Match) { m.observer.error(1); }\n"
         "export function listens() { listen((s) => s.next(1)); }\n"}},
       {"held -> unsubscribe@./src/Subscription.ts:2", "opts -> next@./src/Subscriber.ts:3",
        "matched -> error@./src/Subscriber.ts:4", "listens -> next@./src/Subscriber.ts:3"},
       {"held -> unsubscribe@./src/operators/Other.ts:3", "opts -> next@./src/operators/Other.ts:2",
        "matched -> error@./src/operators/Other.ts:4", "listens -> next@./src/operators/Other.ts:2"}},
      {"a declared class of another file (`import type` too) before the file's own method of that name; a chain "
       "broken before its dot; an alias of a union of classes, the file's own among them; Exclude<T, void> holds T",
       {subscription, subscriber,
        {"./src/types.ts", "import { Subscription } from './Subscription';\n"
                           "export type TeardownLogic = Subscription | (() => void) | void;\n"},
        {"./src/Observer.ts",
         "import type { Subscriber } from './Subscriber';\nimport { TeardownLogic } from './types';\n"
         "export class Observer {\n  #current: Subscriber<any> = undefined!\n"
         "  next(v: number): void {}\n  error(e: unknown): void {}\n"
         "  run(s: Subscriber<any>): void {\n    this.#current.next(1)\n    s\n      .error(1)\n  }\n"
         "  drop(t: Exclude<TeardownLogic, void>): void {\n    t.unsubscribe()\n  }\n}\n"},
        {"./src/Own.ts",
         "import { TeardownLogic } from './types';\nexport type Either = Own | Subscription;\n"
         "export class Own {\n  close(): void {}\n  closeAll(o: Either): void {\n    o.close()\n  }\n}\n"}},
       {"run -> next@./src/Subscriber.ts:3", "run -> error@./src/Subscriber.ts:4",
        "drop -> unsubscribe@./src/Subscription.ts:2", "closeAll -> close@./src/Own.ts:4"},
       {"run -> next@./src/Observer.ts:5", "run -> error@./src/Observer.ts:6"}},
  });
}

// An object a module makes at its top level and exports is of the class
// it was made by: calls on it from the importers are that class's methods,
// and an object of a class the language provides runs none of the
// project's functions of the method's name.
TEST(CallEvidence, TypeScriptModuleObjectsAreOfTheClassTheyWereMadeBy) {
  const File manager{"./src/timeoutManager.ts",
                     "export const defaultProvider = {\n  setTimeout: (cb, ms) => setTimeout(cb, ms),\n};\n"
                     "export class TimeoutManager {\n  setTimeout(cb, ms) { return 0; }\n}\n"
                     "export const timeoutManager = new TimeoutManager();\n"};
  const File util{"./src/util.ts",
                  "export const primitiveTypes: Set<string> = new Set(['a']);\n"
                  "export function has(x) { return x; }\n"
                  "export class Registry {\n  add(x) {}\n}\n"
                  "export let registry = new Registry();\n"
                  "export function makeLog(): Log { return new Log(); }\n"
                  "export const globalLog = makeLog();\n"
                  "import { Log } from './log';\n"};
  run_cases({
      {"an imported module object runs its class's methods, a built-in object none of the module's functions; "
       "through a re-export of the module too",
       {manager, util,
        {"./src/observer.ts",
         "import { timeoutManager } from './timeoutManager';\nimport * as util from './util';\n"
         "export function schedule() {\n  timeoutManager.setTimeout(() => {}, 1);\n}\n"
         "export function check(x) {\n  util.primitiveTypes.has(x);\n  util.registry.add(x);\n}\n"
         "export function global(x) {\n  util.globalLog.write(x);\n}\n"},
        {"./src/index.ts", "export * from './errors';\nexport * from './util';\n"},
        {"./src/errors.ts", "export const handlers = {\n  write: (x) => x,\n};\n"},
        {"./src/app/use.ts", "import * as core from '../index';\n"
                             "export function described(x) {\n  core.globalLog.write(x);\n  core.registry.add(x);\n}\n"},
        {"./src/log.ts", "export class Log {\n  write(x) {}\n}\n"},
        {"./src/other.ts", "export class Other {\n  write(x) {}\n}\n"}},
       {"schedule -> setTimeout@./src/timeoutManager.ts:5", "check -> add@./src/util.ts:4",
        "global -> write@./src/log.ts:2", "described -> write@./src/log.ts:2", "described -> add@./src/util.ts:4"},
       {"schedule -> setTimeout@./src/timeoutManager.ts:2", "check -> has@./src/util.ts:2",
        "global -> write@./src/other.ts:2", "described -> write@./src/other.ts:2",
        "described -> write@./src/errors.ts:2"}},
      {"a map's `get` gives its value type, an array's `at` its element type",
       {{"./src/value.ts", "export class ObservableValue<T> {\n  set(v: T) {}\n  put(v: T) {}\n}\n"},
        {"./src/other.ts", "export class Other {\n  set(v) {}\n  put(v) {}\n}\n"},
        {"./src/object.ts",
         "import { ObservableValue } from './value';\nimport { Other } from './other';\n"
         "export class Adm<V> {\n  private keys_: Map<string, ObservableValue<boolean>>\n"
         "  private list_: Array<ObservableValue<number>>\n"
         "  touch(k: string) {\n    this.keys_.get(k)?.set(true);\n    this.list_.at(0).put(1);\n  }\n}\n"}},
       {"touch -> set@./src/value.ts:2", "touch -> put@./src/value.ts:3"},
       {"touch -> set@./src/other.ts:2", "touch -> put@./src/other.ts:3"}},
  });
}

// Library maps and sets reached where the declaration is a step away: a
// local given a parameter's field or another local, an alias of a library
// class, a map's values, a parenthesised `??`, `??=` or `as`. Each runs
// the library's method, never a same-named one of the file's or another
// file's class, while a project class reached the same ways keeps its own.
// A call on what a helper gives, typed by a conditional alias no class
// answers, ends at the method by name among what the caller's file sees,
// through the helper's own imports too: whether those imports were read
// must not hang on another call of the run having read them first.
TEST(CallEvidence, TypeScriptCallsOnAnUnansweredDeclaredTypeSeeThroughTheImportsImports) {
  run_cases({
      {"a test's `partial.parse()` of `const partial = deepPartial(schema)`",
       {{"./src/schemas.ts", "function $constructor(name: string, init: any, proto: any) {\n  return proto;\n}\n"
                             "export const ZodType = $constructor(\"ZodType\", (inst: any) => inst, {\n"
                             "  parse(data: unknown) {\n    return data;\n  },\n});\n"
                             "export interface ZodObject {\n  shape: unknown;\n}\n"},
        {"./src/deep-partial.ts", "import * as schemas from \"./schemas\";\n"
                                  "export type DeepPartial<T> = T extends schemas.ZodObject ? schemas.ZodObject : T;\n"
                                  "export function deepPartial<T>(schema: T): DeepPartial<T> {\n  return schema as any;\n}\n"},
        {"./src/tests/deep.test.ts", "import { deepPartial } from \"../deep-partial\";\n\n"
                                     "export function check(schema: any) {\n  const partial = deepPartial(schema);\n"
                                     "  return partial.parse({});\n}\n"}},
       {"check -> parse@./src/schemas.ts:5"},
       {}},
  });
}

TEST(CallEvidence, TypeScriptLibraryCollectionsOneStepFromTheirDeclaration) {
  const File sorted{"./src/sorted.ts",
                    "export class SortedMap<K, V> {\n  get(k: K) {}\n  set(k: K, v: V) {}\n  has(k: K) {}\n"
                    "  delete(k: K) {}\n  clear() {}\n  values() {}\n  add(v: V) {}\n}\n"};
  const File types{"./src/types.ts",
                   "import { SortedMap } from './sorted'\n"
                   "export interface BaseState {\n  assigned_: Map<any, boolean> | undefined\n}\n"
                   "export interface MapState extends BaseState {\n  drafts_: Map<any, number>\n}\n"
                   "export interface Pending<K> {\n  writes: Map<K, number>\n  pending: Set<Promise<unknown>>\n"
                   "  sorted: SortedMap<K, number>\n}\n"
                   "export type QueryCache = WeakMap<object, number>\n"
                   "export type Listeners = Set<() => void>\n"};
  run_cases({
      {"locals given a field or a local, aliases of library classes, and fields of interfaces through a base",
       {sorted, types,
        {"./src/use.ts",
         "import type { MapState, Pending, QueryCache, Listeners } from './types'\nimport { SortedMap } from './sorted'\n"
         "type Deferred = Set<string>\n"
         "export function rebuild(tx: Pending<string>, deferred: Deferred) {\n"
         "  const writes = tx.writes\n  writes.delete('a')\n  const again = writes\n  again.set('a', 1)\n"
         "  const sorted = tx.sorted\n  sorted.has('a')\n  deferred.clear()\n}\n"
         "export function cached(cache: QueryCache, listeners?: Listeners) {\n"
         "  cache.get({})\n  listeners?.add(() => {})\n}\n"
         "export class DraftMap {\n  get(k: unknown) {}\n  set(k: unknown, v: unknown) {}\n"
         "  drop(state: MapState) {\n    state.assigned_!.set(1, false)\n    state.drafts_.get(1)\n  }\n}\n"}},
       {"rebuild -> has@./src/sorted.ts:4"},
       {"rebuild -> delete@./src/sorted.ts:5", "rebuild -> set@./src/sorted.ts:3", "rebuild -> clear@./src/sorted.ts:6",
        "cached -> get@./src/sorted.ts:2", "cached -> add@./src/sorted.ts:8", "drop -> set@./src/use.ts:19",
        "drop -> get@./src/use.ts:18", "drop -> set@./src/sorted.ts:3", "drop -> get@./src/sorted.ts:2"}},
      {"a map's values, a nested map's, fields taken apart from its values, a map of computed types, and parenthesised `??`, `?\?=` and `as`",
       {sorted,
        {"./src/buckets.ts",
         "import { SortedMap } from './sorted'\n"
         "export class Entry {\n  run() {}\n}\n"
         "export class Buckets {\n  private entries = new Map<string, Map<string, Entry>>()\n"
         "  private rows = new Map<string, number>()\n  private seen: WeakMap<object, number> | undefined\n"
         "  private tree: SortedMap<string, number>\n"
         "  each() {\n    for (const byBucket of this.entries.values()) {\n      byBucket.delete('a')\n"
         "      for (const entry of byBucket.values()) entry.run()\n    }\n  }\n"
         "  pick(given?: Map<string, number>, other?) {\n    ;(given ?? this.rows).get('a')\n"
         "    ;(this.seen ?\?= new WeakMap()).has({})\n    const held = (this.seen ?\?= new WeakMap())\n"
         "    held.set({}, 1)\n    ;(given as unknown as SortedMap<string, number>).clear()\n"
         "    ;(other ?? this.tree).values()\n  }\n"
         "  get(k: string) {}\n  has(k: object) {}\n  set(k: object, v: number) {}\n  delete(k: string) {}\n"
         "  private records = new Map<string, Rec>()\n"
         "  walk() {\n    for (const { entry, tree: t } of this.records.values()) {\n      entry.run()\n      t.has('a')\n"
         "    }\n  }\n  private made = new Map<string, ReturnType<typeof makeCtl>>()\n"
         "  stopAll() {\n    for (const m of this.made.values()) m.stop()\n  }\n"
         "}\ntype Rec = { entry: Entry; tree: SortedMap<string, number> }\n"
         "function makeCtl() {\n  return { stop() {} }\n}\n"}},
       {"each -> run@./src/buckets.ts:3", "pick -> clear@./src/sorted.ts:6", "pick -> values@./src/sorted.ts:7",
        "walk -> run@./src/buckets.ts:3", "walk -> has@./src/sorted.ts:4", "stopAll -> stop@./src/buckets.ts:42"},
       {"each -> delete@./src/buckets.ts:27", "each -> delete@./src/sorted.ts:5", "pick -> get@./src/buckets.ts:24",
        "pick -> has@./src/buckets.ts:25", "pick -> set@./src/buckets.ts:26", "pick -> get@./src/sorted.ts:2",
        "pick -> has@./src/sorted.ts:4", "pick -> set@./src/sorted.ts:3", "walk -> has@./src/buckets.ts:25"}},
      {"a library map field read in a project class that extends the library's class, its base through a "
       "barrel file",
       {{"./src/internal.ts", "export * from './types'\n"},
        {"./src/types.ts", "export interface BaseState {\n  assigned_: Map<any, boolean> | undefined\n}\n"
                           "export interface MapState extends BaseState {\n  drafts_: Map<any, number>\n}\n"},
        {"./src/mapset.ts", "import { MapState } from './internal'\n"
                            "export function enableMapSet() {\n  class DraftMap extends Map {\n"
                            "    set(key: any, value: any) {\n      const state: MapState = make()\n"
                            "      state.assigned_!.delete(key)\n      state.drafts_.get(key)\n      return this\n    }\n"
                            "    get(key: any) {}\n    delete(key: any) {}\n  }\n}\n"}},
       {},
       {"set -> get@./src/mapset.ts:10", "set -> delete@./src/mapset.ts:11"}},
      {"a global of the language under a module's own name, and a field of unknown type given a set by default, "
       "run their own methods",
       {{"./src/common.ts", "const O = Object\nexport function isFrozen(o: object) {}\n"
                            "export function check(o: object) {\n  return O.isFrozen(o)\n}\n"
                            "export function seen(scope: { done?: unknown }) {\n"
                            "  const done = (scope.done ??= new Set())\n  done.has(scope)\n}\n"
                            "export function has(o: object) {}\n"}},
       {},
       {"check -> isFrozen@./src/common.ts:2", "seen -> has@./src/common.ts:10"}},
      {"an instanceof test narrows the object inside its branch only",
       {sorted,
        {"./src/narrow.ts", "import { SortedMap } from './sorted'\nexport class Other {\n  has(k: string) {}\n}\n"
                            "export function check(x: Other | SortedMap<string, number>) {\n"
                            "  if (x instanceof SortedMap && x) {\n    x.has('a')\n  }\n}\n"}},
       {"check -> has@./src/sorted.ts:4"},
       {"check -> has@./src/narrow.ts:3"}},
      {"fields a constructor's parameters declare, read from another file",
       {sorted,
        {"./src/adm.ts", "import { SortedMap } from './sorted'\nexport class Adm {\n"
                         "  constructor(public values_ = new Map<string, number>(), public tree: SortedMap<string, number>) {}\n}\n"},
        {"./src/reader.ts",
         "import type { Adm } from './adm'\nexport function read(adm: Adm) {\n  adm.values_.get('a')\n  adm.tree.has('a')\n}\n"}},
       {"read -> has@./src/sorted.ts:4"},
       {"read -> get@./src/sorted.ts:2"}},
      {"a Map's or Set's method name called on what nothing types: the library's, unless a class is named like "
       "the object",
       {sorted,
        {"./src/storage.ts",
         "import { SortedMap } from './sorted'\nexport function save(rows: unknown[]) {\n"
         "  const { persisted } = store(rows)\n  persisted.get('a')\n  adm.values_.clear()\n"
         "  const sortedMap = make()\n  sortedMap.values()\n}\n"}},
       {"save -> values@./src/sorted.ts:7"},
       {"save -> get@./src/sorted.ts:2", "save -> clear@./src/sorted.ts:6"}},
  });
}

// A test by a function whose declared result is a type predicate (`thing is
// ObservableMap`) narrows what it tests inside its branch, and after a
// negated test that leaves, whether the guard is a function or a variable
// typed by a cast or an annotation (reached through a barrel's `export *`),
// of the caller's file or another; a plain boolean test leaves the object
// what it was.
// A call on an object nothing types is matched by name among the files
// the caller sees; a module it imports types from on their own (lexical's
// LexicalSelection.ts: `import type {LexicalNode} from './LexicalNode'`
// beside `import {$isLeafNode} from './LexicalNode'`) holds the classes its
// objects are of, more surely than one it takes functions from.
TEST(CallEvidence, TypeScriptTypeImportsRankTheMatchByName) {
  run_cases({
      {"a module named by a type-only import ranks above one of functions",
       {{"./src/LexicalNode.ts", "export class LexicalNode {\n  getTextContentSize() { return 0 }\n}\n"
                                 "export function $isLeafNode(n) { return n }\n"},
        {"./src/caret/LexicalCaret.ts", "export class TextPointCaret {\n  getTextContentSize() { return 1 }\n}\n"
                                        "export function $caretFrom(n) { return n }\n"},
        {"./src/LexicalSelection.ts", "import {$caretFrom} from './caret/LexicalCaret'\n"
                                      "import type {LexicalNode} from './LexicalNode'\n"
                                      "import {$isLeafNode} from './LexicalNode'\n"
                                      "export function insertText(anchor) {\n  const anchorNode = anchor.getNode()\n"
                                      "  $caretFrom($isLeafNode(anchorNode))\n  return anchorNode.getTextContentSize()\n}\n"}},
       {"insertText -> getTextContentSize@./src/LexicalNode.ts:2"},
       {"insertText -> getTextContentSize@./src/caret/LexicalCaret.ts:2"}},
  });
}

// Apollo's usage reports: `for (const s of Object.values(this.perTypeStat))`
// of a field declared `{ [k: string]: OurTypeStat }` or `Record<string,
// OurTypeStat>` iterates that class's objects; the match by name in the
// file had taken the first class's method of the name.
TEST(CallEvidence, TypeScriptValuesOfAFieldMapAreOfTheClassItsTypeNames) {
  run_cases({
      {"Object.values of an index signature and of a Record",
       {{"./src/stats.ts", "export class OurReport {\n  ensure() { return 0 }\n}\n"
                           "class OurContextualizedStats {\n  perTypeStat: { [k: string]: OurTypeStat } = {}\n"
                           "  ensure() {\n    for (const typeStat of Object.values(this.perTypeStat)) {\n"
                           "      typeStat.ensure()\n    }\n  }\n}\n"
                           "class OurTypeStat {\n  perFieldStat: Record<string, OurFieldStat> = {}\n"
                           "  ensure() {\n    for (const fieldStat of Object.values(this.perFieldStat)) fieldStat.ensure()\n  }\n}\n"
                           "class OurFieldStat {\n  ensure() { return 1 }\n}\n"}},
       {"ensure -> ensure@./src/stats.ts:14", "ensure -> ensure@./src/stats.ts:19"},
       {"ensure -> ensure@./src/stats.ts:2"}},
  });
}

TEST(CallEvidence, TypeScriptTypeGuardsNarrowWhatTheyTest) {
  const File map{"./src/map.ts",
                 "export class ObservableMap {\n  get(k: string) {}\n  set(k: string, v: number) {}\n"
                 "  data_: Map<string, number>\n  box_: Box\n}\n"
                 "export class Box {\n  open() {}\n}\n"
                 "function makePredicate(cls: any) {\n  return (x: any) => x instanceof cls\n}\n"
                 "export var isObservableMap = makePredicate(ObservableMap) as (\n  thing: any\n"
                 ") => thing is ObservableMap\n"
                 "export const isBox: (x: unknown) => x is Box = makePredicate(Box)\n"
                 "export function isPlain(thing: any): boolean {\n  return true\n}\n"
                 "export function own(x: any) {\n  if (isObservableMap(x) && x) x.get('a')\n}\n"};
  const File computed{"./src/computed.ts",
                      "export class Computed {\n  get() {}\n  set(v: number) {}\n  open() {}\n}\n"};
  run_cases({
      {"guards of another file: a cast variable, an annotated one, a negated test that returns, a plain test",
       {map, computed, {"./src/internal.ts", "export * from './computed'\nexport * from './map'\n"},
        {"./src/use.ts",
         "import { isObservableMap, isPlain, isBox } from './internal'\nimport { Computed } from './computed'\n"
         "export function read(obj: any, key: string) {\n  if (isObservableMap(obj)) {\n    return obj.get(key)\n  }\n"
         "  obj.open()\n}\n"
         "export function write(obj: any) {\n  if (!isObservableMap(obj)) return\n  obj.set('a', 1)\n}\n"
         "export function plain(c: Computed) {\n  if (isPlain(c) && c) c.get()\n}\n"
         "export function boxed(b: any) {\n  if (isBox(b)) {\n    b.open()\n  }\n}\n"
         "export function field(m: any) {\n  if (isObservableMap(m)) m.data_.get('a')\n"
         "  if (isObservableMap(m)) m.box_.open()\n}\n"}},
       {"read -> get@./src/map.ts:2", "write -> set@./src/map.ts:3", "plain -> get@./src/computed.ts:2",
        "boxed -> open@./src/map.ts:8", "own -> get@./src/map.ts:2", "field -> open@./src/map.ts:8"},
       // (The guards are variables: a call of one runs what it holds.)
       {"read -> get@./src/computed.ts:2", "write -> set@./src/computed.ts:3", "plain -> get@./src/map.ts:2",
        "boxed -> open@./src/computed.ts:5", "read -> open@./src/map.ts:8", "read -> isObservableMap@./src/map.ts:13",
        "boxed -> isBox@./src/map.ts:16", "field -> get@./src/map.ts:2", "field -> get@./src/computed.ts:2",
        "field -> open@./src/computed.ts:5"}},
      {"a guard of the caller's own file, declared with a predicate or not",
       {computed,
        {"./src/local.ts",
         "import { Computed } from './computed'\nclass Sorted {\n  get() {}\n}\n"
         "function isSorted(x: unknown): x is Sorted {\n  return true\n}\n"
         "function isReady(x: unknown): boolean {\n  return true\n}\n"
         "export function pick(x: Computed, y: Computed) {\n  if (isSorted(x)) x.get()\n"
         "  if (isReady(y)) y.get()\n}\n"}},
       {"pick -> get@./src/local.ts:3", "pick -> get@./src/computed.ts:2"},
       {}},
  });
}

// A guard's test narrows what it tests inside an expression as in an if's
// branch: the right side of `&&`, the right side of `||` after a negated
// test, a conditional's branches, a while loop's body. A call of the same
// object beside the narrowed operand on its line is left as it was. An
// if's negated test, one of several `||` joins, narrows its else branch
// and, when its branch leaves, the rest of the block.
TEST(CallEvidence, TypeScriptTypeGuardsNarrowInsideExpressions) {
  const File nodes{"./src/nodes.ts",
                   "export class LexicalNode {\n  isInline() { return true }\n  text() { return '' }\n"
                   "  first(): LexicalNode | null { return null }\n}\n"
                   "export class ElementNode extends LexicalNode {\n  isInline() { return false }\n"
                   "  first(): LexicalNode | null { return null }\n}\n"
                   "export class TextNode extends LexicalNode {\n  text() { return 'a' }\n}\n"
                   "export function $isElementNode(n: LexicalNode | null): n is ElementNode {\n"
                   "  return n instanceof ElementNode\n}\n"
                   "export function $isTextNode(n: LexicalNode | null): n is TextNode {\n"
                   "  return n instanceof TextNode\n}\n"};
  run_cases({
      {"an imported guard before `&&`, after a negated `||`, in a conditional and a while loop",
       {nodes,
        {"./src/use.ts",
         "import { LexicalNode, $isElementNode, $isTextNode } from './nodes'\n"
         "export function block(hit: LexicalNode) {\n  return $isElementNode(hit) && !hit.isInline()\n}\n"
         "export function spread(hit: LexicalNode, ok: boolean) {\n  return ok &&\n    $isElementNode(hit) &&\n"
         "    hit.isInline()\n}\n"
         "export function plain(hit: LexicalNode) {\n  return !$isTextNode(hit) || hit.text()\n}\n"
         "export function chosen(n: LexicalNode) {\n  return $isTextNode(n)\n    ? n.text()\n    : ''\n}\n"
         "export function otherwise(n: LexicalNode) {\n  return !$isTextNode(n)\n    ? ''\n    : n.text()\n}\n"
         "export function unguarded(n: LexicalNode) {\n  return $isTextNode(n)\n    ? ''\n    : n.text()\n}\n"
         "export function down(node: LexicalNode | null) {\n  while ($isElementNode(node)) {\n"
         "    node = node.first()\n  }\n}\n"
         "export function beside(n: LexicalNode) {\n  return n.text() && $isTextNode(n) && n.text()\n}\n"}},
       {"block -> isInline@./src/nodes.ts:7", "spread -> isInline@./src/nodes.ts:7", "plain -> text@./src/nodes.ts:11",
        "chosen -> text@./src/nodes.ts:11", "otherwise -> text@./src/nodes.ts:11",
        "unguarded -> text@./src/nodes.ts:3", "down -> first@./src/nodes.ts:8", "beside -> text@./src/nodes.ts:3"},
       {"block -> isInline@./src/nodes.ts:2", "spread -> isInline@./src/nodes.ts:2", "plain -> text@./src/nodes.ts:3",
        "chosen -> text@./src/nodes.ts:3", "otherwise -> text@./src/nodes.ts:3", "unguarded -> text@./src/nodes.ts:11",
        "down -> first@./src/nodes.ts:4", "beside -> text@./src/nodes.ts:11"}},
      {"an if's negated test among others that leaves, and one with an else",
       {nodes,
        {"./src/leave.ts",
         "import { LexicalNode, $isElementNode, $isTextNode } from './nodes'\n"
         "export function early(n: LexicalNode, ok: boolean) {\n  if (!$isElementNode(n) || ok) {\n    return\n  }\n"
         "  n.isInline()\n}\n"
         "export function either(n: LexicalNode, ok: boolean) {\n  if (ok || $isElementNode(n)) {\n    return\n  }\n"
         "  n.isInline()\n}\n"
         "export function branches(n: LexicalNode) {\n  if (!$isTextNode(n)) {\n    return\n  } else {\n"
         "    n.text()\n  }\n}\n"}},
       {"early -> isInline@./src/nodes.ts:7", "either -> isInline@./src/nodes.ts:2", "branches -> text@./src/nodes.ts:11"},
       {"early -> isInline@./src/nodes.ts:2", "either -> isInline@./src/nodes.ts:7", "branches -> text@./src/nodes.ts:3"}},
  });
}

// An object typed by a type parameter (`node: T` of `f<T extends Node>`,
// a field `origin: T` of `class Caret<T extends Node>` or of an interface)
// runs the methods of the parameter's bound, not an heir's override of the
// same name; so does what a method declared to return one, or null, gives.
TEST(CallEvidence, TypeScriptTypeParametersRunTheirBoundsMethods) {
  const File nodes{"./src/nodes.ts",
                   "export class LexicalNode {\n  remove() {}\n  getKey() { return '' }\n}\n"
                   "export class RootNode extends LexicalNode {\n  remove() {}\n  getKey() { return 'root' }\n}\n"
                   "export class Tree {\n  first<T extends LexicalNode>(): null | T {\n    return null\n  }\n}\n"};
  run_cases({
      {"a function's, a method's and a class's type parameter, bounded or not",
       {nodes,
        {"./src/caret.ts",
         "import { LexicalNode } from './nodes'\n"
         "export function drop<T extends LexicalNode>(node: T) {\n  node.remove()\n}\n"
         "export class Caret<T extends LexicalNode> {\n  readonly origin: T\n"
         "  constructor(origin: T) {\n    this.origin = origin\n  }\n"
         "  key() {\n    return this.origin.getKey()\n  }\n"
         "  each<U extends LexicalNode>(other: U) {\n    other.remove()\n  }\n}\n"},
        {"./src/tree.ts",
         "import { Tree } from './nodes'\nexport function top(t: Tree) {\n  const c = t.first()\n  c!.getKey()\n}\n"},
        {"./src/point.ts",
         "import { LexicalNode } from './nodes'\n"
         "export interface PointCaret<T extends LexicalNode> {\n  readonly origin: T\n}\n"
         "export function point(p: PointCaret<LexicalNode>) {\n  p.origin.remove()\n}\n"}},
       {"drop -> remove@./src/nodes.ts:2", "key -> getKey@./src/nodes.ts:3", "each -> remove@./src/nodes.ts:2",
        "top -> getKey@./src/nodes.ts:3", "point -> remove@./src/nodes.ts:2"},
       {"drop -> remove@./src/nodes.ts:6", "key -> getKey@./src/nodes.ts:7", "each -> remove@./src/nodes.ts:6",
        "top -> getKey@./src/nodes.ts:7", "point -> remove@./src/nodes.ts:6"}},
  });
}

// A parameter taken apart (`({ gen, data }: SerializeCxt)`) gives each
// name the type its field is declared with, in the interface or class the
// parameter is declared as, of the caller's file or another.
TEST(CallEvidence, TypeScriptParametersTakenApartHoldTheirFieldsTypes) {
  run_cases({
      {"an interface of another file and a class of the caller's",
       {{"./lib/codegen.ts", "export class CodeGen {\n  add(a: string) {}\n}\nexport class Scope {\n  add(a: string) {}\n}\n"},
        {"./lib/types.ts", "import { CodeGen, Scope } from './codegen'\n"
                           "export interface SerializeCxt {\n  gen: CodeGen\n  scope: Scope\n}\n"},
        {"./lib/serialize.ts",
         "import type { SerializeCxt } from './types'\nimport { Scope } from './codegen'\n"
         "class Holder {\n  scope: Scope\n}\n"
         "export function serialize({ gen, scope: s }: SerializeCxt) {\n  gen.add('a')\n  s.add('b')\n}\n"
         "export function held({ scope }: Holder) {\n  scope.add('c')\n}\n"}},
       {"serialize -> add@./lib/codegen.ts:2", "serialize -> add@./lib/codegen.ts:5", "held -> add@./lib/codegen.ts:5"},
       {"held -> add@./lib/codegen.ts:2"}},
  });
}

// A function an object literal holds takes its untyped parameters' types
// from the signature the literal's declared type gives the property
// (`const def: KeywordDef = { code(cxt) {...} }` of `code: (cxt:
// KeywordCxt) => void`), as a method or an arrow, in the interface's file
// or another, through an intersection's first member, and in functions
// nested in it that read the parameter.
TEST(CallEvidence, TypeScriptObjectLiteralFunctionsTakeTheDeclaredSignature) {
  const File context{"./lib/context.ts",
                     "export class KeywordCxt {\n  ok(c: string) {}\n  error() {}\n  reset() {}\n}\n"};
  const File other{"./lib/other.ts", "export class Other {\n  ok(c: string) {}\n  error() {}\n  reset() {}\n}\n"};
  const std::string interface = "export interface KeywordDef {\n  keyword: string\n"
                                "  code: (cxt: KeywordCxt, ruleType?: string) => void\n}\n"
                                "export interface Added {\n  extra?: boolean\n}\n";
  const std::string body = "  keyword: 'x',\n  code(cxt) {\n    cxt.ok('a')\n"
                           "    function inner(): void {\n      cxt.reset()\n    }\n    inner()\n  },\n}\n"
                           "export const arrow: KeywordDef = {\n  keyword: 'y',\n  code: (cxt) => {\n    cxt.error()\n  },\n}\n";
  const std::vector<std::string> present = {"code -> ok@./lib/context.ts:2", "inner -> reset@./lib/context.ts:4",
                                            "code -> error@./lib/context.ts:3"};
  const std::vector<std::string> absent = {"code -> ok@./lib/other.ts:2", "inner -> reset@./lib/other.ts:4",
                                           "code -> error@./lib/other.ts:3"};
  run_cases({
      {"the declared type in another file",
       {context, other, {"./lib/types.ts", "import type { KeywordCxt } from './context'\n" + interface},
        {"./lib/def.ts", "import type { KeywordDef, Added } from './types'\n"
                         "export const def: KeywordDef & Added = {\n" + body}},
       present, absent},
      {"the declared type in the literal's file",
       {context, other,
        {"./lib/def.ts", "import type { KeywordCxt } from './context'\n" + interface +
                             "export const def: KeywordDef & Added = {\n" + body}},
       present, absent},
  });
}

// An object's `constructor` is its class: `this.constructor.getType()`,
// `node.constructor.getType()` and a local holding `node.constructor`
// run the class's static method, never the instance method of the name
// (which, called from itself, was taken for a recursion); so does a
// value declared `typeof LexicalNode`.
TEST(CallEvidence, TypeScriptCallsOnAClassObjectRunItsStaticMethods) {
  const File node{"./node.ts", "export class LexicalNode {\n  declare ['constructor']: typeof LexicalNode\n"
                               "  static getType(): string {\n    return 'n'\n  }\n"
                               "  getType(): string {\n    return this.constructor.getType()\n  }\n}\n"};
  const std::string uses = "export function ofNode(node: LexicalNode) {\n  const k = node.constructor\n"
                           "  return k.getType()\n}\n"
                           "export function direct(node: LexicalNode) {\n  return node.constructor.getType()\n}\n"
                           "export function byClass(c: typeof LexicalNode) {\n  return c.getType()\n}\n";
  const std::vector<std::string> present = {"ofNode -> getType@./node.ts:3", "direct -> getType@./node.ts:3",
                                            "byClass -> getType@./node.ts:3"};
  const std::vector<std::string> absent = {"ofNode -> getType@./node.ts:6", "direct -> getType@./node.ts:6",
                                           "byClass -> getType@./node.ts:6"};
  std::vector<std::string> own = present, own_absent = absent;
  own.push_back("getType -> getType@./node.ts:3");
  own_absent.push_back("getType -> getType@./node.ts:6");
  run_cases({
      {"in the class's file", {{node.path, node.source + uses}}, own, own_absent},
      {"in another file", {node, {"./use.ts", "import { LexicalNode } from './node'\n" + uses}}, present, absent},
  });
}

// A value of an alias giving its type parameter's class (`type Klass<T
// extends LexicalNode> = ... T['constructor']`) is the bound's class
// itself: `klass.getType()` runs the static method, whether the value is a
// parameter, a field of an object type, a local holding that field or what
// a Map alias's `get` gives, the alias in the caller's file or another.
TEST(CallEvidence, TypeScriptValuesOfAnAliasGivingItsParametersClass) {
  const File node{"./node.ts", "export class LexicalNode {\n  static getType(): string {\n    return 'n'\n  }\n"
                               "  getType(): string {\n    return 'i'\n  }\n}\n"};
  const std::string aliases =
      "type GenericConstructor<T> = new (...args: any[]) => T;\n"
      "export type Klass<T extends LexicalNode> =\n  InstanceType<T['constructor']> extends T\n"
      "    ? T['constructor']\n    : GenericConstructor<T> & T['constructor'];\n"
      "export type RegisteredNode = {\n  klass: Klass<LexicalNode>;\n};\n"
      "export type RegisteredNodes = Map<string, RegisteredNode>;\n";
  const std::string uses =
      "export function given(klass: Klass<LexicalNode>) {\n  return klass.getType()\n}\n"
      "export function bounded<T extends LexicalNode>(klass: Klass<T>) {\n  return klass.getType()\n}\n"
      "export function field(node: RegisteredNode) {\n  return node.klass.getType()\n}\n"
      "export function held(node: RegisteredNode) {\n  const nodeClass = node.klass\n  return nodeClass.getType()\n}\n"
      "export function fromMap(nodes: RegisteredNodes, type: string) {\n  const registered = nodes.get(type)\n"
      "  if (registered === undefined) throw new Error(type)\n  return registered.klass.getType()\n}\n"
      "export function instance(node: LexicalNode) {\n  return node.getType()\n}\n";
  std::vector<std::string> present, absent;
  for (const char* caller : {"given", "bounded", "field", "held", "fromMap"}) {
    present.push_back(std::string(caller) + " -> getType@./node.ts:2");
    absent.push_back(std::string(caller) + " -> getType@./node.ts:5");
  }
  present.push_back("instance -> getType@./node.ts:5");
  const std::string imports = "import { LexicalNode } from './node'\n";
  run_cases({
      {"the alias beside its callers", {node, {"./editor.ts", imports + aliases + uses}}, present, absent},
      {"the alias imported",
       {node, {"./editor.ts", imports + aliases},
        {"./utils.ts", imports + "import type { Klass, RegisteredNode, RegisteredNodes } from './editor'\n" + uses}},
       present, absent},
  });
}

// `super.m()` in a class whose base lacks `m` runs the nearest ancestor's
// (`class If extends BlockNode`, BlockNode's base ParentNode defines
// `optimizeNodes`), in the file or in a base's file; never the root's.
TEST(CallEvidence, TypeScriptSuperCallsPastABaseThatLacksTheMethod) {
  const std::string root = "export abstract class Node {\n  optimize(): number {\n    return 0\n  }\n}\n";
  const std::string parent = "export abstract class ParentNode extends Node {\n  optimize(): number {\n    return 1\n  }\n"
                             "  render(o: string): string {\n    return o\n  }\n}\n";
  const std::string heirs =
      "abstract class BlockNode extends ParentNode {\n  render(o: string): string {\n    return super.render(o)\n  }\n}\n"
      "abstract class For extends BlockNode {}\n"
      "class If extends BlockNode {\n  optimize(): number {\n    return super.optimize()\n  }\n}\n"
      "class ForLoop extends For {\n  render(o: string): string {\n    return super.render(o)\n  }\n}\n";
  const std::vector<std::string> absent = {"optimize -> optimize@./nodes.ts:2", "optimize -> optimize@./base.ts:2"};
  run_cases({
      {"the hierarchy in one file",
       {{"./nodes.ts", root + parent + heirs}},
       {"optimize -> optimize@./nodes.ts:7", "render -> render@./nodes.ts:10", "render -> render@./nodes.ts:15"},
       absent},
      {"the base's base in another file",
       {{"./base.ts", root + parent}, {"./nodes.ts", "import { ParentNode } from './base'\n" + heirs}},
       {"optimize -> optimize@./base.ts:7", "render -> render@./base.ts:10", "render -> render@./nodes.ts:3"},
       absent},
  });
}

// A field a package's base class declares (`tr.before` of `class
// Transaction extends Transform`, Transform prosemirror-transform's, and
// `this.doc` inside it) holds the package's object: its method is none of
// the project's of the name. What a class's static method says it returns
// (`static between(): Selection`) is what a call on its result runs on, in
// the class's file (a recursion there included) and across files.
TEST(CallEvidence, TypeScriptPackageBasesFieldsAndStaticMethodsResults) {
  const File selection{"./selection.ts",
                       "export class Selection {\n  eq(other: Selection): boolean {\n    return other === this\n  }\n"
                       "  getBookmark(): string {\n    return TextSelection.between(1).getBookmark()\n  }\n}\n"
                       "export class TextSelection extends Selection {\n  getBookmark() {\n    return 't'\n  }\n"
                       "  static between(a: number): Selection {\n    return new TextSelection()\n  }\n"
                       "  static make(): TextSelection {\n    return new TextSelection()\n  }\n}\n"
                       "export class Bookmark {\n  resolve(doc: number) {\n    return doc\n  }\n}\n"};
  const File transaction{"./transaction.ts",
                         "import { Transform } from 'prosemirror-transform'\n"
                         "export class Transaction extends Transform {\n  insertText(from: number) {\n"
                         "    return this.doc.resolve(from)\n  }\n}\n"};
  const File state{"./state.ts",
                   "import { Transaction } from './transaction'\nimport { TextSelection } from './selection'\n"
                   "export function apply(tr: Transaction, doc: number) {\n  return tr.before.eq(doc)\n}\n"
                   "export function between() {\n  return TextSelection.between(2).getBookmark()\n}\n"
                   "export function made() {\n  return TextSelection.make().getBookmark()\n}\n"};
  run_cases({{"a package's base, static results",
              {selection, transaction, state},
              {"getBookmark -> getBookmark@./selection.ts:5", "between -> getBookmark@./selection.ts:5",
               "made -> getBookmark@./selection.ts:10"},
              {"apply -> eq@./selection.ts:2", "insertText -> resolve@./selection.ts:21",
               "between -> getBookmark@./selection.ts:10", "getBookmark -> getBookmark@./selection.ts:10"}}});
}

// A field read through an alias of a union of interfaces (`a.origin` of
// `a: PointCaret` of `TextPointCaret<..> | SiblingCaret<..>`) is the field
// its members declare, `origin: T` of their base, the bound's class: its
// method runs, never another class's of the name.
TEST(CallEvidence, TypeScriptFieldsOfAUnionAliasesMembers) {
  const File node{"./node.ts", "export class LexicalNode {\n  getKey(): string {\n    return 'k'\n  }\n}\n"
                               "export class TextNode extends LexicalNode {}\n"
                               "export class Editor {\n  getKey(): string {\n    return 'e'\n  }\n}\n"};
  const File caret{"./caret.ts",
                   "import { LexicalNode, TextNode } from './node'\n"
                   "export interface BaseCaret<T extends LexicalNode> {\n  readonly origin: T;\n}\n"
                   "export interface SiblingCaret<T extends LexicalNode = LexicalNode> extends BaseCaret<T> {\n"
                   "  readonly sibling: boolean;\n}\n"
                   "export interface TextPointCaret<T extends TextNode = TextNode> extends BaseCaret<T> {\n"
                   "  readonly offset: number;\n}\n"
                   "export type PointCaret = TextPointCaret<TextNode> | SiblingCaret<LexicalNode>;\n"};
  run_cases({{"the alias imported",
              {node, caret,
               {"./use.ts", "import type { PointCaret } from './caret'\n"
                            "export function compare(a: PointCaret) {\n  return a.origin.getKey()\n}\n"}},
              {"compare -> getKey@./node.ts:2"},
              {"compare -> getKey@./node.ts:8"}}});
}

// `this._parser.pause()` in `Protocol.prototype.destroy`, of a field the
// constructor function fills with `new Parser(..)`, beside the class's own
// `pause` that delegates to it: the field holds the other class's object,
// found by the resolver, never the caller's class's method of the name,
// which stays the answer where no other class of the name is in sight.
TEST(CallEvidence, JavaScriptFieldsOfThisHoldAnotherClassesObject) {
  const File parser{"./protocol/Parser.js", "module.exports = Parser;\nfunction Parser(options) {\n  this._x = 1;\n}\n"
                                           "Parser.prototype.pause = function() {\n  this._paused = true;\n};\n"};
  run_cases({
      {"a constructor function's field, and an ES class's",
       {parser,
        {"./protocol/Protocol.js", "var Parser = require('./Parser');\nmodule.exports = Protocol;\n"
                                   "function Protocol(options) {\n  this._parser = new Parser({\n    config: 1\n  });\n}\n"
                                   "Protocol.prototype.pause = function() {\n  this._parser.pause();\n};\n"
                                   "Protocol.prototype.destroy = function() {\n  this._destroyed = true;\n"
                                   "  this._parser.pause();\n};\n"},
        {"./Connection.js", "const Parser = require('./protocol/Parser');\nclass Connection {\n"
                            "  constructor() {\n    this._parser = new Parser();\n  }\n"
                            "  pause() {\n    return 1\n  }\n  end() {\n    this._parser.pause()\n  }\n}\n"
                            "module.exports = Connection;\n"}},
       {"destroy -> pause@./protocol/Parser.js:5", "pause -> pause@./protocol/Parser.js:5",
        "end -> pause@./protocol/Parser.js:5"},
       {"destroy -> pause@./protocol/Protocol.js:8", "end -> pause@./Connection.js:6"}},
      {"a field of a list's own class, no other class's method of the name in sight",
       {{"./list.js", "function Node(v) {\n  this.next = null;\n}\n"
                      "Node.prototype.drop = function() {\n  return 1;\n};\n"
                      "Node.prototype.clear = function() {\n  this.next.drop();\n};\nmodule.exports = Node;\n"}},
       {"clear -> drop@./list.js:4"},
       {}},
  });
}

// A value of a union alias whose members are interfaces over a class
// (`type Result<T, E> = Ok<T, E> | Err<T, E>`, `interface Ok<T, E> extends
// Omit<ResultImpl<T, E>, 'error'>`) runs that class's methods, even where a
// constant of the alias's name (`export const Result = ResultImpl as ..`)
// is the module's default export and the module has a function of the
// method's name for curried calls.
TEST(CallEvidence, TypeScriptUnionsOfInterfacesOverAClassRunItsMethods) {
  const File result{"./result.ts",
                    "class ResultImpl<T, E> {\n  match<A>(m: Matcher<T, E, A>): A {\n    return m.Ok(this.value)\n  }\n"
                    "  map<U>(f: (t: T) => U): Result<U, E> {\n    return this as any\n  }\n"
                    "  static ok<T, E>(t: T): Result<T, E> {\n    return new ResultImpl<T, E>() as Result<T, E>\n  }\n}\n"
                    "export interface Ok<T, E> extends Omit<ResultImpl<T, E>, 'error' | 'cast'> {\n  value: T;\n}\n"
                    "export interface Err<T, E> extends Omit<ResultImpl<T, E>, 'value' | 'cast'> {\n  error: E;\n}\n"
                    "export function match<T, E, A>(matcher: Matcher<T, E, A>, result?: Result<T, E>) {\n"
                    "  return result\n}\n"
                    "export interface ResultConstructor {\n  ok: typeof ResultImpl.ok;\n}\n"
                    "export const Result: ResultConstructor = ResultImpl as ResultConstructor;\n"
                    "export type Result<T, E> = Ok<T, E> | Err<T, E>;\n"
                    "export default Result;\n"};
  run_cases({
      {"a parameter of the alias, the module imported by default, by name, or the call in its own module",
       {result,
        {"./toolbelt.ts", "import Result from './result.js';\n"
                          "export function transpose<T, E>(result: Result<T, E>) {\n"
                          "  return result.match({ Ok: (v) => v })\n}\n"},
        {"./task.ts", "import { Result } from './result.js';\n"
                      "export function run<T, E>(other: Result<T, E>) {\n"
                      "  return other.match({ Ok: (v) => v })\n}\n"},
        {"./own.ts", "import * as result from './result.js';\n"
                     "export function mapped<T, E>(r: result.Result<T, E>) {\n  return r.map((v) => v)\n}\n"}},
       {"transpose -> match@./result.ts:2", "run -> match@./result.ts:2", "mapped -> map@./result.ts:5"},
       {"transpose -> match@./result.ts:18", "run -> match@./result.ts:18"}},
  });
}

// `NS.f()` of a namespace (`export namespace RestHttpErrors { export
// function invalidData() }`, a namespace merged with a class of its name)
// reaches the namespace's function through a barrel's `export *` as it
// does from the module itself; a class's method named through the barrel
// is that class's, never another class's of the name in an earlier module
// the barrel hands on.
TEST(CallEvidence, TypeScriptNamespaceFunctionsAndClassesThroughABarrel) {
  const std::vector<File> files = {
      {"./errors.ts", "export namespace RestHttpErrors {\n  export function invalidData(data: string): Error {\n"
                      "    return new Error(data)\n  }\n}\n"
                      "export class Route {\n  find(r: string) {\n    return r\n  }\n}\n"
                      "export namespace Route {\n  export function make(): Route {\n    return new Route()\n  }\n}\n"},
      {"./router/external.ts", "export class ExternalRoutes {\n  find(r: string) {\n    return r\n  }\n}\n"},
      {"./router/table.ts", "export class RoutingTable {\n  find(r: string) {\n    return r\n  }\n}\n"},
      {"./router/index.ts", "export * from './external'\nexport * from './table'\n"},
      {"./index.ts", "export * from './errors'\nexport * from './router'\n"},
      {"./coercion/coerce.ts",
       "import { RestHttpErrors, Route, RoutingTable } from '../'\n"
       "export function coerce(d: string) {\n  throw RestHttpErrors.invalidData(d)\n}\n"
       "export function build() {\n  return Route.make()\n}\n"
       "export class Handler {\n  constructor(protected readonly routes = new RoutingTable()) {}\n"
       "  route(r: string) {\n    return this.routes.find(r)\n  }\n}\n"},
  };
  run_cases({{"through the barrel",
              files,
              {"coerce -> invalidData@./errors.ts:2", "build -> make@./errors.ts:12",
               "route -> find@./router/table.ts:2"},
              {"route -> find@./router/external.ts:2", "route -> find@./errors.ts:7"}}});
}

// A parameter typed by a name another module of the project hands on
// from a package (`export * from '@loopback/express'`) is an object of that
// package: `response.redirect()` runs its method, never the caller's own
// class's method of the name.
TEST(CallEvidence, TypeScriptTypesAModuleHandsOnFromAPackageAreThePackages) {
  run_cases({
      {"a star re-export of a package",
       {{"./types.ts", "export * from 'express'\nexport type Send = (r: string) => void\n"},
        {"./server.ts", "import { Response } from './types'\nexport class RestServer {\n"
                        "  redirect(from: string, to: string) {}\n"
                        "  toUi(response: Response, url: string) {\n    response.redirect(302, url)\n  }\n}\n"}},
       {},
       {"toUi -> redirect@./server.ts:3"}},
  });
}

// A function that declares what `this` is (`function compile(this: Ajv)`)
// reads `this.x` as a field of that class, of another file: a method of
// the field's own type runs, or the language's (a Set's `add`), never a
// project method found by its name alone.
TEST(CallEvidence, TypeScriptFunctionsDeclaringThisReadItsFields) {
  run_cases({
      {"a Set field and a class-typed field of the declared this",
       {{"./lib/core.ts", "import { Scope } from './scope'\nexport default class Ajv {\n"
                          "  readonly _compilations: Set<string> = new Set()\n  scope: Scope\n}\n"},
        {"./lib/scope.ts", "export class Scope {\n  add(a: string) {}\n}\n"},
        {"./lib/codegen.ts", "export class CodeGen {\n  add(a: string) {}\n}\n"},
        {"./lib/compile.ts",
         "import type Ajv from './core'\nexport function compileSchema(this: Ajv, s: string) {\n"
         "  this._compilations.add(s)\n  this.scope.add(s)\n}\n"}},
       {"compileSchema -> add@./lib/scope.ts:2"},
       {"compileSchema -> add@./lib/codegen.ts:2"}},
  });
}

// A class extending a base another file exports as its default, imported
// under a name of the importer's choosing: `this.m()` and `super.m()` run
// the base's method, as they do for a base imported by its own name, and
// so do an object declared of it (imported as a value or as a type only)
// and one of its heir in a third file.
TEST(CallEvidence, TypeScriptBaseImportedAsADefaultExport) {
  run_cases({
      {"this and super calls reach the default-exported base under its second name",
       {{"./lib/core.ts", "export default class Ajv {\n  addKeyword(k: string) {}\n  _addVocabularies() {}\n}\n"},
        {"./lib/other.ts", "export class Ajv {\n  addKeyword(k: string) {}\n  _addVocabularies() {}\n}\n"},
        {"./lib/2019.ts",
         "import AjvCore from './core'\nexport class Ajv2019 extends AjvCore {\n"
         "  _addVocabularies() {\n    super._addVocabularies()\n    this.addKeyword('a')\n  }\n}\n"},
        {"./lib/use.ts",
         "import Core from './core'\nimport { Ajv2019 } from './2019'\n"
         "export function typed(a: Core) {\n  a.addKeyword('b')\n}\n"
         "export function heir(a: Ajv2019) {\n  a.addKeyword('c')\n}\n"},
        {"./lib/standalone.ts",
         "import type AjvCore from './core'\nexport function standalone(ajv: AjvCore) {\n  ajv.addKeyword('d')\n}\n"}},
       {"_addVocabularies -> _addVocabularies@./lib/core.ts:3", "_addVocabularies -> addKeyword@./lib/core.ts:2",
        "typed -> addKeyword@./lib/core.ts:2", "heir -> addKeyword@./lib/core.ts:2",
        "standalone -> addKeyword@./lib/core.ts:2"},
       {"_addVocabularies -> _addVocabularies@./lib/other.ts:3", "_addVocabularies -> addKeyword@./lib/other.ts:2",
        "_addVocabularies -> _addVocabularies@./lib/2019.ts:3", "typed -> addKeyword@./lib/other.ts:2",
        "heir -> addKeyword@./lib/other.ts:2", "standalone -> addKeyword@./lib/other.ts:2"}},
  });
}

// An object reached from one a guard narrowed (`const next = node.
// getNextSibling()` after `if (!isText(node)) return`, the node itself
// read from a selection another guard narrowed) and then tested by a guard
// of its own is what that last guard says; an object a method of a tested
// one returns is not what the guard says, a second name of it is.
TEST(CallEvidence, TypeScriptGuardOfAnObjectReachedThroughGuardedOnes) {
  run_cases({
      {"three guards of another file along one chain",
       {{"./src/nodes.ts",
         "export class LexicalNode {\n  getNextSibling(): LexicalNode | null { return null }\n  getTextContent() { return '' }\n}\n"
         "export class TextNode extends LexicalNode {\n  getTextContent() { return 'a' }\n}\n"
         "export class RangeSelection {\n  anchor: Point\n  isCollapsed() { return true }\n  getTextContent() { return '' }\n}\n"
         "export class Point {\n  getNode(): LexicalNode { return new LexicalNode() }\n}\n"
         "export function $isTextNode(n: LexicalNode | null | undefined): n is TextNode {\n  return n instanceof TextNode\n}\n"
         "export function $isRangeSelection(n: unknown): n is RangeSelection {\n  return n instanceof RangeSelection\n}\n"
         "export function $getSelection(): RangeSelection | null { return null }\n"},
        {"./src/use.ts",
         "import { $isTextNode, $isRangeSelection, $getSelection } from './nodes'\n"
         "function move(c: string) {\n"
         "  const selection = $getSelection();\n"
         "  if (!$isRangeSelection(selection) || !selection.isCollapsed()) {\n    return;\n  }\n"
         "  const anchorNode = selection.anchor.getNode();\n"
         "  if (!$isTextNode(anchorNode)) {\n    return;\n  }\n"
         "  const nextSibling = anchorNode.getNextSibling();\n"
         "  if (c === 'a') {\n    return;\n  } else if (\n    $isTextNode(nextSibling) &&\n    nextSibling.getTextContent() === c\n  ) {\n    return;\n  }\n"
         "}\n"}},
       {"move -> getTextContent@./src/nodes.ts:6", "move -> isCollapsed@./src/nodes.ts:10",
        "move -> getNextSibling@./src/nodes.ts:2"},
       {"move -> getTextContent@./src/nodes.ts:11", "move -> getTextContent@./src/nodes.ts:3"}},
      {"what a method of a tested object returns is not what the guard says; a second name of it is",
       {{"./src/tree.ts",
         "export class LexicalNode {\n  isInline() { return true }\n}\n"
         "export class ElementNode extends LexicalNode {\n  isInline() { return false }\n"
         "  getFirstChild(): LexicalNode | null { return null }\n}\n"
         "export function $isElementNode(n: LexicalNode | null): n is ElementNode {\n  return n instanceof ElementNode\n}\n"},
        {"./src/block.ts",
         "import { LexicalNode, $isElementNode } from './tree'\n"
         "export function leaf(node: LexicalNode, ok: boolean) {\n  if (!$isElementNode(node) || ok) {\n    return\n  }\n"
         "  const firstChild = node.getFirstChild()\n  return firstChild!.isInline()\n}\n"
         "export function same(node: LexicalNode) {\n  if (!$isElementNode(node)) {\n    return\n  }\n"
         "  const also = node\n  return also.isInline()\n}\n"}},
       {"leaf -> isInline@./src/tree.ts:2", "same -> isInline@./src/tree.ts:5", "leaf -> getFirstChild@./src/tree.ts:6"},
       {"leaf -> isInline@./src/tree.ts:5", "same -> isInline@./src/tree.ts:2"}},
  });
}

// A function of an object literal (a proxy's or a property descriptor's
// handler, an object a function returns) runs through that object only:
// a call on an object of unknown type in another file is never it, though
// a class's method of the name is still taken, an object the caller
// imports still runs its own, and an object declared with an interface, or
// made by a function whose result no type describes, may be such a literal.
TEST(CallEvidence, TypeScriptObjectLiteralFunctionsRunOnlyThroughTheirObject) {
  const File util{"./src/util.ts",
                  "export function lazy(getter) {\n  return new Proxy({}, {\n"
                  "    has(_, prop) { return Reflect.has(getter(), prop); },\n"
                  "    get(_, prop) { return Reflect.get(getter(), prop); },\n  });\n}\n"
                  "export function defineLazy(o) {\n  Object.defineProperty(o, 'v', { set(v) {} });\n}\n"
                  "export function view(m: Map<string, number>): View {\n"
                  "  return { add: (k) => m.has(k), delete: (k) => m.delete(k) };\n}\n"
                  "export interface View { add(k: string): boolean; delete(k: string): boolean }\n"
                  "export const api = {\n  start() { return 1; },\n};\n"};
  const File box{"./src/box.ts", "export class Box {\n  open() {}\n}\n"};
  run_cases({
      {"calls on unknown objects reach no handler; an imported object and a class's method stay",
       {util, box,
        {"./src/schemas.ts",
         "import { lazy, defineLazy, view, api } from './util';\nimport { Box } from './box';\n"
         "export function check(inst, x: any) {\n  inst._zod.traits.has('a');\n  x.get('b');\n"
         "  x.set(1);\n  inst.seen.add(x);\n  inst.seen.delete(x);\n}\n"
         "export function run(b) {\n  api.start();\n  b.open();\n}\n"}},
       {"run -> start@./src/util.ts:15", "run -> open@./src/box.ts:2"},
       {"check -> has@./src/util.ts:3", "check -> get@./src/util.ts:4", "check -> set@./src/util.ts:8",
        "check -> add@./src/util.ts:11", "check -> delete@./src/util.ts:11"}},
      {"what a function returns, declared with an interface or with no type, may be its object literal",
       {util,
        {"./src/measure.ts", "export function measureUtils(max: number) {\n  return {\n"
                             "    time(fn) { return fn(); },\n  };\n}\n"},
        {"./src/use.ts", "import { measureUtils } from './measure';\nimport { view } from './util';\n"
                         "export function timed() {\n  const m = measureUtils(1);\n  m.time(() => 1);\n"
                         "  const v = view(new Map());\n  v.add('k');\n}\n"}},
       {"timed -> time@./src/measure.ts:3", "timed -> add@./src/util.ts:11"},
       {}},
      {"an object declared with an interface of the project may be an object literal",
       {{"./src/types.ts", "export interface TimestampProvider {\n  now(): number;\n}\n"},
        {"./src/dateTimestampProvider.ts", "export const dateTimestampProvider = {\n  now() { return 0; },\n};\n"},
        {"./src/ReplaySubject.ts",
         "import { TimestampProvider } from './types';\nimport { dateTimestampProvider } from './dateTimestampProvider';\n"
         "export class ReplaySubject {\n  private _provider: TimestampProvider = dateTimestampProvider;\n"
         "  trim() { return this._provider.now(); }\n}\n"
         "export function stamp(p: TimestampProvider) { return p.now(); }\n"}},
       {"trim -> now@./src/dateTimestampProvider.ts:2", "stamp -> now@./src/dateTimestampProvider.ts:2"},
       {}},
  });
}

// In its own file too: a call on a parameter the file says nothing of
// reaches no object literal's function made in another function (a
// stream's callback is handed the stream's controller), while a local
// given the literal, or what a function returns, still does; and a call on
// an object reaches a function given to an object's property before a
// declared function of that name.
TEST(CallEvidence, JavaScriptObjectsInTheirOwnFile) {
  run_cases({
      {"an untyped parameter holds no literal made elsewhere in the file",
       {{"./src/jsonl.ts",
         "function makeController() {\n  const c = {\n    enqueue: (v: number) => v,\n    close: () => 0,\n  };\n"
         "  c.close();\n  return c;\n}\n"
         "export function produce() {\n  return new TransformStream({\n    transform(chunk, controller) {\n"
         "      controller.enqueue(chunk);\n    },\n  });\n}\n"
         "export function consume() {\n  const made = makeController();\n  made.enqueue(1);\n}\n"}},
       {"makeController -> close@./src/jsonl.ts:4", "consume -> enqueue@./src/jsonl.ts:3"},
       {"transform -> enqueue@./src/jsonl.ts:3"}},
      {"`self.send()` is the prototype's send, not the module's function of that name",
       {{"./send/index.js",
         "function send(req, path) {\n  return new SendStream(req, path);\n}\n"
         "function SendStream(req, path) {\n  this.req = req;\n}\n"
         "SendStream.prototype.pipe = function pipe(res) {\n  var self = this;\n  self.send(res);\n};\n"
         "SendStream.prototype.send = function send(path) {\n  return path;\n};\n"
         "module.exports = send;\n"}},
       {"pipe -> send@./send/index.js:11"},
       {"pipe -> send@./send/index.js:1"}},
      {"a call on an object the file cannot type runs no other file's plain function of that name",
       {{"./src/common.ts", "export function set(o: any, k: string, v: any) { o[k] = v; }\n"},
        {"./src/proxy.ts",
         "import { set } from './common';\nexport const traps = {\n  deleteProperty(state, prop: string) {\n"
         "    state.assigned.set(prop, false);\n    return true;\n  },\n};\n"
         "export function assign(state: any) {\n  set(state, 'a', 1);\n}\n"}},
       {"assign -> set@./src/common.ts:1"},
       {"deleteProperty -> set@./src/common.ts:1"}},
  });
}

// A default export is taken under whatever name its importer gives it,
// and through `export { default as x } from`; a name exported under
// another (`export { a as b }`) is its function, the file's own or one
// the file imports.
TEST(CallEvidence, TypeScriptExportsUnderAnotherName) {
  run_cases({
      {"a default-exported function, class or name, imported under another name",
       {{"./src/lib/impl.ts", "export function alpha() { return 1; }\nexport default function delta() { return 4; }\n"},
        {"./src/lib/klass.ts", "export default class Def {\n  go() { return 1; }\n}\n"},
        {"./src/lib/named.ts", "function inner() { return 2; }\nexport default inner;\n"},
        {"./src/lib/index.ts", "export { default as delta2 } from './impl';\n"},
        {"./src/lib/mid.ts", "import { alpha } from './impl';\nfunction own() { return 3; }\n"
                             "export { alpha as viaMid, own as mine };\n"},
        {"./src/app.ts",
         "import whatever from './lib/impl';\nimport Klass from './lib/klass';\nimport named from './lib/named';\n"
         "import { delta2 } from './lib';\nimport { viaMid, mine } from './lib/mid';\n"
         "export function d1() { whatever(); }\nexport function d2() { return new Klass(); }\n"
         "export function d3() { named(); }\nexport function d4() { delta2(); }\n"
         "export function d5() { viaMid(); }\nexport function d6() { mine(); }\n"}},
       {"d1 -> delta@./src/lib/impl.ts:2", "d2 -> Def@./src/lib/klass.ts:1", "d3 -> inner@./src/lib/named.ts:1",
        "d4 -> delta@./src/lib/impl.ts:2", "d5 -> alpha@./src/lib/impl.ts:1", "d6 -> own@./src/lib/mid.ts:2"},
       {"d1 -> alpha@./src/lib/impl.ts:1", "d1 -> exports@./src/lib/impl.ts:2", "d3 -> exports@./src/lib/named.ts:2"}},
  });
}

// A barrel's star exports hand on declarations, not functions added to an
// object; and routes through types that name another type: an alias of one class
// (`type AnyCollection = Collection<any>`, through an interface extending
// the class that holds the fields) and an interface that picks another's
// members (`extends Pick<Collection<T>, 'get'>`), which the checker reads
// as that type and a match by name alone sends to another class; an
// interface's function-valued member (`get: () => T`) runs what the
// object was given, never another file's object literal of the name.
TEST(CallEvidence, TypeScriptBindingsTheCheckerFollows) {
  run_cases({
      {"a function a module's `let` holds, imported through a barrel file, over a function another file adds "
       "to an object (`traps.set = function`), which runs through that object only",
       {{"./src/utils/common.ts", "export let set = (thing: any, key: any, value: any) => {\n  thing[key] = value\n}\n"
                                  "export var get = function (thing: any, key: any) {\n  return thing[key]\n}\n"},
        {"./src/internal.ts", "export * from './utils/common'\nexport * from './core/proxy'\n"},
        {"./src/core/proxy.ts", "export const arrayTraps: any = {}\narrayTraps.set = function (state: any, prop: any) {\n  return true\n}\n"
                                "arrayTraps.get = function (state: any, prop: any) {\n  return 1\n}\n"
                                "export function trap(state: any) {\n  return arrayTraps.get(state, 'a')\n}\n"},
        {"./src/core/current.ts", "import { set, get } from '../internal'\n"
                                  "export function current(copy: any) {\n  set(copy, 'a', get(copy, 'b'))\n}\n"}},
       {"current -> set@./src/utils/common.ts:1", "current -> get@./src/utils/common.ts:4",
        "trap -> get@./src/core/proxy.ts:5"},
       {"current -> set@./src/core/proxy.ts:2", "current -> get@./src/core/proxy.ts:5"}},
      {"fields through an alias of an interface that extends a class, and an interface built by Pick of one",
       {{"./src/SortedMap.ts", "export class SortedMap<K, V> {\n  get(k: K) {}\n  entries() {}\n}\n"},
        {"./src/collection/state.ts", "import { SortedMap } from '../SortedMap'\n"
                                      "export class StateManager<K, V> {\n  public syncedData: SortedMap<K, V>\n"
                                      "  onChange() {}\n}\n"},
        {"./src/collection/index.ts", "import { StateManager } from './state'\n"
                                      "export interface Collection<T> extends CollectionImpl<T> {\n  readonly utils: T\n}\n"
                                      "export class CollectionImpl<T> {\n  public _state: StateManager<string, T>\n"
                                      "  get(k: string) {}\n  entries() {}\n}\n"},
        {"./src/types.ts", "import type { Collection } from './collection/index'\n"
                           "export interface CollectionLike<T> extends Pick<Collection<T>, 'get' | 'entries'> {}\n"},
        {"./src/client.ts", "import type { Collection } from './collection/index'\n"
                            "import type { CollectionLike } from './types'\n"
                            "import type { Readable } from './stores'\n"
                            "type AnyCollection = Collection<any>\n"
                            "type CollectionRecord = {\n  collection: AnyCollection\n  flag: boolean\n}\n"
                            "export class Client {\n  private byId = new Map<string, CollectionRecord>()\n"
                            "  dehydrate() {\n    for (const { collection } of this.byId.values()) {\n"
                            "      collection._state.syncedData.entries()\n      collection._state.onChange()\n    }\n  }\n"
                            "  look(like: CollectionLike<number>) {\n    like.entries()\n    like.get('a')\n  }\n"
                            "  read(store: Readable<number>) {\n    store.get()\n    store.set(1)\n  }\n}\n"},
        {"./src/stores.ts", "export interface ReadableStore<T> {\n  get: () => T\n}\n"
                            "export interface WritableStore<T> extends ReadableStore<T> {\n"
                            "  set: ((up: (p: T) => T) => void) & ((v: T) => void)\n}\n"
                            "export type Readable<T> = WritableStore<T>\n"},
        {"./src/sieve-cache.ts", "export function createCache() {\n  return {\n    get(k: string) {},\n"
                                 "    set(k: string, v: number) {},\n  }\n}\n"}},
       {"dehydrate -> entries@./src/SortedMap.ts:3", "dehydrate -> onChange@./src/collection/state.ts:4",
        "look -> entries@./src/collection/index.ts:8",
        "look -> get@./src/collection/index.ts:7"},
       {"dehydrate -> entries@./src/collection/index.ts:8", "look -> entries@./src/SortedMap.ts:3",
        "look -> get@./src/SortedMap.ts:2", "read -> get@./src/sieve-cache.ts:3", "read -> set@./src/sieve-cache.ts:4"}},
  });
}

TEST(CallEvidence, GoAndJava) {
  run_cases({
      {"Go: a call on what `new(T)` makes, on what a method of it returns, and on a local given that, is a method of T",
       {{"./big/int.go", "package big\n\ntype Int struct{ neg bool }\n\nfunc (z *Int) Set(x *Int) *Int {\n\treturn z\n}\n"
                         "\nfunc (z *Int) Neg(x *Int) *Int {\n\treturn z\n}\n"},
        {"./big/float.go", "package big\n\ntype Float struct{}\n\nfunc (z *Float) Set(x *Float) *Float {\n\treturn z\n}\n"
                           "\nfunc (z *Float) Neg(x *Float) *Float {\n\treturn z\n}\n"},
        {"./asn1/marshal.go", "package asn1\n\nimport \"example.com/big\"\n\nfunc marshal(n *big.Int) {\n"
                              "\tnew(big.Int).Set(n).Neg(n)\n}\n\nfunc gcd(n *big.Int) {\n\ty0 := new(big.Int).Set(n)\n"
                              "\ty0.Neg(n)\n}\n"},
        {"./big/sqrt.go", "package big\n\nfunc sqrt(y *Float) {\n\tz := new(Float).Set(y)\n\tz.Neg(y)\n}\n"}},
       {"marshal -> Set@./big/int.go:5", "marshal -> Neg@./big/int.go:9", "gcd -> Neg@./big/int.go:9",
        "sqrt -> Neg@./big/float.go:9"},
       {"marshal -> Set@./big/float.go:5", "marshal -> Neg@./big/float.go:9", "gcd -> Neg@./big/float.go:9",
        "sqrt -> Neg@./big/int.go:9"}},
      {"a Go package's function comes from the imported package; builtins and parameters are none",
       {{"./pkg/util/util.go", "package util\n\nfunc Helper() {}\n"},
        {"./other/util.go", "package other\n\nfunc Helper() {}\n\nfunc len(x int) int { return x }\n\nfunc f() {}\n"},
        {"./cmd/main.go", "package main\n\nimport \"example.com/pkg/util\"\n\nfunc main() {\n\tutil.Helper()\n\t_ = len(\"x\")\n}\n"
                          "\nfunc run(f func()) {\n\tf()\n}\n"}},
       {"main -> Helper@./pkg/util/util.go:3"},
       {"main -> Helper@./other/util.go:3", "main -> len@./other/util.go:5", "run -> f@./other/util.go:7"}},
      {"Go: a method called on an object goes to a package the file imports (a one-word path before a longer "
       "one included), never to an unrelated package's method of that name",
       {{"./sync/mutex.go", "package sync\n\ntype Mutex struct{ state int32 }\n\nfunc (m *Mutex) Lock() {}\n"},
        {"./sync/atomic/value.go", "package atomic\n\ntype Value struct{}\n"},
        {"./runtime/export_test.go", "package runtime\n\ntype RWMutex struct{}\n\nfunc (rw *RWMutex) Lock() {}\n"},
        {"./os/exec/exec.go", "package exec\n\ntype Cmd struct{ Path string }\n\nfunc (c *Cmd) Start() error {\n\treturn nil\n}\n"},
        {"./net/http/httptest/server.go", "package httptest\n\ntype Server struct{}\n\nfunc (s *Server) Start() {}\n"},
        {"./net/http/cgi/host.go",
         "package cgi\n\nimport (\n\t\"os/exec\"\n\t\"sync\"\n\t\"sync/atomic\"\n)\n\n"
         "type Handler struct {\n\tmu sync.Mutex\n\tn  atomic.Value\n}\n\n"
         "func (h *Handler) ServeHTTP() {\n\th.mu.Lock()\n\tcmd := &exec.Cmd{Path: \"x\"}\n\tcmd.Start()\n}\n"}},
       {"ServeHTTP -> Lock@./sync/mutex.go:5", "ServeHTTP -> Start@./os/exec/exec.go:5"},
       {"ServeHTTP -> Lock@./runtime/export_test.go:5", "ServeHTTP -> Start@./net/http/httptest/server.go:5"}},
      {"Go: a variable's plain declared or built type (`var d time.Duration`, a parameter, `x := &time.Timer{}`) "
       "says which imported package's method a call on it means, and so does a struct field's (`c.idle.Stop()`); a receiver of the file's own type (embedding "
       "another package's) reaches the file's method",
       {{"./math/floor.go", "package math\n\nfunc Round(x float64) float64 {\n\treturn x\n}\n"},
        {"./time/time.go", "package time\n\ntype Duration int64\n\nfunc (d Duration) Round(m Duration) Duration {\n\treturn d\n}\n"},
        {"./time/sleep.go", "package time\n\ntype Timer struct{}\n\nfunc (t *Timer) Stop() bool {\n\treturn true\n}\n"},
        {"./sync/pool.go", "package sync\n\ntype Pool struct{}\n\nfunc (p *Pool) Stop() {}\n"},
        {"./time/a.go", "package time\n\ntype noCopy struct{}\n\nfunc (*noCopy) Stop() {}\n"},
        {"./net/http/transport.go",
         "package http\n\nimport (\n\t\"math\"\n\t\"sync\"\n\t\"time\"\n)\n\n"
         "func wait(p *time.Duration) {\n\tp.Round(1)\n}\n\n"
         "func idle() {\n\tvar d time.Duration\n\td.Round(1)\n\tx := &time.Timer{}\n\tx.Stop()\n"
         "\t_ = math.Pi\n\tvar _ sync.Pool\n}\n\n"
         "type frame struct {\n\tsync.Pool\n}\n\nfunc (f *frame) fields() {}\n\nfunc (f *frame) check() {\n\tf.fields()\n}\n"
         "\ntype conn struct {\n\tidle, busy *time.Timer\n}\n\nfunc (c *conn) close() {\n\tc.idle.Stop()\n}\n"}},
       {"wait -> Round@./time/time.go:5", "idle -> Round@./time/time.go:5", "idle -> Stop@./time/sleep.go:5",
        "check -> fields@./net/http/transport.go:26", "close -> Stop@./time/sleep.go:5"},
       {"wait -> Round@./math/floor.go:3", "idle -> Round@./math/floor.go:3", "idle -> Stop@./sync/pool.go:5",
        "close -> Stop@./sync/pool.go:5", "close -> Stop@./time/a.go:5", "idle -> Stop@./time/a.go:5"}},
      {"Go: what a package's _test.go file defines is seen by that package's tests only",
       {{"./sync/mutex.go", "package sync\n\ntype Mutex struct{}\n\nfunc (m *Mutex) Lock() {}\n"},
        {"./runtime/export_test.go", "package runtime\n\ntype RWMutex struct{}\n\nfunc (rw *RWMutex) Lock() {}\n"},
        {"./runtime/lock_test.go", "package runtime\n\nfunc TestLock(m *RWMutex) {\n\tm.Lock()\n}\n"},
        {"./net/http/h2.go",
         "package http\n\nimport (\n\t\"runtime\"\n\t\"sync\"\n)\n\nfunc serve(mu *sync.Mutex) {\n\tmu.Lock()\n\t_ = runtime.GOOS\n}\n"}},
       {"TestLock -> Lock@./runtime/export_test.go:5", "serve -> Lock@./sync/mutex.go:5"},
       {"serve -> Lock@./runtime/export_test.go:5"}},
      {"Java: an imported class, its static method, and an inherited method called bare",
       {{"./src/a/Foo.java", "package a;\npublic class Foo {\n  public static void go() {}\n}\n"},
        {"./src/b/Foo.java", "package b;\npublic class Foo {\n  public static void go() {}\n}\n"},
        {"./src/a/Base.java", "package a;\npublic class Base {\n  void helper() {}\n}\n"},
        {"./src/c/Main.java", "package c;\nimport a.Foo;\nimport a.Base;\npublic class Main extends Base {\n"
                              "  void run() {\n    Foo f = new Foo();\n    Foo.go();\n    helper();\n"
                              "    System.out.println(\"x\");\n  }\n}\n"}},
       {"run -> Foo@./src/a/Foo.java:2", "run -> go@./src/a/Foo.java:3", "run -> helper@./src/a/Base.java:3"},
       {"run -> Foo@./src/b/Foo.java:2", "run -> go@./src/b/Foo.java:3"}},
      {"Java: overloads are told apart by the number of arguments (varargs take any), in the file and across files",
       {{"./src/u/Coll.java", "package u;\npublic class Coll {\n"
                              "  public static void shuffle(Object list) {\n    shuffle(list, null);\n  }\n"
                              "  public static void shuffle(Object list, Object rnd) {}\n"
                              "  public static void of(String first, String... rest) {}\n"
                              "  public static void of() {}\n}\n"},
        {"./src/u/User.java", "package u;\npublic class User {\n  void run(Coll c) {\n    c.of(\"a\", \"b\", \"c\");\n  }\n"
                              "  void once(Coll c) {\n    c.shuffle(null);\n  }\n}\n"},
        {"./src/v/Main.java", "package v;\nimport u.Coll;\npublic class Main {\n  void main() {\n    Coll.shuffle(null, null);\n  }\n}\n"}},
       {"shuffle -> shuffle@./src/u/Coll.java:6", "run -> of@./src/u/Coll.java:7", "once -> shuffle@./src/u/Coll.java:3",
        "main -> shuffle@./src/u/Coll.java:6"},
       {"shuffle -> shuffle@./src/u/Coll.java:3", "run -> of@./src/u/Coll.java:8", "once -> shuffle@./src/u/Coll.java:6",
        "main -> shuffle@./src/u/Coll.java:3"}},
      {"Java: overloads of one arity are told apart by what the arguments show (a literal, a text joined with "
       "one, a declared local, an object made or cast), in the file and across files",
       {{"./src/u/Check.java", "package u;\npublic class Check {\n"
                               "  public static void same(long a, long b) {}\n"
                               "  public static void same(Object a, Object b) {}\n"
                               "  public static void same(double a, double b) {}\n"
                               "  public static void same(String a, String b) {}\n"
                               "  public static void same(Object[] a, Object[] b) {}\n"
                               "  static void local() {\n    same(1, 2);\n  }\n}\n"},
        {"./src/v/User.java", "package v;\nimport u.Check;\npublic class User {\n"
                              "  void ints() {\n    Check.same(1, size());\n  }\n"
                              "  void texts(String s) {\n    Check.same(\"x\" + 1, s);\n  }\n"
                              "  void objects(User u) {\n    Check.same(new User(), (User) u);\n  }\n"
                              "  void reals() {\n    Check.same(1.5, 2.0);\n  }\n"
                              "  int size() { return 0; }\n}\n"}},
       {"local -> same@./src/u/Check.java:3", "ints -> same@./src/u/Check.java:3", "texts -> same@./src/u/Check.java:6",
        "objects -> same@./src/u/Check.java:4", "reals -> same@./src/u/Check.java:5"},
       {"local -> same@./src/u/Check.java:7", "ints -> same@./src/u/Check.java:7", "texts -> same@./src/u/Check.java:7",
        "objects -> same@./src/u/Check.java:7", "reals -> same@./src/u/Check.java:7"}},
      {"Java: a text never goes to an array parameter, a call named like a number's (`size()`) passes one, and "
       "arguments nothing is known of take the Object overload before the Object[] one, in the file and across files",
       {{"./src/u/Assert.java", "package u;\npublic class Assert {\n"
                                "  public static void equal(Object a, Object b) {}\n"
                                "  public static void equal(long a, long b) {}\n"
                                "  public static void equal(Object[] a, Object[] b) {}\n"
                                "  static void local(Assert x) {\n    equal(x.a(), x.b());\n  }\n"
                                "  Object a() { return null; }\n  Object b() { return null; }\n}\n"},
        {"./src/v/Test.java", "package v;\nimport u.Assert;\npublic class Test {\n"
                              "  void texts() {\n    Assert.equal(\"x\" + 1, describe());\n  }\n"
                              "  void unknown() {\n    Assert.equal(describe(), describe());\n  }\n"
                              "  void numbers(java.io.File t) {\n    Assert.equal(1, t.lastModified());\n  }\n"
                              "  void sizes(java.util.List<String> a) {\n    Assert.equal(a.size(), a.size());\n  }\n"
                              "  String describe() { return \"\"; }\n}\n"}},
       {"local -> equal@./src/u/Assert.java:3", "texts -> equal@./src/u/Assert.java:3",
        "unknown -> equal@./src/u/Assert.java:3", "numbers -> equal@./src/u/Assert.java:4",
        "sizes -> equal@./src/u/Assert.java:4"},
       {"local -> equal@./src/u/Assert.java:5", "texts -> equal@./src/u/Assert.java:5",
        "unknown -> equal@./src/u/Assert.java:5", "numbers -> equal@./src/u/Assert.java:5",
        "sizes -> equal@./src/u/Assert.java:3"}},
      {"Java: `super(...)` in a constructor calls the superclass, `this(...)` the class's constructor that "
       "takes its arguments",
       {{"./src/a/Base.java", "package a;\npublic class Base {\n  public Base(int x) {}\n}\n"},
        {"./src/b/Base.java", "package b;\npublic class Base {\n}\n"},
        {"./src/c/Kid.java", "package c;\nimport a.Base;\npublic class Kid extends Base {\n  Kid() {\n    this(1);\n  }\n"
                             "  Kid(int x) {\n    super(x);\n  }\n}\n"}},
       {"Kid -> Base@./src/a/Base.java:2", "Kid -> Kid@./src/c/Kid.java:7"},
       {"Kid -> Base@./src/b/Base.java:2", "Kid -> Kid@./src/c/Kid.java:4"}},
      {"Java: a field's declared class, and the declared result of a method of the caller's class, own the "
       "method called on them; an object of a java.lang class runs none of the project's methods",
       {{"./src/u/Log.java", "package u;\npublic class Log {\n  public void log(String m) {}\n}\n"},
        {"./src/u/Other.java", "package u;\npublic class Other {\n  public void log(String m) {}\n"
                               "  public String getMessage() { return null; }\n  public void spliterator() {}\n}\n"},
        {"./src/u/Use.java", "package u;\nimport java.util.function.Function;\npublic class Use {\n"
                             "  private final Log logger = new Log(), spare;\n"
                             "  protected Throwable cause;\n  void run() {\n    logger.log(\"x\");\n    cause.getMessage();\n  }\n"
                             "  void again() {\n    this.spare.log(\"y\");\n    made(1).log(\"z\");\n"
                             "    parts().spliterator();\n    Use.class.getMessage();\n  }\n"
                             "  Log made(int n) { return null; }\n  Iterable<String> parts() { return null; }\n"
                             "  static class Inner {\n    void later(java.util.function.Function<String, String> f) {\n"
                             "      logger.log(\"w\");\n      f.apply(\"v\");\n    }\n  }\n}\n"},
        {"./src/u/Function.java", "package u;\npublic class Function {\n  public String apply(String s) { return s; }\n}\n"}},
       {"run -> log@./src/u/Log.java:3", "again -> log@./src/u/Log.java:3", "later -> log@./src/u/Log.java:3"},
       {"run -> log@./src/u/Other.java:3", "run -> getMessage@./src/u/Other.java:4", "again -> log@./src/u/Other.java:3",
        "again -> spliterator@./src/u/Other.java:5", "again -> getMessage@./src/u/Other.java:4",
        "later -> log@./src/u/Other.java:3", "later -> apply@./src/u/Function.java:3"}},
      {"Java: a class named as the receiver runs its own static method, not the caller's same-named one; an object "
       "made where it is called runs its class's method; a caught exception's class owns what is called on it",
       {{"./src/u/Check.java", "package u;\npublic class Check {\n  public static void same(Object a, Object b) {}\n"
                               "  public void run() {}\n}\n"},
        {"./src/u/Other.java", "package u;\npublic class Other {\n  public void run() {}\n"
                               "  public String getMessage() { return null; }\n}\n"},
        {"./src/u/Wrap.java", "package u;\npublic class Wrap {\n"
                              "  public static void same(Object a, Object b) {\n    Check.same(a, b);\n  }\n"
                              "  void go() {\n    new Check().run();\n    try {\n      go();\n"
                              "    } catch (ClassNotFoundException e) {\n      e.getMessage();\n    }\n  }\n}\n"}},
       {"same -> same@./src/u/Check.java:3", "go -> run@./src/u/Check.java:4"},
       {"same -> same@./src/u/Wrap.java:3", "go -> run@./src/u/Other.java:3", "go -> getMessage@./src/u/Other.java:4"}},
      {"Java: a call on a variable of a class the project does not hold goes to none of its same-named methods; "
       "one of a type parameter's keeps the match by name",
       {{"./src/u/PrimitiveIterator.java", "package u;\npublic interface PrimitiveIterator {\n  int nextInt();\n}\n"},
        {"./src/u/Util.java", "package u;\nimport java.util.random.RandomGenerator;\npublic class Util {\n"
                              "  static void shuffle(RandomGenerator rnd, Random old) {\n    rnd.nextInt(3);\n"
                              "    old.nextInt();\n  }\n"
                              "  static <K extends PrimitiveIterator> void each(K it) {\n    it.nextInt();\n  }\n}\n"}},
       {"each -> nextInt@./src/u/PrimitiveIterator.java:3"},
       {"shuffle -> nextInt@./src/u/PrimitiveIterator.java:3"}},
      {"Java: a parameter's, a local's and a loop variable's declared class owns the method called on it, "
       "not a same-named method of the caller's file",
       {{"./src/u/List.java", "package u;\npublic interface List<E> {\n  Iter<E> iter();\n  int size();\n}\n"},
        {"./src/u/Iter.java", "package u;\npublic interface Iter<E> {\n  void set(E e);\n}\n"},
        {"./src/u/Util.java", "package u;\npublic class Util {\n"
                              "  static void fill(List<?> list, java.util.List<String> names) {\n"
                              "    Iter<Object> it = list.iter();\n    it.set(null);\n"
                              "    for (Iter<?> each : names) { each.set(null); }\n    var made = new Cell();\n"
                              "    made.set(1);\n  }\n"
                              "  static class Cell {\n    void set(Object o) {}\n    Iter<Object> iter() { return null; }\n"
                              "  }\n}\n"}},
       {"fill -> iter@./src/u/List.java:3", "fill -> set@./src/u/Iter.java:3", "fill -> set@./src/u/Util.java:11"},
       {"fill -> iter@./src/u/Util.java:12"}},
      {"Java: a chain of calls from a typed parameter, a class named as the receiver or a base's method in another "
       "file runs the method of the class each call's declared result names (a getter, not its setter of another "
       "result); a class of the project whose hierarchy lacks the method has it from a library base: none of the "
       "project's",
       {{"./src/a/Element.java", "package a;\npublic class Element {\n  public String html() { return \"\"; }\n"
                                 "  public Elements children() { return null; }\n}\n"},
        {"./src/a/Elements.java", "package a;\npublic class Elements extends java.util.ArrayList<Element> {\n"
                                  "  public String html() { return \"\"; }\n}\n"},
        {"./src/a/Document.java", "package a;\npublic class Document extends Element {\n"
                                  "  public Document settings(Settings s) { return this; }\n"
                                  "  public Settings settings() { return null; }\n"
                                  "  public Element body() { return null; }\n"
                                  "  public void charset(String c) {}\n"
                                  "  public static class Settings {\n    public Settings charset(String c) { return this; }\n"
                                  "  }\n}\n"},
        {"./src/a/Jsoup.java", "package a;\npublic class Jsoup {\n  public static Document parse(String s) { return null; }\n}\n"},
        {"./src/a/Base.java", "package a;\npublic class Base {\n  protected Element body() { return null; }\n}\n"},
        {"./src/a/Alpha.java", "package a;\npublic class Alpha {\n  public String html() { return \"\"; }\n"
                               "  public int size() { return 0; }\n}\n"},
        {"./src/b/Use.java", "package b;\nimport a.*;\npublic class Use extends Base {\n"
                             "  void run(Document doc) {\n    doc.body().html();\n    doc.settings().charset(\"x, y\");\n"
                             "    doc.body().children().size();\n  }\n"
                             "  void made() {\n    Jsoup.parse(\"<p>\").children().html();\n  }\n"
                             "  void inherited() {\n    body().html();\n  }\n}\n"}},
       {"run -> html@./src/a/Element.java:3", "run -> charset@./src/a/Document.java:8",
        "made -> html@./src/a/Elements.java:3", "inherited -> html@./src/a/Element.java:3"},
       {"run -> html@./src/a/Alpha.java:3", "run -> charset@./src/a/Document.java:6", "run -> size@./src/a/Alpha.java:4",
        "made -> html@./src/a/Alpha.java:3", "inherited -> html@./src/a/Alpha.java:3"}},
      {"Java: a chain of calls on an object made where it is called (`new Builder(x).append(y).toString()`) runs "
       "the methods each step's declared result names, in another file and in the caller's",
       {{"./src/a/Builder.java", "package a;\npublic class Builder {\n  public Builder(Object o) {}\n"
                                 "  public Builder append(Object o) { return this; }\n"
                                 "  public Builder append(String name, Object o) { return this; }\n"
                                 "  public Text build() { return null; }\n"
                                 "  public String toString() { return \"\"; }\n}\n"},
        {"./src/a/Text.java", "package a;\npublic class Text {\n  public String toString() { return \"\"; }\n"
                              "  public int size() { return 0; }\n}\n"},
        {"./src/a/Alpha.java", "package a;\npublic class Alpha {\n  public Alpha append(Object o) { return this; }\n"
                               "  public String toString() { return \"\"; }\n  public int size() { return 0; }\n}\n"},
        {"./src/b/Use.java", "package b;\nimport a.*;\npublic class Use {\n"
                             "  String run(Object base) {\n"
                             "    return new Builder(base).append(\"a, (b)\", new Object()).append(base).toString();\n  }\n"
                             "  int size(Object base) {\n    return new a.Builder(base).build().size();\n  }\n}\n"},
        {"./src/a/Self.java", "package a;\npublic class Self {\n  public Self(int n) {}\n"
                              "  public Self next() { return this; }\n  public int size() { return 0; }\n"
                              "  static int count() {\n    return new Self(1).next().size();\n  }\n}\n"}},
       {"run -> toString@./src/a/Builder.java:7", "size -> size@./src/a/Text.java:4",
        "count -> size@./src/a/Self.java:5"},
       {"run -> toString@./src/a/Alpha.java:4", "run -> toString@./src/a/Text.java:3", "size -> size@./src/a/Alpha.java:5",
        "count -> size@./src/a/Alpha.java:5", "count -> size@./src/a/Text.java:4"}},
      {"Java: overloads told apart by what another class's method returns (`p.currentToken()` on a parameter, a "
       "field or a class named as the object), which that class's file declares",
       {{"./src/core/Token.java", "package core;\npublic enum Token { START, END }\n"},
        {"./src/core/Parser.java", "package core;\npublic class Parser {\n  public Token currentToken() { return null; }\n"
                                   "  public Parser self() { return this; }\n"
                                   "  public static Token first() { return null; }\n}\n"},
        {"./src/test/Base.java", "package test;\nimport core.*;\npublic class Base {\n"
                                 "  protected void assertToken(Token expected, Token actual) {}\n"
                                 "  protected void assertToken(Token expected, Parser p) {}\n}\n"},
        {"./src/test/UseTest.java", "package test;\nimport core.*;\npublic class UseTest extends Base {\n"
                                    "  private Parser held;\n"
                                    "  void run(Parser p) {\n    assertToken(Token.START, p.currentToken());\n  }\n"
                                    "  void field() {\n    assertToken(Token.START, held.currentToken());\n  }\n"
                                    "  void named() {\n    assertToken(Token.START, Parser.first());\n  }\n"
                                    "  void whole(Parser p) {\n    assertToken(Token.START, p.self());\n  }\n}\n"}},
       {"run -> assertToken@./src/test/Base.java:4", "field -> assertToken@./src/test/Base.java:4",
        "named -> assertToken@./src/test/Base.java:4", "whole -> assertToken@./src/test/Base.java:5"},
       {"run -> assertToken@./src/test/Base.java:5", "field -> assertToken@./src/test/Base.java:5",
        "named -> assertToken@./src/test/Base.java:5", "whole -> assertToken@./src/test/Base.java:4"}},
      {"Java: a constant of an enum (`ReadFeature.COMMENTS`) is of that enum, which tells overloads apart (and "
       "is never an array), the enum declared in another file or in the caller's",
       {{"./src/core/ReadFeature.java", "package core;\npublic enum ReadFeature { COMMENTS, QUOTES }\n"},
        {"./src/core/WriteFeature.java", "package core;\npublic enum WriteFeature { ESCAPE }\n"},
        {"./src/core/Builder.java", "package core;\npublic class Builder {\n"
                                    "  public Builder enable(ReadFeature f) { return this; }\n"
                                    "  public Builder enable(WriteFeature f) { return this; }\n"
                                    "  public Builder enable(Mode m) { return this; }\n"
                                    "  public static void delete(String p, ReadFeature... f) {}\n"
                                    "  public static void delete(String p, Mode[] m, ReadFeature... f) {}\n"
                                    "  public enum Mode { FAST }\n"
                                    "  static void own(Builder b) {\n    b.enable(Mode.FAST);\n  }\n}\n"},
        {"./src/test/UseTest.java", "package test;\nimport core.*;\npublic class UseTest {\n"
                                    "  void read(Builder b) {\n    b.enable(ReadFeature.COMMENTS);\n  }\n"
                                    "  void write(Builder b) {\n    b.enable(WriteFeature.ESCAPE);\n  }\n"
                                    "  void drop() {\n    Builder.delete(\"p\", ReadFeature.QUOTES);\n  }\n"
                                    "  void nested(Builder b) {\n    b.enable(Builder.Mode.FAST);\n  }\n}\n"}},
       {"read -> enable@./src/core/Builder.java:3", "write -> enable@./src/core/Builder.java:4",
        "own -> enable@./src/core/Builder.java:5", "drop -> delete@./src/core/Builder.java:6",
        "nested -> enable@./src/core/Builder.java:5"},
       {"read -> enable@./src/core/Builder.java:4", "read -> enable@./src/core/Builder.java:5",
        "write -> enable@./src/core/Builder.java:3", "write -> enable@./src/core/Builder.java:5",
        "own -> enable@./src/core/Builder.java:3", "own -> enable@./src/core/Builder.java:4",
        "drop -> delete@./src/core/Builder.java:7", "nested -> enable@./src/core/Builder.java:3",
        "nested -> enable@./src/core/Builder.java:4"}},
      {"Java: `Outer.this.m()` in an inner class runs the enclosing class's method, its base's in another file "
       "included, never the inner class's own method of the name, nor an anonymous class's (itself)",
       {{"./src/map/AbstractMapTest.java", "package map;\npublic abstract class AbstractMapTest {\n"
                                           "  public boolean isRemoveSupported() { return true; }\n}\n"},
        {"./src/map/TreeMapTest.java", "package map;\npublic class TreeMapTest extends AbstractMapTest {\n"
                                       "  public void remove(Object k) {}\n"
                                       "  class Inner {\n    public void remove(Object k) {}\n"
                                       "    public boolean isRemoveSupported() { return false; }\n"
                                       "    void run(Object k) {\n      TreeMapTest.this.remove(k);\n"
                                       "      TreeMapTest.this.isRemoveSupported();\n    }\n  }\n"
                                       "  Runnable task() {\n    return new Runnable() {\n      public void run() {}\n"
                                       "      public String toString() {\n        return TreeMapTest.this.toString();\n      }\n"
                                       "    };\n  }\n"
                                       "  public String toString() { return \"\"; }\n}\n"}},
       {"run -> remove@./src/map/TreeMapTest.java:3", "run -> isRemoveSupported@./src/map/AbstractMapTest.java:3",
        "toString -> toString@./src/map/TreeMapTest.java:20"},
       {"run -> remove@./src/map/TreeMapTest.java:5", "run -> isRemoveSupported@./src/map/TreeMapTest.java:6",
        "toString -> toString@./src/map/TreeMapTest.java:15"}},
      {"Java: a call on an element of a declared array is the element class's method: none of the project's for "
       "a java.lang class (`Integer[]`), the project class's own otherwise",
       {{"./src/m/MutableInt.java", "package m;\npublic class MutableInt {\n  public int intValue() { return 0; }\n}\n"},
        {"./src/m/Cell.java", "package m;\npublic class Cell {\n  public int intValue() { return 1; }\n}\n"},
        {"./src/u/Sum.java", "package u;\nimport m.*;\npublic class Sum {\n"
                             "  static int boxed(final Integer[] array) {\n    return array[0].intValue();\n  }\n"
                             "  static int cells(Cell[] cells, int i) {\n    return cells[i].intValue();\n  }\n}\n"}},
       {"cells -> intValue@./src/m/Cell.java:3"},
       {"boxed -> intValue@./src/m/MutableInt.java:3", "boxed -> intValue@./src/m/Cell.java:3",
        "cells -> intValue@./src/m/MutableInt.java:3"}},
      {"Java: an object of a platform stream, writer or collection class takes the overload of a type it is "
       "(a StringWriter the Writer one, never the OutputStream one) and its own class's before a base's, in "
       "another file and in the caller's",
       {{"./src/core/Factory.java", "package core;\nimport java.io.*;\npublic class Factory {\n"
                                    "  public Object create(OutputStream out) { return null; }\n"
                                    "  public Object create(Writer w) { return null; }\n"
                                    "  public Object create(File f) { return null; }\n"
                                    "  public static void take(java.util.Map<String, String> m) {}\n"
                                    "  public static void take(java.util.Collection<String> c) {}\n"
                                    "  public static void put(StringBuffer b, int n) {}\n"
                                    "  public static void put(Appendable a, int n) {}\n"
                                    "  static void own(java.util.HashMap<String, String> m) {\n    take(m);\n  }\n}\n"},
        {"./src/test/UseTest.java", "package test;\nimport core.*;\nimport java.io.*;\nimport java.util.*;\n"
                                    "public class UseTest {\n"
                                    "  void text(Factory f) {\n    StringWriter sw = new StringWriter();\n    f.create(sw);\n  }\n"
                                    "  void bytes(Factory f) {\n    f.create(new ByteArrayOutputStream());\n  }\n"
                                    "  void list(ArrayList<String> a) {\n    Factory.take(a);\n  }\n"
                                    "  void buffer(StringBuffer b) {\n    Factory.put(b, 1);\n  }\n}\n"}},
       {"text -> create@./src/core/Factory.java:5", "bytes -> create@./src/core/Factory.java:4",
        "list -> take@./src/core/Factory.java:8", "own -> take@./src/core/Factory.java:7",
        "buffer -> put@./src/core/Factory.java:9"},
       {"text -> create@./src/core/Factory.java:4", "text -> create@./src/core/Factory.java:6",
        "bytes -> create@./src/core/Factory.java:5", "bytes -> create@./src/core/Factory.java:6",
        "list -> take@./src/core/Factory.java:7", "own -> take@./src/core/Factory.java:8",
        "buffer -> put@./src/core/Factory.java:10"}},
      {"Java: overloads taking arrays of different primitive types are told apart by a declared array or an array "
       "made at the call, in the file and across files",
       {{"./src/u/Arrays.java", "package u;\npublic class Arrays {\n"
                                "  public static boolean isEmpty(final long[] array) { return false; }\n"
                                "  public static boolean isEmpty(final double[] array) { return false; }\n"
                                "  public static boolean isEmpty(final int[] array) { return false; }\n"
                                "  static int indexOf(final double[] array) {\n    return isEmpty(array) ? -1 : 0;\n  }\n}\n"},
        {"./src/v/Use.java", "package v;\nimport u.Arrays;\npublic class Use {\n  void run(long[] values) {\n"
                             "    Arrays.isEmpty(values);\n    Arrays.isEmpty(new int[] {1, 2});\n  }\n}\n"}},
       {"indexOf -> isEmpty@./src/u/Arrays.java:4", "run -> isEmpty@./src/u/Arrays.java:3",
        "run -> isEmpty@./src/u/Arrays.java:5"},
       {"indexOf -> isEmpty@./src/u/Arrays.java:3", "indexOf -> isEmpty@./src/u/Arrays.java:5",
        "run -> isEmpty@./src/u/Arrays.java:4"}},
      {"Java: overloads taking arrays of different classes take an array of the element's own class (a declared "
       "array, a varargs parameter handed on, an array made at the call, an element of an array of arrays), an "
       "Object[] the Object[] one; an element of a long[] the long overload",
       {{"./src/u/Arrays.java", "package u;\npublic class Arrays {\n"
                                "  public static Object[] empty(final Object[] array) { return array; }\n"
                                "  public static Short[] empty(final Short[] array) { return array; }\n"
                                "  public static Class<?>[] empty(final Class<?>[] array) { return array; }\n"
                                "  public static int compare(Object a, Object b) { return 0; }\n"
                                "  public static int compare(long a, long b) { return 0; }\n}\n"},
        {"./src/v/Use.java", "package v;\nimport u.Arrays;\npublic class Use {\n"
                             "  void types(Class<?>[] types) {\n    Arrays.empty(types);\n  }\n"
                             "  void args(Object... args) {\n    Arrays.empty(args);\n  }\n"
                             "  void shorts() {\n    Arrays.empty(new Short[] {1});\n  }\n"
                             "  void nested() {\n    Arrays.empty(new Object[][] {{true}});\n  }\n"
                             "  void elements(Short[][] rows, long[] l) {\n    Arrays.empty(rows[0]);\n"
                             "    Arrays.compare(l[0], l[1]);\n  }\n}\n"}},
       {"types -> empty@./src/u/Arrays.java:5", "args -> empty@./src/u/Arrays.java:3",
        "shorts -> empty@./src/u/Arrays.java:4", "nested -> empty@./src/u/Arrays.java:3",
        "elements -> empty@./src/u/Arrays.java:4", "elements -> compare@./src/u/Arrays.java:7"},
       {"types -> empty@./src/u/Arrays.java:3", "types -> empty@./src/u/Arrays.java:4",
        "args -> empty@./src/u/Arrays.java:4", "args -> empty@./src/u/Arrays.java:5",
        "shorts -> empty@./src/u/Arrays.java:3", "shorts -> empty@./src/u/Arrays.java:5",
        "nested -> empty@./src/u/Arrays.java:4", "nested -> empty@./src/u/Arrays.java:5",
        "elements -> empty@./src/u/Arrays.java:3", "elements -> empty@./src/u/Arrays.java:5",
        "elements -> compare@./src/u/Arrays.java:6"}},
      {"Java: overloads of one arity that differ by primitive types take a declared argument's own type (a "
       "parameter's or a local's, arrays of them too, a varargs parameter an array, which a varargs overload "
       "takes), an int literal the long overload before the double one, and a bare call's argument what that "
       "method declares it returns, in the file and across files; a class whose overloads cannot take the "
       "arguments leaves the call to its base's",
       {{"./src/u/Style.java", "package u;\npublic class Style {\n"
                               "  public void append(StringBuffer b, String name, byte value) {}\n"
                               "  public void append(StringBuffer b, String name, char value) {}\n"
                               "  public void append(StringBuffer b, String name, int value) {}\n"
                               "  public static long times(long a, int b) { return a; }\n"
                               "  public static int times(int a, int b) { return a; }\n"
                               "  public static String encode(byte[] data) { return null; }\n"
                               "  public static String encode(String data) { return null; }\n"
                               "  public static Object[] empty(Object[] array) { return array; }\n"
                               "  public static String empty(String text) { return text; }\n"
                               "  public static void pick(java.util.List<Object> all) {}\n"
                               "  public static void pick(Object... all) {}\n}\n"},
        {"./src/u/BaseCodec.java", "package u;\npublic class BaseCodec {\n  public byte[] decode(byte[] data) { return data; }\n}\n"},
        {"./src/u/Base16.java", "package u;\npublic class Base16 extends BaseCodec {\n"
                                "  void decode(byte[] data, int pos, int length, Object context) {}\n}\n"},
        {"./src/v/Codec.java", "package v;\nimport u.Base16;\npublic class Codec {\n"
                               "  void codec(Base16 b16, byte[] x) {\n    b16.decode(x);\n  }\n}\n"},
        {"./src/v/Builder.java", "package v;\nimport u.Style;\npublic class Builder {\n"
                                 "  private final Style style = new Style();\n"
                                 "  public static void equal(long expected, long actual) {}\n"
                                 "  public static void equal(double expected, double actual) {}\n"
                                 "  public int getValue() { return 0; }\n"
                                 "  public void add(final byte value) {\n    style.append(null, null, value);\n"
                                 "    equal(2, value);\n    Style.times(getValue(), 3);\n  }\n"
                                 "  public void raw() {\n    final byte[] data = null;\n    Style.encode(data);\n  }\n"
                                 "  public void many(Object... args) {\n    Style.empty(args);\n    Style.pick(args);\n  }\n}\n"}},
       {"add -> append@./src/u/Style.java:3", "add -> equal@./src/v/Builder.java:5", "add -> times@./src/u/Style.java:7",
        "raw -> encode@./src/u/Style.java:8", "codec -> decode@./src/u/BaseCodec.java:3",
        "many -> empty@./src/u/Style.java:10", "many -> pick@./src/u/Style.java:13"},
       {"add -> append@./src/u/Style.java:4", "add -> append@./src/u/Style.java:5",
        "add -> equal@./src/v/Builder.java:6", "add -> times@./src/u/Style.java:6", "raw -> encode@./src/u/Style.java:9",
        "codec -> decode@./src/u/Base16.java:3", "many -> empty@./src/u/Style.java:11",
        "many -> pick@./src/u/Style.java:12"}},
      {"Java: a bare call reaches the method a base in another file defines, not a same-named one of another class "
       "of the package; the superclasses' method comes before one an interface declares; a nested class a method's "
       "result names is the one of the method's own file",
       {{"./src/t/ReadableInstant.java", "package t;\npublic interface ReadableInstant {\n  Chronology getChronology();\n"
                                         "  String toString();\n}\n"},
        {"./src/t/Chronology.java", "package t;\npublic abstract class Chronology {\n}\n"},
        {"./src/t/base/AbstractInstant.java", "package t.base;\nimport t.ReadableInstant;\n"
                                              "public abstract class AbstractInstant implements ReadableInstant {\n"
                                              "  public String toString() { return \"\"; }\n}\n"},
        {"./src/t/base/BaseDateTime.java", "package t.base;\nimport t.Chronology;\n"
                                           "public abstract class BaseDateTime extends AbstractInstant {\n"
                                           "  public Chronology getChronology() { return null; }\n}\n"},
        {"./src/t/Instant.java", "package t;\nimport t.base.AbstractInstant;\n"
                                 "public final class Instant extends AbstractInstant {\n"
                                 "  public Chronology getChronology() { return null; }\n"
                                 "  public Property year() { return null; }\n"
                                 "  public static class Property {\n    public Instant setCopy(int v) { return null; }\n  }\n}\n"},
        {"./src/t/DateTime.java", "package t;\nimport t.base.BaseDateTime;\n"
                                  "public final class DateTime extends BaseDateTime implements ReadableInstant {\n"
                                  "  public Property year() { return null; }\n"
                                  "  public static class Property {\n    public DateTime setCopy(int v) { return null; }\n  }\n"
                                  "  long local() {\n    getChronology();\n    return 0;\n  }\n}\n"},
        {"./src/u/Use.java", "package u;\nimport t.DateTime;\npublic class Use {\n"
                             "  static void use(DateTime test) {\n    test.toString();\n    test.year().setCopy(1);\n  }\n}\n"}},
       {"local -> getChronology@./src/t/base/BaseDateTime.java:4", "use -> toString@./src/t/base/AbstractInstant.java:4",
        "use -> setCopy@./src/t/DateTime.java:6"},
       {"local -> getChronology@./src/t/Instant.java:4", "use -> toString@./src/t/ReadableInstant.java:4",
        "use -> setCopy@./src/t/Instant.java:7"}},
  });
}

TEST(CallEvidence, JavaOverloadsOfTypeParametersToldApartByTheirBounds) {
  run_cases({
      {"Java: `<T extends Map<?, ?>> T notEmpty(T map)` beside the Collection and CharSequence overloads takes a map, "
       "a parameter of a bounded type parameter passes its bound, and a field is the one of the caller's own nested class",
       {{"./src/u/Check.java",
         "package u;\nimport java.util.Collection;\nimport java.util.Map;\npublic class Check {\n"
         "  public static <T extends Collection<?>> T notEmpty(final T c, final String m, final Object... v) { return c; }\n"
         "  public static <T extends Collection<?>> T notEmpty(final T c) { return c; }\n"
         "  public static <T extends Map<?, ?>> T notEmpty(final T map, final String m, final Object... v) { return map; }\n"
         "  public static <T extends Map<?, ?>> T notEmpty(final T map) { return notEmpty(map, \"empty\"); }\n"
         "  public static <T extends CharSequence> T notEmpty(final T s, final String m, final Object... v) { return s; }\n"
         "  public static <T extends CharSequence> T notBlank(final T s) { return notEmpty(s, \"blank\"); }\n"
         "  public static void between(final long a, final long b) {}\n"
         "  public static void between(final double a, final double b) {}\n"
         "}\n"},
        {"./src/v/User.java",
         "package v;\nimport java.util.List;\nimport java.util.Map;\nimport u.Check;\npublic class User {\n"
         "  void maps(Map<String, String> m) { Check.notEmpty(m); }\n"
         "  void lists(List<String> l) { Check.notEmpty(l, \"x\"); }\n"
         "  void texts(String s) { Check.notEmpty(s, \"x\"); }\n"
         "  static class Longs {\n    private static final long LOW = 1;\n"
         "    class Message {\n      void longs() { Check.between(LOW, LOW); }\n    }\n  }\n"
         "  static class Doubles {\n    private static final double LOW = 0.1;\n"
         "    class Message {\n      void doubles() { Check.between(LOW, LOW); }\n    }\n  }\n"
         "}\n"}},
       {"notEmpty -> notEmpty@./src/u/Check.java:7", "notBlank -> notEmpty@./src/u/Check.java:9",
        "maps -> notEmpty@./src/u/Check.java:8", "lists -> notEmpty@./src/u/Check.java:5",
        "texts -> notEmpty@./src/u/Check.java:9", "longs -> between@./src/u/Check.java:11",
        "doubles -> between@./src/u/Check.java:12"},
       {"notEmpty -> notEmpty@./src/u/Check.java:5", "notBlank -> notEmpty@./src/u/Check.java:5",
        "maps -> notEmpty@./src/u/Check.java:6", "lists -> notEmpty@./src/u/Check.java:7",
        "texts -> notEmpty@./src/u/Check.java:5", "longs -> between@./src/u/Check.java:12",
        "doubles -> between@./src/u/Check.java:11"}},
  });
}

TEST(CallEvidence, JavaNestedClassesOfOneNameInAnotherFile) {
  run_cases({
      {"Java: `ArgGroupSpec.builder().addArg(..).build()` runs the Builder nested in ArgGroupSpec, which its "
       "`builder()` names, not another class's Builder of that file nearer the line",
       {{"./src/p/CommandLine.java",
         "package p;\npublic class CommandLine {\n  public static final class Model {\n"
         "    public abstract static class ArgSpec {\n      abstract static class Builder<T extends Builder<T>> {\n"
         "        public T self() { return null; }\n      }\n    }\n"
         "    public static class PositionalParamSpec extends ArgSpec {\n"
         "      public static Builder builder() { return new Builder(); }\n"
         "      public static class Builder extends ArgSpec.Builder<Builder> {\n"
         "        public Builder addArg(String a) { return this; }\n"
         "        public PositionalParamSpec build() { return null; }\n      }\n    }\n"
         "    public static class ArgGroupSpec {\n      public static Builder builder() { return new Builder(); }\n"
         "      int a() { return 0; }\n      int b() { return 0; }\n      int c() { return 0; }\n"
         "      int d() { return 0; }\n      int e() { return 0; }\n      int f() { return 0; }\n"
         "      int g() { return 0; }\n"
         "      public static class Builder {\n        public Builder addArg(String a) { return this; }\n"
         "        public ArgGroupSpec build() { return null; }\n      }\n    }\n  }\n"
         "  public static class ColorScheme {\n    public static class Builder {\n"
         "      public ColorScheme build() { return null; }\n    }\n  }\n}\n"},
        {"./src/p/Use.java",
         "package p;\nimport p.CommandLine.Model.ArgGroupSpec;\npublic class Use {\n"
         "  void chain() {\n    ArgGroupSpec.builder().addArg(\"x\").build();\n  }\n"
         "  void named() {\n    CommandLine.Model.ArgGroupSpec.builder().build();\n  }\n}\n"}},
       {"chain -> builder@./src/p/CommandLine.java:17", "chain -> addArg@./src/p/CommandLine.java:26",
        "chain -> build@./src/p/CommandLine.java:27", "named -> builder@./src/p/CommandLine.java:17",
        "named -> build@./src/p/CommandLine.java:27"},
       {"chain -> addArg@./src/p/CommandLine.java:12", "chain -> build@./src/p/CommandLine.java:13",
        "chain -> builder@./src/p/CommandLine.java:10", "named -> build@./src/p/CommandLine.java:13",
        "named -> build@./src/p/CommandLine.java:34", "chain -> build@./src/p/CommandLine.java:34"}},
      {"Java: a local declared with a member class's name, `ArgGroupSpec.Builder b` in another file or `Builder b` "
       "in a method of the outer class, holds that member class, not another class's Builder of the file",
       {{"./src/p/CommandLine.java",
         "package p;\npublic class CommandLine {\n  public static final class Model {\n"
         "    public static class PositionalParamSpec {\n"
         "      public static Builder builder() { return new Builder(); }\n"
         "      public static class Builder {\n"
         "        public Builder addArg(String a) { return this; }\n"
         "        public PositionalParamSpec build() { return null; }\n      }\n    }\n"
         "    public static class ArgGroupSpec {\n      public static Builder builder() { return new Builder(); }\n"
         "      static ArgGroupSpec again() {\n        Builder b = builder();\n        b.addArg(\"y\");\n"
         "        return b.build();\n      }\n"
         "      public static class Builder {\n        public Builder addArg(String a) { return this; }\n"
         "        public ArgGroupSpec build() { return null; }\n      }\n    }\n  }\n"
         "  public static class ColorScheme {\n    public static class Builder {\n"
         "      public ColorScheme build() { return null; }\n    }\n  }\n}\n"},
        {"./src/p/Use.java",
         "package p;\nimport p.CommandLine.Model.ArgGroupSpec;\npublic class Use {\n"
         "  void local() {\n    ArgGroupSpec.Builder b = ArgGroupSpec.builder();\n    b.addArg(\"x\");\n"
         "    b.build();\n  }\n"
         "  void outer(CommandLine.ColorScheme.Builder c) {\n    c.build();\n  }\n}\n"}},
       {"local -> addArg@./src/p/CommandLine.java:19", "local -> build@./src/p/CommandLine.java:20",
        "again -> addArg@./src/p/CommandLine.java:19", "again -> build@./src/p/CommandLine.java:20",
        "outer -> build@./src/p/CommandLine.java:26"},
       {"local -> addArg@./src/p/CommandLine.java:7", "local -> build@./src/p/CommandLine.java:8",
        "local -> build@./src/p/CommandLine.java:26", "again -> addArg@./src/p/CommandLine.java:7",
        "again -> build@./src/p/CommandLine.java:8", "outer -> build@./src/p/CommandLine.java:20",
        "outer -> build@./src/p/CommandLine.java:8"}},
  });
}

TEST(CallEvidence, JavaCallsOnAConstantOfAnotherFilesClass) {
  run_cases({
      {"Java: `Factory.DEFAULT.create(in)` in a test of Factory's package runs the overload of Factory's own that "
       "takes the arguments, not the interface's or an implementer's of the tests",
       {{"./src/main/java/p/Provider.java",
         "package p;\nimport java.io.InputStream;\npublic interface Provider {\n"
         "  Object create(String name, InputStream in, String encoding);\n}\n"},
        {"./src/main/java/p/Factory.java",
         "package p;\nimport java.io.InputStream;\npublic class Factory implements Provider {\n"
         "  public static final Factory DEFAULT = new Factory();\n"
         "  public Object create(final String name, final InputStream in) { return create(name, in, null); }\n"
         "  public Object create(final String name, final InputStream in, final String encoding) { return null; }\n"
         "  public Object create(final InputStream in) { return create(\"x\", in); }\n}\n"},
        {"./src/test/java/p/TestProvider.java",
         "package p;\nimport java.io.InputStream;\npublic class TestProvider implements Provider {\n"
         "  public Object create(final String name, final InputStream in, final String encoding) { return null; }\n}\n"},
        {"./src/test/java/p/FactoryTest.java",
         "package p;\nimport java.io.ByteArrayInputStream;\nimport java.io.InputStream;\npublic class FactoryTest {\n"
         "  void one(InputStream is) {\n    Factory.DEFAULT.create(is);\n  }\n"
         "  void two() {\n    Factory.DEFAULT.create(\"x\", new ByteArrayInputStream(new byte[] {}));\n  }\n}\n"}},
       {"one -> create@./src/main/java/p/Factory.java:7", "two -> create@./src/main/java/p/Factory.java:5"},
       {"one -> create@./src/test/java/p/TestProvider.java:4", "two -> create@./src/test/java/p/TestProvider.java:4"}},
  });
}

TEST(CallEvidence, JavaOverloadsNoneOfTheProjectsTakesAreTheLibrarys) {
  run_cases({
      {"Java: `os.write(new byte[] {..})` on a stream whose class and project bases declare only `write(String)` "
       "and `write(int)` runs the library base's `write(byte[])`, as does `write(bytes)` in the class itself; an "
       "overload that takes the arguments is still the project's",
       {{"./src/main/java/p/ArchiveOutputStream.java",
         "package p;\nimport java.io.OutputStream;\npublic abstract class ArchiveOutputStream extends OutputStream {\n"
         "  public void write(final int b) {}\n}\n"},
        {"./src/main/java/p/ar/ArOutputStream.java",
         "package p.ar;\nimport p.ArchiveOutputStream;\npublic class ArOutputStream extends ArchiveOutputStream {\n"
         "  private long write(final String data) {\n    final byte[] bytes = data.getBytes();\n    write(bytes);\n"
         "    return 0;\n  }\n"
         "  public void write(final byte[] b, final int off, final int len) {}\n}\n"},
        {"./src/test/java/p/ar/ArTest.java",
         "package p.ar;\npublic class ArTest {\n  void one(ArOutputStream os) {\n"
         "    os.write(new byte[] {1, 2});\n    os.write(7);\n    os.write(new byte[] {1}, 0, 1);\n  }\n}\n"}},
       {"one -> write@./src/main/java/p/ArchiveOutputStream.java:4", "one -> write@./src/main/java/p/ar/ArOutputStream.java:9"},
       {"one -> write@./src/main/java/p/ar/ArOutputStream.java:4", "write -> write@./src/main/java/p/ar/ArOutputStream.java:4",
        "write -> write@./src/main/java/p/ArchiveOutputStream.java:4"}},
  });
}

TEST(CallEvidence, JavaStreamOverloadsToldApartByAProjectClassOverALibraryStream) {
  const File io{"./src/main/java/p/utils/IOUtils.java",
                "package p.utils;\nimport java.io.*;\npublic final class IOUtils {\n"
                "  public static long copy(final InputStream input, final OutputStream output) { return 0; }\n"
                "  public static long copy(final InputStream input, final OutputStream output, final int size) { return 0; }\n"
                "  public static void copy(final File sourceFile, final OutputStream outputStream) {}\n}\n"};
  const File streams{"./src/main/java/p/CompressorInputStream.java",
                     "package p;\nimport java.io.InputStream;\n"
                     "public abstract class CompressorInputStream extends InputStream {\n}\n"};
  const File out{"./src/main/java/p/ArchiveOutputStream.java",
                 "package p;\nimport java.io.OutputStream;\n"
                 "public abstract class ArchiveOutputStream extends OutputStream {\n}\n"};
  run_cases({
      {"Java: `IOUtils.copy(in, out)` of a project stream extending InputStream (a local, a parameter, one used "
       "in a lambda) runs the InputStream overload, never the File one beside it; an argument nothing is known of "
       "beside a known stream does not make the File one win either",
       {io, streams, out,
        {"./src/test/java/p/CopyTest.java",
         "package p;\nimport java.io.*;\nimport java.nio.file.*;\nimport p.utils.IOUtils;\npublic class CopyTest {\n"
         "  void local(OutputStream o) {\n    final CompressorInputStream in = open();\n    IOUtils.copy(in, o);\n  }\n"
         "  void param(final CompressorInputStream archive, java.util.function.Consumer<Object> use) {\n"
         "    use.accept((Runnable) () -> {});\n    run((entry, o) -> IOUtils.copy(archive, o));\n  }\n"
         "  void unknown(final File f, final ArchiveOutputStream os) {\n"
         "    IOUtils.copy(Files.newInputStream(f.toPath()), os);\n  }\n"
         "  void file(final File f, final ArchiveOutputStream os) {\n    IOUtils.copy(f, os);\n  }\n"
         "  CompressorInputStream open() { return null; }\n"
         "  void run(Object action) {}\n}\n"}},
       {"local -> copy@./src/main/java/p/utils/IOUtils.java:4", "param -> copy@./src/main/java/p/utils/IOUtils.java:4",
        "unknown -> copy@./src/main/java/p/utils/IOUtils.java:4", "file -> copy@./src/main/java/p/utils/IOUtils.java:6"},
       {"local -> copy@./src/main/java/p/utils/IOUtils.java:6", "param -> copy@./src/main/java/p/utils/IOUtils.java:6",
        "unknown -> copy@./src/main/java/p/utils/IOUtils.java:6", "file -> copy@./src/main/java/p/utils/IOUtils.java:4",
        "local -> copy@./src/main/java/p/utils/IOUtils.java:5"}},
  });
}

TEST(CallEvidence, JavaCallsOnAnUntypedObjectKeepToWhatTheirArgumentsFit) {
  run_cases({
      {"Java: `f.toPath()` on a lambda's untyped parameter, or on what a helper returns (`getFile(name).toPath()`), "
       "never reaches the project's only `toPath`, a helper taking a File the call does not pass; one taking "
       "what it passes still does",
       {{"./src/main/java/p/Expander.java",
         "package p;\nimport java.io.File;\nimport java.nio.file.Path;\npublic class Expander {\n"
         "  private Path toPath(final File dir) {\n    return dir != null ? dir.toPath() : null;\n  }\n"
         "  public static void expand(final File dir, final int mode) {}\n}\n"},
        {"./src/main/java/p/zip/Split.java",
         "package p.zip;\nimport java.io.File;\nimport java.nio.file.Path;\nimport java.util.*;\n"
         "public class Split {\n  static void forFiles(final Iterable<File> files) {\n"
         "    final List<Path> list = new ArrayList<>();\n    files.forEach(f -> list.add(f.toPath()));\n  }\n"
         "  static File getFile(String name) { return new File(name); }\n"
         "  static void open() {\n    getFile(\"a.zip\").toPath();\n  }\n"
         "  static void unpack(final List<?> tools, final File dir) {\n    tools.forEach(t -> t.expand(dir, 1));\n  }\n}\n"}},
       {"unpack -> expand@./src/main/java/p/Expander.java:8"},
       {"forFiles -> toPath@./src/main/java/p/Expander.java:5", "open -> toPath@./src/main/java/p/Expander.java:5"}},
  });
}

TEST(CallEvidence, JavaMethodReferences) {
  run_cases({
      {"Java: `this::backwardWord`, `Style::bold` and `Style::new` handed on as functions call what they name "
       "(the class, for a constructor), a field's initializer through its class's own object; `this::move` and "
       "another file's `Style::mark`, of two overloads nothing there tells apart, call neither",
       {{"./src/main/java/p/Style.java",
         "package p;\npublic class Style {\n  public Style(int code) {}\n  public static void bold(int code) {}\n"
         "  public static void mark(int code) {}\n  public static void mark(int code, int at) {}\n}\n"},
        {"./src/main/java/p/Reader.java",
         "package p;\nimport java.util.Map;\nimport java.util.function.*;\npublic class Reader {\n"
         "  private final BooleanSupplier forward = this::forwardWord;\n"
         "  boolean forwardWord() {\n    return callNeg(this::backwardWord);\n  }\n"
         "  boolean backwardWord() { return true; }\n"
         "  boolean callNeg(BooleanSupplier s) { return s.getAsBoolean(); }\n"
         "  void move(int n) {}\n  void move(int n, int m) {}\n"
         "  void bind(Map<String, IntConsumer> keys, Map<String, IntFunction<Style>> made) {\n"
         "    keys.put(\"m\", this::move);\n    keys.put(\"b\", Style::bold);\n    made.put(\"s\", Style::new);\n"
         "    keys.put(\"k\", Style::mark);\n  }\n}\n"}},
       {"Reader -> forwardWord@./src/main/java/p/Reader.java:6", "forwardWord -> backwardWord@./src/main/java/p/Reader.java:9",
        "bind -> bold@./src/main/java/p/Style.java:4", "bind -> Style@./src/main/java/p/Style.java:2"},
       {"bind -> move@./src/main/java/p/Reader.java:11", "bind -> move@./src/main/java/p/Reader.java:12",
        "bind -> mark@./src/main/java/p/Style.java:5", "bind -> mark@./src/main/java/p/Style.java:6"}},
  });
}

TEST(CallEvidence, JavaLocalsDeclaredVar) {
  const File declarer{"./src/main/java/p/Declarer.java",
                      "package p;\npublic interface Declarer {\n  Builder accepts(String option);\n}\n"};
  const File builder{"./src/main/java/p/Builder.java",
                     "package p;\npublic class Builder {\n  public Builder describedAs(String d) { return this; }\n"
                     "  public Builder withValues(String v) { return this; }\n  public String getValue() { return null; }\n}\n"};
  const File parser{"./src/main/java/p/Parser.java",
                    "package p;\npublic class Parser implements Declarer {\n"
                    "  public Builder accepts(String option) { return new Builder(); }\n"
                    "  public static Parser create() { return new Parser(); }\n}\n"};
  run_cases({
      {"Java: a local declared `var` holds what its initialiser certainly is: a class made there, what a "
       "project method it calls declares it returns; a loop's element, which no declaration types, runs none of "
       "the project's methods of the name",
       {declarer, builder, parser,
        {"./src/test/java/p/UseTest.java",
         "package p;\nimport java.util.*;\npublic class UseTest {\n"
         "  void made() {\n    var p = new Parser();\n    p.accepts(\"a\");\n  }\n"
         "  void returned(Parser parser) {\n    var b = parser.accepts(\"a\");\n    b.describedAs(\"x\");\n  }\n"
         "  void statics() {\n    var p = Parser.create();\n    p.accepts(\"b\");\n  }\n"
         "  void library(Map<String, String> map) {\n    for (var e : map.entrySet()) {\n      e.getValue();\n    }\n  }\n}\n"}},
       {"made -> accepts@./src/main/java/p/Parser.java:3", "returned -> describedAs@./src/main/java/p/Builder.java:3",
        "statics -> accepts@./src/main/java/p/Parser.java:3"},
       {"made -> accepts@./src/main/java/p/Declarer.java:3", "statics -> accepts@./src/main/java/p/Declarer.java:3",
        "library -> getValue@./src/main/java/p/Builder.java:5"}},
      {"Java: a field a base class of another file declares (`protected OptionParser parser` of a test fixture) "
       "runs its class's own method, never the interface's declaration it implements, and a chain from it what "
       "that method declares it returns; an assignment handed as "
       "an argument (`copy(in = open(), out)`) is of its left side's type",
       {declarer, builder,
        {"./src/main/java/p/OptionParser.java",
         "package p;\npublic class OptionParser implements Declarer {\n"
         "  public Builder accepts(String option) { return new Builder(); }\n}\n"},
        {"./src/test/java/p/Fixture.java",
         "package p;\npublic abstract class Fixture {\n  protected OptionParser parser;\n}\n"},
        {"./src/main/java/p/ArgSpec.java",
         "package p;\npublic class ArgSpec {\n  public ArgSpec describedAs(String d) { return this; }\n}\n"},
        {"./src/test/java/p/Copier.java",
         "package p;\nimport java.io.*;\npublic class Copier {\n"
         "  public static void copy(InputStream in, OutputStream out) {}\n"
         "  public static void copy(File in, OutputStream out) {}\n}\n"},
        {"./src/test/java/p/UsesFixtureTest.java",
         "package p;\nimport java.io.*;\nimport java.nio.file.*;\npublic class UsesFixtureTest extends Fixture {\n"
         "  void configure() {\n    parser.accepts(\"a\");\n    parser.accepts(\"b\").describedAs(\"x\");\n  }\n"
         "  void assigned(Path p, OutputStream os) throws IOException {\n    InputStream in;\n"
         "    Copier.copy(in = Files.newInputStream(p), os);\n  }\n}\n"}},
       {"configure -> accepts@./src/main/java/p/OptionParser.java:3", "configure -> describedAs@./src/main/java/p/Builder.java:3",
        "assigned -> copy@./src/test/java/p/Copier.java:4"},
       {"configure -> accepts@./src/main/java/p/Declarer.java:3", "configure -> describedAs@./src/main/java/p/ArgSpec.java:3",
        "assigned -> copy@./src/test/java/p/Copier.java:5"}},
  });
}

TEST(CallEvidence, JavaMemberClassesMadeThroughTheirPathInAnotherFile) {
  run_cases({
      {"Java: `new ColorScheme.Builder().build()` in another file runs the method of the Builder nested in "
       "ColorScheme, never that of another class's Builder of the outer file",
       {{"./src/main/java/p/CommandLine.java",
         "package p;\npublic class CommandLine {\n  public static class Help {\n    public static class ColorScheme {\n"
         "      public static class Builder {\n        public ColorScheme build() { return null; }\n      }\n"
         "    }\n  }\n  public static class Model {\n    public static class Other {\n"
         "      public static class Builder {\n        public Other build() { return null; }\n      }\n"
         "    }\n  }\n}\n"},
        {"./src/test/java/p/HelpTest.java",
         "package p;\nimport p.CommandLine.Help.ColorScheme;\npublic class HelpTest {\n"
         "  void t() {\n    new ColorScheme.Builder().build();\n  }\n}\n"}},
       {"t -> build@./src/main/java/p/CommandLine.java:6"},
       {"t -> build@./src/main/java/p/CommandLine.java:13"}},
  });
}

TEST(CallEvidence, RustValuesOfTypeParametersBoundBySeveralTraits) {
  run_cases({
      {"Rust: `input.input_len()` on `I: Slice + InputIter + InputLength` runs the method of the bound that declares "
       "it, whichever place it is written in, the function's own list or its where clause, a typed closure "
       "parameter's too; `Error::from_error_kind(i)` of a type parameter `Error: ParseError<I>` runs the trait's "
       "method, not an impl's",
       {{"./src/lib.rs", "pub mod traits;\npub mod bits;\npub mod error;\n"},
        {"./src/traits.rs",
         "pub trait Slice {\n    fn slice(&self) -> Self;\n}\npub trait InputIter {\n    fn iter_elements(&self);\n}\n"
         "pub trait InputLength {\n    fn input_len(&self) -> usize;\n}\n"},
        {"./src/bits.rs",
         "use crate::error::ParseError;\nuse crate::traits::{InputIter, InputLength, Slice};\n"
         "pub fn take<I>(input: I) -> usize\nwhere\n    I: Slice + InputIter + InputLength,\n{\n"
         "    input.iter_elements();\n    input.input_len()\n}\n"
         "pub fn rest<I: Slice + InputLength>(input: I) -> usize {\n    input.input_len()\n}\n"
         "pub fn many<I: Slice + InputLength>() -> impl Fn(I) -> usize {\n    move |i: I| i.input_len()\n}\n"
         "pub fn fail<I, Error: ParseError<I>>(i: I) -> Error {\n    Error::from_error_kind(i)\n}\n"
         "pub fn tag<Input>() -> impl Fn(Input) -> usize\nwhere\n    Input: Slice + InputLength,\n{\n"
         "    move |i: Input| i.input_len()\n}\n"},
        {"./src/error.rs",
         "pub trait ParseError<I> {\n    fn from_error_kind(input: I) -> Self;\n}\n"
         "impl<I> ParseError<I> for (I, u8) {\n    fn from_error_kind(input: I) -> Self {\n        (input, 0)\n    }\n}\n"}},
       {"take -> input_len@./src/traits.rs:8", "take -> iter_elements@./src/traits.rs:5",
        "rest -> input_len@./src/traits.rs:8", "many -> input_len@./src/traits.rs:8",
        "fail -> from_error_kind@./src/error.rs:2", "tag -> input_len@./src/traits.rs:8"},
       {"fail -> from_error_kind@./src/error.rs:5"}},
  });
}

TEST(CallEvidence, RustClosureParametersTypedByTheFunctionTheyAreHandedTo) {
  run_cases({
      {"Rust: `Context::with(|cx| cx.try_select())` of `fn with<F, R>(f: F) -> R where F: FnOnce(&Context) -> R` "
       "in another file runs Context's method, not the caller's file's own `try_select`; a file's own function "
       "taking `impl Fn(&Scope)` types its closure's parameter too, and the parameter holds inside the closure only",
       {{"./src/lib.rs", "pub mod context;\npub mod array;\n"},
        {"./src/context.rs",
         "pub struct Context;\nimpl Context {\n    pub fn with<F, R>(f: F) -> R\n    where\n"
         "        F: FnOnce(&Context) -> R,\n    {\n        f(&Context)\n    }\n"
         "    pub fn try_select(&self) {}\n}\n"},
        {"./src/array.rs",
         "use crate::context::Context;\npub struct Channel;\npub struct Scope;\n"
         "impl Scope {\n    pub fn spawn(&self) {}\n}\n"
         "pub fn scope(f: impl Fn(&Scope)) {\n    f(&Scope)\n}\n"
         "impl Channel {\n    fn try_select(&self) {}\n    fn spawn(&self) {}\n"
         "    fn send(&self) {\n        Context::with(|cx| {\n            cx.try_select();\n        });\n    }\n"
         "    fn run(&self) {\n        scope(|s| s.spawn());\n    }\n}\n"}},
       {"send -> try_select@./src/context.rs:9", "run -> spawn@./src/array.rs:5"},
       {"send -> try_select@./src/array.rs:11", "run -> spawn@./src/array.rs:12"}},
  });
}

TEST(CallEvidence, RustClosureParametersTakenApartByPatterns) {
  run_cases({
      {"Rust: `move |(input, offset): (I, usize)|` gives each name of the pattern its element's type, a bound type "
       "parameter's methods included; `|&s| s.spawn()` handed to a function taking `impl Fn(&Scope)` holds a Scope; "
       "an item of an iterator's associated type bound in the where clause (`<I as InputIter>::Item: AsChar`) runs "
       "that trait's method, and a name of no such bound keeps to the match by name",
       {{"./src/lib.rs", "pub mod traits;\npub mod bits;\npub mod scope;\n"},
        {"./src/traits.rs",
         "pub trait InputLength {\n    fn input_len(&self) -> usize;\n}\npub trait InputIter {\n    type Item;\n"
         "    fn next_item(&self) -> Option<Self::Item>;\n}\npub trait AsChar {\n    fn as_char(self) -> char;\n}\n"},
        {"./src/bits.rs",
         "use crate::traits::{AsChar, InputIter, InputLength};\n"
         "pub struct Bits;\nimpl Bits {\n    fn input_len(&self) -> usize {\n        0\n    }\n"
         "    fn as_char(self) -> char {\n        'b'\n    }\n}\n"
         "pub fn take<I>() -> impl Fn((I, usize)) -> usize\nwhere\n    I: InputLength + Clone,\n{\n"
         "    move |(input, offset): (I, usize)| input.input_len() + offset\n}\n"
         "pub fn one<I>(i: I) -> bool\nwhere\n    I: InputIter,\n    <I as InputIter>::Item: AsChar,\n{\n"
         "    i.next_item().map(|t| t.as_char() == 'a').unwrap_or(false)\n}\n"},
        {"./src/scope.rs",
         "pub struct Other;\nimpl Other {\n    pub fn spawn(&self) {}\n}\n"
         "pub struct Scope;\nimpl Scope {\n    pub fn spawn(&self) {}\n}\n"
         "pub fn scope(f: impl Fn(&Scope)) {\n    f(&Scope)\n}\n"
         "pub fn run() {\n    scope(|&s| s.spawn());\n}\n"}},
       {"take -> input_len@./src/traits.rs:2", "one -> as_char@./src/traits.rs:9", "run -> spawn@./src/scope.rs:7"},
       {"run -> spawn@./src/scope.rs:3", "take -> input_len@./src/bits.rs:4", "one -> as_char@./src/bits.rs:7"}},
  });
}

TEST(CallEvidence, RustInherentMethodsBeforeTraitImplsAndAliasesOfTypeParameters) {
  // (Both are petgraph's: `a.index()` of a `NodeIndex` in another file ran
  // `impl GraphIndex for NodeIndex`'s `index`, written after the inherent
  // one; its adjacency list's own `type NodeIndex<Ix> = Ix` was read as the
  // graph's struct.)
  const std::string graph =
      "pub trait IndexType: Copy {\n    fn index(&self) -> usize;\n}\n"
      "impl IndexType for u32 {\n    fn index(&self) -> usize {\n        *self as usize\n    }\n}\n"
      "pub trait GraphIndex {\n    fn index(&self) -> usize;\n}\n"
      "#[derive(Clone, Copy)]\npub struct NodeIndex<Ix>(Ix);\n"
      "impl<Ix: IndexType> NodeIndex<Ix> {\n    pub fn index(self) -> usize {\n        self.0.index()\n    }\n}\n"
      "impl<Ix: IndexType> GraphIndex for NodeIndex<Ix> {\n    fn index(&self) -> usize {\n"
      "        NodeIndex::index(*self)\n    }\n}\n";
  run_cases({
      {"Rust: `a.index()` of another file's type with an inherent `index` and a trait impl's runs the inherent "
       "method",
       {{"./src/lib.rs", "pub mod graph;\npub mod matrix;\n"},
        {"./src/graph.rs", graph},
        {"./src/matrix.rs",
         "use crate::graph::{IndexType, NodeIndex};\n"
         "pub fn position<Ix: IndexType>(a: NodeIndex<Ix>) -> usize {\n    a.index()\n}\n"}},
       {"position -> index@./src/graph.rs:15"},
       {"position -> index@./src/graph.rs:20"}},
      {"Rust: a value of the file's own `type NodeIndex<Ix = u32> = Ix;` is of the type parameter, whose bound's "
       "method runs, never another file's struct NodeIndex (nor, through an argument no bound names, the parameter's trait)",
       {{"./src/lib.rs", "pub mod graph;\npub mod adj;\n"},
        {"./src/graph.rs", graph},
        {"./src/adj.rs",
         "use crate::graph::IndexType;\npub type NodeIndex<Ix = u32> = Ix;\npub struct List<Ix> {\n    first: Ix,\n}\n"
         "impl<Ix: IndexType> List<Ix> {\n    pub fn at(&self, a: NodeIndex<Ix>) -> usize {\n        a.index()\n    }\n}\n"
         "pub fn unbound(a: NodeIndex<u32>) -> usize {\n    a.index()\n}\n"}},
       {"at -> index@./src/graph.rs:2"},
       {"at -> index@./src/graph.rs:15", "at -> index@./src/graph.rs:20", "unbound -> index@./src/graph.rs:2"}},
      {"Rust: `self.node_weight(i)` in `impl Data for Graph`'s own `node_weight` runs the inherent method another "
       "file writes, not itself; a library trait's method calling itself on self (`Iterator::next` past an empty "
       "match) is a call of itself",
       {{"./src/lib.rs", "pub mod graph;\npub mod data;\n"},
        {"./src/graph.rs", "pub struct Graph;\nimpl Graph {\n    pub fn node_weight(&self, i: usize) -> usize {\n        i\n    }\n}\n"},
        {"./src/data.rs",
         "use crate::graph::Graph;\npub trait Data {\n    fn node_weight(&self, i: usize) -> usize;\n}\n"
         "impl Data for Graph {\n    fn node_weight(&self, i: usize) -> usize {\n        self.node_weight(i)\n    }\n}\n"
         "pub struct Walk(usize);\nimpl Iterator for Walk {\n    type Item = usize;\n"
         "    fn next(&mut self) -> Option<usize> {\n        if self.0 == 0 {\n            self.0 = 1;\n"
         "            return self.next();\n        }\n        None\n    }\n}\n"}},
       {"node_weight -> node_weight@./src/graph.rs:3", "next -> next@./src/data.rs:13"},
       {"node_weight -> node_weight@./src/data.rs:6"}},
      {"Rust: `IndexType::new(x)` of a trait function that takes no self is the trait's, whatever type the "
       "argument is of (the impl for usize is chosen by the result, not by `x: usize`)",
       {{"./src/lib.rs",
         "pub trait IndexType {\n    fn new(x: usize) -> Self;\n}\n"
         "impl IndexType for usize {\n    fn new(x: usize) -> Self {\n        x\n    }\n}\n"
         "pub fn make<Ix: IndexType>(x: usize) -> Ix {\n    IndexType::new(x)\n}\n"}},
       {"make -> new@./src/lib.rs:2"},
       {"make -> new@./src/lib.rs:5"}},
  });
}

TEST(CallEvidence, RustForwardingImplsOfBoxesAndFieldsOfSlices) {
  // (tracing-core's: every method of `impl Subscriber for Box<S>` was a
  // call of itself, and `self.values.iter()` of a slice field ran the
  // file's `FieldSet::iter`.)
  run_cases({
      {"Rust: `self.as_ref().enabled()` in `impl<S: Subscriber + ?Sized> Subscriber for Box<S>` runs the trait's "
       "method on what the box holds, never the impl's own; a field of a slice or array type runs the library's "
       "`iter` and `is_empty`, none of the file's methods of those names",
       {{"./src/lib.rs",
         "pub trait Subscriber {\n    fn enabled(&self) -> bool;\n}\n"
         "impl<S> Subscriber for Box<S>\nwhere\n    S: Subscriber + ?Sized,\n{\n"
         "    fn enabled(&self) -> bool {\n        self.as_ref().enabled()\n    }\n}\n"
         "pub struct FieldSet {\n    names: &'static [&'static str],\n    ids: [u8; 4],\n}\n"
         "impl FieldSet {\n    pub fn iter(&self) -> usize {\n        0\n    }\n"
         "    pub fn is_empty(&self) -> bool {\n        self.names.is_empty()\n    }\n"
         "    pub fn count(&self) -> usize {\n        self.names.iter().count() + self.ids.iter().count()\n    }\n}\n"}},
       {"enabled -> enabled@./src/lib.rs:2"},
       {"enabled -> enabled@./src/lib.rs:8", "count -> iter@./src/lib.rs:17", "is_empty -> is_empty@./src/lib.rs:20"}},
  });
}

TEST(CallEvidence, RustLibraryMethodsOfTextsAndUntypedIterators) {
  run_cases({
      {"Rust: `input.iter_elements().next()` on what nothing types is an iterator's `next`, never the one "
       "method of the name another file of the crate defines",
       {{"./src/lib.rs", "pub mod combinator;\npub mod character;\n"},
        {"./src/combinator.rs",
         "pub struct ParserIterator;\nimpl Iterator for ParserIterator {\n    type Item = u8;\n"
         "    fn next(&mut self) -> Option<u8> {\n        None\n    }\n}\n"},
        {"./src/character.rs", "pub fn first<I: Clone>(input: I) -> bool {\n    input.iter_elements().next().is_some()\n}\n"}},
       {},
       {"first -> next@./src/combinator.rs:4"}},
      {"Rust: `\"text\".fmt(f)` and `r\"text\".to_string()` in a Display impl are str's own methods, never the "
       "impl's or another type's of the file",
       {{"./src/lib.rs", "pub mod err;\n"},
        {"./src/err.rs",
         "use std::fmt;\npub struct SendError;\npub struct Name;\n"
         "impl fmt::Display for SendError {\n    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {\n"
         "        \"sending on a closed channel\".fmt(f)\n    }\n}\n"
         "impl Name {\n    fn to_string(&self) -> String {\n        r\"name\".to_string()\n    }\n}\n"}},
       {},
       {"fmt -> fmt@./src/err.rs:5", "to_string -> to_string@./src/err.rs:11"}},
  });
}

TEST(CallEvidence, RustValuesNothingTypesAmongSeveralTypesMethodsOfTheName) {
  run_cases({
      {"Rust: `strat.is_match(p)` on a loop's element nothing types, in a file where the set and each strategy "
       "have an `is_match` of their own, is none of them; of one type's method, that one",
       {{"./src/lib.rs",
         "pub struct Set { strats: Vec<Strat> }\npub struct Lit;\npub struct Ext;\npub enum Strat { L(Lit) }\n"
         "impl Lit {\n    fn is_match(&self, p: &str) -> bool { true }\n}\n"
         "impl Ext {\n    fn is_match(&self, p: &str) -> bool { false }\n}\n"
         "impl Set {\n    pub fn is_match(&self, p: &str) -> bool {\n"
         "        for strat in &self.strats {\n            if strat.is_match(p) { return true; }\n        }\n"
         "        false\n    }\n    fn weigh(&self) -> usize { 0 }\n}\n"
         "fn count() -> usize {\n    let s = make();\n    s.weigh()\n}\n"}},
       {"count -> weigh@./src/lib.rs:18"},
       {"is_match -> is_match@./src/lib.rs:6", "is_match -> is_match@./src/lib.rs:9"}},
      {"Rust: a value nothing types, calling a method a trait of the file declares and every other type "
       "holding it implements, runs the trait's",
       {{"./src/lib.rs",
         "pub trait MapFn {\n    fn call(&mut self, x: u8) -> u8;\n}\npub struct Twice;\n"
         "impl MapFn for Twice {\n    fn call(&mut self, x: u8) -> u8 { x * 2 }\n}\n"
         "impl<F: FnMut(u8) -> u8> MapFn for F {\n    fn call(&mut self, x: u8) -> u8 { self(x) }\n}\n"
         "pub struct Map<F> { f: F }\n"
         "fn apply<F>(m: &mut Map<F>, x: u8) -> u8 {\n    let f = &mut m.f;\n    f.call(x)\n}\n"}},
       {"apply -> call@./src/lib.rs:2"},
       {"apply -> call@./src/lib.rs:6", "apply -> call@./src/lib.rs:9"}},
  });
}

TEST(CallEvidence, RustPatternsOfMatchArmsAndClosures) {
  run_cases({
      {"Rust: `Literal(ref s) => s.is_match(c)` under `use self::Strategy::*;` holds the variant's field, as "
       "`Strategy::Literal(ref s)` does; each arm its own",
       {{"./src/lib.rs",
         "pub enum Strategy {\n    Literal(LiteralStrategy),\n    Extension(ExtensionStrategy),\n}\n"
         "impl Strategy {\n    fn is_match(&self, c: &str) -> bool {\n        use self::Strategy::*;\n"
         "        match *self {\n            Literal(ref s) => s.is_match(c),\n"
         "            Extension(ref s) => s.is_match(c),\n        }\n    }\n}\n"
         "pub struct LiteralStrategy;\npub struct ExtensionStrategy;\n"
         "impl LiteralStrategy {\n    fn is_match(&self, c: &str) -> bool { true }\n}\n"
         "impl ExtensionStrategy {\n    fn is_match(&self, c: &str) -> bool { false }\n}\n"}},
       {"is_match -> is_match@./src/lib.rs:17", "is_match -> is_match@./src/lib.rs:20"},
       {}},
      {"Rust: the names of a closure's untyped pattern (`|(a, b)|`, `|&(ref a, _)|`, `|Point { x, .. }|`) "
       "hide the function's names of that spelling: `a.g()` there is no call on the function's `a`",
       {{"./src/lib.rs",
         "pub struct Foo;\npub struct Bar;\npub struct Point { x: Foo }\n"
         "impl Foo {\n    fn g(&self) {}\n}\nimpl Bar {\n    fn g(&self) {}\n}\n"
         "fn pairs(a: Bar, all: Vec<(Foo, Foo)>) {\n    all.iter().for_each(|(a, _)| a.g());\n}\n"
         "fn refs(a: Bar, all: Vec<(Foo, Foo)>) {\n    all.iter().for_each(|&(ref a, _)| a.g());\n}\n"
         "fn points(x: Bar, all: Vec<Point>) {\n    all.iter().for_each(|Point { x, .. }| x.g());\n}\n"
         "fn outer(a: Bar, all: Vec<Foo>) {\n    all.iter().for_each(|f| f.g());\n    a.g();\n}\n"}},
       {"outer -> g@./src/lib.rs:8"},
       {"pairs -> g@./src/lib.rs:8", "refs -> g@./src/lib.rs:8", "points -> g@./src/lib.rs:8"}},
  });
}

TEST(CallEvidence, RustLoopsGiveTheElementsOfWhatTheyWalk) {
  run_cases({
      {"Rust: `for x in &self.items`, `for x in v`, `for x in v.iter()` over a Vec or a slice of one of the "
       "file's types run that type's method; a loop over a map, or a pattern, binds no type but hides the "
       "function's name",
       {{"./src/lib.rs",
         "use std::collections::HashMap;\npub struct Lit;\npub struct Ext;\n"
         "impl Lit {\n    fn m(&self) {}\n}\nimpl Ext {\n    fn m(&self) {}\n}\n"
         "pub struct Set { items: Vec<Lit> }\nimpl Set {\n"
         "    fn field(&self) {\n        for x in &self.items {\n            x.m();\n        }\n    }\n}\n"
         "fn vec(v: &Vec<Ext>) {\n    for x in v {\n        x.m();\n    }\n}\n"
         "fn slice(v: &[Lit]) {\n    for x in v.iter() {\n        x.m();\n    }\n}\n"
         "fn map(x: Ext, all: HashMap<u8, Lit>) {\n    for x in all.iter() {\n        x.m();\n    }\n}\n"
         "fn pairs(x: Ext, all: Vec<(Lit, u8)>) {\n    for (x, _) in all {\n        x.m();\n    }\n}\n"}},
       {"field -> m@./src/lib.rs:5", "vec -> m@./src/lib.rs:8", "slice -> m@./src/lib.rs:5"},
       {"field -> m@./src/lib.rs:8", "vec -> m@./src/lib.rs:5", "slice -> m@./src/lib.rs:8", "map -> m@./src/lib.rs:5",
        "map -> m@./src/lib.rs:8", "pairs -> m@./src/lib.rs:8"}},
  });
}

TEST(CallEvidence, RustFieldsOfWhatAGuardHolds) {
  run_cases({
      {"Rust: `inner.receivers.try_select()` of `let mut inner = self.inner.lock().unwrap()` with `inner: "
       "Mutex<Inner>` runs the method of the field's type in another file, not the caller's own of the name",
       {{"./src/lib.rs", "pub mod waker;\npub mod zero;\n"},
        {"./src/waker.rs", "pub struct Waker;\nimpl Waker {\n    pub fn try_select(&mut self) {}\n}\n"},
        {"./src/zero.rs",
         "use std::sync::Mutex;\nuse crate::waker::Waker;\nstruct Inner {\n    receivers: Waker,\n}\n"
         "pub struct Channel {\n    inner: Mutex<Inner>,\n}\nimpl Channel {\n    fn try_select(&self) {}\n"
         "    fn start_send(&self) {\n        let mut inner = self.inner.lock().unwrap();\n"
         "        inner.receivers.try_select();\n    }\n}\n"}},
       {"start_send -> try_select@./src/waker.rs:3"},
       {"start_send -> try_select@./src/zero.rs:10"}},
  });
}

TEST(CallEvidence, JavaConstantsOfAnotherFilesClass) {
  run_cases({
      {"Java: `CSVFormat.DEFAULT.builder()` in another file, of its package or importing the class, runs "
       "CSVFormat's method, a constant in capitals being an object of its class; a library class's constant "
       "(`TimeUnit.SECONDS.toMillis(1)`) runs none of the project's",
       {{"./src/c/CSVFormat.java",
         "package c;\npublic final class CSVFormat {\n  public static final CSVFormat DEFAULT = new CSVFormat();\n"
         "  public Builder builder() { return null; }\n  public static class Builder {}\n}\n"},
        {"./src/c/Printer.java", "package c;\npublic class Printer {\n  public Object builder() { return null; }\n"
                                 "  public long toMillis(long t) { return t; }\n}\n"},
        {"./src/c/Use.java",
         "package c;\nimport java.util.concurrent.TimeUnit;\npublic class Use {\n"
         "  void run() {\n    CSVFormat.DEFAULT.builder();\n    TimeUnit.SECONDS.toMillis(1);\n  }\n}\n"},
        {"./src/d/Issue.java",
         "package d;\nimport c.CSVFormat;\npublic class Issue {\n  void test() {\n    CSVFormat.DEFAULT.builder();\n  }\n}\n"}},
       {"run -> builder@./src/c/CSVFormat.java:4", "test -> builder@./src/c/CSVFormat.java:4"},
       {"run -> builder@./src/c/Printer.java:3", "run -> toMillis@./src/c/Printer.java:4",
        "test -> builder@./src/c/Printer.java:3"}},
  });
}

TEST(CallEvidence, Rust) {
  run_cases({
      {"Rust: a method call on a value nothing types never reaches another file's free function, and one on a "
       "raw pointer is the library's, never a method of the project",
       {{"./src/lib.rs", "pub mod b;\npub mod hash;\npub fn find(h: &[u8], mut ptr: *const u8) -> usize {\n"
                         "    let start = h.as_ptr();\n    unsafe {\n        let end = start.offset(2);\n"
                         "        end.sub(1);\n        ptr = ptr.add(1);\n    }\n    0\n}\n"},
        {"./src/b.rs", "pub fn sub(a: *const u8, b: *const u8) -> usize {\n    (a as usize) - (b as usize)\n}\n"},
        {"./src/hash.rs", "pub struct Hash(u32);\nimpl Hash {\n    pub fn add(&mut self, b: u8) { self.0 += b as u32; }\n}\n"}},
       {},
       {"find -> sub@./src/b.rs:1", "find -> add@./src/hash.rs:3"}},
      {"Rust: a call through a type path runs that type's associated function, or its trait's, and never a "
       "same-named function of another type; a type the project does not hold runs none of the project's",
       {{"./src/lib.rs", "pub mod far;\npub struct Square<T> { side: T }\nimpl<T> Square<T> {\n"
                         "    pub fn new(side: T) -> Self { Square { side } }\n    fn side(&self) {}\n}\n"
                         "pub trait Shape {\n    fn area(&self);\n    fn describe(&self) { self.area(); }\n}\n"
                         "impl<T> Shape for Square<T> { fn area(&self) { self.side(); } }\n"
                         "pub struct Other;\nimpl Other { fn new() -> Self { Vec::new(); Other } }\n"},
        {"./src/far.rs", "use crate::Square;\npub fn far() {\n    Square::new(3);\n    Vec::new();\n"
                         "    Missing::side();\n}\n"}},
       {"far -> new@./src/lib.rs:4", "area -> side@./src/lib.rs:5", "describe -> area@./src/lib.rs:8"},
       {"far -> new@./src/lib.rs:13", "new -> new@./src/lib.rs:13", "new -> new@./src/lib.rs:4",
        "far -> side@./src/lib.rs:5", "describe -> area@./src/lib.rs:11"}},
      {"Rust: a call on a value of a type parameter runs the method of the trait bounding it (the impl's "
       "bound or the function's, in another file), never a same-named method of a type; std's trait none",
       {{"./src/read.rs", "pub trait Read<'de> {\n    fn parse_str(&mut self);\n    fn at(&self);\n}\n"
                          "pub struct StrRead;\nimpl<'de> Read<'de> for StrRead {\n    fn parse_str(&mut self) {}\n"
                          "    fn at(&self) {}\n}\n"},
        {"./src/de.rs", "use crate::read::Read;\nuse std::io;\npub struct De<R> { read: R }\n"
                        "impl<'de, R: Read<'de>> De<R> {\n    fn string(&mut self) { self.read.parse_str(); }\n}\n"
                        "fn first<I>(i: I) where I: Read<'static> { i.at(); }\n"
                        "fn raw<W: io::Read>(w: W) { w.at(); }\n"}},
       {"string -> parse_str@./src/read.rs:2", "first -> at@./src/read.rs:3"},
       {"string -> parse_str@./src/read.rs:7", "first -> at@./src/read.rs:8", "raw -> at@./src/read.rs:3",
        "raw -> at@./src/read.rs:8"}},
      {"Rust: a variant's field of another module's type (`counter::Sender`) holds that module's type, not "
       "the file's own type of that name, whose method is the caller itself",
       {{"./src/lib.rs", "pub mod counter;\npub mod channel;\n"},
        {"./src/counter.rs", "pub struct Sender<C> { c: C }\nimpl<C> Sender<C> {\n    pub fn acquire(&self) {}\n}\n"},
        {"./src/channel.rs", "use crate::counter;\npub struct Sender<T> { flavor: Flavor<T> }\n"
                             "enum Flavor<T> { Array(counter::Sender<T>) }\nimpl<T> Sender<T> {\n"
                             "    pub fn send(&self) {\n        match &self.flavor {\n"
                             "            Flavor::Array(chan) => { chan.acquire(); chan.send() }\n        }\n    }\n"
                             "    pub fn acquire(&self) {}\n}\n"}},
       {"send -> acquire@./src/counter.rs:3"},
       {"send -> send@./src/channel.rs:5", "send -> acquire@./src/channel.rs:10"}},
      {"Rust: a type written through the crate's modules is that module's (of two `Channel`s and three "
       "`Sender`s, `flavors::array`'s), a wrapper without the method runs what it derefs to, a bare name in "
       "a result is the declaring file's type; a module re-exported from the library names none of the file's",
       {{"./src/lib.rs", "pub mod counter;\npub mod flavors;\npub mod channel;\npub mod map;\n"
                         "use alloc::vec::{self, Vec};\n"},
        {"./src/counter.rs", "use std::ops;\npub struct Sender<C> { counter: *mut C }\nimpl<C> Sender<C> {\n"
                             "    pub fn release(&self) {}\n}\nimpl<C> ops::Deref for Sender<C> {\n"
                             "    type Target = C;\n    fn deref(&self) -> &C { unsafe { &*self.counter } }\n}\n"},
        {"./src/flavors/mod.rs", "pub mod array;\npub mod list;\n"},
        {"./src/flavors/array.rs", "pub struct Channel<T> { cap: T }\nimpl<T> Channel<T> {\n"
                                   "    pub fn sender(&self) -> Sender<'_, T> { Sender(self) }\n    pub fn send(&self) {}\n}\n"
                                   "pub struct Sender<'a, T>(&'a Channel<T>);\nimpl<T> Sender<'_, T> {\n"
                                   "    pub fn try_select(&self) {}\n}\n"},
        {"./src/flavors/list.rs", "pub struct Channel<T> { head: T }\nimpl<T> Channel<T> {\n"
                                  "    pub fn sender(&self) -> Sender<'_, T> { Sender(self) }\n    pub fn send(&self) {}\n}\n"
                                  "pub struct Sender<'a, T>(&'a Channel<T>);\nimpl<T> Sender<'_, T> {\n"
                                  "    pub fn try_select(&self) {}\n}\n"},
        {"./src/channel.rs", "use crate::counter;\nuse crate::flavors;\npub struct Sender<T> { flavor: SenderFlavor<T> }\n"
                             "enum SenderFlavor<T> {\n    Array(counter::Sender<flavors::array::Channel<T>>),\n"
                             "    List(counter::Sender<flavors::list::Channel<T>>),\n}\nimpl<T> Sender<T> {\n"
                             "    pub fn send(&self) {\n        match &self.flavor {\n"
                             "            SenderFlavor::Array(chan) => chan.send(),\n"
                             "            SenderFlavor::List(chan) => chan.send(),\n        }\n    }\n"
                             "    pub fn try_select(&self) {\n        match &self.flavor {\n"
                             "            SenderFlavor::Array(chan) => chan.sender().try_select(),\n"
                             "            SenderFlavor::List(chan) => { chan.release(); chan.sender().try_select() }\n"
                             "        }\n    }\n}\n"},
        {"./src/map.rs", "use crate::vec::{self, Vec};\npub struct IntoIter<K> { iter: vec::IntoIter<K> }\n"
                         "impl<K> IntoIter<K> {\n    pub fn len(&self) -> usize { self.iter.len() }\n}\n"
                         "pub struct IntoValues<K> { iter: vec::IntoIter<K> }\nimpl<K> IntoValues<K> {\n"
                         "    pub fn len(&self) -> usize { self.iter.len() }\n}\n"}},
       {"send -> send@./src/flavors/array.rs:4", "send -> send@./src/flavors/list.rs:4",
        "try_select -> sender@./src/flavors/array.rs:3", "try_select -> try_select@./src/flavors/array.rs:8",
        "try_select -> try_select@./src/flavors/list.rs:8", "try_select -> release@./src/counter.rs:4"},
       {"try_select -> try_select@./src/channel.rs:15", "send -> send@./src/channel.rs:9",
        "len -> len@./src/map.rs:4"}},
      {"Rust: a chain that starts at a type named through a module (`writer::Builder::new().write_style()`) "
       "stays that module's type, whose methods' results are read there, never the file's own `Builder`; "
       "a nested module's `use std::fmt` does not make the file's own `fmt` module the library's",
       {{"./src/lib.rs", "pub mod fmt;\nuse self::fmt::writer;\nmod shim {\n    use std::fmt;\n}\n"
                         "pub struct Logger { format: fmt::Builder }\npub struct Builder;\nimpl Builder {\n"
                         "    pub fn build(&self) {}\n}\nimpl Logger {\n    pub fn finish(&mut self) { self.format.build(); }\n}\n"},
        {"./src/fmt/mod.rs", "pub(crate) mod writer;\nuse self::writer::Writer;\npub struct Builder { built: bool }\n"
                             "impl Builder {\n    pub fn new() -> Builder { Builder { built: false } }\n"
                             "    pub fn write_style(&mut self) -> &mut Self { self }\n    pub fn build(&mut self) {}\n}\n"
                             "fn format_with_header() {\n    let w = writer::Builder::new().write_style(Style::Never).build();\n}\n"},
        {"./src/fmt/writer/mod.rs", "pub struct Writer;\npub struct Builder { style: u8 }\nimpl Builder {\n"
                                    "    pub fn new() -> Self { Builder { style: 0 } }\n"
                                    "    pub fn write_style(&mut self, s: Style) -> &mut Self { self }\n"
                                    "    pub fn build(&mut self) -> Writer { Writer }\n}\n"}},
       {"format_with_header -> new@./src/fmt/writer/mod.rs:4",
        "format_with_header -> write_style@./src/fmt/writer/mod.rs:5",
        "format_with_header -> build@./src/fmt/writer/mod.rs:6", "finish -> build@./src/fmt/mod.rs:7"},
       {"format_with_header -> new@./src/fmt/mod.rs:5", "format_with_header -> write_style@./src/fmt/mod.rs:6",
        "format_with_header -> build@./src/fmt/mod.rs:7", "finish -> build@./src/lib.rs:9"}},
      {"Rust: of one type name's methods in two inline modules of a file, a call takes the one of its own "
       "module's impl (the nearer), not the first written",
       {{"./src/lib.rs", "pub mod unsync {\n    pub struct OnceCell<T> { inner: T }\n    impl<T> OnceCell<T> {\n"
                         "        pub fn new(v: T) -> OnceCell<T> { OnceCell { inner: v } }\n"
                         "        pub fn get(&self) -> &T { &self.inner }\n        pub fn force(&self) -> &T { self.get() }\n"
                         "    }\n}\npub mod sync {\n    pub struct OnceCell<T> { inner: T }\n    impl<T> OnceCell<T> {\n"
                         "        pub fn new(v: T) -> OnceCell<T> { OnceCell { inner: v } }\n"
                         "        pub fn get(&self) -> &T { &self.inner }\n        pub fn force(&self) -> &T { self.get() }\n"
                         "        pub fn make(v: T) -> OnceCell<T> { OnceCell::new(v) }\n    }\n}\n"}},
       {"force -> get@./src/lib.rs:5", "force -> get@./src/lib.rs:13", "make -> new@./src/lib.rs:12"},
       {"make -> new@./src/lib.rs:4"}},
      {"Rust: each integration test, example and program is a crate of its own that sees the library and "
       "its folder's helper modules, never another test's functions; the library sees none of them",
       {{"./src/lib.rs", "pub mod chan;\npub mod util;\n"},
        {"./src/chan.rs", "pub struct Sender;\nimpl Sender {\n    pub fn send(&self, v: i32) {}\n}\n"},
        {"./src/util.rs", "pub fn run() {\n    only_in_tests();\n}\n"},
        {"./tests/array.rs", "#[test]\nfn send() {}\n"},
        {"./tests/common/mod.rs", "pub fn only_in_tests() {}\n"},
        {"./tests/iter.rs", "mod common;\nuse krate::unbounded;\nfn nested() {\n    let (s, r) = unbounded();\n"
                            "    s.send(1);\n    common::only_in_tests();\n    only_in_tests();\n}\n"},
        {"./examples/demo.rs", "fn main() {\n    send();\n}\n"}},
       {"nested -> send@./src/chan.rs:3", "nested -> only_in_tests@./tests/common/mod.rs:1"},
       {"nested -> send@./tests/array.rs:2", "run -> only_in_tests@./tests/common/mod.rs:1",
        "main -> send@./tests/array.rs:2"}},
  });
}

TEST(CallEvidence, RustWrappersDerefToWhatTheyHoldAndBareCallsReachNoMethod) {
  const std::string sync =
      "use std::{fmt, ops::Deref};\npub struct Guard<T> { value: T }\nimpl<T> Deref for Guard<T> {\n"
      "    type Target = T;\n    fn deref(&self) -> &T { &self.value }\n}\npub struct Lock<T> { value: T }\n"
      "impl<T> Lock<T> {\n    pub fn lock(&self) -> Guard<T> { loop {} }\n}\npub struct Counter;\n"
      "impl Counter {\n    pub fn bump(&self) {}\n}\nfn counted(g: Guard<Counter>) { g.bump(); }\n"
      "fn texts(h: &Guard<String>) { h.bump(); }\nfn locked(l: Lock<Counter>) { l.lock().bump(); }\n"
      "impl<T: fmt::Display> fmt::Display for Guard<T> {\n"
      "    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result { fmt::Display::fmt(&**self, f) }\n}\n"
      "impl<T: fmt::Debug> fmt::Debug for Guard<T> {\n"
      "    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result { (**self).fmt(f) }\n}\n";
  const std::string user =
      "use crate::sync::{Guard, Lock};\npub struct Other;\nimpl Other {\n    pub fn bump(&self) {}\n"
      "    pub fn notify(&self) {}\n}\npub struct Waker;\nimpl Waker {\n    pub fn notify(&self) {}\n}\n"
      "pub struct Chan { inner: Lock<Waker>, cell: std::sync::Mutex<Waker> }\nimpl Chan {\n"
      "    fn guarded(&self, g: Guard<Waker>) { g.notify(); }\n"
      "    fn held(&self) { let h = self.inner.lock(); h.notify(); }\n"
      "    fn chained(&self) { self.inner.lock().bump(); }\n"
      "    fn std_locked(&self) { self.cell.lock().unwrap().notify(); }\n"
      // (A `let` that names itself is read through a bounded chain: it
      // recursed until the stack ran out.)
      "    fn relet(&self) { let h = self.inner.lock(); let h = h.clone(); h.notify(); }\n}\n";
  run_cases({
      {"Rust: a guard without a method of the name runs what it derefs to, its type argument's method, "
       "however it was reached (a parameter, a `let` of `lock()`, a chain through a std Mutex); a value "
       "that derefs to no type of the project runs none, and `**self` is never the impl's own method",
       {{"./src/lib.rs", "pub mod sync;\npub mod user;\n"}, {"./src/sync.rs", sync}, {"./src/user.rs", user}},
       {"counted -> bump@./src/sync.rs:13", "locked -> bump@./src/sync.rs:13", "guarded -> notify@./src/user.rs:9",
        "held -> notify@./src/user.rs:9", "std_locked -> notify@./src/user.rs:9"},
       {"texts -> bump@./src/sync.rs:13", "texts -> bump@./src/user.rs:4", "guarded -> notify@./src/user.rs:5",
        "held -> notify@./src/user.rs:5", "std_locked -> notify@./src/user.rs:5", "chained -> bump@./src/user.rs:4",
        "chained -> bump@./src/sync.rs:13", "fmt -> fmt@./src/sync.rs:19", "fmt -> fmt@./src/sync.rs:22"}},
      {"Rust: another crate's padding wrapper (`CachePadded<AtomicEpoch>`) and std's `ManuallyDrop` run what "
       "they hold, another file's type's method, never a same-named method of the caller's file",
       {{"./src/lib.rs", "pub mod epoch;\npub mod internal;\n"},
        {"./src/epoch.rs", "pub struct AtomicEpoch;\nimpl AtomicEpoch {\n    pub fn load(&self) {}\n}\n"},
        {"./src/internal.rs", "use crossbeam_utils::CachePadded;\nuse core::mem::ManuallyDrop;\n"
                              "use crate::epoch::AtomicEpoch;\n"
                              "pub struct Bag;\nimpl Bag {\n    pub fn load(&self) {}\n}\n"
                              "pub struct Global { epoch: CachePadded<AtomicEpoch>, kept: ManuallyDrop<AtomicEpoch> }\n"
                              "impl Global {\n    fn pin(&self) { self.epoch.load(); }\n"
                              "    fn keep(&self) { self.kept.load(); }\n}\n"}},
       {"pin -> load@./src/epoch.rs:3", "keep -> load@./src/epoch.rs:3"},
       {"pin -> load@./src/internal.rs:6", "keep -> load@./src/internal.rs:6"}},
      {"Rust: a bare call runs a free function, never another file's method of that name; a parameter's "
       "name called runs what the caller was handed, a std module's function (`thread::scope`) and a "
       "`thread_local!` key's accessor (`STATE.with`) none of the project's",
       {{"./src/lib.rs", "pub mod a;\npub mod b;\npub mod c;\n"},
        {"./src/a.rs", "pub struct Tree;\nimpl Tree {\n    pub fn walk(&self) {}\n    pub fn with(&self) {}\n}\n"
                       "pub fn try_lock() {}\npub fn scope() {}\n"},
        {"./src/b.rs", "use std::thread;\npub fn run() {\n    walk();\n    visit();\n}\n"
                       "fn lock_internal<F: FnOnce() -> bool>(try_lock: F) -> bool {\n    try_lock()\n}\n"
                       "pub fn spawn_all() {\n    thread::scope(|s| {});\n    STATE.with(|t| {});\n}\n"},
        {"./src/c.rs", "pub fn visit() {}\n"}},
       {"run -> visit@./src/c.rs:1"},
       {"run -> walk@./src/a.rs:3", "lock_internal -> try_lock@./src/a.rs:6", "spawn_all -> scope@./src/a.rs:7",
        "spawn_all -> with@./src/a.rs:4"}},
      {"Rust: a receiver's text is read past quoted brackets (`parser(\"]\").parse()`), a library value's "
       "methods (`self.pattern()[1..].chars().next()`) are the library's, and another file's wrapper's own "
       "method comes before its argument's",
       {{"./src/lib.rs", "pub mod set;\npub mod class;\n"},
        {"./src/set.rs", "pub struct IntervalSet<I> { ranges: Vec<I> }\nimpl<I> IntervalSet<I> {\n"
                         "    pub fn case_fold_simple(&mut self) {}\n}\n"},
        {"./src/class.rs", "use crate::set::IntervalSet;\npub struct ClassBytesRange;\nimpl ClassBytesRange {\n"
                           "    pub fn case_fold_simple(&self) {}\n}\npub struct ClassBytes { set: IntervalSet<ClassBytesRange> }\n"
                           "impl ClassBytes {\n    pub fn fold(&mut self) { self.set.case_fold_simple(); }\n}\n"
                           "pub struct Parser;\nimpl Parser {\n    pub fn parse(&self) {}\n"
                           "    fn pattern(&self) -> &str { \"\" }\n"
                           "    fn peek(&self) { self.pattern()[1..].chars().next(); }\n}\n"
                           "pub struct Other;\nimpl Other {\n    pub fn parse(&self) {}\n    pub fn next(&self) {}\n}\n"
                           "fn parser(p: &str) -> Parser { Parser }\nfn check() { parser(\"]\").parse(); }\n"}},
       {"fold -> case_fold_simple@./src/set.rs:3", "check -> parse@./src/class.rs:12"},
       {"fold -> case_fold_simple@./src/class.rs:4", "check -> parse@./src/class.rs:18", "peek -> next@./src/class.rs:19"}},
      {"Rust: a builder chain of another file's type stays that type's, an element of a Vec is its argument's, "
       "and `(**self).at()` in an impl for `&T` is the file's trait's method",
       {{"./src/lib.rs", "pub mod compile;\npub mod exec;\n"},
        {"./src/compile.rs", "pub struct Compiler;\nimpl Compiler {\n    pub fn new() -> Self { Compiler }\n"
                             "    pub fn size_limit(self, n: usize) -> Self { self }\n"
                             "    pub fn bytes(self, b: bool) -> Self { self }\n}\n"},
        {"./src/exec.rs", "use crate::compile::Compiler;\npub struct Other;\nimpl Other {\n    pub fn bytes(&self) {}\n"
                          "    pub fn fill(&self) {}\n}\npub struct MaybeInst;\nimpl MaybeInst {\n    pub fn fill(&self) {}\n}\n"
                          "pub struct Prog { insts: Vec<MaybeInst> }\nimpl Prog {\n"
                          "    fn build(&self) { Compiler::new().size_limit(1).bytes(true); }\n"
                          "    fn patch(&self) { self.insts[0].fill(); }\n}\n"
                          "pub trait Input {\n    fn at(&self, i: usize);\n}\n"
                          "impl<'a, T: Input> Input for &'a T {\n    fn at(&self, i: usize) { (**self).at(i) }\n}\n"}},
       {"build -> bytes@./src/compile.rs:5", "patch -> fill@./src/exec.rs:9", "at -> at@./src/exec.rs:17"},
       {"build -> bytes@./src/exec.rs:4", "patch -> fill@./src/exec.rs:5", "at -> at@./src/exec.rs:20"}},
      {"Rust: a name a struct-like variant's pattern binds holds that field's declared type (shorthand or "
       "renamed), in its arm",
       {{"./src/lib.rs", "pub mod latch;\npub mod scope;\n"},
        {"./src/latch.rs", "pub struct CountLatch;\nimpl CountLatch {\n    pub fn increment(&self) {}\n}\n"
                           "pub struct LockLatch;\nimpl LockLatch {\n    pub fn increment(&self) {}\n}\n"},
        {"./src/scope.rs", "use crate::latch::{CountLatch, LockLatch};\nenum ScopeLatch {\n"
                           "    Stealing { latch: CountLatch, index: usize },\n    Blocking { latch: LockLatch },\n}\n"
                           "impl ScopeLatch {\n    fn increment(&self) {\n        match self {\n"
                           "            ScopeLatch::Stealing { latch, .. } => latch.increment(),\n"
                           "            ScopeLatch::Blocking { latch: inner } => inner.increment(),\n"
                           "        }\n    }\n}\n"}},
       {"increment -> increment@./src/latch.rs:3", "increment -> increment@./src/latch.rs:7"},
       {"increment -> increment@./src/scope.rs:7"}},
      {"Rust: a trait's provided method reaches its supertraits' methods, this file's or another's",
       {{"./src/lib.rs", "pub mod raw;\npub mod fair;\n"},
        {"./src/raw.rs", "pub trait RawLock {\n    fn lock_exclusive(&self);\n}\n"
                         "pub struct Gate;\nimpl Gate {\n    pub fn lock_exclusive(&self) {}\n    pub fn unlock(&self) {}\n}\n"},
        {"./src/fair.rs", "use crate::raw::RawLock;\npub trait Unlock {\n    fn unlock(&self);\n}\n"
                          "pub trait Fair: RawLock + Unlock {\n    fn bump(&self) {\n        self.unlock();\n"
                          "        self.lock_exclusive();\n    }\n}\n"}},
       {"bump -> unlock@./src/fair.rs:3", "bump -> lock_exclusive@./src/raw.rs:2"},
       {"bump -> lock_exclusive@./src/raw.rs:6", "bump -> unlock@./src/raw.rs:7"}},
  });
}

TEST(CallEvidence, Lua) {
  run_cases({
      {"Lua: a call written as a table's function is declared (M.parse, self:finish inside a function of the "
       "table) runs it, not another table's of the same short name",
       {{"./lua/doc.lua", "local M = {}\nlocal File = {}\nfunction M.parse(s) return s end\n"
                          "function File:finish() end\nfunction File:init()\n  self:finish()\n  M.parse(1)\nend\n"
                          "local Other = {}\nfunction Other:finish() end\nfunction Other.parse() end\nreturn M\n"}},
       {"File:init -> File:finish@./lua/doc.lua:4", "File:init -> M.parse@./lua/doc.lua:3"},
       {"File:init -> Other:finish@./lua/doc.lua:10", "File:init -> Other.parse@./lua/doc.lua:11"}},
      {"Lua: the standard library (os.exit, string.format, a bare type or error) runs none of the project's "
       "same-named functions",
       {{"./lua/compat.lua", "return {\n  exit = function(code) end,\n  format = function(s) end,\n"
                             "  type = function(x) end,\n  error = function(m) end,\n}\n"},
        {"./lua/run.lua", "local function run(x)\n  os.exit(1)\n  string.format('%d', x)\n  type(x)\n"
                          "  error('no')\nend\nreturn run\n"}},
       {},
       {"run -> exit@./lua/compat.lua:2", "run -> format@./lua/compat.lua:3", "run -> type@./lua/compat.lua:4",
        "run -> error@./lua/compat.lua:5"}},
      {"Lua: a required module's local calls the module's function, found from the folders above the importer "
       "(pl.tablex is pl/tablex.lua, a package's init.lua), under whatever local name the module's table has; a "
       "member bound to a local (require('m').f, m.f of a required m) is that function",
       {{"./pl/tablex.lua", "local tablex = {}\nfunction tablex.copy(t) return t end\nreturn tablex\n"},
        {"./pl/stringx/init.lua", "local M = {}\nfunction M.copy(s) end\nfunction M.strip(s) end\n"
                                  "function M:split(s) end\nreturn M\n"},
        {"./pl/utils.lua", "local tablex = require 'pl.tablex'\nlocal strip = require('pl.stringx').strip\n"
                           "local sx = require \"pl.stringx\"\nlocal lstrip = sx.strip\n"
                           "local function run(t)\n  tablex.copy(t)\n  strip(t)\n  lstrip(t)\n  sx:split(t)\n"
                           "end\nreturn run\n"},
        {"./other/pl/tablex.lua", "local tablex = {}\nfunction tablex.copy(t) return t end\nreturn tablex\n"}},
       {"run -> tablex.copy@./pl/tablex.lua:2", "run -> M.strip@./pl/stringx/init.lua:3",
        "run -> M:split@./pl/stringx/init.lua:4"},
       {"run -> M.copy@./pl/stringx/init.lua:2", "run -> tablex.copy@./other/pl/tablex.lua:2"}},
      {"Lua: a function's parameters and locals are values handed in or made there: calling one runs no "
       "function of the project named so",
       {{"./lua/hooks.lua", "function callback(x) end\nfunction fetch() end\nfunction step() end\n"},
        {"./lua/run.lua", "local M = {}\nfunction M.each(t, callback)\n  local fetch = t.fetch\n  local step\n"
                          "  callback(t)\n  fetch()\n  step()\n  M.walk(t, function(step) step() end)\nend\n"
                          "function M.walk(t, f) f(t) end\nfunction M.later() step() end\nreturn M\n"}},
       {"M.each -> M.walk@./lua/run.lua:10", "M.later -> step@./lua/hooks.lua:3"},
       {"M.each -> callback@./lua/hooks.lua:1", "M.each -> fetch@./lua/hooks.lua:2",
        "M.each -> step@./lua/hooks.lua:3"}},
      {"Lua: a function declared local is its file's alone: a call on an object or a bare call of another file "
       "never runs it, the module that hands it out as a field still does",
       {{"./lua/exec.lua", "local function execute(x) return x end\nlocal helper = function(y) return y end\n"
                           "return { execute = execute, helper = helper }\n"},
        {"./lua/other.lua", "local function go(obj, u)\n  obj.execute(u)\n  obj:helper(u)\n  helper(u)\nend\n"
                            "return go\n"},
        {"./lua/main.lua", "local exec = require 'lua.exec'\nlocal function main(v)\n  exec.execute(v)\nend\n"
                           "return main\n"}},
       {"main -> execute@./lua/exec.lua:1"},
       {"go -> execute@./lua/exec.lua:1", "go -> helper@./lua/exec.lua:2"}},
      {"Lua: a required module's member bound to a local inside a function (local q, strip = tools.quote, "
       "tools.strip) is that member for the function and the functions nested in it; elsewhere, or when a "
       "parameter hides the module's name, it is nothing",
       {{"./pl/tools.lua", "local M = {}\nfunction M.quote(s) return s end\nfunction M.strip(s) return s end\n"
                           "return M\n"},
        {"./pl/use.lua", "local tools = require 'pl.tools'\nlocal function a(x)\n"
                         "  local q, strip = tools.quote, tools.strip\n  q(x)\n  strip(x)\n"
                         "  local function inner() q(x) end\nend\nlocal function b(x) q(x) end\n"
                         "local function c(tools, x)\n  local q = tools.quote\n  q(x)\nend\nreturn a\n"}},
       {"a -> M.quote@./pl/tools.lua:2", "a -> M.strip@./pl/tools.lua:3", "inner -> M.quote@./pl/tools.lua:2"},
       {"b -> M.quote@./pl/tools.lua:2", "c -> M.quote@./pl/tools.lua:2"}},
      {"Lua: an object made by setmetatable(o, {__index = C}), or by setmetatable(o, C) of a C.__index = C, runs "
       "C's functions, up the metatables of C; self in a function of a table so made too; a parameter or a "
       "plain table of the name, or a metatable that indexes nothing, runs none of them",
       {{"./lua/obj.lua", "local C = {}\nC.__index = C\nfunction C.new(x)\n  local o = setmetatable({x = x}, C)\n"
                          "  o:init()\n  return o\nend\nfunction C:init() end\n"
                          "local D = setmetatable({}, {__index = C})\nfunction D.new()\n"
                          "  local o = setmetatable({}, {__index = D})\n  o:init()\n  return o\nend\n"
                          "function D:extra() self:init() end\nlocal E = {}\nfunction E:init() end\n"
                          "local function shadow(o) o:init() end\nlocal function plain() local o = {} o:init() end\n"
                          "local F = {}\nfunction F.new() local o = setmetatable({}, F) o:init() end\nreturn C\n"}},
       {"C.new -> C:init@./lua/obj.lua:8", "D.new -> C:init@./lua/obj.lua:8", "D:extra -> C:init@./lua/obj.lua:8"},
       {"D:extra -> E:init@./lua/obj.lua:17", "shadow -> C:init@./lua/obj.lua:8", "plain -> C:init@./lua/obj.lua:8",
        "F.new -> C:init@./lua/obj.lua:8", "F.new -> E:init@./lua/obj.lua:17"}},
      {"Lua: a local given a table function the file declares above it (local map, reduce = seq.map, seq.reduce) "
       "runs that function; one bound before the function is declared holds something else, and a parameter of "
       "the name hides it",
       {{"./pl/seq.lua", "local seq = {}\nfunction seq.map(f, t) return t end\nfunction seq.reduce(f, t) return t end\n"
                         "local map, reduce = seq.map, seq.reduce\nlocal later = seq.later\nfunction seq.later() end\n"
                         "local function use(t)\n  map(print, t)\n  reduce(print, t)\n  later(t)\nend\n"
                         "local function hidden(map) map(1) end\nreturn seq\n"}},
       {"use -> seq.map@./pl/seq.lua:2", "use -> seq.reduce@./pl/seq.lua:3"},
       {"use -> seq.later@./pl/seq.lua:6", "hidden -> seq.map@./pl/seq.lua:2"}},
  });
}

TEST(CallEvidence, Shell) {
  run_cases({
      {"shell: a bare call of a function the script's sourced file defines runs that file's, not another "
       "script's of the name; a sourced file of the script's own folder named by a bare word (git's "
       "`. git-sh-setup`) is found beside it",
       {{"./lib/common.sh", "die() {\n  echo \"$1\"; exit 1\n}\n"},
        {"./bin/other.sh", "die() {\n  exit 2\n}\nusage() { die; }\n"},
        {"./bin/setup.sh", "say() { echo \"$1\"; }\n"},
        {"./bin/deploy.sh", "#!/bin/sh\n. ./lib/common.sh\n. setup.sh\nmain() {\n  die x\n  say y\n}\nmain\n"},
        {"./tools/say.sh", "say() { :; }\n"}},
       {"main -> die@./lib/common.sh:1", "main -> say@./bin/setup.sh:1", "usage -> die@./bin/other.sh:1"},
       {"main -> die@./bin/other.sh:1", "main -> say@./tools/say.sh:1"}},
  });
}

TEST(CallEvidence, Php) {
  run_cases({
      {"PHP: $this->m(), $this?->m(), self::m() and static::m() run the caller's own class's method, never "
       "another class's of the name; a bare call is a function, never a method that shares its name",
       {{"./src/Formatter.php", "<?php\nclass Formatter {\n    public function format($r) {\n"
                                "        $this->normalize($r);\n        $this?->stamp();\n"
                                "        self::encode($r);\n        static::flags();\n"
                                "        return substr($r, 1);\n    }\n"
                                "    public function normalize($r) {}\n    public function stamp() {}\n"
                                "    public static function encode($r) {}\n    public static function flags() {}\n"
                                "    public static function substr($s, $n) {}\n}\n"},
        {"./src/Other.php", "<?php\nclass Other {\n    public function normalize($r) {}\n"
                            "    public function stamp() {}\n}\nfunction helper() { return substr('x', 1); }\n"}},
       {"format -> normalize@./src/Formatter.php:10", "format -> stamp@./src/Formatter.php:11",
        "format -> encode@./src/Formatter.php:12", "format -> flags@./src/Formatter.php:13"},
       {"format -> normalize@./src/Other.php:3", "format -> stamp@./src/Other.php:4",
        "format -> substr@./src/Formatter.php:14", "helper -> substr@./src/Formatter.php:14"}},
      {"PHP: a method the class inherits runs for $this->m(): from the class it extends (through its "
       "namespace), the traits it uses, and parent::m() is the base's own, not the caller's",
       {{"./src/Base.php", "<?php\nnamespace Log;\nabstract class Base {\n    protected function toJson($d) {}\n"
                           "    public function __construct() {}\n}\n"},
        {"./src/Stamps.php", "<?php\nnamespace Log;\ntrait Stamps {\n    public function stamp() {}\n}\n"},
        {"./src/Other.php", "<?php\nclass Other {\n    protected function toJson($d) {}\n"
                            "    public function stamp() {}\n}\n"},
        {"./src/Json.php", "<?php\nnamespace Log;\nclass Json extends \\Log\\Base {\n    use Stamps;\n"
                           "    public function __construct() {\n        parent::__construct();\n"
                           "        $this->toJson(1);\n        $this->stamp();\n    }\n}\n"}},
       {"__construct -> toJson@./src/Base.php:4", "__construct -> stamp@./src/Stamps.php:4",
        "__construct -> __construct@./src/Base.php:5"},
       {"__construct -> toJson@./src/Other.php:3", "__construct -> stamp@./src/Other.php:4",
        "__construct -> __construct@./src/Json.php:5"}},
      {"PHP: a call on an object the file does not type reaches a method by its name only when one "
       "class of the project has a method of that name",
       {{"./src/Console.php", "<?php\nclass Console {\n    public function write($s) {}\n"
                              "    public function acceptValue() {}\n}\n"},
        {"./src/Null.php", "<?php\nclass NullOutput {\n    public function write($s) {}\n}\n"},
        {"./src/Run.php", "<?php\nfunction run($output, $option) {\n    $output->write('x');\n"
                          "    $option->acceptValue();\n}\n"}},
       {"run -> acceptValue@./src/Console.php:4"},
       {"run -> write@./src/Console.php:3", "run -> write@./src/Null.php:3"}},
      {"PHP: a parameter's declared class (an interface imported by `use`, a nullable class written with its "
       "namespace) says whose method a call on it runs, among several of the name; a class the project does not "
       "hold runs none of the project's methods, even of a name only one class has",
       {{"./src/Output.php", "<?php\nnamespace App\\Out;\ninterface OutputInterface {\n"
                             "    public function write(string $m);\n}\nclass StreamOutput implements OutputInterface {\n"
                             "    public function write(string $m) {}\n}\n"},
        {"./src/Buffer.php", "<?php\nnamespace App\\Out;\nclass BufferedOutput {\n"
                             "    public function write(string $m) {}\n    public function register() {}\n}\n"},
        {"./src/Command.php", "<?php\nnamespace App;\nuse App\\Out\\OutputInterface;\nclass Command {\n"
                              "    public function run(OutputInterface $output, ?\\App\\Out\\BufferedOutput $buffer, "
                              "\\Vendor\\ContainerBuilder $container) {\n        $output->write('a');\n"
                              "        $buffer->write('b');\n        $container->register();\n    }\n}\n"}},
       {"run -> write@./src/Output.php:4", "run -> write@./src/Buffer.php:4"},
       {"run -> write@./src/Output.php:7", "run -> register@./src/Buffer.php:5"}},
      {"PHP: a property holds the class its declaration, its promoted constructor parameter or the typed "
       "parameter the constructor assigns it says, and a `?->` call goes through it as a `->` call does",
       {{"./src/Output.php", "<?php\nnamespace App\\Out;\ninterface OutputInterface {\n"
                             "    public function write(string $m);\n}\nclass StreamOutput implements OutputInterface {\n"
                             "    public function write(string $m) {}\n    public function flush() {}\n}\n"},
        {"./src/Buffer.php", "<?php\nnamespace App\\Out;\nclass BufferedOutput {\n"
                             "    public function write(string $m) {}\n    public function flush() {}\n}\n"},
        {"./src/Command.php", "<?php\nnamespace App;\nuse App\\Out\\OutputInterface;\n"
                              "use App\\Out\\BufferedOutput;\nclass Command {\n"
                              "    private BufferedOutput $buffer;\n    protected $output;\n"
                              "    public function __construct(OutputInterface $output, private ?BufferedOutput $spare) {\n"
                              "        $this->output = $output;\n    }\n"
                              "    public function run() {\n        $this->output->write('a');\n"
                              "        $this->buffer->flush();\n        $this->spare?->write('b');\n    }\n}\n"}},
       {"run -> write@./src/Output.php:4", "run -> flush@./src/Buffer.php:5", "run -> write@./src/Buffer.php:4"},
       {"run -> write@./src/Output.php:7", "run -> flush@./src/Output.php:8"}},
      {"PHP: a local holds the class the `new` or the `catch` last gave it before the call made on it, or "
       "an `instanceof` test of the branch it is in, "
       "and none after a value of no known class (a call's, a `foreach`'s, a closure's parameter)",
       {{"./src/Output.php", "<?php\nclass StreamOutput {\n    public function flush() {}\n"
                             "    public function write() {}\n}\n"},
        {"./src/Buffer.php", "<?php\nclass BufferedOutput {\n    public function flush() {}\n"
                             "    public function write() {}\n}\n"},
        {"./src/Main.php", "<?php\nfunction main() {\n    $o = new StreamOutput();\n    $o->flush();\n"
                           "    $o = new BufferedOutput();\n    $o->flush();\n}\n"
                           "function other($make, $list) {\n    $p = new StreamOutput();\n    $p = $make();\n"
                           "    $p->flush();\n    $q = new StreamOutput();\n    foreach ($list as $k => $q) {\n"
                           "        $q->flush();\n    }\n    $r = new StreamOutput();\n"
                           "    array_map(function ($r) { $r->flush(); }, $list);\n}\n"
                           "function caught() {\n    try {\n    } catch (BufferedOutput $e) {\n        $e->flush();\n    }\n}\n"
                           "function tested(\\Exception $e) {\n    if ($e instanceof StreamOutput && true) {\n"
                           "        $e->flush();\n    }\n}\n"
                           "function given(BufferedOutput $g, $make) {\n    $g->flush();\n"
                           "    if ($g instanceof StreamOutput) {\n        $g->flush();\n    }\n"
                           "    $g = $make();\n    $g->write();\n}\n"}},
       {"main -> flush@./src/Output.php:3", "main -> flush@./src/Buffer.php:3", "caught -> flush@./src/Buffer.php:3",
        "tested -> flush@./src/Output.php:3", "given -> flush@./src/Buffer.php:3", "given -> flush@./src/Output.php:3"},
       {"other -> flush@./src/Output.php:3", "other -> flush@./src/Buffer.php:3", "caught -> flush@./src/Output.php:3",
        "given -> write@./src/Buffer.php:4", "given -> write@./src/Output.php:4"}},
      {"PHP: a call on an object nothing types in a class with a method of the name is that method only when "
       "no other class has one; a local given `$this` is the class's object",
       {{"./src/Handler.php", "<?php\nclass StreamHandler {\n    public function isHandling($r) {}\n}\n"},
        {"./src/Logger.php", "<?php\nclass Logger {\n    private $handlers = [];\n"
                             "    public function isHandling($r) {}\n    public function close() {}\n"
                             "    public function add($r) {\n        foreach ($this->handlers as $handler) {\n"
                             "            $handler->isHandling($r);\n            $handler->close();\n        }\n    }\n"
                             "    public function mine($r) {\n        $self = $this;\n        $self->isHandling($r);\n    }\n}\n"}},
       {"add -> close@./src/Logger.php:5", "mine -> isHandling@./src/Logger.php:4"},
       {"add -> isHandling@./src/Logger.php:4", "add -> isHandling@./src/Handler.php:3",
        "mine -> isHandling@./src/Handler.php:3"}},
      {"PHP: after `if (!$x instanceof Foo)` whose branch always leaves (a return, a throw), the rest of the "
       "block holds a Foo in $x; a branch that goes on says nothing",
       {{"./src/Output.php", "<?php\nclass StreamOutput {\n    public function flush() {}\n"
                             "    public function write() {}\n}\n"},
        {"./src/Buffer.php", "<?php\nclass BufferedOutput {\n    public function flush() {}\n"
                             "    public function write() {}\n}\n"},
        {"./src/Main.php", "<?php\nfunction guarded($e) {\n    if (!$e instanceof StreamOutput) {\n        return;\n"
                           "    }\n    $e->flush();\n}\n"
                           "function thrown($e) {\n    if (!($e instanceof BufferedOutput)) throw new \\Exception();\n"
                           "    $e->flush();\n}\n"
                           "function kept($e) {\n    if (!$e instanceof StreamOutput) {\n        $e->flush();\n    }\n"
                           "    $e->write();\n}\n"}},
       {"guarded -> flush@./src/Output.php:3", "thrown -> flush@./src/Buffer.php:3"},
       {"guarded -> flush@./src/Buffer.php:3", "thrown -> flush@./src/Output.php:3", "kept -> write@./src/Output.php:4"}},
      {"PHP: a class imported under an alias is the one `new` and a declared type name, and `new static` in a "
       "class makes that class",
       {{"./src/Util/Git.php", "<?php\nnamespace App\\Util;\nclass Git {\n    public function sync() {}\n}\n"},
        {"./src/Svn.php", "<?php\nnamespace App;\nclass Svn {\n    public function sync() {}\n}\n"},
        {"./src/Factory.php", "<?php\nnamespace App;\nuse App\\Util\\Git as GitUtil;\nclass Factory {\n"
                              "    public static function create() {\n        $f = new static();\n"
                              "        return $f->make();\n    }\n    public function make() {}\n"
                              "    public function sync() {}\n"
                              "    public function run(GitUtil $given) {\n        $git = new GitUtil();\n"
                              "        $git->sync();\n        $given->sync();\n    }\n}\n"}},
       {"create -> make@./src/Factory.php:9", "run -> sync@./src/Util/Git.php:4"},
       {"run -> sync@./src/Svn.php:4", "run -> sync@./src/Factory.php:10"}},
      {"PHP: a call on what a method returns runs a method of the class its declared return type names "
       "(through `$this`, a property, a typed local or a class's static method; `static` and `self` the "
       "class reached so far)",
       {{"./src/Package.php", "<?php\nnamespace App;\ninterface PackageInterface {\n"
                              "    public function getName(): string;\n}\nclass Package implements PackageInterface {\n"
                              "    public function getName(): string {}\n    public function setName($n): static {}\n}\n"},
        {"./src/Other.php", "<?php\nnamespace App;\nclass Other {\n    public function getName() {}\n"
                            "    public function setName($n) {}\n}\n"},
        {"./src/Composer.php", "<?php\nnamespace App;\nclass Composer {\n"
                               "    private Package $package;\n"
                               "    public function getPackage(): ?PackageInterface {}\n"
                               "    public static function make(): Composer {}\n"
                               "    public function run() {\n        $this->getPackage()->getName();\n"
                               "        $this->package->setName('a')->getName();\n    }\n}\n"},
        {"./src/Main.php", "<?php\nnamespace App;\nfunction main(Composer $composer) {\n"
                           "    $composer->getPackage()->getName();\n    Composer::make()->getPackage()->getName();\n}\n"}},
       {"run -> getName@./src/Package.php:4", "run -> setName@./src/Package.php:8",
        "run -> getName@./src/Package.php:7", "main -> getName@./src/Package.php:4"},
       {"run -> getName@./src/Other.php:4", "run -> setName@./src/Other.php:5", "main -> getName@./src/Other.php:4"}},
      {"PHP: of two classes of one name in different namespaces, `new` makes the one the file's `use` imports, "
       "or the one of its namespace, or the one a `use` of a namespace reaches by a qualified name",
       {{"./src/Scalar/String_.php", "<?php\nnamespace Ast\\Scalar;\nclass String_ {\n"
                                     "    public function __construct($v) {}\n}\n"},
        {"./src/Cast/String_.php", "<?php\nnamespace Ast\\Cast;\nclass String_ {\n"
                                   "    public function __construct($v) {}\n}\n"},
        {"./src/Factory.php", "<?php\nnamespace Ast;\nuse Ast\\Scalar\\String_;\nclass Factory {\n"
                              "    public function make() {\n        return new String_('a');\n    }\n}\n"},
        {"./src/Cast/Caster.php", "<?php\nnamespace Ast\\Cast;\nclass Caster {\n"
                                  "    public function cast() {\n        return new String_('a');\n    }\n}\n"},
        {"./src/Parser.php", "<?php\nnamespace Ast;\nuse Ast\\Scalar;\nclass Parser {\n"
                             "    public function parse() {\n        return new Scalar\\String_('a');\n    }\n}\n"},
        {"./src/Builder/String_.php", "<?php\nnamespace Ast\\Builder;\nuse Ast\\Scalar;\nclass String_ {\n"
                                      "    public function build() {\n        return new Scalar\\String_('a');\n    }\n}\n"}},
       {"make -> String_@./src/Scalar/String_.php:3", "cast -> String_@./src/Cast/String_.php:3",
        "parse -> String_@./src/Scalar/String_.php:3", "build -> String_@./src/Scalar/String_.php:3"},
       {"make -> String_@./src/Cast/String_.php:3", "cast -> String_@./src/Scalar/String_.php:3",
        "parse -> String_@./src/Cast/String_.php:3", "build -> String_@./src/Builder/String_.php:4"}},
      {"PHP: a call on a property nothing types, in a class with a method of the name, is not that method "
       "while another class has one (a decorator's seek asks the size of the stream it wraps)",
       {{"./src/Caching.php", "<?php\nnamespace Http;\nclass Caching {\n    /** @var StreamInterface */\n"
                              "    private $inner;\n    private $log;\n    public function seek() {\n"
                              "        $this->log->note();\n        return $this->inner->getSize();\n    }\n"
                              "    public function note() {}\n    public function getSize() {}\n}\n"},
        {"./src/Stream.php", "<?php\nnamespace Http;\nclass Stream {\n    public function getSize() {}\n}\n"}},
       {"seek -> note@./src/Caching.php:11"},
       {"seek -> getSize@./src/Caching.php:12"}},
      {"PHP: a `use` of the namespace a package's root folder stands for (`use Http\\Msg;` with Http\\Msg's "
       "classes in `src/`) reaches its class by a qualified name from a test of another namespace: `new` and "
       "a static call; another vendor's namespace or the global one is none of the project's",
       {{"./src/Request.php", "<?php\nnamespace Http\\Msg;\nclass Request {\n"
                              "    public function __construct($m) {}\n"
                              "    public static function get() {\n        return new self('GET');\n    }\n"
                              "    public function copier() {\n        return new class {\n"
                              "            public function copy() { return new self(); }\n        };\n    }\n}\n"},
        {"./src/Utils.php", "<?php\nnamespace Http\\Msg;\nclass Utils {\n"
                            "    public static function streamFor($r) {}\n}\n"},
        {"./src/Header.php", "<?php\nnamespace Http\\Msg;\nclass Header {\n"
                             "    public static function parse($h) {}\n}\n"},
        {"./src/Query.php", "<?php\nnamespace Http\\Msg;\nclass Query {\n"
                            "    public static function parse($q) {}\n}\n"},
        {"./tests/RequestTest.php", "<?php\nnamespace Http\\Tests\\Msg;\nuse Http\\Msg;\nclass RequestTest {\n"
                                    "    public function testMake() {\n        $r = new Msg\\Request('GET');\n"
                                    "        Msg\\Utils::streamFor($r);\n        Msg\\Header::parse('a');\n    }\n}\n"},
        {"./src/Exception.php", "<?php\nnamespace Http\\Msg;\nclass Exception {\n}\n"},
        {"./src/NullLogger.php", "<?php\nnamespace Http\\Msg;\nclass NullLogger {\n}\n"},
        {"./tests/ATest.php", "<?php\nnamespace Http\\Tests\\Msg;\nclass ATest {\n"
                              "    public function testA() {\n        $s = new \\Http\\Msg\\Request('GET');\n"
                              "        throw new \\Exception('no');\n    }\n"
                              "    public function testLog() {\n        return new \\Psr\\Log\\NullLogger();\n    }\n}\n"}},
       {"testMake -> Request@./src/Request.php:3", "testMake -> streamFor@./src/Utils.php:4", "testA -> Request@./src/Request.php:3",
        "testMake -> parse@./src/Header.php:4", "get -> Request@./src/Request.php:3"},
       {"testMake -> parse@./src/Query.php:4", "copy -> Request@./src/Request.php:3", "copier -> Request@./src/Request.php:3", "testA -> Exception@./src/Exception.php:3", "testLog -> NullLogger@./src/NullLogger.php:3"}},
      {"PHP: a local its function binds once, to what a method declaring its result returns "
       "(`$template = $twig->load('i')`) or to what its own class's method returns on every path "
       "(`return $twig` of a `$twig = new Env()`), is of that class; bound twice, to a method that may "
       "return something else, or to a call the chain's start does not type, it is matched as before",
       {{"./src/Env.php", "<?php\nnamespace Tw;\nclass Env {\n    public function load($n): Wrapper {\n"
                          "        return new Wrapper();\n    }\n    public function render($n) {}\n}\n"},
        {"./src/Wrapper.php", "<?php\nnamespace Tw;\nclass Wrapper {\n    public function render(array $c) {}\n"
                              "    public function display() {}\n}\n"},
        {"./src/Other.php", "<?php\nnamespace Tw;\nclass Other {\n    public function render($x) {}\n"
                            "    public function display() {}\n}\n"},
        {"./tests/UseTest.php", "<?php\nnamespace Tw\\Tests;\nuse Tw\\Env;\nclass UseTest {\n"
                                "    public function testOnce() {\n        $twig = new Env();\n"
                                "        $template = $twig->load('index');\n        $template->render([]);\n    }\n"
                                "    public function testTwice($other) {\n        $twig = new Env();\n"
                                "        $t = $twig->load('index');\n        if ($other) {\n            $t = $other;\n"
                                "        }\n        $t->display();\n    }\n}\n"},
        {"./tests/SandboxTest.php", "<?php\nnamespace Tw\\Tests;\nuse Tw\\Env;\nuse Tw\\Wrapper;\n"
                                    "class SandboxTest {\n    public function testMade() {\n"
                                    "        $twig = $this->env(true);\n        $twig->render('x');\n    }\n"
                                    "    public function testMaybe() {\n        $w = $this->wrap();\n"
                                    "        $w->display();\n    }\n    protected function env($s) {\n"
                                    "        $twig = new Env();\n        if ($s) {\n            return $twig;\n        }\n"
                                    "        return $twig;\n    }\n    protected function wrap() {\n"
                                    "        if (rand()) {\n            return new Wrapper();\n        }\n"
                                    "        return null;\n    }\n}\n"}},
       {"testOnce -> render@./src/Wrapper.php:4", "testMade -> render@./src/Env.php:7"},
       {"testOnce -> render@./src/Env.php:7", "testOnce -> render@./src/Other.php:4",
        "testTwice -> display@./src/Wrapper.php:5", "testTwice -> display@./src/Other.php:5",
        "testMade -> render@./src/Wrapper.php:4", "testMaybe -> display@./src/Wrapper.php:5",
        "testMaybe -> display@./src/Other.php:5"}},
  });
}

TEST(CallEvidence, Ruby) {
  run_cases({
      {"Ruby: a constant names the class whose method runs, Foo::Bar.new makes a Bar, a bare call is the "
       "caller's class's or a base's, and a core method on an object of unknown class or a core class's "
       "method is none of the project's",
       {{"./lib/gem/platform.rb", "module Gem\n  class Platform\n    def self.local\n    end\n"
                                  "    def to_s\n    end\n  end\nend\n"},
        {"./lib/other.rb", "class Other\n  def self.local\n  end\n  def each\n  end\n"
                           "  def self.readlines(path)\n  end\n  def self.parse(s)\n  end\n  def self.new\n  end\nend\n"},
        {"./lib/base.rb", "class Base\n  def helper(x)\n  end\nend\n"},
        {"./lib/user.rb", "require_relative 'base'\nclass User < Base\n  def run(list, name)\n"
                          "    Gem::Platform.local\n    Gem::Platform.new\n    helper(1)\n    list.each { |x| x }\n"
                          "    name.to_s\n    File.readlines('x')\n    DateTime.parse('x')\n  end\nend\n"}},
       {"run -> local@./lib/gem/platform.rb:3", "run -> Platform@./lib/gem/platform.rb:2",
        "run -> helper@./lib/base.rb:2"},
       {"run -> local@./lib/other.rb:2", "run -> new@./lib/other.rb:10", "run -> each@./lib/other.rb:4",
        "run -> to_s@./lib/gem/platform.rb:5", "run -> readlines@./lib/other.rb:6",
        "run -> parse@./lib/other.rb:8"}},
      {"Ruby: a class declared by its path (`class Gem::Requirement`) is the one a call through that path "
       "or through its last constant inside the module names",
       {{"./lib/rubygems/requirement.rb", "class Gem::Requirement\n  def self.stubs\n  end\n"
                                          "  def self.find_by_name(n)\n  end\nend\n"},
        {"./lib/other.rb", "class Other\n  def self.stubs\n  end\n  def self.find_by_name(n)\n  end\nend\n"},
        {"./lib/bundler/index.rb", "module Gem\n  class Index\n    def all\n      Gem::Requirement.stubs\n"
                                   "      Requirement.find_by_name('x')\n    end\n  end\nend\n"}},
       {"all -> stubs@./lib/rubygems/requirement.rb:2", "all -> find_by_name@./lib/rubygems/requirement.rb:4"},
       {"all -> stubs@./lib/other.rb:2", "all -> find_by_name@./lib/other.rb:4"}},
      {"Ruby: a bare call in a class declared by its path runs its own class's method, then its superclass's "
       "and the modules that one includes, named by their last constant; another class's method of the "
       "name is not meant",
       {{"./lib/rubygems/user_interaction.rb", "module Gem::UserInteraction\n  def say(statement = '')\n  end\nend\n"
                                               "class Gem::StreamUI\n  def say(statement = '')\n  end\nend\n"},
        {"./lib/rubygems/command.rb", "class Gem::Command\n  include Gem::UserInteraction\n"
                                      "  def add_option(*opts)\n  end\nend\n"},
        {"./lib/rubygems/commands/check_command.rb",
         "class Gem::Commands::Other\n  def report\n  end\nend\n"
         "class Gem::Commands::CheckCommand < Gem::Command\n  def execute\n    add_option('-a')\n"
         "    say 'checked'\n    report\n  end\n  def report\n  end\nend\n"}},
       {"execute -> say@./lib/rubygems/user_interaction.rb:2", "execute -> add_option@./lib/rubygems/command.rb:3",
        "execute -> report@./lib/rubygems/commands/check_command.rb:11"},
       {"execute -> say@./lib/rubygems/user_interaction.rb:6", "execute -> report@./lib/rubygems/commands/check_command.rb:2"}},
      {"Ruby: a call on an object nothing types reaches a method by its name only where one other file "
       "holds a method of it",
       {{"./lib/a.rb", "class A\n  def refresh\n  end\n  def only_here\n  end\nend\n"},
        {"./lib/b.rb", "class B\n  def refresh\n  end\nend\n"},
        {"./lib/user.rb", "class User\n  def go(item)\n    item.refresh\n    item.only_here\n  end\nend\n"}},
       {"go -> only_here@./lib/a.rb:4"},
       {"go -> refresh@./lib/a.rb:2", "go -> refresh@./lib/b.rb:2"}},
      {"Ruby: a method a class does not define is its included modules' before its superclass's, the last "
       "included first, in its own file and across files",
       {{"./lib/base.rb", "class Base\n  def greet\n  end\n  def wave\n  end\nend\n"},
        {"./lib/mixins.rb", "module Quiet\n  def greet\n  end\n  def wave\n  end\nend\n"
                            "module Loud\n  def greet\n  end\nend\n"},
        {"./lib/user.rb", "class User < Base\n  include Quiet\n  include Loud\n  def run\n    greet\n    wave\n"
                          "  end\nend\n"},
        {"./lib/local.rb", "class Base2\n  def hop\n  end\nend\nmodule Hopper\n  def hop\n  end\nend\n"
                           "class Kid < Base2\n  include Hopper\n  def go\n    hop\n  end\nend\n"}},
       {"run -> greet@./lib/mixins.rb:8", "run -> wave@./lib/mixins.rb:4", "go -> hop@./lib/local.rb:6"},
       {"run -> greet@./lib/base.rb:2", "run -> greet@./lib/mixins.rb:2", "run -> wave@./lib/base.rb:4",
        "go -> hop@./lib/local.rb:2"}},
      {"Ruby: `Recipe.load`, `self.class.find`, a bare call or `self.find` in a singleton method run the class "
       "object's methods (`def self.load`, a `class << self` body's), in the file and from another; a bare call "
       "in an instance method runs the instance method of the name",
       {{"./lib/recipe.rb", "class Recipe\n  def self.load(path)\n  end\n  def load\n  end\n  class << self\n"
                          "    def find(x)\n    end\n  end\n  def find\n  end\n  def run\n    Recipe.load('x')\n"
                          "    self.class.find(1)\n    load\n  end\n  def self.make\n    load(1)\n    self.find(2)\n"
                          "  end\nend\n"},
        {"./lib/runner.rb", "class Runner\n  def go\n    Recipe.load('y')\n    Recipe.find(2)\n  end\nend\n"}},
       {"run -> load@./lib/recipe.rb:2", "run -> find@./lib/recipe.rb:7", "run -> load@./lib/recipe.rb:4",
        "make -> load@./lib/recipe.rb:2", "make -> find@./lib/recipe.rb:7", "go -> load@./lib/recipe.rb:2",
        "go -> find@./lib/recipe.rb:7"},
       {"run -> find@./lib/recipe.rb:10", "make -> load@./lib/recipe.rb:4", "make -> find@./lib/recipe.rb:10",
        "go -> load@./lib/recipe.rb:4", "go -> find@./lib/recipe.rb:10"}},
      {"Ruby: `Pkg.new` of a class with its own `def self.new` runs that method, in the file and from "
       "another; a class without one is the construction's target",
       {{"./lib/pkg.rb", "class Pkg\n  def self.new(path)\n  end\n  def initialize\n  end\nend\n"
                         "class Plain\n  def initialize\n  end\nend\ndef here\n  Pkg.new('a')\nend\n"},
        {"./lib/use_pkg.rb", "def there\n  Pkg.new('b')\n  Plain.new\nend\n"}},
       {"here -> new@./lib/pkg.rb:2", "there -> new@./lib/pkg.rb:2", "there -> Plain@./lib/pkg.rb:7"},
       {"here -> Pkg@./lib/pkg.rb:1", "there -> Pkg@./lib/pkg.rb:1"}},
      {"Ruby: a local every binding of which is `Alpha.new`, and an instance variable the class only ever "
       "sets to `Rack::Head.new`, hold those classes' objects: their methods run, not the caller's file's own "
       "of the name; a local bound otherwise too is not typed, and one of a class the project lacks is "
       "linked by the name only where one other file holds a method of it",
       {{"./lib/alpha.rb", "class Alpha\n  def run\n  end\n  def to_s\n  end\nend\n"},
        {"./lib/gamma.rb", "class Gamma\n  def run\n  end\nend\n"},
        {"./lib/head.rb", "module Rack\n  class Head\n    def call(env)\n    end\n  end\nend\n"},
        {"./lib/user.rb", "class Beta\n  def run\n  end\n  def initialize\n    @head = Rack::Head.new\n  end\n"
                          "  def go\n    a = Alpha.new\n    a.run\n    a.to_s\n    @head.call(1)\n  end\n"
                          "  def call(env)\n  end\n  def other(x)\n    b = Alpha.new\n    b = x\n    b.run\n  end\n"
                          "  def third\n    c = Missing.new\n    c.run\n  end\nend\n"}},
       {"go -> run@./lib/alpha.rb:2", "go -> to_s@./lib/alpha.rb:4", "go -> call@./lib/head.rb:3"},
       {"go -> run@./lib/user.rb:2", "go -> call@./lib/user.rb:13", "other -> run@./lib/alpha.rb:2",
        "third -> run@./lib/alpha.rb:2", "third -> run@./lib/gamma.rb:2"}},
      {"Ruby: `super`, bare or with arguments, runs the method of its name in the superclass, in the file or "
       "another, past a module the file defines without it; a superclass the project lacks (`StandardError`) "
       "or a module of another file first in line leaves it unlinked, never the file's other method of the "
       "name nor another class of the module's last name",
       {{"./lib/base.rb", "module Gem\n  class Base\n    def initialize(a)\n    end\n    def run\n    end\n  end\n"
                          "  class Other\n    def initialize(a)\n    end\n  end\nend\n"},
        {"./lib/kid.rb", "class Gem::Kid < Gem::Base\n  def initialize(a)\n    super\n  end\n  def run\n"
                         "    super() + 1\n  end\nend\nclass Local\n  def initialize(x)\n  end\nend\n"
                         "class Noisy < StandardError\n  def initialize(msg)\n    super(msg)\n  end\nend\n"
                         "class Parent\n  def go\n  end\nend\nclass Child < Parent\n  def go\n    super\n  end\nend\n"},
        {"./lib/day.rb", "module Feed\n  module Quiet\n  end\n  class Day < Element\n    include Quiet\n"
                         "    def initialize(*a)\n      super\n    end\n  end\n  class Hour < Element\n"
                         "    include ::Feed::Html\n    def initialize(*a)\n      super\n    end\n  end\nend\n"},
        {"./lib/element.rb", "module Feed\n  class Element\n    def initialize(*a)\n    end\n  end\nend\n"},
        {"./lib/html.rb", "module Feed\n  class Html\n    def initialize(*a)\n    end\n  end\nend\n"},
        {"./lib/maker.rb", "module Feed\n  module Maker\n    class Quiet\n      def initialize(*a)\n      end\n"
                           "    end\n  end\nend\n"}},
       {"initialize -> initialize@./lib/base.rb:3", "run -> run@./lib/base.rb:5", "go -> go@./lib/kid.rb:19",
        "initialize -> initialize@./lib/element.rb:3"},
       {"initialize -> initialize@./lib/base.rb:9", "initialize -> initialize@./lib/kid.rb:10",
        "initialize -> initialize@./lib/html.rb:3", "initialize -> initialize@./lib/maker.rb:4"}},
  });
}

TEST(CallEvidence, CAndCpp) {
  run_cases({
      {"`::close(fd)` is the global function, never the method it is written in nor another class's",
       {{"./src/file.h", "#pragma once\nclass File {\n public:\n  void close();\n  int fd_ = 0;\n};\n"},
        {"./src/file.cpp", "#include \"file.h\"\n#include <unistd.h>\nvoid File::close() {\n  ::close(fd_);\n}\n"},
        {"./src/raw.cpp", "static int close(int fd) { return fd; }\nclass Raw {\n  void close() {\n    ::close(3);\n  }\n};\n"}},
       {"close -> close@./src/raw.cpp:1"},
       {"File::close -> File::close@./src/file.cpp:3", "close -> close@./src/raw.cpp:3"}},
      {"a C function named like a common method (`sort`, `find`) is called where the caller includes its "
       "header, and only there",
       {{"./include/linux/sort.h", "void sort(int *base, int n);\nint *find(int *base, int n, int key);\n"},
        {"./lib/sort.c", "#include <linux/sort.h>\nvoid sort(int *base, int n) { }\n"
                         "int *find(int *base, int n, int key) { return base; }\n"},
        {"./kernel/jump_label.c", "#include <linux/sort.h>\nvoid order(int *a) { sort(a, 2); find(a, 2, 1); }\n"},
        {"./drivers/stray.c", "void stray(int *a) { sort(a, 2); }\n"}},
       {"order -> sort@./lib/sort.c:2", "order -> find@./lib/sort.c:3"},
       {"stray -> sort@./lib/sort.c:2"}},
      {"a static function is its own file's",
       {{"./lib/a.c", "static int helper(void) { return 0; }\nint api(void) { return helper(); }\n"},
        {"./drivers/b.c", "int main(void) { return helper(); }\n"}},
       {"api -> helper@./lib/a.c:1"},
       {"main -> helper@./lib/a.c:1"}},
      {"a driver's header that includes nothing sees the inlines its folder's sources include before it",
       {{"./include/linux/atomic.h", "static inline int atomic_read(const int *v) { return *v; }\n"},
        {"./drivers/bc/writeback.h", "static inline int dirty(const int *d) { return atomic_read(d); }\n"},
        {"./drivers/bc/super.c", "#include <linux/atomic.h>\n#include \"writeback.h\"\nint f(int *d) { return dirty(d); }\n"},
        {"./drivers/lone/alone.h", "static inline int alone(const int *d) { return atomic_read(d); }\n"}},
       {"dirty -> atomic_read@./include/linux/atomic.h:1"},
       {"alone -> atomic_read@./include/linux/atomic.h:1"}},
      {"of an arch's 32- and 64-bit twin headers, both included, the 64-bit one",
       {{"./arch/x86/include/asm/page_32.h", "static inline void clear_page(void *p) { }\n"},
        {"./arch/x86/include/asm/page_64.h", "static inline void clear_page(void *p) { }\n"},
        {"./arch/x86/include/asm/page.h", "#ifdef CONFIG_X86_32\n#include <asm/page_32.h>\n#else\n"
                                          "#include <asm/page_64.h>\n#endif\n"},
        {"./drivers/md/integrity.c", "#include <asm/page.h>\nvoid wipe(void *p) { clear_page(p); }\n"}},
       {"wipe -> clear_page@./arch/x86/include/asm/page_64.h:1"},
       {"wipe -> clear_page@./arch/x86/include/asm/page_32.h:1"}},
      {"of a header's `#if BITS_PER_LONG == 32` twins, the one a 64-bit build compiles, first or not",
       {{"./fs/btrfs/btrfs_inode.h", "#if BITS_PER_LONG == 32\nstatic inline long btrfs_ino(void) { return 1; }\n"
                                     "#else\nstatic inline long btrfs_ino(void) { return 2; }\n#endif\n"
                                     "#ifdef CONFIG_X86_32\nstatic inline int pages(void) { return 1; }\n#else\n"
                                     "static inline int pages(void) { return 2; }\n#endif\n"},
        {"./fs/btrfs/inode.c", "#include \"btrfs_inode.h\"\nlong lookup(void) { return btrfs_ino() + pages(); }\n"}},
       {"lookup -> btrfs_ino@./fs/btrfs/btrfs_inode.h:4", "lookup -> pages@./fs/btrfs/btrfs_inode.h:7"},
       {"lookup -> btrfs_ino@./fs/btrfs/btrfs_inode.h:2", "lookup -> pages@./fs/btrfs/btrfs_inode.h:9"}},
      {"a call of a header's twins from the header itself, or from another header that sees them only through "
       "a source including both, ends at the one a 64-bit build compiles; a twin alone is the call's all the same",
       {{"./fs/ext4/ext4.h", "#if (BITS_PER_LONG < 64)\nstatic inline int test_state(int b) { return 1; }\n"
                             "#else\nstatic inline int test_state(int b) { return 2; }\n#endif\n"
                             "static inline int tracked(int b) { return test_state(b); }\n"
                             "#if BITS_PER_LONG == 32\nstatic inline int narrow_only(void) { return 1; }\n#endif\n"
                             "static inline int wide(void) { return narrow_only(); }\n"},
        {"./fs/ext4/xattr.h", "static inline int lock_xattr(int b)\n{\n\treturn test_state(b);\n}\n"},
        {"./fs/ext4/inode.c", "#include \"ext4.h\"\n#include \"xattr.h\"\n"}},
       {"lock_xattr -> test_state@./fs/ext4/ext4.h:4", "tracked -> test_state@./fs/ext4/ext4.h:4",
        "wide -> narrow_only@./fs/ext4/ext4.h:8"},
       {"lock_xattr -> test_state@./fs/ext4/ext4.h:2", "tracked -> test_state@./fs/ext4/ext4.h:2"}},
      {"a C++ header's call on an interface ends at an override beside it, not at a same-named method of a "
       "source that includes a header the caller includes, whether or not that source's includes were read",
       {{"./src/base/error.h", "#pragma once\nclass Error {\n public:\n  int code = 0;\n};\n"},
        {"./src/backend/graph_store.h", "#pragma once\nclass GraphStore {\n public:\n  virtual int all_edges() = 0;\n};\n"},
        {"./src/backend/backend.h", "#pragma once\n#include \"backend/graph_store.h\"\n#include \"base/error.h\"\n"
                                    "class Backend {\n public:\n  int all_edges() const { return store_->all_edges(); }\n\n"
                                    " private:\n  GraphStore* store_ = nullptr;\n};\n"},
        {"./src/backend/embedded_graph_store.h", "#pragma once\n#include \"backend/graph_store.h\"\n"
                                                 "class EmbeddedGraphStore : public GraphStore {\n public:\n"
                                                 "  int all_edges() override;\n};\n"},
        {"./src/backend/embedded_graph_store.cpp",
         "#include \"backend/embedded_graph_store.h\"\nint EmbeddedGraphStore::all_edges() { return 1; }\n"},
        {"./src/store/datalog_store.h", "#pragma once\nclass DatalogStore {\n public:\n  int all_edges();\n};\n"},
        {"./src/store/graph_writes.cpp", "#include \"store/datalog_store.h\"\n#include \"base/error.h\"\n"
                                         "int DatalogStore::all_edges() { return count_rows(); }\n"}},
       {"all_edges -> EmbeddedGraphStore::all_edges@./src/backend/embedded_graph_store.cpp:2"},
       {"all_edges -> DatalogStore::all_edges@./src/store/graph_writes.cpp:3"}},
      {"a C source compiled inside others (`#include \"raid1-10.c\"`) lends its static functions to its "
       "includers and to the sources compiled beside it, and sees its includer's, never another file's",
       {{"./md/raid1-10.c", "static int get_pages(int n) { return n; }\n"},
        {"./md/raid1.c", "#include \"raid1-10.c\"\nint r1_alloc(void) { return get_pages(1); }\n"},
        {"./sched/build.c", "#include \"rt.c\"\n#include \"dl.c\"\n"},
        {"./sched/rt.c", "static int pick_rt(void) { return 0; }\n"},
        {"./sched/dl.c", "int pick_dl(void) { return pick_rt(); }\n"},
        {"./md/raid5.c", "int r5_alloc(void) { return get_pages(5); }\n"},
        {"./nfs/nfs4xdr.c", "static int encode_hdr(int n) { return n; }\n#include \"nfs42xdr.c\"\n"},
        {"./nfs/nfs42xdr.c", "int encode_copy(void) { return encode_hdr(42); }\n"},
        {"./nfs/nfs3xdr.c", "int encode_getattr(void) { return encode_hdr(3); }\n"}},
       {"r1_alloc -> get_pages@./md/raid1-10.c:1", "pick_dl -> pick_rt@./sched/rt.c:1",
        "encode_copy -> encode_hdr@./nfs/nfs4xdr.c:1"},
       {"r5_alloc -> get_pages@./md/raid1-10.c:1", "encode_getattr -> encode_hdr@./nfs/nfs4xdr.c:1"}},
      {"a C++ function in an unnamed namespace, or static, is its own file's: another file's call reaches the "
       "function of that name that has external linkage, or none",
       {{"./src/a.cpp", "namespace {\nint tally(int x) { return x; }\n}\nstatic int clamp(int x) { return x; }\n"
                        "int a_entry() { return tally(1) + clamp(2); }\n"},
        {"./src/n.cpp", "namespace outer {\nnamespace {\ntemplate <typename T> T twice(T x) { return x; }\n}\n}\n"
                        "int n_entry() { return outer::twice(1); }\n"},
        {"./src/c.cpp", "int tally(int x) { return x + 1; }\n"},
        {"./src/b.cpp", "int b_entry() { return tally(3) + clamp(4) + twice(5); }\n"}},
       {"a_entry -> tally@./src/a.cpp:2", "a_entry -> clamp@./src/a.cpp:4", "b_entry -> tally@./src/c.cpp:1",
        "n_entry -> twice@./src/n.cpp:3"},
       {"b_entry -> tally@./src/a.cpp:2", "b_entry -> clamp@./src/a.cpp:4", "b_entry -> twice@./src/n.cpp:3"}},
      {"a definition whose own file includes a header the caller sees, before a self-contained tree's nearer one",
       {{"./include/linux/sprintf.h", "int sprintf(char *buf, const char *fmt, ...);\n"},
        {"./include/linux/kernel.h", "#include <linux/sprintf.h>\n"},
        {"./include/acpi/acpi.h", "#include <linux/kernel.h>\n"},
        {"./lib/vsprintf.c", "#include <linux/kernel.h>\nint sprintf(char *buf, const char *fmt, ...) { return 0; }\n"},
        {"./drivers/acpi/acpica/utprint.c",
         "#include <acpi/acpi.h>\nint sprintf(char *s, const char *f, ...) { return 0; }\n"},
        {"./drivers/acpi/acpica/utxface.c", "#include <acpi/acpi.h>\nvoid own(void) { char b[4]; sprintf(b, \"x\"); }\n"},
        {"./drivers/acpi/osl.c", "#include <linux/kernel.h>\nvoid report(void) { char b[4]; sprintf(b, \"x\"); }\n"}},
       {"report -> sprintf@./lib/vsprintf.c:2", "own -> sprintf@./drivers/acpi/acpica/utprint.c:2"},
       {"report -> sprintf@./drivers/acpi/acpica/utprint.c:2"}},
      {"a header the caller includes, directly or through another, holds the target",
       {{"./include/linux/kernel.h", "#include <linux/printk.h>\n"},
        {"./include/linux/printk.h", "static inline int printk(const char *f) { return 0; }\n"},
        {"./arch/um/include/shared/user.h", "static inline int printk(const char *f) { return 0; }\n"},
        {"./kernel/x.c", "#include <linux/kernel.h>\nvoid report(void) { printk(\"a\"); }\n"}},
       {"report -> printk@./include/linux/printk.h:1"},
       {"report -> printk@./arch/um/include/shared/user.h:1"}},
      {"common code's <asm/...> is x86's include folder beside other arches', or asm-generic's header where x86 "
       "has none; another arch's header, and one of x86's boot stub that shares the name, are not it",
       {{"./arch/x86/include/asm/processor.h", "static inline void cpu_relax(void) {}\n"},
        {"./arch/x86/include/uapi/asm/swab.h", "static inline unsigned swab32(unsigned x) { return x; }\n"},
        {"./arch/arm64/include/asm/processor.h", "static inline void cpu_relax(void) {}\n"},
        {"./arch/arm64/include/asm/rwonce.h", "static inline int read_once(int x) { return x; }\n"},
        {"./include/asm-generic/rwonce.h", "static inline int read_once(int x) { return 0; }\n"},
        {"./arch/arm64/include/asm/arm_only.h", "static inline void arm_only(void) {}\n"},
        {"./arch/x86/boot/asm/delay.h", "static inline void udelay(int n) {}\n"},
        {"./include/linux/processor.h", "#include <asm/processor.h>\n"},
        {"./kernel/wait.c", "#include <linux/processor.h>\n#include <asm/swab.h>\n#include <asm/delay.h>\n"
                            "#include <asm/rwonce.h>\n#include <asm/arm_only.h>\n"
                            "void wait(void) { cpu_relax(); swab32(1); udelay(1); read_once(1); arm_only(); }\n"}},
       {"wait -> cpu_relax@./arch/x86/include/asm/processor.h:1", "wait -> swab32@./arch/x86/include/uapi/asm/swab.h:1",
        "wait -> read_once@./include/asm-generic/rwonce.h:1"},
       {"wait -> cpu_relax@./arch/arm64/include/asm/processor.h:1", "wait -> udelay@./arch/x86/boot/asm/delay.h:1",
        "wait -> read_once@./arch/arm64/include/asm/rwonce.h:1", "wait -> arm_only@./arch/arm64/include/asm/arm_only.h:1"}},
      {"an arch header common code includes defines the inline a common header of its includes falls back on",
       {{"./arch/x86/include/asm/pgtable.h", "static inline int pmd_trans_huge(int pmd) { return pmd & 1; }\n"
                                             "#define pmd_trans_huge pmd_trans_huge\n"},
        {"./include/linux/pgtable.h", "#include <asm/pgtable.h>\n#ifndef pmd_trans_huge\n"
                                      "static inline int pmd_trans_huge(int pmd) { return 0; }\n#endif\n"},
        {"./mm/gup.c", "#include <linux/pgtable.h>\nint huge(int pmd) { return pmd_trans_huge(pmd); }\n"}},
       {"huge -> pmd_trans_huge@./arch/x86/include/asm/pgtable.h:1"},
       {"huge -> pmd_trans_huge@./include/linux/pgtable.h:3"}},
      {"a header's inline calls the inlines its includer defines or includes beside it, the arch's over the "
       "common fallback; a header nothing includes with them sees none",
       {{"./arch/x86/include/asm/atomic.h", "static inline void arch_atomic_or(int i, int *v) { *v |= i; }\n"
                                            "#define arch_atomic_or arch_atomic_or\n"},
        {"./include/linux/atomic/atomic-arch-fallback.h",
         "#ifndef arch_atomic_or\nstatic inline void arch_atomic_or(int i, int *v) { }\n#endif\n"
         "#ifdef CONFIG_64BIT\nstatic inline long arch_long_or(long i, long *v) { return i; }\n#else\n"
         "static inline long arch_long_or(long i, long *v) { return 0; }\n#endif\n"},
        {"./include/linux/atomic/atomic-instrumented.h",
         "static inline void atomic_or(int i, int *v) { arch_atomic_or(i, v); }\n"
         "static inline long long_or(long i, long *v) { return arch_long_or(i, v); }\n"},
        {"./include/linux/atomic.h", "#include <asm/atomic.h>\n#include <linux/atomic/atomic-arch-fallback.h>\n"
                                     "#include <linux/atomic/atomic-instrumented.h>\n#include <asm/cmpxchg.h>\n"
                                     "#include <linux/atomic/atomic64.h>\n"},
        {"./arch/x86/include/asm/atomic64_64.h", "static inline void arch_atomic64_and(long i, long *v) { }\n"},
        {"./arch/x86/include/asm/cmpxchg.h", "#include <asm/atomic64_64.h>\n"},
        {"./include/linux/atomic/atomic64.h",
         "static inline void atomic64_and(long i, long *v) { arch_atomic64_and(i, v); }\n"},
        {"./arch/x86/include/asm/bitops.h", "static inline int arch_test_bit(int nr, long *a) { return 1; }\n"
                                            "#include <asm-generic/bitops/instrumented.h>\n"},
        {"./include/asm-generic/bitops/instrumented.h",
         "static inline int test_bit(int nr, long *a) { return arch_test_bit(nr, a); }\n"},
        {"./include/linux/lonely.h", "static inline void lonely_or(int i, int *v) { arch_atomic_or(i, v); }\n"},
        {"./kernel/user.c", "#include <linux/atomic.h>\nvoid mark(int *v) { atomic_or(1, v); }\n"}},
       {"atomic_or -> arch_atomic_or@./arch/x86/include/asm/atomic.h:1",
        "long_or -> arch_long_or@./include/linux/atomic/atomic-arch-fallback.h:5",
        "test_bit -> arch_test_bit@./arch/x86/include/asm/bitops.h:1",
        "atomic64_and -> arch_atomic64_and@./arch/x86/include/asm/atomic64_64.h:1"},
       {"atomic_or -> arch_atomic_or@./include/linux/atomic/atomic-arch-fallback.h:2",
        "lonely_or -> arch_atomic_or@./arch/x86/include/asm/atomic.h:1",
        "lonely_or -> arch_atomic_or@./include/linux/atomic/atomic-arch-fallback.h:2"}},
      {"a C source's call of a header's function beside a struct of its name runs the first of the functions, "
       "which are an #if's branches, never the struct",
       {{"./include/linux/memcontrol.h", "#ifdef CONFIG_MEMCG\nstruct mem_cgroup_id {\n\tint id;\n};\n"
                                         "static inline unsigned short mem_cgroup_id(int *memcg) { return 1; }\n"
                                         "#else\nstatic inline unsigned short mem_cgroup_id(int *memcg) { return 0; }\n"
                                         "#endif\n"},
        {"./mm/vmscan.c", "#include <linux/memcontrol.h>\nint run_cmd(int *memcg) { return mem_cgroup_id(memcg); }\n"}},
       {"run_cmd -> mem_cgroup_id@./include/linux/memcontrol.h:5"},
       {"run_cmd -> mem_cgroup_id@./include/linux/memcontrol.h:2",
        "run_cmd -> mem_cgroup_id@./include/linux/memcontrol.h:7"}},
      {"callees whose names differ only in leading underscores or case are two calls of one caller",
       {{"./mm/page_alloc.c", "int zone_watermark_ok(int z) { return z; }\nint __zone_watermark_ok(int z) { return 0; }\n"
                              "int Zone_Ok(int z) { return 1; }\n"},
        {"./mm/compaction.c", "int suitable(int z) {\n  if (zone_watermark_ok(z)) return 1;\n"
                              "  if (!__zone_watermark_ok(z)) return 2;\n  return Zone_Ok(z) + zone_ok(z);\n}\n"},
        {"./mm/other.c", "int zone_ok(int z) { return 3; }\n"}},
       {"suitable -> zone_watermark_ok@./mm/page_alloc.c:1", "suitable -> __zone_watermark_ok@./mm/page_alloc.c:2",
        "suitable -> Zone_Ok@./mm/page_alloc.c:3", "suitable -> zone_ok@./mm/other.c:1"},
       {}},
      {"a tree of one arch builds common code for it",
       {{"./arch/arm64/include/asm/processor.h", "static inline void cpu_relax(void) {}\n"},
        {"./kernel/wait.c", "#include <asm/processor.h>\nvoid wait(void) { cpu_relax(); }\n"}},
       {"wait -> cpu_relax@./arch/arm64/include/asm/processor.h:1"},
       {}},
      {"a header's static inline is the fallback of a source that includes the header and defines the name "
       "with external linkage; a source that does not include it defines another function",
       {{"./include/linux/trace_seq.h", "#ifdef CONFIG_TRACING\nint trace_seq_printf(int s);\n#else\n"
                                        "static inline int trace_seq_printf(int s) { return 0; }\n#endif\n"
                                        "static inline int trace_seq_used(int s) { return s; }\n"},
        {"./kernel/trace/trace_seq.c", "#include <linux/trace_seq.h>\nint trace_seq_printf(int s) { return s; }\n"},
        {"./drivers/misc/used.c", "int trace_seq_used(int s) { return 1; }\n"},
        {"./kernel/blk.c", "#include <linux/trace_seq.h>\nvoid show(void) { trace_seq_printf(1); trace_seq_used(2); }\n"}},
       {"show -> trace_seq_printf@./kernel/trace/trace_seq.c:2", "show -> trace_seq_used@./include/linux/trace_seq.h:6"},
       {"show -> trace_seq_printf@./include/linux/trace_seq.h:4", "show -> trace_seq_used@./drivers/misc/used.c:1"}},
      {"a source compiled inside a sibling's unit (`#include \"rt.c\"`) sees the headers that sibling includes",
       {{"./kernel/sched/sched.h", "static inline int rq_clock(int x) { return x; }\n"},
        {"./drivers/x/sched.h", "static inline int rq_clock(int x) { return 0; }\n"},
        {"./drivers/x/x.c", "#include \"sched.h\"\nint x(void) { return rq_clock(2); }\n"},
        {"./kernel/sched/build_policy.c", "#include \"sched.h\"\n#include \"rt.c\"\n"},
        {"./kernel/sched/rt.c", "void update_curr_rt(void) { rq_clock(1); }\n"}},
       {"update_curr_rt -> rq_clock@./kernel/sched/sched.h:1", "x -> rq_clock@./drivers/x/sched.h:1"},
       {"update_curr_rt -> rq_clock@./drivers/x/sched.h:1"}},
      {"another arch, the tools tree and another language come last",
       {{"./arch/x86/kernel/head64.c", "void x86_64_start(void) { start_kernel(); }\n"},
        {"./arch/alpha/boot/bootp.c", "void start_kernel(void) {}\n"},
        {"./init/main.c", "void start_kernel(void) {}\n"},
        {"./include/linux/string.h", "#define X 1\n"},
        {"./lib/string.c", "#include <linux/string.h>\nvoid *memset(void *s, int c, long n) { return s; }\n"},
        {"./tools/lib/string.c", "void *memset(void *s, int c, long n) { return s; }\n"},
        {"./arch/arm/boot/compressed/string.c", "void *memset(void *s, int c, long n) { return s; }\n"},
        {"./include/linux/printk.h", "#define printk(f) _printk(f)\n"},
        {"./tools/testing/selftests/printk.c", "int printk(const char *f) { return 0; }\n"},
        {"./arch/um/os/print.c", "int printk(const char *f) { return 0; }\n"},
        {"./kernel/report.c", "#include <linux/printk.h>\nvoid report(void) { printk(\"a\"); }\n"},
        {"./drivers/firmware/efi/libstub/intrinsics.c", "void *memset(void *s, int c, long n) { return s; }\n"},
        {"./drivers/net/dev.c", "#include <linux/string.h>\nvoid clear(void *p) { memset(p, 0, 4); }\n"},
        {"./drivers/open.c", "int probe(void) { return open_thing(); }\n"},
        {"./test/thing.cc", "int open_thing() { return 1; }\n"},
        {"./lib/thing.c", "int open_thing(void) { return 0; }\n"}},
       {"x86_64_start -> start_kernel@./init/main.c:1", "clear -> memset@./lib/string.c:2",
        "probe -> open_thing@./lib/thing.c:1"},
       {"x86_64_start -> start_kernel@./arch/alpha/boot/bootp.c:1", "clear -> memset@./tools/lib/string.c:1",
        "clear -> memset@./drivers/firmware/efi/libstub/intrinsics.c:1", "probe -> open_thing@./test/thing.cc:1",
        "clear -> memset@./arch/arm/boot/compressed/string.c:1",
        "report -> printk@./tools/testing/selftests/printk.c:1"}},
      {"the kernel never calls into tools/ nor one arch into another, even when nothing else is named so; "
       "a tool may call the library it is built on",
       {{"./tools/testing/selftests/bpf/progs/lru_bug.c", "int printk(const char *f) { return 0; }\n"},
        {"./kernel/report.c", "void report(void) { printk(\"a\"); }\n"},
        {"./arch/alpha/kernel/irq.c", "void alpha_only(void) {}\n"},
        {"./arch/mips/kernel/irq.c", "void mips_irq(void) { alpha_only(); }\n"},
        {"./lib/sort.c", "void sort_list(void) {}\n"},
        {"./tools/perf/main.c", "int main(void) { sort_list(); return 0; }\n"}},
       {"main -> sort_list@./lib/sort.c:1"},
       {"report -> printk@./tools/testing/selftests/bpf/progs/lru_bug.c:1",
        "mips_irq -> alpha_only@./arch/alpha/kernel/irq.c:1"}},
      {"a C call through a structure's function pointer is no call of a function of that name",
       {{"./fs/a.c", "int do_open(struct ops *ops) { return ops->open(1) + ops[0].open(2); }\n"},
        {"./fs/b.c", "int open(int x) { return x; }\n"}},
       {},
       {"do_open -> open@./fs/b.c:1"}},
      {"C++ methods defined out of their class: implicit this, obj.m() and Class::m()",
       {{"./src/store/script_engine.h", "class ScriptEngine {\n public:\n  int read_columns();\n  int run();\n};\n"},
        {"./src/store/script_engine.cpp", "#include \"store/script_engine.h\"\nint ScriptEngine::read_columns() { return 0; }\n"
                                          "int ScriptEngine::run() { return read_columns(); }\n"},
        {"./src/store/other.cpp", "#include \"store/script_engine.h\"\nint use(ScriptEngine& e) { return e.read_columns(); }\n"
                                  "int use2() { return ScriptEngine::read_columns(); }\n"},
        {"./src/misc/columns.cpp", "int read_columns() { return 1; }\n"}},
       {"ScriptEngine::run -> ScriptEngine::read_columns@./src/store/script_engine.cpp:2",
        "use -> ScriptEngine::read_columns@./src/store/script_engine.cpp:2",
        "use2 -> ScriptEngine::read_columns@./src/store/script_engine.cpp:2"},
       {"use -> read_columns@./src/misc/columns.cpp:1", "use2 -> read_columns@./src/misc/columns.cpp:1"}},
      {"C++ methods defined out of their class, called on a local or parameter declared with the class "
       "(through a reference, a pointer or a smart pointer), a standard container's method name included",
       {{"./src/base/spawn.h", "class SpawnAttributes {\n public:\n  int get();\n};\n"},
        {"./src/base/spawn.cpp", "#include \"base/spawn.h\"\nint SpawnAttributes::get() { return 0; }\n"},
        {"./src/io/reader.h", "namespace io {\nclass Reader {\n public:\n  int next();\n  const Reader& self() const;\n};\n}\n"},
        {"./src/io/reader.cpp", "#include \"io/reader.h\"\nnamespace io {\nint Reader::next() { return 1; }\n"
                                "const Reader& Reader::self() const { return *this; }\n}\n"},
        {"./src/other/decoy.cpp", "class Other {\n public:\n  int get() { return 2; }\n  int next() { return 3; }\n};\n"},
        {"./src/base/process.cpp", "#include \"base/spawn.h\"\n#include \"io/reader.h\"\n"
                                   "struct Local {\n  int next() { return 0; }\n};\n"
                                   "int run() {\n  SpawnAttributes attributes;\n  io::Reader reader;\n"
                                   "  reader.self();\n  return attributes.get() + reader.next();\n}\n"
                                   "int run2(const std::shared_ptr<SpawnAttributes>& p, io::Reader* r, const io::Reader& q) {\n"
                                   "  return p->get() + r->next() + q.next();\n}\n"}},
       {"run -> SpawnAttributes::get@./src/base/spawn.cpp:2", "run -> Reader::self@./src/io/reader.cpp:4",
        "run -> Reader::next@./src/io/reader.cpp:3",
        "run2 -> SpawnAttributes::get@./src/base/spawn.cpp:2", "run2 -> Reader::next@./src/io/reader.cpp:3"},
       {"run -> next@./src/base/process.cpp:4", "run2 -> next@./src/base/process.cpp:4",
        "run -> get@./src/other/decoy.cpp:3", "run2 -> get@./src/other/decoy.cpp:3"}},
      {"C++: a call on a variable of the standard library's type or of a class the project does not hold "
       "goes to none of the project's same-named methods",
       {{"./src/datalog/lexer.cpp", "class Lexer {\n public:\n  int string();\n  int is_string();\n};\n"
                                    "int Lexer::string() { return 0; }\nint Lexer::is_string() { return 1; }\n"},
        {"./src/base/atomic_file.cpp",
         "int save(const std::filesystem::path& target, const nlohmann::json& j) {\n"
         "  return target.string() + j.is_string();\n}\n"
         "int use(std::unique_ptr<Lexer> l) {\n  return l->string();\n}\n"}},
       {"use -> Lexer::string@./src/datalog/lexer.cpp:6"},
       {"save -> Lexer::string@./src/datalog/lexer.cpp:6", "save -> Lexer::is_string@./src/datalog/lexer.cpp:7"}},
      {"C++ calls through a field of a class another file declares go by the field's declared type: "
       "a.b.m(), a->b.m(), a->b->m(), this->b.m(), b.m() in an out-of-class method, one field after another; "
       "a field of a standard type has no project target",
       {{"./src/index/startup.h", "class StartupIndex {\n public:\n  void close();\n};\n"},
        {"./src/index/startup.cpp", "#include \"index/startup.h\"\nvoid StartupIndex::close() {}\n"},
        {"./src/git/worktree.h", "class Store {\n public:\n  int open();\n};\n"
                                 "class Worktree {\n public:\n  int path() const;\n  Store store;\n};\n"},
        {"./src/git/worktree.cpp", "#include \"git/worktree.h\"\nint Worktree::path() const { return 0; }\n"
                                   "int Store::open() { return 1; }\n"},
        // Seen by every caller, so a match by name would take it first.
        {"./src/ui/decoy.h", "class Decoy {\n public:\n  void close() {}\n  int path() { return 0; }\n"
                             "  int open() { return 1; }\n  int size() { return 2; }\n};\n"},
        {"./src/app/state.h", "#include \"index/startup.h\"\n#include \"git/worktree.h\"\n#include \"ui/decoy.h\"\n"
                              "namespace app {\nstruct Options {\n  Store store;\n};\n"
                              "struct State {\n  StartupIndex startup;\n  std::unique_ptr<Worktree> worktree;\n"
                              "  Options* opts;\n  std::string name;\n  int run();\n};\n}\n"},
        {"./src/app/state.cpp", "#include \"app/state.h\"\nnamespace app {\n"
                                "int State::run() {\n  startup.close();\n  this->startup.close();\n"
                                "  name.size();\n  return worktree->path() + opts->store.open();\n}\n}\n"},
        {"./src/app/use.cpp", "#include \"app/state.h\"\n"
                              "int use(app::State* state, app::State& s) {\n  state->startup.close();\n"
                              "  return s.worktree->path() + state->opts->store.open() + s.worktree->store.open();\n}\n"
                              "int own(const app::Options& o) { return o.store.open(); }\n"}},
       {"State::run -> StartupIndex::close@./src/index/startup.cpp:2",
        "State::run -> Worktree::path@./src/git/worktree.cpp:2", "State::run -> Store::open@./src/git/worktree.cpp:3",
        "use -> StartupIndex::close@./src/index/startup.cpp:2", "use -> Worktree::path@./src/git/worktree.cpp:2",
        "use -> Store::open@./src/git/worktree.cpp:3", "own -> Store::open@./src/git/worktree.cpp:3"},
       {"State::run -> close@./src/ui/decoy.h:3", "State::run -> path@./src/ui/decoy.h:4",
        "State::run -> open@./src/ui/decoy.h:5", "State::run -> size@./src/ui/decoy.h:6",
        "use -> close@./src/ui/decoy.h:3", "use -> path@./src/ui/decoy.h:4", "use -> open@./src/ui/decoy.h:5",
        "own -> open@./src/ui/decoy.h:5"}},
      {"C++: a field holding a class defined apart in the caller's file (`struct Conn::Core` of a header's "
       "`std::shared_ptr<Core> core_`) reaches that class's method; such a class's own fields are its methods'",
       {{"./src/net/conn.h", "namespace net {\nclass Conn {\n public:\n  int request();\n private:\n  struct Core;\n"
                             "  std::shared_ptr<Core> core_;\n};\n}\n"},
        {"./src/net/other.h", "class Other {\n public:\n  int request() { return 0; }\n  void join() {}\n};\n"},
        {"./src/net/conn.cpp", "#include \"net/conn.h\"\n#include \"net/other.h\"\nnamespace net {\n"
                               "struct Conn::Core {\n  int request() { return 1; }\n};\n"
                               "int Conn::request() { return core_->request(); }\n"
                               "class Conn::Pump {\n  std::thread reader_;\n public:\n  void stop() { reader_.join(); }\n};\n"
                               "}\n"}},
       {"Conn::request -> request@./src/net/conn.cpp:5"},
       {"Conn::request -> request@./src/net/other.h:3", "stop -> join@./src/net/other.h:4"}},
      {"C++: a capitalised class or function named like a common method (`Slice`, `Log`) is called where the "
       "caller includes it, never where it does not",
       {{"./include/db/slice.h", "#pragma once\nnamespace db {\nclass Slice {\n public:\n  Slice(const char* s) {}\n};\n}\n"},
        {"./util/logging.h", "#pragma once\nvoid Log(const char* format, ...);\n"},
        {"./util/logging.cc", "#include \"util/logging.h\"\nvoid Log(const char* format, ...) {}\n"},
        {"./db/impl.cc", "#include \"db/slice.h\"\n#include \"util/logging.h\"\nnamespace db {\n"
                         "void Open() {\n  Log(\"open\");\n  Slice key = Slice(\"k\");\n}\n}\n"},
        {"./tools/other.cc", "void Run() {\n  Log(\"run\");\n  Slice(\"x\");\n}\n"}},
       {"Open -> Log@./util/logging.cc:2", "Open -> Slice@./include/db/slice.h:5"},
       {"Run -> Log@./util/logging.cc:2", "Run -> Slice@./include/db/slice.h:5", "Run -> Slice@./include/db/slice.h:3"}},
      {"C++ constructions: `new T(...)` calls T's constructor; overloads the arguments do not tell apart, and "
       "one declared in the class and defined elsewhere, give the class",
       {{"./include/db/key.h", "#pragma once\n#include <string>\nclass Key {\n public:\n  Key(const char* d, int n) {}\n"
                               "  Key(const std::string& s) {}\n  Key(const char* s) {}\n  Key(int a, int b, int c);\n"
                               "  static Key Make(int a) { return Key(a, a, a); }\n};\n"},
        {"./db/use.cc", "#include \"db/key.h\"\nvoid Use(std::string* storage) {\n  Key(*storage);\n"
                        "  Key* k = new Key(\"x\", 1);\n}\n"}},
       {"Use -> Key@./include/db/key.h:3", "Use -> Key@./include/db/key.h:5", "Make -> Key@./include/db/key.h:3"},
       {"Use -> Key@./include/db/key.h:7", "Make -> Key@./include/db/key.h:7"}},
      {"C++: a field of a base class another file declares, used in a derived class's method and a test "
       "fixture's body, goes by its declared type",
       {{"./src/test.h", "#include \"state.h\"\nstruct StateTest : public testing::Test {\n  State state_;\n};\n"},
        {"./src/state.h", "struct State {\n  void Reset();\n};\n"},
        {"./src/state.cpp", "#include \"state.h\"\nvoid State::Reset() {}\n"},
        {"./src/plan.h", "struct Plan {\n  void Reset();\n};\n"},
        {"./src/plan.cpp", "#include \"plan.h\"\nvoid Plan::Reset() {}\n"},
        {"./src/build_test.cpp", "#include \"test.h\"\n#include \"plan.h\"\n"
                                 "struct BuildTest : public StateTest {\n  void Again() { state_.Reset(); }\n  Plan plan_;\n};\n"
                                 "TEST_F(BuildTest, Rebuilds) {\n  state_.Reset();\n}\n"}},
       {"Again -> State::Reset@./src/state.cpp:2", "BuildTest.Rebuilds -> State::Reset@./src/state.cpp:2"},
       {"Again -> Plan::Reset@./src/plan.cpp:2", "BuildTest.Rebuilds -> Plan::Reset@./src/plan.cpp:2"}},
      {"C++ calls through a field of the file's own class, in its methods and on its objects",
       {{"./src/app/cache.cpp", "class Decoy {\n public:\n  int flush() { return 0; }\n};\n"
                                "class Buffer {\n public:\n  int flush() { return 1; }\n};\n"
                                "class Cache {\n  Buffer buffer;\n  Buffer* spare;\n public:\n"
                                "  int drop() { return buffer.flush() + spare->flush(); }\n};\n"
                                "int use(Cache* c) { return c->buffer.flush(); }\n"}},
       {"drop -> flush@./src/app/cache.cpp:7", "use -> flush@./src/app/cache.cpp:7"},
       {"drop -> flush@./src/app/cache.cpp:3", "use -> flush@./src/app/cache.cpp:3"}},
      {"C++ `auto` locals hold what their initialiser says: another file's function's declared return type "
       "(a pointer, a project template, a qualified name), one of the file's own, a class constructed, "
       "`new T`, `std::make_unique<T>`, an element of a typed container by range-for or subscript, "
       "and a field after it; a standard type's method and an untyped result stay off the project's",
       {{"./src/index/startup.h", "class Store {\n public:\n  int open();\n};\n"
                                  "class StartupIndex {\n public:\n  void close();\n  Store store;\n};\n"
                                  "template <typename T> using Result = std::expected<T, int>;\n"},
        {"./src/index/startup.cpp", "#include \"index/startup.h\"\nvoid StartupIndex::close() {}\n"
                                    "int Store::open() { return 1; }\n"},
        {"./src/index/open.cpp", "#include \"index/startup.h\"\n"
                                 "StartupIndex* open_index(int n) { return nullptr; }\n"
                                 "Result<StartupIndex> load_index() { return {}; }\n"
                                 "namespace ix {\n[[nodiscard]] inline StartupIndex& shared_index() { static StartupIndex i; return i; }\n}\n"
                                 "auto guess() { return 1; }\n"},
        // Seen by every caller, so a match by name would take it first.
        {"./src/ui/decoy.h", "class Decoy {\n public:\n  void close() {}\n  int open() { return 1; }\n"
                             "  void reset() {}\n  int measure() { return 2; }\n};\n"},
        {"./src/app/use.cpp",
         "#include \"index/startup.h\"\n#include \"ui/decoy.h\"\n"
         "static StartupIndex* own_make() { return nullptr; }\n"
         "void by_call() { auto made = open_index(1); made->close(); }\n"
         "void by_template() { auto loaded = load_index(); loaded->close(); }\n"
         "void by_qualified() { auto& shared = ix::shared_index(); shared.close(); }\n"
         "void by_own() { auto mine = own_make(); mine->close(); }\n"
         "void by_class() { auto built = StartupIndex(); built.close(); }\n"
         "void by_new() { auto* raw = new StartupIndex(); raw->close(); }\n"
         "void by_unique() { auto owned = std::make_unique<StartupIndex>(); owned->close(); owned.reset(); }\n"
         "void by_loop(const std::vector<StartupIndex>& all) { for (const auto& one : all) one.close(); }\n"
         "void by_loop_pointer(std::vector<std::unique_ptr<StartupIndex>> all) { for (auto& p : all) p->close(); }\n"
         "void by_subscript(std::vector<StartupIndex>& all) { auto& first = all[0]; first.close(); }\n"
         "int by_field() { auto made = open_index(2); return made->store.open(); }\n"
         "int untyped() { auto g = guess(); return g.measure(); }\n"}},
       {"by_call -> StartupIndex::close@./src/index/startup.cpp:2",
        "by_template -> StartupIndex::close@./src/index/startup.cpp:2",
        "by_qualified -> StartupIndex::close@./src/index/startup.cpp:2",
        "by_own -> StartupIndex::close@./src/index/startup.cpp:2",
        "by_class -> StartupIndex::close@./src/index/startup.cpp:2",
        "by_new -> StartupIndex::close@./src/index/startup.cpp:2",
        "by_unique -> StartupIndex::close@./src/index/startup.cpp:2",
        "by_loop -> StartupIndex::close@./src/index/startup.cpp:2",
        "by_loop_pointer -> StartupIndex::close@./src/index/startup.cpp:2",
        "by_subscript -> StartupIndex::close@./src/index/startup.cpp:2",
        "by_field -> Store::open@./src/index/startup.cpp:3",
        "untyped -> measure@./src/ui/decoy.h:6"},
       {"by_call -> close@./src/ui/decoy.h:3", "by_template -> close@./src/ui/decoy.h:3",
        "by_qualified -> close@./src/ui/decoy.h:3", "by_own -> close@./src/ui/decoy.h:3",
        "by_class -> close@./src/ui/decoy.h:3", "by_new -> close@./src/ui/decoy.h:3",
        "by_unique -> close@./src/ui/decoy.h:3", "by_unique -> reset@./src/ui/decoy.h:5",
        "by_loop -> close@./src/ui/decoy.h:3", "by_loop_pointer -> close@./src/ui/decoy.h:3",
        "by_subscript -> close@./src/ui/decoy.h:3", "by_field -> open@./src/ui/decoy.h:4"}},
      {"C++ calls through the fields of a struct of a header read as C (no C++ construct in it), named by "
       "its tag or by a typedef",
       {{"./src/store/store.h", "class Store {\n public:\n  int open();\n};\n"},
        {"./src/store/store.cpp", "#include \"store/store.h\"\nint Store::open() { return 1; }\n"},
        {"./src/ui/decoy.h", "class Decoy {\n public:\n  int open() { return 0; }\n};\n"},
        {"./src/app/options.h", "#include \"store/store.h\"\nstruct options {\n  Store store;\n};\n"
                                "typedef struct {\n  Store *spare;\n} Spares;\n"},
        {"./src/app/use.cpp", "#include \"app/options.h\"\n#include \"ui/decoy.h\"\n"
                              "int by_tag(struct options* o) { return o->store.open(); }\n"
                              "int by_typedef(const Spares& s) { return s.spare->open(); }\n"}},
       {"by_tag -> Store::open@./src/store/store.cpp:2", "by_typedef -> Store::open@./src/store/store.cpp:2"},
       {"by_tag -> open@./src/ui/decoy.h:3", "by_typedef -> open@./src/ui/decoy.h:3"}},
      {"C++ calls into a library's namespace (`fmt::` with `#include <fmt/format.h>`), into the standard "
       "library through the file's aliases, and of a global function (`::send`) reach none of the project's "
       "same-named methods; a namespace of the project, and a library header the project holds, keep theirs",
       {{"./src/base/logging.cpp", "namespace base {\nstd::string format(int x) { return {}; }\n}\n"
                                   "class Queue {\n public:\n  int send(int fd) { return 0; }\n"
                                   "  static int now() { return 1; }\n  int exists() { return 2; }\n};\n"},
        {"./src/net/raw.cpp", "int send(int fd, int a, int b, int c) { return 0; }\n"},
        {"./include/mylib/util.h", "namespace mylib {\nint helper();\n}\n"},
        {"./src/util.cpp", "#include <mylib/util.h>\nnamespace mylib {\nint helper() { return 1; }\n}\n"},
        {"./src/app/use.cpp",
         "#include <fmt/format.h>\n#include <mylib/util.h>\n#include \"base/logging.h\"\n"
         "namespace fs = std::filesystem;\nusing Clock = std::chrono::steady_clock;\n"
         "int by_library() { return fmt::format(\"{}\", 1).size(); }\n"
         "int by_alias() { return fs::exists(\"x\"); }\n"
         "int by_type_alias() { return Clock::now(); }\n"
         "int by_global() { return ::send(1, 0, 0, 0); }\n"
         "int by_alias_local() { fs::path p; return p.exists(); }\n"
         "int own_namespace() { return base::format(1); }\n"
         "int held_library() { return mylib::helper(); }\n"},
        {"./src/base/strings.h", "#include <fmt/format.h>\n"},
        {"./src/app/through.cpp", "#include \"base/strings.h\"\n"
                                  "int through_header() { return fmt::format(\"{}\", 2).size(); }\n"}},
       {"own_namespace -> format@./src/base/logging.cpp:2", "by_global -> send@./src/net/raw.cpp:1",
        "held_library -> helper@./src/util.cpp:3"},
       {"by_library -> format@./src/base/logging.cpp:2", "by_alias -> exists@./src/base/logging.cpp:8",
        "by_type_alias -> now@./src/base/logging.cpp:7", "by_global -> send@./src/base/logging.cpp:6",
        "by_alias_local -> exists@./src/base/logging.cpp:8", "through_header -> format@./src/base/logging.cpp:2"}},
      {"`lib::info(...)` of a namespace the project holds no class of is the namespace's function, never a "
       "method of that name a class body holds; a namespace function the grammar puts in a class (an `#if` "
       "in a constructor's initializer list runs its class on) is still reached",
       {{"./include/lib/logger.h", "#pragma once\nnamespace lib {\nclass logger {\n public:\n"
                                   "  template <typename T> void info(const T& msg) { write(msg); }\n"
                                   "  template <typename T> void write(const T& msg) {}\n};\n}\n"},
        {"./include/lib/api.h", "#pragma once\n#include \"lib/logger.h\"\nnamespace lib {\n"
                                "template <typename T> void info(const T& msg) {}\n}\n"},
        {"./src/writer.cc", "#include \"writer.h\"\nnamespace lib {\nclass Writer {\n public:\n"
                            "  inline Writer(const struct iovec* iov, size_t count)\n      : end_(iov + count),\n"
                            "#if !defined(NDEBUG)\n        first_(iov),\n#endif\n"
                            "        at_(count ? iov->base : nullptr),\n        left_(count ? iov->len : 0) {\n  }\n};\n"
                            "int RawWrite(const char* text, int n) { return n; }\n}\n"},
        {"./src/writer.h", "namespace lib {\nint RawWrite(const char* text, int n);\n}\n"},
        {"./src/main.cpp", "#include \"lib/api.h\"\n#include \"writer.h\"\n"
                           "int main() { lib::info(1); return lib::RawWrite(\"x\", 1); }\n"}},
       {"main -> info@./include/lib/api.h:4", "main -> RawWrite@./src/writer.cc:14"},
       {"main -> info@./include/lib/logger.h:5"}},
      {"a field of a type alias naming a template's member type (`typedef HashMap<Node*>::Type Paths;`, the "
       "template's `Type` a standard map) runs no project method of the name: not the template's, not a "
       "stranger's by name",
       {{"./src/piece.h", "#pragma once\nclass Piece {\n public:\n  const char* begin() const { return str_; }\n"
                          "  const char* end() const { return str_; }\n  const char* str_;\n};\n"},
        {"./src/hash_map.h", "#pragma once\n#include <unordered_map>\n#include \"piece.h\"\ntemplate <typename V>\n"
                             "struct HashMap {\n#if __cplusplus >= 201103L\n  typedef std::unordered_map<Piece, V> Type;\n"
                             "#else\n  typedef hash_map<Piece, V> Type;\n#endif\n};\n"},
        {"./src/state.h", "#pragma once\n#include <string>\n#include \"hash_map.h\"\nstruct Node;\nstruct State {\n"
                          "  Node* Lookup(Piece path) const;\n  std::string name_;\n  typedef HashMap<Node*>::Type Paths;\n"
                          "  Paths paths_;\n};\n"},
        {"./src/state.cc", "#include \"state.h\"\nNode* State::Lookup(Piece path) const {\n"
                           "  auto i = paths_.find(path);\n  if (i != paths_.end()) return i->second;\n  return nullptr;\n}\n"}},
       {},
       {"State::Lookup -> end@./src/piece.h:5"}},
      {"of a C++ method's twins differing only in `const`, a const object and a const method's own calls run "
       "the const one, any other object the other (`Node* const` is a const pointer to a mutable Node)",
       {{"./src/node.h", "#pragma once\nclass Node {\n public:\n  const Node* Next() const { return next_; }\n"
                         "  Node* Next() { return next_; }\n  Node* First() { return first_; }\n"
                         "  const Node* First() const { return first_; }\n  bool Visit() const;\n  void Grow();\n"
                         " private:\n  Node* next_;\n  Node* first_;\n};\n"},
        {"./src/node.cpp", "#include \"node.h\"\nbool Node::Visit() const { return First() != nullptr; }\n"
                           "void Node::Grow() { First(); }\n"},
        {"./src/use.cpp", "#include \"node.h\"\nint by_pointer(const Node* n) { return n->Next() != nullptr; }\n"
                          "int by_reference(const Node& n) { return n.First() != nullptr; }\n"
                          "int by_mutable(Node* n) { return n->Next() != nullptr; }\n"
                          "int by_locals(Node* m) {\n  Node const* c = m;\n  Node* const p = m;\n"
                          "  return c->Next() && p->First();\n}\n"
                          "int by_blocks(Node* m) {\n  { const Node* r = m; if (!r) return 0; }\n  Node* r = m;\n"
                          "  return r->Next() != nullptr;\n}\n"}},
       {"Node::Visit -> First@./src/node.h:7", "Node::Grow -> First@./src/node.h:6",
        "by_pointer -> Next@./src/node.h:4", "by_reference -> First@./src/node.h:7",
        "by_mutable -> Next@./src/node.h:5", "by_locals -> Next@./src/node.h:4", "by_locals -> First@./src/node.h:6",
        "by_blocks -> Next@./src/node.h:5"},
       {"Node::Visit -> First@./src/node.h:6", "by_pointer -> Next@./src/node.h:5", "by_mutable -> Next@./src/node.h:4",
        "by_locals -> First@./src/node.h:7", "by_blocks -> Next@./src/node.h:4"}},
      {"of a C source's `#if` twins, the one a Linux build compiles, first or not, from its own file and others "
       "(`#if defined(__APPLE__)`, `#ifdef _WIN32` are other systems' code; an unknown condition keeps the first)",
       {{"./src/unix/thread.h", "int sem_post_x(int* s);\nint pick(void);\nint tuned(void);\n"},
        {"./src/unix/thread.c", "#include \"thread.h\"\n#if defined(__APPLE__) && defined(__MACH__)\n"
                                "int sem_post_x(int* s) { return 1; }\n#else\nint sem_post_x(int* s) { return 2; }\n"
                                "#endif\n#ifdef _WIN32\nint pick(void) { return 1; }\n#else\nint pick(void) { return 2; }\n"
                                "#endif\n#if USE_FAST\nint tuned(void) { return 1; }\n#else\nint tuned(void) { return 2; }\n"
                                "#endif\nint own(int* s) { return sem_post_x(s) + pick(); }\n"},
        {"./src/threadpool.c",
         "#include \"unix/thread.h\"\nint post(int* s) { return sem_post_x(s) + pick() + tuned(); }\n"}},
       {"post -> sem_post_x@./src/unix/thread.c:5", "post -> pick@./src/unix/thread.c:10",
        "post -> tuned@./src/unix/thread.c:13", "own -> sem_post_x@./src/unix/thread.c:5",
        "own -> pick@./src/unix/thread.c:10"},
       {"post -> sem_post_x@./src/unix/thread.c:3", "post -> pick@./src/unix/thread.c:8",
        "own -> sem_post_x@./src/unix/thread.c:3", "own -> pick@./src/unix/thread.c:8"}},
      {"a method a class only declares (pure virtual) is what a call through a typed member and a bare call in "
       "the class's methods reach, never a namespace's free function of the name; what its declaration returns "
       "types the result (a library's `std::expected`: none of the project's `error` methods)",
       {{"./src/base/error.h", "#pragma once\n#include <expected>\nnamespace base {\nclass Error {\n public:\n"
                               "  int code() const;\n};\ntemplate <typename T>\nusing Result = std::expected<T, Error>;\n}\n"},
        {"./src/records/reader.h", "#pragma once\n#include \"base/error.h\"\nclass JsonReader {\n public:\n"
                                   "  base::Error error(int at) const;\n};\n"},
        {"./src/records/reader.cpp",
         "#include \"records/reader.h\"\nbase::Error JsonReader::error(int at) const { return {}; }\n"},
        {"./src/store/engine.h", "#pragma once\n#include \"base/error.h\"\nclass Engine {\n public:\n"
                                 "  virtual base::Result<int> run_script(int script) = 0;\n"
                                 "  base::Result<int> row_count(int script);\n};\n"},
        {"./src/store/engine.cpp", "#include \"store/engine.h\"\nbase::Result<int> Engine::row_count(int script) {\n"
                                   "  return run_script(script);\n}\n"},
        {"./src/tools/script.cpp", "namespace tool {\nint run_script(int text) { return text; }\n}\n"
                                   "int direct() { return tool::run_script(1); }\n"},
        {"./src/store/store.h", "#pragma once\n#include <memory>\n#include \"store/engine.h\"\n"
                                "#include \"records/reader.h\"\nclass Store {\n public:\n  int get();\n\n private:\n"
                                "  std::unique_ptr<Engine> engine_;\n};\n"},
        {"./src/store/store.cpp", "#include \"store/store.h\"\nint Store::get() {\n"
                                  "  auto result = engine_->run_script(1);\n"
                                  "  if (!result) return result.error().code();\n  return *result;\n}\n"}},
       {"direct -> run_script@./src/tools/script.cpp:2"},
       {"Engine::row_count -> run_script@./src/tools/script.cpp:2", "Store::get -> run_script@./src/tools/script.cpp:2",
        "Store::get -> JsonReader::error@./src/records/reader.cpp:2"}},
      {"`impl::f()` in a file whose own macro opens `impl` is the file's top-level `f`, which the grammar holds "
       "in no namespace; in a file whose macros open no `impl` it is another file's",
       {{"./src/pugixml.cpp", "#define PUGI__NS_BEGIN namespace pugi { namespace impl { namespace {\n"
                              "#define PUGI__NS_END } } }\nPUGI__NS_BEGIN\n"
                              "int get_allocator(int x) { return x; }\nPUGI__NS_END\n"
                              "namespace pugi {\nint user(int x) { return impl::get_allocator(x); }\n}\n"},
        {"./src/lib/alloc.cpp", "namespace lib {\nint make(int x) { return x; }\n}\n"},
        {"./src/app.cpp", "int make(int x) { return 0; }\nint start() { return lib::make(1); }\n"}},
       {"user -> get_allocator@./src/pugixml.cpp:4", "start -> make@./src/lib/alloc.cpp:2"},
       {"start -> make@./src/app.cpp:1"}},
      {"an object declared with a bare class name (`Iterator* iter`) is no object of a class of that name nested "
       "in another (`SkipList<K>::Iterator`, its methods defined out of class): its class only declares the "
       "method, so an override runs; an object written `SkipList<int>::Iterator` is the nested class's",
       {{"./db/iterator.h", "#pragma once\nclass Iterator {\n public:\n  virtual ~Iterator();\n"
                            "  virtual bool Valid() const = 0;\n};\n"},
        {"./db/skiplist.h", "#pragma once\ntemplate <typename K>\nclass SkipList {\n public:\n  class Iterator {\n"
                            "   public:\n    bool Valid() const;\n  };\n};\n"
                            "template <typename K>\ninline bool SkipList<K>::Iterator::Valid() const { return true; }\n"},
        {"./db/db_iter.cc", "#include \"iterator.h\"\nclass DBIter : public Iterator {\n public:\n"
                            "  bool Valid() const override { return true; }\n};\n"},
        {"./db/user.cc", "#include \"iterator.h\"\n#include \"skiplist.h\"\n"
                         "bool scan(Iterator* iter) { return iter->Valid(); }\n"
                         "bool walk(SkipList<int>::Iterator& it) { return it.Valid(); }\n"}},
       {"walk -> SkipList::Iterator::Valid@./db/skiplist.h:11", "scan -> Valid@./db/db_iter.cc:4"},
       {"scan -> SkipList::Iterator::Valid@./db/skiplist.h:11"}},
      {"an override of a method the object's class only declares is a method of a class deriving from it "
       "(through another, too), never another hierarchy's of the name (`Random::Next`, a class of no base); a "
       "template whose methods lie in a file the graph does not hold (`list.tcc`) gives no other class's `end`",
       {{"./db/iterator.h", "#pragma once\nclass Iterator {\n public:\n  virtual ~Iterator();\n"
                            "  virtual void Next() = 0;\n};\n"},
        {"./db/random.h", "#pragma once\nclass Random {\n public:\n  unsigned Next();\n};\n"},
        {"./db/random.cc", "#include \"random.h\"\nunsigned Random::Next() { return 1; }\n"},
        {"./db/counter.h", "#pragma once\nclass Counter {\n public:\n  void Next() { ++n_; }\n  int n_ = 0;\n};\n"},
        {"./db/two_level.h", "#pragma once\n#include \"iterator.h\"\nclass Wrapper : public Iterator {};\n"
                             "class TwoLevel : public Wrapper {\n public:\n  void Next() override {}\n};\n"},
        {"./db/list.h", "#pragma once\ntemplate <class T>\nclass List {\n public:\n  T* end();\n};\n"},
        {"./db/bytes.h", "#pragma once\nclass ByteVector {\n public:\n  char* end();\n};\n"},
        {"./db/bytes.cc", "#include \"bytes.h\"\nchar* ByteVector::end() { return nullptr; }\n"},
        {"./db/user.cc", "#include \"iterator.h\"\n#include \"random.h\"\n#include \"counter.h\"\n"
                         "#include \"two_level.h\"\n#include \"list.h\"\n#include \"bytes.h\"\n"
                         "void step(Iterator* iter) { iter->Next(); }\n"
                         "int* last(List<int>& list) { return list.end(); }\n"}},
       {"step -> Next@./db/two_level.h:6"},
       {"step -> Random::Next@./db/random.cc:2", "step -> Next@./db/counter.h:4", "last -> ByteVector::end@./db/bytes.cc:2"}},
      {"an entry of a constructor's initializer list that names a base of the constructor's class (through "
       "another, too) runs the base's constructor the arguments fit (not a defaulted copy constructor); a "
       "member's entry named like another file's class or function calls nothing",
       {{"./src/audio.h", "#pragma once\nclass AudioProperties {\n public:\n  AudioProperties(int style, bool set);\n"
                          "  AudioProperties(const AudioProperties& other) = default;\n};\n"
                          "class Tagged : public AudioProperties {\n public:\n  Tagged(int style);\n};\n"
                          "class Value {\n public:\n  Value(int v);\n};\nint d(int x);\n"},
        {"./src/audio.cpp", "#include \"audio.h\"\nAudioProperties::AudioProperties(int style, bool set) {}\n"
                            "Tagged::Tagged(int style) : AudioProperties(style, false) {}\n"
                            "Value::Value(int v) {}\nint d(int x) { return x; }\n"},
        {"./src/ape.h", "#pragma once\n#include \"audio.h\"\nclass Properties : public Tagged {\n public:\n"
                        "  Properties(int style);\n\n private:\n  int d;\n  int Value;\n};\n"},
        {"./src/ape.cpp", "#include \"ape.h\"\nProperties::Properties(int style) :\n  AudioProperties(style, true),\n"
                          "  d(0),\n  Value(1)\n{\n}\n"}},
       {"Properties::Properties -> AudioProperties::AudioProperties@./src/audio.cpp:2",
        "Tagged::Tagged -> AudioProperties::AudioProperties@./src/audio.cpp:2"},
       {"Properties::Properties -> d@./src/audio.cpp:5", "Properties::Properties -> Value::Value@./src/audio.cpp:4",
        "Properties::Properties -> Value@./src/audio.h:11"}},
      {"`new FLAC::File(...)` where several namespaces hold a class `File` is the constructor that namespace's "
       "source defines apart (`FLAC::File::File`); of overloads (`MPEG::File`), the class the source's header "
       "declares; a namespace written from inside another (`Vorbis::File` of `Ogg`) too",
       {{"./src/tfile.h", "#pragma once\nnamespace TagLib {\nclass File {\n public:\n  File(const char* n);\n};\n}\n"},
        {"./src/mpeg/mpegfile.h", "#pragma once\n#include \"../tfile.h\"\nnamespace TagLib {\nnamespace MPEG {\n"
                                  "class File : public TagLib::File {\n public:\n  File(const char* n, bool read);\n"
                                  "  File(int fd, bool read);\n};\n}\n}\n"},
        {"./src/mpeg/mpegfile.cpp", "#include \"mpegfile.h\"\nusing namespace TagLib;\n"
                                    "MPEG::File::File(const char* n, bool read) : TagLib::File(n) {}\n"
                                    "MPEG::File::File(int fd, bool read) : TagLib::File(\"\") {}\n"},
        {"./src/flac/flacfile.h", "#pragma once\n#include \"../tfile.h\"\nnamespace TagLib {\nnamespace FLAC {\n"
                                  "class File : public TagLib::File {\n public:\n  File(const char* n);\n};\n}\n}\n"},
        {"./src/flac/flacfile.cpp", "#include \"flacfile.h\"\nusing namespace TagLib;\n"
                                    "FLAC::File::File(const char* n) : TagLib::File(n) {}\n"},
        {"./src/ogg/vorbisfile.h", "#pragma once\n#include \"../tfile.h\"\nnamespace TagLib {\nnamespace Ogg {\n"
                                   "namespace Vorbis {\nclass File : public TagLib::File {\n public:\n"
                                   "  File(const char* n);\n};\n}\n}\n}\n"},
        {"./src/ogg/vorbisfile.cpp", "#include \"vorbisfile.h\"\nnamespace TagLib {\nnamespace Ogg {\n"
                                     "Vorbis::File::File(const char* n) : TagLib::File(n) {}\n}\n}\n"},
        {"./src/fileref.cpp", "#include \"mpeg/mpegfile.h\"\n#include \"flac/flacfile.h\"\n"
                              "#include \"ogg/vorbisfile.h\"\nusing namespace TagLib;\n"
                              "File* by_name(const char* n) { return new MPEG::File(\"a.mp3\", true); }\n"
                              "File* by_kind(const char* n, int k) {\n  if (k == 1) return new FLAC::File(n);\n"
                              "  return new Ogg::Vorbis::File(n);\n}\n"}},
       {"by_name -> File@./src/mpeg/mpegfile.h:5", "by_kind -> FLAC::File::File@./src/flac/flacfile.cpp:3",
        "by_kind -> Vorbis::File::File@./src/ogg/vorbisfile.cpp:4"},
       {"by_name -> File@./src/flac/flacfile.h:5", "by_kind -> File@./src/ogg/vorbisfile.h:6"}},
      {"of two headers' functions of one name, the one the call's argument count reaches, whichever header "
       "comes first (`Eq(2)` is no `Eq()`)",
       {{"./gmock/matchers.h", "#pragma once\nnamespace testing {\ninline Eq2Matcher Eq() { return Eq2Matcher(); }\n}\n"},
        {"./gtest/matchers.h", "#pragma once\nnamespace testing {\ntemplate <typename T>\n"
                               "inline EqMatcher<T> Eq(T x) { return EqMatcher<T>(x); }\n}\n"},
        {"./test/mocker_test.cc", "#include \"../gmock/matchers.h\"\n#include \"../gtest/matchers.h\"\n"
                                  "namespace testing {\nvoid unary() {\n  expect(Eq(2));\n}\n}\n"}},
       {"unary -> Eq@./gtest/matchers.h:4"},
       {"unary -> Eq@./gmock/matchers.h:3"}},
      {"a class's overloads that cannot take the call's arguments leave it to its base's (`using Namer::Method;`)",
       {{"./src/namer.h", "#pragma once\n#include <string>\nclass Namer {\n public:\n"
                          "  template<typename T> std::string Method(const T &s) const { return Method(s.name); }\n"
                          "  virtual std::string Method(const std::string &s) const { return s; }\n};\n"},
        {"./src/idl_namer.h", "#pragma once\n#include \"namer.h\"\nstruct FieldDef { std::string name; };\n"
                              "class IdlNamer : public Namer {\n public:\n  using Namer::Method;\n"
                              "  std::string Method(const FieldDef &d, const std::string &suffix) const { return suffix; }\n};\n"},
        {"./src/idl_gen_go.cpp", "#include \"idl_namer.h\"\nclass GoGenerator {\n"
                                 "  std::string Getter(const FieldDef &field) { return namer_.Method(field); }\n"
                                 "  IdlNamer namer_;\n};\n"}},
       {"Getter -> Method@./src/namer.h:5"},
       {"Getter -> Method@./src/idl_namer.h:7"}},
      {"a narrow string literal is no wide string, and a wide one (`L\"x\"`) no narrow string",
       {{"./gmock/matchers.h", "#pragma once\n#include <string>\nnamespace testing {\ntemplate <typename T = std::string>\n"
                               "Matcher<std::string> HasSubstr(const StringLike<T>& substring) {\n  return 0;\n}\n"
                               "inline Matcher<std::wstring> HasSubstr(const std::wstring& substring) {\n  return 1;\n}\n}\n"},
        {"./test/matchers_test.cc", "#include \"../gmock/matchers.h\"\nnamespace testing {\n"
                                    "void narrow() { expect(HasSubstr(\"no default value\")); }\n"
                                    "void wide() { expect(HasSubstr(L\"wide\")); }\n}\n"}},
       {"narrow -> HasSubstr@./gmock/matchers.h:5", "wide -> HasSubstr@./gmock/matchers.h:8"},
       {"narrow -> HasSubstr@./gmock/matchers.h:8", "wide -> HasSubstr@./gmock/matchers.h:5"}},
      {"a definition out of its class repeats none of its declaration's defaults: a call passing fewer "
       "arguments may be its, above an overload its argument does not fit; of `const` twins, the one the "
       "object's constness asks for",
       {{"./src/image.h", "#pragma once\n#include <string>\nclass Io {};\nclass ImageFactory {\n public:\n"
                          "  static int open(const std::string& path, bool useCurl = true);\n  static int open(Io io);\n};\n"
                          "class ExifData {\n public:\n  int findKey(int k) const;\n  int findKey(int k);\n};\n"},
        {"./src/image.cpp", "#include \"image.h\"\n"
                            "int ImageFactory::open(const std::string& path, bool useCurl) { return 0; }\n"
                            "int ImageFactory::open(Io io) { return 1; }\n"
                            "int ExifData::findKey(int k) const { return k; }\nint ExifData::findKey(int k) { return k + 1; }\n"},
        {"./samples/convert.cpp", "#include \"../src/image.h\"\n#include \"../src/util.h\"\nint convert() {\n"
                                  "  std::string file(\"a.jpg\");\n  return ImageFactory::open(file);\n}\n"
                                  "int lookup() {\n  ExifData data;\n  return data.findKey(1);\n}\n"
                                  "void fail() { Error(\"no such file\"); }\n"},
        {"./src/util.h", "#pragma once\n#include <cstdarg>\nvoid Error(const char* msg, va_list ap);\n"
                         "void Error(const char* msg, ...);\n"},
        {"./src/util.cc", "#include \"util.h\"\nvoid Error(const char* msg, va_list ap) {}\n"
                          "void Error(const char* msg, ...) {}\n"}},
       {"convert -> ImageFactory::open@./src/image.cpp:2", "lookup -> ExifData::findKey@./src/image.cpp:5",
        "fail -> Error@./src/util.cc:3"},
       {"convert -> ImageFactory::open@./src/image.cpp:3", "lookup -> ExifData::findKey@./src/image.cpp:4",
        "fail -> Error@./src/util.cc:2"}},
      {"a single-header library defines its functions under an implementation guard, their defaults given "
       "only by the declarations above (or in a comment, `/*= NULL*/`): a call passing fewer arguments reaches "
       "the definition whose written parameters its arguments fit; another header's function taking more "
       "arguments is no such definition",
       {{"./tiny_obj_loader.h", "#pragma once\n#include <istream>\nnamespace tinyobj {\nstruct attrib_t {};\n"
                                "bool LoadObj(attrib_t *attrib, const char *filename, const char *base = NULL,\n"
                                "             bool triangulate = true);\n"
                                "bool LoadObj(attrib_t *attrib, std::istream *in, void *reader = NULL,\n"
                                "             bool triangulate = true);\n"
                                "#ifdef TINYOBJLOADER_IMPLEMENTATION\n"
                                "bool LoadObj(attrib_t *attrib, const char *filename, const char *base,\n"
                                "             bool triangulate) {\n  return true;\n}\n"
                                "bool LoadObj(attrib_t *attrib, std::istream *in, void *reader /*= NULL*/,\n"
                                "             bool triangulate) {\n  return false;\n}\n#endif\n}\n"},
        {"./loader_example.cc", "#include \"tiny_obj_loader.h\"\n"
                                "static bool by_name(const char *filename, const char *base) {\n"
                                "  tinyobj::attrib_t attrib;\n"
                                "  return tinyobj::LoadObj(&attrib, filename, base);\n}\n"
                                "static bool by_stream(std::istream &in) {\n  tinyobj::attrib_t attrib;\n"
                                "  return tinyobj::LoadObj(&attrib, &in);\n}\n"},
        {"./fmt/format.h", "#pragma once\nnamespace fmt {\ntemplate <typename Locale>\n"
                           "std::string vformat(const Locale& loc, const char* f, int args) { return f; }\n}\n"},
        {"./fmt/format-inl.h", "#pragma once\nnamespace fmt {\nstd::string vformat(const char* f, int args) { return f; }\n}\n"},
        {"./test/args-test.cc", "#include \"../fmt/format.h\"\n#include \"../fmt/format-inl.h\"\n"
                                "void store() { fmt::vformat(\"{}\", 42); }\n"}},
       {"by_name -> LoadObj@./tiny_obj_loader.h:10", "by_stream -> LoadObj@./tiny_obj_loader.h:14",
        "store -> vformat@./fmt/format-inl.h:3"},
       {"by_name -> LoadObj@./tiny_obj_loader.h:14", "by_stream -> LoadObj@./tiny_obj_loader.h:10",
        "store -> vformat@./fmt/format.h:4"}},
      {"a header's template bodies in the `.inl` file it includes at its end are C++ definitions its "
       "includers' calls reach, and the `.inl` file's own calls link",
       {{"./glm/detail/func_vector_relational.hpp", "#pragma once\nnamespace glm {\n"
                                                   "template<typename T> bool all(T const& v);\n"
                                                   "template<typename T> bool any(T const& v);\n}\n"
                                                   "#include \"func_vector_relational.inl\"\n"},
        {"./glm/detail/func_vector_relational.inl", "namespace glm {\ntemplate<typename T>\n"
                                                   "bool all(T const& v) {\n  return !any(v);\n}\n"
                                                   "template<typename T>\nbool any(T const& v) {\n  return v;\n}\n}\n"},
        {"./test/core/core_func_vector_relational.cpp", "#include \"../../glm/detail/func_vector_relational.hpp\"\n"
                                                        "static int test_all() {\n  return glm::all(1) ? 0 : 1;\n}\n"}},
       {"test_all -> all@./glm/detail/func_vector_relational.inl:3",
        "all -> any@./glm/detail/func_vector_relational.inl:7"},
       {}},
      {"an argument that is a field of the caller's class, or a field reached from a local or a parameter "
       "(through an arrow too), tells overloads apart by the class its declaration names, in this file or "
       "another; a field declared as a pointer (`Namespace *defined_namespace`) is no object of another class",
       {{"./b2/b2_math.h", "#pragma once\nstruct b2Vec2 { float x, y; };\nstruct b2Mat22 { b2Vec2 ex, ey; };\n"
                           "struct b2Rot { float s, c; };\nstruct b2Transform { b2Vec2 p; b2Rot q; };\n"
                           "inline b2Vec2 b2Mul(const b2Mat22& A, const b2Vec2& v) { return v; }\n"
                           "inline b2Vec2 b2Mul(const b2Rot& q, const b2Vec2& v) { return v; }\n"
                           "inline b2Vec2 b2Mul(const b2Transform& T, const b2Vec2& v) { return v; }\n"},
        {"./b2/b2_body.h", "#pragma once\n#include \"b2_math.h\"\nclass b2Body {\n public:\n"
                           "  b2Vec2 GetWorldPoint(const b2Vec2& localPoint) const;\n"
                           "  b2Vec2 GetWorldVector(const b2Vec2& localVector) const;\n"
                           "  void Move(const b2Transform* xf, const b2Vec2& v);\n  b2Transform m_xf;\n};\n"
                           "inline b2Vec2 b2Body::GetWorldPoint(const b2Vec2& localPoint) const {\n"
                           "  return b2Mul(m_xf, localPoint);\n}\n"},
        {"./b2/b2_body.cpp", "#include \"b2_body.h\"\n"
                             "b2Vec2 b2Body::GetWorldVector(const b2Vec2& localVector) const {\n"
                             "  return b2Mul(m_xf.q, localVector);\n}\n"
                             "void b2Body::Move(const b2Transform* xf, const b2Vec2& v) { b2Mul(xf->q, v); }\n"},
        {"./gen/gen.h", "#pragma once\nstruct Namespace { int n; };\nstruct Definition { Namespace *defined_namespace; };\n"
                        "struct StructDef : public Definition {};\nclass BaseGenerator {\n public:\n"
                        "  int WrapInNameSpace(const Namespace *ns, int name) const;\n"
                        "  int WrapInNameSpace(const Definition &def, int suffix) const;\n"
                        "  int Gen(const StructDef &struct_def) const {\n"
                        "    return WrapInNameSpace(struct_def.defined_namespace, 1);\n  }\n};\n"},
        {"./gen/gen.cpp", "#include \"gen.h\"\n"
                          "int BaseGenerator::WrapInNameSpace(const Namespace *ns, int name) const { return 0; }\n"
                          "int BaseGenerator::WrapInNameSpace(const Definition &def, int suffix) const { return 1; }\n"}},
       {"b2Body::GetWorldPoint -> b2Mul@./b2/b2_math.h:8", "b2Body::GetWorldVector -> b2Mul@./b2/b2_math.h:7",
        "b2Body::Move -> b2Mul@./b2/b2_math.h:7", "Gen -> BaseGenerator::WrapInNameSpace@./gen/gen.cpp:2"},
       {"b2Body::GetWorldPoint -> b2Mul@./b2/b2_math.h:6", "b2Body::GetWorldVector -> b2Mul@./b2/b2_math.h:6",
        "b2Body::Move -> b2Mul@./b2/b2_math.h:6", "b2Body::GetWorldVector -> b2Mul@./b2/b2_math.h:8",
        "Gen -> BaseGenerator::WrapInNameSpace@./gen/gen.cpp:3"}},
  });
}

// C++ shapes of libraries measured against libclang after the cases
// above: each was a wrong or a missing edge there.
// `uint64_t(x)` converts a number; a class's `operator uint64_t` of that
// name, in another file or the caller's own, is none of its callees.
TEST(CallEvidence, CppNumberTypesWrittenAsCallsConvert) {
  const File element_h{"./src/dom/element.h",
                       "#pragma once\n#include <cstdint>\nnamespace dom {\nclass element {\n public:\n"
                       "  inline operator uint64_t() const noexcept(false);\n"
                       "  inline operator int64_t() const noexcept(false);\n  uint64_t raw() const;\n};\n}\n"};
  const File element_inl{"./src/dom/element-inl.h",
                         "#pragma once\n#include \"element.h\"\nnamespace dom {\n"
                         "inline element::operator uint64_t() const noexcept(false) { return 1; }\n"
                         "inline element::operator int64_t() const noexcept(false) { return 2; }\n"
                         "inline uint64_t element::raw() const {\n  return uint64_t(int64_t(7)) + size_t(2);\n}\n}\n"};
  run_cases({
      {"casts in another file and in the file defining the operators",
       {element_h, element_inl,
        {"./src/tape.cpp", "#include \"dom/element-inl.h\"\nnamespace internal {\n"
                           "uint64_t tape(int x) {\n  return uint64_t(x) + int64_t(x) + uint32_t(x);\n}\n}\n"}},
       {},
       {"tape -> uint64_t@./src/dom/element-inl.h:4", "tape -> int64_t@./src/dom/element-inl.h:5",
        "tape -> uint64_t@./src/dom/element.h:6", "tape -> int64_t@./src/dom/element.h:7",
        "raw -> uint64_t@./src/dom/element-inl.h:4", "raw -> int64_t@./src/dom/element-inl.h:5"}},
      {"a global function a project names so is what the call runs",
       {{"./src/wide.h", "#pragma once\nlong intmax_t(long v);\n"},
        {"./src/wide.cpp", "#include \"wide.h\"\nlong intmax_t(long v) { return v; }\n"
                           "long twice(long v) { return intmax_t(v) * 2; }\n"},
        {"./src/use.cpp", "#include \"wide.h\"\nlong use() { return intmax_t(3); }\n"}},
       {"use -> intmax_t@./src/wide.cpp:2", "twice -> intmax_t@./src/wide.cpp:2"},
       {}},
  });
}

TEST(CallEvidence, CppConstructorsNamespacesAndInheritedCalls) {
  run_cases({
      {"a construction whose best constructor takes the template's own type, beside one the class only "
       "declares, is of the class",
       {{"./src/approx.h", "#pragma once\nnamespace Detail {\nclass Approx {\n public:\n"
                           "  explicit Approx(double value);\n  template <typename T>\n"
                           "  explicit Approx(T const& value) : Approx(static_cast<double>(value)) {}\n"
                           "  Approx& epsilon(double e) { return *this; }\n};\n}\n"},
        {"./src/approx.cpp", "#include \"approx.h\"\nnamespace Detail {\nApprox::Approx(double value) {}\n}\n"},
        {"./src/use.cpp", "#include \"approx.h\"\nusing Detail::Approx;\n"
                          "bool near() {\n  return 1.0 == Approx(3.141).epsilon(0.001);\n}\n"}},
       {"near -> Approx@./src/approx.h:3", "near -> epsilon@./src/approx.h:8"},
       {"near -> Approx@./src/approx.h:7"}},
      {"`glm::vec2(1, 2)` names the namespace's class: never a class of that name that another source "
       "defines at global scope",
       {{"./glm/detail/type_vec2.hpp", "#pragma once\nnamespace glm {\ntemplate <int L, typename T> struct vec;\n"
                                       "template <typename T> struct vec<2, T> {\n  T x, y;\n"
                                       "  vec(T a, T b) : x(a), y(b) {}\n};\ntypedef vec<2, float> vec2;\n}\n"},
        {"./test/bug/bug_ms_vec_static.cpp", "struct vec2 {\n  vec2() : x(0) {}\n  float x;\n};\nint main() { return 0; }\n"},
        {"./test/core/core_cpp_constexpr.cpp", "#include \"../../glm/detail/type_vec2.hpp\"\n"
                                               "int test_vec2() {\n  glm::vec2 a = glm::vec2(1.0f, 2.0f);\n  return 0;\n}\n"}},
       {},
       {"test_vec2 -> vec2@./test/bug/bug_ms_vec_static.cpp:1", "test_vec2 -> vec2@./test/bug/bug_ms_vec_static.cpp:2"}},
      {"a function of one test program's source (each with its own `main`) is never another program's call; a "
       "source without `main` is still reached from a program",
       {{"./test/gtx/gtx_euler_angle.cpp", "namespace test_derived {\nbool epsilonEqual(int a, int b, int e) { return a == b; }\n}\n"
                                           "int main() { return test_derived::epsilonEqual(1, 2, 0); }\n"},
        {"./test/core/core_func_matrix.cpp", "#include \"../../glm/gtc/epsilon.hpp\"\n"
                                             "int test_inverse() { return glm::epsilonEqual(1, 2, 0) + helper(3); }\n"
                                             "int main() { return test_inverse(); }\n"},
        {"./glm/gtc/epsilon.hpp", "#pragma once\nnamespace glm {\ntemplate <typename T> bool epsilonEqual(T x, T y, T e);\n"
                                  "}\nint helper(int x);\n"},
        {"./test/core/helper.cpp", "int helper(int x) { return x; }\n"}},
       {"test_inverse -> helper@./test/core/helper.cpp:1"},
       {"test_inverse -> epsilonEqual@./test/gtx/gtx_euler_angle.cpp:2"}},
      {"`new FunCmplxAbs(*this)` copies: the class's implicit copy constructor, never its default one; where a "
       "macro of another header opens the namespace (`MUP_NAMESPACE_START`), a constructor's base in its "
       "initializer list and a base's method called bare are the base's",
       {{"./parser/mpDefines.h", "#pragma once\n#define MUP_NAMESPACE_START namespace mup {\n#define MUP_NAMESPACE_END }\n#define _T(x) x\n"},
        {"./parser/mpIToken.h", "#pragma once\n#include \"mpDefines.h\"\nMUP_NAMESPACE_START\nclass IToken {\n public:\n  IToken(int code);\n"
                                "  virtual ~IToken();\n  const char* GetIdent() const;\n};\nMUP_NAMESPACE_END\n"},
        {"./parser/mpIToken.cpp", "#include \"mpIToken.h\"\nMUP_NAMESPACE_START\nIToken::IToken(int code) {}\n"
                                  "IToken::~IToken() {}\nconst char* IToken::GetIdent() const { return 0; }\nMUP_NAMESPACE_END\n"},
        {"./parser/mpICallback.h", "#pragma once\n#include \"mpIToken.h\"\nMUP_NAMESPACE_START\n"
                                   "class ICallback : public IToken {\n public:\n  ICallback(int code, const char* ident, int argc);\n"
                                   "  virtual ICallback* Clone() const = 0;\n};\nMUP_NAMESPACE_END\n"},
        {"./parser/mpICallback.cpp", "#include \"mpICallback.h\"\nMUP_NAMESPACE_START\n"
                                     "ICallback::ICallback(int code, const char* ident, int argc) : IToken(code) {}\nMUP_NAMESPACE_END\n"},
        {"./parser/mpFuncCmplx.h", "#pragma once\n#include \"mpICallback.h\"\nMUP_NAMESPACE_START\n"
                                   "class FunCmplxAbs : public ICallback {\n public:\n  FunCmplxAbs();\n"
                                   "  void Eval(int argc);\n  ICallback* Clone() const override;\n};\n"
                                   "class TokenIfThenElse : public IToken {\n public:\n  TokenIfThenElse(int code);\n"
                                   "  IToken* Clone() const;\n};\n"
                                   "class Value : public IToken {\n public:\n  Value(int code);\n  Value(const Value &other);\n"
                                   "  IToken* Clone() const;\n};\nMUP_NAMESPACE_END\n"},
        {"./parser/mpFuncCmplx.cpp", "#include \"mpFuncCmplx.h\"\nMUP_NAMESPACE_START\n"
                                     "FunCmplxAbs::FunCmplxAbs()\n    : ICallback(1, _T(\"abs\"), 1)\n{}\n"
                                     "void FunCmplxAbs::Eval(int argc) {\n  if (argc) throw Error(GetIdent());\n}\n"
                                     "ICallback* FunCmplxAbs::Clone() const {\n  return new FunCmplxAbs(*this);\n}\n"
                                     "TokenIfThenElse::TokenIfThenElse(int code) : IToken(code) {}\n"
                                     "IToken* TokenIfThenElse::Clone() const {\n  return new TokenIfThenElse(*this);\n}\n"
                                     "Value::Value(int code) : IToken(code) {}\nValue::Value(const Value &other) : IToken(0) {}\n"
                                     "IToken* Value::Clone() const {\n  return new Value(*this);\n}\nMUP_NAMESPACE_END\n"}},
       {"FunCmplxAbs::FunCmplxAbs -> ICallback::ICallback@./parser/mpICallback.cpp:3",
        "FunCmplxAbs::Eval -> IToken::GetIdent@./parser/mpIToken.cpp:5", "FunCmplxAbs::Clone -> FunCmplxAbs@./parser/mpFuncCmplx.h:4",
        "TokenIfThenElse::Clone -> TokenIfThenElse@./parser/mpFuncCmplx.h:10", "Value::Clone -> Value::Value@./parser/mpFuncCmplx.cpp:16"},
       {"FunCmplxAbs::Clone -> FunCmplxAbs::FunCmplxAbs@./parser/mpFuncCmplx.cpp:3",
        "TokenIfThenElse::Clone -> TokenIfThenElse::TokenIfThenElse@./parser/mpFuncCmplx.cpp:12"}},
      {"a method of a local's class in another header, called on what another of its methods returns "
       "(`app.add_option(...)->required()`, the chain going on on the next line), is the returned class's "
       "(a template base's here), never the local's class's own of that name; a comment in a parameter list "
       "(`AssignTo &variable,  ///< ...`) hides none of the parameters after it",
       {{"./include/CLI/Option.hpp", "#pragma once\n#include <string>\nnamespace CLI {\n"
                                     "template <typename CRTP> class OptionBase {\n public:\n"
                                     "  CRTP *required(bool value = true) { return static_cast<CRTP *>(this); }\n};\n"
                                     "class Option : public OptionBase<Option> {\n public:\n"
                                     "  Option *transform(int f) { return this; }\n};\n}\n"},
        {"./include/CLI/App.hpp", "#pragma once\n#include <functional>\n#include \"Option.hpp\"\nnamespace CLI {\n"
                                  "using callback_t = std::function<bool(const std::string &)>;\nclass App {\n public:\n"
                                  "  App *required(bool require = true) { return this; }\n"
                                  "  Option *add_option(std::string name, callback_t cb, std::string desc = \"\", bool d = false) { return 0; }\n"
                                  "  template <typename AssignTo, typename ConvertTo = AssignTo,\n"
                                  "            enable_if_t<!std::is_const<ConvertTo>::value, detail::enabler> = detail::dummy>\n"
                                  "  Option *add_option(std::string name,\n                     AssignTo &variable,  ///< The variable to set\n"
                                  "                     std::string desc = \"\") { return 0; }\n"
                                  "  template <typename T, enable_if_t<std::is_const<T>::value, detail::enabler> = detail::dummy>\n"
                                  "  Option *add_flag(std::string flag_name, T &flag_description) { return 0; }\n"
                                  "  template <typename T, enable_if_t<!std::is_const<T>::value, detail::enabler> = detail::dummy>\n"
                                  "  Option *add_flag(std::string flag_name,\n"
                                  "                   T &flag_result,  ///< A variable holding true if passed\n"
                                  "                   std::string flag_description = \"\") { return 0; }\n"
                                  "  Option *add_flag(std::string flag_name,\n"
                                  "                   std::function<void(std::int64_t)> function,  ///< A function to call\n"
                                  "                   std::string flag_description = \"\") { return 0; }\n"
                                  "};\n}\n"},
        {"./examples/enum.cpp", "#include \"CLI/App.hpp\"\nint main() {\n  CLI::App app;\n  std::string level;\n"
                                "  app.add_option(\"-l,--level\", level, \"Level settings\")\n      ->required()\n      ->transform(1);\n"
                                "  return 0;\n}\nint direct() {\n  CLI::Option opt;\n  opt.required();\n  return 0;\n}\n"
                                "int oneline() {\n  CLI::App app;\n  std::string level;\n  app.add_option(\"x\", level)->required();\n  return 0;\n}\n"
                                "int flag() {\n  CLI::App app;\n  app.add_flag(\"-p,--print\", \"Print configuration and exit\");\n  return 0;\n}\n"}},
       {"main -> required@./include/CLI/Option.hpp:6", "main -> add_option@./include/CLI/App.hpp:12",
        "direct -> required@./include/CLI/Option.hpp:6", "oneline -> required@./include/CLI/Option.hpp:6",
        "flag -> add_flag@./include/CLI/App.hpp:16"},
       {"flag -> add_flag@./include/CLI/App.hpp:18", "flag -> add_flag@./include/CLI/App.hpp:21", "main -> required@./include/CLI/App.hpp:8", "main -> add_option@./include/CLI/App.hpp:9",
        "oneline -> required@./include/CLI/App.hpp:8"}},
      {"an argument nothing is known of goes to the overload taking the template's own type (`T v`), which "
       "takes any argument, before one taking a class template (`vec<L, T> const&`), which takes only that class",
       {{"./test/core/core_func_integer.cpp",
         "template<int L, typename T> struct vec { T x; };\n"
         "template<int L, typename T>\n"
         "vec<L, T> reverse_loop(vec<L, T> const& v) {\n  return v;\n}\n"
         "template<typename T>\n"
         "T reverse_loop(T v) {\n  return v;\n}\n"
         "struct Entry { unsigned value; };\n"
         "static int test32_reverse_loop(Entry const* data) {\n  return reverse_loop(data[0].value) ? 0 : 1;\n}\n"}},
       {"test32_reverse_loop -> reverse_loop@./test/core/core_func_integer.cpp:7"},
       {"test32_reverse_loop -> reverse_loop@./test/core/core_func_integer.cpp:3"}},
  });
}

// log4cplus's shapes: what another file's free function returns, and texts
// a macro wraps, handed to overloads of char pointers and string classes.
TEST(CallEvidence, CppResultsOfFreeFunctionsAndWrappedTexts) {
  run_cases({
      {"`helpers::getLogLog().error(...)`: the method of the class another file's function returns, never the "
       "caller's file's method of that name on another class",
       {{"./include/loglog.h", "#pragma once\nnamespace helpers {\nclass LogLog {\n public:\n"
                               "  void error(const char* msg) const;\n};\nLogLog& getLogLog();\n}\n"},
        {"./src/loglog.cxx", "#include \"../include/loglog.h\"\nnamespace helpers {\n"
                             "void LogLog::error(const char* msg) const {}\nLogLog& getLogLog() { static LogLog l; return l; }\n}\n"},
        {"./src/appender.cxx", "#include \"../include/loglog.h\"\nclass OnlyOnceErrorHandler {\n public:\n"
                               "  void error(const char* msg);\n};\n"
                               "void OnlyOnceErrorHandler::error(const char* msg) {}\n"
                               "void close_appender() {\n  helpers::getLogLog().error(\"closed\");\n}\n"}},
       {"close_appender -> LogLog::error@./src/loglog.cxx:3"},
       {"close_appender -> OnlyOnceErrorHandler::error@./src/appender.cxx:6"}},
      {"a literal a macro wraps (`LOG4CPLUS_TEXT(\"x\")`) is the overload taking a pointer to the project's "
       "character type (`tchar const*`); a text built with `+` the one taking its string class",
       {{"./include/tchar.h", "#pragma once\n#include <string>\n#define LOG4CPLUS_TEXT(STRING) STRING\n"
                              "typedef char tchar;\ntypedef std::basic_string<tchar> tstring;\n"},
        {"./include/property.h", "#pragma once\n#include \"tchar.h\"\nclass Properties {\n public:\n"
                                 "  tstring const& getProperty(const tstring& key) const;\n"
                                 "  tstring const& getProperty(tchar const* key) const;\n"
                                 "  void error(const tstring& msg, bool throw_flag = false) const;\n"
                                 "  void error(tchar const* msg, bool throw_flag = false) const;\n};\n"},
        {"./src/property.cxx", "#include \"../include/property.h\"\n"
                               "tstring const& Properties::getProperty(const tstring& key) const { return key; }\n"
                               "tstring const& Properties::getProperty(tchar const* key) const { static tstring s; return s; }\n"
                               "void Properties::error(const tstring& msg, bool throw_flag) const {}\n"
                               "void Properties::error(tchar const* msg, bool throw_flag) const {}\n"},
        {"./src/layout.cxx", "#include \"../include/property.h\"\n"
                             "void read_layout(const Properties& props, const tstring& name) {\n"
                             "  props.getProperty(LOG4CPLUS_TEXT(\"layout\"));\n"
                             "  props.error(LOG4CPLUS_TEXT(\"no layout named \") + name);\n}\n"}},
       {"read_layout -> Properties::getProperty@./src/property.cxx:3",
        "read_layout -> Properties::error@./src/property.cxx:4"},
       {"read_layout -> Properties::getProperty@./src/property.cxx:2",
        "read_layout -> Properties::error@./src/property.cxx:5"}},
  });
}

// Every CALLS edge of the store with its line, in order.
std::vector<CallEdge> call_edges_of(DatalogStore& store) {
  auto edges = store.call_edges();
  EXPECT_TRUE(edges);
  std::vector<CallEdge> out = edges ? *edges : std::vector<CallEdge>{};
  std::sort(out.begin(), out.end(), [](const CallEdge& a, const CallEdge& b) {
    return std::tie(a.source, a.target, a.call_line) < std::tie(b.source, b.target, b.call_line);
  });
  return out;
}

graph::FileGraph graph_of(const std::string& path, const std::string& source) {
  auto parsed = parser::parse_source_file(path, source);
  EXPECT_TRUE(parsed) << path;
  return parsed ? graph::build_file_graph(*parsed) : graph::FileGraph{};
}

// A call through a field follows the field's class as the header says it
// now: a header written after its callers, then again with the field of
// another type, relinks them as a clean index would link them.
// What a module's variable holds, or its function returns, changes with no
// name of the module changing: the calls of a file importing it by `from
// pkg import log` (which names the package) follow it.
TEST(CallEvidence, PythonCallsThroughAModuleFollowItWhenItIsWrittenAgain) {
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  const std::vector<File> files = {
      {"./pkg/__init__.py", ""},
      {"./writers.py", "class Console:\n    def Print(self):\n        pass\n\nclass Quiet:\n    def Print(self):\n"
                       "        pass\n"},
      {"./use.py", "from pkg import log\n\ndef shows():\n    log.status.Print()\n\ndef made():\n"
                   "    w = log.make()\n    w.Print()\n"}};
  for (const File& file : files) ASSERT_TRUE(store->put_graph(graph_of(file.path, file.source)));
  auto log = [](std::string_view type) {
    return graph_of("./pkg/log.py", "from writers import Console, Quiet\n\nstatus = " + std::string(type) +
                                        "()\n\ndef make():\n    return " + std::string(type) + "()\n");
  };
  ASSERT_TRUE(store->put_graph(log("Console")));
  ASSERT_TRUE(store->resolve_calls());
  std::set<std::string> rows = call_rows(*store);
  for (const char* caller : {"shows", "made"}) {
    EXPECT_TRUE(rows.contains(std::string(caller) + " -> Print@./writers.py:2")) << ::testing::PrintToString(rows);
    EXPECT_FALSE(rows.contains(std::string(caller) + " -> Print@./writers.py:6"));
  }
  ASSERT_TRUE(store->replace_file_graph(log("Quiet")));
  ASSERT_TRUE(store->resolve_calls());
  rows = call_rows(*store);
  for (const char* caller : {"shows", "made"}) {
    EXPECT_TRUE(rows.contains(std::string(caller) + " -> Print@./writers.py:6")) << ::testing::PrintToString(rows);
    EXPECT_FALSE(rows.contains(std::string(caller) + " -> Print@./writers.py:2"));
  }
}

// The same in TypeScript: what a module's exported object holds, or the
// function it was made by says it returns, changes in the module alone.
TEST(CallEvidence, TypeScriptCallsThroughAModuleObjectFollowItWhenItIsWrittenAgain) {
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  const std::vector<File> files = {
      {"./src/writers.ts", "export class Console {\n  print() {}\n}\nexport class Quiet {\n  print() {}\n}\n"},
      {"./src/use.ts", "import * as log from './log';\nimport { status } from './log';\n"
                       "export function shows() {\n  status.print();\n}\n"
                       "export function made() {\n  log.made.print();\n}\n"}};
  for (const File& file : files) ASSERT_TRUE(store->put_graph(graph_of(file.path, file.source)));
  auto log = [](std::string_view type) {
    return graph_of("./src/log.ts", "import { Console, Quiet } from './writers';\nexport const status = new " +
                                        std::string(type) + "();\nexport function make(): " + std::string(type) +
                                        " { return new " + std::string(type) + "(); }\nexport const made = make();\n");
  };
  ASSERT_TRUE(store->put_graph(log("Console")));
  ASSERT_TRUE(store->resolve_calls());
  std::set<std::string> rows = call_rows(*store);
  for (const char* caller : {"shows", "made"}) {
    EXPECT_TRUE(rows.contains(std::string(caller) + " -> print@./src/writers.ts:2")) << ::testing::PrintToString(rows);
    EXPECT_FALSE(rows.contains(std::string(caller) + " -> print@./src/writers.ts:5"));
  }
  ASSERT_TRUE(store->replace_file_graph(log("Quiet")));
  ASSERT_TRUE(store->resolve_calls());
  rows = call_rows(*store);
  for (const char* caller : {"shows", "made"}) {
    EXPECT_TRUE(rows.contains(std::string(caller) + " -> print@./src/writers.ts:5")) << ::testing::PrintToString(rows);
    EXPECT_FALSE(rows.contains(std::string(caller) + " -> print@./src/writers.ts:2"));
  }
  // Only the function's declared result changes: the variables read the same.
  ASSERT_TRUE(store->replace_file_graph(graph_of(
      "./src/log.ts", "import { Console, Quiet } from './writers';\nexport const status = new Quiet();\n"
                      "export function make(): Console { return new Console(); }\nexport const made = make();\n")));
  ASSERT_TRUE(store->resolve_calls());
  rows = call_rows(*store);
  EXPECT_TRUE(rows.contains("made -> print@./src/writers.ts:2")) << ::testing::PrintToString(rows);
  EXPECT_FALSE(rows.contains("made -> print@./src/writers.ts:5"));
}

// A route through an alias of one class follows the alias when its file is
// written again, and the graph equals a clean index of the same files.
TEST(CallEvidence, TypeScriptCallsThroughAnAliasFollowItWhenItIsWrittenAgain) {
  const std::vector<File> fixed = {
      {"./src/impl.ts", "export class Live {\n  public state: Rows\n}\nexport class Frozen {\n  public state: Rows\n}\n"
                        "export class Rows {\n  flush() {}\n}\nexport class Other {\n  public state: Spare\n}\n"
                        "export class Spare {\n  flush() {}\n}\n"},
      {"./src/use.ts", "import type { AnyImpl } from './alias'\n"
                       "export function drain(x: AnyImpl) {\n  x.state.flush()\n}\n"}};
  auto alias = [](std::string_view cls) {
    return File{"./src/alias.ts", "import type { Live, Other } from './impl'\nexport type AnyImpl = " +
                                      std::string(cls) + "\n"};
  };
  auto clean_rows = [&](std::string_view cls) {
    auto clean = DatalogStore::open_in_memory();
    EXPECT_TRUE(clean);
    for (const File& file : fixed) EXPECT_TRUE(clean->put_graph(graph_of(file.path, file.source)));
    const File a = alias(cls);
    EXPECT_TRUE(clean->put_graph(graph_of(a.path, a.source)));
    EXPECT_TRUE(clean->resolve_calls());
    return call_rows(*clean);
  };
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  for (const File& file : fixed) ASSERT_TRUE(store->put_graph(graph_of(file.path, file.source)));
  const File live = alias("Live<number>");
  ASSERT_TRUE(store->put_graph(graph_of(live.path, live.source)));
  ASSERT_TRUE(store->resolve_calls());
  std::set<std::string> rows = call_rows(*store);
  EXPECT_TRUE(rows.contains("drain -> flush@./src/impl.ts:8")) << ::testing::PrintToString(rows);
  EXPECT_EQ(rows, clean_rows("Live<number>"));
  const File other = alias("Other");
  ASSERT_TRUE(store->replace_file_graph(graph_of(other.path, other.source)));
  ASSERT_TRUE(store->resolve_calls());
  rows = call_rows(*store);
  EXPECT_TRUE(rows.contains("drain -> flush@./src/impl.ts:14")) << ::testing::PrintToString(rows);
  EXPECT_FALSE(rows.contains("drain -> flush@./src/impl.ts:8"));
  EXPECT_EQ(rows, clean_rows("Other"));
}

// Locals whose class only a written-out object type or an array literal
// says: names taken apart from a parameter typed `{ buffer: T[]; subs:
// Subscription }` (its members ended by line breaks alone too), its fields
// read directly, and the elements of `[new
// Subject()]`, where another class of the file holds methods of the same
// names.
TEST(CallEvidence, TypeScriptLocalsOfObjectTypesAndArraysOfOneClass) {
  const File subject{"./src/subject.ts",
                     "export class Subject {\n  next() {}\n  complete() {}\n}\n"
                     "export class AnonymousSubject extends Subject {\n  next() {}\n  complete() {}\n}\n"};
  const File subscription{"./src/subscription.ts", "export class Subscription {\n  unsubscribe() {}\n}\n"};
  const File subscriber{"./src/subscriber.ts", "export class Subscriber {\n  unsubscribe() {}\n  next() {}\n}\n"};
  run_cases({
      {"names taken apart from a parameter of an object type, its field read, an array of one class",
       {subject, subscription, subscriber,
        {"./src/window.ts",
         "import { Subject } from './subject'\nimport { Subscription } from './subscription'\n"
         "export function windowTime() {\n"
         "  const close = (record: { window: Subject; subs: Subscription }) => {\n"
         "    const { window, subs: held } = record\n    window.complete()\n    held.unsubscribe()\n"
         "    record.window.next()\n  }\n"
         "  let windows = [new Subject()]\n  windows.shift()!.complete()\n}\n"
         "export function pick(options?: {\n  subs?: Subscription\n  window?: Subject\n}) {\n"
         "  options?.subs?.unsubscribe()\n}\n"}},
       {"close -> complete@./src/subject.ts:3", "close -> unsubscribe@./src/subscription.ts:2",
        "close -> next@./src/subject.ts:2", "windowTime -> complete@./src/subject.ts:3",
        "pick -> unsubscribe@./src/subscription.ts:2"},
       {"close -> complete@./src/subject.ts:7", "close -> unsubscribe@./src/subscriber.ts:2",
        "close -> next@./src/subject.ts:6", "close -> next@./src/subscriber.ts:3",
        "windowTime -> complete@./src/subject.ts:7", "pick -> unsubscribe@./src/subscriber.ts:2"}},
      {"a field another file declares with an alias of a library class, taken apart or read directly",
       {{"./src/types.ts", "export type AnySet = Set<any>\nexport interface SetState {\n  base_: AnySet\n}\n"},
        {"./src/mapset.ts", "export class DraftSet extends Set {\n  forEach(cb: any) {}\n}\n"},
        {"./src/patches.ts", "import type { SetState } from './types'\n"
                             "export function generate(state: SetState) {\n  let { base_ } = state\n"
                             "  base_.forEach(() => {})\n  state.base_.forEach(() => {})\n}\n"}},
       {},
       {"generate -> forEach@./src/mapset.ts:2"}},
      {"a getter's declared type, read as a field from another file",
       {{"./src/base-index.ts", "export class BaseIndex {\n  matchesField(p: string[]) {}\n}\n"
                                "export class Other {\n  matchesField(p: string[]) {}\n}\n"},
        {"./src/collection.ts", "import { BaseIndex } from './base-index'\nexport class Collection {\n"
                                "  get primary(): BaseIndex | undefined {\n    return undefined\n  }\n}\n"},
        {"./src/optimize.ts", "import type { Collection } from './collection'\n"
                              "export function find(collection: Collection) {\n"
                              "  collection.primary?.matchesField([])\n}\n"}},
       {"find -> matchesField@./src/base-index.ts:2"},
       {"find -> matchesField@./src/base-index.ts:5"}},
      {"a member an interface of another file declares under a constant key, read through a cast",
       {{"./src/adm.ts", "export const $mobx = Symbol('mobx')\nexport class Adm {\n  set_(k: string) {}\n}\n"
                         "export class ArrayAdm {\n  set_(k: string) {}\n}\n"
                         "export interface IIsObservableObject {\n  [$mobx]: Adm\n}\n"},
        {"./src/api.ts", "import { $mobx, IIsObservableObject } from './adm'\n"
                         "export function set(obj: any, key: string) {\n"
                         "  ;(obj as any as IIsObservableObject)[$mobx].set_(key)\n}\n"}},
       {"set -> set_@./src/adm.ts:3"},
       {"set -> set_@./src/adm.ts:6"}},
  });
}

// A bare call reaches the function of its name that is seen where it is
// made: of helpers declared in several callbacks of one file (`const ack =
// ...` in each `Effect.gen(function* () {...})`), the one in the callback
// holding the call, a named function expression's own name inside it, and
// the module's function outside them all. A field typed by what another
// type declares (`form: Options<T>['form']`) holds that field's type,
// declared in the file or in a base of another file; a route that reaches
// a type the project does not hold runs none of the project's methods.
TEST(CallEvidence, TypeScriptHelpersOfCallbacksAndFieldsPickedByIndexedAccess) {
  const File form{"./src/form.ts",
                  "export class FormApi<T> {\n  getFieldValue = (field: string): T => this.values[field]\n"
                  "  setFieldMeta(field: string) {}\n  values: any\n}\n"};
  run_cases({
      {"helpers of one name in several anonymous callbacks and named function expressions",
       {{"./src/queue.ts",
         "export function ack(x: number) { return x }\n"
         "export const a = run(function* () {\n  const ack = (e: number) => e + 1\n"
         "  const complete = (e: number) => ack(e)\n  return complete\n})\n"
         "export const b = run(function* () {\n  const ack = (e: number) => e + 2\n"
         "  const complete = (e: number) => ack(e)\n  return complete\n})\n"
         "export const c = run((pull: any) => suspend(function loop(): number {\n  return loop()\n}))\n"
         "export const d = run((pull: any) => suspend(function loop(): number {\n"
         "  return flatMap(pull, () => loop())\n}))\n"
         "export function outside() { return ack(3) }\n"
         "function run(f: any) { return f }\nfunction suspend(f: any) { return f }\n"
         "function flatMap(a: any, f: any) { return f }\n"}},
       {"complete -> ack@./src/queue.ts:3", "complete -> ack@./src/queue.ts:8", "loop -> loop@./src/queue.ts:12",
        "loop -> loop@./src/queue.ts:15", "outside -> ack@./src/queue.ts:1"},
       {"complete -> ack@./src/queue.ts:1"}},
      {"fields typed by what an interface of the file, or a base of another file, declares",
       {form,
        {"./src/types.ts", "import type { FormApi } from './form'\n"
                           "export interface FieldLikeOptions<T> {\n  name: string\n}\n"
                           "export interface FieldLikeApiOptions<T> extends FieldLikeOptions<T> {\n"
                           "  form: FormApi<T>\n}\n"},
        {"./src/field.ts", "import { FieldLikeApiOptions } from './types'\n"
                           "export interface FieldApiOptions<in out T> extends FieldLikeApiOptions<T> {}\n"
                           "export class FieldApi<in out T> {\n  form: FieldApiOptions<T>['form']\n"
                           "  constructor(opts: FieldApiOptions<T>) {\n    this.form = opts.form\n  }\n"
                           "  getValue = () => this.form.getFieldValue('a')\n"
                           "  setMeta() { this.form.setFieldMeta('a') }\n  getFieldValue = () => 1\n}\n"},
        {"./src/group.ts", "import { FormApi } from './form'\n"
                           "export interface GroupOptions<T> {\n  form: FormApi<T>\n}\n"
                           "export class Group<T> {\n  form: GroupOptions<T>['form']\n"
                           "  setFieldMeta() {}\n  other() { this.form.setFieldMeta('y') }\n}\n"}},
       {"getValue -> getFieldValue@./src/form.ts:2", "setMeta -> setFieldMeta@./src/form.ts:3",
        "other -> setFieldMeta@./src/form.ts:3"},
       {"getValue -> getFieldValue@./src/field.ts:10", "other -> setFieldMeta@./src/group.ts:7"}},
      {"a route through a field of a type another package declares ends there",
       {{"./src/decoration.ts", "export class Decoration {\n  static node(d: number) { return d }\n"
                                "  add(x: string) {}\n  eq(o: Decoration) { return o == this }\n}\n"},
        {"./src/index.ts", "import {EditorState} from 'prosemirror-state'\nimport {Decoration} from './decoration'\n"
                           "export {Decoration} from './decoration'\n"
                           "export class EditorView {\n  state: EditorState\n  dom: HTMLElement\n"
                           "  local: Decoration\n}\n"},
        {"./src/keys.ts", "import {EditorView} from './index'\n"
                          "export function direction(view: EditorView, pos: number) {\n"
                          "  let $pos = view.state.doc.resolve(pos)\n  view.dom.classList.add('x')\n"
                          "  view.state.selection.eq(view.state.selection)\n  view.local.add('y')\n"
                          "  return $pos.node(1)\n}\n"}},
       {"direction -> add@./src/decoration.ts:3"},
       {"direction -> node@./src/decoration.ts:2", "direction -> eq@./src/decoration.ts:4"}},
  });
}

// An object of another package's type (declared so, made by that package's
// function, a field given what such a function returns) runs that type's
// methods: none of the project's that the file's imports show by the name.
// One the project's own function makes is of the class it declares.
TEST(CallEvidence, TypeScriptObjectsOfAnotherPackage) {
  const File styles{"./src/styles.ts",
                    "export class StylesMap {\n  get(key: string) { return key }\n  set(key: string) {}\n}\n"
                    "export class Box {\n  area() { return 1 }\n}\n"
                    "export class Other {\n  area() { return 2 }\n}\n"
                    "export function makeBox(): Box { return new Box() }\n"};
  run_cases({
      {"a parameter and a field declared with a type a package exports",
       {styles,
        {"./src/editor.ts", "import { TLStore } from '@tldraw/tlschema'\nimport { StylesMap } from './styles'\n"
                            "export class Editor {\n  readonly store: TLStore\n  styles: StylesMap\n"
                            "  read(id: string) {\n    this.styles.get(id)\n    return this.store.get(id)\n  }\n}\n"
                            "export function read(s: TLStore) { return s.get('a') }\n"}},
       {"read -> get@./src/styles.ts:2"},
       {"read -> set@./src/styles.ts:3"}},
      {"locals and fields made by a package's function, and by the project's own",
       {styles,
        {"./src/editor.ts", "import { atom, computed } from '@tldraw/state'\n"
                            "import { StylesMap, Other, makeBox } from './styles'\n"
                            "export class Editor {\n  locked = atom('locked', false)\n  box = makeBox()\n"
                            "  run() {\n    this.locked.set(false)\n    const latest = computed('x', () => 1)\n"
                            "    latest.get()\n    return this.box.area()\n  }\n}\n"},
        {"./src/user.ts", "import { Editor } from './editor'\nimport { StylesMap, Other } from './styles'\n"
                          "export function use(e: Editor) {\n  e.locked.set(true)\n  return e.box.area()\n}\n"}},
       {"run -> area@./src/styles.ts:6", "use -> area@./src/styles.ts:6"},
       {"run -> get@./src/styles.ts:2", "run -> set@./src/styles.ts:3", "use -> set@./src/styles.ts:3",
        "run -> area@./src/styles.ts:9", "use -> area@./src/styles.ts:9"}},
      {"objects of the browser's types, no import naming them, and an alias of the project for one",
       {{"./src/set.ts", "export class Marks {\n  contains(x: number) { return x > 0 }\n  add(x: string) {}\n"
                         "  focus() {}\n}\n"},
        {"./src/view.ts", "import { Marks } from './set'\n"
                          "export type DOMNode = InstanceType<typeof window.Node>\n"
                          "export class View {\n  dom: HTMLElement\n  node: DOMNode\n  marks: Marks\n"
                          "  constructor(dom: HTMLElement) {\n    this.dom = dom\n    this.node = dom\n"
                          "    this.marks = new Marks()\n  }\n"
                          "  run(input: HTMLInputElement) {\n    this.dom.classList.add('x')\n    this.dom.focus()\n"
                          "    input.focus()\n    this.node.contains(this.dom)\n  }\n"
                          "  own() {\n    this.marks.contains(1)\n  }\n}\n"},
        {"./src/other.ts", "import { View } from './view'\nimport { Marks } from './set'\n"
                           "export function f(v: View) {\n  v.dom.classList.add('y')\n  v.dom.focus()\n}\n"}},
       {"own -> contains@./src/set.ts:2"},
       {"run -> contains@./src/set.ts:2", "run -> add@./src/set.ts:3", "run -> focus@./src/set.ts:4",
        "f -> add@./src/set.ts:3", "f -> focus@./src/set.ts:4"}},
      {"an object of the runtime's class named through globalThis, in a file with a module of its name and a "
       "class with its methods",
       {{"./src/response.ts", "export const make = () => 1\n"},
        {"./src/client.ts", "import * as Response from './response'\n"
                            "export class ClientResponse {\n  arrayBuffer() { return new ArrayBuffer(1) }\n}\n"
                            "export const toBuffer = (body: string) => {\n"
                            "  const response = new globalThis.Response(body)\n  return run(() => response.arrayBuffer())\n}\n"
                            "const run = (f: () => unknown) => f()\n"}},
       {},
       {"toBuffer -> arrayBuffer@./src/client.ts:3"}},
      {"objects of a class named through a package's namespace, in a field and a local, JavaScript and TypeScript",
       {{"./src/struct.js", "export class AbstractStruct {\n  write (encoder, offset) { return offset }\n}\n"},
        {"./src/internals.js", "export * from './struct.js'\n"},
        {"./src/enc.js", "import * as encoding from 'lib0/encoding'\nimport { AbstractStruct } from './internals.js'\n"
                         "export class UpdateEncoder {\n  constructor () {\n"
                         "    this.clientEncoder = new encoding.UintOptRleEncoder()\n  }\n"
                         "  writeClient (client) {\n    this.clientEncoder.write(client)\n  }\n}\n"},
        {"./src/enc2.ts", "import * as encoding from 'lib0/encoding'\nimport { AbstractStruct } from './internals.js'\n"
                          "export const f = () => {\n  const e = new encoding.Encoder()\n  e.write(1)\n}\n"},
        // (A package that is the project itself, as its tests import it.)
        {"./src/types.ts", "export class ZodType {\n  parse(x: unknown) { return x }\n}\n"},
        {"./src/tests/check.ts", "import * as z from 'zod/v3'\n"
                                 "export function check(a: z.ZodType) {\n  return a.parse(1)\n}\n"}},
       {"check -> parse@./src/types.ts:2"},
       {"writeClient -> write@./src/struct.js:2", "f -> write@./src/struct.js:2"}},
  });
}

// A class may hold a static and an instance method of one name: a call
// through the class's name reaches the static one, a call through an
// object the instance one, in the class's own file and from others.
TEST(CallEvidence, TypeScriptStaticAndInstanceMethodsOfOneName) {
  run_cases({
      {"a matrix's static and instance applyToPoint",
       {{"./src/mat.ts", "export class Mat {\n  a = 1\n  applyToPoint(p: number) {\n"
                         "    return Mat.applyToPoint(this, p)\n  }\n"
                         "  static applyToPoint(m: Mat, p: number) {\n    return m.a * p\n  }\n"
                         "  static identity() {\n    return new Mat().applyToPoint(0)\n  }\n}\n"},
        {"./src/use.ts", "import { Mat } from './mat'\n"
                         "export function through_object(m: Mat) { return m.applyToPoint(1) }\n"
                         "export function through_class(m: Mat) { return Mat.applyToPoint(m, 1) }\n"}},
       {"applyToPoint -> applyToPoint@./src/mat.ts:6", "identity -> applyToPoint@./src/mat.ts:3",
        "through_object -> applyToPoint@./src/mat.ts:3", "through_class -> applyToPoint@./src/mat.ts:6"},
       {"applyToPoint -> applyToPoint@./src/mat.ts:3", "identity -> applyToPoint@./src/mat.ts:6",
        "through_object -> applyToPoint@./src/mat.ts:6", "through_class -> applyToPoint@./src/mat.ts:3"}},
      {"a point class its module exports by default, through the class and an object of it",
       {{"./src/core/Point.ts", "export default class Point {\n  x = 0\n  set(x: number) {\n    this.x = x\n"
                                "    return this\n  }\n  static set(p: Point, x: number) {\n    p.x = x\n  }\n}\n"},
        {"./src/core/Rect.ts", "import Point from './Point'\nexport default class Rect {\n"
                               "  set(x: number) {\n    return x\n  }\n}\n"
                               "export function reset(p: Point) {\n  Point.set(p, 0)\n}\n"
                               "export function move(p: Point) {\n  return p.set(1)\n}\n"}},
       {"reset -> set@./src/core/Point.ts:7", "move -> set@./src/core/Point.ts:3"},
       {"reset -> set@./src/core/Point.ts:3", "move -> set@./src/core/Point.ts:7", "reset -> set@./src/core/Rect.ts:3",
        "move -> set@./src/core/Rect.ts:3"}},
  });
}

// A helper declared inside one function is no name a call in another can
// see: where the module binds the name itself (Effect's `export const
// failCause = exitFailCause`), a bare call there reaches no helper.
TEST(CallEvidence, TypeScriptHelpersOutOfSight) {
  run_cases({
      {"a module's variable beside another function's helper of its name",
       {{"./src/effect.ts", "function exitFailCause(c: number) { return c }\n"
                            "export const failCause: (c: number) => number = exitFailCause\n"
                            "export function run(c: number) {\n  let done = false\n"
                            "  const failCause = (cause: number) => { done = true; return cause }\n"
                            "  return failCause(c)\n}\n"
                            "export function other(c: number) {\n  return failCause(c)\n}\n"}},
       {"run -> failCause@./src/effect.ts:5"},
       {"other -> failCause@./src/effect.ts:5"}},
      {"a helper in callbacks of a module-level call hides the module's function of its name",
       {{"./src/effect.ts", "export const gen = (f: () => unknown) => f()\n"},
        {"./src/dialog.ts", "import * as Effect from './effect'\n"
                            "const topmost = (model: { n: number }): boolean => model.n === 0\n"
                            "export const view = (model: { n: number }) => topmost(model)\n"
                            "const TrackDialog = Effect.gen((node: string) =>\n  Effect.gen(function* () {\n"
                            "    const current = { topmost: true }\n"
                            "    const topmost = (claim: string) => current.topmost && claim === node\n"
                            "    const onKey = (event: string) => {\n      if (!topmost(event)) return\n    }\n"
                            "    return onKey\n  })\n)\n"}},
       {"onKey -> topmost@./src/dialog.ts:7", "view -> topmost@./src/dialog.ts:2"},
       {"onKey -> topmost@./src/dialog.ts:2"}},
      {"a helper in a callback of a class's field, called from the functions of an object it makes",
       {{"./src/layer.ts", "export const effect = (a: unknown, b: unknown) => b\n"
                           "export const map = (a: unknown, f: (q: number) => unknown) => f(1)\n"},
        {"./src/chat.ts", "export const post = (thread: string) => thread\n"},
        {"./src/toaster.ts", "import * as Layer from './layer'\nexport class Toaster {\n"
                             "  static of(x: unknown) { return x }\n  static readonly layer = Layer.effect(\n    this,\n"
                             "    Layer.map(16, (queue: number) => {\n"
                             "      const post = (request: string) => request + queue\n"
                             "      return Toaster.of({\n        add: (toast: string) => post(toast),\n"
                             "        close: (id: string) => post(id)\n      })\n    })\n  )\n}\n"}},
       {"add -> post@./src/toaster.ts:7", "close -> post@./src/toaster.ts:7"},
       {"add -> post@./src/chat.ts:1"}},
  });
}

// An import handed on by a barrel's `export *` binds a module's top-level
// function, never a class's method of the name in one of the barrel's
// modules (Yjs's `transact` beside `Doc.transact`), in JavaScript as in
// TypeScript; a function added to an exported object still is one.
TEST(CallEvidence, JavaScriptBarrelsHandOnFunctionsNotMethods) {
  run_cases({
      {"a barrel's function beside a class's method of its name",
       {{"./src/internals.js", "export * from './Doc.js'\nexport * from './Transaction.js'\n"},
        {"./src/Doc.js", "import { transact } from './internals.js'\nexport class Doc {\n"
                         "  transact (f) {\n    return transact(this, f)\n  }\n}\n"},
        {"./src/Transaction.js", "export const transact = (doc, f) => {\n  return f(doc)\n}\n"},
        {"./src/YArray.js", "import { transact } from './internals.js'\nexport class YArray {\n"
                            "  insert (x) {\n    transact(this.doc, tr => x)\n  }\n}\n"}},
       {"insert -> transact@./src/Transaction.js:1", "transact -> transact@./src/Transaction.js:1"},
       {"insert -> transact@./src/Doc.js:3"}},
      {"a function added to an exported object, imported by its name",
       {{"./src/request.js", "var req = {}\nmodule.exports = req\nreq.header = function header (name) {\n"
                             "  return name\n}\n"},
        {"./src/use.js", "const { header } = require('./request')\nfunction run () {\n  return header('a')\n}\n"}},
       {"run -> header@./src/request.js:3"},
       {}},
  });
}

// A JavaScript file's comments say what its names hold, as a TypeScript
// file's annotations do (`@param {Item} item`, `/** @type {AbstractContent}
// */ this.content = content`), and so does a constructor's `new Map()`: a
// call through them runs that class's method, or the library's, never the
// method of the name of whatever class a barrel hands on.
TEST(CallEvidence, JavaScriptObjectsTypedByTheirComments) {
  run_cases({
      {"parameters, fields and variables typed by comments, through a barrel",
       {{"./src/internals.js", "export * from './Item.js'\nexport * from './ContentAny.js'\n"
                               "export * from './Transaction.js'\n"},
        {"./src/Item.js", "export class AbstractContent {\n  getContent () { return [] }\n}\n"
                          "export class Item {\n  constructor (content) {\n"
                          "    /**\n     * @type {AbstractContent}\n     */\n    this.content = content\n  }\n}\n"},
        {"./src/ContentAny.js", "export class ContentAny {\n  getContent () { return this.arr }\n"
                                "  get (k) { return k }\n}\n"},
        {"./src/Transaction.js", "export class Transaction {\n  constructor (doc) {\n"
                                 "    /** @type {Map<Number,Number>} */\n    this.beforeState = getStateVector(doc)\n"
                                 "    this.afterState = new Map()\n  }\n}\n"},
        {"./src/use.js", "import { Item, ContentAny, Transaction } from './internals.js'\n"
                         "/**\n * @param {Item} item\n * @param {Transaction} [transaction]\n */\n"
                         "export const contentOf = (item, transaction = null) => {\n"
                         "  transaction.beforeState.get(1)\n  return item.content.getContent()\n}\n"
                         "/**\n * @param {import('./Item.js').Item | null} n\n */\n"
                         "export function other (n) {\n  return n.content.getContent()\n}\n"
                         "export function states (t) {\n  /** @type {Transaction} */\n  const tr = t\n"
                         "  return tr.afterState.get(2)\n}\n"}},
       {"contentOf -> getContent@./src/Item.js:2", "other -> getContent@./src/Item.js:2"},
       {"contentOf -> getContent@./src/ContentAny.js:2", "other -> getContent@./src/ContentAny.js:2",
        "contentOf -> get@./src/ContentAny.js:3", "states -> get@./src/ContentAny.js:3"}},
      {"a function's local given a field of a parameter the comment types",
       {{"./src/internals.js", "export * from './Item.js'\nexport * from './ContentAny.js'\n"
                               "export * from './AbstractType.js'\n"},
        {"./src/Item.js", "export class AbstractContent {\n  getContent () { return [] }\n}\n"
                          "export class Item {\n  constructor (content) {\n"
                          "    /** @type {AbstractContent} */\n    this.content = content\n"
                          "    /** @type {Item|null} */\n    this.right = null\n  }\n}\n"},
        {"./src/ContentAny.js", "export class ContentAny {\n  getContent () { return this.arr }\n}\n"},
        {"./src/AbstractType.js", "export class AbstractType {\n  constructor () {\n"
                                  "    /** @type {import('./Item.js').Item|null} */\n    this._start = null\n"
                                  "    /** @type {Map<string,import('./Item.js').Item>} */\n    this._map = new Map()\n"
                                  "  }\n}\n"
                                  "/**\n * @param {AbstractType} parent\n * @param {string} key\n */\n"
                                  "export const mapGet = (parent, key) => {\n  const val = parent._map.get(key)\n"
                                  "  return val.content.getContent()\n}\n"},
        {"./src/list.js", "import { AbstractType, ContentAny } from './internals.js'\n"
                          "/**\n * @param {AbstractType} type\n */\nexport const toArray = (type) => {\n"
                          "  const cs = []\n  let n = type._start\n  while (n !== null) {\n"
                          "    cs.push(n.content.getContent())\n    n = n.right\n  }\n  return cs\n}\n"
                          "/**\n * @param {AbstractType} parent\n */\n"
                          "export const firstOf = (parent) => {\n  const val = parent._map.get('a')\n"
                          "  return val.content.getContent()\n}\n"}},
       {"toArray -> getContent@./src/Item.js:2", "mapGet -> getContent@./src/Item.js:2",
        "firstOf -> getContent@./src/Item.js:2"},
       {"toArray -> getContent@./src/ContentAny.js:2", "mapGet -> getContent@./src/ContentAny.js:2",
        "firstOf -> getContent@./src/ContentAny.js:2"}},
      {"an arrow function's one parameter, and an array's callback's element",
       {{"./src/internals.js", "export * from './structs/Item.js'\nexport * from './ContentAny.js'\n"},
        {"./src/structs/Item.js", "export class Item {\n  getContent () { return [] }\n}\n"},
        {"./src/ContentAny.js", "export class ContentAny {\n  getContent () { return this.arr }\n}\n"},
        {"./src/list.js", "import { Item, ContentAny } from './internals.js'\n"
                          "/**\n * @param {Item} struct\n */\nexport const first = struct => struct.getContent()\n"
                          "export class List {\n  constructor () {\n    /** @type {Array<Item>} */\n"
                          "    this.items = []\n  }\n  all () {\n"
                          "    return this.items.map((it, i) => it.getContent())\n  }\n}\n"}},
       {"first -> getContent@./src/structs/Item.js:2", "all -> getContent@./src/structs/Item.js:2"},
       {"first -> getContent@./src/ContentAny.js:2", "all -> getContent@./src/ContentAny.js:2"}},
      {"a value cast by a comment, and a call's chain starting at one",
       {{"./src/internals.js", "export * from './AbstractType.js'\nexport * from './YMap.js'\n"},
        {"./src/AbstractType.js", "export class AbstractType {\n  constructor () {\n"
                                  "    /** @type {Map<string,number>} */\n    this._map = new Map()\n  }\n"
                                  "  integrate () {}\n}\n"},
        {"./src/YMap.js", "export class YMap {\n  set (k, v) { return v }\n  integrate () {}\n}\n"},
        {"./src/Item.js", "import { AbstractType, YMap } from './internals.js'\n"
                          "export const put = (item) => {\n"
                          "  /** @type {AbstractType} */ (item.parent)._map.set(item.key, item)\n}\n"
                          "export const put2 = (item) => {\n  const t = /** @type {AbstractType} */ (item.parent)\n"
                          "  t._map.set(1, 2)\n  t.integrate()\n}\n"}},
       {"put2 -> integrate@./src/AbstractType.js:6"},
       {"put -> set@./src/YMap.js:2", "put2 -> set@./src/YMap.js:2", "put2 -> integrate@./src/YMap.js:3"}},
  });
}

// A JavaScript class field's comment says what it holds, as an
// annotation would (`/** @type {Scope | null} */ parent;`); and a call on
// an object nothing types runs no function a module declares by name
// (`values.get(k)` on a Map, beside an imported `function get(signal)` or a
// helper declared inside another file's function), while one assigned to
// a property (`proto.handle = function handle`) still may be it.
TEST(CallEvidence, JavaScriptFieldCommentsAndDeclaredFunctions) {
  run_cases({
      {"class fields typed by their comments",
       {{"./src/scope.js", "export class Scope {\n  /** @type {Scope | null} */\n  parent;\n"
                           "  /** @type {Binder} */\n  #binder = make();\n"
                           "  constructor (parent) {\n    this.parent = parent\n  }\n"
                           "  declare (n) {\n    if (this.parent) return this.parent.declare(n)\n"
                           "    return this.#binder.bind(n)\n  }\n}\n"},
        {"./src/binder.js", "export class Binder {\n  bind (n) { return n }\n}\n"},
        {"./src/other.js", "export class Other {\n  declare (n) { return n }\n  bind (n) { return n }\n}\n"}},
       {"declare -> declare@./src/scope.js:9", "declare -> bind@./src/binder.js:2"},
       {"declare -> declare@./src/other.js:2", "declare -> bind@./src/other.js:3"}},
      {"declared functions are no methods of untyped objects",
       {{"./src/runtime.js", "export function get (signal) {\n  return signal.v\n}\n"},
        {"./src/analyze.js", "export function analyze (x) {\n  const trace = (node) => {\n"
                             "    function update (n) { return n }\n    return update(node)\n  }\n"
                             "  return trace(x)\n}\n"},
        {"./src/router.js", "var proto = {}\nproto.handle = function handle (req) { return req }\n"
                            "module.exports = proto\n"},
        {"./src/app.js", "const app = require('./router')\nfunction serve (router) {\n  router.handle(3)\n}\n"
                         "module.exports = serve\n"},
        {"./src/batch.js", "import { get } from './runtime.js'\n"
                           "export function flush (values, str) {\n  str.update(1, 2)\n"
                           "  return values.get(1)\n}\n"
                           "export function read (s) {\n  return get(s)\n}\n"}},
       {"read -> get@./src/runtime.js:1", "serve -> handle@./src/router.js:2",
        "trace -> update@./src/analyze.js:3"},
       {"flush -> get@./src/runtime.js:1", "flush -> update@./src/analyze.js:3"}},
  });
}

// An object its comment declares as one of several classes runs the
// method of whichever it is: an edge to each member's (one where they
// share it), never a third class's that a match by name would pick.
TEST(CallEvidence, JavaScriptObjectsOfAUnionOfClasses) {
  run_cases({
      {"a parameter and a local documented as unions",
       {{"./src/UpdateEncoder.js", "export class UpdateEncoderV1 {\n  toUint8Array () { return 1 }\n}\n"
                                   "export class UpdateEncoderV2 {\n  toUint8Array () { return 2 }\n}\n"},
        {"./src/other.js", "export class DSEncoderV2 {\n  toUint8Array () { return 3 }\n}\n"
                           "export class Base {\n  write () { return 0 }\n}\n"
                           "export class GC extends Base {}\nexport class Item extends Base {}\n"
                           "export class Skip {\n  write () { return 4 }\n}\n"},
        {"./src/encoding.js", "import { UpdateEncoderV1, UpdateEncoderV2 } from './UpdateEncoder.js'\n"
                              "import { GC, Item } from './other.js'\n"
                              "/**\n * @param {UpdateEncoderV1 | UpdateEncoderV2} encoder\n */\n"
                              "export const finish = (encoder) => {\n  return encoder.toUint8Array()\n}\n"
                              "export function writeAll (structs) {\n  /** @type {GC|Item|null} */\n"
                              "  const struct = structs[0]\n  return struct?.write()\n}\n"}},
       {"finish -> toUint8Array@./src/UpdateEncoder.js:2", "finish -> toUint8Array@./src/UpdateEncoder.js:5",
        "writeAll -> write@./src/other.js:5"},
       {"finish -> toUint8Array@./src/other.js:2", "writeAll -> write@./src/other.js:10"}},
  });
}

// A callback handed to a collection's own method of a field its base
// class declares in another file (`this._map.forEach((item) => ...)` of a
// `Map<string, Item>`): its parameter is the collection's value, as the
// declaring file's comments say, however the modules are handed on.
TEST(CallEvidence, JavaScriptCallbacksOfABaseClassesFields) {
  run_cases({
      {"a Map's forEach and an array's map on fields of a base class, through a barrel",
       {{"./src/internals.js", "export * from './structs/Item.js'\nexport * from './structs/ContentAny.js'\n"
                               "export * from './types/AbstractType.js'\nexport * from './types/YMap.js'\n"},
        {"./src/structs/Item.js", "export class AbstractContent {\n  getContent () { return [] }\n}\n"
                                  "export class Item {\n  constructor (content) {\n"
                                  "    /** @type {AbstractContent} */\n    this.content = content\n  }\n}\n"},
        {"./src/structs/ContentAny.js", "export class ContentAny {\n  getContent () { return this.arr }\n}\n"},
        {"./src/types/AbstractType.js", "import { Item } from '../internals.js'\nexport class AbstractType {\n"
                                        "  constructor () {\n    /** @type {Map<string,Item>} */\n"
                                        "    this._map = new Map()\n    /** @type {Array<Item>} */\n"
                                        "    this._list = []\n  }\n}\n"},
        {"./src/types/YMap.js", "import { AbstractType } from '../internals.js'\n"
                                "export class YMap extends AbstractType {\n  forEach (f) {\n"
                                "    this._map.forEach((item, key) => {\n      f(item.content.getContent(), key)\n"
                                "    })\n  }\n  toArray () {\n"
                                "    return this._list.map((it) => it.content.getContent())\n  }\n}\n"}},
       {"forEach -> getContent@./src/structs/Item.js:2", "toArray -> getContent@./src/structs/Item.js:2"},
       {"forEach -> getContent@./src/structs/ContentAny.js:2", "toArray -> getContent@./src/structs/ContentAny.js:2"}},
  });
}

// A variable given a new object later (`left = new Item(...)`) holds that
// class from there on, whatever it was declared with before: the
// subclass's override runs, not the base's method.
TEST(CallEvidence, ScriptVariablesGivenAnotherClassLater) {
  const std::string structs = "export class AbstractStruct {\n  integrate () { throw new Error() }\n}\n"
                              "export class Item extends AbstractStruct {\n  integrate () { return 1 }\n}\n";
  run_cases({
      {"JavaScript: a parameter's local, then in an arrow function inside",
       {{"./src/structs.js", structs},
        {"./src/use.js", "import { AbstractStruct, Item } from './structs.js'\n"
                         "/**\n * @param {AbstractStruct} ref\n */\nexport const insert = (ref) => {\n"
                         "  let left = ref\n  left.integrate()\n  const pack = () => {\n    left = new Item()\n"
                         "    left.integrate()\n  }\n  pack()\n}\n"}},
       {"insert -> integrate@./src/structs.js:2", "pack -> integrate@./src/structs.js:5"},
       {"pack -> integrate@./src/structs.js:2", "insert -> integrate@./src/structs.js:5"}},
      {"TypeScript: a variable declared with the base",
       {{"./src/structs.ts", structs},
        {"./src/use.ts", "import { AbstractStruct, Item } from './structs'\n"
                         "export function insert(ref: AbstractStruct) {\n  let left: AbstractStruct = ref\n"
                         "  left = new Item()\n  left.integrate()\n}\n"}},
       {"insert -> integrate@./src/structs.ts:5"},
       {"insert -> integrate@./src/structs.ts:2"}},
      {"a name bound in two blocks, and a call before the name is given another object",
       {{"./src/structs.js", structs + "export class Other {\n  integrate () { return 2 }\n}\n"},
        {"./src/use.js", "import { AbstractStruct, Item, Other } from './structs.js'\n"
                         "export const cleanup = (doc) => {\n  if (doc.a) {\n    const s = new Item()\n"
                         "    s.integrate()\n  }\n  if (doc.b) {\n    const s = new Other()\n    s.integrate()\n  }\n}\n"
                         "/**\n * @param {AbstractStruct} ref\n */\nexport function before (ref) {\n  let left = ref\n"
                         "  left.integrate()\n  left = new Item()\n  return left\n}\n"}},
       {"cleanup -> integrate@./src/structs.js:5", "cleanup -> integrate@./src/structs.js:8",
        "before -> integrate@./src/structs.js:2"},
       {"before -> integrate@./src/structs.js:5"}},
      {"a local given what a function returns that writes no type but returns a new object",
       {{"./src/sqlite.ts", "export class SQLiteSyncStorage {\n  getClock() { return 1 }\n}\n"},
        {"./src/memory.ts", "export class InMemorySyncStorage {\n  getClock() { return 2 }\n}\n"},
        {"./src/storage.test.ts", "import { SQLiteSyncStorage } from './sqlite'\nfunction getStorage(n: number) {\n"
                                  "  const make = () => 3\n  if (n) return new SQLiteSyncStorage()\n"
                                  "  return new SQLiteSyncStorage()\n}\n"
                                  "export function clockOf() {\n  const storage = getStorage(1)\n"
                                  "  return storage.getClock()\n}\n"}},
       {"clockOf -> getClock@./src/sqlite.ts:2"},
       {"clockOf -> getClock@./src/memory.ts:2"}},
  });
}

// A class field's value runs as the object is made: `this` in an arrow
// function handed to a call there (`prune = throttle(() => ...)`) is the
// new object, whose fields say what their calls run (a Map's, another
// package's `Atom`), never the class's own methods of those names.
TEST(CallEvidence, TypeScriptThisInAFieldsValue) {
  run_cases({
      {"calls through fields in a throttled arrow function of a field",
       {{"./src/room.ts", "import { atom, Atom, throttle } from '@tldraw/state'\nclass Session {\n  close() {}\n}\n"
                          "export class Room {\n  readonly sessions = new Map<string, Session>()\n"
                          "  readonly clock: Atom<number>\n  constructor() {\n    this.clock = atom('c', 1)\n  }\n"
                          "  prune = throttle(() => {\n    for (const s of this.sessions.values()) s.close()\n"
                          "    return this.clock.get()\n  }, 10)\n  values() { return [] }\n"
                          "  get(id: string) { return id }\n}\n"}},
       {"Room -> close@./src/room.ts:3"},
       {"Room -> values@./src/room.ts:15", "Room -> get@./src/room.ts:16"}},
  });
}

// A method of one part of a class assembled from several (`applyMixins`)
// declares what `this` is (`LA(this: MixedInParser)`, an intersection of
// the parts): a method its own class lacks is one of the other parts',
// from the method itself and from an arrow function inside it.
TEST(CallEvidence, TypeScriptThisDeclaredByAParameter) {
  run_cases({
      {"calls on `this` typed by the method's `this` parameter",
       {{"./src/traits.ts", "import { LexerAdapter } from './lexer'\nimport { Engine } from './engine'\n"
                            "export type Mixed = LexerAdapter & Engine\n"},
        {"./src/lexer.ts", "import { Mixed } from './traits'\nexport class LexerAdapter {\n"
                           "  LA_FAST(this: Mixed, n: number): number {\n    return n\n  }\n}\n"},
        {"./src/engine.ts", "import { Mixed } from './traits'\nexport class Engine {\n"
                            "  consume(this: Mixed, k: number): number {\n    return this.LA_FAST(k) + this.other(k)\n  }\n"
                            "  other(this: Mixed, k: number): number {\n    const sep = () => this.LA_FAST(1)\n"
                            "    return k + sep()\n  }\n}\n"}},
       {"consume -> LA_FAST@./src/lexer.ts:3", "consume -> other@./src/engine.ts:6", "sep -> LA_FAST@./src/lexer.ts:3"},
       {}},
  });
}

// An interface is no value: a variable of its name beside it (`const
// Author = createRecordType<Author>(...)`) is what a call through the name
// runs on, the class the maker returns; a class of the name still is its
// own.
TEST(CallEvidence, TypeScriptVariablesNamedLikeAnInterface) {
  run_cases({
      {"a record type made by a function, named as the records' interface",
       {{"./src/RecordType.ts", "export class RecordType<R> {\n  create(props: Partial<R>): R {\n"
                                "    return props as R\n  }\n}\n"
                                "export function createRecordType<R>(name: string): RecordType<R> {\n"
                                "  return new RecordType<R>()\n}\n"},
        {"./src/Other.ts", "export class Other {\n  create(x: number) { return x }\n}\n"},
        {"./src/store.test.ts", "import { createRecordType } from './RecordType'\nimport { Other } from './Other'\n"
                                "interface Author {\n  name: string\n}\n"
                                "const Author = createRecordType<Author>('author')\n"
                                "export function make() {\n  return Author.create({ name: 'x' })\n}\n"
                                "class Book {\n  static create() { return new Book() }\n}\n"
                                "export function book() {\n  return Book.create()\n}\n"}},
       {"make -> create@./src/RecordType.ts:2", "book -> create@./src/store.test.ts:11"},
       {"make -> create@./src/Other.ts:2"}},
      {"a tagged enum another module's member makes, beside the functions of a match of its cases",
       {{"./src/prompt.ts", "import * as Data from './Data'\ntype Action = { _tag: 'NextFrame' } | { _tag: 'Beep' }\n"
                            "const Action = Data.taggedEnum<Action>()\n"
                            "export const render = (a: Action) => Data.match(a, {\n  NextFrame: () => 1,\n  Beep: () => 2\n})\n"
                            "export function loop() {\n  return Action.NextFrame({})\n}\n"}},
       {},
       {"loop -> NextFrame@./src/prompt.ts:5"}},
  });
}

// A parameter declared with the file's second name of one class (`type
// Writer = ProtobufWriter.ProtobufWriter`) is of that class, and a method
// declared to return `this` gives the object it was called on, so writes
// chain through the writer's methods, not the reader's of the same names.
TEST(CallEvidence, TypeScriptAliasesOfOneClassAndFluentResults) {
  run_cases({
      {"a writer's chained writes through an alias and through the class's own name",
       {{"./src/writer.ts", "export class ProtobufWriter {\n  tag(n: number): this {\n    return this\n  }\n"
                            "  string(s: string): this {\n    return this\n  }\n}\n"},
        {"./src/reader.ts", "export class ProtobufReader {\n  tag(): number {\n    return 1\n  }\n"
                            "  string(): string {\n    return ''\n  }\n}\n"},
        {"./src/otlp.ts", "import * as ProtobufWriter from './writer'\nimport * as ProtobufReader from './reader'\n"
                          "type Writer = ProtobufWriter.ProtobufWriter\n"
                          "export const aliased = (w: Writer) => {\n  w.tag(2).string('x')\n}\n"
                          "export const named = (w: ProtobufWriter.ProtobufWriter) => {\n  w.tag(2).string('x')\n}\n"}},
       {"aliased -> tag@./src/writer.ts:2", "aliased -> string@./src/writer.ts:5", "named -> tag@./src/writer.ts:2",
        "named -> string@./src/writer.ts:5"},
       {"aliased -> tag@./src/reader.ts:2", "aliased -> string@./src/reader.ts:5", "named -> string@./src/reader.ts:5"}},
  });
}

// What a generic function returns when no type argument is written is its
// type parameter's bound (`getGeometry<T extends Geometry2d>(): T`), whose
// method the call reaches, not a subclass's override; a constructor's
// `readonly` parameter declares a field as `private` does, and a field of a
// base in another file is read there.
TEST(CallEvidence, TypeScriptBoundedResultsAndFieldsConstructorsDeclare) {
  const File geometry{"./src/geo.ts",
                      "export abstract class Geometry2d {\n  hitTestPoint(p: number) {\n    return p > 0\n  }\n}\n"
                      "export class Transformed extends Geometry2d {\n"
                      "  constructor(public geometry: Geometry2d) {\n    super()\n  }\n"
                      "  override hitTestPoint(p: number) {\n    return this.geometry.hitTestPoint(p)\n  }\n}\n"};
  run_cases({
      {"a result typed by a bounded type parameter, in the file and from another",
       {geometry,
        {"./src/editor.ts", "import { Geometry2d } from './geo'\nexport class Editor {\n"
                            "  getGeometry<T extends Geometry2d>(id: string): T {\n    return null!\n  }\n"
                            "  run() {\n    return this.getGeometry('a').hitTestPoint(2)\n  }\n}\n"},
        {"./src/user.ts", "import { Editor } from './editor'\n"
                          "export function f(e: Editor) { return e.getGeometry('b').hitTestPoint(3) }\n"}},
       {"run -> hitTestPoint@./src/geo.ts:2", "f -> hitTestPoint@./src/geo.ts:2"},
       {"run -> hitTestPoint@./src/geo.ts:10", "f -> hitTestPoint@./src/geo.ts:10"}},
      {"a field a base of another file declares by a constructor's parameter, read in a method and in a "
       "field's value; a field the class declares as a union stays its own",
       {{"./src/editor.ts", "export class Editor {\n  getInstanceState() { return 1 }\n}\n"},
        {"./src/other.ts", "export class Other {\n  getInstanceState() { return 2 }\n  next(x: number) {}\n}\n"},
        {"./src/base.ts", "import type { Editor } from './editor'\nexport abstract class OverlayUtil<T> {\n"
                          "  constructor(public editor: Editor) {}\n}\n"},
        {"./src/sub.ts", "import { computed } from '@tldraw/state'\nimport type { Editor } from './editor'\n"
                         "import { OverlayUtil } from './base'\nimport { Other } from './other'\n"
                         "export class Indicator extends OverlayUtil<number> {\n"
                         "  private flags = computed('flags', () => this.editor.getInstanceState())\n"
                         "  protected destination: Indicator | Other\n"
                         "  overlays() {\n    const editor = this.editor\n    return editor.getInstanceState()\n  }\n"
                         "  forward(x: number) {\n    this.destination.next(x)\n  }\n  next(x: number) {}\n}\n"}},
       {"Indicator -> getInstanceState@./src/editor.ts:2", "overlays -> getInstanceState@./src/editor.ts:2",
        "forward -> next@./src/sub.ts:15"},
       {"Indicator -> getInstanceState@./src/other.ts:2", "overlays -> getInstanceState@./src/other.ts:2"}},
      {"a field a constructor's readonly parameter declares",
       {{"./src/snap.ts", "export class SnapManager {\n  shapes() { return [] }\n}\n"
                          "export class Other {\n  shapes() { return [1] }\n}\n"},
        {"./src/bounds.ts", "import { SnapManager, Other } from './snap'\nexport class BoundsSnaps {\n"
                            "  constructor(readonly manager: SnapManager) {}\n"
                            "  run() { return this.manager.shapes() }\n}\n"}},
       {"run -> shapes@./src/snap.ts:2"},
       {"run -> shapes@./src/snap.ts:5"}},
  });
}

// What a Set holds is what iterating, spreading or `forEach` gives; an
// object whose type the file cannot tell, called on in a method, runs the
// method of the caller's own class (or a base's) before another class's of
// that file.
TEST(CallEvidence, TypeScriptSetElementsAndObjectsOfUnknownTypeInAClass) {
  const File sub{"./src/sub.ts", "export class Sub {\n  emitEvents(x: number[]) {}\n}\n"};
  run_cases({
      {"a Set's elements, iterated, spread into an array, handed to forEach",
       {sub,
        {"./src/changes.ts",
         "import { Sub } from './sub'\nexport class Manager {\n  subs = new Set<Sub>()\n"
         "  declared: ReadonlySet<Sub> | undefined\n"
         "  spread() {\n    [...this.subs].map((s) => () => s.emitEvents([]))\n  }\n"
         "  copied() {\n    const all = [...this.subs]\n    for (const s of all) s.emitEvents([])\n  }\n"
         "  iterated() {\n    for (const s of this.declared!) s.emitEvents([])\n"
         "    this.subs.forEach((s) => s.emitEvents([]))\n  }\n"
         "  emitEvents(x: number[]) {}\n}\n"}},
       {"spread -> emitEvents@./src/sub.ts:2", "copied -> emitEvents@./src/sub.ts:2",
        "iterated -> emitEvents@./src/sub.ts:2"},
       {"spread -> emitEvents@./src/changes.ts:15", "copied -> emitEvents@./src/changes.ts:15",
        "iterated -> emitEvents@./src/changes.ts:15"}},
      {"a builder's chains and a tree node's children, in a file of several classes with those methods",
       {{"./src/types.ts",
         "export class ZodString {\n  _addCheck(c: any) {\n    return new ZodString()\n  }\n"
         "  max(n: number) {}\n  min(n: number) {}\n}\n"
         "export class ZodNumber {\n  _addCheck(c: any) {\n    return new ZodNumber()\n  }\n"
         "  safe() {\n    return this._addCheck({ kind: 'min' })._addCheck({ kind: 'max' })\n  }\n"
         "  min(n: number): this {\n    return this\n  }\n  max(n: number): this {\n    return this\n  }\n"
         "  size(n: number) {\n    return this.min(n).max(n)\n  }\n}\n"
         "export class BTree {\n  set(k: number) {}\n  maxKey() {}\n}\n"
         "class BNode {\n  set(k: number) {}\n  maxKey() {}\n}\n"
         "class BNodeInternal extends BNode {\n  children: Array<BNode>\n  set(k: number) {\n"
         "    const c = this.children,\n      max = 4\n    const child = c[k]!\n    child.set(k)\n"
         "    return child.maxKey()\n  }\n}\n"}},
       {"safe -> _addCheck@./src/types.ts:9", "size -> max@./src/types.ts:18", "set -> set@./src/types.ts:30",
        "set -> maxKey@./src/types.ts:31"},
       {"safe -> _addCheck@./src/types.ts:2", "size -> max@./src/types.ts:5", "set -> set@./src/types.ts:26",
        "set -> maxKey@./src/types.ts:27"}},
      {"a callback's parameter nothing types: the file's own method only when no other file has one",
       {{"./src/queryObserver.ts", "export class QueryObserver {\n  getCurrentResult() {}\n}\n"},
        {"./src/queriesObserver.ts",
         "import { QueryObserver } from './queryObserver'\nexport class QueriesObserver {\n  observers: any\n"
         "  setQueries() {\n    this.observers.map((observer) => observer.getCurrentResult())\n"
         "    this.observers.forEach((observer) => observer.refresh())\n  }\n"
         "  getCurrentResult() {}\n  refresh() {}\n}\n"}},
       {"setQueries -> refresh@./src/queriesObserver.ts:9"},
       {"setQueries -> getCurrentResult@./src/queriesObserver.ts:8"}},
      {"an element of an array nothing types is no object literal of the file",
       {{"./src/proxy.ts",
         "export const objectTraps = {\n  set(state: any, prop: string) {\n    return true\n  },\n}\n"
         "export const arrayTraps: any = {}\narrayTraps.set = function (state, prop) {\n"
         "  const arrayState = state[0]\n  arrayState.assigned_.set(prop, true)\n}\n"}},
       {},
       {"set -> set@./src/proxy.ts:2"}},
  });
}

// A guard written again (its predicate dropped, or given to another class)
// moves the calls on what it tests, as a clean index of the same files
// links them: a variable's type and a function's declared result alike.
TEST(CallEvidence, TypeScriptCallsOnWhatAGuardTestsFollowItWhenItIsWrittenAgain) {
  const std::vector<File> fixed = {
      {"./src/classes.ts", "export class Live {\n  flush() {}\n}\nexport class Spare {\n  flush() {}\n}\n"},
      {"./src/internal.ts", "export * from './classes'\nexport * from './guards'\n"},
      {"./src/use.ts", "import { isLive, isReady } from './internal'\n"
                       "export function drain(x: any, y: any) {\n  if (isLive(x)) x.flush()\n"
                       "  if (!isReady(y)) return\n  y.flush()\n}\n"}};
  auto guards = [](std::string_view variable_type, std::string_view function_result) {
    return File{"./src/guards.ts", "import { Live, Spare } from './classes'\nexport const isLive = make() as (x: any) => " +
                                       std::string(variable_type) + "\nexport function isReady(y: any): " +
                                       std::string(function_result) + " {\n  return true\n}\n"};
  };
  auto clean_rows = [&](const File& written) {
    auto clean = DatalogStore::open_in_memory();
    EXPECT_TRUE(clean);
    for (const File& file : fixed) EXPECT_TRUE(clean->put_graph(graph_of(file.path, file.source)));
    EXPECT_TRUE(clean->put_graph(graph_of(written.path, written.source)));
    EXPECT_TRUE(clean->resolve_calls());
    return call_rows(*clean);
  };
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  for (const File& file : fixed) ASSERT_TRUE(store->put_graph(graph_of(file.path, file.source)));
  const File first = guards("x is Live", "y is Live");
  ASSERT_TRUE(store->put_graph(graph_of(first.path, first.source)));
  ASSERT_TRUE(store->resolve_calls());
  std::set<std::string> rows = call_rows(*store);
  EXPECT_TRUE(rows.contains("drain -> flush@./src/classes.ts:2")) << ::testing::PrintToString(rows);
  EXPECT_FALSE(rows.contains("drain -> flush@./src/classes.ts:5"));
  EXPECT_EQ(rows, clean_rows(first));
  struct Step {
    const char* what;
    File written;
    std::vector<std::string> present, absent;
  };
  const std::string live = "drain -> flush@./src/classes.ts:2", spare = "drain -> flush@./src/classes.ts:5";
  for (const Step& step : {Step{"given to the other class", guards("x is Spare", "y is Spare"), {spare}, {live}},
                           Step{"no predicate", guards("boolean", "boolean"), {}, {}},
                           Step{"a predicate again, one each", guards("x is Live", "y is Spare"), {live, spare}, {}}}) {
    SCOPED_TRACE(step.what);
    ASSERT_TRUE(store->replace_file_graph(graph_of(step.written.path, step.written.source)));
    ASSERT_TRUE(store->resolve_calls());
    rows = call_rows(*store);
    for (const std::string& row : step.present) EXPECT_TRUE(rows.contains(row)) << row;
    for (const std::string& row : step.absent) EXPECT_FALSE(rows.contains(row)) << row;
    EXPECT_EQ(rows, clean_rows(step.written));
  }
}

// A TypeScript call on an object nothing types runs the caller's file's
// own method only while no imported file has one of the name: a method of
// it written into that file, then taken out again, moves the call as a
// clean index of the same files links it; so does a Set field's element
// type written again.
TEST(CallEvidence, TypeScriptCallsOnUntypedObjectsFollowTheMethodsInSightWhenWrittenAgain) {
  const File observers{"./src/queriesObserver.ts",
                       "import { QueryObserver } from './queryObserver'\nimport { Other } from './other'\n"
                       "export class QueriesObserver {\n  observers: any\n  held = new Set<QueryObserver>()\n"
                       "  setQueries() {\n    this.observers.map((observer) => observer.getCurrentResult())\n"
                       "    for (const o of this.held) o.flush()\n  }\n  getCurrentResult() {}\n  flush() {}\n"
                       "  refresh() {\n    this.observers.forEach((o) => o.getCurrentResult())\n"
                       "    this.getCurrentResult()\n  }\n}\n"};
  auto observer = [](bool with_method) {
    return File{"./src/queryObserver.ts", std::string("export class QueryObserver {\n") +
                                              (with_method ? "  getCurrentResult() {}\n" : "") +
                                              "  flush() {}\n}\n"};
  };
  const File other{"./src/other.ts", "export class Other {\n  flush() {}\n}\n"};
  auto clean_rows = [&](const File& written) {
    auto clean = DatalogStore::open_in_memory();
    EXPECT_TRUE(clean);
    for (const File& file : {observers, other, written}) EXPECT_TRUE(clean->put_graph(graph_of(file.path, file.source)));
    EXPECT_TRUE(clean->resolve_calls());
    return call_rows(*clean);
  };
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  for (const File& file : {observers, other, observer(false)}) ASSERT_TRUE(store->put_graph(graph_of(file.path, file.source)));
  ASSERT_TRUE(store->resolve_calls());
  const std::string own = "setQueries -> getCurrentResult@./src/queriesObserver.ts:10";
  std::set<std::string> rows = call_rows(*store);
  EXPECT_TRUE(rows.contains(own)) << ::testing::PrintToString(rows);
  EXPECT_EQ(rows, clean_rows(observer(false)));
  struct Step {
    const char* what;
    File written;
    std::vector<std::string> present, absent;
  };
  const std::string flushed = "setQueries -> flush@./src/queryObserver.ts:";
  for (const Step& step :
       {Step{"another file's method of the name", observer(true),
             {flushed + "3", "refresh -> getCurrentResult@./src/queriesObserver.ts:10"}, {own}},
        Step{"taken out again", observer(false), {own, flushed + "2"}, {}},
        Step{"the Set's element class written again", {observers.path, std::string(observers.source).replace(
                                                           observers.source.find("Set<QueryObserver>"), 18, "Set<Other>")},
             {"setQueries -> flush@./src/other.ts:2"}, {flushed + "2"}}}) {
    SCOPED_TRACE(step.what);
    ASSERT_TRUE(store->replace_file_graph(graph_of(step.written.path, step.written.source)));
    ASSERT_TRUE(store->resolve_calls());
    rows = call_rows(*store);
    for (const std::string& row : step.present) EXPECT_TRUE(rows.contains(row)) << row << " " << ::testing::PrintToString(rows);
    for (const std::string& row : step.absent) EXPECT_FALSE(rows.contains(row)) << row;
    if (step.written.path == observers.path) {
      auto clean = DatalogStore::open_in_memory();
      ASSERT_TRUE(clean);
      for (const File& file : {step.written, other, observer(false)}) ASSERT_TRUE(clean->put_graph(graph_of(file.path, file.source)));
      ASSERT_TRUE(clean->resolve_calls());
      EXPECT_EQ(rows, call_rows(*clean));
    } else {
      EXPECT_EQ(rows, clean_rows(step.written));
    }
  }
}

// A loop over a collection another file declares (`for (const index of
// collection.indexes.values())`, an array field) calls the methods of its
// element class, and follows that declaration when it is written again.
TEST(CallEvidence, TypeScriptLoopsOverAnotherFilesCollectionsFollowItsDeclaration) {
  const File classes{"./src/indexes.ts", "export class BaseIndex {\n  matchesField(p: string[]) {}\n}\n"
                                         "export class OtherIndex {\n  matchesField(p: string[]) {}\n}\n"};
  const File use{"./src/use.ts",
                 "import type { CollectionLike } from './collection'\nexport function find(collection: CollectionLike) {\n"
                 "  for (const index of collection.indexes.values()) index.matchesField([])\n"
                 "  for (const item of collection.list) item.matchesField([])\n}\n"};
  auto declared = [](std::string_view element) {
    return File{"./src/collection.ts", "import { BaseIndex, OtherIndex } from './indexes'\n"
                                       "export interface CollectionLike {\n  indexes: Map<string, " +
                                           std::string(element) + ">\n  list: Array<" + std::string(element) + ">\n}\n"};
  };
  auto rows_of = [&](const std::vector<File>& files) {
    auto clean = DatalogStore::open_in_memory();
    EXPECT_TRUE(clean);
    for (const File& file : files) EXPECT_TRUE(clean->put_graph(graph_of(file.path, file.source)));
    EXPECT_TRUE(clean->resolve_calls());
    return call_rows(*clean);
  };
  const std::string base = "find -> matchesField@./src/indexes.ts:2", other = "find -> matchesField@./src/indexes.ts:5";
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  for (const File& file : {classes, use, declared("BaseIndex")}) ASSERT_TRUE(store->put_graph(graph_of(file.path, file.source)));
  ASSERT_TRUE(store->resolve_calls());
  std::set<std::string> rows = call_rows(*store);
  EXPECT_TRUE(rows.contains(base)) << ::testing::PrintToString(rows);
  EXPECT_FALSE(rows.contains(other));
  for (const char* element : {"OtherIndex", "BaseIndex"}) {
    SCOPED_TRACE(element);
    const File written = declared(element);
    ASSERT_TRUE(store->replace_file_graph(graph_of(written.path, written.source)));
    ASSERT_TRUE(store->resolve_calls());
    rows = call_rows(*store);
    EXPECT_TRUE(rows.contains(std::string(element) == "OtherIndex" ? other : base)) << ::testing::PrintToString(rows);
    EXPECT_FALSE(rows.contains(std::string(element) == "OtherIndex" ? base : other));
    EXPECT_EQ(rows, rows_of({classes, use, written}));
  }
}

// Two calls of one caller that say the same of their callee, written
// differently (`collection.base!.run()` and `b!.run()` of `const b =
// collection.base`), are resolved once: the link holds both lines.
TEST(CallEvidence, CallsThatSayTheSameOfTheirCalleeKeepEveryLineOnTheirLink) {
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  for (const File& file :
       {File{"./src/index.ts", "export class BaseIndex {\n  run() {}\n}\n"
                               "export interface CollectionLike {\n  base: BaseIndex\n}\n"},
        File{"./src/use.ts", "import type { CollectionLike } from './index'\n"
                             "export function find(collection: CollectionLike) {\n  collection.base!.run()\n"
                             "  const b = collection.base\n  b!.run()\n  b!.run()\n}\n"}})
    ASSERT_TRUE(store->put_graph(graph_of(file.path, file.source)));
  ASSERT_TRUE(store->resolve_calls());
  auto edges = store->run_script("?[call_line, later_lines] := *code_edge{source, target, relation, call_line, "
                                 "later_lines}, relation = 'CALLS', *code_node{id: target, name: 'run'}",
                                 datalog::Mode::ReadOnly);
  ASSERT_TRUE(edges);
  ASSERT_EQ(edges->rows.size(), 1u);
  EXPECT_EQ(edges->rows[0][0].as_int(), 3);
  EXPECT_EQ(edges->rows[0][1].as_string(), "5,6");
}

TEST(CallEvidence, CppCallsThroughFieldsFollowTheirHeaderWhenItIsWrittenAgain) {
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  const std::vector<File> files = {
      {"./src/index/startup.h", "namespace ix {\nclass StartupIndex {\n public:\n  void close();\n};\n}\n"},
      {"./src/index/startup.cpp", "#include \"index/startup.h\"\nvoid StartupIndex::close() {}\n"},
      {"./src/ui/pane.h", "namespace ui {\nclass Pane {\n public:\n  void close();\n};\n}\n"},
      {"./src/ui/pane.cpp", "#include \"ui/pane.h\"\nvoid Pane::close() {}\n"},
      {"./src/app/state.cpp", "#include \"app/state.h\"\nvoid use(app::State& s) { s.part.close(); }\n"}};
  for (const File& file : files) ASSERT_TRUE(store->put_graph(graph_of(file.path, file.source)));
  ASSERT_TRUE(store->resolve_calls());
  auto header = [](std::string_view type) {
    return graph_of("./src/app/state.h", "#include \"index/startup.h\"\n#include \"ui/pane.h\"\nnamespace app {\n"
                                         "struct State {\n  " + std::string(type) + " part;\n};\n}\n");
  };
  ASSERT_TRUE(store->put_graph(header("ix::StartupIndex")));
  ASSERT_TRUE(store->resolve_calls());
  std::set<std::string> rows = call_rows(*store);
  EXPECT_TRUE(rows.contains("use -> StartupIndex::close@./src/index/startup.cpp:2")) << ::testing::PrintToString(rows);
  EXPECT_FALSE(rows.contains("use -> Pane::close@./src/ui/pane.cpp:2"));
  ASSERT_TRUE(store->replace_file_graph(header("ui::Pane")));
  ASSERT_TRUE(store->resolve_calls());
  rows = call_rows(*store);
  EXPECT_TRUE(rows.contains("use -> Pane::close@./src/ui/pane.cpp:2")) << ::testing::PrintToString(rows);
  EXPECT_FALSE(rows.contains("use -> StartupIndex::close@./src/index/startup.cpp:2"));
}

// A header's type aliases for the fixtures below: two classes with the
// same method names, so a call sent by name alone would reach both.
const File kWidgetHeader = {"./src/base/widget.h",
                            "#pragma once\n#include <memory>\n#include <vector>\n#include <nlohmann/json.hpp>\n"
                            "namespace base {\nclass Widget {\n public:\n  void draw();\n  void dump();\n};\n"
                            "using Gadget = Widget;\ntypedef Widget Thing;\nusing Handle = Gadget;\n"
                            "using WidgetPtr = std::shared_ptr<Widget>;\nusing json = nlohmann::json;\n"
                            "using Widgets = std::vector<Widget>;\n"
                            "struct Holder {\n  WidgetPtr ptr;\n  Gadget gadget;\n  json payload;\n};\n"
                            "using HolderPtr = std::unique_ptr<Holder>;\nstruct Outer {\n  HolderPtr holder;\n};\n}\n"};
const File kWidgetSource = {"./src/base/widget.cpp",
                            "#include \"base/widget.h\"\nnamespace base {\nvoid Widget::draw() {}\n"
                            "void Widget::dump() {}\n}\n"};
const File kOtherSource = {"./src/other/other.cpp",
                           "struct Other {\n  void draw();\n  void dump();\n  void push_back(int x);\n};\n"
                           "void Other::draw() {}\nvoid Other::dump() {}\nvoid Other::push_back(int x) {}\n"};

TEST(CallEvidence, CppCallsThroughTypeAliasesOfOtherHeaders) {
  run_cases({
      {"an alias of a project class, a typedef, an alias of an alias, through a smart pointer alias",
       {kWidgetHeader, kWidgetSource, kOtherSource,
        {"./src/app/use.cpp",
         "#include \"base/widget.h\"\n"
         "void by_alias(base::Gadget& g) { g.draw(); }\n"
         "void by_typedef() { base::Thing t; t.draw(); }\n"
         "void by_chain(base::Handle* h) { h->dump(); }\n"
         "void by_pointer(base::WidgetPtr p) { p->draw(); }\n"
         "void by_fields(base::Holder& h) { h.ptr->draw(); h.gadget.dump(); }\n"
         "void by_hops(base::Outer& o) { o.holder->gadget.draw(); }\n"}},
       {"by_alias -> Widget::draw@./src/base/widget.cpp:3", "by_typedef -> Widget::draw@./src/base/widget.cpp:3",
        "by_chain -> Widget::dump@./src/base/widget.cpp:4", "by_pointer -> Widget::draw@./src/base/widget.cpp:3",
        "by_fields -> Widget::draw@./src/base/widget.cpp:3", "by_fields -> Widget::dump@./src/base/widget.cpp:4",
        "by_hops -> Widget::draw@./src/base/widget.cpp:3"},
       {"by_alias -> Other::draw@./src/other/other.cpp:6", "by_typedef -> Other::draw@./src/other/other.cpp:6",
        "by_chain -> Other::dump@./src/other/other.cpp:7", "by_pointer -> Other::draw@./src/other/other.cpp:6",
        "by_fields -> Other::draw@./src/other/other.cpp:6", "by_fields -> Other::dump@./src/other/other.cpp:7",
        "by_hops -> Other::draw@./src/other/other.cpp:6"}},
      {"aliases of library types run none of the project's methods",
       {kWidgetHeader, kWidgetSource, kOtherSource,
        {"./src/app/library.cpp",
         "#include \"base/widget.h\"\n"
         "void json_of(base::json& j) { j.dump(); }\n"
         "void list_of(base::Widgets& ws) { ws.push_back(base::Widget()); }\n"
         "void field_of(base::Holder& h) { h.payload.dump(); }\n"}},
       {},
       {"json_of -> Other::dump@./src/other/other.cpp:7", "json_of -> Widget::dump@./src/base/widget.cpp:4",
        "list_of -> Other::push_back@./src/other/other.cpp:8", "field_of -> Other::dump@./src/other/other.cpp:7",
        "field_of -> Widget::dump@./src/base/widget.cpp:4"}},
      {"what a function returns, an alias of the standard library beside another language's class of its name",
       {{"./src/base/result.h", "#pragma once\n#include <expected>\nnamespace base {\ntemplate <typename T>\n"
                                "using Result = std::expected<T, int>;\nbase::Result<int> open_it();\n}\n"},
        {"./src/base/result.cpp", "#include \"base/result.h\"\nnamespace base {\nbase::Result<int> open_it() { return 1; }\n}\n"},
        {"./src/cli/parse.cpp", "namespace cli {\nclass Parser {\n  int error() const { return 1; }\n};\n}\n"},
        {"./tools/compare.py", "class Result:\n    def error(self):\n        return 1\n"},
        {"./src/app/use.cpp", "#include \"base/result.h\"\nint use() {\n  auto fd = base::open_it();\n"
                              "  if (!fd) return fd.error();\n  return *fd;\n}\n"}},
       {"use -> open_it@./src/base/result.cpp:3"},
       {"use -> error@./src/cli/parse.cpp:3", "use -> Result.error@./tools/compare.py:2",
        "use -> error@./tools/compare.py:2"}},
      {"member aliases of one name named through their classes, one class's beside its constructor, another's "
       "method only declared",
       {{"./src/value.hpp", "#pragma once\n#include <memory>\nnamespace io {\nclass Value {\n public:\n"
                            "  typedef std::auto_ptr<Value> AutoPtr;\n  static AutoPtr create();\n"
                            "  virtual long read(const char* text) = 0;\n};\ntemplate <typename T>\n"
                            "class ValueType : public Value {\n public:\n  typedef std::auto_ptr<ValueType<T> > AutoPtr;\n"
                            "  long read(const char* text) { return 1; }\n};\n}\n"},
        {"./src/basicio.hpp", "#pragma once\n#include <memory>\nnamespace io {\nclass BasicIo {\n public:\n"
                              "  typedef std::auto_ptr<BasicIo> AutoPtr;\n  BasicIo() {}\n"
                              "  long read(char* buf, long count);\n  long read(long count);\n};\n}\n"},
        {"./src/io.cpp", "#include \"basicio.hpp\"\nnamespace io {\n"
                         "long BasicIo::read(char* buf, long count) { return count; }\n"
                         "long BasicIo::read(long count) { return count; }\n}\n"},
        {"./src/copy.cpp", "#include \"value.hpp\"\n#include \"basicio.hpp\"\n"
                           "io::BasicIo::AutoPtr open_io();\n"
                           "long copy(char* bytes) {\n  io::BasicIo::AutoPtr in = open_io();\n"
                           "  return in->read(bytes, 64);\n}\n"
                           "long set() {\n  io::Value::AutoPtr v = io::Value::create();\n  return v->read(\"1999\");\n}\n"}},
       {"copy -> BasicIo::read@./src/io.cpp:3", "set -> read@./src/value.hpp:14"},
       {"copy -> read@./src/value.hpp:14", "set -> BasicIo::read@./src/io.cpp:4"}},
      {"an alias the caller does not include is another file's name",
       {kWidgetHeader, kWidgetSource, kOtherSource,
        {"./src/app/blind.cpp", "namespace base { class Gadget; }\nvoid blind(base::Gadget& g) { g.draw(); }\n"}},
       {},
       {"blind -> Widget::draw@./src/base/widget.cpp:3"}},
  });
}

// A library kept twice in one tree (nlohmann's `include/` headers and the
// `single_include/` amalgamation of them): a class's own calls stay in its
// copy. A member under an attribute macro with arguments alone on the line
// above (`JSON_HEDLEY_NON_NULL(3)`) is still the class's method, and the
// class's methods after it too; a bare call in an operator's body (a
// member kept as no node) runs the class's own method, not the other
// copy's.
TEST(CallEvidence, CppClassCopiesKeepTheirOwnCalls) {
  const std::string reader =
      "#pragma once\n#define JSON_HEDLEY_NON_NULL(...) __attribute__((__nonnull__(__VA_ARGS__)))\n"
      "template<typename T>\nclass binary_reader\n{\n  public:\n    JSON_HEDLEY_NON_NULL(3)\n"
      "    bool sax_parse(const int format,\n                   T* sax_)\n    {\n"
      "        return parse_bson_internal();\n    }\n\n    binary_reader& operator=(const binary_reader& other) noexcept (\n"
      "        true\n    )\n    {\n        reset();\n        return *this;\n    }\n\n"
      "  private:\n    bool parse_bson_internal()\n    {\n        return true;\n    }\n"
      "    void reset() {}\n};\n";
  run_cases({{"a method under an attribute macro's arguments and an operator's body, in two copies",
              {{"./include/nlohmann/detail/binary_reader.hpp", reader}, {"./single_include/nlohmann/json.hpp", reader}},
               {"sax_parse -> parse_bson_internal@./include/nlohmann/detail/binary_reader.hpp:23",
                "sax_parse -> parse_bson_internal@./single_include/nlohmann/json.hpp:23",
                "binary_reader -> reset@./include/nlohmann/detail/binary_reader.hpp:27",
                "binary_reader -> reset@./single_include/nlohmann/json.hpp:27"},
               {"binary_reader -> parse_bson_internal@./single_include/nlohmann/json.hpp:23",
                "binary_reader -> parse_bson_internal@./include/nlohmann/detail/binary_reader.hpp:23"}}});
}

// Two copies of one header, each with the class an include names: the
// caller's build includes one of them. The library's own headers include
// their siblings through `include/` only, so that is the folder a test
// including `<nlohmann/json.hpp>` is built with, not `single_include/`;
// a copy nearer the caller (its project's own folder) beats a farther one.
TEST(CallEvidence, CppLibraryCopiesTheBuildIncludes) {
  const std::string ordered_map = "#pragma once\nnamespace nlohmann {\ntemplate<class K, class V>\n"
                                  "struct ordered_map\n{\n    int erase(const K& key)\n    {\n"
                                  "        return 0;\n    }\n};\n}\n";
  const std::string use = "using nlohmann::ordered_map;\nvoid test_erase()\n{\n"
                          "    ordered_map<int, int> om;\n    om.erase(1);\n}\n";
  run_cases({{"the headers' folder over the amalgamation",
              {{"./include/nlohmann/detail/ordered_map.hpp", ordered_map},
               {"./include/nlohmann/json.hpp", "#pragma once\n#include <nlohmann/detail/ordered_map.hpp>\n"},
               {"./single_include/nlohmann/json.hpp", ordered_map},
               {"./tests/src/unit-ordered_map.cpp", "#include <nlohmann/json.hpp>\n" + use}},
              {"test_erase -> erase@./include/nlohmann/detail/ordered_map.hpp:6"},
              {"test_erase -> erase@./single_include/nlohmann/json.hpp:6"}},
             {"the copy nearer the caller",
              {{"./app/include/nlohmann/json.hpp", ordered_map},
               {"./vendor/json/include/nlohmann/json.hpp", ordered_map},
               {"./app/src/main.cpp", "#include <nlohmann/json.hpp>\n" + use}},
              {"test_erase -> erase@./app/include/nlohmann/json.hpp:6"},
              {"test_erase -> erase@./vendor/json/include/nlohmann/json.hpp:6"}}});
}

// Overloads told apart by a class written before its qualifier (`qua<T,
// Q> const&`, as GLM writes every parameter) and arguments declared with
// an alias of that class (`glm::quat q` of `typedef qua<float, 0> quat`):
// the overload taking the alias's class runs. A field holding a pointer
// goes to the overload taking a pointer (rapidyaml's `node(m_state)` of
// `State* m_state`), not to the one taking `State const&`.
TEST(CallEvidence, CppOverloadsOfAliasesAndTrailingQualifiers) {
  run_cases(
      {{"GLM's equal of two quaternions and of two vectors",
        {{"./glm/fwd.hpp", "#pragma once\nnamespace glm\n{\n\ttemplate<typename T, int Q> struct qua\n\t{\n"
                           "\t\tT x, y, z, w;\n\t};\n\ttemplate<int L, typename T, int Q> struct vec\n\t{\n"
                           "\t\tT x;\n\t};\n\ttypedef qua<float, 0> quat;\n\ttypedef vec<4, float, 0> vec4;\n}\n"},
         {"./glm/ext/scalar_relational.hpp", "#pragma once\nnamespace glm\n{\n\ttemplate<typename genType>\n"
                                             "\tbool equal(genType const& x, genType const& y, int MaxULPs)\n\t{\n"
                                             "\t\treturn x == y;\n\t}\n}\n"},
         {"./glm/ext/quaternion_relational.hpp",
          "#pragma once\n#include \"../fwd.hpp\"\nnamespace glm\n{\n\ttemplate<typename T, int Q>\n"
          "\tbool equal(qua<T, Q> const& x, qua<T, Q> const& y, T epsilon)\n\t{\n\t\treturn true;\n\t}\n"
          "\ttemplate<int L, typename T, int Q>\n\tbool equal(vec<L, T, Q> const& x, vec<L, T, Q> const& y, T epsilon)\n"
          "\t{\n\t\treturn true;\n\t}\n}\n"},
         {"./test/ext_relational.cpp",
          "#include \"../glm/fwd.hpp\"\n#include \"../glm/ext/scalar_relational.hpp\"\n"
          "#include \"../glm/ext/quaternion_relational.hpp\"\nint test_quat()\n{\n\tglm::quat B;\n"
          "\tglm::quat const A = glm::quat(1, 0, 0, 0);\n\treturn glm::equal(B, A, 0.1f);\n}\nint test_vec()\n{\n"
          "\tglm::vec4 C;\n\tglm::vec4 D;\n\treturn glm::equal(C, D, 0.1f);\n}\n"}},
        {"test_quat -> equal@./glm/ext/quaternion_relational.hpp:6",
         "test_vec -> equal@./glm/ext/quaternion_relational.hpp:11"},
        {"test_quat -> equal@./glm/ext/quaternion_relational.hpp:11",
         "test_vec -> equal@./glm/ext/quaternion_relational.hpp:6",
         "test_quat -> equal@./glm/ext/scalar_relational.hpp:5"}},
       {"a field holding a pointer, handed to overloads of a pointer and of a reference",
        {{"./src/parse.hpp", "#pragma once\nstruct State { int node_id; };\nstruct NodeData {};\nclass Parser {\n"
                             " public:\n  void start();\n"
                             "  inline NodeData* node(State const* s) const { return nullptr; }\n"
                             "  inline NodeData* node(State const& s) const { return nullptr; }\n"
                             " private:\n  State * m_state;\n};\n"},
         {"./src/parse.cpp", "#include \"parse.hpp\"\nvoid Parser::start() {\n  node(m_state);\n}\n"}},
        {"Parser::start -> node@./src/parse.hpp:7"},
        {"Parser::start -> node@./src/parse.hpp:8"}}});
}

// An argument of a class deriving from a template's instance (TagLib's
// `ByteVectorList : public List<ByteVector>`) is that template's object:
// of the base's `append(const T&)` and `append(const List<T>&)`, defined
// out of the class in its `.tcc`, it takes the second.
TEST(CallEvidence, CppArgumentOfADerivedClassTakesItsBasesOverload) {
  run_cases({{"ByteVectorList handed to List<T>::append",
              {{"./taglib/tlist.h", "#pragma once\nnamespace TagLib {\ntemplate <class T> class List {\n public:\n"
                                    "  List<T> &append(const T &item);\n  List<T> &append(const List<T> &l);\n};\n}\n"
                                    "#include \"tlist.tcc\"\n"},
               {"./taglib/tlist.tcc", "namespace TagLib {\ntemplate <class T>\nList<T> &List<T>::append(const T &item)\n"
                                      "{\n  return *this;\n}\n\ntemplate <class T>\n"
                                      "List<T> &List<T>::append(const List<T> &l)\n{\n  return *this;\n}\n}\n"},
               {"./taglib/tbytevectorlist.h", "#pragma once\n#include \"tlist.h\"\nnamespace TagLib {\n"
                                              "class ByteVector {};\nclass ByteVectorList : public List<ByteVector> {\n"
                                              " public:\n  ByteVectorList();\n};\n}\n"},
               {"./taglib/oggfile.cpp", "#include \"tbytevectorlist.h\"\nusing namespace TagLib;\nvoid setPacket() {\n"
                                        "  ByteVectorList packets;\n  ByteVectorList lastPagePackets;\n"
                                        "  packets.append(lastPagePackets);\n}\n"}},
              {"setPacket -> List::append@./taglib/tlist.tcc:9"},
              {"setPacket -> List::append@./taglib/tlist.tcc:3"}}});
}

// A project's own text classes (c4core's `csubstr`, `substr`, `ro_substr`):
// a text literal goes to the overload taking one before the one taking a
// character of the class template (`begins_with(": ")`), and an object of
// one of them still picks its own class's overload (`parse(filename, buf)`
// of a `substr buf` beside `parse(csubstr, csubstr)`).
TEST(CallEvidence, CppTextLiteralsAndObjectsOfAProjectsTextClasses) {
  run_cases({{"c4core's substrings",
              {{"./c4/substr.hpp",
                "#pragma once\nnamespace c4 {\ntemplate<class C>\nstruct basic_substring\n{\n"
                "    using ro_substr = basic_substring<const C>;\n"
                "    bool begins_with(const C c) const { return true; }\n"
                "    bool begins_with(ro_substr pattern) const { return true; }\n};\n"
                "using csubstr = basic_substring<const char>;\nusing substr = basic_substring<char>;\n"
                "struct Parser\n{\n    int parse(csubstr filename, substr src) { return 1; }\n"
                "    int parse(csubstr filename, csubstr src) { return 2; }\n};\n}\n"},
               {"./c4/parse.cpp", "#include \"substr.hpp\"\nnamespace c4 {\nbool scalar_next(csubstr s)\n{\n"
                                  "    return s.begins_with(\": \");\n}\nint parse_in_place(csubstr filename, substr buf)\n"
                                  "{\n    Parser np;\n    return np.parse(filename, buf);\n}\n}\n"}},
              {"scalar_next -> begins_with@./c4/substr.hpp:8", "parse_in_place -> parse@./c4/substr.hpp:14"},
              {"scalar_next -> begins_with@./c4/substr.hpp:7", "parse_in_place -> parse@./c4/substr.hpp:15"}}});
}

// Two overloads that differ only by `const` (rapidyaml's `_p(size_t)` and
// `_p(size_t) const`): a call on the caller's own object, bare or through
// `this`, runs the one its method's `const` asks for.
TEST(CallEvidence, CppOwnObjectCallsTakeTheOverloadOfTheirConst) {
  run_cases({{"a const and a plain method calling _p",
              {{"./tree.hpp", "#pragma once\nstruct NodeData { int m_first; };\nclass Tree {\n public:\n"
                              "    inline NodeData       * _p(int i)       { return m_buf + i; }\n"
                              "    inline NodeData const * _p(int i) const { return m_buf + i; }\n"
                              "    int first_child(int node) const { return _p(node)->m_first; }\n"
                              "    void set_first(int node, int v) { _p(node)->m_first = v; }\n"
                              "    int last(int node) const { return this->_p(node)->m_first; }\n"
                              " private:\n    NodeData* m_buf;\n};\n"}},
              {"first_child -> _p@./tree.hpp:6", "last -> _p@./tree.hpp:6", "set_first -> _p@./tree.hpp:5"},
              {"first_child -> _p@./tree.hpp:5", "last -> _p@./tree.hpp:5", "set_first -> _p@./tree.hpp:6"}}});
}

// A class whose header defines some overloads of a name in place and whose
// source defines another out of class: a call runs the overload its
// arguments fit, the header's getter and its `const` twin beside the
// source's setter, the header's two-parameter template beside the source's
// three-parameter function; and the template's own call passing three
// arguments is the source's, never itself.
TEST(CallEvidence, CppOverloadsInTheClassBodyBesideOneDefinedInTheSource) {
  const File header = {"./lib/token.h",
                       "#pragma once\n#include <cstddef>\nclass Token {\npublic:\n"
                       "    template<size_t count>\n"
                       "    static bool simpleMatch(const Token *tok, const char (&pattern)[count]) {\n"
                       "        return simpleMatch(tok, pattern, count-1);\n    }\n"
                       "    static bool simpleMatch(const Token *tok, const char pattern[], size_t pattern_len);\n"
                       "    void astOperand1(Token *tok);\n"
                       "    Token * astOperand1() { return mOp1; }\n"
                       "    const Token * astOperand1() const { return mOp1; }\n"
                       "private:\n    Token* mOp1;\n};\n"};
  const File source = {"./lib/token.cpp",
                       "#include \"token.h\"\n"
                       "bool Token::simpleMatch(const Token *tok, const char pattern[], size_t pattern_len)\n{\n"
                       "    return tok && pattern && pattern_len;\n}\n"
                       "void Token::astOperand1(Token *tok)\n{\n    mOp1 = tok;\n}\n"};
  const File caller = {"./lib/astutils.cpp",
                       "#include \"token.h\"\n"
                       "static int astCount(const Token* tok)\n{\n"
                       "    if (Token::simpleMatch(tok, \"(\"))\n        return 1;\n"
                       "    return astCount(tok->astOperand1());\n}\n"
                       "Token* first(Token* tok) { return tok->astOperand1(); }\n"
                       "void link(Token* a, Token* b)\n{\n    a->astOperand1(b);\n}\n"
                       "struct Checker {\n    const Token* tok;\n"
                       "    bool run() const { return Token::simpleMatch(tok, \"(\"); }\n};\n"};
  run_cases({{"getters and a template in the class body, a setter and a function in the source",
              {header, source, caller},
              {"astCount -> simpleMatch@./lib/token.h:6", "astCount -> astOperand1@./lib/token.h:12",
               "first -> astOperand1@./lib/token.h:11", "link -> Token::astOperand1@./lib/token.cpp:6",
               "run -> simpleMatch@./lib/token.h:6",
               "simpleMatch -> Token::simpleMatch@./lib/token.cpp:2"},
              {"astCount -> Token::simpleMatch@./lib/token.cpp:2", "astCount -> Token::astOperand1@./lib/token.cpp:6",
               "first -> Token::astOperand1@./lib/token.cpp:6", "simpleMatch -> simpleMatch@./lib/token.h:6"}},
             {"const twins of one arity, the const one in the source, on what another method returns",
              {{"./lib/token.h", "#pragma once\nclass Token {\npublic:\n"
                                 "    const Token *tokAt(int index) const;\n"
                                 "    Token *tokAt(int index) {\n"
                                 "        return const_cast<Token *>(const_cast<const Token *>(this)->tokAt(index));\n"
                                 "    }\n"
                                 "    Token *link() const { return mLink; }\n"
                                 "    const Token *previous() const { return mPrevious; }\n"
                                 "    const Token *sibling(const char* name = 0) const;\n"
                                 "    Token *sibling(const char* name = 0) { return mLink; }\n"
                                 "private:\n    Token* mLink;\n    Token* mPrevious;\n};\n"},
               {"./lib/token.cpp", "#include \"token.h\"\n"
                                   "const Token *Token::tokAt(int index) const\n{\n    return index ? mLink : this;\n}\n"
                                   "const Token *Token::sibling(const char* name) const\n{\n    return mLink;\n}\n"},
               {"./lib/astutils.cpp", "#include \"token.h\"\n"
                                      "bool closes(const Token* prev)\n{\n    return prev->link()->tokAt(-2) != nullptr;\n}\n"
                                      "bool opens(Token* tok)\n{\n    return tok->previous()->tokAt(1) != nullptr;\n}\n"
                                      "void walk(const Token* root)\n{\n"
                                      "    for (const Token *e = root; e; e = e->sibling()) {}\n}\n"}},
              {"closes -> tokAt@./lib/token.h:5", "opens -> Token::tokAt@./lib/token.cpp:2",
               "walk -> Token::sibling@./lib/token.cpp:6"},
              {"closes -> Token::tokAt@./lib/token.cpp:2", "opens -> tokAt@./lib/token.h:5",
               "walk -> sibling@./lib/token.h:11"}},
             {"a comment among the arguments is none of them",
              {{"./include/reader.hpp", "#pragma once\nclass binary_reader {\n"
                                        "    bool parse_list(const bool is_array) { return is_array; }\n"
                                        "    bool parse() { return parse_list(/*is_array*/false); }\n};\n"},
               {"./single_include/json.hpp", "#pragma once\nclass binary_reader {\n"
                                             "    bool parse_list(const bool is_array, int depth) { return is_array; }\n};\n"}},
              {"parse -> parse_list@./include/reader.hpp:3"},
              {"parse -> parse_list@./single_include/json.hpp:3"}}});
}

// A class a source's body defines is that source's alone: a bare call in
// another source's class never runs one of its methods (each of Cppcheck's
// test files defines `check` as a macro of its own over `check_`, and a
// test class of another file has a method `check`). A header's class, which
// the caller's class may derive from, still answers a bare call.
TEST(CallEvidence, CppBareCallsNeverRunAMethodOfAnotherSourcesClass) {
  run_cases({{"two test sources, one calling its own macro `check`",
              {{"./test/fixture.h", "#pragma once\nclass Fixture {\nprotected:\n    void assertEquals(int a, int b) {}\n};\n"},
               {"./test/testone.cpp",
                "#include \"fixture.h\"\n#define check(code) check_(code, __LINE__)\n"
                "class TestOne : public Fixture {\n    void check_(const char code[], int line) {}\n"
                "    void runOne() {\n        check(\"int x;\");\n        assertEquals(1, 1);\n    }\n};\n"},
               {"./test/testtwo.cpp",
                "#include \"fixture.h\"\nclass TestTwo : public Fixture {\n    void check(const char code[]) {}\n"
                "    void runTwo() {\n        check(\"int y;\");\n    }\n};\n"}},
              {"runTwo -> check@./test/testtwo.cpp:3", "runOne -> assertEquals@./test/fixture.h:4"},
              {"runOne -> check@./test/testtwo.cpp:3"}}});
}

// A field's type is named where its class declares it: of two classes of
// one name, the one the declaring header sees, not the one of a namespace
// that only the caller includes (Cppcheck's `TokenList list;` beside
// simplecpp's `TokenList`).
TEST(CallEvidence, CppFieldsTakeTheClassTheirDeclaringHeaderSees) {
  run_cases({{"a field of a class of one name in two headers, one in a namespace",
              {{"./externals/simplecpp/simplecpp.h",
                "#pragma once\nnamespace simplecpp {\n    class Token {};\n    class TokenList {\n    public:\n"
                "        Token *front() {\n            return frontToken;\n        }\n        Token *frontToken;\n"
                "    };\n}\n"},
               {"./lib/tokenlist.h",
                "#pragma once\nclass Token;\nnamespace simplecpp {\n    class TokenList;\n}\nclass TokenList {\npublic:\n"
                "    Token *front() {\n        return mFront;\n    }\n    Token *mFront;\n};\n"},
               {"./lib/tokenize.h",
                "#pragma once\n#include \"tokenlist.h\"\nclass Tokenizer {\npublic:\n    void simplify();\n"
                "    TokenList list;\n};\n"},
               {"./lib/tokenize.cpp",
                "#include \"tokenize.h\"\n#include <simplecpp.h>\nvoid Tokenizer::simplify()\n{\n"
                "    for (Token *tok = list.front(); tok; tok = nullptr) {\n    }\n}\n"}},
              {"Tokenizer::simplify -> front@./lib/tokenlist.h:8"},
              {"Tokenizer::simplify -> front@./externals/simplecpp/simplecpp.h:6"}}});
}

// A cast's value is of the type it names: of `append(const ByteVector&)`
// and `append(char)`, a `char` cast written any of three ways runs the
// second (the class converts from a char, so the first would take it too,
// and by line came first); an object of the class runs the first. An
// object made in place by a class's name is of that class; a call of a
// function is not.
TEST(CallEvidence, CppOverloadOfACastArgument) {
  run_cases({{"functional, named and C-style casts to char, and an object of the class",
              {{"./src/tbytevector.h", "#pragma once\nnamespace TagLib {\nclass ByteVector {\n public:\n"
                                       "  ByteVector(char c);\n  ByteVector &append(const ByteVector &v);\n"
                                       "  ByteVector &append(char c);\n};\n}\n"},
               {"./src/tbytevector.cpp", "#include \"tbytevector.h\"\nnamespace TagLib {\n"
                                         "ByteVector::ByteVector(char c) {}\n"
                                         "ByteVector &ByteVector::append(const ByteVector &v) { return *this; }\n"
                                         "ByteVector &ByteVector::append(char c) { return *this; }\n}\n"},
               {"./src/frame.cpp", "#include \"tbytevector.h\"\nusing namespace TagLib;\n"
                                   "void functional(int encoding) {\n  ByteVector data(0);\n  data.append(char(encoding));\n}\n"
                                   "void named() {\n  ByteVector data(0);\n  data.append(static_cast<char>(0));\n}\n"
                                   "void c_style(int encoding) {\n  ByteVector data(0);\n  data.append((char)encoding);\n}\n"
                                   "void object(ByteVector other) {\n  ByteVector data(0);\n  data.append(other);\n}\n"}},
              {"functional -> ByteVector::append@./src/tbytevector.cpp:5", "named -> ByteVector::append@./src/tbytevector.cpp:5",
               "c_style -> ByteVector::append@./src/tbytevector.cpp:5", "object -> ByteVector::append@./src/tbytevector.cpp:4"},
              {"functional -> ByteVector::append@./src/tbytevector.cpp:4", "named -> ByteVector::append@./src/tbytevector.cpp:4",
               "c_style -> ByteVector::append@./src/tbytevector.cpp:4"}},
             {"an object made in place by its class's name, beside a function of another name that looks alike",
              {{"./src/tstring.h", "#pragma once\nnamespace TagLib {\nclass String {\n public:\n"
                                   "  String(const char* s);\n};\nclass StringList {\n public:\n"
                                   "  StringList &append(const StringList &l);\n  StringList &append(const String &s);\n"
                                   "};\nStringList Split(const char* s);\n}\n"},
               {"./src/tstring.cpp", "#include \"tstring.h\"\nnamespace TagLib {\nString::String(const char* s) {}\n"
                                     "StringList &StringList::append(const StringList &l) { return *this; }\n"
                                     "StringList &StringList::append(const String &s) { return *this; }\n"
                                     "StringList Split(const char* s) { return StringList(); }\n}\n"},
               {"./src/tag.cpp", "#include \"tstring.h\"\nusing namespace TagLib;\n"
                                 "void made(const char* data) {\n  StringList value;\n  value.append(String(data));\n}\n"
                                 "void split(const char* data) {\n  StringList value;\n  value.append(Split(data));\n}\n"}},
              {"made -> StringList::append@./src/tstring.cpp:5"},
              {"made -> StringList::append@./src/tstring.cpp:4", "split -> StringList::append@./src/tstring.cpp:5"}}});
}

// One name declared in an `if` block and again in its `else`: each
// block's call runs its own declaration's class, not the last one's.
TEST(CallEvidence, CppLocalsOfOneNameInSiblingBlocks) {
  run_cases({{"an if's and an else's local of one name",
              {{"./src/lists.h", "#pragma once\nclass StringList {\n public:\n  void append(int x);\n};\n"
                                 "class ByteVectorList {\n public:\n  void append(int x);\n};\n"},
               {"./src/lists.cpp", "#include \"lists.h\"\nvoid StringList::append(int x) {}\n"
                                   "void ByteVectorList::append(int x) {}\n"},
               {"./src/tag.cpp", "#include \"lists.h\"\nvoid parse(bool text) {\n  if (text) {\n"
                                 "    StringList value;\n    value.append(1);\n  }\n  else {\n"
                                 "    ByteVectorList value;\n    value.append(2);\n  }\n}\n"}},
              {"parse -> StringList::append@./src/lists.cpp:2", "parse -> ByteVectorList::append@./src/lists.cpp:3"},
              {}}});
}

// A header's alias written again to name another class: calls through it
// in the files including it relink as a clean index would link them.
TEST(CallEvidence, CppCallsThroughAnAliasFollowItWhenItIsWrittenAgain) {
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  const std::vector<File> files = {
      {"./src/ui/pane.h", "#pragma once\nnamespace ui {\nclass Pane {\n public:\n  void close();\n};\n}\n"},
      {"./src/ui/pane.cpp", "#include \"ui/pane.h\"\nvoid Pane::close() {}\n"},
      {"./src/ui/door.h", "#pragma once\nnamespace ui {\nclass Door {\n public:\n  void close();\n};\n}\n"},
      {"./src/ui/door.cpp", "#include \"ui/door.h\"\nvoid Door::close() {}\n"},
      {"./src/app/use.cpp", "#include \"app/part.h\"\nvoid use(app::Part& p) { p.close(); }\n"}};
  for (const File& file : files) ASSERT_TRUE(store->put_graph(graph_of(file.path, file.source)));
  auto header = [](std::string_view aliased) {
    return graph_of("./src/app/part.h", "#pragma once\n#include \"ui/pane.h\"\n#include \"ui/door.h\"\n"
                                        "namespace app {\nusing Part = " + std::string(aliased) + ";\n}\n");
  };
  ASSERT_TRUE(store->put_graph(header("ui::Pane")));
  ASSERT_TRUE(store->resolve_calls());
  std::set<std::string> rows = call_rows(*store);
  EXPECT_TRUE(rows.contains("use -> Pane::close@./src/ui/pane.cpp:2")) << ::testing::PrintToString(rows);
  EXPECT_FALSE(rows.contains("use -> Door::close@./src/ui/door.cpp:2"));
  ASSERT_TRUE(store->replace_file_graph(header("ui::Door")));
  ASSERT_TRUE(store->resolve_calls());
  rows = call_rows(*store);
  EXPECT_TRUE(rows.contains("use -> Door::close@./src/ui/door.cpp:2")) << ::testing::PrintToString(rows);
  EXPECT_FALSE(rows.contains("use -> Pane::close@./src/ui/pane.cpp:2"));
}

// A call on what another file's function returns follows the function's
// declared return type as the file says it now: written again returning
// another class, its callers relink as a clean index would link them.
TEST(CallEvidence, CppCallsOnWhatAFunctionReturnsFollowItsReturnTypeWhenWrittenAgain) {
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  const std::vector<File> files = {
      {"./src/index/startup.h", "class StartupIndex {\n public:\n  void close();\n};\n"},
      {"./src/index/startup.cpp", "#include \"index/startup.h\"\nvoid StartupIndex::close() {}\n"},
      {"./src/ui/pane.h", "class Pane {\n public:\n  void close();\n};\n"},
      {"./src/ui/pane.cpp", "#include \"ui/pane.h\"\nvoid Pane::close() {}\n"},
      {"./src/app/use.cpp", "#include \"app/make.h\"\nvoid use() { auto part = make_part(); part->close(); }\n"}};
  for (const File& file : files) ASSERT_TRUE(store->put_graph(graph_of(file.path, file.source)));
  auto maker = [](std::string_view type) {
    return graph_of("./src/app/make.cpp", "#include \"index/startup.h\"\n#include \"ui/pane.h\"\n" + std::string(type) +
                                              "* make_part() { return nullptr; }\n");
  };
  ASSERT_TRUE(store->put_graph(maker("StartupIndex")));
  ASSERT_TRUE(store->resolve_calls());
  std::set<std::string> rows = call_rows(*store);
  EXPECT_TRUE(rows.contains("use -> StartupIndex::close@./src/index/startup.cpp:2")) << ::testing::PrintToString(rows);
  ASSERT_TRUE(store->replace_file_graph(maker("Pane")));
  ASSERT_TRUE(store->resolve_calls());
  rows = call_rows(*store);
  EXPECT_TRUE(rows.contains("use -> Pane::close@./src/ui/pane.cpp:2")) << ::testing::PrintToString(rows);
  EXPECT_FALSE(rows.contains("use -> StartupIndex::close@./src/index/startup.cpp:2"));
}

// The error header the overload cases share: a message, a format with
// its arguments, an error value.
const File kErrorHeader = {
    "./src/base/error.h",
    "#pragma once\n#include <expected>\n#include <string>\n#include <fmt/format.h>\nnamespace base {\n"
    "class Error {\n public:\n  explicit Error(std::string message) {}\n"
    "  Error(std::string message, int code) {}\n};\n"
    "template <typename T>\nusing Result = std::expected<T, Error>;\nusing Status = Result<void>;\n"
    "inline std::unexpected<Error> fail(std::string message) { return {}; }\n"
    "template <typename... A>\nstd::unexpected<Error> fail(fmt::format_string<A...> format, A&&... args) { return {}; }\n"
    "inline std::unexpected<Error> fail(Error error) { return {}; }\n}\n"};

TEST(CallEvidence, CppOverloadsAndWhatMethodsReturn) {
  run_cases({
      {"a call on what the caller's own method returns, declared after an arrow: the standard library's "
       "runs no method of the file, a class of the file its own",
       {{"./include/column.hpp",
         "#pragma once\n#include <string>\n#include <vector>\nclass StringRef {\n public:\n"
         "  auto size() const noexcept -> unsigned { return 0; }\n};\nclass Column {\n"
         "  std::vector<std::string> m_strings;\n public:\n"
         "  auto line() const -> std::string const& { return m_strings[0]; }\n"
         "  auto ref() const -> StringRef { return StringRef(); }\n"
         "  bool at_end() const { return line().size() == 0; }\n"
         "  bool blank() const { return this->ref().size() == 0; }\n};\n"}},
       {"blank -> size@./include/column.hpp:6", "at_end -> line@./include/column.hpp:11"},
       {"at_end -> size@./include/column.hpp:6"}},
      {"another file's overloads: by the number of arguments, a literal's kind, a variable's declared class",
       {kErrorHeader,
        {"./src/app/use.cpp",
         "#include \"base/error.h\"\n"
         "base::Status text() { return base::fail(\"no such file\"); }\n"
         "base::Status formatted(int n) { return base::fail(\"{} files\", n); }\n"
         "base::Status passed(base::Error e) { return base::fail(e); }\n"
         "base::Status bare(int n) { return fail(\"{} {}\", n, n); }\n"
         "void made() { base::Error(\"x\"); }\n"}},
       {"text -> fail@./src/base/error.h:14", "formatted -> fail@./src/base/error.h:16",
        "passed -> fail@./src/base/error.h:17", "bare -> fail@./src/base/error.h:16", "made -> Error@./src/base/error.h:8"},
       {"text -> fail@./src/base/error.h:17", "formatted -> fail@./src/base/error.h:17",
        "passed -> fail@./src/base/error.h:14", "made -> Error@./src/base/error.h:9"}},
      {"one file's overloads, by literal kinds and defaults",
       {{"./src/put.cpp",
         "void put(int a, int b = 0) {}\nvoid put(const char* s) {}\nvoid put(double d, const char* s) {}\n"
         "void one() { put(1); }\nvoid word() { put(\"w\"); }\nvoid both() { put(1, 2); }\n"
         "void pair() { put(1.5, \"x\"); }\n"}},
       {"one -> put@./src/put.cpp:1", "word -> put@./src/put.cpp:2", "both -> put@./src/put.cpp:1",
        "pair -> put@./src/put.cpp:3"},
       {"one -> put@./src/put.cpp:2", "word -> put@./src/put.cpp:1", "both -> put@./src/put.cpp:3"}},
      {"a variadic function and its va_list twin: only a variable declared va_list goes to the twin",
       {{"./src/util.h", "#pragma once\n#include <cstdarg>\nvoid Error(const char* msg, ...);\n"
                         "void Error(const char* msg, va_list ap);\n"},
        {"./src/util.cpp",
         "#include \"util.h\"\nvoid Error(const char* msg, va_list ap) {}\n"
         "void Error(const char* msg, ...) {\n  va_list ap;\n  Error(msg, ap);\n}\n"},
        {"./src/clean.cpp", "#include \"util.h\"\nvoid clean(const char* rule, int n) {\n  Error(\"no rule %s\", rule);\n"
                            "  Error(\"%d left\", n);\n}\n"}},
       {"clean -> Error@./src/util.cpp:3", "Error -> Error@./src/util.cpp:2"},
       {"clean -> Error@./src/util.cpp:2"}},
      {"another file's out-of-class overloads of a method, by a literal's kind",
       {{"./src/clean.h", "#pragma once\nstruct Node;\nclass Cleaner {\n public:\n  int CleanTarget(Node* target);\n"
                          "  int CleanTarget(const char* target);\n};\n"},
        {"./src/clean.cpp", "#include \"clean.h\"\nint Cleaner::CleanTarget(Node* target) { return 0; }\n"
                            "int Cleaner::CleanTarget(const char* target) { return 1; }\n"},
        {"./src/clean_test.cpp", "#include \"clean.h\"\nint named(Cleaner& cleaner) {\n"
                                 "  return cleaner.CleanTarget(\"out1\");\n}\n"}},
       {"named -> Cleaner::CleanTarget@./src/clean.cpp:3"},
       {"named -> Cleaner::CleanTarget@./src/clean.cpp:2"}},
      {"what a method returns types an auto local: the class's method by its return type, a library type's "
       "members none of the project's, a same-named class the caller cannot see no holder of them",
       {kErrorHeader,
        {"./src/rec/reader.h",
         "#pragma once\n#include \"base/error.h\"\nclass Row {\n public:\n  void close();\n};\n"
         "class JsonReader {\n public:\n  base::Error error(std::string m) const;\n  base::Result<bool> next();\n"
         "  Row* row();\n};\n"},
        {"./src/rec/reader.cpp",
         "#include \"rec/reader.h\"\nbase::Error JsonReader::error(std::string m) const { return base::Error(m); }\n"
         "base::Result<bool> JsonReader::next() { return true; }\nRow* JsonReader::row() { return nullptr; }\n"
         "void Row::close() {}\n"},
        {"./src/app/write.cpp", "#include \"base/error.h\"\nbase::Status written() { return {}; }\n"},
        {"./src/other/status.h", "#pragma once\nclass Status {\n public:\n  int error() const { return 0; }\n};\n"},
        {"./src/app/read.cpp",
         "#include \"rec/reader.h\"\n"
         "base::Status read(JsonReader& r) {\n  auto more = r.next();\n  if (!more) return std::unexpected(more.error());\n"
         "  auto row = r.row();\n  row->close();\n  return {};\n}\n"
         "base::Status JsonReader::skip() {\n  auto more = next();\n  return std::unexpected(more.error());\n}\n"
         "base::Status save() {\n  auto done = written();\n  return std::unexpected(done.error());\n}\n"},
        {"./src/app/log.h", "#pragma once\n#include \"rec/reader.h\"\nclass Log {\n public:\n  void record();\n"
                            "  JsonReader* reader_;\n};\n"},
        {"./src/app/log.cpp",
         "#include \"app/log.h\"\nvoid Log::record() {\n  auto more = reader_->next();\n  (void)more.error();\n}\n"},
        {"./src/re/regex.h",
         "#pragma once\n#include \"base/error.h\"\nclass Regex {\n public:\n  static base::Result<Regex> compile(const char* p);\n"
         "  int error() const;\n};\n"},
        {"./src/re/regex.cpp", "#include \"re/regex.h\"\nbase::Result<Regex> Regex::compile(const char* p) { return Regex(); }\n"
                               "int Regex::error() const { return 0; }\n"},
        {"./src/re/classes.cpp",
         "#include \"re/regex.h\"\nclass Classes {\n  static Regex compile(const char* p) {\n"
         "    auto compiled = Regex::compile(p);\n    (void)compiled.error();\n    return *compiled;\n  }\n};\n"}},
       {"read -> JsonReader::next@./src/rec/reader.cpp:3", "read -> Row::close@./src/rec/reader.cpp:5",
        "Log::record -> JsonReader::next@./src/rec/reader.cpp:3", "compile -> Regex::compile@./src/re/regex.cpp:2"},
       {"read -> JsonReader::error@./src/rec/reader.cpp:2", "JsonReader::skip -> JsonReader::error@./src/rec/reader.cpp:2",
        "save -> error@./src/other/status.h:4", "save -> JsonReader::error@./src/rec/reader.cpp:2",
        "Log::record -> JsonReader::error@./src/rec/reader.cpp:2", "compile -> Regex::error@./src/re/regex.cpp:3"}},
      {"a chain from a variable of a standard class reaches only the library; an element of a container may not",
       {{"./src/text/lexer.h", "#pragma once\nclass Lexer {\n public:\n  int string() const { return 0; }\n};\n"},
        {"./src/app/paths.cpp",
         "#include <filesystem>\n#include <vector>\n#include \"text/lexer.h\"\n"
         "void name(const std::filesystem::path& folder) { (void)folder.filename().string(); }\n"
         "void lexed(std::vector<Lexer>& all) { (void)all[0].string(); }\n"}},
       {"lexed -> string@./src/text/lexer.h:4"},
       {"name -> string@./src/text/lexer.h:4"}},
  });
}

// An overload chosen by its parameters follows them as its file says them
// now: the same names on the same lines with their parameter lists
// swapped relink the callers as a clean index would link them.
TEST(CallEvidence, CppOverloadChoiceFollowsItsHeaderWhenWrittenAgain) {
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->put_graph(graph_of("./src/app/use.cpp", "#include \"base/put.h\"\nvoid use() { put(1, 2); }\n")));
  auto header = [](std::string_view first, std::string_view second) {
    return graph_of("./src/base/put.h", "#pragma once\nnamespace base {\ninline void put(" + std::string(first) +
                                            ") {}\ninline void put(" + std::string(second) + ") {}\n}\n");
  };
  ASSERT_TRUE(store->put_graph(header("int a", "int a, int b")));
  ASSERT_TRUE(store->resolve_calls());
  std::set<std::string> rows = call_rows(*store);
  EXPECT_TRUE(rows.contains("use -> put@./src/base/put.h:4")) << ::testing::PrintToString(rows);
  ASSERT_TRUE(store->replace_file_graph(header("int a, int b", "int a")));
  ASSERT_TRUE(store->resolve_calls());
  rows = call_rows(*store);
  EXPECT_TRUE(rows.contains("use -> put@./src/base/put.h:3")) << ::testing::PrintToString(rows);
  EXPECT_FALSE(rows.contains("use -> put@./src/base/put.h:4"));
}

// The package of an HTTP-like server: a request's fields of its own
// package's, another package's and embedded types, a header type of its
// own beside an imported one with same-named methods.
const std::vector<File> kGoServer = {
    {"./textproto/header.go", "package textproto\n\ntype MIMEHeader map[string][]string\n\n"
                              "func (h MIMEHeader) Get(key string) string { return \"\" }\n"},
    {"./sync/mutex.go", "package sync\n\ntype Mutex struct{ state int32 }\n\nfunc (m *Mutex) Lock() {}\n"},
    {"./sync/atomic/type.go", "package atomic\n\ntype noCopy struct{}\n\nfunc (*noCopy) Lock() {}\n\ntype Value struct{}\n"},
    {"./http/header.go", "package http\n\ntype Header map[string][]string\n\nfunc (h Header) Get(key string) string { return \"\" }\n"},
    {"./http/request.go", "package http\n\nimport \"sync\"\n\ntype Request struct {\n\tHeader Header\n\tmu     sync.Mutex\n"
                          "\tconn   *conn\n}\n"},
    {"./http/conn.go", "package http\n\nimport \"sync\"\n\ntype locked struct {\n\tsync.Mutex\n}\n\n"
                       "type conn struct {\n\t*locked\n\towner *Request\n}\n\nfunc (c *conn) close() {}\n\n"
                       "func newConn() *conn { return nil }\n"},
    {"./http/client.go",
     "package http\n\nimport (\n\t\"sync/atomic\"\n\t\"textproto\"\n)\n\nvar _ atomic.Value\nvar _ textproto.MIMEHeader\n\n"
     "func Get(url string) {}\n\nfunc (c *conn) Get() {}\n\n"
     "func header(r *Request) {\n\tr.Header.Get(\"a\")\n}\n\n"
     "func lock(r *Request) {\n\tr.mu.Lock()\n}\n\n"
     "func promoted(r *Request) {\n\tr.conn.Lock()\n}\n\n"
     "func deep(r *Request) {\n\tr.conn.owner.Header.Get(\"a\")\n}\n\n"
     "func local(r *Request) {\n\tc := r.conn\n\tc.close()\n}\n\n"
     "func made() {\n\tn, err := newConn(), error(nil)\n\t_ = err\n\tm := newConn()\n\tm.close()\n\tn.close()\n}\n\n"
     "func built() {\n\tr := &Request{}\n\tr.Header.Get(\"b\")\n}\n"},
};

TEST(CallEvidence, GoCallsThroughFieldsAndEmbedding) {
  std::vector<File> importer = kGoServer;
  std::vector<File> writer = kGoServer;
  writer.push_back({"./http/writer.go", "package http\n\ntype ResponseWriter interface {\n\tHeader() Header\n"
                                        "\tWrite(b []byte) (n int, err error)\n}\n"});
  writer.push_back({"./http/serve.go", "package http\n\nimport \"textproto\"\n\nvar _ textproto.MIMEHeader\n\n"
                                       "func reply(w ResponseWriter) {\n\tw.Header().Get(\"a\")\n}\n\n"
                                       "func pooled(x interface{}) {\n\th := x.(Header)\n\th.Get(\"b\")\n}\n"});
  importer.push_back({"./app/main.go",
                      "package main\n\nimport (\n\t\"http\"\n\t\"textproto\"\n)\n\nvar _ textproto.MIMEHeader\n\n"
                      "func serve(r *http.Request) {\n\tr.Header.Get(\"a\")\n}\n\n"
                      "func fresh() {\n\tr := new(http.Request)\n\tr.mu.Lock()\n}\n"});
  run_cases({
      {"Go: a field's type as the struct's own file writes it decides, through other files, embedded fields and "
       "locals given a field or a function's result; never a same-named function or another type's method",
       kGoServer,
       {"header -> Get@./http/header.go:5", "lock -> Lock@./sync/mutex.go:5", "promoted -> Lock@./sync/mutex.go:5",
        "deep -> Get@./http/header.go:5", "local -> close@./http/conn.go:14", "made -> close@./http/conn.go:14",
        "built -> Get@./http/header.go:5"},
       {"header -> Get@./textproto/header.go:5", "header -> Get@./http/client.go:11", "header -> Get@./http/client.go:13",
        "lock -> Lock@./sync/atomic/type.go:5", "promoted -> Lock@./sync/atomic/type.go:5",
        "deep -> Get@./textproto/header.go:5", "built -> Get@./http/client.go:11"}},
      {"Go: an interface's method says what its call gives; a type assertion gives the asserted type",
       writer,
       {"reply -> Get@./http/header.go:5", "pooled -> Get@./http/header.go:5"},
       {"reply -> Get@./textproto/header.go:5", "pooled -> Get@./textproto/header.go:5"}},
      {"Go: an importer's variable of the package's type follows its fields in the package's files",
       importer,
       {"serve -> Get@./http/header.go:5", "fresh -> Lock@./sync/mutex.go:5"},
       {"serve -> Get@./textproto/header.go:5", "serve -> Get@./http/client.go:11"}},
      {"Go: a bare name is a function of the caller's own package, never a method (its own included) nor "
       "another package's; a call on what a call returns goes by the declared result",
       {{"./time/time.go", "package time\n\ntype Time struct{}\n\nfunc Now() Time { return Time{} }\n\n"
                           "func (t Time) Add(d int) Time { return t }\n\nfunc (t Time) UTC() Time { return t }\n"},
        {"./http/httptest/httptest.go", "package httptest\n\nfunc NewRequest() {}\n"},
        {"./http/request.go", "package http\n\nfunc NewRequest() {}\n\nfunc Add(x int) {}\n"},
        {"./http/client.go",
         "package http\n\nimport (\n\t\"http/httptest\"\n\t\"time\"\n)\n\nvar _ = httptest.NewRequest\n\n"
         "type Client struct{}\n\nfunc (c *Client) send() {\n\tsend()\n\tNewRequest()\n}\n\nfunc send() {}\n\n"
         "func deadline() {\n\ttime.Now().UTC().Add(1)\n}\n\n"
         "type writer interface {\n\tFlush()\n}\n\nfunc Flush() {}\n\nfunc flush(w writer) {\n\tw.Flush()\n}\n"}},
       {"send -> send@./http/client.go:17", "send -> NewRequest@./http/request.go:3", "deadline -> Add@./time/time.go:7",
        "deadline -> UTC@./time/time.go:9", "flush -> Flush@./http/client.go:27"},
       {"send -> send@./http/client.go:12", "send -> NewRequest@./http/httptest/httptest.go:3",
        "deadline -> Add@./http/request.go:5"}},
      {"Go: an imported package's type runs a method promoted from its embedded field, not another type's",
       {{"./bufio/bufio.go", "package bufio\n\ntype Reader struct{}\n\nfunc (b *Reader) Reset() {}\n\n"
                             "type Writer struct{}\n\nfunc (b *Writer) Flush() {}\n\ntype Scanner struct{}\n\n"
                             "func (s *Scanner) Flush() {}\n\ntype ReadWriter struct {\n\t*Reader\n\t*Writer\n}\n"},
        {"./app/main.go", "package main\n\nimport \"bufio\"\n\nfunc flush(rw *bufio.ReadWriter) {\n\trw.Flush()\n}\n"}},
       {"flush -> Flush@./bufio/bufio.go:9"},
       {"flush -> Flush@./bufio/bufio.go:13"}},
      {"Go: of a package's same-named definitions, the files named for another platform come last",
       {{"./os/file_plan9.go", "package os\n\ntype File struct{}\n\nfunc (f *File) Close() error { return nil }\n\nfunc Pipe() {}\n"},
        {"./os/file_posix.go", "package os\n\nfunc (f *File) Close() error { return nil }\n\nfunc Pipe() {}\n"},
        {"./os/types.go", "package os\n\nfunc Open() *File { return nil }\n"},
        {"./app/main.go", "package main\n\nimport \"os\"\n\nfunc run(f *os.File) {\n\tf.Close()\n\tos.Pipe()\n}\n\n"
                          "func open() {\n\tf := os.Open()\n\tf.Close()\n}\n"}},
       {"run -> Close@./os/file_posix.go:3", "run -> Pipe@./os/file_posix.go:5", "open -> Close@./os/file_posix.go:3"},
       {"run -> Close@./os/file_plan9.go:5", "run -> Pipe@./os/file_plan9.go:7", "open -> Close@./os/file_plan9.go:5"}},
  });
}

const std::vector<File> kGoVariables = {
    {"./binary/binary.go", "package binary\n\nvar BigEndian bigEndian\n\ntype bigEndian struct{}\n\n"
                           "func (bigEndian) Uint32(b []byte) uint32 { return 0 }\n\n"
                           "type littleEndian struct{}\n\nfunc (littleEndian) Uint32(b []byte) uint32 { return 0 }\n"},
    {"./base64/base64.go", "package base64\n\ntype Encoding struct{}\n\nfunc NewEncoding(s string) *Encoding { return nil }\n\n"
                           "func (e *Encoding) Decode(b []byte) {}\n\nvar StdEncoding = NewEncoding(\"x\")\n"},
    {"./json/pool.go", "package json\n\nimport \"sync\"\n\nvar encodeStatePool sync.Pool\n"},
    {"./sync/pool.go", "package sync\n\ntype Pool struct{}\n\nfunc (p *Pool) Put(x any) {}\n"},
    {"./other/put.go", "package other\n\nfunc Put(x any) {}\n\ntype Bag struct{}\n\nfunc (b *Bag) Put(x any) {}\n"},
    {"./json/encode.go",
     "package json\n\nimport (\n\t\"base64\"\n\t\"binary\"\n)\n\n"
     "func encode(b []byte) {\n\tbinary.BigEndian.Uint32(b)\n\tbase64.StdEncoding.Decode(b)\n\tencodeStatePool.Put(b)\n}\n\n"
     "func shadowed(b []byte) {\n\tencodeStatePool := new(Bag)\n\tencodeStatePool.Put(b)\n}\n\n"
     "func received(c chan *Bag) {\n\tselect {\n\tcase encodeStatePool := <-c:\n\t\tencodeStatePool.Put(1)\n\t}\n}\n"},
    {"./json/bag.go", "package json\n\ntype Bag struct{}\n\nfunc (b *Bag) Put(x any) {}\n"},
};

// A Go package-level variable, of an imported package or of another file
// of the caller's own, is of the type its declaration gives (as written,
// or what the function it is given from returns); a local of its name
// hides it, a select case's too.
TEST(CallEvidence, GoCallsThroughPackageVariables) {
  run_cases({
      {"Go: `binary.BigEndian.Uint32()`, `base64.StdEncoding.Decode()`, a pool of another file of the package",
       kGoVariables,
       {"encode -> Uint32@./binary/binary.go:7", "encode -> Decode@./base64/base64.go:7",
        "encode -> Put@./sync/pool.go:5", "shadowed -> Put@./json/bag.go:5"},
       {"encode -> Uint32@./binary/binary.go:11", "encode -> Put@./other/put.go:3", "encode -> Put@./other/put.go:7",
        "encode -> Put@./json/bag.go:5", "shadowed -> Put@./sync/pool.go:5", "received -> Put@./sync/pool.go:5"}},
      {"Go: a bare call of a name as common as `Default` or `Error` is still its own package's function",
       {{"./types/predicates.go", "package types\n\nfunc Default(t int) int { return t }\n\nfunc Error(s string) {}\n"},
        {"./types/assign.go", "package types\n\nfunc assign(x int) {\n\tx = Default(x)\n\tError(\"a\")\n}\n"},
        {"./other/other.go", "package other\n\nfunc Default(t int) int { return t }\n\nfunc Error(s string) {}\n"}},
       {"assign -> Default@./types/predicates.go:3", "assign -> Error@./types/predicates.go:5"},
       {"assign -> Default@./other/other.go:3", "assign -> Error@./other/other.go:5"}},
  });
}

// A variable's declaration written again with another type relinks the
// calls through it, in the importers and in the package's other files, as
// a clean index would link them.
TEST(CallEvidence, GoCallsThroughPackageVariablesFollowTheirDeclaration) {
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  for (const File& file : kGoVariables) ASSERT_TRUE(store->put_graph(graph_of(file.path, file.source)));
  ASSERT_TRUE(store->resolve_calls());
  std::set<std::string> rows = call_rows(*store);
  EXPECT_TRUE(rows.contains("encode -> Uint32@./binary/binary.go:7")) << ::testing::PrintToString(rows);
  EXPECT_TRUE(rows.contains("encode -> Put@./sync/pool.go:5"));
  ASSERT_TRUE(store->replace_file_graph(graph_of(
      "./binary/binary.go", "package binary\n\nvar BigEndian littleEndian\n\ntype bigEndian struct{}\n\n"
                            "func (bigEndian) Uint32(b []byte) uint32 { return 0 }\n\n"
                            "type littleEndian struct{}\n\nfunc (littleEndian) Uint32(b []byte) uint32 { return 0 }\n")));
  ASSERT_TRUE(store->replace_file_graph(
      graph_of("./json/pool.go", "package json\n\nimport \"other\"\n\nvar encodeStatePool other.Bag\n")));
  ASSERT_TRUE(store->resolve_calls());
  rows = call_rows(*store);
  EXPECT_TRUE(rows.contains("encode -> Uint32@./binary/binary.go:11")) << ::testing::PrintToString(rows);
  EXPECT_FALSE(rows.contains("encode -> Uint32@./binary/binary.go:7"));
  EXPECT_TRUE(rows.contains("encode -> Put@./other/put.go:7"));
  EXPECT_FALSE(rows.contains("encode -> Put@./sync/pool.go:5"));
}

// A call through a Go struct's field follows the field as the struct's
// file says it now: written again with the field of an imported type, its
// callers in the package's other files are relinked as a clean index would.
TEST(CallEvidence, GoCallsThroughFieldsFollowTheirStructWhenItIsWrittenAgain) {
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  for (const File& file : kGoServer) ASSERT_TRUE(store->put_graph(graph_of(file.path, file.source)));
  ASSERT_TRUE(store->resolve_calls());
  std::set<std::string> rows = call_rows(*store);
  EXPECT_TRUE(rows.contains("header -> Get@./http/header.go:5")) << ::testing::PrintToString(rows);
  ASSERT_TRUE(store->replace_file_graph(graph_of(
      "./http/request.go", "package http\n\nimport (\n\t\"sync\"\n\t\"textproto\"\n)\n\n"
                           "type Request struct {\n\tHeader textproto.MIMEHeader\n\tmu     sync.Mutex\n\tconn   *conn\n}\n")));
  ASSERT_TRUE(store->resolve_calls());
  rows = call_rows(*store);
  EXPECT_TRUE(rows.contains("header -> Get@./textproto/header.go:5")) << ::testing::PrintToString(rows);
  EXPECT_FALSE(rows.contains("header -> Get@./http/header.go:5"));
  EXPECT_TRUE(rows.contains("lock -> Lock@./sync/mutex.go:5"));
  // A constructor that now returns another type: a local it made holds that.
  ASSERT_TRUE(store->replace_file_graph(graph_of(
      "./http/conn.go", "package http\n\nimport \"sync\"\n\ntype locked struct {\n\tsync.Mutex\n}\n\n"
                        "type conn struct {\n\t*locked\n\towner *Request\n}\n\nfunc (c *conn) close() {}\n\n"
                        "func newConn() *locked { return nil }\n\nfunc (l *locked) close() {}\n")));
  ASSERT_TRUE(store->resolve_calls());
  rows = call_rows(*store);
  EXPECT_TRUE(rows.contains("made -> close@./http/conn.go:18")) << ::testing::PrintToString(rows);
  EXPECT_FALSE(rows.contains("made -> close@./http/conn.go:14"));
}

const std::vector<File> kGoResults = {
    {"./io/pipe.go", "package io\n\ntype PipeReader struct{}\n\ntype PipeWriter struct{}\n\n"
                     "func Pipe() (*PipeReader, *PipeWriter) { return nil, nil }\n\n"
                     "func (r *PipeReader) Close() error { return nil }\n\nfunc (w *PipeWriter) Close() error { return nil }\n"},
    {"./bytes/buffer.go", "package bytes\n\ntype Buffer struct{}\n\nfunc (b *Buffer) Len() int { return 0 }\n\n"
                          "type Reader struct{}\n\nfunc (r *Reader) Len() int { return 0 }\n\n"
                          "func (r *Reader) Reset() {}\n\nfunc (b *Buffer) Reset() {}\n"},
    {"./app/main.go",
     "package main\n\nimport (\n\t\"bytes\"\n\t\"io\"\n)\n\n"
     "func write() {\n\tr, w := io.Pipe()\n\tw.Close()\n\t_ = r\n}\n\n"
     "func declared() {\n\tvar r, w = io.Pipe()\n\tw.Close()\n\t_ = r\n}\n\n"
     "func size(body interface{}) {\n\tswitch v := body.(type) {\n\tcase *bytes.Buffer:\n\t\tv.Reset()\n"
     "\tcase *bytes.Reader:\n\t\tv.Len()\n\t}\n}\n\n"
     "type Jar struct {\n\tb *bytes.Reader\n}\n\n"
     "func (j *Jar) sort() {\n\tless := func(i, j int) bool { return i < j }\n\t_ = less\n\tj.b.Len()\n}\n\n"
     "func (s *Set) each() {\n\tfor _, r := range s.items {\n\t\tr.Reset()\n\t}\n"
     "\tfor _, s := range s.byName {\n\t\ts.Reset()\n\t}\n"
     "\tif b := s.byName[\"x\"]; b != nil {\n\t\tb.Len()\n\t}\n}\n"},
    {"./app/set.go", "package main\n\nimport \"bytes\"\n\ntype Set struct {\n\titems  []*bytes.Reader\n"
                     "\tbyName map[string]*bytes.Buffer\n}\n"},
};

// A Go name given a call's later result holds that result's type; a type
// switch's variable holds each case's type; a closure's parameter hides
// the function's variable of its name inside the closure only.
TEST(CallEvidence, GoLaterResultsTypeSwitchesAndClosures) {
  run_cases({
      {"Go: `r, w := io.Pipe()` and `var r, w = io.Pipe()` give w the second result; `switch v := x.(type)` "
       "gives v each case's type; `func(i, j int)` leaves the receiver j outside the closure",
       kGoResults,
       {"write -> Close@./io/pipe.go:11", "declared -> Close@./io/pipe.go:11", "size -> Reset@./bytes/buffer.go:13",
        "size -> Len@./bytes/buffer.go:9", "sort -> Len@./bytes/buffer.go:9"},
       {"write -> Close@./io/pipe.go:9", "declared -> Close@./io/pipe.go:9", "size -> Reset@./bytes/buffer.go:11",
        "size -> Len@./bytes/buffer.go:5", "sort -> Len@./bytes/buffer.go:5"}},
      {"Go: a range loop's value is an element of the slice or map it goes over, through another file's struct; "
       "names a loop or an `if` declares hold there only (the loop's s, not the receiver s, after it)",
       kGoResults,
       {"each -> Reset@./bytes/buffer.go:11", "each -> Reset@./bytes/buffer.go:13", "each -> Len@./bytes/buffer.go:5"},
       {"each -> Len@./bytes/buffer.go:9"}},
  });
  // The function written again with its results swapped: the callers in
  // other files follow its new signature as a clean index would.
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  for (const File& file : kGoResults) ASSERT_TRUE(store->put_graph(graph_of(file.path, file.source)));
  ASSERT_TRUE(store->resolve_calls());
  ASSERT_TRUE(call_rows(*store).contains("write -> Close@./io/pipe.go:11"));
  ASSERT_TRUE(store->replace_file_graph(graph_of(
      "./io/pipe.go", "package io\n\ntype PipeReader struct{}\n\ntype PipeWriter struct{}\n\n"
                      "func Pipe() (*PipeWriter, *PipeReader) { return nil, nil }\n\n"
                      "func (r *PipeReader) Close() error { return nil }\n\nfunc (w *PipeWriter) Close() error { return nil }\n")));
  ASSERT_TRUE(store->resolve_calls());
  std::set<std::string> rows = call_rows(*store);
  EXPECT_TRUE(rows.contains("write -> Close@./io/pipe.go:9")) << ::testing::PrintToString(rows);
  EXPECT_FALSE(rows.contains("write -> Close@./io/pipe.go:11"));
}

// A Go type written as a call converts a value: nothing runs, in its own
// file or another package's.
TEST(CallEvidence, GoConversionsAreNoCalls) {
  run_cases({
      {"Go: `Celsius(x)` and `units.Size(x)` convert; a same-named function of another case is still called",
       {{"./units/units.go", "package units\n\ntype Size int\n"},
        {"./app/main.go", "package main\n\nimport \"units\"\n\ntype Celsius float64\n\n"
                          "func convert(x int) {\n\t_ = Celsius(x)\n\t_ = units.Size(x)\n\tcelsius()\n}\n\n"
                          "func celsius() {}\n"}},
       {"convert -> celsius@./app/main.go:13"},
       {"convert -> Celsius@./app/main.go:5", "convert -> Size@./units/units.go:3"}},
  });
}

// Of a Go package's same-named functions, the one whose file's build line
// holds here is the one its callers run, and stays so as the lines change.
TEST(CallEvidence, GoBuildLinesDecideWhichDefinitionRuns) {
  auto pipe = [](const char* file, const char* build) {
    return graph_of(file, std::string("// Copyright\n\n//go:build ") + build + "\n\npackage os\n\nfunc Pipe() {}\n");
  };
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->put_graph(pipe("./os/pipe_unix.go", "aix || darwin")));
  ASSERT_TRUE(store->put_graph(pipe("./os/pipe2_unix.go", "dragonfly || freebsd || linux")));
  ASSERT_TRUE(store->put_graph(
      graph_of("./app/main.go", "package main\n\nimport \"os\"\n\nfunc run() {\n\tos.Pipe()\n}\n")));
  ASSERT_TRUE(store->resolve_calls());
  std::set<std::string> rows = call_rows(*store);
  EXPECT_TRUE(rows.contains("run -> Pipe@./os/pipe2_unix.go:7")) << ::testing::PrintToString(rows);
  EXPECT_FALSE(rows.contains("run -> Pipe@./os/pipe_unix.go:7"));
  // The two lines trade places, one file at a time.
  ASSERT_TRUE(store->replace_file_graph(pipe("./os/pipe2_unix.go", "aix")));
  ASSERT_TRUE(store->resolve_calls());
  ASSERT_TRUE(store->replace_file_graph(pipe("./os/pipe_unix.go", "linux && !android")));
  ASSERT_TRUE(store->resolve_calls());
  rows = call_rows(*store);
  EXPECT_TRUE(rows.contains("run -> Pipe@./os/pipe_unix.go:7")) << ::testing::PrintToString(rows);
  EXPECT_FALSE(rows.contains("run -> Pipe@./os/pipe2_unix.go:7"));
}

// A Go project as users have it: the standard library and every other
// dependency are outside it. A call on an object whose type the file says
// is one of those packages' (a field declared `sync.Mutex`, a parameter
// `io.Reader`, a struct embedding `sync.Mutex`, what an outside function
// returns, the built-in `error`) runs that package's method: none of the
// project's same-named methods. The project's own types keep their
// methods, and a project interface's call keeps its match by name.
const std::vector<File> kGoModule = {
    {"./store/locker.go",
     "package store\n\ntype Locker struct{}\n\nfunc (l *Locker) Lock() {}\n\nfunc (l *Locker) Unlock() {}\n\n"
     "type fakeBody struct{}\n\nfunc (fakeBody) Close() error { return nil }\n\n"
     "func (fakeBody) Read(p []byte) (int, error) { return 0, nil }\n\n"
     "type badKey struct{}\n\nfunc (badKey) Error() string { return \"\" }\n"},
    {"./store/store.go",
     "package store\n\nimport (\n\t\"io\"\n\t\"net/http\"\n\t\"sync\"\n)\n\n"
     "type Store struct {\n\tmu   sync.Mutex\n\tbody io.ReadCloser\n\tlock *Locker\n}\n\n"
     "type guarded struct {\n\tsync.RWMutex\n}\n\n"
     "type Closer interface {\n\tClose() error\n}\n\n"
     "func (s *Store) put() {\n\ts.mu.Lock()\n\tdefer s.mu.Unlock()\n\ts.lock.Lock()\n}\n\n"
     "func (s *Store) done() {\n\ts.body.Close()\n}\n\n"
     "func drain(r io.Reader) {\n\tr.Read(nil)\n}\n\n"
     "func fetch() {\n\tres, _ := http.Get(\"x\")\n\tres.Body.Close()\n}\n\n"
     "func (g *guarded) read() {\n\tg.RLock()\n\tg.Lock()\n}\n\n"
     "func shut(c Closer) {\n\tc.Close()\n}\n\n"
     "func local() {\n\tl := &Locker{}\n\tl.Lock()\n\tm := l\n\tm.Unlock()\n}\n\n"
     "func copied(r io.Reader) {\n\tsrc := r\n\tsrc.Read(nil)\n}\n\n"
     "func report(err error) string {\n\treturn err.Error()\n}\n\n"
     "func closeAll(x interface{}) {\n\tx.(io.Closer).Close()\n\tx.(*Locker).Lock()\n}\n"},
    {"./app/main.go",
     "package main\n\nimport (\n\t\"example.com/m/store\"\n\t\"sync\"\n)\n\n"
     "type server struct {\n\tmu    sync.Mutex\n\tguard *store.Locker\n}\n\n"
     "func (s *server) serve() {\n\ts.mu.Lock()\n\ts.guard.Unlock()\n}\n"},
};

TEST(CallEvidence, GoChannelsMapKeysAndNamedCollectionsKeepTheirElementType) {
  const std::string watch =
      "package ev\n\ntype File struct{}\n\nfunc (f *File) Close() {}\n\nfunc (f *File) Handle() {}\n\n"
      "type pool []*Conn\n\ntype Watcher struct {\n\tEvents chan Event\n\tconns  map[*Conn]struct{}\n}\n\n"
      "func (w *Watcher) loop() {\n\tfor ev := range w.Events {\n\t\tev.Handle()\n\t}\n}\n\n"
      "func (w *Watcher) once() {\n\tev := <-w.Events\n\tev.Handle()\n}\n\n"
      "func (w *Watcher) closeAll() {\n\tfor c := range w.conns {\n\t\tc.Close()\n\t}\n}\n\n"
      "func closeKeys(s Set) {\n\tfor c, ok := range s {\n\t\t_ = ok\n\t\tc.Close()\n\t}\n}\n\n"
      "func closeEach(cs Conns) {\n\tfor _, c := range cs {\n\t\tc.Close()\n\t}\n}\n\n"
      "func drain(p pool) {\n\tp[0].Close()\n}\n\n"
      "func (w *Watcher) selected() {\n\tselect {\n\tcase ev := <-w.Events:\n\t\tev.Handle()\n\t}\n}\n\n"
      "func (w *Watcher) polled() {\n\tev, ok := <-w.Events\n\t_ = ok\n\tev.Handle()\n}\n";
  run_cases({
      {"Go: a channel's receive (a `select` case's, one of two names) and range give what it sends, a map's range its key, and a named slice or "
       "map type (this file's or another's) its element or key: their methods, never the file's "
       "same-named ones of another type",
       {{"./ev/event.go", "package ev\n\ntype Event struct{}\n\nfunc (e Event) Handle() {}\n\ntype Conn struct{}\n\n"
                          "func (c *Conn) Close() {}\n\ntype Conns []*Conn\n\ntype Set map[*Conn]bool\n"},
        {"./ev/watch.go", watch},
        {"./other/h.go", "package other\n\ntype H struct{}\n\nfunc (h H) Handle() {}\n"},
        {"./cmd/main.go", "package main\n\nimport \"example.com/ev\"\n\nfunc main() {\n\tvar w ev.Watcher\n"
                          "\tfor e := range w.Events {\n\t\te.Handle()\n\t}\n}\n"}},
       {"loop -> Handle@./ev/event.go:5", "once -> Handle@./ev/event.go:5", "closeAll -> Close@./ev/event.go:9",
        "closeKeys -> Close@./ev/event.go:9", "closeEach -> Close@./ev/event.go:9", "drain -> Close@./ev/event.go:9",
        "main -> Handle@./ev/event.go:5", "selected -> Handle@./ev/event.go:5", "polled -> Handle@./ev/event.go:5"},
       {"selected -> Handle@./ev/watch.go:7", "polled -> Handle@./ev/watch.go:7", "loop -> Handle@./ev/watch.go:7", "once -> Handle@./ev/watch.go:7", "closeAll -> Close@./ev/watch.go:5",
        "closeKeys -> Close@./ev/watch.go:5", "closeEach -> Close@./ev/watch.go:5", "drain -> Close@./ev/watch.go:5",
        "main -> Handle@./other/h.go:5", "main -> Handle@./ev/watch.go:7"}},
  });
}

TEST(CallEvidence, GoObjectsOfTypesOutsideTheProjectRunNoneOfItsMethods) {
  run_cases({
      {"Go: a field, parameter, embedded field, result or asserted value of an outside package's type, and "
       "`error`, reach no project method; the project's own types, locals and interfaces keep theirs",
       kGoModule,
       {"put -> Lock@./store/locker.go:5", "local -> Lock@./store/locker.go:5", "shut -> Close@./store/locker.go:11",
        "serve -> Unlock@./store/locker.go:7", "closeAll -> Lock@./store/locker.go:5",
        "local -> Unlock@./store/locker.go:7"},
       {"put -> Unlock@./store/locker.go:7", "closeAll -> Close@./store/locker.go:11", "done -> Close@./store/locker.go:11", "drain -> Read@./store/locker.go:13",
        "copied -> Read@./store/locker.go:13",
        "fetch -> Close@./store/locker.go:11", "read -> Lock@./store/locker.go:5", "report -> Error@./store/locker.go:17",
        "serve -> Lock@./store/locker.go:5"}},
  });
}

// gRPC's `type Status = status.Status`, kong's `type Command = Node`: an
// alias is the type it names, whose methods its values run (kong's
// `cmd.Summary()` had taken another type's `Summary`). A name `:=` declares
// holds from the statement's end: `peer, ok := peer.FromContext(ctx)` and
// `url, err := url.Parse(raw)` call the packages the names hide after
// it, never a project method of the name, and after the `if` that
// declared it the name is the package again.
TEST(CallEvidence, GoTypeAliasesAndNamesDeclaredFromTheSamePackagesName) {
  run_cases({
      {"Go: aliases, and names that hide a package only where their declaration holds",
       {{"./go.mod", "module example.com/g\n\ngo 1.19\n"},
        {"./internal/status/status.go", "package status\n\ntype Status struct{ code int }\n\n"
                                        "func (s *Status) Code() int { return s.code }\n"},
        {"./status/status.go", "package status\n\nimport \"example.com/g/internal/status\"\n\n"
                               "type Status = status.Status\n\nfunc Code(err error) int { return 0 }\n"},
        {"./peer/peer.go", "package peer\n\ntype Peer struct{ Addr string }\n\n"
                           "func FromContext(ctx string) (*Peer, bool) { return nil, false }\n\n"
                           "func Error(msg string) string { return msg }\n"},
        {"./model.go", "package g\n\ntype Node struct{ Name string }\n\ntype Command = Node\n\ntype Value struct{}\n\n"
                       "func (n *Node) Summary() string { return n.Name }\n\n"
                       "func (v *Value) Summary() string { return \"\" }\n\n"
                       "func (v *Value) Parse(s string) {}\n"},
        {"./server.go", "package g\n\nimport (\n\t\"net/url\"\n\n\t\"example.com/g/peer\"\n\t\"example.com/g/status\"\n)\n\n"
                        "func handle(st *status.Status, cmd *Command) int {\n\tcmd.Summary()\n\treturn st.Code()\n}\n\n"
                        "func serve(ctx string, err error) string {\n"
                        "\tif peer, ok := peer.FromContext(ctx); ok {\n\t\treturn peer.Addr\n\t}\n"
                        "\treturn peer.Error(err.Error())\n}\n\n"
                        "func parse(raw string) {\n\turl, err := url.Parse(raw)\n\t_, _ = url, err\n}\n"}},
       {"handle -> Summary@./model.go:9", "handle -> Code@./internal/status/status.go:5",
        "serve -> FromContext@./peer/peer.go:5", "serve -> Error@./peer/peer.go:7"},
       {"handle -> Summary@./model.go:11", "handle -> Code@./status/status.go:7", "parse -> Parse@./model.go:13"}},
  });
}

// goldmark's `line, segment := reader.PeekLine()` of `type Reader interface
// { PeekLine() ([]byte, Segment) }`: `segment` holds the interface method's
// second result, so `segment.Len()` is Segment's, not Segments' by the
// name; in the interface's own file and from another package. Its files
// import the package under an alias after the standard library's block
// (`"strings"`, then `textm "example.com/g/text"`).
TEST(CallEvidence, GoLaterResultsOfAnInterfacesMethodHoldTheirDeclaredTypes) {
  run_cases({
      {"Go: a later result of an interface's method, here and in another package",
       {{"./go.mod", "module example.com/g\n\ngo 1.19\n"},
        {"./text/segment.go", "package text\n\ntype Segment struct{ Start, Stop int }\n\n"
                              "func (t *Segment) Len() int { return t.Stop - t.Start }\n\n"
                              "type Segments struct{ values []Segment }\n\n"
                              "func (s *Segments) Len() int { return len(s.values) }\n\n"
                              "type Reader interface {\n\tPeekLine() ([]byte, Segment)\n"
                              "\tPosition() (line int, seg Segment)\n}\n\n"
                              "func width(r Reader) int {\n\t_, segment := r.PeekLine()\n\treturn segment.Len()\n}\n"},
        {"./parser/block.go", "package parser\n\nimport (\n\t\"strings\"\n\n\ttextm \"example.com/g/text\"\n)\n\n"
                              "func open(reader textm.Reader) int {\n\tline, segment := reader.PeekLine()\n"
                              "\t_ = strings.TrimSpace(string(line))\n\treturn segment.Len()\n}\n\n"
                              "func at(reader textm.Reader) int {\n\t_, seg := reader.Position()\n\treturn seg.Len()\n}\n"}},
       {"width -> Len@./text/segment.go:5", "open -> Len@./text/segment.go:5", "at -> Len@./text/segment.go:5"},
       {"width -> Len@./text/segment.go:9", "open -> Len@./text/segment.go:9", "at -> Len@./text/segment.go:9"}},
  });
}

// goldmark's `text := c.(*Text).Segment` and miekg/dns's `err :=
// rr.(*RFC3597).fromRFC3597(rr)`: what follows an assertion is read from
// the asserted type, so `text.Value(..)` is Segment's (not another type's
// Value by the name) and `err.Error()` is the language's `error`, not the
// file's ParseError.Error.
TEST(CallEvidence, GoChainsThroughATypeAssertionFollowTheAssertedType) {
  run_cases({
      {"Go: a chain through `x.(*T)` goes on from T",
       {{"./go.mod", "module example.com/g\n\ngo 1.19\n"},
        {"./text/segment.go", "package text\n\ntype Segment struct{ Start int }\n\n"
                              "func (t *Segment) Value(b []byte) []byte { return b }\n"},
        {"./text/reader.go", "package text\n\ntype reader struct{}\n\nfunc (r *reader) Value(b []byte) []byte { return b }\n"},
        {"./ast/ast.go", "package ast\n\nimport \"example.com/g/text\"\n\ntype Node interface{ Kind() int }\n\n"
                         "type Text struct{ Segment text.Segment }\n\nfunc (n *Text) Kind() int { return 0 }\n\n"
                         "func (n *Text) check() error { return nil }\n\n"
                         "type ParseError struct{}\n\nfunc (e *ParseError) Error() string { return \"\" }\n\n"
                         "func first(c Node, source []byte) []byte {\n\tseg := c.(*Text).Segment\n\treturn seg.Value(source)\n}\n\n"
                         "func report(c Node) string {\n\terr := c.(*Text).check()\n\treturn err.Error()\n}\n"}},
       {"first -> Value@./text/segment.go:5", "report -> check@./ast/ast.go:11"},
       {"first -> Value@./text/reader.go:5", "report -> Error@./ast/ast.go:15"}},
  });
}

// A module's go.mod says where its import paths lie: the root package of
// `github.com/spf13/cobra` is the project's root folder, a nested module's
// packages are its folder's, a local replacement's the folder it names;
// each beside a decoy folder that the import path's tail names.
const std::vector<File> kGoModules = {
    {"./go.mod", "module github.com/spf13/cobra\n\ngo 1.15\n\nreplace example.com/shared => ./internal/copy\n"},
    {"./command.go", "package cobra\n\ntype Command struct{}\n\nfunc (c *Command) Name() string { return \"\" }\n\n"
                     "func Gen() {}\n"},
    {"./cobra/decoy.go", "package cobra\n\ntype Command struct{}\n\nfunc (c *Command) Name() string { return \"\" }\n\n"
                         "func Gen() {}\n"},
    {"./doc/md_docs.go", "package doc\n\nimport (\n\t\"example.com/shared/log\"\n\t\"github.com/spf13/cobra\"\n)\n\n"
                         "func GenMarkdown(cmd *cobra.Command) {\n\tcobra.Gen()\n\tcmd.Name()\n\tlog.Print()\n}\n"},
    {"./internal/copy/log/log.go", "package log\n\nfunc Print() {}\n"},
    {"./log/log.go", "package log\n\nfunc Print() {}\n"},
    {"./tools/go.mod", "module example.com/kit\n"},
    {"./tools/util/util.go", "package util\n\nfunc Help() {}\n"},
    {"./util/util.go", "package util\n\nfunc Help() {}\n"},
    {"./tools/gen/gen.go", "package gen\n\nimport \"example.com/kit/util\"\n\nfunc Run() {\n\tutil.Help()\n}\n"},
};

TEST(CallEvidence, GoImportPathsFollowTheirModulesGoMod) {
  run_cases({
      {"Go: an import under a go.mod's module, a nested module's or a local replacement's is that folder",
       kGoModules,
       {"GenMarkdown -> Gen@./command.go:7", "GenMarkdown -> Name@./command.go:5",
        "GenMarkdown -> Print@./internal/copy/log/log.go:3", "Run -> Help@./tools/util/util.go:3"},
       {"GenMarkdown -> Gen@./cobra/decoy.go:7", "GenMarkdown -> Name@./cobra/decoy.go:5",
        "GenMarkdown -> Print@./log/log.go:3", "Run -> Help@./util/util.go:3"}},
      {"Go: in a module whose path starts with a domain, an import path with no dot in its first element is the "
       "standard library's, not the module's own folder of that name; the module's path to it is that folder",
       {{"./go.mod", "module golang.org/x/net\n"},
        {"./context/context.go", "package context\n\ntype Context interface{ Done() }\n\nfunc Background() Context {\n"
                                 "\treturn nil\n}\n"},
        {"./http2/server.go", "package http2\n\nimport \"context\"\n\nfunc serve(ctx context.Context) {\n"
                              "\tcontext.Background()\n\tctx.Done()\n}\n"},
        {"./ctxhttp/ctxhttp.go", "package ctxhttp\n\nimport \"golang.org/x/net/context\"\n\nfunc Do() {\n"
                                 "\tcontext.Background()\n}\n"}},
       {"Do -> Background@./context/context.go:5"},
       {"serve -> Background@./context/context.go:5", "serve -> Done@./context/context.go:3"}},
  });

  // A go.mod whose module line changes, that goes and that comes back
  // relinks the calls it moves, the graph equal to a clean index's.
  auto clean_rows = [](const std::vector<File>& files) {
    auto clean = DatalogStore::open_in_memory();
    EXPECT_TRUE(clean);
    for (const File& file : files) EXPECT_TRUE(clean->put_graph(graph_of(file.path, file.source)));
    EXPECT_TRUE(clean->resolve_calls());
    return call_rows(*clean);
  };
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  for (const File& file : kGoModules) ASSERT_TRUE(store->put_graph(graph_of(file.path, file.source)));
  ASSERT_TRUE(store->resolve_calls());
  std::vector<File> files = kGoModules;
  files[0].source = "module github.com/other/cobra\n";
  ASSERT_TRUE(store->replace_file_graph(graph_of(files[0].path, files[0].source)));
  ASSERT_TRUE(store->resolve_calls());
  std::set<std::string> rows = call_rows(*store);
  EXPECT_TRUE(rows.contains("GenMarkdown -> Gen@./cobra/decoy.go:7")) << ::testing::PrintToString(rows);
  EXPECT_FALSE(rows.contains("GenMarkdown -> Gen@./command.go:7"));
  EXPECT_EQ(rows, clean_rows(files));

  ASSERT_TRUE(store->replace_file_graph(graph_of(kGoModules[0].path, kGoModules[0].source)));
  ASSERT_TRUE(store->resolve_calls());
  rows = call_rows(*store);
  EXPECT_TRUE(rows.contains("GenMarkdown -> Gen@./command.go:7")) << ::testing::PrintToString(rows);
  EXPECT_EQ(rows, clean_rows(kGoModules));

  ASSERT_TRUE(store->delete_file("./tools/go.mod"));
  ASSERT_TRUE(store->resolve_calls());
  files = kGoModules;
  files.erase(files.begin() + 6);
  rows = call_rows(*store);
  EXPECT_TRUE(rows.contains("Run -> Help@./util/util.go:3")) << ::testing::PrintToString(rows);
  EXPECT_EQ(rows, clean_rows(files));
}

// An element reached by an index and a value reached through its pointer
// hold the type the slice, map or pointer says; an interface's method that
// only an embedded interface of another package declares is that
// package's. Each beside same-named methods of the project.
const std::vector<File> kGoElementsAndInterfaces = {
    {"./pool/pool.go", "package pool\n\ntype Other struct{}\n\nfunc (o *Other) Get() {}\n\n"
                       "type Pool struct{}\n\nfunc (p *Pool) Get() {}\n\nfunc (o *Other) Close() error { return nil }\n"},
    {"./pool/body.go", "package pool\n\ntype body struct{}\n\nfunc (body) Read(p []byte) (int, error) { return 0, nil }\n\n"
                       "func (body) Reset() {}\n\nfunc (body) Peek() int { return 0 }\n"},
    {"./pool/iface.go", "package pool\n\nimport \"io\"\n\ntype ReadCloser interface {\n\tio.Reader\n"
                        "\tClose() error\n\tReset()\n}\n\ntype Both interface {\n\tReadCloser\n\tPeek() int\n}\n\n"
                        "type pipe struct {\n\tb ReadCloser\n}\n\nfunc (p *pipe) read() {\n\tp.b.Read(nil)\n\tp.b.Close()\n}\n\n"
                        "type spare struct{}\n\nfunc (spare) Read(p []byte) (int, error) { return 0, nil }\n"},
    {"./app/main.go",
     "package main\n\nimport (\n\t\"example.com/m/pool\"\n\t\"net\"\n)\n\n"
     "type server struct {\n\tpools  []*pool.Pool\n\tbyName map[string]*pool.Other\n}\n\n"
     "func (s *server) first() {\n\ts.pools[0].Get()\n}\n\n"
     "func (s *server) named() {\n\ts.byName[\"x\"].Get()\n}\n\n"
     "func local(ps []*pool.Pool, p *pool.Pool) {\n\tps[1].Get()\n\t(*p).Get()\n}\n\n"
     "func listen(ln *net.Listener, ls []net.Listener) {\n\t(*ln).Close()\n\tls[0].Close()\n}\n\n"
     "func drain(rc pool.ReadCloser) {\n\trc.Read(nil)\n\trc.Close()\n\trc.Reset()\n}\n\n"
     "func both(b pool.Both) {\n\tb.Read(nil)\n\tb.Peek()\n\tb.Close()\n}\n"},
};

TEST(CallEvidence, GoIndexedElementsDereferencesAndEmbeddedOutsideInterfaces) {
  run_cases({
      {"Go: `xs[i].M()`, `m[k].M()` and `(*p).M()` call the element's or pointee's method; an outside one's "
       "none; a method only `io.Reader` gives an interface goes nowhere in the project, its own by name",
       kGoElementsAndInterfaces,
       {"first -> Get@./pool/pool.go:9", "named -> Get@./pool/pool.go:5", "local -> Get@./pool/pool.go:9",
        "drain -> Close@./pool/pool.go:11", "drain -> Reset@./pool/body.go:7", "both -> Peek@./pool/body.go:9",
        "both -> Close@./pool/pool.go:11", "read -> Close@./pool/pool.go:11"},
       {"first -> Get@./pool/pool.go:5", "named -> Get@./pool/pool.go:9", "local -> Get@./pool/pool.go:5",
        "listen -> Close@./pool/pool.go:11", "drain -> Read@./pool/body.go:5", "drain -> Read@./pool/iface.go:27",
        "both -> Read@./pool/body.go:5", "both -> Read@./pool/iface.go:27", "read -> Read@./pool/iface.go:27",
        "read -> Read@./pool/body.go:5"}},
  });
}

// A caller's calls of one name whose receivers or arguments differ each go
// to their own target: a type switch's cases, two overloads. Each keeps its
// link as its file is written again, the graph equal to a clean index's.
const File kSwitchCaller = {
    "./app/size.go",
    "package main\n\nimport \"bytes\"\n\nfunc size(body interface{}) int {\n\tswitch v := body.(type) {\n"
    "\tcase *bytes.Buffer:\n\t\treturn v.Len()\n\tcase *bytes.Reader:\n\t\treturn v.Len()\n\t}\n\treturn 0\n}\n"};

TEST(CallEvidence, SeveralCallsOfOneNameInOneCallerKeepEachTarget) {
  run_cases({
      {"Go: `v.Len()` in two cases of a type switch calls each case's method",
       {kGoResults[1], kSwitchCaller},
       {"size -> Len@./bytes/buffer.go:5", "size -> Len@./bytes/buffer.go:9"},
       {}},
      {"C++: one caller's calls of two overloads of another file's name link to both",
       {kErrorHeader,
        {"./src/app/use.cpp", "#include \"base/error.h\"\n"
                              "base::Status check(int n) {\n  if (n) return base::fail(\"{} files\", n);\n"
                              "  return base::fail(\"none\");\n}\n"}},
       {"check -> fail@./src/base/error.h:14", "check -> fail@./src/base/error.h:16"},
       {"check -> fail@./src/base/error.h:17"}},
      {"C++: text an argument builds (a literal joined by +, a standard string made or formatted) picks the "
       "string overload",
       {kErrorHeader,
        {"./src/app/built.cpp", "#include \"base/error.h\"\n"
                                "base::Status joined(int n) { return base::fail(\"n: \" + std::to_string(n)); }\n"
                                "base::Status made(const char* p) { return base::fail(std::string(p)); }\n"
                                "base::Status formatted(int n) { return base::fail(fmt::format(\"{}\", n)); }\n"
                                "base::Status system(int e) { return base::fail(std::strerror(e)); }\n"}},
       {"joined -> fail@./src/base/error.h:14", "made -> fail@./src/base/error.h:14",
        "formatted -> fail@./src/base/error.h:14", "system -> fail@./src/base/error.h:14"},
       {"joined -> fail@./src/base/error.h:17", "made -> fail@./src/base/error.h:17",
        "formatted -> fail@./src/base/error.h:17", "system -> fail@./src/base/error.h:17"}},
  });

  // Each step written into one store against a clean index of the same files.
  auto clean_rows = [](const std::vector<File>& files) {
    auto clean = DatalogStore::open_in_memory();
    EXPECT_TRUE(clean);
    for (const File& file : files) EXPECT_TRUE(clean->put_graph(graph_of(file.path, file.source)));
    EXPECT_TRUE(clean->resolve_calls());
    return call_edges_of(*clean);
  };
  File one_case = kSwitchCaller;
  one_case.source = "package main\n\nimport \"bytes\"\n\nfunc size(body interface{}) int {\n"
                    "\tswitch v := body.(type) {\n\tcase *bytes.Reader:\n\t\treturn v.Len()\n\t}\n\treturn 0\n}\n";
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->put_graph(graph_of(kGoResults[1].path, kGoResults[1].source)));
  for (const File& caller : {kSwitchCaller, one_case, kSwitchCaller}) {
    ASSERT_TRUE(store->replace_file_graph(graph_of(caller.path, caller.source)));
    ASSERT_TRUE(store->resolve_calls());
    EXPECT_EQ(call_edges_of(*store), clean_rows({kGoResults[1], caller}));
  }
  EXPECT_EQ(call_edges_of(*store).size(), 2u);

  // Two calls that reach one target by different arguments give one edge.
  const File put_header = {"./src/base/put.h", "#pragma once\nnamespace base {\ninline void put(int a, int b = 0) {}\n}\n"};
  const File put_caller = {"./src/app/put.cpp",
                           "#include \"base/put.h\"\nvoid use() {\n  base::put(1, 2);\n  base::put(1);\n}\n"};
  EXPECT_EQ(clean_rows({put_header, put_caller}).size(), 1u);
}

// A test macro's body is a method of a class derived from its fixture: its
// unqualified calls mean the fixture's methods before a
// same-named function of another file; a plain TEST has no fixture. A
// test case named by a description is no function any call names.
TEST(CallEvidence, CppTestMacroBodiesCallTheirFixture) {
  run_cases({
      {"TEST_F and TEST_P bodies call their fixture's methods, TEST calls by name",
       {{"./tests/watch_test.cpp",
         "class WatchCommand : public ::testing::Test {\n protected:\n  void start_daemon() {}\n};\n"
         "class Param : public ::testing::TestWithParam<int> {\n protected:\n  int helper() { return 1; }\n};\n"
         "TEST_F(WatchCommand, StepsAside) {\n  start_daemon();\n}\n"
         "TEST_P(Param, Helps) {\n  helper();\n}\n"
         "TEST(Plain, Starts) {\n  start_daemon();\n}\n"},
        {"./src/launcher.cpp", "void start_daemon() {}\nint helper() { return 2; }\n"}},
       {"WatchCommand.StepsAside -> start_daemon@./tests/watch_test.cpp:3",
        "Param.Helps -> helper@./tests/watch_test.cpp:7", "Plain.Starts -> start_daemon@./src/launcher.cpp:1"},
       {"WatchCommand.StepsAside -> start_daemon@./src/launcher.cpp:1",
        "Param.Helps -> helper@./src/launcher.cpp:2"}},
      {"a fixture's helpers with defaults, called in declarations and assertions",
       {{"./tests/agent/scheduler_test.cpp",
         "#include <gtest/gtest.h>\nnamespace {\nclass SchedulerTest : public ::testing::Test {\n protected:\n"
         "  std::string add_pending(std::vector<std::string> depends_on = {}, int priority = {}) {\n"
         "    return \"p\";\n  }\n"
         "  int state_of(const std::string& id) { return 1; }\n};\n"
         "TEST_F(SchedulerTest, Promotes) {\n  std::string free_task = add_pending();\n"
         "  std::string on_done = add_pending({free_task});\n  EXPECT_EQ(state_of(free_task), 1);\n}\n"
         "}  // namespace\n"}},
       {"SchedulerTest.Promotes -> add_pending@./tests/agent/scheduler_test.cpp:5",
        "SchedulerTest.Promotes -> state_of@./tests/agent/scheduler_test.cpp:8"},
       {}},
      {"a Catch2 case calls from its own body, and neither it nor an anonymous one is a function others call",
       {{"./src/xml.h", "#pragma once\nclass XmlEncode {\n public:\n  explicit XmlEncode(int text) {}\n};\n"
                            "int escape_xml(int text);\n"},
        {"./src/xml.cpp", "#include \"xml.h\"\nint escape_xml(int text) {\n  return XmlEncode(text), 1;\n}\n"},
        {"./tests/xml_test.cpp", "#include \"catch.hpp\"\n#include \"../src/xml.h\"\nTEST_CASE() {\n  escape_xml(1);\n}\n"
                                 "TEST_CASE(\"XmlEncode\", \"[XML]\") {\n  REQUIRE(escape_xml(2) == 1);\n}\n"},
        {"./tests/other_test.cpp", "#include \"catch.hpp\"\nTEST_CASE(\"other\") {\n  XmlEncode(3);\n}\n"}},
       {"escape_xml -> XmlEncode@./src/xml.h:4", "Anonymous test case -> escape_xml@./src/xml.cpp:2",
        "\"XmlEncode\" -> escape_xml@./src/xml.cpp:2"},
       {"escape_xml -> \"XmlEncode\"@./tests/xml_test.cpp:6", "./tests/other_test.cpp -> TEST_CASE@./tests/xml_test.cpp:3",
        "\"other\" -> \"XmlEncode\"@./tests/xml_test.cpp:6", "escape_xml -> XmlEncode@./tests/xml_test.cpp:6",
        "\"other\" -> XmlEncode@./tests/xml_test.cpp:6"}},
  });
}

// `Scanner s(text);` constructs a local of a class the source defines;
// its calls are that class's, never a same-named method of a class another
// file defines out of class; and a call written as a constructor's
// argument (`std::lock_guard lock(hook_mutex())`) is a call.
TEST(CallEvidence, CppVariablesConstructedWithArgumentsCallTheirClass) {
  run_cases({
      {"a local constructed with arguments, and calls among the arguments",
       {{"./src/other.h", "#pragma once\nclass Other {\n public:\n  bool at_digit() const;\n};\n"},
        {"./src/other.cpp", "#include \"other.h\"\nbool Other::at_digit() const { return true; }\n"},
        {"./src/date.h", "#pragma once\nclass Date {\n public:\n  static bool parse(int text);\n};\n"},
        {"./src/date.cpp",
         "#include <mutex>\n#include \"other.h\"\n#include \"date.h\"\nnamespace {\nclass Scanner {\n public:\n"
         "  explicit Scanner(int t) : t_(t) {}\n  bool at_digit() const { return t_ > 0; }\n private:\n  int t_;\n};\n"
         "std::mutex& hook_mutex() { static std::mutex m; return m; }\n}  // namespace\n"
         "bool Date::parse(int text) {\n  Scanner s(text);\n  std::lock_guard lock(hook_mutex());\n"
         "  return s.at_digit();\n}\n"}},
       {"Date::parse -> at_digit@./src/date.cpp:8", "Date::parse -> hook_mutex@./src/date.cpp:12"},
       {"Date::parse -> Other::at_digit@./src/other.cpp:2"}},
  });
}

// A C++ call reaches only what its translation unit can name: a method of a
// class a source file defines (in an unnamed namespace or not) is that
// file's, a `static` function too, and a call on an object the file cannot
// type runs a method of a class it sees through its includes.
TEST(CallEvidence, CppCallsReachOnlyWhatTheCallersUnitSees) {
  const File workers = {"./src/watch/workers.cpp",
                        "#include \"watch/workers.h\"\nnamespace {\nclass Worker {\n public:\n  void run() {}\n};\n"
                        "}  // namespace\nvoid start_workers() {\n  Worker w;\n  w.run();\n}\n"};
  const File workers_header = {"./src/watch/workers.h", "#pragma once\nvoid start_workers();\n"};
  const File job = {"./src/pool/job.h", "#pragma once\nclass Job {\n public:\n  void run();\n};\n"};
  const File job_source = {"./src/pool/job.cpp", "#include \"pool/job.h\"\nvoid Job::run() {}\n"};
  run_cases({
      {"an unnamed namespace's class is its file's: another file's call on an object it cannot type, which "
       "includes the class's file's header, reaches none of its methods",
       {workers, workers_header,
        {"./src/watch/watcher.cpp", "#include \"watch/workers.h\"\nvoid watch() {\n  auto raw = lookup();\n"
                                    "  auto later = [raw] { raw->run(); };\n}\n"}},
       {"start_workers -> run@./src/watch/workers.cpp:5"},
       {"watch -> run@./src/watch/workers.cpp:5"}},
      {"a pimpl's struct defined in its source is that source's",
       {{"./src/cli/client.h", "#pragma once\n#include <memory>\nclass Client {\n public:\n  Client();\n"
                               " private:\n  struct Sender;\n  std::shared_ptr<Sender> sender_;\n};\n"},
        {"./src/cli/client.cpp", "#include \"cli/client.h\"\nstruct Client::Sender {\n  void deliver() {}\n};\n"
                                 "Client::Client() : sender_(std::make_shared<Sender>()) {}\n"},
        {"./src/cli/main.cpp", "#include \"cli/client.h\"\nvoid drain(Thing& t) {\n  t.deliver();\n}\n"}},
       {},
       {"drain -> deliver@./src/cli/client.cpp:3"}},
      {"a call on an untyped object reaches a method of a header the file includes, not one of a header it "
       "does not include nor a free function",
       {{"./src/io/sink.h", "#pragma once\nclass Sink {\n public:\n  void absorb() {}\n};\n"},
        {"./src/io/other_sink.h", "#pragma once\nclass OtherSink {\n public:\n  void absorb() {}\n};\n"},
        {"./src/io/free.cpp", "void absorb() {}\n"},
        // What it returns is not written: the object's type is unknown.
        {"./src/io/open.cpp", "auto open_sink() { return 0; }\n"},
        {"./src/app/seen.cpp", "#include \"io/sink.h\"\nvoid drain() {\n  auto s = open_sink();\n  s->absorb();\n}\n"},
        {"./src/app/unseen.cpp", "void drain_blind() {\n  auto s = open_sink();\n  s->absorb();\n}\n"}},
       {"drain -> absorb@./src/io/sink.h:4"},
       {"drain -> absorb@./src/io/other_sink.h:4", "drain -> absorb@./src/io/free.cpp:1",
        "drain_blind -> absorb@./src/io/sink.h:4", "drain_blind -> absorb@./src/io/other_sink.h:4",
        "drain_blind -> absorb@./src/io/free.cpp:1"}},
      {"a static function is its own file's, beside another file's static function of its name",
       {{"./src/a.cpp", "static int helper(int x) { return x; }\nint api() { return helper(1); }\n"},
        {"./src/b.cpp", "static int helper(int x) { return x + 1; }\nint other() { return helper(2); }\n"},
        {"./src/c.cpp", "int third() { return helper(3); }\n"}},
       {"api -> helper@./src/a.cpp:1", "other -> helper@./src/b.cpp:1"},
       {"api -> helper@./src/b.cpp:1", "other -> helper@./src/a.cpp:1", "third -> helper@./src/a.cpp:1",
        "third -> helper@./src/b.cpp:1"}},
      {"a shared, unique or plain pointer, a reference and a made object of a class reach its method, "
       "never another class's of that name",
       {job, job_source, {"./src/pool/task.h", "#pragma once\nclass Task {\n public:\n  void run() {}\n};\n"},
        {"./src/pool/pool.cpp",
         "#include <memory>\n#include \"pool/job.h\"\n#include \"pool/task.h\"\n"
         "void by_shared(std::shared_ptr<Job> j) { j->run(); }\n"
         "void by_unique(const std::unique_ptr<Job>& j) { j->run(); }\n"
         "void by_pointer(Job* j) { j->run(); }\n"
         "void by_reference(Job& j) { j.run(); }\n"
         "void by_made() { auto j = std::make_unique<Job>(); j->run(); }\n"}},
       {"by_shared -> Job::run@./src/pool/job.cpp:2", "by_unique -> Job::run@./src/pool/job.cpp:2",
        "by_pointer -> Job::run@./src/pool/job.cpp:2", "by_reference -> Job::run@./src/pool/job.cpp:2",
        "by_made -> Job::run@./src/pool/job.cpp:2"},
       {"by_shared -> run@./src/pool/task.h:4", "by_unique -> run@./src/pool/task.h:4",
        "by_pointer -> run@./src/pool/task.h:4", "by_reference -> run@./src/pool/task.h:4",
        "by_made -> run@./src/pool/task.h:4"}},
      {"a lambda's capture holds what it was given: a field of the method's class, a made object",
       {job, job_source,
        {"./src/pool/runner.h", "#pragma once\n#include <memory>\n#include \"pool/job.h\"\nclass Runner {\n public:\n"
                                "  void start();\n private:\n  std::shared_ptr<Job> job_;\n};\n"},
        {"./src/pool/runner.cpp", "#include \"pool/runner.h\"\nvoid Runner::start() {\n"
                                  "  auto later = [job = job_] { job->run(); };\n}\n"
                                  "void spawn() {\n  auto later = [made = std::make_unique<Job>()] { made->run(); };\n}\n"},
        {"./src/pool/other.h", "#pragma once\nclass Other {\n public:\n  void run() {}\n};\n"}},
       {"Runner::start -> Job::run@./src/pool/job.cpp:2", "spawn -> Job::run@./src/pool/job.cpp:2"},
       {"Runner::start -> run@./src/pool/other.h:4", "spawn -> run@./src/pool/other.h:4"}},
      {"a call through a field holding a function runs what it holds, no method of that name",
       {{"./src/index/passes.h", "#pragma once\nusing PassFunction = int (*)(int);\n"
                                 "struct Pass {\n  PassFunction run = nullptr;\n};\n"},
        {"./src/index/stepper.h", "#pragma once\nclass Stepper {\n public:\n  int run(int n) { return n; }\n};\n"},
        {"./src/index/passes.cpp", "#include \"index/passes.h\"\n#include \"index/stepper.h\"\n"
                                   "int apply(const Pass& pass) { return pass.run(1); }\n"}},
       {},
       {"apply -> run@./src/index/stepper.h:4"}},
      {"a derived object runs its base's method, defined out of class in another file",
       {job, job_source,
        {"./src/pool/batch.h", "#pragma once\n#include \"pool/job.h\"\nclass Batch : public Job {\n public:\n"
                               "  void add();\n};\n"},
        {"./src/pool/decoy.cpp", "struct Decoy {\n  void run();\n};\nvoid Decoy::run() {}\n"},
        {"./src/pool/use.cpp", "#include \"pool/batch.h\"\nvoid use(Batch& b) { b.run(); }\n"
                               "void use_owned(std::unique_ptr<Batch> b) { b->run(); }\n"}},
       {"use -> Job::run@./src/pool/job.cpp:2", "use_owned -> Job::run@./src/pool/job.cpp:2"},
       {"use -> Decoy::run@./src/pool/decoy.cpp:4", "use_owned -> Decoy::run@./src/pool/decoy.cpp:4"}},
  });
}

// The resolver keeps the headers' listing and includes from one run to the
// next: a header written again with another include, in a store that keeps
// the counter they are kept under, is read again, and the calls of a file
// relinked after it follow what the header includes now.
TEST(CallEvidence, CCallsFollowAHeaderWrittenAgainAfterItsIncludesWereKept) {
  testing_support::TempDir dir;
  auto store = DatalogStore::open_migrating(dir.path() / "graph.datalog");
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->build_qualified_name_index());
  const std::vector<File> files = {
      {"./include/linux/one.h", "static inline int pick(void) { return 1; }\n"},
      {"./include/linux/two.h", "static inline int pick(void) { return 2; }\n"},
      {"./include/linux/mid.h", "#include <linux/one.h>\n"},
      {"./kernel/x.c", "#include <linux/mid.h>\nint use(void) { return pick(); }\n"}};
  for (const File& file : files) ASSERT_TRUE(store->put_graph(graph_of(file.path, file.source)));
  ASSERT_TRUE(store->resolve_calls());
  std::set<std::string> rows = call_rows(*store);
  EXPECT_TRUE(rows.contains("use -> pick@./include/linux/one.h:1")) << ::testing::PrintToString(rows);
  // A run that keeps what it read, then the header and its includer
  // written again.
  ASSERT_TRUE(store->replace_file_graph(graph_of("./kernel/x.c", "#include <linux/mid.h>\n\nint use(void) { return pick(); }\n")));
  ASSERT_TRUE(store->resolve_calls());
  ASSERT_TRUE(store->replace_file_graph(graph_of("./include/linux/mid.h", "#include <linux/two.h>\n")));
  ASSERT_TRUE(store->replace_file_graph(graph_of("./kernel/x.c", "#include <linux/mid.h>\nint use(void) { return pick(); }\n")));
  ASSERT_TRUE(store->resolve_calls());
  rows = call_rows(*store);
  EXPECT_TRUE(rows.contains("use -> pick@./include/linux/two.h:1")) << ::testing::PrintToString(rows);
  EXPECT_FALSE(rows.contains("use -> pick@./include/linux/one.h:1"));
}

TEST(CallEvidence, RustValuesOfTypesOtherFilesDeclare) {
  const std::string hir =
      "pub enum HirKind {\n    Class(Class),\n    Empty,\n}\npub enum Class {\n    Bytes(ClassBytes),\n}\n"
      "impl Class {\n    pub fn negate(&mut self) {}\n}\npub struct ClassBytes;\nimpl ClassBytes {\n"
      "    pub fn new() -> ClassBytes { ClassBytes }\n    pub fn union(&mut self) {}\n    pub fn negate(&mut self) {}\n}\n"
      "pub struct IntervalSet;\nimpl IntervalSet {\n    pub fn union(&mut self) {}\n    pub fn negate(&mut self) {}\n}\n"
      "pub struct Hir { kind: HirKind }\nimpl Hir {\n    pub fn into_kind(self) -> HirKind { self.kind }\n"
      "    pub fn kind(&self) -> &HirKind { &self.kind }\n}\n"
      "pub struct Parser;\nimpl Parser {\n    pub fn parse(&self) {}\n}\n"
      "pub struct ParserBuilder;\nimpl ParserBuilder {\n    pub fn new() -> ParserBuilder { ParserBuilder }\n"
      "    pub fn build(&self) -> Parser { Parser }\n    pub fn parse(&self) {}\n}\n";
  const std::string translate =
      "use crate::hir::{self, Hir, HirKind, ParserBuilder};\nenum HirFrame {\n    Bytes(hir::ClassBytes),\n}\n"
      "impl HirFrame {\n    fn unwrap_class_bytes(self) -> hir::ClassBytes { loop {} }\n"
      "    fn unwrap_set(self) -> hir::IntervalSet { loop {} }\n}\n"
      "pub struct Translator { stack: Vec<HirFrame> }\nimpl Translator {\n"
      "    fn pop(&self) -> Option<HirFrame> { None }\n    fn go(&self) {\n"
      "        let mut cls = self.pop().unwrap().unwrap_class_bytes();\n        cls.union();\n"
      "        let mut made = hir::ClassBytes::new();\n        made.negate();\n    }\n}\n"
      "fn neg(expr: Hir) {\n    match expr.into_kind() {\n        HirKind::Class(mut cls) => cls.negate(),\n"
      "        _ => {}\n    }\n}\n"
      "fn built(builder: ParserBuilder) {\n    builder.build().parse();\n    ParserBuilder::new().build().parse();\n}\n"
      "fn two(t: &Translator, flag: bool) {\n    if flag {\n        let mut cls = t.pop().unwrap().unwrap_set();\n"
      "        cls.union();\n    } else {\n        let mut cls = t.pop().unwrap().unwrap_class_bytes();\n"
      "        cls.union();\n    }\n}\n"
      "pub struct Span;\nimpl Span {\n    fn start(&self) {}\n}\n"
      "fn spans(s: Option<Span>) {\n    match s {\n        Some(m) => m.start(),\n        None => {}\n    }\n}\n";
  run_cases({
      {"Rust: what a method of the file's type gives through an Option (`self.pop().unwrap().m()`) is the "
       "value that method's type declares, another file's type's method by its declared result",
       {{"./src/lib.rs", "pub mod hir;\npub mod translate;\npub mod far;\n"}, {"./src/hir.rs", hir},
        {"./src/translate.rs", translate}, {"./src/far.rs", "pub struct Far;\nimpl Far {\n    pub fn start(&self) {}\n}\n"}},
       {"go -> union@./src/hir.rs:14", "go -> negate@./src/hir.rs:15", "neg -> negate@./src/hir.rs:9",
        "built -> parse@./src/hir.rs:29", "two -> union@./src/hir.rs:14", "two -> union@./src/hir.rs:19",
        "spans -> start@./src/translate.rs:40"},
       {"go -> union@./src/hir.rs:19", "go -> negate@./src/hir.rs:20", "neg -> negate@./src/hir.rs:15",
        "neg -> negate@./src/hir.rs:20", "built -> parse@./src/hir.rs:35", "spans -> start@./src/far.rs:3"}},
  });
}

TEST(CallEvidence, RustCfgTwinsAreNotGuessed) {
  run_cases({
      {"Rust: a function or inherent method written twice in one scope (exclusive `cfg` variants) gets no edge "
       "from a call, which the crate's features decide; a single definition, a nested one and one type's methods "
       "in two trait impls, and a function named like one of a test module below, keep theirs",
       {{"./src/lib.rs",
         "pub fn fold(c: char) {\n    #[cfg(not(feature = \"case\"))]\n    fn imp() {}\n"
         "    #[cfg(feature = \"case\")]\n    fn imp() {}\n    imp()\n}\n"
         "pub struct De;\nimpl De {\n    #[cfg(not(feature = \"exact\"))]\n    fn parts(&self) {}\n"
         "    #[cfg(feature = \"exact\")]\n    fn parts(&self) {}\n    fn once(&self) {}\n"
         "    fn number(&self) {\n        self.parts();\n        self.once();\n    }\n}\n"
         "pub fn outer() {\n    fn imp() {}\n    imp();\n    helper()\n}\n"
         "fn helper() {}\n"
         "use std::fmt::{self, Display};\n"
         "impl Display for De {\n    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result { Ok(()) }\n}\n"
         "impl fmt::Debug for De {\n    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {\n"
         "        Display::fmt(self, f)\n    }\n}\n"
         "#[cfg(test)]\nmod tests {\n    fn helper() {}\n}\n"}},
       {"number -> once@./src/lib.rs:14", "outer -> imp@./src/lib.rs:21", "fmt -> fmt@./src/lib.rs:28",
        "outer -> helper@./src/lib.rs:25"},
       {"fold -> imp@./src/lib.rs:3", "fold -> imp@./src/lib.rs:5", "number -> parts@./src/lib.rs:11",
        "number -> parts@./src/lib.rs:13"}},
      {"Rust: of twins one of which only a special build makes (`cfg(miri)`, `cfg(all(loom, test))`, a flag "
       "no feature or target sets), a call runs the other, the ordinary build's, whichever is written first; twins "
       "under a flag a build script may set (`cfg(wrap_proc_macro)`) stay undecided",
       {{"./src/bytes.rs",
         "#[cfg(miri)]\nfn ptr_map(p: usize) -> usize {\n    p\n}\n"
         "// The plain build's.\n#[cfg(not(miri))]\nfn ptr_map(p: usize) -> usize {\n    p\n}\n"
         "pub struct Bytes;\nimpl Bytes {\n    #[inline]\n    #[cfg(not(all(loom, test)))]\n"
         "    pub const fn new() -> Bytes {\n        Bytes\n    }\n"
         "    #[cfg(all(loom, test))]\n    pub fn new() -> Bytes {\n        Bytes\n    }\n"
         "    pub fn slice(&self) -> Bytes {\n        ptr_map(1);\n        imp();\n        Bytes::new()\n    }\n}\n"
         "#[cfg(wrap_proc_macro)]\nfn imp() {}\n#[cfg(not(wrap_proc_macro))]\nfn imp() {}\n"}},
       {"slice -> ptr_map@./src/bytes.rs:7", "slice -> new@./src/bytes.rs:14"},
       {"slice -> ptr_map@./src/bytes.rs:2", "slice -> new@./src/bytes.rs:18", "slice -> imp@./src/bytes.rs:28",
        "slice -> imp@./src/bytes.rs:30"}},
  });
}

TEST(CallEvidence, RustValuesOfSliceTypes) {
  run_cases({
      {"Rust: a method called on a slice (`subset: &[u8]`, `slice: Box<[u8]>`, `dst[1..]` of a `&mut [u8]`) is the "
       "library's, never the file's method of the name on another type; the crate's own impl for the slice "
       "(`impl Buf for &[u8]`) still answers",
       {{"./src/lib.rs",
         "pub struct Bytes;\nimpl Bytes {\n    pub fn is_empty(&self) -> bool {\n        true\n    }\n"
         "    pub fn as_mut_ptr(&self) {}\n"
         "    pub fn slice_ref(&self, subset: &[u8]) -> bool {\n        subset.is_empty()\n    }\n"
         "    pub fn from_box(slice: Box<[u8]>) -> bool {\n        slice.is_empty()\n    }\n"
         "    pub fn tail(dst: &mut [u8]) {\n        dst[1..].as_mut_ptr();\n    }\n}\n"
         "pub trait Buf {\n    fn remaining(&self) -> usize;\n}\n"
         "impl Buf for &[u8] {\n    fn remaining(&self) -> usize {\n        0\n    }\n}\n"
         "pub fn left(s: &[u8]) -> usize {\n    s.remaining()\n}\n"
         "impl PartialOrd<Bytes> for [u8] {\n    fn partial_cmp(&self, other: &Bytes) -> Option<std::cmp::Ordering> {\n"
         "        None\n    }\n}\n"
         "impl Bytes {\n    fn as_slice(&self) -> &[u8] {\n        &[]\n    }\n"
         "    fn order(&self, other: &Bytes) {\n        self.as_slice().partial_cmp(other.as_slice());\n    }\n}\n"}},
       {"left -> remaining@./src/lib.rs:21"},
       {"slice_ref -> is_empty@./src/lib.rs:3", "from_box -> is_empty@./src/lib.rs:3", "tail -> as_mut_ptr@./src/lib.rs:6",
        "left -> remaining@./src/lib.rs:18", "order -> partial_cmp@./src/lib.rs:29"}},
  });
}

TEST(CallEvidence, RustCallsThroughAQualifiedSelfType) {
  run_cases({
      {"Rust: `<BytesMut as PartialOrd>::partial_cmp(x, y)` and `<Self as Trait>::m(..)` run that type's impl; "
       "`<[u8] as PartialOrd<[u8]>>::partial_cmp(x, y)` runs the library's, never the crate's impl for another type",
       {{"./src/lib.rs",
         "use core::cmp;\npub struct BytesMut;\nimpl BytesMut {\n    fn as_slice(&self) -> &[u8] {\n        &[]\n    }\n"
         "    fn twice(&self) {\n        <Self as PartialOrd>::partial_cmp(self, self);\n    }\n}\n"
         "impl PartialOrd for BytesMut {\n    fn partial_cmp(&self, other: &BytesMut) -> Option<cmp::Ordering> {\n"
         "        self.as_slice().partial_cmp(other.as_slice())\n    }\n}\n"
         "fn slices(x: &[u8], y: &[u8]) {\n    <[u8] as PartialOrd<[u8]>>::partial_cmp(x, y);\n}\n"
         "fn own(x: &BytesMut, y: &BytesMut) {\n    <BytesMut as PartialOrd>::partial_cmp(x, y);\n}\n"}},
       {"own -> partial_cmp@./src/lib.rs:12", "twice -> partial_cmp@./src/lib.rs:12"},
       {"slices -> partial_cmp@./src/lib.rs:12"}},
  });
}

TEST(CallEvidence, RustPathCallsRunTheModulesOrTheTypesFunction) {
  run_cases({
      {"Rust: `take::new(self)` of `use crate::buf::{take, ..}` runs that module's function, never another "
       "module's `new`; `IntoIter::new(self)` of an imported struct runs that struct's, never the inherent `new` "
       "of the argument's type",
       {{"./src/lib.rs", "pub mod buf;\n"},
        {"./src/buf/mod.rs", "mod iter;\nmod limit;\nmod take;\nmod buf_impl;\npub use self::iter::IntoIter;\npub use self::take::Take;\n"},
        {"./src/buf/limit.rs", "pub struct Limit<T> {\n    inner: T,\n}\npub(super) fn new<T>(inner: T) -> Limit<T> {\n"
                               "    Limit { inner }\n}\n"},
        {"./src/buf/iter.rs", "pub struct IntoIter<T> {\n    inner: T,\n}\nimpl<T> IntoIter<T> {\n"
                              "    pub(crate) fn new(inner: T) -> IntoIter<T> {\n        IntoIter { inner }\n    }\n}\n"},
        {"./src/buf/take.rs", "pub struct Take<T> {\n    inner: T,\n}\npub fn new<T>(inner: T) -> Take<T> {\n"
                              "    Take { inner }\n}\n"},
        {"./src/buf/buf_impl.rs", "use crate::buf::{take, Take};\nuse crate::buf::IntoIter;\npub struct Chain<T, U> {\n    a: T,\n    b: U,\n}\nimpl<T, U> Chain<T, U> {\n    pub fn new(a: T, b: U) -> Chain<T, U> {\n        Chain { a, b }\n    }\n}\n"
                                  "pub trait Buf {\n    fn take(self, limit: usize) -> Take<Self>\n    where\n        Self: Sized,\n    {\n        take::new(self)\n    }\n}\n"
                                  "impl<T, U> IntoIterator for Chain<T, U>\nwhere\n    T: Buf,\n{\n    type Item = u8;\n    type IntoIter = IntoIter<Chain<T, U>>;\n"
                                  "    fn into_iter(self) -> Self::IntoIter {\n        IntoIter::new(self)\n    }\n}\n"
                                  "pub fn plain(c: Chain<u8, u8>) {\n    IntoIter::new(c);\n    take::new(c);\n}\n"}},
       {"take -> new@./src/buf/take.rs:4", "into_iter -> new@./src/buf/iter.rs:5", "plain -> new@./src/buf/iter.rs:5", "plain -> new@./src/buf/take.rs:4"},
       {"take -> new@./src/buf/limit.rs:4", "plain -> new@./src/buf/limit.rs:4", "into_iter -> new@./src/buf/buf_impl.rs:8",
        "plain -> new@./src/buf/buf_impl.rs:8"}},
  });
}

// pest's `tokens::new(..)` of `use super::tokens::{self, Tokens}` in a
// file that has a free `new` of its own: the module's function runs, as
// for `crate::it::pair::new(..)`; `self::new(..)` and a bare `new(..)` stay
// the file's.
TEST(CallEvidence, RustPathCallsThroughAnImportedModuleBesideTheFilesOwnFunction) {
  run_cases({
      {"Rust: a module path the file's `use` binds, or one from the crate's root, names that module's function",
       {{"./src/lib.rs", "pub mod it;\n"},
        {"./src/it/mod.rs", "pub mod pair;\npub mod pairs;\npub mod tokens;\n"},
        {"./src/it/tokens.rs", "pub struct Tokens;\n\npub fn new(n: usize) -> Tokens {\n    Tokens\n}\n"},
        {"./src/it/pair.rs", "pub struct Pair;\n\npub fn new(n: usize) -> Pair {\n    Pair\n}\n"},
        {"./src/it/pairs.rs",
         "use super::pair::{self, Pair};\nuse super::tokens;\n\npub struct Pairs;\n\n"
         "pub fn new(n: usize) -> Pairs {\n    Pairs\n}\n\n"
         "pub fn first() -> Pair {\n    pair::new(1)\n}\n\n"
         "pub fn all() -> tokens::Tokens {\n    tokens::new(2)\n}\n\n"
         "pub fn rooted() {\n    crate::it::pair::new(3);\n}\n\n"
         "pub fn own() {\n    new(4);\n    self::new(5);\n}\n"}},
       {"first -> new@./src/it/pair.rs:3", "all -> new@./src/it/tokens.rs:3", "rooted -> new@./src/it/pair.rs:3",
        "own -> new@./src/it/pairs.rs:6"},
       {"first -> new@./src/it/pairs.rs:6", "all -> new@./src/it/pairs.rs:6", "rooted -> new@./src/it/pairs.rs:6",
        "own -> new@./src/it/pair.rs:3", "own -> new@./src/it/tokens.rs:3"}},
  });
}

// clap's `self.0.args.insert(..)` in `impl ArgMatcher` (a tuple struct
// over another file's `ArgMatches`, whose `args` is a HashMap) and
// `self.p.settings.set(..)`: the other file's fields say what runs (the
// library's insert, that file's Flags::set), never this file's methods of
// the name, the caller's own or another type's.
TEST(CallEvidence, RustFieldsOfAnotherFilesStructRunNoneOfThisFilesMethodsOfTheName) {
  run_cases({
      {"Rust: a call through a field of a struct another file declares follows that file's fields",
       {{"./src/lib.rs", "mod matches;\nmod matcher;\n"},
        {"./src/matches.rs", "use std::collections::HashMap;\n\npub struct Flags(u32);\n\nimpl Flags {\n"
                             "    pub fn set(&mut self, f: u32) { self.0 |= f; }\n}\n\n"
                             "pub struct ArgMatches {\n    pub args: HashMap<String, u32>,\n    pub settings: Flags,\n}\n"},
        {"./src/matcher.rs", "use crate::matches::ArgMatches;\n\npub struct ArgMatcher(pub ArgMatches);\n\n"
                             "impl ArgMatcher {\n    pub fn insert(&mut self, name: &str) {\n"
                             "        self.0.args.insert(name.to_string(), 0);\n    }\n\n"
                             "    pub fn set(&mut self, f: u32) {\n        self.0.settings.set(f);\n    }\n}\n\n"
                             "pub struct Holder {\n    pub m: ArgMatches,\n}\n\nimpl Holder {\n"
                             "    pub fn insert(&mut self, name: &str) {\n        self.m.args.insert(name.to_string(), 0);\n    }\n\n"
                             "    pub fn reset(&mut self) {\n        self.m.settings.set(0);\n    }\n}\n"}},
       {"set -> set@./src/matches.rs:6", "reset -> set@./src/matches.rs:6"},
       {"insert -> insert@./src/matcher.rs:6", "insert -> insert@./src/matcher.rs:20", "set -> set@./src/matcher.rs:10",
        "reset -> set@./src/matcher.rs:10"}},
  });
}

// bincode's `impl<T: InternalOptions> Options for T {}`: a type that
// implements InternalOptions alone has Options' provided methods, so
// `DefaultOptions::new().with_fixint_encoding()` in another file runs
// Options' method, and what it returns types the next call.
TEST(CallEvidence, RustBlanketImplsGiveTheirTraitsMethodsToEveryBoundType) {
  run_cases({
      {"Rust: a trait implemented for every type of a bound reaches the types that implement the bound",
       {{"./src/lib.rs", "pub mod config;\n\npub use config::{DefaultOptions, Options};\n\n"
                         "pub fn serialize() -> u64 {\n    DefaultOptions::new().with_fixint_encoding().size()\n}\n"},
        {"./src/config.rs", "pub struct DefaultOptions;\n\npub struct Fixint;\n\nimpl Fixint {\n"
                            "    pub fn size(&self) -> u64 { 8 }\n}\n\nimpl DefaultOptions {\n"
                            "    pub fn new() -> DefaultOptions { DefaultOptions }\n}\n\n"
                            "pub trait InternalOptions {\n    fn limit(&self) -> u64;\n}\n\n"
                            "impl InternalOptions for DefaultOptions {\n    fn limit(&self) -> u64 { 0 }\n}\n\n"
                            "pub trait Options: InternalOptions + Sized {\n"
                            "    fn with_fixint_encoding(self) -> Fixint { Fixint }\n}\n\n"
                            "impl<T> Options for T where T: InternalOptions {}\n"}},
       {"serialize -> new@./src/config.rs:10", "serialize -> with_fixint_encoding@./src/config.rs:22",
        "serialize -> size@./src/config.rs:6"},
       {}},
  });
}

// pest's `let span = Span::new(input, 1, 7).unwrap(); span.as_str()`: the
// value an Option of the file's Span holds runs Span's own `as_str`, a
// name the library's types use too; the library's `len()` after it stays
// the library's.
TEST(CallEvidence, RustTheValueAnOptionOfTheFilesTypeHoldsRunsItsMethodsOfLibraryNames) {
  run_cases({
      {"Rust: `Type::new(..).unwrap().as_str()` is the file's Type::as_str",
       {{"./src/lib.rs", "pub mod span;\n"},
        {"./src/span.rs", "pub struct Span<'i> {\n    input: &'i str,\n}\n\nimpl<'i> Span<'i> {\n"
                          "    pub fn new(input: &'i str) -> Option<Span<'i>> {\n        Some(Span { input })\n    }\n\n"
                          "    pub fn as_str(&self) -> &'i str {\n        self.input\n    }\n\n"
                          "    pub fn len(&self) -> usize {\n        0\n    }\n}\n\n"
                          "pub fn width(input: &str) -> usize {\n    let span = Span::new(input).unwrap();\n"
                          "    span.as_str().len()\n}\n"}},
       {"width -> new@./src/span.rs:6", "width -> as_str@./src/span.rs:10"},
       {"width -> len@./src/span.rs:14"}},
  });
}

// pest's `let mut end = start;` then `end.skip(1)`, and `start.clone()
// .span(&end)` then `span.split()`: a name copied from another holds what
// that one does, and Clone gives the type it is called on; each call
// goes to the other file's Position (`skip`, a name the library's
// iterators use too, included).
TEST(CallEvidence, RustCopiedNamesAndClonesKeepTheirType) {
  run_cases({
      {"Rust: `let b = a;` and `a.clone()` hold a's type",
       {{"./src/lib.rs", "pub mod position;\npub mod span;\n"},
        {"./src/position.rs", "use crate::span::Span;\n\n#[derive(Clone, Copy)]\npub struct Position {\n    pos: usize,\n}\n\n"
                              "impl Position {\n    pub fn from_start() -> Position {\n        Position { pos: 0 }\n    }\n\n"
                              "    pub fn skip(&mut self, n: usize) -> bool {\n        true\n    }\n\n"
                              "    pub fn span(&self, other: &Position) -> Span {\n        Span { start: self.pos }\n    }\n}\n"},
        {"./src/span.rs", "use crate::position;\n\npub struct Span {\n    pub start: usize,\n}\n\nimpl Span {\n"
                          "    pub fn split(self) -> usize {\n        self.start\n    }\n}\n\n"
                          "pub fn copied() -> bool {\n    let start = position::Position::from_start();\n"
                          "    let mut end = start;\n    end.skip(1)\n}\n\n"
                          "pub fn cloned() -> usize {\n    let start = position::Position::from_start();\n"
                          "    let span = start.clone().span(&start);\n    span.split()\n}\n"}},
       {"copied -> skip@./src/position.rs:13", "cloned -> span@./src/position.rs:17", "cloned -> split@./src/span.rs:8"},
       {}},
  });
}

// bincode (of the 2015 edition) calls `::internal::serialize(t, self)`
// from a function named `serialize`: a path from the crate's root, that
// module's function, never a call of the caller itself; `::std::mem::swap`
// is no function of the crate at all.
TEST(CallEvidence, RustPathsFromTheCratesRootAreNoneOfTheFilesOwnFunctions) {
  run_cases({
      {"Rust: `::module::f(..)` is that module's f",
       {{"./src/lib.rs", "mod internal;\npub mod config;\n"},
        {"./src/internal.rs", "pub(crate) fn serialize(n: u32) -> u32 { n }\n"},
        {"./src/config.rs", "pub fn serialize(n: u32) -> u32 {\n    ::internal::serialize(n)\n}\n\n"
                            "pub fn swap(a: &mut u32, b: &mut u32) {\n    ::std::mem::swap(a, b)\n}\n"}},
       {"serialize -> serialize@./src/internal.rs:1"},
       {"serialize -> serialize@./src/config.rs:1", "swap -> swap@./src/config.rs:5"}},
  });
}

TEST(CallEvidence, RustPathsThroughAnotherCratesModule) {
  run_cases({
      {"Rust: a path through another crate's module (`de::Error::custom`, `de::from_str` of `use serde::de`) "
       "runs that crate's item, never the file's impl or function of the name; its trait's method called on "
       "the receiver handed in (`ser::SerializeSeq::end(self)`, `fmt::Display::fmt(self, f)`) is the file's impl "
       "of that trait, a type named like the trait included",
       {{"./src/lib.rs",
         "use serde::{de, ser};\npub struct Error;\nimpl de::Error for Error {\n"
         "    fn custom<T>(msg: T) -> Self { Error }\n}\npub struct Seq;\nimpl ser::SerializeSeq for Seq {\n"
         "    fn end(self) {}\n}\nimpl ser::SerializeTuple for Seq {\n    fn end(self) { ser::SerializeSeq::end(self) }\n}\n"
         "pub fn fail() -> Error { de::Error::custom(\"x\") }\npub fn other() { de::from_str(\"x\"); }\n"
         "pub fn from_str(s: &str) {}\n"
         "use std::fmt;\npub struct SerializeSeq;\nimpl ser::SerializeSeq for SerializeSeq {\n"
         "    fn element(&self) {}\n}\nimpl ser::SerializeTuple for SerializeSeq {\n"
         "    fn element(&self) { ser::SerializeSeq::element(self) }\n}\n"
         "impl fmt::Display for Seq {\n    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result { Ok(()) }\n}\n"
         "impl fmt::Debug for Seq {\n    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result { fmt::Display::fmt(self, f) }\n}\n"}},
       {"end -> end@./src/lib.rs:8", "element -> element@./src/lib.rs:19", "fmt -> fmt@./src/lib.rs:25"},
       {"fail -> custom@./src/lib.rs:4", "other -> from_str@./src/lib.rs:15"}},
      {"Rust: another crate's trait called through its module with Self left to inference runs the crate's "
       "impl for the type the caller's result names (`-> Error`, a `Result<T>`), of another file or a field "
       "handed in; with a type parameter's (`D::Error`) none of the crate's",
       {{"./src/lib.rs", "pub mod error;\npub mod de;\n"},
        {"./src/error.rs", "use serde::de;\npub struct Error;\nimpl de::Error for Error {\n"
                           "    fn custom<T>(msg: T) -> Self { Error }\n}\n"
                           "pub type Result<T> = std::result::Result<T, Error>;\n"},
        {"./src/de.rs", "use serde::de;\nuse crate::error::{Error, Result};\npub struct Inner;\n"
                        "impl de::Deserializer for Inner {\n    fn seq(self) {}\n}\npub struct Outer { de: Inner }\n"
                        "impl Outer {\n    fn variant(self) { de::Deserializer::seq(self.de) }\n}\n"
                        "fn plain() -> Error { de::Error::custom(\"x\") }\n"
                        "fn aliased() -> Result<u8> { Err(de::Error::custom(\"x\")) }\n"
                        "fn generic<D: de::Deserializer>(d: D) -> std::result::Result<u8, D::Error> {\n"
                        "    Err(de::Error::custom(\"x\"))\n}\n"}},
       {"variant -> seq@./src/de.rs:5", "plain -> custom@./src/error.rs:4", "aliased -> custom@./src/error.rs:4"},
       {"generic -> custom@./src/error.rs:4"}},
      {"Rust: a value bound by a trait named through a module of the crate (`R: read::Read`) runs that "
       "module's trait's method, declared in the module's own file; a module that re-exports another "
       "crate's (`io::Write` of an `io/mod.rs` beside its no_std twin) none of the project's",
       {{"./src/lib.rs", "pub mod read;\npub mod io;\npub mod de;\n"},
        {"./src/read.rs", "pub trait Read<'de> {\n    fn parse_str(&mut self);\n}\npub struct StrRead;\n"
                          "impl<'de> Read<'de> for StrRead {\n    fn parse_str(&mut self) {}\n}\n"},
        {"./src/io/mod.rs", "#[cfg(not(feature = \"std\"))]\nmod core;\n#[cfg(feature = \"std\")]\npub use std::io::*;\n"},
        {"./src/io/core.rs", "pub trait Write {\n    fn write_all(&mut self);\n}\n"},
        {"./src/de.rs", "use crate::read::{self, StrRead};\nuse crate::io;\npub struct De<R> { read: R }\n"
                        "impl<'de, R: read::Read<'de>> De<R> {\n    fn string(&mut self) { self.read.parse_str(); }\n}\n"
                        "fn out<W: io::Write>(mut w: W) { w.write_all(); }\n"}},
       {"string -> parse_str@./src/read.rs:2"},
       {"string -> parse_str@./src/read.rs:6", "out -> write_all@./src/io/core.rs:2"}},
      {"Rust: a value bound by a trait that a glob `use` of the crate's module brings (`use super::plumbing::*`) "
       "runs that trait's method or its supertrait's, never a same-named method of a type, a type parameter of a "
       "longer name (`CB`) included, as a parameter or a field (bound by the impl holding the caller); under a "
       "glob of another crate's only, none of the project's",
       {{"./src/lib.rs", "pub mod iter;\n"},
        {"./src/iter/mod.rs", "pub mod plumbing;\npub mod chain;\npub mod other;\n"},
        {"./src/iter/plumbing.rs", "pub trait Consumer<I> {\n    fn split_at(self, index: usize);\n}\n"
                                   "pub trait UnindexedConsumer<I>: Consumer<I> {\n    fn split_off_left(&self);\n}\n"},
        {"./src/iter/chain.rs", "use super::plumbing::*;\nuse std::cmp;\npub struct Chain;\n"
                                "impl Chain {\n    fn split_at(self, index: usize) {}\n"
                                "    fn split_off_left(&self) {}\n}\n"
                                "fn drive<C>(consumer: C) where C: UnindexedConsumer<u8> {\n"
                                "    consumer.split_off_left();\n    consumer.split_at(1);\n}\n"},
        {"./src/iter/other.rs", "use rayon_core::*;\npub struct Other;\n"
                                "impl Other {\n    fn split_off_left(&self) {}\n}\n"
                                "fn far<C: UnindexedConsumer<u8>>(consumer: C) { consumer.split_off_left(); }\n"},
        {"./src/iter/probe.rs", "use crate::iter::plumbing::*;\npub struct P<C> { base: C }\n"
                                "impl P<u8> {\n    fn with<CB>(self, callback: CB) -> CB::Output\n    where\n        CB: UnindexedConsumer<u8>,\n    {\n"
                                "        callback.split_at(1)\n    }\n}\n"
                                "impl<C> P<C> where C: UnindexedConsumer<u8> {\n    fn left(&self) { self.base.split_off_left(); }\n}\n"
                                "pub struct Q<CB> { callback: CB }\n"
                                "impl<CB: UnindexedConsumer<u8>> Q<CB> {\n    fn on(self) { self.callback.split_at(2); }\n}\n"},
        {"./src/iter/cloned.rs", "use super::plumbing::*;\npub struct Cloned<C> { base: C }\n"
                                 "impl<C> Consumer<u8> for Cloned<C> where C: Consumer<u8> {\n"
                                 "    fn split_at(self, index: usize) { self.base.split_at(index); }\n}\n"
                                 "impl<C> UnindexedConsumer<u8> for Cloned<C> where C: UnindexedConsumer<u8> {\n"
                                 "    fn split_off_left(&self) { self.base.split_off_left(); }\n}\n"}},
       {"drive -> split_off_left@./src/iter/plumbing.rs:5", "drive -> split_at@./src/iter/plumbing.rs:2", "with -> split_at@./src/iter/plumbing.rs:2", "left -> split_off_left@./src/iter/plumbing.rs:5",
        "on -> split_at@./src/iter/plumbing.rs:2", "split_at -> split_at@./src/iter/plumbing.rs:2",
        "split_off_left -> split_off_left@./src/iter/plumbing.rs:5"},
       {"drive -> split_off_left@./src/iter/chain.rs:6", "drive -> split_at@./src/iter/chain.rs:5",
        "far -> split_off_left@./src/iter/plumbing.rs:5", "far -> split_off_left@./src/iter/other.rs:4"}},
  });
}

TEST(CallEvidence, RustPathsThroughACrateNoModuleOrUseNames) {
  run_cases({
      {"Rust: `idna::domain_to_ascii(d)` where no module, `use` or type of the crate is `idna`, and "
       "`::std::cmp::max(a, b)`, run another crate's function, never the crate's own function of the name; "
       "`crate::quirks::domain_to_ascii(d)` and a module the crate declares still run the crate's",
       {{"./src/lib.rs", "pub mod host;\npub mod quirks;\nmod punycode;\n"},
        {"./src/quirks.rs", "pub fn domain_to_ascii(d: &str) -> String {\n    String::new()\n}\n"
                            "pub fn max(a: u8, b: u8) -> u8 {\n    a\n}\n"},
        {"./src/punycode.rs", "pub fn encode(d: &str) {}\n"},
        {"./src/host.rs",
         "fn to_ascii(d: &str) {\n    idna::domain_to_ascii(d);\n}\n"
         "fn bigger(a: u8, b: u8) -> u8 {\n    ::std::cmp::max(a, b)\n}\n"
         "fn own(d: &str) {\n    crate::quirks::domain_to_ascii(d);\n}\n"
         "fn module(d: &str) {\n    crate::punycode::encode(d);\n}\n"}},
       {"own -> domain_to_ascii@./src/quirks.rs:1", "module -> encode@./src/punycode.rs:1"},
       {"to_ascii -> domain_to_ascii@./src/quirks.rs:1", "bigger -> max@./src/quirks.rs:4"}},
  });
}

TEST(CallEvidence, RustIteratorMethodsOnWhatTheLibrarysAdaptorsGive) {
  run_cases({
      {"Rust: `self.enumerate().max_by(..)`, `once(x).chain(self).product()` and `iterable.into_iter().max()` run "
       "the library's Iterator methods, never an inherent method of the crate's own type of the name in another "
       "file (a grouping map's `max_by`, `product`, `max`); a method the crate's type itself declares stays its",
       {{"./src/lib.rs", "pub mod grouping;\npub mod free;\npub trait Itertools: Iterator {\n"
                         "    fn position_max_by<F>(self, f: F) -> Option<usize>\n    where\n        Self: Sized,\n    {\n"
                         "        self.enumerate().max_by(|x, y| f(x, y)).map(|x| x.0)\n    }\n"
                         "    fn product1(mut self) -> Option<u8>\n    where\n        Self: Sized,\n    {\n"
                         "        self.next().map(|first| std::iter::once(first).chain(self).product())\n    }\n}\n"},
        {"./src/grouping.rs", "pub struct GroupingMap<I> {\n    iter: I,\n}\nimpl<I> GroupingMap<I> {\n"
                              "    pub fn max_by(self) {}\n    pub fn max(self) {}\n    pub fn product(self) {}\n"
                              "    pub fn sums(self) {}\n}\n"},
        {"./src/free.rs", "use crate::grouping::GroupingMap;\n"
                          "pub fn max<I>(iterable: I) -> Option<I::Item>\nwhere\n    I: IntoIterator,\n{\n"
                          "    iterable.into_iter().max()\n}\n"
                          "pub fn grouped(map: GroupingMap<u8>) {\n    map.sums();\n}\n"}},
       {"grouped -> sums@./src/grouping.rs:8"},
       {"position_max_by -> max_by@./src/grouping.rs:5", "product1 -> product@./src/grouping.rs:7",
        "max -> max@./src/grouping.rs:6"}},
  });
}

TEST(CallEvidence, RustBoundsUsedFromTheCratesRoot) {
  run_cases({
      {"Rust: a value bound by a trait that a `use` from the crate's root names (`use de::{SeqAccess, ..}`, as "
       "the 2015 edition writes the crate's own paths, and `use de::value::Access`) runs that trait's method in "
       "the module's file, never a same-named method of a type; another crate's path of the same shape (`use "
       "serde::de::Visitor`) none of the project's, the file's struct of the name included",
       {{"./src/lib.rs", "pub mod de;\npub mod private;\npub mod ser;\n"},
        {"./src/de/mod.rs", "pub mod value;\npub trait SeqAccess<'de> {\n    fn next_element(&mut self);\n}\n"
                            "pub trait Deserializer<'de> {\n    fn deserialize_bool(self);\n}\n"},
        {"./src/de/value.rs", "pub trait Access {\n    fn step(&self);\n}\n"},
        {"./src/private/mod.rs", "pub mod de;\n"},
        {"./src/private/de.rs", "use lib::*;\nuse de::{Deserializer, SeqAccess};\nuse de::value::Access;\n"
                                "pub struct Content;\nimpl Content {\n    fn next_element(&mut self) {}\n"
                                "    fn deserialize_bool(self) {}\n    fn step(&self) {}\n}\n"
                                "fn visit_seq<A>(mut seq: A) where A: SeqAccess<'static> {\n    seq.next_element();\n}\n"
                                "fn read<'de, D: Deserializer<'de>>(d: D) {\n    d.deserialize_bool();\n}\n"
                                "fn walk<T: Access>(t: T) {\n    t.step();\n}\n"},
        {"./src/ser.rs", "use serde::de::Visitor;\npub struct Visitor;\nimpl Visitor {\n    fn visit_str(&self) {}\n}\n"
                         "fn accept<V: Visitor>(v: V) {\n    v.visit_str();\n}\n"}},
       {"visit_seq -> next_element@./src/de/mod.rs:3", "read -> deserialize_bool@./src/de/mod.rs:6",
        "walk -> step@./src/de/value.rs:2"},
       {"visit_seq -> next_element@./src/private/de.rs:6", "read -> deserialize_bool@./src/private/de.rs:7",
        "walk -> step@./src/private/de.rs:8", "accept -> visit_str@./src/ser.rs:4"}},
      {"Rust: a bound written through a module that a `use` from the crate's root binds (`T: de::DeserializeSeed` "
       "under `use de::{self, ..}`, `S: ser::Serializer` under `use ser;`) is that module's trait; through another "
       "crate's module (`use serde::de;`) none of the project's",
       {{"./src/lib.rs", "pub mod de;\npub mod ser;\npub mod other;\n"},
        {"./src/de/mod.rs", "pub mod value;\npub trait DeserializeSeed<'de> {\n    fn deserialize(self);\n}\n"},
        {"./src/ser.rs", "pub trait Serializer {\n    fn serialize_unit(self);\n}\n"},
        {"./src/de/value.rs", "use de::{self, IntoDeserializer};\nuse ser;\npub struct Unit;\nimpl Unit {\n"
                              "    fn deserialize(self) {}\n    fn serialize_unit(self) {}\n}\n"
                              "fn variant_seed<T>(seed: T) where T: de::DeserializeSeed<'static> {\n    seed.deserialize();\n}\n"
                              "fn unit<S: ser::Serializer>(s: S) {\n    s.serialize_unit();\n}\n"},
        {"./src/other.rs", "use serde::de;\npub struct Seed;\nimpl Seed {\n    fn deserialize(self) {}\n}\n"
                           "fn seeded<T: de::DeserializeSeed<'static>>(t: T) {\n    t.deserialize();\n}\n"}},
       {"variant_seed -> deserialize@./src/de/mod.rs:3", "unit -> serialize_unit@./src/ser.rs:2"},
       {"variant_seed -> deserialize@./src/de/value.rs:5", "unit -> serialize_unit@./src/de/value.rs:6",
        "seeded -> deserialize@./src/other.rs:4", "seeded -> deserialize@./src/de/mod.rs:3"}},
  });
}

TEST(CallEvidence, RustValuesOfATypeAliasOfAnotherFile) {
  run_cases({
      {"Rust: a parameter of a type alias another file declares (`input: ParseStream` of `type ParseStream<'a> = "
       "&'a ParseBuffer<'a>`) runs the aliased type's methods, never a same-named method of another type",
       {{"./src/lib.rs", "pub mod parse;\npub mod token;\npub mod expr;\n"},
        {"./src/parse.rs", "pub struct ParseBuffer<'a> { cell: &'a u8 }\n"
                           "impl<'a> ParseBuffer<'a> {\n    pub fn peek(&self) -> bool { true }\n"
                           "    pub fn parse(&self) {}\n}\n"
                           "pub type ParseStream<'a> = &'a ParseBuffer<'a>;\n"},
        {"./src/token.rs", "pub struct Cursor;\nimpl Cursor {\n    pub fn peek(&self) -> bool { false }\n"
                           "    pub fn parse(&self) {}\n}\n"},
        {"./src/expr.rs", "use crate::parse::{ParseStream};\n"
                          "fn expr(input: ParseStream) {\n    if input.peek() {\n        input.parse();\n    }\n}\n"}},
       {"expr -> peek@./src/parse.rs:3", "expr -> parse@./src/parse.rs:4"},
       {"expr -> peek@./src/token.rs:3", "expr -> parse@./src/token.rs:4"}},
      {"Rust: an alias of the name of a trait (a private `type Rng = Small;`) leaves a value bound by the trait "
       "to the trait, never the aliased type's method",
       {{"./src/lib.rs", "pub mod rngs;\npub mod dist;\npub trait Rng {\n    fn gen(&mut self);\n}\n"},
        {"./src/rngs/mod.rs", "pub mod small;\n"},
        {"./src/rngs/small.rs", "type Rng = Small;\npub struct Small;\nimpl Small {\n    fn next_u32(&mut self) {}\n}\n"},
        {"./src/dist.rs", "use crate::Rng;\nfn sample<R: Rng>(rng: &mut R) {\n    rng.next_u32();\n}\n"}},
       {},
       {"sample -> next_u32@./src/rngs/small.rs:4"}},
  });
}

TEST(CallEvidence, RustMethodsOnValuesNothingTypes) {
  run_cases({
      {"Rust: a method called on a value the file does not type (a closure's parameter) takes the one method "
       "of the name the other files hold, and none when they hold several",
       {{"./src/lib.rs", "pub mod bytes;\npub mod text;\npub mod user;\n"},
        {"./src/bytes.rs", "pub struct Match;\nimpl Match {\n    pub fn start(&self) {}\n    pub fn shortest(&self) {}\n}\n"},
        {"./src/text.rs", "pub struct Match;\nimpl Match {\n    pub fn start(&self) {}\n}\n"},
        {"./src/user.rs", "pub fn spans(v: Vec<u8>) {\n    v.iter().map(|m| m.start());\n    v.iter().map(|w| w.shortest());\n}\n"}},
       {"spans -> shortest@./src/bytes.rs:4"},
       {"spans -> start@./src/bytes.rs:3", "spans -> start@./src/text.rs:3"}},
  });
}

// A field of an object of the runtime's own class (`request.headers` of a
// `@param {Request} request`, `url.searchParams` of a `new URL()`) is the
// runtime's too: its methods are none of the project's that a match by
// name would pick. A class of the project of such a name, imported, is
// still followed through its fields.
TEST(CallEvidence, ScriptFieldsOfTheRuntimesObjects) {
  run_cases({
      {"fields of a Request, a Response, a URL and the document's elements",
       {{"./src/cookie.js", "export class CookieJar {\n  get (name) { return name }\n"
                            "  delete (name) { return name }\n  setAttribute (k) { return k }\n  add (k) { return k }\n}\n"},
        {"./src/respond.js", "import { CookieJar } from './cookie.js'\n"
                             "/**\n * @param {Request} request\n * @param {HTMLElement} root\n */\n"
                             "export function respond (request, root) {\n  const o = request.headers.get('origin')\n"
                             "  const url = new URL(request.url)\n  url.searchParams.delete('x')\n"
                             "  root.firstElementChild.setAttribute('k')\n  return new CookieJar(o)\n}\n"
                             "/** @param {Response} response */\nexport function read (response) {\n"
                             "  const headers = response.headers\n  return headers.get('x')\n}\n"
                             "/** @param {Element} dom */\nexport function prepare (dom) {\n"
                             "  dom.classList.add('editor')\n}\n"},
        {"./src/request.ts", "import { HeaderBag } from './bag'\nexport class Request {\n"
                             "  headers: HeaderBag = new HeaderBag()\n}\n"},
        {"./src/bag.ts", "export class HeaderBag {\n  get(name: string) { return name }\n}\n"},
        {"./src/serve.ts", "import { Request } from './request'\n"
                           "export function serve(request: Request) {\n  return request.headers.get('a')\n}\n"
                           "export function raw(r: globalThis.Request, u: URL) {\n"
                           "  u.searchParams.delete('a')\n  return r.headers.get('a')\n}\n"}},
       {"respond -> CookieJar@./src/cookie.js:1", "serve -> get@./src/bag.ts:2"},
       {"respond -> get@./src/cookie.js:2", "respond -> delete@./src/cookie.js:3",
        "respond -> setAttribute@./src/cookie.js:4", "read -> get@./src/cookie.js:2", "prepare -> add@./src/cookie.js:5",
        "raw -> get@./src/bag.ts:2",
        "raw -> get@./src/cookie.js:2", "raw -> delete@./src/cookie.js:3"}},
      {"a field of another file's class declared as a Request",
       {{"./src/other.ts", "export class Ctx {\n  req: Request = new Request('x')\n}\n"},
        {"./src/jar.ts", "export class Jar {\n  get(n: string) { return n }\n}\n"},
        {"./src/user.ts", "import { Ctx } from './other'\nimport { Jar } from './jar'\n"
                          "export function handle(c: Ctx) {\n  new Jar()\n  return c.req.headers.get('a')\n}\n"}},
       {"handle -> Jar@./src/jar.ts:1"},
       {"handle -> get@./src/jar.ts:2"}},
  });
}

// An object literal's function written in a class field's value (`g = new
// Gesture({ now: () => this.now() })`) is that object's: `this.now()` in
// the class runs the class's own member of the name.
TEST(CallEvidence, TypeScriptClassMembersBeforeTheirFieldsObjectLiterals) {
  run_cases({
      {"an arrow-function field and a literal's function of its name",
       {{"./src/v.ts", "class Gesture {\n  constructor(private opts: { now: () => number }) {}\n}\n"
                       "export class Virtualizer {\n  private g = new Gesture({\n    now: () => this.now(),\n  })\n"
                       "  private now = () => Date.now()\n  run() {\n    return this.now()\n  }\n}\n"}},
       {"now -> now@./src/v.ts:8", "run -> now@./src/v.ts:8"},
       {"now -> now@./src/v.ts:6", "run -> now@./src/v.ts:6"}},
  });
}

// A type a TypeScript file imports as a type alone from another package
// (`import type { Ctx } from '@milkdown/ctx'`) is that package's, as one
// imported as a value is: its methods are none of the project's (the
// file's import of a class that has one of the name notwithstanding).
TEST(CallEvidence, TypeScriptTypesImportedAsTypesFromPackages) {
  run_cases({
      {"a parameter of a package's type and one of the project's",
       {{"./src/view.ts", "import type { Ctx } from '@milkdown/ctx'\nimport { Manager } from './commands'\n"
                          "export function make(ctx: Ctx) {\n  return ctx.get('a')\n}\n"
                          "export function use(m: Manager) {\n  return m.get('b')\n}\n"},
        {"./src/commands.ts", "export class Manager {\n  get(slice: string) { return slice }\n}\n"}},
       {"use -> get@./src/commands.ts:2"},
       {"make -> get@./src/commands.ts:2"}},
  });
}

// A method written in a JavaScript object literal (`{ has(t, k) {} }`)
// runs through that object, as TypeScript's do: a Proxy's trap is no
// method of a Map nothing types. What a factory returns holds its
// literal's methods; a function given as a property's value (`{ get:
// function (k) {} }`, the older way of writing such objects) is still met
// by name.
TEST(CallEvidence, JavaScriptMethodsWrittenInObjectLiterals) {
  run_cases({
      {"a Proxy's traps, a factory's object and an object of property values",
       {{"./src/proxy.js", "export function proxy (v) {\n  return new Proxy(v, {\n    has (target, prop) {\n"
                           "      return true\n    }\n  })\n}\n"},
        {"./src/serializer.js", "export function make_serializer () {\n  return {\n    add_node (i) { return i }\n"
                                "  }\n}\n"},
        {"./src/side.js", "export function getSideChannel () {\n  var channel = {\n"
                          "    get: function (key) { return key }\n  }\n  return channel\n}\n"},
        {"./src/each.js", "import { proxy } from './proxy.js'\nimport { make_serializer } from './serializer.js'\n"
                          "import { getSideChannel } from './side.js'\n"
                          "export function each (values) {\n  proxy(1)\n  return values.has(2)\n}\n"
                          "export function render () {\n  const s = make_serializer()\n  return s.add_node(1)\n}\n"
                          "export function use (c) {\n  getSideChannel()\n  return c.get(1)\n}\n"}},
       {"render -> add_node@./src/serializer.js:3", "use -> get@./src/side.js:3"},
       {"each -> has@./src/proxy.js:3"}},
  });
}

// A local given a value or nothing (`map.get(key) || null`, `?? null`,
// `|| undefined`) holds that value's object when it holds one: its type
// is the value's, not left to a match by name.
TEST(CallEvidence, ScriptLocalsGivenAValueOrNothing) {
  run_cases({
      {"a map's value or null, in JavaScript and TypeScript",
       {{"./src/item.js", "export class AbstractContent {\n  getContent () { return [] }\n}\n"
                          "export class ContentAny {\n  getContent () { return [1] }\n}\n"
                          "export class Item {\n  constructor (c) {\n    /** @type {AbstractContent} */\n"
                          "    this.content = c\n  }\n}\n"},
        {"./src/use.js", "import { Item } from './item.js'\n/** @param {Map<string, Item>} map */\n"
                         "export function first (map, key) {\n  const v = map.get(key) || null\n"
                         "  return v !== null ? v.content.getContent() : undefined\n}\n"},
        {"./src/use.ts", "import { Item } from './item.js'\n"
                         "export function second(map: Map<string, Item>, key: string) {\n"
                         "  const v = map.get(key) || undefined\n  return v?.content.getContent()\n}\n"}},
       {"first -> getContent@./src/item.js:2", "second -> getContent@./src/item.js:2"},
       {"first -> getContent@./src/item.js:5", "second -> getContent@./src/item.js:5"}},
  });
}

TEST(CallEvidence, JavaFieldsAsArguments) {
  run_cases({
      {"Java: a field of the caller's class (or of one enclosing it) handed as an argument is of its declared type: "
       "`join(LIST, SEP)` of a `String[]` and a `char` is `join(Object[], char)`",
       {{"./src/u/Strings.java", "package u;\npublic class Strings {\n"
                                 "  public static String join(java.util.Iterator<?> it, String sep) { return null; }\n"
                                 "  public static String join(Object[] array, char sep) { return null; }\n"
                                 "  public static String join(Iterable<?> it, char sep) { return null; }\n}\n"},
        {"./src/u/StringsTest.java", "package u;\npublic class StringsTest {\n"
                                     "  private static final String[] LIST = {\"a\"};\n  private static final char SEP = ';';\n"
                                     "  void t() {\n    Strings.join(LIST, SEP);\n  }\n"
                                     "  class Inner {\n    void inner() {\n      Strings.join(LIST, SEP);\n    }\n  }\n}\n"}},
       {"t -> join@./src/u/Strings.java:4", "inner -> join@./src/u/Strings.java:4"},
       {"t -> join@./src/u/Strings.java:3", "t -> join@./src/u/Strings.java:5", "inner -> join@./src/u/Strings.java:3"}},
      {"Java: what the platform's factories and conversions give tells overloads apart (`Collections.emptyMap()` "
       "is a Map, never the Collection overload; `Double.doubleToLongBits(x)` a long), and so does a local declared "
       "with a collection interface",
       {{"./src/v/Validate.java", "package v;\npublic class Validate {\n"
                                  "  public static void notEmpty(java.util.Collection<?> c, String m) {}\n"
                                  "  public static void notEmpty(java.util.Map<?, ?> c, String m) {}\n"
                                  "  public static void notEmpty(Object[] c, String m) {}\n}\n"},
        {"./src/v/EqualsBuilder.java", "package v;\npublic class EqualsBuilder {\n"
                                       "  public EqualsBuilder append(Object l, Object r) { return this; }\n"
                                       "  public EqualsBuilder append(long l, long r) { return this; }\n"
                                       "  public EqualsBuilder append(double l, double r) {\n"
                                       "    return append(Double.doubleToLongBits(l), Double.doubleToLongBits(r));\n  }\n}\n"},
        {"./src/v/ValidateTest.java", "package v;\nimport java.util.Collections;\nimport java.util.Map;\n"
                                      "public class ValidateTest {\n  void t(Map<String, String> m) {\n"
                                      "    Validate.notEmpty(Collections.emptyMap(), \"MSG\");\n    Validate.notEmpty(m, \"MSG\");\n"
                                      "  }\n  void list() {\n    Validate.notEmpty(Collections.singletonList(1), \"MSG\");\n  }\n}\n"}},
       {"t -> notEmpty@./src/v/Validate.java:4", "append -> append@./src/v/EqualsBuilder.java:4",
        "list -> notEmpty@./src/v/Validate.java:3"},
       {"t -> notEmpty@./src/v/Validate.java:3", "t -> notEmpty@./src/v/Validate.java:5",
        "append -> append@./src/v/EqualsBuilder.java:3", "list -> notEmpty@./src/v/Validate.java:4"}},
      {"Java: an array handed at a varargs' place takes the overload whose pack is of its element "
       "(`insert(i, null, booleans)` is `insert(int, boolean[], boolean...)`, not `<T> insert(int, T[], T...)`)",
       {{"./src/w/ArrayUtils.java", "package w;\npublic class ArrayUtils {\n"
                                    "  public static boolean[] insert(int index, boolean[] array, boolean... values) { return null; }\n"
                                    "  public static <T> T[] insert(int index, T[] array, T... values) { return null; }\n}\n"},
        {"./src/w/InsertTest.java", "package w;\npublic class InsertTest {\n  void booleans() {\n"
                                    "    final boolean[] array = {true};\n    ArrayUtils.insert(42, null, array);\n  }\n}\n"}},
       {"booleans -> insert@./src/w/ArrayUtils.java:3"},
       {"booleans -> insert@./src/w/ArrayUtils.java:4"}},
      {"Java: a field holding an array of arrays takes the overload of that array, not one of no arguments",
       {{"./src/z/TestBuilder.java", "package z;\npublic class TestBuilder {\n"
                                     "  static final String[][] DATA = {{\"a\"}};\n"
                                     "  public void testForward() {\n    testForward(null, DATA);\n  }\n"
                                     "  static void testForward(Object tz, String[][] data) {}\n}\n"}},
       {"testForward -> testForward@./src/z/TestBuilder.java:7"},
       {"testForward -> testForward@./src/z/TestBuilder.java:4"}},
  });
}

// A Java class is seen by its simple name where the language scopes it: a
// local class in its own method only, a member class in its outer class and
// that class's heirs; another class's member class of a name never hides the
// package's or an imported package's top-level class of it.
TEST(CallEvidence, JavaClassesSeenWhereTheyAreDeclared) {
  run_cases({
      {"Java: `new Args1()` under `import p.args.*` is the imported package's class, not a member class of that "
       "name in another file of the package, which its own file and its outer class's heirs still see; a local "
       "class is made in its own method only, elsewhere the package's class of the name is; a member class "
       "written on one line with its methods is no local class of them",
       {{"./src/p/args/Args1.java", "package p.args;\npublic class Args1 {\n}\n"},
        {"./src/p/MyClass.java", "package p;\npublic class MyClass {\n}\n"},
        {"./src/p/OtherTest.java", "package p;\npublic class OtherTest {\n  public class Args1 {\n  }\n"
                                   "  void own() {\n    new Args1();\n    new Main();\n  }\n"
                                   "  static class Main { public boolean equals(Object o) { return true; } }\n}\n"},
        {"./src/p/SubTest.java", "package p;\nimport p.args.*;\npublic class SubTest extends OtherTest {\n  void inherits() {\n"
                                 "    new Args1();\n  }\n}\n"},
        {"./src/p/MainTest.java", "package p;\nimport p.args.*;\npublic class MainTest {\n  void declares() {\n"
                                  "    class MyClass {\n    }\n    new MyClass();\n  }\n  void uses() {\n"
                                  "    new Args1();\n    new MyClass();\n  }\n}\n"}},
       {"uses -> Args1@./src/p/args/Args1.java:2", "uses -> MyClass@./src/p/MyClass.java:2",
        "declares -> MyClass@./src/p/MainTest.java:5", "own -> Args1@./src/p/OtherTest.java:3",
        "inherits -> Args1@./src/p/OtherTest.java:3", "own -> Main@./src/p/OtherTest.java:9"},
       {"uses -> Args1@./src/p/OtherTest.java:3", "uses -> MyClass@./src/p/MainTest.java:5",
        "declares -> MyClass@./src/p/MyClass.java:2", "inherits -> Args1@./src/p/args/Args1.java:2"}},
  });
}

TEST(CallEvidence, JavaBuilderChains) {
  run_cases({
      {"Java: a chain on a nested builder (`Leaf.builder(\"x\").required(true).build()`) reaches the builder of the "
       "class named, through a base's method whose result is the builder's own type parameter; never another "
       "nested class's `Builder`",
       {{"./src/p/Outer.java",
         "package p;\npublic class Outer {\n"
         "  public static class Spec {\n    public static abstract class Builder<T extends Builder<T>> {\n"
         "      public T required(boolean b) { return self(); }\n      protected abstract T self();\n    }\n  }\n"
         "  public static class Help {\n    public static class Builder {\n      public Help build() { return null; }\n    }\n  }\n"
         "  public static class Leaf extends Spec {\n"
         "    public static Leaf.Builder builder(String name) { return null; }\n"
         "    public static class Builder extends Spec.Builder<Builder> {\n"
         "      protected Builder self() { return this; }\n      public Leaf build() { return null; }\n    }\n  }\n"
         "  public static class Other {\n    public static class Builder {\n      public Other build() { return null; }\n    }\n  }\n}\n"},
        {"./src/p/UseTest.java", "package p;\nimport p.Outer.Leaf;\npublic class UseTest {\n"
                                 "  void t() {\n    Leaf.builder(\"x\").build();\n  }\n"
                                 "  void u() {\n    Leaf.builder(\"x\").required(true).build();\n  }\n}\n"}},
       {"t -> build@./src/p/Outer.java:18", "u -> build@./src/p/Outer.java:18"},
       {"t -> build@./src/p/Outer.java:11", "t -> build@./src/p/Outer.java:23", "u -> build@./src/p/Outer.java:11",
        "u -> build@./src/p/Outer.java:23"}},
      {"Java: a test base's `T getEncoder()` (T an encoder, not the test) leaves the object unknown: the one "
       "method of the name is the match",
       {{"./src/c/Soundex.java", "package c;\npublic class Soundex {\n  public String soundex(String s) { return s; }\n}\n"},
        {"./src/c/EncoderTest.java", "package c;\npublic abstract class EncoderTest<T> {\n"
                                     "  protected T getEncoder() { return null; }\n}\n"},
        {"./src/c/SoundexTest.java", "package c;\npublic class SoundexTest extends EncoderTest<Soundex> {\n"
                                     "  void t() {\n    getEncoder().soundex(\"x\");\n  }\n}\n"}},
       {"t -> soundex@./src/c/Soundex.java:3"},
       {}},
      {"Java: what a generic helper of the caller's class hands back (`closeAfter(new Stream(..)).reject()`) is no "
       "object of the caller's class, whose own `reject()` is another method",
       {{"./src/s/Stream.java", "package s;\npublic class Stream {\n  public Stream reject(Class<?> c) { return this; }\n}\n"},
        {"./src/s/StreamTest.java", "package s;\npublic class StreamTest {\n"
                                    "  <T> T closeAfter(T t) { return t; }\n  public void reject() {}\n"
                                    "  void rejectOnly() {\n    closeAfter(new Stream()).reject(Integer.class);\n  }\n}\n"}},
       {},
       {"rejectOnly -> reject@./src/s/StreamTest.java:4"}},
  });
}

TEST(CallEvidence, JavaNestedClassesAndStaticImports) {
  // One outer file holding nested classes, as picocli's CommandLine does.
  const File outer{"./src/p/Outer.java",
                   "package p;\npublic class Outer {\n  public static class Model {\n    public static class Leaf {\n"
                   "      public static Leaf.Builder builder(String name, String... names) { return null; }\n"
                   "      public static Leaf.Builder builder(String[] names) { return null; }\n"
                   "      public static class Builder {\n        public Builder required(boolean b) { return this; }\n"
                   "      }\n    }\n    public static class Other {\n"
                   "      public static Other builder(String name) { return null; }\n    }\n  }\n"
                   "  public static class Help {\n    public Help(int x) {}\n  }\n"
                   "  static class Assert {\n    static void assertTrue(boolean c, String m) {}\n  }\n"
                   "  public static class Matcher {\n    public static void match(String s) {}\n  }\n}\n"};
  run_cases({
      {"Java: a nested class an import names (`import p.Outer.Model.Leaf`) is its outer class's file's, and its "
       "static method the overload its arguments take (a text is never a `String[]`)",
       {outer,
        {"./src/q/UseTest.java", "package q;\nimport p.Outer.Model.Leaf;\nimport p.Outer.Help;\npublic class UseTest {\n"
                                 "  void t() {\n    Leaf.builder(\"x\");\n    new Help(1);\n  }\n}\n"},
        {"./src/q/Qualified.java", "package q;\nimport p.Outer;\npublic class Qualified {\n"
                                   "  void named() {\n    Outer.Model.Other.builder(\"x\");\n  }\n}\n"},
        {"./src/p/Sibling.java", "package p;\npublic class Sibling {\n"
                                 "  void sibling() {\n    Outer.Model.Leaf.builder(\"x\");\n  }\n}\n"}},
       {"t -> builder@./src/p/Outer.java:5", "t -> Help@./src/p/Outer.java:15", "named -> builder@./src/p/Outer.java:12",
        "sibling -> builder@./src/p/Outer.java:5"},
       {"t -> builder@./src/p/Outer.java:6", "t -> builder@./src/p/Outer.java:12", "named -> builder@./src/p/Outer.java:5",
        "sibling -> builder@./src/p/Outer.java:12"}},
      {"Java: a bare call a static import of a class outside the project answers (`import static org.junit.Assert.*`) "
       "is that class's, never a same-named method of another class of the package; one a static import of a "
       "nested class of the project names is that class's",
       {outer,
        {"./src/p/OuterTest.java", "package p;\nimport static org.junit.Assert.*;\nimport static p.Outer.Matcher.match;\n"
                                   "public class OuterTest {\n  void t() {\n    assertTrue(true);\n    match(\"a\");\n  }\n}\n"},
        {"./src/p/Plain.java", "package p;\npublic class Plain {\n  void plain() {\n    assertTrue(true, \"m\");\n  }\n}\n"}},
       {"t -> match@./src/p/Outer.java:22"},
       {"t -> assertTrue@./src/p/Outer.java:19"}},
      {"Java: beside a static import of all of a project class's members (`import static p.Outer.*`), a bare "
       "call a library's static import answers is still the library's: a method of a class nested in the "
       "project class is none of that class's own members",
       {outer,
        {"./src/p/OuterStarTest.java", "package p;\nimport static org.junit.Assert.*;\nimport static p.Outer.*;\n"
                                       "public class OuterStarTest {\n  void t() {\n    assertTrue(true);\n"
                                       "    assertTrue(false, \"m\");\n  }\n}\n"}},
       {},
       {"t -> assertTrue@./src/p/Outer.java:19"}},
  });
}

TEST(CallEvidence, JavaClassesWrittenWithTheirPackage) {
  run_cases({
      {"Java: `org.m.core.AllOf.allOf(..)` is that package's class's method (a nested one's too), never the "
       "caller's own method of the name; a platform class so written is no class of the project",
       {{"./src/org/m/core/AllOf.java", "package org.m.core;\npublic class AllOf {\n"
                                        "  public static int allOf(int a) { return a; }\n"
                                        "  public static int allOf(int a, int b) { return a; }\n"
                                        "  public static class Inner {\n    public static void go() {}\n  }\n}\n"},
        {"./src/org/m/other/AllOf.java", "package org.m.other;\npublic class AllOf {\n"
                                         "  public static int allOf(int a) { return a; }\n}\n"},
        {"./src/org/m/Arrays.java", "package org.m;\npublic class Arrays {\n"
                                    "  public static void asList(int a) {}\n}\n"},
        {"./src/org/m/Matchers.java", "package org.m;\npublic class Matchers {\n"
                                      "  public static int allOf(int a, int b) {\n"
                                      "    return org.m.core.AllOf.allOf(a, b);\n  }\n"
                                      "  public static int allOf(int a) {\n"
                                      "    return org.m.core.AllOf.allOf(a);\n  }\n"
                                      "  void nested() {\n    org.m.core.AllOf.Inner.go();\n  }\n"
                                      "  void platform() {\n    java.util.Arrays.asList(1);\n  }\n}\n"}},
       {"allOf -> allOf@./src/org/m/core/AllOf.java:4", "allOf -> allOf@./src/org/m/core/AllOf.java:3",
        "nested -> go@./src/org/m/core/AllOf.java:6"},
       {"allOf -> allOf@./src/org/m/Matchers.java:3", "allOf -> allOf@./src/org/m/Matchers.java:6",
        "allOf -> allOf@./src/org/m/other/AllOf.java:3", "platform -> asList@./src/org/m/Arrays.java:3"}},
  });
}

TEST(CallEvidence, JavaResultsOfABasesMethodAsArguments) {
  run_cases({
      {"Java: what a base's method in another file returns picks the overload it is handed to "
       "(`parser.parse(newReader(path))` is `parse(Reader)`, not `parse(File)`)",
       {{"./src/u/Parser.java", "package u;\nimport java.io.*;\npublic class Parser {\n"
                                "  public void parse(File f) {}\n  public void parse(Reader r) {}\n"
                                "  public void parse(InputStream s) {}\n}\n"},
        {"./src/u/ParserTestCase.java", "package u;\nimport java.io.*;\npublic class ParserTestCase {\n"
                                        "  public static Reader newReader(String path) { return null; }\n}\n"},
        {"./src/u/CsvTest.java", "package u;\npublic class CsvTest extends ParserTestCase {\n"
                                 "  void t() {\n    Parser parser = new Parser();\n"
                                 "    parser.parse(newReader(\"x.csv\"));\n  }\n}\n"}},
       {"t -> parse@./src/u/Parser.java:5", "t -> newReader@./src/u/ParserTestCase.java:4"},
       {"t -> parse@./src/u/Parser.java:4", "t -> parse@./src/u/Parser.java:6"}},
  });
}

TEST(CallEvidence, JavaOverloadsByTheArgumentsHierarchy) {
  // One formatter with overloads for two interfaces of the project and for
  // Object; which one an object goes to its class's bases say.
  const File printer{"./src/f/Printer.java", "package f;\npublic class Printer {\n"
                                             "  public String print(Instant i) { return null; }\n"
                                             "  public String print(Partial p) { return null; }\n"
                                             "  public String print(long millis) { return null; }\n"
                                             "  public static String usage(Printer p, int w) { return null; }\n"
                                             "  public static String usage(Object o, int w) { return null; }\n"
                                             "  public String print(Object o) { return null; }\n}\n"};
  run_cases({
      {"Java: an object of a class goes to the overload of an interface its hierarchy implements (through a base "
       "of another file), and to Object's before another class's of the project",
       {printer,
        {"./src/f/Instant.java", "package f;\npublic interface Instant {\n  long millis();\n}\n"},
        {"./src/f/Partial.java", "package f;\npublic interface Partial {\n  int size();\n}\n"},
        {"./src/f/AbstractInstant.java", "package f;\npublic abstract class AbstractInstant implements Instant {\n"
                                         "  public String toString(Printer p) {\n    return p.print(this);\n  }\n}\n"},
        {"./src/f/DateTime.java", "package f;\npublic class DateTime extends AbstractInstant {\n"
                                  "  public long millis() { return 0; }\n}\n"},
        {"./src/g/Use.java", "package g;\nimport f.*;\npublic class Use {\n"
                             "  void t(Printer p) {\n    DateTime d = new DateTime();\n    p.print(d);\n  }\n"
                             "  void u() {\n    Printer.usage(new Use(), 80);\n  }\n}\n"}},
       {"toString -> print@./src/f/Printer.java:3", "t -> print@./src/f/Printer.java:3",
        "u -> usage@./src/f/Printer.java:7"},
       {"toString -> print@./src/f/Printer.java:4", "t -> print@./src/f/Printer.java:4",
        "toString -> print@./src/f/Printer.java:8", "t -> print@./src/f/Printer.java:8",
        "u -> usage@./src/f/Printer.java:6"}},
      {"Java: a parameter of a nested class (`Languages.LanguageSet langs`) is of that class, not of the class "
       "around it: an object of it takes that overload, never the String one",
       {{"./src/b/Languages.java", "package b;\npublic class Languages {\n  public static abstract class LanguageSet {\n  }\n"
                                   "  public static final class SomeLanguages extends LanguageSet {\n  }\n}\n"},
        {"./src/b/NameType.java", "package b;\npublic enum NameType {\n  ASH, GEN;\n}\n"},
        {"./src/b/RuleType.java", "package b;\npublic enum RuleType {\n  RULES, EXACT;\n}\n"},
        {"./src/b/Rule.java", "package b;\nimport java.util.*;\npublic class Rule {\n"
                              "  public static Map<String, List<Rule>> getInstanceMap(final NameType nameType, final RuleType rt,\n"
                              "      final Languages.LanguageSet langs) { return null; }\n"
                              "  public static Map<String, List<Rule>> getInstanceMap(final NameType nameType, final RuleType rt,\n"
                              "      final String lang) { return null; }\n}\n"},
        {"./src/b/PhoneticEngine.java", "package b;\npublic class PhoneticEngine {\n  private final NameType nameType = null;\n"
                                        "  public String encode(String input, final Languages.LanguageSet languageSet) {\n"
                                        "    Rule.getInstanceMap(this.nameType, RuleType.RULES, languageSet);\n    return null;\n  }\n}\n"}},
       {"encode -> getInstanceMap@./src/b/Rule.java:4"},
       {"encode -> getInstanceMap@./src/b/Rule.java:6"}},
  });
}

TEST(CallEvidence, JavaFixedArityBeforeVarargs) {
  run_cases({
      {"Java: `checkArgument(b, \"text\")` is the fixed `(boolean, Object)`, never `(boolean, String, Object...)`; "
       "three arguments the varargs one takes alone, and an array at the pack's place the varargs one",
       {{"./src/c/Preconditions.java", "package c;\npublic final class Preconditions {\n"
                                       "  public static void checkArgument(boolean b) {}\n"
                                       "  public static void checkArgument(boolean b, Object message) {}\n"
                                       "  public static void checkArgument(boolean b, String template, Object... args) {}\n}\n"},
        {"./src/c/Use.java", "package c;\nimport static c.Preconditions.checkArgument;\npublic class Use {\n"
                             "  void two(int n) {\n    checkArgument(n > 0, \"n must be positive\");\n  }\n"
                             "  void three(int n) {\n    checkArgument(n > 0, \"n %s\", n);\n  }\n"
                             "  void array(Object[] xs) {\n    checkArgument(true, \"%s\", xs);\n  }\n}\n"}},
       {"two -> checkArgument@./src/c/Preconditions.java:4", "three -> checkArgument@./src/c/Preconditions.java:5",
        "array -> checkArgument@./src/c/Preconditions.java:5"},
       {"two -> checkArgument@./src/c/Preconditions.java:5", "three -> checkArgument@./src/c/Preconditions.java:4"}},
      {"Java: a text literal is no object of a class of the project: `builder(\"-a\")` gathers it into the varargs "
       "of `builder(String, String...)`, never the fixed `builder(Spec)`",
       {{"./src/b/Spec.java", "package b;\npublic class Spec {\n"
                              "  public static Spec builder(String name, String... names) { return null; }\n"
                              "  public static Spec builder(Spec original) { return null; }\n}\n"},
        {"./src/b/Use.java", "package b;\npublic class Use {\n  void t() {\n    Spec.builder(\"-a\");\n  }\n}\n"}},
       {"t -> builder@./src/b/Spec.java:3"},
       {"t -> builder@./src/b/Spec.java:4"}},
      {"Java: where the varargs gather arguments, a fixed overload wins only by what they fit: `run(X.class)` is "
       "`run(Class<?>...)`, not `run(Runner)`; a String field is never `describe(Class<?>)`",
       {{"./src/r/Core.java", "package r;\npublic class Core {\n"
                              "  public void run(Class<?>... classes) {}\n  public void run(Runner runner) {}\n"
                              "  public static void describe(String name, Object... marks) {}\n"
                              "  public static void describe(Class<?> c) {}\n}\n"},
        {"./src/r/Runner.java", "package r;\npublic abstract class Runner {\n}\n"},
        {"./src/r/Use.java", "package r;\npublic class Use {\n  private final String names = \"a\";\n"
                             "  void t(Core core) {\n    core.run(Use.class);\n    Core.describe(names);\n  }\n}\n"}},
       {"t -> run@./src/r/Core.java:3", "t -> describe@./src/r/Core.java:5"},
       {"t -> run@./src/r/Core.java:4", "t -> describe@./src/r/Core.java:6"}},
  });
}

// Two classes with methods of one name: only the declared type of what a
// call is made on says whose method runs.
TEST(CallEvidence, CSharpDeclaredTypes) {
  const File reader{"./src/Reader.cs",
                    "namespace Io {\n  public class Reader {\n    public void Flush() {}\n    public void Close() {}\n  }\n}\n"};
  const File writer{"./src/Writer.cs",
                    "namespace Io {\n  public class Writer {\n    public void Flush() {}\n    public void Close() {}\n  }\n}\n"};
  run_cases({
      {"C#: a parameter, a field, a property (through `this.` too), a local declared or made by `new`, a "
       "`foreach`, `using` and `catch` variable reach their declared class's method; a type the project does "
       "not hold (`Stream`, `string`) reaches none",
       {reader, writer,
        {"./src/Job.cs",
         "using System.IO;\nnamespace Io {\n  public class Job {\n    private Reader reader;\n"
         "    public Writer Output { get; set; }\n"
         "    public void Run(Reader given, Stream raw, string name) {\n      given.Flush();\n      reader.Close();\n"
         "      this.Output.Flush();\n      raw.Close();\n      name.Close();\n    }\n"
         "    public void Loop(System.Collections.Generic.List<Writer> all) {\n"
         "      foreach (Writer w in all) { w.Close(); }\n      var made = new Reader();\n      made.Close();\n"
         "      using (var r = new Writer()) { r.Flush(); }\n    }\n"
         "    public void Guard() {\n      try { } catch (Failure e) { e.Close(); }\n    }\n  }\n"
         "  public class Failure : System.Exception {\n    public void Close() {}\n  }\n}\n"}},
       {"Run -> Flush@./src/Reader.cs:3", "Run -> Close@./src/Reader.cs:4", "Run -> Flush@./src/Writer.cs:3",
        "Loop -> Close@./src/Writer.cs:4", "Loop -> Close@./src/Reader.cs:4", "Loop -> Flush@./src/Writer.cs:3",
        "Guard -> Close@./src/Job.cs:24"},
       {"Run -> Close@./src/Writer.cs:4", "Run -> Close@./src/Job.cs:24", "Loop -> Flush@./src/Reader.cs:3",
        "Guard -> Close@./src/Reader.cs:4", "Guard -> Close@./src/Writer.cs:4"}},
      {"C#: `base.M()` runs the base class's method, never the caller's own override; a static call names its "
       "class, `new X(..).M()` X's method; `int.Parse` and `Console.WriteLine` are the platform's",
       {reader,
        {"./src/Buffered.cs",
         "namespace Io {\n  public class Buffered : Reader {\n    public new void Flush() {\n      base.Flush();\n"
         "      Factory.Make();\n      int.Parse(\"1\");\n      System.Console.WriteLine();\n    }\n"
         "    public static void Parse(string s) {}\n    public static void WriteLine() {}\n"
         "    public void Close() {\n      new Reader().Close();\n    }\n  }\n"
         "  public static class Factory {\n    public static Reader Make() { return new Reader(); }\n  }\n}\n"}},
       {"Flush -> Flush@./src/Reader.cs:3", "Flush -> Make@./src/Buffered.cs:16", "Close -> Close@./src/Reader.cs:4"},
       {"Flush -> Flush@./src/Buffered.cs:3", "Flush -> Parse@./src/Buffered.cs:9",
        "Flush -> WriteLine@./src/Buffered.cs:10", "Close -> Close@./src/Buffered.cs:11"}},
      {"C#: a call on an object no declaration types (a call's result, another object's property) reaches a "
       "method by its name only where one class of the project has it, the caller's own class no likelier",
       {reader,
        {"./src/Log.cs", "namespace Io {\n  public class Log {\n    public void Mark() {}\n  }\n"
                         "  public class Use {\n    public void Run(Registry r) {\n      r.Current.Flush();\n"
                         "      r.Current.Mark();\n    }\n    public void Flush() {}\n  }\n}\n"}},
       {"Run -> Mark@./src/Log.cs:3"},
       {"Run -> Flush@./src/Reader.cs:3", "Run -> Flush@./src/Log.cs:10"}},
      {"C#: a call through a property or field that another file's class declares (a base's, another "
       "object's) reaches the method of the property's declared class; one of the platform's type (an "
       "interface a project class implements) none of the project's",
       {{"./src/Config.cs", "namespace Io {\n  public class ConfigCollection {\n    public void Add(string s) {}\n  }\n"
                            "  public class Other {\n    public void Add(string s) {}\n  }\n}\n"},
        {"./src/Base.cs", "namespace Io {\n  public class SourceBase {\n    ConfigCollection list;\n"
                          "    public ConfigCollection Configs {\n      get { return list; }\n    }\n  }\n}\n"},
        {"./src/Doc.cs", "using System.Collections;\nnamespace Io {\n  public class Doc {\n"
                         "    public ConfigCollection Sections { get; set; }\n"
                         "    public ConfigCollection Keys;\n    public ICollection Names\n    {\n"
                         "      get { return null; }\n    }\n  }\n}\n"},
        {"./src/Ini.cs", "namespace Io {\n  public class Ini : SourceBase {\n    Doc doc;\n"
                         "    public void Load(Doc given) {\n      this.Configs.Add(\"a\");\n    }\n"
                         "    public void Read(Doc given) {\n      doc.Sections.Add(\"b\");\n    }\n"
                         "    public void Scan(Doc given) {\n      given.Keys.Add(\"c\");\n    }\n"
                         "    public void List(Doc given) {\n      given.Names.CopyTo(null, 0);\n    }\n  }\n}\n"},
        {"./src/Keys.cs", "using System.Collections;\nnamespace Io {\n  public class KeyList : ICollection {\n"
                          "    public void CopyTo(object[] a, int i) {}\n  }\n}\n"}},
       {"Load -> Add@./src/Config.cs:3", "Read -> Add@./src/Config.cs:3", "Scan -> Add@./src/Config.cs:3"},
       {"Load -> Add@./src/Config.cs:6", "Read -> Add@./src/Config.cs:6", "Scan -> Add@./src/Config.cs:6",
        "List -> CopyTo@./src/Keys.cs:4"}},
      {"C#: a call on an object that no method of its declared type answers is a call of the extension method "
       "of the name that extends that type (`this IList<T> list`); an instance method comes first, and an "
       "extension of another type is not the one",
       {reader,
        {"./src/Ext.cs", "using System.Collections.Generic;\nnamespace Io {\n  public static class Extensions {\n"
                         "    public static IEnumerable<T> GetSafe<T>(this IList<T> list) { return list; }\n"
                         "    public static void Flush(this Reader r, int n) {}\n"
                         "    public static int Size<T>(this IList<T> list) { return 0; }\n  }\n}\n"},
        {"./src/More.cs", "using System.Collections.Generic;\nnamespace Io {\n  public static class More {\n"
                          "    public static int Size(this string s) { return 0; }\n  }\n}\n"},
        {"./src/Use.cs", "using System.Collections.Generic;\nnamespace Io {\n  public class Use {\n"
                         "    public void Run(IList<int> xs, Reader r) {\n      xs.GetSafe();\n      r.Flush();\n"
                         "      xs.Size();\n    }\n"
                         "    public void Other(System.IO.Stream s) {\n      s.GetSafe();\n    }\n  }\n}\n"}},
       {"Run -> GetSafe@./src/Ext.cs:4", "Run -> Flush@./src/Reader.cs:3", "Run -> Size@./src/Ext.cs:6"},
       {"Run -> Flush@./src/Ext.cs:5", "Run -> Size@./src/More.cs:4", "Other -> GetSafe@./src/Ext.cs:4"}},
      {"C#: a call through an interface reaches the method an interface it extends declares",
       {{"./src/IReader.cs", "namespace Io {\n  public interface IReader {\n    uint ReadUInt32();\n  }\n}\n"},
        {"./src/IStream.cs", "namespace Io {\n  public interface IStream : IReader, System.IDisposable {\n"
                             "    long Position { get; }\n  }\n}\n"},
        {"./src/Other.cs", "namespace Io {\n  public class Other {\n    public uint ReadUInt32() { return 0; }\n  }\n}\n"},
        {"./src/Use.cs", "namespace Io {\n  public class Use {\n    public void Run(IStream s) {\n"
                         "      s.ReadUInt32();\n    }\n  }\n}\n"}},
       {"Run -> ReadUInt32@./src/IReader.cs:3"},
       {"Run -> ReadUInt32@./src/Other.cs:3"}},
  });
}

TEST(CallEvidence, JavaAnonymousClassesOfInterfaces) {
  // javac names the interface an anonymous class is written with as what
  // `new ISetter() { .. }` makes: an interface is then a call's target.
  const File setter{"./src/p/ISetter.java", "package p;\npublic interface ISetter {\n  void set(String s);\n}\n"};
  run_cases({
      {"Java: an anonymous class of another file's interface, of a nested one and of a generic one is a call of "
       "that interface",
       {setter,
        {"./src/q/Use.java",
         "package q;\nimport p.ISetter;\npublic class Use {\n  interface Predicate<T> {\n    boolean test(T t);\n  }\n"
         "  void make() {\n    ISetter s = new ISetter() {\n      public void set(String x) {}\n    };\n  }\n"
         "  void filter() {\n    Predicate<String> p = new Predicate<String>() {\n"
         "      public boolean test(String t) { return true; }\n    };\n  }\n}\n"}},
       {"make -> ISetter@./src/p/ISetter.java:2", "filter -> Predicate@./src/q/Use.java:4"},
       {}},
      {"Java: an interface is called by no other call of its name (a method's call `Run()`, a C# `new`)",
       {{"./src/r/Run.java", "package r;\npublic interface Run {\n  void go();\n}\n"},
        {"./src/r/Caller.java", "package r;\npublic class Caller {\n  void Run() {}\n  void c(Run r) {\n    r.go();\n    Run();\n  }\n}\n"},
        {"./src/Other.cs", "namespace N {\n  public interface IRun { void Go(); }\n  public class C {\n"
                           "    void M() { var x = new IRun(); }\n  }\n}\n"}},
       {"c -> Run@./src/r/Caller.java:3"},
       {"c -> Run@./src/r/Run.java:2", "M -> IRun@./src/Other.cs:2"}},
  });
}

// A JavaScript call on an object nothing types, inside a method of a class
// that has a method of the name, is as likely another file's class's (three.js's
// `let node; ... node = uniform(null); node.setGroup(g)` in ReferenceNode, which has a
// `setGroup` of its own): the file's own is taken only when no other is in
// sight. A function beside the class, and a private `#name`, which only its
// class holds, keep the file's own.
TEST(CallEvidence, JavaScriptUntypedObjectsInAClassWithTheMethod) {
  run_cases({
      {"an untyped local in a method; a function beside the class; a private method",
       {{"./UniformNode.js", "export class UniformNode {\n  setGroup (g) { this.g = g; return this }\n}\n"},
        {"./uniform.js", "import { UniformNode } from './UniformNode.js'\n"
                         "export const uniform = (v) => wrap(new UniformNode(v))\n"},
        {"./ReferenceNode.js", "import { uniform } from './uniform.js'\nimport { UniformNode } from './UniformNode.js'\n"
                               "export class ReferenceNode {\n  setGroup (g) { this.group = g; return this }\n"
                               "  setup (count) {\n    let node\n    if (count) node = uniform(count)\n"
                               "    else node = uniform(null)\n    node.setGroup(this.group)\n"
                               "    return node\n  }\n  #merge (o) { return o }\n"
                               "  join (earlier) {\n    return earlier.#merge(this)\n  }\n}\n"
                               "export function visit (ref) {\n  return ref.setGroup(1)\n}\n"}},
       {"setup -> setGroup@./UniformNode.js:2", "join -> #merge@./ReferenceNode.js:12",
        "visit -> setGroup@./ReferenceNode.js:4"},
       {"setup -> setGroup@./ReferenceNode.js:4"}},
  });
}

// A JavaScript field given what a call returns in one of its class's
// methods (`this._sourceTarget = createCubeRenderTarget(size)` after the
// constructor's `null`, three.js's PMREMGenerator) holds what that function
// says it returns, and so does a local taking the field.
TEST(CallEvidence, JavaScriptFieldsGivenWhatACallReturns) {
  run_cases({
      {"a field assigned a documented function's result, read in another method and through a local",
       {{"./rt.js", "export class RenderTarget {\n  dispose () {}\n}\nexport class Material {\n  dispose () {}\n}\n"},
        {"./gen.js", "import { RenderTarget } from './rt.js'\n/** @return {RenderTarget} a target */\n"
                     "function createTarget (size) { return make(size) }\nexport class Generator {\n"
                     "  constructor () {\n    this._target = null\n  }\n  get (size) {\n"
                     "    const t = this._target\n    if (t !== null) t.dispose()\n"
                     "    this._target = createTarget(size)\n    return this._target\n  }\n"
                     "  clear () {\n    this._target.dispose()\n  }\n  dispose () {}\n}\n"}},
       {"get -> dispose@./rt.js:2", "clear -> dispose@./rt.js:2"},
       {"get -> dispose@./rt.js:5", "clear -> dispose@./rt.js:5", "get -> dispose@./gen.js:17"}},
  });
}

// A JavaScript class's constructor that assigns functions to `this`
// (three.js's WebGLRenderer: `this.clear = function (color) {...}`) gives
// its objects those members: `this.clear()` in the class's methods, and in
// the other functions so assigned, reaches them. A field the class declares
// (`#interrupt = null`, `cleanup = null`) holds whichever function it was
// last given: no member of the class.
TEST(CallEvidence, JavaScriptFunctionsAConstructorGivesThis) {
  run_cases({
      {"functions assigned to this in a constructor; declared fields keep no member",
       {{"./r.js", "export class Renderer {\n  constructor () {\n    this.clear = function (color) {\n"
                   "      return color\n    }\n    this.clearColor = function () {\n      this.clear(true)\n    }\n"
                   "  }\n  render () {\n    this.clear(false)\n  }\n}\n"
                   "export class Live {\n  #interrupt = null\n  cleanup = null\n  start () {\n"
                   "    this.#interrupt = () => 1\n    this.cleanup = () => 2\n  }\n"
                   "  stop () {\n    this.#interrupt()\n    this.cleanup()\n  }\n}\n"},
        {"./other.js", "export class Other {\n  clear () {}\n}\n"}},
       {"render -> clear@./r.js:3", "clearColor -> clear@./r.js:3"},
       {"render -> clear@./other.js:2", "stop -> #interrupt@./r.js:18", "stop -> cleanup@./r.js:19"}},
  });
}

// A JavaScript method or function whose comment says what it returns
// (`@return {Vector3}` of three.js's fluent setters) types a call made on
// its result, as a TypeScript one's declared result does; the same-named
// method of another class is not taken.
TEST(CallEvidence, JavaScriptResultsTheirCommentsDeclare) {
  run_cases({
      {"fluent methods, a field's chain and a function's documented result",
       {{"./math/Vector3.js", "export class Vector3 {\n  /** @return {Vector3} A reference to this vector. */\n"
                              "  set (x) { this.x = x; return this }\n"
                              "  /** @return {Vector3} A reference to this vector. */\n  normalize () { return this }\n}\n"},
        {"./math/Matrix4.js", "export class Matrix4 {\n  /** @return {Matrix4} this */\n  set (x) { return this }\n"
                              "  /** @return {Matrix4} this */\n  normalize () { return this }\n}\n"},
        {"./math/Ray.js", "import { Vector3 } from './Vector3.js'\nexport class Ray {\n  constructor (direction) {\n"
                          "    /** @type {Vector3} */\n    this.direction = direction\n  }\n}\n"},
        {"./make.js", "import { Vector3 } from './math/Vector3.js'\n/** @returns {Vector3} a new vector */\n"
                      "export function makeVector () { return build() }\n"},
        {"./use.js", "import { Vector3 } from './math/Vector3.js'\nimport { Matrix4 } from './math/Matrix4.js'\n"
                     "import { Ray } from './math/Ray.js'\nimport { makeVector } from './make.js'\n"
                     "const _m = new Matrix4()\nexport function local () {\n  const v = new Vector3()\n"
                     "  return v.set(0).normalize()\n}\nexport class Caster {\n  constructor () {\n"
                     "    this.ray = new Ray(new Vector3())\n  }\n  cast () {\n"
                     "    return this.ray.direction.set(1).normalize()\n  }\n}\n"
                     "export function made () {\n  return makeVector().normalize()\n}\n"}},
       {"local -> normalize@./math/Vector3.js:5", "cast -> normalize@./math/Vector3.js:5",
        "made -> normalize@./math/Vector3.js:5"},
       {"local -> normalize@./math/Matrix4.js:5", "cast -> normalize@./math/Matrix4.js:5",
        "made -> normalize@./math/Matrix4.js:5"}},
  });
}

// A class built by mixin functions, `class Canvas extends
// Collected(Observable<{}>)`, has the methods of the class the mixin
// returns and, since that class extends what the mixin is given, the
// given class's methods too, through nested mixins and an instantiated
// argument alike; the same-named methods of another class are not taken.
TEST(CallEvidence, TypeScriptClassesMadeByMixinFunctions) {
  run_cases({
      {"the mixin's class, the class it is given, an instantiated argument and a nested mixin",
       {{"./Observable.ts", "export class Observable<E> {\n  fire(name: string) {}\n}\n"},
        {"./Collection.ts",
         "type Constructor = new (...args: any[]) => object;\n"
         "export function Collected<TBase extends Constructor>(Base: TBase) {\n"
         "  return class extends Base {\n    getObjects() { return []; }\n  };\n}\n"},
        {"./Timed.ts",
         "type Constructor = new (...args: any[]) => object;\n"
         "export function Timed<B extends Constructor>(Base: B) {\n"
         "  return class extends Base {\n    stamp() { return 4; }\n  };\n}\n"},
        {"./Grouped.ts",
         "type Constructor = new (...args: any[]) => object;\n"
         "export function createGroupMixin<TBase extends Constructor>(Base: TBase) {\n"
         "  class Group extends Base {\n    getGroup() { return []; }\n  }\n  return Group;\n}\n"},
        {"./Other.ts", "export class Other {\n  fire() {}\n  getObjects() {}\n  stamp() {}\n  getGroup() {}\n}\n"},
        {"./Canvas.ts",
         "import { Observable } from './Observable';\nimport { Collected } from './Collection';\n"
         "import { Timed } from './Timed';\n"
         "export class Canvas extends Collected(Observable<{}>) {\n"
         "  render() {\n    this.fire('render');\n    return this.getObjects();\n  }\n}\n"
         "export class Clock extends Timed(Collected(Observable)) {\n"
         "  tick() {\n    this.stamp();\n    this.getObjects();\n    this.fire('tick');\n  }\n}\n"
         "export function draw(c: Canvas) {\n  c.fire('draw');\n  return c.getObjects();\n}\n"},
        {"./Layer.ts",
         "import { Observable } from './Observable';\nimport { createGroupMixin } from './Grouped';\n"
         "export class Layer extends createGroupMixin(Observable) {\n"
         "  show() {\n    this.fire('show');\n    return this.getGroup();\n  }\n}\n"
         "export function list(l: Layer) {\n  return l.getGroup();\n}\n"}},
       {"render -> fire@./Observable.ts:2", "render -> getObjects@./Collection.ts:4",
        "draw -> fire@./Observable.ts:2", "draw -> getObjects@./Collection.ts:4",
        "tick -> stamp@./Timed.ts:4", "tick -> getObjects@./Collection.ts:4", "tick -> fire@./Observable.ts:2",
        "show -> fire@./Observable.ts:2", "show -> getGroup@./Grouped.ts:4", "list -> getGroup@./Grouped.ts:4",
        "Layer -> createGroupMixin@./Grouped.ts:2"},
       {"render -> fire@./Other.ts:2", "render -> getObjects@./Other.ts:3", "draw -> fire@./Other.ts:2",
        "tick -> stamp@./Other.ts:4", "tick -> fire@./Other.ts:2", "show -> getGroup@./Other.ts:5",
        "list -> getGroup@./Other.ts:5", "Layer -> createGroupMixin@./Grouped.ts:6"}},
  });
}

// A CommonJS module's constructor and prototype: `this.m()` in a function
// of the prototype runs the prototype's `m`, even under a name the
// language's own objects have (RegExp's `exec`) and beside the
// constructor's static function of the name; another module's prototype
// function of the name is not taken. A function expression's own name is
// that function in its body, whichever name holds it.
TEST(CallEvidence, JavaScriptPrototypeFunctionsCallThroughThis) {
  run_cases({
      {"recursive function expressions held by the module's exports",
       {{"./lib/cast.js", "'use strict';\nmodule.exports = function cast(schema, obj) {\n"
                          "  if (obj) return cast(schema, null);\n  return schema;\n};\n"},
        {"./lib/utils.js", "exports.merge = function merge(to, from) {\n"
                           "  [from].forEach(function(v) {\n    merge(to, v);\n  });\n  return to;\n};\n"},
        {"./lib/query.js", "function Query() {}\nQuery.prototype.cast = function cast(v) {\n  return v;\n};\n"
                           "exports.merge = function(a) {\n  return a;\n};\nmodule.exports = Query;\n"}},
       {"exports -> exports@./lib/cast.js:2", "merge -> merge@./lib/utils.js:1"},
       {"exports -> cast@./lib/query.js:2", "merge -> merge@./lib/query.js:5"}},
      {"a named async prototype function, a static twin, another module's of the name",
       {{"./lib/aggregate.js",
         "function Aggregate(pipeline) {\n  this.pipeline = pipeline;\n}\n"
         "Aggregate.prototype.exec = async function exec() {\n  return this.pipeline;\n};\n"
         "Aggregate.prototype.then = function(resolve, reject) {\n  return this.exec().then(resolve, reject);\n};\n"
         "Aggregate.cast = function cast(v) {\n  return v;\n};\n"
         "Aggregate.prototype.cast = function(v) {\n  return v;\n};\n"
         "Aggregate.prototype.min = function(value) {\n  return this.cast(value);\n};\n"
         "module.exports = Aggregate;\n"},
        {"./lib/other.js", "function Other() {}\nOther.prototype.exec = function() {};\n"
                           "Other.prototype.cast = function() {};\nmodule.exports = Other;\n"}},
       {"then -> exec@./lib/aggregate.js:4", "min -> cast@./lib/aggregate.js:13"},
       {"then -> exec@./lib/other.js:2", "min -> cast@./lib/other.js:3", "min -> cast@./lib/aggregate.js:10"}},
  });
}


// A parameter hides a helper of the same name that the function around
// declares: `sink(v)` in `const source = sink => {...}` calls what the
// parameter holds, not the `const sink` beside it, which a call of its own
// name in that function still reaches.
TEST(CallEvidence, TypeScriptParametersHideHelpersOfTheFunctionAround) {
  run_cases({
      {"a bare and a typed parameter beside a helper of the name",
       {{"./checks.ts", "export const check = (n: number) => {\n  it('x', () => {\n"
                      "    const source = sink => {\n      sink(1);\n    };\n"
                      "    const typed = (sink: (v: number) => void) => {\n      sink(2);\n    };\n"
                      "    const sink = (v: number) => v;\n    source(sink);\n    typed(sink);\n    sink(3);\n"
                      "  });\n};\ndeclare function it(n: string, f: () => void): void;\n"}},
       {"check -> sink@./checks.ts:9"},
       {"source -> sink@./checks.ts:9", "typed -> sink@./checks.ts:9"}},
  });
}


// A TypeScript local given a value under an assertion (`const object =
// this._objects[i] as unknown as Shape`) holds the class the assertion
// names: its methods and its bases' are what the calls on it run, never a
// same-named method of another class; `as const` and `as any` say nothing.
TEST(CallEvidence, TypeScriptLocalsHoldWhatAnAssertionSays) {
  run_cases({
      {"single and double assertions, a base's method, assertions naming no class",
       {{"./geo.ts", "export class Geometry {\n  containsPoint(p: number) { return p > 0; }\n}\n"},
        {"./shape.ts", "import { Geometry } from './geo';\nexport class Shape extends Geometry {\n  render() {}\n}\n"},
        {"./other.ts", "export class Other {\n  containsPoint() {}\n  render() {}\n}\n"},
        {"./use.ts",
         "import type { Shape } from './shape';\nexport class Coll {\n  _objects: unknown[] = [];\n"
         "  hit(p: number) {\n    const object = this._objects[0] as unknown as Shape;\n"
         "    return object.containsPoint(p);\n  }\n"
         "  draw(arg: unknown) {\n    const shape = (arg as Shape);\n    shape.render();\n  }\n}\n"}},
       {"hit -> containsPoint@./geo.ts:2", "draw -> render@./shape.ts:3"},
       {"hit -> containsPoint@./other.ts:2", "draw -> render@./other.ts:3"}},
  });
}

TEST(CallEvidence, JavaResourcesOfATryStatement) {
  // Overloads of one arity told apart by the stream class, and a class of
  // the project with a method of the name a platform stream has.
  const File io{"./src/i/IO.java", "package i;\nimport java.io.*;\npublic class IO {\n"
                                   "  public static void write(byte[] data, OutputStream out) {}\n"
                                   "  public static void write(byte[] data, Writer out) {}\n"
                                   "  public static OutputStream open(File f) { return null; }\n"
                                   "  public int read(byte[] into) { return 0; }\n}\n"};
  run_cases({
      {"Java: a resource of `try (..)` is of its declared class, as an argument and as a receiver: "
       "`write(data, stream)` of an OutputStream resource is the OutputStream overload, and `read()` on a "
       "platform class's resource none of the project's",
       {io,
        {"./src/i/Use.java", "package i;\nimport java.io.*;\npublic class Use {\n"
                             "  void put(File f, byte[] data) throws IOException {\n"
                             "    try (final OutputStream stream = IO.open(f)) {\n"
                             "      IO.write(data, stream);\n    }\n  }\n"
                             "  void get(File f, byte[] data) throws IOException {\n"
                             "    try (RandomAccessFile file = new RandomAccessFile(f, \"r\")) {\n"
                             "      file.read(data);\n    }\n  }\n}\n"}},
       {"put -> write@./src/i/IO.java:4"},
       {"put -> write@./src/i/IO.java:5", "get -> read@./src/i/IO.java:7"}},
  });
}

TEST(CallEvidence, JavaNestedClassesMadeThroughTheirOuterClass) {
  const File remote{"./src/a/repo/Remote.java", "package a.repo;\npublic final class Remote {\n"
                                                "  public static final class Builder {\n"
                                                "    public Builder(String id) {}\n  }\n}\n"};
  const File event{"./src/a/Event.java", "package a;\npublic final class Event {\n"
                                         "  public static final class Builder {\n"
                                         "    public Builder(String id) {}\n  }\n}\n"};
  run_cases({
      {"Java: `new Outer.Builder(..)` makes the nested class of that outer class, never another class's nested "
       "class of the name: the outer class imported, of the caller's package, or the file's own",
       {remote, event,
        {"./src/a/Use.java", "package a;\nimport a.repo.Remote;\npublic class Use {\n"
                             "  static final class Builder {\n  }\n"
                             "  void t() {\n    new Remote.Builder(\"id\");\n  }\n"
                             "  void u() {\n    new Event.Builder(\"id\");\n  }\n"
                             "  void v() {\n    new Use.Builder();\n  }\n}\n"}},
       {"t -> Builder@./src/a/repo/Remote.java:3", "u -> Builder@./src/a/Event.java:3",
        "v -> Builder@./src/a/Use.java:4"},
       {"t -> Builder@./src/a/Event.java:3", "u -> Builder@./src/a/repo/Remote.java:3", "t -> Builder@./src/a/Use.java:4",
        "u -> Builder@./src/a/Use.java:4", "v -> Builder@./src/a/Event.java:3"}},
  });
}

TEST(CallEvidence, JavaResultsOfANestedClassOfOneNameAmongSeveral) {
  // Two classes each with a nested `Property`; only one Property defines
  // `get` itself, the other inherits it from a base of another file.
  run_cases({
      {"Java: what a method returns, a nested class its own file names (`centuryOfEra()` of `Property`), runs "
       "that class's method or its base's, never another file's `Property.get`",
       {{"./src/t/AbstractProperty.java", "package t;\npublic abstract class AbstractProperty {\n"
                                          "  public int get() { return 0; }\n}\n"},
        {"./src/t/Midnight.java", "package t;\npublic final class Midnight {\n"
                                  "  public Property centuryOfEra() { return null; }\n"
                                  "  public static final class Property extends AbstractProperty {\n  }\n}\n"},
        {"./src/t/MonthDay.java", "package t;\npublic final class MonthDay {\n"
                                  "  public Property monthOfYear() { return null; }\n"
                                  "  public static final class Property extends AbstractProperty {\n"
                                  "    public int get() { return 1; }\n  }\n}\n"},
        {"./src/t/Use.java", "package t;\npublic class Use {\n"
                             "  void t(Midnight test, MonthDay day) {\n    test.centuryOfEra().get();\n"
                             "    day.monthOfYear().get();\n  }\n}\n"}},
       {"t -> get@./src/t/AbstractProperty.java:3", "t -> get@./src/t/MonthDay.java:5"},
       {}},
  });
}

TEST(CallEvidence, JavaChainsFromANestedClassMadeInPlace) {
  // One file of three nested `Builder`s: the first in the file another
  // class's, the last before `v` one nested beside the one `v` means.
  const std::string cli =
      "package p;\npublic class Cli {\n"
      "  void t(String x) {\n    new Help.Scheme.Builder(x).applySystem().build();\n  }\n"
      "  void u(String x) {\n    new Help.Scheme.Builder(x).build();\n  }\n"
      "  static class Model {\n"
      "    static class Spec {\n"
      "      static class Builder {\n"
      "        Builder applySystem() { return this; }\n"
      "        Spec build() { return null; }\n"
      "      }\n    }\n  }\n"
      "  static class Help {\n"
      "    static class Scheme {\n"
      "      static class Builder {\n"
      "        Builder(String x) {}\n"
      "        Builder applySystem() { return this; }\n"
      "        Scheme build() { return null; }\n"
      "      }\n"
      "      static class Layout {\n"
      "        static class Builder {\n"
      "          Builder applySystem() { return this; }\n"
      "          Layout build() { return null; }\n"
      "        }\n      }\n"
      "      void v() { new Builder(\"a\").applySystem().build(); }\n"
      "    }\n  }\n"
      "}\n";
  run_cases({
      {"Java: `new Help.Scheme.Builder(x).applySystem().build()` runs the methods of the class that path names, "
       "and each later step those of the class its method returns, the object made that class's constructor; "
       "a bare `new Builder(..)` is the one the call's own classes hold; never another class of the name, first "
       "in the file or nearest above",
       {{"./src/p/Cli.java", cli}},
       {"t -> applySystem@./src/p/Cli.java:21", "t -> build@./src/p/Cli.java:22", "u -> build@./src/p/Cli.java:22",
        "v -> applySystem@./src/p/Cli.java:21", "v -> build@./src/p/Cli.java:22", "t -> Builder@./src/p/Cli.java:20",
        "v -> Builder@./src/p/Cli.java:20"},
       {"t -> Builder@./src/p/Cli.java:11", "v -> Builder@./src/p/Cli.java:11", "t -> applySystem@./src/p/Cli.java:12", "t -> build@./src/p/Cli.java:13", "u -> build@./src/p/Cli.java:13",
        "v -> applySystem@./src/p/Cli.java:26", "v -> build@./src/p/Cli.java:13", "v -> build@./src/p/Cli.java:27"}},
      {"Java: a class declared in the calling method is the one `new A()` makes, before the test class's own `A`",
       {{"./src/p/ATest.java", "package p;\npublic class ATest {\n  private static class A {\n  }\n"
                               "  void t() {\n    class A {\n    }\n    new A();\n  }\n"
                               "  void u() {\n    new A();\n  }\n}\n"}},
       {"t -> A@./src/p/ATest.java:6", "u -> A@./src/p/ATest.java:3"},
       {"t -> A@./src/p/ATest.java:3", "u -> A@./src/p/ATest.java:6"}},
  });
}

TEST(CallEvidence, JavaTextsTakeTheStringOverloadBeforeTheCharSequenceOne) {
  const File builder{"./src/t/StrB.java", "package t;\npublic class StrB {\n"
                                          "  public StrB append(CharSequence seq) { return this; }\n"
                                          "  public StrB append(String str) { return this; }\n"
                                          "  public StrB append(Object obj) { return this; }\n"
                                          "  StrB t(CharSequence seq) { return append(seq.toString()); }\n"
                                          "  StrB u(int v) { return append(String.valueOf(v)); }\n"
                                          "  StrB v(CharSequence seq) { return append(seq); }\n}\n"};
  run_cases({
      {"Java: a text (a literal, `x.toString()`, `String.valueOf(..)`) runs the `String` overload where a "
       "`CharSequence` one is written first; an object declared `CharSequence` runs that one; in the file and "
       "from another",
       {builder,
        {"./src/t/Use.java", "package t;\npublic class Use {\n"
                             "  void w(StrB b, Object o) {\n    b.append(o.toString());\n  }\n"
                             "  void x(StrB b) {\n    b.append(\"x\");\n  }\n}\n"}},
       {"t -> append@./src/t/StrB.java:4", "u -> append@./src/t/StrB.java:4", "v -> append@./src/t/StrB.java:3",
        "w -> append@./src/t/StrB.java:4", "x -> append@./src/t/StrB.java:4"},
       {"t -> append@./src/t/StrB.java:3", "u -> append@./src/t/StrB.java:3", "v -> append@./src/t/StrB.java:4",
        "w -> append@./src/t/StrB.java:3", "x -> append@./src/t/StrB.java:3"}},
      {"Java: texts handed to `CharSequence` parameters, whose other overloads take an int",
       {{"./src/t/Strs.java", "package t;\npublic class Strs {\n"
                              "  public static int indexOf(final CharSequence seq, final CharSequence search) { return 0; }\n"
                              "  public static int indexOf(final CharSequence seq, final int ch) { return 0; }\n"
                              "  public static int indexOf(final CharSequence seq, final CharSequence search, final int at) { return 0; }\n}\n"},
        {"./src/t/StrsTest.java", "package t;\npublic class StrsTest {\n"
                                  "  void y() {\n    Strs.indexOf(\"\", \"\");\n  }\n"
                                  "  void z() {\n    Strs.indexOf(new StringBuilder(\"a\"), -1);\n  }\n}\n"}},
       {"y -> indexOf@./src/t/Strs.java:3", "z -> indexOf@./src/t/Strs.java:4"},
       {"y -> indexOf@./src/t/Strs.java:4", "z -> indexOf@./src/t/Strs.java:3"}},
  });
}

TEST(CallEvidence, Elixir) {
  run_cases({
      {"Elixir: a call through a module runs that module's function, never a same-named one of another module "
       "or of the caller's own; an alias (also `as:` and a group) and `__MODULE__` name the module; a module the "
       "project does not define and an Erlang module run none of the project's functions; a typespec calls "
       "nothing",
       {{"./lib/path.ex", "defmodule Path do\n  def expand(p), do: p\nend\n"},
        {"./lib/macro.ex", "defmodule Macro do\n  def expand(ast), do: ast\nend\n"},
        {"./lib/app/store.ex", "defmodule App.Store do\n  def fetch(k), do: k\n  def reverse(l), do: l\nend\n"},
        {"./lib/app/web.ex",
         "defmodule App.Web do\n  alias App.Store\n  alias App.Store, as: S\n  alias App.{Store}\n\n"
         "  @spec expand(term) :: term\n  def expand(x), do: Path.expand(x)\n\n"
         "  def get(k) do\n    Store.fetch(k)\n  end\n\n  def again(k), do: S.fetch(k)\n\n"
         "  def rev(l), do: :lists.reverse(l)\n\n  def twice(x), do: __MODULE__.expand(x)\n\n"
         "  def outside(x), do: Other.Lib.fetch(x)\nend\n"}},
       {"expand -> expand@./lib/path.ex:2", "get -> fetch@./lib/app/store.ex:2", "again -> fetch@./lib/app/store.ex:2",
        "twice -> expand@./lib/app/web.ex:7"},
       {"expand -> expand@./lib/macro.ex:2", "expand -> expand@./lib/app/web.ex:7",
        "App.Web -> expand@./lib/app/web.ex:7", "App.Web -> expand@./lib/path.ex:2",
        "rev -> reverse@./lib/app/store.ex:3", "outside -> fetch@./lib/app/store.ex:2"}},
      {"Elixir: a bare call runs its own module's function of the name, not that of a module above it in the "
       "same file",
       {{"./lib/errors.ex", "defmodule UndefinedError do\n  def hint(k), do: k\n  def message(k), do: hint(k)\nend\n\n"
                            "defmodule KeyError do\n  def blame(k), do: hint(k)\n  defp hint(k), do: {k}\nend\n"}},
       {"blame -> hint@./lib/errors.ex:8", "message -> hint@./lib/errors.ex:2"},
       {"blame -> hint@./lib/errors.ex:2"}},
  });
}

// A name that ends in "!" is a Rust macro, which runs no function of the
// project; in Ruby and Elixir it is a method's or a function's own name,
// called across files like any other (the calls of `save!` and `fetch!` in
// other files were all dropped).
TEST(CallEvidence, NamesEndingInABangAcrossFiles) {
  run_cases({
      {"Ruby and Elixir: `Alpha.go!` and `File.cwd!()` reach the definitions of those names in other files; "
       "a Rust macro `helper!` is none of the functions named helper",
       {{"./lib/alpha.rb", "class Alpha\n  def self.go!\n  end\n  def self.go\n  end\nend\n"},
        {"./lib/beta.rb", "class Beta\n  def run\n    Alpha.go!\n    Alpha.go\n  end\nend\n"},
        {"./lib/file.ex", "defmodule File do\n  def cwd!(), do: 1\nend\n"},
        {"./lib/path.ex", "defmodule Path do\n  def abs(p), do: {File.cwd!(), p}\nend\n"},
        {"./src/util.rs", "pub fn helper() {}\n"},
        {"./src/main.rs", "mod util;\nfn main() {\n    helper!();\n}\n"}},
       {"run -> go!@./lib/alpha.rb:2", "run -> go@./lib/alpha.rb:4", "abs -> cwd!@./lib/file.ex:2"},
       {"main -> helper@./src/util.rs:1"}},
  });
}

// A class a factory function makes under the module's own class's name
// (`def build_quantity_class(): class Quantity(_Quantity): ...`) is that
// function's local: an import of the module, under the name or another,
// binds the module's class, though the function's comes last in the file.
TEST(CallEvidence, PythonImportsBindTheModulesClassNotAFunctionsOwnOfItsName) {
  run_cases({
      {"through a package that hands the class on, and under a second name",
       {{"./pint/__init__.py", "from .quantity import Quantity\n"},
        {"./pint/quantity.py", "import copy\n\n\nclass Quantity:\n    def to(self):\n        pass\n\n\n_Quantity = Quantity\n\n\n"
                               "def build_quantity_class(registry):\n    class Quantity(_Quantity):\n        _REGISTRY = registry\n\n"
                               "    return Quantity\n"},
        {"./pint/testsuite/test_a.py", "from pint import Quantity\n\n\ndef test_one():\n    q = Quantity(1)\n    q.to()\n"},
        {"./pint/testsuite/test_b.py", "from pint import Quantity as Q\n\n\ndef test_two():\n    return Q(1)\n"}},
       {"test_one -> Quantity@./pint/quantity.py:4", "test_one -> to@./pint/quantity.py:5", "test_two -> Quantity@./pint/quantity.py:4"},
       {"test_one -> Quantity@./pint/quantity.py:13", "test_two -> Quantity@./pint/quantity.py:13"}},
  });
}


// What a field of a class another file defines holds, reached through a
// local: an element a loop, a comprehension or an index takes out of a
// field declared as a list or a dict of a class (`args: list[Type]`,
// `items: list[Expression]` in the class body), or the field itself
// (`x = t.one`). mypy's visitors call `accept` on such elements
// throughout; the class's own heirs override it, so the name alone
// chose none.
TEST(CallEvidence, PythonElementsOfFieldsOfAnotherFilesClass) {
  const std::string types =
      "from __future__ import annotations\n\n\nclass Type:\n    def accept(self, visitor):\n        raise RuntimeError()\n\n\n"
      "class TypeAliasType(Type):\n    def __init__(self, alias, args: list[Type]) -> None:\n        self.args = args\n"
      "        self.by_name: dict[str, Type] = {}\n        self.one: Type = args[0]\n\n"
      "    def accept(self, visitor):\n        return visitor.visit_type_alias_type(self)\n\n\n"
      "class Instance(Type):\n    def __init__(self, args: list[Type]) -> None:\n        self.args = tuple(args)\n\n"
      "    def accept(self, visitor):\n        return 3\n";
  const std::string nodes =
      "class Expression:\n    def accept(self, visitor):\n        raise RuntimeError()\n\n\n"
      "class ListExpr(Expression):\n    items: list[Expression]\n\n    def __init__(self, items: list[Expression]) -> None:\n"
      "        self.items = items\n\n    def accept(self, visitor):\n        return 2\n";
  run_cases({
      {"a loop, a comprehension, an index, a local; a dict's keys and a list's own methods are no class's",
       {{"./mypy/__init__.py", ""},
        {"./mypy/types.py", types},
        {"./mypy/nodes.py", nodes},
        {"./mypy/erasetype.py", "from __future__ import annotations\n\nimport mypy.nodes\nfrom mypy.types import Instance, Type, TypeAliasType\n\n\n"
                                "class E:\n    def comprehension(self, t: TypeAliasType) -> Type:\n        return [a.accept(self) for a in t.args]\n\n"
                                "    def loop(self, t: TypeAliasType):\n        for b in t.args:\n            b.accept(self)\n\n"
                                "    def index(self, t: TypeAliasType):\n        t.args[0].accept(self)\n        t.by_name['x'].accept(self)\n\n"
                                "    def local(self, t: TypeAliasType):\n        x = t.one\n        x.accept(self)\n\n"
                                "    def through(self, t: TypeAliasType):\n        xs = t.args\n        for y in xs:\n            y.accept(self)\n\n"
                                "    def keys(self, t: TypeAliasType):\n        for k in t.by_name:\n            k.accept(self)\n\n"
                                "    def append(self, t: TypeAliasType):\n        t.args.append(1)\n\n"
                                "    def copied(self, t: Instance):\n        return [a.accept(self) for a in t.args]\n\n"
                                "    def visit_list_expr(self, o: mypy.nodes.ListExpr):\n        return [item.accept(self) for item in o.items]\n"}},
       {"comprehension -> accept@./mypy/types.py:5", "loop -> accept@./mypy/types.py:5", "index -> accept@./mypy/types.py:5",
        "local -> accept@./mypy/types.py:5", "through -> accept@./mypy/types.py:5", "copied -> accept@./mypy/types.py:5",
        "visit_list_expr -> accept@./mypy/nodes.py:2"},
       {"keys -> accept@./mypy/types.py:5", "keys -> accept@./mypy/types.py:15", "loop -> accept@./mypy/types.py:15"}},
  });
}


// `self.chk.expr_checker.accept()`: a chain of fields from the method's
// own class, the first declared with a class of another file named
// through its module (`chk: mypy.checker.TypeChecker`), each field's class
// as the holder's node keeps it.
TEST(CallEvidence, PythonFieldChainsFromTheMethodsOwnClassThroughAModulesClass) {
  run_cases({
      {"a class annotation and a constructed field, two hops; a parameter's one hop as before",
       {{"./mypy/__init__.py", ""},
        {"./mypy/checkexpr.py", "import mypy.checker\n\n\nclass ExpressionChecker:\n    def accept(self, node):\n        return 1\n"},
        {"./mypy/binder.py", "class ConditionalTypeBinder:\n    def frame_context(self):\n        return 1\n"},
        {"./mypy/checker.py", "import mypy.checkexpr\nfrom mypy.binder import ConditionalTypeBinder\n\n\nclass TypeChecker:\n    expr_checker: mypy.checkexpr.ExpressionChecker\n\n"
                              "    def __init__(self):\n        self.binder = ConditionalTypeBinder()\n        self.expr_checker = mypy.checkexpr.ExpressionChecker(self)\n"},
        {"./mypy/checkpattern.py", "import mypy.checker\n\n\nclass PatternChecker:\n    chk: mypy.checker.TypeChecker\n\n"
                                   "    def __init__(self, chk: mypy.checker.TypeChecker) -> None:\n        self.chk = chk\n\n"
                                   "    def visit(self, o):\n        self.chk.expr_checker.accept(o)\n        self.chk.binder.frame_context()\n\n\n"
                                   "def member(mx: 'mypy.checker.TypeChecker'):\n    mx.expr_checker.accept(1)\n"}},
       {"visit -> accept@./mypy/checkexpr.py:5", "visit -> frame_context@./mypy/binder.py:2", "member -> accept@./mypy/checkexpr.py:5"},
       {}},
      {"what a method of the class a field holds returns (`self.nodes_manager.get_node().execute_command()`), "
       "its class defined below the caller or in another file; never the caller's own method of the name",
       {{"./cl/__init__.py", ""},
        {"./cl/cluster.py", "class Manager:\n    def get_node(self, slot) -> \"Node\":\n        return Node()\n\n"
                            "    def made(self, slot):\n        return Node()\n\n\n"
                            "class Cluster:\n    def __init__(self):\n        self.nodes_manager = Manager()\n\n"
                            "    def execute_command(self, *args):\n        return 1\n\n"
                            "    def chained(self):\n        return self.nodes_manager.get_node(1).execute_command(2)\n\n"
                            "    def held(self):\n        node = self.nodes_manager.made(1)\n"
                            "        return node.execute_command(3)\n\n\n"
                            "class Node:\n    def execute_command(self, *args):\n        return 1\n"},
        {"./cl/far.py", "from cl.cluster import Manager\n\n\nclass Far:\n    def __init__(self):\n"
                        "        self.manager = Manager()\n\n    def execute_command(self):\n        return 0\n\n"
                        "    def go(self):\n        node = self.manager.get_node(1)\n        return node.execute_command(3)\n"}},
       {"chained -> execute_command@./cl/cluster.py:25", "held -> execute_command@./cl/cluster.py:25",
        "go -> execute_command@./cl/cluster.py:25"},
       {"chained -> execute_command@./cl/cluster.py:13", "held -> execute_command@./cl/cluster.py:13",
        "go -> execute_command@./cl/far.py:8"}},
  });
}

// Python names are case-sensitive: `NUMERIC` and `Numeric` are two names
// of one module, each imported and handed on by its own statement.
TEST(CallEvidence, PythonImportsOfNamesThatDifferOnlyInCase) {
  run_cases({
      {"a package hands on both names through a module that imports each apart",
       {{"./lib/__init__.py", "from .types import Numeric\nfrom .types import NUMERIC\n"},
        {"./lib/sqltypes.py", "class Numeric:\n    pass\n\n\nclass NUMERIC(Numeric):\n    pass\n"},
        {"./lib/types.py", "from .sqltypes import NUMERIC\nfrom .sqltypes import Numeric\n"},
        {"./lib/sub/__init__.py", ""},
        {"./lib/sub/test_t.py", "from .. import Numeric\nfrom ..types import NUMERIC\n\n\n"
                                "def plain():\n    return Numeric()\n\n\ndef loud():\n    return NUMERIC()\n"}},
       {"plain -> Numeric@./lib/sqltypes.py:1", "loud -> NUMERIC@./lib/sqltypes.py:5"},
       {"plain -> NUMERIC@./lib/sqltypes.py:5", "loud -> Numeric@./lib/sqltypes.py:1"}},
  });
}

// A module that imports a name from itself (`from rich.table import Table
// as Table` in its own `__main__` block) binds its own definition: the
// name is no re-export to follow, for its importers nor for the file.
TEST(CallEvidence, PythonAModulesImportOfItsOwnName) {
  run_cases({
      {"absolute and relative imports of the class, and the module's own call",
       {{"./rich/__init__.py", ""},
        {"./rich/table.py", "class Table:\n    def add_row(self):\n        pass\n\n\nif __name__ == \"__main__\":\n"
                            "    from rich.table import Table as Table\n\n    Table()\n"},
        {"./rich/live.py", "from .table import Table\nfrom rich.table import Table as T2\n\n\n"
                           "def show():\n    Table()\n    return T2()\n"}},
       {"show -> Table@./rich/table.py:1", "./rich/table.py -> Table@./rich/table.py:1"},
       {}},
      {"an absolute import of another module of the file's name still rebinds the definition",
       {{"./tornado/__init__.py", ""},
        {"./tornado/platform/__init__.py", ""},
        {"./tornado/platform/asyncio.py", "def get_event_loop():\n    return 1\n\n\nfrom asyncio import get_event_loop\n"},
        {"./tornado/user.py", "from tornado.platform.asyncio import get_event_loop\n\n\ndef start():\n"
                              "    return get_event_loop()\n"}},
       {},
       {"start -> get_event_loop@./tornado/platform/asyncio.py:1"}},
  });
}

// What a method of an imported class returns (`IOLoop.current()`, an
// abstract class whose heirs in other files override each method): that
// method's declared result, as for a local given it, also for a field
// another method sets (or a base in another file) and for a call on the
// call itself; the heirs' names alone made the call one of several.
TEST(CallEvidence, PythonResultsOfAnImportedClassesMethod) {
  run_cases({
      {"a field, a chained call and a class named through its module",
       {{"./pkg/__init__.py", ""},
        {"./pkg/heir.py", "from pkg.ioloop import IOLoop\n\n\nclass AsyncIOMainLoop(IOLoop):\n"
                          "    def add_callback(self, cb):\n        pass\n"},
        {"./pkg/ioloop.py", "from pkg.heir import AsyncIOMainLoop\n\n\nclass IOLoop:\n    @staticmethod\n"
                            "    def current() -> \"IOLoop\":\n        return AsyncIOMainLoop()\n\n"
                            "    def add_callback(self, cb):\n        raise NotImplementedError()\n"},
        {"./pkg/stream.py", "from pkg.ioloop import IOLoop\nfrom pkg import ioloop\n\n\nclass Stream:\n"
                            "    def __init__(self):\n        self.io_loop = IOLoop.current()\n"
                            "        self.other = ioloop.IOLoop.current()\n\n    def field(self):\n"
                            "        self.io_loop.add_callback(None)\n\n    def through_module(self):\n"
                            "        self.other.add_callback(None)\n\n\ndef chained():\n"
                            "    IOLoop.current().add_callback(None)\n"},
        {"./pkg/client.py", "from pkg.ioloop import IOLoop\n\n\nclass AsyncHTTPClient:\n    def __init__(self):\n"
                            "        self.io_loop = IOLoop.current()\n"},
        {"./pkg/simple.py", "from pkg.heir import AsyncIOMainLoop\nfrom pkg.client import AsyncHTTPClient\n\n\n"
                            "class SimpleClient(AsyncHTTPClient):\n    def fetch(self):\n        self.io_loop.add_callback(None)\n"}},
       {"field -> add_callback@./pkg/ioloop.py:9", "through_module -> add_callback@./pkg/ioloop.py:9",
        "chained -> add_callback@./pkg/ioloop.py:9", "fetch -> add_callback@./pkg/ioloop.py:9"},
       {"field -> add_callback@./pkg/heir.py:5", "chained -> add_callback@./pkg/heir.py:5",
        "fetch -> add_callback@./pkg/heir.py:5"}},
      {"a field given what a method of the file's class returns, which nothing says, keeps the match by name",
       {{"./pkg/__init__.py", ""},
        {"./pkg/base.py", "class ProxyComparable:\n    @classmethod\n    def _retrieve_proxy_for_target(cls, target):\n"
                          "        return cls._regenerate_proxy_for_target(target)\n"},
        {"./pkg/engine.py", "from .base import ProxyComparable\n\n\nclass AsyncConnection(ProxyComparable):\n"
                            "    def _sync_connection(self):\n        return 1\n\n\nclass AsyncTransaction(ProxyComparable):\n"
                            "    @classmethod\n    def _regenerate_proxy_for_target(cls, target):\n"
                            "        obj = cls.__new__(cls)\n        obj.connection = AsyncConnection._retrieve_proxy_for_target(target)\n"
                            "        return obj\n\n    def begin(self):\n        return self.connection._sync_connection()\n"}},
       {"begin -> _sync_connection@./pkg/engine.py:5"},
       {}},
  });
}


// C libraries declare their interface through a macro of the result type
// (`YAML_DECLARE(void) yaml_free(void *ptr);`), in the header and at the
// definition alike.
TEST(CallEvidence, CFunctionsDeclaredThroughAResultTypeMacro) {
  run_cases({
      {"a function whose result type a macro wraps is defined where its source says, and called from another",
       {{"./include/yaml.h", "#define YAML_DECLARE(type) type\nYAML_DECLARE(void)\nyaml_free(void *ptr);\n"
                             "YAML_DECLARE(void *)\nyaml_malloc(unsigned size);\n"},
        {"./src/yaml_private.h", "#include <yaml.h>\n"},
        {"./src/api.c", "#include \"yaml_private.h\"\nYAML_DECLARE(void *)\nyaml_malloc(unsigned size)\n{\n  return 0;\n}\n"
                        "YAML_DECLARE(void)\nyaml_free(void *ptr)\n{\n  yaml_malloc(1);\n}\n"},
        {"./src/dumper.c", "#include \"yaml_private.h\"\nint yaml_emitter_dump(int x)\n{\n  yaml_free(0);\n  return 0;\n}\n"}},
       {"yaml_emitter_dump -> yaml_free@./src/api.c:7", "yaml_free -> yaml_malloc@./src/api.c:2"},
       {}},
  });
}



// A C++ parameter or local declared through a pointer (`const char*
// filename`) is stored with the pointee's type, and a parameter with a
// default is a parameter too: handed on, they choose the overload taking a
// text, not the one taking another pointer or a string object
// (tinyobjloader's two `LoadObj`, RapidJSON's `Parse`).
TEST(CallEvidence, CppPointerParametersHandedOnChooseTheirOverload) {
  run_cases({
      {"a pointer to a const object takes the overload of a pointer to const, a pointer to a mutable one its own, "
       "a field's as a local's",
       {{"./lib/token.h", "#pragma once\n#include <cstddef>\nclass Token {\n public:\n"
                          "  static const Token *findsimplematch(const Token * const startTok, const char pattern[], size_t n);\n"
                          "  static Token *findsimplematch(Token * const startTok, const char pattern[], size_t n) {\n"
                          "    return nullptr;\n  }\n};\n"},
        {"./lib/token.cpp", "#include \"token.h\"\n"
                            "const Token *Token::findsimplematch(const Token * const startTok, const char pattern[], size_t n) {\n"
                            "  return startTok;\n}\n"},
        {"./lib/check.cpp", "#include \"token.h\"\n"
                            "const Token *reads(const Token *vartok) {\n  return Token::findsimplematch(vartok, \"goto\", 4);\n}\n"
                            "Token *edits(Token *tok) {\n  return Token::findsimplematch(tok, \"goto\", 4);\n}\n"
                            "const Token *local() {\n  const Token *start = nullptr;\n"
                            "  return Token::findsimplematch(start, \"goto\", 4);\n}\n"},
        {"./lib/scope.h", "#pragma once\nclass Token;\nstruct Scope {\n  const Token *bodyStart;\n  Token *classDef;\n};\n"},
        {"./lib/walk.cpp", "#include \"token.h\"\n#include \"scope.h\"\n"
                           "const Token *start(const Scope *scope) {\n"
                           "  return Token::findsimplematch(scope->bodyStart, \"goto\", 4);\n}\n"
                           "Token *head(Scope *scope) {\n  return Token::findsimplematch(scope->classDef, \"goto\", 4);\n}\n"}},
       {"reads -> Token::findsimplematch@./lib/token.cpp:2", "edits -> findsimplematch@./lib/token.h:6",
        "local -> Token::findsimplematch@./lib/token.cpp:2", "start -> Token::findsimplematch@./lib/token.cpp:2",
        "head -> findsimplematch@./lib/token.h:6"},
       {"reads -> findsimplematch@./lib/token.h:6", "edits -> Token::findsimplematch@./lib/token.cpp:2",
        "local -> findsimplematch@./lib/token.h:6", "start -> findsimplematch@./lib/token.h:6",
        "head -> Token::findsimplematch@./lib/token.cpp:2"}},
      {"`filename` and `basepath` of `const char*`, `triangulate` a defaulted bool",
       {{"./tiny_obj_loader.h", "#pragma once\n#include <string>\n#include <istream>\nnamespace tinyobj {\n"
                                "bool LoadObj(int *attrib, std::string *err, const char *filename,\n"
                                "             const char *mtl_basedir = NULL, bool triangulate = true);\n"
                                "bool LoadObj(int *attrib, std::string *err, std::istream *inStream,\n"
                                "             MaterialReader *readMatFn = NULL, bool triangulate = true);\n"
                                "}\nnamespace tinyobj {\n"
                                "bool LoadObj(int *attrib, std::string *err, const char *filename, const char *mtl_basedir,\n"
                                "             bool triangulate) {\n  return false;\n}\n"
                                "bool LoadObj(int *attrib, std::string *err, std::istream *inStream,\n"
                                "             MaterialReader *readMatFn, bool triangulate) {\n  return false;\n}\n"
                                "}\n"},
        {"./loader_example.cc", "#define TINYOBJLOADER_IMPLEMENTATION\n#include \"tiny_obj_loader.h\"\n"
                                "static bool TestLoadObj(const char* filename, const char* basepath = NULL,\n"
                                "                        bool triangulate = true) {\n  int attrib;\n  std::string err;\n"
                                "  bool ret = tinyobj::LoadObj(&attrib, &err, filename,\n                              basepath, triangulate);\n"
                                "  return ret;\n}\n"}},
       {"TestLoadObj -> LoadObj@./tiny_obj_loader.h:11"},
       {"TestLoadObj -> LoadObj@./tiny_obj_loader.h:15"}},
      {"a call naming the template's arguments runs the template, not the `const char*` overload beside it",
       {{"./include/fmt/format.h", "#pragma once\nnamespace fmt {\ntemplate <typename Char>\n"
                                   "auto find_escape(const Char* begin, const Char* end) -> int {\n  return 0;\n}\n"
                                   "inline auto find_escape(const char* begin, const char* end) -> int {\n"
                                   "  return find_escape<char>(begin, end);\n}\n}\n"}},
       {"find_escape -> find_escape@./include/fmt/format.h:4"},
       {"find_escape -> find_escape@./include/fmt/format.h:7"}},
      {"a `const char*` local or parameter handed to RapidJSON's `Parse` overloads of `const Ch*` and of a "
       "string object: the character pointer's",
       {{"./include/rapidjson/document.h", "#pragma once\nnamespace rapidjson {\n"
                                           "template <typename Encoding>\nclass GenericDocument {\npublic:\n"
                                           "    typedef typename Encoding::Ch Ch;\n"
                                           "    GenericDocument& Parse(const Ch* str) { return *this; }\n"
                                           "    GenericDocument& Parse(const Ch* str, unsigned length) { return *this; }\n"
                                           "    GenericDocument& Parse(const std::basic_string<Ch>& str) { return *this; }\n};\n"
                                           "typedef GenericDocument<UTF8<> > Document;\n}\n"},
        {"./example/simpledom.cpp", "#include \"rapidjson/document.h\"\nusing namespace rapidjson;\nint main() {\n"
                                    "    const char* json = \"{}\";\n    Document d;\n    d.Parse(json);\n    return 0;\n}\n"
                                    "int other(const char* text) {\n    Document d;\n    d.Parse(text);\n    return 0;\n}\n"
                                    "int literal() {\n    Document d;\n    d.Parse(\"{}\");\n    return 0;\n}\n"}},
       {"main -> Parse@./include/rapidjson/document.h:7", "other -> Parse@./include/rapidjson/document.h:7",
        "literal -> Parse@./include/rapidjson/document.h:7"},
       {"main -> Parse@./include/rapidjson/document.h:9", "other -> Parse@./include/rapidjson/document.h:9",
        "literal -> Parse@./include/rapidjson/document.h:9"}},
      {"a fixture's `char *json_` field handed to `Parse`, from another file: the character pointer's",
       {{"./include/rapidjson/document.h", "#pragma once\nnamespace rapidjson {\n"
                                           "template <typename Encoding>\nclass GenericDocument {\npublic:\n"
                                           "    typedef typename Encoding::Ch Ch;\n"
                                           "    GenericDocument& Parse(const Ch* str) { return *this; }\n"
                                           "    GenericDocument& Parse(const Ch* str, unsigned length) { return *this; }\n"
                                           "    GenericDocument& Parse(const std::basic_string<Ch>& str) { return *this; }\n};\n"
                                           "typedef GenericDocument<UTF8<> > Document;\n}\n"},
        {"./test/perftest/perftest.h", "#pragma once\nclass PerfTest {\nprotected:\n    char *json_;\n    unsigned length_;\n};\n"},
        {"./test/perftest/rapidjsontest.cpp", "#include \"perftest.h\"\n#include \"rapidjson/document.h\"\n"
                                              "using namespace rapidjson;\nclass RapidJson : public PerfTest {\npublic:\n"
                                              "    void ParseInsitu() {\n        Document doc;\n        doc.Parse(json_);\n    }\n};\n"}},
       {"ParseInsitu -> Parse@./include/rapidjson/document.h:7"},
       {"ParseInsitu -> Parse@./include/rapidjson/document.h:9"}},
  });
}


// An alias whose type a library's export mark precedes (c4core's `using
// substr = C4CORE_EXPORT basic_substring<char>;`) names that class: calls
// on objects of the alias run its methods.
TEST(CallEvidence, CppAliasesBehindAnExportMark) {
  run_cases({
      {"`substr buf; buf.sub(1)` of an alias another header declares",
       {{"./c4/export.hpp", "#pragma once\n#define C4CORE_EXPORT\n"},
        {"./c4/substr.hpp", "#pragma once\n#include \"export.hpp\"\nnamespace c4 {\ntemplate <class C>\nstruct basic_substring {\n"
                            "    basic_substring sub(unsigned first) const { return *this; }\n};\n"
                            "using substr = C4CORE_EXPORT basic_substring<char>;\n}\n"},
        {"./c4/charconv.hpp", "#pragma once\n#include \"substr.hpp\"\nnamespace c4 {\n"
                              "inline unsigned write_dec(substr buf, int v) {\n    buf.sub(1);\n    return 0;\n}\n}\n"}},
       {"write_dec -> sub@./c4/substr.hpp:6"},
       {}},
  });
}


// astroid's way: inference functions written at a module's level with a
// first parameter `self` annotated with the node class they are set on
// later (`nodes.BinOp._infer = infer_binop`), the class reached through a
// package that re-exports it; another class with methods of the same
// names, so that a name match alone declines.
TEST(CallEvidence, PythonModuleFunctionsWithAnAnnotatedSelf) {
  run_cases({{"`self.left.infer()` and `left = self.left; left.infer()` read the annotation's class's field",
              {{"./pkg/__init__.py", ""},
               {"./pkg/nodes/__init__.py", "from pkg.nodes.node_classes import BinOp\nfrom pkg.nodes.node_ng import NodeNG\n"},
               {"./pkg/nodes/node_ng.py", "class NodeNG:\n    def infer(self):\n        pass\n"},
               {"./pkg/nodes/node_classes.py",
                "from pkg.nodes.node_ng import NodeNG\n\n\nclass BinOp(NodeNG):\n    def __init__(self):\n"
                "        self.left: NodeNG | None = None\n\n    def postinit(self, left: NodeNG | None = None):\n"
                "        self.left = left\n"},
               {"./pkg/bases.py", "class Proxy:\n    def infer(self):\n        pass\n"},
               {"./pkg/inference.py",
                "from pkg import bases, nodes\n\n\ndef infer_binop(self: nodes.BinOp, context=None):\n"
                "    return self.left.infer()\n\n\ndef infer_left(self: nodes.BinOp):\n    left = self.left\n"
                "    return left.infer()\n\n\ndef untyped(self):\n    return self.left.infer()\n"}},
              {"infer_binop -> infer@./pkg/nodes/node_ng.py:2", "infer_left -> infer@./pkg/nodes/node_ng.py:2"},
              {"infer_binop -> infer@./pkg/bases.py:2", "infer_left -> infer@./pkg/bases.py:2",
               "untyped -> infer@./pkg/nodes/node_ng.py:2"}}});
}


// `const.parent = yield_` in a method sets a field of the object `const`
// holds: the method's own class gains no field `parent` by it, so
// `self.parent` stays the field a base of another file declares.
TEST(CallEvidence, PythonAFieldSetOnAnotherObjectIsNoFieldOfTheMethodsClass) {
  run_cases({{"`const.parent = Module()` beside `self.parent.frame()`",
              {{"./base.py", "class Node:\n    def __init__(self, parent=None):\n"
                             "        self.parent: Node | None = parent\n\n    def frame(self):\n        pass\n"},
               {"./scoped.py", "from base import Node\n\n\nclass Module(Node):\n    def frame(self):\n        pass\n\n\n"
                               "class Func(Node):\n    def yields(self):\n        const = Node()\n"
                               "        const.parent = Module()\n        return const\n\n    def outer(self):\n"
                               "        return self.parent.frame()\n"}},
              {"outer -> frame@./base.py:5"},
              {"outer -> frame@./scoped.py:5"}}});
}

// `d.dispatch(t)` on an object whose class defines no method `dispatch`
// but sets `self.dispatch = lru_cache()(self._dispatch)`: the call runs
// that attribute, never another class's `dispatch` of the file (cattrs'
// converters, 15 wrong edges), in the class's file and through its
// field or a heir in another file alike. The class's own methods still
// link.
TEST(CallEvidence, PythonAnAttributeTheObjectsSetIsNoOtherClassesMethod) {
  const File dispatch{"./dispatch.py",
                      "from functools import lru_cache\n\n\nclass Multi:\n    def __init__(self):\n"
                      "        self.dispatch = lru_cache(maxsize=None)(self._dispatch)\n\n"
                      "    def _dispatch(self, cl):\n        return cl\n\n    def find(self, cl):\n        return cl\n\n\n"
                      "class FunctionDispatch:\n    def dispatch(self, typ):\n        return typ\n\n\n"
                      "def local(d: Multi):\n    d.find(int)\n    return d.dispatch(int)\n"};
  const File convert{"./convert.py",
                     "from dispatch import Multi\n\n\nclass Sub(Multi):\n    pass\n\n\nclass Converter:\n"
                     "    def __init__(self):\n        self._func = Multi()\n\n    def run(self):\n"
                     "        self._func.find(int)\n        return self._func.dispatch(int)\n\n\n"
                     "def heir(s: Sub):\n    return s.dispatch(int)\n"};
  run_cases({{"an attribute set in __init__",
              {dispatch, convert},
              {"local -> find@./dispatch.py:11", "run -> find@./dispatch.py:11"},
              {"local -> dispatch@./dispatch.py:16", "run -> dispatch@./dispatch.py:16",
               "heir -> dispatch@./dispatch.py:16"}}});
}

// `setup_py = path / "setup.py"` of a `path: Path` of pathlib holds a path
// again: its `exists()` is pathlib's, never the project's one method of
// the name in a module the file imports (poetry's `Env.exists`, 15 wrong
// edges), nor is `mkdir()` of `Path(name) / "b"`.
TEST(CallEvidence, PythonAPathJoinedByASlashIsStillAPath) {
  const File env{"./env.py", "class Env:\n    def exists(self, path):\n        return True\n\n"
                             "    def mkdir(self, path):\n        return path\n"};
  const File use{"./info.py",
                 "from pathlib import Path\n\nfrom env import Env\n\n\ndef join(path: Path):\n"
                 "    setup_py = path / \"setup.py\"\n    return setup_py.exists()\n\n\n"
                 "def made(name: str):\n    folder = Path(name) / \"b\"\n    folder.mkdir()\n\n\n"
                 "def check(env: Env, path: Path):\n    return env.exists(path)\n"};
  run_cases({{"pathlib's `/`",
              {env, use},
              {"check -> exists@./env.py:2"},
              {"join -> exists@./env.py:2", "made -> mkdir@./env.py:5"}}});
}

// What pathlib's `Path` gives back from its own methods is a path again:
// `path.joinpath("a").write_text(..)`, `path.parent.mkdir()`,
// `(path / name).exists()` and `pathlib.Path(name).resolve().exists()` run
// pathlib's, never the project's one class with methods of those names
// (poetry's `Env`); a method a project class declares keeps its edge, and
// so does a call on what the project's own function returns.
TEST(CallEvidence, PythonWhatAPathsMethodsGiveIsStillAPath) {
  const File env{"./env.py", "class Env:\n    def exists(self, path):\n        return True\n\n"
                             "    def mkdir(self, path):\n        return path\n\n"
                             "    def write_text(self, text):\n        return text\n\n\n"
                             "def make_env() -> Env:\n    return Env()\n"};
  const File use{"./info.py",
                 "import pathlib\nfrom pathlib import Path\n\nfrom env import Env, make_env\n\n\n"
                 "def joined(path: Path):\n    path.joinpath(\"pyproject.toml\").write_text(\"x\")\n"
                 "    return path.joinpath(\"direct_url.json\").exists()\n\n\n"
                 "def parent(path: Path):\n    path.parent.mkdir(parents=True)\n\n\n"
                 "def wrapped(path: Path, f: str):\n    return (path / f).exists()\n\n\n"
                 "def made(name: str):\n    return pathlib.Path(name).resolve().exists()\n\n\n"
                 "def check(env: Env, path: Path):\n    make_env().mkdir(path)\n    return env.exists(path)\n"};
  run_cases({{"pathlib's methods",
              {env, use},
              {"check -> exists@./env.py:2", "check -> mkdir@./env.py:5"},
              {"joined -> write_text@./env.py:8", "joined -> exists@./env.py:2", "parent -> mkdir@./env.py:5",
               "wrapped -> exists@./env.py:2", "made -> exists@./env.py:2"}}});
}

// A project method or property declared `-> Path` gives a pathlib path, and
// what pathlib's methods give back of it is a path too, in whichever file
// the call is: `file = self.default_file()` then `file.parent.mkdir()`,
// `self._env.path / "src"`, `self._chef.cache_dir(n).joinpath(n)` run
// pathlib's methods, never the project's one class with methods of those
// names (poetry's `Env`). A call on the `Env` itself keeps its edge.
TEST(CallEvidence, PythonAProjectMethodsDeclaredPathStaysAPathThroughPathlib) {
  const File env{"./env.py",
                 "from pathlib import Path\n\n\nclass Env:\n    def __init__(self, path: Path) -> None:\n"
                 "        self._path = path\n\n    @property\n    def path(self) -> Path:\n        return self._path\n\n"
                 "    def exists(self, path):\n        return True\n\n    def mkdir(self, path):\n        return path\n"};
  const File chef{"./chef.py",
                  "from pathlib import Path\n\n\nclass Chef:\n    def cache_dir(self, name: str) -> Path:\n"
                  "        return Path(\"/cache\") / name\n"};
  const File cmd{"./cmd.py",
                 "from pathlib import Path\n\nfrom chef import Chef\nfrom env import Env\n\n\nclass Command:\n"
                 "    def __init__(self, env: Env, chef: Chef) -> None:\n        self._env = env\n        self._chef = chef\n\n"
                 "    def default_file(self) -> Path:\n        return Path(\"/etc\").joinpath(\"pyproject.toml\")\n\n"
                 "    def system(self) -> Path:\n        file = self.default_file()\n"
                 "        file.parent.mkdir(parents=True)\n        return file\n\n"
                 "    def remove(self, name: str) -> bool:\n        src_dir = self._env.path / \"src\" / name\n"
                 "        return src_dir.exists()\n\n"
                 "    def download(self, name: str) -> bool:\n        archive = self._chef.cache_dir(name) / name\n"
                 "        archive.parent.mkdir()\n        cached = self._chef.cache_dir(name).joinpath(name)\n"
                 "        return cached.exists()\n\n"
                 "    def keep(self, path: Path) -> bool:\n        self._env.mkdir(path)\n        return self._env.exists(path)\n"};
  run_cases({{"a project method's Path",
              {env, chef, cmd},
              {"keep -> mkdir@./env.py:15", "keep -> exists@./env.py:12"},
              {"system -> mkdir@./env.py:15", "remove -> exists@./env.py:12", "download -> mkdir@./env.py:15",
               "download -> exists@./env.py:12"}}});
}

// What a namespace import names is what its module declares at its own
// level: `Schema.EmptyError<Self>()(..)` runs the factory `EmptyError`,
// never the class of that name the factory declares inside. A parameter
// typed through a package's namespace (`schema: Schema.Schema.Any` of
// `import type * as Schema from 'effect/Schema'`) holds that package's
// object, whatever the file itself declares by the last name (a
// namespace's `interface Any`): its `annotations()` is none of the
// project's, the object literal's method of that name included.
TEST(CallEvidence, TypeScriptNamespaceImportsAndPackagesNamespaces) {
  const File schema{"./schema.ts",
                    "export const annotations = (status: number) => ({ status })\n"
                    "export const EmptyError = <Self>() => (options: { tag: string }) => {\n"
                    "  class EmptyError {\n    readonly tag = options.tag\n  }\n"
                    "  Object.assign(EmptyError, {\n    annotations(this: any, a: any) {\n"
                    "      return annotations(a)\n    }\n  })\n  return EmptyError as any\n}\n"};
  const File error{"./error.ts", "import * as Schema from './schema'\n"
                                 "export class BadRequest extends Schema.EmptyError<BadRequest>()({ tag: 'Bad' }) {}\n"};
  const File api{"./api.ts", "import type * as Schema from 'effect/Schema'\nimport * as S from './schema'\n"
                             "export declare namespace Api {\n  export interface Any {\n    readonly id: string\n  }\n}\n"
                             "export const Proto = {\n  addError(schema: Schema.Schema.Any) {\n"
                             "    return schema.annotations(S.annotations(1))\n  }\n}\n"};
  run_cases({{"a factory's class, a package's namespace",
              {schema, error, api},
              {"BadRequest -> EmptyError@./schema.ts:2", "addError -> annotations@./schema.ts:1"},
              {"BadRequest -> EmptyError@./schema.ts:3", "addError -> annotations@./schema.ts:7"}}});
}

// `Paths.join()` of the file's own `namespace Paths` runs the namespace's
// function, never a top-level function of the name beside it; another
// file reaches it through the module as before.
TEST(CallEvidence, TypeScriptNamespacesOwnFunctions) {
  const File ns{"./ns.ts", "export function join(a: string): string {\n  return a\n}\n"
                           "export namespace Paths {\n  export function join(a: string, b: string): string {\n"
                           "    return a + b\n  }\n  export function base(p: string): string {\n    return p\n  }\n}\n"
                           "export function useIt() {\n  return Paths.join('x', 'y')\n}\n"};
  const File use{"./use.ts", "import { Paths } from './ns'\nexport function other() {\n  return Paths.base('c')\n}\n"};
  run_cases({{"in the file and from another",
              {ns, use},
              {"useIt -> join@./ns.ts:5", "other -> base@./ns.ts:8"},
              {"useIt -> join@./ns.ts:1"}}});
}

// A function given to a local of another function (a parameter reassigned,
// a `const` arrow in a factory's body) is that function's alone: a bare
// call elsewhere in the file runs the module's function of the name, and a
// call on what a call returns runs none of them.
TEST(CallEvidence, ScriptFunctionsOfAnotherFunctionsLocalsStayInIt) {
  run_cases({
      {"a constructor's parameter given an arrow is no module function",
       {{"./lib/client.js",
         "'use strict'\nclass Client {\n  constructor ({ connect } = {}) {\n    if (typeof connect !== 'function') {\n"
         "      const custom = connect\n      connect = (opts, cb) => custom(opts, cb)\n    }\n"
         "    this.connector = connect\n  }\n  resume () {\n    connect(this)\n  }\n}\n"
         "function connect (client) {\n  return client\n}\nmodule.exports = Client\n"}},
       {"resume -> connect@./lib/client.js:14"},
       {"resume -> connect@./lib/client.js:6"}},
      {"a helper declared in one function beside the module's function of its name",
       {{"./lib/pool.js", "'use strict'\nfunction setup () {\n  const drain = () => 0\n  return drain\n}\n"
                          "function flush () {\n  return drain()\n}\nfunction drain () {\n  return 1\n}\n"
                          "module.exports = { setup, flush }\n"}},
       {"flush -> drain@./lib/pool.js:9"},
       {"flush -> drain@./lib/pool.js:3"}},
      {"a local arrow reassigned in a closure: the call names the declaration",
       {{"./src/mark.ts", "export function mark(editor: unknown) {\n  let remove: () => void = () => {};\n"
                          "  const update = () => {\n    remove();\n    remove = () => {};\n  };\n  return update;\n}\n"}},
       {"update -> remove@./src/mark.ts:2"},
       {"update -> remove@./src/mark.ts:5"}},
      {"a call on what a call returns runs no local arrow of another function",
       {{"./src/socket.ts",
         "export function fromWebSocket() {\n  const write = (chunk: string) => chunk.length;\n  return write;\n}\n"
         "export function fromTransform(stream: TransformStream) {\n"
         "  const getWriter = (s: TransformStream) => s.writable.getWriter();\n"
         "  const send = (chunk: string) => getWriter(stream).write(chunk);\n  return send;\n}\n"}},
       {"send -> getWriter@./src/socket.ts:6"},
       {"send -> write@./src/socket.ts:2"}},
  });
}

// `module.exports = class WrapHandler { static wrap() {} }`, required under
// the class's name: `WrapHandler.wrap(h)` runs its static method.
TEST(CallEvidence, JavaScriptClassExportedAsTheModule) {
  run_cases({{"a static method through the required class, never an object's",
              {{"./lib/handler/wrap-handler.js",
                "'use strict'\nmodule.exports = class WrapHandler {\n  constructor (h) {\n    this.h = h\n  }\n"
                "  static wrap (h) {\n    return new WrapHandler(h)\n  }\n  onError (e) {\n    return e\n  }\n}\n"},
               {"./lib/dispatcher.js", "'use strict'\nconst WrapHandler = require('./handler/wrap-handler')\n"
                                       "function intercept (h) {\n  WrapHandler.onError(h)\n  return WrapHandler.wrap(h)\n}\n"
                                       "module.exports = intercept\n"}},
              {"intercept -> wrap@./lib/handler/wrap-handler.js:6"},
              {"intercept -> onError@./lib/handler/wrap-handler.js:9"}},
             {"a class declared, then exported as the module",
              {{"./lib/pool.js", "'use strict'\nclass Pool {\n  static make () {\n    return new Pool()\n  }\n}\n"
                                 "module.exports = Pool\n"},
               {"./lib/agent.js", "'use strict'\nconst Pool = require('./pool')\n"
                                  "function start () {\n  return Pool.make()\n}\nmodule.exports = start\n"}},
              {"start -> make@./lib/pool.js:3"},
              {}}});
}

// A documentation comment set off from its method by a blank line still
// types the method's parameters (the checker reads it so), and a
// `@typedef {import('./command.js').Command} Command` names the class that
// module exports.
TEST(CallEvidence, JavaScriptCommentsAboveABlankLine) {
  run_cases({{"a method's parameters typed by a comment a blank line above it",
              {{"./lib/command.js", "class Command {\n  description () {\n    return ''\n  }\n"
                                    "  visibleCommands () {\n    return []\n  }\n}\nexports.Command = Command\n"},
               {"./lib/help.js", "/**\n * @typedef { import(\"./command.js\").Command } Command\n */\n"
                                 "class Help {\n  visibleCommands (cmd) {\n    return []\n  }\n\n"
                                 "  /**\n   * @param {Command} cmd\n   * @param {Help} helper\n   */\n\n"
                                 "  longest (cmd, helper) {\n    helper.visibleCommands(cmd)\n"
                                 "    return cmd.description()\n  }\n}\nexports.Help = Help\n"}},
              {"longest -> visibleCommands@./lib/help.js:5", "longest -> description@./lib/command.js:2"},
              {"longest -> visibleCommands@./lib/command.js:5"}}});
}

// A field or a local holding a class required under its name (`#queue =
// new FixedQueue()` of `module.exports = class FixedQueue`) runs that
// class's methods, even those named like an array's; so does a parameter
// a comment types as the whole module (`@param {import('../core/request.js')}
// request`), never a function the module exports beside the class.
TEST(CallEvidence, JavaScriptObjectsOfAModuleExportingAClass) {
  run_cases({{"a parameter typed as the module the class is",
              {{"./lib/core/request.js", "'use strict'\nclass Request {\n  onConnect (abort) {\n    return abort\n  }\n}\n"
                                         "module.exports = Request\n"},
               {"./lib/core/util.js", "'use strict'\nfunction onError (e) {\n  return e\n}\nmodule.exports = { onError }\n"},
               {"./lib/dispatcher/client.js",
                "'use strict'\n/**\n * @param {import('../core/request.js')} request\n"
                " * @param {import(\"../core/util.js\")} util\n */\n"
                "function writeH1 (request, util) {\n  request.onConnect(null)\n  request.onError(1)\n"
                "  util.onError(2)\n}\nmodule.exports = writeH1\n"}},
              {"writeH1 -> onConnect@./lib/core/request.js:3"},
              {"writeH1 -> onError@./lib/core/util.js:2"}},
             {"a field and a local holding the required class",
              {{"./lib/dispatcher/fixed-queue.js",
                "'use strict'\nmodule.exports = class FixedQueue {\n  push (data) {\n    this.data = data\n  }\n}\n"},
               {"./lib/dispatcher/client.js",
                "'use strict'\nconst FixedQueue = require('./fixed-queue')\n"
                "class SendQueue {\n  /**\n   * @type {FixedQueue}\n   */\n  #queue = new FixedQueue()\n"
                "  add (item) {\n    this.#queue.push(item)\n  }\n  other (item) {\n    const q = new FixedQueue()\n"
                "    q.push(item)\n  }\n}\nmodule.exports = SendQueue\n"}},
              {"add -> push@./lib/dispatcher/fixed-queue.js:3", "other -> push@./lib/dispatcher/fixed-queue.js:3"},
              {}}});
}

// A TypeScript local given what a method of a new object returns (`const
// message = new OutgoingMessage(name).writeStateless(p)`, the method
// declared in another file) is of the class that method declares: its
// calls run that class's methods, never another class's of the name.
TEST(CallEvidence, TypeScriptLocalsGivenAChainFromANewObject) {
  run_cases({{"a local given a declared result of a new object's method",
              {{"./src/OutgoingMessage.ts",
                "export class OutgoingMessage {\n  constructor(public name: string) {}\n"
                "  writeStateless(payload: string): OutgoingMessage {\n    return this\n  }\n"
                "  toUint8Array(): Uint8Array {\n    return new Uint8Array()\n  }\n}\n"},
               {"./src/IncomingMessage.ts",
                "export class IncomingMessage {\n  toUint8Array(): Uint8Array {\n    return new Uint8Array()\n  }\n}\n"},
               {"./src/Connection.ts",
                "import { OutgoingMessage } from './OutgoingMessage'\nimport { IncomingMessage } from './IncomingMessage'\n"
                "export class Connection {\n  send(data: Uint8Array): void {}\n"
                "  sendStateless(payload: string): void {\n"
                "    const message = new OutgoingMessage('a').writeStateless(payload)\n"
                "    this.send(message.toUint8Array())\n  }\n"
                "  requestToken(name: string): void {\n    const message = new OutgoingMessage(\n      name,\n"
                "    ).writeStateless(name)\n    this.send(message.toUint8Array())\n  }\n"
                "  read(data: Uint8Array): void {\n    const message = new IncomingMessage()\n"
                "    message.toUint8Array()\n  }\n}\n"}},
              {"sendStateless -> toUint8Array@./src/OutgoingMessage.ts:6", "read -> toUint8Array@./src/IncomingMessage.ts:2",
               "requestToken -> toUint8Array@./src/OutgoingMessage.ts:6"},
              {"sendStateless -> toUint8Array@./src/IncomingMessage.ts:2",
               "requestToken -> toUint8Array@./src/IncomingMessage.ts:2"}}});
}

// A call through a field holding an object literal of callbacks
// (`callbacks = { onUpdate: (d) => ... }`, replaced by a setter of the
// same name) runs the literal's function, never the class's method of
// that name.
TEST(CallEvidence, TypeScriptCallbacksOfAFieldsObjectLiteral) {
  run_cases({{"a callback of a field's literal beside a setter of its name",
              {{"./src/Document.ts",
                "export class Document {\n  callbacks = {\n    onUpdate: (name: string) => {},\n  }\n"
                "  onUpdate(callback: (name: string) => void): Document {\n"
                "    this.callbacks.onUpdate = callback\n    return this\n  }\n"
                "  handle(name: string): void {\n    this.callbacks.onUpdate(name)\n  }\n}\n"}},
              {"handle -> onUpdate@./src/Document.ts:3"},
              {"handle -> onUpdate@./src/Document.ts:5"}}});
}

// A TypeScript parameter of a class imported for its type alone, by a
// path naming its `.ts` file (`import type Connection from
// "./Connection.ts"`): an optional call on it (`connection?.close()`) and
// a callback's element of an array a method of another class returns
// (`document.getConnections().forEach((c) => c.sendStateless(m))`) run that
// class's methods.
TEST(CallEvidence, TypeScriptOptionalCallsAndElementsOfAnotherClassesResult) {
  run_cases({{"optional calls and a callback's element, through type imports",
              {{"./src/Connection.ts",
                "export class Connection {\n  close(event?: unknown): void {}\n"
                "  sendStateless(payload: string): void {}\n}\nexport default Connection\n"},
               {"./src/Socket.ts",
                "export class Socket {\n  close(event?: unknown): void {}\n  sendStateless(payload: string): void {}\n}\n"},
               {"./src/Document.ts",
                "import type Connection from './Connection.ts'\nexport class Document {\n"
                "  connections: Connection[] = []\n"
                "  getConnections(): Array<Connection> {\n    return this.connections\n  }\n}\n"
                "export default Document\n"},
               {"./src/MessageReceiver.ts",
                "import type Connection from './Connection.ts'\nimport type Document from './Document.ts'\n"
                "export class MessageReceiver {\n"
                "  apply(document: Document, connection?: Connection): void {\n    connection?.close({})\n"
                "    document.getConnections().forEach((c) => {\n      c.sendStateless('m')\n    })\n  }\n}\n"},
               {"./src/Hub.ts",
                "import type Connection from './Connection.ts'\nexport class Hub {\n"
                "  getConnections(): Array<Connection> {\n    return []\n  }\n"
                "  handle(connection: Connection): void {\n    this.getConnections().forEach((connection) => {\n"
                "      connection.sendStateless('m')\n    })\n  }\n}\n"}},
              {"apply -> close@./src/Connection.ts:2", "apply -> sendStateless@./src/Connection.ts:3",
               "handle -> sendStateless@./src/Connection.ts:3"},
              {"apply -> close@./src/Socket.ts:2", "apply -> sendStateless@./src/Socket.ts:3",
               "handle -> sendStateless@./src/Socket.ts:3"}}});
}

// A call on what a private method returns (`this.#presence().get(key)` of
// `#presence(): Map<K, number>`) runs the type it declares, the library's
// Map here, never the class's own method of the name.
TEST(CallEvidence, TypeScriptPrivateMethodsResults) {
  run_cases({{"a private and a public method returning a library Map",
              {{"./src/index.ts", "export class Index<K> {\n  #inner = new Map<K, number>()\n"
                                  "  #presence(): Map<K, number> {\n    return this.#inner\n  }\n"
                                  "  presence(): Map<K, number> {\n    return this.#inner\n  }\n"
                                  "  count(key: K): number {\n    return this.#presence().get(key) || 0\n  }\n"
                                  "  total(key: K): number {\n    return this.presence().get(key) || 0\n  }\n"
                                  "  get(key: K): number[] {\n    return []\n  }\n}\n"}},
              {},
              {"count -> get@./src/index.ts:15", "total -> get@./src/index.ts:15"}}});
}

// A call through an object literal's own name runs that literal's function:
// a `const` holding one (its method or its arrow), a class's field given
// one in the constructor (JavaScript's, assigned again elsewhere, typed by
// the constructor's value as the checker does) or given what a factory of
// literals returns; inside a literal's method `this` is the literal.
TEST(CallEvidence, ScriptFunctionsOfObjectLiteralsHeldByName) {
  run_cases({
      {"a const's literal, called in its file",
       {{"./src/actionTypes.ts", "const randomString = () => 'r'\n"
                                 "const ActionTypes = {\n  INIT: 'init',\n  probe: () => randomString(),\n"
                                 "  get(key: string) {\n    return key\n  },\n}\n"
                                 "export function first() {\n  return ActionTypes.get('a') + ActionTypes.probe()\n}\n"},
        {"./src/store.ts", "export class Store {\n  get(key: string) {\n    return key\n  }\n"
                           "  probe() {\n    return 'p'\n  }\n}\n"}},
       {"first -> get@./src/actionTypes.ts:5", "first -> probe@./src/actionTypes.ts:4"},
       {"first -> get@./src/store.ts:2", "first -> probe@./src/store.ts:5"}},
      {"a class's field given a literal in the constructor or a factory's literal",
       {{"./src/debounce.ts", "export const useDebounce = () => {\n  return {\n"
                              "    isDebounced: (id: string) => false,\n    debounce: (id: string) => id,\n  }\n}\n"},
        {"./src/other.ts", "export class Timer {\n  isDebounced(id: string) {\n    return true\n  }\n"
                           "  writeErr(s: string) {}\n}\n"},
        {"./src/document.ts", "import { useDebounce } from './debounce'\n"
                              "export class Document {\n  private debouncer = useDebounce()\n"
                              "  private output: { writeErr: (s: string) => void }\n"
                              "  constructor() {\n    this.output = {\n      writeErr: (s: string) => {},\n    }\n  }\n"
                              "  store(id: string) {\n    if (this.debouncer.isDebounced(id)) return\n"
                              "    this.output.writeErr(id)\n  }\n}\n"}},
       {"store -> isDebounced@./src/debounce.ts:3", "store -> writeErr@./src/document.ts:7"},
       {"store -> isDebounced@./src/other.ts:2", "store -> writeErr@./src/other.ts:5"}},
      {"JavaScript: a field given a literal in the constructor, `this` in a literal's method",
       {{"./lib/command.js", "const EventEmitter = require('node:events').EventEmitter\n"
                             "class Command extends EventEmitter {\n  constructor () {\n    super()\n    this._output = {\n"
                             "      writeErr: (str) => process.stderr.write(str),\n    }\n  }\n"
                             "  error (message) {\n    this._output.writeErr(message)\n  }\n"
                             "  copy (source) {\n    this._output = source._output\n  }\n"
                             "  configure (c) {\n    this._output = {\n      ...this._output,\n      ...c,\n    }\n  }\n}\n"
                             "module.exports = { Command }\n"},
        {"./lib/help.js", "class Help {\n  writeErr (s) {}\n  toJSON () {}\n}\nmodule.exports = { Help }\n"},
        {"./lib/context.js", "const proto = module.exports = {\n  inspect () {\n    return this.toJSON()\n  },\n"
                             "  toJSON () {\n    return {}\n  }\n}\n"}},
       {"error -> writeErr@./lib/command.js:6", "inspect -> toJSON@./lib/context.js:5"},
       {"error -> writeErr@./lib/help.js:2", "inspect -> toJSON@./lib/help.js:3"}},
  });
}

// An element of a container the caller declares runs its class's method
// whatever the name (`get`, which the standard containers have too), the
// container written with a blank before its arguments; so does a field of
// what a static method returns (`Context::getContext ().config.get (k)`),
// its class named in capitals (`TDB2 tdb2`) as well.
TEST(CallEvidence, CppElementsOfSpacedContainersAndFieldsOfACallsResult) {
  const File task_h{"./src/Task.h",
                    "#pragma once\n#include <string>\nclass Task {\npublic:\n"
                    "  const std::string get (const std::string&) const;\n  void modify (int);\n};\n"};
  const File context_h{"./src/Context.h",
                       "#pragma once\n#include <string>\n#include \"Task.h\"\nclass Configuration {\npublic:\n"
                       "  std::string get (const std::string&) const;\n};\nclass TDB2 {\npublic:\n"
                       "  void modify (Task&, bool add_to_backlog = true);\n};\nclass Context {\npublic:\n"
                       "  static Context& getContext ();\n  Configuration config {};\n  TDB2 tdb2 {};\n};\n"};
  const File sources{"./src/Task.cpp",
                     "#include \"Task.h\"\n#include \"Context.h\"\n"
                     "const std::string Task::get (const std::string& n) const { return n; }\n"
                     "std::string Configuration::get (const std::string& n) const { return n; }\n"
                     "Context& Context::getContext () { static Context c; return c; }\n"
                     "void Task::modify (int) {}\nvoid TDB2::modify (Task&, bool) {}\n"};
  run_cases({{"a range-for over `std::vector <Task>&` and a field of `Context::getContext ()`",
              {task_h, context_h, sources,
               {"./src/commands/CmdAnnotate.cpp",
                "#include <vector>\n#include \"../Task.h\"\n#include \"../Context.h\"\n"
                "void annotate (std::vector <Task>& filtered)\n{\n  for (auto& task : filtered)\n  {\n"
                "    std::string d = task.get (\"description\");\n  }\n}\n"
                "void locate ()\n{\n  std::string a = Context::getContext ().config.get (\"data.location\");\n"
                "  std::string b = Context::getContext()->config.get (\"x\");\n}\n"
                "void denotate (Task& task)\n{\n  Context::getContext ().tdb2.modify (task);\n}\n"}},
              {"annotate -> Task::get@./src/Task.cpp:3", "locate -> Configuration::get@./src/Task.cpp:4",
               "denotate -> TDB2::modify@./src/Task.cpp:7"},
              {"annotate -> Configuration::get@./src/Task.cpp:4", "locate -> Task::get@./src/Task.cpp:3",
               "denotate -> Task::modify@./src/Task.cpp:6"}},
             {"an element handed on as an argument is of the container's element type",
              {{"./src/TDB2.h", "#pragma once\n#include <string>\nclass Task {};\nclass TDB2 {\npublic:\n"
                                "  bool get (int, Task&);\n  bool get (const std::string&, Task&);\n};\n"},
               {"./src/TDB2.cpp", "#include \"TDB2.h\"\nbool TDB2::get (int, Task&) { return true; }\n"
                                  "bool TDB2::get (const std::string&, Task&) { return false; }\n"},
               {"./src/columns/ColDepends.cpp",
                "#include <vector>\n#include \"../TDB2.h\"\n"
                "void load (TDB2& tdb2, const std::vector <std::string>& deps)\n{\n  Task loaded;\n"
                "  for (auto& dep : deps)\n    tdb2.get (dep, loaded);\n}\n"
                "void count (TDB2& tdb2, const std::vector <int>& ids)\n{\n  Task loaded;\n"
                "  for (auto& id : ids)\n    tdb2.get (id, loaded);\n}\n"}},
              {"load -> TDB2::get@./src/TDB2.cpp:3", "count -> TDB2::get@./src/TDB2.cpp:2"},
              {"load -> TDB2::get@./src/TDB2.cpp:2", "count -> TDB2::get@./src/TDB2.cpp:3"}}});
}

// A class kept twice in one tree, each copy with its own source (a
// program's test harness beside the one its bundled library ships): a
// call runs the definitions of the copy the caller includes. Of integer
// overloads, an `int` (a literal, a cast) runs the `int` one, a `size_t`
// its own.
TEST(CallEvidence, CppCopiesOfAClassAndIntegerOverloads) {
  const std::string header = "#pragma once\n#include <string>\n#include <cstddef>\nclass UnitTest {\npublic:\n"
                             "  void ok (bool, const std::string&);\n"
                             "  void is (bool, bool, const std::string&);\n"
                             "  void is (size_t, size_t, const std::string&);\n"
                             "  void is (int, int, const std::string&);\n};\n";
  const std::string source = "#include <test.h>\nvoid UnitTest::ok (bool, const std::string&) {}\n"
                             "void UnitTest::is (bool, bool, const std::string&) {}\n"
                             "void UnitTest::is (size_t, size_t, const std::string&) {}\n"
                             "void UnitTest::is (int, int, const std::string&) {}\n";
  run_cases({{"two harnesses of one name, the caller beside the second",
              {{"./src/libshared/test/test.h", header},
               {"./src/libshared/test/test.cpp", source},
               {"./test/test.h", header},
               {"./test/test.cpp", source},
               {"./test/col.t.cpp",
                "#include <test.h>\nvoid measure (size_t count, int minimum)\n{\n  UnitTest t;\n"
                "  t.ok (true, \"ok\");\n}\n"
                "void literals (size_t count)\n{\n  UnitTest t;\n  t.is ((int)count, 1, \"cast\");\n}\n"
                "void sizes (size_t count)\n{\n  UnitTest t;\n  t.is (count, count, \"size\");\n}\n"}},
              {"measure -> UnitTest::ok@./test/test.cpp:2", "literals -> UnitTest::is@./test/test.cpp:5",
               "sizes -> UnitTest::is@./test/test.cpp:4"},
              {"measure -> UnitTest::ok@./src/libshared/test/test.cpp:2",
               "literals -> UnitTest::is@./test/test.cpp:4", "literals -> UnitTest::is@./test/test.cpp:3",
               "sizes -> UnitTest::is@./test/test.cpp:5"}}});
}

// C code calls no C++ function of a namespace or a class (a library's
// C++ wrapper beside the C library its programs call): `strerror(e)` and
// `socket(..)` in a C program are the C library's, while a C++ source's
// global function (an `extern "C"` one) is still the C caller's.
TEST(CallEvidence, CCallsNeverRunACppNamespacesFunctionOrMethod) {
  run_cases({{"a C program beside the library's C++ wrapper",
              {{"./lib/cpp/wrap.h", "#pragma once\nnamespace mosqpp {\nconst char * strerror(int mosq_errno);\n"
                                    "class client {\npublic:\n  int socket();\n};\n}\n"},
               {"./lib/cpp/wrap.cpp", "#include \"wrap.h\"\nnamespace mosqpp {\n"
                                      "const char* strerror(int mosq_errno) { return \"x\"; }\n"
                                      "int client::socket() { return 1; }\n}\n"
                                      "extern \"C\" int wrap_version(void) { return 2; }\n"},
               {"./client/main.c", "#include <string.h>\n#include <sys/socket.h>\nint wrap_version(void);\n"
                                   "int run(int e)\n{\n\tconst char *m = strerror(e);\n\tint s = socket(1, 2, 3);\n"
                                   "\treturn s + wrap_version();\n}\n"}},
              {"run -> wrap_version@./lib/cpp/wrap.cpp:6"},
              {"run -> strerror@./lib/cpp/wrap.cpp:3", "run -> client::socket@./lib/cpp/wrap.cpp:4"}}});
}

// `Color ("bold")` of a class whose body defaults its copy constructor
// and only declares the others (defined in a source): the construction
// is of the class, never the copy constructor, which takes an object of
// the class, as `Color (other)` still does.
TEST(CallEvidence, CppConstructionsPassingNoObjectOfTheClassRunNoCopyConstructor) {
  run_cases({{"a defaulted copy constructor beside constructors the source defines",
              {{"./src/Color.h", "#pragma once\n#include <string>\nclass Color\n{\npublic:\n  Color ();\n"
                                 "  Color (const Color&) = default;\n  Color (unsigned int);\n"
                                 "  Color (const std::string&);\n};\n"},
               {"./src/Color.cpp", "#include \"Color.h\"\nColor::Color () {}\nColor::Color (unsigned int c) {}\n"
                                   "Color::Color (const std::string& name) {}\n"},
               {"./src/commands/CmdDiagnostics.cpp",
                "#include \"../Color.h\"\nvoid diagnose ()\n{\n  Color bold = Color (\"bold\");\n}\n"
                "void copy (const Color& other)\n{\n  Color again = Color (other);\n}\n"}},
              {"diagnose -> Color@./src/Color.h:3", "copy -> Color@./src/Color.h:7"},
              {"diagnose -> Color@./src/Color.h:7"}}});
}

// An argument that a method of a named object returns is of the type that
// method declares: `t.is (v.get_string (), "value", ..)` runs the
// `std::string` overload, not the character pointers' that the literal
// alone would pick; `v.get_integer ()` the `int` one.
TEST(CallEvidence, CppArgumentsOfWhatAnObjectsMethodReturns) {
  run_cases({{"a string and an int another class's methods return",
              {{"./test/test.h", "#pragma once\n#include <string>\nclass UnitTest {\npublic:\n"
                                 "  void is (int, int, const std::string&);\n"
                                 "  void is (const std::string&, const std::string&, const std::string&);\n"
                                 "  void is (const char*, const char*, const std::string&);\n};\n"},
               {"./test/test.cpp", "#include \"test.h\"\nvoid UnitTest::is (int, int, const std::string&) {}\n"
                                   "void UnitTest::is (const std::string&, const std::string&, const std::string&) {}\n"
                                   "void UnitTest::is (const char*, const char*, const std::string&) {}\n"},
               {"./src/Variant.h", "#pragma once\n#include <string>\nclass Variant {\npublic:\n"
                                   "  std::string get_string () const;\n  int get_integer () const;\n};\n"},
               {"./src/Variant.cpp", "#include \"Variant.h\"\nstd::string Variant::get_string () const { return \"\"; }\n"
                                     "int Variant::get_integer () const { return 1; }\n"},
               {"./test/variant.t.cpp",
                "#include <vector>\n#include \"test.h\"\n#include \"../src/Variant.h\"\n"
                "void strings (Variant& v)\n{\n  UnitTest t;\n  t.is (v.get_string (), \"value\", \"get\");\n}\n"
                "void integers (Variant* v)\n{\n  UnitTest t;\n  t.is (v->get_integer (), 3, \"int\");\n}\n"
                "void elements (const std::vector <Variant>& all)\n{\n  UnitTest t;\n"
                "  for (auto& e : all)\n    t.is (e.get_string (), \"x\", \"each\");\n}\n"}},
              {"strings -> UnitTest::is@./test/test.cpp:3", "integers -> UnitTest::is@./test/test.cpp:2",
               "elements -> UnitTest::is@./test/test.cpp:3"},
              {"strings -> UnitTest::is@./test/test.cpp:4", "integers -> UnitTest::is@./test/test.cpp:3",
               "elements -> UnitTest::is@./test/test.cpp:4"}}});
}

// What a factory returns, held in a `const`, runs the functions of the
// object literal the factory returns: written in it as methods or arrows,
// or named by shorthand properties after the factory's own local
// functions (`return { get, isDebounced }`). A class's method of the name
// elsewhere is never it.
TEST(CallEvidence, ScriptObjectsAFactoryReturns) {
  const File other{"./src/other.ts", "export class Store {\n  get(id: number) {\n    return id\n  }\n"
                                     "  isDebounced(id: string) {\n    return true\n  }\n}\n"};
  run_cases({
      {"a factory's literal of methods, in its file and another",
       {other,
        {"./src/api.ts", "export function makeApi(base: string) {\n  return {\n    get(id: number) {\n"
                         "      return base + id\n    },\n    put: (id: number) => id,\n  }\n}\n"
                         "export function local() {\n  const api = makeApi('a')\n  return api.get(1)\n}\n"},
        {"./src/use.ts", "import { makeApi } from './api'\nexport function run() {\n  const api = makeApi('b')\n"
                         "  api.put(2)\n  return api.get(1)\n}\n"}},
       {"local -> get@./src/api.ts:3", "run -> get@./src/api.ts:3", "run -> put@./src/api.ts:6"},
       {"local -> get@./src/other.ts:2", "run -> get@./src/other.ts:2"}},
      {"a factory's literal of shorthand properties naming its local functions",
       {other,
        {"./src/debounce.ts", "export const useDebounce = () => {\n  const timers = new Map()\n"
                              "  const debounce = (id: string, fn: () => void) => {\n    timers.set(id, fn)\n  }\n"
                              "  const isDebounced = (id: string): boolean => timers.has(id)\n"
                              "  function get(id: number) {\n    return id\n  }\n"
                              "  return {\n    debounce,\n    isDebounced,\n    get,\n  }\n}\n"},
        {"./src/document.ts", "import { useDebounce } from './debounce'\n"
                              "export function store(id: string) {\n  const debouncer = useDebounce()\n"
                              "  if (debouncer.isDebounced(id)) return\n  debouncer.debounce(id, () => {})\n"
                              "  debouncer.get(1)\n}\n"
                              "export class Hub {\n  private debouncer = useDebounce()\n"
                              "  handle(id: string) {\n    return this.debouncer.isDebounced(id)\n  }\n}\n"}},
       {"store -> isDebounced@./src/debounce.ts:6", "store -> debounce@./src/debounce.ts:3",
        "store -> get@./src/debounce.ts:7", "handle -> isDebounced@./src/debounce.ts:6"},
       {"store -> isDebounced@./src/other.ts:5", "store -> get@./src/other.ts:2",
        "handle -> isDebounced@./src/other.ts:5"}},
      {"JavaScript: a factory's literal of methods and of shorthand properties",
       {{"./lib/other.js", "class Store {\n  get (id) { return id }\n  has (id) { return true }\n}\n"
                           "module.exports = { Store }\n"},
        {"./lib/api.js", "function makeApi () {\n  function has (id) {\n    return false\n  }\n"
                         "  return {\n    get (id) { return id },\n    has\n  }\n}\n"
                         "module.exports = { makeApi }\n"},
        {"./lib/use.js", "const { makeApi } = require('./api')\nfunction run () {\n  const api = makeApi()\n"
                         "  api.has(2)\n  return api.get(1)\n}\nmodule.exports = { run }\n"}},
       {"run -> get@./lib/api.js:6", "run -> has@./lib/api.js:2"},
       {"run -> get@./lib/other.js:2", "run -> has@./lib/other.js:3"}},
  });
}

// A module's default export of an object literal (`export default { get()
// {} }`, or a `const` holding one exported by name, `export default api`)
// imported under any name runs that literal's functions.
TEST(CallEvidence, ScriptDefaultExportedObjectLiterals) {
  const File other{"./src/other.ts", "export class Store {\n  get(id: number) {\n    return id\n  }\n"
                                     "  probe() {\n    return 'p'\n  }\n}\n"};
  run_cases({
      {"an anonymous literal and a const's literal, each a module's default export",
       {other,
        {"./src/api.ts", "export default {\n  get(id: number) {\n    return id\n  },\n"
                         "  probe: () => 'a',\n}\n"},
        {"./src/actionTypes.ts", "const randomString = () => 'r'\nconst ActionTypes = {\n  INIT: 'init',\n"
                                 "  PROBE_UNKNOWN_ACTION: () => randomString(),\n  get(key: string) {\n"
                                 "    return key\n  },\n}\nexport default ActionTypes\n"},
        {"./src/use.ts", "import api from './api'\nimport types from './actionTypes'\n"
                         "export function run() {\n  api.probe()\n  types.PROBE_UNKNOWN_ACTION()\n"
                         "  types.get('k')\n  return api.get(1)\n}\n"}},
       {"run -> get@./src/api.ts:2", "run -> probe@./src/api.ts:5",
        "run -> PROBE_UNKNOWN_ACTION@./src/actionTypes.ts:4", "run -> get@./src/actionTypes.ts:5"},
       {"run -> get@./src/other.ts:2", "run -> probe@./src/other.ts:5"}},
      {"a default-exported class's static method, beside a literal the module keeps",
       {{"./src/box.ts", "const helpers = {\n  make() {\n    return 1\n  },\n}\n"
                         "export default class Box {\n  static make() {\n    return helpers.make()\n  }\n}\n"},
        {"./src/use.ts", "import Box from './box'\nexport function run() {\n  return Box.make()\n}\n"}},
       {},
       {"run -> make@./src/box.ts:2"}},
      {"JavaScript: a const's literal as a module's default export",
       {{"./src/other.js", "export class Store {\n  get (id) { return id }\n}\n"},
        {"./src/api.js", "const api = {\n  get (id) {\n    return id\n  }\n}\nexport default api\n"},
        {"./src/use.js", "import client from './api.js'\nexport function run () {\n  return client.get(1)\n}\n"}},
       {"run -> get@./src/api.js:2"},
       {"run -> get@./src/other.js:2"}},
  });
}

// A JavaScript class extending a module it requires (`const QueryBuilder =
// require('../query/querybuilder')` of `module.exports = Builder`) runs
// that module's class's methods through `this` and `super`, whatever the
// class calls itself there; a class of the binding's name elsewhere is
// another class.
TEST(CallEvidence, JavaScriptBasesOfRequiredModules) {
  run_cases({
      {"a required base exported under another name, through this and super",
       {{"./lib/query/querybuilder.js",
         "const EventEmitter = require('events')\nclass Builder extends EventEmitter {\n"
         "  _validate (a) {\n    return a\n  }\n  withWrapped (a) {\n    return this\n  }\n}\n"
         "module.exports = Builder\n"},
        {"./lib/other.js",
         "class QueryBuilder {\n  _validate (a) { return a }\n  withWrapped (a) { return a }\n}\n"
         "module.exports = QueryBuilder\n"},
        {"./lib/dialects/pg.js",
         "const QueryBuilder = require('../query/querybuilder.js')\n"
         "module.exports = class QueryBuilder_PG extends QueryBuilder {\n"
         "  withMaterialized (a) {\n    this._validate(a)\n    return this.withWrapped(a)\n  }\n}\n"},
        {"./lib/dialects/lite.js",
         "const QueryBuilder = require('../query/querybuilder')\nclass QueryBuilder_Lite extends QueryBuilder {\n"
         "  withLite (a) {\n    this._validate(a)\n    return this.withWrapped(a)\n  }\n}\n"
         "module.exports = QueryBuilder_Lite\n"},
        {"./lib/dialects/crdb.js",
         "const QueryBuilder = require('./lite')\nclass QueryBuilder_CRDB extends QueryBuilder {\n"
         "  withLite (a) {\n    return super.withLite(a)\n  }\n}\n"
         "module.exports = QueryBuilder_CRDB\n"}},
       {"withMaterialized -> _validate@./lib/query/querybuilder.js:3",
        "withMaterialized -> withWrapped@./lib/query/querybuilder.js:6",
        "withLite -> _validate@./lib/query/querybuilder.js:3", "withLite -> withWrapped@./lib/query/querybuilder.js:6",
        "withLite -> withLite@./lib/dialects/lite.js:3"},
       {"withMaterialized -> _validate@./lib/other.js:2", "withLite -> _validate@./lib/other.js:2",
        "withLite -> withLite@./lib/dialects/crdb.js:3"}},
  });
}

// A function given to a class object's property after the class (`Base.color
// = function (type, str) {}`, Mocha's reporters' helpers) is what
// `Base.color(..)` runs, in the class's methods and in the file's other
// functions; a class's own static method of the name still comes first.
TEST(CallEvidence, ScriptFunctionsGivenToAClassObject) {
  run_cases({
      {"a class object's property functions and a static method",
       {{"./lib/base.js", "export class Base {\n  epilogue () {\n    return Base.color('a', 'b') + Base.size()\n  }\n"
                          "  static size () {\n    return 1\n  }\n}\n"
                          "Base.color = function (type, str) {\n  return str\n}\n"
                          "Base.size = function () {\n  return 2\n}\n"
                          "Base.list = function (failures) {\n  return Base.color('c', 'd')\n}\n"},
        {"./lib/reporter.js", "export function color (type, str) {\n  return type\n}\n"}},
       {"epilogue -> color@./lib/base.js:9", "list -> color@./lib/base.js:9", "epilogue -> size@./lib/base.js:5"},
       {"epilogue -> color@./lib/reporter.js:1", "list -> color@./lib/reporter.js:1", "epilogue -> size@./lib/base.js:12"}},
  });
}

// `this.grep(re)` in a JavaScript class's method, where the file assigns
// `grep` to the class's prototype after the class (`Runner.prototype.grep =
// function`), runs that function, never a same-named method of another
// file's class; a method of the class or of its base in the file still
// comes first.
TEST(CallEvidence, JavaScriptClassMethodsCallingPrototypeFunctions) {
  run_cases({
      {"prototype functions of the class and of its base in the file",
       {{"./lib/runner.js", "const EventEmitter = require('events')\nclass Base extends EventEmitter {\n"
                            "  dispose () {\n    return this\n  }\n}\n"
                            "class Runner extends Base {\n  constructor (suite) {\n    super()\n"
                            "    this.grep(/.*/)\n    this.globals(this.globalProps())\n    this.dispose()\n  }\n}\n"
                            "Base.prototype.globalProps = function () {\n  return []\n}\n"
                            "Runner.prototype.grep = function (re, invert) {\n  return this\n}\n"
                            "Runner.prototype.globals = function (arr) {\n  return arr\n}\n"
                            "module.exports = Runner\n"},
        {"./lib/suite.js", "class Suite {\n  grep (re) { return re }\n  globals (a) { return a }\n}\n"
                           "module.exports = Suite\n"}},
       {"constructor -> grep@./lib/runner.js:18", "constructor -> globals@./lib/runner.js:21",
        "constructor -> globalProps@./lib/runner.js:15", "constructor -> dispose@./lib/runner.js:3"},
       {"constructor -> grep@./lib/suite.js:2", "constructor -> globals@./lib/suite.js:3"}},
  });
}

// A JavaScript callback's element of the array its class's own method
// says it returns (`@returns {Command[]}` of `_getCommandAndAncestors()`,
// then `.forEach((cmd) => cmd.getOptionValue(key))`) is of that class: the
// call runs its method, never another class's of the name.
TEST(CallEvidence, JavaScriptCallbacksOverADocumentedArray) {
  run_cases({
      {"a callback's element of an own method's documented array",
       {{"./lib/command.js", "class Command {\n  /**\n   * @returns {Command[]}\n   * @private\n   */\n\n"
                             "  _ancestors () {\n    return [this]\n  }\n"
                             "  getOptionValue (key) {\n    return key\n  }\n"
                             "  withGlobals (key) {\n    let v\n    this._ancestors().forEach((cmd) => {\n"
                             "      v = cmd.getOptionValue(key)\n    })\n    return v\n  }\n}\n"
                             "module.exports = { Command }\n"},
        {"./lib/option.js", "class Option {\n  getOptionValue (key) { return 1 }\n}\nmodule.exports = { Option }\n"}},
       {"withGlobals -> getOptionValue@./lib/command.js:10"},
       {"withGlobals -> getOptionValue@./lib/option.js:2"}},
  });
}

TEST(CallEvidence, JavaNestedClassesAnImportNamesAmongOthersOfTheName) {
  // Two classes of one package each nest a `State`; the test imports one.
  const File executor{"./src/p/Executor.java", "package p;\npublic class Executor {\n"
                                               "  static class State {\n    void setRequestState(int s) {}\n"
                                               "  }\n}\n"};
  const File service{"./src/p/Service.java", "package p;\npublic class Service {\n"
                                             "  static class State {\n    void setRequestState(int s) {}\n"
                                             "  }\n}\n"};
  run_cases({
      {"Java: `import p.Service.State` names the `State` a local, a parameter, a field, `new State()` and a cast "
       "mean, "
       "never another class's nested `State` of the package",
       {executor, service,
        {"./src/p/ServiceTest.java", "package p;\nimport p.Service.State;\npublic class ServiceTest {\n"
                                     "  void made() {\n    final State state = new State();\n"
                                     "    state.setRequestState(1);\n  }\n"
                                     "  void given(State state) {\n    state.setRequestState(2);\n  }\n"
                                     "  void cast(Object o) {\n    final State state = (State) o;\n"
                                     "    state.setRequestState(3);\n  }\n"
                                     "  private State held;\n  void field() {\n    held.setRequestState(4);\n  }\n}\n"}},
       {"made -> State@./src/p/Service.java:3", "made -> setRequestState@./src/p/Service.java:4",
        "given -> setRequestState@./src/p/Service.java:4", "cast -> setRequestState@./src/p/Service.java:4",
        "field -> setRequestState@./src/p/Service.java:4"},
       {"made -> State@./src/p/Executor.java:3", "field -> setRequestState@./src/p/Executor.java:4", "made -> setRequestState@./src/p/Executor.java:4",
        "given -> setRequestState@./src/p/Executor.java:4", "cast -> setRequestState@./src/p/Executor.java:4"}},
  });
}

TEST(CallEvidence, JavaConstantsAsArgumentsOfOverloads) {
  const File pop3{"./src/p/POP3.java", "package p;\npublic class POP3 {\n"
                                       "  public int sendCommand(final int command) { return 0; }\n"
                                       "  public int sendCommand(final String command) { return 0; }\n}\n"};
  const File commands{"./src/p/POP3Command.java", "package p;\npublic final class POP3Command {\n"
                                                  "  public static final int CAPA = 1;\n"
                                                  "  public static final String NAME = \"n\";\n}\n"};
  run_cases({
      {"Java: a constant of another class (`POP3Command.CAPA`, of another file or the caller's) takes the "
       "overload of its declared type, int or String",
       {pop3, commands,
        {"./src/p/Client.java", "package p;\npublic class Client extends POP3 {\n"
                                "  void number() {\n    sendCommand(POP3Command.CAPA);\n  }\n"
                                "  void text() {\n    sendCommand(POP3Command.NAME);\n  }\n"
                                "  void own() {\n    sendCommand(Codes.QUIT);\n  }\n"
                                "  static final class Codes {\n    static final int QUIT = 2;\n  }\n}\n"}},
       {"number -> sendCommand@./src/p/POP3.java:3", "text -> sendCommand@./src/p/POP3.java:4",
        "own -> sendCommand@./src/p/POP3.java:3"},
       {"number -> sendCommand@./src/p/POP3.java:4", "text -> sendCommand@./src/p/POP3.java:3",
        "own -> sendCommand@./src/p/POP3.java:4"}},
  });
}

TEST(CallEvidence, JavaFieldsOfABaseElsewhereThroughThis) {
  run_cases({
      {"Java: `this.inbuf.hasData()` of a field a base class of another file declares runs the method of the "
       "field's declared class (here its base's), as `inbuf.hasData()` does, never an interface's of the name "
       "the file imports",
       {{"./src/p/Expandable.java", "package p;\npublic class Expandable {\n"
                                    "  public boolean hasData() { return false; }\n}\n"},
        {"./src/p/BufferImpl.java", "package p;\npublic class BufferImpl extends Expandable implements Buffer {\n}\n"},
        {"./src/p/Buffer.java", "package p;\npublic interface Buffer {\n  boolean hasData();\n}\n"},
        {"./src/p/ConnBase.java", "package p;\npublic class ConnBase {\n  protected final BufferImpl inbuf = null;\n}\n"},
        {"./src/q/Conn.java", "package q;\nimport p.Buffer;\nimport p.ConnBase;\npublic class Conn extends ConnBase {\n"
                              "  void through() {\n    this.inbuf.hasData();\n  }\n"
                              "  void bare() {\n    inbuf.hasData();\n  }\n}\n"}},
       {"through -> hasData@./src/p/Expandable.java:3", "bare -> hasData@./src/p/Expandable.java:3"},
       {"through -> hasData@./src/p/Buffer.java:3", "bare -> hasData@./src/p/Buffer.java:3"}},
  });
}

TEST(CallEvidence, JavaCallsOnACastObject) {
  run_cases({
      {"Java: `((Impl) x).run()` runs the method of the class cast to, never another class's of the name; a cast "
       "to a class of the platform (`(SSLSocket) s`, `(javax.net.ssl.SSLServerSocket) s`) runs none of the "
       "project's",
       {{"./src/p/Impl.java", "package p;\npublic class Impl {\n  public void run() {}\n}\n"},
        {"./src/p/Other.java", "package p;\npublic class Other {\n  public void run() {}\n"
                               "  public String[] getEnabledProtocols() { return null; }\n"
                               "  public void setUseClientMode(boolean b) {}\n}\n"},
        {"./src/q/Use.java", "package q;\nimport javax.net.ssl.SSLSocket;\nimport p.Impl;\npublic class Use {\n"
                             "  void project(Object x) {\n    ((Impl) x).run();\n  }\n"
                             "  void platform(Object s) {\n    ((SSLSocket) s).getEnabledProtocols();\n"
                             "    ((javax.net.ssl.SSLServerSocket) s).setUseClientMode(true);\n  }\n}\n"}},
       {"project -> run@./src/p/Impl.java:3"},
       {"project -> run@./src/p/Other.java:3", "platform -> getEnabledProtocols@./src/p/Other.java:4",
        "platform -> setUseClientMode@./src/p/Other.java:5"}},
  });
}

TEST(CallEvidence, JavaResultsOfATypeParameterTakeTheTypeArgument) {
  run_cases({
      {"Java: `obj.getObject().setValid(..)` of `PooledObject<Waiter> obj` (a parameter or a field), where "
       "`T getObject()` returns the class's one type parameter, runs Waiter's method (of the package, or of the "
       "caller's file), never another class's of the name",
       {{"./src/p/PooledObject.java", "package p;\npublic interface PooledObject<T> {\n  T getObject();\n}\n"},
        {"./src/q/Waiter.java", "package q;\npublic class Waiter {\n  public void setValid(boolean b) {}\n}\n"},
        {"./src/q/Factory.java", "package q;\npublic class Factory {\n  public void setValid(boolean b) {}\n}\n"},
        {"./src/q/Use.java", "package q;\nimport p.PooledObject;\npublic class Use {\n"
                             "  void given(final PooledObject<Waiter> obj) {\n    obj.getObject().setValid(true);\n  }\n"
                             "  private PooledObject<Waiter> held;\n"
                             "  void field() {\n    held.getObject().setValid(false);\n  }\n"
                             "  static class Inner {\n"
                             "    void local(final PooledObject<Tested> obj) {\n      obj.getObject().setValid(true);\n"
                             "    }\n  }\n}\n"
                             "class Tested {\n  public void setValid(boolean b) {}\n}\n"}},
       {"given -> setValid@./src/q/Waiter.java:3", "field -> setValid@./src/q/Waiter.java:3",
        "local -> setValid@./src/q/Use.java:18"},
       {"given -> setValid@./src/q/Factory.java:3", "field -> setValid@./src/q/Factory.java:3",
        "local -> setValid@./src/q/Factory.java:3", "local -> setValid@./src/q/Waiter.java:3"}},
  });
}


TEST(CallEvidence, JavaOverloadsByWhatAnEnumsMethodReturns) {
  run_cases({
      {"Java: `sendCommand(command.getCommand(), args)` in `sendCommand(FTPCmd, String)`, where the enum's "
       "`getCommand()` returns a String, takes the String overload, not the caller itself",
       {{"./src/p/FTPCmd.java", "package p;\npublic enum FTPCmd {\n  ABOR, ACCT;\n"
                                "  public final String getCommand() { return name(); }\n}\n"},
        {"./src/p/FTP.java", "package p;\npublic class FTP {\n"
                             "  public int sendCommand(final FTPCmd command, final String args) {\n"
                             "    return sendCommand(command.getCommand(), args);\n  }\n"
                             "  public int sendCommand(final int command, final String args) { return 0; }\n"
                             "  public int sendCommand(final String command, final String args) { return 0; }\n}\n"}},
       {"sendCommand -> sendCommand@./src/p/FTP.java:7"},
       {"sendCommand -> sendCommand@./src/p/FTP.java:3", "sendCommand -> sendCommand@./src/p/FTP.java:6"}},
      {"Java: so is a nested class's `putAll(map.entrySet())` among its own overloads, never another file's "
       "nested class of the name",
       {{"./src/p/BiMap.java", "package p;\npublic class BiMap {\n  public static final class Builder {\n"
                               "    public Builder putAll(java.util.Map<String, String> map) { return this; }\n"
                               "    public Builder putAll(Iterable<String> entries) { return this; }\n  }\n}\n"},
        {"./src/p/Table.java", "package p;\npublic class Table {\n  public java.util.Set<String> entrySet() { return null; }\n}\n"},
        {"./src/p/Map.java", "package p;\npublic class Map {\n  public static class Builder {\n"
                             "    public Builder putAll(Table map) {\n      return putAll(map.entrySet());\n    }\n"
                             "    public Builder putAll(Iterable<String> entries) { return this; }\n  }\n}\n"}},
       {"putAll -> putAll@./src/p/Map.java:7"},
       {"putAll -> putAll@./src/p/BiMap.java:4", "putAll -> putAll@./src/p/BiMap.java:5",
        "putAll -> putAll@./src/p/Map.java:4"}},
  });
}

TEST(CallEvidence, JavaCallsVerifiedOnAMock) {
  run_cases({
      {"Java: `Mockito.verify(w, times(1)).write(..)` (or a statically imported `verify(w)`, `spy(w)`) runs the "
       "method of the class the object handed in is declared with, a local or a field, never another class's "
       "of the name",
       {{"./src/p/ChannelMock.java", "package p;\npublic class ChannelMock {\n  public int write(Object b) { return 0; }\n}\n"},
        {"./src/p/WritableMock.java", "package p;\npublic class WritableMock {\n  public int write(Object b) { return 0; }\n}\n"},
        {"./src/p/ConnTest.java", "package p;\nimport org.mockito.Mockito;\nimport static org.mockito.Mockito.verify;\n"
                                  "public class ConnTest {\n"
                                  "  void local(final WritableMock w) {\n    Mockito.verify(w, Mockito.times(1)).write(null);\n"
                                  "    verify(w).write(null);\n  }\n"
                                  "  private WritableMock held;\n"
                                  "  void field() {\n    Mockito.verify(held).write(null);\n  }\n}\n"}},
       {"local -> write@./src/p/WritableMock.java:3", "field -> write@./src/p/WritableMock.java:3"},
       {"local -> write@./src/p/ChannelMock.java:3", "field -> write@./src/p/ChannelMock.java:3"}},
  });
}

TEST(CallEvidence, CSharpExtensionsOfPlatformTypes) {
  const File extensions{"./src/StringUtils.cs",
                        "using System;\nnamespace Json.Utilities {\n  internal static class StringUtils {\n"
                        "    public static string FormatWith(this string format, IFormatProvider p, object a) "
                        "{ return format; }\n"
                        "    public static bool IsValueType(this Type type) { return false; }\n"
                        "    public static string Trim(this string s) { return s; }\n  }\n}\n"};
  run_cases({
      {"C#: an extension of a platform type the project writes (`this string format`, `this Type type`) runs on "
       "a text written in place, a `string` or `Type` local, parameter or field; a method the type has itself "
       "runs none of the project's, nor one another type extends",
       {extensions,
        {"./src/Other.cs", "namespace Json {\n  public class Other {\n"
                           "    public string FormatWith(System.IFormatProvider p, object a) { return null; }\n"
                           "    public bool IsValueType() { return true; }\n  }\n}\n"},
        {"./src/Reader.cs", "using System;\nusing System.Globalization;\nusing Json.Utilities;\nnamespace Json {\n"
                            "  public class Reader {\n    private Type held;\n"
                            "    public void Fail(int depth) {\n"
                            "      throw new Exception(\"Depth {0}.\".FormatWith(CultureInfo.InvariantCulture, depth));\n"
                            "    }\n"
                            "    public void Check(Type t, string name) {\n      t.IsValueType();\n"
                            "      held.IsValueType();\n      name.FormatWith(null, 1);\n      name.Trim();\n"
                            "      name.GetHashCode();\n    }\n  }\n}\n"}},
       {"Fail -> FormatWith@./src/StringUtils.cs:4", "Check -> IsValueType@./src/StringUtils.cs:5",
        "Check -> FormatWith@./src/StringUtils.cs:4"},
       {"Fail -> FormatWith@./src/Other.cs:3", "Check -> IsValueType@./src/Other.cs:4",
        "Check -> FormatWith@./src/Other.cs:3", "Check -> Trim@./src/StringUtils.cs:6"}},
  });
}

TEST(CallEvidence, JavaBareCallsOfACountOnlyABaseTakes) {
  run_cases({
      {"Java: a bare `send(data, n, host, port)` in a class whose own `send` takes two arguments runs the base's "
       "overload of four (another file's), not the caller's own method, nor another class's of the name",
       {{"./src/p/Discard.java", "package p;\npublic class Discard {\n"
                                 "  public void send(byte[] d, int n, Object h, int port) {}\n}\n"},
        {"./src/p/Other.java", "package p;\npublic class Other {\n"
                               "  public void send(byte[] d, int n, Object h, int port) {}\n}\n"},
        {"./src/p/Echo.java", "package p;\npublic class Echo extends Discard {\n"
                              "  public void send(byte[] d, Object h) {\n    send(d, d.length, h, 7);\n  }\n}\n"}},
       {"send -> send@./src/p/Discard.java:3"},
       {"send -> send@./src/p/Echo.java:3", "send -> send@./src/p/Other.java:3"}},
  });
}

TEST(CallEvidence, JavaWhatAPlatformMethodReturnsRunsNoneOfTheProjects) {
  run_cases({
      {"Java: `Thread.currentThread().getName()` and `ctx.getSocketFactory().createSocket()` of an imported "
       "`SSLContext` call the platform's objects, never a project method of the name; a project class's static "
       "method's result still runs its class's method",
       {{"./src/p/Named.java", "package p;\npublic class Named {\n  public String getName() { return \"\"; }\n"
                               "  public Object createSocket() { return null; }\n"
                               "  public static Named make() { return new Named(); }\n}\n"},
        {"./src/q/Use.java", "package q;\nimport javax.net.ssl.SSLContext;\nimport p.Named;\npublic class Use {\n"
                             "  void platform(SSLContext ctx) {\n    Thread.currentThread().getName();\n"
                             "    ctx.getSocketFactory().createSocket();\n  }\n"
                             "  void project() {\n    Named.make().getName();\n  }\n}\n"}},
       {"project -> getName@./src/p/Named.java:3"},
       {"platform -> getName@./src/p/Named.java:3", "platform -> createSocket@./src/p/Named.java:4"}},
  });
}

TEST(CallEvidence, JavaBareCallsOverALibraryBase) {
  const File mid{"./src/q/Mid.java", "package q;\npublic abstract class Mid extends Base {\n"
                                     "  protected void assertEquals(int[] exp, int[] act) {}\n"
                                     "  protected void assertEquals(byte[] exp, byte[] act) {}\n}\n"};
  run_cases({
      {"Java: a bare call in a top-level class over JUnit's `TestCase` runs the library's method where the "
       "project's part of the hierarchy has none of the name, never a subclass's of the name",
       {{"./src/q/Base.java", "package q;\nimport junit.framework.TestCase;\npublic abstract class Base extends "
                              "TestCase {\n  void check(String a, String b) {\n    assertEquals(a, b);\n  }\n}\n"},
        mid},
       {},
       {"check -> assertEquals@./src/q/Mid.java:3", "check -> assertEquals@./src/q/Mid.java:4"}},
      {"Java: of a base's overloads taking arrays, none runs for a number, cast or declared so, or a box "
       "(`Integer.valueOf(3)`, `Boolean.TRUE`): the library base's does; an array still runs its own",
       {{"./src/q/Base.java", "package q;\nimport junit.framework.TestCase;\npublic abstract class Base extends "
                              "TestCase {\n}\n"},
        mid,
        {"./src/q/Leaf.java", "package q;\npublic class Leaf extends Mid {\n"
                              "  void cast(Object v) {\n    assertEquals((double) 0, v);\n  }\n"
                              "  void declared(double v) {\n    assertEquals(v, v);\n  }\n"
                              "  void boxed(Object v) {\n    assertEquals(Integer.valueOf(3), v);\n"
                              "    assertEquals(Boolean.TRUE, v);\n  }\n"
                              "  void arrays(int[] a) {\n    assertEquals(a, a);\n  }\n}\n"}},
       {"arrays -> assertEquals@./src/q/Mid.java:3"},
       {"cast -> assertEquals@./src/q/Mid.java:3", "cast -> assertEquals@./src/q/Mid.java:4",
        "declared -> assertEquals@./src/q/Mid.java:3", "declared -> assertEquals@./src/q/Mid.java:4",
        "boxed -> assertEquals@./src/q/Mid.java:3", "boxed -> assertEquals@./src/q/Mid.java:4"}},
      {"Java: an anonymous class's method, kept under its outer class, may run what the anonymous class's base "
       "holds in another file, as before",
       {{"./src/q/Iter.java", "package q;\npublic abstract class Iter {\n  protected Object endOfData() { return null; "
                              "}\n}\n"},
        {"./src/q/Holder.java", "package q;\nimport java.util.AbstractList;\npublic class Holder extends "
                                "AbstractList {\n  Iter make() {\n    return new Iter() {\n"
                                "      Object next() {\n        return endOfData();\n      }\n    };\n  }\n}\n"}},
       {"next -> endOfData@./src/q/Iter.java:3"},
       {}},
  });
}

TEST(CallEvidence, JavaArraysDeclaredWithBracketsAfterTheName) {
  run_cases({
      {"Java: `byte buff[]` and a parameter `double x[]` are arrays, so the overload taking one runs",
       {{"./src/h/Chunked.java", "package h;\nimport java.io.InputStream;\npublic class Chunked extends InputStream {\n"
                                 "  public int read() { return 0; }\n"
                                 "  public int read(byte[] b) { return 0; }\n"
                                 "  public int read(byte b) { return 0; }\n"
                                 "  void drain() {\n    final byte buff[] = new byte[4];\n    read(buff);\n  }\n"
                                 "  void sum(double x[]) {\n    total(x);\n  }\n"
                                 "  void total(double[] values) {}\n  void total(double value) {}\n}\n"}},
       {"drain -> read@./src/h/Chunked.java:5", "sum -> total@./src/h/Chunked.java:14"},
       {"drain -> read@./src/h/Chunked.java:4", "drain -> read@./src/h/Chunked.java:6",
        "sum -> total@./src/h/Chunked.java:15"}},
  });
}

TEST(CallEvidence, JavaTheStreamAPlatformFilterWraps) {
  run_cases({
      {"Java: `out.write(c)` and `in.read()` in a class over the platform's FilterOutputStream or "
       "FilterInputStream call the wrapped stream, a platform object, never a project stream's method of the name",
       {{"./src/p/Sink.java", "package p;\npublic class Sink extends java.io.OutputStream {\n"
                              "  public void write(int c) {}\n  public int read() { return 0; }\n}\n"},
        {"./src/q/Filters.java", "package q;\nimport java.io.FilterInputStream;\nimport java.io.FilterOutputStream;\n"
                                 "import java.io.InputStream;\nimport java.io.OutputStream;\n"
                                 "class Out extends FilterOutputStream {\n  Out(OutputStream o) { super(o); }\n"
                                 "  public void put(int c) {\n    out.write(c);\n  }\n}\n"
                                 "class In extends FilterInputStream {\n  In(InputStream i) { super(i); }\n"
                                 "  public int take() {\n    return in.read();\n  }\n}\n"}},
       {},
       {"put -> write@./src/p/Sink.java:3", "take -> read@./src/p/Sink.java:4"}},
  });
}

TEST(CallEvidence, CSharpElementsOfVarCollectionsAndMembersOfABaseElsewhere) {
  const File items{"./src/Items.cs", "namespace N {\n  public class Foo {\n    public void Bar() {}\n  }\n"
                                     "  public class Other {\n    public void Bar() {}\n  }\n}\n"};
  run_cases({
      {"C#: `foreach (var x in items)` holds an element of what `items` is declared with (`var items = new "
       "List<Foo>()`, `IList<Foo> items`, a field `Foo[] kept`, through `this.`), so `x.Bar()` is Foo's",
       {items,
        {"./src/Use.cs", "using System.Collections.Generic;\nnamespace N {\n  public class Use {\n"
                         "    private Foo[] kept;\n"
                         "    void Made() {\n      var items = new List<Foo>();\n      foreach (var x in items) x.Bar();\n    }\n"
                         "    void Declared(IList<Foo> items) {\n      foreach (var x in items) x.Bar();\n    }\n"
                         "    void Field() {\n      foreach (var x in this.kept) x.Bar();\n    }\n"
                         "    void Pairs(Dictionary<string, Foo> map) {\n      foreach (var x in map) x.Bar();\n    }\n"
                         "  }\n}\n"}},
       {"Made -> Bar@./src/Items.cs:3", "Declared -> Bar@./src/Items.cs:3", "Field -> Bar@./src/Items.cs:3"},
       {"Made -> Bar@./src/Items.cs:6", "Declared -> Bar@./src/Items.cs:6", "Field -> Bar@./src/Items.cs:6",
        "Pairs -> Bar@./src/Items.cs:3"}},
      {"C#: `TraceWriter.Trace(..)` of a base's field `ITraceWriter TraceWriter` in another file is that "
       "field's interface's method; a capitalised name no member bears is still a class (`Log.Write()`)",
       {{"./src/Trace.cs", "namespace N {\n  public interface ITraceWriter {\n    void Trace(string m);\n  }\n"
                           "  public class TraceTarget {\n    public void Trace(string m) {}\n  }\n"
                           "  public static class Log {\n    public static void Write(string m) {}\n  }\n"
                           "  public class Base {\n    internal readonly ITraceWriter TraceWriter;\n  }\n}\n"},
        {"./src/Reader.cs", "namespace N {\n  public class Reader : Base {\n"
                            "    void Read() {\n      TraceWriter.Trace(\"x\");\n      Log.Write(\"y\");\n    }\n  }\n}\n"}},
       {"Read -> Trace@./src/Trace.cs:3", "Read -> Write@./src/Trace.cs:9"},
       {"Read -> Trace@./src/Trace.cs:6"}},
  });
}

TEST(CallEvidence, JavaArithmeticArgumentsAreOfTheirWiderSide) {
  run_cases({
      {"Java: `pow(x, 1.0 / n)` is the double overload, `pow(x, n - 1)` of an `int n` the int one and of a "
       "`long n` the long one, never the last overload of the name for an argument nothing typed",
       {{"./src/m/Fast.java", "package m;\npublic class Fast {\n"
                              "  public static double pow(double x, double y) { return 0; }\n"
                              "  public static double pow(double d, int e) { return 0; }\n"
                              "  public static double pow(double d, long e) { return 0; }\n}\n"},
        {"./src/m/Use.java", "package m;\npublic class Use {\n"
                             "  double root(double x, int n) {\n    return Fast.pow(x, 1.0 / n);\n  }\n"
                             "  double power(double x, int n) {\n    return Fast.pow(x, n - 1);\n  }\n"
                             "  double wide(double x, long n) {\n    return Fast.pow(x, 2 * n);\n  }\n}\n"}},
       {"root -> pow@./src/m/Fast.java:3", "power -> pow@./src/m/Fast.java:4", "wide -> pow@./src/m/Fast.java:5"},
       {"root -> pow@./src/m/Fast.java:5", "power -> pow@./src/m/Fast.java:5", "power -> pow@./src/m/Fast.java:3"}},
  });
}

TEST(CallEvidence, JavaAClassObjectIsNoProjectClass) {
  run_cases({
      {"Java: a `Class<?>` or `Foo.class`, of a final platform class, is the overload taking a `Type` it "
       "implements, never the one taking a project class (`TypeReference<?>`) beside it",
       {{"./src/t/TypeReference.java", "package t;\npublic abstract class TypeReference<T> {\n}\n"},
        {"./src/t/Types.java", "package t;\nimport java.lang.reflect.Type;\npublic class Types {\n"
                               "  public Object constructType(Type type) { return null; }\n"
                               "  public Object constructType(TypeReference<?> ref) { return null; }\n}\n"},
        {"./src/u/Use.java", "package u;\nimport t.Types;\npublic class Use {\n"
                             "  Object of(Types types, Class<?> cls) {\n    return types.constructType(cls);\n  }\n"
                             "  Object literal(Types types) {\n    return types.constructType(Use.class);\n  }\n}\n"}},
       {"of -> constructType@./src/t/Types.java:4", "literal -> constructType@./src/t/Types.java:4"},
       {"of -> constructType@./src/t/Types.java:5", "literal -> constructType@./src/t/Types.java:5"}},
  });
}

// Builders generic over their own type (`MapperBuilder<M extends Mapper, B
// extends MapperBuilder<M, B>>`, each setter returning `B`): a subclass binds
// `B` to itself (`Builder extends MapperBuilder<JsonMapper, Builder>`), so a
// chain on it stays on that subclass, written on one line or one call a
// line, and the overloads of the whole hierarchy compete for each call.
TEST(CallEvidence, JavaBuildersGenericOverTheirOwnType) {
  const std::vector<File> files = {
      {"./src/m/Mapper.java", "package m;\npublic class Mapper {\n  public void write(Object o) {}\n}\n"},
      {"./src/m/Feature.java", "package m;\npublic enum Feature {\n  A, B\n}\n"},
      {"./src/m/cfg/MapperBuilder.java",
       "package m.cfg;\nimport m.Feature;\nimport m.Mapper;\n"
       "public abstract class MapperBuilder<M extends Mapper,\n    B extends MapperBuilder<M,B>>\n{\n"
       "  protected final M _mapper;\n  protected MapperBuilder(M mapper) { _mapper = mapper; }\n"
       "  public M build() { return _mapper; }\n"
       "  public B enable(Feature... features) { return _this(); }\n"
       "  public B configure(Feature f, boolean state) { return _this(); }\n"
       "  protected final B _this() { return (B) this; }\n"
       "  public B nodeFactory(Object f) { return _this(); }\n}\n"},
      // (The subclass's own overloads take a library's features.)
      {"./src/m/json/JsonMapper.java",
       "package m.json;\nimport m.Mapper;\nimport m.cfg.MapperBuilder;\nimport core.ReadFeature;\n"
       "public class JsonMapper extends Mapper {\n"
       "  public static JsonMapper.Builder builder() { return new Builder(new JsonMapper()); }\n"
       "  public void only() {}\n"
       "  public static class Builder extends MapperBuilder<JsonMapper, Builder>\n  {\n"
       "    public Builder(JsonMapper m) { super(m); }\n"
       "    public Builder enable(ReadFeature... features) { return this; }\n"
       "    public Builder lenient() { return this; }\n"
       "    public Builder configure(ReadFeature f, boolean state) { return this; }\n  }\n}\n"},
      // (Another class's `Builder`, whose methods would fit by name and count.)
      {"./src/m/Other.java", "package m;\npublic class Other {\n  public static class Builder {\n"
                             "    public Other build() { return null; }\n    public Builder enable(int n) { return this; }\n"
                             "    public Builder configure(int n, boolean b) { return this; }\n"
                             "    public Builder lenient() { return this; }\n    public void only() {}\n  }\n}\n"},
      // (A test's nested class bearing the type parameter's name.)
      {"./src/m/PojoTest.java", "package m;\npublic class PojoTest {\n  static class B {\n    public B build() { return this; }\n  }\n}\n"},
      {"./src/m/BaseTest.java", "package m;\nimport m.json.JsonMapper;\npublic class BaseTest {\n"
                                "  protected static JsonMapper.Builder jsonMapperBuilder() {\n"
                                "    return JsonMapper.builder();\n  }\n}\n"},
      {"./src/m/Use.java", "package m;\nimport m.json.JsonMapper;\npublic class Use extends BaseTest {\n"
                           "  void chained() {\n    JsonMapper.builder().enable(Feature.A).configure(Feature.B, true).build();\n  }\n"
                           "  void ownFirst() {\n    JsonMapper.builder().lenient().enable(Feature.A).build().only();\n  }\n"
                           "  void held() {\n    JsonMapper.Builder b = JsonMapper.builder();\n"
                           "    b.configure(Feature.A, false).lenient();\n  }\n"
                           "  void lines() {\n    Mapper m = jsonMapperBuilder() // a fresh one\n"
                           "        .configure(Feature.A, false)\n        .build();\n  }\n"
                           "  void helper() {\n    jsonMapperBuilder().enable(Feature.A).build();\n  }\n"
                           "  void factory() {\n    JsonMapper.builder().nodeFactory(null).build();\n  }\n}\n"}};
  run_cases({
      {"Java: setters of a builder generic over its own type return the subclass that binds it; `build()` gives "
       "the mapper that subclass names; an enum constant takes no overload of a library's type",
       files,
       {"chained -> enable@./src/m/cfg/MapperBuilder.java:10", "chained -> configure@./src/m/cfg/MapperBuilder.java:11",
        "chained -> build@./src/m/cfg/MapperBuilder.java:9", "ownFirst -> lenient@./src/m/json/JsonMapper.java:12",
        "ownFirst -> enable@./src/m/cfg/MapperBuilder.java:10", "ownFirst -> build@./src/m/cfg/MapperBuilder.java:9",
        "ownFirst -> only@./src/m/json/JsonMapper.java:7", "held -> configure@./src/m/cfg/MapperBuilder.java:11",
        "held -> lenient@./src/m/json/JsonMapper.java:12", "lines -> configure@./src/m/cfg/MapperBuilder.java:11",
        "lines -> build@./src/m/cfg/MapperBuilder.java:9", "helper -> enable@./src/m/cfg/MapperBuilder.java:10",
        "helper -> build@./src/m/cfg/MapperBuilder.java:9", "factory -> build@./src/m/cfg/MapperBuilder.java:9"},
       {"chained -> build@./src/m/Other.java:4", "chained -> enable@./src/m/json/JsonMapper.java:11",
        "chained -> configure@./src/m/json/JsonMapper.java:13", "ownFirst -> build@./src/m/Other.java:4",
        "ownFirst -> enable@./src/m/Other.java:5", "ownFirst -> only@./src/m/Other.java:8",
        "held -> configure@./src/m/json/JsonMapper.java:13", "held -> lenient@./src/m/Other.java:7",
        "lines -> build@./src/m/Other.java:4", "lines -> configure@./src/m/Other.java:6",
        "helper -> enable@./src/m/Other.java:5", "helper -> build@./src/m/Other.java:4",
        "chained -> build@./src/m/PojoTest.java:4", "lines -> build@./src/m/PojoTest.java:4",
        "factory -> build@./src/m/PojoTest.java:4", "factory -> build@./src/m/Other.java:4"}},
  });
}

// A member class of a library's class (`Map.Entry e` of java.util's Map,
// `JsonGenerator.Feature f` of a jar's class) runs the library's method,
// even where a class of the project bears its simple name.
TEST(CallEvidence, JavaMemberClassesOfLibraryClasses) {
  run_cases({
      {"Java: `entry.getValue()` on a `Map.Entry` or `f.getMask()` on a library's `JsonGenerator.Feature` links to "
       "none of the project's `Entry` or `Feature` methods",
       {{"./src/e/Holder.java", "package e;\npublic class Holder {\n  interface Entry<K, V> {\n    K getKey();\n"
                                "    V getValue();\n  }\n  static class Feature {\n    public int getMask() { return 1; }\n"
                                "  }\n}\n"},
        {"./src/e/Use.java", "package e;\nimport java.util.Map;\nimport core.JsonGenerator;\npublic class Use {\n"
                             "  void loop(Map<String, Integer> m) {\n"
                             "    for (Map.Entry<String, Integer> entry : m.entrySet()) {\n      entry.getValue();\n    }\n  }\n"
                             "  void local() {\n    Map.Entry<String, Integer> e = null;\n    e.getKey();\n  }\n"
                             "  void lib(JsonGenerator.Feature f) {\n    f.getMask();\n  }\n"
                             "  void own(Holder.Feature f) {\n    f.getMask();\n  }\n}\n"}},
       {"own -> getMask@./src/e/Holder.java:8"},
       {"loop -> getValue@./src/e/Holder.java:5", "local -> getKey@./src/e/Holder.java:4",
        "lib -> getMask@./src/e/Holder.java:8"}},
  });
}

// Overloads are chosen by the arguments' static types, and no platform
// class is a subtype of a project class: an object declared as one
// (`TimeZone tz`) never takes a subclass's overload of a project type.
TEST(CallEvidence, JavaPlatformObjectsTakeNoOverloadOfAProjectClass) {
  run_cases({
      {"Java: `config.with(tz)` of a `TimeZone tz` is the base's `with(TimeZone)`, not the subclass's "
       "`with(MapperFeature)`; an enum constant still takes the subclass's",
       {{"./src/c/MapperFeature.java", "package c;\npublic enum MapperFeature {\n  A\n}\n"},
        {"./src/c/ConfigBase.java", "package c;\nimport java.util.TimeZone;\npublic class ConfigBase {\n"
                                    "  public ConfigBase with(TimeZone tz) { return this; }\n}\n"},
        {"./src/c/Config.java", "package c;\npublic class Config extends ConfigBase {\n"
                                "  public Config with(MapperFeature f) { return this; }\n}\n"},
        {"./src/u/Use.java", "package u;\nimport java.util.TimeZone;\nimport c.Config;\nimport c.MapperFeature;\n"
                             "public class Use {\n  void zone(Config c, TimeZone tz) {\n    c.with(tz);\n  }\n"
                             "  void feature(Config c) {\n    c.with(MapperFeature.A);\n  }\n}\n"}},
       {"zone -> with@./src/c/ConfigBase.java:4", "feature -> with@./src/c/Config.java:3"},
       {"zone -> with@./src/c/Config.java:3", "feature -> with@./src/c/ConfigBase.java:4"}},
      {"Java: a parameter's type is read as its method's file imports it: `constructType(Type)` of "
       "java.lang.reflect takes a `Class<?>` though a test of the project declares a class `Type`",
       {{"./src/t/TypeReference.java", "package t;\npublic abstract class TypeReference<T> {\n}\n"},
        {"./src/t/Types.java", "package t;\nimport java.lang.reflect.Type;\npublic class Types {\n"
                               "  public Object constructType(Type type) { return null; }\n"
                               "  public Object constructType(TypeReference<?> ref) { return null; }\n}\n"},
        {"./src/x/Type.java", "package x;\npublic class Type {\n}\n"},
        {"./src/u/Use.java", "package u;\nimport t.Types;\npublic class Use {\n"
                             "  Object of(Types types, Class<?> cls) {\n    return types.constructType(cls);\n  }\n}\n"}},
       {"of -> constructType@./src/t/Types.java:4"},
       {"of -> constructType@./src/t/Types.java:5"}},
  });
}

// C#: a static property of another file's class (`JsonTypeReflector.
// ReflectionDelegateFactory`, a property named as its type) holds an object
// of the type it is declared with; by the name alone, an abstract method
// its subclasses override was one of several and went unlinked.
TEST(CallEvidence, CSharpStaticPropertiesOfOtherClasses) {
  run_cases({
      {"C#: `Reflector.Factory.Create(m)` runs the method of the property's declared type, and "
       "`Outer.Current.Go()` of a property of another class, never a same-named method of a stranger",
       {{"./Factory.cs", "namespace N\n{\n    internal abstract class Factory\n    {\n"
                         "        public abstract object Create(object m);\n    }\n"
                         "    internal class LateFactory : Factory\n    {\n"
                         "        public override object Create(object m) { return null; }\n    }\n}\n"},
        {"./Reflector.cs", "namespace N\n{\n    internal static class Reflector\n    {\n"
                           "        public static Factory Factory\n        {\n            get { return null; }\n        }\n"
                           "        public static Late Current { get { return null; } }\n    }\n"
                           "    internal class Late\n    {\n        public void Go() { }\n    }\n"
                           "    internal class Other\n    {\n        public void Go() { }\n    }\n}\n"},
        {"./Use.cs", "namespace N\n{\n    internal class Use\n    {\n        void Run(object m)\n        {\n"
                     "            Reflector.Factory.Create(m);\n            Reflector.Current.Go();\n        }\n    }\n}\n"}},
       {"Run -> Create@./Factory.cs:5", "Run -> Go@./Reflector.cs:13"},
       {"Run -> Create@./Factory.cs:9", "Run -> Go@./Reflector.cs:17"}},
  });
}

// Java looks a bare name up in the nested class's hierarchy first, then in
// the enclosing class: where the hierarchy goes on in other files and holds
// no method of the name, the enclosing class's runs, never a same-named
// method of a stranger.
TEST(CallEvidence, JavaBareCallsInNestedClassesOverBasesElsewhere) {
  run_cases({
      {"Java: `valuesIterator()` in a nested class over a base of another file (the project's or the "
       "platform's) is the enclosing class's; one its base defines is the base's",
       {{"./src/g/Base.java", "package g;\npublic class Base {\n  public void own() {}\n}\n"},
        {"./src/g/Other.java", "package g;\nimport java.util.Iterator;\npublic class Other {\n"
                               "  Iterator<String> valuesIterator() { return null; }\n  public void own() {}\n}\n"},
        {"./src/g/Outer.java", "package g;\nimport java.util.AbstractCollection;\nimport java.util.Iterator;\n"
                               "public class Outer {\n  Iterator<String> valuesIterator() { return null; }\n"
                               "  void own() {}\n"
                               "  class Values extends AbstractCollection<String> {\n"
                               "    public Iterator<String> iterator() { return valuesIterator(); }\n"
                               "    public int size() { return 0; }\n  }\n"
                               "  class Keys extends Base {\n    public Iterator<String> iterator() { return valuesIterator(); }\n"
                               "    void mine() { own(); }\n  }\n}\n"}},
       {"iterator -> valuesIterator@./src/g/Outer.java:5", "mine -> own@./src/g/Base.java:3"},
       {"iterator -> valuesIterator@./src/g/Other.java:4", "mine -> own@./src/g/Outer.java:6",
        "mine -> own@./src/g/Other.java:5"}},
  });
}

// A default that only the class body's declaration writes (`void set (int,
// int, const std::string&, const Color color = Color::nocolor);`, the
// source's definition naming every parameter without it): a call passing
// fewer arguments still runs that method, the overload its arguments
// show, and never the one that takes exactly that many of other kinds.
TEST(CallEvidence, CppDefaultsOnlyTheClassBodyDeclaresAdmitShorterCalls) {
  run_cases({{"a table's setters whose colour defaults in the header",
              {{"./src/Color.h", "#pragma once\nclass Color\n{\npublic:\n  enum color_id { nocolor = 0 };\n"
                                 "  Color ();\n  Color (color_id);\n};\n"},
               {"./src/Table.h", "#pragma once\n#include <string>\n#include \"Color.h\"\nclass Table\n{\npublic:\n"
                                 "  void set (int, int, const std::string&, const Color color = Color::nocolor);\n"
                                 "  void set (int, int, int, const Color color = Color::nocolor);\n"
                                 "  void set (int, int, const Color);\n};\n"},
               {"./src/Table.cpp", "#include \"Table.h\"\n"
                                   "void Table::set (int row, int col, const std::string& value, const Color color)\n{\n}\n"
                                   "void Table::set (int row, int col, int value, const Color color)\n{\n}\n"
                                   "void Table::set (int row, int col, const Color color)\n{\n}\n"},
               {"./src/commands/CmdShow.cpp",
                "#include \"../Table.h\"\n#include \"../Datetime.h\"\nvoid show (const std::string& name)\n{\n  Table view;\n"
                "  int row = 0;\n  view.set (row, 0, name);\n}\n"
                "void count ()\n{\n  Table view;\n  view.set (1, 0, 42);\n}\n"
                "void styles (int i, const std::string& name)\n{\n  Table formats;\n  auto row = formats.addRow ();\n"
                "  formats.set (row, 0, i == 0 ? name : \"\");\n}\n"
                "void months (int m)\n{\n  Table view;\n  auto row = view.addRow ();\n"
                "  view.set (row, 1, Datetime::monthName (m));\n}\n"},
               {"./src/Datetime.h", "#pragma once\n#include <string>\nclass Datetime\n{\npublic:\n"
                                    "  static std::string monthName (int);\n};\n"},
               {"./src/Datetime.cpp", "#include \"Datetime.h\"\nstd::string Datetime::monthName (int month)\n{\n"
                                      "  return \"\";\n}\n"}},
              {"show -> Table::set@./src/Table.cpp:2", "count -> Table::set@./src/Table.cpp:5",
               "styles -> Table::set@./src/Table.cpp:2", "months -> Table::set@./src/Table.cpp:2"},
              {"show -> Table::set@./src/Table.cpp:8", "count -> Table::set@./src/Table.cpp:8",
               "styles -> Table::set@./src/Table.cpp:8", "months -> Table::set@./src/Table.cpp:8"}}});
}



// A bare call in a member of a class whose hierarchy holds no member of
// the name is a free or namespace function: `format("..", a, b)` in a
// method of `class Foundation_API Var` (its file shows the class whole) or
// of `NamedTuple : public Tuple<..>` (its base in another header) runs the
// namespace's variadic template, never a static method of another class
// the file includes. A base elsewhere that has the member still gives it;
// where no free function fits, another class's method is still taken (a
// class the grammar ran on past its end may hold the one meant).
TEST(CallEvidence, CppBareCallsInAClassMemberRunNoOtherClassesMethods) {
  const File format_header{
      "./Foundation/include/Poco/Format.h",
      "#pragma once\n#include <string>\n#include <vector>\nnamespace Poco {\n"
      "std::string Foundation_API format(const std::string& fmt, const Any& value);\n"
      "template <\n\ttypename T,\n\ttypename... Args>\n"
      "std::string format(const std::string& fmt, T arg1, Args... args)\n{\n\treturn fmt;\n}\n}\n"};
  const File date_header{
      "./Foundation/include/Poco/DateTimeFormatter.h",
      "#pragma once\n#include <string>\nnamespace Poco {\nclass Foundation_API DateTimeFormatter\n{\npublic:\n"
      "\tstatic std::string format(const Timestamp& timestamp, const std::string& fmt, int tz = 0);\n};\n"
      "inline std::string DateTimeFormatter::format(const Timestamp& timestamp, const std::string& fmt, int tz)\n{\n"
      "\treturn fmt;\n}\n}\n"};
  run_cases(
      {{"a namespace's template beside another class's static method",
        {format_header, date_header,
         {"./Foundation/include/Poco/Dynamic/Var.h",
          "#pragma once\n#include \"Poco/Format.h\"\n#include \"Poco/DateTimeFormatter.h\"\nnamespace Poco {\n"
          "namespace Dynamic {\nclass Foundation_API Var\n{\npublic:\n\ttemplate <typename T>\n\tconst T& extract() const\n"
          "\t{\n\t\tthrow BadCastException(format(\"Can not convert %s to %s.\",\n\t\t\tstd::string(a),\n"
          "\t\t\tstd::string(b)));\n\t}\n};\n}\n}\n"},
         {"./Foundation/include/Poco/Tuple.h",
          "#pragma once\nnamespace Poco {\ntemplate <class T0, class T1>\nstruct Tuple\n{\n\tint length() const\n\t{\n"
          "\t\treturn 2;\n\t}\n};\n}\n"},
         {"./Foundation/include/Poco/RangeError.h",
          "#pragma once\nnamespace Poco {\nclass Foundation_API RangeError\n{\npublic:\n"
          "\tRangeError(const char* what)\n\t{\n\t}\n};\n}\n"},
         {"./Foundation/include/Poco/NamedTuple.h",
          "#pragma once\n#include \"Poco/Tuple.h\"\n#include \"Poco/Format.h\"\n#include \"Poco/DateTimeFormatter.h\"\n"
          "#include \"Poco/RangeError.h\"\n"
          "namespace Poco {\ntemplate <class T0, class T1>\nstruct NamedTuple: public Tuple<T0, T1>\n{\n"
          "\tconst std::string& getName(std::size_t index)\n\t{\n"
          "\t\tif (index >= length()) throw InvalidArgumentException(format(\"Invalid index: %z\", index));\n"
          "\t\tRangeError e(\"x\");\n\t\tthrow RangeError(\"y\");\n"
          "\t\treturn _name;\n\t}\n};\n}\n"}},
        {"extract -> format@./Foundation/include/Poco/Format.h:9", "getName -> format@./Foundation/include/Poco/Format.h:9",
         "getName -> length@./Foundation/include/Poco/Tuple.h:6", "getName -> RangeError@./Foundation/include/Poco/RangeError.h:6"},
        {"extract -> DateTimeFormatter::format@./Foundation/include/Poco/DateTimeFormatter.h:9",
         "getName -> DateTimeFormatter::format@./Foundation/include/Poco/DateTimeFormatter.h:9"}},
       {"a base's member in another file stays reachable",
        {date_header,
         {"./src/Formatter.h", "#pragma once\n#include <string>\nclass Formatter\n{\npublic:\n"
                               "  std::string format(const Timestamp& t, const std::string& fmt, int tz = 0);\n};\n"},
         {"./src/Formatter.cpp", "#include \"Formatter.h\"\n"
                                 "std::string Formatter::format(const Timestamp& t, const std::string& fmt, int tz)\n{\n"
                                 "  return fmt;\n}\n"},
         {"./src/Report.cpp", "#include \"Formatter.h\"\n#include \"Poco/DateTimeFormatter.h\"\n"
                              "class Report : public Formatter\n{\npublic:\n"
                              "  std::string line(const Timestamp& t)\n  {\n    return format(t, \"%H\");\n  }\n"
                              "};\n"}},
        {"line -> Formatter::format@./src/Formatter.cpp:2"},
        {"line -> DateTimeFormatter::format@./Foundation/include/Poco/DateTimeFormatter.h:9"}}});
}

// `: CppUnit::TestCase(name)` in a test class's constructor names its base
// by a namespace, as its head does (`class ActiveDispatcherTest: public
// CppUnit::TestCase`): the base's constructor runs, as for an entry written
// bare; one named as the heir (`MPEG::File : TagLib::File`) stays unlinked.
TEST(CallEvidence, CppBaseInitializersNamedThroughANamespace) {
  run_cases({{"a test case's base named by its namespace",
              {{"./CppUnit/include/CppUnit/TestCase.h",
                "#pragma once\n#include <string>\nnamespace CppUnit {\nclass CppUnit_API TestCase: public Test\n{\n"
                "public:\n\tTestCase(const std::string& Name, int testType = 0);\n};\n"
                "inline TestCase::TestCase(const std::string& name, int testType)\n{\n}\n}\n"},
               {"./Foundation/testsuite/src/ActiveDispatcherTest.h",
                "#pragma once\n#include \"CppUnit/TestCase.h\"\nclass ActiveDispatcherTest: public CppUnit::TestCase\n{\n"
                "public:\n\tActiveDispatcherTest(const std::string& name);\n};\n"},
               {"./Foundation/testsuite/src/ActiveDispatcherTest.cpp",
                "#include \"ActiveDispatcherTest.h\"\n"
                "ActiveDispatcherTest::ActiveDispatcherTest(const std::string& name): CppUnit::TestCase(name)\n{\n}\n"},
               {"./taglib/tfile.h", "#pragma once\nnamespace TagLib {\nclass File\n{\npublic:\n  File(const char* name);\n};\n}\n"},
               {"./taglib/tfile.cpp", "#include \"tfile.h\"\nnamespace TagLib {\nFile::File(const char* name)\n{\n}\n}\n"},
               {"./taglib/mpeg/mpegfile.h", "#pragma once\n#include \"../tfile.h\"\nnamespace TagLib {\nnamespace MPEG {\n"
                                            "class File : public TagLib::File\n{\npublic:\n  File(const char* name);\n};\n}\n}\n"},
               {"./taglib/mpeg/mpegfile.cpp", "#include \"mpegfile.h\"\nusing namespace TagLib;\n"
                                              "MPEG::File::File(const char* name) : TagLib::File(name)\n{\n}\n"}},
              {"ActiveDispatcherTest::ActiveDispatcherTest -> TestCase::TestCase@./CppUnit/include/CppUnit/TestCase.h:9"},
              {"MPEG::File::File -> File::File@./taglib/tfile.cpp:3", "MPEG::File::File -> File@./taglib/tfile.h:3"}}});
}

// A class whose keyword a macro wraps for its alignment
// (`ATTRIBUTE_ALIGNED16(class) btVector3 {`, Bullet's math classes) is a
// class: calls on its objects reach its methods, a struct's so written
// with its base too, in a header that shows nothing else of C++. A function-like macro over anything else stays as
// the grammar reads it.
TEST(CallEvidence, CppClassesWhoseKeywordAMacroWraps) {
  run_cases({{"an aligned class and an aligned struct with a base",
              {{"./src/LinearMath/btVector3.h",
                "#pragma once\n#define ATTRIBUTE_ALIGNED16(a) a __attribute__((aligned(16)))\n"
                "ATTRIBUTE_ALIGNED16(class)\nbtVector3\n{\npublic:\n"
                "\tfloat dot(const btVector3& v) const\n\t{\n\t\treturn 0;\n\t}\n};\n"
                "class btQuaternion\n{\npublic:\n\tfloat dot(const btQuaternion& q) const\n\t{\n\t\treturn 1;\n\t}\n};\n"},
               {"./src/BulletSoftBody/btSoftBody.h",
                "#pragma once\n#include \"../LinearMath/btVector3.h\"\nstruct Feature\n{\n\tint tag() const\n\t{\n"
                "\t\treturn 2;\n\t}\n};\n"
                "B3_ATTRIBUTE_ALIGNED16( struct ) Link : Feature\n{\n\tbtVector3 m_c3;\n\tfloat len() const\n\t{\n"
                "\t\treturn m_c3.dot(m_c3);\n\t}\n};\n"},
               {"./src/BulletSoftBody/btSoftBody.cpp",
                "#include \"btSoftBody.h\"\nfloat measure(const btVector3& a, const Link& l)\n{\n"
                "\treturn a.dot(a) + l.len() + l.tag();\n}\n"}},
              {"measure -> dot@./src/LinearMath/btVector3.h:7",
               "measure -> len@./src/BulletSoftBody/btSoftBody.h:13",
               "measure -> tag@./src/BulletSoftBody/btSoftBody.h:5",
               "len -> dot@./src/LinearMath/btVector3.h:7"},
              {"measure -> dot@./src/LinearMath/btVector3.h:15"}}});
  EXPECT_EQ(parser::unwrap_class_keyword_macros("ATTRIBUTE_ALIGNED16(class)\nbtVector3\n{\n"),
            "                    class \nbtVector3\n{\n");
  for (std::string_view kept : {"ALIGN(class) x;\n", "f(class) Name {\n", "#define A(class) B(class) Name {\n",
                                "AB(classy) Name {\n", "AB(class)::Name {\n"})
    EXPECT_EQ(parser::unwrap_class_keyword_macros(kept), std::nullopt) << kept;
}

// `final` spelt by a macro after the class's name (`class ipc_connecter_t
// ZMQ_FINAL : public stream_connecter_base_t`, for compilers before C++11)
// keeps the class's bases: a bare call in its method runs the base's
// method of another file, never a sibling class's of the name.
TEST(CallEvidence, CppClassesMarkedFinalByAMacroKeepTheirBases) {
  run_cases({{"a derived class marked by a macro, its base in another header",
              {{"./src/macros.hpp", "#pragma once\n#define ZMQ_FINAL final\n"},
               {"./src/connecter_base.hpp",
                "#pragma once\n#include \"macros.hpp\"\nclass connecter_base_t\n{\n  public:\n    void close ();\n"
                "    void add_reconnect_timer ();\n};\n"},
               {"./src/connecter_base.cpp",
                "#include \"connecter_base.hpp\"\nvoid connecter_base_t::close ()\n{\n}\n"
                "void connecter_base_t::add_reconnect_timer ()\n{\n}\n"},
               {"./src/session.hpp",
                "#pragma once\n#include \"macros.hpp\"\nclass session_t ZMQ_FINAL\n{\n  public:\n    void close ();\n};\n"},
               {"./src/session.cpp", "#include \"session.hpp\"\nvoid session_t::close ()\n{\n}\n"},
               {"./src/ipc_connecter.hpp",
                "#pragma once\n#include \"connecter_base.hpp\"\n"
                "class ipc_connecter_t ZMQ_FINAL : public connecter_base_t\n{\n  public:\n    void out_event ();\n};\n"},
               {"./src/ipc_connecter.cpp",
                "#include \"ipc_connecter.hpp\"\nvoid ipc_connecter_t::out_event ()\n{\n    close ();\n"
                "    add_reconnect_timer ();\n}\n"}},
              {"ipc_connecter_t::out_event -> connecter_base_t::close@./src/connecter_base.cpp:2",
               "ipc_connecter_t::out_event -> connecter_base_t::add_reconnect_timer@./src/connecter_base.cpp:5"},
              {"ipc_connecter_t::out_event -> session_t::close@./src/session.cpp:2"}}});
  EXPECT_EQ(parser::blank_class_head_macros("class a_t ZMQ_FINAL : public b_t\n{"),
            "class a_t           : public b_t\n{");
  EXPECT_EQ(parser::blank_class_head_macros("class DB_EXPORT Slice DB_FINAL {"), "class           Slice          {");
  for (std::string_view kept : {"class a_t final : public b_t {", "struct Point origin{1, 2};", "class a_t ZMQ_FINAL;",
                                "#define DECLARE class a_t ZMQ_FINAL {", "class A_T B_T::C {"})
    EXPECT_EQ(parser::blank_class_head_macros(kept), std::nullopt) << kept;
}

// A macro deleting the class's copies, written without a semicolon before
// the class's end (`ZMQ_NON_COPYABLE_NOR_MOVABLE (session_base_t)`), keeps
// the class apart from the next one: its destructor's bare call runs its
// base's method.
TEST(CallEvidence, CppClassesEndedByACopyMacroKeepTheirBases) {
  run_cases({{"two classes whose last member is a macro of their name",
              {{"./src/macros.hpp",
                "#pragma once\n#define ZMQ_NON_COPYABLE_NOR_MOVABLE(classname) \\\n"
                "  public: \\\n    classname (const classname &) = delete;\n"},
               {"./src/io_object.hpp",
                "#pragma once\nnamespace zmq\n{\nclass io_object_t\n{\n  public:\n    void cancel_timer (int id_);\n"
                "};\n}\n"},
               {"./src/io_object.cpp",
                "#include \"io_object.hpp\"\nvoid zmq::io_object_t::cancel_timer (int id_)\n{\n}\n"},
               {"./src/session_base.hpp",
                "#pragma once\n#include \"macros.hpp\"\n#include \"io_object.hpp\"\nnamespace zmq\n{\n"
                "class session_base_t : public io_object_t\n{\n  public:\n    ~session_base_t ();\n\n  private:\n"
                "    bool _has_linger_timer;\n\n    ZMQ_NON_COPYABLE_NOR_MOVABLE (session_base_t)\n};\n\n"
                "class hello_msg_session_t : public session_base_t\n{\n  public:\n    ~hello_msg_session_t ();\n\n"
                "    void reset ();\n\n    ZMQ_NON_COPYABLE_NOR_MOVABLE (hello_msg_session_t)\n};\n}\n"},
               {"./src/session_base.cpp",
                "#include \"session_base.hpp\"\nzmq::session_base_t::~session_base_t ()\n{\n"
                "    if (_has_linger_timer) {\n        cancel_timer (0x20);\n    }\n}\n"}},
              {"zmq::session_base_t::~session_base_t -> zmq::io_object_t::cancel_timer@./src/io_object.cpp:2"},
              {}}});
  EXPECT_EQ(parser::blank_class_member_macros("class a_t\n{\n    int x;\n    NO_COPY (a_t)\n};\n"),
            "class a_t\n{\n    int x;\n                 \n};\n");
  // A statement macro in a function, one of another name, one with its
  // semicolon and one inside a nested block stay.
  for (std::string_view kept : {"void f ()\n{\n    NO_COPY (a_t)\n}\n", "class a_t\n{\n    NO_COPY (b_t)\n};\n",
                                "class a_t\n{\n    NO_COPY (a_t);\n};\n",
                                "class a_t\n{\n    void f ()\n    {\n        NO_COPY (a_t)\n    }\n};\n"})
    EXPECT_EQ(parser::blank_class_member_macros(kept), std::nullopt) << kept;
}

// A header part that includes nothing (simdjson's `-inl.h` files, put
// together by the header that includes them in turn) defines methods of a
// class another header declares: a bare call there runs the class's base's
// method, never a stranger's of the name nearer in the folders.
TEST(CallEvidence, CppMethodsOfAHeaderPartThatIncludesNothingReachTheirBases) {
  run_cases({{"a derived class's method in a part beside a stranger's",
              {{"./include/g/base.h", "#pragma once\nnamespace ns {\nstruct base_t {\n  int error() const;\n};\n}\n"},
               {"./include/g/base-inl.h", "namespace ns {\nint base_t::error() const { return 0; }\n}\n"},
               {"./include/g/od/derived.h",
                "#pragma once\n#include \"../base.h\"\nnamespace ns {\nstruct derived_t : public base_t {\n"
                "  int count();\n};\n}\n"},
               {"./include/g/od/derived-inl.h", "namespace ns {\nint derived_t::count() {\n  return error();\n}\n}\n"},
               {"./include/g/od/other.h", "#pragma once\nnamespace ns {\nstruct other_t {\n  int error() const;\n};\n}\n"},
               {"./include/g/od/other-inl.h", "namespace ns {\nint other_t::error() const { return 1; }\n}\n"},
               {"./include/all.h",
                "#pragma once\n#include \"g/od/derived.h\"\n#include \"g/od/other.h\"\n#include \"g/base-inl.h\"\n"
                "#include \"g/od/derived-inl.h\"\n#include \"g/od/other-inl.h\"\n"}},
              {"derived_t::count -> base_t::error@./include/g/base-inl.h:2"},
              {"derived_t::count -> other_t::error@./include/g/od/other-inl.h:2"}},
             {"a header including only the standard library's stands alone",
              {{"./include/g/hash.h",
                "#pragma once\nnamespace ns {\ntemplate <class T>\nstruct Hash\n{\n  int operator () (T v) const { return 0; }\n};\n}\n"},
               {"./include/g/ordered_hash.h",
                "#pragma once\n#include <functional>\nnamespace ns {\ntemplate <class Key, class Hash>\n"
                "class ordered_hash : private Hash {\npublic:\n  ordered_hash(const Hash& hash): Hash(hash)\n  {\n  }\n};\n}\n"}},
              {},
              {"ordered_hash::ordered_hash -> Hash@./include/g/hash.h:4", "ordered_hash -> Hash@./include/g/hash.h:4"}}});
}

// A field of the project's template over a number (`b3AlignedObjectArray<int>
// m_hashTable`) is of that template, as one over a class is: its `size()`
// is the template's, never another class's of the name.
TEST(CallEvidence, CppFieldsOfAProjectTemplateOverANumber) {
  run_cases({{"a field of a project's template over a number",
              {{"./src/Common/b3AlignedObjectArray.h",
                "#pragma once\ntemplate <typename T>\nclass b3AlignedObjectArray\n{\n\tint m_size;\npublic:\n"
                "\tint size() const\n\t{\n\t\treturn m_size;\n\t}\n};\n"},
               {"./src/Common/b3HashMap.h", "#pragma once\nclass b3HashMap\n{\npublic:\n\tint size() const\n\t{\n"
                                            "\t\treturn 0;\n\t}\n};\n"},
               {"./src/Cache.h", "#pragma once\n#include \"Common/b3AlignedObjectArray.h\"\n"
                                 "#include \"Common/b3HashMap.h\"\nclass Cache\n{\npublic:\n\tvoid grow();\n"
                                 "protected:\n\tb3AlignedObjectArray<int> m_hashTable;\n};\n"},
               {"./src/Cache.cpp", "#include \"Cache.h\"\nvoid Cache::grow()\n{\n\tif (m_hashTable.size() < 4)\n"
                                   "\t\treturn;\n}\n"}},
              {"Cache::grow -> size@./src/Common/b3AlignedObjectArray.h:7"},
              {"Cache::grow -> size@./src/Common/b3HashMap.h:5"}}});
}

// Of `const` twins (`b3Vector3& getOrigin()` beside `const b3Vector3&
// getOrigin() const`), a call on a field of the caller's own object named
// bare runs the one the method's `this` makes it: the mutable twin in a
// plain method, the const one in a const method. A field pointing to a
// const object runs the const twin, one pointing to a mutable object the
// mutable twin, whatever the method.
TEST(CallEvidence, CppConstTwinsThroughTheCallersOwnFields) {
  run_cases({{"fields of the caller's class in another file",
              {{"./src/b3Transform.h",
                "#pragma once\nclass b3Vector3\n{\n};\nclass b3Transform\n{\n\tb3Vector3 m_origin;\npublic:\n"
                "\tb3Vector3& getOrigin() { return m_origin; }\n"
                "\tconst b3Vector3& getOrigin() const { return m_origin; }\n};\n"},
               {"./src/Constraint.h",
                "#pragma once\n#include \"b3Transform.h\"\nclass Constraint\n{\n\tb3Transform m_frame;\n"
                "\tconst b3Transform* m_seen;\n\tb3Transform* m_owned;\npublic:\n\tvoid calc();\n"
                "\tvoid look() const;\n\tvoid peek();\n\tvoid move() const;\n};\n"},
               {"./src/Constraint.cpp",
                "#include \"Constraint.h\"\nvoid Constraint::calc()\n{\n\tm_frame.getOrigin();\n}\n"
                "void Constraint::look() const\n{\n\tm_frame.getOrigin();\n}\n"
                "void Constraint::peek()\n{\n\tm_seen->getOrigin();\n}\n"
                "void Constraint::move() const\n{\n\tm_owned->getOrigin();\n}\n"}},
              {"Constraint::calc -> getOrigin@./src/b3Transform.h:9", "Constraint::look -> getOrigin@./src/b3Transform.h:10",
               "Constraint::peek -> getOrigin@./src/b3Transform.h:10", "Constraint::move -> getOrigin@./src/b3Transform.h:9"},
              {"Constraint::calc -> getOrigin@./src/b3Transform.h:10", "Constraint::look -> getOrigin@./src/b3Transform.h:9",
               "Constraint::peek -> getOrigin@./src/b3Transform.h:9", "Constraint::move -> getOrigin@./src/b3Transform.h:10"}}});
}

// Free functions of one name in two headers the caller reaches alike
// (Bullet's `b3Dot` of two vectors in b3Vector3.h and of two quaternions
// in b3Quaternion.h, which includes the first): the one whose parameters
// the declared arguments fit runs, whichever header comes first; with
// nothing known of the arguments the first stays.
TEST(CallEvidence, CppFreeOverloadsOfTwoHeadersChosenByTheArguments) {
  const File vector{"./src/b3Vector3.h",
                    "#pragma once\nclass b3Vector3\n{\npublic:\n\tfloat x;\n};\ninline float\n"
                    "b3Dot(const b3Vector3& v1, const b3Vector3& v2)\n{\n\treturn v1.x;\n}\n"};
  const File quaternion{"./src/b3Quaternion.h",
                        "#pragma once\n#include \"b3Vector3.h\"\nclass b3Quaternion\n{\npublic:\n\tfloat w;\n};\n"
                        "inline float\nb3Dot(const b3Quaternion& q1, const b3Quaternion& q2)\n{\n\treturn q1.w;\n}\n"};
  run_cases({{"vectors and quaternions",
              {vector, quaternion,
               {"./src/Bvh.cpp", "#include \"b3Quaternion.h\"\n"
                                 "static bool left(const b3Vector3& org, const b3Vector3& axis)\n{\n"
                                 "\treturn b3Dot(axis, org) <= 0;\n}\n"
                                 "static float turn(const b3Quaternion& a, const b3Quaternion& b)\n{\n"
                                 "\treturn b3Dot(a, b);\n}\n"}},
              {"left -> b3Dot@./src/b3Vector3.h:7", "turn -> b3Dot@./src/b3Quaternion.h:8"},
              {"left -> b3Dot@./src/b3Quaternion.h:8", "turn -> b3Dot@./src/b3Vector3.h:7"}}});
}

// A bare call outside any class's method never reaches a method a class
// body holds that cannot take its arguments: `free(ptr)` in a C header is
// the C library's, not a fuzzing harness's buffer's `void free(void)`.
TEST(CallEvidence, CBareCallsReachNoClassMemberTheyCannotCall) {
  run_cases({{"the C library's free beside a C++ member free",
              {{"./oss-fuzz/fuzzing/types.hpp",
                "#pragma once\n#include <cstdlib>\nnamespace fuzzing {\nclass Buffer\n{\npublic:\n"
                "\tvoid free(void)\n\t{\n\t\tstd::free(_data);\n\t}\n\tvoid* _data;\n};\n}\n"},
               {"./include/share/alloc.h",
                "#include <stdlib.h>\nstatic inline void *safe_realloc_(void *ptr, size_t size)\n{\n"
                "\tvoid *oldptr = ptr;\n\tvoid *newptr = realloc(ptr, size);\n\tif (size > 0 && newptr == 0)\n"
                "\t\tfree(oldptr);\n\treturn newptr;\n}\n"},
               {"./src/fuzz.cpp", "#include \"../oss-fuzz/fuzzing/types.hpp\"\nvoid drop(fuzzing::Buffer& b)\n{\n"
                                  "\tb.free();\n}\n"}},
              {"drop -> free@./oss-fuzz/fuzzing/types.hpp:7"},
              {"safe_realloc_ -> free@./oss-fuzz/fuzzing/types.hpp:7"}}});
}

// CommonJS modules handing classes on: a base reached through a module
// that itself re-exports another's (`exports.Base = require('./base')`),
// `var self = this` in a constructor or plain function, and a prototype
// function another file assigns to a required class. Each goes to the one
// function that runs, never to a same-named stranger.
TEST(CallEvidence, JavaScriptClassesHandedOnThroughRequire) {
  const File base{"./lib/base.js",
                  "class Base {\n  log (a) {\n    return a\n  }\n}\nmodule.exports = Base\n"};
  const File stranger{"./lib/other.js",
                      "class Other {\n  log (a) { return a }\n  bar () { return 1 }\n  run () { return 2 }\n}\n"
                      "module.exports = Other\n"};
  run_cases({
      {"a base reached through a module re-exporting a required one",
       {base, stranger,
        {"./lib/index.js", "exports.Base = require('./base')\nmodule.exports.Other = require('./other')\n"},
        {"./lib/object.js", "module.exports = { Base: require('./base'), Other: require('./other') }\n"},
        {"./lib/child.js",
         "const A = require('./index')\nclass Child extends A.Base {\n  go (a) {\n    return this.log(a)\n  }\n}\n"
         "module.exports = Child\n"},
        {"./lib/nested.js",
         "const B = require('./object')\nclass Nested extends B.Base {\n  deep (a) {\n    return super.log(a)\n  }\n}\n"
         "module.exports = Nested\n"}},
       {"go -> log@./lib/base.js:2", "deep -> log@./lib/base.js:2"},
       {"go -> log@./lib/other.js:2", "deep -> log@./lib/other.js:2"}},
      {"a base's base, each required under a name of the requiring file's choosing",
       {stranger,
        {"./lib/abstract/generator.js", "class QueryGenerator {\n  quoteTable (t) {\n    return t\n  }\n}\n"
                                        "module.exports = QueryGenerator\n"},
        {"./lib/generator.js", "class AbstractQueryGenerator {\n  quoteTable (t) { return t }\n}\n"
                               "module.exports = AbstractQueryGenerator\n"},
        {"./lib/mysql/generator.js",
         "const AbstractQueryGenerator = require('../abstract/generator')\n"
         "class MySQLQueryGenerator extends AbstractQueryGenerator {\n  mine () {\n    return 1\n  }\n}\n"
         "module.exports = MySQLQueryGenerator\n"},
        {"./lib/sqlite/generator.js",
         "const MySqlQueryGenerator = require('../mysql/generator')\n"
         "class SQLiteQueryGenerator extends MySqlQueryGenerator {\n  drop (t) {\n"
         "    return this.quoteTable(t) + this.mine()\n  }\n}\nmodule.exports = SQLiteQueryGenerator\n"}},
       {"drop -> quoteTable@./lib/abstract/generator.js:2", "drop -> mine@./lib/mysql/generator.js:3"},
       {"drop -> quoteTable@./lib/generator.js:2"}},
      {"`var self = this` in a constructor, a constructor function and a plain function's callback",
       {stranger,
        {"./lib/tail.js",
         "class Tail {\n  constructor (file) {\n    const self = this\n    setTimeout(function () { self.run(file) })\n  }\n"
         "  run (f) {\n    return f\n  }\n}\n"
         "function Stream (opts) {\n  var self = this\n  process.nextTick(function () {\n    self.bar(opts)\n  })\n}\n"
         "Stream.prototype.bar = function (o) {\n  return o\n}\n"
         "Stream.prototype.pipe = function () {\n  var self = this\n  return [1].map(function (x) { return self.bar(x) })\n}\n"
         "module.exports = { Tail, Stream }\n"}},
       {"constructor -> run@./lib/tail.js:6", "Stream -> bar@./lib/tail.js:16", "pipe -> bar@./lib/tail.js:16"},
       {"constructor -> run@./lib/other.js:4", "Stream -> bar@./lib/other.js:3", "pipe -> bar@./lib/other.js:3"}},
      {"a prototype function of a required class, assigned in the class's own file",
       {stranger,
        {"./lib/foo.js", "function Foo () {\n  this.x = 1\n}\nFoo.prototype.bar = function () {\n  return this.x\n}\n"
                         "module.exports = Foo\n"},
        {"./lib/klass.js", "class Klass {\n}\nKlass.prototype.run = function () {\n  return 1\n}\n"
                           "module.exports = Klass\n"},
        {"./lib/use.js",
         "const Foo = require('./foo')\nconst Klass = require('./klass')\n"
         "function named () {\n  const foo = new Foo()\n  return foo.bar()\n}\n"
         "function inline () {\n  return new (require('./foo'))().bar()\n}\n"
         "function klass () {\n  const k = new Klass()\n  k.run()\n}\n"}},
       {"named -> bar@./lib/foo.js:4", "inline -> bar@./lib/foo.js:4", "klass -> run@./lib/klass.js:3"},
       {"named -> bar@./lib/other.js:3", "inline -> bar@./lib/other.js:3", "klass -> run@./lib/other.js:4"}},
      {"a property descriptor's accessor handed to a call is no method of its name, and what a required "
       "module's function makes runs the functions of the object the factory returns",
       {{"./lib/errors.js", "var __reExport = (target, module2) => {\n  for (let key of Object.keys(module2))\n"
                            "    Object.defineProperty(target, key, { get: () => module2[key], enumerable: true })\n"
                            "  return target\n}\nvar __toModule = (m) => Object.defineProperty({}, 'default',\n"
                            "  m ? { get: () => m.default, enumerable: true } : { value: m, enumerable: true })\n"
                            "module.exports = __reExport({}, __toModule({}))\n"},
        {"./lib/store.js", "const stores = new Map()\nmodule.exports = (dialect) => {\n  return {\n"
                           "    clear () {\n      stores.clear()\n    },\n    get (type) {\n"
                           "      return stores.get(type)\n    }\n  }\n}\n"},
        {"./lib/filter.js", "module.exports = function (next) {\n  function catchFilter (x) {\n    return next(x)\n  }\n"
                            "  return catchFilter\n}\n"},
        {"./lib/db2.js", "const errors = require('./errors')\nconst parserStore = require('./store')('db2')\n"
                         "const catchFilter = require('./filter')(1)\n"
                         "class Manager {\n  static parse (f) {\n    return parserStore.get(f)\n  }\n"
                         "  check (x) {\n    return catchFilter(x)\n  }\n}\nmodule.exports = Manager\n"}},
       {"parse -> get@./lib/store.js:7"},
       {"parse -> get@./lib/errors.js:3", "parse -> get@./lib/errors.js:7", "check -> exports@./lib/filter.js:1"}},
      {"a field holding an object of a required class, made in another method",
       {stranger,
        {"./lib/sender.js", "class Sender {\n  run (c) {\n    return c\n  }\n}\nmodule.exports = Sender\n"},
        {"./lib/socket.js",
         "const EventEmitter = require('events')\nconst Sender = require('./sender')\n"
         "class Socket extends EventEmitter {\n  constructor () {\n    super()\n    this._sender = null\n  }\n"
         "  setSocket (s) {\n    const sender = new Sender(s)\n    this._sender = sender\n  }\n"
         "  close () {\n    this._sender.run(1)\n  }\n}\nmodule.exports = Socket\n"}},
       {"close -> run@./lib/sender.js:2"},
       {"close -> run@./lib/other.js:4"}},
  });
}

// A TypeScript object of a project class that extends a package's class
// (`class TableCellNode extends ElementNode` of lexical), calling a method
// the project's classes on the way lack, runs the package's method: never
// a same-named method of another class of the project. One the project's
// class or its project base defines still answers.
TEST(CallEvidence, TypeScriptMethodsAPackageBaseHolds) {
  run_cases({
      {"a method of a package's base, beside a project class's of the name",
       {{"./src/Selection.ts", "export class TableSelection {\n  is(other: TableSelection): boolean {\n"
                               "    return this === other\n  }\n}\n"},
        {"./src/Base.ts", "import { ElementNode } from 'lexical'\nexport class BaseCell extends ElementNode {\n"
                          "  own(): number {\n    return 1\n  }\n}\n"},
        {"./src/Cell.ts", "import { BaseCell } from './Base'\nexport class TableCellNode extends BaseCell {\n"
                          "  span(): number {\n    return 2\n  }\n}\n"
                          "export function $isCell(x: unknown): x is TableCellNode {\n  return x instanceof TableCellNode\n}\n"},
        {"./src/use.ts", "import { TableCellNode } from './Cell'\n"
                         "export function find(cell: TableCellNode, other: TableCellNode) {\n"
                         "  cell.span()\n  cell.own()\n  return cell.is(other)\n}\n"},
        {"./src/Table.ts", "import { $isCell, type TableCellNode } from './Cell'\n"
                           "import { TableSelection } from './Selection'\nexport class Table {\n"
                           "  make(): TableSelection {\n    return new TableSelection()\n  }\n"
                           "  cords(cell: TableCellNode, other: TableCellNode): boolean {\n"
                           "    return $isCell(other) && cell.is(other)\n  }\n}\n"}},
       {"find -> span@./src/Cell.ts:3", "find -> own@./src/Base.ts:3"},
       {"find -> is@./src/Selection.ts:2", "cords -> is@./src/Selection.ts:2"}},
  });
}

// A name handed to a macro of another file that calls it (Cppcheck's
// `TEST_CASE(parses)` of `fixture.h`'s `NAME()`) is that name's call from
// the caller; where the macro seen there only makes text of it, or no
// header of the caller defines the macro, it calls nothing.
TEST(CallEvidence, NamesHandedToAMacroThatCallsThem) {
  const File fixture{"./test/fixture.h",
                     "#ifndef fixtureH\n#define fixtureH\nclass TestFixture {\npublic:\n  bool prepareTest(const char* name);\n"
                     "  virtual void run() = 0;\n};\n"
                     "#define TEST_CASE( NAME )  do { if (prepareTest(#NAME)) { NAME(); } } while (false)\n"
                     "#define TEST_NAME( NAME )  prepareTest(#NAME)\n#endif\n"};
  run_cases({
      {"a C++ test's cases listed through the fixture's macro",
       {fixture,
        {"./test/testbool.cpp", "#include \"fixture.h\"\nclass TestBool : public TestFixture {\n  void run() override {\n"
                                "    TEST_CASE(bitwise);\n    TEST_NAME(listed);\n    TEST_CASE(helper);\n  }\n"
                                "  void bitwise() {}\n  void listed() {}\n};\nstatic void helper() {}\n"},
        {"./test/other.cpp", "class Other {\n  void run() {\n    TEST_CASE(alone);\n  }\n  void alone() {}\n};\n"}},
       {"run -> bitwise@./test/testbool.cpp:8", "run -> helper@./test/testbool.cpp:11"},
       {"run -> listed@./test/testbool.cpp:9", "run -> alone@./test/other.cpp:5"}},
      {"a C macro of a header running the function it is given",
       {{"./src/run.h", "#pragma once\n#define RUN(fn, arg) do { if (fn(arg) != 0) fail(#fn); } while (0)\n"
                        "#define NAMED(fn) register_name(#fn)\n"},
        {"./src/steps.c", "int setup(int n) { return n; }\nint named(void) { return 0; }\n"},
        {"./src/main.c", "#include \"run.h\"\nint main(void) {\n  int depth = 2;\n  RUN(setup, depth);\n  NAMED(named);\n"
                         "  return 0;\n}\n"},
        {"./src/lone.c", "int lone(void) {\n  RUN(setup, 1);\n  return 0;\n}\n"}},
       {"main -> setup@./src/steps.c:1"},
       {"main -> named@./src/steps.c:2", "main -> depth@./src/main.c:3", "lone -> setup@./src/steps.c:1"}},
      {"a Linux macro handing its function on to another macro that calls it",
       {{"./lib/once_lite.h", "#ifndef _ONCE_LITE_H\n#define _ONCE_LITE_H\n#define DO_ONCE_LITE(func, ...)\t\\\n"
                              "\tDO_ONCE_LITE_IF(true, func, ##__VA_ARGS__)\n#define ONCE_NAMED(func) ONCE_NAME(0, func)\n"
                              "#define ONCE_NAME(level, name) note_once(level, #name)\n"
                              "#define DO_ONCE_LITE_IF(condition, func, ...)\t\\\n"
                              "\t({ if (condition) func(__VA_ARGS__); })\n#endif\n"},
        {"./lib/dev.c", "#include \"once_lite.h\"\nvoid skb_dump(int level, int skb) {}\nvoid named_once(void) {}\n"
                        "void warn(int skb) {\n  DO_ONCE_LITE(skb_dump, 3, skb);\n  ONCE_NAMED(named_once);\n}\n"}},
       {"warn -> skb_dump@./lib/dev.c:2"},
       {"warn -> named_once@./lib/dev.c:3"}},
      {"a lower-case wrapper macro of the file's own handing its functions on",
       {{"./net/offload.c", "#define CALL_2(f, f2, f1) (f == f2 ? f2(0) : f1(0))\n"
                            "#define gro_receive_l4(f2, f1, cb)\t\\\n\t({ CALL_2(cb, f2, f1); })\n"
                            "static int tcp_receive(int v) { return v; }\nstatic int udp_receive(int v) { return v; }\n"
                            "int receive(int (*cb)(int)) {\n"
                            "  return gro_receive_l4(tcp_receive, udp_receive, cb);\n}\n"}},
       {"receive -> tcp_receive@./net/offload.c:4", "receive -> udp_receive@./net/offload.c:5"},
       {}},
  });
}

// A call of a macro that a header defines runs the functions the macro's
// body calls: Linux's `raw_spin_lock_rcu_node(p)` of kernel/rcu/rcu.h is
// `raw_spin_lock(..)` of linux/spinlock.h, which is `_raw_spin_lock(lock)`;
// `test_bit(nr, addr)` hands `_test_bit` to `bitop`, which calls it.
TEST(CallEvidence, CallsAHeadersMacroMakes) {
  const File spinlock{"./include/linux/spinlock.h",
                      "#ifndef __LINUX_SPINLOCK_H\n#define __LINUX_SPINLOCK_H\n"
                      "#define raw_spin_lock(lock)\t_raw_spin_lock(lock)\n"
                      "#define bitop(op, nr, addr) (__builtin_constant_p(nr) ? const##op(nr, addr) : op(nr, addr))\n"
                      "#define test_bit(nr, addr) bitop(_test_bit, nr, addr)\n"
                      "#define quiet_check(x) do { } while (0)\n"
                      "#define named_only(fn) note(#fn, (x)->fn(0))\n"
                      "#ifdef CONFIG_DEBUG\n#define debug_lock(l) _debug_lock(l)\n#endif\n"
                      "#ifdef CONFIG_PREEMPT_RT\n#include \"spinlock_rt.h\"\n#else\n"
                      "#define spin_lock_irqsave(lock, flags) _raw_spin_lock(lock)\n#endif\n"
                      "#ifdef CONFIG_DEBUG_LOCK_ALLOC\nint lock_held(void);\n#else\n"
                      "static inline int lock_held(void) { return 1; }\n#endif\n"
                      "#define check_held(c) ((c) || lock_held())\n"
                      "#ifdef __CHECKER__\nextern void __chk_user_ptr(const void *p);\n#else\n"
                      "#define __chk_user_ptr(x) (void)0\n#endif\n#define get_user(x, p) ({ __chk_user_ptr(p); x = *(p); })\n"
                      "void _raw_spin_lock(int *lock);\nint _test_bit(int nr, long *addr);\n#endif\n"};
  const File locking{"./kernel/locking/spinlock.c",
                     "#include <linux/spinlock.h>\nvoid _raw_spin_lock(int *lock) { *lock = 1; }\n"
                     "int _test_bit(int nr, long *addr) { return nr; }\nint const_test_bit(int nr, long *addr) { return 0; }\n"
                     "void quiet_check(int x) {}\nvoid fn(int v) {}\nvoid _debug_lock(int *l) {}\n"
                     "void rt_spin_lock(int *l) {}\nint lock_held(void) { return 0; }\n"
                     "void __chk_user_ptr(const void *p) {}\n"};
  const File spinlock_rt{"./include/linux/spinlock_rt.h", "#define spin_lock_irqsave(lock, flags) rt_spin_lock(lock)\n"};
  run_cases({
      {"a header's macro, through another header's macro, and a name handed to a macro that calls it",
       {spinlock, spinlock_rt, locking,
        {"./include/linux/rcupdate_trace.h",
         "#ifdef CONFIG_DEBUG_LOCK_ALLOC\nstatic inline int trace_held(void) { return debug_held(); }\n#else\n"
         "static inline int trace_held(void) { return 1; }\n#endif\n#define trace_check() trace_held()\n"},
        {"./kernel/rcu/rcu.h", "#include <linux/rcupdate_trace.h>\n#include <linux/spinlock.h>\n"
                               "#define raw_spin_lock_rcu_node(p)\t\\\n"
                               "do {\t\\\n\traw_spin_lock(&(p)->lock);\t\\\n\tsmp_mb__after_unlock_lock();\t\\\n"
                               "} while (0)\n"},
        {"./kernel/rcu/tree.c", "#include <linux/spinlock.h>\n#include \"rcu.h\"\n"
                                "void smp_mb__after_unlock_lock(void) {}\n"
                                "void report(int *rnp, long *mask) {\n  raw_spin_lock_rcu_node(rnp);\n"
                                "  if (test_bit(3, mask))\n    quiet_check(1);\n  named_only(fn);\n  debug_lock(rnp);\n"
                                "  spin_lock_irqsave(rnp, mask);\n  check_held(0);\n  int v;\n  get_user(v, rnp);\n  trace_check();\n}\n"}},
       {"report -> _raw_spin_lock@./kernel/locking/spinlock.c:2", "report -> smp_mb__after_unlock_lock@./kernel/rcu/tree.c:3",
        "report -> _test_bit@./kernel/locking/spinlock.c:3"},
       // A macro that calls nothing runs no function of its name; a name
       // the body writes as text or reaches as a member, or pastes, is no
       // call; a macro of one configuration's branch is not followed, nor
       // is another header's definition of a name such a branch defines,
       // nor a function one configuration stubs in a header or makes a
       // macro, nor a function a header defines in both branches of a
       // configuration test.
       {"report -> trace_held@./include/linux/rcupdate_trace.h:2",
        "report -> trace_held@./include/linux/rcupdate_trace.h:4",
        "report -> quiet_check@./kernel/locking/spinlock.c:5", "report -> fn@./kernel/locking/spinlock.c:6",
        "report -> const_test_bit@./kernel/locking/spinlock.c:4", "report -> _debug_lock@./kernel/locking/spinlock.c:7",
        "report -> rt_spin_lock@./kernel/locking/spinlock.c:8", "report -> lock_held@./kernel/locking/spinlock.c:9",
        "report -> lock_held@./include/linux/spinlock.h:19", "report -> __chk_user_ptr@./kernel/locking/spinlock.c:10"}},
      {"a file that does not see the macro calls no function through it",
       {spinlock, locking, {"./drivers/other.c", "void other(int *l) {\n  raw_spin_lock(l);\n}\n"}},
       {},
       {"other -> _raw_spin_lock@./kernel/locking/spinlock.c:2"}},
  });
}

// Macros of capitals and macros every branch of a conditional defines run
// what their bodies call whatever the build; one branch's alone, or a
// function of the macro's name elsewhere, is no call.
TEST(CallEvidence, CallsOfCapitalsAndOfMacrosEveryBranchDefines) {
  const File bug{"./include/asm-generic/bug.h",
                 "#ifndef _BUG_H\n#define _BUG_H\n#ifdef CONFIG_BUG\n#ifndef WARN\n"
                 "#define WARN(c, f) ({ int __ret = !!(c); if (unlikely(__ret)) __WARN_printf(f); unlikely(__ret); })\n"
                 "#endif\n#else\n#ifndef WARN\n#define WARN(c, f) ({ int __ret = !!(c); no_printk(f); __ret; })\n#endif\n#endif\n"
                 "#define __WARN_printf(arg) do { __warn_printk(arg); } while (0)\n"
                 "#define no_printk(f) ({ if (0) _printk(f); 0; })\n"
                 "#ifndef WARN_TAINT\n#define WARN_TAINT(c, f) ({ if (c) __WARN_printf(f); })\n#endif\n"
                 "#define WARN_ON(c) ({ if (c) asm volatile(\"ud2\"); })\n#endif\n"};
  const File irqflags{"./include/linux/irqflags.h",
                      "#ifndef _IRQ_H\n#define _IRQ_H\n#ifdef CONFIG_TRACE_IRQFLAGS\n"
                      "#define local_irq_save(f) do { raw_local_irq_save(f); trace_hardirqs_off(); } while (0)\n"
                      "#define INIT_WORK(w) do { lockdep_init_map(w); INIT_LIST_HEAD(w); } while (0)\n#else\n"
                      "#define local_irq_save(f) do { raw_local_irq_save(f); } while (0)\n"
                      "#define INIT_WORK(w) do { INIT_LIST_HEAD(w); } while (0)\n#endif\n"
                      "#ifdef CONFIG_DEBUG\n#define CHECK(x) debug_check(x)\n#endif\n"
                      "#define SPIN(l) spin_it(l)\n#endif\n"};
  const File support{"./kernel/support.c",
                     "void __warn_printk(const char *f) {}\nvoid _printk(const char *f) {}\n"
                     "void raw_local_irq_save(long f) {}\nvoid trace_hardirqs_off(void) {}\n"
                     "void INIT_LIST_HEAD(int *w) {}\nvoid lockdep_init_map(int *w) {}\nvoid debug_check(int x) {}\n"
                     "void WARN_ON(int c) {}\nvoid SPIN(int *l) {}\nvoid spin_it(int *l) {}\n"};
  run_cases({
      {"a caller that sees the macros",
       {bug, irqflags, support,
        {"./kernel/user.c",
         "#include <asm-generic/bug.h>\n#include <linux/irqflags.h>\n"
         "void user(int *w, long f) {\n  WARN(w == 0, \"none\");\n  WARN_TAINT(w == 0, \"none\");\n  local_irq_save(f);\n  INIT_WORK(w);\n"
         "  CHECK(1);\n  WARN_ON(1);\n  SPIN(w);\n}\n"}},
       {"user -> __warn_printk@./kernel/support.c:1", "user -> raw_local_irq_save@./kernel/support.c:3",
        "user -> INIT_LIST_HEAD@./kernel/support.c:5", "user -> spin_it@./kernel/support.c:10"},
       // What one configuration's body alone calls (WARN's own calls
       // differ: __WARN_printf or no_printk, which reaches _printk), a
       // macro one branch alone defines, and a function of a name the
       // caller sees as a macro, whether it calls something or not.
       {"user -> _printk@./kernel/support.c:2", "user -> trace_hardirqs_off@./kernel/support.c:4",
        "user -> lockdep_init_map@./kernel/support.c:6", "user -> debug_check@./kernel/support.c:7",
        "user -> SPIN@./kernel/support.c:9"}},
      {"a function two headers the caller sees define, one instead of the other in some configuration",
       {{"./arch/x86/include/asm/paravirt.h", "static inline void arch_irq_off(void) { pv_irq_off(); }\n"},
        {"./arch/x86/include/asm/irqflags.h",
         "#ifdef CONFIG_PARAVIRT\n#include <asm/paravirt.h>\n#else\nstatic inline void arch_irq_off(void) {}\n#endif\n"
         "#define local_irq_off() do { arch_irq_off(); } while (0)\n"},
        {"./kernel/off.c", "#include <asm/irqflags.h>\nvoid off(void) {\n  local_irq_off();\n}\n"}},
       {},
       {"off -> arch_irq_off@./arch/x86/include/asm/paravirt.h:1", "off -> arch_irq_off@./arch/x86/include/asm/irqflags.h:4"}},
      {"a caller that does not see them calls the functions of those names",
       {bug, irqflags, support, {"./drivers/other.c", "void other(int *w) {\n  SPIN(w);\n  WARN_ON(1);\n}\n"}},
       {"other -> SPIN@./kernel/support.c:9", "other -> WARN_ON@./kernel/support.c:8"},
       {"other -> spin_it@./kernel/support.c:10"}},
  });
}

// The links a header's macro makes follow edits as a clean index would:
// of the header's macro, and of the file that defines the function its
// body calls (the function taken away, and back again: its callers wrote
// only the macro's name, directly or through another macro of it).
TEST(CallEvidence, EditsRelinkTheCallsAHeadersMacroMakes) {
  auto put = [](DatalogStore& store, const std::string& path, const std::string& source) {
    auto parsed = parser::parse_source_file(path, source);
    ASSERT_TRUE(parsed) << path;
    ASSERT_TRUE(store.replace_file_graph(graph::build_file_graph(*parsed)));
  };
  auto header = [](const std::string& callee) {
    return "#ifndef LOCK_H\n#define LOCK_H\n#define raw_spin_lock(lock) " + callee +
           "(lock)\n#define spin_lock(lock) raw_spin_lock(lock)\n"
           "#ifdef CONFIG_DEBUG\n#define SPIN_LOCK(lock) spin_lock(lock)\n#else\n#define SPIN_LOCK(lock) spin_lock(lock)\n#endif\n"
           "#endif\n";
  };
  const std::string both = "void _raw_spin_lock(int *l) {}\nvoid _raw_spin_trylock(int *l) {}\n";
  const std::string lock_alone = "void _raw_spin_lock(int *l) {}\n";
  std::map<std::string, std::string> files = {
      {"./include/lock.h", header("_raw_spin_lock")},
      {"./kernel/spinlock.c", both},
      {"./kernel/user.c", "#include \"../include/lock.h\"\nvoid user(int *l) {\n  raw_spin_lock(l);\n}\n"},
      {"./kernel/deep.c", "#include \"../include/lock.h\"\nvoid deep(int *l) {\n  spin_lock(l);\n}\n"},
      {"./kernel/caps.c", "#include \"../include/lock.h\"\nvoid caps(int *l) {\n  SPIN_LOCK(l);\n}\n"}};
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  for (const auto& [path, source] : files) put(*store, path, source);
  ASSERT_TRUE(store->resolve_calls());
  // Each edit, then the store compared with a clean index of the same files.
  auto edit = [&](const std::string& path, const std::string& source) {
    files[path] = source;
    put(*store, path, source);
    ASSERT_TRUE(store->resolve_calls());
    auto clean = DatalogStore::open_in_memory();
    ASSERT_TRUE(clean);
    for (const auto& [clean_path, clean_source] : files) put(*clean, clean_path, clean_source);
    ASSERT_TRUE(clean->resolve_calls());
    EXPECT_EQ(call_rows(*store), call_rows(*clean));
  };
  const std::string lock = "user -> _raw_spin_lock@./kernel/spinlock.c:1";
  const std::string trylock = "user -> _raw_spin_trylock@./kernel/spinlock.c:2";
  const std::string deep_trylock = "deep -> _raw_spin_trylock@./kernel/spinlock.c:2";
  EXPECT_TRUE(call_rows(*store).contains(lock));
  EXPECT_TRUE(call_rows(*store).contains("deep -> _raw_spin_lock@./kernel/spinlock.c:1"));
  {
    SCOPED_TRACE("the header's macro calls another function");
    edit("./include/lock.h", header("_raw_spin_trylock"));
    EXPECT_FALSE(call_rows(*store).contains(lock));
    EXPECT_TRUE(call_rows(*store).contains(trylock));
    EXPECT_TRUE(call_rows(*store).contains(deep_trylock));
  }
  {
    SCOPED_TRACE("the function the macro calls goes");
    edit("./kernel/spinlock.c", lock_alone);
    EXPECT_FALSE(call_rows(*store).contains(trylock));
    EXPECT_FALSE(call_rows(*store).contains(deep_trylock));
  }
  {
    SCOPED_TRACE("the function the macro calls comes back");
    edit("./kernel/spinlock.c", both);
    EXPECT_TRUE(call_rows(*store).contains(trylock));
    EXPECT_TRUE(call_rows(*store).contains(deep_trylock));
  }
  {
    SCOPED_TRACE("the function comes in a file of its own");
    edit("./kernel/spinlock.c", lock_alone);
    edit("./kernel/trylock.c", "void _raw_spin_trylock(int *l) {}\n");
    EXPECT_TRUE(call_rows(*store).contains("deep -> _raw_spin_trylock@./kernel/trylock.c:1"));
    EXPECT_TRUE(call_rows(*store).contains("caps -> _raw_spin_trylock@./kernel/trylock.c:1"));
  }
}

// A store opened again knows nothing of the macros the last process
// wrote: it reads them from the store at the first edit that needs them.
TEST(CallEvidence, AStoreOpenedAgainRelinksTheCallsAHeadersMacroMakes) {
  auto put = [](DatalogStore& store, const std::string& path, const std::string& source) {
    auto parsed = parser::parse_source_file(path, source);
    ASSERT_TRUE(parsed) << path;
    ASSERT_TRUE(store.replace_file_graph(graph::build_file_graph(*parsed)));
  };
  testing_support::TempDir dir;
  const auto path = dir.path() / "graph.datalog";
  {
    auto store = DatalogStore::open(path);
    ASSERT_TRUE(store) << store.error().message();
    put(*store, "./include/lock.h",
        "#ifndef LOCK_H\n#define LOCK_H\n#define raw_spin_lock(lock) _raw_spin_trylock(lock)\n"
        "#define spin_lock(lock) raw_spin_lock(lock)\n#endif\n");
    put(*store, "./kernel/spinlock.c", "void _raw_spin_lock(int *l) {}\n");
    put(*store, "./kernel/deep.c", "#include \"../include/lock.h\"\nvoid deep(int *l) {\n  spin_lock(l);\n}\n");
    ASSERT_TRUE(store->resolve_calls());
    EXPECT_EQ(call_rows(*store), std::set<std::string>{});
  }
  auto store = DatalogStore::open(path);
  ASSERT_TRUE(store) << store.error().message();
  put(*store, "./kernel/spinlock.c", "void _raw_spin_lock(int *l) {}\nvoid _raw_spin_trylock(int *l) {}\n");
  ASSERT_TRUE(store->resolve_calls());
  EXPECT_EQ(call_rows(*store), std::set<std::string>{"deep -> _raw_spin_trylock@./kernel/spinlock.c:2"});
}

// An edit of the header alone relinks the calls that go through its
// macro: once the macro stops calling its argument, the names handed to it
// call nothing, and once it calls it again, they do, as a clean index says.
TEST(CallEvidence, AHeaderEditRelinksTheNamesHandedToItsMacro) {
  const std::string calling = "#define TEST_CASE( NAME )  do { if (prepareTest(#NAME)) { NAME(); } } while (false)\n";
  const std::string naming = "#define TEST_CASE( NAME )  do { if (prepareTest(#NAME)) { (void)0; } } while (false)\n";
  auto header = [](const std::string& macro) {
    return "#ifndef fixtureH\n#define fixtureH\nclass TestFixture {\npublic:\n  bool prepareTest(const char* name);\n};\n" +
           macro + "#endif\n";
  };
  auto put = [](DatalogStore& store, const char* path, const std::string& source) {
    auto parsed = parser::parse_source_file(path, source);
    ASSERT_TRUE(parsed) << path;
    ASSERT_TRUE(store.replace_file_graph(graph::build_file_graph(*parsed)));
  };
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  put(*store, "./test/fixture.h", header(calling));
  put(*store, "./test/testbool.cpp",
      "#include \"fixture.h\"\nclass TestBool : public TestFixture {\n  void run() {\n    TEST_CASE(bitwise);\n  }\n"
      "  void bitwise() {}\n};\n");
  const std::string edge = "run -> bitwise@./test/testbool.cpp:6";
  ASSERT_TRUE(store->resolve_calls());
  EXPECT_TRUE(call_rows(*store).contains(edge));
  for (const auto& [macro, linked] : {std::pair{naming, false}, std::pair{calling, true}}) {
    SCOPED_TRACE(macro);
    put(*store, "./test/fixture.h", header(macro));
    ASSERT_TRUE(store->resolve_calls());
    EXPECT_EQ(call_rows(*store).contains(edge), linked);
  }
}

// An exception POCO declares through its own header's macro is a class
// at the invocation: `throw Poco::InvalidArgumentException(..)` of another
// file constructs it, and a method of its base answers a call on it.
TEST(CallEvidence, ClassesAHeadersMacrosDeclareAreConstructedElsewhere) {
  run_cases({{"exceptions declared by a macro of their header",
              {{"./Foundation/include/Poco/Exception.h",
                "#pragma once\n#include <string>\nnamespace Poco {\nclass Exception {\npublic:\n"
                "  Exception(const std::string& msg);\n  const std::string& message() const { return _msg; }\n"
                "  std::string _msg;\n};\n"
                "#define POCO_DECLARE_EXCEPTION(API, CLS, BASE) \\\n  class API CLS: public BASE \\\n  { \\\n  public: \\\n"
                "    CLS(const std::string& msg); \\\n  };\n"
                "POCO_DECLARE_EXCEPTION(Foundation_API, LogicException, Exception)\n"
                "POCO_DECLARE_EXCEPTION(Foundation_API, InvalidArgumentException, LogicException)\n}\n"},
               {"./Foundation/include/Poco/Array.h",
                "#pragma once\n#include \"Poco/Exception.h\"\nnamespace Poco {\nclass Array {\npublic:\n"
                "  void at(int n) {\n    if (n < 0) throw Poco::InvalidArgumentException(\"index\");\n  }\n"
                "  std::string why(const InvalidArgumentException& e) { return e.message(); }\n};\n}\n"}},
              {"at -> InvalidArgumentException@./Foundation/include/Poco/Exception.h:17",
               "why -> message@./Foundation/include/Poco/Exception.h:7"},
              {}}});
}

// A call on an element of a field, local or parameter (`m_links[i].f()`,
// `m_el[0].dot(v)`, `vertices[i].dot(v)`): the element's class runs it, as
// a plain array, a pointer or a container template's `operator[]` gives
// it; by the name alone it went to another class's method of the name, or
// nowhere.
TEST(CallEvidence, CppCallsOnAnElementRunTheElementsClass) {
  const File vector{"./src/btVector3.h",
                    "#pragma once\nclass btVector3\n{\npublic:\n\tfloat dot(const btVector3& v) const { return 0; }\n"
                    "\tvoid setZero() {}\n};\n"};
  const File quaternion{"./src/btQuaternion.h",
                        "#pragma once\nclass btQuaternion\n{\npublic:\n\tfloat dot(const btQuaternion& q) const { return 0; }\n"
                        "\tvoid setZero() {}\n};\n"};
  const File array{"./src/btAlignedObjectArray.h",
                   "#pragma once\ntemplate <typename T>\nclass btAlignedObjectArray\n{\n\tT* m_data;\npublic:\n"
                   "\tT& operator[](int n) { return m_data[n]; }\n\tint size() const { return 0; }\n};\n"};
  const File link_h{"./src/Link.h",
                    "#pragma once\nstruct Link\n{\n\tvoid updateCache();\n};\nstruct Joint\n{\n\tvoid updateCache();\n};\n"};
  const File link_cpp{"./src/Link.cpp",
                      "#include \"Link.h\"\nvoid Link::updateCache() {}\nvoid Joint::updateCache() {}\n"};
  const File body_h{"./src/Body.h",
                    "#pragma once\n#include \"btVector3.h\"\n#include \"btQuaternion.h\"\n"
                    "#include \"btAlignedObjectArray.h\"\n#include \"Link.h\"\n"
                    "class Body\n{\npublic:\n\tvoid step();\n\tbtAlignedObjectArray<Link> m_links;\n"
                    "\tbtVector3 m_el[3];\n\tLink* m_raw;\n\tbtAlignedObjectArray<Link*> m_held;\n"
                    "\tvoid reset() { m_el[0].setZero(); }\n};\n"};
  const File body_cpp{"./src/Body.cpp",
                      "#include \"Body.h\"\nvoid Body::step()\n{\n\tm_links[0].updateCache();\n"
                      "\tm_el[1].setZero();\n\tthis->m_links[2].updateCache();\n\tm_raw[1].updateCache();\n"
                      "\tm_held[0]->updateCache();\n}\n"
                      "void locals(Body* b, const btVector3* vertices)\n{\n\tbtVector3 basis[3];\n"
                      "\tbasis[0].dot(basis[1]);\n\tbtAlignedObjectArray<Link> links;\n\tlinks[0].updateCache();\n"
                      "\tb->m_links[1].updateCache();\n\tvertices[2].dot(basis[0]);\n\tb->m_el[0].setZero();\n}\n"};
  run_cases({{"elements of arrays, pointers and a container template",
              {vector, quaternion, array, link_h, link_cpp, body_h, body_cpp},
              {"Body::step -> Link::updateCache@./src/Link.cpp:2", "Body::step -> setZero@./src/btVector3.h:6",
               "reset -> setZero@./src/btVector3.h:6", "locals -> dot@./src/btVector3.h:5",
               "locals -> Link::updateCache@./src/Link.cpp:2", "locals -> setZero@./src/btVector3.h:6"},
              {"Body::step -> setZero@./src/btQuaternion.h:6", "reset -> setZero@./src/btQuaternion.h:6",
               "Body::step -> Joint::updateCache@./src/Link.cpp:3", "locals -> Joint::updateCache@./src/Link.cpp:3",
               "locals -> dot@./src/btQuaternion.h:5", "locals -> setZero@./src/btQuaternion.h:6"}}});
}

// A free function a C++ header writes once per branch of a build switch
// (Bullet's `btSqrt` of double and of single precision): the branch the
// switch's default compiles, as a build passing no `-D` of it does, for
// calls of the header itself and of other files; where the tree defines
// the switch itself the first stays, as before.
TEST(CallEvidence, CppTwinsOfABuildSwitchRunTheDefaultBuildsOne) {
  const std::string scalar = "#pragma once\n#include <math.h>\n"
                             "#if defined(BT_USE_DOUBLE_PRECISION) || defined(BT_FORCE_DOUBLE_FUNCTIONS)\n"
                             "inline double btSqrt(double x) { return sqrt(x); }\n"
                             "#else\ninline float btSqrt(float y) { return sqrtf(y); }\n#endif\n"
                             "#ifdef _WIN32\ninline int btPid() { return 1; }\n#else\ninline int btPid() { return 2; }\n"
                             "#endif\ninline float btNorm(float v) { return btSqrt(v * v); }\n"
                             "template <class T>\ninline const T& btMax(const T& a, const T& b) { return a > b ? a : b; }\n";
  const File caller{"./src/btVector3.h",
                    "#pragma once\n#include \"btScalar.h\"\nclass btVector3\n{\npublic:\n"
                    "\tfloat length() const { return btSqrt(m_x * m_x) + btPid(); }\n\tfloat m_x;\n};\n"};
  run_cases({{"the switch's default",
              {{"./src/btScalar.h", scalar}, caller},
              {"length -> btSqrt@./src/btScalar.h:6", "length -> btPid@./src/btScalar.h:11",
               "btNorm -> btSqrt@./src/btScalar.h:6"},
              {"length -> btSqrt@./src/btScalar.h:4", "length -> btPid@./src/btScalar.h:9",
               "btNorm -> btSqrt@./src/btScalar.h:4"}},
             {"a switch the header defines",
              {{"./src/btScalar.h", "#define BT_USE_DOUBLE_PRECISION\n" + scalar}, caller},
              {"length -> btSqrt@./src/btScalar.h:5", "btNorm -> btSqrt@./src/btScalar.h:5"},
              {"length -> btSqrt@./src/btScalar.h:7", "btNorm -> btSqrt@./src/btScalar.h:7"}}});
}

// XOM's `ParentNode.appendChild(Node)` beside `Element.appendChild(String)`,
// and its test base's `assertEquals(Node, Node)` over JUnit's `TestCase`:
// an object of a class is never a text or a number, and a number is never
// an object of a project class, so the overload the compiler takes is the
// base's, or the library's.
TEST(CallEvidence, JavaObjectsAndNumbersKeepToTheirOwnOverloads) {
  const std::vector<File> nodes = {
      {"./src/x/Node.java", "package x;\npublic abstract class Node {\n  public Node copy() { return null; }\n}\n"},
      {"./src/x/ParentNode.java",
       "package x;\npublic abstract class ParentNode extends Node {\n  public void appendChild(Node child) {}\n"
       "  public void insertChild(Node child, int at) {}\n}\n"},
      {"./src/x/Element.java",
       "package x;\npublic class Element extends ParentNode {\n  public Element(String name) {}\n"
       "  public void appendChild(String text) {}\n  public void insertChild(String text, int at) {}\n"
       "  public Element copy() { return this; }\n}\n"},
  };
  std::vector<File> append = nodes;
  append.push_back({"./src/y/Use.java",
                    "package y;\nimport x.Element;\nimport x.Node;\npublic class Use {\n"
                    "  void param(Element dummy, Node node) {\n    dummy.appendChild(node);\n  }\n"
                    "  void made(Element root) {\n    root.appendChild(new Element(\"c\"));\n  }\n"
                    "  void copied(Element root, Element data) {\n    root.appendChild(data.copy());\n  }\n"
                    "  void local(Element root) {\n    Element child = new Element(\"c\");\n"
                    "    root.insertChild(child, 0);\n  }\n"
                    "  void text(Element root) {\n    root.appendChild(\"t\");\n  }\n}\n"});
  std::vector<File> asserts = nodes;
  asserts.push_back({"./src/t/NodeTestCase.java",
                     "package t;\nimport junit.framework.TestCase;\nimport x.Node;\n"
                     "public class NodeTestCase extends TestCase {\n"
                     "  public static void assertEquals(Node expected, Node actual) {}\n"
                     "  public static void assertEquals(String message, Node expected, Node actual) {}\n}\n"});
  asserts.push_back({"./src/t/ElementTest.java",
                     "package t;\nimport java.util.List;\nimport x.Element;\npublic class ElementTest extends NodeTestCase {\n"
                     "  void counts(List<String> list) {\n    assertEquals(0, list.size());\n  }\n"
                     "  void flags(boolean b) {\n    assertEquals(\"m\", true, b);\n  }\n"
                     "  void declared(int n, int m) {\n    assertEquals(n, m);\n  }\n"
                     "  void nodes(Element a, Element b) {\n    assertEquals(a, b);\n  }\n}\n"});
  const std::vector<File> capitals = {
      {"./src/j/Content.java", "package j;\npublic abstract class Content implements java.io.Serializable {\n}\n"},
      {"./src/j/Text.java", "package j;\npublic class Text extends Content {\n  public Text(String s) {}\n}\n"},
      {"./src/j/CDATA.java", "package j;\npublic class CDATA extends Text {\n  public CDATA(String s) { super(s); }\n}\n"},
      {"./src/j/Element.java",
       "package j;\nimport java.util.Collection;\npublic class Element extends Content {\n"
       "  public Element addContent(String str) { return this; }\n"
       "  public Element addContent(Content child) { return this; }\n"
       "  public Element addContent(Collection<? extends Content> all) { return this; }\n}\n"},
      {"./src/k/Use.java", "package k;\nimport j.CDATA;\nimport j.Element;\npublic class Use {\n"
                           "  void held(Element root) {\n    CDATA cdata = new CDATA(\"x\");\n    root.addContent(cdata);\n  }\n"
                           "  void made(Element root) {\n    root.addContent(new CDATA(\"y\"));\n  }\n}\n"},
  };
  run_cases({
      {"Java: an object of a class named in capitals (`CDATA`) is of its bases too: `addContent(cdata)` is "
       "`addContent(Content)`, not the `Collection` overload after it",
       capitals,
       {"held -> addContent@./src/j/Element.java:5", "made -> addContent@./src/j/Element.java:5"},
       {"held -> addContent@./src/j/Element.java:6", "made -> addContent@./src/j/Element.java:6"}},
      {"Java: an object of a class passed where a subclass's own overload takes a String runs the base's "
       "overload taking the class; a text literal still runs the String one",
       append,
       {"param -> appendChild@./src/x/ParentNode.java:3", "made -> appendChild@./src/x/ParentNode.java:3",
        "copied -> appendChild@./src/x/ParentNode.java:3", "local -> insertChild@./src/x/ParentNode.java:4",
        "text -> appendChild@./src/x/Element.java:4"},
       {"param -> appendChild@./src/x/Element.java:4", "made -> appendChild@./src/x/Element.java:4",
        "copied -> appendChild@./src/x/Element.java:4", "local -> insertChild@./src/x/Element.java:5",
        "text -> appendChild@./src/x/ParentNode.java:3"}},
      {"Java: a static `Equivalence.equals()` of no argument is its class's factory, no boolean of "
       "`Object.equals`: the overload taking an `Equivalence` runs",
       {{"./src/e/Equivalence.java", "package e;\npublic abstract class Equivalence {\n"
                                     "  public static Equivalence equals() { return null; }\n}\n"},
        {"./src/e/Maps.java", "package e;\nimport java.util.Map;\npublic final class Maps {\n"
                              "  public static void difference(Map<?, ?> l, Map<?, ?> r, Equivalence e) {}\n"
                              "  public static void difference(Map<?, ?> l, Map<?, ?> r) {}\n}\n"},
        {"./src/f/Use.java", "package f;\nimport e.Equivalence;\nimport e.Maps;\nimport java.util.Map;\npublic class Use {\n"
                             "  void diff(Map<?, ?> l, Map<?, ?> r) {\n    Maps.difference(l, r, Equivalence.equals());\n  }\n}\n"}},
       {"diff -> difference@./src/e/Maps.java:4"},
       {"diff -> difference@./src/e/Maps.java:5"}},
      {"Java: `verify(await(e, n, u))` inside `void await(e)` passes the boolean overload's result, not the "
       "caller's own `void`: `verify(boolean)` runs",
       {{"./src/b/Verify.java", "package b;\npublic final class Verify {\n  public static void verify(boolean e) {}\n"
                                "  public static void verify(boolean e, String t, Object p1, Object p2) {}\n}\n"},
        {"./src/c/Await.java", "package c;\nimport static b.Verify.verify;\npublic final class Await {\n"
                               "  public static void await(Object e) {\n    verify(await(e, 1L, null));\n  }\n"
                               "  public static boolean await(Object e, long t, Object u) { return true; }\n}\n"}},
       {"await -> verify@./src/b/Verify.java:3"},
       {"await -> verify@./src/b/Verify.java:4"}},
      {"Java: a bare `startsWith(..)` is a matcher a test imports, no boolean: `expectMessage(startsWith(m))` "
       "is the overload taking a `Matcher`",
       {{"./src/r/Matcher.java", "package r;\npublic interface Matcher<T> {\n}\n"},
        {"./src/r/Matchers.java", "package r;\npublic final class Matchers {\n"
                                  "  public static Matcher<String> startsWith(String p) { return null; }\n}\n"},
        {"./src/r/Expected.java", "package r;\npublic class Expected {\n  public void expectMessage(Matcher<String> m) {}\n"
                                  "  public void expectMessage(String s) {}\n}\n"},
        {"./src/s/UseTest.java", "package s;\nimport static r.Matchers.startsWith;\nimport r.Expected;\npublic class UseTest {\n"
                                 "  void message(Expected thrown) {\n    thrown.expectMessage(startsWith(\"m\"));\n  }\n}\n"}},
       {"message -> expectMessage@./src/r/Expected.java:3"},
       {"message -> expectMessage@./src/r/Expected.java:4"}},
      {"Java: an argument that is a chain of calls (`Fetch.get().url(..)`, `h.fetch().url(..)`) is of what "
       "its last method returns, each found on the class the one before returns",
       {{"./src/d/Fetch.java", "package d;\nimport java.net.URL;\npublic class Fetch {\n"
                               "  public static Fetch get() { return null; }\n  public URL url(String s) { return null; }\n}\n"},
        {"./src/d/Holder.java", "package d;\npublic class Holder {\n  public Fetch fetch() { return null; }\n}\n"},
        {"./src/d/Builder.java", "package d;\nimport java.io.Reader;\nimport java.net.URL;\npublic class Builder {\n"
                                 "  public Object build(URL u) { return null; }\n"
                                 "  public Object build(Reader r) { return null; }\n}\n"},
        {"./src/g/Use.java", "package g;\nimport d.Builder;\nimport d.Fetch;\nimport d.Holder;\npublic class Use {\n"
                             "  void statics(Builder b) {\n    b.build(Fetch.get().url(\"x\"));\n  }\n"
                             "  void held(Builder b, Holder h) {\n    b.build(h.fetch().url(\"y\"));\n  }\n}\n"}},
       {"statics -> build@./src/d/Builder.java:5", "held -> build@./src/d/Builder.java:5"},
       {"statics -> build@./src/d/Builder.java:6", "held -> build@./src/d/Builder.java:6"}},
      {"Java: a link of such a chain is the overload taking its count of arguments: `settings(s)` returns the "
       "parser, its getter `settings()` the settings",
       {{"./src/p/Settings.java", "package p;\npublic class Settings {\n}\n"},
        {"./src/p/Parser.java", "package p;\npublic class Parser {\n  public static Parser html() { return null; }\n"
                                "  public Parser settings(Settings s) { return this; }\n"
                                "  public Settings settings() { return null; }\n}\n"},
        {"./src/p/Soup.java", "package p;\nimport java.net.URL;\npublic class Soup {\n"
                              "  public static Object parse(String html, Parser parser) { return null; }\n"
                              "  public static Object parse(URL url, int timeout) { return null; }\n}\n"},
        {"./src/q/Use.java", "package q;\nimport p.Parser;\nimport p.Settings;\nimport p.Soup;\npublic class Use {\n"
                             "  void chained(String html, Settings s) {\n    Soup.parse(html, Parser.html().settings(s));\n  }\n}\n"}},
       {"chained -> parse@./src/p/Soup.java:4"},
       {"chained -> parse@./src/p/Soup.java:5"}},
      {"Java: `super.attribute(n, v, ns)` is the base's overload its arguments take, not the last of that count",
       {{"./src/h/Namespace.java", "package h;\npublic final class Namespace {\n}\n"},
        {"./src/h/Kind.java", "package h;\npublic enum Kind {\n  A\n}\n"},
        {"./src/h/Factory.java", "package h;\npublic class Factory {\n"
                                 "  public Object attribute(String n, String v, Namespace ns) { return null; }\n"
                                 "  public Object attribute(String n, String v, int type) { return null; }\n"
                                 "  public Object attribute(String n, String v, Kind type) { return null; }\n}\n"},
        {"./src/h/Slim.java", "package h;\npublic class Slim extends Factory {\n"
                              "  @Override\n  public Object attribute(String n, String v, Namespace ns) {\n"
                              "    return super.attribute(n, v, ns);\n  }\n}\n"}},
       {"attribute -> attribute@./src/h/Factory.java:3"},
       {"attribute -> attribute@./src/h/Factory.java:5"}},
      {"Java: two catch clauses naming their exceptions alike hold two classes: `ex.getLineNumber()` in the "
       "first is its class's",
       {{"./src/v/ParsingException.java", "package v;\npublic class ParsingException extends Exception {\n"
                                          "  public int getLineNumber() { return 0; }\n}\n"},
        {"./src/v/Other.java", "package v;\npublic class Other {\n  public int getLineNumber() { return 1; }\n}\n"},
        {"./src/w/Main.java", "package w;\nimport java.io.IOException;\nimport v.ParsingException;\npublic class Main {\n"
                              "  void run() {\n    try {\n      load();\n    }\n    catch (ParsingException ex) {\n"
                              "      System.out.println(\" in line \" + ex.getLineNumber());\n    }\n"
                              "    catch (IOException ex) {\n      System.out.println(ex.getMessage());\n    }\n  }\n"
                              "  void load() throws ParsingException, IOException {}\n}\n"}},
       {"run -> getLineNumber@./src/v/ParsingException.java:3"},
       {"run -> getLineNumber@./src/v/Other.java:3"}},
      {"Java: `super.putAll(m)` in a nested `Builder` over another class's `Outer.Builder` is never a twin "
       "of the caller's own class (nor, by the simple name alone, a sibling builder's)",
       {{"./src/c/Map.java", "package c;\npublic class Map {\n  public static class Builder<K, V> {\n"
                             "    public Builder<K, V> putAll(Object m) { return this; }\n"
                             "    public Builder<K, V> putAll(Iterable<?> m) { return this; }\n  }\n}\n"},
        {"./src/c/BiMap.java", "package c;\npublic class BiMap extends Map {\n"
                               "  public static final class Builder<K, V> extends Map.Builder<K, V> {\n"
                               "    public Builder<K, V> putAll(Iterable<?> m) {\n      super.putAll(m);\n      return this;\n    }\n"
                               "    public Builder<K, V> putAll(Object m) {\n      super.putAll(m);\n      return this;\n    }\n"
                               "  }\n}\n"}},
       {},
       {"putAll -> putAll@./src/c/BiMap.java:4", "putAll -> putAll@./src/c/BiMap.java:8"}},
      {"Java: a number or boolean, literal or declared, is no project class: `assertEquals(0, n)` in a test "
       "over a base whose own `assertEquals` take nodes is JUnit's",
       asserts,
       {"nodes -> assertEquals@./src/t/NodeTestCase.java:5"},
       {"counts -> assertEquals@./src/t/NodeTestCase.java:5", "flags -> assertEquals@./src/t/NodeTestCase.java:6",
        "declared -> assertEquals@./src/t/NodeTestCase.java:5"}},
  });
}

// An element a class's own `operator[]` gives (`m[0]` of a matrix whose
// rows are vectors, `(*this)[0]` in its own methods): the operator's
// declared result runs the call, whether the class is the caller's file's
// or another's; before, such calls went to any class's method of the name,
// or nowhere.
TEST(CallEvidence, CppCallsOnWhatAClassesOwnIndexGivesRunItsResultsClass) {
  const File vector{"./src/btVector3.h",
                    "#pragma once\nclass btVector3\n{\npublic:\n\tfloat dot(const btVector3& v) const { return 0; }\n"
                    "\tfloat getX() const { return 0; }\n};\n"};
  const File quaternion{"./src/btQuaternion.h",
                        "#pragma once\nclass btQuaternion\n{\npublic:\n\tfloat dot(const btQuaternion& q) const { return 0; }\n"
                        "\tfloat getX() const { return 0; }\n};\n"};
  const File matrix{"./src/btMatrix3x3.h",
                    "#pragma once\n#include \"btVector3.h\"\n#include \"btQuaternion.h\"\n"
                    "class btMatrix3x3\n{\n\tbtVector3 m_el[3];\npublic:\n"
                    "\tbtVector3& operator[](int i) { return m_el[i]; }\n"
                    "\tconst btVector3& operator[](int i) const { return m_el[i]; }\n"
                    "\tfloat determinant() const { return (*this)[0].dot((*this)[1]); }\n};\n"
                    "inline float firstX(const btMatrix3x3& m) { return m[0].getX(); }\n"};
  const File user{"./src/user.cpp",
                  "#include <map>\n#include <string>\n#include \"btMatrix3x3.h\"\n"
                  "typedef std::map<std::string, btVector3*> Named;\n"
                  "float named(Named& all) { return all[\"x\"]->getX(); }\n"
                  "float trace(const btMatrix3x3& m, btMatrix3x3* p)\n{\n"
                  "\treturn m[0].getX();\n}\nfloat second(btMatrix3x3* p) { return p[0][1].getX(); }\n"};
  run_cases({{"a matrix's rows, in its own file and in another; a map a typedef names",
              {vector, quaternion, matrix, user},
              {"determinant -> dot@./src/btVector3.h:5", "firstX -> getX@./src/btVector3.h:6",
               "trace -> getX@./src/btVector3.h:6", "second -> getX@./src/btVector3.h:6",
               "named -> getX@./src/btVector3.h:6"},
              {"determinant -> dot@./src/btQuaternion.h:5", "firstX -> getX@./src/btQuaternion.h:6",
               "trace -> getX@./src/btQuaternion.h:6", "second -> getX@./src/btQuaternion.h:6",
               "named -> getX@./src/btQuaternion.h:6"}}});
}

// A call on a named cast (`const_cast<Token *>(tok)->type(t)`,
// `(dynamic_cast<Element*>(node))->find()`): the class cast to runs it, of
// the caller's file or another's; before, such calls went to any class's
// method of the name.
TEST(CallEvidence, CppCallsOnANamedCastRunTheClassCastTo) {
  const File token{"./lib/token.h",
                   "#pragma once\nclass Token\n{\npublic:\n\tvoid type(int t) {}\n\tint find() const { return 0; }\n"
                   "\tconst Token* tokAt(int i) const;\n"
                   "\tToken* tokAt(int i) { return const_cast<Token*>(const_cast<const Token*>(this)->tokAt(i)); }\n};\n"};
  const File token_cpp{"./lib/token.cpp",
                       "#include \"token.h\"\nconst Token* Token::tokAt(int i) const\n{\n\treturn this;\n}\n"};
  const File variable{"./lib/variable.h",
                      "#pragma once\nclass Variable\n{\npublic:\n\tvoid type(int t) {}\n\tint find() const { return 0; }\n};\n"};
  const File user{"./lib/user.cpp",
                  "#include \"token.h\"\n#include \"variable.h\"\nclass Element\n{\npublic:\n"
                  "\tint find() const { return 1; }\n};\n"
                  "void fix(const Token* tok, void* node)\n{\n\tconst_cast<Token *>(tok)->type(1);\n"
                  "\t(dynamic_cast<Element*>(static_cast<Token*>(node)))->find();\n"
                  "\treinterpret_cast<Token*>(node)->find();\n}\n"};
  run_cases({{"casts to a class of another file and of the caller's; the const overload of the caller's own method",
              {token, token_cpp, variable, user},
              {"fix -> type@./lib/token.h:5", "fix -> find@./lib/user.cpp:6", "fix -> find@./lib/token.h:6",
               "tokAt -> Token::tokAt@./lib/token.cpp:2"},
              {"fix -> type@./lib/variable.h:5", "fix -> find@./lib/variable.h:6"}}});
}

// A call on what a standard container's iterator stands on (`(*it)->f()`
// of a `std::vector<T*>::const_iterator it`, `(*i).f()` of a list's): the
// element's class runs it; before, any class's method of the name did.
TEST(CallEvidence, CppCallsOnWhatAnIteratorStandsOnRunTheElementsClass) {
  const File translator{"./src/translator.h",
                        "#pragma once\nclass Translator\n{\npublic:\n\tint translate() const { return 0; }\n};\n"};
  const File other{"./src/other.h",
                   "#pragma once\nclass Other\n{\npublic:\n\tint translate() const { return 1; }\n};\n"};
  const File user{"./src/user.cpp",
                  "#include <list>\n#include <vector>\n#include \"translator.h\"\n#include \"other.h\"\n"
                  "int first(std::vector<const Translator*>::const_iterator it)\n{\n\treturn (*it)->translate();\n}\n"
                  "int all(std::list<Translator>& items)\n{\n\tint n = 0;\n"
                  "\tfor (std::list<Translator>::iterator i = items.begin(); i != items.end(); ++i)\n"
                  "\t\tn += (*i).translate();\n\treturn n;\n}\n"};
  run_cases({{"a vector's and a list's iterators",
              {translator, other, user},
              {"first -> translate@./src/translator.h:5", "all -> translate@./src/translator.h:5"},
              {"first -> translate@./src/other.h:5", "all -> translate@./src/other.h:5"}}});
}

// Methods a class's body defines through a macro of its file (Graphite2's
// `SLOTCOLSETUINTPROP(flags, setFlags)`): calls of them through the class's
// objects run them; before, the class had no such methods and the calls
// went to another class's of the name, or nowhere.
TEST(CallEvidence, CppCallsOfMethodsAMacroDefinesInAClassRunThem) {
  const File collider{"./src/inc/Collider.h",
                      "#pragma once\n"
                      "#define SLOTCOLSETUINTPROP(x, y) unsigned x() const { return _ ##x; } void y (unsigned v) { _ ##x = v; }\n"
                      "class SlotCollision\n{\npublic:\n\tSLOTCOLSETUINTPROP(margin, setMargin)\n"
                      "\tSLOTCOLSETUINTPROP(flags, setFlags)\n"
                      "\tunsigned both() const { unsigned m = margin(); SLOTCOLSETUINTPROP(a, b); return m; }\n"
                      "private:\n\tunsigned _margin;\n\tunsigned _flags;\n};\n"};
  const File other{"./src/inc/Other.h",
                   "#pragma once\nclass Other\n{\npublic:\n\tunsigned flags() const { return 0; }\n"
                   "\tvoid setFlags(unsigned v) {}\n};\n"};
  const File pass{"./src/Pass.cpp",
                  "#include \"inc/Collider.h\"\n#include \"inc/Other.h\"\n"
                  "unsigned run(SlotCollision* c)\n{\n\tc->setFlags(1);\n\treturn c->flags();\n}\n"};
  run_cases({{"accessors a macro defines, called from another file and from the class",
              {collider, other, pass},
              {"run -> setFlags@./src/inc/Collider.h:7", "run -> flags@./src/inc/Collider.h:7",
               "both -> margin@./src/inc/Collider.h:6"},
              {"run -> setFlags@./src/inc/Other.h:6", "run -> flags@./src/inc/Other.h:5",
               "both -> a@./src/inc/Collider.h:8", "both -> b@./src/inc/Collider.h:8"}}});
}

}  // namespace
}  // namespace datalog_store
