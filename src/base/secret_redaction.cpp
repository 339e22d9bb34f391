#include "base/secret_redaction.h"

#include <array>

#include "base/text.h"

namespace base {
namespace {

// Lower-cased, so "Password =", "TOKEN" and "Api_Key" all match: a secret
// does not become safe by its spelling.
constexpr std::array<std::string_view, 6> kSecretWords = {"api_key", "secret", "password",
                                                          "token", "private_key", "credential"};

bool names_a_secret(std::string_view line) {
  const std::string lower = ascii_lower(line);
  for (std::string_view word : kSecretWords)
    if (lower.find(word) != std::string::npos) return true;
  return false;
}

}  // namespace

std::string redact_secret_lines(std::string_view text) {
  std::string out;
  bool first = true;
  bool in_pem = false;
  auto emit = [&](std::string_view line) {
    if (!first) out += '\n';
    out += line;
    first = false;
  };
  for (std::string_view line : split_lines(text)) {
    if (in_pem) {
      if (line.find("-----END ") != std::string_view::npos) in_pem = false;
      continue;
    }
    if (line.find("-----BEGIN ") != std::string_view::npos) {
      emit(kRedactedLine);
      in_pem = line.find("-----END ") == std::string_view::npos;
      continue;
    }
    emit(names_a_secret(line) ? kRedactedLine : line);
  }
  return out;
}

}  // namespace base
