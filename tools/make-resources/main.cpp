// Makes the look-and-feel's embedded data under resources/binary:
//   TessaroSansA.jtf, TessaroSansB.jtf  the two cuts of the "TessaroSans" face, in JUCE's custom-typeface
//                                      stream format (zlib inside), glyph by glyph from DejaVu Sans;
//   NumberGlyphs.png                   the bitmap number glyphs of the dials, five sizes;
//   Masthead.gif                       the editor's masthead artwork.
// Usage: tw_make_resources <output folder> [<preview folder>]; the preview folder receives enlarged PNG
// copies of the images for a person to look at. The output depends only on the DejaVu fonts, JUCE and zlib,
// so running it again gives the same bytes.
//
// Character set of both faces (296 glyphs): every code from 1 to 255, plus 256 to 287 (Latin Extended-A
// from A-macron to g-breve) and the nine codes that Windows-1252 and Mac Roman place above 255: 305, 338,
// 339, 352, 353, 376, 381, 382 and 402. Control codes (1 to 31, 127 to 159) get an empty glyph of width 0.

#include "tools/make-resources/TWGifWriter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

namespace
{
const char* const dejaVuFolder = "/usr/share/fonts/truetype/dejavu/";

juce::Typeface::Ptr loadFontFile(const char* name)
{
    juce::MemoryBlock data;
    if (!juce::File(juce::String(dejaVuFolder) + name).loadFileAsData(data))
    {
        std::printf("cannot read %s%s (Debian package fonts-dejavu-core)\n", dejaVuFolder, name);
        return nullptr;
    }
    return juce::Typeface::createSystemTypefaceFor(data.getData(), data.getSize());
}

std::vector<juce::juce_wchar> faceCharacters()
{
    std::vector<juce::juce_wchar> codes;
    for (juce::juce_wchar c = 1; c <= 287; ++c)
        codes.push_back(c);
    for (juce::juce_wchar c : {305, 338, 339, 352, 353, 376, 381, 382, 402})
        codes.push_back(c);
    return codes;
}

bool isControl(juce::juce_wchar c) { return c < 32 || (c >= 127 && c < 160); }

// One cut of the face: the source outlines scaled horizontally by widthScale. Glyphs are added one by one
// so that the stream carries no kerning pairs and keeps our own ascent.
juce::MemoryBlock makeTypeface(juce::Typeface& source, float ascent, float widthScale)
{
    juce::CustomTypeface face;
    face.setCharacteristics("TessaroSans", ascent, false, false, 0);
    for (auto c : faceCharacters())
    {
        juce::Path path;
        float width = 0.0f;
        if (!isControl(c))
        {
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            source.getGlyphPositions(juce::String::charToString(c), glyphs, offsets);
            if (glyphs.size() == 1 && offsets.size() == 2)
            {
                source.getOutlineForGlyph(glyphs[0], path);
                width = offsets[1];
            }
        }
        path.applyTransform(juce::AffineTransform::scale(widthScale, 1.0f));
        face.addGlyph(c, path, width * widthScale);
    }
    juce::MemoryOutputStream out;
    face.writeToStream(out);
    return out.getMemoryBlock();
}

// Glyph sheet layout: rows of sizes 0 to 4 from the top, 19 cells per row packed from x = 0.
constexpr int sheetWidth = 230, sheetHeight = 48;
constexpr int rowHeights[5] = {6, 7, 8, 11, 13};
constexpr int cellWidths[19][5] = {
    {5, 6, 7, 8, 10},     {5, 6, 7, 8, 10}, {5, 6, 7, 8, 10},     {5, 6, 7, 8, 10},    {5, 6, 7, 8, 10},
    {5, 6, 7, 8, 10},     {5, 6, 7, 8, 10}, {5, 6, 7, 8, 10},     {5, 6, 7, 8, 10},    {5, 6, 7, 8, 10},
    {3, 3, 3, 3, 4},      {5, 6, 7, 8, 10}, {5, 6, 7, 8, 10},     {5, 6, 7, 8, 10},    {7, 8, 9, 10, 12},
    {10, 14, 17, 19, 23}, {5, 6, 7, 8, 10}, {10, 11, 14, 17, 21}, {12, 15, 18, 21, 26}};
const char* const cellTexts[19] = {"0", "1", "2", "3", "4", "5",  "6", "7",  "8",  "9",
                                   ".", "-", "+", "/", "A", "ms", "s", "Hz", "off"};
const juce::Colour inkColour(0xff202020);

// Outline of a text in the typeface at height 1 (baseline at y = 0).
juce::Path textOutline(juce::Typeface& face, const char* text)
{
    juce::Path result;
    float x = 0.0f;
    for (const char* p = text; *p != 0; ++p)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        face.getGlyphPositions(juce::String::charToString((juce::juce_wchar)*p), glyphs, offsets);
        juce::Path glyph;
        face.getOutlineForGlyph(glyphs[0], glyph);
        result.addPath(glyph, juce::AffineTransform::translation(x, 0.0f));
        x += offsets[1];
    }
    return result;
}

