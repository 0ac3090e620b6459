#include "video_renderer.h"

#include "platform/dc.h"
#include "platform/surface.h"
#include "platform/window_surface.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#if ZELVANE_LIBYUV
#include <libyuv.h>
#endif

namespace kovel {

namespace {

// Bilinear with two taps (more taps make a large reduction, 1280 to 240 columns, cost several times
// the decoding), no dithering (the surface has 8 bits a channel), opaque pixels, one thread (the
// streams of a grid already keep the cores busy).
GstStructure* converterConfig(const plat::Rect* source) {
    GstStructure* config = gst_structure_new(
        "GstVideoConverter", GST_VIDEO_CONVERTER_OPT_RESAMPLER_METHOD, GST_TYPE_VIDEO_RESAMPLER_METHOD,
        GST_VIDEO_RESAMPLER_METHOD_LINEAR, GST_VIDEO_CONVERTER_OPT_RESAMPLER_TAPS, G_TYPE_UINT, 2u,
        GST_VIDEO_CONVERTER_OPT_CHROMA_RESAMPLER_METHOD, GST_TYPE_VIDEO_RESAMPLER_METHOD,
        GST_VIDEO_RESAMPLER_METHOD_LINEAR, GST_VIDEO_CONVERTER_OPT_DITHER_METHOD, GST_TYPE_VIDEO_DITHER_METHOD,
        GST_VIDEO_DITHER_NONE, GST_VIDEO_CONVERTER_OPT_ALPHA_MODE, GST_TYPE_VIDEO_ALPHA_MODE,
        GST_VIDEO_ALPHA_MODE_SET, GST_VIDEO_CONVERTER_OPT_ALPHA_VALUE, G_TYPE_DOUBLE, 1.0,
        GST_VIDEO_CONVERTER_OPT_THREADS, G_TYPE_UINT, 1u, nullptr);
    if (source)
        gst_structure_set(config, GST_VIDEO_CONVERTER_OPT_SRC_X, G_TYPE_INT, source->left,
                          GST_VIDEO_CONVERTER_OPT_SRC_Y, G_TYPE_INT, source->top, GST_VIDEO_CONVERTER_OPT_SRC_WIDTH,
                          G_TYPE_INT, source->width(), GST_VIDEO_CONVERTER_OPT_SRC_HEIGHT, G_TYPE_INT,
                          source->height(), nullptr);
    return config;
}

// The same picture description in another format or size: frame rate, interlacing and colours go
// through unchanged.
GstVideoInfo resized(const GstVideoInfo& info, GstVideoFormat format, int width, int height) {
    GstVideoInfo out;
    gst_video_info_set_format(&out, format, guint(width), guint(height));
    GST_VIDEO_INFO_FPS_N(&out) = GST_VIDEO_INFO_FPS_N(&info);
    GST_VIDEO_INFO_FPS_D(&out) = GST_VIDEO_INFO_FPS_D(&info);
    GST_VIDEO_INFO_INTERLACE_MODE(&out) = GST_VIDEO_INFO_INTERLACE_MODE(&info);
    if (GST_VIDEO_INFO_IS_YUV(&out)) {
        out.colorimetry = info.colorimetry;
        out.chroma_site = info.chroma_site;
    }
    return out;
}

// Formats whose planes the converter scales directly (a fast path of its own).
bool scalesByPlanes(GstVideoFormat format) {
    switch (format) {
        case GST_VIDEO_FORMAT_I420:
        case GST_VIDEO_FORMAT_YV12:
        case GST_VIDEO_FORMAT_NV12:
        case GST_VIDEO_FORMAT_NV21:
        case GST_VIDEO_FORMAT_Y42B:
        case GST_VIDEO_FORMAT_Y444:
            return true;
        default:
            return false;
    }
}

// Outlines in a surface of 0xAARRGGBB pixels, clipped to it.
class Outliner {
public:
    Outliner(std::uint32_t* pixels, int width, int height, std::uint32_t colour, int lineWidth)
        : pixels_(pixels), width_(width), height_(height), colour_(colour), lineWidth_(lineWidth) {}

