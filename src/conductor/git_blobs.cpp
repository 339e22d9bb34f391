#include "conductor/git_blobs.h"

#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <system_error>
#include <thread>
#include <set>

#include <fmt/format.h>

#include "base/text.h"
#include "conductor/git_helpers.h"

namespace conductor {
namespace {

// A tree or a batch of blobs can be far larger than any other git output
// the conductor reads.
constexpr std::size_t kMaxObjectOutput = std::size_t{4} << 30;
constexpr std::size_t kBlobsPerChild = 200;
constexpr std::size_t kMaxChildren = 4;

}  // namespace

base::Result<std::vector<TreeEntry>> list_tree(const std::filesystem::path& repository, std::string_view commit) {
  auto ran = run_git(repository, {"ls-tree", "-r", "-z", "--full-tree", "--end-of-options", std::string(commit)});
  if (!ran) return base::fail(ran.error());
  if (!ran->success())
    return base::fail("git ls-tree {} failed in {}: {}", commit, repository.string(),
                      base::trim_white_space(base::lossy_utf8(ran->stderr_text)));
  std::vector<TreeEntry> entries;
  std::string_view text = ran->stdout_text;
  // "<mode> SP <type> SP <oid> TAB <path> NUL"
  while (!text.empty()) {
    const std::size_t end = text.find('\0');
    std::string_view record = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const std::size_t tab = record.find('\t');
    const std::size_t first = record.find(' ');
    const std::size_t second = first == std::string_view::npos ? first : record.find(' ', first + 1);
    if (tab == std::string_view::npos || second == std::string_view::npos || second > tab)
      return base::fail("git ls-tree {} printed an unreadable entry", commit);
    entries.push_back(TreeEntry{std::string(record.substr(0, first)),
                                std::string(record.substr(second + 1, tab - second - 1)),
                                std::string(record.substr(tab + 1))});
  }
  return entries;
}

namespace {

// One `git cat-file --batch` child for the given distinct ids.
base::Result<BlobContents> read_blob_batch(const std::filesystem::path& repository,
                                           const std::vector<std::string>& wanted) {
  BlobContents blobs;
  std::string request;
  for (const auto& oid : wanted) {
    // One id a line: anything else would read as another request.
    if (oid.empty() || oid.find_first_of("\n\r ") != std::string::npos)
      return base::fail("not an object id: {}", base::lossy_utf8(oid));
    request += oid;
    request += '\n';
  }
  base::ProcessRequest process;
  process.argv = {"git", "-C", repository.string(), "cat-file", "--batch"};
  process.cwd = repository;
  process.set_env.emplace("GIT_TERMINAL_PROMPT", "0");
  process.stdin_data = std::move(request);
  process.timeout = std::chrono::minutes(5);
  process.max_output_bytes = kMaxObjectOutput;
  auto ran = base::run_process(process);
  if (!ran) return base::fail(ran.error());
  if (!ran->success())
    return base::fail("git cat-file --batch failed in {}: {}", repository.string(),
                      ran->timed_out ? std::string("timed out")
                                     : std::string(base::trim_white_space(base::lossy_utf8(ran->stderr_text))));
  // "<oid> SP <type> SP <size> LF <contents> LF", or "<oid> SP missing LF".
  std::string_view text = ran->stdout_text;
  while (!text.empty()) {
    const std::size_t line_end = text.find('\n');
    if (line_end == std::string_view::npos) return base::fail("git cat-file --batch reply was cut short");
    std::string_view header = text.substr(0, line_end);
    text.remove_prefix(line_end + 1);
    const std::size_t first = header.find(' ');
    const std::size_t last = header.rfind(' ');
    if (first == std::string_view::npos) return base::fail("git cat-file --batch printed an unreadable header");
    std::string_view oid = header.substr(0, first);
    if (header.substr(first + 1) == "missing" || last == first)
      return base::fail("git cat-file: object {} is missing in {}", oid, repository.string());
    std::size_t size = 0;
    std::string_view size_text = header.substr(last + 1);
    auto [end, error] = std::from_chars(size_text.data(), size_text.data() + size_text.size(), size);
    if (error != std::errc() || end != size_text.data() + size_text.size() || text.size() < size + 1)
      return base::fail("git cat-file --batch reply was cut short");
    blobs.insert_or_assign(std::string(oid), std::make_shared<const std::string>(text.substr(0, size)));
    text.remove_prefix(size + 1);
  }
  for (const auto& oid : wanted)
    if (!blobs.contains(oid)) return base::fail("git cat-file: object {} is missing in {}", oid, repository.string());
  return blobs;
}

}  // namespace

base::Result<BlobContents> read_blobs(const std::filesystem::path& repository, const std::vector<std::string>& oids) {
  std::set<std::string, std::less<>> distinct(oids.begin(), oids.end());
  if (distinct.empty()) return BlobContents{};
  // Git inflates each loose object on its own: a long list is shared out
  // over a few children, which read at the same time.
  const std::size_t children = std::clamp<std::size_t>(distinct.size() / kBlobsPerChild, 1, kMaxChildren);
  std::vector<std::vector<std::string>> shares(children);
  std::size_t at = 0;
  for (const auto& oid : distinct) shares[at++ % children].push_back(oid);
  std::vector<base::Result<BlobContents>> read(children, BlobContents{});
  std::vector<std::thread> helpers;
  for (std::size_t i = 1; i < children; ++i) {
    try {
      helpers.emplace_back([&, i] { read[i] = read_blob_batch(repository, shares[i]); });
    } catch (const std::system_error&) {
      read[i] = read_blob_batch(repository, shares[i]);
    }
  }
  read[0] = read_blob_batch(repository, shares[0]);
  for (auto& helper : helpers) helper.join();
  BlobContents blobs;
  for (auto& part : read) {
    if (!part) return base::fail(part.error());
    blobs.merge(*part);
  }
  return blobs;
}

std::string git_blob_id(std::string_view content, std::size_t oid_length) {
  const EVP_MD* kind = oid_length == 64 ? EVP_sha256() : EVP_sha1();
  std::string header = fmt::format("blob {}", content.size());
  header.push_back('\0');
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), kind, nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), header.data(), header.size()) != 1 ||
      EVP_DigestUpdate(context.get(), content.data(), content.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
    return {};  // matches no id, so the content only counts as changed
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

}  // namespace conductor
