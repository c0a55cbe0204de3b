// Session: the window tool's own main dialog, run without a screen for one command.
//
// What a run asks (the notices, the delete question, the overwrite question) is answered by the
// command's options (Answers), not by its boxes: the run asks the Answers, which say on standard
// error what was asked and what they answered, in the words the window's boxes use.
//
// The real app::CBackupDlg is opened in a HeadlessHost on the real serial device, and the command
// acts on it as a person at the desk would: presses "Connect" and answers the Connect dialog with
// the port and the ID, presses "Back up (all) >>", picks lines in the lists, answers the Store
// dialog. Every sequence is the operations' own; the session only
// waits until the window has come to rest (no window has a timer, no sequence holds the guard)
// and follows the run's progress from the dialog's cursors between the ticks.
//
// Every message box is printed to standard error with the window's own text (a question also
// with the answer it got) and recorded; a command decides from the boxes since its step began
// whether the step failed (Outcome). The settings file is read for the defaults, never written:
// a script must not change what the window tool preselects.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/backup_dlg.h"
#include "app/process_state.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "ops/questions.h"
#include "platform/headless/headless_host.h"
#include "platform/serial/line_device.h"

namespace cli {

// The command's answers to what a run asks, from its options.
class Answers : public ops::Questions {
 public:
  explicit Answers(Progress& progress) : progress_(progress) {}

  bool ConfirmBackUpAll() override;
  bool ConfirmRestore() override;
  bool ConfirmDelete() override;
  int AskOverwrite(int slot, const std::string& name) override;

  bool deleteFree = false;                       // restore --delete-free
  Protected protectedPrograms = Protected::Ask;  // restore --protected
  int stoppedAt = -1;  // the protected program at which --protected=stop stopped the restore

 private:
  bool Said(const std::string& question, bool yes);
  Progress& progress_;
};

// Where the line is: COM n as the window tool maps it, or a device path of its own.
struct LineTarget {
  int comPort = 1;         // 1 to 4; with a device path, the Connect dialog's entry (COM 1)
  std::string devicePath;  // empty: COM n's device; else a device path or a network port
  bool fast = false;       // --fast, or Fast=1 in [EXCHANGE]: exchanges at line speed
  std::string Describe() const;
};

// The port and ID a command works with: `port` (one --port) and the options, else the window
// tool's last confirmed ones. An error text (through `error`) when the port is neither a COM
// number 1-4 nor a device path or network port.
bool ResolveLine(const Options& options, const std::optional<std::string>& port, LineTarget& target,
                 int& id, std::string& error);

// A progress count for a run: nothing until `running` first holds, then `count` (done, total),
// also on and after the run's last tick, which ends the run and completes the count together.
std::function<std::pair<int, int>()> FromStart(std::function<bool()> running,
                                               std::function<std::pair<int, int>()> count);

class Session {
 public:
  Session(LineTarget target, Progress& progress);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  app::CBackupDlg& main() { return *main_; }
  // What the window's two sides hold.
  const app::ProcessState& state() const { return state_; }
  headless::HeadlessHost& host() { return host_; }
  Answers& answers() { return answers_; }
  const LineTarget& target() const { return target_; }

  // Where the message boxes shown from now on begin (for Outcome).
  std::size_t Mark() const { return host_.Messages().size(); }
  // The status the boxes since `mark` give: kDone when none is a warning or an error; else that of
  // the first one, kUsage for a file that could not be read or written, kFailed for the rest.
  Status Outcome(std::size_t mark) const;
  // Whether a box since `mark` had exactly `text` (or, with `prefix`, began with it).
  bool Shown(std::size_t mark, const std::string& text, bool prefix = false) const;
  // A line on standard error from the tool itself.
  void Say(const std::string& text);

  // "Connect", the Connect dialog answered with the port and `id`, and the program list read.
  // True when the processor is connected and its list is complete.
  bool Connect(int id);
  // "Disconnect" and OK, when connected. True when the processor acknowledged the goodbye (or
  // nothing was connected).
  bool Disconnect();
  // File-Open of `path`. True when the whole file is on the PC side.
  bool OpenBackupFile(const std::string& path);

  // Presses `control` and waits until the window has come to rest, showing `label` with the
  // progress `count` gives (done, total) between the ticks.
  using Count = std::function<std::pair<int, int>()>;
  void PressAndWait(win::Control& control, const std::string& label = "", Count count = {});
  void WaitUntilIdle(const std::string& what, const std::string& label = "", Count count = {});
  // Runs `body` (a modal run, a wait) with `label` and the progress `count` gives shown between
  // the ticks.
  void Follow(const std::string& label, Count count, const std::function<void()>& body);

 private:
  LineTarget target_;
  Progress& progress_;
  headless::HeadlessHost host_{"d700bk"};
  app::ProcessState state_;
  serial::LineDevice device_;
  Answers answers_{progress_};
  std::unique_ptr<app::CBackupDlg> main_;
};

}  // namespace cli
