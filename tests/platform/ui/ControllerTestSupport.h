#pragma once

// A phone-sized key window on a virtual-clock run loop, with the user-level
// and controller-level drivers, for the controller, table, alert and
// picker tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/Device.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/ControllerDriver.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/ScopedGlobals.h"

namespace uitest {

class ControllerFixture : public ::testing::Test {
 protected:
  ControllerFixture() {
    loop.makeMain();
    ui::Application::sharedApplication().reset();
    base::Device::current().setKind(base::Device::Kind::Phone);
    window->makeKeyAndVisible();
  }
  // Before the members of derived fixtures (delegates) go away.
  void TearDown() override {
    // Nothing on screen outlives the test.
    while (auto* alert = ui::AlertView::visibleAlert()) alert->dismissWithClickedButtonIndex_animated(-1, false);
    if (auto* sheet = ui::ActionSheet::visibleSheet()) sheet->dismissWithClickedButtonIndex_animated(-1, false);
    ui::ViewController::setRootViewController(*window, nullptr);
    ui::Application::sharedApplication().reset();
  }

  testsupport::ScopedDeviceFacts deviceFacts;  // a phone for these tests only
  base::RunLoop loop{base::RunLoop::ClockKind::Virtual};
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
  ui::TestDriver driver{*window, &loop};
  ui::ControllerDriver controllers{driver};
};

// Records calls as short strings, in order.
struct CallLog {
  std::vector<std::string> calls;
  void add(const std::string& s) { calls.push_back(s); }
  std::string joined() const {
    std::string out;
    for (const auto& c : calls) out += (out.empty() ? "" : ",") + c;
    return out;
  }
  void clear() { calls.clear(); }
};

}  // namespace uitest
