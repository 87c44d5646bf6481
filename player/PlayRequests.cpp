/*
 * Builds the engine's inputs from a library item and copies a probe's results back into that item.
 * playRequestFor reads the item's fields and adds device facts and settings from AppConfig and
 * DataHelper. previewItem fills a MediaPreview from the item, lets the decoder fill that same
 * struct in place, then writes the probed fields back to the item.
 */
#include "player/PlayRequests.h"

#include "app/AppConfig.h"
#include "app/DataHelper.h"
#include "engine/AvDecoderLib.h"
#include "media/MediaItem.h"

PlayRequest PlayRequests::playRequestFor(const MediaItem& item) {
  PlayRequest request;
  // A missing path is passed on as an empty string.
  request.mediaPath = item.mediaPath().value_or("");
  request.httpHeaders = item.httpHeaders();
  request.spItem = item.spItem();
  request.width = item.width();
  request.height = item.height();
  request.currentTime = item.currentTime();
  request.videoIndex = item.videoIndex();
  request.audioIndex = item.audioIndex();
  request.subtitleIndex = item.subtitleIndex();
  request.videoValid = item.videoValid();
  request.ishw = item.ishw();
  request.numberOfCores = AppConfig::getNumberOfCores();
  request.iosVersion = AppConfig::getIOSVersion();
  request.isChinese = AppConfig::isChinese();
  request.useDeblock = DataHelper::useDeblock();
  return request;
}

void PlayRequests::previewItem(AvDecoderLib& decoder, MediaItem& item) {
  MediaPreview preview;
  preview.mediaPath = item.mediaPath().value_or("");
  preview.httpHeaders = item.httpHeaders();
  preview.fileSize = item.fileSize();
  preview.width = item.width();
  preview.height = item.height();
  preview.totalTime = item.totalTime();
  preview.videoInfo = item.videoInfo();
  preview.audioInfo = item.audioInfo();
  preview.videoValid = item.videoValid();
  preview.audioValid = item.audioValid();
  // The probe answers through the same struct it was given, so any field it leaves alone returns
  // the item's own value.
  decoder.codec_get_preview(preview);
  // Only size, total time, track info and the two validity flags go back; path, headers and file
  // size are inputs only.
  item.setWidth(preview.width);
  item.setHeight(preview.height);
  item.setTotalTime(preview.totalTime);
  item.setVideoInfo(preview.videoInfo);
  item.setAudioInfo(preview.audioInfo);
  item.setVideoValid(preview.videoValid);
  item.setAudioValid(preview.audioValid);
}
