// The `static inline` functions of a C header that stand in for a function
// the same header declares: Linux writes a feature's interface as
//
//     #ifdef CONFIG_SYSFS
//     int sysfs_emit(char *buf, const char *fmt, ...);
//     #else
//     static inline int sysfs_emit(char *buf, const char *fmt, ...) { return 0; }
//     #endif
//
// C cannot compile a `static` definition after a declaration with external
// linkage, so a name declared both ways lies in two branches of a
// conditional: the inline is the build without the feature, the
// declaration the build with it, whose definition lies in some source. The
// cross-file resolver links a call there only when it finds no such source
// and the header's build is the one it can see (see call_targets.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <tree_sitter/api.h>

#include "parse/code_records.h"

namespace parser {

// The names, each once, of the file's `static` function entities that a
// declaration of the file (at its top level or inside its directive
// blocks) declares without `static`. A declaration on one of the sorted
// `left_out` rows (a branch the build leaves out: `extern u64
// div64_u64(...)` of a 32-bit build beside the 64-bit inline) declares
// nothing. Reads the tree iteratively.
std::vector<std::string> configuration_alternatives(TSNode root, std::string_view source,
                                                    const std::vector<ParsedEntity>& entities,
                                                    const std::vector<std::uint64_t>& left_out = {});

}  // namespace parser
