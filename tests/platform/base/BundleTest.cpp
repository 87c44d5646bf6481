/*
 * Tests Bundle against a temporary resource folder that the BundleFolder fixture fills with an
 * Info.plist and per-language Localizable.strings tables. They check localized lookups with their
 * fallbacks, info dictionary reads, resource search, and the logging of damaged or missing files.
 * The static helpers for language detection and resource folder candidates get fake environments
 * from envFrom, so the real process environment never affects them. The last two tests use the
 * shared Bundle::main() on the project's shipped resources and first call setMainResourcePath("")
 * so that an earlier redirect cannot carry over.
 */
#include "platform/base/Bundle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/base/PropertyList.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/platform/base/ValuePrinter.h"

namespace fs = std::filesystem;
using base::Bundle;
using base::Value;

namespace {

// The lambda owns the moved map, so it outlives the argument. A name missing from the map yields
// nullopt, which acts as an unset variable, while a mapped empty string acts as a variable that is
// set but empty; the LANGUAGE and LC_ALL cases below depend on that difference.
Bundle::EnvLookup envFrom(std::map<std::string, std::string> variables) {
  return [variables = std::move(variables)](const std::string& name) -> std::optional<std::string> {
    auto it = variables.find(name);
    return it == variables.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
}

// "1.2.3": three dot-separated numbers.
bool looksLikeVersion(const std::string& text) {
  int numbers = 0;
  size_t start = 0;
  for (;;) {
    size_t dot = text.find('.', start);
    // With no dot left, the substring runs to the end of the text; otherwise its length dot -
    // start stops before the dot.
    std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos) return false;
    ++numbers;
    if (dot == std::string::npos) return numbers == 3;
    start = dot + 1;
  }
}

// A resource folder with an Info.plist and string tables in a few languages.
class BundleFolder : public ::testing::Test {
 protected:
  // Info.plist gets exactly two keys, one string and one integer, which is why
  // infoDictionary().size() is expected to be 2. Only en has OnlyEn and only de has OnlyDe, so the
  // lookups can show fallback from de-AT to de and from de to en.
  void SetUp() override {
    base::PropertyList::writeFile(root.file("Info.plist"),
                                  Value(Value::Dictionary{{"CFBundleVersion", "9.8.7"}, {"Build", 42}}));
    // The raw string keeps \n and \" as escapes inside the table, so the parser must turn them
    // into a real newline and a real quote, as the "Lines" case expects.
    table("en", R"("BtnBack" = "Back"; "OnlyEn" = "English only"; "Lines" = "one\ntwo \"quoted\"";)");
    table("de", R"("BtnBack" = "Zurück"; "OnlyDe" = "Nur Deutsch";)");
    table("de-AT", R"("BtnBack" = "Retour";)");
    table("zh-Hans", R"("BtnBack" = "返回";)");
    // The custom delimiter is needed because the text contains )" after "traditional", which would
    // end a plain R"( literal early.
    table("zh-Hant", R"x("BtnBack" = "返回 (traditional)";)x");
  }

  // Creates the .lproj folder if needed and overwrites any existing table, which is how the
  // damaged-table test replaces the de table after SetUp.
  void table(const std::string& language, const std::string& text) {
    const std::string folder = root.file("strings/" + language + ".lproj");
    fs::create_directories(folder);
    testsupport::writeFile(folder + "/Localizable.strings", text);
  }

  testsupport::TempDir root;
};

}  // namespace

