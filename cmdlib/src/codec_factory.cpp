/*
 * Maps a numeric camera type code to a newly created converter object that the caller owns.
 * Classes that serve several codes are given the code itself, so that they can tell their types
 * apart.
 */
#include "codec_factory.h"

#include "codec_family.h"

std::unique_ptr<CCommandConverter> CreateFamilyCodec(int cameraTypeCode) {
    switch (cameraTypeCode) {
        case 0x1001:
            return std::make_unique<CCommandConverter1001>();
        case 0x1002:
            return std::make_unique<CCommandConverter1002>();
        case 0x2001:
            return std::make_unique<CCommandConverter2001>();
        case 0x2002:
        case 0x2003:
        case 0x2004:
        case 0x2005:
        case 0x20011:
        case 0x20012:
            return std::make_unique<CCommandConverter2002>(cameraTypeCode);
        case 0x20007:
        case 0x20008:
        case 0x20013:
        case 0x20014:
            return std::make_unique<CCommandConverter20007>(cameraTypeCode);
        case 0x20006:
        case 0x20009:
        case 0x20010:
            return std::make_unique<CCommandConverter20006>(cameraTypeCode);
        // An unlisted code gives null, so the pointer has to be tested before use.
        default:
            return nullptr;
    }
}
