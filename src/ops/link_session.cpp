#include "ops/link_session.h"

#include <cstdio>

#include "link/command_set.h"

namespace ops {

std::string FormatNumber(const char* format, int n) {
  char text[64];
  std::snprintf(text, sizeof text, format, n);
  return text;
}

std::string ErrorText(int number) {
  std::string text;
  devlink::DeviceErrorText(number, text);
  return text;
}

void ShowPortError(Context& ctx, const devlink::PortError& error) {
  ctx.MainDialog().MessageBox(error.Text(), devlink::kPortErrorCaption,
                              win::MB_OK | win::MB_ICONWARNING);
}

void DropLink(Context& ctx) {
  ctx.port.Close();
  ctx.state.CurrentDeviceId = 0;
  ctx.seq.deviceSideRead = false;
}

void ShowDisconnected(Context& ctx) {
  ctx.main.ShowNoConnection();
  // The offer of a single transfer goes with the connection.
  ctx.seq.offer = SingleOffer::None;
}

}  // namespace ops
