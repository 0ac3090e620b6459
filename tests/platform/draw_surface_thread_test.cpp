// Drawing from several threads at once, as the engine's render threads do while the
// user-interface thread paints: one surface, one pen and one font shared by several device
// contexts.
#include "platform/dc.h"
#include "platform/draw.h"
#include "platform/draw_constants.h"
#include "platform/font.h"
#include "platform/gdi_objects.h"
#include "platform/graphics.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace plat {
namespace {

TEST(DrawingThreads, SharedSurfacePenAndFontFromSeveralThreads) {
    auto surface = std::make_shared<Surface>(64, 64);
    HPEN pen = createPen(PS_SOLID, 2, rgb(255, 0, 0));
    HFONT font = createFont(15, 7, 0, 0, 0, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0x50, nullptr);
    ASSERT_NE(font, nullptr);
    constexpr int threads = 4;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            HDC dc = createSurfaceDC(surface);
            HGDIOBJ oldPen = selectObject(dc, pen);
            HGDIOBJ oldFont = selectObject(dc, font);
            setBkMode(dc, TRANSPARENT);
            Graphics g(dc);
            for (int i = 0; i < 50; ++i) {
                moveTo(dc, 0, t * 16 + 2);
                lineTo(dc, 63, t * 16 + 2);
                Rect box{0, t * 16, 64, t * 16 + 16};
                drawText(dc, "0123456789", &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
                g.fillRectangle(ArgbBrush(0x20FFFF00), 0, t * 16, 64, 16);
            }
            selectObject(dc, oldFont);
            selectObject(dc, oldPen);
            deleteDC(dc);
        });
    }
    // Meanwhile this thread reads pixels and makes fonts of its own.
    for (int i = 0; i < 20; ++i) {
        HDC dc = createSurfaceDC(surface);
        getPixel(dc, 5, 5);
        HFONT other = createFont(15, 7, 0, 0, 0, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0x50, nullptr);
        deleteObject(other);
        deleteDC(dc);
    }
    for (auto& w : workers) w.join();
    EXPECT_EQ(surface->at(10, 2) & 0x00FF0000, 0x00FF0000u);  // under the yellow, still red
    EXPECT_TRUE(deleteObject(pen));
    EXPECT_TRUE(deleteObject(font));
}

// An object deleted on one thread while another thread still has it selected is freed by the
// thread that lets go of it last.
TEST(DrawingThreads, DeleteWhileSelectedElsewhere) {
    auto surface = std::make_shared<Surface>(8, 8);
    for (int round = 0; round < 20; ++round) {
        HBRUSH brush = createSolidBrush(rgb(0, 0, 255));
        HDC dc = createSurfaceDC(surface);
        HGDIOBJ old = selectObject(dc, brush);
        std::thread deleter([brush] { deleteObject(brush); });
        rectangle(dc, 0, 0, 8, 8);
        deleter.join();
        selectObject(dc, old);
        deleteDC(dc);
    }
    EXPECT_EQ(surface->at(3, 3), 0xFF0000FFu);
}

}  // namespace
}  // namespace plat
