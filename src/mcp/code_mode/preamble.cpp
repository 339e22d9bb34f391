// Generates the preamble from the wrapper table. Namespaces are Proxies so
// that a misspelt method fails with the list of real ones, while `then` and
// `toJSON` read as undefined (a namespace is neither thenable nor special to
// JSON.stringify).
#include "mcp/code_mode/preamble.h"

#include <fmt/format.h>

#include "mcp/code_mode/read_only_tools.h"
#include "mcp/code_mode/wrapper_table.h"

namespace mcp {

std::string build_code_mode_preamble() {
  std::string out;
  out += "const __call = (t, a) => JSON.parse(__cvn_call(t, JSON.stringify(a ?? {})));\n";
  out +=
      "const __guard = (ns, obj) => new Proxy(obj, { get(t, p) { if (typeof p !== 'string' || p in t) "
      "return t[p]; if (p === 'then' || p === 'toJSON') return undefined; return () => { throw new "
      "Error('Unknown method cvn.' + ns + '.' + p + ' \u2014 available: ' + "
      "Object.keys(t).sort().join(', ')); }; }});\n";
  out += "const cvn = {\n";
  for (const auto ns : code_mode_namespaces()) {
    out += fmt::format("  {}: __guard('{}', {{\n", ns, ns);
    for (const auto& row : code_mode_wrappers_of(ns)) {
      out += fmt::format("    {}: (args) => __call('{}', args),\n", row.method, row.tool);
    }
    out += "  }),\n";
  }
  out += "};\n";
  out += "cvn.call = (name, args) => __call(name, args);\n";
  out += "cvn.search = (q) => {\n";
  out += "  const all = [\n";
  for (const auto& row : code_mode_wrappers()) {
    if (tool_policy::is_read_only(row.tool)) out += fmt::format("    'cvn.{}.{}',\n", row.ns, row.method);
  }
  out += "  ];\n";
  out += "  const query = (q || '').toLowerCase();\n";
  out += "  return all.filter((p) => p.toLowerCase().includes(query));\n";
  out += "};\n";
  return out;
}

}  // namespace mcp
