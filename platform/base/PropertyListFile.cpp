/*
 * load inspects the entry with lstat before reading it, so a folder is reported without being read
 * or moved. Any entry that cannot be read as a list with the expected top type goes to moveAside,
 * which tries numbered names until a rename succeeds. write runs load first and writes only when
 * the outcome is not Blocked.
 */
#include "platform/base/PropertyListFile.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/base/FileManager.h"
#include "platform/base/PropertyList.h"

namespace base {
namespace {

// Enough for a folder where someone keeps re-creating the same bad file;
// past it the entry stays where it is and the list is not written.
constexpr int kMaxAsideNames = 1000;

}  // namespace

PropertyListFile::Outcome PropertyListFile::load(const std::string& path, Value::Type topType, Value& value,
                                                 std::string& why) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Outcome::Missing;
    why = std::string("cannot inspect: ") + strerror(errno);
    return Outcome::Blocked;
  }
  // An empty file holds nothing to lose (and nothing to read).
  if (S_ISREG(st.st_mode) && st.st_size == 0) return Outcome::Missing;
  // A folder is Blocked before any read, so it is never moved aside.
  if (S_ISDIR(st.st_mode)) {
    why = "a folder has its name";
    return Outcome::Blocked;
  }
  std::string error;
  if (std::optional<Value> read = PropertyList::readFile(path, &error)) {
    if (read->type() == topType) {
      value = std::move(*read);
      return Outcome::Loaded;
    }
    // A readable list with the wrong top type falls through and is moved aside like a damaged one,
    // with this message as the reason.
    error = std::string("its top level is a ") + Value::typeName(read->type()) + ", not a " + Value::typeName(topType);
  }
  std::string moveError;
  if (std::optional<std::string> aside = moveAside(path, &moveError)) {
    why = error + "; moved it to " + *aside;
    return Outcome::MovedAside;
  }
  why = error + "; cannot move it aside: " + moveError;
  return Outcome::Blocked;
}

bool PropertyListFile::write(const std::string& path, const Value& value, mode_t mode, std::string* error) {
  Value existing;
  std::string why;
  // The loaded value is thrown away: only whether the entry is clear matters, and Missing, Loaded
  // and MovedAside all go on to the write.
  if (load(path, value.type(), existing, why) == Outcome::Blocked) {
    if (error) *error = "the entry in its place is not such a list (" + why + ")";
    return false;
  }
  return PropertyList::writeFile(path, value, mode, error);
}

std::optional<std::string> PropertyListFile::moveAside(const std::string& path, std::string* error) {
  const std::string base = path + ".damaged";
  for (int n = 1; n <= kMaxAsideNames; ++n) {
    const std::string aside = n == 1 ? base : base + "." + std::to_string(n);
    FileError failure;
    if (FileManager::defaultManager().moveItem(path, aside, &failure)) return aside;
    // An EEXIST failure tries the next name, so when "<path>.damaged" is taken the next try is
    // "<path>.damaged.2"; any other failure stops at once.
    if (failure.code == EEXIST) continue;
    if (error) *error = failure.message;
    return std::nullopt;
  }
  if (error) *error = "every name up to " + base + "." + std::to_string(kMaxAsideNames) + " is taken";
  return std::nullopt;
}

}  // namespace base
