/*
 * Builds a view tree, plus any extra bar and navigation items, from a JSON layout and wires it to
 * an owner object. loadLayout picks a device-specific file, loadFile reads it, and loadString
 * parses it and runs a Builder. The Builder walks the document depth first, creating each view
 * through a class-name factory and applying its properties in per-type steps. Every JSON object is
 * read through Props, so any key no step asked for is reported as unknown. Any problem throws a
 * LayoutError naming the file and element, which loadString turns into the error string; outlet
 * bindings and owner connections are only queued during the walk and run once the whole document
 * has been read.
 */
#include "platform/ui/LayoutLoader.h"

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/base/AtomicFile.h"
#include "platform/base/Bundle.h"
#include "platform/base/Device.h"
#include "platform/base/Logger.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Toolbar.h"

namespace ui {

using nlohmann::json;

namespace {

// Used only for warnings that do not stop a load, such as a missing image.
const base::Logger log("ui/layout");

// Built on the first call and shared by every load. registerClass writes into the same map, so it
// can add classes or replace a built-in one.
std::map<std::string, LayoutLoader::Factory>& registry() {
  static std::map<std::string, LayoutLoader::Factory> classes = [] {
    std::map<std::string, LayoutLoader::Factory> m;
    m["View"] = [] { return std::make_shared<View>(); };
    m["Label"] = [] { return std::make_shared<Label>(); };
    m["Button"] = [] { return std::make_shared<Button>(); };
    m["ImageView"] = [] { return std::make_shared<ImageView>(); };
    m["TextField"] = [] { return std::make_shared<TextField>(); };
    m["TextView"] = [] { return std::make_shared<TextView>(); };
    m["Slider"] = [] { return std::make_shared<Slider>(); };
    m["ProgressView"] = [] { return std::make_shared<ProgressView>(); };
    m["ActivityIndicatorView"] = [] { return std::make_shared<ActivityIndicatorView>(); };
    m["NavigationBar"] = [] { return std::make_shared<NavigationBar>(); };
    m["Toolbar"] = [] { return std::make_shared<Toolbar>(); };
    m["TableView"] = [] { return std::make_shared<TableView>(); };
    // One class under two names: the grouped name only passes the Grouped style to the
    // constructor.
    m["GroupedTableView"] = [] { return std::make_shared<TableView>(Rect(), TableViewStyle::Grouped); };
    m["PickerView"] = [] { return std::make_shared<PickerView>(); };
    m["SegmentedControl"] = [] { return std::make_shared<SegmentedControl>(); };
    return m;
  }();
  return classes;
}

// One JSON object read property by property; what is left unread at the
// end is an unknown property.
class Props {
 public:
  // Keeps a reference, so a Props must not outlive the JSON object it reads.
  explicit Props(const json& j) : j_(j) {}
  // Marks the key as used even when it is absent, so asking for an optional key never makes it
  // unknown. Returns a pointer into the JSON, or null.
  const json* get(const char* key) {
    used_.insert(key);
    auto it = j_.find(key);
    return it == j_.end() ? nullptr : &*it;
  }
  // Returns the first key that no get() asked for, in the object's iteration order, or nothing
  // when every key was read.
  std::optional<std::string> unknown() const {
    for (auto it = j_.begin(); it != j_.end(); ++it) {
      if (!used_.count(it.key())) return it.key();
    }
    return std::nullopt;
  }

 private:
  const json& j_;
  // Every key asked for, whether present or not.
  std::set<std::string> used_;
};

struct NamedColor {
  const char* name;
  Color (*make)();
};
// Looked up by exact, case-sensitive name; each entry builds its colour only when matched.
const NamedColor kNamedColors[] = {
    {"clear", &Color::clearColor},     {"black", &Color::blackColor},         {"white", &Color::whiteColor},
    {"gray", &Color::grayColor},       {"lightGray", &Color::lightGrayColor}, {"darkGray", &Color::darkGrayColor},
    {"red", &Color::redColor},         {"green", &Color::greenColor},         {"blue", &Color::blueColor},
    {"yellow", &Color::yellowColor},   {"orange", &Color::orangeColor},       {"cyan", &Color::cyanColor},
    {"magenta", &Color::magentaColor}, {"purple", &Color::purpleColor},       {"brown", &Color::brownColor},
};

// Names for the keys of an "actions" object; each name maps to one event bit.
const std::pair<const char*, unsigned> kControlEvents[] = {
    {"touchDown", ControlEventTouchDown},
    {"touchDownRepeat", ControlEventTouchDownRepeat},
    {"touchDragInside", ControlEventTouchDragInside},
    {"touchDragOutside", ControlEventTouchDragOutside},
    {"touchUpInside", ControlEventTouchUpInside},
    {"touchUpOutside", ControlEventTouchUpOutside},
    {"touchCancel", ControlEventTouchCancel},
    {"valueChanged", ControlEventValueChanged},
    {"editingDidBegin", ControlEventEditingDidBegin},
    {"editingChanged", ControlEventEditingChanged},
    {"editingDidEnd", ControlEventEditingDidEnd},
    {"editingDidEndOnExit", ControlEventEditingDidEndOnExit},
};

// Names for "autoresizing"; the chosen bits are ORed into one mask.
const std::pair<const char*, unsigned> kAutoresizing[] = {
    {"flexibleLeftMargin", ViewAutoresizingFlexibleLeftMargin},
    {"flexibleWidth", ViewAutoresizingFlexibleWidth},
    {"flexibleRightMargin", ViewAutoresizingFlexibleRightMargin},
    {"flexibleTopMargin", ViewAutoresizingFlexibleTopMargin},
    {"flexibleHeight", ViewAutoresizingFlexibleHeight},
    {"flexibleBottomMargin", ViewAutoresizingFlexibleBottomMargin},
};

// Names for the keys of a button's "states" object.
const std::pair<const char*, unsigned> kStates[] = {
    {"normal", ControlStateNormal},
    {"highlighted", ControlStateHighlighted},
    {"selected", ControlStateSelected},
    {"disabled", ControlStateDisabled},
};

// A failure while building; carries the message up to the top.
struct LayoutError {
  // Already begins with the file name and the element's description.
  std::string message;
};

// One Builder serves one load. It holds the file name for messages, the owner to bind to, and the
// outlets and connections queued until the document has been fully read.
class Builder {
 public:
  Builder(std::string file, LayoutOwner& owner) : file_(std::move(file)), owner_(owner) {}

