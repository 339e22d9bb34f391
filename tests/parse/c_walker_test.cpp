// The C and C++ walker: a small C program, a C++ module with namespaces and
// classes, headers parsed as C, names the walker cannot read, and macro-heavy
// code whose ERROR nodes still give up the definitions and calls inside.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <fmt/format.h>

#include <map>

#include "parse/file_graph.h"
#include "parse_test_support.h"

namespace {

using namespace parse_testing;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// "KIND name first-last" (zero-based rows) of each entity but the file's.
std::vector<std::string> entity_spans(const parser::ParsedFile& file) {
  std::vector<std::string> spans;
  for (const auto& e : file.entities)
    if (e.kind != parser::NodeKind::File)
      spans.push_back(fmt::format("{} {} {}-{}", parser::node_kind_label(e.kind), e.name, e.start_line, e.end_line));
  return spans;
}

TEST(CWalker, ProgramEntitiesParametersAndCalls) {
  auto file = parse_ok("./src/main.c", R"(#include <stdio.h>
#include "util.h"

struct point { int x; };
enum color { RED, GREEN };
struct point;

char *dup(char *s);

char *dup(char *s) { return strdup(s); }

int area(struct point *p, void (*cb)(int), int) { return 0; }

int main(int argc, char **argv) {
  puts(msg);
  obj.run(1);
  p->run(argc);
  return 0;
}
)");
  EXPECT_EQ(file.language, parser::Language::C);
  // Forward declarations and parameters of type struct point name a type but
  // declare none.
  EXPECT_THAT(entity_rows(file), ElementsAre("FILE ./src/main.c - 0", "STRUCT point - 3", "ENUM color - 4",
                                             "FUNCTION dup - 9", "FUNCTION area - 11", "FUNCTION main - 13"));
  EXPECT_THAT(file.imports, ElementsAre("#include <stdio.h>", "#include \"util.h\""));
  EXPECT_THAT(call_rows(file), ElementsAre("dup -> strdup @10", "main -> puts @15", "main -> obj.run @16",
                                           "main -> p->run @17"));
  EXPECT_THAT(file.calls[1].arguments, ElementsAre("msg"));
  EXPECT_THAT(file.calls[3].arguments, ElementsAre("argc"));

  struct Expected {
    const char* function;
    std::vector<std::pair<std::string, std::string>> parameters;  // name, type
  };
  for (const Expected& want : {Expected{"main", {{"argc", "int"}, {"**argv", "char"}}},
                               Expected{"dup", {{"*s", "char"}}},
                               Expected{"area", {{"*p", "struct point"}, {"(*cb)(int)", "void"}, {"", "int"}}}}) {
    const auto* e = find_entity(file, want.function);
    ASSERT_NE(e, nullptr) << want.function;
    ASSERT_EQ(e->parameters.size(), want.parameters.size()) << want.function;
    for (std::size_t i = 0; i < want.parameters.size(); ++i) {
      EXPECT_EQ(e->parameters[i].name, want.parameters[i].first) << want.function;
      EXPECT_EQ(e->parameters[i].type_annotation, want.parameters[i].second) << want.function;
      EXPECT_FALSE(e->parameters[i].default_value);
    }
  }
  const auto* main = find_entity(file, "main");
  EXPECT_EQ(main->parameters[0].start_col, 9u);
  EXPECT_EQ(main->parameters[0].end_col, 17u);
  EXPECT_EQ(main->end_line, 18u);
}

TEST(CWalker, CppNamespacesClassesAndUnnamedFunctions) {
  auto file = parse_ok("./src/repo.cpp", R"(#include <vector>
namespace app {
class Repo {
  void save() { store.put(1); }
};
void helper() {}
namespace {
int hidden() { return 0; }
}
}
struct Point { int len() const { return 0; } };
bool operator==(const A& a, const A& b) { return cmp(a, b); }
class Foo { ~Foo() { release(); } };
void Foo::bar() { std::sort(v.begin(), v.end()); }
int g = init();
class Fwd;
)");
  EXPECT_EQ(file.language, parser::Language::Cpp);
  EXPECT_THAT(entity_rows(file),
              ElementsAre("FILE ./src/repo.cpp - 0", "CLASS Repo app 2", "METHOD save Repo 3",
                          "METHOD helper app 5", "METHOD hidden app 7", "STRUCT Point - 10", "METHOD len Point 10",
                          "CLASS Foo - 12", "FUNCTION Foo::bar - 13"));
  EXPECT_THAT(call_rows(file),
              ElementsAre("save -> store.put @4", "./src/repo.cpp -> cmp @12", "Foo -> release @13",
                          "Foo::bar -> std::sort @14", "Foo::bar -> v.begin @14", "Foo::bar -> v.end @14",
                          "./src/repo.cpp -> init @15"));
  EXPECT_THAT(file.imports, ElementsAre("#include <vector>"));
}

// Libraries mark their public classes with an export macro between
// `class` and the name; the class and its methods are read as without it,
// while a class named in capitals keeps its name.
TEST(CWalker, CppExportMacrosInClassHeadsAreNoNames) {
  auto file = parse_ok("./include/db/slice.h", R"(namespace db {
class DB_EXPORT Slice {
 public:
  size_t size() const { return size_; }
};
struct YAML_CPP_API Node : public Base {
  bool ok() const { return check(); }
};
class EXPORT_API Plain final {
  void run() {}
};
class FOO final {
  void go() {}
};
class Foundation_API Var
{
  void convert() {}
};
struct Point_XY origin{1, 2};
class XML_API NamePool
	/// A hashtable that stores XML names.
	/* Its items live in the source. */
{
public:
  void insert() {}
};
class tcp_connecter_t ZMQ_FINAL : public stream_connecter_base_t
{
  void out_event() { close(); }
};
}
)");
  EXPECT_THAT(entity_rows(file),
              ::testing::IsSupersetOf({"CLASS Slice db 1", "STRUCT Node db 5", "CLASS Plain db 8", "CLASS FOO db 11",
                                       "CLASS Var db 14", "CLASS NamePool db 19"}));
  EXPECT_EQ(find_entity(file, "convert")->parent, "Var");
  EXPECT_EQ(find_entity(file, "insert")->parent, "NamePool");
  EXPECT_EQ(find_entity(file, "origin"), nullptr);
  EXPECT_EQ(find_entity(file, "size")->parent, "Slice");
  EXPECT_EQ(find_entity(file, "run")->parent, "Plain");
  EXPECT_EQ(find_entity(file, "go")->parent, "FOO");
  EXPECT_EQ(find_entity(file, "out_event")->parent, "tcp_connecter_t");
  EXPECT_THAT(call_rows(file), ::testing::Contains("ok -> check @7"));

  // Annotation macros after a declarator (thread-safety ones) leave the
  // method, its calls and the field's type as without them; a condition's
  // statement and a function named in capitals stay.
  auto annotated = parse_ok("./port/mutex.h", R"(class Mutex {
 public:
  void Lock() EXCLUSIVE_LOCK_FUNCTION() { mu_.lock(); }
  int Count() const LOCKS_EXCLUDED(mu_) { return count(); }
  Version* current_ GUARDED_BY(mu_);
};
static int MAX(int a, int b) { return pick(a, b); }
void run(int x) {
  if (x) LOG(x);
}
)");
  EXPECT_THAT(entity_rows(annotated), ::testing::IsSupersetOf({"METHOD Lock Mutex 2", "METHOD Count Mutex 3",
                                                               "FUNCTION MAX - 6"}));
  EXPECT_THAT(call_rows(annotated), ::testing::IsSupersetOf({"Lock -> mu_.lock @3", "Count -> count @4",
                                                             "MAX -> pick @7", "run -> LOG @9"}));
  std::string mutex_fields;
  for (const parser::CodeNode& node : graph::build_file_graph(annotated).nodes)
    if (node.name == "Mutex" && node.return_type) mutex_fields = *node.return_type;
  EXPECT_EQ(mutex_fields, "current_ Version*");

  // A deleted function is no node: no call runs it.
  auto deleted = parse_ok("./db/memtable.h", R"(class MemTable {
 public:
  explicit MemTable(int comparator);
  MemTable(const MemTable&) = delete;
  MemTable& operator=(const MemTable&) = delete;
  ~MemTable() = default;
  int Size() const { return 0; }
};
)");
  EXPECT_THAT(entity_rows(deleted), ElementsAre("FILE ./db/memtable.h - 0", "CLASS MemTable - 0",
                                                "METHOD Size MemTable 6"));

  // A template's member defined out of its class is named by the class.
  auto templated = parse_ok("./db/skiplist.h", R"(template <typename Key, class Comparator>
class SkipList {
  int GetMaxHeight() const { return 1; }
  void Insert(const Key& key);
};
template <typename Key, class Comparator>
void SkipList<Key, Comparator>::Insert(const Key& key) {
  GetMaxHeight();
}
)");
  EXPECT_NE(find_entity(templated, "SkipList::Insert"), nullptr);
}

// The marker keeps a base as written with its namespace, template
// arguments left out; the link is made by the simple name.
TEST(CWalker, CppBasesAreLinkedByTheirSimpleNames) {
  auto file = parse_ok("./src/store.cpp", R"(class Store final : public backend::GraphStore, private Lock<int> {
};
class Rooted : public ::Top, public lib::Box<int> {};
struct Row : Base {};
class Plain {};
template <typename T> class Box : public T {};
)");
  EXPECT_THAT(entity_rows(file),
              ElementsAre("FILE ./src/store.cpp - 0", "CLASS Store - 0",
                          "TYPE Store::extends::backend::GraphStore Store 0", "TYPE Store::extends::Lock Store 0",
                          "CLASS Rooted - 2", "TYPE Rooted::extends::::Top Rooted 2",
                          "TYPE Rooted::extends::lib::Box Rooted 2", "STRUCT Row - 3", "TYPE Row::extends::Base Row 3",
                          "CLASS Plain - 4", "CLASS Box - 5", "TYPE Box::extends::T Box 5"));
  std::vector<std::string> targets;
  for (const auto& e : file.entities)
    if (e.kind == parser::NodeKind::Type) targets.push_back(e.targets.at(0));
  EXPECT_THAT(targets, ElementsAre("GraphStore", "Lock", "Top", "Box", "Base", "T"));
}

// A constructor's initializer list names its bases' constructors (and its
// members, which the resolver tells apart by the class's bases): each entry
// given arguments is a call of its name, a template's without its arguments,
// a qualified one's (`TagLib::File(style)`) of its last name; a braced
// member's (`v{}`) and a standard base's (`std::ostream(&buffer)`) are none.
TEST(CWalker, CppInitializerListEntriesAreCallsOfTheirNames) {
  auto file = parse_ok("./src/ape.cpp", R"(#include "ape.h"
Properties::Properties(int style) :
  AudioProperties(style),
  Base<int>(style, 2),
  TagLib::File(style),
  std::ostream(&buffer),
  d(new Private()),
  v{}
{
}
class Inline : public Base {
 public:
  Inline() : Base(1) {}
};
)");
  EXPECT_THAT(call_rows(file), ElementsAre("Properties::Properties -> AudioProperties @3",
                                           "Properties::Properties -> Base @4", "Properties::Properties -> File @5",
                                           "Properties::Properties -> d @7", "Properties::Properties -> Private @7",
                                           "Inline -> Base @13"));
  for (const parser::ParsedCall& call : file.calls)
    EXPECT_EQ(call.base_initializer, call.callee != "Private") << call.callee;
}

// A C++ class keeps the namespaces and classes it is written inside, as
// the file writes them: nested, `namespace a::b`, unnamed, a class nested
// in a template; one in no namespace keeps nothing.
TEST(CWalker, CppClassesKeepTheScopeTheyAreWrittenIn) {
  auto file = parse_ok("./src/scopes.h", R"(struct Free { int n; };
namespace a::b {
namespace {
class Hidden {};
}
namespace c {
template <typename T> struct Box { struct Inner {}; };
}
}
)");
  std::map<std::string, std::string> scopes;
  for (const parser::ParsedEntity& e : file.entities)
    if (e.kind == parser::NodeKind::Class || e.kind == parser::NodeKind::Struct) scopes[e.name] = e.cpp_scope;
  EXPECT_THAT(scopes, ElementsAre(std::pair<const std::string, std::string>("Box", "a::b::c"),
                                  std::pair<const std::string, std::string>("Free", ""),
                                  std::pair<const std::string, std::string>("Hidden", "a::b::(unnamed)"),
                                  std::pair<const std::string, std::string>("Inner", "a::b::c::Box")));
}

