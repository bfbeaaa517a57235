// Checks what the Windows executable carries: the version block, the manifest and the icon
// group MAINICON. On Linux the resources come from the configured Mox.rc compiled with the MinGW
// resource compiler; built for Windows, the test reads them back from the built Mox.exe through
// the system's own resource functions.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifndef _WIN32
// SetUp looks this name up on the PATH. Where it is absent, the tests of this fixture are skipped
// rather than failed.
const char *const Windres = "x86_64-w64-mingw32-windres";
#endif
// The system's predefined numbers for resource types, in the form that TResId::Number holds them
// and OfType compares them.
constexpr uint16_t RtIcon = 3;
constexpr uint16_t RtGroupIcon = 14;
constexpr uint16_t RtVersion = 16;
constexpr uint16_t RtManifest = 24;

// A resource type or name: a number, or a string (kept as ASCII, which is all Mox.rc uses).
struct TResId {
    // Set only for a numeric id; for a string id it stays empty and Name holds the text. An empty
    // optional equals no number, so OfType and the id checks never match a string id by accident.
    std::optional<uint16_t> Number;
    std::string Name;
};

struct TResource {
    TResId Type;
    TResId Name;
    uint16_t Language = 0;
    QByteArray Data;
};

// Bounds-checked little-endian reader over one byte buffer.
class TReader {
  public:
    // Keeps a reference, not a copy: the buffer must outlive the reader.
    explicit TReader(const QByteArray &AData) : FData(AData) {}
    // Moved by the Next functions, by Align4 and directly by the parsers. U8, U16, U32 and Slice
    // take an absolute offset and leave it alone.
    size_t Pos = 0;
    size_t Size() const { return static_cast<size_t>(FData.size()); }
    // The wider reads all end up here, so this one check covers them too: a truncated block raises
    // an exception instead of reading foreign memory.
    uint8_t U8(size_t AAt) const {
        if (AAt >= Size())
            throw std::runtime_error("read past the end at " + std::to_string(AAt));
        return static_cast<uint8_t>(FData[static_cast<qsizetype>(AAt)]);
    }
    uint16_t U16(size_t AAt) const { return static_cast<uint16_t>(U8(AAt) | (U8(AAt + 1) << 8)); }
    uint32_t U32(size_t AAt) const {
        // The upper half is widened before the shift; as a promoted int, a value from 0x8000 up
        // would be shifted into the sign bit.
        return U16(AAt) | (static_cast<uint32_t>(U16(AAt + 2)) << 16);
    }
    uint16_t Next16() {
        const uint16_t v = U16(Pos);
        Pos += 2;
        return v;
    }
    uint32_t Next32() {
        const uint32_t v = U32(Pos);
        Pos += 4;
        return v;
    }
    // A UTF-16 string up to its terminating zero, narrowed (the tested texts are ASCII).
    std::string NextString() {
        // The terminating zero is consumed as well, so Pos ends up just behind it. Without a
        // terminator the loop runs to the end of the buffer and throws there.
        std::string s;
        for (uint16_t c = Next16(); c != 0; c = Next16())
            s += c < 0x80 ? static_cast<char>(c) : '?';
        return s;
    }
    // Rounds Pos up to the next multiple of 4 counted from AOrigin: 30 becomes 32, 32 stays. It
    // may step past the end of the buffer, which the parsers' loops treat as finished.
    void Align4(size_t AOrigin = 0) {
        while ((Pos - AOrigin) % 4 != 0)
            ++Pos;
    }
    // A block that ends exactly at the end of the buffer is allowed, also an empty one.
    QByteArray Slice(size_t AAt, size_t ALength) const {
        if (AAt + ALength > Size())
            throw std::runtime_error("block past the end at " + std::to_string(AAt));
        return FData.mid(static_cast<qsizetype>(AAt), static_cast<qsizetype>(ALength));
    }

  private:
    const QByteArray &FData;
};

#ifndef _WIN32
// A numeric id is the marker 0xFFFF followed by the number. The marker is only peeked at, because
// in a string id that same word is already the first character.
TResId ReadResId(TReader &AReader) {
    TResId id;
    if (AReader.U16(AReader.Pos) == 0xFFFF) {
        AReader.Pos += 2;
        id.Number = AReader.Next16();
    } else {
        id.Name = AReader.NextString();
    }
    return id;
}

