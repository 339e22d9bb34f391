/*
 * Turns an Authorization value into a pass or refusal and, with no configured token, into a scope;
 * resolve_nucleus then picks the owner of the memories from that scope or the user_id.
 */
#include "memory_server/token_layer.h"

#include "base/sha256.h"
#include "base/text.h"
#include "memory/local_memory.h"

namespace memory_server {

std::optional<std::string> presented_token(std::optional<std::string_view> authorization) {
  if (!authorization) return std::nullopt;
  for (unsigned char c : *authorization)
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return std::nullopt;
  std::string_view value = base::trim_white_space(*authorization);
  if (value.empty()) return std::nullopt;
  if (value.size() >= 7 && (value.starts_with("Bearer ") || value.starts_with("bearer ")))
    return std::string(value.substr(7));
  if (value.size() >= 6 && (value.starts_with("Token ") || value.starts_with("token ")))
    return std::string(value.substr(6));
  return std::string(value);
}

bool tokens_match(std::string_view presented, std::string_view configured) {
  // Every byte is looked at whatever the first difference, so the answer's
  // time tells nothing about how much of a guess was right.
  unsigned char difference = presented.size() == configured.size() ? 0 : 1;
  // A shorter configured token is padded with zero bytes to stay within its bounds; the length
  // difference is already recorded, so padding cannot produce a match.
  for (size_t i = 0; i < presented.size(); ++i) {
    unsigned char other = i < configured.size() ? static_cast<unsigned char>(configured[i]) : 0;
    difference |= static_cast<unsigned char>(presented[i]) ^ other;
  }
  return difference == 0;
}

TokenDecision check_token(const std::optional<std::string>& configured,
                          std::optional<std::string_view> authorization) {
  auto token = presented_token(authorization);
  if (configured) {
    // Passing leaves the scope empty, so resolve_nucleus goes on to the user_id.
    if (!token || !tokens_match(*token, *configured)) return {true, std::nullopt};
    return {false, std::nullopt};
  }
  if (!token) return {false, std::nullopt};
  return {false, base::sha256_hex(*token).substr(0, 16)};
}

base::Result<std::string> resolve_nucleus(const Scope& scope, const std::string& user_id) {
  // The scope wins over user_id, so a caller known by its token cannot choose another nucleus.
  if (scope) return *scope;
  if (user_id.empty()) return std::string("anonymous");
  // Only the check uses the sanitized form; the nucleus returned is the user_id as sent.
  std::string file_form = local_memory::sanitize_namespace(user_id);
  if (file_form.find("__") != std::string::npos || file_form.ends_with('_')) return base::fail("invalid user_id");
  return user_id;
}

}  // namespace memory_server
