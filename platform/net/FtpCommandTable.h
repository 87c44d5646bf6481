#pragma once

#include <map>
#include <optional>
#include <string>

namespace net {

// The command words the FTP server answers, read from the bundle's
// "ftp_commands" property list: each word maps to its argument rule
// ("none", "optional" or "required") and whether it needs a logged-in
// session. A word outside the table is answered 500.
class FtpCommandTable {
 public:
  enum class Argument { None, Optional, Required };
  struct Command {
    Argument argument = Argument::Optional;
    bool needsLogin = true;
  };

  // nullopt (and the reason in error) when the file is missing or not such
  // a table.
  static std::optional<FtpCommandTable> load(const std::string& path, std::string* error = nullptr);
  // The bundle's table; logs "ftp_commands.plist missing" when there is none.
  static std::optional<FtpCommandTable> fromBundle();

  const Command* find(const std::string& word) const;
  size_t size() const { return commands_.size(); }

 private:
  std::map<std::string, Command> commands_;
};

}  // namespace net
