#include "player/StHelper.h"

#include <algorithm>
#include <climits>

#include "app/AppConfig.h"
#include "app/AppHub.h"
#include "media/MediaFactory.h"
#include "platform/base/Logger.h"
#include "platform/base/Path.h"
#include "player/SubtitleFileReader.h"
#include "player/SubtitleTextDecoder.h"

namespace {

const base::Logger logger("player/subtitles");

constexpr std::string_view kDialogue = "Dialogue:";
constexpr std::string_view kArrow = "-->";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Leading decimal digits after an optional sign, 0 when there are none;
// clamped to the int range.
int64_t readInt(std::string_view s) {
  s = trimmed(s);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    value = std::min<int64_t>(value * 10 + (c - '0'), int64_t(INT_MAX) + 1);
  }
  if (negative) return std::max<int64_t>(-value, INT_MIN);
  return std::min<int64_t>(value, INT_MAX);
}

// The first `count` pieces of `s` split at `sep` (the last one running to
// the next separator or the end); false when there are fewer.
template <size_t N>
bool splitPieces(std::string_view s, char sep, std::string_view (&pieces)[N]) {
  for (size_t i = 0; i < N; ++i) {
    const size_t at = s.find(sep);
    if (at == std::string_view::npos && i + 1 < N) return false;
    pieces[i] = s.substr(0, at);
    s = at == std::string_view::npos ? std::string_view() : s.substr(at + 1);
  }
  return true;
}

// "h:m:s<sep>f" with the fraction f counted in units of `fractionMs`. A
// missing fraction counts 0, so "1:02:03.04" in a SubRip file (a dot where a
// comma belongs) reads as 1:02:03 and its cue is kept, not dropped.
std::optional<int64_t> timeFromText(std::string_view text, char fractionSep, int64_t fractionMs) {
  std::string_view hms[3];
  if (!splitPieces(text, ':', hms)) return std::nullopt;
  const size_t sep = hms[2].find(fractionSep);
  const std::string_view seconds = hms[2].substr(0, sep);
  const std::string_view fraction = sep == std::string_view::npos ? std::string_view() : hms[2].substr(sep + 1);
  return readInt(hms[0]) * 3600000 + readInt(hms[1]) * 60000 + readInt(seconds) * 1000 + readInt(fraction) * fractionMs;
}

bool hasExtension(std::string_view path, std::string_view ext) {
  if (path.size() <= ext.size() || path[path.size() - ext.size() - 1] != '.') return false;
  const std::string_view tail = path.substr(path.size() - ext.size());
  return std::equal(tail.begin(), tail.end(), ext.begin(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b; });
}

