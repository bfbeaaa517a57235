// The one writer of the game files for the game in play: what the start reads and what it must
// not write over, the game written while it is played (what changed, into the journal beside
// save.sav), at a restart, at the close and when the session ends. Every write runs on one
// writer thread made with the saver.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BombMatrix.h"
#include "Platform.h"
#include "SaveJournal.h"
#include "SaveWriter.h"

class TGameSaver {
  public:
    // What the window tells the player: errors to show, notes for standard error.
    struct TReport {
        std::vector<std::exception_ptr> Errors;
        std::vector<std::string> Notes;
    };

    // How often the window offers the game to Autosave, in milliseconds of play: a crash or a
    // power cut loses at most this much.
    static constexpr int IntervalMs = 3000;

    // The writer's decisions, as data. What is at the place of a game file before a write:
    enum class TFile { Save, HighScore, Journal };
    enum class TFound {
        Nothing, // no file
        Ours,    // the file this game loaded or last wrote, as it left it
        Another, // a file another copy of the game wrote since
        Unread,  // a file the start could not load (damaged, a newer version's, not this game's)
    };
    enum class TWhen { Autosave, End };
    enum class TStep { Write, KeepAsideFirst, Leave };
    // What a write does to AFile: write over it, keep what is there aside first (a note says
    // where), or leave it and write nothing there.
    static TStep StepFor(TFile AFile, TFound AFound, TWhen AWhen);

    // How an end writes: the close and a quit request fold the game into save.sav; the end of
    // a Windows session only flushes the journal (Windows ends a program that takes longer),
    // and the next start folds it.
    enum class TEnd { Close, SessionEnd };

    TGameSaver() = default;
    ~TGameSaver() = default;
    TGameSaver(const TGameSaver &) = delete;
    TGameSaver &operator=(const TGameSaver &) = delete;

    // The start: tidies what killed writers left, reads hscore.sav, save.sav and the journal
    // beside it, and returns the game in play. A file that cannot be read costs nothing else:
    // its error goes to AReport, the other file is read all the same, and the file is kept
    // aside at its next write. Also reports, in German, when no folder can take the saves.
    std::unique_ptr<TBombMatrix> Start(int32_t ABombRatio, TReport &AReport);

    // During play: when the game or the high score changed since they were last written and
    // the writer is free, hands a snapshot to the writer (the window's thread only takes it,
    // and never waits). The writer appends what changed to the journal, or folds the game into
    // save.sav when the journal has grown large or save.sav is not the journal's. Returns the
    // error of an earlier autosave once, when a run of failures begins; nullptr otherwise.
    // The notes of the earlier autosave (files it kept aside) are added to ANotes.
    std::exception_ptr Autosave(TBombMatrix &AMatrix, std::vector<std::string> *ANotes = nullptr);

    // The restart: writes the high score of AOld and returns the new game, whose high score is
    // the one written. Throws when the high score cannot be written; AOld stays in play then.
    std::unique_ptr<TBombMatrix> Restart(const TBombMatrix &AOld, int32_t ABombRatio,
                                         TReport &AReport);

    // The close and the end of the session: both files written now, save.sav first, after a
    // running write has ended (waiting at most TSaveWriter::EndWaitMs). A save.sav that is not
    // this game's is kept aside first (a note says where). Files that already hold this game
    // are not written again. Returns whether the files hold the game now; the errors are in
    // AReport.
    bool SaveNow(TBombMatrix &AMatrix, TReport &AReport, TEnd AEnd = TEnd::Close);

    // What stops an autosave's fold when the game ends meanwhile.
    struct EFoldStopped {};

    // True while the writer writes.
    bool IsWriting() const { return FWriter.IsBusy(); }
    // True when the writer has its own thread (false only when the system refused one).
    bool HasWriterThread() const { return FWriter.HasThread(); }

  private:
    // What is at each file's place now.
    TFound SaveFound() const;
    TFound HighScoreFound() const;
    TFound JournalFound() const;
    // Keeps the file aside as StepFor says; false when the write must leave it.
    bool MakeRoom(TFile AFile, const std::string &AFileName, TFound AFound, TWhen AWhen,
                  TReport *AReport);
    // Writes the game of ASnapshot with the changes taken from the model so far: appends
    // them to the journal, or folds (AFold, or whenever the journal cannot take them).
    // Returns false when the step for save.sav leaves it.
    bool WriteGame(const TBombMatrix::TSnapshot &ASnapshot, TWhen AWhen, bool AFold,
                   TReport *AReport);
    // Writes the game whole into save.sav, and the journal goes; with AOnlyIfFree only while
    // no save.sav is there (false when one came meanwhile).
    bool Fold(const TBombMatrix::TSnapshot &ASnapshot, bool AOnlyIfFree);
    // False, with nothing written, when the record would make the journal too large.
    bool AppendToJournal(const TBombMatrix::TSnapshot &ASnapshot);
    // Writes the larger of AHighScore and what hscore.sav holds, as StepFor says. Returns the
    // score written, nullopt when it left the file.
    std::optional<int64_t> WriteHighScore(int64_t AHighScore, TWhen AWhen, TReport *AReport);
    // Takes what the model changed into the writer's own record of it (called while the
    // writer is free).
    void TakeChanges(TBombMatrix &AMatrix);
    void RunAutosave(const TBombMatrix::TSnapshot &ASnapshot, bool AWithField) noexcept;

    // save.sav: may be written over while FSeenSave is what is there (nothing, or that file).
    bool FMayReplaceSave = false;
    std::optional<MoxPlatform::TFileIdentity> FSeenSave;
    // The save.sav the start could not load, while it is there unchanged.
    std::optional<MoxPlatform::TFileIdentity> FUnreadSave;
    // hscore.sav in the data folder could not be read at the start.
    bool FHighScoreNotLoaded = false;
    // What the files hold of the game in play, when written by this writer.
    std::optional<uint64_t> FSavedRevision;
    // The revision that SaveNow last wrote to save.sav.
    std::optional<uint64_t> FWrittenAtEnd;
    std::optional<int64_t> FSavedHighScore;

    // The journal: the name of the save.sav it belongs to (the one this game loaded or last
    // wrote whole), the journal open for appending, and a journal the start found that is not
    // that save.sav's (kept aside at the next write).
    std::optional<MoxJournal::TSaveName> FBase;
    std::unique_ptr<MoxJournal::TJournal> FJournal;
    std::optional<MoxPlatform::TFileIdentity> FUnreadJournal;
    // What changed since the files last took the game: pages, and the cell count written.
    TCellStore::TPageSet FChanged = TCellStore::TPageSet(size_t(TCellStore::MaxPages / 64), 0);
    bool FWholeChanged = true;
    int64_t FWrittenCells = 0;

    // The outcome of the last autosave (nullptr when it worked), set by the writer and taken by
    // the next Autosave; FFailing while a run of failures has been told.
    std::optional<std::exception_ptr> FLastWrite;
    bool FFailing = false;
    std::vector<std::string> FAutosaveNotes;
    std::atomic<bool> FStopFold{false};

    // Last: its thread ends before anything it writes with goes.
    TSaveWriter FWriter;
};
