// The interface follows the device's turns when the visible controller
// and the device's rotation lock allow it.

#include "platform/ui/AutoRotator.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/Device.h"
#include "platform/ui/ViewController.h"
#include "tests/platform/ui/ControllerTestSupport.h"

namespace {

using namespace ui;

// A controller whose rotation permission follows lockScreen and whose supported orientations
// follow mask. Each completed rotation records the interface orientation it turned from.
class Lockable : public ViewController {
 public:
  Lockable() : ViewController(std::string()) {}
  bool shouldAutorotate() override { return !lockScreen; }
  unsigned supportedInterfaceOrientations() override { return mask; }
  void didRotateFromInterfaceOrientation(InterfaceOrientation from) override { rotatedFrom.push_back(from); }
  bool lockScreen = false;
  unsigned mask = InterfaceOrientationMaskAll;
  std::vector<InterfaceOrientation> rotatedFrom;
};

class AutoRotatorTest : public uitest::ControllerFixture {
 protected:
  AutoRotatorTest() {
    // The device starts in portrait before the controller becomes root, so every test begins from
    // the same orientation. The destructor resets it because Device is global.
    Device::currentDevice().setOrientation(DeviceOrientation::Portrait);
    ViewController::setRootViewController(*window, screen);
  }
  ~AutoRotatorTest() override { Device::currentDevice().setOrientation(DeviceOrientation::Portrait); }
  void turnDevice(DeviceOrientation o) { Device::currentDevice().setOrientation(o); }
  InterfaceOrientation interface() const { return Application::sharedApplication().statusBarOrientation(); }

  std::shared_ptr<Lockable> screen = std::make_shared<Lockable>();
  // Declared after screen, so the rotator is built once the fixture's window already has its root
  // controller.
  AutoRotator rotator{*window};
};

TEST_F(AutoRotatorTest, TheInterfaceFollowsTheDevice) {
  turnDevice(DeviceOrientation::LandscapeLeft);
  // A device turned LandscapeLeft gives the interface LandscapeRight, and the view's bounds become
  // 480 by 320.
  EXPECT_EQ(interface(), InterfaceOrientation::LandscapeRight);
  EXPECT_EQ(screen->view()->bounds().size, (Size{480, 320}));
  // FaceUp has no interface orientation to follow, so the interface stays as it was.
  turnDevice(DeviceOrientation::FaceUp);  // no way up to follow
  EXPECT_EQ(interface(), InterfaceOrientation::LandscapeRight);
  turnDevice(DeviceOrientation::LandscapeRight);
  EXPECT_EQ(interface(), InterfaceOrientation::LandscapeLeft);
  // One entry per rotation, giving the orientation each rotation left.
  EXPECT_EQ(screen->rotatedFrom,
            (std::vector<InterfaceOrientation>{InterfaceOrientation::Portrait, InterfaceOrientation::LandscapeRight}));
}

TEST_F(AutoRotatorTest, ALockedScreenOrDeviceStaysAndCatchesUpWhenFreed) {
  screen->lockScreen = true;  // the player's own lock
  turnDevice(DeviceOrientation::LandscapeLeft);
  // A controller that refuses rotation leaves the interface in portrait even though the device has
  // turned.
  EXPECT_EQ(interface(), InterfaceOrientation::Portrait);
  screen->lockScreen = false;
  // Once the controller frees rotation, the attempt catches up with the device and reports true.
  EXPECT_TRUE(rotator.attemptRotationToDeviceOrientation());
  EXPECT_EQ(interface(), InterfaceOrientation::LandscapeRight);

  rotator.setRotationLocked(true);  // the device's lock
  turnDevice(DeviceOrientation::Portrait);
  EXPECT_EQ(interface(), InterfaceOrientation::LandscapeRight);
  // While the rotator is locked, the attempt reports false and the interface stays.
  EXPECT_FALSE(rotator.attemptRotationToDeviceOrientation());
  rotator.setRotationLocked(false);
  EXPECT_TRUE(rotator.attemptRotationToDeviceOrientation());
  EXPECT_EQ(interface(), InterfaceOrientation::Portrait);
}

TEST_F(AutoRotatorTest, OrientationsTheScreenDoesNotSupportAreRefused) {
  // Only landscape is supported, so the portrait turns below are refused and the last landscape
  // orientation stays.
  screen->mask = InterfaceOrientationMaskLandscape;  // the setting "lockscreen"
  turnDevice(DeviceOrientation::LandscapeRight);
  EXPECT_EQ(interface(), InterfaceOrientation::LandscapeLeft);
  turnDevice(DeviceOrientation::PortraitUpsideDown);
  turnDevice(DeviceOrientation::Portrait);
  EXPECT_EQ(interface(), InterfaceOrientation::LandscapeLeft);
}

TEST(AutoRotatorTurns, QuarterTurnsGoRoundAndMapToTheInterface) {
  using D = DeviceOrientation;
  const struct {
    D from;
    bool clockwise;
    D to;
  } turns[] = {{D::Portrait, true, D::LandscapeRight},          {D::LandscapeRight, true, D::PortraitUpsideDown},
               {D::PortraitUpsideDown, true, D::LandscapeLeft}, {D::LandscapeLeft, true, D::Portrait},
               {D::Portrait, false, D::LandscapeLeft},          {D::FaceUp, true, D::LandscapeRight}};
  // Clockwise quarter turns cycle through Portrait, LandscapeRight, PortraitUpsideDown and
  // LandscapeLeft and back to Portrait. A turn from FaceUp gives the same result as a turn from
  // Portrait.
  for (auto t : turns) EXPECT_EQ(AutoRotator::turned(t.from, t.clockwise), t.to) << int(t.from);
  EXPECT_EQ(AutoRotator::interfaceOrientationForDevice(D::LandscapeLeft), InterfaceOrientation::LandscapeRight);
  EXPECT_EQ(AutoRotator::interfaceOrientationForDevice(D::LandscapeRight), InterfaceOrientation::LandscapeLeft);
  EXPECT_EQ(AutoRotator::interfaceOrientationForDevice(D::PortraitUpsideDown),
            InterfaceOrientation::PortraitUpsideDown);
  // A face-down device has no interface orientation, so the mapping gives Unknown.
  EXPECT_EQ(AutoRotator::interfaceOrientationForDevice(D::FaceDown), InterfaceOrientation::Unknown);
}

}  // namespace
