#include "compose/input_kind.h"

namespace telk {

InputKind input_kind(const uint8_t* head, std::size_t size)
{
    if (size < input_kind_bytes) return InputKind::text;
    const uint8_t version = head[1];
    const bool pcx_version = version == 0 || (version >= 2 && version <= 5);
    if (head[0] == 10 && pcx_version && head[2] == 1) return InputKind::pcx;
    return InputKind::text;
}

}  // namespace telk
