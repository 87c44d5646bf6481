/*
 * Tests for CoreDataFactory's SQLite store of TV and radio lists, as filled by JsonToCRCManager
 * from JSON arrays. A separate python3 process reads the file to check the rows, the scrambled
 * addresses and the query plan. The tests also cover country and group listings, favourites kept
 * across refreshes, a damaged file moved aside, and an older schema that gains an index. A
 * SqliteWork counter checks that refreshing grows in proportion to the list. The fixture closes
 * the store after each test, so the next test opens a new file in its own home.
 */
#include "media/CoreDataFactory.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/DataHelper.h"
#include "network/JsonToCRCManager.h"
#include "media/ResourceObject.h"
#include "tests/app/TestHome.h"
#include "tests/support/ScopedGlobals.h"
#include "tests/support/Subprocess.h"

namespace {

using testsupport::Subprocess;

nlohmann::json tvEntry(const std::string& name, const std::string& address, const std::string& country,
                       const std::string& group, bool valid = true) {
  // An entry with "Valid" false is dropped from the stored list.
  return {{"Valid", valid}, {"TVName", name}, {"TVAddress", address}, {"TVCountry", country}, {"GroupDesc", group}};
}

nlohmann::json radioEntry(const std::string& name, const std::string& country, const std::string& group) {
  // The radio address is built from the name, so each name gets its own address.
  return {{"Valid", true},
          {"RadioName", name},
          {"RadioAddress", "http://r/" + name},
          {"RadioCountry", country},
          {"GroupDesc", group}};
}

// Counts the work of every SQLite connection opened while it is alive, in
// units of 100 steps of SQLite's virtual machine: how much the statements
// did, whatever the machine's speed or load.
class SqliteWork {
 public:
  // sqlite3_auto_extension runs onOpen for every connection opened afterwards in this process, and
  // the destructor cancels that registration.
  SqliteWork() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&onOpen)); }
  ~SqliteWork() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&onOpen)); }
  SqliteWork(const SqliteWork&) = delete;
  SqliteWork& operator=(const SqliteWork&) = delete;
  static uint64_t units() { return units_.load(); }

 private:
  static int onOpen(sqlite3* db, const char**, const sqlite3_api_routines*) {
    // SQLite calls onProgress about every 100 virtual machine instructions. Returning 0 lets the
    // statement go on, while a non-zero result would interrupt it.
    sqlite3_progress_handler(db, 100, &onProgress, nullptr);
    return SQLITE_OK;
  }
  static int onProgress(void*) {
    ++units_;
    return 0;
  }
  // The counter is shared by all instances and never reset, so callers take the difference between
  // two readings.
  static inline std::atomic<uint64_t> units_{0};
};

