/*
 * Builds the window's template once, on first use; later calls share it.
 */
#include "ops/desk_window.h"

namespace ops {

const win::DialogTemplate& DeskWindowTemplate() {
  static const win::DialogTemplate t = [] {
    win::DialogTemplate d;
    d.id = 9101;
    d.caption = "d700bk";
    return d;
  }();
  return t;
}

}  // namespace ops
