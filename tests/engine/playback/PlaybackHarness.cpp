/*
 * Supports the playback tests: Recording collects the bytes an audio sink played and when each
 * piece started to be heard, and RecordingSink forwards every call to an inner sink while timing
 * what it played. Player builds one engine with a headless parent and a main loop. It installs a
 * sink factory, so each audio output the engine opens becomes a RecordingSink, paced by a
 * PlayClockSink on a virtual clock or a NullSink on real time. Destruction stops the engine,
 * drains the loop and clears the factory. makeMedia generates the inputs with ffmpeg.
 */
#include "tests/engine/playback/PlaybackHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "platform/audio/AudioQueue.h"
#include "platform/audio/NullSink.h"
#include "platform/audio/PlayClockSink.h"
#include "tests/support/Subprocess.h"

namespace playtest {

void Recording::setFormat(const audio::StreamFormat& format) {
  std::lock_guard lock(mutex_);
  format_ = format;
}

void Recording::add(int64_t atUs, const uint8_t* data, size_t size) {
  std::lock_guard lock(mutex_);
  // The offset is the byte count already stored, so pieces sit back to back in bytes_; the size is
  // narrowed to 32 bits.
  pieces_.push_back({atUs, bytes_.size(), static_cast<uint32_t>(size)});
  bytes_.insert(bytes_.end(), data, data + size);
}

audio::StreamFormat Recording::format() const {
  std::lock_guard lock(mutex_);
  return format_;
}

std::vector<int16_t> Recording::samples() const {
  std::lock_guard lock(mutex_);
  // Bytes are read as 16-bit samples; an odd trailing byte is dropped, so 5 bytes give 2 samples.
  std::vector<int16_t> out(bytes_.size() / 2);
  if (!out.empty()) std::memcpy(out.data(), bytes_.data(), out.size() * 2);
  return out;
}

std::vector<Recording::Piece> Recording::pieces() const {
  std::lock_guard lock(mutex_);
  return pieces_;
}

bool RecordingSink::open(const audio::StreamFormat& format) {
  recording_->setFormat(format);
  return inner_->open(format);
}

size_t RecordingSink::play(const uint8_t* data, size_t size, audio::Interrupter& interrupter) {
  return record(data, inner_->play(data, size, interrupter));
}

size_t RecordingSink::playFiller(const uint8_t* data, size_t size, audio::Interrupter& interrupter) {
  return record(data, inner_->playFiller(data, size, interrupter));
}

size_t RecordingSink::record(const uint8_t* data, size_t played) {
  // Timed by when the sound will have ended (what the inner sink still
  // holds, this piece last), less its length: the inner sink may have
  // started it later than it was handed over (a hold-up) or sooner.
  const uint64_t rate = uint64_t(recording_->format().bytesPerSecond());
  // Example: at 176400 bytes/s with 17640 bytes held, the sound ends 100000 us from now; a played
  // piece of 8820 bytes lasts 50000 us, so it is timed as starting 50 ms from now.
  const int64_t endsUs = clock_.nowUs() + int64_t(inner_->latencyBytes() * 1'000'000 / rate);
  recording_->add(endsUs - int64_t(uint64_t(played) * 1'000'000 / rate), data, played);
  return played;
}

Player::Player(std::shared_ptr<base::VirtualPlayClock> clock)
    : clock_(std::move(clock)), loop_(base::RunLoop::ClockKind::Real) {
  loop_.makeMain();
  if (clock_) driver_ = std::make_unique<testsupport::PlayClockDriver>(*clock_, loop_);
  // The factory captures this and is cleared in the destructor, so no later output calls into a
  // destroyed Player.
  audio::AudioQueue::setDefaultSinkFactory([this]() -> std::unique_ptr<audio::AudioSink> {
    auto recording = std::make_shared<Recording>();
    // Each new output replaces recording_, so sink() returns the latest; the lock pairs with the
    // one in sink().
    std::lock_guard lock(sinkMutex_);
    recording_ = recording;
    if (clock_) {
      auto sink = std::make_unique<audio::PlayClockSink>(*clock_);
      // A hold-up is only set when a positive span was given.
      if (holdUpSpan_.count() > 0) sink->holdUp(holdUpAtUs_, holdUpSpan_);
      sink->setSlack(soundSlack_);
      sink->setLead(soundLead_);
      return std::make_unique<RecordingSink>(recording, std::move(sink), *clock_);
    }
    return std::make_unique<RecordingSink>(recording, std::make_unique<audio::NullSink>(), base::PlayClock::real());
  });
  parent_ = clock_ ? std::make_unique<HeadlessParent>(&lib_, *clock_) : std::make_unique<HeadlessParent>(&lib_);
  lib_.setVideoParent(parent_.get());
}

Player::~Player() {
  // The engine stops before pending loop tasks run and before the factory is removed.
  lib_.codec_stop();
  loop_.runPending();
  audio::AudioQueue::setDefaultSinkFactory(nullptr);
}

void Player::play(const std::string& path, bool stream, int startSeconds) {
  preview_ = MediaPreview();
  preview_.mediaPath = path;
  // A stream is not probed, so its preview keeps default values.
  if (!stream) lib_.codec_get_preview(preview_);
  // Read before the worker's own open rewrites the record.
  probedDurationMs_ = int(lib_.get_shareinfo()->iVideoProperties.iDuration);
  request_.mediaPath = path;
  request_.spItem = stream ? kItemStream : kItemFile;
  request_.width = preview_.width;
  request_.height = preview_.height;
  request_.videoValid = preview_.videoValid;
  request_.currentTime = startSeconds;
  request_.playClock = clock_;
  // As many decoding threads as the application gives on this machine.
  request_.numberOfCores = int(std::max(1u, std::thread::hardware_concurrency()));
  TAVDecoderShared& sh = *lib_.get_shareinfo();
  sh.need_sw_video = sh.need_sw_audio = sh.need_sw_subtitle = 1;
  const auto& streams = lib_.FileStreamInfo();
  // -2 stays when the media has no stream of that kind.
  request_.videoIndex = request_.audioIndex = request_.subtitleIndex = -2;
  for (size_t i = 0; i < streams.size(); ++i) {
    // The first stream of each kind, as the player screen chooses.
    if (streams[i].kind == kStreamKindVideo && request_.videoIndex == -2) request_.videoIndex = int(i);
    if (streams[i].kind == kStreamKindAudio && request_.audioIndex == -2) request_.audioIndex = int(i);
    if (streams[i].kind == kStreamKindSubtitle && request_.subtitleIndex == -2) request_.subtitleIndex = int(i);
  }
  lib_.codec_init(parent_.get(), request_);
}

std::shared_ptr<Recording> Player::sink() {
  std::lock_guard lock(sinkMutex_);
  return recording_;
}

bool Player::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  return loop_.runUntil(done, limit);
}

void Player::pumpFor(std::chrono::milliseconds span) { loop_.runFor(span); }

std::string makeMedia(const testsupport::TempDir& dir, const std::string& name, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string path = dir.file(name);
  argv.push_back(path);
  std::string err;
  // A failed run is reported through EXPECT_EQ, and the path is returned anyway.
  const int status = testsupport::Subprocess::run(argv, nullptr, &err, std::chrono::seconds(60));
  EXPECT_EQ(status, 0) << err;
  return path;
}

}  // namespace playtest
