// The prompt tools; see prompt_tools.h.
#include "tools/memory/prompt_tools.h"

#include <optional>

#include <fmt/format.h>

#include "base/text.h"
#include "records/tool_use_directive.h"
#include "tools/navigation/symbol_source.h"

namespace handlers_prompt {
namespace {

// Works in one pass from left to right and goes on after each match in the old text, so an
// inserted value is not searched for the same slot. With slot "{{x}}" and value "{{x}}{{x}}",
// "a{{x}}b" becomes "a{{x}}{{x}}b" and the loop ends. The slot must not be empty, or the search
// would stay in one place.
void replace_all(std::string& text, std::string_view slot, std::string_view value) {
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at = text.find(slot); at != std::string::npos; at = text.find(slot, from)) {
    out.append(text, from, at - from);
    out += value;
    from = at + slot.size();
  }
  // The tail after the last match; with no match this is the whole text, as `from` is still 0.
  out.append(text, from);
  text = std::move(out);
}

// One row of the lookup table: the slot, the tool that answers it and how that tool is asked. The
// fallback is a run-time format string given one argument, so it may hold no more than one `{}`.
struct GraphSlot {
  std::string_view slot;
  std::string_view tool;
  bool signature_section = false;
  std::string_view fallback;  // with the lookup's error text
  // Asked of the definition code_get shows (its file, its class), where
  // the tool takes a file hint: a name several files define would have
  // the calls of all of them under one body.
  bool of_shown_definition = false;
};

// The fixed order in which slots are looked up: a text inserted by an
// earlier slot is itself searched for the later ones.
constexpr GraphSlot kGraphSlots[] = {
    {"{{signature}}", "code_get", true, "(could not resolve: {})"},
    {"{{body}}", "code_get", false, "(could not resolve: {})"},
    {"{{callers}}", "code_callers", false, "(could not resolve: {})", true},
    {"{{callees}}", "code_callees", false, "(could not resolve: {})", true},
    {"{{related}}", "code_related", false, "(could not resolve: {})"},
    {"{{tests}}", "code_test_for", false, "(no tests found: {})"},
};

std::string component_names(const std::vector<PromptComponent>& components) {
  std::string names;
  for (const auto& component : components) names += (names.empty() ? "" : ", ") + component.name;
  return names;
}

// The result points into the caller's list, which must outlive it; a list built in the call
// expression itself would leave the pointer dangling.
const PromptComponent* find_component(const std::vector<PromptComponent>& components, std::string_view name) {
  for (const auto& component : components)
    if (component.name == name) return &component;
  return nullptr;
}

// A pipeline is a handful of renderings; the presets run three. A step can
// take an earlier step's whole text as its target, and every template
// repeats its target, so without bounds each step multiplies the output.
constexpr std::size_t kMaxPipelineSteps = 16;
constexpr std::size_t kMaxPipelineOutputBytes = 1024 * 1024;

// Counts matches that do not overlap, the same ones replace_all would replace.
std::size_t count_occurrences(std::string_view text, std::string_view slot) {
  std::size_t count = 0;
  for (std::size_t at = text.find(slot); at != std::string_view::npos; at = text.find(slot, at + slot.size())) ++count;
  return count;
}

// The bytes a step adds before any lookup answers: the callout, the
// template and each copy of the target and of the previous step's text.
std::size_t least_step_bytes(const PromptComponent& component, std::string_view target, std::string_view previous) {
  // Works from sizes alone, so an oversized step can be turned down before any text is copied or
  // any tool runs. Two target slots and a target of 1000 bytes add 2000 to the directive and the
  // template.
  return records::TOOL_USE_DIRECTIVE.size() + component.template_text.size() +
         count_occurrences(component.template_text, "{{target}}") * target.size() +
         count_occurrences(component.template_text, "{{previous_step}}") * previous.size();
}

std::string output_too_large(std::size_t number, std::string_view component) {
  return fmt::format(
      "Step {} ({}) would make the pipeline output larger than {} bytes; a step's target is meant to be a symbol name",
      number, component, kMaxPipelineOutputBytes);
}

// A target of white space only names no symbol: every slot would read
// "Missing 'name' argument" and the prompt would be handed on as if filled.
bool names_a_target(const nlohmann::json& inputs) {
  // An input that resolved to null, a string or an array stops here, so callers may index "target"
  // as a string once this returns true.
  if (!inputs.is_object()) return false;
  auto it = inputs.find("target");
  // Trimming serves the test only; the callers hand the target on with its outer white space.
  return it != inputs.end() && it->is_string() && !base::trim_white_space(it->get_ref<const std::string&>()).empty();
}

}  // namespace

