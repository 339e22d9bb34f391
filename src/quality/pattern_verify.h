// Model verification of pattern candidates: instances the rules wrote with
// a modest confidence are re-checked (confirmed or removed), and types
// holding part of a pattern's signals are offered as near misses (promoted
// to an instance when the model confirms). Off by default
// (`CV_PATTERNS_VERIFY`); it never makes the pass fail.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "memory/text_provider.h"
#include "quality/pattern_signals.h"
#include "store/datalog_store.h"

namespace pattern_reasoning {

struct VerifyLimits {
  std::uint64_t max_candidates = 50;
  double refute_max_confidence = 0.8;
};

struct VerifyStats {
  std::uint64_t confirmed = 0, refuted = 0, kept = 0, skipped = 0, errors = 0;
};

// CV_PATTERNS_VERIFY_MAX and CV_PATTERNS_VERIFY_REFUTE_MAX_CONF.
VerifyLimits verify_limits();

base::Result<VerifyStats> verify_candidates(datalog_store::DatalogStore& store, const FileTexts& files,
                                            const text_provider::TextProvider& provider, const VerifyLimits& limits);

enum class Verdict { Confirm, Refute, Unclear };

struct ReadReply {
  Verdict verdict = Verdict::Unclear;
  double confidence = 0.6;
  std::string reason;
};

// The verdict, confidence and reason of a model reply.
ReadReply read_reply(std::string_view reply);

// Trimmed text begins with the word, followed by the end or a character
// that is neither a letter nor a digit.
bool starts_with_word(std::string_view text, std::string_view word);

// The evidence array with the near names and the model's verdict added.
std::string llm_evidence(std::string_view evidence, const std::vector<std::string>& near, std::string_view reason,
                         double confidence);

std::vector<std::string> present_signals(const std::vector<std::string>& names, const std::set<std::string>& held);

struct AnchorNode {
  std::string name, file_path;
  std::int64_t start_line = 0, end_line = 0;
};

// (type name, source excerpt of at most 2000 characters).
std::pair<std::string, std::string> candidate_source(const std::optional<AnchorNode>& node, const FileTexts& files);

}  // namespace pattern_reasoning
