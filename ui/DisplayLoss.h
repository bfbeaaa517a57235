// Qt's Wayland platform ends the process with _exit() when the connection to the compositor
// breaks (the compositor crashed or was restarted, the session ended): no atexit function and no
// destructor runs after it, so the game would be lost. Its last word before that is a warning,
// and that is where the game is saved.
#pragma once

using TDisplayLossSave = void (*)() noexcept;

// Installs a Qt message handler that runs ASave on the GUI thread when Qt reports the loss of
// its Wayland connection, before the reporting thread goes on to end the process; every message
// still reaches the handler that was there before. Called again, it replaces the save (and
// forgets that one has run); nullptr puts the previous handler back.
void InstallDisplayLossSave(TDisplayLossSave ASave);
