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
#include <new>

namespace {

long liveBlocks = 0;

void* allocate(std::size_t size, std::align_val_t alignment) noexcept {
  const std::size_t bytes = size == 0 ? 1 : size;
  const auto align = static_cast<std::size_t>(alignment);
  // aligned_alloc takes only sizes that are a multiple of the alignment.
  void* block = align <= __STDCPP_DEFAULT_NEW_ALIGNMENT__
                    ? std::malloc(bytes)
                    : std::aligned_alloc(align, (bytes + align - 1) / align * align);
  if (block != nullptr) ++liveBlocks;
  return block;
}

void* allocateOrThrow(std::size_t size, std::align_val_t alignment) {
  void* block = allocate(size, alignment);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void release(void* block) noexcept {
  if (block != nullptr) --liveBlocks;
  std::free(block);
}

constexpr std::align_val_t kDefaultAlignment{__STDCPP_DEFAULT_NEW_ALIGNMENT__};

}  // namespace

long liveNewBlocks() { return liveBlocks; }

void* operator new(std::size_t size) { return allocateOrThrow(size, kDefaultAlignment); }
void* operator new[](std::size_t size) { return allocateOrThrow(size, kDefaultAlignment); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocateOrThrow(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocateOrThrow(size, alignment);
}
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  return allocate(size, kDefaultAlignment);
}
void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  return allocate(size, kDefaultAlignment);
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
void operator delete(void* block, std::align_val_t /*alignment*/) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t /*alignment*/) noexcept { release(block); }
void operator delete(void* block, std::size_t /*size*/, std::align_val_t /*alignment*/) noexcept {
  release(block);
}
void operator delete[](void* block, std::size_t /*size*/, std::align_val_t /*alignment*/) noexcept {
  release(block);
}
void operator delete(void* block, const std::nothrow_t& /*tag*/) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t& /*tag*/) noexcept { release(block); }
void operator delete(void* block, std::align_val_t /*alignment*/,
                     const std::nothrow_t& /*tag*/) noexcept {
  release(block);
}
void operator delete[](void* block, std::align_val_t /*alignment*/,
                       const std::nothrow_t& /*tag*/) noexcept {
  release(block);
}
