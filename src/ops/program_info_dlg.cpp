#include "ops/program_info_dlg.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "data/program_data.h"
#include "res/templates.h"

namespace ops {

namespace {

constexpr std::size_t kNameMax = data::kNameLength;  // 21
// The edit is read one character past the limit, so that a longer text is seen and cut.
constexpr std::size_t kNameRead = kNameMax + 1;

// Offsets of the edited fields in a program data block.
constexpr std::size_t kRecallLockAt = 4;
constexpr std::size_t kOverwriteAllowedAt = 6;
constexpr std::size_t kNameAt = 20;

constexpr int kFixedProgram = 1;

bool Refused(char c) {
  const auto u = static_cast<unsigned char>(c);
  return c == '(' || u < 0x20 || u > 0x7D;
}

void WriteHexPair(data::ProgramDataBlock& block, std::size_t at, uint8_t value) {
  char pair[3];
  std::snprintf(pair, sizeof pair, "%02X", value);
  std::memcpy(block.data() + at, pair, 2);
}

}  // namespace

CProgramInfoDlg::CProgramInfoDlg(Context& context, int program)
    : win::CDialog(context.host(), res::ProgramInfoDialogTemplate()),
      ctx(context),
      editedProgram(program) {
  On<CProgramInfoDlg>(program_info_id::Name, win::EN_CHANGE, &CProgramInfoDlg::OnNameChanged);
}

void CProgramInfoDlg::DoDataExchange(win::DataExchange& dx) {
  win::CDialog::DoDataExchange(dx);
  dx.Control(program_info_id::Name, nameEdit);
  dx.Radio(program_info_id::RecallLockClear, recallLockChoice);
  dx.Radio(program_info_id::ProtectionClear, protectionChoice);
}

win::BOOL CProgramInfoDlg::OnInitDialog() {
  win::CDialog::OnInitDialog();
  const data::ProgramRecord& record = ctx.state.pc.table[editedProgram];
  recallLockChoice = record.recallLock != 0 ? 1 : 0;
  protectionChoice = record.overwriteAllowed == 0 ? 1 : 0;
  UpdateData(win::FALSE);

  nameText.assign(record.programName, ::strnlen(record.programName, kNameMax));
  nameEdit->SetWindowText(nameText);

  if (editedProgram == kFixedProgram) {
    nameEdit->EnableWindow(false);
    Item(program_info_id::ProtectionClear).EnableWindow(false);
    Item(program_info_id::ProtectionSet).EnableWindow(false);
  }
  return win::TRUE;
}

// Runs on every change, also on the ones it makes itself: each run removes the first refused
// character, and setting the text brings the next run for the one after it.
void CProgramInfoDlg::OnNameChanged() {
  int start = 0, end = 0;
  nameEdit->GetEditSel(start, end);
  std::string text = nameEdit->GetWindowText().substr(0, kNameRead);

  std::size_t refused = 0;
  while (refused < text.size() && !Refused(text[refused])) ++refused;
  if (refused < text.size()) {
    text.erase(refused, 1);
    if (text.size() > kNameMax) text.resize(kNameMax);
    nameEdit->SetWindowText(text);
    nameEdit->SetEditSel(start - 1, end - 1);
    nameEdit->ScrollCaret();
  }
  if (text.size() > kNameMax) {
    text.resize(kNameMax);
    nameEdit->SetWindowText(text);
    nameEdit->SetEditSel(start, end);
    nameEdit->ScrollCaret();
  }
}

void CProgramInfoDlg::OnOK() {
  UpdateData(win::TRUE);
  nameText = nameEdit->GetWindowText().substr(0, kNameMax);
  edit = ProgramEdit{nameText, recallLockChoice == 1, protectionChoice == 1};
  EndDialog(win::IDOK);
}

std::string AcceptedName(std::string_view typed) {
  std::string name;
  for (char c : typed) {
    if (!Refused(c) && name.size() < kNameMax) name += c;
  }
  return name;
}

void ApplyProgramEdit(data::PcSide& side, int n, const ProgramEdit& edit) {
  data::ProgramRecord& record = side.table[n];
  record.recallLock = edit.recallLock ? 255 : 0;
  if (n != kFixedProgram) {
    record.overwriteAllowed = edit.protect ? 0 : 255;
    // The name is a fixed-width field: a short one is filled, as the program data expects.
    std::string name = edit.name.substr(0, kNameMax);
    name.resize(kNameMax, '.');
    std::memcpy(record.programName, name.data(), kNameMax);
  }
  data::ProgramDataBlock& block = side.blocks[n];
  // A block without the program's data (a download that failed) has no fields to rewrite, and
  // characters written behind its end would turn up in the next backup file.
  const std::size_t length = block.Text().size();
  if (length >= kRecallLockAt + 2) WriteHexPair(block, kRecallLockAt, record.recallLock);
  if (n != kFixedProgram && length >= kNameAt + data::kNameLength) {
    WriteHexPair(block, kOverwriteAllowedAt, record.overwriteAllowed);
    std::memcpy(block.data() + kNameAt, record.programName, data::kNameLength);
  }
}

void OnPcListDoubleClick(Context& ctx) {
  if (ctx.guard.Busy()) return;
  const int n = ctx.main.CaretLine(Side::Pc);
  if (n < 0 || n >= ctx.main.LineCount(Side::Pc) || n >= data::kProgramCount) return;
  const data::ProgramRecord& record = ctx.state.pc.table[n];
  if (record.notUsed != 0) return;

  CProgramInfoDlg dlg(ctx, n);
  if (dlg.DoModal() != win::IDOK) return;
  ApplyProgramEdit(ctx.state.pc, n, dlg.edit);
  ctx.main.RenderPcLine(n);
}

}  // namespace ops