  // Checks run in this order: the top must be an object with "view", the root tree is built, then
  // each "objects" entry. Only then are leftover top-level keys reported, so element errors come
  // first.
  std::shared_ptr<View> build(const json& top) {
    if (!top.is_object()) fail("the top level", "must be an object with a \"view\" element");
    Props p(top);
    const json* root = p.get("view");
    if (!root) fail("the top level", "has no \"view\" element");
    auto view = buildView(*root, "view");
    if (const json* objects = p.get("objects")) {
      if (!objects->is_array()) fail("\"objects\"", "must be an array");
      // The built objects are not stored here; each stays alive only through what refers to it,
      // such as its queued outlet binding. Their paths read objects[0], objects[1] and so on.
      for (size_t i = 0; i < objects->size(); ++i) buildObject((*objects)[i], "objects[" + std::to_string(i) + "]");
    }
    if (auto key = p.unknown()) fail("the top level", "unknown property \"" + *key + "\"");
    // Everything checked: now the owner's fields and actions are set.
    for (auto& b : bindings_) b.outlet->bind(b.object, true);
    // Connections run after all outlets are bound, in the order the walk recorded them.
    for (auto& c : connections_) c();
    return view;
  }

 private:
  // A checked outlet waiting for the final pass; the outlet pointer comes from the owner's
  // findOutlet.
  struct Binding {
    const LayoutOwner::Outlet* outlet;
    LayoutObject object;
  };

  // Never returns. An example message: main.json: element view.subviews[0] (Label): unknown
  // property "foo" for class Label.
  [[noreturn]] void fail(const std::string& where, const std::string& what) const {
    throw LayoutError{file_ + ": " + where + ": " + what};
  }

  // Gives, for example, element view.subviews[2] (Button, outlet "ok"), or element view (View)
  // when no outlet is named.
  static std::string describe(const std::string& where, const std::string& cls, const std::string& outlet) {
    std::string d = "element " + where + " (" + cls;
    if (!outlet.empty()) d += ", outlet \"" + outlet + "\"";
    return d + ")";
  }

  // --- Typed reads ---------------------------------------------------------