    // The rectangle's edges, drawn inside it (corners in surface pixels, may lie outside the surface).
    void rectangle(double left, double top, double right, double bottom) {
        const int l = toPixel(left), t = toPixel(top), r = toPixel(right), b = toPixel(bottom);
        fill(l, t, r, t + lineWidth_);
        fill(l, b - lineWidth_, r, b);
        fill(l, t, l + lineWidth_, b);
        fill(r - lineWidth_, t, r, b);
    }

    // A line of lineWidth pixels, cut to the surface first so that a zoomed-in shape costs no more.
    void line(double x0, double y0, double x1, double y1) {
        if (!clip(x0, y0, x1, y1)) return;
        const double steps = std::ceil(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)));
        for (int i = 0; i <= int(steps); ++i) {
            const double f = steps > 0 ? i / steps : 0;
            const int x = int(std::floor(x0 + (x1 - x0) * f)), y = int(std::floor(y0 + (y1 - y0) * f));
            fill(x, y, x + lineWidth_, y + lineWidth_);
        }
    }

private:
    static int toPixel(double v) { return int(std::lround(std::clamp(v, -1e6, 1e6))); }

    void fill(int left, int top, int right, int bottom) {
        left = std::max(left, 0);
        top = std::max(top, 0);
        right = std::min(right, width_);
        bottom = std::min(bottom, height_);
        for (int y = top; y < bottom; ++y) {
            std::uint32_t* row = pixels_ + std::size_t(y) * std::size_t(width_);
            std::fill(row + left, row + right, colour_);
        }
    }

    // Liang-Barsky against the surface; false when nothing of the line is on it.
    bool clip(double& x0, double& y0, double& x1, double& y1) const {
        double t0 = 0, t1 = 1;
        const double dx = x1 - x0, dy = y1 - y0;
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {x0, width_ - 1 - x0, y0, height_ - 1 - y0};
        for (int i = 0; i < 4; ++i) {
            if (p[i] == 0) {
                if (q[i] < 0) return false;
                continue;
            }
            const double t = q[i] / p[i];
            if (p[i] < 0) t0 = std::max(t0, t);
            else t1 = std::min(t1, t);
            if (t0 > t1) return false;
        }
        const double ox = x0, oy = y0;
        x0 = ox + t0 * dx;
        y0 = oy + t0 * dy;
        x1 = ox + t1 * dx;
        y1 = oy + t1 * dy;
        return true;
    }

    std::uint32_t* pixels_;
    int width_;
    int height_;
    std::uint32_t colour_;
    int lineWidth_;
};

}  // namespace

VideoRenderer::VideoRenderer(int handle, plat::HWND window) : handle_(handle), window_(window) {}

VideoRenderer::~VideoRenderer() { freePath(); }

void VideoRenderer::freePath() {
    if (path_.scale) gst_video_converter_free(path_.scale);
    if (path_.scaled) gst_buffer_unref(path_.scaled);
    if (path_.convert) gst_video_converter_free(path_.convert);
    path_ = Path{};
}

void VideoRenderer::setWindow(plat::HWND window) {
    std::lock_guard lock(mutex_);
    window_ = window;
}

void VideoRenderer::setDrawCallback(KV_DrawCallback callback, void* user) {
    std::lock_guard lock(mutex_);
    drawCallback_ = callback;
    drawUser_ = user;
}

void VideoRenderer::setDisplayCallback(KV_DisplayCallback callback, void* user) {
    std::lock_guard lock(mutex_);
    displayCallback_ = callback;
    displayUser_ = user;
}

void VideoRenderer::setRegion(std::optional<plat::Rect> region) {
    std::lock_guard lock(mutex_);
    region_ = region;
}

void VideoRenderer::detach() {
    std::lock_guard lock(mutex_);
    detached_ = true;
    drawCallback_ = nullptr;
    displayCallback_ = nullptr;
}

