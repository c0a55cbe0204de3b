// Downloading program data into the PC side: "Back up (all) >>" and "> Save as *.kxd".
//
// "Back up (all) >>" asks first (downloading 51 programs takes a while), copies the device
// information and the panel-lock state to the PC side, selects every line of list 1004 and
// downloads programs 00 to 50; the run ends with the backup-file save dialog, and afterwards
// "<< Restore (all)  " and "File-Save as" are offered whether or not a file was written.
// "> Save as *.kxd" downloads the first program selected in list 1004 (only that line stays
// selected) and ends with the program-file save dialog.
//
// Both run one chain on the download's two steps, each ticking every 60 ms:
//   61 → 111  request the program the run is at (pdatget), then take its reply and go on with the
//             next program of the run, or finish the run
// The run is told which programs to read and where: the client chooses them (the window from its
// list's selection), and a read into memory (a snapshot, a verify) gives a side of its own, so
// the PC side is never lent out. Only a run into the PC side shows in list 1010 and its box.
// A good reply fills the program's PC record, its list 1010 line and its data block. An error
// reply that says the slot holds no program (11, 16, 17) marks the record not used, empties the
// block and the run goes on; a "> Save as *.kxd" that finds no program there writes no file and
// says "Select Data Not Infomation.". Nothing of the PC side is cleared when a run starts.
//
// A reply is complete once its length is in; a character of line noise inside it then pushes its
// last character out, and what is left looks like a good reply of the wrong content. So a reply
// with more characters after it (in the read that completed it, or before the next command goes
// out) is not taken as it is: the program is asked for once more, and taken only when both
// replies agree; when they do not, the read fails as a reply without use does. Such a program is
// told (ProgramEvent::Kind::ReadTwice), so that a line or processor that always sends more shows
// itself. On a clean line nothing changes: the same frames at the same times.
//
// The run holds the sequence guard from its start to its end, and list 1010 is disabled while it
// runs. A program without a usable reply (none in time, one cut short, one of another kind or
// length, any other error reply, or no processor to send to) stops the run: its own record, line
// and block keep what they held, no further program is requested, no file is written, and
// "Program download Err!" names the program, below the processor's error text when it refused.
// A back-up that stopped so leaves a PC side that is partly this processor's and partly what was
// there before: it is marked incomplete (never restored, never saved as a backup file) and
// "Dir."/"Name" no longer name the file it was read from.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ops/context.h"
#include "ops/texts.h"

namespace ops {

// The two steps of every program read: the request and the wait for its reply.
enum class DownloadStep { Send = 61, Reply = 111 };
namespace download_timer {
constexpr DownloadStep Send = DownloadStep::Send, Reply = DownloadStep::Reply;
}  // namespace download_timer

// Message texts of the two buttons.
inline constexpr const char* kBackUpAllNotice = kDownloadNotice;
inline constexpr char kDownloadErr[] = "Program download Err!\nProgramNo = %02d";

// What one download reads: its programs, in the order they are asked for, and what it ends with.
struct DownloadRun {
  std::vector<int> programs;
  // A back-up: the device information and panel lock go with the programs, and the run ends with
  // the backup file. Otherwise the run ends with the program file of its first program.
  bool backUp = false;
};

class Download : public Operation<DownloadStep> {
 public:
  explicit Download(Context& context) : Operation(context) {}

  // "Back up (all) >>": the notice (OK/Cancel, Cancel the default), then all 51 programs into the
  // PC side.
  void OnBackUpAll() { BackUpAll(ctx.state.pc); }
  // The same into `into`, which the run fills in place of the PC side (a snapshot).
  void BackUpAll(data::PcSide& into);
  // "> Save as *.kxd" of device program `program` (the window passes the first line selected in
  // list 1004); "Select Data Not Infomation." for a slot the list shows not used.
  void SaveProgramFile(int program);
  // Program `program` of the processor into `into`, as "> Save as *.kxd" reads it, whether or not
  // the list shows it in use.
  void ReadProgram(int program, data::PcSide& into);
  // Starts the chain at the first program of `run`, reading into `into`: disables list 1010,
  // discards what waits at the port and arms timer 61. 0, and nothing changes, while another
  // sequence runs.
  int StartDownload(DownloadRun run, data::PcSide& into);
  // A stop has ended the run (Desk::Stop): a back-up leaves a side that is no backup, and it is
  // marked so.
  void Stopped();
  // The programs of the run that goes on, or of the last one.
  const std::vector<int>& Programs() const { return run_.programs; }
  // Whether the run fills list 1010 now, which the window keeps out of reach meanwhile: from its
  // start until its last program is taken, before it ends with its file.
  bool FillsPcList() const { return fillsPcList_; }
  // Whether the run that goes on is a back-up.
  bool BackingUp() const { return running_ && run_.backUp; }
  // The program the run is at; -1 once past its last one or before the first.
  int At() const;

 private:
  void OnStep(DownloadStep id) override;
  void RequestProgram();
  // `readTwice`: the reply is the second of two that agree.
  void TakeReply(bool readTwice = false);
  void FinishRun();
  // Fails the read of the program asked for last. `deviceError`: the processor's error number
  // when it refused the read, else 0.
  void FailRun(int deviceError = 0);
  void EndWithoutFile();
  // A "Back up (all) >>" that ends before its last program (failed or stopped) leaves a side that
  // is no backup: it is marked so. Nothing for a program file.
  void MarkBackUpStopped();
  // The run is over, however it ended.
  void EndOfRun();
  // Whether the run reads into the PC side, which the window shows.
  bool IntoPcSide() const { return side_ == &ctx.state.pc; }

  // The program the next or the running pdatget asks for: the one read again, else the one the
  // run is at.
  int Requested() const;
  // Asks for `program` once more, to be taken only when its reply is `firstReply`.
  void ReadAgain(int program, std::string firstReply);
  void TakeSecondRead();

  DownloadRun run_;
  std::size_t cursor_ = 0;        // the program of run_ the run is at
  data::PcSide* side_ = nullptr;  // where the run reads into
  bool running_ = false;
  bool fillsPcList_ = false;
  // A program read again: its slot (-1: none) and its first reply, without what came beyond it.
  int secondReadOf_ = -1;
  std::string firstReply_;
  // The program last taken from a single read and its reply, until the next command goes out:
  // characters that come in between make it suspect after all.
  int takenProgram_ = -1;
  std::string takenReply_;
};

}  // namespace ops
