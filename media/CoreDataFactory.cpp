/*
 * Keeps resource records in an SQLite store whose handle is opened on first use and shared for the
 * whole process, with the table and indexes from kSchema. Each query builds its SQL from fixed
 * text, binds the caller's values, turns rows into ResourceObject records through recordFromRow,
 * and replaces the caller's output only once stepping ends without an error. Saving looks a record
 * up by name and scrambled address, then either inserts it or updates the row it found. Addresses
 * are stored as blobs passed through a position-dependent byte XOR that is its own inverse, so the
 * same function also reads them back.
 */
#include "media/CoreDataFactory.h"

#include "app/DataHelper.h"
#include "media/ResourceObject.h"
#include "platform/base/Path.h"

namespace {

// The IF NOT EXISTS clauses let the same text run against a store that already has the table and
// indexes. The column is written as \"index\" in quotes because INDEX is an SQL keyword.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS ResourceItems ("
    " id INTEGER PRIMARY KEY,"
    " resourceName TEXT NOT NULL DEFAULT '',"
    " resourceAddress BLOB NOT NULL DEFAULT x'',"
    " resourceGroup TEXT NOT NULL DEFAULT '',"
    " resourceCountry TEXT NOT NULL DEFAULT '',"
    " rscType INTEGER NOT NULL DEFAULT 0,"
    " faved INTEGER NOT NULL DEFAULT 0,"
    " \"index\" INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX IF NOT EXISTS ResourceItemsByKind ON ResourceItems (rscType, faved);"
    // Saving a list looks every entry up by name and address: without an
    // index each look-up reads the whole table. A store made before gets it
    // on its next open.
    "CREATE INDEX IF NOT EXISTS ResourceItemsByNameAddress ON ResourceItems (resourceName, resourceAddress);";

// This order fixes the positions recordFromRow reads (0 name through 6 index) and the ?1 to ?7
// order of the insert.
constexpr const char* kColumns =
    "resourceName, resourceAddress, resourceGroup, resourceCountry, rscType, faved, \"index\"";

// A function-local static, so the handle starts empty. closeStore resets it, and the next
// managedObjectContext call opens the file again.
std::unique_ptr<store::Database>& sharedStore() {
  static std::unique_ptr<store::Database> db;
  return db;
}

// Columns are read by position as kColumns lists them. The address blob is unscrambled back to
// text, and any nonzero faved value counts as true.
std::shared_ptr<ResourceObject> recordFromRow(const store::Statement& row) {
  auto record =
      std::make_shared<ResourceObject>(row.columnText(0), CoreDataFactory::unscrambleAddress(row.columnBlob(1)),
                                       row.columnText(2), static_cast<int>(row.columnInt(4)));
  record->setResourceCountry(row.columnText(3));
  record->setFaved(row.columnInt(5) != 0);
  record->setIndex(static_cast<int>(row.columnInt(6)));
  return record;
}

// Runs a bound fetch into `out`; leaves `out` alone when it fails.
bool fetchInto(store::Statement& query, CoreDataFactory::Records& out) {
  // Rows collect in a local vector, so an error partway through leaves the caller's earlier
  // contents rather than a partial list.
  CoreDataFactory::Records rows;
  store::Statement::Step step;
  while ((step = query.step()) == store::Statement::Step::Row) rows.push_back(recordFromRow(query));
  if (step == store::Statement::Step::Error) return false;
  out = std::move(rows);
  return true;
}

std::string select(const std::string& where) {
  // Ties on index fall back to id, so rows with equal index (such as the default 0) come out in a
  // fixed order.
  return std::string("SELECT ") + kColumns + " FROM ResourceItems WHERE " + where + " ORDER BY \"index\" ASC, id ASC";
}

}  // namespace

std::string CoreDataFactory::applicationDocumentsDirectory() { return DataHelper::getHomeDirectory(); }
std::string CoreDataFactory::applicationCachedDocumentsDirectory() { return DataHelper::getCacheDirectory(); }
std::string CoreDataFactory::storePath() {
  return base::path::appendingPathComponent(applicationCachedDocumentsDirectory(), "zelvData.sqlite");
}

store::Database* CoreDataFactory::managedObjectContext() {
  auto& db = sharedStore();
  // When opening fails, db stays null, so each later call tries again and callers return early on
  // nullptr.
  if (!db) db = store::Database::open(storePath(), kSchema);
  return db.get();
}

void CoreDataFactory::closeStore() { sharedStore().reset(); }

void CoreDataFactory::clearCoreData(int kind) {
  auto* db = managedObjectContext();
  if (!db) return;
  // Favourites survive: only rows of this kind with faved 0 are deleted.
  auto del = db->prepare("DELETE FROM ResourceItems WHERE rscType = ?1 AND faved = 0");
  del.bind(1, int64_t{kind}).run();
}

void CoreDataFactory::getResourceByFaved_ByType_toArray(bool faved, int kind, Records& out) {
  auto* db = managedObjectContext();
  if (!db) return;
  auto query = db->prepare(select("rscType = ?1 AND faved = ?2"));
  // The bool is bound as 0 or 1, matching how faved is written.
  query.bind(1, int64_t{kind}).bind(2, int64_t{faved ? 1 : 0});
  fetchInto(query, out);
}

void CoreDataFactory::getResourceByCountry_ByGroup_ByType_toArray(const std::string& country, const std::string& group,
                                                                  int kind, Records& out) {
  auto* db = managedObjectContext();
  if (!db) return;
  auto query = db->prepare(select("rscType = ?1 AND resourceCountry = ?2 AND resourceGroup = ?3"));
  query.bind(1, int64_t{kind}).bind(2, country).bind(3, group);
  fetchInto(query, out);
}

