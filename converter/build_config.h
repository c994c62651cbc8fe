#pragma once
// telk2 (the 32-bit build) and telk (the DOS build) are compiled from the same sources.
// TELK_DOS_BUILD selects the DOS build; each of its few differences tests `dos_build`
// in exactly one place.

#ifndef TELK_DOS_BUILD
#define TELK_DOS_BUILD 0
#endif

inline constexpr bool dos_build = TELK_DOS_BUILD != 0;
