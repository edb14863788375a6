#include "text/literal_decoder.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "text/stored_text.h"

namespace brisane::text {
namespace {

void* DefaultAllocate(std::size_t bytes) {
  return std::malloc(bytes);
}
void DefaultRelease(void* block) {
  std::free(block);
}

// Read only under a cache's append lock; replaced under both locks.
LiteralAllocator g_allocator{&DefaultAllocate, &DefaultRelease};

// One cache node: key, link, then the text in place. Lookups walk the list without a
// lock (the links are atomic and a node is complete before it is published); appends
// take the cache's lock so concurrent first uses cannot lose or duplicate a node.
template <typename Char>
struct Node {
  const char* key;
  std::atomic<Node*> next;
  Char* Text() { return reinterpret_cast<Char*>(this + 1); }
};

template <typename Char>
struct Cache {
  Node<Char> head{nullptr, {nullptr}};  // sentinel: only its link is used
  std::mutex appendLock;
};

Cache<wchar_t> g_wide;
Cache<char> g_narrow;

constexpr wchar_t kFallbackW[] = L"Not enought memory";
constexpr char kFallbackA[] = "Not enought memory";

// UTF-8 to the platform's wide form (UTF-16 on Windows, UTF-32 elsewhere).
std::size_t Utf8ToWide(const unsigned char* in, std::size_t n, wchar_t* out) {
  std::size_t o = 0;
  for (std::size_t i = 0; i < n;) {
    unsigned c = in[i];
    unsigned cp = 0xFFFD;
    std::size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < n) {
      cp = ((c & 0x1F) << 6) | (in[i + 1] & 0x3F);
      len = 2;
    } else if ((c & 0xF0) == 0xE0 && i + 2 < n) {
      cp = ((c & 0x0F) << 12) | ((in[i + 1] & 0x3F) << 6) | (in[i + 2] & 0x3F);
      len = 3;
    } else if ((c & 0xF8) == 0xF0 && i + 3 < n) {
      cp = ((c & 0x07) << 18) | ((in[i + 1] & 0x3F) << 12) | ((in[i + 2] & 0x3F) << 6) | (in[i + 3] & 0x3F);
      len = 4;
    }
    i += len;
    if constexpr (sizeof(wchar_t) == 2) {
      if (cp >= 0x10000) {  // a 4-byte sequence is two UTF-16 units; it also took 4 bytes
        cp -= 0x10000;
        out[o++] = static_cast<wchar_t>(0xD800 + (cp >> 10));
        out[o++] = static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
        continue;
      }
    }
    out[o++] = static_cast<wchar_t>(cp);
  }
  out[o] = 0;
  return o;
}

std::size_t TextCapacity(const char* stored) {
  return StoredPlainCapacity(stored) + 1;
}

template <typename Char>
void FillText(const unsigned char* plain, std::size_t n, Char* out) {
  if constexpr (sizeof(Char) == 1) {
    std::memcpy(out, plain, n);
    out[n] = 0;
  } else {
    Utf8ToWide(plain, n, out);
  }
}

template <typename Char>
const Char* Decode(Cache<Char>& cache, const char* stored, const Char* fallback) {
  // 1. Lock-free walk: most calls end here.
  Node<Char>* last = &cache.head;
  for (Node<Char>* n = last->next.load(std::memory_order_acquire); n; n = n->next.load(std::memory_order_acquire)) {
    if (n->key == stored) return n->Text();
    last = n;
  }
  std::lock_guard<std::mutex> guard(cache.appendLock);
  // Another thread may have appended meanwhile: continue the walk from where it stopped.
  for (Node<Char>* n = last->next.load(std::memory_order_acquire); n; n = n->next.load(std::memory_order_acquire)) {
    if (n->key == stored) return n->Text();
    last = n;
  }
  const LiteralAllocator alloc = g_allocator;
  // 2. Work buffer for the unscrambled bytes.
  const std::size_t capacity = StoredPlainCapacity(stored);
  auto* work = static_cast<unsigned char*>(alloc.allocate(capacity + 1));
  if (!work) return fallback;
  // 3. The node with room for the text.
  void* block = alloc.allocate(sizeof(Node<Char>) + TextCapacity(stored) * sizeof(Char));
  if (!block) {
    alloc.release(work);
    return fallback;
  }
  // 4.-5. Key, empty link, plain text.
  auto* node = new (block) Node<Char>{stored, {nullptr}};
  long n = UnscrambleStored(stored, work);
  FillText<Char>(work, n < 0 ? 0 : static_cast<std::size_t>(n), node->Text());
  alloc.release(work);
  last->next.store(node, std::memory_order_release);  // publish only when complete
  return node->Text();
}

template <typename Char>
void Release(Cache<Char>& cache) {
  std::lock_guard<std::mutex> guard(cache.appendLock);
  const LiteralAllocator alloc = g_allocator;
  Node<Char>* n = cache.head.next.exchange(nullptr);
  while (n) {
    Node<Char>* next = n->next.load();
    n->~Node<Char>();
    alloc.release(n);
    n = next;
  }
}

template <typename Char>
std::size_t Count(Cache<Char>& cache) {
  std::size_t count = 0;
  for (Node<Char>* n = cache.head.next.load(); n; n = n->next.load()) ++count;
  return count;
}

}  // namespace

LiteralAllocator SetLiteralAllocator(LiteralAllocator allocator) {
  std::scoped_lock guard(g_wide.appendLock, g_narrow.appendLock);
  const LiteralAllocator previous = g_allocator;
  g_allocator = allocator;
  return previous;
}

std::size_t CachedLiteralCountW() {
  return Count(g_wide);
}
std::size_t CachedLiteralCountA() {
  return Count(g_narrow);
}

std::size_t StoredPlainCapacity(const char* stored) {
  const std::size_t len = stored ? std::strlen(stored) : 0;
  return len < 1 ? 0 : (len - 1) / 2;
}

long UnscrambleStored(const char* stored, unsigned char* out) {
  if (!stored || !stored[0]) return -1;
  Keystream ks(stored[0]);
  const std::size_t n = StoredPlainCapacity(stored);
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned hi = static_cast<unsigned char>(stored[1 + 2 * i]) - kStoredBase;
    const unsigned lo = static_cast<unsigned char>(stored[2 + 2 * i]) - kStoredBase;
    if (hi > 0x3F || lo > 0x3F) return -1;
    const std::uint32_t r = ks.Next();
    out[i] = static_cast<unsigned char>((((hi & 15u) << 4) | (lo & 15u)) ^ (r & 0xFFu));
  }
  return static_cast<long>(n);
}

}  // namespace brisane::text

const wchar_t* DecodeLiteralW(const char* stored) {
  return brisane::text::Decode(brisane::text::g_wide, stored, brisane::text::kFallbackW);
}

const char* DecodeLiteralA(const char* stored) {
  return brisane::text::Decode(brisane::text::g_narrow, stored, brisane::text::kFallbackA);
}

void FreeDecodedLiterals() {
  brisane::text::Release(brisane::text::g_wide);
  brisane::text::Release(brisane::text::g_narrow);
}
