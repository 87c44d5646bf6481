#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "platform/audio/AudioSink.h"

namespace audio {

// Writes what another sink plays to a WAV file as it is played (with that
// sink's pace), so tests can read back exactly what was heard. The header's
// sizes are brought up to date on each write, so the file is complete
// whenever it is read.
class WavCaptureSink : public AudioSink {
 public:
  WavCaptureSink(std::unique_ptr<AudioSink> inner, std::string path);

  bool open(const StreamFormat& format) override;
  size_t play(const uint8_t* data, size_t size, Interrupter& interrupter) override;
  size_t playFiller(const uint8_t* data, size_t size, Interrupter& interrupter) override;
  void idle() override { inner_->idle(); }
  void pause() override { inner_->pause(); }
  void resume() override { inner_->resume(); }
  void discard() override { inner_->discard(); }
  uint64_t latencyBytes() const override { return inner_->latencyBytes(); }
  uint64_t latencyGrainBytes() const override { return inner_->latencyGrainBytes(); }
  const char* name() const override { return "wav-capture"; }

  AudioSink& inner() { return *inner_; }

 private:
  void writeHeader();
  // Appends what the inner sink took of `data`.
  size_t capture(const uint8_t* data, size_t played);

  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<AudioSink> inner_;
  const std::string path_;
  std::unique_ptr<std::FILE, FileCloser> file_;
  StreamFormat format_;
  uint32_t dataBytes_ = 0;
};

}  // namespace audio
