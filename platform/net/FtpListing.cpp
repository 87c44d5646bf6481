/*
 * Formats entries for LIST, MLSD/MLST and MDTM replies, taking UTC broken-down time from gmtime_r.
 */
#include "platform/net/FtpListing.h"

#include <cstdio>

namespace net {

namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// 182 days in seconds, 15,724,800.
constexpr time_t kHalfYear = 182 * 24 * 3600;

}  // namespace

std::string FtpListing::listLine(const FtpFileSystem::Entry& entry, time_t now) {
  tm t{};
  gmtime_r(&entry.modified, &t);
  char when[32];
  const time_t age = now - entry.modified;
  // An entry 200 days old, or 200 days ahead of now, shows its year; one 10 days old shows hour
  // and minute.
  if (age > kHalfYear || age < -kHalfYear)
    snprintf(when, sizeof when, "%s %2d  %4d", kMonths[t.tm_mon], t.tm_mday, t.tm_year + 1900);
  else
    snprintf(when, sizeof when, "%s %2d %02d:%02d", kMonths[t.tm_mon], t.tm_mday, t.tm_hour, t.tm_min);
  char head[96];
  // The size is right-aligned in 13 columns, and the name is appended afterwards, so its length is
  // not limited by head.
  snprintf(head, sizeof head, "%s 1 ftp ftp %13llu %s ", entry.isDirectory ? "drwxr-xr-x" : "-rw-r--r--",
           static_cast<unsigned long long>(entry.size), when);
  return head + entry.name;
}

std::string FtpListing::factsLine(const FtpFileSystem::Entry& entry, const std::string& name) {
  // Folders carry no size fact.
  std::string out = entry.isDirectory ? "type=dir;" : "type=file;size=" + std::to_string(entry.size) + ";";
  out += "modify=" + timeVal(entry.modified) + ";";
  out += entry.isDirectory ? "perm=cdeflmp; " : "perm=adfrw; ";
  return out + name;
}

std::string FtpListing::timeVal(time_t t) {
  tm u{};
  gmtime_r(&t, &u);
  char text[64];
  snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", u.tm_year + 1900, u.tm_mon + 1, u.tm_mday, u.tm_hour,
           u.tm_min, u.tm_sec);
  return text;
}

}  // namespace net
