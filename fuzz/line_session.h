// LineSession: one whole session of the desk on a device the caller gives, in virtual time: connect
// to processor 01 on COM 1 (hello, device information, panel lock, list read), back up all into a
// file, restore the PC side with the programs it marks as not used deleted, and disconnect. The
// fuzz target of the line runs it on the replies it is given; the seed writer runs it on the
// simulator and records the replies.
//
// Every question is answered yes (overwrite all, delete a protected program too), so that a run
// goes as far as the replies let it. File saves skip fsync: nothing here needs to survive a crash.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/file_write.h"
#include "ops/desk_line.h"
#include "ops/outcome.h"
#include "ops/process_state.h"
#include "ops/questions.h"
#include "platform/loop/loop_host.h"
#include "platform/serial/device.h"

namespace fuzzing {

// A loop host on a virtual clock that answers OK to any box and cancels any file dialog; a run
// that cannot go on throws loop::Stuck.
class VirtualHost : private loop::AnswerPolicy, public loop::LoopHost {
 public:
  VirtualHost();

 private:
  bool Act(loop::Window& top) override;
  std::optional<loop::Time> ActsAt(const loop::Window& top) const override;
  void WindowClosed(const loop::Window&) override {}
  [[noreturn]] void ReportStuck(Stall stall, const loop::Wait& wait) override;
};

class YesToEverything : public ops::Questions {
 public:
  explicit YesToEverything(std::string backupPath) : backupPath_(std::move(backupPath)) {}
  bool ConfirmBackUpAll() override { return true; }
  bool ConfirmRestore() override { return true; }
  bool ConfirmDelete() override { return true; }
  int AskOverwrite(int, const std::string&) override { return ops::choice::kOverwriteAll; }
  int AskDeleteProtected(int, const std::string&) override { return ops::choice::kOverwrite; }
  bool ConfirmReplaceSlot(int, const std::string&) override { return true; }
  std::optional<FileChoice> FileToSave(FileKind) override;
  bool ConfirmReplaceFile(const std::string&) override { return true; }

 private:
  std::string backupPath_;
};

class Recorded : public ops::Events {
 public:
  void Ended(const ops::Outcome& outcome) override { outcomes.push_back(outcome); }
  std::vector<ops::Outcome> outcomes;
};

// The calls of the session, in order.
enum class Call { Connect, BackUpAll, RestoreAll, Disconnect };
inline constexpr Call kCalls[] = {Call::Connect, Call::BackUpAll, Call::RestoreAll,
                                  Call::Disconnect};

class LineSession {
 public:
  // The backup file goes to `backupPath`; `fast`: exchanges at line speed.
  LineSession(serial::Device& device, std::string backupPath, bool fast);
  ~LineSession();

  // Called after every timer tick, before the next one (where a far end can move on).
  void OnTick(std::function<void()> observer) { host.SetTickObserver(std::move(observer)); }
  // Called between the calls, with the call about to be made (where the simulator can change).
  std::function<void(Call)> beforeCall;

  // What one call did: whether its run started, and the outcomes told.
  struct Told {
    bool started = false;
    std::vector<ops::Outcome> outcomes;
  };
  // Makes every call. Throws loop::Stuck when a run does not end.
  std::vector<Told> Run();

  VirtualHost host;
  ops::ProcessState state;
  YesToEverything answers;
  Recorded events;
  data::FileCalls files;
  std::unique_ptr<ops::DeskLine> window;
};

}  // namespace fuzzing
