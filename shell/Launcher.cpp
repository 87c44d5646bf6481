#include "shell/Launcher.h"

#include <signal.h>
#include <stdlib.h>
#include <string.h>

#include <cairo.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "shell/AppDelegate_Pad.h"
#include "shell/AppDelegate_Phone.h"
#include "app/AppSkin.h"
#include "shell/LaunchOptions.h"
#include "app/MenuDestinations.h"
#include "app/PINViewController.h"
#include "app/ShareServices.h"
#include "shell/LibrarySetup.h"
#include "platform/avplayer/UriPolicy.h"
#include "platform/base/AppPaths.h"
#include "platform/base/Bundle.h"
#include "platform/base/Device.h"
#include "platform/base/Lifecycle.h"
#include "platform/base/Logger.h"
#include "platform/base/OpenFileLimit.h"
#include "platform/base/RunLoop.h"
#include "platform/base/SignalWatcher.h"
#include "platform/base/UserDefaults.h"
#include "platform/curl/LazyLibraries.h"
#include "platform/ffmpeg/LazyLibraries.h"
#include "platform/gl/Context.h"
#include "platform/gl/DriverPreload.h"
#include "platform/mediactl/MprisService.h"
#include "platform/ui/Application.h"
#include "platform/ui/Font.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowHost.h"

namespace {

const base::Logger logger("app/launch");

bool hasDisplay() { return getenv("DISPLAY") || getenv("WAYLAND_DISPLAY"); }

// The device the program presents, and the user's languages when given.
// The application passcode prompt the menu shows at start-up: the
// passcode screen in verify mode, closing only on the right code.
void registerPasscodePrompt() {
  MenuDestinations::setPasscodePrompt([](const MenuDestinations::PasscodeRequest& request) {
    return PINViewController::startupPrompt(request.title, request.message, request.errorText, request.verify);
  });
}

void applyDeviceFacts(const LaunchOptions& options) {
  base::Device& device = base::Device::current();
  device.setKind(options.device == LaunchOptions::Device::Pad ? base::Device::Kind::Pad : base::Device::Kind::Phone);
  device.setScale(options.scale);
  if (!options.languages.empty()) {
    device.setPreferredLanguages(options.languages);
    base::Bundle::main().setPreferredLanguages(options.languages);
  }
}

// Start-up timing: once the launch's changes are drawn (in the window, or
// headless into a picture as the window would), prints the monotonic clock
// for a bench to compare with when it started the process, and quits.
void probeFirstPicture(base::RunLoop& loop, ui::WindowHost& window, base::Lifecycle& lifecycle) {
  loop.post([&window, &lifecycle] {
    if (window.isHeadless()) {
      cairo_surface_destroy(ui::Renderer::renderToSurface(window.window(), window.window().contentScaleFactor()));
    } else {
      window.renderFrame();
    }
    logger.debug("first picture drawn");
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("first-frame-ns %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fflush(stdout);
    lifecycle.terminate(0);
  });
}

}  // namespace

int Launcher::run(int argc, const char* const* argv) {
  gl::Context::preferFewSoftwareThreads();
  std::string error;
  auto options = LaunchOptions::parse(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "petrel: %s\nTry 'petrel --help'.\n", error.c_str());
    return 2;
  }
  if (options->showHelp) {
    std::fputs(LaunchOptions::usage().c_str(), stdout);
    return 0;
  }
  if (options->showVersion) {
    std::printf("petrel %s\n", PETREL_VERSION);
    return 0;
  }
  base::Logger::setLevel(options->logLevel);
  // The fonts' set-up starts first: it starts a thread of its own, and a
  // thread cannot start while the driver below is being loaded.
  ui::Font::measuringContext();
  // The window's GL driver loads while the menu is built and the display
  // is opened: the window's first GL call would otherwise wait for it.
  gl::DriverPreload glDriver;
  if (!options->headless && hasDisplay()) glDriver.start();
  // Sockets report a closed peer as an error, never by killing the process.
  signal(SIGPIPE, SIG_IGN);
  // Every descriptor the system allows: idle network clients must not
  // leave the program unable to open a file or greet a new client.
  const base::OpenFileLimit::Change descriptors = base::OpenFileLimit::raiseToHard();
  if (descriptors.after != descriptors.before)
    logger.info("open-file limit raised from %llu to %llu", static_cast<unsigned long long>(descriptors.before),
                static_cast<unsigned long long>(descriptors.after));

