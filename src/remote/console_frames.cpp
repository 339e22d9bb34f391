// Reading inbound and writing outbound console frames; see console_frames.h.
//
// An inbound frame is read in two steps, like any internally tagged value:
// the text is parsed and the `type` member split off (errors with their
// position), then the remaining members are read as the chosen variant's
// fields from that buffer (errors without position).
#include "remote/console_frames.h"

#include <array>
#include <functional>
#include <utility>

#include "records/json_reader.h"
#include "records/json_writer.h"

namespace remote {

namespace {

using records::JsonReader;
using records::TokenKind;

// What is left of a frame once its tag is known: the other members in
// document order (repeats kept), or the array elements after the tag.
struct Buffered {
  bool array_form = false;
  std::vector<std::pair<std::string, nlohmann::json>> members;
  std::vector<nlohmann::json> elements;
};

std::unexpected<base::Error> invalid_type_here(JsonReader& r, std::string_view expected) {
  auto found = r.describe_and_skip();
  if (!found) return std::unexpected(found.error());
  return std::unexpected(r.error(fmt::format("invalid type: {}, expected {}", *found, expected)));
}

base::Result<std::string> read_tag(JsonReader& r) {
  if (r.peek() != TokenKind::String) return invalid_type_here(r, "variant identifier");
  return r.read_string();
}

// Returns the tag and buffers the rest of the frame.
base::Result<std::string> split_tag(JsonReader& r, Buffered& rest) {
  switch (r.peek()) {
    case TokenKind::Object: {
      if (auto ok = r.begin_object(); !ok) return std::unexpected(ok.error());
      std::optional<std::string> tag;
      while (true) {
        auto key = r.next_key();
        if (!key) return std::unexpected(key.error());
        if (!*key) break;
        if (**key == "type") {
          if (tag) return std::unexpected(r.error("duplicate field `type`"));
          auto text = read_tag(r);
          if (!text) return text;
          tag = std::move(*text);
          continue;
        }
        auto value = r.read_value();
        if (!value) return std::unexpected(value.error());
        rest.members.emplace_back(std::move(**key), std::move(*value));
      }
      r.end_container();
      if (!tag) return std::unexpected(r.error("missing field `type`"));
      return *tag;
    }
    case TokenKind::Array: {
      rest.array_form = true;
      if (auto ok = r.begin_array(); !ok) return std::unexpected(ok.error());
      auto more = r.next_element();
      if (!more) return std::unexpected(more.error());
      if (!*more) return std::unexpected(r.error("missing field `type`"));
      auto tag = read_tag(r);
      if (!tag) return tag;
      while (true) {
        more = r.next_element();
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
        auto value = r.read_value();
        if (!value) return std::unexpected(value.error());
        rest.elements.push_back(std::move(*value));
      }
      r.end_container();
      return tag;
    }
    case TokenKind::End: return std::unexpected(r.error("EOF while parsing a value"));
    default: return invalid_type_here(r, "internally tagged enum InboundFrame");
  }
}

// Reads the buffered members as the fields of `Variant`, by the ordinary
// record rules (unknown keys skipped, repeats refused, defaults filled).
template <typename Variant>
base::Result<InboundFrame> read_fields(const Buffered& rest) {
  records::JsonWriter writer(false);
  if (rest.array_form) {
    writer.begin_array();
    for (const auto& element : rest.elements) writer.dynamic_value(element);
    writer.end_array();
  } else {
    writer.begin_object();
    for (const auto& [key, value] : rest.members) {
      writer.key(key);
      writer.dynamic_value(value);
    }
    writer.end_object();
  }
  const std::string text = writer.take();
  JsonReader reader(text, /*with_positions=*/false);
  reader.set_overlong_array_as_length(true);
  Variant variant{};
  if (auto ok = records::Codec<Variant>::read(reader, variant); !ok) return std::unexpected(ok.error());
  return InboundFrame{std::move(variant)};
}

template <typename Variant>
base::Result<InboundFrame> without_fields(const Buffered&) {
  return InboundFrame{Variant{}};
}

using FieldReader = base::Result<InboundFrame> (*)(const Buffered&);

constexpr std::array<std::pair<std::string_view, FieldReader>, 12> kInboundTags{{
    {"ready", &without_fields<inbound::Ready>},
    {"graph_request", &read_fields<inbound::GraphRequest>},
    {"summary_request", &read_fields<inbound::SummaryRequest>},
    {"profile_set", &read_fields<inbound::ProfileSet>},
    {"notes_save", &read_fields<inbound::NotesSave>},
    {"notes_get", &read_fields<inbound::NotesGet>},
    {"template_analyze", &read_fields<inbound::TemplateAnalyze>},
    {"task_request", &read_fields<inbound::TaskRequest>},
    {"task_cancel", &read_fields<inbound::TaskCancel>},
    {"actions_list", &read_fields<inbound::ActionsList>},
    {"action_request", &read_fields<inbound::ActionRequest>},
    {"plan_execute", &read_fields<inbound::PlanExecute>},
}};

// "{" + "type" member + the record's own members.
template <typename Record>
std::string tagged_text(std::string_view tag, const Record& record) {
  const std::string fields = records::to_compact(record);  // never empty: "{...}"
  std::string out = "{\"type\":";
  records::append_escaped(out, tag);
  if (fields.size() > 2) out += ',';
  out.append(fields, 1);
  return out;
}

}  // namespace

base::Result<InboundFrame> read_inbound_frame(std::string_view text) {
  JsonReader reader(text);
  Buffered rest;
  auto tag = split_tag(reader, rest);
  if (!tag) return std::unexpected(tag.error());
  FieldReader read = &without_fields<inbound::Unknown>;
  for (const auto& [name, reader_of] : kInboundTags)
    if (name == *tag) read = reader_of;
  auto frame = read(rest);
  if (!frame) return frame;
  if (auto ok = reader.expect_end(); !ok) return std::unexpected(ok.error());
  return frame;
}

std::string outbound_frame_text(const OutboundFrame& frame) {
  return std::visit(
      [](const auto& f) -> std::string {
        using F = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<F, outbound::Hello>) return tagged_text("hello", f);
        else if constexpr (std::is_same_v<F, outbound::TaskEvent>) return tagged_text("task_event", f);
        else if constexpr (std::is_same_v<F, outbound::ActionEvent>) return tagged_text("action_event", f);
        else if constexpr (std::is_same_v<F, outbound::ActionsResponse>) return tagged_text("actions_response", f);
        else return tagged_text("plan_event", f);
      },
      frame);
}

}  // namespace remote
