#pragma once

#include <atomic>
#include <memory>
#include <string>

// One network stream to play: its name, its address and its kind.
//   rscType 0 not classified, 1 video, 2 radio, 3 music radio, 4 seekable video.
// The country, group, favourite flag and index come from the stream lists
// of the web service and their store. Made and read on the main thread;
// rscType is atomic all the same.
class ResourceObject {
 public:
  ResourceObject() = default;
  // init:withAddress:withGroup:withType:
  ResourceObject(std::string name, std::string address, std::string group, int type);
  ResourceObject(const ResourceObject& other);
  ResourceObject& operator=(const ResourceObject& other);

  const std::string& resourceName() const { return resourceName_; }
  void setResourceName(std::string v) { resourceName_ = std::move(v); }
  const std::string& resourceAddress() const { return resourceAddress_; }
  void setResourceAddress(std::string v) { resourceAddress_ = std::move(v); }
  const std::string& resourceCountry() const { return resourceCountry_; }
  void setResourceCountry(std::string v) { resourceCountry_ = std::move(v); }
  const std::string& resourceGroup() const { return resourceGroup_; }
  void setResourceGroup(std::string v) { resourceGroup_ = std::move(v); }
  bool faved() const { return faved_; }
  void setFaved(bool v) { faved_ = v; }
  int index() const { return index_; }
  void setIndex(int v) { index_ = v; }
  int rscType() const { return rscType_.load(); }
  void setRscType(int v) { rscType_.store(v); }

  // The row picture for the kind: "text_lock.png" (0, 1), "text-lock.png"
  // (2, 3), empty for any other kind.
  std::string getImageForListView() const;
  // Stores the record in the stream store with its favourite flag cleared.
  void saveResource();

 private:
  std::string resourceName_;
  std::string resourceAddress_;
  std::string resourceCountry_;
  std::string resourceGroup_;
  bool faved_ = false;
  int index_ = 0;
  std::atomic<int> rscType_{0};
};
