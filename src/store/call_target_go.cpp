// Go calls on an object of a known type: a type's methods are declarations
// of its package, beside it, so the call `r.Header.Get()` is followed from
// the type the caller's file names (`Request`, `http.Request`) through the
// fields each struct's node keeps, each field's type read in the file that
// declares it, to the method whose receiver is the last type, in that
// type's package; one promoted from an embedded field when the type has
// none of its own. A type, function or variable of a package the project
// holds no file of (the standard library, a dependency) is outside the
// project, and so is a method reached through it: the call runs none of
// the project's same-named methods (a `sync.Mutex` field's Lock, an
// `io.ReadCloser`'s Close). See call_targets.h.
#include <algorithm>
#include <functional>
#include <string>

#include "parse/call_rules.h"
#include "parse/file_graph.h"
#include "parse/go_platform.h"
#include "parse/import_bindings.h"
#include "store/call_target_state.h"

namespace call_targets {
namespace {

// A type as a Go file writes it: its package's name in that file ("" for
// the file's own package) and the type's own name, without the pointer
// mark and a generic's arguments.
struct GoType {
  std::string_view package;
  std::string_view name;
};

GoType go_type(std::string_view written) {
  while (written.starts_with('*')) written.remove_prefix(1);
  if (std::size_t bracket = written.find('['); bracket != std::string_view::npos) written = written.substr(0, bracket);
  std::size_t dot = written.find('.');
  if (dot == std::string_view::npos) return {{}, written};
  return {written.substr(0, dot), written.substr(dot + 1)};
}

// A package's _test.go files are built only into its own tests.
bool visible_from(std::string_view file, std::string_view from) {
  return !file.ends_with("_test.go") ||
         (from.ends_with("_test.go") && parser::folder_of(file) == parser::folder_of(from));
}

// Of one package's same-named definitions, the platform's own file's.
bool better_for_platform(const Kept* kept, const Kept* best) {
  if (best == nullptr) return true;
  return best->other_platform && !kept->other_platform;
}

constexpr int kMaxEmbedding = 4;

}  // namespace

Resolver::State::Search Resolver::State::go_package_of(std::string_view package, const std::string& context,
                                                       GoPackage& out) {
  out = {};
  out.context = context;
  if (package.empty()) {
    out.folder = std::string(parser::folder_of(context));
    return Search::Found;
  }
  if (need_imports(context)) return Search::Waiting;
  for (const ImportBinding& binding : imports[context])
    if (binding.local == package) {
      out.imported = true;
      if (go_standard_import(binding.module, context)) {
        out.standard = true;
        return Search::Found;
      }
      out.paths = module_paths(Language::Go, binding.module, context, binding.quoted);
      return out.paths.empty() ? Search::None : Search::Found;
    }
  return Search::None;
}

bool Resolver::State::go_standard_import(std::string_view module, std::string_view importer) const {
  if (module.substr(0, module.find('/')).find('.') != std::string_view::npos) return false;
  const parser::GoModuleRoot* own = nullptr;
  for (const parser::GoModuleRoot& root : go_modules)
    if (!root.inferred && importer.starts_with(root.folder) && (own == nullptr || root.folder.size() > own->folder.size())) own = &root;
  if (own == nullptr) return false;
  return std::string_view(own->module).substr(0, own->module.find('/')).find('.') != std::string_view::npos;
}

std::optional<bool> Resolver::State::go_package_holds(const GoPackage& package, std::string_view file) {
  if (!file.ends_with(".go") || !visible_from(file, package.context) || package.standard) return false;
  if (!package.imported) return parser::folder_of(file) == package.folder;
  return module_holds(Language::Go, package.paths, file);
}

Resolver::State::Search Resolver::State::go_named(std::string_view package_name, std::string_view name,
                                                  const std::string& context,
                                                  const std::function<bool(const Kept&)>& fits, Kept*& out) {
  out = nullptr;
  if (!parser::is_identifier(name)) return Search::None;
  const bool name_unread = need_name(name);
  GoPackage package;
  Search found = go_package_of(package_name, context, package);
  if (name_unread) return Search::Waiting;
  if (found != Search::Found) return found;
  bool pending = false;
  for (Kept* kept : named(fold(name))) {
    if (kept->node.name != name || !fits(*kept)) continue;
    std::optional<bool> holds = go_package_holds(package, kept->node.file);
    pending = pending || !holds;
    if (holds.value_or(false) && better_for_platform(kept, out)) out = kept;
  }
  if (pending) return Search::Waiting;
  if (out) return Search::Found;
  // (Only when nothing of the name was found: most calls need no list.)
  return go_package_outside(package);
}

Resolver::State::Search Resolver::State::go_package_files_of(const GoPackage& package,
                                                             const std::vector<std::string>*& out) {
  out = nullptr;
  if (need_every_file()) return Search::Waiting;
  // The package's files in path order, those of the host's platform first
  // (a variable declared once per platform, as `os` declares some).
  std::string package_key = package.imported ? std::string(package.standard ? "\x1fstd" : "") : package.folder;
  for (const std::vector<std::string>* list : {&package.paths.exact, &package.paths.tails, &package.paths.folder_tails})
    for (const std::string& path : *list) package_key += '\x1f' + path;
  // (A package's _test.go files are seen from its own tests only.)
  if (package.context.ends_with("_test.go"))
    package_key += "\x1ftest:" + std::string(parser::folder_of(package.context));
  auto listed = go_package_files.find(package_key);
  if (listed == go_package_files.end()) {
    std::vector<std::string> held;
    bool pending = false;
    for (const std::string& file : files) {
      std::optional<bool> holds = go_package_holds(package, file);
      pending = pending || !holds;
      if (holds.value_or(false)) held.push_back(file);
    }
    if (pending) return Search::Waiting;
    std::ranges::sort(held, [](const std::string& a, const std::string& b) {
      const bool a_other = parser::go_file_name_excludes_host(a), b_other = parser::go_file_name_excludes_host(b);
      return a_other != b_other ? b_other : a < b;
    });
    listed = go_package_files.emplace(std::move(package_key), std::move(held)).first;
  }
  out = &listed->second;
  return Search::Found;
}

Resolver::State::Search Resolver::State::go_package_outside(const GoPackage& package) {
  if (!package.imported) return Search::None;
  const std::vector<std::string>* held = nullptr;
  if (Search listed = go_package_files_of(package, held); listed != Search::Found) return listed;
  return held->empty() ? Search::Outside : Search::None;
}

Resolver::State::Search Resolver::State::go_type_node(std::string_view written, const std::string& context,
                                                      Kept*& out) {
  const GoType type = go_type(written);
  return go_named(type.package, type.name, context, [](const Kept& kept) { return kept.class_like; }, out);
}

Resolver::State::Search Resolver::State::go_field(Kept* holder, std::string_view field, int depth, std::string& type,
                                                  std::string& context) {
  if (need_class(holder->node.id)) return Search::Waiting;
  const ClassFacts& facts = classes[holder->node.id];
  if (auto held = facts.fields.find(std::string(field)); held != facts.fields.end()) {
    type = held->second;
    context = holder->node.file;
    return Search::Found;
  }
  // A field promoted from an embedded struct (its own file names its type);
  // outside when the project's embedded structs lack it and an outside
  // one is embedded (`struct { *http.Request }` gives it URL). A base the
  // project should hold but does not leaves it unknown.
  if (depth >= kMaxEmbedding) return Search::None;
  const std::vector<std::string> bases = facts.bases;
  bool outside = false, unknown = false;
  for (const std::string& base : bases) {
    Kept* embedded = nullptr;
    Search found = go_type_node(base, holder->node.file, embedded);
    unknown = unknown || found == Search::None;
    if (found == Search::Found) found = go_field(embedded, field, depth + 1, type, context);
    outside = outside || found == Search::Outside;
    if (found == Search::Found || found == Search::Waiting) return found;
  }
  return outside && !unknown ? Search::Outside : Search::None;
}

Resolver::State::Search Resolver::State::go_method(std::string_view written, const std::string& context,
                                                   std::string_view method, int depth, Kept*& out) {
  const GoType type = go_type(written);
  if (!parser::is_identifier(type.name)) return Search::None;
  // (Outside: a type of a package the project holds no file of.)
  Search own = go_named(type.package, method, context,
                        [&](const Kept& kept) { return kept.method && kept.receiver == type.name; }, out);
  // A method of a file built elsewhere only is the type's when the type
  // itself is declared nowhere else: x/exp's `TypeParamList` is a struct
  // with a `Len` before Go 1.18 and an alias of go/types' after, whose
  // method is that package's.
  if (own == Search::Found && out->other_platform) {
    Kept* declared = nullptr;
    Search found = go_type_node(written, context, declared);
    if (found == Search::Waiting) return found;
    if (found == Search::Found && !declared->other_platform) own = Search::None;
  }
  if (own != Search::None) return own;
  // A built-in type the package does not redefine (`error`): its method
  // is the language's.
  const parser::NameSet* builtins = parser::call_rules(Language::Go).builtins;
  if (type.package.empty() && builtins && builtins->contains(type.name)) {
    Kept* redefined = nullptr;
    Search found = go_type_node(written, context, redefined);
    return found == Search::None ? Search::Outside : found == Search::Found ? Search::None : found;
  }
  // None of its own: one promoted from an embedded field.
  if (depth >= kMaxEmbedding) return Search::None;
  Kept* node = nullptr;
  if (Search found = go_type_node(written, context, node); found != Search::Found) return found;
  if (need_class(node->node.id)) return Search::Waiting;
  const ClassFacts& facts = classes[node->node.id];
  const bool interface = node->node.node_type == "INTERFACE";
  // An interface of the project is met by whichever type runs: a method
  // it declares itself goes by the match by name, as before.
  if (interface && facts.fields.contains(std::string(method) + "()")) return Search::None;
  const std::vector<std::string> bases = facts.bases;
  bool outside = false, unknown = false;
  for (const std::string& base : bases) {
    Search found = go_method(base, node->node.file, method, depth + 1, out);
    outside = outside || found == Search::Outside;
    unknown = unknown || found == Search::None;
    if (found == Search::Found || found == Search::Waiting) return found;
  }
  out = nullptr;
  // A struct of the project whose embedded outside type has the method
  // (`struct { sync.Mutex }` and `g.Lock()`); an interface whose method
  // only an embedded outside interface declares (`interface { io.Reader;
  // Close() error }` and `r.Read()`), none of the project's interfaces
  // on the way.
  if (outside && (!interface || !unknown)) return Search::Outside;
  return Search::None;
}

Resolver::State::Search Resolver::State::go_call_result(std::string_view written, const std::string& context,
                                                        std::size_t index, std::string& type,
                                                        std::string& type_context) {
  written.remove_suffix(2);
  const GoType called = go_type(written);
  Kept* best = nullptr;
  // (A type makes its value, a second name of a type and an interface
  // included: protobuf's `protoimpl.TypeBuilder{..}.Build()` of `TypeBuilder
  // = filetype.Builder`.)
  Search found = go_named(called.package, called.name, context, [&](const Kept& kept) {
    return (kept.target || kept.class_like) && !kept.method &&
           (kept.class_like ? index == 0 : !kept.result(index).empty());
  }, best);
  // No function of the name: a package variable holding a method value
  // (zap's `Get = _pool.Get`), whose call gives what the method returns.
  if (found == Search::None) {
    found = go_method_value(written, context, best);
    if (found == Search::Found && best->result(index).empty()) return Search::None;
  }
  // `i.(error).Error()`: the built-in `error` the package does not
  // redefine, whose method is the language's. (Only that type: the other
  // built-ins of the name are functions, `make`, `len`.)
  if (found == Search::None && index == 0 && called.package.empty() && called.name == "error") {
    type = std::string(called.name);
    type_context = context;
    return Search::Found;
  }
  if (found != Search::Found) return found;
  type = best->class_like ? best->node.name : std::string(best->result(index));
  type_context = best->node.file;
  return Search::Found;
}

Resolver::State::Search Resolver::State::go_variable_declared(std::string_view written, const std::string& context,
                                                              std::pair<std::string, std::string>& found) {
  found = {};
  const GoType variable = go_type(written);
  if (!parser::is_identifier(variable.name)) return Search::None;
  GoPackage package;
  if (Search named = go_package_of(variable.package, context, package); named != Search::Found) return named;
  const std::vector<std::string>* listed = nullptr;
  if (Search files_found = go_package_files_of(package, listed); files_found != Search::Found) return files_found;
  // A variable of a package the project holds no file of, and what it holds.
  if (package.imported && listed->empty()) return Search::Outside;
  const std::vector<std::string>& held = *listed;
  bool waiting = false;
  const std::unordered_map<std::string, std::string>* variables_of = nullptr;
  for (const std::string& file : held) waiting = file_variables(file, variables_of) == Search::Waiting || waiting;
  if (waiting) return Search::Waiting;
  // Of the package's declarations of the name, the first of a file built
  // here (its build line kept after the type); another's only when none is.
  std::pair<std::string, std::string> elsewhere;
  for (const std::string& file : held) {
    file_variables(file, variables_of);
    const auto& variables = *variables_of;
    auto declared = variables.find(std::string(variable.name));
    if (declared == variables.end()) continue;
    std::pair<std::string, std::string> held_here{std::string(parser::go_declaration(declared->second)), file};
    if (!parser::go_build_excludes_host(parser::go_signature_build(declared->second))) {
      found = std::move(held_here);
      break;
    }
    if (elsewhere.first.empty()) elsewhere = std::move(held_here);
  }
  if (found.first.empty()) found = std::move(elsewhere);
  return Search::Found;
}

Resolver::State::Search Resolver::State::go_variable(std::string_view written, const std::string& context,
                                                     std::string& type, std::string& type_context) {
  const std::string key = context + '\x1f' + std::string(written);
  if (auto known = go_variables.find(key); known != go_variables.end()) {
    type = known->second.first;
    type_context = known->second.second;
    return type.empty() ? Search::None : Search::Found;
  }
  std::pair<std::string, std::string> found;
  if (Search declared = go_variable_declared(written, context, found); declared != Search::Found) return declared;
  // ("=NewEncoding()", what a call of the package gives, is its function's
  // result; a chain through another variable's fields is not followed.)
  if (found.first.starts_with('=')) {
    found.first.erase(0, 1);
    // `bigenstd = binary.BigEndian`: what a package outside the project
    // holds or gives is of a type outside it, whose methods are none of the
    // project's (ugorji's `bigenstd.Uint16(v)` had gone by the name to its
    // own `bigenHelper.Uint16`). (A file cannot declare a name it imports a
    // package under, so the chain's root is that package.)
    if (const std::size_t dot = found.first.find('.'); dot != std::string::npos) {
      const std::string root = found.first.substr(0, dot);
      GoPackage package;
      const Search named = parser::is_identifier(root) ? go_package_of(root, found.second, package) : Search::None;
      if (named == Search::Waiting) return named;
      if (named == Search::Found && package.imported) {
        const Search outside = package.standard ? Search::Outside : go_package_outside(package);
        if (outside == Search::Waiting || outside == Search::Outside) return outside;
        // `bigen = order.Big`: another package's variable of the project,
        // of the type its own declaration gives.
        if (parser::is_identifier(std::string_view(found.first).substr(dot + 1)) && go_variable_depth < kMaxEmbedding) {
          ++go_variable_depth;
          std::string held, held_in;
          const Search followed = go_variable(found.first, found.second, held, held_in);
          --go_variable_depth;
          if (followed == Search::Waiting || followed == Search::Outside) return followed;
          if (followed == Search::Found) {
            go_variables.emplace(key, std::pair{held, held_in});
            type = std::move(held);
            type_context = std::move(held_in);
            return Search::Found;
          }
        }
      }
    }
    if (!found.first.ends_with("()") || found.first.find('.') != found.first.rfind('.')) found = {};
  }
  go_variables.emplace(key, found);
  type = found.first;
  type_context = found.second;
  return type.empty() ? Search::None : Search::Found;
}

Resolver::State::Search Resolver::State::go_method_value(std::string_view written, const std::string& context,
                                                         Kept*& out) {
  out = nullptr;
  // (`var a = b.M` with `var b = a()` holds nothing: the way is bounded.)
  if (go_method_value_depth >= kMaxEmbedding) return Search::None;
  ++go_method_value_depth;
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{go_method_value_depth};
  std::pair<std::string, std::string> found;
  if (Search declared = go_variable_declared(written, context, found); declared != Search::Found) return declared;
  // "=_pool.Get": a method of another package variable of the declaring
  // file's package, or a function of a package it imports (`Get =
  // pool.Get`); nothing longer.
  std::string_view held = found.first;
  if (!held.starts_with('=')) return Search::None;
  held.remove_prefix(1);
  const std::size_t dot = held.find('.');
  if (dot == std::string_view::npos || !parser::is_identifier(held.substr(0, dot)) ||
      !parser::is_identifier(held.substr(dot + 1)))
    return Search::None;
  const std::string_view receiver = held.substr(0, dot), method = held.substr(dot + 1);
  const std::string& declared_in = found.second;
  std::string type, type_context;
  Search receiver_found = go_variable(receiver, declared_in, type, type_context);
  if (receiver_found == Search::None)
    return go_named(receiver, method, declared_in, [](const Kept& kept) { return kept.target && !kept.method; }, out);
  if (receiver_found != Search::Found) return receiver_found;
  if (type.ends_with("()")) {
    std::string made, made_in;
    if (Search made_found = go_call_result(type, type_context, 0, made, made_in); made_found != Search::Found)
      return made_found;
    type = std::move(made);
    type_context = std::move(made_in);
  }
  return go_method(type, type_context, method, 0, out);
}

Resolver::State::Search Resolver::State::go_route(const CallEvidence& evidence, const Kept* caller,
                                                  std::string_view method, Kept*& out) {
  out = nullptr;
  if (caller == nullptr || caller->node.file.empty()) return Search::None;
  std::string type = evidence.holder;
  std::string context = caller->node.file;
  const std::vector<parser::FieldHop>& hops = evidence.fields;
  // The result a call's hop names (`w` of `r, w := io.Pipe()` is the one
  // after the first, "1"), taking that hop.
  std::size_t at = 0;
  auto result_index = [&]() -> std::size_t {
    std::optional<std::size_t> index = at < hops.size() ? parser::go_result_hop(hops[at].name) : std::nullopt;
    if (!index) return 0;
    ++at;
    return *index;
  };
  if (!hops.empty() && hops.front().name == parser::go_variable_hop()) {
    // A package-level variable: the route goes on from what it holds.
    ++at;
    std::string held, held_in;
    if (Search found = go_variable(type, context, held, held_in); found != Search::Found) return found;
    type = std::move(held);
    context = std::move(held_in);
  }
  if (type.ends_with("()")) {
    std::string made, made_in;
    const std::size_t result = result_index();
    if (Search found = go_call_result(type, context, result, made, made_in); found != Search::Found) return found;
    type = std::move(made);
    context = std::move(made_in);
  }
  // A value of a type parameter of a generic type another file of the
  // package declares ("Set#1"): of the constraint that declaration names,
  // in its file's terms. One named by no type (`any`, a union) says
  // nothing here.
  auto unparameterised = [&]() {
    const auto parameter = parser::go_type_parameter_of(type);
    if (!parameter) return Search::Found;
    Kept* generic = nullptr;
    if (Search found = go_type_node(parameter->first, context, generic); found != Search::Found) return found;
    std::string held, held_in;
    if (Search found = go_field(generic, parameter->second, kMaxEmbedding, held, held_in); found != Search::Found)
      return found;
    type = std::move(held);
    context = std::move(held_in);
    return Search::Found;
  };
  while (at < hops.size()) {
    if (Search found = unparameterised(); found != Search::Found) return found;
    const parser::FieldHop& hop = hops[at++];
    if (hop.name == parser::go_element_hop() || hop.name == parser::go_key_hop()) {
      // An element, a map's key or what a channel sends, of the collection
      // type the hops before gave ("[]T", "[K]T", "[<-]T"), or of a named
      // one (`type byName []os.FileInfo`) as its declaration says, in the
      // declaring file's terms.
      if (!type.starts_with('[')) {
        Kept* named = nullptr;
        if (Search found = go_type_node(type, context, named); found != Search::Found) return found;
        std::string held, held_in;
        if (Search found = go_field(named, parser::go_element_hop(), kMaxEmbedding, held, held_in); found != Search::Found)
          return found;
        type = std::move(held);
        context = std::move(held_in);
      }
      const std::optional<std::string_view> part = hop.name == parser::go_element_hop()
                                                       ? parser::go_element_type(type)
                                                       : parser::go_key_type(type);
      if (!part || part->empty()) return Search::None;
      type = std::string(*part);
      continue;
    }
    const std::size_t result = hop.name.ends_with("()") ? result_index() : 0;
    if (hop.name.ends_with("()")) {
      // A method's call: what its declaration returns first (or at the
      // place the next hop says).
      Kept* called = nullptr;
      const std::string name = hop.name.substr(0, hop.name.size() - 2);
      Search found = go_method(type, context, name, 0, called);
      if (found == Search::Found) {
        if (called->result(result).empty()) return Search::None;
        type = called->result(result);
        context = called->node.file;
        continue;
      }
      if (found == Search::Waiting || found == Search::Outside) return found;
    }
    // An interface's method: its node keeps the first result as "Header()",
    // a later one as "PeekLine().1".
    const std::string field = result == 0 ? hop.name : hop.name + "." + std::to_string(result);
    Kept* holder = nullptr;
    if (Search found = go_type_node(type, context, holder); found != Search::Found) return found;
    std::string held, held_in;
    Search found = go_field(holder, field, 0, held, held_in);
    // `emitter.write_handler(..)`, a field of a named function type (yaml's
    // `yaml_write_handler_t func(..) error`): what that type's declaration
    // returns. (Unknown, `err.Error()` had gone by the name to the
    // project's own Error.)
    if (found == Search::None && hop.name.ends_with("()")) {
      std::string function_type, function_in;
      found = go_field(holder, std::string_view(hop.name).substr(0, hop.name.size() - 2), 0, function_type, function_in);
      if (found != Search::Found) return found;
      Kept* declared = nullptr;
      if (Search named = go_type_node(function_type, function_in, declared); named != Search::Found) return named;
      held = std::string(declared->result(result));
      if (held.empty()) return Search::None;
      held_in = declared->node.file;
      found = Search::Found;
    }
    if (found != Search::Found) return found;
    type = std::move(held);
    context = std::move(held_in);
  }
  if (Search found = unparameterised(); found != Search::Found) return found;
  return go_method(type, context, method, 0, out);
}

}  // namespace call_targets
