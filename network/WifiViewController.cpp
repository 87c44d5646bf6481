/*
 * Runs the Wi-Fi transfer page: its two switches start and stop an HTTP server and an FTP server
 * over the library's documents, and it shows each server's address. viewDidLoad must run first,
 * since it builds the HTTP server, the file delegate and the FTP rules from one shared documents
 * folder; until then the file-resource methods answer empty or fall back to the base defaults.
 * Upload progress arrives as named notifications that show and fill the progress views. A
 * two-section table holds the switch panel in its first row and opens a UPnP browser, made by a
 * factory shared by all instances, from the second.
 */
#include "network/WifiViewController.h"

#include <algorithm>
#include <cstdlib>

#include "app/AppConfig.h"
#include "app/AppSkin.h"
#include "app/CustomProgressView.h"
#include "app/DataHelper.h"
#include "media/EntryMove.h"
#include "network/DocumentsFileDelegate.h"
#include "network/FileResourceHandler.h"
#include "network/LibraryDocuments.h"
#include "platform/base/AppPaths.h"
#include "platform/net/HttpServer.h"
#include "platform/base/Bundle.h"
#include "platform/base/Format.h"
#include "platform/base/Logger.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/net/InterfaceAddress.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

namespace {

constexpr base::Logger wifiLog("network/wifi");

// A function-local static, so every page shares one factory; setUpnpBrowserFactory replaces it and
// a row tap reads it.
WifiViewController::BrowserFactory& upnpFactory() {
  static WifiViewController::BrowserFactory factory;
  return factory;
}

std::string localized(const std::string& key) { return base::Bundle::main().localizedString(key); }

// Red 0, green 202/255, blue 252/255: the addresses stand out in the panel.
ui::Color addressColour() { return ui::Color::colorWithRed_green_blue_alpha(0, 202.0 / 255, 252.0 / 255, 1); }

// The text of a notification's object, whichever string type it came as.
std::string objectText(const base::Notification& notification) {
  // A notification object that is neither kind of string gives an empty text, and a null const
  // char* gives one too.
  if (const auto* s = notification.objectAs<std::string>()) return *s;
  if (const auto* c = notification.objectAs<const char*>()) return *c ? *c : "";
  return {};
}

}  // namespace

// Outlets and actions are bound by name; the action lambdas capture this, so the page must outlive
// the buttons that fire them.
WifiViewController::WifiViewController() : ui::ViewController("WifiViewController") {
  registerAppSkinClasses();
  outlet("urlLabel", urlLabel_);
  outlet("serviceLabel", serviceLabel_);
  outlet("uLabel", uLabel_);
  outlet("progress", progress_);
  outlet("lbFileName", lbFileName_);
  outlet("lbProgress", lbProgress_);
  outlet("wifiLabel", wifiLabel_);
  outlet("ftpUrlLabel", ftpUrlLabel_);
  outlet("wifiView", wifiView_);
  outlet("tblWifi", tblWifi_);
  outlet("btnHttp", btnHttp_);
  outlet("btnFtp", btnFtp_);
  outlet("lbHttpTitle", lbHttpTitle_);
  outlet("lbFtpTitle", lbFtpTitle_);
  action("toggleService", [this](ui::Control* sender, ui::Event*) { toggleService(sender); });
  action("toggleFtpService", [this](ui::Control* sender, ui::Event*) { toggleFtpService(sender); });
}

WifiViewController::~WifiViewController() {
  // Removed first, because each observer lambda captures this and must not fire into a page that
  // is being torn down.
  base::NotificationCenter::defaultCenter().removeObserver(this);
  // The page going away takes its servers with it; the device may sleep again.
  const bool anyRunning = httpRunning() || theServer_;
  // The handler is shared with the HTTP server, so clearing its delegate keeps any remaining
  // holder from calling back into this page.
  if (fileResource_) fileResource_->setDelegate(nullptr);
  httpServer_.reset();
  theServer_.reset();
  // Whether anything ran is worked out before the resets, so the idle timer is only re-enabled
  // when this page had disabled it.
  if (anyRunning) ui::Application::sharedApplication().setIdleTimerDisabled(false);
}

void WifiViewController::setUpnpBrowserFactory(BrowserFactory factory) { upnpFactory() = std::move(factory); }

// Only read at the next start: the HTTP port is reapplied in startHttpServer and the FTP port goes
// into that server's options.
void WifiViewController::setPorts(uint16_t httpPort, uint16_t ftpPort) {
  httpPort_ = httpPort;
  ftpPort_ = ftpPort;
}

void WifiViewController::adjustFrameSize(ui::Size size) {
  ui::Rect frame = view()->frame();
  frame.size = size;
  view()->setFrame(frame);
}

