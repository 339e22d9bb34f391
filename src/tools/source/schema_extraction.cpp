// Schema extraction; see schema_extraction.h.
#include "tools/source/schema_extraction.h"

#include <fmt/format.h>

#include "base/regex.h"
#include "base/text.h"
#include "base/unicode_lower.h"

namespace handlers_schema {
namespace {

struct SchemaPatterns {
  // Group 3, the quoted name, becomes the table's name, not the exported constant: `export const
  // users = pgTable("app_users", ...)` is listed as app_users.
  base::Regex drizzle_table = *base::Regex::compile(
      R"(export\s+const\s+(\w+)\s*=\s*(pgTable|mysqlTable|sqliteTable)\s*\(\s*["'](\w+)["'])");
  base::Regex drizzle_column = *base::Regex::compile(
      R"((\w+)\s*:\s*(varchar|text|integer|boolean|timestamp|uuid|serial|bigint|decimal|json|jsonb)\s*\()");
  base::Regex prisma_model = *base::Regex::compile(R"(model\s+(\w+)\s*\{([^}]+)\})");
  base::Regex class_line = *base::Regex::compile(R"(^(\s*)class\s+(\w+)\s*\(([^)]*)\)\s*:)");
  base::Regex table_name = *base::Regex::compile(R"(__tablename__\s*=\s*['"](\w+)['"])");
  base::Regex django_field = *base::Regex::compile(R"(^\s*(\w+)\s*=\s*models\.(\w+)\s*\()");
  // The type is optional here: `Column("user_name", String)` starts with a quote, so group 2 stays
  // unset and only the attribute's name is kept.
  base::Regex column_call = *base::Regex::compile(R"(^\s*(\w+)\s*=\s*(?:Column|mapped_column)\s*\(\s*(\w+)?)");
  // The type stops at the first character that is neither a word character nor a dot, so
  // `Mapped[Optional[str]]` gives "Optional".
  base::Regex mapped = *base::Regex::compile(R"(^\s*(\w+)\s*:\s*Mapped\[\s*([\w\.]+))");
};

const SchemaPatterns& patterns() {
  // Built on first use; the language makes the initialization of a local static safe when several
  // threads arrive at once.
  static const SchemaPatterns compiled;
  return compiled;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Counts characters, a tab as one, which is also how the class line's indentation is measured; the
// two numbers can therefore be compared.
size_t leading_white_space(std::string_view line) {
  size_t n = 0;
  while (n < line.size() && (line[n] == ' ' || line[n] == '\t' || line[n] == '\f' || line[n] == '\v')) ++n;
  return n;
}

// The longest prefix of at most `limit` bytes that ends on a character
// boundary.
std::string_view prefix_on_boundary(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

}  // namespace

void extract_drizzle_tables(std::string_view content, std::string_view file, std::vector<SchemaTable>& tables) {
  for (const base::RegexMatch& match : patterns().drizzle_table.find_all(content)) {
    const std::string_view rest = content.substr(match.end());
    const size_t close = rest.find("});");
    // The columns are sought up to the first "});" after the table's name. Without one, 500 bytes
    // bound how much of the following code can be taken for columns.
    const std::string_view body = close == std::string_view::npos ? prefix_on_boundary(rest, 500) : rest.substr(0, close);
    SchemaTable table{std::string(match.group(3)), std::string(file), "drizzle", {}};
    for (const base::RegexMatch& column : patterns().drizzle_column.find_all(body))
      table.columns.push_back(fmt::format("{} | {}", column.group(1), column.group(2)));
    tables.push_back(std::move(table));
  }
}

void extract_prisma_models(std::string_view content, std::string_view file, std::vector<SchemaTable>& tables) {
  for (const base::RegexMatch& match : patterns().prisma_model.find_all(content)) {
    SchemaTable table{std::string(match.group(1)), std::string(file), "prisma", {}};
    for (std::string_view line : base::split_lines(match.group(2))) {
      line = base::trim_white_space(line);
      // Blank lines, comments and block attributes such as `@@index([email])` are not columns.
      if (line.empty() || (line.size() >= 2 && (line.starts_with("@@") || line.starts_with("//")))) continue;
      const std::vector<std::string_view> words = base::split_white_space(line);
      // `email String @unique` becomes "email | String"; a line with a single word has no type and
      // is passed over.
      if (words.size() >= 2) table.columns.push_back(fmt::format("{} | {}", words[0], words[1]));
    }
    tables.push_back(std::move(table));
  }
}

void finish_model_class(std::string_view file, std::optional<PendingModelClass>& pending,
                        std::vector<SchemaTable>& tables) {
  // `class UserManager(BaseUserManager):` with only methods has a guessed kind, no column and its
  // class name as table name, so it is dropped. A `db.Model` class with an empty body has a firm
  // kind and is kept without columns.
  const bool declares_nothing = pending && pending->columns.empty() && pending->table_name == pending->class_name;
  if (pending && pending->kind && !(pending->kind_guessed && declares_nothing))
    tables.push_back({pending->table_name, std::string(file), *pending->kind, std::move(pending->columns)});
  pending.reset();
}

void extract_python_models(std::string_view content, std::string_view file, std::vector<SchemaTable>& tables) {
  const SchemaPatterns& p = patterns();
  std::optional<PendingModelClass> pending;
  for (std::string_view line : base::split_lines(content)) {
    // Only a class with parentheses matches, so a nested `class Meta:` leaves the outer class
    // pending.
    if (auto match = p.class_line.find(line)) {
      finish_model_class(file, pending, tables);
      PendingModelClass next;
      next.indentation = match->group(1).size();
      // The class name serves as table name until a `__tablename__` line replaces it.
      next.class_name = next.table_name = std::string(match->group(2));
      const std::string_view bases = match->group(3);
      // "db.Model" must be tested before ".Model", which it contains; the other way round such a
      // class would be called django. With no match the kind stays unset, and the body may still
      // settle it.
      if (contains(bases, "db.Model")) next.kind = "sqlalchemy";
      else if (contains(bases, "models.Model") || contains(bases, ".Model")) next.kind = "django";
      else if (contains(bases, "Base")) next.kind = "sqlalchemy", next.kind_guessed = true;
      pending = std::move(next);
      continue;
    }
    if (!pending) continue;
    // A blank line does not end a class; a line indented no deeper than the class line does.
    if (!base::trim_white_space(line).empty() && leading_white_space(line) <= pending->indentation) {
      finish_model_class(file, pending, tables);
      continue;
    }
    // A firm kind is never changed, a guessed one gives way: `class Account(AbstractBaseUser):`
    // starts as sqlalchemy and turns django at its first `models.` field.
    auto set_kind = [&](const char* kind) {
      if (pending->kind && !pending->kind_guessed) return;
      pending->kind = kind;
      pending->kind_guessed = false;
    };
    // Each line is read by the first pattern that fits. `id: Mapped[int] =
    // mapped_column(primary_key=True)` fails the column call, which wants "=" right after the
    // name, and reaches the last branch as "id (int)".
    if (auto match = p.table_name.find(line)) {
      pending->table_name = std::string(match->group(1));
      set_kind("sqlalchemy");
    } else if (auto field = p.django_field.find(line)) {
      set_kind("django");
      pending->columns.push_back(fmt::format("{} ({})", field->group(1), field->group(2)));
    } else if (auto call = p.column_call.find(line)) {
      set_kind("sqlalchemy");
      if (call->has_group(2) && !call->group(2).empty())
        pending->columns.push_back(fmt::format("{} ({})", call->group(1), call->group(2)));
      else
        pending->columns.emplace_back(call->group(1));
    } else if (auto annotated = p.mapped.find(line)) {
      set_kind("sqlalchemy");
      pending->columns.push_back(fmt::format("{} ({})", annotated->group(1), annotated->group(2)));
    }
  }
  // The last class has no later line to close it, so it is closed here.
  finish_model_class(file, pending, tables);
}

std::vector<SchemaTable> filtered_tables(const std::vector<SchemaTable>& tables, std::string_view filter) {
  // An empty filter is found in every name and keeps all tables.
  const std::string wanted = base::to_lower_unicode(filter);
  std::vector<SchemaTable> kept;
  for (const SchemaTable& table : tables)
    if (base::to_lower_unicode(table.name).find(wanted) != std::string::npos) kept.push_back(table);
  return kept;
}

}  // namespace handlers_schema
