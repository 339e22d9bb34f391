#include "conductor/git_blobs.h"

#include <openssl/evp.h>

#include <algorithm>
#include <system_error>
#include <thread>
#include <set>

#include <fmt/format.h>

#include "analysis/diff/git_runner.h"
#include "base/text.h"
#include "conductor/git_helpers.h"

namespace conductor {
namespace {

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

// One `git cat-file --batch` child for the given distinct ids; every one
// must be there, since a commit's graph built without one of its files
// would be wrong.
base::Result<BlobContents> read_blob_batch(const std::filesystem::path& repository,
                                           const std::vector<std::string>& wanted) {
  for (const auto& oid : wanted)
    if (oid.empty() || oid.find_first_of("\n\r ") != std::string::npos)
      return base::fail("not an object id: {}", base::lossy_utf8(oid));
  auto objects = analyze::read_batch_objects(repository, wanted);
  if (!objects) return base::fail(objects.error());
  BlobContents blobs;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    auto& object = (*objects)[i];
    if (!object) return base::fail("git cat-file: object {} is missing in {}", wanted[i], repository.string());
    blobs.insert_or_assign(wanted[i], std::move(object->contents));
  }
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