  // The loop and the signal mask come before any thread is started.
  base::RunLoop loop;
  loop.makeMain();
  base::Lifecycle lifecycle(loop);
  lifecycle.makeShared();
  base::SignalWatcher signals(loop, {SIGINT, SIGTERM}, [&](int signo) {
    logger.info("%s received", strsignal(signo));
    lifecycle.terminate(0);
  });

  const base::AppPaths paths =
      options->home ? base::AppPaths::underHome(*options->home) : base::AppPaths::fromEnvironment();
  if (!paths.createAll(&error)) {
    std::fprintf(stderr, "petrel: cannot create folder %s\n", error.c_str());
    return 1;
  }
  base::AppPaths::setCurrent(paths);
  base::UserDefaults::setStandardPath(paths.defaultsFile());
  applyDeviceFacts(*options);
  registerAppSkinClasses();
  registerPasscodePrompt();
  ShareServices::registerAll(base::UserDefaults::standard());
  registerLibraryScreens();
  // The system player opens files of the library and the caches only.
  avplayer::UriPolicy::shared().setAllowedFolders({paths.documents, paths.caches});

  const bool headless = options->headless || !hasDisplay();
  const bool pad = options->device == LaunchOptions::Device::Pad;
  logger.info("petrel %s: library %s, %s device at scale %d%s", PETREL_VERSION, paths.documents.c_str(),
              pad ? "pad" : "phone", options->scale, headless ? ", headless" : "");

  // Closing the window ends the program through the lifecycle.
  ui::WindowHost::Options windowOptions;
  windowOptions.size = pad ? ui::Size{768, 1024} : ui::Size{320, 480};
  windowOptions.scale = options->scale;
  windowOptions.headless = headless;
  windowOptions.selfTest = options->uiSelfTest;
  ui::WindowHost window(loop, lifecycle, windowOptions);
  window.prepare();
  // A scale too large for the screen was lowered by the window.
  base::Device::current().setScale(window.scale());

  // The application delegate of the device kind launches into the menu.
  std::unique_ptr<AppHub> hub;
  if (pad)
    hub = std::make_unique<AppDelegate_Pad>();
  else
    hub = std::make_unique<AppDelegate_Phone>();
  if (!options->uiSelfTest) {
    hub->setWindow(std::static_pointer_cast<ui::Window>(window.window().shared_from_this()));
    hub->application_didFinishLaunchingWithOptions();
    logger.info("launched into the main menu");
  }
  // The window goes on screen with the menu already in it: its first
  // picture is the menu, not an empty window.
  window.showOnScreen();
  ui::Application& application = ui::Application::sharedApplication();
  application.setActivityObserver([&hub](bool active) {
    if (active)
      hub->applicationDidBecomeActive();
    else
      hub->applicationWillResignActive();
  });

  if (options->startupProbe) probeFirstPicture(loop, window, lifecycle);
  // The desktop's media controls: their commands are remote-control
  // events. Without a session bus they are simply off. Connecting to the
  // bus may take a while: it waits until the loop runs, after the first
  // picture.
  mediactl::MprisService mediaControls;
  loop.post([&mediaControls] {
    mediaControls.start([](int subtype) {
      ui::Application::sharedApplication().deliverRemoteControlEvent(static_cast<ui::EventSubtype>(subtype));
    });
  });

  // FFmpeg and libcurl are loaded on first use (the menu needs neither);
  // a while after start they are loaded on a thread, so that the first file
  // played or address opened does not wait for them. The thread touches
  // nothing but the loader; run() owns it and joins it.
  std::thread lazyLibraries;
  auto loadLazyLibraries = loop.scheduleTimer(std::chrono::seconds(2), false, [&lazyLibraries](base::Timer&) {
    lazyLibraries = std::thread([] {
      std::string why;
      if (!ffmpeg::LazyLibraries::shared().load(&why)) logger.warn("FFmpeg cannot be loaded: %s", why.c_str());
      if (!curl::LazyLibraries::shared().load(&why)) logger.warn("libcurl cannot be loaded: %s", why.c_str());
      logger.debug("media and network libraries loaded");
    });
  });

  lifecycle.onWillTerminate([&hub] {
    logger.info("terminating");
    hub->applicationWillTerminate();
    base::UserDefaults::standard().synchronize();
  });
  logger.debug("main loop running");
  loop.run();
  application.setActivityObserver({});
  loadLazyLibraries->invalidate();
  if (lazyLibraries.joinable()) lazyLibraries.join();
  mediaControls.stop();
  loop.shutdown();
  return lifecycle.exitCode();
}
