#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/DecoderPacket.h"
#include "engine/MediaPreview.h"
#include "engine/PlayRequest.h"
#include "engine/TAVDecoderShared.h"

class AvDecoderParent;
class ThreadVideo;

// Frees a packet handed out by Read_Subtitle_Packet.
struct DecoderPacketFree {
  void operator()(DecoderPacket* packet) const { avdecoder_packet_free(packet); }
};
using SubtitlePacketPtr = std::unique_ptr<DecoderPacket, DecoderPacketFree>;

// The player core: the one object through which the program uses the
// playback engine. It owns the shared record and the PCM ring, probes
// media items, starts a play by creating the video worker, forwards the
// player screen's controls to it and reads embedded subtitle packets.
// Every operation is called on the main thread.
class AvDecoderLib {
 public:
  AvDecoderLib();
  ~AvDecoderLib();
  AvDecoderLib(const AvDecoderLib&) = delete;
  AvDecoderLib& operator=(const AvDecoderLib&) = delete;

  void setInitMediaInfo();
  // The shared record. No copy of it is handed out: while a play runs the
  // workers write it, and another thread reads only the fields it needs,
  // as the record's declaration says.
  TAVDecoderShared* get_shareinfo() { return &sharedinfo_; }

  AvDecoderParent* videoParent() const { return videoParent_.load(); }
  void setVideoParent(AvDecoderParent* parent) { videoParent_ = parent; }
  const std::vector<StreamTitle>& FileStreamInfo() const { return FileStreamInfo_; }
  void setFileStreamInfo(std::vector<StreamTitle> titles) { FileStreamInfo_ = std::move(titles); }
  int32_t totalstreamnum() const { return totalstreamnum_; }
  void setTotalstreamnum(int32_t count) { totalstreamnum_ = count; }

  // Probes the item: stream list, size, duration, texts and validity.
  // Only while no play runs. Returns 0.
  int codec_get_preview(MediaPreview& item);
  // Prepares a play of the item `request` describes for the player screen
  // `parent` and creates the video worker, which opens the media and
  // starts at the item's current time.
  void codec_init(AvDecoderParent* parent, PlayRequest request);
  // The request of the current (or last) play. Main thread.
  const PlayRequest& playRequest() const { return request_; }
  void codec_start(int32_t ms);
  void codec_pause();
  void codec_continue();
  void codec_seek_prepare();
  void codec_stop();
  void setChannel(int32_t channel);
  void setVolume(float volume);
  // The embedded subtitle packet due at `ms` (within 200 ms), or none.
  SubtitlePacketPtr Read_Subtitle_Packet(int32_t ms);
  // Remuxes the video of `inname` from `start` to `end` seconds into
  // `outname`: the time in ms of the first packet copied, or -1.
  int64_t TransCode_to_mp4_endtime_inname_outname_wantvideo_wantaudio(int32_t start, int32_t end, const char* inname,
                                                                      const char* outname, int32_t wantvideo,
                                                                      int32_t wantaudio);

  // The video worker of the current play, or null.
  ThreadVideo* videoThread() const { return vthread_.get(); }
  // The serial of the play running, 0 when none: each codec_init starts a
  // play with a new serial, codec_stop ends it. Main thread.
  uint64_t playSerial() const { return liveSerial_; }
  // Runs `report` of the play `serial` on the main thread, unless that
  // play has been stopped or replaced by then: a report of an earlier play
  // is dropped, so it never acts on a later one. Any thread.
  void postReport(uint64_t serial, std::function<void(AvDecoderLib&)> report);

 private:
  TAVDecoderShared sharedinfo_;
  PlayRequest request_;
  std::vector<StreamTitle> FileStreamInfo_;
  int32_t totalstreamnum_ = 0;
  std::unique_ptr<ThreadVideo> vthread_;
  // Stopped plays whose open was left to finish alone, kept until their
  // threads have ended. Main thread.
  std::vector<std::unique_ptr<ThreadVideo>> leftOpening_;
  std::vector<uint8_t> Pcm_Out_Buf_;
  std::atomic<AvDecoderParent*> videoParent_{nullptr};
  // Main thread: the last serial handed out, and the one of the play running.
  uint64_t lastSerial_ = 0;
  uint64_t liveSerial_ = 0;
  // Tells posted reports whether this object still exists.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
