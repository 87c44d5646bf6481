#include "tests/network/upnp/MiniDlnaServer.h"

#include <csignal>
#include <fstream>

namespace upnptest {

MiniDlnaServer::MiniDlnaServer(const std::string& name, const std::string& uuid, int port, const std::string& mediaDir)
    : udn_("uuid:" + uuid), port_(port) {
  std::ofstream conf(dir_.file("minidlna.conf"));
  conf << "media_dir=V," << mediaDir << "\n"
       << "port=" << port << "\n"
       << "friendly_name=" << name << "\n"
       << "uuid=" << uuid << "\n"
       << "db_dir=" << dir_.file("db") << "\n"
       << "log_dir=" << dir_.path() << "\n"
       << "network_interface=lo\n"
       << "inotify=no\n"
       << "notify_interval=30\n"
       << "log_level=general,artwork,database,inotify,scanner,metadata,http,ssdp,tivo=warn\n";
  conf.close();
  process_ = std::make_unique<testsupport::Subprocess>(std::vector<std::string>{
      "/usr/sbin/minidlnad", "-S", "-f", dir_.file("minidlna.conf"), "-P", dir_.file("minidlna.pid")});
}

MiniDlnaServer::~MiniDlnaServer() { process_.reset(); }

bool MiniDlnaServer::started() const { return process_ && process_->started(); }

bool MiniDlnaServer::stop() {
  if (!started()) return false;
  process_->signal(SIGTERM);
  return process_->wait(std::chrono::seconds(10)).has_value();
}

std::string MiniDlnaServer::log() const { return process_ ? process_->out() + process_->err() : std::string(); }

}  // namespace upnptest
