// d700bk-cli report: the page and the metrics it makes of a nightly back-up folder, built here by
// hand as d700bk-nightly-backup lays it out (dated nights holding its marker, a folder a line,
// ID-nn.kxb files), with the built program run as a child process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "sim/model.h"
#include "tests/cli/cli_support.h"
#include "tests/ops/restore_fixture.h"

namespace {

using clitest::ReadFile;
using clitest::Result;
using clitest::TempDir;
using clitest::WriteFile;
using testing_support::BackupOf;

class CliReport : public ::testing::Test {
 protected:
  Result Run(const std::vector<std::string>& args) {
    return clitest::RunCli(args, dir / "config", std::chrono::seconds(30));
  }
  // DIR/NIGHT/LINE/ID-nn.kxb holding `model`'s backup; the night gets its marker.
  void Put(const std::string& night, const std::string& line, const sim::Model& model) {
    const std::string folder = nights + "/" + night + "/" + line;
    std::filesystem::create_directories(folder);
    WriteFile(nights + "/" + night + "/.d700bk-night", "");
    char name[16];
    std::snprintf(name, sizeof name, "ID-%02d.kxb", model.id);
    WriteFile(folder + "/" + name, BackupOf(model));
  }
  std::string Page() { return ReadFile(nights + "/index.html"); }

