/*
 * Decides whether the player may open an address, and turns an accepted local one into a canonical
 * file URI. setAllowedFolders stores each folder in its resolved form and drops any that cannot be
 * resolved. check resolves the candidate the same way, so both sides are compared as real paths.
 * One process-wide mutex guards the folder list of every instance, including the one from
 * shared().
 */
#include "platform/avplayer/UriPolicy.h"

#include <glib.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <mutex>

#include "platform/base/Path.h"

namespace avplayer {
namespace {

std::mutex gSharedMutex;

// Takes the text before the first colon and lowercases it. The result is empty when there is no
// colon, and check then refuses the address as an unknown scheme.
std::string lowerScheme(const std::string& address) {
  const auto colon = address.find(':');
  if (colon == std::string::npos) return {};
  std::string scheme = address.substr(0, colon);
  for (char& c : scheme) c = char(tolower(static_cast<unsigned char>(c)));
  return scheme;
}

// Resolves links and ".." through the file system. The result is empty when the path does not
// exist or cannot be resolved.
std::string realPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

}  // namespace

UriPolicy::UriPolicy(std::vector<std::string> allowedFolders) { setAllowedFolders(std::move(allowedFolders)); }

UriPolicy& UriPolicy::shared() {
  static UriPolicy policy;
  return policy;
}

void UriPolicy::setAllowedFolders(std::vector<std::string> folders) {
  std::lock_guard lock(gSharedMutex);
  folders_.clear();
  for (const auto& f : folders) {
    std::string real = realPath(f);
    if (!real.empty()) folders_.push_back(real);
  }
}

std::string UriPolicy::check(const std::string& address, std::string* why) const {
  auto refuse = [&](const char* reason) {
    if (why) *why = reason;
    return std::string();
  };
  std::string path;
  // An absolute path is taken as it is. http and https addresses are returned unresolved, because
  // they name no local file.
  if (!address.empty() && address[0] == '/') {
    path = address;
  } else {
    const std::string scheme = lowerScheme(address);
    if (scheme == "http" || scheme == "https") return address;
    if (scheme != "file") return refuse("only files and http/https addresses are played");
    gchar* local = g_filename_from_uri(address.c_str(), nullptr, nullptr);
    if (!local) return refuse("malformed file address");
    path = local;
    g_free(local);
  }
  // The real path: ".." and links cannot lead out of an allowed folder.
  const std::string real = realPath(path);
  if (real.empty()) return refuse("no such file");
  // A pipe or device would block the file source's open() for ever.
  struct stat st;
  if (stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return refuse("not a regular file");
  std::lock_guard lock(gSharedMutex);
  for (const auto& folder : folders_) {
    if (base::path::isInside(real, folder)) {
      gchar* uri = g_filename_to_uri(real.c_str(), nullptr, nullptr);
      std::string result = uri ? uri : "";
      g_free(uri);
      return result;
    }
  }
  return refuse("file outside the library and caches");
}

}  // namespace avplayer