// Each case is traced through the expected chain. "de_DE" is normalized to de-DE and falls back to
// de. For "de-AT", OnlyDe is missing from de-AT and is found in de. "fr" has no table and reaches
// en. "zh-CN" and "zh-TW" reach the script tables zh-Hans and zh-Hant. A key found nowhere comes
// back as the key itself.
TEST_F(BundleFolder, LooksUpEachPreferredLanguageThenItsParentThenEnglish) {
  const struct {
    std::vector<std::string> languages;
    const char* key;
    const char* expected;
  } cases[] = {
      {{"de"}, "BtnBack", "Zurück"},
      {{"de-DE"}, "BtnBack", "Zurück"},
      {{"de_DE"}, "BtnBack", "Zurück"},
      {{"de-AT"}, "BtnBack", "Retour"},
      {{"de-AT"}, "OnlyDe", "Nur Deutsch"},
      {{"de"}, "OnlyEn", "English only"},
      {{"fr"}, "BtnBack", "Back"},
      {{"fr", "de"}, "BtnBack", "Zurück"},
      {{"zh-CN"}, "BtnBack", "返回"},
      {{"zh-TW"}, "BtnBack", "返回 (traditional)"},
      {{"en"}, "Lines", "one\ntwo \"quoted\""},
      {{"de"}, "Missing", "Missing"},
  };
  for (const auto& c : cases) {
    // A fresh Bundle per case keeps tables loaded for an earlier case from answering a later one.
    Bundle bundle(root.path());
    bundle.setPreferredLanguages(c.languages);
    EXPECT_EQ(bundle.localizedString(c.key), c.expected) << c.languages[0] << " " << c.key;
  }
}

// Checks that tables loaded for an earlier language list do not keep answering once the list
// changes.
TEST_F(BundleFolder, ChangingTheLanguagesTakesEffectAfterEarlierLookups) {
  Bundle bundle(root.path());
  bundle.setPreferredLanguages({"de"});
  EXPECT_EQ(bundle.localizedString("BtnBack"), "Zurück");
  bundle.setPreferredLanguages({"en"});
  EXPECT_EQ(bundle.localizedString("BtnBack"), "Back");
  EXPECT_EQ(bundle.preferredLanguages(), std::vector<std::string>{"en"});
}

TEST_F(BundleFolder, DamagedTableIsLoggedAndTreatedAsEmpty) {
  table("de", "\"BtnBack\" = \"Zurück\";\n\"OnlyDe\" = \"Nur Deutsch\"\n");  // no ';' at the end
  testsupport::LogCapture log;
  Bundle bundle(root.path());
  bundle.setPreferredLanguages({"de"});
  EXPECT_EQ(bundle.localizedString("OnlyDe"), "OnlyDe");
  EXPECT_EQ(bundle.localizedString("BtnBack"), "Back");
  EXPECT_TRUE(log.contains("de.lproj/Localizable.strings")) << ::testing::PrintToString(log.lines());
  EXPECT_TRUE(log.contains("line 3"));
}

// A missing key gives nullopt rather than an empty Value. A Bundle built after Info.plist is gone
// gets an empty dictionary and logs the file name.
TEST_F(BundleFolder, ReadsInfoPlistAndLogsWhenItIsMissing) {
  Bundle bundle(root.path());
  EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleVersion"), Value("9.8.7"));
  EXPECT_EQ(bundle.objectForInfoDictionaryKey("Build"), Value(42));
  EXPECT_EQ(bundle.objectForInfoDictionaryKey("Missing"), std::nullopt);
  EXPECT_EQ(bundle.infoDictionary().size(), 2u);

  fs::remove(root.file("Info.plist"));
  testsupport::LogCapture log;
  Bundle bare(root.path());
  EXPECT_TRUE(bare.infoDictionary().empty());
  EXPECT_TRUE(log.contains("Info.plist"));
}

