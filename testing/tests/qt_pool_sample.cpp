// A test program for tests/test_list_suites.py, built with each main function: its one case
// scales an image smoothly without an application object, work that Qt's global thread pool
// takes, whose idle threads stay 30 s unless the pool is ended.
#include <gtest/gtest.h>

#include <QImage>

#if defined(VORN_SAMPLE_QT_MAIN)
#include "test_application.h"
#endif

TEST(SampleQtPool, SmoothScaleWithoutApplication) {
#if defined(VORN_SAMPLE_QT_MAIN)
    if (RerunWithoutApplication()) return;
#endif
    QImage image(1024, 1024, QImage::Format_ARGB32);
    image.fill(0xFF204080u);
    // Large enough that Qt scales it in parts on its pool's threads.
    const QImage scaled = image.scaled(700, 700, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ASSERT_EQ(scaled.size(), QSize(700, 700));
    EXPECT_EQ(scaled.pixel(350, 350), 0xFF204080u);
}
