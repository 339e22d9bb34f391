// The uploaded chunk list: one object per chunk in document order, keys in
// sorted order whatever order they were set in.
#include "parse/doc_chunk_record.h"

#include <gtest/gtest.h>

#include "records/json_writer.h"

namespace {

using parser::DocChunk;

TEST(DocChunkRecord, ChunksBecomeSortedObjectsInDocumentOrder) {
  std::vector<DocChunk> chunks{
      {"readme_md_0", "readme_md", "README.md", 0, "Intro", "Hello \"world\"", 3, "section"},
      {"readme_md_1", "readme_md", "README.md", 1, "", "Bye", 0, "paragraph"},
  };
  EXPECT_EQ(records::write_dynamic(DocChunk::list_to_json(chunks), false),
            R"([{"chunk_index":0,"chunk_type":"section","heading":"Intro","text":"Hello \"world\"","token_count":3},)"
            R"({"chunk_index":1,"chunk_type":"paragraph","heading":"","text":"Bye","token_count":0}])");
}

TEST(DocChunkRecord, NoChunksGiveAnEmptyArray) {
  EXPECT_EQ(records::write_dynamic(DocChunk::list_to_json({}), false), "[]");
}

}  // namespace
