// Draws the tree icons and writes them as 16 by 16, 16-colour BMP files:
//   14601-ms1.bmp ... 14612-ms12.bmp  MS tiles with the order's digits
//   14613-spectrum.bmp                 the spectrum tile
// Usage: make_icons <output folder>. The files in res/icons are this program's output; run it again
// after changing a picture (the library embeds whatever files res/icons holds).
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 16;

// The 16-colour palette (red, green, blue) and the indices the pictures use.
constexpr std::array<std::array<std::uint8_t, 3>, 16> kPalette{{
    {0, 0, 0},
    {128, 0, 0},
    {0, 128, 0},
    {128, 128, 0},
    {0, 0, 128},
    {128, 0, 128},
    {0, 128, 128},
    {192, 192, 192},
    {128, 128, 128},
    {255, 0, 0},
    {0, 255, 0},
    {255, 255, 0},
    {0, 0, 255},
    {255, 0, 255},
    {0, 255, 255},
    {255, 255, 255},
}};
constexpr std::uint8_t kBlack = 0, kTeal = 6, kFace = 7, kShadow = 8, kWhite = 15;

using Picture = std::array<std::array<std::uint8_t, kSize>, kSize>; // [y][x], top row first

// Letters 5 rows high, digits 6 rows high; '#' is ink.
const std::vector<std::string> kLetterM{"#...#", "##.##", "#.#.#", "#...#", "#...#"};
const std::vector<std::string> kLetterS{".###", "#...", ".##.", "...#", "###."};
const std::array<std::vector<std::string>, 10> kDigits{{
    {".##.", "#..#", "#..#", "#..#", "#..#", ".##."},
    {".#..", "##..", ".#..", ".#..", ".#..", "###."},
    {".##.", "#..#", "...#", "..#.", ".#..", "####"},
    {"###.", "...#", ".##.", "...#", "...#", "###."},
    {"#..#", "#..#", "####", "...#", "...#", "...#"},
    {"####", "#...", "###.", "...#", "...#", "###."},
    {".##.", "#...", "###.", "#..#", "#..#", ".##."},
    {"####", "...#", "..#.", "..#.", ".#..", ".#.."},
    {".##.", "#..#", ".##.", "#..#", "#..#", ".##."},
    {".##.", "#..#", "#..#", ".###", "...#", ".##."},
}};

// A raised tile: light face, white top row and left column, dark bottom row and right column.
Picture Tile() {
    Picture p{};
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            std::uint8_t c = kFace;
            if (y == 0 || x == 0)
                c = kWhite;
            if (y == kSize - 1 || x == kSize - 1)
                c = kShadow;
            p[y][x] = c;
        }
    return p;
}

void Stamp(Picture& p, const std::vector<std::string>& glyph, int left, int top) {
    for (size_t row = 0; row < glyph.size(); ++row)
        for (size_t col = 0; col < glyph[row].size(); ++col)
            if (glyph[row][col] == '#')
                p[top + (int)row][left + (int)col] = kBlack;
}

// "MS" across the upper half (rows 2 to 6), the order in the lower half (rows 8 to 13).
Picture MSTile(int order) {
    Picture p = Tile();
    Stamp(p, kLetterM, 3, 2);
    Stamp(p, kLetterS, 9, 2);
    if (order < 10) {
        Stamp(p, kDigits[order], 6, 8);
    } else {
        Stamp(p, kDigits[order / 10], 3, 8);
        Stamp(p, kDigits[order % 10], 8, 8);
    }
    return p;
}

// Sticks of different heights on a baseline in row 13; the tallest reaches row 3.
Picture SpectrumTile() {
    Picture p = Tile();
    for (int x = 2; x <= 13; ++x)
        p[13][x] = kTeal;
    const std::array<std::pair<int, int>, 6> sticks{{{3, 10}, {5, 7}, {7, 3}, {9, 9}, {11, 5}, {13, 11}}};
    for (auto [x, top] : sticks)
        for (int y = top; y < 13; ++y)
            p[y][x] = kTeal;
    return p;
}

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back((std::uint8_t)(v & 0xFF));
    out.push_back((std::uint8_t)((v >> 8) & 0xFF));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A 4-bit BMP file, rows stored bottom-up.
std::vector<std::uint8_t> EncodeBmp(const Picture& p) {
    constexpr std::uint32_t headers = 14 + 40, palette = 16 * 4, stride = kSize / 2, pixels = stride * kSize;
    std::vector<std::uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, headers + palette + pixels);
    Put32(out, 0);
    Put32(out, headers + palette);
    Put32(out, 40);
    Put32(out, kSize);
    Put32(out, kSize);
    Put16(out, 1);
    Put16(out, 4);
    Put32(out, 0); // no compression
    Put32(out, pixels);
    Put32(out, 2835); // 72 dots per inch
    Put32(out, 2835);
    Put32(out, 16);
    Put32(out, 16);
    for (const auto& c : kPalette) {
        out.push_back(c[2]);
        out.push_back(c[1]);
        out.push_back(c[0]);
        out.push_back(0);
    }
    for (int y = kSize - 1; y >= 0; --y)
        for (int x = 0; x < kSize; x += 2)
            out.push_back((std::uint8_t)((p[y][x] << 4) | p[y][x + 1]));
    return out;
}

bool Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icons <output folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    for (int order = 1; order <= 12; ++order) {
        std::string path = dir + "/" + std::to_string(14600 + order) + "-ms" + std::to_string(order) + ".bmp";
        if (!Write(path, EncodeBmp(MSTile(order)))) {
            std::fprintf(stderr, "make_icons: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    std::string path = dir + "/14613-spectrum.bmp";
    if (!Write(path, EncodeBmp(SpectrumTile()))) {
        std::fprintf(stderr, "make_icons: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
