// See rename_plan.h.
#include "tools/refactor/rename_plan.h"

#include <algorithm>
#include <filesystem>

namespace handlers_refactor {

namespace {

std::string normal(const std::filesystem::path& path) { return path.lexically_normal().generic_string(); }

std::filesystem::path folder_of(const std::string& file) { return std::filesystem::path(file).parent_path(); }

bool dotted_name(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return c == '.' || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

bool ends_at_folder(const std::string& path, const std::string& tail) {
  return path == tail || (path.size() > tail.size() && path.ends_with(tail) && path[path.size() - tail.size() - 1] == '/');
}

bool script_module_names(const std::string& importer, const std::string& module, const std::string& target) {
  std::string base = normal(folder_of(importer) / module);
  std::vector<std::string> candidates = {base};
  std::string stem = base;
  // ES modules written for their compiled names import "./a.js" for a.ts.
  for (const char* compiled : {".js", ".mjs", ".cjs", ".jsx"})
    if (stem.ends_with(compiled)) {
      stem.resize(stem.size() - std::char_traits<char>::length(compiled));
      break;
    }
  for (const char* ext : {".ts", ".tsx", ".d.ts", ".js", ".jsx", ".mjs", ".cjs"}) {
    candidates.push_back(stem + ext);
    candidates.push_back(base + "/index" + ext);
  }
  return std::find(candidates.begin(), candidates.end(), target) != candidates.end();
}

// `pkg.mod` where the project is the package `pkg` itself: its files sit
// at the root, which no folder of theirs names.
bool root_package_names(const std::string& module, const std::string& target, std::string_view root_package) {
  if (root_package.empty() || !module.starts_with(root_package)) return false;
  std::string rest = module.substr(root_package.size());
  if (rest.empty()) return target == "__init__.py";
  if (rest.front() != '.') return false;
  rest.erase(0, 1);
  std::replace(rest.begin(), rest.end(), '.', '/');
  return target == rest + ".py" || target == rest + "/__init__.py";
}

bool python_module_names(const std::string& importer, const std::string& module, const std::string& target,
                         std::string_view root_package) {
  std::size_t dots = 0;
  while (dots < module.size() && module[dots] == '.') ++dots;
  std::string rest = module.substr(dots);
  std::replace(rest.begin(), rest.end(), '.', '/');
  if (dots == 0)
    return root_package_names(module, target, root_package) || ends_at_folder(target, rest + ".py") ||
           ends_at_folder(target, rest + "/__init__.py");
  std::filesystem::path folder = folder_of(importer);
  for (std::size_t up = 1; up < dots; ++up) folder = folder.parent_path();
  const std::string base = normal(rest.empty() ? folder : folder / rest);
  const std::string prefix = base == "." ? "" : base + "/";
  return target == (rest.empty() ? prefix + "__init__.py" : base + ".py") || target == base + "/__init__.py";
}

// The last name of a dotted receiver (`_base.Executor` gives "Executor");
// empty when the receiver is not a plain dotted name (`f().x`, `a[0]`).
std::string last_part(const std::string& receiver) {
  if (!dotted_name(receiver)) return {};
  const std::size_t dot = receiver.rfind('.');
  return dot == std::string::npos ? receiver : receiver.substr(dot + 1);
}

// `Inner` of a C++ scope `Outer::Inner` (a class body written out of its
// enclosing class, a nested class's members qualified by both).
std::string_view last_scope_part(std::string_view name) {
  const std::size_t colons = name.rfind("::");
  return colons == std::string_view::npos ? name : name.substr(colons + 2);
}

// The class a receiver names, through its prototype too:
// `TestScheduler.prototype` (in `typeof TestScheduler.prototype.run`) gives
// "TestScheduler".
std::string class_receiver(const std::string& receiver) {
  constexpr std::string_view kPrototype = ".prototype";
  return receiver.ends_with(kPrototype) ? receiver.substr(0, receiver.size() - kPrototype.size()) : receiver;
}

// What a dotted receiver holds before its last name (`_base.Executor`
// gives "_base"); empty for a single name.
std::string module_part(const std::string& receiver) {
  const std::size_t dot = receiver.rfind('.');
  return dot == std::string::npos ? std::string() : receiver.substr(0, dot);
}

// The dotted path a module is imported by: its folders and its file name
// without the extension ("email/utils.py" gives "email.utils"), the
// folder's alone for a package's __init__ or an index file.
std::string module_path(const std::string& file) {
  std::filesystem::path path(file);
  std::string stem = path.stem().string();
  if (stem.ends_with(".d")) stem.resize(stem.size() - 2);
  std::string folders = path.parent_path().generic_string();
  std::replace(folders.begin(), folders.end(), '/', '.');
  if (stem == "__init__" || stem == "index" || stem == "mod") return folders;
  return folders.empty() ? stem : folders + "." + stem;
}

// Whether a receiver names the module: the module's dotted path or a tail
// of it ("utils", "email.utils"), never an attribute (`self.utils`).
bool names_module(const std::string& receiver, const std::set<std::string>& modules) {
  if (receiver.empty() || !dotted_name(receiver)) return false;
  return std::any_of(modules.begin(), modules.end(), [&](const std::string& module) {
    return module == receiver || (module.size() > receiver.size() && module.ends_with(receiver) &&
                                  module[module.size() - receiver.size() - 1] == '.');
  });
}

bool class_like(const std::string& type) {
  return type == "CLASS" || type == "STRUCT" || type == "INTERFACE" || type == "ENUM" || type == "TYPE";
}

bool self_receiver(const std::string& receiver) {
  return receiver == "self" || receiver == "this" || receiver == "cls" || receiver == "@" || receiver == "super" ||
         receiver == "super()";
}

bool within(std::uint64_t row, std::int64_t start, std::int64_t end) {
  return static_cast<std::int64_t>(row) >= start && static_cast<std::int64_t>(row) <= end;
}

bool editable_use(const NameToken& token) {
  return (token.role == TokenRole::Bare && !token.bound_locally && !token.definition_name && !token.import_alias) ||
         token.role == TokenRole::Member;
}

// The rows of the file's calls of the symbol where a use of the name
// stands: the recorded line, or the next lines of a call written over
// several lines (`a.\n  load(...)`).
std::set<std::uint64_t> call_rows_with_use(const RenameFile& file, const std::set<std::uint64_t>& call_rows) {
  std::set<std::uint64_t> rows_with_use;
  for (const NameToken& token : file.tokens)
    if (editable_use(token)) rows_with_use.insert(token.row);
  std::set<std::uint64_t> out;
  for (std::uint64_t row : call_rows)
    for (std::uint64_t next = row; next <= row + 2; ++next)
      if (rows_with_use.contains(next)) {
        out.insert(next);
        break;
      }
  return out;
}

// The classes whose method of the name is one method with the symbol's:
// its own class, the classes below it, and the bases above it that declare
// the method too (with their own classes below), by the names the scanned
// files' class declarations give. Renaming a method without its overrides
// would leave them overriding nothing.
std::set<std::string> override_family(const RenameDefinition& main, const std::vector<RenameFile>& files) {
  std::set<std::string> family;
  if (!main.member_of_class() || main.enclosing_name.empty()) return family;
  family.insert(main.enclosing_name);
  std::map<std::string, std::set<std::string>> bases_of;
  std::set<std::string> declaring;
  for (const RenameFile& file : files)
    for (const NameToken& token : file.tokens) {
      if (token.class_name.empty()) continue;
      bases_of[token.class_name].insert(token.class_bases.begin(), token.class_bases.end());
      if (token.definition_name) declaring.insert(token.class_name);
    }
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [name, bases] : bases_of) {
      const bool below = std::any_of(bases.begin(), bases.end(), [&](const std::string& b) { return family.contains(b); });
      if (below && family.insert(name).second) grew = true;
      if (!family.contains(name)) continue;
      for (const std::string& base : bases)
        if (declaring.contains(base) && family.insert(base).second) grew = true;
    }
  }
  return family;
}

}  // namespace