// A class's fields keep their declared types with the class's node, for
// calls through them from other files (a pointer's `*` with its type, an
// array's as the pointer it decays to); fields of numbers and methods'
// declarations are no objects a call goes through. A
// constructor written before a field shares the class's name.
TEST(CWalker, CppFieldsKeepTheirDeclaredTypesWithTheirClass) {
  auto file = parse_ok("./src/state.h", R"(namespace app {
struct State {
  StartupIndex startup;
  std::unique_ptr<Worktree> worktree;
  State() {}
  Options* opts, &ref;
  const std::string& path;
  int count = 0;
  unsigned long flags;
  void run();
  virtual base::Result<int> query(int q) = 0;
  Node* make() const;
  bool operator==(const State& other) const;
  Store stores[4];
  Foo other{1};
};
class Box { Inner inner; };
union U { Part part; };
struct { Part part; } unnamed;
struct Outer { struct { Part part; } inner; };
}
)");
  // (A method declared in the class without its body keeps what it
  // returns as "name()", and, where it takes parameters, how many of
  // them a call must pass as "name(#count)"; an operator keeps nothing.)
  std::map<std::string, std::string> held;
  for (const parser::CodeNode& node : graph::build_file_graph(file).nodes)
    if (node.return_type && !node.return_type->empty()) held[node.name] = *node.return_type;
  // (Each class's namespace rides last, under "::".)
  EXPECT_THAT(held, ElementsAre(std::pair<const std::string, std::string>("Box", "inner Inner;:: app"),
                                std::pair<const std::string, std::string>("Outer", ":: app"),
                                std::pair<const std::string, std::string>(
                                    "State", "startup StartupIndex;worktree std::unique_ptr<Worktree>;opts "
                                             "Options*;ref Options;path std::string;run() void;query() "
                                             "base::Result<int>;query(#1) 1;make() Node*;stores Store*;other Foo;:: app")));
  // A C source keeps none: its calls through a structure never name a
  // function. A header read as C may serve C++ callers: its structs keep
  // them, a typedef's unnamed struct under the typedef's name.
  auto c = parse_ok("./fs/a.c", "struct ops { struct file f; int n; };\n");
  for (const parser::CodeNode& node : graph::build_file_graph(c).nodes) EXPECT_FALSE(node.return_type) << node.name;
  auto header = parse_ok("./include/opts.h", "struct ops { struct file *f; int n; };\n"
                                             "typedef struct { Store store; } Options;\n");
  held.clear();
  for (const parser::CodeNode& node : graph::build_file_graph(header).nodes)
    if (node.return_type && !node.return_type->empty()) held[node.name + " " + node.node_type] = *node.return_type;
  EXPECT_THAT(held, ElementsAre(std::pair<const std::string, std::string>("Options STRUCT", "store Store"),
                                std::pair<const std::string, std::string>("ops STRUCT", "f struct file")));
}

// What an `auto` local, a loop variable or an alias holds is read from the
// text (the call linker follows the forms); a declaration the grammar gives
// no type (a constructor's) binds nothing and breaks nothing.
TEST(CWalker, CppLocalsKeepWhatTheirInitialiserSays) {
  auto file = parse_ok("./src/use.cpp", R"(namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
class Box {
 public:
  explicit Box(int x);
};
Box::Box(int x) {}
void use(std::vector<Node> nodes) {
  auto made = open_index(1);
  auto scoped = ix::open_index(2);
  auto owned = std::make_unique<Store>(3);
  auto shared = std::make_shared<const Store>();
  auto* raw = new Store();
  auto built = Store{};
  auto cast = static_cast<Store*>(nullptr);
  auto& first = nodes[0];
  auto number = 1 + 2;
  auto generic = get<Store>();
  const Store& plain = made;
  for (auto& node : nodes) {}
  for (const Node* node_ptr : pointers) {}
}
)");
  std::map<std::string, std::string> held;
  for (const parser::ParsedLocal& local : file.locals) held[local.name] = local.type;
  const std::map<std::string, std::string> expected = {
      {"::fs", "std::filesystem"}, {"::Clock", "std::chrono::steady_clock"},
      {"made", "open_index()"}, {"scoped", "ix::open_index()"}, {"owned", "std::unique_ptr<Store>"},
      {"shared", "std::shared_ptr<const Store>"}, {"raw", "Store*"}, {"built", "Store"}, {"cast", "Store*"},
      {"first", "nodes[]"}, {"number", ""}, {"generic", ""}, {"plain", "Store"}, {"node", "nodes[]"},
      {"node_ptr", "Node"}};
  for (const auto& [name, type] : expected) {
    ASSERT_TRUE(held.contains(name)) << name;
    EXPECT_EQ(held[name], type) << name;
  }
}

// `T name(args);` in a body is a variable constructed with arguments,
// which the grammar reads as a function's declaration: the name is a
// local of the type, and an argument written as a call is a call.
TEST(CWalker, CppVariablesConstructedWithArgumentsAreLocalsAndTheirArgumentsCalls) {
  auto file = parse_ok("./src/scan.cpp", R"(int helper(int);
bool parse(int text) {
  Scanner s(text);
  std::lock_guard lock(hook_mutex());
  std::lock_guard<std::mutex> held(ns::mutex_of());
  Scanner u(twice(text));
  Scanner v(helper(text), 2);
  return s.at_digit();
}
)");
  std::map<std::string, std::string> held;
  for (const parser::ParsedLocal& local : file.locals) held[local.name] = local.type;
  EXPECT_EQ(held["s"], "Scanner");
  EXPECT_EQ(held["u"], "Scanner");
  EXPECT_EQ(held["lock"], "std::lock_guard");
  EXPECT_FALSE(held.contains("helper"));  // a declaration at file level binds nothing
  EXPECT_THAT(call_rows(file), ::testing::IsSupersetOf({"parse -> hook_mutex @4", "parse -> ns::mutex_of @5",
                                                        "parse -> twice @6", "parse -> helper @7",
                                                        "parse -> s.at_digit @8"}));
}

// Macro words of capitals in a function's head (`SPDLOG_INLINE`,
// `LIB_EXPORT`, `LIB_NOEXCEPT`, defined to `inline`, to nothing or to
// `noexcept`) are neither the name nor the return type.
TEST(CWalker, CppMacroWordsInFunctionHeadsAreNoNames) {
  auto file = parse_ok("./include/lib/logger-inl.h", R"(namespace lib {
LIB_INLINE std::shared_ptr<logger> get(const std::string &name) { return find(name); }
template<typename Mutex>
void LIB_INLINE sinks::base_sink<Mutex>::flush() { flush_(); }
LIB_INLINE void logger::swap(logger &other) LIB_NOEXCEPT
{
  other.reset();
}
LIB_INLINE level::level_enum logger::level() const { return level_; }
std::string LIB_INLINE getenv(const char *field) { return read(field); }
LIB_EXPORT Status DestroyDB(const std::string& name);
DWORD WINAPI Thread(void* arg) { return run(arg); }
struct FOO *make_foo(int n) { return alloc(n); }
LIB_INLINE logger::logger(int level) LIB_NOEXCEPT : level_(level) { init(); }
}
)");
  EXPECT_THAT(entity_rows(file),
              ::testing::IsSupersetOf({"METHOD get lib 1", "METHOD sinks::base_sink::flush lib 3",
                                       "METHOD logger::swap lib 4", "METHOD logger::level lib 8",
                                       "METHOD getenv lib 9", "METHOD Thread lib 11", "METHOD make_foo lib 12",
                                       "METHOD logger::logger lib 13"}));
  EXPECT_THAT(call_rows(file), ::testing::IsSupersetOf({"get -> find @2", "sinks::base_sink::flush -> flush_ @4",
                                                        "logger::swap -> other.reset @7", "getenv -> read @10",
                                                        "Thread -> run @12", "make_foo -> alloc @13",
                                                        "logger::logger -> init @14"}));
}

// The same words in a definition indented inside a namespace (GLM's
// `.inl` files), before a result of a class template: the name is the
// function's alone, so its calls and its callers find it. A statement in a
// body that starts so is no definition and keeps its words.
TEST(CWalker, CppMacroWordsInIndentedDefinitionHeadsAreNoNames) {
  auto file = parse_ok("./glm/ext/vector_relational.inl", R"(namespace glm
{
	template<length_t L, typename T, qualifier Q>
	GLM_FUNC_QUALIFIER GLM_CONSTEXPR vec<L, bool, Q> equal(vec<L, T, Q> const& x, vec<L, T, Q> const& y, T eps)
	{
		return lessThanEqual(abs(x - y), vec<L, T, Q>(eps));
	}

	template<typename T, qualifier Q>
	GLM_FUNC_QUALIFIER vec<4, bool, Q> equal(qua<T, Q> const& x, qua<T, Q> const& y)
	{
		GLM_ASSERT_LENGTH vec<4, bool, Q> kept(x, y);
		return vec<4, bool, Q>(x.x == y.x, x.y == y.y, x.z == y.z, x.w == y.w);
	}
}
)");
  EXPECT_THAT(entity_rows(file), ::testing::IsSupersetOf({"METHOD equal glm 3", "METHOD equal glm 9"}));
  EXPECT_THAT(call_rows(file), ::testing::Contains("equal -> lessThanEqual @6"));
}

// Lower-case macros before a definition's type (simdjson's
// `simdjson_inline`, `simdjson_warn_unused`) are neither the return type
// nor part of the name: the method keeps its class. Heads whose words
// before the type are specifiers, keywords or a tag keep them.
TEST(CWalker, CppLowerCaseMacrosBeforeADefinitionsTypeAreNoNames) {
  auto file = parse_ok("./include/simdjson/generic/ondemand/array-inl.h", R"(namespace simdjson {
simdjson_inline simdjson_result<size_t> array::count_elements() & noexcept {
  return iter.count();
}
simdjson_warn_unused simdjson_inline error_code array::consume() noexcept {
  return skip_child();
}
simdjson_inline array::array(const value_iterator &_iter) noexcept : iter{_iter} { start(); }
simdjson_inline simdjson_result<array> simdjson_result<ondemand::array>::at(size_t index) noexcept {
  return first.at(index);
}
static inline error_code plain(int depth) { return check(depth); }
unsigned long size_of(int n) { return measure(n); }
struct tape_ref *make_ref(int n) { return alloc(n); }
const std::string &name_of(int n) { return lookup(n); }
}
)");
  EXPECT_THAT(entity_rows(file),
              ::testing::IsSupersetOf({"METHOD array::count_elements simdjson 1", "METHOD array::consume simdjson 4",
                                       "METHOD array::array simdjson 7", "METHOD simdjson_result::at simdjson 8",
                                       "METHOD plain simdjson 11", "METHOD size_of simdjson 12",
                                       "METHOD make_ref simdjson 13", "METHOD name_of simdjson 14"}));
  EXPECT_THAT(call_rows(file),
              ::testing::IsSupersetOf({"array::count_elements -> iter.count @3", "array::consume -> skip_child @6",
                                       "array::array -> start @8", "simdjson_result::at -> first.at @10"}));
}

TEST(CWalker, CppConstructsInACFileGiveNothing) {
  // The C grammar reads namespace app { ... } as a definition without a
  // parameter list; that is no function, and it gives no scope. (A ".h"
  // header holding such lines is read as C++.)
  auto file = parse_ok("api.c", "namespace app {\nclass Repo { };\nvoid run() { go(); }\n}\n");
  EXPECT_EQ(file.language, parser::Language::C);
  EXPECT_THAT(entity_rows(file), ElementsAre("FILE api.c - 0", "FUNCTION run - 2"));
  EXPECT_THAT(call_rows(file), ElementsAre("run -> go @3"));
}

