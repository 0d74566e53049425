#include "pictures/show_order.h"

namespace pictures {
namespace {

// The free pictures as a Fenwick tree of 0/1 marks, so the r-th free one is
// found in logarithmic time: the same pick as walking the marks from the
// first picture and counting, without the quadratic cost at a million pictures.
class FreeMarks {
 public:
  explicit FreeMarks(int count) : tree_(static_cast<size_t>(count) + 1, 0), count_(count) {
    for (int i = 1; i <= count; ++i) {
      tree_[static_cast<size_t>(i)] += 1;
      const int parent = i + (i & -i);
      if (parent <= count) tree_[static_cast<size_t>(parent)] += tree_[static_cast<size_t>(i)];
    }
  }

  // Takes and returns the r-th free picture (1-based).
  int TakeNth(int r) {
    int position = 0;
    int step = 1;
    while (step * 2 <= count_) step *= 2;
    for (; step > 0; step /= 2) {
      const int next = position + step;
      if (next <= count_ && tree_[static_cast<size_t>(next)] < r) {
        position = next;
        r -= tree_[static_cast<size_t>(next)];
      }
    }
    const int picture = position + 1;
    for (int i = picture; i <= count_; i += i & -i) tree_[static_cast<size_t>(i)] -= 1;
    return picture;
  }

 private:
  std::vector<int> tree_;
  int count_;
};

}  // namespace

void MakeShowOrder(std::vector<int32_t>& showOrder, int16_t changeMode, int32_t pictureCount,
                   toolkit::Random& random) {
  // An entry beyond the array's end is not written; the build goes on.
  const auto store = [&](int position, int index) {
    if (static_cast<size_t>(position) < showOrder.size()) showOrder[static_cast<size_t>(position)] = index;
  };
  if (pictureCount <= 0) return;
  if (changeMode == 0) {
    for (int k = 1; k <= pictureCount; ++k) store(k, k);
    return;
  }
  // Draw without replacement: r uniform over the pictures still free, so every
  // permutation is equally likely.
  FreeMarks marks(pictureCount);
  int taken = 0;
  for (int free = pictureCount; free > 0; --free) {
    int r = static_cast<int>(random.Next() * free) + 1;
    if (r > free) r = free;  // a generator that returned 1 would otherwise overrun
    store(++taken, marks.TakeNth(r));
  }
}

}  // namespace pictures
