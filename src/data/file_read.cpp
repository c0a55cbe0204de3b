/*
 * Opens the path once and makes every check on that descriptor rather than on the name, so the
 * file that was checked is the file that is read. The bytes gather in a local string that moves to
 * the caller only after read reports the end.
 */
#include "data/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace data {

namespace {

// Copying is deleted because two owners would close the same descriptor number twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string Reason(int error) { return std::strerror(error); }

}  // namespace

std::string ReadWholeFile(const std::string& path, std::string& bytes) {
  const Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  // The text is built from errno before the destructor closes the descriptor, so that close cannot
  // change the reason.
  if (fd.get() < 0) return Reason(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return Reason(errno);
  if (S_ISDIR(st.st_mode)) return Reason(EISDIR);
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (static_cast<unsigned long long>(st.st_size) > kReadLimit) return "too large for this tool";
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return Reason(errno);

  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      // A signal came before any byte was taken, so the same read is repeated.
      if (errno == EINTR) continue;
      return Reason(errno);
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
    // A file that grows while it is read.
    if (content.size() > kReadLimit) return "too large for this tool";
  }
  bytes = std::move(content);
  return "";
}

}  // namespace data
