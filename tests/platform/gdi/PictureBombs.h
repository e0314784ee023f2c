#pragma once
// Small picture files that decode to far more than they weigh: a GIF whose
// screen is large and whose frames are 1 x 1 (each frame is kept as a whole
// screen), built byte by byte.
#include <cstdint>
#include <string>

namespace picturetest {

// A GIF89a of `frames` frames of one pixel at (left, top) on a screen of
// width x height, looping, each frame with its graphic control block.
inline std::string GifOfTinyFrames(int width, int height, int frames, int left = 0, int top = 0) {
    std::string out = "GIF89a";
    const auto le16 = [&](int v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    };
    le16(width);
    le16(height);
    out += std::string("\x80\x00\x00", 3);                                  // a global table of two colours
    out += std::string("\x00\x00\x00\xFF\xFF\xFF", 6);                      // black, white
    out += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);  // loop for ever
    for (int i = 0; i < frames; ++i) {
        out += std::string("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8);  // 10/100 s, no disposal
        out += '\x2C';
        le16(left);
        le16(top);
        le16(1);
        le16(1);
        out += '\x00';
        // Minimum code size 2: clear (4), index 0, end (5), 3 bits each.
        out += std::string("\x02\x02\x44\x01\x00", 5);
    }
    out += '\x3B';
    return out;
}

}  // namespace picturetest