class CoreDataFactoryTest : public ::testing::Test {
 protected:
  // The rows as another program reads the file: "name|kind|faved|index|country|address bytes" per row.
  std::vector<std::string> rowsFromPython() {
    std::string out, err;
    // bytes(...).hex() prints the address blob as lower-case hex. Rows are ordered by type, then
    // index, then name.
    const int status = Subprocess::run(
        {"python3", "-c",
         "import sqlite3, sys\n"
         "db = sqlite3.connect(sys.argv[1])\n"
         "for r in db.execute('SELECT resourceName, rscType, faved, \"index\", resourceCountry, resourceAddress"
         " FROM ResourceItems ORDER BY rscType, \"index\", resourceName'):\n"
         "    print('|'.join(str(x) for x in r[:5]) + '|' + bytes(r[5]).hex())\n",
         CoreDataFactory::storePath()},
        &out, &err);
    EXPECT_EQ(status, 0) << err;
    std::vector<std::string> rows;
    // Splits the output at each "\n". Text after the last newline is not kept.
    for (size_t start = 0, nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
      rows.push_back(out.substr(start, nl - start));
    return rows;
  }

  // Two lower-case hex digits per byte, the same form as Python's bytes.hex(), so the rows can be
  // compared as strings.
  static std::string hex(const std::string& bytes) {
    std::string out;
    char buf[3];
    for (unsigned char c : bytes) {
      std::snprintf(buf, sizeof buf, "%02x", c);
      out += buf;
    }
    return out;
  }

  testsupport::TestHome home;
  // Closes the store at the end of each test, even when an assertion returns early.
  testsupport::OnScopeExit<void (*)()> close{&CoreDataFactory::closeStore};
};

TEST_F(CoreDataFactoryTest, ListIsStoredAndReadBackByAnotherProgram) {
  const auto records = JsonToCRCManager::getTVDataFromDictionary(nlohmann::json::array({
      tvEntry("News", "http://tv/news", "France", "Info"),
      tvEntry("Gone", "http://tv/gone", "France", "Info", false),
      {{"Valid", "yes"}, {"TVName", "Text flag"}},
      tvEntry("Local", "http://tv/local", "others", "Regional"),
      tvEntry("x'); DROP TABLE ResourceItems;--", "http://tv/\"quoted\"", "France", "Info"),
  }));
  // Of the five entries, the invalid one and the one whose "Valid" is the string "yes" are not
  // stored, which leaves three.
  ASSERT_EQ(records.size(), 3u);
  CoreDataFactory::closeStore();  // everything must already be in the file

  const auto rows = rowsFromPython();
  ASSERT_EQ(rows.size(), 3u);
  // The index counts stored entries in list order: News 0, Local 1. The quoted name gets 2 and so
  // sorts last.
  EXPECT_EQ(rows[0], "News|1|0|0|France|" + hex(CoreDataFactory::scrambleAddress("http://tv/news")));
  EXPECT_EQ(rows[1], "Local|1|0|1|others|" + hex(CoreDataFactory::scrambleAddress("http://tv/local")));
  // The quoting name is stored as literal text, and the table survives.
  EXPECT_EQ(rows[2].substr(0, rows[2].find('|')), "x'); DROP TABLE ResourceItems;--");
  EXPECT_EQ(rows[0].find(hex("http://tv/news")), std::string::npos) << "address stored in clear";

  base::Value::Array countries;
  DataHelper::fetchCountryList_byKey(countries, 1);
  // The country "others" is listed under its group, "Regional".
  ASSERT_EQ(countries.size(), 2u);  // "others" is replaced by the group
  EXPECT_EQ(*countries[0].asString(), "France");
  EXPECT_EQ(*countries[1].asString(), "Regional");

  const auto france = CoreDataFactory::loadResourceItemsByType_andCountry(1, std::string("France"));
  ASSERT_EQ(france.size(), 2u);
  EXPECT_EQ(france[0]->resourceAddress(), "http://tv/news");
  EXPECT_EQ(france[1]->resourceAddress(), "http://tv/\"quoted\"");
  // No country means every record of the type: all three TV rows.
  EXPECT_EQ(CoreDataFactory::loadResourceItemsByType_andCountry(1, std::nullopt).size(), 3u);
}

TEST_F(CoreDataFactoryTest, RadioListSeparatesMusicAndGroups) {
  JsonToCRCManager::getRadioDataFromDictionary(nlohmann::json::array({
      radioEntry("Talk", "Spain", "Speech"),
      radioEntry("Jazz", "Music:Jazz", "Swing"),
      radioEntry("Pop", "Spain", "Hits"),
      radioEntry("More talk", "Spain", "Speech"),
  }));
  // A country starting "Music:" puts the entry under type 3. The other three stay type 2.
  EXPECT_EQ(CoreDataFactory::loadResourceItemsByType_andCountry(2, std::nullopt).size(), 3u);
  const auto music = CoreDataFactory::loadResourceItemsByType_andCountry(3, std::nullopt);
  ASSERT_EQ(music.size(), 1u);
  EXPECT_EQ(music[0]->resourceName(), "Jazz");

  std::vector<std::string> groups{"stale"};
  // The "stale" entry is replaced, not appended to. Groups come in the order they first appear.
  CoreDataFactory::getGroupsByCountry_ByType_toArray("Spain", 2, groups);
  EXPECT_EQ(groups, (std::vector<std::string>{"Speech", "Hits"}));
  CoreDataFactory::Records speech;
  CoreDataFactory::getResourceByCountry_ByGroup_ByType_toArray("Spain", "Speech", 2, speech);
  ASSERT_EQ(speech.size(), 2u);
  EXPECT_EQ(speech[1]->resourceName(), "More talk");

  base::Value::Array musicCountries;
  DataHelper::fetchCountryList_byKey(musicCountries, 3);
  ASSERT_EQ(musicCountries.size(), 1u);
  EXPECT_EQ(*musicCountries[0].asString(), "Music:Jazz");
}

TEST_F(CoreDataFactoryTest, RefreshKeepsFavouritesWithoutDuplicating) {
  const auto list =
      nlohmann::json::array({tvEntry("A", "http://tv/a", "X", "G"), tvEntry("B", "http://tv/b", "X", "G")});
  JsonToCRCManager::getTVDataFromDictionary(list);
  ResourceObject favourite("B", "http://tv/b", "G", 1);
  favourite.setFaved(true);
  // Saves B's favourite flag over the stored row, with the overwrite flag set to true.
  EXPECT_FALSE(CoreDataFactory::saveResourceItem_withManagedContext_clearFav(
      favourite, CoreDataFactory::managedObjectContext(), true));

  const auto again = JsonToCRCManager::getTVDataFromDictionary(list);
  ASSERT_EQ(again.size(), 2u);
  // The second refresh matches the existing rows instead of adding new ones, and B's record
  // reports the stored favourite flag.
  EXPECT_TRUE(again[1]->faved()) << "the answered record carries the stored flag";
  const auto rows = rowsFromPython();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].substr(0, 6), "A|1|0|");
  EXPECT_EQ(rows[1].substr(0, 6), "B|1|1|");

  CoreDataFactory::Records faved;
  CoreDataFactory::getResourceByFaved_ByType_toArray(true, 1, faved);
  ASSERT_EQ(faved.size(), 1u);
  EXPECT_EQ(faved[0]->resourceName(), "B");
  // Without the overwrite flag the record takes the row's flag.
  ResourceObject plain("B", "http://tv/b", "G2", 1);
  CoreDataFactory::saveResourceItem_withManagedContext_clearFav(plain, CoreDataFactory::managedObjectContext(), false);
  EXPECT_TRUE(plain.faved());
}

