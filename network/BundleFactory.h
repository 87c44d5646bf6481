#pragma once

#include <string>

// Texts and facts from the program's bundle for the web-service client.
class BundleFactory {
 public:
  static std::string getMessageForKey(const std::string& key);
  // Item 0 of "CFBundleURLSchemes" of item 0 of "CFBundleURLTypes" in
  // Info.plist; empty when there is none.
  static std::string getAppSchema();
  static std::string getTitleForQueueCode(int code);
};
