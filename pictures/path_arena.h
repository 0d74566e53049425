// The picture list's paths, kept in one arena: their text in large blocks,
// one after another, and for each path only where it lies. A list of a
// million pictures as a million strings would cost an allocation and a
// string header each (and the allocator's rounding): about half again the
// text itself.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

namespace pictures {

class PathArena {
 public:
  PathArena() = default;
  PathArena(std::initializer_list<std::string_view> paths) {
    for (const std::string_view path : paths) push_back(path);
  }
  PathArena(const PathArena& other) { *this = other; }
  PathArena& operator=(const PathArena& other);
  PathArena(PathArena&&) noexcept = default;
  PathArena& operator=(PathArena&&) noexcept = default;

  size_t size() const { return refs_.size(); }
  bool empty() const { return refs_.empty(); }
  std::string_view operator[](size_t index) const { return Text(refs_[index]); }
  std::string_view back() const { return (*this)[size() - 1]; }

  void push_back(std::string_view path);
  // Forgets every path and gives their memory back.
  void clear();
  // Forgets the paths from `count` on (their text stays until clear()).
  void truncate(size_t count) {
    if (count < refs_.size()) refs_.resize(count);
  }
  void reserve(size_t count) { refs_.reserve(count); }

  // Orders the paths at [first, last) by `less` on their text.
  template <class Less>
  void Sort(size_t first, size_t last, Less less) {
    std::sort(refs_.begin() + static_cast<std::ptrdiff_t>(first), refs_.begin() + static_cast<std::ptrdiff_t>(last),
              [&](const Ref& a, const Ref& b) { return less(Text(a), Text(b)); });
  }

  // The memory the arena holds, for its bound per picture.
  size_t BytesHeld() const;

  class Iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;
    Iterator() = default;
    Iterator(const PathArena* arena, size_t index) : arena_(arena), index_(index) {}
    std::string_view operator*() const { return (*arena_)[index_]; }
    std::string_view operator[](difference_type n) const { return (*arena_)[index_ + static_cast<size_t>(n)]; }
    Iterator& operator++() { return ++index_, *this; }
    Iterator operator++(int) { return {arena_, index_++}; }
    Iterator& operator--() { return --index_, *this; }
    Iterator operator--(int) { return {arena_, index_--}; }
    Iterator& operator+=(difference_type n) { return index_ += static_cast<size_t>(n), *this; }
    Iterator& operator-=(difference_type n) { return index_ -= static_cast<size_t>(n), *this; }
    friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
    friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
    friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const Iterator& a, const Iterator& b) {
      return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }
    friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.index_ <=> b.index_; }

   private:
    const PathArena* arena_ = nullptr;
    size_t index_ = 0;
  };
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size()}; }

 private:
  // Where one path lies: 12 bytes beside its text.
  struct Ref {
    uint32_t block;
    uint32_t offset;
    uint32_t length;
  };
  struct Block {
    std::unique_ptr<char[]> text;
    size_t size = 0;
    size_t used = 0;
  };
  // An empty path takes no block.
  std::string_view Text(const Ref& ref) const {
    if (ref.length == 0) return {};
    return {blocks_[ref.block].text.get() + ref.offset, ref.length};
  }

  // A block holds the paths of thousands of pictures; a path longer than a
  // block gets one of its own.
  static constexpr size_t kBlockSize = size_t{1} << 20;

  std::vector<Block> blocks_;
  std::vector<Ref> refs_;
};

}  // namespace pictures
