#pragma once

#include <string>

typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoContext PangoContext;

namespace ui {

// A font of a point size. Text is laid out by Pango at 72 dpi, so one point
// of font size is one point on screen. The system font is DejaVu Sans, with
// WenQuanYi Micro Hei for the scripts it lacks; the program loads exactly
// these fonts, so text looks and measures the same on every machine.
class Font {
 public:
  static Font systemFontOfSize(double size);
  static Font boldSystemFontOfSize(double size);
  // Pango family list, e.g. "DejaVu Sans"; bold names end in "-Bold".
  static Font fontWithName_size(const std::string& name, double size);
  static double systemFontSize() { return 14; }
  static double labelFontSize() { return 17; }
  static double buttonFontSize() { return 18; }

  Font fontWithSize(double size) const;

  const std::string& familyName() const { return family_; }
  double pointSize() const { return size_; }
  bool isBold() const { return bold_; }
  double ascender() const;
  double descender() const;  // negative, as below the baseline
  double lineHeight() const;

  // A new Pango description of this font; the caller frees it.
  PangoFontDescription* newDescription() const;
  // The shared context used for measuring (no hinting of metrics).
  static PangoContext* measuringContext();
  // A fresh Pango context on the program's font map; the caller unrefs it.
  static PangoContext* newContext();

  bool operator==(const Font& o) const { return family_ == o.family_ && size_ == o.size_ && bold_ == o.bold_; }

 private:
  Font(std::string family, double size, bool bold) : family_(std::move(family)), size_(size), bold_(bold) {}

  std::string family_;
  double size_;
  bool bold_;
};

}  // namespace ui
