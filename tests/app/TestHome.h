#pragma once

// A private program home for one test: the library root, caches and
// settings under a temporary folder, a settings store of its own, a pad
// with no overrides, and cheap password hashing. Everything is put back
// when the object goes away.

#include <sodium.h>

#include <memory>
#include <string>

#include "app/DataHelper.h"
#include "app/PasswordHash.h"
#include "platform/base/AppPaths.h"
#include "platform/base/Device.h"
#include "platform/base/UserDefaults.h"
#include "tests/support/TempDir.h"

namespace testsupport {

class TestHome {
 public:
  TestHome() : paths_(base::AppPaths::underHome(dir_.path())) {
    paths_.createAll();
    base::AppPaths::setCurrent(paths_);
    defaults_ = std::make_unique<base::UserDefaults>(paths_.defaultsFile());
    DataHelper::setUserDefaults(defaults_.get());
    base::Device::current().reset();
    PasswordHash::setCost({crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN});
  }
  ~TestHome() {
    PasswordHash::setCost(PasswordHash::interactiveCost());
    base::Device::current().reset();
    DataHelper::setMediaFactoryProvider({});
    DataHelper::setUserDefaults(nullptr);
  }
  TestHome(const TestHome&) = delete;
  TestHome& operator=(const TestHome&) = delete;

  const base::AppPaths& paths() const { return paths_; }
  const std::string& documents() const { return paths_.documents; }
  std::string doc(const std::string& name) const { return paths_.documents + "/" + name; }
  base::UserDefaults& defaults() { return *defaults_; }
  // What another process would read from the settings file now.
  std::unique_ptr<base::UserDefaults> reopenDefaults() const {
    return std::make_unique<base::UserDefaults>(paths_.defaultsFile());
  }

 private:
  TempDir dir_;
  base::AppPaths paths_;
  std::unique_ptr<base::UserDefaults> defaults_;
};

}  // namespace testsupport