// Bytes that are not a database sit where the store goes. Opening moves them aside unchanged to
// movedAsidePath and starts an empty store, which then takes rows.
TEST_F(CoreDataFactoryTest, DamagedFileIsMovedAsideAndReplaced) {
  const std::string garbage = "this is not a database, but somebody's bytes";
  testsupport::writeFile(CoreDataFactory::storePath(), garbage);
  ASSERT_NE(CoreDataFactory::managedObjectContext(), nullptr);
  const std::string aside = CoreDataFactory::managedObjectContext()->movedAsidePath();
  ASSERT_FALSE(aside.empty());
  EXPECT_EQ(testsupport::readFile(aside), garbage);
  JsonToCRCManager::getTVDataFromDictionary(nlohmann::json::array({tvEntry("A", "http://tv/a", "X", "G")}));
  EXPECT_EQ(rowsFromPython().size(), 1u);
}

// A list of `count` entries in 20 countries; every hundredth becomes a
// favourite between its two refreshes, as users mark them (one by one, so
// few: each is a transaction of its own).
TEST_F(CoreDataFactoryTest, SavingAListTakesWorkInProportionToItsLength) {
  SqliteWork work;
  // Each run starts from a deleted store and counts only the work of the two refreshes and the
  // favourite saves between them.
  auto refreshTwice = [](int count) {
    CoreDataFactory::closeStore();
    std::filesystem::remove(CoreDataFactory::storePath());
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < count; ++i)
      list.push_back(tvEntry("Channel " + std::to_string(i), "http://tv/" + std::to_string(i),
                             "Country " + std::to_string(i % 20), "G"));
    const uint64_t before = SqliteWork::units();
    for (const auto& record : JsonToCRCManager::getTVDataFromDictionary(list)) {
      // One save per hundred entries: 5 for 500 and 40 for 4000.
      if (record->index() % 100 != 0) continue;
      record->setFaved(true);
      CoreDataFactory::saveResourceItem_withManagedContext_clearFav(*record, CoreDataFactory::managedObjectContext(),
                                                                    true);
    }
    const auto again = JsonToCRCManager::getTVDataFromDictionary(list);
    EXPECT_EQ(again.size(), static_cast<size_t>(count));
    EXPECT_EQ(CoreDataFactory::loadResourceItemsByType_andCountry(1, std::nullopt).size(), static_cast<size_t>(count));
    return SqliteWork::units() - before;
  };
  const uint64_t small = refreshTwice(500);
  const uint64_t large = refreshTwice(4000);
  ASSERT_GT(small, 0u) << "the store's connection was not counted";
  // Eight times the entries: about eight times the work (a look-up in an
  // index grows with the logarithm); a look-up that reads the whole table
  // makes it some sixty times.
  EXPECT_LT(static_cast<double>(large) / static_cast<double>(small), 12.0) << small << " then " << large;
}

