// The shared place books are published to: a git registry (any git
// remote; one meta ref `refs/corvelle-meta/<name>` per book, whose commit
// holds the record as descriptor.json) or a hosted hub (an HTTP service
// whose address ends in "/hub", storing each book as a git bundle).
//
// The address lives in `.corvelle/remote.json`, which can arrive with a
// clone: an address that git would read as an option is refused, and every
// record fetched from the remote is checked before it is saved or its
// branch reaches git.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "books/book_record.h"
#include "books/hub_and_recall_records.h"

namespace qv_remote {

bool is_hosted_hub(std::string_view url);
// 1 to 64 bytes of lower-case ASCII letters, digits and "-", not starting
// with "-".
bool is_hub_name(std::string_view name);

base::Result<std::string> set_remote(const std::filesystem::path& repo, std::string_view url);
base::Result<std::string> load_remote_url(const std::filesystem::path& repo);
base::Result<std::string> git(const std::filesystem::path& repo, const std::vector<std::string>& args);
std::vector<std::string> meta_ref_names(std::string_view ls_remote_output);
base::Result<books::Corvelle> show_descriptor(const std::filesystem::path& repo, std::string_view ref);
base::Result<std::vector<books::Corvelle>> registry_books(const std::filesystem::path& repo,
                                                          const std::optional<std::string>& query);
base::Result<std::vector<books::HubEntry>> hub_list(std::string_view hub, const std::optional<std::string>& query);
std::string format_registry_listing(const std::vector<books::Corvelle>& books, bool json);
std::string format_hub_listing(const std::vector<books::HubEntry>& entries, bool json);

base::Result<std::string> list_published(const std::filesystem::path& repo, bool json);
base::Result<std::string> search_published(const std::filesystem::path& repo, const std::optional<std::string>& query,
                                           bool json);
base::Result<std::string> publish(const std::filesystem::path& repo, std::string_view name_or_id, bool force);
base::Result<std::string> fetch_published(const std::filesystem::path& repo, std::string_view name);

}  // namespace qv_remote
