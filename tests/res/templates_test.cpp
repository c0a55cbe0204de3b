/*
 * Compares the dialog templates, strings and icons served by the res lookups with expectations
 * written out here a second time. Layouts() holds texts, IDs and coordinates in template order,
 * and one test walks them against the real templates by position. The other tests cover what that
 * table leaves out: style bits, icon numbers, the structure of the XPM pictures and the names
 * win::AccessibleLabel derives from neighbouring labels. The tests share no changing state, so
 * their order does not matter.
 */
#include "res/templates.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "res/icons.h"

namespace {

using win::ControlKind;
using K = ControlKind;

// One expected control. Several controls of a template share the ID -1, so a row is identified by
// its position and not by its ID. A null text or a negative cx or cy means that this property is
// not compared.
struct Row {
  int id;
  ControlKind kind;
  const char* text;
  int x, y, cx, cy;
};

// One expected dialog. The order of the rows is part of the expectation, because row i is compared
// with control i.
struct Expected {
  int id;
  const char* caption;
  int cx, cy;
  std::vector<Row> rows;  // template order
};

// The layouts as the tool's resources define them; a slip in a text, a blank, an ID or a
// coordinate shows up as a mismatch with its row number.
const std::vector<Expected>& Layouts() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<Expected> layouts = {
      {102,
       "KXR-D700 Data Back Up Tool",
       344,
       239,
       {
           {1001, K::PushButton, "Connect", 12, 15, 53, 14},
           {1006, K::PushButton, "Exit", 151, 9, 40, 14},
           {1011, K::PushButton, "Back up (all) >>", 139, 141, 65, 15},
           {1013, K::PushButton, "> Save as *.kxd", 139, 163, 65, 15},
           {1005, K::PushButton, "<< Restore (all)  ", 139, 193, 65, 15},
           {1012, K::PushButton, "<<   Store (1)", 139, 214, 65, 15},
           {1007, K::PushButton, "File-Open", 217, 15, 53, 14},
           {1008, K::PushButton, "File-Save as", 278, 15, 53, 14},
           {-1, K::GroupBox, "In KXR-D700", 4, 4, 132, 231},
           {-1, K::StaticText, "Connection", 13, 34, 66, 8},
           {-1, K::StaticText, "COM Port", 19, 46, 43, 8},
           {1014, K::Edit, "", 70, 44, 52, 12},
           {-1, K::StaticText, "KXR-D700 ID", 19, 61, 44, 8},
           {1015, K::Edit, "", 70, 60, 52, 12},
           {-1, K::StaticText, "Connected KXR-D700", 13, 81, 101, 8},
           {1000, K::Edit, "", 10, 90, 120, 30},
           {-1, K::StaticText, "Program List", 13, 127, 105, 8},
           {-1, K::GroupBox, "In PC", 208, 4, 132, 231},
           {-1, K::StaticText, "Back up file", 218, 34, 66, 8},
           {-1, K::StaticText, "Dir.", 220, 46, 16, 8},
           {1002, K::Edit, "", 245, 44, 87, 12},
           {-1, K::StaticText, "Name", 220, 61, 18, 8},
           {1003, K::Edit, "", 245, 60, 87, 12},
           {-1, K::StaticText, "Original KXR-D700", 217, 80, 105, 8},
           {1009, K::Edit, "", 214, 90, 120, 30},
           {-1, K::StaticText, "Program List", 217, 126, 105, 8},
           {1, K::PushButton, "OK", 147, 44, 50, 14},
           {2, K::PushButton, "Cancel", 147, 58, 50, 14},
           {1016, K::EtchedLine, "", 0, 0, 343, 1},
           {1004, K::ListBox, "", 10, 136, 120, 94},
           {1010, K::ListBox, "", 214, 136, 120, 94},
           {1017, K::PushButton, "Disconnect", 73, 15, 53, 14},
           {1018, K::ProgressBar, "", 139, 84, 65, 12},
           {1019, K::PushButton, "Stop", 139, 100, 65, 14},
       }},
      {100,
       "About KXR-D700 Data Back Up Tool",
       238,
       55,
       {
           {-1, K::Icon, "", 11, 17, 20, 20},
           {-1, K::StaticText, "KXR-D700 Data Back Up Tool Version 1.10", 40, 10, 142, 8},
           {-1, K::StaticText, nullptr, 40, 25, 185, 17},  // wording is ours
           {1, K::PushButton, "OK", 189, 7, 42, 14},
       }},
      {174,
       "Connect",
       142,
       106,
       {
           {1, K::PushButton, "OK", 7, 85, 58, 14},
           {2, K::PushButton, "Cancel", 77, 85, 58, 14},
           {-1, K::StaticText, "COM Port", 8, 17, 53, 8},
           {-1, K::StaticText, "KXR-D700  ID", 7, 53, 53, 8},
           {1245, K::ListBox, "", 115, 0, 25, 10},
           {1246, K::ListBox, "", 70, 38, 65, 38},
           {1248, K::ComboBox, "", 70, 15, 65, 56},
       }},
      {175,
       "Disconnect",
       185,
       51,
       {
           {1, K::PushButton, "OK", 43, 30, 59, 14},
           {2, K::PushButton, "Cancel", 119, 30, 59, 14},
           {-1, K::StaticText, "Are you sure you want to disconnect?", 22, 10, 144, 8},
       }},
      {130,
       "Over Write information",
       288,
       78,
       {
           {1, K::PushButton, "overwrite", 7, 57, 58, 14},
           {1005, K::PushButton, "overwrite all", 79, 57, 58, 14},
           {1001, K::PushButton, "skip", 151, 57, 58, 14},
           {2, K::PushButton, "cancel", 223, 57, 58, 14},
           {-1, K::StaticText, "This data is read only. You want overwrite?", 55, 11, 178, 10},
           {1011, K::StaticText, "Overwrite data No.     [ 00 ]", 78, 28, 121, 8},
           {1012, K::StaticText, "Overwrite data Name [                    ]", 78, 38, 177, 8},
           {-1, K::Icon, "", 16, 18, 20, 20},
       }},
      {1046,
       "Store (1)",
       267,
       288,
       {
           // Labels carry no width in the layout; -1 leaves cx and cy unchecked.
           {-1, K::GroupBox, "Current Program", 5, 5, 255, 100},
           {-1, K::StaticText, "Original Number", 15, 15, -1, -1},
           {1388, K::Edit, "", 15, 25, 55, 14},
           {-1, K::StaticText, "Name", 80, 15, -1, -1},
           {1389, K::Edit, "", 80, 25, 170, 14},
           {-1, K::StaticText, "Infomation", 15, 45, -1, -1},
           {1390, K::Edit, "", 15, 55, 235, 40},
           {-1, K::Icon, "", 125, 110, -1, -1},
           {-1, K::StaticText, "Program Select", 65, 125, -1, -1},
           {1391, K::ListBox, "", 120, 125, 55, 30},
           {-1, K::GroupBox, "Selected Program", 5, 155, 255, 100},
           {-1, K::StaticText, "Name", 15, 165, -1, -1},
           {1393, K::Edit, "", 15, 175, 165, 14},
           {-1, K::StaticText, "Infomation", 15, 195, -1, -1},
           {1394, K::Edit, "", 15, 205, 235, 40},
           {1, K::PushButton, "Store Exec", 125, 265, 60, 15},
           {2, K::PushButton, "Exit", 195, 265, 60, 14},
       }},
      {134,
       "Program Information Edit",
       233,
       58,
       {
           {1, K::PushButton, "OK", 176, 7, 50, 14},
           {2, K::PushButton, "Cancel", 176, 26, 50, 14},
           {-1, K::StaticText, "Program Name", 7, 7, 50, 12},
           {1000, K::Edit, "", 61, 7, 94, 12},
           {-1, K::StaticText, "Recall Lock", 7, 25, 43, 10},
           {1021, K::RadioButton, "Clear", 61, 25, 33, 10},
           {1020, K::RadioButton, "Set", 103, 25, 27, 10},
           {-1, K::StaticText, "Protection", 7, 41, 43, 10},
           {1023, K::RadioButton, "Clear", 61, 41, 33, 10},
           {1022, K::RadioButton, "Set", 103, 41, 27, 10},
       }},
  };
  return layouts;
}

