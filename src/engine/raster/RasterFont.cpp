/*
 * Looks a character up in a table of 128 pointers to five-byte row patterns. The table is filled
 * once from the short glyph list; Glyph then does a single index, or falls back to the box for
 * bytes from 128 up. The pointers lead into static arrays, so a caller may keep one for the life
 * of the program.
 */
#include "engine/raster/RasterFont.h"

#include <array>

namespace Engine::RasterFont {
namespace {

struct Entry {
    char c;
    std::uint8_t rows[5];
};

constexpr Entry kGlyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 3, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 2, 2, 2}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'A', {2, 5, 7, 5, 5}}, {'B', {6, 5, 6, 5, 6}},
    {'C', {3, 4, 4, 4, 3}}, {'D', {6, 5, 5, 5, 6}}, {'E', {7, 4, 6, 4, 7}}, {'F', {7, 4, 6, 4, 4}},
    {'G', {3, 4, 5, 5, 3}}, {'H', {5, 5, 7, 5, 5}}, {'I', {7, 2, 2, 2, 7}}, {'J', {1, 1, 1, 5, 2}},
    {'K', {5, 5, 6, 5, 5}}, {'L', {4, 4, 4, 4, 7}}, {'M', {5, 7, 7, 5, 5}}, {'N', {6, 5, 5, 5, 5}},
    {'O', {2, 5, 5, 5, 2}}, {'P', {6, 5, 6, 4, 4}}, {'Q', {2, 5, 5, 6, 3}}, {'R', {6, 5, 6, 5, 5}},
    {'S', {3, 4, 2, 1, 6}}, {'T', {7, 2, 2, 2, 2}}, {'U', {5, 5, 5, 5, 7}}, {'V', {5, 5, 5, 5, 2}},
    {'W', {5, 5, 7, 7, 5}}, {'X', {5, 5, 2, 5, 5}}, {'Y', {5, 5, 2, 2, 2}}, {'Z', {7, 1, 2, 4, 7}},
    {' ', {0, 0, 0, 0, 0}}, {'.', {0, 0, 0, 0, 2}}, {',', {0, 0, 0, 2, 4}}, {':', {0, 2, 0, 2, 0}},
    {'-', {0, 0, 7, 0, 0}}, {'+', {0, 2, 7, 2, 0}}, {'/', {1, 1, 2, 4, 4}}, {'%', {5, 1, 2, 4, 5}},
    {'(', {2, 4, 4, 4, 2}}, {')', {2, 1, 1, 1, 2}}, {'_', {0, 0, 0, 0, 7}}, {'=', {0, 7, 0, 7, 0}},
    {'!', {2, 2, 2, 0, 2}}, {'?', {6, 1, 2, 0, 2}}, {'#', {5, 7, 5, 7, 5}}, {'\'', {2, 2, 0, 0, 0}},
    {'<', {1, 2, 4, 2, 1}}, {'>', {4, 2, 1, 2, 4}}, {'*', {0, 5, 2, 5, 0}}, {'[', {6, 4, 4, 4, 6}},
    {']', {3, 1, 1, 1, 3}},
};

constexpr std::uint8_t kMissing[5] = {0, 7, 5, 7, 0};

struct Table {
    std::array<const std::uint8_t*, 128> glyphs{};
    // The order of the loops matters: the box goes in everywhere first, listed glyphs overwrite
    // it, and the lower-case slots then copy the capitals' pointers. Run any earlier, the last
    // loop would copy boxes.
    constexpr Table() {
        for (auto& g : glyphs)
            g = kMissing;
        for (const Entry& e : kGlyphs)
            glyphs[static_cast<unsigned char>(e.c)] = e.rows;
        for (char c = 'a'; c <= 'z'; ++c)
            glyphs[static_cast<unsigned char>(c)] = glyphs[c - 'a' + 'A'];
    }
};

const Table kTable;

} // namespace

const std::uint8_t* Glyph(char c) {
    // Plain char may be signed: without the cast a byte such as 0xE9 could come out as -23, pass
    // the test below and index before the table.
    const auto code = static_cast<unsigned char>(c);
    return code < 128 ? kTable.glyphs[code] : kMissing;
}

} // namespace Engine::RasterFont
