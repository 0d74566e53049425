#include "pictures/path_arena.h"

#include <cstring>

namespace pictures {

PathArena& PathArena::operator=(const PathArena& other) {
  if (this == &other) return *this;
  clear();
  refs_.reserve(other.size());
  for (size_t i = 0; i < other.size(); ++i) push_back(other[i]);
  return *this;
}

void PathArena::push_back(std::string_view path) {
  if (path.empty()) {
    refs_.push_back({0, 0, 0});
    return;
  }
  if (blocks_.empty() || blocks_.back().size - blocks_.back().used < path.size()) {
    // Blocks are given out as a vector of blocks: its reallocations move
    // only the block records, never the text the records point at.
    Block block;
    block.size = std::max(kBlockSize, path.size());
    block.text.reset(new char[block.size]);
    blocks_.push_back(std::move(block));
  }
  Block& block = blocks_.back();
  std::memcpy(block.text.get() + block.used, path.data(), path.size());
  refs_.push_back({static_cast<uint32_t>(blocks_.size() - 1), static_cast<uint32_t>(block.used),
                   static_cast<uint32_t>(path.size())});
  block.used += path.size();
}

void PathArena::clear() {
  std::vector<Block>().swap(blocks_);
  std::vector<Ref>().swap(refs_);
}

size_t PathArena::BytesHeld() const {
  size_t bytes = refs_.capacity() * sizeof(Ref) + blocks_.capacity() * sizeof(Block);
  for (const Block& block : blocks_) bytes += block.size;
  return bytes;
}

}  // namespace pictures
