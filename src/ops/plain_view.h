// PlainView: the operations' view for a client without controls. It keeps the lines of the two
// lists as a list control would (rendered from the sides' records, as text) and hands the progress
// on; the selections, the boxes and the focus it has no use for.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "data/program_data.h"
#include "ops/context.h"

namespace ops {

class PlainView : public MainWindow {
 public:
  explicit PlainView(const ProcessState& state) : state_(state) {}

  void ClearLines(Side side) override;
  void SelectAllLines(Side, bool) override {}
  void FocusList(Side) override {}
  void ShowConnection(int, int) override {}
  void ShowNoConnection() override {}
  void ForgetBackupFileName() override {}
  void ShowBackupFileName(const std::string&, const std::string&) override {}
  void FocusBackUpAll() override {}
  void RenderDeviceLine(int index) override { Render(deviceLines, state_.device.table, index); }
  void RenderPcLine(int index) override { Render(pcLines, state_.pc.table, index); }
  void RenderDeviceInfoBox() override {}
  void RenderPcInfoBox() override {}
  void ShowProgress(int done, int total, const std::string& text) override {
    if (onProgress) onProgress(done, total, text);
  }

  std::vector<std::string> deviceLines, pcLines;
  std::function<void(int done, int total, const std::string& text)> onProgress;

 private:
  std::vector<std::string>& Lines(Side side) {
    return side == Side::Device ? deviceLines : pcLines;
  }
  // As a list does: line `index` replaced, or appended right after the last.
  static void Render(std::vector<std::string>& lines, const data::ProgramTable& table, int index);

  const ProcessState& state_;
};

}  // namespace ops
