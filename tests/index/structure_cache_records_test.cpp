// The structure cache document: its exact stored text, the array forms and
// defaulted fields, and the reader texts of documents that must not be used.
#include "index/structure_cache_records.h"

#include <gtest/gtest.h>

namespace {

using indexing::CacheData;
using indexing::DirEntry;
using indexing::FileMeta;

// The entries are chosen for their edges: a largest and a zero digest, an empty dirs list, a
// DirEntry whose name is empty. "./src/a.py" goes in before "./b.rs", yet sample_text lists
// "./b.rs" first, so map keys come out sorted. The signature list keeps its own order, with main
// before helper.
CacheData sample_cache() {
  CacheData cache;
  cache.root = "/work/p";
  cache.scanned_at = 1735787045;
  // 18446744073709551615 is 2^64 - 1. It fits neither a signed 64-bit integer nor a double
  // exactly, so a reader or writer that passed digests through either would change this value.
  cache.files["./src/a.py"] = FileMeta{"./src/a.py", 120, 1735787000, "Python", true, 18446744073709551615ull};
  cache.files["./b.rs"] = FileMeta{"./b.rs", 0, 0, "Rust", false, 0};
  cache.tree["."] = DirEntry{"", {"b.rs"}, {"src"}, 1};
  cache.tree["./src"] = DirEntry{"./src", {"a.py"}, {}, 1};
  cache.signatures["./src/a.py"] = {{"main", 42}, {"helper", 7}};
  return cache;
}

// Compared byte for byte, so indentation, key order and the short `[]` for an empty list are all
// part of the stored format. The raw string ends right after the last brace: the text has no final
// newline.
const char* const sample_text = R"({
  "version": 1,
  "root": "/work/p",
  "scanned_at": 1735787045,
  "files": {
    "./b.rs": {
      "path": "./b.rs",
      "size": 0,
      "modified": 0,
      "language": "Rust",
      "is_indexed": false,
      "content_hash": 0
    },
    "./src/a.py": {
      "path": "./src/a.py",
      "size": 120,
      "modified": 1735787000,
      "language": "Python",
      "is_indexed": true,
      "content_hash": 18446744073709551615
    }
  },
  "tree": {
    ".": {
      "name": "",
      "files": [
        "b.rs"
      ],
      "dirs": [
        "src"
      ],
      "file_count": 1
    },
    "./src": {
      "name": "./src",
      "files": [
        "a.py"
      ],
      "dirs": [],
      "file_count": 1
    }
  },
  "signatures": {
    "./src/a.py": [
      [
        "main",
        42
      ],
      [
        "helper",
        7
      ]
    ]
  }
})";

TEST(StructureCacheDocument, IsWrittenPrettyWithEveryKeyAndReadsBackTheSame) {
  // content_hash 0 and empty lists are written, not left out.
  EXPECT_EQ(indexing::cache_data_text(sample_cache()), sample_text);
  // Writing the read value out again covers the fields that get no check of their own, since one
  // lost while reading would change the second text.
  auto read = indexing::read_cache_data(sample_text);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(indexing::cache_data_text(*read), sample_text);
  EXPECT_EQ(read->files.at("./b.rs").content_hash, 0u);
  EXPECT_EQ(read->signatures.at("./src/a.py")[1], (indexing::SymbolSignature{"helper", 7}));
}

TEST(StructureCacheDocument, AFreshScanWritesEmptySignaturesAsAnEmptyObject) {
  CacheData cache;
  cache.root = "/p";
  cache.tree["."] = DirEntry{".", {}, {}, 0};
  // The test sets neither version nor scanned_at, so the 1 and the 0 do not come from the caller.
  EXPECT_EQ(indexing::cache_data_text(cache), R"({
  "version": 1,
  "root": "/p",
  "scanned_at": 0,
  "files": {},
  "tree": {
    ".": {
      "name": ".",
      "files": [],
      "dirs": [],
      "file_count": 0
    }
  },
  "signatures": {}
})");
}

TEST(StructureCacheDocument, DefaultedLastFieldsMayBeLeftOutInBothForms) {
  // The file entry has no content_hash and the document no signatures. Both are last in their
  // struct, and both read as zero or empty.
  auto object = indexing::read_cache_data(
      R"({"version":1,"root":"/p","scanned_at":5,"files":{"./a.py":{"path":"./a.py","size":1,"modified":2,"language":"Python","is_indexed":true}},"tree":{}})");
  ASSERT_TRUE(object) << object.error().message();
  EXPECT_EQ(object->files.at("./a.py").content_hash, 0u);
  EXPECT_TRUE(object->signatures.empty());

  // In the array form a struct's fields go by position, while maps stay objects. The document
  // stops after tree, the fifth of six fields, and the file entry after is_indexed, also its fifth
  // of six. Only trailing fields can be left out this way.
  auto array = indexing::read_cache_data(R"([1,"/p",5,{"./a.py":["./a.py",1,2,"Python",true]},{".":[".",[],[],0]}])");
  ASSERT_TRUE(array) << array.error().message();
  EXPECT_EQ(array->files.at("./a.py").content_hash, 0u);
  EXPECT_TRUE(array->files.at("./a.py").is_indexed);
  EXPECT_EQ(array->tree.at(".").name, ".");
  EXPECT_TRUE(array->signatures.empty());
}

