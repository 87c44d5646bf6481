#include "platform/ffmpeg/LazyLibraries.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/version.h>
#include <libswresample/version.h>
#include <libswscale/version.h>
}

#define PETREL_STRING2(x) #x
#define PETREL_STRING(x) PETREL_STRING2(x)

namespace ffmpeg {

namespace {

// The major versions the program was built against: their functions keep
// their meaning within one major version.
const char* const kLibraries[] = {
    "libavutil.so." PETREL_STRING(LIBAVUTIL_VERSION_MAJOR),
    "libavcodec.so." PETREL_STRING(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." PETREL_STRING(LIBAVFORMAT_VERSION_MAJOR),
    "libswscale.so." PETREL_STRING(LIBSWSCALE_VERSION_MAJOR),
    "libswresample.so." PETREL_STRING(LIBSWRESAMPLE_VERSION_MAJOR),
    nullptr,
};
constexpr size_t kLibraryCount = sizeof(kLibraries) / sizeof(kLibraries[0]) - 1;

std::once_flag gOnce;
void* gHandles[kLibraryCount] = {};  // written inside gOnce only
std::string gFailure;                // written inside gOnce only
std::atomic<bool> gLoaded{false};

void loadAll() {
#if defined(PETREL_FFMPEG_LAZY)
  for (size_t i = 0; i < kLibraryCount; ++i) {
    // Local: their symbols stay out of the program's scope, so FFmpeg's
    // calls between its own libraries never come back through the entries.
    gHandles[i] = dlopen(kLibraries[i], RTLD_NOW | RTLD_LOCAL);
    if (!gHandles[i]) {
      const char* why = dlerror();
      gFailure = std::string(kLibraries[i]) + ": " + (why ? why : "cannot be loaded");
      return;
    }
  }
#endif
  gLoaded = true;
}

}  // namespace

bool LazyLibraries::load(std::string* error) {
  std::call_once(gOnce, loadAll);
  if (!gLoaded && error) *error = gFailure;
  return gLoaded;
}

bool LazyLibraries::isLoaded() {
#if defined(PETREL_FFMPEG_LAZY)
  return gLoaded;
#else
  return true;
#endif
}

const char* const* LazyLibraries::libraryNames() { return kLibraries; }

}  // namespace ffmpeg

#if defined(PETREL_FFMPEG_LAZY)

// An entry's slot: where its calls jump, and the function's name.
struct PetrelFfmpegSlot {
  void* target;
  const char* name;
};

// Called by an entry's first call (through the shared stub below, with the
// caller's argument registers saved): the address to go on to. A program
// whose FFmpeg cannot be loaded stops here with the reason, as it would
// have stopped at start when linked directly.
extern "C" __attribute__((visibility("hidden"), used)) void* petrel_ffmpeg_resolve(PetrelFfmpegSlot* slot) {
  std::string error;
  if (!ffmpeg::LazyLibraries::load(&error)) {
    std::fprintf(stderr, "petrel: FFmpeg cannot be loaded (%s)\n", error.c_str());
    std::abort();
  }
  void* function = nullptr;
  for (void* handle : ffmpeg::gHandles) {
    if ((function = dlsym(handle, slot->name))) break;
  }
  if (!function) {
    std::fprintf(stderr, "petrel: FFmpeg has no function %s\n", slot->name);
    std::abort();
  }
  __atomic_store_n(&slot->target, function, __ATOMIC_RELEASE);
  return function;
}

// Per function: the entry the program calls, which jumps through its slot,
// and a stub the slot first holds, which hands the slot to the resolver.
#define PETREL_FFMPEG_FUNCTION(name)                                                                   \
  extern "C" void petrel_ffmpeg_stub_##name();                                                         \
  extern "C" {                                                                                         \
  __attribute__((visibility("hidden"), used)) PetrelFfmpegSlot petrel_ffmpeg_slot_##name = {           \
      reinterpret_cast<void*>(&petrel_ffmpeg_stub_##name), #name};                                    \
  }                                                                                                    \
  asm(".text\n"                                                                                        \
      ".globl " #name "\n.type " #name ", @function\n" #name ":\n"                                     \
      "  endbr64\n  jmp *petrel_ffmpeg_slot_" #name "(%rip)\n.size " #name ", . - " #name "\n"         \
      ".globl petrel_ffmpeg_stub_" #name "\n.hidden petrel_ffmpeg_stub_" #name "\n"                    \
      ".type petrel_ffmpeg_stub_" #name ", @function\npetrel_ffmpeg_stub_" #name ":\n"                 \
      "  endbr64\n  leaq petrel_ffmpeg_slot_" #name "(%rip), %r11\n  jmp petrel_ffmpeg_resolve_stub\n");
#include "platform/ffmpeg/LazyFunctions.inc"
#undef PETREL_FFMPEG_FUNCTION

// Saves every register a call may pass arguments in (rax counts a variadic
// call's vector arguments), asks the resolver, restores them and goes on
// to the function as if it had been called directly. Entered with the
// stack as the caller left it (8 bytes past 16-byte alignment): the seven
// pushes and the vector area keep the resolver's call aligned.
asm(".text\n"
    ".type petrel_ffmpeg_resolve_stub, @function\n"
    "petrel_ffmpeg_resolve_stub:\n"
    "  pushq %rdi\n  pushq %rsi\n  pushq %rdx\n  pushq %rcx\n  pushq %r8\n  pushq %r9\n  pushq %rax\n"
    "  subq $128, %rsp\n"
    "  movdqu %xmm0, 0(%rsp)\n  movdqu %xmm1, 16(%rsp)\n  movdqu %xmm2, 32(%rsp)\n  movdqu %xmm3, 48(%rsp)\n"
    "  movdqu %xmm4, 64(%rsp)\n  movdqu %xmm5, 80(%rsp)\n  movdqu %xmm6, 96(%rsp)\n  movdqu %xmm7, 112(%rsp)\n"
    "  movq %r11, %rdi\n"
    "  call petrel_ffmpeg_resolve\n"
    "  movq %rax, %r11\n"
    "  movdqu 0(%rsp), %xmm0\n  movdqu 16(%rsp), %xmm1\n  movdqu 32(%rsp), %xmm2\n  movdqu 48(%rsp), %xmm3\n"
    "  movdqu 64(%rsp), %xmm4\n  movdqu 80(%rsp), %xmm5\n  movdqu 96(%rsp), %xmm6\n  movdqu 112(%rsp), %xmm7\n"
    "  addq $128, %rsp\n"
    "  popq %rax\n  popq %r9\n  popq %r8\n  popq %rcx\n  popq %rdx\n  popq %rsi\n  popq %rdi\n"
    "  jmp *%r11\n"
    ".size petrel_ffmpeg_resolve_stub, . - petrel_ffmpeg_resolve_stub\n");

#endif
