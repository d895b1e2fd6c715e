#pragma once

// Closes and reopens the shared connection with the settings in memory,
// shows "DB OK" / "DB error" in the first status panel, and shows the error
// box for a failure as long as no connection has succeeded in this run. While
// it waits for a server, windows keep painting and the end signals work.
bool ConnectDatabase();

// One tick of the keep-alive timer: probes the shared connection and, when
// the probe fails, makes one reconnect attempt. A tick that comes while a
// connection is being made (or its error box is open) does nothing.
void KeepAliveTick();

// True when the program was told to end while an attachment was still
// waiting for its server: the shared connection must then be left alone, and
// the program ends without tearing down what that attachment uses.
bool ConnectionAttemptPending();
