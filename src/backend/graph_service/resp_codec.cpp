// RESP2 through hiredis's formatter and reader; see resp_codec.h.
#include "backend/graph_service/resp_codec.h"

#include <hiredis/hiredis.h>

namespace backend {

namespace {

// Builds commands and parses replies by wrapping hiredis, whose C memory is copied into owned C++
// values and released before each call returns. Received bytes go in through feed, in chunks of
// whatever size, and next is then called until it yields none, as one chunk may complete several
// replies. The reader keeps a partial reply between calls, so bytes must be fed in the order they
// arrived.
struct ReplyDeleter {
  void operator()(redisReply* reply) const { freeReplyObject(reply); }
};

// Converts a parsed reply; the first error reply met anywhere is reported
// instead of a value.
ReplyValue convert(const redisReply& reply, std::optional<std::string>& error) {
  switch (reply.type) {
    // Built with the explicit length, because bulk bytes may contain zeros.
    case REDIS_REPLY_STRING: return ReplyValue::bulk_value(std::string(reply.str, reply.len));
    case REDIS_REPLY_INTEGER: return ReplyValue::integer_value(reply.integer);
    case REDIS_REPLY_STATUS: {
      std::string text(reply.str, reply.len);
      return text == "OK" ? ReplyValue::ok_value() : ReplyValue::status_value(std::move(text));
    }
    case REDIS_REPLY_ERROR:
      // Arrays are walked depth first, so the earliest error in wire order is kept; the nil
      // returned is only a filler, since next drops the whole value.
      if (!error) error = std::string(reply.str, reply.len);
      return ReplyValue::nil_value();
    case REDIS_REPLY_ARRAY: {
      std::vector<ReplyValue> items;
      items.reserve(reply.elements);
      for (std::size_t i = 0; i < reply.elements; ++i) items.push_back(convert(*reply.element[i], error));
      return ReplyValue::array_value(std::move(items));
    }
    default: return ReplyValue::nil_value();
  }
}

}  // namespace

std::string format_command(const std::vector<std::string_view>& arguments) {
  std::vector<const char*> pointers;
  std::vector<std::size_t> lengths;
  for (std::string_view argument : arguments) {
    pointers.push_back(argument.data());
    lengths.push_back(argument.size());
  }
  char* command = nullptr;
  // Takes pointers and lengths separately, so arguments need no terminating zero and may hold
  // binary bytes.
  int length = redisFormatCommandArgv(&command, static_cast<int>(arguments.size()), pointers.data(), lengths.data());
  if (length < 0 || command == nullptr) return {};
  // Copied out before hiredis's own buffer is freed.
  std::string wire(command, static_cast<std::size_t>(length));
  redisFreeCommand(command);
  return wire;
}

RespReader::RespReader() : reader_(redisReaderCreate()) {
  // Keep the read buffer however large a reply grows; hiredis would
  // otherwise shrink and regrow it on every large reply.
  reader_->maxbuf = 0;
}

RespReader::~RespReader() { redisReaderFree(reader_); }

void RespReader::feed(std::string_view bytes) { redisReaderFeed(reader_, bytes.data(), bytes.size()); }

base::Result<std::optional<WireReply>> RespReader::next() {
  void* raw = nullptr;
  if (redisReaderGetReply(reader_, &raw) != REDIS_OK)
    return base::fail("Redis protocol error: {}", reader_->errstr[0] != '\0' ? reader_->errstr : "unreadable reply");
  // Success without a reply means that more bytes are needed, which is no error.
  if (raw == nullptr) return std::optional<WireReply>();
  std::unique_ptr<redisReply, ReplyDeleter> reply(static_cast<redisReply*>(raw));
  WireReply wire;
  ReplyValue value = convert(*reply, wire.error_reply);
  // Sets either the value or the error, not both.
  if (!wire.error_reply) wire.value = std::move(value);
  return std::optional<WireReply>(std::move(wire));
}

}  // namespace backend
