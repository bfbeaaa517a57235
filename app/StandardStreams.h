// The process's standard streams made safe for the game's notes, first thing at start.
#pragma once

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no file or connection
// opened later (the X connection) takes that number and receives the game's notes; and ignores
// SIGPIPE, so that a reader of standard error that has gone makes a note fail, not end the game
// before its files are written. Nothing to do on Windows.
void PrepareStandardStreams() noexcept;
