// The writer of the game files during play and at its ends; GameFiles.h has the file rules.
#include "GameSaver.h"

#include <algorithm>

#include "Errors.h"
#include "GameFiles.h"

namespace {

std::string KeptNote(const std::string &AFileName, const std::string &AKept) {
    return "\"" + AFileName + "\" was not loaded, so it is kept as \"" + AKept + "\"";
}

} // namespace

TGameSaver::~TGameSaver() {
    Wait();
}

void TGameSaver::Wait() {
    if (FWorker.joinable())
        FWorker.join();
}

std::unique_ptr<TBombMatrix> TGameSaver::Start(int32_t ABombRatio, TReport &AReport) {
    Wait();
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
    FSaveTaken = false;
    FHighScoreNotLoaded = false;
    FSavedRevision.reset();
    FSavedHighScore.reset();
    FWrittenAtEnd.reset();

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
    try {
        if (Matrix->LoadFromFile(LoadFrom) && LoadFrom == Save) {
            FMayReplaceSave = true;
            FSavedRevision = Matrix->GetRevision();
        }
    } catch (...) {
        AReport.Errors.push_back(std::current_exception());
    }
    // Told once: the autosaves that fail for the same reason begin a run of failures that the
    // player has heard of already.
    FFailing = !CanCreateFileBeside(Save);
    FLastWrite.reset();
    if (FFailing)
        AReport.Errors.push_back(std::make_exception_ptr(ENoSaveFolder(DataDir())));
    return Matrix;
}

bool TGameSaver::MayReplaceSave() const {
    return !MoxPlatform::IsExistingFile(SaveFilePath()) || IsSeenSave();
}

bool TGameSaver::IsSeenSave() const {
    // The same file as at the load or the last write: size, modification time and identity
    // unchanged. A file that appeared where there was none, or that another copy wrote since,
    // is not.
    const std::string Save = SaveFilePath();
    return FMayReplaceSave && FSeenSave && MoxPlatform::IsExistingFile(Save) &&
           MoxPlatform::FileIdentity(Save) == FSeenSave;
}

template <class TWrite> bool TGameSaver::WriteSave(TWrite AWrite, bool AKeep, TReport *AReport) {
    const std::string Save = SaveFilePath();
    if (!MayReplaceSave()) {
        if (!AKeep)
            return false;
        const std::string Kept = KeepAside(Save);
        if (AReport)
            AReport->Notes.push_back(KeptNote(Save, Kept));
    }
    // From here on, what is at save.sav is no other game's: if the write fails, the next one
    // may go ahead.
    FMayReplaceSave = true;
    FSeenSave = MoxPlatform::FileIdentity(Save);
    WriteFileReplacing(Save, AWrite);
    FSeenSave = MoxPlatform::FileIdentity(Save);
    return true;
}

std::optional<int64_t> TGameSaver::WriteHighScore(int64_t AHighScore, bool AKeep,
                                                  TReport *AReport) {
    const std::string Target = HighScoreFilePath();
    if (FHighScoreNotLoaded) {
        if (!AKeep)
            return std::nullopt;
        if (MoxPlatform::IsExistingFile(Target)) {
            const std::string Kept = KeepAside(Target);
            if (AReport)
                AReport->Notes.push_back(KeptNote(Target, Kept));
        }
        FHighScoreNotLoaded = false;
    }
    // Another copy of the game may have written a higher score since this one read the file:
    // the larger one stays. A file that cannot be read now does not stop the save.
    int64_t HighScore = AHighScore;
    try {
        int64_t OnDisk = 0;
        bool Whole = false;
        if (TBombMatrix::ReadHighScoreFile(HighScoreFileReadPath(), OnDisk, Whole) && Whole)
            HighScore = std::max(HighScore, OnDisk);
    } catch (const EMoxError &) {
    }
    TBombMatrix::WriteHighScoreFile(Target, HighScore);
    return HighScore;
}

