// Implementation of the registered functions.
#include "datalog/functions.h"

#include "base/text.h"

#include <clocale>
#include <cstring>
#include <cwctype>
#include <locale.h>
#include <wctype.h>

namespace datalog {

namespace {

// Built on the first call and kept for the life of the process, including a null result when
// neither locale can be created. Callers therefore have to handle null.
locale_t utf8_locale() {
  static locale_t locale = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!l) l = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(0));
    return l;
  }();
  return locale;
}

// Maps one code point to one code point, so a letter whose other case needs two characters, such
// as ß in upper case, stays as it is. The result may still differ from the input in bytes, which
// makes the reserve only a first estimate.
template <typename Map>
std::string map_case(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  locale_t locale = utf8_locale();
  for (std::size_t i = 0; i < text.size();) {
    // Without the cast, where char is signed, a lead byte such as 0xC3 would be negative and pass
    // the ASCII test below.
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(map(static_cast<wint_t>(c), locale));
      ++i;
      continue;
    }
    std::size_t n = base::utf8_sequence_length(text, i);
    // A byte that starts no sequence is copied alone, and decoding resumes at the very next byte.
    if (n == 0) {
      out += text[i];
      ++i;
      continue;
    }
    char32_t cp = base::decode_utf8(text, i, n);
    // With no locale, only ASCII letters change case; other code points are written back as they
    // were.
    base::append_utf8(out, locale ? static_cast<char32_t>(map(static_cast<wint_t>(cp), locale)) : cp);
    i += n;
  }
  return out;
}

// The text is fetched before its length, since the first call may convert the value and so change
// its byte count. The view points into SQLite's value and must not outlive the function call.
std::string_view text_arg(sqlite3_value* v) {
  return {reinterpret_cast<const char*>(sqlite3_value_text(v)), static_cast<std::size_t>(sqlite3_value_bytes(v))};
}

bool all_text(int argc, sqlite3_value** argv) {
  for (int i = 0; i < argc; ++i)
    if (sqlite3_value_type(argv[i]) != SQLITE_TEXT) return false;
  return true;
}

// An argument that is not text gives 0 rather than NULL, so a negated test holds for it. The
// comparison is by bytes, and an empty prefix matches every text.
void fn_starts_with(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (!all_text(argc, argv)) return sqlite3_result_int(ctx, 0);
  sqlite3_result_int(ctx, text_arg(argv[0]).starts_with(text_arg(argv[1])));
}

void fn_ends_with(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (!all_text(argc, argv)) return sqlite3_result_int(ctx, 0);
  sqlite3_result_int(ctx, text_arg(argv[0]).ends_with(text_arg(argv[1])));
}

void fn_str_includes(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (!all_text(argc, argv)) return sqlite3_result_int(ctx, 0);
  sqlite3_result_int(ctx, text_arg(argv[0]).find(text_arg(argv[1])) != std::string_view::npos);
}

void result_text(sqlite3_context* ctx, const std::string& s) {
  // SQLITE_TRANSIENT makes SQLite take its own copy, needed because callers pass strings that die
  // when they return.
  sqlite3_result_text64(ctx, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void fn_lowercase(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) return sqlite3_result_null(ctx);
  result_text(ctx, unicode_lowercase(text_arg(argv[0])));
}

void fn_uppercase(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) return sqlite3_result_null(ctx);
  result_text(ctx, unicode_uppercase(text_arg(argv[0])));
}

// One argument that is not text, NULL included, makes the whole result NULL.
void fn_concat(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (!all_text(argc, argv)) return sqlite3_result_null(ctx);
  std::string out;
  for (int i = 0; i < argc; ++i) out += text_arg(argv[i]);
  result_text(ctx, out);
}

void fn_length(sqlite3_context* ctx, int, sqlite3_value** argv) {
  int type = sqlite3_value_type(argv[0]);
  if (type == SQLITE_TEXT) {
    std::string_view s = text_arg(argv[0]);
    std::int64_t n = 0;
    // Counts code points by skipping continuation bytes, whose top two bits are 10: "é" is 0xC3
    // 0xA9, where 0xC3 >> 6 is 3 and counts, 0xA9 >> 6 is 2 and does not, giving 1.
    for (unsigned char c : s) n += (c >> 6) != 2;
    return sqlite3_result_int64(ctx, n);
  }
  if (type == SQLITE_BLOB) return sqlite3_result_int64(ctx, sqlite3_value_bytes(argv[0]));
  sqlite3_result_null(ctx);
}

struct Registration {
  const char* script_name;
  const char* sql_name;
  int min_args;
  int max_args;
  void (*fn)(sqlite3_context*, int, sqlite3_value**);
};

// Functions SQLite already has with the same meaning carry fn == nullptr.
const Registration kFunctions[] = {
    {"starts_with", "dl_starts_with", 2, 2, fn_starts_with},
    {"ends_with", "dl_ends_with", 2, 2, fn_ends_with},
    {"str_includes", "dl_str_includes", 2, 2, fn_str_includes},
    {"lowercase", "dl_lowercase", 1, 1, fn_lowercase},
    {"uppercase", "dl_uppercase", 1, 1, fn_uppercase},
    {"concat", "dl_concat", 1, 64, fn_concat},
    {"length", "dl_length", 1, 1, fn_length},
    {"abs", "abs", 1, 1, nullptr},
    {"coalesce", "coalesce", 2, 64, nullptr},
    {"round", "round", 1, 1, nullptr},
    {"is_in", "", 2, 2, nullptr},  // compiled to IN (SELECT value FROM json_each(?))
};

}  // namespace

std::string unicode_lowercase(std::string_view text) {
  return map_case(text, [](wint_t c, locale_t l) { return l ? towlower_l(c, l) : std::towlower(c); });
}

std::string unicode_uppercase(std::string_view text) {
  return map_case(text, [](wint_t c, locale_t l) { return l ? towupper_l(c, l) : std::towupper(c); });
}

// The returned name points at a string literal in the table, so it stays valid after the call.
std::optional<FunctionInfo> find_function(std::string_view name) {
  for (const Registration& r : kFunctions)
    if (name == r.script_name) return FunctionInfo{r.sql_name, r.min_args, r.max_args};
  return std::nullopt;
}

base::Status register_functions(sqlite3* db) {
  for (const Registration& r : kFunctions) {
    if (!r.fn) continue;
    // SQLite takes one exact argument count or -1 for any number, so concat is registered with -1
    // and its range of 1 to 64 is carried only by FunctionInfo.
    int rc = sqlite3_create_function_v2(db, r.sql_name, r.min_args == r.max_args ? r.min_args : -1,
                                        SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, r.fn, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return base::fail("registering function {} failed: {}", r.script_name, sqlite3_errmsg(db));
  }
  return {};
}

}  // namespace datalog
