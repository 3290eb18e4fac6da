// Every replaceable form of global operator new and delete, counting the live blocks. All forms
// are replaced because libraries use any of them (GoogleTest 1.16 allocates with the nothrow
// form): a form left to the C++ runtime, or to a memory checker that intercepts the runtime's,
// would hand out blocks that the replaced delete then frees with free(), a mismatch to Valgrind
// and to AddressSanitizer.
//
// The replacements are alone in this file, so no caller sees their bodies: without link-time
// optimisation, which the project does not use, no compiler can inline or clone them. Inlined,
// GCC would pair a caller's new-expression with the free() inside and warn of a mismatch;
// cloned, a memory checker that replaces operator new by name would miss the clone but not the
// matching delete.
#include "counted_new.h"

#include <cstdlib>
#include <memory>
#include <new>

namespace {

long liveBlocks = 0;

// Every block comes from malloc and goes back to free, which is what a memory checker then sees
// paired. An over-aligned block is carved from a larger one whose address is kept just before
// it: the Windows C runtime, which the tests also run on, has no aligned_alloc.
void* allocate(std::size_t size) noexcept {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block != nullptr) ++liveBlocks;
  return block;
}

void* allocate(std::size_t size, std::align_val_t alignment) noexcept {
  const auto align = static_cast<std::size_t>(alignment);
  void* whole = std::malloc(sizeof(void*) + align + size);
  if (whole == nullptr) return nullptr;
  // Past the slot for the address, align bytes of room hold an aligned start.
  void* block = static_cast<char*>(whole) + sizeof(void*);
  std::size_t room = align + size;
  std::align(align, size, block, room);
  static_cast<void**>(block)[-1] = whole;
  ++liveBlocks;
  return block;
}

template <typename... Form>
void* allocateOrThrow(std::size_t size, Form... form) {
  void* block = allocate(size, form...);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void release(void* block) noexcept {
  if (block != nullptr) --liveBlocks;
  std::free(block);
}

void release(void* block, std::align_val_t /*alignment*/) noexcept {
  if (block == nullptr) return;
  --liveBlocks;
  std::free(static_cast<void**>(block)[-1]);
}

}  // namespace

long liveNewBlocks() { return liveBlocks; }

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocateOrThrow(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocateOrThrow(size, alignment);
}
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment,
                   const std::nothrow_t& /*tag*/) noexcept {
  return allocate(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t& /*tag*/) noexcept {
  return allocate(size, alignment);
}

void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t /*size*/) noexcept { release(block); }
void operator delete[](void* block, std::size_t /*size*/) noexcept { release(block); }
void operator delete(void* block, std::align_val_t alignment) noexcept {
  release(block, alignment);
}
void operator delete[](void* block, std::align_val_t alignment) noexcept {
  release(block, alignment);
}
void operator delete(void* block, std::size_t /*size*/, std::align_val_t alignment) noexcept {
  release(block, alignment);
}
void operator delete[](void* block, std::size_t /*size*/, std::align_val_t alignment) noexcept {
  release(block, alignment);
}
void operator delete(void* block, const std::nothrow_t& /*tag*/) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t& /*tag*/) noexcept { release(block); }
void operator delete(void* block, std::align_val_t alignment,
                     const std::nothrow_t& /*tag*/) noexcept {
  release(block, alignment);
}
void operator delete[](void* block, std::align_val_t alignment,
                       const std::nothrow_t& /*tag*/) noexcept {
  release(block, alignment);
}
