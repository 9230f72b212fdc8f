// Frame geometry and camera identity: the sensor geometry table, the frame-layout exports, the
// model, serial and version texts, and the serial number write.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "UsbCameraDevice.h"
#include "VornUSB.h"

namespace camlib {

namespace {

// Must hold the longest model text and its terminator. The fixed text "DC for R30587" alone takes
// 13 characters, so keep this in step with the texts that BuildDeviceInformation makes for kind 0.
constexpr int kModelBufferBytes = 20;

// Compares plain character ranges, so the program's locale has no influence. A zero byte fails the
// test, which lets an unset letter count as absent.
bool IsCapital(int c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// The attribute lets the compiler check the arguments against the format string. Text beyond 127
// characters is cut by vsnprintf, which still writes the terminator.
__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

}  // namespace

std::vector<SensorGeometry> BuildGeometryTable() {
    // Type 9 alone has a second size: 2118 by 1 in place of 2068 by 1, used for the placeholder
    // model. The types run from 0 to 35, the range SetCCDType accepts, so a new type needs both a
    // row here and a wider limit there.
    std::vector<SensorGeometry> t = {
        {0, 2068, 70, 0, 0, 0},   {1, 2068, 38, 0, 0, 0},  {2, 2068, 22, 0, 0, 0},
        {3, 1044, 70, 0, 0, 0},   {4, 1044, 38, 0, 0, 0},  {5, 1044, 22, 0, 0, 0},
        {6, 2118, 120, 0, 0, 0},  {7, 2118, 190, 0, 0, 0}, {8, 2068, 1, 0, 0, 0},
        {9, 2068, 1, 1, 2118, 1}, {10, 64, 64, 0, 0, 0},   {11, 2118, 1, 0, 0, 0},
        {12, 2068, 1, 0, 0, 0},   {13, 2068, 1, 0, 0, 0},  {14, 32, 1, 0, 0, 0},
        {15, 64, 1, 0, 0, 0},     {16, 256, 1, 0, 0, 0},   {17, 256, 1, 0, 0, 0},
        {18, 512, 1, 0, 0, 0},    {19, 512, 1, 0, 0, 0},   {20, 512, 1, 0, 0, 0},
        {21, 562, 1, 0, 0, 0},    {22, 562, 1, 0, 0, 0},   {23, 562, 1, 0, 0, 0},
        {24, 256, 1, 0, 0, 0},    {25, 562, 1, 0, 0, 0},   {26, 256, 1, 0, 0, 0},
        {27, 512, 1, 0, 0, 0},    {28, 256, 1, 0, 0, 0},   {29, 512, 1, 0, 0, 0},
        {30, 562, 1, 0, 0, 0},    {31, 562, 1, 0, 0, 0},   {32, 562, 1, 0, 0, 0},
        {33, 562, 1, 0, 0, 0},    {34, 2056, 1, 0, 0, 0},  {35, 2106, 1, 0, 0, 0},
    };
    return t;
}

// ---------------------------------------------------------------------------------------------
// Model classes

int CUsbCameraDevice::ClassifyModel(const char* text, int length) {
    // Sorts a model text into the classes that change frame width or serial prefix. A null or
    // empty text falls into MODEL_OTHER.
    if (text == nullptr || length <= 0) return MODEL_OTHER;
    // strnlen stops at the terminator or at length, whichever comes first, so an unterminated
    // buffer is not read past its end.
    std::string t(text, strnlen(text, static_cast<std::size_t>(length)));
    // One trailing capital is dropped before comparing. "K51517" and "K51517A" are thus both the
    // placeholder model, while "K4390A" is MODEL_OTHER because the two K4390 classes demand a text
    // without such a letter.
    const bool letter = !t.empty() && IsCapital(static_cast<unsigned char>(t.back()));
    if (letter) t.pop_back();
    if (t == "K51517") return MODEL_PLACEHOLDER;
    if (!letter && t == "K4390") return MODEL_K4390;
    if (!letter && t == "K4390-01") return MODEL_K4390_01;
    return MODEL_OTHER;
}

// Fetches the model through the kind 0 path, which sends camera commands each time. That path must
// not ask for the serial prefix, since GetSerialPrefix calls this method and the two would
// recurse.
int CUsbCameraDevice::ReadModelText(std::string& text) {
    char buffer[kModelBufferBytes];
    if (!GetDeviceInformation(0, buffer, sizeof buffer)) return 0;
    text.assign(buffer, strnlen(buffer, sizeof buffer));
    return 1;
}

// A failed read also gives 0, so callers treat an unreadable model as an ordinary one.
int CUsbCameraDevice::IsPlaceholderModel() {
    std::string model;
    if (!ReadModelText(model)) return 0;
    return ClassifyModel(model.data(), static_cast<int>(model.size())) == MODEL_PLACEHOLDER ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Frame layout

int CUsbCameraDevice::LookupGeometry(int type, int* width, int* height) {
    for (const SensorGeometry& g : m_geometry) {
        if (g.type != type) continue;
        // The flag is tested first, so the model is read from the camera only for a type that has
        // a second size.
        if (g.hasAlternative == 1 && IsPlaceholderModel()) {
            *width = g.altWidth;
            *height = g.altHeight;
        } else {
            *width = g.width;
            *height = g.height;
        }
        return 1;
    }
    *width = 0;
    *height = 0;
    // An unknown type is not an error here: it yields 0 by 0, and GetCaptureBytes then reports 0
    // bytes.
    return 1;
}

int CUsbCameraDevice::GetImageSize(int* width, int* height) {
    if (width == nullptr || height == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    int type = 0, binning = 0;
    if (!ReadSensorType(&type) || !GetBinning(&binning)) return 0;
    int w = 0, h = 0;
    LookupGeometry(type, &w, &h);
    // Binning leaves one row: type 0 goes from 2068 by 70 to 2068 by 1.
    if (binning == 1) h = 1;
    *width = w;
    *height = h;
    // A failed model read inside LookupGeometry does not fail this call, so any error it may have
    // left is cleared before success is returned.
    SetLastError(CAMERR_NONE);
    return 1;
}

int CUsbCameraDevice::GetBitPerPixel(int* bits) {
    if (bits == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    int type = 0;
    if (!ReadSensorType(&type)) return 0;
    // Types not listed, unknown ones included, count as 14 bits.
    switch (type) {
        case 8:
        case 9:
        case 10:
        case 12:
        case 13:
        case 34:
        case 35:
            *bits = 16;
            break;
        default:
            *bits = 14;
            break;
    }
    return 1;
}

// A 14-bit pixel is stored in two whole bytes, just like a 16-bit one.
int CUsbCameraDevice::GetBytesPerPixel(int* bytes) {
    int bits = 0;
    if (!GetBitPerPixel(&bits)) return 0;
    *bytes = bits == 8 ? 1 : 2;
    return 1;
}

int CUsbCameraDevice::GetCaptureBytes(int* bytes) {
    if (bytes == nullptr) return Fail(CAMERR_BAD_ARGUMENT);
    int w = 0, h = 0, bpp = 0;
    // For type 0 without binning this gives 2 * 2068 * 70 = 289520 bytes, and with binning 2 *
    // 2068 * 1 = 4136.
    if (!GetImageSize(&w, &h) || !GetBytesPerPixel(&bpp)) return 0;
    *bytes = bpp * w * h;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Identity texts

int CUsbCameraDevice::GetSerialPrefix(std::string& prefix) {
    // This default stays in place when the model cannot be read, and it is also the prefix of
    // MODEL_K4390.
    prefix = "34P";
    std::string model;
    if (!ReadModelText(model)) return 1;
    switch (ClassifyModel(model.data(), static_cast<int>(model.size()))) {
        case MODEL_K4390_01:
            prefix = "34Y";
            return 1;
        case MODEL_K4390:
            return 1;
        default:
            break;
    }
    CameraCommandRecord r;
    // Other models keep their prefix in the camera. On failure 0 is returned, and
    // BuildDeviceInformation falls back to "34P".
    if (!Query(r, 253)) return 0;
    const int d = r.b1;
    // The bytes 7, 'A', 'B' give "07AB"; with no capital in the third byte they give "07A".
    // Without a valid number and first letter the prefix is empty.
    if (d <= 99 && IsCapital(r.b2) && IsCapital(r.b3)) prefix = Format("%02d%c%c", d, r.b2, r.b3);
    else if (d <= 99 && IsCapital(r.b2)) prefix = Format("%02d%c", d, r.b2);
    else prefix.clear();
    return 1;
}

int CUsbCameraDevice::BuildDeviceInformation(int kind, std::string& text) {
    CameraCommandRecord r;
    switch (kind) {
        case 0: {
            if (!Query(r, 144)) return 0;
            // The number is padded to four digits: 'K' and 4390 give "K4390".
            text = Format("%c%04lu", r.b1, static_cast<unsigned long>(r.w1));
            CameraCommandRecord s;
            // The suffix reads are optional: if one fails, the text just stays shorter. A first
            // byte below 10 adds a digit, so "K5151" and 7 become "K51517"; a '-' followed by 1
            // adds "-01".
            if (Query(s, 254)) {
                if (s.b1 < 10) text += Format("%lu", static_cast<unsigned long>(s.b1));
                if (s.b2 == '-') text += Format("%c%02lu", '-', static_cast<unsigned long>(s.b3));
            }
            CameraCommandRecord l;
            if (Query(l, 251) && IsCapital(l.b1)) text += static_cast<char>(l.b1);
            // Compared after the suffixes are added, so the same number with a trailing letter
            // keeps its own text.
            if (text == "K51516") text = "DC for R30587";
            return 1;
        }
        case 1: {
            if (!Query(r, 145)) return 0;
            const auto number = static_cast<unsigned long>(r.value24);
            std::string prefix;
            // Number 42 with prefix "34P" reads "34P00042". A failed prefix read does not fail the
            // call.
            if (GetSerialPrefix(prefix)) text = prefix + Format("%05lu", number);
            else text = Format("34P%05lu", number);
            return 1;
        }
        case 2: {
            CameraCommandRecord f;
            // Both versions are needed. Replies 1, 2, 3 and 4, 5, 6 give "1.23C_4.56F".
            if (!Query(r, 146) || !Query(f, 147)) return 0;
            text = Format("%u.%u%uC_%u.%u%uF", r.b1, r.b2, r.b3, f.b1, f.b2, f.b3);
            return 1;
        }
        default:
            return Fail(CAMERR_BAD_ARGUMENT);
    }
}

int CUsbCameraDevice::GetDeviceInformation(int kind, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return Fail(CAMERR_BAD_ARGUMENT);
    std::string text;
    // The text is completed first, so a failed camera read leaves the caller's buffer untouched.
    if (!BuildDeviceInformation(kind, text)) return 0;
    return CopyText(*this, text, buffer, size);
}

int CUsbCameraDevice::GetFirmwareVersion(char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return Fail(CAMERR_BAD_ARGUMENT);
    CameraCommandRecord c, f;
    if (!Query(c, 146) || !Query(f, 147)) return 0;
    // Reads the same two versions as kind 2 but puts a V before each: "V1.23C_V4.56F".
    const std::string text = Format("V%d.%d%dC_V%d.%d%dF", c.b1, c.b2, c.b3, f.b1, f.b2, f.b3);
    return CopyText(*this, text, buffer, size);
}

// ---------------------------------------------------------------------------------------------
// Serial number write

int CUsbCameraDevice::ParseSerialPrefix(const std::string& text, int* number, int* letter1,
                                        int* letter2) {
    *number = 0;
    *letter1 = 0;
    *letter2 = 0;
    std::string model;
    if (!ReadModelText(model)) return -1;
    const int cls = ClassifyModel(model.data(), static_cast<int>(model.size()));
    // These models have a fixed prefix, so the number and letters stay 0 and SetCIF sends no
    // prefix. Text made up of digits has nothing to skip; otherwise the first three characters are
    // passed over.
    if (cls == MODEL_K4390 || cls == MODEL_K4390_01) {
        bool digits = true;
        for (char c : text) digits = digits && IsDigit(static_cast<unsigned char>(c));
        if (digits) return 0;
        return text.size() >= 3 ? 3 : -1;  // its fixed prefix needs three characters
    }
    // Reading past the end gives 0, which is neither digit nor capital, so the tests below need no
    // further length checks.
    auto at = [&](std::size_t i) {
        return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
    };
    std::size_t count = 0;
    // "34P00042" gives number 34, letter 'P' and a count of 3; "7AB12" gives 7, 'A', 'B' and also
    // 3.
    if (text.size() >= 3 && IsDigit(at(0)) && IsDigit(at(1)) && IsCapital(at(2))) {
        *number = (at(0) - '0') * 10 + (at(1) - '0');
        count = 2;
    } else if (text.size() >= 2 && IsDigit(at(0)) && IsCapital(at(1))) {
        *number = at(0) - '0';
        count = 1;
    } else {
        // No prefix was recognised, so the caller takes the whole text as the number and refuses
        // it if it holds anything but digits.
        return 0;
    }
    if (IsCapital(at(count))) {
        *letter1 = at(count++);
        if (IsCapital(at(count))) *letter2 = at(count++);
    }
    return static_cast<int>(count);
}

int CUsbCameraDevice::SetCIF(int kind, const char* text, int length) {
    if (kind != 1 || text == nullptr || length <= 0) return Fail(CAMERR_BAD_ARGUMENT);
    // At most `length` bytes: the text need not end within them.
    const std::string t(text, strnlen(text, static_cast<std::size_t>(length)));
    if (t.empty()) return Fail(CAMERR_BAD_ARGUMENT);
    int number = 0, letter1 = 0, letter2 = 0;
    const int count = ParseSerialPrefix(t, &number, &letter1, &letter2);
    if (count < 0) return Fail(CAMERR_BAD_ARGUMENT);
    // The whole text is checked before anything is sent, so a refused number leaves the
    // camera's prefix and number as they were.
    const std::string rest = t.substr(static_cast<std::size_t>(count));
    // One to five digits must remain after the prefix. The largest, 99999, fits the 24-bit field
    // used below.
    if (rest.empty() || rest.size() > 5 || number > 99) return Fail(CAMERR_BAD_ARGUMENT);
    int value = 0;
    for (char c : rest) {
        if (!IsDigit(static_cast<unsigned char>(c))) return Fail(CAMERR_BAD_ARGUMENT);
        value = value * 10 + (c - '0');
    }
    // A letter marks that a prefix was given. It is sent before the number, and if it fails the
    // number is not sent; if the number then fails, the prefix command has already gone out.
    if (letter1 != 0) {
        CameraCommandRecord p;
        p.b1 = static_cast<std::uint8_t>(number);
        p.b2 = static_cast<std::uint8_t>(letter1);
        p.b3 = static_cast<std::uint8_t>(letter2);
        if (!Command(p, 125)) return 0;
    }
    CameraCommandRecord r;
    r.value24 = value;
    return Command(r, 118);
}

}  // namespace camlib
