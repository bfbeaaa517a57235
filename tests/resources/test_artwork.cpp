// Checks the committed artwork: the tile sets the game loads, the banner pictures and the icon
// files.

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "TileSets.h"

namespace {

const QString Root = QStringLiteral(MOX_SOURCE_DIR);
// Every shipped set: the tile sizes and their device sizes.
constexpr auto &TileSets = MoxTiles::Sets;
const char TileChars[] = "0123456789AB";
const QRgb DigitColours[9] = {0x000000, 0x0000FF, 0x008000, 0xFF0000, 0x000080,
                              0x800000, 0x008080, 0x000000, 0x808080};
const QRgb LightColour = 0xFFFFFF, ShadowColour = 0x808080, GridColour = 0x808080;

QByteArray ReadAll(const QString &APath) {
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

uint32_t Le32(const QByteArray &AData, int AAt) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(AData[AAt + i]);
    return v;
}

uint16_t Le16(const QByteArray &AData, int AAt) {
    return static_cast<uint16_t>(static_cast<uint8_t>(AData[AAt]) |
                                 (static_cast<uint8_t>(AData[AAt + 1]) << 8));
}

QString TilePath(int ASize, int AIndex) {
    return QString("%1/images/%2x%2/%3.bmp").arg(Root).arg(ASize).arg(QChar(TileChars[AIndex]));
}

bool Contains(const QImage &AImage, QRgb AColour) {
    for (int y = 0; y < AImage.height(); ++y)
        for (int x = 0; x < AImage.width(); ++x)
            if ((AImage.pixel(x, y) & 0xFFFFFF) == (AColour & 0xFFFFFF))
                return true;
    return false;
}

int Count(const QImage &AImage, QRgb AColour) {
    int n = 0;
    for (int y = 0; y < AImage.height(); ++y)
        for (int x = 0; x < AImage.width(); ++x)
            n += (AImage.pixel(x, y) & 0xFFFFFF) == (AColour & 0xFFFFFF);
    return n;
}

TEST(ArtworkTest, EveryTileIsAnUncompressed24BitBmpOfItsSize) {
    for (int size : TileSets)
        for (int i = 0; i < 12; ++i) {
            const QString path = TilePath(size, i);
            SCOPED_TRACE(path.toStdString());
            const QByteArray bmp = ReadAll(path);
            ASSERT_GE(bmp.size(), 54);
            EXPECT_TRUE(bmp.startsWith("BM"));
            EXPECT_EQ(Le32(bmp, 14), 40u) << "BITMAPINFOHEADER";
            EXPECT_EQ(static_cast<int32_t>(Le32(bmp, 18)), size);
            EXPECT_EQ(std::abs(static_cast<int32_t>(Le32(bmp, 22))), size);
            EXPECT_EQ(Le16(bmp, 28), 24) << "bits per pixel";
            EXPECT_EQ(Le32(bmp, 30), 0u) << "no compression";
            const QImage image(path, "BMP");
            EXPECT_EQ(image.size(), QSize(size, size));
        }
}

// A set in images/ that is not in the list would be left out of every install.
TEST(ArtworkTest, ImagesHoldsExactlyTheListedSets) {
    QStringList listed;
    for (int size : TileSets)
        listed << QString("%1x%1").arg(size);
    QStringList found = QDir(Root + "/images").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    listed.sort();
    found.sort();
    EXPECT_EQ(found.join(' ').toStdString(), listed.join(' ').toStdString());
}

TEST(ArtworkTest, TheTwelveTilesOfASizeAreAllDifferent) {
    for (int size : TileSets) {
        std::set<QByteArray> seen;
        for (int i = 0; i < 12; ++i)
            EXPECT_TRUE(seen.insert(ReadAll(TilePath(size, i)).mid(54)).second)
                << "tile " << TileChars[i] << " at " << size << " repeats an earlier one";
    }
}

TEST(ArtworkTest, TilesShowTheLookOfTheirCell) {
    for (int size : TileSets) {
        SCOPED_TRACE("size " + std::to_string(size));
        QImage tiles[12];
        for (int i = 0; i < 12; ++i)
            tiles[i] = QImage(TilePath(size, i), "BMP");
        // Counts 1 to 8 in their traditional colours, drawn on the plain face of tile 0
        // (grey 8 shares its colour with the grid line, hence the difference).
        for (int n = 1; n <= 8; ++n)
            EXPECT_GT(Count(tiles[n], DigitColours[n]) - Count(tiles[0], DigitColours[n]), size / 2)
                << "digit " << n;
        std::set<QRgb> plain;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                plain.insert(tiles[0].pixel(x, y));
        EXPECT_LE(plain.size(), 2u) << "tile 0 is the face and the grid line only";
        // An opened bomb lies on red; a flag is red on a covered tile; a covered tile has none.
        EXPECT_GT(Count(tiles[9], 0xFF0000), size * size / 3);
        EXPECT_TRUE(Contains(tiles[11], 0xE00000));
        EXPECT_FALSE(Contains(tiles[10], 0xFF0000) || Contains(tiles[10], 0xE00000));
        // Covered tiles are raised: light at the top left, dark at the bottom right.
        for (int i : {10, 11})
            EXPECT_GT(qGray(tiles[i].pixel(1, 1)), qGray(tiles[i].pixel(size - 2, size - 2)) + 60)
                << "tile " << i;
        const int face = qGray(tiles[10].pixel(size / 2, size / 2));
        EXPECT_LT(face, qGray(tiles[10].pixel(1, 1)));
        EXPECT_GT(face, qGray(tiles[10].pixel(size - 2, size - 2)));
    }
}

TEST(ArtworkTest, BannerStripMatchesTheBannerBackground) {
    const QImage banner(Root + "/images/banner.png", "PNG");
    const QImage strip(Root + "/images/banner_strip.png", "PNG");
    ASSERT_EQ(banner.size(), QSize(256, 48));
    ASSERT_EQ(strip.size(), QSize(1, 48));
    // The strip stretches to the right of the banner, so it must continue its last column.
    for (int y = 0; y < 48; ++y)
        EXPECT_EQ(strip.pixel(0, y), banner.pixel(255, y)) << "row " << y;
    // And it is a vertical strip of colour, not one flat colour.
    EXPECT_NE(strip.pixel(0, 1), strip.pixel(0, 46));
}

// Every size of the freedesktop icon theme that docks and menus ask for, 48 among them.
const int IconSizes[] = {256, 128, 64, 48, 32, 24, 16};

TEST(ArtworkTest, IconPngsHaveAlphaAroundAnOpaqueBomb) {
    for (int size : IconSizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        const QImage icon(QString("%1/app/icons/mox-%2.png").arg(Root).arg(size), "PNG");
        ASSERT_EQ(icon.size(), QSize(size, size));
        EXPECT_TRUE(icon.hasAlphaChannel());
        EXPECT_EQ(qAlpha(icon.pixel(0, size - 1)), 0) << "transparent corner";
        const QRgb middle = icon.pixel(size * 7 / 16, size * 10 / 16); // inside the ball
        EXPECT_EQ(qAlpha(middle), 255);
        EXPECT_LT(qGray(middle), 80) << "a black bomb";
    }
}

// The black ball has a light rim that keeps it apart from a dark panel: going right from the left
// edge along the ball's middle row, the first opaque pixels are light, the ball's dark ones come
// after them, and the rim is at least a pixel wide at every size.
TEST(ArtworkTest, IconsHaveALightRimAroundTheBall) {
    for (int size : IconSizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        const QImage icon = QImage(QString("%1/app/icons/mox-%2.png").arg(Root).arg(size), "PNG")
                                .convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(icon.size(), QSize(size, size));
        const int row = size * 150 / 256; // the ball's centre
        int x = 0;
        while (x < size && qAlpha(icon.pixel(x, row)) < 128)
            ++x;
        ASSERT_LT(x, size) << "an empty row";
        int light = 0;
        while (x < size && qGray(icon.pixel(x, row)) > 200) {
            ++light;
            ++x;
        }
        EXPECT_GE(light, 1) << "no light rim at the ball's edge";
        EXPECT_LE(light, std::max(2, size / 24)) << "a rim thicker than an outline";
        while (x < size && qGray(icon.pixel(x, row)) > 80)
            ++x;
        EXPECT_LT(x, size * 3 / 4) << "no dark ball inside the rim";
    }
}

// The scalable icon is an SVG document of the 256-unit canvas.
TEST(ArtworkTest, ScalableIconIsAnSvgOfTheCanvas) {
    QFile file(Root + "/app/icons/mox.svg");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    std::set<std::string> elements;
    QString viewBox;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            elements.insert(xml.name().toString().toStdString());
            if (xml.name() == QLatin1String("svg")) {
                EXPECT_EQ(xml.namespaceUri(), QLatin1String("http://www.w3.org/2000/svg"));
                viewBox = xml.attributes().value("viewBox").toString();
            }
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(viewBox, "0 0 256 256");
    for (const char *element : {"ellipse", "rect", "path", "polygon", "radialGradient"})
        EXPECT_TRUE(elements.count(element)) << element;
}

// The .ico that Mox.rc embeds: 256 as the PNG file itself, the others as 32-bit DIBs whose
// pixels and mask agree with the PNGs.
TEST(ArtworkTest, IcoHoldsTheIconPngsInGroupOrder) {
    const QByteArray ico = ReadAll(Root + "/app/icons/Mox.ico");
    ASSERT_GE(ico.size(), 6 + 5 * 16);
    EXPECT_EQ(Le16(ico, 0), 0);
    EXPECT_EQ(Le16(ico, 2), 1);
    ASSERT_EQ(Le16(ico, 4), 5);
    const int sizes[] = {256, 128, 64, 32, 16};
    for (int i = 0; i < 5; ++i) {
        const int size = sizes[i];
        SCOPED_TRACE("size " + std::to_string(size));
        const int entry = 6 + 16 * i;
        EXPECT_EQ(static_cast<uint8_t>(ico[entry]), size % 256);
        EXPECT_EQ(static_cast<uint8_t>(ico[entry + 1]), size % 256);
        EXPECT_EQ(Le16(ico, entry + 6), 32);
        const uint32_t length = Le32(ico, entry + 8), offset = Le32(ico, entry + 12);
        ASSERT_LE(static_cast<qsizetype>(offset) + length, ico.size());
        const QByteArray data = ico.mid(offset, length);
        const QString pngPath = QString("%1/app/icons/mox-%2.png").arg(Root).arg(size);
        if (size == 256) {
            EXPECT_TRUE(data == ReadAll(pngPath)) << "image 1 is the PNG file itself";
            continue;
        }
        ASSERT_EQ(Le32(data, 0), 40u);
        EXPECT_EQ(static_cast<int>(Le32(data, 4)), size);
        EXPECT_EQ(static_cast<int>(Le32(data, 8)), 2 * size);
        EXPECT_EQ(Le16(data, 14), 32);
        const int maskStride = (size + 31) / 32 * 4;
        ASSERT_EQ(data.size(), 40 + size * size * 4 + maskStride * size);
        const QImage png = QImage(pngPath, "PNG").convertToFormat(QImage::Format_ARGB32);
        int wrong = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const int row = size - 1 - y; // bottom-up
                const int at = 40 + (row * size + x) * 4;
                const QRgb dib =
                    qRgba(static_cast<uint8_t>(data[at + 2]), static_cast<uint8_t>(data[at + 1]),
                          static_cast<uint8_t>(data[at]), static_cast<uint8_t>(data[at + 3]));
                const QRgb expected = png.pixel(x, y);
                const uint8_t maskByte =
                    static_cast<uint8_t>(data[40 + size * size * 4 + row * maskStride + x / 8]);
                const bool masked = (maskByte & (0x80 >> (x % 8))) != 0;
                wrong += dib != expected || masked != (qAlpha(expected) < 128);
            }
        EXPECT_EQ(wrong, 0) << "pixels that differ from the PNG";
    }
}

