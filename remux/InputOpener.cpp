#include "remux/InputOpener.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <mutex>

namespace {

// Schemes a network item may use, and every protocol its input may reach
// (playlists, keys, nested transports).
constexpr const char* kNetworkSchemes[] = {"http", "https", "rtsp", "rtmp", "rtmps", "mmsh", "mmst", "udp", "rtp"};
constexpr char kNetworkWhitelist[] = "http,https,tls,tcp,udp,rtp,rtsp,rtmp,rtmps,hls,crypto,mmsh,mmst";
constexpr char kLocalWhitelist[] = "file";

std::atomic<int64_t> g_read_timeout_us{InputOpener::kDefaultReadTimeoutUs};
std::once_flag g_network_once;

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

int refuse(int err, const std::string& reason, std::string* why) {
  if (why) *why = reason;
  return err;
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
  if (path == nullptr || *path == '\0') return refuse(AVERROR(ENOENT), "no path", why);
  const std::string scheme = scheme_of(path);
  if (scheme.empty()) {
    // Only a regular file (links followed): a pipe or device without a
    // writer would block open() before any interrupt is asked.
    struct stat st;
    if (stat(path, &st) != 0) return refuse(AVERROR(errno), std::strerror(errno), why);
    if (!S_ISREG(st.st_mode)) return refuse(AVERROR(EINVAL), "not a regular file", why);
    // Spelled out as a file so a name like "concat:..." is never read as a protocol.
    *url = std::string("file:") + path;
    av_dict_set(options, "protocol_whitelist", kLocalWhitelist, 0);
    return 0;
  }
  if (std::none_of(std::begin(kNetworkSchemes), std::end(kNetworkSchemes),
                   [&](const char* s) { return scheme == s; }))
    return refuse(AVERROR(EPROTONOSUPPORT), "scheme \"" + scheme + "\" is not a network protocol", why);
  *url = path;
  av_dict_set(options, "protocol_whitelist", kNetworkWhitelist, 0);
  av_dict_set(options, "tls_verify", "1", 0);
  av_dict_set(options, "ca_file", kSystemCaFile, 0);
  av_dict_set_int(options, "rw_timeout", readTimeoutUs(), 0);
  return 0;
}

int InputOpener::open(const char* path, const Interrupt& interrupt, AVFormatContext** ctx, std::string* why) {
  *ctx = nullptr;
  std::call_once(g_network_once, [] { avformat_network_init(); });
  std::string url;
  AVDictionary* options = nullptr;
  int ret = prepare(path, &url, &options, why);
  if (ret >= 0) {
    AVFormatContext* ic = avformat_alloc_context();
    if (ic == nullptr) {
      ret = refuse(AVERROR(ENOMEM), "out of memory", why);
    } else {
      ic->interrupt_callback.callback = Interrupt::interrupted;
      ic->interrupt_callback.opaque = const_cast<Interrupt*>(&interrupt);
      ret = avformat_open_input(&ic, url.c_str(), nullptr, &options);  // frees ic on failure
      if (ret < 0)
        refuse(ret, error_text(ret), why);
      else
        *ctx = ic;
    }
  }
  av_dict_free(&options);
  return ret;
}

std::string InputOpener::loggable(const char* path) {
  std::string text(path);
  const size_t scheme = text.find("://");
  if (scheme == std::string::npos) return text;
  const size_t hostStart = scheme + 3;
  const size_t hostEnd = text.find_first_of("/?#", hostStart);
  const size_t at = text.rfind('@', hostEnd == std::string::npos ? std::string::npos : hostEnd);
  if (at == std::string::npos || at < hostStart) return text;
  return text.replace(hostStart, at - hostStart, "***");
}
