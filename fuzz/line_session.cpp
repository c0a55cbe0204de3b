/*
 * Drives the desk through a fixed sequence of calls, letting the loop host run each started call
 * to its end in virtual time before the next. Boxes and questions are answered on the spot, and a
 * run that stalls or passes the time limit leaves Run as an exception.
 */
#include "fuzz/line_session.h"

#include <utility>

#include "link/engine.h"

namespace fuzzing {

// The policy base is declared before LoopHost, so it is already built when *this is passed on.
VirtualHost::VirtualHost() : LoopHost(std::make_unique<loop::VirtualClock>(), *this) {
  // Longer than any run of a whole session, however its replies come.
  SetWaitLimitMs(4LL * 3600 * 1000);
}

bool VirtualHost::Act(loop::Window& top) {
  switch (top.kind) {
    case loop::Window::Kind::Message:
      Answer(top, win::IDOK);
      return true;
    case loop::Window::Kind::File:
      AnswerFile(top, std::nullopt);
      return true;
    default:
      return false;
  }
}

std::optional<loop::Time> VirtualHost::ActsAt(const loop::Window& top) const {
  if (top.IsDialog()) return std::nullopt;
  return Now();
}

void VirtualHost::ReportStuck(Stall stall, const loop::Wait& wait) {
  throw loop::Stuck((stall == Stall::PastLimit ? "past the limit: " : "nothing can move: ") +
                    wait.what);
}

std::optional<ops::Questions::FileChoice> YesToEverything::FileToSave(FileKind) {
  // Without a slash, rfind gives npos, and adding 1 wraps to 0: the whole path is the name.
  return FileChoice{backupPath_, backupPath_.substr(backupPath_.rfind('/') + 1)};
}

LineSession::LineSession(serial::Device& device, std::string backupPath, bool fast)
    : answers(std::move(backupPath)) {
  files.fsync = [](int) { return 0; };
  window = std::make_unique<ops::DeskLine>(
      host, [this](bool on) { host.SetWaitCursor(on); }, device,
      [](int n) { return "/dev/line" + std::to_string(n); }, state, answers, events);
  window->desk.ctx.files = &files;
  if (fast) window->engine.SetTiming(devlink::kFastTiming);
}

LineSession::~LineSession() = default;

std::vector<LineSession::Told> LineSession::Run() {
  std::vector<Told> told;
  ops::Desk& desk = window->desk;
  for (Call call : kCalls) {
    if (beforeCall) beforeCall(call);
    // Cleared only after beforeCall, which may still read the previous call's outcomes, as the
    // line's fuzz target does before RestoreAll.
    events.outcomes.clear();
    bool started = false;
    switch (call) {
      case Call::Connect:
        started = desk.Connect(1, 1);
        break;
      case Call::BackUpAll:
        started = desk.BackUpAll();
        break;
      case Call::RestoreAll:
        started = desk.RestoreAll();
        break;
      case Call::Disconnect:
        started = desk.Disconnect();
        break;
    }
    // Waiting for the timers too keeps a leftover tick from running into the next call.
    if (started) host.RunUntil([&] { return !desk.Busy() && host.Timers().empty(); }, "session");
    told.push_back({started, events.outcomes});
  }
  return told;
}

}  // namespace fuzzing