CoreDataFactory::Records CoreDataFactory::loadResourceItemsByType_andCountry(
    int kind, const std::optional<std::string>& country) {
  Records out;
  auto* db = managedObjectContext();
  if (!db) return out;
  // nullopt drops the country filter. An empty string still filters and matches only rows whose
  // country is ''.
  auto query = db->prepare(select(country ? "rscType = ?1 AND resourceCountry = ?2" : "rscType = ?1"));
  query.bind(1, int64_t{kind});
  if (country) query.bind(2, *country);
  fetchInto(query, out);
  return out;
}

void CoreDataFactory::getGroupsByCountry_ByType_toArray(const std::string& country, int kind,
                                                        std::vector<std::string>& out) {
  auto* db = managedObjectContext();
  if (!db) return;
  // Yields one row per distinct group, ordered by the smallest index within it. For example, group
  // A with indexes 5 and 2 sorts before group B with index 3.
  auto query = db->prepare(
      "SELECT resourceGroup FROM ResourceItems WHERE rscType = ?1 AND resourceCountry = ?2"
      " GROUP BY resourceGroup ORDER BY MIN(\"index\") ASC");
  query.bind(1, int64_t{kind}).bind(2, country);
  std::vector<std::string> groups;
  store::Statement::Step step;
  while ((step = query.step()) == store::Statement::Step::Row) groups.push_back(query.columnText(0));
  // Unlike fetchInto, out is replaced only on Done, so an error keeps the old groups.
  if (step == store::Statement::Step::Done) out = std::move(groups);
}

bool CoreDataFactory::addResourceItem_withManagedContext(const ResourceObject& record, store::Database* context) {
  if (!context) return false;
  auto insert =
      context->prepare(std::string("INSERT INTO ResourceItems (") + kColumns + ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  // Absent optional fields are bound as empty strings, the same values as the column defaults.
  insert.bind(1, record.resourceName().value_or(""))
      .bindBlob(2, scrambleAddress(record.resourceAddress().value_or("")))
      .bind(3, record.resourceGroup().value_or(""))
      .bind(4, record.resourceCountry().value_or(""))
      .bind(5, int64_t{record.rscType()})
      .bind(6, int64_t{record.faved() ? 1 : 0})
      .bind(7, int64_t{record.index()});
  return insert.run();
}

bool CoreDataFactory::saveResourceItem_withManagedContext_clearFav(ResourceObject& record, store::Database* context,
                                                                   bool clearFav) {
  if (!context) return false;
  // The address is matched in scrambled form. The scramble depends only on the bytes and their
  // positions, so the same address always gives the same blob. ORDER BY id picks the oldest of any
  // duplicates.
  auto find = context->prepare(
      "SELECT id, faved FROM ResourceItems WHERE resourceName = ?1 AND resourceAddress = ?2 ORDER BY id LIMIT 1");
  find.bind(1, record.resourceName().value_or("")).bindBlob(2, scrambleAddress(record.resourceAddress().value_or("")));
  const auto found = find.step();
  // A failed lookup writes nothing, rather than inserting a row that may duplicate one.
  if (found == store::Statement::Step::Error) return false;
  if (found == store::Statement::Step::Done) return addResourceItem_withManagedContext(record, context);
  const int64_t id = find.columnInt(0);
  const bool rowFaved = find.columnInt(1) != 0;
  // Without clearFav the record takes the stored flag, so the update writes that flag back
  // unchanged. A stored favourite therefore stays one even if the record says 0.
  if (!clearFav) record.setFaved(rowFaved);
  // The name is the lookup key, and rscType and index are not in the SET list, so they keep their
  // stored values.
  auto update = context->prepare(
      "UPDATE ResourceItems SET resourceAddress = ?1, resourceGroup = ?2, resourceCountry = ?3, faved = ?4"
      " WHERE id = ?5");
  update.bindBlob(1, scrambleAddress(record.resourceAddress().value_or("")))
      .bind(2, record.resourceGroup().value_or(""))
      .bind(3, record.resourceCountry().value_or(""))
      .bind(4, int64_t{record.faved() ? 1 : 0})
      .bind(5, id)
      .run();
  // false means the row already existed, whatever the update did; true comes only from the insert
  // path.
  return false;
}

namespace {
// Each byte is mixed with a key byte and its own position; undone the same way.
char mix(char c, size_t i) {
  static constexpr unsigned char kKey[] = {0x5a, 0xc3, 0x17, 0x88, 0x2e, 0xf1, 0x64, 0x9b};
  // The position term wraps to a byte: at i = 10, 10 * 29 = 290 becomes 34. The key repeats every
  // eight bytes.
  return static_cast<char>(static_cast<unsigned char>(c) ^ kKey[i % sizeof kKey] ^ static_cast<unsigned char>(i * 29));
}
}  // namespace

std::string CoreDataFactory::scrambleAddress(std::string_view address) {
  std::string out(address);
  // The length is kept, and applying the XOR with the same two terms a second time restores each
  // byte.
  for (size_t i = 0; i < out.size(); ++i) out[i] = mix(out[i], i);
  return out;
}

// Applying the same mix again cancels it, so reading an address back is the scramble itself.
std::string CoreDataFactory::unscrambleAddress(std::string_view stored) { return scrambleAddress(stored); }
