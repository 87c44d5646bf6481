// Interface layouts: views built by class, outlets and actions bound by
// name, device-specific files, and clear errors for bad layouts.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/Device.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutLoader.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Toolbar.h"
#include "tests/platform/ui/ControllerTestSupport.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

using namespace ui;

// A label subclass as a program would register one.
class OutlinedLabel : public Label {};

// An owner with the outlets and actions the layouts below name.
class Owner : public ViewController, public TableViewDataSource {
 public:
  // The layout name "Owner" is the base name writeLayout uses for its file. Both constructors call
  // declare(), so the outlet and action names are registered before the view is first asked for.
  Owner() : ViewController("Owner") { declare(); }
  explicit Owner(const std::string& layout) : ViewController(layout) { declare(); }

  // Each outlet starts null and is filled only when a layout element's "outlet" key names it.
  // BadLayoutTest relies on these staying null when a load fails.
  std::shared_ptr<Button> btnBack;
  std::shared_ptr<Label> lbName;
  std::shared_ptr<NavigationItem> navItem;
  std::shared_ptr<BarButtonItem> btnRefresh, btnEdit;
  std::shared_ptr<TableView> table;
  std::shared_ptr<OutlinedLabel> outlined;
  // These counters are raised by the closures registered in declare(), so taps and sendAction
  // calls can be counted.
  int backClicks = 0, refreshes = 0;
  bool loaded = false;

  void viewDidLoad() override { loaded = true; }
  // The fixed count of 3 lets the good-layout test check that "dataSource": "owner" really pointed
  // the table at this controller.
  int tableView_numberOfRowsInSection(TableView*, int) override { return 3; }
  std::shared_ptr<TableViewCell> tableView_cellForRowAtIndexPath(TableView*, IndexPath) override {
    return std::make_shared<TableViewCell>(TableViewCellStyle::Default, "c");
  }

 private:
  // Names must match the layout strings exactly, including the trailing colon. Controls resolve
  // "actions" entries against action() names, while bar button items resolve "action" against
  // itemAction() names, as the "no item action" error case shows.
  void declare() {
    outlet("btnBack", btnBack);
    outlet("lbName", lbName);
    outlet("navItem", navItem);
    outlet("btnRefresh", btnRefresh);
    outlet("btnEdit", btnEdit);
    outlet("table", table);
    outlet("outlined", outlined);
    action("btnBackClick:", [this](Control*, Event*) { ++backClicks; });
    itemAction("btnRefreshClick:", [this](BarButtonItem*) { ++refreshes; });
  }
};

// The fixture creates the layouts and strings folders in a picture bundle. It maps the key BtnBack
// to "Back" in English and registers OutlinedLabel, all before any test builds a controller.
class LayoutTest : public uitest::ControllerFixture {
 protected:
  LayoutTest() {
    std::filesystem::create_directories(bundle.path("layouts"));
    std::filesystem::create_directories(bundle.path("strings/en.lproj"));
    testsupport::writeFile(bundle.path("strings/en.lproj/Localizable.strings"), "\"BtnBack\" = \"Back\";\n");
    // Choosing English makes every "titleKey" lookup read en.lproj/Localizable.strings, so
    // titleKey "BtnBack" resolves to "Back".
    base::Bundle::main().setPreferredLanguages({"en"});
    // Without this factory, "OutlinedLabel" in kGoodLayout would fail as an unknown class, just as
    // "Buton" does below.
    LayoutLoader::registerClass("OutlinedLabel", [] { return std::make_shared<OutlinedLabel>(); });
  }
  // The file is layouts/<name>.json. A device suffix such as "~pad" is passed as part of name.
  void writeLayout(const std::string& name, const std::string& json) {
    testsupport::writeFile(bundle.path("layouts/" + name + ".json"), json);
  }

  uitest::PictureBundle bundle;
};

