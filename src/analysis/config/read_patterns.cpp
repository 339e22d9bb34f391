// The read-pattern table of the configuration-read pass; see read_patterns.h.
#include "analysis/config/read_patterns.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/panic.h"
#include "base/text.h"

namespace config_resolver {
namespace {

// These two name the is_config column of the table below, so each row shows whether it reads a
// variable or a configuration key.
constexpr bool kEnv = false;
constexpr bool kConfig = true;

// One row before compilation. Both views point at string literals, which is what lets `required`
// be copied into the finished ReadPattern and outlive the table.
struct PatternText {
  std::string_view text;
  bool is_config;
  std::string_view required;  // text every match of `text` contains
};

// Extensions are written in lower case and without the dot, because patterns_for compares them
// with the lower-cased text after the last dot.
struct GroupTable {
  std::vector<std::string_view> extensions;
  std::vector<PatternText> patterns;
};

// Language-specific reads first; the last group (settings attributes and
// config[...] lookups) is shared by every file.
std::array<GroupTable, 19> group_tables() {
  // The every-file group must stay last, since patterns_for takes it with back(). Adding a group
  // means raising the array size too: a size larger than the rows given would leave an empty group
  // at the end. Each expression captures the name in group 1, and other groups are written
  // `(?:...)` to keep that number. The `re` delimiter is needed because many expressions contain
  // `)"`, which would end a plain raw string.
  return {{
      {{"rs"},
       {{R"re(env::var(?:_os)?\s*\(\s*"([^"]+)")re", kEnv, "env::var"},
        {R"re(\benv!\s*\(\s*"([^"]+)")re", kEnv, "env!"},
        {R"re(option_env!\s*\(\s*"([^"]+)")re", kEnv, "option_env!"}}},
      {{"js", "ts", "jsx", "tsx", "mjs", "cjs", "astro"},
       {{R"re(process\.env\.([A-Za-z_][A-Za-z0-9_]*))re", kEnv, "process.env."},
        {R"re(process\.env\[\s*['"]([^'"]+)['"]\s*\])re", kEnv, "process.env["},
        {R"re(import\.meta\.env\.([A-Za-z_][A-Za-z0-9_]*))re", kEnv, "import.meta.env."},
        {R"re(import\.meta\.env\[\s*['"]([^'"]+)['"]\s*\])re", kEnv, "import.meta.env["}}},
      {{"py"},
       // (A string joined to more text names no single variable: the
       // literal must end the argument.)
       {{R"re(os\.environ\[\s*['"]([^'"]+)['"]\s*\])re", kEnv, "os.environ["},
        {R"re(os\.environ\.get\(\s*['"]([^'"]+)['"](?=\s*[,)]))re", kEnv, "os.environ.get("},
        {R"re(os\.getenv\(\s*['"]([^'"]+)['"](?=\s*[,)]))re", kEnv, "os.getenv("}}},
      {{"go"}, {{R"re(os\.(?:Getenv|LookupEnv)\(\s*"([^"]+)")re", kEnv, "os."}}},
      {{"java"},
       {{R"re(System\.getenv\(\s*"([^"]+)")re", kEnv, "System.getenv("},
        {R"re(System\.getProperty\(\s*"([^"]+)")re", kConfig, "System.getProperty("}}},
      {{"cs"},
       {{R"re(Environment\.GetEnvironmentVariable\(\s*"([^"]+)")re", kEnv, "Environment.GetEnvironmentVariable("},
        {R"re(Configuration\[\s*"([^"]+)"\s*\])re", kConfig, "Configuration["}}},
      {{"c", "h", "cc", "hh", "cpp", "cxx", "hpp", "hxx"},
       {{R"re(\b(?:std::)?(?:secure_)?getenv\s*\(\s*"([^"]+)")re", kEnv, "getenv"}}},
      {{"rb"},
       {{R"re(\bENV\[\s*['"]([^'"]+)['"]\s*\])re", kEnv, "ENV["},
        {R"re(\bENV\.fetch\(\s*['"]([^'"]+)['"])re", kEnv, "ENV.fetch("}}},
      {{"php"},
       {{R"re(getenv\(\s*['"]([^'"]+)['"])re", kEnv, "getenv("},
        {R"re(\$_ENV\[\s*['"]([^'"]+)['"]\s*\])re", kEnv, "$_ENV["},
        {R"re(\$_SERVER\[\s*['"]([^'"]+)['"]\s*\])re", kEnv, "$_SERVER["}}},
      {{"sh", "bash", "zsh", "ksh"},
       {{R"re(\bexport\s+([A-Z_][A-Z0-9_]*)\s*=)re", kEnv, "export"},
        {R"re(\bprintenv\s+([A-Z_][A-Z0-9_]*))re", kEnv, "printenv"},
        {R"re(\$\{?([A-Z_][A-Z0-9_]*)\}?)re", kEnv, "$"}}},
      {{"swift"}, {{R"re(\.environment\[\s*"([^"]+)"\s*\])re", kEnv, ".environment["}}},
      {{"lua"}, {{R"re(os\.getenv\(\s*['"]([^'"]+)['"])re", kEnv, "os.getenv("}}},
      {{"dart"},
       {{R"re(Platform\.environment\[\s*['"]([^'"]+)['"]\s*\])re", kEnv, "Platform.environment["},
        {R"re(String\.fromEnvironment\(\s*['"]([^'"]+)['"])re", kEnv, "String.fromEnvironment("}}},
      {{"sc", "scala"},
       {{R"re(sys\.env\.get\(\s*"([^"]+)")re", kEnv, "sys.env.get("},
        {R"re(sys\.env\(\s*"([^"]+)")re", kEnv, "sys.env("},
        {R"re(System\.getenv\(\s*"([^"]+)")re", kEnv, "System.getenv("}}},
      {{"ex", "exs"},
       {{R"re(System\.get_env\(\s*"([^"]+)")re", kEnv, "System.get_env("},
        {R"re(System\.fetch_env!\(\s*"([^"]+)")re", kEnv, "System.fetch_env!("}}},
      {{"jl"},
       {{R"re(\bENV\[\s*"([^"]+)"\s*\])re", kEnv, "ENV["},
        {R"re(\bget\(\s*ENV\s*,\s*"([^"]+)")re", kEnv, "get("}}},
      {{"hs"}, {{R"re(\bgetEnv\s+"([^"]+)")re", kEnv, "getEnv"}, {R"re(\blookupEnv\s+"([^"]+)")re", kEnv, "lookupEnv"}}},
      {{"zig"}, {{R"re(getEnvVarOwned\([^"]*"([^"]+)")re", kEnv, "getEnvVarOwned("}}},
      {{},
       {{R"re(\bsettings\.([A-Za-z_][A-Za-z0-9_]*))re", kConfig, "settings."},
        {R"re(\bconfig\[\s*['"]([^'"]+)['"]\s*\])re", kConfig, "config["}}},
  }};
}

// Takes only the table's own expressions, never input, so a failure can stop the process. The
// result is a local about to go, hence the move out of it.
base::Regex compile_or_stop(std::string_view text) {
  auto compiled = base::Regex::compile(text);
  if (!compiled) base::panic("config_resolver: invalid built-in regex");
  return *std::move(compiled);
}

}  // namespace

// The local static is built by whichever call comes first, and concurrent callers wait for it.
// Nothing changes the vectors afterwards, so pointers to their elements, as patterns_for returns
// them, stay valid between calls.
const std::vector<ReadPatternGroup>& read_patterns() {
  static const std::vector<ReadPatternGroup> groups = [] {
    std::vector<ReadPatternGroup> built;
    for (const GroupTable& table : group_tables()) {
      ReadPatternGroup group;
      group.extensions = table.extensions;
      // The rows keep their order, which is also the order patterns_for returns them in.
      for (const PatternText& pattern : table.patterns)
        group.patterns.push_back({compile_or_stop(pattern.text), pattern.is_config, pattern.required});
      built.push_back(std::move(group));
    }
    return built;
  }();
  return groups;
}

// `src/App.TSX` gives `tsx`, so the result is the four script patterns followed by the two shared
// ones. `Makefile` has no dot and gets the shared two alone. The pointers lead into the static
// table, so the caller must not free them.
std::vector<const ReadPattern*> patterns_for(std::string_view file_path) {
  std::string extension;
  if (std::size_t dot = file_path.rfind('.'); dot != std::string_view::npos) {
    // In `conf.d/Makefile` the last dot belongs to a directory: the text after it is `d/Makefile`,
    // and the separator in it leaves the extension empty. A path that ends in a dot leaves it
    // empty as well.
    std::string_view after = file_path.substr(dot + 1);
    if (after.find_first_of("/\\") == std::string_view::npos) extension = base::ascii_lower(after);
  }
  const std::vector<ReadPatternGroup>& groups = read_patterns();
  std::vector<const ReadPattern*> chosen;
  // The group comes by reference because the addresses stored must be those of the static table,
  // not of a copy.
  auto take = [&chosen](const ReadPatternGroup& group) {
    for (const ReadPattern& pattern : group.patterns) chosen.push_back(&pattern);
  };
  if (!extension.empty()) {
    for (const ReadPatternGroup& group : groups) {
      if (std::find(group.extensions.begin(), group.extensions.end(), extension) == group.extensions.end()) continue;
      take(group);
      // No extension is listed in two groups, so the first hit is the only one. The shared group
      // lists none and cannot be chosen here, which keeps it from being taken twice.
      break;
    }
  }
  take(groups.back());
  return chosen;
}

const base::Regex& secret_name_pattern() {
  // The expression has no anchors, so `db_password` fits by its second half. It is compiled on the
  // first call, apart from the read-pattern table.
  static const base::Regex pattern = compile_or_stop("(?i)(KEY|SECRET|TOKEN|PASSWORD|CREDENTIAL)");
  return pattern;
}

}  // namespace config_resolver
