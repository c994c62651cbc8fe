#pragma once
// The fonts installed on the system, found by name through fontconfig: "Liberation Serif",
// "DejaVu Sans:bold", any pattern fontconfig reads. Only a font of the family named is
// taken, never fontconfig's nearest stand-in for a family it does not have.

#include <string>

struct _FcConfig;

namespace telk {

struct FoundFont {
    std::string file;
    long face_index = 0;
    // The size the pattern itself gives ("DejaVu Sans-10"), in points; 0 when none.
    double points = 0;
};

class SystemFonts {
public:
    SystemFonts() = default;
    ~SystemFonts();
    SystemFonts(const SystemFonts&) = delete;
    SystemFonts& operator=(const SystemFonts&) = delete;

    // Finds the installed font that fontconfig matches to `pattern`, at `points` when the
    // pattern gives no size (it chooses between a family's bitmap sizes by it). False when
    // the pattern cannot be read or names a family that no installed font has; error()
    // then says so and names fontconfig's nearest font. Fontconfig's configuration is
    // loaded at the first look-up and kept for the next.
    bool find(const std::string& pattern, double points, FoundFont& found);

    const std::string& error() const { return error_; }

private:
    _FcConfig* config_ = nullptr;
    std::string error_;
};

}  // namespace telk
