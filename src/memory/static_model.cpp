/*
 * Turns text into vectors by table lookup: the tokenizer gives ids, the table rows of those ids
 * are averaged, and the mean is scaled to unit length if the configuration asks for it.
 * load_folder reads the configuration, the tokenizer and the tensor in that order, stops at the
 * first error, and builds the model only once vocabulary and table agree in size.
 * read_safetensors_table checks the header's sizes against the real byte count before it allocates
 * the table.
 */
#include "memory/static_model.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/json_text.h"

namespace embeddings {
namespace {

using nlohmann::json;

constexpr std::uint64_t kMaxHeaderBytes = 100 * 1024 * 1024;

// Widens a 16-bit float without rounding: the sign moves up 16 bits, the mantissa 13, and the
// exponent changes its bias from 15 to 127. So 0x3C00, with exponent 15, gets exponent 127 and
// gives 1.0.
float half_to_float(std::uint16_t h) {
  std::uint32_t sign = (h & 0x8000u) << 16;
  std::uint32_t exponent = (h >> 10) & 0x1F;
  std::uint32_t mantissa = h & 0x3FF;
  std::uint32_t bits;
  if (exponent == 0) {
    if (mantissa == 0) {
      bits = sign;
    } else {  // subnormal: normalise it
      // Shifts until the leading one reaches bit 10, with e counting the shifts less one. Mantissa
      // 0x200 needs one shift, so e is 0 and the exponent field 112, which is 2^-15. A zero
      // mantissa would loop forever, hence the separate case above.
      int e = -1;
      do {
        ++e;
        mantissa <<= 1;
      } while ((mantissa & 0x400) == 0);
      bits = sign | (static_cast<std::uint32_t>(127 - 15 - e) << 23) | ((mantissa & 0x3FF) << 13);
    }
  } else if (exponent == 31) {
    // Exponent 31 stands for infinity when the mantissa is zero and for NaN otherwise; both carry
    // over.
    bits = sign | 0x7F800000u | (mantissa << 13);
  } else {
    bits = sign | ((exponent + 127 - 15) << 23) | (mantissa << 13);
  }
  return std::bit_cast<float>(bits);
}

}  // namespace

base::Result<TensorTable> read_safetensors_table(std::string_view bytes) {
  if (bytes.size() < 8) return base::fail("model.safetensors is truncated: {} bytes, no header length", bytes.size());
  std::uint64_t header_length = 0;
  // The length is little-endian, so it is built from the highest byte down, whatever the byte
  // order of the machine.
  for (int i = 7; i >= 0; --i) header_length = (header_length << 8) | static_cast<unsigned char>(bytes[i]);
  if (header_length > kMaxHeaderBytes) return base::fail("model.safetensors header of {} bytes is too large", header_length);
  // The size is at least 8 here, so the subtraction cannot wrap.
  if (header_length > bytes.size() - 8)
    return base::fail("model.safetensors is truncated: header of {} bytes in a file of {}", header_length, bytes.size());
  json header = base::parse_json_or_discarded(bytes.substr(8, header_length));
  if (header.is_discarded() || !header.is_object()) return base::fail("model.safetensors header is not a JSON object");
  std::string_view data = bytes.substr(8 + header_length);
  const json* tensor = nullptr;
  std::string name;
  for (auto it = header.begin(); it != header.end(); ++it) {
    if (it.key() == "__metadata__") continue;
    if (tensor != nullptr) return base::fail("model.safetensors holds more than one tensor ('{}', '{}')", name, it.key());
    tensor = &it.value();
    name = it.key();
  }
  if (tensor == nullptr || !tensor->is_object()) return base::fail("model.safetensors holds no tensor");
  std::string dtype = tensor->value("dtype", "");
  std::size_t element = dtype == "F32" ? 4 : dtype == "F16" ? 2 : 0;
  if (element == 0) return base::fail("model.safetensors tensor '{}' has the unknown dtype '{}'", name, dtype);
  auto shape = tensor->find("shape");
  // The unsigned test refuses negative and fractional sizes, so the conversions below lose
  // nothing.
  if (shape == tensor->end() || !shape->is_array() || shape->size() != 2 || !(*shape)[0].is_number_unsigned() ||
      !(*shape)[1].is_number_unsigned())
    return base::fail("model.safetensors tensor '{}' is not 2-D", name);
  std::uint64_t rows = (*shape)[0].get<std::uint64_t>();
  std::uint64_t columns = (*shape)[1].get<std::uint64_t>();
  auto offsets = tensor->find("data_offsets");
  if (offsets == tensor->end() || !offsets->is_array() || offsets->size() != 2 || !(*offsets)[0].is_number_unsigned() ||
      !(*offsets)[1].is_number_unsigned())
    return base::fail("model.safetensors tensor '{}' has no data offsets", name);
  std::uint64_t begin = (*offsets)[0].get<std::uint64_t>();
  std::uint64_t end = (*offsets)[1].get<std::uint64_t>();
  // With begin no larger than end, the subtractions below cannot wrap.
  if (begin > end || end > data.size())
    return base::fail("model.safetensors tensor '{}' lies outside the file (bytes {} to {} of {})", name, begin, end,
                      data.size());
  // The two upper bounds keep the product within 2^54, so it cannot overflow and match by
  // accident. A shape of [2, 3] in F16 must span exactly 12 bytes.
  if (rows == 0 || columns == 0 || columns > (1u << 20) || rows > (std::uint64_t{1} << 32) ||
      rows * columns * element != end - begin)
    return base::fail("model.safetensors tensor '{}' of shape [{}, {}] does not fit its {} bytes", name, rows, columns,
                      end - begin);
  TensorTable table;
  table.rows = rows;
  table.columns = columns;
  table.values.resize(rows * columns);
  const char* source = data.data() + begin;
  if (element == 4) {
    std::memcpy(table.values.data(), source, end - begin);  // little-endian, as this machine
  } else {
    for (std::size_t i = 0; i < table.values.size(); ++i) {
      std::uint16_t h;
      // Copied rather than read through a pointer, as the header length may leave the data at an
      // odd address.
      std::memcpy(&h, source + 2 * i, 2);
      table.values[i] = half_to_float(h);
    }
  }
  return table;
}

base::Result<std::shared_ptr<const StaticModel>> StaticModel::load_folder(const std::filesystem::path& folder) {
  auto config_text = base::read_file(folder / "config.json");
  if (!config_text) return base::fail(config_text.error());
  json config = base::parse_json_or_discarded(*config_text);
  if (config.is_discarded() || !config.is_object()) return base::fail("config.json is not a JSON object");
  bool normalize = true;
  if (auto flag = config.find("normalize"); flag != config.end()) {
    if (!flag->is_boolean()) return base::fail("config.json: 'normalize' is not true or false");
    normalize = flag->get<bool>();
  }
  auto tokenizer_text = base::read_file(folder / "tokenizer.json");
  if (!tokenizer_text) return base::fail(tokenizer_text.error());
  auto tokenizer = WordPieceTokenizer::from_json(*tokenizer_text);
  if (!tokenizer) return base::fail(tokenizer.error());
  auto tensor_bytes = base::read_file(folder / "model.safetensors");
  if (!tensor_bytes) return base::fail(tensor_bytes.error());
  auto table = read_safetensors_table(*tensor_bytes);
  if (!table) return base::fail(table.error());
  // Token ids index the rows directly, so a table of another size belongs to a different
  // vocabulary.
  if (table->rows != tokenizer->vocabulary_size())
    return base::fail("the vocabulary holds {} tokens but the embedding table {} rows", tokenizer->vocabulary_size(),
                      table->rows);
  // The constructor is private, which std::make_shared could not reach.
  return std::shared_ptr<const StaticModel>(
      new StaticModel(std::move(*tokenizer), std::move(table->values), table->rows, table->columns, normalize));
}

std::vector<float> StaticModel::encode_one(std::string_view text, std::size_t max_tokens) const {
  std::vector<float> vector(dim_, 0.0F);
  auto ids = tokenizer_.encode(text, max_tokens);
  std::size_t used = 0;
  for (std::uint32_t id : ids) {
    if (id >= rows_) continue;  // an id past the table: the vocabulary is checked at load, so never
    const float* row = table_.data() + static_cast<std::size_t>(id) * dim_;
    for (std::size_t i = 0; i < dim_; ++i) vector[i] += row[i];
    ++used;
  }
  // Without any row the mean would divide by zero; the vector is still all zeros here.
  if (used == 0) return vector;
  for (float& v : vector) v /= static_cast<float>(used);
  if (normalize_) {
    // Summed in double to keep rounding small over many columns. A mean of (3, 4) has norm 5 and
    // becomes (0.6, 0.8).
    double norm = 0;
    for (float v : vector) norm += static_cast<double>(v) * v;
    norm = std::sqrt(norm);
    // Rows can cancel out to a zero mean, which stays zero instead of turning into NaN.
    if (norm > 0)
      for (float& v : vector) v = static_cast<float>(v / norm);
  }
  return vector;
}

// The result at each index belongs to the text at the same index, as texts without tokens also get
// a vector.
std::vector<std::vector<float>> StaticModel::encode(const std::vector<std::string>& texts,
                                                    std::size_t max_tokens) const {
  std::vector<std::vector<float>> out;
  out.reserve(texts.size());
  for (const auto& text : texts) out.push_back(encode_one(text, max_tokens));
  return out;
}

}  // namespace embeddings
