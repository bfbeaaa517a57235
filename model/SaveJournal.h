// The journal beside save.sav (its layout is in SaveLayout.h): the checksum that names a
// save.sav, the records an autosave appends, and their replay at the start.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BombMatrix.h"
#include "FileStream.h"
#include "Platform.h"
#include "Stream.h"

namespace MoxJournal {

// A checksum of a run of bytes fed in pieces of any size (XXH64, seed 0): fast enough to name a
// save.sav of 2^31 cells while it is read or written.
class TChecksum {
  public:
    void Add(const void *ABytes, size_t ACount);
    uint64_t Value() const;

  private:
    uint64_t FLanes[4] = {0x60EA27EEADC0B5D6u, 0xC2B2AE3D27D4EB4Fu, 0, 0x61C8864E7A143579u};
    uint8_t FBuffer[32] = {};
    size_t FBuffered = 0;
    uint64_t FTotal = 0;
};

// What names one save.sav: the number of its bytes and their checksum. Two files with the same
// bytes are the same game, wherever they lie (a folder copied with its journal keeps it).
struct TSaveName {
    uint64_t Size = 0;
    uint64_t Sum = 0;
    bool operator==(const TSaveName &) const = default;
};

// Passes every byte read or written on to ANext (nothing for writes without one) and sums it.
class TSummingStream : public TStream {
  public:
    explicit TSummingStream(TStream *ANext = nullptr) : FNext(ANext) {}
    void ReadBuffer(void *ABuffer, size_t ACount) override;
    void WriteBuffer(const void *ABuffer, size_t ACount) override;
    TSaveName Name() const { return {FSize, FSum.Value()}; }

  private:
    TStream *FNext;
    TChecksum FSum;
    uint64_t FSize = 0;
};

// The name of the save.sav that holds AGame.
TSaveName NameOf(const TBombMatrix::TSnapshot &AGame);

// The pages a record holds, ascending.
using TPages = std::vector<uint32_t>;

// The journal of one save.sav while the game is played: made with its first record, then a
// record appended per write. Each record reaches the disk before Append returns.
class TJournal {
  public:
    // Makes the journal AFileName for the save.sav ABase, with the record of AGame's pages
    // APages (a new journal in its place in one step: there is never half a first record
    // under the name). Throws "Unable to create file" naming AFileName, or a write error.
    TJournal(const std::string &AFileName, const TSaveName &ABase,
             const TBombMatrix::TSnapshot &AGame, const TPages &APages);
    // Opens a journal that the start replayed, to go on after its last record: AFileName
    // holds ARecords whole records of the salt ASalt and AValidBytes bytes.
    TJournal(const std::string &AFileName, const TSaveName &ABase, uint64_t ASalt,
             uint64_t ARecords, uint64_t AValidBytes);
    TJournal(const TJournal &) = delete;
    TJournal &operator=(const TJournal &) = delete;

    // Appends the record of AGame's pages APages. On any failure the journal may end in a torn
    // record: it takes nothing more (Broken), and the next write folds.
    void Append(const TBombMatrix::TSnapshot &AGame, const TPages &APages);
    // Appends the last record: the game is in the save.sav of AFolded from now on.
    void AppendFolded(const TBombMatrix::TSnapshot &AGame, const TSaveName &AFolded);

    // The bytes of the record of APages.
    static uint64_t RecordSize(size_t APages);
    uint64_t Size() const { return FSize; }
    bool Broken() const { return FBroken; }
    // The journal at its name is still this one: nobody removed, replaced or wrote it since.
    bool StillThere() const;
    // The file at its name is this journal's, whatever was written to it.
    bool IsAt() const;

  private:
    void Write(uint32_t AKind, const TBombMatrix::TSnapshot &AGame, const TPages &APages,
               uint64_t AFoldedSum, bool AFirst);
    std::unique_ptr<TFileStream> OpenForAppending() const;

    std::string FFileName;
    TSaveName FBase;
    uint64_t FSalt = 0;
    uint64_t FNextSequence = 0;
    uint64_t FSize = 0;
    bool FBroken = false;
    std::optional<MoxPlatform::TFileIdentity> FIdentity;
};

// What the start found in the journal beside the save.sav it loaded.
enum class TFinding {
    None,    // no journal
    Applied, // the journal of this save.sav: its whole records are in the game now
    Folded,  // the journal of an earlier save.sav, folded into this one already
    Foreign, // not this save.sav's journal (or nothing of it could be read): left as it is
};
struct TReplay {
    TFinding Finding = TFinding::None;
    uint64_t Records = 0;    // applied
    uint64_t ValidBytes = 0; // the bytes of the whole records, from the front
    uint64_t Salt = 0;
};

// Replays the journal AFileName onto AGame, loaded from the save.sav named ABase (nullopt when
// no save.sav was loaded from beside the journal): every whole record of this save.sav in
// order, up to the first that is torn, of another salt, out of sequence or fails its checksum.
// A record is checked whole before any of it reaches the game. Throws nothing for a journal it
// cannot use (Foreign), std::bad_alloc when memory runs out.
TReplay Replay(const std::string &AFileName, const std::optional<TSaveName> &ABase,
               TBombMatrix &AGame);

} // namespace MoxJournal