  double number(const json& v, const std::string& where, const char* key) const {
    // Any JSON number, whole or not, is read as a double; true and false do not count as numbers.
    if (!v.is_number()) fail(where, std::string("\"") + key + "\" must be a number");
    return v.get<double>();
  }
  bool boolean(const json& v, const std::string& where, const char* key) const {
    if (!v.is_boolean()) fail(where, std::string("\"") + key + "\" must be true or false");
    return v.get<bool>();
  }
  std::string string(const json& v, const std::string& where, const char* key) const {
    if (!v.is_string()) fail(where, std::string("\"") + key + "\" must be a string");
    return v.get<std::string>();
  }
  // The array must have exactly n entries, each a number. A frame is [x, y, width, height], so [0,
  // 0, 320] fails.
  std::vector<double> numbers(const json& v, size_t n, const std::string& where, const char* key) const {
    if (!v.is_array() || v.size() != n) {
      fail(where, std::string("\"") + key + "\" must be an array of " + std::to_string(n) + " numbers");
    }
    std::vector<double> out;
    for (const auto& x : v) out.push_back(number(x, where, key));
    return out;
  }
  // Accepts three forms: a table name, a '#' hex string of 7 or 9 characters, or an array of 3 or
  // 4 numbers. Alpha defaults to 1. Anything else, including an unknown name or bad hex, falls
  // through to the failure.
  Color color(const json& v, const std::string& where, const char* key) const {
    if (v.is_string()) {
      const std::string s = v.get<std::string>();
      for (const auto& nc : kNamedColors) {
        if (s == nc.name) return nc.make();
      }
      if (s.size() == 7 || s.size() == 9) {
        // Checking that every character after '#' is a hex digit keeps stoi from failing on a bad
        // pair.
        if (s[0] == '#' && s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
          // Each pair is a byte scaled to 0..1, so #ff8000 gives 1, 128/255 (about 0.50) and 0.
          auto byte = [&](size_t i) { return std::stoi(s.substr(i, 2), nullptr, 16) / 255.0; };
          return Color::colorWithRed_green_blue_alpha(byte(1), byte(3), byte(5), s.size() == 9 ? byte(7) : 1.0);
        }
      }
    } else if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
      auto c = numbers(v, v.size(), where, key);
      // Array entries are passed on unscaled, unlike the hex bytes above.
      return Color::colorWithRed_green_blue_alpha(c[0], c[1], c[2], c.size() == 4 ? c[3] : 1.0);
    }
    fail(where, std::string("\"") + key + "\" is not a colour (a name, \"#rrggbb[aa]\" or [r, g, b, a])");
  }
  std::shared_ptr<Image> image(const json& v, const std::string& where, const char* key) const {
    const std::string name = string(v, where, key);
    auto img = Image::imageNamed(name);
    // A missing image only warns. The null pointer is returned, and callers either pass it on or
    // skip it.
    if (!img) log.warn("%s: %s: no image \"%s\"", file_.c_str(), where.c_str(), name.c_str());
    return img;
  }
  // The size defaults to the system font size. A name, when given, wins, and "bold" is then read
  // but not used.
  Font font(const json& v, const std::string& where) const {
    if (!v.is_object()) fail(where, "\"font\" must be an object with \"size\" and optionally \"bold\" or \"name\"");
    Props p(v);
    double size = Font::systemFontSize();
    bool bold = false;
    std::string name;
    if (const json* s = p.get("size")) size = number(*s, where, "size");
    if (const json* b = p.get("bold")) bold = boolean(*b, where, "bold");
    if (const json* n = p.get("name")) name = string(*n, where, "name");
    if (auto k = p.unknown()) fail(where, "unknown font property \"" + *k + "\"");
    if (!name.empty()) return Font::fontWithName_size(name, size);
    return bold ? Font::boldSystemFontOfSize(size) : Font::systemFontOfSize(size);
  }
  // A literal text ("<key>") or a localized one ("<key>Key").
  std::optional<std::string> text(Props& p, const std::string& where, const std::string& key) const {
    // Both keys are marked as read, so neither is ever reported as unknown. With key "title",
    // "title" gives the text as written and "titleKey" looks it up in the main bundle's localized
    // strings.
    const std::string localizedKey = key + "Key";
    const json* literal = p.get(key.c_str());
    const json* localized = p.get(localizedKey.c_str());
    if (literal && localized) fail(where, "give \"" + key + "\" or \"" + localizedKey + "\", not both");
    if (literal) return string(*literal, where, key.c_str());
    if (localized) return base::Bundle::main().localizedString(string(*localized, where, localizedKey.c_str()));
    return std::nullopt;
  }
  EdgeInsets insets(const json& v, const std::string& where, const char* key) const {
    // Four numbers, in the order of EdgeInsets' members.
    auto n = numbers(v, 4, where, key);
    return {n[0], n[1], n[2], n[3]};
  }
  TextAlignment alignment(const json& v, const std::string& where) const {
    // Messages always name "textAlignment", the only key this reads.
    const std::string s = string(v, where, "textAlignment");
    if (s == "left") return TextAlignment::Left;
    if (s == "center") return TextAlignment::Center;
    if (s == "right") return TextAlignment::Right;
    fail(where, "\"textAlignment\" must be left, center or right");
  }
  template <typename E, size_t N>
  E choice(const json& v, const std::string& where, const char* key,
           const std::pair<const char*, E> (&options)[N]) const {
    // A linear search in table order. The list of names is complete only when nothing matched, the
    // one case that uses it, giving for example "style" must be one of plain, bordered, done.
    const std::string s = string(v, where, key);
    std::string all;
    for (const auto& [name, value] : options) {
      if (s == name) return value;
      all += std::string(all.empty() ? "" : ", ") + name;
    }
    fail(where, std::string("\"") + key + "\" must be one of " + all);
  }

  // Fails at once when the owner has no such outlet or the object does not fit it, naming the
  // outlet's type. A fitting outlet is queued for the final pass.
  void recordOutlet(const std::string& name, LayoutObject object, const std::string& where) {
    const auto* outlet = owner_.findOutlet(name);
    if (!outlet) fail(where, "the owner has no outlet \"" + name + "\"");
    if (!outlet->bind(object, false)) fail(where, "does not fit outlet \"" + name + "\" (" + outlet->typeName + ")");
    bindings_.push_back({outlet, std::move(object)});
  }

  template <typename Interface>
  void connectOwner(Props& p, const char* key, const std::string& where, const std::function<void(Interface*)>& set) {
    const json* v = p.get(key);
    if (!v) return;
    // The only accepted value is the string "owner", and the owner must implement the interface,
    // checked with dynamic_cast.
    if (string(*v, where, key) != "owner") fail(where, std::string("\"") + key + "\" can only be \"owner\"");
    auto* iface = dynamic_cast<Interface*>(&owner_);
    if (!iface) fail(where, std::string("the owner cannot be the ") + key);
    // The setter is copied into the queued connection, because callers pass a temporary lambda.
    connections_.push_back([set, iface] { set(iface); });
  }

  // --- Elements ------------------------------------------------------------

  void buildObject(const json& j, const std::string& where) {
    // Peeks at "class" without a Props. A non-object or a missing class goes to buildView, which
    // reports the problem and reads "class" again itself.
    const std::string cls =
        j.is_object() && j.contains("class") && j["class"].is_string() ? j["class"].get<std::string>() : "";
    if (cls == "BarButtonItem") {
      buildBarItem(j, where);
    } else if (cls == "NavigationItem") {
      buildNavigationItem(j, where);
    } else {
      buildView(j, where);
    }
  }

