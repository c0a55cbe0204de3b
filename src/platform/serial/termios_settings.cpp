/*
 * Converts between LineSettings and a termios value held in memory; no device is touched, so a
 * caller has to load the termios and put it on the line itself. One table serves both directions
 * of the speed lookup. MakeRaw and ApplyLineSettings write different bits and fields, so they can
 * run in either order.
 */
#include "platform/serial/termios_settings.h"

#include <iterator>

namespace serial {
namespace {

struct SpeedEntry {
  int baudRate;
  speed_t speed;
};

// The B constants are codes that need not equal the rate, hence the pairs. A rate added here
// becomes both settable and readable.
constexpr SpeedEntry kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

}  // namespace

std::optional<speed_t> SpeedForBaudRate(int baudRate) {
  for (const SpeedEntry& e : kSpeeds) {
    if (e.baudRate == baudRate) return e.speed;
  }
  return std::nullopt;
}

int BaudRateForSpeed(speed_t speed) {
  for (const SpeedEntry& e : kSpeeds) {
    if (e.speed == speed) return e.baudRate;
  }
  return 0;
}

void MakeRaw(termios& t) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IUCLC | IXON);
  // With OPOST off the other output flags have no effect, so they can keep their values.
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag |= CLOCAL | CREAD;
  // VMIN and VTIME count only in non-canonical mode, which clearing ICANON above selects.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
}

bool ApplyLineSettings(termios& t, const LineSettings& settings) {
  const std::optional<speed_t> speed = SpeedForBaudRate(settings.baudRate);
  if (!speed) return false;
  tcflag_t size;
  switch (settings.dataBits) {
    case 5:
      size = CS5;
      break;
    case 6:
      size = CS6;
      break;
    case 7:
      size = CS7;
      break;
    case 8:
      size = CS8;
      break;
    default:
      return false;
  }
  if (settings.stopBits != 1 && settings.stopBits != 2) return false;

  // Work goes on in a copy, so a speed call that fails halfway leaves the caller's termios whole.
  termios changed = t;
  if (cfsetispeed(&changed, *speed) != 0 || cfsetospeed(&changed, *speed) != 0) return false;
  changed.c_cflag = (changed.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | size;
  // Old bits are cleared first, or going from odd parity and 2 stop bits to none and 1 would keep
  // both. PARENB alone means even parity; PARODD turns it to odd.
  changed.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CSTOPB);
  if (settings.parity != Parity::None) {
    changed.c_cflag |= PARENB;
    if (settings.parity == Parity::Odd) changed.c_cflag |= PARODD;
  }
  if (settings.stopBits == 2) changed.c_cflag |= CSTOPB;
  t = changed;
  return true;
}

LineSettings ReadLineSettings(const termios& t) {
  LineSettings s;
  // Only the output speed is read; ApplyLineSettings sets input and output alike.
  s.baudRate = BaudRateForSpeed(cfgetospeed(&t));
  switch (t.c_cflag & CSIZE) {
    case CS5:
      s.dataBits = 5;
      break;
    case CS6:
      s.dataBits = 6;
      break;
    case CS7:
      s.dataBits = 7;
      break;
    default:
      s.dataBits = 8;
      break;
  }
  // PARODD says nothing without PARENB, so PARENB is tested first.
  if (!(t.c_cflag & PARENB)) {
    s.parity = Parity::None;
  } else {
    s.parity = (t.c_cflag & PARODD) ? Parity::Odd : Parity::Even;
  }
  s.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
  return s;
}

}  // namespace serial
