// Reads the golden data files kept beside the tests (see fixtures/README.md).
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace mcp_fixtures {

inline nlohmann::json load(const std::string& name) {
  std::ifstream in(std::filesystem::path(CVN_SOURCE_DIR) / "tests/mcp/fixtures" / name, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return nlohmann::json::parse(buffer.str());
}

}  // namespace mcp_fixtures
