// A table of plain records that grows by realloc: a large block is moved by remapping its
// pages rather than copied, so growing never holds the old table beside the new one, and the
// spare room is given back in place once the table is complete. For plans of many entries.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

namespace zip {

template <typename T>
class FlatTable {
  static_assert(std::is_trivially_copyable_v<T>, "records are moved by realloc");

 public:
  FlatTable() = default;
  FlatTable(const FlatTable&) = delete;
  FlatTable& operator=(const FlatTable&) = delete;
  FlatTable(FlatTable&& other) noexcept { swap(other); }
  FlatTable& operator=(FlatTable&& other) noexcept {
    FlatTable gone;
    gone.swap(other);
    swap(gone);
    return *this;
  }
  ~FlatTable() { std::free(items_); }

  void swap(FlatTable& other) noexcept {
    std::swap(items_, other.items_);
    std::swap(size_, other.size_);
    std::swap(room_, other.room_);
  }

  // False when no room could be found (the table is as it was).
  bool push_back(const T& item) {
    if (size_ == room_ && !Resize(room_ < 64 ? 64 : room_ + room_ / 2)) return false;
    std::memcpy(static_cast<void*>(items_ + size_), &item, sizeof(T));
    ++size_;
    return true;
  }
  // The spare room given back.
  void Fit() {
    if (size_ < room_) Resize(size_);
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t i) { return items_[i]; }
  const T& operator[](size_t i) const { return items_[i]; }
  T* begin() { return items_; }
  T* end() { return items_ + size_; }
  const T* begin() const { return items_; }
  const T* end() const { return items_ + size_; }

 private:
  bool Resize(size_t room) {
    if (room == 0) {
      std::free(items_);
      items_ = nullptr;
      room_ = 0;
      return true;
    }
    void* moved = std::realloc(static_cast<void*>(items_), room * sizeof(T));
    if (!moved) return false;
    items_ = static_cast<T*>(moved);
    room_ = room;
    return true;
  }

  T* items_ = nullptr;
  size_t size_ = 0, room_ = 0;
};

}  // namespace zip
