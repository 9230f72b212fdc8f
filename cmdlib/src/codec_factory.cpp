#include "codec_factory.h"

std::unique_ptr<CCommandConverter> CreateFamilyCodec(int cameraTypeCode) {
  (void)cameraTypeCode;
  return nullptr;
}