std::string fill_component_slots(const mcp::ToolTable& tools, mcp::McpServerState& state,
                                 mcp::RequestContext& context, const PromptComponent& component,
                                 std::string_view target, std::string_view previous_step) {
  std::string text;
  text.reserve(records::TOOL_USE_DIRECTIVE.size() + component.template_text.size());
  text += records::TOOL_USE_DIRECTIVE;
  text += component.template_text;
  // The target goes in before the previous step's text: a "{{previous_step}}" inside the target is
  // still filled, while a "{{target}}" inside the previous text stays as it is.
  replace_all(text, "{{target}}", target);
  replace_all(text, "{{previous_step}}", previous_step);
  // The definition the signature and body slots show (code_get's answer
  // names the others), read once, when a slot asks of it.
  std::optional<nlohmann::json> shown;
  // Returns a copy, so a key the loop adds to its arguments does not reach the kept value that the
  // next slot asks for.
  const auto of_shown = [&] {
    if (shown) return *shown;
    // Set before the file lookup, so when no file is found the name alone is kept as the answer
    // and the lookup is not repeated for the next slot.
    shown = nlohmann::json{{"name", std::string(target)}};
    if (auto file = handlers_core::shown_definition_file(state, target, "")) {
      (*shown)["file"] = *file;
      // A name its file defines twice (two classes' `close`) is asked by
      // the shown one's class.
      if (auto owned = handlers_core::shown_definition_owner_name(state, target, *file)) (*shown)["name"] = *owned;
    }
    return *shown;
  };
  for (const GraphSlot& slot : kGraphSlots) {
    // Tested against the text as it stands now, not the template. A body that contains
    // "{{callers}}" sets off that lookup, since its row comes later; one that contains
    // "{{signature}}" keeps it, since that row has passed.
    if (text.find(slot.slot) == std::string::npos) continue;
    nlohmann::json arguments = slot.of_shown_definition ? of_shown() : nlohmann::json{{"name", std::string(target)}};
    // The signature and body slots both ask code_get; this key is what tells the two requests
    // apart.
    if (slot.signature_section) arguments["section"] = "signature";
    mcp::ToolResult answer = mcp::dispatch_tool(tools, state, slot.tool, arguments, context);
    // A failed lookup becomes text and the loop goes on: the error "unknown symbol" under the
    // tests slot reads "(no tests found: unknown symbol)".
    const std::string value = answer ? *answer : fmt::format(fmt::runtime(slot.fallback), answer.error());
    // One answer fills every place the slot occurs, so a repeated slot costs no second call.
    replace_all(text, slot.slot, value);
  }
  return text;
}

