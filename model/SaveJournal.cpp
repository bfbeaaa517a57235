// The journal beside save.sav: checksums, records and their replay.
#include "SaveJournal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Errors.h"
#include "GameFiles.h"
#include "LittleEndian.h"
#include "SaveLayout.h"

using MoxBytes::DecodeLE;
using MoxBytes::EncodeLE;

namespace MoxJournal {

namespace {

// The multipliers, rotations and steps here are those of the 64-bit xxHash (XXH64). Changing any
// of them changes every checksum, so Replay would refuse the records already on disk.
constexpr uint64_t P1 = 0x9E3779B185EBCA87u, P2 = 0xC2B2AE3D27D4EB4Fu, P3 = 0x165667B19E3779F9u,
                   P4 = 0x85EBCA77C2B2AE63u, P5 = 0x27D4EB2F165667C5u;

// ABits must lie between 1 and 63, since 0 would shift by 64 bits, which is undefined. The calls
// here use 1 to 31.
constexpr uint64_t Rotate(uint64_t AValue, int ABits) {
    return (AValue << ABits) | (AValue >> (64 - ABits));
}

constexpr uint64_t Round(uint64_t AAcc, uint64_t AInput) {
    return Rotate(AAcc + AInput * P2, 31) * P1;
}

constexpr uint64_t Merge(uint64_t AAcc, uint64_t AValue) {
    return (AAcc ^ Round(0, AValue)) * P1 + P4;
}

// The field is a template argument so that its size is checked when compiling: a value type of
// another width than the layout gives does not build. Take is the exact reverse.
template <const MoxSave::TField &KField, typename T> void Put(uint8_t *AHead, T AValue) {
    static_assert(sizeof(T) == KField.Size);
    EncodeLE<T>(AHead + KField.Offset, AValue);
}

template <const MoxSave::TField &KField, typename T> T Take(const uint8_t *AHead) {
    static_assert(sizeof(T) == KField.Size);
    return DecodeLE<T>(AHead + KField.Offset);
}

constexpr uint64_t PageSize = MoxSave::JournalPageSize;
constexpr uint64_t MaxPages = TCellStore::MaxPages;

// The pages of a record from the snapshot's chunks; past the cell count, zeros.
void WritePage(TStream &AStream, const TBombMatrix::TSnapshot &AGame, uint32_t APage) {
    static const uint8_t Zeros[PageSize] = {};
    // A page may lie partly or wholly past the cells. With Count = Start + 5 it gets five cells
    // and PageSize - 5 zeros; with Count below Start the difference is negative, is clamped to 0,
    // and the whole page is zeros.
    const int64_t Start = int64_t(APage) << MoxSave::JournalPageBits;
    const int64_t Length = std::clamp<int64_t>(AGame.Cells.Count - Start, 0, int64_t(PageSize));
    // The chunk is looked up only when the page has cells, as there may be none past the end. The
    // single write relies on a page never crossing from one chunk into the next.
    if (Length > 0)
        AStream.WriteBuffer(AGame.Cells.Chunks[size_t(Start >> TCellStore::ChunkBits)].get() +
                                (Start & TCellStore::ChunkMask),
                            size_t(Length));
    AStream.WriteBuffer(Zeros, PageSize - size_t(Length));
}

// A read-only journal with the seeks the two passes over a record need.
class TReader {
  public:
    explicit TReader(const std::string &AFileName)
        : FFile(MoxPlatform::OpenFileForReading(AFileName)) {}
    ~TReader() {
        if (FFile)
            std::fclose(FFile);
    }
    // A copy would close the same FILE a second time.
    TReader(const TReader &) = delete;
    TReader &operator=(const TReader &) = delete;
    bool IsOpen() const { return FFile != nullptr; }
    // A read of nothing succeeds without touching the buffer, which may be null: a record without
    // pages passes the data() of an empty vector. Otherwise the file must be open, so callers ask
    // IsOpen first.
    bool Read(void *ABuffer, size_t ACount) {
        return ACount == 0 || std::fread(ABuffer, 1, ACount, FFile) == ACount;
    }
    bool Seek(uint64_t AOffset) {
#ifdef _WIN32
        // The 64-bit call, because the long of plain fseek has only 32 bits on Windows.
        return _fseeki64(FFile, int64_t(AOffset), SEEK_SET) == 0;
#else
        return fseeko(FFile, off_t(AOffset), SEEK_SET) == 0;
#endif
    }

