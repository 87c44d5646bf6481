#include "platform/base/LazyLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace base {

bool LazyLibrary::load(std::string* error) {
  if (loaded_) return true;
  std::call_once(once_, [this] { loadAll(); });
  if (!loaded_ && error) *error = failure_;
  return loaded_;
}

void LazyLibrary::loadAll() {
  for (const char* const* file = files_; *file; ++file) {
    // Local: their symbols stay out of the program's scope, so calls
    // between the libraries themselves never come back through the entries.
    void* handle = dlopen(*file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      failure_ = std::string(*file) + ": " + (why ? why : "cannot be loaded");
      return;
    }
    handles_.push_back(handle);
  }
  loaded_ = true;
}

void* LazyLibrary::find(const char* name, std::string* error) {
  if (!load(error)) return nullptr;
  if (handles_.empty()) return dlsym(RTLD_DEFAULT, name);  // linked directly
  for (void* handle : handles_) {
    if (void* function = dlsym(handle, name)) return function;
  }
  if (error) *error = std::string("no function ") + name;
  return nullptr;
}

}  // namespace base

#if defined(PETREL_LAZY_ENTRIES)

// Called by an entry's first call (through the stub below, with the
// caller's argument registers saved): the address to go on to.
extern "C" __attribute__((visibility("hidden"), used)) void* petrel_lazy_resolve(PetrelLazySlot* slot) {
  std::string error;
  void* function = slot->library().find(slot->name, &error);
  if (!function) {
    std::fprintf(stderr, "petrel: %s cannot be called (%s)\n", slot->name, error.c_str());
    std::abort();
  }
  __atomic_store_n(&slot->target, function, __ATOMIC_RELEASE);
  return function;
}

// Saves every register a call may pass arguments in (rax counts a variadic
// call's vector arguments), asks the resolver, restores them and goes on
// to the function as if it had been called directly. Entered with the
// stack as the caller left it (8 bytes past 16-byte alignment): the seven
// pushes and the vector area keep the resolver's call aligned.
asm(".text\n"
    ".globl petrel_lazy_resolve_stub\n.hidden petrel_lazy_resolve_stub\n"
    ".type petrel_lazy_resolve_stub, @function\n"
    "petrel_lazy_resolve_stub:\n"
    "  pushq %rdi\n  pushq %rsi\n  pushq %rdx\n  pushq %rcx\n  pushq %r8\n  pushq %r9\n  pushq %rax\n"
    "  subq $128, %rsp\n"
    "  movdqu %xmm0, 0(%rsp)\n  movdqu %xmm1, 16(%rsp)\n  movdqu %xmm2, 32(%rsp)\n  movdqu %xmm3, 48(%rsp)\n"
    "  movdqu %xmm4, 64(%rsp)\n  movdqu %xmm5, 80(%rsp)\n  movdqu %xmm6, 96(%rsp)\n  movdqu %xmm7, 112(%rsp)\n"
    "  movq %r11, %rdi\n"
    "  call petrel_lazy_resolve\n"
    "  movq %rax, %r11\n"
    "  movdqu 0(%rsp), %xmm0\n  movdqu 16(%rsp), %xmm1\n  movdqu 32(%rsp), %xmm2\n  movdqu 48(%rsp), %xmm3\n"
    "  movdqu 64(%rsp), %xmm4\n  movdqu 80(%rsp), %xmm5\n  movdqu 96(%rsp), %xmm6\n  movdqu 112(%rsp), %xmm7\n"
    "  addq $128, %rsp\n"
    "  popq %rax\n  popq %r9\n  popq %r8\n  popq %rcx\n  popq %rdx\n  popq %rsi\n  popq %rdi\n"
    "  jmp *%r11\n"
    ".size petrel_lazy_resolve_stub, . - petrel_lazy_resolve_stub\n");

#endif
