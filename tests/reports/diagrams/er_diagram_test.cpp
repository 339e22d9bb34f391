/*
 * Checks how SQL migrations become a Mermaid entity diagram. Statements are split out of each text
 * and replayed in order, so that the tables left at the end are the ones drawn, relations first
 * and then the tables by name. Most tests pass SQL text straight to er_diagram_of; the last one
 * goes through er_diagram, which first picks a migrations folder under a project root and orders
 * its files. Type normalisation and statement splitting are also tested alone.
 */
#include "reports/diagrams/er_diagram.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace diagrams_er {
namespace {

using testing_support::TempDir;

// posts is created second but drawn first, as the tables come out by name. The REFERENCES clause
// gives both the FK mark and the relation line, which is labelled with the column.
TEST(ErDiagram, ReplaysTheUsersAndPostsExample) {
  EXPECT_EQ(er_diagram_of({"CREATE TABLE users (id SERIAL PRIMARY KEY, email VARCHAR(255) NOT NULL);\n"
                           "CREATE TABLE posts (id INTEGER PRIMARY KEY, user_id INTEGER REFERENCES users(id), "
                           "body TEXT);"}),
            "erDiagram\n"
            "    posts }o--|| users : user_id\n"
            "    posts {\n"
            "        int id PK\n"
            "        int user_id FK\n"
            "        text body\n"
            "    }\n"
            "    users {\n"
            "        serial id PK\n"
            "        varchar email \"not null\"\n"
            "    }\n");
}

TEST(ErDiagram, TypesAreNormalisedFromTheirSourceText) {
  // Zone words count only when they follow the name directly: "timestamp with time zone" is
  // timestamptz, but with (3) in between it is timestamp. "bit varying" is joined by an
  // underscore, because a space would end the type in a Mermaid attribute.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"VARCHAR(255)", "varchar"}, {"NUMERIC(10,2)", "numeric"}, {"TIMESTAMP(3)  WITHOUT\n TIME ZONE", "timestamp"},
      {"TIMESTAMPTZ", "timestamptz"}, {"DOUBLE   PRECISION", "double"}, {"character varying(50)", "varchar"},
      {"TIMESTAMP(3) WITH TIME ZONE", "timestamp"}, {"timestamp with time zone", "timestamptz"},
      {"integer", "int"}, {"bit varying", "bit_varying"}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(normalize_type(text), expected) << text;
}

TEST(ErDiagram, IfNotExistsAlterDropAndRelationsToMissingTables) {
  // One statement that leads nowhere must not stop the others: ALTER on the unknown ghost or the
  // dropped gone creates no table, the semicolon inside 'x;y' does not split the INSERT, and
  // broken is left out.
  const std::string text = *er_diagram_of({
      "CREATE TABLE a (id int PRIMARY KEY, note text);"
      "CREATE TABLE IF NOT EXISTS a (other int);"           // known: ignored
      "CREATE TABLE b (id int, a_id int REFERENCES a, c_id int REFERENCES c(id));"
      "ALTER TABLE b ADD COLUMN extra text NOT NULL, DROP COLUMN id;"
      "ALTER TABLE b ADD CONSTRAINT fk_a FOREIGN KEY (a_id) REFERENCES public.a (id);"  // declared twice
      "ALTER TABLE ghost ADD COLUMN x int;"
      "CREATE TABLE gone (id int); DROP TABLE IF EXISTS gone; ALTER TABLE gone ADD COLUMN y int;"
      "INSERT INTO a VALUES (1, 'x;y');"
      "CREATE TABLE broken (id int,,);"});
  // The foreign key to a is declared twice, once as public.a, yet gives one line. c_id keeps its
  // FK mark although table c does not exist, but gets no relation.
  EXPECT_EQ(text,
            "erDiagram\n"
            "    b }o--|| a : a_id\n"
            "    a {\n"
            "        int id PK\n"
            "        text note\n"
            "    }\n"
            "    b {\n"
            "        int a_id FK\n"
            "        int c_id FK\n"
            "        text extra \"not null\"\n"
            "    }\n");
}

TEST(ErDiagram, FifteenColumnsQuotedNamesAndPlainCreateReplaces) {
  std::string columns;
  // Builds "c1 int, c2 int" up to c15. Twelve columns are drawn, and the remaining three become
  // one more_columns row.
  for (int i = 1; i <= 15; ++i) columns += (i > 1 ? ", c" : "c") + std::to_string(i) + " int";
  const std::string text = *er_diagram_of({"CREATE TABLE wide (x int); CREATE TABLE wide (" + columns + ");",
                                           "CREATE TABLE \"Order Items\" (\"Id\" int, CONSTRAINT pk PRIMARY KEY (\"Id\"));"});
  // The table id is lowercased, with its quotes and space each turned into an underscore. The
  // column keeps its case, and the table-level constraint marks it PK.
  EXPECT_NE(text.find("    _order_items_ {\n        int Id PK\n    }\n"), std::string::npos) << text;
  EXPECT_NE(text.find("        int c12\n        text more_columns \"+3 more\"\n    }\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("int x"), std::string::npos);
}

TEST(ErDiagram, SplitsOnlyOutsideSingleQuotes) {
  // Pieces keep their surrounding spaces, and the blank one between two semicolons is dropped.
  EXPECT_EQ(split_statements("a 'x;y'; b ;  ; c"), (std::vector<std::string_view>{"a 'x;y'", " b ", " c"}));
}

TEST(ErDiagram, ChoosesTheFirstFolderWithSqlAndSortsFilesByName) {
  TempDir dir;
  dir.write("migrations/1.sql", "CREATE TABLE never (id int);");
  // Names sort as text, so 10_x.sql runs before 9_y.sql. In numeric order the ALTER would meet no
  // table t and the column late would be lost.
  dir.write("db/migrations/9_y.sql", "ALTER TABLE t ADD COLUMN late int;");
  dir.write("db/migrations/10_x.sql", "CREATE TABLE t (id int);");
  auto text = er_diagram(dir.path());
  ASSERT_TRUE(text && *text);
  EXPECT_EQ(**text, "erDiagram\n    t {\n        int id\n        int late\n    }\n");

  TempDir nested;
  // This file lies one folder below prisma/migrations, and the diagram is expected from
  // supabase/migrations.
  nested.write("prisma/migrations/2024/migration.sql", "CREATE TABLE p (id int);");
  nested.write("supabase/migrations/a.sql", "CREATE TABLE s (id int);");
  EXPECT_NE((*er_diagram(nested.path()))->find("    s {"), std::string::npos);

  TempDir none;
  // Finding nothing is a success that holds no text, hence the dereference before the check. A
  // folder whose SQL creates no table gives the same result.
  EXPECT_FALSE(*er_diagram(none.path()));
  TempDir no_tables;
  no_tables.write("migrations/a.sql", "INSERT INTO x VALUES (1);");
  EXPECT_FALSE(*er_diagram(no_tables.path()));
}

}  // namespace
}  // namespace diagrams_er