  std::shared_ptr<View> buildView(const json& j, const std::string& where) {
    if (!j.is_object()) fail("element " + where, "must be an object");
    Props p(j);
    // An element without "class" is a plain View.
    std::string cls = "View";
    if (const json* c = p.get("class")) cls = string(*c, "element " + where, "class");
    std::string outletName;
    if (const json* o = p.get("outlet")) outletName = string(*o, "element " + where, "outlet");
    // The outlet is read before the class is looked up, so every later message names it.
    const std::string w = describe(where, cls, outletName);
    auto it = registry().find(cls);
    if (it == registry().end()) fail(w, "unknown class \"" + cls + "\"");
    std::shared_ptr<View> view = it->second();
    // A registered factory may return null; that is a load error.
    if (!view) fail(w, "class \"" + cls + "\" made no view");

    // The apply steps only get the description w, so the element's path is left here for the bar
    // steps that name their items. Building any nested view overwrites it.
    currentPath_ = where;
    applyView(p, *view, w);
    if (auto* label = dynamic_cast<Label*>(view.get())) applyLabel(p, *label, w);
    if (auto* button = dynamic_cast<Button*>(view.get())) applyButton(p, *button, w);
    if (auto* iv = dynamic_cast<ImageView*>(view.get())) applyImageView(p, *iv, w);
    if (auto* field = dynamic_cast<TextField*>(view.get())) applyTextField(p, *field, w);
    if (auto* tv = dynamic_cast<TextView*>(view.get())) applyTextView(p, *tv, w);
    if (auto* slider = dynamic_cast<Slider*>(view.get())) applySlider(p, *slider, w);
    if (auto* progress = dynamic_cast<ProgressView*>(view.get())) {
      if (const json* v = p.get("progress")) progress->setProgress(static_cast<float>(number(*v, w, "progress")));
    }
    if (auto* spinner = dynamic_cast<ActivityIndicatorView*>(view.get())) applySpinner(p, *spinner, w);
    if (auto* bar = dynamic_cast<NavigationBar*>(view.get())) applyNavigationBar(p, *bar, w);
    if (auto* bar = dynamic_cast<Toolbar*>(view.get())) applyToolbar(p, *bar, w);
    if (auto* table = dynamic_cast<TableView*>(view.get())) applyTable(p, *table, w);
    if (auto* picker = dynamic_cast<PickerView*>(view.get())) applyPicker(p, *picker, w);
    if (auto* seg = dynamic_cast<SegmentedControl*>(view.get())) applySegmented(p, *seg, w);
    // Each cast is tried on its own, so a view matching several types gets each step in this
    // order, with the control step last. A key read by any step counts as known for the whole
    // element.
    if (auto* control = dynamic_cast<Control*>(view.get())) applyControl(p, *control, w);

    // Subviews are built depth first and added in array order, with paths such as
    // view.subviews[1].subviews[0].
    if (const json* subs = p.get("subviews")) {
      if (!subs->is_array()) fail(w, "\"subviews\" must be an array");
      for (size_t i = 0; i < subs->size(); ++i) {
        view->addSubview(buildView((*subs)[i], where + ".subviews[" + std::to_string(i) + "]"));
      }
    }
    // Checked after every step and every subview, so a key meant for another class, such as "text"
    // on a plain View, fails here.
    if (auto key = p.unknown()) fail(w, "unknown property \"" + *key + "\" for class " + cls);
    // Recorded after its subviews, so the children's outlets are queued before their parent's.
    if (!outletName.empty()) recordOutlet(outletName, LayoutObject{view, nullptr, nullptr}, w);
    return view;
  }

  void applyView(Props& p, View& v, const std::string& w) {
    if (const json* f = p.get("frame")) {
      auto n = numbers(*f, 4, w, "frame");
      v.setFrame({n[0], n[1], n[2], n[3]});
    }
    if (const json* a = p.get("autoresizing")) {
      if (!a->is_array()) fail(w, "\"autoresizing\" must be an array of names");
      unsigned mask = 0;
      // Each entry must be one of the autoresizing names; an empty array gives mask 0.
      for (const auto& name : *a) mask |= choice(name, w, "autoresizing", kAutoresizing);
      v.setAutoresizingMask(mask);
    }
    if (const json* x = p.get("autoresizesSubviews")) v.setAutoresizesSubviews(boolean(*x, w, "autoresizesSubviews"));
    // The cast truncates a fractional tag toward zero, so 2.9 becomes 2.
    if (const json* x = p.get("tag")) v.setTag(static_cast<int>(number(*x, w, "tag")));
    if (const json* x = p.get("hidden")) v.setHidden(boolean(*x, w, "hidden"));
    if (const json* x = p.get("alpha")) v.setAlpha(number(*x, w, "alpha"));
    if (const json* x = p.get("opaque")) v.setOpaque(boolean(*x, w, "opaque"));
    if (const json* x = p.get("clipsToBounds")) v.setClipsToBounds(boolean(*x, w, "clipsToBounds"));
    if (const json* x = p.get("userInteractionEnabled")) {
      v.setUserInteractionEnabled(boolean(*x, w, "userInteractionEnabled"));
    }
    if (const json* x = p.get("multipleTouchEnabled"))
      v.setMultipleTouchEnabled(boolean(*x, w, "multipleTouchEnabled"));
    if (const json* x = p.get("backgroundColor")) v.setBackgroundColor(color(*x, w, "backgroundColor"));
    if (const json* x = p.get("backgroundPattern")) {
      // Read after "backgroundColor", so a pattern that loads replaces it; a missing image leaves
      // the colour in place.
      if (auto img = image(*x, w, "backgroundPattern")) v.setBackgroundColor(Color::colorWithPatternImage(img));
    }
    if (const json* l = p.get("layer")) {
      if (!l->is_object()) fail(w, "\"layer\" must be an object");
      // The layer object has its own Props, so unknown layer keys are reported separately from the
      // element's.
      Props lp(*l);
      if (const json* x = lp.get("cornerRadius")) v.layer().setCornerRadius(number(*x, w, "cornerRadius"));
      if (const json* x = lp.get("masksToBounds")) v.layer().setMasksToBounds(boolean(*x, w, "masksToBounds"));
      if (const json* x = lp.get("borderWidth")) v.layer().setBorderWidth(number(*x, w, "borderWidth"));
      if (const json* x = lp.get("borderColor")) v.layer().setBorderColor(color(*x, w, "borderColor"));
      if (auto k = lp.unknown()) fail(w, "unknown layer property \"" + *k + "\"");
    }
  }

