#include "network/FileResource.h"

#include <vector>

#include "platform/base/Format.h"
#include "platform/base/StringUtil.h"
#include "platform/net/DocumentsFolder.h"

namespace {

// NSString's componentsSeparatedByString: empty components kept.
std::vector<std::string> pathComponents(const std::string& path) { return base::str::componentsSeparatedBy(path, '/'); }

std::string lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

bool FileResource::canHandle(const net::HttpRequest& request) {
  const std::vector<std::string> parts = pathComponents(request.target);
  if (parts.size() < 2) return false;
  const std::string first = parts[1].substr(0, parts[1].find('.'));
  return base::str::equalsIgnoringCase(first, "files");
}

FileResource::FileResource(net::HttpConnection& connection)
    : request_(connection.request()), connection_(connection) {}

void FileResource::handleRequest() {
  const std::string& method = request_.method;
  const std::string& path = request_.target;
  const auto override = connection_.parameter("_method");
  if (method == "GET") {
    if (base::str::equalsIgnoringCase(path, "/files")) {
      actionList();
      return;
    }
    const auto parts = pathComponents(path);
    if (parts.size() > 2) actionShow(parts[2]);
    return;
  }
  if (method == "POST" && override && lowered(*override) == "delete") {
    const auto parts = pathComponents(path);
    if (parts.size() > 2) actionDelete(parts[2]);
    return;
  }
  if (method == "POST") actionNew();
}

std::string FileResource::listText(WebFileResourceDelegate& delegate) {
  std::string text = "[";
  const int count = delegate.numberOfFiles();
  for (int i = 0; i < count; ++i) {
    std::string name;
    for (const char c : delegate.fileNameAtIndex(i)) {
      const auto u = static_cast<unsigned char>(c);
      if (c == '\'' || c == '\\') {
        name += '\\';
        name += c;
      } else if (u < 0x20 || u == 0x7F) {
        name += base::stringWithFormat("\\u%04X", u);
      } else {
        name += c;
      }
    }
    text += "{'name':'" + name + "', 'id':" + std::to_string(i) + "},";
  }
  if (text.size() < 2) {
    text += "]";
  } else {
    text.back() = ']';
  }
  return text;
}

void FileResource::actionList() {
  if (!delegate_) {
    connection_.sendStatus(404);
    return;
  }
  connection_.sendText(listText(*delegate_));
}

void FileResource::actionShow(const std::string& name) {
  if (!delegate_) {
    connection_.sendStatus(404);
    return;
  }
  const auto decoded = net::DocumentsFolder::percentDecode(name);
  const auto path = decoded ? delegate_->filePathForFileName(*decoded) : std::nullopt;
  if (!path) {
    connection_.sendStatus(404);
    return;
  }
  connection_.sendFile(*path);
}

void FileResource::actionDelete(const std::string& name) {
  if (!delegate_) {
    connection_.sendStatus(503);
    return;
  }
  if (const auto decoded = net::DocumentsFolder::percentDecode(name)) delegate_->fileShouldDelete(*decoded);
  connection_.redirect("/");
}

void FileResource::actionNew() {
  if (!delegate_) {
    connection_.sendStatus(503);
    return;
  }
  // The temporary file is the server's own record of a complete upload; a
  // "tmpfilename" sent by the client is never looked at.
  delegate_->newFileDidUpload_inTempPath(connection_.parameter("newfile"), connection_.uploadedFile());
  connection_.redirect("/");
}