// The three smallest sizes are drawn pixel by pixel: outlines scaled down to 5 to 7 pixels blur into grey.
// Each cell is a list of pieces: rows of art separated by '/', '#' for ink, placed at a column and row.
struct Piece
{
    const char* art;
    int col, row;
};
using Cell = std::vector<Piece>;

const char* const digits3x5[10] = {"###/#.#/#.#/#.#/###", ".#./##./.#./.#./###", "##./..#/.#./#../###",
                                   "##./..#/.#./..#/##.", "#.#/#.#/###/..#/..#", "###/#../##./..#/##.",
                                   ".##/#../###/#.#/###", "###/..#/.#./.#./.#.", "###/#.#/###/#.#/###",
                                   "###/#.#/###/..#/##."};
const char* const digits4x6[10] = {".##./#..#/#..#/#..#/#..#/.##.", "..#./.##./..#./..#./..#./.###",
                                   ".##./#..#/...#/..#./.#../####", "###./...#/.##./...#/...#/###.",
                                   "..#./.##./#.#./####/..#./..#.", "####/#.../###./...#/#..#/.##.",
                                   ".##./#.../###./#..#/#..#/.##.", "####/...#/..#./..#./.#../.#..",
                                   ".##./#..#/.##./#..#/#..#/.##.", ".##./#..#/#..#/.###/...#/.##."};

const char* const digits5x7[10] = {
    ".###./#...#/#...#/#...#/#...#/#...#/.###.", "..#../.##../..#../..#../..#../..#../.###.",
    ".###./#...#/....#/...#./..#../.#.../#####", ".###./#...#/....#/..##./....#/#...#/.###.",
    "...#./..##./.#.#./#..#./#####/...#./...#.", "#####/#..../####./....#/....#/#...#/.###.",
    "..##./.#.../#..../####./#...#/#...#/.###.", "#####/....#/...#./..#../.#.../.#.../.#...",
    ".###./#...#/#...#/.###./#...#/#...#/.###.", ".###./#...#/#...#/.####/....#/...#./.##.."};

std::vector<Cell> pixelCells(int size)
{
    std::vector<Cell> cells;
    if (size == 2)
    {
        for (auto* d : digits5x7)
            cells.push_back({{d, 1, 0}});
        const char* s = ".####/#..../.###./....#/####.";
        const char* f = "..##/.#../####/.#../.#../.#../.#..";
        cells.push_back({{"#", 1, 6}});
        cells.push_back({{"#####", 1, 3}});
        cells.push_back({{"..#../..#../#####/..#../..#..", 1, 1}});
        cells.push_back({{"....#/....#/...#./..#../.#.../#..../#....", 1, 0}});
        cells.push_back({{"..#../.#.#./#...#/#...#/#####/#...#/#...#", 2, 0}});
        cells.push_back({{"######./#..#..#/#..#..#/#..#..#/#..#..#", 2, 2}, {s, 10, 2}});
        cells.push_back({{s, 1, 2}});
        cells.push_back(
            {{"#...#/#...#/#...#/#####/#...#/#...#/#...#", 1, 0}, {"#####/...#./..#../.#.../#####", 7, 2}});
        cells.push_back({{".###./#...#/#...#/#...#/.###.", 1, 2}, {f, 7, 0}, {f, 12, 0}});
    }
    else if (size == 0)
    {
        for (auto* d : digits3x5)
            cells.push_back({{d, 1, 0}});
        const char* s = ".##/.#./##.";
        const char* f = ".##/#../##./#../#..";
        cells.push_back({{"#", 1, 4}});
        cells.push_back({{"###", 1, 2}});
        cells.push_back({{".#./###/.#.", 1, 1}});
        cells.push_back({{"..#/..#/.#./#../#..", 1, 0}});
        cells.push_back({{".###./#...#/#####/#...#/#...#", 1, 0}});
        cells.push_back({{"##.#./#.#.#/#.#.#", 1, 2}, {s, 7, 2}});
        cells.push_back({{s, 1, 2}});
        cells.push_back({{"#..#/#..#/####/#..#/#..#", 0, 0}, {"####/.##./####", 5, 2}});
        cells.push_back({{"###/#.#/###", 0, 2}, {f, 4, 0}, {f, 8, 0}});
    }
    else
    {
        for (auto* d : digits4x6)
            cells.push_back({{d, 1, 0}});
        const char* s = ".###/##../..##/###.";
        const char* f = ".##/#../###/#../#../#..";
        cells.push_back({{"#", 1, 5}});
        cells.push_back({{"#####", 0, 3}});
        cells.push_back({{"..#../..#../#####/..#../..#..", 0, 1}});
        cells.push_back({{"...#/...#/..#./.#../#.../#...", 1, 0}});
        cells.push_back({{".###./#...#/#...#/#####/#...#/#...#", 1, 0}});
        cells.push_back({{"##.#./#.#.#/#.#.#/#.#.#", 2, 2}, {s, 8, 2}});
        cells.push_back({{s, 1, 2}});
        cells.push_back({{"#..#/#..#/####/#..#/#..#/#..#", 1, 0}, {"####/..#./.#../####", 6, 2}});
        cells.push_back({{".##./#..#/#..#/.##.", 1, 2}, {f, 6, 0}, {f, 10, 0}});
    }
    return cells;
}