bool isNumberLine(std::string_view line) {
  line = trimmed(line);
  return !line.empty() && std::all_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string StHelper::getSubtitleName(const std::string& mediaPath) {
  AppHub* hub = AppConfig::getCurrentInstance();
  return hub && hub->mediaFactory() ? hub->mediaFactory()->subtitleFileFor(mediaPath) : "";
}

std::optional<int> StHelper::typeOfPath(std::string_view path) {
  if (hasExtension(path, "srt")) return kSubRip;
  if (hasExtension(path, "ass") || hasExtension(path, "ssa")) return kSubStation;
  return std::nullopt;
}

void StHelper::initSubTitle_withTime(const std::string& name, int startTime) {
  hasST_ = false;
  const std::string path = getSubtitleName(name);
  if (path.empty()) return;
  start(path, startTime);
}

void StHelper::initSubtitleDirectly_withTime(const std::optional<std::string>& path, int startTime) {
  hasST_ = false;
  if (path) start(*path, startTime);
}

void StHelper::start(const std::string& path, int startTime) {
  const std::optional<int> type = typeOfPath(path);
  if (!type) {
    logger.info("%s is neither SubRip nor SubStation Alpha", path.c_str());
    return;
  }
  stType_ = *type;
  iStartTimeStamp_ = startTime;
  hasST_ = parseSubtitle(path);
}

bool StHelper::parseSubtitle(const std::string& path) {
  std::string reason;
  std::optional<std::string> bytes = SubtitleFileReader::readAll(path, &reason);
  if (!bytes) {
    logger.warn("subtitle file %s not read: %s", path.c_str(), reason.c_str());
    return false;
  }
  fileLength_ = bytes->size();
  std::optional<std::string> text = SubtitleTextDecoder::decode(std::move(*bytes), stEncoding_);
  if (!text) logger.warn("subtitle file %s is not valid %s text: no cues", path.c_str(), stEncoding_.c_str());
  stBuf_ = text ? std::move(*text) : std::string();
  stPos_ = 0;
  subTitleArray_.clear();
  curStIndex_ = 0;
  hasArray_ = true;
  return true;
}

bool StHelper::nextLine(std::string_view& line) {
  const size_t size = stBuf_.size();
  if (stPos_ >= size) return false;
  const char* data = stBuf_.data();
  size_t end = stPos_;
  while (end < size && data[end] != '\n' && data[end] != '\r') ++end;
  line = std::string_view(data + stPos_, end - stPos_);
  stPos_ = end + ((end + 1 < size && data[end] == '\r' && data[end + 1] == '\n') ? 2 : 1);
  if (stPos_ > size) stPos_ = size;
  return true;
}

bool StHelper::keep(StItem&& cue) {
  if (cue.endStamp < iStartTimeStamp_) return false;
  subTitleArray_.push_back(std::move(cue));
  return true;
}

bool StHelper::fillSubTitleArray() {
  if (!hasUnparsedText()) return false;
  if (stType_ == kSubRip)
    fillSubTitleArray_Srt(batchLimit);
  else
    fillSubTitleArray_Ass(batchLimit);
  return true;
}

// A cue: an optional number line, a timing line "start --> end", text lines
// up to a blank line or the end of the text.
void StHelper::fillSubTitleArray_Srt(size_t limit) {
  // A cue takes 30 bytes or more: room for the batch, within its limit.
  subTitleArray_.reserve(subTitleArray_.size() + std::min(limit, (stBuf_.size() - stPos_) / 30 + 1));
  size_t taken = 0;
  std::string_view line;
  while (taken < limit && nextLine(line)) {
    if (trimmed(line).empty()) continue;
    std::string_view timing = line;
    if (line.find(kArrow) == std::string_view::npos && !nextLine(timing)) break;
    if (trimmed(timing).empty()) continue;  // a stray line before a blank one
    StItem cue;
    for (;;) {
      const size_t lineStart = stPos_;
      std::string_view text;
      if (!nextLine(text) || trimmed(text).empty()) break;
      // A number line right before a timing line starts the next cue even
      // when the blank line between them is missing.
      if (isNumberLine(text)) {
        const size_t afterNumber = stPos_;
        std::string_view following;
        const bool timingFollows = nextLine(following) && following.find(kArrow) != std::string_view::npos;
        stPos_ = timingFollows ? lineStart : afterNumber;
        if (timingFollows) break;
      }
      cue.subTitle.append(text).append("\r\n");
    }
    const size_t arrow = timing.find(kArrow);
    if (arrow == std::string_view::npos) continue;  // damaged block: skipped
    std::string_view rest = timing.substr(arrow + kArrow.size());
    const std::optional<int64_t> startMs = getMicroSeconds(timing.substr(0, arrow));
    const std::optional<int64_t> endMs = getMicroSeconds(rest.substr(0, rest.find(kArrow)));
    if (!startMs || !endMs) continue;
    cue.startStamp = *startMs;
    cue.endStamp = *endMs;
    if (keep(std::move(cue))) ++taken;
  }
}

// Every line starting with "Dialogue:" is one cue; other lines (the script
// header, styles, comments) are passed over.
void StHelper::fillSubTitleArray_Ass(size_t limit) {
  size_t taken = 0;
  std::string_view line;
  while (taken < limit && nextLine(line)) {
    while (!line.empty() && isSpace(line.front())) line.remove_prefix(1);
    if (line.substr(0, kDialogue.size()) != kDialogue) continue;
    std::shared_ptr<StItem> cue = getPureAssText(line.substr(kDialogue.size()));
    if (cue && keep(std::move(*cue))) ++taken;
  }
}

void StHelper::getMatchedSubTitle_toSt(int64_t time, std::string& st) {
  if (!hasArray_) return;
  // Parse ahead so that a few cues past the last match, and every cue up to
  // `time`, are at hand.
  while (hasUnparsedText() && (subTitleArray_.size() <= curStIndex_ + 2 || subTitleArray_.back().endStamp < time))
    fillSubTitleArray();
  st.clear();
  for (size_t i = curStIndex_; i < subTitleArray_.size(); ++i) {
    const StItem& cue = subTitleArray_[i];
    // A cue's window opens where the cue before it ends, so the gap before
    // a cue belongs to it and is shown as empty.
    const int64_t opens = i == 0 ? cue.startStamp : subTitleArray_[i - 1].endStamp;
    if (time < opens || time > cue.endStamp) continue;
    curStIndex_ = i;
    if (time >= cue.startStamp) st = cue.subTitle;
    return;
  }
}

std::optional<int64_t> StHelper::getMicroSeconds(std::string_view time) { return timeFromText(time, ',', 1); }

std::optional<int64_t> StHelper::getMicroSeconds_ASS(std::string_view time) { return timeFromText(time, '.', 10); }

std::string StHelper::removeOverrideBlocks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  for (;;) {
    const size_t open = text.find('{', at);
    if (open == std::string_view::npos) {
      out.append(text.substr(at));  // a "}" after the last block stays
      break;
    }
    for (size_t i = at; i < open; ++i)
      if (text[i] != '}') out.push_back(text[i]);
    const size_t close = text.find('}', open);
    if (close == std::string_view::npos) break;  // an open block runs to the end
    at = close + 1;
  }
  return out;
}

std::shared_ptr<StItem> StHelper::getPureAssText(std::string_view fields) {
  size_t commas[9];
  size_t at = 0;
  for (size_t& comma : commas) {
    comma = fields.find(',', at);
    if (comma == std::string_view::npos) return nullptr;
    at = comma + 1;
  }
  const auto startMs = getMicroSeconds_ASS(fields.substr(commas[0] + 1, commas[1] - commas[0] - 1));
  const auto endMs = getMicroSeconds_ASS(fields.substr(commas[1] + 1, commas[2] - commas[1] - 1));
  if (!startMs || !endMs) return nullptr;
  std::string_view text = fields.substr(commas[8] + 1);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
  const std::string plain = removeOverrideBlocks(text);
  auto item = std::make_shared<StItem>();
  item->startStamp = *startMs;
  item->endStamp = *endMs;
  item->subTitle.reserve(plain.size() + 2);
  for (size_t i = 0; i < plain.size(); ++i) {
    if (plain[i] == '\\' && i + 1 < plain.size() && plain[i + 1] == 'N') {
      item->subTitle.append("\r\n");
      ++i;
    } else {
      item->subTitle.push_back(plain[i]);
    }
  }
  item->subTitle.append("\r\n");
  return item;
}
