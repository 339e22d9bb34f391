// `code_route`, `code_schema` and `code_env`; see schema_tools.h.
#include "tools/source/schema_tools.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/text.h"
#include "base/unicode_lower.h"
#include "mcp/enum_argument.h"
#include "mcp/graph_snapshot.h"
#include "tools/navigation/conventions.h"
#include "tools/source/env_extraction.h"
#include "tools/source/route_listing.h"
#include "tools/source/schema_extraction.h"

namespace handlers_schema {
namespace {

// A search never outlives its request; this bounds one without a deadline.
constexpr std::chrono::minutes kSearchTimeout{5};

std::string title(std::string_view line) {
  std::string out(line);
  // The line character takes several bytes in UTF-8, so it is appended as a string, not as a
  // repeated char. Callers end their line with a newline, which puts the rule on a line of its
  // own.
  for (int i = 0; i < 50; ++i) out += "─";
  return out + "\n\n";
}

// rg in the project root, without a path argument, so the names it prints
// are root-relative; the pattern after -e. Empty output when rg cannot
// start; the exit status says nothing the output does not.
std::string rg_output(const mcp::McpServerState& state, const mcp::RequestContext& context,
                      std::vector<std::string> options, std::string pattern) {
  base::ProcessRequest search;
  search.argv = {"rg", "--no-config", "--color=never"};
  for (auto& option : options) search.argv.push_back(std::move(option));
  search.argv.insert(search.argv.end(), {"-e", std::move(pattern)});
  search.cwd = state.root;
  search.timeout = kSearchTimeout;
  auto ran = context.run_child(std::move(search));
  // The handlers cannot tell a search that failed to run from one without matches; both lead to
  // their "nothing found" texts.
  if (!ran) return {};
  return base::lossy_utf8(ran->stdout_text);
}

// Each file `rg -l` listed, read whole and handed to the extractor with
// its path as listed; unreadable and non-UTF-8 files are skipped.
void for_each_listed_file(const mcp::McpServerState& state, std::string_view listing,
                          const std::function<void(std::string_view content, std::string_view file)>& extract) {
  for (std::string_view line : base::split_lines(listing)) {
    if (line.empty()) continue;
    auto content = base::read_file(state.root / std::filesystem::path(std::string(line)));
    if (!content || !base::is_valid_utf8(*content)) continue;
    // The path handed on is a view into the listing, which the handlers pass as a temporary. It
    // lives until the call ends, so an extractor that keeps the path must copy it.
    extract(*content, line);
  }
}

void append_mismatch_warning(mcp::McpServerState& state, std::string& out) {
  // The handlers call this only when a search found nothing at all, where a wrong project root is
  // a likely cause; a filter that matches nothing does not bring it up.
  if (auto warning = mcp::path_mismatch_warning(state)) out += "\n" + *warning + "\n";
}

}  // namespace

mcp::ToolResult handle_code_route(mcp::McpServerState& state, const nlohmann::json& arguments,
                                  mcp::RequestContext& context) {
  const std::optional<std::string> route = handlers_core::optional_text(arguments, "route");
  // Methods are compared in upper case, so "get" is GET.
  auto method_argument = mcp::enum_argument(arguments, "method", {"GET", "POST", "PUT", "DELETE", "PATCH"},
                                            mcp::EnumCase::IgnoreAsciiCase);
  // A refused method ends the call before any search is started.
  if (!method_argument) return std::unexpected(method_argument.error());
  const std::optional<std::string> method = handlers_core::optional_text(arguments, "method");
  std::string out = title("🛣️ HTTP ROUTES\n");

  // The whole list is fetched before filtering, so that a filter without a match can be answered
  // with the routes that do exist.
  const std::vector<RouteEntry> routes = list_project_routes(state, context);

  if (routes.empty()) {
    out += "No routes found.\n\nSearched for:\n";
    out += "  • NestJS: @Get/@Post/@Put/@Delete decorators\n";
    out += "  • Express/Hono/Fastify: <router>.get('/path', ...)\n";
    out += "  • FastAPI/Flask: @app.get('/path') / @app.route('/path', methods=[...])\n";
    out += "  • Django: path()/re_path()/url() in urls.py\n";
    append_mismatch_warning(state, out);
    return out;
  }
  // A null pointer means no filter. The pointers lead into the two optionals above, which outlive
  // the call.
  const std::vector<RouteEntry> kept =
      routes_matching(routes, route ? &*route : nullptr, method ? &*method : nullptr);
  if (kept.empty()) {
    out += "No routes match filter.\n\nAll routes:\n";
    // Shows every route, so the caller can correct the filter without a second call.
    for (const RouteEntry& r : routes)
      out += fmt::format("  {} {} → {} ({}:{})\n", r.method, r.path, r.handler, r.file, r.line);
    return out;
  }
  out += fmt::format("Found {} routes:\n\n", kept.size());
  out += "| Method | Path | Handler | Location |\n|--------|------|---------|----------|\n";
  for (const RouteEntry& r : kept)
    out += fmt::format("| {} | {} | {} | {}:{} |\n", r.method, r.path, r.handler, r.file, r.line);
  return out;
}

mcp::ToolResult handle_code_schema(mcp::McpServerState& state, const nlohmann::json& arguments,
                                   mcp::RequestContext& context) {
  const std::optional<std::string> table = handlers_core::optional_text(arguments, "table");
  std::string out = title("📊 DATABASE SCHEMA\n");

  // All three passes append to one list, so Drizzle tables come first, then Prisma models, then
  // Python classes, each group in the order rg listed its files.
  std::vector<SchemaTable> tables;
  // The search only narrows down the files; the extractor decides. A file that merely imports
  // pgTable is listed and read but adds no table.
  for_each_listed_file(state, rg_output(state, context, {"-l", "--glob", "*.ts"}, "pgTable|mysqlTable|sqliteTable"),
                       [&](std::string_view content, std::string_view file) {
                         extract_drizzle_tables(content, file, tables);
                       });
  for_each_listed_file(state, rg_output(state, context, {"-l", "--glob", "*.prisma"}, "model"),
                       [&](std::string_view content, std::string_view file) {
                         extract_prisma_models(content, file, tables);
                       });
  // DeclarativeBase brings in files that declare a base class. `class Base(DeclarativeBase): pass`
  // itself adds no table: its kind is only a guess and its body declares nothing.
  for_each_listed_file(
      state,
      rg_output(state, context, {"-l", "--glob", "*.py"},
                R"(__tablename__|models\.Model|db\.Model|mapped_column|DeclarativeBase|declarative_base)"),
      [&](std::string_view content, std::string_view file) { extract_python_models(content, file, tables); });

  if (tables.empty()) {
    out += "No schema files found.\n\nSearched for:\n";
    out += "  • Drizzle: pgTable/mysqlTable/sqliteTable in *.ts\n";
    out += "  • Prisma: model definitions in *.prisma\n";
    out += "  • SQLAlchemy / Django: models in *.py\n";
    append_mismatch_warning(state, out);
    return out;
  }
  std::vector<SchemaTable> shown = table ? filtered_tables(tables, *table) : tables;
  // Without a filter the shown list equals the full one, which is not empty here, so this answer
  // arises only for a name that was asked for.
  if (table && shown.empty()) {
    out += fmt::format("Table '{}' not found.\n\nAvailable tables:\n", *table);
    for (const SchemaTable& t : tables) out += fmt::format("  • {} ({}) in {}\n", t.name, t.kind, t.file);
    return out;
  }
  for (const SchemaTable& t : shown) {
    out += fmt::format("## {} ({})\nFile: {}\n\n| Column | Type |\n|--------|------|\n", t.name, t.kind, t.file);
    // Drizzle and Prisma columns already hold the bar between the two cells: "id | serial" becomes
    // "| id | serial |".
    for (const std::string& column : t.columns) out += fmt::format("| {} |\n", column);
    out += "\n";
  }
  return out;
}

mcp::ToolResult handle_code_env(mcp::McpServerState& state, const nlohmann::json& arguments,
                                mcp::RequestContext& context) {
  const std::optional<std::string> name = handlers_core::optional_text(arguments, "name");
  std::string out = title("🔐 ENVIRONMENT VARIABLES\n");

  // Every collector below adds to this one map, so a variable defined in a compose file and read
  // in a script ends up as one entry with both occurrences.
  EnvVariableMap variables;
  // Each file holding a candidate is read whole as code: a comment's or a
  // docstring's example is no read, and an argument may sit on the next line.
  const auto each_file = [&](const std::string& listing, auto&& extract) {
    for (std::string_view file : base::split_lines(listing)) {
      if (file.empty()) continue;
      if (auto content = base::read_file(state.root / std::filesystem::path(std::string(file))))
        extract(*content, file, variables);
    }
  };
  // Besides `process.env` the pattern finds destructuring such as `const { env } = process`, where
  // the two words stand in the opposite order.
  each_file(rg_output(state, context,
                      {"-l", "--glob", "*.ts", "--glob", "*.tsx", "--glob", "*.mts", "--glob", "*.cts", "--glob",
                       "*.js", "--glob", "*.jsx", "--glob", "*.mjs", "--glob", "*.cjs"},
                      R"(process\s*\.\s*env\b|\{[^}]*\benv\b[^}]*\}\s*=\s*process\b)"),
            collect_javascript_env);
  // The names are sought without `os.` in front, so files using `from os import environ` or
  // `getenv` are listed as well.
  each_file(rg_output(state, context, {"-l", "--glob", "*.py"}, R"(\benviron\b|\b(?:getenvb?|putenv|unsetenv)\b)"),
            collect_python_env);
  // Takes the root instead of an rg listing; rg by default passes over hidden names such as
  // ".env".
  collect_dotenv_definitions(state.root, variables);
  for_each_listed_file(state,
                       rg_output(state, context,
                                 {"-l", "--glob", "docker-compose*.yml", "--glob", "docker-compose*.yaml",
                                  "--glob", "compose.yml", "--glob", "compose.yaml"},
                                 "environment"),
                       [&](std::string_view content, std::string_view file) {
                         collect_compose_env(content, file, variables);
                       });
  // Dockerfile instructions may be written in any case, hence -i: `env PORT=80` counts like `ENV
  // PORT=80`.
  for_each_listed_file(state, rg_output(state, context, {"-l", "-i", "--glob", "Dockerfile*"}, R"(^\s*(ARG|ENV)\b)"),
                       [&](std::string_view content, std::string_view file) {
                         collect_dockerfile_env(content, file, variables);
                       });

  if (variables.empty()) {
    out += "No environment variables found.\n";
    append_mismatch_warning(state, out);
    return out;
  }
  // Holds pointers to the map's entries rather than copies, so the map must not change or go away
  // until the output is written.
  std::vector<const EnvVariableMap::value_type*> chosen;
  const std::string wanted = name ? base::to_lower_unicode(*name) : std::string();
  // A part of the name is enough, in any case: "port" chooses both PORT and SUPPORT_URL.
  for (const auto& entry : variables)
    if (!name || base::to_lower_unicode(entry.first).find(wanted) != std::string::npos) chosen.push_back(&entry);
  if (chosen.empty()) {
    // Reading *name is valid here: without a name every entry is chosen, and the map is known not
    // to be empty.
    out += fmt::format("Env var '{}' not found.\n\nAll env vars:\n", *name);
    size_t shown = 0;
    for (const auto& entry : variables) {
      if (shown == 20) break;
      out += fmt::format("  • {}\n", entry.first);
      ++shown;
    }
    // With 25 variables, 20 names are printed, then "... and 5 more".
    if (variables.size() > 20) out += fmt::format("  ... and {} more\n", variables.size() - 20);
    return out;
  }
  out += fmt::format("Found {} env vars:\n\n", chosen.size());
  // The occurrences are gone through twice, so definitions come before reads however the
  // collectors mixed them.
  for (const auto* entry : chosen) {
    out += fmt::format("## {}\n", entry->first);
    bool opened = false;
    for (const EnvOccurrence& o : entry->second) {
      if (o.kind == "read") continue;
      // The heading waits for the first definition, so a variable that is only read gets no empty
      // section.
      if (!opened) out += "**Defined in:**\n";
      opened = true;
      out += fmt::format("  • {} ({}:{})\n", o.kind, o.file, o.line);
    }
    size_t reads = 0;
    for (const EnvOccurrence& o : entry->second) {
      if (o.kind != "read") continue;
      if (reads == 0) out += "**Read in:**\n";
      // A name asked for shows every read; the overview the first five.
      if (name || reads < 5) out += fmt::format("  • {}:{}\n", o.file, o.line);
      // Counts the reads left out of the output too, as the line below needs the total: with 8
      // reads and no name given, five are shown, then "... and 3 more reads".
      ++reads;
    }
    if (!name && reads > 5)
      out += fmt::format("  ... and {} more reads (name={} shows them all)\n", reads - 5, entry->first);
    out += "\n";
  }
  return out;
}

}  // namespace handlers_schema
