// Thin RAII helpers over the libpff C API for the reader checks.
#pragma once

#include <libpff.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace pstw::pff {

inline std::string takeError(libpff_error_t*& e) {
  char buf[2048] = "";
  if (e) {
    libpff_error_sprint(e, buf, sizeof buf);
    libpff_error_free(&e);
  }
  return buf;
}

class Item {
 public:
  Item() = default;
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;
  Item(Item&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  Item& operator=(Item&& o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Item() {
    if (p_) libpff_item_free(&p_, nullptr);
  }
  libpff_item_t** out() { return &p_; }
  libpff_item_t* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  libpff_item_t* p_ = nullptr;
};

class File {
 public:
  explicit File(const std::string& path) {
    libpff_error_t* e = nullptr;
    if (libpff_file_initialize(&f_, &e) != 1) throw std::runtime_error(takeError(e));
    if (libpff_file_open(f_, path.c_str(), LIBPFF_OPEN_READ, &e) != 1) {
      std::string msg = takeError(e);
      libpff_file_free(&f_, nullptr);
      throw std::runtime_error("libpff cannot open " + path + ": " + msg);
    }
  }
  ~File() {
    libpff_file_close(f_, nullptr);
    libpff_file_free(&f_, nullptr);
  }
  libpff_file_t* get() const { return f_; }

 private:
  libpff_file_t* f_ = nullptr;
};

// Raw value of one property of record set `set`, or nullopt when absent.
inline std::optional<std::vector<uint8_t>> entry(libpff_item_t* item, int set, uint32_t id, uint32_t type) {
  libpff_error_t* e = nullptr;
  libpff_record_set_t* rs = nullptr;
  if (libpff_item_get_record_set_by_index(item, set, &rs, &e) != 1) {
    takeError(e);
    return std::nullopt;
  }
  libpff_record_entry_t* re = nullptr;
  int found = libpff_record_set_get_entry_by_type(rs, id, type, &re, 0, &e);
  std::optional<std::vector<uint8_t>> out;
  if (found == 1) {
    size_t size = 0;
    libpff_record_entry_get_data_size(re, &size, &e);
    std::vector<uint8_t> data(size);
    if (size && libpff_record_entry_get_data(re, data.data(), size, &e) != 1) throw std::runtime_error(takeError(e));
    out = std::move(data);
    libpff_record_entry_free(&re, nullptr);
  }
  takeError(e);
  libpff_record_set_free(&rs, nullptr);
  return out;
}

// A UTF-8 body through libpff's own accessors, without the terminator.
template <class SizeFn, class GetFn>
std::optional<std::string> body(libpff_item_t* m, SizeFn sizeFn, GetFn getFn) {
  libpff_error_t* e = nullptr;
  size_t size = 0;
  if (sizeFn(m, &size, &e) != 1) {
    takeError(e);
    return std::nullopt;
  }
  std::string s(size, '\0');
  if (getFn(m, reinterpret_cast<uint8_t*>(s.data()), size, &e) != 1) throw std::runtime_error(takeError(e));
  // libpff counts one or two terminators in, depending on the body kind.
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

}  // namespace pstw::pff
