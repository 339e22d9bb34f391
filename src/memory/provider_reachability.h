// Model providers this process found unreachable, by base address.
//
// A provider that refuses the connection (nothing listens) or whose name
// has no address fails at once and would fail the same way a moment later,
// while every memory save or recall, and every batch of an embedding run,
// asks it again. After such a failure the provider is not asked again for
// a minute in this process: callers fail at once with the reason instead.
// Any answer from the provider, an error status included, clears the mark.
//
// Threads: safe from any thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace embeddings {

inline constexpr std::chrono::seconds kUnreachableFor{60};

// Why the provider at `base_url` is not asked now: its last failure and
// how long ago, while that is less than a minute old.
std::optional<std::string> unreachable_reason(std::string_view base_url);
void mark_unreachable(std::string_view base_url, std::string reason);
void mark_reachable(std::string_view base_url);

}  // namespace embeddings
