// See viewer_assets.h; the bytes come from generated/viewer_assets.cpp.
#include "reports/server/viewer_assets.h"

#include <cstddef>

extern "C" const char cvn_vis_network_begin[];
extern "C" const char cvn_vis_network_end[];

namespace server {

std::string_view vis_network_script() {
  return {cvn_vis_network_begin, static_cast<std::size_t>(cvn_vis_network_end - cvn_vis_network_begin)};
}

}  // namespace server
