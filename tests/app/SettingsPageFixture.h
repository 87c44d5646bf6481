#pragma once

// The settings page hosted the way the library screen hosts it: a host
// screen at the root of a navigation controller in a window, the page's
// view in the host's content area, the host as the page's parentDel.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/DataHelper.h"
#include "app/SettingPageHost.h"
#include "app/SettingViewController.h"
#include "platform/base/Bundle.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "tests/app/TestHome.h"
#include "tests/support/ScreenPixels.h"
#include "tests/support/hub/TestHub.h"

namespace testsupport {

// Stands in for the library screen.
class SettingsHost : public ui::ViewController, public SettingPageHost {
 public:
  SettingsHost() : ui::ViewController(std::string()) {}
  ui::ViewController& hostController() override { return *this; }
  ui::Toolbar* hostToolBar() override { return nullptr; }
  void showBackBtn(bool show) override { backShown.push_back(show); }
  std::vector<bool> backShown;
};

class SettingsPageTest : public ::testing::Test {
 protected:
  SettingsPageTest() {
    loop.makeMain();
    base::Bundle::main().setPreferredLanguages({"en"});
    ui::Application::sharedApplication().reset();
  }
  ~SettingsPageTest() override {
    if (window) ui::ViewController::setRootViewController(*window, nullptr);
    page.reset();
    TestHub::setInstance(false, nullptr);
    TestHub::setInstance(true, nullptr);
    ui::Screen::mainScreen().setBounds(savedScreen);
    base::Bundle::main().setPreferredLanguages({});
    ui::Application::sharedApplication().reset();
  }

  // The page on a device kind, in a window of its screen size.
  void show(const DeviceScreen& device = kDeviceScreens[0]) {
    base::Device::current().setKind(device.kind);
    ui::Screen::mainScreen().setBounds(device.frame);
    // The hub of the device kind, with the stored background applied as at launch.
    AppHub* hub = &phone;
    if (device.kind == base::Device::Kind::Pad) {
      TestHub::setInstance(true, &pad);
      hub = &pad;
    } else {
      TestHub::setInstance(false, &phone);
    }
    hub->selectBgByIndex(DataHelper::getBgIndex());
    window = std::make_shared<ui::Window>(device.frame);
    window->setBackgroundColor(ui::Color::colorWithPatternImage(ui::Image::imageNamed("Background0.png")));
    driver = std::make_unique<ui::TestDriver>(*window, &loop);
    host = std::make_shared<SettingsHost>();
    nav = ui::NavigationController::initWithRootViewController(host);
    nav->setNavigationBarHidden(true);
    // The window's background picture shows through, as in the program.
    nav->view()->setBackgroundColor(ui::Color::clearColor());
    host->view()->setBackgroundColor(ui::Color::clearColor());
    ui::ViewController::setRootViewController(*window, nav);
    window->makeKeyAndVisible();
    page = std::make_shared<SettingViewController>();
    page->setParentDel(host.get());
    host->view()->addSubview(page->view());
    page->adjustFrameSize({device.frame.width(), device.frame.height()});
    ASSERT_EQ(page->layoutError(), "");
    page->reloadInterFace();
    window->layoutIfNeeded();
    driver->runPending();
  }

  // Brings a row into view and taps the view (a control in the row, or
  // the row itself).
  void scrollTo(ui::IndexPath ip) {
    page->settingTable()->scrollToRowAtIndexPath_atScrollPosition_animated(ip, ui::TableViewScrollPosition::Middle,
                                                                           false);
    window->layoutIfNeeded();
  }
  bool tapInRow(ui::IndexPath ip, const ui::View* view = nullptr) {
    scrollTo(ip);
    if (!view) view = page->settingTable()->cellForRowAtIndexPath(ip);
    const bool reached = view && driver->tap(view);
    driver->runPending();
    return reached;
  }
  bool tapSwitch(ui::IndexPath ip, const std::string& key) { return tapInRow(ip, page->switchFor(key)); }

  // The alert on screen: its title and message, or empty.
  static std::string shownAlert() {
    ui::AlertView* alert = ui::AlertView::visibleAlert();
    return alert ? alert->title() + "|" + alert->message() : std::string();
  }
  bool tapAlertButton(int index) {
    ui::AlertView* alert = ui::AlertView::visibleAlert();
    const bool tapped = alert && driver->tap(alert->buttonAtIndex(index));
    driver->runPending();
    return tapped;
  }

  void keep(const std::string& name) {
    window->layoutIfNeeded();
    cairo_surface_t* surface = ui::Renderer::renderToSurface(*window, 1);
    keepScreenshot(surface, name);
    cairo_surface_destroy(surface);
  }

  TestHome home;
  base::RunLoop loop{base::RunLoop::ClockKind::Virtual};
  ui::Rect savedScreen = ui::Screen::mainScreen().bounds();
  TestHub phone;
  TestHub pad;
  std::shared_ptr<ui::Window> window;
  std::unique_ptr<ui::TestDriver> driver;
  std::shared_ptr<SettingsHost> host;
  std::shared_ptr<ui::NavigationController> nav;
  std::shared_ptr<SettingViewController> page;
};

}  // namespace testsupport
