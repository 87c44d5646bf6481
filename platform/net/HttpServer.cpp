/*
 * Runs the upload web server on libmicrohttpd without its own thread, driven from the main run
 * loop. drive runs MHD a few times. scheduleDrive then mirrors MHD's descriptor sets into run-loop
 * watches and arms a timer or a posted task for MHD's next timeout. For each request, handle
 * builds an HttpExchange on the first call and checks version, Host, source and Content-Length
 * there. Later calls feed body pieces to a PostBodyReader, and the final call builds the reply
 * through answer. The completion callback deletes the exchange.
 */
#include "platform/net/HttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <signal.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/base/Bundle.h"
#include "platform/base/Format.h"
#include "platform/base/Logger.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Path.h"
#include "platform/base/RunLoop.h"
#include "platform/base/StringUtil.h"
#include "platform/base/UniqueFd.h"
#include "platform/net/BonjourService.h"
#include "platform/net/ByteRanges.h"
#include "platform/net/DocumentsFolder.h"
#include "platform/net/HostGuard.h"
#include "platform/net/InterfaceAddress.h"
#include "platform/net/PostBodyReader.h"
#include "platform/net/Uuid.h"

namespace net {

namespace {

const base::Logger kLog("net/http");

// Memory per connection: the read buffer that body pieces arrive in.
constexpr size_t kConnectionMemory = 256 * 1024;
// A connection with no traffic at all for this long while a request is
// read or answered is closed; a slow but moving upload is never cut.
constexpr unsigned kIdleTimeoutSeconds = 120;

// Bounds the MHD_run calls per drive, so one busy connection cannot hold the loop for long.
constexpr int kRunsPerTurn = 4;

// ASCII lowering, used for header names, transfer codings and file extensions.
std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Linear scan over the lower-cased extension: "Movie.MP4" gets video/mp4, while "notes" or "a.xyz"
// fall back to application/octet-stream.
std::string mimeTypeFor(const std::string& path) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"json", "application/json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"ico", "image/x-icon"},
      {"txt", "text/plain; charset=utf-8"},
      {"srt", "text/plain; charset=utf-8"},
      {"mp4", "video/mp4"},
      {"m4v", "video/mp4"},
      {"mov", "video/quicktime"},
      {"mkv", "video/x-matroska"},
      {"webm", "video/webm"},
      {"avi", "video/x-msvideo"},
      {"ts", "video/mp2t"},
      {"mp3", "audio/mpeg"},
      {"m4a", "audio/mp4"},
      {"aac", "audio/aac"},
      {"flac", "audio/flac"},
      {"ogg", "audio/ogg"},
      {"wav", "audio/wav"},
  };
  const std::string ext = lowered(base::path::pathExtension(path));
  for (const auto& [e, type] : kTypes) {
    if (ext == e) return type;
  }
  return "application/octet-stream";
}

// Every response advertises byte ranges, which fileResponse serves.
void addCommonHeaders(MHD_Response* response) { MHD_add_response_header(response, "Accept-Ranges", "bytes"); }

// Keeps the target exactly as sent: names are decoded where they are
// checked, so that an encoded "/" or NUL cannot slip past.
size_t keepEscaped(void*, MHD_Connection*, char* s) { return std::strlen(s); }

// Names are lowered so HttpRequest::header finds them; emplace keeps the first of a repeated
// field.
MHD_Result collectHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
  auto* headers = static_cast<std::map<std::string, std::string>*>(cls);
  if (key) headers->emplace(lowered(key), value ? value : "");
  return MHD_YES;
}

// Every value of the Content-Length fields, for the check that they agree.
MHD_Result collectLengths(void* cls, MHD_ValueKind, const char* key, const char* value) {
  if (key && strcasecmp(key, "content-length") == 0)
    static_cast<std::vector<std::string>*>(cls)->emplace_back(base::str::trim(value ? value : ""));
  return MHD_YES;
}

bool lengthsDisagree(MHD_Connection* connection) {
  std::vector<std::string> lengths;
  MHD_get_connection_values(connection, MHD_HEADER_KIND, &collectLengths, &lengths);
  // adjacent_find with not_equal_to finds the first neighbouring pair that differs: {"10","10"}
  // agree, {"10","12"} disagree, and zero or one value never disagrees. Values are compared as
  // trimmed text.
  return std::adjacent_find(lengths.begin(), lengths.end(), std::not_equal_to<>()) != lengths.end();
}

