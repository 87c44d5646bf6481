#include "remux/InputOpener.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>

#include "remux/RedirectWalk.h"
#include "remux/ShareCredential.h"

namespace {

// Schemes a network item may use, and every protocol its input may reach
// (playlists, keys, nested transports).
constexpr const char* kNetworkSchemes[] = {"http", "https", "rtsp", "rtmp", "rtmps", "mmsh", "mmst", "udp", "rtp"};
constexpr char kNetworkWhitelist[] = "http,https,tls,tcp,udp,rtp,rtsp,rtmp,rtmps,hls,crypto,mmsh,mmst";
constexpr char kLocalWhitelist[] = "file";

constexpr int kFileBufferBytes = 32768;

std::atomic<int64_t> g_read_timeout_us{InputOpener::kDefaultReadTimeoutUs};
std::once_flag g_network_once;
std::mutex g_hook_mutex;
std::function<void(const char*)> g_before_local_open;  // guarded by g_hook_mutex

// The scheme of "scheme://rest", lower-cased; empty when `path` has none.
std::string scheme_of(const char* path) {
  const char* p = path;
  if (!std::isalpha(static_cast<unsigned char>(*p))) return {};
  while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '+' || *p == '.' || *p == '-') ++p;
  if (std::strncmp(p, "://", 3) != 0) return {};
  std::string scheme(path, p);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme;
}

std::string error_text(int err) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, buf, sizeof buf);
  return buf;
}

// `text` with the user part ("user:password@") of every address in it
// replaced by "***"; an address's authority ends at any of `ends`.
std::string without_user_info(std::string text, const char* ends) {
  for (size_t scheme = text.find("://"); scheme != std::string::npos; scheme = text.find("://", scheme + 3)) {
    const size_t hostStart = scheme + 3;
    const size_t hostEnd = std::min(text.find_first_of(ends, hostStart), text.size());
    const size_t at = text.rfind('@', hostEnd - 1);
    if (hostEnd > hostStart && at != std::string::npos && at >= hostStart)
      text.replace(hostStart, at - hostStart, "***");
  }
  return text;
}

void print(void* avcl, int level, const char* fmt, ...) {
  va_list vl;
  va_start(vl, fmt);
  av_log_default_callback(avcl, level, fmt, vl);
  va_end(vl);
}

// The library's messages name the addresses it opens, a playlist's entries
// among them, and those carry a share's credential in their user part (see
// route_credential): every message reaches the library's own printer with
// that part taken out.
__attribute__((format(printf, 3, 0))) void print_without_credentials(void* avcl, int level, const char* fmt,
                                                                     va_list vl) {
  if (level > av_log_get_level()) return;
  char text[2048];
  if (std::vsnprintf(text, sizeof text, fmt, vl) < 0) return;
  print(avcl, level, "%s", without_user_info(text, "/?#'\" \t\r\n").c_str());
}

int refuse(int err, const std::string& reason, std::string* why) {
  if (why) *why = reason;
  return err;
}

// The reader of a local file: its descriptor, which the AVIOContext's
// callbacks read and seek.
struct FileSource {
  int fd = -1;
};

int read_file(void* opaque, uint8_t* buf, int size) {
  const int fd = static_cast<FileSource*>(opaque)->fd;
  for (;;) {
    const ssize_t n = ::read(fd, buf, size_t(size));
    if (n > 0) return int(n);
    if (n == 0) return AVERROR_EOF;
    if (errno != EINTR) return AVERROR(errno);
  }
}

int64_t seek_file(void* opaque, int64_t offset, int whence) {
  const int fd = static_cast<FileSource*>(opaque)->fd;
  if (whence & AVSEEK_SIZE) {
    struct stat st;
    return fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
  }
  const off_t at = lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : int64_t(at);
}

// Frees a reader made by open_local (its buffer may have been replaced by
// the library), closing the descriptor.
void free_file_reader(AVIOContext* pb) {
  if (pb == nullptr) return;
  auto* source = static_cast<FileSource*>(pb->opaque);
  av_freep(&pb->buffer);
  avio_context_free(&pb);
  if (source != nullptr) {
    ::close(source->fd);
    delete source;
  }
}

// Opens `path` without blocking (a pipe without a writer would block a
// plain open), makes sure the descriptor is a regular file and wraps it in
// a reader. 0 with `*pb` set, or a negative AVERROR.
int open_local(const char* path, AVIOContext** pb, std::string* why) {
  {
    std::lock_guard lock(g_hook_mutex);
    if (g_before_local_open) g_before_local_open(path);
  }
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return refuse(AVERROR(errno), std::strerror(errno), why);
  struct stat st;
  int err = 0;
  if (fstat(fd, &st) != 0)
    err = errno;
  else if (!S_ISREG(st.st_mode))
    err = EINVAL;
  else if (const int flags = fcntl(fd, F_GETFL); flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0)
    err = errno;  // reads of a regular file never wait, but the flag must not stay
  if (err != 0) {
    ::close(fd);
    return refuse(AVERROR(err), err == EINVAL ? "not a regular file" : std::strerror(err), why);
  }
  auto* source = new FileSource{fd};
  auto* buffer = static_cast<unsigned char*>(av_malloc(kFileBufferBytes));
  *pb = buffer ? avio_alloc_context(buffer, kFileBufferBytes, 0, source, read_file, nullptr, seek_file) : nullptr;
  if (*pb == nullptr) {
    av_free(buffer);
    ::close(fd);
    delete source;
    return refuse(AVERROR(ENOMEM), "out of memory", why);
  }
  return 0;
}

