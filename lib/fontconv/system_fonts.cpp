/*
 * Resolves a font name to a file and face index by running fontconfig's steps in order: parse the
 * name, apply the configuration's substitutions, fill in defaults, match. The match is then
 * checked against the family first asked for, since substitution may have led to another. The
 * loaded configuration is shared by later look-ups and released with the object.
 */
#include "fontconv/system_fonts.h"

#include <memory>

#include <fontconfig/fontconfig.h>

namespace telk {

namespace {

// Frees a pattern on every way out of find(), early error returns included.
struct PatternDestroyer {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDestroyer>;

// The result points into `text`, so it is good only while that string lives unchanged.
const FcChar8* fc_text(const std::string& text)
{
    return reinterpret_cast<const FcChar8*>(text.c_str());
}

}  // namespace

SystemFonts::~SystemFonts()
{
    if (config_ != nullptr) FcConfigDestroy(config_);
}

bool SystemFonts::find(const std::string& pattern, double points, FoundFont& found)
{
    error_.clear();
    // After a failure `file` is empty, but `points` may already hold the pattern's size.
    found = FoundFont{};
    const Pattern asked(FcNameParse(fc_text(pattern)));
    FcChar8* text = nullptr;
    if (!asked || FcPatternGetString(asked.get(), FC_FAMILY, 0, &text) != FcResultMatch) {
        error_ = "no such font file, and no font name that fontconfig reads";
        return false;
    }
    // Copied: substitution rewrites the pattern's list of families.
    const std::string family(reinterpret_cast<const char*>(text));
    double size = 0;
    // A size in the pattern wins: "DejaVu Sans-10" with `points` 12 is matched at 10. The caller's
    // own size is not reported in `found.points`.
    if (FcPatternGetDouble(asked.get(), FC_SIZE, 0, &size) == FcResultMatch && size > 0) found.points = size;
    else if (points > 0) FcPatternAddDouble(asked.get(), FC_SIZE, points);

    // A failed load leaves this null, so the next look-up tries again.
    if (config_ == nullptr) config_ = FcInitLoadConfigAndFonts();
    if (config_ == nullptr) {
        error_ = "no such font file, and fontconfig cannot load its configuration to look for a font of that name";
        return false;
    }
    if (!FcConfigSubstitute(config_, asked.get(), FcMatchPattern)) {
        error_ = "no such font file, and fontconfig runs out of memory looking for a font of that name";
        return false;
    }
    // Must follow the size and the configuration's rules, as it fills in only what they left
    // unset.
    FcDefaultSubstitute(asked.get());
    FcResult result = FcResultNoMatch;
    const Pattern match(FcFontMatch(config_, asked.get(), &result));
    if (!match) {
        error_ = "no such font file, and no installed font of that family (fontconfig knows of no font at all)";
        return false;
    }
    // Fontconfig answers every name with some font; only one of the family asked for is
    // the font meant. A font may go by several family names (its own and a localised or
    // a wider one): any of them will do.
    bool same_family = false;
    std::string nearest;
    for (int n = 0; FcPatternGetString(match.get(), FC_FAMILY, n, &text) == FcResultMatch; ++n) {
        if (n == 0) nearest = reinterpret_cast<const char*>(text);
        if (FcStrCmpIgnoreCase(text, fc_text(family)) == 0) same_family = true;
    }
    FcChar8* file = nullptr;
    if (!same_family || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch) {
        error_ = "no such font file, and no installed font of that family (fontconfig's nearest: " +
                 (nearest.empty() ? std::string("none") : nearest) + ")";
        return false;
    }
    // Copied, because the string belongs to `match` and goes with it on return.
    found.file = reinterpret_cast<const char*>(file);
    int index = 0;
    if (FcPatternGetInteger(match.get(), FC_INDEX, 0, &index) == FcResultMatch && index > 0) found.face_index = index;
    return true;
}

}  // namespace telk