// Because rows are matched by index, a control inserted in the middle makes the rows after it
// mismatch too; the first reported row is the one to look at.
TEST(DialogTemplates, MatchTheirLayoutsControlByControl) {
  for (const Expected& e : Layouts()) {
    SCOPED_TRACE("template " + std::to_string(e.id));
    const win::DialogTemplate* t = res::FindTemplate(e.id);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->id, e.id);
    EXPECT_EQ(t->caption, e.caption);
    EXPECT_EQ(t->cx, e.cx);
    EXPECT_EQ(t->cy, e.cy);
    EXPECT_EQ(t->fontName, "Arial");
    EXPECT_EQ(t->fontPointSize, 8);
    // Equal sizes must be certain before the loop, which uses one index for both arrays.
    ASSERT_EQ(t->controls.size(), e.rows.size());
    for (size_t i = 0; i < e.rows.size(); ++i) {
      SCOPED_TRACE("row " + std::to_string(i));
      const Row& r = e.rows[i];
      const win::ControlTemplate& c = t->controls[i];
      EXPECT_EQ(c.id, r.id);
      EXPECT_EQ(c.kind, r.kind) << win::ControlKindName(c.kind);
      // A null pointer must not reach the string comparison. Only the second text of the About
      // dialog has one.
      if (r.text) {
        EXPECT_EQ(c.text, r.text);
      }
      EXPECT_EQ(c.x, r.x);
      EXPECT_EQ(c.y, r.y);
      if (r.cx >= 0) {
        EXPECT_EQ(c.cx, r.cx);
      }
      if (r.cy >= 0) {
        EXPECT_EQ(c.cy, r.cy);
      }
      // These two checks run for every row, so the labels whose size is left open by -1 must still
      // have a real width and height.
      EXPECT_GT(c.cx, 0);
      EXPECT_GT(c.cy, 0);
    }
  }
}