  TempDir dir;
  std::string nights = dir / "nights";
};

// A program's name, the device information and the folder's name reach the page as text:
// markup escaped, Latin-1 as UTF-8, control characters and bytes that are no UTF-8 visible.
TEST_F(CliReport, ThePageShowsEveryTextAsText) {
  nights = dir / "rack <&> \xff";
  sim::Model m = sim::DemoModel(1);
  m.slots[7].name = sim::Pad("<script>&\"'\xe9", sim::kNameLength);
  m.deviceInfo = sim::Pad("<b>Hall</b>\x01", sim::kDeviceInfoLength);
  Put("2026-05-01", "ttyUSB0", m);
  const Result r = Run({"report", nights});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page = Page();
  EXPECT_NE(page.find("07 &lt;script&gt;&amp;&quot;&#39;\xc3\xa9"), std::string::npos);
  EXPECT_NE(page.find("&lt;b&gt;Hall&lt;/b&gt;\\x01"), std::string::npos);
  EXPECT_NE(page.find("rack &lt;&amp;&gt; \xef\xbf\xbd"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
}

// What changed night by night, in the words of the comparison, and a night without the processor.
TEST_F(CliReport, EveryNightSaysWhatChanged) {
  sim::Model m = sim::DemoModel(1);
  ASSERT_TRUE(m.slots[7].used);
  ASSERT_FALSE(m.slots[41].used);
  Put("2026-05-01", "COM1", m);
  const std::string before = sim::Pad(m.slots[7].name, sim::kNameLength);
  m.slots[41] = sim::MakeProgram(41, "Organ", "");
  m.slots[7].overwriteAllowed = m.slots[7].IsProtected() ? 0xff : 0;
  Put("2026-05-02", "COM1", m);
  Put("2026-05-03", "COM1", m);
  Put("2026-05-04", "COM2", sim::DemoModel(3));  // COM1 is silent this night
  m.panelLock = m.panelLock == 'E' ? 'D' : 'E';
  Put("2026-05-05", "COM1", m);
  ASSERT_EQ(Run({"report", nights}).status, 0);
  const std::string page = Page();
  std::string name = before;
  name.erase(name.find_last_not_of(' ') + 1);
  const std::string protection =
      m.slots[7].IsProtected() ? "protection no / yes" : "protection yes / no";
  for (const std::string& row : std::vector<std::string>{
           "<tr><td>2026-05-02</td><td>41</td><td></td><td>Organ</td><td>added</td></tr>",
           "<tr><td>2026-05-02</td><td>07</td><td>" + name + "</td><td>" + name + "</td><td>" +
               protection + "</td></tr>",
           std::string("<tr><td>2026-05-03</td><td colspan=\"4\">no change</td></tr>"),
           std::string("<tr><td>2026-05-04</td><td colspan=\"4\" class=\"bad\">no backup</td>"),
           std::string("<tr><td>2026-05-05 (since 2026-05-03)</td><td colspan=\"4\">panel lock ") +
               (m.panelLock == 'D' ? "No / Yes" : "Yes / No") + "</td></tr>",
           std::string("<tr><td>2026-05-01</td><td colspan=\"4\">first back-up</td></tr>"),
       }) {
    EXPECT_NE(page.find(row), std::string::npos) << row;
  }
  // COM1 is back on the last night; COM2 is missing from it.
  EXPECT_EQ(page.find("<p class=\"missing\">"), page.rfind("<p class=\"missing\">"));
  EXPECT_NE(
      page.find("<section id=\"p-COM2-03\">\n<h2>line COM2, ID 03</h2>\n<p class=\"missing\">"),
      std::string::npos);
}

// Folders the nightly back-up did not make and files it does not name are left out; a file that
// is cut off is shown as such and is no last complete back-up.
TEST_F(CliReport, OnlyTheNightsOfTheNightlyBackUpCount) {
  const sim::Model m = sim::DemoModel(1);
  Put("2026-05-01", "ttyUSB0", m);
  std::filesystem::create_directories(nights + "/2026-05-02/ttyUSB0");  // no marker
  WriteFile(nights + "/2026-05-02/ttyUSB0/ID-05.kxb", BackupOf(sim::DemoModel(5)));
  Put("2026-05-03", "ttyUSB0", sim::DemoModel(6));
  WriteFile(nights + "/2026-05-03/ttyUSB0/ID-6.kxb", BackupOf(m));           // not a name it gives
  WriteFile(nights + "/2026-05-03/ID-07.kxb", BackupOf(sim::DemoModel(7)));  // no line
  std::filesystem::create_directory_symlink(nights + "/2026-05-01", nights + "/2026-05-04");
  const std::string bytes = BackupOf(m);
  WriteFile(nights + "/2026-05-03/ttyUSB0/ID-01.kxb", bytes.substr(0, bytes.size() / 2));
  const Result r = Run({"report", nights, "--metrics", dir / "d700bk.prom"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page = Page();
  EXPECT_EQ(page.find("ID 05"), std::string::npos);
  EXPECT_EQ(page.find("ID 07"), std::string::npos);
  EXPECT_EQ(page.find("2026-05-04"), std::string::npos);
  EXPECT_NE(page.find("; 2 nights kept"), std::string::npos);
  EXPECT_NE(page.find("the backup file is cut off"), std::string::npos);
  const std::string metrics = ReadFile(dir / "d700bk.prom");
  struct stat st {};
  ASSERT_EQ(::stat((nights + "/2026-05-01/ttyUSB0/ID-01.kxb").c_str(), &st), 0);
  EXPECT_NE(
      metrics.find("d700bk_backup_last_complete_timestamp_seconds{line=\"ttyUSB0\",id=\"01\"} " +
                   std::to_string(st.st_mtime) + "\n"),
      std::string::npos)
      << metrics;
  EXPECT_NE(metrics.find("d700bk_backup_last_night_success{line=\"ttyUSB0\",id=\"01\"} 0\n"),
            std::string::npos);
  EXPECT_NE(metrics.find("d700bk_backup_last_night_success{line=\"ttyUSB0\",id=\"06\"} 1\n"),
            std::string::npos);
}

// The metrics replace the file as a whole and leave nothing beside it; a label value is escaped
// as the text format wants it.
TEST_F(CliReport, TheMetricsReplaceTheirFile) {
  sim::Model m = sim::DemoModel(2);
  Put("2026-05-01", "a\"b\\c", m);
  m.slots[7].name = sim::Pad("Renamed", sim::kNameLength);
  Put("2026-05-02", "a\"b\\c", m);
  const std::string folder = dir / "textfile";
  std::filesystem::create_directory(folder);
  WriteFile(folder + "/d700bk.prom", "stale_metric 1\n");
  const Result r = Run({"report", nights, "--metrics=" + folder + "/d700bk.prom"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    files.push_back(e.path().filename());
  }
  EXPECT_EQ(files, std::vector<std::string>{"d700bk.prom"});
  const std::string metrics = ReadFile(folder + "/d700bk.prom");
  EXPECT_EQ(metrics.find("stale_metric"), std::string::npos);
  EXPECT_NE(metrics.find("d700bk_backup_programs_changed{line=\"a\\\"b\\\\c\",id=\"02\"} 1\n"),
            std::string::npos)
      << metrics;
  EXPECT_NE(metrics.find("# TYPE d700bk_backup_programs_in_use gauge\n"), std::string::npos);
  EXPECT_NE(metrics.find("d700bk_nightly_last_night_complete 1\n"), std::string::npos);
}

TEST_F(CliReport, WrongUseEndsWith2) {
  std::filesystem::create_directory(nights);
  const std::vector<std::vector<std::string>> cases = {
      {"report"},
      {"report", nights, nights},
      {"report", nights, "--port", "1"},
      {"report", nights, "--json"},
      {"report", nights, "--metrics"},
      {"show", nights + "/x.kxb", "--metrics", dir / "m.prom"},
      {"report", dir / "none"},
      {"report", nights, "--metrics", dir / "none/m.prom"},
  };
  for (const std::vector<std::string>& args : cases) {
    const Result r = Run(args);
    EXPECT_EQ(r.status, 2) << args.back() << ": " << r.err;
    EXPECT_FALSE(r.err.empty()) << args.back();
  }
}

}  // namespace
