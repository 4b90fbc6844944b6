// A small file system of the test's own (tmpfs) mounted over a directory in a mount namespace of
// the test's own, so that a disk that fills up touches nothing outside: the constructor moves the
// calling thread into a fresh mount namespace (unshare; mounts there propagate nowhere) and mounts
// the tmpfs; every process the thread starts from then on sees it. Fill takes every free byte,
// Free gives them back. The destructor unmounts it and moves the thread back.
//
// Needs root (CAP_SYS_ADMIN); Mounted() tells whether it worked and Why() why not. What lay in
// the directory is hidden while the tmpfs is mounted. One thread uses the object.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace velkaro::test {

class SmallDisk {
 public:
  SmallDisk(std::filesystem::path directory, size_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }

  // Writes a filler file until no byte is left; true once the disk is full.
  bool Fill();
  void Free();

 private:
  std::filesystem::path directory_;
  int original_ = -1;  // the thread's mount namespace before, to go back to
  bool unshared_ = false;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace velkaro::test