VideoRenderer::Path* VideoRenderer::pathFor(const GstVideoInfo& info, const plat::Rect& source, int width,
                                            int height) {
    if (path_.convert && width == path_.width && height == path_.height && source.left == path_.source.left &&
        source.top == path_.source.top && source.right == path_.source.right &&
        source.bottom == path_.source.bottom && gst_video_info_is_equal(&info, &path_.input))
        return &path_;
    freePath();
    GstVideoInfo input = info;
    GstVideoInfo output = resized(info, GST_VIDEO_FORMAT_BGRA, width, height);
    const bool whole = source.left == 0 && source.top == 0 && source.width() == GST_VIDEO_INFO_WIDTH(&info) &&
                       source.height() == GST_VIDEO_INFO_HEIGHT(&info);
    const bool scaling = source.width() != width || source.height() != height;
    if (scaling && scalesByPlanes(GST_VIDEO_INFO_FORMAT(&info))) {
        path_.scaledInfo = resized(info, GST_VIDEO_INFO_FORMAT(&info), width, height);
        path_.scale = gst_video_converter_new(&input, &path_.scaledInfo, converterConfig(&source));
        path_.scaled = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(&path_.scaledInfo), nullptr);
        path_.convert = gst_video_converter_new(&path_.scaledInfo, &output, converterConfig(nullptr));
        if (!path_.scale || !path_.scaled) freePath();
    } else {
        path_.convert = gst_video_converter_new(&input, &output, converterConfig(whole ? nullptr : &source));
    }
    if (!path_.convert) return nullptr;
    path_.input = info;
    path_.source = source;
    path_.width = width;
    path_.height = height;
    return &path_;
}

