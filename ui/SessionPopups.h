#pragma once
// The pop-ups that the windows of a session open over themselves: message
// boxes, pickers, menus, common dialogs, the screen capture.

// Closes, as if cancelled, every pop-up of this thread: each kit window that
// is a pop-up or owned gets WM_CLOSE, each dialog (a message box, the open-file
// dialog) IDCANCEL; and the message boxes that the program's other threads
// show (a worker's store box) IDCANCEL. Posted, so that a modal run returns
// from its own loop before anything posted after this call (the windows under
// the run) arrives.
void CloseSessionPopups();
