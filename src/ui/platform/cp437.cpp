/*
 * Converts between the one-byte character codes of cells and Unicode, in both directions. One
 * 256-entry glyph table drives the way out to UTF-8; the way back uses a hash map built from that
 * table on first use, with extra entries for look-alike letters.
 */
#include "ui/platform/cp437.h"

#include <unordered_map>

namespace kelp::platform {

namespace {

// Glyph 0 shows as a space, 255 as a no-break space.
constexpr char32_t kGlyphs[257] =
    U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
    U" !\"#$%&'()*+,-./0123456789:;<=>?"
    U"@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    U"`abcdefghijklmnopqrstuvwxyz{|}~⌂"
    U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    U"áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

const std::unordered_map<char32_t, uint8_t>& reverse() {
    static const std::unordered_map<char32_t, uint8_t> map = [] {
        std::unordered_map<char32_t, uint8_t> m;
        for (int c = 255; c >= 128; --c) m[kGlyphs[c]] = static_cast<uint8_t>(c);
        // Greek small beta and German sharp s share a glyph; the German letter is what
        // keyboards type.
        m[U'ß'] = 225;
        m[U'β'] = 225;
        m[U'Ω'] = 234;
        m[U'µ'] = 230;
        m[U'μ'] = 230;
        // emplace keeps an entry that is already there, so these pictures cannot displace a code
        // set above. Code 0 is left out because its glyph is the ordinary space.
        for (int c = 1; c < 32; ++c) m.emplace(kGlyphs[c], static_cast<uint8_t>(c));
        m.emplace(kGlyphs[127], 127);
        return m;
    }();
    return map;
}

}  // namespace

char32_t cp437_glyph(uint8_t c) { return kGlyphs[c]; }

// Three UTF-8 lengths are enough for this table. Code 225 (U+00DF) gives C3 9F, and code 219
// (U+2588) gives E2 96 88.
void append_cp437_utf8(std::string& out, uint8_t c) {
    char32_t u = kGlyphs[c];
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

std::string cp437_to_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) append_cp437_utf8(out, static_cast<uint8_t>(ch));
    return out;
}

int cp437_from_unicode(char32_t u) {
    if (u < 0x80) return static_cast<int>(u);
    auto it = reverse().find(u);
    return it == reverse().end() ? -1 : it->second;
}

}  // namespace kelp::platform