nlohmann::json resolve_step_inputs(const nlohmann::json& inputs, const nlohmann::json& args,
                                   const std::map<std::string, std::string, std::less<>>& saved) {
  // A reference must be at the start of the string and take all of it: "$args.target" is looked
  // up, while "see $args.target" is returned unchanged.
  if (inputs.is_string()) {
    const std::string& text = inputs.get_ref<const std::string&>();
    if (text.starts_with("$args.")) {
      const std::string key = text.substr(6);
      // The value keeps its JSON type, so an argument may supply a number or a whole object. An
      // unknown key gives null; where that was the target, names_a_target then refuses the step.
      if (args.is_object() && args.contains(key)) return args[key];
      return nullptr;
    }
    if (text.starts_with("$steps.")) {
      // The map's `std::less<>` lets it be searched by a view, without building a string for the
      // key.
      auto found = saved.find(std::string_view(text).substr(7));
      if (found != saved.end()) return found->second;
      return nullptr;
    }
    return inputs;
  }
  if (inputs.is_array()) {
    // Starts as an explicit array, so an empty list stays a list. Unresolved elements become null
    // instead of being dropped, which keeps positions and length.
    nlohmann::json out = nlohmann::json::array();
    for (const auto& element : inputs) out.push_back(resolve_step_inputs(element, args, saved));
    return out;
  }
  if (inputs.is_object()) {
    nlohmann::json out = nlohmann::json::object();
    // Only values are resolved; a key that looks like a reference stays as written.
    for (const auto& [key, value] : inputs.items()) out[key] = resolve_step_inputs(value, args, saved);
    return out;
  }
  return inputs;
}

// Built from the catalogue on each call, so a component or preset added there is listed without a
// change here.
std::string code_prompt_components() {
  std::string out = "# Prompt components\n\nReady-made prompt templates that auto-fill from the code graph.\n\n";
  for (const auto& component : builtin_components()) {
    std::string inputs;
    for (const auto& input : component.inputs) inputs += (inputs.empty() ? "" : ", ") + input;
    out += fmt::format("## `{}`\n{}\n\n**Inputs:** {}\n\n", component.name, component.description, inputs);
  }
  out += "# Pipeline presets\n\nReady-to-run chains — no hand-authored spec needed.\n\n";
  for (const auto& preset : builtin_presets()) {
    std::string chain;
    for (const auto& step : preset.steps) chain += (chain.empty() ? "" : " → ") + step.component;
    out += fmt::format("## `{}`\n{}\n\n**Chain:** {}\n\n", preset.name, preset.description, chain);
  }
  // Appended as it stands, not through fmt::format, so its braces are written single.
  out +=
      "Run one: `code_prompt_component(name=\"…\", target=\"…\")`\n"
      "Run a preset: `code_prompt_pipeline(preset=\"…\", args={\"target\": \"…\"})`\n"
      "Build your own chain: `code_prompt_pipeline(spec={…})` — see the tool's schema.\n";
  return out;
}

mcp::ToolResult code_prompt_component(const mcp::ToolTable& tools, mcp::McpServerState& state,
                                      const nlohmann::json& arguments, mcp::RequestContext& context) {
  if (!arguments.is_object() || !arguments.contains("name") || !arguments["name"].is_string())
    return std::unexpected("Missing 'name' parameter");
  if (!names_a_target(arguments)) return std::unexpected("Missing 'target' parameter");
  const std::string name = arguments["name"].get<std::string>();
  // Held in a local because the pointer found next points into it.
  const auto components = builtin_components();
  const PromptComponent* component = find_component(components, name);
  if (!component)
    return std::unexpected(fmt::format("Unknown component '{}'. Available: {}", name, component_names(components)));
  // There is no earlier step here, so a "{{previous_step}}" slot is filled with nothing.
  return fill_component_slots(tools, state, context, *component, arguments["target"].get<std::string>(), "");
}

