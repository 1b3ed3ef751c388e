// How the message header's property values read as texts in the item list
// and the mail record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// "Jan 05, 2010 14:03:11" in UTC for a FILETIME (100 ns since 1601-01-01);
// a time in the year 10000 or later reads "(0x%08x 0x%08x)", high then low.
std::u16string DateText(uint64_t filetime);

// "%d" of the value, then "  Bytes" (two blanks); " " when absent.
std::u16string SizeText(std::optional<uint32_t> size);

// The word of the highest set flag among 0x002..0x200, else "Read"/"Unread"
// by 0x001; " " when absent.
std::u16string FlagsText(std::optional<uint32_t> flags);

std::u16string PriorityText(std::optional<uint32_t> priority);      // "Non Urgent" / "Normal" / "Urgent" / "None"
std::u16string SensitivityText(std::optional<uint32_t> sensitivity);// "None" / "Personal" / "Private" / "Confidential"
std::u16string ImportanceText(std::optional<uint32_t> importance);  // "Low" / "Normal" / "High" / " "
