#pragma once
// The end of the process, in this order: the notice library is freed, the
// session state drops what it holds, libcurl is cleaned up with no transfer
// left inside it, and the sign-on library's Exit runs last. Called once the
// message loop has ended; the static bindings then find nothing left to free.
// False when a transfer stayed inside libcurl and its clean-up was left to the
// end of the process.
bool ReleaseProcessLibraries();
