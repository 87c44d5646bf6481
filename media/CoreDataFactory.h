#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/Database.h"

class ResourceObject;

// The stream store: one SQLite file, "zelvData.sqlite" in the caches
// folder, with the table "ResourceItems". Every value from outside reaches
// SQL as a bound parameter. The store opens on first use and stays open;
// all calls come from the main thread.
class CoreDataFactory {
 public:
  using Records = std::vector<std::shared_ptr<ResourceObject>>;

  static std::string applicationDocumentsDirectory();
  static std::string applicationCachedDocumentsDirectory();
  static std::string storePath();

  // The open store, or nullptr (logged) when it cannot be opened. A damaged
  // file is moved aside and a new store made.
  static store::Database* managedObjectContext();
  // Closes the store; the next use opens it again (after the caches folder
  // changed, and between tests).
  static void closeStore();

  // Deletes every row of that kind that is not a favourite.
  static void clearCoreData(int kind);
  // Fetches sort by "index"; a failed fetch leaves `out` as it was.
  static void getResourceByFaved_ByType_toArray(bool faved, int kind, Records& out);
  static void getResourceByCountry_ByGroup_ByType_toArray(const std::string& country, const std::string& group,
                                                          int kind, Records& out);
  static Records loadResourceItemsByType_andCountry(int kind, const std::optional<std::string>& country);
  static void getGroupsByCountry_ByType_toArray(const std::string& country, int kind, std::vector<std::string>& out);

  static bool addResourceItem_withManagedContext(const ResourceObject& record, store::Database* context);
  // Inserts (answers true), or updates the row with the same name and
  // address (answers false): address, group and country from the record;
  // with clearFav the row takes the record's favourite flag, else the
  // record takes the row's. Kind and index stay.
  static bool saveResourceItem_withManagedContext_clearFav(ResourceObject& record, store::Database* context,
                                                           bool clearFav);

  // The stored form of an address: a reversible byte scramble, so the file
  // does not list the addresses in plain text.
  static std::string scrambleAddress(std::string_view address);
  static std::string unscrambleAddress(std::string_view stored);
};
