// What code_callers says of a Python property: `obj.size` reads it, which
// runs its getter, yet a read is no call, so no call edge ever ends at the
// getter and a bare "No callers" read as "unused" (code_impact lists the
// same lines as uses of the name). The note names the property's class
// and the lines that read an attribute of its name, found by rg over the
// project's Python files (an explicit argument list, a time-out); the
// graph keeps no reads, so which object each line reads is not told.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "backend/backend.h"

namespace handlers_core {

struct PropertyDefinition {
  std::string owner;  // the class
  std::string file;   // stored form, "./pkg/a.py"
  std::int64_t line = 0;  // one-based, the def's
};

// The Python properties `name` ("size", or "Props.size") names among the
// graph's methods, in the files `file_hint` matches (all when empty):
// each a METHOD node inside a class whose node lists it among its
// properties.
std::vector<PropertyDefinition> python_properties_named(const backend::Backend& graph, std::string_view name,
                                                        std::string_view file_hint);

struct AttributeRead {
  std::string file;  // "./" form
  std::uint64_t line = 0;  // one-based
  std::string text;  // the line, trimmed
};

struct AttributeReads {
  std::vector<AttributeRead> shown;  // at most the limit asked, in path order
  std::size_t total = 0;
};

// The lines of the project's Python files under `root` that read an
// attribute `attribute` (`x.size`, `self.size + 1`), not those that only
// assign it (`x.size = 2`, which runs a setter) or hold it in a comment;
// none when rg cannot run.
AttributeReads python_attribute_reads(const std::filesystem::path& root, std::string_view attribute, std::size_t limit);

// The note for `properties` (of one name) and their reads; "" for none.
std::string property_reads_note(std::string_view attribute, const std::vector<PropertyDefinition>& properties,
                                const AttributeReads& reads);

}  // namespace handlers_core
