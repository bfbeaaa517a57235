// The errors of the field model, the one place of the model's words: each what() is the message
// the player sees, word for word. The file and stream errors keep the English words the game has
// always shown; a message that tells the player what to do next (ENoSaveFolder) speaks German,
// as the window does (the window's own words: ui/Texts.h).
#pragma once

#include <stdexcept>
#include <string>

class EMoxError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A game file could not be created (folder not writable, file held open elsewhere).
class EFCreateError : public EMoxError {
  public:
    explicit EFCreateError(const std::string &AFileName)
        : EMoxError("Unable to create file \"" + AFileName + "\"") {}
};

// An existing game file could not be opened for reading.
class EFOpenError : public EMoxError {
  public:
    explicit EFOpenError(const std::string &AFileName)
        : EMoxError("Unable to open file \"" + AFileName + "\"") {}
};

// Fewer bytes were left than a read asked for.
class EReadError : public EMoxError {
  public:
    EReadError() : EMoxError("Stream read error") {}
};

// Fewer bytes could be written (or flushed to disk) than asked for.
class EWriteError : public EMoxError {
  public:
    EWriteError() : EMoxError("Stream write error") {}
};

// A saved game whose cell count is negative or beyond the store's limit.
class EInvalidCellCount : public EMoxError {
  public:
    EInvalidCellCount() : EMoxError("Invalid cell count in saved game") {}
};

// A saved game whose bomb ratio no game of ours can have (2 to 7).
class EInvalidBombRatio : public EMoxError {
  public:
    EInvalidBombRatio() : EMoxError("Invalid bomb ratio in saved game") {}
};

// No folder can take the game files: told at the start, in the player's language, while play
// may go on. ADataDir is the folder tried; empty when the environment names none.
class ENoSaveFolder : public EMoxError {
  public:
    explicit ENoSaveFolder(const std::string &ADataDir)
        : EMoxError(ADataDir.empty()
                        ? "Das Spiel kann nicht gespeichert werden: Es gibt keinen Ordner für "
                          "die Spielstände (HOME ist nicht gesetzt). Sie können weiterspielen, "
                          "doch Feld und Highscore gehen beim Beenden verloren."
                        : "Das Spiel kann nicht gespeichert werden: Im Ordner \"" + ADataDir +
                              "\" lässt sich keine Datei anlegen. Sie können weiterspielen; "
                              "gespeichert wird, sobald der Ordner wieder beschreibbar ist.") {}
};
