#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "network/WebFileResourceDelegate.h"
#include "platform/net/DocumentsFtpRules.h"
#include "platform/net/FtpServer.h"
#include "platform/net/FtpServerDelegate.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

namespace base {
struct Notification;
}
class CustomProgressView;
class DocumentsFileDelegate;
class FileResourceHandler;
namespace net {
class HttpServer;
}

// The Wi-Fi transfer page: two switches start and stop the web upload
// server and the FTP server over the library root, the addresses to type
// on another machine, the progress of a browser upload, and the entry to
// the UPnP browser. It is a page of the library screen, which makes it,
// sizes it and keeps it; it also stands alone.
//
// Either server failing to start (its port taken) turns its switch back
// off and says so in an alert. The device stays awake while either runs.
// Leaving the page does not stop them; the page going away does.
//
// For the web server's file resource it is the delegate: the list the page
// shows, the uploads it takes in and the deletions it makes, all through
// the library root's guard (hidden and locked entries out of reach,
// uploads never replacing a file). Main thread only.
class WifiViewController : public ui::ViewController,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate,
                           public WebFileResourceDelegate,
                           public net::FtpServerDelegate {
 public:
  static constexpr uint16_t kHttpPort = 8080;
  static constexpr uint16_t kFtpPort = 2121;
  static constexpr int kCellLabelTag = 8001;
  static constexpr const char* kBonjourName = "Petrel";

  using BrowserFactory = std::function<std::shared_ptr<ui::ViewController>()>;

  WifiViewController();
  ~WifiViewController() override;

  // What the UPNP row opens.
  static void setUpnpBrowserFactory(BrowserFactory factory);

  void adjustFrameSize(ui::Size size);
  void viewDidLoad() override;

  void toggleService(ui::Control* sender);
  void toggleFtpService(ui::Control* sender);
  void startFtpServer();
  void stopFtpServer();
  void loadFileList();

  // The web file resource's delegate. Names are relative to the library root.
  int numberOfFiles() override;
  std::string fileNameAtIndex(int index) override;
  std::optional<std::string> filePathForFileName(const std::string& name) override;
  Outcome newFileDidUpload_inTempPath(const std::optional<std::string>& name,
                                      const std::optional<std::string>& tempPath) override;
  Outcome fileShouldDelete(const std::string& name) override;

  void uploadStart(const base::Notification& notification);
  void updateProgress(const base::Notification& notification);
  void uploadEnd(const base::Notification& notification);
  void didReceiveFileListChanged() override;
  // A client's rename takes the entry's records and locks along.
  bool moveEntry(const std::string& from, const std::string& to) override;

  int numberOfSectionsInTableView(ui::TableView* tableView) override;
  int tableView_numberOfRowsInSection(ui::TableView* tableView, int section) override;
  double tableView_heightForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  double tableView_heightForHeaderInSection(ui::TableView* tableView, int section) override;
  std::shared_ptr<ui::View> tableView_viewForHeaderInSection(ui::TableView* tableView, int section) override;
  std::string tableView_titleForHeaderInSection(ui::TableView* tableView, int section) override;
  std::shared_ptr<ui::TableViewCell> tableView_cellForRowAtIndexPath(ui::TableView* tableView,
                                                                     ui::IndexPath indexPath) override;
  void tableView_didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;

  net::FtpServer* theServer() const { return theServer_.get(); }
  const std::string& baseDir() const { return baseDir_; }
  void setBaseDir(const std::string& dir) { baseDir_ = dir; }
  ui::ViewController* parentDel() const { return parentDel_; }
  void setParentDel(ui::ViewController* parent) { parentDel_ = parent; }
  net::HttpServer* httpServer() const { return httpServer_.get(); }
  bool httpRunning() const;
  const std::vector<std::string>& fileList() const;

  // The ports the switches start the servers on (tests use free ones).
  void setPorts(uint16_t httpPort, uint16_t ftpPort);

  const std::shared_ptr<ui::Label>& urlLabel() const { return urlLabel_; }
  const std::shared_ptr<ui::Label>& ftpUrlLabel() const { return ftpUrlLabel_; }
  const std::shared_ptr<ui::Label>& uLabel() const { return uLabel_; }
  const std::shared_ptr<ui::Label>& lbFileName() const { return lbFileName_; }
  const std::shared_ptr<ui::Label>& lbProgress() const { return lbProgress_; }
  const std::shared_ptr<CustomProgressView>& progress() const { return progress_; }
  const std::shared_ptr<ui::Button>& httpSwitch() const { return btnHttp_; }
  const std::shared_ptr<ui::Button>& ftpSwitch() const { return btnFtp_; }
  const std::shared_ptr<ui::TableView>& tblWifi() const { return tblWifi_; }

 private:
  // Flips a switch's tag and picture; answers whether it is now on.
  static bool flip(ui::Button& button);
  void toggle(ui::Control* sender, void (WifiViewController::*start)(), void (WifiViewController::*stop)(),
              const std::function<bool()>& running);
  static void showSwitch(ui::Button& button, bool on);
  void startHttpServer();
  void stopHttpServer();
  void refreshIdleTimer();
  void startFailed(const std::string& titleKey, const std::string& reason);
  std::string addressText() const;

  std::shared_ptr<ui::Label> urlLabel_;
  std::shared_ptr<ui::Label> serviceLabel_;
  std::shared_ptr<ui::Label> uLabel_;
  std::shared_ptr<CustomProgressView> progress_;
  std::shared_ptr<ui::Label> lbFileName_;
  std::shared_ptr<ui::Label> lbProgress_;
  std::shared_ptr<ui::TextView> wifiLabel_;
  std::unique_ptr<net::HttpServer> httpServer_;
  std::shared_ptr<FileResourceHandler> fileResource_;
  std::unique_ptr<DocumentsFileDelegate> files_;  // fileList and the page's changes
  std::shared_ptr<ui::Label> ftpUrlLabel_;
  std::unique_ptr<net::FtpServer> theServer_;
  std::string baseDir_;
  std::shared_ptr<ui::View> wifiView_;
  std::shared_ptr<ui::TableView> tblWifi_;
  ui::ViewController* parentDel_ = nullptr;  // not retained
  std::shared_ptr<ui::ViewController> upnpRootController_;
  std::shared_ptr<ui::Button> btnHttp_;
  std::shared_ptr<ui::Button> btnFtp_;
  std::shared_ptr<ui::Label> lbHttpTitle_;
  std::shared_ptr<ui::Label> lbFtpTitle_;

  std::unique_ptr<net::DocumentsFtpRules> ftpRules_;  // the library root's guard, for FTP
  uint16_t httpPort_ = kHttpPort;
  uint16_t ftpPort_ = kFtpPort;
};
