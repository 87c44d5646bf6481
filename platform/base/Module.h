#pragma once

#include <string>

namespace base {

// A shared library of the program's own, loaded on first use rather than at
// start: the parts only some screens need (the web engine, the system
// player) pull in large libraries the menu can start without.
//
// A module is looked for only beside the running executable (the build
// tree) and in ../lib/petrel from it (the installed layout), both found
// from /proc/self/exe: never through a search path the environment could
// set. Once loaded it stays for the life of the process (the libraries it
// pulls in register types and exit handlers that cannot be undone).
// Thread-safe.
class Module {
 public:
  // The address of `entry` in module `name` (file lib<name>.so), loading
  // the module on first use; nullptr when it or the libraries it needs are
  // missing or it has no such entry, and `error` (optional) says which.
  static void* entry(const std::string& name, const char* entry, std::string* error = nullptr);

  // The table of entry points module `name` hands out: what its function
  // `entry` (no arguments, returning a const T*) returns. nullptr when there
  // is none, and `error` says "<what> is not available: <why>".
  template <class T>
  static const T* table(const std::string& name, const char* entry, const char* what, std::string* error = nullptr) {
    std::string why = "its entry gave nothing";
    auto function = reinterpret_cast<const T* (*)()>(Module::entry(name, entry, &why));
    const T* table = function ? function() : nullptr;
    if (!table && error) *error = std::string(what) + " is not available: " + why;
    return table;
  }

  // The folder looked in first: the executable's own unless set. Tests set
  // another to see what a missing or broken module does; "" goes back.
  static void setFolder(std::string folder);
  static std::string folder();
};

}  // namespace base