TEST(DialogTemplates, UnknownIdHasNoTemplate) {
  EXPECT_EQ(res::FindTemplate(0), nullptr);
  // Strings and templates are numbered apart: 101 is a string but no template, while 102 is a
  // template but no string.
  EXPECT_EQ(res::FindTemplate(101), nullptr);
  // Compares addresses, so both ways of asking must lead to the same object and not to equal
  // copies.
  EXPECT_EQ(&res::MainDialogTemplate(), res::FindTemplate(102));
}

// The styles that behaviour depends on: what Enter, Esc and the lists do.
TEST(DialogTemplates, MainDialogHidesOkAndCancelAndHasExtendedLists) {
  const win::DialogTemplate& t = res::MainDialogTemplate();
  const win::ControlTemplate* ok = t.Find(1);
  const win::ControlTemplate* cancel = t.Find(2);
  ASSERT_TRUE(ok && cancel);
  // In Windows dialogs ID 1 answers Enter and ID 2 answers Esc. Both buttons are invisible here,
  // but they differ in one point: OK is disabled as well, whereas Cancel must stay enabled.
  EXPECT_FALSE(ok->style & win::WS_VISIBLE);
  EXPECT_TRUE(ok->style & win::WS_DISABLED);
  EXPECT_FALSE(cancel->style & win::WS_VISIBLE);
  EXPECT_FALSE(cancel->style & win::WS_DISABLED);
  EXPECT_FALSE(t.Find(1016)->style & win::WS_VISIBLE);
  // The progress bar: hidden until a run starts, never reached by Tab, clear of the controls
  // around it (hidden OK/Cancel above, "Back up (all) >>" below, the two halves beside it).
  const win::ControlTemplate* bar = t.Find(1018);
  ASSERT_NE(bar, nullptr);
  // The joined mask gives a non-zero result if either bit is set, so this demands that both are
  // clear.
  EXPECT_FALSE(bar->style & (win::WS_VISIBLE | win::WS_TABSTOP));
  for (const win::ControlTemplate& c : t.controls) {
    // Group boxes are frames drawn around other controls, so they are left out of the overlap
    // check, as is the bar itself.
    if (c.id == 1018 || c.kind == win::ControlKind::GroupBox || c.id == 1016) continue;
    // Two rectangles overlap if each starts before the other ends, on both axes; edges that merely
    // touch do not count. The bar spans x 139 to 204 and y 84 to 96. Cancel ends at 58 + 14 = 72
    // above it and "Stop" starts at 100 below it, so both pass although they share its columns.
    const bool overlaps = c.x < bar->x + bar->cx && bar->x < c.x + c.cx && c.y < bar->y + bar->cy &&
                          bar->y < c.y + c.cy;
    EXPECT_FALSE(overlaps) << "control " << c.id << " \"" << c.text << "\"";
  }
  // "Stop" likewise: hidden until such a run starts, then a tab stop after every other one; the
  // two come after the tool's own controls, so that their tab order stays as it was.
  const win::ControlTemplate* stop = t.Find(1019);
  ASSERT_NE(stop, nullptr);
  EXPECT_FALSE(stop->style & win::WS_VISIBLE);
  EXPECT_TRUE(stop->style & win::WS_TABSTOP);
  for (const win::ControlTemplate& c : t.controls) {
    if (c.id == 1019 || c.kind == win::ControlKind::GroupBox || c.id == 1016) continue;
    // The same test for "Stop", which spans y 100 to 114: the bar ends at 96 above it and "Back up
    // (all) >>" starts at 141 below it.
    const bool overlaps = c.x < stop->x + stop->cx && stop->x < c.x + c.cx &&
                          c.y < stop->y + stop->cy && stop->y < c.y + c.cy;
    EXPECT_FALSE(overlaps) << "control " << c.id << " \"" << c.text << "\"";
  }
  // size() is unsigned, so with fewer than two controls the index size() - 2 below would wrap
  // around to a huge number.
  ASSERT_GE(t.controls.size(), 2u);
  // An address comparison again: it relies on Find returning a pointer into t.controls. A control
  // added to the main dialog has to go before these two.
  EXPECT_EQ(&t.controls[t.controls.size() - 2], bar);
  EXPECT_EQ(&t.controls.back(), stop);
  for (const win::ControlTemplate& c : t.controls) {
    // Unlike the other dialogs, this one has no default button that Enter could press.
    EXPECT_FALSE(c.style & win::BS_DEFPUSHBUTTON) << c.id;
  }
  for (int id : {1004, 1010}) {
    const uint32_t s = t.Find(id)->style;
    // Extended selection lets several programs be picked at once. LBS_SORT must be absent, since
    // it would order the entries by their text instead of leaving them as they were added.
    EXPECT_TRUE((s & win::LBS_EXTENDEDSEL) && (s & win::LBS_NOTIFY) &&
                (s & win::LBS_DISABLENOSCROLL) && !(s & win::LBS_SORT))
        << id;
  }
  for (int id : {1000, 1009}) EXPECT_TRUE(t.Find(id)->style & win::ES_MULTILINE) << id;
  // "Dir." and "Name" show file-system text; every other text of any template is the processor's.
  for (int templateId : {102, 100, 174, 175, 130, 1046, 134}) {
    for (const win::ControlTemplate& c : res::FindTemplate(templateId)->controls) {
      // Comparing two truth values checks both directions: the two path fields must carry the
      // flag, and no other control in these templates may. The template has to be part of the
      // condition because control IDs repeat between dialogs; 1005, for example, is a button in
      // both 102 and 130.
      EXPECT_EQ((c.style & win::ES_PATHTEXT) != 0,
                templateId == 102 && (c.id == 1002 || c.id == 1003))
          << templateId << " " << c.id;
    }
  }
  EXPECT_TRUE(t.style & win::WS_MINIMIZEBOX);
  EXPECT_FALSE(t.style & win::WS_MAXIMIZEBOX);
  // The same icon number as in the About dialog.
  EXPECT_EQ(t.iconId, 128);
}

