// Where the project's C code stores a function's pointer in a struct's
// field (`.reset_hw = e1000_reset_hw_ich8lan,` in a `struct
// e1000_mac_operations` table, `dev->ops->stop = chip_stop;`) and calls
// through a field (`mac->ops.reset_hw(hw)`), each with the struct the
// field is read as a member of, where the source says it: the initialiser's
// declared type, or the assigned or called object's declaration in its
// function. Two unrelated structs that each have a `.reset` field are then
// told apart; a place whose struct is not known says why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "backend/backend.h"
#include "mcp/request_context.h"
#include "tools/navigation/c_struct_types.h"

namespace handlers_core {

struct FieldPlace {
  std::string file;  // "./" form
  std::int64_t line = 0;
  std::string text;         // the line, trimmed
  std::string field;
  std::string function;     // the function stored there (a store's); "" for a call
  StructOf owner;           // the struct the field is of, or why not known
};

// The functions and scans read for one answer: each file's text with its
// comments and strings blanked, each function's scan, once.
class CFieldReader {
 public:
  CFieldReader(const backend::Backend& graph, std::filesystem::path root);
  CStructTypes& types() { return types_; }
  const backend::Backend& graph() const { return graph_; }

  // The struct of the field a line stores into or calls through, at the
  // first `.field` or `->field` of the line that does; `call` chooses
  // which. `line` is one-based.
  StructOf owner_at(std::string_view file, std::int64_t line, std::string_view field, bool call);

  // The scan of the function whose rows hold `line` (one-based) of
  // `file`; null when none does.
  const FunctionScan* scan_at(std::string_view file, std::int64_t line);

 private:
  struct FileRead {
    std::string original;
    std::string text;     // comments and strings blanked
    std::vector<std::size_t> line_starts;
    std::vector<std::pair<std::int64_t, std::int64_t>> functions;  // zero-based rows of each definition
    bool functions_read = false;
  };
  FileRead& file(std::string_view path);
  StructOf initializer_owner(FileRead& read, std::size_t brace, std::string_view path, int depth, bool& array);
  // The struct of an element of the array whose braces hold `at`; the
  // reason `not_an_element` when they are no array's.
  StructOf element_owner(FileRead& read, std::size_t at, std::string_view path, int depth,
                         std::string_view not_an_element);

  const backend::Backend& graph_;
  std::filesystem::path root_;
  CStructTypes types_;
  std::map<std::string, FileRead, std::less<>> files_;
  std::map<std::pair<std::string, std::int64_t>, FunctionScan> scans_;
};

// The places rg finds (no graph read, so no lock is needed): stores of a
// function's pointer in a field, of `function` alone when it is set (in
// fields of any name), else of any name in the fields named; or the calls
// through the fields named. Comments do not count. Names go into rg's
// pattern: one that is no plain C identifier searches nothing. C and C++ files (the
// structs of C++ ones are read as C's, which a class's members may not
// be: there a place's struct may stay unknown).
std::vector<FieldPlace> search_field_stores(const mcp::RequestContext& context, const std::filesystem::path& root,
                                            const std::set<std::string>& fields, std::string_view function);
std::vector<FieldPlace> search_field_calls(const mcp::RequestContext& context, const std::filesystem::path& root,
                                           const std::set<std::string>& fields);

// Gives each place its owner struct, nearest `near` first: at most
// `files_read` files are read, the places of the rest are dropped and
// counted in the result. Stores of a value the graph holds no function of
// (`NULL`, a variable) are dropped uncounted. The caller holds the
// backend's lock.
std::size_t settle_owners(CFieldReader& reader, std::vector<FieldPlace>& places, std::string_view near,
                          std::size_t files_read);

}  // namespace handlers_core
