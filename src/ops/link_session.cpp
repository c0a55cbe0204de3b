#include "ops/link_session.h"

#include <cstddef>
#include <cstdio>
#include <string>

#include "link/command_set.h"

namespace ops {

std::string FormatNumber(const char* format, int n) {
  // Sized by the text itself: a fixed buffer would cut a longer message without a word.
  const int length = std::snprintf(nullptr, 0, format, n);
  if (length <= 0) return "";
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, n);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

std::string ErrorText(int number) {
  std::string text;
  devlink::DeviceErrorText(number, text);
  return text;
}

void DropLink(Context& ctx) {
  ctx.port.Close();
  ctx.state.CurrentDeviceId = 0;
  ctx.seq.deviceSideRead = false;
}

void ShowDisconnected(Context& ctx) { ctx.main.ShowNoConnection(); }

}  // namespace ops
