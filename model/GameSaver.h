// The one writer of the game files for the game in play: what the start reads and what it must
// not write over, the game written while it is played, at a restart, at the close and when the
// session ends, and the lock that keeps copies of the game from writing at the same time.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BombMatrix.h"
#include "Platform.h"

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

    TGameSaver() = default;
    // Waits for an autosave that is still writing.
    ~TGameSaver();
    TGameSaver(const TGameSaver &) = delete;
    TGameSaver &operator=(const TGameSaver &) = delete;

    // The start: tidies what killed writers left, reads hscore.sav and save.sav and returns the
    // game in play. A file that cannot be read costs nothing else: its error goes to AReport,
    // the other file is read all the same, and the file is kept aside at its next write. Also
    // reports, in German, when no folder can take the saves.
    std::unique_ptr<TBombMatrix> Start(int32_t ABombRatio, TReport &AReport);

    // During play: when the game or the high score changed since they were last written and no
    // autosave is still writing, writes them in another thread from a snapshot (the window's
    // thread only takes the snapshot). A save.sav that is not this game's (another copy wrote
    // it, or the start could not load it) is passed over, never kept aside. Returns the error of
    // an earlier autosave once, when a run of failures begins; nullptr otherwise.
    std::exception_ptr Autosave(TBombMatrix &AMatrix);

    // The restart: writes the high score of AOld and returns the new game, whose high score is
    // the one written. Throws when the high score cannot be written; AOld stays in play then.
    std::unique_ptr<TBombMatrix> Restart(const TBombMatrix &AOld, int32_t ABombRatio,
                                         TReport &AReport);

    // The close and the end of the session: both files written now, save.sav first, after a
    // running autosave has ended. A save.sav that is not this game's is kept aside first (a
    // note says where). Files that already hold this game are not written again. Returns
    // whether both files hold the game now; the errors are in AReport.
    bool SaveNow(const TBombMatrix &AMatrix, TReport &AReport);

    // True while an autosave is writing in the background.
    bool IsWriting() const { return FBusy.load(std::memory_order_acquire); }

  private:
    // Ends a running autosave and takes in what it did.
    void Wait();
    // Whatever is at save.sav now may be written over: nothing, or the file this game loaded
    // or last wrote. Called with the folder lock held.
    bool MayReplaceSave() const;
    // save.sav is the very file this game loaded or last wrote.
    bool IsSeenSave() const;
    // Writes save.sav through AWrite; with AKeep, keeps what is not this game's aside first,
    // without, leaves it and returns false. Called with the folder lock held.
    template <class TWrite> bool WriteSave(TWrite AWrite, bool AKeep, TReport *AReport);
    // Writes the larger of AHighScore and what hscore.sav holds; with AKeep, a hscore.sav that
    // the start could not read is kept aside first, without, nothing is written. Returns the
    // score written. Called with the folder lock held.
    std::optional<int64_t> WriteHighScore(int64_t AHighScore, bool AKeep, TReport *AReport);
    void RunAutosave(const TBombMatrix::TSnapshot &ASnapshot, bool AWithField) noexcept;

    // save.sav: may be written over while FSeenSave is what is there (nothing, or that file).
    bool FMayReplaceSave = false;
    std::optional<MoxPlatform::TFileIdentity> FSeenSave;
    // The autosave found save.sav not this game's: it writes the high score only from then on.
    bool FSaveTaken = false;
    // hscore.sav in the data folder could not be read at the start.
    bool FHighScoreNotLoaded = false;
    // What the files hold of the game in play, when written by this writer.
    std::optional<uint64_t> FSavedRevision;
    // The revision that SaveNow last wrote to save.sav.
    std::optional<uint64_t> FWrittenAtEnd;
    std::optional<int64_t> FSavedHighScore;

    std::thread FWorker;
    std::atomic<bool> FBusy{false};
    // The outcome of the last autosave (nullptr when it worked), set by its thread and taken by
    // the next Autosave; FFailing while a run of failures has been told.
    std::optional<std::exception_ptr> FLastWrite;
    bool FFailing = false;
};