// This layout exercises a nested bar item, a localized title, a registered subclass, a table whose
// data source is the owner, and a top-level "objects" entry that lives outside the view tree but
// is still bound.
const char* kGoodLayout = R"({
  "view": {
    "class": "View", "frame": [0, 0, 320, 480], "backgroundColor": "#102030",
    "autoresizing": ["flexibleWidth", "flexibleHeight"],
    "subviews": [
      {"class": "NavigationBar", "frame": [0, 0, 320, 44],
       "items": [{"outlet": "navItem", "title": "Files",
                  "rightItem": {"outlet": "btnRefresh", "title": "Refresh", "action": "btnRefreshClick:"}}]},
      {"class": "Button", "outlet": "btnBack", "frame": [10, 60, 85, 34], "tag": 7,
       "states": {"normal": {"titleKey": "BtnBack", "titleColor": "lightGray"}},
       "font": {"size": 12}, "titleEdgeInsets": [0, 10, 0, 2],
       "actions": {"touchUpInside": "btnBackClick:"}},
      {"class": "Label", "outlet": "lbName", "frame": [10, 100, 300, 20], "text": "name",
       "textAlignment": "center", "font": {"size": 15, "bold": true}, "hidden": true},
      {"class": "OutlinedLabel", "outlet": "outlined", "frame": [10, 130, 300, 20]},
      {"class": "TableView", "outlet": "table", "frame": [0, 160, 320, 200], "rowHeight": 52,
       "dataSource": "owner", "separatorStyle": "none"}
    ]
  },
  "objects": [{"class": "BarButtonItem", "outlet": "btnEdit", "titleKey": "BtnBack", "enabled": false,
               "action": "btnRefreshClick:"}]
})";

TEST_F(LayoutTest, BuildsTheTreeAndBindsOutletsAndActionsByName) {
  writeLayout("Owner", kGoodLayout);
  auto owner = std::make_shared<Owner>();
  // Showing the controller as root loads its view. An empty layoutError means parsing and binding
  // succeeded, so the ASSERT stops here before any null outlet is dereferenced.
  controllers.showRoot(owner);
  ASSERT_EQ(owner->layoutError(), "");
  EXPECT_TRUE(owner->loaded);
  auto root = owner->view();
  // The count is 5 because only the five "subviews" entries become subviews. The nav item, bar
  // items and "objects" entry do not.
  EXPECT_EQ(root->subviews().size(), 5u);
  EXPECT_EQ(root->autoresizingMask(), ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);

  ASSERT_NE(owner->btnBack, nullptr);
  EXPECT_EQ(owner->btnBack->titleForState(ControlStateNormal), "Back");  // localized
  // The four JSON numbers [0, 10, 0, 2] map to EdgeInsets in the same order.
  EXPECT_EQ(owner->btnBack->titleEdgeInsets(), (EdgeInsets{0, 10, 0, 2}));
  EXPECT_EQ(owner->btnBack->tag(), 7);
  EXPECT_EQ(owner->btnBack->frame(), Rect(10, 60, 85, 34));
  ASSERT_NE(owner->lbName, nullptr);
  EXPECT_TRUE(owner->lbName->isHidden());
  EXPECT_TRUE(owner->lbName->font().isBold());
  EXPECT_NE(owner->outlined, nullptr);
  ASSERT_NE(owner->navItem, nullptr);
  // The "rightItem" nested in the navigation item is bound to btnRefresh, and it is the same
  // object the nav item holds.
  EXPECT_EQ(owner->navItem->rightBarButtonItem(), owner->btnRefresh);
  ASSERT_NE(owner->table, nullptr);
  // dataSource is the owner itself, so the 3 rows come from Owner's override.
  EXPECT_EQ(owner->table->dataSource(), owner.get());
  EXPECT_EQ(owner->table->rowHeight(), 52);
  EXPECT_EQ(owner->table->numberOfRowsInSection(0), 3);

  // The tap goes through the test driver's touch path, firing touchUpInside, which the layout
  // wired to btnBackClick:.
  EXPECT_TRUE(driver.tap(owner->btnBack.get()));
  EXPECT_EQ(owner->backClicks, 1);
  // A bar item is not a view, so the test taps the view that represents it in the bar.
  EXPECT_TRUE(driver.tap(owner->btnRefresh->barView().get()));
  EXPECT_EQ(owner->refreshes, 1);
  // A bar item kept outside the tree, bound and wired all the same.
  ASSERT_NE(owner->btnEdit, nullptr);
  EXPECT_EQ(owner->btnEdit->title(), "Back");
  EXPECT_FALSE(owner->btnEdit->isEnabled());
  // The item is enabled before sending. Its action came from the objects entry, so refreshes goes
  // from 1 to 2.
  owner->btnEdit->setEnabled(true);
  owner->btnEdit->sendAction();
  EXPECT_EQ(owner->refreshes, 2);
}

