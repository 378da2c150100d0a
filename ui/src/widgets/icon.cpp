/*
 * Maps an icon name to an inline SVG document and shows that document in an image item. The lookup
 * scans a fixed table of name and SVG pairs in order and returns the first exact match, or the
 * hash-sign fallback for any name not in the table. An Icon gives its image a fixed square size
 * and binds the image source to that lookup on `icon_name`. The binding reads the name with
 * `get()`, so the source follows the name whenever the name changes.
 */
#include "ui/widgets/icon.h"

#include <array>

namespace qm::ui {
namespace {

// Pairs a lookup key with its SVG text. Both views point at string literals with static storage,
// so any view handed out by the lookup stays valid for the whole program.
struct Glyph {
  std::string_view name;
  std::string_view svg;
};

// Thin lavender outlines on a 24-unit grid; the box that shows them scales them.
constexpr std::array<Glyph, 16> kGlyphs{{
    {"plus",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"M12 5v14M5 12h14\" "
     "fill=\"none\" stroke=\"#d7cfee\" stroke-width=\"1.7\" stroke-linecap=\"round\" "
     "stroke-linejoin=\"round\"/></svg>\r\n"},
    {"settings",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"m9 3-.7 2.1-2 "
     ".9-2-.5-1.5 2.6 1.4 1.6-.2 2.2-1.3 1.6 1.5 2.6 2.1-.4 1.7 1.3.6 2.1h3l.7-2.1 2-.9 2 .5 "
     "1.5-2.6-1.4-1.6.2-2.2 1.3-1.6-1.5-2.6-2.1.4-1.7-1.3L12 3Z M14.7 11.7a3 3 0 1 1-6 0 3 3 0 0 1 "
     "6 0\" fill=\"none\" stroke=\"#d7cfee\" stroke-width=\"1.7\" stroke-linecap=\"round\" "
     "stroke-linejoin=\"round\"/></svg>\r\n"},
    {"link",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"m10 14 4-4 M8 "
     "16l-1 1a4 4 0 0 1-5.6-5.6l4-4A4 4 0 0 1 11 7 M13 17a4 4 0 0 0 5.6-.1l4-4A4 4 0 0 0 17 7l-1 "
     "1\" fill=\"none\" stroke=\"#d7cfee\" stroke-width=\"1.7\" stroke-linecap=\"round\" "
     "stroke-linejoin=\"round\"/></svg>\r\n"},
    {"mic",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"M9 6a3 3 0 0 1 6 "
     "0v6a3 3 0 0 1-6 0Z M6 11v1a6 6 0 0 0 12 0v-1 M12 18v3M9 21h6\" fill=\"none\" "
     "stroke=\"#d7cfee\" stroke-width=\"1.7\" stroke-linecap=\"round\" "
     "stroke-linejoin=\"round\"/></svg>\r\n"},
    {"mic-off",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"M9 6a3 3 0 0 1 6 "
     "0v6 M6 11v1a6 6 0 0 0 9 5 M12 18v3M9 21h6M3 3l18 18\" fill=\"none\" stroke=\"#d7cfee\" "
     "stroke-width=\"1.7\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/></svg>\r\n"},
    {"headphones",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"M4 14v-2a8 8 0 0 1 "
     "16 0v2M4 12h3v8H4a1 1 0 0 1-1-1v-6a1 1 0 0 1 1-1Zm13 0h3a1 1 0 0 1 1 1v6a1 1 0 0 1-1 1h-3Z\" "
     "fill=\"none\" stroke=\"#d7cfee\" stroke-width=\"1.7\" stroke-linecap=\"round\" "
     "stroke-linejoin=\"round\"/></svg>\r\n"},
    {"sound-off",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"M4 14v-2a8 8 0 0 1 "
     "16 0v2M4 12h3v8H4a1 1 0 0 1-1-1v-6a1 1 0 0 1 1-1Zm13 0h3a1 1 0 0 1 1 1v6a1 1 0 0 1-1 1h-3ZM3 "
     "3l18 18\" fill=\"none\" stroke=\"#d7cfee\" stroke-width=\"1.7\" stroke-linecap=\"round\" "
     "stroke-linejoin=\"round\"/></svg>\r\n"},
    {"send",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"m4 11 16-7-7 "
     "16-2-7-7-2Zm7 2 9-9\" fill=\"none\" stroke=\"#d7cfee\" stroke-width=\"1.7\" "
     "stroke-linecap=\"round\" stroke-linejoin=\"round\"/></svg>\r\n"},
    {"users",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"M14 8a3 3 0 1 1-6 "
     "0 3 3 0 0 1 6 0ZM4 20v-2a6 6 0 0 1 12 0v2M17 5a3 3 0 0 1 0 6M18 14a5 5 0 0 1 3 4v2\" "
     "fill=\"none\" stroke=\"#d7cfee\" stroke-width=\"1.7\" stroke-linecap=\"round\" "
     "stroke-linejoin=\"round\"/></svg>\r\n"},
    {"arrow",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"M5 12h14m-5-5 5 "
     "5-5 5\" fill=\"none\" stroke=\"#d7cfee\" stroke-width=\"1.7\" stroke-linecap=\"round\" "
     "stroke-linejoin=\"round\"/></svg>\r\n"},
    {"close",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"M6 6l12 12M6 18 18 "
     "6\" fill=\"none\" stroke=\"#d7cfee\" stroke-width=\"1.7\" stroke-linecap=\"round\" "
     "stroke-linejoin=\"round\"/></svg>\r\n"},
    {"shield",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"m12 3 8 3v5c0 5-8 "
     "10-8 10s-8-5-8-10V6Zm-4 9 3 3 5-6\" fill=\"none\" stroke=\"#d7cfee\" stroke-width=\"1.7\" "
     "stroke-linecap=\"round\" stroke-linejoin=\"round\"/></svg>\r\n"},
    {"spark",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"m12 2 2.5 7.5L22 "
     "12l-7.5 2.5L12 22l-2.5-7.5L2 12l7.5-2.5Z\" fill=\"none\" stroke=\"#d7cfee\" "
     "stroke-width=\"1.7\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/></svg>\r\n"},
    {"smile",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"M21 12a9 9 0 1 "
     "1-18 0 9 9 0 0 1 18 0ZM8 14a4.5 4.5 0 0 0 8 0M8 9h.01M16 9h.01\" fill=\"none\" "
     "stroke=\"#d7cfee\" stroke-width=\"1.7\" stroke-linecap=\"round\" "
     "stroke-linejoin=\"round\"/></svg>\r\n"},
    {"copy",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"M8 7V3h12v14h-4M4 "
     "7h12v14H4Z\" fill=\"none\" stroke=\"#d7cfee\" stroke-width=\"1.7\" stroke-linecap=\"round\" "
     "stroke-linejoin=\"round\"/></svg>\r\n"},
    {"key",
     "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"M13 8a5 5 0 1 1-10 "
     "0 5 5 0 0 1 10 0Zm0 0 8 8v4h-4v-3h-3l-3-3\" fill=\"none\" stroke=\"#d7cfee\" "
     "stroke-width=\"1.7\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/></svg>\r\n"},
}};

// A hash sign: the channel mark, and what any unknown name shows.
constexpr std::string_view kFallbackGlyph =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"M9 3 7 21M17 3l-2 "
    "18M4 8h17M3 16h17\" fill=\"none\" stroke=\"#d7cfee\" stroke-width=\"1.7\" "
    "stroke-linecap=\"round\" stroke-linejoin=\"round\"/></svg>\r\n";

}  // namespace

// Compares names in table order with exact, case-sensitive equality. If a name appeared twice, the
// first entry would win. The result is never owned by the caller; it views static text.
std::string_view icon_svg_for_name(std::string_view name) {
  for (const Glyph& glyph : kGlyphs) {
    if (glyph.name == name) {
      return glyph.svg;
    }
  }
  // No match still yields drawable SVG, so callers never need to handle a missing icon.
  return kFallbackGlyph;
}

Icon::Icon() {
  // Both sides use the same constant, so the square 24-unit viewBox of every glyph scales evenly
  // into the box.
  image.width.set(kIconSize);
  image.height.set(kIconSize);
  // The view is copied into a `std::string` because the source property holds strings. Worked
  // case: `icon_name` "mic-off" gives the fifth table entry, while "mute" matches nothing and
  // gives the hash sign.
  image.source.set_binding([this] { return std::string(icon_svg_for_name(icon_name.get())); });
}

}  // namespace qm::ui