// Sets the ink of one pixel-art cell; pieces must lie inside the cell.
bool drawPixelCell(juce::Image& sheet, const Cell& cell, int left, int top, int w, int h)
{
    for (auto& piece : cell)
    {
        int x = piece.col, y = piece.row;
        for (const char* p = piece.art; *p != 0; ++p)
        {
            if (*p == '/')
            {
                x = piece.col;
                ++y;
                continue;
            }
            if (x >= w || y >= h)
                return false;
            if (*p == '#')
                sheet.setPixelAt(left + x, top + y, inkColour);
            ++x;
        }
    }
    return true;
}

juce::Image makeGlyphSheet(juce::Typeface& face)
{
    juce::Image sheet(juce::Image::RGB, sheetWidth, sheetHeight, false);
    sheet.clear(sheet.getBounds(), juce::Colours::white);
    juce::Graphics g(sheet);
    const float digitHeight = textOutline(face, "0").getBounds().getHeight();

    int top = 0;
    for (int s = 0; s < 5; ++s)
    {
        const int h = rowHeights[s];
        // Digits fill the row but its last line; the baseline lies on a pixel edge so their feet are sharp.
        const float scale = (float)(h - 1) / digitHeight;
        const float baseline = (float)(top + h - 1);
        int left = 0;
        const auto pixelArt = s < 3 ? pixelCells(s) : std::vector<Cell>();
        for (int i = 0; i < 19; ++i)
        {
            const int w = cellWidths[i][s];
            if (!pixelArt.empty())
            {
                if (!drawPixelCell(sheet, pixelArt[(size_t)i], left, top, w, h))
                    return {};
                left += w;
                continue;
            }
            auto outline = textOutline(face, cellTexts[i]);
            auto bounds = outline.getBounds();
            // Narrow cells squeeze their glyph so that one blank column separates it from the next.
            const float room = (float)(w - 1);
            const float sx = juce::jmin(scale, room / bounds.getWidth());
            const float inkWidth = bounds.getWidth() * sx;
            const float x = (float)left + std::round((room - inkWidth) * 0.5f) - bounds.getX() * sx;
            juce::Graphics::ScopedSaveState state(g);
            g.reduceClipRegion(left, top, w, h);
            g.setColour(inkColour);
            g.fillPath(outline, juce::AffineTransform::scale(sx, scale).translated(x, baseline));
            left += w;
        }
        top += h;
    }
    return sheet;
}

juce::Image makeMasthead(juce::Typeface& regular, juce::Typeface& narrow)
{
    juce::Image image(juce::Image::RGB, 300, 32, false);
    image.clear(image.getBounds(), juce::Colours::white);
    juce::Graphics g(image);
    auto drawText = [&g](juce::Typeface& face, const char* text, float height, float x, float baseline,
                         juce::Colour colour, bool alignRight)
    {
        auto outline = textOutline(face, text);
        const float width = outline.getBounds().getRight() * height;
        g.setColour(colour);
        g.fillPath(outline,
                   juce::AffineTransform::scale(height).translated(alignRight ? x - width : x, baseline));
    };
    drawText(regular, "Quorvel", 27.0f, 10.0f, 24.0f, juce::Colour(0xff262626), false);
    drawText(narrow, "Tessaro Works", 12.0f, 290.0f, 24.0f, juce::Colour(0xff505050), true);
    // A hairline under the name, stopping short of the last row, which the label draws itself.
    g.setColour(juce::Colour(0xff8c8c8c));
    g.fillRect(10, 28, 280, 1);
    return image;
}

