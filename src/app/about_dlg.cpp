/*
 * Supplies only the template; win::CDialog provides all the behaviour.
 */
#include "app/about_dlg.h"

#include "res/templates.h"

namespace app {

CAboutDlg::CAboutDlg(win::Host& host) : win::CDialog(host, res::AboutDialogTemplate()) {}

}  // namespace app
