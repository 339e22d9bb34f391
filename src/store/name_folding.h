// Case folding for the resolvers' name matching, which folds every stored
// node name of a large graph: the same result as base::to_lower_unicode,
// without allocating for the plain ASCII names nearly all code uses.
#pragma once

#include <string>
#include <string_view>

#include "base/unicode_lower.h"

namespace datalog_store {

// The lower-case form of `name`: `name` itself when it is ASCII without a
// capital, else a view of `buffer`, which is overwritten. Valid until the
// next call with the same buffer (or while `name` lives).
inline std::string_view fold_name(std::string_view name, std::string& buffer) {
  bool has_capital = false;
  for (char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      buffer = base::to_lower_unicode(name);
      return buffer;
    }
    has_capital = has_capital || (c >= 'A' && c <= 'Z');
  }
  if (!has_capital) return name;
  buffer.assign(name);
  for (char& c : buffer)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return buffer;
}

}  // namespace datalog_store
