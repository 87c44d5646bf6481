/*
 * Defines the shared browser globals, starting empty, zero or unset.
 */
#include "app/FileBrowserState.h"

std::string curDirectoryPath;
std::string parentDirectoryPath;
int lastSelectedRow = 0;
int pasteMode = 0;
std::optional<std::string> pasteSourcePath;
