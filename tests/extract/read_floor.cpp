// What libpff alone costs to read a PST once: every value of every message
// (each folder's, embedded ones not followed), its recipients and the data
// of its attachments, with nothing decoded, kept or written. A benchmark
// (not a test) for the floor under any conversion that reads through libpff.
//   engine-read-floor FILE.pst
#include <libpff.h>

#include <cstdio>
#include <vector>

// The item value reads are marked deprecated in this libpff release.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

struct Totals {
  long messages = 0;
  unsigned long long bytes = 0;
};

void ReadValues(libpff_item_t* item, Totals& totals) {
  int sets = 0;
  libpff_item_get_number_of_record_sets(item, &sets, nullptr);
  std::vector<uint8_t> buffer;
  for (int s = 0; s < sets; ++s) {
    libpff_record_set_t* set = nullptr;
    if (libpff_item_get_record_set_by_index(item, s, &set, nullptr) != 1) continue;
    int entries = 0;
    libpff_record_set_get_number_of_entries(set, &entries, nullptr);
    for (int e = 0; e < entries; ++e) {
      libpff_record_entry_t* entry = nullptr;
      if (libpff_record_set_get_entry_by_index(set, e, &entry, nullptr) != 1) continue;
      size_t size = 0;
      if (libpff_record_entry_get_data_size(entry, &size, nullptr) == 1 && size > 0) {
        buffer.resize(size);
        if (libpff_record_entry_get_data(entry, buffer.data(), size, nullptr) == 1) totals.bytes += size;
      }
      libpff_record_entry_free(&entry, nullptr);
    }
    libpff_record_set_free(&set, nullptr);
  }
}

void ReadMessage(libpff_item_t* message, Totals& totals) {
  ReadValues(message, totals);
  libpff_item_t* recipients = nullptr;
  if (libpff_message_get_recipients(message, &recipients, nullptr) == 1) {
    ReadValues(recipients, totals);
    libpff_item_free(&recipients, nullptr);
  }
  int attachments = 0;
  libpff_message_get_number_of_attachments(message, &attachments, nullptr);
  std::vector<uint8_t> buffer;
  for (int a = 0; a < attachments; ++a) {
    libpff_item_t* attachment = nullptr;
    if (libpff_message_get_attachment(message, a, &attachment, nullptr) != 1) continue;
    size64_t size = 0;
    if (libpff_attachment_get_data_size(attachment, &size, nullptr) == 1 && size > 0) {
      buffer.resize(size);
      if (libpff_attachment_data_read_buffer(attachment, buffer.data(), size, nullptr) > 0) totals.bytes += size;
    }
    libpff_item_free(&attachment, nullptr);
  }
  ++totals.messages;
}

void ReadFolder(libpff_item_t* folder, Totals& totals) {
  int messages = 0;
  libpff_folder_get_number_of_sub_messages(folder, &messages, nullptr);
  for (int i = 0; i < messages; ++i) {
    libpff_item_t* message = nullptr;
    if (libpff_folder_get_sub_message(folder, i, &message, nullptr) != 1) continue;
    ReadMessage(message, totals);
    libpff_item_free(&message, nullptr);
  }
  int folders = 0;
  libpff_folder_get_number_of_sub_folders(folder, &folders, nullptr);
  for (int i = 0; i < folders; ++i) {
    libpff_item_t* sub = nullptr;
    if (libpff_folder_get_sub_folder(folder, i, &sub, nullptr) != 1) continue;
    ReadFolder(sub, totals);
    libpff_item_free(&sub, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: engine-read-floor FILE.pst\n");
    return 2;
  }
  libpff_file_t* file = nullptr;
  libpff_item_t* root = nullptr;
  if (libpff_file_initialize(&file, nullptr) != 1 || libpff_file_open(file, argv[1], LIBPFF_OPEN_READ, nullptr) != 1 ||
      libpff_file_get_root_folder(file, &root, nullptr) != 1) {
    std::fprintf(stderr, "engine-read-floor: cannot read %s\n", argv[1]);
    return 1;
  }
  Totals totals;
  ReadFolder(root, totals);
  std::printf("read %ld messages, %llu bytes of values and attachments\n", totals.messages, totals.bytes);
  libpff_item_free(&root, nullptr);
  libpff_file_close(file, nullptr);
  libpff_file_free(&file, nullptr);
  return 0;
}