void WifiViewController::viewDidLoad() {
  upnpRootController_.reset();
  if (tblWifi_) {
    tblWifi_->setBackgroundColor(ui::Color());
    tblWifi_->setSeparatorColor(ui::Color::colorWithRed_green_blue_alpha(0x38 / 255.0, 0x38 / 255.0, 0x3a / 255.0, 1));
    tblWifi_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::SingleLine);
  }
  // One documents folder feeds the FTP rules, the web page's file delegate and the upload folder,
  // so all three see the same entries.
  auto documents = std::make_shared<const net::DocumentsFolder>(LibraryDocuments::make());
  ftpRules_ = std::make_unique<net::DocumentsFtpRules>(documents, LibraryDocuments::policy());
  files_ = std::make_unique<DocumentsFileDelegate>(documents);

  // The server is configured here but not started; its port is set again at each start.
  httpServer_ = std::make_unique<net::HttpServer>();
  httpServer_->setType("_http._tcp.");
  httpServer_->setPort(httpPort_);
  httpServer_->setName(kBonjourName);
  httpServer_->setupBuiltInDocroot();
  httpServer_->setUploadsFolder(documents->uploadsFolder());
  // The handler gets this page as its delegate, so the web page's list, upload and delete requests
  // come back through the overrides below.
  fileResource_ = std::make_shared<FileResourceHandler>(this);
  httpServer_->setHandler(fileResource_);

  if (wifiLabel_) wifiLabel_->setText(localized("TxtWifi"));
  if (uLabel_) uLabel_->setText(localized("TxtURL"));
  if (urlLabel_) urlLabel_->setTextColor(addressColour());
  if (ftpUrlLabel_) ftpUrlLabel_->setTextColor(addressColour());
  // The progress views stay hidden until uploadStart shows them.
  for (ui::View* v : {static_cast<ui::View*>(progress_.get()), static_cast<ui::View*>(lbProgress_.get()),
                      static_cast<ui::View*>(lbFileName_.get())})
    if (v) v->setHidden(true);

  auto& center = base::NotificationCenter::defaultCenter();
  center.addObserver(this, "UploadingStarted", [this](const base::Notification& n) { uploadStart(n); });
  center.addObserver(this, "UploadingProgress", [this](const base::Notification& n) { updateProgress(n); });
  center.addObserver(this, "UploadingFinished", [this](const base::Notification& n) { uploadEnd(n); });
  // Both switches start off, with tag 0 and the "off" picture.
  if (btnHttp_) showSwitch(*btnHttp_, false);
  if (btnFtp_) showSwitch(*btnFtp_, false);
}

// ---- switches ----------------------------------------------------------------

bool WifiViewController::flip(ui::Button& button) {
  // Tag 1 means on; any other tag counts as off, so a tap on a switch that is not on turns it on.
  const bool on = button.tag() != 1;
  showSwitch(button, on);
  return on;
}

void WifiViewController::showSwitch(ui::Button& button, bool on) {
  button.setTag(on ? 1 : 0);
  button.setImage_forState(ui::Image::imageNamed(on ? "son.png" : "soff.png"), ui::ControlStateNormal);
}

// When no non-loopback IPv4 address is found, the address labels show "error" in its place.
std::string WifiViewController::addressText() const {
  return net::InterfaceAddress::firstNonLoopbackIPv4().value_or("error");
}

void WifiViewController::toggleService(ui::Control* sender) {
  toggle(sender, &WifiViewController::startHttpServer, &WifiViewController::stopHttpServer,
         [this] { return httpRunning(); });
}

// Senders that are not buttons are ignored; the switch is flipped before start or stop runs, so
// its picture changes at once.
void WifiViewController::toggle(ui::Control* sender, void (WifiViewController::*start)(),
                                void (WifiViewController::*stop)(), const std::function<bool()>& running) {
  auto* button = dynamic_cast<ui::Button*>(sender);
  if (!button) return;
  if (flip(*button)) {
    (this->*start)();
    // A server that did not start leaves its switch off (the alert says why).
    if (!running()) showSwitch(*button, false);
  } else {
    (this->*stop)();
  }
}

bool WifiViewController::httpRunning() const { return httpServer_ && httpServer_->isRunning(); }

void WifiViewController::startHttpServer() {
  // Preset so that, without a server, the alert still has a reason to show.
  std::string error = "the web server is not set up";
  // Reapplied so that a setPorts call made after viewDidLoad takes effect.
  if (httpServer_) httpServer_->setPort(httpPort_);
  if (httpServer_ && httpServer_->start(&error)) {
    if (urlLabel_)
      urlLabel_->setText(base::stringWithFormat("http://%s:%d", addressText().c_str(), httpServer_->port()));
  } else {
    wifiLog.error("Error starting HTTP Server: %s", error.c_str());
    startFailed("TxtHttpStartFailed", error);
  }
  // Runs after either outcome, so a failed start never leaves the device kept awake.
  refreshIdleTimer();
}