TEST(DialogTemplates, DefaultButtonsAndRadioGroups) {
  // The six templates other than the main one. ID 1 is the default button whatever its caption
  // says, such as "overwrite" in 130 or "Store Exec" in 1046.
  for (int id : {100, 174, 175, 130, 1046, 134}) {
    const win::ControlTemplate* ok = res::FindTemplate(id)->Find(1);
    ASSERT_NE(ok, nullptr) << id;
    EXPECT_TRUE(ok->style & win::BS_DEFPUSHBUTTON) << id;
  }
  const win::DialogTemplate& info = res::ProgramInfoDialogTemplate();
  // Each group starts at its "Clear" button and the "Protection" label closes the first.
  std::vector<int> groupStarts;
  for (const win::ControlTemplate& c : info.controls) {
    if (c.style & win::WS_GROUP) groupStarts.push_back(c.id);
  }
  // A group reaches from one WS_GROUP control to the next. In template order that gives 1021 and
  // 1020, then the label with ID -1, then 1023 and 1022. Without a mark between 1020 and 1023 the
  // two pairs of radio buttons would form a single group.
  EXPECT_EQ(groupStarts, (std::vector<int>{1021, -1, 1023}));
  const win::DialogTemplate& connect = res::ConnectDialogTemplate();
  EXPECT_FALSE(connect.Find(1245)->style & win::WS_VISIBLE);
  // In contrast to the program lists of the main dialog, this list is sorted and has no extended
  // selection.
  EXPECT_TRUE(connect.Find(1246)->style & win::LBS_SORT);
  EXPECT_FALSE(connect.Find(1246)->style & win::LBS_EXTENDEDSEL);
  EXPECT_TRUE(connect.Find(1248)->style & win::CBS_DROPDOWNLIST);
}

