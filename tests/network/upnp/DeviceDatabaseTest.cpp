#include <gtest/gtest.h>

#include <atomic>

#include "platform/upnp/DeviceDatabase.h"
#include "platform/upnp/DeviceDescription.h"
#include "platform/upnp/DeviceUrl.h"
#include "platform/upnp/SsdpMessage.h"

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
  const auto soon = DeviceDatabase::Clock::now() + std::chrono::seconds(60);
  database.add(device("uuid:a", "A"), soon);
  database.add(device("uuid:b", "B"), soon);
  database.add(device("uuid:a", "A renamed"), soon);  // same UDN: replaced in place
  EXPECT_EQ(observer.did, 3);
  EXPECT_EQ(observer.will, 3);
  EXPECT_EQ(observer.lastCount, 2u);
  auto held = database.rootDevices();
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held[0]->friendlyName, "A renamed");

  EXPECT_TRUE(database.refresh("uuid:embedded", "http://10.0.0.2/uuid:b.xml", soon)) << "known by its description";
  EXPECT_FALSE(database.refresh("uuid:z", "http://10.0.0.2/z.xml", soon));
  database.remove("uuid:b");
  EXPECT_EQ(observer.lastCount, 1u);
  EXPECT_EQ(held[1]->friendlyName, "B") << "a device that left stays whole for its holders";

  database.removeObserver(&observer);
  database.add(device("uuid:c", "C"), soon);
  database.expire(soon + std::chrono::seconds(1));
  EXPECT_EQ(observer.did, 4) << "no calls after removal";
  EXPECT_EQ(database.count(), 0u) << "expired announcements are dropped";
}

TEST(SsdpTest, AnnouncementsAndAnswersAreRead) {
  const struct {
    const char* datagram;
    bool read;
    upnp::SsdpMessage::Kind kind;
    const char* udn;
    int maxAge;
  } cases[] = {
      {"NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nCACHE-CONTROL: max-age=900\r\nLOCATION: "
       "http://10.0.0.2/d.xml\r\n"
       "NT: upnp:rootdevice\r\nNTS: ssdp:alive\r\nUSN: uuid:abc::upnp:rootdevice\r\n\r\n",
       true, upnp::SsdpMessage::Kind::Alive, "uuid:abc", 900},
      {"NOTIFY * HTTP/1.1\nnts:SSDP:BYEBYE\nusn:uuid:abc\n", true, upnp::SsdpMessage::Kind::ByeBye, "uuid:abc", 1800},
      {"HTTP/1.1 200 OK\r\nCache-Control: max-age = 5\r\nLocation: http://10.0.0.2/d.xml\r\nUSN: uuid:x::urn:a\r\n\r\n",
       true, upnp::SsdpMessage::Kind::SearchReply, "uuid:x", 30},
      {"M-SEARCH * HTTP/1.1\r\nMAN: \"ssdp:discover\"\r\n\r\n", false, {}, "", 0},
      {"NOTIFY * HTTP/1.1\r\nNTS: ssdp:update\r\nUSN: uuid:a\r\n\r\n", false, {}, "", 0},
      {"NOTIFY * HTTP/1.1\r\nNTS: ssdp:alive\r\nUSN: not-a-uuid\r\n\r\n", false, {}, "", 0},
      {"HTTP/1.1 404 Not Found\r\nUSN: uuid:a\r\n\r\n", false, {}, "", 0},
      {"", false, {}, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.datagram);
    const auto message = upnp::SsdpMessage::parse(c.datagram);
    ASSERT_EQ(message.has_value(), c.read);
    if (!message) continue;
    EXPECT_EQ(message->kind, c.kind);
    EXPECT_EQ(message->udn(), c.udn);
    EXPECT_EQ(message->maxAge(), c.maxAge);
  }
}

TEST(DeviceDescriptionTest, ServicesAwayFromTheDeviceAreDropped) {
  const std::string description =
      R"(<?xml version="1.0"?><root xmlns="urn:schemas-upnp-org:device-1-0"><device>)"
      R"(<deviceType>urn:schemas-upnp-org:device:MediaServer:1</deviceType><friendlyName>Shelf</friendlyName>)"
      R"(<UDN>uuid:shelf</UDN><serviceList>)"
      R"(<service><serviceType>urn:schemas-upnp-org:service:ContentDirectory:1</serviceType><controlURL>/ctl/cd</controlURL>)"
      R"(<eventSubURL>http://10.9.9.9/evt</eventSubURL><SCPDURL>cd.xml</SCPDURL></service>)"
      R"(<service><serviceType>urn:x:elsewhere</serviceType><controlURL>http://10.9.9.9/ctl</controlURL></service>)"
      R"(<service><serviceType>urn:x:creds</serviceType><controlURL>http://u:p@10.0.0.2/ctl</controlURL></service>)"
      R"(</serviceList></device></root>)";
  const auto device = upnp::DeviceDescription::parse(description, "http://10.0.0.2:8200/desc/root.xml", "10.0.0.2");
  ASSERT_TRUE(device);
  EXPECT_EQ(device->friendlyName, "Shelf");
  ASSERT_EQ(device->services.size(), 1u);
  const auto* directory = device->service(upnp::kContentDirectoryType);
  ASSERT_TRUE(directory);
  EXPECT_EQ(directory->controlURL, "http://10.0.0.2:8200/ctl/cd");
  EXPECT_EQ(directory->SCPDURL, "http://10.0.0.2:8200/desc/cd.xml");
  EXPECT_EQ(directory->eventSubURL, "") << "events are never sent for elsewhere";
  EXPECT_FALSE(upnp::DeviceDescription::parse("<root><device><friendlyName>x</friendlyName></device></root>",
                                              "http://10.0.0.2/", "10.0.0.2"))
      << "no type, no UDN";
  EXPECT_FALSE(upnp::DeviceUrl::isAt("http://user:pw@10.0.0.2/d.xml", "10.0.0.2"));
  EXPECT_FALSE(upnp::DeviceUrl::isAt("https://10.0.0.2/d.xml", "10.0.0.2"));
  EXPECT_FALSE(upnp::DeviceUrl::isAt("http://10.0.0.20/d.xml", "10.0.0.2"));
  EXPECT_TRUE(upnp::DeviceUrl::isAt("HTTP://10.0.0.2:80?x", "10.0.0.2"));
}

}  // namespace
