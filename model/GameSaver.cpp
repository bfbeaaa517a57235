// The writer of the game files during play and at its ends; GameFiles.h has the file rules,
// SaveJournal.h the journal.
#include "GameSaver.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <thread>

#include "Errors.h"
#include "FileStream.h"
#include "GameFiles.h"

using MoxJournal::TJournal;
using MoxJournal::TSaveName;

namespace {

std::string KeptNote(const std::string &AFileName, const std::string &AKept) {
    return "\"" + AFileName + "\" was not loaded, so it is kept as \"" + AKept + "\"";
}

// The journal is folded into save.sav once it holds a quarter of the field: the fold costs the
// field, the journal's appends cost what changed, so folds stay rare and the journal small.
// Below a megabyte the journal is no burden to anyone.
constexpr uint64_t MinJournalLimit = uint64_t(1) << 20;
uint64_t JournalLimit(int64_t ACells) {
    return std::max<uint64_t>(MinJournalLimit, uint64_t(ACells) / 4);
}

// Only Windows gives a program too little time at the end of a session to write a large field;
// a field this small is written whole in a fraction of a second, and save.sav stays whole.
#ifdef _WIN32
constexpr bool SessionEndFlushesTheJournal = true;
#else
constexpr bool SessionEndFlushesTheJournal = false;
#endif
constexpr int64_t SessionEndFoldCells = int64_t(32) << 20;

// The bytes of a fold go through here: an end of the game that comes while an autosave folds
// stops the fold between two writes, and the journal, untouched by it, still holds the game.
class TStoppableStream : public TStream {
  public:
    TStoppableStream(TStream &ANext, const std::atomic<bool> &AStop) : FNext(ANext), FStop(AStop) {}
    void ReadBuffer(void *, size_t) override { throw EReadError(); }
    void WriteBuffer(const void *ABuffer, size_t ACount) override {
        if (FStop.load(std::memory_order_relaxed))
            throw TGameSaver::EFoldStopped();
        FNext.WriteBuffer(ABuffer, ACount);
    }

  private:
    TStream &FNext;
    const std::atomic<bool> &FStop;
};

} // namespace

TGameSaver::TStep TGameSaver::StepFor(TFile AFile, TFound AFound, TWhen AWhen) {
    switch (AFound) {
    case TFound::Nothing:
    case TFound::Ours:
        return TStep::Write;
    case TFound::Unread:
        // An unread high score waits for an end: the autosave has no word for the player.
        return AFile == TFile::HighScore && AWhen == TWhen::Autosave ? TStep::Leave
                                                                     : TStep::KeepAsideFirst;
    case TFound::Another:
        // Another copy's high score is merged (the larger stays); another copy's save.sav is
        // kept aside by an end, while the autosave leaves it: two copies without a lock would
        // otherwise keep each other's games aside every few seconds.
        if (AFile == TFile::HighScore)
            return TStep::Write;
        return AFile == TFile::Save && AWhen == TWhen::Autosave ? TStep::Leave
                                                                : TStep::KeepAsideFirst;
    }
    return TStep::Leave;
}

TGameSaver::TFound TGameSaver::SaveFound() const {
    const std::string Save = SaveFilePath();
    if (!MoxPlatform::IsExistingFile(Save))
        return TFound::Nothing;
    // The same file as at the load or the last write: size, modification time and identity
    // unchanged. A file that appeared where there was none, or that another copy wrote since,
    // is not.
    const auto Identity = MoxPlatform::FileIdentity(Save);
    if (FUnreadSave && Identity == FUnreadSave)
        return TFound::Unread;
    if (FMayReplaceSave && FSeenSave && Identity == FSeenSave)
        return TFound::Ours;
    return TFound::Another;
}

TGameSaver::TFound TGameSaver::HighScoreFound() const {
    if (!MoxPlatform::IsExistingFile(HighScoreFilePath()))
        return TFound::Nothing;
    return FHighScoreNotLoaded ? TFound::Unread : TFound::Ours;
}

