/*
 * Turns text into vocabulary ids for a static embedding model. from_json checks the tokenizer
 * description once and copies its switches, prefix and vocabulary into the object; from then on
 * nothing changes them. encode runs the stages in a fixed order: normalize rewrites the text,
 * pre_tokenize cuts the result into words, and word_pieces looks each word up in the vocabulary.
 * The words are views into the normalized string, so encode keeps that string alive until the last
 * lookup.
 */
#include "memory/word_piece_tokenizer.h"

#include <nlohmann/json.hpp>

#include "base/json_text.h"
#include "base/text.h"
#include "base/unicode_class.h"
#include "base/unicode_lower.h"

namespace embeddings {
namespace {

using nlohmann::json;

// An absent key, a null and a value of the wrong type all give the fallback, so a malformed switch
// never fails the load.
bool flag(const json& object, const char* key, bool fallback) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return fallback;
  return found->is_boolean() ? found->get<bool>() : fallback;
}

// An empty result stands for "not an object" as well as "no type string". Callers compare it with
// a known kind, and a match therefore also proves that the value is an object.
std::string kind_of(const json& object) {
  if (!object.is_object()) return "";
  auto type = object.find("type");
  return type != object.end() && type->is_string() ? type->get<std::string>() : "";
}

bool is_control(char32_t c) {
  // Tab, line feed and carriage return must survive this test, because normalize drops control
  // characters first and only then turns white space into a blank. Without the exception "a\nb"
  // would become "ab" instead of two words.
  if (c == '\t' || c == '\n' || c == '\r') return false;
  return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x200B || c == 0x200C || c == 0x200D || c == 0xFEFF ||
         c == 0x00AD;
}

bool is_cjk(char32_t c) {
  // Ideograph blocks only. Kana and Hangul syllables lie outside these ranges, so they are not set
  // apart as single words.
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x2A6DF) ||
         (c >= 0x2A700 && c <= 0x2B73F) || (c >= 0x2B740 && c <= 0x2B81F) || (c >= 0x2B820 && c <= 0x2CEAF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x2F800 && c <= 0x2FA1F);
}

bool is_bert_punctuation(char32_t c) {
  // The ASCII ranges take in symbols such as '$', '+' and '^', which Unicode does not class as
  // punctuation. Hence the general test is asked only from 0x80 upwards.
  if ((c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126)) return true;
  return c >= 0x80 && base::is_punctuation(c);
}

bool is_combining_mark(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

// The base letter of the precomposed Latin-1 letters (accents stripped);
// other characters are returned unchanged.
char32_t strip_latin1_accent(char32_t c) {
  // One entry for each code point from U+00C0 to U+00FF, so the four rows must stay 16 characters
  // long. U+00E9 has index 0xE9 - 0xC0 = 41, the tenth entry of the third row, which is 'e'.
  static constexpr std::string_view kBases =
      "AAAAAAACEEEEIIII"   // U+00C0..U+00CF (Æ stays)
      "DNOOOOO*OUUUUYTs"   // U+00D0..U+00DF
      "aaaaaaaceeeeiiii"   // U+00E0..U+00EF
      "dnooooo/ouuuuyty";  // U+00F0..U+00FF
  if (c < 0xC0 || c > 0xFF) return c;
  // These letters and signs have no accent to remove; their table entries are only fillers that
  // keep the index right.
  if (c == 0xC6 || c == 0xE6 || c == 0xD7 || c == 0xF7 || c == 0xD0 || c == 0xF0 || c == 0xDE || c == 0xFE ||
      c == 0xDF || c == 0xD8 || c == 0xF8)
    return c;
  return static_cast<unsigned char>(kBases[c - 0xC0]);
}

}  // namespace

