/*
 * Copies another sink's played bytes into a WAV file. open() opens the inner sink first, then the
 * file, and writes a 44-byte header with a zero data size. Each play or playFiller forwards to the
 * inner sink, appends only the bytes it reported taking, and rewrites the header.
 */
#include "platform/audio/WavCaptureSink.h"

#include <cstring>

#include "platform/base/Logger.h"

namespace audio {
namespace {

const base::Logger log("audio/capture");

// Little-endian, as the RIFF header requires, whatever the host's byte order.
void put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

WavCaptureSink::WavCaptureSink(std::unique_ptr<AudioSink> inner, std::string path)
    : inner_(std::move(inner)), path_(std::move(path)) {}

bool WavCaptureSink::open(const StreamFormat& format) {
  // When the inner sink fails, no file is opened.
  if (!inner_->open(format)) return false;
  format_ = format;
  file_.reset(std::fopen(path_.c_str(), "wb"));
  if (!file_) {
    log.error("cannot write %s: %s", path_.c_str(), std::strerror(errno));
    return false;
  }
  dataBytes_ = 0;
  writeHeader();
  return true;
}

void WavCaptureSink::writeHeader() {
  uint8_t h[44];
  std::memcpy(h, "RIFF", 4);
  // The RIFF size counts everything after this field: the 36 remaining header bytes plus the data,
  // so 1000 data bytes give 1036.
  put32(h + 4, 36 + dataBytes_);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);
  put16(h + 20, 1);  // integer PCM
  put16(h + 22, uint16_t(format_.channels));
  put32(h + 24, uint32_t(format_.sampleRate));
  put32(h + 28, uint32_t(format_.bytesPerSecond()));
  put16(h + 32, uint16_t(format_.bytesPerFrame()));
  put16(h + 34, uint16_t(format_.bitsPerChannel));
  std::memcpy(h + 36, "data", 4);
  put32(h + 40, dataBytes_);
  std::fseek(file_.get(), 0, SEEK_SET);
  std::fwrite(h, 1, sizeof h, file_.get());
  // Back to the end, so the next capture appends after the samples.
  std::fseek(file_.get(), 0, SEEK_END);
}

size_t WavCaptureSink::play(const uint8_t* data, size_t size, Interrupter& interrupter) {
  return capture(data, inner_->play(data, size, interrupter));
}

size_t WavCaptureSink::playFiller(const uint8_t* data, size_t size, Interrupter& interrupter) {
  return capture(data, inner_->playFiller(data, size, interrupter));
}

size_t WavCaptureSink::capture(const uint8_t* data, size_t played) {
  if (file_ && played > 0) {
    std::fwrite(data, 1, played, file_.get());
    dataBytes_ += uint32_t(played);
    writeHeader();
    std::fflush(file_.get());
  }
  return played;
}

}  // namespace audio
