// An append-only singly linked list that one writer grows while other threads
// read it. Records are plain values; the list keeps each in a node of its own
// with the link. A node is complete before the release store that links it,
// and readers follow links with acquire loads, so a reader always sees a
// consistent prefix. Append is O(1) through a tail kept by the writer.
//
// REQUIRES: one writer at a time; Clear() only while no thread reads or
// appends (the callers cancel and wait for readers first).
#pragma once

#include <atomic>
#include <cstddef>
#include <utility>

template <class Record>
class RecordList {
 public:
  RecordList() = default;
  RecordList(const RecordList&) = delete;
  RecordList& operator=(const RecordList&) = delete;
  ~RecordList() { Clear(); }

  // Takes a fully built node; see NewNode.
  class Node;
  static Node* NewNode(Record record) { return new Node(std::move(record)); }
  void Append(Node* node) {
    if (tail_)
      tail_->next_.store(node, std::memory_order_release);
    else
      head_.store(node, std::memory_order_release);
    tail_ = node;
  }

  const Record* Head() const { return head_.load(std::memory_order_acquire); }
  bool Empty() const { return Head() == nullptr; }

  // The record after `r`, which must be a record of a list.
  static const Record* Next(const Record* r) {
    return static_cast<const Node*>(r)->next_.load(std::memory_order_acquire);
  }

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
    Node* n = head_.exchange(nullptr, std::memory_order_acq_rel);
    tail_ = nullptr;
    while (n) {
      Node* next = n->next_.load(std::memory_order_relaxed);
      delete n;
      n = next;
    }
  }

  // A record with its link; readers see only the record.
  class Node : public Record {
   public:
    explicit Node(Record record) : Record(std::move(record)) {}

   private:
    friend class RecordList;
    std::atomic<Node*> next_{nullptr};
  };

 private:
  std::atomic<Node*> head_{nullptr};
  Node* tail_ = nullptr;
};
