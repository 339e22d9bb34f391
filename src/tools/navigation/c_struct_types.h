// What a C function's own text and the project's struct definitions say of
// the struct an expression reaches: `mac->ops.reset_hw(hw)` in a function
// taking `struct e1000_mac_info *mac` calls through field `reset_hw` of the
// struct that `e1000_mac_info`'s field `ops` is declared with. A call or a
// store through a field is matched to the struct it belongs to, not to
// every struct that has a field of the name; where a link of the chain is
// not known (a global, a typedef the graph holds no struct for, a macro's
// result) the answer says which, and nothing is guessed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/backend.h"

namespace handlers_core {

// An object expression as a base and the fields reached from it:
// `hw->mac.ops` is base "hw", hops {"mac", "ops"}; `((struct x *)p)->ops`
// is the cast's struct "x" as `cast`, hops {"ops"}.
struct ObjectChain {
  std::string base;  // a variable's name; "" when `cast` or `call` gives the type
  std::string cast;  // the struct of a cast at the base
  std::string call;  // the function whose result is the base (`tcp_sk(sk)->...`)
  std::vector<std::string> hops;
  std::string text;  // as written
};

// A call through a field (`ops->reset(hw)`) or through a variable holding
// a function's pointer (`fn(x)`, `(*fn)(x)`).
struct IndirectCall {
  std::int64_t line = 0;  // one-based, in the file
  std::string callee;     // as written: "mac->ops.reset_hw", "fn"
  std::string field;      // the field called through; "" for a variable
  ObjectChain object;     // the object the field is read from
};

// A store of a value in a field: `ops->stop = chip_stop;`.
struct FieldAssignment {
  std::int64_t line = 0;
  std::string field;
  ObjectChain object;
  std::string value;  // as written
};

// A value a variable is given: a function's name (`fn = chip_reset`) or a
// field read (`fn = hw->mac.ops.reset_hw`, `field` and `object` set).
struct AssignedValue {
  std::string text;  // as written, a leading `&` and parentheses left out
  std::string field;
  ObjectChain object;
};

// A variable a function declares (a parameter or a local) and what its
// declaration says.
struct DeclaredVariable {
  std::string type;  // the struct or type name, `struct`, `const` and `*` left out; "" for none
  bool function_pointer = false;
  bool parameter = false;
  std::int64_t line = 0;
  std::vector<AssignedValue> values;  // what it is initialised with or assigned
};

// What one C function's text holds, read with the C grammar.
struct FunctionScan {
  std::map<std::string, DeclaredVariable, std::less<>> variables;
  std::vector<IndirectCall> calls;
  std::vector<FieldAssignment> assignments;
};

// Reads rows [first_row, last_row] (zero-based) of a C file's text, the
// rows of one function definition.
FunctionScan scan_c_function(std::string_view file_text, std::int64_t first_row, std::int64_t last_row);

// The struct an expression is (or points to), or why that is not known.
struct StructOf {
  std::string name;     // set when known
  std::string unknown;  // the reason, when not
};

// The project's C structs as the graph holds them (name, file, rows), each
// read from its file once and kept for the object's life. One object per
// answer: a file edited meanwhile is read again by the next answer.
class CStructTypes {
 public:
  CStructTypes(const backend::Backend& graph, std::filesystem::path root) : graph_(graph), root_(std::move(root)) {}

  // Whether the graph holds a struct of the name.
  bool known(const std::string& name);
  // The struct type field `field` of struct `owner` is declared with, as
  // `from_file` sees it (the definition nearest it when several structs
  // share the name); "" for a field of no struct type, nullopt when the
  // struct or the field is not known or nearest definitions disagree.
  std::optional<std::string> field_struct(const std::string& owner, std::string_view field, std::string_view from_file);
  // Whether struct `owner` declares a field `field` (any definition of it).
  bool declares_field(const std::string& owner, std::string_view field);

  // The struct `chain` reaches in the function `scan` describes, in
  // `file`.
  StructOf resolve(const ObjectChain& chain, const FunctionScan& scan, std::string_view file);

 private:
  struct Definition {
    std::string file;
    std::map<std::string, std::string, std::less<>> fields;  // field -> struct type ("" for none)
    // A macro in the body that names a member's field (`#define sk_prot
    // __sk_common.skc_prot`): the fields it reads.
    std::map<std::string, std::vector<std::string>, std::less<>> aliases;
  };
  const std::vector<Definition>& definitions(const std::string& name);

  // The struct a declaration at the top of `file`, or of a header it
  // includes, gives `name` (`static const struct foo_ops *ops;`, `extern
  // const struct ipv6_stub *ipv6_stub;`); "" for none.
  std::string file_scope_type(std::string_view file, std::string_view name);
  // The struct a C function of the graph returns a pointer to or a value
  // of, by its signature, the definition nearest `from_file`; "" for none.
  std::string returned_struct(const std::string& function, std::string_view from_file);

  const backend::Backend& graph_;
  std::filesystem::path root_;
  std::map<std::string, std::vector<Definition>, std::less<>> read_;
  std::map<std::string, std::string, std::less<>> file_texts_;
  int alias_depth_ = 0;
  // What a file says at its top level: the headers it includes (those found
  // in the project) and the globals it declares, with their types.
  struct FileFacts {
    std::vector<std::string> includes;
    std::map<std::string, std::string, std::less<>> globals;
  };
  const FileFacts& facts_of(const std::string& file);
  std::map<std::string, FileFacts, std::less<>> facts_;
};

// The struct name a declared type's text gives: "struct foo" and "const
// struct foo *" give "foo", a typedef's name itself; "" for a built-in type.
std::string struct_name_of_type(std::string_view type);

// How many leading folders two paths share ("./" or not).
std::size_t shared_folder_count(std::string_view a, std::string_view b);

}  // namespace handlers_core
