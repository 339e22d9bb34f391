// The libcmark-gfm entry points the Markdown renderer uses, opened on the
// first call.
//
// Only the dashboards and a few commands render Markdown, but linked, the
// library was loaded and relocated by every process, the hook commands
// agents run on every tool call included. These definitions stand in for
// the library's own, as the libcurl ones do (base/curl_on_demand.cpp). When
// the library cannot be opened, parsing gives no document and the renderer
// shows the text as it is.
#include <cmark-gfm.h>

#include "base/on_demand_library.h"

namespace {

base::OnDemandLibrary cmark_library{"libcmark-gfm.so.0.29.0.gfm.6"};

}  // namespace

#define CVN_CMARK_FORWARD(failure, name, ...) CVN_ON_DEMAND_FORWARD(cmark_library, failure, name, __VA_ARGS__)

extern "C" {

cmark_node* cmark_parse_document(const char* buffer, size_t len, int options) {
  CVN_CMARK_FORWARD(nullptr, cmark_parse_document, buffer, len, options);
}
void cmark_node_free(cmark_node* node) { CVN_CMARK_FORWARD(, cmark_node_free, node); }
cmark_iter* cmark_iter_new(cmark_node* root) { CVN_CMARK_FORWARD(nullptr, cmark_iter_new, root); }
void cmark_iter_free(cmark_iter* iter) { CVN_CMARK_FORWARD(, cmark_iter_free, iter); }
cmark_event_type cmark_iter_next(cmark_iter* iter) { CVN_CMARK_FORWARD(CMARK_EVENT_DONE, cmark_iter_next, iter); }
cmark_node* cmark_iter_get_node(cmark_iter* iter) { CVN_CMARK_FORWARD(nullptr, cmark_iter_get_node, iter); }
cmark_node_type cmark_node_get_type(cmark_node* node) { CVN_CMARK_FORWARD(CMARK_NODE_NONE, cmark_node_get_type, node); }
const char* cmark_node_get_literal(cmark_node* node) { CVN_CMARK_FORWARD(nullptr, cmark_node_get_literal, node); }
int cmark_node_get_heading_level(cmark_node* node) { CVN_CMARK_FORWARD(0, cmark_node_get_heading_level, node); }
cmark_list_type cmark_node_get_list_type(cmark_node* node) {
  CVN_CMARK_FORWARD(CMARK_NO_LIST, cmark_node_get_list_type, node);
}
int cmark_node_get_list_start(cmark_node* node) { CVN_CMARK_FORWARD(0, cmark_node_get_list_start, node); }
int cmark_node_get_list_tight(cmark_node* node) { CVN_CMARK_FORWARD(0, cmark_node_get_list_tight, node); }
const char* cmark_node_get_url(cmark_node* node) { CVN_CMARK_FORWARD(nullptr, cmark_node_get_url, node); }

}  // extern "C"
