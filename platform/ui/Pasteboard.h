#pragma once

#include <functional>
#include <string>

namespace ui {

// The clipboard text editing copies to and pastes from. It is the window
// system's clipboard when the window host connects one (setBackend), else
// a clipboard of the process's own. Main thread only.
class Pasteboard {
 public:
  static Pasteboard& generalPasteboard();

  std::string string() const;
  void setString(const std::string& text);

  using Getter = std::function<std::string()>;
  using Setter = std::function<void(const std::string&)>;
  // Empty functions go back to the process's own clipboard.
  void setBackend(Getter get, Setter set);

 private:
  std::string own_;
  Getter get_;
  Setter set_;
};

}  // namespace ui
