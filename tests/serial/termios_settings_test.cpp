/*
 * Checks the conversion between line settings and a termios structure purely in memory, with no
 * port opened. Each test starts from CookedLine, whose 38400 baud, 7 data bits and even parity
 * leave old bits that a change has to clear. Settings are applied and read back, refused, or
 * followed by the switch to raw mode, and the flags outside the request are compared as well.
 */
#include "platform/serial/termios_settings.h"

#include <gtest/gtest.h>

namespace {

using serial::LineSettings;
using serial::Parity;

// A cooked terminal as the kernel hands it out, with hardware flow control switched on.
termios CookedLine() {
  termios t{};
  t.c_iflag = ICRNL | IXON | IXOFF;
  t.c_oflag = OPOST | ONLCR;
  t.c_cflag = CS7 | PARENB | CREAD | HUPCL | CRTSCTS;
  t.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
  t.c_cc[VMIN] = 1;
  cfsetispeed(&t, B38400);
  cfsetospeed(&t, B38400);
  return t;
}

TEST(TermiosSettings, RoundTripsEveryCombination) {
  for (int bits = 5; bits <= 8; ++bits) {
    for (Parity parity : {Parity::None, Parity::Odd, Parity::Even}) {
      for (int stop : {1, 2}) {
        termios t = CookedLine();
        const LineSettings wanted{19200, bits, parity, stop};
        ASSERT_TRUE(serial::ApplyLineSettings(t, wanted));
        const LineSettings got = serial::ReadLineSettings(t);
        EXPECT_EQ(got.baudRate, 19200);
        EXPECT_EQ(got.dataBits, bits);
        EXPECT_EQ(got.parity, parity) << bits << " bits, stop " << stop;
        EXPECT_EQ(got.stopBits, stop);
        EXPECT_EQ(cfgetispeed(&t), B19200);
        EXPECT_TRUE(t.c_cflag & CRTSCTS) << "flow control stays as the driver had it";
      }
    }
  }
}

TEST(TermiosSettings, RefusesWhatTheLineCannotDoAndChangesNothing) {
  // The values sit just outside what is accepted: 4 and 9 data bits around 5 to 8, and 0 and 3
  // stop bits around 1 and 2.
  const LineSettings refused[] = {
      {12345, 8, Parity::None, 1}, {0, 8, Parity::None, 1},     {19200, 4, Parity::None, 1},
      {19200, 9, Parity::None, 1}, {19200, 8, Parity::None, 0}, {19200, 8, Parity::None, 3},
  };
  for (const LineSettings& s : refused) {
    termios t = CookedLine();
    const termios before = t;
    EXPECT_FALSE(serial::ApplyLineSettings(t, s))
        << s.baudRate << " " << s.dataBits << " " << s.stopBits;
    EXPECT_EQ(t.c_cflag, before.c_cflag);
    EXPECT_EQ(cfgetospeed(&t), cfgetospeed(&before));
  }
}

TEST(TermiosSettings, RawModeClearsTranslationAndKeepsLineShape) {
  termios t = CookedLine();
  serial::MakeRaw(t);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHOE | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | IXON | ISTRIP), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  // With VMIN and VTIME both 0, a read returns at once with whatever has arrived, even nothing.
  EXPECT_EQ(t.c_cc[VMIN], 0);
  EXPECT_EQ(t.c_cc[VTIME], 0);
  EXPECT_EQ(cfgetospeed(&t), B38400);
  // The 7 comes from CS7 in CookedLine. The library's cfmakeraw would force 8 bits and drop
  // parity, so it cannot stand in for MakeRaw here.
  EXPECT_EQ(serial::ReadLineSettings(t).dataBits, 7);
  EXPECT_TRUE(t.c_cflag & CRTSCTS);
}

}  // namespace
