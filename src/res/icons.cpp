/*
 * Holds the tool's pictures as tables of strings and hands them out by icon ID. IconXpm returns
 * the rows to draw and IconName the words to go with them; the two switches cover the same three
 * IDs and have to be kept in step. Each table opens with a header string of width, height, number
 * of colours and characters per pixel, then the colour rows, then one string per pixel line. The
 * tables carry no length or end mark, so a reader takes the number of strings from the header. The
 * data is static, so callers free nothing.
 */
#include "res/icons.h"

#include "res/resource.h"

namespace res {
namespace {

// 32 × 32 pictures in XPM form; "None" is the transparent colour.
const char* const kApplicationIcon[] = {"32 32 10 1",
                                        ". c None",
                                        "k c #000000",
                                        "g c #C0C0C0",
                                        "w c #FFFFFF",
                                        "G c #00C000",
                                        "D c #005000",
                                        "d c #606060",
                                        "r c #FF0000",
                                        "b c #2050C0",
                                        "s c #D8D8D8",
                                        "................................",
                                        "................................",
                                        "................................",
                                        ".kkkkkkkkkkkkkkkkkkkkkkkkkkkkkk.",
                                        ".kwwwwwwwwwwwwwwwwwwwwwwwwwwwwk.",
                                        ".kggggggggggggggggggggggggggggk.",
                                        ".kggkkkkkkkkkkkgggggggggggggggk.",
                                        ".kggkGGGGGGGGGkgggdwdggdwdggrgk.",
                                        ".kggkGDGDGDGDGkgggdddggdddggggk.",
                                        ".kggkGDGDGDGDGkgggdddggdddggggk.",
                                        ".kggkGGGGGGGGGkgggdddggdddggGgk.",
                                        ".kggkkkkkkkkkkkgggggggggggggggk.",
                                        ".kggggggggggggggggggggggggggggk.",
                                        ".kggggggggggggggggggggggggggggk.",
                                        ".kkkkkkkkkkkkkkkkkkkkkkkkkkkkkk.",
                                        "........kk......................",
                                        "........kk...kkkkkkkkkkkkkkkkkk.",
                                        "........kk...kbbssssssssssssbbk.",
                                        "......kkkkkk.kbbssssssssbbbsbbk.",
                                        ".......kkkk..kbbssssssssbbbsbbk.",
                                        "........kk...kbbssssssssbbbsbbk.",
                                        ".............kbbssssssssbbbsbbk.",
                                        ".............kbbssssssssssssbbk.",
                                        ".............kbbbbbbbbbbbbbbbbk.",
                                        ".............kbbbbbbbbbbbbbbbbk.",
                                        ".............kbkkkkkkkkkkkkkkbk.",
                                        ".............kbkwwwwwwwwwwwwkbk.",
                                        ".............kbkwddddddddddwkbk.",
                                        ".............kbkwwwwwwwwwwwwkbk.",
                                        ".............kbkwddddddddddwkbk.",
                                        ".............kbkkkkkkkkkkkkkkbk.",
                                        ".............kkkkkkkkkkkkkkkkkk."};

// The header "32 32 10 1" announces 10 colours of one character each, so the table is 1 + 10 + 32
// = 43 strings. A colour row added without raising the 10 would be taken for the first pixel line;
// a pixel line removed would send a reader past the end of the array. Letters belong to their own
// table: s is #D8D8D8 in the application icon and #C0C0C0 here. In the red disc the two white
// columns form an exclamation mark, and the one line where red runs across them parts the stroke
// from the dot.
const char* const kReadOnlyIcon[] = {"32 32 10 1",
                                     ". c None",
                                     "k c #000000",
                                     "w c #FFFFFF",
                                     "s c #C0C0C0",
                                     "l c #8080FF",
                                     "y c #F0C000",
                                     "P c #FF80A0",
                                     "o c #E0B080",
                                     "R c #E00000",
                                     "M c #900000",
                                     "................................",
                                     "................................",
                                     "....kkkkkkkkkkkkk...............",
                                     "....kwwwwwwwwwwwkk..............",
                                     "....kwwwwwwwwwwwksk.............",
                                     "....kwwwwwwwwwwwkssk............",
                                     "....kwwwwwwwwwwwksssk...........",
                                     "....kwwwwwwwwwwwkssssk..........",
                                     "....kwwwwwwwwwwwwwwwwk..........",
                                     "....kwwwwwwwwwwwwwwwwk..........",
                                     "....kwwwwwwwwwwwwwwwwk..........",
                                     "....kwwlllllllllllwwwk..........",
                                     "....kwwwwwwwwwwwwwwwwk..........",
                                     "....kwwwwwwwwwwwwwwwwkPPPk......",
                                     "....kwwlllllllllllwwkPPPk.......",
                                     "....kwwwwwwwwwwwwwwkyyyk........",
                                     "....kwwwwwwwwwwwwwkyyyk.........",
                                     "....MRwwRMlllllllkyyyk..........",
                                     "..MRRRwwRRRMwwwwkyyykk..........",
                                     "..RRRRwwRRRRwwwkyyykwk..........",
                                     ".MRRRRwwRRRRMlkyyykwwk..........",
                                     ".RRRRRwwRRRRRkyyykwwwk..........",
                                     ".RRRRRwwRRRRRyyykwwwwk..........",
                                     ".RRRRRwwRRRRRyykllwwwk..........",
                                     ".RRRRRwwRRRRRykwwwwwwk..........",
                                     ".MRRRRRRRRRRMkwwwwwwwk..........",
                                     "..RRRRwwRRRRkwwwwwwwwk..........",
                                     "..MRRRwwRRRMwwwwwwwwwk..........",
                                     "....MRRRRMwwwwwwwwwwwk..........",
                                     "....kkkkkkkkkkkkkkkkkk..........",
                                     "................................",
                                     "................................"};

// Only 2 colours, so 1 + 2 + 32 = 35 strings; code that counted on the 43 of the other two tables
// would read past the end. The shaft is 8 pixels wide over 12 lines, and the head loses a pixel on
// each side per line, 26, 24, 22 and so on down to 6, which takes 11 lines. With 1 blank line
// above and 8 below, that is 32. A longer arrow has to take its lines from the blank ones.
const char* const kArrowDownIcon[] = {"32 32 2 1",
                                      ". c None",
                                      "k c #000000",
                                      "................................",
                                      "............kkkkkkkk............",
                                      "............kkkkkkkk............",
                                      "............kkkkkkkk............",
                                      "............kkkkkkkk............",
                                      "............kkkkkkkk............",
                                      "............kkkkkkkk............",
                                      "............kkkkkkkk............",
                                      "............kkkkkkkk............",
                                      "............kkkkkkkk............",
                                      "............kkkkkkkk............",
                                      "............kkkkkkkk............",
                                      "............kkkkkkkk............",
                                      "...kkkkkkkkkkkkkkkkkkkkkkkkkk...",
                                      "....kkkkkkkkkkkkkkkkkkkkkkkk....",
                                      ".....kkkkkkkkkkkkkkkkkkkkkk.....",
                                      "......kkkkkkkkkkkkkkkkkkkk......",
                                      ".......kkkkkkkkkkkkkkkkkk.......",
                                      "........kkkkkkkkkkkkkkkk........",
                                      ".........kkkkkkkkkkkkkk.........",
                                      "..........kkkkkkkkkkkk..........",
                                      "...........kkkkkkkkkk...........",
                                      "............kkkkkkkk............",
                                      ".............kkkkkk.............",
                                      "................................",
                                      "................................",
                                      "................................",
                                      "................................",
                                      "................................",
                                      "................................",
                                      "................................",
                                      "................................"};

}  // namespace

// The result is a string literal or nullptr, and building a std::string from nullptr is undefined,
// so callers test it before use. An icon added to IconXpm but not here would be drawn without
// words for a screen reader.
const char* IconName(int id) {
  switch (id) {
    case IDR_MAINFRAME:
      // The caption of the main dialog's template holds the same words as a separate literal, so a
      // change of title has to be made in both places.
      return "KXR-D700 Data Back Up Tool";
    case IDI_READ_ONLY:
      return "Read only";
    case IDI_ARROW_DOWN:
      // Tells what the arrow means, not what it looks like: in the Store (1) template it stands
      // between the current program above and the selected program below.
      return "Into";
    default:
      return nullptr;
  }
}

// The chosen array decays to a pointer to its first string, so its size is lost: 35 strings and 43
// look alike to the caller. The same ID gives the same pointer on each call, so the pointer can
// serve to recognise a picture already converted.
const char* const* IconXpm(int id) {
  switch (id) {
    case IDR_MAINFRAME:
      return kApplicationIcon;
    case IDI_READ_ONLY:
      return kReadOnlyIcon;
    case IDI_ARROW_DOWN:
      return kArrowDownIcon;
    // An iconId of 0, which the templates give to controls that are not icons, ends up here, since
    // the IDs in use are 128, 132 and 520.
    default:
      return nullptr;
  }
}

}  // namespace res