  private:
    std::FILE *FFile;
};

} // namespace

// Works in blocks of 32 bytes and keeps the rest in FBuffer, so the result does not depend on how
// the input is cut up. Two calls of 20 bytes: the first buffers 20; the second takes 12 to fill
// the block, mixes it into the lanes and buffers the last 8.
void TChecksum::Add(const void *ABytes, size_t ACount) {
    if (ACount == 0)
        return;
    const auto *Bytes = static_cast<const uint8_t *>(ABytes);
    FTotal += ACount;
    if (FBuffered > 0) {
        const size_t Take = std::min(ACount, sizeof FBuffer - FBuffered);
        std::memcpy(FBuffer + FBuffered, Bytes, Take);
        FBuffered += Take;
        Bytes += Take;
        ACount -= Take;
        // The block is still not full, and the lanes may only take whole ones.
        if (FBuffered < sizeof FBuffer)
            return;
        for (int L = 0; L < 4; ++L)
            FLanes[L] = Round(FLanes[L], DecodeLE<uint64_t>(FBuffer + 8 * L));
        FBuffered = 0;
    }
    uint64_t V0 = FLanes[0], V1 = FLanes[1], V2 = FLanes[2], V3 = FLanes[3];
    for (; ACount >= 32; Bytes += 32, ACount -= 32) {
        V0 = Round(V0, DecodeLE<uint64_t>(Bytes));
        V1 = Round(V1, DecodeLE<uint64_t>(Bytes + 8));
        V2 = Round(V2, DecodeLE<uint64_t>(Bytes + 16));
        V3 = Round(V3, DecodeLE<uint64_t>(Bytes + 24));
    }
    FLanes[0] = V0, FLanes[1] = V1, FLanes[2] = V2, FLanes[3] = V3;
    // Fewer than 32 bytes are left and the buffer is empty by now, so they go to its front.
    std::memcpy(FBuffer, Bytes, ACount);
    FBuffered = ACount;
}

// Changes no state, so more bytes may be added afterwards. The buffered tail goes in by steps of
// 8, 4 and 1 bytes: after 45 bytes in total 13 are buffered, which makes one step of each kind.
uint64_t TChecksum::Value() const {
    uint64_t H = 0;
    // Below 32 bytes no block has reached the lanes, so they still have their starting values and
    // only one of them is used.
    if (FTotal >= 32) {
        H = Rotate(FLanes[0], 1) + Rotate(FLanes[1], 7) + Rotate(FLanes[2], 12) +
            Rotate(FLanes[3], 18);
        for (const uint64_t Lane : FLanes)
            H = Merge(H, Lane);
    } else {
        H = FLanes[2] + P5;
    }
    H += FTotal;
    size_t P = 0;
    for (; P + 8 <= FBuffered; P += 8)
        H = Rotate(H ^ Round(0, DecodeLE<uint64_t>(FBuffer + P)), 27) * P1 + P4;
    if (P + 4 <= FBuffered) {
        H = Rotate(H ^ (uint64_t(DecodeLE<uint32_t>(FBuffer + P)) * P1), 23) * P2 + P3;
        P += 4;
    }
    for (; P < FBuffered; ++P)
        H = Rotate(H ^ (FBuffer[P] * P5), 11) * P1;
    // The shifts carry the high bits down, so that each input byte can affect the whole result.
    H ^= H >> 33;
    H *= P2;
    H ^= H >> 29;
    H *= P3;
    H ^= H >> 32;
    return H;
}

void TSummingStream::ReadBuffer(void *ABuffer, size_t ACount) {
    if (FNext == nullptr)
        throw EReadError();
    // Read first, summed after: when the read throws, the sum and the size still describe only
    // bytes that really arrived.
    FNext->ReadBuffer(ABuffer, ACount);
    FSum.Add(ABuffer, ACount);
    FSize += ACount;
}

// Without a next stream the bytes are only summed and counted, which is what NameOf needs.
void TSummingStream::WriteBuffer(const void *ABuffer, size_t ACount) {
    if (FNext)
        FNext->WriteBuffer(ABuffer, ACount);
    FSum.Add(ABuffer, ACount);
    FSize += ACount;
}

// Runs the whole save through the checksum without storing it, so it costs a pass over all the
// cells.
TSaveName NameOf(const TBombMatrix::TSnapshot &AGame) {
    TSummingStream Sum;
    AGame.SaveToStream(Sum);
    return Sum.Name();
}

// Must match byte for byte what Write puts out: Replay steps from record to record by this size.
uint64_t TJournal::RecordSize(size_t APages) {
    return MoxSave::RecordHeadSize +
           APages * (MoxSave::RecordPageNumberSize + MoxSave::JournalPageSize) +
           MoxSave::RecordChecksumSize;
}

// Starts a new journal, whose first record replaces any file of that name. The random salt ties
// its records together: Replay stops at one whose salt differs from the first.
TJournal::TJournal(const std::string &AFileName, const TSaveName &ABase,
                   const TBombMatrix::TSnapshot &AGame, const TPages &APages)
    : FFileName(AFileName), FBase(ABase), FSalt(RandomNumber()) {
    Write(MoxSave::ChangesRecord, AGame, APages, 0, true);
}

// Takes up an existing journal with the salt, record count and valid length that Replay found.
// Sequences count from 0, so after three records (0, 1, 2) the next one is 3, the count itself.
TJournal::TJournal(const std::string &AFileName, const TSaveName &ABase, uint64_t ASalt,
                   uint64_t ARecords, uint64_t AValidBytes)
    : FFileName(AFileName), FBase(ABase), FSalt(ASalt), FNextSequence(ARecords),
      FSize(AValidBytes) {
    // Opened for writing at the end of its whole records: a torn record after them is cut off
    // first, or the records after it would never be read.
    std::error_code Error;
    const std::filesystem::path Path = MoxPlatform::PathFromUtf8(AFileName);
    // When the size cannot be read, Error is set and nothing is cut; the check below then throws.
    if (std::filesystem::file_size(Path, Error) != AValidBytes && !Error)
        std::filesystem::resize_file(Path, AValidBytes, Error);
    if (Error)
        throw EFCreateError(AFileName);
    // Taken after the cut, because the size and the time of change are part of the identity.
    FIdentity = MoxPlatform::FileIdentity(FFileName);
}

std::unique_ptr<TFileStream> TJournal::OpenForAppending() const {
    // Opened for each record and closed after it: between two writes anyone may read it (on
    // Windows a file held open for writing is shared with no one).
#ifdef _WIN32
    std::FILE *File = _wfopen(MoxPlatform::PathFromUtf8(FFileName).c_str(), L"ab");
#else
    std::FILE *File = std::fopen(FFileName.c_str(), "ab");
#endif
    if (File == nullptr)
        throw EFCreateError(FFileName);
    return std::make_unique<TFileStream>(File);
}

void TJournal::Append(const TBombMatrix::TSnapshot &AGame, const TPages &APages) {
    Write(MoxSave::ChangesRecord, AGame, APages, 0, false);
}

// Writes a record without pages, saying that the journal's content is now in the save named
// AFolded. Only the sum is stored; Replay works out the size from the cell count, so AGame must be
// the very state that AFolded names. The base stays the old save.
void TJournal::AppendFolded(const TBombMatrix::TSnapshot &AGame, const TSaveName &AFolded) {
    Write(MoxSave::FoldedRecord, AGame, {}, AFolded.Sum, false);
}

// Compares only volume and index, so it stays true when the same file has grown or been written
// to. StillThere is stricter and compares the whole identity.
bool TJournal::IsAt() const {
    const auto Now = MoxPlatform::FileIdentity(FFileName);
    return FIdentity && Now && Now->Volume == FIdentity->Volume && Now->Index == FIdentity->Index;
}

bool TJournal::StillThere() const {
    return !FBroken && FIdentity && MoxPlatform::FileIdentity(FFileName) == FIdentity;
}

void TJournal::Write(uint32_t AKind, const TBombMatrix::TSnapshot &AGame, const TPages &APages,
                     uint64_t AFoldedSum, bool AFirst) {
    // A failed append may have left a torn record at the end, and Replay would never get past it
    // to a later one.
    if (FBroken)
        throw EWriteError();
    // Zeroed, so that any bytes between the fields have a fixed value; the checksum covers them
    // too.
    uint8_t Head[MoxSave::RecordHeadSize] = {};
    std::memcpy(Head, MoxSave::JournalMagic, MoxSave::RecordMagicField.Size);
    Put<MoxSave::RecordKindField, uint32_t>(Head, AKind);
    Put<MoxSave::RecordPageCountField, uint32_t>(Head, uint32_t(APages.size()));
    Put<MoxSave::RecordSaltField, uint64_t>(Head, FSalt);
    Put<MoxSave::RecordSequenceField, uint64_t>(Head, FNextSequence);
    Put<MoxSave::RecordBaseSizeField, uint64_t>(Head, FBase.Size);
    Put<MoxSave::RecordBaseSumField, uint64_t>(Head, FBase.Sum);
    Put<MoxSave::RecordPointsField, int64_t>(Head, AGame.Points);
    Put<MoxSave::RecordFlagCountField, int32_t>(Head, AGame.FlagCount);
    Put<MoxSave::RecordOpenCountField, int32_t>(Head, AGame.OpenCount);
    Put<MoxSave::RecordBombRatioField, int32_t>(Head, AGame.BombRatio);
    Put<MoxSave::RecordCellCountField, int64_t>(Head, AGame.Cells.Count);
    Put<MoxSave::RecordFoldedSumField, uint64_t>(Head, AFoldedSum);
    const auto Record = [&](TStream &AStream) {
        TSummingStream Summed(&AStream);
        Summed.WriteBuffer(Head, sizeof Head);
        // All the page numbers come before the first page, so that Replay can check them before it
        // reads any cells.
        for (const uint32_t Page : APages) {
            uint8_t Number[MoxSave::RecordPageNumberSize];
            EncodeLE<uint32_t>(Number, Page);
            Summed.WriteBuffer(Number, sizeof Number);
        }
        for (const uint32_t Page : APages)
            WritePage(Summed, AGame, Page);
        uint8_t Sum[MoxSave::RecordChecksumSize];
        EncodeLE<uint64_t>(Sum, Summed.Name().Sum);
        // Written past the summing stream: the checksum covers everything before it, but not
        // itself.
        AStream.WriteBuffer(Sum, sizeof Sum);
    };
    if (AFirst) {
        WriteFileReplacing(FFileName, Record);
    } else {
        try {
            const std::unique_ptr<TFileStream> File = OpenForAppending();
            Record(*File);
            File->FlushToDisk();
        } catch (...) {
            // Set for any failure, as it is not known how much of the record reached the file.
            FBroken = true;
            throw;
        }
    }
    // Reached only after a complete write, so a failed one uses up no sequence number.
    ++FNextSequence;
    FSize += RecordSize(APages.size());
    // The append changed the size and time of the file; without a fresh identity StillThere would
    // take our own write for someone else's.
    FIdentity = MoxPlatform::FileIdentity(FFileName);
}

// AGame must already hold the state of save.sav, as the records carry only changed pages. Each
// record is read twice: once to check it, once to apply it, so a damaged one never touches the
// game. The walk ends at the first record that fails a check, and the ones applied before it stay.
TReplay Replay(const std::string &AFileName, const std::optional<TSaveName> &ABase,
               TBombMatrix &AGame) {
    TReplay Result;
    if (!MoxPlatform::IsExistingFile(AFileName))
        return Result;
    Result.Finding = TFinding::Foreign;
    TReader Reader(AFileName);
    if (!Reader.IsOpen() || !ABase)
        return Result;
    // Records of this save.sav are applied; those of another are only read, to see whether
    // one of them says the journal was folded into this save.sav.
    bool Ours = false;
    uint64_t Offset = 0;
    for (uint64_t Sequence = 0;; ++Sequence) {
        uint8_t Head[MoxSave::RecordHeadSize];
        // The usual way out: after the last record no further head can be read.
        if (!Reader.Seek(Offset) || !Reader.Read(Head, sizeof Head) ||
            std::memcmp(Head, MoxSave::JournalMagic, MoxSave::RecordMagicField.Size) != 0)
            break;
        const auto Kind = Take<MoxSave::RecordKindField, uint32_t>(Head);
        const auto Count = Take<MoxSave::RecordPageCountField, uint32_t>(Head);
        const auto Salt = Take<MoxSave::RecordSaltField, uint64_t>(Head);
        const TSaveName Base{Take<MoxSave::RecordBaseSizeField, uint64_t>(Head),
                             Take<MoxSave::RecordBaseSumField, uint64_t>(Head)};
        // The page count is checked before anything is allocated by it, since the checksum that
        // would expose a damaged count is read only later.
        if ((Kind != MoxSave::ChangesRecord && Kind != MoxSave::FoldedRecord) || Count > MaxPages ||
            (Kind == MoxSave::FoldedRecord && Count != 0) ||
            (Sequence > 0 && Salt != Result.Salt) ||
            Take<MoxSave::RecordSequenceField, uint64_t>(Head) != Sequence)
            break;
        if (Sequence == 0) {
            Ours = Base == *ABase;
            Result.Salt = Salt;
        } else if ((Base == *ABase) != Ours) {
            break;
        }
        // The first pass: the whole record is there and its checksum holds.
        TChecksum Sum;
        Sum.Add(Head, sizeof Head);
        TPages Pages(Count);
        std::vector<uint8_t> Numbers(Count * MoxSave::RecordPageNumberSize);
        if (!Reader.Read(Numbers.data(), Numbers.size()))
            break;
        Sum.Add(Numbers.data(), Numbers.size());
        bool Ascending = true;
        for (uint32_t P = 0; P < Count; ++P) {
            Pages[P] = DecodeLE<uint32_t>(Numbers.data() + P * MoxSave::RecordPageNumberSize);
            // Strictly ascending, so 3, 5, 5 is refused. The search and the gap check below depend
            // on it.
            Ascending = Ascending && Pages[P] < MaxPages && (P == 0 || Pages[P] > Pages[P - 1]);
        }
        if (!Ascending)
            break;
        uint8_t Page[PageSize];
        bool Whole = true;
        for (uint32_t P = 0; P < Count && Whole; ++P) {
            Whole = Reader.Read(Page, PageSize);
            Sum.Add(Page, PageSize);
        }
        uint8_t Stored[MoxSave::RecordChecksumSize];
        if (!Whole || !Reader.Read(Stored, sizeof Stored) ||
            DecodeLE<uint64_t>(Stored) != Sum.Value())
            break;
        const TBombMatrix::THeader Game{Take<MoxSave::RecordPointsField, int64_t>(Head),
                                        Take<MoxSave::RecordFlagCountField, int32_t>(Head),
                                        Take<MoxSave::RecordOpenCountField, int32_t>(Head),
                                        Take<MoxSave::RecordBombRatioField, int32_t>(Head),
                                        Take<MoxSave::RecordCellCountField, int64_t>(Head)};
        if (Kind == MoxSave::FoldedRecord) {
            // Its save.sav is in place: the journal holds nothing that save.sav does not.
            const TSaveName Folded{MoxSave::HeaderSize +
                                       uint64_t(std::max<int64_t>(0, Game.CellCount)),
                                   Take<MoxSave::RecordFoldedSumField, uint64_t>(Head)};
            // Counts only when save.sav is no longer the journal's base but the folded save. If
            // save.sav is still the base, the fold did not get that far, and the records applied
            // so far stand.
            if (!Ours && Folded == *ABase)
                Result.Finding = TFinding::Folded;
            break;
        }
        Offset += TJournal::RecordSize(Count);
        // Stepped over without being applied; a later record may still be the folded one.
        if (!Ours)
            continue;
        // The new cells of the record are all among its pages: a gap would be cells never
        // written.
        const int64_t Had = AGame.GetCellCount();
        // Say the game ends within page 2 and the record grows it into page 5: pages 2 to 5 are
        // needed. From points at the first number not below 2, and as the numbers strictly ascend,
        // From[3] is 5 only if 2, 3, 4 and 5 are all there. The length test comes first to keep
        // that index in range.
        if (Game.CellCount > Had) {
            const uint64_t First = uint64_t(Had) / PageSize;
            const uint64_t Last = uint64_t(Game.CellCount - 1) / PageSize;
            const auto From = std::lower_bound(Pages.begin(), Pages.end(), uint32_t(First));
            if (uint64_t(Pages.end() - From) < Last - First + 1 ||
                From[ptrdiff_t(Last - First)] != Last)
                break;
        }
        // The second pass: into the game.
        if (!AGame.ReplayHeader(Game) || !Reader.Seek(Offset - TJournal::RecordSize(Count) +
                                                      MoxSave::RecordHeadSize + Numbers.size()))
            break;
        for (uint32_t P = 0; P < Count && Reader.Read(Page, PageSize); ++P)
            AGame.ReplayPage(Pages[P], Page);
        Result.Finding = TFinding::Applied;
        ++Result.Records;
        // The end of the last applied record. A folded or damaged record after it is not included,
        // so taking up the journal again cuts it off.
        Result.ValidBytes = Offset;
    }
    // A journal of this save.sav without a whole record holds nothing: the start treats it
    // as applied, and the next write replaces it.
    if (Ours && Result.Finding == TFinding::Foreign)
        Result.Finding = TFinding::Applied;
    return Result;
}

} // namespace MoxJournal
