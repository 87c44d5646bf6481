// The loader of the program's own modules, against the real system-player
// module this test executable has beside it, placed as an installed
// program has it, and against missing, broken and mistaken ones.
#include "platform/base/Module.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/avplayer/PlaybackModule.h"
#include "platform/base/Path.h"
#include "tests/support/ScopedGlobals.h"
#include "tests/support/TempDir.h"

namespace {

// The folder of the running executable, taken from the /proc/self/exe link with the file name
// removed.
std::string programFolder() {
  return base::path::deletingLastPathComponent(std::filesystem::read_symlink("/proc/self/exe").string());
}

}  // namespace

// First loads the real module from beside the test program. Then it points the module folder at a
// temporary bin folder with lib/petrel next to it, and checks each row's outcome and error text.
TEST(Module, LoadsFromBesideTheProgramOrItsInstalledFolderAndSaysWhyNot) {
  const std::string real = programFolder() + "/libpetrel_avplayer_engine.so";
  ASSERT_TRUE(std::filesystem::exists(real)) << "the build places the modules beside every test";
  EXPECT_EQ(base::Module::folder(), programFolder());
  EXPECT_TRUE(base::Module::entry(avplayer::PlaybackModule::kName, avplayer::PlaybackModule::kEntry));

  // An installed layout: bin/petrel, lib/petrel/lib<name>.so.
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir.file("bin"));
  std::filesystem::create_directories(dir.file("lib/petrel"));
  std::filesystem::create_symlink(real, dir.file("lib/petrel/libpetrel_installed.so"));
  testsupport::writeFile(dir.file("bin/libpetrel_broken.so"), "not a shared library");
  std::filesystem::create_symlink(real, dir.file("bin/libpetrel_mistaken.so"));
  // A broken module beside the program is not passed over for an installed one.
  testsupport::writeFile(dir.file("bin/libpetrel_shadowed.so"), "");
  std::filesystem::create_symlink(real, dir.file("lib/petrel/libpetrel_shadowed.so"));
  // The folder stays redirected to dir/bin until this object goes out of scope.
  testsupport::ScopedModuleFolder folder(dir.file("bin"));
  EXPECT_EQ(base::Module::folder(), dir.file("bin"));

  struct Row {
    const char* name;
    const char* entry;
    bool loads;
    const char* errorNames;  // what the error must mention
  };
  // petrel_mistaken is the real library asked for an entry it lacks, so the error names the entry.
  // petrel_avplayer_engine fails because the redirected folder has no copy of it.
  const Row rows[] = {
      {"petrel_installed", avplayer::PlaybackModule::kEntry, true, ""},
      {"petrel_missing", avplayer::PlaybackModule::kEntry, false, "libpetrel_missing.so"},
      {"petrel_broken", avplayer::PlaybackModule::kEntry, false, "libpetrel_broken.so"},
      {"petrel_mistaken", "petrel_web_engine_module_v1", false, "petrel_web_engine_module_v1"},
      {"petrel_shadowed", avplayer::PlaybackModule::kEntry, false, "libpetrel_shadowed.so"},
      {"petrel_avplayer_engine", avplayer::PlaybackModule::kEntry, false, "libpetrel_avplayer_engine.so"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string error;
    void* entry = base::Module::entry(row.name, row.entry, &error);
    EXPECT_EQ(entry != nullptr, row.loads) << error;
    if (!row.loads) {
      EXPECT_NE(error.find(row.errorNames), std::string::npos) << error;
    }
  }
  // table looks up the entry and returns it as the module's function table; the description
  // becomes the prefix of any error.
  const auto* table =
      base::Module::table<avplayer::PlaybackModule>("petrel_installed", avplayer::PlaybackModule::kEntry, "the player");
  ASSERT_TRUE(table);
  EXPECT_TRUE(table->makePipeline && table->copyImageAtTime);
  std::string error;
  EXPECT_FALSE(base::Module::table<avplayer::PlaybackModule>("petrel_missing", avplayer::PlaybackModule::kEntry,
                                                             "the player", &error));
  // rfind from position 0 checks that the error starts with the prefix.
  EXPECT_EQ(error.rfind("the player is not available: ", 0), 0u) << error;
}