// The server's address the connection came in on, dotted; "" when unknown.
std::string localAddressOf(MHD_Connection* connection) {
  // The local side comes from the socket's own name; a socket that cannot be named or is not IPv4
  // gives "".
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  if (!info) return {};
  sockaddr_in addr{};
  socklen_t length = sizeof addr;
  if (::getsockname(info->connect_fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0 || addr.sin_family != AF_INET)
    return {};
  char text[INET_ADDRSTRLEN];
  return inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text) ? std::string(text) : std::string();
}

void setTimeout(MHD_Connection* connection, unsigned seconds) {
  MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT, seconds);
}

// MUST_COPY gives MHD its own copy of the bytes, so text may be a temporary. An empty mimeType
// becomes text/plain, and "; charset=utf-8" is appended to whatever type is given.
MHD_Response* textResponse(const std::string& text, const std::string& mimeType) {
  MHD_Response* response =
      MHD_create_response_from_buffer(text.size(), const_cast<char*>(text.data()), MHD_RESPMEM_MUST_COPY);
  const std::string type = (mimeType.empty() ? std::string("text/plain") : mimeType) + "; charset=utf-8";
  MHD_add_response_header(response, "Content-Type", type.c_str());
  MHD_add_response_header(response, "Cache-Control", "private, max-age=0, must-revalidate");
  MHD_add_response_header(response, "Connection", "close");
  addCommonHeaders(response);
  return response;
}

// An answer given from the header alone; the body, if any, is not read.
void refuse(MHD_Connection* connection, int status, const std::string& reason) {
  MHD_Response* response = textResponse(reason, {});
  // MHD keeps its own reference to a queued response, so this one is released right away.
  MHD_queue_response(connection, static_cast<unsigned>(status), response);
  MHD_destroy_response(response);
}

// A multipart/byteranges body: part headers and file ranges read on demand.
struct MultiRangeBody {
  base::UniqueFd fd;
  struct Segment {
    uint64_t start;                       // offset in the body
    std::string text;                     // literal bytes, or
    uint64_t fileOffset = 0, length = 0;  // a file range when text is empty
    uint64_t size() const { return text.empty() ? length : text.size(); }
  };
  std::vector<Segment> segments;
  uint64_t total = 0;

  // Segments are appended in body order, each starting at the running total, which read's binary
  // search relies on.
  void add(std::string text) {
    segments.push_back({total, std::move(text)});
    total += segments.back().size();
  }
  void addFile(uint64_t offset, uint64_t length) {
    segments.push_back({total, {}, offset, length});
    total += length;
  }

  // MHD asks for bytes at body offset pos. For example, with segments [0,80) of text and [80,1080)
  // from the file, a call at pos 70 copies 10 header bytes, then preads file bytes, and carries on
  // into later segments until max is reached.
  static ssize_t read(void* cls, uint64_t pos, char* buf, size_t max) {
    auto* body = static_cast<MultiRangeBody*>(cls);
    size_t done = 0;
    while (done < max && pos < body->total) {
      // The last segment that starts at or before pos (segments lie in
      // order, each starting where the one before ends).
      const auto next = std::upper_bound(body->segments.begin(), body->segments.end(), pos,
                                         [](uint64_t p, const Segment& seg) { return p < seg.start; });
      if (next == body->segments.begin()) break;
      const Segment* seg = &*std::prev(next);
      if (pos >= seg->start + seg->size()) break;
      const uint64_t within = pos - seg->start;
      const size_t n = static_cast<size_t>(std::min<uint64_t>(seg->size() - within, max - done));
      if (!seg->text.empty()) {
        std::memcpy(buf + done, seg->text.data() + within, n);
      } else {
        // pread at fileOffset + within uses no shared file position, so each call reads exactly
        // the range asked for.
        const ssize_t got = ::pread(body->fd.get(), buf + done, n, static_cast<off_t>(seg->fileOffset + within));
        // A failed or empty read returns what was gathered so far; only a call that yields nothing
        // at all ends the response with an error.
        if (got <= 0) return done > 0 ? static_cast<ssize_t>(done) : MHD_CONTENT_READER_END_WITH_ERROR;
        done += static_cast<size_t>(got);
        pos += static_cast<uint64_t>(got);
        // A short pread advances by what came; the next pass finds the same segment again for the
        // rest.
        continue;
      }
      done += n;
      pos += n;
    }
    // Nothing was left at pos, so the stream ends.
    return done > 0 ? static_cast<ssize_t>(done) : MHD_CONTENT_READER_END_OF_STREAM;
  }
  // MHD calls this when the response is destroyed; deleting the body closes the file through its
  // UniqueFd.
  static void free(void* cls) { delete static_cast<MultiRangeBody*>(cls); }
};

}  // namespace

