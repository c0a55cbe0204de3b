#include "cli/out.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "cli/options.h"

namespace cli::out {

namespace {

// One of the two standard streams, as written by the checked writer.
struct Sink {
  int fd;
  const char* name;
  std::atomic<int> failure{0};  // the errno of the first write that failed; 0: none yet
};

Sink output{STDOUT_FILENO, "standard output"};
Sink errors{STDERR_FILENO, "standard error"};
std::FILE* originalOutput = nullptr;
// Result and Message each write their text whole.
std::mutex whole;

void Failed(Sink& s, int error) {
  int none = 0;
  if (!s.failure.compare_exchange_strong(none, error != 0 ? error : EIO)) return;
  if (&s != &output) return;
  const std::string line =
      std::string("d700bk-cli: ") + s.name + ": " + std::strerror(s.failure.load()) + "\n";
  if (std::fputs(line.c_str(), stderr) == EOF || std::fflush(stderr) != 0) Failed(errors, errno);
}

// stdio's buffer going out: all of it, or the stream is in error.
ssize_t WriteAll(void* cookie, const char* bytes, std::size_t size) {
  Sink& s = *static_cast<Sink*>(cookie);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(s.fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Failed(s, n < 0 ? errno : EIO);
      return 0;
    }
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// Some file systems say only at the close that a write did not reach the disk.
int CloseSink(void* cookie) {
  Sink& s = *static_cast<Sink*>(cookie);
  if (::close(s.fd) != 0) Failed(s, errno);
  return 0;
}

bool Write(std::FILE* stream, std::string_view text) {
  const std::lock_guard<std::mutex> lock(whole);
  if (text.empty()) return true;
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
         std::fflush(stream) == 0;
}

}  // namespace

void Open() {
  const cookie_io_functions_t calls{nullptr, WriteAll, nullptr, CloseSink};
  // Without the checked writers (no memory for them), stdio's error flags still tell a failure.
  if (std::FILE* checked = ::fopencookie(&output, "w", calls)) {
    std::setvbuf(checked, nullptr, ::isatty(STDOUT_FILENO) == 1 ? _IOLBF : _IOFBF, BUFSIZ);
    originalOutput = stdout;
    stdout = checked;
  }
  if (std::FILE* checked = ::fopencookie(&errors, "w", {nullptr, WriteAll, nullptr, nullptr})) {
    std::setvbuf(checked, nullptr, _IONBF, 0);
    stderr = checked;
  }
}

bool Result(std::string_view text) { return Write(stdout, text); }

bool Message(std::string_view text) { return Write(stderr, text); }

int Close(int status) {
  {
    const std::lock_guard<std::mutex> lock(whole);
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) Failed(output, errno);
    if (originalOutput != nullptr) {
      if (std::fclose(stdout) != 0) Failed(output, errno);
      // A stray write after this finds standard output closed, not a stream that is gone.
      stdout = originalOutput;
    }
    errno = 0;
    if (std::fflush(stderr) != 0 || std::ferror(stderr)) Failed(errors, errno);
  }
  // Two backups that differ are an answer, not a failure: the lines that say how did not arrive.
  if (status != kDone && status != kDiffer) return status;
  return output.failure != 0 || errors.failure != 0 ? kUsage : status;
}

}  // namespace cli::out
