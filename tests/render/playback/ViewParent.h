#pragma once

#include <atomic>
#include <memory>

#include "engine/AvDecoderLib.h"
#include "engine/AvDecoderParent.h"
#include "engine/MediaPreview.h"
#include "engine/PlayRequest.h"
#include "platform/base/PlayClock.h"
#include "render/EAGLView.h"

namespace rendertest {

// The engine's parent for a play drawn through a real video view, as the
// player screen does it: the view owns the frame slots and draws each
// picture the display worker hands over.
class ViewParent : public AvDecoderParent {
 public:
  ViewParent(AvDecoderLib* lib, std::shared_ptr<EAGLView> view) : lib_(lib), view_(std::move(view)) {}

  void drawToScreen(int slot) override {
    view_->Opengl_Take_Buffer(slot);
    ++draws_;
  }
  void Opengl_Init_Yuvbuf_VC(AvDecoderLib* lib) override { view_->Opengl_Init_Yuvbuf(lib->get_shareinfo()); }
  void Opengl_Release_Yuvbuf_VC(AvDecoderLib* lib) override {
    view_->Opengl_Release_Yuvbuf(lib->get_shareinfo());
    ++releases_;
  }
  void StopPlayAndSwitchView() override { ++stops_; }
  void loadStreamMediaStart() override {}
  void loadStreamMediaSucceed() override {}
  void fillMediaInfo() override {}
  void pausePlay() override {
    if (lib_->get_shareinfo()->iPlaying == 1) lib_->codec_pause();
  }
  float playSpeed() const override { return 1.0f; }
  bool loadingViewIsHidden() const override { return true; }

  int draws() const { return draws_.load(); }
  int stops() const { return stops_.load(); }
  int releases() const { return releases_.load(); }

  // Probes `path` and starts it with the first stream of each kind, paced
  // on `clock` (null: the real clock).
  void play(const std::string& path, std::shared_ptr<base::PlayClock> clock = nullptr) {
    MediaPreview item;
    item.mediaPath = path;
    lib_->codec_get_preview(item);
    TAVDecoderShared& sh = *lib_->get_shareinfo();
    sh.need_sw_video = sh.need_sw_audio = sh.need_sw_subtitle = 1;
    PlayRequest request;
    request.mediaPath = path;
    request.width = item.width;
    request.height = item.height;
    request.videoValid = item.videoValid;
    request.videoIndex = request.audioIndex = request.subtitleIndex = -2;
    request.playClock = std::move(clock);
    lib_->setVideoParent(this);
    lib_->codec_init(this, request);
  }

 private:
  AvDecoderLib* lib_;
  std::shared_ptr<EAGLView> view_;
  std::atomic<int> draws_{0}, stops_{0}, releases_{0};
};

}  // namespace rendertest
