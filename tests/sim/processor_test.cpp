// The simulated processor's answers, state changes, refusals and faults, on the demo content
// unless a test says otherwise. Demo: 02 and 05 protected, 08 and 11 free, 15 recall-locked, the
// current program recalled from 09; 51 and more do not exist.
#include "sim/processor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sim::Processor;

// The single reply to `frame`, "" for none.
std::string Ask(Processor& p, const std::string& frame) {
  const auto replies = p.Receive(frame, 0);
  EXPECT_LE(replies.size(), 1u) << frame;
  return replies.empty() ? "" : replies[0].text;
}

// Fetches a program in the form that a "(01P" write takes. The 1030-character reply loses its
// 11-character header and the first 4 of its 1019 payload characters, the number and used pairs.
// The remaining 1015 start with the recall-lock pair, then the protection pair.
std::string Data1015(Processor& p, int slot) {
  const std::string reply =
      Ask(p, "(01Q" + std::string(slot < 10 ? "00" : "0") + std::to_string(slot));
  return reply.substr(11 + 4);
}

TEST(ProcessorReplies, EveryCommandHasTheTableLengthAndHeader) {
  const std::string info(256, 'i');
  const std::string name(21, 'n');
  struct Case {
    std::string frame;
    std::size_t length;
    std::string head;
  };
  Processor demo;
  // The write case needs a valid payload, so it is read from a separate processor before the table
  // is built.
  const std::string data = Data1015(demo, 3);
  const Case cases[] = {
      {"(01hello", 8, "(01hello"},
      {"(01bye", 6, "(01bye"},
      {"(01CD", 4, "(01C"},
      {"(01CE", 4, "(01C"},
      {"(01A", 20, "(01A"},
      {"(01$0011234", 7, "(01$001"},
      {"(01%0010203", 22, "(01%"},
      {"(01N", 5, "(01N"},
      {"(01R003", 7, "(01R003"},
      {"(01S010", 7, "(01S010"},
      {"(01G003", 4, "(01G"},
      {"(01Q003", 1030, "(01Q0031019"},
      {"(01P003" + data, 6, "(01P03"},
      {"(01I003", 308, "(01I0030297"},
      {"(01J003" + name + info, 8, "(01J003"},
      {"(01L003E", 4, "(01L"},
      {"(01L003D", 4, "(01L"},
      {"(01W003E", 4, "(01W"},
      {"(01W003D", 4, "(01W"},
      {"(01X", 260, "(01X"},
      {"(01Y" + info, 4, "(01Y"},
      {"(01ME", 4, "(01M"},
      {"(01MD", 4, "(01M"},
      {"(01K", 5, "(01KE"},
  };
  for (const Case& c : cases) {
    // A fresh processor for each case keeps the deletes, locks and mode changes in the table from
    // affecting later rows.
    Processor p;
    const std::string reply = Ask(p, c.frame);
    EXPECT_EQ(reply.size(), c.length) << c.frame.substr(0, 12);
    EXPECT_EQ(reply.substr(0, c.head.size()), c.head) << c.frame.substr(0, 12);
  }
}

TEST(ProcessorReplies, ProgramPayloadsHaveTheirLayout) {
  Processor p;
  const std::string info = Ask(p, "(01I005");
  ASSERT_EQ(info.size(), 308u);
  // The length field counts what follows it: 308 characters less the 11 of the header are 297.
  EXPECT_EQ(info.substr(7, 4), "0297");
  EXPECT_EQ(info.substr(11, 8), "05000000");  // number 5, used, no recall lock, protected
  // The name fills 21 characters padded with spaces, from offset 31 up to 52, where the info text
  // begins.
  EXPECT_EQ(info.substr(31, 21), "Vocal Plate          ");
  EXPECT_EQ(info.substr(52, 11), "Classic pla");

  const std::string data = Ask(p, "(01Q005");
  ASSERT_EQ(data.size(), 1030u);
  EXPECT_EQ(data.substr(7, 4), "1019");
  // The data payload begins with the complete info payload, and the remaining 722 of its 1019
  // characters follow.
  EXPECT_EQ(data.substr(11, 297), info.substr(11));
  // A backup file holds one payload per line, so a line feed inside one would split it.
  EXPECT_EQ(data.find('\n'), std::string::npos);
  EXPECT_EQ(data.find('\0'), std::string::npos);

  // Frames carry the program number in decimal, payloads in hexadecimal: 015 comes back as "0f".
  EXPECT_EQ(Ask(p, "(01I015").substr(11, 8), "0f00ffff");  // recall lock, not protected
  EXPECT_EQ(Ask(p, "(01I012").substr(11, 8), "0c0000ff");
  // The current program names the program it was recalled from, and has that program's data.
  const std::string current = Ask(p, "(01Q000");
  EXPECT_EQ(current.substr(4, 3), "000");
  // The comparison includes the number pair, so the current program's payload says 09 although the
  // header says 000.
  EXPECT_EQ(current.substr(11), Ask(p, "(01Q009").substr(11));

  const std::string device = Ask(p, "(01X");
  EXPECT_EQ(device.substr(4), p.model().deviceInfo);
  EXPECT_EQ(device.substr(4, 8), "KXR-D700");
}

