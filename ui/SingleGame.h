// One game per save folder: the running game holds its data folder for its whole life, and a
// second start on the same folder brings that game's window to the front and ends, writing
// nothing.
#pragma once

class QWidget;

namespace SingleGame {

// Before the window is made: takes the hold of the data folder (TFolderHold), kept until the
// process ends. When a game that runs holds it and answers within ShowRequestWaitMs, returns
// false: that game shows its window, and this start is to end at once. Otherwise true, with the
// folder held or, where it cannot be (a holder that does not answer, a lock file that is no
// file, a file system without locks), played without the hold; a note on standard error says
// which.
bool HoldFolderOrHandOver();

// Once the window is made: answers the requests of second starts by bringing AWindow (and a
// box open over it) to the front, and takes the hold when a holder that did not answer has
// gone.
void AnswerSecondStarts(QWidget *AWindow);

} // namespace SingleGame
