// SPDX-License-Identifier: GPL-3.0-or-later
#include "image.h"

#include "gifdecoder.h"

#include <windows.h>
#include <wincodec.h>

#include <cstring>

namespace amor::win32 {

namespace {

// Releases the held interface when it goes out of scope; put() hands its slot to calls that fill
// an out-parameter.
template <typename T> struct Com {
    T *p = nullptr;
    ~Com()
    {
        if (p)
            p->Release();
    }
    T **put() { return &p; }
    T *operator->() const { return p; }
};

Image DecodeWithWic(const std::uint8_t *data, std::size_t size)
{
    Image out;
    // The stream's size is passed as a DWORD, so larger inputs are refused.
    if (size > 0x7fffffff)
        return out;
    Com<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(factory.put()))))
        return out;
    Com<IWICStream> stream;
    if (FAILED(factory->CreateStream(stream.put()))
        || FAILED(stream->InitializeFromMemory(const_cast<BYTE *>(data), DWORD(size))))
        return out;
    Com<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand,
                                                decoder.put())))
        return out;
    Com<IWICBitmapFrameDecode> frame;
    // Only the first frame is decoded.
    if (FAILED(decoder->GetFrame(0, frame.put())))
        return out;
    Com<IWICFormatConverter> converter;
    // The conversion produces premultiplied BGRA, which is Image's own pixel layout.
    if (FAILED(factory->CreateFormatConverter(converter.put()))
        || FAILED(converter->Initialize(frame.p, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone,
                                        nullptr, 0.0, WICBitmapPaletteTypeCustom)))
        return out;
    UINT w = 0, h = 0;
    // The 16384 limit keeps the buffer at most 1 GiB, so the byte count below fits a UINT.
    if (FAILED(converter->GetSize(&w, &h)) || w == 0 || h == 0 || w > 16384 || h > 16384)
        return out;
    std::vector<std::uint32_t> px(std::size_t(w) * h);
    // The stride is w * 4 because rows are packed with no padding.
    if (FAILED(converter->CopyPixels(nullptr, w * 4, UINT(px.size() * 4),
                                     reinterpret_cast<BYTE *>(px.data()))))
        return out;
    out.width = int(w);
    out.height = int(h);
    out.pixels = std::move(px);
    return out;
}

} // namespace

Image DecodePicture(const std::uint8_t *data, std::size_t size)
{
    if (!data || size < 6)
        return {};
    // A GIF signature goes to the GIF decoder; if it yields no pixels, a null image is returned
    // instead of partly set dimensions.
    if (std::memcmp(data, "GIF8", 4) == 0) {
        Image out;
        out.pixels = gif::DecodeFirstFrame(data, size, &out.width, &out.height);
        if (out.pixels.empty())
            return {};
        return out;
    }
    return DecodeWithWic(data, size);
}

} // namespace amor::win32
