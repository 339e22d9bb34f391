// `code_context`; see context.h.
#include "tools/navigation/context.h"

#include <fmt/format.h>

#include "tools/navigation/biography.h"
#include "tools/navigation/callees.h"
#include "tools/navigation/callers.h"
#include "tools/navigation/conventions.h"
#include "tools/navigation/related.h"
#include "tools/navigation/symbol_source.h"

namespace handlers_core {
namespace {

// A failed lookup and an empty one both give empty text, so the heading appears only with at least
// one note under it and a store failure doesn't spoil the rest of the answer.
std::string knowledge_part(const backend::Backend& backend, const std::string& name) {
  auto notes = backend.knowledge_about(name);
  if (!notes || notes->empty()) return {};
  std::string out = "\n\n--- Knowledge ---\n";
  for (const backend::KnowledgeRecord& note : *notes) out += knowledge_line(note);
  return out;
}

std::string insights_part(const backend::Backend& backend, const std::string& name) {
  auto insights = backend.recall_insights(name);
  if (!insights || insights->empty()) return {};
  std::string out = "\n\n--- Smelted Insights ---\n";
  for (const backend::InsightRecord& insight : *insights) out += insight_line(insight);
  return out;
}

std::string biography_part(mcp::McpServerState& state, const std::string& name) {
  auto biography = find_function_biography(state, name);
  if (!biography) return {};
  return fmt::format("\n\n--- Biography ---\n{}\n(model: {}, updated: {})", biography->bio_text, biography->bio_model,
                     biography->bio_updated_at);
}

// Only a missing name or a failed code lookup makes the whole answer an error; the parts after
// those fall back to empty text. A null `context` selects the callers handler that needs no
// request.
mcp::ToolResult context_answer(mcp::McpServerState& state, const nlohmann::json& arguments,
                               const mcp::RequestContext* context) {
  auto name = required_name(arguments, "name");
  if (!name) return std::unexpected(std::move(name.error()));
  const bool compact = boolean_or(arguments, "compact", false);

  // Compact mode builds a fresh argument object, so a `section` or `verbose` given by the user
  // doesn't reach the code lookup and can't replace the signature.
  mcp::ToolResult code =
      compact ? handle_code_get(state, nlohmann::json{{"name", *name},
                                                      {"section", "signature"},
                                                      {"file", text_or(arguments, "file", "")}})
              : handle_code_get(state, arguments);
  if (!code) return code;
  // The calls of the definition shown above them: without a file, a name
  // defined in several files took the callers and callees of every one.
  nlohmann::json call_arguments = arguments;
  // For example, {"name": "close"} whose shown definition lies in src/a.cpp goes on as {"name":
  // "close", "file": "src/a.cpp"}. A `file` that isn't a string reads as empty and is replaced
  // too.
  if (text_or(arguments, "file", "").empty())
    if (auto file = shown_definition_file(state, *name, "")) call_arguments["file"] = *file;
  // A name its file defines twice (two classes' `close`) took the calls of
  // both under one body: the shown method is asked by its class.
  if (auto owned = shown_definition_owner_name(state, *name, text_or(call_arguments, "file", "")))
    call_arguments["name"] = *owned;
  // An error here becomes an empty body under its heading. The class-qualified name serves the two
  // call lists only; the lookups below use the name as given.
  const std::string callers = (context != nullptr ? handle_code_callers_served(state, call_arguments, *context)
                                                  : handle_code_callers(state, call_arguments))
                                  .value_or("");
  const std::string callees = code_callees_listing(state, call_arguments, context).value_or("");

  std::string knowledge, insights;
  // The shared lock covers just these two lookups and is released before biography_part receives
  // the state. With no graph open, both texts stay empty.
  if (auto access = lock_backend(state)) {
    knowledge = knowledge_part(**access, *name);
    insights = insights_part(**access, *name);
  }
  const std::string biography = biography_part(state, *name);
  const std::string_view mode = compact ? " (compact)" : "";
  // The last three parts bring their own blank lines and headings, so they follow the callees
  // without separators and an empty one leaves no trace.
  return fmt::format("{}\n\n--- Called by{} ---\n{}\n\n--- Calls{} ---\n{}{}{}{}", *code, mode, callers, mode, callees,
                     knowledge, insights, biography);
}

}  // namespace

mcp::ToolResult handle_code_context(mcp::McpServerState& state, const nlohmann::json& arguments) {
  return context_answer(state, arguments, nullptr);
}

mcp::ToolResult handle_code_context_served(mcp::McpServerState& state, const nlohmann::json& arguments,
                                           const mcp::RequestContext& context) {
  return context_answer(state, arguments, &context);
}

}  // namespace handlers_core
