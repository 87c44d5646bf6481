#include "platform/ui/Font.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <mutex>

#include "platform/base/Logger.h"

namespace ui {

namespace {

const base::Logger log("ui/font");

constexpr const char* kSystemFamily = "DejaVu Sans, WenQuanYi Micro Hei, Noto Color Emoji";

const char* const kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
};
// The slanted faces, for italic text (subtitles); without them italic text
// is drawn upright.
const char* const kObliqueFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf",
};

// Colour emoji, last in the chain: a name like "Beach 🎬" shows its picture
// instead of an empty box. It adds glyphs only, so text without emoji lays
// out as before.
constexpr const char* kEmojiFontFile = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

// The emoji font holds bitmaps of one fixed size (109 px). Unscaled they
// come out at that size, and the line grows to hold them: a 17-point name
// would be 128 points tall, drawn mostly outside its label. This rule
// scales any font without outlines from its own pixel size to the one
// asked for, so an emoji is as tall as the text around it.
constexpr const char* kScaleBitmapFontsRule = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <match target="font">
    <test name="outline" compare="eq"><bool>false</bool></test>
    <edit name="pixelsizefixupfactor" mode="assign">
      <divide><name target="pattern">pixelsize</name><name target="font">pixelsize</name></divide>
    </edit>
  </match>
  <match target="font">
    <test name="outline" compare="eq"><bool>false</bool></test>
    <edit name="matrix" mode="assign">
      <times>
        <name>matrix</name>
        <matrix>
          <name>pixelsizefixupfactor</name><double>0</double>
          <double>0</double><name>pixelsizefixupfactor</name>
        </matrix>
      </times>
    </edit>
  </match>
</fontconfig>
)";

// A font map that sees only the fonts above, so no other font on the
// machine can change how text lays out. When they are missing the
// machine's fonts are used, with a warning.
PangoFontMap* fontMap() {
  static PangoFontMap* map = [] {
    PangoFontMap* m = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    FcConfig* config = FcConfigCreate();
    bool all = true;
    for (const char* file : kFontFiles) {
      if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file))) {
        log.warn("font %s is missing", file);
        all = false;
      }
    }
    for (const char* file : kObliqueFontFiles) FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file));
    if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(kEmojiFontFile)))
      log.warn("font %s is missing: emoji show as empty boxes", kEmojiFontFile);
    if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kScaleBitmapFontsRule), FcTrue))
      log.warn("the rule scaling bitmap fonts did not load: emoji may be drawn at their own size");
    if (all && m && PANGO_IS_FC_FONT_MAP(m)) {
      pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(m), config);
    }
    FcConfigDestroy(config);
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(m), 72);
    return m;
  }();
  return map;
}

void configure(PangoContext* ctx) {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(ctx, options);
  cairo_font_options_destroy(options);
  pango_cairo_context_set_resolution(ctx, 72);
  pango_context_set_round_glyph_positions(ctx, FALSE);
}

struct Metrics {
  double ascent, descent;
};

Metrics metricsOf(const Font& font) {
  PangoFontDescription* desc = font.newDescription();
  PangoFontMetrics* m = pango_context_get_metrics(Font::measuringContext(), desc, nullptr);
  Metrics out{pango_font_metrics_get_ascent(m) / double(PANGO_SCALE),
              pango_font_metrics_get_descent(m) / double(PANGO_SCALE)};
  pango_font_metrics_unref(m);
  pango_font_description_free(desc);
  return out;
}

}  // namespace

Font Font::systemFontOfSize(double size) { return Font(kSystemFamily, size, false); }
Font Font::boldSystemFontOfSize(double size) { return Font(kSystemFamily, size, true); }

Font Font::fontWithName_size(const std::string& name, double size) {
  const std::string suffix = "-Bold";
  if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
    return Font(name.substr(0, name.size() - suffix.size()), size, true);
  }
  return Font(name, size, false);
}

Font Font::fontWithSize(double size) const { return Font(family_, size, bold_); }

double Font::ascender() const { return metricsOf(*this).ascent; }
double Font::descender() const { return -metricsOf(*this).descent; }
double Font::lineHeight() const {
  const Metrics m = metricsOf(*this);
  return m.ascent + m.descent;
}

PangoFontDescription* Font::newDescription() const {
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, family_.c_str());
  pango_font_description_set_weight(desc, bold_ ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  // At 72 dpi a point is a device unit of the unscaled context.
  pango_font_description_set_absolute_size(desc, size_ * PANGO_SCALE);
  return desc;
}

PangoContext* Font::measuringContext() {
  static PangoContext* ctx = [] {
    PangoContext* c = pango_font_map_create_context(fontMap());
    configure(c);
    return c;
  }();
  return ctx;
}

PangoContext* Font::newContext() {
  PangoContext* c = pango_font_map_create_context(fontMap());
  configure(c);
  return c;
}

}  // namespace ui
