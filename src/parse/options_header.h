// A C project's own options header: the file of build switches its users
// edit to choose what is built, each switch a `#define` line, those off by
// default written commented out (Mbed TLS's `include/mbedtls/config.h`:
//
//     #define MBEDTLS_AES_C
//     //#define MBEDTLS_PLATFORM_MEMORY
//
// two hundred switches off, a hundred and forty on). A build with no
// options of its own compiles what that header says, so the branches its
// switches decide are that build's choice, not alternatives: the `#else`
// of `#if defined(MBEDTLS_PLATFORM_MEMORY)` that makes `mbedtls_free` the
// C library's `free`, the `MBEDTLS_SSL_DEBUG_MSG` of `MBEDTLS_DEBUG_C`
// that calls `mbedtls_debug_print_msg`.
//
// Pure: the texts come in, the indexer finds and reads the files
// (index/build_configuration_file.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace parser {

struct OptionsHeader {
  // Switches the header defines with no value (or `1`) wherever it is
  // read: outside every conditional but its include guard.
  std::unordered_set<std::string> on;
  // Switches it writes only commented out (`//#define NAME`).
  std::unordered_set<std::string> off;
};

// How many commented-out switches make a header an options header: a
// header that keeps a few old defines behind `//` is none.
inline constexpr std::size_t kLeastCommentedSwitches = 20;

// Whether a file name is one an options header has: it ends in `config.h`
// (`config.h`, `mbedtls_config.h`, `imconfig.h`), any letter case.
bool may_be_options_header(std::string_view file_name);

// The switches of `text` when it is an options header (at least
// kLeastCommentedSwitches commented-out switch defines), else nullopt.
// Switch names are capitals, digits and `_`.
std::optional<OptionsHeader> read_options_header(std::string_view text);

// The switch names `text` defines or undefines on a directive line of its
// own (`#define NAME`, `#undef NAME`), wherever it does, among `names`:
// a switch another file sets is not the options header's alone to decide.
std::unordered_set<std::string> switches_set_in(std::string_view text, const std::unordered_set<std::string>& names);

}  // namespace parser
