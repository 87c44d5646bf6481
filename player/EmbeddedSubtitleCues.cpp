/*
 * Holds a capped list of cues in arrival order; each textAt call drops the ended cues, keeps only
 * the latest started replacing cue, and joins the started texts by start time.
 */
#include "player/EmbeddedSubtitleCues.h"

#include <algorithm>

void EmbeddedSubtitleCues::add(EmbeddedCue cue) {
  // At the cap, the earliest arrival is dropped, even if it has not started yet.
  if (cues_.size() >= kMaxCues) cues_.erase(cues_.begin());
  cues_.push_back(std::move(cue));
}

std::string EmbeddedSubtitleCues::textAt(int64_t timeMs) {
  std::erase_if(cues_, [&](const EmbeddedCue& c) { return endOf(c) <= timeMs; });
  // A started replacing cue ends every replacing cue that started before it.
  size_t latest = cues_.size();
  for (size_t i = 0; i < cues_.size(); ++i) {
    const EmbeddedCue& c = cues_[i];
    // The >= lets a later arrival with an equal start win.
    if (!c.overlaps && c.startMs <= timeMs && (latest == cues_.size() || c.startMs >= cues_[latest].startMs))
      latest = i;
  }
  if (latest < cues_.size()) {
    std::vector<EmbeddedCue> kept;
    for (size_t i = 0; i < cues_.size(); ++i)
      if (i == latest || cues_[i].overlaps || cues_[i].startMs > cues_[latest].startMs)
        kept.push_back(std::move(cues_[i]));
    cues_ = std::move(kept);
  }
  std::vector<const EmbeddedCue*> due;
  for (const EmbeddedCue& c : cues_)
    if (c.startMs <= timeMs && !c.text.empty()) due.push_back(&c);
  // The sort is stable, so cues with equal starts keep their arrival order.
  std::stable_sort(due.begin(), due.end(),
                   [](const EmbeddedCue* a, const EmbeddedCue* b) { return a->startMs < b->startMs; });
  std::string text;
  for (const EmbeddedCue* c : due) text += (text.empty() ? "" : "\n") + c->text;
  return text;
}
