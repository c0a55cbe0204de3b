#include "platform/serial/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace serial {

bool FillClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Not O_CLOEXEC: a child the program starts must find the gap filled too.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened < 0) return false;
    // Descriptors below `fd` are open, so the lowest free one is `fd` itself.
    if (opened != fd) {
      ::close(opened);
      return false;
    }
  }
  return true;
}

}  // namespace serial