bool VideoRenderer::renderPlanar(const GstVideoFrame& input, const plat::Rect& source, std::uint32_t* pixels,
                                 int width, int height) {
#if ZELVANE_LIBYUV
    const GstVideoInfo& info = input.info;
    const GstVideoFormat format = GST_VIDEO_INFO_FORMAT(&info);
    if ((format != GST_VIDEO_FORMAT_I420 && format != GST_VIDEO_FORMAT_YV12) ||
        GST_VIDEO_INFO_INTERLACE_MODE(&info) != GST_VIDEO_INTERLACE_MODE_PROGRESSIVE)
        return false;
    const bool full = info.colorimetry.range == GST_VIDEO_COLOR_RANGE_0_255;
    const libyuv::YuvConstants* matrix = nullptr;
    switch (info.colorimetry.matrix) {
        case GST_VIDEO_COLOR_MATRIX_BT601:
            matrix = full ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
            break;
        case GST_VIDEO_COLOR_MATRIX_BT709:
            matrix = full ? &libyuv::kYuvF709Constants : &libyuv::kYuvH709Constants;
            break;
        case GST_VIDEO_COLOR_MATRIX_BT2020:
            matrix = full ? &libyuv::kYuvV2020Constants : &libyuv::kYuv2020Constants;
            break;
        default:
            return false;
    }
    // The planes from the source rectangle's corner; YV12 has the same planes in another order,
    // which GstVideoFrame already resolves by component.
    auto plane = [&](int component, int x, int y) {
        return static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(&input, component)) +
               std::size_t(y) * std::size_t(GST_VIDEO_FRAME_COMP_STRIDE(&input, component)) + std::size_t(x);
    };
    const std::uint8_t* y = plane(0, source.left, source.top);
    const std::uint8_t* u = plane(1, source.left / 2, source.top / 2);
    const std::uint8_t* v = plane(2, source.left / 2, source.top / 2);
    int yStride = GST_VIDEO_FRAME_COMP_STRIDE(&input, 0);
    int uStride = GST_VIDEO_FRAME_COMP_STRIDE(&input, 1);
    int vStride = GST_VIDEO_FRAME_COMP_STRIDE(&input, 2);
    const bool scaling = source.width() != width || source.height() != height;
    if (scaling && 2 * width > source.width()) {
        // Scaling by more than a half (a pane a few pixels smaller than the picture, or larger):
        // libyuv's planar scaler then takes its general path, column by column, which cost up to
        // eight times the conversion (1280x720 to 1276x716: 1.3 ms against 0.16 ms). Converting
        // at the picture's size and scaling the pixels costs about 0.8 ms there.
        const std::size_t bytes = std::size_t(source.width()) * std::size_t(source.height()) * 4;
        if (pixels_.size() < bytes) pixels_.resize(bytes);
        if (libyuv::I420ToARGBMatrix(y, yStride, u, uStride, v, vStride, pixels_.data(), source.width() * 4, matrix,
                                     source.width(), source.height()) != 0)
            return false;
        // A window within 2 % of the picture's size (a pane's border less than the picture) takes
        // the nearest pixels: a column or row is left out or doubled every 50 or more, which does
        // not show, at half the cost of filtering and with opaque pixels as they are.
        const bool nearSize = std::abs(width - source.width()) * 50 <= source.width() &&
                              std::abs(height - source.height()) * 50 <= source.height();
        if (libyuv::ARGBScale(pixels_.data(), source.width() * 4, source.width(), source.height(),
                              reinterpret_cast<std::uint8_t*>(pixels), width * 4, width, height,
                              nearSize ? libyuv::kFilterNone : libyuv::kFilterBilinear) != 0)
            return false;
        if (nearSize) return true;
        // The bilinear column filter weighs by 127ths: opaque 255 comes out as 253. The surface is
        // opaque; two pixels a step.
        auto* pairs = reinterpret_cast<std::uint64_t*>(pixels);
        const std::size_t count = std::size_t(width) * std::size_t(height);
        for (std::size_t i = 0; i < count / 2; ++i) pairs[i] |= 0xFF000000FF000000ull;
        if (count % 2) pixels[count - 1] |= 0xFF000000u;
        return true;
    }
    if (scaling) {
        // Reductions to a half or less (grids of panes): scaled plane by plane, then converted at
        // the pane's size, which is the cheaper order there (1280x720 to 476x266: 0.20 ms against
        // 0.30 ms the other way).
        const std::size_t lumaSize = std::size_t(width) * std::size_t(height);
        const int chromaWidth = (width + 1) / 2;
        const std::size_t chromaSize = std::size_t(chromaWidth) * std::size_t((height + 1) / 2);
        planes_.resize(lumaSize + 2 * chromaSize);
        std::uint8_t* scaled = planes_.data();
        if (libyuv::I420Scale(y, yStride, u, uStride, v, vStride, source.width(), source.height(), scaled, width,
                              scaled + lumaSize, chromaWidth, scaled + lumaSize + chromaSize, chromaWidth, width,
                              height, libyuv::kFilterBilinear) != 0)
            return false;
        y = scaled;
        u = scaled + lumaSize;
        v = scaled + lumaSize + chromaSize;
        yStride = width;
        uStride = vStride = chromaWidth;
    }
    return libyuv::I420ToARGBMatrix(y, yStride, u, uStride, v, vStride, reinterpret_cast<std::uint8_t*>(pixels),
                                    width * 4, matrix, width, height) == 0;
#else
    (void)input;
    (void)source;
    (void)pixels;
    (void)width;
    (void)height;
    return false;
#endif
}