bool Is(const QImage &AImage, int x, int y, QRgb AColour) {
    return (AImage.pixel(x, y) & 0xFFFFFF) == (AColour & 0xFFFFFF);
}

// How many pixels of AColour follow each other from (x, y) in steps of (dx, dy).
int RunFrom(const QImage &AImage, int x, int y, int dx, int dy, QRgb AColour) {
    int n = 0;
    while (x >= 0 && y >= 0 && x < AImage.width() && y < AImage.height() &&
           Is(AImage, x, y, AColour))
        ++n, x += dx, y += dy;
    return n;
}

// The thicknesses of the straight strokes in AInside, measured across them: a run of pixels
// along a row whose exact extent repeats over more rows than it is long is a cross-section of a
// vertical stroke (with ATransposed, columns and horizontal strokes). The repeats make glyph
// corners and the one-cell details of a digit no strokes.
std::set<int> StrokeThicknesses(int ASize, const std::function<bool(int, int)> &AInside,
                                bool ATransposed) {
    auto inside = [&](int line, int at) {
        return ATransposed ? AInside(line, at) : AInside(at, line);
    };
    std::vector<std::set<std::pair<int, int>>> runs(ASize);
    for (int line = 0; line < ASize; ++line)
        for (int at = 0; at < ASize;) {
            if (!inside(line, at)) {
                ++at;
                continue;
            }
            const int start = at;
            while (at < ASize && inside(line, at))
                ++at;
            runs[line].insert({start, at});
        }
    std::set<int> thicknesses;
    for (int line = 0; line < ASize; ++line)
        for (const auto &run : runs[line]) {
            if (line > 0 && runs[line - 1].count(run))
                continue; // measured from the first line that has it
            int repeats = 1;
            while (line + repeats < ASize && runs[line + repeats].count(run))
                ++repeats;
            if (repeats > run.second - run.first)
                thicknesses.insert(run.second - run.first);
        }
    return thicknesses;
}

