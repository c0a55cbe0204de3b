// `report DIR [--metrics FILE]`: the nightly back-up folder at a glance. Reads the nights that
// d700bk-nightly-backup made (folders YYYY-MM-DD and YYYY-MM-DD.incomplete holding its marker),
// each with one folder a line and ID-nn.kxb files in it, and writes DIR/index.html: for every
// processor (line and ID) ever seen there its last complete back-up, what changed night by night
// (data::CompareSides, as `diff` compares two files) and the nights that failed with what their
// log said. With --metrics, the same in Prometheus's text format for node_exporter's textfile
// collector. Both files are replaced whole (data::ReplaceFile), so a reader never sees half of
// one.
//
// Only one backup file is held in memory a processor at a time besides the one before it: a
// folder of 14 nights of 99 processors on several lines stays small.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/commands.h"
#include "cli/json.h"
#include "cli/out.h"
#include "data/backup_file.h"
#include "data/compare.h"
#include "data/file_write.h"
#include "data/program_data.h"
#include "data/sides.h"

namespace cli {

namespace {

constexpr const char kNightMarker[] = ".d700bk-night";  // d700bk-nightly-backup's
constexpr const char kNightLog[] = "night.log";         // what the night said, written by it
// The limit takes the end of the log, not its start: of 45 lines, Page shows the last 30.
constexpr std::size_t kReasonLines = 30;                // of a failed night's log, at most

// ReadNights sorts these once, and from then on a night is known by its index in that vector.
// LastBackup, NightRow and the maps of ReadFiles hold such indexes, so the vector may not be
// reordered or thinned out afterwards.
struct Night {
  std::string name;  // the folder's name: YYYY-MM-DD or YYYY-MM-DD.incomplete
  std::string date;  // YYYY-MM-DD
  bool complete = false;
  std::time_t ran = 0;            // when its run ended: its log's time, else the folder's
  std::vector<std::string> said;  // its log, lines
};

using ProcessorKey = std::pair<std::string, int>;  // line, ID

// The newest backup file of a processor that could be read whole, which need not come from the
// newest night. `night` is an index into the nights; -1 says that no whole file was found, and the
// other fields then mean nothing.
struct LastBackup {
  int night = -1;
  std::string path;
  std::uintmax_t size = 0;
  std::time_t written = 0;
  std::string deviceInfo;
  std::string panelLock;
  std::vector<std::pair<int, std::string>> programs;  // slot, name of those in use
};

// A slot's two names come from the two files compared. The name is empty on the side where the
// slot is not in use, so an added program has no name before and a removed one none after.
struct ChangedProgram {
  int slot;
  std::string nameBefore, nameAfter;
  std::vector<std::string> what;
};

// One night of one processor, in one of four states that Page tests in this order: `missing`, then
// `unreadable` not empty, then `before` of -1 (the first whole back-up), else a comparison with
// night `before`, where two empty lists mean no change.
struct NightRow {
  int night = 0;
  int before = -1;
  bool missing = false;  // no file of the processor in the night
  std::string unreadable;
  std::vector<ChangedProgram> programs;
  std::vector<std::string> others;  // panel lock, device information
};

// Filled by Follow. `rows` run from the oldest night to the newest, starting with the first night
// that has a file of this processor.
struct Processor {
  std::string line;
  int id = 0;
  LastBackup last;
  bool inLastNight = false;  // a whole backup of it is in the newest night
  int changedLastNight = 0;  // programs that differ between the newest night and its back-up before
  std::vector<NightRow> rows;
};

// Checks the shape alone, not the calendar. The length is tested first, so the fixed indexes below
// stay inside the text. With the year in front and fixed widths, such names sort by date when
// compared as plain text.
bool IsDate(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// The names come back sorted, because readdir promises no order. A folder that cannot be opened
// gives an empty list, the same as one with nothing in it.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// A real folder, not a link to one.
bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat does not follow a link, so a symbolic link to a file is refused. `st` is filled for
// callers that go on to use the file's time.
bool IsFile(const std::string& path, struct stat& st) {
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A file that cannot be opened gives no lines. The line feeds are dropped, and a last line without
// one still counts.
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<Night> ReadNights(const std::string& dir) {
  std::vector<Night> nights;
  for (const std::string& name : Entries(dir)) {
    // 10 characters of date and 11 of ".incomplete" make 21. The length has to be tested first:
    // compare throws when its start lies beyond the end of a short name.
    const bool incomplete = name.size() == 21 && name.compare(10, 11, ".incomplete") == 0;
    if (!(name.size() == 10 || incomplete) || !IsDate(std::string_view(name).substr(0, 10))) {
      continue;
    }
    const std::string folder = dir + "/" + name;
    struct stat st {};
    // A folder with a fitting name but no marker file is passed over, so a dated folder made by
    // something else does not count as a night.
    if (!IsFolder(folder) || !IsFile(folder + "/" + kNightMarker, st)) continue;
    Night n;
    n.name = name;
    n.date = name.substr(0, 10);
    n.complete = !incomplete;
    // The log's time is preferred because a folder's own time moves whenever an entry is added to
    // it or removed from it, also long after the run. If neither can be read, `ran` stays 0.
    struct stat log {};
    if (IsFile(folder + "/" + kNightLog, log)) {
      n.ran = log.st_mtime;
      n.said = Lines(folder + "/" + kNightLog);
    } else if (::lstat(folder.c_str(), &st) == 0) {
      n.ran = st.st_mtime;
    }
    nights.push_back(std::move(n));
  }
  // By date; of one date a complete night and a try that failed never stay side by side, but if
  // they did the complete one would count as the later.
  std::stable_sort(nights.begin(), nights.end(), [](const Night& a, const Night& b) {
    return a.date != b.date ? a.date < b.date : !a.complete && b.complete;
  });
  return nights;
}

// ID-nn.kxb: nn, else 0.
int IdOfFile(const std::string& name) {
  // "ID-", two digits and ".kxb" are 3 + 2 + 4 = 9 characters, so with the length checked the
  // fixed positions are all there.
  if (name.size() != 9 || name.compare(0, 3, "ID-") != 0 || name.compare(5, 4, ".kxb") != 0) {
    return 0;
  }
  const char a = name[3], b = name[4];
  if (a < '0' || a > '9' || b < '0' || b > '9') return 0;
  const int id = (a - '0') * 10 + (b - '0');
  // "ID-00.kxb" gives 0 as well, which callers take as no backup file; 0 is therefore free to mean
  // that.
  return id >= 1 && id <= 99 ? id : 0;
}

// Every processor's files: key -> night index -> path.
std::map<ProcessorKey, std::map<int, std::string>> ReadFiles(const std::string& dir,
                                                             const std::vector<Night>& nights) {
  // The outer map's order, by line and then ID, becomes the order of the page and the metrics. An
  // inner map comes into being only when a file is put in it, so none is empty; Follow relies on
  // that.
  std::map<ProcessorKey, std::map<int, std::string>> files;
  for (std::size_t i = 0; i < nights.size(); ++i) {
    const std::string folder = dir + "/" + nights[i].name;
    for (const std::string& line : Entries(folder)) {
      // Folders whose name begins with a dot are not taken for lines, nor are plain files such as
      // the night's log.
      if (line[0] == '.' || !IsFolder(folder + "/" + line)) continue;
      for (const std::string& file : Entries(folder + "/" + line)) {
        const int id = IdOfFile(file);
        struct stat st {};
        if (id == 0 || !IsFile(folder + "/" + line + "/" + file, st)) continue;
        files[{line, id}][static_cast<int>(i)] = folder + "/" + line + "/" + file;
      }
    }
  }
  return files;
}

std::string Name(const data::PcSide& pc, int slot) {
  return data::FieldText(pc.table[slot].programName, data::kNameLength);
}

std::string PanelLockText(const data::PanelLock& lock) {
  if (lock.Empty()) return "not saved";
  return lock.Text() == "E" ? "No" : "Yes";
}

// Cuts spaces and line ends from the end only: "AB \r\n" has its last other character at 1 and
// keeps 2 characters. Text made of nothing else becomes empty.
std::string Trimmed(std::string_view text) {
  const std::size_t last = text.find_last_not_of(" \r\n");
  return std::string(text.substr(0, last == std::string_view::npos ? 0 : last + 1));
}

// One night's differences as the page lists them: a row a program, with its names before and
// after and what changed, in the words of the comparison's kinds.
NightRow RowOf(const std::vector<data::Difference>& differences, const data::PcSide& before,
               const data::PcSide& after) {
  NightRow row;
  for (const data::Difference& d : differences) {
    // A difference that belongs to no slot concerns the processor as a whole and goes to `others`,
    // which Page prints after the programs.
    if (d.slot == data::Difference::kNoSlot) {
      row.others.push_back(d.kind == data::DifferenceKind::PanelLock
                               ? "panel lock " + d.first + " / " + d.second
                               : "device information from character " + std::to_string(d.at));
      continue;
    }
    // Only the last row is looked at, so differences of one slot share a row when they follow one
    // another in the list; the order given by CompareSides is kept.
    if (row.programs.empty() || row.programs.back().slot != d.slot) {
      row.programs.push_back({d.slot,
                              before.Used(d.slot) ? Name(before, d.slot) : "",
                              after.Used(d.slot) ? Name(after, d.slot) : "",
                              {}});
    }
    std::string what;
    switch (d.kind) {
      case data::DifferenceKind::Used:
        // The slot is in use on one side and not on the other, so looking at `after` alone tells
        // which way it went.
        what = after.Used(d.slot) ? "added" : "removed";
        break;
      case data::DifferenceKind::Name:
        what = "name";
        break;
      case data::DifferenceKind::RecallLock:
        what = "recall lock " + d.first + " / " + d.second;
        break;
      case data::DifferenceKind::Protected:
        what = "protection " + d.first + " / " + d.second;
        break;
      case data::DifferenceKind::ProgramData:
        what = "program data from character " + std::to_string(d.at);
        break;
      default:
        break;
    }
    row.programs.back().what.push_back(what);
  }
  return row;
}

// Walks the nights from old to new and keeps the last whole file in `before`, so each whole file
// is compared with the whole one preceding it. `files` may not be empty, and its keys must be
// indexes no greater than `lastNight`.
Processor Follow(const ProcessorKey& key, const std::map<int, std::string>& files, int lastNight) {
  Processor p;
  p.line = key.first;
  p.id = key.second;
  std::unique_ptr<data::PcSide> before;
  int beforeNight = -1;
  // Starting at the first file keeps nights from before the processor was first backed up from
  // being listed as missing. The end is the newest night, not the last file, so a processor that
  // stopped being backed up does show its gaps.
  for (int night = files.begin()->first; night <= lastNight; ++night) {
    const auto file = files.find(night);
    if (file == files.end()) {
      NightRow row;
      row.night = night;
      row.missing = true;
      p.rows.push_back(std::move(row));
      continue;
    }
    const std::string& path = file->second;
    auto pc = std::make_unique<data::PcSide>();
    std::string why;
    const data::BackupReadResult read = data::ReadBackupFile(path, *pc, &why);
    // A file that was read but does not hold everything is turned down like an unreadable one.
    // `before` and `p.last` stay as they are, so the next whole file is compared across the gap.
    if (read != data::BackupReadResult::Read || !pc->Complete()) {
      NightRow row;
      row.night = night;
      row.unreadable = read == data::BackupReadResult::CannotOpen      ? "cannot be read: " + why
                       : read == data::BackupReadResult::NotBackupFile ? "is no backup file"
                                                                       : "is cut off";
      p.rows.push_back(std::move(row));
      continue;
    }
    // With whole files in nights 3 and 5 and none in 4, the row of night 5 gets `before` 3. The
    // page then says since which date the changes are counted.
    if (before) {
      const std::vector<data::Difference> differences = data::CompareSides(*before, *pc);
      NightRow row = RowOf(differences, *before, *pc);
      row.night = night;
      row.before = beforeNight;
      p.rows.push_back(std::move(row));
      // Set for the newest night alone. When that night has no whole file, or holds the
      // processor's first one, the count stays 0.
      if (night == lastNight) p.changedLastNight = data::ProgramsThatDiffer(differences);
    } else {
      NightRow row;
      row.night = night;
      p.rows.push_back(std::move(row));  // the first back-up
    }
    // Zeroed first, so if the file is gone by now the size and time are 0 and not chance values.
    struct stat st {};
    ::stat(path.c_str(), &st);
    p.last.night = night;
    p.last.path = path;
    p.last.size = static_cast<std::uintmax_t>(st.st_size);
    p.last.written = st.st_mtime;
    p.last.deviceInfo = Trimmed(pc->deviceInfo.Text());
    p.last.panelLock = PanelLockText(pc->panelLock);
    p.last.programs.clear();
    // Slots are counted from 0, and those not in use are left out, so the size of this list is the
    // number of programs in use.
    for (int slot = 0; slot < data::kProgramCount; ++slot) {
      if (pc->Used(slot)) p.last.programs.emplace_back(slot, Name(*pc, slot));
    }
    // Assigned again at each whole file, so it ends up true only if the newest night has one.
    p.inLastNight = night == lastNight;
    // Done last, since `*pc` is read up to here. The move also frees the older file, which keeps
    // at most two in memory.
    before = std::move(pc);
    beforeNight = night;
  }
  return p;
}

// --- HTML ---

// Appends an ASCII character as it stands in HTML text or in an attribute value.
void AppendHtml(std::string& out, unsigned char c) {
  switch (c) {
    case '&':
      out += "&amp;";
      return;
    case '<':
      out += "&lt;";
      return;
    case '>':
      out += "&gt;";
      return;
    case '"':
      out += "&quot;";
      return;
    case '\'':
      out += "&#39;";
      return;
    default:
      break;
  }
  // HTML has no way to carry most control characters, so they are shown as text: byte 0x1b becomes
  // the four characters \x1b. Line feed and tab are kept. The buffer of 8 holds those four and the
  // closing zero.
  if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
    out += escaped;
  } else {
    out += static_cast<char>(c);
  }
}

// A processor's text (Latin-1) as HTML.
std::string Html(std::string_view latin1) {
  std::string out;
  for (const char ch : latin1) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      AppendHtml(out, c);
    } else {
      // Latin-1 codes equal the Unicode ones, so two UTF-8 bytes are enough: 0xE9 gives 0xC0 | 3 =
      // 0xC3 and 0x80 | 0x29 = 0xA9.
      out += static_cast<char>(0xc0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  return out;
}

// A path (the file system's bytes, UTF-8 by convention) as HTML; what is no UTF-8 becomes U+FFFD.
std::string HtmlPath(std::string_view path) {
  std::string out;
  for (std::size_t i = 0; i < path.size();) {
    const std::size_t length = Utf8SequenceAt(path, i);
    if (length == 1) {
      AppendHtml(out, static_cast<unsigned char>(path[i]));
    } else if (length > 1) {
      out.append(path.substr(i, length));
    } else {
      out += "\xef\xbf\xbd";
    }
    // A length of 0 marks a byte that begins no valid sequence. It is stepped over singly, as
    // adding 0 would keep the loop here for ever.
    i += length == 0 ? 1 : length;
  }
  return out;
}

// Local time of the machine that makes the report, without naming the zone.
std::string TimeText(std::time_t t) {
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
  return text;
}

// A time in the future counts as age 0. Hours are used up to two days, then days and hours: 47
// hours give "47 h", 50 hours give "2 d 2 h". Fractions are cut off, not rounded.
std::string AgeText(std::time_t then, std::time_t now) {
  const long long s = now > then ? static_cast<long long>(now - then) : 0;
  if (s < 3600) return std::to_string(s / 60) + " min";
  if (s < 48 * 3600) return std::to_string(s / 3600) + " h";
  return std::to_string(s / 86400) + " d " + std::to_string(s / 3600 % 24) + " h";
}

std::string Two(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

// Used both for the link in the table and for the section's id, so the two cannot drift apart. The
// line's name is escaped here already; callers put the result straight between quotation marks.
std::string Anchor(const Processor& p) { return "p-" + HtmlPath(p.line) + "-" + Two(p.id); }

// Kept inside the page, because the page's own policy refuses style sheets from elsewhere. The
// class names bad, ok and missing are written out in Page and must match.
constexpr const char kStyle[] =
    "body{font-family:sans-serif;margin:1.5em;color:#222;background:#fff}"
    "h1{font-size:1.5em}h2{font-size:1.2em;margin-top:1.6em;border-bottom:1px solid #ccc}"
    "h3{font-size:1em}table{border-collapse:collapse;margin:.5em 0}"
    "th,td{border:1px solid #ccc;padding:.25em .6em;text-align:left;vertical-align:top}"
    "th{background:#f0f0f0}.bad{background:#fde2e2;color:#8a0000;font-weight:bold}"
    ".ok{color:#0a6b0a}.missing{border:2px solid #c00;background:#fde2e2;padding:.5em;"
    "font-weight:bold;color:#8a0000}pre{white-space:pre-wrap;margin:0}"
    "dl{display:grid;grid-template-columns:max-content auto;gap:.2em 1em}dt{font-weight:bold}"
    "dd{margin:0}";

std::string ProcessorTitle(const Processor& p) {
  return "line " + HtmlPath(p.line) + ", ID " + Two(p.id);
}

// Builds the whole page as one string. Text from a processor goes through Html, as it is Latin-1;
// folder names, paths and log lines go through HtmlPath, as they are UTF-8. Swapping the two would
// garble letters outside ASCII, and text added without either could break the markup.
std::string Page(const std::string& dir, const std::vector<Night>& nights,
                 const std::vector<Processor>& processors, std::time_t now) {
  std::string h;
  h += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  // Nothing is fetched: not even the icon the browser would look for.
  h += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
       "style-src 'unsafe-inline'\">\n<link rel=\"icon\" href=\"data:,\">\n";
  h += "<title>KXR-D700 back-ups: " + HtmlPath(dir) + "</title>\n<style>" + kStyle +
       "</style>\n</head>\n<body>\n";
  h += "<h1>KXR-D700 back-ups</h1>\n<p>Folder " + HtmlPath(dir) + "; made " + TimeText(now) + "; " +
       std::to_string(nights.size()) + " nights kept";
  if (!nights.empty()) {
    const Night& last = nights.back();
    h += "; last night " + last.date + ": " +
         (last.complete ? std::string("<span class=\"ok\">complete</span>")
                        : std::string("<span class=\"bad\">incomplete</span>"));
  }
  h += ".</p>\n";

  h += "<h2>Processors</h2>\n";
  if (processors.empty()) {
    h += "<p>No backup of any processor in the nights kept.</p>\n";
  } else {
    h += "<table>\n<tr><th>Line</th><th>ID</th><th>Last complete back-up</th><th>Age</th>"
         "<th>Programs in use</th><th>Last night</th></tr>\n";
    for (const Processor& p : processors) {
      h += "<tr><td><a href=\"#" + Anchor(p) + "\">" + HtmlPath(p.line) + "</a></td><td>" +
           Two(p.id) + "</td>";
      // A processor is listed as soon as a file with its name exists, even if none could be read
      // whole. `last.night` is then -1 and must not be used as an index.
      if (p.last.night < 0) {
        h += "<td class=\"bad\">none</td><td></td><td></td>";
      } else {
        h += "<td>" + nights[p.last.night].date + "</td><td>" + AgeText(p.last.written, now) +
             "</td><td>" + std::to_string(p.last.programs.size()) + "</td>";
      }
      h += p.inLastNight ? "<td class=\"ok\">backed up</td>" : "<td class=\"bad\">MISSING</td>";
      h += "</tr>\n";
    }
    h += "</table>\n";
  }

  for (const Processor& p : processors) {
    h += "<section id=\"" + Anchor(p) + "\">\n<h2>" + ProcessorTitle(p) + "</h2>\n";
    if (!p.inLastNight && !nights.empty()) {
      h += "<p class=\"missing\">No whole backup of this processor in the last night (" +
           nights.back().date + ").</p>\n";
    }
    if (p.last.night >= 0) {
      const LastBackup& b = p.last;
      h += "<h3>Last complete back-up</h3>\n<dl>\n";
      // A night can fail as a whole and still hold a good file of this processor, hence the
      // remark.
      h += "<dt>Night</dt><dd>" + nights[b.night].date +
           (nights[b.night].complete ? "" : " (a night that is incomplete)") + "</dd>\n";
      h += "<dt>File</dt><dd>" + HtmlPath(b.path) + "</dd>\n";
      h += "<dt>Size</dt><dd>" + std::to_string(b.size) + " bytes</dd>\n";
      h += "<dt>Written</dt><dd>" + TimeText(b.written) + " (" + AgeText(b.written, now) +
           " ago)</dd>\n";
      h += "<dt>Device information</dt><dd><pre>" + Html(b.deviceInfo) + "</pre></dd>\n";
      h += "<dt>Panel lock</dt><dd>" + Html(b.panelLock) + "</dd>\n";
      h += "<dt>Programs in use</dt><dd>" + std::to_string(b.programs.size()) + ":";
      for (std::size_t i = 0; i < b.programs.size(); ++i) {
        h += std::string(i == 0 ? " " : ", ") + Two(b.programs[i].first) + " " +
             Html(b.programs[i].second);
      }
      h += "</dd>\n</dl>\n";
    }
    h += "<h3>Night by night</h3>\n<table>\n<tr><th>Night</th><th>Program</th>"
         "<th>Name before</th><th>Name after</th><th>What changed</th></tr>\n";
    // Newest night first on the page, though the rows are stored oldest first.
    for (auto row = p.rows.rbegin(); row != p.rows.rend(); ++row) {
      const std::string night = nights[row->night].date;
      if (row->missing) {
        h += "<tr><td>" + night + "</td><td colspan=\"4\" class=\"bad\">no backup</td></tr>\n";
        continue;
      }
      // Has to come before the test of `before`: an unreadable row also has -1 there and would
      // pass for a first back-up.
      if (!row->unreadable.empty()) {
        h += "<tr><td>" + night + "</td><td colspan=\"4\" class=\"bad\">the backup file " +
             Html(row->unreadable) + "</td></tr>\n";
        continue;
      }
      if (row->before < 0) {
        h += "<tr><td>" + night + "</td><td colspan=\"4\">first back-up</td></tr>\n";
        continue;
      }
      // Empty when the comparison is with the night just before in the list. Neighbours are
      // counted by index, so a date for which no night is kept adds no remark.
      const std::string since =
          row->before == row->night - 1 ? "" : " (since " + nights[row->before].date + ")";
      if (row->programs.empty() && row->others.empty()) {
        h += "<tr><td>" + night + since + "</td><td colspan=\"4\">no change</td></tr>\n";
      }
      for (const ChangedProgram& c : row->programs) {
        std::string what;
        for (const std::string& w : c.what) what += (what.empty() ? "" : ", ") + Html(w);
        h += "<tr><td>" + night + since + "</td><td>" + Two(c.slot) + "</td><td>" +
             Html(c.nameBefore) + "</td><td>" + Html(c.nameAfter) + "</td><td>" + what +
             "</td></tr>\n";
      }
      for (const std::string& other : row->others) {
        h += "<tr><td>" + night + since + "</td><td colspan=\"4\">" + Html(other) + "</td></tr>\n";
      }
    }
    h += "</table>\n</section>\n";
  }

  h += "<h2>Failed nights</h2>\n";
  bool anyFailed = false;
  for (auto n = nights.rbegin(); n != nights.rend(); ++n) {
    if (n->complete) continue;
    if (!anyFailed) h += "<table>\n<tr><th>Night</th><th>What its log said</th></tr>\n";
    anyFailed = true;
    std::string said;
    // The last lines are taken, and the subtraction is made only when there are more than the
    // limit, because the unsigned difference would wrap round otherwise.
    const std::size_t from = n->said.size() > kReasonLines ? n->said.size() - kReasonLines : 0;
    for (std::size_t i = from; i < n->said.size(); ++i) said += HtmlPath(n->said[i]) + "\n";
    h += "<tr><td class=\"bad\">" + n->date + "</td><td><pre>" +
         (said.empty() ? std::string("(no log)") : said) + "</pre></td></tr>\n";
  }
  h += anyFailed ? "</table>\n" : "<p>None in the nights kept.</p>\n";
  h += "</body>\n</html>\n";
  return h;
}

// --- metrics ---

// A label value: backslash, quotation mark and line feed escaped, as the text format wants.
std::string LabelValue(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// The text format wants the samples of one metric together under its HELP and TYPE lines. That is
// why the processors are gone through once for each metric, not all metrics written processor by
// processor.
std::string Metrics(const std::vector<Night>& nights, const std::vector<Processor>& processors) {
  std::string m;
  auto family = [&m](const char* name, const char* help) {
    m += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " gauge\n";
  };
  // `value` returns the sample as text; an empty text leaves the processor out of that metric.
  auto each = [&](const char* name, auto value) {
    for (const Processor& p : processors) {
      const std::string v = value(p);
      if (v.empty()) continue;
      m += std::string(name) + "{line=\"" + LabelValue(p.line) + "\",id=\"" + Two(p.id) + "\"} " +
           v + "\n";
    }
  };
  family("d700bk_backup_last_complete_timestamp_seconds",
         "When the processor's last whole backup file was written, in seconds since the epoch.");
  // Without a whole backup there is no sample. A 0 would read as a backup written in 1970.
  each("d700bk_backup_last_complete_timestamp_seconds", [](const Processor& p) {
    return p.last.night < 0 ? std::string() : std::to_string(p.last.written);
  });
  family("d700bk_backup_last_night_success",
         "1 when the last night holds a whole backup of the processor, else 0.");
  each("d700bk_backup_last_night_success",
       [](const Processor& p) { return std::string(p.inLastNight ? "1" : "0"); });
  family("d700bk_backup_programs_in_use", "Programs in use in the processor's last whole backup.");
  each("d700bk_backup_programs_in_use", [](const Processor& p) {
    return p.last.night < 0 ? std::string() : std::to_string(p.last.programs.size());
  });
  family("d700bk_backup_programs_changed",
         "Programs that changed in the last night since the processor's backup before it.");
  // 0 also stands for a last night without a whole backup of the processor, so it has to be read
  // together with the success metric above.
  each("d700bk_backup_programs_changed",
       [](const Processor& p) { return std::to_string(p.changedLastNight); });
  if (!nights.empty()) {
    std::time_t ran = 0;
    // The latest end among the nights, which need not belong to the last one by date.
    for (const Night& n : nights) ran = std::max(ran, n.ran);
    family("d700bk_nightly_last_run_timestamp_seconds",
           "When the last nightly back-up run ended, in seconds since the epoch.");
    m += "d700bk_nightly_last_run_timestamp_seconds " + std::to_string(ran) + "\n";
    family("d700bk_nightly_last_night_complete", "1 when the last night is complete, else 0.");
    m += std::string("d700bk_nightly_last_night_complete ") + (nights.back().complete ? "1" : "0") +
         "\n";
  }
  return m;
}

// ReplaceFile gives 0 or an error number that strerror can put into words. The failure is reported
// here, so the caller has only the exit status left to choose.
bool Write(const std::string& path, const std::string& bytes) {
  const int error = data::ReplaceFile(path, bytes);
  if (error == 0) return true;
  out::Message("d700bk-cli: " + path + " could not be written: " + std::strerror(error) + "\n");
  return false;
}

}  // namespace

int RunReport(const Options& o) {
  std::string dir = o.operands[0];
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (!IsFolder(dir)) {
    out::Message("d700bk-cli: " + dir + " is no folder\n");
    return kUsage;
  }
  const std::vector<Night> nights = ReadNights(dir);
  std::vector<Processor> processors;
  // -1 when there are no nights. ReadFiles then finds nothing and Follow is not called, so the
  // page is still written, with its empty tables replaced by a sentence.
  const int lastNight = static_cast<int>(nights.size()) - 1;
  for (const auto& [key, files] : ReadFiles(dir, nights)) {
    processors.push_back(Follow(key, files, lastNight));
  }
  // Taken once, so the ages on the page are all reckoned from the moment it names as its making.
  const std::time_t now = std::time(nullptr);
  // The page goes first; if it cannot be written, the metrics file is left as it was. Missing or
  // unreadable back-ups do not change the exit status, which speaks only of the report itself.
  if (!Write(dir + "/index.html", Page(dir, nights, processors, now))) return kUsage;
  if (o.metrics && !Write(*o.metrics, Metrics(nights, processors))) return kUsage;
  return kDone;
}

}  // namespace cli
