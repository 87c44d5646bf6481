#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <vector>

class ResourceObject;

// Turns the web service's TV and radio lists into stream records and keeps
// them in the stream store (CoreDataFactory), with the countries met saved
// in the settings. A refresh replaces the non-favourite rows of its kinds;
// an entry that is already a favourite is updated in place, not added twice.
class JsonToCRCManager {
 public:
  using Records = std::vector<std::shared_ptr<ResourceObject>>;

  // `entries` is the list (an array of objects); anything else gives no records.
  static Records getTVDataFromDictionary(const nlohmann::json& entries);
  static Records getRadioDataFromDictionary(const nlohmann::json& entries);
  // The bundle's "tvdata.json" and "radiodata.json", when there are such files.
  static Records getTVDataFromFile();
  static Records getRadioDataFromFile();
  // The object itself; a null object gives the empty text.
  static nlohmann::json getItemDetailFromDictionary(const nlohmann::json& object);
};