TEST(ProcessorState, DataWritesTakeEverythingButTheNumber) {
  Processor p;
  std::string data = Data1015(p, 3);  // 03: unprotected "Small Hall"
  data.replace(0, 4, "ff00");         // recall lock set, protected
  EXPECT_EQ(Ask(p, "(01P008" + data), "(01P08");
  const std::string info = Ask(p, "(01I008");
  // The target's own number 08 and the used pair 00 come from the processor, and the lock pairs
  // ff00 come from the written data.
  EXPECT_EQ(info.substr(11, 8), "0800ff00");
  EXPECT_EQ(info.substr(31, 10), "Small Hall");
  EXPECT_EQ(Ask(p, "(01Q008").substr(11 + 297), Ask(p, "(01Q003").substr(11 + 297));

  // Program 000 replaces the current program, which stays "recalled from 09".
  EXPECT_EQ(Ask(p, "(01P000" + data), "(01P09");
  EXPECT_EQ(Ask(p, "(01I000").substr(11, 8), "0900ff00");
  // Writing to 000 changed the working copy, while the stored program 09 keeps its own name.
  EXPECT_EQ(Ask(p, "(01I009").substr(31, 17), "Studio A Ambience");
}

TEST(ProcessorState, NewProgramModeStoresIntoTheFirstFreeSlot) {
  Processor p;
  p.SetNewProgramMode(sim::NewProgramMode::FirstFreeSlot);
  const std::string data = Data1015(p, 3);
  // In this mode a write to 000 goes to a stored slot: 08 is the first free one, and the reply
  // names it. The current program then counts as recalled from there. With 08 taken, the next
  // write goes to 11.
  EXPECT_EQ(Ask(p, "(01P000" + data), "(01P08");
  EXPECT_EQ(Ask(p, "(01I008").substr(11, 2), "08");
  EXPECT_EQ(Ask(p, "(01I000").substr(11, 2), "08");
  EXPECT_EQ(Ask(p, "(01P000" + data), "(01P11");

  Processor full(sim::FullModel());
  full.SetNewProgramMode(sim::NewProgramMode::FirstFreeSlot);
  // With no free slot left, the write is refused with error 12.
  EXPECT_EQ(Ask(full, "(01P000" + data), "(01e12");
}

TEST(ProcessorState, LocksProtectionDeleteRecallAndDeviceSettings) {
  Processor p;
  EXPECT_EQ(Ask(p, "(01L003D"), "(01L");
  // Offset 15 is the recall-lock pair and 17 the protection pair, after 11 header characters and
  // the number and used pairs.
  EXPECT_EQ(Ask(p, "(01I003").substr(15, 2), "ff");
  EXPECT_EQ(Ask(p, "(01L015E"), "(01L");
  EXPECT_EQ(Ask(p, "(01I015").substr(15, 2), "00");
  EXPECT_EQ(Ask(p, "(01L001D"), "(01L");  // the fixed program's recall lock may change

  EXPECT_EQ(Ask(p, "(01W002E"), "(01W");
  // The two pairs have opposite senses: ff means that the recall lock is on, but that protection
  // is off.
  EXPECT_EQ(Ask(p, "(01I002").substr(17, 2), "ff");
  EXPECT_EQ(Ask(p, "(01G002"), "(01G");  // no longer protected, so it can go
  EXPECT_EQ(Ask(p, "(01I002"), "(01e11");

  EXPECT_EQ(Ask(p, "(01R012"), "(01R012");
  const std::string current = Ask(p, "(01I000");
  EXPECT_EQ(current.substr(11, 2), "0c");
  // Apart from the number checked above, the whole payload has to match program 12.
  EXPECT_EQ(current.substr(13), Ask(p, "(01I012").substr(13));

  EXPECT_EQ(Ask(p, "(01Y" + std::string(256, 'z')), "(01Y");
  EXPECT_EQ(Ask(p, "(01X"), "(01X" + std::string(256, 'z'));
  EXPECT_EQ(Ask(p, "(01CD"), "(01C");
  EXPECT_EQ(Ask(p, "(01K"), "(01KD");
  EXPECT_EQ(Ask(p, "(01CE"), "(01C");
  EXPECT_EQ(Ask(p, "(01K"), "(01KE");
}

