// Compiled into every benchmark: the cvn processes a benchmark starts run
// the background update check, and a benchmark must never ask the public
// npm registry (nor be slowed by it). A closed loopback port answers at
// once with a refusal; a registry set by the caller is kept.
#include <cstdlib>

namespace {

const bool kRegistryClosed = [] {
  const char* registry = std::getenv("CVN_NPM_REGISTRY");
  if (!registry || !*registry) ::setenv("CVN_NPM_REGISTRY", "http://127.0.0.1:9", 1);
  return true;
}();

}  // namespace