// One request from its first header to its end.
struct HttpExchange {
  HttpRequest request;
  // hasBody is set for a chunked body or a positive Content-Length. lengthKnown is set only for
  // Content-Length; otherwise bodyLength is set to received once the body ends.
  bool hasBody = false;
  bool lengthKnown = false;
  uint64_t bodyLength = 0;
  uint64_t received = 0;
  std::unique_ptr<PostBodyReader> reader;
  bool answered = false;  // answered before its body was read (505)
  // Together with anyProgress, throttles UploadingProgress posts to one per kProgressInterval.
  std::chrono::steady_clock::time_point lastProgress{};
  bool anyProgress = false;
};

HttpServer::HttpServer() = default;

HttpServer::~HttpServer() {
  stop();  // never from inside its own handler: the owner goes after the request
  *alive_ = false;
}

void HttpServer::setupBuiltInDocroot() {
  documentRoot_ = base::path::appendingPathComponent(base::Bundle::main().resourcePath(), "docroot");
}

std::optional<std::string> HttpServer::hostName() { return InterfaceAddress::firstNonLoopbackIPv4(); }

// Whole seconds, never below 1, because a timeout of 0 means none to MHD; for example, 500 ms
// rounds down to 0 and becomes 1.
unsigned HttpServer::headerTimeoutSeconds() const {
  return static_cast<unsigned>(std::max<std::chrono::seconds::rep>(1, headerTimeout_.count()));
}