TEST(CWalker, MacroHeavyCodeStillYieldsWhatParsed) {
  // Unexpanded macros leave ERROR nodes; the definitions and calls around and
  // inside them are still read, and odd input never stops the walk.
  auto file = parse_ok("./py/mod.c", R"(#include <Python.h>
PyMODINIT_FUNC
BEGIN_DECLS
static PyObject *spam_system(PyObject *self, PyObject *args) {
  FOR_EACH(item, list) { handle(item); }
  return PyLong_FromLong(system(command));
}
DEFINE_HANDLER(on_event, ctx) { dispatch(ctx); }
END_DECLS
int ok(void) { return check(); }
)");
  EXPECT_NE(find_entity(file, "spam_system"), nullptr);
  EXPECT_NE(find_entity(file, "ok"), nullptr);
  auto calls = call_rows(file);
  for (const char* want : {"spam_system -> handle @5", "spam_system -> PyLong_FromLong @6",
                           "spam_system -> system @6", "ok -> check @10"})
    EXPECT_THAT(calls, ::testing::Contains(want));
  EXPECT_THAT(file.imports, ElementsAre("#include <Python.h>"));

  // A Qt class macro without a semicolon breaks the class body; what the
  // grammar recovered keeps its true scopes, and no macro becomes a method.
  auto qt = parse_ok("./ui/widget.cpp", R"(namespace ui {
class Widget : public QObject {
  Q_OBJECT
public:
  LIBAPI void hide() FINAL_ATTR { erase(); }
};
}
MODULE_EXPORT(void) init(void) { setup(); }
static int FUNC_ATTR cleanup(int x) { release(x); }
)");
  // Recovery may keep the namespace open to the end, so only names are
  // compared.
  std::vector<std::string> names;
  for (const auto& e : qt.entities) names.push_back(e.name);
  EXPECT_THAT(names, ElementsAre("./ui/widget.cpp", "Widget", "Widget::extends::QObject", "init", "cleanup"));
  EXPECT_EQ(find_entity(qt, "Widget")->parent, "ui");
  EXPECT_THAT(call_rows(qt), ::testing::IsSupersetOf({"Widget -> erase @5", "init -> setup @8",
                                                      "cleanup -> release @9"}));

  // Deep nesting costs no call depth.
  std::string deep = "void f() {" + std::string(20000, '{') + "g();" + std::string(20000, '}') + "}\n";
  auto nested = parse_ok("deep.c", deep);
  EXPECT_NE(find_entity(nested, "f"), nullptr);
}

