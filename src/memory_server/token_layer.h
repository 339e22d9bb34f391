// Who a request is: the token layer that every request of the memory server
// passes before routing, and the nucleus (the owner of the memories a
// request touches) derived from it.
//
// With a configured token only requests presenting it pass, and callers
// share one store, separated by the `user_id` they send. Without one every
// presented token is its own caller (its scope, the first 8 bytes of the
// token's SHA-256 in hex) and token-less callers share the nucleus of their
// `user_id`, or "anonymous".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace memory_server {

// The caller identity set by the token layer: 16 hex digits, present only
// when the server has no token and the request carried one.
using Scope = std::optional<std::string>;

// The token in an Authorization value: after "Bearer " or "bearer ", after
// "Token " or "token ", or the whole trimmed value; none for a missing or
// blank value or one with a byte outside tabs and visible ASCII.
std::optional<std::string> presented_token(std::optional<std::string_view> authorization);

// Equal texts, compared in time that depends on the lengths only.
bool tokens_match(std::string_view presented, std::string_view configured);

struct TokenDecision {
  bool refused = false;  // answer 401 with an empty body
  Scope scope;
};
TokenDecision check_token(const std::optional<std::string>& configured,
                          std::optional<std::string_view> authorization);

// The scope when present, else a non-empty user_id, else "anonymous". A
// user_id whose file-name form holds "__" or ends in "_" is refused
// ("invalid user_id"): the JSONL store joins names with "__", and such a
// nucleus would reach the files of another.
base::Result<std::string> resolve_nucleus(const Scope& scope, const std::string& user_id);

}  // namespace memory_server