bool HttpServer::start(std::string* error) {
  // Calling start while running succeeds without a second daemon.
  if (daemon_) return true;
  if (!base::RunLoop::main()) {
    if (error) *error = "no run loop to serve on";
    return false;
  }
  // Whatever lies in the uploads folder is removed before listening.
  if (!uploadsFolder_.empty()) DocumentsFolder::clearUploadsIn(uploadsFolder_);

  struct Callbacks {
    static MHD_Result access(void* cls, MHD_Connection* c, const char* url, const char* method, const char* version,
                             const char* data, size_t* size, void** context) {
      // Converts handle's int result into the MHD_Result that MHD expects.
      return static_cast<MHD_Result>(
          static_cast<HttpServer*>(cls)->handle(c, url, method, version, data, size, context));
    }
    static void completed(void* cls, MHD_Connection* connection, void** context, MHD_RequestTerminationCode code) {
      // A kept connection now waits for the next request's header.
      if (connection && code == MHD_REQUEST_TERMINATED_COMPLETED_OK)
        setTimeout(connection, static_cast<HttpServer*>(cls)->headerTimeoutSeconds());
      // The exchange that handle created; it is checked for null before use.
      auto* exchange = static_cast<HttpExchange*>(*context);
      if (exchange && exchange->hasBody && code != MHD_REQUEST_TERMINATED_COMPLETED_OK)
        kLog.info("%s %s ended after %llu body bytes (code %d)", exchange->request.method.c_str(),
                  exchange->request.target.c_str(), static_cast<unsigned long long>(exchange->received),
                  static_cast<int>(code));
      delete exchange;  // an unfinished upload's temporary file goes with it
      *context = nullptr;
    }
    // Keeps the latest MHD message in lastMessage_ (cut to 511 characters, trailing line breaks
    // removed) so a failing start can report it.
    static void log(void* cls, const char* fmt, va_list ap) {
      char line[512];
      std::vsnprintf(line, sizeof line, fmt, ap);
      std::string text = line;
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      *static_cast<std::string*>(cls) = text;
      kLog.debug("%s", text.c_str());
    }
  };

  lastMessage_.clear();
  // A peer that goes away mid-answer must not end the program: with SIGPIPE
  // ignored MHD may also hand files to the kernel with sendfile().
  struct sigaction current {};
  // Only the default SIGPIPE disposition is replaced; a handler the program already installed
  // stays.
  if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) ::signal(SIGPIPE, SIG_IGN);
  // Cleared so that a nonzero errno after a failed start comes from MHD_start_daemon.
  errno = 0;
  // No thread flag is passed, so MHD works only when drive calls MHD_run. The access and
  // completion callbacks receive this, and the logger receives lastMessage_.
  daemon_ = MHD_start_daemon(MHD_USE_ERROR_LOG, port_, nullptr, nullptr, &Callbacks::access, this,
                             MHD_OPTION_NOTIFY_COMPLETED, &Callbacks::completed, this,       //
                             MHD_OPTION_UNESCAPE_CALLBACK, &keepEscaped, nullptr,            //
                             MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,          //
                             MHD_OPTION_CONNECTION_TIMEOUT, headerTimeoutSeconds(),          //
                             MHD_OPTION_CONNECTION_LIMIT, kMaxConnections,                   //
                             MHD_OPTION_PER_IP_CONNECTION_LIMIT, kMaxConnectionsPerAddress,  //
                             MHD_OPTION_EXTERNAL_LOGGER, &Callbacks::log, &lastMessage_,     //
                             MHD_OPTION_SIGPIPE_HANDLED_BY_APP, 1,                           //
                             MHD_OPTION_END);
  if (!daemon_) {
    const int why = errno;
    std::string reason = base::stringWithFormat("cannot listen on port %u", static_cast<unsigned>(port_));
    // MHD's own message is preferred over errno when both exist.
    if (!lastMessage_.empty())
      reason += ": " + lastMessage_;
    else if (why)
      reason += std::string(": ") + std::strerror(why);
    kLog.error("%s", reason.c_str());
    if (error) *error = reason;
    return false;
  }
  // The bound port is read back, so with port_ 0 the port the kernel chose is what Bonjour and the
  // log show.
  if (const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT)) port_ = info->port;
  // The first scheduling gives MHD's listening socket its watch.
  scheduleDrive();
  kLog.info("listening on port %u", static_cast<unsigned>(port_));

  // Publishing happens only when a service type was set.
  if (!type_.empty()) {
    bonjour_ = std::make_unique<BonjourService>(domain_, type_, name_, port_);
    bonjour_->publish();
  }
  return true;
}

bool HttpServer::isPublished() const { return bonjour_ && bonjour_->isPublished(); }

// Names HostGuard accepts: "localhost", the short host name plus ".local" ("box.lan" gives
// "box.local") and the name Bonjour reports.
std::vector<std::string> HttpServer::ownNames() const {
  std::vector<std::string> names = {"localhost"};
  char host[256] = {};
  // One byte is held back, and the buffer is zeroed, so a truncated name still ends in NUL.
  if (::gethostname(host, sizeof host - 1) == 0 && host[0]) {
    const std::string name = host;
    names.push_back(name.substr(0, name.find('.')) + ".local");  // as the Bonjour daemon advertises it
  }
  if (bonjour_) {
    if (std::string advertised = bonjour_->hostName(); !advertised.empty()) names.push_back(std::move(advertised));
  }
  return names;
}

void HttpServer::stop() {
  if (driving_) {
    stopRequested_ = true;  // MHD cannot be stopped from inside its own run
    return;
  }
  bonjour_.reset();
  // Watches go before the daemon closes the sockets they watch.
  watches_.clear();
  if (timer_) timer_->invalidate();
  timer_.reset();
  if (daemon_) {
    MHD_stop_daemon(daemon_);  // ends every connection; their exchanges go
    daemon_ = nullptr;
    kLog.info("stopped");
  }
}

