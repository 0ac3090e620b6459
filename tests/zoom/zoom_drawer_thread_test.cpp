// The 3D zoom drawer paints its rectangle on a render thread while the window thread drags it out,
// switches the zoom on and off and reports: no data race, and every paint sees a whole rectangle.

#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/gdi_objects.h"
#include "zoom/zoom_drawer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

void CountReport(const ZoomResultRecord* record, void* user) {
    if (record && record->status == 1 && record->text) ++*static_cast<std::atomic<int>*>(user);
}

TEST(ZoomDrawerThreads, PaintingWhileTheRectangleIsDragged) {
    CZoomDrawer drawer;
    std::atomic<bool> done{false};
    std::atomic<int> reports{0};
    std::atomic<int> torn{0};
    std::thread painter([&] {
        plat::HDC dc = plat::createCompatibleDC(nullptr);
        plat::HBITMAP bitmap = plat::createBitmap(200, 150);
        plat::HGDIOBJ previous = plat::selectObject(dc, bitmap);
        while (!done.load()) {
            drawer.Draw(dc, 200, 150);
            // Drags below run from (10, 10) to a point on the diagonal: a whole rectangle is square.
            const plat::Rect r = drawer.GetDragRect();
            if (r.width() != r.height()) ++torn;
        }
        plat::selectObject(dc, previous);
        plat::deleteDC(dc);
        plat::deleteObject(bitmap);
    });
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(drawer.Enable(1, CountReport, &reports, -1));
        drawer.OnMouseDown({10, 10}, 200, 150);
        for (int step = 1; step <= 10; ++step) drawer.OnMouseMove({10 + step * 10, 10 + step * 10}, 200, 150);
        drawer.OnMouseUp({110, 110}, 200, 150);
        EXPECT_EQ(drawer.Disable(), 0);
    }
    done = true;
    painter.join();
    EXPECT_EQ(reports.load(), 300);
    EXPECT_EQ(torn.load(), 0);
}

}  // namespace