bool RenameDefinition::member_of_class() const { return class_like(enclosing_type); }

bool module_names_file(const std::string& importer, const std::string& module, const std::string& target,
                       std::string_view root_package) {
  if (module.empty()) return false;
  if (module.starts_with("./") || module.starts_with("../") || module == "." || module == "..")
    return script_module_names(importer, module, target);
  if (dotted_name(module)) return python_module_names(importer, module, target, root_package);
  return false;
}

std::vector<TokenVerdict> judge_rename(const std::vector<RenameDefinition>& symbol,
                                       const std::vector<RenameDefinition>& others,
                                       const std::vector<RenameFile>& files, bool comments_and_strings,
                                       const std::string& root_package) {
  std::vector<TokenVerdict> out;
  if (symbol.empty()) return out;
  const RenameDefinition& main = symbol.front();
  const bool module_level = main.top_level();
  // A method at the top of its file (of an object literal, a Go receiver's)
  // is no name the module exports: importing that name from its file, or
  // from a barrel re-exporting it, imports another symbol.
  const bool imported_by_name = module_level && main.node_type != "METHOD";
  // The members the symbol's own name is written inside (see member_path):
  // a declaration of the name inside another nested member is another's.
  const std::vector<std::string>* main_path = nullptr;
  for (const RenameFile& file : files)
    if (file.file == main.file)
      for (const NameToken& token : file.tokens)
        if (token.definition_name && within(token.row, main.start_row, main.end_row)) {
          main_path = &token.member_path;
          break;
        }
  const auto same_nesting = [&](const NameToken& token) {
    return main_path == nullptr || token.member_path == *main_path;
  };

  // Files through which the symbol can be imported: its own, and every file
  // that imports it from one of those (a package's __init__.py, an index
  // file re-exporting it), until no file is added.
  std::set<std::string> exporting = {main.file};
  std::set<std::string> importers;
  // Those of them whose bare name is the symbol: not a file that imports it
  // only under an alias (`import Include as BaseInclude`), whose bare
  // `Include` is its own class.
  std::set<std::string> bare_importers;
  if (imported_by_name) {
    for (bool grew = true; grew;) {
      grew = false;
      for (const RenameFile& file : files) {
        if (importers.contains(file.file)) continue;
        auto names_exporting = [&](const std::string& module) {
          return std::any_of(exporting.begin(), exporting.end(), [&](const std::string& target) {
            return module_names_file(file.file, module, target, root_package);
          });
        };
        if (std::any_of(file.star_modules.begin(), file.star_modules.end(), names_exporting)) {
          importers.insert(file.file);
          bare_importers.insert(file.file);
          exporting.insert(file.file);
          grew = true;
          continue;
        }
        for (const NameToken& token : file.tokens) {
          if (!token.in_import || token.import_alias || token.role == TokenRole::Other) continue;
          if (std::any_of(exporting.begin(), exporting.end(), [&](const std::string& target) {
                return module_names_file(file.file, token.import_module, target, root_package);
              })) {
            importers.insert(file.file);
            exporting.insert(file.file);
            grew = true;
            // Every import of the name in the file decides whether its bare name is bound.
            for (const NameToken& other : file.tokens)
              if (other.in_import && !other.import_alias && other.role != TokenRole::Other &&
                  !other.imported_under_alias && names_exporting(other.import_module))
                bare_importers.insert(file.file);
            break;
          }
        }
      }
    }
  }

  const std::set<std::string> family = override_family(main, files);
  // A method of an object literal (`provider = { clearInterval(h) {...} }`)
  // binds no bare name: a bare `clearInterval` in its file, its own body
  // too, is the global or an import of that name.
  const bool literal_method = main.node_type == "METHOD" && main.top_level() && main.owner.empty() &&
                              !main.declared_out_of_class && !main.global_linkage;
  // `utils.load`, `email.utils.load`: the module the symbol is imported
  // through, named as a whole.
  // Its own module and the packages re-exporting it: a module that merely
  // imports it is seldom read for it, and its name ("message") is often a
  // variable's.
  std::set<std::string> modules = {module_path(main.file)};
  for (const std::string& file : exporting) {
    const std::string stem = std::filesystem::path(file).stem().string();
    if (stem == "__init__" || stem == "index" || stem == "mod") modules.insert(module_path(file));
  }
  // `pkg.checker.Scope` where the project is the package `pkg` itself.
  if (!root_package.empty())
    for (const std::string& module : std::set<std::string>(modules))
      modules.insert(module.empty() ? root_package : root_package + "." + module);

  for (const RenameFile& file : files) {
    const std::set<std::uint64_t> call_rows = call_rows_with_use(file, file.call_rows);
    const std::set<std::uint64_t> other_rows = call_rows_with_use(file, file.other_call_rows);
    const bool binds_file = module_level && (file.file == main.file || bare_importers.contains(file.file) ||
                                             (main.global_linkage && file.global_linkage &&
                                              std::none_of(others.begin(), others.end(), [&](const RenameDefinition& o) {
                                                // A class's member of the name binds no bare name.
                                                return o.file == file.file && !o.declared_out_of_class;
                                              })));
    // A file that imports the name from another module, or declares it at
    // its top, means that symbol by the bare name: a call the graph ties to
    // this one by name alone is not it.
    // A C or C++ file with a top-level definition of its own means that
    // one: its own file-local function, or the only one the program may
    // have.
    const bool binds_other = file.file != main.file && !importers.contains(file.file) &&
                             (std::any_of(file.tokens.begin(), file.tokens.end(),
                                          [](const NameToken& token) {
                                            return (token.in_import && token.role == TokenRole::Bare) ||
                                                   (token.declares_variable && !token.bound_locally);
                                          }) ||
                              (file.global_linkage && std::any_of(others.begin(), others.end(), [&](const RenameDefinition& o) {
                                 return o.file == file.file && o.top_level() && o.node_type == "FUNCTION";
                               })));
    // A function defined inside another is the name everywhere in that
    // other function, but where a function nested deeper binds it again.
    auto nested_use = [&](const NameToken& token) {
      if (module_level || main.member_of_class() || file.file != main.file ||
          !within(token.row, main.enclosing_start, main.enclosing_end))
        return false;
      return !token.bound_locally ||
             // The enclosing function itself binds it (by this definition);
             // the graph may start it at a decorator, so its end row decides.
             (token.binding_end == main.enclosing_end && token.binding_start >= main.enclosing_start);
    };
    // A graph an older build wrote keeps each caller's first call of the
    // symbol only: its later calls of the member on the same object
    // (`d.add(a)` then `d.add(b)`) are taken for the symbol too. A graph
    // that records every call line needs no such guess.
    std::set<std::pair<std::int64_t, std::string>> tied_objects;
    if (!file.every_call_row)
      for (const NameToken& token : file.tokens)
        if (token.role == TokenRole::Member && token.function_start >= 0 && !token.receiver.empty() &&
            call_rows.contains(token.row))
          tied_objects.emplace(token.function_start, token.receiver);
    // `m.load` where the file binds m to a module the symbol is reached
    // through (`from pkg import mod as m`): the alias names it as surely as
    // the module's own name does.
    auto alias_names = [&](const std::string& receiver, const std::set<std::string>& targets) {
      if (receiver.empty()) return false;
      return std::any_of(file.module_aliases.begin(), file.module_aliases.end(), [&](const ModuleAlias& alias) {
        return alias.alias == receiver && std::any_of(targets.begin(), targets.end(), [&](const std::string& target) {
                 return module_names_file(file.file, alias.module, target, root_package);
               });
      });
    };
    // `immer.produce` where the file made `immer` a new object of the
    // symbol's class (or of one of its family): a class of that name with
    // a member of the name of its own, elsewhere, would be another.
    auto made_of_family = [&](const std::string& receiver) {
      const auto made = file.constructed.find(receiver);
      if (made == file.constructed.end() || !family.contains(made->second)) return false;
      return std::none_of(others.begin(), others.end(),
                          [&](const RenameDefinition& other) { return other.enclosing_name == made->second; });
    };
    // Each definition of the symbol has one name token: the first in its range.
    std::set<const RenameDefinition*> named;
    std::size_t first = out.size();
    bool edited = false;
    for (const NameToken& token : file.tokens) {
      TokenVerdict verdict{&file, &token, false, ""};
      auto edit = [&](const char* kind) {
        verdict.edit = true;
        verdict.why = kind;
      };
      if (token.role == TokenRole::Comment && token.doc_link && binds_file) {
        edit("doc link");
      } else if (token.role == TokenRole::Comment) {
        verdict.why = "comment";
      } else if (token.role == TokenRole::String && token.export_list_entry && binds_file) {
        edit("__all__ entry");
      } else if (token.role == TokenRole::String) {
        verdict.why = "string";
      } else if (token.role == TokenRole::Other) {
        verdict.why = "not an identifier of the name";
      } else if (token.definition_name) {
        const RenameDefinition* own = nullptr;
        for (const RenameDefinition& definition : symbol)
          if (definition.file == file.file && within(token.row, definition.start_row, definition.end_row) &&
              !named.contains(&definition) && (!own || definition.start_row > own->start_row))
            own = &definition;
        // A definition nested in one of the symbol's (a local function of
        // that name) is not the symbol: the innermost enclosing one counts.
        const bool inner_other = std::any_of(others.begin(), others.end(), [&](const RenameDefinition& other) {
          return other.file == file.file && within(token.row, other.start_row, other.end_row) && own &&
                 other.start_row > own->start_row;
        });
        // A declaration of the name the graph keeps no node for, beside the
        // symbol's own (an overload signature, a declaration before its
        // definition) and inside no other definition of the name.
        const bool unlisted = !own && file.file == main.file &&
                              std::none_of(others.begin(), others.end(), [&](const RenameDefinition& other) {
                                return other.file == file.file && within(token.row, other.start_row, other.end_row);
                              }) &&
                              (module_level || within(token.row, main.enclosing_start, main.enclosing_end));
        if (own && !inner_other) {
          named.insert(own);
          edit("definition");
        } else if (!own && !token.class_name.empty() && family.contains(token.class_name) &&
                   token.class_name != main.enclosing_name && same_nesting(token)) {
          edit("override");
        } else if (unlisted && same_nesting(token)) {
          edit("definition");
        } else {
          verdict.why = "another definition of the name";
        }
      } else if (token.import_alias) {
        verdict.why = "an import alias naming another symbol";
      } else if (token.in_import) {
        if (module_level && std::any_of(exporting.begin(), exporting.end(), [&](const std::string& target) {
              return module_names_file(file.file, token.import_module, target, root_package);
            }))
          edit("import");
        else
          verdict.why = "imported from another module";
      } else if (token.role == TokenRole::Bare && nested_use(token) && !token.declares_variable) {
        edit("reference");
      } else if (token.role == TokenRole::Bare && main.member_of_class() && file.file == main.file &&
                 !token.in_function && token.class_name == main.enclosing_name &&
                 within(token.row, main.enclosing_start, main.enclosing_end)) {
        // The class body itself reads its members bare (`@load.setter`,
        // `reload = load`).
        edit("reference");
      } else if (main.declared_out_of_class && file.global_linkage &&
                 ((last_scope_part(token.class_name) == main.enclosing_name &&
                   ((token.role == TokenRole::Member && token.receiver.empty()) ||
                    (token.role == TokenRole::Bare && !token.bound_locally && !token.declares_variable))) ||
                  (token.role == TokenRole::Member && (last_part(token.receiver) == main.enclosing_name ||
                                                       last_scope_part(token.receiver) == main.enclosing_name)))) {
        // A C++ member: its declaration in the class's body, the class's
        // inline methods calling it unqualified, and `Class::name` anywhere.
        // A nested class's body written out of its enclosing class is
        // named `Outer::Inner`.
        edit(last_scope_part(token.class_name) == main.enclosing_name && !token.in_function ? "declaration"
                                                                                             : "reference");
      } else if (call_rows.contains(token.row) && editable_use(token) &&
                 !(binds_other && token.role == TokenRole::Bare) &&
                 !(token.role == TokenRole::Member && other_rows.contains(token.row))) {
        edit("CALLS");
      } else if (token.role == TokenRole::Bare) {
        if (binds_other)
          verdict.why = "the file binds the name to another symbol";
        else if (token.declares_variable && file.file != main.file)
          verdict.why = "another definition of the name";
        else if (token.bound_locally)
          verdict.why = "local variable or parameter";
        else if (binds_file && !literal_method)
          edit("reference");
        else
          verdict.why = kUntiedUse;
      } else if (token.role == TokenRole::Member) {
        if (module_level && (names_module(token.receiver, modules) ||
                             (imported_by_name && alias_names(token.receiver, exporting)))) {
          edit("reference");
        } else if (main.member_of_class() &&
            ((file.file == main.file && self_receiver(token.receiver) &&
              within(token.row, main.enclosing_start, main.enclosing_end)) ||
             (self_receiver(token.receiver) && token.class_name != main.enclosing_name &&
              family.contains(token.class_name)) ||
             made_of_family(token.receiver) ||
             // `Class.method` in the class's own file, or through its
             // module elsewhere (`logging.Handler.close`): a class of the
             // name alone may be another (a vendored copy).
             (family.contains(last_part(class_receiver(token.receiver))) &&
              (file.file == main.file ||
               names_module(module_part(class_receiver(token.receiver)), {module_path(main.file)}) ||
               alias_names(module_part(class_receiver(token.receiver)), {main.file})))))
          edit("reference");
        else if (tied_objects.contains({token.function_start, token.receiver}))
          edit("CALLS");
        else
          verdict.why = kUntiedMember;
      } else {
        verdict.why = "a keyword argument or key";
      }
      edited = edited || verdict.edit;
      out.push_back(std::move(verdict));
    }
    if (comments_and_strings && edited)
      for (std::size_t i = first; i < out.size(); ++i)
        if (out[i].why == "comment" || out[i].why == "string") out[i].edit = true;
  }
  return out;
}

