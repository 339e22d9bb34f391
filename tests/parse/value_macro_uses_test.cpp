// The bare names a C function reads as values, recorded for the resolver
// to link where they are object-like macros (`current`): only names the
// function does not declare and its file does not define, read where a
// value is read, once per function.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse/parse_source_file.h"

namespace {

// Runs small C sources through the parser and compares the names it marks as value reads, each
// written as a row such as "pid -> current @2" for caller, name and line. Every source is parsed
// under one fixed .c path, so the text alone decides the result. A failed parse is reported by the
// EXPECT and yields an empty list, so a case that expects no rows still fails then.
std::vector<std::string> value_uses(const std::string& source) {
  auto parsed = parser::parse_source_file("./kernel/fork.c", source);
  EXPECT_TRUE(parsed);
  std::vector<std::string> rows;
  // EXPECT_TRUE does not leave the function, so this return keeps the loop from dereferencing a
  // failed result.
  if (!parsed) return rows;
  // Entries without the flag are skipped. Rows keep the order of the parser's list, so the
  // comparison below also checks order.
  for (const parser::ParsedCall& call : parsed->value_uses)
    if (call.value_use) rows.push_back(call.caller + " -> " + call.callee + " @" + std::to_string(call.line));
  return rows;
}

TEST(ValueMacroUses, NamesAFunctionReadsThatNothingInItsFileDeclares) {
  struct Case {
    const char* what;
    std::string source;
    std::vector<std::string> uses;
  };
  // Repeats are dropped within one line, not across lines: put_task(current, current) gives a
  // single row at 4, while current is listed again at 2 and 3. In the SYSCALL_DEFINE1 case the
  // parameter name is reported like an undeclared name, because the head is not read as a
  // definition that declares it, and the caller becomes sys_acct. In the capitals case
  // XFER_TIMEOUT is the one row, since its replacement text calls a function; CALLS takes an
  // argument and is not a bare name.
  for (const Case& c : std::vector<Case>{
           {"as an object, an operand, an argument and a returned value, once per line",
            "int pid(void) {\n  int id = current->pid;\n  if (task == current) return id;\n"
            "  put_task(current, current);\n  return current_uid;\n}\nint other(void) { return current->tgid; }\n",
            {"pid -> current @2", "pid -> task @3", "pid -> current @3", "pid -> current @4", "pid -> current_uid @5",
             "other -> current @7"}},
           {"a parameter, a local and a loop's variable",
            "int walk(struct node *current, int n) {\n  struct node *next = current;\n"
            "  for (int i = 0; i < n; i++) next = next->next;\n  return next != current;\n}\n",
            {}},
           {"what the file declares or defines at its level",
            "extern struct task *current;\nstatic int count;\nenum { state_one };\nint helper(void);\n"
            "int use(void) { return count + state_one + helper() + (current != 0); }\nint (*fp)(void) = helper;\n",
            {}},
           {"fields, callees, an assignment's target, short names and capitals",
            "int f(struct s *p) {\n  jiffies_total = p->current;\n  tick(p);\n  return ab + NR_CPUS + p->x.current;\n}\n",
            {}},
           {"a function a macro heads, which the grammar reads as no definition",
            "SYSCALL_DEFINE1(acct, const char __user *, name)\n{\n\tif (name) pin_kill(task_ns(current));\n}\n",
            {"sys_acct -> name @3", "sys_acct -> current @3"}},
           {"each declarator of a declaration of several, in parentheses, behind pointers and in arrays",
            "int many(void) {\n  int first = 1, second = first, (third) = 2, *fourth, fifth[2];\n"
            "  int (*sixth)(int) = 0;\n  return first + second + third + (fourth != 0) + fifth[0] + (sixth != 0) + "
            "undeclared;\n}\n",
            {"many -> undeclared @4"}},
           {"constants of capitals the file defines to call a function, not those of masks or sizes",
            "#define XFER_TIMEOUT (msecs_to_jiffies(250))\n#define MASK GENMASK(7, 0)\n"
            "#define WIDTH (sizeof(long) * 8)\n#define TO_FIELD p->get(1)\n#define CALLS(x) wait(x)\n"
            "int xfer(void) {\n  return wait_for(XFER_TIMEOUT) + MASK + WIDTH + TO_FIELD + CALLS(1);\n}\n",
            {"xfer -> XFER_TIMEOUT @7"}},
           {"the head's attribute macros, outside the body",
            "static void lock_it(struct rq *rq)\n\t__acquires(rq->lock)\n{\n\traw(rq);\n}\n"
            "int __aligned(sizeof(long)) big(int n) { return n; }\n",
            {}},
       }) {
    // The label is attached to failures inside value_uses too, which does not know which case it
    // is parsing.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(value_uses(c.source), c.uses);
  }
}

}  // namespace
