/*
 * Loads the FTP command table from a property list whose top-level dictionary maps each command
 * word to its argument rule and login flag. fromBundle finds the bundled file and logs why loading
 * failed, and find looks a word up.
 */
#include "platform/net/FtpCommandTable.h"

#include "platform/base/Bundle.h"
#include "platform/base/Logger.h"
#include "platform/base/PropertyList.h"

namespace net {

namespace {
constexpr base::Logger log("net/ftp");
}

std::optional<FtpCommandTable> FtpCommandTable::load(const std::string& path, std::string* error) {
  auto value = base::PropertyList::readFile(path, error);
  const base::Value::Dictionary* top = value ? value->asDictionary() : nullptr;
  if (!top) {
    if (error && value) *error = "not a dictionary";
    return std::nullopt;
  }
  FtpCommandTable table;
  for (const auto& [word, spec] : *top) {
    Command command;
    const base::Value* argument = spec.find("argument");
    const std::string* rule = argument ? argument->asString() : nullptr;
    // One entry with a missing or unknown argument rule rejects the whole table, not just that
    // command.
    if (!rule || (*rule != "none" && *rule != "optional" && *rule != "required")) {
      if (error) *error = "command " + word + " has no valid argument rule";
      return std::nullopt;
    }
    command.argument = *rule == "none" ? Argument::None : *rule == "required" ? Argument::Required : Argument::Optional;
    // A login value that is not a boolean counts as true. With no login key, the Command's default
    // stands.
    if (const base::Value* login = spec.find("login")) command.needsLogin = login->asBool().value_or(true);
    table.commands_[word] = command;
  }
  return table;
}

std::optional<FtpCommandTable> FtpCommandTable::fromBundle() {
  auto path = base::Bundle::main().pathForResource("ftp_commands", "plist");
  if (!path) {
    log.error("ftp_commands.plist missing");
    return std::nullopt;
  }
  std::string why;
  auto table = load(*path, &why);
  if (!table) log.error("ftp_commands.plist unreadable: %s", why.c_str());
  return table;
}

const FtpCommandTable::Command* FtpCommandTable::find(const std::string& word) const {
  auto it = commands_.find(word);
  // The pointer points into the table's own map, so it stays valid only while the table exists.
  return it == commands_.end() ? nullptr : &it->second;
}

}  // namespace net