bool VideoRenderer::render(GstBuffer* buffer, const GstVideoInfo& info) {
    std::lock_guard lock(mutex_);
    const int pictureWidth = GST_VIDEO_INFO_WIDTH(&info);
    const int pictureHeight = GST_VIDEO_INFO_HEIGHT(&info);
    if (detached_ || !window_ || !buffer || pictureWidth <= 0 || pictureHeight <= 0) return false;
    auto surface = plat::windowSurface(window_);
    if (!surface) return false;
    if (onlyWhenShown_ && !surface->shown()) return false;

    // The source rectangle in picture pixels.
    plat::Rect source{0, 0, pictureWidth, pictureHeight};
    if (region_) {
        source.left = std::clamp(region_->left, 0, pictureWidth - 1);
        source.top = std::clamp(region_->top, 0, pictureHeight - 1);
        source.right = std::clamp(region_->right, source.left + 1, pictureWidth);
        source.bottom = std::clamp(region_->bottom, source.top + 1, pictureHeight);
    }

    GstVideoFrame input;
    if (!gst_video_frame_map(&input, &info, buffer, GST_MAP_READ)) return false;
    plat::SurfaceLock surfaceLock(surface->mutex());
    const int width = surface->width();
    const int height = surface->height();
    if (width <= 0 || height <= 0) {
        gst_video_frame_unmap(&input);
        return false;
    }
    bool done = renderPlanar(input, source, surface->pixels(), width, height);
    Path* path = done ? nullptr : pathFor(info, source, width, height);
    if (path) {
        GstVideoFrame scaled;
        GstVideoFrame* from = &input;
        if (path->scale && gst_video_frame_map(&scaled, &path->scaledInfo, path->scaled, GST_MAP_READWRITE)) {
            gst_video_converter_frame(path->scale, &input, &scaled);
            from = &scaled;
        }
        // The surface's rows, wrapped without a copy, are the last step's output.
        if (from != &input || !path->scale) {
            const gsize size = gsize(width) * gsize(height) * 4;
            GstBuffer* target =
                gst_buffer_new_wrapped_full(GstMemoryFlags(0), surface->pixels(), size, 0, size, nullptr, nullptr);
            GstVideoFrame output;
            if (gst_video_frame_map(&output, gst_video_converter_get_out_info(path->convert), target, GST_MAP_WRITE)) {
                gst_video_converter_frame(path->convert, from, &output);
                gst_video_frame_unmap(&output);
                done = true;
            }
            gst_buffer_unref(target);
        }
        if (from == &scaled) gst_video_frame_unmap(&scaled);
    }
    gst_video_frame_unmap(&input);
    if (!done) return false;
    if (analyticsShown_) drawAnalytics(surface->pixels(), width, height, source, pictureWidth, pictureHeight);

    std::uint32_t number = framesDisplayed_.fetch_add(1) + 1;
    if (drawCallback_) {
        plat::HDC dc = plat::createSurfaceDC(surface);
        if (dc) {
            drawCallback_(0, dc, drawUser_);
            plat::deleteDC(dc);
        }
    }
    if (displayCallback_) {
        KV_Frame frame{width, height, surface->pixels(), number};
        displayCallback_(handle_, &frame, displayUser_);
    }
    surface->markDirty();
    return true;
}

void VideoRenderer::drawAnalytics(std::uint32_t* pixels, int width, int height, const plat::Rect& source,
                                  int pictureWidth, int pictureHeight) {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
    const std::vector<AnalyticsShape> shapes = analytics_.fresh(now);
    if (shapes.empty()) return;
    // Picture-relative coordinates to picture pixels, then through the shown part to the surface.
    const double scaleX = double(width) / source.width(), scaleY = double(height) / source.height();
    auto surfaceX = [&](double x) { return (x * pictureWidth - source.left) * scaleX; };
    auto surfaceY = [&](double y) { return (y * pictureHeight - source.top) * scaleY; };
    Outliner outliner(pixels, width, height, analyticsColour, analyticsLineWidth);
    for (const AnalyticsShape& shape : shapes) {
        outliner.rectangle(surfaceX(shape.topLeft.x), surfaceY(shape.topLeft.y), surfaceX(shape.bottomRight.x),
                           surfaceY(shape.bottomRight.y));
        for (std::size_t i = 0; i < shape.polygon.size(); ++i) {
            const ShapePoint& a = shape.polygon[i];
            const ShapePoint& b = shape.polygon[(i + 1) % shape.polygon.size()];
            outliner.line(surfaceX(a.x), surfaceY(a.y), surfaceX(b.x), surfaceY(b.y));
        }
    }
}

}  // namespace kovel