std::vector<TokenVerdict> judge_unlisted_rename(const std::vector<RenameFile>& files, bool comments_and_strings,
                                                const std::string& root_package) {
  std::set<std::string> declaring;
  for (const RenameFile& file : files)
    for (const NameToken& token : file.tokens)
      if (token.role == TokenRole::Bare && token.declares_variable && !token.in_function && token.class_name.empty())
        declaring.insert(file.file);
  std::set<std::string> modules;
  for (const std::string& file : declaring) {
    modules.insert(module_path(file));
    if (!root_package.empty()) modules.insert(root_package + "." + module_path(file));
  }
  auto through_module = [&](const RenameFile& file, const std::string& receiver) {
    if (names_module(receiver, modules)) return true;
    return std::any_of(file.module_aliases.begin(), file.module_aliases.end(), [&](const ModuleAlias& alias) {
      return alias.alias == receiver && std::any_of(declaring.begin(), declaring.end(), [&](const std::string& target) {
               return module_names_file(file.file, alias.module, target, root_package);
             });
    });
  };
  std::vector<TokenVerdict> out;
  for (const RenameFile& file : files)
    for (const NameToken& token : file.tokens) {
      TokenVerdict verdict{&file, &token, false, ""};
      if (token.role == TokenRole::String && token.export_list_entry) {
        verdict.edit = true;
        verdict.why = "__all__ entry";
      } else if (token.role == TokenRole::Comment || token.role == TokenRole::String) {
        verdict.edit = comments_and_strings;
        verdict.why = token.role == TokenRole::Comment ? "comment" : "string";
      } else if (token.role == TokenRole::Bare && token.bound_locally) {
        verdict.why = "local variable or parameter";
      } else if (token.role == TokenRole::Member && !declaring.empty() && !through_module(file, token.receiver)) {
        verdict.why = kUntiedMember;
      } else if (token.role == TokenRole::Bare || token.role == TokenRole::Member) {
        verdict.edit = true;
        verdict.why = "source";
      } else {
        verdict.why = token.role == TokenRole::Other ? "not an identifier of the name" : "a keyword argument or key";
      }
      out.push_back(verdict);
    }
  return out;
}

}  // namespace handlers_refactor
