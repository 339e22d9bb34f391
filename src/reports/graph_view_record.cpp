#include "reports/graph_view_record.h"

namespace reports {

std::string GraphView::to_json() const { return records::to_compact(*this); }

}  // namespace reports
