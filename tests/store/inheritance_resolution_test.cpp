// Inheritance resolution over small real graphs, each case a table of the
// edges written to real type nodes; then the pending list when a run fails;
// then small parsed projects whose bases come through imports, resolved
// once and again after an imported file changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "failing_engine.h"
#include "graph_fixture.h"
#include "parse/file_graph.h"
#include "parse/parse_source_file.h"
#include "parse/written_base.h"
#include "store/datalog_store.h"

namespace datalog_store {
namespace {

using parser::EdgeRelation;
using store_testing::edge;
using store_testing::node;

// One hand-made graph: the nodes are stored first, then the links, whose targets are placeholder
// ids, and the resolved edges are compared with the expected ones.
struct Case {
  const char* what;
  std::vector<parser::CodeNode> nodes;
  std::vector<parser::CodeEdge> links;
  // The order must be that of resolved_edges, by source, target and relation, since the two
  // vectors are compared element by element. The length also serves as the expected return value
  // of the resolution.
  std::vector<EdgeEntry> expected;  // resolved edges only, sorted
};

// Reads back all edges and drops those whose target still has a placeholder prefix. Edges of other
// relations, such as calls, pass through, so a caller that wants base links alone must filter by
// relation. Node ids in these tests must not begin with one of the three prefixes, or their edges
// would vanish from the result.
std::vector<EdgeEntry> resolved_edges(DatalogStore& store) {
  std::vector<EdgeEntry> out;
  auto edges = store.all_edges();
  EXPECT_TRUE(edges);
  // EXPECT_TRUE records a failure but does not stop, so this guard keeps the failed result from
  // being dereferenced.
  if (!edges) return out;
  for (const EdgeEntry& e : *edges)
    if (!e.target.starts_with("class_") && !e.target.starts_with("interface_") && !e.target.starts_with("trait_"))
      out.push_back(e);
  // Sorting makes the comparison independent of the order in which the store returns edges. The
  // fourth field takes no part, so edges that differ in it alone would have no fixed order.
  std::sort(out.begin(), out.end(), [](const EdgeEntry& a, const EdgeEntry& b) {
    return std::tie(a.source, a.target, a.relation) < std::tie(b.source, b.target, b.relation);
  });
  return out;
}

// These nodes come without source text or imports, so the name carried by the link is all there is
// to match on.
TEST(InheritanceResolution, TiesLinksToTypeNodesByName) {
  // In the first case the link says Base, and both b1 (base, a struct) and b2 (Base, a class)
  // qualify when case is ignored. The edge goes to b1, so an exact spelling does not win here. In
  // the second case n1 bears the name it extends and would come first, but it is the heir, so n2
  // is taken.
  const Case cases[] = {
      {"the first type node of the name is taken, whatever its case",
       {node("k", "Kid", "CLASS", "./a.py"), node("b1", "base", "STRUCT", "./b.rs"), node("b2", "Base", "CLASS", "./c.py")},
       {edge("k", "class_base", EdgeRelation::Extends, 0, "Base")},
       {{"k", "b1", "EXTENDS", 0}}},
      {"a type never resolves to itself",
       {node("n1", "Node", "CLASS", "./a.py"), node("n2", "Node", "CLASS", "./b.py")},
       {edge("n1", "class_node", EdgeRelation::Extends, 0, "Node")},
       {{"n1", "n2", "EXTENDS", 0}}},
      {"an IMPLEMENTS link may name a class",
       {node("k", "Kid", "CLASS", "./a.ts"), node("c", "Shape", "CLASS", "./b.ts")},
       {edge("k", "interface_shape", EdgeRelation::Implements, 0, "Shape")},
       {{"k", "c", "IMPLEMENTS", 0}}},
      {"the same link recorded twice gives one edge",
       {node("k", "Kid", "CLASS", "./a.ts"), node("t", "Show", "TRAIT", "./b.rs")},
       {edge("k", "trait_show", EdgeRelation::Implements, 0, "Show"),
        edge("k", "trait_show", EdgeRelation::Implements, 0, "Show")},
       {{"k", "t", "IMPLEMENTS", 0}}},
      {"a base no type node bears gives nothing; functions are not types",
       {node("k", "Kid", "CLASS", "./a.py"), node("f", "Missing", "FUNCTION", "./b.py")},
       {edge("k", "class_missing", EdgeRelation::Extends, 0, "Missing")},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own store, because ids such as k recur from case to case with different
    // meanings.
    auto store = DatalogStore::open_in_memory();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->put_nodes(c.nodes));
    ASSERT_TRUE(store->put_edges(c.links));
    // Stored links stay pending until this call, which ties them to nodes and returns how many
    // edges it gave.
    auto resolved = store->resolve_inheritance();
    ASSERT_TRUE(resolved) << resolved.error().message();
    // The count is of edges and not of links read: the case with the same link twice expects 1,
    // and the case with no matching type expects 0.
    EXPECT_EQ(*resolved, c.expected.size());
    EXPECT_EQ(resolved_edges(*store), c.expected);
    // The list is emptied even when a base was not found, as in the last case, so an unmatched
    // link does not stay pending after a successful run.
    EXPECT_TRUE(store->pending_inheritance().empty());
  }
}

// Resolution must not forget its work when it fails halfway. The test breaks it once at the read
// of the types and once at the write of the edges, then lets the same store try again.
TEST(InheritanceResolution, AFailedReadOrWriteKeepsThePendingLinks) {
  for (bool fail_the_write : {false, true}) {
    SCOPED_TRACE(fail_the_write ? "write fails" : "type read fails");
    // The engine is shared with the store, so the test can switch failures on and off after the
    // store has been built over it.
    auto engine = std::make_shared<store_testing::FailingEngine>();
    auto store = store_testing::store_over(engine);
    ASSERT_TRUE(store.put_nodes({node("k", "Kid", "CLASS", "./a.py"), node("b", "Base", "CLASS", "./b.py")}));
    ASSERT_TRUE(store.put_edges({edge("k", "class_base", EdgeRelation::Extends, 0, "Base")}));
    // Taken before the failure is switched on, as the state that the failed run has to leave
    // behind.
    std::vector<PendingInheritance> recorded = store.pending_inheritance();
    // Without this check, two empty lists would compare equal below and the test would prove
    // nothing.
    ASSERT_EQ(recorded.size(), 1u);

    // The failures are set only now, after the nodes and edges are in, so that they strike the
    // resolution and not the set-up. Each predicate picks out one relation by name and lets the
    // others through.
    if (fail_the_write) engine->fail_import = [](std::string_view relation) { return relation == "code_edge"; };
    else engine->fail_scan = [](std::string_view relation) { return relation == "code_node"; };
    ASSERT_FALSE(store.resolve_inheritance());
    // The comparison covers content and order, so a link that was lost, doubled or altered by the
    // failed run would show.
    EXPECT_EQ(store.pending_inheritance(), recorded);

    // Both hooks are cleared, though each round sets only one of them, so the retry runs on a
    // working engine either way.
    engine->fail_import = nullptr;
    engine->fail_scan = nullptr;
    // Nothing is stored again before the retry, so the one resolved edge can only come from the
    // link that was kept pending.
    EXPECT_EQ(*store.resolve_inheritance(), 1u);
    EXPECT_EQ(resolved_edges(store), (std::vector<EdgeEntry>{{"k", "b", "EXTENDS", 0}}));
  }
}

// A file of a small project, given as text. Paths start with ./ and are written the same way in
// the expected rows, and relative imports are followed from them.
struct SourceFile {
  std::string path, source;
};

// Parses one file and builds the graph that the store takes in. A parse failure is recorded under
// the file's path, and an empty graph is returned so that the calling test can go on to its own
// comparison.
graph::FileGraph file_graph(const SourceFile& file) {
  auto parsed = parser::parse_source_file(file.path, file.source);
  EXPECT_TRUE(parsed) << file.path;
  return parsed ? graph::build_file_graph(*parsed) : graph::FileGraph{};
}

// Every resolved base link as "heir -> base@file:line", the base's
// one-based line; a library's class as "heir -> library enum.Enum".
std::set<std::string> base_rows(DatalogStore& store) {
  // A set gives the rows a fixed order and folds equal ones together. A row names the heir without
  // its file, so in the C# case where Lib.Aac.File and Lib.Ogg.File both extend Lib.File, two
  // edges become the single row for File.
  std::set<std::string> rows;
  auto nodes = store.all_nodes();
  EXPECT_TRUE(nodes);
  if (!nodes) return rows;
  // The map holds pointers into the node list, so that list has to stay alive and unchanged until
  // the loop below is done.
  std::map<std::string, const NodeEntry*> by_id;
  for (const NodeEntry& node : *nodes) by_id[node.id] = &node;
  for (const EdgeEntry& e : resolved_edges(store)) {
    // resolved_edges also returns calls and other relations, since it filters by target only. Both
    // kinds of base link are kept, and the row does not tell them apart.
    if (e.relation != "EXTENDS" && e.relation != "IMPLEMENTS") continue;
    auto source = by_id.find(e.source);
    auto target = by_id.find(e.target);
    // An edge whose source is not a stored node has no heir to name, so it gives no row.
    if (source == by_id.end()) continue;
    // This test has to come before the one that skips unknown targets, because a library's class
    // has no node in the project. If the target does have a node, it is shown as a project class
    // with its file and line.
    if (auto library = parser::library_base_name(e.target); library && target == by_id.end()) {
      rows.insert(source->second->name + " -> library " + std::string(*library));
      continue;
    }
    // The target is neither a library's class nor a stored node, so there is no file or line to
    // print.
    if (target == by_id.end()) continue;
    // Stored lines count from zero, so a class on the first line of ./pkg/cmd.py has start_line 0
    // and is printed as Command@./pkg/cmd.py:1.
    rows.insert(source->second->name + " -> " + target->second->name + "@" + target->second->file_path + ":" +
                std::to_string(target->second->start_line + 1));
  }
  return rows;
}

// Builds a whole project from nothing and returns its base rows. The table test compares these
// with literal rows, and the tests of changing projects use them as the clean result that a
// step-by-step update has to match.
std::set<std::string> resolved_bases(const std::vector<SourceFile>& files, bool indexes_dropped) {
  auto store = DatalogStore::open_in_memory();
  EXPECT_TRUE(store);
  if (!store) return {};
  // The indexes go before the first file is written, so the whole run, writing and resolving,
  // works without them.
  if (indexes_dropped) {
    EXPECT_TRUE(store_testing::drop_graph_indexes(*store));
  }
  // Files are stored in list order, so a case can put a misleading file such as kDecoy ahead of
  // the right one.
  for (const SourceFile& file : files) EXPECT_TRUE(store->put_graph(file_graph(file)));
  // Calls are resolved before inheritance, in the same order as in the tests that update a store,
  // so that the results can be compared.
  EXPECT_TRUE(store->resolve_calls());
  auto resolved = store->resolve_inheritance();
  EXPECT_TRUE(resolved) << resolved.error().message();
  return base_rows(*store);
}

// A module named like the heir's base but not the one it imports, so that
// a match by name alone goes wrong.
const SourceFile kDecoy = {"./pkg/__init__.py", "class Command:\n    pass\nclass List:\n    pass\n"};

TEST(InheritanceResolution, BasesAreTheClassesTheFileImports) {
  // One project and the base links it must yield. Unlike Case, it holds source text, so parsing
  // and import handling are tested along with the resolution.
  struct ImportCase {
    const char* what;
    // The files are parsed by path and text alone, and the set includes project files such as
    // ./App/App.csproj, because what they open counts for the C# files of their folder.
    std::vector<SourceFile> files;
    // The complete set of rows, so an heir that is missing here is expected to have no row. The
    // Python cases show an outside base as a library row, while in the Java, C#, C++, Ruby and PHP
    // cases such an heir is left out altogether. An empty set, as in the C# case with a project
    // file of another folder, means that no class of the project gets a base.
    std::set<std::string> expected;
  };
  const ImportCase cases[] = {
      {"an imported base is followed through the module that re-exports it",
       {kDecoy,
        {"./pkg/cmd.py", "class Command:\n    pass\n"},
        {"./pkg/core.py", "from .cmd import Command\n"},
        {"./pkg/command/bdist.py", "from ..core import Command\n\nclass bdist(Command):\n    pass\n"}},
       {"bdist -> Command@./pkg/cmd.py:1"}},
      {"a base named through an imported module is that module's class",
       {kDecoy,
        {"./pkg/core.py", "class Command:\n    pass\n"},
        {"./pkg/b.py", "from . import core\n\nclass B(core.Command):\n    pass\n"}},
       {"B -> Command@./pkg/core.py:1"}},
      {"a base from outside the project is the library's, neither a same-named class nor the heir itself; "
       "a built-in gets no edge",
       {kDecoy,
        {"./pkg/spec.py", "class ParamSpec:\n    pass\n"},
        {"./pkg/a.py", "import typing\nfrom collections import OrderedDict\n\n"
                       "class ParamSpec(typing.ParamSpec):\n    pass\n"
                       "class C(list):\n    pass\n"
                       "class Command(OrderedDict):\n    pass\n"}},
       {"ParamSpec -> library typing.ParamSpec", "Command -> library collections.OrderedDict"}},
      // pyparsing's `from .core import *` over core's `from enum import
      // Enum`, beside cryptography's own `class Enum(enum.Enum)`.
      {"a base an import or a chain of star imports takes from outside the project is the library's, never "
       "another package's class of its name; one the chain takes from the project is that module's",
       {{"./crypt/__init__.py", ""},
        {"./crypt/utils.py", "import enum\n\nclass Enum(enum.Enum):\n    pass\n"},
        {"./pp/__init__.py", ""},
        {"./pp/results.py", "class Results:\n    pass\n"},
        {"./pp/core.py", "from enum import Enum as Enumeration, Enum\nfrom .results import Results\n\n"
                         "class Diagnostics(Enum):\n    pass\n"},
        {"./pp/helpers.py", "from .core import *\n\nclass OpAssoc(Enum):\n    pass\n"},
        {"./pp/more.py", "from .helpers import *\nfrom .core import Enumeration\n\n"
                         "class Flags(Enum):\n    pass\nclass Tail(Results):\n    pass\n"
                         "class Named(Enumeration):\n    pass\n"},
        {"./pp/via.py", "from . import core\n\nclass Via(core.Enum):\n    pass\n"}},
       {"Enum -> library enum.Enum", "Diagnostics -> library enum.Enum", "OpAssoc -> library enum.Enum",
        "Flags -> library enum.Enum", "Named -> library enum.Enum", "Via -> library enum.Enum",
        "Tail -> Results@./pp/results.py:1"}},
      {"a base the heir's file defines is that one",
       {kDecoy, {"./pkg/a.py", "class Command:\n    pass\n\nclass Run(Command):\n    pass\n"}},
       {"Run -> Command@./pkg/a.py:1"}},
      {"of two definitions in the heir's file, the one above the heir",
       {kDecoy, {"./pkg/a.py", "import sys\nif sys.version_info < (3, 8):\n    class Command:\n        pass\n"
                               "else:\n    class Command:\n        pass\n\nclass Run(Command):\n    pass\n"
                               "class Command:\n    pass\n"}},
       {"Run -> Command@./pkg/a.py:6"}},
      {"a generic base is the class it subscripts",
       {kDecoy, {"./pkg/core.py", "class Command:\n    pass\n"},
        {"./pkg/a.py", "from typing import Generic, TypeVar\nfrom .core import Command\nT = TypeVar('T')\n\n"
                       "class Run(Command[T], Generic[T]):\n    pass\n"}},
       {"Run -> Command@./pkg/core.py:1", "Run -> library typing.Generic"}},
      {"a base a star import brings is that module's",
       {kDecoy, {"./pkg/base.py", "class Command:\n    pass\n"},
        {"./pkg/a.py", "from .base import *\n\nclass Run(Command):\n    pass\n"}},
       {"Run -> Command@./pkg/base.py:1"}},
      {"a base the file neither defines nor imports keeps the match by exact name",
       {kDecoy, {"./pkg/lower.py", "class command:\n    pass\n"},
        {"./pkg/a.py", "class Run(Command):\n    pass\n"}},
       {"Run -> Command@./pkg/__init__.py:1"}},
      {"a base a module imports from either of two modules under a platform test (Twisted's serialport) is the "
       "one its first import as stored names, though the run read the other module's imports first",
       {{"./tw/__init__.py", ""},
        {"./tw/internet/__init__.py", ""},
        {"./tw/internet/serialport.py", "from tw.runtime import platform\n\nclass BaseSerialPort:\n    pass\n\n"
                                        "if platform.isWindows():\n"
                                        "    from tw.internet._win32serialport import SerialPort\nelse:\n"
                                        "    from tw.internet._posixserialport import SerialPort\n"},
        {"./tw/internet/_posixserialport.py", "class SerialPort:\n    pass\n"},
        {"./tw/internet/_win32serialport.py", "from tw.internet import abstract\n\n"
                                              "class SerialPort(abstract.FileDescriptor):\n    pass\n"},
        {"./tw/internet/abstract.py", "class FileDescriptor:\n    pass\n"},
        {"./tw/runtime.py", "platform = None\n"},
        {"./tw/test/test_serial.py", "from tw.internet import serialport\n\n"
                                     "class RegularFileSerialPort(serialport.SerialPort):\n    pass\n"}},
       {"RegularFileSerialPort -> SerialPort@./tw/internet/_posixserialport.py:1",
        "SerialPort -> FileDescriptor@./tw/internet/abstract.py:1"}},
      {"Ruby: a superclass declared by its path and an included module",
       {{"./lib/gem/command.rb", "module Gem\nend\nclass Gem::Command\nend\n"},
        {"./lib/text.rb", "module Text\nend\n"},
        {"./lib/run.rb", "module Gem\n  class Run < Command\n    include Text\n  end\nend\n"}},
       {"Run -> Gem::Command@./lib/gem/command.rb:3", "Run -> Text@./lib/text.rb:1"}},
      {"Ruby: an heir of a class reopened in another file is tied to each declaration of it in the same "
       "module, never to a namesake of another module",
       {{"./lib/a.rb", "module Gem\n  class Feed\n    def query; end\n  end\nend\n"},
        {"./lib/b.rb", "module Gem\n  class Feed < Handler\n  end\n  class Handler\n  end\nend\n"},
        {"./lib/c.rb", "module Other\n  class Feed\n  end\nend\n"},
        {"./lib/media.rb", "module Gem\n  class MediaFeed < Feed\n  end\nend\n"}},
       {"Feed -> Handler@./lib/b.rb:4", "MediaFeed -> Feed@./lib/a.rb:2", "MediaFeed -> Feed@./lib/b.rb:2"}},
      {"Rust: a generic type's impl of a trait named by its path is the struct's link to the trait",
       {{"./src/shape.rs", "pub trait Shape {\n    fn area(&self);\n}\n"},
        {"./src/sq.rs", "pub struct Sq<T>(T);\nimpl<T> crate::shape::Shape for Sq<T> {\n    fn area(&self) {}\n}\n"}},
       {"Sq -> Shape@./src/shape.rs:1"}},
      {"TypeScript: the imported class, not a same-named one",
       {{"./src/base.ts", "export class Base {}\n"},
        {"./src/other/base.ts", "export class Base {}\n"},
        {"./src/kid.ts", "import { Base } from './base';\n\nexport class Kid extends Base {}\n"}},
       {"Kid -> Base@./src/base.ts:1"}},
      {"TypeScript: a class implements the interfaces it names, its file's and imported ones, generic ones too; "
       "an interface extends interfaces",
       {{"./src/policy.ts", "export interface IRetryPolicy {\n  next(): number\n}\n"},
        {"./src/node.ts", "export interface INode {\n  id: string\n}\nexport interface IDep<T> extends INode {\n  deps: T[]\n}\n"},
        {"./src/kid.ts", "import { IRetryPolicy } from './policy';\nimport { INode, IDep } from './node';\n"
                         "interface IShape {}\ninterface IRound extends IShape, INode {}\n"
                         "export class Kid implements IRetryPolicy, IShape, IDep<number> {\n  next() { return 1 }\n}\n"}},
       {"IDep -> INode@./src/node.ts:1", "IRound -> IShape@./src/kid.ts:3", "IRound -> INode@./src/node.ts:1",
        "Kid -> IRetryPolicy@./src/policy.ts:1", "Kid -> IShape@./src/kid.ts:3", "Kid -> IDep@./src/node.ts:4"}},
      {"TypeScript: a class implementing an interface its file declares twice is tied to both declarations, "
       "which merge into one",
       {{"./src/shapes.ts", "export interface Base {}\nexport interface Shape extends Base {}\n"
                            "export interface Shape {\n  a(): number\n}\nexport class Sq implements Shape {}\n"}},
       {"Shape -> Base@./src/shapes.ts:1", "Sq -> Shape@./src/shapes.ts:2", "Sq -> Shape@./src/shapes.ts:3"}},
      {"TypeScript: a base named through a type-only import or a namespace import",
       {{"./src/types.ts", "export interface NotifyEvent {\n  type: string\n}\nexport interface _ZodString<T> {}\nexport interface Plain {}\nexport class Base {}\n"},
        {"./src/cache.ts", "import type {\n  Other,\n  NotifyEvent,\n} from './types'\n"
                           "import * as schemas from './types';\n"
                           "interface Added extends NotifyEvent {\n  type: 'added'\n}\n"
                           "export interface Coerced<T = unknown> extends schemas._ZodString<T> {}\n"
                           "export interface P2 extends schemas.Plain {}\nexport class B2 extends schemas.Base {}\n"}},
       {"Added -> NotifyEvent@./src/types.ts:1", "Coerced -> _ZodString@./src/types.ts:4", "P2 -> Plain@./src/types.ts:5",
        "B2 -> Base@./src/types.ts:6"}},
      {"C#: a class named as its base extends the class of the name its namespace sees, never another "
       "namespace's that comes first by id; bases written with a namespace or type arguments are found",
       {{"./Lib/Aac/File.cs", "namespace Lib.Aac\n{\n    public class File : Lib.File { }\n}\n"},
        {"./Lib/File.cs", "namespace Lib\n{\n    public abstract class File { }\n    public class ListBase<T> { }\n}\n"},
        {"./Lib/Ogg/File.cs", "using System;\nnamespace Lib.Ogg\n{\n    public class File : Lib.File { }\n"
                              "    public class Names : global::Lib.ListBase<string> { }\n}\n"}},
       {"File -> File@./Lib/File.cs:3", "Names -> ListBase@./Lib/File.cs:4"}},
      {"C# and Java: classes named for a framework role (`MediaService : Service`) are heirs and bases as any "
       "class is",
       {{"./G/Service.cs", "namespace G\n{\n    public class Service { }\n}\n"},
        {"./G/MediaService.cs", "namespace G\n{\n    public class MediaService : Service { }\n}\n"},
        {"./src/app/BaseService.java", "package app;\npublic class BaseService {}\n"},
        {"./src/app/UserService.java", "package app;\npublic class UserService extends BaseService {}\n"}},
       {"MediaService -> Service@./G/Service.cs:3", "UserService -> BaseService@./src/app/BaseService.java:2"}},
      {"C#: an heir of a class declared in parts over several files is tied to every part, never to a class of "
       "the name in another namespace",
       {{"./G/a.cs", "namespace G\n{\n    public partial class Feed : Handler { }\n    public class Handler { }\n}\n"},
        {"./G/b.cs", "namespace G\n{\n    public partial class Feed { }\n}\n"},
        {"./H/Feed.cs", "namespace H\n{\n    public class Feed { }\n}\n"},
        {"./G/media.cs", "namespace G\n{\n    public class MediaFeed : Feed { }\n}\n"}},
       {"Feed -> Handler@./G/a.cs:4", "MediaFeed -> Feed@./G/a.cs:3", "MediaFeed -> Feed@./G/b.cs:3"}},
      // A project class extending a library's class that bears the name of
      // another project class: the library's keeps the link.
      {"Java: a base imported from another package is no project class of the name; one imported from the "
       "project's package, or named with no import, is",
       {{"./src/com/app/model/Subject.java", "package com.app.model;\npublic class Subject {\n  public class Inner {}\n}\n"},
        {"./src/com/app/ui/Progress.java",
         "package com.app.ui;\nimport org.lib.Subject;\npublic class Progress extends Subject {}\n"},
        {"./src/com/app/ui/Own.java",
         "package com.app.ui;\nimport com.app.model.Subject;\npublic class Own extends Subject {}\n"},
        {"./src/com/app/ui/Nested.java",
         "package com.app.ui;\nimport com.app.model.Subject.Inner;\npublic class Nested extends Inner {}\n"},
        {"./src/com/app/model/Near.java", "package com.app.model;\npublic class Near extends Subject {}\n"}},
       {"Near -> Subject@./src/com/app/model/Subject.java:2", "Nested -> Inner@./src/com/app/model/Subject.java:3",
        "Own -> Subject@./src/com/app/model/Subject.java:2"}},
      {"Java: a base written through its outer class (`Builder extends ImmutableMap.Builder`, `implements "
       "Outer.Inner`) is the class of the name nested so, whichever comes first by id, never the heir itself; "
       "one of a platform class (`Map.Entry`) is no project class of the simple name",
       {{"./src/p/AList.java", "package p;\npublic class AList {\n  public static class Builder {}\n}\n"},
        {"./src/p/ImmutableMap.java",
         "package p;\npublic class ImmutableMap {\n  public static class Builder {}\n  public interface Entry {}\n}\n"},
        {"./src/p/ImmutableBiMap.java",
         "package p;\nimport java.util.Map;\npublic class ImmutableBiMap extends ImmutableMap {\n"
         "  public static final class Builder<K, V> extends ImmutableMap.Builder<K, V> {}\n"
         "  static final class Pair implements Map.Entry<String, String> {}\n"
         "  static final class Own implements p.ImmutableMap.Entry {}\n}\n"}},
       {"Builder -> Builder@./src/p/ImmutableMap.java:3", "ImmutableBiMap -> ImmutableMap@./src/p/ImmutableMap.java:2",
        "Own -> Entry@./src/p/ImmutableMap.java:4"}},
      {"C#: a base of a namespace the file opens that declares no project class of the name is a library's; "
       "a file opening none keeps the match by name",
       {{"./App/Model/Subject.cs", "namespace App.Model\n{\n    public class Subject { }\n}\n"},
        {"./App/Ui/Progress.cs", "using Lib.Reactive;\nnamespace App.Ui\n{\n    public class Progress : Subject { }\n}\n"},
        {"./App/Ui/Own.cs", "using Lib.Reactive;\nusing App.Model;\nnamespace App.Ui\n{\n    public class Own : Subject { }\n}\n"},
        {"./App/Ui/Bare.cs", "namespace App.Ui\n{\n    public class Bare : Subject { }\n}\n"}},
       {"Bare -> Subject@./App/Model/Subject.cs:3", "Own -> Subject@./App/Model/Subject.cs:3"}},
      {"C#: a base named through what the whole project opens (a project file's `<Using>` item, the "
       "SDK's implicit usings, another file's `global using`, an alias of the project file) is the project's "
       "class, though the heir's file opens a library's namespace too",
       {{"./App/Model/Subject.cs", "namespace App.Model\n{\n    public class Subject { }\n}\n"},
        {"./App/Shared/Entity.cs", "namespace App.Shared\n{\n    public interface IEntity { }\n}\n"},
        {"./App/Polyfill/Ring.cs", "namespace System.Collections.Generic\n{\n    public class RingBase { }\n}\n"},
        {"./App/Tools/Item.cs", "namespace App.Tools.Deep\n{\n    public class Item { }\n}\n"},
        {"./App/Usings.cs", "global using App.Shared;\n"},
        {"./App/App.csproj",
         "<Project Sdk=\"Microsoft.NET.Sdk\">\n  <PropertyGroup><ImplicitUsings>enable</ImplicitUsings></PropertyGroup>\n"
         "  <ItemGroup>\n    <Using Include=\"App.Model\" />\n"
         "    <Using Include=\"App.Tools.Deep.Item\" Alias=\"Item\" />\n  </ItemGroup>\n</Project>\n"},
        {"./App/Ui/Progress.cs",
         "using System.Text;\nnamespace App.Ui\n{\n    public class Progress : Subject, IEntity { }\n"
         "    public class Ring : RingBase { }\n    public class Tool : Item { }\n}\n"}},
       {"Progress -> Subject@./App/Model/Subject.cs:3", "Progress -> IEntity@./App/Shared/Entity.cs:3",
        "Ring -> RingBase@./App/Polyfill/Ring.cs:3", "Tool -> Item@./App/Tools/Item.cs:3"}},
      {"C#: a project file of another folder, or one whose implicit usings its props file enabled and it turns "
       "off, opens nothing to the heir",
       {{"./App/Model/Subject.cs", "namespace App.Model\n{\n    public class Subject { }\n}\n"},
        {"./App/Polyfill/Ring.cs", "namespace System.Collections.Generic\n{\n    public class RingBase { }\n}\n"},
        {"./Other/Other.csproj",
         "<Project Sdk=\"Microsoft.NET.Sdk\">\n  <ItemGroup><Using Include=\"App.Model\" /></ItemGroup>\n</Project>\n"},
        {"./Directory.Build.props",
         "<Project>\n  <PropertyGroup><ImplicitUsings>enable</ImplicitUsings></PropertyGroup>\n</Project>\n"},
        {"./App/App.csproj",
         "<Project Sdk=\"Microsoft.NET.Sdk\">\n  <PropertyGroup><ImplicitUsings>disable</ImplicitUsings></PropertyGroup>\n"
         "</Project>\n"},
        {"./App/Ui/Progress.cs",
         "using System.Text;\nnamespace App.Ui\n{\n    public class Progress : Subject { }\n"
         "    public class Ring : RingBase { }\n}\n"}},
       {}},
      {"C++: a base written with a namespace no project class of the name lies in is a library's; one of "
       "no known namespace, or written bare, keeps the match by name",
       {{"./src/subject.h", "namespace app {\nclass Subject {};\n}  // namespace app\n"},
        {"./src/plain.h", "class Plain {};\n"},
        {"./src/progress.h",
         "#include <lib/subject.h>\n#include \"subject.h\"\nnamespace ui {\n"
         "class Progress : public lib::Subject {};\nclass Generic : public lib::Subject<int> {};\n"
         "class Own : public app::Subject {};\nclass Rooted : public ::app::Subject {};\n"
         "class Near : public Subject {};\nclass Loose : public lib::Plain {};\n}  // namespace ui\n"}},
       {"Own -> Subject@./src/subject.h:2", "Rooted -> Subject@./src/subject.h:2", "Near -> Subject@./src/subject.h:2",
        "Loose -> Plain@./src/plain.h:1"}},
      {"C++: a base written bare is the class of its name C++ finds from the heir, through an enclosing "
       "namespace or the file's using lines; where none is reached and the file opens another namespace, a "
       "library's; a class of no known namespace, or of an inline namespace inside the one opened, stays",
       {{"./src/subject.h", "namespace app {\nclass Subject {};\n}  // namespace app\n"},
        {"./src/other.h", "namespace other {\nclass Subject {};\n}  // namespace other\n"},
        {"./src/plain.h", "class Plain {};\n"},
        {"./src/uses_app.h", "#include \"other.h\"\n#include \"subject.h\"\nusing namespace app;\n"
                             "class UsesApp : public Subject {};\n"},
        {"./src/uses_other.h", "#include \"subject.h\"\n#include \"other.h\"\nusing namespace other;\n"
                               "class UsesOther : public Subject {};\n"},
        {"./src/named.h", "#include \"subject.h\"\n#include \"other.h\"\nusing other::Subject;\n"
                          "class Named : public Subject {};\n"},
        {"./src/inner.h", "namespace app {\nnamespace ui {\nclass Near : public Subject {};\n}  // namespace ui\n"
                          "}  // namespace app\n"},
        {"./src/progress.h", "#include <lib/subject.h>\n#include \"plain.h\"\nusing namespace lib;\n"
                             "class Progress : public Subject {};\nclass Kept : public Plain {};\n"},
        {"./src/format.h", "namespace fmt {\ninline namespace v9 {\nclass formatter {};\n}\n}\n"},
        {"./src/point.h", "#include \"format.h\"\nusing namespace fmt;\nclass Point : public formatter {};\n"}},
       {"UsesApp -> Subject@./src/subject.h:2", "UsesOther -> Subject@./src/other.h:2",
        "Named -> Subject@./src/other.h:2", "Near -> Subject@./src/subject.h:2", "Kept -> Plain@./src/plain.h:1",
        "Point -> formatter@./src/format.h:3"}},
      {"Ruby: a base written with a module that neither holds a project class of the name nor names its "
       "path is a library's",
       {{"./lib/subject.rb", "module App\n  class Subject\n  end\nend\n"},
        {"./lib/observer.rb", "class Rx::Observer\nend\n"},
        {"./lib/progress.rb",
         "module Ui\n  class Progress < Rx::Subject\n  end\n  class Own < App::Subject\n  end\n"
         "  class Near < Subject\n  end\n  class Watcher < Rx::Observer\n  end\n"
         "  class Stranger < Lib::Observer\n  end\nend\n"}},
       {"Own -> Subject@./lib/subject.rb:2", "Near -> Subject@./lib/subject.rb:2",
        "Watcher -> Rx::Observer@./lib/observer.rb:1"}},
      {"PHP: a class a `use` names, or a base written by its full name or relative to the file's `use` lines "
       "and namespace, in a namespace that declares no project class of the name is a library's; one the "
       "project declares there, or named with no `use`, is linked",
       {{"./src/Model/Subject.php", "<?php\nnamespace App\\Model;\nclass Subject {}\n"},
        {"./src/Ui/Progress.php", "<?php\nnamespace App\\Ui;\nuse Lib\\Rx\\Subject;\nclass Progress extends Subject {}\n"},
        {"./src/Ui/Own.php", "<?php\nnamespace App\\Ui;\nuse \\App\\Model\\Subject;\nclass Own extends Subject {}\n"},
        {"./src/Ui/Grouped.php",
         "<?php\nnamespace App\\Ui;\nuse function Lib\\Subject;\nuse App\\{Model\\Subject, Other};\n"
         "class Grouped extends Subject {}\n"},
        {"./src/Ui/Bare.php", "<?php\nnamespace App\\Ui;\nclass Bare extends Subject {}\n"},
        {"./src/Ui/Whole.php", "<?php\nnamespace App\\Ui;\nclass Whole extends \\Lib\\Rx\\Subject {}\n"},
        {"./src/Ui/Full.php", "<?php\nclass Full extends \\App\\Model\\Subject {}\n"},
        {"./src/Ui/Over.php",
         "<?php\nnamespace App\\Ui;\nuse Lib\\Rx\\Subject;\nclass Over extends \\App\\Model\\Subject {}\n"},
        {"./src/Ui/Relative.php", "<?php\nnamespace App\\Ui;\nuse Lib\\Rx;\nclass Relative extends Rx\\Subject {}\n"},
        {"./src/Near.php", "<?php\nnamespace App;\nclass Near extends Model\\Subject {}\n"}},
       {"Own -> Subject@./src/Model/Subject.php:3", "Grouped -> Subject@./src/Model/Subject.php:3",
        "Bare -> Subject@./src/Model/Subject.php:3", "Full -> Subject@./src/Model/Subject.php:3",
        "Over -> Subject@./src/Model/Subject.php:3", "Near -> Subject@./src/Model/Subject.php:3"}},
  };
  // The whole table runs twice, with and without the graph indexes. The expected rows are the same
  // for both, so the two ways of reading nodes have to agree on every case.
  for (bool indexes_dropped : {false, true})
    for (const ImportCase& c : cases) {
      // The trace names the case and the way of reading, since the same case can pass in one round
      // and fail in the other.
      SCOPED_TRACE(std::string(c.what) + (indexes_dropped ? " (one pass over the nodes)" : " (reads by name)"));
      // resolved_bases builds a new store on each call, so neither a case nor a round can affect
      // the next.
      EXPECT_EQ(resolved_bases(c.files, indexes_dropped), c.expected);
    }
}

// Only the module in the middle changes here. The heir in ./pkg/bdist.py is stored once and never
// again, yet its link has to move when ./pkg/core.py takes Command from another file.
TEST(InheritanceResolution, ABaseFollowsAReExportThatMoves) {
  const std::vector<SourceFile> before = {
      {"./pkg/cmd.py", "class Command:\n    pass\n"},
      {"./pkg/other.py", "class Command:\n    pass\n"},
      {"./pkg/core.py", "from .cmd import Command\n"},
      {"./pkg/bdist.py", "from .core import Command\n\nclass bdist(Command):\n    pass\n"}};
  // It has the path of the third file above, so storing it replaces that file's graph and adds no
  // new file.
  const SourceFile moved = {"./pkg/core.py", "from .other import Command\n"};
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  for (const SourceFile& file : before) ASSERT_TRUE(store->replace_file_graph(file_graph(file)));
  // Resolution runs once before the change, so that there is an existing link to move and not
  // merely one still to be made.
  ASSERT_TRUE(store->resolve_calls());
  ASSERT_TRUE(store->resolve_inheritance());
  EXPECT_EQ(base_rows(*store), (std::set<std::string>{"bdist -> Command@./pkg/cmd.py:1"}));

  // Only the changed file is written. The heir's own text is the same as before, so its link must
  // be worked out again because of a file that it imports from.
  ASSERT_TRUE(store->replace_file_graph(file_graph(moved)));
  ASSERT_TRUE(store->resolve_calls());
  ASSERT_TRUE(store->resolve_inheritance());
  std::vector<SourceFile> after = before;
  // Index 2 is the place of ./pkg/core.py in the list above, so the order of that list matters
  // here.
  after[2] = moved;
  // The updated store has to give the same rows as a store built from the final files in one go.
  EXPECT_EQ(base_rows(*store), resolved_bases(after, false));
  // The literal rows are checked as well, because the comparison above would also hold if both
  // ways gave the same wrong answer. Being the complete set, they also show that the old link to
  // cmd.py is gone.
  EXPECT_EQ(base_rows(*store), (std::set<std::string>{"bdist -> Command@./pkg/other.py:1"}));
}

// A library's class stands for a base only while the project holds no
// module of the import: one written later takes the link, which leaves
// the library's behind, as a clean run would.
TEST(InheritanceResolution, ALibrarysBaseGivesWayToAModuleTheProjectGains) {
  // Diagnostics names the imported Enum directly, while OpAssoc gets it through the star import of
  // core. The two heirs therefore test a direct import and a chain of imports in the same steps.
  // At this point the project has no enum module.
  const std::vector<SourceFile> before = {{"./pp/__init__.py", ""},
                                          {"./pp/core.py", "from enum import Enum\n\nclass Diagnostics(Enum):\n    pass\n"},
                                          {"./pp/helpers.py", "from .core import *\n\nclass OpAssoc(Enum):\n    pass\n"}};
  const SourceFile gained = {"./enum.py", "class Enum:\n    pass\n"};
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  // The same call serves for the first writing of a file and for a later change to it.
  for (const SourceFile& file : before) ASSERT_TRUE(store->replace_file_graph(file_graph(file)));
  ASSERT_TRUE(store->resolve_calls());
  ASSERT_TRUE(store->resolve_inheritance());
  // Both heirs must be tied to the library first, since the next step is about replacing such
  // links.
  EXPECT_EQ(base_rows(*store),
            (std::set<std::string>{"Diagnostics -> library enum.Enum", "OpAssoc -> library enum.Enum"}));

  // The file is new, and neither heir's file is written again, so both links have to change on
  // account of a module that did not exist when they were made.
  ASSERT_TRUE(store->replace_file_graph(file_graph(gained)));
  ASSERT_TRUE(store->resolve_calls());
  ASSERT_TRUE(store->resolve_inheritance());
  std::vector<SourceFile> after = before;
  // The new file goes at the end, which leaves ./pp/core.py at index 1 for the step further down.
  after.push_back(gained);
  // A clean run over the four files must agree with the store that gained the fourth one later.
  EXPECT_EQ(base_rows(*store), resolved_bases(after, false));
  // Each heir has one row, so the link to the library's class was replaced and not kept beside the
  // new one.
  EXPECT_EQ(base_rows(*store),
            (std::set<std::string>{"Diagnostics -> Enum@./enum.py:1", "OpAssoc -> Enum@./enum.py:1"}));

  // The star import's module takes the name from another library: the
  // heir beyond it follows.
  const SourceFile moved = {"./pp/core.py", "from aenum import Enum\n\nclass Diagnostics(Enum):\n    pass\n"};
  // The graph of ./pp/core.py is replaced, while ./pp/helpers.py stays as first stored. OpAssoc
  // can therefore change only by following the star import again.
  ASSERT_TRUE(store->replace_file_graph(file_graph(moved)));
  ASSERT_TRUE(store->resolve_calls());
  ASSERT_TRUE(store->resolve_inheritance());
  // Index 1 is ./pp/core.py, and ./enum.py stays in the list, so the clean run also has a project
  // class called Enum that must not be picked.
  after[1] = moved;
  EXPECT_EQ(base_rows(*store), resolved_bases(after, false));
  // The project holds no aenum module, so both links go back from a project class to a library's.
  // The class in ./enum.py still exists and bears the right name, but no import leads to it any
  // more.
  EXPECT_EQ(base_rows(*store),
            (std::set<std::string>{"Diagnostics -> library aenum.Enum", "OpAssoc -> library aenum.Enum"}));
}

}  // namespace
}  // namespace datalog_store