TGameSaver::TFound TGameSaver::JournalFound() const {
    const std::string Journal = JournalFilePath();
    if (!MoxPlatform::IsExistingFile(Journal))
        return TFound::Nothing;
    if (FJournal && FJournal->IsAt())
        return TFound::Ours;
    if (FUnreadJournal && MoxPlatform::FileIdentity(Journal) == FUnreadJournal)
        return TFound::Unread;
    return TFound::Another;
}

bool TGameSaver::MakeRoom(TFile AFile, const std::string &AFileName, TFound AFound, TWhen AWhen,
                          TReport *AReport) {
    const TStep Step = StepFor(AFile, AFound, AWhen);
    if (Step == TStep::Leave)
        return false;
    // Another copy that has just written the file may hold it open a moment longer (Windows
    // moves no file that is open): a few tries, a few milliseconds apart.
    for (int Try = 0; Step == TStep::KeepAsideFirst; ++Try) {
        try {
            const std::string Kept = KeepAside(AFileName);
            if (AReport)
                AReport->Notes.push_back(KeptNote(AFileName, Kept));
            break;
        } catch (const EFCreateError &) {
            // Gone meanwhile (another copy kept it aside first): nothing to keep.
            if (!MoxPlatform::IsExistingFile(AFileName))
                break;
            if (Try == 20)
                throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // From here on, what is at the place is no other game's: if the write fails, the next one
    // may go ahead.
    switch (AFile) {
    case TFile::Save:
        FUnreadSave.reset();
        FMayReplaceSave = true;
        // Whatever came to the place since it was looked at is not this game's.
        if (AFound != TFound::Ours)
            FSeenSave.reset();
        break;
    case TFile::HighScore:
        FHighScoreNotLoaded = false;
        break;
    case TFile::Journal:
        FUnreadJournal.reset();
        break;
    }
    return true;
}

std::unique_ptr<TBombMatrix> TGameSaver::Start(int32_t ABombRatio, TReport &AReport) {
    FWriter.WaitIdle(TSaveWriter::EndWaitMs);
    // Leftovers of killed saves are as large as a game and of no use to anyone. Without a data
    // folder there is nothing of the game's to tidy (never the current folder).
    if (!DataDir().empty())
        RemoveStaleTemporaryFiles(DataDir());
    // Settled before anything can fail: a save.sav that this run does not load is still the
    // player's field and must not be written over. The game is read from beside the executable
    // when the data folder has none yet; what counts is the file that a save would replace.
    const std::string Save = SaveFilePath();
    FSeenSave = MoxPlatform::FileIdentity(Save);
    FMayReplaceSave = !MoxPlatform::IsExistingFile(Save);
    FUnreadSave.reset();
    FHighScoreNotLoaded = false;
    FSavedRevision.reset();
    FSavedHighScore.reset();
    FWrittenAtEnd.reset();
    FBase.reset();
    FJournal.reset();
    FUnreadJournal.reset();
    std::fill(FChanged.begin(), FChanged.end(), 0);
    FWholeChanged = true;
    FWrittenCells = 0;

    int64_t HighScore = 0;
    const std::string HighScoreFrom = HighScoreFileReadPath();
    try {
        int64_t Value = 0;
        bool Whole = true;
        if (TBombMatrix::ReadHighScoreFile(HighScoreFrom, Value, Whole)) {
            if (!Whole)
                throw EReadError();
            HighScore = Value;
            if (HighScoreFrom == HighScoreFilePath())
                FSavedHighScore = Value;
        }
    } catch (...) {
        AReport.Errors.push_back(std::current_exception());
        FHighScoreNotLoaded = HighScoreFrom == HighScoreFilePath();
    }

    auto Matrix = std::make_unique<TBombMatrix>(ABombRatio, HighScore);
    const std::string LoadFrom = SaveFileReadPath();
    const bool FromSave = LoadFrom == Save && MoxPlatform::IsExistingFile(Save);
    try {
        if (MoxPlatform::IsExistingFile(LoadFrom)) {
            // Summed while it is read: the journal names the save.sav it belongs to this way.
            TFileStream File(LoadFrom);
            MoxJournal::TSummingStream Summed(&File);
            if (Matrix->LoadFromStream(Summed) && FromSave) {
                FMayReplaceSave = true;
                FSavedRevision = Matrix->GetRevision();
                FBase = Summed.Name();
            }
        }
    } catch (...) {
        AReport.Errors.push_back(std::current_exception());
    }
    if (FromSave && !FBase)
        FUnreadSave = FSeenSave;
    // What was loaded is on disk already; only a journal replayed onto it is not in save.sav.
    Matrix->TakeChanges();
    FWholeChanged = !FBase;
    FWrittenCells = Matrix->GetCellCount();

    const std::string Journal = JournalFilePath();
    if (!DataDir().empty() && MoxPlatform::IsExistingFile(Journal)) {
        const auto Identity = MoxPlatform::FileIdentity(Journal);
        try {
            const MoxJournal::TReplay Replay = MoxJournal::Replay(Journal, FBase, *Matrix);
            switch (Replay.Finding) {
            case MoxJournal::TFinding::Applied:
                // Folded by the first write: save.sav is then whole again.
                FWholeChanged = true;
                FSavedRevision.reset();
                FJournal = std::make_unique<TJournal>(Journal, *FBase, Replay.Salt, Replay.Records,
                                                      Replay.ValidBytes);
                break;
            case MoxJournal::TFinding::Folded:
                MoxPlatform::RemoveFileQuietly(Journal);
                break;
            case MoxJournal::TFinding::None:
            case MoxJournal::TFinding::Foreign:
                FUnreadJournal = Identity;
                break;
            }
        } catch (...) {
            AReport.Errors.push_back(std::current_exception());
            FUnreadJournal = Identity;
        }
    }
    // Told once: the autosaves that fail for the same reason begin a run of failures that the
    // player has heard of already.
    FFailing = !CanCreateFileBeside(Save);
    FLastWrite.reset();
    FAutosaveNotes.clear();
    if (FFailing)
        AReport.Errors.push_back(std::make_exception_ptr(ENoSaveFolder(DataDir())));
    return Matrix;
}

void TGameSaver::TakeChanges(TBombMatrix &AMatrix) {
    TBombMatrix::TChanges Changes = AMatrix.TakeChanges();
    FWholeChanged = FWholeChanged || Changes.Whole;
    for (size_t I = 0; I < FChanged.size() && I < Changes.Pages.size(); ++I)
        FChanged[I] |= Changes.Pages[I];
}

bool TGameSaver::WriteGame(const TBombMatrix::TSnapshot &ASnapshot, TWhen AWhen, bool AFold,
                           TReport *AReport) {
    RemakeDataDir();
    const TFound Save = SaveFound();
    if (!MakeRoom(TFile::Save, SaveFilePath(), Save, AWhen, AReport))
        return false;
    // A journal at its place that is not this game's is kept, never appended to or removed.
    if (const TFound Journal = JournalFound();
        Journal == TFound::Unread || Journal == TFound::Another)
        MakeRoom(TFile::Journal, JournalFilePath(), Journal, AWhen, AReport);
    const bool MayAppend =
        !AFold && !FWholeChanged && FBase && Save == TFound::Ours &&
        (FJournal ? FJournal->StillThere() : !MoxPlatform::IsExistingFile(JournalFilePath()));
    if (!MayAppend || !AppendToJournal(ASnapshot)) {
        // Only the file this game owns is replaced; anything else takes a free name only, so
        // that copies of the game without the folder's lock, writing at the same moment, never
        // write over each other's game: a save.sav that came meanwhile is decided on again. A
        // copy that writes without pause would leave no free moment: after a few rounds the
        // file kept aside just before is replaced, as an older version of the game did.
        // Windows moves nothing onto a file that another copy has just put in place and still
        // holds open: a refused move is tried again a few milliseconds later.
        constexpr int FreeNameRounds = 4, Rounds = 10;
        TFound Now = Save;
        for (int Round = 0;; ++Round) {
            try {
                if (Fold(ASnapshot, Now != TFound::Ours && Round < FreeNameRounds))
                    break;
            } catch (const EFCreateError &) {
                if (Round >= Rounds)
                    throw;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            Now = SaveFound();
            if (!MakeRoom(TFile::Save, SaveFilePath(), Now, AWhen, AReport))
                return false;
        }
    }
    std::fill(FChanged.begin(), FChanged.end(), 0);
    FWholeChanged = false;
    FWrittenCells = ASnapshot.Cells.Count;
    return true;
}

bool TGameSaver::AppendToJournal(const TBombMatrix::TSnapshot &ASnapshot) {
    // The changed pages below the first page of new cells, then every page from there on.
    const int64_t Cells = ASnapshot.Cells.Count;
    const uint64_t End = (uint64_t(Cells) + TCellStore::PageSize - 1) >> TCellStore::PageBits;
    const uint64_t FirstNew =
        Cells > FWrittenCells ? uint64_t(FWrittenCells) >> TCellStore::PageBits : End;
    MoxJournal::TPages Pages;
    for (size_t W = 0; W < FChanged.size() && W * 64 < FirstNew; ++W)
        for (uint64_t Bits = FChanged[W]; Bits != 0; Bits &= Bits - 1) {
            const uint64_t Page = W * 64 + uint64_t(std::countr_zero(Bits));
            if (Page < FirstNew)
                Pages.push_back(uint32_t(Page));
        }
    for (uint64_t Page = FirstNew; Page < End; ++Page)
        Pages.push_back(uint32_t(Page));
    const uint64_t Size = (FJournal ? FJournal->Size() : 0) + TJournal::RecordSize(Pages.size());
    if (Size > JournalLimit(Cells))
        return false;
    if (FJournal)
        FJournal->Append(ASnapshot, Pages);
    else
        FJournal = std::make_unique<TJournal>(JournalFilePath(), *FBase, ASnapshot, Pages);
    return true;
}

bool TGameSaver::Fold(const TBombMatrix::TSnapshot &ASnapshot, bool AOnlyIfFree) {
    const std::string Save = SaveFilePath();
    TSaveName Folded;
    // Order: the new save.sav on disk, then the journal's word that it holds the journal's
    // game, then the new save.sav in place, then the journal gone. A kill between any two
    // steps leaves a save.sav and a journal that the start puts together into the last game.
    const bool Written = WriteFileReplacing(
        Save,
        [&](TStream &AStream) {
            TStoppableStream Stoppable(AStream, FStopFold);
            MoxJournal::TSummingStream Summed(&Stoppable);
            ASnapshot.SaveToStream(Summed);
            Folded = Summed.Name();
        },
        [&] {
            if (FJournal && FJournal->StillThere())
                FJournal->AppendFolded(ASnapshot, Folded);
        },
        AOnlyIfFree);
    if (!Written)
        return false;
    FSeenSave = MoxPlatform::FileIdentity(Save);
    FMayReplaceSave = true;
    FUnreadSave.reset();
    FBase = Folded;
    if (FJournal) {
        const bool Mine = FJournal->IsAt();
        FJournal.reset();
        if (Mine)
            MoxPlatform::RemoveFileQuietly(JournalFilePath());
    }
    return true;
}

std::optional<int64_t> TGameSaver::WriteHighScore(int64_t AHighScore, TWhen AWhen,
                                                  TReport *AReport) {
    if (!MakeRoom(TFile::HighScore, HighScoreFilePath(), HighScoreFound(), AWhen, AReport))
        return std::nullopt;
    return TBombMatrix::WriteLargerHighScore(AHighScore);
}

std::exception_ptr TGameSaver::Autosave(TBombMatrix &AMatrix, std::vector<std::string> *ANotes) {
    if (FWriter.IsBusy())
        return nullptr;
    // The last write's outcome: a failure is told when a run of failures begins; only a write
    // that worked ends the run (rounds that wrote nothing leave it as it is).
    std::exception_ptr Told;
    if (FLastWrite) {
        if (*FLastWrite && !FFailing)
            Told = *FLastWrite;
        FFailing = *FLastWrite != nullptr;
        FLastWrite.reset();
    }
    if (ANotes)
        ANotes->insert(ANotes->end(), FAutosaveNotes.begin(), FAutosaveNotes.end());
    FAutosaveNotes.clear();

    const bool WithField = FSavedRevision != AMatrix.GetRevision();
    const bool WithScore = !FHighScoreNotLoaded && FSavedHighScore != AMatrix.GetPoints(1);
    if (!WithField && !WithScore)
        return Told;
    try {
        struct TJobData {
            TGameSaver *Saver;
            bool WithField;
            TBombMatrix::TSnapshot Snapshot;
        };
        auto Data = std::make_shared<TJobData>(TJobData{this, WithField, {}});
        if (WithField) {
            // The snapshot shares the cells: the writer reads them while play goes on.
            Data->Snapshot = AMatrix.Snapshot();
            TakeChanges(AMatrix);
        }
        Data->Snapshot.HighScore = AMatrix.GetPoints(1);
        TSaveWriter::TJob Job = [Data] {
            Data->Saver->RunAutosave(Data->Snapshot, Data->WithField);
        };
        FWriter.TryPost(Job);
    } catch (...) {
        FLastWrite = std::current_exception();
    }
    return Told;
}

void TGameSaver::RunAutosave(const TBombMatrix::TSnapshot &ASnapshot, bool AWithField) noexcept {
    FLastWrite = nullptr;
    try {
        TReport Report;
        try {
            if (AWithField && WriteGame(ASnapshot, TWhen::Autosave, false, &Report))
                FSavedRevision = ASnapshot.Revision;
            if (WriteHighScore(ASnapshot.HighScore, TWhen::Autosave, &Report))
                FSavedHighScore = ASnapshot.HighScore;
        } catch (const EFoldStopped &) {
            // The end that stopped it writes the game itself.
        } catch (...) {
            FLastWrite = std::current_exception();
        }
        FAutosaveNotes.insert(FAutosaveNotes.end(), Report.Notes.begin(), Report.Notes.end());
    } catch (...) {
        // The notes could not be kept (memory ran out): the kept files are there all the same.
    }
}

std::unique_ptr<TBombMatrix> TGameSaver::Restart(const TBombMatrix &AOld, int32_t ABombRatio,
                                                 TReport &AReport) {
    struct TJobData {
        TReport Report;
        std::optional<int64_t> Written;
        std::exception_ptr Error;
    };
    auto Data = std::make_shared<TJobData>();
    const int64_t OldHighScore = AOld.GetPoints(1);
    // The old game's fold is of no use any more: the new game's first write folds.
    FStopFold.store(true);
    const bool Idle = FWriter.WaitIdle(TSaveWriter::EndWaitMs);
    FStopFold.store(false);
    const bool Ran =
        Idle && FWriter.Run(
                    [this, Data, OldHighScore] {
                        try {
                            Data->Written = WriteHighScore(OldHighScore, TWhen::End, &Data->Report);
                        } catch (...) {
                            Data->Error = std::current_exception();
                        }
                    },
                    TSaveWriter::EndWriteWaitMs);
    if (!Ran)
        throw EFCreateError(HighScoreFilePath());
    AReport.Notes.insert(AReport.Notes.end(), Data->Report.Notes.begin(), Data->Report.Notes.end());
    if (Data->Error)
        std::rethrow_exception(Data->Error);
    const int64_t HighScore = *Data->Written;
    auto Matrix = std::make_unique<TBombMatrix>(ABombRatio, HighScore);
    // The new field is not on disk yet; the high score is. Its first write folds: the old
    // game's pages mean nothing to it.
    FSavedRevision.reset();
    FWrittenAtEnd.reset();
    FSavedHighScore = HighScore;
    std::fill(FChanged.begin(), FChanged.end(), 0);
    FWholeChanged = true;
    FWrittenCells = 0;
    return Matrix;
}

bool TGameSaver::SaveNow(TBombMatrix &AMatrix, TReport &AReport, TEnd AEnd) {
    struct TJobData {
        TBombMatrix::TSnapshot Snapshot;
        TReport Report;
        std::exception_ptr SaveError, HighScoreError;
    };
    std::shared_ptr<TJobData> Data;
    try {
        // An autosave's fold still running is stopped: the end writes now what it needs.
        FStopFold.store(true);
        const bool Idle = FWriter.WaitIdle(TSaveWriter::EndWaitMs);
        FStopFold.store(false);
        if (!Idle)
            throw EFCreateError(SaveFilePath());
        Data = std::make_shared<TJobData>();
        Data->Snapshot = AMatrix.Snapshot();
        Data->Snapshot.HighScore = AMatrix.GetPoints(1);
        try {
            TakeChanges(AMatrix);
        } catch (const std::bad_alloc &) {
            // The changes could not be taken: the whole game is written instead.
            FWholeChanged = true;
        }
    } catch (...) {
        AReport.Errors.push_back(std::current_exception());
        return false;
    }
    const bool Fold = AEnd == TEnd::Close || !SessionEndFlushesTheJournal ||
                      Data->Snapshot.Cells.Count <= SessionEndFoldCells;
    const bool Ran = FWriter.Run(
        [this, Data, Fold] {
            const TBombMatrix::TSnapshot &Game = Data->Snapshot;
            // Each file on its own: a game that cannot be saved must not cost the high score
            // too.
            try {
                const uint64_t Revision = Game.Revision;
                // An end that wrote this very game already, whose file another copy has kept
                // aside since: writing again would only keep that copy's game aside once more,
                // and again at each of its own ends.
                const bool KeptByAnother =
                    FWrittenAtEnd == Revision && SaveFound() == TFound::Another;
                const bool Whole =
                    SaveFound() == TFound::Ours && (!Fold || JournalFound() == TFound::Nothing);
                if (!KeptByAnother && (FSavedRevision != Revision || !Whole)) {
                    WriteGame(Game, TWhen::End, Fold, &Data->Report);
                    FSavedRevision = Revision;
                    FWrittenAtEnd = Revision;
                }
            } catch (...) {
                Data->SaveError = std::current_exception();
            }
            try {
                const int64_t HighScore = Game.HighScore;
                if (FHighScoreNotLoaded || FSavedHighScore != HighScore ||
                    !MoxPlatform::IsExistingFile(HighScoreFilePath())) {
                    WriteHighScore(HighScore, TWhen::End, &Data->Report);
                    FSavedHighScore = HighScore;
                }
            } catch (...) {
                Data->HighScoreError = std::current_exception();
            }
        },
        TSaveWriter::EndWriteWaitMs);
    if (!Ran) {
        AReport.Errors.push_back(std::make_exception_ptr(EFCreateError(SaveFilePath())));
        return false;
    }
    AReport.Notes.insert(AReport.Notes.end(), Data->Report.Notes.begin(), Data->Report.Notes.end());
    for (const std::exception_ptr &Error : {Data->SaveError, Data->HighScoreError})
        if (Error)
            AReport.Errors.push_back(Error);
    return !Data->SaveError && !Data->HighScoreError;
}
