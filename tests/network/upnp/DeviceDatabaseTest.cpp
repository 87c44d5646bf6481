#include <gtest/gtest.h>

#include <atomic>

#include "platform/upnp/DeviceDatabase.h"
#include "platform/upnp/DeviceUrl.h"

namespace {

using upnp::Device;
using upnp::DeviceDatabase;

std::shared_ptr<const Device> device(const std::string& udn, const std::string& name) {
  auto d = std::make_shared<Device>();
  d->UDN = udn;
  d->friendlyName = name;
  d->deviceType = upnp::kMediaServerType;
  d->location = "http://10.0.0.2/" + udn + ".xml";
  return d;
}

struct CountingObserver : upnp::DeviceDatabaseObserver {
  std::atomic<int> will{0}, did{0};
  std::atomic<size_t> lastCount{99};
  void rootDevicesWillChange(size_t) override { ++will; }
  void rootDevicesDidChange(size_t count) override {
    ++did;
    lastCount = count;
  }
};

TEST(DeviceDatabaseTest, ObserversHearChangesUntilRemovedAndHeldDevicesOutliveTheirRow) {
  DeviceDatabase database;
  CountingObserver observer;
  database.addObserver(&observer);
  database.add(device("uuid:a", "A"));
  database.add(device("uuid:b", "B"));
  database.add(device("uuid:a", "A renamed"));  // same UDN: replaced in place
  EXPECT_EQ(observer.did, 3);
  EXPECT_EQ(observer.will, 3);
  EXPECT_EQ(observer.lastCount, 2u);
  auto held = database.rootDevices();
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held[0]->friendlyName, "A renamed");

  database.remove("uuid:b");
  EXPECT_EQ(observer.lastCount, 1u);
  EXPECT_EQ(held[1]->friendlyName, "B") << "a device that left stays whole for its holders";

  database.removeObserver(&observer);
  database.add(device("uuid:c", "C"));
  database.remove("uuid:a");
  EXPECT_EQ(observer.did, 4) << "no calls after removal";
  EXPECT_EQ(database.count(), 1u);
}

// The addresses a device gives are only taken as plain HTTP at the host
// that sent them, without credentials.
TEST(DeviceUrlTest, OnlyPlainAddressesAtTheSenderCount) {
  const struct {
    const char* url;
    const char* sender;
    bool at;
  } cases[] = {
      {"HTTP://10.0.0.2:80?x", "10.0.0.2", true},
      {"http://10.0.0.2:8200/desc/root.xml", "10.0.0.2", true},
      {"http://user:pw@10.0.0.2/d.xml", "10.0.0.2", false},
      {"http://user@10.0.0.2/d.xml", "10.0.0.2", false},
      {"https://10.0.0.2/d.xml", "10.0.0.2", false},
      {"http://10.0.0.20/d.xml", "10.0.0.2", false},
      {"http://10.0.0.2 /d.xml", "10.0.0.2", false},
      {"http://[fe80::1]:8200/d.xml", "fe80::1%2", true},
      {"http://[FE80::1]/d.xml", "fe80::1", true},
      {"http://[fe80::2]/d.xml", "fe80::1", false},
      {"/relative.xml", "10.0.0.2", false},
      {"", "10.0.0.2", false},
  };
  for (const auto& c : cases) EXPECT_EQ(upnp::DeviceUrl::isAt(c.url, c.sender), c.at) << c.url << " from " << c.sender;
}

}  // namespace