std::exception_ptr TGameSaver::Autosave(TBombMatrix &AMatrix) {
    if (IsWriting())
        return nullptr;
    Wait();
    // The last write's outcome: a failure is told when a run of failures begins; only a write
    // that worked ends the run (rounds that wrote nothing leave it as it is).
    std::exception_ptr Told;
    if (FLastWrite) {
        if (*FLastWrite && !FFailing)
            Told = *FLastWrite;
        FFailing = *FLastWrite != nullptr;
        FLastWrite.reset();
    }

    const bool WithField = !FSaveTaken && FSavedRevision != AMatrix.GetRevision();
    const bool WithScore = !FHighScoreNotLoaded && FSavedHighScore != AMatrix.GetPoints(1);
    if (!WithField && !WithScore)
        return Told;
    try {
        // The snapshot shares the cells: the thread reads them while play goes on.
        auto Snapshot = std::make_shared<TBombMatrix::TSnapshot>(
            WithField ? AMatrix.Snapshot() : TBombMatrix::TSnapshot{});
        Snapshot->HighScore = AMatrix.GetPoints(1);
        FBusy.store(true, std::memory_order_release);
        FWorker = std::thread([this, Snapshot, WithField] {
            RunAutosave(*Snapshot, WithField);
            FBusy.store(false, std::memory_order_release);
        });
    } catch (...) {
        FBusy.store(false, std::memory_order_release);
        FLastWrite = std::current_exception();
    }
    return Told;
}

void TGameSaver::RunAutosave(const TBombMatrix::TSnapshot &ASnapshot, bool AWithField) noexcept {
    FLastWrite = nullptr;
    try {
        if (AWithField) {
            if (WriteSave([&ASnapshot](TStream &AStream) { ASnapshot.SaveToStream(AStream); },
                          false, nullptr))
                FSavedRevision = ASnapshot.Revision;
            else
                FSaveTaken = true;
        }
        if (WriteHighScore(ASnapshot.HighScore, false, nullptr))
            FSavedHighScore = ASnapshot.HighScore;
    } catch (...) {
        FLastWrite = std::current_exception();
    }
}

std::unique_ptr<TBombMatrix> TGameSaver::Restart(const TBombMatrix &AOld, int32_t ABombRatio,
                                                 TReport &AReport) {
    Wait();
    int64_t HighScore = 0;
    { HighScore = *WriteHighScore(AOld.GetPoints(1), true, &AReport); }
    auto Matrix = std::make_unique<TBombMatrix>(ABombRatio, HighScore);
    // The new field is not on disk yet; the high score is.
    FSavedRevision.reset();
    FWrittenAtEnd.reset();
    FSavedHighScore = HighScore;
    return Matrix;
}

bool TGameSaver::SaveNow(const TBombMatrix &AMatrix, TReport &AReport) {
    Wait();
    // Each file under the lock on its own: a game that cannot be saved must not cost the high
    // score too.
    std::exception_ptr SaveError, HighScoreError;
    try {
        const uint64_t Revision = AMatrix.GetRevision();
        // An end that wrote this very game already, whose file another copy has kept aside
        // since: writing again would only keep that copy's game aside once more, and again at
        // each of its own ends.
        const bool KeptByAnother = FWrittenAtEnd == Revision &&
                                   MoxPlatform::IsExistingFile(SaveFilePath()) && !IsSeenSave();
        if (!KeptByAnother && (FSavedRevision != Revision || !IsSeenSave())) {
            WriteSave([&AMatrix](TStream &AStream) { AMatrix.SaveToStream(AStream); }, true,
                      &AReport);
            FSavedRevision = Revision;
            FWrittenAtEnd = Revision;
            FSaveTaken = false;
        }
    } catch (...) {
        SaveError = std::current_exception();
    }
    try {
        const int64_t HighScore = AMatrix.GetPoints(1);
        if (FHighScoreNotLoaded || FSavedHighScore != HighScore ||
            !MoxPlatform::IsExistingFile(HighScoreFilePath())) {
            WriteHighScore(HighScore, true, &AReport);
            FSavedHighScore = HighScore;
        }
    } catch (...) {
        HighScoreError = std::current_exception();
    }
    for (const std::exception_ptr &Error : {SaveError, HighScoreError})
        if (Error)
            AReport.Errors.push_back(Error);
    return !SaveError && !HighScoreError;
}
