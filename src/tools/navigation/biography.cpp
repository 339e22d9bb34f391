// Biography lookups; see biography.h.
#include "tools/navigation/biography.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tools/navigation/conventions.h"
#include "tools/navigation/symbol_nodes.h"

namespace handlers_core {
namespace {

std::string not_synthesized_text(std::string_view name, std::string_view level) {
  return fmt::format("No biography synthesized yet for `{}` ({}).\nRun `cvn synthesize` to generate biographies.",
                     name, level);
}

// A record `cvn synthesize` made without a text provider: a content hash
// and no narrative.
std::string hash_only_text(std::string_view name, std::string_view level) {
  return fmt::format(
      "No biography narrative for `{}` ({}): `cvn synthesize` recorded it without a text provider, so it holds a "
      "content hash only.\nConfigure a text provider (CV_TEXT_PROVIDER) and run `cvn synthesize --all` to write the "
      "narratives.",
      name, level);
}

std::string biography_text(std::string_view name, std::string_view level, const backend::BiographyRecord& record) {
  return fmt::format("Biography for `{}` ({})\n\nModel: {}\nUpdated: {}\n\n{}", name, level, record.bio_model,
                     record.bio_updated_at, record.bio_text);
}

}  // namespace

// Returns the first symbol of exactly this name that has a narrative. Symbols whose record is
// missing, unreadable or without text are passed over, so one such namesake does not hide
// another's biography.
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

std::optional<backend::BiographyRecord> find_function_biography(mcp::McpServerState& state, std::string_view name) {
  bool service = true;
  {
    // The access ends with this block, so neither branch below starts with it still held.
    auto access = lock_backend(state);
    if (!access) return std::nullopt;
    service = (*access)->is_graph_service();
  }
  // A graph service is asked through its own symbol list; otherwise the kept symbol nodes give the
  // ids by name, without listing every symbol.
  if (service) {
    auto access = lock_backend(state);
    if (!access) return std::nullopt;
    return find_function_biography(**access, name);
  }
  // The kinds the store's symbol list holds.
  static constexpr std::array<std::string_view, 6> kSymbolKinds = {"FUNCTION", "METHOD", "CLASS",
                                                                   "STRUCT",   "INTERFACE", "ENUM"};
  // The ids are copied into strings, so they outlive the node access, which ends before the
  // backend is locked.
  std::vector<std::string> ids;
  {
    auto nodes = symbol_nodes(state);
    if (!nodes) return std::nullopt;
    (*nodes)->for_each_named(name, [&](std::size_t index) {
      const mcp::KeptNode node = (*nodes)->node(index);
      if (std::ranges::find(kSymbolKinds, node.node_type) != kSymbolKinds.end()) ids.emplace_back(node.id);
    });
  }
  // No symbol of that name means there is nothing to ask the backend for.
  if (ids.empty()) return std::nullopt;
  auto access = lock_backend(state);
  if (!access) return std::nullopt;
  for (const std::string& id : ids) {
    auto record = (*access)->get_biography(id, "function");
    // The same rule as in the other overload: only a record with text ends the search.
    if (!record || !*record || (*record)->bio_text.empty()) continue;
    return **record;
  }
  return std::nullopt;
}

namespace {

// True when some symbol of that name has a record, narrative or not.
bool has_hash_only_record(mcp::McpServerState& state, std::string_view name) {
  // The caller asks this only after the search for a narrative found nothing; the check itself
  // looks for a hash and does not look at the text.
  auto access = lock_backend(state);
  if (!access) return false;
  auto symbols = (*access)->list_symbols();
  if (!symbols) return false;
  for (const backend::SymbolRow& symbol : *symbols) {
    if (symbol.name != name) continue;
    auto hash = (*access)->get_biography_hash(symbol.id, "function");
    if (hash && *hash) return true;
  }
  return false;
}

}  // namespace

mcp::ToolResult handle_code_biography(mcp::McpServerState& state, const nlohmann::json& arguments) {
  auto name = required_name(arguments, "name");
  if (!name) return std::unexpected(name.error());
  const std::string level = text_or(arguments, "level", "function");
  if (level != "function" && level != "file" && level != "module")
    return std::unexpected(fmt::format("Invalid level '{}'. Must be one of: function, file, module", level));

  if (level == "function") {
    // Taken only to report an unreachable backend: the search below returns nothing in that case
    // too, which would read as a biography not yet made. It is released at once, before the search
    // takes its own.
    if (auto access = lock_backend(state); !access) return std::unexpected(access.error());
    auto record = find_function_biography(state, *name);
    if (record) return biography_text(*name, level, *record);
    // Tells apart a symbol that was recorded without text from one never recorded, as the two need
    // different advice.
    if (has_hash_only_record(state, *name)) return hash_only_text(*name, level);
    return not_synthesized_text(*name, level);
  }
  auto access = lock_backend(state);
  if (!access) return std::unexpected(access.error());
  // Files and modules are looked up with the given name as the key itself, with no search through
  // symbols.
  auto record = (*access)->get_biography(*name, level);
  if (!record) return std::unexpected(fmt::format("biography lookup failed: {}", record.error().message()));
  // A missing biography is a normal answer with advice, not an error; only a failed lookup is
  // reported as one.
  if (!*record) return not_synthesized_text(*name, level);
  if ((*record)->bio_text.empty()) return hash_only_text(*name, level);
  return biography_text(*name, level, **record);
}

void register_biography_tool(mcp::ToolTable& table) {
  table.set_handler("code_biography", [](mcp::McpServerState& state, const nlohmann::json& arguments,
                                         mcp::RequestContext&) { return handle_code_biography(state, arguments); });
}

}  // namespace handlers_core