void writePreview(const juce::File& folder, const char* name, const juce::Image& image, int factor)
{
    juce::Image big(juce::Image::RGB, image.getWidth() * factor, image.getHeight() * factor, false);
    for (int y = 0; y < big.getHeight(); ++y)
        for (int x = 0; x < big.getWidth(); ++x)
            big.setPixelAt(x, y, image.getPixelAt(x / factor, y / factor));
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream(big, out);
    folder.getChildFile(name).replaceWithData(out.getData(), out.getDataSize());
}

bool writeFile(const juce::File& folder, const char* name, const juce::MemoryBlock& data)
{
    auto file = folder.getChildFile(name);
    if (!file.replaceWithData(data.getData(), data.getSize()))
    {
        std::printf("cannot write %s\n", file.getFullPathName().toRawUTF8());
        return false;
    }
    std::printf("%s: %d bytes\n", name, (int)data.getSize());
    return true;
}

// Reads a stream back the way the look-and-feel will and checks what the face must hold.
bool checkTypeface(const juce::MemoryBlock& data, float ascent)
{
    juce::MemoryInputStream in(data, false);
    juce::CustomTypeface face(in);
    bool ok = face.getName() == "TessaroSans" && std::abs(face.getAscent() - ascent) < 1e-6f;
    for (auto c : faceCharacters())
    {
        juce::Path p;
        ok = ok && face.getOutlineForGlyph((int)c, p);
    }
    return ok;
}

// Decodes the GIF with JUCE's loader and compares every pixel with the grey levels written.
bool checkGif(const juce::MemoryBlock& gif, const juce::Image& source)
{
    juce::MemoryInputStream in(gif, false);
    juce::GIFImageFormat format;
    auto decoded = format.decodeImage(in);
    if (decoded.getWidth() != source.getWidth() || decoded.getHeight() != source.getHeight())
        return false;
    for (int y = 0; y < source.getHeight(); ++y)
        for (int x = 0; x < source.getWidth(); ++x)
        {
            auto s = source.getPixelAt(x, y);
            const int grey = (s.getRed() + s.getGreen() + s.getBlue()) / 3;
            auto d = decoded.getPixelAt(x, y);
            if (d.getRed() != grey || d.getGreen() != grey || d.getBlue() != grey)
                return false;
        }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3)
    {
        std::printf("usage: tw_make_resources <output folder> [<preview folder>]\n");
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juceInit;
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    folder.createDirectory();

    auto sans = loadFontFile("DejaVuSans.ttf");
    auto condensedBold = loadFontFile("DejaVuSansCondensed-Bold.ttf");
    if (sans == nullptr || condensedBold == nullptr)
        return 1;

    const float ascentA = 0.8194f, ascentB = 0.8130f;
    auto faceA = makeTypeface(*sans, ascentA, 1.0f);
    auto faceB = makeTypeface(*sans, ascentB, 0.87f);
    if (!checkTypeface(faceA, ascentA) || !checkTypeface(faceB, ascentB))
    {
        std::printf("typeface streams do not read back\n");
        return 1;
    }

    auto sheet = makeGlyphSheet(*condensedBold);
    if (!sheet.isValid())
    {
        std::printf("glyph art does not fit its cell\n");
        return 1;
    }
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream(sheet, png);

    juce::MemoryInputStream inA(faceA, false), inB(faceB, false);
    juce::Typeface::Ptr tessaroA = new juce::CustomTypeface(inA);
    juce::Typeface::Ptr tessaroB = new juce::CustomTypeface(inB);
    auto masthead = makeMasthead(*tessaroA, *tessaroB);
    auto gif = TWGifWriter::writeGreyImage(masthead);
    if (!checkGif(gif, masthead))
    {
        std::printf("masthead GIF does not decode to its source\n");
        return 1;
    }

    const bool ok =
        writeFile(folder, "TessaroSansA.jtf", faceA) && writeFile(folder, "TessaroSansB.jtf", faceB) &&
        writeFile(folder, "NumberGlyphs.png", png.getMemoryBlock()) && writeFile(folder, "Masthead.gif", gif);
    if (ok && argc == 3)
    {
        const auto previews = juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]);
        previews.createDirectory();
        writePreview(previews, "NumberGlyphs-x8.png", sheet, 8);
        writePreview(previews, "Masthead-x4.png", masthead, 4);
    }
    return ok ? 0 : 1;
}
