// Request encoding and reply decoding of every command code the library uses.
#include "CameraCommandRecord.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace camlib {

namespace {

// Translates a command record into the camera's 9-byte request and a reply back into the record,
// driven by tables rather than code per command. RequestLayout picks the request form and its
// count byte, and EncodeCommand writes the fields in that order after the count and the code. On
// the way back ReplyLayout picks the form of the values, ValueBytes gives its length, and
// DecodeReply fills the same record. The code stored in the record selects both tables, so it must
// stay unchanged between encoding and decoding. Words and 24-bit values travel low byte first.
enum class Req { None, B1, W1, B1B2, B1W1, B1B2B3, V24, B1B2B3W1, B1toB5, B1B2W1W2, B1toB6 };

bool Among(int code, std::initializer_list<int> codes) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Finds how a code's values are laid out and the count that goes into byte 0. The count covers
// itself, the code and the values, so a request without values has 2 and one with six value bytes
// has 8. An unlisted code returns false and leaves both outputs unset.
bool RequestLayout(int code, int sensorType, Req* layout, std::uint8_t* count) {
    auto is = [&](Req r, std::uint8_t c) {
        *layout = r;
        *count = c;
        return true;
    };
    if (Among(code, {115, 116, 117, 130, 131, 132, 133, 134, 135, 136, 138, 139, 140,
                     141, 144, 145, 146, 147, 149, 150, 152, 153, 154, 155, 156, 161,
                     162, 163, 165, 170, 171, 172, 176, 245, 251, 253, 254}))
        return is(Req::None, 2);
    if (Among(code, {3, 4, 6, 7, 13, 22, 24, 25, 26, 37, 42, 45, 129, 137})) return is(Req::B1, 3);
    // The one code whose form depends on the sensor. With type 10 and w1 = 300 the request starts
    // 04 05 2C 01; with type 3 it is 03 05 followed by b1. The caller must therefore fill w1 or b1
    // to match the type.
    if (code == 5) return IsLineSensorType(sensorType) ? is(Req::W1, 4) : is(Req::B1, 3);
    if (Among(code, {12, 166})) return is(Req::W1, 4);
    if (Among(code, {8, 48})) return is(Req::B1B2, 4);
    if (Among(code, {1, 9})) return is(Req::B1W1, 5);
    if (Among(code, {27, 119, 125})) return is(Req::B1B2B3, 5);
    if (Among(code, {28, 33, 34, 35, 43, 118})) return is(Req::V24, 5);
    if (code == 2) return is(Req::B1B2B3W1, 7);
    if (code == 40) return is(Req::B1toB5, 7);
    if (code == 10) return is(Req::B1B2W1W2, 8);
    if (code == 11) return is(Req::B1toB6, 8);
    return false;
}

// Low byte first whatever the host's byte order: 300 (0x012C) becomes 2C 01.
void PutWord(std::uint8_t* p, std::uint16_t w) {
    p[0] = static_cast<std::uint8_t>(w & 0xFF);
    p[1] = static_cast<std::uint8_t>(w >> 8);
}
std::uint16_t GetWord(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

enum class Rep { None, B1, W1, B1B2, B1B2B3, B1W1, B1B2B3W1, B1B2W1W2, B1toB6, V24, W1W2, B1toB5 };

// Lists the same codes as RequestLayout. A code added only there would be sent to the camera and
// then fail in DecodeReply, so extend both tables together. The two forms of one code often
// differ: 129 sends one byte and gets a word back, and 166 sends one word and gets two.
bool ReplyLayout(int code, Rep* layout) {
    auto is = [&](Rep r) {
        *layout = r;
        return true;
    };
    if ((code >= 1 && code <= 13) || Among(code, {22, 24, 25, 26, 27,  28,  33,  34,  35,  37,
                                                  42, 43, 45, 48, 115, 116, 117, 118, 119, 125}))
        return is(Rep::None);
    if (Among(code, {131, 132, 134, 135, 141, 149, 150, 152, 154, 165, 170, 172, 251}))
        return is(Rep::B1);
    if (Among(code, {129, 133, 137, 140})) return is(Rep::W1);
    if (Among(code, {136, 153, 176})) return is(Rep::B1B2);
    if (Among(code, {146, 147, 155, 245, 253, 254})) return is(Rep::B1B2B3);
    if (code == 144) return is(Rep::B1W1);
    if (code == 130) return is(Rep::B1B2B3W1);
    if (code == 138) return is(Rep::B1B2W1W2);
    if (code == 139) return is(Rep::B1toB6);
    if (Among(code, {145, 156, 161, 162, 163, 171})) return is(Rep::V24);
    if (code == 166) return is(Rep::W1W2);
    if (code == 40) return is(Rep::B1toB5);
    return false;
}

// Counts the value bytes alone, without the two leading reply bytes. It must agree with the
// highest index DecodeReply reads for the same form, because this length is the only guard before
// those reads.
std::size_t ValueBytes(Rep r) {
    switch (r) {
        case Rep::None:
            return 0;
        case Rep::B1:
            return 1;
        case Rep::W1:
        case Rep::B1B2:
            return 2;
        case Rep::B1B2B3:
        case Rep::B1W1:
        case Rep::V24:
            return 3;
        case Rep::W1W2:
            return 4;
        case Rep::B1B2B3W1:
        case Rep::B1toB5:
            return 5;
        case Rep::B1B2W1W2:
        case Rep::B1toB6:
            return 6;
    }
    return 0;
}

}  // namespace

bool EncodeCommand(const CameraCommandRecord& r, int sensorType, std::uint8_t req[kRequestBytes]) {
    Req layout;
    std::uint8_t count;
    // An unknown code is refused before the request buffer is touched.
    if (!RequestLayout(r.code, sensorType, &layout, &count)) return false;
    // The whole 9 bytes are transmitted whatever the count says, so bytes behind the values must
    // be zero and not leftovers from the stack.
    std::memset(req, 0, kRequestBytes);
    req[0] = count;
    req[1] = r.code;
    std::uint8_t* p = req + 2;
    switch (layout) {
        case Req::None:
            break;
        case Req::B1:
            p[0] = r.b1;
            // The LED test value rides in the byte after the mode, the count staying 3, as the
            // camera's LED command takes it.
            if (r.code == 25) p[1] = r.b2;
            break;
        case Req::W1:
            PutWord(p, r.w1);
            break;
        case Req::B1B2:
            p[0] = r.b1;
            p[1] = r.b2;
            break;
        case Req::B1W1:
            p[0] = r.b1;
            PutWord(p + 1, r.w1);
            break;
        case Req::B1B2B3:
            p[0] = r.b1;
            p[1] = r.b2;
            p[2] = r.b3;
            break;
        case Req::V24: {
            // Going through an unsigned type keeps the shifts well defined for negative input. The
            // top byte is dropped: 0x012345 is sent as 45 23 01.
            const auto v = static_cast<std::uint32_t>(r.value24);
            p[0] = static_cast<std::uint8_t>(v);
            p[1] = static_cast<std::uint8_t>(v >> 8);
            p[2] = static_cast<std::uint8_t>(v >> 16);
            break;
        }
        case Req::B1B2B3W1:
            p[0] = r.b1;
            p[1] = r.b2;
            p[2] = r.b3;
            PutWord(p + 3, r.w1);
            break;
        case Req::B1toB5:
            p[0] = r.b1;
            p[1] = r.b2;
            p[2] = r.b3;
            p[3] = r.b4;
            p[4] = r.b5;
            break;
        case Req::B1B2W1W2:
            p[0] = r.b1;
            p[1] = r.b2;
            PutWord(p + 2, r.w1);
            PutWord(p + 4, r.w2);
            break;
        case Req::B1toB6:
            p[0] = r.b1;
            p[1] = r.b2;
            p[2] = r.b3;
            p[3] = r.b4;
            p[4] = r.b5;
            p[5] = r.b6;
            break;
    }
    return true;
}

// Includes the two leading bytes, so code 138 with six value bytes needs 8. An unknown code gives
// 2.
std::size_t ReplyLayoutBytes(std::uint8_t code) {
    Rep layout;
    return ReplyLayout(code, &layout) ? 2 + ValueBytes(layout) : 2;
}

bool DecodeReply(const std::uint8_t* reply, std::size_t size, CameraCommandRecord& r) {
    Rep layout;
    if (!ReplyLayout(r.code, &layout)) return false;
    if (size < 2) return false;
    // The status is taken before the length check, so a refusal that carries no values still
    // reaches the caller with its status.
    r.status = reply[1];
    // The value fields keep what they held before the call, which after encoding is the request's
    // own data. True alone therefore does not mean that values arrived; compare the size with
    // ReplyLayoutBytes.
    if (size < 2 + ValueBytes(layout)) return true;  // the caller refuses a short reply
    const std::uint8_t* p = reply + 2;
    switch (layout) {
        case Rep::None:
            break;
        case Rep::B1:
            r.b1 = p[0];
            break;
        case Rep::W1:
            r.w1 = GetWord(p);
            break;
        case Rep::B1B2:
            r.b1 = p[0];
            r.b2 = p[1];
            break;
        case Rep::B1B2B3:
            r.b1 = p[0];
            r.b2 = p[1];
            r.b3 = p[2];
            break;
        case Rep::B1W1:
            r.b1 = p[0];
            r.w1 = GetWord(p + 1);
            break;
        case Rep::B1B2B3W1:
            r.b1 = p[0];
            r.b2 = p[1];
            r.b3 = p[2];
            r.w1 = GetWord(p + 3);
            break;
        case Rep::B1B2W1W2:
            r.b1 = p[0];
            r.b2 = p[1];
            r.w1 = GetWord(p + 2);
            r.w2 = GetWord(p + 4);
            break;
        case Rep::B1toB6:
            r.b1 = p[0];
            r.b2 = p[1];
            r.b3 = p[2];
            r.b4 = p[3];
            r.b5 = p[4];
            r.b6 = p[5];
            break;
        case Rep::V24:
            // The result is 0 to 16777215 and is not sign-extended: a value24 of -1 sent out and
            // read back would come in as 16777215.
            r.value24 = p[0] | p[1] << 8 | p[2] << 16;
            break;
        case Rep::W1W2:
            r.w1 = GetWord(p);
            r.w2 = GetWord(p + 2);
            break;
        case Rep::B1toB5:
            r.b1 = p[0];
            r.b2 = p[1];
            r.b3 = p[2];
            r.b4 = p[3];
            r.b5 = p[4];
            break;
    }
    return true;
}

}  // namespace camlib
