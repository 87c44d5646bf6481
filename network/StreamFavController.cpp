/*
 * Runs the stream favourites screen. It builds the bar buttons, embeds a
 * StreamFavListViewController that fills the content view, and acts as that list's play delegate
 * and parent. The edit button flips the list's tick mode and slides the bottom bar out and back,
 * with or without the delete button. Delete asks through an action sheet, then has the list remove
 * the ticked rows. Playing presents a lazily made PlayerScreen modally and dismisses it when
 * playback ends. The destructor clears the back-pointers given to the list, the player and the
 * sheet.
 */
#include "network/StreamFavController.h"

#include "app/BackBarButton.h"
#include "app/BarIconButton.h"
#include "app/PlayerScreen.h"
#include "network/StreamFavListViewController.h"
#include "platform/base/Bundle.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Toolbar.h"

namespace {

std::string localized(const char* key) { return base::Bundle::main().localizedString(key); }

constexpr int kSheetDelete = 0;

}  // namespace

// Binds named layout elements to the members. Any of them may be absent, which is why viewDidLoad
// checks them.
StreamFavController::StreamFavController() : ui::ViewController("StreamFavController") {
  outlet("customNavBar", customNavBar_);
  outlet("navItem", navItem_);
  outlet("btnBack", btnBack_);
  outlet("contentView", contentView_);
  outlet("toolBar", toolBar_);
}

StreamFavController::~StreamFavController() {
  if (favListController_) {
    favListController_->setVideoControllerDelegate(nullptr);
    favListController_->setParentDel(nullptr);
  }
  if (PlayerScreen* player = PlayerScreen::of(videoDisplayViewController_.get())) player->setVideoDelegate(nullptr);
  if (actionSheet_) actionSheet_->setDelegate(nullptr);
}

void StreamFavController::viewDidLoad() {
  view()->setBackgroundColor(ui::Color::clearColor());
  ui::ViewController::viewDidLoad();
  if (customNavBar_)
    customNavBar_->setBackgroundImage_forBarMetrics(ui::Image::imageNamed("topbar.png"), ui::BarMetrics::Default);

  const auto back = makeBackBarButton(85, [this](ui::Control* s) { btnBackClick(s); });
  btnBackOrigin_ = std::dynamic_pointer_cast<ui::Button>(back->customView());
  // A Back item from the layout is kept; otherwise the made one is used. Either way, it carries
  // the made button.
  if (!btnBack_) btnBack_ = back;
  btnBack_->setCustomView(btnBackOrigin_);

  btnEditOrigin_ = makeBarIconButton(ui::Image::imageNamed("edit.png"), [this](ui::Control*) { switchEditMode(); });
  btnEdit_ = ui::BarButtonItem::initWithCustomView(btnEditOrigin_);
  btnDeleteOrigin_ =
      makeBarIconButton(ui::Image::imageNamed("remove.png"), [this](ui::Control* s) { btnDeleteClick(s); });
  btnDelete_ = ui::BarButtonItem::initWithCustomView(btnDeleteOrigin_);
  if (navItem_) {
    navItem_->setLeftBarButtonItem(btnBack_);
    navItem_->setRightBarButtonItem(btnEdit_);
  }

  // Both back-pointers are set before the list is used. Without a content view the list is never
  // shown, though its rows are still built.
  favListController_ = std::make_shared<StreamFavListViewController>();
  favListController_->setVideoControllerDelegate(this);
  favListController_->setParentDel(this);
  if (contentView_) {
    const ui::Size size = contentView_->bounds().size;
    ui::View& list = *favListController_->view();
    // The list fills the content view and resizes with it.
    list.setFrame(ui::Rect(0, 0, size.width, size.height));
    list.setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    contentView_->addSubview(favListController_->view());
  }
  favListController_->initData();
}

