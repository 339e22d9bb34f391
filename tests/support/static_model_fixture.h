// Writes a static embedding model folder (config.json, tokenizer.json,
// model.safetensors) for tests and benchmarks: a word-piece vocabulary and
// one row per token, so expected vectors can be worked out by hand.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace testing_support {

// Turns a spec into three files on disk that agree with each other. write_static_model lays the
// rows back to back in token id order and hands them to safetensors_bytes with their shape, while
// tokenizer_json numbers the same vocabulary by position. Row i of the tensor therefore belongs to
// the token with id i, and that shared position is all that ties the two files together.
struct StaticModelSpec {
  std::vector<std::string> vocabulary;  // token id = position
  // Must not be 0 while `row` is unset and there are tokens: the default row divides the id by it.
  std::size_t dimension = 8;
  // Row of a token id; by default 1 + id / dim at column id % dim.
  std::function<std::vector<float>(std::size_t id)> row;
  // Goes into config.json alone; the tensor rows are stored as given, not scaled to unit length.
  bool normalize = true;
  bool lowercase = true;
};

// Layout: an 8-byte header length, the JSON header, then the raw floats. `values` must hold rows *
// columns floats, as the shape and the byte range come from separate arguments: 3 rows of 8 give
// data_offsets 0 to 96.
inline std::string safetensors_bytes(const std::vector<float>& values, std::size_t rows, std::size_t columns) {
  nlohmann::json header = {{"embeddings",
                            {{"dtype", "F32"},
                             {"shape", {rows, columns}},
                             {"data_offsets", {0, values.size() * sizeof(float)}}}},
                           {"__metadata__", {{"format", "pt"}}}};
  // Blanks after the JSON are still valid JSON. With the 8-byte length ahead of it, a padded
  // header makes the floats start at a multiple of 8; 85 bytes become 88.
  std::string text = header.dump();
  while (text.size() % 8 != 0) text.push_back(' ');
  std::string out(8, '\0');
  std::uint64_t length = text.size();
  // Lowest byte first: a length of 300 (0x12C) is written as 2C 01 and six zero bytes.
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  out += text;
  out.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
  return out;
}

inline std::string tokenizer_json(const std::vector<std::string>& vocabulary, bool lowercase) {
  nlohmann::json vocab = nlohmann::json::object();
  // A token listed twice keeps its last position as id, since the second assignment replaces the
  // first.
  for (std::size_t i = 0; i < vocabulary.size(); ++i) vocab[vocabulary[i]] = i;
  nlohmann::json doc = {
      {"version", "1.0"},
      {"normalizer",
       {{"type", "BertNormalizer"}, {"clean_text", true}, {"handle_chinese_chars", true},
        {"strip_accents", nullptr}, {"lowercase", lowercase}}},
      {"pre_tokenizer", {{"type", "BertPreTokenizer"}}},
      {"model",
       {{"type", "WordPiece"}, {"unk_token", "[UNK]"}, {"continuing_subword_prefix", "##"},
        {"max_input_chars_per_word", 100}, {"vocab", vocab}}}};
  return doc.dump();
}

inline void write_static_model(const std::filesystem::path& folder, const StaticModelSpec& spec) {
  std::filesystem::create_directories(folder);
  std::vector<float> values;
  values.reserve(spec.vocabulary.size() * spec.dimension);
  for (std::size_t id = 0; id < spec.vocabulary.size(); ++id) {
    std::vector<float> row(spec.dimension, 0.0F);
    // With dimension 8, id 3 gives 1 at column 3 and id 11 gives 2 at the same column, so tokens
    // that share a direction still differ in length.
    if (spec.row)
      row = spec.row(id);
    else
      row[id % spec.dimension] = 1.0F + static_cast<float>(id / spec.dimension);
    // A custom row must hold exactly `dimension` floats: rows are joined without a separator, so a
    // short one would shift those after it.
    values.insert(values.end(), row.begin(), row.end());
  }
  // Each stream is a temporary that closes at the end of its statement, so the files are complete
  // on return.
  std::ofstream(folder / "config.json") << nlohmann::json{{"normalize", spec.normalize}}.dump();
  std::ofstream(folder / "tokenizer.json") << tokenizer_json(spec.vocabulary, spec.lowercase);
  std::ofstream(folder / "model.safetensors", std::ios::binary)
      << safetensors_bytes(values, spec.vocabulary.size(), spec.dimension);
}

// A few dozen tokens: [UNK], words, word pieces and punctuation.
inline std::vector<std::string> small_vocabulary() {
  return {"[UNK]", "hello", "world", "##s", ",", "cache", "miss", "the", "un", "##known", "db",   "plan",
          "migration", "note", "token", "a",  "b",     "c",    "d",   "e",  "f",       "g",     "h",  "i",
          "j",     "k",     "l",     "m",  "n",     "o",    "p",   "q",  "r",       "s",     "t",  "u"};
}

}  // namespace testing_support
