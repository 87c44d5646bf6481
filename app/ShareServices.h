#pragma once

namespace base {
class UserDefaults;
}

// The sharing services the program offers, registered with the sharing
// client at launch. Their credentials and endpoints are the user's
// settings "<service>key", "<service>secret", "<service>token" and
// "<service>endpoint" for the services weibo, twitter, facebook and
// wechat (and "shareappkey" for the client); the program carries none.
class ShareServices {
 public:
  static void registerAll(const base::UserDefaults& settings);
};
