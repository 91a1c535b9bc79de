#include "vornik/platform/foundation/SecretBytes.h"

#include "vornik/platform/foundation/Data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace vornik::platform {
namespace {

// Every block handed back, with whether it held only zeros at that moment.
struct Freed {
  std::size_t size;
  bool zeroed;
};

// An allocator that inspects each block before freeing it.
template <class T>
struct InspectingAllocator {
  using value_type = T;
  std::shared_ptr<std::vector<Freed>> freed = std::make_shared<std::vector<Freed>>();

  InspectingAllocator() = default;
  template <class U>
  InspectingAllocator(const InspectingAllocator<U>& other) noexcept : freed(other.freed) {}

  T* allocate(std::size_t count) { return std::allocator<T>().allocate(count); }
  void deallocate(T* pointer, std::size_t count) noexcept {
    const auto* bytes = reinterpret_cast<const unsigned char*>(pointer);
    freed->push_back({count * sizeof(T), std::all_of(bytes, bytes + count * sizeof(T), [](auto b) { return b == 0; })});
    std::allocator<T>().deallocate(pointer, count);
  }
  template <class U>
  friend bool operator==(const InspectingAllocator& a, const InspectingAllocator<U>& b) noexcept {
    return a.freed == b.freed;
  }
};

using Inspected = std::vector<std::uint8_t, WipingAllocator<std::uint8_t, InspectingAllocator<std::uint8_t>>>;

TEST(SecretBytesTest, EveryBufferIsZeroWhenFreed) {
  const WipingAllocator<std::uint8_t, InspectingAllocator<std::uint8_t>> allocator;
  const auto freed = allocator.freed;
  {
    Inspected secret(allocator);
    for (int i = 0; i < 100; ++i) secret.push_back(static_cast<std::uint8_t>(0xA5 ^ i));  // grows several times
    Inspected copy = secret;
    copy.resize(3);  // a shrink keeps the buffer; it is wiped when freed
    EXPECT_EQ(copy.size(), 3u);
  }
  ASSERT_GE(freed->size(), 4u);  // the buffers given up on growth, the copy and the last buffer
  for (const auto& block : *freed) EXPECT_TRUE(block.zeroed) << block.size << " bytes freed unwiped";
}

TEST(SecretBytesTest, WithoutTheWipeTheBytesWouldStay) {
  // The inspection itself tells unwiped from wiped blocks.
  const InspectingAllocator<std::uint8_t> allocator;
  { std::vector<std::uint8_t, InspectingAllocator<std::uint8_t>> plain(16, 0x5A, allocator); }
  ASSERT_EQ(allocator.freed->size(), 1u);
  EXPECT_FALSE(allocator.freed->front().zeroed);
}

TEST(SecretBytesTest, SecretCopyHoldsTheBytes) {
  const std::vector<std::uint8_t> key = {1, 2, 3, 4};
  const SecretBytes copy = secretCopy(key);
  EXPECT_TRUE(std::equal(copy.begin(), copy.end(), key.begin(), key.end()));
}

TEST(SecretBytesTest, ADataObjectIsWipedInPlace) {
  Data key(std::vector<std::uint8_t>{9, 8, 7});
  const auto* bytes = key.bytes();
  key.wipe();
  EXPECT_EQ(key.bytes(), bytes);  // the same buffer, now zeros
  EXPECT_EQ(key, Data(std::vector<std::uint8_t>(3, 0)));
  Data empty;
  empty.wipe();
  EXPECT_TRUE(empty.empty());
}

}  // namespace
}  // namespace vornik::platform