void HttpServer::drive() {
  // A drive reached again from inside MHD_run is ignored.
  if (!daemon_ || driving_) return;
  driving_ = true;
  // MHD sends a file answer in 128 KiB sendfile steps per run; a few runs
  // per loop turn keep a download at the kernel's pace while the loop still
  // turns (each run only does what is ready, so extra runs cost little).
  for (int i = 0; i < kRunsPerTurn && !stopRequested_; ++i) MHD_run(daemon_);
  driving_ = false;
  // A stop asked for during the runs is carried out now, outside MHD, and no further drive is
  // scheduled.
  if (stopRequested_) {
    stopRequested_ = false;
    stop();
    return;
  }
  scheduleDrive();
}

void HttpServer::syncWatches() {
  // MHD's external select mode: watch exactly the descriptors it asks for,
  // level-triggered, so no readiness (a peer's close after its last bytes)
  // is ever missed between two runs.
  fd_set readable, writable, failed;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  MHD_socket maxFd = -1;
  // If MHD cannot fill the sets, maxFd stays -1, wanted stays empty and every watch is dropped.
  if (MHD_get_fdset2(daemon_, &readable, &writable, &failed, &maxFd, FD_SETSIZE) != MHD_YES) maxFd = -1;
  std::map<int, unsigned> wanted;
  for (int fd = 0; fd <= maxFd; ++fd) {
    unsigned events = 0;
    if (FD_ISSET(fd, &readable)) events |= base::kFdReadable;
    if (FD_ISSET(fd, &writable)) events |= base::kFdWritable;
    if (events) wanted[fd] = events;
  }
  // Erasing unwanted entries, then adding or updating the rest, keeps watches_' keys equal to the
  // descriptors MHD asked for.
  for (auto it = watches_.begin(); it != watches_.end();) {
    if (!wanted.count(it->first)) {
      it = watches_.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& [fd, events] : wanted) {
    auto it = watches_.find(fd);
    if (it == watches_.end()) {
      // Every watch just drives MHD, which itself finds which sockets are ready.
      watches_.emplace(fd, Watch{base::RunLoop::main()->watchFd(fd, events, [this](unsigned) { drive(); }), events});
    } else if (it->second.events != events) {
      it->second.watch.setEvents(events);
      it->second.events = events;
    }
  }
}

void HttpServer::scheduleDrive() {
  if (!daemon_) return;
  syncWatches();
  // The earlier timer is dropped; each scheduling reflects MHD's current timeout.
  if (timer_) timer_->invalidate();
  timer_.reset();
  MHD_UNSIGNED_LONG_LONG ms = 0;
  // Without a timeout from MHD, only the descriptor watches drive it.
  if (MHD_get_timeout(daemon_, &ms) != MHD_YES) return;
  base::RunLoop* loop = base::RunLoop::main();
  // The weak alive_ flag lets a posted task or timer that fires after the server is gone do
  // nothing.
  std::weak_ptr<bool> alive = alive_;
  if (ms == 0) {
    // Work is waiting inside MHD (its epoll is edge-triggered): run again
    // after whatever else the loop has to do.
    loop->post([this, alive] {
      if (auto a = alive.lock(); a && *a) drive();
    });
    return;
  }
  // A one-shot timer drives MHD when its timeout (an idle connection, for example) comes due.
  timer_ = loop->scheduleTimer(std::chrono::milliseconds(ms), false, [this, alive](base::Timer&) {
    if (auto a = alive.lock(); a && *a) drive();
  });
}

void HttpServer::postProgress(HttpExchange& exchange, bool force) {
  const auto now = std::chrono::steady_clock::now();
  // Unforced posts are throttled; the first post of an exchange always goes.
  if (!force && exchange.anyProgress && now - exchange.lastProgress < kProgressInterval) return;
  exchange.anyProgress = true;
  exchange.lastProgress = now;
  double fraction = 0.0;
  // With an unknown length the fraction stays 0 until the end.
  if (exchange.lengthKnown && exchange.bodyLength > 0)
    fraction = static_cast<double>(exchange.received) / static_cast<double>(exchange.bodyLength);
  // The final forced post reports 1.0 once everything arrived, for example 5000 of 5000 bytes. For
  // a chunked body, bodyLength was set to received just before.
  if (force && exchange.received > 0 && exchange.received == exchange.bodyLength) fraction = 1.0;
  // The fraction is posted as text with six decimals.
  base::NotificationCenter::defaultCenter().post("UploadingProgress", base::str::formatDouble(fraction, 6));
}

int HttpServer::handle(MHD_Connection* connection, const char* url, const char* method, const char* version,
                       const char* uploadData, size_t* uploadDataSize, void** context) {
  auto* exchange = static_cast<HttpExchange*>(*context);
  // The first call brings only the header; the exchange made here rides in *context through later
  // calls until completed deletes it.
  if (!exchange) {
    exchange = new HttpExchange;
    *context = exchange;
    exchange->request.method = method ? method : "";
    exchange->request.version = version ? version : "";
    exchange->request.target = url ? url : "";
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &collectHeader, &exchange->request.headers);
    setTimeout(connection, kIdleTimeoutSeconds);  // the header is in: the body may take its time
    const HttpRequest& r = exchange->request;
    // Any version but HTTP/1.1 gets an empty 505; answered makes later calls drop the body.
    if (r.version != "HTTP/1.1") {
      kLog.info("505 for %s %s %s", r.method.c_str(), r.target.c_str(), r.version.c_str());
      MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
      addCommonHeaders(response);
      MHD_queue_response(connection, 505, response);
      MHD_destroy_response(response);
      exchange->answered = true;
      return MHD_YES;
    }
    // A guard is built per request because the local address depends on the connection and
    // Bonjour's name can appear later.
    const HostGuard guard(port_, localAddressOf(connection), ownNames());
    std::string refusal;
    int status = 403;
    // The first failing check decides: Host, then source, then agreeing lengths.
    if (!guard.acceptsHost(r.header("host").value_or(""))) {
      refusal = "This server answers only requests addressed to it";
    } else if (!guard.acceptsSource(r)) {
      refusal = "Changes from pages of other sites are refused";
    } else if (lengthsDisagree(connection)) {
      // Which length is meant cannot be known: nothing of the body is used.
      status = 400;
      refusal = "The request has two different lengths";
    }
    if (!refusal.empty()) {
      kLog.info("%d for %s %s (host %s): %s", status, r.method.c_str(), r.target.c_str(),
                r.header("host").value_or("none").c_str(), refusal.c_str());
      refuse(connection, status, refusal);
      exchange->answered = true;
      return MHD_YES;
    }
    // MHD has checked Content-Length (a malformed one was answered 400)
    // and decodes a chunked body; here only the size for progress is read.
    const auto length = r.header("content-length");
    const auto coding = r.header("transfer-encoding");
    // A chunked coding takes precedence over Content-Length, and its length stays unknown until
    // the body ends.
    if (coding && lowered(*coding).find("chunked") != std::string::npos) {
      exchange->hasBody = true;
    } else if (length) {
      // A Content-Length of "0" means no body, so no reader and no progress posts.
      exchange->bodyLength = std::strtoull(length->c_str(), nullptr, 10);
      exchange->lengthKnown = true;
      exchange->hasBody = exchange->bodyLength > 0;
    }
    if (exchange->hasBody) {
      // Only POST bodies are parsed; the bodies of other methods are counted and dropped.
      if (r.method == "POST") {
        const std::string folder = uploadsFolder_;
        // The reader is given a factory for its temporary file in the uploads folder, which is
        // captured by value.
        exchange->reader = std::make_unique<PostBodyReader>(
            r.header("content-type").value_or(""), r.header("user-agent").value_or(""), [folder] {
              std::string why;
              auto file = DocumentsFolder::createTempFileIn(folder, &why);
              if (!file) kLog.error("%s", why.c_str());
              return file;
            });
        exchange->reader->onUploadStarted = [](const std::string& name) {
          base::NotificationCenter::defaultCenter().post("UploadingStarted", name);
        };
      }
      // A forced post at 0 marks the start of the upload.
      postProgress(*exchange, true);
    }
    return MHD_YES;  // MHD answers "Expect: 100-continue" when we ask for the body
  }
  // After an early answer, each piece is marked consumed so MHD keeps reading and discarding the
  // body.
  if (exchange->answered) {
    *uploadDataSize = 0;  // read and dropped
    return MHD_YES;
  }
  // Setting *uploadDataSize to 0 tells MHD the piece was consumed; otherwise it would hand the
  // same bytes again.
  if (*uploadDataSize > 0) {
    if (exchange->reader) exchange->reader->feed(std::string_view(uploadData, *uploadDataSize));
    exchange->received += *uploadDataSize;
    *uploadDataSize = 0;
    postProgress(*exchange, false);
    return MHD_YES;
  }
  // A call with no data after the header call means the body is complete; the reader finishes
  // before its parameters and file are taken.
  if (exchange->reader) exchange->reader->finish();
  if (exchange->hasBody) {
    if (!exchange->lengthKnown) exchange->bodyLength = exchange->received;
    postProgress(*exchange, true);
  }
  answer(connection, *exchange);
  exchange->answered = true;
  return MHD_YES;
}

