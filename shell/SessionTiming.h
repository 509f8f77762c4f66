#pragma once
// The session workers' intervals, read by the workers at each use. The
// program never changes them; tests shorten them here instead of waiting
// minutes for a keep-alive or a lost session.
struct SessionTiming {
    unsigned pollPauseMs = 5000;      // message poll: before the first cycle and after each
    int keepAlivePolls = 81;          // message poll: keep-alive before every 81st cycle
    unsigned dispatchIdleMs = 500;    // dispatch: longest wait on an empty queue (a push ends it)
    unsigned presencePauseMs = 5000;  // presence: pause at the start of each cycle
    unsigned contactPauseMs = 1000;   // presence: pause after each contact sent
    int heartbeatFailureLimit = 5;    // failed heartbeats in a row that lose the session
};

SessionTiming GetSessionTiming();
void SetSessionTiming(const SessionTiming& timing);
