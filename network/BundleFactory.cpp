/*
 * Reads localized strings and the first URL scheme from the main bundle. A missing or wrongly
 * typed value at any level of the Info.plist lookup yields an empty string. getTitleForQueueCode
 * returns an empty string for every code.
 */
#include "network/BundleFactory.h"

#include "platform/base/Bundle.h"

std::string BundleFactory::getMessageForKey(const std::string& key) {
  return base::Bundle::main().localizedString(key);
}

std::string BundleFactory::getAppSchema() {
  auto types = base::Bundle::main().objectForInfoDictionaryKey("CFBundleURLTypes");
  const auto* typeList = types ? types->asArray() : nullptr;
  if (!typeList || typeList->empty()) return {};
  const auto* first = typeList->front().asDictionary();
  if (!first) return {};
  auto schemes = first->find("CFBundleURLSchemes");
  const auto* schemeList = schemes != first->end() ? schemes->second.asArray() : nullptr;
  if (!schemeList || schemeList->empty()) return {};
  const std::string* scheme = schemeList->front().asString();
  return scheme ? *scheme : std::string();
}

std::string BundleFactory::getTitleForQueueCode(int) { return {}; }