void WifiViewController::stopHttpServer() {
  if (httpServer_) httpServer_->stop();
  if (urlLabel_) urlLabel_->setText("");
  refreshIdleTimer();
}

void WifiViewController::toggleFtpService(ui::Control* sender) {
  toggle(sender, &WifiViewController::startFtpServer, &WifiViewController::stopFtpServer,
         [this] { return theServer_ != nullptr; });
}

void WifiViewController::startFtpServer() {
  // Replaces any value given through setBaseDir each time the server starts.
  baseDir_ = DataHelper::getHomeDirectory();
  theServer_.reset();  // a second start replaces the first server
  net::FtpServer::Options options;
  options.port = ftpPort_;
  options.root = baseDir_;
  options.rules = ftpRules_.get();
  // The server reports back through didReceiveFileListChanged and moveEntry on this page.
  options.notify = this;
  std::string error = "no main run loop";
  // Without a main run loop no server is made, and the preset reason goes into the alert.
  if (base::RunLoop* loop = base::RunLoop::main()) theServer_ = net::FtpServer::start(*loop, options, &error);
  if (!theServer_) {
    startFailed("TxtFtpStartFailed", error);
  } else if (ftpUrlLabel_) {
    ftpUrlLabel_->setText(base::stringWithFormat("ftp://%s:%u", addressText().c_str(), theServer_->port()));
  }
  refreshIdleTimer();
}

void WifiViewController::stopFtpServer() {
  wifiLog.info("Stopping the FTP server");
  theServer_.reset();
  if (ftpUrlLabel_) ftpUrlLabel_->setText("");
  refreshIdleTimer();
}

// The single place that sets the idle timer: disabled while either server runs, enabled when
// neither does.
void WifiViewController::refreshIdleTimer() {
  ui::Application::sharedApplication().setIdleTimerDisabled(httpRunning() || theServer_ != nullptr);
}

void WifiViewController::startFailed(const std::string& titleKey, const std::string& reason) {
  // The reason is the server's own text, shown as given; only the title and the OK button are
  // localized.
  auto alert = ui::AlertView::initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles(
      localized(titleKey), reason, nullptr, localized("TxtOK"), {});
  alert->show();
}

// ---- the file resource's delegate -----------------------------------------------

// The page's list and changes go through the shared delegate over the
// library root; this screen is the delegate the resource sees.

void WifiViewController::loadFileList() {
  // Before viewDidLoad there is no delegate, and every method here answers as if the library were
  // empty.
  if (files_) files_->loadFileList();
}

const std::vector<std::string>& WifiViewController::fileList() const {
  // A static empty list, so the returned reference stays valid when there is no delegate.
  static const std::vector<std::string> none;
  return files_ ? files_->fileList() : none;
}

int WifiViewController::numberOfFiles() { return files_ ? files_->numberOfFiles() : 0; }

std::string WifiViewController::fileNameAtIndex(int index) { return files_ ? files_->fileNameAtIndex(index) : ""; }

std::optional<std::string> WifiViewController::filePathForFileName(const std::string& name) {
  return files_ ? files_->filePathForFileName(name) : std::nullopt;
}

WebFileResourceDelegate::Outcome WifiViewController::newFileDidUpload_inTempPath(
    const std::optional<std::string>& name, const std::optional<std::string>& tempPath) {
  // Without a delegate the base class's default turns the upload down with status 501.
  if (!files_) return WebFileResourceDelegate::newFileDidUpload_inTempPath(name, tempPath);
  return files_->newFileDidUpload_inTempPath(name, tempPath);
}

WebFileResourceDelegate::Outcome WifiViewController::fileShouldDelete(const std::string& name) {
  if (!files_) return WebFileResourceDelegate::fileShouldDelete(name);
  return files_->fileShouldDelete(name);
}

// ---- upload display ------------------------------------------------------------

void WifiViewController::uploadStart(const base::Notification& notification) {
  for (ui::View* v : {static_cast<ui::View*>(progress_.get()), static_cast<ui::View*>(lbProgress_.get()),
                      static_cast<ui::View*>(lbFileName_.get())})
    if (v) v->setHidden(false);
  if (lbFileName_) lbFileName_->setText(objectText(notification));
}

void WifiViewController::updateProgress(const base::Notification& notification) {
  // The object's text is parsed as a fraction from 0 to 1, and text that is not a number reads as
  // 0; for example "0.25" fills a quarter of the bar and shows "25.00%".
  const float value = std::strtof(objectText(notification).c_str(), nullptr);
  if (progress_) progress_->setProgress(value);
  if (lbProgress_) lbProgress_->setText(base::stringWithFormat("%.2f%%", value * 100.0));
}

