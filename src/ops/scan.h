// Scanning a line for processors: which IDs answer `hello`, and what each one says it is.
//
// Processors may share one RS-232 line, each answering only the frames for its own ID. The scan
// says hello to every ID of a list in turn (01 to 99 unless told otherwise), through the client's
// engine, and asks each one that echoes its hello exactly for its device information
// (devinfget), as the Connect dialog's handshake does. An ID that nobody has gets no answer at
// all, so the wait for that silence is what a scan costs: the engine's own wait for a hello is
// 5 s, which would make a scan of an empty line take eight minutes. The scan waits `replyWaitMs`
// instead (150 ms unless told otherwise; a processor echoes its eight characters within a few
// milliseconds) by lowering the engine's countdown right after the send. The device information
// gets the engine's full wait: the processor is known to be there.
//
// The scan's own steps, each ticking every 60 ms:
//   SendHello → WaitHello → (an echo) WaitDeviceInfo → the next ID's hello
// A wait step that finds no usable reply goes straight on to the next ID's hello. Something other
// than the echo (a late echo of the ID before, which the purge before each hello could not catch
// yet, or noise) gets that ID asked once more with the engine's full wait, so a late reply cannot
// hide the next processor.
//
// The scan is a sequence: it holds the guard from Start to its end, and refuses to start while
// another sequence runs or a processor is connected. It opens the link itself on the COM port it
// is given (for a port that will not open it keeps why, PortError, and does not start), sets
// CurrentDeviceId to each ID while asking it, and at its end closes the link and leaves
// CurrentDeviceId 0, as it found them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ops/context.h"

namespace ops {

// The steps of a scan, for each ID in turn.
enum class ScanStep { SendHello = 50, WaitHello = 100, WaitDeviceInfo = 101 };
namespace scan_timer {
using enum ScanStep;
}  // namespace scan_timer

// What the engine waits for a hello during a scan unless told otherwise.
inline constexpr int kScanReplyWaitMs = 150;

struct ScanFound {
  int id = 0;
  bool deviceInfoRead = false;  // false: it echoed hello but gave no device information
  std::string deviceInfo;       // the 256 characters of its devinfget reply
};

class Scan final : public Operation<ScanStep> {
 public:
  explicit Scan(Context& context) : Operation(context) {}

  // Opens the link on COM `comPort` and starts with the first of `ids` (each 1 to 99). 0, and
  // nothing runs, while another sequence runs or a processor is connected, when `ids` is empty,
  // or when the port would not open; else 1.
  int Start(int comPort, std::vector<int> ids, int replyWaitMs = kScanReplyWaitMs);
  // Stops a running scan at once: its timers and the running exchange are dropped, the link is
  // closed and the guard released.
  void Abandon();
  // Called once the scan has ended, whatever the end, after its outcome was told.
  std::function<void()> onFinish;

  bool Running() const { return running_; }
  // How many IDs have been asked to the end, and how many there are.
  int Asked() const { return static_cast<int>(cursor_); }
  int Count() const { return static_cast<int>(ids_.size()); }
  // The processors that answered, in the order they were asked.
  const std::vector<ScanFound>& Found() const { return found_; }
  // Why the port would not open at the last Start, in the port's words; empty when it opened.
  const std::string& PortError() const { return portError_; }

 private:
  void OnStep(ScanStep id) override;
  void SendHello();
  void WaitHelloStep();
  void WaitDeviceInfoStep();
  void NextId();
  void Finish(End end = End::Done);

  std::vector<int> ids_;
  std::size_t cursor_ = 0;
  int waitTicks_ = 0;  // the engine's countdown for a hello
  bool retried_ = false;
  bool running_ = false;
  std::vector<ScanFound> found_;
  std::string portError_;
};

// The first line of a device-information text, without the blanks that pad it.
std::string DeviceInfoFirstLine(const std::string& deviceInfo);

}  // namespace ops
