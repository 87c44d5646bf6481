/*
 * Parses the web service's TV and radio lists and writes them into the stream store inside one
 * transaction. Each parse clears the rows of its kind (radio also clears kind 3), stores every
 * entry whose Valid member is boolean true as a ResourceObject, and saves the countries met, in
 * first-met order, to the settings under the kind. The file variants parse bundled JSON first and
 * hand the value to the same path.
 */
#include "network/JsonToCRCManager.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_set>

#include "app/DataHelper.h"
#include "media/CoreDataFactory.h"
#include "media/ResourceObject.h"
#include "platform/base/Bundle.h"
#include "platform/base/Logger.h"

namespace {

constexpr base::Logger kLog("network/streams");

struct ListKeys {
  const char* name;
  const char* address;
  const char* country;
  int kind;
};
// Kind 1 is TV and 2 is radio; radio entries whose country contains Music: become kind 3, which
// has no key set of its own.
constexpr ListKeys kTV{"TVName", "TVAddress", "TVCountry", 1};
constexpr ListKeys kRadio{"RadioName", "RadioAddress", "RadioCountry", 2};

std::string textMember(const nlohmann::json& entry, const char* key) {
  auto it = entry.find(key);
  // A missing member, or one that is not a string, reads as empty text, so a partial entry is
  // still stored.
  return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The countries met, each once, in the order first met; a set answers
// "met already?" so a list of many countries stays linear.
struct CountryList {
  base::Value::Array list;
  std::unordered_set<std::string> met;
  void addOnce(const std::string& text) {
    if (met.insert(text).second) list.emplace_back(text);
  }
};

// One valid entry into a record, stored; its country text goes to `countries`.
std::shared_ptr<ResourceObject> storeEntry(const nlohmann::json& entry, const ListKeys& keys, int index,
                                           CountryList& countries, CountryList* musicCountries,
                                           store::Database* context) {
  const std::string group = textMember(entry, "GroupDesc");
  auto record =
      std::make_shared<ResourceObject>(textMember(entry, keys.name), textMember(entry, keys.address), group, keys.kind);
  // The record keeps the raw country; only the country list sees an entry marked others under its
  // group, e.g. country others with GroupDesc News lists News.
  std::string country = textMember(entry, keys.country);
  record->setResourceCountry(country);
  if (country == "others") country = group;
  // Only the radio list splits out music: a TV country containing Music: stays in the ordinary
  // list.
  if (musicCountries && country.find("Music:") != std::string::npos) {
    record->setRscType(3);
    musicCountries->addOnce(country);
  } else {
    countries.addOnce(country);
  }
  record->setIndex(index);
  // After the refresh cleared the list's other rows only favourites remain:
  // a match is a favourite, updated in place and keeping its flag.
  CoreDataFactory::saveResourceItem_withManagedContext_clearFav(*record, context, false);
  return record;
}

JsonToCRCManager::Records parseList(const nlohmann::json& entries, const ListKeys& keys) {
  JsonToCRCManager::Records records;
  store::Database* context = CoreDataFactory::managedObjectContext();
  const bool radio = keys.kind == 2;
  if (context) context->exec("BEGIN");
  // The clearing runs even when entries is not an array, so such input empties the kind and saves
  // empty country lists.
  CoreDataFactory::clearCoreData(keys.kind);
  if (radio) CoreDataFactory::clearCoreData(3);
  CountryList countries, music;
  if (entries.is_array()) {
    for (const auto& entry : entries) {
      if (!entry.is_object()) continue;
      auto valid = entry.find("Valid");
      // Valid must be the boolean true; a string "true" or a missing member skips the entry.
      if (valid == entry.end() || !valid->is_boolean() || !valid->get<bool>()) continue;
      // The index counts stored entries only: for [valid, invalid, valid] the two records get
      // indices 0 and 1.
      records.push_back(
          storeEntry(entry, keys, static_cast<int>(records.size()), countries, radio ? &music : nullptr, context));
    }
  }
  DataHelper::saveCountryList_byKey(countries.list, keys.kind);
  if (radio) DataHelper::saveCountryList_byKey(music.list, 3);
  // Without a store context there is no transaction; a failed commit is only logged, and the
  // records are returned anyway.
  if (context && !context->exec("COMMIT"))
    kLog.error("Unresolved error saving queueItems %s, %s", context->lastError().c_str(), context->path().c_str());
  return records;
}

JsonToCRCManager::Records parseFile(const char* name, const ListKeys& keys) {
  auto path = base::Bundle::main().pathForResource(name, "json");
  if (!path) return {};
  std::ifstream in(*path);
  // Parsing without exceptions: bad JSON gives a discarded value, and the store is left untouched.
  auto list = nlohmann::json::parse(in, nullptr, false);
  if (list.is_discarded()) {
    kLog.warn("%s is not a stream list", path->c_str());
    return {};
  }
  return parseList(list, keys);
}

}  // namespace

JsonToCRCManager::Records JsonToCRCManager::getTVDataFromDictionary(const nlohmann::json& entries) {
  return parseList(entries, kTV);
}

JsonToCRCManager::Records JsonToCRCManager::getRadioDataFromDictionary(const nlohmann::json& entries) {
  return parseList(entries, kRadio);
}

JsonToCRCManager::Records JsonToCRCManager::getTVDataFromFile() { return parseFile("tvdata", kTV); }
JsonToCRCManager::Records JsonToCRCManager::getRadioDataFromFile() { return parseFile("radiodata", kRadio); }

nlohmann::json JsonToCRCManager::getItemDetailFromDictionary(const nlohmann::json& object) {
  // A null object becomes the empty string, so the caller always gets a JSON value to read.
  return object.is_null() ? nlohmann::json("") : object;
}
