#pragma once

#include <string>
#include <string_view>
#include <vector>

// Text operations on slash-separated paths. None of them touches the file
// system. Repeated slashes count as one and a trailing slash is ignored
// ("a//b/" is read as "a/b"), except that "/" alone stays the root.
namespace base::path {

// "/tmp/scratch.tiff" -> "scratch.tiff", "/tmp/" -> "tmp", "/" -> "/", "" -> "".
std::string lastPathComponent(std::string_view path);

// "/tmp/scratch.tiff" -> "/tmp", "/tmp" -> "/", "/" -> "/", "scratch.tiff" -> "".
std::string deletingLastPathComponent(std::string_view path);

// The text after the last dot of the last component: "a.tar.gz" -> "gz".
// A component's leading dot does not start an extension: ".bashrc" -> "".
std::string pathExtension(std::string_view path);

// "/tmp/scratch.tiff" -> "/tmp/scratch", "scratch.bundle/" -> "scratch",
// ".bashrc" -> ".bashrc".
std::string deletingPathExtension(std::string_view path);

// Joins with exactly one slash: "/tmp" + "/x" -> "/tmp/x", "" + "x" -> "x",
// "/tmp" + "" -> "/tmp".
std::string appendingPathComponent(std::string_view base, std::string_view component);

// "/tmp/scratch" + "tiff" -> "/tmp/scratch.tiff". The path comes back
// unchanged (apart from a trailing slash) when there is no last component to
// extend ("" or "/") or the extension is empty or contains a slash.
std::string appendingPathExtension(std::string_view path, std::string_view extension);

// "/tmp/a" -> {"/", "tmp", "a"}, "tmp/a/" -> {"tmp", "a"}, "" -> {}.
std::vector<std::string> pathComponents(std::string_view path);

// True when child is parent or lies below it, comparing whole components:
// "/a/b/c" is inside "/a/b", "/a/bc" is not. Meant for normalised absolute
// paths; "." and ".." are compared as plain names.
bool isInside(std::string_view child, std::string_view parent);

}  // namespace base::path
