/*
 * Handles HTTP requests under /files. canHandle accepts targets whose first path segment, up to
 * any dot, is "files" in any case. handleRequest sends GET /files to the JSON list and GET
 * /files/<name> to the file itself. A POST with _method=delete deletes, and any other POST stores
 * an upload. Names leave as escapedName output and come back through percentDecodeBytes. The
 * delegate does the work, and answer turns its Outcome into a redirect to "/" or an error.
 */
#include "network/FileResource.h"

#include <cerrno>
#include <cstring>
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
  // For example, "/files.json" splits into "" and "files.json", giving "files" and true. "/"
  // splits into two empty parts and gives false.
  const std::vector<std::string> parts = pathComponents(request.target);
  if (parts.size() < 2) return false;
  const std::string first = parts[1].substr(0, parts[1].find('.'));
  return base::str::equalsIgnoringCase(first, "files");
}

FileResource::FileResource(net::HttpConnection& connection) : request_(connection.request()), connection_(connection) {}

void FileResource::handleRequest() {
  const std::string& method = request_.method;
  const std::string& path = request_.target;
  const auto override = connection_.parameter("_method");
  if (method == "GET") {
    // Only the exact path, in any case, lists the files. "/files/" splits into three parts and
    // reaches actionShow with an empty name.
    if (base::str::equalsIgnoringCase(path, "/files")) {
      actionList();
      return;
    }
    const auto parts = pathComponents(path);
    // Only the segment after "files" is used, so "/files/a/b" shows "a". A name containing "/"
    // arrives percent-encoded as a single segment.
    if (parts.size() > 2) actionShow(parts[2]);
    return;
  }
  // The override is lowercased first, so "DELETE" works too.
  if (method == "POST" && override && lowered(*override) == "delete") {
    const auto parts = pathComponents(path);
    if (parts.size() > 2) actionDelete(parts[2]);
    return;
  }
  // Methods other than GET and POST get no response here.
  if (method == "POST") actionNew();
}

std::string FileResource::listText(WebFileResourceDelegate& delegate) {
  std::string text = "[";
  const int count = delegate.numberOfFiles();
  for (int i = 0; i < count; ++i) {
    const std::string name = delegate.fileNameAtIndex(i);
    if (i > 0) text += ",";
    // The id is the row's index at the moment the list is built. The href carries the name
    // percent-encoded.
    text += "{\"name\":" + jsonString(name) + ",\"id\":" + std::to_string(i) + ",\"href\":\"/files/" +
            escapedName(name) + "\"}";
  }
  return text + "]";
}

std::string FileResource::jsonString(std::string_view name) {
  std::string out = "\"";
  for (size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      out += base::stringWithFormat("\\u%04X", c);
      ++i;
    } else if (const size_t n = base::str::utf8SequenceLength(name, i)) {
      out.append(name.substr(i, n));
      i += n;
    } else {
      out += "\\uFFFD";  // a byte that is not UTF-8: shown, and reached through href
      ++i;
    }
  }
  return out + "\"";
}

std::string FileResource::escapedName(std::string_view name) {
  std::string out;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    // Letters, digits and "-._~" are kept; every other byte becomes uppercase %XX. For example, a
    // space gives %20 and UTF-8 "é" gives %C3%A9.
    if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += base::stringWithFormat("%%%02X", u);
    }
  }
  return out;
}

void FileResource::actionList() {
  // With no delegate, reads answer 404 while deletes and uploads answer 503.
  if (!delegate_) {
    connection_.sendStatus(404);
    return;
  }
  connection_.sendText(listText(*delegate_), "application/json");
}

void FileResource::actionShow(const std::string& name) {
  if (!delegate_) {
    connection_.sendStatus(404);
    return;
  }
  // A name that does not decode gives 404 here, but 400 in actionDelete.
  const auto decoded = net::DocumentsFolder::percentDecodeBytes(name);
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
  const auto decoded = net::DocumentsFolder::percentDecodeBytes(name);
  if (!decoded) {
    connection_.sendError(400, "The name is not a valid address");
    return;
  }
  answer(delegate_->fileShouldDelete(*decoded));
}

void FileResource::actionNew() {
  if (!delegate_) {
    connection_.sendStatus(503);
    return;
  }
  // The connection's error number for the upload: disk full or over quota gives 507, anything else
  // 500 with the system's text.
  if (const int error = connection_.uploadError()) {
    const std::string shown =
        "\"" + net::DocumentsFolder::baseName(connection_.parameter("newfile").value_or("")) + "\"";
    if (error == ENOSPC || error == EDQUOT) {
      connection_.sendError(507, "Not enough space to store " + shown);
    } else {
      connection_.sendError(500, shown + " could not be written: " + std::strerror(error));
    }
    return;
  }
  // The temporary file is the server's own record of a complete upload; a
  // "tmpfilename" sent by the client is never looked at.
  answer(delegate_->newFileDidUpload_inTempPath(connection_.parameter("newfile"), connection_.uploadedFile()));
}

void FileResource::answer(const WebFileResourceDelegate::Outcome& outcome) {
  // A done Outcome sends the browser back to the page at "/".
  if (outcome.done()) {
    connection_.redirect("/");
  } else {
    connection_.sendError(outcome.status, outcome.reason);
  }
}
