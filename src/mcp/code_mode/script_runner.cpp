// The QuickJS side of the sandbox. The limits are set on the runtime before
// any script text is evaluated; the interrupt handler is the only clock, so
// a host call that is running is never cut short and the script stops at the
// engine's first check after it returns. No C++ exception may unwind through
// the engine's C frames: the host function catches everything.
#include "mcp/code_mode/script_runner.h"

#include "mcp/code_mode/engine_allocator.h"

#include <exception>
#include <utility>

#include <fmt/format.h>
#include <quickjs.h>

namespace sandbox {

void LastToolErrorSlot::store(std::string text) {
  std::lock_guard lock(mutex_);
  text_ = std::move(text);
}

std::optional<std::string> LastToolErrorSlot::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(text_, std::nullopt);
}

namespace {

// The interrupt handler's state: the start instant and the limit.
struct RunDeadline {
  std::chrono::steady_clock::time_point start;
  std::chrono::nanoseconds limit;
};

// An elapsed time exactly equal to the limit does not interrupt.
int interrupt_past_deadline(JSRuntime*, void* opaque) {
  const auto* deadline = static_cast<const RunDeadline*>(opaque);
  return std::chrono::steady_clock::now() - deadline->start > deadline->limit ? 1 : 0;
}

struct RuntimeDeleter {
  void operator()(JSRuntime* runtime) const { JS_FreeRuntime(runtime); }
};
struct ContextDeleter {
  void operator()(JSContext* context) const { JS_FreeContext(context); }
};

// What `__cvn_call` reaches, held as the context's opaque pointer.
struct HostBinding {
  CodeModeHost* host;
  LastToolErrorSlot* slot;
};

// Drops an exception raised while we were only trying to describe another.
void discard_exception(JSContext* context) { JS_FreeValue(context, JS_GetException(context)); }

std::string to_text(JSContext* context, JSValueConst value) {
  std::size_t length = 0;
  const char* chars = JS_ToCStringLen(context, &length, value);
  if (chars == nullptr) {
    discard_exception(context);
    return "<value without text>";
  }
  std::string text(chars, length);
  JS_FreeCString(context, chars);
  return text;
}

// The pending exception's message and, for Error objects, its stack.
std::string take_exception_text(JSContext* context) {
  JSValue exception = JS_GetException(context);
  std::string text = to_text(context, exception);
  if (JS_IsError(context, exception)) {
    JSValue stack = JS_GetPropertyStr(context, exception, "stack");
    if (JS_IsException(stack)) {
      discard_exception(context);
    } else if (JS_IsString(stack)) {
      std::string stack_text = to_text(context, stack);
      if (!stack_text.empty()) text += "\n" + stack_text;
    }
    JS_FreeValue(context, stack);
  }
  JS_FreeValue(context, exception);
  return text;
}

const char* type_name(JSContext* context, JSValueConst value) {
  if (JS_IsUndefined(value)) return "undefined";
  if (JS_IsNull(value)) return "null";
  if (JS_IsBool(value)) return "bool";
  if (JS_IsNumber(value)) return "number";
  if (JS_IsString(value)) return "string";
  if (JS_IsSymbol(value)) return "symbol";
  if (JS_IsFunction(context, value)) return "function";
  if (JS_IsArray(context, value) > 0) return "array";
  return "object";
}

std::string conversion_error(JSContext* context, JSValueConst value) {
  return fmt::format("Error converting from js '{}' into type 'String'", type_name(context, value));
}

JSValue throw_error(JSContext* context, const std::string& message) {
  JSValue error = JS_NewError(context);
  if (JS_IsException(error)) return error;
  JS_DefinePropertyValueStr(context, error, "message",
                            JS_NewStringLen(context, message.data(), message.size()),
                            JS_PROP_WRITABLE | JS_PROP_CONFIGURABLE);
  return JS_Throw(context, error);
}

// `__cvn_call(tool, argsJson)`: both must be strings; the host's output comes
// back as a string, its error as an exception the script may catch.
JSValue cvn_call(JSContext* context, JSValueConst, int argc, JSValueConst* argv) {
  auto* binding = static_cast<HostBinding*>(JS_GetContextOpaque(context));
  std::string texts[2];
  for (int i = 0; i < 2; ++i) {
    JSValueConst value = i < argc ? argv[i] : JS_UNDEFINED;
    if (!JS_IsString(value)) return throw_error(context, conversion_error(context, value));
    texts[i] = to_text(context, value);
  }
  const std::string& tool = texts[0];
  base::Result<std::string> output = base::fail("no result");
  try {
    output = binding->host->call(tool, texts[1]);
  } catch (const std::exception& error) {
    output = base::fail(error.what());
  } catch (...) {
    output = base::fail("unknown failure");
  }
  if (output) return JS_NewStringLen(context, output->data(), output->size());
  std::string message = fmt::format("tool {} failed: {}", tool, output.error().one_line());
  binding->slot->store(message);
  return throw_error(context, message);
}

// Whether the engine was refused memory during this run (runtimes made by
// `run_script` record it; others tell nothing).
bool allocation_refused(JSContext* context) {
  const auto* record = static_cast<const AllocationRecord*>(JS_GetRuntimeOpaque(JS_GetRuntime(context)));
  return record != nullptr && record->refused;
}

// The error of an uncaught exception. A tool failure the script let escape
// (possibly rethrown under its own words) is reported as the tool's.
SandboxError classify(JSContext* context, std::string exception_text, LastToolErrorSlot& slot,
                      std::chrono::nanoseconds time_limit) {
  std::optional<std::string> tool_error = slot.take();
  if (tool_error && (exception_text.find("Error converting from js") != std::string::npos ||
                     exception_text.find("tool ") != std::string::npos)) {
    return SandboxError::js(std::move(*tool_error));
  }
  if (exception_text.find("interrupted") != std::string::npos) return SandboxError::timeout(time_limit);
  if (exception_text.find("out of memory") != std::string::npos || allocation_refused(context)) {
    return SandboxError::memory_limit();
  }
  return SandboxError::js(std::move(exception_text));
}

JSValue evaluate(JSContext* context, const std::string& text, const char* file_name) {
  // The engine's parser needs the text NUL-terminated, which std::string is.
  return JS_Eval(context, text.c_str(), text.size(), file_name, JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_STRICT);
}

}  // namespace

