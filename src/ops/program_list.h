// Reading the program list: after a successful connect, one pinfget exchange per slot 00 to 50
// fills the device side's records and list 1004 line by line; the same two steps, run for one slot,
// refresh a line after Store (1).
//
// Its own steps (the numbers are their values), all ticking every 60 ms:
//   63 → 143  list read: request the slot the read is at (or end the read), then take its reply
//   88 → 138  refresh: request the slot it is at, then take its reply
// A reply is not judged by CheckReply: an error reply saying the slot holds no program (11, 16,
// 17) marks the slot not used, a good one fills the record, and the line is rendered. Any other
// reply (another error, another kind) says nothing about the slot: the read fails as without a
// reply (naming the slot and the processor's error), and a refresh leaves its line as it was.
//
// Both hold the sequence guard from their start to their end.
//
// The end of a full read enables list 1004 and "Back up (all) >>" (which gets the focus),
// "Disconnect", and "<< Restore (all)  " when a backup file was opened; "Connect" stays disabled.
// A slot without a complete reply means the processor is gone: the read stops, the link is closed
// and CurrentDeviceId is 0 (no goodbye is sent to a processor that no longer answers), the device
// side shows what a confirmed disconnect shows ("Connect" enabled, "Disconnect" disabled, port, ID
// and information blank), the list keeps the lines read so far and stays disabled, and
// "Cannot connect KXR-D700(ID=%d)" says so. A failed refresh leaves its line as it was, silently.
#pragma once

#include "ops/context.h"

namespace ops {

// The steps of the list read and of the refresh of single lines.
enum class ListStep { Request = 63, Reply = 143, RefreshRequest = 88, RefreshReply = 138 };
namespace list_timer {
constexpr ListStep Request = ListStep::Request, Reply = ListStep::Reply;
constexpr ListStep RefreshRequest = ListStep::RefreshRequest, RefreshReply = ListStep::RefreshReply;
}  // namespace list_timer

class ProgramList : public Operation<ListStep> {
 public:
  explicit ProgramList(Context& context) : Operation(context) {}

  // Empties and disables list 1004, discards what waits at the port and starts the read at slot
  // 00. 0 when another sequence runs; else 1.
  int StartProgramListRead();
  // Re-reads slot `slot` (a value above 50 ends the refresh at once), then slot `then` when it is
  // not -1 and the first read was answered. 0 when another sequence runs; else 1.
  int StartProgramRefresh(int slot, int then = -1);
  // The slot the read or refresh that goes on is at (51 once past the last); -1 while none runs.
  int At() const { return running_ ? slot_ : -1; }
  // A stop has ended the read or refresh (Desk::Stop).
  void Stopped() { running_ = fillsList_ = false; }
  // Whether list 1004 is being filled by a read: from its start until it has read every slot. A
  // read that failed leaves the list out of reach with what it read, until the next one.
  bool FillsList() const { return fillsList_; }

 private:
  void OnStep(ListStep id) override;
  void ProgramListStep(ListStep id);
  void ProgramRefreshStep(ListStep id);
  void RequestSlot(ListStep replyTimer);
  bool TakeReply();
  void EndRead();
  // `deviceError`: the processor's error number when it refused a slot, else 0.
  void FailRead(int deviceError = 0);
  // The read or refresh is over, however it ended: the guard is released.
  void EndOfRun();

  int slot_ = 0;  // the slot the read or refresh asks for
  bool running_ = false;
  bool fillsList_ = false;
  int thenRefresh_ = -1;  // the slot the refresh reads after the one it reads now
};

}  // namespace ops
