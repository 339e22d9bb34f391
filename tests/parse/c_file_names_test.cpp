// What a C file's FILE node keeps for the calls of other files: the names
// it defines as macros whatever the build, its `static inline` stand-ins
// for functions it declares in another branch, and what its function-like
// macros' bodies call.
#include <gtest/gtest.h>

#include <string>

#include "parse/build_configuration.h"
#include "parse/header_macros.h"
#include "parse/parse_source_file.h"

namespace {

// Feeds small C sources, held in tables, through the parser and compares the exact text that the
// file's first entity carries in its return_type, then hands strings of the same format to the
// decoders that read it back. The text is a row of sections joined by semicolons, each opened by a
// word such as #define, #else, #call, #body or #before. Tables with scoped C++ bodies skip this
// helper and ask macro_body_calls directly, and the table with a configuration compares each
// source parsed with it and without it. The helper gives every source the same header path, so a
// result depends on the source alone.
std::string kept_names(const std::string& source) {
  auto parsed = parser::parse_source_file("./include/linux/lock.h", source);
  // EXPECT rather than ASSERT, because the fatal form returns without a value and cannot stand in
  // a function that returns a string. The check on the next line therefore has to stop the code
  // before it dereferences a failed parse.
  EXPECT_TRUE(parsed);
  // The marker is no text that a table expects, so a failed parse cannot pass for a file that
  // keeps nothing, whose expected text is empty.
  if (!parsed || parsed->entities.empty()) return "(unparsed)";
  // The FILE entity comes first in the list. An absent return_type and an empty one both read as
  // "" here, so a case expecting "" accepts either.
  return parsed->entities.front().return_type.value_or("");
}

// The first half checks the text the parser writes, the second half the decoders that split such
// text again. Both sides share the format only through these strings, so a changed separator or
// mark has to be changed in the cases of both halves.
TEST(CFileNames, KeepsTheMacrosEveryBuildDefinesAndTheInlinesThatStandInForADeclaration) {
  // The function is declared under CONFIG_FEAT and defined as an inline in the #else, which gives
  // "#else feat". One case uses the source alone and another puts a macro before it, to show that
  // the #else section falls between #define and #body.
  const std::string stub =
      "#ifdef CONFIG_FEAT\nint feat(int x);\n#else\nstatic inline int feat(int x) { return 0; }\n#endif\n";
  struct Case {
    const char* what;
    // A std::string and not a literal pointer, since one case builds its source by joining a
    // literal to the stub above.
    std::string source;
    // Compared whole, so the order of sections and names counts. In #body, "lock=__lock" lists
    // calls, "after=" is a body that calls nothing, and "lock?" marks a macro that only some
    // configurations define. A star before a callee is a name the body reads without calling it,
    // and a star before the macro itself marks an object-like one whose expansion calls. "#drops
    // INIT_WORK/1" says that the parameter at index 1, f, does not occur in the body.
    std::string kept;
  };
  // When every branch defines a macro, the row keeps what all the bodies call: raw_save and
  // trace_off against raw_save alone leave "save=raw_save", and three different callees leave
  // "dbg=". In #call, "bitop:0" means argument 0 is itself called, and "bitop:0=const+" that it is
  // called with const pasted before it, so handing over _test_bit adds const_test_bit to the row
  // of test_bit. "#word32 1" is a zero-based row: the 32-bit twin stands on the second line of its
  // source. Tests of __ASSEMBLY__ and __KERNEL__ count as decided, so the macros on the chosen
  // side carry no question mark.
  for (const Case& c : std::vector<Case>{
           {"inside the include guard", "#ifndef _LOCK_H\n#define _LOCK_H\n#define lock(x) __lock(x)\n#endif\n",
            "#define lock;#body lock=__lock"},
           {"another name of a function, and a continued macro before another",
            "#define unlock __unlock\n#define multi(x) \\\n  do_it(x)\n#define after(x) x\n",
            "#define unlock multi after;#body unlock=__unlock multi=do_it after="},
           {"one branch of a conditional", "#ifdef CONFIG_SMP\n#define lock(x) __lock(x)\n#endif\n", "#body lock?"},
           {"an #ifndef that guards no file", "#ifndef arch_lock\n#define lock(x) x\n#endif\n", "#body lock?"},
           {"every branch defines it: what every body calls",
            "#ifdef CONFIG_TRACE\n#define save(f) do { raw_save(f); trace_off(); } while (0)\n#else\n"
            "#define save(f) do { raw_save(f); } while (0)\n#endif\n",
            "#body save=raw_save"},
           {"every branch of an #elif chain, none called by all",
            "#if defined(CONFIG_DYN)\n#define dbg(f) dyn_dbg(f)\n#elif defined(DEBUG)\n#define dbg(f) printk(f)\n#else\n"
            "#define dbg(f) no_printk(f)\n#endif\n",
            "#body dbg="},
           {"a branch without it, or leaving the function callable",
            "#if defined(A)\n#define one(f) a(f)\n#elif defined(B)\n#define one(f) a(f)\n#endif\n"
            "#ifdef A\n#define two(f) b(f)\n#else\n#define two(f) two(f)\n#endif\n",
            "#body one? two?"},
           {"a fallback of its own name, nested in both branches",
            "#ifndef _BUG_H\n#define _BUG_H\n#ifdef CONFIG_BUG\n#ifndef WARN\n#define WARN(c, f) ({ if (c) __warn_printk(f); })\n"
            "#endif\n#else\n#ifndef WARN\n#define WARN(c, f) ({ if (c) __warn_printk(f); no_printk(f); })\n#endif\n#endif\n"
            "#ifndef WARN_ON\n#define WARN_ON(c) ({ if (c) __WARN(); })\n#endif\n#endif\n",
            "#body WARN=__warn_printk WARN_ON=__WARN"},
           {"capitals: listed where they call",
            "#define INIT_WORK(w, f) do { __init_work(w); INIT_LIST_HEAD(&(w)->entry); } while (0)\n"
            "#define BUG_ON(c) do { if (c) asm volatile(\"ud2\"); } while (0)\n#ifdef X\n#define ONE(a) a\n#endif\n",
            "#body INIT_WORK=__init_work,INIT_LIST_HEAD ONE?;#drops INIT_WORK/1"},
           {"taken back in one configuration",
            "#define lock(x) __lock(x)\n#ifdef CONFIG_RT\n#undef lock\n#undef PAGE_SIZE\n#endif\n",
            "#define lock;#body lock=__lock lock?"},
           {"an object-like macro whose body calls, beside constants and another name, whose call calls it",
            "#define current get_current()\n#define width (4 * sizeof(long))\n#define other_name real_name\n"
            "#define u8_word unsigned\n",
            "#define current width other_name u8_word;#body *current=get_current other_name=real_name"},
           {"C's side of a test of __ASSEMBLY__",
            "#ifndef __ASSEMBLY__\n#define current get_current()\n#define lock(x) __lock(x)\n#else\n"
            "#define lock(x) asm_lock x\n#endif\n#ifdef __ASSEMBLY__\n#define unlock(x) asm_unlock(x)\n#else\n"
            "#define unlock(x) __unlock(x)\n#endif\n#if !defined(__ASSEMBLY__) && defined(CONFIG_X)\n#define x(a) y(a)\n#endif\n",
            "#body *current=get_current lock=__lock unlock=__unlock x?"},
           {"another name of a function in one branch alone stays no macro",
            "#if defined(__SANITIZE_MEMORY__)\n#define memcpy __msan_memcpy\n#endif\n#define copy_to copy_impl\n",
            "#define copy_to;#body copy_to=copy_impl"},
           {"the kernel's side of a test of __KERNEL__",
            "#ifdef __KERNEL__\n#define conf_get(d) devconf_get(d)\n#else\n#define conf_get(d) user_get(d)\n#endif\n"
            "#ifndef __KERNEL__\n#define user_only(d) user_get(d)\n#endif\n"
            "#if defined(__KERNEL__)\n#define conf_set(d) devconf_set(d)\n#endif\n",
            "#body conf_get=devconf_get conf_set=devconf_set"},
           {"bare names a function-like macro's body reads, in every branch too",
            "#define set_state(v) do { store_mb(current->state, (v)); } while (0)\n"
            "#define comm(t) ((t)->comm + (int)offset_of_comm)\n"
            "#define pasted(n) (n##_ops + x.field + 0x10 + sizeof(long) + \"current\")\n"
            "#define TASK_UID() (current->uid)\n#define arg(current) ((current)->pid)\n"
            "#ifdef CONFIG_A\n#define st(v) (current->a = v + alpha)\n#else\n#define st(v) (current->b = v)\n#endif\n",
            "#define set_state comm pasted arg;#body set_state=store_mb,*current comm=*offset_of_comm pasted= TASK_UID=*current "
            "arg= st=*current"},
           {"a name pasted from a handed one, before it or after it",
            "#define bitop(op, nr, addr) (__builtin_constant_p(nr) ? const##op(nr, addr) : op(nr, addr))\n"
            "#define test_bit(nr, addr) bitop(_test_bit, nr, addr)\n"
            "#define locked(fn, l) (fn ## _locked(l))\n#define lock_it(l) locked(take, l)\n",
            "#define bitop test_bit locked lock_it;#call bitop:0 bitop:0=const+ locked:0=+_locked;#body bitop= "
            "test_bit=bitop,_test_bit,const_test_bit,*_test_bit locked= lock_it=locked,take_locked,*take"},
           {"pastes of several segments, and a parameter pasted further down",
            "#define both(a, b) a##b(0)\n#define use_both() both(x, y)\n"
            "#define chain(op) pre##op##post(0)\n#define use_chain() chain(mid)\n"
            "#define prop_case(s, lock, prop) lock##_t: __prop_##lock##_##prop((void *)(s))\n"
            "#define prop(s, p) _Generic(*(s), prop_case(s, raw, p), prop_case(s, mutex, p))\n"
            "#define prop_ptr(s) prop(s, ptr)\n",
            "#define both use_both chain use_chain prop_case prop prop_ptr;#call chain:0=pre+post prop:1=__prop_raw_+ "
            "prop:1=__prop_mutex_+;#body both= use_both=both,xy chain= "
            "use_chain=chain,premidpost,*mid prop_case= prop=prop_case,*raw,*mutex prop_ptr=prop,__prop_raw_ptr,__prop_mutex_ptr,*ptr"},
           {"a paste that ends the body is called by the parentheses after the invocation",
            "#define CLASS(name, var) class_##name##_t var __cleanup(class_##name##_destructor) = "
            "class_##name##_constructor\n#define guard(name) CLASS(name, __UNIQUE_ID(guard))\n"
            "#define lock_scope(m) guard(mutex)(m)\n#define typed(name) struct name##_ops\n#define use_typed() typed(file)\n",
            "#define guard lock_scope typed use_typed;#call CLASS:0=class_+_constructor guard:0=class_+_constructor;"
            "#body CLASS=__cleanup guard=CLASS,__UNIQUE_ID "
            "lock_scope=guard,class_mutex_constructor,*mutex typed= use_typed=typed,*file"},
           {"pastes that name nothing the text tells",
            "#define member(op) (p->get##op(0))\n#define use_member() member(_x)\n"
            "#define cast(op) const##op(0)\n#define use_cast(v) cast((v))\n",
            "#define member use_member cast use_cast;#call cast:0=const+;#body member= use_member=member cast= use_cast=cast"},
           {"a paste ending a body makes a call only where parentheses follow its invocation",
            "#define CAT3(a, b, c) a##b##c\n#define NEW(t) make(&CAT3(obj_, t, _print))\n"
            "#define FREE(t) CAT3(obj_, t, _free)(0)\n#define PRINTER(t) CAT3(obj_, t, _print)\n",
            "#call FREE:0=obj_+_free PRINTER:0=obj_+_print;#body NEW=make,CAT3,*obj_,*_print FREE=CAT3,*obj_,*_free "
            "PRINTER=CAT3,*obj_,*_print"},
           {"a call in an argument that the macro it is handed to drops",
            "#ifdef CONFIG_LOCKDEP\nstatic inline void reader_access(int *s) {}\n#else\n# define reader_access(x)\n#endif\n"
            "#define quiet(x, y) note(y)\n"
            "#define read_begin(s) ({ reader_access(seq_ptr(s)); quiet(drop_me(s), keep_me(s)); raw_begin(s); })\n",
            "#define quiet read_begin;#body quiet=note read_begin=reader_access,quiet,keep_me,raw_begin reader_access?;"
            "#drops quiet/0"},
           {"macros naming themselves", "#define pmd_young pmd_young\n#define young(a, b) young(a, b)\n", ""},
           {"taken back", "#define gone(x) x\n#undef gone\n", ""},
           {"in a comment", "/*\n#define hidden(x) x\n*/\n", ""},
           {"constants, and a switch that may decide another file's branch",
            "#define PAGE_SIZE 4096\n#define HAVE_LOCK\n", "#before HAVE_LOCK"},
           {"an #else stand-in", stub, "#else feat"},
           {"both", "#define lock(x) __lock(x)\n" + stub, "#define lock;#else feat;#body lock=__lock"},
           {"an inline declared nowhere else", "static inline int feat(int x) { return 0; }\n", ""},
           {"a static declaration", "static int feat(int x);\nstatic inline int feat(int x) { return 0; }\n", ""},
           {"the twin a 64-bit build leaves out",
            "#if BITS_PER_LONG == 32\nstatic inline long ino(void) { return 1; }\n#else\n"
            "static inline long ino(void) { return 2; }\n#endif\n#ifndef CONFIG_64BIT\nint narrow(void);\n#endif\n",
            "#word32 1"},
           {"a declaration of the 32-bit build stands for no function",
            "#if BITS_PER_LONG == 64\nstatic inline long div(long a) { return a; }\n#elif BITS_PER_LONG == 32\n"
            "extern long div(long a);\n#endif\n",
            ""},
           {"a twin under an unknown condition",
            "#ifdef CONFIG_X86_32\nstatic inline long ino(void) { return 1; }\n#else\n"
            "static inline long ino(void) { return 2; }\n#endif\n",
            ""},
       }) {
    // Names the row in any failure below, as the rows share one assertion.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(kept_names(c.source), c.kept);
  }
  // The list ends at the semicolon, so feat of the next section is not taken for a macro. The
  // decoders return views, and a string literal as argument keeps them valid for the whole
  // comparison.
  EXPECT_EQ(parser::decode_macro_names("#define lock unlock;#else feat"),
            (std::vector<std::string_view>{"lock", "unlock"}));
  // The same text read for its other section: each decoder looks for its own opening word and
  // skips what stands before it.
  EXPECT_EQ(parser::decode_alternative_names("#define lock unlock;#else feat"), (std::vector<std::string_view>{"feat"}));
  // Several rows are parted by spaces and come back as numbers, in the order written.
  EXPECT_EQ(parser::decode_narrow_rows("#define lock;#word32 1 40"), (std::vector<std::uint64_t>{1, 40}));
  // A text without the section gives an empty list, not an error, so a caller need not test for
  // the section first.
  EXPECT_TRUE(parser::decode_narrow_rows("#define lock;#else feat").empty());
  // The names each macro's body calls, and a macro of one branch alone.
  const auto bodies = parser::decode_macro_bodies("#define lock;#call RUN:0;#body lock=__lock,note after= feat?");
  // Fatal on purpose: the lines below index up to bodies[2], and a shorter result would be read
  // past its end. The #call section between the two others must add no entry.
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_EQ(bodies[0].first, "lock");
  // Commas part the callees of one macro while spaces part the macros, which is why
  // "lock=__lock,note after=" makes two entries.
  EXPECT_EQ(bodies[0].second, (std::vector<std::string_view>{"__lock", "note"}));
  EXPECT_EQ(bodies[1].first, "after");
  // A macro that calls nothing keeps its entry with an empty list. Dropping it would make it look
  // the same as a macro the file does not define.
  EXPECT_TRUE(bodies[1].second.empty());
  // The question mark stays in the decoded name, so whoever looks a macro up by its plain name has
  // to allow for it.
  EXPECT_EQ(bodies[2].first, "feat?");
  // A macro named in #body alone is not reported as one that every build defines; only the #define
  // section says that.
  EXPECT_EQ(parser::decode_macro_names("#body lock=__lock"), std::vector<std::string_view>{});
  EXPECT_EQ(parser::decode_argument_calls("#body lock=__lock").size(), 0u);
  // A pasting entry beside an argument call: each reader takes its own.
  const auto pastes = parser::decode_argument_pastes("#define g;#call RUN:0 guard:0=class_+_constructor");
  // "RUN:0" has no equals sign and so is no paste, which leaves guard as the one entry. Fatal
  // again, because pastes[0] is read next.
  ASSERT_EQ(pastes.size(), 1u);
  EXPECT_EQ(pastes[0].macro, "guard");
  // The plus sign stands where the handed name goes: "class_+_constructor" splits into these two
  // parts, and guard(mutex) would make class_mutex_constructor of them.
  EXPECT_EQ(pastes[0].prefix, "class_");
  EXPECT_EQ(pastes[0].suffix, "_constructor");
  // The opposite filter: of the same two entries only "RUN:0" counts here, since guard's argument
  // is called under a pasted name and not under its own.
  EXPECT_EQ(parser::decode_argument_calls("#call RUN:0 guard:0=class_+_constructor").size(), 1u);
  // A Python module's variables ("name type") say nothing of macros.
  EXPECT_TRUE(parser::decode_macro_names("lock Lock;feat Feat").empty());
}

// A C++ body's call keeps the scope it is written under, so that the
// class it names can pick the member; a scope the use makes (a parameter,
// a paste, another macro's expansion) is no scope the text tells.
TEST(CFileNames, ACppBodysCallsKeepTheScopeTheyAreWrittenUnder) {
  struct Case {
    const char* what;
    std::string source;
    // One string per macro, in the order of definition, with the names that are read but not
    // called, marked by a star, after the calls.
    std::vector<std::string> bodies;
  };
  // After a callee, "@" opens its arguments, parted by bars: "$1" is the macro's own parameter at
  // index 1, a quote mark a text, 0 an integer and an apostrophe a character. So ToJson(actual,
  // #actual, 2, 'c') becomes ToJson@$1|"|0|', and pred2@|$1 leaves its first place empty because
  // that argument is no parameter. "&PRED2:0:" before a name says that it is handed to PRED2 as
  // argument 0. "<>" after a callee tells that template arguments were written, without keeping
  // them.
  for (const Case& c : std::vector<Case>{
           {"a class's member through template arguments over lines, from the global namespace",
            "#define REG(a, parent) int r_##a = ::testing::internal::SuiteApiResolver< \\\n"
            "    parent>::GetSetUp(__FILE__, __LINE__)\n",
            {"REG=::testing::internal::SuiteApiResolver::GetSetUp,*SuiteApiResolver"}},
           {"nested template arguments, a namespace's function and a bare call",
            "#define TYPED(a, b) Outer<a, Sel<Name(a, b)>>::Register(\"\"); ns::detail::Help(0); Plain(1)\n",
            {"TYPED=Name@$0|$1,Outer::Register,ns::detail::Help,Plain,*Outer,*Sel"}},
           {"a template's call with its arguments written, beside comparisons",
            "#define FIX(t, n) REG(t, n, ::testing::internal::GetTypeId<t>()); Make<Sel<t>> (1); "
            "if (a<b && c > (d)) Other<t>; x = y < z ? w > (v) : 0\n",
            {"FIX=REG,::testing::internal::GetTypeId<>,Make<>,*Sel,*Other"}},
           {"a conversion operator to a template, and a call a member template's parameter makes dependent",
            "#define ACT(name) class name##Action { \\\n  template <typename F> \\\n"
            "  operator ::testing::Action<F>() const { return ::testing::internal::MakeAction<F, Impl>(); } \\\n"
            "  template <typename F, class... Args> void run() { Plain<Args...>(); Kept<Impl>(0); } }\n",
            {"ACT=Kept<>,*Impl"}},
           {"scopes only the use makes, and the global namespace alone",
            "#define USE(parent, x) parent::SetUp(); x##_helper::Run(); CLASS_(x)::Go(); ::Free(1)\n",
            {"USE=SetUp,Run,CLASS_,Go,Free"}},
           // (Handed to another file's macro, which may call it there; a
           // scope a parameter makes, a bare name, a constant's capitals
           // and a lower-case callee are not handed so.)
           {"a function written under its scope and handed to a macro of capitals",
            "#define EQ(a, b) PRED2(::testing::internal::EqHelper::Compare, a, b)\n"
            "#define NE(T, a) PRED2(T::Compare, a, ns::Helper::go(a)); PRED2(Compare, ns::KIND); "
            "pred2(ns::Helper::Compare, a)\n",
            {"EQ=PRED2,&PRED2:0:::testing::internal::EqHelper::Compare,*Compare",
             "NE=PRED2,ns::Helper::go@$1,pred2@|$1,*Compare"}},
           // (Which of the use's arguments a call hands on, so that their
           // kinds may choose among its overloads; a call handing on none
           // says nothing of its arguments.)
           {"calls handing on the use's arguments beside literals and texts made of them",
            "#define STR_EQ(expected, actual) \\\n  check(Json::ToJson(expected), ToJson(actual, #actual, 2, 'c'), "
            "#expected, 1, \"x\", actual + 1)\n",
            {"STR_EQ=check,Json::ToJson@$0,ToJson@$1|\"|0|'"}},
       }) {
    SCOPED_TRACE(c.what);
    // Asks for the bodies directly and not through a parsed file, so the result is a list of rows
    // and not the joined text with its section words.
    EXPECT_EQ(parser::macro_body_calls(c.source, {}, nullptr, true), c.bodies);
  }
}

// A configured tree's macros: of the branches a test the build decides
// opens, the one it compiles defines the macro as if no test were there,
// and those it leaves out define nothing; the branches of a test it
// cannot decide are weighed as without a configuration.
TEST(CFileNames, AConfiguredTreesMacrosAreTheBranchItsBuildCompiles) {
  // CONFIG_SMP, CONFIG_CORE and CONFIG_OFF are used by the cases but absent here, and absent
  // options count as off. CONFIG_NR_CPUS decides tests of NR_CPUS as well: at 64, "NR_CPUS == 1"
  // is false and each_cpu takes its #else body.
  const auto configuration = parser::read_autoconf(
      "#define CONFIG_PREEMPT_COUNT 1\n#define CONFIG_DYN 1\n#define CONFIG_ON 1\n#define CONFIG_NR_CPUS 64\n");
  // Every case dereferences the configuration, so the test must end here if it could not be read.
  ASSERT_TRUE(configuration);
  struct Case {
    const char* what;
    std::string source;
    // What the same source keeps with the configuration above and with none.
    std::string configured, plain;
  };
  // A test may be decided although part of it is unknown: CONFIG_DYN is on, so "CONFIG_DYN or
  // (CONFIG_CORE and DYN_MODULE)" holds whatever DYN_MODULE is. An open test keeps its branches:
  // with CONFIG_ON set, k loses only its last body d, the other two share b, and the rows
  // "k?FOO=b,c" and "k?!FOO=b" tell them apart. Without a configuration all three bodies count,
  // nothing is common to them, and "k=" is left.
  for (const Case& c : std::vector<Case>{
           {"a feature the build has, and its stub",
            "#ifdef CONFIG_PREEMPT_COUNT\n#define preempt_off() do { count_inc(); } while (0)\n#else\n"
            "#define preempt_off() barrier()\n#endif\n",
            "#body preempt_off=count_inc", "#body preempt_off="},
           {"a test the build decides though it names another macro",
            "#if defined(CONFIG_DYN) || \\\n  (defined(CONFIG_CORE) && defined(DYN_MODULE))\n#define dbg(f) dyn_dbg(f)\n"
            "#elif defined(DEBUG)\n#define dbg(f) printk(f)\n#else\n#define dbg(f) no_printk(f)\n#endif\n",
            "#body dbg=dyn_dbg", "#body dbg="},
           {"the only definition left out, nested ones too",
            "#ifdef CONFIG_SMP\n#define lock(x) __lock(x)\n#ifdef CONFIG_ON\n#define inner(x) in(x)\n#endif\n#endif\n",
            "", "#body inner? lock?"},
           {"a branch left out before undecided ones",
            "#if defined(CONFIG_OFF)\n#define m(x) a(x)\n#elif defined(FOO)\n#define m(x) b(x) + c(x)\n#else\n"
            "#define m(x) b(x)\n#endif\n",
            "#body m=b", "#body m="},
           {"an undecided test, then a branch the build compiles in its place",
            "#ifdef FOO\n#define k(x) b(x) + c(x)\n#elif defined(CONFIG_ON)\n#define k(x) b(x)\n#else\n#define k(x) d(x)\n#endif\n",
            "#body k=b k?FOO=b,c k?!FOO=b", "#body k="},
           {"a macro of the build's branch that calls what it is handed, and one that pastes it",
            "#if defined(CONFIG_DYN)\n#define dyn_call(fmt, func, ...) do { if (on(fmt)) func(__VA_ARGS__); } while (0)\n"
            "#define dyn_class(name) class_##name##_get\n#else\n#define dyn_call(fmt, func, ...) off(fmt)\n#endif\n",
            "#call dyn_call:1 dyn_class:0=class_+_get;#body dyn_call=on dyn_class=", "#body dyn_call= dyn_class?"},
           {"a uniprocessor build's twin",
            "#if NR_CPUS == 1\n#define each_cpu(c) for ((c) = 0; (c) < 1; (c)++)\n#else\n"
            "#define each_cpu(c) each_bit(c)\n#endif\n",
            "#body each_cpu=each_bit", "#body each_cpu="},
       }) {
    SCOPED_TRACE(c.what);
    // A new cache and tree for each row, so that no case can see what an earlier one left in them.
    parser::ParserCache cache;
    parser::SyntaxTree tree;
    // Takes the address of the value inside the result above, which lives until the test ends and
    // so outlasts each parse. The path is the one kept_names uses, which leaves the configuration
    // as the only difference between the two readings.
    auto configured = parser::parse_source_file(cache, "./include/linux/lock.h", c.source, tree, &*configuration);
    // Guards the dereference on the next line; a failure here also ends the remaining cases.
    ASSERT_TRUE(configured);
    EXPECT_EQ(configured->entities.front().return_type.value_or(""), c.configured);
    // The reading without a configuration, which shows that the expected difference comes from the
    // configuration and not from the source.
    EXPECT_EQ(kept_names(c.source), c.plain);
  }
}

// Which branch of a test of one name's definition a caller's build reads
// is the caller's files' to say: both bodies are kept beside what both
// call, and so is what a file defines where its includes see it.
TEST(CFileNames, KeepsEachBranchOfATestOfOneNamesDefinitionAndTheDefinesBeforeIncludes) {
  struct Case {
    const char* what;
    // A row such as "branch?DEBUG=likely_key" holds where DEBUG is defined,
    // "branch?!DEBUG=unlikely_key" where it is not, and "?!A&B" where both names are undefined.
    // These rows follow the plain ones, the defined side first even when the source opens with
    // #ifndef.
    std::string source, kept;
  };
  // __WARN_printf calls begin in both branches, so its plain row has begin alone, and its two
  // further rows hold each full body. Branch rows are left out where they would add nothing
  // (same), or where the test compares values (valued), is nested (nested) or asks for a
  // configuration option (option). In #before, names stand ahead of the "<" of the include that
  // follows them and "?MAYBE" is defined under a condition. BUGFLAG is kept though it has a value,
  // because an include follows it, while LIMIT, a constant after the last include, is not; SWITCH,
  // which has no value, is.
  for (const Case& c : std::vector<Case>{
           {"asm-generic's __WARN_printf, with and without an arch's __WARN_FLAGS",
            "#ifndef __WARN_FLAGS\n#define __WARN_printf(t, arg...) do { begin(); slow_fmt(t, arg); } while (0)\n#else\n"
            "#define __WARN_printf(t, arg...) do { begin(); __warn_printk(arg); __WARN_FLAGS(t); } while (0)\n#endif\n",
            "#body __WARN_printf=begin __WARN_printf?__WARN_FLAGS=begin,__warn_printk,__WARN_FLAGS "
            "__WARN_printf?!__WARN_FLAGS=begin,slow_fmt"},
           {"#if defined(X) and #if !defined X read alike",
            "#if defined(DEBUG)\n#define branch(d) likely_key(d)\n#else\n#define branch(d) unlikely_key(d)\n#endif\n"
            "#if !defined DEBUG\n#define other(d) quiet(d)\n#else\n#define other(d) loud(d)\n#endif\n",
            "#body branch= branch?DEBUG=likely_key branch?!DEBUG=unlikely_key other= other?DEBUG=loud other?!DEBUG=quiet"},
           {"bodies that call alike, a test of values, a nested test, a configuration option: no branches kept",
            "#ifdef A\n#define same(x) f(x)\n#else\n#define same(x) f(x)\n#endif\n"
            "#if A > 1\n#define valued(x) g(x)\n#else\n#define valued(x) h(x)\n#endif\n"
            "#ifdef OUTER\n#ifdef B\n#define nested(x) i(x)\n#else\n#define nested(x) j(x)\n#endif\n#endif\n"
            "#ifdef CONFIG_X\n#define option(x) k(x)\n#else\n#define option(x) l(x)\n#endif\n",
            "#body same=f valued= option= nested?"},
           {"a branch with no #else whose test needs one or two names undefined, and tests of other shapes",
            "#if !defined(HASHED_PAGE_VIRTUAL) && !defined(WANT_PAGE_VIRTUAL)\n"
            "#define page_address(page) lowmem_page_address(page)\n#endif\n"
            "#if !defined(A) || !defined(B)\n#define either(x) f(x)\n#endif\n"
            "#if !defined(A) && defined(B)\n#define mixed(x) g(x)\n#endif\n"
            "#if !defined(A) && !defined(CONFIG_B)\n#define option(x) h(x)\n#endif\n"
            "#ifndef HAVE_ARCH_HASH_64\n#define hash_64 hash_64_generic\n#endif\n"
            "#ifndef CONFIG_C\n#define configured(x) i(x)\n#endif\n",
            "#body page_address? either? mixed? option? configured? "
            "page_address?!HASHED_PAGE_VIRTUAL&WANT_PAGE_VIRTUAL=lowmem_page_address "
            "hash_64?!HAVE_ARCH_HASH_64=hash_64_generic"},
           {"a macro handed to another file's macro, a parameter and a constant not",
            "#define WARN(c, f...) warn_fmt(f)\n#define WARN_ONCE(c, f...) ONCE_IF(c, WARN, 1, f)\n"
            "#define BY(fn, c) ONCE_IF(c, fn, FLAG)\n",
            "#body WARN=warn_fmt WARN_ONCE=ONCE_IF,&ONCE_IF:1:WARN BY=ONCE_IF;#drops WARN/0"},
           {"defines before each include, maybe-made ones, switches after the last",
            "#ifndef _GUARD_H\n#define _GUARD_H\n#define DEBUG\n#include <linux/a.h>\n#define __WARN_FLAGS(f) trap(f)\n"
            "#ifdef SOME\n#define MAYBE\n#endif\n#define BUGFLAG 1\n#include <asm-generic/bug.h>\n#define LIMIT 4\n"
            "#define SWITCH\n#endif\n",
            "#body __WARN_FLAGS=trap;#before DEBUG< ?MAYBE __WARN_FLAGS,BUGFLAG<asm-generic/bug.h SWITCH"},
       }) {
    SCOPED_TRACE(c.what);
    // Read without a configuration, so the tests in these sources stay open and both sides of them
    // can be kept.
    EXPECT_EQ(kept_names(c.source), c.kept);
  }
}

}  // namespace