  void applyLabel(Props& p, Label& l, const std::string& w) {
    if (auto t = text(p, w, "text")) l.setText(*t);
    if (const json* x = p.get("font")) l.setFont(font(*x, w));
    if (const json* x = p.get("textColor")) l.setTextColor(color(*x, w, "textColor"));
    // A colour given here always fills the optional highlighted colour.
    if (const json* x = p.get("highlightedTextColor")) l.setHighlightedTextColor(color(*x, w, "highlightedTextColor"));
    if (const json* x = p.get("textAlignment")) l.setTextAlignment(alignment(*x, w));
    // Cast to int; Label stores a negative count as 0.
    if (const json* x = p.get("numberOfLines")) l.setNumberOfLines(static_cast<int>(number(*x, w, "numberOfLines")));
    if (const json* x = p.get("shadowColor")) l.setShadowColor(color(*x, w, "shadowColor"));
    if (const json* x = p.get("shadowOffset")) {
      auto n = numbers(*x, 2, w, "shadowOffset");
      l.setShadowOffset({n[0], n[1]});
    }
    if (const json* x = p.get("lineBreakMode")) {
      static const std::pair<const char*, LineBreakMode> modes[] = {
          {"wordWrap", LineBreakMode::WordWrap},
          {"characterWrap", LineBreakMode::CharacterWrap},
          {"clip", LineBreakMode::Clip},
          {"headTruncation", LineBreakMode::HeadTruncation},
          {"tailTruncation", LineBreakMode::TailTruncation},
          {"middleTruncation", LineBreakMode::MiddleTruncation}};
      l.setLineBreakMode(choice(*x, w, "lineBreakMode", modes));
    }
  }

  void applyButton(Props& p, Button& b, const std::string& w) {
    if (const json* states = p.get("states")) {
      if (!states->is_object()) fail(w, "\"states\" must be an object of states");
      for (auto it = states->begin(); it != states->end(); ++it) {
        // Each state name is wrapped in a JSON string so choice() can check it against the state
        // table.
        const unsigned state = choice(json(it.key()), w, "states", kStates);
        if (!it->is_object()) fail(w, "state \"" + it.key() + "\" must be an object");
        Props sp(*it);
        // Through text(), a state may give either "title" or "titleKey".
        if (auto t = text(sp, w, "title")) b.setTitle_forState(*t, state);
        if (const json* x = sp.get("titleColor")) b.setTitleColor_forState(color(*x, w, "titleColor"), state);
        // A missing image is passed on as null for that state.
        if (const json* x = sp.get("image")) b.setImage_forState(image(*x, w, "image"), state);
        if (const json* x = sp.get("backgroundImage"))
          b.setBackgroundImage_forState(image(*x, w, "backgroundImage"), state);
        if (auto k = sp.unknown()) fail(w, "unknown button state property \"" + *k + "\"");
      }
    }
    if (const json* x = p.get("font")) b.titleLabel()->setFont(font(*x, w));
    if (const json* x = p.get("titleEdgeInsets")) b.setTitleEdgeInsets(insets(*x, w, "titleEdgeInsets"));
    if (const json* x = p.get("imageEdgeInsets")) b.setImageEdgeInsets(insets(*x, w, "imageEdgeInsets"));
    if (const json* x = p.get("contentEdgeInsets")) b.setContentEdgeInsets(insets(*x, w, "contentEdgeInsets"));
    if (const json* x = p.get("showsTouchWhenHighlighted")) {
      b.setShowsTouchWhenHighlighted(boolean(*x, w, "showsTouchWhenHighlighted"));
    }
  }

  void applyControl(Props& p, Control& c, const std::string& w) {
    if (const json* x = p.get("enabled")) c.setEnabled(boolean(*x, w, "enabled"));
    if (const json* x = p.get("selected")) c.setSelected(boolean(*x, w, "selected"));
    if (const json* x = p.get("contentHorizontalAlignment")) {
      static const std::pair<const char*, ControlContentHorizontalAlignment> a[] = {
          {"center", ControlContentHorizontalAlignment::Center},
          {"left", ControlContentHorizontalAlignment::Left},
          {"right", ControlContentHorizontalAlignment::Right},
          {"fill", ControlContentHorizontalAlignment::Fill}};
      c.setContentHorizontalAlignment(choice(*x, w, "contentHorizontalAlignment", a));
    }
    if (const json* acts = p.get("actions")) {
      if (!acts->is_object()) fail(w, "\"actions\" must map control events to operation names");
      for (auto it = acts->begin(); it != acts->end(); ++it) {
        // Each event name maps to one operation name. The operation is looked up now, so a missing
        // one fails during the walk, while the target is only added in the final pass.
        const unsigned event = choice(json(it.key()), w, "actions", kControlEvents);
        const std::string op = string(*it, w, "actions");
        const auto* fn = owner_.findAction(op);
        if (!fn) fail(w, "the owner has no action \"" + op + "\"");
        auto action = *fn;
        connections_.push_back(
            [&c, action, event, this] { c.addTarget_action_forControlEvents(&owner_, action, event); });
      }
    }
  }

