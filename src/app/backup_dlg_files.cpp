// The main dialog's file operations: File-Open, File-Save as, and the program file of
// "> Save as *.kxd". The formats live in data/; here are the dialogs, questions and messages.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/backup_dlg.h"
#include "data/backup_file.h"
#include "data/file_write.h"
#include "ops/save_files.h"
#include "ops/texts.h"

namespace app {

namespace {

const char kBackupOpenFilter[] = "KXR-D700 BackUpData(*.kxb)|*.kxb|All Files (*.*)|*.*||";
constexpr unsigned kFileDialogFlags =
    win::OFN_HIDEREADONLY | win::OFN_NONETWORKBUTTON | win::OFN_LONGNAMES;

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder part of a path; with its trailing separator when `withSeparator`.
std::string FolderOf(const std::string& path, bool withSeparator) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, withSeparator ? slash + 1 : slash);
}

int Ask(win::CDialog& owner, bool open, const char* filter, const char* extension,
        const std::string& initial, std::string& path, std::string* name) {
  win::FileDialogRequest request;
  request.open = open;
  request.filter = filter;
  request.defaultExtension = extension;
  request.initialFileName = initial;
  request.flags = kFileDialogFlags;
  request.owner = &owner;
  const std::optional<win::FileDialogResult> result = owner.host().AskFile(request);
  if (!result) return 0;
  path = result->path;
  if (name != nullptr) *name = result->fileName.empty() ? NameOf(result->path) : result->fileName;
  return 1;
}

}  // namespace

int CBackupDlg::AskBackupFileToOpen(std::string& path) {
  return Ask(*this, true, kBackupOpenFilter, "kxb", state.LastOpenPath, path, nullptr);
}

// A file that could not be read: the box's first line, then which file and why.
void CBackupDlg::ReportNotRead(const std::string& path, const std::string& why) {
  MessageBox(std::string(ops::kFileNotFound) + "\n\n" + path + "\n" + why,
             win::MB_OK | win::MB_ICONWARNING | win::MB_PATHTEXT);
}

// --- backup file ---

void CBackupDlg::OnFileSaveAs() {
  if (guard.Busy()) return;
  windowEvents.Ended(ops::SaveBackupFile(ctx));
}

void CBackupDlg::OnFileOpen() {
  std::string path;
  if (!guard.Busy() && AskBackupFileToOpen(path)) OpenBackupFile(path);
}

bool CBackupDlg::AcceptsFile(const std::string& path) const {
  if (path.size() < 4) return false;
  std::string extension = path.substr(path.size() - 4);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".kxb";
}

void CBackupDlg::OnDropFiles(const std::vector<std::string>& paths) {
  if (paths.empty() || guard.Busy() || !fileOpenButton->CanTakeInput()) return;
  OpenBackupFile(paths.front());
  ApplyEnabling();
}

void CBackupDlg::OpenBackupFile(const std::string& path) {
  // A PC side half replaced by a file while a sequence reads or writes it would be lost data.
  if (guard.Busy()) return;
  if (LoadBackupFile(path) == 1) state.pc.loaded = true;
  // Also when the file comes from the command line rather than from an event of the window.
  ApplyEnabling();
}

int CBackupDlg::LoadBackupFile(const std::string& path) {
  std::string why;
  switch (data::CheckBackupFileHeader(path, &why)) {
    case data::BackupReadResult::CannotOpen:
      ReportNotRead(path, why);
      return 0;
    case data::BackupReadResult::NotBackupFile:
      MessageBox(ops::NotABackupFileText(path),
                 win::MB_OK | win::MB_ICONWARNING | win::MB_PATHTEXT);
      return 0;
    case data::BackupReadResult::Read:
      break;
  }

  state.LastOpenPath = path;

  // A file that fails at its second reading leaves the PC side as it was.
  if (ReadBackupFile(path) != 1) return 0;
  backupNameEdit->SetWindowText(NameOf(path));
  backupDirEdit->SetWindowText(FolderOf(path, false));
  RenderPcInfoBox();
  return 1;
}

int CBackupDlg::ReadBackupFile(const std::string& path) {
  std::string why;
  switch (data::ReadBackupFile(path, state.pc, &why)) {
    case data::BackupReadResult::CannotOpen:
      // The file went away, or failed, since its header was read.
      ReportNotRead(path, why);
      return 0;
    case data::BackupReadResult::NotBackupFile:
      // The file changed since its header was checked.
      MessageBox(ops::NotABackupFileText(path), win::MB_OK | win::MB_ICONERROR | win::MB_PATHTEXT);
      return 0;
    case data::BackupReadResult::Read:
      break;
  }
  // The PC side now shows exactly the file: every slot the file does not name is not used.
  ops::RenderPcLines(*this);
  if (!state.pc.Complete()) {
    MessageBox(path + "\n\nThis file is incomplete: it ends before the device information.",
               win::MB_OK | win::MB_ICONWARNING | win::MB_PATHTEXT);
  }
  return 1;
}

}  // namespace app