TEST(DialogTemplates, IconControlsNameTheirIcons) {
  // Icon controls have the ID -1 and cannot be told apart by it, so they are addressed by
  // position. Adding a control ahead of one shifts these indices.
  EXPECT_EQ(res::AboutDialogTemplate().controls[0].iconId, 128);
  EXPECT_EQ(res::OverwriteDialogTemplate().controls[7].iconId, 132);
  EXPECT_EQ(res::StoreDialogTemplate().controls[7].iconId, 520);
}

TEST(Strings, AboutItemTextAndUnknownIdsEmpty) {
  // The '&' belongs to the stored text; Windows menus use it to mark the access key and do not
  // show it.
  EXPECT_EQ(res::LoadString(101), "&About D700BK...");
  EXPECT_EQ(res::LoadString(102), "");
}

// A malformed XPM (a short row, a colour key the palette lacks) draws nothing at all on screen,
// so every icon is checked for being a well-formed 32 × 32 picture.
TEST(Icons, AreWellFormed32By32Xpm) {
  // The icon numbers that the templates refer to.
  for (int id : {128, 132, 520}) {
    SCOPED_TRACE(id);
    const char* const* xpm = res::IconXpm(id);
    ASSERT_NE(xpm, nullptr);
    // The first string of an XPM holds width, height, number of colours and characters per pixel.
    // The colour lines follow, then one string for each row of pixels.
    std::istringstream header(xpm[0]);
    int w = 0, h = 0, colours = 0, perPixel = 0;
    header >> w >> h >> colours >> perPixel;
    ASSERT_EQ(w, 32);
    ASSERT_EQ(h, 32);
    // The checks below treat one character as one pixel and as one colour key, so they make sense
    // only for this value.
    ASSERT_EQ(perPixel, 1);
    std::set<char> keys;
    for (int i = 1; i <= colours; ++i) keys.insert(xpm[i][0]);
    // A set keeps duplicates once, so a key defined twice makes the count fall short.
    EXPECT_EQ(static_cast<int>(keys.size()), colours);
    std::set<char> used;
    for (int y = 0; y < h; ++y) {
      // Skips the header and the colour lines. With 5 colours, for example, row 0 is string 1 + 5
      // + 0 = 6.
      const std::string row = xpm[1 + colours + y];
      ASSERT_EQ(row.size(), 32u) << "row " << y;
      for (char ch : row) {
        EXPECT_TRUE(keys.count(ch)) << "row " << y << " key " << ch;
        used.insert(ch);
      }
    }
    // A picture that uses a single key throughout is well formed but shows nothing.
    EXPECT_GT(used.size(), 1u) << "a blank picture";
  }
  EXPECT_EQ(res::IconXpm(0), nullptr);
}

