/*
 * Builds the item a stream record is played as, checks an address against the engine's input
 * rules, and stores a playing stream in the library's saved-stream map. The three functions are
 * static and share no state. saveFavourite changes the library's map and then has the library
 * write it out.
 */
#include "player/StreamPlay.h"

#include "media/MediaItem.h"
#include "media/ResourceObject.h"
#include "platform/base/UrlText.h"
#include "remux/InputOpener.h"

std::shared_ptr<MediaItem> StreamPlay::itemFor(const ResourceObject& record) {
  auto item = std::make_shared<MediaItem>();
  item->setItemName(base::url::withoutCredentials(record.resourceName().value_or("")));
  item->setMediaPath(record.resourceAddress().value_or(""));
  item->setSpItem(kItemStream);
  item->setAudioInfo(std::string());
  item->setVideoInfo(std::string());
  item->setAudioValid(1);
  item->setVideoValid(ResourceObject::showsVideo(record.rscType()) ? 1 : 0);
  item->setSubtitleIndex(-1);
  return item;
}

bool StreamPlay::engineAccepts(const std::string& address, std::string* why) {
  if (!base::url::hasScheme(address)) {
    if (why) *why = "not a network address";
    return false;
  }
  std::string url;
  AVDictionary* options = nullptr;
  const int ret = InputOpener::prepare(address.c_str(), &url, &options, why);
  // Only the verdict is wanted here, so the options that prepare filled in are freed at once.
  // av_dict_free accepts a dictionary left null.
  av_dict_free(&options);
  // prepare signals refusal with a negative result and fills in `why` itself.
  return ret >= 0;
}

bool StreamPlay::saveFavourite(MediaFactory& library, MediaItem& item, bool systemPlayer) {
  const std::string path = item.mediaPath().value_or("");
  // A missing or empty name is replaced by the address without credentials, so the map key is
  // empty only when the address is.
  if (!item.itemName() || item.itemName()->empty()) item.setItemName(base::url::withoutCredentials(path));
  const std::string name = *item.itemName();
  MediaFactory::StreamMap& streams = library.savedStreams();
  // Checked before the assignment, because operator[] would insert the name and make the answer
  // always true.
  const bool already = streams.count(name) != 0;
  streams[name] = systemPlayer ? path + ResourceObject::kSystemPlayerMarker : path;
  library.saveFavedStreamToFile();
  return already;
}
