// Fuzz target of the saved-file analysis: the bytes are a binary measurement file analysed for
// its statistics with the dialog's rectangles; the results are finite.
#include <cmath>

#include "fuzz_doc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static FuzzDocHarness harness;
    CVornAPLDoc doc;
    doc.SetAnalysisApFlag(1);
    doc.SetAnalysisApRect(DocRect{10, 4, 2057, 67});
    doc.SetAnalysisOcRect(DocRect{2067, 1, 2115, 118});
    CVornAPLDoc::tagANALYSIS_MEANS means;
    double sd = 0, c = 0, h = 0;
    if (doc.AnalyseBinaryBytes("", data, size, 0, &means, &sd, &c, &h))
        FuzzCheck(std::isfinite(means.ocMean) && std::isfinite(means.apMean) && std::isfinite(sd),
                  "analysis fuzz", "statistics not finite");
    return 0;
}