// What a screen reader calls the controls that have no text of their own: every one of them in
// every dialog is called something, and what it is called is the label a person reads beside it.
TEST(DialogTemplates, EveryControlWithoutATextIsCalledByItsLabel) {
  struct Case {
    int dialog, control;
    const char* name;
  };
  // A label that occurs once in its dialog is used alone. One that occurs twice gets the caption
  // of its group box in front: "Program List" becomes "In KXR-D700 Program List" or "In PC Program
  // List". Dialog 174 writes "KXR-D700  ID" with two blanks, and the name has one. "Infomation" is
  // spelled as in the layout.
  const Case cases[] = {
      {102, 1014, "COM Port"},
      {102, 1015, "KXR-D700 ID"},
      {102, 1000, "Connected KXR-D700"},
      {102, 1004, "In KXR-D700 Program List"},
      {102, 1002, "Dir."},
      {102, 1003, "Name"},
      {102, 1009, "Original KXR-D700"},
      {102, 1010, "In PC Program List"},
      {174, 1248, "COM Port"},
      {174, 1246, "KXR-D700 ID"},
      {1046, 1388, "Original Number"},
      {1046, 1389, "Current Program Name"},
      {1046, 1390, "Current Program Infomation"},
      {1046, 1391, "Program Select"},
      {1046, 1393, "Selected Program Name"},
      {1046, 1394, "Selected Program Infomation"},
      {134, 1000, "Program Name"},
  };
  for (const Case& c : cases) {
    const win::DialogTemplate* t = res::FindTemplate(c.dialog);
    ASSERT_NE(t, nullptr);
    for (size_t i = 0; i < t->controls.size(); ++i) {
      if (t->controls[i].id == c.control) {
        // AccessibleLabel takes a position and not an ID, hence the search through the controls.
        EXPECT_EQ(win::AccessibleLabel(*t, i), c.name) << c.dialog << "/" << c.control;
      }
    }
  }
  // Nothing shown is left without a name: a text, a label, or (bar and icons) a name of its own.
  for (int id : {100, 102, 130, 134, 174, 175, 1046}) {
    const win::DialogTemplate& t = *res::FindTemplate(id);
    for (size_t i = 0; i < t.controls.size(); ++i) {
      const win::ControlTemplate& c = t.controls[i];
      // Hidden controls cannot be met on screen, and the line and the bar carry no text or label
      // to look for.
      if (!(c.style & win::WS_VISIBLE) || c.kind == K::EtchedLine || c.kind == K::ProgressBar) {
        continue;
      }
      // An icon is named through its icon number. Any other control passes with a text of its own
      // or, failing that, with a label found for it.
      const bool named = c.kind == K::Icon ? res::IconName(c.iconId) != nullptr
                                           : !c.text.empty() || !win::AccessibleLabel(t, i).empty();
      EXPECT_TRUE(named) << "dialog " << id << ", control " << c.id << " ("
                         << win::ControlKindName(c.kind) << ")";
    }
  }
}

}  // namespace
