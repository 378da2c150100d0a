// A stand-in installer for the hand-off tests. It writes what it was started with to the file
// named by QUILLMOOR_STUB_RECORD: the identity it was built with, its arguments, its open
// descriptors and whether it leads a session of its own. Then it ends.
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  const char* record = std::getenv("QUILLMOOR_STUB_RECORD");
  if (record == nullptr) {
    return 0;
  }
  std::string text = "identity " QUILLMOOR_STUB_IDENTITY "\n";
  for (int i = 0; i < argc; ++i) {
    text += std::string("arg ") + argv[i] + "\n";
  }
  DIR* descriptors = ::opendir("/proc/self/fd");
  if (descriptors == nullptr) {
    return 1;
  }
  const int listing = ::dirfd(descriptors);
  while (const dirent* entry = ::readdir(descriptors)) {
    const std::string name = entry->d_name;
    if (name != "." && name != ".." && name != std::to_string(listing)) {
      text += "fd " + name + "\n";
    }
  }
  ::closedir(descriptors);
  text += ::getsid(0) == ::getpid() ? "session own\n" : "session inherited\n";

  // Written whole under another name first, so a reader never sees half of it.
  const std::string partial = std::string(record) + ".partial";
  std::ofstream(partial) << text;
  std::filesystem::rename(partial, record);
  return 0;
}
