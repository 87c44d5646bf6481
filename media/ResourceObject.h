#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

// One network stream to play: its display name, its address and its kind
// (rscType). The stream page and the favourites list make one for the
// stream picked and hand it to the player screen. The country, group,
// favourite flag and index belong to the web-service stream lists.
//
// Made and read on the main thread; rscType is atomic all the same.
class ResourceObject {
 public:
  using Text = std::optional<std::string>;

  // rscType values.
  enum Kind : int {
    kUnclassified = 0,
    kVideoStream = 1,
    kRadioStream = 2,
    kMusicRadioStream = 3,
    kSeekableVideo = 4,
  };
  // An address ending with this asks the player to use the system player.
  static constexpr const char* kSystemPlayerMarker = "#forsys";

  ResourceObject() = default;
  ResourceObject(Text name, Text address, Text group, int type);
  ResourceObject(const ResourceObject& other);
  ResourceObject& operator=(const ResourceObject& other);
  static std::shared_ptr<ResourceObject> init_withAddress_withGroup_withType(const Text& name, const Text& address,
                                                                             const Text& group, int type);

  const Text& resourceName() const { return resourceName_; }
  void setResourceName(Text name) { resourceName_ = std::move(name); }
  const Text& resourceAddress() const { return resourceAddress_; }
  void setResourceAddress(Text address) { resourceAddress_ = std::move(address); }
  const Text& resourceCountry() const { return resourceCountry_; }
  void setResourceCountry(Text country) { resourceCountry_ = std::move(country); }
  const Text& resourceGroup() const { return resourceGroup_; }
  void setResourceGroup(Text group) { resourceGroup_ = std::move(group); }
  bool faved() const { return faved_; }
  void setFaved(bool faved) { faved_ = faved; }
  int index() const { return index_; }
  void setIndex(int index) { index_ = index; }
  int rscType() const { return rscType_.load(); }
  void setRscType(int type) { rscType_ = type; }

  // The bundle image for a list row of this kind: "text_lock.png" for
  // kinds 0 and 1, "text-lock.png" for 2 and 3, none for any other.
  std::optional<std::string> getImageForListView() const;

  // Kinds the player shows as video (and keeps the screen lit for): 1, 4.
  static bool showsVideo(int type) { return type == kVideoStream || type == kSeekableVideo; }
  // Removes a trailing "#forsys" from the address; answers whether there
  // was one.
  bool takeSystemPlayerMarker();
  // Keeps this stream in the stream store, not as a favourite.
  void saveResource();

 private:
  Text resourceName_;
  Text resourceAddress_;
  Text resourceCountry_;
  Text resourceGroup_;
  bool faved_ = false;
  int index_ = 0;
  std::atomic<int> rscType_{kUnclassified};
};
