#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "player/StItem.h"

// Subtitles from a sidecar text file: SubRip (.srt) or SubStation Alpha /
// Advanced SubStation Alpha (.ssa, .ass "Dialogue:" lines). It finds the
// media's subtitle file in the library (or takes one the user picked),
// reads and decodes it whole in the chosen text encoding, turns the text
// into cues a batch at a time and answers which text is due at a time.
//
// The player makes a new one for each start of playback and after each
// seek: setStEncoding, then initSubTitle_withTime or
// initSubtitleDirectly_withTime, then getMatchedSubTitle_toSt every 0.1 s
// while hasST(). Main thread only.
//
// Damaged input never stops the reading: a cue whose timing line is
// missing or short, or a dialogue line with too few fields, is skipped and
// the following ones are read. Lines may end with "\r\n", "\n" or "\r".
class StHelper {
 public:
  // Most cues one batch keeps; batches run as lookups approach the end of
  // what was parsed, so a first lookup never parses a whole huge file.
  static constexpr size_t batchLimit = 20000;

  StHelper() = default;
  StHelper(const StHelper&) = delete;
  StHelper& operator=(const StHelper&) = delete;

  // The first path of the library's subtitle list that contains
  // `mediaPath` without its extension; "" when none does.
  static std::string getSubtitleName(const std::string& mediaPath);

  // The encoding name (a name of SharedFields::encodingDic() or "Auto")
  // used by the next read.
  void setStEncoding(const std::string& encoding) { stEncoding_ = encoding; }
  const std::string& stEncoding() const { return stEncoding_; }

  // Finds the subtitle file of a media file name or path in the library's
  // subtitle list, then reads it; cues that end before `startTime` (ms)
  // are not kept.
  void initSubTitle_withTime(const std::string& name, int startTime);
  // The same for a file the user picked; nullopt stands for no file.
  void initSubtitleDirectly_withTime(const std::optional<std::string>& path, int startTime);

  // Puts into `st` the text due at `time` (ms), or "" (a gap, or no cue).
  // Searches forward from the cue matched last and never goes back.
  void getMatchedSubTitle_toSt(int64_t time, std::string& st);

  // A subtitle file was found and read.
  bool hasST() const { return hasST_; }

  // One dialogue line's fields after "Dialogue:" (layer or marked, start,
  // end, style, name, three margins, effect, text) as a cue: override blocks
  // "{...}" removed, "\N" made a line break, "\r\n" after every line. Null
  // when the line has fewer than ten fields or a time is short.
  static std::shared_ptr<StItem> getPureAssText(std::string_view fields);
  // "h:m:s,ms" to ms; nullopt when a piece is missing.
  static std::optional<int64_t> getMicroSeconds(std::string_view time);
  // "h:mm:ss.cc" (hundredths) to ms; nullopt when a piece is missing.
  static std::optional<int64_t> getMicroSeconds_ASS(std::string_view time);
  // Text with override blocks removed: from each "{" through the next "}";
  // a "{" without a later "}" cuts the rest; a "}" before a "{" goes alone.
  static std::string removeOverrideBlocks(std::string_view text);

  // Reads and decodes `path` into the text waiting to be parsed; false
  // (logged) when the file cannot be read.
  bool parseSubtitle(const std::string& path);
  // Parses the next batch of cues; false when the text is used up.
  bool fillSubTitleArray();

  // The cues parsed so far, in file order.
  const std::vector<StItem>& subTitleArray() const { return subTitleArray_; }
  size_t curStIndex() const { return curStIndex_; }
  int stType() const { return stType_; }
  int64_t iStartTimeStamp() const { return iStartTimeStamp_; }
  // Whether text is still waiting to be parsed.
  bool hasUnparsedText() const { return stPos_ < stBuf_.size(); }

 private:
  enum : int { kSubRip = 0, kSubStation = 1 };

  // 0 SubRip, 1 SubStation by the extension; nullopt for other files.
  static std::optional<int> typeOfPath(std::string_view path);
  void start(const std::string& path, int startTime);
  // The next line of stBuf_ without its line end; false at the end.
  bool nextLine(std::string_view& line);
  void fillSubTitleArray_Srt(size_t limit);
  void fillSubTitleArray_Ass(size_t limit);
  // Keeps a cue unless it ends before the start time.
  bool keep(StItem&& cue);

  std::vector<StItem> subTitleArray_;
  size_t fileLength_ = 0;
  // The decoded text; parsing moves stPos_ forward through it, so the whole
  // text is read once whatever its size.
  std::string stBuf_;
  size_t stPos_ = 0;
  bool hasST_ = false;
  bool hasArray_ = false;  // a read succeeded: lookups answer
  int64_t iStartTimeStamp_ = 0;
  int stType_ = kSubRip;
  size_t curStIndex_ = 0;
  std::string stEncoding_ = "Auto";
};