// A .res file is a sequence of RESOURCEHEADERs, each followed by its data, all DWORD aligned;
// the first entry is an empty marker.
std::vector<TResource> ParseRes(const QByteArray &AFile) {
    TReader r(AFile);
    std::vector<TResource> resources;
    while (r.Pos < r.Size()) {
        // Both sizes in the header count from here, and the header size includes the two size
        // fields themselves.
        const size_t start = r.Pos;
        const uint32_t dataSize = r.Next32();
        const uint32_t headerSize = r.Next32();
        TResource res;
        res.Type = ReadResId(r);
        res.Name = ReadResId(r);
        // String ids make the header vary in length, so the fixed fields start at the next
        // boundary. With a numeric type and the name MAINICON, 8 + 4 + 18 = 30 bytes have been
        // read and the fields begin at 32.
        r.Align4();
        r.Next32(); // DataVersion
        r.Next16(); // MemoryFlags
        res.Language = r.Next16();
        // Located through the header size, which also steps over the header fields behind the
        // language that are not read here.
        res.Data = r.Slice(start + headerSize, dataSize);
        r.Pos = start + headerSize + dataSize;
        r.Align4();
        // Leaves out the marker entry, and with it any other entry without data.
        if (dataSize > 0)
            resources.push_back(res);
    }
    return resources;
}
#endif

#ifdef _WIN32
TResId ResIdOf(LPCWSTR AId) {
    TResId id;
    // A numeric id travels in the pointer itself, so this must be tested before the pointer is
    // read as a string.
    if (IS_INTRESOURCE(AId))
        id.Number = static_cast<uint16_t>(reinterpret_cast<ULONG_PTR>(AId));
    else
        id.Name = QString::fromWCharArray(AId).toStdString();
    return id;
}

// The walk over an executable's resources: type, then name, then language.
BOOL CALLBACK OnLanguage(HMODULE AModule, LPCWSTR AType, LPCWSTR AName, WORD ALanguage,
                         LONG_PTR AFound) {
    const HRSRC info = FindResourceExW(AModule, AType, AName, ALanguage);
    const HGLOBAL handle = info ? LoadResource(AModule, info) : nullptr;
    const void *data = handle ? LockResource(handle) : nullptr;
    // Stops the enumeration. OnName and OnType hand the failure on, so that ResourcesOfExecutable
    // throws instead of returning a partial list.
    if (!data)
        return FALSE;
    TResource res;
    res.Type = ResIdOf(AType);
    res.Name = ResIdOf(AName);
    res.Language = ALanguage;
    // Copies the bytes, since the locked memory belongs to the module and is gone after
    // FreeLibrary.
    res.Data = QByteArray(static_cast<const char *>(data),
                          static_cast<qsizetype>(SizeofResource(AModule, info)));
    // AFound is the address of the vector in ResourcesOfExecutable, passed unchanged through all
    // three levels of the walk.
    reinterpret_cast<std::vector<TResource> *>(AFound)->push_back(res);
    return TRUE;
}

BOOL CALLBACK OnName(HMODULE AModule, LPCWSTR AType, LPWSTR AName, LONG_PTR AFound) {
    return EnumResourceLanguagesW(AModule, AType, AName, OnLanguage, AFound);
}

BOOL CALLBACK OnType(HMODULE AModule, LPWSTR AType, LONG_PTR AFound) {
    return EnumResourceNamesW(AModule, AType, OnName, AFound);
}

// Every resource of an executable, in the order the system lists them.
std::vector<TResource> ResourcesOfExecutable(const QString &APath) {
    // Mapped as data only: the game's code does not run and its imports are not loaded.
    const HMODULE module =
        LoadLibraryExW(reinterpret_cast<LPCWSTR>(APath.utf16()), nullptr,
                       LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module)
        throw std::runtime_error("cannot open " + APath.toStdString() + " as a module, error " +
                                 std::to_string(GetLastError()));
    std::vector<TResource> found;
    const BOOL complete = EnumResourceTypesW(module, OnType, reinterpret_cast<LONG_PTR>(&found));
    // Released before the result is checked, so the exception below does not leave the module
    // loaded.
    FreeLibrary(module);
    if (!complete)
        throw std::runtime_error("listing the resources of " + APath.toStdString() + " failed");
    return found;
}
#endif

// One node of a version block: key, value bytes, children.
struct TVerNode {
    std::string Key;
    uint16_t Type = 0;
    QByteArray Value;
    std::vector<TVerNode> Children;