void StreamFavController::switchEditMode() {
  StreamFavListViewController* list = favListController_.get();
  if (!list) return;
  ui::View::beginAnimations_context("change edit icon", nullptr);
  // Leaving edit mode always works, but entering it needs at least one row. The bar is redone from
  // the list's mode either way, so an empty list out of edit mode still slides its bar out and
  // back with no delete button.
  if (list->checkMode()) {
    list->setEditMode(false);
    btnEditOrigin_->setImage_forState(ui::Image::imageNamed("edit.png"), ui::ControlStateNormal);
  } else if (!list->listItems().empty()) {
    list->setEditMode(true);
    btnEditOrigin_->setImage_forState(ui::Image::imageNamed("undo.png"), ui::ControlStateNormal);
  }
  ui::View::commitAnimations();
  setEditingToolbar(list->checkMode());
}

// Slides the bar down by its own height, swaps its items, and slides it back. With h 44 and y 416,
// it goes to 460 and returns to 416. The flexible space placed first pushes the delete button to
// the right end.
void StreamFavController::setEditingToolbar(bool editing) {
  if (!toolBar_) return;
  ui::Toolbar* bar = toolBar_.get();
  const double h = bar->frame().height();
  const auto moveBy = [bar](double dy) {
    ui::Rect f = bar->frame();
    bar->setFrame(ui::Rect(f.x(), f.y() + dy, f.width(), f.height()));
  };
  ui::View::beginAnimations_context("switch toolbar1", nullptr);
  moveBy(h);
  ui::View::commitAnimations();
  std::vector<std::shared_ptr<ui::BarButtonItem>> items{
      ui::BarButtonItem::initWithBarButtonSystemItem_action(ui::BarButtonSystemItem::FlexibleSpace, {})};
  if (editing) items.push_back(btnDelete_);
  bar->setItems(std::move(items));
  ui::View::beginAnimations_context("switch toolbar2", nullptr);
  moveBy(-h);
  ui::View::commitAnimations();
}

void StreamFavController::btnDeleteClick(ui::Control*) {
  // No sheet is shown without a list or with an empty selected path. The sheet is kept so the
  // destructor can clear its delegate.
  if (!favListController_ || favListController_->getSelectedFilePath().empty()) return;
  actionSheet_ = ui::ActionSheet::initWithTitle_delegate_cancelButtonTitle_destructiveButtonTitle_otherButtonTitles(
      "", this, std::nullopt, localized("MenuDelete"), {localized("MenuCancel")});
  actionSheet_->setActionSheetStyle(ui::ActionSheetStyle::Default);
  actionSheet_->setTag(kSheetDelete);
  actionSheet_->showFromToolbar(toolBar_.get());
}

void StreamFavController::actionSheet_clickedButtonAtIndex(ui::ActionSheet*, int buttonIndex) {
  // Only button 0 removes the ticked favourites; any other index leaves them in place.
  if (buttonIndex != 0 || !favListController_) return;
  favListController_->removeSelectedFavourites();
}

void StreamFavController::btnBackClick(ui::Control*) {
  if (ui::NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}

const std::shared_ptr<ui::ViewController>& StreamFavController::videoDisplayViewController() {
  // If no player is made, the member stays null and the next call tries again.
  if (!videoDisplayViewController_) {
    videoDisplayViewController_ = PlayerScreen::make();
    if (PlayerScreen* player = PlayerScreen::of(videoDisplayViewController_.get())) player->setVideoDelegate(this);
  }
  return videoDisplayViewController_;
}

void StreamFavController::startPlayStreamMedia(const std::shared_ptr<ResourceObject>& record) {
  if (!record) return;
  ui::Application& app = ui::Application::sharedApplication();
  app.setStatusBarHidden(true);
  app.setStatusBarStyle(ui::StatusBarStyle::BlackTranslucent);
  const std::shared_ptr<ui::ViewController>& screen = videoDisplayViewController();
  PlayerScreen* player = PlayerScreen::of(screen.get());
  if (!player) return;  // no player screen registered
  // Over the whole navigation stack when there is one.
  if (ui::NavigationController* nav = navigationController())
    nav->presentModalViewController_animated(screen, false);
  else
    presentModalViewController_animated(screen, false);
  // Playback starts only after the player screen is presented, without animation.
  player->StartPlayStreamVideo(record);
}

void StreamFavController::playEnded(bool) {
  // The end reason is not used, and a player that is not currently presented is left alone.
  if (videoDisplayViewController_ && videoDisplayViewController_->presentingViewController())
    videoDisplayViewController_->presentingViewController()->dismissModalViewControllerAnimated(false);
}
