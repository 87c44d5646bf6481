#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

// How every input the program demuxes is opened, so the decoder and the
// segment remux cannot differ in what they trust:
// - a plain path reads only a regular local file (a pipe or device would
//   block open() and the caller's thread for ever). open() reads it through
//   the descriptor it opened without blocking and then checked, never by
//   name again, so the path cannot be swapped for a pipe in between; the
//   name is still handed over for format probing;
// - an address with a scheme uses only the network protocols, verifies TLS
//   peers against the system's certificate authorities and gives up a read
//   that stays silent for the read timeout;
// - every open and read also stops when its Interrupt says so;
// - extra request headers go with every HTTP(S) request through the
//   library's "headers" option; a credential among them (a Basic
//   "Authorization" line) goes only to the address's own origin, once its
//   server asks, in the scheme it asks for (see RedirectWalk).
class InputOpener {
 public:
  static constexpr int64_t kDefaultReadTimeoutUs = 10'000'000;
  static constexpr const char* kSystemCaFile = "/etc/ssl/certs/ca-certificates.crt";

  // What ends a blocking open or read: an abort flag another thread raises
  // (not owned, may be null) going non-zero, or the deadline passing. It
  // must outlive the format context it is installed in.
  struct Interrupt {
    const std::atomic<int32_t>* abort = nullptr;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();

    // The library's callback: non-zero abandons the operation.
    static int interrupted(void* interrupt);
  };

  // How long a network read may stall before it fails, for every opener.
  static void setReadTimeoutUs(int64_t timeout_us);
  static int64_t readTimeoutUs();

  // The address to hand to the library and the options that confine it.
  // 0, or a negative AVERROR when `path` is refused; `why` then says why.
  static int prepare(const char* path, std::string* url, AVDictionary** options, std::string* why);

  // prepare, then avformat_open_input with `interrupt` installed. 0 with
  // `*ctx` set, or a negative AVERROR with `*ctx` null and `why` filled.
  // `httpHeaders` ("Name: value\r\n" lines) are sent with an http or https
  // address's requests, but for a Basic "Authorization" line: that is the
  // share's credential (see the class comment). A context from here is
  // released with close().
  static int open(const char* path, const Interrupt& interrupt, AVFormatContext** ctx, std::string* why,
                  const std::string& httpHeaders = {});
  // Closes a context open() made, with the file reader it may own; sets
  // `*ctx` to null. Null is fine.
  static void close(AVFormatContext** ctx);

  // For tests: runs with the path just before open() opens a local file,
  // where a swap of the file would land. Empty to remove.
  static void setBeforeLocalOpen(std::function<void(const char* path)> hook);

  // The address as it may appear in the log: without the user name and
  // password a network address can carry ("http://user:pass@host/...").
  static std::string loggable(const char* path);
};