    // Returns the first child with exactly this key, or null. The pointer refers into Children and
    // is valid only while this node exists unchanged.
    const TVerNode *Child(const std::string &AKey) const {
        for (const auto &c : Children)
            if (c.Key == AKey)
                return &c;
        return nullptr;
    }
    // A text value without its terminating zeros.
    std::string Text() const {
        std::string s;
        // Takes two bytes at a time and ignores an odd last one. Stopping at the first zero gives
        // the same text whether or not the value's length counts the terminator.
        for (qsizetype i = 0; i + 1 < Value.size(); i += 2) {
            const uint16_t c = static_cast<uint16_t>(static_cast<uint8_t>(Value[i]) |
                                                     (static_cast<uint8_t>(Value[i + 1]) << 8));
            if (c == 0)
                break;
            s += static_cast<char>(c);
        }
        return s;
    }
};

// Reads the node at Pos with all its descendants and leaves Pos at the node's end. Padding is
// counted from the start of the buffer, which works because the root starts at 0 and each child is
// aligned before it is read.
TVerNode ParseVerNode(TReader &AReader) {
    const size_t start = AReader.Pos;
    const uint16_t length = AReader.Next16();
    const uint16_t valueLength = AReader.Next16();
    TVerNode node;
    node.Type = AReader.Next16();
    node.Key = AReader.NextString();
    AReader.Align4();
    // Text values count 16-bit characters, binary values count bytes.
    const size_t valueBytes = node.Type == 1 ? 2u * valueLength : valueLength;
    node.Value = AReader.Slice(AReader.Pos, valueBytes);
    AReader.Pos += valueBytes;
    AReader.Align4();
    const size_t end = start + length;
    // The three words before the key already take 6 bytes. Refusing less also guarantees that each
    // child moves its parent's loop forward, so a zero length cannot make it endless.
    if (length < 6 || end > AReader.Size())
        throw std::runtime_error("bad version node length for " + node.Key);
    while (AReader.Pos < end) {
        node.Children.push_back(ParseVerNode(AReader));
        AReader.Align4();
    }
    // The node's length need not include the padding behind its value, so Align4 may have gone
    // beyond the end. Going back here leaves the padding to the caller.
    AReader.Pos = end;
    return node;
}

// Reads the resources anew for each test into FResources. A failed assertion or a skip in SetUp
// keeps the test body from running.
class ResourceScriptTest : public ::testing::Test {
  protected:
    void SetUp() override {
#ifdef _WIN32
        // The built game, named by the test's environment.
        const QString exe = qEnvironmentVariable("MOX_EXE");
        ASSERT_FALSE(exe.isEmpty()) << "MOX_EXE names the built Mox.exe";
        ASSERT_NO_THROW(FResources = ResourcesOfExecutable(exe));
#else
        const QString windres = QStandardPaths::findExecutable(Windres);
        if (windres.isEmpty())
            GTEST_SKIP() << Windres << " is not installed (Debian: binutils-mingw-w64-x86-64)";
        ASSERT_TRUE(FDir.isValid());
        const QString out = FDir.filePath("Mox.res");
        QProcess windresRun;
        // Run from elsewhere: the icon and manifest are found in app/, as the build finds them.
        windresRun.setWorkingDirectory(FDir.path());
        windresRun.start(windres, {QStringLiteral(MOX_RESOURCE_SCRIPT), "--include-dir",
                                   QStringLiteral(MOX_SOURCE_DIR "/app"), "-O", "res", "-o", out});
        // Also false if the process could not be started, not only after the 60 seconds.
        ASSERT_TRUE(windresRun.waitForFinished(60000));
        // Checked before the exit code, which means nothing after a crash.
        ASSERT_EQ(windresRun.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(windresRun.exitCode(), 0) << windresRun.readAllStandardError().toStdString();
        QFile file(out);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        FResources = ParseRes(file.readAll());
#endif
    }

    // The pointers refer into FResources, which must not change while they are in use.
    std::vector<const TResource *> OfType(uint16_t AType) const {
        std::vector<const TResource *> found;
        for (const auto &res : FResources)
            if (res.Type.Number == AType)
                found.push_back(&res);
        return found;
    }

    // The one version block, parsed.
    void VersionRoot(TVerNode &ARoot) const {
        // Returns nothing because the fatal assertions need a void function. They leave only this
        // function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
        const auto versions = OfType(RtVersion);
        ASSERT_EQ(versions.size(), 1u);
        TReader r(versions[0]->Data);
        ARoot = ParseVerNode(r);
    }

    QTemporaryDir FDir;
    std::vector<TResource> FResources;
};

TEST_F(ResourceScriptTest, VersionBlockHasTheFixedFields) {
    TVerNode root;
    ASSERT_NO_FATAL_FAILURE(VersionRoot(root));
    EXPECT_EQ(root.Key, "VS_VERSION_INFO");
    // Fatal, since the reads below rely on offsets up to 43 being there.
    ASSERT_EQ(root.Value.size(), 52);
    TReader fixed(root.Value);
    EXPECT_EQ(fixed.U32(0), 0xFEEF04BDu); // signature
    const struct {
        const char *Field;
        size_t Offset;
        uint32_t Expected;
    } fields[] = {
        {"file version MS", 8, 0x00000003},  // 0.3
        {"file version LS", 12, 0x00000000}, // .0.0
        {"product version MS", 16, 0},
        {"product version LS", 20, 0},
        {"flags mask", 24, 0x3F},
        {"flags", 28, 0},
        {"operating system", 32, 0x40004},
        {"file type", 36, 1},
        {"file subtype", 40, 0},
    };
    // Each version is two 32-bit halves of two 16-bit numbers, the higher number in the upper
    // word: 0x00000003 is 0 and 3.
    for (const auto &f : fields)
        EXPECT_EQ(fixed.U32(f.Offset), f.Expected) << f.Field;
}

TEST_F(ResourceScriptTest, GermanStringTableHoldsEveryKeyInOrder) {
    TVerNode root;
    ASSERT_NO_FATAL_FAILURE(VersionRoot(root));
    const TVerNode *info = root.Child("StringFileInfo");
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->Children.size(), 1u) << "one string table";
    const TVerNode &table = info->Children[0];
    // Language and code page as eight hex digits: 0x0407 and 0x04E4, which is 1252. The
    // Translation value must name the same pair.
    EXPECT_EQ(table.Key, "040704E4");

