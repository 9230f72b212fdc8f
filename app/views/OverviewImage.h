// The overview picture of the multi X and multi Y line profile views: the shown frame as an
// 8-bit grey image (rows of the width rounded up to 4 bytes, top row first) with the cursor
// point, zoomed to fit. The views reach it through this interface; the simple image window of
// the display library takes the place of the plain stand-in once it is installed with
// SetOverviewFactory.
#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

class IOverviewImage {
public:
    virtual ~IOverviewImage() = default;
    virtual QWidget* Widget() = 0;
    // A new size recreates the pixels (all 0); pixels, when given, are copied. 1.
    virtual int SetImage(int width, int height, const std::uint8_t* pixels) = 0;
    // The pixel rows the views write directly; null without an image.
    virtual std::uint8_t* PixelRows() = 0;
    virtual int SetCursorPoint(int x, int y) = 0;
    // Zoom percent (1..3000) and scroll positions (-1 keep).
    virtual int SetZoom(int percent, int horizontal, int vertical) = 0;
    virtual int GetImageSize(int* width, int* height) const = 0;
    virtual int GetZoom() const = 0;
};

// Creates the overview window as a child of the form.
using OverviewFactory = std::function<std::unique_ptr<IOverviewImage>(QWidget* parent)>;
// Installs the factory (empty: the plain stand-in); returns the previous one.
OverviewFactory SetOverviewFactory(OverviewFactory factory);
std::unique_ptr<IOverviewImage> CreateOverviewImage(QWidget* parent);
