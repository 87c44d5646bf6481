/*
 * Registers the sharing client's app key first, then connects each of the four services in
 * kServices order. Every credential and endpoint is read from the given settings under the
 * service's prefix.
 */
#include "app/ShareServices.h"

#include "platform/base/Bundle.h"
#include "platform/base/UserDefaults.h"
#include "platform/share/ShareClient.h"

namespace {

// Settings prefix and the sheet's title key, in the sheet's order.
constexpr struct {
  const char* key;
  const char* titleKey;
} kServices[] = {{"weibo", "MenuShareWeibo"},
                 {"twitter", "MenuShareTwitter"},
                 {"facebook", "MenuShareFacebook"},
                 {"wechat", "MenuShareWeChat"}};

}  // namespace

void ShareServices::registerAll(const base::UserDefaults& settings) {
  // A missing setting becomes an empty string, so connectService is still called for a service
  // that has nothing stored.
  auto text = [&](const std::string& key) { return settings.stringForKey(key).value_or(""); };
  share::ShareClient& client = share::ShareClient::shared();
  client.registerApp(text("shareappkey"));
  for (const auto& s : kServices) {
    const std::string k = s.key;
    // For "weibo" this reads "weibokey", "weibosecret", "weibotoken" and "weiboendpoint", and
    // titles the service with the localized "MenuShareWeibo".
    client.connectService(share::ShareService{k, base::Bundle::main().localizedString(s.titleKey), text(k + "key"),
                                              text(k + "secret"), text(k + "token"), text(k + "endpoint")});
  }
}