TEST(StructureCacheDocument, AnotherVersionReadsSoThatTheCallerCanRescan) {
  // The reader accepts any version that fits its integer type. Telling 2 from
  // current_cache_version is left to the caller, which can then treat the file as outdated rather
  // than broken.
  auto read = indexing::read_cache_data(R"({"version":2,"root":"/p","scanned_at":0,"files":{},"tree":{}})");
  ASSERT_TRUE(read);
  EXPECT_NE(read->version, indexing::current_cache_version);
}

struct ReadCase {
  std::string text;
  std::string expected;
  // GoogleTest finds this friend by argument lookup and names a failing case by its document text.
  friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.text; }
};

class RefusedCacheDocuments : public ::testing::TestWithParam<ReadCase> {};

TEST_P(RefusedCacheDocuments, GiveTheReaderText) {
  auto read = indexing::read_cache_data(GetParam().text);
  // Must stop the test when the read succeeds, because the next line asks for an error that would
  // not be there.
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message(), GetParam().expected);
}

// The file and directory entries are checked inside a document holding them.
std::string with_file(const std::string& meta) {
  // The text before the entry is 65 characters long, so a column in the expected message is 65
  // plus the position inside the entry. The 20 characters of `["./a",1,2,"Python"]` end at column
  // 85. Changing this prefix shifts the column of each file case.
  return R"({"version":1,"root":"/p","scanned_at":0,"tree":{},"files":{"./a":)" + meta + "}}";
}
std::string with_dir(const std::string& entry) {
  // Here 63 characters come before the entry: the 11 of `[".",[],[]]` end at column 74.
  return R"({"version":1,"root":"/p","scanned_at":0,"files":{},"tree":{".":)" + entry + "}}";
}
std::string with_signatures(const std::string& list) {
  // Here 81 characters come before the list: in `[["main"]]` the inner bracket closes at position
  // 9, which gives column 90.
  return R"({"version":1,"root":"/p","scanned_at":0,"files":{},"tree":{},"signatures":{"./a":)" + list + "}}";
}

// The position is part of the expected text. A missing field is reported at the closing brace of
// its object, column 49 in the first case, because only there is it known to be absent. A
// duplicate is reported just past the second key, at column 23. 4294967296 is 2^32, one more than
// a u32 holds, and is refused at its last digit, column 21.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedCacheDocuments,
    ::testing::Values(
        ReadCase{R"({"root":"/p","scanned_at":0,"files":{},"tree":{}})", "missing field `version` at line 1 column 49"},
        ReadCase{R"({"version":1,"scanned_at":0,"files":{},"tree":{}})", "missing field `root` at line 1 column 49"},
        ReadCase{R"({"version":1,"root":"/p","files":{},"tree":{}})", "missing field `scanned_at` at line 1 column 46"},
        ReadCase{R"({"version":1,"root":"/p","scanned_at":0,"tree":{}})", "missing field `files` at line 1 column 50"},
        ReadCase{R"({"version":1,"root":"/p","scanned_at":0,"files":{}})", "missing field `tree` at line 1 column 51"},
        ReadCase{R"({"version":1,"version":1,"root":"/p","scanned_at":0,"files":{},"tree":{}})",
                 "duplicate field `version` at line 1 column 23"},
        ReadCase{R"({"version":4294967296,"root":"/p","scanned_at":0,"files":{},"tree":{}})",
                 "invalid value: integer `4294967296`, expected u32 at line 1 column 21"},
        ReadCase{R"({"version":1.0,"root":"/p","scanned_at":0,"files":{},"tree":{}})",
                 "invalid type: floating point `1.0`, expected u32 at line 1 column 14"},
        ReadCase{R"([1,"/p",5,{}])", "invalid length 4, expected struct CacheData with 6 elements at line 1 column 13"},
        ReadCase{R"("structure")", "invalid type: string \"structure\", expected struct CacheData at line 1 column 11"},
        ReadCase{with_file(R"({"size":1,"modified":2,"language":"Python","is_indexed":true})"),
                 "missing field `path` at line 1 column 126"},
        ReadCase{with_file(R"({"path":"./a","size":1,"modified":2,"language":"Python"})"),
                 "missing field `is_indexed` at line 1 column 121"},
        ReadCase{with_file(R"({"path":"./a","size":1,"modified":2,"language":"Python","is_indexed":1})"),
                 "invalid type: integer `1`, expected a boolean at line 1 column 135"},
        ReadCase{with_file(R"({"path":"./a","size":-1,"modified":2,"language":"Python","is_indexed":true})"),
                 "invalid value: integer `-1`, expected usize at line 1 column 88"},
        ReadCase{with_file(R"(["./a",1,2,"Python"])"),
                 "invalid length 4, expected struct FileMeta with 6 elements at line 1 column 85"},
        ReadCase{with_dir(R"({"name":".","files":[],"dirs":[]})"), "missing field `file_count` at line 1 column 96"},
        ReadCase{with_dir(R"([".",[],[]])"), "invalid length 3, expected struct DirEntry with 4 elements at line 1 column 74"},
        ReadCase{with_dir(R"({"name":".","files":"a.py","dirs":[],"file_count":1})"),
                 "invalid type: string \"a.py\", expected a sequence at line 1 column 89"},
        ReadCase{with_signatures(R"([["main"]])"), "invalid length 1, expected a tuple of size 2 at line 1 column 90"},
        ReadCase{with_signatures(R"([["main",1,2]])"), "trailing characters at line 1 column 92"},
        ReadCase{with_signatures(R"([{"main":1}])"), "invalid type: map, expected a tuple of size 2 at line 1 column 82"},
        ReadCase{with_signatures(R"([["main",-3]])"), "invalid value: integer `-3`, expected usize at line 1 column 92"}));

}  // namespace
