#pragma once

#include <cstdint>

#include "platform/audio/StreamFormat.h"

namespace audio {

// What a sound device has heard, on some clock (µs): the bytes it was
// given since a run of sound began are heard at the format's byte rate
// from the run's start, so what is heard by a time follows from the clock
// alone, capped by what was given. The device keeps playing what it holds
// whoever runs; given nothing more it runs dry and plays silence.
//
// The null and virtual-clock outputs keep one each; not thread-safe, their
// owner locks.
class DeviceRun {
 public:
  // `slackUs`: a hand-over late by no more than this is heard as if it had
  // come in time (what a device holds beyond what it was counted to hold).
  void reset(const StreamFormat& format, int64_t slackUs);

  // Takes `size` bytes at `nowUs`; answers when their first byte is heard.
  // Sound that comes after what it had ran out begins a new run at `nowUs`:
  // the gap was silence. That is an underrun unless the device was told it
  // would starve (idle, discard, a new run) or what ran out was a filler
  // (AudioSink::playFiller: silence the player waits in).
  int64_t handOver(int64_t nowUs, uint64_t size, bool filler = false);
  // The hand-over's play() returns: its bytes count as accepted.
  void accept() { taking_ = false; }
  // When no more than `leadUs` of what it was given is still to be heard
  // (rounded up: by then it is so).
  int64_t dueUs(int64_t leadUs) const;
  // The last hand-over was cut short at `nowUs`: the device keeps what it
  // heard and `leadUs` beyond, in whole frames, and answers how many of the
  // hand-over's bytes it kept.
  uint64_t cutShort(int64_t nowUs, int64_t leadUs);

  // Nothing more comes for now: running dry is no underrun.
  void idle() { idle_ = true; }
  // What was given and not heard is dropped; the next sound starts when it comes.
  void discard(int64_t nowUs);
  // What is still to be heard waits from `nowUs` until resume(); with
  // nothing left the next sound starts when it comes.
  void pause(int64_t nowUs);
  void resume(int64_t nowUs);

  // Accepted and not yet heard: a hand-over still in play() is the
  // queue's to count.
  uint64_t unheardBytes(int64_t nowUs) const;
  int underruns() const { return underruns_; }

 private:
  uint64_t heardBy(int64_t atUs) const;
  int64_t usOf(uint64_t bytes) const;  // rounded up
  uint64_t bytesOf(int64_t us) const;  // whole frames

  StreamFormat format_;
  int64_t slackUs_ = 0;
  int64_t startUs_ = 0;      // when the run's first byte is (or was) heard
  uint64_t written_ = 0;     // bytes given since the run began
  uint64_t lastSize_ = 0;    // bytes of the last hand-over
  bool fresh_ = true;        // the next sound begins a run
  bool idle_ = false;        // running dry before the next sound is no underrun
  bool filler_ = false;      // the last hand-over was a filler
  bool taking_ = false;      // the last hand-over is still in play()
  int64_t pausedAtUs_ = -1;  // paused since then; -1 when not
  int underruns_ = 0;
};

}  // namespace audio
