#pragma once

#include "platform/net/DocumentsFolder.h"

// The library root as both Wi-Fi servers (HTTP and FTP) see it: the
// Documents folder with the library's hidden names (records, favourites,
// stores, dot-files) and its locked entries kept out of reach, and upload
// temporary files in the uploads folder beside it.
class LibraryDocuments {
 public:
  LibraryDocuments() = delete;

  static net::DocumentsFolder::Policy policy();
  // Over DataHelper::getHomeDirectory() and the run's uploads folder.
  static net::DocumentsFolder make();
};
