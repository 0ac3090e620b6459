// Device-side analytics from an ONVIF metadata stream (RTP encoding VND.ONVIF.METADATA): the RTP
// payloads of one document are collected until the marker bit, the tt:MetadataStream document is
// parsed, and every tt:VideoAnalytics/tt:Frame/tt:Object with a tt:Appearance/tt:Shape/tt:BoundingBox
// becomes a shape in picture-relative coordinates (0..1, x to the right, y downwards), with the
// object's tt:Shape/tt:Polygon and its tt:Class/tt:Type text when it has them.
//
// Outside input: documents over maxMetadataDocumentBytes, broken XML, a packet lost within a
// document, and numbers that are missing, not finite or outside ONVIF's -1..1 range are dropped
// (the document, or the object); nothing here throws or crashes on what a device sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovel {

inline constexpr std::size_t maxMetadataDocumentBytes = 256 * 1024;
inline constexpr std::size_t maxAnalyticsShapes = 64;    // objects kept from one document
inline constexpr std::size_t maxPolygonPoints = 64;      // points kept from one polygon
inline constexpr std::int64_t analyticsFreshMs = 1000;   // shapes older than this are not drawn

struct ShapePoint {
    double x = 0;  // 0 at the picture's left edge, 1 at its right edge
    double y = 0;  // 0 at the top edge, 1 at the bottom edge
};

struct AnalyticsShape {
    ShapePoint topLeft;
    ShapePoint bottomRight;
    std::vector<ShapePoint> polygon;  // empty when the object has none
    std::string className;            // tt:Class/tt:Type, empty when absent
};

// The shapes of one document's tt:VideoAnalytics frames. Nothing when the text is not a well-formed
// document of at most maxMetadataDocumentBytes, or when it holds no tt:VideoAnalytics (a document of
// events only says nothing about the shapes). Objects without a usable bounding box are left out.
std::optional<std::vector<AnalyticsShape>> parseMetadataDocument(std::string_view text);

// Joins the RTP payloads of one stream into documents. One thread (the metadata branch's).
class MetadataAssembler {
public:
    // One packet's payload; sequence is its RTP sequence number. Gives the document when the packet
    // carries the marker bit and every packet since the last document arrived in order; a gap, or a
    // document growing past maxMetadataDocumentBytes, drops the document up to the next marker.
    std::optional<std::string> push(const std::uint8_t* payload, std::size_t size, std::uint16_t sequence,
                                    bool marker);
    // Forgets a half-collected document (a discontinuity, a new connection).
    void reset();

private:
    std::string document_;
    std::optional<std::uint16_t> lastSequence_;
    bool dropping_ = false;
};

// The latest shapes and when they came, between the metadata branch and the renderer.
class AnalyticsShapes {
public:
    void update(std::vector<AnalyticsShape> shapes, std::int64_t nowMs);
    // The latest shapes if they came within analyticsFreshMs of nowMs, else none.
    std::vector<AnalyticsShape> fresh(std::int64_t nowMs) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<AnalyticsShape> shapes_;  // guarded by mutex_
    std::int64_t arrivedMs_ = 0;          // guarded by mutex_
    bool any_ = false;                    // guarded by mutex_
};

}  // namespace kovel