void WifiViewController::uploadEnd(const base::Notification&) {}

void WifiViewController::didReceiveFileListChanged() {
  wifiLog.info("didReceiveFileListChanged");
  // The web page then lists what an FTP client stored, renamed or deleted.
  loadFileList();
}

bool WifiViewController::moveEntry(const std::string& from, const std::string& to) {
  base::FileError error;
  // Moving through the media factory carries the entry's records with it; a false return refuses
  // the client's rename.
  if (EntryMove::move(DataHelper::getMediaFactory(), from, to, &error)) return true;
  wifiLog.info("FTP rename of %s refused: %s", from.c_str(), error.message.c_str());
  return false;
}

// ---- table ---------------------------------------------------------------------

int WifiViewController::numberOfSectionsInTableView(ui::TableView*) { return 2; }

int WifiViewController::tableView_numberOfRowsInSection(ui::TableView*, int section) { return section <= 2 ? 1 : 0; }

double WifiViewController::tableView_heightForRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) {
  // The first row holds the whole switch panel; every other row is a plain 40-point row.
  return indexPath.section == 0 ? 280 : 40;
}

double WifiViewController::tableView_heightForHeaderInSection(ui::TableView*, int) { return 40; }

std::string WifiViewController::tableView_titleForHeaderInSection(ui::TableView*, int) { return {}; }

std::shared_ptr<ui::View> WifiViewController::tableView_viewForHeaderInSection(ui::TableView* tableView, int section) {
  const double width = tableView->frame().size.width;
  auto header = std::make_shared<ui::View>(ui::Rect{0, 0, width, 30});
  header->setBackgroundColor(ui::Color());
  auto label = std::make_shared<ui::Label>(ui::Rect{15, 10, width - 10, 18});
  label->setBackgroundColor(ui::Color());
  label->setTextColor(ui::Color::whiteColor());
  // The English headings are their own keys; other languages translate them.
  label->setText(localized(section == 0 ? "WIFI FTP" : section == 1 ? "UPNP" : "SMB"));
  header->addSubview(label);
  return header;
}

std::shared_ptr<ui::TableViewCell> WifiViewController::tableView_cellForRowAtIndexPath(ui::TableView* tableView,
                                                                                       ui::IndexPath indexPath) {
  // Every row uses one identifier, so a reused cell may still hold the panel; the other branch
  // takes it out again.
  auto cell = tableView->dequeueReusableCellWithIdentifier("WIFICellID");
  if (!cell) {
    cell = ui::TableViewCell::initWithStyle_reuseIdentifier(ui::TableViewCellStyle::Default, "WIFICellID");
    cell->setBackgroundColor(ui::Color());
    cell->textLabel()->setTextColor(ui::Color::whiteColor());
    // The tag lets the extra label be found again when the cell is reused, and its frame is reset
    // every time.
    auto extra = std::make_shared<ui::Label>(ui::Rect{20, 10, 275, 20});
    extra->setTag(kCellLabelTag);
    extra->setBackgroundColor(ui::Color());
    extra->setTextColor(ui::Color::whiteColor());
    cell->contentView()->addSubview(extra);
  }
  if (ui::View* extra = cell->contentView()->viewWithTag(kCellLabelTag)) extra->setFrame({20, 10, 275, 20});
  if (indexPath.section == 0) {
    cell->textLabel()->setText("");
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    if (wifiView_) {
      // The panel sits centred in its row whatever the page's width.
      ui::Rect frame = wifiView_->frame();
      // For example, a 375-wide table and a 320-wide panel put it at x 27.5; a table narrower than
      // the panel puts it at 0.
      frame.origin = {std::max(0.0, (tableView->frame().size.width - frame.size.width) / 2), 0};
      wifiView_->setFrame(frame);
      // Adding the panel moves it into this cell even if another cell held it.
      cell->contentView()->addSubview(wifiView_);
    }
  } else {
    cell->textLabel()->setText("UPNP");
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Blue);
    // It is removed only from the cell it is in, so the row that shows it is left alone.
    if (wifiView_ && wifiView_->superview() == cell->contentView().get()) wifiView_->removeFromSuperview();
  }
  return cell;
}

void WifiViewController::tableView_didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) {
  tableView->deselectRowAtIndexPath_animated(indexPath, true);
  // Only the second section opens anything, and only once a factory has been set.
  if (indexPath.section != 1 || !upnpFactory()) return;
  // A new browser is made on each tap and kept here so it stays alive while it is pushed.
  upnpRootController_ = upnpFactory()();
  // When the page is embedded, its parent's navigation stack is used rather than its own.
  ui::NavigationController* navigation = parentDel_ ? parentDel_->navigationController() : navigationController();
  if (navigation && upnpRootController_) navigation->pushViewController_animated(upnpRootController_, true);
}
