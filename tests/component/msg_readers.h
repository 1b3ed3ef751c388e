// Runs the independent MSG readers over files the tests wrote: olefile (the
// structure), olecfinfo, msgconvert (then Python's e-mail parser over its
// result) and @kenjiuno/msgreader under node, each against one expectation
// file (see tests/msgreaders/check_msgreader.js for its keys).
#pragma once

#include <filesystem>
#include <string>

namespace componenttest {

struct CommandResult {
  int status = -1;
  std::string output;
};
CommandResult RunCommand(const std::string& command);
std::string Quote(const std::filesystem::path& path);

// A JSON string literal of UTF-8 text.
std::string JsonString(const std::string& utf8);

// The structure check alone: empty when olefile and olecfinfo find no fault.
std::string StructureFaults(const std::filesystem::path& msg);
// Every reader: empty when all agree with `expectJson`, else their complaints.
std::string ReaderFaults(const std::filesystem::path& msg, const std::string& expectJson);

}  // namespace componenttest