// A store written by the program before the look-up index existed opens
// as it is (nothing moved aside), keeps its rows, and gains the index.
TEST_F(CoreDataFactoryTest, StoreFromBeforeTheLookupIndexOpensAndGainsIt) {
  // Builds the earlier schema, which has only the ResourceItemsByKind index, and adds one
  // favourite row whose address is scrambled as the store would write it.
  constexpr const char* kEarlierStore = R"PY(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.executescript("""CREATE TABLE ResourceItems (
  id INTEGER PRIMARY KEY, resourceName TEXT NOT NULL DEFAULT '',
  resourceAddress BLOB NOT NULL DEFAULT x'', resourceGroup TEXT NOT NULL DEFAULT '',
  resourceCountry TEXT NOT NULL DEFAULT '', rscType INTEGER NOT NULL DEFAULT 0,
  faved INTEGER NOT NULL DEFAULT 0, "index" INTEGER NOT NULL DEFAULT 0);
CREATE INDEX ResourceItemsByKind ON ResourceItems (rscType, faved);""")
db.execute("INSERT INTO ResourceItems (resourceName, resourceAddress, rscType, faved) VALUES (?, ?, 1, 1)",
           ("Old favourite", bytes.fromhex(sys.argv[2])))
db.commit()
)PY";
  // Prints SQLite's plan for looking a row up by name and address.
  constexpr const char* kLookupPlan = R"PY(
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
plan = db.execute("EXPLAIN QUERY PLAN SELECT id FROM ResourceItems WHERE resourceName = ? AND resourceAddress = ?",
                  ("a", b"b")).fetchall()
print(" ".join(row[-1] for row in plan))
)PY";
  std::string out, err;
  ASSERT_EQ(Subprocess::run({"python3", "-c", kEarlierStore, CoreDataFactory::storePath(),
                             hex(CoreDataFactory::scrambleAddress("http://tv/old"))},
                            &out, &err),
            0)
      << err;
  ASSERT_NE(CoreDataFactory::managedObjectContext(), nullptr);
  // An empty movedAsidePath means the earlier file was opened as it was.
  EXPECT_EQ(CoreDataFactory::managedObjectContext()->movedAsidePath(), "");
  // Same name and address as the old row, so the refresh updates that row and gives it the country
  // "X".
  JsonToCRCManager::getTVDataFromDictionary(
      nlohmann::json::array({tvEntry("Old favourite", "http://tv/old", "X", "G")}));
  CoreDataFactory::Records faved;
  CoreDataFactory::getResourceByFaved_ByType_toArray(true, 1, faved);
  ASSERT_EQ(faved.size(), 1u) << "the old row is found again, not duplicated";
  EXPECT_EQ(faved[0]->resourceAddress(), "http://tv/old");
  EXPECT_EQ(faved[0]->resourceCountry(), "X");
  // Closes the store before the external process reads the file.
  CoreDataFactory::closeStore();

  ASSERT_EQ(Subprocess::run({"python3", "-c", kLookupPlan, CoreDataFactory::storePath()}, &out, &err), 0) << err;
  // The look-up must go through ResourceItemsByNameAddress rather than scanning the table.
  EXPECT_EQ(out.find("SCAN"), std::string::npos) << out;
  EXPECT_NE(out.find("INDEX ResourceItemsByNameAddress"), std::string::npos) << out;
}

}  // namespace
