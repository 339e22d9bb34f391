// The infrastructure scan's expressions; see infra_patterns.h.
#include "analysis/infra/infra_patterns.h"

#include <string_view>

#include "base/panic.h"

namespace infra {
namespace {

// Compiles each expression on first use and hands out references to it. Every accessor keeps its
// own function-local static, which C++ initialises once even when several threads arrive together,
// so later calls skip compile_or_stop and return the same object.
base::Regex compile_or_stop(std::string_view pattern, std::string_view stop_message) {
  auto compiled = base::Regex::compile(pattern);
  if (!compiled) base::panic(std::string(stop_message));
  return *std::move(compiled);
}

}  // namespace

const base::Regex& tf_var_pattern() {
  static const base::Regex pattern = compile_or_stop(R"re(variable\s+"([^"]+)")re", "tf var regex valid");
  return pattern;
}

const base::Regex& tf_image_pattern() {
  static const base::Regex pattern = compile_or_stop(R"re(image\s*=\s*"([^"]+)")re", "tf image regex valid");
  return pattern;
}

const base::Regex& tf_kv_pattern() {
  // The quotes are optional: PORT = "80" and PORT = 80 both give PORT and 80. Without quotes the
  // value runs to the next quote or the line's end.
  static const base::Regex pattern =
      compile_or_stop(R"re(^([A-Za-z_][A-Za-z0-9_]*)\s*=\s*"?([^"\n]*)"?)re", "tf kv regex valid");
  return pattern;
}

const base::Regex& workflow_secret_pattern() {
  static const base::Regex pattern =
      compile_or_stop(R"re(secrets\.([A-Za-z_][A-Za-z0-9_]*))re", "secret regex valid");
  return pattern;
}

}  // namespace infra
