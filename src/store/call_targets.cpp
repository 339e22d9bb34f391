// The cross-file call resolver; see call_targets.h.
#include "store/call_targets.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <optional>
#include <set>
#include <utility>

#include "base/edit_trace.h"
#include "base/text.h"
#include "base/unicode_lower.h"
#include "parse/call_rules.h"
#include "parse/cpp_declared_parameters.h"
#include "parse/csharp_project_file.h"
#include "parse/go_platform.h"
#include "parse/rust_features.h"
#include "parse/code_records.h"
#include "parse/cpp_class_scope.h"
#include "parse/written_base.h"
#include "parse/elixir_modules.h"
#include "parse/header_macros.h"
#include "parse/namespace_objects.h"
#include "parse/language_family.h"
#include "parse/linkage_mark.h"
#include "parse/python_base_order.h"
#include "parse/python_property_list.h"
#include "parse/python_rebound_names.h"
#include "parse/python_inner_twins.h"
#include "parse/python_path_values.h"
#include "parse/python_stub.h"
#include "parse/rust_crates.h"
#include "parse/ts_types.h"
#include "store/call_target_state.h"
#include "store/name_folding.h"

namespace call_targets {

std::string_view build_tree(std::string_view path) {
  if (path.starts_with("./")) path.remove_prefix(2);
  if (path.starts_with("tools/")) return path.substr(0, 5);
  if (path.starts_with("arch/")) {
    std::size_t slash = path.find('/', 5);
    if (slash != std::string_view::npos) return path.substr(0, slash);
  }
  return {};
}

bool foreign_to(std::string_view caller, std::string_view candidate) {
  std::string_view caller_tree = build_tree(caller);
  std::string_view candidate_tree = build_tree(candidate);
  if ((caller_tree == "tools") != (candidate_tree == "tools")) return true;
  if (caller_tree.starts_with("arch/") && candidate_tree.starts_with("arch/") && caller_tree != candidate_tree)
    return true;
  // C calls no C++ (a C++ caller may well call C).
  return parser::language_of_path(caller) == Language::C && !is_header(caller) && is_cpp_source(candidate);
}

namespace {

// The arch whose headers common code includes when the tree holds several.
constexpr std::string_view kDefaultArch = "arch/x86";

// Whether `path` is `tail` below the arch's include folder (or its uapi
// one), where kbuild looks for `<asm/...>`: not a header of the arch's
// boot stub or tools that merely shares the name.
bool is_arch_include(std::string_view path, std::string_view tree, std::string_view tail) {
  if (path.starts_with("./")) path.remove_prefix(2);
  std::string_view folder = path.substr(0, path.size() - tail.size());
  if (!folder.starts_with(tree)) return false;
  folder.remove_prefix(tree.size());
  return folder == "/include" || folder == "/include/uapi";
}

// Whether `wide` is the 64-bit twin of `narrow` (x86's `asm/page_64.h`
// of `asm/page_32.h`): an arch header including both under `#ifdef
// CONFIG_X86_32` leaves a tie that a 64-bit build, what today's machines
// run, settles.
bool is_64_bit_twin(std::string_view wide, std::string_view narrow) {
  const std::size_t wide_dot = wide.rfind('.'), narrow_dot = narrow.rfind('.');
  if (wide_dot == std::string_view::npos || narrow_dot == std::string_view::npos) return false;
  if (wide.substr(wide_dot) != narrow.substr(narrow_dot)) return false;
  const std::string_view wide_stem = wide.substr(0, wide_dot), narrow_stem = narrow.substr(0, narrow_dot);
  return wide_stem.ends_with("_64") && narrow_stem.ends_with("_32") &&
         wide_stem.substr(0, wide_stem.size() - 3) == narrow_stem.substr(0, narrow_stem.size() - 3);
}

}  // namespace

bool never_built_with(std::string_view caller, std::string_view candidate) {
  std::string_view caller_tree = build_tree(caller);
  std::string_view candidate_tree = build_tree(candidate);
  if (candidate_tree == "tools") return caller_tree != "tools";
  return caller_tree.starts_with("arch/") && candidate_tree.starts_with("arch/") && caller_tree != candidate_tree;
}

int build_fit(std::string_view caller, std::string_view candidate) {
  if (foreign_to(caller, candidate)) return 0;
  // Common code is built with any one arch: a candidate of one arch (its
  // boot stubs' string.c among them) is only a guess beside common code's.
  return build_tree(caller).empty() && build_tree(candidate).starts_with("arch/") ? 1 : 2;
}

bool is_static_signature(std::string_view signature, std::string_view name) {
  // A C++ definition in an unnamed namespace has the linkage `static` gives.
  if (parser::has_unnamed_namespace_mark(signature)) return true;
  std::size_t end = signature.find(name);
  while (end != std::string_view::npos) {
    std::size_t after = end + name.size();
    while (after < signature.size() && signature[after] == ' ') ++after;
    if (after < signature.size() && signature[after] == '(') break;
    end = signature.find(name, end + 1);
  }
  std::string_view head = signature.substr(0, end == std::string_view::npos ? signature.size() : end);
  std::size_t at = 0;
  while ((at = head.find("static", at)) != std::string_view::npos) {
    auto word = [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    bool starts = at == 0 || !word(head[at - 1]);
    bool ends = at + 6 >= head.size() || !word(head[at + 6]);
    if (starts && ends) return true;
    at += 6;
  }
  return false;
}

namespace {

// Whether a C++ head declares its function `static` before the parameter
// list (`template<size_t count> static bool simpleMatch(..)`).
bool declares_static(std::string_view signature) {
  const std::string_view head = signature.substr(0, signature.find('('));
  for (std::size_t at = head.find("static"); at != std::string_view::npos; at = head.find("static", at + 1))
    if ((at == 0 || !std::isalnum(static_cast<unsigned char>(head[at - 1]))) && at + 6 < head.size() &&
        (head[at + 6] == ' ' || head[at + 6] == '\t'))
      return true;
  return false;
}

// Whether a free function whose node keeps `scope` is one a call that
// writes the namespaces `written` before its name may reach. C++ finds
// `b::f` written inside `a` in `a::b` too, and `a::f` in an inline
// namespace of `a` (`a::v1`), so the written names need only be among the
// scope's, in order; `::b::f`, from the global namespace, only below `b`.
// A scope may have lost its outer names to a namespace a macro opens
// (`detail` of `FMT_BEGIN_NAMESPACE namespace detail {`, called as
// `fmt::detail::f`): one whose names end the written ones, its last the
// last written, is no other namespace either.
bool in_written_namespace(std::string_view written, const std::optional<std::string>& scope) {
  if (written.empty() || !scope || scope->empty()) return true;
  const bool rooted = written.starts_with("::");
  while (written.starts_with("::")) written.remove_prefix(2);
  if (written.empty()) return false;
  const std::string_view held = *scope;
  const auto last = [](std::string_view path) {
    const std::size_t cut = path.rfind("::");
    return cut == std::string_view::npos ? path : path.substr(cut + 2);
  };
  if (last(held) == last(written) && parser::qualifier_names_scope(held, written)) return true;
  if (rooted) {
    const std::string_view first = written.substr(0, written.find("::"));
    if (held != first && !(held.starts_with(first) && held.substr(first.size()).starts_with("::"))) return false;
  }
  return parser::qualifier_names_scope(written, held);
}

}  // namespace

std::optional<std::string> cpp_function_scope(const Node& node, std::string_view return_type) {
  if (node.node_type != "FUNCTION" && node.node_type != "METHOD") return std::nullopt;
  const Language language = parser::language_of_path(node.file);
  if (language != Language::Cpp && language != Language::C) return std::nullopt;
  if (std::optional<std::string_view> scope = parser::function_scope(return_type)) return std::string(*scope);
  return std::nullopt;
}

Kept* Resolver::State::keep(Node node) {
  if (auto known = by_id.find(node.id); known != by_id.end()) {
    // A node read again (a caller that is also a candidate): the first
    // reading stays.
    return known->second;
  }
  Kept& kept = nodes.emplace_back();
  kept.node = std::move(node);
  const Node& n = kept.node;
  kept.language = parser::language_of_path(n.file);
  auto family = parser::language_family(n.file);
  // (A script of no extension is compared as its language's files are.)
  const std::string_view script = parser::usual_extension(parser::remembered_script_language(n.file));
  kept.key = family ? *family : script.empty() ? after_last_dot(n.file) : script;
  kept.short_name = n.name;
  if (std::size_t at = n.name.rfind("::"); at != std::string::npos && at > 0) {
    kept.short_name = std::string_view(n.name).substr(at + 2);
    std::string_view qualifier = std::string_view(n.name).substr(0, at);
    if (std::size_t before = qualifier.rfind("::"); before != std::string_view::npos)
      qualifier = qualifier.substr(before + 2);
    kept.qualifier = qualifier;
  }
  kept.line = id_line(n.id);
  kept.target = parser::is_call_target_type(n.node_type, kept.language);
  kept.class_like = n.node_type == "CLASS" || n.node_type == "STRUCT" || n.node_type == "INTERFACE" ||
                    n.node_type == "ENUM" || n.node_type == "TYPE" || n.node_type == "CONTROLLER" ||
                    n.node_type == "SERVICE" || n.node_type == "REPOSITORY";
  // A stub's declarations stand for the module's definitions (or a
  // compiled module's): a call links to what runs, so with a `.py` beside
  // the stub the call keeps the one target and its callers one list.
  if (kept.language == Language::Python && parser::is_python_stub_path(n.file)) kept.target = kept.class_like = false;
  kept.method = n.node_type == "METHOD" || !kept.qualifier.empty();
  kept.header = is_header(n.file);
  kept.static_member = n.node_type == "METHOD" &&
                       (((is_script_family(kept.language) || kept.language == Language::Java) &&
                         n.signature.starts_with(parser::kStaticSignaturePrefix)) ||
                        (kept.language == Language::Ruby && parser::is_ruby_singleton_signature(n.signature)));
  kept.file_local = (n.node_type == "FUNCTION" || n.node_type == "METHOD") && !n.signature.empty() &&
                    (is_c_family(kept.language) ? is_static_signature(n.signature, kept.short_name)
                                                : kept.language == Language::Lua && parser::is_lua_local_signature(n.signature));
  kept.lua_field = kept.language == Language::Lua && (n.node_type == "FUNCTION" || n.node_type == "METHOD") &&
                   parser::is_lua_field_signature(n.signature);
  kept.cpp_static = is_c_family(kept.language) && n.node_type == "METHOD" && declares_static(n.signature);
  // (A header's path says C; a C++ header's overloads are told apart the same way.)
  if ((kept.language == Language::Java || kept.language == Language::Cpp || kept.header) && !n.signature.empty() &&
      (n.node_type == "FUNCTION" || n.node_type == "METHOD")) {
    kept.shape = parser::parameter_shape(n.signature, kept.language == Language::Java);
    kept.shape.unknown_is_object = kept.language == Language::Java;
  }
  if (kept.language == Language::CSharp && !n.signature.empty() && (n.node_type == "FUNCTION" || n.node_type == "METHOD")) {
    kept.shape = parser::csharp_parameter_shape(n.signature);
    kept.csharp_parameters = parser::csharp_parameter_types(n.signature);
  }
  // An Elixir function's arity, which tells `f/1` from `f/2` (elixir_signature).
  if (kept.language == Language::Elixir && (n.node_type == "FUNCTION" || n.node_type == "METHOD"))
    if (std::optional<std::pair<int, int>> arities = parser::elixir_arity_range(n.signature)) {
      kept.shape.least = arities->first;
      kept.shape.most = arities->second;
    }
  if (kept.language == Language::Go && n.node_type == "METHOD") kept.receiver = parser::go_receiver_type(n.signature);
  if (kept.language == Language::Go) kept.other_platform = parser::go_definition_excludes_host(n.file, n.signature);
  if (kept.language == Language::Rust && parser::rust_signature_left_out(kept.node.signature)) {
    kept.rust_left_out = true;
    kept.rust_stand_in = parser::rust_signature_stands_in(kept.node.signature);
    kept.node.signature.resize(parser::rust_declaration(kept.node.signature).size());
  }
  // A call's later results type the names they are given too (`r, w,
  // err := os.Pipe()`).
  if (kept.language == Language::Go) kept.results = parser::go_result_types(n.signature);
  // A named function type (`type yaml_write_handler_t func(..) error`):
  // what a call of one of its values gives, read as a function's line.
  if (const std::string head = "type " + n.name + " func"; kept.language == Language::Go && kept.class_like &&
                                                            n.signature.starts_with(head))
    kept.results = parser::go_result_types("func _" + n.signature.substr(head.size()));
  if (kept.language == Language::JavaScript || kept.language == Language::TypeScript || kept.language == Language::Tsx ||
      kept.language == Language::Python)
    kept.alias = parser::alias_target(n.name, n.signature);
  // (A function assigned to a property is stored with no signature.)
  kept.declared_function = kept.language == Language::JavaScript && n.node_type == "FUNCTION" &&
                           !n.signature.empty() && kept.alias.empty();
  // (A method written in an object literal, `{ has(t, k) {} }`, is stored
  // with its signature; one assigned, `proto.handle = function`, or given
  // as a property's value, `{ get: function (k) {} }`, with none.)
  kept.written_method = kept.language == Language::JavaScript && n.node_type == "METHOD" && !n.signature.empty();
  // A C++ function's declared return type types what a call of it made
  // (`auto x = make(); x.run()`); the rest of the signature is not kept.
  if ((kept.language == Language::Cpp || (kept.header && kept.language == Language::C)) &&
      (n.node_type == "FUNCTION" || n.node_type == "METHOD"))
    if (std::string_view returned = parser::declared_return_type(n.signature, n.name); !returned.empty())
      return_types.emplace(kept.node.id, returned);
  // A Java method's declared result types a route through a call of it
  // (`doc.body().html()`), by its class's simple name.
  if (kept.language == Language::Java && (n.node_type == "METHOD" || n.node_type == "FUNCTION"))
    if (std::optional<std::string_view> returned = parser::ts_signature_return_type(n.signature)) {
      if (std::string_view cls = parser::java_class_name(*returned); !cls.empty()) {
        return_types.emplace(kept.node.id, cls);
        if (std::string path = parser::java_member_class_path(*returned); !path.empty())
          java_result_paths.emplace(kept.node.id, std::move(path));
      } else if (base::trim(*returned).ends_with("[]")) {
        java_array_results.emplace(kept.node.id, base::trim(*returned));
      }
    }
  // So does a C# method's, kept after its signature by the reader.
  if (kept.language == Language::CSharp && n.node_type == "METHOD")
    if (const std::size_t arrow = n.signature.rfind(" -> "); arrow != std::string::npos)
      if (std::string_view cls = parser::java_class_name(std::string_view(n.signature).substr(arrow + 4)); !cls.empty())
        return_types.emplace(kept.node.id, cls);
  // A PHP method's declared return type types a route through a call of
  // it (`$composer->getPackage()->getName()`); `self` and `static` (kept
  // as "static") the object the route has reached.
  if (kept.language == Language::Php && (n.node_type == "METHOD" || n.node_type == "FUNCTION"))
    if (std::optional<std::string_view> returned = parser::php_signature_return_type(n.signature)) {
      std::string_view own = base::trim(*returned);
      if (own.starts_with('?')) own.remove_prefix(1);
      const std::string lowered = base::to_lower_unicode(own);
      if (lowered == "self" || lowered == "static")
        return_types.emplace(kept.node.id, "static");
      else if (std::string_view cls = parser::php_declared_class(*returned); !cls.empty())
        return_types.emplace(kept.node.id, cls);
    }
  // A TypeScript signature says the types a route through its function
  // or method reads; so does a JavaScript one whose comment declares what
  // it returns (`@return {Vector3}` of a fluent `set()`), which types a
  // call made on its result (`v.set(0).normalize()`); a Rust type alias's,
  // the type its values are of.
  kept.extension = kept.language == Language::CSharp && n.node_type == "METHOD" &&
                   n.signature.find("(this ") != std::string::npos;
  if (kept.extension) kept.extended = std::string(parser::csharp_extended_type(n.signature));
  // (A header's language is its path's, C for `.h`.)
  kept.cpp_template = is_c_family(kept.language) && n.signature.starts_with("template");
  // (A typed test's body is a member of a class template over the type
  // the test runs with, `TYPED_TEST(Suite, Name) { .. }`.)
  kept.template_body =
      kept.cpp_template || (is_c_family(kept.language) && n.signature.starts_with("TYPED_TEST"));
  const bool script_result = kept.language == Language::JavaScript &&
                             (n.node_type == "METHOD" || n.node_type == "FUNCTION") &&
                             parser::ts_signature_return_type(kept.node.signature).has_value();
  const bool rust_alias = kept.language == Language::Rust && n.node_type == "TYPE";
  // (A Java member class's: the classes it is nested in.)
  const bool java_member_class = kept.language == Language::Java && kept.class_like;
  // (A Rust function's that takes a closure: what it hands the closure.)
  const bool rust_closure_taker = kept.language == Language::Rust && (n.node_type == "FUNCTION" || n.node_type == "METHOD");
  if (kept.language != Language::TypeScript && kept.language != Language::Tsx && !script_result && !rust_alias &&
      !java_member_class && !rust_closure_taker) {
    kept.node.signature.clear();
    kept.node.signature.shrink_to_fit();
  }
  by_id.emplace(kept.node.id, &kept);
  if (!n.file.empty()) files.insert(n.file);
  return &kept;
}

base::Status Resolver::State::read_names(std::vector<std::string> names) {
  std::vector<std::string> fresh;
  for (std::string& name : names)
    if (names_read.insert(name).second) fresh.push_back(std::move(name));
  if (fresh.empty()) return {};
  std::vector<Kept*> holders_wanted;
  std::unordered_set<std::string> left_out_keys;
  auto status = reader.nodes_named(fresh, [&](Node node) {
    std::string lower(fold(node.name));
    std::string short_lower;
    if (std::size_t at = lower.rfind("::"); at != std::string::npos && at > 0) short_lower = lower.substr(at + 2);
    Kept* kept = keep(std::move(node));
    if (kept->node.node_type == "CLASS" && kept->language == Language::Python &&
        parser::is_python_stub_path(kept->node.file) && names_read.contains(lower)) {
      auto& list = stub_classes[lower];
      if (std::find(list.begin(), list.end(), kept) == list.end()) list.push_back(kept);
    }
    if (!kept->target && !kept->class_like) return;
    if (!kept->holder_read && kept->node.node_type == "METHOD" && kept->qualifier.empty() &&
        (is_script_family(kept->language) || is_c_family(kept->language) || kept->language == Language::Rust)) {
      kept->holder_read = true;
      holders_wanted.push_back(kept);
    }
    // A node met again (another name's read, a caller) is listed once.
    auto list_under = [&](const std::string& key) {
      if (!names_read.contains(key)) return;
      auto& list = by_name[key];
      if (std::find(list.begin(), list.end(), kept) == list.end()) list.push_back(kept);
    };
    list_under(lower);
    if (!short_lower.empty()) list_under(short_lower);
    if (kept->rust_left_out) left_out_keys.insert(lower);
  });
  for (const std::string& key : left_out_keys)
    if (auto list = by_name.find(key); list != by_name.end()) prune_rust_left_out_twins(key, list->second);
  if (!status || holders_wanted.empty()) return status;
  return read_holders(holders_wanted);
}

void Resolver::State::prune_rust_left_out_twins(const std::string& key, std::vector<Kept*>& list) {
  // (A method's node names no type, so two types' methods of one name are
  // no twins here; the linker tells them apart by their holders.)
  auto twin_built = [&](const Kept* off) {
    return std::ranges::any_of(list, [&](const Kept* other) {
      return other != off && !other->rust_left_out && other->language == Language::Rust &&
             other->node.name == off->node.name && other->class_like == off->class_like &&
             other->node.node_type != "METHOD" && !parser::rust_crates_apart(other->node.file, off->node.file);
    });
  };
  std::vector<Kept*> whole = list;
  std::erase_if(list, [&](const Kept* kept) {
    return kept->rust_stand_in || (kept->rust_left_out && kept->node.node_type != "METHOD" && twin_built(kept));
  });
  if (list.size() != whole.size()) with_left_out_twins[key] = std::move(whole);
}

base::Status Resolver::State::read_holders(const std::vector<Kept*>& methods) {
  std::vector<std::string> ids, files;
  ids.reserve(methods.size());
  for (const Kept* kept : methods) {
    ids.push_back(kept->node.id);
    files.push_back(kept->node.file);
  }
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  std::unordered_map<std::string, std::pair<std::string, std::string>> held;
  auto status = reader.held_by_class(ids, files, [&](std::string_view id, std::string_view holder, std::string_view name) {
    held.try_emplace(std::string(id), std::string(holder), std::string(name));
  });
  if (!status) return status;
  for (Kept* kept : methods) {
    auto holder = held.find(kept->node.id);
    // (A Rust method is read only for the marker of a trait impl for
    // another file's type, `BigInt::impl::From<u64>`, that holds it: see
    // rust_foreign_impl_method.)
    if (kept->language == Language::Rust) {
      if (holder != held.end() && holder->second.second.find("::impl::") != std::string::npos)
        kept->holder_name = holder->second.second;
      continue;
    }
    kept->class_held = holder != held.end();
    // (A TypeScript method's class tells an override of an abstract
    // method from a stranger's of the name: see heirs_of.)
    if (kept->class_held && (is_c_family(kept->language) || is_script_family(kept->language))) {
      kept->holder_id = holder->second.first;
      kept->holder_name = holder->second.second;
    }
    // A JavaScript method no class holds is a function added to an object
    // (`req.get = function`, `app.handle = ...`, `{ get: function (k) {} }`),
    // reached through objects nothing types. An object literal's method
    // written as one (`new Proxy(t, { has(t, k) {} })`, `return { add(n) {}
    // }`) is kept apart as TypeScript's object literals are: it runs
    // through that object, never through a Map nothing types.
    kept->unheld = is_script_family(kept->language) &&
                   (kept->language != Language::JavaScript || kept->written_method) && !kept->class_held;
  }
  return {};
}

bool Resolver::State::csharp_sees(const std::string& from, const std::string& class_file) const {
  const auto from_scopes = csharp_scopes.find(from);
  const auto class_scopes = csharp_scopes.find(class_file);
  if (from_scopes == csharp_scopes.end() || class_scopes == csharp_scopes.end()) return true;
  return parser::csharp_scope_sees(from_scopes->second, class_scopes->second);
}

std::string Resolver::State::php_made_namespace(const CallEvidence& evidence) {
  // (The linker gives a `new` its class's namespace and each shorter form,
  // each naming the class itself; other calls' modules name other things.)
  if (evidence.modules.empty()) return {};
  const parser::ModuleRef& first = evidence.modules.front();
  if (first.path.empty() || first.path != first.local || first.path.find('.') != std::string::npos) return {};
  return first.module;
}

bool Resolver::State::php_declares_namespace(const std::string& file, std::string_view space) const {
  // (A file without a `namespace` statement declares the global one.)
  const auto statements = php_statements.find(file);
  if (statements == php_statements.end()) return space.empty();
  const std::string wanted = base::ascii_lower(space);
  bool declares_any = false;
  for (const std::string& statement : statements->second) {
    const std::string declared = parser::php_declared_namespace(statement);
    if (declared.empty()) continue;
    declares_any = true;
    if (base::ascii_lower(declared) == wanted) return true;
  }
  return !declares_any && space.empty();
}

base::Status Resolver::State::read_imports(std::vector<std::string> files_wanted) {
  std::vector<std::string> fresh;
  for (std::string& file : files_wanted)
    if (!imports.contains(file) && !borrow_kept_imports(file)) {
      imports.own(file);
      fresh.push_back(std::move(file));
    }
  if (fresh.empty()) return {};
  // A file's imports in one order whatever the store's (the graph service
  // hands them back as they were written, the embedded store by text): the
  // module search takes the first of them that finds a name (Twisted's
  // stdio imports StandardIO from either of two modules).
  std::unordered_map<std::string, std::vector<std::pair<std::string, bool>>> texts;
  auto status = reader.import_texts(fresh, [&](std::string_view file, std::string_view text, bool in_function) {
    if (imports.contains(std::string(file))) texts[std::string(file)].emplace_back(text, in_function);
  });
  if (!status) return status;
  if (std::ranges::any_of(texts, [](const auto& entry) { return parser::language_of_path(entry.first) == Language::CSharp; }))
    if (auto read = read_csharp_projects(); !read) return read;
  for (auto& [file, file_texts] : texts) {
    std::sort(file_texts.begin(), file_texts.end());
    std::vector<ImportBinding>& bindings = imports.own(file);
    const Language language = parser::language_of_path(file);
    const bool any_in_function = std::ranges::any_of(file_texts, [](const auto& text) { return text.second; });
    std::vector<ImportBinding>* own_level = any_in_function ? &own_level_imports.own(file) : nullptr;
    if (language == Language::CSharp) {
      parser::CSharpScopes& scopes = csharp_scopes[file];
      for (const auto& [text, in_function] : file_texts) parser::add_csharp_scope(scopes, text);
      parser::CSharpScopes project;
      for (const std::string& line : parser::csharp_project_usings_of(*csharp_project_usings, file))
        parser::add_csharp_scope(project, line);
      scopes.opened_by_project = std::move(project.opened);
      scopes.aliases.insert(scopes.aliases.end(), project.aliases.begin(), project.aliases.end());
    }
    if (language == Language::Php)
      for (const auto& [text, in_function] : file_texts) php_statements[file].push_back(text);
    for (const auto& [text, in_function] : file_texts) {
      // (The modules this text binds values of: a type named beside them
      // is no type-only import.)
      std::set<std::string> value_modules;
      for (ImportBinding& binding : parser::import_bindings(language, text)) {
        value_modules.insert(binding.module);
        // `Base = require('./base')`: the name is kept apart for the bases
        // it names (required_classes); every other reading of the file's
        // imports takes the plain path, as for a require that binds none.
        if (language == Language::JavaScript && !binding.local.empty() && binding.local != parser::kModuleExportsLocal &&
            binding.member.empty() && !binding.default_export && !text.starts_with("import")) {
          required_locals.own(file).push_back(binding);
          binding.local.clear();
        }
        if (own_level != nullptr && !in_function) own_level->push_back(binding);
        bindings.push_back(std::move(binding));
      }
      // (`import type { Ctx } from '@milkdown/ctx'` binds no value, but
      // what it names is that package's type all the same.)
      if (language == Language::TypeScript || language == Language::Tsx)
        for (ImportBinding& binding : parser::type_import_bindings(language, text)) {
          if (binding.local.empty() || binding.module.empty()) continue;
          if (binding.module.front() != '.' && binding.module.front() != '/') {
            package_types[file].insert(binding.local);
            continue;
          }
          project_type_names[file].insert(binding.local);
          if (!value_modules.contains(binding.module))
            if (parser::ModulePaths paths = module_paths(language, binding.module, file, binding.quoted); !paths.empty())
              type_imported_modules[file].push_back(std::move(paths));
          if (binding.default_export) type_default_imports[file].push_back(std::move(binding));
        }
    }
    if (keeps_source_imports(file, language)) {
      auto kept = std::make_shared<SourceImports>();
      kept->bindings = bindings;
      if (own_level != nullptr) kept->own_level = *own_level;
      reader.keep_source_imports(file, std::move(kept));
    }
  }
  return {};
}

bool Resolver::State::keeps_source_imports(const std::string& file, Language language) {
  return language == Language::C && !parser::is_c_header_path(file);
}

bool Resolver::State::borrow_kept_imports(const std::string& file) {
  if (!keeps_source_imports(file, parser::language_of_path(file))) return false;
  std::shared_ptr<const SourceImports> kept = reader.kept_source_imports(file);
  if (!kept) return false;
  // (Views into the kept bindings, which they keep alive.)
  imports.borrow(file, std::shared_ptr<const ImportsByFile::Bindings>(kept, &kept->bindings));
  if (kept->own_level) own_level_imports.borrow(file, std::shared_ptr<const ImportsByFile::Bindings>(kept, &*kept->own_level));
  return true;
}

bool CallGraphReader::c_sources_in(const std::set<std::string_view>& folders,
                                   const std::function<void(std::string_view)>& found) {
  return c_sources([&](std::string_view path) {
    if (folders.contains(parser::folder_of(path))) found(path);
  });
}

base::Status Resolver::State::read_source_includers(const std::set<std::string>& caller_files) {
  // (A C header's folder too: its sources may be the only files including
  // it, see included_beside.)
  std::set<std::string_view> folders;
  for (const std::string& file : caller_files)
    if (parser::language_of_path(file) == Language::C) folders.insert(parser::folder_of(file));
  if (folders.empty()) return {};
  std::vector<std::string> sources;
  const bool listed = reader.c_sources_in(folders, [&](std::string_view path) { sources.emplace_back(path); });
  if (!listed) return {};
  std::sort(sources.begin(), sources.end());
  std::unordered_set<std::string> known(sources.begin(), sources.end());
  std::vector<std::string> unread;
  for (const std::string& source : sources)
    if (!imports.contains(source)) unread.push_back(source);
  if (auto status = read_imports(std::move(unread)); !status) return status;
  for (const std::string& source : sources) {
    auto& listed_here = sources_by_folder[std::string(parser::folder_of(source))];
    if (std::find(listed_here.begin(), listed_here.end(), source) == listed_here.end()) listed_here.push_back(source);
  }
  for (const std::string& source : sources)
    for (const ImportBinding& include : imports[source]) {
      const std::string included = parser::c_included_source(source, include);
      if (included.empty() || !known.contains(included)) continue;
      auto& includers = included_by[included];
      if (std::find(includers.begin(), includers.end(), source) == includers.end()) includers.push_back(source);
      auto& sources_here = includes_sources[source];
      if (std::find(sources_here.begin(), sources_here.end(), included) == sources_here.end())
        sources_here.push_back(included);
    }
  return {};
}

const std::vector<std::uint32_t>& Resolver::State::source_header_includes(const std::string& source,
                                                                         std::string_view caller) {
  auto& per_file = source_includes[build_tree(caller)];
  auto [entry, fresh] = per_file.try_emplace(source);
  if (fresh) {
    entry->second = includes_of(source, caller);
    std::sort(entry->second.begin(), entry->second.end());
  }
  return entry->second;
}

bool Resolver::State::compiled_together(const std::string& caller, const std::string& source) const {
  const auto caller_includers = included_by.find(caller);
  // The included source sees what its includer defines above the
  // `#include` (nfs4xdr.c's static encoders, called from the nfs42xdr.c it
  // includes near its end).
  if (caller_includers != included_by.end() &&
      std::find(caller_includers->second.begin(), caller_includers->second.end(), source) !=
          caller_includers->second.end())
    return true;
  const auto source_includers = included_by.find(source);
  if (source_includers == included_by.end()) return false;
  const std::vector<std::string>& includers = source_includers->second;
  if (std::find(includers.begin(), includers.end(), caller) != includers.end()) return true;
  if (caller_includers == included_by.end()) return false;
  for (const std::string& includer : caller_includers->second)
    if (std::find(includers.begin(), includers.end(), includer) != includers.end()) return true;
  return false;
}

base::Status Resolver::State::read_headers() {
  if (headers_read) return {};
  headers_read = true;
  // Listed first without a copy: where tables a run made over the same
  // listing are kept, the paths are not needed (copied, 20,000 paths on the
  // Linux tree were a tenth of a short linking run). Else listed again.
  if (reader.keeps_header_tables()) {
    if (auto status = reader.headers([](std::string_view) {}); !status) return status;
    if (auto kept = reader.kept_header_tables()) {
      take_header_tables(std::move(kept));
      return {};
    }
  }
  std::vector<std::string> listed;
  auto status = reader.headers([&](std::string_view path) { listed.emplace_back(path); });
  if (!status) return status;
  if (auto kept = reader.kept_header_tables()) {
    take_header_tables(std::move(kept));
    return {};
  }
  std::sort(listed.begin(), listed.end());
  listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
  auto made = made_header_tables(std::move(listed));
  header_tables = made;
  visit_stamp.assign(made->paths.size(), 0);
  // Every header's includes, for the closures, then theirs to share.
  if (auto read = read_imports(made->paths); !read) return read;
  for (const std::string& path : made->paths) {
    if (const auto* found = imports.find(path)) made->imports.emplace(path, *found);
    if (const auto* found = own_level_imports.find(path)) made->own_level_imports.emplace(path, *found);
  }
  reader.keep_header_tables(made);
  return {};
}

void Resolver::State::take_header_tables(std::shared_ptr<const HeaderTables> tables) {
  visit_stamp.assign(tables->paths.size(), 0);
  imports.share(&tables->imports);
  own_level_imports.share(&tables->own_level_imports);
  {
    std::lock_guard lock(tables->resolved_mutex);
    for (const auto& [tree, resolved] : tables->resolved) header_includes[tree] = resolved;
  }
  header_tables = std::move(tables);
}

std::shared_ptr<HeaderTables> Resolver::State::made_header_tables(std::vector<std::string> paths) const {
  auto tables = std::make_shared<HeaderTables>();
  tables->paths = std::move(paths);
  tables->stem.resize(tables->paths.size());
  for (std::uint32_t i = 0; i < tables->paths.size(); ++i) {
    tables->by_name[file_name_of(tables->paths[i])].push_back(i);
    auto [stem, fresh] =
        tables->stem_ids.try_emplace(stem_of(tables->paths[i]), static_cast<std::uint32_t>(tables->stem_ids.size()));
    tables->stem[i] = stem->second;
  }
  return tables;
}

namespace {
const HeaderTables& no_header_tables() {
  static const HeaderTables none;
  return none;
}
}  // namespace

const std::vector<std::string>& Resolver::State::header_paths() const {
  return (header_tables ? *header_tables : no_header_tables()).paths;
}

const std::unordered_map<std::string_view, std::vector<std::uint32_t>>& Resolver::State::headers_by_name() const {
  return (header_tables ? *header_tables : no_header_tables()).by_name;
}

const std::vector<std::uint32_t>& Resolver::State::header_stem() const {
  return (header_tables ? *header_tables : no_header_tables()).stem;
}

const std::unordered_map<std::string_view, std::uint32_t>& Resolver::State::stem_ids() const {
  return (header_tables ? *header_tables : no_header_tables()).stem_ids;
}

bool Resolver::State::known_file(const std::string& path) const {
  if (files.contains(path)) return true;
  const std::vector<std::string>& headers = header_paths();
  return std::binary_search(headers.begin(), headers.end(), path);
}

Resolver::State::~State() {
  if (!header_tables) return;
  std::lock_guard lock(header_tables->resolved_mutex);
  for (const auto& [tree, resolved] : header_includes) {
    auto& shared = header_tables->resolved[std::string(tree)];
    if (shared.empty()) shared.resize(resolved.size());
    if (shared.size() != resolved.size()) continue;
    for (std::size_t header = 0; header < resolved.size(); ++header)
      if (resolved[header] && !shared[header]) shared[header] = resolved[header];
  }
}

base::Status Resolver::State::read_needs() {
  Needs taken = std::move(needs);
  needs = {};
  macros_asked.clear();
  argument_calls_asked.clear();
  std::optional<edit_trace::SpanScope> step(std::in_place, "links: needs: names");
  if (!taken.names.empty())
    if (auto status = read_names({taken.names.begin(), taken.names.end()}); !status) return status;
  step.emplace("links: needs: imports");
  if (!taken.import_files.empty())
    if (auto status = read_imports({taken.import_files.begin(), taken.import_files.end()}); !status) return status;
  step.emplace("links: needs: probes");
  if (!taken.probes.empty()) {
    std::vector<std::string> probes(taken.probes.begin(), taken.probes.end());
    std::unordered_set<std::string> seen;
    auto status = reader.existing_files(probes, [&](std::string_view path) { seen.emplace(path); });
    if (!status) return status;
    for (std::string& probe : probes) {
      if (seen.contains(probe)) files.insert(std::move(probe));
      else absent_files.insert(std::move(probe));
    }
  }
  step.emplace("links: needs: every file");
  if (taken.every_file && !files_complete) {
    auto status = reader.every_file([&](std::string_view path) { files.emplace(path); });
    if (!status) return status;
    files_complete = true;
  }
  step.emplace("links: needs: file nodes");
  if (!taken.file_nodes.empty()) {
    std::vector<std::string> paths(taken.file_nodes.begin(), taken.file_nodes.end());
    for (const std::string& path : paths) file_node_of[path];
    auto status = reader.file_node_ids(paths, [&](std::string_view path, std::string_view id) {
      if (auto asked = file_node_of.find(std::string(path)); asked != file_node_of.end()) asked->second = id;
    });
    if (!status) return status;
    // Their facts in the same round: the node is asked for them alone.
    for (const std::string& path : paths)
      if (const std::string& id = file_node_of[path]; !id.empty() && !classes.contains(id)) taken.class_ids.insert(id);
  }
  step.emplace("links: needs: classes");
  if (!taken.class_ids.empty()) {
    std::vector<std::string> ids(taken.class_ids.begin(), taken.class_ids.end());
    for (const std::string& id : ids) classes[id];
    auto status = reader.class_members(
        ids,
        [&](std::string_view class_id, Node method) {
          Kept* kept = keep(std::move(method));
          classes[std::string(class_id)].methods.push_back(kept);
        },
        [&](std::string_view class_id, std::string_view base) { classes[std::string(class_id)].bases.emplace_back(base); },
        [&](std::string_view class_id, std::string_view text) {
          classes[std::string(class_id)].returned = std::string(text);
          auto& fields = classes[std::string(class_id)].fields;
          for (const auto& [name, type] : parser::decode_field_types(text)) {
            auto [held, fresh] = fields.try_emplace(std::string(name), type);
            // (Of a class's declarations of one parameter count, the one
            // asking fewest arguments.)
            if (!fresh && parser::is_cpp_declared_parameters_key(name) &&
                parser::cpp_declared_least(type) < parser::cpp_declared_least(held->second))
              held->second = type;
          }
        });
    if (!status) return status;
    // A Python class's bases in the order it wrote them: a method it does
    // not define is the first one's that does.
    for (const std::string& id : ids)
      if (ClassFacts& facts = classes[id]; facts.bases.size() > 1) parser::order_python_bases(facts.returned, facts.bases);
    // Its properties' getters, which a call through an object never runs
    // as its target (see decide).
    for (const std::string& id : ids)
      for (Kept* method : classes[id].methods)
        if (method->language == Language::Python && parser::python_property_listed(classes[id].returned, method->node.name))
          method->python_property = true;
    // `type AnyCollection = Collection<any>`: an alias naming one class has
    // that class's fields and methods, as a base would give them, so a
    // route through the alias (`record.collection._state.rows.get()`)
    // reaches what the checker does. (An intersection's members are its
    // stored bases already; a library type names no project class here.)
    for (const std::string& id : ids) {
      auto kept = by_id.find(id);
      if (kept == by_id.end() || kept->second->node.node_type != "TYPE" || kept->second->node.signature.empty() ||
          (kept->second->language != Language::TypeScript && kept->second->language != Language::Tsx))
        continue;
      const std::string_view aliased = parser::ts_type_class(kept->second->node.signature);
      auto& bases = classes[id].bases;
      if (!aliased.empty() && aliased != kept->second->node.name &&
          std::find(bases.begin(), bases.end(), aliased) == bases.end())
        bases.emplace_back(aliased);
    }
  }
  return {};
}

Resolver::State::Search Resolver::State::file_variables(const std::string& file,
                                                       const std::unordered_map<std::string, std::string>*& out) {
  static const std::unordered_map<std::string, std::string> none;
  out = &none;
  auto id = file_node_of.find(file);
  if (id == file_node_of.end()) {
    needs.file_nodes.insert(file);
    return Search::Waiting;
  }
  if (id->second.empty()) return Search::Found;
  if (need_class(id->second)) return Search::Waiting;
  out = &classes[id->second].fields;
  return Search::Found;
}

std::optional<std::string*> Resolver::State::file_node_text(const std::string& path,
                                                            std::unordered_set<std::string>& read) {
  auto id = file_node_of.find(path);
  if (id == file_node_of.end()) {
    needs.file_nodes.insert(path);
    return std::nullopt;
  }
  if (id->second.empty()) {
    read.insert(path);
    return nullptr;
  }
  if (need_class(id->second)) return std::nullopt;
  return &classes[id->second].returned;
}

bool Resolver::State::read_c_file_facts(const std::string& path) {
  if (macro_files_read.contains(path)) return true;
  const std::optional<std::string*> text = file_node_text(path, macro_files_read);
  if (!text) return false;
  if (!*text) return true;
  const std::string* read_path = &*macro_files_read.insert(path).first;
  std::string& names = **text;
  // Every call this run decides had its name read first (run): a macro of
  // another name is never asked about.
  for (std::string_view defined : parser::decode_macro_names(names))
    if (names_read.contains(std::string(fold(defined)))) macro_files[std::string(defined)].push_back(read_path);
  for (std::string_view inline_name : parser::decode_alternative_names(names))
    alternative_files[std::string(inline_name)].push_back(path);
  for (std::string_view built : parser::decode_built_inlines(names))
    if (names_read.contains(std::string(fold(built)))) built_inline_files[std::string(built)].push_back(read_path);
  if (std::vector<std::uint64_t> rows = parser::decode_narrow_rows(names); !rows.empty()) narrow_rows[path] = std::move(rows);
  for (const auto& [macro, called] : parser::decode_macro_bodies(names)) {
    const bool conditional = macro.ends_with('?');
    const bool object_like = macro.starts_with('*');
    std::string_view bare = conditional ? macro.substr(0, macro.size() - 1) : macro;
    if (object_like) bare.remove_prefix(1);
    const std::optional<parser::KeyedMacro> keyed = conditional ? std::nullopt : parser::keyed_macro(bare);
    if (keyed) bare = keyed->name;
    MacroBody& body = macro_bodies[std::string(bare)].emplace_back();
    body.file = read_path;
    body.conditional = conditional;
    body.object_like = object_like;
    if (keyed) {
      body.tested = &*macro_called_names.emplace(keyed->tested).first;
      body.when_defined = keyed->when_defined;
    }
    body.called.reserve(called.size());
    for (std::string_view name : called) {
      // (A C++ call handing on the use's arguments, "f@$0|": the name is
      // `f`, the whole entry says which of the use's arguments it passes.)
      const std::size_t at = name[0] == '&' || name[0] == '*' ? std::string_view::npos : name.find('@');
      if (at != std::string_view::npos && at > 0) {
        body.sources.resize(body.called.size());
        body.sources.push_back(&*macro_called_names.emplace(name).first);
        name = name.substr(0, at);
      }
      body.called.push_back(&*macro_called_names.emplace(name).first);
    }
  }
  // (All of them, whatever names the run has read so far: a file's facts
  // are read once, and a C++ header declares few such objects.)
  auto declare_object = [&](std::string_view macro_place, std::string_view whole) {
    const std::size_t cut = whole.rfind("::");
    const std::string_view name = cut == std::string_view::npos ? whole : whole.substr(cut + 2);
    const std::string_view space = cut == std::string_view::npos ? std::string_view() : whole.substr(0, cut);
    object_declarations[std::string(name)].push_back({std::string(macro_place), read_path, std::string(space)});
  };
  for (std::string_view object : parser::decode_namespace_objects(names)) declare_object({}, object);
  for (std::string_view declaring : parser::decode_object_declaring_macros(names)) {
    const std::size_t slash = declaring.find('/');
    if (slash != std::string_view::npos)
      object_declaring_macros[std::string(declaring.substr(0, slash))].emplace_back(declaring);
  }
  for (std::string_view use : parser::decode_object_macro_uses(names))
    if (const std::size_t slash = use.rfind('/'); slash != std::string_view::npos)
      declare_object(use.substr(0, slash), use.substr(slash + 1));
  for (std::string_view entry : parser::decode_argument_dropping_macros(names))
    dropping_files[std::string(entry)].push_back(read_path);
  for (std::string_view module : parser::decode_includes_of_unset_switches(names))
    unbuilt_includes[path].emplace_back(module);
  for (const parser::DefineAroundIncludes& define : parser::decode_defines_around_includes(names))
    defines_seen[path].push_back({std::string(define.name), std::string(define.before_include),
                                  define.before_every_include, define.maybe});
  note_argument_calls(path, names);
  // The FILE node's text says nothing else: not held once read.
  std::string().swap(names);
  return true;
}

void Resolver::State::note_argument_calls(const std::string& path, std::string_view text) {
  if (!argument_calls_read.insert(path).second) return;
  for (const auto& [macro, place] : parser::decode_argument_calls(text))
    argument_calling_files[std::string(macro) + ':' + std::to_string(place)].push_back(path);
  for (const parser::ArgumentPaste& paste : parser::decode_argument_pastes(text))
    argument_pasting_files[std::string(paste.macro) + ':' + std::to_string(paste.place)].push_back(
        {path, std::string(paste.prefix), std::string(paste.suffix)});
}

std::vector<const Resolver::State::ArgumentPaste*> Resolver::State::macro_pastes_argument(std::string_view gate,
                                                                                         const Kept& caller) {
  std::vector<const ArgumentPaste*> found;
  const std::string& file = caller.node.file;
  auto defined = argument_pasting_files.find(std::string(gate));
  if (file.empty() || defined == argument_pasting_files.end()) return found;
  const Closure& closure = closure_of(file);
  for (const ArgumentPaste& paste : defined->second)
    if (found.empty() ? paste.path == file || in_closure(closure, paste.path) : paste.path == found.front()->path)
      found.push_back(&paste);
  return found;
}

bool Resolver::State::read_argument_calls(const std::string& path) {
  if (argument_calls_read.contains(path)) return true;
  const std::optional<std::string*> text = file_node_text(path, argument_calls_read);
  if (!text) return false;
  if (*text) note_argument_calls(path, **text);
  return true;
}

Resolver::State::Search Resolver::State::macro_calls_argument(std::string_view gate, const Kept& caller, bool& calls) {
  calls = false;
  const std::string& file = caller.node.file;
  if (file.empty()) return Search::Found;
  // (A file's closure is read once: a Linux source includes hundreds of
  // headers, and hands a macro a global at many of its calls.)
  if (!argument_calls_ready.contains(file)) {
    if (argument_calls_asked.contains(file)) return Search::Waiting;
    bool waiting = !read_argument_calls(file);
    for (std::uint32_t header : closure_of(file).headers)
      if (header < kMacroNamedInclude) waiting = !read_argument_calls(header_paths()[header]) || waiting;
    if (waiting) {
      argument_calls_asked.insert(file);
      return Search::Waiting;
    }
    argument_calls_ready.insert(file);
  }
  auto defined = argument_calling_files.find(std::string(gate));
  if (defined == argument_calling_files.end()) return Search::Found;
  const Closure& closure = closure_of(file);
  calls = std::ranges::any_of(defined->second,
                              [&](const std::string& path) { return path == file || in_closure(closure, path); });
  return Search::Found;
}

Resolver::State::Search Resolver::State::twins_read(std::string_view name) {
  auto [entry, fresh] = twin_files.try_emplace(std::string(name));
  if (fresh) {
    std::unordered_map<std::string_view, int> definitions;
    for (const Kept* kept : named(fold(name)))
      if (kept->target && (kept->language == Language::C || kept->language == Language::Cpp) && !kept->method &&
          kept->node.name == name && ++definitions[kept->node.file] == 2)
        entry->second.push_back(kept->node.file);
  }
  bool waiting = false;
  for (const std::string& path : entry->second) waiting = !read_c_file_facts(path) || waiting;
  return waiting ? Search::Waiting : Search::Found;
}

bool Resolver::State::read_python_file_facts(const std::string& path) {
  if (python_facts_read.contains(path)) return true;
  auto id = file_node_of.find(path);
  if (id == file_node_of.end()) {
    needs.file_nodes.insert(path);
    return false;
  }
  if (!id->second.empty()) {
    if (need_class(id->second)) return false;
    if (std::vector<parser::RowSpan> spans = parser::decode_python_untaken(classes[id->second].returned); !spans.empty())
      python_untaken[path] = std::move(spans);
    if (std::vector<parser::RowSpan> spans = parser::decode_python_inner(classes[id->second].returned); !spans.empty())
      python_inner[path] = std::move(spans);
    if (std::vector<std::string> names = parser::decode_python_rebound(classes[id->second].returned); !names.empty())
      python_rebound[path] = std::move(names);
    if (parser::PythonClassSecondNames seconds = parser::decode_python_class_second_names(classes[id->second].returned);
        !seconds.empty())
      python_class_seconds[path] = std::move(seconds);
    if (parser::PythonBranchTwins twins = parser::decode_python_branch_twins(classes[id->second].returned);
        !twins.conditionals.empty())
      python_branches[path] = std::move(twins);
  }
  python_facts_read.insert(path);
  return true;
}

Resolver::State::Search Resolver::State::python_twins_read(std::string_view callee) {
  const std::size_t dot = callee.rfind('.');
  const std::string name(dot == std::string_view::npos ? callee : callee.substr(dot + 1));
  if (name.empty()) return Search::Found;
  if (need_name(name)) return Search::Waiting;
  auto [entry, fresh] = python_twin_files.try_emplace(name);
  if (fresh) {
    // (Only same-kind twins carry their row in their ids.) A module's lone
    // def may be one its running code binds otherwise: its file is read
    // too.
    std::unordered_map<std::string_view, int> definitions;
    std::unordered_set<std::string_view> listed;
    for (const Kept* kept : named(fold(name))) {
      if (!kept->target || kept->language != Language::Python || kept->node.name != name) continue;
      const bool twin = kept->line != 0 && ++definitions[kept->node.file] == 2;
      if ((twin || !kept->method) && listed.insert(kept->node.file).second) entry->second.push_back(kept->node.file);
    }
  }
  bool waiting = false;
  for (const std::string& path : entry->second) waiting = !read_python_file_facts(path) || waiting;
  return waiting ? Search::Waiting : Search::Found;
}

bool Resolver::State::is_untaken_twin(const Kept& kept) const {
  if (kept.line == 0) return false;
  const auto found = python_untaken.find(kept.node.file);
  return found != python_untaken.end() && parser::in_untaken_branch(found->second, kept.line);
}

bool Resolver::State::is_rebound_def(const Kept& kept) const {
  if (kept.method || kept.language != Language::Python) return false;
  const auto found = python_rebound.find(kept.node.file);
  return found != python_rebound.end() && std::ranges::find(found->second, kept.node.name) != found->second.end();
}

bool Resolver::State::is_later_branch_twin(const Kept& kept, const Kept& rival) const {
  if (kept.line == 0 || rival.line == 0 || kept.node.file != rival.node.file || kept.line <= rival.line) return false;
  const auto found = python_branches.find(kept.node.file);
  return found != python_branches.end() && parser::python_branch_rivals(found->second, kept.line, rival.line);
}

bool Resolver::State::is_inner_twin(const Kept& kept) const {
  if (kept.line == 0) return false;
  const auto found = python_inner.find(kept.node.file);
  return found != python_inner.end() && parser::in_untaken_branch(found->second, kept.line);
}

Resolver::State::Search Resolver::State::expands_macro(std::string_view name, const Kept& caller, bool& macro) {
  macro = false;
  const std::string& file = caller.node.file;
  if (!macros_ready.contains(file)) {
    if (macros_asked.contains(file)) return Search::Waiting;
    bool waiting = !read_c_file_facts(file);
    const Closure& seen = closure_of(file);
    for (std::uint32_t header : seen.headers) waiting = !read_c_file_facts(header_paths()[header]) || waiting;
    for (const std::string& source : seen.sources) waiting = !read_c_file_facts(source) || waiting;
    if (waiting) {
      macros_asked.insert(file);
      return Search::Waiting;
    }
    macros_ready.insert(file);
  }
  auto defined = macro_files.find(std::string(name));
  if (defined == macro_files.end()) return Search::Found;
  const Closure& closure = closure_of(file);
  macro = std::ranges::any_of(defined->second, [&](const std::string* path) { return sees_file(closure, file, *path); });
  return Search::Found;
}

Resolver::State::Search Resolver::State::sees_namespace_object(std::string_view name, const Kept& caller,
                                                               std::vector<std::string>& namespaces) {
  namespaces.clear();
  // (The facts of the caller's closure are those expands_macro reads.)
  bool macro = false;
  if (const Search read = expands_macro(name, caller, macro); read != Search::Found) return read;
  auto declared = object_declarations.find(std::string(name));
  if (declared == object_declarations.end()) return Search::Found;
  const std::string& file = caller.node.file;
  const Closure& closure = closure_of(file);
  for (const ObjectDeclaration& declaration : declared->second) {
    if (!declaration.macro_place.empty()) {
      // (A macro use declares one only where the macro does.)
      const std::string macro_name = declaration.macro_place.substr(0, declaration.macro_place.find('/'));
      auto declaring = object_declaring_macros.find(macro_name);
      if (declaring == object_declaring_macros.end() ||
          std::ranges::find(declaring->second, declaration.macro_place) == declaring->second.end())
        continue;
    }
    if (sees_file(closure, file, *declaration.file) &&
        std::ranges::find(namespaces, declaration.space) == namespaces.end())
      namespaces.push_back(declaration.space);
  }
  return Search::Found;
}

Resolver::State::Search Resolver::State::macro_drops_argument(std::string_view place, const Kept& caller,
                                                              bool& dropped) {
  dropped = false;
  const std::size_t slash = place.rfind('/');
  if (slash == std::string_view::npos) return Search::Found;
  const std::string_view macro = place.substr(0, slash);
  std::size_t at = 0;
  const std::string_view digits = place.substr(slash + 1);
  if (std::from_chars(digits.data(), digits.data() + digits.size(), at).ptr != digits.data() + digits.size())
    return Search::Found;
  // (The facts of the caller's closure are those expands_macro reads.)
  bool expands = false;
  if (const Search read = expands_macro(macro, caller, expands); read != Search::Found) return read;
  const std::string& file = caller.node.file;
  const Closure& closure = closure_of(file);
  auto seen = [&](const std::string& entry) {
    auto listed = dropping_files.find(entry);
    return listed != dropping_files.end() &&
           std::ranges::any_of(listed->second, [&](const std::string* path) { return sees_file(closure, file, *path); });
  };
  // (A file that takes the macro back and defines it anew, naming every
  // parameter, runs its own definition at its calls: a header's that drops
  // the argument no longer holds there.)
  if (auto kept = dropping_files.find(std::string(macro) + "/kept");
      kept != dropping_files.end() && std::ranges::any_of(kept->second, [&](const std::string* path) { return *path == file; }))
    return Search::Found;
  // (A variadic list drops every place from its own on.)
  dropped = seen(std::string(place));
  for (std::size_t from = 0; !dropped && from <= at; ++from)
    dropped = seen(std::string(macro) + "/" + std::to_string(from) + "+");
  return Search::Found;
}

const Resolver::State::MacroBody* Resolver::State::seen_macro_body(std::string_view name, const std::string& file,
                                                                   bool value_use) {
  auto defined = macro_bodies.find(std::string(name));
  if (defined == macro_bodies.end()) return nullptr;
  const Closure& closure = closure_of(file);
  const MacroBody* seen = nullptr;
  const MacroBody* own = nullptr;
  // (A file's body of the branch its build reads stands for its body of
  // what both branches call.)
  auto better = [](const MacroBody* kept, const MacroBody& body) {
    return kept == nullptr || (*body.file == *kept->file ? body.tested != nullptr && kept->tested == nullptr
                                                         : *body.file < *kept->file);
  };
  // (A source compiled above the file in its unit is as its own.)
  auto own_unit = [&](const std::string& path) {
    return path == file || std::binary_search(closure.sources.begin(), closure.sources.end(), path);
  };
  for (const MacroBody& body : defined->second) {
    if (!sees_file(closure, file, *body.file)) continue;
    if (body.conditional) {
      if (settled_by_keyed_body(defined->second, *body.file, file)) continue;
      return nullptr;
    }
    // (A function-like macro's name read bare is no use of it.)
    if (value_use && !body.object_like) continue;
    if (body.tested != nullptr && !keyed_body_read(body, file)) continue;
    if (own_unit(*body.file)) {
      if (own == nullptr || (body.tested != nullptr && own->tested == nullptr)) own = &body;
    } else if (better(seen, body)) {
      seen = &body;
    }
  }
  return own ? own : seen;
}

bool Resolver::State::header_reaches(std::uint32_t from, std::uint32_t target, const std::string& caller) {
  if (from == target) return true;
  const std::uint64_t key = (std::uint64_t{from} << 32) | target;
  if (auto known = reaches_memo.find(key); known != reaches_memo.end()) return known->second;
  const bool reached = header_reaches_walk(from, target, caller);
  reaches_memo.emplace(key, reached);
  return reached;
}

bool Resolver::State::header_reaches_walk(std::uint32_t from, std::uint32_t target, const std::string& caller) {
  auto& per_header = header_includes[build_tree(caller)];
  if (per_header.empty()) per_header.resize(header_paths().size());
  std::vector<bool> visited(header_paths().size());
  std::vector<std::uint32_t> queue{from};
  visited[from] = true;
  while (!queue.empty()) {
    const std::uint32_t header = queue.back();
    queue.pop_back();
    if (!per_header[header]) {
      bool gap = false;
      per_header[header] = includes_of(header_paths()[header], caller, &gap);
    }
    for (std::uint32_t next : *per_header[header]) {
      if (next >= kMacroNamedInclude || visited[next]) continue;
      if (next == target) return true;
      visited[next] = true;
      queue.push_back(next);
    }
  }
  return false;
}

std::optional<bool> Resolver::State::tested_defined(const std::string& tested, const std::string& header,
                                                    const std::string& file) {
  auto key = std::make_tuple(tested, header, file);
  if (auto known = tested_memo.find(key); known != tested_memo.end()) return known->second;
  auto answer = [&]() -> std::optional<bool> {
    auto at = std::lower_bound(header_paths().begin(), header_paths().end(), header);
    if (at == header_paths().end() || *at != header) return std::nullopt;
    const auto target = static_cast<std::uint32_t>(at - header_paths().begin());
    const Closure& closure = closure_of(file);
    std::vector<std::string_view> seen_files{file};
    for (std::uint32_t other : closure.headers) seen_files.push_back(header_paths()[other]);
    bool listed = false;
    for (std::string_view seen : seen_files) {
      const std::string seen_path(seen);
      auto defines = defines_seen.find(seen_path);
      if (defines == defines_seen.end()) continue;
      for (const DefineSeen& define : defines->second) {
        if (define.name != tested) continue;
        listed = true;
        // (Where the header itself defines the name, before its test or
        // after it, the resolver cannot say.)
        if (define.maybe || seen == header) continue;
        if (define.before_every_include) {
          if (seen == file) return true;
          for (std::uint32_t included : includes_of(seen_path, file, nullptr))
            if (included < kMacroNamedInclude && header_reaches(included, target, file)) return true;
          continue;
        }
        if (define.before_include.empty()) continue;
        const auto* bindings = imports.find(seen_path);
        if (bindings == nullptr) continue;
        for (const ImportBinding& include : *bindings)
          if (include.module == define.before_include)
            for (std::uint32_t included : resolve_include(include, seen_path, file))
              if (header_reaches(included, target, file)) return true;
      }
    }
    if (listed || parser::is_c_header_path(file) || included_by.contains(file) ||
        (!closure.every_path_found && !gaps_unbuilt(closure, file)) || tested.starts_with('_'))
      return std::nullopt;
    return false;
  }();
  tested_memo.emplace(std::move(key), answer);
  return answer;
}

bool Resolver::State::gaps_unbuilt(const Closure& closure, const std::string& file) const {
  auto unbuilt = [&](const std::string& path) {
    const auto unfound = unfound_includes.find(path);
    if (unfound == unfound_includes.end()) return true;
    const auto left_out = unbuilt_includes.find(path);
    return left_out != unbuilt_includes.end() && std::ranges::all_of(unfound->second, [&](const std::string& module) {
             return std::ranges::find(left_out->second, module) != left_out->second.end();
           });
  };
  if (!unbuilt(file) || !std::ranges::all_of(closure.sources, unbuilt)) return false;
  return std::ranges::all_of(closure.headers, [&](std::uint32_t header) { return unbuilt(header_paths()[header]); });
}

bool Resolver::State::keyed_body_read(const MacroBody& body, const std::string& file) {
  if (body.tested == nullptr) return true;
  const std::string_view tested = *body.tested;
  if (tested.find('&') == std::string_view::npos) return tested_defined(*body.tested, *body.file, file) == body.when_defined;
  // (Every name of the test undefined, as far as the caller's files tell.)
  for (std::size_t from = 0; from <= tested.size();) {
    const std::size_t end = std::min(tested.find('&', from), tested.size());
    if (tested_defined(std::string(tested.substr(from, end - from)), *body.file, file) != std::optional<bool>(false))
      return false;
    from = end + 1;
  }
  return true;
}

bool Resolver::State::settled_by_keyed_body(const std::vector<MacroBody>& bodies, const std::string& header,
                                            const std::string& file) {
  // (A body read where names are undefined, of a branch with no `#else`:
  // "A&B", or one switch "A" with no body read where it is defined, which
  // a test with an `#else` would have.)
  auto sole = [&](const MacroBody& body) {
    return body.tested->find('&') != std::string::npos ||
           (!body.when_defined && std::ranges::none_of(bodies, [&](const MacroBody& other) {
             return *other.file == header && other.tested == body.tested && other.when_defined;
           }));
  };
  return std::ranges::any_of(bodies, [&](const MacroBody& body) {
    return !body.conditional && *body.file == header && body.tested != nullptr && sole(body) &&
           keyed_body_read(body, file);
  });
}

bool Resolver::State::seen_conditional_macro(std::string_view name, const std::string& file) {
  auto defined = macro_bodies.find(std::string(name));
  if (defined == macro_bodies.end()) return false;
  const Closure& closure = closure_of(file);
  return std::ranges::any_of(defined->second, [&](const MacroBody& body) {
    return body.conditional && sees_file(closure, file, *body.file) &&
           !settled_by_keyed_body(defined->second, *body.file, file);
  });
}

void Resolver::State::call_macro_body(const PendingCall& call, const MacroBody& body) {
  // (Deep enough for Linux's chains, `raw_spin_lock_rcu_node` ->
  // `raw_spin_lock` -> `_raw_spin_lock`; a macro that names itself through
  // others ends here too.)
  const int depth = deciding_made == nullptr ? 0 : deciding_made->depth;
  if (depth >= kDeepestMacroCalls) return;
  const PendingCall* written = deciding_made == nullptr ? &call : deciding_made->written;
  auto make = [&](const std::string* name, int at, bool macro = false, const std::string* sources = nullptr) {
    // (The rules a call written so meets: a short or common name alone is
    // no sign of which function runs; a macro handed on is no name alone,
    // nor is a macro the caller's files define, as where the caller writes
    // it: a source's own `err_printk` running `WARN`.)
    if (!macro && (name->size() <= 2 || parser::is_common_call_name(fold(*name)))) {
      auto caller_at = by_id.find(call.source);
      if (caller_at == by_id.end() || caller_at->second->node.file.empty() ||
          seen_macro_body(*name, caller_at->second->node.file) == nullptr)
        return;
    }
    // (A name two of the macros reached call is one call; the write merges
    // the links of one caller and target whatever else repeats. Handed
    // other arguments, it may be another overload.)
    const std::string* key = sources == nullptr ? name : sources;
    if (std::find(made_for_written.begin(), made_for_written.end(), key) != made_for_written.end()) return;
    made_for_written.push_back(key);
    made.push_back({written, name, at, sources});
  };
  for (std::size_t entry_at = 0; entry_at < body.called.size(); ++entry_at) {
    const std::string* name = body.called[entry_at];
    if (entry_at < body.sources.size() && body.sources[entry_at] != nullptr) {
      make(name, depth + 1, false, body.sources[entry_at]);
      continue;
    }
    if (name->starts_with('&')) {
      // A macro the body hands to another ("&DO_ONCE_LITE_IF:1:WARN") is
      // called where the macro of that name the caller's files see calls
      // that argument (their argument calls were read with their macros):
      // one more macro on the way.
      if (depth + 2 > kDeepestMacroCalls) continue;
      // (The name handed may be written under its scope, "::a::f": the
      // macro's place ends at the second ':'.)
      const std::string_view entry = std::string_view(*name).substr(1);
      const std::size_t first = entry.find(':');
      const std::size_t last = first == std::string_view::npos ? first : entry.find(':', first + 1);
      if (last == std::string_view::npos || last + 1 >= entry.size()) continue;
      auto calling = argument_calling_files.find(std::string(entry.substr(0, last)));
      if (calling == argument_calling_files.end()) continue;
      auto caller_at = by_id.find(call.source);
      if (caller_at == by_id.end() || caller_at->second->node.file.empty()) continue;
      const std::string& file = caller_at->second->node.file;
      const Closure& closure = closure_of(file);
      if (std::ranges::none_of(calling->second,
                               [&](const std::string& path) { return path == file || in_closure(closure, path); }))
        continue;
      make(&*macro_called_names.emplace(entry.substr(last + 1)).first, depth + 2, true);
      continue;
    }
    if (!name->starts_with('*')) {
      make(name, depth + 1);
      continue;
    }
    // (The object-like macro is one more macro on the way, as
    // MacroCallers counts it when an edit relinks the callers.)
    if (depth + 2 > kDeepestMacroCalls) continue;
    // A name the body reads bare ("*current") runs what the object-like
    // macro of that name the caller's file sees calls, and nothing else,
    // as a value use the caller wrote would (its closure's macros are
    // read: this body was found through them).
    if (std::find(made_for_written.begin(), made_for_written.end(), name) != made_for_written.end()) continue;
    made_for_written.push_back(name);
    auto caller_at = by_id.find(call.source);
    if (caller_at == by_id.end() || caller_at->second->node.file.empty()) continue;
    const MacroBody* value =
        seen_macro_body(std::string_view(*name).substr(1), caller_at->second->node.file, true);
    if (value == nullptr) continue;
    for (const std::string* called : value->called)
      if (!called->starts_with('*')) make(called, depth + 2);
  }
}

bool Resolver::State::is_narrow_twin(const Kept& kept) const {
  const auto found = narrow_rows.find(kept.node.file);
  return found != narrow_rows.end() && std::find(found->second.begin(), found->second.end(), kept.line) != found->second.end();
}

bool Resolver::State::built_by_configuration(const Kept& kept, const std::string& caller_file) const {
  if (!kept.header || !kept.file_local || !macros_ready.contains(caller_file)) return false;
  auto listed = built_inline_files.find(kept.node.name);
  return listed != built_inline_files.end() &&
         std::ranges::any_of(listed->second, [&](const std::string* path) { return *path == kept.node.file; });
}

bool Resolver::State::stands_in_for_declaration(const Kept& kept, const std::string& caller_file) {
  if (!kept.header || !kept.file_local || !macros_ready.contains(caller_file)) return false;
  auto listed = alternative_files.find(kept.node.name);
  if (listed == alternative_files.end() ||
      std::find(listed->second.begin(), listed->second.end(), kept.node.file) == listed->second.end())
    return false;
  return in_closure(closure_of(caller_file), kept.node.file);
}

const std::vector<parser::ModulePaths>& Resolver::State::modules_imported_by(const std::string& file) {
  auto [entry, fresh] = imported_modules.try_emplace(file);
  if (fresh) {
    Language language = parser::language_of_path(file);
    if (const auto* found = imports.find(file))
      for (const ImportBinding& binding : *found) {
        parser::ModulePaths paths = module_paths(language, binding.module, file, binding.quoted);
        if (!paths.empty()) entry->second.push_back(std::move(paths));
      }
  }
  return entry->second;
}

bool Resolver::State::imported_by(const std::string& caller_file, std::string_view candidate_file) {
  for (const parser::ModulePaths& paths : modules_imported_by(caller_file))
    if (parser::in_module(paths, candidate_file)) return true;
  return false;
}

bool Resolver::State::type_imported_by(const std::string& file, std::string_view candidate_file) const {
  const auto found = type_imported_modules.find(file);
  return found != type_imported_modules.end() &&
         std::ranges::any_of(found->second,
                             [&](const parser::ModulePaths& paths) { return parser::in_module(paths, candidate_file); });
}

bool Resolver::State::imported_as_module_by(const std::string& file, std::string_view candidate_file) {
  if (imported_by(file, candidate_file)) return true;
  auto [entry, fresh] = imported_submodules.try_emplace(file);
  if (fresh)
    if (const auto* found = imports.find(file))
      for (const ImportBinding& binding : *found)
        if (std::string sub = parser::python_submodule(parser::language_of_path(file), binding); !sub.empty())
          if (parser::ModulePaths paths = module_paths(Language::Python, sub, file); !paths.empty())
            entry->second.push_back(std::move(paths));
  return std::ranges::any_of(entry->second,
                             [&](const parser::ModulePaths& paths) { return parser::in_module(paths, candidate_file); });
}

Resolver::State::Search Resolver::State::files_imported_by(Language language, const std::string& file,
                                                           const std::vector<std::string>*& out) {
  if (auto known = imported_files.find(file); known != imported_files.end()) {
    out = &known->second;
    return Search::Found;
  }
  std::vector<std::string> found;
  bool waiting = false;
  for (const parser::ModulePaths& paths : modules_imported_by(file))
    waiting = module_files(language, paths, file, found) == Search::Waiting || waiting;
  for (const std::string& imported : found) waiting = need_imports(imported) || waiting;
  if (waiting) return Search::Waiting;
  out = &(imported_files[file] = std::move(found));
  return Search::Found;
}

bool Resolver::State::seen_through_imports(const std::string& caller_file, std::string_view candidate_file) {
  if (imported_by(caller_file, candidate_file)) return true;
  auto files_found = imported_files.find(caller_file);
  if (files_found == imported_files.end()) return false;
  for (const std::string& imported : files_found->second)
    if (imported_by(imported, candidate_file)) return true;
  return false;
}

std::vector<std::uint32_t> Resolver::State::resolve_include(const ImportBinding& include, std::string_view includer,
                                                            std::string_view caller) {
  std::vector<std::uint32_t> out;
  parser::ModulePaths paths = parser::module_paths(parser::Language::C, include.module, includer, include.quoted);
  for (const std::string& exact : paths.exact) {
    auto at = std::lower_bound(header_paths().begin(), header_paths().end(), exact);
    if (at != header_paths().end() && *at == exact) {
      out.push_back(static_cast<std::uint32_t>(at - header_paths().begin()));
      return out;
    }
  }
  if (paths.tails.empty()) return out;
  auto by_name = headers_by_name().find(file_name_of(include.module));
  if (by_name == headers_by_name().end()) return out;
  // Of the headers the include can name, those of the caller's own tree,
  // else of the main tree; headers of another arch or of tools/ are never
  // included. Common code's `<asm/...>` is the build arch's include folder
  // (build_arch), or asm-generic's header where that arch has none: kbuild
  // makes the arch a wrapper of it.
  std::vector<std::uint32_t> own, main, arch;
  std::string_view caller_tree = build_tree(caller);
  for (std::uint32_t index : by_name->second) {
    std::string_view path = header_paths()[index];
    if (!path.ends_with(paths.tails.front())) continue;
    std::string_view tree = build_tree(path);
    if (!caller_tree.empty() && tree == caller_tree) own.push_back(index);
    else if (tree.empty()) main.push_back(index);
    else if (caller_tree.empty() && tree == build_arch() && is_arch_include(path, tree, paths.tails.front()))
      arch.push_back(index);
  }
  if (!own.empty()) {
    if (own.size() > 1) keep_build_copies(own, includer, paths.tails.front());
    return own;
  }
  if (!main.empty()) {
    if (main.size() > 1) keep_build_copies(main, includer, paths.tails.front());
    return main;
  }
  if (!arch.empty() || !caller_tree.empty() || !include.module.starts_with("asm/")) return arch;
  const std::string generic = "./include/asm-generic/" + include.module.substr(4);
  if (auto at = std::lower_bound(header_paths().begin(), header_paths().end(), generic);
      at != header_paths().end() && *at == generic)
    arch.push_back(static_cast<std::uint32_t>(at - header_paths().begin()));
  return arch;
}

std::string_view Resolver::State::build_arch() {
  if (build_arch_known) return build_arch_tree;
  build_arch_known = true;
  // The arches whose include folder the tree holds: x86 when it is one of
  // them (what a build with no target named is for), else the only one.
  std::set<std::string_view> arches;
  for (const std::string& path : header_paths()) {
    std::string_view tree = build_tree(path);
    if (tree.starts_with("arch/") && std::string_view(path).substr(2).starts_with(std::string(tree) + "/include/"))
      arches.insert(tree);
  }
  if (arches.contains(kDefaultArch)) build_arch_tree = kDefaultArch;
  else if (arches.size() == 1) build_arch_tree = *arches.begin();
  return build_arch_tree;
}

std::vector<std::uint32_t> Resolver::State::includes_of(std::string_view file, std::string_view caller,
                                                        bool* unresolved) {
  std::vector<std::uint32_t> out;
  const auto* found = imports.find(std::string(file));
  if (found == nullptr) return out;
  bool path_missing = false;
  for (const ImportBinding& include : *found) {
    const std::vector<std::uint32_t> headers = resolve_include(include, file, caller);
    if (unresolved && headers.empty() && include.quoted) {
      *unresolved = true;
      // (A header's include of a bare file name that no file of the
      // project is named like names another system's header, as an angle
      // include does: ACPICA's acenv.h names `"acdragonfly.h"` and
      // `"acwin.h"` in the branches of other systems, which the kernel's
      // tree never holds. A path with a folder, `"generated/x.h"`, or a
      // source's own include, a configure script's `"config.h"`, may be
      // a file the build makes.)
      const bool outside = parser::is_c_header_path(file) && parser::is_c_header_path(include.module) &&
                           include.module.find('/') == std::string::npos &&
                           !headers_by_name().contains(file_name_of(include.module));
      if (!parser::names_header_through_macros(include.module) && !outside) {
        path_missing = true;
        std::vector<std::string>& unfound = unfound_includes[std::string(file)];
        if (std::ranges::find(unfound, include.module) == unfound.end()) unfound.push_back(include.module);
      }
    }
    for (std::uint32_t header : headers) out.push_back(header);
  }
  // A quoted include the project holds no file for is marked with an id no
  // header has, which the closure reads as a gap.
  if (unresolved && *unresolved) out.push_back(path_missing ? kUnresolvedInclude : kMacroNamedInclude);
  return out;
}

bool Resolver::State::defines_main(std::string_view file) {
  if (!program_files_read) {
    program_files_read = true;
    for (const Kept* kept : named("main"))
      if (kept->target && !kept->class_like && !kept->method && !kept->header && kept->language == Language::Cpp &&
          kept->short_name == "main")
        program_files.insert(kept->node.file);
  }
  return program_files.contains(std::string(file));
}

const Resolver::State::Closure& Resolver::State::closure_of(const std::string& caller_file) {
  if (auto known = closures.find(caller_file); known != closures.end()) return known->second;
  if (closures.size() >= 256) closures.clear();
  Closure& closure = closures[caller_file];
  const std::string_view tree = build_tree(caller_file);
  auto& per_header = header_includes[tree];
  if (per_header.empty()) per_header.resize(header_paths().size());
  if (++stamp == 0) {
    std::fill(visit_stamp.begin(), visit_stamp.end(), 0);
    stamp = 1;
  }
  bool unresolved = false;
  std::vector<std::uint32_t> queue = includes_of(caller_file, caller_file, &unresolved);
  if (auto includers = included_by.find(caller_file); includers != included_by.end())
    for (const std::string& includer : includers->second)
      for (std::uint32_t header : includes_of(includer, caller_file, &unresolved)) queue.push_back(header);
  // The sources it includes, and those they include in turn, lend it their
  // includes: rtmutex_api.c calls rtmutex_common.h's inlines, which only
  // the rtmutex.c it includes includes.
  for (std::vector<std::string> pending{caller_file}; !pending.empty();) {
    const std::string includer = std::move(pending.back());
    pending.pop_back();
    auto included = includes_sources.find(includer);
    if (included == includes_sources.end()) continue;
    for (const std::string& source : included->second) {
      if (source == caller_file || std::find(closure.sources.begin(), closure.sources.end(), source) != closure.sources.end())
        continue;
      closure.sources.push_back(source);
      for (std::uint32_t header : includes_of(source, caller_file, &unresolved)) queue.push_back(header);
      pending.push_back(source);
    }
  }
  std::sort(closure.sources.begin(), closure.sources.end());
  while (!queue.empty()) {
    std::uint32_t header = queue.back();
    queue.pop_back();
    if (header >= kMacroNamedInclude) {
      closure.complete = false;
      closure.every_path_found = closure.every_path_found && header == kMacroNamedInclude;
      continue;
    }
    if (visit_stamp[header] == stamp) continue;
    visit_stamp[header] = stamp;
    closure.headers.push_back(header);
    closure.stems.push_back(header_stem()[header]);
    // A header's includes resolve alike for every caller of one tree.
    if (!per_header[header]) {
      bool gap = false;
      per_header[header] = includes_of(header_paths()[header], caller_file, &gap);
    }
    for (std::uint32_t next : *per_header[header])
      if (next >= kMacroNamedInclude) {
        closure.complete = false;
        closure.every_path_found = closure.every_path_found && next == kMacroNamedInclude;
      } else if (visit_stamp[next] != stamp) {
        queue.push_back(next);
      }
  }
  std::sort(closure.headers.begin(), closure.headers.end());
  std::sort(closure.stems.begin(), closure.stems.end());
  closure.stems.erase(std::unique(closure.stems.begin(), closure.stems.end()), closure.stems.end());
  return closure;
}

bool Resolver::State::sees_file(const Closure& closure, const std::string& file, std::string_view path) const {
  return path == file || in_closure(closure, path) ||
         std::binary_search(closure.sources.begin(), closure.sources.end(), path);
}

bool Resolver::State::in_closure(const Closure& closure, std::string_view header) const {
  auto at = std::lower_bound(header_paths().begin(), header_paths().end(), header);
  if (at == header_paths().end() || *at != header) return false;
  return std::binary_search(closure.headers.begin(), closure.headers.end(),
                            static_cast<std::uint32_t>(at - header_paths().begin()));
}

bool Resolver::State::implements_included(const Closure& closure, std::string_view file) const {
  auto stem = stem_ids().find(stem_of(file));
  return stem != stem_ids().end() && std::binary_search(closure.stems.begin(), closure.stems.end(), stem->second);
}

bool Resolver::State::includes_one_of(const Closure& closure, const std::string& file, std::string_view caller) {
  if (!imports.contains(file)) return false;
  for (std::uint32_t header : source_header_includes(file, caller))
    if (std::binary_search(closure.headers.begin(), closure.headers.end(), header)) return true;
  return false;
}

bool Resolver::State::included_beside(const std::string& caller_header, std::string_view candidate) {
  auto index_of = [&](std::string_view path) -> std::optional<std::uint32_t> {
    auto at = std::lower_bound(header_paths().begin(), header_paths().end(), path);
    if (at == header_paths().end() || *at != path) return std::nullopt;
    return static_cast<std::uint32_t>(at - header_paths().begin());
  };
  const std::optional<std::uint32_t> caller = index_of(caller_header), wanted = index_of(candidate);
  if (!caller || !wanted) return false;
  if (beside_memo.size() >= 65536) beside_memo.clear();
  const auto [memo, fresh_pair] = beside_memo.try_emplace(caller_header + '\n' + std::string(candidate), false);
  if (!fresh_pair) return memo->second;
  bool& seen = memo->second;
  if (!includers_by_name_made) {
    includers_by_name_made = true;
    for (std::uint32_t header = 0; header < header_paths().size(); ++header)
      if (const auto* found = imports.find(header_paths()[header]))
        for (const ImportBinding& include : *found) {
          auto& listed = includers_by_name[file_name_of(include.module)];
          if (listed.empty() || listed.back() != header) listed.push_back(header);
        }
  }
  auto& per_header = header_includes[build_tree(caller_header)];
  if (per_header.empty()) per_header.resize(header_paths().size());
  auto includes = [&](std::uint32_t header) -> const std::vector<std::uint32_t>& {
    if (!per_header[header]) {
      bool gap = false;
      per_header[header] = includes_of(header_paths()[header], caller_header, &gap);
    }
    return *per_header[header];
  };
  auto [includers, fresh] = header_includers.try_emplace(caller_header);
  if (fresh)
    if (auto named = includers_by_name.find(file_name_of(caller_header)); named != includers_by_name.end())
      for (std::uint32_t header : named->second) {
        const auto& included = includes(header);
        if (std::find(included.begin(), included.end(), *caller) != included.end())
          includers->second.push_back(header);
      }
  // The includers themselves (x86's `asm/bitops.h` defines the arch's
  // bit operations, then includes the instrumented ones) and what they
  // include, directly or through their headers.
  if (++stamp == 0) {
    std::fill(visit_stamp.begin(), visit_stamp.end(), 0);
    stamp = 1;
  }
  std::vector<std::uint32_t> queue(includers->second.begin(), includers->second.end());
  // And the headers of the sources of its folder that include it: a
  // driver's own header (bcache's writeback.h) often includes nothing and
  // leans on what its sources include before it.
  if (auto here = sources_by_folder.find(std::string(parser::folder_of(caller_header)));
      here != sources_by_folder.end())
    for (const std::string& source : here->second) {
      const auto& included = source_header_includes(source, caller_header);
      if (std::find(included.begin(), included.end(), *caller) == included.end()) continue;
      queue.insert(queue.end(), included.begin(), included.end());
    }
  while (!queue.empty()) {
    const std::uint32_t header = queue.back();
    queue.pop_back();
    if (header >= kMacroNamedInclude || visit_stamp[header] == stamp) continue;
    visit_stamp[header] = stamp;
    if (header == *wanted) return seen = true;
    for (std::uint32_t next : includes(header))
      if (next < kMacroNamedInclude && visit_stamp[next] != stamp) queue.push_back(next);
  }
  return seen = false;
}

namespace {

// A Java class's name with the classes it is nested in, as its node's
// signature keeps it ("CommandLine.Model.ArgGroupSpec.Builder"); a
// top-level class's is its name.
std::string_view java_class_path(const Kept& cls) {
  return cls.node.signature.empty() ? std::string_view(cls.node.name) : std::string_view(cls.node.signature);
}

// Whether the Java class `cls` is the one a path written in code names
// (`ImmutableMap.Builder`): its own path is that path or ends with it.
bool java_nested_as_written(const Kept& cls, std::string_view written) {
  const std::string_view path = java_class_path(cls);
  return path == written ||
         (path.size() > written.size() && path.ends_with(written) && path[path.size() - written.size() - 1] == '.');
}

// How closely a Java class at `path` answers the simple name `name`
// written inside the class at `scope`: the depth of the scope (the
// innermost enclosing class first) where Java finds it, a member class
// of that scope or the scope itself; 0 where it finds none of them.
int java_scope_fit(std::string_view path, std::string_view name, std::string_view scope) {
  for (int depth = static_cast<int>(std::ranges::count(scope, '.')) + 1; !scope.empty(); --depth) {
    if (path.size() == scope.size() + 1 + name.size() && path.starts_with(scope) && path[scope.size()] == '.' &&
        path.ends_with(name))
      return depth * 2 + 1;
    if (path == scope && (scope == name || scope.ends_with("." + std::string(name)))) return depth * 2;
    const std::size_t dot = scope.rfind('.');
    scope = dot == std::string_view::npos ? std::string_view() : scope.substr(0, dot);
  }
  return 0;
}

}  // namespace

namespace {

// Whether a C++ parameter list takes a template's own type somewhere
// (`const T& value`, read as the kind "T").
bool takes_template_type(const parser::ParameterShape& shape) {
  for (std::string_view kind : base::split_outside_brackets(shape.kinds, ','))
    if (kind.size() == 1 && kind.front() >= 'A' && kind.front() <= 'Z') return true;
  return false;
}

}  // namespace

Resolver::State::Search Resolver::State::find_in_classes(std::vector<std::string> names, std::string_view method,
                                                         const Kept* caller, Kept*& out, bool loose,
                                                         const parser::ModulePaths* within, int arity,
                                                         bool own_file, bool* escaped) {
  hierarchy_left_project = false;
  hierarchy_left_to_library = false;
  hierarchy_left_by_qualifier = false;
  hierarchy_left_names.clear();
  if (loose && !names.empty()) {
    std::string_view object = names.front();
    while (object.starts_with('_')) object.remove_prefix(1);
    names.front() = std::string(object);
  }
  // Each name with the Python class that names it as a base ("" for the
  // names wanted).
  std::deque<std::pair<std::string, const Kept*>> queue;
  for (std::string& name : names) queue.emplace_back(std::move(name), deciding_named_by);
  std::unordered_set<std::string> seen;
  std::unordered_set<const Kept*> heirs_named_so;
  // A script's base by the file of the class that names it.
  std::unordered_map<std::string, std::string> named_in;
  // And by each naming in the queue, in its order, where one name is a base
  // of classes in several files; the names whose classes were narrowed to
  // the one a naming file imports, with those files: another file naming it
  // may import its namesake, searched when met so.
  std::unordered_map<std::string, std::deque<std::string>> naming_files;
  std::unordered_map<std::string, std::unordered_set<std::string>> narrowed_for;
  const std::string bare_file = std::exchange(deciding_bare_bases_file, std::string());
  // (The names the search starts at that the caller's file writes.)
  std::unordered_set<std::string> written_in_bare_file;
  if (!bare_file.empty())
    for (const auto& wanted : queue) {
      named_in.try_emplace(wanted.first, bare_file);
      written_in_bare_file.insert(wanted.first);
      if (is_script_family(parser::language_of_path(bare_file))) naming_files[wanted.first].push_back(bare_file);
    }
  const bool traits_only = std::exchange(deciding_traits_only, false);
  // A C++ or Ruby base by the class that names it, whose marker may write
  // its qualifier.
  std::unordered_map<std::string, const Kept*> qualified_by;
  bool waiting = false;
  const std::string caller_file = caller ? caller->node.file : std::string();
  const Language language = parser::language_of_path(caller_file);
  Kept* interface_method = nullptr;
  Kept* unfit = nullptr;
  const Kept* interface_holder = nullptr;
  const Kept* unfit_holder = nullptr;
  // Java: the closest overload met so far that a base's may still beat
  // (see parser::java_closer_overload_possible), with its class.
  Kept* closest = nullptr;
  const Kept* closest_holder = nullptr;
  // A base of a class searched is none of the project's (`extends
  // OutputStream`).
  bool left_project = false;
  // Java: those bases by the file of the class naming them.
  std::vector<std::pair<std::string, std::string>> left_for;
  // Java: the arguments declared as a platform class (`TimeZone tz` of
  // `import java.util.TimeZone`), by position. Overloads are chosen by
  // the arguments' static types, and no platform class is a subtype of a
  // project class: `_config.with(tz)` is never `with(MapperFeature)`.
  std::vector<bool> platform_arguments;
  if (language == Language::Java && arity > 0 && deciding_kinds.find('=') != std::string::npos) {
    if (need_imports(caller_file)) return Search::Waiting;
    if (Search read = java_platform_arguments(caller, platform_arguments); read != Search::Found) return read;
  }
  // (Whether a candidate takes a project class at one of its first
  // `arguments` parameters that `asked(i, parameter)` says such an argument
  // cannot be; a name still to be read waits.)
  const auto takes_project_class_where = [&](const Kept& candidate, std::size_t arguments, const auto& asked) {
    const std::vector<std::string_view> parameters = base::split_outside_brackets(candidate.shape.kinds, ',');
    for (std::size_t i = 0; i < arguments && i < parameters.size(); ++i) {
      if (candidate.shape.variadic && i + 1 >= static_cast<std::size_t>(candidate.shape.most)) break;
      const std::string parameter(parameters[i]);
      if (!asked(i, parameter) || !parser::is_identifier(parameter) || parameter.front() < 'A' ||
          parameter.front() > 'Z' || std::ranges::none_of(parameter, [](char c) { return c >= 'a' && c <= 'z'; }))
        continue;
      if (need_name(parameter) || need_imports(candidate.node.file)) {
        waiting = true;
        return false;
      }
      if (java_parameter_is_project_class(candidate, parameter)) return true;
    }
    return false;
  };
  const auto platform_mismatch = [&](const Kept& candidate) {
    return takes_project_class_where(candidate, platform_arguments.size(),
                                     [&](std::size_t i, const std::string&) { return bool(platform_arguments[i]); });
  };
  // Java: an argument of a project class whose hierarchy goes on outside
  // the project ("=HttpClientContext|?", over HttpCore's
  // `HttpCoreContext`) is of no project type its project bases do not
  // list: a library's class implements none of the project's, so
  // `execute(target, request, context)` is not the overload taking a
  // `ResponseHandler` there when another takes it.
  std::vector<std::vector<std::string_view>> open_arguments;
  if (language == Language::Java && arity > 0 && deciding_kinds.find("|?") != std::string::npos)
    for (std::string_view item : base::split_outside_brackets(deciding_kinds, ',')) {
      std::vector<std::string_view> listed;
      if (item.starts_with('=') && item.ends_with("|?")) {
        listed = base::split_outside_brackets(item.substr(1, item.size() - 3), '|');
        if (listed.empty() || !parser::is_identifier(listed.front())) listed.clear();
      }
      open_arguments.push_back(std::move(listed));
    }
  const auto open_mismatch = [&](const Kept& candidate) {
    return takes_project_class_where(candidate, open_arguments.size(), [&](std::size_t i, const std::string& parameter) {
      return !open_arguments[i].empty() &&
             std::ranges::find(open_arguments[i], std::string_view(parameter)) == open_arguments[i].end();
    });
  };
  const auto java_fit = [&](const Kept& candidate) {
    return platform_mismatch(candidate) ? -1 : candidate.fit(arity, deciding_kinds);
  };
  // (Only to choose among a class's overloads: an argument typed by a way
  // the resolver may lose, a chain's, rules out no method on its own.)
  const auto open_fit = [&](const Kept& candidate) { return open_mismatch(candidate) ? 0 : 1; };
  answered_from = nullptr;
  hierarchy_whole = false;
  bool every_class_found = true;
  // Whether a node lies in the module the first class is wanted from;
  // a module still to be told makes the search wait.
  auto within_module = [&](const Kept& kept) {
    std::optional<bool> holds = module_holds(language, *within, kept.node.file);
    waiting = waiting || !holds;
    return holds.value_or(false);
  };
  // Python looks a method up in the class's MRO: a base's own bases come
  // before the next base (`class Element(Component, ParticleMixin)` runs
  // the `parse_error` of Component's base, not the mixin's), yet a class
  // two bases share comes after the last of them (`class Both(Left,
  // Right)` over one Root runs Right's `run`, not Root's). So a Python
  // class's bases are searched depth first, and a base that a class still
  // waiting in the queue reaches is left to be met again through that one.
  // (Whether `wanted_name` is reached by the bases of a Python class the
  // queue still holds; a class still to be read waits.)
  const auto python_reached_later = [&](const std::string& wanted_name) {
    std::deque<std::string> walk;
    for (const auto& [later, by] : queue)
      if (by != nullptr && by->language == Language::Python) walk.push_back(later);
    std::unordered_set<std::string> met;
    while (!walk.empty() && met.size() < kMaxClasses) {
      std::string current = std::move(walk.front());
      walk.pop_front();
      if (current == wanted_name) return Search::Found;
      if (!met.insert(current).second) continue;
      if (need_name(current)) return Search::Waiting;
      for (Kept* kept : named(fold(current))) {
        if (!kept->class_like || kept->node.name != current || kept->language != Language::Python) continue;
        if (need_class(kept->node.id)) return Search::Waiting;
        for (const std::string& base : classes[kept->node.id].bases) walk.push_back(base);
      }
    }
    return Search::None;
  };
  while (!queue.empty() && seen.size() < kMaxClasses) {
    auto [name, heir] = std::move(queue.front());
    queue.pop_front();
    std::string naming_file;
    if (auto files = naming_files.find(name); files != naming_files.end() && !files->second.empty()) {
      naming_file = std::move(files->second.front());
      files->second.pop_front();
    }
    const auto narrowed = narrowed_for.find(name);
    const bool met_anew =
        narrowed != narrowed_for.end() && !naming_file.empty() && narrowed->second.insert(naming_file).second;
    // Whether the name is a required module's class of another name, whose
    // methods no definition qualified by the name is.
    bool bound_by_require = false;
    // A Python class named as its own base (`class socket(_socket.socket)`)
    // is another module's class of that name.
    const bool own_name = heir != nullptr && heir->node.name == name;
    if (heir != nullptr && heir->language == Language::Python && !own_name && !queue.empty()) {
      const Search later = python_reached_later(name);
      if (later == Search::Waiting) waiting = true;
      if (later != Search::None) continue;
    }
    if (own_name ? !heirs_named_so.insert(heir).second || heirs_named_so.size() > kMaxClasses
                 : !seen.insert(name).second && !met_anew)
      continue;
    if (need_name(name)) {
      waiting = true;
      continue;
    }
    if (heir != nullptr && need_imports(heir->node.file)) {
      waiting = true;
      continue;
    }
    // A class the naming file imports from a module whose `.pyi` stub
    // declares it with the method: a compiled class the module makes at
    // run time, whose own method runs before any later base's.
    if (language == Language::Python) {
      const std::string& naming_file = heir != nullptr ? heir->node.file : caller_file;
      if (!naming_file.empty() && need_imports(naming_file)) {
        waiting = true;
        continue;
      }
      const Search stubbed = naming_file.empty() ? Search::None : stub_base_declares(naming_file, name, method);
      if (stubbed == Search::Waiting) {
        waiting = true;
        continue;
      }
      if (stubbed == Search::Found) return waiting ? Search::Waiting : Search::Outside;
    }
    // (A Python class named by another file's annotation, `-> Process` of
    // the function a route went through: read as that file imports it.)
    const bool python_written_elsewhere = seen.size() == 1 && heirs_named_so.empty() && own_file &&
                                          language == Language::Python && !deciding_type_file.empty() &&
                                          deciding_type_file != caller_file;
    if (python_written_elsewhere && need_imports(deciding_type_file)) {
      waiting = true;
      continue;
    }
    // The classes of that name, those of a module the caller imports
    // first, then the nearest.
    // A class of the caller's own file was searched when the file was
    // written; one of another language family is another class.
    // (Only the names wanted themselves: a base named as its heir, which
    // the heirs' set counts instead, is another module's class.)
    const bool wanted = seen.size() == 1 && heirs_named_so.empty();
    // (C#: a base another file's class names may lie in the caller's
    // file, which could not see that hierarchy: Boogie's `Expr.Resolve
    // (rc)` in Absy.cs runs `Absy.Resolve`, which `Expr` of another file
    // inherits.)
    const bool own_file_base = (!wanted && language == Language::CSharp) ||
                               // (An alias of another file naming a type
                               // of its own name, lib.rs's `pub type
                               // Transform3D<T> = super::Transform3D<..>`,
                               // may name the caller's own.)
                               (own_name && language == Language::Rust);
    const bool any_case = loose && wanted;
    const bool in_module_only = within != nullptr && wanted;
    std::vector<Kept*> found_classes;
    // A Ruby class declared by its path (`class Gem::Command`, `module
    // Gem::UserInteraction`) is the class its heirs and includers name by
    // its last constant (`< Gem::Command`, `include UserInteraction` inside
    // `module Gem`), when no class bears the name as written.
    const bool ruby_path_name =
        language == Language::Ruby && std::ranges::none_of(named(fold(name)), [&](const Kept* kept) {
          return kept->class_like && kept->node.name == name;
        });
    const std::string ruby_nested = "::" + name;
    for (Kept* kept : named(fold(name)))
      if (kept->class_like &&
          (any_case || kept->node.name == name || (ruby_path_name && kept->node.name.ends_with(ruby_nested))) &&
          (caller == nullptr ||
           ((own_file || own_file_base || kept->node.file != caller_file) && kept->key == caller->key)) &&
          (!in_module_only || within_module(*kept)) &&
          !(any_case && caller && parser::call_rules(caller->language).member_calls_need_import &&
            !seen_through_imports(caller_file, kept->node.file)) &&
          !(own_name && kept == heir) &&
          !(language == Language::Rust && parser::rust_crates_apart(caller_file, kept->node.file)) &&
          !(traits_only && kept->node.node_type != "INTERFACE"))
        found_classes.push_back(kept);
    // A Rust type of the caller's own file, whose own impls its linker
    // searched: `BigInt::from(..)` in bigint.rs runs the `From` impl
    // bigint/convert.rs writes for it.
    if (language == Language::Rust && wanted && caller != nullptr && !traits_only) {
      Kept* own_type = nullptr;
      for (Kept* kept : named(fold(name)))
        if (kept->class_like && kept->node.name == name && kept->node.file == caller_file &&
            kept->language == Language::Rust && kept->node.node_type != "INTERFACE" && kept->node.node_type != "TYPE" &&
            std::ranges::find(found_classes, kept) == found_classes.end())
          own_type = kept;
      if (own_type != nullptr) {
        if (need_name(method)) return Search::Waiting;
        if (Kept* found = rust_foreign_impl_method(*own_type, method, caller)) {
          out = found;
          answered_from = own_type;
          return Search::Found;
        }
      }
      // A library's type no type of the crate is named like (`Result`).
      if (own_type == nullptr && found_classes.empty()) {
        const Search extended = rust_library_type_extension(name, method, caller, caller_file, out);
        if (extended == Search::Waiting) return extended;
        if (extended == Search::Found) {
          answered_from = nullptr;
          return extended;
        }
        out = nullptr;
      }
    }
    // A Ruby object made by `Rack::Head.new` where the class is written
    // nested (`module Rack; class Head`), so that no node bears the path:
    // the one class of the project bearing its last constant, when only
    // one does (`RDF::Channel` beside `Rss::Channel` is left unsaid). Where
    // the class is reopened by its path too (`class Minitest::Test` beside
    // `module Minitest; class Test`), the one nested class of the name is
    // that class's first body.
    if (language == Language::Ruby && wanted)
      if (const std::size_t cut = name.rfind("::"); cut != std::string::npos && cut + 2 < name.size()) {
        const std::string last = name.substr(cut + 2);
        if (need_name(last)) {
          waiting = true;
          continue;
        }
        const std::string nested_last = "::" + last;
        std::vector<Kept*> plain, by_path;
        for (Kept* kept : named(fold(last)))
          if (kept->class_like && !parser::is_inheritance_marker(kept->node.name) &&
              (caller == nullptr || kept->key == caller->key))
            (kept->node.name == last ? plain : by_path).push_back(kept);
        if (found_classes.empty() && plain.size() + by_path.size() == 1)
          found_classes = plain.empty() ? std::move(by_path) : std::move(plain);
        else if (!found_classes.empty() && plain.size() == 1)
          found_classes.push_back(plain.front());
      }
    // A script's class imported as a default export under a name of the
    // importer's choosing: the name is the exporting module's class, as the
    // file naming it imports it (the caller's own for the names wanted, the
    // heir's for a base).
    // (A base the heir's file binds by `require`: the class that module
    // assigns to `module.exports`, even where a stranger of the project
    // bears the name, and even when the search began without a caller, at
    // a module's exported class.)
    if (auto naming = named_in.find(name);
        naming != named_in.end() && parser::language_of_path(naming->second) == Language::JavaScript) {
      std::vector<Kept*> required;
      if (required_classes(naming->second, name, required) == Search::Waiting) {
        waiting = true;
        continue;
      }
      if (!required.empty()) found_classes = std::move(required);
      bound_by_require = !found_classes.empty() && found_classes.front()->node.name != name;
    }
    if (found_classes.empty() && is_script_family(language)) {
      auto naming = named_in.find(name);
      const std::string& file = naming != named_in.end() ? naming->second : caller_file;
      if (default_imported_classes(file, name, found_classes) == Search::Waiting) {
        waiting = true;
        continue;
      }
    }
    // A Python class name its naming file (a base's heir's, else the one
    // the name was read in) takes from a module the project holds no file
    // of (`from rx import Subject`): that library's class, never a project class that
    // happens to bear the name, so a method the heir lacks is the
    // library's (or a later base's).
    if (language == Language::Python && !found_classes.empty()) {
      const std::string& naming_file =
          heir != nullptr ? heir->node.file : python_written_elsewhere ? deciding_type_file : caller_file;
      Search outside = Search::None;
      if (!naming_file.empty() &&
          std::ranges::none_of(found_classes, [&](const Kept* kept) { return kept->node.file == naming_file; }))
        for (const ImportBinding& binding : module_level_imports(naming_file)) {
          if (binding.local != name || binding.member.empty() || binding.member == "*") continue;
          // (A class in a file named as the module's last part may be that
          // module under another root, a tree indexed below a folder its
          // imports do not name: it stays a candidate, as before.)
          const std::string_view module = binding.module;
          const std::string_view last = module.substr(module.rfind('.') == std::string_view::npos ? 0 : module.rfind('.') + 1);
          const bool maybe_moved = std::ranges::any_of(found_classes, [&](const Kept* kept) {
            const std::string_view file = kept->node.file;
            return file.ends_with("/" + std::string(last) + ".py") ||
                   file.ends_with("/" + std::string(last) + "/__init__.py");
          });
          if (maybe_moved) break;
          // (Only a module the project holds no file of: one of the
          // project's may take the class from a compiled twin, `from
          // ._wrappers import ObjectProxy` under `try`, and fall back on its
          // own Python class, which is what the index reads.)
          const std::vector<parser::ModuleRef> refs = {{binding.module, {}, {}}};
          const Search held = holds_a_module(Language::Python, refs, naming_file);
          outside = held == Search::Waiting ? held : held == Search::None ? Search::Found : Search::None;
          break;
        }
      if (outside == Search::Waiting) {
        waiting = true;
        continue;
      }
      if (outside == Search::Found) {
        found_classes.clear();
        if (escaped && name != "object") *escaped = true;
      }
    }
    if (heir != nullptr) {
      // Of a Python base's classes, those its heir's file sees by the name.
      std::vector<Kept*> seen_there;
      for (Kept* kept : found_classes)
        if (kept->node.file == heir->node.file && !own_name) seen_there.push_back(kept);
      if (seen_there.empty())
        for (Kept* kept : found_classes)
          if (imported_as_module_by(heir->node.file, kept->node.file)) seen_there.push_back(kept);
      if (!seen_there.empty()) found_classes = std::move(seen_there);
      if (found_classes.empty() && escaped && name != "object") *escaped = true;
    }
    // TypeScript and JavaScript: of several classes of a base's name, the
    // one the heir's file imports by that name: fabric's `class Circle
    // extends FabricObject` of `import { FabricObject } from
    // './Object/FabricObject'` extends that module's class, never Object.ts's
    // namesake further up. (None imported so: all stay.)
    if (is_script_family(language) && found_classes.size() > 1 && !naming_file.empty()) {
      if (need_imports(naming_file)) {
        waiting = true;
        continue;
      }
      std::vector<Kept*> imported_so;
      if (const auto* bindings = imports.find(naming_file))
        for (const ImportBinding& binding : *bindings) {
          if (binding.local != name) continue;
          const parser::ModulePaths paths =
              module_paths(parser::language_of_path(naming_file), binding.module, naming_file, binding.quoted);
          for (Kept* kept : found_classes)
            if (!paths.empty() && parser::in_module(paths, kept->node.file) &&
                std::ranges::find(imported_so, kept) == imported_so.end())
              imported_so.push_back(kept);
        }
      if (!imported_so.empty() && imported_so.size() < found_classes.size()) {
        found_classes = std::move(imported_so);
        narrowed_for[name].insert(naming_file);
      }
    }
    // C#: of several classes of the name, those the naming file sees by
    // it (a base's heir's file, else the caller's): `class File :
    // TagLib.File` in `namespace TagLib.Mpeg4` extends TagLib's, never
    // another format's `File`. (None seen: all stay, as a name written
    // with its namespace is kept by its simple name only.)
    // (A name the platform gives a class of too, `Object`, `Debug`: the
    // project's class only where the file sees it, else the platform's.)
    const bool platform_name = language == Language::CSharp && !found_classes.empty() &&
                               parser::call_rules(Language::CSharp).builtins != nullptr &&
                               parser::call_rules(Language::CSharp).builtins->contains(name);
    // A base named in a file that opens namespaces (`using Lib.Reactive;`)
    // none of which declares a class the file sees by the name is a
    // library's class: a same-named one of the project is a stranger's.
    const auto naming_base = named_in.find(name);
    if (language == Language::CSharp &&
        (found_classes.size() > 1 || platform_name || (!found_classes.empty() && naming_base != named_in.end()))) {
      const std::string& from = naming_base != named_in.end() ? naming_base->second : caller_file;
      bool unread = !from.empty() && need_imports(from);
      for (Kept* kept : found_classes) unread = need_imports(kept->node.file) || unread;
      if (unread) {
        waiting = true;
        continue;
      }
      if (!from.empty()) {
        std::vector<Kept*> seen_there;
        for (Kept* kept : found_classes)
          if (csharp_sees(from, kept->node.file)) seen_there.push_back(kept);
        bool library = false;
        if (seen_there.empty() && naming_base != named_in.end())
          if (auto scopes = csharp_scopes.find(from); scopes != csharp_scopes.end())
            library = std::ranges::any_of(scopes->second.opened, [&](const std::string& space) {
              return std::ranges::none_of(found_classes, [&](const Kept* kept) {
                auto in = csharp_scopes.find(kept->node.file);
                return in != csharp_scopes.end() && std::ranges::find(in->second.declared, space) != in->second.declared.end();
              });
            });
        if (!seen_there.empty() || platform_name || library) found_classes = std::move(seen_there);
        if (library && found_classes.empty()) hierarchy_left_by_qualifier = true;
      }
    }
    // Java: a base its heir's file imports by its full name from a package
    // none of the project's classes of the name is declared in (`import
    // org.hamcrest.TypeSafeMatcher;`) is that library's class.
    if (language == Language::Java && !found_classes.empty() && naming_base != named_in.end()) {
      const std::string& java_naming = naming_base->second;
      bool unread = need_imports(java_naming);
      for (Kept* kept : found_classes) unread = need_imports(kept->node.file) || unread;
      if (unread) {
        waiting = true;
        continue;
      }
      static const std::vector<ImportBinding> no_bindings;
      const auto bindings_of = [&](const std::string& file) -> const std::vector<ImportBinding>& {
        const auto* bindings = imports.find(file);
        return bindings == nullptr ? no_bindings : *bindings;
      };
      const std::string_view imported = parser::java_imported_class(bindings_of(java_naming), name);
      if (!imported.empty()) {
        std::erase_if(found_classes, [&](const Kept* kept) {
          return !parser::java_import_names(imported, parser::java_package_of(bindings_of(kept->node.file)), kept->node.name);
        });
        if (found_classes.empty()) hierarchy_left_by_qualifier = true;
      }
    }
    // TypeScript: a base its heir's file imports by name from a package the
    // project holds no file of (`import { Subject } from "rxjs"`) is that
    // package's class. (A package the project does hold keeps its classes,
    // and so does a class in a folder named as the package's last part,
    // `packages/core/` of a workspace's `@myorg/core`, which the index
    // cannot tie to its name.)
    if ((language == Language::TypeScript || language == Language::Tsx) && !found_classes.empty() &&
        naming_base != named_in.end()) {
      const std::string& ts_naming = naming_base->second;
      if (need_imports(ts_naming)) {
        waiting = true;
        continue;
      }
      Search held = Search::Found;
      for (const ImportBinding& binding : imports[ts_naming])
        if (binding.local == name && imported_from_package(ts_naming, name)) {
          const std::string_view module = binding.module;
          const std::string folder = "/" + std::string(module.substr(module.rfind('/') == std::string_view::npos ? 0 : module.rfind('/') + 1)) + "/";
          const bool maybe_workspace = std::ranges::any_of(
              found_classes, [&](const Kept* kept) { return kept->node.file.find(folder) != std::string::npos; });
          if (maybe_workspace) break;
          const std::vector<parser::ModuleRef> refs = {{binding.module, {}, {}}};
          held = holds_a_module(language, refs, ts_naming);
          break;
        }
      if (held == Search::Waiting) {
        waiting = true;
        continue;
      }
      if (held == Search::None) {
        found_classes.clear();
        hierarchy_left_by_qualifier = true;
      }
    }
    // PHP: a base its heir's file takes by `use` (`use Lib\Rx\Subject;`)
    // is the class of that namespace and name (parser::php_used_class),
    // none of the project's where no class of the name is declared there.
    // (So is the class a call on an object starts at, `$o->sync()` of `$o =
    // new Git()` or `Git $o` under `use App\Other\Git;`, by the caller's own
    // `use` of its name: another namespace's Git is a stranger's.)
    const bool php_object_class = language == Language::Php && wanted && naming_base == named_in.end() &&
                                  caller != nullptr && !caller_file.empty();
    if (language == Language::Php && !found_classes.empty() && (naming_base != named_in.end() || php_object_class)) {
      const std::string& php_naming = naming_base != named_in.end() ? naming_base->second : caller_file;
      bool unread = need_imports(php_naming);
      for (Kept* kept : found_classes) unread = need_imports(kept->node.file) || unread;
      if (unread) {
        waiting = true;
        continue;
      }
      static const std::vector<std::string> no_statements;
      const auto statements_of = [&](const std::string& file) -> const std::vector<std::string>& {
        auto found = php_statements.find(file);
        return found == php_statements.end() ? no_statements : found->second;
      };
      // (The class a static call names, as the caller's file reads the name
      // (parser::php_full_class_name): `\App\Util\Git::make()` is App\Util's
      // whatever the `use` lines import under its short name, and a bare
      // `Git::make()` no `use` imports is that of the file's own namespace,
      // `App\Git` in `namespace App`, never `App\Other\Git`.)
      std::string used;
      const bool written_out = language == Language::Php && !deciding_owner_scope.empty() &&
                               deciding_scoped_owner == name && written_in_bare_file.contains(name) &&
                               php_naming == bare_file;
      if (written_out) used = deciding_owner_scope + "\\" + name;
      // (So is an object's class the caller's file imports only under
      // another name, whose namespace the linker keeps: parser::
      // php_aliased_namespace.)
      if (!written_out && php_object_class && !deciding_owner_scope.empty() && deciding_scoped_owner == name)
        used = deciding_owner_scope + "\\" + name;
      if (used.empty())
        for (const std::string& statement : statements_of(php_naming))
          if (used = parser::php_used_class(statement, name); !used.empty()) break;
      if (!used.empty()) {
        std::erase_if(found_classes, [&](const Kept* kept) {
          std::string space;
          for (const std::string& statement : statements_of(kept->node.file))
            if (space = parser::php_declared_namespace(statement); !space.empty()) break;
          return !parser::php_full_name_is(used, space, kept->node.name);
        });
        if (found_classes.empty()) hierarchy_left_by_qualifier = true;
      }
    }
    // C++ and Ruby: a base its heir's marker writes with a namespace or
    // module (`public lib::Subject`, `< Rx::Subject`) is none of the
    // project's classes of the name that qualifier cannot name
    // (parser::qualified_base_may_be): with all of them gone the search
    // leaves the project, as for any other library base.
    // (A name the search starts at as the caller's file writes it, a base
    // of the class around the caller that a call on `self` or a bare call
    // starts at: the marker of the caller's own class, which names it.)
    bool qualifier_ruled_out = false;
    const Kept* naming_heir = nullptr;
    std::string qualifier;
    // (A C++ base written bare: the lookup its marker keeps.)
    std::string bare_lookup;
    const bool written_by_caller = bare_file == caller_file && !bare_file.empty() && written_in_bare_file.contains(name);
    if (!wanted && !found_classes.empty() && !written_by_caller) {
      if (auto heir_of = qualified_by.find(name); heir_of != qualified_by.end()) {
        naming_heir = heir_of->second;
        for (const Kept* kept : named(fold(name)))
          if (kept->node.file == naming_heir->node.file)
            if (auto base = parser::marked_base(kept->node.name);
                base && base->heir == naming_heir->node.name && base->name == name) {
              qualifier = std::string(base->qualifier);
              if (qualifier.empty()) bare_lookup = kept->node.base_lookup.value_or("");
              break;
            }
      }
    } else if (written_by_caller && !found_classes.empty() && caller != nullptr &&
               (parser::keeps_base_qualifier(caller->language) || caller->language == Language::Php)) {
      std::string marker;
      const Search own = own_class_base(*caller, name, naming_heir, marker, &bare_lookup);
      if (own == Search::Waiting) {
        waiting = true;
        continue;
      }
      if (own == Search::Found) qualifier = std::string(parser::marked_base(marker)->qualifier);
      if (!qualifier.empty() || own != Search::Found) bare_lookup.clear();
    }
    // A C++ base written bare is the class of the name C++ finds from its
    // heir (parser::bare_base_choice), as the inheritance run links it;
    // none of the project's where the heir's file takes it from a
    // namespace of no project class of the name.
    if (qualifier.empty() && !bare_lookup.empty() && naming_heir != nullptr &&
        is_c_family(naming_heir->language) && !found_classes.empty()) {
      bool unread = false;
      for (Kept* kept : found_classes) unread = need_class(kept->node.id) || unread;
      if (unread) {
        waiting = true;
        continue;
      }
      std::vector<std::string_view> scopes;
      for (const Kept* kept : found_classes) scopes.push_back(class_scope(*kept));
      const parser::BareBaseChoice choice = parser::bare_base_choice(bare_lookup, scopes);
      if (choice.decided && !choice.meant.empty()) {
        std::vector<Kept*> meant;
        for (std::size_t at : choice.meant) meant.push_back(found_classes[at]);
        found_classes = std::move(meant);
      } else if (choice.decided) {
        found_classes.clear();
        qualifier_ruled_out = true;
        hierarchy_left_by_qualifier = true;
      }
    }
    if (!qualifier.empty()) {
      const Language heir_language = naming_heir->language;
      const std::string_view last = parser::qualifier_last_name(qualifier);
      const bool php = heir_language == Language::Php;
      bool unread = heir_language == Language::Ruby && !last.empty() && need_name(last);
      if (heir_language != Language::Ruby)
        for (Kept* kept : found_classes)
          unread = (php ? need_imports(kept->node.file) : need_class(kept->node.id)) || unread;
      if (unread) {
        waiting = true;
        continue;
      }
      std::erase_if(found_classes, [&](const Kept* kept) {
        parser::BaseCandidate candidate;
        std::string space;
        if (php)
          if (auto statements = php_statements.find(kept->node.file); statements != php_statements.end())
            for (const std::string& statement : statements->second)
              if (space = parser::php_declared_namespace(statement); !space.empty()) break;
        candidate.scope = php ? std::string_view(space) : class_scope(*kept);
        candidate.name = kept->node.name;
        if (heir_language == Language::Ruby && !last.empty())
          candidate.file_declares_qualifier = std::ranges::any_of(named(fold(last)), [&](const Kept* other) {
            return other->class_like && other->node.file == kept->node.file &&
                   !parser::is_inheritance_marker(other->node.name) &&
                   (other->node.name == last || other->node.name.ends_with("::" + std::string(last)));
          });
        return !parser::qualified_base_may_be(heir_language, qualifier, candidate);
      });
      // (Nor is a definition out of class, `Subject::next`, in a file of
      // the project one of the library's class.)
      qualifier_ruled_out = found_classes.empty();
      if (qualifier_ruled_out) hierarchy_left_by_qualifier = true;
    }
    // Of the classes of the name, those the file whose annotation wrote it
    // sees: anyio's `open_process() -> Process` gives its `abc` Process,
    // never a backend's class of the name that only extends it.
    if (python_written_elsewhere && found_classes.size() > 1) {
      std::vector<Kept*> seen_there;
      for (Kept* kept : found_classes)
        if (kept->node.file == deciding_type_file || imported_as_module_by(deciding_type_file, kept->node.file))
          seen_there.push_back(kept);
      // (`from ..abc import Process` of a package whose `__init__.py`
      // imports it from one of its modules: a class of that package.)
      if (seen_there.empty())
        if (const auto* bindings = imports.find(deciding_type_file))
          for (const ImportBinding& binding : *bindings) {
            if (binding.local != name) continue;
            const parser::ModulePaths paths = module_paths(Language::Python, binding.module, deciding_type_file);
            for (const std::string& exact : paths.exact) {
              if (!exact.ends_with("/__init__.py")) continue;
              const std::string_view folder = std::string_view(exact).substr(0, exact.size() - 11);
              for (Kept* kept : found_classes)
                if (kept->node.file.starts_with(folder) &&
                    std::ranges::find(seen_there, kept) == seen_there.end())
                  seen_there.push_back(kept);
            }
          }
      if (!seen_there.empty()) found_classes = std::move(seen_there);
    }
    if (!wanted && found_classes.empty()) {
      left_project = true;
      if (auto naming = named_in.find(name); naming != named_in.end() && language == Language::Java)
        left_for.emplace_back(name, naming->second);
      if (is_c_family(language)) hierarchy_left_names.push_back(name);
    }
    if (found_classes.empty()) every_class_found = false;
    // A C++ type written with its namespace (`const grpc_generator::
    // Service*`) names no class of that name written in another one (a
    // schema's generated `reflection::Service` beside the generator's
    // interface): those go, where one the namespace names, or one whose
    // namespace is not known, stays; the ones it names come first.
    std::unordered_set<const Kept*> named_by_scope;
    // Whether a class of the name still has its members to read (every one
    // is asked for, so that one wait reads them all).
    const auto classes_unread = [&] {
      bool unread = false;
      for (Kept* kept : found_classes) unread = need_class(kept->node.id) || unread;
      return unread;
    };
    // (The headers of the classes the namespace rules out, and of those it
    // keeps: a source's definition out of class, `Array::get`, is of the
    // class whose header it includes.)
    std::vector<const Kept*> scope_dropped, scope_kept;
    if (wanted && language == Language::Cpp && found_classes.size() > 1 && !deciding_owner_scope.empty() &&
        name == deciding_scoped_owner) {
      if (classes_unread()) {
        waiting = true;
        continue;
      }
      std::vector<Kept*> kept_by_scope;
      std::vector<const Kept*> ruled_out;
      for (Kept* kept : found_classes) {
        const std::string_view scope = class_scope(*kept);
        if (!parser::qualifier_names_scope(deciding_owner_scope, scope)) {
          ruled_out.push_back(kept);
          continue;
        }
        kept_by_scope.push_back(kept);
        if (!scope.empty()) named_by_scope.insert(kept);
      }
      if (!kept_by_scope.empty()) {
        found_classes = std::move(kept_by_scope);
        for (const Kept* kept : ruled_out) scope_ruled_out.insert(kept->node.id);
        scope_dropped = std::move(ruled_out);
      }
      if (named_by_scope.size() == found_classes.size()) named_by_scope.clear();
    }
    // (A type written bare in another class's member: the class C++ finds
    // from there first, then the rest as they rank.)
    std::unordered_map<const Kept*, int> lookup_depth;
    if (wanted && language == Language::Cpp && found_classes.size() > 1 && !deciding_lookup_scope.empty() &&
        name == deciding_scoped_owner) {
      if (classes_unread()) {
        waiting = true;
        continue;
      }
      int deepest = 0;
      for (Kept* kept : found_classes) {
        const int depth = parser::lookup_depth(class_scope(*kept), deciding_lookup_scope);
        lookup_depth[kept] = depth;
        deepest = std::max(deepest, depth);
      }
      // Lookup stops at the innermost scope holding the name: a class of
      // another namespace, or of one further out, is hidden by it. (One of
      // no known scope stays, after it.)
      if (deepest > 0)
        std::erase_if(found_classes, [&](const Kept* kept) {
          const int depth = lookup_depth[kept];
          if (depth == deepest || depth == 0) return false;
          scope_ruled_out.insert(kept->node.id);
          scope_dropped.push_back(kept);
          return true;
        });
    }
    // A C++ class the caller's includes reach comes before one they do
    // not: of a library kept twice in the tree (its headers and their
    // amalgamation), the copy the caller's build includes.
    // (Whether or not every include on the way named a file of the
    // project: a class of a header reached comes first either way.)
    // (A name a field's declaration writes, through the header that
    // declares it: see deciding_type_file.)
    std::unordered_set<const Kept*> unseen;
    if (language == Language::Cpp && found_classes.size() > 1 && !caller_file.empty()) {
      const std::string& naming_file = wanted && !deciding_type_file.empty() ? deciding_type_file : caller_file;
      const Closure& closure = closure_of(naming_file);
      for (const Kept* kept : found_classes)
        if (kept->header && kept->node.file != naming_file && !in_closure(closure, kept->node.file))
          unseen.insert(kept);
      if (unseen.size() == found_classes.size()) unseen.clear();
    }
    // Equals by the lowest id, whatever order they were read in.
    std::stable_sort(found_classes.begin(), found_classes.end(), [&](const Kept* a, const Kept* b) {
      if (!unseen.empty() && unseen.contains(a) != unseen.contains(b)) return !unseen.contains(a);
      if (!named_by_scope.empty() && named_by_scope.contains(a) != named_by_scope.contains(b))
        return named_by_scope.contains(a);
      if (!lookup_depth.empty() && lookup_depth[a] != lookup_depth[b]) return lookup_depth[a] > lookup_depth[b];
      if (wanted && !deciding_java_written.empty()) {
        const auto nested_so = [&](const Kept* k) { return java_nested_as_written(*k, deciding_java_written); };
        if (nested_so(a) != nested_so(b)) return nested_so(a);
      }
      if (wanted && own_file &&
          (language == Language::Python || language == Language::Java || language == Language::Rust) &&
          !deciding_type_file.empty()) {
        const bool wa = a->node.file == deciding_type_file, wb = b->node.file == deciding_type_file;
        if (wa != wb) return wa;
        if (wa && language == Language::Java && !deciding_type_scope.empty()) {
          const int fa = java_scope_fit(java_class_path(*a), name, deciding_type_scope);
          const int fb = java_scope_fit(java_class_path(*b), name, deciding_type_scope);
          if (fa != fb) return fa > fb;
        }
        if (wa && language == Language::Java && deciding_type_line > 0 && a->line > 0 && b->line > 0) {
          const auto distance = [&](const Kept* k) {
            return k->line > deciding_type_line ? k->line - deciding_type_line : deciding_type_line - k->line;
          };
          if (distance(a) != distance(b)) return distance(a) < distance(b);
        }
      }
      if (caller_file.empty()) return a->node.id < b->node.id;
      bool ia = imported_by(caller_file, a->node.file), ib = imported_by(caller_file, b->node.file);
      if (ia != ib) return ia;
      const std::size_t sa = shared_folders(a->node.file, caller_file), sb = shared_folders(b->node.file, caller_file);
      if (sa != sb) return sa > sb;
      return a->node.id < b->node.id;
    });
    // A Java member class written by its path (`JsonMapper.Builder`) is the
    // class of its simple name nested so, when the project has it: another
    // class's `Builder` is another class, even where that one's method
    // fits the call and the one meant has it from a base. (Not where that
    // class's base bears the same simple name, `Leaf.Builder extends
    // Spec.Builder<Builder>`: the others stay, the base among them.)
    if (wanted && language == Language::Java && !deciding_java_written.empty()) {
      const auto nested_so = [&](const Kept* k) { return java_nested_as_written(*k, deciding_java_written); };
      if (std::ranges::any_of(found_classes, nested_so)) {
        bool unread = false, base_of_the_name = false;
        for (Kept* kept : found_classes) {
          if (!nested_so(kept)) continue;
          if (need_class(kept->node.id)) {
            unread = true;
            continue;
          }
          for (const std::string& base : classes[kept->node.id].bases)
            base_of_the_name = base_of_the_name || parser::java_class_name(base) == name;
        }
        if (unread) {
          waiting = true;
          continue;
        }
        if (!base_of_the_name) std::erase_if(found_classes, [&](const Kept* k) { return !nested_so(k); });
      }
    }
    // A Java object declared with a class named alone that the caller's
    // file imports by its name (`Bob optim` of `import o.d.Bob;`) is of
    // that package's class: another package's Bob is another class, even
    // where its own method fits the call and the one imported has it from
    // a base. (Not a class written with its package, nor of a package
    // imported whole or the caller's own: the linker names no package.)
    if (wanted && language == Language::Java && found_classes.size() > 1 && !deciding_java_import_package.empty() &&
        name == deciding_java_imported_owner) {
      std::string imported_path = "/" + deciding_java_import_package + "/";
      std::ranges::replace(imported_path, '.', '/');
      imported_path += name + ".java";
      const auto imported_so = [&](const Kept* k) { return k->node.file.ends_with(imported_path); };
      // (Not where the class imported extends its namesake, junit's
      // `AssumptionViolatedException` over the internal package's: that
      // one is its base.)
      const auto imported = std::ranges::find_if(found_classes, imported_so);
      if (std::ranges::count_if(found_classes, imported_so) == 1) {
        if (need_class((*imported)->node.id)) {
          waiting = true;
          continue;
        }
        if (std::ranges::none_of(classes[(*imported)->node.id].bases,
                                 [&](const std::string& base) { return parser::java_class_name(base) == name; }))
          std::erase_if(found_classes, [&](const Kept* k) { return !imported_so(k); });
      }
    }
    // A Java class named alone that the caller's own package declares at
    // the top of a file (`SimplexSolver solver` in a test of commons-math's
    // `optimization.linear`, beside `optim.linear`'s class of the name) is
    // that one, which the file needs no import to see: another package's
    // is another class, even where only that one declares the method and
    // the one meant inherits it. (Only between top-level classes, each in
    // the file of its name: a member class is seen through its outer one.)
    if (wanted && language == Language::Java && found_classes.size() > 1 && deciding_java_import_package.empty() &&
        deciding_java_written.empty() && !caller_file.empty()) {
      const auto top_level = [&](const Kept* k) {
        return k->node.name == name && k->node.file.ends_with("/" + std::string(name) + ".java");
      };
      if (std::ranges::all_of(found_classes, top_level)) {
        bool unread = need_imports(caller_file);
        for (const Kept* kept : found_classes) unread = need_imports(kept->node.file) || unread;
        if (unread) {
          waiting = true;
          continue;
        }
        // (A package's files lie in one folder of each source root, a
        // test's beside the main code's: the `package` line says.)
        const auto package_of = [&](const std::string& file) {
          const auto* bindings = imports.find(file);
          return bindings == nullptr ? std::string_view() : parser::java_package_of(*bindings);
        };
        const std::string_view own = package_of(caller_file);
        const auto in_own_package = [&](const Kept* k) { return !own.empty() && package_of(k->node.file) == own; };
        // (Only where that class inherits the method: one it declares is
        // found first as it is. The object's declaration may write another
        // package's class out in full, `org.codehaus.plexus.classworlds.
        // realm.ClassRealm realm`, which the linker keeps by its simple
        // name alone.)
        // (And only across source roots, a test's package beside the main
        // code's: the ranking by shared folders below does not see them as
        // one package. In one folder the class is found first as before.)
        const auto own_class = std::ranges::find_if(found_classes, in_own_package);
        if (std::ranges::count_if(found_classes, in_own_package) == 1 &&
            parser::folder_of((*own_class)->node.file) != parser::folder_of(caller_file)) {
          if (need_class((*own_class)->node.id)) {
            waiting = true;
            continue;
          }
          // (Nor where it extends its namesake, commons-io's test copy of
          // `XmlStreamReaderException` over the main one: that one is its
          // base.)
          const ClassFacts& own_info = classes[(*own_class)->node.id];
          if (std::ranges::none_of(own_info.methods, [&](const Kept* m) { return m->node.name == method; }) &&
              std::ranges::none_of(own_info.bases,
                                   [&](const std::string& base) { return parser::java_class_name(base) == name; }))
            std::erase_if(found_classes, [&](const Kept* k) { return !in_own_package(k); });
        }
      }
    }
    // A Java result's class named so in the method's own file is that one
    // and its bases only (`centuryOfEra().get()` of DateMidnight's nested
    // `Property`, whose `get` its base in another file defines): another
    // file's `Property` with a `get` of its own is another class.
    if (wanted && own_file && language == Language::Java && !deciding_type_file.empty() &&
        std::ranges::any_of(found_classes, [&](const Kept* k) { return k->node.file == deciding_type_file; }))
      std::erase_if(found_classes, [&](const Kept* k) { return k->node.file != deciding_type_file; });
    // A C++ definition out of class, `Name::method`, in any file.
    if (need_name(method)) {
      waiting = true;
      continue;
    }
    // The classes and names come nearest first: while one before is still
    // to be read, a later one's method is no answer yet. Taken at once, it
    // would hang on what other calls of the run had read already (pip's
    // vendored `Marker.evaluate` for pkg_resources' own, when only pip's
    // class was read), and the same call would be decided one way by the
    // start-up index and another by a run of a few files.
    // Of its overloads (`Cleaner::CleanTarget(Node*)` and `(const char*)`)
    // the one the call's arguments fit best, then the one whose `const`
    // the object's asks for (`exifData.findKey(k)` on a plain local is not
    // the const twin), else the first.
    // In C++ only where the caller sees it: `SkipList<K, C>::Iterator::
    // Valid` in a header it does not include is another `Iterator`'s.
    // Of a class kept twice in the tree, each copy with its own source
    // (a program's test harness beside the one its bundled library
    // ships), the definitions written against the copy the caller's
    // includes reach: the other copy's source is another program's.
    const Kept* seen_copy = !unseen.empty() && !unseen.contains(found_classes.front()) &&
                                    found_classes.front()->header && found_classes.front()->node.name == name
                                ? found_classes.front()
                                : nullptr;
    const auto against_seen_copy = [&](const Kept& kept) {
      if (seen_copy == nullptr || kept.node.file == seen_copy->node.file) return true;
      if (need_imports(kept.node.file)) {
        waiting = true;
        return false;
      }
      return source_includes_header(kept.node.file, seen_copy->node.file);
    };
    if (!scope_dropped.empty()) scope_kept.assign(found_classes.begin(), found_classes.end());
    // (A source's definition written against a header of a class the
    // namespace rules out, and none of those it keeps, is that class's.)
    const auto of_dropped_class = [&](const Kept& kept) {
      if (scope_dropped.empty() || kept.header) return false;
      if (need_imports(kept.node.file)) {
        waiting = true;
        return false;
      }
      const auto included = [&](const Kept* cls) {
        return cls->header && source_includes_header(kept.node.file, cls->node.file);
      };
      return std::ranges::any_of(scope_dropped, included) && std::ranges::none_of(scope_kept, included);
    };
    // (Of definitions a call passing no argument fits alike, their
    // defaults unseen, the one with the fewest parameters to default:
    // cxxopts's `add_options()` runs `add_options(std::string group)`,
    // whose class body gives the default, not `add_options(group,
    // options)`. A call passing some tells nothing so: pugixml's
    // `load(stream)` beside `load(wstream)` of one default fewer.)
    const auto out_of_class_rank = [&](const Kept& kept) {
      const int fit = kept.fit(arity, deciding_kinds);
      return std::tuple(against_seen_copy(kept), fit, static_fits(kept), const_fits(kept),
                        arity == 0 && fit >= 0 ? defaults_left(kept, arity) : 0, !kept.shape.undeduced_template);
    };
    Kept* defined = nullptr;
    std::size_t defined_overloads = 0;
    std::vector<Kept*> defined_all;
    for (Kept* kept : named(fold(method))) {
      if (bound_by_require || qualifier_ruled_out) break;
      if (!kept->target || kept->qualifier != name || kept->short_name != method || kept == caller ||
          (in_module_only && !within_module(*kept)) || (is_c_family(language) && !sees_class(caller, *kept)) ||
          of_dropped_class(*kept))
        continue;
      ++defined_overloads;
      defined_all.push_back(kept);
      if ((!defined || out_of_class_rank(*kept) > out_of_class_rank(*defined)) &&
          !nested_apart(*kept, caller, waiting))
        defined = kept;
    }
    if (defined) {
      if (waiting) return Search::Waiting;
      if (deciding_reference && defined_overloads > 1) {
        Kept* answer = reference_overload(defined_all);
        if (answer == nullptr) return Search::Outside;
        out = answer;
        return Search::Found;
      }
      // An overload the class body defines in place beside one defined out
      // of class (Cppcheck's `Token* astOperand1()` in the header, `void
      // Token::astOperand1(Token*)` in the source) runs where the call
      // passes a number of arguments the source's definition, as written,
      // cannot take and the body's can, or where the arguments' kinds fit
      // the body's better (`reportError(tok, ..)` of a `const Token*`
      // beside the source's `reportError(const ErrorPath&, ..)`): the
      // source's definition is one overload of the name, not the only one.
      // (A template's own parameter type, `const T&`, which ranks first
      // only because nothing is known of the argument, is no such sign.)
      if (is_c_family(language) && arity >= 0) {
        const bool arity_rules_out = defined->written_fit(arity, {}) < 0;
        const int defined_fit = defined->fit(arity, deciding_kinds);
        const auto fits_better = [&](const Kept& candidate) {
          // (A const object runs no method that is not const; a static
          // one has no object.)
          if (deciding_const == 1 && !candidate.shape.const_qualified && !candidate.cpp_static) return false;
          if (arity_rules_out) return candidate.written_fit(arity, {}) >= 0;
          if (takes_template_type(candidate.shape)) return false;
          const int candidate_fit = candidate.fit(arity, deciding_kinds);
          // (Or, fitting alike, where the object's `const` is known and only
          // the body's twin has it: `Token* tokAt(int)` in the header on a
          // mutable object, beside the source's `tokAt(int) const`.)
          return candidate_fit > defined_fit ||
                 (candidate_fit == defined_fit && deciding_const >= 0 && const_fits(candidate) && !const_fits(*defined));
        };
        Kept* inline_best = nullptr;
        const auto inline_rank = [&](const Kept* candidate) {
          return std::tuple(candidate->fit(arity, deciding_kinds), static_fits(*candidate), const_fits(*candidate),
                            defaults_left(*candidate, arity), !candidate->shape.undeduced_template, candidate->line);
        };
        for (Kept* cls : found_classes) {
          if (cls->node.name != name) continue;
          if (need_class(cls->node.id)) return Search::Waiting;
          for (Kept* candidate : classes[cls->node.id].methods)
            if (candidate->node.name == method && candidate != caller && candidate->qualifier.empty() &&
                fits_better(*candidate) &&
                (!inline_best || inline_rank(candidate) > inline_rank(inline_best)))
              inline_best = candidate;
          if (inline_best) {
            out = inline_best;
            answered_from = cls;
            return Search::Found;
          }
        }
      }
      out = defined;
      return Search::Found;
    }
    // (A struct beside a type alias of its name in one file, object's
    // `#[cfg(not(feature = "unaligned"))] mod aligned { pub struct U32 }`
    // and `#[cfg(feature = "unaligned")] pub type U32<E> = U32Bytes<E>`:
    // twins of a build switch the file does not settle, so neither is
    // followed.)
    const auto alias_names = [](const Kept* alias) {
      return alias->language == Language::Rust && alias->node.node_type == "TYPE" && !alias->node.signature.empty() &&
             !graph::rust_held(alias->node.signature, std::nullopt).type.empty();
    };
    const auto rust_struct_alias_twin = [&](const Kept* one) {
      return one->language == Language::Rust &&
             std::ranges::any_of(found_classes, [&](const Kept* other) {
               return other != one && other->node.file == one->node.file && other->node.name == one->node.name &&
                      (one->node.node_type == "TYPE") != (other->node.node_type == "TYPE") &&
                      alias_names(one->node.node_type == "TYPE" ? one : other);
             });
    };
    std::vector<const Kept*> twins;
    const Kept* closest_here = nullptr;
    for (const Kept* one : found_classes)
      if (rust_struct_alias_twin(one)) twins.push_back(one);
    std::erase_if(found_classes, [&](const Kept* one) { return std::ranges::find(twins, one) != twins.end(); });
    for (Kept* cls : found_classes) {
      if (need_class(cls->node.id)) {
        waiting = true;
        continue;
      }
      if (waiting) continue;
      // Of a class's overloads the one the call's arguments fit, else the
      // last of them; of a static and an instance method of the name, the
      // one the call is made through.
      // Rust has no overloads: a type's methods of one name are an inherent
      // method and trait impls' (petgraph's `NodeIndex::index` beside `impl
      // GraphIndex for NodeIndex`'s), and the inherent one runs. Crates
      // write the inherent impl before their trait impls, so the first
      // written is taken, as its own file's linker does; of `cfg` twins
      // of one impl, the one the crate's default build makes.
      const bool first_written = language == Language::Rust;
      Kept* best = nullptr;
      const auto rank = [&](const Kept* candidate) {
        const int fit = java_fit(*candidate);
        const std::int64_t line = static_cast<std::int64_t>(candidate->line);
        return std::tuple(fit >= 0, open_fit(*candidate), fit, static_fits(*candidate), const_fits(*candidate),
                          defaults_left(*candidate, arity), !candidate->shape.undeduced_template,
                          candidate->rust_left_out == deciding_from_left_out, first_written ? -line : line);
      };
      std::vector<Kept*> overloads;
      for (Kept* candidate : classes[cls->node.id].methods) {
        if (candidate->node.name != method || candidate == caller) continue;
        overloads.push_back(candidate);
        if (!best || rank(candidate) > rank(best)) best = candidate;
      }
      if (deciding_reference && overloads.size() > 1) {
        best = reference_overload(overloads);
        if (best == nullptr) return Search::Outside;
      }
      // A C++ call whose arguments show their kinds, which two overloads
      // of other parameter kinds fit alike (nlohmann's `push_back(17)`
      // beside `push_back(basic_json&&)`, `contains("foo")` beside
      // `contains(const json_pointer&)`): which one runs is a conversion
      // the kinds do not tell, and the last written is no answer. (Twins
      // of one list, a build switch's, still take the last; so does a call
      // with an argument of no known kind, tinyxml2's `QueryAttribute("s",
      // &answer)`, or one no overload fits as its kinds are read.)
      const auto every_kind_known = [&] {
        if (deciding_kinds.empty()) return false;
        const std::vector<std::string_view> kinds = base::split_outside_brackets(deciding_kinds, ',');
        return static_cast<int>(kinds.size()) == arity &&
               std::ranges::none_of(kinds, [](std::string_view kind) { return kind.empty(); });
      };
      if (best && language == Language::Cpp && overloads.size() > 1 && arity > 0 && java_fit(*best) >= 0 &&
          every_kind_known()) {
        const auto without_line = [&](const Kept* candidate) {
          auto ranked = rank(candidate);
          std::get<8>(ranked) = 0;
          return ranked;
        };
        if (std::ranges::any_of(overloads, [&](const Kept* other) {
              return other != best && other->shape.kinds != best->shape.kinds && without_line(other) == without_line(best);
            }))
          return Search::Outside;
      }
      // Java takes a method of the superclasses before one an interface
      // declares (`toString()` of a class whose own base defines it, beside
      // the interface it implements that declares it again).
      if (best && language == Language::Java && cls->node.node_type == "INTERFACE") {
        if (interface_method == nullptr) interface_method = best, interface_holder = cls;
        continue;
      }
      // A Java or C++ class's overloads of the name that cannot take the
      // call's arguments leave it to those its bases declare (`b16.decode(x)`
      // of a Base16 whose own `decode` takes four is BaseNCodec's; a C++
      // class brings its base's overloads in with `using Namer::Method;`,
      // and `namer_.Method(field)` of one whose own take two runs the base's
      // `Method(const T&)`); one of them stays the answer when no base has a
      // better.
      if (best && (language == Language::Java || language == Language::CSharp || is_c_family(language)) && arity >= 0 &&
          java_fit(*best) < 0) {
        if (unfit == nullptr) unfit = best, unfit_holder = cls;
        continue;
      }
      if (!best && cls->language == Language::Rust && cls->node.node_type != "INTERFACE" &&
          cls->node.node_type != "TYPE") {
        if (need_name(method)) {
          waiting = true;
          continue;
        }
        best = rust_foreign_impl_method(*cls, method, caller);
      }
      // Java weighs the overloads of the whole hierarchy: one that only
      // converts an argument leaves the bases to be searched for a closer
      // one, the nearer class's kept where they fit alike (an override).
      if (best && language == Language::Java && !deciding_reference &&
          (closest != nullptr || parser::java_closer_overload_possible(best->shape, arity, deciding_kinds))) {
        // (Where the class is one of several of its name, the first one's
        // bases are searched on, never its namesakes': they are other
        // classes.)
        const bool first_closest = closest == nullptr;
        if (closest == nullptr || java_fit(*best) > java_fit(*closest)) closest = best, closest_holder = cls;
        if (parser::java_closer_overload_possible(closest->shape, arity, deciding_kinds)) {
          if (!first_closest) continue;
          closest_here = closest_holder;
          break;
        }
        best = closest;
        answered_from = closest_holder;
        out = best;
        return Search::Found;
      }
      if (best) {
        out = best;
        answered_from = cls;
        return Search::Found;
      }
    }
    if (waiting) continue;
    // (A Python class's bases go first, in the order written: see
    // python_reached_later.)
    std::vector<std::pair<std::string, const Kept*>> python_bases;
    // (`#[cfg(feature = "alloc")] type VecType = HeapVec;` beside
    // `#[cfg(not(feature = "alloc"))] type VecType = StackVec;`: which one
    // the build has the file does not say, so neither is followed.)
    const auto aliased_type = [](const Kept* alias) {
      return alias->language == Language::Rust && alias->node.node_type == "TYPE" && !alias->node.signature.empty()
                 ? graph::rust_held(alias->node.signature, std::nullopt).type
                 : std::string();
    };
    const bool rust_alias_twins = std::ranges::any_of(found_classes, [&](const Kept* one) {
      const std::string named = aliased_type(one);
      return !named.empty() && std::ranges::any_of(found_classes, [&](const Kept* other) {
        if (other == one || other->node.file != one->node.file) return false;
        const std::string other_named = aliased_type(other);
        return !other_named.empty() && other_named != named;
      });
    });
    for (Kept* cls : found_classes) {
      if (closest_here != nullptr && cls != closest_here) continue;
      const bool python = parser::language_of_path(cls->node.file) == Language::Python;
      for (const std::string& base : classes[cls->node.id].bases) {
        if (python) python_bases.emplace_back(base, cls);
        else queue.emplace_back(base, nullptr);
        if (is_script_family(cls->language) || cls->language == Language::Java || cls->language == Language::CSharp ||
            cls->language == Language::Php)
          named_in.try_emplace(base, cls->node.file);
        if (!python && is_script_family(cls->language)) naming_files[base].push_back(cls->node.file);
        if (parser::keeps_base_qualifier(cls->language) || cls->language == Language::Php)
          qualified_by.try_emplace(base, cls);
      }
      // A Rust type alias (`type ParseStream<'a> = &'a ParseBuffer<'a>`)
      // has the methods of the type it names; where a trait or type of the
      // name is there too (rand's private `type Rng = Xoshiro..` beside the
      // trait `Rng`), the name is that one.
      if (cls->language == Language::Rust && cls->node.node_type == "TYPE" && !cls->node.signature.empty() &&
          !rust_alias_twins &&
          std::ranges::all_of(found_classes, [](const Kept* other) { return other->node.node_type == "TYPE"; }))
        if (graph::RustHeld aliased = graph::rust_held(cls->node.signature, std::nullopt);
            !aliased.type.empty() && !aliased.type_parameter) {
          // (`pub type Transform2D<T> = super::Transform2D<T, U, U>;` in
          // euclid's `default` module names another type of its own name,
          // which is searched again as a base named as its heir is: any
          // class of the name but the alias itself.)
          const Kept* named_as_itself = aliased.type == cls->node.name ? cls : nullptr;
          queue.emplace_back(std::move(aliased.type), named_as_itself);
        }
      // A TypeScript alias of a union of classes or interfaces (`type
      // Result<T, E> = Ok<T, E> | Err<T, E>`, each an interface over one
      // class): a method its members share is what runs, so the members are
      // searched as its bases are, through the names its own file sees.
      // (Only where each member is a class or an interface: members that
      // are object types, `type PointType = TextPointType |
      // ElementPointType`, are told apart by narrowing, which is not read.)
      if (is_script_family(cls->language) && cls->node.node_type == "TYPE" &&
          std::ranges::all_of(found_classes, [](const Kept* other) { return other->node.node_type == "TYPE"; }))
        if (std::vector<std::string_view> members = parser::ts_union_classes(cls->node.signature); members.size() > 1) {
          bool unread = false;
          const bool declared = std::ranges::all_of(members, [&](std::string_view member) {
            if (need_name(member)) unread = true;
            return std::ranges::any_of(named(fold(member)), [&](const Kept* kept) {
              return kept->class_like && kept->node.name == member && kept->node.node_type != "TYPE";
            });
          });
          if (unread) {
            waiting = true;
            continue;
          }
          if (declared)
            for (std::string_view member : members) {
              queue.emplace_back(std::string(member), nullptr);
              named_in.try_emplace(std::string(member), cls->node.file);
            }
        }
    }
    queue.insert(queue.begin(), std::make_move_iterator(python_bases.begin()),
                 std::make_move_iterator(python_bases.end()));
  }
  if (waiting) return Search::Waiting;
  if (closest != nullptr) {
    out = closest;
    answered_from = closest_holder;
    return Search::Found;
  }
  // Java: of the hierarchy's overloads none takes the arguments (`os.write(
  // new byte[] {..})` beside `write(String)` and `write(int)`), and it
  // reaches a library class: the library's overload is the one the
  // compiler picks.
  if (language == Language::Java && interface_method == nullptr && unfit != nullptr && left_project)
    return Search::Outside;
  // C#: no overload of the hierarchy takes as many arguments as the call
  // passes (an extension method, or a library base's overload, runs):
  // none of them rather than a wrong one.
  if (language == Language::CSharp && interface_method == nullptr && unfit != nullptr) return Search::Outside;
  if (interface_method != nullptr || unfit != nullptr) {
    out = interface_method != nullptr ? interface_method : unfit;
    answered_from = interface_method != nullptr ? interface_holder : unfit_holder;
    return Search::Found;
  }
  hierarchy_whole = every_class_found && queue.empty();
  hierarchy_left_project = left_project;
  // (One of them another jar's class, imported by its path: see
  // hierarchy_left_to_library.)
  for (const auto& [base, file] : left_for) {
    if (need_imports(file)) return Search::Waiting;
    const std::vector<ImportBinding>& imports = module_level_imports(file);
    if (std::ranges::any_of(imports, [&](const ImportBinding& b) {
          return b.local == base && (b.module.starts_with("java.") || b.module.starts_with("javax."));
        }))
      continue;
    const Search library = java_library_class(base, file, caller);
    if (library == Search::Waiting) return library;
    if (library == Search::Found) hierarchy_left_to_library = true;
  }
  return Search::None;
}

Resolver::State::Search Resolver::State::default_imported_classes(const std::string& file, std::string_view name,
                                                                  std::vector<Kept*>& found) {
  if (file.empty()) return Search::None;
  const Language language = parser::language_of_path(file);
  if (!is_script_family(language)) return Search::None;
  if (need_imports(file)) return Search::Waiting;
  bool waiting = false;
  std::vector<const ImportBinding*> defaults;
  for (const ImportBinding& binding : imports[file])
    if (binding.local == name && binding.default_export && !binding.module.empty()) defaults.push_back(&binding);
  if (auto typed = type_default_imports.find(file); typed != type_default_imports.end())
    for (const ImportBinding& binding : typed->second)
      if (binding.local == name) defaults.push_back(&binding);
  for (const ImportBinding* default_import : defaults) {
    const Search exported = exported_classes(language, default_import->module, file, found);
    if (exported == Search::Waiting) waiting = true;
  }
  if (waiting) return Search::Waiting;
  return found.empty() ? Search::None : Search::Found;
}

Resolver::State::Search Resolver::State::exported_classes(Language language, const std::string& module,
                                                          const std::string& file, std::vector<Kept*>& found) {
  parser::ModulePaths paths = module_paths(language, module, file);
  if (paths.empty()) return Search::None;
  // The module's default export is its second name "exports".
  if (need_name("exports")) return Search::Waiting;
  bool waiting = false;
  for (Kept* exported : named(fold("exports"))) {
    if (exported->node.name != "exports" || exported->alias.empty() || exported->node.file == file) continue;
    std::optional<bool> holds = module_holds(language, paths, exported->node.file);
    if (!holds) {
      waiting = true;
      continue;
    }
    if (!*holds) continue;
    if (need_name(exported->alias)) {
      waiting = true;
      continue;
    }
    for (Kept* cls : named(fold(exported->alias)))
      if (cls->class_like && cls->node.name == exported->alias && cls->node.file == exported->node.file &&
          std::ranges::find(found, cls) == found.end())
        found.push_back(cls);
  }
  return waiting ? Search::Waiting : Search::None;
}

Resolver::State::Search Resolver::State::required_classes(const std::string& file, std::string_view name,
                                                          std::vector<Kept*>& found) {
  if (need_imports(file)) return Search::Waiting;
  const auto* required = required_locals.find(file);
  if (required == nullptr) return Search::None;
  bool waiting = false;
  for (const ImportBinding& binding : *required) {
    if (binding.local != name || binding.default_export || !member_of(binding).empty() ||
        !(binding.module.starts_with("./") || binding.module.starts_with("../")))
      continue;
    if (exported_classes(Language::JavaScript, binding.module, file, found) == Search::Waiting) waiting = true;
  }
  if (waiting) return Search::Waiting;
  return found.empty() ? Search::None : Search::Found;
}

Resolver::State::Search Resolver::State::field_of(const std::string& cls, std::string_view field, const Kept* caller,
                                                  std::string& type, const std::vector<std::string>& given) {
  // Each class to read, with the type arguments the heir that led to it
  // gave it (TypeScript's `extends AbstractSigner<JsonRpcApiProvider>`) and
  // that heir, in whose file they are written (none for the caller's own
  // `given`).
  struct Reached {
    std::string name;
    std::vector<std::string> arguments;
    Kept* given_by = nullptr;
  };
  std::deque<Reached> queue{{cls, given, nullptr}};
  given_argument_held = false;
  std::unordered_set<std::string> seen;
  const std::string caller_file = caller ? caller->node.file : std::string();
  attribute_holder = nullptr;
  std::vector<Kept*> python_classes;
  while (!queue.empty() && seen.size() < kMaxClasses) {
    Reached reached = std::move(queue.front());
    const std::string& name = reached.name;
    queue.pop_front();
    if (!seen.insert(name).second) continue;
    // A Java class written by its path (`ImmutableMap.Builder`, the base a
    // nested class of that simple name extends) is the class of its last
    // name nested so, never another class's `Builder`; where the project
    // holds none, nothing of the name answers.
    const bool by_path = caller != nullptr && caller->language == Language::Java &&
                         name.find('.') != std::string::npos && !parser::java_class_name(name).empty();
    const std::string simple(by_path ? parser::java_class_name(name) : std::string_view(name));
    if (need_name(simple)) return Search::Waiting;
    std::vector<Kept*> found_classes = classes_named(simple, caller);
    if (by_path)
      std::erase_if(found_classes, [&](const Kept* kept) { return !java_nested_as_written(*kept, name); });
    // Of same-named classes, one the caller includes, then the nearest.
    const Closure* closure = caller_file.empty() || found_classes.size() < 2 ? nullptr : &closure_of(caller_file);
    auto rank = [&](const Kept* kept) {
      const bool seen_by_caller =
          kept->node.file == caller_file || (closure && kept->header && in_closure(*closure, kept->node.file));
      return std::pair(seen_by_caller, shared_folders(kept->node.file, caller_file));
    };
    std::stable_sort(found_classes.begin(), found_classes.end(),
                     [&](const Kept* a, const Kept* b) { return rank(a) > rank(b); });
    bool waiting = false;
    for (Kept* kept : found_classes) waiting = need_class(kept->node.id) || waiting;
    if (waiting) return Search::Waiting;
    // The argument for the parameter a method's result is declared as
    // (`top()` of `Stack<Node, Element>`), given by an heir on the way or
    // by the caller's value; the bound, kept as the method's result, where
    // none gave one.
    const auto given_for = [&](const std::string& place) -> const std::string* {
      std::size_t at = 0;
      if (std::from_chars(place.data(), place.data() + place.size(), at).ec != std::errc() ||
          at >= reached.arguments.size() || reached.arguments[at].empty())
        return nullptr;
      return &reached.arguments[at];
    };
    if (reading_result_parameter) {
      for (Kept* kept : found_classes) {
        const auto& fields = classes[kept->node.id].fields;
        auto place = fields.find(parser::ts_parameter_field_key(field));
        if (place == fields.end()) continue;
        const std::string* argument = given_for(place->second);
        if (argument == nullptr) return Search::None;
        type = *argument;
        field_holder = reached.given_by != nullptr ? reached.given_by : kept;
        given_argument_held = reached.given_by == nullptr;
        return Search::Found;
      }
    } else
    for (Kept* kept : found_classes)
      if (auto held = classes[kept->node.id].fields.find(std::string(field));
          held != classes[kept->node.id].fields.end() && held->second != parser::python_set_field_type()) {
        if (!held->second.starts_with("self.")) {
          type = held->second;
          field_holder = kept;
          // (`readonly provider!: P` of the base: the heir's argument for P.)
          const auto& fields = classes[kept->node.id].fields;
          if (auto place = fields.find(parser::ts_parameter_field_key(field)); place != fields.end())
            if (const std::string* argument = given_for(place->second)) {
              type = *argument;
              if (reached.given_by != nullptr) field_holder = reached.given_by;
              given_argument_held = reached.given_by == nullptr;
            }
          return Search::Found;
        }
        // A Python field a base fills by calling a class attribute
        // (`self.ops = self.ops_class(self)`): an object of the class that
        // attribute holds on the object's own class, which an heir sets
        // (`ops_class = DatabaseOperations`), else a base. (One step only:
        // an attribute set from another is not followed.)
        const std::string attribute = held->second.substr(5);
        if (parser::is_identifier(attribute) && attribute != field && !reading_attribute) {
          std::string made_type;
          reading_attribute = true;
          const Search made = field_of(cls, attribute, caller, made_type);
          reading_attribute = false;
          if (made == Search::Waiting) return made;
          if (made == Search::Found && !made_type.starts_with("self.")) {
            type = std::move(made_type);
            attribute_holder = field_holder;
            return Search::Found;
          }
        }
        // What the attribute holds is not known: the class says no more of
        // the field than one that never set it, and the rest may say.
      }
    for (Kept* kept : found_classes) {
      if (kept->language == Language::Python) python_classes.push_back(kept);
      for (const std::string& base : classes[kept->node.id].bases) {
        Reached next{base, {}, nullptr};
        const auto& fields = classes[kept->node.id].fields;
        for (std::size_t at = 0; at < 16; ++at) {
          auto given = fields.find(parser::ts_base_argument_key(base, at));
          if (given == fields.end()) continue;
          next.arguments.resize(at + 1);
          next.arguments[at] = given->second;
          next.given_by = kept;
        }
        queue.push_back(std::move(next));
      }
      // `a.origin` of `a: PointCaret` of `type PointCaret = TextPointCaret<..>
      // | SiblingCaret<..> | ChildCaret<..>`: the field its members declare.
      if (kept->node.node_type == "TYPE" && is_script_family(kept->language))
        if (std::vector<std::string_view> members = parser::ts_union_classes(kept->node.signature); members.size() > 1)
          for (std::string_view member : members) queue.push_back({std::string(member), {}, nullptr});
    }
  }
  return python_dynamic_attribute(field, python_classes, type);
}

Resolver::State::Search Resolver::State::python_dynamic_attribute(std::string_view field,
                                                                  const std::vector<Kept*>& hierarchy,
                                                                  std::string& type) {
  // `manager.builder` of a class whose `__getattr__(self, name) ->
  // 'ClassRegister'` makes every attribute it lacks (a plugin manager's
  // registers, a proxy's parts): Python asks `__getattr__` only once the
  // class and its bases hold no attribute of the name, so a method of the
  // name, or a field, is what the attribute is then. (A method's result,
  // `m()`, is never the hook's.)
  if (hierarchy.empty() || field.ends_with("()") || field.starts_with("__")) return Search::None;
  const Kept* hook = nullptr;
  for (const Kept* kept : hierarchy)
    for (const Kept* method : classes[kept->node.id].methods) {
      if (method->short_name == field) return Search::None;
      if (hook == nullptr && method->short_name == "__getattr__") hook = method;
    }
  if (hook == nullptr) return Search::None;
  if (need_class(hook->node.id)) return Search::Waiting;
  const std::string& returned = classes[hook->node.id].returned;
  if (!parser::python_class_name(returned)) return Search::None;
  type = returned;
  return Search::Found;
}

Resolver::State::Search Resolver::State::imported_literal_function(const std::string& holder, const PendingCall& call,
                                                                   const std::string& file, Language language,
                                                                   Kept*& out) {
  if (need_name(holder)) return Search::Waiting;
  // (A class of the name is the class object `typeof` gives, not this.)
  if (std::ranges::any_of(named(fold(holder)),
                          [&](const Kept* kept) { return kept->class_like && kept->node.name == holder; }))
    return Search::None;
  if (need_imports(file)) return Search::Waiting;
  for (const ImportBinding& binding : module_level_imports(file)) {
    if (binding.local != holder || member_of(binding).empty() ||
        !(binding.module.starts_with("./") || binding.module.starts_with("../")))
      continue;
    const std::vector<std::string> path{std::string(member_of(binding)), std::string(call.callee)};
    const Search found = find_in_module(language, binding.module, file, path, binding.local, 0, out);
    if (found == Search::Found && out != nullptr && out->node.id == call.source) return Search::None;
    return found;
  }
  return Search::None;
}

Resolver::State::Search Resolver::State::returned_literal_function(const Kept& factory, const PendingCall& call,
                                                                   Kept*& out) {
  const std::unordered_map<std::string, std::string>* variables = nullptr;
  if (Search read = file_variables(factory.node.file, variables); read != Search::Found) return read;
  auto held = variables->find(parser::literal_function_field(factory.node.name + "()", call.callee));
  if (held == variables->end()) return Search::None;
  const std::optional<std::uint64_t> row = parser::literal_function_row(held->second);
  if (!row) return Search::None;
  if (need_name(call.callee)) return Search::Waiting;
  // (A name the file defines once keeps no row in its id.)
  for (Kept* kept : named(fold(call.callee)))
    if (kept->target && kept->node.file == factory.node.file && kept->node.name == call.callee &&
        (kept->line == *row || id_line(kept->node.id) == 0) && kept->node.id != call.source) {
      out = kept;
      return Search::Found;
    }
  return Search::None;
}

Resolver::State::Search Resolver::State::one_override(const std::unordered_set<const Kept*>& heirs,
                                                      const PendingCall& call, Kept*& out) {
  // Of the methods heirs_of keeps, only a class's own is an override here
  // (a function no class holds is some object's); of several, which one
  // runs is not known from the call, and whatever the caller imports, the
  // one override is what runs.
  Kept* only = nullptr;
  for (const Kept* kept : heirs) {
    if (kept->holder_name.empty() || kept->node.id == call.source) continue;
    if (only != nullptr) return Search::None;
    only = const_cast<Kept*>(kept);
  }
  out = only;
  return only != nullptr ? Search::Found : Search::None;
}

Resolver::State::Search Resolver::State::declared_return(const std::string& cls, std::string_view method,
                                                         const Kept* caller, std::string& type) {
  const Search declared = field_of(cls, std::string(method) + "()", caller, type);
  if (declared != Search::None || caller == nullptr || !is_c_family(caller->language)) return declared;
  // A field holding a callable (`std::function<Result<Settings>(const
  // path&)> load_project;`), called as `plugins.load_project(root)`:
  // what the callable returns, as a declared method's result would be.
  std::string held;
  const Search field = field_of(cls, method, caller, held);
  if (field != Search::Found) return field;
  const std::string_view result = parser::std_function_result(held);
  if (result.empty()) return Search::None;
  type = std::string(result);
  return Search::Found;
}

Resolver::State::Search Resolver::State::declared_defaults(std::string_view callee, int arity, const Kept& caller) {
  bool waiting = false;
  for (Kept* kept : named(fold(callee))) {
    if (kept->defaults_settled || kept->language != Language::Cpp || !kept->target || kept->class_like ||
        kept->qualifier.empty() || kept->short_name != callee || kept->shape.least <= arity || kept->key != caller.key)
      continue;
    const std::string cls(kept->qualifier);
    if (need_name(cls)) {
      waiting = true;
      continue;
    }
    const std::vector<Kept*> holders = classes_named(cls, &caller);
    bool read = true;
    for (const Kept* holder : holders) read = !need_class(holder->node.id) && read;
    if (!read) {
      waiting = true;
      continue;
    }
    kept->defaults_settled = true;
    // (Of classes of the name in several namespaces, the fewest any
    // declaration of that count asks; none declaring one leaves the
    // definition as it was, its defaults unseen.)
    const std::string key = parser::cpp_declared_parameters_key(kept->short_name, kept->shape.most);
    int least = -1;
    for (const Kept* holder : holders) {
      const auto& fields = classes[holder->node.id].fields;
      if (auto declared = fields.find(key); declared != fields.end())
        if (const int given = parser::cpp_declared_least(declared->second); given >= 0 && (least < 0 || given < least))
          least = given;
    }
    if (least < 0) continue;
    kept->shape.least = std::min(kept->shape.least, least);
    kept->defaults_declared = true;
  }
  return waiting ? Search::Waiting : Search::Found;
}

bool Resolver::State::nested_apart(const Kept& kept, const Kept* caller, bool& waiting) {
  // (Only for the class the evidence names the object by, not one a
  // route reaches on the way.)
  if (!deciding_bare_owner || kept.qualifier != deciding_owner) return false;
  const std::string_view name = kept.node.name;
  const std::size_t last = name.rfind("::");
  if (last == std::string_view::npos || last == 0) return false;
  const std::size_t before = name.rfind("::", last - 1);
  if (before == std::string_view::npos) return false;
  std::string_view outer = name.substr(0, before);
  if (const std::size_t at = outer.rfind("::"); at != std::string_view::npos) outer = outer.substr(at + 2);
  if (outer.empty()) return false;
  // (A method of the enclosing class names its nested class bare.)
  if (caller != nullptr && (caller->qualifier == outer || caller->node.name.starts_with(std::string(outer) + "::")))
    return false;
  if (need_name(outer)) {
    waiting = true;
    return false;
  }
  return std::ranges::any_of(named(fold(outer)), [&](const Kept* cls) {
    return cls->class_like && cls->node.name == outer && cls->key == kept.key;
  });
}

bool Resolver::State::holds_field(const Kept& cls, std::string_view name) const {
  auto facts = classes.find(cls.node.id);
  return facts != classes.end() && facts->second.fields.contains(std::string(name));
}

Resolver::State::Search Resolver::State::python_sets_attribute(const std::string& cls, std::string_view name,
                                                               const Kept* caller) {
  std::deque<std::string> queue{cls};
  std::unordered_set<std::string> seen;
  while (!queue.empty() && seen.size() < kMaxClasses) {
    std::string current = std::move(queue.front());
    queue.pop_front();
    if (!seen.insert(current).second) continue;
    if (need_name(current)) return Search::Waiting;
    const std::vector<Kept*> found = classes_named(current, caller);
    bool waiting = false;
    for (Kept* kept : found) waiting = need_class(kept->node.id) || waiting;
    if (waiting) return Search::Waiting;
    for (Kept* kept : found) {
      if (kept->language != Language::Python) continue;
      if (holds_field(*kept, name)) return Search::Found;
      for (const std::string& base : classes[kept->node.id].bases) queue.push_back(base);
    }
  }
  return Search::None;
}

bool Resolver::State::sees_class(const Kept* caller, const Kept& cls) {
  if (caller == nullptr || caller->node.file.empty() || cls.node.file == caller->node.file) return true;
  // A type the caller names is declared where it can see it; a class of
  // that name in a header it does not reach is another type (the name an
  // alias gives a library's type: `base::Status` of `using Status =
  // Result<void>`). A source file's class is seen through a header that
  // declares it, which the closure's headers stand for.
  if (!cls.header) return true;
  // Where an include names no file of the project, the closure may miss
  // the header that declares it.
  const Closure& closure = closure_of(caller->node.file);
  // A header with no include at all is a part its includer puts together
  // (simdjson's `array-inl.h`, which defines the methods of classes
  // `array.h` declares): what it sees is its includer's, which the closure
  // does not hold. (One including only the standard library's headers,
  // POCO's `ordered_hash.h`, stands alone: it sees none of the project's.)
  if (caller->header && closure.headers.empty()) {
    const auto* includes = imports.find(caller->node.file);
    if (includes == nullptr || includes->empty()) return true;
  }
  return !closure.complete || in_closure(closure, cls.node.file);
}

Resolver::State::Search Resolver::State::unaliased_class(std::string& cls, bool arrow, const Kept* caller,
                                                         std::string_view scope, std::string* written_in) {
  if (written_in != nullptr) written_in->clear();
  if (caller == nullptr || caller->node.file.empty() || cls.empty()) return Search::Found;
  const std::string& file = caller->node.file;
  // (A member alias is kept as "Class.Name" beside its bare name.)
  const std::string scoped = scope.empty() ? std::string() : std::string(scope) + "." + cls;
  auto key = std::make_tuple(file, scoped.empty() ? cls : scoped, arrow);
  if (auto known = aliased_classes.find(key); known != aliased_classes.end()) {
    if (!known->second) return Search::Found;
    if (known->second->empty()) return Search::None;
    cls = *known->second;
    if (auto qualifier = aliased_qualifiers.find(key); written_in != nullptr && qualifier != aliased_qualifiers.end())
      *written_in = qualifier->second;
    return Search::Found;
  }
  // A class of the caller's own file or of a header it sees ends the
  // walk. One of another source file (`struct Result` local to a function
  // in some .cpp) is seen only through a header that declares it, so an
  // alias the caller does see (`using Result = std::expected<T, Error>`)
  // names the type before it; where no alias does, the name stays, and
  // that class is still found by it.
  auto seen = [&](const std::string& name) {
    return std::ranges::any_of(named(fold(name)), [&](const Kept* kept) {
      return kept->class_like && kept->node.name == name && kept->key == caller->key &&
             (kept->header || kept->node.file == file) && sees_class(caller, *kept);
    });
  };
  if (need_name(cls)) return Search::Waiting;
  if (seen(cls)) {
    aliased_classes.emplace(std::move(key), std::nullopt);
    return Search::Found;
  }
  // The caller's own file first, then its headers.
  std::vector<std::string> files{file};
  for (std::uint32_t header : closure_of(file).headers) files.push_back(header_paths()[header]);
  bool waiting = false;
  const std::unordered_map<std::string, std::string>* aliases = nullptr;
  for (const std::string& each : files) waiting = file_variables(each, aliases) == Search::Waiting || waiting;
  if (waiting) return Search::Waiting;
  std::optional<std::string> found;
  std::string current = cls;
  // The files whose alias of `current` was followed already: `using json
  // = nlohmann::json;` of a test names the header's `json` (`using json =
  // basic_json<>;` in namespace nlohmann), not itself.
  std::vector<const std::string*> followed;
  for (int hop = 0; hop < 4; ++hop) {
    const std::string* aliased = nullptr;
    const std::string* aliased_in = nullptr;
    // (A member alias of the class the type is written within first:
    // `BasicIo::AutoPtr` is BasicIo's, whichever header's `AutoPtr` comes
    // first.)
    const std::array<const std::string*, 2> names = {hop == 0 && !scoped.empty() ? &scoped : nullptr, &current};
    for (const std::string* name : names) {
      if (name == nullptr) continue;
      for (const std::string& each : files) {
        if (std::ranges::find(followed, &each) != followed.end()) continue;
        file_variables(each, aliases);
        if (auto at = aliases->find(*name); at != aliases->end()) {
          aliased = &at->second;
          aliased_in = &each;
          break;
        }
      }
      if (aliased != nullptr) break;
    }
    if (aliased == nullptr) break;
    bool standard = false;
    std::string next(parser::declared_class(*aliased, arrow, &standard));
    const bool through_qualifier = !parser::written_qualifier(*aliased).empty();
    found = next;
    if (const std::string_view qualifier = parser::written_qualifier(*aliased); !next.empty() && !qualifier.empty())
      aliased_qualifiers[key] = std::string(qualifier);
    else
      aliased_qualifiers.erase(key);
    if (!next.empty() && next == current && through_qualifier && !standard) {
      // (Of its own name in a namespace: that namespace's alias or class,
      // in another file the caller sees.)
      followed.push_back(aliased_in);
      if (seen(next)) break;
      continue;
    }
    if (next.empty() || next == current) break;
    followed.clear();
    if (need_name(next)) return Search::Waiting;
    if (seen(next)) break;
    current = std::move(next);
  }
  if (auto qualifier = aliased_qualifiers.find(key);
      written_in != nullptr && found && !found->empty() && qualifier != aliased_qualifiers.end())
    *written_in = qualifier->second;
  aliased_classes.emplace(std::move(key), found);
  if (!found) return Search::Found;
  if (found->empty()) return Search::None;
  cls = *found;
  return Search::Found;
}

// A type's method that a trait impl in another file of its crate writes
// (`impl From<u64> for BigInt` in bigint/convert.rs, the type in
// bigint.rs): of several such impls, the first written, as of a type's own
// file's impls.
Kept* Resolver::State::rust_foreign_impl_method(const Kept& cls, std::string_view method, const Kept* caller) {
  return rust_foreign_impl_method(cls.node.name, cls.key, cls.node.file, cls.node.file, method, caller);
}

// The same for a type named `type` as seen from `crate_file` of the
// project keyed `key`; the impls of `skip_file` were the linker's to read
// ("" for none).
Kept* Resolver::State::rust_foreign_impl_method(std::string_view type, std::string_view key,
                                                std::string_view crate_file, std::string_view skip_file,
                                                std::string_view method, const Kept* caller) {
  Kept* first = nullptr;
  bool first_by_reference = false;
  for (Kept* kept : named(fold(method))) {
    if (kept->language != Language::Rust || kept->node.node_type != "METHOD" || kept->node.name != method ||
        kept == caller || kept->key != key || kept->node.file == skip_file ||
        parser::rust_crates_apart(std::string(crate_file), kept->node.file))
      continue;
    const std::string_view holder = kept->holder_name;
    const std::size_t at = holder.find("::impl::");
    if (at == std::string_view::npos) continue;
    // (`Arc::impl::Subscriber` of `impl<S: Subscriber + ?Sized> Subscriber
    // for Arc<S>`: the impl for the pointer itself, which a call on an
    // `Arc` names by the pointer.)
    const graph::RustHeld impl_for = graph::rust_held(std::string(holder.substr(0, at)), std::nullopt);
    const bool for_pointer = impl_for.pointer == type && holder.starts_with(std::string(type) + "<");
    if (impl_for.type != type && !for_pointer) continue;
    // (An impl for the type itself before one for a reference to it,
    // `impl IntoParallelIterator for Vec<T>` before `for &'data Vec<T>`,
    // as the compiler's probe of a value tries them.)
    const bool by_reference = holder.starts_with('&');
    if (first == nullptr || std::tie(by_reference, kept->node.file, kept->line) <
                                std::tie(first_by_reference, first->node.file, first->line))
      first = kept, first_by_reference = by_reference;
  }
  return first;
}

Resolver::State::Search Resolver::State::rust_library_type_extension(const std::string& type, std::string_view method,
                                                                     const Kept* caller, std::string_view skip_file,
                                                                     Kept*& out) {
  out = nullptr;
  // (Only a type named like one, `Result`, `OsStr`: a primitive, `str` or
  // a slice has inherent methods of too many names, and a crate's impl for
  // one is most often a backport `cfg` builds for old compilers only.)
  if (caller == nullptr || !parser::is_identifier(type) || type.front() < 'A' || type.front() > 'Z')
    return Search::None;
  // (The library type's own method of the name runs before any trait's:
  // `r.map(..)` of a Result is Result's whatever the crate implements.)
  const parser::CallRules& rules = parser::call_rules(Language::Rust);
  if (rules.builtin_methods && rules.builtin_methods->contains(method)) return Search::None;
  if (need_name(type) || need_name(method)) return Search::Waiting;
  if (std::ranges::any_of(named(fold(type)), [&](const Kept* kept) {
        return kept->class_like && kept->node.name == type && kept->key == caller->key;
      }))
    return Search::None;
  out = rust_foreign_impl_method(type, caller->key, caller->node.file, skip_file, method, caller);
  return out != nullptr ? Search::Found : Search::None;
}

Resolver::State::Search Resolver::State::first_method_of(const std::vector<Kept*>& owners, std::string_view method,
                                                         const Kept* caller, Kept*& out) {
  bool waiting = false;
  for (Kept* kept : owners) waiting = need_class(kept->node.id) || waiting;
  if (waiting) return Search::Waiting;
  for (Kept* kept : owners)
    for (Kept* candidate : classes[kept->node.id].methods)
      if (candidate->node.name == method && candidate != caller) {
        out = candidate;
        return Search::Found;
      }
  return Search::None;
}

Resolver::State::Search Resolver::State::nested_class_method(const std::string& cls, std::string_view method,
                                                             const Kept* caller, Kept*& out) {
  const std::string nested = "::" + cls;
  const std::string caller_file = caller ? caller->node.file : std::string();
  std::vector<Kept*> found_classes;
  // (A class's marker of its base, `Kid::extends::Base`, ends so too, and
  // is no class of that name.)
  for (Kept* kept : named(fold(cls)))
    if (kept->class_like && kept->node.name.ends_with(nested) && !parser::is_inheritance_marker(kept->node.name) &&
        (caller == nullptr || kept->key == caller->key))
      found_classes.push_back(kept);
  // The caller's own file first: where such a class is defined apart.
  std::stable_partition(found_classes.begin(), found_classes.end(),
                        [&](const Kept* kept) { return kept->node.file == caller_file; });
  if (const Search found = first_method_of(found_classes, method, caller, out); found != Search::None) return found;
  // A struct's body gives its methods no class node to hang from: in the
  // caller's own file, the file's function of that name, as its linker
  // would have taken it.
  if (found_classes.empty() || found_classes.front()->node.file != caller_file) return Search::None;
  if (need_name(method)) return Search::Waiting;
  for (Kept* candidate : named(fold(method)))
    if (candidate->target && !candidate->class_like && candidate->qualifier.empty() &&
        candidate->node.file == caller_file && candidate->node.name == method && candidate != caller) {
      out = candidate;
      return Search::Found;
    }
  return Search::None;
}

Resolver::State::Search Resolver::State::field_argument_kind(std::string_view path, const Kept* caller,
                                                             std::string& kind) {
  kind.clear();
  std::vector<std::string_view> hops = base::split_outside_brackets(path, '#');
  if (hops.size() < 2) return Search::None;
  std::string current(hops.front());
  for (std::size_t i = 1; i < hops.size(); ++i) {
    std::string held;
    std::string_view hop = hops[i];
    if (hop.starts_with('*')) hop.remove_prefix(1);
    if (Search found = field_of(current, hop, caller, held); found != Search::Found) return found;
    if (i + 1 == hops.size()) {
      kind = parser::field_kind(held);
      return Search::Found;
    }
    current = std::string(parser::declared_class(held, hops[i + 1].starts_with('*')));
    if (current.empty()) return Search::None;
    if (caller != nullptr && is_c_family(caller->language))
      if (Search aliased = unaliased_class(current, hops[i + 1].starts_with('*'), caller); aliased != Search::Found)
        return aliased;
  }
  return Search::None;
}

Resolver::State::Search Resolver::State::java_constant_kind(std::string_view path, const Kept* caller,
                                                           std::string& kind) {
  kind.clear();
  const std::size_t hash = path.find('#');
  const std::string cls(path.substr(0, hash));
  const std::string_view constant = path.substr(hash + 1);
  if (need_name(cls)) return Search::Waiting;
  // (An enum's constant is of the enum; a field of an object of one,
  // named as fields are, `mode.label`, of the type it is declared with.)
  const bool field_style = !constant.empty() && constant.front() >= 'a' && constant.front() <= 'z';
  const bool an_enum = !field_style && std::ranges::any_of(named(fold(cls)), [&](const Kept* kept) {
    return kept->class_like && kept->node.name == cls && kept->node.node_type == "ENUM" && kept->key == caller->key;
  });
  if (an_enum) {
    kind = "=" + cls;
    return Search::Found;
  }
  std::string declared;
  const Search found = field_of(cls, constant, caller, declared);
  if (found == Search::Waiting) return found;
  if (found == Search::Found)
    if (std::string written = parser::type_kind(declared, true); !written.empty()) kind = "=" + written;
  return Search::Found;
}

std::string Resolver::State::returned_kind(const Kept& method) const {
  const bool java = method.language == Language::Java;
  if (java)
    if (auto array = java_array_results.find(method.node.id); array != java_array_results.end())
      return parser::type_kind(array->second, true);
  auto returned = return_types.find(method.node.id);
  return returned == return_types.end() ? std::string() : parser::type_kind(returned->second, java);
}

Resolver::State::Search Resolver::State::deferred_results(std::string& kinds, const Kept* caller) {
  if (kinds.find(parser::kDeferredResult) == std::string::npos) return Search::Found;
  std::string out;
  for (std::string_view item : base::split_outside_brackets(kinds, ',')) {
    if (item.starts_with(parser::kDeferredResult) && item.find('#') != std::string_view::npos) {
      std::string kind;
      const std::string_view path = item.substr(1);
      // A Java constant of a class (`POP3Command#CAPA`): of the type the
      // class declares it with, or, an enum's, of the enum.
      if (caller != nullptr && caller->language == Language::Java) {
        if (Search found = java_constant_kind(path, caller, kind); found == Search::Waiting) return found;
      } else if (Search found = field_argument_kind(path, caller, kind); found == Search::Waiting) {
        return found;
      }
      out += kind;
      out += ',';
      continue;
    }
    if (item.starts_with(parser::kDeferredResult) && item.ends_with("()") && item.find('.') == std::string_view::npos) {
      // (A C++ object made in place is of its class, when the project
      // holds a class of the name: a function of it says nothing.)
      const std::string_view cls = item.substr(1, item.size() - 3);
      if (need_name(cls)) return Search::Waiting;
      const bool a_class = std::ranges::any_of(named(fold(cls)), [&](const Kept* kept) {
        return kept->class_like && kept->node.name == cls && kept->node.node_type != "TYPE" &&
               (caller == nullptr || kept->key == caller->key);
      });
      const bool a_function = std::ranges::any_of(named(fold(cls)), [&](const Kept* kept) {
        return kept->target && !kept->class_like && !kept->method && kept->node.name == cls;
      });
      if (a_class && !a_function) out += "=" + parser::type_kind(cls);
      // (A free function's result, a namespace's included, is of the
      // class every function of the name declares it returns:
      // `Times(AnyNumber())` passes a `Cardinality`. Functions of one name
      // returning unlike types say nothing, nor does a class's method.)
      const auto free_function = [&](const Kept* kept) {
        return kept->target && !kept->class_like && kept->node.name == cls &&
               (!kept->method || kept->node.cpp_scope.has_value());
      };
      if (!a_class && std::ranges::any_of(named(fold(cls)), free_function)) {
        std::string returned;
        bool alike = true;
        for (const Kept* kept : named(fold(cls))) {
          if (!free_function(kept)) continue;
          const std::string kind = returned_kind(*kept);
          const bool of_class = !kind.empty() && (std::isalpha(static_cast<unsigned char>(kind.front())) || kind.front() == '_');
          // (Or a text object, `std::string errno_text()`: `fail(errno_text())`
          // runs `fail(std::string)`, not `fail(Error)` beside it.)
          const bool text = kind == "\"" || kind == parser::kWideText;
          if (!(of_class || text) || (!returned.empty() && kind != returned)) alike = false;
          returned = kind;
        }
        if (alike && !returned.empty()) out += "=" + returned;
      }
      out += ',';
      continue;
    }
    if (item.starts_with(parser::kDeferredResult)) {
      const std::size_t dot = item.find('.');
      if (dot == std::string_view::npos) {
        // (A constant of an enum is of the enum; of any other class, what
        // its declaration says, which is not read.)
        const std::string_view cls = item.substr(1);
        if (need_name(cls)) return Search::Waiting;
        const bool an_enum = std::ranges::any_of(named(fold(cls)), [&](const Kept* kept) {
          return kept->class_like && kept->node.name == cls && kept->node.node_type == "ENUM" &&
                 (caller == nullptr || kept->key == caller->key);
        });
        item = {};
        if (an_enum) out += "=" + std::string(cls);
      } else if (item.find('.', dot + 1) != std::string_view::npos) {
        // A Java chain (`^FidoFetch.getFido:0.getURL:1`): each method of
        // the class the one before returns, the overload taking that many
        // arguments; a type parameter, an array or a class the project
        // does not hold ends it, of no kind. (The arguments' own kinds are
        // not this call's to weigh.)
        std::string cls(item.substr(1, dot - 1));
        std::string kind;
        const std::vector<std::string_view> links = base::split_outside_brackets(item.substr(dot + 1), '.');
        const std::string outer_kinds = std::exchange(deciding_kinds, std::string());
        // Where each link's class is named: the file, line, class and path
        // of the method before it, as field_route reads them (`build()` on
        // what `Option.builder()` returns is `Option.Builder`'s, not that
        // of `CommandLine.Builder` beside it).
        std::string written_in, written_scope, written_path;
        std::uint64_t written_line = 0;
        for (std::size_t i = 0; i < links.size(); ++i) {
          const std::size_t colon = links[i].find(':');
          const std::string_view name = links[i].substr(0, colon);
          int arity = -1;
          if (colon != std::string_view::npos) {
            arity = 0;
            for (char c : links[i].substr(colon + 1))
              if (c >= '0' && c <= '9') arity = arity * 10 + (c - '0');
          }
          Kept* method = nullptr;
          std::string file_before = std::exchange(deciding_type_file, written_in);
          const std::uint64_t line_before = std::exchange(deciding_type_line, written_line);
          std::string scope_before = std::exchange(deciding_type_scope, written_scope);
          std::string written_before = std::exchange(deciding_java_written, written_path);
          Search found = find_in_classes({cls}, name, caller, method, false, nullptr, arity, true);
          deciding_java_written = std::move(written_before);
          const Kept* holder = answered_from;
          deciding_type_file = std::move(file_before);
          deciding_type_line = line_before;
          deciding_type_scope = std::move(scope_before);
          if (found == Search::Waiting) {
            deciding_kinds = outer_kinds;
            return found;
          }
          if (found != Search::Found || method == nullptr) break;
          if (i + 1 == links.size()) {
            kind = returned_kind(*method);
            break;
          }
          auto returned = return_types.find(method->node.id);
          if (returned == return_types.end()) break;
          cls = std::string(parser::java_class_name(returned->second));
          if (cls.empty() || cls.size() <= 2) break;
          written_in = method->node.file;
          written_line = method->line;
          auto path = java_result_paths.find(method->node.id);
          written_path = path != java_result_paths.end() ? path->second : std::string();
          written_scope = holder && holder->node.file == method->node.file ? std::string(java_class_path(*holder))
                                                                            : std::string();
        }
        deciding_kinds = outer_kinds;
        out += kind.empty() ? std::string() : "=" + kind;
        out += ',';
        continue;
      } else {
        Kept* method = nullptr;
        // (Whichever overload of the method: their results are one class
        // far more often than not.)
        Search found = find_in_classes({std::string(item.substr(1, dot - 1))}, item.substr(dot + 1), caller, method,
                                       false, nullptr, -1, true);
        if (found == Search::Waiting) return found;
        std::string kind;
        // (Java's primitives are of fixed sizes; a C++ integer result is
        // weighed as C++ weighs it.)
        if (found == Search::Found && method != nullptr)
          kind = returned_kind(*method);
        out += kind.empty() ? std::string() : "=" + kind;
        out += ',';
        continue;
      }
    }
    out += item;
    out += ',';
  }
  out.pop_back();
  kinds = std::move(out);
  return Search::Found;
}

Resolver::State::Search Resolver::State::argument_aliases(std::string& kinds, const Kept* caller) {
  if (caller == nullptr || caller->language != Language::Cpp || kinds.find('=') == std::string::npos)
    return Search::Found;
  std::string out;
  for (std::string_view item : base::split_outside_brackets(kinds, ',')) {
    const std::string_view written = item.starts_with('=') ? item.substr(1) : std::string_view();
    std::string cls(written);
    if (parser::is_identifier(written))
      if (Search found = unaliased_class(cls, false, caller); found == Search::Waiting) return found;
    // (An alias of a number, WABT's `using Index = uint32_t;`, is of the
    // number: `Emit(op, index)` is `Emit(Opcode::Enum, u32)`, where a
    // class of the name `uint32_t` fit no overload.)
    const std::string number = cls != written ? parser::type_kind(cls) : std::string();
    if (!number.empty() && (number.front() == '0' || number.front() == '.')) out += "=" + number;
    else if (cls != written && parser::is_identifier(cls)) out += "=" + cls;
    else out += item;
    out += ',';
  }
  out.pop_back();
  kinds = std::move(out);
  return Search::Found;
}

Resolver::State::Search Resolver::State::argument_hierarchies(std::string& kinds, const Kept* caller) {
  if (caller == nullptr || (caller->language != Language::Java && caller->language != Language::Cpp) ||
      kinds.find('=') == std::string::npos)
    return Search::Found;
  // (A base as its class writes it: `Comparable<T>`, `Outer.Base`,
  // `TagLib::List<ByteVector>`.)
  const auto simple = [](std::string_view base) {
    base = base.substr(0, base.find('<'));
    if (const std::size_t dot = base.rfind('.'); dot != std::string_view::npos) base = base.substr(dot + 1);
    if (const std::size_t colons = base.rfind("::"); colons != std::string_view::npos) base = base.substr(colons + 2);
    return std::string(base::trim(base));
  };
  std::string out;
  bool waiting = false;
  for (std::string_view item : base::split_outside_brackets(kinds, ',')) {
    const std::string_view cls = item.starts_with('=') ? item.substr(1) : std::string_view();
    // (A Java class may be named in capitals, jdom's `CDATA`: only a class
    // the project holds is given its bases. A C++ name so is a macro's or
    // an alias's more often.)
    if (!parser::is_identifier(cls) || cls.front() < 'A' || cls.front() > 'Z' ||
        (caller->language != Language::Java && std::ranges::none_of(cls, [](char c) { return c >= 'a' && c <= 'z'; }))) {
      out += item;
      out += ',';
      continue;
    }
    std::vector<std::string> above;
    // A record or a library base has bases the project does not list: any
    // other class may still fit. A Java enum is final and its implicit
    // supertypes are known (`configure(MapperFeature.X, b)` is no
    // `configure(JsonReadFeature, boolean)` of a library's enum), so only
    // the interfaces it implements leave its hierarchy open.
    bool closed = true, project_class = false;
    std::deque<std::string> queue{std::string(cls)};
    std::unordered_set<std::string> seen;
    while (!queue.empty() && seen.size() < kMaxClasses) {
      std::string name = std::move(queue.front());
      queue.pop_front();
      if (name.empty() || !seen.insert(name).second) continue;
      if (need_name(name)) {
        waiting = true;
        continue;
      }
      std::vector<Kept*> found;
      for (Kept* kept : named(fold(name)))
        if (kept->class_like && kept->node.name == name && kept->key == caller->key) found.push_back(kept);
      if (found.empty()) {
        closed = false;
        // (A library base the platform table knows, `InputStream`, is
        // listed with its own supertypes: the overload taking it is then
        // the object's base's, and a platform class it is not is ruled out.
        // `Map`, which the table gives no supertypes, is listed too: of
        // `copyOf(Map)` and `copyOf(Iterable)` a class implementing Map
        // takes the first.)
        if (const auto supertypes = caller->language == Language::Java ? parser::platform_supertypes(name)
                                                                       : std::vector<std::string_view>();
            (!supertypes.empty() || (caller->language == Language::Java && parser::platform_class_known(name))) &&
            name != cls) {
          above.push_back(name);
          for (std::string_view type : supertypes) above.emplace_back(type);
        }
        continue;
      }
      if (name == cls) project_class = true;
      else above.push_back(name);
      bool unread = false;
      const bool java_enum = caller->language == Language::Java && name == cls &&
                             std::ranges::all_of(found, [](const Kept* kept) { return kept->node.node_type == "ENUM"; });
      for (Kept* kept : found) {
        unread = need_class(kept->node.id) || unread;
        if ((kept->node.node_type == "ENUM" && !java_enum) || kept->node.node_type == "TYPE") closed = false;
      }
      if (java_enum)
        for (std::string_view implicit : {"Enum", "Comparable", "Serializable", "Constable"}) above.emplace_back(implicit);
      if (unread) {
        waiting = true;
        continue;
      }
      for (Kept* kept : found)
        for (const std::string& base : classes[kept->node.id].bases) queue.push_back(simple(base));
    }
    out += project_class ? parser::kind_with_bases(cls, above, closed && queue.empty()) : std::string(item);
    out += ',';
  }
  if (waiting) return Search::Waiting;
  out.pop_back();
  kinds = std::move(out);
  return Search::Found;
}

Resolver::State::Search Resolver::State::java_platform_arguments(const Kept* caller, std::vector<bool>& positions) {
  positions.clear();
  if (caller == nullptr) return Search::Found;
  const std::vector<std::string_view> items = base::split_outside_brackets(deciding_kinds, ',');
  const parser::CallRules& rules = parser::call_rules(Language::Java);
  bool any = false;
  for (std::string_view item : items) {
    // (Only a class named alone: one with its bases listed is the
    // project's, a text or number is told apart already.)
    const std::string_view cls = item.starts_with('=') ? item.substr(1) : std::string_view();
    bool platform = false;
    if (parser::is_identifier(cls) && cls.front() >= 'A' && cls.front() <= 'Z' &&
        std::ranges::any_of(cls, [](char c) { return c >= 'a' && c <= 'z'; })) {
      if (need_name(cls)) return Search::Waiting;
      const bool project_class = std::ranges::any_of(named(fold(cls)), [&](const Kept* kept) {
        return kept->class_like && kept->node.name == cls && kept->key == caller->key;
      });
      if (!project_class) {
        const std::vector<ImportBinding>& imports = module_level_imports(caller->node.file);
        const auto binding = std::ranges::find_if(imports, [&](const ImportBinding& b) { return b.local == cls; });
        platform = binding != imports.end()
                       ? binding->module.starts_with("java.") || binding->module.starts_with("javax.")
                       : rules.builtins && rules.builtins->contains(cls);
      }
    }
    positions.push_back(platform);
    any = any || platform;
  }
  if (!any) positions.clear();
  return Search::Found;
}

Resolver::State::Search Resolver::State::enclosing_method(const std::string& nested, std::string_view method,
                                                          const Kept* caller, int arity, Kept*& out) {
  const std::string& file = caller->node.file;
  if (need_name(nested)) return Search::Waiting;
  std::string_view path;
  for (const Kept* kept : named(fold(nested)))
    if (kept->class_like && kept->node.name == nested && kept->node.file == file) {
      // (Two nested classes of the name in one file: which is meant is not told here.)
      if (!path.empty()) return Search::None;
      path = java_class_path(*kept);
    }
  for (std::size_t dot = path.rfind('.'); dot != std::string_view::npos && dot > 0; dot = path.rfind('.', dot - 1)) {
    const std::string_view outer_path = path.substr(0, dot);
    const std::string outer(outer_path.substr(outer_path.rfind('.') == std::string_view::npos ? 0 : outer_path.rfind('.') + 1));
    deciding_type_file = file;
    std::string written_before = std::exchange(deciding_java_written, std::string(outer_path));
    const Search found = find_in_classes({outer}, method, caller, out, false, nullptr, arity, true);
    deciding_java_written = std::move(written_before);
    deciding_type_file.clear();
    if (found != Search::None) return found;
    out = nullptr;
    if (dot == 0) break;
  }
  return Search::None;
}

bool Resolver::State::java_parameter_is_project_class(const Kept& method, const std::string& type) {
  // The simple name as the method's file reads it: its single-type import
  // of the name, else a class of its own package (folder) or of the file
  // itself. (A wildcard import or anything else: not known, never ruled.)
  const std::string folder = method.node.file.substr(0, method.node.file.rfind('/') + 1);
  const std::vector<ImportBinding>& imports = module_level_imports(method.node.file);
  const auto binding = std::ranges::find_if(imports, [&](const ImportBinding& b) { return b.local == type; });
  std::string package_folder;
  if (binding != imports.end()) {
    if (binding->module.starts_with("java.") || binding->module.starts_with("javax.")) return false;
    // (`a.b.Outer.Inner`: the package is the names before the first class.)
    for (std::string_view part : base::split_outside_brackets(binding->module, '.')) {
      if (part.empty() || (part.front() >= 'A' && part.front() <= 'Z')) break;
      package_folder += std::string(part) + "/";
    }
    if (package_folder.empty()) return false;
  }
  return std::ranges::any_of(named(fold(type)), [&](const Kept* kept) {
    if (!kept->class_like || kept->node.name != type || kept->key != method.key) return false;
    const std::string_view file = kept->node.file;
    const std::string_view kept_folder = file.substr(0, file.rfind('/') + 1);
    if (binding != imports.end()) return kept_folder.ends_with("/" + package_folder);
    return file == method.node.file || kept_folder == folder;
  });
}

bool Resolver::State::java_class_seen_as(const std::string& name, const std::string& file) {
  // (A class nested in another file's class, a test's `static class B`, is
  // seen there only through an import naming it: far less likely than the
  // type parameter the name stands for in `public B enable(..)`.)
  return std::ranges::any_of(named(fold(name)), [&](const Kept* kept) {
    return kept->class_like && (kept->node.name != name || kept->node.file == file ||
                                java_class_path(*kept).find('.') == std::string_view::npos);
  });
}

Resolver::State::Search Resolver::State::java_library_class(const std::string& name, const std::string& file,
                                                            const Kept* caller, bool whole_platform_packages) {
  if (file.empty() || !parser::is_identifier(name)) return Search::None;
  if (need_name(name)) return Search::Waiting;
  if (!classes_named(name, caller).empty()) return Search::None;
  if (need_imports(file)) return Search::Waiting;
  const std::vector<ImportBinding>& imports = module_level_imports(file);
  const auto binding = std::ranges::find_if(imports, [&](const ImportBinding& b) {
    return b.local == name && b.member.empty() && b.module.ends_with("." + name);
  });
  // A class the project holds none of, named alone in a file that imports
  // a platform package whole (`IDataValueList extends List<String>` under
  // `import java.util.*;`): that package's, or java.lang's; never a
  // project class's method of the name. (A type parameter is named in
  // capitals alone. Only an object's declared class: a route's step, a
  // collection's `get` of `List<Pair<..>>`, stays the route's.)
  if (binding == imports.end()) {
    if (!whole_platform_packages) return Search::None;
    const bool platform_package = std::ranges::any_of(imports, [](const ImportBinding& b) {
      return b.local == "*" && b.module.ends_with(".*") && (b.module.starts_with("java.") || b.module.starts_with("javax."));
    });
    const bool class_like_name = name.size() > 1 && std::isupper(static_cast<unsigned char>(name.front())) &&
                                 std::ranges::any_of(name, [](char c) { return c >= 'a' && c <= 'z'; });
    return platform_package && class_like_name ? Search::Found : Search::None;
  }
  // (A package some file of the project is in is the project's: a type the
  // index keeps no class node of, an annotation's `@interface`, is not a
  // library's for that.)
  std::string package_folder = "/";
  for (std::string_view part : base::split_outside_brackets(binding->module, '.')) {
    if (part.empty() || (part.front() >= 'A' && part.front() <= 'Z')) break;
    package_folder += std::string(part) + "/";
  }
  if (package_folder == "/") return Search::None;
  bool held = false;
  if (java_package_held(package_folder, held) == Search::Waiting) return Search::Waiting;
  return held ? Search::None : Search::Found;
}

Resolver::State::Search Resolver::State::java_package_held(const std::string& package_folder, bool& held) {
  auto known = java_project_packages.find(package_folder);
  if (known == java_project_packages.end()) {
    if (need_every_file()) return Search::Waiting;
    const bool any = std::ranges::any_of(files, [&](const std::string& path) {
      return std::string_view(path).substr(0, path.rfind('/') + 1).ends_with(package_folder);
    });
    known = java_project_packages.emplace(package_folder, any).first;
  }
  held = known->second;
  return Search::Found;
}

Resolver::State::Search Resolver::State::csharp_unseen_class(const std::string& name, const Kept& caller) {
  if (need_name(name)) return Search::Waiting;
  const std::string& caller_file = caller.node.file;
  std::vector<Kept*> found;
  for (Kept* kept : classes_named(name, &caller))
    if (kept->language == Language::CSharp && kept->node.name == name) found.push_back(kept);
  if (found.empty() || std::ranges::any_of(found, [&](const Kept* kept) { return kept->node.file == caller_file; }))
    return Search::None;
  bool unread = need_imports(caller_file);
  for (const Kept* kept : found) unread = need_imports(kept->node.file) || unread;
  if (unread) return Search::Waiting;
  if (std::ranges::any_of(found, [&](const Kept* kept) { return csharp_sees(caller_file, kept->node.file); }))
    return Search::None;
  const auto scopes = csharp_scopes.find(caller_file);
  if (scopes == csharp_scopes.end()) return Search::None;
  // (`using Subject = App.Model.Subject;` names it by an alias.)
  if (std::ranges::find(scopes->second.aliases, name) != scopes->second.aliases.end()) return Search::None;
  // (A file of several namespaces does not say which holds the class.)
  if (std::ranges::any_of(found, [&](const Kept* kept) {
        const auto in = csharp_scopes.find(kept->node.file);
        return in == csharp_scopes.end() || in->second.declared.size() != 1;
      }))
    return Search::None;
  if (!csharp_global_namespaces) {
    if (need_every_file()) return Search::Waiting;
    bool waiting = false;
    for (const std::string& file : files)
      if (parser::language_of_path(file) == Language::CSharp) waiting = need_imports(file) || waiting;
    if (waiting) return Search::Waiting;
    std::set<std::string> declared, global;
    for (const auto& [file, file_scopes] : csharp_scopes) {
      declared.insert(file_scopes.declared.begin(), file_scopes.declared.end());
      global.insert(file_scopes.opened_globally.begin(), file_scopes.opened_globally.end());
    }
    csharp_project_namespaces = std::move(declared);
    csharp_global_namespaces = std::move(global);
  }
  if (std::ranges::any_of(found, [&](const Kept* kept) {
        return csharp_global_namespaces->contains(csharp_scopes.find(kept->node.file)->second.declared.front());
      }))
    return Search::None;
  // The file must open a namespace of a library: one no file of the
  // project declares, nor one inside it (else an unseen class of the
  // project's is what a setting of the build may bring into sight).
  const auto projects = [&](const std::string& opened) {
    return std::ranges::any_of(*csharp_project_namespaces, [&](const std::string& space) {
      if (parser::csharp_opens(scopes->second, opened, space)) return true;
      // (A namespace around the project's, `using App;` of App.Model.)
      for (std::size_t dot = space.find('.'); dot != std::string::npos; dot = space.find('.', dot + 1))
        if (parser::csharp_opens(scopes->second, opened, std::string_view(space).substr(0, dot))) return true;
      return false;
    });
  };
  return std::ranges::all_of(scopes->second.opened, projects) ? Search::None : Search::Found;
}

Resolver::State::Search Resolver::State::java_imported_elsewhere(const std::string& name, std::string_view packages,
                                                                 const std::string& file, const Kept* caller) {
  const auto folder_of = [](std::string_view package) {
    std::string folder = "/";
    for (std::string_view part : base::split_outside_brackets(package, '.')) folder += std::string(part) + "/";
    return folder;
  };
  if (!packages.starts_with('*')) {
    // A single-type import: the project's class only where the project
    // holds the package it names.
    bool held = false;
    if (java_package_held(folder_of(packages), held) == Search::Waiting) return Search::Waiting;
    return held ? Search::None : Search::Found;
  }
  // Star imports, one of them the platform's: a project class of the name
  // is meant only where it lies in the caller's package or in another
  // package a star import opens (the two together would not compile).
  if (caller == nullptr) return Search::None;
  if (need_name(name)) return Search::Waiting;
  std::vector<std::string> folders{file.substr(0, file.rfind('/') + 1)};
  for (std::string_view package : base::split_outside_brackets(packages.substr(1), ','))
    if (!package.empty()) folders.push_back(folder_of(package));
  const bool seen = std::ranges::any_of(classes_named(name, caller), [&](const Kept* kept) {
    const std::string_view folder = std::string_view(kept->node.file).substr(0, kept->node.file.rfind('/') + 1);
    return folder == folders.front() ||
           std::ranges::any_of(folders.begin() + 1, folders.end(), [&](const std::string& f) { return folder.ends_with(f); });
  });
  return seen ? Search::None : Search::Found;
}

Resolver::State::Search Resolver::State::java_platform_field(const std::string& type, const Kept& holder,
                                                             const std::string& field, const Kept* caller) {
  // (A type parameter is named in capitals alone.)
  if (!parser::is_identifier(type) || !(type.front() >= 'A' && type.front() <= 'Z') ||
      std::ranges::none_of(type, [](char c) { return c >= 'a' && c <= 'z'; }))
    return Search::None;
  // (A field written with a package: its file's imports say nothing of it.)
  if (need_class(holder.node.id)) return Search::Waiting;
  if (classes[holder.node.id].fields.contains(field + std::string(parser::kJavaTypePackageSuffix)) ||
      classes[holder.node.id].fields.contains(field + std::string(parser::kJavaTypePathSuffix)))
    return Search::None;
  const std::string& file = holder.node.file;
  if (need_imports(file)) return Search::Waiting;
  const auto platform = [](std::string_view module) {
    return module.starts_with("java.") || module.starts_with("javax.");
  };
  std::string packages = "*";
  bool platform_star = false;
  for (const ImportBinding& binding : module_level_imports(file)) {
    if (binding.local == type && binding.member.empty()) {
      if (platform(binding.module)) return Search::Found;
      // (Another jar's class, or the project's: as a caller's own
      // declaration is read.)
      const std::string tail = "." + type;
      if (!binding.module.ends_with(tail)) return Search::None;
      const std::string package = binding.module.substr(0, binding.module.size() - tail.size());
      for (std::string_view part : base::split_outside_brackets(package, '.'))
        if (part.empty() || !(part.front() >= 'a' && part.front() <= 'z')) return Search::None;
      return java_imported_elsewhere(type, package, file, caller);
    }
    if (binding.local != "*" || !binding.module.ends_with(".*")) continue;
    const std::string_view package = std::string_view(binding.module).substr(0, binding.module.size() - 2);
    if (platform(package)) platform_star = true;
    else packages += "," + std::string(package);
  }
  // (A class of java.lang the file need not import, `String`, likewise.)
  const parser::CallRules& rules = parser::call_rules(Language::Java);
  if (!platform_star && !(rules.builtins && rules.builtins->contains(type))) return Search::None;
  return java_imported_elsewhere(type, packages, file, caller);
}

Resolver::State::Search Resolver::State::field_route(const CallEvidence& evidence, const Kept* caller,
                                                     std::string& type, std::string* written_in,
                                                     std::string_view callee) {
  std::string current = evidence.holder;
  // A Java holder declared with one type argument (`PooledObject<Waiter>`):
  // what a method returning the class's type parameter gives.
  std::string type_argument;
  if (caller != nullptr && caller->language == Language::Java && current.ends_with('>'))
    if (const std::size_t open = current.find('<'); open != std::string::npos) {
      type_argument = current.substr(open + 1, current.size() - open - 2);
      current.resize(open);
    }
  // The file whose text names `current`: the caller's for the holder, then
  // the file of the method whose return annotation named the next; "" when
  // the route cannot tell (a field's type).
  std::string current_written_in = caller ? caller->node.file : std::string();
  // (A holder the caller's file declares with a type variable or second
  // name another module makes: the class it holds.)
  if (caller != nullptr && caller->language == Language::Python)
    if (Search unaliased = python_imported_variable_class(current, current_written_in); unaliased == Search::Waiting)
      return unaliased;
  // (A holder of pathlib's, `file.parent.mkdir()` of a local the file's
  // own method declared `-> Path`: the standard library's all the way.)
  if (caller != nullptr && caller->language == Language::Python && !evidence.fields.empty())
    if (Search pathlib = python_pathlib_type(current, current_written_in); pathlib != Search::None)
      return pathlib == Search::Found ? Search::Outside : pathlib;
  std::uint64_t current_written_line = 0;
  std::string current_written_scope;
  std::string current_written_path;
  route_written_line = 0;
  route_written_scope.clear();
  route_written_path.clear();
  // A Python collection the route reached (a field's "[]Type"), which the
  // next hop takes an element out of.
  std::string collection;
  // A C++ object the route reached whose element the next hop takes
  // (`m_links` of `m_links[i]`), as its type is written.
  std::string indexed;
  const auto element_hop = [](std::string_view name) {
    return name == parser::python_iterated_hop() || name == parser::python_indexed_hop();
  };
  // `a, b = make(..)`: of the parts held, the one the next hop takes, which
  // that hop then is; false where no part can be told.
  const auto take_python_part = [&evidence](std::string& held, std::size_t& i) {
    if (!held.starts_with(parser::python_parts_mark())) return true;
    const std::optional<std::size_t> part =
        i + 1 < evidence.fields.size() ? parser::python_part_index(evidence.fields[i + 1].name) : std::nullopt;
    if (!part) return false;
    held = parser::python_part_of(held, *part);
    if (held.empty()) return false;
    ++i;
    return true;
  };
  for (std::size_t i = 0; i < evidence.fields.size(); ++i) {
    const parser::FieldHop& hop = evidence.fields[i];
    attribute_holder = nullptr;
    std::string held;
    std::string held_written_in;
    std::uint64_t held_written_line = 0;
    std::string held_written_scope;
    std::string held_written_path;
    if (hop.kind == parser::FieldHop::Kind::Field && hop.name == parser::cpp_indexed_hop() && caller != nullptr &&
        is_c_family(caller->language)) {
      // C++ `m_links[i]`: an element of what the hop before holds, as
      // its declared type says.
      // (The route may start at the object indexed: `m[0]` of a
      // parameter of another file's class.)
      if (i == 0) indexed = current;
      held = std::string(parser::indexed_element_type(indexed));
      // A class of its own `operator[]` (a matrix's rows): what it
      // returns, which its class keeps as the field "[]".
      if (held.empty()) {
        const std::string cls(parser::declared_class(indexed, false));
        if (cls.empty()) return Search::None;
        if (Search found = field_of(cls, parser::cpp_indexed_hop(), caller, held); found != Search::Found) return found;
      }
      held_written_in = current_written_in;
    } else if (hop.kind == parser::FieldHop::Kind::Field && element_hop(hop.name)) {
      // A sequence's element either way; a mapping's value by an index,
      // its key (no class said) by a loop.
      if (collection.starts_with(parser::python_sequence_mark()))
        held = collection.substr(parser::python_sequence_mark().size());
      else if (collection.starts_with(parser::python_mapping_mark()) && hop.name == parser::python_indexed_hop())
        held = collection.substr(parser::python_mapping_mark().size());
      if (held.empty()) return Search::None;
      collection.clear();
      held_written_in = current_written_in;
    } else if (i == 0 && hop.name == parser::call_result_hop()) {
      // The route starts at what a function returns (`auto x = make();`):
      // its declared return type, or the class a constructor call makes.
      if (Search found = returned_by(current, caller, held, &held_written_in); found != Search::Found) return found;
      // (`a, b = make(..)` of an imported function: the part taken next.)
      if (!take_python_part(held, i)) return Search::None;
    } else if (hop.kind == parser::FieldHop::Kind::Returns) {
      // What a method of the class reached so far returns
      // (`auto appended = wal_->append(...)`).
      // (`response.getStatusLine().getStatusCode()` of an `HttpResponse`
      // another jar declares: its method returns the library's object, and
      // whatever runs on that is the library's; by the last name alone a
      // project method of it was taken. One declared with a type argument
      // may hand back a project object: left to the search.)
      if (caller != nullptr && caller->language == Language::Java && type_argument.empty() && i == 0) {
        if (Search library = java_library_class(current, caller->node.file, caller); library != Search::None)
          return library == Search::Found ? Search::Outside : library;
      }
      Kept* method = nullptr;
      deciding_type_file = current_written_in;
      deciding_type_line = current_written_line;
      deciding_type_scope = current_written_scope;
      // (The overload the call's arguments take, when counted: a getter
      // beside its setter returns another class.)
      // (The kinds of the arguments known are the last call's, not this one's.)
      const std::string kinds = hop.argument >= 0 ? std::exchange(deciding_kinds, std::string()) : deciding_kinds;
      std::string written_before = std::exchange(deciding_java_written, current_written_path);
      Search found = find_in_classes({current}, hop.name, caller, method, false, nullptr, hop.argument, true);
      deciding_java_written = std::move(written_before);
      const Kept* holder = answered_from;
      deciding_kinds = kinds;
      deciding_type_file.clear();
      deciding_type_line = 0;
      deciding_type_scope.clear();
      if (found == Search::Waiting) return found;
      if (found == Search::None && caller != nullptr && is_c_family(caller->language)) {
        // A C++ method the class only declares (a pure virtual one): what
        // its declaration in the class body says it returns.
        if (Search declared = declared_return(current, hop.name, caller, held); declared != Search::Found)
          return declared;
      } else if (found == Search::None && caller != nullptr && caller->language == Language::Java &&
                 hierarchy_left_to_library) {
        // (A method of a base another jar declares, `getStatusLine()` of a
        // `CloseableHttpResponse extends HttpResponse`: the library's
        // object, whatever runs on it. A platform base may be a collection
        // of the project's objects, `Elements extends ArrayList<Element>`,
        // whose `get(0)` is one: left to the match by name.)
        return Search::Outside;
      } else if (found != Search::Found) {
        return found;
      } else if (method->language == Language::Python) {
        // A Python method's node keeps what it returns, annotated or made.
        if (need_class(method->node.id)) return Search::Waiting;
        held = classes[method->node.id].returned;
        // `resp, environ = wsgi.create(..)`: the part the next hop takes.
        if (!take_python_part(held, i)) return Search::None;
        // (`self._logger().debug()` of a method returning what
        // `logging.getLogger()` gives: the library's object.)
        if (held.starts_with(parser::python_module_call_mark())) return python_module_call_outside(held, method->node.file);
        // (A collection's methods, `self.rows().append(r)`, are the language's.)
        if (held.empty() || parser::python_collection_type(held)) return Search::None;
        held_written_in = method->node.file;
        // `return self`: the object reached so far, of the class the route
        // named (a subclass's own methods stay its own).
        if (held == parser::python_self_type()) {
          held = current;
          held_written_in = current_written_in;
        }
      } else {
        // C#: `cce.NonNull (x)` of `T NonNull<T> (T t)`: the result is of
        // the argument's class, which the call says (a type parameter is
        // what the argument is declared with).
        std::string given_class;
        if (method->language == Language::CSharp && !hop.given.empty())
          if (const Search given = csharp_given_result(holder, method, hop.given, caller, given_class);
              given != Search::Found)
            return given;
        auto returned = return_types.find(method->node.id);
        if (returned == return_types.end()) return Search::None;
        held = returned->second;
        if (!given_class.empty()) {
          held = std::move(given_class);
          held_written_in = caller != nullptr ? caller->node.file : std::string();
        }
        // (A fluent PHP method returns the object it was called on.)
        if (method->language == Language::Php && held == "static") held = current;
        // (A Java class named so in the method's own file is the one its
        // result names: `Property` of DateTime's `hourOfDay()`, one of the
        // many nested classes of that name.)
        if (method->language == Language::Java) {
          held_written_in = method->node.file;
          held_written_line = method->line;
          if (auto path = java_result_paths.find(method->node.id); path != java_result_paths.end())
            held_written_path = path->second;
          // (The class holding the method, when it is of that file: where
          // Java reads the result's simple name.)
          if (holder && holder->node.file == method->node.file) held_written_scope = java_class_path(*holder);
        }
        // A Java builder's `public T required(boolean b)` of `Builder<T
        // extends Builder<T>>`: a one-letter type parameter, no class of
        // the project, is the object the chain has reached (the subclass
        // whose builder it is) when that object has the method called
        // next. (A test base's `T getStringEncoder()` gives the encoder,
        // no method of the test, and `closeAfterEachTest(stream)` the
        // stream: a first step on the caller's own class keeps the
        // parameter unknown.)
        // (`T getObject()` of `PooledObject<T>` on a `PooledObject<Waiter>`:
        // the class's one type parameter is the argument its declaration
        // was written with, as the caller's file names it.)
        if (method->language == Language::Java && i == 0 && !type_argument.empty() && held.size() == 1 &&
            held.front() >= 'A' && held.front() <= 'Z') {
          if (need_name(held)) return Search::Waiting;
          if (!java_class_seen_as(held, method->node.file)) {
            held = type_argument;
            held_written_in = current_written_in;
            held_written_line = caller->line;
            held_written_scope.clear();
            held_written_path.clear();
          }
        }
        const std::string_view next = i + 1 < evidence.fields.size() ? std::string_view(evidence.fields[i + 1].name)
                                                                     : callee;
        if (method->language == Language::Java && held.size() == 1 && held.front() >= 'A' && held.front() <= 'Z' &&
            !next.empty() && i > 0) {
          if (need_name(held)) return Search::Waiting;
          if (!java_class_seen_as(held, method->node.file)) {
            Kept* own = nullptr;
            deciding_type_file = current_written_in;
            deciding_type_line = current_written_line;
            const Search has = find_in_classes({current}, next, caller, own, false, nullptr, -1, true);
            deciding_type_file.clear();
            deciding_type_line = 0;
            if (has == Search::Waiting) return has;
            if (has == Search::Found) {
              held = current;
              held_written_in = current_written_in;
              held_written_line = current_written_line;
              held_written_scope = current_written_scope;
              held_written_path = current_written_path;
            }
          }
        }
      }
    } else if (Search found = field_of(current, hop.name, caller, held); found != Search::Found) {
      return found;
    } else if (caller != nullptr && caller->language == Language::Cpp && field_holder != nullptr) {
      // A C++ field's type is named where its class declares it: of the
      // classes of that name, one that file sees (Cppcheck's `TokenList
      // list;` in a header that includes its own `TokenList`, never the
      // one of `namespace simplecpp` that only the caller includes).
      held_written_in = field_holder->node.file;
    } else if (caller != nullptr && caller->language == Language::Python) {
      // A field given what a class's method returns (`self.io_loop =
      // IOLoop.current()` in a base of another file): the class that
      // method's node says it returns.
      // (`self.Context.instance()` of a property giving one of two classes,
      // the green one an heir of the other: what each one's method gives,
      // where they all agree.)
      if (const std::vector<std::string_view> either = parser::python_either_types(held); !either.empty()) {
        std::string agreed;
        std::string agreed_in;
        for (std::size_t at = 0; at < either.size(); ++at) {
          std::string one;
          std::string one_in;
          const Search read = python_method_result_type(std::string(either[at]), caller, one, one_in);
          if (read == Search::Waiting) return read;
          if (read != Search::Found || one.empty() || (at > 0 && (one != agreed || one_in != agreed_in))) return Search::None;
          agreed = std::move(one);
          agreed_in = std::move(one_in);
        }
        held = std::move(agreed);
        held_written_in = std::move(agreed_in);
      } else if (Search read = python_method_result_type(std::string(held), caller, held, held_written_in);
                 read == Search::Waiting)
        return read;
    }
    // A pathlib path reached before the last hop (`file.parent.mkdir()` of
    // a project method declared `-> Path`): whatever pathlib's attributes
    // and methods give back of it is the standard library's, never an
    // object of the project's, so the call runs no method of the project.
    if (i + 1 < evidence.fields.size() && caller != nullptr && caller->language == Language::Python) {
      const std::string& file = !held_written_in.empty() ? held_written_in
                                : field_holder ? field_holder->node.file
                                               : current_written_in;
      if (Search pathlib = python_pathlib_type(held, file); pathlib != Search::None)
        return pathlib == Search::Found ? Search::Outside : pathlib;
    }
    // A Java field of another file declared with a platform class as that
    // file's imports bring it in (`InputStream in` of `import java.io.*;`,
    // reached as `io.in.read(..)`): the platform's object, whose methods
    // are none of the project's. By the name alone a project `read` ran.
    if (i + 1 == evidence.fields.size() && caller != nullptr && caller->language == Language::Java &&
        field_holder != nullptr && field_holder->language == Language::Java &&
        hop.kind == parser::FieldHop::Kind::Field && !element_hop(hop.name) && hop.name != parser::cpp_indexed_hop() &&
        !(i == 0 && hop.name == parser::call_result_hop())) {
      const Search platform = java_platform_field(held, *field_holder, hop.name, caller);
      if (platform == Search::Waiting) return platform;
      if (platform == Search::Found) return Search::Outside;
    }
    if (i + 1 == evidence.fields.size()) {
      type = std::move(held);
      if (written_in) *written_in = std::move(held_written_in);
      route_written_line = held_written_line;
      route_written_scope = std::move(held_written_scope);
      route_written_path = std::move(held_written_path);
      return Search::Found;
    }
    if (evidence.fields[i + 1].name == parser::cpp_indexed_hop() && caller != nullptr && is_c_family(caller->language)) {
      indexed = std::move(held);
      current_written_in = std::move(held_written_in);
      continue;
    }
    if (element_hop(evidence.fields[i + 1].name) && parser::python_collection_type(held)) {
      collection = std::move(held);
      current_written_in = std::move(held_written_in);
      current_written_line = held_written_line;
      current_written_scope = std::move(held_written_scope);
      continue;
    }
    std::string_view next = parser::declared_class(held, hop.arrow);
    if (next.empty()) return Search::None;
    current = std::string(next);
    // (A field declared with a type variable or second name another module
    // makes, `plugin_manager: PluginManagerBound`: the class it holds.)
    if (caller != nullptr && caller->language == Language::Python)
      if (Search unaliased = python_imported_variable_class(
              current, !held_written_in.empty() ? held_written_in : field_holder ? field_holder->node.file : std::string());
          unaliased == Search::Waiting)
        return unaliased;
    // (A field declared with an alias's name holds what the alias names.)
    if (caller != nullptr && is_c_family(caller->language))
      if (Search aliased = unaliased_class(current, hop.arrow, caller); aliased != Search::Found) return aliased;
    current_written_in = std::move(held_written_in);
    current_written_line = held_written_line;
    current_written_scope = std::move(held_written_scope);
    current_written_path = std::move(held_written_path);
  }
  return Search::None;
}

Resolver::State::Search Resolver::State::python_method_result_type(const std::string& text, const Kept* caller,
                                                                   std::string& held, std::string& written_in) {
  const std::size_t dot = text.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 >= text.size()) return Search::None;
  const std::string method = text.substr(dot + 1);
  std::string cls = text.substr(0, dot);
  cls = cls.substr(cls.rfind('.') == std::string::npos ? 0 : cls.rfind('.') + 1);
  // (`mod.Class` names a class by its capital; `IOLoop.current` a method.)
  if (!(method.front() >= 'a' && method.front() <= 'z') || !parser::python_class_name(cls)) return Search::None;
  Kept* found = nullptr;
  if (Search search = find_in_classes({cls}, method, caller, found, false, nullptr, -1, true); search != Search::Found)
    return search;
  if (found == nullptr || found->language != Language::Python || found->class_like) return Search::None;
  if (need_class(found->node.id)) return Search::Waiting;
  std::string returned = classes[found->node.id].returned;
  if (returned == parser::python_self_type()) returned = cls;
  if (returned.empty() || parser::python_collection_type(returned)) return Search::None;
  held = std::move(returned);
  written_in = found->node.file;
  return Search::Found;
}

Resolver::State::Search Resolver::State::python_module_field_function(const std::string& file, std::string_view module,
                                                                      const std::string& function,
                                                                      std::string_view source, Kept*& out) {
  if (need_imports(file)) return Search::Waiting;
  const auto* bindings = imports.find(file);
  if (bindings == nullptr) return Search::None;
  for (const ImportBinding& binding : *bindings) {
    if (binding.local != module) continue;
    const parser::ModuleRef ref{binding.module, parser::joined_path({parser::member_of(binding), function}), binding.local};
    const Search found = find_in_module(Language::Python, ref.module, file, split_path(ref.path), ref.local, 0, out);
    if (found == Search::Waiting) return found;
    // (A class's method of the name is no function of a module.)
    if (found == Search::Found && out != nullptr && out->node.id != source && !out->method) return found;
  }
  out = nullptr;
  return Search::None;
}

Resolver::State::Search Resolver::State::python_imported_variable_class(std::string& cls, const std::string& file) {
  if (file.empty() || !parser::is_identifier(cls) || !parser::python_class_name(cls)) return Search::Found;
  if (need_name(cls)) return Search::Waiting;
  if (std::ranges::any_of(named(fold(cls)), [&](const Kept* kept) { return kept->class_like && kept->node.name == cls; }))
    return Search::Found;
  if (need_imports(file)) return Search::Waiting;
  for (const ImportBinding& binding : module_level_imports(file)) {
    if (binding.local != cls || binding.member.empty() || binding.member == "*") continue;
    const parser::ModulePaths paths = module_paths(Language::Python, binding.module, file);
    std::string held;
    const Search found = module_variable_type(Language::Python, paths, file, binding.member, 0, held);
    if (found == Search::Waiting) return found;
    if (found == Search::Found && parser::python_class_name(held) && !parser::python_collection_type(held) &&
        held != cls) {
      cls = held.substr(held.rfind('.') == std::string::npos ? 0 : held.rfind('.') + 1);
      return Search::Found;
    }
  }
  return Search::Found;
}

Resolver::State::Search Resolver::State::stub_base_declares(const std::string& file, const std::string& name,
                                                            std::string_view method) {
  // A class the file itself defines under the name (`class socket(
  // _socket.socket)`, or a heir named as its aliased base's class) runs
  // the method it defines.
  const auto own_defines = [&]() -> std::optional<bool> {
    if (need_name(name)) return std::nullopt;
    for (Kept* kept : named(fold(name))) {
      if (!kept->class_like || kept->node.file != file || kept->node.name != name) continue;
      if (need_class(kept->node.id)) return std::nullopt;
      for (const Kept* member : classes[kept->node.id].methods)
        if (member->short_name == method) return true;
    }
    return false;
  };
  for (const ImportBinding& binding : module_level_imports(file)) {
    // (A base imported under another name is kept by the name imported:
    // `from zmq.backend import Socket as SocketBase` gives "Socket".)
    if ((binding.local != name && binding.member != name) || binding.member.empty() || binding.member == "*") continue;
    std::vector<std::string> files_found;
    if (module_files(Language::Python, module_paths(Language::Python, binding.module, file), file, files_found) ==
        Search::Waiting)
      return Search::Waiting;
    if (need_name(binding.member)) return Search::Waiting;
    const auto declared = stub_classes.find(std::string(fold(binding.member)));
    if (declared == stub_classes.end()) continue;
    for (const std::string& module_file : files_found) {
      if (!module_file.ends_with(".py")) continue;
      // A module that defines the class itself (transitions' `core.py`
      // beside its `core.pyi`) runs its own: the stub only declares it,
      // and the search goes on through that class as through any other.
      if (std::ranges::any_of(named(fold(binding.member)), [&](const Kept* kept) {
            return kept->class_like && kept->node.file == module_file && kept->node.name == binding.member;
          }))
        continue;
      const std::string stub = module_file + "i";
      for (Kept* cls : declared->second) {
        if (cls->node.file != stub || cls->node.name != binding.member) continue;
        if (need_class(cls->node.id)) return Search::Waiting;
        for (const Kept* member : classes[cls->node.id].methods) {
          if (member->short_name != method) continue;
          const std::optional<bool> own = own_defines();
          if (!own) return Search::Waiting;
          return *own ? Search::None : Search::Found;
        }
      }
    }
  }
  return Search::None;
}

Resolver::State::Search Resolver::State::python_pathlib_type(std::string_view type, const std::string& file) {
  if (file.empty()) return Search::None;
  const std::size_t dot = type.find('.');
  const std::string_view local = type.substr(0, dot);
  const std::string_view member = dot == std::string_view::npos ? std::string_view() : type.substr(dot + 1);
  if (!parser::is_identifier(local) || (dot != std::string_view::npos && !parser::python_pathlib_class(member)))
    return Search::None;
  if (need_imports(file)) return Search::Waiting;
  const bool pathlib = std::ranges::any_of(module_level_imports(file), [&](const ImportBinding& binding) {
    if (binding.local != local || binding.module != "pathlib") return false;
    return dot == std::string_view::npos ? parser::python_pathlib_class(binding.member) : binding.member.empty();
  });
  return pathlib ? Search::Found : Search::None;
}

bool Resolver::State::library_outside(const std::string& caller_file, const std::string& folder) {
  auto [verdict, fresh] = library_verdicts.try_emplace({caller_file, folder}, false);
  if (!fresh) return verdict->second;
  const std::string prefix = folder + "/";
  bool included = false;
  auto read = [&](const std::string& file) {
    const auto* found = imports.find(file);
    if (found == nullptr) return true;
    for (const ImportBinding& binding : *found) {
      if (binding.quoted || !binding.module.starts_with(prefix)) continue;
      included = true;
      // The project holds the library (or a folder named like it).
      if (!resolve_include(binding, file, caller_file).empty()) return false;
    }
    return true;
  };
  bool outside = read(caller_file);
  if (outside)
    for (std::uint32_t header : closure_of(caller_file).headers)
      if (!read(header_paths()[header])) {
        outside = false;
        break;
      }
  verdict->second = outside && included;
  return verdict->second;
}

Resolver::State::Search Resolver::State::returned_by(const std::string& function, const Kept* caller,
                                                     std::string& type, std::string* written_in) {
  const std::string_view name = parser::short_callee_name(function);
  if (name.empty() || need_name(name)) return name.empty() ? Search::None : Search::Waiting;
  Kept* made = nullptr;
  // (Set again only where a class's declaration answers below.)
  if (caller != nullptr && caller->language == Language::Cpp) field_holder = nullptr;
  // `Factory::make()`: a static method of the class the name qualifies.
  if (const std::size_t at = function.rfind("::"); at != std::string::npos) {
    std::string_view owner = std::string_view(function).substr(0, at);
    if (const std::size_t inner = owner.rfind("::"); inner != std::string_view::npos) owner = owner.substr(inner + 2);
    if (Search found = find_in_classes({std::string(owner)}, name, caller, made, false, nullptr, -1, true);
        found == Search::Waiting)
      return found;
    // A C++ method the class only declares (`virtual std::unique_ptr<const
    // Method> method(int i) const = 0;`): no node of its own, but the
    // class keeps what it returns with its fields.
    if (made == nullptr && caller != nullptr && caller->language == Language::Cpp) {
      const Search declared = declared_return(std::string(owner), name, caller, type);
      if (declared == Search::Waiting || (declared == Search::Found && !type.empty())) return declared;
      type.clear();
    }
  }
  if (made == nullptr) {
    const std::string source = caller ? caller->node.id : std::string();
    auto [probe, fresh] = probes.try_emplace({source, std::string(name)});
    if (fresh) {
      probe->second.source = source;
      probe->second.callee = std::string(name);
    }
    made = plain(probe->second, caller, false);
  }
  // A method of the caller's own class, called with its implicit `this`
  // (`auto removed = execute_logged(...)` in `Store::prune`).
  if (made == nullptr && caller != nullptr && !caller->qualifier.empty() && is_c_family(caller->language))
    if (Search found = find_in_classes({std::string(caller->qualifier)}, name, caller, made, false, nullptr, -1, true);
        found == Search::Waiting)
      return found;
  if (made == nullptr) return Search::None;
  // (A Python class made by a call is found through the caller's imports,
  // not by its name alone.)
  if (made->class_like && made->language == Language::Python) return Search::None;
  if (made->class_like) {
    type = made->node.name;
    return Search::Found;
  }
  if (made->language == Language::Python) {
    if (need_class(made->node.id)) return Search::Waiting;
    type = classes[made->node.id].returned;
    if (type.starts_with(parser::python_module_call_mark())) return python_module_call_outside(type, made->node.file);
    if (type.empty() || parser::python_collection_type(type)) return Search::None;
    // (`-> Process` of another file's `open_process`: the Process that
    // file imports, never another class of the name the caller's package
    // holds.)
    if (written_in) *written_in = made->node.file;
    return Search::Found;
  }
  auto returned = return_types.find(made->node.id);
  if (returned == return_types.end()) return Search::None;
  type = returned->second;
  return Search::Found;
}

Resolver::State::Search Resolver::State::python_module_call_outside(std::string_view returned,
                                                                    const std::string& file) {
  const std::string_view path = returned.substr(parser::python_module_call_mark().size());
  const std::vector<parser::ModuleRef> root = {{std::string(path.substr(0, path.find('.'))), {}, {}}};
  const Search held = holds_a_module(Language::Python, root, file);
  if (held == Search::Waiting) return held;
  return held == Search::None ? Search::Outside : Search::None;
}

Resolver::State::Search Resolver::State::route_function(std::string_view name, const Kept* caller, Kept*& out) {
  out = nullptr;
  if (need_name(name)) return Search::Waiting;
  const std::string caller_file = caller ? caller->node.file : std::string();
  std::tuple<bool, std::size_t> best_rank{};
  for (Kept* kept : named(fold(name))) {
    if (!kept->target || kept->method || kept->class_like || kept->node.name != name) continue;
    if (caller && kept->key != caller->key) continue;
    std::tuple<bool, std::size_t> rank{!caller_file.empty() && imported_by(caller_file, kept->node.file),
                                       shared_folders(kept->node.file, caller_file)};
    if (!out || rank > best_rank) {
      out = kept;
      best_rank = rank;
    }
  }
  return out ? Search::Found : Search::None;
}

Resolver::State::Search Resolver::State::type_alias(std::string_view name, const Kept* caller, Kept*& out) {
  out = nullptr;
  if (!parser::is_identifier(name)) return Search::None;
  if (need_name(name)) return Search::Waiting;
  const std::string caller_file = caller ? caller->node.file : std::string();
  std::tuple<bool, std::size_t> best_rank{};
  for (Kept* kept : named(fold(name))) {
    if (kept->node.node_type != "TYPE" || kept->node.name != name || kept->node.signature.empty()) continue;
    if (caller && kept->key != caller->key) continue;
    std::tuple<bool, std::size_t> rank{kept->node.file == caller_file || imported_by(caller_file, kept->node.file),
                                       shared_folders(kept->node.file, caller_file)};
    if (!out || rank > best_rank) {
      out = kept;
      best_rank = rank;
    }
  }
  return Search::Found;
}

Resolver::State::Search Resolver::State::ts_property_results(std::string_view alias_name, std::string_view property,
                                                             const Kept* caller, std::vector<std::string>& results,
                                                             bool& object_types) {
  results.clear();
  object_types = false;
  // An alias of an object type keeps no text of it: its properties are
  // kept as its fields, as an interface's are.
  const auto object_alias = [&](std::string_view name, bool& is) {
    is = false;
    if (!parser::is_identifier(name)) return Search::Found;
    if (need_name(name)) return Search::Waiting;
    bool other = false;
    for (const Kept* kept : named(fold(name))) {
      if (kept->node.name != name || !kept->class_like || (caller && kept->key != caller->key)) continue;
      if (kept->node.node_type == "TYPE" && kept->node.signature.empty()) is = true;
      else other = true;
    }
    // (A class or interface of the name too: what it declares is read
    // as the rest of the route reads it.)
    if (other) is = false;
    return Search::Found;
  };
  std::vector<std::string> objects;
  bool is = false;
  if (Search found = object_alias(alias_name, is); found != Search::Found) return found;
  if (is) {
    objects.emplace_back(alias_name);
  } else {
    Kept* alias = nullptr;
    if (Search found = type_alias(alias_name, caller, alias); found != Search::Found) return found;
    if (alias == nullptr) return Search::None;
    for (std::string_view member : parser::ts_union_members(alias->node.signature)) {
      if (Search found = object_alias(member, is); found != Search::Found) return found;
      if (!is) return Search::None;
      objects.emplace_back(member);
    }
  }
  if (objects.empty()) return Search::None;
  object_types = true;
  for (const std::string& object : objects) {
    std::string member;
    const Search found = field_of(object, parser::ts_property_result_key(property), caller, member);
    if (found == Search::Waiting) return found;
    // (A member lacking the property, or declaring it as a function of
    // no class, says nothing the rest could stand for.)
    if (found != Search::Found || member.empty()) {
      results.clear();
      return Search::Found;
    }
    results.push_back(std::move(member));
  }
  return Search::Found;
}

Resolver::State::Search Resolver::State::library_alias(std::string_view aliased, bool& library) {
  bool unread = false;
  library = parser::ts_library_alias(aliased, [&](std::string_view cls) {
    // (An unread name is read first, every one the alias asks about in
    // the same round; the answer waits for them.)
    if (need_name(cls)) {
      unread = true;
      return false;
    }
    return std::ranges::any_of(named(fold(cls)),
                               [&](const Kept* kept) { return kept->class_like && kept->node.name == cls; });
  });
  return unread ? Search::Waiting : Search::Found;
}

Resolver::State::Search Resolver::State::class_object_alias(const Kept& alias, std::string& cls) {
  cls.clear();
  if (need_class(alias.node.id)) return Search::Waiting;
  // (The walker keeps that reading where the alias's fields go.)
  constexpr std::string_view kConstructor = "['constructor']";
  const std::string& reading = classes[alias.node.id].returned;
  if (reading.ends_with(kConstructor) && parser::is_identifier(std::string_view(reading).substr(0, reading.size() - kConstructor.size())))
    cls = reading.substr(0, reading.size() - kConstructor.size());
  return Search::Found;
}

template <class Visit>
std::optional<Resolver::State::Search> Resolver::State::walk_up_classes(const std::string& cls, const Kept* caller,
                                                                        bool with_imports, Visit visit) {
  std::deque<std::string> queue{cls};
  std::unordered_set<std::string> seen;
  while (!queue.empty() && seen.size() < kMaxClasses) {
    std::string name = std::move(queue.front());
    queue.pop_front();
    if (!seen.insert(name).second) continue;
    if (need_name(name)) return Search::Waiting;
    std::vector<Kept*> found_classes = classes_named(name, caller);
    bool waiting = false;
    for (Kept* kept : found_classes)
      waiting = need_class(kept->node.id) || (with_imports && need_imports(kept->node.file)) || waiting;
    if (waiting) return Search::Waiting;
    for (Kept* kept : found_classes)
      if (std::optional<Search> stop = visit(*kept, queue)) return stop;
  }
  return std::nullopt;
}

Resolver::State::Search Resolver::State::extends_package_class(const std::string& cls, const Kept* caller) {
  return walk_up_classes(cls, caller, /*with_imports=*/true,
                         [&](const Kept& kept, std::deque<std::string>& queue) -> std::optional<Search> {
                           for (const std::string& base : classes[kept.node.id].bases) {
                             if (imported_from_package(kept.node.file, base)) return Search::Found;
                             queue.push_back(base);
                           }
                           return std::nullopt;
                         })
      .value_or(Search::None);
}

Resolver::State::Search Resolver::State::package_base_member(const std::string& cls, std::string_view method,
                                                              const Kept* caller) {
  const std::string abstract = std::string(method) + "()";
  const std::string signature = parser::ts_signature_key(method);
  bool beyond = false;
  std::optional<Search> stop = walk_up_classes(
      cls, caller, /*with_imports=*/true, [&](const Kept& kept, std::deque<std::string>& queue) -> std::optional<Search> {
        // (`interface TLSyncStorageTransaction extends SynchronousStorage`
        // declaring `getClock()` itself: an implementer's runs, whichever
        // base is a package's.)
        const ClassFacts& facts = classes[kept.node.id];
        if (holds_field(kept, abstract) || holds_field(kept, signature) ||
            std::ranges::any_of(facts.methods, [&](const Kept* m) { return m->short_name == method; }))
          return Search::None;
        // (So is the language's library interface no file imports:
        // langium's `interface TreeIterator<T> extends IterableIterator<T>`
        // declares `prune()`; its `next()` is the library's, never the
        // `next` arrow of the one object literal that implements it.)
        for (const std::string& base : facts.bases) {
          const std::string_view head = parser::short_callee_name(base);
          if (imported_from_package(kept.node.file, base)) {
            beyond = true;
          } else if (parser::ts_library_type(head)) {
            if (need_name(std::string(head))) return Search::Waiting;
            if (classes_named(std::string(head), caller).empty()) beyond = true;
            else queue.push_back(base);
          } else {
            queue.push_back(base);
          }
        }
        return std::nullopt;
      });
  if (stop) return *stop;
  return beyond ? Search::Found : Search::None;
}

Resolver::State::Search Resolver::State::interface_signature(const std::string& cls, std::string_view method,
                                                              const Kept* caller, std::string& signature,
                                                              std::string& file) {
  signature.clear();
  file.clear();
  const std::string key = parser::ts_signature_key(method);
  return walk_up_classes(cls, caller, /*with_imports=*/false,
                         [&](const Kept& kept, std::deque<std::string>& queue) -> std::optional<Search> {
                           const ClassFacts& facts = classes[kept.node.id];
                           if (auto written = facts.fields.find(key); written != facts.fields.end()) {
                             signature = written->second;
                             file = kept.node.file;
                             return Search::Found;
                           }
                           for (const std::string& base : facts.bases)
                             queue.emplace_back(parser::short_callee_name(base));
                           return std::nullopt;
                         })
      .value_or(Search::Found);
}

Resolver::State::Search Resolver::State::own_class_base(const Kept& caller, const std::string& name,
                                                        const Kept*& heir, std::string& marker, std::string* lookup) {
  heir = nullptr;
  if (need_name(name)) return Search::Waiting;
  bool unread = false;
  for (const Kept* written : named(fold(name))) {
    if (written->node.file != caller.node.file) continue;
    const auto base = parser::marked_base(written->node.name);
    if (!base || base->name != name) continue;
    const std::string heir_name(base->heir);
    if (need_name(heir_name)) {
      unread = true;
      continue;
    }
    for (const Kept* cls : named(fold(heir_name))) {
      if (!cls->class_like || cls->node.file != caller.node.file || parser::is_inheritance_marker(cls->node.name) ||
          (cls->node.name != heir_name && !cls->node.name.ends_with("::" + heir_name)))
        continue;
      if (need_class(cls->node.id)) {
        unread = true;
        continue;
      }
      const std::vector<Kept*>& methods = classes[cls->node.id].methods;
      if (std::ranges::find(methods, &caller) != methods.end()) {
        heir = cls;
        marker = written->node.name;
        if (lookup) *lookup = written->node.base_lookup.value_or("");
      }
    }
  }
  if (unread) return Search::Waiting;
  return heir != nullptr ? Search::Found : Search::None;
}

bool Resolver::State::imported_from_package(const std::string& file, std::string_view name) {
  return std::ranges::any_of(imports[file], [&](const ImportBinding& binding) {
    return binding.local == name && !binding.module.empty() && binding.module.front() != '.' &&
           binding.module.front() != '/';
  });
}

bool Resolver::State::type_from_package(const std::string& file, std::string_view name) {
  if (imported_from_package(file, name)) return true;
  const auto types = package_types.find(file);
  return types != package_types.end() && types->second.contains(std::string(name));
}

Resolver::State::Search Resolver::State::ts_route_class(std::string_view name, const std::string& declared_in,
                                                        const Kept* caller) {
  if (name.empty() || !parser::is_identifier(name) || declared_in.empty()) return Search::None;
  if (need_imports(declared_in)) return Search::Waiting;
  // (A name the file takes from a module of its own folder tree, or none
  // at all, a type parameter's, says nothing here; one of the browser's
  // types, which no file imports, does.)
  if (!type_from_package(declared_in, name) &&
      (!parser::ts_dom_type(name) ||
       std::ranges::any_of(imports[declared_in], [&](const ImportBinding& binding) { return binding.local == name; })))
    return Search::None;
  if (need_name(name)) return Search::Waiting;
  const std::vector<Kept*> found = classes_named(name, caller);
  if (type_from_package(declared_in, name)) return found.empty() ? Search::Outside : Search::Found;
  // A browser's type the file does not import is the global one: another
  // module's own declaration of the name (Effect's Virtualizer keeps an
  // `interface Window` of its rows) is never seen unimported. Only the
  // file's own, a declaration file's, a name it imports as a type, or one
  // of a module it imports (`Html.VoidElement` of `import type * as Html`)
  // stands for it.
  // (Seen from the caller's file too: a fluent method's `this` is the
  // caller's object, which the file declaring the method need not import.)
  const auto sees = [&](const std::string& file) {
    const auto type_names = project_type_names.find(file);
    if (type_names != project_type_names.end() && type_names->second.contains(std::string(name))) return true;
    return std::ranges::any_of(found, [&](const Kept* kept) {
      return kept->node.file == file || kept->node.file.ends_with(".d.ts") || imported_by(file, kept->node.file) ||
             type_imported_by(file, kept->node.file);
    });
  };
  const bool seen = sees(declared_in) || (caller != nullptr && !caller->node.file.empty() &&
                                          caller->node.file != declared_in && sees(caller->node.file));
  return seen ? Search::Found : Search::Outside;
}

Resolver::State::Search Resolver::State::namespace_function(const std::string& space, std::string_view name,
                                                             const Kept& caller, Kept*& out) {
  out = nullptr;
  if (caller.node.file.empty()) return Search::None;
  if (need_imports(caller.node.file)) return Search::Waiting;
  for (const ImportBinding& binding : module_level_imports(caller.node.file)) {
    if (binding.local != space || !binding.member.empty() || binding.default_export ||
        !(binding.module.starts_with("./") || binding.module.starts_with("../")))
      continue;
    return find_in_module(caller.language, binding.module, caller.node.file, {std::string(name)}, binding.local, 0,
                          out);
  }
  return Search::None;
}

Resolver::State::Search Resolver::State::module_variable_type(const Kept& caller, const std::string& name,
                                                              std::string& type, std::string& file) {
  type.clear();
  file.clear();
  const std::string& own = caller.node.file;
  if (own.empty()) return Search::Found;
  const std::unordered_map<std::string, std::string>* variables = nullptr;
  if (file_variables(own, variables) == Search::Waiting) return Search::Waiting;
  if (auto held = variables->find(name); held != variables->end()) {
    type = held->second;
    file = own;
    return Search::Found;
  }
  if (need_imports(own)) return Search::Waiting;
  for (const ImportBinding& binding : module_level_imports(own)) {
    if (binding.local != name || binding.default_export || !parser::is_identifier(member_of(binding)) ||
        !(binding.module.starts_with("./") || binding.module.starts_with("../")))
      continue;
    std::vector<std::string> files;
    if (module_files(caller.language, module_paths(caller.language, binding.module, own), own, files) ==
        Search::Waiting)
      return Search::Waiting;
    for (const std::string& module_file : files) {
      if (file_variables(module_file, variables) == Search::Waiting) return Search::Waiting;
      if (auto held = variables->find(std::string(member_of(binding))); held != variables->end()) {
        type = held->second;
        file = module_file;
        return Search::Found;
      }
    }
    break;
  }
  return Search::Found;
}

Resolver::State::Search Resolver::State::ts_route(const CallEvidence& evidence, const Kept* caller,
                                                  std::string& type) {
  route_class_object = false;
  route_property_union = false;
  std::string current = evidence.holder;
  // The file whose declarations name `current`: the caller's for the
  // holder, then the file of the class each step read.
  std::string declared_in = caller ? caller->node.file : std::string();
  const auto file_of_class = [&](const std::string& cls) {
    for (const Kept* kept : named(fold(cls)))
      if (kept->class_like && kept->node.name == cls && (caller == nullptr || kept->key == caller->key))
        return kept->node.file;
    return std::string();
  };
  // The type the route has reached, as declared (`Map<unknown,Index>` of a
  // field), for the language's own collections, whose class says nothing.
  std::string written;
  // The type arguments, by place, the caller's object was written with
  // (`signer: AbstractSigner<JsonRpcApiProvider>`, kept as
  // "AbstractSigner<JsonRpcApiProvider>"), for its first field.
  std::vector<std::string> given;
  if (const std::size_t open = current.find('<');
      open != std::string::npos && current.ends_with('>') && parser::is_identifier(current.substr(0, open))) {
    for (std::string_view argument : base::split_outside_brackets(
             std::string_view(current).substr(open + 1, current.size() - open - 2), ','))
      given.emplace_back(base::trim(argument));
    current.resize(open);
  }
  Kept* function = nullptr;
  // The signature of a module variable the route's first call runs, and
  // the file declaring it, where no function of the name is.
  std::string variable_signature, variable_file;
  if (current.ends_with("()")) {
    current.resize(current.size() - 2);
    Search found = route_function(current, caller, function);
    // `withFiber((fiber) => fiber.getRef(..))` of a module variable
    // declared with a function type (`const withFiber: <A>(evaluate:
    // (fiber: FiberImpl) => A) => A = makePrimitive(..)`): that type is
    // the signature of what runs, whatever value gives it, and types the
    // callback's parameter. (Only a callback's: a module's `const fiber =
    // withFiber(succeed)` took a parameter of that name the walker had not
    // bound, Effect's `[evaluate](this: any, fiber)`, for the variable.)
    if (found == Search::None && caller != nullptr && is_script_family(caller->language) &&
        parser::is_identifier(current) && !evidence.fields.empty() &&
        evidence.fields.front().kind == parser::FieldHop::Kind::Argument) {
      std::string declared_type;
      if (module_variable_type(*caller, current, declared_type, variable_file) == Search::Waiting)
        return Search::Waiting;
      if (std::optional<std::string> signature = parser::ts_function_type_signature(declared_type)) {
        variable_signature = std::move(*signature);
        found = Search::Found;
      }
    }
    // What a function of another package returns (`computed(...)` of
    // `@tldraw/state`), which the project defines no function of: an
    // object of that package, whose methods are none of the project's.
    // (What those methods return may be the project's again, `atom<Vec>()
    // .get()`, which only the package's declarations say.)
    // So is what a package's function gives through its module's import
    // (`http2.connect(..)` of `import * as http2 from 'http2'`), and what
    // the runtime's own function gives (`setTimeout(..)`, a timer; not
    // `require(..)`, which gives a module of the project).
    // (And so are its fields, `const anchor = $createRangeSelection().anchor`
    // of lexical's: a package's object holds the package's.)
    const bool package_fields =
        evidence.fields.size() > 1 && std::all_of(evidence.fields.begin() + 1, evidence.fields.end(), [](const auto& h) {
          return h.kind == parser::FieldHop::Kind::Field && parser::is_identifier(h.name);
        });
    if (found == Search::None && caller && !caller->node.file.empty() &&
        (evidence.fields.size() == 1 || package_fields)) {
      if (need_imports(caller->node.file)) return Search::Waiting;
      if (imported_from_package(caller->node.file, current)) return Search::Outside;
      const std::string_view head = std::string_view(current).substr(0, current.find('.'));
      if (head.size() < current.size() && parser::is_identifier(head) &&
          parser::is_identifier(std::string_view(current).substr(head.size() + 1)) &&
          imported_from_package(caller->node.file, head))
        return Search::Outside;
      const parser::CallRules& rules = parser::call_rules(caller->language);
      const bool runtime = rules.builtins && rules.builtins->contains(current) && current != "require";
      if (runtime && need_name(current)) return Search::Waiting;
      if (runtime &&
          std::ranges::none_of(named(fold(current)), [&](const Kept* kept) { return kept->node.name == current; }))
        return Search::Outside;
    }
    if (found != Search::Found) return found;
    current.clear();
  } else if (caller != nullptr && parser::is_identifier(current) && !caller->node.file.empty()) {
    // `storage: Storage` of `import { ExclusiveStorage as Storage } from
    // '../storage/storage'`: the module's class of the name imported, not
    // a type of the project named as the file renamed it (that module's own
    // `type Storage`).
    if (need_imports(caller->node.file)) return Search::Waiting;
    for (const ImportBinding& binding : module_level_imports(caller->node.file))
      if (binding.local == current && !binding.default_export && parser::is_identifier(member_of(binding)) &&
          member_of(binding) != current && (binding.module.starts_with("./") || binding.module.starts_with("../"))) {
        current = std::string(member_of(binding));
        break;
      }
  }
  // Takes the route on to what hop `at` holds: true when that was the last
  // hop, and `type` is then the answer.
  const auto go_on_to = [&](std::string held, std::size_t at) {
    if (at + 1 == evidence.fields.size()) {
      type = std::move(held);
      return true;
    }
    current = std::string(parser::ts_type_class(held));
    written = std::move(held);
    function = nullptr;
    return false;
  };
  for (std::size_t i = 0; i < evidence.fields.size(); ++i) {
    const parser::FieldHop& hop = evidence.fields[i];
    if (hop.kind == parser::FieldHop::Kind::Field && hop.name.size() > 3 && hop.name.starts_with('[') &&
        hop.name.ends_with(']') && hop.name.substr(1).starts_with(parser::kDiscriminant)) {
      // `point.type === 'element'`: of a union of object types, the one
      // member whose property is that literal; anything else as it was.
      // `point.type !== 'element'` (or the else of `===`): the one member
      // left, only when every member writes its literal (a member that
      // does not may be what the object is).
      const std::string_view test = std::string_view(hop.name).substr(2, hop.name.size() - 3);
      const std::size_t split = test.find_first_of("=!");
      const bool excluded = split != std::string_view::npos && test[split] == '!';
      std::string held = written.empty() ? current : written;
      Kept* alias = nullptr;
      if (split != std::string_view::npos && parser::is_identifier(current)) {
        if (Search found = type_alias(current, caller, alias); found == Search::Waiting) return found;
      }
      if (alias != nullptr) {
        const std::string property(test.substr(0, split));
        const std::string_view value = test.substr(split + 1);
        std::vector<std::string> matching;
        for (std::string_view member : parser::ts_union_members(alias->node.signature)) {
          if (!parser::is_identifier(member)) {
            matching.clear();
            break;
          }
          // (A member that is a union itself, `type B = D | E`, is what
          // is left only in part when one of its literals is ruled out.)
          if (excluded) {
            Kept* inner = nullptr;
            if (Search found = type_alias(std::string(member), caller, inner); found == Search::Waiting) return found;
            if (inner != nullptr && parser::ts_union_members(inner->node.signature).size() > 1) {
              matching.clear();
              break;
            }
          }
          std::string literal;
          const Search found = field_of(std::string(member), parser::ts_property_literal_key(property), caller, literal);
          if (found == Search::Waiting) return found;
          if (excluded && found != Search::Found) {
            matching.clear();
            break;
          }
          if (found == Search::Found && (literal == value) != excluded) matching.emplace_back(member);
        }
        if (matching.size() == 1) held = matching.front();
      }
      if (go_on_to(std::move(held), i)) return Search::Found;
      continue;
    }
    if (hop.kind == parser::FieldHop::Kind::Field) {
      // A field of the class so far, by the types its node keeps.
      std::string held;
      if (hop.name == parser::kIteratedElement || hop.name == parser::kForEachValue) {
        // `for (const x of ...)`: an element of what the route reached;
        // `.forEach((x) => ...)`: an element, or a Map's value.
        std::optional<std::string_view> element = hop.name == parser::kForEachValue
                                                      ? parser::ts_for_each_value(written)
                                                      : parser::ts_element_type(written);
        if (!element) return Search::None;
        held = std::string(*element);
      } else {
        if (current.empty()) return Search::None;
        // `c.req.headers` of a field declared `Request`: a field of an
        // object of the runtime's own class is the runtime's. (Not one
        // written with type arguments, whose fields may hold them.)
        if (parser::ts_runtime_class(current) && written.find('<') == std::string::npos) {
          if (need_name(current)) return Search::Waiting;
          if (std::ranges::none_of(named(fold(current)), [&](const Kept* kept) {
                return kept->class_like && kept->node.name == current;
              }))
            return Search::Outside;
        }
        if (Search kept = ts_route_class(current, declared_in, caller); kept == Search::Waiting || kept == Search::Outside)
          return kept;
        Search found = field_of(current, hop.name, caller, held, i == 0 ? given : std::vector<std::string>{});
        if (found == Search::Waiting) return found;
        // (An argument the caller gave is named as the caller's file names it.)
        const bool caller_given = i == 0 && found == Search::Found && !given.empty() && given_argument_held;
        // `node.constructor`: the object's class itself, unless the class
        // declares the field as something else; a call on it runs a static
        // method.
        // (Only for a class the project holds: `typeof config` of a
        // variable names no class's statics.)
        if (found == Search::None && hop.name == "constructor" && i + 1 == evidence.fields.size() &&
            std::ranges::any_of(named(fold(current)),
                                [&](const Kept* kept) { return kept->class_like && kept->node.name == current; })) {
          type = current;
          route_class_object = true;
          return Search::Found;
        }
        // (`tr.before` of `class Transaction extends Transform`, Transform
        // a package's: a field the package's class declares, whose value
        // is the package's object.)
        if (found == Search::None) {
          if (Search beyond = extends_package_class(current, caller); beyond != Search::None)
            return beyond == Search::Found ? Search::Outside : beyond;
        }
        if (found != Search::Found) return found;
        declared_in = caller_given && caller ? caller->node.file : file_of_class(current);
        // (`form: FieldApiOptions<T>['form']`: the field that type picks.)
        for (int picks = 0; picks < 8; ++picks) {
          std::optional<std::pair<std::string_view, std::string_view>> access = parser::ts_indexed_access(held);
          if (!access) break;
          const std::string object(access->first), key(access->second);
          // (`logger: typeof debugLogger`, kept as the variable's
          // 'constructor', of a variable holding no class: the call runs
          // that variable's own function, which the declaring file's
          // import of it names.)
          if (key == "constructor" && i + 1 == evidence.fields.size() && parser::is_identifier(object) &&
              !declared_in.empty()) {
            if (need_name(object)) return Search::Waiting;
            if (std::ranges::none_of(named(fold(object)),
                                     [&](const Kept* kept) { return kept->class_like && kept->node.name == object; })) {
              route_typeof_holder = object;
              route_typeof_file = declared_in;
              type = std::move(held);
              return Search::Found;
            }
          }
          std::string picked;
          if (Search found = field_of(object, key, caller, picked); found != Search::Found) return found;
          held = std::move(picked);
        }
        // `private x = atom(...)`: what the function returns, as the
        // declaring file names it; another package's function gives an
        // object of that package.
        if (held.ends_with("()")) {
          const std::string made = held.substr(0, held.size() - 2);
          if (!parser::is_identifier(made) || declared_in.empty()) return Search::None;
          if (need_imports(declared_in)) return Search::Waiting;
          if (imported_from_package(declared_in, made)) return i + 1 == evidence.fields.size() ? Search::Outside : Search::None;
          Kept* maker = nullptr;
          if (Search found = route_function(made, caller, maker); found != Search::Found) return found;
          std::optional<std::string_view> returned = parser::ts_signature_return_type(maker->node.signature);
          if (!returned) {
            // (`private a = makeA()` of a factory writing no result: its
            // literal's functions, as for a local given the call.)
            if (i + 1 == evidence.fields.size()) deciding_result_of = maker;
            return Search::None;
          }
          held = std::string(*returned);
        }
      }
      if (go_on_to(std::move(held), i)) return Search::Found;
      // (An array's elements are reached by iterating it.)
      if (current.empty() && evidence.fields[i + 1].name != parser::kIteratedElement &&
          evidence.fields[i + 1].name != parser::kForEachValue)
        return Search::None;
      continue;
    }
    // A method of the language's own collection the route reached (`get`
    // of a `Map<unknown,Foo>` field, its `values`): what its type arguments
    // say it gives, unless the project has a class of that name.
    std::string_view collection;
    const bool map_values = hop.name == "values";
    // (`registeredNodes.get(type)` of `type RegisteredNodes = Map<string,
    // RegisteredNode>`: the collection the alias names.)
    if (hop.kind == parser::FieldHop::Kind::Returns && !current.empty() && written.find('<') == std::string::npos) {
      Kept* alias = nullptr;
      if (Search found = type_alias(current, caller, alias); found == Search::Waiting) return found;
      if (alias && parser::ts_collection_result(alias->node.signature, map_values ? std::string_view("get")
                                                                                  : std::string_view(hop.name),
                                                nullptr))
        written = alias->node.signature;
    }
    if (std::optional<std::string_view> given =
            hop.kind == parser::FieldHop::Kind::Returns && !current.empty()
                ? parser::ts_collection_result(written, map_values ? std::string_view("get") : std::string_view(hop.name),
                                               &collection)
                : std::nullopt) {
      if (need_name(collection)) return Search::Waiting;
      if (std::ranges::none_of(named(fold(collection)),
                               [&](const Kept* kept) { return kept->class_like && kept->node.name == collection; })) {
        if (go_on_to(std::string(*given) + (map_values ? "[]" : ""), i)) return Search::Found;
        continue;
      }
    }
    // `pool.getConnection().then((c) => c.release())`: a promise's `then`
    // hands its first callback what the promise resolves to.
    if (hop.kind == parser::FieldHop::Kind::Argument && hop.name == "then" && hop.argument == 0 &&
        hop.parameter == 0)
      if (std::optional<std::string_view> promised = parser::ts_promised_type(written)) {
        if (go_on_to(std::string(*promised), i)) return Search::Found;
        continue;
      }
    // `selection.anchor.getNode()` of `anchor: PointType`, `type PointType =
    // TextPointType | ElementPointType`, object types each declaring
    // `getNode: () => TextNode` (`() => ElementNode`): what the property's
    // function gives, the one class where every member gives it, else all
    // of them for the last step, whose call the classes must agree on.
    // (Where the members' results part and a step follows, the route stops
    // with no target: a class by the name would as likely be wrong.)
    if (hop.kind == parser::FieldHop::Kind::Returns && !current.empty() && !hop.name.empty() &&
        written.find('<') == std::string::npos) {
      std::vector<std::string> results;
      bool object_types = false;
      if (Search read = ts_property_results(current, hop.name, caller, results, object_types); read == Search::Waiting)
        return read;
      if (object_types && !results.empty()) {
        std::vector<std::string> classes;
        for (const std::string& result : results) {
          const std::string cls(parser::ts_result_class(result));
          if (cls.empty()) return Search::None;
          if (std::ranges::find(classes, cls) == classes.end()) classes.push_back(cls);
        }
        if (classes.size() == 1) {
          if (i + 1 == evidence.fields.size()) {
            type = results.front();
            return Search::Found;
          }
          current = classes.front();
          written = results.front();
          function = nullptr;
          continue;
        }
        if (i + 1 != evidence.fields.size()) {
          // (`anchor.getNode().getTopLevelElementOrThrow()`: a method every
          // class runs the same of goes on from that method.)
          const parser::FieldHop& next = evidence.fields[i + 1];
          if (next.kind != parser::FieldHop::Kind::Returns || next.name.empty()) return Search::Outside;
          Kept* agreed = nullptr;
          for (const std::string& cls : classes) {
            Kept* found_in = nullptr;
            const Search found = find_in_classes({cls}, next.name, caller, found_in, false, nullptr, -1, true);
            if (found == Search::Waiting) return found;
            if (found != Search::Found || found_in == nullptr || (agreed != nullptr && agreed != found_in))
              return Search::Outside;
            agreed = found_in;
          }
          current = classes.front();
          written = results.front();
          function = nullptr;
          continue;
        }
        type.clear();
        for (const std::string& cls : classes) type += (type.empty() ? "" : " | ") + cls;
        route_property_union = true;
        return Search::Found;
      }
    }
    // The function or method whose signature this step reads (or an
    // interface's signature of it, and the interface's file).
    Kept* declared = nullptr;
    std::string signed_by, signed_in;
    if (hop.name.empty()) {
      declared = function;
      if (declared == nullptr && !variable_signature.empty()) {
        signed_by = std::exchange(variable_signature, std::string());
        signed_in = variable_file;
      }
    } else if (!current.empty()) {
      if (Search kept = ts_route_class(current, declared_in, caller); kept == Search::Waiting || kept == Search::Outside)
        return kept;
      Search found = find_in_classes({current}, hop.name, caller, declared, false, nullptr, -1, true);
      // (`storage.transaction((txn) => ..)` of `storage: TLSyncStorage<R>`,
      // an interface whose `transaction` is only a signature: the callback
      // is given what that signature writes. So is what the call gives:
      // `stream(uris).concat(more).toSet()` of langium's `interface
      // Stream<T>`, whose `concat` gives a `Stream<T | T2>` and `toSet` a
      // library Set, never a project class's `has` by the name.)
      if (found == Search::None && (hop.kind == parser::FieldHop::Kind::Argument ||
                                    hop.kind == parser::FieldHop::Kind::Returns)) {
        found = interface_signature(current, hop.name, caller, signed_by, signed_in);
        if (found == Search::Found) found = signed_by.empty() ? Search::None : found;
      }
      // (`ProtobufWriter.make()` of `import * as ProtobufWriter from
      // './ProtobufWriter'`, a module holding a class of its own name: the
      // module's function `make`, whose result the route reads, not a
      // static method of that class.)
      // (Only where it declares a class of the project as its result: an
      // interface's object, `Prompt.Prompt<number>` of Effect CLI's
      // `integer(..)`, may be any implementer's, or a package's.)
      if (found == Search::None && i == 0 && hop.kind == parser::FieldHop::Kind::Returns && caller != nullptr) {
        found = namespace_function(current, hop.name, *caller, declared);
        if (found == Search::Found && declared->class_like) found = Search::None;
        if (found == Search::Found) {
          const std::optional<std::string_view> result = parser::ts_signature_return_type(declared->node.signature);
          const std::string cls = result ? std::string(parser::ts_result_class(*result)) : std::string();
          if (cls.empty() || !parser::is_identifier(cls)) {
            found = Search::None;
          } else if (need_name(cls)) {
            return Search::Waiting;
          } else if (std::ranges::none_of(named(fold(cls)), [&](const Kept* kept) {
                       return kept->class_like && kept->node.node_type == "CLASS" && kept->node.name == cls;
                     })) {
            found = Search::None;
          }
        }
      }
      if (found != Search::Found) return found;
    }
    if (declared == nullptr && signed_by.empty()) return Search::None;
    declared_in = declared != nullptr ? declared->node.file : signed_in;
    std::optional<std::string_view> held;
    const std::string& signature = declared != nullptr ? declared->node.signature : signed_by;
    if (hop.kind == parser::FieldHop::Kind::Returns) {
      held = parser::ts_signature_return_type(signature);
    } else if (auto parameter = parser::ts_signature_parameter_type(signature, static_cast<std::size_t>(hop.argument))) {
      held = parser::ts_function_type_parameter(*parameter, static_cast<std::size_t>(hop.parameter));
      // `listener: Listener` of `type Listener = (focused: boolean) => void`:
      // the function type the alias names.
      if (!held) {
        Kept* alias = nullptr;
        if (Search found = type_alias(parser::ts_type_class(*parameter), caller, alias); found == Search::Waiting)
          return found;
        if (alias) held = parser::ts_function_type_parameter(alias->node.signature, static_cast<std::size_t>(hop.parameter));
      }
    }
    // `timer = (t) => this.#clock.get(t)`, an arrow writing no result: its
    // walker kept the method it hands on ("Clock.get()", the class as the
    // arrow's file names it), whose own result is the answer.
    for (int forwarded = 0; hop.kind == parser::FieldHop::Kind::Returns && held && forwarded < 4; ++forwarded) {
      const auto handed = parser::ts_forwarded_result(*held);
      if (!handed) break;
      const std::string cls(handed->first);
      const std::string method(handed->second);
      if (Search kept = ts_route_class(cls, declared_in, caller); kept == Search::Waiting || kept == Search::Outside)
        return kept;
      Kept* called = nullptr;
      if (Search found = find_in_classes({cls}, method, caller, called, false, nullptr, -1, true); found != Search::Found)
        return found;
      declared_in = called->node.file;
      held = parser::ts_signature_return_type(called->node.signature);
    }
    if (!held) {
      // `const m = make(); m.run()` with no result type written: what make
      // returns is known only from its body (an object literal's `run`).
      if (hop.kind == parser::FieldHop::Kind::Returns && i + 1 == evidence.fields.size()) deciding_result_of = declared;
      return Search::None;
    }
    // (`tag(n): this`, a fluent method: the object it was called on.)
    const std::string fluent = hop.kind == parser::FieldHop::Kind::Returns && *held == "this" ? current : std::string();
    if (!fluent.empty()) held = fluent;
    // (`this.top()` in `class ParserState extends Stack<Node,
    // ParserStackElement>` of the base's `top = (): Element | undefined`:
    // the argument an heir or the caller's value gave the parameter, as
    // the file that wrote it names it.)
    std::string argument;
    if (hop.kind == parser::FieldHop::Kind::Returns && fluent.empty() && !current.empty() && !hop.name.empty()) {
      reading_result_parameter = true;
      const Search found = field_of(current, hop.name + "()", caller, argument, i == 0 ? given : std::vector<std::string>{});
      reading_result_parameter = false;
      if (found == Search::Waiting) return found;
      if (found == Search::Found && !argument.empty()) {
        declared_in = given_argument_held && caller     ? caller->node.file
                      : field_holder != nullptr ? field_holder->node.file
                                                : declared_in;
        held = argument;
      }
    }
    if (i + 1 == evidence.fields.size()) {
      type = std::string(*held);
      return Search::Found;
    }
    // (`boolean | BNode<K, V>`: what a method is called on is the class.)
    current = std::string(hop.kind == parser::FieldHop::Kind::Returns ? parser::ts_result_class(*held)
                                                                       : parser::ts_type_class(*held));
    written = std::string(*held);
    function = nullptr;
    // (`items(): Part[]` of `for (const p of b.items())`: an array's
    // elements are reached by iterating it, as of a field.)
    if (current.empty() && evidence.fields[i + 1].name != parser::kIteratedElement &&
        evidence.fields[i + 1].name != parser::kForEachValue)
      return Search::None;
  }
  return Search::None;
}

Resolver::State::Groups& Resolver::State::groups_of(const std::string& lower) { return groups[lower]; }

const std::vector<Kept*>& Resolver::State::group_in(Groups& groups, const std::string& lower, Grouping grouping,
                                                     std::string_view key, std::string_view name) {
  static const std::vector<Kept*> none;
  // Each grouping is made on the first call that needs it: a name can have
  // thousands of candidates that most calls would skip one by one.
  auto make = [&](auto& map, auto key_of) {
    if (map) return;
    map.emplace();
    for (Kept* kept : named(lower)) {
      if (!kept->target) continue;
      key_of(*map, kept, std::string_view(kept->node.name));
      // A C++ method out of class is found by its method's name too.
      if (!kept->qualifier.empty()) key_of(*map, kept, kept->short_name);
    }
  };
  switch (grouping) {
    case Grouping::KeyAndName: {
      make(groups.by_key_and_name, [](auto& map, Kept* kept, std::string_view as) { map[{kept->key, as}].push_back(kept); });
      auto found = groups.by_key_and_name->find({key, name});
      return found == groups.by_key_and_name->end() ? none : found->second;
    }
    case Grouping::Key: {
      make(groups.by_key, [](auto& map, Kept* kept, std::string_view as) {
        if (as == kept->node.name) map[kept->key].push_back(kept);
      });
      auto found = groups.by_key->find(key);
      return found == groups.by_key->end() ? none : found->second;
    }
    case Grouping::Exact: {
      make(groups.by_exact, [](auto& map, Kept* kept, std::string_view as) { map[as].push_back(kept); });
      auto found = groups.by_exact->find(name);
      return found == groups.by_exact->end() ? none : found->second;
    }
  }
  return none;
}

// Ranks a C-family type below every function of its name, whatever the
// build fit says (build_fit gives 0 to 2).
constexpr int kTypeOfAFunctionsName = 3;
// Ranks a function the call's argument count cannot run below every one
// it can, a type included.
constexpr int kArgumentsOutOfReach = 8;

Kept* Resolver::State::plain(const PendingCall& call, const Kept* caller, bool member, int arity) {
  auto& cached = groups_by_callee[lasting_callee(call)];
  if (cached.first == nullptr) {
    std::string lower(fold(call.callee));
    cached.first = &groups_of(lower);
    cached.second = lower;
  }
  Groups& groups = *cached.first;
  const std::string& lower = cached.second;
  const bool caller_known = caller != nullptr && !caller->node.file.empty();
  if (!caller_known) {
    // A caller the graph does not hold: the first candidate of the name.
    for (Kept* kept : group_in(groups, lower, Grouping::Exact, {}, call.callee))
      if (kept->node.id != call.source) return kept;
    return nullptr;
  }
  const std::string& file = caller->node.file;
  auto memo_key = std::make_tuple(std::string_view(file), lasting_callee(call), member);
  // A counted call's choice among overloads is its own, not the file's;
  // so is a global call's (`::f()` skips the methods `f()` may reach).
  const bool memoised = arity < 0 && !deciding_global && !deciding_namespace && deciding_const < 0 &&
                        !deciding_included && !deciding_declared_type && deciding_result_of == nullptr &&
                        !deciding_override && !deciding_own_method && !deciding_free_only && !deciding_members_out &&
                        !deciding_package_name && deciding_enclosing_namespace.empty() && !deciding_routed &&
                        !deciding_from_left_out;
  if (auto memo = plain_memo.find(memo_key); memoised && memo != plain_memo.end()) {
    // The memo holds the choice for the file; the caller itself is never it.
    if (memo->second == nullptr || memo->second->node.id != call.source) return memo->second;
  }
  const bool exact = caller->key != std::string_view("php");
  const std::vector<Kept*>& group = exact ? group_in(groups, lower, Grouping::KeyAndName, caller->key, call.callee)
                                          : group_in(groups, lower, Grouping::Key, caller->key, {});
  const Language language = caller->language;
  const parser::CallRules& rules = parser::call_rules(language);
  // (TypeScript: `x.set()` on an object the call cannot type runs no other
  // file's plain function `set`, which only its module, reached through
  // an import, would hold: a method or an object's function does.)
  // (Nor does Rust's: `end_ptr.sub(n)` is a method, never another file's
  // `fn sub`.)
  const bool methods_only = member && (rules.member_calls == parser::MemberCalls::Methods ||
                                       language == Language::TypeScript || language == Language::Tsx ||
                                       language == Language::Rust);
  // A bare name never reaches a method of another file's class.
  const bool functions_only = !member && rules.bare_calls != parser::BareCalls::Anything;
  const bool c_family = is_c_family(language);
  const bool imports_rank = !c_family && imports.contains(file);
  // A Go method of another package is reached only through an object of
  // one of its types, which the file names through an import: a method
  // called on some object ends in the caller's own package (its folder) or
  // in one the file imports, never in an unrelated package that has a
  // method of that name.
  const bool go = language == Language::Go;
  const bool go_packages_only = go && member && imports_rank;
  // C++: a member call on an object the file cannot type (`raw->run()` on
  // a lambda's capture) still runs a method of a class whose definition
  // the caller sees. Written in a source file's class body (an unnamed
  // namespace's worker, a pimpl's struct), a method is that file's alone
  // (but for an override of a method the object's class only declares);
  // an unqualified definition of a source is that or a namespace's free
  // function, which no member call reaches; a class is constructed, never
  // called on an object. A header's method counts where the caller
  // includes the header (itself or through its headers); a method defined
  // out of class (`Foo::m`) is reached through its class's header.
  const bool cpp_member = member && language == Language::Cpp;
  // (Where every candidate the call fits is held by a class, the holding
  // may be a class whose rows the grammar ran on past its end, an `#if`
  // in a constructor's initializer list: the match stands.)
  const bool free_candidate = deciding_namespace && std::ranges::any_of(group, [&](const Kept* kept) {
                                return kept->target && !kept->class_like && !kept->class_held &&
                                       kept->node.file != file && kept->written_fit(arity, deciding_kinds) >= 0;
                              });
  // (So, for a bare name in a class's member whose hierarchy has none of
  // it, may a free function's: another class's method is left out only
  // where the caller sees a free or namespace function the call fits, in
  // a header it includes or a source implementing one.)
  bool free_seen = false;
  if (deciding_free_only) {
    const Closure& seen = closure_of(file);
    free_seen = std::ranges::any_of(group, [&](const Kept* kept) {
      return kept->target && !kept->class_like && !kept->class_held && kept->qualifier.empty() &&
             kept->node.file != file && kept->written_fit(arity, deciding_kinds) >= 0 &&
             (kept->header ? in_closure(seen, kept->node.file) : implements_included(seen, kept->node.file));
    });
  }
  // (C++ looks a bare name up from the caller's namespace outwards and
  // stops at the first that declares it, whether or not the arguments fit
  // there: `Gt` in `testing::internal` is `testing::internal::Gt` where
  // that exists, else `testing::Gt`.)
  std::size_t innermost = 0;
  const auto encloses_caller = [&](const Kept& kept) {
    if (kept.class_like || kept.class_held || !kept.qualifier.empty() || !kept.node.cpp_scope) return false;
    const std::string_view scope = *kept.node.cpp_scope;
    const std::string_view around = deciding_enclosing_namespace;
    return !scope.empty() && around.starts_with(scope) &&
           (around.size() == scope.size() || around.substr(scope.size()).starts_with("::"));
  };
  if (!deciding_enclosing_namespace.empty())
    for (const Kept* kept : group)
      if (kept->target && kept->node.file != file && encloses_caller(*kept))
        innermost = std::max(innermost, kept->node.cpp_scope->size());
  std::size_t eligible = 0;
  bool local_header = false;
  for (Kept* kept : group) {
    if (kept->node.file == file) continue;
    ++eligible;
    local_header = local_header || (kept->file_local && kept->header);
  }
  const Closure* closure = nullptr;
  if (c_family && (eligible > 1 || local_header || deciding_included || cpp_member)) closure = &closure_of(file);
  Kept* best = nullptr;
  std::tuple<int, int, int, std::size_t> best_rank{};
  const bool class_arguments_only =
      arity > 0 && std::ranges::all_of(base::split_outside_brackets(deciding_kinds, ','), [](std::string_view kind) {
        return kind.size() > 1 && kind.front() == '=' &&
               (std::isalpha(static_cast<unsigned char>(kind[1])) || kind[1] == '_');
      }) && std::ranges::count(deciding_kinds, ',') + 1 == arity;
  // (A call on an object no class is known for may be weighed by its
  // number literals too: `.Times(0)` runs `Times(int)`, not a matcher's
  // `Times(Matcher<size_t>)`, which takes the number only by a conversion.
  // Text literals stay out: a class of text takes them as well.)
  const bool known_member_arguments =
      member && arity > 0 && std::ranges::count(deciding_kinds, ',') + 1 == arity &&
      std::ranges::all_of(base::split_outside_brackets(deciding_kinds, ','), [](std::string_view kind) {
        if (kind == "0" || kind == "." || kind == "'" || kind == "b") return true;
        return kind.size() > 1 && kind.front() == '=' && (std::isalpha(static_cast<unsigned char>(kind[1])) || kind[1] == '_');
      });
  // Python: `obj.f()` on an object nothing here types is a guess by the
  // name alone. Where the caller's file can see one method of that name,
  // that one is nine times in ten what runs; where it sees several
  // (jedi's fifteen `infer`s, a test's fake stream beside the real one),
  // the pick was wrong more often than right, and a wrong edge stored as
  // if known misleads more than no edge: the call stays unlinked. (A
  // declared type or an override search has narrowed the match already.)
  const bool guessed_member = member && language == Language::Python && !deciding_declared_type && !deciding_override;
  std::size_t seen_methods = 0;
  std::size_t module_methods = 0;  // see deciding_own_method below
  bool type_imported_unseen = false;  // see the guess by name below
  // The best C definition with external linkage in a source the caller's
  // headers speak for (see below).
  Kept* real = nullptr;
  std::tuple<int, int, int, std::size_t> real_rank{};
  // And the best with external linkage in any source, for a header's
  // inline that stands in for the function (see below).
  Kept* external = nullptr;
  std::tuple<int, int, int, std::size_t> external_rank{};
  // A JavaScript or TypeScript call on an object reaches an instance's
  // method: a class's static one of the name is called through the class
  // (`Mat.applyToPoint(m, p)`), which its import names, before this match.
  const bool instances_only = member && is_script_family(language) &&
                              std::ranges::any_of(group, [&](const Kept* kept) {
                                return kept->method && !kept->static_member && kept->node.file != file;
                              });
  for (Kept* kept : group) {
    if (kept->node.id == call.source || kept->node.file == file) continue;
    if (methods_only && !kept->method) continue;
    // (JavaScript: `values.get(k)` on a Map nothing here types is no call
    // of `function get(signal)` that the file imports by name, nor of a
    // helper declared inside another file's function: a module's declared
    // function is reached by its name or through the module, which the
    // evidence has tried before this match.)
    if (member && kept->declared_function && !deciding_declared_type) continue;
    if (instances_only && kept->static_member) continue;
    // A Java call on an object nothing here types never reaches another
    // file's method whose parameters it cannot pass: `f.toPath()` is no
    // call of a helper `toPath(File)`. (The platform's method of the name
    // is what runs, far more often than not.)
    if (member && language == Language::Java && kept->language == Language::Java && !deciding_declared_type &&
        kept->written_fit(arity, {}) < 0)
      continue;
    // Nor does a C++ one reach a method it passes more arguments than it
    // takes, or fewer than its class's declaration asks (`nodes.error()` on
    // a library's result is no call of `Reader::error(std::string)`).
    if (member && language == Language::Cpp && kept->language == Language::Cpp && !deciding_declared_type &&
        !deciding_override && kept->unreachable_by(arity))
      continue;
    // An object literal's function is reached through that object: an
    // object the call knows nothing of is another one (`traits.has()` of a
    // Set is no Proxy handler's `has`). See deciding_declared_type.
    if (member && kept->unheld && !deciding_declared_type &&
        (deciding_result_of == nullptr || deciding_result_of->node.file != kept->node.file))
      continue;
    // (A C++ METHOD may be a namespace's function: only `A::f` is surely
    // a class's.)
    if (functions_only && (language == Language::Cpp ? !kept->qualifier.empty() : kept->method)) continue;
    if (deciding_global && kept->method) continue;
    // (Nor, in C++, a function a class body holds: `::f()` and `size_t(n)`
    // never reach a member, a conversion operator `operator size_t` of a
    // struct included.)
    if (deciding_global && language == Language::Cpp && kept->class_held) continue;
    if (deciding_namespace && kept->class_held && free_candidate) continue;
    // (Nor a free function of another namespace: `start_trace::mark(..)`
    // is no call of `edit_trace::mark`, nor `lib::f()` of the project's
    // `app::f`. A node keeping no namespace is not ruled out.)
    if (deciding_namespace && !kept->class_held && !kept->class_like &&
        !in_written_namespace(deciding_written_namespace, kept->node.cpp_scope))
      continue;
    if (!deciding_enclosing_namespace.empty() &&
        (!encloses_caller(*kept) || kept->node.cpp_scope->size() != innermost))
      continue;
    // (A class's constructor is called by the class's name: `Slice(d, n)`
    // makes one.)
    // (Where the hierarchy left the project at a library's namesake of a
    // project class, no other class's method either, whatever else is seen;
    // outside C++ and the scripts every METHOD node is some class's or
    // module's.)
    const bool class_method = kept->method && (kept->class_held || !kept->qualifier.empty()) &&
                              kept->short_name != kept->qualifier &&
                              kept->short_name != parser::short_callee_name(kept->holder_name);
    if (deciding_free_only && free_seen && class_method) continue;
    if (deciding_members_out &&
        (class_method || (kept->method && !is_c_family(kept->language) && !is_script_family(kept->language))))
      continue;
    // (Nor, for an override, the method of a nested class of the object's
    // class's name: see nested_apart.)
    bool unread = false;
    if (cpp_member && deciding_override && nested_apart(*kept, caller, unread)) continue;
    // (Nor the method of a class that does not derive from the object's.)
    if (deciding_override && deciding_heirs != nullptr && !deciding_heirs->contains(kept)) continue;
    // (Nor is a function no class holds, a namespace's or a global one,
    // ever a member call's, an override's included: `database_->run()`
    // through a typed member never runs a free `run` of another file.)
    if (cpp_member && (kept->class_like || (!kept->header && kept->qualifier.empty() && !deciding_override) ||
                       (kept->qualifier.empty() && !kept->class_held) ||
                       (kept->header && closure->complete && !in_closure(*closure, kept->node.file))))
      continue;
    // Nor does C code call a C++ function of a namespace or a class (a
    // library's C++ wrapper, `mosqpp::strerror`, beside the C library its
    // programs call): their symbols are C++'s, and what C calls by the
    // name is a global function, the C library's when the project has none.
    // (A header's language is its path's guess: only a C source's calls.)
    if (language == Language::C && !caller->header && kept->language == Language::Cpp && !kept->header &&
        kept->method)
      continue;
    // Nor does a bare call outside any class's method reach a method a
    // class body holds where it cannot take the call's arguments, or where
    // the caller is C (by its path) and the class C++'s: `free(ptr)` in
    // FLAC's C allocation header is the C library's, never a fuzzing
    // harness's `void free(void)` member of its buffer class.
    if (c_family && !member && kept->class_held && (caller == nullptr || !caller->method) &&
        (kept->unreachable_by(arity) || (language == Language::C && kept->language == Language::Cpp)))
      continue;
    // C has no constructors: a C call of a type's name calls a function or
    // a macro the graph does not hold (`redisCommand()` of a library with
    // redis's `struct redisCommand` beside it), never the type.
    if (language == Language::C && !caller->header && kept->class_like) continue;
    // A class a C++ source defines is complete in that source alone: no
    // other file constructs it (a test's own `struct vec2` is never what
    // `glm::vec2(1, 2)` of another test builds), through the class or a
    // constructor its body holds.
    // Nor does a bare name in another file reach any method such a class's
    // body holds: no class of that file derives from it, so the name is
    // none of the caller's members (Cppcheck's tests, each file's `check`
    // a macro of its own over `check_`, beside another test class's method
    // `check`).
    if (language == Language::Cpp && kept->language == Language::Cpp && !kept->header &&
        (kept->class_like || (!member && kept->class_held &&
                              (!deciding_override ||
                               kept->short_name == parser::short_callee_name(kept->holder_name)))))
      continue;
    // Nor is a function of one program's source called from another
    // program's (GLM's test programs, each with its own `main`, each with
    // its own helpers of the library's names).
    if (language == Language::Cpp && kept->language == Language::Cpp && !kept->header && !caller->header &&
        defines_main(file) && defines_main(kept->node.file))
      continue;
    // Code outside tools/ is never linked with the programs in it (the
    // kernel with its user-space selftests), nor one arch's with another's.
    if (c_family && never_built_with(file, kept->node.file)) continue;
    // Nor a Rust test, example or program with another, or the library
    // with any of them: each is a crate of its own.
    if (language == Language::Rust && parser::rust_crates_apart(file, kept->node.file)) continue;
    if (go_packages_only && parser::folder_of(kept->node.file) != parser::folder_of(file) &&
        !imported_by(file, kept->node.file))
      continue;
    // (Nor does a package's name called reach any method.)
    if (go && deciding_package_name && kept->method) continue;
    // Nor a Python def of a branch the interpreter never enters whose name
    // the running module binds otherwise (`else: bytes_to_list = list`):
    // the call runs that binding.
    if (kept->language == Language::Python && is_rebound_def(*kept)) continue;
    // A bare Go name is its own package's (a dot import's names come by
    // the module evidence, before this match).
    if (go && !member && parser::folder_of(kept->node.file) != parser::folder_of(file)) continue;
    // A package's _test.go files are built only into its own tests: no
    // importer, nor the package's own code, sees what they define.
    if (go && kept->node.file.ends_with("_test.go") &&
        (!file.ends_with("_test.go") || parser::folder_of(kept->node.file) != parser::folder_of(file)))
      continue;
    // (An object declared with a type the file imports for its types
    // alone, `profiler: LangiumProfiler` of `import type {
    // LangiumProfiler }`, sees that module's classes as a value import
    // would: there lies the one class implementing the interface.)
    if (member && rules.member_calls_need_import &&
        !(imports_rank && (seen_through_imports(file, kept->node.file) ||
                           (!deciding_owner.empty() && type_imported_by(file, kept->node.file))))) {
      plain_dropped_unseen = true;
      if (imports_rank && type_imported_by(file, kept->node.file)) type_imported_unseen = true;
      // (A Python module the file imports whole through its package, `from
      // . import ImagePalette` in a def, is no file a guess reaches, but a
      // method of the name there says the file's own may not be meant:
      // Image's `self.palette.getdata()` is ImagePalette's.)
      if (deciding_own_method && language == Language::Python && imports_rank &&
          imported_as_module_by(file, kept->node.file))
        ++module_methods;
      continue;
    }
    bool included = false;
    if (closure && kept->header) included = in_closure(*closure, kept->node.file);
    // A header's inline that the caller's header sees through the header
    // including them both (see included_beside): C only, where a header's
    // calls are otherwise left to whichever definition of the name.
    const bool beside = !included && closure && kept->header && caller->header && language == Language::C &&
                        kept->file_local && included_beside(file, kept->node.file);
    // A static function is its own file's, or its header includers', or
    // a source's compiled in one unit with it.
    const bool same_unit = language == Language::C && kept->file_local && !kept->header && !caller->header &&
                           compiled_together(file, kept->node.file);
    if (kept->file_local && !same_unit && !(kept->header && (included || beside || closure == nullptr))) continue;
    // In C: a header the caller includes, then the implementation of one
    // (string.c of string.h), then a source built against one (vsprintf.c
    // including kernel.h), above a self-contained tree's definition. (C++
    // sources all include the project's common headers: there it would
    // only favour a stranger of a nearer folder. So for a C++ source's
    // definition called from a header the path calls C, whose includes the
    // run read only where that source was a caller too, so that the answer
    // hung on what else the run decided.)
    int evidence = 0;
    if (included || beside || same_unit) evidence = 3;
    else if (closure && !kept->header && implements_included(*closure, kept->node.file)) evidence = 2;
    else if (closure && !kept->header && language == Language::C && kept->language == Language::C &&
             includes_one_of(*closure, kept->node.file, file))
      evidence = 1;
    // (A TypeScript call on an object nothing here types: a module the file
    // imports types alone from, `import type {LexicalNode}`, holds the
    // classes its objects are of, more surely than one it takes functions
    // from.)
    else if (imports_rank && member && type_imported_by(file, kept->node.file)) evidence = 3;
    else if (imports_rank && imported_by(file, kept->node.file)) evidence = 2;
    if (deciding_included && evidence < 2) continue;
    // A C library function that a source of the project defines again (a
    // test's allocator shim, libzip's regress/malloc.c) runs in the
    // programs built with that source alone: a caller whose files neither
    // include a declaration of it nor are built against that source's
    // headers runs the library's.
    if (language == Language::C && !member && evidence == 0 && !kept->header && kept->node.file != file &&
        parser::is_c_library_call_name(call.callee)) {
      // (With one candidate no closure was read for the ranking.)
      const Closure& seen = closure ? *closure : closure_of(file);
      if (closure || (!implements_included(seen, kept->node.file) && !includes_one_of(seen, kept->node.file, file)))
        continue;
    }
    // A Go file named for another platform is left out of the build: any
    // other definition of the name is the one that runs.
    if (go && kept->other_platform) evidence -= 8;
    // In C a tree the caller cannot be built with loses whatever else
    // speaks for it: a tools/ file that implements a header of the same
    // stem as one the caller includes is still another program's. Other
    // languages' imports say where the code comes from, whatever the tree.
    int fit = build_fit(file, kept->node.file);
    // An arch header that common code includes is that build's own: where
    // a common header of the caller's includes defines the same inline too,
    // the common one is the fallback of arches that define none (`#ifndef
    // pmd_trans_huge` in linux/pgtable.h beside x86's asm/pgtable.h).
    if ((included || beside) && build_tree(file).empty() && build_tree(kept->node.file).starts_with("arch/")) {
      fit = 2;
      evidence = 4;
    }
    // A header may be C++ (its path says C), where `Widget(x)` constructs;
    // but there too a function of the type's name hides the type.
    if (c_family && kept->class_like) fit -= kTypeOfAFunctionsName;
    // Of two headers' functions of one name, the one the call's arguments
    // can reach (`Eq(2)` runs `template <typename T> Eq(T x)`, not another
    // header's `Eq()`), whichever the caller includes first.
    if (c_family && !kept->class_like && kept->unreachable_by(arity)) fit -= kArgumentsOutOfReach;
    // Of C++ functions of one name in headers the caller reaches alike,
    // the one whose parameters the arguments fit, where every argument is
    // a variable of a declared class (`b3Dot(axis, org)` of two `const
    // b3Vector3&` is b3Vector3.h's, not b3Quaternion.h's `b3Dot(const
    // b3Quaternion&, const b3Quaternion&)`, which the caller includes
    // first). (Not by literals or what calls give, nor for a pack:
    // fmt's `format("{}", x)` among its headers' templates was taken
    // from the wrong header so.) So, too, of methods of one name a call
    // on an object no class is known for may run (`EXPECT_CALL(m, F())
    // .Times(c)` of a `Cardinality c`: gmock's `Times(const Cardinality&)`,
    // not a matcher's `Times(Matcher<size_t>)` in a header included first).
    const int argument_fit = language == Language::Cpp && !kept->class_like &&
                                     (member ? known_member_arguments : class_arguments_only) && !kept->shape.variadic
                                 ? std::max(kept->fit(arity, deciding_kinds), -1)
                                 : 0;
    std::tuple<int, int, int, std::size_t> rank =
        c_family ? std::tuple<int, int, int, std::size_t>{fit, evidence, argument_fit, shared_folders(kept->node.file, file)}
                 : std::tuple<int, int, int, std::size_t>{evidence, fit, argument_fit, shared_folders(kept->node.file, file)};
    // Of one file's overloads, the one the call's arguments fit, else the
    // last. C has no overloads: one file's functions of one name are the
    // branches of an `#if`, and the first is the one, as for a call in
    // that file (the full definition comes before the `#else` stub nine
    // times in ten in Linux; the last was the stub a configuration
    // without the feature compiles), unless it is the twin a 64-bit
    // build leaves out.
    auto later = [&] {
      const int kept_fit = kept->fit(arity, deciding_kinds), best_fit = best->fit(arity, deciding_kinds);
      if (language == Language::C && kept->language == Language::C && !kept->method && !best->method &&
          kept_fit == best_fit) {
        if (const bool narrow = is_narrow_twin(*kept); narrow != is_narrow_twin(*best)) return !narrow;
        return kept->line < best->line;
      }
      if (kept->language == Language::Cpp && best->language == Language::Cpp && !kept->method && !best->method &&
          kept->node.file == best->node.file && kept_fit == best_fit)
        if (const bool narrow = is_narrow_twin(*kept); narrow != is_narrow_twin(*best)) return !narrow;
      if (kept->language == Language::Python && kept_fit == best_fit)
        if (const bool untaken = is_untaken_twin(*kept); untaken != is_untaken_twin(*best)) return !untaken;
      // (Of twins in two branches of one undecided test, `if HAVE_SSL:`
      // or `if TYPE_CHECKING or ParamSpec is not None:`, the first branch's:
      // the later one is no redefinition that replaces it.)
      if (kept->language == Language::Python && kept_fit == best_fit) {
        if (is_later_branch_twin(*kept, *best)) return false;
        if (is_later_branch_twin(*best, *kept)) return true;
      }
      // (Fitting alike, one that is no template runs: see undeduced_template.)
      return std::tuple(kept_fit, const_fits(*kept), defaults_left(*kept, arity), !kept->shape.undeduced_template,
                        kept->line) > std::tuple(best_fit, const_fits(*best), defaults_left(*best, arity),
                                                 !best->shape.undeduced_template, best->line);
    };
    ++seen_methods;
    // Between equals of different files the one of the lowest id: the
    // order the candidates were read in hangs on what the run read first.
    // (An arch's 64-bit twin header before its 32-bit one.)
    auto wins_tie_of_files = [&] {
      if (c_family && is_64_bit_twin(kept->node.file, best->node.file)) return true;
      if (c_family && is_64_bit_twin(best->node.file, kept->node.file)) return false;
      return kept->node.id < best->node.id;
    };
    if (!best || rank > best_rank ||
        (rank == best_rank && (kept->node.file == best->node.file ? later() : wins_tie_of_files()))) {
      best = kept;
      best_rank = rank;
    }
    if (language == Language::C && !kept->header && !kept->file_local && evidence > 0 &&
        (!real || rank > real_rank ||
         (rank == real_rank && (kept->node.file == real->node.file ? kept->line < real->line
                                                                   : kept->node.id < real->node.id)))) {
      real = kept;
      real_rank = rank;
    }
    if (language == Language::C && !kept->header && !kept->file_local &&
        (!external || rank > external_rank ||
         (rank == external_rank && (kept->node.file == external->node.file ? kept->line < external->line
                                                                           : kept->node.id < external->node.id)))) {
      external = kept;
      external_rank = rank;
    }
  }
  // A header's `static inline` beside a definition with external linkage
  // of the same name in a source that includes that header: the source
  // could not be compiled with both, so the inline is the fallback of a
  // configuration without the source's feature (`#else static inline int
  // f(...) { return 0; }` under the prototype). The definition that does
  // the work is the call's target wherever the feature is built.
  if (guessed_member && seen_methods > 1) best = nullptr;

  // (A TypeScript object nothing types whose method of the name lies only
  // in a module that one of the file's imports imports, where a module the
  // file imports types alone from has a class with the method: the types
  // the file names say more of its objects than the imports of its
  // imports do, yet not which of them it is. Effect's Markdown views call
  // `h.p.children(..)` on an `Html.H` and reached a fiber's `children`.)
  if (best && type_imported_unseen && !deciding_routed && !c_family && std::get<0>(best_rank) == 0) best = nullptr;
  // (So, as the file's linker has it for an object nothing there types,
  // is a name every Map and Set has on an object whose route through the
  // file's declarations came to nothing the project holds: tldraw's
  // `this._notVisibleShapes.get()` of a field given `notVisibleShapes(this)`,
  // a `computed(..)` of its signals package, reached the `get` of a style
  // map the file imports. Not where the route came to a type of the
  // project, an interface or an object type (its one implementer answers
  // `this.store.get()` of a `store: Store`, a literal it types answers as
  // well), nor where it came to a function whose object literal holds the
  // function: `measure().add(..)` of a factory returning `{ add, .. }`.)
  const bool literal_of_result =
      best && best->unheld && deciding_result_of != nullptr && best->node.file == deciding_result_of->node.file;
  if (best && member && deciding_routed && !deciding_declared_type && !deciding_override && !literal_of_result &&
      (language == Language::TypeScript || language == Language::Tsx) && parser::ts_collection_method_name(call.callee))
    best = nullptr;
  // The caller's file holds a method of the name too (Python, or a
  // TypeScript, C# or PHP object nothing types): with one in sight
  // elsewhere either may be meant (a test's fake stream and the real one:
  // the file's own was wrong four times in five); with none, the file's
  // own (its linker leaves the call here only when the file holds one).
  // (Before the imports of the files it imports are read, what they lead
  // to is not in sight yet.)
  // (A JavaScript object nothing types keeps the match by name where one
  // is in sight; with none, the file's own as well: `this.next.drop()` of
  // a list's node.)
  const bool javascript_own = deciding_own_method && language == Language::JavaScript && best == nullptr;
  if (javascript_own || (deciding_own_method && (guessed_member || language == Language::TypeScript ||
                                                 language == Language::Tsx || language == Language::CSharp ||
                                                 language == Language::Php))) {
    best = nullptr;
    if (seen_methods == 0 && module_methods == 0 && (!plain_dropped_unseen || imported_files.contains(file)))
      for (Kept* kept : group)
        // (A JavaScript prototype's function, `Node.prototype.drop =
        // function`, is a function node of its file.)
        if ((kept->method || (javascript_own && kept->target)) && kept->node.file == file &&
            kept->node.id != call.source && (best == nullptr || kept->line < best->line))
          best = kept;
  }
  // (Not where a configured tree's build compiles the inline by the
  // configuration's word: the source's feature is one it leaves out.)
  if (best && real && best->header && best->file_local && std::get<0>(real_rank) == std::get<0>(best_rank) &&
      source_includes_header(real->node.file, best->node.file) && !built_by_configuration(*best, file))
    best = real;
  // An inline that stands in for a function its header declares is still
  // the build without the feature; with it, which builds are far more
  // often than not, the call runs the declared function: the project's
  // one definition of it with external linkage (C has one namespace of
  // such names per program, so that source need not show that it includes
  // the header), else none, the feature's code lying outside the folders
  // indexed (`sysfs_emit` of fs/sysfs beside drivers). An edge into the
  // stub would tell of code that most builds leave out.
  if (best && !member && language == Language::C && stands_in_for_declaration(*best, file)) best = external;
  // A C++ constructor whose overloads the call's arguments do not tell
  // apart (`Slice(*storage)`, an argument of unknown type): the class it
  // constructs, which every one of them belongs to. A C source has no
  // constructors: its header's functions of one name beside a struct of
  // that name (`mem_cgroup_id()` and `struct mem_cgroup_id`) are an
  // `#if`'s branches, and the call runs one of them. So is one taking the
  // template's own type (Catch2's `Approx(T const&)`): it ranks first only
  // because it takes anything, while the constructors the class body only
  // declares (`Approx(double)`, defined in a source) are never weighed
  // against it.
  if (best && c_family && !best->class_like && !(language == Language::C && !caller->header)) {
    const int top = best->fit(arity, deciding_kinds);
    Kept* constructed = nullptr;
    bool tied = false;
    for (Kept* kept : group) {
      if (kept->node.file != best->node.file || kept->node.name != best->node.name || kept == best) continue;
      if (kept->class_like) constructed = kept;
      else tied = tied || kept->fit(arity, deciding_kinds) == top;
    }
    // (Nor is the class body's copy constructor, `Color(const Color&) =
    // default` beside `Color(const std::string&)` defined in a source,
    // what `Color("bold")` runs: it takes an object of the class, which
    // the call's argument is not known to be.)
    // (An object of the class may carry its bases after a "|", or the
    // mark of a field, after its name.)
    const std::string own_object = "=" + best->node.name;
    const bool of_own_class = deciding_kinds.starts_with(own_object) &&
                              (deciding_kinds.size() == own_object.size() ||
                               deciding_kinds[own_object.size()] == '|' ||
                               deciding_kinds[own_object.size()] == parser::kFieldOfClass);
    const bool copies_own_class = language == Language::Cpp && best->shape.least <= 1 && best->shape.most == 1 &&
                                  best->shape.kinds == best->node.name && !of_own_class;
    if (constructed && (tied || copies_own_class || (language == Language::Cpp && takes_template_type(best->shape))))
      best = constructed;
  }
  if (memoised) plain_memo[memo_key] = best;
  return best;
}

Kept* Resolver::State::plain_type(const PendingCall& call, const Kept* caller) {
  if (caller == nullptr || caller->node.file.empty()) return nullptr;
  const std::string& file = caller->node.file;
  const Language language = caller->language;
  const bool c_family = is_c_family(language);
  const bool same_package = language == Language::Go || language == Language::Java;
  const Closure* closure = c_family ? &closure_of(file) : nullptr;
  Kept* best = nullptr;
  std::tuple<int, std::size_t> best_rank{};
  bool tied = false;
  for (Kept* kept : named(fold(call.callee))) {
    if (!kept->class_like || kept->key != caller->key || kept->node.file == file) continue;
    if (kept->node.name != call.callee && kept->short_name != call.callee) continue;
    if (parser::is_inheritance_marker(kept->node.name)) continue;
    if (c_family && (!kept->header || never_built_with(file, kept->node.file) ||
                     !in_closure(*closure, kept->node.file)))
      continue;
    if (same_package && parser::folder_of(kept->node.file) != parser::folder_of(file)) continue;
    const std::tuple<int, std::size_t> rank{build_fit(file, kept->node.file), shared_folders(kept->node.file, file)};
    if (best && best->node.file == kept->node.file) continue;  // a type and its typedef: the first
    if (!best || rank > best_rank) {
      best = kept;
      best_rank = rank;
      tied = false;
    } else if (rank == best_rank) {
      tied = true;
    }
  }
  // Two headers the file sees both declaring the name (each arch's own),
  // or two strangers of equal standing: which is meant is not known.
  return tied ? nullptr : best;
}

bool Resolver::State::source_includes_header(const std::string& source, const std::string& header) {
  auto key = std::pair<std::string_view, std::string_view>(source, header);
  if (auto known = source_sees_header.find(key); known != source_sees_header.end()) return known->second;
  const bool seen = in_closure(closure_of(source), header);
  source_sees_header.emplace(key, seen);
  return seen;
}

Resolver::State::Search Resolver::State::csharp_supertypes(const std::string& cls, const Kept* caller,
                                                           std::vector<std::pair<std::string, int>>& out) {
  std::deque<std::pair<std::string, int>> queue{{cls, 0}};
  std::unordered_set<std::string> seen;
  while (!queue.empty() && seen.size() < kMaxClasses) {
    auto [name, depth] = std::move(queue.front());
    queue.pop_front();
    if (!seen.insert(name).second) continue;
    out.emplace_back(name, depth);
    if (need_name(name)) return Search::Waiting;
    const std::vector<Kept*> found = classes_named(name, caller);
    bool waiting = false;
    for (Kept* kept : found) waiting = need_class(kept->node.id) || waiting;
    if (waiting) return Search::Waiting;
    // (A platform base, `KeyedCollection<K, T>` of a project collection,
    // goes on to the interfaces the platform gives it.)
    if (found.empty())
      for (std::string_view above : parser::csharp_platform_supertypes(name)) queue.emplace_back(std::string(above), depth + 1);
    for (Kept* kept : found)
      for (std::string_view base : classes[kept->node.id].bases) {
        // (`Lib.IType`, `IList<T>`: by the simple name.)
        base = base.substr(0, base.find('<'));
        if (const std::size_t dot = base.rfind('.'); dot != std::string_view::npos) base.remove_prefix(dot + 1);
        base = base::trim(base);
        if (parser::is_identifier(base)) queue.emplace_back(std::string(base), depth + 1);
      }
  }
  return Search::Found;
}

Resolver::State::Search Resolver::State::csharp_kinds_rule_out(const Kept& method, bool& out) {
  out = false;
  if (deciding_kinds.empty() || method.csharp_parameters.empty()) return Search::Found;
  const std::vector<std::string_view> kinds = base::split_outside_brackets(deciding_kinds, ',');
  const std::vector<std::string>& types = method.csharp_parameters;
  const auto an_enum = [&](std::string_view name) {
    return std::ranges::any_of(named(fold(name)), [&](const Kept* kept) {
      return kept->class_like && kept->node.name == name && kept->node.node_type == "ENUM";
    });
  };
  for (std::size_t i = 0; i < kinds.size() && i < types.size(); ++i) {
    const std::string cls = parser::csharp_kind_class(kinds[i]);
    if (cls.empty()) continue;
    std::string_view type = base::trim(types[i]);
    if (type.ends_with('?')) type.remove_suffix(1);
    if (const std::size_t dot = type.rfind('.'); dot != std::string_view::npos) type.remove_prefix(dot + 1);
    if (type == cls) continue;
    // (A value of a class or an enum is no number; an enum's value is of
    // no other enum.)
    if (parser::csharp_plain_value_type(type)) {
      out = true;
      return Search::Found;
    }
    if (!parser::is_identifier(type)) continue;
    if (need_name(cls) || need_name(type)) return Search::Waiting;
    if (an_enum(cls) && an_enum(type)) {
      out = true;
      return Search::Found;
    }
  }
  return Search::Found;
}

Resolver::State::Search Resolver::State::csharp_given_result(const Kept* holder, Kept*& method,
                                                             const std::string& given, const Kept* caller,
                                                             std::string& held) {
  held.clear();
  // (`T`, `TValue`: the names C# gives type parameters, as argument kinds
  // read them; one a class of the project bears is that class.)
  const auto type_parameter = [](std::string_view name) {
    return parser::is_identifier(name) &&
           (name == "T" || (name.size() > 1 && name[0] == 'T' && name[1] >= 'A' && name[1] <= 'Z'));
  };
  const auto returns_its_argument = [&](const Kept& candidate, Search& read) {
    auto returned = return_types.find(candidate.node.id);
    if (returned == return_types.end() || candidate.csharp_parameters.size() != 1) return false;
    const std::string_view type = base::trim(returned->second);
    if (!type_parameter(type) || base::trim(candidate.csharp_parameters.front()) != type) return false;
    if (need_name(type)) {
      read = Search::Waiting;
      return false;
    }
    return std::ranges::none_of(named(fold(type)),
                                [&](const Kept* kept) { return kept->class_like && kept->node.name == type; });
  };
  // Of the class's overloads of one parameter (`bool NonNull<T> (HashSet<T>
  // s)` beside `T NonNull<T> (T t)`), the one returning its argument, unless
  // another's parameter is declared with the argument's class.
  std::vector<Kept*> overloads{method};
  if (holder != nullptr) {
    if (need_class(holder->node.id)) return Search::Waiting;
    for (Kept* candidate : classes[holder->node.id].methods)
      if (candidate != method && candidate->node.name == method->node.name && candidate->csharp_parameters.size() == 1)
        overloads.push_back(candidate);
  }
  Search read = Search::Found;
  Kept* identity = nullptr;
  for (Kept* candidate : overloads)
    if (identity == nullptr && returns_its_argument(*candidate, read)) identity = candidate;
  if (read == Search::Waiting) return read;
  if (identity == nullptr) return Search::Found;
  std::string kind = given;
  if (kind.starts_with(parser::kDeferredResult)) {
    const std::string outer = std::exchange(deciding_kinds, std::string());
    const Search deferred = deferred_results(kind, caller);
    deciding_kinds = outer;
    if (deferred != Search::Found) return deferred;
  }
  const std::string cls = parser::csharp_kind_class(kind);
  if (cls.empty()) return identity == method ? Search::None : Search::Found;
  const auto declared_with = [&](const Kept* candidate) {
    std::string_view type = base::trim(candidate->csharp_parameters.front());
    type = type.substr(0, type.find('<'));
    if (const std::size_t dot = type.rfind('.'); dot != std::string_view::npos) type.remove_prefix(dot + 1);
    return type == cls;
  };
  if (std::ranges::any_of(overloads, [&](const Kept* c) { return c != identity && declared_with(c); }))
    return Search::Found;
  method = identity;
  held = cls;
  return Search::Found;
}

Resolver::State::Search Resolver::State::csharp_extension(const PendingCall& call, Kept*& out) {
  auto caller_at = by_id.find(call.source);
  const Kept* caller = caller_at == by_id.end() ? nullptr : caller_at->second;
  if (caller == nullptr || caller->language != Language::CSharp || call.evidence.empty()) return Search::None;
  const CallEvidence evidence = parser::decode_call_evidence(call.evidence);
  // (An object of no declared type may be of any class: `x.Remove()` is
  // far more often the platform's method than an extension of the name.
  // One a route reached, `var r = s.GetStream (); r.ReadAllBytes ()`, is
  // of the class the route ends at.)
  std::string owner = evidence.owner.empty() ? csharp_route_class : evidence.owner;
  if (!evidence.member || owner.empty()) return Search::None;
  if (need_name(call.callee)) return Search::Waiting;
  // (A platform type the route reached runs its own method of the name,
  // `type.IsAssignableFrom (t)`, before any extension: only one it lacks
  // is an extension's, as for a declared object of the type.)
  if (evidence.owner.empty()) {
    if (need_name(owner)) return Search::Waiting;
    if (classes_named(owner, caller).empty()) {
      const std::optional<std::string_view> extended = parser::csharp_extensible_platform_type(owner, call.callee);
      if (!extended) return Search::None;
      owner = std::string(*extended);
    }
  }
  // (A platform type's own method of the name comes first: `writer.Write
  // (bytes, 0, 8)` of a `BinaryWriter`.)
  if (!evidence.owner.empty() && parser::is_identifier(owner)) {
    if (need_name(owner)) return Search::Waiting;
    if (classes_named(owner, caller).empty() && parser::csharp_platform_type_has_method(owner, call.callee))
      return Search::None;
  }
  Kept* found = nullptr;
  int found_depth = 0;
  // An extension of a base takes an object of a class deriving from it
  // (`this TypeSig a` called as `arraySig.M ()`); the nearest type's
  // extension is the one C# binds.
  std::vector<std::pair<std::string, int>> supertypes;
  if (parser::is_identifier(owner)) {
    if (Search read = csharp_supertypes(owner, caller, supertypes); read != Search::Found) return read;
  } else {
    supertypes.emplace_back(owner, 0);
  }
  // (`this String s` extends the text a `string` is.)
  const auto depth_of = [&](std::string_view extended) -> int {
    if (owner == "string" && extended == "String") return 0;
    for (const auto& [name, depth] : supertypes)
      if (name == extended) return depth;
    return -1;
  };
  // How well the arguments a call on an object passes fit an extension's
  // list after its `this` (`writer.WriteCompressedUInt32 (helper, v)` is
  // the two-parameter one, not the one-parameter one of another class):
  // the object is the `this`, never one more argument.
  const auto fits = [&](const Kept& kept) {
    parser::ParameterShape shape = kept.shape;
    shape.extension = false;
    return parser::overload_fit(shape, evidence.arity, {});
  };
  int found_fit = -1;
  bool tied_apart = false;
  // (A query operator's name on a platform sequence is System.Linq's,
  // but for an extension a namespace around the caller declares: Boogie's
  // own `Zip` in its namespace, never Json.NET's copy of LINQ for an old
  // framework in a namespace of its own.)
  const bool linq = parser::csharp_linq_operator(call.callee);
  const auto declared_around_caller = [&](const Kept& kept) {
    const auto from = csharp_scopes.find(caller->node.file);
    const auto in = csharp_scopes.find(kept.node.file);
    if (from == csharp_scopes.end() || in == csharp_scopes.end()) return false;
    // (A file of several namespaces does not say which holds the class.)
    if (in->second.declared.size() > 1) return false;
    if (in->second.declared.empty()) return true;  // the global namespace's
    const std::string& space = in->second.declared.front();
    return std::ranges::any_of(from->second.declared, [&](const std::string& around) {
      return around == space || around.starts_with(space + ".");
    });
  };
  for (Kept* kept : named(fold(call.callee))) {
    if (!kept->extension || kept->node.name != call.callee || kept->node.id == call.source) continue;
    const int depth = depth_of(kept->extended);
    if (depth < 0 || (found && depth > found_depth)) continue;
    if (linq && classes_named(kept->extended, caller).empty()) {
      const bool unread = need_imports(caller->node.file) | need_imports(kept->node.file);
      if (unread) return Search::Waiting;
      if (!declared_around_caller(*kept)) continue;
    }
    const int fit = fits(*kept);
    if (fit < 0) continue;
    if (found && depth == found_depth && fit < found_fit) continue;
    if (found && (depth < found_depth || fit > found_fit)) {
      found = nullptr;
      tied_apart = false;
    }
    // (Of one class's overloads the first; classes apart extend the type
    // each their own way, which the arguments' kinds would tell.)
    if (found && found->node.file != kept->node.file) tied_apart = true;
    if (!found || kept->line < found->line) found = kept;
    found_depth = depth;
    found_fit = fit;
  }
  if (tied_apart) return Search::None;
  out = found;
  return found ? Search::Found : Search::None;
}

Resolver::State::Search Resolver::State::csharp_extension_of_enum(const PendingCall& call, Kept*& out) {
  const CallEvidence evidence = parser::decode_call_evidence(call.evidence);
  if (!evidence.member || evidence.owner.empty() || !parser::is_identifier(evidence.owner)) return Search::None;
  if (need_name(evidence.owner)) return Search::Waiting;
  auto caller_at = by_id.find(call.source);
  const Kept* caller = caller_at == by_id.end() ? nullptr : caller_at->second;
  const std::vector<Kept*> owners = classes_named(evidence.owner, caller);
  if (owners.empty() || std::ranges::any_of(owners, [](const Kept* k) { return k->node.node_type != "ENUM"; }))
    return Search::None;
  return csharp_extension(call, out);
}

Resolver::State::Search Resolver::State::decide(const PendingCall& call, Kept*& out) {
  out = nullptr;
  const Kept* const caller_kept = [&]() -> const Kept* {
    auto at = by_id.find(call.source);
    return at == by_id.end() ? nullptr : at->second;
  }();
  struct Restore {
    bool& flag;
    bool before;
    ~Restore() { flag = before; }
  } const restore{deciding_from_left_out,
                  std::exchange(deciding_from_left_out, caller_kept != nullptr && caller_kept->rust_left_out)};
  // A call a macro's body makes was never read by its name; and where the
  // caller's own file defines the function, that is what the expansion
  // calls (which the file's own linking could not see). (A call written
  // under a class's name, which carries it as evidence, is that class's.)
  if (deciding_made != nullptr && call.evidence.empty()) {
    if (need_name(call.callee)) return Search::Waiting;
    auto caller_at = by_id.find(call.source);
    if (caller_at != by_id.end() && !caller_at->second->node.file.empty() &&
        !seen_macro_body(call.callee, caller_at->second->node.file)) {
      const std::string& file = caller_at->second->node.file;
      // (Nor is a name some configuration makes a macro: a function of the
      // name, a declaration for a checker's build, is as likely no call.)
      if (seen_conditional_macro(call.callee, file)) return Search::None;
      // A function a header the caller sees declares in one configuration
      // and stubs as a `static inline` in the other (`rcu_read_lock_held`
      // without lock debugging): which one the macro runs is the build's
      // to say, and no call written by the caller picks one.
      if (auto listed = alternative_files.find(call.callee.str()); listed != alternative_files.end()) {
        const Closure& closure = closure_of(file);
        if (std::ranges::any_of(listed->second,
                                [&](const std::string& path) { return path == file || in_closure(closure, path); }))
          return Search::None;
      }
      for (Kept* kept : named(fold(call.callee)))
        if (kept->target && !kept->class_like && !kept->method && kept->node.name == call.callee &&
            kept->node.file == file && kept->node.id != call.source && !is_narrow_twin(*kept) &&
            (!out || kept->line < out->line))
          out = kept;
      if (out) return Search::Found;
      // Nor is a function a header the caller sees defines twice, in the
      // two branches of a configuration test (`rcu_read_lock_trace_held`
      // with lock debugging and without, linux/highmem-internal.h's
      // `__kunmap_local` with high memory and without): the build picks
      // one, and nothing the caller wrote does.
      // So is one that two headers the caller sees define
      // (`arch_local_irq_save` of x86's irqflags.h, and of paravirt.h,
      // which irqflags.h includes instead with paravirtual interrupts).
      // But an arch header's inline beside common headers' of the name is
      // the arch's own, their `#ifndef` fallback never compiled there
      // (x86's `queued_spin_unlock`, which `#define queued_spin_unlock
      // queued_spin_unlock` announces before asm-generic's qspinlock.h is
      // included): common code's search below ranks the arch's first, as
      // for a call the caller writes.
      const Closure& closure = closure_of(file);
      std::unordered_map<std::string_view, int> definitions;
      bool twice_in_one_file = false;
      for (Kept* kept : named(fold(call.callee)))
        if (kept->target && kept->header && !kept->class_like && !kept->method && kept->node.name == call.callee &&
            !is_narrow_twin(*kept) && in_closure(closure, kept->node.file) && ++definitions[kept->node.file] == 2)
          twice_in_one_file = true;
      if (twice_in_one_file) return Search::None;
      if (definitions.size() >= 2) {
        const auto arch_files = std::ranges::count_if(
            definitions, [](const auto& defined) { return build_tree(defined.first).starts_with("arch/"); });
        if (!(arch_files == 1 && build_tree(file).empty())) return Search::None;
      }
    }
  }
  // A bare name read as a value runs the calls of the object-like macro
  // the caller's file sees by that name, and nothing else.
  if (!call.evidence.empty() && parser::is_value_use(call.evidence)) {
    auto caller_at = by_id.find(call.source);
    if (caller_at == by_id.end() || caller_at->second->language != Language::C ||
        caller_at->second->node.file.empty())
      return Search::None;
    bool macro = false;
    if (Search read = expands_macro(call.callee, *caller_at->second, macro); read != Search::Found) return read;
    if (const MacroBody* body = seen_macro_body(call.callee, caller_at->second->node.file, true))
      call_macro_body(call, *body);
    return Search::None;
  }
  // A name handed to a macro is a call only where the macro seen there
  // calls it.
  if (!call.evidence.empty())
    if (const parser::CallEvidence said = parser::decode_call_evidence(call.evidence); !said.macro_gate.empty()) {
      auto caller_at = by_id.find(call.source);
      if (caller_at == by_id.end()) return Search::None;
      // The caller's own file found the function when it was written.
      auto own_file_target = [&]() {
        if (need_name(call.callee)) return Search::Waiting;
        for (Kept* kept : named(fold(call.callee)))
          if (kept->node.id == said.macro_target) {
            out = kept;
            return Search::Found;
          }
        return Search::None;
      };
      // A call written in a macro's argument runs unless the macro seen
      // there drops that argument: then as any call, its own file's
      // answer first.
      if (said.macro_gate.starts_with('!')) {
        bool dropped = false;
        if (Search read = macro_drops_argument(std::string_view(said.macro_gate).substr(1), *caller_at->second, dropped);
            read != Search::Found)
          return read;
        if (dropped) return Search::None;
        if (!said.macro_target.empty()) return own_file_target();
      } else {
      bool calls = false;
      if (Search read = macro_calls_argument(said.macro_gate, *caller_at->second, calls); read != Search::Found)
        return read;
      // A macro that pastes the name into another it calls: that name is
      // called, decided as a call its body makes (`guard(mutex)(&m)`).
      if (!calls && deciding_made == nullptr && caller_at->second->language == Language::C)
        if (const auto pastes = macro_pastes_argument(said.macro_gate, *caller_at->second); !pastes.empty()) {
          for (const ArgumentPaste* paste : pastes) {
            const std::string* pasted = &*macro_called_names.emplace(paste->prefix + call.callee.str() + paste->suffix).first;
            if (std::find(made_for_written.begin(), made_for_written.end(), pasted) == made_for_written.end()) {
              made_for_written.push_back(pasted);
              made.push_back({&call, pasted, 1});
            }
          }
          return Search::None;
        }
      if (!calls) return Search::None;
      if (!said.macro_target.empty()) return own_file_target();
      }
    }
  csharp_route_class.clear();
  Search found = decide_as_named(call, out);
  // A PHP `new` whose class's namespace the file tells (a `use`, its own
  // namespace) makes a class of that namespace, never a namesake of
  // another one the match by name or a folder's tail reached (`new
  // EmbedLib` of `use Embed\Embed as EmbedLib` is another package's); where
  // no folder tells the class and the match by name finds several (`new
  // G()` of `use App\Util\Git as G` beside App\Other\Git, both under
  // `lib/`), it is the one class of the name whose file declares that
  // namespace.
  const auto php_caller = [&] {
    auto caller_at = by_id.find(call.source);
    return caller_at != by_id.end() && caller_at->second->language == Language::Php;
  };
  if ((found == Search::Found || found == Search::None) && !call.evidence.empty() &&
      (found == Search::None || (out != nullptr && out->language == Language::Php && out->class_like)) &&
      php_caller()) {
    const parser::CallEvidence evidence = parser::decode_call_evidence(call.evidence);
    const std::string space = php_made_namespace(evidence);
    if (!space.empty()) {
      if (found == Search::Found && need_imports(out->node.file)) return Search::Waiting;
      if (found == Search::None || !php_declares_namespace(out->node.file, space)) {
        const std::string& made = evidence.modules.front().path;
        if (need_name(made)) return Search::Waiting;
        Kept* declared = nullptr;
        std::size_t declaring = 0;
        for (Kept* kept : named(fold(made))) {
          if (!kept->class_like || kept->language != Language::Php || kept->node.name != made) continue;
          if (need_imports(kept->node.file)) return Search::Waiting;
          if (php_declares_namespace(kept->node.file, space)) {
            declared = kept;
            ++declaring;
          }
        }
        out = declaring == 1 ? declared : nullptr;
        return out != nullptr ? Search::Found : Search::None;
      }
    }
  }
  // `self.Context()` of a property another file's class defines: reading
  // the attribute runs the getter, and the call runs what it gave (a
  // class, a function), never the getter itself, as the caller's own file
  // links it. (A route through the property, `self.Context.instance()`,
  // still reads what the getter returns.)
  if (found == Search::Found && out != nullptr && out->python_property) {
    out = nullptr;
    return Search::None;
  }
  if (found == Search::None) {
    out = nullptr;
    found = csharp_extension(call, out);
  } else if (found == Search::Found && out != nullptr && !out->extension && out->language == Language::CSharp) {
    // `rva.AlignUp (4)` of an `RVA rva`, an enum of the project: an enum
    // has no methods of its own to run, so an extension of it is what C#
    // calls, never a static method of the name in a class beside it.
    Kept* extension = nullptr;
    const Search extended = csharp_extension_of_enum(call, extension);
    if (extended == Search::Waiting) return extended;
    if (extended == Search::Found) out = extension;
    // `reader.ReadString ()` of an `IBinaryReader`, whose own `ReadString
    // (int chars)` takes one argument: the extension `ReadString (this
    // IBinaryReader r)` that takes none is what C# binds. (The method found
    // stays where no extension takes the call either.)
    // So where the method found wants, in the place of an argument whose
    // declared type the call shows (`dir.VirtualAddress`, an `RVA`), a
    // number or another enum of the project, which that value never
    // converts to: `peImage.CreateStream (dir.VirtualAddress)` is the
    // extension `CreateStream (this IPEImage, RVA)`, not the interface's
    // `CreateStream (FileOffset)`.
    if (extended != Search::Found && out->method && !call.evidence.empty()) {
      const int arity = parser::decode_call_evidence(call.evidence).arity;
      bool ruled_out = false;
      if (arity >= 0 && out->shape.least >= 0 && out->fit(arity, {}) >= 0) {
        const Search read = csharp_kinds_rule_out(*out, ruled_out);
        if (read == Search::Waiting) return read;
      }
      if (arity >= 0 && out->shape.least >= 0 && (ruled_out || out->fit(arity, {}) < 0)) {
        const Search other = csharp_extension(call, extension);
        if (other == Search::Waiting) return other;
        bool also_out = false;
        if (other == Search::Found && extension != nullptr && ruled_out)
          if (const Search read = csharp_kinds_rule_out(*extension, also_out); read == Search::Waiting) return read;
        if (other == Search::Found && extension != nullptr && !also_out) out = extension;
      }
    }
  }
  // A type a declaration names is no call: what it names is the answer.
  if (parser::is_type_use(call.evidence)) {
    if (found == Search::Found && (out == nullptr || !out->class_like || parser::is_inheritance_marker(out->node.name)))
      found = Search::None;
    if (found != Search::Found) out = nullptr;
    return found;
  }
  // A Go type written as a call (`HandlerFunc(f)`, `http.Header(h)`) is a
  // conversion: nothing runs.
  if (found == Search::Found && out != nullptr && out->language == Language::Go && out->class_like) {
    out = nullptr;
    return Search::None;
  }
  // Ruby: `Gem::Package.new(..)` runs the class's own `def self.new` where
  // it defines one (which makes the object itself, or picks a subclass),
  // rather than going to `initialize` straight away.
  if (found == Search::Found && out != nullptr && out->language == Language::Ruby && out->class_like) {
    if (need_class(out->node.id)) return Search::Waiting;
    for (Kept* method : classes[out->node.id].methods)
      if (method->static_member && method->node.name == "new") {
        out = method;
        break;
      }
  }
  if (found != Search::Found || out == nullptr || out->alias.empty()) return found;
  // A second name ends at the function it stands for, in its file.
  const std::string aliased = out->alias;
  if (need_name(aliased)) return Search::Waiting;
  // Of the file's functions of that name the declared one, before a
  // method or a property assigned one further down (`function send`
  // before `SendStream.prototype.send = function send`).
  if (out->language == Language::Python) return python_second_name(call, out);
  Kept* best = nullptr;
  for (Kept* kept : named(fold(aliased)))
    if (kept->target && kept->alias.empty() && kept->node.name == aliased && kept->node.file == out->node.file &&
        kept->node.id != call.source &&
        (!best || std::make_pair(kept->method, kept->line) < std::make_pair(best->method, best->line)))
      best = kept;
  if (best) out = best;
  return Search::Found;
}

Resolver::State::Search Resolver::State::python_second_name(const PendingCall& call, Kept*& out) {
  // The file's walk gave the second name only for a definition of its own
  // scope: a module's function, or its class's method or the file's class.
  // The class of a method's second name is the one whose methods, read to
  // find it, hold it.
  const ClassFacts* owner = nullptr;
  if (out->method)
    for (const auto& [id, facts] : classes)
      if (std::ranges::find(facts.methods, out) != facts.methods.end()) owner = &facts;
  // A module's second name of a method (`random = _inst.random`) stands
  // for the method when the file defines no function of the name.
  Kept* found = nullptr;
  int candidates = 0;
  for (const bool methods : {false, true}) {
    for (Kept* kept : named(fold(out->alias))) {
      if (!kept->target || !kept->alias.empty() || kept->node.name != out->alias ||
          kept->node.file != out->node.file || kept->node.id == call.source)
        continue;
      const bool fits = out->method ? kept->class_like || (kept->method && (owner == nullptr ||
                                                                            std::ranges::find(owner->methods, kept) !=
                                                                                owner->methods.end()))
                                    : kept->method == methods && (!kept->class_like || !methods);
      if (!fits) continue;
      found = kept;
      ++candidates;
    }
    if (candidates > 0 || out->method) break;
  }
  // Several such definitions (methods of one name in classes the reads
  // did not tell apart): which one the name stands for is not known.
  out = candidates == 1 ? found : nullptr;
  return out ? Search::Found : Search::None;
}

Resolver::State::Search Resolver::State::hierarchy_in_project(const Kept* cls, bool& whole) {
  whole = false;
  std::deque<const Kept*> queue{cls};
  std::unordered_set<std::string> seen;
  while (!queue.empty()) {
    const Kept* current = queue.front();
    queue.pop_front();
    if (!seen.insert(current->node.id).second) continue;
    if (seen.size() > kMaxClasses) return Search::Found;
    if (need_class(current->node.id)) return Search::Waiting;
    for (const std::string& written : classes[current->node.id].bases) {
      const std::string_view base = std::string_view(written).substr(written.rfind('.') + 1);
      if (base == "object") continue;
      if (need_name(base)) return Search::Waiting;
      bool found = false;
      for (const Kept* kept : named(fold(base)))
        if (kept->class_like && kept->node.name == base && kept->language == Language::Python) {
          queue.push_back(kept);
          found = true;
        }
      if (found) continue;
      // (typing's Protocol and Generic hold no method a project's call
      // names, as `object` holds none: git's `class IterableObj(Protocol)`
      // hands `super()` on to the next base.)
      // (Taken from typing by the file, or by a module of the project the
      // file takes it from: GitPython's `from .types import Protocol`.)
      if (base == "Protocol" || base == "Generic") {
        const std::string_view root = std::string_view(written).substr(0, written.find('.'));
        const auto typing = [](const ImportBinding& binding) {
          return binding.module == "typing" || binding.module == "typing_extensions";
        };
        if (need_imports(current->node.file)) return Search::Waiting;
        bool from_typing = false;
        for (const ImportBinding& binding : module_level_imports(current->node.file)) {
          if (binding.local != root) continue;
          if (typing(binding)) {
            from_typing = true;
            break;
          }
          if (root != base || binding.member != base) continue;
          std::vector<std::string> files;
          if (module_files(Language::Python, module_paths(Language::Python, binding.module, current->node.file),
                           current->node.file, files) == Search::Waiting)
            return Search::Waiting;
          for (const std::string& file : files) {
            if (need_imports(file)) return Search::Waiting;
            from_typing = from_typing || std::ranges::any_of(module_level_imports(file), [&](const ImportBinding& held) {
                            return held.local == base && typing(held);
                          });
          }
        }
        if (from_typing) continue;
      }
      return Search::Found;
    }
  }
  whole = true;
  return Search::Found;
}

Resolver::State::Search Resolver::State::along_base_chain(const PendingCall& call, const CallEvidence& chain,
                                                          const Kept* caller, Kept*& out) {
  const std::string caller_file = caller ? caller->node.file : std::string();
  const Language language = parser::language_of_path(caller_file);
  for (std::size_t first = 0; first < chain.modules.size();) {
    // One base's entries: one written name bound by one import or more.
    std::size_t end = first + 1;
    while (end < chain.modules.size() && chain.modules[end].local == chain.modules[first].local &&
           chain.modules[end].path == chain.modules[first].path)
      ++end;
    std::vector<std::string> cls = split_path(chain.modules[first].path);
    if (cls.size() < 2) return Search::None;
    cls.pop_back();
    CallEvidence one;
    one.decisive = true;
    one.owner = cls.back();
    one.modules.assign(chain.modules.begin() + static_cast<std::ptrdiff_t>(first),
                       chain.modules.begin() + static_cast<std::ptrdiff_t>(end));
    PendingCall single = call;
    single.evidence = parser::encode_call_evidence(one);
    if (Search found = decide_as_named(single, out); found != Search::None) return found;
    out = nullptr;
    bool held = false;
    for (std::size_t i = first; i < end && !held; ++i) {
      Kept* base = nullptr;
      deciding_type = true;
      const Search read = find_in_module(language, chain.modules[i].module, caller_file, cls, chain.modules[i].local,
                                         0, base);
      deciding_type = false;
      if (read == Search::Waiting) return read;
      held = read == Search::Found && base != nullptr && base->class_like;
      // (A class of the project on a base outside it, `class
      // Threaded(threading.Thread)`, may hold the method through that base.)
      if (held) {
        if (Search whole = hierarchy_in_project(base, held); whole == Search::Waiting) return whole;
      }
    }
    if (!held) return Search::None;
    first = end;
  }
  return Search::None;
}

Resolver::State::Search Resolver::State::decide_as_named(const PendingCall& call, Kept*& out) {
  out = nullptr;
  auto caller_at = by_id.find(call.source);
  const Kept* caller = caller_at == by_id.end() ? nullptr : caller_at->second;
  // Whether the project holds a class of exactly that name (read once
  // need_name has loaded it): only then is a library class's name its own.
  auto project_class = [&](std::string_view cls) {
    return std::ranges::any_of(named(fold(cls)), [&](const Kept* kept) { return kept->class_like && kept->node.name == cls; });
  };
  // `println!` in Rust is a macro, which no function of the project is;
  // Ruby's `save!`, Elixir's `fetch!` and Julia's `push!` are names of
  // methods and functions like any other.
  if (call.callee.view().ends_with('!') &&
      !(caller && (caller->language == Language::Ruby || caller->language == Language::Elixir ||
                   caller->language == Language::Julia)))
    return Search::None;
  deciding_arity = -1;
  deciding_reference = false;
  deciding_reference_counts = 0;
  deciding_type = false;
  deciding_kinds.clear();
  deciding_owner.clear();
  deciding_owner_scope.clear();
  deciding_scoped_owner.clear();
  deciding_lookup_scope.clear();
  scope_ruled_out.clear();
  deciding_global = false;
  deciding_namespace = false;
  deciding_const = -1;
  deciding_bare_owner = false;
  deciding_declared_type = false;
  deciding_result_of = nullptr;
  deciding_own_method = false;
  deciding_routed = false;
  // A C name that the caller sees defined as a macro is expanded before
  // any function is called: a function of that name elsewhere (another
  // build's inline, the fallback the macro displaces) is not what runs.
  if (caller != nullptr && caller->language == Language::C && !caller->node.file.empty()) {
    const CallEvidence seen = call.evidence.empty() ? CallEvidence{} : parser::decode_call_evidence(call.evidence);
    if (!seen.member && !seen.type_use) {
      bool macro = false;
      if (Search read = expands_macro(call.callee, *caller, macro); read != Search::Found) return read;
      // (A name a macro's body calls is a macro of the closure only by its
      // body: expands_macro lists the names the run's calls write.)
      const MacroBody* body = seen_macro_body(call.callee, caller->node.file);
      if (body) call_macro_body(call, *body);
      if (macro || body) return Search::None;
    }
    // Which of one file's twins a 64-bit build compiles is that file's
    // fact, read here whatever the caller includes: a header's call can see
    // a twin only through a source that includes both, and a run that had
    // not read the twin's file for another caller would take the first.
    if (Search read = twins_read(call.callee); read != Search::Found) return read;
  }
  // A C++ bare name likewise (`EXPECT_TRUE(ok)` in a test, the head of a
  // test a macro defines): the macro the caller's file sees runs its
  // body's calls, and no function of the name runs. A member's, a
  // qualified and a type's name are never a macro's.
  if (caller != nullptr && caller->language == Language::Cpp && !caller->node.file.empty()) {
    const CallEvidence seen = call.evidence.empty() ? CallEvidence{} : parser::decode_call_evidence(call.evidence);
    const std::string_view name = lasting_callee(call);
    if (seen.macro_head || (!seen.member && !seen.type_use && !seen.global && !seen.base_initializer &&
                            seen.written_namespace.empty() && seen.macro_gate.empty() &&
                            name.find_first_of(":.") == std::string_view::npos)) {
      bool macro = false;
      if (Search read = expands_macro(name, *caller, macro); read != Search::Found) return read;
      const MacroBody* body = seen_macro_body(name, caller->node.file);
      if (body) call_macro_body(call, *body);
      if (body || seen.macro_head) return Search::None;
    }
  }
  // So is which of a C++ file's twins a build switch's default compiles.
  if (caller != nullptr && caller->language == Language::Cpp)
    if (Search read = twins_read(call.callee); read != Search::Found) return read;
  // Likewise which of a Python file's twins runs: the one outside the
  // branches of interpreter tests that never run, whoever asks.
  if (caller != nullptr && caller->language == Language::Python)
    if (Search read = python_twins_read(call.callee); read != Search::Found) return read;
  if (call.evidence.empty()) {
    // A Rust method called on a value its file does not type (a closure's
    // parameter, a loop's variable, another crate's value): the name
    // alone decides only when the project's other files hold one method of
    // it (`r.start()` with two `Match` types, each with a `start`, is as
    // often a range's).
    if (caller && caller->language == Language::Rust) {
      const std::string_view name = call.callee;
      std::size_t methods = 0;
      for (const Kept* kept : named(fold(name)))
        if (kept->target && kept->method && kept->short_name == name && kept->node.file != caller->node.file &&
            kept->key == caller->key)
          ++methods;
      if (methods > 1) return Search::None;
    }
    // (A method, never another file's free function: `end_ptr.sub(n)` on a
    // raw pointer is the library's, not a `fn sub` elsewhere.)
    out = plain(call, caller, caller && caller->language == Language::Rust);
    return out ? Search::Found : Search::None;
  }
  CallEvidence evidence = parser::decode_call_evidence(call.evidence);
  // A Java object declared as a member class by its path (`ArgGroupSpec.
  // Builder b`): the class of its simple name, of those the one nested so.
  std::string java_written;
  if (evidence.member && evidence.owner.find('.') != std::string::npos &&
      parser::language_of_path(caller ? caller->node.file : std::string()) == Language::Java) {
    java_written = evidence.owner;
    evidence.owner.erase(0, evidence.owner.rfind('.') + 1);
    // A member class of a class the project does not hold (`JsonGenerator.
    // Feature f` of a library's `JsonGenerator`) is the library's: none of
    // the project's methods runs on it, whatever its simple name.
    const std::string outer = java_written.substr(0, java_written.find('.'));
    if (need_name(outer)) return Search::Waiting;
    if (std::ranges::none_of(named(fold(outer)), [&](const Kept* kept) {
          return kept->class_like && kept->node.name == outer && (caller == nullptr || kept->key == caller->key);
        })) {
      out = nullptr;
      return Search::None;
    }
  }
  if (evidence.base_initializer) return base_constructor(call, evidence, caller, out);
  if (evidence.base_chain) return along_base_chain(call, evidence, caller, out);
  // (A Java call the linker left to this search for an argument only
  // another file's method says, `sendCommand(command.getCommand(), args)`
  // among the caller's class's own overloads: that class is searched in
  // the caller's file too.)
  const bool java_deferred_overload = caller != nullptr && caller->language == Language::Java && evidence.member &&
                                      evidence.decisive && evidence.holder.empty() &&
                                      evidence.argument_kinds.find(parser::kDeferredResult) != std::string::npos;
  if (Search read = deferred_results(evidence.argument_kinds, caller); read == Search::Waiting) return read;
  if (Search read = argument_aliases(evidence.argument_kinds, caller); read == Search::Waiting) return read;
  if (Search read = argument_hierarchies(evidence.argument_kinds, caller); read == Search::Waiting) return read;
  // (A header's path says C where its code may be C++: its calls read the
  // declarations too, or what they reach would hang on whether the run had
  // read them for a source's call first.)
  if (caller != nullptr && (caller->language == Language::Cpp || (caller->header && caller->language == Language::C)) &&
      evidence.arity >= 0)
    if (Search read = declared_defaults(parser::short_callee_name(call.callee), evidence.arity, *caller);
        read == Search::Waiting)
      return read;
  deciding_arity = evidence.arity;
  deciding_reference = evidence.method_reference;
  deciding_reference_counts = evidence.method_reference ? evidence.reference_counts : 0;
  deciding_type = evidence.type_named;
  deciding_kinds = evidence.argument_kinds;
  deciding_routed = !evidence.holder.empty();
  deciding_owner = evidence.member && !evidence.loose_owner ? evidence.owner : std::string();
  deciding_java_import_package.clear();
  deciding_java_imported_owner.clear();
  if (caller != nullptr && caller->language == Language::Java && evidence.member && !evidence.loose_owner &&
      !evidence.written_namespace.empty() && !evidence.written_namespace.starts_with('*') &&
      evidence.written_namespace != parser::kCSharpNamedAlone) {
    deciding_java_import_package = evidence.written_namespace;
    deciding_java_imported_owner = evidence.owner;
  }
  if (!evidence.owner_scope.empty() && !evidence.loose_owner) {
    deciding_owner_scope = evidence.owner_scope;
    deciding_scoped_owner = evidence.owner;
  } else if (!evidence.owner_lookup.empty() && !evidence.loose_owner) {
    deciding_lookup_scope = evidence.owner_lookup;
    deciding_scoped_owner = evidence.owner;
  }
  deciding_own_method = evidence.own_method;
  deciding_bare_owner = evidence.bare_owner;
  // A short name kept only for the caller's namespace: that namespace's
  // free functions, or an enclosing one's, and nothing else.
  if (evidence.enclosing_namespace) {
    if (caller == nullptr || caller->language != Language::Cpp || !caller->node.cpp_scope ||
        caller->node.cpp_scope->empty())
      return Search::None;
    deciding_enclosing_namespace = *caller->node.cpp_scope;
    out = plain(call, caller, false, evidence.arity);
    deciding_enclosing_namespace = {};
    return out ? Search::Found : Search::None;
  }
  const std::string caller_file = caller ? caller->node.file : std::string();
  const Language language = parser::language_of_path(caller_file);
  // A C++ call of the caller's class's method with its implicit `this`
  // (`FirstChild()` in `bool XMLDocument::Accept(...) const`): a const
  // method's `this` is const.
  if (is_c_family(language) && caller != nullptr && !evidence.member && !evidence.owner.empty() && caller->method)
    deciding_const = caller->shape.const_qualified ? 1 : 0;
  // (On a variable the caller declares: as its declaration says. Through
  // fields from another object, `other.bigits_.data()` of a `const bigint&
  // other`, the holder's constness is not read: unknown, the last twin.)
  if (is_c_family(language) && evidence.member && (evidence.const_object || evidence.mutable_object))
    deciding_const = evidence.const_object ? 1 : 0;
  // (`Mat.applyToPoint(m, p)` names the class: no object's method.)
  // (Ruby: `Foo.m` through the class object runs its singleton `m`, one
  // on an object of a known class its instance method.)
  // (Java: `Util.parse(s)` through the class, a static overload before an
  // instance one the arguments fit alike.)
  deciding_static = language == Language::Java ? (evidence.through_class ? 1 : -1)
                    : language == Language::Ruby
                        ? (evidence.through_class                                             ? 1
                           : evidence.member && !evidence.owner.empty() && !evidence.loose_owner ? 0
                                                                                                 : -1)
                    : !is_script_family(language) ? -1
                    : evidence.member                   ? 0
                    : std::ranges::any_of(evidence.modules, [](const parser::ModuleRef& ref) {
                        return std::ranges::count(ref.path, '.') == 1;
                      })
                        ? 1
                        : -1;
  if (evidence.type_use) {
    // What the file imports the name from decides; a bare name no import
    // says is looked for where the language lets a file see a type.
    for (const parser::ModuleRef& ref : evidence.modules) {
      Search found = find_in_module(language, ref.module, caller_file, split_path(ref.path), ref.local, 0, out);
      if (found == Search::Waiting) return found;
      if (found == Search::Found && out->node.id != call.source) return found;
    }
    out = nullptr;
    if (!evidence.modules.empty()) return Search::None;
    out = plain_type(call, caller);
    return out ? Search::Found : Search::None;
  }
  if (evidence.included_only) {
    deciding_included = true;
    out = plain(call, caller, false, evidence.arity);
    deciding_included = false;
    return out ? Search::Found : Search::None;
  }
  if (evidence.global) {
    // `take::new(..)`: the function of the module the path names, before
    // any other of the name.
    if (language == Language::Rust && !evidence.modules.empty()) {
      const Search found = rust_module_function(evidence.modules.front().module, call.callee, caller, out);
      if (found != Search::None) return found;
      out = nullptr;
    }
    deciding_global = true;
    out = plain(call, caller, false);
    deciding_global = false;
    return out ? Search::Found : Search::None;
  }
  if (evidence.outside) {
    // A library's namespace: none of the project's functions.
    if (!evidence.modules.empty() && library_outside(caller_file, evidence.modules.front().module)) return Search::None;
    evidence.modules.clear();
    evidence.outside = false;
  }
  if (!evidence.guard.empty()) {
    // `if (isMap(x)) x.get()`: a guard whose declared result is a type
    // predicate says what x is there, so that class and its bases hold the
    // method, or (a class outside the project, an interface declaring it
    // alone) none of the project's does. Any other guard says nothing.
    // (The module's variable written with a function type first, then a
    // function of that name, the module's own or one it hands on.)
    std::string written;
    const parser::ModulePaths paths = module_paths(language, evidence.guard_module, caller_file);
    Search held = module_variable_type(language, paths, caller_file, evidence.guard, 0, written);
    if (held == Search::Waiting) return held;
    Kept* guard = nullptr;
    if (held == Search::None) {
      if (Search found = route_function(evidence.guard, caller, guard); found == Search::Waiting) return found;
      if (guard) written = guard->node.signature;
    }
    const bool through = evidence.holder == parser::kGuardedBy;
    if (std::optional<std::string_view> narrowed = parser::ts_guarded_type(written)) {
      const std::string cls(parser::ts_type_class(*narrowed));
      if (cls.empty() || !parser::is_identifier(cls)) return Search::None;
      if (through) {
        // `thing.data_.get()`: the route goes on from that class.
        evidence.holder = cls;
      } else {
        if (need_name(cls)) return Search::Waiting;
        if (parser::ts_library_alias(cls, project_class)) return Search::None;
        Search found = find_in_classes({cls}, call.callee, caller, out, false, nullptr, evidence.arity, true);
        if (found != Search::None) return found;
        out = nullptr;
        return Search::None;
      }
    } else if (through) {
      evidence.holder.clear();
      evidence.fields.clear();
    }
  }
  // (Set below for a Go name that can only be a package's, for this
  // decision alone: one made inside it starts clear, and the flag is as it
  // was when this one ends.)
  struct PackageNameScope {
    bool& deciding;
    const bool before;
    ~PackageNameScope() { deciding = before; }
  } package_name_scope{deciding_package_name, std::exchange(deciding_package_name, false)};
  if (language == Language::Go && !evidence.holder.empty()) {
    // The object's type says whose method runs: a type outside the project
    // runs its own, none of the project's. When the way is lost (a type
    // the project should hold but does not, an interface), the rest of
    // the evidence.
    Search through = go_route(evidence, caller, call.callee, out);
    if (through == Search::Outside) {
      out = nullptr;
      return Search::None;
    }
    if (through != Search::None) return through;
    out = nullptr;
    // `jsoniter.RegisterExtension(..)` of `import "github.com/json-iterator/go"`
    // (package jsoniter): in a file importing a path whose last segment can
    // name no package (a keyword), a name that no import binds, no local
    // and no variable of the caller's package, called through, is that
    // package, and what runs is one of its functions or types, never a
    // method of the name. (Only there: a constant of the package, which no
    // variable list holds, has its type's methods.)
    if (caller != nullptr && evidence.fields.size() == 1 && evidence.fields.front().name == parser::go_variable_hop() &&
        parser::is_identifier(evidence.holder)) {
      const std::string& file = caller->node.file;
      if (need_imports(file)) return Search::Waiting;
      const bool unnamed_import = std::ranges::any_of(imports[file], [](const ImportBinding& binding) {
        return parser::is_go_keyword(binding.local);
      });
      std::pair<std::string, std::string> declared;
      const Search held = unnamed_import ? go_variable_declared(evidence.holder, file, declared) : Search::None;
      if (held == Search::Waiting) return held;
      if (held == Search::Found && declared.second.empty()) deciding_package_name = true;
    }
  } else if (language == Language::Rust && evidence.modules.size() == 1 && !evidence.owner.empty() &&
             evidence.modules.front().path == evidence.owner) {
    // A trait named through a module of the crate (`read::Read`): the
    // trait that module's own file declares, its method of the name.
    return rust_module_trait_method(evidence.modules.front().module, evidence.owner, call.callee, caller, out);
  } else if (language == Language::Rust && evidence.trait_owner && evidence.modules.size() > 1 &&
             std::ranges::all_of(evidence.modules, [&](const parser::ModuleRef& ref) {
               return ref.path == evidence.owner || std::ranges::find(evidence.bases, ref.path) != evidence.bases.end();
             })) {
    // `T: Zero + One` of `use num::{One, Zero}`: of the traits, each
    // looked up in its module's file, the one that declares the method.
    return rust_module_traits_method(evidence.modules, call.callee, caller, out);
  } else if (language == Language::Rust && !evidence.holder.empty()) {
    // What other files declare types the value: the method of that type,
    // or none of the project's for a library value. When the way is lost,
    // the rest of the evidence (the type the builders' custom gives).
    Search through = rust_route(evidence, caller, call.callee, out);
    if (through == Search::Outside) {
      out = nullptr;
      return Search::None;
    }
    if (through == Search::Found && out && out->node.id == call.source) return Search::None;
    if (through != Search::None) return through;
    out = nullptr;
    // (What another module's type gives, lost on the way: no guess by name.)
    if (evidence.decisive && evidence.owner.empty() && evidence.modules.empty()) return Search::None;
  } else if (!evidence.holder.empty() && !evidence.fields.empty()) {
    // `logger.error()` of `logger: typeof debugLogger`, the variable an
    // import names holding an object literal (no class): that literal's
    // function, as a call through the variable itself reaches it.
    if (is_script_family(language) && evidence.fields.size() == 1 &&
        evidence.fields.front().kind == parser::FieldHop::Kind::Field && evidence.fields.front().name == "constructor" &&
        parser::is_identifier(evidence.holder) && caller != nullptr) {
      const Search literal = imported_literal_function(evidence.holder, call, caller->node.file, language, out);
      if (literal != Search::None) return literal;
      out = nullptr;
    }
    // A call through fields: the last field's declared class holds the
    // method, as for a variable declared with it.
    std::string type;
    // (JavaScript's fields are kept as TypeScript's are, from its comments
    // and constructions, and read the same way.)
    const bool typescript = is_script_family(language);
    std::string written_in;
    route_typeof_holder.clear();
    Search through = typescript ? ts_route(evidence, caller, type)
                                : field_route(evidence, caller, type, &written_in, call.callee);
    if (through == Search::Waiting) return through;
    // (`const a = makeA(); a.open()` of a factory writing no result: the
    // literal it returns holds the function, not another factory's.)
    if (typescript && through == Search::None && deciding_result_of != nullptr) {
      const Search literal = returned_literal_function(*deciding_result_of, call, out);
      if (literal == Search::Found || literal == Search::Waiting) return literal;
      out = nullptr;
    }
    if (typescript && through == Search::Found && !route_typeof_holder.empty()) {
      const Search literal =
          imported_literal_function(route_typeof_holder, call, route_typeof_file, language, out);
      if (literal == Search::Found || literal == Search::Waiting) return literal;
      out = nullptr;
      return Search::None;
    }
    // A route that reached a type the project does not hold (another
    // package's, the DOM's): that type's method runs, none of the project's.
    if (through == Search::Outside) {
      out = nullptr;
      return Search::None;
    }
    // (A Python collection the route reached, `t.args.append()` of a field
    // "[]Type": the language's own method.)
    if (through == Search::Found && language == Language::Python && parser::python_collection_type(type)) {
      out = nullptr;
      return Search::None;
    }
    // `state.md.helpers.parseLinkDestination(..)` of a field given a module
    // its class's file imports: that module's function, through those
    // imports. (None found: as for a field nothing types.)
      if (through == Search::Found && language == Language::Python &&
        type.starts_with(parser::python_module_field_mark())) {
      if (field_holder == nullptr) return Search::None;
      return python_module_field_function(field_holder->node.file,
                                          std::string_view(type).substr(parser::python_module_field_mark().size()),
                                          call.callee.str(), call.source, out);
    }
    if (through == Search::Found && language == Language::Python) {
      // What a function of the project says it returns: that class's
      // method, its bases', or (a class outside the project, or one whose
      // bases are) none of the project's.
      std::string cls = type.substr(type.rfind('.') == std::string::npos ? 0 : type.rfind('.') + 1);
      // (The class a type variable or second name of another module holds,
      // as the route's last field names it.)
      if (type.find('.') == std::string::npos)
        if (Search unaliased = python_imported_variable_class(
                cls, !written_in.empty() ? written_in : field_holder ? field_holder->node.file : std::string());
            unaliased == Search::Waiting)
          return unaliased;
      const bool type_parameter = std::ranges::none_of(cls, [](char c) { return c >= 'a' && c <= 'z'; });
      if (!cls.empty() && !type_parameter) {
        bool escaped = false;
        deciding_type_file = std::move(written_in);
        deciding_named_by = attribute_holder;
        Search found = find_in_classes({cls}, call.callee, caller, out, false, nullptr, evidence.arity, true, &escaped);
        deciding_type_file.clear();
        deciding_named_by = nullptr;
        if (found != Search::None || escaped) return found;
        out = nullptr;
        if (need_name(cls)) return Search::Waiting;
        const bool held = std::ranges::any_of(named(fold(cls)), [&](const Kept* kept) {
          return kept->class_like && kept->node.name == cls;
        });
        if (!held) return Search::None;
        // (The class is the caller's file's and its method of the name the
        // caller itself, `self._get_reference().set_object()` in
        // `SymbolicReference.set_object` of a result declared
        // `"SymbolicReference"`: the call runs the caller again on another
        // object, never an heir's override the name alone would find.)
        if (caller != nullptr && caller->method && caller->node.name == call.callee &&
            std::ranges::any_of(named(fold(cls)), [&](const Kept* kept) {
              return kept->class_like && kept->node.name == cls && kept->node.file == caller->node.file;
            }))
          return Search::None;
      }
    } else if (through == Search::Found) {
      bool standard = false;
      const bool returned = evidence.fields.back().kind == parser::FieldHop::Kind::Returns;
      std::string cls(typescript ? (returned ? parser::ts_result_class(type) : parser::ts_type_class(type))
                                 : parser::declared_class(type, evidence.fields.back().arrow, &standard));
      if (language == Language::CSharp) csharp_route_class = cls;
      if (typescript && route_property_union) {
        route_property_union = false;
        Kept* agreed = nullptr;
        for (std::string_view member : parser::ts_union_classes(type)) {
          Kept* found_in = nullptr;
          const Search found =
              find_in_classes({std::string(member)}, call.callee, caller, found_in, false, nullptr, evidence.arity, true);
          if (found == Search::Waiting) return found;
          if (found != Search::Found || found_in == nullptr || (agreed != nullptr && agreed != found_in)) {
            out = nullptr;
            return Search::None;
          }
          agreed = found_in;
        }
        out = agreed;
        return agreed ? Search::Found : Search::None;
      }
      // An object of the standard library: its methods are the library's.
      if (standard) return Search::None;
      // So is a TypeScript field declared as one of the language's own
      // classes (`drafts_: Map<any, Drafted>`), unless the project has a
      // class of that name: a project class extending it (`class DraftMap
      // extends Map`) is no such object.
      if (typescript && !cls.empty()) {
        if (need_name(cls)) return Search::Waiting;
        if (parser::ts_library_alias(cls, project_class)) return Search::None;
        // (So is one declared with an alias of such a class, `base_:
        // AnySet` of `type AnySet = Set<any>`: a project class extending
        // Set is no such object either.)
        Kept* alias = nullptr;
        if (Search found = type_alias(cls, caller, alias); found == Search::Waiting) return found;
        if (alias) {
          bool library = false;
          if (library_alias(alias->node.signature, library) == Search::Waiting) return Search::Waiting;
          if (library) return Search::None;
        }
        // (`node.klass` of `klass: Klass<LexicalNode>`: the class itself.)
        if (alias) {
          std::string object;
          if (class_object_alias(*alias, object) == Search::Waiting) return Search::Waiting;
          if (!object.empty()) {
            cls = std::move(object);
            route_class_object = true;
          }
        }
      }
      // A template's type parameter (`T value`) is bound elsewhere. (Not a
      // class of the project named in capitals, Taskwarrior's `TDB2 tdb2`.)
      bool type_parameter = std::ranges::none_of(cls, [](char c) { return c >= 'a' && c <= 'z'; });
      if (type_parameter && is_c_family(language) && !typescript && cls.size() > 1 && parser::is_identifier(cls)) {
        if (need_name(cls)) return Search::Waiting;
        type_parameter = std::ranges::none_of(named(fold(cls)), [&](const Kept* kept) {
          return kept->class_like && kept->node.name == cls && (caller == nullptr || kept->key == caller->key);
        });
      }
      if (!cls.empty() && !type_parameter) {
        // C++: the class an alias names (`WidgetPtr ptr_;` of `using
        // WidgetPtr = std::shared_ptr<Widget>`) is what the call reaches;
        // classes of a name the caller cannot see are other types (the
        // name is an alias's, `base::Status`): none of their methods.
        if (is_c_family(language) && !typescript) {
          if (Search aliased = unaliased_class(cls, evidence.fields.back().arrow, caller); aliased != Search::Found)
            return aliased;
          if (need_name(cls)) return Search::Waiting;
          const std::vector<Kept*>& same_named = named(fold(cls));
          // (A class of another language family, a Python `Result`, is
          // another type.)
          const auto is_it = [&](const Kept* kept) {
            return kept->class_like && kept->node.name == cls && (caller == nullptr || kept->key == caller->key);
          };
          if (std::ranges::any_of(same_named, is_it) &&
              std::ranges::none_of(same_named, [&](const Kept* kept) { return is_it(kept) && sees_class(caller, *kept); }))
            return Search::None;
        }
        if (language == Language::Java || (language == Language::Cpp && !returned)) {
          deciding_type_file = written_in;
          deciding_type_line = route_written_line;
          deciding_type_scope = route_written_scope;
        }
        std::string written_before =
            std::exchange(deciding_java_written, language == Language::Java ? route_written_path : std::string());
        if (typescript && route_class_object) deciding_static = 1;
        // C#: a property of a type the project holds no class of (`ICollection
        // Keys`, `IList<TypeSig> Params`) is the platform's object, whose
        // method runs, not one of a project class implementing the interface.
        if (language == Language::CSharp) {
          if (need_name(cls)) return Search::Waiting;
          if (std::ranges::none_of(named(fold(cls)),
                                   [&](const Kept* kept) { return kept->class_like && kept->node.name == cls; }))
            return Search::None;
        }
        // C++: what a method returns is const as its result type says
        // (`prev->link()->tokAt(-2)` of `Token *link() const` runs the
        // mutable twin of `tokAt`); a field's constness is its holder's,
        // which the route does not read, and so is the object a smart
        // pointer or another template the method returns holds.
        if (language == Language::Cpp && returned && type.find('<') == std::string::npos)
          deciding_const = parser::declares_const_object(type) ? 1 : 0;
        // A field of the caller's own object named bare in a method
        // (`m_calculatedTransformA.getOrigin()`) is const as that method's
        // `this` is, unless its declaration says (`const Foo* m_p` points to
        // a const object whatever the method; `Foo* m_p` to a mutable one).
        if (language == Language::Cpp && !returned && caller != nullptr && caller->method &&
            evidence.own_field && evidence.fields.size() == 1 && type.find('<') == std::string::npos)
          deciding_const = parser::declares_const_object(type) ||
                                   (!evidence.fields.front().arrow && type.find('&') == std::string::npos &&
                                    caller->shape.const_qualified)
                               ? 1
                               : 0;
        // C++: the namespace the type is written with (`std::unique_ptr<
        // const gen::Method>`), else the scope it is written in, where a
        // class's member declared it.
        if (language == Language::Cpp) {
          const parser::FieldHop& last = evidence.fields.back();
          if (const std::string_view qualifier = parser::qualifier_before(type, cls); !qualifier.empty()) {
            deciding_owner_scope = std::string(qualifier);
            deciding_scoped_owner = cls;
          } else if (field_holder != nullptr && last.kind == parser::FieldHop::Kind::Field &&
                     last.name != parser::cpp_indexed_hop()) {
            const std::string_view around = class_scope(*field_holder);
            deciding_lookup_scope = around.empty() ? field_holder->node.name
                                                   : std::string(around) + "::" + field_holder->node.name;
            deciding_scoped_owner = cls;
          }
        }
        Search found = find_in_classes({cls}, call.callee, caller, out, false, nullptr, evidence.arity, true);
        deciding_java_written = std::move(written_before);
        deciding_type_file.clear();
        deciding_type_line = 0;
        deciding_type_scope.clear();
        if (found != Search::None) return found;
        out = nullptr;
        found = nested_class_method(cls, call.callee, caller, out);
        if (found != Search::None) return found;
        // An alias of an array or a tuple (`type NonEmpty<T> = [T,
        // ...Array<T>]`): the library's Array methods run.
        if (typescript && std::ranges::any_of(named(fold(cls)), [&](const Kept* kept) {
              return kept->node.node_type == "TYPE" && kept->node.name == cls && parser::ts_array_type(kept->node.signature);
            }))
          return Search::None;
        // A class the project holds whose method is only declared in it
        // (a pure virtual one): an override runs, which the match by name
        // finds. A class outside the project keeps its methods.
        // (A TypeScript class's marker of a package's base, `SingleProgress::
        // extends::Subject`, ends so too, and is no class of the project:
        // rxjs's Subject keeps its own `next`.)
        const std::string nested = "::" + cls;
        const bool held = std::ranges::any_of(named(fold(cls)), [&](const Kept* kept) {
          return kept->class_like && (kept->node.name == cls || kept->node.name.ends_with(nested)) &&
                 !(typescript && parser::is_inheritance_marker(kept->node.name)) &&
                 (caller == nullptr || kept->key == caller->key) && sees_class(caller, *kept) &&
                 !holds_field(*kept, call.callee);
        });
        if (!held) return Search::None;
        // A TypeScript interface of the project over a package's (`txn:
        // TLSyncStorageTransaction<R>` of `extends SynchronousStorage<R>`):
        // a method it does not declare itself is the package's, never an
        // implementer's of the name.
        if (typescript) {
          const Search beyond = package_base_member(cls, call.callee, caller);
          if (beyond == Search::Waiting) return beyond;
          if (beyond == Search::Found) return Search::None;
        }
        // A Java class of the project whose hierarchy defines no such
        // method has it from a base outside the project (`children().size()`
        // of a class extending ArrayList): none of the project's runs.
        // (So is a C# one's: an enum's `CompareTo` is the platform's.)
        if (language == Language::Java || language == Language::CSharp) return Search::None;
        // (Each flag widens the match for its own language only.)
        // A candidate the caller's file sees only through the files it
        // imports counts once their imports are read: left out because no
        // other call of the run had read them, the answer would hang on
        // what else the run decided (a test's `partial.parse()` on what a
        // helper's conditional type gives lost its link when a few files
        // were relinked, and kept it in a clean index).
        const std::vector<std::string>* imported = nullptr;
        std::unordered_set<const Kept*> heirs;
        Search restricted = Search::None;
        // (So is a TypeScript class's abstract method: an heir's override
        // runs, never a method of the name in another hierarchy.)
        if (is_c_family(language) || typescript) restricted = heirs_of(cls, call.callee, caller, heirs);
        if (restricted == Search::Waiting) return restricted;
        if (typescript && restricted == Search::Found) return one_override(heirs, call, out);
        for (bool read_imports = false;; read_imports = true) {
          deciding_declared_type = true;
          deciding_override = true;
          deciding_heirs = restricted == Search::Found ? &heirs : nullptr;
          plain_dropped_unseen = false;
          out = plain(call, caller, true, evidence.arity);
          deciding_declared_type = false;
          deciding_override = false;
          deciding_heirs = nullptr;
          if (read_imports || !plain_dropped_unseen || imported_files.contains(caller_file)) break;
          if (files_imported_by(language, caller_file, imported) == Search::Waiting) return Search::Waiting;
        }
        return out ? Search::Found : Search::None;
      }
    }
    // Only the route could have said: a built-in method's name otherwise.
    if (evidence.decisive && evidence.owner.empty() && evidence.modules.empty()) return Search::None;
  }
  // A TypeScript object declared with another package's type (`store:
  // TLStore` of `@tldraw/tlschema`) or one of the browser's, or with an
  // alias of the project for one (`DOMNode` of `type DOMNode =
  // InstanceType<typeof window.Node>`), that the project holds no class
  // of: that type's method runs, not one of the project's that the file's
  // imports show by the name (`SharedStylesMap.get`, dom.ts's function
  // `contains`).
  if ((language == Language::TypeScript || language == Language::Tsx) && !evidence.owner.empty() &&
      !evidence.loose_owner) {
    const Search held = ts_route_class(evidence.owner, caller_file, caller);
    if (held == Search::Waiting) return held;
    if (held == Search::Outside) return Search::None;
    Kept* alias = nullptr;
    if (type_alias(evidence.owner, caller, alias) == Search::Waiting) return Search::Waiting;
    if (alias && !std::ranges::any_of(named(fold(evidence.owner)), [&](const Kept* kept) {
          return kept->class_like && kept->node.node_type != "TYPE" && kept->node.name == evidence.owner;
        })) {
      bool library = false;
      if (library_alias(alias->node.signature, library) == Search::Waiting) return Search::Waiting;
      if (library) return Search::None;
    }
  }
  // A Java bare call names what the caller's class inherits before
  // anything its package or imports hold (`getChronology()` of a base in
  // another file, not a same-named method of another class of the package).
  if (language == Language::Java && !evidence.member && !evidence.owner.empty() && !evidence.modules.empty()) {
    // (A base written by its path, `ImmutableMap.Builder` of a class
    // `Builder` nested elsewhere, is the class of its last name nested so,
    // never the caller's own class of that name: searched by itself.)
    const auto path_of = [](const std::string& name) {
      return name.find('.') == std::string::npos ? std::string_view() : parser::java_class_name(name);
    };
    std::vector<std::string> inherited, by_path;
    (path_of(evidence.owner).empty() ? inherited : by_path).push_back(evidence.owner);
    for (const std::string& name : evidence.bases) (path_of(name).empty() ? inherited : by_path).push_back(name);
    // (A nested class's own file holds it, whose hierarchy is walked
    // whole before its enclosing class is taken. The names are the bases
    // the caller's file writes, an imported library's among them.)
    Search found = Search::None;
    if (!inherited.empty()) {
      deciding_bare_bases_file = caller_file;
      found = find_in_classes(std::move(inherited), call.callee, caller, out, false, nullptr, evidence.arity,
                              evidence.enclosing_after);
      deciding_bare_bases_file.clear();
      if (found != Search::None) return found;
      out = nullptr;
    }
    for (const std::string& path : by_path) {
      std::string written_before = std::exchange(deciding_java_written, path);
      found = find_in_classes({std::string(path_of(path))}, call.callee, caller, out, false, nullptr, evidence.arity);
      deciding_java_written = std::move(written_before);
      if (found == Search::Waiting) return found;
      // (Only the class nested so answers: where the project holds none,
      // the search says nothing of a stranger of the simple name.)
      if (found == Search::Found && out != nullptr && out->node.file != caller_file) {
        bool nested_so = false;
        for (const Kept* cls : named(fold(std::string(path_of(path)))))
          if (cls->class_like && cls->node.file == out->node.file) {
            const std::string_view held = java_class_path(*cls);
            nested_so = nested_so || held == path || held.ends_with("." + path);
          }
        if (nested_so) return found;
      }
      out = nullptr;
    }
    // A bare call in a nested class whose hierarchy holds no method of the
    // name in the project: the enclosing class's of the caller's file,
    // innermost first, as Java looks the name up; never a stranger's of
    // the name. (A library base may hold one, which Java would take: not
    // known here, and far less often so than the enclosing class's.)
    if (evidence.enclosing_after && caller != nullptr) {
      // (Where the base is written by its path, the caller's class bears
      // its last name.)
      const std::string nested = path_of(evidence.owner).empty() ? evidence.owner : std::string(path_of(evidence.owner));
      found = enclosing_method(nested, call.callee, caller, evidence.arity, out);
      if (found != Search::None) return found;
      out = nullptr;
    }
  }
  // (A Java bare call's method found among its package's files is kept
  // until the static imports are weighed below.)
  const bool java_bare = language == Language::Java && !evidence.member;
  // A Java class made by its simple name (`new Args1()` under `import
  // p.args.*`) is one the file imports by name, or a top-level class of its
  // package or of a package it imports whole, which lives in the file of
  // its name: a member class of that name in another file of the package
  // (a test's own `Args1`) is no name there. Only when no such class
  // answers does any class of the name count, as before (a second
  // top-level class of a file, a base's member class).
  // (A member class a base in another file declares is a name of its
  // heirs before any import's; the evidence names those bases, the first
  // as its owner.)
  const auto base_member = [&](std::string_view made) {
    return std::ranges::any_of(named(fold(made)), [&](const Kept* kept) {
      const std::string_view in = stem_of(kept->node.file);
      return kept->class_like && kept->node.name == made && in != made &&
             (in == evidence.owner || std::ranges::find(evidence.bases, in) != evidence.bases.end());
    });
  };
  if (std::string_view made = call.callee; java_bare && !made.empty() &&
                                           std::isupper(static_cast<unsigned char>(made.front()))) {
    if (need_name(made)) return Search::Waiting;
    for (const parser::ModuleRef& ref : base_member(made) ? std::vector<parser::ModuleRef>{} : evidence.modules) {
      deciding_java_file_class = ref.module.ends_with(".*");
      Search found = find_in_module(language, ref.module, caller_file, split_path(ref.path), ref.local, 0, out);
      deciding_java_file_class = false;
      if (found == Search::Waiting) return found;
      if (found == Search::Found && out->node.id != call.source && out->node.name == made) return found;
    }
    out = nullptr;
  }
  // (A TypeScript object of a project interface over a package's, read
  // through the module that declares it: `f.get()` of `f: DebugFlag<T>`,
  // `interface DebugFlag<T> extends Atom<T>`, is the package's Atom's, never
  // a same-named function that module holds, such as the accessor of a
  // descriptor it hands to `Object.defineProperty`. See below.)
  if ((language == Language::TypeScript || language == Language::Tsx) && evidence.member &&
      !evidence.owner.empty() && !evidence.loose_owner && !evidence.modules.empty()) {
    const Search beyond = package_base_member(evidence.owner, call.callee, caller);
    if (beyond == Search::Waiting) return beyond;
    if (beyond == Search::Found) return Search::Outside;
  }
  Kept* package_method = nullptr;
  // (A PHP `new`'s modules are its class's namespace, then its shorter
  // forms: the first is the one the class is declared in.)
  const std::string php_namespace_before =
      std::exchange(deciding_php_namespace, language == Language::Php ? php_made_namespace(evidence) : std::string());
  struct RestorePhpNamespace {
    std::string& field;
    const std::string& before;
    ~RestorePhpNamespace() { field = before; }
  } restore_php_namespace{deciding_php_namespace, php_namespace_before};
  for (const parser::ModuleRef& ref : evidence.modules) {
    // (A Go package's name called, `lib.Rules[int](r)`: one of its functions
    // or types, never a method, which only an object's call reaches.)
    const bool package_name_before = deciding_package_name;
    deciding_package_name = package_name_before || (language == Language::Go && !evidence.member);
    Search found = find_in_module(language, ref.module, caller_file, split_path(ref.path), ref.local, 0, out);
    deciding_package_name = package_name_before;
    // (`import static p.Outer.*` imports Outer's own static members, its
    // bases' included, never a method of a class nested in it, which its
    // file holds too: picocli's `CommandLine.Assert.assertTrue` is no
    // `assertTrue(..)` of a test importing CommandLine's members.)
    if (found == Search::Found && java_bare && out->method && !ref.module.ends_with(".*") && ref.path == call.callee) {
      const std::string_view cls = std::string_view(ref.module).substr(ref.module.rfind('.') + 1);
      if (!cls.empty() && std::isupper(static_cast<unsigned char>(cls.front()))) {
        Kept* member = nullptr;
        const Search own = find_in_classes({std::string(cls)}, call.callee, caller, member, false, nullptr, -1, true);
        if (own == Search::Waiting) return own;
        if (own != Search::Found || member == nullptr || member->node.file != out->node.file) {
          out = nullptr;
          continue;
        }
      }
    }
    // (A static import brings a class's static members alone: jansi's test
    // importing `Ansi.*` and `AnsiRenderer.*` calls AnsiRenderer's static
    // `render(..)`, never Ansi's instance one.)
    // (A static import's reference names the member alone, as the call
    // does, under its own name or none; a class's import names the class.)
    const bool static_import = !ref.module.ends_with(".*") && ref.path.find('.') == std::string::npos &&
                               (ref.local.empty() || ref.local == ref.path);
    if (found == Search::Found && java_bare && out->method && static_import && !out->static_member) {
      out = nullptr;
      continue;
    }
    if (found == Search::Found && out->node.id != call.source) {
      if (!(java_bare && out->method && ref.module.ends_with(".*"))) return found;
      if (package_method == nullptr) package_method = out;
    }
    if (found == Search::Waiting) return found;
  }
  out = nullptr;
  // A Java bare call that neither the caller's classes nor the project's
  // static imports answer, in a file that imports static members of a
  // class the project does not hold (`import static org.junit.Assert.*`
  // and `assertTrue(..)`): that class's method. A same-named method of
  // another class of the package is never reachable by its bare name.
  if (java_bare) {
    bool waiting = false;
    for (const parser::ModuleRef& ref : evidence.modules) {
      // (A bare call's modules are the file's package, "p.*", and its
      // static imports.)
      if (ref.module.ends_with(".*")) continue;
      const Search held = holds_a_module(language, {ref}, caller_file);
      if (held == Search::None) return Search::None;
      waiting = waiting || held == Search::Waiting;
    }
    if (waiting) return Search::Waiting;
    // (A top-level class's whole hierarchy was searched above: a method of
    // the name elsewhere in the package is another class's.)
    if (package_method != nullptr && !evidence.decisive) {
      out = package_method;
      return Search::Found;
    }
  }
  if (!evidence.modules.empty() && evidence.decisive) return Search::None;
  // `new encoding.Encoder()` of `import * as encoding from 'lib0/encoding'`,
  // a package the project holds no class of the name of: that package's
  // class, whose methods are its own, never another class's of the name.
  // (A package may be the project itself, `import * as z from "zod/v3"` in
  // zod's tests: where a class or type of the name is held, the match by
  // name stands.)
  if (is_script_family(language) && evidence.member && !evidence.owner.empty() && !evidence.modules.empty() &&
      std::ranges::all_of(evidence.modules, [](const parser::ModuleRef& ref) {
        return !ref.module.empty() && ref.module.front() != '.' && ref.module.front() != '/';
      })) {
    if (need_name(evidence.owner)) return Search::Waiting;
    if (std::ranges::none_of(named(fold(evidence.owner)), [&](const Kept* kept) {
          return kept->class_like && kept->node.name == evidence.owner;
        }))
      return Search::None;
  }
  // A Python name the file neither defines nor imports by name comes from
  // its star imports (codecs' `from _codecs import *` and `lookup()`):
  // none of the project's when the project holds none of those modules,
  // nor when one the project holds hands it on from outside (pyparsing's
  // `from .core import *` over core's `from enum import Enum`).
  if (language == Language::Python && !evidence.member && evidence.owner.empty() && !evidence.modules.empty() &&
      std::ranges::all_of(evidence.modules, [](const parser::ModuleRef& ref) { return ref.local.empty(); })) {
    Search held = holds_a_module(language, evidence.modules, caller_file);
    if (held != Search::Found) return held;
    bool waiting = false;
    for (const parser::ModuleRef& ref : evidence.modules) {
      const Search outside = class_outside(ref.module, split_path(ref.path), caller_file);
      if (outside == Search::Found) return in_turn(Search::None, waiting);
      waiting = waiting || outside == Search::Waiting;
    }
    if (waiting) return Search::Waiting;
  }
  // A Python object of a class an import names, which the project does
  // not hold or takes from a module it does not hold (`io.StringIO()`,
  // `from io import BytesIO`: io's are `_io`'s): its methods are outside,
  // and a same-named class of the project (_pyio's StringIO) is another.
  if (language == Language::Python && evidence.member && !evidence.owner.empty() && !evidence.loose_owner) {
    bool waiting = false;
    for (const parser::ModuleRef& ref : evidence.modules) {
      std::vector<std::string> path = split_path(ref.path);
      if (path.size() < 2) continue;
      path.pop_back();
      Search outside = class_outside(ref.module, path, caller_file);
      if (outside == Search::Found) return Search::None;
      waiting = waiting || outside == Search::Waiting;
    }
    if (waiting) return Search::Waiting;
  }
  // A Python object made by a function of a project module, not a class
  // (`ssl.create_default_context()`, `_threading.RLock()`): of the class
  // the function returns, which the file does not say. The module's own
  // class is the likely one (`SSLContext`) when one of its classes alone
  // has the method; otherwise (threading's `RLock` makes `_thread`'s lock,
  // or the pure `_RLock`) nothing is known. A class named like the function
  // in another module is a stranger, and so is a method matched by name.
  // (A function the file imports by name and calls, `made = make()`, is
  // the routes' through what it returns.)
  if (language == Language::Python && evidence.member && !evidence.owner.empty() && !evidence.loose_owner &&
      evidence.holder.empty()) {
    bool waiting = false;
    for (const parser::ModuleRef& ref : evidence.modules) {
      const std::vector<std::string> path = split_path(ref.path);
      if (path.size() != 2 || path.front() != evidence.owner) continue;
      Search made = made_by_function(ref.module, evidence.owner, call.callee, caller_file, out);
      if (made == Search::Found && out && out->node.id != call.source) return in_turn(Search::Found, waiting);
      out = nullptr;
      if (made == Search::Found) return in_turn(Search::None, waiting);
      waiting = waiting || made == Search::Waiting;
    }
    if (waiting) return Search::Waiting;
  }
  // A C++ bare call in a class's member whose file showed the class's
  // hierarchy whole, or whose classes elsewhere hold no member of the name
  // either (found below): the name is a free or namespace function's.
  const bool bare_in_class = evidence.bare_in_class && !evidence.member && language != Language::Ruby;
  bool members_ruled_out = bare_in_class && evidence.owner.empty() && evidence.bases.empty();
  // A Ruby bare call in a class's method whose hierarchy, whole across
  // files, holds no method of the name (found below): only a top-level def
  // of the name may run.
  const bool ruby_bare_in_class = evidence.bare_in_class && !evidence.member && language == Language::Ruby;
  // A Java object declared with a class named alone that the file's
  // imports take from outside the project (`GSSContext context` of `import
  // org.ietf.jgss.GSSContext;`, `Signature signature` of `import
  // java.security.*;` in a package holding no `Signature`): what runs is
  // that library's, even where a project class bears the name.
  if (language == Language::Java && evidence.member && !evidence.owner.empty() && !evidence.loose_owner &&
      caller != nullptr && java_written.empty() && !evidence.written_namespace.empty()) {
    const Search elsewhere =
        java_imported_elsewhere(evidence.owner, evidence.written_namespace, caller->node.file, caller);
    if (elsewhere == Search::Waiting) return elsewhere;
    if (elsewhere == Search::Found) {
      out = nullptr;
      return Search::None;
    }
  }
  // C#: so is an object the caller's file declares with a class named
  // alone that the file does not see (`Subject s` beside `using
  // Lib.Reactive;`, the project's `Subject` in App.Model, out of sight).
  if (language == Language::CSharp && evidence.member && !evidence.owner.empty() && !evidence.loose_owner &&
      caller != nullptr && evidence.written_namespace == parser::kCSharpNamedAlone) {
    const Search unseen = csharp_unseen_class(evidence.owner, *caller);
    if (unseen == Search::Waiting) return unseen;
    if (unseen == Search::Found) {
      out = nullptr;
      return Search::None;
    }
  }
  bool members_left_out = false;
  if (!evidence.owner.empty() || !evidence.bases.empty()) {
    std::vector<std::string> classes_wanted;
    if (!evidence.owner.empty()) classes_wanted.push_back(evidence.owner);
    classes_wanted.insert(classes_wanted.end(), evidence.bases.begin(), evidence.bases.end());
    // A TypeScript alias of classes (`type TeardownLogic = Subscription |
    // Unsubscribable | (() => void)`): the classes it names, after it,
    // the caller's own file's too (the linker left them to the alias).
    std::vector<std::string> aliased;
    if ((language == Language::TypeScript || language == Language::Tsx) && !evidence.owner.empty() &&
        !evidence.loose_owner) {
      Kept* alias = nullptr;
      if (type_alias(evidence.owner, caller, alias) == Search::Waiting) return Search::Waiting;
      // `klass: Klass<T>` of an alias giving its parameter's class: that
      // class's static method runs.
      if (alias) {
        std::string object;
        if (class_object_alias(*alias, object) == Search::Waiting) return Search::Waiting;
        if (!object.empty()) {
          deciding_static = 1;
          return find_in_classes({object}, call.callee, caller, out, false, nullptr, evidence.arity, true);
        }
      }
      if (alias)
        for (std::string_view cls : parser::ts_union_classes(alias->node.signature))
          if (cls != evidence.owner) aliased.emplace_back(cls);
      // An alias of the language's own classes or of an array (`type
      // QueryCache = WeakMap<Q, R>`, `type Listeners = Set<() => void>`):
      // their methods run, none of the project's.
      if (alias) {
        bool library = false;
        if (library_alias(alias->node.signature, library) == Search::Waiting) return Search::Waiting;
        if (library) return Search::None;
      }
    }
    // A class named only like the object (`self.cache.get()`, a class
    // Cache) is one the caller's file can see, where calls on unknown
    // objects must be.
    // The imports of the imported files are read only when a class of
    // that name lies in a file the caller does not import itself.
    if (evidence.loose_owner && caller && parser::call_rules(language).member_calls_need_import &&
        !imported_files.contains(caller_file)) {
      std::string_view object = evidence.owner;
      while (object.starts_with('_')) object.remove_prefix(1);
      if (need_name(object)) return Search::Waiting;
      const bool unseen = std::ranges::any_of(named(fold(object)), [&](const Kept* kept) {
        return kept->class_like && kept->node.file != caller_file && kept->key == caller->key &&
               !imported_by(caller_file, kept->node.file);
      });
      const std::vector<std::string>* imported = nullptr;
      if (unseen && files_imported_by(language, caller_file, imported) == Search::Waiting) return Search::Waiting;
    }
    // C++: an object declared with an alias's name (`base::Gadget g;` of
    // `using Gadget = Widget;` in a header) is of the class it names.
    if (is_c_family(language) && !evidence.owner.empty() && !evidence.loose_owner) {
      std::string alias_qualifier;
      if (Search aliased = unaliased_class(classes_wanted.front(), evidence.arrow, caller, evidence.owner_scope,
                                           &alias_qualifier);
          aliased != Search::Found)
        return aliased;
      evidence.owner = classes_wanted.front();
      if (evidence.member) deciding_owner = evidence.owner;
      // (`ServiceDescriptor` of `typedef grpc_generator::Service
      // ServiceDescriptor;`: the namespace the alias writes.)
      if (!alias_qualifier.empty()) {
        deciding_owner_scope = std::move(alias_qualifier);
        deciding_scoped_owner = evidence.owner;
      }
    }
    bool escaped = false;
    // (A Rust wrapper of another file comes first, then what it derefs to,
    // which may be a type of the caller's own file.)
    // (Of the caller's file's classes of the name, the one around the
    // caller, as Java reads the name there.)
    if (java_deferred_overload && need_name(evidence.owner)) return Search::Waiting;
    const bool java_own_class =
        java_deferred_overload && std::ranges::any_of(named(fold(evidence.owner)), [&](const Kept* kept) {
          return kept->class_like && kept->node.name == evidence.owner && kept->node.file == caller_file;
        });
    const bool own_file = (language == Language::Rust && !evidence.bases.empty()) || java_own_class;
    std::string written_before = std::exchange(deciding_java_written, java_written);
    if (java_own_class) {
      deciding_type_file = caller_file;
      deciding_type_line = caller->line;
    }
    // (A bare call in an heir, `Next (1)` in `class Progress : Subject` of
    // `using Lib.Reactive;`: the bases are the ones its file writes, read
    // as that file reads them.)
    // So are they in a call on `self` or `this` that the heir's file hands
    // to the base it writes (`this.next(1)`, Ruby's bare `push(1)`). C#
    // marks `this.Next(1)` a call on an object: its class is read so only
    // where it is a base the caller's own class writes (a local's class
    // keeps the match, since a `global using` of another file may bring it
    // into sight).
    bool own_base = false;
    if (language == Language::CSharp && evidence.member && !evidence.loose_owner && caller != nullptr) {
      const Kept* heir = nullptr;
      std::string marker;
      const Search own = own_class_base(*caller, evidence.owner, heir, marker);
      if (own == Search::Waiting) return own;
      own_base = own == Search::Found;
    }
    if (reads_bases_as_written(language) && !evidence.loose_owner && (!evidence.member || own_base))
      deciding_bare_bases_file = caller_file;
    deciding_traits_only = language == Language::Rust && evidence.trait_owner;
    Search found = find_in_classes(std::move(classes_wanted), call.callee, caller, out, evidence.loose_owner,
                                   nullptr, evidence.arity, own_file, &escaped);
    deciding_bare_bases_file.clear();
    members_ruled_out = members_ruled_out || (bare_in_class && found == Search::None && hierarchy_whole);
    members_left_out = members_left_out || (ruby_bare_in_class && found == Search::None && hierarchy_whole);
    if (java_own_class) {
      deciding_type_file.clear();
      deciding_type_line = 0;
    }
    deciding_java_written = std::move(written_before);
    if (found != Search::None) return found;
    // An object of a project class whose hierarchy goes on in a library's
    // class bearing a project class's name (hierarchy_left_by_qualifier),
    // or a call on `self` there: a method the project's hierarchy does not
    // hold is the library's, never a same-named project method. A bare
    // call there may be a free function's (C++) or a top-level def's (Ruby;
    // the modules the class includes were searched with its hierarchy): the
    // name match stays, without any class's or module's methods.
    if (hierarchy_left_by_qualifier && !evidence.owner.empty() && !evidence.loose_owner) {
      if (evidence.member || evidence.decisive) return Search::None;
      members_left_out = true;
    }
    // So is a call on an object of a C++ project class whose hierarchy goes
    // on in a class the project holds none of (WABT's `BindingHash : public
    // std::unordered_multimap<..>`): `bh.emplace(..)` is the container's,
    // never another project class's `emplace`.
    // (A base the project names otherwise, an alias of one of its class
    // templates, `typedef btHashMap<..> btInternalTriangleInfoMap`, is no
    // library's: the search by name still answers.)
    if (language == Language::Cpp && evidence.member && !evidence.owner.empty() && !evidence.loose_owner &&
        hierarchy_left_project) {
      bool library = true;
      for (const std::string& base : hierarchy_left_names) {
        std::string_view simple = std::string_view(base).substr(0, base.find('<'));
        if (const std::size_t colons = simple.rfind("::"); colons != std::string_view::npos)
          simple = simple.substr(colons + 2);
        if (need_name(simple)) return Search::Waiting;
        if (std::ranges::any_of(named(fold(simple)), [&](const Kept* kept) { return kept->node.name == simple; }))
          library = false;
        std::string aliased(simple);
        if (Search read = unaliased_class(aliased, false, caller); read == Search::Waiting) return read;
        if (aliased != simple) library = false;
      }
      if (library) return Search::None;
    }
    if (language == Language::JavaScript && evidence.member && !evidence.owner.empty()) {
      found = constructor_function_method(evidence.owner, evidence.loose_owner, call.callee, caller, out);
      if (found != Search::None) return found;
      out = nullptr;
    }
    // Ruby's `class Gem::Platform` is the node of that path: `Gem::Platform.local`
    // and `Platform.local` inside `module Gem` name it by its last constant.
    if (language == Language::Ruby && !evidence.owner.empty() && !evidence.loose_owner) {
      out = nullptr;
      found = nested_class_method(evidence.owner, call.callee, caller, out);
      if (found != Search::None) return found;
      out = nullptr;
    }
    // A Python object of a class the project holds whose method is none of
    // its project bases': one of the bases outside the project has it.
    if (language == Language::Python && !evidence.loose_owner && escaped) return Search::None;
    // A Python object of a project class whose hierarchy defines no method
    // of the name but whose objects set an attribute of it (`self.dispatch =
    // lru_cache()(self._dispatch)`): the call runs what the attribute
    // holds, never another class's method of the name.
    if (language == Language::Python && !evidence.owner.empty() && !evidence.loose_owner) {
      const Search set = python_sets_attribute(evidence.owner, call.callee, caller);
      if (set == Search::Waiting) return set;
      if (set == Search::Found) return Search::None;
    }
    // So is a TypeScript object of a project class one of whose bases is a
    // package's (`tableCellNode.is(x)` of `class TableCellNode extends
    // ElementNode` from lexical): the package's class has the method, and a
    // same-named method of another project class is a stranger's.
    if ((language == Language::TypeScript || language == Language::Tsx) && evidence.member &&
        !evidence.owner.empty() && !evidence.loose_owner && aliased.empty()) {
      const Search beyond = package_base_member(evidence.owner, call.callee, caller);
      if (beyond == Search::Waiting) return beyond;
      if (beyond == Search::Found) return Search::Outside;
    }
    if (!aliased.empty()) {
      found = find_in_classes(std::move(aliased), call.callee, caller, out, false, nullptr, evidence.arity, true);
      if (found != Search::None) return found;
    }
    // A C++ class of the project whose method is only declared in it (a
    // pure virtual one, a member defined nowhere the graph holds): the call
    // runs an override, which the match by name finds. Only a class the
    // project does not hold keeps its methods to itself.
    const bool declared_only_here =
        is_c_family(language) && !evidence.owner.empty() && !evidence.loose_owner &&
        std::ranges::any_of(named(fold(evidence.owner)), [&](const Kept* kept) {
          return kept->class_like && kept->node.name == evidence.owner &&
                 (caller == nullptr || kept->key == caller->key) && sees_class(caller, *kept) &&
                 !holds_field(*kept, call.callee);
        });
    // A TypeScript class of the project that declares the method abstract
    // (`abstract getConnection(): Promise<Conn>`, which has no node): an
    // heir's override runs, never another hierarchy's method of the name.
    if (is_script_family(language) && evidence.member && !evidence.owner.empty() && !evidence.loose_owner) {
      std::unordered_set<const Kept*> heirs;
      const Search restricted = heirs_of(evidence.owner, call.callee, caller, heirs);
      if (restricted == Search::Waiting) return restricted;
      if (restricted == Search::Found) return one_override(heirs, call, out);
    }
    if (evidence.decisive && !declared_only_here) return Search::None;
    // A Java object declared with a class another jar declares (`HttpEntity
    // entity` of an import the project holds no class of): the method javac
    // binds is that class's, never a project method of the name.
    if (language == Language::Java && evidence.member && !evidence.owner.empty() && !evidence.loose_owner &&
        caller != nullptr && java_written.empty()) {
      const Search library = java_library_class(evidence.owner, caller_file, caller, true);
      if (library != Search::None) return library == Search::Found ? Search::None : library;
      // So is a method none of a project class's hierarchy holds where
      // that hierarchy goes on outside the project (`entity.isStreaming()`
      // of a `ChecksumEntity extends HttpEntityWrapper`, a library's).
      if (hierarchy_left_project) return Search::None;
    }
    // (An object declared with an interface or object type of the project
    // may be an object literal: see deciding_declared_type.)
    if ((language == Language::TypeScript || language == Language::Tsx) && !evidence.owner.empty() &&
        !evidence.loose_owner)
      deciding_declared_type = std::ranges::any_of(named(fold(evidence.owner)), [&](const Kept* kept) {
        return kept->node.name == evidence.owner &&
               (kept->node.node_type == "INTERFACE" || kept->node.node_type == "TYPE");
      });
    // A bare call in a method of a C++ class that declares a member of the
    // name without defining it in the graph (`run_script(...)` in
    // `ScriptEngine::row_count`, of a pure virtual `run_script`): that
    // member, as `this->run_script(...)` would be; never a namespace's
    // function of the name, which the member hides.
    // (Not a library's namesake's declaration: see members_left_out.)
    bool own_member = false;
    if (declared_only_here && language == Language::Cpp && !evidence.member && !members_left_out) {
      std::string returned;
      const Search declared = declared_return(evidence.owner, call.callee, caller, returned);
      if (declared == Search::Waiting) return declared;
      own_member = declared == Search::Found;
    }
    if (declared_only_here && language == Language::Cpp && (evidence.member || own_member)) {
      std::unordered_set<const Kept*> heirs;
      const Search restricted = heirs_of(evidence.owner, call.callee, caller, heirs);
      if (restricted == Search::Waiting) return restricted;
      deciding_override = true;
      deciding_heirs = restricted == Search::Found ? &heirs : nullptr;
      out = plain(call, caller, true, evidence.arity);
      deciding_override = false;
      deciding_heirs = nullptr;
      return out ? Search::Found : Search::None;
    }
  }
  // A Python object made by, or declared as, what an import names
  // (`log = logging.getLogger()`, `p = argparse.ArgumentParser()`): when
  // the project holds none of those modules, the object and its methods
  // are outside it, and a same-named method of the project is a stranger's.
  // So is a TypeScript object of a type named through a package
  // (`schema: Schema.Schema.Any` of effect's Schema, beside the project's
  // own `interface Any`, whose object literals' methods it never runs).
  // (A relative module the project lacks is more likely a part of it left
  // out of the index, a barrel above `src/` handing on its classes.)
  const auto package_module = [](const parser::ModuleRef& ref) {
    return !ref.module.empty() && ref.module.front() != '.' && ref.module.front() != '/';
  };
  const bool script_packages = (language == Language::TypeScript || language == Language::Tsx) &&
                               std::ranges::all_of(evidence.modules, package_module);
  if ((language == Language::Python || script_packages) && evidence.member && !evidence.modules.empty() &&
      !evidence.owner.empty() && !evidence.loose_owner) {
    Search held = holds_a_module(language, evidence.modules, caller_file);
    if (held != Search::Found) return held;
  }
  // A call on an unknown object reaches only what its file sees. A file it
  // imports itself ranks above one it sees through them, so those decide
  // first; the imports of the imported files are read only when a
  // candidate was left out for lack of them (most calls need no such read).
  if (evidence.member && caller && parser::call_rules(language).member_calls_need_import &&
      !imported_files.contains(caller_file)) {
    plain_dropped_unseen = false;
    out = plain(call, caller, true, evidence.arity);
    // (A Python guess by name counts every method in sight: one left out
    // for lack of those imports may make the one found one of several, so
    // the answer must not hang on whether another call of the file read
    // them first.)
    const bool counts_all = language == Language::Python && !deciding_declared_type && !deciding_override;
    if (!plain_dropped_unseen || (out && !counts_all)) return out ? Search::Found : Search::None;
    plain_memo.erase(std::make_tuple(std::string_view(caller->node.file), std::string_view(call.callee), true));
    const std::vector<std::string>* imported = nullptr;
    if (files_imported_by(language, caller_file, imported) == Search::Waiting) return Search::Waiting;
  }
  // (So does one on a Ruby object of a class `Foo.new` made whose
  // hierarchy the project does not show whole: the class is not found, or
  // has no method of the name.)
  if (evidence.member && (evidence.owner.empty() || evidence.loose_owner || language == Language::Ruby) && caller &&
      parser::call_rules(language).member_name_decides_when_unique) {
    // (A Lua table's functions are FUNCTION nodes: `function M.write`.)
    // (C#: the caller's own file counts too, as one file beside the others:
    // a method of the name there is no more likely the one meant, and its
    // overloads are one class's.)
    const bool own_file_counts = language == Language::CSharp && evidence.own_method;
    std::size_t methods = 0;
    std::set<std::string_view> files;
    // (Another file's `local function` of the name counts: it is no
    // target, but says the name is no one function's.)
    // (Lua: a field of another file's table constructor is reached
    // through that table, which nothing here says the object is: busted's
    // `context.get()` on a parameter ran its context's `ref.get`, never the
    // `get` of the one table literal in status.lua that holds the name.)
    bool lua_field_elsewhere = false;
    for (const Kept* kept : named(fold(call.callee)))
      if (kept->target && !kept->class_like && (kept->method || language == Language::Lua) &&
          kept->key == caller->key) {
        if (kept->node.file != caller->node.file) {
          ++methods;
          lua_field_elsewhere = lua_field_elsewhere || kept->lua_field;
        }
        files.insert(kept->node.file);
      }
    if (methods > 1 || (own_file_counts && files.size() > 1) || lua_field_elsewhere) return Search::None;
  }
  // C++ `spdlog::info(...)`, `fmt::format(...)` where the project holds no
  // class of the qualifier's name: a namespace's function, never a method
  // a class body holds (`logger::info`, a formatter's `format`), which only
  // its class or an object of it calls.
  const bool namespaced = is_c_family(language) && !evidence.member && !evidence.owner.empty() && !evidence.loose_owner;
  if (namespaced && need_name(evidence.owner)) return Search::Waiting;
  deciding_namespace = namespaced && !project_class(evidence.owner);
  if (deciding_namespace && language == Language::Cpp && caller != nullptr) {
    const Search built = namespaced_constructor(call, evidence.owner, caller, out);
    if (built != Search::None) {
      deciding_namespace = false;
      return built;
    }
  }
  // (A method reference on what nothing types: the name decides only
  // where the project holds one method of it.)
  if (deciding_reference && caller) {
    std::size_t methods = 0;
    for (const Kept* kept : named(fold(call.callee)))
      if (kept->target && kept->method && kept->short_name == call.callee && kept->key == caller->key) ++methods;
    if (methods > 1) {
      deciding_namespace = false;
      return Search::None;
    }
  }
  deciding_free_only = members_ruled_out;
  deciding_members_out = members_left_out;
  if (deciding_namespace) deciding_written_namespace = evidence.written_namespace;
  out = plain(call, caller, evidence.member, evidence.arity);
  deciding_namespace = false;
  deciding_written_namespace = {};
  deciding_free_only = false;
  deciding_members_out = false;
  return out ? Search::Found : Search::None;
}

Resolver::State::Search Resolver::State::holds_a_module(Language language,
                                                        const std::vector<parser::ModuleRef>& modules,
                                                        const std::string& importer) {
  bool waiting = false;
  for (const parser::ModuleRef& ref : modules) {
    // `os.path` may be the name path of os, when no file is named so.
    for (std::string_view module = ref.module; !module.empty();) {
      parser::ModulePaths paths = module_paths(language, module, importer);
      // A package folder's files are not probed here: it may hold the module.
      if (!paths.folder_tails.empty()) return Search::Found;
      std::vector<std::string> files;
      Search probed = module_files(language, paths, importer, files);
      if (!files.empty()) return Search::Found;
      waiting = waiting || probed == Search::Waiting;
      std::size_t dot = module.rfind('.');
      if (dot == std::string_view::npos || dot == 0 || module[dot - 1] == '.') break;
      module = module.substr(0, dot);
    }
  }
  return waiting ? Search::Waiting : Search::None;
}

Resolver::Resolver(CallGraphReader& reader, std::string python_root_package)
    : state_(std::make_unique<State>(reader, std::move(python_root_package))) {}
Resolver::~Resolver() = default;

namespace {
// Calls matched between two pause points: a call's match is a few
// microseconds, so the pauses come within a fraction of a millisecond.
constexpr std::size_t kCallsBetweenPauses = 32;
}  // namespace

base::Status Resolver::outside_classes(const std::vector<ImportedClass>& asked,
                                       const std::function<void(std::size_t, std::string)>& outside) {
  State& s = *state_;
  std::vector<std::size_t> current(asked.size());
  for (std::size_t i = 0; i < current.size(); ++i) current[i] = i;
  for (int round = 0; round < kMaxRounds && !current.empty(); ++round) {
    std::vector<std::size_t> waiting;
    for (std::size_t i : current) {
      const ImportedClass& one = asked[i];
      std::string library;
      const State::Search found = s.class_outside(one.module, split_path(one.path), one.importer, 0, &library);
      if (found == State::Search::Waiting) waiting.push_back(i);
      else if (found == State::Search::Found) outside(i, std::move(library));
    }
    if (waiting.empty() || s.needs.empty()) break;
    if (auto status = s.read_needs(); !status) return status;
    current = std::move(waiting);
  }
  return {};
}

base::Status Resolver::run(const std::vector<const PendingCall*>& calls, const Decided& decided) {
  State& s = *state_;
  // First reads: the called names, the callers, and what their files import.
  std::set<std::string> names;
  std::set<std::string, std::less<>> callers;
  // (`main` tells a C++ program's sources from another's: defines_main.)
  names.emplace(s.fold("main"));
  for (const PendingCall* call : calls) {
    if (!callers.contains(call->source.view())) callers.emplace(call->source.view());
    // (A bare name read as a value ends at no node of its name: only the
    // names of the macro body it may expand to are read, when it does.)
    if (!call->evidence.empty() && parser::is_value_use(call->evidence)) continue;
    names.emplace(s.fold(call->callee));
    if (call->evidence.empty()) continue;
    CallEvidence evidence = parser::decode_call_evidence(call->evidence);
    if (!evidence.owner.empty()) {
      std::string_view owner = evidence.owner;
      while (evidence.loose_owner && owner.starts_with('_')) owner.remove_prefix(1);
      names.emplace(s.fold(owner));
    }
    for (const std::string& base : evidence.bases) names.emplace(s.fold(base));
    if (!evidence.holder.empty()) {
      std::string_view holder = evidence.holder;
      // A holder may be a function's result (`bufio.NewReader()`, a
      // TypeScript route's `f()`), and a Go one written with its package
      // (`http.Request`).
      if (holder.ends_with("()")) holder.remove_suffix(2);
      names.emplace(s.fold(parser::short_callee_name(holder)));
      // (A Rust type written whole, `counter::Sender<array::Channel<T>>`,
      // with the types it holds.)
      if (holder.find('<') != std::string_view::npos) {
        const graph::RustHeld held = graph::rust_held(holder, std::nullopt);
        if (!held.type.empty()) names.emplace(s.fold(held.type));
        for (const std::string& argument : held.arguments) names.emplace(s.fold(argument));
      }
    }
    for (const parser::ModuleRef& ref : evidence.modules) {
      for (const std::string& part : split_path(ref.path)) names.emplace(s.fold(part));
      if (ref.path.empty() && !ref.local.empty()) names.emplace(s.fold(ref.local));
    }
  }
  std::optional<edit_trace::SpanScope> step(std::in_place, "links: names read");
  if (auto status = s.read_names({names.begin(), names.end()}); !status) return status;
  step.emplace("links: callers read");
  // The first reads' lists go once read: over a whole graph's calls they
  // were a hundred MB and more, held to the run's end beside what it
  // decides.
  names = {};
  std::vector<std::string> caller_ids;
  caller_ids.reserve(callers.size());
  while (!callers.empty()) caller_ids.push_back(std::move(callers.extract(callers.begin()).value()));
  if (auto status = s.reader.nodes_by_id(caller_ids, [&](Node node) { s.keep(std::move(node)); }); !status)
    return status;
  std::set<std::string> caller_files;
  bool any_c = false, any_go = false;
  for (const std::string& id : caller_ids)
    if (auto caller = s.by_id.find(id); caller != s.by_id.end() && !caller->second->node.file.empty()) {
      caller_files.insert(caller->second->node.file);
      any_c = any_c || is_c_family(caller->second->language);
      any_go = any_go || caller->second->language == Language::Go;
    }
  caller_ids = {};
  step.emplace("links: callers' imports read");
  if (auto status = s.read_imports({caller_files.begin(), caller_files.end()}); !status) return status;
  if (any_c) {
    step.emplace("links: headers read");
    if (auto status = s.read_headers(); !status) return status;
    step.emplace("links: targets' includes read");
    // The includes of the C and C++ sources that define a called name, for
    // the evidence that they are built against what the caller includes;
    // most are callers' files, read already.
    std::vector<std::string> sources;
    for (const Kept& kept : s.nodes)
      if (kept.target && kept.language == Language::C && !kept.header && !s.imports.contains(kept.node.file))
        sources.push_back(kept.node.file);
    std::sort(sources.begin(), sources.end());
    sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
    if (auto status = s.read_imports(std::move(sources)); !status) return status;
  }
  s.files_complete = s.reader.all_files([&](std::string_view path) { s.files.emplace(path); });
  // (Before any Go import is followed: the modules decide where it leads.)
  if (any_go)
    if (auto status = s.read_go_modules(); !status) return status;
  if (any_c) {
    step.emplace("links: includers read");
    // A source that another includes (`#include "cputime.c"` in the
    // scheduler's build_policy.c) sees what its includer sees, and whether
    // it sees a header's `static inline` of a name it defines decides
    // between the two: its folder's includers are read as a caller's are,
    // so that the choice does not hang on whether a caller of that folder
    // is in the run.
    std::set<std::string_view> fallback_names;
    for (const Kept& kept : s.nodes)
      if (kept.target && kept.header && kept.file_local) fallback_names.insert(kept.short_name);
    std::set<std::string> seen_by = caller_files;
    if (!fallback_names.empty())
      for (const Kept& kept : s.nodes)
        if (kept.target && kept.language == Language::C && !kept.header && !kept.file_local &&
            fallback_names.contains(kept.short_name))
          seen_by.insert(kept.node.file);
    if (auto status = s.read_source_includers(seen_by); !status) return status;
  }
  // The names the callers' imports bind lead the searches through modules
  // (a re-export is an import too): read with the first names, they spare
  // the runs a round of reads for most chains.
  {
    std::set<std::string> more;
    for (const std::string& file : caller_files) {
      if (is_c_family(parser::language_of_path(file))) continue;
      const auto* found = s.imports.find(file);
      if (found == nullptr) continue;
      for (const ImportBinding& binding : *found) {
        for (std::string_view name : {std::string_view(binding.local), member_of(binding), stem_of(binding.module)})
          if (!name.empty() && name != "*" && !s.names_read.contains(std::string(s.fold(name))))
            more.emplace(s.fold(name));
      }
    }
    if (auto status = s.read_names({more.begin(), more.end()}); !status) return status;
  }

  step.emplace("links: matched");
  std::vector<const PendingCall*> waiting;
  std::vector<const PendingCall*> current = calls;
  // The calls macros' bodies made that wait for a name to be read, for
  // the next round (the rest are decided as they are made).
  std::vector<State::MadeCall> made_waiting;
  std::vector<State::MadeCall> made_current;
  // The copy a made call is decided from: one for them all (its texts'
  // room is used again).
  PendingCall as_made;
  std::size_t since_pause = 0;
  auto pause = [&] {
    if (++since_pause == kCallsBetweenPauses) {
      since_pause = 0;
      s.reader.pause_point();
    }
  };
  auto link = [&](const PendingCall& call, const Kept& target) -> base::Status {
    auto caller = s.by_id.find(call.source);
    static const Node no_caller;
    return decided(call, caller == s.by_id.end() ? no_caller : caller->second->node, target.node);
  };
  // Whether a function of `target`'s name and scope (its class or
  // namespace, by its last name) takes as many arguments as it may, of
  // other kinds: only the arguments' types would tell the two apart. (A
  // declaration and its definition, or `#if` twins, take the same list;
  // overloads taking other counts are left to the name match as before:
  // GoogleTest's `TestNotEmpty()` beside `TestNotEmpty(const T&)`.)
  // The last name of the class or namespace `kept` is written in.
  auto scope_of = [](const Kept& kept) {
    std::string_view scope = !kept.qualifier.empty() ? kept.qualifier
                             : kept.node.cpp_scope ? std::string_view(*kept.node.cpp_scope)
                                                   : std::string_view();
    if (const std::size_t cut = scope.rfind("::"); cut != std::string_view::npos) scope.remove_prefix(cut + 2);
    return scope;
  };
  auto has_other_overload = [&](const Kept& target) {
    if (target.shape.least < 0) return false;
    const std::string_view scope = scope_of(target);
    return std::ranges::any_of(s.named(s.fold(target.short_name)), [&](const Kept* other) {
      return other->target && !other->class_like && other->short_name == target.short_name &&
             other->shape.least >= 0 && scope_of(*other) == scope &&
             (other->shape.variadic || other->shape.most >= target.shape.least) &&
             (target.shape.variadic || target.shape.most >= other->shape.least) &&
             (other->shape.least != target.shape.least || other->shape.most != target.shape.most ||
              other->shape.variadic != target.shape.variadic || other->shape.kinds != target.shape.kinds);
    });
  };
  // Of overloads that take one count of arguments, told apart only by
  // their types, the one C++ runs for arguments of any type: the function
  // template whose every parameter where the overloads differ takes its
  // head's own type as it is (GoogleTest's `EqHelper::Compare(const
  // char*, const char*, const T1&, const T2&)` beside `(.., BiggestInt,
  // BiggestInt)` and `(.., std::nullptr_t, T*)`). The others win only for
  // an argument of exactly their type (two `long long`s, a `nullptr`),
  // which a use the body reads without its arguments leaves unknown; that
  // rare choice is the one C++ makes less often. Null when there is no
  // such template, or more than one, or the overloads take other counts,
  // or when the use writes a null pointer (`null_written`) and an
  // overload takes `std::nullptr_t` where they differ: which place the
  // null reaches is the handed call's to say (`EXPECT_EQ(nullptr, p)` runs
  // `Compare(.., std::nullptr_t, T*)`, `EXPECT_EQ(p, nullptr)` the
  // template), and a guess would be a confident wrong edge.
  auto catch_all_overload = [&](Kept& target, bool null_written) -> Kept* {
    const std::string_view scope = scope_of(target);
    std::vector<Kept*> overloads;
    for (Kept* other : s.named(s.fold(target.short_name))) {
      if (!other->target || other->class_like || other->short_name != target.short_name ||
          other->shape.least < 0 || scope_of(*other) != scope)
        continue;
      if (other->shape.least != target.shape.least || other->shape.most != target.shape.most ||
          other->shape.variadic || target.shape.variadic)
        return nullptr;
      overloads.push_back(other);
    }
    std::vector<std::vector<std::string_view>> kinds;
    for (const Kept* other : overloads) kinds.push_back(base::split_outside_brackets(other->shape.kinds, ','));
    std::uint32_t differing = 0;
    for (std::size_t i = 1; i < kinds.size(); ++i) {
      if (kinds[i].size() != kinds[0].size()) return nullptr;
      for (std::size_t place = 0; place < kinds[i].size() && place < 32; ++place)
        if (kinds[i][place] != kinds[0][place]) differing |= std::uint32_t{1} << place;
    }
    if (differing == 0) return nullptr;
    if (null_written)
      for (const std::vector<std::string_view>& list : kinds)
        for (std::size_t place = 0; place < list.size() && place < 32; ++place)
          if ((differing & (std::uint32_t{1} << place)) != 0 && list[place] == "nullptr_t") return nullptr;
    Kept* chosen = nullptr;
    for (std::size_t i = 0; i < overloads.size(); ++i) {
      if (!overloads[i]->cpp_template || (overloads[i]->shape.deduced_places & differing) != differing) continue;
      // (A declaration and its definition take one list: one overload.)
      if (chosen != nullptr && chosen->shape.kinds != overloads[i]->shape.kinds) return nullptr;
      if (chosen == nullptr || overloads[i] == &target) chosen = overloads[i];
    }
    return chosen;
  };
  // Of the overloads of `target`'s name and scope, the one the arguments'
  // kinds fit strictly best (a text literal `const char*` before `String`
  // or `std::string`, a `String` variable `String`); null where two lists
  // fit alike or the overloads take other counts.
  auto fitting_overload = [&](Kept& target, int arity, std::string_view kinds) -> Kept* {
    const std::string_view scope = scope_of(target);
    Kept* best = nullptr;
    int best_fit = -1;
    bool tie = false;
    for (Kept* other : s.named(s.fold(target.short_name))) {
      if (!other->target || other->class_like || other->short_name != target.short_name ||
          other->shape.least < 0 || scope_of(*other) != scope)
        continue;
      if (other->shape.least != target.shape.least || other->shape.most != target.shape.most ||
          other->shape.variadic != target.shape.variadic)
        return nullptr;
      const int fit = other->fit(arity, kinds);
      if (fit < 0) continue;
      if (best != nullptr && fit == best_fit) {
        // (A declaration and its definition take one list: one overload,
        // the one the name match chose, else the definition.)
        if (other->shape.kinds != best->shape.kinds) tie = true;
        else if (other == &target || (best != &target && best->header && !other->header)) best = other;
        continue;
      }
      if (fit > best_fit) {
        best = other;
        best_fit = fit;
        tie = false;
      }
    }
    return tie ? nullptr : best;
  };
  // The kinds of the arguments a body's call hands on ("@$0|\"|"): the
  // use's own at each "$N", as its caller's file saw them.
  auto handed_kinds = [&](const State::MadeCall& one, int& arity) {
    arity = -1;
    std::string kinds;
    if (one.sources == nullptr) return kinds;
    const std::string_view entry = *one.sources;
    const std::size_t at = entry.find('@');
    if (at == std::string_view::npos) return kinds;
    const parser::CallEvidence use =
        one.written->evidence.empty() ? parser::CallEvidence{} : parser::decode_call_evidence(one.written->evidence);
    const std::string used = parser::without_deferred_results(use.argument_kinds);
    const std::vector<std::string_view> use_kinds = base::split_outside_brackets(used, ',');
    arity = 0;
    for (std::string_view rest = entry.substr(at + 1);; ++arity) {
      const std::size_t bar = rest.find('|');
      std::string_view item = rest.substr(0, bar);
      if (arity > 0) kinds += ',';
      if (item.starts_with('$')) {
        std::size_t place = 0;
        const auto [end, error] = std::from_chars(item.data() + 1, item.data() + item.size(), place);
        item = error == std::errc() && end == item.data() + item.size() && place < use_kinds.size() &&
                       !used.empty() && use.arity == static_cast<int>(use_kinds.size())
                   ? use_kinds[place]
                   : std::string_view();
        // (Only what the use writes out counts, a literal or a string made
        // in place: a plain name the caller's file could not type is
        // unknown, and a declared one's type may be an alias of another
        // overload's, `Json::String` of `std::string`, which kinds do not
        // tell apart.)
        if (item.starts_with('@') || item.starts_with('=') || item == parser::kNullPointer) item = {};
      }
      kinds += item;
      if (bar == std::string_view::npos) break;
      rest.remove_prefix(bar + 1);
    }
    ++arity;
    return kinds;
  };
  // Whether a macro's use writes a null pointer as one of its arguments.
  auto writes_null = [](const PendingCall& use) {
    if (use.evidence.empty()) return false;
    const parser::CallEvidence evidence = parser::decode_call_evidence(use.evidence);
    return std::ranges::any_of(base::split_outside_brackets(evidence.argument_kinds, ','),
                               [](std::string_view kind) { return kind == parser::kNullPointer; });
  };
  auto made_in_cpp = [&](const PendingCall& call) {
    auto caller = s.by_id.find(call.source);
    return caller != s.by_id.end() && caller->second->language == Language::Cpp;
  };
  auto project_class = [&](std::string_view name) {
    return std::ranges::any_of(s.named(s.fold(name)),
                               [&](const Kept* kept) { return kept->class_like && kept->node.name == name; });
  };
  // Decides the calls the last decision made, and those they make in turn.
  auto take_up_made = [&]() -> base::Status {
    while (!s.made.empty()) {
      const State::MadeCall one = s.made.back();
      s.made.pop_back();
      pause();
      as_made.source = one.written->source;
      as_made.callee = *one.callee;
      as_made.call_line = one.written->call_line;
      as_made.later_lines = one.written->later_lines;
      as_made.evidence.clear();
      // A C++ body's call written under a scope ("::testing::Resolver::Get"):
      // where the scope's last name is a class of the project, the call
      // is that class's member, looked up as a call the caller wrote so
      // would be; under a namespace or a class the project does not hold,
      // the bare name decides, as for a call written bare.
      // A template's call with its arguments written ("GetTypeId<>") runs
      // a template: a function of the name that is none (a build's stub,
      // an overload the graph holds where the template is not) is not it.
      State::MadeCall deciding = one;
      std::string_view class_scope;
      std::string_view written(*one.callee);
      const bool template_call = written.size() > 2 && written.ends_with("<>");
      if (template_call) {
        written.remove_suffix(2);
        as_made.callee = written;
        deciding.callee = &*s.macro_called_names.emplace(written).first;
      }
      if (const std::size_t cut = written.rfind("::"); cut != std::string_view::npos && cut > 0) {
        const std::string_view name = written.substr(cut + 2);
        std::string_view owner = written.substr(0, cut);
        if (const std::size_t outer = owner.rfind("::"); outer != std::string_view::npos) owner.remove_prefix(outer + 2);
        if (s.need_name(owner) || s.need_name(name)) {
          made_waiting.push_back(one);
          continue;
        }
        as_made.callee = name;
        if (project_class(owner) && !project_class(name)) {
          class_scope = owner;
          CallEvidence evidence;
          evidence.owner = std::string(owner);
          evidence.written_namespace = std::string(written.substr(0, cut));
          evidence.decisive = true;
          as_made.evidence = parser::encode_call_evidence(evidence);
        } else {
          deciding.callee = &*s.macro_called_names.emplace(name).first;
        }
      }
      Kept* target = nullptr;
      s.deciding_made = &deciding;
      s.union_member_targets.clear();
      const State::Search outcome = s.decide(as_made, target);
      s.deciding_made = nullptr;
      if (outcome == State::Search::Waiting) {
        made_waiting.push_back(one);
        continue;
      }
      // (Linked as the call written: its callee, line and place.)
      if (outcome != State::Search::Found || target == nullptr) continue;
      if (template_call && !target->class_like && !target->cpp_template) continue;
      // (A scoped call runs the named class's own member, nothing else.)
      if (!class_scope.empty()) {
        if (!target->method || target->class_like || class_of(*target) != class_scope) continue;
      } else if (target->method) {
        // A body's bare call runs a free function or constructs a class:
        // a method found by the name alone is another class's, the name
        // most often a local the body declares (`target(..)` of a
        // forwarding macro's `static const auto target = ..`).
        // (A namespace's function is a METHOD node too: the scope it is
        // written in, `ns::f` or the block's `testing`, names no class.)
        const std::string_view scope = scope_of(*target);
        if (s.need_name(target->short_name) || (!scope.empty() && s.need_name(scope))) {
          made_waiting.push_back(one);
          continue;
        }
        if (!project_class(target->short_name) && (scope.empty() || project_class(scope))) continue;
      }
      // The body's call is read without its arguments, so of C++
      // overloads the name alone would pick one for every use
      // (`ToJsonString(expected)` of `const char*` and of `String`):
      // left out where the arguments' types would have to choose.
      if (!target->class_like && made_in_cpp(*one.written) && has_other_overload(*target)) {
        // (Where the body hands on the use's arguments, what the caller's
        // file shows of them may choose.)
        int arity = -1;
        const std::string kinds = handed_kinds(one, arity);
        // (A template's call with its arguments written deduces no type
        // from them: `compile_string_to_view<char_type>(s)`.)
        Kept* fitting = !template_call && arity >= 0 && kinds.find_first_not_of(',') != std::string::npos
                            ? fitting_overload(*target, arity, kinds)
                            : nullptr;
        if (fitting != nullptr) {
          target = fitting;
        } else {
          // (In a template's body the arguments are most often of its
          // parameters' types, which decide only where it is instantiated.)
          auto caller = s.by_id.find(one.written->source);
          if (caller == s.by_id.end() || caller->second->template_body) continue;
          target = catch_all_overload(*target, writes_null(*one.written));
          if (target == nullptr) continue;
        }
      }
      if (auto status = link(*one.written, *target); !status) return status;
    }
    return {};
  };
  // A C++ call of a name that a file the caller sees declares as an object
  // at namespace scope runs that object's `operator()` (range-v3's
  // `ranges::begin(rng)`, `next(it)` of `inline constexpr next_fn next{};`),
  // which the graph holds no node for. Ordinary lookup that finds an
  // object does no argument-dependent lookup, so what the name match found
  // runs only where C++ finds it before the object: a member of the
  // caller's own class or its bases for a bare call, a free function or
  // class of the caller's namespace (or one enclosing it), or of the
  // namespace a qualified call names.
  enum class Reach { Open, Closed, Unread };
  auto object_reach = [&](const PendingCall& call, const Kept& target) -> Reach {
    auto caller_at = s.by_id.find(call.source);
    if (caller_at == s.by_id.end() || caller_at->second->language != Language::Cpp ||
        caller_at->second->node.file.empty())
      return Reach::Open;
    const Kept& caller = *caller_at->second;
    const CallEvidence evidence = call.evidence.empty() ? CallEvidence{} : parser::decode_call_evidence(call.evidence);
    if (evidence.member || evidence.type_use || evidence.base_initializer || evidence.macro_head ||
        !evidence.macro_gate.empty() || !evidence.holder.empty() || evidence.value_use)
      return Reach::Open;
    const std::string_view written = call.callee;
    if (written.find('.') != std::string_view::npos || written.find("->") != std::string_view::npos ||
        written.find_first_of("<>") != std::string_view::npos)
      return Reach::Open;
    std::string_view name = written;
    std::string_view qualifier;
    if (const std::size_t cut = written.rfind("::"); cut != std::string_view::npos) {
      name = written.substr(cut + 2);
      qualifier = written.substr(0, cut);
      if (const std::size_t outer = qualifier.rfind("::"); outer != std::string_view::npos)
        qualifier.remove_prefix(outer + 2);
    } else if (!evidence.written_namespace.empty()) {
      qualifier = evidence.written_namespace;
      if (const std::size_t outer = qualifier.rfind("::"); outer != std::string_view::npos)
        qualifier.remove_prefix(outer + 2);
    }
    if (name.empty()) return Reach::Open;
    // (A class's static member called through the class is no object.)
    if (!qualifier.empty()) {
      if (s.need_name(qualifier)) return Reach::Unread;
      if (project_class(qualifier)) return Reach::Open;
    }
    std::vector<std::string> spaces;
    if (s.sees_namespace_object(name, caller, spaces) != State::Search::Found) return Reach::Unread;
    if (spaces.empty()) return Reach::Open;
    auto last_part = [](std::string_view whole) {
      if (const std::size_t cut = whole.rfind("::"); cut != std::string_view::npos) whole.remove_prefix(cut + 2);
      return whole;
    };
    // (A namespace holds no function of the name of an object it holds:
    // what reads so is a method whose class the grammar lost.)
    auto object_there = [&](std::string_view space) {
      return std::ranges::any_of(spaces, [&](const std::string& held) { return last_part(held) == space; });
    };
    // (A method defined in its class's body keeps its namespace as its
    // scope, and its class as its holder.)
    const std::string_view holder = target.method && !target.class_like ? class_of(target) : std::string_view();
    if (!holder.empty() && s.need_name(holder)) return Reach::Unread;
    if (!holder.empty() && project_class(holder)) {
      if (!qualifier.empty()) return Reach::Closed;
      const bool own_hierarchy = class_of(caller) == holder || evidence.owner == holder ||
                                 std::ranges::find(evidence.bases, holder) != evidence.bases.end();
      return own_hierarchy ? Reach::Open : Reach::Closed;
    }
    const std::string_view scope = scope_of(target);
    if (!qualifier.empty()) return qualifier == scope && !object_there(qualifier) ? Reach::Open : Reach::Closed;
    if (object_there(scope)) return Reach::Closed;
    // (The namespace a free function or class is written in, whole.)
    const std::string_view around = target.node.cpp_scope ? std::string_view(*target.node.cpp_scope) : std::string_view();
    const std::string_view from = caller.node.cpp_scope ? std::string_view(*caller.node.cpp_scope) : std::string_view();
    if (around.empty()) return Reach::Closed;
    const bool enclosing = from == around || (from.starts_with(around) && from.substr(around.size()).starts_with("::"));
    return enclosing ? Reach::Open : Reach::Closed;
  };
  for (int round = 0; round < kMaxRounds && (!current.empty() || !made_current.empty()); ++round) {
    waiting.clear();
    made_waiting.clear();
    for (const PendingCall* call : current) {
      pause();
      Kept* target = nullptr;
      s.made_for_written.clear();
      s.union_member_targets.clear();
      State::Search outcome = s.decide(*call, target);
      // (Taken before the made calls' decisions clear them.)
      std::vector<Kept*> also;
      for (const auto& [first, other] : s.union_member_targets)
        if (first == target && other != target && std::ranges::find(also, other) == also.end()) also.push_back(other);
      if (auto status = take_up_made(); !status) return status;
      if (outcome == State::Search::Waiting) {
        waiting.push_back(call);
        continue;
      }
      if (outcome != State::Search::Found || target == nullptr) continue;
      if (const Reach reach = object_reach(*call, *target); reach != Reach::Open) {
        if (reach == Reach::Unread) waiting.push_back(call);
        continue;
      }
      if (auto status = link(*call, *target); !status) return status;
      for (const Kept* other : also)
        if (auto status = link(*call, *other); !status) return status;
    }
    for (const State::MadeCall& one : made_current) {
      s.made_for_written.assign(1, one.callee);
      s.made.push_back(one);
      if (auto status = take_up_made(); !status) return status;
    }
    if ((waiting.empty() && made_waiting.empty()) || s.needs.empty()) break;
    step.emplace("links: needs read");
    if (auto status = s.read_needs(); !status) return status;
    step.emplace("links: matched");
    current = waiting;
    made_current.swap(made_waiting);
  }
  return {};
}

}  // namespace call_targets



