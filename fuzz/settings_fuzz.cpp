// Arbitrary settings files, as the settings store reads them: the input is
// the INI file ($QORD_SETTINGS_FILE), and the desk's settings are read
// through the store's functions, as strings and as numbers, with the
// capacities the desk uses and with a capacity of one; one value is then
// written and read back.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "backoffice/settings_store.h"

namespace {

constexpr const char16_t* kKeys[] = {u"Software\\Halvane Trading\\QORD", u"Software\\Halvane Trading\\QORD\\BROKER",
                                     u"Software\\Halvane Trading\\QORD\\BROKER\\OrderEntry", u"", u"\\",
                                     u"Software\\\\QORD"};
constexpr const char16_t* kNames[] = {u"Login ID",  u"CfgSvr IP", u"Max Log Lines", u"Foward Trades", u"Market",
                                      u"Price",     u"",          u"@",             u"sz:x",          u"Last Customer"};

// The run's own folder; a plain array, so the exit handler still finds it.
char folder[] = "/tmp/qord-settings-fuzz-XXXXXX";

void RemoveFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// The settings file of this run, in the run's own folder, removed at exit.
const std::string& SettingsFile() {
  static const std::string path = [] {
    if (mkdtemp(folder) == nullptr) std::abort();
    std::atexit(RemoveFolder);
    const std::string file = std::string(folder) + "/QORD.ini";
    setenv("QORD_SETTINGS_FILE", file.c_str(), 1);
    return file;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = SettingsFile();
  if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  char16_t text[261];
  for (const char16_t* key : kKeys) {
    for (const char16_t* name : kNames) {
      std::uint32_t number = 0;
      (void)GetRegDword(HKEY_CURRENT_USER, key, name, &number);
      (void)GetRegString(HKEY_CURRENT_USER, key, name, text, 261);
      (void)GetRegString(HKEY_CURRENT_USER, key, name, text, 1);
    }
  }
  if (SetRegString(HKEY_CURRENT_USER, kKeys[1], u"Last Customer", u"C00001") != 0) {
    (void)GetRegString(HKEY_CURRENT_USER, kKeys[1], u"Last Customer", text, 21);
  }
  (void)SetRegDword(HKEY_CURRENT_USER, kKeys[0], u"Max Log Lines", 50);
  return 0;
}
