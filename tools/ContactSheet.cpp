// Draws the bundle's pictures side by side on one PNG, over the window's
// background and over a HUD panel on a mid-grey "picture", to look at them
// together when one is drawn anew:
//   petrel_contact_sheet OUT.png [--scale N] [NAME.png ...]
// With no names it draws every picture in the bundle's images folder.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Bundle.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/View.h"

namespace {

constexpr double kCell = 84;
constexpr double kWidth = 760;

std::vector<std::string> everyPicture() {
  std::vector<std::string> names;
  const std::filesystem::path dir = std::filesystem::path(base::Bundle::main().resourcePath()) / "images";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    if (entry.path().extension() == ".svg") names.push_back(entry.path().stem().string() + ".png");
  std::sort(names.begin(), names.end());
  return names;
}

// One labelled cell of at least kCell points for `name` (an empty cell
// names a picture the bundle lacks).
std::shared_ptr<ui::View> cellFor(const std::string& name, double x, double y) {
  auto image = ui::Image::imageNamed(name);
  const double size = image ? std::max(image->size().width, image->size().height) : 0;
  const double width = std::max(kCell, size + 8), height = std::max(kCell, size + 30);
  auto cell = std::make_shared<ui::View>(ui::Rect(x, y, width, height));
  auto imageView = std::make_shared<ui::ImageView>(ui::Rect(0, 4, width, height - 30));
  imageView->setContentMode(ui::ViewContentMode::Center);
  imageView->setImage(image);
  auto label = std::make_shared<ui::Label>(ui::Rect(0, height - 24, width, 16));
  label->setText(image ? name : name + " (missing)");
  label->setFont(ui::Font::systemFontOfSize(10));
  label->setTextColor(ui::Color::colorWithWhite_alpha(0.92, 0.6));
  label->setTextAlignment(ui::TextAlignment::Center);
  label->setBackgroundColor(ui::Color::clearColor());
  cell->addSubview(imageView);
  cell->addSubview(label);
  return cell;
}

// The pictures in rows of cells on `background`, `y` points down the sheet.
std::shared_ptr<ui::View> sheetRow(const std::vector<std::string>& names, const ui::Color& background, double y) {
  auto row = std::make_shared<ui::View>(ui::Rect(0, y, kWidth, 0));
  row->setBackgroundColor(background);
  double x = 0, rowTop = 0, tallest = kCell;
  for (const std::string& name : names) {
    auto cell = cellFor(name, 0, 0);
    if (x + cell->frame().width() > kWidth && x > 0) {
      x = 0;
      rowTop += tallest;
      tallest = kCell;
    }
    cell->setFrame(ui::Rect(x, rowTop, cell->frame().width(), cell->frame().height()));
    tallest = std::max(tallest, cell->frame().height());
    row->addSubview(cell);
    x += cell->frame().width();
  }
  row->setFrame(ui::Rect(0, y, kWidth, rowTop + tallest));
  return row;
}

int usage() {
  std::fprintf(stderr, "usage: petrel_contact_sheet OUT.png [--scale N] [NAME.png ...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string out = argv[1];
  double scale = 2;
  std::vector<std::string> names;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--scale" && i + 1 < argc) {
      scale = std::atof(argv[++i]);
      if (scale <= 0) return usage();
    } else {
      names.push_back(arg);
    }
  }
  if (names.empty()) names = everyPicture();
  auto window =
      sheetRow(names, ui::Color::colorWithRed_green_blue_alpha(0x1c / 255.0, 0x1c / 255.0, 0x1e / 255.0, 1), 0);
  // The HUD: black at 55 % over a mid-grey picture.
  auto picture = std::make_shared<ui::View>(ui::Rect(0, window->frame().maxY(), kWidth, 10));
  picture->setBackgroundColor(ui::Color::colorWithRed_green_blue_alpha(0.35, 0.42, 0.5, 1));
  auto hud = sheetRow(names, ui::Color::colorWithWhite_alpha(0, 0.55), 0);
  picture->setFrame(ui::Rect(0, window->frame().maxY(), kWidth, hud->frame().height()));
  picture->addSubview(hud);
  ui::View sheet(ui::Rect(0, 0, kWidth, picture->frame().maxY()));
  sheet.addSubview(window);
  sheet.addSubview(picture);
  if (!ui::Renderer::writePNG(sheet, out, scale)) {
    std::fprintf(stderr, "petrel_contact_sheet: cannot write %s\n", out.c_str());
    return 1;
  }
  std::printf("%s: %zu pictures at scale %g\n", out.c_str(), names.size(), scale);
  return 0;
}