namespace {

MHD_Response* statusResponse(int status) {
  MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
  addCommonHeaders(response);
  if (status == 400) MHD_add_response_header(response, "Connection", "close");
  return response;
}

// The file answer: whole, one range, several ranges, 404 or 416.
MHD_Response* fileResponse(const std::string& path, const HttpRequest& request, bool peerFile, int* status) {
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  // A missing, unopenable, non-regular or empty file, such as a folder or a 0-byte file, answers
  // 404.
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
    *status = 404;
    return statusResponse(404);
  }
  const auto size = static_cast<uint64_t>(st.st_size);
  const std::string type = mimeTypeFor(path);
  const auto rangeHeader = request.header("range");
  const ByteRanges ranges = rangeHeader ? ByteRanges::parse(*rangeHeader, size) : ByteRanges{};
  MHD_Response* response = nullptr;
  if (ranges.outcome == ByteRanges::Outcome::Unsatisfiable) {
    *status = 416;
    response = statusResponse(416);
    MHD_add_response_header(response, "Content-Range",
                            base::stringWithFormat("bytes */%llu", (unsigned long long)size).c_str());
    return response;
  }
  auto rangeText = [size](const ByteRanges::Range& r) {
    return base::stringWithFormat("bytes %llu-%llu/%llu", (unsigned long long)r.first, (unsigned long long)r.last,
                                  (unsigned long long)size);
  };
  if (ranges.outcome == ByteRanges::Outcome::Whole) {
    *status = 200;
    // fd.release hands the descriptor to MHD, which closes it with the response.
    response = MHD_create_response_from_fd64(size, fd.release());
    if (response) MHD_add_response_header(response, "Content-Type", type.c_str());
  } else if (ranges.ranges.size() == 1) {
    const auto& r = ranges.ranges.front();
    *status = 206;
    // One range is sent straight from the file, starting at r.first and running for r.length()
    // bytes, with Content-Range such as "bytes 100-199/1000".
    response = MHD_create_response_from_fd_at_offset64(r.length(), fd.release(), r.first);
    if (response) {
      MHD_add_response_header(response, "Content-Range", rangeText(r).c_str());
      MHD_add_response_header(response, "Content-Type", type.c_str());
    }
  } else {
    // Several ranges become one multipart body: each part is a header segment followed by its file
    // segment, and a closing boundary ends it. A fresh uuid serves as the boundary.
    auto* body = new MultiRangeBody;
    body->fd = std::move(fd);
    const std::string boundary = uuidString();
    for (const auto& r : ranges.ranges) {
      body->add("\r\n--" + boundary + "\r\nContent-Type: " + type + "\r\nContent-Range: " + rangeText(r) + "\r\n\r\n");
      body->addFile(r.first, r.length());
    }
    body->add("\r\n--" + boundary + "--\r\n");
    *status = 206;
    response =
        MHD_create_response_from_callback(body->total, 64 * 1024, &MultiRangeBody::read, body, &MultiRangeBody::free);
    if (!response) {
      // No response could be made, so the body is deleted here, which closes the file.
      delete body;
    } else {
      MHD_add_response_header(response, "Content-Type", ("multipart/byteranges; boundary=" + boundary).c_str());
    }
  }
  if (!response) {
    *status = 404;
    return statusResponse(404);
  }
  addCommonHeaders(response);
  if (peerFile) {
    // A file somebody uploaded must not run as a page of this site.
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(response, "Content-Security-Policy", "sandbox");
  }
  return response;
}

}  // namespace

