// Every value a simulated camera holds, as text, for checks that an action left them as they
// were.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace camsim {

class Camera;
class TextCamera;

// The text camera's state, or the binary camera's stored records by store and index ("bin S/i",
// a value's bytes less its trailing zeros, since a value never set answers zeros), its
// temperature controller's parameters and cooling range, and its on-board chips' registers and
// memory.
std::map<std::string, std::string> Holdings(Camera& camera);

// "key: before -> after" for every value that differs (a key held on one side only too).
// Numbers in any count of leading zeros are the same number (the register pages write their
// bit fields zero-padded), and a trailing blank is no part of a value (the gain table's codes
// after the first are written with one). An item the camera held no value for answers its
// default: `fresh`, a text camera of the same type as it was made, gives that answer; a binary
// camera's answers zeros.
std::vector<std::string> HoldingChanges(const std::map<std::string, std::string>& before,
                                        const std::map<std::string, std::string>& after,
                                        TextCamera* fresh = nullptr);

}  // namespace camsim
