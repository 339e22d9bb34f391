// Documents in a real store: replacing one, the reads over its chunks, the
// stored-value rules, and the replacement being all-or-nothing.
#include <gtest/gtest.h>

#include "failing_engine.h"
#include "store/datalog_store.h"

namespace datalog_store {
namespace {

DocChunkRow chunk(std::string doc, std::uint64_t index, std::string heading, std::string text) {
  return {doc + "#" + std::to_string(index), doc, "./docs/" + doc + ".md", index, std::move(heading), std::move(text),
          3, "section"};
}

std::vector<DocChunkRow> chunks_of(const std::string& doc, std::uint64_t count) {
  std::vector<DocChunkRow> chunks;
  for (std::uint64_t i = 0; i < count; ++i) chunks.push_back(chunk(doc, i, "H" + std::to_string(i), "text"));
  return chunks;
}

DocumentMeta meta_of(const std::string& doc, std::uint64_t count) {
  return {doc, "./docs/" + doc + ".md", "Title " + doc, count};
}

std::string indexed_at(DatalogStore& store, const std::string& doc) {
  auto rows = store.run_script("?[indexed_at] := *doc_meta{doc_id: '" + doc + "', indexed_at}", datalog::Mode::ReadOnly);
  return rows && !rows->rows.empty() ? rows->rows[0][0].as_string() : "";
}

TEST(DocumentRelations, ReplacingKeepsOnlyTheNewChunks) {
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->replace_document(meta_of("guide", 10), chunks_of("guide", 10)));
  ASSERT_TRUE(store->replace_document(meta_of("other", 1), chunks_of("other", 1)));
  std::string first_stamp = indexed_at(*store, "guide");
  ASSERT_TRUE(store->replace_document(meta_of("guide", 4), chunks_of("guide", 4)));

  auto documents = store->list_documents();
  ASSERT_TRUE(documents);
  EXPECT_EQ(*documents, (std::vector<DocumentEntry>{{"guide", "./docs/guide.md", 4}, {"other", "./docs/other.md", 1}}));
  EXPECT_EQ(store->export_documents()->front().chunks.size(), 4u);
  EXPECT_FALSE(indexed_at(*store, "guide").empty());
  EXPECT_TRUE(indexed_at(*store, "guide").ends_with("+00:00"));
  EXPECT_GE(indexed_at(*store, "guide"), first_stamp);
}

TEST(DocumentRelations, ReadsSelectAndRenderChunks) {
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  ASSERT_TRUE(store->replace_document(
      meta_of("d", 4), {chunk("d", 2, "Install", "pip \"x\" \\ y"), chunk("d", 0, "", "Intro line one\nline two"),
                        chunk("d", 1, "Setup", "Run it."), chunk("d", 3, "Usage", "Then INSTALLED it")}));

  EXPECT_EQ(*store->document_headings("d"),
            (std::vector<DocHeading>{{1, "Setup"}, {2, "Install"}, {3, "Usage"}}));
  EXPECT_EQ(*store->search_document_chunks("d", "Install"),
            (std::vector<DocSection>{{"Install", 2, "pip \"x\" \\ y"}, {"Usage", 3, "Then INSTALLED it"}}));
  EXPECT_EQ(store->search_document_chunks("d", "")->size(), 4u);
  EXPECT_EQ(*store->document_chunks("d", "i"),
            (std::vector<std::string>{"Intro line one\nline two", "## Setup\n\nRun it.", "## Install\n\npip \"x\" \\ y",
                                      "## Usage\n\nThen INSTALLED it"}));

  auto exported = store->export_documents();
  ASSERT_TRUE(exported);
  ASSERT_EQ(exported->size(), 1u);
  EXPECT_EQ((*exported)[0].title, "Title d");
  EXPECT_EQ((*exported)[0].chunks[0], (DocChunk{0, "", "Intro line one\nline two", 3, "section"}));
  EXPECT_EQ((*exported)[0].chunks[3].chunk_index, 3);
}

TEST(DocumentRelations, NoDocumentsExportNothing) {
  auto store = DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  EXPECT_TRUE(store->export_documents()->empty());
  EXPECT_TRUE(store->list_documents()->empty());
}

TEST(DocumentRelations, AFailedChunkLowersTheStoredCount) {
  auto engine = std::make_shared<store_testing::FailingEngine>();
  auto store = store_testing::store_over(engine);
  engine->fail_script = [](std::string_view script) { return store_testing::contains(script, "\"d#3\""); };
  ASSERT_TRUE(store.replace_document(meta_of("d", 5), chunks_of("d", 5)));
  EXPECT_EQ(*store.list_documents(), (std::vector<DocumentEntry>{{"d", "./docs/d.md", 4}}));
  EXPECT_EQ(store.export_documents()->front().title, "Title d");
  EXPECT_EQ(store.export_documents()->front().chunks.size(), 4u);
}

TEST(DocumentRelations, AFailedReplacementLeavesTheOldDocument) {
  auto engine = std::make_shared<store_testing::FailingEngine>();
  auto store = store_testing::store_over(engine);
  ASSERT_TRUE(store.replace_document(meta_of("d", 10), chunks_of("d", 10)));
  auto before = store.export_documents();
  ASSERT_TRUE(before);

  engine->fail_script = [](std::string_view script) { return store_testing::contains(script, ":put doc_meta"); };
  auto replaced = store.replace_document(meta_of("d", 4), chunks_of("d", 4));
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().message(), "Datalog error: disk I/O error");
  EXPECT_EQ(*store.export_documents(), *before) << "the removals were rolled back";
  EXPECT_EQ(*store.list_documents(), (std::vector<DocumentEntry>{{"d", "./docs/d.md", 10}}));
}

}  // namespace
}  // namespace datalog_store
