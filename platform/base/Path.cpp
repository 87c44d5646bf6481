/*
 * Every operation but pathComponents first standardizes its input and then works on string
 * offsets: lastOf finds the final component, and extensionDot finds the extension's dot inside it.
 * pathComponents splits the raw text itself, and isInside compares standardized forms by whole
 * components.
 */
#include "platform/base/Path.h"

namespace base::path {
namespace {

// Collapses repeated slashes and drops a trailing one, keeping "/" itself,
// so that every function below only has to deal with one shape.
std::string standardized(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    // A slash that follows a slash is skipped, so "a//b" becomes "a/b"; "." segments are left as
    // they are.
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  // The size check keeps "/" itself, while "a/" becomes "a".
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// Where the extension's dot sits in a single component, or npos. The text
// before the dot must hold something other than dots, so ".bashrc", "." and
// ".." have no extension.
size_t extensionDot(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string_view::npos;
  // The first non-dot at or past the dot means only dots precede it: in "..x" the dot is at 1 and
  // the first non-dot at 2, so there is no extension; in "a.b" they are 1 and 0.
  if (name.find_first_not_of('.') >= dot) return std::string_view::npos;
  return dot;
}

std::string_view lastOf(std::string_view standard) {
  // Empty and "/" answer themselves, so the root's last component is "/".
  if (standard.size() <= 1) return standard;
  size_t slash = standard.rfind('/');
  return slash == std::string_view::npos ? standard : standard.substr(slash + 1);
}

}  // namespace

std::string lastPathComponent(std::string_view path) { return std::string(lastOf(standardized(path))); }

std::string deletingLastPathComponent(std::string_view path) {
  std::string s = standardized(path);
  if (s == "/") return s;
  size_t slash = s.rfind('/');
  // A single relative component has no parent, so the answer is empty.
  if (slash == std::string::npos) return {};
  // A slash at index 0 means the parent is the root: "/tmp" gives "/".
  if (slash == 0) return "/";
  return s.substr(0, slash);
}

std::string pathExtension(std::string_view path) {
  std::string s = standardized(path);
  std::string_view name = lastOf(s);
  size_t dot = extensionDot(name);
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

std::string deletingPathExtension(std::string_view path) {
  std::string s = standardized(path);
  std::string_view name = lastOf(s);
  size_t dot = extensionDot(name);
  if (dot == std::string_view::npos) return s;
  // name views the tail of s, so cutting name.size() - dot characters drops the dot and the
  // extension: "/t/a.gz" has name "a.gz" and dot 1, so 3 characters go, leaving "/t/a".
  s.resize(s.size() - (name.size() - dot));
  return s;
}

std::string appendingPathComponent(std::string_view base, std::string_view component) {
  if (component.empty()) return standardized(base);
  if (base.empty()) return standardized(component);
  // Standardizing after the join leaves exactly one slash: "/tmp/" + "/x" joins to "/tmp///x" and
  // comes back as "/tmp/x".
  std::string joined(base);
  joined += '/';
  joined += component;
  return standardized(joined);
}

std::string appendingPathExtension(std::string_view path, std::string_view extension) {
  std::string s = standardized(path);
  if (s.empty() || s == "/" || extension.empty() || extension.find('/') != std::string_view::npos) return s;
  s += '.';
  s += extension;
  return s;
}

std::vector<std::string> pathComponents(std::string_view path) {
  std::vector<std::string> parts;
  if (path.empty()) return parts;
  // A leading slash becomes its own "/" component; the empty pieces between repeated slashes are
  // skipped by the end > start test.
  if (path.front() == '/') parts.emplace_back("/");
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool isInside(std::string_view child, std::string_view parent) {
  std::string c = standardized(child);
  std::string p = standardized(parent);
  if (p.empty()) return false;
  // Under the root every absolute path is inside, including "/" itself.
  if (p == "/") return c.starts_with('/');
  // Indexing at p.size() stays in range: once c != p, starts_with(p) means c is longer than p.
  return c == p || (c.starts_with(p) && c[p.size()] == '/');
}

}  // namespace base::path
