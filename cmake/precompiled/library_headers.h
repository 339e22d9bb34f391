// The standard and third-party headers that most of cvn's sources parse
// (nlohmann/json and fmt in two of every three, the containers, <filesystem>
// and <expected> in nearly all), compiled once into a precompiled header and
// read by every library and program source instead of parsing them again.
// Only headers that never change with the project's own code belong here:
// an edit under src/ must never rebuild it.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
