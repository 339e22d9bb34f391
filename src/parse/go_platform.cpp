#include "parse/go_platform.h"

#include <array>
#include <string>
#include <vector>

#include "parse/import_bindings.h"

namespace parser {
namespace {

constexpr std::array<std::string_view, 18> kSystems = {
    "aix",   "android", "darwin", "dragonfly", "freebsd", "hurd",    "illumos", "ios",     "js",
    "linux", "nacl",    "netbsd", "openbsd",   "plan9",   "solaris", "wasip1",  "windows", "zos"};
constexpr std::array<std::string_view, 23> kArchitectures = {
    "386",     "amd64",   "amd64p32", "arm",      "armbe",       "arm64", "arm64be", "loong64",
    "mips",    "mipsle",  "mips64",   "mips64le", "mips64p32",   "mips64p32le", "ppc", "ppc64",
    "ppc64le", "riscv",   "riscv64",  "s390",     "s390x",       "sparc", "sparc64"};

// The platform of the running program, in the toolchain's words.
constexpr std::string_view host_system() {
#if defined(__APPLE__)
  return "darwin";
#elif defined(_WIN32)
  return "windows";
#elif defined(__FreeBSD__)
  return "freebsd";
#else
  return "linux";
#endif
}
constexpr std::string_view host_architecture() {
#if defined(__aarch64__)
  return "arm64";
#elif defined(__i386__)
  return "386";
#else
  return "amd64";
#endif
}

bool listed(std::string_view word, auto const& list) {
  for (std::string_view known : list)
    if (known == word) return true;
  return false;
}

}  // namespace

bool go_file_name_excludes_host(std::string_view path) {
  std::string_view name = file_name_of(path);
  if (!name.ends_with(".go")) return false;
  name.remove_suffix(3);
  if (name.ends_with("_test")) name.remove_suffix(5);
  std::vector<std::string_view> parts;
  for (std::size_t at = name.find('_'); at != std::string_view::npos; at = name.find('_')) {
    parts.push_back(name.substr(0, at));
    name.remove_prefix(at + 1);
  }
  parts.push_back(name);
  // The first part is the file's own name, never a constraint
  // (`linux.go` is built everywhere).
  if (parts.size() < 2) return false;
  std::string_view last = parts.back();
  std::string_view before = parts.size() >= 3 ? parts[parts.size() - 2] : std::string_view();
  if (listed(last, kArchitectures) && listed(before, kSystems))
    return last != host_architecture() || before != host_system();
  if (listed(last, kSystems))
    // An Android build takes the Linux files too, never the reverse.
    return last != host_system() && !(last == "linux" && host_system() == "android");
  if (listed(last, kArchitectures)) return last != host_architecture();
  return false;
}

}  // namespace parser
