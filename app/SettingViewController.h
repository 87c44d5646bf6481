#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "app/SubtitleControllerProtocal.h"

class BgListController;
class SettingPageHost;
class SleepSettingController;
namespace base {
class Timer;
}
namespace ui {
class Button;
class Control;
class Label;
class Slider;
class TextField;
}  // namespace ui

// The settings page: one table of eight titled sections of on/off
// buttons, the seek-step slider and rows that open the subtitle style
// screen, the background and sleep-timer lists (overlays on this page) and
// the store page. Every change goes straight to DataHelper; the page keeps
// no settings of its own and rebuilds every button from the store after
// each tap. It is hosted as a page by another screen (parentDel), which
// calls resetConfig, selectBgFinished/setSleepFinished (its Back button),
// reloadInterFace and adjustFrameSize. The view comes from the layout
// "SettingViewController". Main thread only.
class SettingViewController : public ui::ViewController,
                              public ui::TableViewDataSource,
                              public ui::TableViewDelegate,
                              public ui::AlertViewDelegate,
                              public ui::ActionSheetDelegate,
                              public SubtitleControllerProtocal {
 public:
  static constexpr int kSections = 8;
  static constexpr double kRowHeight = 50;
  static constexpr double kHeaderHeight = 40;
  static constexpr double kFadeSeconds = 0.5;

  SettingViewController();
  ~SettingViewController() override;

  // The seek step a slider position stands for (truncated seconds,
  // 0 to 300), and the position of a stored step.
  // What the subtitle style row pushes: the player's style screen (a
  // SubtitleStyleScreen, which reports back through
  // SubtitleControllerProtocal), made by the program's wiring. Without a
  // factory the row does nothing.
  using StyleScreenFactory = std::function<std::shared_ptr<ui::ViewController>()>;
  static void setSubtitleStyleFactory(StyleScreenFactory factory);

  static int stepFromSliderValue(float value) { return static_cast<int>(value * 300.0f); }
  static float sliderValueFromStep(int seconds) { return static_cast<float>(seconds / 300.0); }
  // The application's page in the desktop's software store
  // ("appstream://" and the bundle identifier); empty when the bundle has
  // no identifier.
  static std::string storePageAddress();
  // The localized header key of a section, empty outside 0 to 7.
  static const char* sectionHeaderKey(int section);

  // Not owned.
  SettingPageHost* parentDel() const { return parentDel_; }
  void setParentDel(SettingPageHost* host) { parentDel_ = host; }
  const std::shared_ptr<BgListController>& bgListSelector() const { return bgListSelector_; }
  void setBgListSelector(std::shared_ptr<BgListController> list) { bgListSelector_ = std::move(list); }
  const std::shared_ptr<SleepSettingController>& sleepSetting() const { return sleepSetting_; }
  void setSleepSetting(std::shared_ptr<SleepSettingController> list) { sleepSetting_ = std::move(list); }

  void SwitchChangeClick(ui::Control* sender);
  void SliderChangeClick(ui::Control* sender);

  // The folder-password entry: two prompts that must agree.
  void showPasswordBox_withTime(const std::string& prompt, int time);
  void PasswordTimerCheck();
  void showConfirmMessage(const std::string& text);

  // Asks whether to put the settings back to their defaults.
  void resetConfig();
  void reloadInterFace();
  void adjustFrameSize(ui::Size size);
  void subtitleSet() override;
  void selectBgFinished();
  void setSleepFinished();

  // Table.
  int numberOfSectionsInTableView(ui::TableView*) override { return kSections; }
  int tableView_numberOfRowsInSection(ui::TableView*, int section) override;
  std::shared_ptr<ui::TableViewCell> tableView_cellForRowAtIndexPath(ui::TableView* tableView,
                                                                     ui::IndexPath indexPath) override;
  double tableView_heightForRowAtIndexPath(ui::TableView*, ui::IndexPath) override { return kRowHeight; }
  double tableView_heightForHeaderInSection(ui::TableView*, int) override { return kHeaderHeight; }
  std::string tableView_titleForHeaderInSection(ui::TableView*, int) override { return {}; }
  std::shared_ptr<ui::View> tableView_viewForHeaderInSection(ui::TableView* tableView, int section) override;
  void tableView_didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) override;

  void alertView_clickedButtonAtIndex(ui::AlertView* alert, int index) override;
  void actionSheet_clickedButtonAtIndex(ui::ActionSheet* sheet, int index) override;

  void viewDidLoad() override;
  bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }
  bool shouldAutorotate() override { return true; }
  void didRotateFromInterfaceOrientation(ui::InterfaceOrientation) override { reloadInterFace(); }

  // For tests and the host.
  const std::shared_ptr<ui::TableView>& settingTable() const { return settingTable_; }
  ui::Button* switchFor(const std::string& rowKey) const;
  const std::shared_ptr<ui::Slider>& proStepValue() const { return proStepValue_; }
  const std::shared_ptr<ui::Label>& lbStepValue() const { return lbStepValue_; }
  const std::shared_ptr<ui::ViewController>& sc() const { return sc_; }
  const std::shared_ptr<ui::AlertView>& passwordAlert() const { return passwordAlert_; }
  const std::shared_ptr<ui::AlertView>& confirmAlert() const { return confirmAlert_; }
  // The page shows one of its lists.
  bool showsBgList() const;
  bool showsSleepList() const;

 private:
  struct SwitchRow;
  static const SwitchRow* switchRowAt(ui::IndexPath indexPath);
  std::shared_ptr<ui::Button>& buttonOf(const SwitchRow& row);
  void configureSwitchCell(ui::TableViewCell& cell, const SwitchRow& row);
  void configureStepCell(ui::TableViewCell& cell);
  void showBgList();
  void showSleepList();
  void fadeList(ui::ViewController* list, double alpha, const char* animationName);
  void showSubtitleStyle();
  void openStorePage();
  void toggleAppPassword();
  void toggleFolderPassword();
  double pageWidth();

  // The on/off buttons of the rows ("retina" and "db" alone have no row:
  // the "db" pair stands for the latter).
  std::shared_ptr<ui::Button> switchDefaultPlayer_, switchPassword_, switchSubtitle_, switchGesture_, switchRemember_,
      switchConsecutive_, switchImgFirst_, switchSpeedFirst_, switchLock_, switchBackup_, switchAppPwd_, switchBgPlay_,
      switchShare_;
  std::shared_ptr<ui::Label> lbStepValue_;
  std::shared_ptr<ui::Slider> proStepValue_;
  std::shared_ptr<ui::TableView> settingTable_;
  // The folder-password entry. The first entry is held only until the
  // second one is compared with it.
  std::shared_ptr<ui::TextField> textField_;
  std::shared_ptr<ui::AlertView> passwordAlert_;
  std::string prePassword_;
  int curTime_ = 1;
  std::shared_ptr<base::Timer> passwordTimer_;
  std::shared_ptr<ui::AlertView> confirmAlert_;
  std::shared_ptr<ui::AlertView> bgPlayAlert_;
  std::shared_ptr<ui::ActionSheet> resetSheet_;
  SettingPageHost* parentDel_ = nullptr;  // not owned
  std::shared_ptr<BgListController> bgListSelector_;
  std::shared_ptr<SleepSettingController> sleepSetting_;
  std::shared_ptr<ui::ViewController> sc_;
};
