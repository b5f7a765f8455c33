#pragma once

// Owning pointers for libvips objects, so that every early return unrefs.

#include <vips/vips.h>

#include <memory>

namespace qm::decoding {

struct GObjectUnref {
    void operator()(void* object) const {
        if (object) g_object_unref(object);
    }
};

using VipsImagePtr = std::unique_ptr<VipsImage, GObjectUnref>;
using VipsSourcePtr = std::unique_ptr<VipsSource, GObjectUnref>;

// Runs a libvips operation that writes one image, given as a callable
// taking the output slot. Null, with libvips's error cleared, on failure.
template <class Operation>
VipsImagePtr RunOperation(Operation operation) {
    VipsImage* out = nullptr;
    if (operation(&out) != 0) {
        vips_error_clear();
        if (out) g_object_unref(out);
        return nullptr;
    }
    return VipsImagePtr(out);
}

// A new reference to an image that somebody else holds.
inline VipsImagePtr ShareImage(VipsImage* image) {
    g_object_ref(image);
    return VipsImagePtr(image);
}

}  // namespace qm::decoding
