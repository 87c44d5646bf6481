#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/SubtitlePacketParser.h"

// The cues of an embedded subtitle track between their arrival and their
// end, and the text due at a time. Packets are read a little ahead of their
// time, so a cue waits here until it starts. Overlapping SubStation events
// show together, in the order they started; any other cue replaces the one
// before it once it starts. A cue whose packet gave no duration lasts
// kUntimedMs. Main thread only.
class EmbeddedSubtitleCues {
 public:
  static constexpr int64_t kUntimedMs = 3000;
  // More cues than this waiting at once are not real subtitles: the oldest go.
  static constexpr size_t kMaxCues = 64;

  void add(EmbeddedCue cue);
  // The text due at `timeMs` ("" when none); forgets the cues that ended.
  std::string textAt(int64_t timeMs);
  // After a seek or a restart nothing shown before stays.
  void clear() { cues_.clear(); }
  size_t size() const { return cues_.size(); }

 private:
  static int64_t endOf(const EmbeddedCue& cue) { return cue.endMs.value_or(cue.startMs + kUntimedMs); }

  std::vector<EmbeddedCue> cues_;  // in arrival order
};