  void applyImageView(Props& p, ImageView& v, const std::string& w) {
    if (const json* x = p.get("image")) v.setImage(image(*x, w, "image"));
    if (const json* x = p.get("highlightedImage")) v.setHighlightedImage(image(*x, w, "highlightedImage"));
    if (const json* x = p.get("contentMode")) {
      static const std::pair<const char*, ViewContentMode> modes[] = {
          {"scaleToFill", ViewContentMode::ScaleToFill},
          {"scaleAspectFit", ViewContentMode::ScaleAspectFit},
          {"scaleAspectFill", ViewContentMode::ScaleAspectFill},
          {"center", ViewContentMode::Center},
          {"top", ViewContentMode::Top},
          {"bottom", ViewContentMode::Bottom},
          {"left", ViewContentMode::Left},
          {"right", ViewContentMode::Right},
          {"topLeft", ViewContentMode::TopLeft}};
      v.setContentMode(choice(*x, w, "contentMode", modes));
    }
  }

  void applyTextField(Props& p, TextField& f, const std::string& w) {
    if (auto t = text(p, w, "text")) f.setText(*t);
    if (auto t = text(p, w, "placeholder")) f.setPlaceholder(*t);
    if (const json* x = p.get("font")) f.setFont(font(*x, w));
    if (const json* x = p.get("textColor")) f.setTextColor(color(*x, w, "textColor"));
    if (const json* x = p.get("textAlignment")) f.setTextAlignment(alignment(*x, w));
    if (const json* x = p.get("secureTextEntry")) f.setSecureTextEntry(boolean(*x, w, "secureTextEntry"));
    if (const json* x = p.get("borderStyle")) {
      static const std::pair<const char*, TextBorderStyle> styles[] = {{"none", TextBorderStyle::None},
                                                                       {"line", TextBorderStyle::Line},
                                                                       {"bezel", TextBorderStyle::Bezel},
                                                                       {"roundedRect", TextBorderStyle::RoundedRect}};
      f.setBorderStyle(choice(*x, w, "borderStyle", styles));
    }
  }

  void applyTextView(Props& p, TextView& v, const std::string& w) {
    if (auto t = text(p, w, "text")) v.setText(*t);
    if (const json* x = p.get("font")) v.setFont(font(*x, w));
    if (const json* x = p.get("textColor")) v.setTextColor(color(*x, w, "textColor"));
    if (const json* x = p.get("textAlignment")) v.setTextAlignment(alignment(*x, w));
  }

  void applySlider(Props& p, Slider& s, const std::string& w) {
    if (const json* x = p.get("minimumValue")) s.setMinimumValue(static_cast<float>(number(*x, w, "minimumValue")));
    if (const json* x = p.get("maximumValue")) s.setMaximumValue(static_cast<float>(number(*x, w, "maximumValue")));
    // The value is set after both limits, so whatever Slider does with it happens against the new
    // range.
    if (const json* x = p.get("value")) s.setValue(static_cast<float>(number(*x, w, "value")));
    if (const json* x = p.get("continuous")) s.setContinuous(boolean(*x, w, "continuous"));
  }

  void applySpinner(Props& p, ActivityIndicatorView& a, const std::string& w) {
    if (const json* x = p.get("style")) {
      static const std::pair<const char*, ActivityIndicatorViewStyle> styles[] = {
          {"whiteLarge", ActivityIndicatorViewStyle::WhiteLarge},
          {"white", ActivityIndicatorViewStyle::White},
          {"gray", ActivityIndicatorViewStyle::Gray}};
      a.setActivityIndicatorViewStyle(choice(*x, w, "style", styles));
    }
    if (const json* x = p.get("hidesWhenStopped")) a.setHidesWhenStopped(boolean(*x, w, "hidesWhenStopped"));
    // Only true starts the spinner; false leaves it as created.
    if (const json* x = p.get("animating"); x && boolean(*x, w, "animating")) a.startAnimating();
  }

  static BarStyle barStyle(double n) {
    // Below 1, negatives included, gives Default; from 1 up to 2 gives Black; 2 and above gives
    // BlackTranslucent. So 1.5 gives Black.
    return n >= 2 ? BarStyle::BlackTranslucent : (n >= 1 ? BarStyle::Black : BarStyle::Default);
  }

  void applyNavigationBar(Props& p, NavigationBar& bar, const std::string& w) {
    // Copied first, because building an item's titleView runs buildView, which overwrites
    // currentPath_.
    const std::string path = currentPath_;
    if (const json* x = p.get("barStyle")) bar.setBarStyle(barStyle(number(*x, w, "barStyle")));
    if (const json* x = p.get("tintColor")) bar.setTintColor(color(*x, w, "tintColor"));
    if (const json* x = p.get("backgroundImage")) {
      bar.setBackgroundImage_forBarMetrics(image(*x, w, "backgroundImage"), BarMetrics::Default);
    }
    if (const json* items = p.get("items")) {
      if (!items->is_array()) fail(w, "\"items\" must be an array of navigation items");
      std::vector<std::shared_ptr<NavigationItem>> list;
      for (size_t i = 0; i < items->size(); ++i) {
        // Every entry is built as a navigation item, whatever its "class"; paths read like
        // view.subviews[0].items[1].
        list.push_back(buildNavigationItem((*items)[i], path + ".items[" + std::to_string(i) + "]"));
      }
      bar.setItems(std::move(list));
    }
  }

  void applyToolbar(Props& p, Toolbar& bar, const std::string& w) {
    // Copied first, because a bar item's customView is built through buildView, which overwrites
    // currentPath_.
    const std::string path = currentPath_;
    if (const json* x = p.get("barStyle")) bar.setBarStyle(barStyle(number(*x, w, "barStyle")));
    if (const json* x = p.get("tintColor")) bar.setTintColor(color(*x, w, "tintColor"));
    if (const json* items = p.get("items")) {
      if (!items->is_array()) fail(w, "\"items\" must be an array of bar button items");
      std::vector<std::shared_ptr<BarButtonItem>> list;
      for (size_t i = 0; i < items->size(); ++i) {
        // Every entry is built as a bar button item, whatever its "class".
        list.push_back(buildBarItem((*items)[i], path + ".items[" + std::to_string(i) + "]"));
      }
      bar.setItems(std::move(list));
    }
  }

