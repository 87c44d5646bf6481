/*
 * Hashes secrets as Argon2id text with libsodium and checks secrets against either such text or a
 * legacy plain value. The cost for new hashes is shared process-wide under a mutex, and libsodium
 * is started once, on first use.
 */
#include "app/PasswordHash.h"

#include <sodium.h>

#include <atomic>
#include <mutex>

#include "platform/base/Logger.h"

namespace {

const base::Logger kLog("app/password");

std::mutex costMutex;
PasswordHash::Cost currentCost = PasswordHash::interactiveCost();  // guarded by costMutex

bool sodiumReady() {
  // Runs sodium_init once, thread-safe as a local static; a failure is remembered, so hash then
  // always returns nullopt and matches false.
  static const bool ready = [] {
    if (sodium_init() < 0) {
      kLog.error("the password hashing library cannot start");
      return false;
    }
    return true;
  }();
  return ready;
}

}  // namespace

PasswordHash::Cost PasswordHash::interactiveCost() {
  return Cost{crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordHash::Cost PasswordHash::cost() {
  std::lock_guard lock(costMutex);
  return currentCost;
}

void PasswordHash::setCost(Cost cost) {
  std::lock_guard lock(costMutex);
  currentCost = cost;
}

std::optional<std::string> PasswordHash::hash(std::string_view secret) {
  if (!sodiumReady()) return std::nullopt;
  // Copied under the lock, so both limits come from one setCost call.
  const Cost c = cost();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, secret.data(), secret.size(), c.operations, c.memoryBytes,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    kLog.error("cannot hash a password (out of memory)");
    return std::nullopt;
  }
  return std::string(out);
}

bool PasswordHash::isHash(std::string_view stored) {
  static constexpr std::string_view kPrefix = crypto_pwhash_argon2id_STRPREFIX;
  // A stored text shorter than the prefix comes back whole from substr and compares unequal.
  return stored.substr(0, kPrefix.size()) == kPrefix;
}

bool PasswordHash::matches(std::string_view stored, std::string_view secret) {
  if (!sodiumReady()) return false;
  if (isHash(stored)) {
    // The verifier wants a NUL-terminated text.
    const std::string text(stored);
    return crypto_pwhash_str_verify(text.c_str(), secret.data(), secret.size()) == 0;
  }
  // Legacy plain value. The lengths are compared first; that leaks only
  // the length of a value that is about to be replaced by its hash.
  if (stored.size() != secret.size()) return false;
  // Equal sizes are known here, so an empty stored value matches only an empty secret.
  return stored.empty() || sodium_memcmp(stored.data(), secret.data(), stored.size()) == 0;
}
