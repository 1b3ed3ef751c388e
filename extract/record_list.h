// An append-only singly linked list that one writer grows while other threads
// read it. A record is complete before the release store that links it, and
// readers follow links with acquire loads, so a reader always sees a
// consistent prefix. Append is O(1) through a tail kept by the writer.
//
// REQUIRES: one writer at a time; Clear() only while no thread reads or
// appends (the callers cancel and wait for readers first).
#pragma once

#include <atomic>
#include <cstddef>

template <class Record>
class RecordList {
 public:
  RecordList() = default;
  RecordList(const RecordList&) = delete;
  RecordList& operator=(const RecordList&) = delete;
  ~RecordList() { Clear(); }

  // Takes ownership of a fully built record.
  void Append(Record* record) {
    record->next.store(nullptr, std::memory_order_relaxed);
    if (tail_)
      tail_->next.store(record, std::memory_order_release);
    else
      head_.store(record, std::memory_order_release);
    tail_ = record;
  }

  const Record* Head() const { return head_.load(std::memory_order_acquire); }
  bool Empty() const { return Head() == nullptr; }

  static const Record* Next(const Record* r) { return r->next.load(std::memory_order_acquire); }

  template <class F>
  void ForEach(F&& f) const {
    for (const Record* r = Head(); r; r = Next(r)) f(*r);
  }

  size_t Count() const {
    size_t n = 0;
    for (const Record* r = Head(); r; r = Next(r)) ++n;
    return n;
  }

  void Clear() {
    Record* r = head_.exchange(nullptr, std::memory_order_acq_rel);
    tail_ = nullptr;
    while (r) {
      Record* next = r->next.load(std::memory_order_relaxed);
      delete r;
      r = next;
    }
  }

 private:
  std::atomic<Record*> head_{nullptr};
  Record* tail_ = nullptr;
};
