// Dispatching waiting window messages from inside long operations.
#pragma once

// Handles the messages that are waiting; with wait, first waits for one.
void PumpMessages(bool wait);
