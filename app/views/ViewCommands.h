// Command ids of the measurement views (QAction data), as the menus and accelerators carry them.
#pragma once

enum : int {
    IDV_PRINT = 57607,
    IDV_PRINT_DIRECT = 57608,
    IDV_PRINT_PREVIEW = 57609,
    IDV_GRAPH_AUTO_X = 32866,
    IDV_GRAPH_AUTO_Y = 32867,
    IDV_GRAPH_PROPERTY = 32868,
    IDV_SAVE_IMAGE = 32894,
    IDV_GRAPH_ADJUST = 32906,
    IDV_AUTO_FIT = 32913,
    IDV_BINNING = 32926,
    IDV_IMAGE_PROPERTY = 32931,
    IDV_COPY_PROFILE_IMAGE = 32964,
    IDV_COPY_IMAGE = 32965,
    IDV_HISTOGRAM = 32970,
};
