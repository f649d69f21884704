#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Writes every byte to the descriptor, going on after short writes and
// interruptions; false on the first failing write.
bool WriteAll(int fd, std::string_view bytes);

// A file opened for appending that other processes can read while it is
// written. An exclusive advisory lock marks it as in use by this process;
// Open() fails when another running process holds that lock. Each Write is
// one write(2) call, so a line reaches the file whole before Write returns.
class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Opens (creating with the given mode) and positions at the end. Fails
  // for a symbolic link (never followed) or anything but a plain file.
  bool Open(const std::string& path, unsigned mode = 0600);
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }
  bool Write(std::string_view bytes);
  void Close();

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace platform
