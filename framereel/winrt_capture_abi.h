/*
 * Declares, as plain C++ abstract structs, the binary interfaces of the screen capture runtime
 * together with their interface identifiers and runtime class names, so the capture system can
 * call them directly. Each struct's virtual methods sit in the same slot order as the runtime's,
 * after the slots that IUnknown or IInspectable already supply. Calls go by slot, so reordering or
 * removing a method shifts every later one and calls the wrong function. Callers get a factory by
 * class name and ask it for an interface by identifier. From there they go from item interop to
 * item, then frame pool, session, frame and surface.
 */
#pragma once

// The binary interfaces of the screen capture runtime classes that the recorder
// uses, declared from their published interface identifiers and method order
// (the toolchain's headers have none of them). Only the methods the recorder
// calls are typed; the others keep their slots as placeholders.
#include <windows.h>

#include <inspectable.h>

#include <cstdint>

namespace framereel::abi {

// Two 32-bit integers in the runtime's own layout. Recreate and CreateFreeThreaded take it by
// value, so adding a field would change the binary form of those calls.
struct SizeInt32 {
    std::int32_t width;
    std::int32_t height;
};

// The add_FrameArrived and add_Closed methods fill in this cookie, and the same value must be
// handed back to the matching remove_ method to detach that handler.
struct EventToken {
    std::int64_t value;
};

// DirectXPixelFormat.B8G8R8A8UIntNormalized.
constexpr std::int32_t kPixelFormatBgra8 = 87;

// {00000035-0000-0000-C000-000000000046}
constexpr GUID kIidActivationFactory{
    0x00000035, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {94EA2B94-E9CC-49E0-C0FF-EE64CA8F5B90}
constexpr GUID kIidAgileObject{
    0x94EA2B94, 0xE9CC, 0x49E0, {0xC0, 0xFF, 0xEE, 0x64, 0xCA, 0x8F, 0x5B, 0x90}};
// {3628E81B-3CAC-4C60-B7F4-23CE0E0C3356}
constexpr GUID kIidCaptureItemInterop{
    0x3628E81B, 0x3CAC, 0x4C60, {0xB7, 0xF4, 0x23, 0xCE, 0x0E, 0x0C, 0x33, 0x56}};
// {79C3F95B-31F7-4EC2-A464-632EF5D30760}
constexpr GUID kIidCaptureItem{
    0x79C3F95B, 0x31F7, 0x4EC2, {0xA4, 0x64, 0x63, 0x2E, 0xF5, 0xD3, 0x07, 0x60}};
// {2224A540-5974-49AA-B232-0882536F4CB5}
constexpr GUID kIidCaptureSessionStatics{
    0x2224A540, 0x5974, 0x49AA, {0xB2, 0x32, 0x08, 0x82, 0x53, 0x6F, 0x4C, 0xB5}};
// {814E42A9-F70F-4AD7-939B-FDDCC6EB880D}
constexpr GUID kIidCaptureSession{
    0x814E42A9, 0xF70F, 0x4AD7, {0x93, 0x9B, 0xFD, 0xDC, 0xC6, 0xEB, 0x88, 0x0D}};
// {2C39AE40-7D2E-5044-804E-8B6799D4CF9E}
constexpr GUID kIidCaptureSession2{
    0x2C39AE40, 0x7D2E, 0x5044, {0x80, 0x4E, 0x8B, 0x67, 0x99, 0xD4, 0xCF, 0x9E}};
// {F2CDD966-22AE-5EA1-9596-3A289344C3BE}
constexpr GUID kIidCaptureSession3{
    0xF2CDD966, 0x22AE, 0x5EA1, {0x95, 0x96, 0x3A, 0x28, 0x93, 0x44, 0xC3, 0xBE}};
// {589B103F-6BBC-5DF5-A991-02E28B3B66D5}
constexpr GUID kIidFramePoolStatics2{
    0x589B103F, 0x6BBC, 0x5DF5, {0xA9, 0x91, 0x02, 0xE2, 0x8B, 0x3B, 0x66, 0xD5}};
// {24EB6D22-1975-422E-82E7-780DBD8DDF24}
constexpr GUID kIidFramePool{
    0x24EB6D22, 0x1975, 0x422E, {0x82, 0xE7, 0x78, 0x0D, 0xBD, 0x8D, 0xDF, 0x24}};
// {FA50C623-38DA-4B32-ACF3-FA9734AD800E}
constexpr GUID kIidFrame{
    0xFA50C623, 0x38DA, 0x4B32, {0xAC, 0xF3, 0xFA, 0x97, 0x34, 0xAD, 0x80, 0x0E}};
// TypedEventHandler<Direct3D11CaptureFramePool, Object>:
// {51A947F7-79CF-5A3E-A3A5-1289CFA6DFE8}
constexpr GUID kIidFrameArrivedHandler{
    0x51A947F7, 0x79CF, 0x5A3E, {0xA3, 0xA5, 0x12, 0x89, 0xCF, 0xA6, 0xDF, 0xE8}};
// {30D5A829-7FA4-4026-83BB-D75BAE4EA99E}
constexpr GUID kIidClosable{
    0x30D5A829, 0x7FA4, 0x4026, {0x83, 0xBB, 0xD7, 0x5B, 0xAE, 0x4E, 0xA9, 0x9E}};
// {A37624AB-8D5F-4650-9D3E-9EAE3D9BC670}
constexpr GUID kIidDirect3DDevice{
    0xA37624AB, 0x8D5F, 0x4650, {0x9D, 0x3E, 0x9E, 0xAE, 0x3D, 0x9B, 0xC6, 0x70}};
// {A9B3D012-3DF2-4EE3-B8D1-8695F457D3C1}
constexpr GUID kIidDxgiInterfaceAccess{
    0xA9B3D012, 0x3DF2, 0x4EE3, {0xB8, 0xD1, 0x86, 0x95, 0xF4, 0x57, 0xD3, 0xC1}};

// Runtime class names for the activation factory lookup; each is paired with the interface
// identifier that the caller then asks its factory for.
constexpr wchar_t kCaptureItemClass[] = L"Windows.Graphics.Capture.GraphicsCaptureItem";
constexpr wchar_t kCaptureSessionClass[] = L"Windows.Graphics.Capture.GraphicsCaptureSession";
constexpr wchar_t kFramePoolClass[] = L"Windows.Graphics.Capture.Direct3D11CaptureFramePool";

// COM interfaces are released through Release(), never deleted through a base.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

struct ICaptureItemInterop : IUnknown {
    // Derives from IUnknown rather than IInspectable, so these methods follow directly after the
    // three IUnknown slots. Each writes the new item into *item as the interface named by iid,
    // such as kIidCaptureItem.
    virtual HRESULT STDMETHODCALLTYPE CreateForWindow(HWND window, REFIID iid, void** item) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateForMonitor(HMONITOR monitor, REFIID iid,
                                                       void** item) = 0;
};

// get_Size gives the item's size in pixels, which can be used to size a frame pool. Closed
// handlers are passed as a bare IUnknown and are detached with the token they returned.
struct ICaptureItem : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_DisplayName(HSTRING* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Size(SizeInt32* size) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_Closed(IUnknown* handler, EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_Closed(EventToken token) = 0;
};

// boolean is the one-byte Windows type, not C++ bool, so a reply is read as zero or nonzero.
struct ICaptureSessionStatics : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE IsSupported(boolean* supported) = 0;
};

// StartCapture begins delivery into the pool that created this session through
// CreateCaptureSession.
struct ICaptureSession : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE StartCapture() = 0;
};

// Later runtime versions add these properties as separate interfaces. A QueryInterface for
// kIidCaptureSession2 or kIidCaptureSession3 fails where they are absent, so each must be treated
// as optional.
struct ICaptureSession2 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_IsCursorCaptureEnabled(boolean* enabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsCursorCaptureEnabled(boolean enabled) = 0;
};

struct ICaptureSession3 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_IsBorderRequired(boolean* required) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsBorderRequired(boolean required) = 0;
};

