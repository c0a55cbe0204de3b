// RecordingView: the operations' view of a client without controls. It keeps the lines of the two
// lists as a list control would (rendered from the sides' records), the selections, the backup
// file the back-up asked it to write and the progress; everything else it was told it forgets.
#pragma once

#include <string>
#include <vector>

#include "data/backup_file.h"
#include "data/program_data.h"
#include "ops/context.h"

namespace testing_support {

class RecordingView : public ops::MainWindow {
 public:
  explicit RecordingView(ops::ProcessState& state) : state_(state) {}

  void ClearLines(ops::Side side) override { Lines(side).clear(); }
  void SelectAllLines(ops::Side side, bool on) override {
    Selected(side).clear();
    if (on) {
      for (int i = 0; i < static_cast<int>(Lines(side).size()); ++i) Selected(side).push_back(i);
    }
  }
  void SelectLine(ops::Side side, int line) override { Selected(side).push_back(line); }
  std::vector<int> SelectedLines(ops::Side side) override { return Selected(side); }
  int CaretLine(ops::Side) override { return -1; }
  int LineCount(ops::Side side) override { return static_cast<int>(Lines(side).size()); }
  void FocusList(ops::Side) override {}
  void ShowConnection(int, int) override {}
  void ShowNoConnection() override {}
  void ForgetBackupFileName() override {}
  void FocusBackUpAll() override {}
  void ApplyEnabling() override {}
  void RenderDeviceLine(int index) override { Render(deviceLines, state_.device.table, index); }
  void RenderPcLine(int index) override { Render(pcLines, state_.pc.table, index); }
  void RenderDeviceInfoBox() override {}
  void RenderPcInfoBox() override {}
  int WriteBackupFile() override {
    backupFile = data::BackupFileBytes(state_.pc);
    return 1;
  }
  void WriteProgramFile() override {}
  std::string PortLabel(int) override { return ""; }
  void ShowProgress(int done, int total, const std::string&) override {
    progress.push_back(std::to_string(done) + "/" + std::to_string(total));
  }

  std::vector<std::string> deviceLines, pcLines;
  std::vector<int> deviceSelected, pcSelected;
  std::string backupFile;
  std::vector<std::string> progress;

 private:
  std::vector<std::string>& Lines(ops::Side side) {
    return side == ops::Side::Device ? deviceLines : pcLines;
  }
  std::vector<int>& Selected(ops::Side side) {
    return side == ops::Side::Device ? deviceSelected : pcSelected;
  }
  // As a list does: line `index` replaced, or appended right after the last.
  static void Render(std::vector<std::string>& lines, const data::ProgramTable& table, int index) {
    const std::string text = data::ProgramLineText(index, table[index]);
    if (index < static_cast<int>(lines.size())) {
      lines[index] = text;
    } else if (index == static_cast<int>(lines.size())) {
      lines.push_back(text);
    }
  }
  ops::ProcessState& state_;
};

}  // namespace testing_support
