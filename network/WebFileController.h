#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/VideoDisplayDelegate.h"
#include "platform/ui/TableViewController.h"

class MediaItem;
class WebDavController;

// The entries of one WebDAV folder: folders (ending in "/") open a further
// listing, files play their own address in the player screen.
class WebFileController : public ui::TableViewController, public VideoDisplayDelegate {
 public:
  WebFileController();
  ~WebFileController() override;

  const std::vector<std::string>& files() const { return files_; }
  void setFiles(std::vector<std::string> files) { files_ = std::move(files); }
  const std::vector<std::string>& filetypes() const { return filetypes_; }
  // The listed folder's address, so that going back and opening another
  // folder lists the right one.
  const std::string& curPath() const { return curPath_; }
  void setCurPath(std::string path) { curPath_ = std::move(path); }
  // Sent with the requests for the folder's files (the credential the
  // listing was given); empty when it needed none. Never logged.
  void setHttpHeaders(std::string headers) { httpHeaders_ = std::move(headers); }
  WebDavController* parentDel() const { return parentDel_; }
  void setParentDel(WebDavController* entry) { parentDel_ = entry; }

  void viewDidLoad() override;
  void viewDidUnload() override;
  int tableView_numberOfRowsInSection(ui::TableView* tableView, int section) override;
  std::shared_ptr<ui::TableViewCell> tableView_cellForRowAtIndexPath(ui::TableView* tableView,
                                                                     ui::IndexPath indexPath) override;
  double tableView_heightForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;
  void tableView_didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;

  // The item a file entry plays: its own address (escaped), with the
  // folder's credential as a request header, never in the address.
  std::shared_ptr<MediaItem> mediaItemForEntry(const std::string& name) const;
  // The player screen (a PlayerScreen) this screen plays on, made on first
  // use; null when no player is registered.
  const std::shared_ptr<ui::ViewController>& videoDisplayViewController();
  void playEnded(bool eof) override;

 private:
  std::vector<std::string> files_;
  std::vector<std::string> filetypes_;
  std::string curPath_;
  std::string httpHeaders_;
  WebDavController* parentDel_ = nullptr;                           // not owned
  std::shared_ptr<ui::ViewController> videoDisplayViewController_;  // a PlayerScreen
};
