#include "reports/graph_export_records.h"

namespace reports {

base::Result<GraphExport> GraphExport::from_json_str(std::string_view text) {
  return records::from_text<GraphExport>(text);
}

std::string GraphExport::to_json_pretty() const { return records::to_pretty(*this); }

std::string exported_at_text(const records::DateTime& at) {
  std::string text = at.to_rfc3339();
  // The shared form ends in "Z"; this document spells UTC as an offset.
  if (!text.empty() && text.back() == 'Z') text.replace(text.size() - 1, 1, "+00:00");
  return text;
}

}  // namespace reports
