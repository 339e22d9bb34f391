// Where a project's text uses a function's name as a value: a function
// pointer stored in a table ("{ .enqueue_task = enqueue_task_fair }"), a
// callback passed on ("signal(SIGINT, on_interrupt)", "map(f, xs)"). The
// code that calls through such a value has no call edge to the function,
// so an impact report of "no callers" would read as "safe to change"; the
// report names these places instead, and so does a "no callers" answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "backend/backend.h"
#include "mcp/request_context.h"
#include "tools/navigation/c_field_stores.h"

namespace handlers_core {

struct ValueUse {
  std::string file;  // "./" form
  std::int64_t line = 0;  // one-based
  std::string text;  // the line, trimmed
  // False for a plain name in a Python file that imports no such name:
  // there it may be the file's own, unless the file defines the name.
  bool name_seen = true;
  // The struct field a C or C++ line stores the function in
  // (`.reset_hw = e1000_reset_hw_ich8lan,`, `ops->stop = chip_stop;`); ""
  // for any other use.
  std::string field;
  // Why the struct a call through a field belongs to is not known; "" when
  // it is, and for any other line.
  std::string unknown_struct;
};

// The calls made through a field a value use stores the function in:
// `.reset_hw = e1000_reset_hw_ich8lan` is run by `mac->ops.reset_hw(hw)`.
struct FieldCalls {
  std::string field;
  std::vector<ValueUse> shown;  // at most the limit asked, nearest the storing files first
  std::size_t total = 0;
  // The structs the function is stored in this field of, where every
  // store's struct is known (settle_calls_through_fields); then the calls
  // through a namesake field of another struct are left out, and counted.
  std::set<std::string> owners;
  std::size_t other_structs = 0;
  std::size_t unknown_structs = 0;  // of `total`, calls whose struct is not known
};

struct ValueUses {
  std::vector<ValueUse> shown;  // at most the limit asked, by path and line
  std::size_t total = 0;
  // How many definitions of the name the uses may be of, where that was
  // read (uses_of_asked_definitions); 0 otherwise.
  std::size_t definitions = 0;
  // Each field the uses store the function in, with the files storing it
  // there (every use read, not only those shown).
  std::map<std::string, std::set<std::string>, std::less<>> stored_in;
  std::vector<ValueUse> stores;  // each use that stores it in a field, shown or not
  std::vector<FieldCalls> through;  // filled by add_calls_through_fields
  std::vector<FieldPlace> call_places;  // every call through those fields found, for the settling
};

// The lines of the project (rg's view of it: ignore files obeyed) that use
// `name` as a value; `name` is the function's own name, its last "::" part
// for a C++ member. Lines that only call it, define it, import it, bind a
// local of its name (a loop's target, a parameter) or hold it in a comment
// or a string do not count. Empty when rg cannot run.
// With `only_files` (stored paths), those files alone are searched, read
// in-process (no child process).
// With `setter`, a line assigning a property of the name (`box.width =
// 3`) counts too: the assignment runs the setter.
ValueUses value_uses(const mcp::RequestContext& context, const std::filesystem::path& root, std::string_view name,
                     std::size_t limit, const std::vector<std::string>& only_files = {}, bool setter = false);

// Fills `uses.through`: the C and C++ calls made through each field the
// uses store the function in (`mac->ops.reset_hw(hw)`), matched by the
// field's name alone, so a namesake field of another struct is listed too;
// those nearest the storing files' folders come first (a driver's own
// calls before other drivers'), at most `limit` of each field shown.
// Comments do not count. One search of the project's C and C++ files, and
// none when no use stores the function in a field.
void add_calls_through_fields(const mcp::RequestContext& context, const std::filesystem::path& root,
                              ValueUses& uses, std::size_t limit);

// Tells the calls through a field apart by struct, where the source says
// which struct each store and each call is of: `.reset_hw = f` in a
// `struct e1000_mac_operations` table is run by `mac->ops.reset_hw(hw)`
// on a `struct e1000_mac_info *mac`, not by a `struct e1000_phy_operations`
// field of the same name. A call whose struct is not known stays, marked
// so; so do all while a store's struct is not known. The caller holds the
// backend's lock.
void settle_calls_through_fields(const backend::Backend& graph, const std::filesystem::path& root, ValueUses& uses,
                                 std::size_t limit);

// The files that can hold a value use of the definitions of `name` under
// `hint` (all without one) when that is known to be their own files: a C
// function declared `static` in a .c file is seen by its translation unit
// alone, so the whole tree (a second of rg on the Linux tree) need not be
// searched. Empty when any of them may be seen elsewhere (or none is
// found): then the whole tree is searched. The caller holds the backend's
// lock.
std::vector<std::string> own_unit_files(const backend::Backend& graph, const std::filesystem::path& root,
                                        const std::string& name, std::string_view hint);

// The uses that may be those of the definitions of `name` under `hint`
// (every one without a hint), at most `shown` of them kept: a use in a
// file that defines a namesake and not an asked one is that file's own
// (every driver's `static int sd_probe`, stored in its own ops table), and
// one not seen there (ValueUse::name_seen) in a file defining no such
// name is the file's own thing. Uses past those read are counted as they
// are. The caller holds the
// backend's lock.
ValueUses uses_of_asked_definitions(const backend::Backend& graph, const std::string& name, std::string_view hint,
                                    ValueUses uses, std::size_t shown);

// Whether the definition of `name` whose first line is the zero-based
// `row` of `file` (as the graph stores it, relative to `root`) is a
// property's getter (`get size()`, `static get size(): number {`): it runs
// wherever the property is read, and no call edge shows a read.
bool defines_getter(const std::filesystem::path& root, std::string_view file, std::int64_t row,
                    std::string_view name);
// The same of a setter (`set size(v)`): it runs wherever the property is
// assigned.
bool defines_setter(const std::filesystem::path& root, std::string_view file, std::int64_t row,
                    std::string_view name);

// The uses listed, one a line, then the calls made through the fields they
// store the function in.
std::string listed_value_uses(const ValueUses& uses);

// The impact report's text for a function no call edge reaches but whose
// name is used as a value: what that means and where; "" for no uses. A
// getter's uses are worded as the reads that run it.
std::string value_uses_note(std::string_view name, const ValueUses& uses, bool getter = false, bool setter = false);

// The same places after a callers answer that lists none: marked as uses
// (a getter's as reads), not callers, with the tool that follows them
// further; "" for no uses.
std::string callers_value_uses_note(std::string_view name, const ValueUses& uses, bool getter = false,
                                    bool setter = false);

}  // namespace handlers_core