// The top level is searched first, then each direct subfolder in name order, and nothing deeper.
// The type may be written with or without its leading dot, or left empty when the name carries the
// extension. An empty name finds nothing even though top.txt exists.
TEST_F(BundleFolder, FindsResourcesAtTheTopOrOneFolderDown) {
  fs::create_directories(root.file("shaders"));
  fs::create_directories(root.file("a-first/deeper"));
  fs::create_directories(root.file("b-second"));
  for (const char* file : {"top.txt", "shaders/SimpleVertex.glsl", "shaders/top.txt", "a-first/both.png",
                           "b-second/both.png", "a-first/deeper/deep.txt"})
    testsupport::writeFile(root.file(file), "x");
  Bundle bundle(root.path());
  const struct {
    const char* name;
    const char* type;
    std::optional<std::string> expected;  // relative to the folder
  } cases[] = {
      {"top", "txt", "top.txt"},  // the top wins over shaders/top.txt
      {"SimpleVertex", "glsl", "shaders/SimpleVertex.glsl"},
      {"SimpleVertex", ".glsl", "shaders/SimpleVertex.glsl"},
      {"SimpleVertex.glsl", "", "shaders/SimpleVertex.glsl"},
      {"both", "png", "a-first/both.png"},  // folders in name order
      {"deep", "txt", std::nullopt},        // two levels down
      {"SimpleVertex", "vert", std::nullopt},
      {"", "txt", std::nullopt},
  };
  for (const auto& c : cases) {
    std::optional<std::string> expected;
    if (c.expected) expected = root.file(*c.expected);
    EXPECT_EQ(bundle.pathForResource(c.name, c.type), expected) << c.name << "." << c.type;
  }
}

