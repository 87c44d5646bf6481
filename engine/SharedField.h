#pragma once

#include <atomic>

// A field of the shared decoder record that several threads read and write
// without a lock. It behaves like a plain value (assignment, conversion,
// increment) but every access is atomic, so a stale value is the worst a
// reader can see. Copying takes a snapshot of the value.
template <typename T>
class SharedField {
 public:
  SharedField(T value = T{}) : value_(value) {}  // NOLINT: used like a plain field
  SharedField(const SharedField& other) : value_(other.load()) {}
  SharedField& operator=(const SharedField& other) {
    store(other.load());
    return *this;
  }
  SharedField& operator=(T value) {
    store(value);
    return *this;
  }
  operator T() const { return load(); }  // NOLINT: used like a plain field

  T load() const { return value_.load(); }
  void store(T value) { value_.store(value); }
  T operator++() { return ++value_; }
  T operator++(int) { return value_++; }
  T fetch_add(T delta) { return value_.fetch_add(delta); }

 private:
  std::atomic<T> value_;
};