// A keyword is never a function's name, and an attribute macro before the
// name (read by the grammar as a declarator of its own) never is either,
// nor is the real name, which the grammar reads as a call, a call.
TEST(CWalker, KeywordsAndAttributeMacrosAreNoNames) {
  struct Case {
    const char* source;
    std::vector<std::string> functions;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"void mpic(int hw) {\n  if (hw) {\n  } else if (hw >= 2) {\n    x();\n  }\n}\n", {"mpic"}, {"mpic -> x @4"}},
      {"int x(void) { } else if (hw >= 3) {\n x();\n}\n", {"x"}, {"./k.c -> x @2"}},
      {"switch (k) {\n}\nint after(void) { return 0; }\n", {"after"}, {}},
      {"int __aligned(8) aligned_fn(void) { return g(0); }\n", {"aligned_fn"}, {"aligned_fn -> g @1"}},
      {"static struct a __aligned(8) make_a(void) { }\n", {"make_a"}, {}},
      {"int __aligned(8) *aligned_ptr(int n) { return h(n); }\n", {"aligned_ptr"}, {"aligned_ptr -> h @1"}},
      {"__printf(3, 4) void warn_inode(const char *fmt, ...)\n{\n}\n", {"warn_inode"}, {}},
      {"static __always_inline int fast(int x) { return x; }\n", {"fast"}, {}},
      // include/linux/hdlc.h: the keyword is no attribute, the type after it
      // no attribute either.
      {"static __inline__ __be16 type_trans(struct sk_buff *skb)\n{\n\treturn mac(skb);\n}\n",
       {"type_trans"},
       {"type_trans -> mac @3"}},
      {"static struct a __aligned(8) make_a(int x) { use_x(x); }\n"
       "static inline __attribute__((always_inline)) int attr_fn(int y) { return y; }\n",
       {"make_a", "attr_fn"},
       {"make_a -> use_x @1"}},
      // Arguments with parentheses of their own are left to the grammar's
      // recovery, which never names a function after the macro.
      {"int __aligned(sizeof(long)) big(int n) { return n; }\n", {"big"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    auto file = parse_ok("./k.c", c.source);
    std::vector<std::string> functions;
    for (const auto& e : file.entities)
      if (e.kind == parser::NodeKind::Function) functions.push_back(e.name);
    EXPECT_EQ(functions, c.functions);
    EXPECT_EQ(call_rows(file), c.calls);
  }
}

// C++'s heads of a statement before a double-underscore call keep the call:
// only a parameter list ends a declarator.
TEST(CWalker, CppConditionsBeforeADoubleUnderscoreCallKeepIt) {
  auto file = parse_ok("./src/trap.cpp",
                       "template <int A, int B> void check() {\n  if constexpr (A * B) __builtin_trap();\n"
                       "  try { run(); } catch (Error *e) __handle(e);\n}\n");
  EXPECT_THAT(call_rows(file), ::testing::Contains("check -> __builtin_trap @2"));
}

// A cast written as a call of a built-in type (`float(0.5f)`) is no call:
// what its arguments show stays its own, neither the call before it's
// (whose overload it would choose) nor, when no call comes before, a
// write past the file's calls.
TEST(CWalker, CppCastsOfBuiltInTypesGiveNoCallTheirArguments) {
  auto first = parse_ok("./src/scalar.h", "inline float half() { return float(0.5f); }\n");
  EXPECT_TRUE(first.calls.empty());
  auto after = parse_ok("./src/scalar.cpp", "void f(const Name& n)\n{\n  g(n);\n  h(int(2.5), \"s\");\n"
                                            "  float(1.5);\n}\n");
  ASSERT_EQ(call_rows(after), (std::vector<std::string>{"f -> g @3", "f -> h @4"}));
  EXPECT_EQ(after.calls[0].argument_kinds, "@n");
  EXPECT_EQ(after.calls[1].argument_kinds, "=0,\"");
}

// Kernel code the grammar misreads without the macros' definitions: loop
// macros read as the loops they are, an attribute macro after a struct
// body never names a function, and a C function is a FUNCTION wherever
// recovery leaves it. Each case lists entities as "KIND name rows".
TEST(CWalker, MisreadMacrosNeitherNameNorNestFunctions) {
  struct Case {
    const char* source;
    std::vector<std::string> entities;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      // kernel/sched/fair.c: `for_each_sched_entity(se)` reads as the type of
      // a definition of `cfs_rq_of` whose body swallows what follows.
      {"static void set_skip_buddy(struct sched_entity *se)\n{\n\tfor_each_sched_entity(se)\n"
       "\t\tcfs_rq_of(se)->skip = se;\n}\n\n"
       "static void check_preempt(struct rq *rq, int flags)\n{\n\tresched(rq);\n}\n\n"
       "static struct task_struct *__pick_next_task_fair(struct rq *rq)\n{\n\treturn pick(rq);\n}\n",
       {"FUNCTION set_skip_buddy 0-4", "FUNCTION check_preempt 6-9", "FUNCTION __pick_next_task_fair 11-14"},
       {"check_preempt -> resched @9", "__pick_next_task_fair -> pick @14"}},
      // A loop macro with a block, and one nested in another.
      {"static int total(struct list_head *head)\n{\n\tint n = 0;\n\tlist_for_each_entry(pos, head, list) {\n"
       "\t\tfor_each_cpu(cpu, mask(pos))\n\t\t\tn += weight(cpu);\n\t}\n\treturn n;\n}\n"
       "static void after(void) { done(); }\n",
       {"FUNCTION total 0-8", "FUNCTION after 9-9"},
       {"total -> mask @5", "total -> weight @6", "after -> done @10"}},
      // A function named like a loop, called for each item, is a call: its
      // arguments end the statement (drivers/usb/core/port.c).
      {"static void find_peer(struct usb_port *port_dev)\n{\n\tusb_for_each_dev(port_dev, match_location);\n"
       "\tbus_for_each_dev (&usb_bus_type, NULL, port_dev, match) ;\n\tfor_each_cpu(cpu, mask)\n\t\tkick(cpu);\n}\n",
       {"FUNCTION find_peer 0-6"},
       {"find_peer -> usb_for_each_dev @3", "find_peer -> bus_for_each_dev @4", "find_peer -> kick @6"}},
      // kernel/sched/core.c: the same at file level, after recovery lost the
      // function around it.
      {"unsigned long long nr_switches(void)\n{\n\tint i;\n\tunsigned long long sum = 0;\n\n"
       "\tfor_each_possible_cpu(i)\n\t\tsum += cpu_rq(i)->nr_switches;\n\n\treturn sum;\n}\n",
       {"FUNCTION nr_switches 0-9"},
       {"nr_switches -> cpu_rq @7"}},
      // A real definition may have a macro for its type.
      {"STACK_OF(X509_NAME) *load_names(const char *file)\n{\n\treturn read(file);\n}\n",
       {"FUNCTION load_names 0-3"},
       {"load_names -> read @3"}},
      // net/netfilter: `} __aligned(SIPHASH_ALIGNMENT) combined;` read as a
      // function `__aligned` took the enclosing function with it.
      {"static u32 hash_raw(const struct tuple *t, unsigned int zone)\n{\n\tstruct {\n\t\tu32 mix;\n"
       "\t} __aligned(SIPHASH_ALIGNMENT) combined;\n\n\tmemset(&combined, 0, sizeof(combined));\n"
       "\treturn siphash(&combined);\n}\n",
       {"FUNCTION hash_raw 0-8"},
       {"hash_raw -> memset @7", "hash_raw -> siphash @8"}},
      {"struct key {\n\tu32 a;\n} __aligned(8);\nint after(void) { return g(); }\n",
       {"STRUCT key 0-2", "FUNCTION after 3-3"},
       {"after -> g @4"}},
      // v4l2-tpg-core.c: a bare attribute between a typedef's body and its
      // name was the structure's name.
      {"typedef struct { u16 __; u8 _; } __packed x24;\ntypedef struct {\n\t__le16 reg;\n} __packed hdr_t;\n"
       "int after(void) { return g(); }\n",
       {"STRUCT x24 0-0", "STRUCT hdr_t 1-3", "FUNCTION after 4-4"},
       {"after -> g @5"}},
      // kernel/fork.c: a definition's head once per branch; lib/crc32.c: a
      // loop's head once per branch, each opening the block.
      {"#ifdef CONFIG_CLONE_BACKWARDS\nSYSCALL_DEFINE2(clone, unsigned long, flags,\n\t\t int, tls)\n"
       "#elif defined(CONFIG_CLONE_BACKWARDS2)\nSYSCALL_DEFINE2(clone, int, tls, unsigned long, flags)\n#else\n"
       "SYSCALL_DEFINE2(clone, unsigned long, flags, int, tls)\n#endif\n{\n\treturn kernel_clone(flags);\n}\n"
       "u32 crc32_body(u32 crc, size_t len)\n{\n# ifdef CONFIG_X86\n\tfor (i = 0; i < len; i++) {\n# else\n"
       "\tfor (; len; --len) {\n# endif\n\t\tcrc = step(crc);\n\t}\n\treturn crc;\n}\n",
       {"FUNCTION sys_clone 1-10", "FUNCTION crc32_body 11-21"},
       {"sys_clone -> kernel_clone @10", "crc32_body -> step @19"}},
      // i915's intel_lrc.c: macros defined between a function's head and
      // its body.
      {"static void set_offsets(u32 *regs,\n\t\t\tbool close)\n#define NOP(x) (BIT(7) | (x))\n"
       "#define REG16(x) \\\n\t(((x) >> 9) | BIT(7))\n#define END 0\n{\n\twrite(regs, NOP(1));\n}\n"
       "#undef NOP\nstatic int after(void) { return END; }\n",
       {"FUNCTION set_offsets 0-8", "FUNCTION after 10-10"},
       {"set_offsets -> write @8"}},
      // i915's intel_uc_fw.c: an attribute between a structure's keyword
      // and its name is no name; the grammar's own `__attribute__` stays.
      {"struct __packed uc_fw_blob {\n\tconst char *path;\n};\n"
       "struct __packed __aligned(4) req {\n\tint n;\n};\nstruct __attribute__((packed)) plain { int b; };\n"
       "static struct __packed uc_fw_blob *first(void) { return pick(); }\n",
       {"STRUCT uc_fw_blob 0-2", "STRUCT req 3-5", "STRUCT plain 6-6", "FUNCTION first 7-7"},
       {"first -> pick @8"}},
      // lib/crypto/blake2s-generic.c: an alias's prototype before a
      // definition whose body defines a macro over lines, a `}` of its
      // own at the left margin.
      {"void compress(struct state *s, const u8 *block)\n\t\t__weak __alias(compress_generic);\n\n"
       "void compress_generic(struct state *s, const u8 *block)\n{\n\tint i;\n"
       "#define G(r) do { \\\n\tmix(r); \\\n} while (0)\n\tG(i);\n\tfinish(s);\n#undef G\n}\n",
       {"FUNCTION compress_generic 3-12"},
       {"compress_generic -> finish @11"}},
      // A file-level macro call without its semicolon: the definition after
      // it is no part of the call. drivers/scsi/scsi_transport_fc.c, where
      // the arguments are no type and the function vanished in recovery:
      {"fc_rport_show_function(dev_loss_tmo, \"%u\\n\", 20, )\nstatic ssize_t\n"
       "store_tmo(struct device *dev, const char *buf)\n{\n\treturn to_rport(dev);\n}\n",
       {"FUNCTION store_tmo 1-5"},
       {"store_tmo -> to_rport @5"}},
      // module_exit(f) read as the return type of the next function, which
      // then began a line early; arguments over two lines, and two calls in
      // a row before a function.
      {"static void foo_exit(void)\n{\n\tbar();\n}\nmodule_exit(foo_exit)\nint probe(void) { return helper(3); }\n",
       {"FUNCTION foo_exit 0-3", "FUNCTION probe 5-5"},
       {"foo_exit -> bar @3", "probe -> helper @6"}},
      // sound/core/seq/oss/seq_oss.c: a call over another, then a comment
      // above the next definition; neither is a result type nor a head.
      {"module_init(alsa_seq_oss_init)\nmodule_exit(alsa_seq_oss_exit)\n\n/*\n * minor device\n */\n\n"
       "static int\nodev_open(struct inode *inode)\n{\n\treturn check(inode);\n}\n",
       {"FUNCTION odev_open 7-11"},
       {"odev_open -> check @11"}},
      {"DEFINE_SCMI_REGISTER(SCMI_PROTOCOL_POWERCAP,\n\t\t     scmi_powercap)\n"
       "fc_enum_name_search(port_state, fc_port_state, names) /* the names */\n\n"
       "static int after(int a)\n{\n\treturn g(a);\n}\n",
       {"FUNCTION after 4-7"},
       {"after -> g @7"}},
      // A macro that is a definition's head keeps its body, and the return
      // type above a function's name stays a return type.
      {"int\nspan(int a)\n{\n\treturn g(a);\n}\n",
       {"FUNCTION span 0-4"},
       {"span -> g @4"}},
      // A macro of the result type over a declarator that has none
      // (libyaml's `YAML_DECLARE(void *)`) is that type, in a declaration
      // and a definition alike; two in a row keep each function.
      {"YAML_DECLARE(const char *)\nyaml_version(void);\n\nYAML_DECLARE(void *)\nyaml_malloc(size_t size)\n{\n"
       "\treturn malloc(size);\n}\n\nYAML_DECLARE(void)\nyaml_free(void *ptr)\n{\n\tfree(ptr);\n}\n",
       {"FUNCTION yaml_malloc 3-7", "FUNCTION yaml_free 9-13"},
       {"yaml_malloc -> malloc @7", "yaml_free -> free @13"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    auto file = parse_ok("./k.c", c.source);
    const std::vector<std::string> entities = entity_spans(file);
    for (const std::string& want : c.entities) EXPECT_THAT(entities, ::testing::Contains(want));
    for (const auto& e : file.entities) {
      EXPECT_NE(e.kind, parser::NodeKind::Method) << e.name;
      EXPECT_FALSE(e.name.starts_with("__aligned") || e.name == "cfs_rq_of" || e.name == "cpu_rq" ||
                   e.name == "module_exit") << e.name;
    }
    for (const std::string& want : c.calls) EXPECT_THAT(call_rows(file), ::testing::Contains(want));
  }
}

// An attribute macro with arguments before a definition's name
// (`__aligned(8)`, `__printf(3, 4)`) or without (`__cold`, `__init`), or an
// annotation after its parameters (`__acquires(rq->lock)`), hides neither
// the function nor its parameters; each function reads as
// "name(type name, ...)", with the calls inside starting at it.
TEST(CWalker, ParametersAfterAnAttributeMacroAreRead) {
  struct Case {
    const char* source;
    std::vector<std::string> functions;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"int __aligned(8) f(int a, char *b) { x(a); }\n", {"f(int a, char *b)"}, {"f -> x @1"}},
      {"static void __cold g(struct x *p) { }\n", {"g(struct x *p)"}, {}},
      {"static int __init h(int a, char *b) { return 0; }\n", {"h(int a, char *b)"}, {}},
      {"int __aligned(8) *aligned_ptr(int n) { return h(n); }\n", {"aligned_ptr(int n)"}, {"aligned_ptr -> h @1"}},
      {"__printf(3, 4) void warn_inode(const char *fmt, ...)\n{\n  va(fmt);\n}\n", {"warn_inode(char *fmt)"},
       {"warn_inode -> va @3"}},
      {"static __always_inline int __must_check\n__section(\".text\") quick(unsigned long v,\n    int w)\n"
       "{\n  return w;\n}\n",
       {"quick(unsigned long v, int w)"},
       {}},
      // Attribute words without arguments between the type and the name,
      // or before the type; a double-underscore type stays a type.
      {"pte_t * __meminit vmemmap_pte_populate(pmd_t *pmd, unsigned long addr)\n{\n\treturn pte_alloc(pmd);\n}\n",
       {"vmemmap_pte_populate(pmd_t *pmd, unsigned long addr)"},
       {"vmemmap_pte_populate -> pte_alloc @3"}},
      {"static __always_inline void rtlock_lock(struct rt_mutex_base *rtm)\n{\n\tlock(rtm);\n}\n",
       {"rtlock_lock(struct rt_mutex_base *rtm)"},
       {"rtlock_lock -> lock @3"}},
      {"static inline __maybe_unused phys_addr_t cma_early_percent_memory(void)\n{\n\treturn total();\n}\n",
       {"cma_early_percent_memory(void )"},
       {"cma_early_percent_memory -> total @3"}},
      {"static __u32 __init hash_seed(__u32 v)\n{\n\treturn mix(v);\n}\n", {"hash_seed(__u32 v)"},
       {"hash_seed -> mix @3"}},
      // The kernel's attribute words without underscores, before a type
      // the grammar does not know (a typedef).
      {"static noinline depot_stack_handle_t set_track_prepare(void)\n{\n\treturn save();\n}\n",
       {"set_track_prepare(void )"},
       {"set_track_prepare -> save @3"}},
      {"asmlinkage irqreturn_t do_irq(struct pt_regs *regs)\n{\n\treturn handle(regs);\n}\n",
       {"do_irq(struct pt_regs *regs)"},
       {"do_irq -> handle @3"}},
      // After the parameter list, before the declaration's end: the
      // prototypes before a definition make neither a call nor a function.
      {"int log_it(const char *fmt, ...) __printf(1, 2);\n"
       "void *vmalloc_huge(unsigned long size, gfp_t gfp) __weak __alias(__vmalloc);\n"
       "u32 __pure crc32_le_base(u32, unsigned char const *, size_t) __alias(crc32_le);\n"
       "extern const u8 sbox[256] __alias(aes_sbox);\n"
       "static int __must_check grab(struct x *p) __acquires(p->lock) __attribute__((nonnull));\n"
       "void tick(void) __cold\n\t__section(\".text.unlikely\")\n{\n\tstep();\n}\n",
       {"tick(void )"},
       {"tick -> step @9"}},
      // A condition's, or a macro call's heading a statement, is no
      // parameter list: the call after it stays.
      {"void run(int k)\n{\n\tif (k)\n\t\t__set_bit(1, m);\n\tguard(k, lock)\n\t\t__flush(k);\n}\n",
       {"run(int k)"},
       {"run -> __set_bit @4", "run -> __flush @6"}},
      // A macro whose body calls a double-underscore function stays whole:
      // the definition after it is read.
      {"#define down_trylock() __down_trylock(_RET_IP_)\n\nstatic void __up_sem(unsigned long ip)\n{\n\tup(ip);\n}\n",
       {"__up_sem(unsigned long ip)"},
       {"__up_sem -> up @5"}},
      // Annotations after the parameter list name nothing and call nothing.
      {"static void lock_it(struct rq *rq)\n\t__acquires(rq->lock)\n{\n\traw(rq);\n}\n", {"lock_it(struct rq *rq)"},
       {"lock_it -> raw @4"}},
      {"void unlock_both(struct rq *rq, int n)\n\t__releases(rq->lock)\n\t__releases(p->pi_lock)\n{\n\traw(rq);\n}\n",
       {"unlock_both(struct rq *rq, int n)"},
       {"unlock_both -> raw @5"}},
      // A double-underscore function of its own before an annotation.
      {"static inline void __task_rq_unlock(struct rq *rq, int n)\n\t__releases(rq->lock)\n{\n\tx();\n}\n",
       {"__task_rq_unlock(struct rq *rq, int n)"},
       {"__task_rq_unlock -> x @4"}},
      {"static void __idle(void) __acquires(l) { y(); }\n", {"__idle(void )"}, {"__idle -> y @1"}},
      // Calls of macros inside bodies are calls as ever.
      {"void run(void) {\n  if (__builtin_expect(k, 0)) stop(k);\n  __set_bit(1, m);\n}\n",
       {"run(void )"},
       {"run -> __builtin_expect @2", "run -> stop @2", "run -> __set_bit @3"}},
      // The checker's annotations in a cast are nothing to the compiler:
      // the call the cast is an argument of stays a call.
      {"void early_memunmap(void *addr, unsigned long size)\n{\n\tearly_iounmap((__force void __iomem *)addr, "
       "size);\n}\n",
       {"early_memunmap(void *addr, unsigned long size)"},
       {"early_memunmap -> early_iounmap @3"}},
      {"long do_ioctl(unsigned long arg)\n{\n\treturn copy_out((void __user *)arg, (__force u32)arg);\n}\n",
       {"do_ioctl(unsigned long arg)"},
       {"do_ioctl -> copy_out @3"}},
      {"void put(struct node *n)\n{\n\tfree_rcu((struct node __rcu *)n, *(int __percpu *)n);\n}\n",
       {"put(struct node *n)"},
       {"put -> free_rcu @3"}},
      // A double-underscore call after a block of statements is a call, not
      // an attribute after a type's body.
      {"static int out(int *skb)\n{\n\tif (g(skb)) {\n\t\tk(skb);\n\t}\n\t__skb_push(skb, 2);\n\treturn h(skb);\n}\n",
       {"out(int *skb)"},
       {"out -> g @3", "out -> k @4", "out -> __skb_push @6", "out -> h @7"}},
      {"struct pair {\n\tstruct {\n\t\tint a;\n\t} __aligned(8) inner;\n};\nint use(void) { return f(); }\n",
       {"use(void )"},
       {"use -> f @6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    auto file = parse_ok("./k.c", c.source);
    std::vector<std::string> functions;
    for (const auto& e : file.entities) {
      if (e.kind != parser::NodeKind::Function) continue;
      std::string text = e.name + "(";
      for (std::size_t i = 0; i < e.parameters.size(); ++i)
        text += (i ? ", " : "") + e.parameters[i].type_annotation.value_or("") + " " + e.parameters[i].name;
      functions.push_back(text + ")");
    }
    EXPECT_EQ(functions, c.functions);
    EXPECT_EQ(call_rows(file), c.calls);
  }
}

// Where one construct the grammar cannot read made its recovery merge the
// definitions after it into one ERROR (or into one definition's body), the
// stretch is read again up to each `}` at the left margin: every other
// definition keeps its node, its exact lines and its calls, and no call is
// left to the file.
TEST(CWalker, AnUnreadableConstructCostsAtMostItsOwnDefinition) {
  struct Case {
    const char* what;
    const char* source;
    std::vector<std::string> entities;  // "FUNCTION name start-end", zero-based rows
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"a macro standing for a do loop's while",
       "static int attach(struct task_struct *leader)\n{\n\tstruct task_struct *task = leader;\n"
       "\tdo {\n\t\tadd(task);\n\t\tif (!threadgroup)\n\t\t\tbreak;\n\t} while_each_thread(leader, task);\n"
       "\treturn 0;\n}\n\n"
       "struct cgroup *write_start(char *buf, bool *locked)\n{\n\treturn parse(buf);\n}\n\n"
       "void write_finish(struct task_struct *task)\n{\n\tput(task);\n}\n",
       {"FUNCTION write_start 11-14", "FUNCTION write_finish 16-19"},
       {"attach -> while_each_thread @8", "write_start -> parse @14", "write_finish -> put @19"}},
      {"an #ifdef inside a condition",
       R"C(int copy_creds(struct task_struct *p, unsigned long clone_flags)
{
	struct cred *new;
	int ret;

#ifdef CONFIG_KEYS_REQUEST_CACHE
	p->cached_requested_key = NULL;
#endif

	if (
#ifdef CONFIG_KEYS
		!p->cred->thread_keyring &&
#endif
		clone_flags & CLONE_THREAD
	    ) {
		p->real_cred = get_cred(p->cred);
		get_cred(p->cred);
		alter_cred_subscribers(p->cred, 2);
		kdebug("share_creds(%p{%ld,%d})",
		       p->cred, atomic_long_read(&p->cred->usage),
		       read_cred_subscribers(p->cred));
		inc_rlimit_ucounts(task_ucounts(p), UCOUNT_RLIMIT_NPROC, 1);
		return 0;
	}

	new = prepare_creds();
	if (!new)
		return -ENOMEM;

	if (clone_flags & CLONE_NEWUSER) {
		ret = create_user_ns(new);
		if (ret < 0)
			goto error_put;
		ret = set_cred_ucounts(new);
		if (ret < 0)
			goto error_put;
	}

#ifdef CONFIG_KEYS
	/* new threads get their own thread keyrings if their parent already
	 * had one */
	if (new->thread_keyring) {
		key_put(new->thread_keyring);
		new->thread_keyring = NULL;
		if (clone_flags & CLONE_THREAD)
			install_thread_keyring_to_cred(new);
	}

	/* The process keyring is only shared between the threads in a process;
	 * anything outside of those threads doesn't inherit.
	 */
	if (!(clone_flags & CLONE_THREAD)) {
		key_put(new->process_keyring);
		new->process_keyring = NULL;
	}
#endif

	p->cred = p->real_cred = get_cred(new);
	inc_rlimit_ucounts(task_ucounts(p), UCOUNT_RLIMIT_NPROC, 1);
	alter_cred_subscribers(new, 2);
	validate_creds(new);
	return 0;

error_put:
	put_cred(new);
	return ret;
}

static bool cred_cap_issubset(const struct cred *set, const struct cred *subset)
{
	return cap_issubset(subset->cap_permitted, set->cap_permitted);
}
)C",
       {"FUNCTION copy_creds 0-66", "FUNCTION cred_cap_issubset 68-71"},
       {"copy_creds -> prepare_creds @26", "copy_creds -> put_cred @65", "cred_cap_issubset -> cap_issubset @71"}},
      {"macro statements without a semicolon under a directive the grammar could not close",
       "#ifndef CONFIG_HAVE_EFFICIENT_UNALIGNED_ACCESS\n"
       "u64 __siphash_aligned(const void *data, size_t len, const siphash_key_t *key)\n{\n"
       "\tconst u8 *end = data + len - (len % sizeof(u64));\n\tPREAMBLE(len)\n"
       "\tfor (; data != end; data += sizeof(u64)) {\n\t\tm = le64_to_cpup(data);\n\t\tSIPROUND;\n\t}\n"
       "\tPOSTAMBLE\n}\nEXPORT_SYMBOL(__siphash_aligned);\n#endif\n\n"
       "u64 siphash_1u64(const u64 first, const siphash_key_t *key)\n{\n\tPREAMBLE(8)\n"
       "\tv3 ^= first;\n\tSIPROUND;\n\tPOSTAMBLE\n}\nEXPORT_SYMBOL(siphash_1u64);\n\n"
       "u64 siphash_2u64(const u64 first, const u64 second, const siphash_key_t *key)\n{\n"
       "\treturn round2(first, second);\n}\n",
       {"FUNCTION __siphash_aligned 1-10", "FUNCTION siphash_1u64 14-20", "FUNCTION siphash_2u64 23-26"},
       {"__siphash_aligned -> le64_to_cpup @7", "siphash_2u64 -> round2 @26"}},
      {"a definition after it whose body defines a macro over lines",
       "void compress(struct state *s) weak y;\n\n\n\n\n\n\n\n"
       "void mix_all(u32 *v)\n{\n#define G(a, b) do { \\\n\ta += b; \\\n} while (0)\n"
       "\tG(v[0], v[1]);\n\tround(v);\n#undef G\n}\n",
       {"FUNCTION mix_all 8-16"},
       {"mix_all -> round @15"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto file = parse_ok("./k.c", c.source);
    const std::vector<std::string> entities = entity_spans(file);
    for (const std::string& want : c.entities) EXPECT_THAT(entities, ::testing::Contains(want));
    for (const std::string& want : c.calls) EXPECT_THAT(call_rows(file), ::testing::Contains(want));
    for (const auto& call : file.calls)
      if (call.callee != "EXPORT_SYMBOL") {
        EXPECT_NE(call.caller, "./k.c") << call.callee;
      }
  }
}

// Functions written through a definition macro are found by the name the
// expansion gives them, with the parameters the macro pairs up and the
// calls of their body; the macro's head is no call. A system call taking
// arguments has the wrapper its expansion writes on the head's lines,
// which calls the body by the expansion's name of it; a BPF helper's
// wrapper is the name itself, whatever its count, its body `____name`.
TEST(CWalker, DefinitionMacrosDefineTheFunctionsTheyName) {
  auto file = parse_ok("./kernel/sys.c",
                       "SYSCALL_DEFINE3(openat, int, dfd, const char __user *, filename, int, flags)\n{\n"
                       "\treturn do_sys_open(dfd, filename, flags);\n}\n\n"
                       "SYSCALL_DEFINE0(getpid)\n{\n\treturn task_tgid_vnr(current);\n}\n\n"
                       "COMPAT_SYSCALL_DEFINE2(utime, const char __user *, filename,\n"
                       "\t\t       struct old_utimbuf32 __user *, t)\n{\n\treturn do_utimes(filename, t);\n}\n\n"
                       "BPF_CALL_2(bpf_map_lookup_elem, struct bpf_map *, map, void *, key)\n{\n"
                       "\treturn (unsigned long) map->ops->map_lookup_elem(map, key);\n}\n\n"
                       "BPF_CALL_0(bpf_get_smp_processor_id)\n{\n\treturn smp_processor_id();\n}\n\n"
                       "static int after(void)\n{\n\treturn helper();\n}\n");
  std::vector<std::string> entities;
  for (const auto& e : file.entities)
    if (e.kind != parser::NodeKind::File)
      entities.push_back(fmt::format("{} {}-{}", e.name, e.start_line, e.end_line));
  EXPECT_THAT(entities, ElementsAre("sys_openat 0-3", "__se_sys_openat 0-0", "sys_getpid 5-8",
                                    "compat_sys_utime 10-14", "__se_compat_sys_utime 10-11",
                                    "____bpf_map_lookup_elem 16-19", "bpf_map_lookup_elem 16-16",
                                    "____bpf_get_smp_processor_id 21-24", "bpf_get_smp_processor_id 21-21",
                                    "after 26-29"));
  std::map<std::string, std::string> names;
  for (const parser::CodeNode& node : graph::build_file_graph(file).nodes) names[node.id] = node.name;
  std::vector<std::string> calls;
  for (const parser::CodeEdge& edge : graph::build_file_graph(file).edges)
    if (edge.relation == parser::EdgeRelation::Calls && names.contains(edge.target))
      calls.push_back(fmt::format("{} -> {} as {} @{}", names[edge.source], names[edge.target],
                                  edge.target_name.value_or(""), edge.call_line));
  EXPECT_THAT(calls, UnorderedElementsAre("__se_sys_openat -> sys_openat as __do_sys_openat @1",
                                          "__se_compat_sys_utime -> compat_sys_utime as __do_compat_sys_utime @11",
                                          "bpf_map_lookup_elem -> ____bpf_map_lookup_elem as ____bpf_map_lookup_elem @17",
                                          "bpf_get_smp_processor_id -> ____bpf_get_smp_processor_id as "
                                          "____bpf_get_smp_processor_id @22"));
  EXPECT_THAT(call_rows(file),
              ElementsAre("sys_openat -> do_sys_open @3", "sys_getpid -> task_tgid_vnr @8",
                          "compat_sys_utime -> do_utimes @14", "____bpf_map_lookup_elem -> map->ops->map_lookup_elem @19",
                          "____bpf_get_smp_processor_id -> smp_processor_id @24", "after -> helper @29"));
  const auto* openat = find_entity(file, "sys_openat");
  ASSERT_NE(openat, nullptr);
  ASSERT_EQ(openat->parameters.size(), 3u);
  EXPECT_EQ(openat->parameters[1].name, "filename");
  EXPECT_EQ(openat->parameters[1].type_annotation, "const char __user *");
  EXPECT_EQ(openat->signature, "SYSCALL_DEFINE3(openat, int, dfd, const char __user *, filename, int, flags)");
  const auto* utime = find_entity(file, "compat_sys_utime");
  ASSERT_NE(utime, nullptr);
  ASSERT_EQ(utime->parameters.size(), 2u);
  EXPECT_EQ(utime->parameters[1].name, "t");
  EXPECT_EQ(utime->parameters[1].start_col, 9u);
  // Read as a definition of no type after a line the grammar recovered
  // from, the head still names the helper, from its own line.
  auto after_recovery = parse_ok("./kernel/trace/bpf_trace.c",
                                 "static DEFINE_PER_CPU(int, nest_level);\n"
                                 "BPF_CALL_2(bpf_perf_event_output, struct pt_regs *, regs,\n\t   u64, size)\n{\n"
                                 "\treturn emit(regs, size);\n}\n");
  std::vector<std::string> recovered;
  for (const auto& e : after_recovery.entities)
    if (e.kind != parser::NodeKind::File)
      recovered.push_back(fmt::format("{} {}-{} ({})", e.name, e.start_line, e.end_line, e.parameters.size()));
  EXPECT_THAT(recovered, ElementsAre("____bpf_perf_event_output 1-5 (2)", "bpf_perf_event_output 1-2 (0)"));
  EXPECT_THAT(call_rows(after_recovery), ElementsAre("____bpf_perf_event_output -> emit @5"));
  // A macro of no known family, or one whose block is not its body, defines nothing.
  auto other = parse_ok("./k.c", "DEFINE_THING(x, int, y)\n{\n\tf();\n}\nSYSCALL_DEFINE1(close, int, fd);\n");
  for (const auto& e : other.entities) EXPECT_EQ(e.kind, parser::NodeKind::File) << e.name;
}

// A GoogleTest case is found by its full name, as its runner lists it;
// the calls of its body are its own, and so is its head's macro, whose
// body's calls the resolver follows (never its arguments, which name
// what it defines).
TEST(CWalker, TestMacrosDefineTheirCasesByFullName) {
  auto file = parse_ok("./tests/a_test.cpp",
                       "namespace {\n\nTEST(CWalker, Reads) {\n  check(1);\n}\n\n"
                       "TEST_F(IndexFixture, Runs) { run(); }\n\nTEST_P(Sweep, Each) { each(); }\n\n}  // namespace\n");
  std::vector<std::string> names;
  for (const auto& e : file.entities)
    if (e.kind != parser::NodeKind::File) names.push_back(e.name);
  EXPECT_THAT(names, ElementsAre("CWalker.Reads", "IndexFixture.Runs", "Sweep.Each"));
  EXPECT_THAT(call_rows(file),
              ElementsAre("CWalker.Reads -> TEST @3", "CWalker.Reads -> check @4", "IndexFixture.Runs -> TEST_F @7",
                          "IndexFixture.Runs -> run @7", "Sweep.Each -> TEST_P @9", "Sweep.Each -> each @9"));
  // A constructor of a name of capitals heads no macro's definition.
  auto constructor = parse_ok("./src/url.cpp", "struct URL {\n  URL() { parse(); }\n};\n");
  EXPECT_THAT(call_rows(constructor), ElementsAre("URL -> parse @2"));
}

// A Catch2 or doctest case is found by its description, in its quotes
// (so that no call of a name it spells runs it), in a namespace too; the calls of its body (its sections'
// included) are its own, and so is its head's macro (of which the
// resolver follows only the body's calls). Without a
// description it is anonymous, never a function of the macro's name that
// the other cases' heads would call.
TEST(CWalker, DescribedTestCasesAreFunctionsNamedByTheirDescriptions) {
  auto file = parse_ok("./tests/a_test.cpp",
                       "TEST_CASE(\"Factorial of 0 is 1\", \"[math]\") {\n  REQUIRE(factorial(0) == 1);\n}\n\n"
                       "TEST_CASE()\n{\n  anonymous();\n}\n\n"
                       "namespace dates {\nTEST_CASE_METHOD(Fixture, \"parses\") {\n  SECTION(\"iso\") {\n"
                       "    parse();\n  }\n}\n}\n\n"
                       "SCENARIO(\"skipped\" * doctest::skip()) { given(); }\n"
                       "CATCH_TEST_CASE(\"prefixed\") { prefixed(); }\n"
                       "OTHER_MACRO(\"x\") { other(); }\n");
  EXPECT_THAT(entity_spans(file),
              ElementsAre("FUNCTION \"Factorial of 0 is 1\" 0-2", "FUNCTION Anonymous test case 4-7", "METHOD \"parses\" 10-14",
                          "FUNCTION \"skipped\" 17-17", "FUNCTION \"prefixed\" 18-18"));
  EXPECT_THAT(call_rows(file), ElementsAre("\"Factorial of 0 is 1\" -> TEST_CASE @1",
                                           "\"Factorial of 0 is 1\" -> REQUIRE @2", "\"Factorial of 0 is 1\" -> factorial @2",
                                           "Anonymous test case -> TEST_CASE @5", "Anonymous test case -> anonymous @7",
                                           "\"parses\" -> TEST_CASE_METHOD @11", "\"parses\" -> SECTION @12",
                                           "\"parses\" -> parse @13", "\"skipped\" -> SCENARIO @18", "\"skipped\" -> given @18",
                                           "\"prefixed\" -> CATCH_TEST_CASE @19", "\"prefixed\" -> prefixed @19",
                                           "./tests/a_test.cpp -> OTHER_MACRO @20",
                                           "./tests/a_test.cpp -> other @20"));
}

}  // namespace

// A file's function-like macros that paste a name into function heads
// define those functions where the file invokes them; the invocation is
// each one's place and signature. Macros that invoke such macros are
// followed, with their arguments passed on.
TEST(CWalker, MacrosOfTheFileDefineTheFunctionsTheirInvocationsName) {
  struct Case {
    std::string_view what;
    std::string source;
    std::vector<std::string> entities;  // "name first-last" of every function
    // The calls made in functions, those of a function an invocation
    // defines at its first line: a callback parameter's and a member's
    // are none, and of an invocation of several functions each has only
    // the calls its own expansion makes.
    std::vector<std::string> calls = {};
  };
  const std::vector<Case> cases = {
      {"a family of accessors per invocation",
       "#define FEATURE_FUNCS(name, flag) \\\n"
       "static inline bool has_feature_##name(struct sb *sb) \\\n"
       "{ \\\n\treturn (sb->features & FLAG_##flag) != 0; \\\n} \\\n"
       "static inline void set_feature_##name(struct sb *sb) \\\n"
       "{ \\\n\tupdate_rev(sb); \\\n}\n"
       "\n"
       "FEATURE_FUNCS(journal,\t\tHAS_JOURNAL)\n"
       "FEATURE_FUNCS(xattr, EXT_ATTR)\n"
       "int after(void) { return has_feature_journal(0); }\n",
       {"has_feature_journal 10-10", "set_feature_journal 10-10", "has_feature_xattr 11-11",
        "set_feature_xattr 11-11", "after 12-12"},
       {"after -> has_feature_journal @13", "set_feature_journal -> update_rev @11",
        "set_feature_xattr -> update_rev @12"}},
      {"nested macros, a name pasted at both ends, an invocation over two lines",
       "#define TEST_FLAG(name, bit) \\\n"
       "static __always_inline bool folio_test_##name(struct folio *f) { return test_bit(bit, f); }\n"
       "#define TESTPAGEFLAG(uname, lname, policy) \\\n"
       "TEST_FLAG(lname, PG_##lname) \\\n"
       "static __always_inline int Page##uname##Flag(struct page *page) { return 0; }\n"
       "#define PAGEFLAG(uname, lname, policy) TESTPAGEFLAG(uname, lname, policy)\n"
       "PAGEFLAG(Dirty, dirty,\n\t PF_HEAD)\n",
       {"folio_test_dirty 6-7", "PageDirtyFlag 6-7"},
       {"folio_test_dirty -> test_bit @7"}},
      {"tracepoint macros, defined in another header, name trace_<event>",
       "#undef TRACE_SYSTEM\n"
       "TRACE_EVENT(ext4_free_inode,\n\tTP_PROTO(struct inode *inode),\n\tTP_ARGS(inode),\n"
       "\tTP_STRUCT__entry(__field(dev_t, dev)),\n\tTP_fast_assign(__entry->dev = inode->i_sb->s_dev;),\n"
       "\tTP_printk(\"dev %d\", __entry->dev)\n);\n"
       "DEFINE_EVENT(ext4__write_begin, ext4_write_begin,\n"
       "\tTP_PROTO(struct inode *inode, loff_t pos, unsigned int len),\n\tTP_ARGS(inode, pos, len));\n"
       "DECLARE_EVENT_CLASS(ext4__write_begin, TP_PROTO(struct inode *inode), TP_ARGS(inode));\n",
       {"trace_ext4_free_inode 1-7", "trace_ext4_write_begin 8-10"}},
      {"a trace header's shorthand for tracepoint macros, each invocation an event",
       "#define DEFINE_BMAP_EVENT(name) \\\nDEFINE_EVENT(xfs_bmap_class, name, \\\n"
       "\tTP_PROTO(struct xfs_inode *ip, int state), \\\n\tTP_ARGS(ip, state))\n"
       "DEFINE_BMAP_EVENT(xfs_iext_insert);\nDEFINE_BMAP_EVENT(xfs_iext_remove);\n",
       {"trace_xfs_iext_insert 4-4", "trace_xfs_iext_remove 5-5"}},
      // lib/atomic64.c: the second definition, after the `#undef`, makes no
      // `_return` function; the function written after the invocations,
      // right below a `#define` over several lines, is its own.
      {"a macro defined again after its #undef",
       "#define OP(op) \\\nlong atomic_##op(long v) { return v; }\n"
       "#define OP_RETURN(op) \\\nlong atomic_##op##_return(long v) { return v; }\n"
       "#define OPS(op) \\\n\tOP(op) \\\n\tOP_RETURN(op)\n"
       "OPS(add)\n#undef OPS\n#define OPS(op) \\\n\tOP(op)\n\n"
       "OPS(and)\nOPS(or)\n\n#undef OPS\n\nlong dec_if_positive(long *v)\n{\n\treturn lock(v);\n}\n",
       {"atomic_add 7-7", "atomic_add_return 7-7", "atomic_and 12-12", "atomic_or 13-13", "dec_if_positive 17-20"},
       {"dec_if_positive -> lock @20"}},
      {"a macro's parameter as the whole name",
       "#define DEFINE_GETTER(fn, field) int fn(struct s *p) { return p->field; }\n"
       "DEFINE_GETTER(get_a, a)\n",
       {"get_a 1-1"}},
      {"a body calling a callback it takes, a member and a helper",
       "#define DEFINE_RUN(name, step) \\\nint run_##name(int (*cb)(int), struct s *p) \\\n"
       "{ p->ops->go(1); step(p); return cb(helper(2)); }\n"
       "DEFINE_RUN(one, advance)\n",
       {"run_one 3-3"},
       {"run_one -> advance @4", "run_one -> helper @4"}},
      {"cleanup macros, defined in another header, name their class's helpers",
       "DEFINE_GUARD(mutex, struct mutex *, mutex_lock(_T), mutex_unlock(_T))\n"
       "DEFINE_GUARD_COND(mutex, _try, mutex_trylock(_T))\n"
       "DEFINE_LOCK_GUARD_1(spinlock, spinlock_t,\n\tspin_lock(_T->lock),\n\tspin_unlock(_T->lock))\n"
       "DEFINE_FREE(kfree, void *, if (_T) kfree(_T))\nDEFINE_GUARD_COND(mutex, (x), bad)\n",
       {"class_mutex_destructor 0-0", "class_mutex_constructor 0-0", "class_mutex_lock_ptr 0-0",
        "class_mutex_try_destructor 1-1", "class_mutex_try_constructor 1-1", "class_mutex_try_lock_ptr 1-1",
        "class_spinlock_destructor 2-4", "class_spinlock_lock_ptr 2-4", "class_spinlock_constructor 2-4",
        "__free_kfree 5-5"}},
  };
  for (const Case& c : cases) {
    auto file = parse_ok("./fs/ext4/ext4.h", c.source);
    std::vector<std::string> entities;
    for (const auto& e : file.entities)
      if (e.kind == parser::NodeKind::Function) entities.push_back(fmt::format("{} {}-{}", e.name, e.start_line, e.end_line));
    EXPECT_EQ(entities, c.entities) << c.what;
    std::vector<std::string> calls;
    for (const std::string& row : call_rows(file))
      if (!row.starts_with("./")) calls.push_back(row);
    std::vector<std::string> expected = c.calls;
    std::sort(calls.begin(), calls.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(calls, expected) << c.what;
  }
  // The signature is the head the expansion writes: it tells a `static`
  // function and the parameters a call is matched against.
  auto accessors = parse_ok("./fs/ext4/ext4.h", cases[0].source);
  const auto* journal = find_entity(accessors, "has_feature_journal");
  ASSERT_NE(journal, nullptr);
  EXPECT_EQ(journal->signature, "static inline bool has_feature_journal(struct sb *sb)");
  auto nested = parse_ok("./include/linux/page-flags.h", cases[1].source);
  const auto* dirty = find_entity(nested, "PageDirtyFlag");
  ASSERT_NE(dirty, nullptr);
  EXPECT_EQ(dirty->signature, "static __always_inline int PageDirtyFlag(struct page *page)");
  auto trace = parse_ok("./include/trace/events/ext4.h", cases[2].source);
  const auto* write_begin = find_entity(trace, "trace_ext4_write_begin");
  ASSERT_NE(write_begin, nullptr);
  EXPECT_EQ(write_begin->signature,
            "static inline void trace_ext4_write_begin(struct inode *inode, loff_t pos, unsigned int len)");
  auto shorthand = parse_ok("./fs/xfs/xfs_trace.h", cases[3].source);
  const auto* insert = find_entity(shorthand, "trace_xfs_iext_insert");
  ASSERT_NE(insert, nullptr);
  EXPECT_EQ(insert->signature, "static inline void trace_xfs_iext_insert(struct xfs_inode *ip, int state)");

  // What defines nothing: a fixed name (it would be one function again at
  // every use), calls and declarations in the body, a use inside a
  // function, a macro's own definition line, an object-like macro, text in
  // comments and strings.
  const std::vector<std::string> nothing = {
      "#define ONCE(x) static int fixed(void) { return x; }\nONCE(1)\nONCE(2)\n",
      "#define CALLS(x) helper_##x(x); int decl_##x(int);\nCALLS(a)\n",
      "#define MAKE(x) int make_##x(void) { return 0; }\nvoid f(void) {\n\tMAKE(inner)\n}\n",
      "#define VALUE(x) (x + 1)\n#define LIMIT 10\nint v = VALUE(LIMIT);\n",
      "#define MAKE(x) int make_##x(void) { return 0; }\n/* MAKE(comment) */\nconst char *s = \"MAKE(str)\";\n",
  };
  for (const std::string& source : nothing) {
    auto file = parse_ok("./k.c", source);
    for (const auto& e : file.entities)
      EXPECT_FALSE(e.name.starts_with("make_") || e.name.starts_with("helper_") || e.name.starts_with("decl_") ||
                   e.name == "fixed")
          << e.name << " in " << source;
  }
}

// A header of templates whose heads and file level go through a library's
// macros (RapidJSON's document.h): a result type chosen by a condition,
// `RAPIDJSON_DISABLEIF_RETURN((cond), (T&))`, a mark after a head before
// its line comment and an `#if` twin of the head, and pragma stand-ins at
// file level (`RAPIDJSON_DIAG_OFF(padded)` closing an `#ifdef` block,
// `RAPIDJSON_DIAG_POP` before the guard's `#endif`). Each cost the class
// its methods, or the whole header its classes.
TEST(CWalker, TemplateClassesKeepTheirMethodsPastLibraryMacros) {
  auto file = parse_ok("./include/rapidjson/document.h", R"(#ifndef RAPIDJSON_DOCUMENT_H_
#define RAPIDJSON_DOCUMENT_H_
#include "reader.h"
RAPIDJSON_DIAG_PUSH
#ifdef __clang__
RAPIDJSON_DIAG_OFF(padded)
RAPIDJSON_DIAG_OFF(switch-enum)
#endif
RAPIDJSON_NAMESPACE_BEGIN
template <typename Encoding, typename Allocator = MemoryPoolAllocator<> >
class GenericValue {
public:
    GenericValue() RAPIDJSON_NOEXCEPT : data_() { data_.f.flags = kNullFlag; }
#ifndef RAPIDJSON_DOXYGEN_RUNNING // hide SFINAE from Doxygen
    template <typename T>
    explicit GenericValue(T b, RAPIDJSON_ENABLEIF((internal::IsSame<bool, T>))) RAPIDJSON_NOEXCEPT  // See #472
#else
    explicit GenericValue(bool b) RAPIDJSON_NOEXCEPT
#endif
        : data_() {
        data_.f.flags = b ? kTrueFlag : kFalseFlag;
    }
    template <typename T>
    RAPIDJSON_DISABLEIF_RETURN((internal::IsPointer<T>), (GenericValue&))
    operator=(T value) {
        GenericValue v(value);
        return *this = v;
    }
    template <typename T>
    RAPIDJSON_DISABLEIF_RETURN((internal::NotExpr<internal::IsSame<typename internal::RemoveConst<T>::Type, Ch> >),(GenericValue&)) operator[](T* name) {
        GenericValue n(StringRef(name));
        return (*this)[n];
    }
    int GetInt() const { return Read(data_.n.i.i); }
    bool IsNull() const { return data_.f.flags == kNullFlag; }
};
typedef GenericValue<UTF8<> > Value;
template <bool Const, typename ValueT>
class GenericArray {
public:
    ValueType& operator[](SizeType index) const { return value_[index]; }
    SizeType Size() const { return value_.Size(); }
};
RAPIDJSON_NAMESPACE_END
RAPIDJSON_DIAG_POP

#endif // RAPIDJSON_DOCUMENT_H_
)");
  const std::vector<std::string> entities = entity_spans(file);
  for (const char* want : {"CLASS GenericValue 10-35", "METHOD GetInt 33-33", "METHOD IsNull 34-34", "CLASS GenericArray 38-42", "METHOD GenericValue 15-21",
                           "METHOD Size 41-41"})
    EXPECT_THAT(entities, ::testing::Contains(want)) << ::testing::PrintToString(entities);
  EXPECT_THAT(call_rows(file), ::testing::Contains("GetInt -> Read @34"));
}

// A macro standing for a parameter's type (c4core's `C4_NC2C(U) *s_`, a
// const-qualified `U`) ends neither the class nor its methods.
TEST(CWalker, ParameterTypesWrittenAsMacrosKeepTheClass) {
  auto file = parse_ok("./c4/substr.hpp", R"(#pragma once
namespace c4 {
template<class C>
struct basic_substring
{
    template<size_t N, class U=NCC_> explicit basic_substring(C4_NC2C(U) (&s_)[N]) { str = s_; len = N-1; }
    template<          class U=NCC_> void assign(C4_NC2C(U) *s_, size_t len_) { str = s_; len = len_; }
    bool empty() const { return (len == 0 || str == nullptr); }
    basic_substring sub(size_t first) const { return basic_substring(str + first, len - first); }
};
}
)");
  const std::vector<std::string> entities = entity_spans(file);
  for (const char* want : {"STRUCT basic_substring 3-9", "METHOD empty 7-7", "METHOD sub 8-8"})
    EXPECT_THAT(entities, ::testing::Contains(want)) << ::testing::PrintToString(entities);
}

// In C a parameter's type macro stands in a head outside every brace:
// radeon's `if (RREG32(reg) & mask)` and `(FOO(x) * y)` in a body are calls
// of the macro, which the type rule blanked; a head's `FOO(u8) *p` and a
// global's `(BAR(x) & 1)` keep their readings.
TEST(CWalker, CCallsOfCapitalsBeforeAnOperatorAreCalls) {
  auto file = parse_ok("./drivers/gpu/r600.c", R"(int set_mode(TYPE_OF(u8) *p, int mode);
int masked(struct dev *rdev, int x)
{
	if (RREG32(MC_STATUS) & PWR_STATE)
		return (RREG32(LB_SYNC) & MASK) >> 2;
	return x + SCALE(x) * 4 + f(x, WIDTH(x) * x);
}
)");
  EXPECT_THAT(call_rows(file), ::testing::IsSupersetOf({"masked -> RREG32 @4", "masked -> RREG32 @5",
                                                         "masked -> SCALE @6", "masked -> WIDTH @6"}));
  const std::vector<std::string> entities = entity_spans(file);
  EXPECT_THAT(entities, ::testing::Contains("FUNCTION masked 1-6")) << ::testing::PrintToString(entities);
  EXPECT_THAT(call_rows(file), ::testing::Not(::testing::Contains(::testing::HasSubstr("TYPE_OF"))));
}

// A class template whose head, access labels, try blocks and qualifiers
// are written by configuration macros and directives (nlohmann's
// `basic_json`) keeps its methods: the grammar read none of them as the
// class's, and took `JSON_CATCH` for a method.
TEST(CWalker, ClassWrittenThroughConfigurationMacrosKeepsItsMethods) {
  constexpr std::string_view kHeader = R"(#pragma once
namespace nlohmann {
NLOHMANN_BASIC_JSON_TPL_DECLARATION
class basic_json
{
  private:
    using basic_json_t = NLOHMANN_BASIC_JSON_TPL;

  JSON_PRIVATE_UNLESS_TESTED:
    using lexer = ::nlohmann::detail::lexer_base<basic_json>;

  public:
    JSON_HEDLEY_WARN_UNUSED_RESULT
    static basic_json meta()
    {
        return basic_json();
    }

    void assert_invariant(bool check_parents = true) const noexcept
    {
        JSON_TRY
        {
            check(check_parents);
        }
        JSON_CATCH(...) {} // LCOV_EXCL_LINE
    }

    template < typename ValueType, typename std::enable_if <
                   detail::conjunction <
                       detail::negation<std::is_pointer<ValueType>>,
#if defined(JSON_HAS_CPP_17)
                       detail::negation<std::is_same<ValueType, std::string_view>>,
#endif
                       detail::is_detected_lazy<detail::get_template_function, const basic_json_t&, ValueType>
                       >::value, int >::type = 0 >
    operator ValueType() const
    {
        return get<ValueType>();
    }

    template<typename ValueType>
#if defined(JSON_HAS_CPP_14)
    constexpr
#endif
    auto get_ptr() const noexcept -> decltype(get_impl_ptr(static_cast<ValueType>(nullptr)))
    {
        return get_impl_ptr(static_cast<ValueType>(nullptr));
    }

    reference at(size_type idx)
    {
        JSON_TRY
        {
            return set_parent(m_value.array->at(idx));
        }
        JSON_CATCH (std::out_of_range&)
        {
            JSON_THROW(out_of_range::create(401, "array index is out of range", this));
        }
    }

    bool is_array() const noexcept { return m_type == value_t::array; }
};
}
)";
  auto file = parse_ok("./nlohmann/json.hpp", kHeader);
  EXPECT_THAT(entity_spans(file), ::testing::IsSupersetOf({"CLASS basic_json 3-62", "METHOD meta 13-16",
                                                           "METHOD assert_invariant 18-25", "METHOD get_ptr 42-47",
                                                           "METHOD at 49-59", "METHOD is_array 61-61"}));
  for (const auto& e : file.entities) EXPECT_NE(e.name, "JSON_CATCH");
  EXPECT_THAT(call_rows(file), ::testing::IsSupersetOf({"assert_invariant -> check @23", "at -> set_parent @54"}));
}

// A template parameter a macro writes whole, `enable_if` behind a macro of
// the project's, is no parameter the grammar reads: the class around it
// keeps its methods, before the template and after it.
TEST(CWalker, TemplateParametersAMacroWritesKeepTheClass) {
  constexpr std::string_view kHeader = R"(#pragma once
#define REQUIRES(msg, ...) class=typename std::enable_if<__VA_ARGS__::value>::type
namespace ValueFlow
{
    class CPPCHECKLIB Value {
    public:
        bool operator!=(const Value &rhs) const {
            return !(*this == rhs);
        }

        template<class T, REQUIRES("T must be an arithmetic type", std::is_arithmetic<T> )>
        bool equalTo(const T& x) const {
            return x == x;
        }

        template<class T,
                 REQUIRES("T must be an integer", std::is_integral<T>)>
        void setValue(T v) { intvalue = v; }

        bool isKnown() const {
            return known;
        }
        long long intvalue;
        bool known;
    };
}
)";
  auto file = parse_ok("./lib/vfvalue.h", kHeader);
  EXPECT_THAT(entity_spans(file), ::testing::IsSupersetOf({"CLASS Value 4-24", "METHOD equalTo 11-13",
                                                           "METHOD setValue 17-17", "METHOD isKnown 19-21"}));
}

// A C++ parameter with a default is one of the function's parameters.
TEST(CWalker, CppParametersWithDefaultsAreParameters) {
  auto file = parse_ok("./loader_example.cc",
                       "static bool TestLoadObj(const char* filename, const char* basepath = NULL,\n"
                       "                        bool triangulate = true) {\n  return load(filename, basepath, triangulate);\n}\n");
  ASSERT_EQ(file.entities.size(), 2u);
  std::vector<std::string> parameters;
  for (const auto& p : file.entities[1].parameters)
    parameters.push_back(p.name + ":" + p.type_annotation.value_or("") + "=" + p.default_value.value_or(""));
  EXPECT_THAT(parameters, ElementsAre("* filename:char=", "* basepath:char=NULL", "triangulate:bool=true"));
}

// A macro invoked as a statement with one name (`TEST_CASE(parses);`) is
// what the grammar reads as a declaration of that name; it is the macro's
// call, and the name it is handed a call of its own, marked with the
// macro and the place, for the resolver to keep or drop, at the line the
// name is written on (a list may run on over several). Names of
// constants, a caller's file level and a member's call hand nothing on,
// nor does a name the list also calls, on whichever of its lines.
TEST(CWalker, NamesHandedToMacrosAreCallsTheMacroMayMake) {
  for (const char* path : {"./test/testbool.cpp", "./src/steps.c"}) {
    SCOPED_TRACE(path);
    auto file = parse_ok(path, R"(void run(int depth) {
  TEST_CASE(bitwise);
  RUN(setup, depth, MAX_DEPTH);
  lower_case(helper);
  RUN(first,
      depth,
      later);
  RETURN(make(1),
         make);
}
EXPORT_SYMBOL(run);
)");
    std::vector<std::string> rows;
    for (const auto& c : file.calls)
      rows.push_back(c.caller + " -> " + c.callee + " @" + std::to_string(c.line) +
                     (c.macro_argument.empty() ? "" : " via " + c.macro_argument));
    EXPECT_THAT(rows, ::testing::IsSupersetOf({"run -> TEST_CASE @2", "run -> bitwise @2 via TEST_CASE:0",
                                               "run -> RUN @3", "run -> setup @3 via RUN:0", "run -> depth @3 via RUN:1",
                                               "run -> first @5 via RUN:0", "run -> depth @6 via RUN:1",
                                               "run -> later @7 via RUN:2", "run -> make @8"}));
    for (const std::string& row : rows) {
      EXPECT_EQ(row.find("MAX_DEPTH via"), std::string::npos) << row;
      EXPECT_EQ(row.find("helper via"), std::string::npos) << row;
      EXPECT_EQ(row.find("lower_case:"), std::string::npos) << row;
      EXPECT_EQ(row.find("EXPORT_SYMBOL:"), std::string::npos) << row;
      EXPECT_EQ(row.find("via RETURN:"), std::string::npos) << row;
    }
  }
}

// Classes a C++ file's own macros declare where it invokes them among
// declarations, as POCO declares its exceptions: each named by an
// argument, in the namespaces around the invocation, over the base the
// expansion writes; what the grammar made of the invocation is no call.
// A class of a fixed name, or an invocation inside a function, declares
// none.
TEST(CWalker, ClassesAFilesMacrosDeclareAreClassesOfTheFile) {
  auto file = parse_ok("./Foundation/include/Poco/Exception.h", R"(#pragma once
namespace Poco {
class Exception {};
#define DECLARE_CODE(API, CLS, BASE, CODE) \
	class API CLS: public BASE \
	{ \
	public: \
		CLS(int code = CODE); \
	};
#define DECLARE(API, CLS, BASE) \
	DECLARE_CODE(API, CLS, BASE, 0)
#define FIXED(X) class Fixed { int x = X; };
DECLARE(Foundation_API, LogicException, Exception)
DECLARE(Foundation_API, InvalidArgumentException,
        LogicException)
FIXED(3)
inline void raise() {
  DECLARE(Foundation_API, Inner, Exception);
}
}
)");
  std::vector<std::string> rows;
  for (const auto& e : file.entities)
    if (e.kind == parser::NodeKind::Class || e.kind == parser::NodeKind::Type)
      rows.push_back(fmt::format("{} {} {} {}-{}", parser::node_kind_label(e.kind), e.name, e.parent.value_or("-"),
                                 e.start_line, e.end_line));
  EXPECT_THAT(rows, ElementsAre("CLASS Exception Poco 2-2", "CLASS LogicException Poco 12-12",
                                "TYPE LogicException::extends::Exception LogicException 12-12",
                                "CLASS InvalidArgumentException Poco 13-14",
                                "TYPE InvalidArgumentException::extends::LogicException InvalidArgumentException 13-14"));
  for (const std::string& call : call_rows(file)) {
    EXPECT_EQ(call.find("-> LogicException"), std::string::npos) << call;
    EXPECT_EQ(call.find("-> DECLARE @13"), std::string::npos) << call;
  }
}

// `int PRIV(auto_possess)(..)` of PCRE2, whose `PRIV(name)` pastes a
// prefix on in another header: the function is named by the invocation
// as written, never `PRIV`, which every other function made so would
// share (and every `PRIV(x)(..)` then call).
TEST(CWalker, FunctionsNamedThroughAMacroKeepTheInvocationAsTheirName) {
  auto file = parse_ok("./src/pcre2_auto_possess.c", R"(#include "pcre2_internal.h"
int
PRIV(auto_possess)(PCRE2_UCHAR *code, const compile_block *cb)
{
return PRIV(ord2utf)(code[0], code);
}
static int helper(int n) { return n; }
)");
  EXPECT_THAT(entity_spans(file), ElementsAre("FUNCTION PRIV(auto_possess) 1-5", "FUNCTION helper 6-6"));
}
namespace {

// A C function's body holds no definition: macro lines in one (Linux's
// matroxfb, `CRITFLAGS DBG(__func__) CRITBEGIN if (..) {`) are no
// function `DBG`, and the calls after them stay the enclosing function's.
// A GCC nested function, its parameters declared, is still one.
TEST(CWalker, MacroLinesInAFunctionBodyDefineNoFunction) {
  auto file = parse_ok("./drivers/accel.c", R"(static void bmove(struct info *minfo, int sy, int dy)
{
	int end;
	CRITFLAGS

	DBG(__func__)

	CRITBEGIN

	if (dy < sy) {
		mga_fifo(4);
	}
	mga_outl(end);
}

int outer(int a)
{
	int inner(int x) { return twice(x); }
	return inner(a);
}
)");
  EXPECT_THAT(entity_spans(file), ElementsAre("FUNCTION bmove 0-13", "FUNCTION outer 15-19", "FUNCTION inner 17-17"));
  EXPECT_THAT(call_rows(file), ElementsAre("bmove -> mga_fifo @11", "bmove -> mga_outl @13", "inner -> twice @18",
                                           "outer -> inner @19"));
}

TEST(CWalker, CallsOfCapitalsRightAfterADirectiveLineAreCalls) {
  // (A directive's last word is no declared name, nor its `)` a parameter
  // list, that such a call would annotate.)
  auto file = parse_ok("./kernel/sched/debug.c", R"(void show(struct se *se)
{
#define PN(F) SEQ_printf(m, F)
	PN(se->exec_start);
#ifdef CONFIG_SMP
	WARN_ON(se->cpu);
#endif
#undef PN
	BUG_ON(se->cpu);
}
)");
  EXPECT_THAT(call_rows(file),
              ::testing::UnorderedElementsAre("show -> BUG_ON @9", "show -> SEQ_printf @4", "show -> WARN_ON @6"));
}

}  // namespace

namespace {

// Sound codecs declare their gain tables through a macro standing in for
// the declarator, its empty last argument after a comma (`static const
// DECLARE_TLV_DB_RANGE(name, ..., TLV_DB_SCALE_ITEM(..),\n);`), right above
// a control's handler: the handler is still a function.
TEST(CWalker, AFunctionAfterAMacroDeclaratorIsKept) {
  auto file = parse_ok("./sound/soc/codecs/sta32x.c", R"c(static const DECLARE_TLV_DB_RANGE(tlv,
	0, 1, TLV_DB_SCALE_ITEM(-9000, 600, 0), 2, 5, TLV_DB_SCALE_ITEM(-8100, 300, 0),
);

static int sta32x_get(struct snd_kcontrol *kcontrol, int list[] /* a, b, */)
{
	return snd_get(kcontrol, f(1, 2), "x,)");
}
)c");
  EXPECT_THAT(entity_spans(file), ElementsAre("FUNCTION sta32x_get 4-7"));
  EXPECT_THAT(call_rows(file), ElementsAre("sta32x_get -> snd_get @7", "sta32x_get -> f @7"));
}

// Past a few lines of such arguments, with or without the comma.
TEST(CWalker, AFunctionAfterAMacroDeclaratorOverLinesIsKept) {
  auto file = parse_ok("./sound/soc/codecs/rt5631.c", R"(static const DECLARE_TLV_DB_RANGE(mic_bst_tlv,
	0, 0, TLV_DB_SCALE_ITEM(2000, 0, 0),
	1, 1, TLV_DB_SCALE_ITEM(2400, 0, 0),
	2, 2, TLV_DB_SCALE_ITEM(3000, 0, 0),
	3, 5, TLV_DB_SCALE_ITEM(3000, 500, 0)
);
static DEFINE_MUTEX(lock);
static int FOO(int a, int b);

static int rt5631_dmic_get(struct snd_kcontrol *kcontrol,
		struct snd_ctl_elem_value *ucontrol)
{
	return snd_get(kcontrol);
}
)");
  EXPECT_THAT(entity_spans(file), ElementsAre("FUNCTION rt5631_dmic_get 9-13"));
}