void HttpServer::answer(MHD_Connection* connection, HttpExchange& exchange) {
  const HttpRequest& r = exchange.request;
  HttpConnection::Answer a;
  bool peerFile = false;
  // A handler that claims the request gets the reader's parameters, finished upload and write
  // error, or none of them when there is no reader.
  if (handler_ && handler_->canHandle(r)) {
    std::optional<std::string> upload = exchange.reader ? exchange.reader->completedUpload() : std::nullopt;
    std::map<std::string, std::string> parameters =
        exchange.reader ? exchange.reader->parameters() : std::map<std::string, std::string>{};
    HttpConnection conn(r, std::move(parameters), std::move(upload),
                        exchange.reader ? exchange.reader->writeError() : 0);
    handler_->handleRequest(conn);
    a = conn.answer();
    if (a.kind == HttpConnection::Answer::Kind::None)
      a.kind = HttpConnection::Answer::Kind::Status, a.status = (r.method == "GET" || r.method == "POST") ? 404 : 405;
    // Every file a handler serves gets the sandbox headers in fileResponse.
    peerFile = true;
  } else if (r.method == "GET" || r.method == "HEAD") {
    a.kind = HttpConnection::Answer::Kind::Status;
    a.status = 404;
    // The page's own files: the target as a path under the document root.
    auto decoded = DocumentsFolder::percentDecode(r.target);
    if (decoded && !documentRoot_.empty()) {
      std::string rel = *decoded;
      while (!rel.empty() && rel.front() == '/') rel.erase(0, 1);
      // For example, "/" and "/help/" serve that folder's index.html.
      if (rel.empty() || rel.back() == '/') rel += "index.html";
      // Both paths go through realpath, and the file must lie strictly below the root. A "../" or
      // a symlink leading out gives 404, as does a missing file, for which realpath fails.
      std::unique_ptr<char, decltype(&std::free)> root(::realpath(documentRoot_.c_str(), nullptr), &std::free);
      std::unique_ptr<char, decltype(&std::free)> real(::realpath((documentRoot_ + "/" + rel).c_str(), nullptr),
                                                       &std::free);
      if (root && real && std::strncmp(real.get(), root.get(), std::strlen(root.get())) == 0 &&
          real.get()[std::strlen(root.get())] == '/') {
        a.kind = HttpConnection::Answer::Kind::File;
        a.text = real.get();
      }
    }
  } else {
    // Any other method that no handler claims gets 405.
    a.kind = HttpConnection::Answer::Kind::Status;
    a.status = 405;
  }

  // fileResponse may replace the status with 206, 404 or 416.
  int status = a.status;
  MHD_Response* response = nullptr;
  switch (a.kind) {
    case HttpConnection::Answer::Kind::Text:
      response = textResponse(a.text, a.mimeType);
      break;
    case HttpConnection::Answer::Kind::Redirect: {
      // The target is both the Location header and the HTML link, and the connection closes after
      // this answer.
      const std::string body = base::stringWithFormat(
          "<html><body>You are being <a href=\"%s\">redirected</a>.</body></html>", a.text.c_str());
      response = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
      MHD_add_response_header(response, "Content-Type", "text/html; charset=utf-8");
      MHD_add_response_header(response, "Location", a.text.c_str());
      MHD_add_response_header(response, "Connection", "close");
      break;
    }
    case HttpConnection::Answer::Kind::File:
      response = fileResponse(a.text, r, peerFile, &status);
      break;
    case HttpConnection::Answer::Kind::Status:
    case HttpConnection::Answer::Kind::None:
      response = statusResponse(status);
      break;
  }
  // Failures are logged at info level, and every answer at debug level.
  if (status >= 400) kLog.info("%d for %s %s", status, r.method.c_str(), r.target.c_str());
  kLog.debug("%s %s: %d", r.method.c_str(), r.target.c_str(), status);
  MHD_queue_response(connection, static_cast<unsigned>(status), response);
  MHD_destroy_response(response);
}

}  // namespace net