// Gives all or nothing: a step that fails returns its error in place of the text of the steps
// before it. Failed graph lookups do not count, as the filler turns them into text.
mcp::ToolResult code_prompt_pipeline(const mcp::ToolTable& tools, mcp::McpServerState& state,
                                     const nlohmann::json& arguments, mcp::RequestContext& context) {
  const bool is_object = arguments.is_object();
  std::vector<memory_tools::PipelineStep> steps;
  // A string preset wins over a spec given in the same call; a preset of another type is passed
  // over and the spec is tried.
  if (is_object && arguments.contains("preset") && arguments["preset"].is_string()) {
    const std::string name = arguments["preset"].get<std::string>();
    const auto presets = builtin_presets();
    std::string names;
    const PipelinePreset* chosen = nullptr;
    for (const auto& preset : presets) {
      // The loop runs to the end even after a match, because the error text needs the full list of
      // names.
      names += (names.empty() ? "" : ", ") + preset.name;
      if (preset.name == name) chosen = &preset;
    }
    if (!chosen) return std::unexpected(fmt::format("Unknown preset '{}'. Available: {}", name, names));
    // Copied, since the preset list ends with this block.
    steps = chosen->steps;
  } else if (is_object && arguments.contains("spec")) {
    auto spec = memory_tools::PipelineSpec::from_value(arguments["spec"]);
    if (!spec)
      return std::unexpected(
          fmt::format("Invalid pipeline spec: {}. Expected {{ steps: [...] }}", spec.error().message()));
    steps = std::move(spec->steps);
  } else {
    return std::unexpected("Missing 'spec' or 'preset' parameter (spec is an object with a 'steps' array)");
  }
  if (steps.empty()) return std::unexpected("Pipeline has no steps");
  if (steps.size() > kMaxPipelineSteps)
    return std::unexpected(
        fmt::format("Pipeline has {} steps; at most {} run in one call", steps.size(), kMaxPipelineSteps));
  // Without args, references into them resolve to null and the step's target check reports it.
  const nlohmann::json args =
      is_object && arguments.contains("args") ? arguments["args"] : nlohmann::json::object();

  const auto components = builtin_components();
  std::map<std::string, std::string, std::less<>> saved;
  std::string previous;
  std::string output = "# Pipeline output\n\n";
  std::size_t number = 0;
  for (const auto& step : steps) {
    ++number;
    const PromptComponent* component = find_component(components, step.component);
    if (!component)
      return std::unexpected(fmt::format("Step {} references unknown component '{}'", number, step.component));
    // Resolved when the step's turn comes, so "$steps.<name>" finds only outputs saved by earlier
    // steps; a step that names its own output or a later one gets null.
    const nlohmann::json inputs = resolve_step_inputs(step.input, args, saved);
    if (!names_a_target(inputs))
      return std::unexpected(fmt::format("Step {} ({}) missing required 'target' input", number, step.component));
    const std::string& target = inputs["target"].get_ref<const std::string&>();
    // The first of two size checks, made before the slots are filled, so a target or previous text
    // that is too long costs no lookups.
    if (output.size() + least_step_bytes(*component, target, previous) > kMaxPipelineOutputBytes)
      return std::unexpected(output_too_large(number, step.component));
    std::string rendered = fill_component_slots(tools, state, context, *component, target, previous);
    output += fmt::format("## Step {} — `{}`\n\n{}\n\n---\n\n", number, step.component, rendered);
    // Checked again because the graph answers, whose length was not known before, are now part of
    // the output.
    if (output.size() > kMaxPipelineOutputBytes) return std::unexpected(output_too_large(number, step.component));
    // A name used twice keeps the later step's text.
    if (step.save_as) saved[*step.save_as] = rendered;
    // Must come after the save, as the move gives up the text. The next step gets it as its
    // previous text whether or not it was saved under a name.
    previous = std::move(rendered);
  }
  return output;
}

// The handlers keep the table's address, not a copy, so they also reach tools registered after
// this call.
void register_prompt_tools(mcp::ToolTable& table) {
  const mcp::ToolTable* tools = &table;
  table.set_handler("code_prompt_components",
                    [](mcp::McpServerState&, const nlohmann::json&, mcp::RequestContext&) -> mcp::ToolResult {
                      return code_prompt_components();
                    });
  table.set_handler("code_prompt_component",
                    [tools](mcp::McpServerState& state, const nlohmann::json& arguments,
                            mcp::RequestContext& context) { return code_prompt_component(*tools, state, arguments, context); });
  table.set_handler("code_prompt_pipeline",
                    [tools](mcp::McpServerState& state, const nlohmann::json& arguments,
                            mcp::RequestContext& context) { return code_prompt_pipeline(*tools, state, arguments, context); });
}

}  // namespace handlers_prompt
