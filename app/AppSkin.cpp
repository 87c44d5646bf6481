/*
 * Registers factories with the layout loader so layout files can name the drawn bar and background
 * classes. Each factory builds a new view whenever a layout asks for that class name.
 */
#include "app/AppSkin.h"

#include "app/CustomCellBackground.h"
#include "app/CustomNavigationBar.h"
#include "app/CustomProgressView.h"
#include "app/CustomToolBar.h"
#include "app/NavBarBackgroundGradientView.h"
#include "platform/ui/LayoutLoader.h"

void registerAppSkinClasses() {
  using ui::LayoutLoader;
  // The lambda runs once for each layout lookup, so two layouts naming this class get separate
  // views.
  LayoutLoader::registerClass("CustomNavigationBar", [] { return std::make_shared<CustomNavigationBar>(); });
  LayoutLoader::registerClass("CustomToolBar", [] { return std::make_shared<CustomToolBar>(); });
  LayoutLoader::registerClass("CustomProgressView", [] { return std::make_shared<CustomProgressView>(); });
  LayoutLoader::registerClass("NavBarBackgroundGradientView",
                              [] { return std::make_shared<NavBarBackgroundGradientView>(); });
  LayoutLoader::registerClass("CustomCellBackground", [] { return std::make_shared<CustomCellBackground>(); });
}
