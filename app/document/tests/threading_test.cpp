// The frame-store lock in use: a worker standing in for the device library's frame callback
// adds frames under the lock and sends WM_MEAS_UPDATE, while the user-interface thread runs
// the views' update (extracting whole frames), switches dark subtraction and captures and
// clears the dark frame.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <thread>
#include <vector>

#include "doc_fixture.h"

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 32;
constexpr int kFrames = 4;

class ThreadingTest : public DocTest {
protected:
    void SetUp() override {
        m_app.settings.scanningMode = 2;
        MakeDoc();
        // The default 256 x 50 document; the store holds the area's first 32 rows.
        auto* store = new CMeasureData(2, kWidth * kHeight * 2, kFrames, 1);
        store->SetElementSize(2);
        store->SetPixelCount(kWidth * kHeight);
        store->SetStatMode(2);
        store->SetBits(16);
        m_doc->ReplaceStore(0, store);
        m_store = store;
    }

    CMeasureData* m_store = nullptr;
};

TEST_F(ThreadingTest, FramesArriveWhileTheViewsUpdateAndTheDarkFrameChanges) {
    // Only the stored rows of the 256 x 50 image are written: check those.
    std::vector<std::uint16_t> image(256 * 50);
    std::atomic<int> mixed{0};
    std::atomic<int> extracted{0};
    m_view.onUpdate = [&](unsigned int) {
        std::fill(image.begin(), image.end(), 0);
        if (m_doc->ExtractFrame(image.data(), kFrames - 1, 0, 0, 1) == 0) return;
        ++extracted;
        const std::uint16_t first = image[0];
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (image[static_cast<std::size_t>(x + y * 256)] != first) ++mixed;
        std::vector<std::uint16_t> stat(256 * 50);
        m_doc->ExtractAverage(stat.data());
    };

    constexpr int kAdded = 400;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 1; i <= kAdded; ++i) {
            {
                CFrameStoreGuard guard(m_doc->FrameStoreLock());
                auto* block = static_cast<std::uint16_t*>(m_store->GetFrameBlock());
                std::fill(block, block + kWidth * kHeight, static_cast<std::uint16_t>(i * 100));
                m_store->AddFrame(0, -1);  // recomputes the statistics
            }
            m_doc->UpdateViews(HINT_NEW_FRAMES);  // the lock is released before the send
        }
        done = true;
    });

    int step = 0;
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        switch (step++ % 5) {
            case 0:
                m_doc->EnableDarkSubtraction(1, 0);
                break;
            case 1:
                m_doc->CaptureDarkFrame(kFrames - 1, 1);
                break;
            case 2:
                m_doc->EnableDarkSubtraction(0, 1);
                break;
            case 3:
                m_doc->ClearDarkFrame(0);
                break;
            default:
                m_doc->SetFramePosition(kFrames - 1, 1);
                break;
        }
    }
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(mixed, 0);
    EXPECT_GT(extracted, 0);
    EXPECT_GT(step, 5);
    EXPECT_EQ(m_store->GetValidFrameCount(), kFrames);
    // The window holds the last frames in order.
    for (int i = 0; i < kFrames; ++i)
        EXPECT_EQ(static_cast<const std::uint16_t*>(m_store->GetFrame(i))[0],
                  (kAdded - kFrames + 1 + i) * 100);
    EXPECT_FALSE(m_doc->FrameStoreLock().HeldByThisThread());
}

}  // namespace
