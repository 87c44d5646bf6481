#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace base {

// Shared libraries loaded on first use rather than before the program
// starts: libraries the first picture does not need (and the libraries
// they need in turn) are much of what the dynamic loader would otherwise
// map and relocate before the program's first line.
//
// The program is linked against entries of its own for the functions it
// calls, made with PETREL_LAZY_ENTRY (x86-64 only: see
// PETREL_LAZY_ENTRIES). Each entry jumps through a slot that first points
// at a resolver: the first call of any of them loads the libraries (once,
// whichever thread calls), looks the function up and puts it in the slot,
// so later calls cost one indirect jump. A program whose libraries cannot
// be loaded stops at that first call with the reason, as it would have
// stopped at start when linked directly.
//
// Threads: the libraries are loaded under std::call_once; a slot is
// written once, atomically, with the same value by whichever thread gets
// there; the entries only read it. The libraries stay loaded for the life
// of the process.
class LazyLibrary {
 public:
  // `files`: the libraries' file names, loaded in this order and searched
  // in this order; a null pointer ends the list. `linkedDirectly`: the
  // program was linked against them (where entries cannot be built), so
  // they are loaded already and load() has nothing to do.
  explicit LazyLibrary(const char* const* files, bool linkedDirectly = false)
      : files_(files), loaded_(linkedDirectly) {}
  LazyLibrary(const LazyLibrary&) = delete;
  LazyLibrary& operator=(const LazyLibrary&) = delete;

  // Loads the libraries now (at most once); false, and why in `error`
  // (optional), when they cannot be loaded.
  bool load(std::string* error = nullptr);
  bool isLoaded() const { return loaded_; }
  // The function `name` of the libraries, loading them first; nullptr
  // when they cannot be loaded or have no such function.
  void* find(const char* name, std::string* error = nullptr);
  const char* const* files() const { return files_; }

 private:
  void loadAll();

  const char* const* files_;
  std::once_flag once_;
  std::vector<void*> handles_;  // written inside once_ only
  std::string failure_;         // written inside once_ only
  std::atomic<bool> loaded_;
};

}  // namespace base

// An entry's slot: where its calls jump, the function's name and the
// libraries it is looked up in.
struct PetrelLazySlot {
  void* target;
  const char* name;
  base::LazyLibrary& (*library)();
};

#if defined(__x86_64__) && defined(__ELF__)
#define PETREL_LAZY_ENTRIES 1
// The entry `name` (the function the program calls) of the libraries that
// `library` (a function returning the base::LazyLibrary) gives, and a stub
// the entry's slot first holds, which hands the slot to the resolver.
// At namespace scope, once per function, in one source file.
#define PETREL_LAZY_ENTRY(library, name)                                                                         \
  extern "C" void petrel_lazy_stub_##name();                                                                     \
  extern "C" {                                                                                                   \
  __attribute__((visibility("hidden"), used))                                                                    \
  PetrelLazySlot petrel_lazy_slot_##name = {reinterpret_cast<void*>(&petrel_lazy_stub_##name), #name, &library}; \
  }                                                                                                              \
  asm(".text\n"                                                                                                  \
      ".globl " #name "\n.type " #name ", @function\n" #name                                                     \
      ":\n"                                                                                                      \
      "  endbr64\n  jmp *petrel_lazy_slot_" #name "(%rip)\n.size " #name ", . - " #name                          \
      "\n"                                                                                                       \
      ".globl petrel_lazy_stub_" #name "\n.hidden petrel_lazy_stub_" #name                                       \
      "\n"                                                                                                       \
      ".type petrel_lazy_stub_" #name ", @function\npetrel_lazy_stub_" #name                                     \
      ":\n"                                                                                                      \
      "  endbr64\n  leaq petrel_lazy_slot_" #name "(%rip), %r11\n  jmp petrel_lazy_resolve_stub\n");
#endif