TEST(ProcessorRefusals, ErrorRepliesWhereAProcessorRefuses) {
  Processor demo;
  const std::string data = Data1015(demo, 3);
  std::string badStatus = data;
  // The first pair of the write data is the recall-lock status, and "zz" is not one of its values.
  badStatus.replace(0, 2, "zz");
  struct Case {
    std::string frame;
    std::string reply;
  };
  // The codes separate the reasons: 11 for a free slot, 10 for a number the command cannot act on,
  // 13 for a protected program, 30 for bad data, 03 for an unknown command and 02 for a malformed
  // parameter. Deleting 000 or 001 gives 10, while writing to 001 gives 13.
  const Case cases[] = {
      {"(01I008", "(01e11"},        {"(01Q008", "(01e11"},
      {"(01R008", "(01e11"},        {"(01G008", "(01e11"},
      {"(01L008E", "(01e11"},       {"(01I051", "(01e10"},
      {"(01Q999", "(01e10"},        {"(01W077E", "(01e10"},
      {"(01P002" + data, "(01e13"}, {"(01P001" + data, "(01e13"},
      {"(01G005", "(01e13"},        {"(01G001", "(01e10"},
      {"(01G000", "(01e10"},        {"(01P008" + badStatus, "(01e30"},
      {"(01Z", "(01e03"},           {"(01help", "(01e03"},
      {"(01I0x5", "(01e02"},        {"(01L005X", "(01e02"},
      {"(01CX", "(01e02"},
  };
  for (const Case& c : cases) {
    Processor p;
    EXPECT_EQ(Ask(p, c.frame), c.reply) << c.frame.substr(0, 12);
  }
  // A refused write changes nothing.
  Processor p;
  Ask(p, "(01P002" + data);
  // The refused data carried the name "Small Hall", so the old name shows that nothing was stored.
  EXPECT_EQ(Ask(p, "(01I002").substr(31, 10), "Large Conc");
}

TEST(ProcessorFraming, AnotherIdIsReadToItsEndAndNotAnswered) {
  Processor p;
  // Data that happens to hold a frame for us must not be taken for one.
  std::string data = Data1015(p, 3);
  // Replacing 8 characters with 8 keeps the data at 1015, so the frame still ends where its length
  // says.
  data.replace(100, 8, "(01hello");
  // Frames for ID 02 have to be measured like our own. Were they skipped only to the next "(", the
  // embedded hello would be answered.
  EXPECT_TRUE(p.Receive("(02hello(02P003" + data + "(02I003(02K", 0).empty());
  EXPECT_EQ(Ask(p, "(01K"), "(01KE");
  Processor other(sim::DemoModel(7));
  EXPECT_EQ(Ask(other, "(01hello"), "");
  EXPECT_EQ(Ask(other, "(07hello"), "(07hello");
}

TEST(ProcessorFraming, StrayBytesBetweenFramesAreSkipped) {
  Processor p;
  const std::string data = Data1015(p, 3);
  // A backup-file program line brings its line feed along behind the data.
  const auto replies = p.Receive("\r\nxx((9(01hello\n(01P008" + data + "\n(01K", 0);
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0].text, "(01hello");
  EXPECT_EQ(replies[1].text, "(01P08");
  EXPECT_EQ(replies[2].text, "(01KE");
}

TEST(ProcessorFraming, AStalledFrameIsDroppedWhenTheNextOneBegins) {
  Processor p;
  EXPECT_TRUE(p.Receive("(01P008abc", 0).empty());
  // Once the gap is exceeded, a "(" starts a new frame. Within it, the same character would have
  // been taken as part of the unfinished write data.
  const auto replies = p.Receive("(01hello", sim::kFrameGapUs + 1);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].text, "(01hello");
  // The full frame would be 7 header characters plus 1015 of data, 1022 in all, of which 10
  // arrived. The dropped frame gets its own log record.
  EXPECT_NE(p.log()[0].note.find("incomplete frame (10 of 1022"), std::string::npos)
      << p.log()[0].note;
  EXPECT_EQ(Ask(p, "(01I008"), "(01e11");
}

TEST(ProcessorFraming, AFrameTypedAtATerminalIsAnswered) {
  // A person types far slower than the line runs; only a new "(" gives a frame up.
  Processor p;
  const std::string frame = "(01hello";
  std::vector<sim::Reply> replies;
  for (std::size_t i = 0; i < frame.size(); ++i) {
    // At 400 ms per character the eighth and last arrives at 2.8 s, and that call is the one
    // expected to return the reply.
    if (auto r = p.Receive(frame[i], static_cast<std::int64_t>(i) * 400'000)) {
      replies.push_back(*r);
    }
  }
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].text, "(01hello");
  EXPECT_EQ(p.Receive("\r", 4'000'000).size(), 0u);  // the Enter key after it is skipped
  EXPECT_EQ(p.log().size(), 1u);
}

