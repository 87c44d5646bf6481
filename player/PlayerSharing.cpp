/*
 * Builds the share content for a library item and shows the sharing client's sheet with it.
 * contentFor combines the item's name, the fixed title, description and media type, and the
 * homepage from the main bundle's Info dictionary. The picture is turned into PNG bytes by
 * NowPlayingPublisher::writeArtwork and a file read. share hands that content to ShareClient and
 * only logs the outcome.
 */
#include "player/PlayerSharing.h"

#include <fstream>
#include <iterator>

#include "media/MediaItem.h"
#include "platform/base/Bundle.h"
#include "platform/base/Logger.h"
#include "platform/share/ShareClient.h"
#include "player/NowPlayingPublisher.h"

namespace {

const base::Logger logger("player/share");

// Reads the whole file; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Empty when the key is missing or its value is not a string.
std::string homepage() {
  const auto value = base::Bundle::main().objectForInfoDictionaryKey("PetrelHomepage");
  const std::string* text = value ? value->asString() : nullptr;
  return text ? *text : std::string();
}

}  // namespace

share::ShareContent PlayerSharing::contentFor(const MediaItem& item, const std::shared_ptr<ui::Image>& picture) {
  share::ShareContent content;
  content.content = content.defaultContent = item.itemName().value_or("");
  content.title = kTitle;
  content.url = homepage();
  content.description = kDescription;
  content.mediaType = kMediaType;
  // The picture is written to "share.png" and read back; without a written path imagePng stays
  // empty.
  if (const auto png = NowPlayingPublisher::writeArtwork(picture, "share.png")) content.imagePng = fileBytes(*png);
  return content;
}

void PlayerSharing::share(ui::View* container, const MediaItem& item, const std::shared_ptr<ui::Image>& picture) {
  share::ShareClient::shared().showShareActionSheet(
      container, contentFor(item, picture),
      [](const std::string&, share::ResponseState state, const share::ShareError& error) {
        // Only Success and Fail are logged; any other state passes silently.
        if (state == share::ResponseState::Success)
          logger.info("分享成功");
        else if (state == share::ResponseState::Fail)
          logger.info("分享失败,错误码:%d,错误描述:%s", error.code, error.description.c_str());
      });
}
