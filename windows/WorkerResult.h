#pragma once
// What a service window's worker hands back to its window: with
// WM_SEND_FAILED a new record that the window deletes after showing it; with
// the transfer-done messages the worker's own record, only read.
#include <string>

struct WorkerResult {
    bool succeeded = false;
    // The message, question or leave-message that failed to go out, or the
    // line to show after a file transfer.
    std::string resultText;
    // When set, replaces the window's standard failure wording (the server
    // refused the text).
    std::string failureNotice;
};
