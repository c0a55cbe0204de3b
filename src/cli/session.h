// Session: one command's desk, on the real serial line, without a screen.
//
// A Session makes an ops::DeskLine (the desk on a line, no window, see ops/desk.h) in a
// HeadlessHost on the line the command names, and makes the desk's calls: connect, read the list,
// back up, save a program, restore, store, scan, disconnect. Each call waits until its run has
// ended and returns the run's typed outcome (ops::Outcome); the command turns it into its exit
// status. The sequences are the operations' own; the session only waits, following the run's
// progress (ops::MainWindow::ShowProgress) on standard error between the ticks.
//
// What a run asks (the notices, the delete question, the overwrite question, the replace
// question, the file to save) is answered by the command's options (Answers), which say on
// standard error what was asked and what they answered, in the words the window's boxes use. What
// a run ends with is printed there as the window shows it (the outcome's text), and what it did to
// each program is kept (Events) for the command's summary. The settings file is read for the
// defaults, never written: a script must not change what the window tool preselects.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/options.h"
#include "cli/progress.h"
#include "ops/desk_line.h"
#include "ops/outcome.h"
#include "ops/process_state.h"
#include "ops/questions.h"
#include "platform/headless/headless_host.h"
#include "platform/serial/line_device.h"

namespace cli {

// What --protected answers at a protected program: ops::choice::kOverwriteAll, kSkip, or kCancel
// (stop there), the same for the restore and for its preview.
int ProtectedAnswer(Protected protectedPrograms);

// The command's answers to what a run asks, from its options.
class Answers : public ops::Questions {
 public:
  explicit Answers(Progress& progress) : progress_(progress) {}

  bool ConfirmBackUpAll() override;
  bool ConfirmRestore() override;
  bool ConfirmDelete() override;
  int AskOverwrite(int slot, const std::string& name) override;
  int AskDeleteProtected(int slot, const std::string& name) override;
  bool ConfirmReplaceSlot(int slot, const std::string& holds) override;
  std::optional<FileChoice> FileToSave(FileKind kind) override;
  bool ConfirmReplaceFile(const std::string& path) override;

  bool deleteFree = false;                       // restore --delete-free
  Protected protectedPrograms = Protected::Ask;  // restore --protected
  bool replace = false;                          // store --replace
  std::string saveTo;  // the file a save goes into, named on the command line; empty: none
  int stoppedAt = -1;  // the protected program at which --protected=stop stopped the restore

 private:
  bool Said(const std::string& question, bool yes);
  int Protection(int slot, const std::string& name, const std::string& what);
  Progress& progress_;
};

// What the runs of a session told: every outcome, and every program event, in order.
class Events : public ops::Events {
 public:
  explicit Events(Progress& progress) : progress_(progress) {}
  void Ended(const ops::Outcome& outcome) override;
  void Program(const ops::ProgramEvent& event) override;

  std::vector<ops::Outcome> outcomes;
  std::vector<ops::ProgramEvent> programs;

 private:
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

// The exit status an outcome gives, the one place the command line turns an outcome into one:
// done, a file that could not be chosen or written (kUsage; a snapshot's file too), or anything
// else that failed or was refused (kFailed).
Status StatusOf(const ops::Outcome& outcome);

class Session {
 public:
  Session(LineTarget target, Progress& progress);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  ops::Desk& desk() { return window_->desk; }
  ops::PlainView& view() { return window_->view; }
  const ops::ProcessState& state() const { return state_; }
  ops::ProcessState& state() { return state_; }
  Answers& answers() { return answers_; }
  Events& events() { return events_; }
  const LineTarget& target() const { return target_; }

  // A line on standard error from the tool itself: about what did not go as asked (Say), which
  // --quiet keeps, or a notice (Note), which it leaves out.
  void Say(const std::string& text);
  void Note(const std::string& text);

  // Makes a call of the desk (`start`, false when its run did not start) and waits until its run,
  // and whatever it leaves running, has ended, showing `label` with the run's progress. The
  // outcome is the first one that was not done, else the last one told (every call of the desk
  // tells one, also when it is refused at once).
  // Once SIGINT or SIGTERM asked for a stop, a `stoppable` run is stopped (ops::Desk::Stop) and
  // none is begun.
  ops::Outcome Run(const std::function<bool(ops::Desk&)>& start, const std::string& label = "",
                   bool stoppable = true);

  // Connects to `id` on the line and reads the program list.
  ops::Outcome Connect(int id);
  // Says goodbye when connected (done when nothing is connected).
  ops::Outcome Disconnect();
  // Reads the backup file `path` into the PC side, saying on standard error why when it cannot
  // (kUsage), or when it is incomplete.
  Status OpenBackupFile(const std::string& path);

 private:
  LineTarget target_;
  Progress& progress_;
  headless::HeadlessHost host_{"d700bk"};
  ops::ProcessState state_;
  serial::LineDevice device_;
  Answers answers_{progress_};
  Events events_{progress_};
  std::unique_ptr<ops::DeskLine> window_;
  std::string label_;
};

}  // namespace cli
