// The answers of a server whose start-up failed (a project configuration
// that does not read, a graph that will not open): every request with an id,
// `initialize` first of all, is answered with the start-up's error, so the
// client hears why at once and in its own window, instead of waiting on a
// server that ends and is started again and again.
//
// Thread-safe: the text is fixed when it is made.
#pragma once

#include <string>

#include "base/error.h"
#include "mcp/method_handler.h"

namespace mcp {

class StartupFailure final : public MethodHandler {
 public:
  explicit StartupFailure(const base::Error& error);
  JsonRpcResponse handle_method(const JsonRpcRequest& request, RequestContext& context) override;
  bool runs_inline(const JsonRpcRequest& /*request*/) const override { return true; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace mcp
