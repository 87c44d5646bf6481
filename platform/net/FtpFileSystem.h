#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace net {

class FtpAccessRules;

// The folder an FTP server serves, seen by clients as "/". Clients name
// entries by virtual paths; this turns them into real paths, refusing any
// that climb above the root, lead out of it through a link, or pass through
// an entry the rules hide. The process's current folder is never changed.
class FtpFileSystem {
 public:
  // An entry a client named, once checked.
  struct Resolved {
    std::string real;   // where it is on disk (links resolved)
    std::string ruled;  // the same, written from the root as given (for the rules)
  };
  struct Entry {
    std::string name;
    bool isDirectory = false;
    uint64_t size = 0;
    time_t modified = 0;
  };

  // `rules` may be null (everything visible); it must outlive this object.
  FtpFileSystem(std::string root, const FtpAccessRules* rules);

  bool valid() const { return !canonicalRoot_.empty(); }

  // `arg` taken from the virtual folder `cwd`, "." and ".." folded; nullopt
  // when it climbs above "/" or holds a NUL.
  static std::optional<std::string> virtualPath(std::string_view cwd, std::string_view arg);
  static std::string parentOf(const std::string& virtualPath);
  static std::string nameOf(const std::string& virtualPath);

  // An existing entry. With followLast off a final link is the entry itself
  // (removing or renaming it acts on the link).
  std::optional<Resolved> existing(const std::string& virtualPath, bool followLast = true) const;
  // An existing folder.
  std::optional<Resolved> folder(const std::string& virtualPath) const;
  // A place to create an entry: the parent is an existing visible folder and
  // the new name is one the rules would show. Never the root itself.
  std::optional<Resolved> creatable(const std::string& virtualPath) const;
  // Whether the entry may be deleted or renamed (never the root).
  bool mayRemove(const Resolved& entry) const;

  // The visible entries of a folder, by name.
  std::vector<Entry> list(const Resolved& folder) const;
  // One entry's facts (follows links); nullopt for anything but a file or folder.
  std::optional<Entry> stat(const Resolved& entry) const;

 private:
  bool visibleAlong(const std::string& ruledPath) const;
  std::optional<std::string> ruledForm(const std::string& canonical) const;

  std::string root_;           // as given, without a trailing "/"
  std::string canonicalRoot_;  // links resolved; empty when the root is missing
  const FtpAccessRules* rules_;
};

}  // namespace net
