/*
 * Provides Qt-backed counterparts of some Windows services: system colours from the palette,
 * notifications, posted commands and pictures on mapped memory. Notifications call the receiver
 * directly and return its answer. Commands are queued on the target's event loop, so the sender or
 * the target may be gone before they run.
 */
#include "DisplayCommon.h"

#include <QApplication>
#include <QPalette>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <utility>

#include "StringTable.h"
#include "plat/mapped_block.h"
#include "plat/win.h"

void CRect::NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
}

COLORREF GetSysColor(int index) {
    const QPalette palette = QApplication::palette();
    switch (index) {
        case COLOR_BTNFACE:
            return FromQColor(palette.color(QPalette::Button));
        case COLOR_SCROLLBAR:
            return FromQColor(palette.color(QPalette::Mid));
        case COLOR_ACTIVEBORDER:
            return FromQColor(palette.color(QPalette::Window));
        default:
            return 0;
    }
}

bool IsJapaneseUi() { return vornres::LoadString(20002) == "JPN"; }

std::uintptr_t ControlId(const QWidget* window) {
    if (window == nullptr) return 0;
    bool ok = false;
    // An objectName of "1021" gives 1021; text that isn't a number clears ok and gives 0.
    const qulonglong id = window->objectName().toULongLong(&ok);
    return ok ? static_cast<std::uintptr_t>(id) : 0;
}

long SendNotify(QWidget* window, unsigned int code) {
    if (window == nullptr) return 0;
    return SendNotifyTo(window->parentWidget(), window, code);
}

long SendNotifyTo(QWidget* target, QWidget* window, unsigned int code) {
    if (window == nullptr) return 0;
    // Casts across from QWidget to the interface, which gives null both for a null target and for
    // a widget that doesn't implement it.
    auto* receiver = dynamic_cast<INotifyReceiver*>(target);
    if (receiver == nullptr) return 0;
    NMHDR header;
    header.hwndFrom = window;
    header.idFrom = ControlId(window);
    header.code = code;
    return receiver->OnNotify(0, header);
}

void PostCommand(QWidget* target, std::uintptr_t wParam, QWidget* from) {
    if (target == nullptr) return;
    // A QPointer turns null when its widget is destroyed, so the queued call never sees a dangling
    // pointer; a null target then fails the cast and nothing is called.
    QPointer<QWidget> guardTarget(target);
    QPointer<QWidget> guardFrom(from);
    QMetaObject::invokeMethod(
        target,
        [guardTarget, guardFrom, wParam] {
            if (auto* receiver = dynamic_cast<ICommandReceiver*>(guardTarget.data()))
                receiver->OnCommand(wParam, guardFrom.data());
        },
        Qt::QueuedConnection);
}

QImage MappedImage(int width, int height, QImage::Format format) {
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    if (width <= 0 || height <= 0 || depth <= 0) return QImage();
    // Rows of whole 32-bit words, as QImage lays out its own.
    const std::size_t stride = (static_cast<std::size_t>(width) * depth + 31) / 32 * 4;
    auto block = std::make_unique<plat::MappedBlock>(stride * static_cast<std::size_t>(height),
                                                     plat::BlockFill::Whole);
    if (!*block) return QImage();
    uchar* pixels = block->As<uchar>();
    // Runs when the last image sharing the pixels goes, with the block as its argument. The
    // unique_ptr gives the block up only once the image is known to be valid, so it has one owner
    // at a time.
    const QImageCleanupFunction release = [](void* info) {
        delete static_cast<plat::MappedBlock*>(info);
    };
    QImage image(pixels, width, height, static_cast<qsizetype>(stride), format, release,
                 block.get());
    if (image.isNull()) return QImage();  // the block goes with `block`
    block.release();                      // now the image's
    return image;
}
