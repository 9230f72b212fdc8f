// Fuzz target of the binary measurement file reader: the bytes are a file; a refused file leaves
// the document as it was, an accepted one leaves it consistent.
#include "fuzz_doc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzDocHarness harness;
    CVornAPLDoc doc;
    const int width = doc.GetImageFormat().width;
    if (doc.LoadBinaryBytes(data, size)) {
        CheckLoadedDocument(doc, "binfile fuzz", false);
    } else {
        FuzzCheck(!doc.GetFileError().empty(), "binfile fuzz", "refused without a reason");
        FuzzCheck(doc.GetImageFormat().width == width, "binfile fuzz",
                  "refusal changed the format");
        FuzzCheck(doc.GetSlotInfo(SLOT_SAMPLE).store == nullptr, "binfile fuzz",
                  "refusal changed the store");
    }
    return 0;
}