base::Result<WordPieceTokenizer> WordPieceTokenizer::from_json(std::string_view tokenizer_json) {
  json doc = base::parse_json_or_discarded(tokenizer_json);
  if (doc.is_discarded() || !doc.is_object()) return base::fail("tokenizer.json is not a JSON object");
  WordPieceTokenizer tokenizer;
  // The two arms differ in value category, so the result is a temporary copy whose life the
  // reference extends. It stays valid to the end of the function.
  const json& normalizer = doc.contains("normalizer") ? doc["normalizer"] : json();
  if (!normalizer.is_null()) {
    std::string kind = kind_of(normalizer);
    if (kind != "BertNormalizer") return base::fail("tokenizer.json: unknown normalizer type '{}'", kind);
    tokenizer.has_normalizer_ = true;
    tokenizer.clean_text_ = flag(normalizer, "clean_text", true);
    tokenizer.chinese_chars_ = flag(normalizer, "handle_chinese_chars", true);
    tokenizer.lowercase_ = flag(normalizer, "lowercase", true);
    // Read after lowercase_, which is its fallback: with strip_accents null or absent, accents are
    // stripped exactly when the text is lowercased.
    tokenizer.strip_accents_ = flag(normalizer, "strip_accents", tokenizer.lowercase_);
  }
  const json& pre = doc.contains("pre_tokenizer") ? doc["pre_tokenizer"] : json();
  std::string pre_kind = kind_of(pre);
  if (pre_kind == "BertPreTokenizer")
    tokenizer.split_punctuation_ = true;
  else if (pre_kind == "WhitespaceSplit")
    tokenizer.split_punctuation_ = false;
  else
    return base::fail("tokenizer.json: unknown pre_tokenizer type '{}'", pre.is_null() ? "null" : pre_kind);
  const json& model = doc.contains("model") ? doc["model"] : json();
  if (kind_of(model) != "WordPiece")
    return base::fail("tokenizer.json: unknown model type '{}'", kind_of(model));
  // Calling find is valid here because the kind check above has already refused a model that is
  // not an object.
  if (auto prefix = model.find("continuing_subword_prefix"); prefix != model.end() && prefix->is_string())
    tokenizer.prefix_ = prefix->get<std::string>();
  if (auto limit = model.find("max_input_chars_per_word"); limit != model.end() && limit->is_number_unsigned())
    tokenizer.max_word_chars_ = limit->get<std::size_t>();
  auto vocab = model.find("vocab");
  if (vocab == model.end() || !vocab->is_object() || vocab->empty())
    return base::fail("tokenizer.json: the word-piece model has no vocabulary");
  for (auto it = vocab->begin(); it != vocab->end(); ++it) {
    // Ids are stored in 32 bits. Negative, fractional and larger numbers are refused rather than
    // narrowed to the id of some other piece.
    if (!it.value().is_number_unsigned() || it.value().get<std::uint64_t>() > 0xFFFFFFFFu)
      return base::fail("tokenizer.json: vocabulary entry '{}' has no valid id", it.key());
    tokenizer.vocab_.emplace(it.key(), it.value().get<std::uint32_t>());
  }
  return tokenizer;
}

std::string WordPieceTokenizer::normalize(std::string_view text) const {
  if (!has_normalizer_) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t at = 0; at < text.size();) {
    size_t length = base::utf8_sequence_length(text, at);
    if (length == 0) {
      ++at;  // a byte that is no character is dropped
      continue;
    }
    char32_t c = base::decode_utf8(text, at, length);
    at += length;
    if (clean_text_) {
      // Runs before the white-space test, so a vertical tab is removed and does not separate
      // words: "a\vb" becomes "ab".
      if (c == 0 || c == 0xFFFD || is_control(c)) continue;
      if (base::is_white_space(c)) c = ' ';
    }
    if (chinese_chars_ && is_cjk(c)) {
      // Blanks on both sides make each ideograph a word of its own in pre_tokenize, even between
      // letters.
      out.push_back(' ');
      base::append_utf8(out, c);
      out.push_back(' ');
      continue;
    }
    base::append_utf8(out, c);
  }
  if (lowercase_) out = base::to_lower_unicode(out);
  if (strip_accents_) {
    std::string stripped;
    stripped.reserve(out.size());
    for (size_t at = 0; at < out.size();) {
      size_t length = base::utf8_sequence_length(out, at);
      // A zero length would keep this loop from advancing. The first pass wrote only decoded
      // characters, so none is expected here.
      char32_t c = base::decode_utf8(out, at, length);
      at += length;
      // Handles decomposed accents: 'e' followed by U+0301 keeps just the 'e'. Precomposed letters
      // are left to the table.
      if (is_combining_mark(c)) continue;
      base::append_utf8(stripped, strip_latin1_accent(c));
    }
    out = std::move(stripped);
  }
  return out;
}