// Device kind is global state. The last setKind call leaves it as Phone.
TEST_F(LayoutTest, DeviceKindPicksItsOwnFileFirst) {
  writeLayout("Owner", R"({"view": {"frame": [0, 0, 320, 480]}})");
  writeLayout("Owner~pad", R"({"view": {"frame": [0, 0, 768, 1024]}})");
  base::Device::current().setKind(base::Device::Kind::Pad);
  // With kind Pad, "Owner~pad" wins over "Owner", giving a 768 by 1024 root. With Phone, the plain
  // file gives 320 by 480.
  Owner pad;
  EXPECT_EQ(pad.view()->bounds().size, (Size{768, 1024}));
  base::Device::current().setKind(base::Device::Kind::Phone);
  Owner phone;
  EXPECT_EQ(phone.view()->bounds().size, (Size{320, 480}));
}

// A screen that names no layout gets the one named after its class.
class MediaDetailScreen : public ViewController {
 public:
  // No layout name is passed here. The test below shows nibName then falls back to the class name.
  MediaDetailScreen() { outlet("lbName", lbName); }
  std::shared_ptr<Label> lbName;
};

TEST_F(LayoutTest, DefaultLayoutIsNamedAfterTheClass) {
  writeLayout("MediaDetailScreen", R"({"view": {"subviews": [{"class": "Label", "outlet": "lbName", "text": "x"}]}})");
  MediaDetailScreen screen;
  EXPECT_EQ(screen.nibName(), "MediaDetailScreen");
  // Asking for the view loads the layout, after which the lbName outlet holds the Label with text
  // "x".
  screen.view();
  ASSERT_NE(screen.lbName, nullptr);
  EXPECT_EQ(screen.lbName->text(), "x");
}

TEST_F(LayoutTest, ControllerWithoutLayoutGetsAPlainView) {
  // An explicitly empty name means no layout: nibName stays empty and the view is a bare View
  // without subviews.
  ViewController plain(std::string{});
  EXPECT_EQ(plain.nibName(), "");
  EXPECT_NE(plain.view(), nullptr);
  EXPECT_TRUE(plain.view()->subviews().empty());
}

// name becomes the test-case suffix, json is written as Owner.json when non-empty, and each
// mentions string must appear somewhere in the error text.
struct BadLayout {
  const char* name;
  std::string json;  // empty: no file at all
  std::vector<const char*> mentions;
};

class BadLayoutTest : public LayoutTest, public ::testing::WithParamInterface<BadLayout> {};

