/*
 * Turns the bytes of one embedded subtitle packet into an EmbeddedCue. cueFromPacket first asks
 * the codec descriptor whether the stream carries text. For mov_text it reads the length prefix,
 * then it drops trailing NULs and checks that the text is UTF-8. SubStation packets then go to
 * assCue, which reads either whole "Dialogue:" lines through StHelper or bare event fields, with
 * override blocks and backslash escapes removed by plainAssText. Other text has its simple tags
 * removed by withoutTags. Every path ends in normalisedLines, so cue text uses "\n" line breaks
 * and has no blank lines at either end.
 */
#include "player/SubtitlePacketParser.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <array>
#include <string>

#include "player/StHelper.h"
#include "player/SubtitleTextDecoder.h"

namespace {

// Used both to recognise whole dialogue lines and to split a packet that holds several of them.
constexpr std::string_view kDialogue = "Dialogue:";
// Commas before the text of an event packet:
// ReadOrder,Layer,Style,Name,MarginL,MarginR,MarginV,Effect,Text.
constexpr int kEventFieldsBeforeText = 8;

// Both names take the SubStation path and give overlapping cues.
bool isAss(std::string_view codec) { return codec == "ass" || codec == "ssa"; }

}  // namespace

// Works in two passes. Example: "\r\nA\r\rB\n\n" becomes "\nA\n\nB\n\n" after the loop and
// "A\n\nB" after trimming. Empty lines inside the text are kept.
std::string SubtitlePacketParser::normalisedLines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\0') continue;
    if (c == '\r') {
      // A "\r" directly followed by "\n" is one line end: the "\n" is skipped so it does not add a
      // second break.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out.push_back('\n');
    } else {
      out.push_back(c);
    }
  }
  const size_t first = out.find_first_not_of('\n');
  // A text made only of NULs and line ends gives an empty cue text, which clears the screen.
  if (first == std::string::npos) return "";
  out.erase(0, first);
  // A character other than "\n" is known to exist here, so the search cannot fail.
  out.erase(out.find_last_not_of('\n') + 1);
  return out;
}

namespace {

using Parser = SubtitlePacketParser;

// The event fields of one FFmpeg-style packet: start and end from the
// packet, the text after the eighth comma.
std::optional<EmbeddedCue> eventCue(std::string_view fields, int64_t ptsMs, int64_t durationMs) {
  // Only the first eight commas are consumed, so commas inside the text survive. Example:
  // "3,0,Default,,0,0,0,,Hi, there" gives the text "Hi, there". Fewer than eight commas gives
  // nullopt.
  size_t at = 0;
  for (int i = 0; i < kEventFieldsBeforeText; ++i) {
    const size_t comma = fields.find(',', at);
    if (comma == std::string_view::npos) return std::nullopt;
    at = comma + 1;
  }
  EmbeddedCue cue;
  cue.startMs = ptsMs;
  // A duration of zero or less leaves endMs unset, so the cue lasts until it is replaced.
  if (durationMs > 0) cue.endMs = ptsMs + durationMs;
  cue.text = Parser::normalisedLines(SubtitlePacketParser::plainAssText(fields.substr(at)));
  cue.overlaps = true;
  return cue;
}

// Whole "Dialogue:" lines, each with its own times: one cue spanning them.
std::optional<EmbeddedCue> dialogueCue(std::string_view text) {
  // Each segment runs from just after one "Dialogue:" to the next one, or to the end. Segments are
  // merged into one cue: the earliest start, the latest end, and the non-empty lines joined.
  // Example: 1000–3000 "A" and 2000–5000 "B" give 1000–5000 "A\nB". If no segment parses, the
  // result is nullopt.
  std::optional<EmbeddedCue> cue;
  size_t at = text.find(kDialogue);
  while (at != std::string_view::npos) {
    const size_t from = at + kDialogue.size();
    const size_t next = text.find(kDialogue, from);
    const std::shared_ptr<StItem> item =
        StHelper::getPureAssText(text.substr(from, next == std::string_view::npos ? next : next - from));
    // The position advances before the check for an unparsable item, so a bad segment is skipped
    // rather than retried forever.
    at = next;
    if (!item) continue;
    const std::string line = Parser::normalisedLines(item->subTitle);
    if (!cue) {
      // Aggregate order: start, end, text, overlaps.
      cue = EmbeddedCue{item->startStamp, item->endStamp, line, true};
      continue;
    }
    cue->startMs = std::min(cue->startMs, item->startStamp);
    cue->endMs = std::max(*cue->endMs, item->endStamp);
    if (!line.empty()) cue->text += (cue->text.empty() ? "" : "\n") + line;
  }
  return cue;
}

std::optional<EmbeddedCue> assCue(std::string_view text, int64_t ptsMs, int64_t durationMs) {
  const size_t lead = text.find_first_not_of(" \t\r\n");
  // Leading blanks and line ends are skipped before looking for the marker. Anything else is read
  // as bare event fields timed by the packet.
  if (lead != std::string_view::npos && text.substr(lead, kDialogue.size()) == kDialogue) return dialogueCue(text);
  return eventCue(text, ptsMs, durationMs);
}

// `name` must be lowercase. Uppercase letters in the text are folded by adding 32. The name must
// be followed by the end of the text, ">" or a blank. So "I>" and "font color=red>" match, while
// "img>" does not match "i".
bool startsWithTag(std::string_view text, std::string_view name) {
  if (text.size() < name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? c + 32 : c) != name[i]) return false;
  }
  const std::string_view rest = text.substr(name.size());
  return rest.empty() || rest.front() == '>' || rest.front() == ' ';
}

}  // namespace