// The cases show this order: a nonempty LANGUAGE colon list wins over LANG; otherwise LC_ALL, then
// LC_MESSAGES, then LANG. The encoding after '.' and the modifier after '@' are dropped and '_'
// becomes '-'. "en" is appended unless already present ("en:de" stays two entries), and C, C.UTF-8
// and POSIX give just "en".
TEST(Bundle, ReadsLanguagesFromTheEnvironment) {
  using Env = std::map<std::string, std::string>;
  const struct {
    Env env;
    std::vector<std::string> expected;
  } cases[] = {
      {{}, {"en"}},
      {{{"LANGUAGE", "de:fr_FR"}, {"LANG", "es_ES.UTF-8"}}, {"de", "fr-FR", "en"}},
      {{{"LANGUAGE", "en:de"}}, {"en", "de"}},
      {{{"LANGUAGE", ""}, {"LANG", "zh_CN.UTF-8"}}, {"zh-CN", "en"}},
      {{{"LC_ALL", "de_DE@euro"}, {"LC_MESSAGES", "fr_FR"}, {"LANG", "es_ES"}}, {"de-DE", "en"}},
      {{{"LC_MESSAGES", "pt_BR.utf8"}, {"LANG", "fr"}}, {"pt-BR", "en"}},
      {{{"LC_ALL", ""}, {"LANG", "sr_RS.UTF-8@latin"}}, {"sr-RS", "en"}},
      {{{"LANG", "C"}}, {"en"}},
      {{{"LANG", "C.UTF-8"}}, {"en"}},
      {{{"LANG", "POSIX"}}, {"en"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Bundle::languagesFromEnvironment(envFrom(c.env)), c.expected) << ::testing::PrintToString(c.env);
}

// Each preferred tag is followed by its Chinese script, if any, and then its bare language, and
// "en" always ends the chain. A parent already in the list is not repeated: for pt-BR, pt-PT, "pt"
// appears once, after pt-BR. A lowercase region is uppercased ("zh_cn" becomes "zh-CN"), and a
// bare "zh" is preceded by zh-Hans.
TEST(Bundle, ExpandsPreferredLanguagesIntoTablesToTry) {
  using List = std::vector<std::string>;
  const struct {
    List preferred;
    List expected;
  } cases[] = {
      {{"de-DE"}, {"de-DE", "de", "en"}},
      {{"pt-BR", "pt-PT"}, {"pt-BR", "pt", "pt-PT", "en"}},
      {{"zh-TW"}, {"zh-TW", "zh-Hant", "zh", "en"}},
      {{"zh_cn"}, {"zh-CN", "zh-Hans", "zh", "en"}},
      {{"zh"}, {"zh-Hans", "zh", "en"}},
      {{"zh-Hant-HK"}, {"zh-Hant-HK", "zh-Hant", "zh", "en"}},
      {{"en-GB"}, {"en-GB", "en"}},
      {{}, {"en"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Bundle::localizationChain(c.preferred), c.expected) << ::testing::PrintToString(c.preferred);
}

TEST(Bundle, PicksTheFirstResourceFolderThatHoldsInfoPlist) {
  // The environment override comes first when set. It is followed by resources next to the
  // executable and share/<executable name>/resources beside its bin folder. A fourth candidate
  // exists but its value is not checked, and without the variable one fewer remains.
  auto candidates = Bundle::resourceFolderCandidates(envFrom({{"PETREL_RESOURCES", "/custom"}}), "/opt/p/bin/petrel");
  ASSERT_EQ(candidates.size(), 4u);
  EXPECT_EQ(candidates[0], "/custom");
  EXPECT_EQ(candidates[1], "/opt/p/bin/resources");
  EXPECT_EQ(candidates[2], "/opt/p/share/petrel/resources");
  EXPECT_EQ(Bundle::resourceFolderCandidates(envFrom({}), "/opt/p/bin/petrel").size(), 3u);

  testsupport::TempDir dir;
  for (const char* folder : {"empty", "second", "third"}) fs::create_directories(dir.file(folder));
  testsupport::writeFile(dir.file("second/Info.plist"), "<plist><dict/></plist>");
  testsupport::writeFile(dir.file("third/Info.plist"), "<plist><dict/></plist>");
  testsupport::writeFile(dir.file("file"), "not a folder");
  // The missing path, the plain file and the folder without Info.plist are skipped. The first
  // folder holding Info.plist wins even though "third" also qualifies, and a list with no such
  // folder gives nullopt.
  EXPECT_EQ(Bundle::firstResourceFolder(
                {dir.file("missing"), dir.file("file"), dir.file("empty"), dir.file("second"), dir.file("third")}),
            dir.file("second"));
  EXPECT_EQ(Bundle::firstResourceFolder({dir.file("empty")}), std::nullopt);
}

// main() is process-wide, so the redirect to the empty temp folder must be undone at the end;
// resetting to "" must rediscover the same folder as the first search.
TEST(Bundle, MainFindsTheProjectResourcesAndCanBeRedirected) {
  Bundle::setMainResourcePath("");  // search as the program does
  const std::string found = Bundle::main().resourcePath();
  ASSERT_FALSE(found.empty());
  EXPECT_TRUE(fs::exists(found + "/Info.plist")) << found;
  const std::optional<Value> version = Bundle::main().objectForInfoDictionaryKey("CFBundleVersion");
  ASSERT_TRUE(version && version->isString());
  EXPECT_TRUE(looksLikeVersion(*version->asString())) << *version->asString();

  testsupport::TempDir other;
  Bundle::setMainResourcePath(other.path());
  EXPECT_EQ(Bundle::main().resourcePath(), other.path());
  EXPECT_TRUE(Bundle::main().infoDictionary().empty());
  Bundle::setMainResourcePath("");
  EXPECT_EQ(Bundle::main().resourcePath(), found);
}

// Every shipped language table must parse and hold exactly the English key set, with no key
// missing and none extra.
TEST(Bundle, ShippedTablesParseAndTranslateEveryEnglishKey) {
  Bundle::setMainResourcePath("");
  const fs::path strings = fs::path(Bundle::main().resourcePath()) / "strings";
  // Records a parse failure as a test failure with the file name and parser error, then returns an
  // empty set so the key comparison fails too.
  auto keysOf = [](const fs::path& file) {
    std::string error;
    auto table = base::StringsFile::parse(testsupport::readFile(file.string()), &error);
    EXPECT_TRUE(table.has_value()) << file << ": " << error;
    std::set<std::string> keys;
    if (table)
      for (const auto& entry : *table) keys.insert(entry.first);
    return keys;
  };
  const std::set<std::string> english = keysOf(strings / "en.lproj/Localizable.strings");
  EXPECT_FALSE(english.empty());
  // Iterates every entry under strings, so each entry is expected to be a .lproj folder holding
  // Localizable.strings.
  for (const auto& folder : fs::directory_iterator(strings))
    EXPECT_EQ(keysOf(folder.path() / "Localizable.strings"), english) << folder.path();
}