std::vector<std::string_view> WordPieceTokenizer::pre_tokenize(std::string_view text) const {
  // With punctuation splitting on, "can't stop" gives "can", "'", "t" and "stop"; without it,
  // "can't" and "stop". The views share the caller's buffer.
  std::vector<std::string_view> words;
  size_t start = std::string_view::npos;
  for (size_t at = 0; at < text.size();) {
    size_t length = base::utf8_sequence_length(text, at);
    // Without a normalizer the text arrives unchecked, so a malformed byte is stepped over as one
    // unit.
    if (length == 0) length = 1;
    char32_t c = base::decode_utf8(text, at, length);
    if (base::is_white_space(c)) {
      if (start != std::string_view::npos) words.push_back(text.substr(start, at - start));
      start = std::string_view::npos;
    } else if (split_punctuation_ && is_bert_punctuation(c)) {
      if (start != std::string_view::npos) words.push_back(text.substr(start, at - start));
      start = std::string_view::npos;
      words.push_back(text.substr(at, length));
    } else if (start == std::string_view::npos) {
      start = at;
    }
    at += length;
  }
  if (start != std::string_view::npos) words.push_back(text.substr(start));
  return words;
}

void WordPieceTokenizer::word_pieces(std::string_view word, std::vector<std::uint32_t>& out) const {
  // Character boundaries of the word.
  std::vector<size_t> bounds;
  for (size_t at = 0; at < word.size();) {
    bounds.push_back(at);
    size_t length = base::utf8_sequence_length(word, at);
    at += length == 0 ? 1 : length;
  }
  // The closing bound makes each piece a pair of bounds and the character count one less than the
  // number of bounds.
  bounds.push_back(word.size());
  if (bounds.size() - 1 > max_word_chars_) return;  // the whole word is unknown
  // Pieces are gathered apart from the output, so a word that fails halfway adds nothing to it.
  std::vector<std::uint32_t> pieces;
  std::string candidate;
  size_t begin = 0;
  while (begin + 1 < bounds.size()) {
    bool found = false;
    // Longest match first. With "play" and "##ing" in the vocabulary, "playing" shrinks from seven
    // characters to "play", then begins again at bound 4 and finds "##ing" at once.
    for (size_t end = bounds.size() - 1; end > begin; --end) {
      candidate.clear();
      if (begin > 0) candidate = prefix_;
      candidate.append(word.substr(bounds[begin], bounds[end] - bounds[begin]));
      auto hit = vocab_.find(std::string_view(candidate));
      if (hit != vocab_.end()) {
        pieces.push_back(hit->second);
        begin = end;
        found = true;
        break;
      }
    }
    if (!found) return;  // no piece fits: the word is one unknown token, left out
  }
  out.insert(out.end(), pieces.begin(), pieces.end());
}

std::vector<std::uint32_t> WordPieceTokenizer::encode(std::string_view text, std::size_t max_tokens) const {
  std::vector<std::uint32_t> ids;
  std::string normal = normalize(text);
  for (std::string_view word : pre_tokenize(normal)) {
    word_pieces(word, ids);
    // Checked after each word, since one word can add several ids and overshoot. A limit of zero
    // gives an empty result.
    if (ids.size() >= max_tokens) {
      ids.resize(max_tokens);
      break;
    }
  }
  return ids;
}

}  // namespace embeddings
