// Command tables and fixed lists of the binary-record camera families.
//
// The tables are literal data in matching order: a command selects the first row whose text
// begins it, so a longer text that shares a prefix stands before the shorter one. The codecs
// copy these rows into their own tables when they are constructed.
#pragma once

#include <cstddef>
#include <span>

namespace vorn::cmd {

// One literal row of a family table: text, command code, request kind, answer kind.
struct FamilyRow {
    const char* text;
    int code;
    int request;
    int answer;
};

std::span<const FamilyRow> Rows1001();
std::span<const FamilyRow> Rows1002();
std::span<const FamilyRow> Rows2001();
std::span<const FamilyRow> Rows2002();
std::span<const FamilyRow> Rows20007();
std::span<const FamilyRow> Rows20006();

// One trigger mode as a family offers it: display name, command token, use flags 0 to 3.
struct TriggerDef {
    const char* name;
    const char* token;
    int use[4];
};

// One row of a trigger code table of the short trigger-mode form: the byte value the camera
// takes, the display name and the command text.
struct TriggerCode {
    int value;
    const char* name;
    const char* token;
};

// One sensor or readout format: id, width, height, value (1: factory mode only), model, label.
struct SensorDef {
    int id;
    int width;
    int height;
    int value;
    const char* model;
    const char* label;
};

std::span<const TriggerDef> Triggers1001();
std::span<const TriggerDef> Triggers1002();
std::span<const TriggerDef> Triggers2001();
std::span<const TriggerDef> Triggers2002();
std::span<const TriggerDef> Triggers20007();

// Trigger code tables of the short form: the 0x20007 family; 0x20006; 0x20009 and 0x20010.
std::span<const TriggerCode> TriggerCodes20007();
std::span<const TriggerCode> TriggerCodes20006(int cameraType);

std::span<const SensorDef> Sensors1001();
std::span<const SensorDef> Sensors1002();
std::span<const SensorDef> Sensors2001();
// By camera type: 0x2002/0x2003, 0x2004/0x20011, 0x2005/0x20012 (others give the first list).
std::span<const SensorDef> Sensors2002(int cameraType);
// 0x20007 by the stored sensor id (above 33: the second list); 0x20008, 0x20013, 0x20014.
std::span<const SensorDef> Sensors20007(int cameraType, int sensorId);
// 0x20006, 0x20009, 0x20010.
std::span<const SensorDef> Sensors20006(int cameraType);

// Pixel-format answer texts: the layout of sensor `id` for axis 'H' or 'V'. An empty text
// where the family covers no such id.
const char* PixelFormat1001(char axis, int id);
const char* PixelFormat1002(char axis, int id);
const char* PixelFormat2001(char axis, int id);
const char* PixelFormat2002(char axis, int id);
const char* PixelFormat20007(char axis, int id);
const char* PixelFormat20006(int cameraType, char axis, int id);

// Pixel-format setting of the five-byte families: the sensor index of a pixel count on an
// axis, or -1 when the family refuses the count.
int PixelIndex1001(char axis, long count);
int PixelIndex1002(char axis, long count);

// Fixed "?COM" texts of the 0x20006 family by camera type (empty for 0x20010).
const char* ComText20006(int cameraType);

}  // namespace vorn::cmd
