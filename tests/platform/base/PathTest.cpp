/*
 * Table tests for the base::path helpers. Each helper is called on every input and compared with
 * the expected text, and failures name the input. The cases cover trailing and repeated slashes,
 * the root, empty strings, dot files and relative paths.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/Path.h"

namespace p = base::path;

namespace {

// One input with its expected result, for the single-argument helpers.
struct Case {
  const char* input;
  const char* expected;
};

// Takes a plain function pointer, so each helper passed in must have exactly this signature.
void expectAll(std::string (*fn)(std::string_view), const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(fn(c.input), c.expected) << "input: \"" << c.input << "\"";
}

// Two inputs and the expected result, for the helpers that join a path with a component or
// extension.
struct PairCase {
  const char* first;
  const char* second;
  const char* expected;
};

void expectAll(std::string (*fn)(std::string_view, std::string_view), const std::vector<PairCase>& cases) {
  for (const auto& c : cases)
    EXPECT_EQ(fn(c.first, c.second), c.expected) << "inputs: \"" << c.first << "\", \"" << c.second << "\"";
}

}  // namespace

// Trailing and repeated slashes are ignored; the root, alone or as "///", stays "/".
TEST(Path, LastPathComponent) {
  expectAll(p::lastPathComponent, {
                                      {"/tmp/scratch.tiff", "scratch.tiff"},
                                      {"/tmp/scratch", "scratch"},
                                      {"/tmp/", "tmp"},
                                      {"scratch///", "scratch"},
                                      {"/", "/"},
                                      {"///", "/"},
                                      {"", ""},
                                      {"a//b", "b"},
                                      {"plain", "plain"},
                                  });
}

// Repeated slashes collapse, so "a//b//c" gives "a/b". The parent of the root is the root, and a
// single relative name has the parent "".
TEST(Path, DeletingLastPathComponent) {
  expectAll(p::deletingLastPathComponent, {
                                              {"/tmp/scratch.tiff", "/tmp"},
                                              {"/tmp/lock/", "/tmp"},
                                              {"/tmp/", "/"},
                                              {"/tmp", "/"},
                                              {"/", "/"},
                                              {"scratch.tiff", ""},
                                              {"", ""},
                                              {"a//b//c", "a/b"},
                                              {"rel/x", "rel"},
                                          });
}

// Only the last component counts, after trailing slashes are dropped, so "dir.d/" gives "d". A
// leading dot, as in ".bashrc", marks no extension, and neither does a trailing dot or "..".
TEST(Path, PathExtension) {
  expectAll(p::pathExtension, {
                                  {"/tmp/scratch.tiff", "tiff"},
                                  {".scratch.tiff", "tiff"},
                                  {"/tmp/scratch", ""},
                                  {"/tmp/", ""},
                                  {"/tmp/scratch..tiff", "tiff"},
                                  {"/tmp/.bashrc", ""},
                                  {"a.tar.gz", "gz"},
                                  {"dir.d/file", ""},
                                  {"dir.d/", "d"},
                                  {"trailing.", ""},
                                  {"/tmp/..", ""},
                                  {"..", ""},
                                  {"/", ""},
                                  {"", ""},
                              });
}

// A trailing slash is dropped even when there is no extension. Dot files and ".." keep their
// names, and only the final extension goes, so "a.tar.gz" gives "a.tar".
TEST(Path, DeletingPathExtension) {
  expectAll(p::deletingPathExtension, {
                                          {"/tmp/scratch.tiff", "/tmp/scratch"},
                                          {"/tmp/", "/tmp"},
                                          {"scratch.bundle/", "scratch"},
                                          {".bashrc", ".bashrc"},
                                          {"/tmp/.bashrc", "/tmp/.bashrc"},
                                          {"a.tar.gz", "a.tar"},
                                          {"dir.d/file", "dir.d/file"},
                                          {"/tmp/scratch..tiff", "/tmp/scratch."},
                                          {"/tmp/..", "/tmp/.."},
                                          {"/", "/"},
                                          {"", ""},
                                      });
}

// Exactly one slash joins the parts, whatever slashes either side has. An empty component returns
// the path without its trailing slash, as "/tmp/" gives "/tmp".
TEST(Path, AppendingPathComponent) {
  expectAll(p::appendingPathComponent, {
                                           {"/tmp", "scratch.tiff", "/tmp/scratch.tiff"},
                                           {"/tmp/", "x", "/tmp/x"},
                                           {"/", "x", "/x"},
                                           {"", "x", "x"},
                                           {"/tmp", "/x", "/tmp/x"},
                                           {"/tmp/", "/x/", "/tmp/x"},
                                           {"/tmp", "", "/tmp"},
                                           {"/tmp/", "", "/tmp"},
                                           {"", "", ""},
                                           {"a", "b/c", "a/b/c"},
                                       });
}

// Gives the path back unchanged for an empty extension or one containing '/'. An empty path or the
// root stays as it is, with no extension added.
TEST(Path, AppendingPathExtension) {
  expectAll(p::appendingPathExtension, {
                                           {"/tmp/scratch", "tiff", "/tmp/scratch.tiff"},
                                           {"/tmp/scratch/", "tiff", "/tmp/scratch.tiff"},
                                           {"a.tar", "gz", "a.tar.gz"},
                                           {"name", "", "name"},
                                           {"", "tiff", ""},
                                           {"/", "tiff", "/"},
                                           {"name", "a/b", "name"},
                                       });
}

// The root is its own "/" component, repeated and trailing slashes add no empty components, and ""
// gives none.
TEST(Path, PathComponents) {
  struct {
    const char* input;
    std::vector<std::string> expected;
  } cases[] = {
      {"/tmp/a", {"/", "tmp", "a"}},
      {"tmp/a/", {"tmp", "a"}},
      {"//tmp//a", {"/", "tmp", "a"}},
      {"/", {"/"}},
      {"a", {"a"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(p::pathComponents(c.input), c.expected) << "input: \"" << c.input << "\"";
}

// Containment is by whole components, so "/a/bc" is not inside "/a/b". A path is inside itself,
// and nothing is inside "". A relative path is not inside "/", and repeated slashes are collapsed
// before comparing.
TEST(Path, IsInsideComparesWholeComponents) {
  struct {
    const char* child;
    const char* parent;
    bool inside;
  } cases[] = {
      {"/a/b", "/a/b", true},   {"/a/b/c", "/a/b", true}, {"/a/b/c/d", "/a/b/", true}, {"/a/b/", "/a/b", true},
      {"/a/bc", "/a/b", false}, {"/a", "/a/b", false},    {"/a/b", "/", true},         {"/", "/", true},
      {"/ab", "/a", false},     {"relative", "/", false}, {"/a/b", "", false},         {"/a//b/c", "/a/b", true},
  };
  for (const auto& c : cases) EXPECT_EQ(p::isInside(c.child, c.parent), c.inside) << c.child << " inside " << c.parent;
}
