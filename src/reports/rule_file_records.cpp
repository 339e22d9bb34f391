// Reading the rules file; see rule_file_records.h.
#include "reports/rule_file_records.h"

#include <spdlog/spdlog.h>

#include "base/atomic_file.h"
#include "base/text.h"
#include "records/yaml_adapter.h"

namespace reports {

// Loads a project's rule set and converts the two condition types that can be written in two ways.
// load_rule_set locates the file, checks it, and hands its text to read_rule_set, whose parsed
// records reach the codecs below for counts and caller conditions. Each codec buffers the value,
// tries the short form, then the {min: N} form, and records in `form` which one matched. That tag
// later decides how the value is written back and, for callers, which member the test here reads.
bool HasCallersPred::met_by(std::uint64_t callers) const {
  if (form == Form::MinCount) return callers >= min;
  return flag ? callers > 0 : callers == 0;
}

std::filesystem::path rules_file_path(const std::filesystem::path& project_dir) {
  return project_dir / ".corvane" / "rules.yml";
}

base::Result<RuleSet> read_rule_set(std::string_view yaml_text) { return records::from_yaml<RuleSet>(yaml_text); }

base::Result<std::optional<RuleSet>> load_rule_set(const std::filesystem::path& project_dir) {
  auto path = rules_file_path(project_dir);
  std::error_code ec;
  // Any path that gives no metadata (no folder, no file, no search right)
  // means the project has no rules.
  auto status = std::filesystem::status(path, ec);
  // The empty optional is a success value, so a caller has to test the result first and then the
  // optional.
  if (ec || !std::filesystem::exists(status)) return std::optional<RuleSet>();
  // Only a regular file can be read as text (a folder or a pipe cannot).
  auto text = std::filesystem::is_regular_file(status) ? base::read_file(path)
                                                       : base::fail("{} is not a regular file", path.string());
  // Runs only after a successful read, so an earlier failure keeps its own message; either error
  // then gets the "reading" context below.
  if (text && !base::is_valid_utf8(*text)) text = base::fail("stream did not contain valid UTF-8");
  if (!text) return std::unexpected(std::move(text.error()).context("reading " + path.string()));
  auto set = read_rule_set(*text);
  if (!set) return std::unexpected(std::move(set.error()).context("parsing " + path.string()));
  for (const auto& rule : set->rules)
    if (rule.id.starts_with(reserved_rule_prefix))
      spdlog::warn(
          "rule id uses the reserved `{}` prefix — pick your own prefix to avoid future collisions with built-in "
          "rules rule={}",
          reserved_rule_prefix, rule.id);
  return std::optional<RuleSet>(std::move(*set));
}

}  // namespace reports

namespace records {
namespace {

// The value buffered whole, as untagged forms need. A key repeated inside
// the map form makes that form fail like any other misfit.
base::Result<std::optional<nlohmann::json>> buffered(JsonReader& r) {
  auto value = r.read_value(/*reject_duplicates=*/true);
  if (value) return std::optional<nlohmann::json>(std::move(*value));
  // A repeated key becomes an empty optional, which callers report as matching no form, while
  // other errors pass through unchanged. The case is told apart by the start of the message, so
  // this prefix must stay equal to the reader's wording.
  if (value.error().message().starts_with("duplicate field")) return std::optional<nlohmann::json>();
  return std::unexpected(value.error());
}

std::optional<std::uint64_t> unsigned_of(const nlohmann::json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  // The JSON library can hold a non-negative number as signed, so 5 is accepted in either
  // representation. -1 and 2.0 both give nothing.
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
  return std::nullopt;
}

// The map form {min: N}; its other members are ignored.
std::optional<std::uint64_t> min_of(const nlohmann::json& v) {
  if (!v.is_object()) return std::nullopt;
  auto it = v.find("min");
  if (it == v.end()) return std::nullopt;
  // A misfit count such as {min: -1} makes the whole map form fail.
  return unsigned_of(*it);
}

void write_min(JsonWriter& w, std::uint64_t min) {
  w.begin_object();
  w.key("min");
  w.unsigned_value(min);
  w.end_object();
}

}  // namespace

base::Status Codec<reports::CountThreshold>::read(JsonReader& r, reports::CountThreshold& out) {
  auto value = buffered(r);
  if (!value) return std::unexpected(value.error());
  using Form = reports::CountThreshold::Form;
  // `out` is assigned only on a match: 5 gives {Bare, 5}, {min: 5} gives {Detailed, 5}, and a
  // misfit leaves it untouched.
  if (*value) {
    if (auto bare = unsigned_of(**value)) {
      out = {Form::Bare, *bare};
      return {};
    }
    if (auto min = min_of(**value)) {
      out = {Form::Detailed, *min};
      return {};
    }
  }
  return std::unexpected(r.error("data did not match any variant of untagged enum CountThreshold"));
}

void Codec<reports::CountThreshold>::write(JsonWriter& w, const reports::CountThreshold& v) {
  // The form is kept on writing although equality ignores it, so two equal thresholds can produce
  // different text.
  if (v.form == reports::CountThreshold::Form::Bare) w.unsigned_value(v.min);
  else write_min(w, v.min);
}

base::Status Codec<reports::HasCallersPred>::read(JsonReader& r, reports::HasCallersPred& out) {
  auto value = buffered(r);
  if (!value) return std::unexpected(value.error());
  using Form = reports::HasCallersPred::Form;
  if (*value) {
    if ((*value)->is_boolean()) {
      // The member the form does not use gets a fixed value, because the defaulted equality
      // compares all three.
      out = {Form::Flag, (*value)->get<bool>(), 0};
      return {};
    }
    // A bare 3 is neither a boolean nor a map, so it is an error here, unlike for CountThreshold.
    if (auto min = min_of(**value)) {
      out = {Form::MinCount, false, *min};
      return {};
    }
  }
  return std::unexpected(r.error("data did not match any variant of untagged enum HasCallersPred"));
}

void Codec<reports::HasCallersPred>::write(JsonWriter& w, const reports::HasCallersPred& v) {
  if (v.form == reports::HasCallersPred::Form::Flag) w.bool_value(v.flag);
  else write_min(w, v.min);
}

}  // namespace records
