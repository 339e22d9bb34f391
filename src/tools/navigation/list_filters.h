// The row filters that decide which graph rows the read-only tools show:
// the callers list (`code_callers`, prompt component slots) and the entry
// points of the project summary. They share one notion of a test file and
// of two paths naming the same file, kept here so every list agrees.
//
// Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace handlers_core {

// Two non-empty paths name the same file when one ends with the other
// (byte-wise, no separator check); false when either is empty.
bool same_file_match(std::string_view a, std::string_view b);

// A path ending with one of the JavaScript/TypeScript test suffixes
// (".test.ts", ".spec.jsx", ...), letter case included.
bool has_test_file_suffix(std::string_view path);

// A path holding "/test/", "/tests/" or "/__tests__/".
bool is_in_test_folder(std::string_view path);

// A test file of any language the index reads, by its folders ("test",
// "tests", "spec", "__tests__", "e2e") or its name (`a.spec.ts`,
// `a_test.go`, `test_a.py`, `AppTest.java`), letter case aside.
bool is_test_source_file(std::string_view path);

// Whether a caller row stays in the callers list of `asked_name`. Rows
// that go (the symbol itself, callers in the definition's file, callers in
// test files) add one to `dropped`, which the tool reports as omitted. A
// caller of the asked name in another file than the definition's is kept.
bool keep_caller(std::string_view caller_name, std::string_view caller_file, std::string_view asked_name,
                 std::string_view definition_file, std::uint64_t& dropped);

using CallCounts = std::unordered_map<std::string, std::uint64_t>;

// A FUNCTION or METHOD that nothing calls and that makes more than two
// calls (both counted over CALLS edges, keyed by node id).
bool is_entry_point(const std::string& id, std::string_view label, const CallCounts& incoming,
                    const CallCounts& outgoing);

}  // namespace handlers_core
