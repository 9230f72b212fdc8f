// Fuzz target of the text measurement file reader: the bytes are a file; a refused file leaves
// the document as it was, an accepted one leaves it consistent, and what it committed for the
// frames is bounded by what the file holds.
#include <sys/prctl.h>

#include <string>

#include "FileCost.h"
#include "fuzz_doc.h"

namespace {

// A value that the file holds commits at most its own bytes, or one page (kTextValueCostBytes,
// the page of the bound that opening a file meets) where the layout puts each value on a page of
// its own (image sections, a profile down wide frames, a table whose lines reach far into the
// frames); a table's frames end at the last value its lines give, so a frame holding a value or
// two commits no page of its own; what the file leaves out commits nothing. The allowance covers
// the statistics arrays that small stores take whole.
std::size_t CommitBound(const std::string& text) {
    return 8 * text.size() + kTextValueCostBytes * TextValueRuns(text) + (4u << 20);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // With huge pages a first write commits 2 MiB (or more), and the bound would allow that for
    // every value of the file: the check could never fail.
    FuzzCheck(::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) == 0, "textfile fuzz",
              "cannot keep transparent huge pages out of the process");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzDocHarness harness;
    CVornAPLDoc doc;
    const int width = doc.GetImageFormat().width;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (doc.LoadIniTextBytes(text)) {
        // Measured before the consistency check, which reads every frame.
        const CMeasureData* store = doc.GetSlotInfo(SLOT_SAMPLE).store;
        FuzzCheck(store == nullptr || store->CommittedBytes() <= CommitBound(text), "textfile fuzz",
                  "committed more than the file holds");
        CheckLoadedDocument(doc, "textfile fuzz", true);
    } else {
        FuzzCheck(!doc.GetFileError().empty(), "textfile fuzz", "refused without a reason");
        FuzzCheck(doc.GetImageFormat().width == width, "textfile fuzz",
                  "refusal changed the format");
    }
    return 0;
}
