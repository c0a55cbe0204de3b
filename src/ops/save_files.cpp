#include "ops/save_files.h"

#include <cstring>
#include <string>

#include "data/backup_file.h"
#include "data/program_file.h"

namespace ops {

namespace {

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Asks for the file and writes `bytes` into it; `done` runs once the file is written.
template <typename Bytes, typename Done>
Outcome Save(Context& ctx, const data::PcSide& side, Questions::FileKind kind, int program,
             Bytes bytes, Done done) {
  Outcome o;
  o.step = Step::File;
  o.program = program;
  const std::optional<Questions::FileChoice> file = ctx.questions.FileToSave(kind);
  if (!file) {
    o.end = End::Cancelled;
    return o;
  }
  o.path = file->path;
  // A snapshot may be the only copy of what a processor held: it never takes another file's place,
  // so it is not asked about and fails when its name exists.
  const bool replaces = &side == &ctx.state.pc;
  if (replaces && data::CanOpenForReading(file->path) &&
      !ctx.questions.ConfirmReplaceFile(file->path)) {
    o.end = End::Cancelled;
    return o;
  }
  const data::FileCalls calls = ctx.files != nullptr ? *ctx.files : data::FileCalls{};
  const int error = replaces ? data::ReplaceFile(file->path, bytes(), calls)
                             : data::WriteNewFile(file->path, bytes(), calls);
  o.box = box::kPathText;
  if (error != 0) {
    // A save that did not reach the disk must not look like one that did, and says why.
    o.end = End::Failed;
    o.text = file->path + kNotWritten + "\n" + std::strerror(error);
    o.box |= box::kWarning;
    return o;
  }
  done(*file);
  o.text = file->path + kSaveCompleted;
  o.box |= box::kInformation;
  return o;
}

}  // namespace

Outcome SaveBackupFile(Context& ctx, const data::PcSide& pc) {
  if (!pc.Complete()) {
    Outcome o;
    o.end = End::Refused;
    o.step = Step::File;
    o.text =
        pc.completeness == data::Completeness::BackUpStopped ? kIncompleteBackUp : kIncompleteFile;
    o.box = box::kWarning;
    return o;
  }
  return Save(
      ctx, pc, Questions::FileKind::Backup, -1, [&pc] { return data::BackupFileBytes(pc); },
      [&ctx, &pc](const Questions::FileChoice& file) {
        if (&pc != &ctx.state.pc) return;
        ctx.state.LastBackupPath = file.path;
        ctx.main.ShowBackupFileName(FolderOf(file.path), file.name);
      });
}

Outcome SaveProgramFile(Context& ctx, const data::PcSide& side, int program) {
  return Save(
      ctx, side, Questions::FileKind::Program, program,
      [&side, program] { return data::ProgramFileBytes(side, program); },
      [&ctx](const Questions::FileChoice& file) { ctx.state.LastProgramPath = file.path; });
}

}  // namespace ops
