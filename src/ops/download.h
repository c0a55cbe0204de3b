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
//   61 → 111  request program currentProgram (pdatget), then take its reply and go on with the
//             next entry of selectedPrograms, or finish the run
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

#include <string>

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

class Download : public Operation<DownloadStep> {
 public:
  explicit Download(Context& context) : Operation(context) {}

  // "Back up (all) >>": the notice (OK/Cancel, Cancel the default), then all 51 programs.
  void OnBackUpAll();
  // "> Save as *.kxd": the first program selected in list 1004; "Select Data Not Infomation."
  // on a line of a slot that is not used, nothing at all without a selection.
  void OnSaveProgramFile();
  // Program `program` of the processor into the PC side, as "> Save as *.kxd" reads it, but named
  // by the caller instead of by the list's selection, and whether or not the list shows it in use.
  void ReadProgram(int program);
  // Starts the chain at the first entry of selectedPrograms: disables list 1010, discards what
  // waits at the port and arms timer 61. 0, and nothing changes, while another sequence runs.
  int StartDownload();
  // A "Back up (all) >>" that ends before its last program (failed or stopped) leaves a PC side
  // that is no backup: it is marked so. Nothing for a program file.
  void MarkBackUpStopped();

 private:
  void OnStep(DownloadStep id) override;
  void DownloadStep(ops::DownloadStep id);
  void RequestProgram();
  // `readTwice`: the reply is the second of two that agree.
  void TakeReply(bool readTwice = false);
  void FinishRun();
  // Fails the read of the program asked for last. `deviceError`: the processor's error number
  // when it refused the read, else 0.
  void FailRun(int deviceError = 0);
  void EndWithoutFile();

  // The program the next or the running pdatget asks for: the one read again, else
  // currentProgram.
  int Requested() const;
  // Asks for `program` once more, to be taken only when its reply is `firstReply`.
  void ReadAgain(int program, std::string firstReply);
  void TakeSecondRead();

  // A program read again: its slot (-1: none) and its first reply, without what came beyond it.
  int secondReadOf_ = -1;
  std::string firstReply_;
  // The program last taken from a single read and its reply, until the next command goes out:
  // characters that come in between make it suspect after all.
  int takenProgram_ = -1;
  std::string takenReply_;
};

}  // namespace ops