    const std::string phrase = "Ein Minensuchspiel auf endlosem Feld";
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Comments", phrase},
        {"FileDescription", phrase},
        {"InternalName", "Mox - Sprengflur"},
        {"LegalCopyright", "Copyright (C) 2026 Mox-Entwickler"},
        {"OriginalFilename", "Mox.exe"},
        {"ProductName", "Mox - Sprengflur"},
        {"ProductVersion", ""},
        {"CompanyName", ""},
        {"FileVersion", "0.3.0.0"},
        {"LegalTrademarks", ""},
    };
    // The count comes first because the loop compares by position, so a missing, extra or moved
    // string fails.
    ASSERT_EQ(table.Children.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(table.Children[i].Key, expected[i].first) << "string " << i;
        EXPECT_EQ(table.Children[i].Text(), expected[i].second) << expected[i].first;
    }
}

TEST_F(ResourceScriptTest, TranslationNamesGermanAndCodePage1252) {
    TVerNode root;
    ASSERT_NO_FATAL_FAILURE(VersionRoot(root));
    const TVerNode *var = root.Child("VarFileInfo");
    ASSERT_NE(var, nullptr);
    const TVerNode *translation = var->Child("Translation");
    ASSERT_NE(translation, nullptr);
    ASSERT_EQ(translation->Value.size(), 4);
    TReader value(translation->Value);
    EXPECT_EQ(value.U16(0), 0x0407);
    EXPECT_EQ(value.U16(2), 1252);
}

