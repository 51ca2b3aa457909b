#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A font: a name as the program asked for it, a size in points and its traits. Every name is
// mapped through one substitution table onto the DejaVu families that scripts/setup installs
// (fonts-dejavu-core), so text measures the same on every machine:
//   "Lucida Grande", "LucidaGrande", "Helvetica", "Arial", the system font -> DejaVu Sans
//   "...-Bold" / "... Bold" variants                                       -> DejaVu Sans Bold
//   "Arial Narrow", "Arial Narrow Bold"                 -> DejaVu Sans Condensed (Bold)
//   "Monaco", "Menlo", "Courier"                                            -> DejaVu Sans Mono
// Any other name is the system family with the traits its name spells ("-Bold", "Italic").
class Font {
public:
    // The system font at the system size.
    Font();

    // Size 0 means the user font size, 12 points.
    static Font fontWithName(std::string_view name, double size);
    // The family the substitution table draws a family name with ("Helvetica" -> "DejaVu
    // Sans"), or "" for a name the table does not hold.
    static std::string substitutedFamily(std::string_view familyName);
    // The standard sizes, used when 0 is asked for.
    static double systemFontSize() { return 13; }
    static double smallSystemFontSize() { return 11; }
    static double miniSystemFontSize() { return 9; }
    static double labelFontSize() { return 10; }
    static double menuFontSize() { return 14; }
    // The size of the titles in a window's menu bar.
    static double menuBarFontSize() { return 12; }
    static double toolTipsFontSize() { return 11; }
    static Font systemFontOfSize(double size);
    static Font boldSystemFontOfSize(double size);
    static Font menuFontOfSize(double size);
    static Font menuBarFontOfSize(double size);
    static Font labelFontOfSize(double size);
    static Font toolTipsFontOfSize(double size);
    static Font userFontOfSize(double size);
    // Size 0 gives 10 points, the fixed-pitch user font's size.
    static Font userFixedPitchFontOfSize(double size);

    // The name asked for ("Helvetica-Bold"); the system font is "LucidaGrande".
    const std::string& fontName() const { return name_; }
    // The family drawn with ("DejaVu Sans").
    const std::string& familyName() const { return family_; }
    double pointSize() const { return size_; }
    bool isBold() const { return bold_; }
    bool isItalic() const { return italic_; }
    bool isFixedPitch() const;

    Font fontWithSize(double size) const;
    // The same font with bold or italic added or removed (the conversions a font menu
    // offers).
    Font fontWithBold(bool bold) const;
    Font fontWithItalic(bool italic) const;

    // Metrics in points: ascender above the baseline (positive), descender below it
    // (negative), and the default line height (ascender - descender + leading).
    double ascender() const;
    double descender() const;
    double defaultLineHeightForFont() const;
    double capHeight() const;
    double xHeight() const;

    // The Pango description string this font is drawn with ("DejaVu Sans Bold 13px").
    std::string pangoDescription() const;

    friend bool operator==(const Font& a, const Font& b) {
        return a.family_ == b.family_ && a.size_ == b.size_ && a.bold_ == b.bold_ &&
               a.italic_ == b.italic_ && a.name_ == b.name_;
    }

private:
    std::string name_;
    std::string family_;
    double size_ = 13;
    bool bold_ = false;
    bool italic_ = false;
};

// Sets text up on a thread of its own while the program goes on starting: the font
// configuration (the installed fonts read and matched) and the fonts `fonts` will be drawn in.
// The first text measured or drawn waits for it to finish. Does nothing once text is set up.
void prepareTextInBackground(std::vector<Font> fonts);
// The same for the three text sizes a window is first drawn in: its controls' (the system
// font), its labels' (the small system font) and its menu bar's and messages'.
void prepareTextInBackground();
// Sets up, on a thread of its own, a second context with the first window's fonts and
// `fonts`, for the windows shown next (while the user is busy with the first): their fonts
// matched, laid out and measured there. Only the first call does anything.
void prepareNextTextInBackground(std::vector<Font> fonts);
// Text from now on is laid out in the context prepareNextTextInBackground set up, waiting for
// it when it is not ready; nothing when none was asked for. What was laid out before stays
// with the context it was laid out in.
void useNextPreparedText();

} // namespace platform