  void applyTable(Props& p, TableView& t, const std::string& w) {
    if (const json* x = p.get("rowHeight")) t.setRowHeight(number(*x, w, "rowHeight"));
    if (const json* x = p.get("sectionHeaderHeight")) t.setSectionHeaderHeight(number(*x, w, "sectionHeaderHeight"));
    if (const json* x = p.get("separatorStyle")) {
      static const std::pair<const char*, TableViewCellSeparatorStyle> styles[] = {
          {"none", TableViewCellSeparatorStyle::None}, {"singleLine", TableViewCellSeparatorStyle::SingleLine}};
      t.setSeparatorStyle(choice(*x, w, "separatorStyle", styles));
    }
    if (const json* x = p.get("separatorColor")) t.setSeparatorColor(color(*x, w, "separatorColor"));
    if (const json* x = p.get("allowsSelectionDuringEditing")) {
      t.setAllowsSelectionDuringEditing(boolean(*x, w, "allowsSelectionDuringEditing"));
    }
    if (const json* x = p.get("scrollEnabled")) t.setScrollEnabled(boolean(*x, w, "scrollEnabled"));
    // dataSource and delegate accept only "owner", and the setter runs in the final pass.
    connectOwner<TableViewDataSource>(p, "dataSource", w, [&t](TableViewDataSource* d) { t.setDataSource(d); });
    connectOwner<TableViewDelegate>(p, "delegate", w, [&t](TableViewDelegate* d) { t.setDelegate(d); });
  }

  void applyPicker(Props& p, PickerView& v, const std::string& w) {
    if (const json* x = p.get("showsSelectionIndicator")) {
      v.setShowsSelectionIndicator(boolean(*x, w, "showsSelectionIndicator"));
    }
    connectOwner<PickerViewDataSource>(p, "dataSource", w, [&v](PickerViewDataSource* d) { v.setDataSource(d); });
    connectOwner<PickerViewDelegate>(p, "delegate", w, [&v](PickerViewDelegate* d) { v.setDelegate(d); });
  }

  void applySegmented(Props& p, SegmentedControl& s, const std::string& w) {
    const json* items = p.get("items");
    const json* keys = p.get("itemKeys");
    if (items && keys) fail(w, "give \"items\" or \"itemKeys\", not both");
    if (const json* list = items ? items : keys) {
      if (!list->is_array()) fail(w, "the segment titles must be an array of strings");
      // Existing segments are removed first, and each title is appended at the current end,
      // keeping the array order.
      s.removeAllSegments();
      for (const auto& t : *list) {
        std::string title = string(t, w, "items");
        // With itemKeys, each entry is a key looked up in the main bundle's localized strings.
        if (keys) title = base::Bundle::main().localizedString(title);
        s.insertSegmentWithTitle_atIndex_animated(title, s.numberOfSegments(), false);
      }
    }
    if (const json* x = p.get("momentary")) s.setMomentary(boolean(*x, w, "momentary"));
    // Read after the segments are inserted, so the index refers to the new list.
    if (const json* x = p.get("selectedSegmentIndex")) {
      s.setSelectedSegmentIndex(static_cast<int>(number(*x, w, "selectedSegmentIndex")));
    }
    if (const json* x = p.get("segmentedControlStyle")) {
      // Given as a number and cast straight to the enum.
      s.setSegmentedControlStyle(
          static_cast<SegmentedControlStyle>(static_cast<int>(number(*x, w, "segmentedControlStyle"))));
    }
    if (const json* x = p.get("tintColor")) s.setTintColor(color(*x, w, "tintColor"));
  }

  std::shared_ptr<NavigationItem> buildNavigationItem(const json& j, const std::string& where) {
    if (!j.is_object()) fail("element " + where, "must be an object");
    Props p(j);
    // Marks "class" as read so it is never reported as unknown; its value is not checked.
    p.get("class");
    std::string outletName;
    if (const json* o = p.get("outlet")) outletName = string(*o, "element " + where, "outlet");
    const std::string w = describe(where, "NavigationItem", outletName);
    auto item = std::make_shared<NavigationItem>();
    if (auto t = text(p, w, "title")) item->setTitle(*t);
    if (const json* x = p.get("leftItem")) item->setLeftBarButtonItem(buildBarItem(*x, where + ".leftItem"));
    if (const json* x = p.get("rightItem")) item->setRightBarButtonItem(buildBarItem(*x, where + ".rightItem"));
    if (const json* x = p.get("backItem")) item->setBackBarButtonItem(buildBarItem(*x, where + ".backItem"));
    // The title view is an ordinary view element and may have its own outlet.
    if (const json* x = p.get("titleView")) item->setTitleView(buildView(*x, where + ".titleView"));
    if (const json* x = p.get("hidesBackButton")) item->setHidesBackButton(boolean(*x, w, "hidesBackButton"));
    if (auto k = p.unknown()) fail(w, "unknown property \"" + *k + "\" for a navigation item");
    if (!outletName.empty()) recordOutlet(outletName, LayoutObject{nullptr, item, nullptr}, w);
    return item;
  }