std::string Join(const std::set<int> &AValues) {
    std::string out;
    for (int v : AValues)
        out += (out.empty() ? "" : ",") + std::to_string(v);
    return "{" + out + "}";
}

// The checks that every shipped set keeps its lines crisp when the game copies it 1:1 in device
// pixels: drawn at the size itself, not enlarged from another set.
class TileSetTest : public ::testing::TestWithParam<int> {
  protected:
    QImage TileImage(int AIndex) const { return QImage(TilePath(GetParam(), AIndex), "BMP"); }
};

// A covered cell's light edges (left, top) are as wide as its shadow edges (right, bottom), and
// each is one width all along, away from the corners where they meet.
TEST_P(TileSetTest, CoveredTilesHaveLightAndShadowBevelsOfOneWidth) {
    const int size = GetParam();
    for (int index : {10, 11}) {
        SCOPED_TRACE("tile " + std::string(1, TileChars[index]));
        const QImage tile = TileImage(index);
        ASSERT_EQ(tile.size(), QSize(size, size));
        const int bevel = RunFrom(tile, 0, size / 2, 1, 0, LightColour);
        ASSERT_GT(bevel, 0);
        std::set<int> light, shadow;
        for (int i = bevel; i < size - bevel; ++i) {
            light.insert(RunFrom(tile, 0, i, 1, 0, LightColour));
            light.insert(RunFrom(tile, i, 0, 0, 1, LightColour));
            shadow.insert(RunFrom(tile, size - 1, i, -1, 0, ShadowColour));
            shadow.insert(RunFrom(tile, i, size - 1, 0, -1, ShadowColour));
        }
        EXPECT_EQ(Join(light), Join({bevel})) << "light bevel widths";
        EXPECT_EQ(Join(shadow), Join({bevel})) << "shadow bevel widths";
    }
}