// The options and address of `path`; a local file is checked by name
// only when `check_local`.
int confine(const char* path, bool check_local, std::string* url, AVDictionary** options, std::string* why) {
  if (path == nullptr || *path == '\0') return refuse(AVERROR(ENOENT), "no path", why);
  const std::string scheme = scheme_of(path);
  if (scheme.empty()) {
    // Only a regular file (links followed): a pipe or device without a
    // writer would block open() before any interrupt is asked.
    struct stat st;
    if (check_local && stat(path, &st) != 0) return refuse(AVERROR(errno), std::strerror(errno), why);
    if (check_local && !S_ISREG(st.st_mode)) return refuse(AVERROR(EINVAL), "not a regular file", why);
    // Spelled out as a file so a name like "concat:..." is never read as a
    // protocol; nested opens (references to other files) stay local.
    *url = std::string("file:") + path;
    av_dict_set(options, "protocol_whitelist", kLocalWhitelist, 0);
    return 0;
  }
  if (std::none_of(std::begin(kNetworkSchemes), std::end(kNetworkSchemes), [&](const char* s) { return scheme == s; }))
    return refuse(AVERROR(EPROTONOSUPPORT), "scheme \"" + scheme + "\" is not a network protocol", why);
  *url = path;
  av_dict_set(options, "protocol_whitelist", kNetworkWhitelist, 0);
  av_dict_set(options, "tls_verify", "1", 0);
  av_dict_set(options, "ca_file", InputOpener::kSystemCaFile, 0);
  av_dict_set_int(options, "rw_timeout", InputOpener::readTimeoutUs(), 0);
  return 0;
}

// Points `url` where its redirects on its own origin lead and gives the
// credential only to that origin, in the user part of the address: the
// demuxer's HTTP client answers a challenge with it (Digest when offered)
// and drops it when a later redirect names another host. It is sent before
// any challenge only where the server already asked for Basic.
int route_credential(const ShareCredential& credential, const InputOpener::Interrupt& interrupt, std::string* url,
                     AVDictionary** options, std::string* why) {
  RedirectWalk::Result route;
  const int ret = RedirectWalk::walk(*url, credential, interrupt, &route, why);
  if (ret < 0) return ret;
  *url = route.url;
  if (!route.onOrigin) return 0;
  url->insert(url->find("://") + 3, credential.userInfo());
  if (route.basicAsked) av_dict_set(options, "auth_type", "basic", 0);
  return 0;
}

}  // namespace

int InputOpener::Interrupt::interrupted(void* interrupt) {
  const auto* self = static_cast<const Interrupt*>(interrupt);
  if (self == nullptr) return 0;
  if (self->abort != nullptr && self->abort->load() != 0) return 1;
  return std::chrono::steady_clock::now() >= self->deadline ? 1 : 0;
}

void InputOpener::setReadTimeoutUs(int64_t timeout_us) { g_read_timeout_us.store(timeout_us); }

int64_t InputOpener::readTimeoutUs() { return g_read_timeout_us.load(); }

int InputOpener::prepare(const char* path, std::string* url, AVDictionary** options, std::string* why) {
  return confine(path, true, url, options, why);
}

int InputOpener::open(const char* path, const Interrupt& interrupt, AVFormatContext** ctx, std::string* why,
                      const std::string& httpHeaders) {
  *ctx = nullptr;
  std::call_once(g_network_once, [] {
    avformat_network_init();
    av_log_set_callback(print_without_credentials);
  });
  std::string url;
  AVDictionary* options = nullptr;
  AVIOContext* pb = nullptr;
  int ret = confine(path, false, &url, &options, why);
  if (ret >= 0 && scheme_of(path).empty()) ret = open_local(path, &pb, why);
  const std::string scheme = scheme_of(path);
  if (ret >= 0 && !httpHeaders.empty() && (scheme == "http" || scheme == "https")) {
    std::string headers = httpHeaders;
    if (const auto credential = ShareCredential::takeFrom(&headers))
      ret = route_credential(*credential, interrupt, &url, &options, why);
    if (ret >= 0 && !headers.empty()) av_dict_set(&options, "headers", headers.c_str(), 0);
  }
  if (ret >= 0) {
    AVFormatContext* ic = avformat_alloc_context();
    if (ic == nullptr) {
      ret = refuse(AVERROR(ENOMEM), "out of memory", why);
    } else {
      ic->pb = pb;
      ic->interrupt_callback.callback = Interrupt::interrupted;
      ic->interrupt_callback.opaque = const_cast<Interrupt*>(&interrupt);
      ret = avformat_open_input(&ic, url.c_str(), nullptr, &options);  // frees ic, not pb, on failure
      if (ret < 0)
        refuse(ret, error_text(ret), why);
      else
        *ctx = ic;
    }
  }
  if (ret < 0) free_file_reader(pb);
  av_dict_free(&options);
  return ret;
}

void InputOpener::close(AVFormatContext** ctx) {
  if (ctx == nullptr || *ctx == nullptr) return;
  // A preset reader is the caller's to free, after the context.
  AVIOContext* own = ((*ctx)->flags & AVFMT_FLAG_CUSTOM_IO) ? (*ctx)->pb : nullptr;
  avformat_close_input(ctx);
  free_file_reader(own);
}

void InputOpener::setBeforeLocalOpen(std::function<void(const char* path)> hook) {
  std::lock_guard lock(g_hook_mutex);
  g_before_local_open = std::move(hook);
}

std::string InputOpener::loggable(const char* path) { return without_user_info(path, "/?#"); }
