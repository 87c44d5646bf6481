#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One cue taken from an embedded subtitle packet.
struct EmbeddedCue {
  int64_t startMs = 0;
  // When the cue goes away; nullopt when the packet did not say (it then
  // lasts until a later packet replaces it, or a few seconds).
  std::optional<int64_t> endMs;
  // Plain UTF-8 text, lines separated by "\n"; empty clears the screen.
  std::string text;
  // SubStation events may overlap and are shown together; a cue of the
  // other text formats replaces whatever its stream showed before.
  bool overlaps = false;
};

// Turns the bytes of one embedded subtitle packet into a cue, by the
// stream's codec name as the codec library reports it:
// - "ass" / "ssa": the event fields "ReadOrder,Layer,Style,Name,MarginL,
//   MarginR,MarginV,Effect,Text" (the cue runs from the packet's time for
//   its duration), or whole "Dialogue:" lines with their own times;
// - "mov_text": a 2-byte big-endian text length, the text, then style
//   boxes that are not shown;
// - other text formats (SubRip and the like): the text, bounded by the
//   packet's size, with no terminator; simple <i>/<b>/<u>/<font> tags go.
// Bitmap subtitles have no text: nullopt. Text that is not valid UTF-8
// becomes an empty cue (shows nothing rather than garbage); a SubStation
// packet whose fields are damaged, or a mov_text length past the packet's
// end, gives nullopt.
class SubtitlePacketParser {
 public:
  SubtitlePacketParser() = delete;

  static std::optional<EmbeddedCue> cueFromPacket(std::string_view codecName, std::string_view data, int64_t ptsMs,
                                                  int64_t durationMs);

  // Whether the codec's packets carry text.
  static bool isTextCodec(std::string_view codecName);
  // SubStation event text to plain text: override blocks removed, "\N"
  // a line break, "\n" and "\h" blanks.
  static std::string plainAssText(std::string_view text);
  // "\r\n" and lone "\r" made "\n"; NULs and line ends at either end dropped.
  static std::string normalisedLines(std::string_view text);
  // Text with the simple markup of SubRip removed.
  static std::string withoutTags(std::string_view text);
};
