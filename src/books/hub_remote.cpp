// See hub_remote.h.
#include "books/hub_remote.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/folders.h"
#include "base/json_text.h"
#include "base/output.h"
#include "base/secret_redaction.h"
#include "base/shell_word.h"
#include "base/text.h"
#include "base/unicode_lower.h"
#include "books/arrived_book.h"
#include "books/book_git.h"
#include "books/book_services.h"
#include "books/book_store.h"
#include "books/capture.h"
#include "memory/http_client.h"

namespace qv_remote {

namespace fs = std::filesystem;

namespace {

// Shares books through a remote that is either a git registry or an HTTP hub; is_hosted_hub
// decides which from the URL, for searching, publishing and fetching alike. Those operations need
// the URL in remote.json, which set_remote writes. A book travels as two refs: its branch, and a
// meta ref whose commit holds descriptor.json. Publishing builds the meta commit locally, then
// pushes both refs or posts them in one bundle. Fetching brings in the meta ref first, checks its
// record, then fetches the branch and saves the book.
constexpr size_t kListCap = 200;
constexpr auto kHubConnectTimeout = std::chrono::seconds(10);
constexpr auto kHubTimeout = std::chrono::seconds(120);

// Joins without checking, so callers pass a name that came through ref_component or
// plausible_ref_name.
std::string meta_ref(std::string_view name) { return "refs/corvelle-meta/" + std::string(name); }

// A name git could not hold as one ref component, or that would read as
// a refspec's separator or an option, is never put into a ref.
bool plausible_ref_name(std::string_view name) {
  // An inner slash is allowed, so "feat/login" passes, while "a..b", "x.lock" and "-x" do not.
  if (name.empty() || name.starts_with('-') || name.starts_with('.') || name.find("..") != std::string_view::npos ||
      name.ends_with(".lock") || name.ends_with('/') || name.ends_with('.'))
    return false;
  // The bytes must be unsigned: as negative chars, the bytes of a UTF-8 letter such as "é" would
  // fall below 0x20 and be refused.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f || c == ' ' || c == ':' || c == '~' || c == '^' || c == '?' || c == '*' || c == '[' ||
        c == '\\')
      return false;
  // Git reads "@{" as the start of a reflog or upstream expression.
  return name.find("@{") == std::string_view::npos;
}

// The ref a name is published under: the name itself when git can hold
// it (as registries already store it), else its slug, the name its branch
// already carries ("Login Rate Limit" under login-rate-limit). The name
// stays the book's label in the descriptor.
std::string ref_component(std::string_view name) {
  return plausible_ref_name(name) ? std::string(name) : capture::slugify(name);
}

// Status only: the run's exit status, git's messages passed on.
bool git_status(const fs::path& repo, std::vector<std::string> args) {
  // Unlike git() below, this returns no output and no error text; false covers both a run that did
  // not take place and one that failed.
  auto ran = ops::run_git(repo, ops::GitCall{.args = std::move(args), .timeout = ops::kGitTransferTimeout});
  if (!ran) return false;
  ops::relay_git_messages(*ran);
  return ran->success();
}

std::string hub_base(std::string_view url) {
  return http_client::trim_trailing_slashes(std::string(base::trim_white_space(url)));
}

// Works byte by byte and keeps the unreserved URL characters: "rate limit" becomes "rate%20limit"
// and "é" becomes "%C3%A9".
std::string percent_encode(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
      out += static_cast<char>(c);
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}


// A private folder for one transfer (0700, unpredictable name), removed
// when the value goes.
class TempFolder {
 public:
  // An empty TMPDIR counts as unset and falls back to /tmp. The returned value owns the folder, so
  // it must live as long as files in it are used.
  static base::Result<TempFolder> create(std::string_view use, std::string_view name) {
    const char* tmp = std::getenv("TMPDIR");
    fs::path base_dir = tmp && *tmp ? fs::path(tmp) : fs::path("/tmp");
    std::error_code ec;
    base::make_folders(base_dir, base::kPrivateFolderMode, ec);
    std::string pattern = (base_dir / fmt::format("qv-{}-{}-{}-XXXXXX", use, name, ::getpid())).string();
    // mkdtemp replaces the six X's in place, so pattern must be writable and holds the real path
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
      return base::fail("creating a temporary folder in {}: {}", base_dir.string(), std::strerror(errno));
    return TempFolder(pattern);
  }
  // A moved-from path has no guaranteed content; clearing it keeps the old object's destructor
  // from removing a folder that the new one owns.
  TempFolder(TempFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  TempFolder(const TempFolder&) = delete;
  ~TempFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    // The error_code form does not throw on a file-system error, which a destructor must not let
    // escape; a folder that cannot be removed is left behind silently.
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  explicit TempFolder(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

// Reads the record behind a fetched meta ref and checks it before use.
base::Result<books::Corvelle> checked_descriptor(const fs::path& repo, std::string_view ref) {
  // Fetched records pass through here before fetch_published uses their branch name or saves them.
  auto book = show_descriptor(repo, ref);
  if (!book) return book;
  if (auto ok = ops::check_book_record(repo, *book); !ok) return std::unexpected(ok.error());
  return book;
}

// A name, id or summary that came from the hub, on one line of the
// terminal: someone else wrote it, and an escape sequence or line break in
// it must neither drive the terminal nor fake a row of the listing.
std::string hub_cell(std::string_view text) { return base::one_line_preview(text, std::numeric_limits<std::size_t>::max()); }

// The hint names the book as typed when that finds it here, else by its
// id; a name of several words is quoted, or the command it shows would
// hand `cvn qv pull` each word apart.
std::string registered_text(const books::Corvelle& book, std::string_view name) {
  // The typed name may also have been a slug that equals neither field; the id is then the word
  // that will find the saved book.
  const bool found_by_name = name == book.name || name == book.id;
  const std::string shown = base::shell_word(hub_cell(found_by_name ? name : std::string_view(book.id)));
  return fmt::format("Registered `{}` ({}) \u2014 {}. Apply it with: cvn qv pull {} --apply", hub_cell(book.name),
                     hub_cell(book.id), hub_cell(book.summary), shown);
}

// A missing branch is a warning and not a failure, because the record itself has arrived and is
// still saved.
void warn_branch(std::string_view name) {
  base::write_stderr(fmt::format(
      "[corvelle] warning: the corvelle/{} branch did not transfer; `qv pull {} --apply` may find no branch\n", name,
      name));
}

}  // namespace

bool is_hosted_hub(std::string_view url) {
  std::string_view trimmed = base::trim_white_space(url);
  if (!trimmed.starts_with("http://") && !trimmed.starts_with("https://")) return false;
  return http_client::trim_trailing_slashes(std::string(trimmed)).ends_with("/hub");
}

// Accepts 1 to 64 characters, lower-case ASCII letters, digits and hyphens, with no hyphen first:
// "login-2" passes, "Login" and "-a" do not. Such a name fits into a URL path without encoding and
// is also a valid ref component, so ref_component returns it unchanged.
bool is_hub_name(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  if (!((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= '0' && name[0] <= '9'))) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  return true;
}

base::Result<std::string> set_remote(const fs::path& repo, std::string_view url) {
  const std::string trimmed(base::trim_white_space(url));
  if (trimmed.empty())
    return base::fail("provide a git URL, e.g. cvn qv remote add git@github.com:your-team/corvelle-registry.git");
  // Git would read an address with a leading hyphen as an option, since it is passed as a
  // positional argument.
  if (trimmed.starts_with('-')) return base::fail("refusing a remote URL that begins with \"-\": {}", trimmed);
  // The address is stored in the project's folder and named by every
  // message about the remote (git's command lines among them): a password
  // in it would be kept and shown in the clear.
  if (base::url_has_password(trimmed))
    return base::fail(
        "the remote URL {} holds a password: it would be stored in .corvelle/remote.json and shown in every "
        "message that names the remote. Give the URL without it and let git's credential helper supply it "
        "(git config credential.helper)",
        base::hide_url_passwords(trimmed));
  // Only the trimmed address is stored, under the "url" key that load_remote_url requires.
  nlohmann::ordered_json doc = {{"url", trimmed}};
  if (auto ok = base::write_file_atomically(books::book_folder(repo) / "remote.json", doc.dump(2),
                                            {.links_within = repo});
      !ok)
    return std::unexpected(ok.error());
  return fmt::format("Registry remote set to {}", trimmed);
}

base::Result<std::string> load_remote_url(const fs::path& repo) {
  // Whatever keeps the file from being read ends in the same hint to add a remote; bad JSON and a
  // missing field are reported separately below.
  auto text = base::read_file_within(books::book_folder(repo) / "remote.json", repo);
  if (!text) return base::fail("no registry remote \u2014 run: cvn qv remote add <url>");
  nlohmann::json doc = base::parse_json_or_discarded(*text);
  if (doc.is_discarded()) return base::fail("invalid JSON in .corvelle/remote.json");
  if (!doc.is_object() || !doc.contains("url") || !doc["url"].is_string())
    return base::fail("missing field `url` in .corvelle/remote.json");
  std::string url = doc["url"].get<std::string>();
  // The file can come with a clone; git takes the address as its first
  // positional argument.
  if (base::trim_white_space(url).starts_with('-'))
    return base::fail("refusing the remote URL in .corvelle/remote.json: it begins with \"-\"");
  return url;
}

// Returns trimmed output, so an id printed by git can go straight into the next command. On
// failure the message holds the arguments and git's own text; either may repeat the remote's
// address, so passwords are hidden over the whole message.
base::Result<std::string> git(const fs::path& repo, const std::vector<std::string>& args) {
  auto ran = ops::run_git(repo, ops::GitCall{.args = args, .timeout = ops::kGitTransferTimeout});
  if (!ran) return std::unexpected(ran.error());
  if (!ran->success())
    return base::fail("{}", base::hide_url_passwords(fmt::format(
                                "git {} failed: {}", ops::git_args_literal(args),
                                base::trim_white_space(base::lossy_utf8(ran->stderr_text)))));
  return std::string(base::trim_white_space(base::lossy_utf8(ran->stdout_text)));
}

// Picks names out of ls-remote lines: "<id>\trefs/corvelle-meta/login" gives "login". Lines
// without a tab or under another prefix are skipped, and whatever follows a second tab is cut off.
std::vector<std::string> meta_ref_names(std::string_view output) {
  std::vector<std::string> names;
  for (auto line : base::split_lines(output)) {
    auto tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    std::string_view ref = line.substr(tab + 1);
    ref = ref.substr(0, ref.find('\t'));
    constexpr std::string_view prefix = "refs/corvelle-meta/";
    if (ref.starts_with(prefix)) names.emplace_back(ref.substr(prefix.size()));
  }
  return names;
}

base::Result<books::Corvelle> show_descriptor(const fs::path& repo, std::string_view ref) {
  // "<ref>:descriptor.json" names the file inside the ref's commit, so nothing is checked out.
  // After --end-of-options git does not take the ref for an option.
  auto text = git(repo, {"show", "--end-of-options", std::string(ref) + ":descriptor.json"});
  if (!text) return std::unexpected(text.error());
  return books::Corvelle::from_json_str(*text);
}

namespace {

// The two names can differ: a book called "Login Rate Limit" sits under the ref login-rate-limit.
struct Published {
  std::string ref_name;  // under refs/corvelle-meta/
  books::Corvelle book;
};

// Every book the registry at `url` publishes, with the ref it is under, in
// the registry's order (at most kListCap); one that cannot be fetched or
// read is left out.
base::Result<std::vector<Published>> published_books(const fs::path& repo, const std::string& url) {
  // Lists names and ids without transferring objects; the descriptors are fetched one by one
  // below.
  auto listed = git(repo, {"ls-remote", url, "refs/corvelle-meta/*"});
  if (!listed) return std::unexpected(listed.error());
  auto names = meta_ref_names(*listed);
  if (names.size() > kListCap) {
    // The notice goes to stderr, apart from the listing that is returned to the caller.
    base::write_stderr(fmt::format("[corvelle] search capped at {}; {} more not shown\n", kListCap, names.size() - kListCap));
    names.resize(kListCap);
  }
  std::vector<Published> found;
  for (const auto& name : names) {
    // These names come from the registry and become part of a refspec, so they must pass the same
    // test as local ones.
    if (!plausible_ref_name(name)) continue;
    const std::string ref = meta_ref(name);
    // The ref is stored locally under its own name, where fetch_published can still find it after
    // a lookup by id.
    if (!git_status(repo, {"fetch", "-q", url, ref + ":" + ref})) continue;
    auto book = show_descriptor(repo, ref);
    if (!book) continue;
    found.push_back({name, std::move(*book)});
  }
  return found;
}

}  // namespace

base::Result<std::vector<books::Corvelle>> registry_books(const fs::path& repo, const std::optional<std::string>& query) {
  auto url = load_remote_url(repo);
  if (!url) return std::unexpected(url.error());
  auto published = published_books(repo, *url);
  if (!published) return std::unexpected(published.error());
  // An absent query and an empty one both leave the needle empty, which keeps all books.
  const std::string needle = query ? base::to_lower_unicode(*query) : std::string();
  std::vector<books::Corvelle> found;
  for (auto& [ref_name, book] : *published) {
    // A book stays when its name or its summary contains the needle, ignoring case: "LIMIT" finds
    // "Login Rate Limit".
    if (!needle.empty() && base::to_lower_unicode(book.name).find(needle) == std::string::npos &&
        base::to_lower_unicode(book.summary).find(needle) == std::string::npos)
      continue;
    found.push_back(std::move(book));
  }
  return found;
}

// The hub does the filtering here, unlike registry_books, which filters after fetching. The query
// is encoded because it may hold blanks or "&", which would otherwise end the parameter.
base::Result<std::vector<books::HubEntry>> hub_list(std::string_view hub, const std::optional<std::string>& query) {
  std::string url = hub_base(hub) + "/corvane";
  if (query) url += "?q=" + percent_encode(*query);
  auto reply = http_client::send(
      http_client::HttpRequest{.method = "GET", .url = url, .connect_timeout = kHubConnectTimeout, .timeout = kHubTimeout});
  if (!reply) return base::fail("hosted browse failed: {}", base::hide_url_passwords(reply.error().one_line()));
  auto listing = books::HubListResp::from_json_str(reply->body);
  if (!listing) return std::unexpected(listing.error());
  return listing->corvane;
}

// An empty result is "[]" in JSON mode, so scripts still get an array, and a sentence in text
// mode.
std::string format_registry_listing(const std::vector<books::Corvelle>& books, bool json) {
  if (json) return books.empty() ? std::string("[]") : records::to_pretty(books);
  if (books.empty()) return "No features found on the remote.";
  std::string out;
  // hub_cell runs before the padding, so the widths of 24 and 14 count the characters that are
  // printed.
  for (const auto& b : books)
    out += fmt::format("{} {} {}\n", base::pad_to_characters(hub_cell(b.name), 24), base::pad_to_characters(hub_cell(b.id), 14),
                       hub_cell(b.summary));
  return out;
}

// The hub's counterpart of format_registry_listing, with the same columns, so both kinds of remote
// read alike on the terminal.
std::string format_hub_listing(const std::vector<books::HubEntry>& entries, bool json) {
  if (json) return entries.empty() ? std::string("[]") : books::hub_entries_text(entries);
  if (entries.empty()) return "No features found on the hub.";
  std::string out;
  for (const auto& e : entries)
    out += fmt::format("{} {} {}\n", base::pad_to_characters(hub_cell(e.name), 24), base::pad_to_characters(hub_cell(e.id), 14),
                       hub_cell(e.summary));
  return out;
}

// Both branches end in the same output forms; they differ in where the books come from and in who
// applies the query.
base::Result<std::string> search_published(const fs::path& repo, const std::optional<std::string>& query, bool json) {
  auto url = load_remote_url(repo);
  if (!url) return std::unexpected(url.error());
  if (is_hosted_hub(*url)) {
    auto entries = hub_list(*url, query);
    if (!entries) return std::unexpected(entries.error());
    return format_hub_listing(*entries, json);
  }
  auto found = registry_books(repo, query);
  if (!found) return std::unexpected(found.error());
  return format_registry_listing(*found, json);
}

base::Result<std::string> list_published(const fs::path& repo, bool json) {
  return search_published(repo, std::nullopt, json);
}

// Runs in stages: find and check the local book, compare it with what a git registry holds under
// the same name, write the descriptor as a commit on the meta ref, then transfer branch and meta
// ref together. A failure before the update-ref of the meta ref leaves that ref as it was.
base::Result<std::string> publish(const fs::path& repo, std::string_view name_or_id, bool force) {
  auto url = load_remote_url(repo);
  if (!url) return std::unexpected(url.error());
  auto found = ops::find_exact(ops::timeline_books(repo), name_or_id);
  if (!found) return base::fail("no local Corvelle `{}` (see: cvn qv log)", name_or_id);
  base::write_stderr(ops::same_name_note(*found));
  std::optional<books::Corvelle> book = std::move(found->book);
  // Checked before its name and branch go into refs, URLs and git arguments.
  if (auto ok = ops::check_book_record(repo, *book); !ok) return std::unexpected(ok.error());
  const bool hosted = is_hosted_hub(*url);
  if (hosted) {
    // The name goes into the hub's URL and the bundle's refs: the hub's
    // name rule first, and the bundle holds corvelle/<name>.
    if (!is_hub_name(book->name)) return base::fail("invalid feature name");
    // On the way back fetch_published builds the branch from the name alone for a hub, so a book
    // on another branch could not be found in the bundle.
    if (book->branch != "corvelle/" + book->name)
      return base::fail("the hub stores a book on the branch corvelle/{}, but `{}` is on {}", book->name, book->name,
                        book->branch);
  }
  const std::string m = meta_ref(ref_component(book->name));
  // A scratch ref for the registry's version, which keeps the local meta ref untouched during the
  // comparison. It is deleted first, so that a leftover from an interrupted run is not mistaken
  // for the registry's record.
  const std::string c = m + "_remote_check";
  (void)git(repo, {"update-ref", "-d", c});
  std::optional<std::string> parent;
  // For a hub the empty text stands for "nothing listed": the comparison is skipped and the new
  // commit gets no parent.
  auto listed = hosted ? base::Result<std::string>(std::string()) : git(repo, {"ls-remote", *url, m});
  if (listed && !listed->empty()) {
    (void)git_status(repo, {"fetch", "-q", *url, "+" + m + ":" + c});
    // A descriptor that cannot be fetched or read counts as a different book and is shown as None;
    // with force, publishing goes on regardless.
    auto remote_book = show_descriptor(repo, c);
    if ((!remote_book || remote_book->id != book->id) && !force) {
      (void)git(repo, {"update-ref", "-d", c});
      return base::fail(
          "remote already has a DIFFERENT feature named `{}` (id {}); re-run with --force to overwrite", book->name,
          remote_book ? fmt::format("Some(\"{}\")", remote_book->id) : std::string("None"));
    }
    // The registry's current commit becomes the parent of the new one, which makes the later push
    // of the meta ref a fast-forward that needs no force.
    if (auto id = git(repo, {"rev-parse", "--verify", "--end-of-options", c})) parent = *id;
    (void)git(repo, {"update-ref", "-d", c});
  }
  // hash-object, mktree and commit-tree build the commit straight in the object store, so neither
  // the index nor the work tree is touched.
  auto blob = ops::run_git(repo, ops::GitCall{.args = {"hash-object", "-w", "--stdin"}, .stdin_data = book->to_json_pretty()});
  if (!blob || !blob->success()) return base::fail("git hash-object failed");
  const std::string blob_id(base::trim_white_space(blob->stdout_text));
  // One mktree entry: mode, type, id, a tab, then the name. The name must stay descriptor.json,
  // which is what show_descriptor reads.
  auto tree = ops::run_git(repo, ops::GitCall{.args = {"mktree"}, .stdin_data = fmt::format("100644 blob {}\tdescriptor.json\n", blob_id)});
  if (!tree || !tree->success()) return base::fail("git mktree failed");
  const std::string tree_id(base::trim_white_space(tree->stdout_text));
  std::vector<std::string> commit_args{"commit-tree", tree_id};
  if (parent) {
    commit_args.push_back("-p");
    commit_args.push_back(*parent);
  }
  commit_args.push_back("-m");
  commit_args.push_back("corvelle meta " + book->name);
  auto commit = git(repo, commit_args);
  if (!commit) return std::unexpected(commit.error());
  // The ref moves once the commit exists; both the push and the bundle below take the descriptor
  // from it.
  if (auto moved = git(repo, {"update-ref", m, *commit}); !moved) return std::unexpected(moved.error());
  if (!hosted) {
    const std::string branch_ref = "refs/heads/" + book->branch;
    // With --atomic the registry accepts the branch and the meta ref together or neither, so no
    // descriptor is published without its branch.
    std::vector<std::string> push{"push", "--atomic", *url};
    if (force) push.push_back("--force");
    push.push_back(branch_ref + ":" + branch_ref);
    push.push_back(m + ":" + m);
    if (auto pushed = git(repo, push); !pushed)
      return base::fail("push failed (non-fast-forward? use --force if intended): {}", pushed.error().one_line());
    return fmt::format("Published `{}` \u2192 {} (branch {} + meta)", book->name, base::hide_url_passwords(*url),
                       book->branch);
  }
  auto folder = TempFolder::create("pub", book->name);
  if (!folder) return std::unexpected(folder.error());
  const fs::path bundle = folder->path() / fmt::format("qv-pub-{}.bundle", book->name);
  // The bundle holds both refs because the hub receives a single upload, from which a pull fetches
  // them one after the other.
  if (auto made = git(repo, {"bundle", "create", bundle.string(), "refs/heads/corvelle/" + book->name, m}); !made)
    return std::unexpected(made.error());
  auto bytes = base::read_file(bundle);
  if (!bytes) return std::unexpected(bytes.error());
  auto reply = http_client::perform(http_client::HttpRequest{
      .method = "POST",
      .url = hub_base(*url) + "/corvane/" + book->name,
      .headers = {{"content-type", "application/octet-stream"}},
      .body = std::move(*bytes),
      .connect_timeout = kHubConnectTimeout,
      .timeout = kHubTimeout});
  // Tested ahead of the general status check, which would otherwise report 413 as a bare number. A
  // reply with an error status is still a reply, so the transport failure is a separate case.
  if (reply && reply->status == 413) return base::fail("feature too large to publish");
  if (!reply) return base::fail("hosted publish failed: {}", base::hide_url_passwords(reply.error().one_line()));
  if (reply->status >= 400) return base::fail("hosted publish failed: HTTP status {}", reply->status);
  return fmt::format("Published `{}` \u2192 {}", book->name, base::hide_url_passwords(*url));
}

// Accepts a name, and for a git registry also an id. The steps keep an order: meta ref, record
// check, branch, save. A record that fails its check is therefore not saved, and its branch is not
// fetched.
base::Result<std::string> fetch_published(const fs::path& repo, std::string_view name) {
  auto url = load_remote_url(repo);
  if (!url) return std::unexpected(url.error());
  std::string m = meta_ref(ref_component(name));
  if (!is_hosted_hub(*url)) {
    // The direct fetch by name is tried first because the fallback has to fetch the descriptors of
    // the whole listing.
    if (!git(repo, {"fetch", "-q", *url, m + ":" + m})) {
      // The listing shows each book's id beside its name, and push takes
      // either: an id copied from it is found among the published books.
      auto published = published_books(repo, *url);
      // Points into published, so it is valid only inside this block; the ref name is copied into
      // m before the block ends.
      const Published* by_id = nullptr;
      if (published)
        for (const Published& each : *published)
          if (each.book.id == name) by_id = &each;
      if (!by_id) return base::fail("no feature `{}` on the remote (try: cvn qv remote search)", name);
      // published_books has already fetched this ref into the repository, so the descriptor can be
      // read without another transfer.
      m = meta_ref(by_id->ref_name);
    }
    // The descriptor names the branch that was published; a name unlike its
    // slug is still fetched on the right branch.
    auto book = checked_descriptor(repo, m);
    if (!book) return std::unexpected(book.error());
    const std::string b = "refs/heads/" + book->branch;
    // Without a leading "+" git only fast-forwards an existing local branch; one that has diverged
    // keeps its commits, and the user gets the warning.
    if (!git_status(repo, {"fetch", "-q", *url, b + ":" + b})) warn_branch(name);
    if (auto saved = books::save_book(repo, ops::as_arrived(repo, *book)); !saved)
      return std::unexpected(saved.error());
    return registered_text(*book, name);
  }
  // The name goes unencoded into the URL, the folder name and the bundle's file name, so the hub's
  // rule is applied before the request.
  if (!is_hub_name(name)) return base::fail("invalid feature name");
  auto reply = http_client::perform(http_client::HttpRequest{.method = "GET",
                                                              .url = hub_base(*url) + "/corvane/" + std::string(name) + "/bundle",
                                                              .connect_timeout = kHubConnectTimeout,
                                                              .timeout = kHubTimeout});
  // 404 gets its own message with a hint to search, so it must precede the general test for 400
  // and above.
  if (reply && reply->status == 404)
    return base::fail("feature `{}` not found on the hub (try: cvn qv remote search)", name);
  if (!reply) return base::fail("hosted pull failed: {}", base::hide_url_passwords(reply.error().one_line()));
  if (reply->status >= 400) return base::fail("hosted pull failed: HTTP status {}", reply->status);
  auto folder = TempFolder::create("pull", name);
  if (!folder) return std::unexpected(folder.error());
  const fs::path file = folder->path() / (std::string(name) + ".bundle");
  if (auto ok = base::write_file_atomically(file, reply->body, {.mode = fs::perms(0600)}); !ok)
    return std::unexpected(ok.error());
  // Verifying checks the bundle's form and that this repository has the commits it builds on,
  // before any ref is fetched from it.
  if (!git(repo, {"bundle", "verify", file.string()}))
    return base::fail("server returned an invalid bundle for `{}`", name);
  if (!git(repo, {"fetch", "-q", file.string(), m + ":" + m}))
    return base::fail("failed to fetch bundle refs for `{}`", name);
  auto book = checked_descriptor(repo, m);
  if (!book) return std::unexpected(book.error());
  // Built from the name and not from the record, matching the branch that publish demands for a
  // hub.
  const std::string b = "refs/heads/corvelle/" + std::string(name);
  if (!git_status(repo, {"fetch", "-q", file.string(), b + ":" + b})) warn_branch(name);
  if (auto saved = books::save_book(repo, ops::as_arrived(repo, *book)); !saved)
    return std::unexpected(saved.error());
  return registered_text(*book, name);
}

}  // namespace qv_remote
