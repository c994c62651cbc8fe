#pragma once
// The T.4 code tables: Modified Huffman terminating and make-up codes of both colours,
// the extended make-up codes, the EOL and an empty entry, stored with the first
// transmitted bit in bit 0 of the code.

#include <cstdint>

namespace telk {

struct RunCode {
    int16_t bit_count;
    uint16_t code;  // first transmitted bit in bit 0
};

inline constexpr int run_code_count = 106;
inline constexpr int16_t eol_index = 104;    // eleven 0 bits and a 1

// Indexed alike: 0-63 terminating codes, 64-90 make-up codes for 64-1728, 91-103 the
// extended make-up codes for 1792-2560 shared by both colours, 104 EOL, 105 empty.
// The extended make-up codes, shared by both colours, the EOL and the empty entry:
// indexes 91 to 105 of both tables.
#define SHARED_RUN_CODES \
    {11, 0x0080},  /* 00000001000   make-up 1792    */ \
    {11, 0x0180},  /* 00000001100   make-up 1856    */ \
    {11, 0x0580},  /* 00000001101   make-up 1920    */ \
    {12, 0x0480},  /* 000000010010  make-up 1984    */ \
    {12, 0x0C80},  /* 000000010011  make-up 2048    */ \
    {12, 0x0280},  /* 000000010100  make-up 2112    */ \
    {12, 0x0A80},  /* 000000010101  make-up 2176    */ \
    {12, 0x0680},  /* 000000010110  make-up 2240    */ \
    {12, 0x0E80},  /* 000000010111  make-up 2304    */ \
    {12, 0x0380},  /* 000000011100  make-up 2368    */ \
    {12, 0x0B80},  /* 000000011101  make-up 2432    */ \
    {12, 0x0780},  /* 000000011110  make-up 2496    */ \
    {12, 0x0F80},  /* 000000011111  make-up 2560    */ \
    {12, 0x0800},  /* 000000000001  EOL             */ \
    { 0, 0x0000},  /* empty                         */

// The T.4 code tables, each row's bit pattern in transmission order in its comment.
inline constexpr RunCode white_codes[run_code_count] = {
    { 8, 0x00AC},  // 00110101      white 0
    { 6, 0x0038},  // 000111        white 1
    { 4, 0x000E},  // 0111          white 2
    { 4, 0x0001},  // 1000          white 3
    { 4, 0x000D},  // 1011          white 4
    { 4, 0x0003},  // 1100          white 5
    { 4, 0x0007},  // 1110          white 6
    { 4, 0x000F},  // 1111          white 7
    { 5, 0x0019},  // 10011         white 8
    { 5, 0x0005},  // 10100         white 9
    { 5, 0x001C},  // 00111         white 10
    { 5, 0x0002},  // 01000         white 11
    { 6, 0x0004},  // 001000        white 12
    { 6, 0x0030},  // 000011        white 13
    { 6, 0x000B},  // 110100        white 14
    { 6, 0x002B},  // 110101        white 15
    { 6, 0x0015},  // 101010        white 16
    { 6, 0x0035},  // 101011        white 17
    { 7, 0x0072},  // 0100111       white 18
    { 7, 0x0018},  // 0001100       white 19
    { 7, 0x0008},  // 0001000       white 20
    { 7, 0x0074},  // 0010111       white 21
    { 7, 0x0060},  // 0000011       white 22
    { 7, 0x0010},  // 0000100       white 23
    { 7, 0x000A},  // 0101000       white 24
    { 7, 0x006A},  // 0101011       white 25
    { 7, 0x0064},  // 0010011       white 26
    { 7, 0x0012},  // 0100100       white 27
    { 7, 0x000C},  // 0011000       white 28
    { 8, 0x0040},  // 00000010      white 29
    { 8, 0x00C0},  // 00000011      white 30
    { 8, 0x0058},  // 00011010      white 31
    { 8, 0x00D8},  // 00011011      white 32
    { 8, 0x0048},  // 00010010      white 33
    { 8, 0x00C8},  // 00010011      white 34
    { 8, 0x0028},  // 00010100      white 35
    { 8, 0x00A8},  // 00010101      white 36
    { 8, 0x0068},  // 00010110      white 37
    { 8, 0x00E8},  // 00010111      white 38
    { 8, 0x0014},  // 00101000      white 39
    { 8, 0x0094},  // 00101001      white 40
    { 8, 0x0054},  // 00101010      white 41
    { 8, 0x00D4},  // 00101011      white 42
    { 8, 0x0034},  // 00101100      white 43
    { 8, 0x00B4},  // 00101101      white 44
    { 8, 0x0020},  // 00000100      white 45
    { 8, 0x00A0},  // 00000101      white 46
    { 8, 0x0050},  // 00001010      white 47
    { 8, 0x00D0},  // 00001011      white 48
    { 8, 0x004A},  // 01010010      white 49
    { 8, 0x00CA},  // 01010011      white 50
    { 8, 0x002A},  // 01010100      white 51
    { 8, 0x00AA},  // 01010101      white 52
    { 8, 0x0024},  // 00100100      white 53
    { 8, 0x00A4},  // 00100101      white 54
    { 8, 0x001A},  // 01011000      white 55
    { 8, 0x009A},  // 01011001      white 56
    { 8, 0x005A},  // 01011010      white 57
    { 8, 0x00DA},  // 01011011      white 58
    { 8, 0x0052},  // 01001010      white 59
    { 8, 0x00D2},  // 01001011      white 60
    { 8, 0x004C},  // 00110010      white 61
    { 8, 0x00CC},  // 00110011      white 62
    { 8, 0x002C},  // 00110100      white 63
    { 5, 0x001B},  // 11011         white make-up 64
    { 5, 0x0009},  // 10010         white make-up 128
    { 6, 0x003A},  // 010111        white make-up 192
    { 7, 0x0076},  // 0110111       white make-up 256
    { 8, 0x006C},  // 00110110      white make-up 320
    { 8, 0x00EC},  // 00110111      white make-up 384
    { 8, 0x0026},  // 01100100      white make-up 448
    { 8, 0x00A6},  // 01100101      white make-up 512
    { 8, 0x0016},  // 01101000      white make-up 576
    { 8, 0x00E6},  // 01100111      white make-up 640
    { 9, 0x0066},  // 011001100     white make-up 704
    { 9, 0x0166},  // 011001101     white make-up 768
    { 9, 0x0096},  // 011010010     white make-up 832
    { 9, 0x0196},  // 011010011     white make-up 896
    { 9, 0x0056},  // 011010100     white make-up 960
    { 9, 0x0156},  // 011010101     white make-up 1024
    { 9, 0x00D6},  // 011010110     white make-up 1088
    { 9, 0x01D6},  // 011010111     white make-up 1152
    { 9, 0x0036},  // 011011000     white make-up 1216
    { 9, 0x0136},  // 011011001     white make-up 1280
    { 9, 0x00B6},  // 011011010     white make-up 1344
    { 9, 0x01B6},  // 011011011     white make-up 1408
    { 9, 0x0032},  // 010011000     white make-up 1472
    { 9, 0x0132},  // 010011001     white make-up 1536
    { 9, 0x00B2},  // 010011010     white make-up 1600
    { 6, 0x0006},  // 011000        white make-up 1664
    { 9, 0x01B2},  // 010011011     white make-up 1728
    SHARED_RUN_CODES
};

inline constexpr RunCode black_codes[run_code_count] = {
    {10, 0x03B0},  // 0000110111    black 0
    { 3, 0x0002},  // 010           black 1
    { 2, 0x0003},  // 11            black 2
    { 2, 0x0001},  // 10            black 3
    { 3, 0x0006},  // 011           black 4
    { 4, 0x000C},  // 0011          black 5
    { 4, 0x0004},  // 0010          black 6
    { 5, 0x0018},  // 00011         black 7
    { 6, 0x0028},  // 000101        black 8
    { 6, 0x0008},  // 000100        black 9
    { 7, 0x0010},  // 0000100       black 10
    { 7, 0x0050},  // 0000101       black 11
    { 7, 0x0070},  // 0000111       black 12
    { 8, 0x0020},  // 00000100      black 13
    { 8, 0x00E0},  // 00000111      black 14
    { 9, 0x0030},  // 000011000     black 15
    {10, 0x03A0},  // 0000010111    black 16
    {10, 0x0060},  // 0000011000    black 17
    {10, 0x0040},  // 0000001000    black 18
    {11, 0x0730},  // 00001100111   black 19
    {11, 0x00B0},  // 00001101000   black 20
    {11, 0x01B0},  // 00001101100   black 21
    {11, 0x0760},  // 00000110111   black 22
    {11, 0x00A0},  // 00000101000   black 23
    {11, 0x0740},  // 00000010111   black 24
    {11, 0x00C0},  // 00000011000   black 25
    {12, 0x0530},  // 000011001010  black 26
    {12, 0x0D30},  // 000011001011  black 27
    {12, 0x0330},  // 000011001100  black 28
    {12, 0x0B30},  // 000011001101  black 29
    {12, 0x0160},  // 000001101000  black 30
    {12, 0x0960},  // 000001101001  black 31
    {12, 0x0560},  // 000001101010  black 32
    {12, 0x0D60},  // 000001101011  black 33
    {12, 0x04B0},  // 000011010010  black 34
    {12, 0x0CB0},  // 000011010011  black 35
    {12, 0x02B0},  // 000011010100  black 36
    {12, 0x0AB0},  // 000011010101  black 37
    {12, 0x06B0},  // 000011010110  black 38
    {12, 0x0EB0},  // 000011010111  black 39
    {12, 0x0360},  // 000001101100  black 40
    {12, 0x0B60},  // 000001101101  black 41
    {12, 0x05B0},  // 000011011010  black 42
    {12, 0x0DB0},  // 000011011011  black 43
    {12, 0x02A0},  // 000001010100  black 44
    {12, 0x0AA0},  // 000001010101  black 45
    {12, 0x06A0},  // 000001010110  black 46
    {12, 0x0EA0},  // 000001010111  black 47
    {12, 0x0260},  // 000001100100  black 48
    {12, 0x0A60},  // 000001100101  black 49
    {12, 0x04A0},  // 000001010010  black 50
    {12, 0x0CA0},  // 000001010011  black 51
    {12, 0x0240},  // 000000100100  black 52
    {12, 0x0EC0},  // 000000110111  black 53
    {12, 0x01C0},  // 000000111000  black 54
    {12, 0x0E40},  // 000000100111  black 55
    {12, 0x0140},  // 000000101000  black 56
    {12, 0x01A0},  // 000001011000  black 57
    {12, 0x09A0},  // 000001011001  black 58
    {12, 0x0D40},  // 000000101011  black 59
    {12, 0x0340},  // 000000101100  black 60
    {12, 0x05A0},  // 000001011010  black 61
    {12, 0x0660},  // 000001100110  black 62
    {12, 0x0E60},  // 000001100111  black 63
    {10, 0x03C0},  // 0000001111    black make-up 64
    {12, 0x0130},  // 000011001000  black make-up 128
    {12, 0x0930},  // 000011001001  black make-up 192
    {12, 0x0DA0},  // 000001011011  black make-up 256
    {12, 0x0CC0},  // 000000110011  black make-up 320
    {12, 0x02C0},  // 000000110100  black make-up 384
    {12, 0x0AC0},  // 000000110101  black make-up 448
    {13, 0x06C0},  // 0000001101100 black make-up 512
    {13, 0x16C0},  // 0000001101101 black make-up 576
    {13, 0x0A40},  // 0000001001010 black make-up 640
    {13, 0x1A40},  // 0000001001011 black make-up 704
    {13, 0x0640},  // 0000001001100 black make-up 768
    {13, 0x1640},  // 0000001001101 black make-up 832
    {13, 0x09C0},  // 0000001110010 black make-up 896
    {13, 0x19C0},  // 0000001110011 black make-up 960
    {13, 0x05C0},  // 0000001110100 black make-up 1024
    {13, 0x15C0},  // 0000001110101 black make-up 1088
    {13, 0x0DC0},  // 0000001110110 black make-up 1152
    {13, 0x1DC0},  // 0000001110111 black make-up 1216
    {13, 0x0940},  // 0000001010010 black make-up 1280
    {13, 0x1940},  // 0000001010011 black make-up 1344
    {13, 0x0540},  // 0000001010100 black make-up 1408
    {13, 0x1540},  // 0000001010101 black make-up 1472
    {13, 0x0B40},  // 0000001011010 black make-up 1536
    {13, 0x1B40},  // 0000001011011 black make-up 1600
    {13, 0x04C0},  // 0000001100100 black make-up 1664
    {13, 0x14C0},  // 0000001100101 black make-up 1728
    SHARED_RUN_CODES
};

#undef SHARED_RUN_CODES

}  // namespace telk
