#include "ops/disconnect_dlg.h"

#include "link/command_set.h"
#include "ops/link_session.h"
#include "res/templates.h"

namespace ops {

void Goodbye::Start() {
  running_ = true;
  steps_.Start(disconnect_timer::SendBye, StepPeriodMs(ctx));
}

void Goodbye::OnStep(GoodbyeStep id) {
  if (!running_) return;
  devlink::Engine& engine = ctx.engine;
  switch (id) {
    case disconnect_timer::SendBye:
      steps_.Stop(id);
      // Refused only when no processor is connected, and then there is nobody to tell.
      engine.SendCommand(devlink::cmd::bye);
      steps_.Start(disconnect_timer::WaitBye, StepPeriodMs(ctx));
      break;

    case disconnect_timer::WaitBye: {
      if (engine.Exchanging()) return;
      steps_.Stop(id);
      const bool acknowledged = engine.LastExchange().Answered();
      DropLink(ctx);
      running_ = false;
      onEnd_(acknowledged);
      break;
    }
  }
}

CDisconnectDlg::CDisconnectDlg(Context& context)
    : win::CDialog(context.host(), res::DisconnectDialogTemplate()),
      ctx(context),
      goodbyeCtx_(ctx.On(*this)),
      goodbye_(goodbyeCtx_, [this](bool acknowledged) {
        // The first line is the tool's own; the second says what the user may wonder.
        if (!acknowledged) {
          MessageBox(std::string(kDisconnectNotCompleted) +
                         "\nThe processor did not answer the goodbye; the link is closed anyway.",
                     win::MB_OK | win::MB_ICONWARNING);
        }
        EndDialog(win::IDOK);
      }) {}

void CDisconnectDlg::OnOK() {
  if (started == 1) return;
  started = 1;
  goodbye_.Start();
}

void CDisconnectDlg::OnCancel() {
  if (started == 1) return;  // the goodbye is under way: it must end before the dialog does
  started = 1;
  EndDialog(win::IDCANCEL);
}

void OnDisconnect(Context& ctx) {
  if (ctx.state.CurrentDeviceId == 0 || ctx.guard.Busy()) return;
  CDisconnectDlg dlg(ctx);
  ctx.seq.linkDialogOpen = true;
  ctx.main.ApplyEnabling();
  const int result = dlg.DoModal();
  ctx.seq.linkDialogOpen = false;
  if (result == win::IDOK) {
    ShowDisconnected(ctx);
    ctx.main.ClearLines(Side::Device);
  }
}

int RunDisconnectDialog(Context& ctx) {
  CDisconnectDlg dlg(ctx);
  return dlg.DoModal();
}

}  // namespace ops