// The grid line of the open tiles (top and left edge) is one width on both edges, at both ends,
// and the same on all ten, so the field's lines come out one width.
TEST_P(TileSetTest, OpenTilesShareOneGridLineWidth) {
    const int size = GetParam();
    std::set<int> widths;
    for (int index = 0; index <= 9; ++index) {
        const QImage tile = TileImage(index);
        ASSERT_EQ(tile.size(), QSize(size, size)) << "tile " << TileChars[index];
        auto fullLines = [&](bool ARows) {
            int n = 0;
            while (n < size &&
                   RunFrom(tile, ARows ? 0 : n, ARows ? n : 0, ARows, !ARows, GridColour) == size)
                ++n;
            return n;
        };
        widths.insert(fullLines(true));
        widths.insert(fullLines(false));
        widths.insert(RunFrom(tile, 0, size - 1, 1, 0, GridColour));
        widths.insert(RunFrom(tile, size - 1, 0, 0, 1, GridColour));
    }
    EXPECT_EQ(widths.size(), 1u) << "grid line widths " << Join(widths);
    EXPECT_GT(*widths.begin(), 0);
}

// Every stroke of the digits 1 to 8 is one width, across vertical and horizontal strokes alike.
TEST_P(TileSetTest, DigitStrokesHaveOneWidthInBothDirections) {
    const int size = GetParam();
    const int grid = RunFrom(TileImage(0), 0, size - 1, 1, 0, GridColour);
    std::set<int> vertical, horizontal;
    for (int digit = 1; digit <= 8; ++digit) {
        const QImage tile = TileImage(digit);
        ASSERT_EQ(tile.size(), QSize(size, size)) << "digit " << digit;
        // Grey 8 has the grid line's colour: only the pixels inside the line count.
        auto inside = [&](int x, int y) {
            return x >= grid && y >= grid && Is(tile, x, y, DigitColours[digit]);
        };
        const std::set<int> across = StrokeThicknesses(size, inside, false);
        const std::set<int> down = StrokeThicknesses(size, inside, true);
        vertical.insert(across.begin(), across.end());
        horizontal.insert(down.begin(), down.end());
        std::set<int> both = across;
        both.insert(down.begin(), down.end());
        EXPECT_LE(both.size(), 1u) << "digit " << digit << " has strokes of widths " << Join(both);
    }
    EXPECT_EQ(vertical.size(), 1u) << "vertical strokes of widths " << Join(vertical);
    EXPECT_EQ(Join(horizontal), Join(vertical)) << "horizontal against vertical stroke widths";
}