ScriptResult run_in_context(JSContext* context, CodeModeHost& host, LastToolErrorSlot& slot,
                            std::string_view preamble, std::string_view code,
                            std::chrono::nanoseconds time_limit) {
  HostBinding binding{&host, &slot};
  JS_SetContextOpaque(context, &binding);

  JSValue function = JS_NewCFunction(context, cvn_call, "__cvn_call", 2);
  if (JS_IsException(function)) return std::unexpected(SandboxError::init_failed(take_exception_text(context)));
  JSValue global = JS_GetGlobalObject(context);
  const int defined = JS_SetPropertyStr(context, global, "__cvn_call", function);
  JS_FreeValue(context, global);
  if (defined < 0) return std::unexpected(SandboxError::init_failed(take_exception_text(context)));

  // The time and memory limits cover the preamble too: running out of
  // either there is reported as such, not as a fault of the preamble.
  JSValue preamble_value = evaluate(context, std::string(preamble), "<preamble>");
  if (JS_IsException(preamble_value)) {
    SandboxError error = classify(context, take_exception_text(context), slot, time_limit);
    if (error.kind == SandboxError::Kind::Js) error.text = "preamble: " + error.text;
    return std::unexpected(std::move(error));
  }
  JS_FreeValue(context, preamble_value);

  // The code is a function body, so `return` yields the value. The line feed
  // before the closing keeps a trailing line comment from swallowing it.
  const std::string wrapped = "JSON.stringify((function(){ " + std::string(code) + "\n})() ?? null)";
  JSValue result = evaluate(context, wrapped, "<cvn_run>");
  if (JS_IsException(result)) return std::unexpected(classify(context, take_exception_text(context), slot, time_limit));
  if (!JS_IsString(result)) {
    std::string error = conversion_error(context, result);
    JS_FreeValue(context, result);
    return std::unexpected(SandboxError::js(std::move(error)));
  }
  std::string json = to_text(context, result);
  JS_FreeValue(context, result);
  return json;
}

ScriptResult run_script(std::string_view code, std::string_view preamble,
                        std::shared_ptr<CodeModeHost> host, const SandboxLimits& limits) {
  if (!host) return std::unexpected(SandboxError::init_failed("no host to call tools through"));
  AllocationRecord allocations;
  std::unique_ptr<JSRuntime, RuntimeDeleter> runtime(JS_NewRuntime2(&recording_allocator(), &allocations));
  if (!runtime) return std::unexpected(SandboxError::init_failed("the JavaScript runtime could not be created"));
  JS_SetRuntimeOpaque(runtime.get(), &allocations);
  JS_SetMemoryLimit(runtime.get(), static_cast<std::size_t>(limits.memory_limit_bytes));
  JS_SetMaxStackSize(runtime.get(), static_cast<std::size_t>(limits.max_stack_bytes));
  RunDeadline deadline{std::chrono::steady_clock::now(), limits.time_limit};
  JS_SetInterruptHandler(runtime.get(), interrupt_past_deadline, &deadline);

  // Declared after the runtime, so it is released first.
  std::unique_ptr<JSContext, ContextDeleter> context(JS_NewContext(runtime.get()));
  if (!context) return std::unexpected(SandboxError::init_failed("the JavaScript context could not be created"));
  LastToolErrorSlot slot;
  return run_in_context(context.get(), *host, slot, preamble, code, limits.time_limit);
}

}  // namespace sandbox
