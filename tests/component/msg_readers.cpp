#include "tests/component/msg_readers.h"

#include <stdio.h>
#include <sys/wait.h>

#include <fstream>

namespace componenttest {

namespace {
const std::filesystem::path kReaders = std::filesystem::path(QPM_SOURCE_DIR) / "tests" / "msgreaders";
}

std::string Quote(const std::filesystem::path& path) {
  std::string out = "'";
  for (char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

CommandResult RunCommand(const std::string& command) {
  CommandResult r;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) r.output.append(buf, n);
  const int status = ::pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20) {
      char esc[8];
      snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

std::string StructureFaults(const std::filesystem::path& msg) {
  std::string faults;
  CommandResult olefile = RunCommand("/usr/bin/python3 " + Quote(kReaders / "check_structure.py") + " " + Quote(msg));
  if (olefile.status != 0) faults += "olefile: " + olefile.output;
  CommandResult olecf = RunCommand("olecfinfo " + Quote(msg));
  if (olecf.status != 0) faults += "olecfinfo: " + olecf.output;
  return faults;
}

std::string ReaderFaults(const std::filesystem::path& msg, const std::string& expectJson) {
  std::string faults = StructureFaults(msg);
  const std::filesystem::path expect = msg.string() + ".expect.json";
  std::ofstream(expect, std::ios::binary) << expectJson;

  if (!std::filesystem::exists(kReaders / "node_modules" / "@kenjiuno" / "msgreader"))
    faults += "msgreader: not installed (run scripts/setup-msgreaders.sh)\n";
  CommandResult node = RunCommand("node " + Quote(kReaders / "check_msgreader.js") + " " + Quote(expect) + " " + Quote(msg));
  if (node.status != 0) faults += "msgreader: " + node.output;

  const std::filesystem::path eml = msg.string() + ".eml";
  std::filesystem::remove(eml);
  CommandResult convert = RunCommand("msgconvert --outfile " + Quote(eml) + " " + Quote(msg));
  if (convert.status != 0 || !std::filesystem::exists(eml)) {
    faults += "msgconvert: " + convert.output;
  } else {
    CommandResult eml_check =
        RunCommand("/usr/bin/python3 " + Quote(kReaders / "check_eml.py") + " " + Quote(expect) + " " + Quote(eml));
    if (eml_check.status != 0) faults += "msgconvert: " + eml_check.output;
  }
  return faults;
}

}  // namespace componenttest