TEST(ProcessorFaults, SilenceFromTheNthFrameAndForOneSlot) {
  sim::Faults faults;
  // Counting starts at 1 with the frames for this ID: the hello is the first, the first "(01K" the
  // second, and silence begins with the next.
  faults.silentFromFrame = 3;
  Processor p(sim::DemoModel(), faults);
  EXPECT_EQ(Ask(p, "(02hello"), "");  // another ID's frames do not count
  EXPECT_EQ(Ask(p, "(01hello"), "(01hello");
  EXPECT_EQ(Ask(p, "(01K"), "(01KE");
  EXPECT_EQ(Ask(p, "(01K"), "");
  EXPECT_EQ(Ask(p, "(01hello"), "");
  EXPECT_EQ(Ask(p, "(01Z"), "");  // not even a refusal

  sim::Faults slot;
  // The silence covers different commands naming slot 5, while other slots and commands without a
  // slot are still answered.
  slot.silentSlot = 5;
  Processor q(sim::DemoModel(), slot);
  EXPECT_EQ(Ask(q, "(01I005"), "");
  EXPECT_EQ(Ask(q, "(01L005E"), "");
  EXPECT_EQ(Ask(q, "(01I006").size(), 308u);
  EXPECT_EQ(Ask(q, "(01K"), "(01KE");
}

TEST(ProcessorFaults, CutGarbageAndChosenErrorReplies) {
  sim::Faults cut;
  cut.cutCommand = "pdatget";
  cut.cutAfter = 500;
  Processor p(sim::DemoModel(), cut);
  EXPECT_EQ(Ask(p, "(01Q003").size(), 500u);
  EXPECT_EQ(Ask(p, "(01I003").size(), 308u);

  sim::Faults garbage;
  garbage.garbage = "#~";
  garbage.garbageCommand = "hello";
  Processor g(sim::DemoModel(), garbage);
  // The garbage goes in front of an otherwise complete reply.
  EXPECT_EQ(Ask(g, "(01hello"), "#~(01hello");
  EXPECT_EQ(Ask(g, "(01K"), "(01KE");

  sim::Faults error;
  error.errorCommand = "pinfget";
  // Command and slot both have to match: the same command on slot 6 and another command on slot 7
  // are answered normally.
  error.errorSlot = 7;
  error.errorNumber = 13;
  Processor e(sim::DemoModel(), error);
  EXPECT_EQ(Ask(e, "(01I007"), "(01e13");
  EXPECT_EQ(Ask(e, "(01I006").size(), 308u);
  EXPECT_EQ(Ask(e, "(01Q007").size(), 1030u);
  // A slot of -1 applies the error to the command whatever slot it names.
  error.errorSlot = -1;
  error.errorCommand = "pdatset";
  Processor any(sim::DemoModel(), error);
  const std::string data = Data1015(any, 3);
  // Slot 11 is free and would accept this write, so the refusal comes from the fault alone.
  EXPECT_EQ(Ask(any, "(01P011" + data), "(01e13");
  EXPECT_EQ(Ask(any, "(01I011"), "(01e11");  // an injected refusal changes nothing

  sim::Faults answered;
  // Free slots then answer with full-length replies instead of error 11, and the used pair at
  // offset 13 tells them apart: ff for free, 00 for used.
  answered.freeSlotsAnswered = true;
  Processor f(sim::DemoModel(), answered);
  ASSERT_FALSE(f.model().slots[11].used);
  const std::string info = Ask(f, "(01I011");
  ASSERT_EQ(info.size(), 308u);
  EXPECT_EQ(info.substr(0, 11), "(01I0110297");
  EXPECT_EQ(info.substr(13, 2), "ff") << "the not-used pair";
  EXPECT_EQ(Ask(f, "(01Q011").size(), 1030u);
  EXPECT_EQ(Ask(f, "(01I012").substr(13, 2), "00");
}

TEST(ProcessorLog, OneReadableLinePerFrame) {
  Processor p;
  // The time is in microseconds and is logged in milliseconds, so 12350 appears as "0012.350".
  p.Receive("(01I012", 12'350);
  p.Receive("(03K", 13'000);
  ASSERT_EQ(p.log().size(), 2u);
  const sim::FrameRecord& r = p.log()[0];
  EXPECT_EQ(r.frame, "(01I012");
  EXPECT_EQ(r.command, "pinfget");
  EXPECT_EQ(r.slot, 12);
  EXPECT_EQ(r.reply.size(), 308u);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // check.
  EXPECT_EQ(r.line.rfind("0012.350 < (01I012", 0), 0u) << r.line;
  EXPECT_NE(r.line.find("pinfget 12"), std::string::npos) << r.line;
  // The number in brackets is the length of the reply.
  EXPECT_NE(r.line.find("[308]"), std::string::npos) << r.line;
  // A frame for another ID is logged too, marked as not answered.
  EXPECT_NE(p.log()[1].line.find("no answer"), std::string::npos);
}

}  // namespace
