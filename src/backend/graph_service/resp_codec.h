// The Redis protocol (RESP2) on the wire, through hiredis: commands built
// from bulk-string arguments, and replies parsed incrementally from the
// bytes a connection receives. One RespReader per connection; not shared
// between threads.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/graph_service/reply_value.h"
#include "base/error.h"

struct redisReader;

namespace backend {

// The wire form of one command whose arguments are all bulk strings.
std::string format_command(const std::vector<std::string_view>& arguments);

// One complete reply as read off the wire: a value, or the service's error
// reply (its message; an error anywhere inside an array counts as one).
struct WireReply {
  std::optional<ReplyValue> value;
  std::optional<std::string> error_reply;
};

class RespReader {
 public:
  RespReader();
  ~RespReader();
  RespReader(const RespReader&) = delete;
  RespReader& operator=(const RespReader&) = delete;

  void feed(std::string_view bytes);
  // The next complete reply; none while more bytes are needed; an error
  // when the bytes break the protocol (the connection is unusable then).
  base::Result<std::optional<WireReply>> next();

 private:
  redisReader* reader_;
};

}  // namespace backend