INSTANTIATE_TEST_SUITE_P(EveryShippedSet, TileSetTest, ::testing::ValuesIn(TileSets),
                         [](const auto &AInfo) { return std::to_string(AInfo.param) + "px"; });

// The @2x pictures that the window draws at every device pixel ratio above 1: twice the size, the
// same picture, and the banner's text drawn at that size. Enlarged from the 1x picture, nearest-
// neighbour gives 4 times the pixels of full text colour, a smooth filter fewer than the 1x one.
TEST(ArtworkTest, DoubleSizeBannerIsTheBannerDrawnAtTwiceItsSize) {
    for (const char *name : {"banner", "banner_strip"}) {
        SCOPED_TRACE(name);
        const QImage single(QString("%1/images/%2.png").arg(Root, name), "PNG");
        const QImage twice(QString("%1/images/%2@2x.png").arg(Root, name), "PNG");
        ASSERT_FALSE(single.isNull());
        ASSERT_EQ(twice.size(), 2 * single.size());
        double difference = 0;
        for (int y = 0; y < single.height(); ++y)
            for (int x = 0; x < single.width(); ++x) {
                const QRgb q = single.pixel(x, y);
                int sum[3] = {0, 0, 0};
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        const QRgb p = twice.pixel(2 * x + dx, 2 * y + dy);
                        sum[0] += qRed(p), sum[1] += qGreen(p), sum[2] += qBlue(p);
                    }
                difference += std::abs(sum[0] / 4.0 - qRed(q)) +
                              std::abs(sum[1] / 4.0 - qGreen(q)) +
                              std::abs(sum[2] / 4.0 - qBlue(q));
            }
        // Text laid out at twice the size moves by a pixel here and there; another picture
        // (the 1x one mirrored) differs by about 30.
        EXPECT_LT(difference / (3.0 * single.width() * single.height()), 12.0)
            << "mean difference per colour channel from the 1x picture";
    }
    const QImage banner(Root + "/images/banner.png", "PNG");
    const QImage banner2x(Root + "/images/banner@2x.png", "PNG");
    for (QRgb text : {0xFFFFFFu, 0xFFD800u})
        EXPECT_GT(Count(banner2x, text), 5 * Count(banner, text))
            << "pixels of text colour " << std::hex << text;
    // The strip continues the banner's right edge at 2x too.
    const QImage strip(Root + "/images/banner_strip@2x.png", "PNG");
    ASSERT_EQ(strip.height(), banner2x.height());
    for (int y = 0; y < strip.height(); ++y)
        for (int x = 0; x < strip.width(); ++x)
            EXPECT_EQ(strip.pixel(x, y), banner2x.pixel(banner2x.width() - 1, y)) << x << "," << y;
}

} // namespace
