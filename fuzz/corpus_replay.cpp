// Runs a fuzz target's LLVMFuzzerTestOneInput once on every file of the directories named on the
// command line, without libFuzzer, so that the seed corpus is replayed by the ordinary build.
// A target signals a failure by aborting; the driver fails when a directory is missing or holds
// no file, so that a corpus cannot silently drop out of the tests.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  for (int i = 1; i < argc; ++i) {
    size_t files = 0;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(argv[i], ec)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      std::printf("%s (%zu bytes)\n", entry.path().filename().c_str(), bytes.size());
      std::fflush(stdout);
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
      ++files;
    }
    if (ec || files == 0) {
      std::fprintf(stderr, "%s: no corpus files\n", argv[i]);
      return 1;
    }
  }
  return 0;
}