bool SubtitlePacketParser::isTextCodec(std::string_view codecName) {
  // The descriptor lookup needs a NUL-terminated name, hence the copy. An unknown name gives a
  // null descriptor and false.
  const std::string name(codecName);
  const AVCodecDescriptor* d = avcodec_descriptor_get_by_name(name.c_str());
  return d != nullptr && d->type == AVMEDIA_TYPE_SUBTITLE && (d->props & AV_CODEC_PROP_TEXT_SUB) != 0;
}

std::string SubtitlePacketParser::plainAssText(std::string_view text) {
  // Override blocks go first, then the escapes. Example: "a\Nb\hc" becomes "a\nb c". A backslash
  // at the very end is kept as it is.
  const std::string plain = StHelper::removeOverrideBlocks(text);
  std::string out;
  out.reserve(plain.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    if (plain[i] == '\\' && i + 1 < plain.size()) {
      const char code = plain[i + 1];
      if (code == 'N' || code == 'n' || code == 'h') {
        out.push_back(code == 'N' ? '\n' : ' ');
        ++i;
        continue;
      }
    }
    out.push_back(plain[i]);
  }
  return out;
}

std::string SubtitlePacketParser::withoutTags(std::string_view text) {
  static constexpr std::array<std::string_view, 5> kTags{"i", "b", "u", "s", "font"};
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // `inner` runs up to and including ">", which is the terminator startsWithTag looks for. With
    // no ">" further on, `inner` is empty and the "<" is kept. Example: "<I>Hi</i> <3" becomes "Hi
    // <3".
    if (text[i] == '<') {
      const size_t close = text.find('>', i);
      std::string_view inner = close == std::string_view::npos ? std::string_view() : text.substr(i + 1, close - i);
      // A closing tag is matched by the same names once its "/" is removed.
      if (!inner.empty() && inner.front() == '/') inner.remove_prefix(1);
      const bool known =
          std::any_of(kTags.begin(), kTags.end(), [&](std::string_view t) { return startsWithTag(inner, t); });
      if (known) {
        // Jumps to the ">", and the loop's increment moves past it.
        i = close;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::optional<EmbeddedCue> SubtitlePacketParser::cueFromPacket(std::string_view codecName, std::string_view data,
                                                               int64_t ptsMs, int64_t durationMs) {
  // Bitmap and unknown codecs produce no cue at all.
  if (!isTextCodec(codecName)) return std::nullopt;
  std::string_view text = data;
  if (codecName == "mov_text") {
    if (data.size() < 2) return std::nullopt;
    // The first two bytes are a big-endian length: 0x00 0x05 gives 5. Bytes after that many text
    // bytes (style boxes) are ignored.
    const size_t length = (static_cast<uint8_t>(data[0]) << 8) | static_cast<uint8_t>(data[1]);
    // A length reaching past the packet gives nullopt instead of reading beyond it.
    if (length > data.size() - 2) return std::nullopt;
    text = data.substr(2, length);
  }
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  // Trailing NULs have already been cut from `text` at this point. Text that is not UTF-8 still
  // gives a cue with the packet's timing but no text, so the old subtitle is cleared instead of
  // showing garbage.
  if (!SubtitleTextDecoder::isValidUtf8(text)) {
    EmbeddedCue blank;
    blank.startMs = ptsMs;
    if (durationMs > 0) blank.endMs = ptsMs + durationMs;
    blank.overlaps = isAss(codecName);
    return blank;
  }
  if (isAss(codecName)) return assCue(text, ptsMs, durationMs);
  EmbeddedCue cue;
  cue.startMs = ptsMs;
  if (durationMs > 0) cue.endMs = ptsMs + durationMs;
  // mov_text has no inline tags, so its text is kept as it is. Other formats lose their
  // SubRip-style tags.
  cue.text = normalisedLines(codecName == "mov_text" ? std::string(text) : withoutTags(text));
  return cue;
}
