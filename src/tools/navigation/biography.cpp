// Biography lookups; see biography.h.
#include "tools/navigation/biography.h"

#include <fmt/format.h>

#include "tools/navigation/conventions.h"

namespace handlers_core {
namespace {

std::string not_synthesized_text(std::string_view name, std::string_view level) {
  return fmt::format("No biography synthesized yet for `{}` ({}).\nRun `cvn synthesize` to generate biographies.",
                     name, level);
}

std::string biography_text(std::string_view name, std::string_view level, const backend::BiographyRecord& record) {
  return fmt::format("Biography for `{}` ({})\n\nModel: {}\nUpdated: {}\n\n{}", name, level, record.bio_model,
                     record.bio_updated_at, record.bio_text);
}

}  // namespace

std::optional<backend::BiographyRecord> find_function_biography(const backend::Backend& backend,
                                                                std::string_view name) {
  auto symbols = backend.list_symbols();
  if (!symbols) return std::nullopt;
  for (const backend::SymbolRow& symbol : *symbols) {
    if (symbol.name != name) continue;
    auto record = backend.get_biography(symbol.id, "function");
    if (!record || !*record || (*record)->bio_text.empty()) continue;
    return **record;
  }
  return std::nullopt;
}

mcp::ToolResult handle_code_biography(mcp::McpServerState& state, const nlohmann::json& arguments) {
  auto name = required_text(arguments, "name");
  if (!name) return std::unexpected(name.error());
  const std::string level = text_or(arguments, "level", "function");
  if (level != "function" && level != "file" && level != "module")
    return std::unexpected(fmt::format("Invalid level '{}'. Must be one of: function, file, module", level));

  auto access = lock_backend(state);
  if (!access) return std::unexpected(access.error());
  if (level == "function") {
    auto record = find_function_biography(**access, *name);
    if (!record) return not_synthesized_text(*name, level);
    return biography_text(*name, level, *record);
  }
  auto record = (*access)->get_biography(*name, level);
  if (!record) return std::unexpected(fmt::format("biography lookup failed: {}", record.error().message()));
  if (!*record) return not_synthesized_text(*name, level);
  if ((*record)->bio_text.empty())
    return fmt::format(
        "No biography narrative synthesized yet for `{}` ({}).\nRun `cvn synthesize` to generate biographies.",
        *name, level);
  return biography_text(*name, level, **record);
}

void register_biography_tool(mcp::ToolTable& table) {
  table.set_handler("code_biography", [](mcp::McpServerState& state, const nlohmann::json& arguments,
                                         mcp::RequestContext&) { return handle_code_biography(state, arguments); });
}

}  // namespace handlers_core