// get_Surface yields the frame image as a runtime surface, from which IDxgiInterfaceAccess reaches
// the Direct3D texture. The system-relative time is in 100-nanosecond ticks. The content size can
// differ from the pool's size once the source is resized.
struct IFrame : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Surface(IInspectable** surface) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SystemRelativeTime(std::int64_t* time) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ContentSize(SizeInt32* size) = 0;
};

// Declared ahead so the handler can name the pool as its sender, while the pool in turn takes the
// handler.
struct IFramePool;

// Implemented by the caller and derived from IUnknown, so its QueryInterface must answer
// kIidFrameArrivedHandler. The pool calls Invoke for new frames, and the handler pulls them with
// TryGetNextFrame.
struct IFrameArrivedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(IFramePool* sender, IInspectable* arguments) = 0;
};

// Recreate rebuilds the buffers for a new device, format, count or size. TryGetNextFrame can
// succeed with no frame when none is waiting, so a null result must be checked.
struct IFramePool : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE Recreate(IInspectable* device, std::int32_t format,
                                               std::int32_t buffers, SizeInt32 size) = 0;
    virtual HRESULT STDMETHODCALLTYPE TryGetNextFrame(IFrame** frame) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_FrameArrived(IFrameArrivedHandler* handler,
                                                       EventToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_FrameArrived(EventToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateCaptureSession(ICaptureItem* item,
                                                           ICaptureSession** session) = 0;
};

// CreateFreeThreaded makes a pool whose FrameArrived is raised on a worker thread, so no
// dispatcher queue is needed. The device is the runtime wrapper of the Direct3D device, and format
// takes a value such as kPixelFormatBgra8.
struct IFramePoolStatics2 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE CreateFreeThreaded(IInspectable* device, std::int32_t format,
                                                         std::int32_t buffers, SizeInt32 size,
                                                         IFramePool** pool) = 0;
};

// Closing a pool or a session through this interface ends its capture and gives back its buffers.
struct IClosable : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
};

// GetInterface returns the object behind a runtime wrapper, such as a frame surface, as the
// interface named by iid, for instance a Direct3D texture.
struct IDxgiInterfaceAccess : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetInterface(REFIID iid, void** object) = 0;
};

#pragma GCC diagnostic pop

}  // namespace framereel::abi
