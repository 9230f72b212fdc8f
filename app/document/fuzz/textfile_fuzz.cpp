// Fuzz target of the text measurement file reader: the bytes are a file; a refused file leaves
// the document as it was, an accepted one leaves it consistent.
#include "fuzz_doc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzDocHarness harness;
    CVornAPLDoc doc;
    const int width = doc.GetImageFormat().width;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (doc.LoadIniTextBytes(text)) {
        CheckLoadedDocument(doc, "textfile fuzz");
    } else {
        FuzzCheck(!doc.GetFileError().empty(), "textfile fuzz", "refused without a reason");
        FuzzCheck(doc.GetImageFormat().width == width, "textfile fuzz",
                  "refusal changed the format");
    }
    return 0;
}
