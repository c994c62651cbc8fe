#pragma once
// telk2 and telk are one converter. telk reproduces what the 16-bit DOS build wrote; the
// few places where the builds differ ask the run's Variant, each in exactly one place.

namespace telk {

enum class Variant {
    telk2,  // the 32-bit build
    dos,    // the 16-bit DOS build, as the program telk
};

}  // namespace telk
