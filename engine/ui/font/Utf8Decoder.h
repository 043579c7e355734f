#pragma once
// A byte-at-a-time UTF-8 decoder with the contract of the well-known table-driven automata:
// feed each byte with the state of the previous call; state 0 means a code point is complete
// in *codep, 12 (kUtf8Reject) an invalid sequence, and any other value a sequence under way.
// Overlong forms, surrogates and values past U+10FFFF are rejected.

#include <cstdint>

constexpr uint32_t kUtf8Accept = 0;
constexpr uint32_t kUtf8Reject = 12;

/// Advances the decoder by one byte; returns (and stores in *state) the new state.
inline uint32_t utf8_decode(uint32_t* state, uint32_t* codep, uint8_t byte)
{
    // States under way, by what the next byte must be: 24 one more 80-BF; 36 two more, 80-BF;
    // 48 two more, A0-BF (after E0); 60 two more, 80-9F (after ED); 72 three more, 90-BF
    // (after F0); 84 three more, 80-BF; 96 three more, 80-8F (after F4).
    uint32_t s = *state;
    if (s == kUtf8Accept || s == kUtf8Reject)
    {
        if (byte < 0x80)
        {
            *codep = byte;
            s = kUtf8Accept;
        }
        else if (byte >= 0xC2 && byte <= 0xDF)
        {
            *codep = byte & 0x1Fu;
            s = 24;
        }
        else if (byte >= 0xE0 && byte <= 0xEF)
        {
            *codep = byte & 0x0Fu;
            s = byte == 0xE0 ? 48 : byte == 0xED ? 60 : 36;
        }
        else if (byte >= 0xF0 && byte <= 0xF4)
        {
            *codep = byte & 0x07u;
            s = byte == 0xF0 ? 72 : byte == 0xF4 ? 96 : 84;
        }
        else
        {
            s = kUtf8Reject;
        }
        *state = s;
        return s;
    }
    uint8_t low = 0x80, high = 0xBF;
    if (s == 48)
        low = 0xA0;
    else if (s == 60)
        high = 0x9F;
    else if (s == 72)
        low = 0x90;
    else if (s == 96)
        high = 0x8F;
    if (byte < low || byte > high)
    {
        *state = kUtf8Reject;
        return kUtf8Reject;
    }
    *codep = (*codep << 6) | (byte & 0x3Fu);
    switch (s)
    {
    case 24: s = kUtf8Accept; break;
    case 36:
    case 48:
    case 60: s = 24; break;
    default: s = 36; break; // 72, 84, 96: two more of 80-BF
    }
    *state = s;
    return s;
}
