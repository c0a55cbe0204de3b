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

void DropLink(Context& ctx) {
  ctx.port.Close();
  ctx.state.CurrentDeviceId = 0;
}

void ShowDisconnected(Context& ctx) {
  MainControls& c = ctx.controls;
  for (win::Control* edit : {c.comPortEdit, c.deviceIdEdit, c.deviceInfoBox}) {
    edit->SetWindowText(" ");
  }
  ctx.guard.Enable(*c.disconnectButton, false);
  ctx.guard.Enable(*c.connectButton, true);
  ctx.main.EnableBackupButtons(false);
  ctx.main.EnableRestoreButtons(false);
}

}  // namespace ops