// A switch whose cases a macro writes, several uses to a line and no `;`
// (Linux's `netdev_cmd_to_name`): the function is kept whole, and so is
// the call after it.
TEST(CWalker, AFunctionOfStatementMacroRunsIsKept) {
  auto file = parse_ok("./net/core/dev.c", R"(const char *netdev_cmd_to_name(enum netdev_cmd cmd)
{
#define N(val) 						\
	case NETDEV_##val:				\
		return "NETDEV_" __stringify(val);
	switch (cmd) {
	N(UP) N(DOWN) N(REBOOT) N(CHANGE) N(REGISTER) N(UNREGISTER)
	N(CHANGEMTU) N(CHANGEADDR) N(GOING_DOWN) N(CHANGENAME) N(FEAT_CHANGE)
	N(BONDING_FAILOVER) N(PRE_UP) N(PRE_TYPE_CHANGE) N(POST_TYPE_CHANGE)
	N(POST_INIT) N(RELEASE) N(NOTIFY_PEERS) N(JOIN) N(CHANGEUPPER)
	N(RESEND_IGMP) N(PRECHANGEMTU) N(CHANGEINFODATA) N(BONDING_INFO)
	N(PRECHANGEUPPER) N(CHANGELOWERSTATE) N(UDP_TUNNEL_PUSH_INFO)
	N(UDP_TUNNEL_DROP_INFO) N(CHANGE_TX_QUEUE_LEN)
	N(CVLAN_FILTER_PUSH_INFO) N(CVLAN_FILTER_DROP_INFO)
	N(SVLAN_FILTER_PUSH_INFO) N(SVLAN_FILTER_DROP_INFO)
	N(PRE_CHANGEADDR) N(OFFLOAD_XSTATS_ENABLE) N(OFFLOAD_XSTATS_DISABLE)
	N(OFFLOAD_XSTATS_REPORT_USED) N(OFFLOAD_XSTATS_REPORT_DELTA)
	}
#undef N
	return "UNKNOWN_NETDEV_EVENT";
}

static int call_netdevice_notifier(int val)
{
	return netdev_cmd_to_name(val) != 0;
}
)");
  EXPECT_THAT(entity_spans(file), ElementsAre("FUNCTION netdev_cmd_to_name 0-20", "FUNCTION call_netdevice_notifier 22-25"));
  // (The uses' own calls, `__stringify` of the macro's body, are read as
  // any use's.)
  EXPECT_THAT(call_rows(file), ::testing::Contains("call_netdevice_notifier -> netdev_cmd_to_name @25"));
}