TEST_P(BadLayoutTest, GivesAClearErrorAndBindsNothing) {
  const auto& c = GetParam();
  if (!c.json.empty()) writeLayout("Owner", c.json);
  Owner owner;
  std::string error;
  // loadLayout is called directly here with an error out-parameter, apart from the controller's
  // own view loading.
  auto view = LayoutLoader::loadLayout("Owner", owner, &error);
  EXPECT_EQ(view, nullptr);
  for (const char* m : c.mentions) EXPECT_NE(error.find(m), std::string::npos) << "\"" << m << "\" not in: " << error;
  // Elements before the faulty one were not bound either.
  EXPECT_EQ(owner.btnBack, nullptr);
  EXPECT_EQ(owner.lbName, nullptr);
  // The controller still gets a view, and keeps the reason.
  EXPECT_NE(owner.view(), nullptr);
  EXPECT_FALSE(owner.layoutError().empty());
}

// This prefix holds a valid, wired Button bound to btnBack and a Label bound to lbName, then
// leaves the array open. Each case appends a faulty third element at index 2 and closes the JSON,
// so any binding of the first two elements would show in btnBack or lbName.
const char* kButtonFirst = R"({"view": {"subviews": [
    {"class": "Button", "outlet": "btnBack", "actions": {"touchUpInside": "btnBackClick:"}},
    {"class": "Label", "outlet": "lbName"},
    )";

// The first three cases fail before any element is read: no file, truncated JSON, no "view". The
// rest fail at view.subviews[2]. wrongOutletClass puts a Label into the TableView outlet, and
// ownerNotDelegate fails because Owner derives only from TableViewDataSource. The name lambda
// turns each case's name into its test suffix.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadLayoutTest,
    ::testing::Values(
        BadLayout{"missingFile", "", {"no interface layout \"Owner\""}},
        BadLayout{"malformed", R"({"view": {"class": "View",)", {"Owner.json", "not valid JSON"}},
        BadLayout{"noView", R"({"objects": []})", {"Owner.json", "no \"view\" element"}},
        BadLayout{"unknownClass",
                  std::string(kButtonFirst) + R"({"class": "Buton", "outlet": "x"}]}})",
                  {"Owner.json", "view.subviews[2]", "unknown class \"Buton\""}},
        BadLayout{"unknownOutlet",
                  std::string(kButtonFirst) + R"({"class": "Label", "outlet": "lbMissing"}]}})",
                  {"Owner.json", "view.subviews[2]", "no outlet \"lbMissing\""}},
        BadLayout{"wrongOutletClass",
                  std::string(kButtonFirst) + R"({"class": "Label", "outlet": "table"}]}})",
                  {"view.subviews[2]", "does not fit outlet \"table\""}},
        BadLayout{"unknownAction",
                  std::string(kButtonFirst) + R"({"class": "Button", "actions": {"touchUpInside": "nope:"}}]}})",
                  {"view.subviews[2] (Button)", "no action \"nope:\""}},
        BadLayout{"unknownEvent",
                  std::string(kButtonFirst) + R"({"class": "Button", "actions": {"tapped": "btnBackClick:"}}]}})",
                  {"\"actions\" must be one of"}},
        BadLayout{"unknownProperty",
                  std::string(kButtonFirst) + R"({"class": "Label", "textt": "a"}]}})",
                  {"view.subviews[2] (Label)", "unknown property \"textt\""}},
        BadLayout{"badFrame",
                  std::string(kButtonFirst) + R"({"frame": [1, 2, 3]}]}})",
                  {"view.subviews[2]", "\"frame\" must be an array of 4 numbers"}},
        BadLayout{"badColor",
                  std::string(kButtonFirst) + R"({"backgroundColor": "#12"}]}})",
                  {"\"backgroundColor\" is not a colour"}},
        BadLayout{"ownerNotDelegate",
                  std::string(kButtonFirst) + R"({"class": "TableView", "delegate": "owner"}]}})",
                  {"the owner cannot be the delegate"}},
        BadLayout{"unknownItemAction",
                  std::string(kButtonFirst) + R"({"class": "Toolbar", "items": [{"title": "a", "action": "go:"}]}]}})",
                  {"view.subviews[2].items[0] (BarButtonItem)", "no item action \"go:\""}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