  std::shared_ptr<BarButtonItem> buildBarItem(const json& j, const std::string& where) {
    if (!j.is_object()) fail("element " + where, "must be an object");
    Props p(j);
    p.get("class");
    std::string outletName;
    if (const json* o = p.get("outlet")) outletName = string(*o, "element " + where, "outlet");
    const std::string w = describe(where, "BarButtonItem", outletName);
    std::shared_ptr<BarButtonItem> item;
    // systemItem wins. When it is given, customView is never asked for and so is reported as an
    // unknown property.
    if (const json* x = p.get("systemItem")) {
      static const std::pair<const char*, BarButtonSystemItem> kinds[] = {
          {"done", BarButtonSystemItem::Done},
          {"cancel", BarButtonSystemItem::Cancel},
          {"edit", BarButtonSystemItem::Edit},
          {"save", BarButtonSystemItem::Save},
          {"add", BarButtonSystemItem::Add},
          {"flexibleSpace", BarButtonSystemItem::FlexibleSpace},
          {"fixedSpace", BarButtonSystemItem::FixedSpace}};
      // Created with no action; a named action is attached in the final pass.
      item = BarButtonItem::initWithBarButtonSystemItem_action(choice(*x, w, "systemItem", kinds), nullptr);
    } else if (const json* x = p.get("customView")) {
      item = BarButtonItem::initWithCustomView(buildView(*x, where + ".customView"));
    } else {
      item = std::make_shared<BarButtonItem>();
    }
    if (const json* x = p.get("style")) {
      static const std::pair<const char*, BarButtonItemStyle> styles[] = {{"plain", BarButtonItemStyle::Plain},
                                                                          {"bordered", BarButtonItemStyle::Bordered},
                                                                          {"done", BarButtonItemStyle::Done}};
      item->setStyle(choice(*x, w, "style", styles));
    }
    if (auto t = text(p, w, "title")) item->setTitle(*t);
    if (const json* x = p.get("image")) item->setImage(image(*x, w, "image"));
    if (const json* x = p.get("width")) item->setWidth(number(*x, w, "width"));
    if (const json* x = p.get("enabled")) item->setEnabled(boolean(*x, w, "enabled"));
    if (const json* x = p.get("tag")) item->setTag(static_cast<int>(number(*x, w, "tag")));
    if (const json* x = p.get("action")) {
      const std::string op = string(*x, w, "action");
      const auto* fn = owner_.findItemAction(op);
      if (!fn) fail(w, "the owner has no item action \"" + op + "\"");
      auto action = *fn;
      // The queued connection holds the item until the action is set.
      connections_.push_back([item, action] { item->setAction(action); });
    }
    if (auto k = p.unknown()) fail(w, "unknown property \"" + *k + "\" for a bar button item");
    if (!outletName.empty()) recordOutlet(outletName, LayoutObject{nullptr, nullptr, item}, w);
    return item;
  }

  std::string file_;
  LayoutOwner& owner_;
  std::string currentPath_;  // the element being read, for its parts' names
  // Outlets checked during the walk, bound in build's final pass.
  std::vector<Binding> bindings_;
  // Owner connections and actions, run after the bindings.
  std::vector<std::function<void()>> connections_;
};

}  // namespace

void LayoutLoader::registerClass(const std::string& className, Factory factory) {
  // Replaces any factory already under that name, built-in ones included.
  registry()[className] = std::move(factory);
}

bool LayoutLoader::isClassRegistered(const std::string& className) { return registry().count(className) > 0; }

// On a pad, Main looks for Main~pad.json and then Main.json; on other devices the suffix is
// ~phone. An empty name finds nothing.
std::optional<std::string> LayoutLoader::pathForLayout(const std::string& name) {
  if (name.empty()) return std::nullopt;
  const char* suffix = base::Device::current().kind() == base::Device::Kind::Pad ? "~pad" : "~phone";
  const auto& bundle = base::Bundle::main();
  if (auto path = bundle.pathForResource(name + suffix, "json")) return path;
  return bundle.pathForResource(name, "json");
}

std::shared_ptr<View> LayoutLoader::loadLayout(const std::string& name, LayoutOwner& owner, std::string* error) {
  auto path = pathForLayout(name);
  if (!path) {
    // error may be null, in which case the reason is dropped.
    if (error) *error = "no interface layout \"" + name + "\" in the bundle (" + name + ".json)";
    return nullptr;
  }
  return loadFile(*path, owner, error);
}

std::shared_ptr<View> LayoutLoader::loadFile(const std::string& path, LayoutOwner& owner, std::string* error) {
  std::string why;
  auto text = base::readWholeFile(path, &why);
  if (!text) {
    if (error) *error = path + ": cannot be read: " + why;
    return nullptr;
  }
  return loadString(*text, path, owner, error);
}

std::shared_ptr<View> LayoutLoader::loadString(const std::string& text, const std::string& fileName, LayoutOwner& owner,
                                               std::string* error) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::parse_error& e) {
    // Parse errors are reported with the file name and the parser's message, before any Builder
    // exists.
    if (error) *error = fileName + ": not valid JSON: " + e.what();
    return nullptr;
  }
  try {
    // A fresh Builder for each call, so a throw during the walk leaves its queued bindings and
    // connections unrun.
    Builder builder(fileName, owner);
    auto view = builder.build(doc);
    // On success the error string is emptied, so text from an earlier call does not remain.
    if (error) error->clear();
    return view;
  } catch (const LayoutError& e) {
    if (error) *error = e.message;
    return nullptr;
  } catch (const json::exception& e) {
    // Other JSON errors raised while building are reported with the file name; exceptions of other
    // types are not caught here.
    if (error) *error = fileName + ": " + e.what();
    return nullptr;
  }
}

}  // namespace ui