// A `#if 0` / `#else` among an initializer's elements (lg2160.c's
// `lg216x_initialize`): the function is kept with its calls.
TEST(CWalker, AFunctionWithAnInitializerOfALiteralsBranchesIsKept) {
  auto file = parse_ok("./drivers/media/dvb-frontends/lg2160.c", R"(static int lg216x_initialize(struct lg216x_state *state)
{
	int ret;

	static struct lg216x_reg lg2160_init[] = {
#if 0
		{ .reg = 0x0015, .val = 0xe6 },
#else
		{ .reg = 0x0015, .val = 0xf7 },
		{ .reg = 0x001b, .val = 0x52 },
		{ .reg = 0x0208, .val = 0x00 },
		{ .reg = 0x0209, .val = 0x82 },
		{ .reg = 0x0210, .val = 0xf9 },
		{ .reg = 0x020a, .val = 0x00 },
		{ .reg = 0x020b, .val = 0x82 },
		{ .reg = 0x020d, .val = 0x28 },
		{ .reg = 0x020f, .val = 0x14 },
#endif
	};

	static struct lg216x_reg lg2161_init[] = {
		{ .reg = 0x0000, .val = 0x41 },
		{ .reg = 0x0001, .val = 0xfb },
		{ .reg = 0x0216, .val = 0x00 },
		{ .reg = 0x0219, .val = 0x00 },
		{ .reg = 0x021b, .val = 0x55 },
		{ .reg = 0x0606, .val = 0x0a },
	};

	switch (state->cfg->lg_chip) {
	case LG2160:
		ret = lg216x_write_regs(state,
					lg2160_init, ARRAY_SIZE(lg2160_init));
		break;
	case LG2161:
		ret = lg216x_write_regs(state,
					lg2161_init, ARRAY_SIZE(lg2161_init));
		break;
	default:
		ret = -EINVAL;
		break;
	}
	if (lg_fail(ret))
		goto fail;

	ret = lg216x_soft_reset(state);
	lg_fail(ret);
fail:
	return ret;
)");
  EXPECT_THAT(entity_spans(file), ::testing::Contains("FUNCTION lg216x_initialize 0-48"));
  EXPECT_THAT(call_rows(file), ::testing::Contains("lg216x_initialize -> lg216x_soft_reset @46"));
}

}  // namespace
