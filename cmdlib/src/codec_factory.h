// The one place where the camera type registry gets the family codec of a camera type.
#pragma once

#include <memory>

#include "CommandConverter.h"

// The family codec that converts the commands of cameraTypeCode, created for that type, or
// null when the type has no family codec (the registry then treats it as a type without one:
// only "?CIF:CPN" converts). The framed family of type 0x3000 is not created here.
std::unique_ptr<CCommandConverter> CreateFamilyCodec(int cameraTypeCode);