TEST_F(ResourceScriptTest, ManifestAsksForCommonControls6AndAsInvoker) {
    const auto manifests = OfType(RtManifest);
    ASSERT_EQ(manifests.size(), 1u);
    EXPECT_EQ(manifests[0]->Name.Number, 1) << "the process manifest has id 1";

    // Every element with its attributes, in document order.
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> elements;
    std::string description;
    QXmlStreamReader xml(manifests[0]->Data);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            std::map<std::string, std::string> attributes;
            for (const auto &a : xml.attributes())
                attributes[a.name().toString().toStdString()] = a.value().toString().toStdString();
            // Stored before the description is read, because readElementText moves the reader on
            // to the end tag and the element's name and attributes would be lost.
            elements.emplace_back(xml.name().toString().toStdString(), attributes);
            if (xml.name() == QStringLiteral("description"))
                description = xml.readElementText().toStdString();
        }
    // Malformed XML also ends the loop, so only this check tells a complete manifest from one cut
    // short.
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();

    // Gives a copy of the attributes of the first element that matches, which tells the two
    // assemblyIdentity elements apart by name. Without a match the map is empty, and the lookups
    // below yield empty strings that fail their comparisons.
    auto find = [&](const std::string &AElement, const std::string &AAttribute,
                    const std::string &AValue) {
        for (const auto &[name, attributes] : elements)
            if (name == AElement && attributes.count(AAttribute) &&
                attributes.at(AAttribute) == AValue)
                return attributes;
        return std::map<std::string, std::string>();
    };
    ASSERT_FALSE(elements.empty());
    EXPECT_EQ(elements[0].first, "assembly");
    EXPECT_EQ(elements[0].second["manifestVersion"], "1.0");

    auto self = find("assemblyIdentity", "name", "CompanyName.ProductName.YourApp");
    EXPECT_EQ(self["version"], "1.0.0.0");
    EXPECT_EQ(self["processorArchitecture"], "*");
    EXPECT_EQ(self["type"], "win32");

    auto controls = find("assemblyIdentity", "name", "Microsoft.Windows.Common-Controls");
    EXPECT_EQ(controls["version"], "6.0.0.0");
    EXPECT_EQ(controls["processorArchitecture"], "*");
    EXPECT_EQ(controls["publicKeyToken"], "6595b64144ccf1df");
    EXPECT_EQ(controls["language"], "*");
    EXPECT_EQ(controls["type"], "win32");

    auto level = find("requestedExecutionLevel", "level", "asInvoker");
    EXPECT_EQ(level["uiAccess"], "false");

    EXPECT_EQ(description, "Your application description here.");
}

TEST_F(ResourceScriptTest, IconGroupListsFiveSizesLargestFirstWith256AsPng) {
    std::vector<const TResource *> groups = OfType(RtGroupIcon);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_FALSE(groups[0]->Name.Number.has_value());
    EXPECT_EQ(groups[0]->Name.Name, "MAINICON");

    // The icon images by id, for following the group's references.
    std::map<uint16_t, const TResource *> icons;
    for (const TResource *icon : OfType(RtIcon))
        icons[icon->Name.Number.value_or(0)] = icon;

    TReader group(groups[0]->Data);
    EXPECT_EQ(group.U16(0), 0);
    EXPECT_EQ(group.U16(2), 1) << "icon, not cursor";
    ASSERT_EQ(group.U16(4), 5);
    const int sizes[] = {256, 128, 64, 32, 16};
    for (int i = 0; i < 5; ++i) {
        // A 6-byte header, then 14 bytes per entry: the second starts at 20. In an .ico file
        // entries take 16 bytes, because they end in a 32-bit file offset where these have a
        // 16-bit icon id.
        const size_t entry = 6 + 14 * static_cast<size_t>(i);
        const int size = sizes[i];
        SCOPED_TRACE("icon " + std::to_string(i + 1) + ", " + std::to_string(size) + " pixels");
        EXPECT_EQ(group.U8(entry), size == 256 ? 0 : size); // 0 stands for 256
        EXPECT_EQ(group.U8(entry + 1), size == 256 ? 0 : size);
        EXPECT_EQ(group.U16(entry + 6), 32) << "bits per pixel";
        const uint16_t id = group.U16(entry + 12);
        // Fatal, because icons[id] would otherwise insert a null pointer for an unknown id and the
        // next line would follow it.
        ASSERT_TRUE(icons.count(id));
        const QByteArray &data = icons[id]->Data;
        EXPECT_EQ(group.U32(entry + 8), static_cast<uint32_t>(data.size()));
        if (size == 256) {
            EXPECT_TRUE(data.startsWith("\x89PNG\r\n\x1a\n"));
        } else {
            TReader dib(data);
            EXPECT_EQ(dib.U32(0), 40u) << "BITMAPINFOHEADER";
            EXPECT_EQ(dib.U32(4), static_cast<uint32_t>(size));
            // The header counts the colour rows and the mask rows together, so the 32 pixel icon
            // states a height of 64.
            EXPECT_EQ(dib.U32(8), static_cast<uint32_t>(2 * size)) << "image and mask";
            EXPECT_EQ(dib.U16(14), 32);
        }
    }
}

} // namespace
